// The scan service: VtCtlGetBandedImgExN runs one whole scan on the caller's
// thread. It turns the caller's ScanSettingsRecord into scanner parameters,
// runs scan jobs (cancel, parameters, tone table, start job, sheets, end of
// job), reads every side of every sheet, writes each page into its page
// file, hands each sheet's pages to the caller's raw-file queue under the
// queue's lock, and reports progress and questions through the callback.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "common/QorNeloCommon.h"
#include "common/QorNeloConfig.h"
#include "common/QorNeloPipeline.h"
#include "docfile/PdfWriter.h"
#include "framework/CArray.h"
#include "framework/CString.h"
#include "net/QorVtNetIF.h"
#include "scanctl/NeloNetInternal.h"
#include "scanctl/QorNeloNet.h"
#include "scanctl/ScanNames.h"
#include "scanctl/ScanParams.h"

#define SRC NELONET_SCAN_LOG_SOURCE

namespace {

// Question kinds (CQorNeloScanInfo::m_nKind).
enum { KIND_MULTIFEED = 1, KIND_END = 2, KIND_MAY_GO_ON = 3, KIND_NEXT_DOCUMENT = 4 };
// Answers to code 5.
enum { ANSWER_GO_ON = 1, ANSWER_GO_ON_WITHOUT_SHEET = 2, ANSWER_DISCARD = 3, ANSWER_KEEP = 4,
       // ShowScanConfirmDialog and HandleMultiFeed treat any value outside these five like
       // ANSWER_DISCARD, so an unset answer of 0 ends the scan and discards.
       ANSWER_KEEP_WITHOUT_SHEET = 5 };
// Queue statuses.
enum { QUEUE_KEEP = 0, QUEUE_DISCARD = 4 };

// The side byte goes to Read as it is and also selects the front or back slot of the scan info.
const BYTE kSideFront = 0x00;
const BYTE kSideBack = 0x80;
// Pages in one PDF or one JPEG folder. CheckPageLimits compares the number of the page about to be
// saved, so page 1000 is still written and page 1001 is refused.
const int kMaxPages = 1000;
// A reply with other ids is asked again this many times before the side fails.
const int kWrongIdRetries = 5;
// Pause between the questions to a scanner that answers "busy".
const DWORD kBusyWaitMs = 50;

// The state of one scan, one set per process, reset at the start of each call.
struct ScanState {
    DWORD dwPageCounter;         // number of the next page to be saved, from 1
    DWORD dwSideCounter;         // sides asked for; its low byte is the page id of Read
    ULONGLONG ullTotalSize;      // sizes of the saved pages still part of the scan
    // SaveSide sets it before the limit check and before NewPageRecord, which both read it from
    // here.
    DWORD dwCurrentPageSize;
    // TRUE until the scan folder has been made; with single JPEG files there is no folder and it
    // stays TRUE.
    BOOL bFirstPage;
    // The loop condition of ScanService: TRUE after a job means that another job is started.
    BOOL bContinue;
    // Set by the first side read and kept for the whole call. It tells the end of a stack from a
    // feeder that was empty at the start.
    BOOL bPageReceived;
    // Makes ScanJob leave out the closing CancelScan and EndJob. Once set, it holds until the next
    // call resets it.
    BOOL bNoEndJob;

    SCAN_CALLBACK pfnCallback;
    // Points into the caller's record, not to a copy, so the record must stay valid for the whole
    // call.
    const DWORD* pFields;        // the caller's record as its 38 fields
    CQorNeloQueue* pQueue;
    // Belongs to the queue. It carries the questions to the callback and the stop flag back from
    // it.
    CQorNeloScanInfo* pInfo;
    _NELOFW_CFG cfg;

    QorVtNetIF* pNet;
    BOOL bMobile;
    BOOL bLongPaper;
    int nFormat;                 // 0 PDF, 1 JPEG single files, 2 JPEG together
    BOOL bBlackAndWhite;

    CString strSaveFolder;
    // Folder name and path are empty until the first page needs a folder, and are emptied again
    // when it can't be made; RemoveScanFolder relies on that.
    CString strScanFolderName;
    CString strScanFolderPath;
    CString strTimeStamp;

