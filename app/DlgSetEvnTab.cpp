/*
 * Implements the settings window: a tab control with three child pages laid over it, plus OK and
 * help. On opening, g_Cfg is copied to g_CfgWork; on OK the pages write their state into that
 * copy, which is checked, stored and then carried over to g_Cfg, so a failed check or store leaves
 * the settings in force untouched. Message boxes of the window and its pages pass through ShowBox
 * when they need a help topic, and background tasks have their results shown through OnShowMsg.
 * The keyboard code joins frame and pages into one Tab order, with PreTranslateMessage serving the
 * frame's side and PageKey the pages' side.
 */
#include "app/DlgSetEvnTab.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "filedb/QorNeloDb.h"
#include "framework/CodePage.h"
#include "views/ViewsResource.h"
#include <cwchar>

#define LOG_SOURCE L".\\DlgSetEvnTab"

// The working copy shared with the pages. It is refilled each time the window opens, so edits
// abandoned earlier do not come back.
_NELOFW_CFG g_CfgWork;

namespace {
const wchar_t kInvalidChars[] = L"\\/:*?\"<>|";
// Indexed by sNamePattern and used here for their lengths, which equal those of the finished
// names: 20, 19 and 14 characters.
const wchar_t* const kPatterns[] = { L"yyyy年MM月dd日HH時mm分ss秒", L"yyyy-MM-dd-HH-mm-ss", L"yyyyMMddHHmmss" };

// The text as the ANSI code page gives it back, blanks trimmed at both ends.
CString AnsiRoundTrip(LPCWSTR psz)
{
    // The converted text is an array owned by this function and freed with delete[]. A null result
    // gives an empty string.
    char* p = CmnCStringToChar(psz);
    CString s;
    if (p) {
        s = QorAnsiToWide(p).c_str();
        delete[] p;
    }
    s.Trim();
    return s;
}

// Looks at the part before the first dot and ignores case, so "con.txt" and "Com1.log" are
// reserved. The numbered devices need exactly four characters with an ASCII digit last: "COM10"
// and "CONSOLE" are allowed.
BOOL IsReservedName(LPCWSTR pszName)
{
    CString base(pszName);
    int nDot = base.Find(L'.');
    if (nDot >= 0) base = base.Left(nDot);
    static const wchar_t* const kFixed[] = { L"CON", L"PRN", L"AUX", L"CLOCK$", L"NUL" };
    for (const wchar_t* f : kFixed)
        if (_wcsicmp(base, f) == 0) return TRUE;
    if (base.GetLength() == 4 && iswdigit(base[3]) && base[3] < 0x80) {
        CString head = base.Left(3);
        if (_wcsicmp(head, L"COM") == 0 || _wcsicmp(head, L"LPT") == 0) return TRUE;
    }
    return FALSE;
}

BOOL IsMobileConnected()
{
    CQorNeloApp* pApp = QorNeloApp();
    return pApp && pApp->m_bWifiConnect && wcsncmp(pApp->m_DevInfo.szModel, L"Veltrano Ro310", 14) == 0;
}

// GetKeyState sets the high bit for a pressed key, which makes the value negative.
BOOL IsKeyDown(int vk) { return ::GetKeyState(vk) < 0; }
}

IMPLEMENT_DYNAMIC(CDlgSetEvnTab, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgSetEvnTab, CDlgBase)
    ON_NOTIFY(TCN_SELCHANGE, IDC_TAB_SETTINGS, OnTcnSelchangeTabcrl)
    ON_BN_CLICKED(IDOK, OnBnClickedOk)
    ON_BN_CLICKED(IDC_BTN_SETTINGS_HELP, OnBnClickedHelp)
    ON_MESSAGE(WM_MSG_CLICKED_OK, OnMsgClickedOk)
    ON_MESSAGE(WM_MSG_SHOW_SETTINGS_MSG, OnShowMsg)
END_MESSAGE_MAP()

CDlgSetEvnTab::CDlgSetEvnTab(CWnd* pParent) : CDlgBase(IDD_SET_EVN_TAB, pParent)
{
    HDC hdc = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(hdc, LOGPIXELSX);
    ::ReleaseDC(nullptr, hdc);
    // Margins are given for 96 dpi and scaled with integer division: at 144 dpi the top is 36 *
    // 144 / 96 = 54, and the bottom 43.5 is cut to 43.
    m_nPageTop = 36 * dpi / 96;
    m_nPageBottom = 29 * dpi / 96;
    m_nPageLeft = 20 * dpi / 96;
    m_nPageRight = 12 * dpi / 96;
    SetHelpInfoId(CString(L"nelo_win_scr_scan_setting"), CString(L"DIALOG"));
}

