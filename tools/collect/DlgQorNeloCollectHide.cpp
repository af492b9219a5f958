/*
 * Runs a support collection from an invisible dialog: the user confirms and picks a folder, a
 * worker thread gathers the module list, logs, settings and a registry export into a new dated
 * subfolder, and a batch file adds system information. CollectSystemInfo drives the flow on the
 * window thread and shows the progress dialog while DoCollectModule works. The worker's results
 * come back in m_missing and m_nWorkerBatchResult, which are read only after the worker has ended.
 * DeleteOldFiles has to come before the worker, since later steps take a file in the temporary
 * folder as this run's result.
 */
#include "tools/collect/DlgQorNeloCollectHide.h"
#include "tools/collect/QorNeloCollectApp.h"
#include "tools/collect/CollectFiles.h"
#include "tools/collect/resource.h"
#include "common/QorNeloCommon.h"
#include <shlobj.h>
#include <process.h>

#define LOG_SOURCE L".\\DlgQorNeloCollectHide"

using namespace collect;

namespace {
const UINT WM_START_COLLECT = WM_USER + 100;
const UINT_PTR kWatchTimerId = 900;
const UINT kWatchInterval = 200;
const wchar_t kModuleInfoName[] = L"ModuleInfo.log";
const wchar_t kRegTempName[] = L"TemporaryRegistryExportFile.txt";
const wchar_t kSysInfoName[] = L"SystemInfo.nfo";
const wchar_t kBatchName[] = L"SystemInfo.bat";

void LogError(int nLine, const std::wstring& text, int nCode = -1)
{
    CmnWriteErrorLog(LOG_SOURCE, nLine, nCode, text.c_str());
}

// Waits for the thread while this thread's window messages go on.
void WaitDispatching(HANDLE hThread)
{
    // With one handle in the list, WAIT_OBJECT_0 + 1 means messages; any other result, such as the
    // thread's end, leaves the loop.
    while (MsgWaitForMultipleObjects(1, &hThread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        // The queue is emptied completely, because MsgWaitForMultipleObjects doesn't wake again
        // for messages that a peek has already seen.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

unsigned __stdcall WorkerThunk(void* p) { return CDlgQorNeloCollectHide::DoCollectModule(p); }
unsigned __stdcall BatchThunk(void* p) { return CDlgQorNeloCollectHide::DoBatchCollectTask(p); }

// The folder browser starts at the desktop and offers only folders the
// collection may go to.
[[maybe_unused]] int CALLBACK BrwCBProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData)
{
    if (uMsg == BFFM_INITIALIZED) {
        ::SendMessageW(hWnd, BFFM_SETSELECTIONW, TRUE, lpData);
    } else if (uMsg == BFFM_SELCHANGED) {
        wchar_t szPath[MAX_PATH] = {};
        BOOL bPath = SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(lParam), szPath);
        ::SendMessageW(hWnd, BFFM_ENABLEOK, 0, bPath && IsCollectFolderAllowed(szPath));
    }
    return 0;
}
}

BEGIN_MESSAGE_MAP(CDlgQorNeloCollectHide, CDialog)
    ON_MESSAGE(WM_START_COLLECT, OnStartCollect)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgQorNeloCollectHide::CDlgQorNeloCollectHide() : CDialog(IDD_COLLECT_HIDE)
{
}

CDlgQorNeloCollectHide::~CDlgQorNeloCollectHide()
{
}

std::wstring CDlgQorNeloCollectHide::OwnFolder()
{
    wchar_t szPath[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    // GetModuleFileNameW returns the buffer size when it cuts the path, so a cut path gives an
    // empty folder rather than a wrong one. C:\Tools\a.exe gives C:\Tools.
    std::wstring s(szPath, n < MAX_PATH ? n : 0);
    size_t pos = s.find_last_of(L'\\');
    return pos == std::wstring::npos ? std::wstring() : s.substr(0, pos);
}

std::wstring CDlgQorNeloCollectHide::TempFolder()
{
    wchar_t szTemp[MAX_PATH] = {}, szLong[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, szTemp);
    DWORD n = GetLongPathNameW(szTemp, szLong, MAX_PATH);
    // GetLongPathNameW returns 0 on failure and the size wanted when the buffer is too small; the
    // path then stays as GetTempPathW gave it.
    std::wstring s = (n > 0 && n < MAX_PATH) ? szLong : szTemp;
    if (!s.empty() && s.back() != L'\\') s.push_back(L'\\');
    return s;
}

BOOL CDlgQorNeloCollectHide::OnInitDialog()
{
    CDialog::OnInitDialog();
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
    // A watcher only polls its thread and must not start a second collection.
    if (m_bWatcherMode) {
        m_nWatchTimer = SetTimer(kWatchTimerId, kWatchInterval);
        return TRUE;
    }
    // Posted, not called, so the dialog is set up before the flow opens further windows on it.
    PostMessage(WM_START_COLLECT);
    return TRUE;
}

BOOL CDlgQorNeloCollectHide::PreTranslateMessage(MSG* pMsg)
{
    // Keys that would press a default button or close the dialog are swallowed, but only when sent
    // to this window itself. The system uses the low four bits of a WM_SYSCOMMAND code, hence the
    // mask.
    if (pMsg->hwnd == m_hWnd) {
        if (pMsg->message == WM_KEYDOWN &&
            (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_SPACE))
            return TRUE;
        if (pMsg->message == WM_SYSKEYDOWN && pMsg->wParam == VK_F4) return TRUE;
        if (pMsg->message == WM_SYSCOMMAND && (pMsg->wParam & 0xFFF0) == SC_CLOSE) return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

LRESULT CDlgQorNeloCollectHide::OnStartCollect(WPARAM, LPARAM)
{
    m_hSupportWnd = ::FindWindowW(L"DlgSystemDebugClass", nullptr);
    if (m_hSupportWnd) {
        CollectSystemInfo();
    } else {
        LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::OnInitDialog() no support dialog");
    }
    EndDialog(IDOK);
    return 0;
}

void CDlgQorNeloCollectHide::OnTimer(UINT_PTR nIDEvent)
{
    // A zero timeout only asks whether the thread has ended, so the message loop isn't blocked;
    // the end is noticed at the next tick, within about 200 ms.
    if (nIDEvent == kWatchTimerId && m_hWatchedThread &&
        WaitForSingleObject(m_hWatchedThread, 0) == WAIT_OBJECT_0) {
        KillTimer(kWatchTimerId);
        m_nWatchTimer = 0;
        EndDialog(IDOK);
    }
}

void CDlgQorNeloCollectHide::OnDestroy()
{
    if (m_nWatchTimer) {
        KillTimer(kWatchTimerId);
        m_nWatchTimer = 0;
    }
    CDialog::OnDestroy();
}

// Until CreateSaveFileFolder succeeds there is nothing to undo and a failure just returns. After
// it, the failure and cancel paths delete the new folder, while a partial collection keeps it.
void CDlgQorNeloCollectHide::CollectSystemInfo()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgQorNeloCollectHide::CollectSystemInfo()");
    CQorNeloCollectApp* pApp = CollectApp();
    if (CmnMessageBoxEx(MB_OKCANCEL | MB_ICONINFORMATION, IDS_MSG_COLLECT_CONFIRM, L"", FALSE) != IDOK) {
        LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectSystemInfo() user cancel");
        return;
    }
    std::wstring strFolder;
    if (!GetSaveFilePath(strFolder)) {
        LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectSystemInfo() no folder chosen");
        return;
    }
    if (!CmnIsSaveFolderRW(strFolder.c_str())) {
        CmnMessageBoxEx(MB_OK | MB_ICONEXCLAMATION, IDS_MSG_FOLDER_NOT_WRITABLE, L"", FALSE);
        LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectSystemInfo() folder not writable");
        return;
    }
    if (!CreateSaveFileFolder(strFolder)) {
        CmnMessageBoxEx(MB_OK | MB_ICONEXCLAMATION, IDS_MSG_COLLECT_FAILED, L"", FALSE);
        LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectSystemInfo() CreateSaveFileFolder failed",
                 static_cast<int>(GetLastError()));
        return;
    }
    const std::wstring strOutput = m_szOutputFolder;
    if (!DeleteOldFiles()) {
        LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectSystemInfo() DeleteOldFiles failed",
                 static_cast<int>(GetLastError()));
        DeleteFolder(strOutput);
        CmnMessageBoxEx(MB_OK | MB_ICONEXCLAMATION, IDS_MSG_COLLECT_FAILED, L"", FALSE);
        return;
    }

    // The shared state is reset before the thread starts, so a leftover cancel or completion can't
    // end the new run early.
    if (pApp) InterlockedExchange(&pApp->m_nCancel, 0);
    m_completion.bDone = FALSE;
    m_completion.hProgress = nullptr;
    m_missing.clear();
    m_nWorkerBatchResult = BATCH_OK;
    HANDLE hWorker = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &WorkerThunk, this, 0, nullptr));
    if (!hWorker) {
        LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectSystemInfo() worker not started", errno);
        DeleteFolder(strOutput);
        CmnMessageBoxEx(MB_OK | MB_ICONEXCLAMATION, IDS_MSG_COLLECT_FAILED, L"", FALSE);
        return;
    }

    CDlgQorNeloCollect dlgProgress(&m_completion, this);
    m_pDlgProgress = &dlgProgress;
    // Ends with IDOK on the worker's message or IDCANCEL from the button. After IDCANCEL the
    // worker may still be in a step, and it uses this object, so the function can't return before
    // the wait below.
    INT_PTR nResult = dlgProgress.DoModal();
    m_pDlgProgress = nullptr;
    // The worker stops before its next step after a cancel.
    WaitDispatching(hWorker);
    CloseHandle(hWorker);
    // The folder can be deleted only now: a running worker could still be writing into it.
    if (nResult == IDCANCEL) {
        CmnMessageBoxEx(MB_OK | MB_ICONINFORMATION, IDS_MSG_COLLECT_CANCELLED, L"", FALSE);
        DeleteFolder(strOutput);
        CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgQorNeloCollectHide::CollectSystemInfo() cancelled");
        return;
    }

    // On version codes 6 and 7 the worker has had its turn at the batch and the stored result is
    // taken; on others, say 10, the batch runs now, even if a worker step failed.
    int nBatch = IsBatchInWorker(pApp ? pApp->m_nWinVer : 0) ? m_nWorkerBatchResult : CollectByBatch(FALSE);
    // A missing batch file isn't reported as a missing item. When a step failed and the batch
    // belonged to the worker, the result is still BATCH_OK, so SystemInfo.nfo, listed there
    // already, isn't added twice.
    if (nBatch == BATCH_NO_INFO_FILE || nBatch == BATCH_COPY_FAILED || nBatch == BATCH_NOT_STARTED)
        m_missing.push_back(kSysInfoName);

    HWND hForeground = ::GetForegroundWindow();
    DWORD dwForeThread = hForeground ? GetWindowThreadProcessId(hForeground, nullptr) : 0;
    DWORD dwThisThread = GetCurrentThreadId();
    // Windows restricts which processes may bring a window to the front; sharing the foreground
    // thread's input state is the usual way to be allowed. The attachment is undone right away,
    // because joined threads share focus and key state.
    if (dwForeThread && dwForeThread != dwThisThread) {
        AttachThreadInput(dwThisThread, dwForeThread, TRUE);
        ::SetForegroundWindow(m_hWnd);
        AttachThreadInput(dwThisThread, dwForeThread, FALSE);
    } else {
        ::SetForegroundWindow(m_hWnd);
    }

    if (m_missing.empty()) {
        CmnMessageBoxEx(MB_OK | MB_ICONINFORMATION, IDS_MSG_COLLECT_DONE, strOutput.c_str(), FALSE);
    } else {
        for (const std::wstring& item : m_missing)
            LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectSystemInfo() not collected: " + item);
        CmnMessageBoxEx(MB_OK | MB_ICONEXCLAMATION, IDS_MSG_COLLECT_PARTIAL, strOutput.c_str(), FALSE);
    }
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgQorNeloCollectHide::CollectSystemInfo()");
}

