/*
 * Starts the program, runs its main dialog and takes everything down again. InitInstance builds up
 * in steps, shows the dialog modally and returns FALSE on success as well as on failure;
 * ExitInstance then undoes the steps whose flags or pointers are set, after waiting for the worker
 * threads. A marker file written around the scanner's release tells the next start how strictly to
 * check for a running instance. Two callbacks registered in the constructor let dialogs stop a
 * scan, disconnect or resume the automatic connection. MyExptFilter writes a dump when an
 * exception goes unhandled.
 */
#include "app/QorNeloApp.h"
#include "app/DlgQorNelo.h"
#include "ui/DlgBase.h"
#include "ui/DlgInitProgress.h"
#include <commctrl.h>
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include <dbghelp.h>
#include <shlwapi.h>
#include <cstdlib>
#include <cwchar>
#include <new>

#define LOG_SOURCE L".\\QorNeloApp"

// Owned here: created in InitInstance and deleted in ExitInstance, null before and after, so users
// test it first.
CQorNeloQueue* g_pRawFileQueue = nullptr;
// The queue's shared lock: held only around taking a page out or putting one
// in, which take the queue's own list lock inside it; nothing else is taken,
// sent or waited for under it.
CRITICAL_SECTION g_csRawFileQueue;
CVtCfgMgr g_CfgMgr;

namespace {
// Without a Global prefix the name belongs to the logon session, so another user's session can run
// its own instance.
const wchar_t kMutexName[] = L"NeloForWin";
// ExitInstance creates this file before it releases the scanner and deletes it afterwards. Finding
// it at start-up therefore means that the release did not finish.
const wchar_t kMarkerFile[] = L"normalrelease.tmp";
const wchar_t kMainClass[] = L"DlgQorNeloClass";

// The dialog window classes that windows and other programs find each other by.
const wchar_t* const kDialogClasses[] = {
    L"DlgQorNeloClass", L"DlgConnectClass", L"DlgConnectProgressClass", L"DlgScanProgressMainClass",
    L"DlgInitProgressClass", L"DlgSetEvnSuvClass", L"DlgGetingSysInfoClass", L"DlgSystemDebugClass",
    L"DlgPreviewClass", L"DlgScanConfirmClass", L"DlgPreviewEditProcessClass", L"DlgSystemSetTabClass",
};

void InitError(int nLine, LPCWSTR pszText, int nCode = -1)
{
    CmnWriteErrorLog(LOG_SOURCE, nLine, nCode, pszText);
}

// A suspend or a console disconnect in any dialog: a running scan is stopped,
// a connected scanner is disconnected, an automatic connection is stopped.
// An attempt of a connection task is cut short first: its task releases what
// it reserved.
void StopScanOrDisconnect()
{
    CQorNeloApp* pApp = QorNeloApp();
    if (pApp) pApp->CancelConnectAttempt();
    if (pApp && pApp->m_bWifiConnect) {
        // One receiver is chosen, in this order: the open scan confirmation, a scan in progress,
        // the main window. A queue that has ended but still holds pages counts as a scan in
        // progress.
        if (HWND hConfirm = ::FindWindowW(L"DlgScanConfirmClass", nullptr)) {
            ::SendMessageW(hConfirm, WM_MSG_SYSTEM_SUSPEND, 0, 0);
        } else if (g_pRawFileQueue && (!g_pRawFileQueue->IsEnd() || g_pRawFileQueue->GetCount() > 0)) {
            // Setting the flag asks the scan to stop and returns at once; nothing is disconnected
            // here while pages are pending.
            if (CQorNeloScanInfo* pScanInfo = g_pRawFileQueue->GetScanInfo()) pScanInfo->m_bStop = TRUE;
        } else if (HWND hMain = ::FindWindowW(L"DlgQorNeloClass", nullptr)) {
            ::SendMessageW(hMain, WM_OS_SUSPEND, 1, 0);
        }
    } else if (HWND hMain = ::FindWindowW(L"DlgQorNeloClass", nullptr)) {
        ::SendMessageW(hMain, WM_STOP_AUTO_CONNECT, 0, 0);
    }
}

// A file-management task ended that found the scanner connected: the
// automatic connection starts again.
void ResumeAutoConnect()
{
    CQorNeloApp* pApp = QorNeloApp();
    // The main dialog is null until InitInstance creates it and after ExitInstance deletes it.
    if (pApp && pApp->m_pDlgMain) pApp->m_pDlgMain->BeginAutoConnect(TRUE);
}
}

