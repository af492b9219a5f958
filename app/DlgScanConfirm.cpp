/*
 * Runs the question dialog of a scan: fills the controls from m_pScanInfo, shows a page picture
 * and turns a button, a key, a scanner event or a timer poll into m_nResult. The ways to answer
 * meet in OnBnClickedContinue and OnBnClickedStop, which close through EndConfirm. The kind from
 * the scan info decides which controls show and what an answer means. m_pScanInfo is read at the
 * start and written back as the dialog runs, so it must outlive the window. Pictures pass from
 * LoadPicture to m_pImage, and DrawPicture paints from there.
 */
#include "app/DlgScanConfirm.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "views/PagePicture.h"
#include "docfile/JpegDecode.h"
#include <gdiplus.h>

#define LOG_SOURCE L".\\DlgScanConfirm"

namespace {
const UINT kWaitPaperElapse = 300;

// The caller passes its own __LINE__, since one used in here would give this line for every
// message.
void Log(int nLine, LPCWSTR psz)
{
    CmnWriteInfoLog(LOG_SOURCE, nLine, psz);
}

// Shifts a control by dx, dy and grows it by dw, dh. The screen rectangle is mapped to client
// coordinates first, because SetWindowPos places a child relative to its parent. A control that
// doesn't exist is skipped.
void MoveBy(CWnd* pParent, int nId, int dx, int dy, int dw, int dh)
{
    HWND h = ::GetDlgItem(pParent->m_hWnd, nId);
    if (!h) return;
    RECT rc;
    ::GetWindowRect(h, &rc);
    ::MapWindowPoints(nullptr, pParent->m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    ::SetWindowPos(h, nullptr, rc.left + dx, rc.top + dy, rc.right - rc.left + dw, rc.bottom - rc.top + dh,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

// Looks the window up by class name at the time of the call. The result is null when there is no
// such window, so callers test it before sending.
HWND MainWindow()
{
    return ::FindWindowW(L"DlgQorNeloClass", nullptr);
}
}

IMPLEMENT_DYNAMIC(CDlgScanConfirm, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgScanConfirm, CDlgBase)
    ON_BN_CLICKED(IDC_BTN_CONFIRM_HELP, OnBnClickedHelp)
    ON_BN_CLICKED(IDC_RDO_FRONT_SIDE, OnBnClickedFront)
    ON_BN_CLICKED(IDC_RDO_BACK_SIDE, OnBnClickedBack)
    ON_BN_CLICKED(IDC_BTN_CONTINUE, OnBnClickedContinue)
    ON_BN_CLICKED(IDC_BTN_STOP, OnBnClickedStop)
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_SHOWWINDOW()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_MSG_SCANNER_BUTTON, OnScannerButton)
    ON_MESSAGE(WM_MSG_SCANNER_GONE, OnScannerGone)
    ON_MESSAGE(WM_MSG_SYSTEM_SUSPEND, OnSystemSuspend)
END_MESSAGE_MAP()

CDlgScanConfirm::CDlgScanConfirm(CWnd* pParent) : CDlgBase(IDD_SCAN_CONFIRM, pParent)
{
    // GDI+ must be running before LoadPicture makes an image. A token of 0 marks a failed start:
    // LoadPicture then loads nothing and the destructor skips the shutdown.
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr) != Gdiplus::Ok) m_gdiplusToken = 0;
}

