/*
 * Runs the main window: it creates a list and a thumbnail view over one set of documents, fills
 * the sort box, menus and tooltips from the saved configuration, lays out the controls and handles
 * keys, closing and teardown. OnCreate makes the two views, then OnInitDialog loads g_Cfg,
 * measures the controls and calls SetMainWindow, which reads, sorts and shows the first documents
 * before a worker adds the rest. The list control holds the item count and selection for both view
 * modes, and m_nViewMode says which view is visible. On the way out, OnDestroy stops timers,
 * workers and monitor threads and stores the position before it deletes the views they use.
 */
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloThumbView.h"
#include <algorithm>
#include <cstdlib>
#include <new>

// Source name written with the log entries of this dialog.
#define LOG_SOURCE L".\\DlgQorNelo"

namespace {
// The line number passed on is the one inside this helper, so the text itself has to name the
// method being logged.
void Log(LPCWSTR psz)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, psz);
}

// Sort box entries: position, string, sort key; and the menu item of each key.
struct SortEntry { UINT nString; int nKey; UINT nMenu; };
// The table order gives the rows of the sort box, while nKey is the value kept in the
// configuration and used by CompareFileInfo. The two differ: row 0 has key 1 and row 1 has key 0,
// so a row index must not be used as a key.
const SortEntry kSortEntries[] = {
    { IDS_SORT_CREATE_TIME, 1, ID_SORT_CREATE_TIME },
    { IDS_SORT_NAME, 0, ID_SORT_NAME },
    { IDS_SORT_SIZE, 2, ID_SORT_SIZE },
    { IDS_SORT_PAGE_COUNT, 3, ID_SORT_PAGE_COUNT },
    { IDS_SORT_TYPE, 4, ID_SORT_TYPE },
};
// UpdateSortValue walks these to check one item and clear the other four, so a new sort key needs
// an entry here as well as in kSortEntries.
const UINT kSortMenus[] = { ID_SORT_CREATE_TIME, ID_SORT_NAME, ID_SORT_TYPE, ID_SORT_SIZE, ID_SORT_PAGE_COUNT };

// The controls whose template size the layout keeps.
const int kMeasured[] = {
    IDC_BTN_CONNECT, IDC_BTN_EXPORT, IDC_BTN_THUMB_VIEW, IDC_BTN_LIST_VIEW, IDC_STATIC_VIEW_CAPTION, IDC_BTN_SCANOPT,
    IDC_BTN_HELP, IDC_BTN_SORT, IDC_STATIC_SORT_LABEL, IDC_CMB_SORTVALUE, IDC_EDT_SEARCH, IDC_STATIC_CONNECT_LABEL,
    IDC_STATIC_SCANNER_NAME, IDC_STATIC_BATTERY_TEXT, IDC_STATIC_CONNECT_STATE, IDC_STATIC_ITEM_COUNT,
    IDC_STATIC_SELECT_COUNT,
};

// Plain and charging icons alternate, so step n has its plain icon at 2n and its charging icon at
// 2n + 1: step 3 while charging is entry 7. SetMainWindow loads them into m_hIconBattery in this
// same order.
const int kBatteryIcons[10] = { IDI_BATTERY_0, IDI_BATTERY_0_CHARGING, IDI_BATTERY_1, IDI_BATTERY_1_CHARGING,
                                IDI_BATTERY_2, IDI_BATTERY_2_CHARGING, IDI_BATTERY_3, IDI_BATTERY_3_CHARGING,
                                IDI_BATTERY_4, IDI_BATTERY_4_CHARGING };

// Loads without LR_SHARED, so the caller owns the icon and has to call DestroyIcon on it, as the
// destructor does. The result is null if the resource can't be loaded.
HICON LoadPicture(int nId, int cx, int cy)
{
    return static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nId), IMAGE_ICON, cx, cy, 0));
}

// Compares by character code, so case matters and "Z" comes before "a". The result is reduced to
// -1, 0 or 1 because wcscmp promises no more than a sign.
int CompareNames(const CString& a, const CString& b)
{
    int r = wcscmp(static_cast<LPCWSTR>(a), static_cast<LPCWSTR>(b));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Sorting by type uses this displayed text, not the numeric type, so the order follows the
// language of the string table. A type not listed gives an empty text, which comes first in
// ascending order.
CString TypeText(int nType)
{
    CString s;
    if (nType == QORFILE_TYPE_PDF) s.LoadString(IDS_TYPE_PDF);
    else if (nType == QORFILE_TYPE_JPEG) s.LoadString(IDS_TYPE_JPEG);
    else if (nType == QORFILE_TYPE_JPEG_FOLDER) s.LoadString(IDS_TYPE_JPEG_FOLDER);
    return s;
}
}