// The application's command table: only the framework's help command (F1
// through the main window's accelerators).
BEGIN_MESSAGE_MAP(CQorNeloApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CQorNeloApp::CQorNeloApp()
    : m_pDlgMain(nullptr), m_bWifiConnect(FALSE), m_bPowerOffNotified(FALSE), m_bBatterySaveNotice(FALSE),
      m_bMobilePowerOff(FALSE), m_bIdleMobile(FALSE), m_bIdleDisconnect(FALSE), m_WifiStatus(),
      m_bLowBatteryNotified(FALSE), m_nConnectState(0), m_nConnectType(9), m_DevInfo(), m_nPswdErrorCount(0),
      m_bPswdFromDb(FALSE), m_bNotifyState(TRUE), m_bStoredPswdTried(FALSE), m_hMutex(nullptr), m_bCoInit(FALSE),
      m_bVtCtlInit(FALSE)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloApp::CQorNeloApp");
    // The locks and the event are ready before the callbacks are registered, because a callback
    // can lead into the connection code.
    InitializeCriticalSection(&m_csQueueThreads);
    InitializeCriticalSection(&m_csTasks);
    // An auto-reset event that starts unsignalled: one answer releases one waiting task and leaves
    // nothing for the next request.
    m_hPswdAnswer = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DlgBaseSetDisconnectAction(&StopScanOrDisconnect);
    InitProgressSetReconnectAction(&ResumeAutoConnect);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::CQorNeloApp");
}

CQorNeloApp::~CQorNeloApp()
{
    // JoinQueueThreads empties this list, so handles remain here just when it did not run or a
    // thread was added after it.
    for (HANDLE h : m_queueThreads) CloseHandle(h);
    DeleteCriticalSection(&m_csQueueThreads);
    if (m_hLastTask) CloseHandle(m_hLastTask);
    if (m_hPswdAnswer) CloseHandle(m_hPswdAnswer);
    DeleteCriticalSection(&m_csTasks);
}

void CQorNeloApp::RegistClass(CString strClassName)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloApp::RegistClass");
    WNDCLASSW wc = {};
    HINSTANCE hInst = AfxGetInstanceHandle();
    // A class that is already registered is left alone, so a repeated call does no harm.
    if (!GetClassInfoW(hInst, strClassName, &wc)) {
        // The class named #32770 is Windows' standard dialog class. Copying its window procedure
        // and extra bytes keeps dialog behaviour, while the new name lets FindWindowW find the
        // window.
        if (GetClassInfoW(nullptr, L"#32770", &wc)) {
            // The copied description belongs to the system, so the instance and the name must be
            // replaced before registering.
            wc.hInstance = hInst;
            wc.lpszClassName = strClassName;
            AfxRegisterClass(&wc);
        }
    }
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::RegistClass");
}

BOOL CQorNeloApp::GetModuleFilePath(wchar_t* pszPath)
{
    wchar_t szModule[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, szModule, MAX_PATH);
    // A return equal to the buffer size means that the path was cut, which is treated as a failure
    // like 0. For a cut path the error code is chosen here and not taken from GetLastError.
    if (n == 0 || n >= MAX_PATH) {
        DWORD err = n == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(err),
                         L"Error:CQorNeloApp::GetModuleFilePath() GetModuleFileName failure.");
        return FALSE;
    }
    wchar_t szDrive[_MAX_DRIVE] = {}, szDir[_MAX_DIR] = {};
    if (_wsplitpath_s(szModule, szDrive, _MAX_DRIVE, szDir, _MAX_DIR, nullptr, 0, nullptr, 0) != 0) return FALSE;
    _snwprintf(pszPath, MAX_PATH, L"%s%s", szDrive, szDir);
    // _snwprintf writes no terminator when the text fills the buffer.
    pszPath[MAX_PATH - 1] = 0;
    return TRUE;
}