BOOL CDlgQorNeloCollectHide::GetSaveFilePath(std::wstring& strFolder)
{
#ifdef QORNELOCOLLECT_FOLDER_FROM_ENV
    // Test build: the folder that the browser would give comes from the environment.
    wchar_t szChosen[1024] = {};
    DWORD n = GetEnvironmentVariableW(L"QORNELOCOLLECT_FOLDER", szChosen, 1024);
    if (n == 0 || n >= 1024) return FALSE;
    if (wcslen(szChosen) > kMaxFolderChars) {
        CmnMessageBoxEx(MB_OK | MB_ICONEXCLAMATION, IDS_MSG_PATH_TOO_LONG, L"", FALSE);
        return FALSE;
    }
    strFolder = szChosen;
    return TRUE;
#else
    wchar_t szDesktop[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, szDesktop);
    CString strTitle;
    strTitle.LoadString(IDS_BROWSE_TITLE);
    // Repeats until a usable path comes back or the user cancels the browser, which returns null
    // and ends the flow.
    for (;;) {
        BROWSEINFOW bi = {};
        bi.hwndOwner = m_hWnd;
        bi.pidlRoot = nullptr;
        bi.lpszTitle = strTitle;
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        bi.lpfn = &BrwCBProc;
        bi.lParam = reinterpret_cast<LPARAM>(szDesktop);
        PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
        if (!pidl) return FALSE;
        wchar_t szPath[MAX_PATH] = {};
        BOOL bPath = SHGetPathFromIDListW(pidl, szPath);
        CoTaskMemFree(pidl);
        size_t len = bPath ? wcslen(szPath) : 0;
        // A path of 150 characters passes; 151 brings the message and the browser again, and so
        // does an item without a path (length 0).
        if (len >= 1 && len <= kMaxFolderChars) {
            strFolder = szPath;
            return TRUE;
        }
        CmnMessageBoxEx(MB_OK | MB_ICONEXCLAMATION, IDS_MSG_PATH_TOO_LONG, L"", FALSE);
    }
#endif
}

