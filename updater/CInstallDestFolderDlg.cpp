/*
 * Runs the page on which the user picks the folder for newly installed software. The page starts
 * with the Program Files folder, lets the shell's folder dialog replace it, and copies each choice
 * to the application object. Moving on needs a write test and then a disk space test to pass,
 * after which the page hides and opens the licence page. Going back shows the parent window again,
 * while closing asks first and then posts an end message to that parent.
 */
#include "updater/CInstallDestFolderDlg.h"
#include <shlwapi.h>
#include "common/VtUCommon.h"
#include "updater/CLicenseDlg.h"
#include "updater/ElevatedInstaller.h"
#include "updater/InstallChecks.h"
#include "updater/UpdateEngine.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUi.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/resource.h"

IMPLEMENT_DYNAMIC(CInstallDestFolderDlg, CDialog)

BEGIN_MESSAGE_MAP(CInstallDestFolderDlg, CDialog)
    ON_BN_CLICKED(IDC_DEST_BACK, OnBnClickedButtonFolderBack)
    ON_BN_CLICKED(IDC_DEST_NEXT, OnBnClickedButtonFolderNext)
    ON_BN_CLICKED(IDC_DEST_CANCEL, OnBnClickedButtonFolderCancel)
    ON_BN_CLICKED(IDC_DEST_BROWSE, OnBnClickedButtonFolderReference)
END_MESSAGE_MAP()

namespace {
// Shared by all instances; while it is null, the browse button uses the shell's dialog.
CInstallDestFolderDlg::BrowseHook g_pfnBrowse = nullptr;

CString ProgramFilesFolder()
{
    // The buffer starts zeroed, so a failed query gives an empty string. The last argument, FALSE,
    // means the folder is not created.
    wchar_t szPath[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, szPath, CSIDL_PROGRAM_FILES, FALSE);
    return szPath;
}

// The shell's folder dialog; FALSE when cancelled.
BOOL BrowseForFolder(HWND hOwner, LPCWSTR pszTitle, LPCWSTR pszInitial, LPWSTR pszChosen)
{
    IMalloc* pMalloc = nullptr;
    if (FAILED(SHGetMalloc(&pMalloc)) || !pMalloc)
        return FALSE;
    BROWSEINFOW bi = {};
    bi.hwndOwner = hOwner;
    bi.lpszTitle = pszTitle;
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.lpfn = CInstallDestFolderDlg::BrowseCBProc;
    // Arrives in BrowseCBProc as lpData, so the string must stay valid until the dialog returns.
    bi.lParam = reinterpret_cast<LPARAM>(pszInitial);
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    BOOL bChosen = FALSE;
    if (pidl) {
        // pszChosen must hold MAX_PATH characters. An item without a file system path yields
        // FALSE, which the caller treats like a cancel.
        bChosen = SHGetPathFromIDListW(pidl, pszChosen);
        // The shell allocated the item list and the caller owns it, so it goes back through the
        // shell's allocator.
        pMalloc->Free(pidl);
    }
    pMalloc->Release();
    return bChosen;
}
}  // namespace

void CInstallDestFolderDlg::SetBrowseHook(BrowseHook pfn)
{
    g_pfnBrowse = pfn;
}

CInstallDestFolderDlg::CInstallDestFolderDlg(CWnd* pParent)
    : CDialog(IDD_DESTFOLDER_DIALOG, pParent), m_pParent(pParent)
{
}

CInstallDestFolderDlg::~CInstallDestFolderDlg()
{
    // The licence page holds a pointer to this page in m_pPrevPage, so it goes first.
    delete m_pLicenseDlg;
    if (m_hWnd)
        DestroyWindow();
}

void CInstallDestFolderDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DEST_FOLDER, m_strDestFolder);
}

BOOL CInstallDestFolderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdaterSetDialogIcons(m_hWnd);
    m_hIcon = reinterpret_cast<HICON>(SendMessage(WM_GETICON, ICON_BIG));
    UpdaterApplyFont(m_hWnd, UpdaterGetUiContext().hFontUI);
    SetDefaultInstallPath();
    // Centred on the main window.
    UpdaterCentreOn(m_hWnd, m_pParent ? m_pParent->GetSafeHwnd() : nullptr);
    VtUBringToFront(m_hWnd);
    return FALSE;
}

LRESULT CInstallDestFolderDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Caught before the shared handler and the base class, so that closing always passes through
    // the confirmation question.
    if (message == WM_CLOSE) {
        CloseFolderWindow();
        return 0;
    }
    if (UpdaterDialogMessage(m_hWnd, message, wParam, lParam))
        return 0;
    return CDialog::WindowProc(message, wParam, lParam);
}

void CInstallDestFolderDlg::SetDefaultInstallPath()
{
    m_strDestFolder = ProgramFilesFolder();
    if (CVeltranoUpdaterApp* pApp = UpdaterApp())
        pApp->m_strDestFolder = m_strDestFolder;
    UpdateData(FALSE);
}

int CALLBACK CInstallDestFolderDlg::BrowseCBProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData)
{
    // lpData is the starting path; TRUE tells the dialog that it is a string and not an item list.
    if (uMsg == BFFM_INITIALIZED) {
        ::SendMessageW(hWnd, BFFM_SETSELECTIONW, TRUE, lpData);
    } else if (uMsg == BFFM_SELCHANGED) {
        wchar_t szPath[MAX_PATH] = {};
        if (!SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), szPath) ||
            !UpdaterIsUsableInstallFolder(szPath))
            ::SendMessageW(hWnd, BFFM_ENABLEOK, 0, 0);
    }
    return 0;
}

