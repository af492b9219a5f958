// The download, install and self-update workers and the run of one installer.
#include "updater/UpdateEngine.h"
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <oleauto.h>
#include "common/VtUCommon.h"
#include "updater/CDownloadDlg.h"
#include "updater/CHttpDownLoad.h"
#include "updater/CInstallDlg.h"
#include "updater/ElevatedInstaller.h"
#include "updater/InstallRules.h"
#include "updater/InstallerSignature.h"
#include "updater/UpdaterLog.h"
#include "updater/VeltranoUpdaterApp.h"

namespace {

// UpdaterEngineWake and UpdaterEngineWaitStep share this lock, condition and counter. A waiter
// notes the counter under the lock and sleeps until it differs, so a wake between the note and the
// sleep is not lost. The counter says only that something changed: a woken worker has to test its
// own condition again.
std::mutex g_wakeLock;
std::condition_variable g_wake;
unsigned g_wakeCount = 0;
volatile LONG g_nQuit = 0;

// Guards g_workers, whose entries are duplicated thread handles owned by this list until
// UpdaterEngineShutdown takes them out and closes them.
std::mutex g_workersLock;
std::vector<HANDLE> g_workers;

UpdaterRebootHook g_pfnReboot = nullptr;
// Atomic because the download worker reads it on its own thread while another thread may be
// setting it.
std::atomic<UpdaterDownloadGateHook> g_pfnDownloadGate{nullptr};

void EngineLog(int nLine, const CString& strText)
{
    WriteLog(L"", L".\\HttpDownload", nLine, 0, strText, VTU_LOG_INFO, -1);
}
void EngineError(int nLine, const CString& strText, int nCode = -1)
{
    WriteLog(L"", L".\\HttpDownload", nLine, nCode, strText, VTU_LOG_ERROR, -1);
}

// The text after the last dot, without the dot: "a/setup.exe" gives "exe". A dot that stands
// before the last forward slash belongs to a folder, so "v1.2/setup" gives an empty string.
CString LocalExtension(const CString& strPath)
{
    int nDot = strPath.ReverseFind(L'.');
    int nSlash = strPath.ReverseFind(L'/');
    if (nDot < 0 || nDot < nSlash)
        return CString();
    return strPath.Mid(nDot + 1);
}

// These products get no response file from DownloadThread; their GetIss() value goes into the
// command line input as a template instead. The comparison is exact, including case.
BOOL IsTemplateProduct(const CString& strId)
{
    return strId.Compare(L"Veltrano Receipt") == 0 || strId.Compare(L"Lexoro OcrSuite for Veltrano") == 0;
}

// A copy of record i taken under the list lock; FALSE when there is no such record.
BOOL ReadRecord(CUpdateInfoArray* pList, INT_PTR i, CUpdateInfo& out)
{
    // Working on a copy lets the workers download, install and send messages without holding the
    // list lock. The copy can grow stale, so results are written to the live record after a fresh
    // look at its state.
    CSingleLock lock(&UpdaterInstallListLock(), TRUE);
    if (!pList || i < 0 || i >= pList->GetSize())
        return FALSE;
    out = pList->GetAt(i);
    return TRUE;
}

// A record that does not exist counts as failed, not as waiting; otherwise the wait loop in
// InstallThread would not end for it.
int RecordState(CUpdateInfoArray* pList, INT_PTR i)
{
    CSingleLock lock(&UpdaterInstallListLock(), TRUE);
    if (!pList || i < 0 || i >= pList->GetSize())
        return UPDATE_STATE_DOWNLOAD_FAILED;
    return pList->GetAt(i).m_nState;
}

// States only move forward: 0 -> 1, 2, 3 or 4; 1 -> 2 or 4.
void SetStateForward(CUpdateInfo& rec, int nState)
{
    // The caller holds the list lock, so that test and change are one step. A failed, skipped or
    // installed record keeps its state whatever result arrives later, and a downloaded one cannot
    // fall back to a failed download.
    if (rec.m_nState == UPDATE_STATE_WAITING ||
        (rec.m_nState == UPDATE_STATE_DOWNLOADED &&
         (nState == UPDATE_STATE_INSTALLED || nState == UPDATE_STATE_NOT_INSTALLED)))
        rec.m_nState = nState;
}

// Marks every record from nFrom on as skipped (only those still waiting).
void SkipFrom(CUpdateInfoArray* pList, INT_PTR nFrom)
{
    {
        // The size is read under the same lock as the records, so the loop cannot run past a list
        // that has changed since the caller counted it.
        CSingleLock lock(&UpdaterInstallListLock(), TRUE);
        for (INT_PTR k = nFrom; pList && k < pList->GetSize(); ++k)
            if ((*pList)[k].m_nState == UPDATE_STATE_WAITING)
                (*pList)[k].m_nState = UPDATE_STATE_DOWNLOAD_FAILED;
    }
    // Called after the lock is released, so a woken install worker can read the new states at
    // once.
    UpdaterEngineWake();
}

// A worker's end: its handle leaves the registry when the thread has ended (in the shutdown).
struct WorkerEndLog
{
    LPCWSTR pszName;
    // Being a destructor, it logs on each return path of a worker, early ones included.
    ~WorkerEndLog() { EngineLog(__LINE__, CString(L"Info :") + pszName + L": worker ended."); }
};

}  // namespace

