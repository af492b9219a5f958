// The main window's scan: the scan command and its checks, the scan task,
// the scan callback, the received-file task and the new documents' arrival
// in the views.
#include "app/DlgQorNelo.h"
#include "app/DlgScanProgress.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "filedb/QorNeloDb.h"
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloThumbView.h"
#include "views/ViewsResource.h"
#include <shlwapi.h>
#include <cwchar>
#include <new>
#include <vector>
#include <utility>

#define LOG_SOURCE L".\\DlgQorNelo"

void (*CDlgQorNelo::s_pfnStorePageHook)(CDlgQorNelo*, int) = nullptr;

namespace {
void Log(int nLine, LPCWSTR psz)
{
    CmnWriteInfoLog(LOG_SOURCE, nLine, psz);
}

// Set when the second worker of a scan could not be started: the first,
// still suspended, then returns at once.
volatile LONG s_nAbortStart = 0;

// The scan progress dialog of this process, or null.
HWND FindOwnProgressWindow()
{
    HWND h = nullptr;
    DWORD dwSelf = GetCurrentProcessId();
    while ((h = ::FindWindowExW(nullptr, h, L"DlgScanProgressMainClass", nullptr)) != nullptr) {
        DWORD dwPid = 0;
        ::GetWindowThreadProcessId(h, &dwPid);
        if (dwPid == dwSelf) return h;
    }
    return nullptr;
}

CQorNeloScanInfo* CurrentScanInfo()
{
    CQorNeloQueue* pQueue = g_pRawFileQueue;
    return pQueue ? pQueue->GetScanInfo() : nullptr;
}

BOOL IsStored(int nResult)
{
    return nResult == QORFILE_CREATE_OK || nResult == QORFILE_CREATE_NO_THUMBNAIL ||
           nResult == QORFILE_CREATE_DB_ERROR;
}

// The folder that still holds page images of a PDF scan after its finish
// (the scan's folder under the temporary folder, kept when a page was
// refused or the PDF could not be finished), or empty when none is left.
CString KeptPagesFolder(const std::vector<CString>& pagePaths)
{
    for (const CString& path : pagePaths) {
        if (CmnIsFileExists(path)) return path.Left(path.ReverseFind(L'\\'));
    }
    return CString();
}
}

// ---- scan parameters and names ----------------------------------------------------

void CDlgQorNelo::FillScanSettings(const _NELOFW_CFG& cfg, ScanSettingsRecord* pRecord)
{
    ZeroMemory(pRecord, sizeof(*pRecord));
    BOOL bMobile = cfg.nScannerType == NELOFW_SCANNER_MOBILE;
    pRecord->dwContinuousScan = static_cast<DWORD>(bMobile ? cfg.nContinuousScanMobile : cfg.nContinuousScan);
    pRecord->dwColorMode = static_cast<DWORD>(cfg.sColorMode);
    pRecord->dwXResolution = static_cast<DWORD>(cfg.nImageQuality);
    pRecord->dwYResolution = static_cast<DWORD>(cfg.nImageQuality);
    pRecord->dwPaperSize = static_cast<DWORD>(cfg.nPaperSize);
    pRecord->dwFileFormat = static_cast<DWORD>(cfg.nFileFormat);
    pRecord->dwCompression = static_cast<DWORD>(cfg.nCompression);
    pRecord->dwBWDensity = static_cast<DWORD>(cfg.nBWDensity);
    pRecord->dwSimplex = static_cast<DWORD>(bMobile ? cfg.nSimplexMobile : cfg.nSimplex);
    pRecord->dwBlankPageRemoval = static_cast<DWORD>(cfg.nBlankPageRemoval);
    pRecord->dwMultiFeedDetection = static_cast<DWORD>(bMobile ? cfg.nMultiFeedMobile : cfg.nMultiFeed);
    pRecord->dwBleedThroughReduction = static_cast<DWORD>(cfg.nBleedThrough);
}

