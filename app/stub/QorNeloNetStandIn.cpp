// Stand-in of the scanner control library for the application's tests: the
// same exports as the calls the application object makes, with no scanner
// behind them. Each call appends one line to the file named by the
// environment variable QOR_VTCTL_RECORD; QOR_VTCTL_INIT_RESULT (hexadecimal)
// sets the result of VtCtlInitializeExN.
#define QORNELONET_BUILD
#include "app/VtCtlApi.h"
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {
std::wstring Env(const wchar_t* name)
{
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return (n > 0 && n < 1024) ? std::wstring(buf, n) : std::wstring();
}

// Whether the program's marker file "normalrelease.tmp" exists right now.
bool MarkerExists()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    wchar_t* p = wcsrchr(path, L'\\');
    if (!p) return false;
    wcscpy(p + 1, L"normalrelease.tmp");
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

void Record(const char* line)
{
    std::wstring path = Env(L"QOR_VTCTL_RECORD");
    if (path.empty()) return;
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    WriteFile(h, "\n", 1, &written, nullptr);
    CloseHandle(h);
}
}

QORNET_API HRESULT VtCtlInitializeExN(void)
{
    Record("VtCtlInitializeExN");
    std::wstring r = Env(L"QOR_VTCTL_INIT_RESULT");
    return r.empty() ? S_OK : static_cast<HRESULT>(wcstoul(r.c_str(), nullptr, 16));
}

QORNET_API HRESULT VtCtlUninitializeExN(void)
{
    Record("VtCtlUninitializeExN");
    return S_OK;
}

QORNET_API HRESULT VtCtlCancelSearchScannerExN(void)
{
    Record("VtCtlCancelSearchScannerExN");
    return S_OK;
}

QORNET_API HRESULT VtCtlReleaseDeviceExN(DEVINFO_EX* pDevInfoEx, int nMode)
{
    char line[160];
    snprintf(line, sizeof line, "VtCtlReleaseDeviceExN mode=%d marker=%d ip=0x%08lx", nMode, MarkerExists() ? 1 : 0,
             pDevInfoEx ? static_cast<unsigned long>(pDevInfoEx->dwIpAddress) : 0ul);
    Record(line);
    return S_OK;
}

QORNET_API HRESULT VtCtlSetBatterySaveModeExN(int nMinutes)
{
    char line[64];
    snprintf(line, sizeof line, "VtCtlSetBatterySaveModeExN %d", nMinutes);
    Record(line);
    return S_OK;
}
