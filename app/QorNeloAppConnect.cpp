// The application object's connection to one scanner: connect, reconnect
// after a wrong password, the three disconnects, their worker tasks, the
// stored passwords of the scanner history and the battery readings.
#include "app/QorNeloApp.h"
#include "app/DlgConnectPswd.h"
#include "app/DlgQorNelo.h"
#include "app/SecretText.h"
#include "ui/WorkerList.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "filedb/QorNeloDb.h"
#include "framework/CodePage.h"
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#define LOG_SOURCE L".\\QorNeloApp"

namespace {
// Tasks and notifications look their target windows up by these class names through FindWindowW,
// so the names must match the ones the dialogs register. A mismatch raises no error: the window is
// not found and its message is not sent.
const wchar_t kMainClass[] = L"DlgQorNeloClass";
const wchar_t kConnectClass[] = L"DlgConnectClass";
const wchar_t kConnectProgressClass[] = L"DlgConnectProgressClass";
// With 600 ms before each of the ten retries, the waiting alone adds up to 6 seconds at most; the
// time the library calls take comes on top.
const int kCreateRetries = 10;
const DWORD kCreateRetryWait = 600;

// The line number is passed in because __LINE__ written inside this helper would give the helper's
// own line for every error.
void LogError(int nLine, LPCWSTR pszText, int nCode = -1)
{
    CmnWriteErrorLog(LOG_SOURCE, nLine, nCode, pszText);
}

// Null is accepted because EndAttempt passes m_pAttemptRecord, which may be unset.
// SecureZeroMemory is used since the compiler may drop an ordinary memset on memory that is not
// read again.
void WipePassword(DEVINFO_EX* pDevInfo)
{
    if (pDevInfo) SecureZeroMemory(pDevInfo->szPassword, sizeof pDevInfo->szPassword);
}

void WipeTerminal(TERMINAL_DATA* pData)
{
    SecureZeroMemory(pData, sizeof *pData);
}

// The key of the scanner history: the first six bytes of the MAC address as
// lower-case hexadecimal pairs joined by "-", in the ANSI code page.
void MacText(const DEVINFO_EX* pDevInfo, char* pszOut, int cbOut)
{
    CString strMac;
    for (int i = 0; i < 6; ++i) strMac.AppendFormat(L"%s%02x-", L"", pDevInfo->abMacAddress[i]);
    // Each byte adds three characters: 00 1B 2C 3D 4E 5F becomes "00-1b-2c-3d-4e-5f-", 18
    // characters, and the cut leaves 17 without the trailing dash.
    strMac.Truncate(strMac.GetLength() - 1);
    CmnCStringToChar(strMac, pszOut, cbOut);
}

BOOL IsMobileModel(const DEVINFO_EX* pDevInfo)
{
    // The 14 characters compared are the whole literal, so a longer model name that begins with it
    // matches too.
    return wcsncmp(pDevInfo->szModel, L"Veltrano Ro310", 14) == 0;
}

HWND FindVisible(const wchar_t* pszClass)
{
    HWND h = FindWindowW(pszClass, nullptr);
    return h && IsWindowVisible(h) ? h : nullptr;
}
}

// One task's start record: the scanner record it works on, a copy it owns
// (the silent release), and the thread of the task before it.
struct CQorNeloApp::TaskArgs {
    CQorNeloApp* pApp;
    DEVINFO_EX* pDevInfo;
    // Null except for the silent release. There pDevInfo points to the same object, and the task
    // deletes it after use.
    DEVINFO_EX* pCopy;
    // Taken over from m_hLastTask, null for the first task. The new task owns the handle and
    // closes it in WaitForPreviousTask.
    HANDLE hPrevious;
};

// ---- tasks ----------------------------------------------------------------------

BOOL CQorNeloApp::StartTask(UINT (*pfnTask)(LPVOID), DEVINFO_EX* pDevInfo, DEVINFO_EX* pCopy)
{
    // A given copy takes the place of pDevInfo. On success the task frees the arguments and the
    // copy; when FALSE is returned the copy still belongs to the caller.
    TaskArgs* pArgs = new (std::nothrow) TaskArgs{ this, pCopy ? pCopy : pDevInfo, pCopy, nullptr };
    if (!pArgs) return FALSE;
    // The lock is held from creation to hand-over, so that two callers cannot both pick the same
    // predecessor and leave two tasks running side by side.
    EnterCriticalSection(&m_csTasks);
    // The thread starts suspended because hPrevious is filled in only afterwards. Running at once,
    // it could read the null and skip its wait.
    CWinThread* pThread = AfxBeginThread(pfnTask, pArgs, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!pThread) {
        LeaveCriticalSection(&m_csTasks);
        delete pArgs;
        return FALSE;
    }
    // The task waits for the one before it: tasks never overlap in the scanner library.
    pArgs->hPrevious = m_hLastTask;
    m_hLastTask = nullptr;
    // A handle of our own is needed because the thread object closes its handle when it deletes
    // itself at the end of the thread. SYNCHRONIZE is all that a wait requires.
    DuplicateHandle(GetCurrentProcess(), pThread->m_hThread, GetCurrentProcess(), &m_hLastTask, SYNCHRONIZE, FALSE, 0);
    AddQueueThread(pThread->m_hThread);
    LeaveCriticalSection(&m_csTasks);
    pThread->ResumeThread();
    return TRUE;
}