void CDlgSetEvnTab::DoDataExchange(CDataExchange* pDX)
{
    CDlgBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TAB_SETTINGS, m_tabCtrl);
    DDX_Control(pDX, IDOK, m_btnOK);
}

CDlgBase* CDlgSetEvnTab::PageOfTab(int nTab)
{
    if (nTab == 0) return m_nScannerType == 0 ? static_cast<CDlgBase*>(&m_dlgNoScanSet) : &m_dlgSetScan;
    if (nTab == 1) return &m_dlgSetEvn;
    return &m_dlgSetPowerOff;
}

BOOL CDlgSetEvnTab::OnInitDialog()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgSetEvnTab::OnInitDialog");
    CDlgBase::OnInitDialog();
    // Comes before the pages are created, so the working copy is filled by the time they exist.
    g_CfgWork = g_Cfg;
    const UINT kTabs[] = { IDS_TAB_SCAN, IDS_TAB_EVN, IDS_TAB_POWER };
    for (int i = 0; i < 3; ++i) {
        CString s;
        s.LoadString(kTabs[i]);
        m_tabCtrl.InsertItem(i, s);
    }
    if (m_nScannerType == 1 || m_nScannerType == 2) {
        // Create runs the page's own initialisation, so the type has to be set beforehand.
        m_dlgSetScan.m_nScannerType = m_nScannerType;
        m_dlgSetScan.Create(IDD_SET_SCAN, this);
    } else {
        m_dlgNoScanSet.Create(IDD_NO_SCAN_SET, this);
    }
    m_dlgSetEvn.Create(IDD_SET_EVN, this);
    m_dlgSetPowerOff.Create(IDD_SET_POWER_OFF, this);

    // The pages lie over the tab control's display area; they follow it in the Tab order.
    CRect rcTab, rcClient;
    m_tabCtrl.GetClientRect(&rcClient);
    ::GetWindowRect(m_tabCtrl.m_hWnd, &rcTab);
    ScreenToClient(&rcTab);
    // Each page is inserted behind the previous window, which gives the Tab order tab control,
    // scan, environment, power-off. At 96 dpi a 500 by 400 tab control yields pages of 500 - 12 -
    // 20 = 468 by 400 - 29 - 36 = 335.
    HWND hAfter = m_tabCtrl.m_hWnd;
    for (int nTab = 0; nTab < 3; ++nTab) {
        CDlgBase* pPage = PageOfTab(nTab);
        if (!pPage->m_hWnd) continue;
        ::SetWindowPos(pPage->m_hWnd, hAfter, rcTab.left + m_nPageLeft, rcTab.top + m_nPageTop,
                       rcClient.right - m_nPageRight - m_nPageLeft, rcClient.bottom - m_nPageBottom - m_nPageTop,
                       SWP_NOACTIVATE | (nTab == 0 ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        hAfter = pPage->m_hWnd;
    }
    // Selecting a tab in code sends no TCN_SELCHANGE, so the page and the help topic are switched
    // by hand. Any other value leaves the first tab open.
    if (m_nInitTab == 2) {
        SetHelpInfoId(CString(L"nelo_scr_power_setup"), CString(L"DIALOG"));
        m_tabCtrl.SetCurSel(2);
        ShowTab(2);
    }
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgSetEvnTab::OnInitDialog");
    return TRUE;
}

void CDlgSetEvnTab::ShowTab(int nTab)
{
    for (int i = 0; i < 3; ++i) {
        CDlgBase* pPage = PageOfTab(i);
        if (pPage->m_hWnd) ::ShowWindow(pPage->m_hWnd, i == nTab ? SW_SHOW : SW_HIDE);
    }
}

void CDlgSetEvnTab::OnTcnSelchangeTabcrl(NMHDR*, LRESULT* pResult)
{
    int nTab = m_tabCtrl.GetCurSel();
    static const wchar_t* const kTopics[] = { L"nelo_win_scr_scan_setting", L"nelo_win_scr_system_requirements",
                                              L"nelo_scr_power_setup" };
    // GetCurSel gives -1 when no tab is selected, which must not index the topics.
    if (nTab >= 0 && nTab < 3) {
        ShowTab(nTab);
        SetHelpInfoId(CString(kTopics[nTab]), CString(L"DIALOG"));
        // Puts the folder held in the member back into the field each time the environment page
        // comes up.
        if (nTab == 1) m_dlgSetEvn.UpdateData(FALSE);
    }
    m_tabCtrl.SetFocus();
    *pResult = 0;
}

void CDlgSetEvnTab::SetPowerOffTabSelect()
{
    SetHelpInfoId(CString(L"nelo_scr_power_setup"), CString(L"DIALOG"));
    // When the power-off tab is already current, page and focus stay as they are.
    if (m_tabCtrl.GetCurSel() != 2) {
        m_tabCtrl.SetCurSel(2);
        ShowTab(2);
        ::SetFocus(m_dlgSetPowerOff.m_cmbPowerOff.m_hWnd);
    }
}

void CDlgSetEvnTab::OnBnClickedHelp()
{
    ShowHelp();
}

// Shows a box and returns the button pressed. With a topic, the help information is switched to
// that topic for as long as the box is open, so it must be set before the call; a null insert
// becomes an empty string.
int CDlgSetEvnTab::ShowBox(HWND hOwner, UINT uType, UINT nStringId, LPCWSTR pszTopic, LPCWSTR pszInsert)
{
    if (!pszTopic || !*pszTopic) return CmnMessageBox(hOwner, uType, nStringId, pszInsert ? pszInsert : L"", FALSE);
    SetHelpInfoId(CString(pszTopic), CString(L"MSGBOX"));
    int r = CmnMessageBox(hOwner, uType, nStringId, pszInsert ? pszInsert : L"", TRUE);
    SetHelpInfoId(CString(), CString(L"DIALOG"));
    return r;
}

// Estimates the longest path a scan would produce; with bJpegTogether the name counts twice.
// Folder 100 and name 50 give 100 + 100 + 20 = 220, otherwise 100 + 1 + 50 + 9 = 160.
int CDlgSetEvnTab::EstimatePathLength(LPCWSTR pszFolder, LPCWSTR pszName, BOOL bJpegTogether)
{
    int nFolder = static_cast<int>(wcslen(pszFolder)), nName = static_cast<int>(wcslen(pszName));
    return bJpegTogether ? nFolder + 2 * nName + 20 : nFolder + 1 + nName + 9;
}

// Returns the string id of the message for the first rule broken, or 0. The order decides which
// message appears when a name breaks several rules, and OnBnClickedOk needs an entry in kBoxes for
// each id returned here.
UINT CDlgSetEvnTab::CheckFileName(const _NELOFW_CFG& cfg, int nScannerType)
{
    const BOOL bTogether = cfg.nFileFormat == 1 && cfg.nJpegTogether;
    if (!cfg.nDirectName) {
        if (nScannerType == 0) return 0;
        // A pattern index outside 0 to 2 is measured as pattern 0. That one has 20 characters, so
        // the folder may have up to 190 characters, or 160 when bTogether is set.
        int nPattern = (cfg.sNamePattern >= 0 && cfg.sNamePattern <= 2) ? cfg.sNamePattern : 0;
        return EstimatePathLength(cfg.szSaveFolder, kPatterns[nPattern], bTogether) > 220 ? IDS_MSG_PATH_TOO_LONG : 0;
    }
    LPCWSTR pszName = cfg.szNameText;
    if (CmnFindOneOfChars(pszName, kInvalidChars)) return IDS_MSG_RENAME_SLASH_COLON;
    // Catches characters that turn into a forbidden one on conversion, such as a letter outside
    // the code page that comes back as '?'.
    if (AnsiRoundTrip(pszName).FindOneOf(kInvalidChars) >= 0) return IDS_MSG_RENAME_BAD_CHAR;
    if (EstimatePathLength(cfg.szSaveFolder, pszName, bTogether) > 220) return IDS_MSG_PATH_TOO_LONG;
    if (pszName[0] == L'.') return IDS_MSG_RENAME_LEADING_PERIOD;
    if (IsReservedName(pszName)) return IDS_MSG_RESERVED_NAME;
    return 0;
}

// Collects the pages, checks name and folder, stores, copies to g_Cfg, then informs scanner and
// main window. Each failed check returns with the window still open and the entries kept.
void CDlgSetEvnTab::OnBnClickedOk()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgSetEvnTab::OnBnClickedOk");
    if (m_nScannerType != 0 && m_dlgSetScan.m_hWnd) m_dlgSetScan.CheckChange();
    m_dlgSetEvn.CheckChange();
    m_dlgSetPowerOff.CheckChange();

    const BOOL bScanTabCurrent = m_dlgSetScan.m_hWnd && m_tabCtrl.GetCurSel() == 0;
    if (UINT nBox = CheckFileName(g_CfgWork, m_nScannerType)) {
        struct BoxInfo { UINT nId; UINT uType; const wchar_t* pszTopic; };
        static const BoxInfo kBoxes[] = {
            { IDS_MSG_RENAME_SLASH_COLON, MB_OK | MB_ICONWARNING, nullptr },
            { IDS_MSG_RENAME_BAD_CHAR, MB_OK | MB_ICONWARNING, nullptr },
            { IDS_MSG_PATH_TOO_LONG, MB_OK | MB_ICONWARNING, L"nelo_win_msg_11_002" },
            { IDS_MSG_RENAME_LEADING_PERIOD, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND, L"nelo_win_msg_06_008" },
            { IDS_MSG_RESERVED_NAME, MB_OK | MB_ICONWARNING, L"nelo_win_msg_99_001" },
        };
        for (const BoxInfo& b : kBoxes)
            if (b.nId == nBox) ShowBox(m_hWnd, b.uType, b.nId, b.pszTopic, nBox == IDS_MSG_RESERVED_NAME ? g_CfgWork.szNameText : nullptr);
        // The focus moves to the offending field when the scan page is the one showing; otherwise
        // it would land on a hidden control.
        if (bScanTabCurrent) {
            if (g_CfgWork.nDirectName) {
                m_dlgSetScan.m_editFileName.SetFocus();
                m_dlgSetScan.m_editFileName.SetSel(0, -1);
            } else {
                m_dlgSetScan.m_cmbFileName.SetFocus();
            }
        }
        return;
    }

    BOOL bFolderChanged = FALSE;
    // The folder is tested when it differs from the one in force, so an unchanged folder that is
    // unreachable at the moment does not block other changes.
    if (wcscmp(g_CfgWork.szSaveFolder, g_Cfg.szSaveFolder) != 0) {
        // '?' cannot occur in a real path, so finding one after the conversion means that the code
        // page lacks a character of the folder.
        if (AnsiRoundTrip(g_CfgWork.szSaveFolder).Find(L'?') >= 0) {
            ShowBox(m_hWnd, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_RENAME_BAD_CHAR);
            return;
        }
        if (!CmnIsSaveFolderRW(g_CfgWork.szSaveFolder)) {
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgSetEvnTab::OnBnClickedOk CmnIsSaveFolderRW failure");
            ShowBox(m_hWnd, MB_OK | MB_ICONWARNING, IDS_MSG_SAVE_FOLDER_ACCESS, L"nelo_win_msg_06_007", g_CfgWork.szSaveFolder);
            return;
        }
        bFolderChanged = TRUE;
    }

    // The store first: the settings in force and the scanner change only with it.
    g_CfgWork.nScannerType = g_Cfg.nScannerType;
    // The scanner type was just taken from g_Cfg because OnShowMsg may have set it to 0 while this
    // window was open; the older working value would otherwise be stored again.
    if (!g_CfgMgr.SaveConfig(g_CfgWork)) {
        ShowBox(m_hWnd, MB_OK | MB_ICONWARNING, IDS_MSG_SAVE_FAILED, L"nelo_win_msg_03_009");
        return;
    }
    // Must be worked out before the copy below makes both values equal.
    const BOOL bMinutesChanged = g_CfgWork.nPowerOffMinutes != g_Cfg.nPowerOffMinutes;

    _NELOFW_CFG& c = g_Cfg;
    const _NELOFW_CFG& w = g_CfgWork;
    wcscpy_s(c.szSaveFolder, w.szSaveFolder);
    c.nAutoConnect = w.nAutoConnect;
    c.nNetworkWarning = w.nNetworkWarning;
    c.nPowerOffMinutes = w.nPowerOffMinutes;
    c.nImageQuality = w.nImageQuality;
    c.sColorMode = w.sColorMode;
    c.nCompression = w.nCompression;
    c.nBWDensity = w.nBWDensity;
    c.nBlankPageRemoval = w.nBlankPageRemoval;
    c.nBleedThrough = w.nBleedThrough;
    c.nPaperSize = w.nPaperSize;
    c.nFileFormat = w.nFileFormat;
    c.nJpegTogether = w.nJpegTogether;
    c.nDirectName = w.nDirectName;
    c.sNamePattern = w.sNamePattern;
    wcscpy_s(c.szNameText, w.szNameText);
    // The mobile scanner has its own continuous, simplex and multi-feed settings; the set for the
    // current type is carried over and the other left alone.
    if (m_nScannerType == 2) {
        c.nContinuousScanMobile = w.nContinuousScanMobile;
        c.nSimplexMobile = w.nSimplexMobile;
        c.nMultiFeedMobile = w.nMultiFeedMobile;
    } else {
        c.nContinuousScan = w.nContinuousScan;
        c.nSimplex = w.nSimplex;
        c.nMultiFeed = w.nMultiFeed;
    }

    if (bMinutesChanged && IsMobileConnected()) {
        // A refusal by the scanner is logged and does not undo the stored setting.
        HRESULT hr = VtCtlSetBatterySaveModeExN(w.nPowerOffMinutes);
        if (hr != S_OK)
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(hr),
                             L"Error:CDlgSetEvnTab::OnBnClickedOk VtCtlSetBatterySaveModeExN failure");
    }
    // The file rows describe the old folder, so they are deleted and the main window is refreshed.
    // The message is sent, so it has been handled before this dialog ends.
    if (bFolderChanged && DeleteAllFileData()) {
        if (HWND hMain = ::FindWindowW(L"DlgQorNeloClass", nullptr))
            ::SendMessageW(hMain, WM_UPDATE_WINDOW_BY_CHANGE_FOLDER, 0, 0);
    }
    EndDialog(IDOK);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgSetEvnTab::OnBnClickedOk");
}

