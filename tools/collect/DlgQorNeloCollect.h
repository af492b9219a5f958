// The collector's progress dialog: a marquee bar and Cancel while the worker collects.
#pragma once
#include "ui/DlgBase.h"

// Posted by the worker when the collection has ended.
#define WM_COLLECT_END (WM_USER + 501)

// What the worker and the progress dialog share: the worker's completion and
// the dialog's window, guarded by one lock.
struct CollectCompletion {
    CollectCompletion() { InitializeCriticalSection(&cs); }
    ~CollectCompletion() { DeleteCriticalSection(&cs); }
    CRITICAL_SECTION cs;
    BOOL bDone = FALSE;
    HWND hProgress = nullptr;
    // Called by the worker when it stops.
    void Finish();
};

class CDlgQorNeloCollect : public CDlgBase {
public:
    explicit CDlgQorNeloCollect(CollectCompletion* pCompletion, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;

    int m_nWinVer = 0;

protected:
    afx_msg void OnBnClickedCancel();
    afx_msg LRESULT OnCloseDialog(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    void OnOK() override {}
    void OnCancel() override {}
    CollectCompletion* m_pCompletion;
    DECLARE_MESSAGE_MAP()
};