BOOL CDlgQorNeloCollectHide::CreateSaveFileFolder(const std::wstring& strParent)
{
    SYSTEMTIME st = {};
    CmnGetLocalTime(&st);
    const std::wstring strBase = JoinPath(strParent, OutputFolderName(st));
    std::wstring strPath = strBase;
    // The existence test comes before the limit: i is 1 for the plain name and 101 when _100 is
    // found taken, so names up to _100 are tried.
    for (int i = 1; GetFileAttributesW(strPath.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) {
        if (i > 100) return FALSE;
        strPath = strBase + L"_" + std::to_wstring(i);
    }
    // m_szOutputFolder holds MAX_PATH + 1 characters, so a path of 260 still leaves room for the
    // terminator in the copy.
    if (strPath.size() > MAX_PATH || !CreateDirectoryW(strPath.c_str(), nullptr)) return FALSE;
    wcscpy(m_szOutputFolder, strPath.c_str());
    return TRUE;
}

BOOL CDlgQorNeloCollectHide::DeleteOldFiles()
{
    const std::wstring strTemp = TempFolder();
    // A leftover list would be appended to, and a leftover SystemInfo.nfo would pass for the new
    // batch's result. A file that isn't there is fine; one that can't be deleted stops the
    // collection.
    for (const wchar_t* pszName : { kModuleInfoName, kRegTempName, kSysInfoName }) {
        std::wstring strPath = strTemp + pszName;
        if (GetFileAttributesW(strPath.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(strPath.c_str()))
            return FALSE;
    }
    return TRUE;
}

BOOL CDlgQorNeloCollectHide::DeleteFolder(const std::wstring& strFolder)
{
    if (DeleteFolderTree(strFolder)) return TRUE;
    LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::DeleteFolder().Delete file failure.",
             static_cast<int>(GetLastError()));
    return FALSE;
}

UINT CDlgQorNeloCollectHide::DoCollectModule(LPVOID pParam)
{
    auto* pThis = static_cast<CDlgQorNeloCollectHide*>(pParam);
    CQorNeloCollectApp* pApp = CollectApp();
    struct Step {
        const wchar_t* pszName;
        const wchar_t* pszItem;
        BOOL (CDlgQorNeloCollectHide::*pfn)();
    };
    // The order counts: when a step fails, it and the ones after it are reported as missing by
    // their pszItem.
    const Step steps[] = {
        { L"CollectModuleInfo", kModuleInfoName, &CDlgQorNeloCollectHide::CollectModuleInfo },
        { L"CollectLogInfo", L"NELO Log", &CDlgQorNeloCollectHide::CollectLogInfo },
        { L"CollectConfigInfo", L"NELO Config", &CDlgQorNeloCollectHide::CollectConfigInfo },
        { L"CollectRegistInfo", L"RegistryExport.txt", &CDlgQorNeloCollectHide::CollectRegistInfo },
    };
    const bool bBatchHere = IsBatchInWorker(pApp ? pApp->m_nWinVer : 0);
    const size_t nSteps = sizeof(steps) / sizeof(steps[0]);
    bool bStopped = false;
    for (size_t i = 0; i < nSteps && !bStopped; ++i) {
        // Cancel is looked at only between steps, so a step under way runs to its end.
        if (pApp && pApp->m_nCancel == 1) {
            bStopped = true;
            break;
        }
        if (!(pThis->*steps[i].pfn)()) {
            int nCode = static_cast<int>(GetLastError());
            LogError(__LINE__, std::wstring(L"Error:CDlgQorNeloCollectHide::DoCollectModule() ") + steps[i].pszName +
                                   L" failed", nCode);
            // A failure in CollectLogInfo (i = 1) lists NELO Log, NELO Config and
            // RegistryExport.txt; SystemInfo.nfo is added only when this thread would have run the
            // batch.
            for (size_t j = i; j < nSteps; ++j) pThis->m_missing.push_back(steps[j].pszItem);
            if (bBatchHere) pThis->m_missing.push_back(kSysInfoName);
            bStopped = true;
        }
    }
    if (!bStopped && bBatchHere && !(pApp && pApp->m_nCancel == 1))
        pThis->m_nWorkerBatchResult = pThis->CollectByBatch(TRUE);
    // Reached on every path, after the results are stored; without it the progress dialog would
    // stay open.
    pThis->m_completion.Finish();
    return 0;
}

BOOL CDlgQorNeloCollectHide::CollectModuleInfo()
{
    const std::wstring strTemp = TempFolder() + kModuleInfoName;
    // The walk passes over the output folder, which may lie below the collector's own. The list
    // grows in the temporary folder by one line per file, and the first failure stops the walk.
    BOOL bOk = WalkFiles(OwnFolder(), [&](const std::wstring& strPath) {
        std::string line;
        BOOL bLine = ModuleInfoLine(strPath, line);
        // A line that is not in the list fails the step as well.
        BOOL bWritten = AppendLineToFile(strTemp, line);
        return bLine && bWritten;
    }, m_szOutputFolder);
    if (!bOk) return FALSE;
    if (!CopyFileShared(strTemp, JoinPath(m_szOutputFolder, kModuleInfoName))) return FALSE;
    DeleteFileW(strTemp.c_str());
    return TRUE;
}

namespace {
// Copies, flat into the folder, every file below root whose full path
// contains the text (case-sensitive); a taken name gets a number.
BOOL CopyMatching(const std::wstring& root, const wchar_t* pszText, const std::wstring& strDest,
                  const std::wstring& strSkip)
{
    // Stays TRUE when nothing matches, so a folder without such files isn't a failure.
    BOOL bCopied = TRUE;
    WalkFiles(root, [&](const std::wstring& strPath) {
        // The text may stand anywhere in the path, so .log also matches a.log.old. Returning TRUE
        // passes over the file and goes on.
        if (strPath.find(pszText) == std::wstring::npos || IsPrivateFile(strPath)) return TRUE;
        std::wstring strName = strPath.substr(strPath.find_last_of(L'\\') + 1);
        // Subfolders are flattened, so equal names can meet: a second a.log becomes a_1.log.
        std::wstring strFree = FreeFileName(strDest, strName);
        bCopied = !strFree.empty() && CopyFileShared(strPath, JoinPath(strDest, strFree));
        return bCopied;
    }, strSkip);
    return bCopied;
}

bool IsBelow(const std::wstring& path, const std::wstring& folder)
{
    // The character after the prefix must be a backslash: for C:\App, C:\App\Log is below, but
    // C:\App2 isn't, having 2 at index 6. The folder itself counts as below, and case is ignored.
    return path.size() >= folder.size() && _wcsnicmp(path.c_str(), folder.c_str(), folder.size()) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == L'\\');
}
}

