// The install window (dialog IDD_INSTALL_DIALOG): the number of the item being
// installed and a moving bar, in the bottom-right corner. It starts the install
// worker and at the end opens the restart question or the completion window.
#pragma once
#include "framework/FrameworkWin.h"
#include "updater/UpdateInfo.h"

class CRestartConfrimDlg;
class CInstallCompletedDlg;

class CInstallDlg : public CDialog
{
    DECLARE_DYNAMIC(CInstallDlg)
public:
    explicit CInstallDlg(CWnd* pParent);
    ~CInstallDlg() override;
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Hands over the list; the window owns it from then on when bOwn.
    void SetInstallList(CUpdateInfoArray* pList, BOOL bOwn) { m_pInstallList = pList; m_bOwnList = bOwn; }
    CUpdateInfoArray* GetInstallList() const { return m_pInstallList; }
    // TRUE when a product of the list left a restart pending (its RunOnce value).
    BOOL IsRunOnceInstallPending();

    CWnd* m_pParent;
    CRestartConfrimDlg* m_pRestartDlg = nullptr;
    CInstallCompletedDlg* m_pCompletedDlg = nullptr;

protected:
    void OnClose();
    void OnOK() override {}
    void OnCancel() override {}
    CUpdateInfoArray* m_pInstallList = nullptr;
    BOOL m_bOwnList = FALSE;
    DECLARE_MESSAGE_MAP()
};

// The restart question (dialog IDD_RESTART_DIALOG).
class CRestartConfrimDlg : public CDialog
{
    DECLARE_DYNAMIC(CRestartConfrimDlg)
public:
    explicit CRestartConfrimDlg(CWnd* pParent);
    ~CRestartConfrimDlg() override;
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CWnd* m_pParent;

    void OnButtonRestart();
    void OnButtonNoRestart();
protected:
    void OnClose();
    void OnOK() override {}
    void OnCancel() override { OnButtonNoRestart(); }
    DECLARE_MESSAGE_MAP()
};

// The completion window after the last installation (dialog IDD_COMPLETED_DIALOG).
class CInstallCompletedDlg : public CDialog
{
    DECLARE_DYNAMIC(CInstallCompletedDlg)
public:
    explicit CInstallCompletedDlg(CWnd* pParent);
    ~CInstallCompletedDlg() override;
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CWnd* m_pParent;

    void OnButtonCompleted();
protected:
    void OnClose() { OnButtonCompleted(); }
    void OnOK() override { OnButtonCompleted(); }
    void OnCancel() override { OnButtonCompleted(); }
    DECLARE_MESSAGE_MAP()
};
