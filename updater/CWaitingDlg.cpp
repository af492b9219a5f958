/*
 * Runs a waiting dialog on its own thread, so it stays responsive while the creator works. Start
 * launches the thread, InitInstance builds the dialog there and publishes its window handles, and
 * m_hReady then releases WaitUntilReady. Cancel travels through m_pnCancel into the owner's atomic
 * m_nCancel, which the working thread polls. The destructor asks the thread to quit and waits;
 * ExitInstance withdraws the handles and deletes the dialog on the thread that created it.
 */
#include "updater/CWaitingDlg.h"
#include <commctrl.h>
#include "common/VtUCommon.h"
#include "updater/UpdaterUi.h"
#include "updater/resource.h"

IMPLEMENT_DYNAMIC(CWaitingDlg, CWinThread)
const CRuntimeClass CWaitingDlg::CWaitingPropDlg::classCWaitingPropDlg = {
    "CWaitingDlg::CWaitingPropDlg", static_cast<int>(sizeof(CWaitingDlg::CWaitingPropDlg)), RUNTIME_CLASS(CDialog)};
const CRuntimeClass* CWaitingDlg::CWaitingPropDlg::GetRuntimeClass() const
{
    return &classCWaitingPropDlg;
}

BEGIN_MESSAGE_MAP(CWaitingDlg::CWaitingPropDlg, CDialog)
END_MESSAGE_MAP()

namespace {
const DWORD kMinimumShowMs = 1000;
}

CWaitingDlg::CWaitingPropDlg::CWaitingPropDlg() : CDialog(IDD_WAITING_DIALOG, nullptr)
{
    m_hIcon = static_cast<HICON>(LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 0, 0,
                                            LR_DEFAULTSIZE | LR_SHARED));
}

CWaitingDlg::CWaitingPropDlg::~CWaitingPropDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CWaitingDlg::CWaitingPropDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdaterSetDialogIcons(m_hWnd);
    if (m_hFont)
        UpdaterApplyFont(m_hWnd, m_hFont);
    return TRUE;
}

LRESULT CWaitingDlg::CWaitingPropDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (UpdaterDialogMessage(m_hWnd, message, wParam, lParam))
        return 0;
    return CDialog::WindowProc(message, wParam, lParam);
}

// A dialog created 300 ms ago sleeps another 700 ms here, so that it does not just flash up.
// Clearing m_ullCreated keeps a second call from waiting again.
BOOL CWaitingDlg::CWaitingPropDlg::DestroyWindow()
{
    if (m_hWnd && m_ullCreated) {
        ULONGLONG elapsed = VtUGetTickCount64() - m_ullCreated;
        if (elapsed < kMinimumShowMs)
            VtUSleep(static_cast<DWORD>(kMinimumShowMs - elapsed));
        m_ullCreated = 0;
    }
    return CDialog::DestroyWindow();
}

void CWaitingDlg::CWaitingPropDlg::OnCancel()
{
    // Greyed before the cancel is told: whoever reads the cancel (the check,
    // on another thread) finds the button already greyed.
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), FALSE);
    // The base OnCancel is not called, so the dialog stays open until the thread ends.
    m_nCancelled = 1;
    if (m_pnCancel)
        *m_pnCancel = 1;
}

namespace {
std::atomic<CWaitingDlg::ReadyHook> g_pfnReadyHook{nullptr};
}

void CWaitingDlg::SetReadyHook(ReadyHook pfnHook)
{
    g_pfnReadyHook = pfnHook;
}