CString CDlgQorNelo::MakeDocumentName(const _NELOFW_CFG& cfg, const SYSTEMTIME& st)
{
    CString strName;
    if (cfg.nDirectName) {
        strName.Format(L"%s\\%s", cfg.szSaveFolder, cfg.szNameText);
        return strName;
    }
    UINT nPattern = cfg.sNamePattern == 0 ? IDS_NAME_PATTERN_JP
                  : cfg.sNamePattern == 1 ? IDS_NAME_PATTERN_DASH : IDS_NAME_PATTERN_PLAIN;
    CString strFormat;
    strFormat.LoadString(nPattern);
    strName.Format(strFormat.GetString(), cfg.szSaveFolder, static_cast<int>(st.wYear), static_cast<int>(st.wMonth),
                   static_cast<int>(st.wDay), static_cast<int>(st.wHour), static_cast<int>(st.wMinute),
                   static_cast<int>(st.wSecond));
    return strName;
}

// ---- scan command -----------------------------------------------------------------

void CDlgQorNelo::ScanMessageBox(UINT nStringId, LPCWSTR pszInsert, LPCWSTR pszTopic)
{
    if (pszTopic) SetHelpInfoId(CString(pszTopic), CString(L"MSGBOX"));
    CmnMessageBox(m_hWnd, MB_ICONWARNING | MB_SETFOREGROUND, nStringId, pszInsert, pszTopic != nullptr);
    if (pszTopic) SetHelpInfoId(CString(L""), CString(L"DIALOG"));
}

BOOL CDlgQorNelo::IsScanTaskRunning() const
{
    return m_hScanTask && ::WaitForSingleObject(m_hScanTask, 0) == WAIT_TIMEOUT;
}

void CDlgQorNelo::OnBnClickedBtnScan()
{
    Log(__LINE__, L"Start:CDlgQorNelo::OnBnClickedBtnScan");
    // One scan at a time: until its dialog closed, its pages are registered
    // and its scan call has returned.
    if (m_bScanCommand || m_bScanInProgress || IsScanTaskRunning()) {
        Log(__LINE__, L"End  :CDlgQorNelo::OnBnClickedBtnScan scan in progress");
        return;
    }
    ClearUndoInfo();
    m_bScanCommand = TRUE;
    // A settings change while the pages are still handled is for the next scan.
    m_scanCfg = g_Cfg;
    CQorNeloApp* pApp = QorNeloApp();
    if (!CmnIsNetworkAlive() || !pApp || !pApp->m_bWifiConnect || !g_pRawFileQueue) {
        ScanMessageBox(IDS_MSG_COMMUNICATION_FAILED, L"", L"nelo_win_msg_11_013");
        m_bScanCommand = FALSE;
        return;
    }
    // A character the ANSI code page lacks comes back as "?".
    SYSTEMTIME st = {};
    CmnGetLocalTime(&st);
    CString strName = MakeDocumentName(m_scanCfg, st);
    char* pszAnsi = CmnCStringToChar(strName);
    CString strBack(pszAnsi ? pszAnsi : "");
    delete[] pszAnsi;
    strBack.Trim();
    if (CmnFindOneOfChars(strBack, L"?")) {
        CmnMessageBox(m_hWnd, MB_ICONWARNING, IDS_MSG_RENAME_BAD_CHAR, L"", FALSE);
        m_bScanCommand = FALSE;
        return;
    }
    if (!::PathIsDirectoryW(m_scanCfg.szSaveFolder) || !CmnIsSaveFolderRW(m_scanCfg.szSaveFolder)) {
        ScanMessageBox(IDS_MSG_SAVE_FOLDER_ACCESS, m_scanCfg.szSaveFolder, L"nelo_win_msg_06_007");
        m_bScanCommand = FALSE;
        return;
    }
    if (CmnGetDiskFreeSpace(m_scanCfg.szSaveFolder) <= 100.0) {
        ScanMessageBox(IDS_MSG_RECEIVE_DISK_FULL, L"", L"nelo_win_msg_04_003");
        m_bScanCommand = FALSE;
        return;
    }
    ClearUndoInfo();
    g_pRawFileQueue->RemoveAll();
    g_pRawFileQueue->SetIsEnd(FALSE);
    g_pRawFileQueue->SetStatus(0);
    CQorNeloScanInfo* pOld = g_pRawFileQueue->GetScanInfo();
    g_pRawFileQueue->SetScanInfo(nullptr);
    delete pOld;
    CQorNeloScanInfo* pInfo = new (std::nothrow) CQorNeloScanInfo;
    CDlgScanProgress* pDlg = pInfo ? new (std::nothrow) CDlgScanProgress : nullptr;
    if (!pDlg) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::OnBnClickedBtnScan out of memory");
        delete pInfo;
        g_pRawFileQueue->SetIsEnd(TRUE);
        m_bScanCommand = FALSE;
        return;
    }
    pInfo->m_bKeepLastSheet = TRUE;
    g_pRawFileQueue->SetScanInfo(pInfo);
    // The dialog first: its OnInitDialog starts the workers, so that every
    // callback of the scan finds it.
    pDlg->m_pScanInfo = pInfo;
    pDlg->m_strStatus = L"";
    pDlg->SetStartScan(&CDlgQorNelo::StartScanThunk, this);
    m_pDlgScanProgress = pDlg;
    INT_PTR nResult = pDlg->DoModal();
    if (nResult == -1 || !pDlg->m_bStarted) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::OnBnClickedBtnScan the scan did not start");
        if (!m_bScanInProgress) g_pRawFileQueue->SetIsEnd(TRUE);
    }
    if (pDlg->m_hWnd) pDlg->DestroyWindow();
    delete pDlg;
    m_pDlgScanProgress = nullptr;
    m_bScanCommand = FALSE;
    Log(__LINE__, L"End  :CDlgQorNelo::OnBnClickedBtnScan");
}