// Buttons, menu items and accelerators for one action end in the same handler, so a change to that
// handler affects each of its routes. For example, deleting is reached through ID_FILE_DELETE and
// ID_ACCEL_DELETE.
BEGIN_MESSAGE_MAP(CDlgQorNelo, CDlgBase)
    ON_WM_CREATE()
    ON_WM_SHOWWINDOW()
    ON_WM_SIZE()
    ON_WM_SIZING()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_WM_QUERYDRAGICON()
    ON_WM_ACTIVATE()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_MESSAGE(WM_CHECK_START_PARAM, OnCheckStartParam)
    ON_MESSAGE(WM_ASK_PASSWORD, OnAskPassword)
    ON_MESSAGE(WM_NOTIFY_UPDATE_UI, OnConnectingChanged)
    ON_MESSAGE(WM_NOTIFY_DISCONN_END, OnDisconnectEnd)
    ON_MESSAGE(WM_NOTIFY_CONN_END, OnCconnectEnd)
    ON_MESSAGE(WM_CONNECT_IDLE_MAX, OnConnectIdleMax)
    ON_MESSAGE(WM_CONNECT_TROUBLE, OnConnectTrouble)
    ON_MESSAGE(WM_OS_SUSPEND, OnOsSuspend)
    ON_MESSAGE(WM_STOP_AUTO_CONNECT, OnStopAutoConnect)
    ON_MESSAGE(WM_LOW_BATTERY, OnRunLowBatteryAlarm)
    ON_MESSAGE(WM_SHOW_LOW_BATTERY_MSG, OnShowLowBatteryMsg)
    ON_BN_CLICKED(IDC_BTN_CONNECT, OnBnClickedBtnConnect)
    ON_COMMAND(ID_TOOL_CONNECT, OnConnect)
    ON_COMMAND(ID_TOOL_DISCONNECT, OnDisconnect)
    ON_BN_CLICKED(IDC_BTN_SCAN, OnBnClickedBtnScan)
    ON_COMMAND(ID_TOOL_SCAN, OnBnClickedBtnScan)
    ON_COMMAND(ID_FILE_EXIT, OnCloseWindow)
    ON_COMMAND(ID_ACCEL_CLOSE, OnCloseWindow)
    ON_COMMAND(ID_FILE_OPEN_PREVIEW, OpenPreview)
    ON_COMMAND(ID_FILE_EXPORT, OnBnClickedBtnExport)
    ON_BN_CLICKED(IDC_BTN_EXPORT, OnBnClickedBtnExport)
    ON_COMMAND(ID_FILE_DELETE, OnDeleteFile)
    ON_COMMAND(ID_ACCEL_DELETE, OnDeleteFile)
    ON_COMMAND(ID_FILE_RENAME, OnRenameFile)
    ON_COMMAND(ID_ACCEL_RENAME, OnRenameFile)
    ON_COMMAND(ID_EDIT_UNDO_FILE, OnEditUndo)
    ON_COMMAND(ID_EDIT_UNDO_FW, OnEditUndo)
    ON_COMMAND(ID_EDIT_SELECTALL, OnEditSelectAll)
    ON_COMMAND(ID_EDIT_SELECT_ALL_FW, OnEditSelectAll)
    ON_COMMAND(ID_VIEW_REFRESH, OnRefreshWindow)
    ON_COMMAND(ID_ACCEL_REFRESH, OnRefreshWindow)
    ON_BN_CLICKED(IDC_BTN_THUMB_VIEW, OnBnClickedBtnThumbView)
    ON_COMMAND(ID_VIEW_THUMBNAIL, OnBnClickedBtnThumbView)
    ON_BN_CLICKED(IDC_BTN_LIST_VIEW, OnBnClickedBtnListView)
    ON_COMMAND(ID_VIEW_LIST, OnBnClickedBtnListView)
    ON_CBN_SELCHANGE(IDC_CMB_SORTVALUE, OnCbnSelchangeCmbSortvalue)
    ON_COMMAND(ID_SORT_CREATE_TIME, OnSortByCreateTime)
    ON_COMMAND(ID_SORT_NAME, OnSortByName)
    ON_COMMAND(ID_SORT_SIZE, OnSortBySize)
    ON_COMMAND(ID_SORT_PAGE_COUNT, OnSortByPageCount)
    ON_COMMAND(ID_SORT_TYPE, OnSortByType)
    ON_BN_CLICKED(IDC_BTN_SORT, OnBnClickedBtnSort)
    ON_EN_SETFOCUS(IDC_EDT_SEARCH, OnEnSetfocusEdtSearch)
    ON_EN_KILLFOCUS(IDC_EDT_SEARCH, OnEnKillfocusEdtSearch)
    ON_EN_CHANGE(IDC_EDT_SEARCH, OnEnChangeEdtSearch)
    ON_COMMAND(ID_EDIT_CUT_NAME, OnEditCut)
    ON_COMMAND(ID_EDIT_COPY_NAME, OnEditCopy)
    ON_COMMAND(ID_EDIT_PASTE_NAME, OnEditPaste)
    ON_BN_CLICKED(IDC_BTN_SCANOPT, OnBnClickedBtnScanopt)
    ON_COMMAND(ID_TOOL_SETTINGS, OnEvnSet)
    ON_BN_CLICKED(IDC_BTN_HELP, OnBnClickedBtnHelp)
    ON_COMMAND(ID_HELP_HELP, OnSubmenupreHelp)
    ON_COMMAND(ID_HELP_VERSION, OnSubmenupreVersion)
    ON_COMMAND(ID_HELP_DEBUG, OnSubmenupreDebug)
    ON_COMMAND(ID_HELP_UPDATE, OnSubmenupreUpdate)
    ON_MESSAGE(WM_UPDATE_WINDOW_BY_ADD_ITEM, OnUpdateWindowByAddItem)
    ON_MESSAGE(WM_UPDATE_WINDOW_BY_DB, OnUpdateWindowByDb)
    ON_MESSAGE(WM_UPDATE_WINDOW_BY_CHANGE_FOLDER, OnUpdateWindowByChangeFolder)
    ON_MESSAGE(WM_HANDLE_NEW_FILE_END, OnHandleNewFileEnd)
    ON_MESSAGE(WM_HANDLE_NEWFILE_DBERR, OnHandleNewfileDberr)
END_MESSAGE_MAP()

// ---- construction -----------------------------------------------------------------

CDlgQorNelo::CDlgQorNelo() : CDlgBase(IDD_QORVTCONNECTAPPLICATION_DIALOG, nullptr)
{
    Log(L"Start:CDlgQorNelo::CDlgQorNelo");
    // Cleared at the start and wiped again in the destructor, so the device list never holds stray
    // memory before it is filled.
    ZeroMemory(m_DevList, sizeof(m_DevList));
    // LR_SHARED leaves the icon owned by the system, which is why the destructor does not destroy
    // m_hIcon.
    m_hIcon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, 0, 0,
                                              LR_DEFAULTSIZE | LR_SHARED));
    CDlgBase::SetHelpInfoId(CString(L"nelo_win_scr_main"), CString(L"DIALOG"));
    // There is no window yet at this point, so the resolution is read from the screen's device
    // context. The band metrics and the minimum window size are derived from it.
    HDC hdc = ::GetDC(nullptr);
    m_nDpi = ::GetDeviceCaps(hdc, LOGPIXELSX);
    ::ReleaseDC(nullptr, hdc);
    m_band = MainBandMetrics::FromDpi(m_nDpi);
    InitializeCriticalSection(&m_csMonitor);
    // Manual reset and not signalled: once OnDestroy sets it, it stays set, so each thread waiting
    // on it sees the stop and not just the first one.
    m_hMonitorStop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // This event and the next are manual reset and start signalled, so a wait on them passes at
    // once until some code resets them.
    m_hNewFilesIn = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    m_hPagesStored = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    Log(L"End  :CDlgQorNelo::CDlgQorNelo");
}

CDlgQorNelo::~CDlgQorNelo()
{
    Log(L"Start:CDlgQorNelo::~CDlgQorNelo");
    if (m_hScanTask) ::CloseHandle(m_hScanTask);
    // These icons come from LoadPicture, so they belong to this object. The null checks cover a
    // dialog whose SetMainWindow never ran.
    if (m_hIconScan) ::DestroyIcon(m_hIconScan);
    if (m_hIconScanOff) ::DestroyIcon(m_hIconScanOff);
    for (HICON& h : m_hIconBattery)
        if (h) ::DestroyIcon(h);
    m_brushBand.DeleteObject();
    m_brushScanBand.DeleteObject();
    m_brushFace.DeleteObject();
    // SecureZeroMemory is used because the compiler may drop a plain ZeroMemory on memory that is
    // not read again.
    SecureZeroMemory(m_DevList, sizeof(m_DevList));
    // The threads must have ended before the events are closed and the critical section is deleted
    // below. OnDestroy calls this too, so it has to tolerate a second call; here it covers a
    // dialog whose window was never created.
    StopMonitorThreads();
    if (m_hMonitorStop) ::CloseHandle(m_hMonitorStop);
    if (m_hNewFilesIn) ::CloseHandle(m_hNewFilesIn);
    if (m_hPagesStored) ::CloseHandle(m_hPagesStored);
    DeleteCriticalSection(&m_csMonitor);
    Log(L"End  :CDlgQorNelo::~CDlgQorNelo");
}

