/*
 * Shows a marquee while the collection worker runs and closes itself when the worker reports its
 * end. Dialog and worker meet in CollectCompletion: the dialog publishes its window there, the
 * worker sets bDone, and whichever comes second causes the closing message to be posted. Cancel
 * sets the application's cancel flag and ends the dialog at once, without waiting for the worker.
 */
#include "tools/collect/DlgQorNeloCollect.h"
#include "tools/collect/QorNeloCollectApp.h"
#include "tools/collect/resource.h"
#include "common/QorNeloCommon.h"
#include <commctrl.h>

#define LOG_SOURCE L".\\DlgQorNeloCollect"

void CollectCompletion::Finish()
{
    // Flag and post share one lock, so OnDestroy can't withdraw the window between the test and
    // the post.
    EnterCriticalSection(&cs);
    bDone = TRUE;
    if (hProgress) ::PostMessageW(hProgress, WM_COLLECT_END, 0, 0);
    LeaveCriticalSection(&cs);
}

BEGIN_MESSAGE_MAP(CDlgQorNeloCollect, CDlgBase)
    ON_BN_CLICKED(IDCANCEL, OnBnClickedCancel)
    ON_MESSAGE(WM_COLLECT_END, OnCloseDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgQorNeloCollect::CDlgQorNeloCollect(CollectCompletion* pCompletion, CWnd* pParent)
    : CDlgBase(IDD_COLLECT_PROGRESS, pParent), m_pCompletion(pCompletion)
{
    if (CQorNeloCollectApp* pApp = CollectApp()) m_nWinVer = pApp->m_nWinVer;
}

BOOL CDlgQorNeloCollect::OnInitDialog()
{
    CDlgBase::OnInitDialog();
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgQorNeloCollect::OnInitDialog");
    // The batch then runs inside the worker and can't be interrupted.
    if (IsBatchInWorker(m_nWinVer)) ::ShowWindow(::GetDlgItem(m_hWnd, IDCANCEL), SW_HIDE);
    CString strText;
    strText.LoadString(IDS_COLLECTING);
    ::SetDlgItemTextW(m_hWnd, IDC_STATIC_COLLECT_MSG, strText);
    HWND hBar = ::GetDlgItem(m_hWnd, IDC_PROGRESS_COLLECT);
    ::SetWindowLongPtrW(hBar, GWL_STYLE, ::GetWindowLongPtrW(hBar, GWL_STYLE) | PBS_MARQUEE);
    ::SendMessageW(hBar, PBM_SETMARQUEE, TRUE, 80);

    // A worker that ended before the dialog was up closes it now.
    EnterCriticalSection(&m_pCompletion->cs);
    m_pCompletion->hProgress = m_hWnd;
    // The worker found no window to post to, so the dialog posts the message to itself.
    if (m_pCompletion->bDone) PostMessage(WM_COLLECT_END);
    LeaveCriticalSection(&m_pCompletion->cs);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgQorNeloCollect::OnInitDialog");
    return TRUE;
}

void CDlgQorNeloCollect::OnBnClickedCancel()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgQorNeloCollect::OnBnClickedCancel");
    // Set before the dialog closes; the caller then waits for the worker to see it.
    if (CQorNeloCollectApp* pApp = CollectApp()) InterlockedExchange(&pApp->m_nCancel, 1);
    EndDialog(IDCANCEL);
}

LRESULT CDlgQorNeloCollect::OnCloseDialog(WPARAM, LPARAM)
{
    EndDialog(IDOK);
    return 0;
}

void CDlgQorNeloCollect::OnDestroy()
{
    // The worker posts to the dialog only while it is published.
    EnterCriticalSection(&m_pCompletion->cs);
    if (m_pCompletion->hProgress == m_hWnd) m_pCompletion->hProgress = nullptr;
    LeaveCriticalSection(&m_pCompletion->cs);
    CDlgBase::OnDestroy();
}