BOOL CDlgQorNelo::StartScanThunk(void* pContext)
{
    return static_cast<CDlgQorNelo*>(pContext)->StartScanWorkers();
}

BOOL CDlgQorNelo::StartScanWorkers()
{
    CQorNeloApp* pApp = QorNeloApp();
    if (!pApp) return FALSE;
    CWinThread* pScan = AfxBeginThread(&CDlgQorNelo::DoScanTask, &pApp->m_DevInfo, THREAD_PRIORITY_NORMAL, 0,
                                       CREATE_SUSPENDED);
    if (!pScan) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()),
                         L"Error:CDlgQorNelo::StartScanWorkers DoScanTask start failure.");
        return FALSE;
    }
    pApp->AddQueueThread(pScan->m_hThread);
    if (m_hScanTask) ::CloseHandle(m_hScanTask);
    m_hScanTask = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), pScan->m_hThread, ::GetCurrentProcess(), &m_hScanTask, SYNCHRONIZE,
                      FALSE, 0);
    m_bScanInProgress = TRUE;
    pApp->m_nConnectState = 4;
    UpdateUiByConnect();
    ::ResetEvent(m_hPagesStored);
    if (!BeginHandleRawFile(this)) {
        ::SetEvent(m_hPagesStored);
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()),
                         L"Error:CDlgQorNelo::StartScanWorkers DoHandleRawFileTask start failure.");
        InterlockedExchange(&s_nAbortStart, 1);
        pScan->ResumeThread();
        m_bScanInProgress = FALSE;
        pApp->m_nConnectState = pApp->m_bWifiConnect ? 3 : 0;
        UpdateUiByConnect();
        return FALSE;
    }
    InterlockedExchange(&s_nAbortStart, 0);
    pScan->ResumeThread();
    return TRUE;
}

// ---- scan task and callback -------------------------------------------------------

UINT CDlgQorNelo::DoScanTask(LPVOID pParam)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgQorNelo::DoScanTask");
    if (InterlockedCompareExchange(&s_nAbortStart, 0, 0)) return 0;
    DEVINFO_EX* pDevInfo = static_cast<DEVINFO_EX*>(pParam);
    CQorNeloQueue* pQueue = g_pRawFileQueue;
    CQorNeloScanInfo* pInfo = pQueue ? pQueue->GetScanInfo() : nullptr;
    ScanSettingsRecord record;
    FillScanSettings(g_Cfg, &record);
    HRESULT hr = VtCtlGetBandedImgExN(pDevInfo, &record, &CDlgQorNelo::ScanMessageCallback, pQueue);
    if (hr != S_OK) {
        wchar_t szText[128];
        _snwprintf(szText, 128, L"Error:CDlgQorNelo::DoScanTask VtCtlGetBandedImgExN() = 0x%08lx",
                   static_cast<unsigned long>(hr));
        szText[127] = 0;
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(hr), szText);
    }
    // A call that ended before the job (a refused record, no device) left
    // the queue open and the dialog waiting.
    if (pQueue && !pQueue->IsEnd()) pQueue->SetIsEnd(TRUE);
    if (pInfo && !pInfo->m_bScanEnded) {
        pInfo->m_bScanEnded = TRUE;
        if (HWND hDlg = FindOwnProgressWindow()) ::PostMessageW(hDlg, WM_MSG_SCAN_END, 1, 0);
    }
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgQorNelo::DoScanTask");
    return 0;
}

