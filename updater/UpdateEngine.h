// What the download, install and self-update workers share: their registry (so
// the application can end them at exit), the wake-up of their waits, the run of
// one checked installer through the elevated installer and the seams of the tests.
#pragma once
#include <windows.h>
#include "framework/FrameworkWin.h"
#include "updater/UpdateInfo.h"

// Private messages of the engine and its windows.
#define WM_ENGINE_TAKE_ITEM      (WM_USER + 101)
#define WM_ENGINE_PROGRESS       (WM_USER + 102)
#define WM_ENGINE_RESULT         (WM_USER + 103)
#define WM_ENGINE_ITEM_COMPLETE  (WM_USER + 105)
#define WM_ENGINE_ALL_DOWNLOADED (WM_USER + 106)
#define WM_ENGINE_INSTALLING     (WM_USER + 107)
#define WM_ENGINE_ALL_INSTALLED  (WM_USER + 108)
#define WM_ENGINE_INSTALL_FAILED (WM_USER + 109)
#define WM_ENGINE_ELEVATED       (WM_USER + 110)
#define WM_ENGINE_OPEN_INSTALL   (WM_USER + 113)
#define WM_ENGINE_INSTALL_ERROR  (WM_USER + 116)

// wParam of WM_ENGINE_INSTALL_FAILED.
#define ENGINE_FAIL_RUN       0   // the installer failed or could not be run
#define ENGINE_FAIL_SIGNATURE 1   // the installer carries no valid publisher signature

#define ENGINE_SELF_ID L"Veltrano Online Update"

// ---- Workers ----
// Starts a worker and keeps a handle to it for UpdaterEngineShutdown; null on failure.
CWinThread* UpdaterEngineStartWorker(AFX_THREADPROC pfn, LPVOID pParam);
// TRUE once the quit flag is set.
BOOL UpdaterEngineQuitting();
// Sets the quit flag, wakes every wait and waits for the workers, taking the
// messages they send meanwhile. Clears the flag again when they have ended.
void UpdaterEngineShutdown();
// Wakes the workers' waits (a state, a flag or the quit flag changed).
void UpdaterEngineWake();
// Waits up to dwMilliseconds or until woken; FALSE when the quit flag is set.
BOOL UpdaterEngineWaitStep(DWORD dwMilliseconds = 1000);
// The number of workers still running.
int UpdaterEngineRunningWorkers();
// Waits for the download-and-install event (ends on quit); FALSE on quit.
BOOL UpdaterEngineWaitForBoxEvent();

// The self-update worker; pParam is the licence page (the owner of the consent prompt).
UINT SelfUpdateThread(LPVOID pParam);

// ---- Installers ----
enum UpdaterInstallOutcome
{
    INSTALL_DONE = 0,         // the installer ran and reported success
    INSTALL_FAILED,           // it ran and failed, or could not be started
    INSTALL_REFUSED_COMMAND,  // a path, folder or template failed its check: not run
    INSTALL_REFUSED_SIGNATURE,// no valid publisher signature: not run
};
// Builds the command line of record info (checked values only), holds the
// installer and its response file open for reading only, checks the installer's
// signature and runs it through the elevated installer (bWait as RunInstaller's).
UpdaterInstallOutcome UpdaterRunCheckedInstaller(IUnknown* pInstaller, const CUpdateInfo& info,
                                                 const CString& strDownloadFolder, const CString& strDestFolder,
                                                 BOOL bWait, long* plResult = nullptr);
// Writes szDir = strFolder into the destination section of a response file (the
// section of the product code of its first "[{" line). FALSE when it has none.
BOOL UpdaterPrepareResponseFile(const CString& strIssPath, const CString& strFolder);

// The updater's text nId: the language module's, else this program's own.
CString UpdaterLoadText(UINT nId);

// ---- Seams for the tests (null restores the real call) ----
typedef BOOL (*UpdaterRebootHook)(UINT uFlags, DWORD dwReason);
void UpdaterSetRebootHook(UpdaterRebootHook pfn);
BOOL UpdaterReboot(UINT uFlags, DWORD dwReason);
// Called by the download worker when the transfers of item nItem have returned,
// before anything is recorded for it.
typedef void (*UpdaterDownloadGateHook)(int nItem);
void UpdaterSetDownloadGateHook(UpdaterDownloadGateHook pfn);
