#include "ui/DlgInitProgress.h"
#include "ui/DlgConnectProgress.h"
#include "ui/UiResource.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\DlgInitProgress"

IMPLEMENT_DYNAMIC(CDlgInitProgress, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgInitProgress, CDlgBase)
    ON_WM_SHOWWINDOW()
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MSG_PROGRESS_END, OnMsgProgressEnd)
END_MESSAGE_MAP()

namespace {
PFN_INITPROGRESS_RECONNECT g_pfnReconnect = nullptr;
}

void InitProgressSetReconnectAction(PFN_INITPROGRESS_RECONNECT pfnAction)
{
    g_pfnReconnect = pfnAction;
}

CDlgInitProgress::CDlgInitProgress(CWnd* pParent) : CDlgBase(IDD_INIT_PROGRESS, pParent)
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
    CDlgBase::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_STATIC_INIT_STATUS, m_strStatus);
}

INT_PTR CDlgInitProgress::DoModal()
{
    INT_PTR nResult = CDlgBase::DoModal();
    m_workers.JoinAll();
    return nResult;
}

BOOL CDlgInitProgress::OnInitDialog()
{
    CDlgBase::OnInitDialog();
    CString strPath = CWaitAnimation::PicturePath(L"Error:CDlgInitProgress::OnInitDialog GetModuleFileName failure.");
    m_wait.LoadGifToImageList(this, strPath, 20);
    m_wait.Start(this);
    if (m_phWindowSlot) *m_phWindowSlot = m_hWnd;
    if (m_pfnWorker && !m_workers.Start(m_pfnWorker, m_pWorkerParam, m_nWorkerPriority)) {
        // Without its task nothing would ever end the dialog.
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()),
                         L"Error:CDlgInitProgress::OnInitDialog worker thread start failure.");
        EndDialog(IDCANCEL);
    }
    return TRUE;
}

void CDlgInitProgress::OnShowWindow(BOOL, UINT)
{
    Default();
    CenterOverOwner(this);
}

void CDlgInitProgress::OnTimer(UINT_PTR nIDEvent)
{
    if (!m_wait.OnTimer(this, nIDEvent)) Default();
}

void CDlgInitProgress::OnPaint()
{
    Default();
    m_wait.Draw(this);
}

void CDlgInitProgress::OnDestroy()
{
    m_wait.Stop(this);
    Default();
}

LRESULT CDlgInitProgress::OnMsgProgressEnd(WPARAM wParam, LPARAM lParam)
{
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
