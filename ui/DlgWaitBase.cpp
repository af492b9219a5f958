/*
 * Keeps a wait animation running on a dialog and centres the window over its owner when shown. A
 * derived class calls StartWait in OnInitDialog; timer and paint messages then drive the picture
 * until the window is destroyed.
 */
#include "ui/DlgWaitBase.h"

IMPLEMENT_DYNAMIC(CDlgWaitBase, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgWaitBase, CDlgBase)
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
    // An owner at left 100, 800 wide, puts a 300-wide window at 100 + 500 / 2 = 350.
    int x = rcOwner.left + (rcOwner.Width() - rcSelf.Width()) / 2;
    int y = rcOwner.top + (rcOwner.Height() - rcSelf.Height()) / 2;
    pWnd->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pWnd->Invalidate(TRUE);
}

CDlgWaitBase::CDlgWaitBase(UINT nIDTemplate, CWnd* pParent) : CDlgBase(nIDTemplate, pParent)
{
}

CDlgWaitBase::~CDlgWaitBase() = default;

void CDlgWaitBase::StartWait(LPCWSTR pszErrorLog)
{
    CString strPath = CWaitAnimation::PicturePath(pszErrorLog);
    m_wait.LoadGifToImageList(this, strPath, 20);
    m_wait.Start(this);
}

void CDlgWaitBase::OnShowWindow(BOOL, UINT)
{
    Default();
    CenterOverOwner(this);
}

void CDlgWaitBase::OnTimer(UINT_PTR nIDEvent)
{
    if (!m_wait.OnTimer(this, nIDEvent)) Default();
}

void CDlgWaitBase::OnPaint()
{
    // Default painting goes first, so that the picture lands on top.
    Default();
    m_wait.Draw(this);
}

void CDlgWaitBase::OnDestroy()
{
    // Stopped while the window handle is still valid.
    m_wait.Stop(this);
    Default();
}