// ---- Workers ----

CWinThread* UpdaterEngineStartWorker(AFX_THREADPROC pfn, LPVOID pParam)
{
    // The thread starts suspended because an MFC thread object deletes itself and closes its
    // handle when the thread ends. A short worker could otherwise be gone before its handle is
    // duplicated.
    CWinThread* pThread = AfxBeginThread(pfn, pParam, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!pThread)
        return nullptr;
    HANDLE hCopy = nullptr;
    // SYNCHRONIZE is enough, as the copy is only waited on. It stays valid after MFC has closed
    // the thread's own handle.
    if (DuplicateHandle(GetCurrentProcess(), pThread->m_hThread, GetCurrentProcess(), &hCopy, SYNCHRONIZE, FALSE, 0)) {
        std::lock_guard<std::mutex> guard(g_workersLock);
        g_workers.push_back(hCopy);
    }
    pThread->ResumeThread();
    return pThread;
}

BOOL UpdaterEngineQuitting()
{
    // Comparing with 0 and exchanging for 0 changes nothing; it serves as an atomic read of the
    // flag.
    return InterlockedCompareExchange(&g_nQuit, 0, 0) != 0;
}

void UpdaterEngineWake()
{
    {
        std::lock_guard<std::mutex> guard(g_wakeLock);
        ++g_wakeCount;
    }
    g_wake.notify_all();
}

// Returns FALSE only for a shutdown. TRUE may mean a wake or the end of the time, so callers loop
// and test again. A wake that came before this call is not seen here, and the time limit is what
// bounds that delay.
BOOL UpdaterEngineWaitStep(DWORD dwMilliseconds)
{
    std::unique_lock<std::mutex> lock(g_wakeLock);
    unsigned seen = g_wakeCount;
    if (!UpdaterEngineQuitting())
        g_wake.wait_for(lock, std::chrono::milliseconds(dwMilliseconds),
                        [&] { return g_wakeCount != seen || UpdaterEngineQuitting(); });
    return !UpdaterEngineQuitting();
}

int UpdaterEngineRunningWorkers()
{
    std::lock_guard<std::mutex> guard(g_workersLock);
    int n = 0;
    // A zero wait that times out means the thread still runs. Handles of ended threads stay in the
    // list until the shutdown, so its size alone would count too many.
    for (HANDLE h : g_workers)
        if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT)
            ++n;
    return n;
}

// Holds a worker back until the application's event is signalled. Without an application or event
// there is nothing to wait for, and the answer is TRUE at once unless a shutdown is on.
BOOL UpdaterEngineWaitForBoxEvent()
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    if (!pApp || !pApp->m_hDownloadInstallEvent)
        return !UpdaterEngineQuitting();
    // The wait is cut into slices of 200 ms because UpdaterEngineWake does not signal this event;
    // the quit flag is seen only between slices.
    while (!UpdaterEngineQuitting())
        if (WaitForSingleObject(pApp->m_hDownloadInstallEvent, 200) == WAIT_OBJECT_0)
            return TRUE;
    return FALSE;
}

