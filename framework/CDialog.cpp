#include "framework/CDialog.h"
#include "framework/CWinApp.h"
#include "framework/AfxModule.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog()
{
    if (m_hWnd && !m_bModal) DestroyWindow();
}

namespace {
bool IsOwnThread(HWND hWnd)
{
    return hWnd && ::GetWindowThreadProcessId(hWnd, nullptr) == ::GetCurrentThreadId();
}
}

HWND AfxGetSafeOwner(HWND hParent, HWND* pWndTop)
{
    HWND hWnd = hParent;
    if (!hWnd) {
        CWnd* pMain = AfxGetMainWnd();
        hWnd = pMain ? pMain->m_hWnd : nullptr;
    }
    // A popup cannot be owned by a child window.
    while (hWnd && (::GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_CHILD))
        hWnd = ::GetParent(hWnd);
    HWND hWndTop = hWnd;
    for (HWND h = hWnd; h; h = ::GetParent(h)) hWndTop = h;
    if (!hParent && hWnd) hWnd = ::GetLastActivePopup(hWnd);
    // Without a parent given, the owner comes only from this thread.
    if (!hParent && !IsOwnThread(hWnd)) hWnd = hWndTop = nullptr;
    if (pWndTop) {
        *pWndTop = nullptr;
        if (hWndTop && hWndTop != hWnd && IsOwnThread(hWndTop) && ::IsWindowEnabled(hWndTop)) {
            ::EnableWindow(hWndTop, FALSE);
            *pWndTop = hWndTop;
        }
    }
    return hWnd;
}

namespace {
// The dialog whose window is being created on this thread: its object is
// attached by the creation hook, so that WM_CREATE and the first WM_SIZE
// already reach its message map.
thread_local CDialog* t_pDlgInit = nullptr;
thread_local HHOOK t_hHookDlg = nullptr;

LRESULT CALLBACK DialogCreateHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_CREATEWND && t_pDlgInit) {
        CDialog* pDlg = t_pDlgInit;
        t_pDlgInit = nullptr;
        pDlg->SubclassWindow(reinterpret_cast<HWND>(wParam));
    }
    return ::CallNextHookEx(t_hHookDlg, nCode, wParam, lParam);
}
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG) return FALSE;
    CDialog* pDlg = reinterpret_cast<CDialog*>(lParam);
    if (!pDlg) return TRUE;
    if (pDlg->m_hWnd != hWnd && !pDlg->SubclassWindow(hWnd)) return TRUE;
    // Counts as a message of the loop that created the dialog (its idle step
    // frees what OnInitDialog made).
    struct Depth { Depth() { AfxEnterDispatch(); } ~Depth() { AfxLeaveDispatch(); } } depth;
    return pDlg->OnInitDialog();
}

