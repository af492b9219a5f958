// The scan settings page (template 106) of the settings window, and the page
// shown in its place while no scanner type is stored (template 182).
#pragma once
#include "ui/DlgBase.h"

class CDlgSetEvnTab;

class CDlgSetScan : public CDlgBase {
    DECLARE_DYNAMIC(CDlgSetScan)
public:
    explicit CDlgSetScan(CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Controls to the working record.
    void CheckChange();
    // Live record to controls.
    void GetSettingData();
    // The enabling rules.
    void UpdateControls();
    // The file-format button that is on (PDF when it is, else JPEG).
    HWND SelectedFormatButton() const;

    CComboBox m_cmbFileName;
    CComboBox m_cmbPaperSize;
    CSliderCtrl m_sldDensity;
    CSliderCtrl m_sldCompress;
    CString m_strDensity;
    int m_nDensity = 0;
    CString m_strCompress;
    int m_nCompress = 3;
    int m_nDefaultIndex = 0;
    CEdit m_editFileName;
    int m_nScannerType = 1;
    CString m_strInvalidChars;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void InitControls();
    BOOL IsChecked(int nId) const { return ::IsDlgButtonChecked(m_hWnd, nId) == BST_CHECKED; }
    void Check(int nId, BOOL bCheck) { ::CheckDlgButton(m_hWnd, nId, bCheck ? BST_CHECKED : BST_UNCHECKED); }
    void EnableGroup(const int* pIds, int nCount, BOOL bEnable);

    afx_msg void OnBnClickedControl();
    afx_msg void OnBnClickedChkSetScanHandInput();
    afx_msg void OnBnClickedChkReduceBleedThrough();
    afx_msg void OnBnClickedBtnSetScanBackDefault();
    afx_msg void OnNMCustomDrawSldCompressRate(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnNMCustomDrawSldWhiteBlack(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnEnSetfocusEditFileName();
    afx_msg void OnEnKillfocusEditFileName();
    afx_msg void OnEnChangeEditFileName();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()
};

class CDlgNoScanSet : public CDlgBase {
    DECLARE_DYNAMIC(CDlgNoScanSet)
public:
    explicit CDlgNoScanSet(CWnd* pParent = nullptr);
    ~CDlgNoScanSet() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CFont m_fontText;
};