void UpdaterEngineShutdown()
{
    // The flag is set before the wake. In the other order a worker could wake, find no shutdown
    // and go back to sleep for its full time.
    InterlockedExchange(&g_nQuit, 1);
    UpdaterEngineWake();
    std::vector<HANDLE> workers;
    {
        // The list is emptied under the lock but waited on without it, so other users of the list
        // are not blocked while the workers end.
        std::lock_guard<std::mutex> guard(g_workersLock);
        workers.swap(g_workers);
    }
    for (HANDLE h : workers) {
        // The workers send their messages: take them while waiting.
        for (;;) {
            // With one handle, WAIT_OBJECT_0 means that the thread has ended and WAIT_OBJECT_0 + 1
            // that a sent message has arrived. Any other result also ends the wait for this
            // worker.
            DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_SENDMESSAGE);
            if (r != WAIT_OBJECT_0 + 1)
                break;
            MSG msg;
            // PeekMessageW delivers pending sent messages even though it removes nothing from the
            // queue. Without this call, a worker inside SendMessage to a window of this thread and
            // this wait would block each other.
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        CloseHandle(h);
    }
    // Cleared only after the waits, so that workers started later do not quit at once.
    InterlockedExchange(&g_nQuit, 0);
}

// ---- Installers ----

BOOL UpdaterPrepareResponseFile(const CString& strIssPath, const CString& strFolder)
{
    HANDLE h = CreateFileW(strIssPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER size = {};
    // If the size cannot be read it stays 0; the text is then empty and the function ends with
    // FALSE.
    GetFileSizeEx(h, &size);
    if (size.QuadPart > 4 * 1024 * 1024) {
        CloseHandle(h);
        return FALSE;
    }
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD nRead = 0;
    BOOL bRead = bytes.empty() || ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &nRead, nullptr);
    // Closed before the write below, because this handle shares the file for reading only and
    // would block a writer.
    CloseHandle(h);
    if (!bRead)
        return FALSE;
    // A read may deliver fewer bytes than asked for; the unread zeros are cut off here.
    bytes.resize(nRead);
    // A response file is ANSI or UTF-16 text; the section headers are ASCII either way.
    CString text;
    // The bytes FF FE mark little-endian UTF-16, and an odd last byte is dropped. Other files are
    // widened byte by byte without a code page, which keeps the ASCII headers intact.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        text = CString(reinterpret_cast<const wchar_t*>(bytes.data() + 2), static_cast<int>((bytes.size() - 2) / 2));
    else
        for (char c : bytes)
            text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    int nPos = 0;
    while (nPos < text.GetLength()) {
        int nEnd = text.Find(L'\n', nPos);
        if (nEnd < 0)
            nEnd = text.GetLength();
        CString line = text.Mid(nPos, nEnd - nPos);
        int nAt = line.Find(L"[{");
        if (nAt >= 0) {
            int nClose = line.Find(L'}', nAt + 2);
            if (nClose < 0)
                return FALSE;
            // In "[{1234-AB}-0]" nAt is 0 and nClose is 9, so 9 - 0 - 2 = 7 characters are taken:
            // "1234-AB". The section written is then "{1234-AB}-SdAskDestPath-0".
            CString code = line.Mid(nAt + 2, nClose - nAt - 2);
            // A product code is hexadecimal digits and dashes; anything else
            // would make another section of the file.
            if (code.IsEmpty() || code.SpanIncluding(L"0123456789ABCDEFabcdef-").GetLength() != code.GetLength())
                return FALSE;
            CString section;
            section.Format(L"{%s}%s", code.GetString(), L"-SdAskDestPath-0");
            return VtUIniWriteString(section, L"szDir", strFolder, strIssPath);
        }
        nPos = nEnd + 1;
    }
    return FALSE;
}

