// The support dialog (template 118, window class "DlgSystemDebugClass"):
// shows the log level and starts the log-level switch and the
// support-information collector from the program's folder.
#pragma once
#include "ui/DlgBase.h"

class CDlgSystemDebug : public CDlgBase {
public:
    CDlgSystemDebug();
    ~CDlgSystemDebug() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    int GetLogLevel();
    void CheckLogLevel();
    // The folder of the running program, ending with a backslash (260 characters).
    static BOOL GetModuleFilePath(wchar_t* pszFolder);
    // The administrator check; tests put their own in its place.
    static BOOL (*s_pfnIsCurUserAdmin)();

    CString m_strLogLevel;
    int m_nLogLevel = 1;
    CButton m_btnLogChange;
    CButton m_btnCollect;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Starts the program of that name from the program's folder; a missing
    // program or a refused start is only logged.
    void StartSupportProgram(LPCWSTR pszFileName, LPCWSTR pszHandler);
    afx_msg void OnBnClickedBtnLogchange();
    afx_msg void OnBnClickedBtnCollect();
    afx_msg void OnBnClickedBtnSystemDebugCancel();
    afx_msg void OnBnClickedBtnSystemDebugHelp();
    afx_msg LRESULT OnChangeLogmodeEnd(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
