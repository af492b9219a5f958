/*
 * Runs the main window: a tab control with two modeless dialogs as pages, of which one is visible
 * at a time. Key messages from the window and from both pages pass through PreTranslateKeys, which
 * handles the Alt combinations and carries Tab between window and page. OK collects the Setting
 * page's controls, saves them through the application object and then starts, keeps or ends the
 * watcher process to match the check box. Page objects live until the destructor, while their
 * windows go in OnDestroy.
 */
#include "tools/setting/VtUSettingDlg.h"
#include "tools/setting/TabSetting.h"
#include "tools/setting/TabVersion.h"
#include "tools/setting/VtUSettingApp.h"
#include "tools/setting/resource.h"
#include "common/VtUCommon.h"
#include <tlhelp32.h>
#include <cwctype>
#include <vector>

namespace {
const wchar_t kWatcherExe[] = L"VtUWatcher.exe";
const DWORD kHelpContext = 0x1001;

// Mnemonics of the Setting page by user-interface language (virtual-key codes; 0 none).
struct MnemonicRow {
    // Full language ids in decimal, compared exactly: 1033 (US English) finds the first row, but
    // 2057 (British English) finds none.
    std::vector<WORD> langs;
    // A 0 never matches, because PreTranslateKeys ignores messages whose key code is 0.
    WPARAM nUpdate, nValid, nWeek, nTime;
};
const MnemonicRow kMnemonics[] = {
    { { 1028, 1033, 1041, 1042, 2052 }, 'C', 'E', 'U', 'T' },
    { { 1031 }, 'J', 0, 'U', 'Z' },
    { { 1036 }, 'M', 0, 'V', 'H' },
    { { 1040 }, 'V', 0, 'C', 'O' },
    { { 1046 }, 'E', 'A', 'V', 'H' },
    { { 1049 }, 'C', 'D', 'G', 'H' },
    { { 3082 }, 'B', 'H', 'A', 'O' },
};

// Returns a pointer into the constant table, or null for a language without a row; Alt
// combinations are then left to the normal dialog handling.
const MnemonicRow* MnemonicsOf(WORD wLang)
{
    for (const MnemonicRow& row : kMnemonics)
        for (WORD w : row.langs)
            if (w == wLang) return &row;
    return nullptr;
}

// The watcher processes of the family folder in this session; others of the
// same name are logged and left.
std::vector<HANDLE> FamilyWatchers()
{
    // The caller owns the handles returned here and must close them.
    std::vector<HANDLE> found;
    wchar_t szFamily[MAX_PATH] = {};
    VtUGetFamilyFolder(szFamily);
    std::wstring strImage = std::wstring(szFamily) + L"\\" + kWatcherExe;
    DWORD dwSession = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &dwSession);
    HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnap == INVALID_HANDLE_VALUE) return found;
    // The structure's size must be filled in before Process32FirstW, or the call fails.
    PROCESSENTRY32W pe = { sizeof(pe) };
    for (BOOL b = Process32FirstW(hSnap, &pe); b; b = Process32NextW(hSnap, &pe)) {
        // The cheap name test comes first, so that unrelated processes are not opened.
        if (_wcsicmp(pe.szExeFile, kWatcherExe) != 0) continue;
        DWORD dwProcSession = 0;
        // The terminate right is for StartWatcher, the query right for reading the image path
        // below.
        HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                               pe.th32ProcessID);
        wchar_t szPath[MAX_PATH] = {};
        DWORD cch = MAX_PATH;
        // The handle is tested first because the later calls need it. The process must be in the
        // same session and have the expected full path, compared without regard to case. One that
        // can't be opened counts as foreign and is logged with an empty path.
        bool bOurs = h && ProcessIdToSessionId(pe.th32ProcessID, &dwProcSession) && dwProcSession == dwSession &&
                     QueryFullProcessImageNameW(h, 0, szPath, &cch) && _wcsicmp(szPath, strImage.c_str()) == 0;
        if (bOurs) {
            found.push_back(h);
        } else {
            SettingLog(VTU_LOG_WARNING, __LINE__,
                       (std::wstring(L"Warning:CVtUSettingDlg::StartWatcher:Another VtUWatcher.exe is left: ") + szPath)
                           .c_str());
            if (h) CloseHandle(h);
        }
    }
    CloseHandle(hSnap);
    return found;
}
}

BEGIN_MESSAGE_MAP(CVtUSettingDlg, CDialog)
    ON_BN_CLICKED(IDC_BUTTON_OK, OnButtonOk)
    ON_BN_CLICKED(IDC_BUTTON_CANCEL, OnButtonCancel)
    ON_BN_CLICKED(IDC_BUTTON_HELP, OnButtonHelp)
    ON_WM_HELPINFO()
    ON_NOTIFY(TCN_SELCHANGE, IDC_TAB_SETTING, OnTabSelchange)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CVtUSettingDlg::CVtUSettingDlg() : CDialog(IDD_VTUSETTING_DIALOG)
{
}