UpdaterInstallOutcome UpdaterRunCheckedInstaller(IUnknown* pInstaller, const CUpdateInfo& info,
                                                 const CString& strDownloadFolder, const CString& strDestFolder,
                                                 BOOL bWait, long* plResult)
{
    // Set first, so a caller sees -1 whenever the installer was refused or could not be started.
    if (plResult)
        *plResult = -1;
    UpdaterInstallCommandInput in;
    in.bNewSoftware = !info.m_bUpdateItem;
    in.strId = info.GetId();
    in.strLocalFile = info.GetLocalFile();
    in.strLocalIss = info.GetLocalIss();
    in.strLogFile = info.GetLogFile();
    in.strDownloadFolder = strDownloadFolder;
    if (in.bNewSoftware) {
        // The chosen base folder (the folder dialog gives it without a closing
        // backslash) and the product's folder below it, one backslash between them.
        CString base = strDestFolder, dir = info.GetInstallDir();
        // "D:\Apps" with "Viewer" gives "D:\Apps\Viewer", and "D:\" with "\Viewer" gives
        // "D:\Viewer". If either part is empty, the two are joined as they are.
        if (!base.IsEmpty() && !dir.IsEmpty()) {
            const BOOL bBaseEnds = base[base.GetLength() - 1] == L'\\', bDirStarts = dir[0] == L'\\';
            if (!bBaseEnds && !bDirStarts)
                base += L"\\";
            else if (bBaseEnds && bDirStarts)
                dir = dir.Mid(1);
        }
        in.strInstallFolder = base + dir;
    }
    if (IsTemplateProduct(in.strId))
        in.strTemplate = info.GetIss();
    wchar_t szSystem[MAX_PATH] = {};
    GetSystemDirectoryW(szSystem, MAX_PATH);
    in.strSystemFolder = szSystem;

    CString program, args;
    UpdaterCommandResult cmd = UpdaterBuildInstallCommand(in, program, args);
    if (cmd != COMMAND_OK) {
        EngineError(__LINE__, L"Error:CHttpDownLoad::InstallThread: the command line is refused.Software:" +
                                  info.GetTitle(), cmd);
        return INSTALL_REFUSED_COMMAND;
    }
    // New software from a recorded setup: its destination answer is the chosen folder.
    CString ext = LocalExtension(in.strLocalFile);
    // This edits the response file, so it has to come before the file is held below. A failure is
    // only logged, and the installation goes on with the answers already in the file.
    if (in.bNewSoftware && ext.CompareNoCase(L"exe") == 0 && !IsTemplateProduct(in.strId) &&
        !in.strLocalIss.IsEmpty() && !UpdaterPrepareResponseFile(in.strLocalIss, in.strInstallFolder))
        EngineLog(__LINE__, L"Info :CHttpDownLoad::InstallThread: the response file names no product.Software:" +
                                info.GetTitle());

    // Held until the installer has returned: nothing can swap the files after the check.
    CHeldInstaller heldIss;
    if (!in.strLocalIss.IsEmpty() && !heldIss.Open(in.strLocalIss)) {
        EngineError(__LINE__, L"Error:CHttpDownLoad::InstallThread: the response file cannot be held.Software:" +
                                  info.GetTitle(), static_cast<int>(GetLastError()));
        return INSTALL_REFUSED_COMMAND;
    }
    CHeldInstaller held;
    // The file is opened first and verified through the same object, which stays in scope across
    // RunInstaller. A file that cannot be opened is refused like one with a bad signature.
    UpdaterSignatureResult sig = held.Open(in.strLocalFile) ? held.Verify(UpdaterInstallerPublisher())
                                                             : SIGNATURE_OPEN_FAILED;
    if (sig != SIGNATURE_OK) {
        EngineError(__LINE__, L"Error:CHttpDownLoad::InstallThread: the installer has no valid publisher "
                              L"signature.Software:" + info.GetTitle(), sig);
        return INSTALL_REFUSED_SIGNATURE;
    }

    IElevatedInstaller* p = nullptr;
    if (!pInstaller ||
        FAILED(pInstaller->QueryInterface(IID_VeltranoElevatedInstaller, reinterpret_cast<void**>(&p))) || !p)
        return INSTALL_FAILED;
    // The caller owns strings passed into a COM call, so both are freed here whether or not the
    // call succeeds.
    BSTR bProgram = SysAllocString(program), bArgs = SysAllocString(args);
    long lResult = -1;
    HRESULT hr = p->RunInstaller(bProgram, bArgs, bWait ? 1 : 0, &lResult);
    SysFreeString(bProgram);
    SysFreeString(bArgs);
    p->Release();
    if (plResult)
        *plResult = lResult;
    if (FAILED(hr))
        return INSTALL_FAILED;
    // Without waiting there is no exit result to judge, so a successful call is enough. With
    // waiting, a result of 1 is INSTALL_FAILED even though the call itself succeeded.
    return (!bWait || lResult == 0) ? INSTALL_DONE : INSTALL_FAILED;
}

// ---- The download worker ----

