// The settings window (template 110, window class "DlgSystemSetTabClass"):
// a tab strip with the scan settings, environment and power-off pages, and
// the OK step that checks, stores and takes the pages' values into force.
#pragma once
#include "ui/DlgBase.h"
#include "app/DlgSetScan.h"
#include "app/DlgSetEvn.h"
#include "common/QorNeloConfig.h"

// The settings in force while the settings window is open, as its pages give them.
extern _NELOFW_CFG g_CfgWork;

class CDlgSetEvnTab : public CDlgBase {
    DECLARE_DYNAMIC(CDlgSetEvnTab)
public:
    explicit CDlgSetEvnTab(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void SetPowerOffTabSelect();

    // The file-name and length checks of OK on a record: 0 when the name
    // passes, else the id of the box that refuses it.
    static UINT CheckFileName(const _NELOFW_CFG& cfg, int nScannerType);
    // The full path length the name gives in the folder.
    static int EstimatePathLength(LPCWSTR pszFolder, LPCWSTR pszName, BOOL bJpegTogether);

    // A box of the settings window with its help topic (none: asked without help).
    int ShowBox(HWND hOwner, UINT uType, UINT nStringId, LPCWSTR pszTopic = nullptr, LPCWSTR pszInsert = nullptr);
    // The page of a tab: the first page is the scan page or its stand-in page.
    CDlgBase* PageOfTab(int nTab);
    // Page keyboard rules shared by the pages; TRUE when the key was used.
    BOOL PageKey(CDlgBase* pPage, MSG* pMsg, const int* pOwnButtons, int nOwnButtons);
    // Makes the button the page's default button and focuses it.
    void FocusAsDefault(CDlgBase* pPage, int nId);
    // Takes away the button's default style.
    void DropDefault(CDlgBase* pPage, int nId);

    CTabCtrl m_tabCtrl;
    CButton m_btnOK;
    CDlgSetEvn m_dlgSetEvn;
    CDlgSetScan m_dlgSetScan;
    CDlgSetPowerOff m_dlgSetPowerOff;
    int m_nInitTab = 0;
    CDlgNoScanSet m_dlgNoScanSet;
    int m_nScannerType = 0;
    int m_nPageTop, m_nPageBottom, m_nPageLeft, m_nPageRight;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void ShowTab(int nTab);
    HWND TabTarget(int nTab);
    afx_msg void OnTcnSelchangeTabcrl(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBnClickedOk();
    afx_msg LRESULT OnMsgClickedOk(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnShowMsg(WPARAM wParam, LPARAM lParam);
    afx_msg void OnBnClickedHelp();
    DECLARE_MESSAGE_MAP()
};
