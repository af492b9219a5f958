// Test aid for scripts/screenshot.sh: shows the waiting dialog ("131") or the proxy
// notice ("137") of the updater until it is ended.
#include <windows.h>
#include "common/VtUCommon.h"
#include "updater/CNotifyDlg.h"
#include "updater/CWaitingDlg.h"
#include "updater/UpdaterUi.h"
#include "updater/resource.h"

// Sets up the window class, fonts and UI context, then shows the notice on its own message loop
// for the exact argument 137, and the waiting dialog for any other argument.
int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int)
{
    AfxSetInstanceHandle(hInstance);
    AfxSetResourceHandle(hInstance);
    UpdaterRegisterWindowClass();
    HFONT hUI = nullptr, hEmphasis = nullptr;
    VtUCreateFonts(L"Segoe UI", &hUI, &hEmphasis);
    UpdaterUiContext ui = {hUI, hEmphasis, nullptr};
    UpdaterSetUiContext(ui);
    if (lstrcmpW(lpCmdLine, L"137") == 0) {
        CNotifyDlg notice;
        notice.Create(IDD_NOTIFY_DIALOG, nullptr);
        notice.ShowWindow(SW_SHOW);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        return 0;
    }
    CWaitingDlg waiting(hUI);
    waiting.Start();
    waiting.WaitUntilReady();
    waiting.StartMarquee();
    // No messages are pumped on this thread and the wait has no end, so the process must be
    // terminated from outside.
    Sleep(INFINITE);
    return 0;
}
