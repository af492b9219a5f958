// The log writers. One file per program in the user's local application-data
// folder (Qor\Veltrano Connect Application\Log\<program>.log), UTF-8, one line
// per call; at its size limit the file is renamed to ".bak" and begun anew.
// Several processes of one program share the file: each write takes a named
// mutex of the file and goes to the end of the file; a rotation counts up a
// number the processes share, after which each compares the file it holds
// with the file at the name and follows the name.
#include "common/CmnSeams.h"
#include "common/CmnInternal.h"
#include <shlobj.h>
#include <stdio.h>
#include <wchar.h>

namespace {

const DWORD kDefaultLimit = 10u * 1024u * 1024u;

// Taken last of the process's locks (a caller may hold any of its own);
// under it only the log file's named mutex, waited for at most five seconds.
SRWLOCK g_lock = SRWLOCK_INIT;
HANDLE g_hFile = INVALID_HANDLE_VALUE;
std::wstring g_openPath;
HANDLE g_hMutex = nullptr;       // the named mutex of g_mutexPath
std::wstring g_mutexPath;
HANDLE g_hShared = nullptr;      // the shared rotation count of g_mutexPath
volatile LONG* g_pRotations = nullptr;
LONG g_lRotationsAtOpen = 0;
std::wstring g_folderOverride;
int g_nLevelOverride = 0;
DWORD g_dwLimit = kDefaultLimit;
// The level read from the registry, read again at most once a second.
int g_nCachedLevel = CMN_LOGLEVEL_NORMAL;
ULONGLONG g_ullLevelReadAt = 0;
bool g_bLevelRead = false;

int ReadRegistryLevel()
{
    HKEY hKey = nullptr;
    int level = CMN_LOGLEVEL_NORMAL;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, CMN_APP_REGKEY, 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
        DWORD v = 0, cb = sizeof(v), type = 0;
        if (RegQueryValueExW(hKey, CMN_LOGLEVEL_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && v == CMN_LOGLEVEL_DETAILED)
            level = CMN_LOGLEVEL_DETAILED;
        RegCloseKey(hKey);
    }
    return level;
}

std::wstring LogFolderLocked()
{
    if (!g_folderOverride.empty())
        return g_folderOverride;
    std::wstring base = cmn::ProductDataFolder(CSIDL_LOCAL_APPDATA);
    if (base.empty())
        return std::wstring();
    return base + L"Log\\";
}

void CloseLocked()
{
    if (g_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(g_hFile);
    g_hFile = INVALID_HANDLE_VALUE;
    g_openPath.clear();
}

std::wstring LogPathLocked()
{
    std::wstring folder = LogFolderLocked();
    return folder.empty() ? std::wstring() : folder + cmn::ProgramBaseName() + L".log";
}

void CloseSharedLocked()
{
    if (g_pRotations)
        UnmapViewOfFile(const_cast<LONG*>(g_pRotations));
    if (g_hShared)
        CloseHandle(g_hShared);
    if (g_hMutex)
        CloseHandle(g_hMutex);
    g_pRotations = nullptr;
    g_hShared = nullptr;
    g_hMutex = nullptr;
    g_mutexPath.clear();
}

// The mutex that every process writing the log file at path takes around a
// write (and so around a rotation), and the count of the rotations of that
// file. Named after the path, case-blind.
HANDLE MutexLocked(const std::wstring& path)
{
    if (g_hMutex && g_mutexPath == path)
        return g_hMutex;
    CloseSharedLocked();
    std::wstring lower = path;
    if (!lower.empty())
        CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
    unsigned long long hash = 14695981039346656037ull;
    for (wchar_t ch : lower) {
        hash ^= static_cast<unsigned short>(ch);
        hash *= 1099511628211ull;
    }
    wchar_t name[64];
    swprintf(name, 64, L"Local\\QorNeloLog-%016llx", hash);
    g_hMutex = CreateMutexW(nullptr, FALSE, name);
    swprintf(name, 64, L"Local\\QorNeloLogRotations-%016llx", hash);
    g_hShared = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), name);
    if (g_hShared)
        g_pRotations = static_cast<volatile LONG*>(MapViewOfFile(g_hShared, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LONG)));
    g_mutexPath = g_hMutex ? path : std::wstring();
    return g_hMutex;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// FALSE when another process has renamed the file held open (its rotation):