CVtUSettingDlg::~CVtUSettingDlg()
{
    delete m_pTabSetting;
    delete m_pTabVersion;
}

void CVtUSettingDlg::PlacePage(CWnd* pPage)
{
    // The page fills the tab control's display area (below the tab items,
    // inside the border).
    RECT rc, rcItem = {};
    ::GetClientRect(m_tabCtrl.m_hWnd, &rc);
    ::SendMessageW(m_tabCtrl.m_hWnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rc));
    // Keeps the page at least two pixels below the last tab: with a tab bottom of 24, a top of 22
    // becomes 26 and a top of 30 stays.
    if (m_tabCtrl.GetItemRect(m_tabCtrl.GetItemCount() - 1, &rcItem) && rc.top < rcItem.bottom + 2)
        rc.top = rcItem.bottom + 2;
    // The rectangle is in the tab control's client coordinates, so the page must already be its
    // child when this runs.
    pPage->MoveWindow(&rc);
}

BOOL CVtUSettingDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SettingLog(VTU_LOG_INFO, __LINE__, L"Start:CVtUSettingDlg::OnInitDialog");
    CVtUSettingApp* pApp = VtUSettingApp();
    // A shared icon belongs to the system and must not be destroyed here.
    m_hIcon = static_cast<HICON>(LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 0, 0,
                                            LR_DEFAULTSIZE | LR_SHARED));
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    if (pApp && pApp->m_fontUI.m_hObject) VtUApplyFont(m_hWnd, pApp->m_fontUI);

    m_tabCtrl.SubclassDlgItem(IDC_TAB_SETTING, this);
    wchar_t szText[260] = {};
    VtULoadString(VTU_STRINGS_SETTING, szText, 260, IDS_TAB_SETTING);
    m_tabCtrl.InsertItem(0, szText);
    VtULoadString(VTU_STRINGS_SETTING, szText, 260, IDS_TAB_VERSION);
    m_tabCtrl.InsertItem(1, szText);

    // Create runs the page's OnInitDialog at once, so the application's settings and fonts must be
    // ready by now.
    m_pTabSetting = new CTabSetting(this);
    m_pTabSetting->Create(IDD_TAB_SETTING, &m_tabCtrl);
    m_pTabVersion = new CTabVersion(this);
    m_pTabVersion->Create(IDD_TAB_VERSION, &m_tabCtrl);
    // The pages belong to the tab control (the framework makes a dialog the
    // child of its parent's top-level window).
    ::SetParent(m_pTabSetting->m_hWnd, m_tabCtrl.m_hWnd);
    ::SetParent(m_pTabVersion->m_hWnd, m_tabCtrl.m_hWnd);
    PlacePage(m_pTabSetting);
    PlacePage(m_pTabVersion);

    m_pTabSetting->ShowWindow(SW_SHOW);
    m_pTabVersion->ShowWindow(SW_HIDE);
    m_tabCtrl.SetCurSel(0);
    // Setting the check box from code sends no click, so the page's controls are enabled or
    // disabled here explicitly.
    m_pTabSetting->OnButtonValid();
    HMODULE hTheme = LoadLibraryW(L"UxTheme.dll");
    typedef HRESULT(WINAPI * PFN_TEXTURE)(HWND, DWORD);
    auto pfnTexture = hTheme ? reinterpret_cast<PFN_TEXTURE>(
                                   reinterpret_cast<void*>(GetProcAddress(hTheme, "EnableThemeDialogTexture")))
                             : nullptr;
    // The function is looked up at run time, so the dialog also opens without it, just without the
    // themed page background.
    if (pfnTexture) {
        pfnTexture(m_pTabSetting->m_hWnd, 6);   // ETDT_ENABLETAB
        pfnTexture(m_pTabVersion->m_hWnd, 6);
    }
    if (hTheme) FreeLibrary(hTheme);
    SettingLog(VTU_LOG_INFO, __LINE__, L"End  :CVtUSettingDlg::OnInitDialog");
    // FALSE keeps the dialog manager from moving the focus to its own first choice.
    return FALSE;
}

void CVtUSettingDlg::OnDestroy()
{
    // The page windows go first, while their objects still exist; the objects are deleted later by
    // the destructor.
    if (m_pTabSetting && m_pTabSetting->m_hWnd) m_pTabSetting->DestroyWindow();
    if (m_pTabVersion && m_pTabVersion->m_hWnd) m_pTabVersion->DestroyWindow();
    CDialog::OnDestroy();
}

