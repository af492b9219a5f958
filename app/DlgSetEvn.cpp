/*
 * Implements two pages of the settings window: the environment page with the save folder,
 * connection options, refresh and initialisation, and the power-off page. Both fill their controls
 * from g_Cfg, and CheckChange copies the controls' state into the working copy g_CfgWork, which
 * takes effect through the parent window's OK. The default buttons bypass that path: they write
 * the stored settings and reload g_Cfg at once. Refresh and initialisation run on a worker behind
 * a modal progress dialog, with the page itself as the worker's argument. Keys go through the
 * parent CDlgSetEvnTab, so that focus can cross between page and frame.
 */
#include "app/DlgSetEvn.h"
#include "app/DlgSetEvnTab.h"
#include "ui/DlgInitProgress.h"
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "filedb/QorNeloDb.h"
#include "views/CDlgPreview.h"
#include "views/QorNeloThumbView.h"
#include <shlobj.h>
#include <cwchar>

#define LOG_SOURCE L".\\DlgSetEvn"

PFN_GET_DRIVE_TYPE g_pfnSettingsGetDriveType = &::GetDriveTypeW;

// The tests run from cheap to specific: a path must be non-empty, at most 219 characters, free of
// "NetHood", begin with a drive letter and colon, and lie on a fixed drive. "C:\Docs" with
// DRIVE_FIXED passes; "\\server\share" fails at the drive letter, and a removable drive fails at
// the last test.
BOOL IsBrowseFolderSelectable(LPCWSTR pszPath, UINT nDriveType)
{
    if (!pszPath || !*pszPath) return FALSE;
    if (wcslen(pszPath) >= 220) return FALSE;
    if (wcsstr(pszPath, L"NetHood")) return FALSE;
    if (!iswalpha(pszPath[0]) || pszPath[1] != L':') return FALSE;
    return nDriveType == DRIVE_FIXED;
}

namespace {
// The permanent handle map and the cast give null when the parent is not a CDlgSetEvnTab object.
// Callers test for that and fall back to a plain message box or to the base class.
CDlgSetEvnTab* SettingsWindow(CWnd* pPage)
{
    return dynamic_cast<CDlgSetEvnTab*>(CWnd::FromHandlePermanent(::GetParent(pPage->m_hWnd)));
}

// Cleared around modal boxes and tasks, and set again afterwards. It stores a plain value and
// counts nothing, so a nested pair would switch the state back on before the outer one ends.
void SetNotify(BOOL b)
{
    if (CQorNeloApp* pApp = QorNeloApp()) pApp->m_bNotifyState = b;
}

// Accepts null, which BrowseCBProc passes for folders with no file system path. Only the root is
// queried: "D:\Scans" asks about "D:\". Paths without a drive letter are answered without a query.
UINT DriveTypeOf(LPCWSTR pszPath)
{
    if (!pszPath || !iswalpha(pszPath[0]) || pszPath[1] != L':') return DRIVE_NO_ROOT_DIR;
    wchar_t root[4] = { pszPath[0], L':', L'\\', 0 };
    return g_pfnSettingsGetDriveType(root);
}

BOOL IsMobileConnected()
{
    CQorNeloApp* pApp = QorNeloApp();
    return pApp && pApp->m_bWifiConnect && wcsncmp(pApp->m_DevInfo.szModel, L"Veltrano Ro310", 14) == 0;
}
}

// ---- environment page ------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDlgSetEvn, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgSetEvn, CDlgBase)
    ON_BN_CLICKED(IDC_BTN_UPDATE, OnBnClickedBtnUpdate)
    ON_BN_CLICKED(IDC_BTN_INIT, OnBnClickedBtnInit)
    ON_BN_CLICKED(IDC_BTN_BROWSE, OnBnClickedBtnBrowse)
    ON_BN_CLICKED(IDC_BTN_EVN_DEFAULT, OnBnClickedBtnEvnsetDefault)
END_MESSAGE_MAP()

CDlgSetEvn::CDlgSetEvn(CWnd* pParent) : CDlgBase(IDD_SET_EVN, pParent)
{
    SetHelpInfoId(CString(L"nelo_win_scr_system_requirements"), CString(L"DIALOG"));
}