    CArray<unsigned char, unsigned char> image;   // the side being read
};

ScanState g_Scan;

// ---- small helpers -------------------------------------------------------------

int Field(int n)
{
    return ScanRecordValue(g_Scan.pFields, n);
}

// The mobile model has its own continuous setting; only the one of the connected model counts.
BOOL IsContinuousSetting()
{
    return g_Scan.bMobile ? g_Scan.cfg.nContinuousScanMobile == 1 : g_Scan.cfg.nContinuousScan == 1;
}

// Sends the number of the next page to be saved. SaveSide reports before it raises the counter, so
// the progress message for the first page carries 1. The callback's answer is returned unchanged,
// and its meaning depends on the code sent.
LONG TransferMessage(DWORD dwCode)
{
    SCAN_MESSAGE msg;
    memset(&msg, 0, sizeof(msg));
    msg.dwMessage = dwCode;
    msg.dwPage = g_Scan.dwPageCounter;
    LONG ret = g_Scan.pfnCallback(&msg);
    NeloLogInfo(SRC, __LINE__, "Exit  TransferMessage() ret = 0x%x", (unsigned)ret);
    return ret;
}

// Its callers drop the result: cancelling is an extra step on the way to another outcome, and a
// failure shows only in the log.
HRESULT RunCommandCancelScan()
{
    ERR_INFO e;
    DWORD r = g_Scan.pNet->CancelScan(0, &e);
    if (r == RET_OK)
        return 0;
    HRESULT hr = ConvertErrorCode(r, &e);
    NeloLogError(SRC, __LINE__, hr, "Failed RunCommandCancelScan(%d). error is 0x%x.", 0, (unsigned)hr);
    return hr;
}

// ---- parameters and tone table ------------------------------------------------

HRESULT RunCommandSetParams()
{
    ScanModelInfo model = {g_Scan.bMobile, g_Scan.bLongPaper, g_Scan.cfg.nContinuousScanMobile == 1};
    ScanParamBlocks blocks;
    ScanBuildParams(g_Scan.pFields, model, &blocks);
    ScanDumpParams(blocks);
    ERR_INFO e;
    // The total covers both blocks: 32 + 48 = 80 (0x50) bytes with one window, 32 + 96 = 128
    // (0x80) with two.
    DWORD r = g_Scan.pNet->SetParams(blocks.dwTotal, blocks.abScanParam, sizeof(blocks.abScanParam),
                                     blocks.abWindows, blocks.dwWindowsLength, &e);
    if (r == RET_OK)
        return 0;
    HRESULT hr = ConvertErrorCode(r, &e);
    NeloLogError(SRC, __LINE__, hr, "Failed SetParams(). error is 0x%x.", (unsigned)hr);
    return hr;
}

// Sends the tone table only when bleed-through reduction is on. A table file that can't be opened
// is logged and counts as success, so the scan goes on without the table; only a failed SendTable
// stops the job.
HRESULT RunCommandSendTable()
{
    if (Field(SCANREC_BLEED_THROUGH) == 0)
        return 0;
    wchar_t szPath[MAX_PATH];
    // Looks beside this module, not beside the program that loaded it. A path that does not fit is
    // cut and the call returns MAX_PATH, hence the test for n >= MAX_PATH.
    DWORD n = GetModuleFileNameW(NeloNetModule(), szPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        szPath[0] = L'\0';
    CString path(szPath);
    int slash = path.ReverseFind(L'\\');
    path = path.Left(slash + 1) + L"Resource\\" + ScanGammaFileName(Field(SCANREC_COLOR_MODE));
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        NeloLogError(SRC, __LINE__, (int)GetLastError(), "Failed Open RBT File. error is 0x%x.",
                     (unsigned)GetLastError());
        return 0;
    }
    BYTE table[256] = {};
    DWORD dwRead = 0, dwTotal = 0;
    // ReadFile may deliver less than asked for, and at the end of the file it succeeds with 0
    // bytes; without the dwRead test a file shorter than 256 bytes would loop forever.
    while (dwTotal < sizeof(table) && ReadFile(h, table + dwTotal, sizeof(table) - dwTotal, &dwRead, nullptr) &&
           dwRead > 0)
        dwTotal += dwRead;
    CloseHandle(h);
    BYTE block[266];
    // dwTotal is the length really read, so a short file leaves the rest of the table part at 0.
    ScanBuildTableBlock(table, dwTotal, block);
    ERR_INFO e;
    DWORD r = g_Scan.pNet->SendTable(0x85, 0, block, sizeof(block), &e);
    if (r == RET_OK)
        return 0;
    HRESULT hr = ConvertErrorCode(r, &e);
    NeloLogError(SRC, __LINE__, hr, "Failed SendTable(). error is 0x%x.", (unsigned)hr);
    return hr;
}

// ---- page files -----------------------------------------------------------------

void SplitPath(const CString& path, CString* pFolder, CString* pName)
{
    // The paths come from CreatePageFileName, which always puts a backslash before the file name,
    // so one is found here.
    int slash = path.ReverseFind(L'\\');
    *pFolder = path.Left(slash);
    *pName = path.Mid(slash + 1);
}

// Takes the time once and uses it for both the name and strTimeStamp, so the two agree.
// NewPageRecord later copies that time stamp into the page's records.
CString GetBaseFileName()
{
    SYSTEMTIME st;
    CmnGetLocalTime(&st);
    g_Scan.strTimeStamp = ScanTimeStampText(st);
    return ScanBaseName(g_Scan.cfg.nDirectName != 0, g_Scan.cfg.szNameText, g_Scan.cfg.sNamePattern, st);
}

// A folder of the same name blocks a file name as well, so both are looked for.
BOOL Exists(const CString& path)
{
    return CmnIsFileExists(path) || CmnIsFolderExists(path);
}

// FALSE when the scan folder can't be made.
BOOL CreatePageFileName(CString* pPath)
{
    // Called for every page and format, even where the base name is not used, because it also sets
    // the page's time stamp.
    CString base = GetBaseFileName();
    CString n;
    // Three digits at least: page 7 becomes 007, page 1000 stays 1000.
    n.Format(L"%03d", (int)g_Scan.dwPageCounter);
    LPCWSTR ext = ScanPageExtension(g_Scan.nFormat == 0, g_Scan.bBlackAndWhite);

    // Single JPEG files go straight into the save folder, each under its own base name; the page
    // number is not part of the name.
    if (g_Scan.nFormat == 1) {
        CString path = g_Scan.strSaveFolder + L"\\" + base + ext;
        // Tries the plain name first, then _001, _002 and so on before the extension, until one is
        // free.
        for (int i = 1; Exists(path); ++i) {
            CString suffix;
            suffix.Format(L"_%03d", i);
            path = g_Scan.strSaveFolder + L"\\" + base + suffix + ext;
        }
        *pPath = path;
        return TRUE;
    }
    // The folder is chosen once, with the first page. Later pages reuse its name, and the third
    // page of folder X becomes X_003 plus the extension.
    if (g_Scan.bFirstPage) {
        if (g_Scan.nFormat == 0) {
            wchar_t szTemp[MAX_PATH + 1];
            DWORD len = GetTempPathW(MAX_PATH + 1, szTemp);
            // GetTempPathW returns 0 on failure and the needed size when the buffer is too small,
            // so both cases are refused.
            if (len == 0 || len > MAX_PATH) {
                NeloLogError(SRC, __LINE__, (int)GetLastError(), "Failed GetTempPath(). error is 0x%x.",
                             (unsigned)GetLastError());
                return FALSE;
            }
            SYSTEMTIME st;
            CmnGetLocalTime(&st);
            g_Scan.strScanFolderName = ScanPdfFolderName(st);
            // GetTempPathW ends its path with a backslash, so the folder name is added without
            // one.
            g_Scan.strScanFolderPath = CString(szTemp) + g_Scan.strScanFolderName;
        } else {
            CString name = base;
            // Each try is formatted from base again, so the suffixes don't pile up: base,
            // base_001, base_002.
            for (int i = 1; Exists(g_Scan.strSaveFolder + L"\\" + name); ++i)
                name.Format(L"%s_%03d", base.GetString(), i);
            g_Scan.strScanFolderName = name;
            g_Scan.strScanFolderPath = g_Scan.strSaveFolder + L"\\" + name;
        }
        // A folder that is already there is accepted. Files in it are not overwritten, since the
        // page files are created with CREATE_NEW.
        if (!CreateDirectoryW(g_Scan.strScanFolderPath, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            NeloLogError(SRC, __LINE__, (int)GetLastError(), "Failed CreateDirectory(). error is 0x%x.",
                         (unsigned)GetLastError());
            // Emptied so that RemoveScanFolder does not touch a folder this scan did not make.
            // bFirstPage stays TRUE, so the next page would choose a folder afresh.
            g_Scan.strScanFolderName.Empty();
            g_Scan.strScanFolderPath.Empty();
            return FALSE;
        }
        g_Scan.bFirstPage = FALSE;
    }
    *pPath = g_Scan.strScanFolderPath + L"\\" + g_Scan.strScanFolderName + L"_" + n + ext;
    return TRUE;
}

// Windows reports a full volume under either of two codes; SaveSide turns both into the disk-full
// question instead of the general transfer one.
BOOL IsDiskFullError(DWORD dwError)
{
    return dwError == ERROR_DISK_FULL || dwError == ERROR_HANDLE_DISK_FULL;
}

// Writes the page in one write. A failure removes what was created, so no
// partial page file stays behind; *pdwError receives the system error.
BOOL SavePageImageInfoToFile(DWORD dwSize, const BYTE* pData, const CString& path, DWORD* pdwError)
{
    *pdwError = 0;
    // CREATE_NEW fails when the file exists, so a page never replaces another file. Nothing has
    // been created at this point, so this failure has nothing to delete.
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *pdwError = GetLastError();
        NeloLogError(SRC, __LINE__, (int)*pdwError, "Failed CreateFile(). error is 0x%x.", (unsigned)*pdwError);
        return FALSE;
    }
    DWORD dwWritten = 0;
    // A page counts as saved only if the write succeeds, the byte count matches and the flush
    // succeeds; the flush brings out errors that would otherwise surface after the page was
    // recorded.
    BOOL ok = WriteFile(h, pData, dwSize, &dwWritten, nullptr);
    if (!ok) {
        *pdwError = GetLastError();
        NeloLogError(SRC, __LINE__, (int)*pdwError, "Failed WriteFile(). error is 0x%x.", (unsigned)*pdwError);
    } else if (dwWritten != dwSize) {
        // A short write: the volume ran out of room.
        *pdwError = ERROR_DISK_FULL;
        NeloLogError(SRC, __LINE__, -1, "Failed WriteFile(). dwSize(0x%x) != dwBytesWritten(0x%x).",
                     (unsigned)dwSize, (unsigned)dwWritten);
        ok = FALSE;
    } else if (!FlushFileBuffers(h)) {
        *pdwError = GetLastError();
        NeloLogError(SRC, __LINE__, (int)*pdwError, "Failed FlushFileBuffers(). error is 0x%x.",
                     (unsigned)*pdwError);
        ok = FALSE;
    }
    // The file was opened without sharing, so it must be closed before DeleteFileW can remove it.
    CloseHandle(h);
    if (!ok)
        DeleteFileW(path);
    return ok;
}

// Fills a record from the state of the page just saved, so it must run before the next side
// changes the size or the time stamp. It leaves m_nPageNo to the caller, and the new record
// belongs to the caller.
CQorNeloPageFile* NewPageRecord(const CString& path)
{
    CQorNeloPageFile* p = new CQorNeloPageFile;
    p->m_strPath = path;
    SplitPath(path, &p->m_strFolder, &p->m_strFileName);
    p->m_nFormat = g_Scan.nFormat == 0 ? NELOFW_FORMAT_PDF : NELOFW_FORMAT_JPEG;
    // m_nFormat is JPEG for both JPEG ways of saving; this flag tells pages sharing a folder from
    // single files.
    p->m_bJpegTogether = g_Scan.nFormat == 2;
    p->m_dwSize = g_Scan.dwCurrentPageSize;
    p->m_strTimeStamp = g_Scan.strTimeStamp;
    return p;
}

// Makes two separate records of the same page. The one in the side slot is deleted when the sheet
// is queued or dropped, while m_pLastPage has to outlive that, so they must not share an object.
void AddOnePageInfoToScanInfo(const CString& path, BYTE bySide)
{
    CQorNeloScanInfo* info = g_Scan.pInfo;
    CQorNeloPageFile* last = NewPageRecord(path);
    delete info->m_pLastPage;
    info->m_pLastPage = last;
    CQorNeloPageFile* page = NewPageRecord(path);
    page->m_nPageNo = (int)g_Scan.dwPageCounter;
    // A reference to the slot pointer, so that the assignment below changes the scan info itself.
    CQorNeloPageFile*& slot = bySide == kSideFront ? info->m_pFrontPage : info->m_pBackPage;
    delete slot;
    slot = page;
}

// Hands the current sheet's pages to the queue; they belong to its
// consumer from then on.
void ExchangeScanInfoToQueue()
{
    // Goes front first, so the queue keeps the page order. Empty slots are skipped, so calling it
    // with no pages held does nothing; the error paths and ScanService rely on that.
    CQorNeloScanInfo* info = g_Scan.pInfo;
    CQorNeloPageFile** slots[2] = {&info->m_pFrontPage, &info->m_pBackPage};
    for (CQorNeloPageFile** slot : slots) {
        CQorNeloPageFile* page = *slot;
        if (!page)
            continue;
        CQorNeloRawFile* raw = new CQorNeloRawFile;
        raw->m_strFolder = page->m_strFolder;
        raw->m_strFileName = page->m_strFileName;
        raw->m_nKind = page->m_nFormat;
        raw->m_bJpegTogether = page->m_bJpegTogether;
        // Page numbers count from 1 here and from 0 in the queue: page 1 is queued as 0.
        raw->m_nPageNo = page->m_nPageNo - 1;
        raw->m_dwSize = page->m_dwSize;
        raw->m_strTimeStamp = page->m_strTimeStamp;
        // The lock is held only while the entry is linked in. A queue without a critical section
        // is used unlocked.
        CRITICAL_SECTION* cs = g_Scan.pQueue->GetCriticalSection();
        if (cs)
            EnterCriticalSection(cs);
        g_Scan.pQueue->AddTail(raw);
        if (cs)
            LeaveCriticalSection(cs);
        g_Scan.pQueue->SetIsEnd(FALSE);
        // The raw file has taken over all its values by now. Clearing the slot keeps a second call
        // from queueing the page again.
        delete page;
        *slot = nullptr;
        // HandleScanException reads this count to decide whether running out of paper needs a
        // question.
        info->m_nQueuedPages = info->m_nQueuedPages + 1;
    }
}

// Deletes the page files of the current sheet (a multi-feed answer dropped
// it): the page counter goes back and the total loses their sizes.
void DeleteSheetPages()
{
    // Works only on pages still in the slots; queued pages are out of its reach. It leaves
    // m_pLastPage alone, so callers that want the previous sheet shown again restore it first.
    CQorNeloScanInfo* info = g_Scan.pInfo;
    CQorNeloPageFile** slots[2] = {&info->m_pFrontPage, &info->m_pBackPage};
    for (CQorNeloPageFile** slot : slots) {
        CQorNeloPageFile* page = *slot;
        if (!page)
            continue;
        DeleteFileW(page->m_strPath);
        // Page numbers start at 1, so the counter must not fall below that.
        if (g_Scan.dwPageCounter > 1)
            --g_Scan.dwPageCounter;
        // The total is unsigned, so at most what is there is taken off: 500 less a page of 200
        // gives 300, but 100 less 200 gives 0 instead of wrapping round.
        g_Scan.ullTotalSize -= g_Scan.ullTotalSize >= page->m_dwSize ? page->m_dwSize : g_Scan.ullTotalSize;
        delete page;
        *slot = nullptr;
    }
}

// Runs after a side has been read and before its file is written. Any non-zero result means that
// this side is not saved, and the scanner has already been told to cancel. Single JPEG files have
// no page or size limit and go straight to the callback.
HRESULT CheckPageLimits()
{
    if (g_Scan.nFormat == 0) {
        if (g_Scan.dwPageCounter >= (DWORD)kMaxPages + 1) {
            RunCommandCancelScan();
            return QNN_E_PDF_PAGE_LIMIT;
        }
        // Uses the total without the current page plus that page's size, so the page that would
        // pass the limit is not written.
        if (ScanSizeLimitReached(g_Scan.ullTotalSize, g_Scan.dwCurrentPageSize, QORPDF_SIZE_LIMIT)) {
            RunCommandCancelScan();
            return QNN_E_TOTAL_SIZE_LIMIT;
        }
    } else if (g_Scan.nFormat == 2 && g_Scan.dwPageCounter >= (DWORD)kMaxPages + 1) {
        RunCommandCancelScan();
        return QNN_E_JPEG_FOLDER_LIMIT;
    }
    // The callback may stop the scan with any non-zero answer. That answer becomes the result, and
    // HandleScanException then looks it up like any other failure.
    LONG answer = TransferMessage(QNN_MSG_CONTINUE_CHECK);
    if (answer != 0) {
        RunCommandCancelScan();
        return (HRESULT)answer;
    }
    // Checked after the callback, so a stop requested during that call takes effect at once.
    if (g_Scan.pInfo->m_bStop) {
        RunCommandCancelScan();
        return QNN_E_STOP_REQUESTED;
    }
    return 0;
}

// Saves the side just read. Any failure hands the sheet's pages saved
// before to the queue.
HRESULT SaveSide(BYTE bySide)
{
    CString path;
    // Must come first: the limit check, the write and the page records all use this size, the
    // records even after the image has been emptied.
    g_Scan.dwCurrentPageSize = (DWORD)g_Scan.image.GetSize();
    if (!CreatePageFileName(&path)) {
        g_Scan.image.RemoveAll();
        ExchangeScanInfoToQueue();
        NeloLogError(SRC, __LINE__, -1, "Failed save image data.");
        return QNN_E_TRANSFER;
    }
    // Comes after the name is chosen but before anything is written. A refusal can therefore leave
    // a new, empty folder, which RemoveScanFolder takes away at the end.
    HRESULT hr = CheckPageLimits();
    if (hr != 0) {
        g_Scan.image.RemoveAll();
        ExchangeScanInfoToQueue();
        return hr;
    }
    DWORD dwError = 0;
    if (!SavePageImageInfoToFile(g_Scan.dwCurrentPageSize, g_Scan.image.GetData(), path, &dwError)) {
        g_Scan.image.RemoveAll();
        ExchangeScanInfoToQueue();
        NeloLogError(SRC, __LINE__, (int)dwError, "Failed save image data.");
        return IsDiskFullError(dwError) ? QNN_E_DISK_FULL : QNN_E_TRANSFER;
    }
    // Added only once the whole file is on disk; DeleteSheetPages takes the same amount off again.
    g_Scan.ullTotalSize += g_Scan.dwCurrentPageSize;
    g_Scan.image.RemoveAll();
    AddOnePageInfoToScanInfo(path, bySide);
    // Sent before the counter goes up, so the message carries the number of the page just saved.
    TransferMessage(QNN_MSG_PROGRESS);
    ++g_Scan.dwPageCounter;
    return 0;
}

// ---- reading a side ---------------------------------------------------------------

HRESULT GetPageImageInfoFromScanner(BYTE bySide)
{
    // Asks for chunk after chunk into g_Scan.image until the scanner answers with a check, then
    // uses the sense data to tell a proper end from a failure. On 0 the image holds the side and
    // may be empty; on a failure it may hold part of a side, which ScanPaper throws away.
    QorVtNetIF* net = g_Scan.pNet;
    ERR_INFO e;
    g_Scan.image.RemoveAll();
    // The category of an earlier sense must not choose this side's message.
    g_NeloNet.hrErrorCategory = 0;
    // A sheet is fed once, with its front side; the back is read from the same sheet. An empty
    // feeder is the normal end of a stack and is not logged as an error.
    if (bySide == kSideFront) {
        DWORD r = net->StartPaper(&e);
        if (r != RET_OK) {
            HRESULT hr = ConvertErrorCode(r, &e);
            if (hr != QNN_E_NO_PAPER)
                NeloLogError(SRC, __LINE__, hr, "Failed StartPaper(). error is 0x%x.", (unsigned)hr);
            return hr;
        }
    }
    NeloLogInfo(SRC, __LINE__, "Start page read.(0x%x)", bySide);
    // Only the low byte fits: side 255 has id 255, side 256 has id 0 again.
    const BYTE byPageId = (BYTE)g_Scan.dwSideCounter;
    BYTE bySequence = 0;
    int nWrongIds = 0;
    DWORD dwBusySince = 0;
    BOOL bBusy = FALSE;
    // The setting is in seconds and the tick count in milliseconds: 30 gives 30000.
    const DWORD dwBusyLimitMs = g_NeloNet.settings.dwReadTimeOut * 1000;
    DWORD r;
    for (;;) {
        r = net->Read(bySide, byPageId, bySequence, &g_Scan.image, &e);
        // Comes before the result is judged, because a dropped reply says nothing about this
        // chunk, whether it reported success or an error.
        if ((r == RET_OK || r == RET_ERR_SCANNER) && net->GetLastReadDropped()) {
            // The reply belonged to another chunk: ask for this one again.
            if (++nWrongIds > kWrongIdRetries) {
                NeloLogError(SRC, __LINE__, QNN_E_TRANSFER,
                             "Failed page read.(0x%x) replies with other ids, page %d sequence %d.",
                             (unsigned)QNN_E_TRANSFER, byPageId, bySequence);
                return QNN_E_TRANSFER;
            }
            // The sequence number stays as it is, so the same chunk is asked for again.
            continue;
        }
        // Only wrong replies in a row count: five are asked again, the sixth fails the side.
        nWrongIds = 0;
        if (r == RET_OK) {
            bBusy = FALSE;
            // Moves on only after a chunk has arrived; as a byte it goes from 255 back to 0.
            bySequence = (BYTE)(bySequence + 1);
            continue;
        }
        if (r == RET_ERR_SCANNER && e.ScannerStatusCode == 8 && e.StatusCode == 0) {
            // Busy: ask again for the same chunk after a short pause, at most
            // for the reply time-out, and stop when the scan is to stop.
            DWORD now = CmnGetTickCount();
            // The time runs from the first busy answer and starts anew after a good chunk. The
            // unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
            // is 0x20, or 32 ms.
            if (!bBusy) {
                bBusy = TRUE;
                dwBusySince = now;
            } else if (now - dwBusySince >= dwBusyLimitMs) {
                NeloLogError(SRC, __LINE__, QNN_E_TIMEOUT, "Failed page read.(0x%x) scanner busy.",
                             (unsigned)QNN_E_TIMEOUT);
                return QNN_E_TIMEOUT;
            }
            if (g_Scan.pInfo->m_bStop) {
                NeloLogError(SRC, __LINE__, QNN_E_STOP_REQUESTED, "Failed page read.(0x%x) stop requested.",
                             (unsigned)QNN_E_STOP_REQUESTED);
                return QNN_E_STOP_REQUESTED;
            }
            CmnSleep(kBusyWaitMs);
            continue;
        }
        // Every other result ends the loop, and not only failures: a side that ends properly also
        // arrives as RET_ERR_SCANNER, with its end mark in the sense data.
        break;
    }
    if (r == RET_ERR_SCANNER) {
        if (e.StatusCode != 0) {
            // The scanner ended the side with a failed status: the page is not whole.
            NeloLogError(SRC, __LINE__, QNN_E_TRANSFER, "Failed page read.(0x%x) status 0x%x.",
                         (unsigned)QNN_E_TRANSFER, (unsigned)e.StatusCode);
            return QNN_E_TRANSFER;
        }
        DWORD dwEOM = 0, dwILI = 0;
        HRESULT hr = GetScannerError(&dwEOM, &dwILI);
        if (hr != 0 && (g_NeloNet.dwLastSenseCode >> 16) == 0 && !dwEOM && !dwILI) {
            // A check without a sense key and without an end mark: the side
            // did not end where the scanner says it ends.
            NeloLogError(SRC, __LINE__, QNN_E_TRANSFER, "Failed page read(end fail).");
            return QNN_E_TRANSFER;
        }
        // A real sense condition, such as a jam or an open cover, outranks the end marks: the side
        // has failed even if one of them is set.
        if (hr != 0) {
            NeloLogError(SRC, __LINE__, hr, "Failed page read.(0x%x)", (unsigned)hr);
            return hr;
        }
        if (dwEOM || dwILI) {
            NeloLogInfo(SRC, __LINE__, "End page read. EOM=%d, ILI=%d", (int)dwEOM, (int)dwILI);
            return 0;
        }
        // Neither end mark: the side did not end where the scanner says it ends.
        NeloLogError(SRC, __LINE__, QNN_E_TRANSFER, "Failed page read(end fail).");
        return QNN_E_TRANSFER;
    }
    // What is left failed outside the scanner's own status, so the code is converted directly and
    // no sense data is used.
    HRESULT hr = ConvertErrorCode(r, &e);
    NeloLogError(SRC, __LINE__, hr, "Failed page read.(0x%x)", (unsigned)hr);
    return hr;
}

// A failed status query counts as no multi-feed, so the sheet is kept and the scan goes on.
BOOL RunCommandGetHardwareStatusForCheckMultiFeed()
{
    BYTE hw[32] = {};
    ERR_INFO e;
    DWORD r = g_Scan.pNet->GetHardwareStatus(hw, sizeof(hw), &e);
    if (r != RET_OK) {
        HRESULT hr = ConvertErrorCode(r, &e);
        NeloLogError(SRC, __LINE__, hr, "Failed GetHardwareStatus(). error is 0x%x.", (unsigned)hr);
        return FALSE;
    }
    // Both must hold, the flag in byte 6 and the code 0x55 in byte 7; either one alone is not
    // taken for a multi-feed.
    if ((hw[6] & 0x01) && hw[7] == 0x55) {
        NeloLogInfo(SRC, __LINE__, "Detect MultiFeed(Overlap)");
        return TRUE;
    }
    return FALSE;
}

// A side of the current sheet could not be read: its pages saved so far are
// deleted with their files, and the last page is the previous sheet's again.
void DropUnfinishedSheet()
{
    CQorNeloScanInfo* info = g_Scan.pInfo;
    // Nothing of the sheet has been saved, so the last page is still right and no progress message
    // is due.
    if (!info->m_pFrontPage && !info->m_pBackPage)
        return;
    info->RestoreLastFileFromBackup();
    DeleteSheetPages();
    // Tells the caller the reduced number: if the front was saved as page 5 and the back fails,
    // the counter goes from 6 back to 5.
    TransferMessage(QNN_MSG_PROGRESS);
}

// One sheet: the front side, then the back side unless one side only.
HRESULT ScanPaper()
{
    // On 0 the sheet's pages are in the queue. After QNN_E_MULTIFEED the pages saved so far stay
    // in the slots, and HandleMultiFeed must queue or delete them.
    const BOOL bOneSide = Field(SCANREC_ONE_SIDE) == 1;
    const BYTE sides[2] = {kSideFront, kSideBack};
    for (BYTE side : sides) {
        if (side == kSideBack && bOneSide)
            break;
        HRESULT hr = GetPageImageInfoFromScanner(side);
        // Counts failed sides too, so the next side is read under a new page id.
        ++g_Scan.dwSideCounter;
        if (hr != 0) {
            g_Scan.image.RemoveAll();
            if (hr == QNN_E_NO_PAPER) {
                NeloLogInfo(SRC, __LINE__, "Paper Empty.");
            } else {
                NeloLogError(SRC, __LINE__, hr, "Failed GetImagePage(0x%x). error is 0x%x.", side, (unsigned)hr);
                if (hr == QNN_E_CARRIER_SHEET && g_Scan.bMobile)
                    RunCommandCancelScan();
            }
            // A sheet is handed over only after both sides: the saved front
            // of a sheet whose back failed goes with its file (the user feeds
            // the sheet again); a multi-feed keeps the sheet for its question.
            if (hr != QNN_E_MULTIFEED)
                DropUnfinishedSheet();
            return hr;
        }
        // Counts every side read, including one that is empty and not saved; the no-paper handling
        // uses it.
        g_Scan.pInfo->m_nRoundPages = g_Scan.pInfo->m_nRoundPages + 1;
        g_Scan.pInfo->m_bContinued = FALSE;
        g_Scan.bPageReceived = TRUE;
        // With blank-page removal on, an empty side is a removed blank page: it gets no file and
        // no page number, and the sheet goes on. Otherwise missing data is a transfer failure.
        if (g_Scan.image.GetSize() == 0) {
            if (g_Scan.cfg.nBlankPageRemoval == 1)
                continue;
            NeloLogError(SRC, __LINE__, QNN_E_TRANSFER, "Failed GetImageFile(0x%x). Image data size is Zero.", side);
            DropUnfinishedSheet();
            return QNN_E_TRANSFER;
        }
        // On a failure SaveSide has already queued the sheet's earlier page, so nothing is dropped
        // here.
        hr = SaveSide(side);
        if (hr != 0)
            return hr;
    }
    // Asked only after the sides are saved. Returning before the hand-over keeps the pages in the
    // slots, so the answer can still remove them.
    if (Field(SCANREC_MULTIFEED) != 0 && RunCommandGetHardwareStatusForCheckMultiFeed()) {
        NeloLogInfo(SRC, __LINE__, "User End:check Multifeed.");
        return QNN_E_MULTIFEED;
    }
    // The backup moves on only with a complete sheet, so a later restore gives the last page of
    // the last good sheet.
    g_Scan.pInfo->SetBackupLastFile();
    ExchangeScanInfoToQueue();
    return 0;
}

// ---- questions -------------------------------------------------------------------

LONG ShowScanConfirmDialog(int nKind, LPCWSTR pszHelpId, UINT nMessageId, DWORD dwInsert)
{
    // The callback message carries only a code and the page number. The question itself travels in
    // the scan info, so all its fields must be set before TransferMessage.
    CQorNeloScanInfo* info = g_Scan.pInfo;
    info->m_nKind = nKind;
    info->m_nMessageId = (int)nMessageId;
    CString text;
    text.LoadString(NeloNetModule(), nMessageId);
    // 0 means that the text has no placeholder to fill.
    if (dwInsert != 0) {
        CString format = text;
        text.FormatRaw(format.GetString(), dwInsert);
    }
    info->m_strConfirmMessage = text;
    info->m_strHelpId = pszHelpId;
    LONG answer = TransferMessage(QNN_MSG_QUESTION);
    // Read after the callback, which may have reported trouble with the scanner while the question
    // was open.
    if (info->m_bScannerTrouble)
        g_Scan.bNoEndJob = TRUE;
    if (answer == ANSWER_GO_ON || answer == ANSWER_GO_ON_WITHOUT_SHEET) {
        g_Scan.bContinue = TRUE;
    } else {
        // Only ANSWER_KEEP keeps the pages queued so far; every other answer that ends the scan
        // marks the queue as discarded.
        g_Scan.pQueue->SetStatus(answer == ANSWER_KEEP ? QUEUE_KEEP : QUEUE_DISCARD);
        g_Scan.bContinue = FALSE;
    }
    return answer;
}

// One row per known failure: which question to ask and whether the job can still be ended in the
// normal way.
struct ErrorQuestion {
    HRESULT hr;
    UINT nMessage;
    UINT nMobileMessage;
    LPCWSTR pszHelp;
    // Null when the mobile model has no text of its own; nMobileMessage is then not used.
    LPCWSTR pszMobileHelp;
    int nKind;
    BOOL bNoEndJob;
    int nInsert;   // 0 none, 1 the code, 2 the number 2
};

// Searched for the failure code by HandleScanException. The rows that let the scan go on leave
// bNoEndJob FALSE, so the old job is ended before ScanService starts the next one.
const ErrorQuestion kErrorQuestions[] = {
    {QNN_E_CANCELLED, 105, 105, L"nelo_win_msg_06_004", nullptr, KIND_MAY_GO_ON, FALSE, 0},
    {QNN_E_COVER_OPEN, 103, 126, L"nelo_win_msg_11_004", L"msg_topcover_open", KIND_MAY_GO_ON, FALSE, 0},
    {QNN_E_PAPER_JAM, 102, 125, L"nelo_win_msg_02_004", L"msg_document_jams_topcover", KIND_MAY_GO_ON, FALSE, 0},
    {QNN_E_CARRIER_SHEET, 104, 104, L"nelo_win_msg_11_003", nullptr, KIND_MAY_GO_ON, FALSE, 0},
    {QNN_E_OPTICAL, 108, 108, L"nelo_win_msg_02_005", nullptr, KIND_END, TRUE, 0},
    {QNN_E_NOT_READY_DETAIL, 109, 109, L"nelo_win_msg_11_013", nullptr, KIND_END, TRUE, 0},
    {QNN_E_SOCKET, 109, 109, L"nelo_win_msg_11_013", nullptr, KIND_END, TRUE, 0},
    {QNN_E_TIMEOUT, 109, 109, L"nelo_win_msg_11_013", nullptr, KIND_END, TRUE, 0},
    {QNN_E_NOT_READY, 113, 113, L"nelo_win_msg_11_014", nullptr, KIND_END, TRUE, 0},
    {QNN_E_DISK_FULL, 114, 114, L"nelo_win_msg_04_003", nullptr, KIND_END, FALSE, 0},
    {QNN_E_TRANSFER, 112, 112, L"nelo_win_msg_11_010", nullptr, KIND_END, TRUE, 1},
    {QNN_E_PDF_PAGE_LIMIT, 115, 115, L"nelo_win_msg_11_006", nullptr, KIND_END, FALSE, 0},
    {QNN_E_TOTAL_SIZE_LIMIT, 116, 116, L"nelo_win_msg_03_004", nullptr, KIND_END, FALSE, 2},
    {QNN_E_FATAL, 117, 117, L"nelo_win_msg_11_011", nullptr, KIND_END, TRUE, 0},
    {QNN_E_JPEG_FOLDER_LIMIT, 119, 119, L"nelo_win_msg_11_016", nullptr, KIND_END, FALSE, 0},
    {QNN_E_STOP_REQUESTED, 120, 120, L"nelo_win_msg_11_009", nullptr, KIND_END, TRUE, 0},
    {QNN_E_BATTERY_TEMPERATURE, 121, 121, L"msg_vt_battery_unusual", nullptr, KIND_END, TRUE, 0},
    {QNN_E_MOBILE_JAM, 123, 123, L"msg_document_jams_over", nullptr, KIND_MAY_GO_ON, FALSE, 0},
    {QNN_E_MOBILE_LONG_DOCUMENT, 124, 124, L"msg_long_document", nullptr, KIND_MAY_GO_ON, FALSE, 0},
    {QNN_E_READING_STOPPED, 127, 127, L"msg_read_stop", nullptr, KIND_MAY_GO_ON, FALSE, 0},
    {QNN_E_MOBILE_JAM_STATUS, 128, 128, L"nelo_win_msg_11_013", nullptr, KIND_END, TRUE, 0},
};

void HandleMultiFeed()
{
    // Does not use ShowScanConfirmDialog, because the answers here also decide about the sheet
    // still in the slots.
    CQorNeloScanInfo* info = g_Scan.pInfo;
    info->m_nKind = KIND_MULTIFEED;
    info->m_nMessageId = 107;
    CString text;
    text.LoadString(NeloNetModule(), 107);
    info->m_strConfirmMessage = text;
    info->m_strHelpId = L"nelo_win_msg_02_001";
    LONG answer = TransferMessage(QNN_MSG_QUESTION);
    if (info->m_bScannerTrouble)
        g_Scan.bNoEndJob = TRUE;
    switch (answer) {
    // The sheet is accepted as it is, with the same two steps that ScanPaper takes for a good
    // sheet.
    case ANSWER_GO_ON:
        info->SetBackupLastFile();
        ExchangeScanInfoToQueue();
        g_Scan.bContinue = TRUE;
        break;
    // Both answers drop this sheet, and the last page becomes the previous sheet's again. They
    // differ only in whether the scan goes on; the queue status is left alone, so earlier pages
    // are not discarded.
    case ANSWER_GO_ON_WITHOUT_SHEET:
    case ANSWER_KEEP_WITHOUT_SHEET:
        info->RestoreLastFileFromBackup();
        DeleteSheetPages();
        TransferMessage(QNN_MSG_PROGRESS);
        g_Scan.bContinue = answer == ANSWER_GO_ON_WITHOUT_SHEET;
        break;
    // Ends the scan but keeps everything, this sheet included.
    case ANSWER_KEEP:
        ExchangeScanInfoToQueue();
        g_Scan.pQueue->SetStatus(QUEUE_KEEP);
        g_Scan.bContinue = FALSE;
        break;
    // ANSWER_DISCARD and any unknown answer: this sheet's files are deleted here, and the queue
    // status covers the pages already handed over.
    default:
        DeleteSheetPages();
        g_Scan.pQueue->SetStatus(QUEUE_DISCARD);
        g_Scan.bContinue = FALSE;
        break;
    }
}

// Turns a failure or pause into the question for the caller and acts on
// the answer. Always 1: the decision lies in the flags and the queue.
int HandleScanException(HRESULT hr)
{
    CQorNeloScanInfo* info = g_Scan.pInfo;
    NeloLogInfo(SRC, __LINE__, "HandleScanException(0x%x)", (unsigned)hr);
    // A stop request comes before any failure code, since the failure may only be a result of
    // stopping.
    if (info->m_bStop) {
        g_Scan.bNoEndJob = TRUE;
        ShowScanConfirmDialog(KIND_END, L"nelo_win_msg_11_009", 120, 0);
        return 1;
    }
    if (hr == QNN_E_MULTIFEED) {
        HandleMultiFeed();
        return 1;
    }
    if (hr == QNN_E_NO_PAPER || hr == QNN_E_NO_PAPER_ALT) {
        const BOOL bContinuous = IsContinuousSetting();
        // The stack has run out in a scan that is not continuous. With pages in the queue the scan
        // ends without a question; if nothing was queued, for example because all sides were
        // blank, the caller is asked.
        if (g_Scan.bPageReceived && !bContinuous && !info->m_bContinued) {
            if (info->m_nQueuedPages > 0)
                g_Scan.bContinue = FALSE;
            else
                ShowScanConfirmDialog(KIND_MAY_GO_ON, L"nelo_win_msg_08_001", 118, 0);
        } else if (info->m_nRoundPages > 0 && bContinuous) {
            // In a continuous scan the caller is offered the next document, or told first that no
            // page has come in so far.
            if (info->m_nQueuedPages == 0)
                ShowScanConfirmDialog(KIND_MAY_GO_ON, L"nelo_win_msg_08_001", 118, 0);
            else
                ShowScanConfirmDialog(KIND_NEXT_DOCUMENT, L"nelo_win_msg_04_002", 106, 0);
        } else {
            // No page has come in yet, or the scan was continued and still found no paper: ask for
            // paper to be loaded.
            ShowScanConfirmDialog(KIND_MAY_GO_ON, L"nelo_win_msg_02_003", 101, 0);
        }
        return 1;
    }
    // These two flags are set before the question goes out, so the callback can already see them.
    if (hr == QNN_E_FATAL)
        info->m_bDisconnected = TRUE;
    if (hr == QNN_E_BATTERY_TEMPERATURE)
        info->m_bPowerOffMessage = TRUE;
    for (const ErrorQuestion& q : kErrorQuestions) {
        if (q.hr != hr)
            continue;
        if (q.bNoEndJob)
            g_Scan.bNoEndJob = TRUE;
        // The mobile message and help go together: without a mobile help id both come from the
        // common columns.
        BOOL bMobileText = g_Scan.bMobile && q.pszMobileHelp;
        DWORD dwInsert = q.nInsert == 1 ? (DWORD)hr : q.nInsert == 2 ? 2 : 0;
        ShowScanConfirmDialog(q.nKind, bMobileText ? q.pszMobileHelp : q.pszHelp,
                              bMobileText ? q.nMobileMessage : q.nMessage, dwInsert);
        return 1;
    }
    // The code is not in the table. The job is not ended in the normal way, and the category left
    // in g_NeloNet picks the general message, with the code inserted.
    g_Scan.bNoEndJob = TRUE;
    if (g_NeloNet.hrErrorCategory == QNN_E_HARDWARE)
        ShowScanConfirmDialog(KIND_END, L"nelo_win_msg_11_015", 111, (DWORD)hr);
    else if (g_NeloNet.hrErrorCategory == QNN_E_TRANSFER)
        ShowScanConfirmDialog(KIND_END, L"nelo_win_msg_11_010", 112, (DWORD)hr);
    else
        ShowScanConfirmDialog(KIND_END, L"nelo_win_msg_11_012", 110, (DWORD)hr);
    return 1;
}

// ---- job and service -------------------------------------------------------------

// After a jam on the mobile model: the hardware status tells what happened.
HRESULT CheckMobileHardwareStatus()
{
    // 0 means that there is nothing more exact to say, and ReadSheets then keeps the plain paper
    // jam. That covers other models and a failed status query too.
    if (!g_Scan.bMobile)
        return 0;
    BYTE hw[32] = {};
    ERR_INFO e;
    if (g_Scan.pNet->GetHardwareStatus(hw, sizeof(hw), &e) != RET_OK)
        return 0;
    // Byte 18 decides first: at 0 to 2 byte 7 is not looked at. With byte 18 at 3 and byte 7 at
    // 0x5E the result is the long-document failure.
    if (hw[18] <= 2)
        return QNN_E_MOBILE_JAM_STATUS;
    if (hw[7] == 0x31 || hw[7] == 0x5D)
        return QNN_E_MOBILE_JAM;
    if (hw[7] == 0x5E)
        return QNN_E_MOBILE_LONG_DOCUMENT;
    return 0;
}

// Run before each job and again before a continuous scan goes on. Free space of exactly the limit
// already counts as full.
HRESULT CheckFreeSpace()
{
    if (CmnGetDiskFreeSpace(g_Scan.strSaveFolder) <= DISK_FREE_SPACE_100) {
        NeloLogError(SRC, __LINE__, QNN_E_DISK_FULL, "Failed CheckFreeSpace(). error is 0x%x.",
                     (unsigned)QNN_E_DISK_FULL);
        return QNN_E_DISK_FULL;
    }
    return 0;
}

// The sheets of one job. Returns the failure that ended them (already
// handed to HandleScanException), or 0.
HRESULT ReadSheets()
{
    // A return of 0 does not end the scan by itself: if bContinue is still TRUE, ScanJob ends this
    // job and ScanService starts another.
    QorVtNetIF* net = g_Scan.pNet;
    for (;;) {
        HRESULT hr = ScanPaper();
        if (hr != 0) {
            // The mobile model can say more about a jam, and the exact code gets its own question.
            if (hr == QNN_E_PAPER_JAM) {
                HRESULT hrMobile = CheckMobileHardwareStatus();
                if (hrMobile != 0) {
                    if (hrMobile == QNN_E_MOBILE_JAM_STATUS)
                        RunCommandCancelScan();
                    hr = hrMobile;
                }
            }
            HandleScanException(hr);
            return hr;
        }
        // Other models just feed the next sheet; the loop ends when ScanPaper reports no paper or
        // a failure.
        if (!g_Scan.bMobile)
            continue;
        BYTE hw[32] = {};
        ERR_INFO e;
        if (net->GetHardwareStatus(hw, sizeof(hw), &e) != RET_OK)
            continue;
        // The job is ended here, before the question. HandleScanException then sets bNoEndJob, so
        // ScanJob does not end it a second time.
        if (hw[17] & 0x20) {
            RunCommandCancelScan();
            ERR_INFO e2;
            net->EndJob(&e2);
            HandleScanException(QNN_E_BATTERY_TEMPERATURE);
            return QNN_E_BATTERY_TEMPERATURE;
        }
        // Without continuous scanning or long paper the mobile model scans one sheet per call.
        // Clearing bContinue makes ScanJob cancel and end the job, and no other one follows.
        if (Field(SCANREC_CONTINUOUS) != 1 && !g_Scan.bLongPaper) {
            g_Scan.bContinue = FALSE;
            return 0;
        }
        // This bit closes the current job but leaves bContinue set, so the next sheet is read in a
        // new job.
        if (hw[4] & 0x01)
            return 0;
        // This bit keeps the job open, and the next sheet is read straight away.
        if (hw[2] & 0x80)
            continue;
        if (Field(SCANREC_CONTINUOUS) != 1)
            return 0;
        // Set only around the question, so the callback can tell this wait between documents from
        // an empty feeder.
        g_Scan.pInfo->m_bWaitForPaper = TRUE;
        HandleScanException(QNN_E_NO_PAPER);
        g_Scan.pInfo->m_bWaitForPaper = FALSE;
        if (!g_Scan.bContinue)
            return 0;
        // The question may have been open for a long time, so the space is checked again before
        // more pages are read.
        hr = CheckFreeSpace();
        if (hr != 0) {
            RunCommandCancelScan();
            HandleScanException(hr);
            // A full disk ends the scan here whatever the question was answered.
            g_Scan.bContinue = FALSE;
            return hr;
        }
    }
}

HRESULT ScanJob()
{
    QorVtNetIF* net = g_Scan.pNet;
    ERR_INFO e;
    // Each step runs only if the ones before it succeeded: space, parameters, tone table, start of
    // the job. The first failure becomes the question below, and its answer decides whether
    // ScanService tries again with a new job.
    HRESULT hr = CheckFreeSpace();
    if (hr == 0) {
        RunCommandCancelScan();
        hr = RunCommandSetParams();
    }
    if (hr == 0)
        hr = RunCommandSendTable();
    if (hr == 0) {
        DWORD r = net->StartJob(&e);
        if (r != RET_OK) {
            hr = ConvertErrorCode(r, &e);
            NeloLogError(SRC, __LINE__, hr, "Failed StartJob(). error is 0x%x.", (unsigned)hr);
        }
    }
    if (hr != 0) {
        HandleScanException(hr);
        return hr;
    }
    // Set after the job has started and before the first Read.
    net->SetScanInfo(g_NeloNet.settings.dwReadDataSize, g_NeloNet.settings.dwReadTimeOut, 2);

    HRESULT hrSheets = ReadSheets();

    // Only a scan that is ending is cancelled; one that goes on ends this job normally and starts
    // the next.
    if (!g_Scan.bContinue && !g_Scan.bNoEndJob)
        RunCommandCancelScan();
    if (!g_Scan.bNoEndJob) {
        // A failed EndJob replaces the result of the sheets and asks its own question.
        DWORD r = net->EndJob(&e);
        if (r != RET_OK) {
            hr = ConvertErrorCode(r, &e);
            NeloLogError(SRC, __LINE__, hr, "Failed EndJob(). error is 0x%x.", (unsigned)hr);
            HandleScanException(hr);
            return hr;
        }
    }
    NeloLogInfo(SRC, __LINE__, "End ScanJob()");
    // A failure that ended the scan stays its result; no paper at the end
    // of the stack, and a failure after which the scan goes on, do not.
    if (g_Scan.bContinue || hrSheets == QNN_E_NO_PAPER || hrSheets == QNN_E_NO_PAPER_ALT)
        return 0;
    return hrSheets;
}

// Removes the folder only when it is empty, for example when all its pages were dropped. Folders
// with page files stay for the queue's consumer.
void RemoveScanFolder()
{
    if (g_Scan.strScanFolderPath.IsEmpty())
        return;
    WIN32_FIND_DATAW fd;
    // If the search fails, bEmpty stays TRUE and removal is tried; RemoveDirectoryW itself refuses
    // a folder that still has contents.
    HANDLE h = FindFirstFileW(g_Scan.strScanFolderPath + L"\\*", &fd);
    BOOL bEmpty = TRUE;
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0) {
                bEmpty = FALSE;
                break;
            }
        } while (FindNextFileW(h, &fd));
        // An open search handle would keep the folder from being removed.
        FindClose(h);
    }
    if (bEmpty)
        RemoveDirectoryW(g_Scan.strScanFolderPath);
}