BOOL CQorNeloApp::CheckNormalRelease()
{
    wchar_t szFolder[MAX_PATH] = {};
    // If the folder can't be found, the last release counts as normal and the stricter mutex check
    // applies.
    if (!GetModuleFilePath(szFolder)) return TRUE;
    wchar_t szPath[MAX_PATH * 2];
    // The folder already ends in a backslash, so the separator is doubled, which Windows accepts.
    // The two methods that create and delete the marker build the same path.
    _snwprintf(szPath, MAX_PATH * 2, L"%s\\%s", szFolder, kMarkerFile);
    return !PathFileExistsW(szPath);
}

void CQorNeloApp::SetNotNormalRelease()
{
    wchar_t szFolder[MAX_PATH] = {};
    if (!GetModuleFilePath(szFolder)) return;
    wchar_t szPath[MAX_PATH * 2];
    _snwprintf(szPath, MAX_PATH * 2, L"%s\\%s", szFolder, kMarkerFile);
    if (PathFileExistsW(szPath)) return;
    // The file stays empty, since its existence is the whole message. If it can't be created, the
    // next start sees a normal release.
    HANDLE h = CreateFileW(szPath, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

void CQorNeloApp::SetNormalRelease()
{
    wchar_t szFolder[MAX_PATH] = {};
    if (!GetModuleFilePath(szFolder)) return;
    wchar_t szPath[MAX_PATH * 2];
    _snwprintf(szPath, MAX_PATH * 2, L"%s\\%s", szFolder, kMarkerFile);
    if (PathFileExistsW(szPath)) DeleteFileW(szPath);
}

// A null window is accepted because the other instance may hold the mutex before its main window
// exists or after it has closed. A minimized window is restored first; then its last active popup
// comes to the front, so an open modal dialog is not left behind its disabled owner.
void CQorNeloApp::RaiseRunningInstance(HWND hMain)
{
    if (!hMain) return;
    if (::IsIconic(hMain)) ::ShowWindow(hMain, SW_RESTORE);
    ::SetForegroundWindow(::GetLastActivePopup(hMain));
}

BOOL CQorNeloApp::CheckSingleInstance()
{
    if (CheckNormalRelease()) {
        m_hMutex = CreateMutexW(nullptr, FALSE, kMutexName);
        // CreateMutexW returns a valid handle even if the mutex exists, so the last error must be
        // read before any other call changes it. The handle is kept in both cases and closed in
        // ExitInstance. The mutex is never owned; its existence is the signal.
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            RaiseRunningInstance(FindWindowW(kMainClass, nullptr));
            return FALSE;
        }
        return TRUE;
    }
    // The previous run ended while releasing its scanner: its mutex may still
    // be held by a process on its way out, so only a window counts.
    HWND hMain = FindWindowW(kMainClass, nullptr);
    if (hMain) {
        RaiseRunningInstance(hMain);
        return FALSE;
    }
    // An already existing mutex is accepted here. The marker stays in place until SetNormalRelease
    // deletes it.
    m_hMutex = CreateMutexW(nullptr, FALSE, kMutexName);
    return TRUE;
}

BOOL CQorNeloApp::InitInstance()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloApp::InitInstance");
    CWinApp::InitInstance();
    INITCOMMONCONTROLSEX icc = { sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES };
    InitCommonControlsEx(&icc);
    SetRegistryKey(L"アプリケーション ウィザードで生成されたローカル アプリケーション");

    // These classes must exist before a dialog whose template names one of them is created.
    for (const wchar_t* pszClass : kDialogClasses) RegistClass(pszClass);

    // Checked before COM, the scanner library and the configuration, so a refused start touches
    // none of them.
    if (!CheckSingleInstance()) {
        InitError(__LINE__, L"Error:CQorNeloApp::InitInstance instance is exists", ERROR_ALREADY_EXISTS);
        return FALSE;
    }

    if (FAILED(CoInitialize(nullptr))) {
        m_bCoInit = FALSE;
        InitError(__LINE__, L"Error:CQorNeloApp::InitInstance m_bCoInit = FALSE");
        return FALSE;
    }
    // Set for S_FALSE too, since each successful CoInitialize needs its CoUninitialize.
    m_bCoInit = TRUE;

    if (FAILED(VtCtlInitializeExN())) {
        m_bVtCtlInit = FALSE;
        InitError(__LINE__, L"Error:CQorNeloApp::InitInstance m_bVtCtlInit = FALSE");
        return FALSE;
    }
    m_bVtCtlInit = TRUE;

    // The manager must be obtained before it can load the settings into g_Cfg.
    VtCfgGetCfgMgr(&g_CfgMgr);
    g_CfgMgr.LoadConfig(&g_Cfg);

    // The filter is installed in both branches; the result just tells whether another one was
    // there before.
    if (SetUnhandledExceptionFilter(MyExptFilter))
        CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Previous exception filter exists.\n");
    else
        CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"My exception filter is ready.\n");

    // The lock comes before the queue, which is handed its address below. The flag records that
    // ExitInstance has a lock to delete.
    InitializeCriticalSection(&g_csRawFileQueue);
    m_bQueueLockInit = TRUE;

    // The nothrow form returns null when memory is short, which lets the failure be logged and the
    // start ended in order.
    g_pRawFileQueue = new (std::nothrow) CQorNeloQueue;
    if (!g_pRawFileQueue) {
        InitError(__LINE__, L"Error:CQorNeloApp::InitInstance g_pRawFileQueue == NULL");
        return FALSE;
    }
    g_pRawFileQueue->SetCriticalSection(&g_csRawFileQueue);

    if (!AfxOleInit()) {
        InitError(__LINE__, L"Error:CQorNeloApp::InitInstance FALSE == AfxOleInit()");
        return FALSE;
    }

    // Allocated on the heap and kept after DoModal returns, because callbacks and worker threads
    // can still reach it through m_pDlgMain until ExitInstance deletes it.
    m_pDlgMain = new CDlgQorNelo;
    m_pMainWnd = m_pDlgMain;
    m_pDlgMain->DoModal();

    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::InitInstance");
    // DoModal ran the message loop and the dialog has closed, so FALSE tells the framework not to
    // start a loop of its own.
    return FALSE;
}