// the name then stands for another file, or for none.
bool HeldFileIsAtItsNameLocked()
{
    BY_HANDLE_FILE_INFORMATION held = {}, named = {};
    if (!GetFileInformationByHandle(g_hFile, &held))
        return false;
    HANDLE h = CreateFileW(g_openPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool same = GetFileInformationByHandle(h, &named) && SameFile(held, named);
    CloseHandle(h);
    return same;
}

bool OpenLocked()
{
    std::wstring folder = LogFolderLocked();
    if (folder.empty() || !cmn::CreateFolderTree(folder))
        return false;
    std::wstring path = folder + cmn::ProgramBaseName() + L".log";
    g_lRotationsAtOpen = g_pRotations ? *g_pRotations : 0;
    g_hFile = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (g_hFile == INVALID_HANDLE_VALUE)
        return false;
    g_openPath = path;
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(g_hFile, &size) && size.QuadPart == 0) {
        DWORD n = 0;
        WriteFile(g_hFile, "\xEF\xBB\xBF", 3, &n, nullptr);   // UTF-8 mark
    }
    return true;
}

void RotateIfFullLocked(size_t cbNext)
{
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(g_hFile, &size) || static_cast<ULONGLONG>(size.QuadPart) + cbNext <= g_dwLimit)
        return;
    std::wstring path = g_openPath;
    CloseLocked();
    std::wstring bak = path.substr(0, path.size() - 4) + L".bak";
    if (MoveFileExW(path.c_str(), bak.c_str(), MOVEFILE_REPLACE_EXISTING) && g_pRotations)
        InterlockedIncrement(g_pRotations);
    OpenLocked();
}

void WriteLine(const wchar_t* pszLevel, LPCWSTR pszSource, int nLine, const int* pnCode, LPCWSTR pszText)
{
    SYSTEMTIME st;
    CmnGetLocalTime(&st);
    wchar_t head[160];
    swprintf(head, 160, L"%04u/%02u/%02u %02u:%02u:%02u.%03u [%lu:%lu] %-5ls ", st.wYear, st.wMonth, st.wDay,
             st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, GetCurrentProcessId(), GetCurrentThreadId(),
             pszLevel);
    std::wstring line(head);
    line += pszSource ? pszSource : L"";
    wchar_t num[64];
    swprintf(num, 64, L"(%d) ", nLine);
    line += num;
    if (pnCode) {
        swprintf(num, 64, L"code=%d(0x%08X) ", *pnCode, static_cast<unsigned>(*pnCode));
        line += num;
    }
    // One entry is one line: breaks inside the text become spaces.
    for (const wchar_t* p = pszText ? pszText : L""; *p; ++p)
        line += (*p == L'\r' || *p == L'\n') ? L' ' : *p;
    line += L"\r\n";
    std::string utf8 = cmn::WideToCodePage(line.c_str(), CP_UTF8);

    AcquireSRWLockExclusive(&g_lock);
    // Another process of the program holding the mutex for more than a few
    // seconds does not stop this one's log: it then writes unserialised.
    HANDLE hMutex = MutexLocked(LogPathLocked());
    DWORD wait = hMutex ? WaitForSingleObject(hMutex, 5000) : WAIT_FAILED;
    // Without the shared count the file is compared at every write.
    if (g_hFile != INVALID_HANDLE_VALUE && (!g_pRotations || *g_pRotations != g_lRotationsAtOpen)) {
        if (HeldFileIsAtItsNameLocked())
            g_lRotationsAtOpen = g_pRotations ? *g_pRotations : 0;
        else
            CloseLocked();
    }
    if (g_hFile != INVALID_HANDLE_VALUE || OpenLocked()) {
        RotateIfFullLocked(utf8.size());
        if (g_hFile != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER zero = {}, end = {};
            SetFilePointerEx(g_hFile, zero, &end, FILE_END);
            DWORD n = 0;
            WriteFile(g_hFile, utf8.data(), static_cast<DWORD>(utf8.size()), &n, nullptr);
        }
    }
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED)
        ReleaseMutex(hMutex);
    ReleaseSRWLockExclusive(&g_lock);
}

}  // namespace

