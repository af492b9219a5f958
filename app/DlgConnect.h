// The scanner list dialog (template 102, window class "DlgConnectClass"):
// searches the local networks, lists the scanners found with their state,
// and connects, disconnects or switches from the selected row; its last row
// leads to the IP address dialog.
#pragma once
#include "app/ConnectListCtrl.h"
#include "ui/DlgBase.h"
#include "app/VtCtlApi.h"

class CDlgConnectProgress;

class CDlgConnect : public CDlgBase {
    DECLARE_DYNAMIC(CDlgConnect)
public:
    explicit CDlgConnect(CWnd* pParent = nullptr);
    ~CDlgConnect() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The row action of the selected row (row button, Enter, double-click).
    void OnButonClick();
    afx_msg void OnBnClickedBtnConnectRefresh();

    static const int kMaxDevices = 100;
    DEVINFO_EX m_DevList[kMaxDevices];
    int m_nSelectedMark = -1;
    int m_nDevCount = 0;
    CDlgConnectProgress* m_pDlgProgress = nullptr;
    CConnectListCtrl m_CListWifi;
    int m_bFound = 0;
    UINT_PTR m_nSearchTimer = 0, m_nIpSearchTimer = 0, m_nCheckTimer = 0;
    int m_nSearchCount = 0, m_nPollCount = 0, m_nIpSearchCount = 0, m_nIpPollCount = 0;
    CString m_strIp;
    CImageList m_ImageList;
    DEVINFO_EX* m_pSelectedDev = nullptr;
    int m_nConnectMode = 0;
    CString m_strStatus;
    int m_bOtherRow = 0;
    int m_bNewProgress = 1;
    // The dialog's own copy of the answer at a typed address.
    DEVINFO_EX m_IpDev;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnBnClickedBtnConnectClose();
    afx_msg void OnClickHelp();
    afx_msg void OnNMDblclkLstConnect(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnDisconnectEnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnChangeConnectEnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnConnectPswdError(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDisconnectForConnectEnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnConnectRefresh(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCloseWindowSilent(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void GetResponse();
    void GetCheckResponse();
    void GetIpResponse();
    const DEVINFO_EX* PollOneAddress(UINT_PTR& nTimer, UINT nTimerId, int& nPolls, BOOL* pbLast);
    void CreateDevList(const DEVINFO_EX* pList, int nCount);
    void AddConnectedIfMissing();
    void AddOtherRow();
    void GetScannerList();
    void DeleteRows();
    void WipeRecords();
    void WifiConnectOrDisconnect();
    BOOL CanDoScan(int nState);
    void ChangeConnection(int nMode);
    void CheckBeforeConnect();
    void BeginConnect();
    void BeginDisconnect();
    void BeginDisconnectForDisconnect();
    void OnBnClickedWifiIpset();
    void ConnectScannerByIp();
    void SetCtrlEnable(BOOL bEnable);
    void SetConnectedState();
    void NotifyMain(UINT nMsg);
    int ConnectType() const;
    // A box of the dialog (or of the list for the row actions) with its help topic.
    int Box(HWND hOwner, UINT nString, LPCWSTR pszTopic, LPCWSTR pszInsert = L"");
    void KillTimerId(UINT_PTR& nTimer);

    CButton* m_pRowButton = nullptr;
};