void CDlgQorNelo::DoDataExchange(CDataExchange* pDX)
{
    CDlgBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BTN_SCAN, m_btnScan);
    DDX_Control(pDX, IDC_STATIC_SCAN_ICON, m_staticScanIcon);
    DDX_Control(pDX, IDC_BTN_CONNECT, m_btnConnect);
    DDX_Control(pDX, IDC_BTN_EXPORT, m_btnExport);
    DDX_Control(pDX, IDC_BTN_THUMB_VIEW, m_btnThumbView);
    DDX_Control(pDX, IDC_BTN_LIST_VIEW, m_btnListView);
    DDX_Control(pDX, IDC_BTN_SCANOPT, m_btnScanopt);
    DDX_Control(pDX, IDC_BTN_HELP, m_btnHelp);
    DDX_Control(pDX, IDC_BTN_SORT, m_btnSort);
    DDX_Control(pDX, IDC_EDT_SEARCH, m_editSearch);
    DDX_Control(pDX, IDC_CMB_SORTVALUE, m_cmbSortValue);
    // These strings reach the screen only through UpdateData(FALSE), so code that changes one of
    // them has to call that afterwards.
    DDX_Text(pDX, IDC_STATIC_ITEM_COUNT, m_strItemCount);
    DDX_Text(pDX, IDC_STATIC_SELECT_COUNT, m_strSelectCount);
    DDX_Text(pDX, IDC_STATIC_BATTERY_TEXT, m_strBattery);
    DDX_Control(pDX, IDC_STATIC_BATTERY_ICON, m_staticBattery);
}

// ---- creation and start-up ----------------------------------------------------------

int CDlgQorNelo::OnCreate(LPCREATESTRUCTW pcs)
{
    Log(L"Start:CDlgQorNelo::OnCreate");
    if (CDlgBase::OnCreate(pcs) == -1) {
        Log(L"End  :CDlgQorNelo::OnCreate");
        return -1;
    }
    // Deleting a null pointer does nothing, so this serves a failed allocation as well as a failed
    // Create. The pointers are cleared because the destructor and other methods test them, and the
    // returned -1 makes the window creation fail.
    auto fail = [this]() {
        delete m_pListCtrl;
        delete m_pThumbnailView;
        m_pListCtrl = nullptr;
        m_pThumbnailView = nullptr;
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::OnCreate m_pListCtrl->Create() is Failed");
        return -1;
    };
    // WM_CREATE arrives before the dialog manager makes the template's controls, so both views
    // already exist when OnInitDialog runs. They start with an empty rectangle and get their place
    // from OnSize.
    m_pThumbnailView = new (std::nothrow) CQorNeloThumbView;
    m_pListCtrl = new (std::nothrow) CQorNeloListCtrl;
    if (!m_pThumbnailView || !m_pListCtrl) return fail();
    CRect rcEmpty;
    if (!m_pThumbnailView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rcEmpty, this, 1))
        return fail();
    if (!m_pListCtrl->Create(WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP | LVS_REPORT, rcEmpty, this, 0))
        return fail();
    m_pListCtrl->InitListCtrl();
    Log(L"End  :CDlgQorNelo::OnCreate");
    return 0;
}

// Fills m_sizes, from which OnSize computes the layout, so it has to run while the controls still
// have their template size. A control that is not found is recorded as 0 by 0.
void CDlgQorNelo::GetControlSize()
{
    Log(L"Start:CDlgQorNelo::GetControlSize");
    for (int id : kMeasured) {
        CRect rc;
        if (HWND h = ::GetDlgItem(m_hWnd, id)) {
            ::GetWindowRect(h, &rc);
            ScreenToClient(&rc);
        }
        m_sizes[id] = { rc.Width(), rc.Height() };
    }
    // Fixed pixel sizes, equal to those at which SetMainWindow loads the scan and battery
    // pictures; change both places together.
    m_sizes[IDC_BTN_SCAN] = { 102, 25 };
    m_sizes[IDC_STATIC_BATTERY_ICON] = { 24, 24 };
    Log(L"End  :CDlgQorNelo::GetControlSize");
}

BOOL CDlgQorNelo::OnInitDialog()
{
    Log(L"Start:CDlgQorNelo::OnInitDialog");
    CDlgBase::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    // Has to come before SetMainWindow, which takes the sort key, sort order and view mode from
    // g_Cfg.
    g_CfgMgr.LoadConfig(&g_Cfg);
    // Posted, not sent, so the handler runs from the message queue and not in the middle of this
    // set-up.
    PostMessage(WM_CHECK_START_PARAM, 0, 0);
    // A zero width or height means that no usable size is stored, so the current client size takes
    // its place.
    if (g_Cfg.nWidth == 0 || g_Cfg.nHeight == 0) {
        CRect rc;
        GetClientRect(&rc);
        g_Cfg.nWidth = rc.Width();
        g_Cfg.nHeight = rc.Height();
    }
    m_brushBand.CreateSolidBrush(RGB(128, 128, 128));
    m_brushScanBand.CreateSolidBrush(RGB(220, 220, 220));
    m_brushFace.CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    GetControlSize();
    if (m_menuMain.LoadMenu(IDR_MAIN_MENU)) ::SetMenu(m_hWnd, m_menuMain);
    SetMainWindow();
    // With more than six documents the "Loading..." text set by SetMainWindow stays in place for
    // now.
    if (m_arrFileInfo.GetSize() <= 6) UpdateSelectInfo();

    // The smallest window is the thumbnail view's minimum plus margins and bands, given for 96 dpi
    // and scaled term by term with integer division. At 96 dpi this adds 8 + 5 = 13 to the width
    // and 38 + 20 + 90 + 60 = 208 to the height. At 144 dpi it adds 12 + 7 = 19 and 57 + 30 + 135
    // + 90 = 312, where 7.5 was cut to 7.
    const int d = m_nDpi;
    int nThumbMinW = m_pThumbnailView ? m_pThumbnailView->m_nMinWidth : 0;
    int nThumbMinH = m_pThumbnailView ? m_pThumbnailView->m_nMinHeight : 0;
    m_nMinTrackWidth = nThumbMinW + 2 * (d * 4 / 96) + d * 5 / 96;
    m_nMinTrackHeight = nThumbMinH + d * 38 / 96 + d * 20 / 96 + 3 * (d * 30 / 96) + d * 60 / 96;

    UpdateUiByConnect();
    Log(L"Start:CDlgQorNelo::BeginMonitorScanner");
    // Fires every 200 ms, and timer 104 below every 30 seconds. The returned ids are kept because
    // OnDestroy kills the timers through them; 0 means not running.
    m_nTimerMonitorScanner = SetTimer(103, 200);
    Log(L"End  :CDlgQorNelo::BeginMonitorScanner");
    Log(L"Start:CDlgQorNelo::BeginMonitorConnectionAlive");
    m_nTimerConnectionAlive = SetTimer(104, 30000);
    Log(L"End  :CDlgQorNelo::BeginMonitorConnectionAlive");
    m_hAccel = ::LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAIN_ACCEL));
    UpdateData(FALSE);
    // The documents after the first ten go into the list on a worker thread.
    m_pGetImageThread = StartFiller(&CDlgQorNelo::GetImageThread, m_arrFileInfo, kFirstItems);
    Log(L"End  :CDlgQorNelo::OnInitDialog");
    return TRUE;
}

