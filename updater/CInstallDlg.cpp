/*
 * Carries out the last stage of an update. The install window starts a worker on a list of items
 * and is then driven by the engine's messages, which arrive in its WindowProc: the item being
 * installed, a failed item, everything finished. At the finish it looks in the registry for a
 * pending restart and opens either the restart question or the completion window. Both of these
 * end by posting WM_UPDATER_END to the common parent window. The lookups in the list that follow a
 * message take UpdaterInstallListLock.
 */
#include "updater/CInstallDlg.h"
#include <commctrl.h>
#include "common/VtUCommon.h"
#include "updater/CDownloadDlg.h"
#include "updater/CHttpDownLoad.h"
#include "updater/InstallRules.h"
#include "updater/UpdateEngine.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUi.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/resource.h"

IMPLEMENT_DYNAMIC(CInstallDlg, CDialog)
IMPLEMENT_DYNAMIC(CRestartConfrimDlg, CDialog)
IMPLEMENT_DYNAMIC(CInstallCompletedDlg, CDialog)

BEGIN_MESSAGE_MAP(CInstallDlg, CDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CRestartConfrimDlg, CDialog)
    ON_BN_CLICKED(IDC_RESTART_NOW, OnButtonRestart)
    ON_BN_CLICKED(IDC_RESTART_LATER, OnButtonNoRestart)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CInstallCompletedDlg, CDialog)
    ON_BN_CLICKED(IDC_COMPLETE_BUTTON, OnButtonCompleted)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {
// Windows runs the values of this key once after a restart and removes them, so a value still here
// means that its restart has not happened yet.
const wchar_t kRunOnceKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Posts rather than sends, so the button handler that calls this returns before the parent acts on
// the message. Without a parent window nothing is posted.
void PostEnd(CWnd* pParent)
{
    if (pParent && pParent->GetSafeHwnd())
        ::PostMessageW(pParent->GetSafeHwnd(), WM_UPDATER_END, 0, 0);
}
}

// ---- Install window ----

CInstallDlg::CInstallDlg(CWnd* pParent) : CDialog(IDD_INSTALL_DIALOG, pParent), m_pParent(pParent)
{
}

// The two closing windows go first, then this window, and the list last, only if SetInstallList
// handed over its ownership. The worker was given this object's pointer in OnInitDialog.
CInstallDlg::~CInstallDlg()
{
    delete m_pRestartDlg;
    delete m_pCompletedDlg;
    if (m_hWnd)
        DestroyWindow();
    if (m_bOwnList)
        delete m_pInstallList;
}

BOOL CInstallDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdaterSetDialogIcons(m_hWnd);
    UpdaterApplyFont(m_hWnd, UpdaterGetUiContext().hFontUI);
    UpdaterMoveToWorkAreaCorner(m_hWnd);
    // The marquee style has to be on the bar before PBM_SETMARQUEE can start the movement. The bar
    // shows activity, not a percentage; 20 is the time between steps in milliseconds.
    HWND hBar = ::GetDlgItem(m_hWnd, IDC_INSTALL_PROGRESS);
    ::SetWindowLongW(hBar, GWL_STYLE, ::GetWindowLongW(hBar, GWL_STYLE) | PBS_MARQUEE);
    ::SendMessageW(hBar, PBM_SETMARQUEE, TRUE, 20);
    CString fmt = UpdaterLoadText(IDS_INSTALLING);
    CString text;
    // The text starts at item 1 before the worker has reported anything; WM_ENGINE_INSTALLING
    // replaces it later. A missing list counts as 0 items.
    text.Format(fmt.GetString(), 1, m_pInstallList ? static_cast<int>(m_pInstallList->GetSize()) : 0);
    ::SetDlgItemTextW(m_hWnd, IDC_INSTALL_TEXT, text);
    // Set before the worker starts, so code running on that thread finds the flag already set.
    UpdaterApp()->m_bInstallStarted = TRUE;
    UpdaterEngineWake();
    UpdaterEngineStartWorker(&CHttpDownLoad::InstallThread, this);
    VtUBringToFront(m_hWnd);
    return TRUE;
}

