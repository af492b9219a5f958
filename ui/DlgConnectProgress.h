// The connection progress window (template 105, window class
// "DlgConnectProgressClass"): a modeless status text over the wait picture,
// put over the connection list dialog while it searches or connects.
#pragma once
#include "ui/DlgWaitBase.h"

class CDlgConnectProgress : public CDlgWaitBase {
    DECLARE_DYNAMIC(CDlgConnectProgress)
public:
    CDlgConnectProgress();
    ~CDlgConnectProgress() override;
    BOOL OnInitDialog() override;

    CString m_strStatus;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