CDlgSetEvn::~CDlgSetEvn()
{
    delete m_pProgressDlg;
    m_font.DeleteObject();
}

void CDlgSetEvn::DoDataExchange(CDataExchange* pDX)
{
    CDlgBase::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EDT_SAVE_FOLDER, m_strSaveFolder);
}

BOOL CDlgSetEvn::OnInitDialog()
{
    CDlgBase::OnInitDialog();
    GetSystemSettingsDatas();
    return TRUE;
}

// Auto-connect is ticked for exactly 1, the network warning for any non-zero value. The final
// UpdateData(FALSE) moves the folder from the member into its field.
void CDlgSetEvn::GetSystemSettingsDatas()
{
    ::CheckDlgButton(m_hWnd, IDC_CHK_AUTO_CONNECT, g_Cfg.nAutoConnect == 1 ? BST_CHECKED : BST_UNCHECKED);
    m_strSaveFolder = g_Cfg.szSaveFolder;
    ::CheckDlgButton(m_hWnd, IDC_CHK_NETWORK_WARNING, g_Cfg.nNetworkWarning ? BST_CHECKED : BST_UNCHECKED);
    UpdateData(FALSE);
}

// Writes g_CfgWork and leaves the settings in force alone until OK has checked and stored them.
// The folder comes from the member, which browsing and loading keep in step with the field; an
// overlong one is cut to the buffer.
void CDlgSetEvn::CheckChange()
{
    g_CfgWork.nAutoConnect = ::IsDlgButtonChecked(m_hWnd, IDC_CHK_AUTO_CONNECT) == BST_CHECKED ? 1 : 0;
    g_CfgWork.nNetworkWarning = ::IsDlgButtonChecked(m_hWnd, IDC_CHK_NETWORK_WARNING) == BST_CHECKED ? 1 : 0;
    wcsncpy_s(g_CfgWork.szSaveFolder, m_strSaveFolder, _TRUNCATE);
}

HWND CDlgSetEvn::ProgressWindow() const
{
    return m_pProgressDlg ? m_pProgressDlg->m_hWnd : nullptr;
}

// Runs pfnTask behind a modal dialog and returns what DoModal returned. m_pProgressDlg stays set
// for the whole run because the worker finds the window to report to through ProgressWindow; it is
// deleted and nulled after DoModal.
INT_PTR CDlgSetEvn::RunProgress(UINT (*pfnTask)(LPVOID), UINT nTextId)
{
    m_strProgressText.LoadString(nTextId);
    if (m_pProgressDlg) {
        m_pProgressDlg->DestroyWindow();
        delete m_pProgressDlg;
        m_pProgressDlg = nullptr;
    }
    m_pProgressDlg = new CDlgInitProgress(this);
    m_pProgressDlg->m_strStatus = m_strProgressText;
    // The worker and its argument must be in place before DoModal, which does not return until the
    // dialog ends.
    m_pProgressDlg->SetWorker(pfnTask, this, THREAD_PRIORITY_NORMAL);
    SetNotify(FALSE);
    INT_PTR r = m_pProgressDlg->DoModal();
    SetNotify(TRUE);
    delete m_pProgressDlg;
    m_pProgressDlg = nullptr;
    return r;
}

// Sets no size: it finds the main window and keeps its thumbnail view in m_pMainThumbView. The
// refresh must stop when this returns FALSE, because it uses that pointer without another test.
BOOL CDlgSetEvn::SetThumbnailHeightAndWidth()
{
    HWND hMain = ::FindWindowW(L"DlgQorNeloClass", nullptr);
    if (!hMain) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgSetEvn::CreateJPEGThumbnailAndUpdateDB hwnd == NULL");
        return FALSE;
    }
    CDlgQorNelo* pDlg = dynamic_cast<CDlgQorNelo*>(CWnd::FromHandlePermanent(hMain));
    if (!pDlg || !pDlg->m_pThumbnailView) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgSetEvn::CreateJPEGThumbnailAndUpdateDB pDlg == NULL");
        return FALSE;
    }
    m_pMainThumbView = pDlg->m_pThumbnailView;
    return TRUE;
}