LRESULT CDlgSetEvnTab::OnMsgClickedOk(WPARAM, LPARAM)
{
    OnBnClickedOk();
    return 0;
}

// lParam tells which outcome to show and wParam carries the success. Initialisation counts as done
// for exactly 1, a refresh for any value other than 0.
LRESULT CDlgSetEvnTab::OnShowMsg(WPARAM wParam, LPARAM lParam)
{
    switch (lParam) {
    case 0:
        if (wParam == 1) {
            // After an initialisation no scanner is registered, so type 0 goes both to the store
            // and to the settings in force.
            g_CfgMgr.SaveScannerType(0);
            g_Cfg.nScannerType = 0;
            ShowBox(m_hWnd, MB_OK | MB_ICONINFORMATION, IDS_MSG_INIT_DONE);
        } else {
            ShowBox(m_hWnd, MB_OK | MB_ICONWARNING, IDS_MSG_INIT_FAILED, L"nelo_win_msg_03_002");
        }
        break;
    case 1: case 98:
        ShowBox(m_hWnd, MB_OK | MB_ICONINFORMATION, IDS_MSG_DISK_FULL, L"nelo_win_msg_04_003");
        break;
    case 2: case 99:
        if (wParam == 0)
            ShowBox(m_hWnd, MB_OK | MB_ICONWARNING, IDS_MSG_REFRESH_FAILED, L"nelo_win_msg_02_006");
        else if (m_dlgSetEvn.m_bFileTooLong)
            ShowBox(m_hWnd, MB_OK | MB_ICONWARNING, IDS_MSG_REFRESH_TOO_LONG);
        else
            ShowBox(m_hWnd, MB_OK | MB_ICONINFORMATION, IDS_MSG_REFRESH_DONE);
        break;
    default:
        break;
    }
    return 0;
}