CWaitingDlg::CWaitingDlg(HFONT hFont) : m_hReady(CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_hFont(hFont)
{
    // The object must outlive its thread, because the creator deletes it and the destructor waits
    // on m_hThread.
    m_bAutoDelete = FALSE;
}

CWaitingDlg::~CWaitingDlg()
{
    if (m_hThread) {
        ::PostThreadMessageW(m_nThreadID, WM_QUIT, 0, 0);
        m_nQuit = 1;
        // A message posted before the thread's queue existed is lost: the idle step
        // posts it again, and a closed dialog is nudged into its idle step.
        if (HWND h = m_hDialog)
            ::PostMessageW(h, WM_NULL, 0, 0);
        // The thread uses this object's members until it ends, so nothing may be released before
        // this wait returns.
        WaitForSingleObject(m_hThread, INFINITE);
    }
    // The window belonged to the other thread; the wrapper must not act on its handle when it is
    // destroyed.
    m_wndDialog.m_hWnd = nullptr;
    if (m_hReady)
        CloseHandle(m_hReady);
}

BOOL CWaitingDlg::Start()
{
    return CreateThread(0, 0, nullptr);
}

BOOL CWaitingDlg::WaitUntilReady()
{
    if (!m_hThread)
        return FALSE;
    // Waiting on the thread as well avoids a hang if it ends without signalling. The event resets
    // itself after one wait, so call this once per Start.
    HANDLE handles[2] = {m_hReady, m_hThread};
    WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    return m_hDialog != nullptr;
}

void CWaitingDlg::StartMarquee()
{
    if (!m_hDialog || !m_hProgress)
        return;
    LONG_PTR style = GetWindowLongPtrW(m_hProgress, GWL_STYLE);
    // The progress bar needs the marquee style before it accepts the animation message; 20 is the
    // step time in milliseconds.
    SetWindowLongPtrW(m_hProgress, GWL_STYLE, style | PBS_MARQUEE);
    ::SendMessageW(m_hProgress, PBM_SETMARQUEE, 1, 20);
}

void CWaitingDlg::StopMarquee()
{
    if (!m_hDialog || !m_hProgress)
        return;
    ::SendMessageW(m_hProgress, PBM_SETMARQUEE, 0, 0);
    LONG_PTR style = GetWindowLongPtrW(m_hProgress, GWL_STYLE);
    SetWindowLongPtrW(m_hProgress, GWL_STYLE, style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
    ::SendMessageW(m_hProgress, PBM_SETPOS, 0, 0);
}

CWnd* CWaitingDlg::GetDialogWnd()
{
    m_wndDialog.m_hWnd = m_hDialog;
    return m_hDialog ? &m_wndDialog : nullptr;
}

BOOL CWaitingDlg::InitInstance()
{
    m_nCancel = 0;
    m_pDialog = new (std::nothrow) CWaitingPropDlg;
    if (!m_pDialog)
        return FALSE;
    m_pDialog->m_pnCancel = &m_nCancel;
    // The font must be set before Create, because OnInitDialog reads it during that call.
    m_pDialog->m_hFont = m_hFont;
    if (!m_pDialog->Create(IDD_WAITING_DIALOG, nullptr))
        return FALSE;
    // Stamped only after Create succeeded, so a failed dialog is deleted without the minimum wait.
    m_pDialog->m_ullCreated = VtUGetTickCount64();
    m_pDialog->ShowWindow(SW_SHOW);
    m_pMainWnd = m_pDialog;
    m_hProgress = ::GetDlgItem(m_pDialog->m_hWnd, IDC_WAITING_PROGRESS);
    m_hDialog = m_pDialog->m_hWnd;
    if (ReadyHook pfn = g_pfnReadyHook.load())
        pfn(m_hDialog);
    // Signalled last, so a released creator finds both window handles set.
    SetEvent(m_hReady);
    return TRUE;
}

int CWaitingDlg::ExitInstance()
{
    m_hDialog = nullptr;
    m_hProgress = nullptr;
    m_pMainWnd = nullptr;
    // The dialog's destructor calls DestroyWindow, so this line can take up to the minimum display
    // time.
    delete m_pDialog;
    m_pDialog = nullptr;
    // Also frees a creator still waiting, which then sees a null m_hDialog and gets FALSE.
    SetEvent(m_hReady);
    return CWinThread::ExitInstance();
}

BOOL CWaitingDlg::OnIdle(LONG lCount)
{
    if (m_nQuit.load() == 1)
        ::PostQuitMessage(0);
    return CWinThread::OnIdle(lCount);
}