// Expects a loaded g_Cfg and both views to exist. It first fills the list, then the sort box,
// pictures and tooltips, and shows the stored view last, since that step depends on the item
// count.
void CDlgQorNelo::SetMainWindow()
{
    Log(L"Start:CDlgQorNelo::SetMainWindow");
    DeleteAllAutoDeleteData();
    m_arrFileInfo.RemoveAll();
    GetFiles(&m_arrFileInfo, CString(), 1);
    // The order has to be settled here: AddFirstItems shows the start of this array and
    // GetImageThread later goes on from index kFirstItems, so sorting in between would repeat or
    // skip documents.
    SortFileInfo(m_arrFileInfo);
    AddFirstItems(m_arrFileInfo);
    // The thumbnail view works on the list control's items, so the list must exist and be filled
    // even while it is hidden.
    m_pThumbnailView->m_pItemList = m_pListCtrl;

    for (const SortEntry& e : kSortEntries) {
        CString s;
        s.LoadString(e.nString);
        // The key is attached to the index that AddString returned, so StorePosition can read the
        // key back from the selected row.
        m_cmbSortValue.SetItemData(m_cmbSortValue.AddString(s), static_cast<DWORD_PTR>(e.nKey));
    }
    // Needs the rows added above, since it selects one of them.
    UpdateSortValue(g_Cfg.nSortOrder, g_Cfg.nSortKey);
    m_pListCtrl->m_nSortColumn = g_Cfg.nSortKey;
    m_pListCtrl->m_bSortAscending = g_Cfg.nSortOrder;
    SetFileEditMenu(FALSE);
    SetUndoMenu(FALSE);

    m_hIconScan = LoadPicture(IDI_SCAN, 102, 25);
    m_hIconScanOff = LoadPicture(IDI_SCAN_OFF, 102, 25);
    for (int i = 0; i < 10; ++i) m_hIconBattery[i] = LoadPicture(kBatteryIcons[i], 24, 24);
    m_btnScan.SetIcon(m_hIconScan);
    m_staticScanIcon.SetIcon(m_hIconScanOff);
    m_btnConnect.SetButtonInfo(IDI_CONNECT, IDS_CAPTION_CONNECT, 32, 32);
    m_btnExport.SetButtonInfo(IDI_EXPORT, IDS_CAPTION_EXPORT, 32, 32);
    m_btnThumbView.SetButtonInfo(IDI_THUMB_VIEW, 0, 16, 16);
    m_btnListView.SetButtonInfo(IDI_LIST_VIEW, 0, 16, 16);
    m_btnScanopt.SetButtonInfo(IDI_SETTINGS, IDS_CAPTION_SETTINGS, 32, 32);
    m_btnHelp.SetButtonInfo(IDI_HELP, IDS_CAPTION_HELP, 32, 32);
    m_btnSort.m_bLatched = 0;

    // The hint is ordinary text in the edit box. OnCtlColor recognises it by comparing the box's
    // text with this string, so the string must be loaded first and shown unchanged.
    m_strSearchHint.LoadString(IDS_SEARCH_HINT);
    m_editSearch.SetWindowText(m_strSearchHint);

    m_pToolTip = new (std::nothrow) CToolTipCtrl;
    // The window runs without tooltips if the control can't be made, so other code tests
    // m_pToolTip before using it.
    if (m_pToolTip && !m_pToolTip->Create(this)) {
        delete m_pToolTip;
        m_pToolTip = nullptr;
    }
    if (m_pToolTip) {
        m_pToolTip->Activate(TRUE);
        // Setting a maximum width also lets the tooltip break its text into several lines.
        m_pToolTip->SendMessage(TTM_SETMAXTIPWIDTH, 0, 1000);
        struct Tip { int nId; UINT nString; } tips[] = {
            { IDC_BTN_SCAN, IDS_TIP_SCAN }, { IDC_BTN_CONNECT, IDS_TIP_CONNECT }, { IDC_BTN_EXPORT, IDS_TIP_EXPORT },
            { IDC_BTN_LIST_VIEW, IDS_TIP_LIST_VIEW }, { IDC_BTN_THUMB_VIEW, IDS_TIP_THUMB_VIEW },
            { IDC_BTN_SCANOPT, IDS_TIP_SETTINGS }, { IDC_BTN_HELP, IDS_TIP_HELP }, { IDC_BTN_SORT, IDS_TIP_SORT },
            { IDC_CMB_SORTVALUE, IDS_TIP_SORT_VALUE }, { IDC_EDT_SEARCH, IDS_TIP_SEARCH }, { IDC_STATIC_SCANNER_NAME, 0 },
        };
        for (const Tip& t : tips) {
            CString s;
            if (t.nString) s.LoadString(t.nString);
            TTTOOLINFOW ti = { sizeof(ti) };
            // With TTF_IDISHWND the tool is a whole control, identified by its window handle in
            // uId, so no rectangle needs updating when OnSize moves the control.
            ti.uFlags = TTF_IDISHWND;
            ti.hwnd = m_hWnd;
            ti.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(m_hWnd, t.nId));
            // The pointer into the local string is enough, because the tooltip control copies the
            // text while it handles the message.
            ti.lpszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(s));
            m_pToolTip->SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        }
    }

    int nDocs = m_pListCtrl->GetItemCount();
    m_menuMain.EnableMenuItem(ID_EDIT_SELECTALL, MF_BYCOMMAND | (nDocs > 0 ? MF_ENABLED : MF_GRAYED));
    // The menu check, the latched button, m_nViewMode and the visible view must agree, so both
    // branches set all four.
    if (g_Cfg.nViewMode) {
        m_menuMain.CheckMenuItem(ID_VIEW_LIST, MF_BYCOMMAND | MF_CHECKED);
        m_nViewMode = 1;
        m_btnListView.m_bLatched = 1;
        if (nDocs > 0) {
            m_pListCtrl->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_pListCtrl->SetFocus();
        }
        m_pThumbnailView->ShowWindow(SW_HIDE);
        m_pListCtrl->ShowWindow(SW_SHOW);
    } else {
        m_menuMain.CheckMenuItem(ID_VIEW_THUMBNAIL, MF_BYCOMMAND | MF_CHECKED);
        m_nViewMode = 0;
        m_btnThumbView.m_bLatched = 1;
        if (nDocs > 0) {
            // The selection is made in the hidden list here too, because counts and menu states
            // are read from the list in both view modes.
            m_pListCtrl->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_pThumbnailView->SetFocus();
        }
        m_pThumbnailView->ShowWindow(SW_SHOW);
        m_pListCtrl->ShowWindow(SW_HIDE);
    }
    m_editSearch.SetLimitText(220);
    // Stays until UpdateSelectInfo replaces it with the real count.
    m_strItemCount = L"Loading...";
    m_strSelectCount.Format(static_cast<UINT>(IDS_SELECT_COUNT), 0);
    Log(L"End  :CDlgQorNelo::SetMainWindow");
}

// ---- list state: counts, menus and sort -------------------------------------------------