// A handle of the main window's event of a scan's pages stored, or null.
static HANDLE PagesStoredEvent()
{
    HWND hMain = ::FindWindowW(L"DlgQorNeloClass", nullptr);
    CDlgQorNelo* pMain = hMain ? dynamic_cast<CDlgQorNelo*>(CWnd::FromHandlePermanent(hMain)) : nullptr;
    HANDLE hEvent = nullptr;
    // The copy carries the SYNCHRONIZE right alone, so its holder can wait on the event but not
    // set it. It is independent of the main window's own handle and has to be closed by the
    // caller.
    if (pMain && pMain->m_hPagesStored)
        ::DuplicateHandle(::GetCurrentProcess(), pMain->m_hPagesStored, ::GetCurrentProcess(), &hEvent, SYNCHRONIZE,
                          FALSE, 0);
    return hEvent;
}

// The preview of the main window, when it is open with its views.
static CDlgPreview* OpenPreview()
{
    HWND hMain = ::FindWindowW(L"DlgQorNeloClass", nullptr);
    CDlgQorNelo* pMain = hMain ? dynamic_cast<CDlgQorNelo*>(CWnd::FromHandlePermanent(hMain)) : nullptr;
    CDlgPreview* pPreview = pMain ? pMain->m_pPreviewDlg : nullptr;
    if (!pPreview || !pPreview->m_hWnd || !pPreview->m_pPageView || !pPreview->m_pThumbView) return nullptr;
    return pPreview;
}

// Steps in order: refuse while the preview is busy, ask, find the thumbnail view, save the
// preview's edits, stop the connection, disable the preview, then run the task. The preview is
// looked up again after each stage that can run a message loop, since it may have been closed or
// opened meanwhile.
void CDlgSetEvn::OnBnClickedBtnUpdate()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgSetEvn::OnBnClickedBtnUpdate");
    // The refresh rebuilds the rows the preview's document has: a busy
    // preview is left to finish, and its edits are saved (or dropped) first.
    CDlgPreview* pPreview = OpenPreview();
    if (pPreview && (!pPreview->m_bIdle || !pPreview->m_bNoQuestion)) {
        if (CWnd* pPopup = pPreview->GetLastActivePopup()) pPopup->SetForegroundWindow();
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgSetEvn::OnBnClickedBtnUpdate preview busy");
        return;
    }
    SetNotify(FALSE);
    int r = CmnMessageBox(m_hWnd, MB_YESNO | MB_ICONINFORMATION, IDS_MSG_REFRESH_QUESTION, L"", FALSE);
    SetNotify(TRUE);
    if (r != IDYES) return;
    if (!SetThumbnailHeightAndWidth()) return;
    pPreview = OpenPreview();
    if (pPreview) {
        BOOL bEdited = FALSE;
        for (INT_PTR i = 0; i < pPreview->m_arrayImageInfo.GetCount(); ++i) {
            const CQorNeloImage& page = *pPreview->m_arrayImageInfo[i];
            // A page counts as edited when it is marked deleted or has a rotation other than 0.
            // One such page is enough to start the save.
            if (page.m_bPageDeleted || page.m_nRotation != 0) bEdited = TRUE;
        }
        if (bEdited) {
            pPreview->ShowWindow(SW_RESTORE);
            pPreview->ShowWindow(SW_SHOW);
            int nKeep = 0;
            pPreview->SavePic(&nKeep);
            if (nKeep == 1) return;   // Cancel, or too little space for the save
        }
    }
    CQorNeloApp* pApp = QorNeloApp();
    // Whether the scanner was connected is remembered in the thumbnail view as 1 or 0. When it was
    // not, the main window is told to stop connecting automatically; the message is sent, so it
    // has been handled before the refresh begins.
    if (pApp && pApp->m_bWifiConnect) {
        pApp->DisconnectToScannerSilent();
        m_pMainThumbView->m_bWasConnected = 1;
    } else {
        if (HWND hMain = ::FindWindowW(L"DlgQorNeloClass", nullptr)) ::SendMessageW(hMain, WM_STOP_AUTO_CONNECT, 0, 0);
        m_pMainThumbView->m_bWasConnected = 0;
    }
    // The preview takes no input while its document's rows are rebuilt.
    pPreview = OpenPreview();
    // Remembers whether this method does the disabling. A preview that was already disabled for
    // another reason is not enabled at the end.
    const BOOL bPreviewDisabled = pPreview && ::IsWindowEnabled(pPreview->m_hWnd);
    if (bPreviewDisabled) pPreview->EnableWindow(FALSE);
    // The pass begins once a scan's pages still being stored are stored.
    m_hPagesStored = PagesStoredEvent();
    RunProgress(&CDlgSetEvn::DoFileManageTask, IDS_UPDATING);
    if (m_hPagesStored) ::CloseHandle(m_hPagesStored);
    m_hPagesStored = nullptr;
    // The pointer is compared with the currently open preview before it is used, because the
    // preview could have gone while the progress dialog ran its message loop.
    if (bPreviewDisabled && OpenPreview() == pPreview) pPreview->EnableWindow(TRUE);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgSetEvn::OnBnClickedBtnUpdate");
}