// Settings and checks of one call; a refusal (non-zero) runs no job.
HRESULT InitService(DEVINFO_EX*, ScanSettingsRecord* pRecord, SCAN_CALLBACK pfnCallback, CQorNeloQueue* pQueue)
{
    // All state is set again here, so nothing of an earlier call, such as bNoEndJob or the folder
    // name, reaches this one.
    g_Scan.dwPageCounter = 1;
    g_Scan.dwSideCounter = 0;
    g_Scan.ullTotalSize = 0;
    g_Scan.dwCurrentPageSize = 0;
    g_Scan.bFirstPage = TRUE;
    g_Scan.bContinue = TRUE;
    g_Scan.bPageReceived = FALSE;
    g_Scan.bNoEndJob = FALSE;
    g_Scan.pfnCallback = pfnCallback;
    // The record is read as 38 DWORDs in a row. This must be set before the first use of Field
    // below.
    g_Scan.pFields = reinterpret_cast<const DWORD*>(pRecord);
    g_Scan.pQueue = pQueue;
    g_Scan.pInfo = pQueue->GetScanInfo();
    g_Scan.pNet = g_NeloNet.pNetIF;
    g_Scan.strScanFolderName.Empty();
    g_Scan.strScanFolderPath.Empty();
    g_Scan.strTimeStamp.Empty();
    g_Scan.image.RemoveAll();
    g_NeloNet.hrErrorCategory = 0;

    // The defaults go in first, so a setting the two loads don't fill still has a value.
    VtCfgGetDefaultConfig(&g_Scan.cfg);
    CVtCfgMgr mgr;
    VtCfgGetCfgMgr(&mgr);
    mgr.LoadConfig(&g_Scan.cfg);
    mgr.LoadEvnConfig(&g_Scan.cfg);
    g_Scan.strSaveFolder = g_Scan.cfg.szSaveFolder;
    g_Scan.strSaveFolder.TrimRight(L'\\');
    // Any format other than PDF and single JPEG files falls into 2, pages together in one folder.
    g_Scan.nFormat = g_Scan.cfg.nFileFormat == NELOFW_FORMAT_PDF ? 0
                   : (g_Scan.cfg.nFileFormat == NELOFW_FORMAT_JPEG && !g_Scan.cfg.nJpegTogether) ? 1 : 2;
    g_Scan.bBlackAndWhite = Field(SCANREC_COLOR_MODE) == SCAN_COLOR_BW;
    g_Scan.bMobile = NeloNetIsMobileModel();
    g_Scan.bLongPaper = ScanIsLongPaperAvailable(g_NeloNet.abVendorInquiry, Field(SCANREC_PAPER_SIZE));

    g_Scan.pInfo->m_nRoundPages = 0;
    g_Scan.pInfo->m_bOneSide = Field(SCANREC_ONE_SIDE) == 1;

    if (g_Scan.nFormat != 0 && g_Scan.bBlackAndWhite) {
        // The scanner sends black-and-white pages as fax-coded TIFF, which
        // is no JPEG file.
        NeloLogError(SRC, __LINE__, QNN_E_INVALIDARG,
                     "Failed VtCtlGetBandedImgExN(). black and white is not possible for JPEG files.");
        return QNN_E_INVALIDARG;
    }
    // Only a directly given name is checked.
    if (g_Scan.cfg.nDirectName != 0 && !ScanIsValidName(g_Scan.cfg.szNameText)) {
        NeloLogError(SRC, __LINE__, ERROR_INVALID_NAME,
                     "Failed VtCtlGetBandedImgExN(). the file name is not possible.");
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    }
    return 0;
}

