/*
 * Runs a task on a worker thread behind a modal wait dialog. SetWorker and SetWindowSlot must come
 * before DoModal, since OnInitDialog uses their values; the end message closes the dialog and
 * passes the result on by kind of task.
 */
#include "ui/DlgInitProgress.h"
#include "ui/UiResource.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\DlgInitProgress"

IMPLEMENT_DYNAMIC(CDlgInitProgress, CDlgWaitBase)

BEGIN_MESSAGE_MAP(CDlgInitProgress, CDlgWaitBase)
    ON_MESSAGE(WM_MSG_PROGRESS_END, OnMsgProgressEnd)
END_MESSAGE_MAP()

namespace {
PFN_INITPROGRESS_RECONNECT g_pfnReconnect = nullptr;
}

void InitProgressSetReconnectAction(PFN_INITPROGRESS_RECONNECT pfnAction)
{
    g_pfnReconnect = pfnAction;
}

CDlgInitProgress::CDlgInitProgress(CWnd* pParent) : CDlgWaitBase(IDD_INIT_PROGRESS, pParent)
{
}

CDlgInitProgress::~CDlgInitProgress() = default;

void CDlgInitProgress::SetWorker(WORKER_PROC pfnWorker, LPVOID pParam, int nPriority)
{
    m_pfnWorker = pfnWorker;
    m_pWorkerParam = pParam;
    m_nWorkerPriority = nPriority;
}

void CDlgInitProgress::DoDataExchange(CDataExchange* pDX)
{
    CDlgWaitBase::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_STATIC_INIT_STATUS, m_strStatus);
}

INT_PTR CDlgInitProgress::DoModal()
{
    INT_PTR nResult = CDlgWaitBase::DoModal();
    // The worker can still be running after it has reported its end, so the object must not be
    // left before the thread is finished.
    m_workers.JoinAll();
    return nResult;
}

BOOL CDlgInitProgress::OnInitDialog()
{
    CDlgWaitBase::OnInitDialog();
    StartWait(L"Error:CDlgInitProgress::OnInitDialog GetModuleFileName failure.");
    // Written before the thread starts, so the worker finds the window handle from its first step.
    if (m_phWindowSlot) *m_phWindowSlot = m_hWnd;
    if (m_pfnWorker && !m_workers.Start(m_pfnWorker, m_pWorkerParam, m_nWorkerPriority)) {
        // Without its task nothing would ever end the dialog.
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()),
                         L"Error:CDlgInitProgress::OnInitDialog worker thread start failure.");
        EndDialog(IDCANCEL);
    }
    return TRUE;
}

LRESULT CDlgInitProgress::OnMsgProgressEnd(WPARAM wParam, LPARAM lParam)
{
    // This marks the modal loop to end; the window still exists while the result is forwarded
    // below.
    OnOK();
    switch (lParam) {
    case 0: case 1: case 2: case 98: case 99:
        if (HWND hSettings = ::FindWindowW(L"DlgSystemSetTabClass", nullptr))
            ::SendMessageW(hSettings, WM_MSG_SHOW_SETTINGS_MSG, wParam, lParam);
        if ((lParam == 1 || lParam == 2) && g_pfnReconnect) g_pfnReconnect();
        break;
    case 3:
        if (HWND hPreview = ::FindWindowW(L"DlgPreviewClass", nullptr))
            ::SendMessageW(hPreview, WM_MSG_PREVIEW_SAVE_END, wParam, wParam == 1 ? 0 : 1);
        break;
    default:
        break;
    }
    return 0;
}
