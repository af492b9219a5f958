// Test aid: stands in for the support programs. Started under any name, it
// leaves "<its file name>.started" beside itself and ends.
#include <windows.h>
#include <string>

int wmain()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring marker = std::wstring(path) + L".started";
    HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return 0;
}