void CQorNeloApp::WaitForLastTask()
{
    HANDLE h = nullptr;
    EnterCriticalSection(&m_csTasks);
    // The wait uses a private duplicate because the next StartTask gives m_hLastTask away to its
    // task, which closes it, possibly while this wait is still going on.
    if (m_hLastTask) DuplicateHandle(GetCurrentProcess(), m_hLastTask, GetCurrentProcess(), &h, SYNCHRONIZE, FALSE, 0);
    LeaveCriticalSection(&m_csTasks);
    if (h) {
        // The lock is already released here, since a finishing task enters m_csTasks itself. Tasks
        // also call SendMessageW on the program's windows, so a plain wait on the thread that owns
        // those windows would block both sides for good.
        WaitServingSentMessages(h);
        CloseHandle(h);
    }
}

void CQorNeloApp::WaitForPreviousTask(TaskArgs* pArgs)
{
    if (!pArgs->hPrevious) return;
    WaitForSingleObject(pArgs->hPrevious, INFINITE);
    CloseHandle(pArgs->hPrevious);
    pArgs->hPrevious = nullptr;
}

UINT CQorNeloApp::DoConnectTask(LPVOID pParam)
{
    TaskArgs* pArgs = static_cast<TaskArgs*>(pParam);
    WaitForPreviousTask(pArgs);
    CQorNeloApp* pApp = pArgs->pApp;
    DEVINFO_EX* pDevInfo = pArgs->pDevInfo;
    delete pArgs;
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloApp::DoConnectTask");

    // An attempt cancelled before its task came to run calls nothing.
    HRESULT hr = QNN_E_CANCELLED;
    if (!pApp->m_bCancelAttempt) {
        VtCtlReleaseDeviceExN(pDevInfo, 1);
        hr = VtCtlCreateDeviceExN(pDevInfo);
    }
    // A wrong password leaves the task without FinishAttempt. For type 0 a new password is tried
    // within this same task. For other types the list dialog has by now either queued a reconnect
    // task behind this one or let the attempt end, so nothing more is reported here.
    if (hr == QNN_E_PASSWORD && !pApp->m_bCancelAttempt) {
        ++pApp->m_nPswdErrorCount;
        if (pApp->TaskAsksPasswordAgain()) pApp->RunReconnect();
        CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::DoConnectTask");
        return 0;
    }
    // Connections of type 0 are retried after any failure, other types only for a record in state
    // QNN_DEVSTATE_THIS_PC; their other failures are reported at once. After a cancel RetryCreate
    // hands the result back unchanged.
    if (FAILED(hr) && (pApp->m_nConnectType == 0 || pDevInfo->dwState == QNN_DEVSTATE_THIS_PC)) hr = pApp->RetryCreate(pDevInfo, hr);
    hr = pApp->FinishAttempt(pDevInfo, hr);
    pApp->NofifyToConnEnd(hr);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::DoConnectTask");
    return 0;
}

UINT CQorNeloApp::DoReconnectTask(LPVOID pParam)
{
    TaskArgs* pArgs = static_cast<TaskArgs*>(pParam);
    WaitForPreviousTask(pArgs);
    CQorNeloApp* pApp = pArgs->pApp;
    delete pArgs;
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloApp::DoReconnectTask");
    pApp->RunReconnect();
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::DoReconnectTask");
    return 0;
}

// Tries the password now in m_DevInfo and loops as long as type 0 delivers new ones. The first
// wrong password has set the count to 1; a second raises it to 2 and asks again; a third finds 2 <
// 2 false and goes on to FinishAttempt. So the user is asked again twice at most.
void CQorNeloApp::RunReconnect()
{
    DEVINFO_EX* pDevInfo = &m_DevInfo;
    for (;;) {
        m_nConnectState = 2;
        NotifyToUpdateUi();
        // A password typed after the attempt was cancelled is not tried.
        HRESULT hr = m_bCancelAttempt ? QNN_E_CANCELLED : VtCtlCreateDeviceExN(pDevInfo);
        if (hr == QNN_E_PASSWORD && m_nPswdErrorCount < 2 && !m_bCancelAttempt) {
            ++m_nPswdErrorCount;
            m_bPswdFromDb = FALSE;
            if (TaskAsksPasswordAgain()) continue;
            // The attempt has been ended by the password question or passed on to a new task, so
            // its state must not be touched here.
            return;
        }
        // A wrong password is kept out of the retries, which would only send the same password
        // again.
        if (FAILED(hr) && hr != QNN_E_PASSWORD && m_nConnectType == 0) hr = RetryCreate(pDevInfo, hr);
        hr = FinishAttempt(pDevInfo, hr);
        NotifyToUpdateUi();
        NofifyToConnEnd(hr);
        return;
    }
}

