// The scan progress dialog (template 114, window class
// "DlgScanProgressMainClass"): the wait picture, the page counter, Cancel,
// the low-battery warning of the mobile model; it hosts the scan
// confirmation. The scan callback drives it with messages 0x659 to 0x65C
// from the scan task's thread; only 0x659 ends it.
#pragma once
#include "ui/DlgWaitBase.h"
#include "common/QorNeloPipeline.h"

class CDlgScanProgress : public CDlgWaitBase {
    DECLARE_DYNAMIC(CDlgScanProgress)
public:
    // Starts the scan's workers once the window exists; FALSE when they
    // could not be started (the dialog then ends at once).
    typedef BOOL (*PFN_START_SCAN)(void* pContext);

    explicit CDlgScanProgress(CWnd* pParent = nullptr);
    ~CDlgScanProgress() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;

    void SetStartScan(PFN_START_SCAN pfnStart, void* pContext)
    {
        m_pfnStartScan = pfnStart;
        m_pStartContext = pContext;
    }

    UINT_PTR m_nTimerBattery = 0;
    CString m_strStatus;
    volatile BOOL m_bCancel = FALSE;
    CQorNeloScanInfo* m_pScanInfo = nullptr;
    // What started the scan answered (TRUE also when there was nothing to start).
    BOOL m_bStarted = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Enter, Esc and a close request end nothing: only the end of the scan does.
    void OnOK() override {}
    void OnCancel() override {}
    // The mobile model's low battery, as the application object last read it.
    static BOOL IsBatteryLow();
    afx_msg void OnBnClickedCancel();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnScanEnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnScanProgress(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCancelQuery(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnScanConfirm(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    PFN_START_SCAN m_pfnStartScan = nullptr;
    void* m_pStartContext = nullptr;
};
