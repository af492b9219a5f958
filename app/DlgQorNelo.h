// The main window: the program's modal dialog (template 101, window class
// "DlgQorNeloClass"). Its contents come with the main window's own work;
// this is the window that start-up runs and that closes the program.
#pragma once
#include "app/DlgBase.h"
#include "app/VtCtlApi.h"

class CDlgQorNelo : public CDlgBase {
public:
    CDlgQorNelo();
    ~CDlgQorNelo() override;
    BOOL OnInitDialog() override;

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

    static const int kMaxDevices = 100;
    DEVINFO_EX m_DevList[kMaxDevices];
    int m_nDevCount = 0;
    int m_nSearchSends = 0;
    int m_nSearchPolls = 0;
    BOOL m_bScannerFound = FALSE;
    UINT_PTR m_nTimerSearchRequest = 0;    // timer 230
    UINT_PTR m_nTimerSearchResponse = 0;   // timer 231
    UINT_PTR m_nTimerMonitor = 0;          // timer 103
    UINT_PTR m_nTimerAlive = 0;            // timer 104
    UINT_PTR m_nTimerBatterySave = 0;      // timer 105
    BOOL m_bScanCommand = FALSE;

    // Shown state of the connection, the scanner list and the monitors.
    void UpdateUiByConnect();
    void OnConnect();
    void MonitorScanner();
    void MonitorConnectionAlive();
    // No timer but 105 is handled while a drag-out runs or the preview is busy
    // or shows a message box.
    BOOL IsTimerPaused();

    HICON m_hIcon;

protected:
    afx_msg LRESULT OnCheckStartParam(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAskPassword(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void StartSearch();
    // The check-box warning 9018; the network-warning setting follows its box.
    void WarnNetworkDown();
};
