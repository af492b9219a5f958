// Test aid for scripts/screenshot.sh: puts the support tools' windows on
// screen. "logmode": the switch's question beside a support-window stand-in;
// "collect": the collector's progress dialog (a copy of the test build in a
// scratch folder, with a batch that does not end); "version": the settings
// program with its Version tab selected.
#include <windows.h>
#include <string>
#include "ToolProcess.h"

using namespace tooltest;

namespace {
// Compares the whole command line with three mode words, prepares the registry values and files
// that scene needs, starts the tool and then pumps messages so that its windows stay on screen.
// The preparation comes before StartProgram, so the tool finds its settings when it starts. Any
// other command line falls through and returns 0 with nothing started. PumpForever waits on a
// predicate that is never true, so whoever starts a scene also has to end it.
void PumpForever()
{
    PumpUntil([] { return false; }, 0xFFFFFFFF);
}

// Pumps messages until a top-level window of the class exists and is visible. The lambda stores
// each lookup in h, so the caller gets the last handle found and has to check it for null.
HWND WaitForWindow(const wchar_t* cls)
{
    HWND h = nullptr;
    PumpUntil([&] { return (h = FindWindowW(cls, nullptr)) != nullptr && IsWindowVisible(h); });
    return h;
}
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int)
{
    std::wstring mode = lpCmdLine ? lpCmdLine : L"";
    std::wstring bin = BinFolder();
    if (mode == L"logmode") {
        // Lives until the end of this branch, so the window is still there while PumpForever runs.
        SupportWindowStandIn support;
        HKEY hKey;
        DWORD dwLevel = 1;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\Veltrano Connect Application", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        RegSetValueExW(hKey, L"LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwLevel), sizeof dwLevel);
        RegCloseKey(hKey);
        StartProgram(bin + L"QorNeloLogMode.exe");
        PumpForever();
    } else if (mode == L"collect") {
        SupportWindowStandIn support;
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        std::wstring dir = std::wstring(tmp) + L"collect_showcase";
        std::wstring out = dir + L"_out";
        CreateDirectoryW(dir.c_str(), nullptr);
        CreateDirectoryW(out.c_str(), nullptr);
        // The copy takes the name for which the per-program Wine key below is written, and the DLL
        // goes beside it, where the loader looks.
        CopyFileW((bin + L"QorNeloCollectTestBuild.exe").c_str(), (dir + L"\\QorNeloCollect.exe").c_str(), FALSE);
        CopyFileW((bin + L"QorNeloCommon.dll").c_str(), (dir + L"\\QorNeloCommon.dll").c_str(), FALSE);
        HANDLE hBat = CreateFileW((dir + L"\\SystemInfo.bat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                  nullptr);
        const char kBat[] = "@echo off\r\n:wait\r\nping -n 2 127.0.0.1 >nul\r\ngoto wait\r\n";
        DWORD n = 0;
        // sizeof counts the terminating zero, which must not end up in the batch, hence the minus
        // one.
        WriteFile(hBat, kBat, sizeof kBat - 1, &n, nullptr);
        CloseHandle(hBat);
        // Windows 7: the batch runs inside the worker, behind the progress dialog.
        HKEY hKey;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\Veltrano Connect Application", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        RegCloseKey(hKey);
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\QorNeloCollect.exe", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        // Ten bytes are the four letters and the terminating zero at two bytes each.
        RegSetValueExW(hKey, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"win7"), 10);
        RegCloseKey(hKey);
        // Set before the start, because a process receives its environment when it is created.
        SetEnvironmentVariableW(L"QORNELOCOLLECT_FOLDER", out.c_str());
        HANDLE h = StartProgram(dir + L"\\QorNeloCollect.exe");
        if (HWND hBox = WaitForBox(h, L"システム情報")) PressButton(hBox, IDOK);
        PumpForever();
    } else if (mode == L"version") {
        HKEY hKey;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\Veltrano Online Update", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &hKey, nullptr);
        const wchar_t kApp[] = L"Veltrano Online Update", kVersion[] = L"1.2.30.0";
        RegSetValueExW(hKey, L"App", 0, REG_SZ, reinterpret_cast<const BYTE*>(kApp), sizeof kApp);
        RegSetValueExW(hKey, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(kVersion), sizeof kVersion);
        RegCloseKey(hKey);
        StartProgram(bin + L"VtUSetting.exe");
        HWND hWnd = WaitForWindow(L"Veltrano_OnlineUpdate_Setting_WindowClass");
        HWND hTab = hWnd ? GetDlgItem(hWnd, 1000) : nullptr;
        if (hTab) {
            // A click on the second tab item.
            PostMessageW(hTab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(75, 10));
            PostMessageW(hTab, WM_LBUTTONUP, 0, MAKELPARAM(75, 10));
        }
        PumpForever();
    }
    return 0;
}