void CDlgSetEvn::OnBnClickedBtnInit()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgSetEvn::OnBnClickedBtnInit");
    SetNotify(FALSE);
    int r = CmnMessageBox(m_hWnd, MB_YESNO | MB_ICONINFORMATION, IDS_MSG_INIT_QUESTION, L"", FALSE);
    SetNotify(TRUE);
    if (r != IDYES) return;
    CQorNeloApp* pApp = QorNeloApp();
    // The scanner is disconnected before the task starts deleting the data.
    if (pApp && pApp->m_bWifiConnect) pApp->DisconnectToScanner();
    if (RunProgress(&CDlgSetEvn::DoInitTask, IDS_INITIALIZING) != IDOK) {
        // The task never started: nothing else would report.
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgSetEvn::OnBnClickedBtnInit thread start failure");
        SetNotify(FALSE);
        if (CDlgSetEvnTab* pTab = SettingsWindow(this))
            pTab->ShowBox(m_hWnd, MB_OK | MB_ICONWARNING, IDS_MSG_INIT_FAILED, L"nelo_win_msg_03_002");
        else
            CmnMessageBox(m_hWnd, MB_OK | MB_ICONWARNING, IDS_MSG_INIT_FAILED, L"", FALSE);
        SetNotify(TRUE);
    }
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgSetEvn::OnBnClickedBtnInit");
}

// Runs on the worker thread and touches no controls. The success reported is that of
// DeleteAllData, carried in wParam; it is posted, so the worker can finish without waiting for the
// progress window to handle it.
UINT CDlgSetEvn::DoInitTask(LPVOID pParam)
{
    CDlgSetEvn* pPage = static_cast<CDlgSetEvn*>(pParam);
    CreateTable(QORDB_TABLE_TERMINAL);
    BOOL bResult = DeleteAllData();
    ::PostMessageW(pPage->ProgressWindow(), WM_MSG_PROGRESS_END, static_cast<WPARAM>(bResult), 0);
    return 0;
}

// On start it selects the folder passed as lpData, the start path of OnBnClickedBtnBrowse. On each
// selection change it resolves the item to a path and disables OK when IsBrowseFolderSelectable
// refuses it; items with no path count as null and are refused.
int CALLBACK CDlgSetEvn::BrowseCBProc(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData)
{
    if (uMsg == BFFM_INITIALIZED) {
        ::SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, lpData);
    } else if (uMsg == BFFM_SELCHANGED) {
        wchar_t szPath[MAX_PATH] = {};
        BOOL bPath = SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), szPath);
        LPCWSTR pszPath = bPath ? szPath : nullptr;
        if (!IsBrowseFolderSelectable(pszPath, DriveTypeOf(pszPath))) ::SendMessageW(hwnd, BFFM_ENABLEOK, 0, 0);
    }
    return 0;
}