namespace cmn {
void CloseLogFile()
{
    AcquireSRWLockExclusive(&g_lock);
    CloseLocked();
    CloseSharedLocked();
    ReleaseSRWLockExclusive(&g_lock);
}
}  // namespace cmn

int CmnGetLogLevel()
{
    AcquireSRWLockExclusive(&g_lock);
    int level;
    if (g_nLevelOverride != 0) {
        level = g_nLevelOverride;
    } else {
        ULONGLONG now = GetTickCount64();
        if (!g_bLevelRead || now - g_ullLevelReadAt >= 1000) {
            g_nCachedLevel = ReadRegistryLevel();
            g_ullLevelReadAt = now;
            g_bLevelRead = true;
        }
        level = g_nCachedLevel;
    }
    ReleaseSRWLockExclusive(&g_lock);
    return level;
}

void CmnWriteInfoLog(LPCWSTR pszSource, int nLine, LPCWSTR pszText)
{
    if (CmnGetLogLevel() < CMN_LOGLEVEL_DETAILED)
        return;
    WriteLine(L"INFO", pszSource, nLine, nullptr, pszText);
}

void CmnWriteErrorLog(LPCWSTR pszSource, int nLine, int nCode, LPCWSTR pszText)
{
    WriteLine(L"ERROR", pszSource, nLine, &nCode, pszText);
}

void CmnWriteWarnLog(LPCWSTR pszSource, int nLine, int nCode, LPCWSTR pszText)
{
    WriteLine(L"WARN", pszSource, nLine, &nCode, pszText);
}

BOOL CmnGetLogFolder(LPWSTR pszOut, int cchOut)
{
    if (!pszOut || cchOut <= 0)
        return FALSE;
    AcquireSRWLockExclusive(&g_lock);
    std::wstring folder = LogFolderLocked();
    ReleaseSRWLockExclusive(&g_lock);
    if (folder.empty() || static_cast<int>(folder.size()) >= cchOut) {
        pszOut[0] = L'\0';
        return FALSE;
    }
    wcscpy(pszOut, folder.c_str());
    return TRUE;
}

BOOL CmnGetLogFilePath(LPWSTR pszOut, int cchOut)
{
    if (!pszOut || cchOut <= 0)
        return FALSE;
    AcquireSRWLockExclusive(&g_lock);
    std::wstring folder = LogFolderLocked();
    ReleaseSRWLockExclusive(&g_lock);
    std::wstring path = folder.empty() ? std::wstring() : folder + cmn::ProgramBaseName() + L".log";
    if (path.empty() || static_cast<int>(path.size()) >= cchOut) {
        pszOut[0] = L'\0';
        return FALSE;
    }
    wcscpy(pszOut, path.c_str());
    return TRUE;
}

void CmnSeamSetLogFolder(LPCWSTR pszFolder)
{
    AcquireSRWLockExclusive(&g_lock);
    CloseLocked();
    g_folderOverride = pszFolder ? pszFolder : L"";
    if (!g_folderOverride.empty() && g_folderOverride.back() != L'\\')
        g_folderOverride += L'\\';
    ReleaseSRWLockExclusive(&g_lock);
}

void CmnSeamSetLogLevel(int nLevel)
{
    AcquireSRWLockExclusive(&g_lock);
    g_nLevelOverride = nLevel;
    g_bLevelRead = false;
    ReleaseSRWLockExclusive(&g_lock);
}

void CmnSeamSetLogLimit(DWORD dwBytes)
{
    AcquireSRWLockExclusive(&g_lock);
    g_dwLimit = dwBytes ? dwBytes : kDefaultLimit;
    ReleaseSRWLockExclusive(&g_lock);
}
