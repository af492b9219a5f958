#include "ui/DlgConnectProgress.h"
#include "ui/UiResource.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\DlgConnectProgress"

IMPLEMENT_DYNAMIC(CDlgConnectProgress, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgConnectProgress, CDlgBase)
    ON_WM_SHOWWINDOW()
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CenterOverOwner(CWnd* pWnd)
{
    HWND hOwner = ::GetWindow(pWnd->m_hWnd, GW_OWNER);
    if (!hOwner) hOwner = ::GetParent(pWnd->m_hWnd);
    if (!hOwner) return;
    CRect rcOwner, rcSelf;
    ::GetWindowRect(hOwner, &rcOwner);
    pWnd->GetWindowRect(&rcSelf);
    int x = rcOwner.left + (rcOwner.Width() - rcSelf.Width()) / 2;
    int y = rcOwner.top + (rcOwner.Height() - rcSelf.Height()) / 2;
    pWnd->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pWnd->Invalidate(TRUE);
}

CDlgConnectProgress::CDlgConnectProgress() : CDlgBase(IDD_CONNECT_PROGRESS, nullptr)
{
}

CDlgConnectProgress::~CDlgConnectProgress() = default;

void CDlgConnectProgress::DoDataExchange(CDataExchange* pDX)
{
    CDlgBase::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_STATIC_CONNECT_STATUS, m_strStatus);
}

BOOL CDlgConnectProgress::OnInitDialog()
{
    CDlgBase::OnInitDialog();
    CString strPath = CWaitAnimation::PicturePath(L"Error:CDlgConnectProgress::OnInitDialog GetModuleFileName failure.");
    m_wait.LoadGifToImageList(this, strPath, 20);
    m_wait.Start(this);
    return TRUE;
}

void CDlgConnectProgress::OnShowWindow(BOOL, UINT)
{
    Default();
    CenterOverOwner(this);
}

void CDlgConnectProgress::OnTimer(UINT_PTR nIDEvent)
{
    if (!m_wait.OnTimer(this, nIDEvent)) Default();
}

void CDlgConnectProgress::OnPaint()
{
    Default();
    m_wait.Draw(this);
}

void CDlgConnectProgress::OnDestroy()
{
    m_wait.Stop(this);
    Default();
}
