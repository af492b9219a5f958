/*
 * Fetches files over HTTP and HTTPS with the WinINet classes and writes them to disk: small files
 * up to a fixed limit, installers with progress and cancel, and the rest of an installer whose
 * transfer broke off. Each transfer runs its steps as a body inside Guarded, which turns
 * exceptions into result codes, and keeps its internet handles in an Exchange. The order is open,
 * choose the local path, send, check the status, then read blocks until a zero read.
 * DownloadBigFile hands out the local path and announced length and leaves a partial file on disk,
 * and RetryDownBigFile continues from such a file, path and length. The download window learns of
 * progress by WM_USER+102 and of completion by WM_USER+105, both carrying the item number.
 */
#include "updater/CHttpDownLoad.h"
#include <atomic>
#include <memory>
#include <stdlib.h>
#include <vector>
#include <wctype.h>
#include "framework/CWnd.h"
#include "framework/Internet.h"
#include "updater/CNotifyDlg.h"
#include "updater/CTransferFlags.h"
#include "common/VtUCommon.h"
#include "updater/resource.h"

namespace {

const wchar_t kSource[] = L".\\HttpDownload";
// RELOAD and NO_CACHE_WRITE keep the WinINet cache out of it: the answer comes from the server and
// is not stored a second time. KEEP_CONNECTION matters for the proxy log-on, because schemes such
// as NTLM authenticate the connection and the repeated send has to use the same one.
const DWORD kHttpFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;
const DWORD kHttpsFlags = kHttpFlags | INTERNET_FLAG_SECURE;
const wchar_t kFormHeader[] = L"Content-Type: application/x-www-form-urlencoded; charset=UTF-8";

// Atomic, because it may be set while a transfer on another thread reads it. Null selects the real
// disk query in CheckDiskSpace.
std::atomic<CHttpDownLoad::FreeSpaceHook> g_pfnFreeSpace{nullptr};

void Log(int nLevel, const CString& strText, int nLine)
{
    WriteLog(L"", kSource, nLine, nLevel == VTU_LOG_ERROR ? -1 : 0, strText, nLevel, -1);
}
// Macros, because __LINE__ has to expand where the message is logged; inside Log it would give the
// same number for all messages.
#define LOG_ERROR(text) Log(VTU_LOG_ERROR, (text), __LINE__)
#define LOG_INFO(text) Log(VTU_LOG_INFO, (text), __LINE__)

// Joins the parts without separators, so pszText brings its own colon: "Error:", "DownloadFile"
// and ":Failed" give "Error:CHttpDownLoad::DownloadFile:Failed".
CString Line(LPCWSTR pszPrefix, LPCWSTR pszRoutine, LPCWSTR pszText)
{
    CString s;
    s.Format(L"%sCHttpDownLoad::%s%s", pszPrefix, pszRoutine, pszText);
    return s;
}

// The session, connection and request of one call, released in every case.
struct Exchange
{
    std::unique_ptr<CInternetSession> session;
    std::unique_ptr<CHttpConnection> connection;
    std::unique_ptr<CHttpFile> request;
    // Kept here and not local to OpenExchange, because RetryDownBigFile looks at the service type
    // and server after a failed open to choose its log message.
    DWORD dwServiceType = 0;
    CString strServer, strObject;
    INTERNET_PORT nPort = 0;

