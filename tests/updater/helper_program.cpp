// A stand-in program for the follow-up tests: appends its current folder to the
// file named by QOR_HELPER_MARK and ends.
#include <windows.h>

int wmain()
{
    wchar_t mark[MAX_PATH] = {}, folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"QOR_HELPER_MARK", mark, MAX_PATH))
        return 1;
    GetCurrentDirectoryW(MAX_PATH, folder);
    HANDLE h = CreateFileW(mark, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 2;
    DWORD n = 0;
    lstrcatW(folder, L"\r\n");
    WriteFile(h, folder, static_cast<DWORD>(lstrlenW(folder) * sizeof(wchar_t)), &n, nullptr);
    CloseHandle(h);
    return 0;
}