// ---- keyboard -------------------------------------------------------------------

HWND CDlgSetEvnTab::TabTarget(int nTab)
{
    // Where Tab goes from the tab control. With scanner type 0 the focus passes over the page
    // straight to OK.
    if (nTab == 0) return m_nScannerType == 0 ? m_btnOK.m_hWnd : m_dlgSetScan.SelectedFormatButton();
    if (nTab == 1) return ::GetDlgItem(m_dlgSetEvn.m_hWnd, IDC_CHK_NETWORK_WARNING);
    return m_dlgSetPowerOff.m_cmbPowerOff.m_hWnd;
}

// Sets all three parts that make a button the default: the page's default id, the frame style with
// a redraw, and the focus. DropDefault takes back the style alone.
void CDlgSetEvnTab::FocusAsDefault(CDlgBase* pPage, int nId)
{
    HWND hBtn = ::GetDlgItem(pPage->m_hWnd, nId);
    pPage->SendMessage(DM_SETDEFID, static_cast<WPARAM>(nId));
    ::SendMessageW(hBtn, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    ::SetFocus(hBtn);
}

void CDlgSetEvnTab::DropDefault(CDlgBase* pPage, int nId)
{
    ::SendMessageW(::GetDlgItem(pPage->m_hWnd, nId), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
}

BOOL CDlgSetEvnTab::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) {
        HWND hTarget = pMsg->hwnd;
        // A control on a page has the page as its parent, so it does not count as the frame's own
        // and its keys go on to the base class.
        const bool bOwn = hTarget == m_hWnd || ::GetParent(hTarget) == m_hWnd;
        const bool bPage = !bOwn;
        const int nTab = m_tabCtrl.GetCurSel();
        const WPARAM vk = pMsg->wParam;
        if (!bPage && pMsg->message == WM_KEYDOWN && vk == VK_TAB) {
            // Going backwards from OK enters the page at its last stop, the default-settings
            // button.
            if (hTarget == m_btnOK.m_hWnd && IsKeyDown(VK_SHIFT)) {
                if (nTab == 0 && m_nScannerType == 0) m_tabCtrl.SetFocus();
                else if (nTab == 0) FocusAsDefault(&m_dlgSetScan, IDC_BTN_SCAN_DEFAULT);
                else if (nTab == 1) FocusAsDefault(&m_dlgSetEvn, IDC_BTN_EVN_DEFAULT);
                else FocusAsDefault(&m_dlgSetPowerOff, IDC_BTN_POWER_DEFAULT);
                return TRUE;
            }
            if (hTarget == m_tabCtrl.m_hWnd && !IsKeyDown(VK_SHIFT)) {
                ::SetFocus(TabTarget(nTab));
                return TRUE;
            }
        }
        const bool bPassed = vk == VK_TAB || vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_F1 ||
                             vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN;
        // Keys outside the navigation list are offered to the visible page and then swallowed,
        // whether or not it used them. With the tab control focused on the environment tab, Alt+F
        // thus reaches CDlgSetEvn and moves the focus to the folder field.
        if (!bPage && !bPassed && nTab >= 0 && nTab < 3) {
            // Mnemonics and other keys belong to the page shown.
            MSG msg = *pMsg;
            // The message is a copy, so redirecting its window leaves the original untouched.
            msg.hwnd = TabTarget(nTab);
            CDlgBase* pPage = (nTab == 0 && m_nScannerType == 0) ? nullptr : PageOfTab(nTab);
            if (pPage) pPage->PreTranslateMessage(&msg);
            return TRUE;
        }
    }
    return CDlgBase::PreTranslateMessage(pMsg);
}

