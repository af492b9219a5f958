// The progress dialog of the preview's edit jobs (template 117, window class
// "DlgPreviewEditProcessClass"): a caption, a text and a progress bar. The
// dialog starts its job once its window exists and hands the job its own
// window, to which the job reports its progress (WM_USER+1009) and its end
// (WM_USER+1010).
#pragma once
#include "ui/DlgBase.h"
#include <functional>

class CDlgPreviewEditProcess : public CDlgBase {
    DECLARE_DYNAMIC(CDlgPreviewEditProcess)
public:
    explicit CDlgPreviewEditProcess(CWnd* pParent);
    ~CDlgPreviewEditProcess() override;

    BOOL OnInitDialog() override;

    // Starts the job with the dialog's window; FALSE ends the dialog at once.
    std::function<BOOL(HWND)> m_pfnStartJob;
    int m_nMode = -1;        // 0 rotation, 1 deletion, 2 undo
    CString m_strText;       // the text of control 1119
    HWND m_hProgress = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNotifyClose(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
