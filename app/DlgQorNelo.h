// The main window: the program's modal dialog (template 101, window class
// "DlgQorNeloClass"). It shows the document views, the toolbar, the sort and
// search band, the scan band and the status bar, owns the menu and the
// accelerators, and is the window every worker thread reports to.
#pragma once
#include <atomic>
#include <vector>
#include "ui/DlgBase.h"
#include "views/CDlgPreview.h"
#include "app/MainLayout.h"
#include "ui/QorNeloButton.h"
#include "app/VtCtlApi.h"
#include "ui/WorkerList.h"
#include "docfile/QorNeloFile.h"
#include "views/DocCommands.h"

class CQorNeloListCtrl;
class CQorNeloThumbView;
class CDlgConnect;

class CDlgQorNelo : public CDlgBase, public CQorNeloDocCommands {
public:
    CDlgQorNelo();
    ~CDlgQorNelo() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;

    // ---- what the views call (IQorNeloMainWnd)
    CWnd* GetMainWnd() override { return this; }
    void UpdateSelectInfo() override;
    void SetFileEditMenu(BOOL bEnable) override;
    void SetUndoMenu(BOOL bEnable) override;
    void UpdateSortValue(int nAscending, int nColumn) override;
    void SetNotifyState(int nState) override;
    void SetHelpInfoId(LPCWSTR pszTopic, LPCWSTR pszKind) override { CDlgBase::SetHelpInfoId(pszTopic, pszKind); }
    void SetHelpInfoId(CString strId, CString strKind) override { CDlgBase::SetHelpInfoId(strId, strKind); }
    void OnEditSelectAll() override;
    void OnRefreshWindow() override;
    void EndFileNameEdit(BOOL bAccept, int nItem) override;
    BOOL IsScanButtonEnabled() override;
    void OnBnClickedBtnScan() override;