HWND CDialog::CreateFromTemplate(UINT nIDTemplate, HWND hOwner)
{
    HINSTANCE hInst = AfxGetResourceHandle();
    HRSRC hRes = ::FindResourceW(hInst, MAKEINTRESOURCEW(nIDTemplate), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    HGLOBAL hTemplate = hRes ? ::LoadResource(hInst, hRes) : nullptr;
    const DLGTEMPLATE* pTemplate = hTemplate ? static_cast<const DLGTEMPLATE*>(::LockResource(hTemplate)) : nullptr;
    if (!pTemplate) return nullptr;
    CDialog* pPrevInit = t_pDlgInit;
    HHOOK hPrevHook = t_hHookDlg;
    t_hHookDlg = ::SetWindowsHookExW(WH_CBT, DialogCreateHook, nullptr, ::GetCurrentThreadId());
    t_pDlgInit = this;
    HWND hWnd = ::CreateDialogIndirectParamW(hInst, pTemplate, hOwner, &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    t_pDlgInit = pPrevInit;
    ::UnhookWindowsHookEx(t_hHookDlg);
    t_hHookDlg = hPrevHook;
    // A window that failed its creation leaves no attachment behind.
    if (!hWnd && m_hWnd) UnsubclassWindow();
    return hWnd;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    ASSERT(!m_hWnd);
    if (m_hWnd) return FALSE;
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    m_bModal = FALSE;
    HWND hOwner = AfxGetSafeOwner(pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr);
    HWND hWnd = CreateFromTemplate(nIDTemplate, hOwner);
    return hWnd != nullptr;
}

INT_PTR CDialog::DoModal()
{
    ASSERT(!m_hWnd);
    if (m_hWnd) return -1;
    HWND hWndTop = nullptr;
    HWND hOwner = AfxGetSafeOwner(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, &hWndTop);
    BOOL bEnableOwner = FALSE;
    // Disabling a window of another thread waits for that thread.
    if (hOwner && hOwner != ::GetDesktopWindow() && IsOwnThread(hOwner) && ::IsWindowEnabled(hOwner)) {
        ::EnableWindow(hOwner, FALSE);
        bEnableOwner = TRUE;
    }
    m_bModal = TRUE;
    m_nModalResult = -1;
    m_hModalOwner = hOwner;
    m_hModalTop = hWndTop;
    m_bEnableOwner = bEnableOwner;
    m_bOwnerReleased = FALSE;
    InterlockedExchange(&m_bContinueModal, TRUE);
    HWND hWnd = CreateFromTemplate(m_nIDTemplate, hOwner);
    if (hWnd && m_bContinueModal) RunModalLoop();
    if (m_hWnd) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    }
    ReleaseModalOwner();
    if (m_hWnd) ::DestroyWindow(m_hWnd);
    m_bModal = FALSE;
    return hWnd ? m_nModalResult : -1;
}

int CDialog::RunModalLoop()
{
    BOOL bShowOnIdle = !(GetStyle() & WS_VISIBLE);
    MSG msg;
    while (m_bContinueModal && m_hWnd) {
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (bShowOnIdle) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowOnIdle = FALSE;
            }
            AfxFreeTempMaps();
        }
        if (!AfxPumpMessage()) {
            ::PostQuitMessage(0);
            m_nModalResult = -1;
            break;
        }
    }
    return static_cast<int>(m_nModalResult);
}

void CDialog::ReleaseModalOwner()
{
    if (m_bOwnerReleased) return;
    m_bOwnerReleased = TRUE;
    if (m_bEnableOwner && m_hModalOwner) ::EnableWindow(m_hModalOwner, TRUE);
    if (m_hModalTop) ::EnableWindow(m_hModalTop, TRUE);
    if (m_hModalOwner && m_hWnd && ::GetActiveWindow() == m_hWnd) ::SetActiveWindow(m_hModalOwner);
}

void CDialog::EndDialog(int nResult)
{
    ASSERT(!m_hWnd || IsOwnThread(m_hWnd));
    if (m_bModal) {
        m_nModalResult = nResult;
        InterlockedExchange(&m_bContinueModal, FALSE);
        // As the system's EndDialog: the owner is enabled and active and the
        // dialog hidden at once, before its loop returns.
        if (m_hWnd && IsOwnThread(m_hWnd)) {
            ReleaseModalOwner();
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                           SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        }
        // Wakes the loop when called from another thread or outside a message.
        if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    } else if (m_hWnd) {
        ::EndDialog(m_hWnd, nResult);
    }
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra)) return TRUE;
    if ((nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI) || nID < 0x8000 || nID >= 0xF000)
        return FALSE;
    CWinThread* pThread = AfxGetThread();
    return pThread && pThread->OnCmdMsg(nID, nCode, pExtra);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // Keyboard and mouse input to the dialog or its controls gets the dialog
    // keys (Tab, arrows, mnemonics, default button).
    bool bInput = (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) ||
                  (pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST);
    if (!bInput || !m_hWnd) return FALSE;
    if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)) return FALSE;
    return ::IsDialogMessageW(m_hWnd, pMsg);
}
