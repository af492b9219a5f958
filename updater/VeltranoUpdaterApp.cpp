/*
 * Runs the updater from start to end: InitInstance prepares the environment, settles which
 * instance may work, checks for updates and shows the main window, and ExitInstance undoes this in
 * a fixed order. The settings read on the way decide whether the run is silent, so they are loaded
 * before the first step that may show an error. A second instance either hands over to the windows
 * of the first or takes its place. m_bHandOver carries that outcome to ExitInstance, which then
 * leaves the setup follow-ups alone. Free functions and callbacks reach the object through g_pApp.
 */
#include "updater/VeltranoUpdaterApp.h"
#include "updater/UpdateEngine.h"
#include <objbase.h>
#include <shellapi.h>
#include <atomic>
#include "common/VtUCommon.h"
#include "updater/CWaitingDlg.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUi.h"
#include "updater/VeltranoUpdaterDlg.h"
#include "updater/resource.h"

IMPLEMENT_DYNAMIC(CVeltranoUpdaterApp, CWinApp)

namespace {

CVeltranoUpdaterApp* g_pApp = nullptr;
// Atomic, so that the hook can be exchanged while another thread is in ShellOpen.
std::atomic<CVeltranoUpdaterApp::ShellOpenHook> g_pfnShellOpen{nullptr};
CString g_strHelpFile;

// The dialog context takes a plain function pointer, which cannot hold a member function, so this
// passes the call on to the object.
void SetForegroundThunk(HWND hWnd)
{
    if (g_pApp)
        g_pApp->SetForegroundEx(hWnd);
}

// A top-level window of the class (any title) that is visible; *phHidden receives a
// hidden one when no visible one exists.
HWND FindClassWindow(LPCWSTR pszClass, HWND hExclude, HWND* phHidden)
{
    // The EnumWindows callback cannot capture variables, so the search terms and results travel
    // through its LPARAM. Returning FALSE from the callback ends the search.
    struct Find { LPCWSTR cls; HWND exclude; HWND visible; HWND hidden; } f = {pszClass, hExclude, nullptr, nullptr};
    EnumWindows([](HWND h, LPARAM l) -> BOOL {
        Find* p = reinterpret_cast<Find*>(l);
        wchar_t cls[128] = {};
        GetClassNameW(h, cls, 128);
        if (h == p->exclude || wcscmp(cls, p->cls) != 0)
            return TRUE;
        if (IsWindowVisible(h)) {
            p->visible = h;
            return FALSE;
        }
        // Only the first hidden window is kept, and the search goes on because a visible one may
        // still follow. Both results can then be set, so callers test the visible one first.
        if (!p->hidden)
            p->hidden = h;
        return TRUE;
    }, reinterpret_cast<LPARAM>(&f));
    if (phHidden)
        *phHidden = f.hidden;
    return f.visible;
}

// A visible top-level window with exactly this title.
HWND FindVisibleTitled(LPCWSTR pszTitle, BOOL bVisibleOnly)
{
    struct Find { LPCWSTR title; BOOL visible; HWND found; } f = {pszTitle, bVisibleOnly, nullptr};
    EnumWindows([](HWND h, LPARAM l) -> BOOL {
        Find* p = reinterpret_cast<Find*>(l);
        // With bVisibleOnly FALSE hidden windows match as well, which the search for the
        // registration window uses.
        if (p->visible && !IsWindowVisible(h))
            return TRUE;
        wchar_t title[256] = {};
        GetWindowTextW(h, title, 256);
        if (wcscmp(title, p->title) == 0) {
            p->found = h;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

CString LoadText(UINT nId)
{
    CString s;
    s.LoadString(nId);
    return s;
}

}  // namespace

CVeltranoUpdaterApp* UpdaterApp()
{
    return g_pApp;
}

CCriticalSection& UpdaterInstallListLock()
{
    // Built on the first call, so it does not depend on the order in which global objects are
    // constructed.
    static CCriticalSection s_lock;
    return s_lock;
}

void CALLBACK UpdaterHelpCallback(LPHELPINFO lpHelpInfo)
{
    if (!lpHelpInfo || g_strHelpFile.IsEmpty())
        return;
    typedef HWND(WINAPI * PFN_HTMLHELP)(HWND, LPCWSTR, UINT, DWORD_PTR);
    // Loaded at the first help request and kept until the process ends. A failed load is
    // remembered too and not tried again.
    static HMODULE s_hHelp = LoadLibraryW(L"hhctrl.ocx");
    if (!s_hHelp)
        return;
    auto pfn = reinterpret_cast<PFN_HTMLHELP>(reinterpret_cast<void*>(GetProcAddress(s_hHelp, "HtmlHelpW")));
    if (pfn)
        pfn(nullptr, g_strHelpFile, 0x000F /* HH_HELP_CONTEXT */, lpHelpInfo->dwContextId);
}

void CVeltranoUpdaterApp::SetShellOpenHook(ShellOpenHook pfnHook)
{
    g_pfnShellOpen = pfnHook;
}

void CVeltranoUpdaterApp::ShellOpen(LPCWSTR pszTarget)
{
    // The pointer is loaded once, so the one tested is the one called even if the hook changes
    // meanwhile. A hook replaces the shell call completely.
    if (ShellOpenHook pfn = g_pfnShellOpen.load()) {
        pfn(pszTarget);
        return;
    }
    ShellExecuteW(nullptr, L"open", pszTarget, nullptr, nullptr, SW_SHOW);
}

// The named event resets itself and starts signalled: the first wait passes at once, and later
// ones block until it is set again. If the name exists already, the existing event is opened and
// keeps its state.
CVeltranoUpdaterApp::CVeltranoUpdaterApp()
    : m_hMutex(nullptr), m_bHandOver(FALSE), m_hFontUI(nullptr), m_hFontEmphasis(nullptr), m_hResource(nullptr),
      m_bResourceLoaded(FALSE), m_pElevatedInstaller(nullptr), m_pDownloadDlg(nullptr), m_pInstallDlg(nullptr),
      m_nUpdateCheckResult(0), m_nNewSoftCheckResult(0), m_bUpdatesFound(FALSE), m_bNewSoftFound(FALSE),
      m_bCheckRunning(FALSE), m_nStartMode(-1), m_nFromDVD(-1), m_bSetupRun(FALSE), m_bCallManager(FALSE),
      m_bSelfUpdated(FALSE), m_hDownloadInstallEvent(CreateEventW(nullptr, FALSE, TRUE, L"DOWNLOADINSTALL")),
      m_bInstallStarted(FALSE), m_bCountRecordWritten(FALSE), m_bComInitialised(FALSE)
{
    // Stays "-1" when the version cannot be read. The tests compare with "5.1" only, so an unknown
    // system is treated like the newer ones.
    m_strOSVersion = L"-1";
    g_pApp = this;
    UpdaterUiContext ui = {nullptr, nullptr, &SetForegroundThunk};
    UpdaterSetUiContext(ui);
}

CVeltranoUpdaterApp::~CVeltranoUpdaterApp()
{
    if (m_hDownloadInstallEvent)
        CloseHandle(m_hDownloadInstallEvent);
    if (m_hFontUI)
        DeleteObject(m_hFontUI);
    if (m_hFontEmphasis)
        DeleteObject(m_hFontEmphasis);
    // The context still holds copies of the font handles deleted above, so it is emptied before
    // g_pApp goes.
    UpdaterUiContext ui = {nullptr, nullptr, nullptr};
    UpdaterSetUiContext(ui);
    if (g_pApp == this)
        g_pApp = nullptr;
}

// Needs m_strCmdLine and m_bSetupRun, so it gives a proper answer only after step 7 of
// InitInstance. A setup run started with VTU_SWITCH_UPDATE is not silent.
BOOL CVeltranoUpdaterApp::IsSilentRun() const
{
    return m_strCmdLine == VTU_SWITCH_WATCHER || (m_bSetupRun && m_strCmdLine != VTU_SWITCH_UPDATE);
}

void CVeltranoUpdaterApp::ShowStartError(UINT nMessageId)
{
    VtUMessageBox(nullptr, IDS_UPDATER_TITLE, nMessageId, MB_ICONHAND | MB_SETFOREGROUND, UpdaterHelpCallback,
                  VtUGetHelpContext(nMessageId), 0, nullptr);
}

BOOL CVeltranoUpdaterApp::InitInstance()
{
    // 1. Rich text for the licence page; the localised resources.
    LoadLibraryW(L"riched20.dll");
    // m_bResourceLoaded records that the module has to be freed at exit. The fallback is the
    // program's own handle, which must not be freed.
    if (HMODULE hRes = VtULoadResourceModule(0)) {
        AfxSetResourceHandle(hRes);
        m_hResource = hRes;
        m_bResourceLoaded = TRUE;
    } else {
        m_hResource = AfxGetInstanceHandle();
    }

    // 2. OS version and command line.
    wchar_t szOS[32] = {};
    if (VtUGetOSVersionText(szOS))
        m_strOSVersion = szOS;
    m_strCmdLine = m_lpCmdLine ? m_lpCmdLine : L"";

    // 3. Let a second instance's messages through.
    if (m_strOSVersion != L"5.1") {
        typedef BOOL(WINAPI * PFN_FILTER)(UINT, DWORD);
        // Looked up at run time because Windows XP does not have this function. Without the filter
        // entries, newer systems block these messages when they come from a process with lower
        // rights.
        auto pfn = reinterpret_cast<PFN_FILTER>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilter")));
        if (pfn) {
            pfn(WM_UPDATER_END, 1 /* MSGFLT_ADD */);
            pfn(WM_UPDATER_RAISE, 1);
        }
    }

    // 4. Single instance.
    m_bHandOver = TRUE;
    m_hMutex = CreateMutexW(nullptr, TRUE, VTU_MUTEX_NAME);
    // GetLastError has to be read directly after CreateMutexW. For an existing mutex the request
    // for initial ownership is ignored, so this thread does not own it yet.
    if (m_hMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        // Leaving here keeps m_bHandOver TRUE, so ExitInstance does not run the follow-ups that
        // belong to the other instance.
        if (!ApplySecondInstanceRules())
            return FALSE;
    }
    m_bHandOver = FALSE;

    // 5. Fonts.
    CString face = LoadText(m_strOSVersion == L"5.1" ? IDS_FONT_XP : IDS_FONT_VISTA);
    VtUCreateFonts(face, &m_hFontUI, &m_hFontEmphasis);
    // Published again because the constructor could supply only the raise function; the fonts
    // exist from here on.
    UpdaterUiContext ui = {m_hFontUI, m_hFontEmphasis, &SetForegroundThunk};
    UpdaterSetUiContext(ui);

    // 6. Paths of the family's files.
    wchar_t szFamily[MAX_PATH] = {};
    VtUGetFamilyFolder(szFamily);
    m_strFamilyFolder = szFamily;
    m_strHistoryPath = m_strFamilyFolder + L"\\" UPD_HISTORY_FILE;
    m_strIniPath = m_strFamilyFolder + L"\\" VTU_SETTINGS_INI;
    m_strNewSoftAddPathIni = m_strFamilyFolder + L"\\" VTU_NEWSOFT_PATH_INI;
    m_strSetupIniPath = m_strFamilyFolder + L"\\" VTU_SETUP_INI;

    // 7. Setup information.
    if (VtUFileExists(m_strSetupIniPath)) {
        m_nStartMode = VtUIniReadInt(L"Common", L"StartMode", m_strSetupIniPath, -1);
        m_nFromDVD = VtUIniReadInt(L"Common", L"FromDVD", m_strSetupIniPath, -1);
        m_bSetupRun = m_nStartMode == 1 || m_nStartMode == 2;
    }

    // 8. Help file.
    CString helpValue = GetREGSZDataInfo(VTU_UPDATER_REGKEY, L"HelpFile");
    wchar_t szHelp[MAX_PATH] = {};
    if (VtUGetHelpFilePath(m_strFamilyFolder, helpValue, szHelp))
        g_strHelpFile = szHelp;

    // 9. Installed version.
    m_strUpdaterVersion = GetREGSZDataInfo(VTU_UPDATER_REGKEY, L"Version");
    if (m_strUpdaterVersion.IsEmpty() || !VtUIsVersionText(m_strUpdaterVersion)) {
        if (!IsSilentRun())
            ShowStartError(IDS_MSG_BAD_LOCAL_VERSION);
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::InitInstance: Online Update's version is failed.");
        return FALSE;
    }

    // 10. Download folder.
    if (!CreateSavePath()) {
        if (!IsSilentRun())
            ShowStartError(IDS_MSG_NO_PRIVILEGES);
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::InitInstance: Create downland folder is failed.");
        return FALSE;
    }

    // 11. The window class every updater dialog uses.
    UpdaterRegisterWindowClass();

    // 12. Mode dispatch.
    if (m_strCmdLine == VTU_SWITCH_NOCHECK) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::InitInstance: The mode is StartUpdateNoCheck.Show "
                              L"UserRegist and BasicGuide only.");
        ::PostQuitMessage(0);
        // The quit message is already queued, so the message loop ends at once, without an update
        // check or a main window.
        return TRUE;
    }
    BOOL bChecked;
    if (m_strCmdLine == VTU_SWITCH_WATCHER || (m_bSetupRun && m_strCmdLine != VTU_SWITCH_UPDATE)) {
        bChecked = CheckUpdateAndNew(nullptr, FALSE);
        if (!bChecked && m_bSetupRun && m_nFromDVD == 0)
            VtUMessageBox(nullptr, IDS_UPDATER_TITLE, IDS_MSG_ALREADY_INSTALLED, MB_ICONINFORMATION | MB_SETFOREGROUND,
                          UpdaterHelpCallback, 0, 0, nullptr);
    } else {
        CWaitingDlg* pWaiting = new CWaitingDlg(m_hFontUI);
        pWaiting->Start();
        BOOL bReady = pWaiting->WaitUntilReady();
        pWaiting->StartMarquee();
        // If the waiting dialog does not become ready, the check still runs, just without a dialog
        // to report to.
        bChecked = CheckUpdateAndNew(bReady ? pWaiting : nullptr, TRUE);
        pWaiting->StopMarquee();
        delete pWaiting;
    }
    if (!bChecked) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::InitInstance: Update check failed.");
        return FALSE;
    }

    // 13. COM for this thread.
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        m_bComInitialised = TRUE;
    else
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::InitInstance: UAC is initialize failed.");

    // 14. The main window, modal.
    RunMainWindow();
    ::PostQuitMessage(0);
    return TRUE;
}

BOOL CVeltranoUpdaterApp::RunMainWindow()
{
    CVeltranoUpdaterDlg dlg(m_arrNeedUpdate, m_arrOnlineUpdate, m_strCmdLine);
    // dlg lives on the stack, so the pointer is taken back before this function returns.
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    if (dlg.m_bHandOverRequested)
        m_bHandOver = TRUE;
    return TRUE;
}

// TRUE lets this instance carry on, FALSE makes it end. Window case 3 carries on because the
// hidden instance has been told to end; cases 1, 2, 4 and 5 leave the work to the window that was
// found.
BOOL CVeltranoUpdaterApp::ApplySecondInstanceRules()
{
    int nCase = ApplyWindowRules();
    if (nCase == 3)
        return TRUE;
    if (nCase != 0)
        return FALSE;
    // Case 6: the other instance may be starting or ending: wait for its mutex a while.
    DWORD w = WaitForSingleObject(m_hMutex, 10000);
    // WAIT_ABANDONED also makes this thread the owner: the earlier owner ended without releasing
    // the mutex.
    if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED)
        return TRUE;
    // The other instance may have opened its window during the wait of up to ten seconds, so the
    // rules are applied again before a process is ended.
    nCase = ApplyWindowRules();
    if (nCase == 3)
        return TRUE;
    if (nCase != 0)
        return FALSE;
    // Still no window: a stray process of this program holds the mutex.
    if (HANDLE hProcess = VtUFindProcess(VTU_EXE_NAME)) {
        wchar_t own[MAX_PATH] = {}, other[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, own, MAX_PATH);
        DWORD cch = MAX_PATH;
        // The process is ended only if it is not this one and runs from the same full path,
        // ignoring case. A program of the same name in another folder is left alone.
        if (GetProcessId(hProcess) != GetCurrentProcessId() && QueryFullProcessImageNameW(hProcess, 0, other, &cch) &&
            _wcsicmp(own, other) == 0) {
            TerminateProcess(hProcess, 0);
            // TerminateProcess returns before the process is gone, so its end is awaited first and
            // then the mutex it leaves behind. Both waits are limited, and the start goes on
            // whatever they return.
            WaitForSingleObject(hProcess, 5000);
            WaitForSingleObject(m_hMutex, 1000);
        }
        CloseHandle(hProcess);
    }
    UpdLogInfo(__LINE__, L"Info:CVeltranoUpdaterApp::InitInstance: Mutex is closed!");
    return TRUE;
}

