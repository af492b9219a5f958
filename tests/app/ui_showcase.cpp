// Test aid: shows one of the program's small windows and waits, so that
// scripts/screenshot.sh can take a picture of it.
//   app_ui_showcase.exe msgbox   the network warning with its check box
//   app_ui_showcase.exe poweroff the power-off notice with its extra button
//   app_ui_showcase.exe button   icon buttons: normal, hover, latched, disabled
//   app_ui_showcase.exe connectip   the IP address dialog with an address typed
//   app_ui_showcase.exe connectpswd the password dialog with a scanner name too long for it
//   app_ui_showcase.exe connectlist            the scanner list with rows of each kind
//   app_ui_showcase.exe connectlist-searching  the same while the progress window is up
//   app_ui_showcase.exe settings-scan | settings-scan-mobile | settings-noscan |
//                       settings-environment | settings-poweroff   the settings window
#include <windows.h>
#include <commctrl.h>
#include <cwchar>
#include "app/DlgConnect.h"
#include "app/DlgConnectIp.h"
#include "ui/DlgConnectProgress.h"
#include "common/CmnSeams.h"
#include "app/DlgConnectPswd.h"
#include "app/QorNeloApp.h"
#include "ui/DlgBase.h"
#include "ui/DlgMessageBox.h"
#include "ui/DlgPowerOffMessageBox.h"
#include "ui/QorNeloButton.h"
#include "app/DlgSetEvnTab.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "app_test_res.h"

namespace {
// Picks a window by the first argument, fills it with fixed sample data and keeps it open in a
// message loop until it is closed. The modal windows block inside DoModal, so whatever has to
// happen once they are up is done by a one-shot timer set beforehand. The settings window is
// modeless and is pumped by a loop of its own. ShowConnectList and ShowSettings each build their
// own application object, and wmain therefore turns to them before making one itself.
class CButtonsDlg : public CDlgBase {
public:
    CButtonsDlg() : CDlgBase(IDD_APPTEST_BUTTONS) {}
    CQorNeloButton m_btn[4];
protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        // Relies on the four button ids being consecutive, starting from IDC_APPTEST_BTN_NORMAL.
        for (int i = 0; i < 4; ++i) DDX_Control(pDX, IDC_APPTEST_BTN_NORMAL + i, m_btn[i]);
    }
    BOOL OnInitDialog() override
    {
        // The base call comes first because the buttons must be attached to their controls before
        // they are given icons and states.
        CDlgBase::OnInitDialog();
        for (auto& b : m_btn) b.SetButtonInfo(IDI_MAIN, IDS_UPDATING, 32, 32);
        // Hover and latched are set directly in the members, so the picture needs no mouse. Button
        // 0 stays as it is and shows the normal look.
        m_btn[1].m_bHover = 1;
        m_btn[2].m_bLatched = 1;
        m_btn[3].EnableWindow(FALSE);
        return TRUE;
    }
};
}

