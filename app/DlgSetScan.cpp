/*
 * Fills the scan settings page from g_Cfg, keeps its controls consistent while the user edits, and
 * copies them into g_CfgWork when CheckChange is called. OnInitDialog builds the lists and slider
 * ranges first, then GetSettingData selects the stored values and ends in UpdateControls, which
 * the click handlers call again. m_nScannerType must be set before the window is created, because
 * the value 2 hides controls and selects separate fields of the record. A second, plain page
 * stands in for this one and has just a text in a larger font. Both pages find the settings window
 * through their parent handle and pass keys to its PageKey.
 */
#include "app/DlgSetScan.h"
#include "app/DlgSetEvnTab.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\DlgSetScan"

namespace {
// Pairs a list text with the code stored in nPaperSize. The code travels as item data of the combo
// box row, so rows can be reordered without changing stored settings.
struct PaperEntry { UINT nString; int nCode; };
const PaperEntry kPapers[] = {
    { IDS_PAPER_AUTO, 0x8001 }, { IDS_PAPER_A4, 1 }, { IDS_PAPER_A5, 5 }, { IDS_PAPER_A6, 13 },
    { IDS_PAPER_B5, 2 }, { IDS_PAPER_B6, 7 }, { IDS_PAPER_POSTCARD, 52 }, { IDS_PAPER_CARD, 53 },
    { IDS_PAPER_LETTER, 3 }, { IDS_PAPER_LEGAL, 4 },
};
// The row number itself is stored as sNamePattern, so reordering these texts would change the
// meaning of saved settings.
const UINT kPatternStrings[] = { IDS_PATTERN_JP, IDS_PATTERN_DASH, IDS_PATTERN_PLAIN };
const int kDensityGroup[] = { IDC_STATIC_DENSITY_LABEL, IDC_STATIC_DENSITY_LIGHT, IDC_STATIC_DENSITY_DARK,
                              IDC_SLD_DENSITY, IDC_EDT_DENSITY };
const int kCompressGroup[] = { IDC_STATIC_COMPRESS_LABEL, IDC_STATIC_COMPRESS_SMALL, IDC_STATIC_COMPRESS_LARGE,
                               IDC_SLD_COMPRESS, IDC_EDT_COMPRESS };
// The buttons GetSettingData clears before it sets the stored ones. A radio button missing here
// could stay on beside the newly chosen one after a reload.
const int kCheckControls[] = { IDC_RDO_PDF, IDC_RDO_JPEG, IDC_CHK_JPEG_TOGETHER, IDC_CHK_HAND_INPUT,
                               IDC_RDO_COLOR_AUTO, IDC_RDO_COLOR_COLOR, IDC_RDO_COLOR_GRAY, IDC_RDO_COLOR_BW,
                               IDC_RDO_QUALITY_AUTO, IDC_RDO_QUALITY_NORMAL, IDC_RDO_QUALITY_FINE,
                               IDC_RDO_QUALITY_SUPERFINE, IDC_RDO_DUPLEX, IDC_RDO_SIMPLEX, IDC_CHK_CONTINUOUS,
                               IDC_CHK_BLANK_PAGE, IDC_CHK_BLEED_THROUGH, IDC_CHK_MULTI_FEED };

// Gives null when the parent is not a CDlgSetEvnTab with a permanent MFC object, so callers test
// the result before using it.
CDlgSetEvnTab* SettingsWindow(CWnd* pPage)
{
    HWND hParent = ::GetParent(pPage->m_hWnd);
    return dynamic_cast<CDlgSetEvnTab*>(CWnd::FromHandlePermanent(hParent));
}

// Sets the application's notify flag, and does nothing when there is no application object. The
// defaults handler brackets its question with FALSE and TRUE, so the TRUE must be reached whatever
// the answer is.
void SetNotify(BOOL b)
{
    if (CQorNeloApp* pApp = QorNeloApp()) pApp->m_bNotifyState = b;
}
}