UINT CHttpDownLoad::DownloadThread(LPVOID pParam)
{
    WorkerEndLog endLog{L"CHttpDownLoad::DownloadThread"};
    CDownloadDlg* pDlg = static_cast<CDownloadDlg*>(pParam);
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    if (!pDlg || !pApp)
        return 1;
    // InstallThread reads this flag to tell a cancelled worker that is still finishing a record
    // from one that will deliver nothing more.
    InterlockedExchange(&pDlg->m_bWorkerRunning, 1);
    HWND hDlg = pDlg->GetSafeHwnd();
    CUpdateInfoArray* pList = pDlg->GetDownloadList();
    const CString folder = pApp->GetSavePath();
    INT_PTR nCount = 0;
    {
        CSingleLock lock(&UpdaterInstallListLock(), TRUE);
        nCount = pList ? pList->GetSize() : 0;
    }
    int nStop = resultComplete;
    // Declared outside the loop because its final value is the first record not dealt with, where
    // SkipFrom starts.
    INT_PTR i = 0;
    for (; i < nCount && !UpdaterEngineQuitting(); ++i) {
        ::SendMessageW(hDlg, WM_ENGINE_TAKE_ITEM, 0, static_cast<LPARAM>(i));
        CUpdateInfo rec;
        if (!ReadRecord(pList, i, rec) || rec.m_nState != UPDATE_STATE_WAITING)
            continue;
        if (pDlg->m_flags.IsCancelled())
            break;
        CString localIss;
        BOOL bIss = FALSE;
        // The response file comes before the installer, as the record may be marked downloaded
        // only when both are there. A failure of this small file ends the run without a retry.
        if (LocalExtension(rec.GetModule()).CompareNoCase(L"exe") == 0 && !IsTemplateProduct(rec.GetId())) {
            int r = DownloadFile(pDlg, folder, rec.GetIss(), localIss, static_cast<int>(i));
            if (r != resultComplete) {
                nStop = r;
                break;
            }
            ::SendMessageW(hDlg, WM_ENGINE_RESULT, 0, 0);
            bIss = TRUE;
        }
        CString local;
        ULONGLONG ullLength = 0;
        int r = DownloadBigFile(pDlg, &pDlg->m_flags, folder, rec.GetModule(), static_cast<int>(i), local, ullLength);
        if (r != resultComplete && r != resultCancelled) {
            BOOL bDone = FALSE;
            // Up to three retries, each after a pause of at most one second, working with the
            // local path and length that DownloadBigFile filled in. A cancel or shutdown during
            // the pause ends them.
            for (int nTry = 0; nTry < 3 && !bDone; ++nTry) {
                if (!UpdaterEngineWaitStep(1000) || pDlg->m_flags.IsCancelled())
                    break;
                bDone = RetryDownBigFile(pDlg, &pDlg->m_flags, local, rec.GetModule(), ullLength, static_cast<int>(i));
            }
            if (bDone)
                r = resultComplete;
        }
        // Loaded once into a local pointer, so clearing the hook between the test and the call
        // does no harm. At this point the transfer is over but the record is not yet marked.
        if (UpdaterDownloadGateHook pfnGate = g_pfnDownloadGate.load())
            pfnGate(static_cast<int>(i));
        if (UpdaterEngineQuitting())
            break;
        const BOOL bCancelled = pDlg->m_flags.IsCancelled() || r == resultCancelled;
        if (r != resultComplete) {
            if (!bCancelled)
                nStop = r;
            break;   // a confirmed cancel shows nothing more
        }
        // The file is whole and the window has shown it completed: it is recorded even
        // when a cancel came after that (the cancel skips only what was not downloaded).
        if (!bCancelled)
            ::SendMessageW(hDlg, WM_ENGINE_RESULT, 0, 0);
        {
            CSingleLock lock(&UpdaterInstallListLock(), TRUE);
            CUpdateInfo& target = (*pList)[i];
            // The state is tested again on the live record, since it may have been skipped or
            // marked as not installed during the download. Such a record must not become
            // installable again.
            if (target.m_nState == UPDATE_STATE_WAITING) {
                if (bIss)
                    target.SetLocalIss(localIss);
                target.SetLocalFile(local);
                target.SetLogFile(local + L".log");
                target.m_nState = UPDATE_STATE_DOWNLOADED;
            }
        }
        // InstallThread may be waiting for just this record.
        UpdaterEngineWake();
        // The count record of new software, after the window took the completion.
        if (!rec.m_bUpdateItem && pApp->m_bCountRecordWritten)
            pDlg->SaveDownloadInfoToFile(static_cast<int>(i));
        if (bCancelled) {
            // Steps past the record just stored, so that i again names the first one not
            // downloaded.
            ++i;
            break;
        }
        // Sent after record 0 only, while later records are still to be downloaded; the two
        // workers then run side by side. The updater's own package is left out, as
        // SelfUpdateThread installs it.
        if (i == 0 && rec.GetId().Compare(ENGINE_SELF_ID) != 0)
            ::SendMessageW(hDlg, WM_ENGINE_OPEN_INSTALL, 0, 0);
    }

    // A cancel in the install phase: what was not downloaded is skipped, so that the
    // install worker waits on no record for ever (the window skips only the rows after
    // the last one it showed completed; a cancel after the last row's leaves it none).
    if (pDlg->m_flags.IsCancelled() && !UpdaterEngineQuitting() && pApp->m_bInstallStarted)
        SkipFrom(pList, i);

    if (nStop != resultComplete && !pDlg->m_flags.IsCancelled() && !UpdaterEngineQuitting()) {
        // Skipping comes before the wait for the event, so the install worker can move on while
        // the error message is still held back.
        SkipFrom(pList, i);
        if (UpdaterEngineWaitForBoxEvent())
            ::SendMessageW(hDlg, WM_ENGINE_RESULT, static_cast<WPARAM>(nStop), 0);
        if (pApp->m_bCountRecordWritten)
            CallDownloadCountApp();
    } else if (!pDlg->m_flags.IsCancelled() && !UpdaterEngineQuitting()) {
        if (pApp->m_bCountRecordWritten)
            CallDownloadCountApp();
        // A pause set after the last file holds back the completion message until it is lifted,
        // cancelled or cut short by a shutdown.
        while (pDlg->m_flags.IsPaused() && !pDlg->m_flags.IsCancelled() && UpdaterEngineWaitStep(1000)) {
        }
        if (!pDlg->m_flags.IsCancelled() && !UpdaterEngineQuitting())
            ::SendMessageW(hDlg, WM_ENGINE_ALL_DOWNLOADED, 0, 0);
    }
    // Cleared after the last message to the window and before the wake, so that an install worker
    // woken by it finds the flag already 0.
    InterlockedExchange(&pDlg->m_bWorkerRunning, 0);
    UpdaterEngineWake();
    return 0;
}