HRESULT CQorNeloApp::RetryCreate(DEVINFO_EX* pDevInfo, HRESULT hr)
{
    // Besides success and a cancel, QNN_E_NOT_READY also stops the retries and is returned as it
    // is. The cancel flag is read again after the sleep, so that a cancel during those 600 ms
    // makes no further library call.
    for (int i = 0; i < kCreateRetries && hr != S_OK && hr != QNN_E_NOT_READY && !m_bCancelAttempt; ++i) {
        CmnSleep(kCreateRetryWait);
        if (m_bCancelAttempt) break;
        hr = VtCtlCreateDeviceExN(pDevInfo);
    }
    return hr;
}

// Settles the state after the last library call and returns the result to report. SavaPswdToDb has
// to come before EndAttempt, which wipes the password it stores. Only S_OK counts as connected;
// another success code is treated as a failure.
HRESULT CQorNeloApp::FinishAttempt(DEVINFO_EX* pDevInfo, HRESULT hr)
{
    if (hr == S_OK && !m_bCancelAttempt) {
        SetConnectedState(pDevInfo);
        SavaPswdToDb(pDevInfo);
    } else if (hr != S_OK) {
        SetFailedState(pDevInfo);
    }
    // A cancel is either seen here or comes after the attempt has ended (the
    // canceller then finds the connection as this attempt left it).
    EnterCriticalSection(&m_csTasks);
    BOOL bCancelled = m_bCancelAttempt;
    if (!bCancelled) EndAttempt();
    LeaveCriticalSection(&m_csTasks);
    if (!bCancelled) return hr;

    CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(hr), L"Error:CQorNeloApp::FinishAttempt the attempt was cancelled");
    // Only a connection that really came about has to be released again. EndAttempt comes last, so
    // the attempt still counts as running until the scanner is released and the record is cleared.
    if (hr == S_OK && CmnIsNetworkAlive()) VtCtlReleaseDeviceExN(pDevInfo, 1);
    SetFailedState(pDevInfo);
    SecureZeroMemory(&m_DevInfo, sizeof m_DevInfo);
    EndAttempt();
    return QNN_E_CANCELLED;
}

void CQorNeloApp::SetConnectedState(DEVINFO_EX* pDevInfo)
{
    m_nConnectState = 3;
    m_bWifiConnect = TRUE;
    int nType = 1;
    if (IsMobileModel(pDevInfo)) {
        nType = 2;
        VtCtlSetBatterySaveModeExN(g_Cfg.nPowerOffMinutes);
    }
    g_Cfg.nScannerType = nType;
    // The type is kept twice: in g_Cfg for the running program and through g_CfgMgr as the saved
    // setting. It is 2 for the model IsMobileModel recognises and 1 for the rest.
    g_CfgMgr.SaveScannerType(nType);
    m_bLowBatteryNotified = FALSE;
    m_bPowerOffNotified = FALSE;
    m_bBatterySaveNotice = FALSE;
    m_bMobilePowerOff = FALSE;
    m_bIdleMobile = FALSE;
    m_bIdleDisconnect = FALSE;
    // Cleared first, so that a failing status call leaves dwBatteryValid at 0, which
    // CheckBatteryPower takes as having no reading to warn about.
    ZeroMemory(&m_WifiStatus, sizeof m_WifiStatus);
    WIFI_STATUS_EX status = {};
    if (VtCtlGetWiFiStatusExN(pDevInfo, &status) == S_OK) {
        m_WifiStatus.dwSignalLevel = status.dwSignalLevel;
        m_WifiStatus.dwBatteryValid = status.dwBatteryValid;
        m_WifiStatus.dwBatteryFlag = status.dwBatteryFlag;
        m_WifiStatus.dwBatteryTempAlarm = status.dwBatteryTempAlarm;
        m_WifiStatus.dwBatteryLevel = status.dwBatteryLevel;
    }
}

// Removes only the password from the record and leaves its name and addresses in place.
// SetClearedState, used after a release, zeroes the whole record instead.
void CQorNeloApp::SetFailedState(DEVINFO_EX* pDevInfo)
{
    m_nConnectState = 0;
    m_bWifiConnect = FALSE;
    WipePassword(pDevInfo);
    ZeroMemory(&m_WifiStatus, sizeof m_WifiStatus);
    m_bLowBatteryNotified = FALSE;
    m_bPowerOffNotified = FALSE;
    m_bBatterySaveNotice = FALSE;
}

void CQorNeloApp::SetClearedState(DEVINFO_EX* pDevInfo)
{
    m_nConnectState = 0;
    m_bWifiConnect = FALSE;
    SecureZeroMemory(pDevInfo, sizeof *pDevInfo);
    ZeroMemory(&m_WifiStatus, sizeof m_WifiStatus);
    m_bLowBatteryNotified = FALSE;
    m_bPowerOffNotified = FALSE;
    m_bBatterySaveNotice = FALSE;
}

// Wipes the password in both places that hold it, m_DevInfo and the record the caller passed in.
// That record is still written to here, so it must stay valid until the attempt has ended.
void CQorNeloApp::EndAttempt()
{
    WipePassword(&m_DevInfo);
    WipePassword(m_pAttemptRecord);
    m_pAttemptRecord = nullptr;
    m_bReconnectAllowed = FALSE;
    m_bConnectAttempt = FALSE;
}