IMPLEMENT_DYNAMIC(CDlgSetScan, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgSetScan, CDlgBase)
    ON_BN_CLICKED(IDC_RDO_COLOR_COLOR, OnBnClickedControl)
    ON_BN_CLICKED(IDC_RDO_COLOR_AUTO, OnBnClickedControl)
    ON_BN_CLICKED(IDC_RDO_COLOR_GRAY, OnBnClickedControl)
    ON_BN_CLICKED(IDC_RDO_COLOR_BW, OnBnClickedControl)
    ON_BN_CLICKED(IDC_RDO_JPEG, OnBnClickedControl)
    ON_BN_CLICKED(IDC_RDO_PDF, OnBnClickedControl)
    ON_BN_CLICKED(IDC_CHK_HAND_INPUT, OnBnClickedChkSetScanHandInput)
    ON_BN_CLICKED(IDC_CHK_BLEED_THROUGH, OnBnClickedChkReduceBleedThrough)
    ON_BN_CLICKED(IDC_BTN_SCAN_DEFAULT, OnBnClickedBtnSetScanBackDefault)
    ON_NOTIFY(NM_CUSTOMDRAW, IDC_SLD_COMPRESS, OnNMCustomDrawSldCompressRate)
    ON_NOTIFY(NM_CUSTOMDRAW, IDC_SLD_DENSITY, OnNMCustomDrawSldWhiteBlack)
    ON_CONTROL(EN_SETFOCUS, IDC_EDT_FILE_NAME, OnEnSetfocusEditFileName)
    ON_CONTROL(EN_KILLFOCUS, IDC_EDT_FILE_NAME, OnEnKillfocusEditFileName)
    ON_CONTROL(EN_CHANGE, IDC_EDT_FILE_NAME, OnEnChangeEditFileName)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CDlgSetScan::CDlgSetScan(CWnd* pParent) : CDlgBase(IDD_SET_SCAN, pParent)
{
    SetHelpInfoId(CString(L"nelo_win_scr_scan_setting"), CString(L"DIALOG"));
}

void CDlgSetScan::DoDataExchange(CDataExchange* pDX)
{
    CDlgBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CMB_FILE_NAME, m_cmbFileName);
    DDX_Control(pDX, IDC_CMB_PAPER_SIZE, m_cmbPaperSize);
    DDX_Control(pDX, IDC_SLD_DENSITY, m_sldDensity);
    DDX_Control(pDX, IDC_SLD_COMPRESS, m_sldCompress);
    DDX_Control(pDX, IDC_EDT_FILE_NAME, m_editFileName);
    DDX_Text(pDX, IDC_EDT_DENSITY, m_strDensity);
    DDX_Text(pDX, IDC_EDT_COMPRESS, m_strCompress);
}

BOOL CDlgSetScan::OnInitDialog()
{
    // The base call comes first because the data exchange attaches the control members that
    // InitControls and GetSettingData use.
    CDlgBase::OnInitDialog();
    InitControls();
    GetSettingData();
    // GetSettingData has already put text into the name box by now, which raises the change
    // handler while this string is still empty. That handler therefore has its own copy of the
    // list to fall back on.
    m_strInvalidChars = L"\\/:*?\"<>|";
    m_sldDensity.SetPageSize(1);
    return TRUE;
}

// Meant to run once per window: a second call would append the list texts again. Reloading values
// is left to GetSettingData.
void CDlgSetScan::InitControls()
{
    for (const PaperEntry& p : kPapers) {
        CString s;
        s.LoadString(p.nString);
        // AddString returns the row where the text landed, so the code is attached to the right
        // row even if the box sorts its texts.
        m_cmbPaperSize.SetItemData(m_cmbPaperSize.AddString(s), static_cast<DWORD_PTR>(p.nCode));
    }
    for (UINT id : kPatternStrings) {
        CString s;
        s.LoadString(id);
        m_cmbFileName.AddString(s);
    }
    m_sldDensity.SetRange(-5, 5, TRUE);
    m_sldCompress.SetRange(1, 5, TRUE);
    // A position that differs from the one shown next, so that the thumb is
    // placed on the new range even when the stored value is the old position.
    m_sldDensity.SetPos(5);
    m_sldCompress.SetPos(5);
    // The limit holds for typing and pasting; text set by SetWindowText is not cut by it.
    m_editFileName.SetLimitText(220);
}

