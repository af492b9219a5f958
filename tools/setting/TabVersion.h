// The Version page: the product name and version, and the copyright notice.
#pragma once
#include "framework/FrameworkWin.h"

class CVtUSettingDlg;

class CTabVersion : public CDialog {
public:
    explicit CTabVersion(CVtUSettingDlg* pMainDlg);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CVtUSettingDlg* m_pMainDlg;

protected:
    void OnOK() override;
    void OnCancel() override;
};

// The product name, four blanks and the version as "V%d.%dL%d" (only the name
// and the blanks when the version text is not valid).
CString VersionPageText(const CString& strApp, const CString& strVersion);