    // TRUE while a document name is edited in the view shown.
    BOOL IsEditingFileName() override;
    // Start-up set-up of menu, pictures, tooltips, sort state and first documents.
    void SetMainWindow();
    // ---- automatic connection ----------------------------------------------
    // Searches and connects when the setting is on or bForce is TRUE; FALSE
    // when refused because a connection task runs.
    BOOL BeginAutoConnect(BOOL bForce);
    void StopAutoConnect();
    void SendRequest();
    void GetResponse();
    // Merges found records into m_DevList (one per IPv4 address, at most kMaxDevices).
    void CreateDevList(const DEVINFO_EX* pList, int nCount);
    void AutoConnectToScanner();
    // Whether a scanner in state nState may be connected; shows the reason when not.
    BOOL CanDoScan(int nState);
    // ---- connection monitor (timers 103, 104 and 105, the idle and low-battery threads)
    // The scanner list dialog (command 5031), the connection menu (1005), the disconnect (5032).
    void OnConnect();
    void OnBnClickedBtnConnect();
    void OnDisconnect();
    void MonitorScanner();
    void MonitorConnectionAlive();
    // 1 (the confirmation said it), 2 (battery saving), 4 (temperature) or 5 (any other power-off).
    int CheckOverHeatingAndZeroPower();
    void ShowErrorMessage(int nKind);
    void OpenPowerOffSetting();
    // Starts the 15-minute idle monitor, or restarts the count of the one running.
    void BeginMonitorConnectionIdle();
    void BeginLowBatteryAlarm();
    // TRUE when the connected scanner is the mobile model.
    static BOOL IsMobileScanner();
    // Clears the connection model without a release and redraws.
    void ClearConnection();
    // An attempt of a connection task is out and no list dialog waits for it.
    BOOL IsConnectAttemptOut() const;
    // Stops the idle and low-battery threads and waits for them, serving what they send.
    void StopMonitorThreads();
    afx_msg LRESULT OnConnectingChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDisconnectEnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCconnectEnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnConnectIdleMax(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnConnectTrouble(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOsSuspend(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStopAutoConnect(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRunLowBatteryAlarm(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnShowLowBatteryMsg(WPARAM wParam, LPARAM lParam);
    // Test seam: replaces the state and button read of timers 103 and 104 (null: the library).
    static HRESULT (*s_pfnReadAdfStatus)(DEVINFO_EX* pDevInfo, int* pnState, int* pnButton);
    // No timer but 105 is handled while a drag-out runs or the preview is busy
    // or shows a message box.
    BOOL IsTimerPaused();
    // The connection look of the window (not connected until a scanner is).
    void UpdateUiByConnect();
    // Starts a thread that uses this window or its views; OnDestroy joins it.
    // Null once the window is being destroyed.
    CWorker* StartWorker(WORKER_PROC pfn, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL);
    // ---- list filling
    // Worker functions: make the items of their job's records and hand them to
    // the window in batches, in order (the window's thread inserts them).
    static UINT GetImageThread(LPVOID pParam);
    static UINT UpdateByDbThread(LPVOID pParam);
    // The same for a scan's new documents, each of which goes on top.
    static UINT NewFilesThread(LPVOID pParam);
    // Items a filler hands over in one WM_USER+107.
    struct FillBatch;
    // Hands the records from nFrom on to a new filler (the records are taken
    // out of arr); bTop: each of its items goes on top of the list, else at its end.
    CWorker* StartFiller(WORKER_PROC pfn, CQorNeloFilePropertiesArray& arr, INT_PTR nFrom, BOOL bTop = FALSE);
    // Stops the running fillers and waits for them, serving what they send.
    void StopFillers();
    // The item count reads "Loading..." while a filler still has records to hand over.
    void ShowLoadingWhileFilling();
    // Stops (TRUE) or resumes the list's repainting while a filler's items go in.
    void HoldListRedraw(BOOL bHold);
    BOOL m_bListRedrawHeld = FALSE;
    // How often the list was emptied for a rebuild: a filler started before
    // the last rebuild adds nothing more.
    int m_nListRebuilds = 0;
    // The records the window inserts itself before a filler takes the rest.
    static constexpr INT_PTR kFirstItems = 10;
    // Adds the first kFirstItems records of arr at the end of the list (bTop:
    // each on top) with its repainting held (each insert would otherwise lay
    // it out anew); returns how many records it took.
    INT_PTR AddFirstItems(const CQorNeloFilePropertiesArray& arr, BOOL bTop = FALSE);
    // Empties the list view (with its records) and the thumbnail cells.
    void ClearDocumentViews();
    // Reads the document of that name again and refreshes the item of that path.
    void UpdateMainData(CString strPath, CString strName) override;
    afx_msg LRESULT OnUpdateWindowByAddItem(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateWindowByDb(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateWindowByChangeFolder(WPARAM wParam, LPARAM lParam);
    // ---- commands
    afx_msg void OnBnClickedBtnThumbView();
    afx_msg void OnBnClickedBtnListView();
    afx_msg void OnCbnSelchangeCmbSortvalue();
    afx_msg void OnSortByCreateTime();
    afx_msg void OnSortByName();
    afx_msg void OnSortBySize();
    afx_msg void OnSortByPageCount();
    afx_msg void OnSortByType();
    afx_msg void OnBnClickedBtnSort();
    afx_msg void OnEnSetfocusEdtSearch();
    afx_msg void OnEnKillfocusEdtSearch();
    afx_msg void OnEnChangeEdtSearch();
    afx_msg void OnEditCut();
    afx_msg void OnEditCopy();
    afx_msg void OnEditPaste();
    afx_msg void OnCEditUndo();
    afx_msg void OnBnClickedBtnHelp();
    afx_msg void OnBnClickedBtnScanopt();
    afx_msg void OnEvnSet();
    void RunSettingsWindow();
    afx_msg void OnSubmenupreHelp();
    afx_msg void OnSubmenupreVersion();
    afx_msg void OnSubmenupreDebug();
    // Starts the online updater (also the preview's update command).
    void OnSubmenupreUpdate();
    // Deselects every document.
    void ClearSelectItem();
    // Gives the focus to the view shown when a name is edited there (which ends the edit).
    void EndNameEditFirst();
    // The editor of the name being edited in the view shown, else null.
    HWND ActiveNameEditor();
    void SendToNameEditor(UINT nMsg);
    // Sorts the list by that key as a click on its column does.
    void SortByKey(int nKey);
    void AfterSort();
    // Stops the fillers and rebuilds the list from the documents whose name
    // contains strName (the first screen at once, the rest through a filler);
    // FALSE (nothing done) when the list and the result are empty.
    BOOL RebuildList(const CString& strName);

    // ---- start checks
    BOOL CheckDataBaseExists();
    BOOL CheckDBAccess();
    void RunStartChecks();

    // Test seam: called by a filler after its stop check, before it adds the item.
    static void (*s_pfnFillerHook)(CDlgQorNelo* pDlg, INT_PTR nIndex);
    // Test seam: called by the received-file task before it stores a page
    // (nPage: the pages of this scan it took before this one).
    static void (*s_pfnStorePageHook)(CDlgQorNelo* pDlg, int nPage);

    // The record order of the document lists: -1, 0 or 1.
    static int CompareFileInfo(const QORNeloFile_File_Properties_struct& a, const QORNeloFile_File_Properties_struct& b,
                               int nSortKey, int nAscending);
    // Puts the records into the record order, with the key and order of the
    // settings record. The records are moved as objects (their texts may live
    // inside them), never as bytes.
    static void SortFileInfo(CQorNeloFilePropertiesArray& arr);

    // Controls.
    CButton m_btnScan;
    CStatic m_staticScanIcon;
    CQorNeloButton m_btnConnect, m_btnExport, m_btnThumbView, m_btnListView, m_btnScanopt, m_btnHelp, m_btnSort;
    CEdit m_editSearch;
    CString m_strSearchHint;
    CString m_strLastSearch;
    CComboBox m_cmbSortValue;
    CString m_strItemCount;
    CString m_strSelectCount;
    CString m_strBattery;
    CStatic m_staticBattery;
    int m_nBatteryLevel = -1;    // percent reported by the connected mobile model; -1 none
    CBrush m_brushBand, m_brushScanBand, m_brushFace;

    // Views, preview and tooltips.
    CToolTipCtrl* m_pToolTip = nullptr;

    int m_nSortOrder = 0;
    CQorNeloFilePropertiesArray m_arrFileInfo;

    // Worker threads.
    CWorkerList m_workers;
    CWorker* m_pGetImageThread = nullptr;
    CWorker* m_pUpdateByDbThread = nullptr;
    // The filler of the last scan's documents beyond the first ten.
    CWorker* m_pNewFilesThread = nullptr;
    // Set (manual reset) while no scan's documents wait to go into the list:
    // reset when a filler takes a scan's documents, set by that filler as it
    // ends, however it ends. The received-file task waits for it before it
    // ends the scan, so the next scan's documents never overtake these.
    // Waits run one way: the task waits for the filler, the filler for this
    // window's thread (its batches are sent), and this thread waits for the
    // filler only while serving what it sends (StopFillers, OnDestroy,
    // ShowNewFile), never for the task while a filler runs.
    HANDLE m_hNewFilesIn = nullptr;
    // Set (manual reset) while no scan's pages wait to be stored: reset as a
    // scan's received-file task is started, set by that task once it has
    // stored its last page and finished its document, before it hands the
    // documents to the views. The file-list refresh waits for it, holding no
    // lock, so that it never records a page the task has still to record.
    HANDLE m_hPagesStored = nullptr;
    // TRUE while ShowNewFile waits for the previous scan's filler.
    BOOL m_bJoiningNewFiles = FALSE;
    // The idle and low-battery threads: one stop event for both; the handles
    // of those running are kept until OnDestroy, those of ended ones closed at the next start.
    HANDLE m_hMonitorStop = nullptr;
    std::vector<HANDLE> m_monitorThreads;
    // Taken before the common clock's lock and no other; never held while
    // sending or waiting for a monitor thread.
    CRITICAL_SECTION m_csMonitor;
    DWORD m_dwIdleStart = 0;              // tick of the latest idle monitor start (under m_csMonitor)
    std::atomic<int> m_bIdleRunning{0};   // 1 while an idle thread still counts
    std::atomic<int> m_bLowBatteryIdle{1};
    BOOL m_bDestroying = FALSE;
    CDlgConnect* m_pDlgConnect = nullptr;
    std::atomic<int> m_bStopGetImage{0};

    // Layout.
    int m_nDpi = 96;
    MainBandMetrics m_band;
    MainControlSizes m_sizes;
    int m_bFirstSize = 1;
    int m_nMinTrackWidth = 0;
    int m_nMinTrackHeight = 0;

    // Timers 103, 104, 105, 230 and 231.
    UINT_PTR m_nTimerMonitorScanner = 0;
    UINT_PTR m_nTimerConnectionAlive = 0;
    UINT_PTR m_nTimerBatterySave = 0;
    UINT_PTR m_nTimerAutoSearch = 0;
    UINT_PTR m_nTimerAutoSearchPoll = 0;

    HICON m_hIcon = nullptr;
    HICON m_hIconScan = nullptr;
    HICON m_hIconScanOff = nullptr;
    HICON m_hIconBattery[10] = {};
    CMenu m_menuMain;
    HACCEL m_hAccel = nullptr;

    // Members of the connection, scan and file operations, cleared here.
    static const int kMaxDevices = 100;
    DEVINFO_EX m_DevList[kMaxDevices];
    int m_nDevCount = 0;
    int m_nSearchSends = 0;      // search requests of this automatic connection
    int m_nSearchPolls = 0;      // result polls since the last request
    BOOL m_bScannerFound = FALSE;
    BOOL m_bScanCommand = FALSE;
    DWORD m_dwLastButtonTick = 0;
    int m_nPendingButton = 0;            // a press read by timer 104, for the next tick of 103
    BOOL m_bLastBatterySave = FALSE;     // the previous state poll held 0x800

    // ---- scan ---------------------------------------------------------------
    // The scan parameters of the settings record (mobile fields for scanner type 2).
    static void FillScanSettings(const _NELOFW_CFG& cfg, ScanSettingsRecord* pRecord);
    // The document's path without extension, from the settings and the local time.
    static CString MakeDocumentName(const _NELOFW_CFG& cfg, const SYSTEMTIME& st);
    // Steps of the scan that run once its progress dialog exists: the scan
    // task, the scanning state, the received-file task. FALSE when none runs.
    BOOL StartScanWorkers();
    static BOOL StartScanThunk(void* pContext);
    static UINT DoScanTask(LPVOID pParam);
    static LONG CALLBACK ScanMessageCallback(SCAN_MESSAGE* pMessage);
    static BOOL BeginHandleRawFile(CDlgQorNelo* pDlg);
    static UINT DoHandleRawFileTask(LPVOID pParam);
    void ShowNewFile(CQorNeloFilePropertiesArray& arrNewFiles);
    // What follows the new documents once they are all in: the selection,
    // the scroll to the top, the focus and the texts.
    void ShowNewFileEnd();
    afx_msg LRESULT OnHandleNewFileEnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHandleNewfileDberr(WPARAM wParam, LPARAM lParam);
    // TRUE while the last scan's call of the scanner library runs.
    BOOL IsScanTaskRunning() const;
    void ScanMessageBox(UINT nStringId, LPCWSTR pszInsert, LPCWSTR pszTopic);

    volatile BOOL m_bScanInProgress = FALSE;
    // The settings of the scan being run, taken at its start: all of its pages follow them.
    _NELOFW_CFG m_scanCfg = {};
    class CDlgScanProgress* m_pDlgScanProgress = nullptr;
    CQorNeloFilePropertiesArray m_arrayNewFiles;
    HANDLE m_hScanTask = nullptr;
    wchar_t m_szPath[260] = {};

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Measures the template's controls.
    void GetControlSize();
    // Stores the window state and the list state into the settings record and saves it.
    void StorePosition();
    // The view shown: the list view in list mode, else the thumbnail view.
    CWnd* ActiveView() const;
    int DocumentCount() const;
    BOOL IsInView(HWND hWnd) const;
    // Tab and Shift+Tab over search box, view and scan button; TRUE when the key was taken.
    BOOL HandleTab(HWND hFocus, BOOL bShift);
    // The checks of the close that involve an open preview; FALSE when the window must stay.
    BOOL SettleOpenPreview();

    afx_msg int OnCreate(LPCREATESTRUCTW pcs);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSizing(UINT fwSide, LPRECT pRect);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnClose();
    afx_msg void OnCloseWindow();
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnCheckStartParam(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAskPassword(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    BOOL m_bPlacing = FALSE;
    // The check-box warning 9018; the network-warning setting follows its box.
    void WarnNetworkDown();
};