LONG CALLBACK CDlgQorNelo::ScanMessageCallback(SCAN_MESSAGE* pMessage)
{
    if (!pMessage) return 0;
    DWORD dwCode = pMessage->dwMessage;
    CQorNeloScanInfo* pInfo = CurrentScanInfo();
    if (dwCode == QNN_MSG_END && pInfo) pInfo->m_bScanEnded = TRUE;
    HWND hDlg = FindOwnProgressWindow();
    if (!hDlg) {
        // Nobody can answer a question: stop and keep what was read.
        return dwCode == QNN_MSG_QUESTION ? 4 : 0;
    }
    switch (dwCode) {
    case QNN_MSG_PROGRESS: {
        CString strFormat;
        strFormat.LoadString(IDS_SCAN_RECEIVING);
        wchar_t szText[256];
        _snwprintf(szText, 256, strFormat.GetString(), static_cast<long>(pMessage->dwPage));
        szText[255] = 0;
        if (pInfo) pInfo->SetProgressText(CString(szText));
        ::SendMessageW(hDlg, WM_MSG_SCAN_PROGRESS, 0, -1);
        return 0;
    }
    case QNN_MSG_END:
        ::PostMessageW(hDlg, WM_MSG_SCAN_END, 1, 0);
        return 0;
    case QNN_MSG_CONTINUE_CHECK:
        return static_cast<LONG>(::SendMessageW(hDlg, WM_MSG_SCAN_CANCEL_QUERY, 1, 0));
    case QNN_MSG_QUESTION:
        return static_cast<LONG>(::SendMessageW(hDlg, WM_MSG_SCAN_CONFIRM, 1, 0));
    default:
        return 0;
    }
}

// ---- received-file task -----------------------------------------------------------

BOOL CDlgQorNelo::BeginHandleRawFile(CDlgQorNelo* pDlg)
{
    CQorNeloApp* pApp = QorNeloApp();
    CWinThread* pThread = AfxBeginThread(&CDlgQorNelo::DoHandleRawFileTask, pDlg, THREAD_PRIORITY_NORMAL, 0,
                                         CREATE_SUSPENDED);
    if (!pThread) return FALSE;
    if (pApp) pApp->AddQueueThread(pThread->m_hThread);
    pThread->ResumeThread();
    return TRUE;
}

