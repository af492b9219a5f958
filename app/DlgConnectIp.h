// The IPv4 address entry of the connection (template 103): the address of a
// scanner that the search did not find.
#pragma once
#include "ui/DlgBase.h"

class CDlgConnectIp : public CDlgBase {
    DECLARE_DYNAMIC(CDlgConnectIp)
public:
    explicit CDlgConnectIp(CWnd* pParent = nullptr);
    ~CDlgConnectIp() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The address as typed (dotted form); valid only after OK.
    CString m_strIpAddress;
    CIPAddressCtrl m_ctlIpAddress;

    // An address the scanner may have: first field 1 to 223, last field not 0
    // (dwAddress with the first field in the highest byte).
    static BOOL IsValidAddress(DWORD dwAddress);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnBnClickedBtnConnectIpOk();
    afx_msg void OnBnClickedBtnConnectIpCancel();
    afx_msg void OnBnClickedBtnConnectIpHelp();
    DECLARE_MESSAGE_MAP()
};