BOOL CDlgQorNeloCollectHide::CollectLogInfo()
{
    const std::wstring strDest = JoinPath(m_szOutputFolder, L"NELO Log");
    if (!CreateDirectoryW(strDest.c_str(), nullptr)) return FALSE;
    const std::wstring strOwn = OwnFolder();
    if (!CopyMatching(strOwn, L".log", strDest, m_szOutputFolder)) return FALSE;
    // The family's logs are kept in the common library's log folder.
    wchar_t szLogFolder[MAX_PATH] = {};
    if (CmnGetLogFolder(szLogFolder, MAX_PATH)) {
        std::wstring strLogs = szLogFolder;
        if (!strLogs.empty() && strLogs.back() == L'\\') strLogs.pop_back();
        // Logs below the own folder were copied by the walk above; a second walk would bring them
        // in again as numbered copies.
        if (!IsBelow(strLogs, strOwn) && !CopyMatching(strLogs, L".log", strDest, m_szOutputFolder)) return FALSE;
    }
    return CopyMatching(strOwn, L".dmp", strDest, m_szOutputFolder);
}

BOOL CDlgQorNeloCollectHide::CollectConfigInfo()
{
    const std::wstring strDest = JoinPath(m_szOutputFolder, L"NELO Config");
    if (!CreateDirectoryW(strDest.c_str(), nullptr)) return FALSE;
    wchar_t szAppData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, szAppData))) return FALSE;
    return CopyMatching(JoinPath(szAppData, L"Qor\\Veltrano Connect Application"), L".ini", strDest,
                        m_szOutputFolder);
}