// Returns the case that applied: 1 a visible updater window, 2 a hidden one beside a visible
// window with the updater's title, 3 a hidden one alone, 4 the setup window, 5 the registration
// window, 0 none. Updater windows are tested first, so they win over an open setup window.
int CVeltranoUpdaterApp::ApplyWindowRules()
{
    // With a switch other than the watcher's, on systems other than "5.1", this process raises the
    // window itself. Otherwise, as with an empty command line, it asks the running instance by
    // message.
    BOOL bRaiseHere = m_strOSVersion != L"5.1" && !m_strCmdLine.IsEmpty() && m_strCmdLine != VTU_SWITCH_WATCHER;
    HWND hHidden = nullptr;
    HWND hVisible = FindClassWindow(UPDATER_WINDOW_CLASS, nullptr, &hHidden);
    if (hVisible) {
        if (bRaiseHere)
            SetForegroundEx(hVisible);
        else
            ::PostMessageW(hVisible, WM_UPDATER_RAISE, 0, 0);
        return 1;
    }
    if (hHidden) {
        HWND hTitled = FindVisibleTitled(LoadText(IDS_UPDATER_TITLE), TRUE);
        if (hTitled) {
            if (bRaiseHere)
                VtUBringToFront(hTitled);
            else
                ::PostMessageW(hHidden, WM_UPDATER_RAISE, 0, reinterpret_cast<LPARAM>(hTitled));
            return 2;
        }
        ::PostMessageW(hHidden, WM_UPDATER_END, 1, 0);
        UpdLogInfo(__LINE__, L"Info :CVeltranoUpdaterApp::InitInstance: Mutex is closed!");
        return 3;
    }
    if (HWND hSetup = FindVisibleTitled(LoadText(IDS_SETUP_TITLE), TRUE)) {
        VtUBringToFront(hSetup);
        return 4;
    }
    if (HWND hReg = FindVisibleTitled(VTU_REGISTRATION_TITLE, FALSE)) {
        VtUBringToFront(hReg);
        return 5;
    }
    return 0;
}

