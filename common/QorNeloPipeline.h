// Scan pipeline: the pages a scan receives travel from the scan service to the
// main program's consumer through one CQorNeloQueue.
#pragma once
#include <windows.h>
#include "common/QorNeloCommon.h"
#include "framework/CString.h"
#include "framework/CTypedPtrList.h"

// One saved page of the running scan.
class QORCMN_API CQorNeloPageFile
{
public:
    CQorNeloPageFile();
    CString m_strPath;        // full path of the page file
    CString m_strFolder;      // path up to the last backslash
    CString m_strFileName;    // the rest
    int m_nFormat;            // file format of the scan: 0 PDF, 1 JPEG
    BOOL m_bJpegTogether;     // JPEG pages of the scan go into one folder
    DWORD m_dwSize;           // bytes
    int m_nPageNo;            // page counter when saved, from 1 (0 when not set)
    CString m_strTimeStamp;   // "yyyyMMddHHmmss" of the page
};

// One received page handed to the consumer.
class QORCMN_API CQorNeloRawFile
{
public:
    CQorNeloRawFile();
    CString GetFullPath() const;   // folder + "\" + file name
    CString m_strFolder;
    CString m_strFileName;
    int m_nKind;              // 0 page image of a PDF scan, 1 JPEG page
    BOOL m_bJpegTogether;
    int m_nPageNo;            // from 0 within the scan
    DWORD m_dwSize;           // bytes
    CString m_strTimeStamp;
};

// The state of one scan shared by the scan service, the scan dialogs and the consumer.
class QORCMN_API CQorNeloScanInfo
{
public:
    CQorNeloScanInfo();
    ~CQorNeloScanInfo();
    CQorNeloScanInfo(const CQorNeloScanInfo&) = delete;
    CQorNeloScanInfo& operator=(const CQorNeloScanInfo&) = delete;

    // After a sheet was handed over: remembers a copy of m_pLastPage.
    void SetBackupLastFile();
    // When a sheet's pages were dropped: m_pLastPage becomes the remembered page again
    // (none when no sheet was handed over yet).
    void RestoreLastFileFromBackup();
    // At the end of a scan: frees the page records (last, front, back and the backup).
    void ReleaseMemory();

    CQorNeloPageFile* m_pLastPage;    // last page saved (owned)
    CQorNeloPageFile* m_pFrontPage;   // front side of the current sheet (owned)
    CQorNeloPageFile* m_pBackPage;    // back side of the current sheet (owned)
    CQorNeloPageFile* m_pBackupLastPage;
    CString m_strConfirmMessage;      // question text, loaded and formatted
    CString m_strHelpId;              // help topic of the question
    volatile int m_nKind;             // 1 multi-feed, 2 error that ends, 3 error that may go on, 4 next document
    volatile int m_nMessageId;
    volatile int m_nRoundPages;
    volatile int m_nQueuedPages;      // raw files handed to the queue in this scan
    // Flags are set and read without a lock by several threads.
    volatile BOOL m_bOneSide;
    volatile BOOL m_bScannerTrouble;
    volatile BOOL m_bStop;
    volatile BOOL m_bDisconnected;
    volatile BOOL m_bKeepLastSheet;
    volatile BOOL m_bContinued;
    volatile BOOL m_bPowerOffMessage;
    volatile BOOL m_bWaitForPaper;
    // Set when the scan service reported the end of the scan, or when the
    // scan call returned; a progress dialog made later ends at once.
    volatile BOOL m_bScanEnded;

    // The progress text of the scan, handed from the scan thread to the
    // progress dialog (guarded by a lock of its own).
    void SetProgressText(const CString& strText);
    CString GetProgressText() const;

private:
    mutable CRITICAL_SECTION m_csText;   // a leaf lock: only the text is copied under it
    CString m_strProgressText;
};

// Queue of received pages. The raw files belong to whoever takes them out.
// The main program creates the critical section and stores its address here
// (m_pCriticalSection); producer and consumer hold it around AddTail and
// GetFromFront. End flag, status and count may be read without it.
class QORCMN_API CQorNeloQueue
{
public:
    CQorNeloQueue();
    // Deletes the raw files still queued; the scan information is the owner's.
    ~CQorNeloQueue();
    CQorNeloQueue(const CQorNeloQueue&) = delete;
    CQorNeloQueue& operator=(const CQorNeloQueue&) = delete;

    // Appending a page and setting the end flag wake a consumer waiting in WaitForChange.
    void AddTail(CQorNeloRawFile* pRawFile);
    CQorNeloRawFile* GetFromFront();   // null when empty
    // Waits until a page was appended or the end flag was set since the last
    // wake-up, at most dwMilliseconds; TRUE when woken.
    BOOL WaitForChange(DWORD dwMilliseconds);
    // Deletes every queued raw file.
    void RemoveAll();
    int GetCount() const;
    BOOL IsEmpty() const { return GetCount() == 0; }

    void SetIsEnd(BOOL bEnd);
    BOOL IsEnd() const;
    // 0 keep what was scanned, 4 discard it.
    void SetStatus(int nStatus);
    int GetStatus() const;

    void SetScanInfo(CQorNeloScanInfo* pScanInfo) { m_pScanInfo = pScanInfo; }
    CQorNeloScanInfo* GetScanInfo() const { return m_pScanInfo; }
    void SetCriticalSection(CRITICAL_SECTION* pcs) { m_pCriticalSection = pcs; }
    CRITICAL_SECTION* GetCriticalSection() const { return m_pCriticalSection; }

    CRITICAL_SECTION* m_pCriticalSection;   // the shared lock (not owned)
    CQorNeloScanInfo* m_pScanInfo;          // the current scan (not owned)

private:
    // Keeps the list whole even for callers without the shared lock. Taken
    // last: inside the shared lock when the caller holds it, never around it.
    mutable CRITICAL_SECTION m_csList;
    CTypedPtrList<CPtrList, CQorNeloRawFile*> m_list;
    volatile LONG m_nCount;
    volatile LONG m_bEnd;
    volatile LONG m_nStatus;
    HANDLE m_hChanged;                      // auto-reset: a page came or the end flag was set
};
