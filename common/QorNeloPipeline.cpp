/*
 * Hands received pages from a producer to a consumer and keeps the state the two sides of a scan
 * share. Pages travel as heap objects: AddTail takes one over, GetFromFront passes it to a caller
 * who must delete it, and RemoveAll deletes what is left. The list has its own lock, while count,
 * end flag and status are interlocked values that can be polled without it. An event wakes the
 * consumer, and one wake-up can stand for several pages, so it should take pages until it gets
 * null.
 */
#include "common/QorNeloPipeline.h"

CQorNeloPageFile::CQorNeloPageFile() : m_nFormat(0), m_bJpegTogether(FALSE), m_dwSize(0), m_nPageNo(0) {}

CQorNeloRawFile::CQorNeloRawFile() : m_nKind(0), m_bJpegTogether(FALSE), m_nPageNo(0), m_dwSize(0) {}

CString CQorNeloRawFile::GetFullPath() const
{
    // An empty folder must leave here, since the test below would index position -1.
    if (m_strFolder.IsEmpty())
        return m_strFileName;
    CString path(m_strFolder);
    if (path[path.GetLength() - 1] != L'\\')
        path += L'\\';
    return path + m_strFileName;
}

CQorNeloScanInfo::CQorNeloScanInfo()
    : m_pLastPage(nullptr), m_pFrontPage(nullptr), m_pBackPage(nullptr), m_pBackupLastPage(nullptr), m_nKind(0),
      m_nMessageId(0), m_nRoundPages(0), m_nQueuedPages(0), m_bOneSide(FALSE), m_bScannerTrouble(FALSE),
      m_bStop(FALSE), m_bDisconnected(FALSE), m_bKeepLastSheet(FALSE), m_bContinued(FALSE),
      m_bPowerOffMessage(FALSE), m_bWaitForPaper(FALSE), m_bScanEnded(FALSE)
{
    InitializeCriticalSection(&m_csText);
}

CQorNeloScanInfo::~CQorNeloScanInfo()
{
    ReleaseMemory();
    DeleteCriticalSection(&m_csText);
}

void CQorNeloScanInfo::SetProgressText(const CString& strText)
{
    EnterCriticalSection(&m_csText);
    // Built anew from the characters, so the stored text does not depend on how CString copies
    // share memory.
    m_strProgressText = CString(strText.GetString());
    LeaveCriticalSection(&m_csText);
}

CString CQorNeloScanInfo::GetProgressText() const
{
    EnterCriticalSection(&m_csText);
    CString s(m_strProgressText.GetString());
    LeaveCriticalSection(&m_csText);
    return s;
}

void CQorNeloScanInfo::SetBackupLastFile()
{
    delete m_pBackupLastPage;
    m_pBackupLastPage = m_pLastPage ? new CQorNeloPageFile(*m_pLastPage) : nullptr;
}

void CQorNeloScanInfo::RestoreLastFileFromBackup()
{
    delete m_pLastPage;
    // Copies instead of moving the pointer: the backup stays usable for another restore, and
    // ReleaseMemory does not delete one object twice.
    m_pLastPage = m_pBackupLastPage ? new CQorNeloPageFile(*m_pBackupLastPage) : nullptr;
}

void CQorNeloScanInfo::ReleaseMemory()
{
    delete m_pLastPage;
    delete m_pFrontPage;
    delete m_pBackPage;
    delete m_pBackupLastPage;
    // Cleared so that the destructor can release again after a release at the scan's end.
    m_pLastPage = m_pFrontPage = m_pBackPage = m_pBackupLastPage = nullptr;
}

CQorNeloQueue::CQorNeloQueue()
    : m_pCriticalSection(nullptr), m_pScanInfo(nullptr), m_nCount(0), m_bEnd(0), m_nStatus(0),
      m_hChanged(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    InitializeCriticalSection(&m_csList);
}

CQorNeloQueue::~CQorNeloQueue()
{
    RemoveAll();
    DeleteCriticalSection(&m_csList);
    if (m_hChanged)
        CloseHandle(m_hChanged);
}

BOOL CQorNeloQueue::WaitForChange(DWORD dwMilliseconds)
{
    if (!m_hChanged) {
        // Without an event this becomes polling in steps of at most 10 ms; the caller must check
        // the queue despite FALSE.
        Sleep(dwMilliseconds < 10 ? dwMilliseconds : 10);
        return FALSE;
    }
    return WaitForSingleObject(m_hChanged, dwMilliseconds) == WAIT_OBJECT_0;
}

void CQorNeloQueue::AddTail(CQorNeloRawFile* pRawFile)
{
    if (!pRawFile)
        return;
    EnterCriticalSection(&m_csList);
    m_list.AddTail(pRawFile);
    InterlockedExchange(&m_nCount, static_cast<LONG>(m_list.GetCount()));
    LeaveCriticalSection(&m_csList);
    if (m_hChanged)
        SetEvent(m_hChanged);
}

CQorNeloRawFile* CQorNeloQueue::GetFromFront()
{
    EnterCriticalSection(&m_csList);
    CQorNeloRawFile* p = m_list.IsEmpty() ? nullptr : m_list.RemoveHead();
    InterlockedExchange(&m_nCount, static_cast<LONG>(m_list.GetCount()));
    LeaveCriticalSection(&m_csList);
    return p;
}

void CQorNeloQueue::RemoveAll()
{
    EnterCriticalSection(&m_csList);
    while (!m_list.IsEmpty())
        delete m_list.RemoveHead();
    InterlockedExchange(&m_nCount, 0);
    LeaveCriticalSection(&m_csList);
}

int CQorNeloQueue::GetCount() const
{
    // Exchanging 0 for 0 changes nothing; it is an atomic read.
    return static_cast<int>(InterlockedCompareExchange(const_cast<volatile LONG*>(&m_nCount), 0, 0));
}

void CQorNeloQueue::SetIsEnd(BOOL bEnd)
{
    // The flag is set before the event, so a woken consumer sees it.
    InterlockedExchange(&m_bEnd, bEnd ? 1 : 0);
    if (bEnd && m_hChanged)
        SetEvent(m_hChanged);
}
BOOL CQorNeloQueue::IsEnd() const { return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_bEnd), 0, 0) != 0; }
void CQorNeloQueue::SetStatus(int nStatus) { InterlockedExchange(&m_nStatus, nStatus); }
int CQorNeloQueue::GetStatus() const
{
    return static_cast<int>(InterlockedCompareExchange(const_cast<volatile LONG*>(&m_nStatus), 0, 0));
}
