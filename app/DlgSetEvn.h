// The environment page (template 109) and the power-off page (template 183)
// of the settings window.
#pragma once
#include "ui/DlgBase.h"

class CDlgInitProgress;
class CQorNeloThumbView;

// Whether the folder browser lets a folder be chosen: pszPath is its file
// system path (null when it has none), nDriveType the type of its drive.
BOOL IsBrowseFolderSelectable(LPCWSTR pszPath, UINT nDriveType);
// The drive type query of the folder browser (tests replace it).
typedef UINT (WINAPI* PFN_GET_DRIVE_TYPE)(LPCWSTR);
extern PFN_GET_DRIVE_TYPE g_pfnSettingsGetDriveType;

// Free megabytes the refresh needs on the save folder's drive.
#define DISK_FREE_SPACE_100 100.0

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
    // Test seam: called by the refresh task just before it waits for a
    // scan's pages that are still being stored.
    static void (*s_pfnStoreWaitHook)();
    // The progress window of the running task (valid while the task runs).
    HWND ProgressWindow() const;

    // One pass of the refresh: where it reads and writes, and its too-long flag.
    struct FileManagePass {
        CString strSaveFolder;
        CString strThumbFolder;
        int nThumbWidth = 0;
        int nThumbHeight = 0;
        int* pnTooLong = nullptr;
        CString strDefaultThumb;   // "defaultThumbnail.JPG" beside the program
        std::vector<CString> newThumbs;   // made for rows not yet on disk
    };
    static BOOL CheckDiskFreeSize();
    // The mark-and-sweep pass over the live settings' folders at the view's thumbnail size.
    static BOOL FileManageSet(CQorNeloThumbView* pView, int* pnTooLong);
    // The same pass over the folders of pass (no page or view needed).
    static BOOL RunFileManagePass(FileManagePass& pass);
    static BOOL CreateJPEGThumbnailAndUpdateDB(FileManagePass& pass, const CString& strName);
    static BOOL CreatePdfThumbnailAndUpdateDB(FileManagePass& pass, const CString& strName);
    static BOOL InsertFileInfo(const CString& strFullPath, const CString& strThumb, int nPages);
    static BOOL CreateJPEGFolderThumbnail(FileManagePass& pass, const CString& strFolder, const CString& strFirst,
                                          CString& strThumb);
    static BOOL InsertFolderInfo(FileManagePass& pass, const CString& strFolder, const CString& strFirst, int nPages,
                                 const CString& strThumb, int nTotal);
    static BOOL InsertSubFileInfo(FileManagePass& pass, const CString& strFolder, const CString& strPage);
    static BOOL UpdateFolderInfo(const CString& strFolder, int nPages, int nTotal);

    CString m_strSaveFolder;
    CFont m_font;
    int m_bFileTooLong = 0;
    int m_bAltFocusFolder = 1;
    CDlgInitProgress* m_pProgressDlg = nullptr;
    CString m_strProgressText;
    CQorNeloThumbView* m_pMainThumbView = nullptr;
    // The main window's event of a scan's pages stored (a handle of the
    // page's own while the refresh task runs), or null.
    HANDLE m_hPagesStored = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Runs the progress dialog over the task; IDOK when the task reported back.
    INT_PTR RunProgress(UINT (*pfnTask)(LPVOID), UINT nTextId);
    static int CALLBACK BrowseCBProc(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
    static BOOL FileEntry(FileManagePass& pass, const WIN32_FIND_DATAW& fd);
    static BOOL FolderEntry(FileManagePass& pass, const WIN32_FIND_DATAW& fd);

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