UINT CDlgQorNelo::DoHandleRawFileTask(LPVOID pParam)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgQorNelo::DoHandleRawFileTask");
    CDlgQorNelo* pDlg = static_cast<CDlgQorNelo*>(pParam);
    HWND hMain = pDlg->m_hWnd;
    // The settings of this scan's start: its pages go where the scan began.
    const _NELOFW_CFG cfg = pDlg->m_scanCfg;
    int nModel = cfg.nScannerType;
    int nThumb = pDlg->m_pThumbnailView ? pDlg->m_pThumbnailView->m_nBox : 0;
    CString strThumbFolder;
    strThumbFolder.Format(L"%s", cfg.szThumbFolder);
    QORNeloFile_File_Properties_struct props;
    BOOL bDbError = FALSE;
    int nNotStored = 0;     // pages the document library could not store
    int nDocPages = 0;      // pages that went into the scan's PDF or JPEG folder
    std::vector<CString> pdfPages;   // the page images of a PDF scan
    int nTaken = 0;         // pages taken from the queue
    CQorNeloQueue* pQueue = g_pRawFileQueue;
    while (pQueue) {
        if (pQueue->IsEnd() && pQueue->GetCount() == 0) break;
        EnterCriticalSection(&g_csRawFileQueue);
        CQorNeloRawFile* pRaw = pQueue->GetFromFront();
        LeaveCriticalSection(&g_csRawFileQueue);
        if (!pRaw) {
            pQueue->WaitForChange(1000);
            continue;
        }
        SYSTEMTIME st = {};
        CmnGetLocalTime(&st);
        CString strBase = MakeDocumentName(cfg, st);
        if (s_pfnStorePageHook) s_pfnStorePageHook(pDlg, nTaken);
        ++nTaken;
        int nResult = CreateNeloFile(nModel, pRaw, &props, nThumb, nThumb, strBase, strThumbFolder, 0, 0);
        if (pRaw->m_nKind == 0) {
            CString strFolder = pRaw->m_strFolder;
            while (strFolder.GetLength() > 3 && strFolder[strFolder.GetLength() - 1] == L'\\')
                strFolder.Truncate(strFolder.GetLength() - 1);
            pdfPages.push_back(strFolder + L"\\" + pRaw->m_strFileName);
        }
        BOOL bSingleJpeg = pRaw->m_nKind == 1 && !pRaw->m_bJpegTogether;
        if (nResult == QORFILE_CREATE_OK && bSingleJpeg) {
            pDlg->m_arrayNewFiles.Add(props);
        } else if (nResult == QORFILE_CREATE_DB_ERROR) {
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"End  :CDlgQorNelo::DoHandleRawFileTask CreateNeloFile() = SAVE_DB_ERR");
            bDbError = TRUE;
        }
        if (!IsStored(nResult)) ++nNotStored;
        else if (!bSingleJpeg) ++nDocPages;
        delete pRaw;
    }

    int nStatus = pQueue ? pQueue->GetStatus() : 0;
    int nResult = CreateNeloFile(nModel, nullptr, &props, 0, 0, CString(L""), CString(L""), 1,
                                 nStatus == 4 ? QORFILE_FINISH_ROLLBACK : QORFILE_FINISH_CLOSE);
    if (nResult == QORFILE_CREATE_DB_ERROR) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"End  :CDlgQorNelo::DoHandleRawFileTask CreateNeloFile() = SAVE_DB_ERR");
        bDbError = TRUE;
    }
    // Every page of the scan is stored: a file-list refresh may go on.
    ::SetEvent(pDlg->m_hPagesStored);
    if (nStatus == 4) {
        // The single JPEG files of a discarded scan went with its roll-back.
        pDlg->m_arrayNewFiles.RemoveAll();
    } else {
        if (!IsStored(nResult)) {
            // The document could not be finished: none of its pages is kept.
            nNotStored += nDocPages;
        } else if (nDocPages > 0 &&
                   (props.nFileType == QORFILE_TYPE_PDF || props.nFileType == QORFILE_TYPE_JPEG_FOLDER)) {
            pDlg->m_arrayNewFiles.Add(props);
        }
        // Pages not saved whose images are still there: the message names their folder.
        const CString strKept = nNotStored > 0 ? KeptPagesFolder(pdfPages) : CString();
        ::SendMessageW(hMain, WM_HANDLE_NEW_FILE_END, static_cast<WPARAM>(nNotStored),
                       reinterpret_cast<LPARAM>(strKept.IsEmpty() ? nullptr : strKept.GetString()));
        // Beyond the first ten the documents go in from a filler: the scan
        // ends once they are in (or their adding was stopped), so that the
        // next scan's documents come after them.
        ::WaitForSingleObject(pDlg->m_hNewFilesIn, INFINITE);
    }
    if (bDbError) ::SendMessageW(hMain, WM_HANDLE_NEWFILE_DBERR, 0, 0);

    // Only now may the next scan start: its command empties the queue.
    CQorNeloApp* pApp = QorNeloApp();
    if (pApp) pApp->m_nConnectState = pApp->m_bWifiConnect ? 3 : 0;
    pDlg->m_bScanInProgress = FALSE;
    ::SendMessageW(hMain, WM_NOTIFY_UPDATE_UI, 0, 0);
    pDlg->BeginMonitorConnectionIdle();
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgQorNelo::DoHandleRawFileTask");
    return 0;
}

// ---- the new documents in the views -----------------------------------------------

