// The password entry of the connection (template 104): the connection
// password of a scanner, typed hidden or shown.
#pragma once
#include "ui/DlgBase.h"

class CDlgConnectPswd : public CDlgBase {
    DECLARE_DYNAMIC(CDlgConnectPswd)
public:
    explicit CDlgConnectPswd(CWnd* pParent = nullptr);
    ~CDlgConnectPswd() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Overwrites and empties m_strPswd and both fields.
    void WipePassword();

    // Characters a password holds at most.
    static const int kMaxPswdLength = 16;

    BOOL m_bShowPswd;
    CEdit m_edtPswd;       // field 1079, characters hidden
    CEdit m_edtPswdText;   // field 1080, characters shown
    CString m_strPswd;
    CString m_strScanner;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnBnClickedBtnConnectPswdOk();
    afx_msg void OnBnClickedBtnConnectPswdCancel();
    afx_msg void OnBnClickedBtnConnectPswdHelp();
    afx_msg void OnEnChangeEdt();
    afx_msg void OnBnClickedChkShowPswd();
    afx_msg BOOL OnToolTipNeedText(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CEdit& ShownField() { return m_bShowPswd ? m_edtPswdText : m_edtPswd; }
    CEdit& HiddenField() { return m_bShowPswd ? m_edtPswd : m_edtPswdText; }
    void ShowFields();
    // Sets a field's text when it must change, without re-entering OnEnChangeEdt.
    void SetFieldText(CEdit& field, const CString& str);
    void ClearField(CEdit& field);

    HWND m_hToolTip = nullptr;
    wchar_t m_szToolTipText[260] = {};
    BOOL m_bSettingText = FALSE;
};