// Works on a copy of the list, so that the lock is held only for copying and not during the
// registry reads. An empty or missing list gives FALSE.
BOOL CInstallDlg::IsRunOnceInstallPending()
{
    CUpdateInfoArray copy;
    {
        CSingleLock lock(&UpdaterInstallListLock(), TRUE);
        if (m_pInstallList)
            copy.Copy(*m_pInstallList);
    }
    for (INT_PTR i = 0; i < copy.GetSize(); ++i) {
        const CString id = copy[i].GetId();
        CString name = UpdaterRunOnceValueName(id, CVeltranoUpdaterApp::IsVeltranoManual(id));
        // No value name means that there is nothing to look up for this item.
        if (name.IsEmpty())
            continue;
        // Built afresh for each item, so that the size and text of the previous read do not carry
        // over.
        VTU_REG_VALUE value = {};
        value.pszValueName = name;
        value.dwType = REG_SZ;
        value.cbData = sizeof(value.szData);
        // The suite's installers are 32-bit programs: their values are in the 32-bit
        // view; a 64-bit installer writes the native one.
        LONG l = VtURegReadStringInView(&value, HKEY_LOCAL_MACHINE, kRunOnceKey, KEY_WOW64_32KEY);
        // The native view is tried only when the 32-bit view has no such value; another error
        // there is kept as the result.
        if (l == ERROR_FILE_NOT_FOUND)
            l = VtURegReadString(&value, HKEY_LOCAL_MACHINE, kRunOnceKey);
        // ERROR_MORE_DATA is not worth a warning: the value exists and is merely longer than the
        // buffer, and its text is not used here. Other errors are logged, but the code still goes
        // to UpdaterRunOnceResultPending for the decision.
        if (l != ERROR_SUCCESS && l != ERROR_MORE_DATA && l != ERROR_FILE_NOT_FOUND)
            UpdLogWarning(__LINE__, L"Warning:CInstallDlg::IsRunOnceInstallPending: the restart value is unreadable:" +
                                        name);
        // One pending item is enough, so the remaining ones are not read.
        if (UpdaterRunOnceResultPending(l))
            return TRUE;
    }
    return FALSE;
}

// A running installation cannot be dismissed: closing only flashes the window, and OnOK and
// OnCancel do nothing.
void CInstallDlg::OnClose()
{
    FlashWindow(m_hWnd, TRUE);
}

LRESULT CInstallDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    switch (message) {
    case WM_ENGINE_INSTALLING: {
        CString fmt = UpdaterLoadText(IDS_INSTALLING);
        CString text;
        // lParam is the item's index from zero: with lParam 1 and three items the text gets the
        // numbers 2 and 3.
        text.Format(fmt.GetString(), static_cast<int>(lParam) + 1, m_pInstallList ? static_cast<int>(m_pInstallList->GetSize()) : 0);
        ::SetDlgItemTextW(m_hWnd, IDC_INSTALL_TEXT, text);
        return 0;
    }
    case WM_ENGINE_ALL_INSTALLED: {
        // This result alone chooses the window that follows. Either one is created under
        // m_pParent, which is also where it posts the end message.
        BOOL bRestart = IsRunOnceInstallPending();
        ShowWindow(SW_HIDE);
        if (pApp->m_pDownloadDlg && pApp->m_pDownloadDlg->GetSafeHwnd())
            pApp->m_pDownloadDlg->ShowWindow(SW_HIDE);
        if (bRestart) {
            delete m_pRestartDlg;
            m_pRestartDlg = new CRestartConfrimDlg(m_pParent);
            m_pRestartDlg->Create(IDD_RESTART_DIALOG, m_pParent);
            m_pRestartDlg->ShowWindow(SW_SHOW);
        } else {
            delete m_pCompletedDlg;
            m_pCompletedDlg = new CInstallCompletedDlg(m_pParent);
            m_pCompletedDlg->Create(IDD_COMPLETED_DIALOG, m_pParent);
            m_pCompletedDlg->ShowWindow(SW_SHOW);
        }
        return 0;
    }
    case WM_ENGINE_INSTALL_FAILED: {
        CString title;
        {
            // The title is copied under the lock, which is released before the message box opens;
            // otherwise the list would stay locked until the user answers. An index outside the
            // list leaves the title empty.
            CSingleLock lock(&UpdaterInstallListLock(), TRUE);
            if (m_pInstallList && lParam >= 0 && lParam < m_pInstallList->GetSize())
                title = m_pInstallList->GetAt(lParam).GetTitle();
        }
        UINT nText = wParam == ENGINE_FAIL_SIGNATURE ? IDS_MSG_NOT_SIGNED : IDS_MSG_INSTALL_FAILED;
        // The event stays reset while the box is open, so a thread waiting on it is held until the
        // user has answered.
        ResetEvent(pApp->m_hDownloadInstallEvent);
        VtUMessageBox(nullptr, IDS_UPDATER_TITLE, nText, MB_ICONERROR, UpdaterHelpCallback, VtUGetHelpContext(nText), 0,
                      title.GetString(), nullptr);
        SetEvent(pApp->m_hDownloadInstallEvent);
        return 0;
    }
    case WM_UPDATER_RAISE:
        UpdaterDialogMessage(m_hWnd, message, wParam, lParam);
        return 0;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// ---- Restart question ----

CRestartConfrimDlg::CRestartConfrimDlg(CWnd* pParent) : CDialog(IDD_RESTART_DIALOG, pParent), m_pParent(pParent)
{
}

CRestartConfrimDlg::~CRestartConfrimDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CRestartConfrimDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdaterSetDialogIcons(m_hWnd);
    UpdaterApplyFont(m_hWnd, UpdaterGetUiContext().hFontUI);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_RESTART_NOW));
    if (UpdaterGetUiContext().pfnSetForegroundEx)
        UpdaterGetUiContext().pfnSetForegroundEx(m_hWnd);
    // FALSE keeps the focus on the restart button set above; TRUE would let the dialog manager
    // choose the control.
    return FALSE;
}