    ~Exchange() { Release(); }
    // Goes from the inside out: the request depends on the connection, and the connection on the
    // session. The pointers are null afterwards, so the early calls on error paths, the one at the
    // end of a transfer and the destructor can follow one another. After a call x.request must not
    // be used any more.
    void Release()
    {
        if (request)
            request->Close();
        request.reset();
        connection.reset();
        if (session)
            session->Close();
        session.reset();
    }
};

// openBadAddress means the address could not be parsed or is neither http nor https; openFailed
// means that no connection or request object came back.
enum OpenResult { openOk, openBadAddress, openFailed };

// Session, address, connection and request (the common start up to the send).
OpenResult OpenExchange(Exchange& x, LPCWSTR pszAgent, const CString& strURL, LPCWSTR pszVerb)
{
    // PRECONFIG takes the proxy settings from the Windows internet options, which is why a
    // transfer can meet the 407 handled in CheckStatus.
    x.session.reset(new CInternetSession(pszAgent, 1, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!AfxParseURL(strURL, x.dwServiceType, x.strServer, x.strObject, x.nPort))
        return openBadAddress;
    DWORD dwFlags;
    if (x.dwServiceType == AFX_INET_SERVICE_HTTP)
        dwFlags = kHttpFlags;
    else if (x.dwServiceType == AFX_INET_SERVICE_HTTPS)
        dwFlags = kHttpsFlags;
    else
        return openBadAddress;
    x.connection.reset(x.session->GetHttpConnection(x.strServer, x.nPort, nullptr, nullptr));
    if (!x.connection)
        return openFailed;
    // Nothing is sent yet. The gap between this and the send lets callers choose the local path
    // from the request's file name, and lets RetryDownBigFile add its Range header.
    x.request.reset(x.connection->OpenRequest(pszVerb, x.strObject, nullptr, 1, nullptr, nullptr, dwFlags));
    return x.request ? openOk : openFailed;
}

// Sends the request; FALSE when it was not sent.
BOOL Send(CHttpFile* pRequest, const CString* pHeaders, std::vector<char>* pBody)
{
    // Null pHeaders means a plain request, and pBody is then ignored. An empty body goes out as a
    // null pointer with length 0, because data() of an empty vector need not be null. CheckStatus
    // may send the same request again, so headers and body have to live until the status is
    // settled.
    if (pHeaders)
        return pRequest->SendRequest(*pHeaders, static_cast<DWORD>(pHeaders->GetLength()),
                                     pBody && !pBody->empty() ? pBody->data() : nullptr,
                                     pBody ? static_cast<DWORD>(pBody->size()) : 0);
    return pRequest->SendRequest();
}

enum StatusResult { statusOk, statusLogOnCancelled, statusNotOk };

// Steps of the status: the proxy log-on on 407 (once), one more send on a 400 after it.
StatusResult CheckStatus(CHttpFile* pRequest, CWnd* pOwner, const CString* pHeaders, std::vector<char>* pBody)
{
    // Starts at 0 so that a query which leaves it untouched ends as statusNotOk.
    DWORD dwStatus = 0;
    pRequest->QueryInfoStatusCode(dwStatus);
    if (dwStatus == HTTP_STATUS_PROXY_AUTH_REQ) {
        DWORD dwAnswer;
        {
            // A modeless notice that stands beside the log-on dialog. The inner block removes it
            // before the request is sent again. If it cannot be created, the log-on still goes
            // ahead, and the handle test below skips the destruction.
            std::unique_ptr<CNotifyDlg> notice(new CNotifyDlg);
            if (notice->Create(IDD_NOTIFY_DIALOG, pOwner))
                notice->ShowWindow(SW_SHOW);
            // This error code makes WinINet ask for the user name and password and store them in
            // the request handle. That is why the same request object is sent again afterwards and
            // no new one is opened. An answer other than FORCE_RETRY means there is nothing new to
            // try.
            dwAnswer = pRequest->ErrorDlg(pOwner, ERROR_INTERNET_INCORRECT_PASSWORD,
                                          FLAGS_ERROR_UI_FLAGS_GENERATE_DATA | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS,
                                          nullptr);
            if (notice->GetSafeHwnd())
                notice->DestroyWindow();
        }
        if (dwAnswer != ERROR_INTERNET_FORCE_RETRY)
            return statusLogOnCancelled;
        Send(pRequest, pHeaders, pBody);
        // A second 407 does not bring the dialog back: wrong credentials end as statusNotOk, and
        // the user is asked at most once per call.
        pRequest->QueryInfoStatusCode(dwStatus);
        if (dwStatus == HTTP_STATUS_BAD_REQUEST) {
            Send(pRequest, pHeaders, pBody);
            pRequest->QueryInfoStatusCode(dwStatus);
        }
    }
    // Only 200 passes. A 206 counts as a failure here, which fits the callers, as they ask for the
    // whole file. RetryDownBigFile, which may ask for a part, reads the status itself.
    return dwStatus == HTTP_STATUS_OK ? statusOk : statusNotOk;
}

// A decimal count of 1 to 19 digits, nothing else.
BOOL ParseCount(const CString& s, ULONGLONG& ullValue)
{
    CString t = s;
    t.Trim();
    // The digit limit rules out an overflow: the largest 19-digit number, 9999999999999999999, is
    // below the 64-bit maximum of 18446744073709551615. On FALSE ullValue keeps its old value.
    if (t.IsEmpty() || t.GetLength() > 19)
        return FALSE;
    ULONGLONG v = 0;
    for (int i = 0; i < t.GetLength(); ++i) {
        wchar_t c = t[i];
        // Compares with the ASCII digits, so signs, inner spaces and the digits of other scripts
        // are refused. "206" runs through 2, 20 and 206.
        if (c < L'0' || c > L'9')
            return FALSE;
        v = v * 10 + static_cast<ULONGLONG>(c - L'0');
    }
    ullValue = v;
    return TRUE;
}

// lengthNone is a normal case, such as a chunked answer, where the end of the body is the only
// sign of completion. lengthBad means the header is there but is not a plain count. In both cases
// ContentLength leaves the length at 0.
enum LengthResult { lengthNone, lengthKnown, lengthBad };

LengthResult ContentLength(CHttpFile* pRequest, ULONGLONG& ullLength)
{
    ullLength = 0;
    CString s;
    if (!pRequest->QueryInfo(HTTP_QUERY_CONTENT_LENGTH, s))
        return lengthNone;
    return ParseCount(s, ullLength) ? lengthKnown : lengthBad;
}

// "bytes S-E/T" of a 206 answer.
BOOL ContentRange(CHttpFile* pRequest, ULONGLONG& ullStart, ULONGLONG& ullEnd, ULONGLONG& ullTotal)
{
    CString s;
    if (!pRequest->QueryInfo(HTTP_QUERY_CONTENT_RANGE, s))
        return FALSE;
    s.Trim();
    if (s.Left(6).CompareNoCase(L"bytes ") != 0)
        return FALSE;
    CString rest = s.Mid(6);
    // For "bytes 1000-4999/5000" the rest is "1000-4999/5000", with the dash at 4 and the slash at
    // 9, which gives start 1000, end 4999 and total 5000. The test below refuses a missing
    // separator (-1), an empty start and an empty end.
    int dash = rest.Find(L'-'), slash = rest.Find(L'/');
    if (dash <= 0 || slash <= dash + 1)
        return FALSE;
    // The end is the index of the last byte and not a count, so it has to stay below the total. A
    // "*" in place of a number fails in ParseCount.
    return ParseCount(rest.Left(dash), ullStart) && ParseCount(rest.Mid(dash + 1, slash - dash - 1), ullEnd) &&
           ParseCount(rest.Mid(slash + 1), ullTotal) && ullStart <= ullEnd && ullEnd < ullTotal;
}

BOOL IsDeviceName(const CString& strName)
{
    // Windows finds a device by the part before the first dot, without regard to case or trailing
    // spaces, so "nul.tar.gz" is reduced to "NUL" and "lpt1 .exe" to "LPT1". Opening such a name
    // would reach the device and not a file on disk.
    CString stem = strName;
    int dot = stem.Find(L'.');
    if (dot >= 0)
        stem = stem.Left(dot);
    stem.TrimRight(L" ");
    stem.MakeUpper();
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t* n : kNames)
        if (stem == n)
            return TRUE;
    if (stem.GetLength() == 4 && (stem.Left(3) == L"COM" || stem.Left(3) == L"LPT") && iswdigit(stem[3]))
        return TRUE;
    return FALSE;
}

// Unlike the progress reports this waits: SendMessage returns after the window has handled the
// message. The thread that owns the window therefore has to keep taking messages while a transfer
// runs.
void Report(CWnd* pWnd, UINT nMessage, WPARAM wParam, int nItem)
{
    if (pWnd && pWnd->GetSafeHwnd())
        ::SendMessageW(pWnd->GetSafeHwnd(), nMessage, wParam, static_cast<LPARAM>(nItem));
}

// The progress reports (WM_USER+102) of one installer transfer. The transfer does not
// wait for the window: a report is queued with the messages sent to the window, so
// the window takes them in order and before the completion sent after them. One goes
// out for the first block, then when the percentage of the announced length moves on
// or kInterval ms after the last one, and the last count is always reported before
// the transfer ends (except on a cancel, after which nothing is reported). A block
// written while the transfer is paused is counted but goes out with the next report.
class ProgressReports
{
public:
    static const ULONGLONG kInterval = 50;