// Called by a page from its own PreTranslateMessage; TRUE means the message is used up. Alt+F4 is
// swallowed, Enter on one of the page's listed buttons clicks it, and any other Enter or Escape is
// passed to the frame's OK or cancel button.
BOOL CDlgSetEvnTab::PageKey(CDlgBase* pPage, MSG* pMsg, const int* pOwnButtons, int nOwnButtons)
{
    if (pMsg->message == WM_SYSCOMMAND && IsKeyDown(VK_MENU) && IsKeyDown(VK_F4)) return TRUE;
    if (pMsg->message != WM_KEYDOWN) return FALSE;
    if (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE) {
        if (pMsg->wParam == VK_RETURN) {
            HWND hFocus = ::GetFocus();
            for (int i = 0; i < nOwnButtons; ++i)
                if (hFocus && hFocus == ::GetDlgItem(pPage->m_hWnd, pOwnButtons[i])) {
                    ::SendMessageW(hFocus, BM_CLICK, 0, 0);
                    return TRUE;
                }
        }
        // The button is pressed with a mouse down and up at client point (0, 0), which lies inside
        // it, so it reacts as to a real click.
        HWND hBtn = ::GetDlgItem(m_hWnd, pMsg->wParam == VK_RETURN ? IDOK : IDCANCEL);
        ::SendMessageW(hBtn, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        ::SendMessageW(hBtn, WM_LBUTTONUP, 0, 0);
        return TRUE;
    }
    return FALSE;
}