// Can run again on an open page, as the defaults button does, and then replaces edits that were
// not yet copied out. Stored values outside the known ranges fall back to a default choice instead
// of leaving a group without a selection.
void CDlgSetScan::GetSettingData()
{
    const _NELOFW_CFG& c = g_Cfg;
    const BOOL bMobile = m_nScannerType == 2;
    // CheckDlgButton changes just the button it names and does not clear the rest of a radio
    // group, so the old state is wiped first.
    for (int id : kCheckControls) Check(id, FALSE);
    Check(c.nFileFormat != 0 ? IDC_RDO_JPEG : IDC_RDO_PDF, TRUE);
    Check(IDC_CHK_JPEG_TOGETHER, c.nJpegTogether != 0);
    m_cmbFileName.SetCurSel((c.sNamePattern == 1 || c.sNamePattern == 2) ? c.sNamePattern : m_nDefaultIndex);
    Check(IDC_CHK_HAND_INPUT, c.nDirectName != 0);
    m_editFileName.SetWindowText(c.szNameText);
    const int kColor[] = { IDC_RDO_COLOR_AUTO, IDC_RDO_COLOR_COLOR, IDC_RDO_COLOR_GRAY, IDC_RDO_COLOR_BW };
    // The colour mode is the index into kColor: 2 selects gray, while 7 is out of range and
    // selects automatic.
    Check(kColor[(c.sColorMode >= 1 && c.sColorMode <= 3) ? c.sColorMode : 0], TRUE);
    EnableGroup(kDensityGroup, 5, c.sColorMode == 3);
    Check(c.nImageQuality == 150 ? IDC_RDO_QUALITY_NORMAL : c.nImageQuality == 200 ? IDC_RDO_QUALITY_FINE
          : c.nImageQuality == 300 ? IDC_RDO_QUALITY_SUPERFINE : IDC_RDO_QUALITY_AUTO, TRUE);
    if (bMobile) {
        HWND hDuplex = ::GetDlgItem(m_hWnd, IDC_RDO_DUPLEX);
        CRect rc;
        ::GetWindowRect(hDuplex, &rc);
        // GetWindowRect gives screen coordinates, but SetWindowPos places a child in client
        // coordinates of its parent. The simplex button takes the place of the hidden duplex
        // button, which itself stays put, so a second run gives the same layout.
        ScreenToClient(&rc);
        ::EnableWindow(hDuplex, FALSE);
        ::ShowWindow(hDuplex, SW_HIDE);
        ::SetWindowPos(::GetDlgItem(m_hWnd, IDC_RDO_SIMPLEX), nullptr, rc.left, rc.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Simplex is the one choice left for this type, so CheckChange will store it as on in
        // nSimplexMobile.
        Check(IDC_RDO_SIMPLEX, TRUE);
    } else {
        Check(c.nSimplex ? IDC_RDO_SIMPLEX : IDC_RDO_DUPLEX, TRUE);
    }
    // The record holds 1 to 11 and the slider shows -5 to 5, so 1 becomes -5, 6 becomes 0 and 11
    // becomes 5. A stored 0 or 12 shows as 0. CheckChange adds the 6 back.
    m_nDensity = (c.nBWDensity >= 1 && c.nBWDensity <= 11) ? c.nBWDensity - 6 : 0;
    m_sldDensity.SetPos(m_nDensity);
    m_strDensity.Format(L"%d", m_nDensity);
    Check(IDC_CHK_CONTINUOUS, (bMobile ? c.nContinuousScanMobile : c.nContinuousScan) != 0);
    Check(IDC_CHK_BLANK_PAGE, c.nBlankPageRemoval != 0);
    Check(IDC_CHK_BLEED_THROUGH, c.nBleedThrough != 0);
    HWND hMulti = ::GetDlgItem(m_hWnd, IDC_CHK_MULTI_FEED);
    if (bMobile) {
        // Cleared as well as hidden, because CheckChange still reads this box and stores it in
        // nMultiFeedMobile.
        Check(IDC_CHK_MULTI_FEED, FALSE);
        ::EnableWindow(hMulti, FALSE);
        ::ShowWindow(hMulti, SW_HIDE);
    } else {
        Check(IDC_CHK_MULTI_FEED, c.nMultiFeed != 0);
    }
    // Looks for the row whose item data equals the stored code: 13 finds the A6 row. A code that
    // no row carries leaves the default index selected.
    int nPaper = m_nDefaultIndex;
    for (int i = 0; i < m_cmbPaperSize.GetCount(); ++i)
        if (static_cast<int>(m_cmbPaperSize.GetItemData(i)) == c.nPaperSize) nPaper = i;
    m_cmbPaperSize.SetCurSel(nPaper);
    m_nCompress = (c.nCompression >= 1 && c.nCompression <= 5) ? c.nCompression : 3;
    m_sldCompress.SetPos(m_nCompress);
    m_strCompress.Format(L"%d", m_nCompress);
    // Setting check marks from code sends no click notification, so the enabling rules have to be
    // applied here by hand.
    UpdateControls();
    UpdateData(FALSE);
}

void CDlgSetScan::EnableGroup(const int* pIds, int nCount, BOOL bEnable)
{
    for (int i = 0; i < nCount; ++i) ::EnableWindow(::GetDlgItem(m_hWnd, pIds[i]), bEnable);
}

// JPEG and black-and-white exclude each other: whichever is on disables the other's button.
// Density is open just for black-and-white and compression for the other colour modes. Hand input
// decides whether the name box or the pattern list can be used.
void CDlgSetScan::UpdateControls()
{
    const BOOL bJpeg = IsChecked(IDC_RDO_JPEG);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CHK_JPEG_TOGETHER), bJpeg);
    if (bJpeg) {
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RDO_COLOR_BW), FALSE);
        EnableGroup(kDensityGroup, 5, FALSE);
    } else {
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RDO_COLOR_BW), TRUE);
    }
    const BOOL bBw = IsChecked(IDC_RDO_COLOR_BW);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RDO_JPEG), !bBw);
    EnableGroup(kDensityGroup, 5, bBw);
    EnableGroup(kCompressGroup, 5, !bBw);
    const BOOL bHand = IsChecked(IDC_CHK_HAND_INPUT);
    ::EnableWindow(m_cmbFileName.m_hWnd, !bHand);
    ::EnableWindow(m_editFileName.m_hWnd, bHand);
}