void CQorNeloApp::AddQueueThread(HANDLE hThread)
{
    HANDLE hDup = nullptr;
    // The caller can close its own handle independently. SYNCHRONIZE is the one right needed, as
    // the duplicate is used just for waiting.
    if (!DuplicateHandle(GetCurrentProcess(), hThread, GetCurrentProcess(), &hDup, SYNCHRONIZE, FALSE, 0)) return;
    EnterCriticalSection(&m_csQueueThreads);
    // The handles of the threads that have ended are closed as their end is seen.
    for (auto it = m_queueThreads.begin(); it != m_queueThreads.end();) {
        // A timeout of 0 tests the thread without waiting while the lock is held.
        if (WaitForSingleObject(*it, 0) == WAIT_OBJECT_0) {
            CloseHandle(*it);
            it = m_queueThreads.erase(it);
        } else {
            ++it;
        }
    }
    m_queueThreads.push_back(hDup);
    LeaveCriticalSection(&m_csQueueThreads);
}

void CQorNeloApp::JoinQueueThreads()
{
    // Takes one handle at a time and releases the lock before waiting, so a running thread can
    // still add another. The list is checked again after each wait and the method returns once it
    // is empty.
    for (;;) {
        EnterCriticalSection(&m_csQueueThreads);
        if (m_queueThreads.empty()) {
            LeaveCriticalSection(&m_csQueueThreads);
            return;
        }
        HANDLE h = m_queueThreads.back();
        m_queueThreads.pop_back();
        LeaveCriticalSection(&m_csQueueThreads);
        // Keep serving this thread's windows: the worker may be sending to one.
        while (MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
            MSG msg;
            // The queue is drained completely, since MsgWaitForMultipleObjects wakes for new input
            // and not for messages already seen.
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // A quit message must not end the wait, or the queue would be freed under a
                // running thread. Its exit code is kept in m_msgCur.
                if (msg.message == WM_QUIT) {
                    m_msgCur.wParam = msg.wParam;
                    continue;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        CloseHandle(h);
    }
}

int CQorNeloApp::ExitInstance()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloApp::ExitInstance");
    // The queue and its lock outlive every thread that uses them. A running
    // connection attempt makes no further create (the wait is then for the
    // one call in progress, and its task releases what that call reserved);
    // a task still waiting for a password is answered.
    CancelConnectAttempt();
    ClosePasswordRequests();
    JoinQueueThreads();
    // The flag is still FALSE when InitInstance gave up before creating the lock; deleting the
    // null queue below is harmless then.
    if (m_bQueueLockInit) {
        DeleteCriticalSection(&g_csRawFileQueue);
        m_bQueueLockInit = FALSE;
    }
    delete g_pRawFileQueue;
    g_pRawFileQueue = nullptr;

    if (m_bWifiConnect) {
        if (CmnIsNetworkAlive()) {
            // The marker brackets the release call: if the process dies inside it, the file stays
            // behind and the next start looks for a window instead of trusting the mutex.
            SetNotNormalRelease();
            VtCtlReleaseDeviceExN(&m_DevInfo, 1);
            SetNormalRelease();
        } else {
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CQorNeloApp::ExitInstance Network is not Alive");
        }
        // The local record, including its password, is cleared even if the network was down and
        // nothing could be released.
        ZeroMemory(&m_DevInfo, sizeof(m_DevInfo));
        m_bWifiConnect = FALSE;
        m_nConnectState = 0;
    }
    // The library is shut down after the scanner's release, which still needs it, and a search in
    // progress is cancelled first.
    if (m_bVtCtlInit) {
        VtCtlCancelSearchScannerExN();
        VtCtlUninitializeExN();
        m_bVtCtlInit = FALSE;
    }
    if (m_bCoInit) {
        CoUninitialize();
        m_bCoInit = FALSE;
    }
    if (m_hMutex) {
        // Once the last handle is closed the mutex is gone, and a new start no longer gets
        // ERROR_ALREADY_EXISTS.
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    if (m_pDlgMain) {
        // The framework's pointer to the same dialog is cleared first, so it doesn't point to
        // freed memory.
        if (m_pMainWnd == m_pDlgMain) m_pMainWnd = nullptr;
        delete m_pDlgMain;
        m_pDlgMain = nullptr;
    }
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloApp::ExitInstance");
    return CWinApp::ExitInstance();
}

LONG WINAPI MyExptFilter(EXCEPTION_POINTERS* pExceptionInfo)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:MyExptFilter");
    wchar_t szPath[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    // A failed or cut path leaves pSep null; the dump is then skipped but the message still
    // appears.
    wchar_t* pSep = (n > 0 && n < MAX_PATH) ? wcsrchr(szPath, L'\\') : nullptr;
    if (pSep) {
        *pSep = 0;
        SYSTEMTIME st = {};
        CmnGetLocalTime(&st);
        wchar_t szName[64];
        _snwprintf(szName, 64, L"\\NeloError%04d%02d%02d%02d%02d%02d.dmp", st.wYear, st.wMonth, st.wDay, st.wHour,
                   st.wMinute, st.wSecond);
        szName[63] = 0;
        // A folder too long for the name gets no dump.
        if (wcslen(szPath) + wcslen(szName) < MAX_PATH) {
            wcscat(szPath, szName);
            // CREATE_NEW never overwrites: the name is exact to the second, so a second crash
            // within that second keeps the first dump.
            HANDLE hFile = CreateFileW(szPath, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
            if (hFile != INVALID_HANDLE_VALUE) {
                // FALSE because the exception pointers are addresses in this same process.
                MINIDUMP_EXCEPTION_INFORMATION mei = { GetCurrentThreadId(), pExceptionInfo, FALSE };
                MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), hFile, MiniDumpNormal,
                                  pExceptionInfo ? &mei : nullptr, nullptr, nullptr);
                CloseHandle(hFile);
            }
        }
    }
    CmnMessageBox(nullptr, MB_ICONEXCLAMATION | MB_SETFOREGROUND, IDS_MSG_INTERNAL_ERROR, L"", FALSE);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End:MyExptFilter");
    // Ends the process without Windows' own error dialog, as the user has already seen the message
    // above.
    return EXCEPTION_EXECUTE_HANDLER;
}