    // A length of 0 stands for unknown. Without a window the counting goes on and nothing is sent.
    ProgressReports(CWnd* pWnd, int nItem, ULONGLONG ullLength)
        : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : nullptr), m_nItem(nItem), m_ullLength(ullLength)
    {
    }
    ~ProgressReports()
    {
        // Covers the ways out that do not flush themselves, such as a short answer, a failed write
        // or an exception. A successful transfer calls Flush on its own, because this destructor
        // would run after the completion message.
        if (!m_bCancelled)
            Flush();
    }
    ProgressReports(const ProgressReports&) = delete;
    ProgressReports& operator=(const ProgressReports&) = delete;

    // A block was written: ullBytes are on disk. Nothing is sent while bPaused.
    void Written(ULONGLONG ullBytes, bool bPaused)
    {
        m_ullBytes = ullBytes;
        m_bPending = true;
        if (bPaused)
            return;
        const ULONGLONG now = GetTickCount64();
        // 50000 of 200000 bytes give 25. With an unknown length the value stays -1, so after the
        // first block the interval alone decides. A block that is held back here stays pending
        // until a later report or Flush.
        const int nPercent = m_ullLength ? static_cast<int>(ullBytes * 100 / m_ullLength) : -1;
        if (!m_bReported || nPercent != m_nPercent || now - m_ullLast >= kInterval) {
            m_nPercent = nPercent;
            m_ullLast = now;
            Send();
        }
    }
    // The count not reported yet goes out now.
    void Flush()
    {
        // The pending flag keeps a count that Written has already sent from going out twice.
        if (m_bPending)
            Send();
    }
    // Has to be called before the transfer returns, since it works by stopping the flush in the
    // destructor.
    void Cancelled() { m_bCancelled = true; }

private:
    void Send()
    {
        m_bReported = true;
        m_bPending = false;
        if (m_hWnd)
            ::SendNotifyMessageW(m_hWnd, WM_USER + 102, static_cast<WPARAM>(m_ullBytes), static_cast<LPARAM>(m_nItem));
    }

    HWND m_hWnd;
    int m_nItem;
    ULONGLONG m_ullLength;
    ULONGLONG m_ullBytes = 0;
    ULONGLONG m_ullLast = 0;
    int m_nPercent = -1;
    bool m_bReported = false;
    bool m_bPending = false;
    bool m_bCancelled = false;
};

// A block of a transfer is on disk (ullBytes in all): it is counted, and while the
// window's question is open the transfer waits before it reads on.
void BlockWritten(ProgressReports& progress, CTransferFlags* pFlags, ULONGLONG ullBytes)
{
    // Read once, so that holding back the report and waiting follow the same answer even if the
    // flag changes in between. After the wait the caller reads one more block and tests for a
    // cancel before writing it.
    const bool bPaused = pFlags && pFlags->IsPaused();
    progress.Written(ullBytes, bPaused);
    if (bPaused)
        pFlags->WaitWhilePaused();
}