// Repeats the folder browser until a usable folder is picked or the user cancels. The choice
// changes just the member and the field; it reaches the settings when CheckChange runs at OK.
void CDlgSetEvn::OnBnClickedBtnBrowse()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgSetEvn::OnBnClickedBtnBrowse");
    UpdateData(TRUE);
    wchar_t szStart[MAX_PATH] = {};
    // The stored text "99" stands for the user's documents folder, so it is resolved to a real
    // path for the browser to open at.
    if (m_strSaveFolder == L"99") SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, szStart);
    else wcsncpy_s(szStart, m_strSaveFolder, _TRUNCATE);
    CString strTitle;
    strTitle.LoadString(IDS_BROWSE_TITLE);
    SetNotify(FALSE);
    for (;;) {
        BROWSEINFOW bi = {};
        wchar_t szDisplay[MAX_PATH] = {};
        bi.hwndOwner = m_hWnd;
        bi.pszDisplayName = szDisplay;
        bi.lpszTitle = strTitle;
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        bi.lpfn = &CDlgSetEvn::BrowseCBProc;
        bi.lParam = reinterpret_cast<LPARAM>(szStart);
        PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
        if (!pidl) break;
        wchar_t szPath[MAX_PATH] = {};
        BOOL bPath = SHGetPathFromIDListW(pidl, szPath);
        // The list belongs to the caller. Freeing it as soon as the path is extracted covers both
        // the retry and the accepted case.
        CoTaskMemFree(pidl);
        size_t n = bPath ? wcslen(szPath) : 0;
        // A missing path counts as length 0. The limit matches IsBrowseFolderSelectable: 219
        // characters pass, 220 bring the warning, and the browser opens again at the same start
        // folder.
        if (n == 0 || n >= 220) {
            CDlgSetEvnTab* pTab = SettingsWindow(this);
            if (pTab) pTab->ShowBox(m_hWnd, MB_OK | MB_ICONWARNING, IDS_MSG_INVALID_FOLDER, L"nelo_win_msg_06_011");
            else CmnMessageBox(m_hWnd, MB_OK | MB_ICONWARNING, IDS_MSG_INVALID_FOLDER, L"", FALSE);
            continue;
        }
        m_strSaveFolder = szPath;
        UpdateData(FALSE);
        break;
    }
    SetNotify(TRUE);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgSetEvn::OnBnClickedBtnBrowse");
}

// Takes effect immediately after the question, without waiting for OK: the defaults are stored,
// loaded into g_Cfg and shown on the page.
void CDlgSetEvn::OnBnClickedBtnEvnsetDefault()
{
    CDlgSetEvnTab* pTab = SettingsWindow(this);
    SetNotify(FALSE);
    int r = pTab ? pTab->ShowBox(pTab->m_hWnd, MB_YESNO | MB_ICONINFORMATION, IDS_MSG_EVN_DEFAULT, L"nelo_win_msg_04_007")
                 : CmnMessageBox(m_hWnd, MB_YESNO | MB_ICONINFORMATION, IDS_MSG_EVN_DEFAULT, L"", FALSE);
    SetNotify(TRUE);
    if (r != IDYES) return;
    g_CfgMgr.SetEvnDefaultConfig();
    g_CfgMgr.LoadEvnConfig(&g_Cfg);
    GetSystemSettingsDatas();
    CmnCheckSaveFolder(g_Cfg.szSaveFolder);
    // g_CfgWork still holds the folder from before the reset, so it serves as the old value here.
    // When the folders differ the file rows are deleted, and the main window is told to rebuild
    // from the database if that succeeded.
    if (wcscmp(g_Cfg.szSaveFolder, g_CfgWork.szSaveFolder) != 0 && DeleteAllFileData()) {
        if (HWND hMain = ::FindWindowW(L"DlgQorNeloClass", nullptr)) ::SendMessageW(hMain, WM_UPDATE_WINDOW_BY_DB, 0, 0);
    }
}