CDlgScanConfirm::~CDlgScanConfirm()
{
    // The image has to go before GdiplusShutdown, as GDI+ objects can't be deleted after it.
    FreePicture();
    if (m_gdiplusToken) Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

BOOL CDlgScanConfirm::OnInitDialog()
{
    Log(__LINE__, L"Start:CDlgScanConfirm::OnInitDialog");
    CDlgBase::OnInitDialog();
    // The two arrays run in parallel: entry i of kIds is the window that the pointer in entry i of
    // ppControl gets. Keep their order and the size of m_ctl in step when adding a control.
    CWnd** ppControl[8] = { &m_pStaticMessage, &m_pBtnFront, &m_pBtnBack, &m_pStaticKeep,
                            &m_pRdoKeep, &m_pRdoNotKeep, &m_pBtnContinue, &m_pBtnStop };
    const int kIds[8] = { IDC_STATIC_CONFIRM_MESSAGE, IDC_RDO_FRONT_SIDE, IDC_RDO_BACK_SIDE, IDC_STATIC_KEEP_LABEL,
                          IDC_RDO_KEEP, IDC_RDO_NOT_KEEP, IDC_BTN_CONTINUE, IDC_BTN_STOP };
    for (int i = 0; i < 8; ++i) {
        m_ctl[i].Attach(::GetDlgItem(m_hWnd, kIds[i]));
        *ppControl[i] = &m_ctl[i];
    }
    // Stands in for missing scan info so the set-up below can read without null tests. Writes go
    // through m_pScanInfo instead, which is tested first.
    CQorNeloScanInfo empty;
    CQorNeloScanInfo* pInfo = m_pScanInfo ? m_pScanInfo : &empty;
    int nKind = pInfo->m_nKind;

    CString s;
    s.LoadString(nKind == 1 ? IDS_CAPTION_LAST_READ : IDS_CAPTION_LAST_SAVED);
    SetWindowText(s);
    ::CheckDlgButton(m_hWnd, IDC_RDO_KEEP, pInfo->m_bKeepLastSheet ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_RDO_NOT_KEEP, pInfo->m_bKeepLastSheet ? BST_UNCHECKED : BST_CHECKED);
    if (nKind == 1) {
        if (pInfo->m_bOneSide) {
            m_pBtnFront->ShowWindow(SW_HIDE);
            m_pBtnBack->ShowWindow(SW_HIDE);
        } else {
            ::CheckDlgButton(m_hWnd, IDC_RDO_FRONT_SIDE, BST_CHECKED);
            ::CheckDlgButton(m_hWnd, IDC_RDO_BACK_SIDE, BST_UNCHECKED);
        }
        LoadPicture(pInfo->m_pFrontPage);
    } else {
        for (CWnd* p : { m_pBtnFront, m_pBtnBack, m_pStaticKeep, m_pRdoKeep, m_pRdoNotKeep }) p->ShowWindow(SW_HIDE);
        LoadPicture(pInfo->m_pLastPage);
    }
    // Matches the front page loaded for kind 1, so a first click on the front button finds nothing
    // to change.
    m_nSide = 1;
    m_pStaticMessage->SetWindowText(pInfo->m_strConfirmMessage);
    if (nKind == 2) m_pBtnContinue->ShowWindow(SW_HIDE);
    // While waiting for paper the Continue button is hidden and OnTimer answers in its place.
    if (pInfo->m_bWaitForPaper) {
        m_pBtnContinue->ShowWindow(SW_HIDE);
        m_nTimerId = SetTimer(TIMER_WAIT_PAPER, kWaitPaperElapse, nullptr);
    }
    s.LoadString(nKind == 4 ? IDS_STOP_END : IDS_STOP_STOP);
    m_pBtnStop->SetWindowText(s);
    // The flag is used up here, so the same scan info won't report the power-off again in a later
    // dialog.
    if (m_pScanInfo && m_pScanInfo->m_bPowerOffMessage) {
        m_pScanInfo->m_bPowerOffMessage = FALSE;
        if (CQorNeloApp* pApp = QorNeloApp()) pApp->m_bPowerOffNotified = TRUE;
        m_pBtnContinue->EnableWindow(FALSE);
    }
    if (pInfo->m_bDisconnected == 1) {
        if (HWND hMain = MainWindow()) ::SendMessageW(hMain, WM_CONNECT_TROUBLE, 0, 0);
    }
    // Comes after the controls are attached and the message is set, because OnSystemSuspend
    // replaces that text and disables Continue.
    if (m_pScanInfo && m_pScanInfo->m_bStop) {
        m_pScanInfo->m_bStop = FALSE;
        OnSystemSuspend(0, 0);
    }
    int nDefault = nKind == 2 ? IDC_BTN_STOP : IDC_BTN_CONTINUE;
    SendMessage(DM_SETDEFID, nDefault, 0);
    // Focus can't go to a hidden or disabled button, so Stop takes it, for example while Continue
    // is hidden during the wait for paper.
    if (CWnd* pDefault = GetDlgItem(nDefault)) {
        if (pDefault->IsWindowVisible() && pDefault->IsWindowEnabled()) pDefault->SetFocus();
        else m_pBtnStop->SetFocus();
    }
    SetLayout();
    Invalidate(TRUE);
    SetHelpInfoId(pInfo->m_strHelpId, CString(L"DIALOG"));
    Log(__LINE__, L"End  :CDlgScanConfirm::OnInitDialog");
    // FALSE keeps the focus set above; TRUE would let Windows choose the control.
    return FALSE;
}

// Kind 1 keeps the template's layout. The other kinds hide the keep controls, so the buttons move
// up and the window shrinks by the same amount.
void CDlgScanConfirm::SetLayout()
{
    if (Kind() == 1) return;
    int nMessage = m_pScanInfo ? m_pScanInfo->m_nMessageId : 0;
    RECT rc;
    GetWindowRect(&rc);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // These messages get a text field 46 wider and 15 taller. The buttons therefore rise by 45 -
    // 15 = 30, and the picture moves right by 23, half of the added width, to stay centred.
    if (nMessage == 123 || nMessage == 124) {
        MoveBy(this, IDC_STATIC_CONFIRM_MESSAGE, 0, 0, 46, 15);
        MoveBy(this, IDC_BTN_CONFIRM_HELP, 46, 0, 0, 0);
        MoveBy(this, IDC_STATIC_LINE_TOP, 0, 15, 46, 0);
        MoveBy(this, IDC_STATIC_LINE_BOTTOM, 0, 15, 46, 0);
        MoveBy(this, IDC_STATIC_PICTURE, 23, 15, 0, 0);
        MoveBy(this, IDC_BTN_CONTINUE, 46, -30, 0, 0);
        MoveBy(this, IDC_BTN_STOP, 46, -30, 0, 0);
        w += 46;
        h -= 30;
    } else {
        MoveBy(this, IDC_BTN_CONTINUE, 0, -45, 0, 0);
        MoveBy(this, IDC_BTN_STOP, 0, -45, 0, 0);
        h -= 45;
    }
    SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CDlgScanConfirm::PreTranslateMessage(MSG* pMsg)
{
    // Escape takes the same path as the Stop button, including its question, instead of closing
    // the dialog at once.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        OnBnClickedStop();
        return TRUE;
    }
    // Enter presses the default button.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) return CDialog::PreTranslateMessage(pMsg);
    return CDlgBase::PreTranslateMessage(pMsg);
}

// Asks the button window itself. Gives FALSE before the controls are attached and after OnDestroy
// has cleared the pointers.
BOOL CDlgScanConfirm::IsKeepChecked() const
{
    return m_pRdoKeep && ::SendMessageW(m_pRdoKeep->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// DoModal gives IDCANCEL for every answer closed this way, so the caller has to read m_nResult.
void CDlgScanConfirm::EndConfirm()
{
    StopWaitTimer();
    CDialog::OnCancel();
}

void CDlgScanConfirm::StopWaitTimer()
{
    if (m_nTimerId) {
        KillTimer(TIMER_WAIT_PAPER);
        m_nTimerId = 0;
    }
}

void CDlgScanConfirm::OnBnClickedContinue()
{
    Log(__LINE__, L"Start:CDlgScanConfirm::OnBnClickedContinue");
    // The scanner button and the paper timer also lead here, so the button's state is checked
    // again. A hidden button counts as usable only while waiting for paper, when it is hidden on
    // purpose.
    if (!m_pBtnContinue || !m_pScanInfo) return;
    if (!m_pBtnContinue->IsWindowEnabled()) return;
    if (!m_pBtnContinue->IsWindowVisible() && !m_pScanInfo->m_bWaitForPaper) return;
    m_pScanInfo->m_bContinued = TRUE;
    m_nResult = 1;
    // For kind 1 the answer also carries the keep choice: 1 keeps the last sheet, 2 doesn't.
    if (Kind() == 1) m_nResult = IsKeepChecked() ? 1 : 2;
    m_pScanInfo->m_nRoundPages = 0;
    EndConfirm();
}

void CDlgScanConfirm::OnBnClickedStop()
{
    Log(__LINE__, L"Start:CDlgScanConfirm::OnBnClickedStop");
    m_nResult = 3;
    if (Kind() == 4) {
        m_nResult = 4;
        EndConfirm();
        return;
    }
    // With no saved page there is nothing to ask about, and the result stays 3.
    if (!m_pScanInfo || !m_pScanInfo->m_pLastPage) {
        EndConfirm();
        return;
    }
    CQorNeloApp* pApp = QorNeloApp();
    SetHelpInfoId(CString(L"nelo_win_msg_08_002"), CString(L"MSGBOX"));
    // Held FALSE while the message box is open and set to TRUE after it, before the answer is
    // looked at, so that Cancel restores it too.
    if (pApp) pApp->m_bNotifyState = FALSE;
    int nAnswer = CmnMessageBox(m_hWnd, MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND,
                                IDS_MSG_DELETE_SCANNED, L"", TRUE);
    if (pApp) pApp->m_bNotifyState = TRUE;
    SetHelpInfoId(CString(L""), CString(L"DIALOG"));
    // Cancel leaves the dialog open for another answer.
    if (nAnswer == IDCANCEL) return;
    if (nAnswer == IDYES) {
        m_nResult = 3;
    } else {
        // No keeps the scanned pages. For kind 1 with the last sheet not kept the result is 5,
        // otherwise 4.
        m_nResult = (Kind() == 1 && !IsKeepChecked()) ? 5 : 4;
    }
    EndConfirm();
}

void CDlgScanConfirm::OnClose()
{
    OnBnClickedStop();
}

void CDlgScanConfirm::OnBnClickedHelp()
{
    ShowHelp();
}

void CDlgScanConfirm::OnBnClickedFront()
{
    // A click on the side already shown would only decode the same file again.
    if (m_nSide == 1) return;
    m_nSide = 1;
    FreePicture();
    LoadPicture(m_pScanInfo ? m_pScanInfo->m_pFrontPage : nullptr);
    CRect rc = PictureFrame();
    InvalidateRect(&rc, TRUE);
}

void CDlgScanConfirm::OnBnClickedBack()
{
    if (m_nSide == 2) return;
    m_nSide = 2;
    FreePicture();
    LoadPicture(m_pScanInfo ? m_pScanInfo->m_pBackPage : nullptr);
    CRect rc = PictureFrame();
    InvalidateRect(&rc, TRUE);
}

void CDlgScanConfirm::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_WAIT_PAPER) {
        Default();
        return;
    }
    // The timer works as a single shot: it is stopped before the status query and set again only
    // when neither stop nor paper was reported. A failed query ends the polling.
    KillTimer(TIMER_WAIT_PAPER);
    m_nTimerId = 0;
    int nStatus = 0;
    if (VtCtlGetHardwareStatusExN(&nStatus) != S_OK) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgScanConfirm::OnTimer VtCtlGetHardwareStatusExN failure.");
        return;
    }
    // Stop must match the whole status value, while paper is tested as a bit that may be set along
    // with others. The answer is posted, so the button's handler runs after this one has returned.
    if (nStatus == QNN_HW_STOP) {
        PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_STOP, BN_CLICKED), 0);
    } else if (nStatus & QNN_HW_PAPER) {
        PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CONTINUE, BN_CLICKED), 0);
    } else {
        m_nTimerId = SetTimer(TIMER_WAIT_PAPER, kWaitPaperElapse, nullptr);
    }
}