HWND CDlgSetScan::SelectedFormatButton() const
{
    return ::GetDlgItem(m_hWnd, IsChecked(IDC_RDO_PDF) ? IDC_RDO_PDF : IDC_RDO_JPEG);
}

// Writes to g_CfgWork and leaves g_Cfg untouched. Simplex, continuous scan and multi-feed go to
// the fields of the current scanner type; the other type's fields keep their values.
void CDlgSetScan::CheckChange()
{
    _NELOFW_CFG& w = g_CfgWork;
    const BOOL bMobile = m_nScannerType == 2;
    if (IsChecked(IDC_RDO_PDF)) w.nFileFormat = 0;
    else if (IsChecked(IDC_RDO_JPEG)) w.nFileFormat = 1;
    w.nJpegTogether = IsChecked(IDC_CHK_JPEG_TOGETHER);
    w.sNamePattern = static_cast<short>(m_cmbFileName.GetCurSel());
    CString strName;
    m_editFileName.GetWindowText(strName);
    // A name longer than the field is cut to fit and still terminated.
    wcsncpy_s(w.szNameText, strName, _TRUNCATE);
    w.nDirectName = IsChecked(IDC_CHK_HAND_INPUT);
    const int kColor[] = { IDC_RDO_COLOR_AUTO, IDC_RDO_COLOR_COLOR, IDC_RDO_COLOR_GRAY, IDC_RDO_COLOR_BW };
    // The index of the button that is on becomes the stored mode. If none is on, the field keeps
    // what it had.
    for (int i = 0; i < 4; ++i)
        if (IsChecked(kColor[i])) { w.sColorMode = static_cast<short>(i); break; }
    const int kQuality[] = { IDC_RDO_QUALITY_AUTO, IDC_RDO_QUALITY_NORMAL, IDC_RDO_QUALITY_FINE, IDC_RDO_QUALITY_SUPERFINE };
    const int kQualityValue[] = { 0, 150, 200, 300 };
    for (int i = 0; i < 4; ++i)
        if (IsChecked(kQuality[i])) { w.nImageQuality = kQualityValue[i]; break; }
    (bMobile ? w.nSimplexMobile : w.nSimplex) = IsChecked(IDC_RDO_SIMPLEX);
    // Reverses the shift made on loading: slider position -5 is stored as 1, and 5 as 11.
    w.nBWDensity = m_sldDensity.GetPos() + 6;
    (bMobile ? w.nContinuousScanMobile : w.nContinuousScan) = IsChecked(IDC_CHK_CONTINUOUS);
    w.nBlankPageRemoval = IsChecked(IDC_CHK_BLANK_PAGE);
    w.nBleedThrough = IsChecked(IDC_CHK_BLEED_THROUGH);
    (bMobile ? w.nMultiFeedMobile : w.nMultiFeed) = IsChecked(IDC_CHK_MULTI_FEED);
    int nSel = m_cmbPaperSize.GetCurSel();
    // With no row selected the stored paper size stays as it is.
    if (nSel >= 0) w.nPaperSize = static_cast<int>(m_cmbPaperSize.GetItemData(nSel));
    w.nCompression = m_sldCompress.GetPos();
}

void CDlgSetScan::OnBnClickedControl()
{
    UpdateControls();
}