// Only sets flags. The task looks at them between its library calls, so a call already under way
// is not broken off. The return value speaks of a connect attempt alone: cancelling just a switch
// to another scanner returns FALSE.
BOOL CQorNeloApp::CancelConnectAttempt()
{
    EnterCriticalSection(&m_csTasks);
    BOOL bAtWork = m_bConnectAttempt;
    if (bAtWork) m_bCancelAttempt = TRUE;
    BOOL bSwitch = m_bSwitchRelease && !m_bSwitchCancelled;
    if (bSwitch) m_bSwitchCancelled = TRUE;
    LeaveCriticalSection(&m_csTasks);
    if (bAtWork) CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"CQorNeloApp::CancelConnectAttempt the attempt at work is cancelled");
    if (bSwitch) CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"CQorNeloApp::CancelConnectAttempt the switch to another scanner is cancelled");
    return bAtWork;
}

// Answers once whether the connect after a switch may go on. Both flags are reset under the lock,
// so a second call returns FALSE until a new switch begins.
BOOL CQorNeloApp::EndSwitchRelease()
{
    EnterCriticalSection(&m_csTasks);
    BOOL bGoOn = m_bSwitchRelease && !m_bSwitchCancelled;
    m_bSwitchRelease = FALSE;
    m_bSwitchCancelled = FALSE;
    LeaveCriticalSection(&m_csTasks);
    return bGoOn;
}

// ---- connect and reconnect -------------------------------------------------------

CWnd* CQorNeloApp::PasswordDialogOwner()
{
    HWND hList = FindWindowW(kConnectClass, nullptr);
    if (!hList) return nullptr;
    // The progress window is preferred when visible, so that the password box opens above it.
    // Without a list dialog the owner is null, even if a progress window exists.
    if (HWND hProgress = FindVisible(kConnectProgressClass)) return CWnd::FromHandle(hProgress);
    return CWnd::FromHandle(hList);
}

// Puts the typed password into the record and returns TRUE, or leaves the record without a
// password and returns FALSE. An empty entry confirmed with OK counts as a cancel. Any earlier
// password in the record is lost in both cases.
BOOL CQorNeloApp::AskPassword(DEVINFO_EX* pDevInfo, CWnd* pOwner)
{
    CDlgConnectPswd* pDlg = new (std::nothrow) CDlgConnectPswd(pOwner);
    if (!pDlg) {
        WipePassword(pDevInfo);
        return FALSE;
    }
    pDlg->m_strScanner.Format(L"%s %s", L"Veltrano", pDevInfo->szScannerName);
    INT_PTR nResult = pDlg->DoModal();
    BOOL bOk = nResult == IDOK && !pDlg->m_strPswd.IsEmpty();
    WipePassword(pDevInfo);
    if (bOk) {
        int n = pDlg->m_strPswd.GetLength();
        // A longer text is cut to kMaxPswdLength characters, so that the terminator still fits at
        // index n.
        if (n > CDlgConnectPswd::kMaxPswdLength) n = CDlgConnectPswd::kMaxPswdLength;
        wmemcpy(pDevInfo->szPassword, pDlg->m_strPswd.GetString(), static_cast<size_t>(n));
        pDevInfo->szPassword[n] = 0;
    }
    // The dialog object holds a copy of the typed text, which has to be overwritten before delete
    // returns its memory.
    pDlg->WipePassword();
    delete pDlg;
    return bOk;
}