// ---- The install worker ----

UINT CHttpDownLoad::InstallThread(LPVOID pParam)
{
    WorkerEndLog endLog{L"CHttpDownLoad::InstallThread"};
    CInstallDlg* pWnd = static_cast<CInstallDlg*>(pParam);
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    if (!pWnd || !pApp)
        return 1;
    HWND hWnd = pWnd->GetSafeHwnd();
    CDownloadDlg* pDlg = static_cast<CDownloadDlg*>(pApp->m_pDownloadDlg);
    HWND hDlg = pDlg ? pDlg->GetSafeHwnd() : nullptr;
    // The thread may be started before installation is allowed; it rests here until the flag is
    // set, and a shutdown ends it.
    while (!pApp->m_bInstallStarted)
        if (!UpdaterEngineWaitStep(1000))
            return 0;
    CUpdateInfoArray* pList = pWnd->GetInstallList();
    INT_PTR nCount = 0;
    {
        CSingleLock lock(&UpdaterInstallListLock(), TRUE);
        nCount = pList ? pList->GetSize() : 0;
    }
    const CString folder = pApp->GetSavePath();
    for (INT_PTR i = 0; i < nCount; ++i) {
        // Records are installed in list order, so a slow download holds back later ones even if
        // they are ready.
        while (RecordState(pList, i) == UPDATE_STATE_WAITING) {
            // No download is coming for it once a cancelled download worker has ended.
            if (pDlg && pDlg->m_flags.IsCancelled() && !pDlg->m_bWorkerRunning) {
                CSingleLock lock(&UpdaterInstallListLock(), TRUE);
                // Changes the record only if it is still waiting: the download worker may have
                // stored a result between the loop's test and this lock.
                SetStateForward((*pList)[i], UPDATE_STATE_DOWNLOAD_FAILED);
                break;
            }
            if (!UpdaterEngineWaitStep(1000))
                return 0;
        }
        CUpdateInfo rec;
        // Copied only when its turn comes, so marks left by the failure of an earlier record are
        // included.
        if (!ReadRecord(pList, i, rec))
            continue;
        if (rec.m_nState == UPDATE_STATE_DOWNLOAD_FAILED) {
            EngineLog(__LINE__, L"Info :download error install failed");
            continue;
        }
        if (rec.m_nState == UPDATE_STATE_NOT_INSTALLED) {
            EngineLog(__LINE__, L"Info :install error install failed");
            continue;
        }
        if (rec.m_nState != UPDATE_STATE_DOWNLOADED)
            continue;
        if (!rec.m_bInstallOk) {
            EngineError(__LINE__, L"Error:CHttpDownLoad::InstallThread: relation install is failed.Software:" +
                                      rec.GetTitle());
            continue;
        }
        ::SendMessageW(hWnd, WM_ENGINE_INSTALLING, 0, static_cast<LPARAM>(i));
        UpdaterInstallOutcome outcome =
            UpdaterRunCheckedInstaller(pApp->m_pElevatedInstaller, rec, folder, pApp->m_strDestFolder, TRUE);
        if (outcome != INSTALL_DONE) {
            EngineError(__LINE__, L"Error:CHttpDownLoad::InstallThread: install is failed.Software:" + rec.GetTitle());
            // The failure message waits for the application's event. No list lock is held during
            // the wait or the messages, because a window that needs the lock while handling them
            // would block.
            if (!UpdaterEngineWaitForBoxEvent())
                return 0;
            // The values 1 and 0 bracket the failure message. SendMessage returns only when the
            // window has handled it, so the 0 cannot arrive early.
            if (hDlg)
                ::SendMessageW(hDlg, WM_ENGINE_INSTALL_ERROR, 1, 0);
            ::SendMessageW(hWnd, WM_ENGINE_INSTALL_FAILED,
                           outcome == INSTALL_REFUSED_SIGNATURE ? ENGINE_FAIL_SIGNATURE : ENGINE_FAIL_RUN,
                           static_cast<LPARAM>(i));
            if (hDlg)
                ::SendMessageW(hDlg, WM_ENGINE_INSTALL_ERROR, 0, 0);
            {
                CSingleLock lock(&UpdaterInstallListLock(), TRUE);
                // Records named in this relation list are marked along with the failed one. If one
                // is still downloading, the state test in DownloadThread keeps its finished file
                // from turning it back into a downloaded record.
                if (CRelationList* pBy = rec.GetRelationBy())
                    for (INT_PTR k = 0; k < pBy->GetSize(); ++k) {
                        INT_PTR n = FindInfoIndex(*pList, pBy->GetAt(k).strId);
                        if (n >= 0) {
                            (*pList)[n].m_bInstallOk = FALSE;
                            SetStateForward((*pList)[n], UPDATE_STATE_NOT_INSTALLED);
                        }
                    }
                SetStateForward((*pList)[i], UPDATE_STATE_NOT_INSTALLED);
            }
            UpdaterEngineWake();
            continue;
        }
        {
            CSingleLock lock(&UpdaterInstallListLock(), TRUE);
            SetStateForward((*pList)[i], UPDATE_STATE_INSTALLED);
            if (rec.GetId().Compare(L"Veltrano Manager") == 0)
                pApp->m_bCallManager = TRUE;
            // New software that is now installed loses its check mark in the application's own
            // list, which is matched by id because its indexes need not agree with pList.
            CUpdateInfoArray& shown = pApp->m_arrNeedUpdate;
            for (INT_PTR k = 0; k < shown.GetSize(); ++k)
                if (!shown[k].m_bUpdateItem && shown[k].GetId().Compare(rec.GetId()) == 0)
                    shown[k].m_bChecked = FALSE;
        }
        UpdaterEngineWake();
    }
    // Saved before the wait below, so a shutdown during that wait does not lose the history.
    pApp->SaveUpdateHistroy();
    // A cancelled download worker is waited for until it has ended.
    while (pDlg && (pDlg->m_nErrorShown || (pDlg->m_flags.IsCancelled() && pDlg->m_bWorkerRunning)))
        if (!UpdaterEngineWaitStep(1000))
            return 0;
    ::SendMessageW(hWnd, WM_ENGINE_ALL_INSTALLED, 0, static_cast<LPARAM>(nCount - 1));
    return 0;
}

