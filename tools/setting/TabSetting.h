// The Setting page: automatic update on or off, day and hour of the check,
// check now, and the time of the last check.
#pragma once
#include "framework/FrameworkWin.h"

class CVtUSettingDlg;

class CTabSetting : public CDialog {
public:
    explicit CTabSetting(CVtUSettingDlg* pMainDlg);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void InitWeekCombo();
    afx_msg void OnButtonValid();
    afx_msg void OnButtonUpdate();

    CVtUSettingDlg* m_pMainDlg;
    CComboBox m_comboWeek;
    CComboBox m_comboTime;

protected:
    void OnOK() override;
    void OnCancel() override;
    // Adds the list entries that come with the page's resource.
    void LoadInitialLists();
    DECLARE_MESSAGE_MAP()
};
