/*
 * Gives the updater's dialogs a common window class, icons, fonts, placement and a way to come to
 * the front. The class has to be registered before a dialog that uses it is created. The
 * application object stores its fonts and its raise function in one shared context, and
 * UpdaterDialogMessage calls that function when another instance sends WM_UPDATER_RAISE. The
 * context is not locked, and it holds handles without owning them.
 */
#include "updater/UpdaterUi.h"
#include "framework/AfxModule.h"
#include "updater/resource.h"

namespace {
UpdaterUiContext g_context = {nullptr, nullptr, nullptr};
}

BOOL UpdaterRegisterWindowClass()
{
    HINSTANCE hInstance = AfxGetInstanceHandle();
    WNDCLASSW wc = {};
    if (GetClassInfoW(hInstance, UPDATER_WINDOW_CLASS, &wc))
        return TRUE;
    // Starting from the system's dialog class keeps its window procedure and extra window bytes,
    // which the dialog manager relies on.
    if (!GetClassInfoW(nullptr, L"#32770", &wc))
        return FALSE;
    wc.hInstance = hInstance;
    // Also for dialogs made from a localised resource module.
    wc.style |= CS_GLOBALCLASS;
    wc.lpszClassName = UPDATER_WINDOW_CLASS;
    return RegisterClassW(&wc) != 0;
}

void UpdaterSetUiContext(const UpdaterUiContext& context)
{
    g_context = context;
}

const UpdaterUiContext& UpdaterGetUiContext()
{
    return g_context;
}

void UpdaterSetDialogIcons(HWND hDlg)
{
    HINSTANCE hInstance = AfxGetInstanceHandle();
    // LR_SHARED leaves the icons to the system, so they must not be destroyed here or by the
    // dialog.
    HICON hBig = static_cast<HICON>(LoadImageW(hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    HICON hSmall = static_cast<HICON>(LoadImageW(hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                 LR_SHARED));
    if (hBig)
        SendMessageW(hDlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(hBig));
    if (hSmall)
        SendMessageW(hDlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hSmall));
}

void UpdaterApplyFont(HWND hDlg, HFONT hFont)
{
    if (!hFont)
        return;
    for (HWND h = GetWindow(hDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), TRUE);
}

void UpdaterCentreOn(HWND hWnd, HWND hParent)
{
    RECT rc = {}, rcParent = {};
    if (!hParent || !::GetWindowRect(hWnd, &rc) || !::GetWindowRect(hParent, &rcParent))
        return;
    // With a parent from 100 to 500 and a width of 200, the left edge is (100 + 500 - 200) / 2 =
    // 200, which leaves 100 on both sides.
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    ::SetWindowPos(hWnd, nullptr, (rcParent.left + rcParent.right - cx) / 2, (rcParent.top + rcParent.bottom - cy) / 2,
                   0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL UpdaterDialogMessage(HWND hDlg, UINT message, WPARAM, LPARAM)
{
    if (message != WM_UPDATER_RAISE)
        return FALSE;
    if (g_context.pfnSetForegroundEx)
        g_context.pfnSetForegroundEx(hDlg);
    else
        SetForegroundWindow(hDlg);
    return TRUE;
}

BOOL UpdaterMoveToWorkAreaCorner(HWND hWnd)
{
    RECT work = {}, rc = {};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        return FALSE;
    GetWindowRect(hWnd, &rc);
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    // A work area ending at 1920 and a width of 300 give a left edge of 1620.
    return SetWindowPos(hWnd, nullptr, work.right - cx, work.bottom - cy, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
