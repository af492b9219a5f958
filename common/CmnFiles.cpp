// File, folder and disk checks; the product's folders; the default picture.
#include "common/CmnSeams.h"
#include "common/CmnInternal.h"
#include <shlobj.h>
#include <stdio.h>
#include <turbojpeg.h>
#include <vector>

namespace {
SRWLOCK g_diskLock = SRWLOCK_INIT;
// Negative means the real disk is asked. 0.0 is a valid override and stands for a full disk.
double g_dDiskOverride = -1.0;
// Held over both the check for the picture and its making, so two threads of the process do not
// write it at once.
SRWLOCK g_picLock = SRWLOCK_INIT;

std::wstring WithoutTrailingSlash(std::wstring s)
{
    // The limit of 3 keeps a drive root whole: "C:\Data\" becomes "C:\Data", but "C:\" stays as it
    // is.
    while (s.size() > 3 && (s.back() == L'\\' || s.back() == L'/'))
        s.pop_back();
    return s;
}

// "C:\Data\Log" gives "C:\Data", and a name without a separator gives an empty string. A root such
// as "C:\" gives itself, so callers that climb must stop when the parent equals the path.
std::wstring ParentOf(const std::wstring& path)
{
    size_t p = path.find_last_of(L"\\/");
    if (p == std::wstring::npos)
        return std::wstring();
    if (p == 2 && path.size() > 1 && path[1] == L':')
        return path.substr(0, 3);   // "C:\"
    return path.substr(0, p);
}
}  // namespace

namespace cmn {

std::wstring ProgramFolder()
{
    wchar_t sz[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, sz, MAX_PATH);
    std::wstring s(sz, n);
    size_t p = s.find_last_of(L'\\');
    // The backslash is kept, because callers append a file name directly.
    return p == std::wstring::npos ? std::wstring() : s.substr(0, p + 1);
}

std::wstring ProgramBaseName()
{
    wchar_t sz[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, sz, MAX_PATH);
    std::wstring s(sz, n);
    size_t p = s.find_last_of(L'\\');
    if (p != std::wstring::npos)
        s = s.substr(p + 1);
    // Only the last extension goes: "Tool.v2.exe" gives "Tool.v2".
    size_t dot = s.find_last_of(L'.');
    if (dot != std::wstring::npos)
        s = s.substr(0, dot);
    return s.empty() ? std::wstring(L"QorNelo") : s;
}

// Works from the top down by recursion: for "C:\A\B" with neither folder there, the call for
// "C:\A" runs first, then "B" is made inside it. Folders already made stay when a later one fails.
BOOL CreateFolderTree(const std::wstring& folderIn)
{
    std::wstring folder = WithoutTrailingSlash(folderIn);
    if (folder.empty())
        return FALSE;
    DWORD a = GetFileAttributesW(folder.c_str());
    // A file that already has this name counts as failure, since no folder can be made there.
    if (a != INVALID_FILE_ATTRIBUTES)
        return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::wstring parent = ParentOf(folder);
    // The comparison with the folder itself ends the recursion at a root of a drive that is not
    // there.
    if (!parent.empty() && parent != folder && GetFileAttributesW(parent.c_str()) == INVALID_FILE_ATTRIBUTES)
        if (!CreateFolderTree(parent))
            return FALSE;
    if (CreateDirectoryW(folder.c_str(), nullptr))
        return TRUE;
    a = GetFileAttributesW(folder.c_str());   // made meanwhile by someone else?
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring ProductDataFolder(int nCsidl)
{
    wchar_t sz[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, nCsidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, sz)))
        return std::wstring();
    std::wstring folder = std::wstring(sz) + L"\\" CMN_PRODUCT_FOLDER L"\\";
    if (!CreateFolderTree(folder))
        return std::wstring();
    return folder;
}

}  // namespace cmn