// Runs jobs until bContinue is FALSE and returns the result of the last one, so a failure after
// which the scan went on does not show. The closing steps also run when InitService refuses, so
// the consumer and the callback always learn of the end.
HRESULT ScanService(DEVINFO_EX* pDevInfoEx, ScanSettingsRecord* pRecord, SCAN_CALLBACK pfnCallback,
                    CQorNeloQueue* pQueue)
{
    HRESULT hr = InitService(pDevInfoEx, pRecord, pfnCallback, pQueue);
    if (hr == 0) {
        TransferMessage(QNN_MSG_PROGRESS);
        while (g_Scan.bContinue)
            hr = ScanJob();
        // A folder with pages still held in the slots is not empty and therefore stays.
        RemoveScanFolder();
    }
    // Pages of a sheet still held (nothing leaves them behind, but the
    // consumer must own every page file that exists) go to the queue.
    ExchangeScanInfoToQueue();
    // Must follow the last hand-over, because queueing a page sets the mark back to FALSE.
    g_Scan.pQueue->SetIsEnd(TRUE);
    // Only after the slots have been emptied into the queue, so that no page record is lost.
    g_Scan.pInfo->ReleaseMemory();
    g_Scan.image.RemoveAll();
    TransferMessage(QNN_MSG_END);
    return hr;
}

}  // namespace