// ---- The self-update worker ----

UINT SelfUpdateThread(LPVOID pParam)
{
    WorkerEndLog endLog{L"SelfUpdateThread"};
    CWnd* pPage = static_cast<CWnd*>(pParam);
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    if (!pApp)
        return 1;
    HWND hPage = pPage ? pPage->GetSafeHwnd() : nullptr;
    // The elevated installer is created before the wait for the install phase, and the page is
    // told the result either way. Only S_OK lets the worker go on.
    HRESULT hr = CreateElevatedInstaller(hPage);
    if (hPage)
        ::SendMessageW(hPage, WM_ENGINE_ELEVATED, 0, static_cast<LPARAM>(hr));
    if (hr != S_OK)
        return 0;
    while (!pApp->m_bInstallStarted)
        if (!UpdaterEngineWaitStep(1000))
            return 0;
    CDownloadDlg* pDlg = static_cast<CDownloadDlg*>(pApp->m_pDownloadDlg);
    HWND hDlg = pDlg ? pDlg->GetSafeHwnd() : nullptr;
    CUpdateInfo rec;
    // A self-update uses record 0 alone.
    if (!pDlg || !ReadRecord(pDlg->GetDownloadList(), 0, rec))
        return 0;
    // The last argument is FALSE, so INSTALL_DONE means that the installer was started, not that
    // it has finished.
    UpdaterInstallOutcome outcome =
        UpdaterRunCheckedInstaller(pApp->m_pElevatedInstaller, rec, pApp->GetSavePath(), CString(), FALSE);
    if (outcome != INSTALL_DONE) {
        EngineError(__LINE__, L"Error:SelfUpdateThread: the updater's installer is not run.", outcome);
        // The wait comes first in the condition and so takes place even without a window. The
        // closing message below is sent after a shutdown too.
        if (UpdaterEngineWaitForBoxEvent() && hDlg)
            ::SendMessageW(hDlg, WM_ENGINE_INSTALL_FAILED,
                           outcome == INSTALL_REFUSED_SIGNATURE ? ENGINE_FAIL_SIGNATURE : ENGINE_FAIL_RUN, 0);
        if (hDlg)
            ::SendMessageW(hDlg, WM_USER + 260, 0, 0);
        return 0;
    }
    // Set before the message, so the window's handler already sees it.
    pApp->m_bSelfUpdated = TRUE;
    if (hDlg)
        ::SendMessageW(hDlg, WM_USER + 260, 0, 0);
    return 0;
}