BOOL CmnIsFileExists(LPCWSTR pszPath)
{
    if (!pszPath || !*pszPath)
        return FALSE;
    DWORD a = GetFileAttributesW(pszPath);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL CmnIsFolderExists(LPCWSTR pszPath)
{
    if (!pszPath || !*pszPath)
        return FALSE;
    DWORD a = GetFileAttributesW(WithoutTrailingSlash(pszPath).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Tests access by really opening the file, so permissions and other programs' locks count. The
// wide sharing flags avoid a refusal merely because another program has the file open, as long as
// that program shares it too.
static BOOL CanOpen(LPCWSTR pszPath, DWORD dwAccess)
{
    // Without backup semantics a folder is refused by the open itself.
    if (!pszPath || !*pszPath)
        return FALSE;
    HANDLE h = CreateFileW(pszPath, dwAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    CloseHandle(h);
    return TRUE;
}

BOOL CmnCanFileRead(LPCWSTR pszPath) { return CanOpen(pszPath, GENERIC_READ); }
BOOL CmnCanFileWrite(LPCWSTR pszPath)
{
    // A read-only file is not writable even where the account could override it.
    DWORD a = pszPath ? GetFileAttributesW(pszPath) : INVALID_FILE_ATTRIBUTES;
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        return FALSE;
    return CanOpen(pszPath, GENERIC_WRITE);
}

// Proves the folder usable by writing four bytes to a temporary file and reading them back,
// instead of judging by attributes.
BOOL CmnIsSaveFolderRW(LPCWSTR pszFolder)
{
    if (!CmnIsFolderExists(pszFolder))
        return FALSE;
    std::wstring folder = WithoutTrailingSlash(pszFolder);
    wchar_t name[64];
    // The process and thread ids in the name keep probes that run at the same time apart.
    swprintf(name, 64, L"\\~qnrw%08lx%08lx.tmp", GetCurrentProcessId(), GetCurrentThreadId());
    std::wstring path = folder + name;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    const char probe[4] = {'Q', 'N', 'R', 'W'};
    char back[4] = {};
    DWORD n = 0;
    BOOL ok = WriteFile(h, probe, sizeof(probe), &n, nullptr) && n == sizeof(probe);
    if (ok) {
        // The write left the file position at 4; without going back to 0 the read would return no
        // bytes.
        SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        ok = ReadFile(h, back, sizeof(back), &n, nullptr) && n == sizeof(back) && memcmp(probe, back, 4) == 0;
    }
    // The probe goes with its handle; only a close that failed leaves it to
    // be deleted by name (another lookup of the folder, costly in a big one).
    if (!CloseHandle(h))
        DeleteFileW(path.c_str());
    return ok;
}

// Not a pure check: a missing folder is created together with its parents.
int CmnCheckSaveFolder(LPCWSTR pszFolder)
{
    if (!pszFolder || !*pszFolder)
        return 0;
    return cmn::CreateFolderTree(pszFolder) ? 1 : 0;
}

void CmnSeamSetDiskFreeSpace(double dMegabytes)
{
    AcquireSRWLockExclusive(&g_diskLock);
    g_dDiskOverride = dMegabytes;
    ReleaseSRWLockExclusive(&g_diskLock);
}

// Returns megabytes of 1,048,576 bytes, so 1,572,864 free bytes give 1.5. A failure also returns
// 0.0 and cannot be told from a full disk.
double CmnGetDiskFreeSpace(LPCWSTR pszPath)
{
    AcquireSRWLockShared(&g_diskLock);
    double o = g_dDiskOverride;
    ReleaseSRWLockShared(&g_diskLock);
    if (o >= 0.0)
        return o;
    if (!pszPath || !*pszPath)
        return 0.0;
    // The nearest folder of the path that exists decides the drive.
    std::wstring p = WithoutTrailingSlash(pszPath);
    // For "D:\New\Sub" on an empty drive this climbs to "D:\New" and then "D:\". A drive that does
    // not exist ends at the break, because its root is its own parent.
    while (!p.empty() && GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::wstring parent = ParentOf(p);
        if (parent == p)
            break;
        p = parent;
    }
    if (p.empty())
        return 0.0;
    // The path found may be a file; the query needs a folder, so its parent is taken.
    if (!CmnIsFolderExists(p.c_str()))
        p = ParentOf(p);
    // "D:" alone means the current folder of that drive; the backslash makes it the root.
    if (p.size() == 2 && p[1] == L':')
        p += L'\\';
    ULARGE_INTEGER avail = {}, total = {}, freeAll = {};
    if (!GetDiskFreeSpaceExW(p.c_str(), &avail, &total, &freeAll))
        return 0.0;
    // Uses the space available to the calling user, which can be less than the total free space
    // where quotas apply.
    return static_cast<double>(avail.QuadPart) / (1024.0 * 1024.0);
}

// The picture shown for pages that cannot be shown: a light grey page with a frame,
// made once in the user's local application-data folder.
BOOL CmnGetDefaultPicPath(LPWSTR pszOut)
{
    if (!pszOut)
        return FALSE;
    pszOut[0] = L'\0';
    std::wstring folder = cmn::ProductDataFolder(CSIDL_LOCAL_APPDATA);
    if (folder.empty())
        return FALSE;
    std::wstring path = folder + L"DefaultPicture.jpg";
    // There is no size parameter: the caller's buffer must hold MAX_PATH characters, including the
    // ending null.
    if (path.size() >= MAX_PATH)
        return FALSE;
    // The path is filled in before the picture is made, so only the return value tells whether the
    // file is there.
    wcscpy(pszOut, path.c_str());
    AcquireSRWLockExclusive(&g_picLock);
    BOOL ok = CmnIsFileExists(path.c_str());
    if (!ok) {
        const int w = 210, h = 297;   // page-shaped
        std::vector<unsigned char> gray(static_cast<size_t>(w) * h, 0xE8);
        // Darkens a border 3 pixels wide and both diagonals. In row 99, y * w / h is 70, so pixels
        // 70 and 139 are set.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3 || x - y * w / h == 0 || x + y * w / h == w - 1)
                    gray[static_cast<size_t>(y) * w + x] = 0xA0;
        tjhandle tj = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long cb = 0;
        // Pitch 0 means rows of w bytes without padding. With jpeg null the library allocates the
        // buffer itself, which is why it must be released with tjFree.
        if (tj && tjCompress2(tj, gray.data(), w, 0, h, TJPF_GRAY, &jpeg, &cb, TJSAMP_GRAY, 85, 0) == 0) {
            std::wstring tmp = path + L".tmp";
            // Written under a temporary name and then renamed, so that a half-written picture
            // never stands at the final name, where later calls would accept it as complete.
            HANDLE hf = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (hf != INVALID_HANDLE_VALUE) {
                DWORD n = 0;
                BOOL wrote = WriteFile(hf, jpeg, cb, &n, nullptr) && n == cb && FlushFileBuffers(hf);
                CloseHandle(hf);
                ok = wrote && MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
                if (!ok)
                    DeleteFileW(tmp.c_str());
            }
        }
        if (jpeg)
            tjFree(jpeg);
        if (tj)
            tjDestroy(tj);
    }
    ReleaseSRWLockExclusive(&g_picLock);
    return ok;
}