// TRUE means only that the task was started; the outcome arrives later by window message. The task
// works on the caller's own record, not on a copy, so the caller must keep it alive until the
// attempt ends.
BOOL CQorNeloApp::ConnectToScanner(DEVINFO_EX* pDevInfo, int nType)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloApp::ConnectToScanner");
    if (IsConnectBusy()) {
        LogError(__LINE__, L"Error:CQorNeloApp::ConnectToScanner another connection task runs");
        return FALSE;
    }
    // These fields are reset only after the busy check, because a running task reads them to
    // choose its windows and count its password errors.
    m_nConnectType = nType;
    m_nPswdErrorCount = 0;
    m_bPswdFromDb = FALSE;
    m_bStoredPswdTried = FALSE;
    m_bCancelAttempt = FALSE;
    if (!pDevInfo) {
        LogError(__LINE__, L"Error:CQorNeloApp::ConnectToScanner NULL == pDevInfo");
        m_nConnectState = 0;
        NotifyToUpdateUi();
        return FALSE;
    }
    m_bConnectAttempt = TRUE;
    m_pAttemptRecord = pDevInfo;
    m_nConnectState = 2;
    NotifyToUpdateUi();

    BOOL bHavePassword = FALSE;
    if (pDevInfo->szPassword[0] == 0) {
        // The stored password goes only to the scanner it was stored for: the
        // same MAC address at the same IPv4 address.
        char szMac[MAX_PATH] = {}, szIp[MAX_PATH] = {};
        MacText(pDevInfo, szMac, MAX_PATH);
        CmnIpToString(pDevInfo->dwIpAddress, szIp);
        TERMINAL_DATA data = {};
        if (SelectDataWithMACAddress(szMac, &data) && data.PASSWORD[0] != 0 && strcmp(data.MACADRESS, szMac) == 0 &&
            strcmp(data.IP, szIp) == 0) {
            std::wstring wide = QorAnsiToWide(data.PASSWORD, static_cast<int>(strnlen(data.PASSWORD, sizeof data.PASSWORD)));
            wcsncpy(pDevInfo->szPassword, wide.c_str(), CDlgConnectPswd::kMaxPswdLength);
            // wcsncpy writes no terminator when the source fills the whole length, so it is set by
            // hand.
            pDevInfo->szPassword[CDlgConnectPswd::kMaxPswdLength] = 0;
            if (!wide.empty()) SecureZeroMemory(&wide[0], wide.size() * sizeof(wchar_t));
            // Remembers where the password came from. If the scanner refuses it, NofifyToPswdError
            // posts 0 for a stored password and 1 for a typed one.
            m_bPswdFromDb = TRUE;
            m_bStoredPswdTried = TRUE;
            bHavePassword = TRUE;
        }
        WipeTerminal(&data);
    } else {
        bHavePassword = TRUE;
    }
    if (!bHavePassword) {
        BOOL bOk = AskPassword(pDevInfo, PasswordDialogOwner());
        m_bPswdFromDb = FALSE;
        m_bStoredPswdTried = FALSE;
        if (!bOk) {
            EndAttempt();
            m_nConnectState = 0;
            NotifyToUpdateUi();
            CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::ConnectToScanner cancelled");
            return FALSE;
        }
    }
    // The address test is needed because the caller may pass m_DevInfo itself, and memcpy is
    // undefined for overlapping memory.
    if (pDevInfo != &m_DevInfo) memcpy(&m_DevInfo, pDevInfo, sizeof m_DevInfo);
    BOOL bStarted = StartTask(&CQorNeloApp::DoConnectTask, pDevInfo);
    if (!bStarted) {
        LogError(__LINE__, L"Error:CQorNeloApp::ConnectToScanner AfxBeginThread failure");
        EndAttempt();
    }
    m_nConnectState = bStarted ? 2 : 0;
    NotifyToUpdateUi();
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::ConnectToScanner");
    return bStarted;
}

BOOL CQorNeloApp::ReconnectToScanner(DEVINFO_EX* pDevInfo)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloApp::ReconnectToScanner");
    if (!m_bReconnectAllowed) {
        LogError(__LINE__, L"Error:CQorNeloApp::ReconnectToScanner no wrong password to answer");
        return FALSE;
    }
    // The flag is taken before the password box opens. NofifyToPswdError is still inside its
    // SendMessageW call and reads the cleared flag as an answer, so a cancelled box counts too;
    // the attempt has then been ended here.
    m_bReconnectAllowed = FALSE;
    if (!pDevInfo) {
        LogError(__LINE__, L"Error:CQorNeloApp::ReconnectToScanner pDevInfo = NULL");
        EndAttempt();
        m_nConnectState = 0;
        NotifyToUpdateUi();
        return FALSE;
    }
    m_nConnectState = 2;
    NotifyToUpdateUi();
    // This record receives the typed password as well, so it is noted for EndAttempt to wipe.
    if (pDevInfo != &m_DevInfo) m_pAttemptRecord = pDevInfo;
    if (!AskPassword(pDevInfo, PasswordDialogOwner())) {
        EndAttempt();
        m_nConnectState = 0;
        NotifyToUpdateUi();
        return FALSE;
    }
    if (pDevInfo != &m_DevInfo) memcpy(&m_DevInfo, pDevInfo, sizeof m_DevInfo);
    // The task that reported the wrong password has not returned yet. The new task waits for its
    // end before it touches the scanner library.
    BOOL bStarted = StartTask(&CQorNeloApp::DoReconnectTask, &m_DevInfo);
    if (!bStarted) EndAttempt();
    m_nConnectState = bStarted ? 2 : 0;
    NotifyToUpdateUi();
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::ReconnectToScanner");
    return bStarted;
}

// TRUE means that the type is 0 and a new password lies in m_DevInfo, so the calling task may try
// again. After FALSE the caller must leave the attempt alone.
BOOL CQorNeloApp::TaskAsksPasswordAgain()
{
    NofifyToPswdError();
    if (m_nConnectType != 0) return FALSE;   // the list dialog asks and starts the reconnect task
    if (!m_bPswdAnswerOk) {
        // Cancelled, or no main window to ask: the attempt ends quietly.
        EndAttempt();
        m_nConnectState = 0;
        NotifyToUpdateUi();
        return FALSE;
    }
    m_bPswdAnswerOk = FALSE;
    return TRUE;
}

