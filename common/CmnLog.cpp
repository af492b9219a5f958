// The log writers. One file per program in the user's local application-data
// folder (Qor\Veltrano Connect Application\Log\<program>.log), UTF-8, one line
// per call; at its size limit the file is renamed to ".bak" and begun anew.
#include "common/CmnSeams.h"
#include "common/CmnInternal.h"
#include <shlobj.h>
#include <stdio.h>
#include <wchar.h>

namespace {

const DWORD kDefaultLimit = 10u * 1024u * 1024u;

SRWLOCK g_lock = SRWLOCK_INIT;
HANDLE g_hFile = INVALID_HANDLE_VALUE;
std::wstring g_openPath;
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

bool OpenLocked()
{
    std::wstring folder = LogFolderLocked();
    if (folder.empty() || !cmn::CreateFolderTree(folder))
        return false;
    std::wstring path = folder + cmn::ProgramBaseName() + L".log";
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
    MoveFileExW(path.c_str(), bak.c_str(), MOVEFILE_REPLACE_EXISTING);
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
    if (g_hFile != INVALID_HANDLE_VALUE || OpenLocked()) {
        RotateIfFullLocked(utf8.size());
        if (g_hFile != INVALID_HANDLE_VALUE) {
            DWORD n = 0;
            WriteFile(g_hFile, utf8.data(), static_cast<DWORD>(utf8.size()), &n, nullptr);
        }
    }
    ReleaseSRWLockExclusive(&g_lock);
}

}  // namespace

namespace cmn {
void CloseLogFile()
{
    AcquireSRWLockExclusive(&g_lock);
    CloseLocked();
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
