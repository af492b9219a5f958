/*
 * Shows whether logging is normal or detailed and starts one of two helper programs that lie
 * beside the running executable. Both start buttons first look for the helper's open window and
 * raise it; only when none is found do they go through StartSupportProgram. The level text is
 * loaded when the dialog opens and again when WM_CHANGE_LOGMODE_END arrives. PreTranslateMessage
 * routes Escape and Enter to the same handlers as the mouse clicks.
 */
#include "app/DlgSystemDebug.h"
#include "app/QorNeloApp.h"
#include "app/SupportChecks.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include <commctrl.h>
#include <shellapi.h>

#define LOG_SOURCE L".\\DlgSystemDebug"

BOOL (*CDlgSystemDebug::s_pfnIsCurUserAdmin)() = &IsCurUserAdmin;

BEGIN_MESSAGE_MAP(CDlgSystemDebug, CDlgBase)
    ON_BN_CLICKED(IDC_BTN_LOGCHANGE, OnBnClickedBtnLogchange)
    ON_BN_CLICKED(IDC_BTN_COLLECT, OnBnClickedBtnCollect)
    ON_BN_CLICKED(IDC_BTN_SYSTEM_DEBUG_CANCEL, OnBnClickedBtnSystemDebugCancel)
    ON_BN_CLICKED(IDC_BTN_SYSTEM_DEBUG_HELP, OnBnClickedBtnSystemDebugHelp)
    ON_MESSAGE(WM_CHANGE_LOGMODE_END, OnChangeLogmodeEnd)
END_MESSAGE_MAP()

namespace {
// Does nothing without an application object. Both start handlers bracket their work with FALSE
// and TRUE, so the flag ends as TRUE whatever it was before.
void SetNotifyState(BOOL bState)
{
    if (CQorNeloApp* pApp = QorNeloApp()) pApp->m_bNotifyState = bState;
}
}

CDlgSystemDebug::CDlgSystemDebug() : CDlgBase(IDD_SYSTEM_DEBUG, nullptr)
{
    SetHelpInfoId(CString(L"nelo_win_scr_investigation"), CString(L"DIALOG"));
}

CDlgSystemDebug::~CDlgSystemDebug() = default;

void CDlgSystemDebug::DoDataExchange(CDataExchange* pDX)
{
    CDlgBase::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EDT_LOGLEVEL, m_strLogLevel);
    DDX_Control(pDX, IDC_BTN_LOGCHANGE, m_btnLogChange);
    DDX_Control(pDX, IDC_BTN_COLLECT, m_btnCollect);
}

BOOL CDlgSystemDebug::OnInitDialog()
{
    CDlgBase::OnInitDialog();
    // The shield matches the administrator check in StartSupportProgram. Setting it needs window
    // handles, so both buttons must already be attached by the data exchange.
    for (CButton* p : { &m_btnLogChange, &m_btnCollect }) {
        p->SendMessage(BCM_SETSHIELD, 0, TRUE);
        ::SetWindowLongPtrW(p->m_hWnd, GWL_STYLE, p->GetStyle() | BS_FLAT);
    }
    if (CWnd* pClose = GetDlgItem(IDC_BTN_SYSTEM_DEBUG_CANCEL)) pClose->SetFocus();
    CheckLogLevel();
    // FALSE keeps the focus set above; TRUE would let the dialog manager choose the control.
    return FALSE;
}

int CDlgSystemDebug::GetLogLevel()
{
    return ::GetLogLevel(m_hWnd);
}

void CDlgSystemDebug::CheckLogLevel()
{
    // Level 1 reads as normal and every other value as detailed, so a 0 also shows detailed.
    m_nLogLevel = GetLogLevel();
    m_strLogLevel.LoadString(m_nLogLevel == 1 ? IDS_LOGLEVEL_NORMAL : IDS_LOGLEVEL_DETAILED);
    UpdateData(FALSE);
}

LRESULT CDlgSystemDebug::OnChangeLogmodeEnd(WPARAM wParam, LPARAM)
{
    m_strLogLevel.LoadString(wParam == 1 ? IDS_LOGLEVEL_NORMAL : IDS_LOGLEVEL_DETAILED);
    UpdateData(FALSE);
    return 0;
}

BOOL CDlgSystemDebug::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        OnBnClickedBtnSystemDebugCancel();
        return TRUE;
    }
    // Enter acts on the focused button. TRUE is returned even when the focus is elsewhere, so the
    // key never reaches the dialog's default-button handling.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        switch (::GetDlgCtrlID(::GetFocus())) {
        case IDC_BTN_LOGCHANGE: OnBnClickedBtnLogchange(); break;
        case IDC_BTN_COLLECT: OnBnClickedBtnCollect(); break;
        case IDC_BTN_SYSTEM_DEBUG_CANCEL: OnBnClickedBtnSystemDebugCancel(); break;
        case IDC_BTN_SYSTEM_DEBUG_HELP: OnBnClickedBtnSystemDebugHelp(); break;
        default: break;
        }
        return TRUE;
    }
    return CDlgBase::PreTranslateMessage(pMsg);
}

