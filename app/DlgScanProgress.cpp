/*
 * Runs the modal window that stays up while a scan is working. OnInitDialog starts the scan
 * through the stored callback once the window exists, and from then on window messages deliver
 * progress, cancel queries, confirmations and the end. Cancelling closes nothing: the button and
 * the keys raise m_bCancel, which the scan collects through OnCancelQuery before it ends in its
 * own way. On the mobile model a timer also blinks a battery warning beside this traffic.
 */
#include "app/DlgScanProgress.h"
#include "app/DlgScanConfirm.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include <new>

#define LOG_SOURCE L".\\DlgScanProgress"

namespace {
const UINT kBatteryElapse = 500;
// Non-zero, so it differs from the 0 that means "go on". The cast widens an unsigned value, so a
// 64-bit LRESULT holds it as a positive number; compare its low 32 bits when treating it as an
// HRESULT.
const LRESULT kCancelled = static_cast<LRESULT>(0x80210008);

// Compares 14 characters, the whole length of the literal, so a longer model name with the same
// beginning also matches. Without an application object the answer is FALSE.
BOOL IsMobileModel()
{
    CQorNeloApp* pApp = QorNeloApp();
    return pApp && wcsncmp(pApp->m_DevInfo.szModel, L"Veltrano Ro310", 14) == 0;
}
}

IMPLEMENT_DYNAMIC(CDlgScanProgress, CDlgWaitBase)

BEGIN_MESSAGE_MAP(CDlgScanProgress, CDlgWaitBase)
    ON_BN_CLICKED(IDC_BTN_SCAN_CANCEL, OnBnClickedCancel)
    ON_WM_TIMER()
    ON_WM_SHOWWINDOW()
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MSG_SCAN_END, OnScanEnd)
    ON_MESSAGE(WM_MSG_SCAN_PROGRESS, OnScanProgress)
    ON_MESSAGE(WM_MSG_SCAN_CANCEL_QUERY, OnCancelQuery)
    ON_MESSAGE(WM_MSG_SCAN_CONFIRM, OnScanConfirm)
END_MESSAGE_MAP()

CDlgScanProgress::CDlgScanProgress(CWnd* pParent) : CDlgWaitBase(IDD_SCAN_PROGRESS, pParent)
{
}

CDlgScanProgress::~CDlgScanProgress() = default;

void CDlgScanProgress::DoDataExchange(CDataExchange* pDX)
{
    CDlgWaitBase::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_STATIC_SCAN_STATUS, m_strStatus);
}

BOOL CDlgScanProgress::OnInitDialog()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgScanProgress::OnInitDialog");
    CDlgWaitBase::OnInitDialog();
    StartWait(L"Error:CDlgScanProgress::OnInitDialog GetModuleFileName failure.");
    if (IsMobileModel()) m_nTimerBattery = SetTimer(TIMER_SCAN_BATTERY, kBatteryElapse, nullptr);
    GetDlgItem(IDC_STATIC_BATTERY_GRAY)->ShowWindow(SW_HIDE);
    GetDlgItem(IDC_STATIC_BATTERY_RED)->ShowWindow(SW_HIDE);
    m_bCancel = FALSE;
    Invalidate(TRUE);
    // The themed background: CDlgBase::OnInitDialog.
    // The workers start only now: every callback of the scan finds this window.
    m_bStarted = m_pfnStartScan ? m_pfnStartScan(m_pStartContext) : TRUE;
    // Posted rather than sent, so that EndDialog runs from the message loop after initialisation
    // has finished. This also covers a scan that was already over before the window could receive
    // its end message.
    if (!m_bStarted || (m_pScanInfo && m_pScanInfo->m_bScanEnded)) PostMessage(WM_MSG_SCAN_END, 1, 0);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgScanProgress::OnInitDialog");
    return TRUE;
}

BOOL CDlgScanProgress::PreTranslateMessage(MSG* pMsg)
{
    // Both keys count as a cancel request and are swallowed here, before the dialog manager can
    // turn them into button commands.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
        m_bCancel = TRUE;
        return TRUE;
    }
    return CDlgWaitBase::PreTranslateMessage(pMsg);
}

void CDlgScanProgress::OnBnClickedCancel()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgScanProgress::OnBnClickedCancel");
    m_bCancel = TRUE;
}

// Needs a valid reading, a zero battery flag and a level of at most 9: level 9 warns, level 10
// does not.
BOOL CDlgScanProgress::IsBatteryLow()
{
    CQorNeloApp* pApp = QorNeloApp();
    if (!pApp || !IsMobileModel()) return FALSE;
    const WIFI_STATUS_EX& s = pApp->m_WifiStatus;
    return s.dwBatteryValid && !s.dwBatteryFlag && s.dwBatteryLevel <= 9;
}