// The local path of the request's file: the length check, then the numbering.
BOOL LocalPath(const CString& strSavePath, CHttpFile* pRequest, LPCWSTR pszName, int nNumber, CString& strPath)
{
    CString name = pszName ? CString(pszName) : CHttpDownLoad::SafeFileName(pRequest->GetFileName());
    // Checked before the path is built, and the finished path is checked again below, because
    // RenameDownFile lengthens the name: number 0 adds the three characters "_01". A name taken
    // from the request goes through SafeFileName first, so it cannot lead out of the save folder.
    if (strSavePath.GetLength() + name.GetLength() > CHttpDownLoad::kMaxLocalPath)
        return FALSE;
    CHttpDownLoad::RenameDownFile(strSavePath, name, nNumber, strPath);
    return strPath.GetLength() <= MAX_PATH;
}

// The body of a small file into strPath: at most kSmallFileLimit bytes, and all of an
// announced length. The partial file is removed on any failure.
int ReceiveSmallFile(LPCWSTR pszRoutine, CHttpFile* pRequest, const CString& strPath)
{
    ULONGLONG ullLength = 0;
    LengthResult lr = ContentLength(pRequest, ullLength);
    if (lr == lengthBad) {
        LOG_ERROR(Line(L"Error:", pszRoutine, L":The length of the answer is not a number."));
        return CHttpDownLoad::resultConnection;
    }
    // Refuses an oversized file before anything is created on disk. The loop below counts as well,
    // because an answer may announce no length or send more than it announced.
    if (lr == lengthKnown && ullLength > CHttpDownLoad::kSmallFileLimit) {
        LOG_ERROR(Line(L"Error:", pszRoutine, L":The file is larger than allowed."));
        return CHttpDownLoad::resultLocalFile;
    }
    CFile file;
    if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite | CFile::typeBinary)) {
        LOG_ERROR(Line(L"Error:", pszRoutine, L":Failed to download the file."));
        return CHttpDownLoad::resultLocalFile;
    }
    int nResult = CHttpDownLoad::resultComplete;
    try {
        std::vector<char> block(CHttpDownLoad::kBlockSize);
        ULONGLONG ullTotal = 0;
        for (;;) {
            UINT n = pRequest->Read(block.data(), CHttpDownLoad::kBlockSize);
            if (n == 0)
                break;
            // Tested before the write, so the file on disk does not grow past the limit even for a
            // moment.
            if (ullTotal + n > CHttpDownLoad::kSmallFileLimit) {
                LOG_ERROR(Line(L"Error:", pszRoutine, L":The file is larger than allowed."));
                nResult = CHttpDownLoad::resultLocalFile;
                break;
            }
            file.Write(block.data(), n);
            ullTotal += n;
        }
        // A zero read means the end of the body, and a broken connection can look the same;
        // comparing with the announced length tells them apart. Without an announced length what
        // arrived is taken as the whole file.
        if (nResult == CHttpDownLoad::resultComplete && lr == lengthKnown && ullTotal != ullLength) {
            LOG_ERROR(Line(L"Error:", pszRoutine, L":The transfer ended before the announced length."));
            nResult = CHttpDownLoad::resultConnection;
        }
        // Inside the try, so that an error while closing removes the file too.
        file.Close();
    } catch (...) {
        // The handle has to be closed before DeleteFile can remove the file, and Abort does that
        // without throwing again. The exception then goes on to Guarded, which picks the result
        // from its type.
        file.Abort();
        DeleteFileW(strPath);
        throw;
    }
    if (nResult != CHttpDownLoad::resultComplete)
        DeleteFileW(strPath);
    return nResult;
}

// The exceptions of a transfer body: internet errors are result 1, all others 3.
template <class Body>
int Guarded(LPCWSTR pszRoutine, Exchange& x, Body body)
{
    try {
        return body();
    } catch (CInternetException* e) {
        e->Delete();
        x.Release();
        LOG_ERROR(Line(L"Error::", pszRoutine, L":InternetException"));
        return CHttpDownLoad::resultConnection;
    } catch (CFileException* e) {
        e->Delete();
        x.Release();
        LOG_ERROR(Line(L"Error::", pszRoutine, L":CFileException"));
        return CHttpDownLoad::resultLocalFile;
    } catch (CException* e) {
        e->Delete();
        x.Release();
        LOG_ERROR(Line(L"Error::", pszRoutine, L":CException"));
        return CHttpDownLoad::resultLocalFile;
    } catch (...) {
        x.Release();
        LOG_ERROR(Line(L"Error::", pszRoutine, L":CException"));
        return CHttpDownLoad::resultLocalFile;
    }
}