namespace {
// A timer callback gets no pointer of the caller's, so the dialog and the mode reach FillList
// through these globals. ShowConnectList sets them before it starts the timer.
CDlgConnect* g_pList = nullptr;
BOOL g_bSearching = FALSE;
CDlgConnectProgress* g_pProgress = nullptr;

// Adds one row at the end of the list and hangs a heap-allocated CONNECT_ITEM on it as item data.
// An nStatus of 0 loads no string and leaves the status text empty.
void AddRow(CDlgConnect& dlg, const wchar_t* name, int kind, int status, int connected, int image, UINT nStatus)
{
    CONNECT_ITEM* p = new CONNECT_ITEM();
    p->nKind = kind;
    p->nStatus = status;
    p->nConnected = connected;
    CString s;
    if (nStatus) s.LoadString(nStatus);
    wcsncpy(p->szStatus, s, 259);
    int n = dlg.m_CListWifi.InsertItem(dlg.m_CListWifi.GetItemCount(), name, image);
    dlg.m_CListWifi.SetItemData(n, reinterpret_cast<DWORD_PTR>(p));
}

// Rows of each kind once the dialog's own (empty, no network) refresh ran.
void CALLBACK FillList(HWND, UINT, UINT_PTR id, DWORD)
{
    // SetTimer repeats until it is killed; without this the rows would be added again every 300
    // ms.
    KillTimer(nullptr, id);
    CDlgConnect& dlg = *g_pList;
    QorNeloApp()->m_bWifiConnect = TRUE;
    AddRow(dlg, L"Ro740-Office", 1, 2, 1, 4, IDS_LIST_CONNECTED);
    AddRow(dlg, L"Ro740-Reception", 1, 1, 0, 1, IDS_LIST_CAN_CONNECT);
    AddRow(dlg, L"Ro310-Mobile", 2, 1, 0, 10, IDS_LIST_CAN_CONNECT);
    AddRow(dlg, L"Ro310-Sales", 2, 2, 0, 11, IDS_LIST_IN_USE);
    AddRow(dlg, L"Ro740-Warehouse", 1, 8, 0, 2, IDS_LIST_SETUP_TOOL);
    AddRow(dlg, L"RX200-Lab", 3, 1, 0, 0, IDS_LIST_UNSUPPORTED);
    CString other;
    other.LoadString(IDS_LIST_OTHER);
    AddRow(dlg, other, 1, 99, 0, 1, 0);
    // Selects and focuses the first row, the connected one, so the picture shows a selection.
    dlg.m_CListWifi.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    dlg.m_CListWifi.SetSelectionMark(0);
    dlg.m_CListWifi.SetFocus();
    if (g_bSearching) {
        // Created modeless so that this callback returns and the list's modal loop goes on
        // painting both windows. Disabling the list afterwards gives the look of a modal progress
        // window.
        g_pProgress = new CDlgConnectProgress;
        g_pProgress->m_strStatus.LoadString(IDS_PROGRESS_SEARCHING);
        g_pProgress->Create(IDD_CONNECT_PROGRESS, &dlg);
        g_pProgress->UpdateData(FALSE);
        dlg.EnableWindow(FALSE);
        g_pProgress->ShowWindow(SW_SHOW);
        g_pProgress->UpdateWindow();
        ::ShowWindow(::GetDlgItem(dlg.m_CListWifi.m_hWnd, IDC_BTN_CONNECT_ROW), SW_HIDE);
    }
}

int ShowConnectList(BOOL bSearching)
{
    CQorNeloApp app;
    app.m_nThreadID = GetCurrentThreadId();
    for (const wchar_t* c : { L"DlgConnectClass", L"DlgConnectProgressClass" }) app.RegistClass(c);
    INITCOMMONCONTROLSEX icc = { sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&icc);
    CmnSeamMsgBoxTestMode(TRUE);
    // With the network reported as down, the dialog's own refresh adds no rows that would mix with
    // the samples.
    CmnSeamSetNetworkAlive(0);
    CDlgConnect dlg;
    g_pList = &dlg;
    g_bSearching = bSearching;
    app.m_pMainWnd = &dlg;
    // Set before DoModal, because the timer message is dispatched by the modal loop; 300 ms leaves
    // the dialog time to come up.
    SetTimer(nullptr, 0, 300, FillList);
    dlg.DoModal();
    // Still null when the searching mode was not chosen, and deleting null does nothing.
    delete g_pProgress;
    return 0;
}
}