void CQorNeloApp::NofifyToPswdError()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloApp::NofifyToPswdError");
    if (m_nConnectType == 0) {
        // The main window asks on its own thread; this task waits for the answer.
        m_bPswdAnswerOk = FALSE;
        // The event is reset and the request marked pending before the message is posted, all
        // under the lock. Otherwise a quick answer could be reset again and lost, and the task
        // would wait forever.
        EnterCriticalSection(&m_csTasks);
        BOOL bPosted = FALSE;
        HWND hMain = FindWindowW(kMainClass, nullptr);
        if (!m_bPswdClosed && hMain) {
            ResetEvent(m_hPswdAnswer);
            m_bPswdPending = TRUE;
            bPosted = PostMessageW(hMain, WM_ASK_PASSWORD, m_bPswdFromDb ? 0 : 1, 0);
            if (!bPosted) m_bPswdPending = FALSE;
        }
        LeaveCriticalSection(&m_csTasks);
        // The lock must be free during this wait, because both AnswerPasswordRequest and
        // ClosePasswordRequests enter it to set the event. The wait has no time limit and relies
        // on one of them.
        if (bPosted) WaitForSingleObject(m_hPswdAnswer, INFINITE);
    } else {
        // The list dialog asks again and calls ReconnectToScanner, which takes the flag.
        BOOL bAskedAgain = FALSE;
        if (HWND hList = FindWindowW(kConnectClass, nullptr)) {
            m_bReconnectAllowed = TRUE;
            // SendMessageW returns only when the dialog has handled the message, so
            // ReconnectToScanner has to be called from within that handler to be noticed.
            SendMessageW(hList, WM_NOTIFY_PSWD_ERROR, 0, 0);
            bAskedAgain = !m_bReconnectAllowed;
        }
        // Without a list dialog, or when it did not ask again, the attempt ends quietly.
        if (!bAskedAgain) {
            EndAttempt();
            m_nConnectState = 0;
            NotifyToUpdateUi();
        }
    }
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::NofifyToPswdError");
}

void CQorNeloApp::AnswerPasswordRequest(CWnd* pOwner, BOOL bShowWrongPassword)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloApp::AnswerPasswordRequest");
    EnterCriticalSection(&m_csTasks);
    BOOL bPending = m_bPswdPending;
    LeaveCriticalSection(&m_csTasks);
    // The message was posted, so the request may have been withdrawn by ClosePasswordRequests
    // before it got here; then no box is shown.
    if (!bPending) return;
    if (bShowWrongPassword)
        CmnMessageBox(pOwner->GetSafeHwnd(), MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_WRONG_PASSWORD, L"", FALSE);
    BOOL bOk = AskPassword(&m_DevInfo, pOwner);
    EnterCriticalSection(&m_csTasks);
    // Asked again because the request may have been closed while the box was open. The waiting
    // task then already has its refusal, which must not be overwritten.
    if (m_bPswdPending) {
        m_bPswdPending = FALSE;
        m_bPswdAnswerOk = bOk;
        SetEvent(m_hPswdAnswer);
    }
    LeaveCriticalSection(&m_csTasks);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::AnswerPasswordRequest");
}

// Frees a task that waits for a password by answering with a refusal, and stops later ones from
// posting a request. Without it, waiting for the tasks at the end of the program could hang on an
// unanswered question.
void CQorNeloApp::ClosePasswordRequests()
{
    EnterCriticalSection(&m_csTasks);
    m_bPswdClosed = TRUE;
    if (m_bPswdPending) {
        m_bPswdPending = FALSE;
        m_bPswdAnswerOk = FALSE;
        SetEvent(m_hPswdAnswer);
    }
    LeaveCriticalSection(&m_csTasks);
}

// ---- disconnects -------------------------------------------------------------------

// A release of the connected scanner on a task of its own; refused while
// another connection task runs or when nothing is connected.
BOOL CQorNeloApp::StartRelease(UINT (*pfnTask)(LPVOID), LPCWSTR pszName, LPCWSTR pszNotConnected)
{
    CString strLine;
    strLine.Format(L"Start:CQorNeloApp::%s", pszName);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, strLine);
    if (IsConnectBusy()) {
        strLine.Format(L"Error:CQorNeloApp::%s a connection task runs", pszName);
        LogError(__LINE__, strLine);
        return FALSE;
    }
    if (!m_bWifiConnect) {
        strLine.Format(L"Error:CQorNeloApp::%s %s", pszName, pszNotConnected);
        LogError(__LINE__, strLine);
        return FALSE;
    }
    // Set before the task starts, because the task clears it at its end; set afterwards, it could
    // stay on with no release running.
    m_bDisconnecting = TRUE;
    BOOL bStarted = StartTask(pfnTask, &m_DevInfo);
    if (!bStarted) m_bDisconnecting = FALSE;
    strLine.Format(L"End  :CQorNeloApp::%s", pszName);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, strLine);
    return bStarted;
}

BOOL CQorNeloApp::DisconnectToScanner()
{
    return StartRelease(&CQorNeloApp::DoDisconnectTask, L"DisconnectToScanner", L"!this->m_bWifiConnect");
}

UINT CQorNeloApp::DoDisconnectTask(LPVOID pParam)
{
    TaskArgs* pArgs = static_cast<TaskArgs*>(pParam);
    WaitForPreviousTask(pArgs);
    CQorNeloApp* pApp = pArgs->pApp;
    DEVINFO_EX* pDevInfo = pArgs->pDevInfo;
    delete pArgs;
    HRESULT hr = S_OK;
    // Without a network the library call is skipped and the end is reported as S_OK; the local
    // state is cleared either way.
    if (CmnIsNetworkAlive()) hr = VtCtlReleaseDeviceExN(pDevInfo, 1);
    pApp->SetClearedState(pDevInfo);
    // The flag goes down before the notifications. SendMessageW runs the window's handler before
    // it returns, and that handler would otherwise still find a disconnect in progress.
    pApp->m_bDisconnecting = FALSE;
    pApp->NotifyToUpdateUi();
    pApp->NofifyToDisconnEnd(hr);
    return 0;
}

