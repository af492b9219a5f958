// The elevated installer stand-in's settings and record, shared by the stand-in,
// and the tests: values of HKEY_CURRENT_USER\Software\Qor\ElevatedStandIn.
//   Record           (text)  file the stand-in appends one line per call to
//   Create           (DWORD) the result of creating the object (0x800704C7: consent refused)
//   <installer name> (DWORD) RunInstaller's result for that installer file; without one the
//                            program runs and its exit code is the result
//   TestFolderWrite  (DWORD) TestFolderWrite's result; without one the probe is really written
#pragma once
#include <windows.h>

#define STANDIN_KEY L"Software\\Qor\\ElevatedStandIn"
// {5E0C7A8B-2D4F-4F1E-9B6A-7C3D2E1F0A91}: the stand-in's class that stands for the elevation moniker.
static const CLSID CLSID_ElevationMonikerShim = {0x5E0C7A8B, 0x2D4F, 0x4F1E, {0x9B, 0x6A, 0x7C, 0x3D, 0x2E, 0x1F, 0x0A, 0x91}};

inline BOOL StandInReadDword(LPCWSTR pszName, DWORD* pValue)
{
    DWORD cb = sizeof(DWORD), type = 0;
    return RegGetValueW(HKEY_CURRENT_USER, STANDIN_KEY, pszName, RRF_RT_REG_DWORD, &type, pValue, &cb) == ERROR_SUCCESS;
}

inline void StandInAppendRecord(LPCWSTR pszLine)
{
    wchar_t path[MAX_PATH] = {};
    DWORD cb = sizeof(path);
    if (RegGetValueW(HKEY_CURRENT_USER, STANDIN_KEY, L"Record", RRF_RT_REG_SZ, nullptr, path, &cb) != ERROR_SUCCESS)
        return;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 50 && h == INVALID_HANDLE_VALUE; ++i) {
        h = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            Sleep(20);
    }
    if (h == INVALID_HANDLE_VALUE)
        return;
    char buf[8192];
    int n = WideCharToMultiByte(CP_UTF8, 0, pszLine, -1, buf, sizeof(buf) - 3, nullptr, nullptr);
    if (n > 0) {
        buf[n - 1] = '\r';
        buf[n] = '\n';
        DWORD w = 0;
        WriteFile(h, buf, static_cast<DWORD>(n + 1), &w, nullptr);
    }
    CloseHandle(h);
}
