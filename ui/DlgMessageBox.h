// The common library's message box 9018 with an added check box. The object
// only scopes a window-procedure hook of the calling thread; one at a time.
#pragma once
#include "framework/FrameworkWin.h"

class CDlgMessageBox : public CWnd {
    DECLARE_DYNAMIC(CDlgMessageBox)
public:
    CDlgMessageBox(CString strCheckText, BOOL bWithHelp);
    ~CDlgMessageBox() override;
    // Shows the box; returns the pressed button.
    INT_PTR DoModal();
    // The check box's state when the box closed.
    BOOL GetCheckState() const;

private:
    static LRESULT CALLBACK HookProc(int nCode, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MsgBoxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void AddCheckBox(HWND hWnd);
};
