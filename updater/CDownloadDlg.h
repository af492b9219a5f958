// The download window (dialog IDD_DOWNLOAD_DIALOG): the chosen items with the state
// of each, the progress of the current item, the total, and Cancel. It starts the
// download worker, takes its messages, shows download errors and opens the install
// window after the first completed download.
#pragma once
#include <set>
#include "framework/FrameworkWin.h"
#include "updater/CTransferFlags.h"
#include "updater/UpdateInfo.h"

class CInstallDlg;

class CDownloadDlg : public CDialog
{
    DECLARE_DYNAMIC(CDownloadDlg)
public:
    explicit CDownloadDlg(CWnd* pParent);
    ~CDownloadDlg() override;
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CUpdateInfoArray* GetDownloadList() const { return m_pDownloadList; }
    // Hands over the list (the caller keeps ownership of what it passes).
    void SetDownloadList(CUpdateInfoArray* pList) { m_pDownloadList = pList; }
    // Replaces the list by a copy in install order (needed items first).
    void SortInstallList();
    // Appends the record strId to ordered after the records it needs. placed holds the
    // ids in ordered, entered those whose needs are being placed (a cycle ends there):
    // each record is walked once.
    void GetSubRelation(const CString& strId, CUpdateInfoArray& ordered, std::set<CString>& placed,
                        std::set<CString>& entered);
    // Builds and appends the download-count record of item nItem; FALSE when none was written.
    BOOL SaveDownloadInfoToFile(int nItem);
    // Appends one line to DownloadCount.csv of the family folder.
    static BOOL WriteInfoToCSV(const CString& strLine);
    // The record line of an item ("" when it has none: no serial, no product code).
    static CString BuildCountRecord(const CUpdateInfo& info);

    BOOL IsHidden() const;
    void Hide();

    CTransferFlags m_flags;            // pause and cancel, read by the transfers
    volatile LONG m_nErrorShown = 0;   // 1 while a download error is shown
    int m_nCurrentRow = -1;
    BOOL m_bRowStarted = FALSE;
    int m_nFirstOpenRow = 0;           // the row after the last one shown completed: a cancel
                                       // skips from there at the earliest
    LONGLONG m_llTotalSize = 0;
    LONGLONG m_llTotalShownSize = 0;
    LONGLONG m_llCompleted = 0;
    LONGLONG m_llCurrent = 0;
    LONGLONG m_llCurrentSize = 0;
    int m_nLastPercent = -1;
    CString m_strTotalSize;
    CWnd* m_pParent;
    HWND m_hList = nullptr;
    HWND m_hProgress = nullptr;
    HWND m_hStatus = nullptr;
    volatile LONG m_bWorkerRunning = 0;   // the download worker has not ended yet

protected:
    void OnButtonCancel();
    void OnCancel() override { OnButtonCancel(); }
    void OnOK() override {}
    LRESULT OnInstallError(WPARAM wParam, LPARAM lParam);
    void OnCustomDrawList(NMHDR* pNMHDR, LRESULT* pResult);
    void SetRowText(int nRow, UINT nTextId);
    void ShowStatus(int nPercent);
    void OnAllDownloaded();
    // Opens the install window (once) with the list; the install phase starts.
    void OpenInstallWindow();
    // TRUE when the list is the updater's own update.
    BOOL IsSelfUpdate();
    // Marks the records from nRow on as skipped (only those still waiting).
    void SkipFromRow(int nRow);
    int ShowBox(HWND hOwner, UINT nCaption, UINT nText, UINT uType, BOOL bHelp, LPCWSTR pszInsert = nullptr);

    CUpdateInfoArray* m_pDownloadList = nullptr;
    CUpdateInfoArray* m_pSortedList = nullptr;   // the install-order copy, handed to the install window
    HIMAGELIST m_hRowImages = nullptr;
    DECLARE_MESSAGE_MAP()
};

// Opens the download window for pMain with pList (deleting an earlier one) and keeps
// it in the application object.
void UpdaterOpenDownloadWindow(CWnd* pMain, CUpdateInfoArray* pList);
