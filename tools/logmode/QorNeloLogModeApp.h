// The log-level switch: asks once whether to switch the main family's log
// level between normal and detailed, writes it and tells the support dialog.
#pragma once
#include "framework/FrameworkWin.h"

// The level in force, sent to the support dialog (wParam; lParam 0).
#define WM_LOGLEVEL_CHANGED (WM_USER + 1201)

class CQorNeloLogModeApp : public CWinApp {
public:
    CQorNeloLogModeApp();
    BOOL InitInstance() override;
    int ExitInstance() override;
    void ChangeLogMode();

    HANDLE m_hMutex = nullptr;
    HWND m_hSupportWnd = nullptr;
};