// The small-file transfers: GET of a list, licence or response file, POST of the new-software request.
int SmallTransfer(LPCWSTR pszRoutine, LPCWSTR pszAgent, CWnd* pOwner, const CString& strSavePath,
                  const CString& strURL, CString& strLocalPath, int nNumber, const CString* pSetupType)
{
    LOG_INFO(Line(L"Start:", pszRoutine, L""));
    Exchange x;
    int nResult = Guarded(pszRoutine, x, [&]() -> int {
        if (OpenExchange(x, pszAgent, strURL, pSetupType ? L"POST" : L"GET") != openOk) {
            LOG_ERROR(Line(L"Error:", pszRoutine, L":The sort of internet service is not http and https."));
            return CHttpDownLoad::resultConnection;
        }
        CString strPath;
        if (!LocalPath(strSavePath, x.request.get(), pSetupType ? L"AutoUpdateList.xml" : nullptr, nNumber,
                       strPath)) {
            LOG_ERROR(Line(L"Error::", pszRoutine, L":The path of download file is too long."));
            return CHttpDownLoad::resultLocalFile;
        }
        // Set before the send, so the caller has the path even when the transfer fails later; a
        // path on return does not mean that the file exists.
        strLocalPath = strPath;

        CString strHeaders;
        std::vector<char> body;
        if (pSetupType) {
            CString form = CString(L"OS=Win") + L"&" + L"SETUPTYPE=" + *pSetupType;
            // Makes one byte of each character, with "?" for those outside ASCII, so the body is
            // as long as the form and is valid UTF-8 as the header says. A setup type of "A" gives
            // "OS=Win&SETUPTYPE=A", 18 bytes.
            for (int i = 0; i < form.GetLength(); ++i)
                body.push_back(static_cast<char>(form[i] < 0x80 ? form[i] : L'?'));
            strHeaders = kFormHeader;
        }
        CString* pHeaders = pSetupType ? &strHeaders : nullptr;
        BOOL bSent = FALSE;
        // Caught here so that an exception and a FALSE from the send share one branch and one log
        // message. A repeated send inside CheckStatus has no such handler, and its exceptions
        // reach Guarded.
        try {
            bSent = Send(x.request.get(), pHeaders, &body);
        } catch (CInternetException* e) {
            e->Delete();
        }
        if (!bSent) {
            x.Release();
            LOG_ERROR(Line(L"Error:", pszRoutine, L":Failed to Send request."));
            return CHttpDownLoad::resultConnection;
        }
        StatusResult sr = CheckStatus(x.request.get(), pOwner, pHeaders, &body);
        if (sr == statusLogOnCancelled) {
            x.Release();
            LOG_ERROR(Line(L"Error:", pszRoutine, L":Failed to INTERNET_FORCE_RETRY."));
            return CHttpDownLoad::resultConnection;
        }
        if (sr != statusOk) {
            x.Release();
            LOG_ERROR(Line(L"Error:", pszRoutine, L":Querying Status code is not HTTP_STATUS_OK."));
            return CHttpDownLoad::resultConnection;
        }
        return ReceiveSmallFile(pszRoutine, x.request.get(), strPath);
    });
    x.Release();
    LOG_INFO(Line(L"End  :", pszRoutine, L""));
    return nResult;
}

}  // namespace

// Passing null brings back the real disk query.
void CHttpDownLoad::SetFreeSpaceHook(FreeSpaceHook pfnHook)
{
    g_pfnFreeSpace = pfnHook;
}

BOOL CHttpDownLoad::CheckDiskSpace(LPCWSTR pszDrive, ULONGLONG ullBytes)
{
    ULONGLONG ullFree = 0;
    BOOL bOk;
    // Loaded once, so the pointer that is tested is the one that is called.
    if (FreeSpaceHook pfn = g_pfnFreeSpace.load()) {
        bOk = pfn(pszDrive, &ullFree);
    } else {
        ULARGE_INTEGER avail = {}, total = {}, totalFree = {};
        bOk = GetDiskFreeSpaceExW(pszDrive, &avail, &total, &totalFree);
        // Uses the space available to the calling user, which a disk quota can make smaller than
        // the free space of the volume. The comparison below is strict: 1000 bytes need at least
        // 1001 free.
        ullFree = avail.QuadPart;
    }
    // A failed query counts as not enough.
    return bOk && ullFree > ullBytes;
}

void CHttpDownLoad::RenameDownFile(const CString& strSavePath, const CString& strFileName, int nNumber,
                                   CString& strLocalPath)
{
    // A negative number keeps the name as it is. Folder and name are joined directly, so
    // strSavePath has to end with a backslash.
    if (nNumber < 0) {
        strLocalPath.Format(L"%s%s", strSavePath, strFileName);
        return;
    }
    // The number goes before the last extension and counts from one: "setup.exe" with 0 becomes
    // "setup_01.exe", and "a.tar.gz" with 9 becomes "a.tar_10.gz". This keeps items with the same
    // file name apart in one folder.
    int dot = strFileName.ReverseFind(L'.');
    if (dot < 0)
        strLocalPath.Format(L"%s%s_%02d", strSavePath, strFileName, nNumber + 1);
    else
        strLocalPath.Format(L"%s%s_%02d.%s", strSavePath, strFileName.Left(dot), nNumber + 1,
                            strFileName.Mid(dot + 1));
}