void CDlgScanProgress::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_SCAN_BATTERY) {
        CDlgWaitBase::OnTimer(nIDEvent);
        return;
    }
    // The timer is stopped while the tick is handled and set again below, which makes each tick a
    // one-shot.
    KillTimer(TIMER_SCAN_BATTERY);
    CWnd* pGray = GetDlgItem(IDC_STATIC_BATTERY_GRAY);
    CWnd* pRed = GetDlgItem(IDC_STATIC_BATTERY_RED);
    if (IsBatteryLow()) {
        // The gray control's visibility is the blink state. Both start hidden, so the first low
        // tick shows gray at about 500 ms, the second swaps to red, the third back to gray.
        BOOL bGrayShown = pGray->IsWindowVisible();
        pRed->ShowWindow(bGrayShown ? SW_SHOW : SW_HIDE);
        pGray->ShowWindow(bGrayShown ? SW_HIDE : SW_SHOW);
    } else {
        pGray->ShowWindow(SW_HIDE);
        pRed->ShowWindow(SW_HIDE);
    }
    m_nTimerBattery = SetTimer(TIMER_SCAN_BATTERY, kBatteryElapse, nullptr);
    CRect rc;
    pGray->GetWindowRect(&rc);
    ScreenToClient(&rc);
    InvalidateRect(&rc, TRUE);
}

void CDlgScanProgress::OnShowWindow(BOOL, UINT)
{
    Default();
    HWND hOwner = ::GetWindow(m_hWnd, GW_OWNER);
    if (!hOwner) return;
    RECT rcOwner, rcSelf;
    ::GetWindowRect(hOwner, &rcOwner);
    ::GetWindowRect(m_hWnd, &rcSelf);
    int w = rcSelf.right - rcSelf.left, h = rcSelf.bottom - rcSelf.top;
    // Centres over the owner, then moves 30 pixels down. An owner from 100 to 900 and a width of
    // 300 give x = 100 + (800 - 300) / 2 = 350.
    int x = rcOwner.left + ((rcOwner.right - rcOwner.left) - w) / 2;
    int y = rcOwner.top + ((rcOwner.bottom - rcOwner.top) - h) / 2 + 30;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HBRUSH CDlgScanProgress::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    HBRUSH hbr = CDlgWaitBase::OnCtlColor(pDC, pWnd, nCtlColor);
    int nId = pWnd ? ::GetDlgCtrlID(pWnd->m_hWnd) : 0;
    if (nId == IDC_STATIC_BATTERY_RED) {
        pDC->SetTextColor(RGB(255, 0, 0));
        pDC->SetBkMode(TRANSPARENT);
    } else if (nId == IDC_STATIC_BATTERY_GRAY) {
        pDC->SetTextColor(RGB(128, 128, 128));
        pDC->SetBkMode(TRANSPARENT);
    }
    return hbr;
}

void CDlgScanProgress::OnDestroy()
{
    if (m_nTimerBattery) {
        KillTimer(TIMER_SCAN_BATTERY);
        m_nTimerBattery = 0;
    }
    CDlgWaitBase::OnDestroy();
}

LRESULT CDlgScanProgress::OnScanEnd(WPARAM, LPARAM)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgScanProgress::OnScanEnd");
    EndDialog(IDOK);
    return 0;
}

LRESULT CDlgScanProgress::OnScanProgress(WPARAM, LPARAM)
{
    // The text comes from the scan information, never from the message.
    if (m_pScanInfo) m_strStatus = m_pScanInfo->GetProgressText();
    ::SetDlgItemTextW(m_hWnd, IDC_STATIC_SCAN_STATUS, m_strStatus);
    return 0;
}

// Reading the flag also clears it, so one request is reported once. The answer is the message's
// result, so the asker has to send this message, not post it.
LRESULT CDlgScanProgress::OnCancelQuery(WPARAM, LPARAM)
{
    if (!m_bCancel) return 0;
    m_bCancel = FALSE;
    return kCancelled;
}

LRESULT CDlgScanProgress::OnScanConfirm(WPARAM, LPARAM)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgScanProgress::OnScanConfirm");
    CDlgScanConfirm* pConfirm = new (std::nothrow) CDlgScanConfirm;
    if (!pConfirm) return 4;
    // Must be set before DoModal, which runs the whole confirmation. The result is then read from
    // the object before it is deleted.
    pConfirm->m_pScanInfo = m_pScanInfo;
    pConfirm->DoModal();
    LRESULT nResult = pConfirm->m_nResult;
    if (pConfirm->m_hWnd) pConfirm->DestroyWindow();
    delete pConfirm;
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgScanProgress::OnScanConfirm");
    return nResult;
}