void CDlgSetScan::OnBnClickedChkSetScanHandInput()
{
    UpdateControls();
    if (IsChecked(IDC_CHK_HAND_INPUT)) m_editFileName.SetFocus();
    else m_cmbFileName.SetFocus();
}

void CDlgSetScan::OnBnClickedChkReduceBleedThrough()
{
    // Shown when the option is turned on, not when it is turned off. Loading the page does not
    // bring it up, since setting the mark from code sends no click.
    if (IsChecked(IDC_CHK_BLEED_THROUGH)) CmnMessageBox(m_hWnd, MB_OK | MB_ICONINFORMATION, IDS_MSG_BLEED_THROUGH, L"", FALSE);
}

void CDlgSetScan::OnBnClickedBtnSetScanBackDefault()
{
    CDlgSetEvnTab* pTab = SettingsWindow(this);
    if (!pTab) return;
    SetNotify(FALSE);
    int r = pTab->ShowBox(pTab->m_hWnd, MB_YESNO | MB_ICONINFORMATION, IDS_MSG_SCAN_DEFAULT, L"nelo_win_msg_03_003");
    SetNotify(TRUE);
    if (r != IDYES) return;
    g_CfgMgr.SetScanDefaultConfig();
    // The page is filled from g_Cfg, so the record must be reloaded after the defaults are set and
    // before GetSettingData runs.
    g_CfgMgr.LoadConfig(&g_Cfg);
    GetSettingData();
}

// Custom draw arrives whenever the slider repaints, which makes the number follow the thumb during
// a drag.
void CDlgSetScan::OnNMCustomDrawSldCompressRate(NMHDR*, LRESULT* pResult)
{
    int n = m_sldCompress.GetPos();
    if (n < 1 || n > 5) n = 3;
    CString s;
    s.Format(L"%d", n);
    // Without this test each repaint would rewrite the text controls, even when the position had
    // not moved.
    if (n != m_nCompress || s != m_strCompress) {
        m_nCompress = n;
        m_strCompress = s;
        UpdateData(FALSE);
    }
    *pResult = 0;
}

void CDlgSetScan::OnNMCustomDrawSldWhiteBlack(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    // Outside black-and-white mode the density number keeps its last text.
    if (!IsChecked(IDC_RDO_COLOR_BW)) return;
    int n = m_sldDensity.GetPos();
    if (n < -5 || n > 5) n = 0;
    CString s;
    s.Format(L"%d", n);
    if (n != m_nDensity || s != m_strDensity) {
        m_nDensity = n;
        m_strDensity = s;
        UpdateData(FALSE);
    }
}

// The untitled text is real content of the box that serves as a placeholder. It is removed on
// entry so that the user starts typing in an empty box.
void CDlgSetScan::OnEnSetfocusEditFileName()
{
    CString s, strUntitled;
    m_editFileName.GetWindowText(s);
    strUntitled.LoadString(IDS_UNTITLED);
    if (s == strUntitled) m_editFileName.SetWindowText(L"");
}

void CDlgSetScan::OnEnKillfocusEditFileName()
{
    CString s;
    m_editFileName.GetWindowText(s);
    // Leading blanks are dropped, so a name of blanks alone counts as empty and gets the untitled
    // text back. Trailing blanks stay.
    s.TrimLeft();
    if (s.IsEmpty()) s.LoadString(IDS_UNTITLED);
    m_editFileName.SetWindowText(s);
}

void CDlgSetScan::OnEnChangeEditFileName()
{
    wchar_t buf[521] = {};
    ::GetWindowTextW(m_editFileName.m_hWnd, buf, 521);
    CString s(buf);
    // Removes one forbidden character per call. For "a:b*c" this call deletes the colon, and the
    // notification raised by setting "ab*c" deletes the star in a nested call, leaving "abc". The
    // outer SetSel runs last, so the caret ends at the place of the first deletion.
    int nPos = s.FindOneOf(m_strInvalidChars.IsEmpty() ? L"\\/:*?\"<>|" : static_cast<LPCWSTR>(m_strInvalidChars));
    if (nPos < 0) return;
    s.Delete(nPos, 1);
    m_editFileName.SetWindowText(s);   // raises the notification again for the next one
    m_editFileName.SetSel(nPos, nPos);
}