CString CHttpDownLoad::SafeFileName(const CString& strName)
{
    CString name = strName;
    // The query goes first, because it may hold separators itself: "setup.exe?p=a/b" has to give
    // "setup.exe" and not "b".
    int cut = name.FindOneOf(L"?#");
    if (cut >= 0)
        name = name.Left(cut);
    int last = -1;
    // Keeps what follows the last separator. The colon counts as one, so neither a drive nor the
    // name of an alternate stream stays in the result.
    for (int i = 0; i < name.GetLength(); ++i)
        if (name[i] == L'/' || name[i] == L'\\' || name[i] == L':')
            last = i;
    name = name.Mid(last + 1);

    // The name is empty when the address ends with a separator. Empty names, device names, names
    // with control characters and names made of dots and spaces alone, such as "..", are replaced
    // by a fixed one.
    BOOL bBad = name.IsEmpty() || IsDeviceName(name);
    BOOL bOnlyDots = TRUE;
    for (int i = 0; i < name.GetLength(); ++i) {
        wchar_t c = name[i];
        if (c < 0x20 || c == 0x7F)
            bBad = TRUE;
        if (c != L'.' && c != L' ')
            bOnlyDots = FALSE;
    }
    if (bBad || bOnlyDots)
        return L"download.bin";
    return name;
}

int CHttpDownLoad::DownloadFile(CWnd* pOwner, const CString& strSavePath, const CString& strURL,
                                CString& strLocalPath, int nNumber)
{
    return SmallTransfer(L"DownloadFile", L"CHttpSessionDownloadFile", pOwner, strSavePath, strURL, strLocalPath,
                         nNumber, nullptr);
}

int CHttpDownLoad::DownloadUpdateSoftXmlFile(CWnd* pOwner, const CString& strSavePath, const CString& strURL,
                                             CString& strLocalPath, int nNumber, const CString& strSetupType)
{
    return SmallTransfer(L"DownloadUpdateSoftXmlFile", L"CHttpSessionDownloadUpdateSoftXmlFile", pOwner,
                         strSavePath, strURL, strLocalPath, nNumber, &strSetupType);
}

// nItem serves twice: it numbers the local file and goes back to the window in the messages. Once
// the file has been opened, a failure or a cancel leaves the partial file in place, because its
// size tells RetryDownBigFile where to go on.
int CHttpDownLoad::DownloadBigFile(CWnd* pDownloadWnd, CTransferFlags* pFlags, const CString& strSavePath,
                                   const CString& strURL, int nItem, CString& strLocalPath, ULONGLONG& ullLength)
{
    static const wchar_t kRoutine[] = L"DownloadBigFile";
    LOG_INFO(Line(L"Start:", kRoutine, L""));
    ullLength = 0;
    Exchange x;
    // Declared outside the body so that it outlives an exception there; the Abort after Guarded
    // then closes it.
    CFile file;
    int nResult = Guarded(kRoutine, x, [&]() -> int {
        if (OpenExchange(x, L"CHttpSessionDownloadBigFile", strURL, L"GET") != openOk) {
            LOG_ERROR(Line(L"Error:", kRoutine, L":The sort of internet service is not http and https."));
            return resultConnection;
        }
        // The local path first, so that a retry after any failure has it.
        CString strPath;
        if (!LocalPath(strSavePath, x.request.get(), nullptr, nItem, strPath)) {
            LOG_ERROR(Line(L"Error::", kRoutine, L":The path of download file is too long."));
            return resultLocalFile;
        }
        strLocalPath = strPath;

        BOOL bSent = FALSE;
        try {
            bSent = x.request->SendRequest();
        } catch (CInternetException* e) {
            e->Delete();
        }
        if (!bSent) {
            x.Release();
            LOG_ERROR(Line(L"Error:", kRoutine, L":Failed to Send request."));
            return resultConnection;
        }
        StatusResult sr = CheckStatus(x.request.get(), pDownloadWnd, nullptr, nullptr);
        if (sr == statusLogOnCancelled) {
            x.Release();
            LOG_ERROR(Line(L"Error:", kRoutine, L":Failed to INTERNET_FORCE_RETRY."));
            return resultConnection;
        }
        if (sr != statusOk) {
            x.Release();
            LOG_ERROR(Line(L"Error:", kRoutine, L":Querying Status code is not HTTP_STATUS_OK."));
            return resultConnection;
        }

        ULONGLONG ullAnnounced = 0;
        LengthResult lr = ContentLength(x.request.get(), ullAnnounced);
        if (lr == lengthBad) {
            x.Release();
            LOG_ERROR(Line(L"Error:", kRoutine, L":The length of the answer is not a number."));
            return resultConnection;
        }
        // Stays 0 when no length was announced. RetryDownBigFile takes 0 as unknown and then
        // starts from the beginning.
        ullLength = ullAnnounced;

        // Without an announced length there is nothing to compare with, so the check is left out
        // and a full disk shows up as a failed write. It stands before the open, which empties an
        // existing file, so a refusal leaves that file as it was.
        if (lr == lengthKnown) {
            wchar_t szDrive[_MAX_DRIVE] = {};
            _wsplitpath_s(strPath, szDrive, _MAX_DRIVE, nullptr, 0, nullptr, 0, nullptr, 0);
            if (!CHttpDownLoad::CheckDiskSpace(szDrive, ullAnnounced)) {
                x.Release();
                LOG_ERROR(Line(L"Error:", kRoutine, L":Ran out of disk"));
                return resultDiskSpace;
            }
        }
        if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite | CFile::typeBinary)) {
            x.Release();
            LOG_ERROR(Line(L"Error:", kRoutine, L":Failed to download the file."));
            return resultLocalFile;
        }

        std::vector<char> block(kBlockSize);
        ULONGLONG ullTotal = 0;
        ProgressReports progress(pDownloadWnd, nItem, ullAnnounced);
        for (;;) {
            UINT n = x.request->Read(block.data(), kBlockSize);
            if (n == 0) {
                if (lr == lengthKnown && ullTotal != ullAnnounced) {
                    file.Close();
                    x.Release();
                    LOG_ERROR(Line(L"Error:", kRoutine, L":The transfer ended before the announced length."));
                    return resultConnection;
                }
                // The last count has to reach the window before the completion message, so it
                // cannot be left to the destructor.
                progress.Flush();
                Report(pDownloadWnd, WM_USER + 105, 0, nItem);
                break;
            }
            // Tested between read and write: the block just read is dropped, and a cancel chosen
            // during a pause takes effect here. A cancel that comes after the last block has been
            // written no longer stops the transfer, as the zero read is handled first.
            if (pFlags && pFlags->IsCancelled()) {
                progress.Cancelled();
                file.Close();
                x.Release();
                LOG_INFO(Line(L"Info :", kRoutine, L":The download is canceled."));
                return resultCancelled;
            }
            // Tested before the write, so the file stays within the announced length. With 10000
            // announced and 9000 written, a block of 2000 is refused and the file keeps its 9000
            // bytes.
            if (lr == lengthKnown && ullTotal + n > ullAnnounced) {
                file.Close();
                x.Release();
                LOG_ERROR(Line(L"Error:", kRoutine, L":The answer is longer than announced."));
                return resultConnection;
            }
            file.Write(block.data(), n);
            ullTotal += n;
            BlockWritten(progress, pFlags, ullTotal);
        }
        file.Close();
        return resultComplete;
    });
    // Does nothing after a normal close; it is there for the exceptions that Guarded caught with
    // the file still open.
    file.Abort();
    x.Release();
    LOG_INFO(Line(L"End  :", kRoutine, L""));
    return nResult;
}

