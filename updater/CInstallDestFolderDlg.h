// The destination page of the installation wizard (dialog IDD_DESTFOLDER_DIALOG):
// one base folder for all new software, with Browse, a write test through the
// elevated installer and a free-space test per fixed drive. Next opens the
// licence page; Back shows the main window again.
#pragma once
#include <windows.h>
#include <shlobj.h>
#include "framework/FrameworkWin.h"
#include "updater/UpdateInfo.h"

class CLicenseDlg;

// A drive of the destination page's free-space test: "C:" and the bytes needed on it.
struct DRIVERINFO1
{
    wchar_t szDrive[3];
    LONGLONG llNeeded;
};

class CInstallDestFolderDlg : public CDialog
{
    DECLARE_DYNAMIC(CInstallDestFolderDlg)
public:
    explicit CInstallDestFolderDlg(CWnd* pParent);
    ~CInstallDestFolderDlg() override;
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;

    void SetDownloadList(CUpdateInfoArray* pList) { m_pDownloadList = pList; }
    // Program Files as the chosen folder (also the application's).
    void SetDefaultInstallPath();
    // TRUE when the elevated installer can write a probe file in the folder.
    BOOL IsFolderRW(const CString& strFolder);
    // Every fixed drive has room for the items of the list plus the margin.
    BOOL CheckDiskSpaceEnough();
    // Keeps the folder dialog to usable folders.
    static int CALLBACK BrowseCBProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
    // The page's cancel question.
    void CloseFolderWindow();

    void OnBnClickedButtonFolderBack();
    void OnBnClickedButtonFolderNext();
    void OnBnClickedButtonFolderCancel() { CloseFolderWindow(); }
    void OnBnClickedButtonFolderReference();

    HICON m_hIcon = nullptr;
    CWnd* m_pParent;
    CString m_strDestFolder;
    CLicenseDlg* m_pLicenseDlg = nullptr;
    CUpdateInfoArray* m_pDownloadList = nullptr;

    // For tests: replaces the shell's folder dialog (null restores it). The hook gets the
    // owner, the title and the initial folder and answers as SHGetPathFromIDListW would
    // for the chosen folder; FALSE: cancelled.
    typedef BOOL (*BrowseHook)(HWND hOwner, LPCWSTR pszTitle, LPCWSTR pszInitial, LPWSTR pszChosen);
    static void SetBrowseHook(BrowseHook pfn);

protected:
    void OnOK() override {}
    void OnCancel() override { CloseFolderWindow(); }
    DECLARE_MESSAGE_MAP()
};
