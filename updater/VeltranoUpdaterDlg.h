// The updater's main window (dialog IDD_VELTRANOUPDATER_DIALOG): the offered items
// with check boxes in two groups, the description of the current item below a
// splitter, the checked count and size, and the notification-area icon of the
// watcher's start. It is run modally after a successful check and ends on
// WM_USER+260 (wParam 1: a second instance takes over).
#pragma once
#include <windows.h>
#include <shellapi.h>
#include "framework/FrameworkWin.h"
#include "updater/CListCtrlGroup.h"
#include "updater/UpdateInfo.h"

#define WM_UPDATER_TRAY      (WM_USER + 100)
#define WM_UPDATER_ELEVATED  (WM_USER + 110)
#define WM_UPDATER_NOTHING   (WM_USER + 116)
#define WM_UPDATER_SYNC_MARKS (WM_APP + 25)
#define UPDATER_RECHECK_TIMER 1
#define UPDATER_CHECK_LIMIT   99

class CInstallDestFolderDlg;
class CLicenseDlg;

class CVeltranoUpdaterDlg : public CDialog
{
    DECLARE_DYNAMIC(CVeltranoUpdaterDlg)
public:
    CVeltranoUpdaterDlg(CUpdateInfoArray& arrNeedUpdate, CUpdateInfoArray& arrOnlineUpdate, const CString& strCmdLine);
    ~CVeltranoUpdaterDlg() override;
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void SetUpdateInfoList(CUpdateInfoArray* pList) { m_pUpdateInfoList = pList; }
    void SetOnlineUpdateList(CUpdateInfoArray* pList) { m_pOnlineUpdateList = pList; }
    void CreateUpdateTable();
    void SetSelectedSize();
    // The updater's own newer version; 1 when it took over or the window closed.
    int CheckOnlineUpdate();
    // Toggles the check mark of row r with its related rows; bKeyboard for Space.
    // TRUE when the notification is to be reported handled.
    BOOL ToggleItemCheck(int nRow, BOOL bKeyboard);

    BOOL m_bHandOverRequested = FALSE;

    CListCtrlGroup m_listUpdate;
    HICON m_hIcon = nullptr;
    NOTIFYICONDATAW m_nid = {};
    BOOL m_bTrayIcon = TRUE;
    CString m_strStartParam;
    CUpdateInfoArray* m_pUpdateInfoList = nullptr;
    CUpdateInfoArray m_arrInstallList;
    CUpdateInfoArray* m_pOnlineUpdateList = nullptr;
    BOOL m_bSplitterDrag = FALSE;
    BOOL m_bOverSplitter = FALSE;
    RECT m_rcDragBar = {};
    RECT m_rcList = {};
    RECT m_rcDescription = {};
    RECT m_rcSplitter = {};
    int m_nSplitterMin = 0;
    int m_nSplitterMax = 0;
    UINT_PTR m_nTimerId = 0;
    BOOL m_bRecheckDue = FALSE;
    BOOL m_bElevated = FALSE;
    CInstallDestFolderDlg* m_pDestFolderDlg = nullptr;
    CLicenseDlg* m_pLicenseDlg = nullptr;
    BOOL m_bFirstShowRefused = FALSE;

protected:
    LRESULT OnEndUpdater(WPARAM wParam, LPARAM lParam);
    LRESULT OnRaise(WPARAM wParam, LPARAM lParam);
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnNothingFound(WPARAM wParam, LPARAM lParam);
    LRESULT ElevateCompleted(WPARAM wParam, LPARAM lParam);
    void OnOK() override;
    void OnCancel() override;
    void OnButtonUpdate();
    void OnButtonHelp();
    void OnRMSettingClick();
    void OnRMCloseClick();
    void OnCustomDrawList(NMHDR* pNMHDR, LRESULT* pResult);
    void OnClickList(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDblClickList(NMHDR* pNMHDR, LRESULT* pResult);
    void OnRDblClickList(NMHDR* pNMHDR, LRESULT* pResult);
    void OnKeyDownList(NMHDR* pNMHDR, LRESULT* pResult);
    void OnItemChangedList(NMHDR* pNMHDR, LRESULT* pResult);

    void InitSplitter();
    void DrawSplitterBar();
    void CreateSysTray();
    void RemoveSysTray();
    void ShowDescription(int nRow);
    void SelectListItem(int nRow);
    void ShowMainWindow();
    // The tray's check of the update list once more; TRUE when the window is to be shown.
    BOOL Recheck();
    void WriteStartCheck(int nValue);
    BOOL IsWindowsXP() const;

    CUpdateInfoArray& m_arrNeedUpdate;
    CUpdateInfoArray& m_arrOnlineUpdate;
    HBRUSH m_hHalftone = nullptr;

    DECLARE_MESSAGE_MAP()
};