LRESULT CVtUSettingDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The request can come before the pages are created or after they are destroyed, hence both
    // tests. The message still goes on to the base class.
    if (message == WM_REFRESH_LASTCHECK && m_pTabSetting && m_pTabSetting->m_hWnd) {
        CVtUSettingApp* pApp = VtUSettingApp();
        if (pApp) ::SetDlgItemTextW(m_pTabSetting->m_hWnd, IDC_STATIC_LASTCHECK, pApp->GetFormatFinalCheckTime());
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// Returns TRUE when the key has been dealt with and must go no further. The pages call it before
// their own Tab handling.
BOOL CVtUSettingDlg::PreTranslateKeys(MSG* pMsg)
{
    const UINT msg = pMsg->message;
    // The rest of a combination already acted on.
    if (m_nSwallowKey) {
        // After Alt+C has acted, its character and key-up messages are still to come. Both key-up
        // kinds are tested because releasing Alt first turns the key-up into a plain WM_KEYUP. The
        // key-up ends the swallowing.
        if ((msg == WM_SYSKEYUP || msg == WM_KEYUP) && pMsg->wParam == m_nSwallowKey) {
            m_nSwallowKey = 0;
            return TRUE;
        }
        // The character may arrive in lower case while the stored key is an upper-case code, so
        // 'c' is raised to 'C' before comparing. Left alone, it would reach the dialog manager's
        // own mnemonic handling.
        if ((msg == WM_SYSCHAR || msg == WM_CHAR) && static_cast<WPARAM>(towupper(static_cast<wint_t>(pMsg->wParam))) == m_nSwallowKey)
            return TRUE;
    }
    // The combinations work only while Alt is down and the Setting page is in front, because their
    // targets are on that page.
    if ((msg == WM_SYSKEYDOWN || msg == WM_KEYDOWN) && GetKeyState(VK_MENU) < 0 && m_tabCtrl.GetCurSel() == 0 &&
        m_pTabSetting) {
        CVtUSettingApp* pApp = VtUSettingApp();
        const MnemonicRow* pRow = pApp ? MnemonicsOf(pApp->m_wLangId) : nullptr;
        if (pRow && pMsg->wParam != 0) {
            struct { WPARAM key; int nId; bool bClick; } acts[] = {
                { pRow->nUpdate, IDC_BUTTON_UPDATE, true }, { pRow->nValid, IDC_CHECK_VALID, true },
                { pRow->nWeek, IDC_COMBO_WEEK, false }, { pRow->nTime, IDC_COMBO_TIME, false },
            };
            for (auto& a : acts) {
                HWND hCtrl = ::GetDlgItem(m_pTabSetting->m_hWnd, a.nId);
                // A disabled control is passed over, so with updates switched off the keys for day
                // and hour fall through to normal handling.
                if (a.key != pMsg->wParam || !hCtrl || !::IsWindowEnabled(hCtrl)) continue;
                // A held key repeats its key-down (bit 30 set): it acts only once.
                if (pMsg->lParam & (1L << 30)) return TRUE;
                m_nSwallowKey = a.key;
                if (a.bClick) ::SendMessageW(hCtrl, BM_CLICK, 0, 0);
                else ::SetFocus(hCtrl);
                return TRUE;
            }
        }
    }
    if (msg == WM_KEYDOWN && pMsg->wParam == VK_TAB) {
        int nSel = m_tabCtrl.GetCurSel();
        CWnd* pPage = nSel == 1 ? static_cast<CWnd*>(m_pTabVersion) : static_cast<CWnd*>(m_pTabSetting);
        // Counterpart of the Tab handling in the pages: Tab on the tab strip enters the page at
        // its first control.
        if (GetKeyState(VK_SHIFT) >= 0 && ::GetFocus() == m_tabCtrl.m_hWnd && pPage) {
            HWND hFirst = ::GetNextDlgTabItem(pPage->m_hWnd, nullptr, FALSE);
            ::SetFocus(hFirst ? hFirst : pPage->m_hWnd);
            return TRUE;
        }
        // Shift+Tab on OK enters the page from its end, the notice box or the update button
        // depending on the page.
        if (GetKeyState(VK_SHIFT) < 0 && ::GetFocus() == ::GetDlgItem(m_hWnd, IDC_BUTTON_OK) && pPage) {
            ::SetFocus(::GetDlgItem(pPage->m_hWnd, nSel == 1 ? IDC_EDIT_NOTICE : IDC_BUTTON_UPDATE));
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CVtUSettingDlg::PreTranslateMessage(MSG* pMsg)
{
    if (PreTranslateKeys(pMsg)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

void CVtUSettingDlg::OnButtonOk()
{
    SettingLog(VTU_LOG_INFO, __LINE__, L"Start:CVtUSettingDlg::OnButtonOk");
    CVtUSettingApp* pApp = VtUSettingApp();
    if (!pApp || !m_pTabSetting) return;
    // The edits go into a copy, and the application's record takes them over only after the save
    // has succeeded.
    SETTINGINFO info = GetSettingInfo();
    info.nValid = ::IsDlgButtonChecked(m_pTabSetting->m_hWnd, IDC_CHECK_VALID) == BST_CHECKED ? 1 : 0;
    // The list position is the stored code, so the third entry, index 2, is saved as Monday.
    info.nCheckWeek = m_pTabSetting->m_comboWeek.GetCurSel();
    info.nCheckTime = m_pTabSetting->m_comboTime.GetCurSel();
    if (pApp->SaveSettingInfo(info)) {
        pApp->m_SettingInfo.nValid = info.nValid;
        pApp->m_SettingInfo.nCheckWeek = info.nCheckWeek;
        pApp->m_SettingInfo.nCheckTime = info.nCheckTime;
        StartWatcher();
    } else {
        SettingMessageBox(m_hWnd, IDS_MSG_INTERNAL_ERROR, MB_OK | MB_ICONSTOP, 0);
        SettingLog(VTU_LOG_ERROR, __LINE__, L"Error:CVtUSettingDlg::OnButtonOk:Failed to save ini file.", -1);
        ::PostMessageW(::GetAncestor(m_hWnd, GA_ROOT), WM_CLOSE, 0, 0);
    }
    SettingLog(VTU_LOG_INFO, __LINE__, L"End  :CVtUSettingDlg::OnButtonOk");
}

// Brings the watcher in line with the check box: off ends the watchers found, on keeps a running
// one or starts a new one. The window closes in each case, even after a failed start.
void CVtUSettingDlg::StartWatcher()
{
    CVtUSettingApp* pApp = VtUSettingApp();
    std::vector<HANDLE> watchers = FamilyWatchers();
    if (::IsDlgButtonChecked(m_pTabSetting->m_hWnd, IDC_CHECK_VALID) != BST_CHECKED) {
        if (watchers.empty())
            SettingLog(VTU_LOG_INFO, __LINE__, L"INFO:CVtUSettingDlg::StartWatcher:Failed to get the handle");
        for (HANDLE h : watchers) {
            SettingLog(VTU_LOG_INFO, __LINE__, L"End:CVtUSettingDlg::StartWatcher:Get the handle successful");
            // Only requests the end of the process; the call does not wait for it.
            TerminateProcess(h, 0);
        }
    } else if (!watchers.empty()) {
        SettingLog(VTU_LOG_INFO, __LINE__, L"INFO:CVtUSettingDlg::StartWatcher:The VtuWatcher.exe handle exists");
    } else if (pApp && !pApp->StartExeModule(GetOwnFolder(), kWatcherExe, L" -VtUSetting")) {
        SettingMessageBox(m_hWnd, IDS_MSG_INTERNAL_ERROR, MB_OK | MB_ICONSTOP, 0);
    }
    // Releases the handles from FamilyWatchers on each path, whether or not the processes were
    // ended.
    for (HANDLE h : watchers) CloseHandle(h);
    EndDialog(IDOK);
}

// The close is posted rather than sent, so a page's handler that calls this returns before its
// window is destroyed.
void CVtUSettingDlg::OnButtonCancel()
{
    ::PostMessageW(::GetAncestor(m_hWnd, GA_ROOT), WM_CLOSE, 0, 0);
}

void CVtUSettingDlg::OnButtonHelp()
{
    typedef HWND(WINAPI * HtmlHelpWFn)(HWND, LPCWSTR, UINT, DWORD_PTR);
    static HMODULE s_hHelp = LoadLibraryW(L"hhctrl.ocx");
    auto pfn = s_hHelp ? reinterpret_cast<HtmlHelpWFn>(reinterpret_cast<void*>(GetProcAddress(s_hHelp, "HtmlHelpW")))
                       : nullptr;
    CVtUSettingApp* pApp = VtUSettingApp();
    // Opens the same help topic whichever page is shown, and does nothing when the help library is
    // absent.
    if (pfn && pApp) pfn(nullptr, pApp->m_strHelpFilePath, 0x000F /* HH_HELP_CONTEXT */, kHelpContext);
}

BOOL CVtUSettingDlg::OnHelpInfo(HELPINFO*)
{
    // F1 takes the same path as the help button; TRUE marks the request as handled.
    OnButtonHelp();
    return TRUE;
}

void CVtUSettingDlg::OnTabSelchange(NMHDR*, LRESULT* pResult)
{
    bool bSetting = m_tabCtrl.GetCurSel() == 0;
    m_pTabSetting->ShowWindow(bSetting ? SW_SHOW : SW_HIDE);
    m_pTabVersion->ShowWindow(bSetting ? SW_HIDE : SW_SHOW);
    // Moves the focus to the tab strip so that it does not stay on a control of the page just
    // hidden.
    m_tabCtrl.SetFocus();
    *pResult = 0;
}