void CQorNeloApp::DisconnectToScannerSilent()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloApp::DisconnectToScannerSilent");
    if (IsConnectBusy()) {
        LogError(__LINE__, L"Error:CQorNeloApp::DisconnectToScannerSilent a connection task runs");
        return;
    }
    if (m_bWifiConnect) {
        // The task releases a copy: the record here is cleared at once and may
        // hold a newer attempt's scanner by the time the task runs.
        DEVINFO_EX* pCopy = new (std::nothrow) DEVINFO_EX(m_DevInfo);
        // When StartTask fails, the copy is still owned here, so it is wiped and freed on the
        // spot.
        if (pCopy && !StartTask(&CQorNeloApp::DoDisconnectSilentTask, nullptr, pCopy)) {
            SecureZeroMemory(pCopy, sizeof *pCopy);
            delete pCopy;
        }
    }
    // From here on the connection counts as gone, without waiting for the task and even if none
    // could be started.
    m_bWifiConnect = FALSE;
    m_nConnectState = 0;
    SecureZeroMemory(&m_DevInfo, sizeof m_DevInfo);
    ZeroMemory(&m_WifiStatus, sizeof m_WifiStatus);
    m_bLowBatteryNotified = FALSE;
    m_bPowerOffNotified = FALSE;
    m_bBatterySaveNotice = FALSE;
    NotifyToUpdateUi();
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::DisconnectToScannerSilent");
}

UINT CQorNeloApp::DoDisconnectSilentTask(LPVOID pParam)
{
    TaskArgs* pArgs = static_cast<TaskArgs*>(pParam);
    WaitForPreviousTask(pArgs);
    DEVINFO_EX* pCopy = pArgs->pCopy;
    delete pArgs;
    // Only the copy is used here and no member of the application object, since those may already
    // describe a newer connection.
    if (CmnIsNetworkAlive()) VtCtlReleaseDeviceExN(pCopy, 1);
    SecureZeroMemory(pCopy, sizeof *pCopy);
    delete pCopy;
    return 0;
}

BOOL CQorNeloApp::DisconnectToScannerForConnect()
{
    // The switch lasts until the list dialog takes the release's end: a
    // cancel after the release itself has ended still stops the connect.
    EnterCriticalSection(&m_csTasks);
    // Set before the task starts, because the release could end and reach the list dialog before
    // StartRelease returns.
    m_bSwitchRelease = TRUE;
    m_bSwitchCancelled = FALSE;
    LeaveCriticalSection(&m_csTasks);
    BOOL bStarted = StartRelease(&CQorNeloApp::DoDisconnectForConnectTask, L"DisconnectToScannerForConnect", L"Not Connected");
    if (!bStarted) EndSwitchRelease();
    return bStarted;
}

UINT CQorNeloApp::DoDisconnectForConnectTask(LPVOID pParam)
{
    TaskArgs* pArgs = static_cast<TaskArgs*>(pParam);
    WaitForPreviousTask(pArgs);
    CQorNeloApp* pApp = pArgs->pApp;
    DEVINFO_EX* pDevInfo = pArgs->pDevInfo;
    delete pArgs;
    // The call is made without the network check of the other two releases, and its result goes to
    // the list dialog.
    HRESULT hr = VtCtlReleaseDeviceExN(pDevInfo, 1);
    pApp->SetClearedState(pDevInfo);
    pApp->m_bDisconnecting = FALSE;
    pApp->NofifyToDisconnForConnectEnd(hr);
    return 0;
}

// ---- notifications ---------------------------------------------------------------

void CQorNeloApp::NotifyToUpdateUi()
{
    // The call waits until the main window's thread has handled the message, so it must not be
    // made while m_csTasks is held: that thread may itself be waiting for the lock.
    if (HWND hMain = FindWindowW(kMainClass, nullptr)) SendMessageW(hMain, WM_NOTIFY_UPDATE_UI, 0, 0);
}

void CQorNeloApp::NofifyToConnEnd(HRESULT hrResult)
{
    HWND hTarget = nullptr;
    if (m_nConnectType != 0) hTarget = FindWindowW(kConnectClass, nullptr);
    if (!hTarget) hTarget = FindWindowW(kMainClass, nullptr);
    // The last argument tells the two kinds of attempt apart: 1 for type 0, 0 for the rest. It
    // stays 0 even when the list dialog is gone and the main window gets the message in its place.
    if (hTarget) SendMessageW(hTarget, WM_NOTIFY_CONN_END, static_cast<WPARAM>(hrResult), m_nConnectType == 0 ? 1 : 0);
}

void CQorNeloApp::NofifyToDisconnEnd(HRESULT hrResult)
{
    HWND hTarget = FindWindowW(kConnectClass, nullptr);
    if (!hTarget) hTarget = FindWindowW(kMainClass, nullptr);
    if (hTarget) SendMessageW(hTarget, WM_NOTIFY_DISCONN_END, static_cast<WPARAM>(hrResult), 0);
}

