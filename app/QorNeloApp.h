// The main program's application object: start-up, single instance, crash
// dump, the shared raw-file queue and the connection model, shut-down.
#pragma once
#include <windows.h>
#include <vector>
#include "framework/FrameworkWin.h"
#include "common/QorNeloConfig.h"
#include "common/QorNeloPipeline.h"
#include "views/ViewsConfig.h"
#include "app/VtCtlApi.h"

class CDlgQorNelo;

class CQorNeloApp : public CWinApp {
public:
    CQorNeloApp();
    ~CQorNeloApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Registers a copy of the standard dialog class under strClassName.
    void RegistClass(CString strClassName);
    // Drive and folder of the program's file, with a trailing backslash
    // (pszPath: 260 characters).
    BOOL GetModuleFilePath(wchar_t* pszPath);
    // TRUE when the marker file "normalrelease.tmp" is absent from the program's folder.
    BOOL CheckNormalRelease();
    void SetNotNormalRelease();
    void SetNormalRelease();

    // A worker thread that uses the raw-file queue or its lock: ExitInstance
    // waits for it to end before it frees them. The handle is duplicated; the
    // handles of threads that have ended are closed at the next call.
    void AddQueueThread(HANDLE hThread);
    void JoinQueueThreads();

    // ---- Connection to one scanner -------------------------------------------
    // nType: 0 automatic, 1 from the scanner list, 2 by IP address. The record
    // stays the caller's until message 10124 (or the attempt's quiet end).
    BOOL ConnectToScanner(DEVINFO_EX* pDevInfo, int nType);
    // Accepted only after a wrong password of the running attempt.
    BOOL ReconnectToScanner(DEVINFO_EX* pDevInfo);
    BOOL DisconnectToScanner();
    void DisconnectToScannerSilent();
    BOOL DisconnectToScannerForConnect();
    // TRUE from ConnectToScanner until the attempt's 10124 or its quiet end,
    // and while a disconnect task has not yet cleared the connection.
    BOOL IsConnectBusy() const { return m_bConnectAttempt || m_bDisconnecting; }
    // Waits until the last task started has ended, serving what the tasks send meanwhile.
    void WaitForLastTask();
    // A suspend or a console disconnect: the attempt at work makes no further
    // create and asks no password; its task releases what it reserved, clears
    // the connection and ends with QNN_E_CANCELLED. A switch to another
    // scanner in its release step connects nothing afterwards
    // (EndSwitchRelease). TRUE when an attempt was at work (its task then
    // owns the record until it ends).
    BOOL CancelConnectAttempt();
    // The list dialog at the end of a switch's release step (message 10126):
    // TRUE when the switch goes on to its connect, FALSE when a cancel came
    // since DisconnectToScannerForConnect started the release.
    BOOL EndSwitchRelease();

    static UINT DoConnectTask(LPVOID pParam);
    static UINT DoReconnectTask(LPVOID pParam);
    static UINT DoDisconnectTask(LPVOID pParam);
    static UINT DoDisconnectSilentTask(LPVOID pParam);
    static UINT DoDisconnectForConnectTask(LPVOID pParam);

    void NotifyToUpdateUi();
    void NofifyToConnEnd(HRESULT hrResult);
    void NofifyToPswdError();
    void NofifyToDisconnEnd(HRESULT hrResult);
    void NofifyToDisconnForConnectEnd(HRESULT hrResult);

    // Stores the scanner and its password in the scanner history.
    void SavaPswdToDb(DEVINFO_EX* pDevInfo);
    BOOL GetBatteryStatus();
    void CheckBatteryPower();

    // The main window's side of a task's password request (WM_ASK_PASSWORD):
    // shows the boxes and the dialog it owns and hands the answer back.
    void AnswerPasswordRequest(CWnd* pOwner, BOOL bShowWrongPassword);
    // The main window is closing: a waiting task gets "cancelled", later ones too.
    void ClosePasswordRequests();

    // Runs the password dialog for the record (scanner text "Veltrano <name>");
    // TRUE with the typed password in the record, FALSE with the field zeroed.
    BOOL AskPassword(DEVINFO_EX* pDevInfo, CWnd* pOwner);