LRESULT CDlgScanConfirm::OnScannerButton(WPARAM, LPARAM)
{
    // Kind 2 offers no Continue, so the scanner button has nothing to press.
    if (Kind() == 2 || !m_pScanInfo) return 0;
    if (m_pScanInfo->m_bWaitForPaper && m_pScanInfo->m_nMessageId == 106) return 0;
    OnBnClickedContinue();
    return 0;
}

LRESULT CDlgScanConfirm::OnScannerGone(WPARAM, LPARAM)
{
    // Kind 2 is left alone because its Continue button is already hidden.
    if (Kind() != 2) {
        if (m_pBtnContinue) m_pBtnContinue->EnableWindow(FALSE);
        StopWaitTimer();
    }
    if (m_pScanInfo) m_pScanInfo->m_bScannerTrouble = TRUE;
    return 0;
}

LRESULT CDlgScanConfirm::OnSystemSuspend(WPARAM, LPARAM)
{
    Log(__LINE__, L"Start:CDlgScanConfirm::OnSystemSuspend");
    CString s;
    s.LoadString(IDS_MSG_DISCONNECTED);
    if (m_pStaticMessage) m_pStaticMessage->SetWindowText(s);
    SetHelpInfoId(CString(L"nelo_win_msg_11_009"), CString(L"DIALOG"));
    if (Kind() != 2) {
        if (m_pBtnContinue) m_pBtnContinue->EnableWindow(FALSE);
        StopWaitTimer();
    }
    if (m_pScanInfo) m_pScanInfo->m_bScannerTrouble = TRUE;
    if (HWND hMain = MainWindow()) ::SendMessageW(hMain, WM_OS_SUSPEND, 0, 0);
    return 0;
}