// Handles the keys that the dialog manager would not route across the page's edge or through the
// read-only field. Without a settings window as parent, everything goes to the base class.
BOOL CDlgSetEvn::PreTranslateMessage(MSG* pMsg)
{
    CDlgSetEvnTab* pTab = SettingsWindow(this);
    // Alt+F arrives as a system key with the virtual key code 'F', whichever case is typed, and
    // jumps to the folder field.
    if (pTab && pMsg->message == WM_SYSKEYDOWN && pMsg->wParam == 'F' && m_bAltFocusFolder) {
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_EDT_SAVE_FOLDER));
        return TRUE;
    }
    if (pTab && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB) {
        HWND hFocus = ::GetFocus();
        const bool bShift = ::GetKeyState(VK_SHIFT) < 0;
        HWND hInit = ::GetDlgItem(m_hWnd, IDC_BTN_INIT), hFolder = ::GetDlgItem(m_hWnd, IDC_EDT_SAVE_FOLDER),
             hBrowse = ::GetDlgItem(m_hWnd, IDC_BTN_BROWSE);
        // Shift+Tab on the network warning box leaves the page backwards to the tab control; Tab
        // on the default button leaves it forwards to OK.
        if (bShift && hFocus == ::GetDlgItem(m_hWnd, IDC_CHK_NETWORK_WARNING)) {
            pTab->m_tabCtrl.SetFocus();
            return TRUE;
        }
        if (!bShift && hFocus == ::GetDlgItem(m_hWnd, IDC_BTN_EVN_DEFAULT)) {
            pTab->DropDefault(this, IDC_BTN_EVN_DEFAULT);
            pTab->m_btnOK.SetFocus();
            return TRUE;
        }
        // The read-only folder field is a stop between the initialise and browse buttons.
        HWND hNext = nullptr;
        if (hFocus == hInit && !bShift) hNext = hFolder;
        else if (hFocus == hFolder) hNext = bShift ? hInit : hBrowse;
        else if (hFocus == hBrowse && bShift) hNext = hFolder;
        if (hNext) {
            // Both neighbours lose the default frame first, so at most the button receiving the
            // focus shows it. The folder field is not a button and just takes the focus.
            pTab->DropDefault(this, IDC_BTN_INIT);
            pTab->DropDefault(this, IDC_BTN_BROWSE);
            if (hNext == hFolder) ::SetFocus(hFolder);
            else pTab->FocusAsDefault(this, hNext == hInit ? IDC_BTN_INIT : IDC_BTN_BROWSE);
            return TRUE;
        }
    }
    static const int kOwn[] = { IDC_BTN_EVN_DEFAULT, IDC_BTN_UPDATE, IDC_BTN_INIT, IDC_BTN_BROWSE };
    // Asked before the base class, so that Enter and Escape act on the settings window's buttons
    // and not on this page. The count must match kOwn.
    if (pTab && pTab->PageKey(this, pMsg, kOwn, 4)) return TRUE;
    return CDlgBase::PreTranslateMessage(pMsg);
}

// ---- power-off page ---------------------------------------------------------------

namespace {
struct PowerEntry { UINT nString; int nMinutes; };
// The order matters: GetSettingData selects by position in this table, and its loop and its
// fallback index 3 (15 minutes) rely on these five entries.
const PowerEntry kPowerEntries[] = {
    { IDS_POWER_NONE, 0 }, { IDS_POWER_5, 5 }, { IDS_POWER_10, 10 }, { IDS_POWER_15, 15 }, { IDS_POWER_60, 60 },
};
}

IMPLEMENT_DYNAMIC(CDlgSetPowerOff, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgSetPowerOff, CDlgBase)
    ON_BN_CLICKED(IDC_BTN_POWER_DEFAULT, OnBnClickedBtnSetPowerBackDefault)
END_MESSAGE_MAP()

CDlgSetPowerOff::CDlgSetPowerOff(CWnd* pParent) : CDlgBase(IDD_SET_POWER_OFF, pParent)
{
    SetHelpInfoId(CString(L"nelo_scr_power_setup"), CString(L"DIALOG"));
}

void CDlgSetPowerOff::DoDataExchange(CDataExchange* pDX)
{
    CDlgBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CMB_POWER_OFF, m_cmbPowerOff);
}

BOOL CDlgSetPowerOff::OnInitDialog()
{
    CDlgBase::OnInitDialog();
    InitControls();
    // Needs the filled list, so it must follow InitControls.
    GetSettingData();
    m_cmbPowerOff.SetFocus();
    return TRUE;
}

