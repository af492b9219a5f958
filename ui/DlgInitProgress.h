// The initialisation progress dialog (template 107, window class
// "DlgInitProgressClass"): a modal status text over the wait picture while a
// worker thread runs a long task. The dialog starts the worker itself once
// its window exists; the worker ends it with message 1428 (wParam the
// result, lParam the kind of task), which it forwards to the waiting window.
#pragma once
#include "ui/DlgWaitBase.h"
#include "ui/WorkerList.h"

// What the program does when a file-management task that found the scanner
// connected has ended (kinds 1 and 2: connect again); a program that sets
// none does nothing more.
typedef void (*PFN_INITPROGRESS_RECONNECT)();
void InitProgressSetReconnectAction(PFN_INITPROGRESS_RECONNECT pfnAction);

class CDlgInitProgress : public CDlgWaitBase {
    DECLARE_DYNAMIC(CDlgInitProgress)
public:
    explicit CDlgInitProgress(CWnd* pParent = nullptr);
    ~CDlgInitProgress() override;

    // The task to run while the dialog is shown: started by OnInitDialog.
    void SetWorker(WORKER_PROC pfnWorker, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL);
    // Where the dialog writes its window before it starts the worker, so
    // that the worker reports to this dialog and no other.
    void SetWindowSlot(HWND* phSlot) { m_phWindowSlot = phSlot; }
    // Runs the dialog; after it ended, waits for the worker, serving what it sends.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;

    CString m_strStatus;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg LRESULT OnMsgProgressEnd(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    WORKER_PROC m_pfnWorker = nullptr;
    HWND* m_phWindowSlot = nullptr;
    LPVOID m_pWorkerParam = nullptr;
    int m_nWorkerPriority = THREAD_PRIORITY_NORMAL;
    CWorkerList m_workers;
};
