// Base of the progress dialogs that show the wait picture (connection,
// initialisation, scan): the picture is loaded and started from
// OnInitDialog, advanced by its timer, drawn over the dialog's own painting
// and stopped with the window; shown, the dialog is centred over its owner.
#pragma once
#include "ui/DlgBase.h"
#include "ui/WaitAnimation.h"

class CDlgWaitBase : public CDlgBase {
    DECLARE_DYNAMIC(CDlgWaitBase)
public:
    explicit CDlgWaitBase(UINT nIDTemplate, CWnd* pParent = nullptr);
    ~CDlgWaitBase() override;

    CWaitAnimation m_wait;

protected:
    // Loads the picture beside the program 20 pixels below the centre and
    // starts it; pszErrorLog is logged when the program's path can't be read.
    void StartWait(LPCWSTR pszErrorLog);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// Centres a popup over its owner (its parent window when it has no owner).
void CenterOverOwner(CWnd* pWnd);