QORNET_API HRESULT VtCtlGetBandedImgExN(DEVINFO_EX* pDevInfoEx, ScanSettingsRecord* pSettings,
                                        SCAN_CALLBACK pfnCallback, CQorNeloQueue* pQueue)
{
    NeloLogBegin(SRC, __LINE__, "VtCtlGetBandedImgExN");
    // These checks return before ScanService, so the caller gets only the return value, with no
    // callback message and no end mark on the queue. The order matters: pQueue is tested before it
    // is used.
    if (!pDevInfoEx || !pSettings || !pfnCallback || !pQueue || !pQueue->GetScanInfo()) {
        NeloLogError(SRC, __LINE__, QNN_E_INVALIDARG, "Failed VtCtlGetBandedImgExN(). invalid parameter.");
        return QNN_E_INVALIDARG;
    }
    if (!g_NeloNet.bInitialized) {
        NeloLogError(SRC, __LINE__, QNN_E_NOT_INITIALIZED, "Failed VtCtlGetBandedImgExN(). not initialized.");
        return QNN_E_NOT_INITIALIZED;
    }
    if (!g_NeloNet.bDevice || !g_NeloNet.pNetIF) {
        NeloLogError(SRC, __LINE__, QNN_E_NO_DEVICE, "Failed VtCtlGetBandedImgExN(). not create device.");
        return QNN_E_NO_DEVICE;
    }
    HRESULT hr = ScanService(pDevInfoEx, pSettings, pfnCallback, pQueue);
    if (hr != 0) {
        NeloLogError(SRC, __LINE__, hr, "Failed Scan(). ret code = 0x%x", (unsigned)hr);
        // After a broken connection or a time-out a cancel is tried once more. If that fails too,
        // the device is marked as disconnected in the shared state.
        if (hr == QNN_E_SOCKET || hr == QNN_E_TIMEOUT) {
            ERR_INFO e;
            DWORD r = g_NeloNet.pNetIF->CancelScan(0, &e);
            if (r != RET_OK) {
                HRESULT hrCancel = ConvertErrorCode(r, &e);
                NeloLogError(SRC, __LINE__, hrCancel, "Failed CancelScan(). error is 0x%x.", (unsigned)hrCancel);
                g_NeloNet.lStickyState = QNN_ADF_DISCONNECTED;
            }
        }
    }
    // Reached after every scan, good or failed, but not from the refusals above.
    g_NeloNet.pNetIF->CloseScannerPort();
    if (hr == 0)
        NeloLogExit(SRC, __LINE__, "VtCtlGetBandedImgExN");
    return hr;
}