// ---- The uploader ----

void CHttpDownLoad::CallDownloadCountApp()
{
    wchar_t szFamily[MAX_PATH] = {};
    VtUGetFamilyFolder(szFamily);
    CString program = CString(szFamily) + L"\\VtUDownloadCount.exe";
    // A writable array, because CreateProcessW may modify its command line. The leading blank
    // makes the usual argument parsing yield an empty program name, so the word arrives as the
    // first real argument.
    wchar_t szArgs[64] = L" RunFromOnlineUpdate";
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(program, szArgs, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, szFamily, &si, &pi)) {
        EngineError(__LINE__, L"Error:CHttpDownLoad::CallDownloadCountApp: CreateProcess is failed.",
                    static_cast<int>(GetLastError()));
        return;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// Asks the shared string table first and the program's own resources second. The buffer starts
// zeroed and holds 1024 characters including the end mark, so longer texts are cut.
CString UpdaterLoadText(UINT nId)
{
    wchar_t buf[1024] = {};
    if (VtULoadString(VTU_STRINGS_UPDATER, buf, 1024, nId) <= 0)
        LoadStringW(GetModuleHandleW(nullptr), nId, buf, 1024);
    return buf;
}

// ---- Restart ----

void UpdaterSetRebootHook(UpdaterRebootHook pfn)
{
    g_pfnReboot = pfn;
}

void UpdaterSetDownloadGateHook(UpdaterDownloadGateHook pfn)
{
    g_pfnDownloadGate = pfn;
}

// An installed hook replaces the restart entirely and its answer is returned as is. Otherwise
// ExitWindowsEx needs the shutdown privilege, which the caller must have enabled, as nothing here
// does so.
BOOL UpdaterReboot(UINT uFlags, DWORD dwReason)
{
    if (g_pfnReboot)
        return g_pfnReboot(uFlags, dwReason);
    return ExitWindowsEx(uFlags, dwReason);
}