void CDlgScanConfirm::OnShowWindow(BOOL, UINT)
{
    Default();
    // Centres the dialog on its owner using the size it has now, after SetLayout. With an owner at
    // 100 that is 1000 wide and a dialog 400 wide, the left edge is 100 + (1000 - 400) / 2 = 400.
    HWND hOwner = ::GetWindow(m_hWnd, GW_OWNER);
    if (!hOwner) return;
    RECT rcOwner, rcSelf;
    ::GetWindowRect(hOwner, &rcOwner);
    ::GetWindowRect(m_hWnd, &rcSelf);
    int w = rcSelf.right - rcSelf.left, h = rcSelf.bottom - rcSelf.top;
    ::SetWindowPos(m_hWnd, nullptr, rcOwner.left + ((rcOwner.right - rcOwner.left) - w) / 2,
                   rcOwner.top + ((rcOwner.bottom - rcOwner.top) - h) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDlgScanConfirm::OnDestroy()
{
    // The choice must be read before the pointers are cleared below, or IsKeepChecked would give
    // FALSE.
    if (m_pScanInfo) m_pScanInfo->m_bKeepLastSheet = IsKeepChecked();
    FreePicture();
    StopWaitTimer();
    // Detaching lets go of the handles without destroying the windows, which Windows does along
    // with the dialog.
    for (CWnd& w : m_ctl) w.Detach();
    m_pStaticMessage = m_pBtnFront = m_pBtnBack = m_pStaticKeep = nullptr;
    m_pRdoKeep = m_pRdoNotKeep = m_pBtnContinue = m_pBtnStop = nullptr;
    Default();
}

// ---- picture ---------------------------------------------------------------------

void CDlgScanConfirm::LoadPicture(const CQorNeloPageFile* pPage)
{
    // Frees the old picture first, so a return further down leaves none rather than the previous
    // page.
    FreePicture();
    m_strImagePath = pPage ? pPage->m_strPath : CString();
    if (m_strImagePath.IsEmpty() || !m_gdiplusToken) return;
    // What the page is follows from its bytes: a JPEG goes to libjpeg-turbo
    // only, within the bounds of every decode, at the size it is drawn;
    // other pages load from the same bytes through GDI+. A page file that
    // can't be read (too large, held open for writing) shows no picture.
    // One budget from the file's first byte read.
    QorImage::JpegBudget::Scope budget;
    std::vector<unsigned char> bytes;
    if (!PagePicture::ReadFileBytes(m_strImagePath, bytes)) return;
    if (!PagePicture::IsJpeg(bytes)) {
        m_pImage = PagePicture::Decode(bytes, 0, 0);  // whole, as other pictures are
        return;
    }
    int w = 0, h = 0;
    m_pImage = PagePicture::DecodeSized(
        bytes,
        [&](int pw, int ph) {
            const CRect rcFit = FitPicture(PictureFrame(), pw, ph);
            return SIZE{rcFit.Width(), rcFit.Height()};
        },
        &w, &h);
    if (!m_pImage) {
        PagePicture::LogJpegFailure(L"CDlgScanConfirm::LoadPicture", m_strImagePath, bytes);
    }
}

void CDlgScanConfirm::FreePicture()
{
    delete m_pImage;
    m_pImage = nullptr;
}

// In client coordinates, or empty when the control is missing; DrawPicture then draws nothing.
CRect CDlgScanConfirm::PictureFrame() const
{
    CRect rc;
    HWND h = ::GetDlgItem(m_hWnd, IDC_STATIC_PICTURE);
    if (!h) return rc;
    ::GetWindowRect(h, &rc);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

CRect CDlgScanConfirm::FitPicture(const CRect& rcFrame, int w, int h)
{
    int fw = rcFrame.Width(), fh = rcFrame.Height();
    if (w <= 0 || h <= 0 || fw <= 0 || fh <= 0) return CRect();
    // Compares the aspect ratios by cross-multiplying, which avoids rounding; 64 bits keep the
    // products from overflowing.
    long long lhs = static_cast<long long>(fw) * h, rhs = static_cast<long long>(w) * fh;
    CRect rc(rcFrame);
    if (lhs == rhs) return rc;
    if (lhs < rhs) {
        // The frame is relatively narrower: its width, centred vertically.
        int dh = static_cast<int>(static_cast<long long>(fw) * h / w);
        rc.top = rcFrame.top + (fh - dh) / 2;
        rc.bottom = rc.top + dh;
    } else {
        // A 100 x 100 picture in a 200 x 100 frame gets dw = 100 * 100 / 100 = 100 and starts 50
        // from the left.
        int dw = static_cast<int>(static_cast<long long>(fh) * w / h);
        rc.left = rcFrame.left + (fw - dw) / 2;
        rc.right = rc.left + dw;
    }
    return rc;
}

void CDlgScanConfirm::DrawPicture(HDC hdc)
{
    CRect rcFrame = PictureFrame();
    if (rcFrame.IsRectEmpty()) return;
    // Inside the frame's border.
    ::InflateRect(&rcFrame, -1, -1);
    HBRUSH hGrey = ::CreateSolidBrush(RGB(150, 150, 150));
    ::FillRect(hdc, &rcFrame, hGrey);
    ::DeleteObject(hGrey);
    // Cleared first so that it stays empty when only the text is drawn.
    m_rcDrawn = CRect();
    if (m_pImage) {
        m_rcDrawn = FitPicture(rcFrame, static_cast<int>(m_pImage->GetWidth()), static_cast<int>(m_pImage->GetHeight()));
        Gdiplus::Graphics g(hdc);
        g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        g.DrawImage(m_pImage, Gdiplus::Rect(m_rcDrawn.left, m_rcDrawn.top, m_rcDrawn.Width(), m_rcDrawn.Height()));
        return;
    }
    CString s;
    s.LoadString(Kind() == 1 ? IDS_PICTURE_BLANK : IDS_PICTURE_NONE);
    int nOldMode = ::SetBkMode(hdc, TRANSPARENT);
    HGDIOBJ hOldFont = ::SelectObject(hdc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT, 0, 0)));
    // The text is placed by a fixed offset from the centre, not by its measured width.
    int cx = (rcFrame.left + rcFrame.right) / 2, cy = (rcFrame.top + rcFrame.bottom) / 2;
    ::TextOutW(hdc, cx - 40, cy - 15, s, s.GetLength());
    ::SelectObject(hdc, hOldFont);
    ::SetBkMode(hdc, nOldMode);
}

void CDlgScanConfirm::OnPaint()
{
    // Default processing comes first: it validates the window and would otherwise paint the
    // background over the picture. GetDC then isn't clipped to the update region, so the whole
    // picture is redrawn.
    Default();
    HDC hdc = ::GetDC(m_hWnd);
    DrawPicture(hdc);
    ::ReleaseDC(m_hWnd, hdc);
}