LRESULT CRestartConfrimDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (UpdaterDialogMessage(m_hWnd, message, wParam, lParam))
        return 0;
    return CDialog::WindowProc(message, wParam, lParam);
}

void CRestartConfrimDlg::OnButtonRestart()
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    // The conditions are evaluated in order: StartUpdate is written only if the ini file exists,
    // m_bSetupRun is set and m_nFromDVD is 1. The error is logged only when that write itself
    // fails.
    if (VtUFileExists(pApp->m_strSetupIniPath) && pApp->m_bSetupRun && pApp->m_nFromDVD == 1 &&
        !VtUIniWriteInt(L"Common", L"StartUpdate", 1, pApp->m_strSetupIniPath))
        UpdLogError(__LINE__, L"Error:CRestartConfrimDlg::OnButtonRestart: StartUpdate is not written.");
    // Windows demands this privilege for a restart, and a process normally holds it disabled, so
    // it is switched on in the process token first.
    HANDLE hToken = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &hToken)) {
        TOKEN_PRIVILEGES tp = {};
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &tp.Privileges[0].Luid))
            AdjustTokenPrivileges(hToken, FALSE, &tp, 0, nullptr, nullptr);
        CloseHandle(hToken);
    }
    // Programs that hang are closed; the others may still refuse.
    if (!UpdaterReboot(EWX_REBOOT | EWX_FORCEIFHUNG,
                       SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION | SHTDN_REASON_FLAG_PLANNED))
        UpdLogError(__LINE__, L"Error:CRestartConfrimDlg::OnButtonRestart: the restart is refused.",
                    static_cast<int>(GetLastError()));
    // Reached after a refused restart too: the refusal is logged and the updater still ends.
    if (m_pParent) {
        EndDialog(IDOK);
        PostEnd(m_pParent);
    }
}

void CRestartConfrimDlg::OnButtonNoRestart()
{
    if (m_pParent) {
        EndDialog(IDOK);
        PostEnd(m_pParent);
    }
}

// Closing the window counts as choosing to restart later, as does OnCancel.
void CRestartConfrimDlg::OnClose()
{
    OnButtonNoRestart();
}

// ---- Completion window ----

CInstallCompletedDlg::CInstallCompletedDlg(CWnd* pParent) : CDialog(IDD_COMPLETED_DIALOG, pParent), m_pParent(pParent)
{
}

CInstallCompletedDlg::~CInstallCompletedDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CInstallCompletedDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdaterSetDialogIcons(m_hWnd);
    const UpdaterUiContext& ui = UpdaterGetUiContext();
    UpdaterApplyFont(m_hWnd, ui.hFontUI);
    // Comes after the general font, so the heading keeps the emphasised one.
    if (ui.hFontEmphasis)
        ::SendDlgItemMessageW(m_hWnd, IDC_COMPLETED_HEADING, WM_SETFONT, reinterpret_cast<WPARAM>(ui.hFontEmphasis), TRUE);
    RECT rc = {};
    ::GetWindowRect(m_hWnd, &rc);
    // Centres the window on the primary screen: 400 pixels wide on a 1920 pixel screen gives a
    // left edge of 960 - 200 = 760.
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    ::SetWindowPos(m_hWnd, nullptr, GetSystemMetrics(SM_CXSCREEN) / 2 - cx / 2, GetSystemMetrics(SM_CYSCREEN) / 2 - cy / 2,
                   0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (ui.pfnSetForegroundEx)
        ui.pfnSetForegroundEx(m_hWnd);
    return TRUE;
}

LRESULT CInstallCompletedDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (UpdaterDialogMessage(m_hWnd, message, wParam, lParam))
        return 0;
    return CDialog::WindowProc(message, wParam, lParam);
}

// The button, OnOK, OnCancel and OnClose all lead here, so each way out posts the end message.
void CInstallCompletedDlg::OnButtonCompleted()
{
    if (m_pParent) {
        EndDialog(IDOK);
        PostEnd(m_pParent);
    }
}