BOOL CDlgQorNeloCollectHide::CollectRegistInfo()
{
    const std::wstring strTemp = TempFolder() + kRegTempName;
    wchar_t szWindows[MAX_PATH] = {};
    GetWindowsDirectoryW(szWindows, MAX_PATH);
    std::wstring strRegedit = JoinPath(szWindows, L"regedit.exe");
    std::wstring strCmd = L"regedit /e \"" + strTemp + L"\" HKEY_LOCAL_MACHINE\\SOFTWARE\\Qor";
    STARTUPINFOW si = { sizeof(si) };
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // literal.
    if (!CreateProcessW(strRegedit.c_str(), &strCmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectRegistInfo() CreateProcessWithLogonW Failed",
                 static_cast<int>(GetLastError()));
        return FALSE;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::wstring strName = FreeFileName(m_szOutputFolder, L"RegistryExport", L".txt");
    if (strName.empty() || !CopyFileShared(strTemp, JoinPath(m_szOutputFolder, strName))) return FALSE;
    DeleteFileW(strTemp.c_str());
    return TRUE;
}

BOOL CDlgQorNeloCollectHide::RunBatchFile()
{
    wchar_t szSystem[MAX_PATH] = {};
    GetSystemDirectoryW(szSystem, MAX_PATH);
    std::wstring strCmdExe = JoinPath(szSystem, L"cmd.exe");
    // cmd.exe strips the outer pair of quotes and keeps the inner one, so C:\My
    // Tools\SystemInfo.bat stays one name in spite of the space.
    std::wstring strCmd = L"cmd.exe /c \"\"" + JoinPath(OwnFolder(), kBatchName) + L"\"\"";
    std::wstring strDir = OwnFolder();
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(strCmdExe.c_str(), &strCmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        strDir.c_str(), &si, &pi)) {
        LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectByBatch() batch not started",
                 static_cast<int>(GetLastError()));
        return FALSE;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return TRUE;
}