// wParam: the pages not saved; lParam: the folder that still holds their
// images (text of the sender, valid during the call), or null.
LRESULT CDlgQorNelo::OnHandleNewFileEnd(WPARAM wParam, LPARAM lParam)
{
    Log(__LINE__, L"Start:CDlgQorNelo::OnHandleNewFileEnd");
    const CString strKept = lParam ? CString(reinterpret_cast<LPCWSTR>(lParam)) : CString();
    ShowNewFile(m_arrayNewFiles);
    if (static_cast<int>(wParam) > 0) {
        wchar_t szCount[16];
        _snwprintf(szCount, 16, L"%d", static_cast<int>(wParam));
        szCount[15] = 0;
        if (strKept.IsEmpty()) {
            CmnMessageBox(m_hWnd, MB_ICONWARNING, IDS_MSG_PAGES_NOT_SAVED, szCount, FALSE);
        } else {
            CmnMessageBoxWithLine(m_hWnd, MB_ICONWARNING, IDS_MSG_PAGES_NOT_SAVED, szCount, IDS_MSG_PAGES_KEPT_IN,
                                  strKept, FALSE);
        }
    }
    Log(__LINE__, L"End  :CDlgQorNelo::OnHandleNewFileEnd");
    return 0;
}

void CDlgQorNelo::ShowNewFile(CQorNeloFilePropertiesArray& arrNewFiles)
{
    Log(__LINE__, L"Start:CDlgQorNelo::ShowNewFile");
    // A window being destroyed takes no more documents: they are in the
    // database, and the next start lists them.
    if (m_bDestroying || !m_pListCtrl || !m_pListCtrl->m_hWnd) {
        arrNewFiles.RemoveAll();
        return;
    }
    // A scan's end served while the wait below runs leaves its documents in
    // the array (the same one, m_arrayNewFiles): they go in with these, after them.
    if (m_bJoiningNewFiles) return;
    // The scan before has ended with its documents in: its filler is waited
    // for (whatever it still hands over goes in first) and goes.
    if (CWorker* pPrevious = std::exchange(m_pNewFilesThread, nullptr)) {
        m_bJoiningNewFiles = TRUE;
        m_workers.Join(pPrevious);
        m_bJoiningNewFiles = FALSE;
        if (m_bDestroying || !m_pListCtrl || !m_pListCtrl->m_hWnd) {
            arrNewFiles.RemoveAll();
            return;
        }
    }
    // Each on top, in the order of completion: the first ten at once, the
    // rest from a filler in batches that leave this thread free between
    // them; what follows comes with its last batch.
    const INT_PTR nFirst = AddFirstItems(arrNewFiles, TRUE);
    if (arrNewFiles.GetSize() > nFirst) {
        ::ResetEvent(m_hNewFilesIn);
        m_pNewFilesThread = StartFiller(&CDlgQorNelo::NewFilesThread, arrNewFiles, nFirst, TRUE);
        if (m_pNewFilesThread) {
            Log(__LINE__, L"End  :CDlgQorNelo::ShowNewFile");
            return;
        }
        ::SetEvent(m_hNewFilesIn);
    }
    arrNewFiles.RemoveAll();
    ShowNewFileEnd();
    Log(__LINE__, L"End  :CDlgQorNelo::ShowNewFile");
}

void CDlgQorNelo::ShowNewFileEnd()
{
    int nCount = m_pListCtrl->GetItemCount();
    if (nCount > 0 && m_pListCtrl->GetSelectedCount() == 0)
        m_pListCtrl->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (nCount > 0) {
        if (m_pThumbnailView && m_pThumbnailView->m_hWnd) m_pThumbnailView->ViewImage(0);
        m_pListCtrl->EnsureVisible(0, FALSE);
    }
    CWnd* pView = m_pListCtrl;
    if (m_nViewMode != 1 && m_pThumbnailView && m_pThumbnailView->m_hWnd) {
        m_pThumbnailView->UpdateLayout(nCount);
        pView = m_pThumbnailView;
    }
    pView->SetFocus();
    pView->Invalidate(TRUE);
    pView->UpdateWindow();
    UpdateSelectInfo();
}

LRESULT CDlgQorNelo::OnHandleNewfileDberr(WPARAM, LPARAM)
{
    Log(__LINE__, L"Start:CDlgQorNelo::OnHandleNewfileDberr");
    CString strDbPath;
    CheckDataBaseAccess(strDbPath);
    SetHelpInfoId(CString(L"nelo_win_msg_04_006"), CString(L"MSGBOX"));
    CmnMessageBox(m_hWnd, MB_ICONERROR, IDS_MSG_DB_ACCESS, strDbPath, TRUE);
    SetHelpInfoId(CString(L""), CString(L"DIALOG"));
    Log(__LINE__, L"End  :CDlgQorNelo::OnHandleNewfileDberr");
    return 0;
}
