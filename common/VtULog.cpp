// The family's log writer: one file per program, one whole line per call.
#include "common/VtUCommon.h"
#include "common/VtUSeams.h"
#include "common/VtUInternal.h"
#include <shlobj.h>
#include <mutex>
#include <wchar.h>

namespace {
std::mutex g_logLock;          // one line at a time, from every thread
// Guarded by g_logLock; an empty text means the default folder is in use.
std::wstring g_seamLogFolder;

std::wstring DefaultLogFolder()
{
    wchar_t base[MAX_PATH] = {};
    // An empty result stands for "no log folder", and both callers of LogFolderLocked give up on
    // it instead of writing to a relative path.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base)))
        return std::wstring();
    return std::wstring(base) + L"\\Qor\\Veltrano Online Update\\Log";
}

// Held under g_logLock.
std::wstring LogFolderLocked()
{
    return g_seamLogFolder.empty() ? DefaultLogFolder() : g_seamLogFolder;
}

// Works from the deepest folder upwards: the recursion makes each missing parent first, because
// CreateDirectoryW creates just one level. It stops at the first part that exists.
void CreateFolderTree(const std::wstring& folder)
{
    if (folder.empty() || GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
        return;
    size_t slash = folder.find_last_of(L'\\');
    // Keeps the recursion off the drive itself: "C:\A\B" has its last backslash at 4 and goes on
    // to "C:\A", whose backslash at 2 ends it.
    if (slash != std::wstring::npos && slash > 2)
        CreateFolderTree(folder.substr(0, slash));
    CreateDirectoryW(folder.c_str(), nullptr);
}

// The INI is read again on each call, so a changed LogLevel counts from the next line without a
// restart.
bool InfoLinesWanted()
{
    std::wstring ini = vtu::FamilyFolder() + L"\\" VTU_SETTINGS_INI;
    return GetPrivateProfileIntW(L"INFO", L"LogLevel", 0, ini.c_str()) == VTU_LOGLEVEL_INFO;
}

// Null becomes an empty text. Each CR or LF turns into a space of its own, so "a\r\nb" gives two
// spaces and the entry stays on one line.
std::wstring OneLine(const wchar_t* psz)
{
    std::wstring s = psz ? psz : L"";
    for (wchar_t& ch : s)
        if (ch == L'\r' || ch == L'\n')
            ch = L' ';
    return s;
}
}  // namespace

namespace vtu {
void ShutdownLog()
{
}
}  // namespace vtu

extern "C" {

VTUCMN_API void VtUSeamSetLogFolder(LPCWSTR pszFolder)
{
    std::wstring folder = pszFolder ? pszFolder : L"";
    // Callers add their own backslash. A folder of nothing but backslashes ends up empty, which
    // selects the default again.
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    std::lock_guard<std::mutex> lock(g_logLock);
    g_seamLogFolder = folder;
}

// Returns FALSE with an empty text when there is no folder, and also when CopyText had to cut the
// path to fit cchOut.
VTUCMN_API BOOL VtUGetLogFilePath(LPWSTR pszOut, int cchOut)
{
    std::wstring folder;
    {
        std::lock_guard<std::mutex> lock(g_logLock);
        folder = LogFolderLocked();
    }
    if (folder.empty() || cchOut <= 0) {
        if (pszOut && cchOut > 0)
            pszOut[0] = L'\0';
        return FALSE;
    }
    return vtu::CopyText(pszOut, static_cast<size_t>(cchOut), folder + L"\\" + vtu::ProgramBaseName() + L".log");
}

VTUCMN_API void WriteLog(LPCWSTR pszModule, LPCWSTR pszSource, int nLine, int nCode, LPCWSTR pszText, int nLevel,
                         int nReserved)
{
    (void)pszModule;
    (void)nReserved;
    // Errors and warnings are written at any log level; the test order spares them the INI read.
    if (nLevel != VTU_LOG_ERROR && nLevel != VTU_LOG_WARNING && !InfoLinesWanted())
        return;
    SYSTEMTIME st;
    GetLocalTime(&st);
    wchar_t head[96];
    swprintf(head, 96, L"%04u/%02u/%02u %02u:%02u:%02u.%03u [%lu:%lu] ", st.wYear, st.wMonth, st.wDay, st.wHour,
             st.wMinute, st.wSecond, st.wMilliseconds, GetCurrentProcessId(), GetCurrentThreadId());
    wchar_t place[32];
    swprintf(place, 32, L"(%d) %d ", nLine, nCode);
    std::wstring line = head + OneLine(pszSource) + place + OneLine(pszText) + L"\r\n";
    // Formatting and conversion are done before the lock is taken, so threads wait for each other
    // just for the file work.
    std::string bytes = vtu::ToUtf8(line);

    std::lock_guard<std::mutex> lock(g_logLock);
    std::wstring folder = LogFolderLocked();
    if (folder.empty())
        return;
    CreateFolderTree(folder);
    std::wstring path = folder + L"\\" + vtu::ProgramBaseName() + L".log";
    // Append access puts each write at the current end of the file, also when a second process of
    // the same program has it open. Opening per line and sharing delete lets the log be removed or
    // renamed while programs run.
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

}  // extern "C"