void CVeltranoUpdaterApp::SetForegroundEx(HWND hWnd)
{
    // hWnd itself is excluded, so this finds a second visible updater window. Without one there is
    // no order to keep and hWnd is simply raised.
    HWND hOther = FindClassWindow(UPDATER_WINDOW_CLASS, hWnd, nullptr);
    if (!hOther) {
        VtUBringToFront(hWnd);
        return;
    }
    struct Walk { HWND w, o, dlgOfW, dlgOfO; } walk = {hWnd, hOther, nullptr, nullptr};
    EnumWindows([](HWND h, LPARAM l) -> BOOL {
        Walk* p = reinterpret_cast<Walk*>(l);
        wchar_t cls[32] = {};
        GetClassNameW(h, cls, 32);
        if (wcscmp(cls, L"#32770") != 0)
            return TRUE;
        // GW_OWNER gives the owner of a dialog, not a parent window. The first dialog owned by
        // either window ends the search, so at most one of the two results is set.
        HWND parent = GetWindow(h, GW_OWNER);
        if (parent == p->w) {
            p->dlgOfW = h;
            return FALSE;
        }
        if (parent == p->o) {
            p->dlgOfO = h;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&walk));
    // The window raised last ends on top, so the one that owns an open dialog comes second and its
    // dialog then gets the focus message. With no dialog open, hOther ends on top.
    if (walk.dlgOfW) {
        VtUBringToFront(hOther);
        VtUBringToFront(hWnd);
        ::PostMessageW(walk.dlgOfW, WM_SETFOCUS, 0, 0);
    } else if (walk.dlgOfO) {
        VtUBringToFront(hWnd);
        VtUBringToFront(hOther);
        ::PostMessageW(walk.dlgOfO, WM_SETFOCUS, 0, 0);
    } else {
        VtUBringToFront(hWnd);
        VtUBringToFront(hOther);
    }
}

BOOL CVeltranoUpdaterApp::CreateSavePath()
{
    wchar_t szTemp[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH, szTemp);
    // 0 means failure, and a value above MAX_PATH is the size that would have been needed. On
    // success the path ends with a backslash, so the folder name is appended directly.
    if (n > 0 && n <= MAX_PATH) {
        CString path = CString(szTemp) + VTU_SAVE_FOLDER;
        if (CreateDirectoryW(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
            // ERROR_ALREADY_EXISTS is also reported when a plain file has this name, so the
            // attributes must confirm a folder.
            DWORD attr = GetFileAttributesW(path);
            if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) {
                m_strSavePath = path;
                return TRUE;
            }
        }
    }
    UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::CreateSavePath: create directory is failed.");
    return FALSE;
}

int CVeltranoUpdaterApp::ExitInstance()
{
    // The engine's workers end first (they send to the windows), then the windows and their list.
    UpdaterEngineShutdown();
    delete m_pInstallDlg;
    m_pInstallDlg = nullptr;
    delete m_pDownloadDlg;
    m_pDownloadDlg = nullptr;
    // 1, 2. The installer object and COM.
    if (m_pElevatedInstaller) {
        // The object is released before CoUninitialize, because COM has to be running for the
        // call. COM is closed only if InitInstance opened it successfully.
        m_pElevatedInstaller->Release();
        m_pElevatedInstaller = nullptr;
    }
    if (m_bComInitialised) {
        CoUninitialize();
        m_bComInitialised = FALSE;
    }
    // 3. The follow-ups of a setup run.
    if (!m_bHandOver && !m_bSelfUpdated) {
        if (m_bSetupRun && m_nFromDVD == 1) {
            LaunchUserRegister();
            LaunchManualOpen();
        }
        // The file is what marks a setup run, so removing it keeps the next start from being taken
        // for one. A hand-over or a self-update leaves it in place.
        if (!m_strSetupIniPath.IsEmpty() && VtUFileExists(m_strSetupIniPath) && !VtUDeleteFile(m_strSetupIniPath))
            UpdLogWarning(__LINE__, L"Warning:CVeltranoUpdaterApp::ExitInstance: file is not deleted.path:" +
                                        m_strSetupIniPath);
    }
    // 4. The scanner driver's monitor after an installation.
    if (m_bCallManager)
        CallVeltranoManager();
    // 5. The single-instance mutex.
    if (m_hMutex) {
        // Released only after the follow-ups, so a new instance waiting for the mutex does not
        // start in the middle of them. After window case 3 this thread may not own it; the release
        // then fails and the handle is still closed.
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    // 6. Relation lists.
    for (INT_PTR i = 0; i < m_arrNeedUpdate.GetSize(); ++i)
        m_arrNeedUpdate[i].Clear();
    if (m_bCheckRunning)
        for (INT_PTR i = 0; i < m_arrNeedNewInstall.GetSize(); ++i)
            m_arrNeedNewInstall[i].Clear();
    for (INT_PTR i = 0; i < m_arrOnlineUpdate.GetSize(); ++i)
        m_arrOnlineUpdate[i].Clear();
    // 7. Windows still present.
    delete m_pInstallDlg;
    m_pInstallDlg = nullptr;
    delete m_pDownloadDlg;
    m_pDownloadDlg = nullptr;
    // 8. The localised resources.
    if (m_bResourceLoaded) {
        // Resource lookups are pointed back at the program before the module is unloaded, so that
        // none of them uses a freed handle.
        AfxSetResourceHandle(AfxGetInstanceHandle());
        FreeLibrary(m_hResource);
        m_bResourceLoaded = FALSE;
    }
    m_hResource = nullptr;
    return CWinApp::ExitInstance();
}