void CDlgQorNelo::UpdateSelectInfo()
{
    // Both counts come from the list control, whichever view is shown, and are 0 once the list is
    // gone.
    int n = m_pListCtrl ? m_pListCtrl->GetItemCount() : 0;
    int s = m_pListCtrl ? static_cast<int>(m_pListCtrl->GetSelectedCount()) : 0;
    m_menuMain.EnableMenuItem(ID_EDIT_SELECTALL, MF_BYCOMMAND | (n > 0 ? MF_ENABLED : MF_GRAYED));
    // The cast to UINT picks the Format overload that loads the format text from the string table.
    m_strItemCount.Format(static_cast<UINT>(IDS_ITEM_COUNT), n);
    m_strSelectCount.Format(static_cast<UINT>(IDS_SELECT_COUNT), s);
    m_btnExport.EnableWindow(s > 0);
    // Export and delete work on one or more documents, rename and preview on exactly one. With two
    // selected, the first pair is enabled and the second greyed.
    UINT nAny = MF_BYCOMMAND | (s > 0 ? MF_ENABLED : MF_GRAYED);
    UINT nOne = MF_BYCOMMAND | (s == 1 ? MF_ENABLED : MF_GRAYED);
    m_menuMain.EnableMenuItem(ID_FILE_EXPORT, nAny);
    m_menuMain.EnableMenuItem(ID_FILE_DELETE, nAny);
    m_menuMain.EnableMenuItem(ID_FILE_RENAME, nOne);
    m_menuMain.EnableMenuItem(ID_FILE_OPEN_PREVIEW, nOne);
    UpdateData(FALSE);
}

void CDlgQorNelo::SetFileEditMenu(BOOL bEnable)
{
    Log(L"Start:CDlgQorNelo::SetFileEditMenu");
    UINT n = MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED);
    m_menuMain.EnableMenuItem(ID_EDIT_CUT_NAME, n);
    m_menuMain.EnableMenuItem(ID_EDIT_COPY_NAME, n);
    m_menuMain.EnableMenuItem(ID_EDIT_PASTE_NAME, n);
    Log(L"End  :CDlgQorNelo::SetFileEditMenu");
}