void CDlgSetPowerOff::InitControls()
{
    for (const PowerEntry& e : kPowerEntries) {
        CString s;
        s.LoadString(e.nString);
        // The minutes travel as item data at the index AddString returns, so CheckChange reads a
        // number without parsing text. The list must keep the table's order, since selection goes
        // by table index.
        m_cmbPowerOff.SetItemData(m_cmbPowerOff.AddString(s), static_cast<DWORD_PTR>(e.nMinutes));
    }
}

// Selects the entry with the stored minutes: 60 gives index 4. A value outside the table, such as
// 30, shows index 3, and OK would then store 15.
void CDlgSetPowerOff::GetSettingData()
{
    int nSel = 3;
    for (int i = 0; i < 5; ++i)
        if (kPowerEntries[i].nMinutes == g_Cfg.nPowerOffMinutes) nSel = i;
    m_cmbPowerOff.SetCurSel(nSel);
}

void CDlgSetPowerOff::CheckChange()
{
    int nSel = m_cmbPowerOff.GetCurSel();
    // With no selection GetCurSel is negative and the working value stays as it was.
    if (nSel >= 0) g_CfgWork.nPowerOffMinutes = static_cast<int>(m_cmbPowerOff.GetItemData(nSel));
}

// Resets the time to 5 minutes at once. Nothing is written when 5 is already in force; otherwise
// the store comes first, the connected mobile scanner is told next, and g_Cfg is reloaded even if
// the scanner refuses.
void CDlgSetPowerOff::OnBnClickedBtnSetPowerBackDefault()
{
    CDlgSetEvnTab* pTab = SettingsWindow(this);
    SetNotify(FALSE);
    int r = pTab ? pTab->ShowBox(pTab->m_hWnd, MB_YESNO | MB_ICONINFORMATION, IDS_MSG_POWER_DEFAULT, L"msg_powersetting_default")
                 : CmnMessageBox(m_hWnd, MB_YESNO | MB_ICONINFORMATION, IDS_MSG_POWER_DEFAULT, L"", FALSE);
    SetNotify(TRUE);
    if (r != IDYES) return;
    if (g_Cfg.nPowerOffMinutes != 5) {
        if (g_CfgMgr.SetPowerDefaultConfig()) {
            if (IsMobileConnected()) {
                HRESULT hr = VtCtlSetBatterySaveModeExN(5);
                if (hr != S_OK)
                    CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(hr),
                                     L"Error:CDlgSetPowerOff::OnBnClickedBtnSetPowerBackDefault VtCtlSetBatterySaveModeExN failure");
            }
            g_CfgMgr.LoadConfig(&g_Cfg);
        } else {
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1,
                             L"Error:CDlgSetPowerOff::OnBnClickedBtnSetPowerBackDefault SetPowerDefaultConfig failure");
        }
    }
    // Runs whether or not anything was stored, so a selection not yet confirmed is dropped: with 5
    // in force and 60 picked, the list goes back to 5.
    GetSettingData();
}

BOOL CDlgSetPowerOff::PreTranslateMessage(MSG* pMsg)
{
    CDlgSetEvnTab* pTab = SettingsWindow(this);
    if (pTab && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB) {
        HWND hFocus = ::GetFocus();
        const bool bShift = ::GetKeyState(VK_SHIFT) < 0;
        // The page's first and last stops hand the focus to the frame: Shift+Tab on the list goes
        // to the tab control, Tab on the default button to OK.
        if (bShift && hFocus == m_cmbPowerOff.m_hWnd) {
            pTab->m_tabCtrl.SetFocus();
            return TRUE;
        }
        if (!bShift && hFocus == ::GetDlgItem(m_hWnd, IDC_BTN_POWER_DEFAULT)) {
            pTab->DropDefault(this, IDC_BTN_POWER_DEFAULT);
            pTab->m_btnOK.SetFocus();
            return TRUE;
        }
    }
    static const int kOwn[] = { IDC_BTN_POWER_DEFAULT };
    if (pTab && pTab->PageKey(this, pMsg, kOwn, 1)) return TRUE;
    return CDlgBase::PreTranslateMessage(pMsg);
}