// The result is FALSE for a cancel as well as for a failure, so a caller that needs the difference
// has to look at pFlags. The status is read here without CheckStatus, so a 407 ends the attempt
// without a log-on dialog.
BOOL CHttpDownLoad::RetryDownBigFile(CWnd* pDownloadWnd, CTransferFlags* pFlags, const CString& strLocalPath,
                                     const CString& strURL, ULONGLONG ullLength, int nItem)
{
    static const wchar_t kRoutine[] = L"RetryDownBigFile";
    LOG_INFO(Line(L"Start:", kRoutine, L""));
    if (strURL.IsEmpty()) {
        LOG_ERROR(Line(L"Error:", kRoutine, L":param length = 0"));
        LOG_INFO(Line(L"End  :", kRoutine, L""));
        return FALSE;
    }
    Exchange x;
    HANDLE hFile = INVALID_HANDLE_VALUE;
    int nResult = Guarded(kRoutine, x, [&]() -> int {
        OpenResult orr = OpenExchange(x, L"CHttpSessionDownBigFile", strURL, L"GET");
        if (orr == openBadAddress) {
            if (x.dwServiceType == AFX_INET_SERVICE_UNK && x.strServer.IsEmpty())
                LOG_ERROR(Line(L"Error:", kRoutine, L":AfxParseURL failed"));
            else
                LOG_ERROR(Line(L"Error:", kRoutine, L":The sort of internet service is not http and https."));
            return resultConnection;
        }
        if (orr != openOk)
            return resultConnection;

        // OPEN_ALWAYS keeps the bytes already there and creates an empty file when there is none,
        // which then leads to a full download. The share mode of 0 makes the open fail while
        // another handle is in use, and keeps others out until the end.
        hFile = CreateFileW(strLocalPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile == INVALID_HANDLE_VALUE)
            return resultLocalFile;
        LARGE_INTEGER size = {};
        if (!GetFileSizeEx(hFile, &size))
            return resultLocalFile;
        ULONGLONG ullHave = static_cast<ULONGLONG>(size.QuadPart);
        const BOOL bKnown = ullLength > 0;
        // Empties the file. The pointer has to go to the start first, because SetEndOfFile cuts at
        // the current position.
        auto restart = [&]() -> BOOL {
            LARGE_INTEGER zero = {};
            return SetFilePointerEx(hFile, zero, nullptr, FILE_BEGIN) && SetEndOfFile(hFile);
        };
        if (bKnown && ullHave == ullLength) {
            // Already whole: nothing to fetch.
            Report(pDownloadWnd, WM_USER + 105, 0, nItem);
            return resultComplete;
        }
        if (!bKnown || ullHave > ullLength) {
            // Without a length (or past it) the file cannot be continued: start again.
            if (!restart())
                return resultLocalFile;
            ullHave = 0;
        }
        if (bKnown) {
            wchar_t szDrive[_MAX_DRIVE] = {};
            _wsplitpath_s(strLocalPath, szDrive, _MAX_DRIVE, nullptr, 0, nullptr, 0, nullptr, 0);
            // Asks for the missing part only: with 4000 of 10000 bytes on disk, 6000 are needed. A
            // file emptied above has already given its space back.
            if (!CHttpDownLoad::CheckDiskSpace(szDrive, ullLength - ullHave)) {
                LOG_ERROR(Line(L"Error:", kRoutine, L":Ran out of disk"));
                return resultDiskSpace;
            }
        }
        if (ullHave > 0) {
            CString range;
            // The size is also the index of the first missing byte: 4000 bytes on disk are 0 to
            // 3999, so the range starts at 4000. It is left open at the end to get the whole rest.
            range.Format(L"Range: bytes=%I64u-", ullHave);
            if (!x.request->AddRequestHeaders(range, HTTP_ADDREQ_FLAG_ADD_IF_NEW))
                return resultConnection;
        }
        BOOL bSent = FALSE;
        try {
            bSent = x.request->SendRequest();
        } catch (CInternetException* e) {
            e->Delete();
        }
        if (!bSent) {
            LOG_ERROR(Line(L"Error:", kRoutine, L":Failed to Send request."));
            return resultConnection;
        }
        DWORD dwStatus = 0;
        if (!x.request->QueryInfo(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, dwStatus))
            return resultConnection;
        ULONGLONG ullBodyLength = 0;
        LengthResult lr = ContentLength(x.request.get(), ullBodyLength);
        // A 206 is accepted only when a range was asked for. With 4000 of 10000 bytes on disk the
        // answer has to read 4000-9999/10000, and an announced body has to be 6000 long. Anything
        // else would join bytes that do not belong together.
        if (dwStatus == HTTP_STATUS_PARTIAL_CONTENT && ullHave > 0) {
            ULONGLONG s = 0, e = 0, t = 0;
            if (!ContentRange(x.request.get(), s, e, t) || s != ullHave || t != ullLength || e + 1 != ullLength ||
                (lr == lengthKnown && ullBodyLength != ullLength - ullHave)) {
                LOG_ERROR(Line(L"Error:", kRoutine, L":The range of the answer does not continue the file."));
                return resultConnection;
            }
        } else if (dwStatus == HTTP_STATUS_OK) {
            // A 200 means that the server sends the file from the beginning. If its length differs
            // from the one known before, it is not the same file; the test comes before the
            // restart, so the bytes on disk are kept.
            if (lr == lengthBad || (bKnown && lr == lengthKnown && ullBodyLength != ullLength)) {
                LOG_ERROR(Line(L"Error:", kRoutine, L":The length of the answer is not the announced length."));
                return resultConnection;
            }
            // The whole file again: it replaces what is on disk.
            if (ullHave > 0) {
                if (!restart())
                    return resultLocalFile;
                ullHave = 0;
            }
        } else {
            LOG_ERROR(Line(L"Error:", kRoutine, L":Querying Status code is not HTTP_STATUS_OK."));
            return resultConnection;
        }

        std::vector<char> block(kBlockSize);
        ProgressReports progress(pDownloadWnd, nItem, ullLength);
        for (;;) {
            UINT n = x.request->Read(block.data(), kBlockSize);
            if (n == 0) {
                // With a known length the loop ends further down as soon as the file is full, so a
                // zero read here means that bytes are missing. With an unknown length the file was
                // emptied before, so ullHave counts this body alone and can be compared with its
                // length.
                if (bKnown || (lr == lengthKnown && ullHave != ullBodyLength)) {
                    LOG_ERROR(Line(L"Error:", kRoutine, L":The transfer ended before the announced length."));
                    return resultConnection;
                }
                progress.Flush();
                Report(pDownloadWnd, WM_USER + 105, 0, nItem);
                return resultComplete;
            }
            if (pFlags && pFlags->IsCancelled()) {
                progress.Cancelled();
                LOG_INFO(Line(L"Info :", kRoutine, L":The download is canceled."));
                return resultCancelled;
            }
            if (bKnown && ullHave + n > ullLength) {
                LOG_ERROR(Line(L"Error:", kRoutine, L":The answer is longer than announced."));
                return resultConnection;
            }
            LARGE_INTEGER zero = {};
            DWORD dwWritten = 0;
            // The handle opens at position 0, so without the move to the end the first block would
            // overwrite the start of the file. The written count is compared too, because a short
            // write would shift everything after it.
            if (!SetFilePointerEx(hFile, zero, nullptr, FILE_END) ||
                !WriteFile(hFile, block.data(), n, &dwWritten, nullptr) || dwWritten != n)
                return resultLocalFile;
            ullHave += n;
            // ullHave includes the bytes from the earlier attempt, so the progress goes on from
            // there and does not start again at 0.
            BlockWritten(progress, pFlags, ullHave);
            // Completion is decided by the count and not by a further read, so the transfer does
            // not wait for the server to end the answer.
            if (bKnown && ullHave == ullLength) {
                progress.Flush();
                Report(pDownloadWnd, WM_USER + 105, 0, nItem);
                return resultComplete;
            }
        }
    });
    // The single place where the file is closed, because the body has many returns and may also
    // leave by an exception.
    if (hFile != INVALID_HANDLE_VALUE)
        CloseHandle(hFile);
    x.Release();
    LOG_INFO(Line(L"End  :", kRoutine, L""));
    return nResult == resultComplete;
}
