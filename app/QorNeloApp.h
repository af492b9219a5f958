// The main program's application object: start-up, single instance, crash
// dump, the shared raw-file queue and the connection model, shut-down.
#pragma once
#include <windows.h>
#include <vector>
#include "framework/FrameworkWin.h"
#include "common/QorNeloConfig.h"
#include "common/QorNeloPipeline.h"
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
    // waits for it to end before it frees them. The handle is duplicated.
    void AddQueueThread(HANDLE hThread);
    void JoinQueueThreads();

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
    // Refuses a second instance; FALSE when this start must end.
    BOOL CheckSingleInstance();
    static void RaiseRunningInstance(HWND hMain);

    BOOL m_bQueueLockInit = FALSE;
    std::vector<HANDLE> m_queueThreads;
    CRITICAL_SECTION m_csQueueThreads;

    DECLARE_MESSAGE_MAP()
};

// The process-wide unhandled-exception filter: dump file and message 9158.
LONG WINAPI MyExptFilter(EXCEPTION_POINTERS* pExceptionInfo);

extern CQorNeloQueue* g_pRawFileQueue;
extern CRITICAL_SECTION g_csRawFileQueue;
extern CVtCfgMgr g_CfgMgr;
extern _NELOFW_CFG g_Cfg;

// The program's application object.
inline CQorNeloApp* QorNeloApp() { return static_cast<CQorNeloApp*>(AfxGetApp()); }
