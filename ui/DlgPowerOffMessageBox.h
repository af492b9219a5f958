// The common library's message box 9165 with an added push button beside OK
// (it opens the power-off settings). One at a time, like CDlgMessageBox.
#pragma once
#include "framework/FrameworkWin.h"

class CDlgPowerOffMessageBox : public CWnd {
    DECLARE_DYNAMIC(CDlgPowerOffMessageBox)
public:
    explicit CDlgPowerOffMessageBox(CString strButtonText);
    ~CDlgPowerOffMessageBox() override;
    // 1000 when the added button was pressed, else the pressed button.
    INT_PTR DoModal();

    enum { RESULT_SETTING = 1000 };

private:
    static LRESULT CALLBACK HookProc(int nCode, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MsgBoxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void AddSettingButton(HWND hWnd);
};
