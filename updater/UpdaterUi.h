// What every updater dialog shares: the window class a second instance finds
// them by, the program icon, the fonts of the application object and the
// bring-to-front answer to WM_USER+112.
#pragma once
#include <windows.h>

class CWnd;

#define UPDATER_WINDOW_CLASS L"Veltrano_OnlineUpdate_WindowClass"
#define WM_UPDATER_RAISE (WM_USER + 112)
#define WM_UPDATER_END (WM_USER + 260)

// Registers a copy of the standard dialog class under UPDATER_WINDOW_CLASS unless
// it is registered already; FALSE when that fails.
BOOL UpdaterRegisterWindowClass();

// Set by the application object at start (null until then).
struct UpdaterUiContext
{
    HFONT hFontUI;
    HFONT hFontEmphasis;
    // Brings the updater's windows to the front (the application's SetForegroundEx).
    void (*pfnSetForegroundEx)(HWND hWnd);
};
void UpdaterSetUiContext(const UpdaterUiContext& context);
const UpdaterUiContext& UpdaterGetUiContext();

// The program icon as big and small icon of a dialog.
void UpdaterSetDialogIcons(HWND hDlg);
// WM_SETFONT with hFont to every child of hDlg.
void UpdaterApplyFont(HWND hDlg, HFONT hFont);
// The shared window procedure step of the small dialogs: TRUE when it handled the message.
BOOL UpdaterDialogMessage(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// Moves hWnd, keeping its size, to the centre of hParent (nothing without one).
void UpdaterCentreOn(HWND hWnd, HWND hParent);
// Moves hWnd, keeping its size, to the bottom-right corner of the work area; FALSE
// when the work area cannot be read.
BOOL UpdaterMoveToWorkAreaCorner(HWND hWnd);