void CDlgQorNelo::SetUndoMenu(BOOL bEnable)
{
    Log(L"Start:CDlgQorNelo::SetUndoMenu");
    m_menuMain.EnableMenuItem(ID_EDIT_UNDO_FILE, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
    Log(L"End  :CDlgQorNelo::SetUndoMenu");
}

void CDlgQorNelo::UpdateSortValue(int nAscending, int nColumn)
{
    Log(L"Start:CDlgQorNelo::UpdateSortValue");
    m_nSortOrder = nAscending;
    m_btnSort.SetButtonInfo(nAscending ? IDI_SORT_ASCENDING : IDI_SORT_DESCENDING, 0, 16, 16);
    m_btnSort.Invalidate();
    m_btnSort.UpdateWindow();
    UINT nCheck = ID_SORT_CREATE_TIME;
    // Row i is taken to be entry i of the table, which holds because SetMainWindow adds the rows
    // in table order. Key 2, for instance, selects row 2, while key 0 selects row 1. An unknown
    // key leaves the box as it is and checks the creation time item.
    for (int i = 0; i < 5; ++i) {
        if (kSortEntries[i].nKey == nColumn) {
            m_cmbSortValue.SetCurSel(i);
            nCheck = kSortEntries[i].nMenu;
        }
    }
    for (UINT id : kSortMenus) m_menuMain.CheckMenuItem(id, MF_BYCOMMAND | (id == nCheck ? MF_CHECKED : MF_UNCHECKED));
    Log(L"End  :CDlgQorNelo::UpdateSortValue");
}

// Returns a negative, zero or positive result for a before, equal to or after b in the chosen
// direction. Equal values and unknown keys fall back to the name, in the same direction.
int CDlgQorNelo::CompareFileInfo(const QORNeloFile_File_Properties_struct& a,
                                 const QORNeloFile_File_Properties_struct& b, int nSortKey, int nAscending)
{
    auto byName = [&]() { return nAscending ? CompareNames(a.strFileName, b.strFileName)
                                            : CompareNames(b.strFileName, a.strFileName); };
    // Reduces a 64-bit difference to its sign. A plain cast to int could lose the high bits: a
    // difference of 4294967296 would become 0 and look equal.
    auto sign = [](long long d) { return d > 0 ? 1 : d < 0 ? -1 : 0; };
    int r = 0;
    switch (nSortKey) {
    case 0:
        return byName();
    case 1: r = sign(static_cast<long long>(a.tCreated - b.tCreated)); break;
    case 2: r = sign(static_cast<long long>(a.nFileSize) - b.nFileSize); break;
    case 3: r = sign(static_cast<long long>(a.nPageCount) - b.nPageCount); break;
    case 4:
        r = nAscending ? CompareNames(TypeText(a.nFileType), TypeText(b.nFileType))
                       : CompareNames(TypeText(b.nFileType), TypeText(a.nFileType));
        break;
    default:
        return byName();
    }
    // Keys 0 and 4 have already swapped their arguments for descending order, so only the numeric
    // keys are negated. For sizes 300 and 200, ascending gives 1, and descending turns that into
    // -1, putting 300 first.
    if (nSortKey >= 1 && nSortKey <= 3 && !nAscending) r = -r;
    return r != 0 ? r : byName();
}

void CDlgQorNelo::SortFileInfo(CQorNeloFilePropertiesArray& arr)
{
    if (arr.GetSize() < 2) return;
    // Copied once, so that every comparison of this sort uses the same key and direction; a change
    // in between would break the consistent order std::stable_sort requires.
    const int nKey = g_Cfg.nSortKey, nAscending = g_Cfg.nSortOrder;
    QORNeloFile_File_Properties_struct* p = arr.GetData();
    std::stable_sort(p, p + arr.GetSize(),
                     [nKey, nAscending](const QORNeloFile_File_Properties_struct& a,
                                        const QORNeloFile_File_Properties_struct& b) {
                         // The comparison must be strict: equal entries have to give false, so the
                         // test is < 0 and not <= 0.
                         return CompareFileInfo(a, b, nKey, nAscending) < 0;
                     });
}

// ---- layout and drawing -------------------------------------------------------------------

void CDlgQorNelo::OnSize(UINT nType, int cx, int cy)
{
    CDlgBase::OnSize(nType, cx, cy);
    // One size message is passed over without a layout. Later ones rely on m_sizes, which
    // GetControlSize fills in OnInitDialog.
    if (m_bFirstSize) {
        m_bFirstSize = 0;
        return;
    }
    MainLayout layout = ComputeMainLayout(m_band, m_sizes, cx, cy);
    for (const auto& c : layout.controls) {
        if (HWND h = ::GetDlgItem(m_hWnd, c.first))
            ::MoveWindow(h, c.second.left, c.second.top, c.second.right - c.second.left, c.second.bottom - c.second.top,
                         TRUE);
    }
    // Both views get the same rectangle, the hidden one too, so switching the view mode needs no
    // new layout.
    const RECT& rv = layout.rcViews;
    if (m_pListCtrl && m_pListCtrl->m_hWnd) m_pListCtrl->MoveWindow(&rv);
    if (m_pThumbnailView && m_pThumbnailView->m_hWnd) m_pThumbnailView->MoveWindow(&rv);
    UpdateData(FALSE);
    InvalidateRect(&layout.rcToolbarPanel, TRUE);
    InvalidateRect(&layout.rcSortBand, TRUE);
    InvalidateRect(&layout.rcScanBand, TRUE);
    InvalidateRect(&layout.rcStatusBar, TRUE);
}

// Moves the dragged edge back and leaves the opposite one fixed, so the window does not shift.
// With a minimum of 600, dragging the left edge to give 300 to 800 sets left to 800 - 600 = 200.
// For a corner, width and height are corrected separately.
void CDlgQorNelo::OnSizing(UINT fwSide, LPRECT pRect)
{
    if (pRect->right - pRect->left < m_nMinTrackWidth) {
        if (fwSide == WMSZ_LEFT || fwSide == WMSZ_TOPLEFT || fwSide == WMSZ_BOTTOMLEFT)
            pRect->left = pRect->right - m_nMinTrackWidth;
        else if (fwSide == WMSZ_RIGHT || fwSide == WMSZ_TOPRIGHT || fwSide == WMSZ_BOTTOMRIGHT)
            pRect->right = pRect->left + m_nMinTrackWidth;
    }
    if (pRect->bottom - pRect->top < m_nMinTrackHeight) {
        if (fwSide == WMSZ_TOP || fwSide == WMSZ_TOPLEFT || fwSide == WMSZ_TOPRIGHT)
            pRect->top = pRect->bottom - m_nMinTrackHeight;
        else if (fwSide == WMSZ_BOTTOM || fwSide == WMSZ_BOTTOMLEFT || fwSide == WMSZ_BOTTOMRIGHT)
            pRect->bottom = pRect->top + m_nMinTrackHeight;
    }
}

void CDlgQorNelo::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDlgBase::OnShowWindow(bShow, nStatus);
    // Placing the window below can show it and so bring a nested call, which this flag ends at
    // once.
    if (m_bPlacing) return;
    Log(L"Start:CDlgQorNelo::OnShowWindow");
    m_bPlacing = TRUE;
    // The minimum sizes come from OnInitDialog, so they are known before a dialog is shown.
    MainPlacement p = ComputeShowPlacement(g_Cfg, m_nMinTrackWidth, m_nMinTrackHeight);
    int w = p.rc.right - p.rc.left, h = p.rc.bottom - p.rc.top;
    if (p.bMaximized) {
        WINDOWPLACEMENT wp = {};
        // This call also fills in the structure's length, which SetWindowPlacement requires.
        GetWindowPlacement(&wp);
        wp.rcNormalPosition = p.rc;
        wp.showCmd = SW_SHOWMAXIMIZED;
        ::SetWindowPlacement(m_hWnd, &wp);
    } else {
        SetWindowPos(nullptr, p.rc.left, p.rc.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    m_bPlacing = FALSE;
    Log(L"End  :CDlgQorNelo::OnShowWindow");
}

void CDlgQorNelo::StorePosition()
{
    Log(L"Start:CDlgQorNelo::StorePosition");
    WINDOWPLACEMENT wp = {};
    GetWindowPlacement(&wp);
    // rcNormalPosition is the restored rectangle even while the window is maximized, so the
    // full-screen size does not overwrite the normal one. The maximized state is stored separately
    // below.
    ComputeStoredPosition(wp.rcNormalPosition, &g_Cfg);
    g_Cfg.nMaximized = ::IsZoomed(m_hWnd) ? 1 : 0;
    g_Cfg.nSortOrder = m_nSortOrder;
    int nSel = m_cmbSortValue.GetCurSel();
    // The row's item data is the sort key. Without a selection the key already in g_Cfg is kept.
    if (nSel >= 0) g_Cfg.nSortKey = static_cast<int>(m_cmbSortValue.GetItemData(nSel));
    g_Cfg.nViewMode = m_nViewMode;
    // Widths can be read only while the list window exists, so this method has to run before the
    // list is deleted.
    if (m_pListCtrl && m_pListCtrl->m_hWnd)
        for (int i = 0; i < 5; ++i) g_Cfg.nColumnWidth[i] = m_pListCtrl->GetColumnWidth(i);
    if (!g_CfgMgr.SaveMainWindowConfig(g_Cfg))
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::StorePosition  SaveMainWindowConfig failed");
    Log(L"End  :CDlgQorNelo::StorePosition");
}

void CDlgQorNelo::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
        int cxIcon = ::GetSystemMetrics(SM_CXICON), cyIcon = ::GetSystemMetrics(SM_CYICON);
        CRect rc;
        GetClientRect(&rc);
        // Centres the icon and rounds an odd gap up: a client width of 37 with a 32 pixel icon
        // gives (37 - 32 + 1) / 2 = 3.
        dc.DrawIcon((rc.Width() - cxIcon + 1) / 2, (rc.Height() - cyIcon + 1) / 2, m_hIcon);
    } else {
        // Default processing has to run, since it validates the window; without that WM_PAINT
        // would keep coming.
        Default();
    }
}

BOOL CDlgQorNelo::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased without filling it, so it does not flash behind the
    // controls on a redraw.
    return TRUE;
}

HCURSOR CDlgQorNelo::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

// Sets the text colour and returns the brush for a control's background. Windows uses the brush
// after this returns, so the brushes are members that live until the destructor, not locals.
HBRUSH CDlgQorNelo::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    HBRUSH hbr = CDlgBase::OnCtlColor(pDC, pWnd, nCtlColor);
    int nId = pWnd ? ::GetDlgCtrlID(pWnd->m_hWnd) : 0;
    if (nId == IDC_EDT_SEARCH) {
        CString s;
        pWnd->GetWindowText(s);
        // Grey marks the hint; other text keeps the colour set by the base class.
        if (s == m_strSearchHint) {
            pDC->SetTextColor(RGB(128, 128, 128));
            pDC->SetBkMode(TRANSPARENT);
        }
    }
    if (nId == IDC_STATIC_SORT_LABEL) pDC->SetTextColor(RGB(255, 255, 255));
    if (nId == IDC_STATIC_BATTERY_TEXT) {
        CQorNeloApp* pApp = QorNeloApp();
        // Compares the first 14 characters of the model name, so longer names with the same start
        // match too. A negative level gets no colour here, 9 is drawn red and 10 black.
        if (pApp && pApp->m_bWifiConnect && m_nBatteryLevel >= 0 && wcsncmp(pApp->m_DevInfo.szModel, L"Veltrano Ro310", 14) == 0) {
            pDC->SetTextColor(m_nBatteryLevel < 10 ? RGB(255, 0, 0) : RGB(0, 0, 0));
            pDC->SetBkMode(TRANSPARENT);
        }
    }
    if (nCtlColor == CTLCOLOR_BTN || nCtlColor == CTLCOLOR_DLG) return m_brushFace;
    // CTLCOLOR_STATIC is the highest of these codes, so the remaining control types all come here
    // and the control id decides. Ids not listed keep the base class brush.
    if (nCtlColor <= CTLCOLOR_STATIC) {
        pDC->SetBkMode(TRANSPARENT);
        switch (nId) {
        case IDC_STATIC_SORT_BAND: case IDC_STATIC_SORT_LABEL:
            return m_brushBand;
        case IDC_STATIC_SCAN_BAND:
            return m_brushScanBand;
        case IDC_STATIC_VIEW_CAPTION: case IDC_STATIC_STATUS_BAR: case IDC_STATIC_CONNECT_LABEL:
        case IDC_STATIC_SCANNER_NAME: case IDC_STATIC_CONNECT_STATE: case IDC_STATIC_ITEM_COUNT:
        case IDC_STATIC_SELECT_COUNT: case IDC_STATIC_BATTERY_TEXT:
            return m_brushFace;
        default:
            break;
        }
    }
    return hbr;
}