void CQorNeloApp::NofifyToDisconnForConnectEnd(HRESULT hrResult)
{
    if (HWND hList = FindWindowW(kConnectClass, nullptr))
        SendMessageW(hList, WM_NOTIFY_DISCONN_FOR_CONNECT_END, static_cast<WPARAM>(hrResult), 0);
}

// ---- scanner history -----------------------------------------------------------------

void CQorNeloApp::SavaPswdToDb(DEVINFO_EX* pDevInfo)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloApp::SavaPswdToDb");
    TERMINAL_DATA data = {};
    CmnCStringToChar(pDevInfo->szScannerName, data.NAME, TERMINAL_TEXT_MAX);
    CmnIpToString(pDevInfo->dwIpAddress, data.IP);
    MacText(pDevInfo, data.MACADRESS, TERMINAL_TEXT_MAX);
    data.TYPE = 0;
    snprintf(data.PORT1, TERMINAL_TEXT_MAX, "%lu", static_cast<unsigned long>(pDevInfo->dwPort1));
    snprintf(data.PORT2, TERMINAL_TEXT_MAX, "%lu", static_cast<unsigned long>(pDevInfo->dwPort2));
    CmnCStringToChar(pDevInfo->szPassword, data.PASSWORD, TERMINAL_TEXT_MAX);
    data.CONSTATUS1 = 0;
    data.CONSTATUS2 = 0;
    data.STATUS = 0;
    CmnCStringToChar(pDevInfo->szModel, data.PRODUCT_ID, TERMINAL_TEXT_MAX);
    strcpy(data.HOST_IP, "0000000000000000");
    data.IFVERSION = 2;

    CreateTable(QORDB_TABLE_TERMINAL);
    // The MAC text is the key of the table. A scanner seen before gets its row updated, with the
    // current address and password, and a new one gets a row of its own.
    BOOL bStored = SelectDataExist(data.MACADRESS) ? UpdateTableTERMIAL(&data) : InsertData(&data);
    // Wiped directly after the store, so that the password copy does not stay on the stack while
    // an error message is open.
    WipeTerminal(&data);
    if (!bStored) {
        LogError(__LINE__, L"Error:CQorNeloApp::SavaPswdToDb store failure");
        CDlgBase* pOwner = nullptr;
        if (m_nConnectType == 0) {
            pOwner = m_pDlgMain;
        } else if (FindWindowW(kConnectClass, nullptr)) {
            pOwner = dynamic_cast<CDlgBase*>(CWnd::FromHandlePermanent(FindWindowW(kConnectProgressClass, nullptr)));
        }
        if (pOwner && pOwner->m_hWnd) {
            CString strPath = GetDbPath();
            pOwner->SetHelpInfoId(L"nelo_win_msg_04_004", L"MSGBOX");
            CmnMessageBox(pOwner->m_hWnd, MB_ICONERROR, IDS_MSG_DB_UPDATE_FAILED, strPath, TRUE);
            pOwner->SetHelpInfoId(L"", L"DIALOG");
        }
    }
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::SavaPswdToDb");
}

// ---- battery ---------------------------------------------------------------------------

BOOL CQorNeloApp::GetBatteryStatus()
{
    WIFI_STATUS_EX status = {};
    // A failed query returns before anything is copied and so keeps the previous readings. The
    // signal level is not taken over here; it is read only when the connection is made.
    if (VtCtlGetWiFiStatusExN(&m_DevInfo, &status) != S_OK) return FALSE;
    m_WifiStatus.dwBatteryValid = status.dwBatteryValid;
    m_WifiStatus.dwBatteryFlag = status.dwBatteryFlag;
    m_WifiStatus.dwBatteryTempAlarm = status.dwBatteryTempAlarm;
    m_WifiStatus.dwBatteryLevel = status.dwBatteryLevel;
    return TRUE;
}

void CQorNeloApp::CheckBatteryPower()
{
    HWND hMain = FindWindowW(kMainClass, nullptr);
    if (!hMain || !IsMobileModel(&m_DevInfo) || !m_bWifiConnect || m_WifiStatus.dwBatteryTempAlarm) return;
    // The warning is armed again once the level is back at 10 or above, the flag is set or the
    // reading is invalid. With levels 9, 8, 12 and 9 it is sent at the first 9, not at 8, and
    // again at the last 9.
    if (!m_WifiStatus.dwBatteryValid || m_WifiStatus.dwBatteryFlag || m_WifiStatus.dwBatteryLevel >= 10) {
        m_bLowBatteryNotified = FALSE;
        return;
    }
    // During a scan nothing is sent and the notified flag stays clear, so the first check after
    // the scan can still give the warning.
    if (m_pDlgMain && !m_pDlgMain->m_bScanCommand && !m_bLowBatteryNotified) {
        // Set before the message goes out, so that another check made while its handler is still
        // running does not send it twice.
        m_bLowBatteryNotified = TRUE;
        SendMessageW(hMain, WM_LOW_BATTERY, 1, 0);
    }
}