void CInstallDestFolderDlg::OnBnClickedButtonFolderReference()
{
    UpdateData(TRUE);
    // Room for 292 characters and the terminator; longer text is cut. An empty field starts the
    // dialog at Program Files instead.
    wchar_t szInitial[293] = {};
    ::GetDlgItemTextW(m_hWnd, IDC_DEST_FOLDER, szInitial, 293);
    if (!szInitial[0])
        lstrcpynW(szInitial, ProgramFilesFolder(), 293);
    CString title = UpdaterLoadText(IDS_BROWSE_TITLE);
    // Limits the title to 259 characters: one of 300 loses its last 41.
    if (title.GetLength() > 259)
        title = title.Left(259);
    wchar_t szChosen[MAX_PATH] = {};
    BOOL bChosen = g_pfnBrowse ? g_pfnBrowse(m_hWnd, title, szInitial, szChosen)
                               : BrowseForFolder(m_hWnd, title, szInitial, szChosen);
    if (!bChosen)
        return;
    m_strDestFolder.Format(L"%s", szChosen);
    UpdateData(FALSE);
    if (CVeltranoUpdaterApp* pApp = UpdaterApp())
        pApp->m_strDestFolder = m_strDestFolder;
}

BOOL CInstallDestFolderDlg::IsFolderRW(const CString& strFolder)
{
    CString probe;
    // For "C:\Program Files" the tested path is "C:\Program Files\vtu". A result of 0 means
    // success; without an application object the folder counts as not writable.
    probe.Format(L"%s\\%s", strFolder.GetString(), L"vtu");
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    if (pApp && ElevatedTestFolderWrite(pApp->m_pElevatedInstaller, probe) == 0)
        return TRUE;
    CString line;
    line.Format(L"Error::CInstallDestFolderDlg::IsFolderRW:The folder is no access.[%s]", strFolder.GetString());
    UpdLogError(__LINE__, line);
    return FALSE;
}

BOOL CInstallDestFolderDlg::CheckDiskSpaceEnough()
{
    // Without a download list or application object there is nothing to measure, so the test does
    // not hold the user up.
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    if (!m_pDownloadList || !pApp)
        return TRUE;
    CString manual = pApp->GetREGSZDataInfo(L"SOFTWARE\\Qor\\Veltrano Manual", L"InstallPath");
    return UpdaterCheckNewSoftDiskSpace(*m_pDownloadList, pApp->GetSavePath(), m_strDestFolder, manual, nullptr);
}

void CInstallDestFolderDlg::OnBnClickedButtonFolderNext()
{
    if (!IsFolderRW(m_strDestFolder)) {
        VtUMessageBox(m_hWnd, IDS_UPDATER_TITLE, IDS_MSG_FOLDER_NOT_WRITABLE, MB_ICONEXCLAMATION, nullptr, 0, 0,
                      nullptr);
        return;
    }
    if (!CheckDiskSpaceEnough()) {
        VtUMessageBox(m_hWnd, IDS_UPDATER_TITLE, IDS_MSG_NO_DISK_SPACE, MB_ICONSTOP, UpdaterHelpCallback,
                      VtUGetHelpContext(IDS_MSG_NO_DISK_SPACE), 0, nullptr);
        UpdLogError(__LINE__, L"Error:CInstallDestFolderDlg::OnBnClickedButtonFolderNext: not enough Disk space.");
        return;
    }
    ShowWindow(SW_HIDE);
    // The licence page is rebuilt on each pass, so it gets the current list and at most one
    // exists.
    delete m_pLicenseDlg;
    m_pLicenseDlg = new CLicenseDlg(m_pParent);
    // Set before Create, because the dialog's initialisation already runs inside that call.
    m_pLicenseDlg->m_pPrevPage = this;
    m_pLicenseDlg->SetDownloadList(m_pDownloadList);
    m_pLicenseDlg->Create(IDD_LICENSE_DIALOG, m_pParent);
    m_pLicenseDlg->ShowWindow(SW_SHOW);
}

void CInstallDestFolderDlg::OnBnClickedButtonFolderBack()
{
    ShowWindow(SW_HIDE);
    if (m_pParent && m_pParent->GetSafeHwnd()) {
        VtUBringToFront(m_pParent->GetSafeHwnd());
        m_pParent->ShowWindow(SW_SHOW);
    }
}

void CInstallDestFolderDlg::CloseFolderWindow()
{
    // Any answer but Yes leaves the page open with nothing saved.
    if (VtUMessageBox(m_hWnd, IDS_CANCEL_CAPTION, IDS_ASK_CANCEL_UPDATE, MB_YESNO | MB_ICONEXCLAMATION,
                      UpdaterHelpCallback, 0, 0, nullptr) != IDYES)
        return;
    if (CVeltranoUpdaterApp* pApp = UpdaterApp())
        pApp->SaveUpdateHistroy();
    // Posted, not sent, so this handler returns without waiting for the parent to act on it; the
    // history is saved before that.
    if (m_pParent && m_pParent->GetSafeHwnd())
        ::PostMessageW(m_pParent->GetSafeHwnd(), WM_UPDATER_END, 0, 0);
}
