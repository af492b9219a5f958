// The updater's main window (dialog IDD_VELTRANOUPDATER_DIALOG). It is run
// modally after a successful check and ends on WM_USER+260 (wParam 1: a second
// instance takes over).
#pragma once
#include "framework/FrameworkWin.h"
#include "updater/UpdateInfo.h"

class CVeltranoUpdaterDlg : public CDialog
{
    DECLARE_DYNAMIC(CVeltranoUpdaterDlg)
public:
    CVeltranoUpdaterDlg(CUpdateInfoArray& arrNeedUpdate, CUpdateInfoArray& arrOnlineUpdate, const CString& strCmdLine);
    ~CVeltranoUpdaterDlg() override;
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    BOOL m_bHandOverRequested = FALSE;

protected:
    LRESULT OnEndUpdater(WPARAM wParam, LPARAM lParam);
    LRESULT OnRaise(WPARAM wParam, LPARAM lParam);
    void OnCancel() override;

    CUpdateInfoArray& m_arrNeedUpdate;
    CUpdateInfoArray& m_arrOnlineUpdate;
    CString m_strCmdLine;

    DECLARE_MESSAGE_MAP()
};
