// Stands for an outside program of the family (the download-count uploader, the
// watcher): appends its command line and current folder to the file named by
// QOR_RECORDER_MARK, then waits while QOR_RECORDER_WAIT names an existing file.
#include <windows.h>

int wmain()
{
    wchar_t mark[MAX_PATH] = {}, folder[MAX_PATH] = {}, wait[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"QOR_RECORDER_MARK", mark, MAX_PATH)) {
        GetCurrentDirectoryW(MAX_PATH, folder);
        HANDLE h = CreateFileW(mark, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            char line[4096];
            int n = WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, line, 2000, nullptr, nullptr);
            DWORD w = 0;
            if (n > 0)
                WriteFile(h, line, static_cast<DWORD>(n - 1), &w, nullptr);
            WriteFile(h, "|", 1, &w, nullptr);
            n = WideCharToMultiByte(CP_UTF8, 0, folder, -1, line, 2000, nullptr, nullptr);
            if (n > 0)
                WriteFile(h, line, static_cast<DWORD>(n - 1), &w, nullptr);
            WriteFile(h, "\r\n", 2, &w, nullptr);
            CloseHandle(h);
        }
    }
    if (GetEnvironmentVariableW(L"QOR_RECORDER_WAIT", wait, MAX_PATH))
        while (GetFileAttributesW(wait) != INVALID_FILE_ATTRIBUTES)
            Sleep(50);
    return 0;
}