void CDlgQorNelo::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CDlgBase::OnActivate(nState, pWndOther, bMinimized);
    // Only activation goes on to set the focus and redraw the window with its children.
    if (nState == WA_INACTIVE) return;
    if (m_pThumbnailView && m_pThumbnailView->m_hWnd && m_pThumbnailView->m_bFirstFocus) m_pThumbnailView->SetFocus();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// ---- keyboard and mouse -----------------------------------------------------------------

CWnd* CDlgQorNelo::ActiveView() const
{
    // The result can be null before OnCreate and after OnDestroy, so callers test it.
    return m_nViewMode == 1 ? static_cast<CWnd*>(m_pListCtrl) : static_cast<CWnd*>(m_pThumbnailView);
}

int CDlgQorNelo::DocumentCount() const
{
    return m_pListCtrl && m_pListCtrl->m_hWnd ? m_pListCtrl->GetItemCount() : 0;
}

BOOL CDlgQorNelo::IsInView(HWND hWnd) const
{
    // Child windows count as well, so a name edit box inside a view is treated as part of that
    // view.
    for (CWnd* p : { static_cast<CWnd*>(m_pListCtrl), static_cast<CWnd*>(m_pThumbnailView) })
        if (p && p->m_hWnd && hWnd && (hWnd == p->m_hWnd || ::IsChild(p->m_hWnd, hWnd))) return TRUE;
    return FALSE;
}

// The two views report an edit differently: the list's edit control must exist and hold the focus,
// while the thumbnail view keeps a flag. PreTranslateMessage uses this to leave keys to the edit
// box.
BOOL CDlgQorNelo::IsEditingFileName()
{
    if (m_nViewMode == 1) {
        if (!m_pListCtrl || !m_pListCtrl->m_hWnd) return FALSE;
        HWND hEdit = ListView_GetEditControl(m_pListCtrl->m_hWnd);
        return hEdit && hEdit == ::GetFocus();
    }
    return m_pThumbnailView && m_pThumbnailView->m_titleEdit.m_bEditing;
}

void CDlgQorNelo::EndFileNameEdit(BOOL bAccept, int nItem)
{
    if (m_pThumbnailView) m_pThumbnailView->EndFileNameEdit(bAccept, nItem);
    // Cut, copy and paste here apply to a file name being edited, so they go grey when the edit
    // ends.
    m_menuMain.EnableMenuItem(ID_EDIT_CUT_NAME, MF_BYCOMMAND | MF_GRAYED);
    m_menuMain.EnableMenuItem(ID_EDIT_COPY_NAME, MF_BYCOMMAND | MF_GRAYED);
    m_menuMain.EnableMenuItem(ID_EDIT_PASTE_NAME, MF_BYCOMMAND | MF_GRAYED);
}

// Tab goes round search box, active view, scan button and back; Shift+Tab goes the other way. The
// view is skipped without documents and the scan button when disabled or hidden. TRUE means the
// key is used up, even if the focus had nowhere to go.
BOOL CDlgQorNelo::HandleTab(HWND hFocus, BOOL bShift)
{
    CWnd* pView = ActiveView();
    BOOL bDocs = DocumentCount() > 0 && pView && pView->m_hWnd;
    BOOL bScan = m_btnScan.m_hWnd && m_btnScan.IsWindowEnabled() && m_btnScan.IsWindowVisible();
    auto focus = [](HWND h) { ::SetFocus(h); return TRUE; };
    if (hFocus == m_editSearch.m_hWnd) {
        if (!bShift) return bDocs ? focus(pView->m_hWnd) : FALSE;
        if (bScan) return focus(m_btnScan.m_hWnd);
        return bDocs ? focus(pView->m_hWnd) : TRUE;
    }
    if (IsInView(hFocus)) {
        if (bShift) return focus(m_editSearch.m_hWnd);
        // Without a usable scan button the ring closes directly to the search box.
        return focus(bScan ? m_btnScan.m_hWnd : m_editSearch.m_hWnd);
    }
    if (hFocus == m_btnScan.m_hWnd) {
        if (!bShift) return focus(m_editSearch.m_hWnd);
        return bDocs ? focus(pView->m_hWnd) : TRUE;
    }
    return FALSE;
}

// TRUE ends the message here and FALSE lets it go on to its window. The base class, with its usual
// dialog keys, is reached only for Delete in the search box, so Tab, Enter and the accelerators
// have to be handled in this method.
BOOL CDlgQorNelo::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F1) return TRUE;
    if (pMsg->message == WM_MOUSEMOVE && m_pToolTip && m_pToolTip->m_hWnd) {
        // The tooltip gets a copy addressed to the window found under the mouse, with the point
        // converted to that window's coordinates, because its tools are matched by window handle.
        // The original message stays unchanged for normal delivery.
        MSG copy = *pMsg;
        POINT pt = pMsg->pt;
        HWND hUnder = reinterpret_cast<HWND>(m_pToolTip->SendMessage(TTM_WINDOWFROMPOINT, 0, reinterpret_cast<LPARAM>(&pt)));
        if (hUnder) {
            copy.hwnd = hUnder;
            ::ScreenToClient(hUnder, &pt);
            copy.lParam = MAKELPARAM(pt.x, pt.y);
        }
        m_pToolTip->RelayEvent(&copy);
    } else if (pMsg->message == WM_RBUTTONDOWN && pMsg->hwnd == m_editSearch.m_hWnd) {
        return TRUE;
    }
    if (pMsg->message == WM_MOUSEACTIVATE && IsEditingFileName()) return FALSE;
    if (pMsg->message == WM_KEYDOWN) {
        HWND hTarget = pMsg->hwnd;
        switch (pMsg->wParam) {
        case VK_TAB:
            if (IsEditingFileName()) return TRUE;
            if (HandleTab(hTarget, ::GetKeyState(VK_SHIFT) < 0)) return TRUE;
            break;
        case VK_RETURN:
            // Enter belongs to the view, which may open a document or finish a name edit, so it is
            // passed on before the cases below consume it.
            if (IsInView(hTarget)) return FALSE;
            if (hTarget == m_editSearch.m_hWnd || hTarget == m_cmbSortValue.m_hWnd ||
                (m_cmbSortValue.m_hWnd && ::IsChild(m_cmbSortValue.m_hWnd, hTarget)))
                return TRUE;
            if (hTarget == m_btnScan.m_hWnd) {
                OnBnClickedBtnScan();
                return TRUE;
            }
            return IsEditingFileName() ? FALSE : TRUE;
        case VK_DELETE:
            // Returns before the accelerator lookup below, so Delete edits the search text and is
            // not taken as a command on the selected documents.
            if (hTarget == m_editSearch.m_hWnd) return CDlgBase::PreTranslateMessage(pMsg);
            if (IsEditingFileName()) return FALSE;
            break;
        case VK_ESCAPE: case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
            if (IsEditingFileName()) return FALSE;
            break;
        default:
            break;
        }
    }
    // While a name is edited no accelerator may fire, or typing and editing keys could run
    // commands on the documents.
    if (IsEditingFileName()) return FALSE;
    return m_hAccel && ::TranslateAcceleratorW(m_hWnd, m_hAccel, pMsg) ? TRUE : FALSE;
}

