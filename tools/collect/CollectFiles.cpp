/*
 * Windows file helpers for gathering files into an output folder: checking a source folder,
 * picking names that are not taken, walking, copying and deleting trees, and logging one line per
 * file. Paths are wide strings with backslashes and are put together by JoinPath, while log text
 * is narrow and in the system code page. ModuleInfoLine builds a line without a line break, and
 * AppendLineToFile adds the break when it writes under a named mutex. WalkFiles hands each file to
 * a callback, whose result decides whether the walk goes on. No state is kept between calls;
 * failure is reported by FALSE or an empty string.
 */
#include "tools/collect/CollectFiles.h"
#include "framework/CodePage.h"
#include <cstdio>
#include <cwchar>

namespace collect {

namespace {
std::wstring NameOf(const std::wstring& path)
{
    size_t pos = path.find_last_of(L'\\');
    return pos == std::wstring::npos ? path : path.substr(pos + 1);
}

std::wstring FolderOf(const std::wstring& path)
{
    // The separator is dropped, so "C:\a.txt" gives "C:", and a path without a backslash gives an
    // empty folder.
    size_t pos = path.find_last_of(L'\\');
    return pos == std::wstring::npos ? std::wstring() : path.substr(0, pos);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Text in the system code page; control characters and characters the code
// page lacks become "?".
std::string ToSystemCodePage(const std::wstring& text)
{
    std::wstring clean(text);
    // A tab or line break left in a name would split the tab-separated line that ModuleInfoLine
    // builds.
    for (wchar_t& c : clean)
        if (c < 0x20 || c == 0x7F) c = L'?';
    // No look-alike replacements: a character the code page lacks is "?".
    return QorWideToAnsi(clean.c_str(), static_cast<int>(clean.size()));
}
}

BOOL IsCollectFolderAllowed(const std::wstring& path)
{
    if (path.empty() || path.size() > kMaxFolderChars) return FALSE;
    if (path.find(L"NetHood") != std::wstring::npos) return FALSE;
    // The length test comes first so that the two index reads stay in range. A UNC path fails here
    // because its second character is a backslash.
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') return FALSE;
    // GetDriveTypeW expects a root with its trailing backslash, such as "C:\", hence three
    // characters.
    std::wstring root = path.substr(0, 3);
    return GetDriveTypeW(root.c_str()) == DRIVE_FIXED;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    // A drive root already ends in a backslash, so "C:\" and "a" give "C:\a" without a doubled
    // separator.
    if (!folder.empty() && folder.back() == L'\\') return folder + name;
    return folder + L"\\" + name;
}

// Tries the plain name, then the suffixes _1 to _100: "a.txt", "a_1.txt", "a_2.txt". An empty
// result means that all 101 names are taken, so callers must test for it before joining. The name
// is not reserved, since no file is created here.
std::wstring FreeFileName(const std::wstring& folder, const std::wstring& base, const std::wstring& ext)
{
    std::wstring name = base + ext;
    if (!Exists(JoinPath(folder, name))) return name;
    for (int i = 1; i <= 100; ++i) {
        name = base + L"_" + std::to_wstring(i) + ext;
        if (!Exists(JoinPath(folder, name))) return name;
    }
    return std::wstring();
}

std::wstring FreeFileName(const std::wstring& folder, const std::wstring& fileName)
{
    size_t dot = fileName.find_last_of(L'.');
    // A leading dot does not start an extension: ".cfg" is numbered as ".cfg_1", while "a.tar.gz"
    // splits at the last dot and becomes "a.tar_1.gz".
    if (dot == std::wstring::npos || dot == 0) return FreeFileName(folder, fileName, std::wstring());
    return FreeFileName(folder, fileName.substr(0, dot), fileName.substr(dot));
}

std::wstring OutputFolderName(const SYSTEMTIME& st)
{
    wchar_t buf[64];
    // Zero-padded fields from year down to second make names sort by time; 5 March 2024, 14:07:09
    // gives "Veltrano_20240305140709".
    swprintf(buf, 64, L"%ls%04d%02d%02d%02d%02d%02d", L"Veltrano_", st.wYear, st.wMonth, st.wDay, st.wHour,
             st.wMinute, st.wSecond);
    return buf;
}

BOOL ModuleInfoLine(const std::wstring& fullPath, std::string& line)
{
    BOOL bOk = TRUE;
    std::wstring name = NameOf(fullPath);
    std::string namePart = ToSystemCodePage(name);
    // Pads for tab stops of eight: a 5-character name gets three tabs, a 20-character name one,
    // and from 24 on none.
    if (name.size() < 8) namePart += "\t\t\t";
    else if (name.size() < 16) namePart += "\t\t";
    else if (name.size() < 24) namePart += "\t";

    // A file without version information keeps this tab in place of the number.
    std::string version = "\t";
    DWORD dwHandle = 0;
    DWORD cbInfo = GetFileVersionInfoSizeW(fullPath.c_str(), &dwHandle);
    if (cbInfo > 0) {
        std::vector<BYTE> info(cbInfo);
        VS_FIXEDFILEINFO* pFixed = nullptr;
        UINT cbFixed = 0;
        if (GetFileVersionInfoW(fullPath.c_str(), 0, cbInfo, info.data()) &&
            VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&pFixed), &cbFixed) && pFixed &&
            cbFixed >= sizeof(VS_FIXEDFILEINFO)) {
            char buf[64];
            // Each DWORD packs two 16-bit parts, high word first: 0x000A0001 prints as "10.1".
            snprintf(buf, sizeof buf, "%d.%d.%d.%d", HIWORD(pFixed->dwFileVersionMS), LOWORD(pFixed->dwFileVersionMS),
                     HIWORD(pFixed->dwFileVersionLS), LOWORD(pFixed->dwFileVersionLS));
            version = buf;
        }
    }

