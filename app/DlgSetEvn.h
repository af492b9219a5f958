// The environment page (template 109) and the power-off page (template 183)
// of the settings window.
#pragma once
#include "app/DlgBase.h"

class CDlgInitProgress;
class CQorNeloThumbView;

// Whether the folder browser lets a folder be chosen: pszPath is its file
// system path (null when it has none), nDriveType the type of its drive.
BOOL IsBrowseFolderSelectable(LPCWSTR pszPath, UINT nDriveType);
// The drive type query of the folder browser (tests replace it).
typedef UINT (WINAPI* PFN_GET_DRIVE_TYPE)(LPCWSTR);
extern PFN_GET_DRIVE_TYPE g_pfnSettingsGetDriveType;

class CDlgSetEvn : public CDlgBase {
    DECLARE_DYNAMIC(CDlgSetEvn)
public:
    explicit CDlgSetEvn(CWnd* pParent = nullptr);
    ~CDlgSetEvn() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void GetSystemSettingsDatas();
    void CheckChange();

    // The file-list refresh: keeps the main window's thumbnail view.
    BOOL SetThumbnailHeightAndWidth();
    // Worker procedures of the refresh and the initialisation (argument: the page).
    static UINT DoFileManageTask(LPVOID pParam);
    static UINT DoInitTask(LPVOID pParam);
    // The progress window of the running task (valid while the task runs).
    HWND ProgressWindow() const;

    CString m_strSaveFolder;
    CFont m_font;
    int m_bFileTooLong = 0;
    int m_bAltFocusFolder = 1;
    CDlgInitProgress* m_pProgressDlg = nullptr;
    CString m_strProgressText;
    CQorNeloThumbView* m_pMainThumbView = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Runs the progress dialog over the task; IDOK when the task reported back.
    INT_PTR RunProgress(UINT (*pfnTask)(LPVOID), UINT nTextId);
    static int CALLBACK BrowseCBProc(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

    afx_msg void OnBnClickedBtnUpdate();
    afx_msg void OnBnClickedBtnInit();
    afx_msg void OnBnClickedBtnBrowse();
    afx_msg void OnBnClickedBtnEvnsetDefault();
    DECLARE_MESSAGE_MAP()
};

class CDlgSetPowerOff : public CDlgBase {
    DECLARE_DYNAMIC(CDlgSetPowerOff)
public:
    explicit CDlgSetPowerOff(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void InitControls();
    void GetSettingData();
    void CheckChange();

    CComboBox m_cmbPowerOff;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnBnClickedBtnSetPowerBackDefault();
    DECLARE_MESSAGE_MAP()
};