UINT CDlgQorNeloCollectHide::DoBatchCollectTask(LPVOID pParam)
{
    // The exit code only tells whether the batch could be started, not how it ended.
    return static_cast<CDlgQorNeloCollectHide*>(pParam)->RunBatchFile() ? 0 : 1;
}

int CDlgQorNeloCollectHide::CollectByBatch(BOOL bInWorker)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgQorNeloCollectHide::CollectByBatch()");
    if (GetFileAttributesW(JoinPath(OwnFolder(), kBatchName).c_str()) == INVALID_FILE_ATTRIBUTES) {
        LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectByBatch() No bat file.");
        return BATCH_NO_BATCH_FILE;
    }
    // In the worker the batch simply blocks the thread. On the window thread it gets a thread of
    // its own, so that messages go on being handled.
    if (bInWorker) {
        if (!RunBatchFile()) return BATCH_NOT_STARTED;
    } else {
        HANDLE hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &BatchThunk, this, 0, nullptr));
        if (!hThread) {
            LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectByBatch() thread not started", errno);
            return BATCH_NOT_STARTED;
        }
        // The modal loop of this second instance handles messages while its timer polls hThread;
        // the fields must be set before DoModal, where OnInitDialog and OnTimer read them.
        CDlgQorNeloCollectHide dlgWatcher;
        dlgWatcher.m_bWatcherMode = TRUE;
        dlgWatcher.m_hWatchedThread = hThread;
        dlgWatcher.DoModal();
        // DoModal may return early, for example if the dialog can't be created; the thread uses
        // this object, so its end is awaited in each case.
        WaitForSingleObject(hThread, INFINITE);
        DWORD dwExit = 0;
        GetExitCodeThread(hThread, &dwExit);
        CloseHandle(hThread);
        if (dwExit != 0) return BATCH_NOT_STARTED;
    }
    // The batch is judged by whether SystemInfo.nfo is in the temporary folder; an old one was
    // removed by DeleteOldFiles.
    const std::wstring strInfo = TempFolder() + kSysInfoName;
    if (GetFileAttributesW(strInfo.c_str()) == INVALID_FILE_ATTRIBUTES) {
        LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectByBatch() no system information file");
        return BATCH_NO_INFO_FILE;
    }
    std::wstring strName = FreeFileName(m_szOutputFolder, L"SystemInfo", L".nfo");
    if (strName.empty() || !CopyFileShared(strInfo, JoinPath(m_szOutputFolder, strName))) {
        LogError(__LINE__, L"Error:CDlgQorNeloCollectHide::CollectByBatch() copy failed",
                 static_cast<int>(GetLastError()));
        return BATCH_COPY_FAILED;
    }
    DeleteFileW(strInfo.c_str());
    return BATCH_OK;
}