// The settings window on one of its tabs, modeless, until it is closed.
int ShowSettings(const wchar_t* mode)
{
    CQorNeloApp app;
    app.m_nThreadID = GetCurrentThreadId();
    app.RegistClass(L"DlgSystemSetTabClass");
    VtCfgGetCfgMgr(&g_CfgMgr);
    g_CfgMgr.LoadConfig(&g_Cfg);
    // Set after LoadConfig, which would overwrite them; the picture then does not depend on the
    // stored folder, minutes or name setting.
    wcscpy_s(g_Cfg.szSaveFolder, L"C:\\users\\Public\\Documents\\Veltrano");
    g_Cfg.nPowerOffMinutes = 15;
    g_Cfg.nDirectName = 0;
    // An unknown name beginning with "settings" keeps these defaults and shows the same window as
    // settings-scan.
    int nType = 1, nTab = 0;
    if (wcscmp(mode, L"settings-scan-mobile") == 0) nType = 2;
    else if (wcscmp(mode, L"settings-noscan") == 0) nType = 0;
    else if (wcscmp(mode, L"settings-environment") == 0) nTab = 1;
    else if (wcscmp(mode, L"settings-poweroff") == 0) nTab = 2;
    CDlgSetEvnTab dlg;
    dlg.m_nScannerType = nType;
    // Tab 2 is opened through the initial tab member; tab 1 starts on tab 0 and is switched to
    // after creation.
    dlg.m_nInitTab = nTab == 2 ? 2 : 0;
    app.m_pMainWnd = &dlg;
    if (!dlg.Create(IDD_SET_EVN_TAB)) return 1;
    if (nTab == 1) {
        dlg.m_tabCtrl.SetCurSel(1);
        // SetCurSel moves the selection without notifying the parent, so the change message is
        // sent by hand to make the dialog swap its page.
        NMHDR nm = { dlg.m_tabCtrl.m_hWnd, IDC_TAB_SETTINGS, static_cast<UINT>(TCN_SELCHANGE) };
        dlg.SendMessage(WM_NOTIFY, IDC_TAB_SETTINGS, reinterpret_cast<LPARAM>(&nm));
    }
    ::SetWindowPos(dlg.m_hWnd, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    // Ends when the window is destroyed or merely hidden, or when AfxPumpMessage returns FALSE on
    // WM_QUIT.
    while (::IsWindow(dlg.m_hWnd) && ::IsWindowVisible(dlg.m_hWnd) && AfxPumpMessage()) {
    }
    // The dialog is a local object, so the application must not keep a pointer to it past this
    // function.
    app.m_pMainWnd = nullptr;
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* mode = argc > 1 ? argv[1] : L"msgbox";
    // Compares only the first 8 characters, the length of "settings", so that all the settings
    // variants go to one function.
    if (wcsncmp(mode, L"settings", 8) == 0) return ShowSettings(mode);
    if (wcscmp(mode, L"connectlist") == 0) return ShowConnectList(FALSE);
    if (wcscmp(mode, L"connectlist-searching") == 0) return ShowConnectList(TRUE);
    CQorNeloApp app;
    INITCOMMONCONTROLSEX icc = { sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES };
    InitCommonControlsEx(&icc);
    if (wcscmp(mode, L"connectip") == 0) {
        CDlgConnectIp dlg;
        app.m_pMainWnd = &dlg;
        // An address typed in once the dialog is up.
        SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            // The callback has no access to the local dialog object and finds the window by its
            // title; if it is not there, nothing is typed.
            HWND hDlg = FindWindowW(nullptr, L"IPアドレス指定");
            if (hDlg) SendDlgItemMessageW(hDlg, IDC_IPADDRESS, IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 0, 10));
        });
        dlg.DoModal();
    } else if (wcscmp(mode, L"connectpswd") == 0) {
        CDlgConnectPswd dlg;
        dlg.m_strScanner = L"Veltrano Ro740-3F-West-Wing-Printer-Room-Scanner-0123456789";
        app.m_pMainWnd = &dlg;
        SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            HWND hDlg = FindWindowW(nullptr, L"パスワードを入力");
            if (hDlg) SetDlgItemTextW(hDlg, IDC_EDT_PSWD, L"secret");
        });
        dlg.DoModal();
    } else if (wcscmp(mode, L"button") == 0) {
        CButtonsDlg dlg;
        app.m_pMainWnd = &dlg;
        dlg.DoModal();
    } else if (wcscmp(mode, L"poweroff") == 0) {
        CString text;
        text.LoadString(IDS_BTN_POWER_SETTING);
        CDlgPowerOffMessageBox box(text);
        box.DoModal();
    } else {
        // Also reached by an unknown mode name, which therefore shows the message box like msgbox
        // does.
        CString text;
        text.LoadString(IDS_CHECK_DONT_SHOW_AGAIN);
        CDlgMessageBox box(text, TRUE);
        box.DoModal();
    }
    return 0;
}