HBRUSH CDlgSetScan::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    HBRUSH hbr = CDlgBase::OnCtlColor(pDC, pWnd, nCtlColor);
    // A disabled or read-only edit control asks for its colours as a static one, so both kinds are
    // accepted to keep the placeholder gray while hand input is off.
    if (pWnd && (nCtlColor == CTLCOLOR_EDIT || nCtlColor == CTLCOLOR_STATIC) && pWnd->m_hWnd == m_editFileName.m_hWnd) {
        CString s, strUntitled;
        m_editFileName.GetWindowText(s);
        strUntitled.LoadString(IDS_UNTITLED);
        if (s == strUntitled) {
            pDC->SetTextColor(RGB(192, 192, 192));
            pDC->SetBkMode(TRANSPARENT);
        }
    }
    return hbr;
}

// Handles Tab at the two ends of the page, where focus must leave for the settings window:
// backwards from the selected format button to the tab strip, forwards from the defaults button to
// OK. Returning TRUE stops the dialog from moving the focus a second time.
BOOL CDlgSetScan::PreTranslateMessage(MSG* pMsg)
{
    CDlgSetEvnTab* pTab = SettingsWindow(this);
    if (pTab && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB) {
        HWND hFocus = ::GetFocus();
        const bool bShift = ::GetKeyState(VK_SHIFT) < 0;
        if (bShift && hFocus == SelectedFormatButton()) {
            pTab->m_tabCtrl.SetFocus();
            return TRUE;
        }
        if (!bShift && hFocus == ::GetDlgItem(m_hWnd, IDC_BTN_SCAN_DEFAULT)) {
            // The default style is taken off before focus moves on, so this button does not keep
            // it once OK has the focus.
            pTab->DropDefault(this, IDC_BTN_SCAN_DEFAULT);
            pTab->m_btnOK.SetFocus();
            return TRUE;
        }
    }
    static const int kOwn[] = { IDC_BTN_SCAN_DEFAULT };
    if (pTab && pTab->PageKey(this, pMsg, kOwn, 1)) return TRUE;
    return CDlgBase::PreTranslateMessage(pMsg);
}

// ---- the page without scan settings -------------------------------------------------

IMPLEMENT_DYNAMIC(CDlgNoScanSet, CDlgBase)

CDlgNoScanSet::CDlgNoScanSet(CWnd* pParent) : CDlgBase(IDD_NO_SCAN_SET, pParent)
{
    SetHelpInfoId(CString(L"nelo_win_scr_scan_setting"), CString(L"DIALOG"));
}

CDlgNoScanSet::~CDlgNoScanSet()
{
    m_fontText.DeleteObject();
}

BOOL CDlgNoScanSet::OnInitDialog()
{
    CDlgBase::OnInitDialog();
    CString strFace;
    int nVer = 0;
    CmnGetWinVer(&nVer);
    // If no version is filled in, nVer stays 0 and the old font name is used.
    strFace.LoadString(nVer >= 8 ? IDS_UI_FONT_NEW : IDS_UI_FONT_OLD);
    // Releases a font from an earlier run first, because a CFont must not already hold a handle
    // when a new one is created in it.
    m_fontText.DeleteObject();
    LOGFONTW lf = {};
    HDC hdc = ::GetDC(m_hWnd);
    // Converts 12 points to pixels: 16 at 96 dots per inch, 20 at 120. The minus sign asks for
    // character height rather than cell height.
    lf.lfHeight = -MulDiv(12, ::GetDeviceCaps(hdc, LOGPIXELSY), 72);
    ::ReleaseDC(m_hWnd, hdc);
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = DEFAULT_CHARSET;
    wcsncpy_s(lf.lfFaceName, strFace, _TRUNCATE);
    // The text control uses this font without owning it, so it is kept in a member for the life of
    // the page.
    m_fontText.CreateFontIndirect(&lf);
    ::SendDlgItemMessageW(m_hWnd, IDC_STATIC_NO_SCAN_SET, WM_SETFONT, reinterpret_cast<WPARAM>(m_fontText.m_hObject), TRUE);
    return TRUE;
}

BOOL CDlgNoScanSet::PreTranslateMessage(MSG* pMsg)
{
    CDlgSetEvnTab* pTab = SettingsWindow(this);
    // Nothing on this page takes part in tabbing, so Tab goes straight to OK and Shift+Tab to the
    // tab strip.
    if (pTab && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB) {
        if (::GetKeyState(VK_SHIFT) < 0) pTab->m_tabCtrl.SetFocus();
        else pTab->m_btnOK.SetFocus();
        return TRUE;
    }
    if (pTab && pTab->PageKey(this, pMsg, nullptr, 0)) return TRUE;
    return CDlgBase::PreTranslateMessage(pMsg);
}