BOOL CDlgSystemDebug::GetModuleFilePath(wchar_t* pszFolder)
{
    wchar_t szModule[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, szModule, MAX_PATH) == 0) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()),
                         L"Error:CDlgSystemDebug::GetModuleFilePath GetModuleFileName failure.");
        return FALSE;
    }
    wchar_t szDrive[_MAX_DRIVE] = {}, szDir[_MAX_DIR] = {};
    // The directory part keeps its trailing backslash: C:\App\Tool.exe splits into C: and \App\,
    // so a file name can be appended directly. The null, zero-sized arguments skip name and
    // extension.
    _wsplitpath_s(szModule, szDrive, _MAX_DRIVE, szDir, _MAX_DIR, nullptr, 0, nullptr, 0);
    swprintf(pszFolder, MAX_PATH, L"%ls%ls", szDrive, szDir);
    return TRUE;
}

void CDlgSystemDebug::StartSupportProgram(LPCWSTR pszFileName, LPCWSTR pszHandler)
{
    CString strLog;
    // Checked before any path is built; this is the one failure for which the method shows its own
    // message.
    if (!s_pfnIsCurUserAdmin()) {
        CmnMessageBox(m_hWnd, MB_OK | MB_ICONWARNING, IDS_MSG_NEED_ADMIN, L"", FALSE);
        strLog.Format(L"Error:CDlgSystemDebug::%s not administrator", pszHandler);
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, strLog);
        return;
    }
    wchar_t szFolder[MAX_PATH] = {};
    if (!GetModuleFilePath(szFolder)) return;
    CString strPath(szFolder);
    strPath += pszFileName;
    if (!CmnIsFileExists(strPath)) {
        strLog.Format(L"Error:CDlgSystemDebug::%s %s not found", pszHandler, static_cast<LPCWSTR>(strPath));
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, strLog);
        return;
    }
    // The call does not wait for the program to exit, and this mask asks for no process handle, so
    // there is none to close.
    SHELLEXECUTEINFOW sei = { sizeof(sei) };
    sei.fMask = SEE_MASK_DEFAULT;
    sei.hwnd = m_hWnd;
    sei.lpVerb = L"open";
    sei.lpFile = strPath;
    sei.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&sei)) {
        strLog.Format(L"Error:CDlgSystemDebug::%s ShellExecuteEx failure", pszHandler);
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()), strLog);
    }
}

void CDlgSystemDebug::OnBnClickedBtnLogchange()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgSystemDebug::OnBnClickedBtnLogchange");
    SetNotifyState(FALSE);
    CString strTitle;
    strTitle.LoadString(AFX_IDS_APP_TITLE);
    // FindWindow compares the whole title, so the added space keeps a window titled with just the
    // application name from matching.
    strTitle += L" ";
    if (HWND hQuestion = ::FindWindowW(nullptr, strTitle)) {
        ::SetForegroundWindow(hQuestion);
    } else {
        StartSupportProgram(L"QorNeloLogMode.exe", L"OnBnClickedBtnLogchange");
    }
    SetNotifyState(TRUE);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgSystemDebug::OnBnClickedBtnLogchange");
}

void CDlgSystemDebug::OnBnClickedBtnCollect()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgSystemDebug::OnBnClickedBtnCollect");
    SetNotifyState(FALSE);
    // Found by window class, unlike the log-mode program. GetLastActivePopup yields the
    // collector's open popup, or the window itself when it has none; the information window, if
    // present, is raised after it.
    if (HWND hCollect = ::FindWindowW(L"DlgCollectClass", nullptr)) {
        ::SetForegroundWindow(::GetLastActivePopup(hCollect));
        CString strTitle;
        strTitle.LoadString(IDS_SYSTEM_INFO_TITLE);
        if (HWND hInfo = ::FindWindowW(nullptr, strTitle)) ::SetForegroundWindow(hInfo);
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgSystemDebug::OnBnClickedBtnCollect() alread running");
    } else {
        StartSupportProgram(L"QorNeloCollect.exe", L"OnBnClickedBtnCollect");
    }
    SetNotifyState(TRUE);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgSystemDebug::OnBnClickedBtnCollect");
}

void CDlgSystemDebug::OnBnClickedBtnSystemDebugCancel()
{
    OnCancel();
}

void CDlgSystemDebug::OnBnClickedBtnSystemDebugHelp()
{
    ShowHelp();
}