    std::string date, time;
    unsigned long long size = 0;
    WIN32_FILE_ATTRIBUTE_DATA fad = {};
    if (GetFileAttributesExW(fullPath.c_str(), GetFileExInfoStandard, &fad)) {
        // The high half counts units of 4 GiB, so it must be widened before the shift; high 1 and
        // low 5 give 4294967301.
        size = (static_cast<unsigned long long>(fad.nFileSizeHigh) << 32) | fad.nFileSizeLow;
        FILETIME ftLocal;
        SYSTEMTIME st;
        if (FileTimeToLocalFileTime(&fad.ftLastWriteTime, &ftLocal) && FileTimeToSystemTime(&ftLocal, &st)) {
            char buf[32];
            snprintf(buf, sizeof buf, "%04d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
            date = buf;
            snprintf(buf, sizeof buf, "%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
            time = buf;
        }
    } else {
        bOk = FALSE;
    }

    // The line is filled in even when the attributes could not be read; it then has an empty date
    // and time and size 0, and the result is FALSE.
    line = namePart + "\tVersion: " + version + "\t Time: " + date + " " + time + "\t Size: " + std::to_string(size) +
           "\t Path: " + ToSystemCodePage(FolderOf(fullPath));
    return bOk;
}

BOOL AppendLineToFile(const std::wstring& path, const std::string& line)
{
    // The bare file name is used because a backslash has a special meaning in mutex names. Files
    // of the same name in different folders therefore share one lock.
    std::wstring mutexName = NameOf(path);
    HANDLE hMutex = OpenMutexW(SYNCHRONIZE, FALSE, mutexName.c_str());
    if (hMutex) {
        WaitForSingleObject(hMutex, 10000);
    } else {
        // TRUE makes this thread the owner at creation, so this branch needs no wait.
        hMutex = CreateMutexW(nullptr, TRUE, mutexName.c_str());
        if (!hMutex) return FALSE;
    }
    FILE* fp = _wfopen(path.c_str(), L"at");
    // Rides out another program holding the file briefly: up to ten more attempts, 20 ms apart,
    // about 200 ms in total.
    for (int i = 0; !fp && i < 10; ++i) {
        Sleep(20);
        fp = _wfopen(path.c_str(), L"at");
    }
    BOOL bOk = FALSE;
    if (fp) {
        if (fputs(line.c_str(), fp) >= 0 && fputs("\n", fp) >= 0) {
            bOk = TRUE;
        } else {
            fprintf(fp, "Log Error:\t%lu\n", GetLastError());
        }
        // The line is on disk only once the buffer is written out.
        if (fflush(fp) != 0) bOk = FALSE;
        if (fclose(fp) != 0) bOk = FALSE;
    }
    ReleaseMutex(hMutex);
    CloseHandle(hMutex);
    return bOk;
}

// Depth-first walk that returns FALSE as soon as the visitor does, which ends the loops at every
// level above as well. The skip path is compared with the joined path without regard to case, so
// it must be written with the same folder prefix; an empty one skips nothing.
BOOL WalkFiles(const std::wstring& folder, const std::function<BOOL(const std::wstring&)>& visitor,
               const std::wstring& skip)
{
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW(JoinPath(folder, L"*").c_str(), &fd);
    // A folder that cannot be listed counts as empty, so the rest of the walk continues.
    if (hFind == INVALID_HANDLE_VALUE) return TRUE;
    BOOL bGoOn = TRUE;
    do {
        if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0) continue;
        std::wstring full = JoinPath(folder, fd.cFileName);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!skip.empty() && _wcsicmp(full.c_str(), skip.c_str()) == 0) continue;
            bGoOn = WalkFiles(full, visitor, skip);
        } else {
            bGoOn = visitor(full);
        }
    } while (bGoOn && FindNextFileW(hFind, &fd));
    FindClose(hFind);
    return bGoOn;
}

