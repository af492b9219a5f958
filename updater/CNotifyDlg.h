// The notice shown in the bottom-right corner of the work area while the
// platform's proxy log-on dialog is open (dialog IDD_NOTIFY_DIALOG).
#pragma once
#include "framework/FrameworkWin.h"

class CNotifyDlg : public CDialog
{
    DECLARE_DYNAMIC(CNotifyDlg)
public:
    CNotifyDlg();
    ~CNotifyDlg() override;
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()
};
