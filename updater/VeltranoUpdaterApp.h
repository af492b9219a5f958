// The updater's application object: start modes and single instance, the update
// check, the setup-run follow-ups, and what the windows and workers share.
#pragma once
#include <windows.h>
#include "framework/FrameworkWin.h"
#include "updater/VeltranoUpdaterCore.h"

class CWaitingDlg;
struct IUnknown;

// Switches of the updater family (compared exactly with the whole command line).
#define VTU_SWITCH_WATCHER           L"-VtUWatcher"
#define VTU_SWITCH_UPDATE            L"-Update"
#define VTU_SWITCH_NOCHECK           L"-StartUpdateNoCheck"
#define VTU_SWITCH_SETTING           L"-VtUSetting"
#define VTU_SWITCH_STARTOS           L"-StartOS"
#define VTU_SWITCH_UPLOAD_DEFAULT    L"-UploadDefault"
#define VTU_SWITCH_UPLOAD_AGAIN      L"-UploadAgain"
#define VTU_ARG_SETTING              L" -VtUSetting"
#define VTU_ARG_STARTOS              L" -StartOS"
#define VTU_ARG_WATCHER              L" -VtUWatcher"
#define VTU_ARG_MENU                 L" -Menu"
#define VTU_ARG_UPDATE               L" -Update"
#define VTU_ARG_UPLOAD_DEFAULT       L" -UploadDefault"
#define VTU_ARG_UPLOAD_AGAIN         L" -UploadAgain"
#define VTU_ARG_NOCHECK              L" -StartUpdateNoCheck"
#define VTU_ARG_NONE                 L""

#define VTU_MUTEX_NAME          L"VeltranoOnlineUpdate_Updater"
#define VTU_SETTING_WND_CLASS   L"Veltrano_OnlineUpdate_Setting_WindowClass"
#define VTU_SETUP_INI           L"vtinst.ini"
#define VTU_NEWSOFT_PATH_INI    L"NewSoftAddPath.ini"
#define VTU_SAVE_FOLDER         L"VeltranoOnlineUpdate\\"
#define VTU_EXE_NAME            L"VeltranoUpdater.exe"
#define VTU_REGISTRATION_TITLE  L"Marovik Product Registration"
#define VTU_MONITOR_KEY         L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QorVtMon.exe"
#define VTU_MONITOR_EXE         L"QorVtMon.exe"

// Result codes of the two checks (also string and help ids from 1018 on).
enum {
    CHECK_OK = 0,
    CHECK_CANCELLED = 999,
    CHECK_SAVE_DATE_FAILED = 1018,
    CHECK_UPDATE_DOWNLOAD_FAILED = 1038,
    CHECK_NEWSOFT_DOWNLOAD_FAILED = 1039,
    CHECK_UPDATE_NO_CONNECTION = 1040,
    CHECK_NEWSOFT_NO_CONNECTION = 1041,
    CHECK_UPDATE_NO_URL = 1042,
    CHECK_NEWSOFT_NO_URL = 1043,
    CHECK_UPDATE_PARSE_FAILED = 1044,
    CHECK_NEWSOFT_PARSE_FAILED = 1045
};

class CVeltranoUpdaterApp : public CWinApp, public CVeltranoUpdaterCore
{
    DECLARE_DYNAMIC(CVeltranoUpdaterApp)
public:
    CVeltranoUpdaterApp();
    ~CVeltranoUpdaterApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    BOOL CreateSavePath();
    CString GetSavePath() const { return m_strSavePath; }
    void SetForegroundEx(HWND hWnd);
    CUpdateInfoArray& GetUpdateInfoList() { return m_arrNeedUpdate; }
    CUpdateInfoArray& GetOnlineUpdateList() { return m_arrOnlineUpdate; }

    // ---- The check ----
    BOOL CheckUpdateAndNew(CWaitingDlg* pWaiting, BOOL bShowErrors);
    int UpdateCheck(CWaitingDlg* pWaiting);
    int NewSoftCheck(CWaitingDlg* pWaiting);
    int DeleteTempFile(CWaitingDlg* pWaiting);
    // The message that the check shows for a failed update check (its result code),
    // owned by the waiting dialog (no owner without one).
    void ShowUpdateCheckError(CWaitingDlg* pWaiting, int nResult);
    BOOL GetNowGMTTime();
    void ClearNeedUpdateList();
    void ClearNeedUpdateList(int nNewSoft);
    void MergeInfoList();
    BOOL DeleteDirectory(const CString& strFolder);

    // ---- Setup-run follow-ups ----
    void LaunchUserRegister();
    void LaunchManualOpen();
    void CallVeltranoManager();

    // ---- Members shared by the windows and workers ----
    HANDLE m_hMutex;
    BOOL m_bHandOver;
    HFONT m_hFontUI;
    HFONT m_hFontEmphasis;
    HINSTANCE m_hResource;
    BOOL m_bResourceLoaded;
    IUnknown* m_pElevatedInstaller;
    CWnd* m_pDownloadDlg;
    CWnd* m_pInstallDlg;
    CString m_strRegion;
    int m_nUpdateCheckResult;
    int m_nNewSoftCheckResult;
    BOOL m_bUpdatesFound;
    BOOL m_bNewSoftFound;
    BOOL m_bCheckRunning;
    int m_nStartMode;
    int m_nFromDVD;
    BOOL m_bSetupRun;
    BOOL m_bCallManager;
    BOOL m_bSelfUpdated;
    HANDLE m_hDownloadInstallEvent;
    CString m_strIniPath;
    CString m_strNewSoftAddPathIni;
    CString m_strSetupIniPath;
    CString m_strSavePath;
    CString m_strCmdLine;
    CString m_strFamilyFolder;
    CString m_strDestFolder;
    BOOL m_bInstallStarted;
    BOOL m_bCountRecordWritten;
    BOOL m_bComInitialised;

    // For tests: the shell's "open" of the follow-ups (null restores ShellExecuteW).
    typedef void (*ShellOpenHook)(LPCWSTR pszTarget);
    static void SetShellOpenHook(ShellOpenHook pfnHook);
    // The shell's "open" of a file or address (through the hook when one is set).
    void ShellOpen(LPCWSTR pszTarget);

protected:
    // The second-instance rules; TRUE when this run goes on.
    BOOL ApplySecondInstanceRules();
    // One pass of cases 1 to 5; 0 when none applies, else the case applied.
    int ApplyWindowRules();
    BOOL IsSilentRun() const;
    void ShowStartError(UINT nMessageId);
    BOOL RunMainWindow();
    BOOL IsRegistrationFolderDeletable(const CString& strFolder) const;
};

// The one application object.
CVeltranoUpdaterApp* UpdaterApp();
// The lock of the install list of the download and install engine.
CCriticalSection& UpdaterInstallListLock();
// The help callback of the updater's message boxes.
void CALLBACK UpdaterHelpCallback(LPHELPINFO lpHelpInfo);
// Creates the elevated installer object into the application object.
HRESULT CreateElevatedInstaller(HWND hOwner);