BOOL CopyFileShared(const std::wstring& from, const std::wstring& to)
{
    // Sharing read, write and delete lets a file be copied while another process has it open for
    // writing.
    HANDLE hIn = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (hIn == INVALID_HANDLE_VALUE) return FALSE;
    HANDLE hOut = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hOut == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        CloseHandle(hIn);
        SetLastError(err);
        return FALSE;
    }
    std::vector<char> buf(1 << 16);
    BOOL bOk = TRUE;
    for (;;) {
        DWORD n = 0, written = 0;
        if (!ReadFile(hIn, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) { bOk = FALSE; break; }
        // A successful read of zero bytes marks the end of the file.
        if (n == 0) break;
        if (!WriteFile(hOut, buf.data(), n, &written, nullptr) || written != n) { bOk = FALSE; break; }
    }
    // Saved before the cleanup calls, which may overwrite it, and restored below so the caller
    // sees the reason for the failure.
    DWORD err = GetLastError();
    CloseHandle(hIn);
    CloseHandle(hOut);
    if (!bOk) {
        // Removes the partial copy. The output was opened without sharing, so its handle has to be
        // closed first.
        DeleteFileW(to.c_str());
        SetLastError(err);
    }
    return bOk;
}

// Empties the folder depth-first, because RemoveDirectoryW accepts only an empty one. A folder
// that does not exist counts as success. The first failure stops the work, and whatever was
// deleted by then stays deleted.
BOOL DeleteFolderTree(const std::wstring& folder)
{
    DWORD attr = GetFileAttributesW(folder.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return TRUE;
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW(JoinPath(folder, L"*").c_str(), &fd);
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0) continue;
            std::wstring full = JoinPath(folder, fd.cFileName);
            BOOL bOk;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                bOk = DeleteFolderTree(full);
            } else {
                // DeleteFileW refuses read-only files, so that attribute is cleared first.
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                    SetFileAttributesW(full.c_str(), fd.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
                bOk = DeleteFileW(full.c_str());
            }
            if (!bOk) {
                FindClose(hFind);
                return FALSE;
            }
        } while (FindNextFileW(hFind, &fd));
        FindClose(hFind);
    }
    return RemoveDirectoryW(folder.c_str());
}

BOOL IsPrivateFile(const std::wstring& fullPath)
{
    std::wstring name = NameOf(fullPath);
    if (_wcsicmp(name.c_str(), L"QorVtCtlNet.ini") == 0) return TRUE;
    // The database and its journals.
    for (const wchar_t* pszDb : { L".sqldb", L".sqldb-journal", L".sqldb-wal", L".sqldb-shm" }) {
        size_t n = wcslen(pszDb);
        // Compares the end of the name without regard to case. The length test keeps the pointer
        // from moving before the start of a name shorter than the suffix.
        if (name.size() >= n && _wcsicmp(name.c_str() + name.size() - n, pszDb) == 0) return TRUE;
    }
    return FALSE;
}

}  // namespace collect