// ---- closing ---------------------------------------------------------------------------

BOOL CDlgQorNelo::SettleOpenPreview()
{
    if (!m_pPreviewDlg || !m_pPreviewDlg->m_hWnd || !m_pPreviewDlg->m_pPageView || !m_pPreviewDlg->m_pThumbView)
        return TRUE;
    if (!m_pPreviewDlg->m_bNoQuestion || !m_pPreviewDlg->m_bIdle) {
        // Brings the waiting message box or dialog to the front, so the user sees what keeps the
        // window open.
        if (CWnd* pPopup = m_pPreviewDlg->GetLastActivePopup()) pPopup->SetForegroundWindow();
        return FALSE;
    }
    // One deleted or rotated page is enough to bring the preview forward, so the search stops at
    // the first one found.
    for (INT_PTR i = m_pPreviewDlg->m_arrayImageInfo.GetSize() - 1; i >= 0; --i) {
        const CQorNeloImage& page = *m_pPreviewDlg->m_arrayImageInfo[i];
        if (page.m_bPageDeleted || page.m_nRotation != 0) {
            if (HWND hPreview = ::FindWindowW(L"DlgPreviewClass", nullptr)) {
                if (::IsIconic(hPreview)) ::ShowWindow(hPreview, SW_RESTORE);
                ::ShowWindow(hPreview, SW_SHOW);
                ::SetForegroundWindow(hPreview);
            }
            break;
        }
    }
    int nKeep = 0;
    // nKeep comes back as 1 when the window is to stay open; any other value lets the closing
    // continue.
    m_pPreviewDlg->SavePic(&nKeep);
    // The save started by the answer ends before the window goes on.
    return nKeep != 1;
}

void CDlgQorNelo::OnCloseWindow()
{
    Log(L"Start:CDlgQorNelo::OnCloseWindow");
    OnClose();
    Log(L"End  :CDlgQorNelo::OnCloseWindow");
}

// Nothing has been torn down when the preview refuses, so the window simply stays usable.
// Otherwise CDialog::OnOK ends the dialog, and the real cleanup follows in OnDestroy.
void CDlgQorNelo::OnClose()
{
    if (!SettleOpenPreview()) return;
    DeleteAllAutoDeleteData();
    CDialog::OnOK();
}

void CDlgQorNelo::OnDestroy()
{
    Log(L"Start:CDlgQorNelo::OnDestroy");
    // From here the idle and low-battery threads stop and a late idle disconnect is ignored.
    m_bDestroying = TRUE;
    // Wakes threads waiting on the event now, so they can wind down while the steps below run.
    if (m_hMonitorStop) ::SetEvent(m_hMonitorStop);
    // A task waiting for a password ends: the window that would ask is gone.
    if (CQorNeloApp* pApp = QorNeloApp()) pApp->ClosePasswordRequests();
    // No timer may run in a window being destroyed (timer 103 could start a scan).
    for (UINT_PTR* p : { &m_nTimerBatterySave, &m_nTimerAutoSearch, &m_nTimerAutoSearchPoll, &m_nTimerMonitorScanner,
                         &m_nTimerConnectionAlive }) {
        if (*p) {
            KillTimer(*p);
            *p = 0;
        }
    }
    // The answer is ignored, as the window can no longer be kept; the call still gives changed
    // pages a chance to be saved.
    SettleOpenPreview();
    CDlgBase::OnDestroy();
    m_bStopGetImage.store(1);
    // WM_DESTROY reaches the parent while its child windows still exist, so the sort box and the
    // column widths can be read here but not after the deletes below.
    StorePosition();
    if (m_pToolTip) {
        delete m_pToolTip;
        m_pToolTip = nullptr;
    }
    // The window forgets its fillers before it waits for them (the list frees
    // them), and starts no worker from here on (StartWorker): a scan's end
    // served meanwhile adds nothing (ShowNewFile).
    m_pGetImageThread = m_pUpdateByDbThread = m_pNewFilesThread = nullptr;
    // All workers are told to stop before the first wait, so they finish side by side and not one
    // after another.
    m_workers.RequestStopAll();
    m_workers.JoinAll();
    // The idle and low-battery threads end before the window goes; what they send meanwhile is served.
    StopMonitorThreads();
    // Deleted only now, because the workers and monitor threads that may still use the views have
    // ended.
    delete m_pListCtrl;
    m_pListCtrl = nullptr;
    delete m_pThumbnailView;
    m_pThumbnailView = nullptr;
    if (m_pPreviewDlg) {
        // Sent, not posted, so the preview has handled the stop before its object is deleted.
        if (HWND hPreview = ::FindWindowW(L"DlgPreviewClass", nullptr)) ::SendMessageW(hPreview, WM_MSG_PREVIEW_STOP, 0, 0);
        delete m_pPreviewDlg;
        m_pPreviewDlg = nullptr;
    }
    Log(L"End  :CDlgQorNelo::OnDestroy");
}

// Callers have to accept a null result, which is what they get once OnDestroy has begun. Without
// this check a new worker could start after JoinAll and use deleted views.
CWorker* CDlgQorNelo::StartWorker(WORKER_PROC pfn, LPVOID pParam, int nPriority)
{
    // A window being destroyed starts nothing more: its views are about to go.
    if (m_bDestroying) return nullptr;
    return m_workers.Start(pfn, pParam, nPriority);
}

void CDlgQorNelo::SetNotifyState(int nState)
{
    Log(L"Start:CDlgQorNelo::SetNotifyState");
    if (CQorNeloApp* pApp = QorNeloApp()) pApp->m_bNotifyState = nState;
    Log(L"End  :CDlgQorNelo::SetNotifyState");
}

BOOL CDlgQorNelo::IsScanButtonEnabled()
{
    return m_btnScan.m_hWnd && m_btnScan.IsWindowEnabled();
}

BOOL CDlgQorNelo::IsTimerPaused()
{
    // A drag-out of files, or a preview that edits or asks.
    if (m_dwDragState) return TRUE;
    // A preview object without a window does not pause the timers.
    return m_pPreviewDlg && m_pPreviewDlg->m_hWnd && (!m_pPreviewDlg->m_bIdle || m_pPreviewDlg->m_bMsgBoxShown);
}
