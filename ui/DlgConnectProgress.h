// The connection progress window (template 105, window class
// "DlgConnectProgressClass"): a modeless status text over the wait picture,
// put over the connection list dialog while it searches or connects.
#pragma once
#include "ui/DlgBase.h"
#include "ui/WaitAnimation.h"

class CDlgConnectProgress : public CDlgBase {
    DECLARE_DYNAMIC(CDlgConnectProgress)
public:
    CDlgConnectProgress();
    ~CDlgConnectProgress() override;
    BOOL OnInitDialog() override;

    CWaitAnimation m_wait;
    CString m_strStatus;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// Centres a popup over its owner (its parent window when it has no owner).
void CenterOverOwner(CWnd* pWnd);