    CDlgQorNelo* m_pDlgMain;
    BOOL m_bWifiConnect;
    BOOL m_bPowerOffNotified;
    BOOL m_bBatterySaveNotice;
    BOOL m_bMobilePowerOff;
    BOOL m_bIdleMobile;
    BOOL m_bIdleDisconnect;
    WIFI_STATUS_EX m_WifiStatus;
    BOOL m_bLowBatteryNotified;
    int m_nConnectState;
    int m_nConnectType;
    DEVINFO_EX m_DevInfo;
    int m_nPswdErrorCount;
    BOOL m_bPswdFromDb;
    BOOL m_bNotifyState;
    BOOL m_bStoredPswdTried;
    HANDLE m_hMutex;
    BOOL m_bCoInit;
    BOOL m_bVtCtlInit;

private:
    struct TaskArgs;
    // Starts a task thread that first waits for the task before it.
    BOOL StartTask(UINT (*pfnTask)(LPVOID), DEVINFO_EX* pDevInfo, DEVINFO_EX* pCopy = nullptr);
    BOOL StartRelease(UINT (*pfnTask)(LPVOID), LPCWSTR pszName, LPCWSTR pszNotConnected);
    static void WaitForPreviousTask(TaskArgs* pArgs);
    // The owner of the password dialog on the calling thread's side.
    CWnd* PasswordDialogOwner();
    // A task's wrong password: TRUE when a new password is in m_DevInfo and
    // the task goes on as the reconnect task.
    BOOL TaskAsksPasswordAgain();
    // The reconnect task's steps on m_DevInfo.
    void RunReconnect();
    HRESULT RetryCreate(DEVINFO_EX* pDevInfo, HRESULT hr);
    void SetConnectedState(DEVINFO_EX* pDevInfo);
    void SetFailedState(DEVINFO_EX* pDevInfo);
    void SetClearedState(DEVINFO_EX* pDevInfo);
    // The attempt's end: every copy of the password is wiped.
    void EndAttempt();
    // The outcome of a task's attempt given its last create result: the
    // connected or failed state, or for a cancelled attempt the release of
    // what it reserved and the cleared connection. Returns the result to send.
    HRESULT FinishAttempt(DEVINFO_EX* pDevInfo, HRESULT hr);

    volatile BOOL m_bConnectAttempt = FALSE;
    volatile BOOL m_bDisconnecting = FALSE;
    volatile BOOL m_bReconnectAllowed = FALSE;
    volatile BOOL m_bCancelAttempt = FALSE;
    // From DisconnectToScannerForConnect until EndSwitchRelease (under m_csTasks).
    BOOL m_bSwitchRelease = FALSE;
    BOOL m_bSwitchCancelled = FALSE;
    DEVINFO_EX* m_pAttemptRecord = nullptr;
    HANDLE m_hLastTask = nullptr;
    // Lock order: m_csTasks, then m_csQueueThreads (StartTask records a new
    // task's thread while it holds m_csTasks); neither is held across a call
    // that waits or sends.
    CRITICAL_SECTION m_csTasks;
    // Password requests of the tasks to the main window.
    HANDLE m_hPswdAnswer = nullptr;
    BOOL m_bPswdPending = FALSE;
    BOOL m_bPswdClosed = FALSE;
    BOOL m_bPswdAnswerOk = FALSE;

    // Refuses a second instance; FALSE when this start must end.
    BOOL CheckSingleInstance();
    static void RaiseRunningInstance(HWND hMain);

    BOOL m_bQueueLockInit = FALSE;
    std::vector<HANDLE> m_queueThreads;
    // Taken last: StartTask holds m_csTasks around it; nothing is taken,
    // sent or waited for under it.
    CRITICAL_SECTION m_csQueueThreads;

    DECLARE_MESSAGE_MAP()
};

// The process-wide unhandled-exception filter: dump file and message 9158.
LONG WINAPI MyExptFilter(EXCEPTION_POINTERS* pExceptionInfo);

extern CQorNeloQueue* g_pRawFileQueue;
extern CRITICAL_SECTION g_csRawFileQueue;
extern CVtCfgMgr g_CfgMgr;

// The program's application object.
inline CQorNeloApp* QorNeloApp() { return static_cast<CQorNeloApp*>(AfxGetApp()); }
