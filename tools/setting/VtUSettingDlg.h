// The settings program's main window: a tab control with the Setting and
// Version pages, OK, Cancel and Help.
#pragma once
#include "framework/FrameworkWin.h"

class CTabSetting;
class CTabVersion;

class CVtUSettingDlg : public CDialog {
public:
    CVtUSettingDlg();
    ~CVtUSettingDlg() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The window's own keys (mnemonics of the Setting page, Tab between the
    // tab control, the pages and the buttons); the pages ask here first.
    BOOL PreTranslateKeys(MSG* pMsg);

    void StartWatcher();
    afx_msg void OnButtonOk();
    afx_msg void OnButtonCancel();
    afx_msg void OnButtonHelp();

    CTabCtrl m_tabCtrl;
    CTabSetting* m_pTabSetting = nullptr;
    CTabVersion* m_pTabVersion = nullptr;

protected:
    afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    afx_msg void OnTabSelchange(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDestroy();
    void EnableSettingControls();
    void PlacePage(CWnd* pPage);
    HICON m_hIcon = nullptr;
    // The key of the last mnemonic acted on: its key-up and character are swallowed.
    WPARAM m_nSwallowKey = 0;
    DECLARE_MESSAGE_MAP()
};
