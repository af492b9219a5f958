/*
 * Finds scanners on the network, lists them, and connects to, disconnects from or switches to the
 * selected one. Searches are polled: a handler starts one and sets a timer, and OnTimer passes the
 * ticks to GetResponse, GetIpResponse or GetCheckResponse. Connection tasks run through the
 * application object and report back in window messages, while SetCtrlEnable keeps the dialog
 * locked behind a progress window. List row i stands for m_DevList[i], with the row for other
 * scanners last. m_nConnectMode is 0 to connect, 1 to disconnect and 2 to release one scanner for
 * another.
 */
#include "app/DlgConnect.h"
#include "app/DlgConnectIp.h"
#include "ui/DlgConnectProgress.h"
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include <cstring>
#include <cwchar>
#include <new>

#define LOG_SOURCE L".\\DlgConnect"

namespace {
const UINT kTimerSearch = 231;
const UINT kTimerIpSearch = 233;
const UINT kTimerCheck = 234;
const UINT kPollElapse = 1000;
// Five polls one second apart, so a search without an answer ends after about five seconds.
const int kMaxPolls = 5;
const UINT kBoxFlags = MB_ICONWARNING | MB_SETFOREGROUND;

// The position is the image index that GetScannerList and AddOtherRow use as a plain number, for
// example 2 for a busy desktop model and 7 to 9 for the mobile signal levels. A new icon belongs
// at the end, and the 13 in OnInitDialog goes with it.
const int kRowIcons[13] = { IDI_ROW_OTHER, IDI_ROW_DESK, IDI_ROW_DESK_BUSY, IDI_ROW_OTHER_BUSY,
                            IDI_ROW_DESK_SIGNAL_3, IDI_ROW_DESK_SIGNAL_2, IDI_ROW_DESK_SIGNAL_1,
                            IDI_ROW_MOBILE_SIGNAL_3, IDI_ROW_MOBILE_SIGNAL_2, IDI_ROW_MOBILE_SIGNAL_1,
                            IDI_ROW_MOBILE, IDI_ROW_MOBILE_BUSY, IDI_ROW_NO_SIGNAL };

void LogError(int nLine, LPCWSTR psz)
{
    CmnWriteErrorLog(LOG_SOURCE, nLine, -1, psz);
}

CString Str(UINT nId)
{
    CString s;
    s.LoadString(nId);
    return s;
}

int KindOf(const DEVINFO_EX& dev)
{
    // Compares the first 14 characters, the length of the literal, so a longer model name with the
    // same beginning is of the same kind.
    if (wcsncmp(dev.szModel, L"Veltrano Ro740", 14) == 0) return 1;
    if (wcsncmp(dev.szModel, L"Veltrano Ro310", 14) == 0) return 2;
    return 3;
}

// The first answer of a fetch, or none.
BOOL Fetch(int* pnCount, DEVINFO_EX** ppList)
{
    *pnCount = 0;
    *ppList = nullptr;
    // A successful call with no entries counts as no answer. The list stays the library's, so
    // callers copy what they want to keep.
    return VtCtlGetSearchScannerExN(pnCount, ppList) == S_OK && *pnCount > 0 && *ppList;
}

void SearchAt(int nMode, const char* pszAddress)
{
    VtCtlCancelSearchScannerExN();
    VtCtlSearchScannerExN(nMode, pszAddress, 500, 3, 5, "0000000000000000");
}
}

IMPLEMENT_DYNAMIC(CDlgConnect, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgConnect, CDlgBase)
    ON_BN_CLICKED(IDC_BTN_CONNECT_REFRESH, OnBnClickedBtnConnectRefresh)
    ON_BN_CLICKED(IDC_BTN_CONNECT_CLOSE, OnBnClickedBtnConnectClose)
    ON_BN_CLICKED(IDC_BTN_CONNECT_HELP, OnClickHelp)
    ON_NOTIFY(NM_DBLCLK, IDC_LST_CONNECT, OnNMDblclkLstConnect)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_NOTIFY_DISCONN_END, OnDisconnectEnd)
    ON_MESSAGE(WM_NOTIFY_CONN_END, OnChangeConnectEnd)
    ON_MESSAGE(WM_NOTIFY_PSWD_ERROR, OnConnectPswdError)
    ON_MESSAGE(WM_NOTIFY_DISCONN_FOR_CONNECT_END, OnDisconnectForConnectEnd)
    ON_MESSAGE(WM_CONNECT_LIST_REFRESH, OnConnectRefresh)
    ON_MESSAGE(WM_CONNECT_LIST_CLOSE, OnCloseWindowSilent)
END_MESSAGE_MAP()

CDlgConnect::CDlgConnect(CWnd* pParent) : CDlgBase(IDD_CONNECT, pParent)
{
    SecureZeroMemory(m_DevList, sizeof m_DevList);
    SecureZeroMemory(&m_IpDev, sizeof m_IpDev);
    SetHelpInfoId(CString(L"nelo_win_scr_connect"), CString(L"DIALOG"));
}

CDlgConnect::~CDlgConnect()
{
    WipeRecords();
    delete m_pRowButton;
    m_pRowButton = nullptr;
    if (m_pDlgProgress) {
        // The window goes before its object, which still receives the window's last messages.
        if (m_pDlgProgress->m_hWnd) m_pDlgProgress->DestroyWindow();
        delete m_pDlgProgress;
        m_pDlgProgress = nullptr;
    }
}

void CDlgConnect::WipeRecords()
{
    // The records hold passwords. SecureZeroMemory is used because a plain clearing of memory that
    // is not read again may be optimised away. m_pSelectedDev may point into these records, so
    // they must not be wiped while a task works with one.
    SecureZeroMemory(m_DevList, sizeof m_DevList);
    SecureZeroMemory(&m_IpDev, sizeof m_IpDev);
    m_nDevCount = 0;
}

void CDlgConnect::DoDataExchange(CDataExchange* pDX)
{
    CDlgBase::DoDataExchange(pDX);
    // Attaches m_CListWifi to the control; its window functions work from the first exchange on.
    DDX_Control(pDX, IDC_LST_CONNECT, m_CListWifi);
}

BOOL CDlgConnect::OnInitDialog()
{
    CDlgBase::OnInitDialog();
    HDC hdc = ::GetDC(nullptr);
    int nDpi = ::GetDeviceCaps(hdc, LOGPIXELSX);
    ::ReleaseDC(nullptr, hdc);
    ConnectListMetrics metrics = ConnectListMetrics::FromDpi(nDpi);
    int nIcon = metrics.nIconSize;
    m_ImageList.Create(nIcon, nIcon, ILC_COLOR32, 13, 1);
    for (int id : kRowIcons) {
        HICON h = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), IMAGE_ICON, nIcon, nIcon, 0));
        // The image list keeps its own copy of the icon, so the loaded one can be destroyed at
        // once.
        m_ImageList.Add(h);
        if (h) ::DestroyIcon(h);
    }
    m_CListWifi.SetImageList(&m_ImageList, LVSIL_SMALL);
    // The control came from the dialog template before m_CListWifi was attached, so its first
    // measuring did not reach MeasureItem. This makes it ask again.
    m_CListWifi.SetItemHeight(metrics.nItemHeight);
    m_CListWifi.InsertColumn(0, Str(IDS_LIST_HEADER), LVCFMT_LEFT, metrics.nColumnWidth);
    m_CListWifi.CreateToolTip();
    m_pRowButton = new (std::nothrow) CButton;
    if (m_pRowButton) {
        CRect rc(0, 0, metrics.nButtonWidth, metrics.nButtonHeight);
        // A child of the list, so that it scrolls and clips with the rows and its clicks go to the
        // list. It is created without WS_VISIBLE; DrawItem shows it on the selected row.
        if (m_pRowButton->Create(L"", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, rc, &m_CListWifi, IDC_BTN_CONNECT_ROW)) {
            m_pRowButton->SetFont(GetFont());
            // The low byte holds the button type. OnButonClick restores it, since the dialog
            // manager may turn a focused button into the default one.
            m_CListWifi.m_nButtonStyle = static_cast<int>(m_pRowButton->GetStyle() & 0xFF);
        } else {
            delete m_pRowButton;
            m_pRowButton = nullptr;
        }
    }
    m_CListWifi.m_pRowButton = m_pRowButton;
    m_CListWifi.m_pParentDlg = this;
    // Posted, not called: the refresh opens a progress window or a message box, which should wait
    // until this function has returned.
    PostMessage(WM_CONNECT_LIST_REFRESH);
    return FALSE;
}

int CDlgConnect::Box(HWND hOwner, UINT nString, LPCWSTR pszTopic, LPCWSTR pszInsert)
{
    BOOL bHelp = pszTopic && *pszTopic;
    // The topic has to be in place while the box is open and is reset after it. Without a topic
    // the box gets no help.
    if (bHelp) SetHelpInfoId(pszTopic, L"MSGBOX");
    int r = CmnMessageBox(hOwner, kBoxFlags, nString, pszInsert, bHelp);
    if (bHelp) SetHelpInfoId(L"", L"DIALOG");
    return r;
}

void CDlgConnect::KillTimerId(UINT_PTR& nTimer)
{
    if (nTimer) KillTimer(nTimer);
    // Zeroed even though the timer is killed: a tick already in the queue still arrives, and
    // OnTimer drops it because the member is 0.
    nTimer = 0;
}

void CDlgConnect::NotifyMain(UINT nMsg)
{
    // The message is sent, not posted, so the main window has handled it before the caller goes
    // on. Without a main window nothing happens.
    if (HWND hMain = ::FindWindowW(L"DlgQorNeloClass", nullptr)) ::SendMessageW(hMain, nMsg, 0, 0);
}

int CDlgConnect::ConnectType() const
{
    // A value other than 2 counts as 1, the connection chosen from a row; 2 is the one made by
    // address.
    return QorNeloApp()->m_nConnectType == 2 ? 2 : 1;
}

void CDlgConnect::SetConnectedState()
{
    CQorNeloApp* pApp = QorNeloApp();
    // 3 is connected and 0 is not. The values 1, searching, and 2, checking or connecting, are set
    // where those begin, so this call also ends them.
    pApp->m_nConnectState = pApp->m_bWifiConnect ? 3 : 0;
    NotifyMain(WM_NOTIFY_UPDATE_UI);
}

// ---- the list -----------------------------------------------------------------------

void CDlgConnect::DeleteRows()
{
    // The pointer is cleared together with its record because the list may draw or report a row
    // while rows are being removed, and DrawItem accepts null but not a freed record.
    for (int i = m_CListWifi.GetItemCount() - 1; i >= 0; --i) {
        delete reinterpret_cast<CONNECT_ITEM*>(m_CListWifi.GetItemData(i));
        m_CListWifi.SetItemData(i, 0);
    }
    m_CListWifi.DeleteAllItems();
}

void CDlgConnect::OnBnClickedBtnConnectRefresh()
{
    CQorNeloApp* pApp = QorNeloApp();
    // Records and rows are emptied in the same call; with one left over, row numbers and record
    // numbers would no longer match.
    WipeRecords();
    KillTimerId(m_nSearchTimer);
    VtCtlCancelSearchScannerExN();
    m_nSearchCount = m_nPollCount = 0;
    m_bFound = 0;
    DeleteRows();
    if (m_pRowButton && m_pRowButton->m_hWnd) m_pRowButton->ShowWindow(SW_HIDE);
    // The row went with DeleteRows. If the flag stayed set, GetScannerList would start at 0 - 1 =
    // -1 on the empty list.
    m_bOtherRow = 0;
    if (!CmnIsNetworkAlive()) {
        Box(m_hWnd, IDS_MSG_NETWORK_NOT_ALIVE, L"nelo_win_msg_05_004");
        LogError(__LINE__, L"Error:CDlgConnect::OnBnClickedBtnConnectRefresh Network Is Not Alive");
        return;
    }
    pApp->m_nConnectState = 1;
    NotifyMain(WM_NOTIFY_UPDATE_UI);
    SearchAt(0, "0.0.0.0");
    ++m_nSearchCount;
    m_nSearchTimer = SetTimer(kTimerSearch, kPollElapse);
    // The text comes before SetCtrlEnable, which copies it into the progress window.
    m_strStatus = Str(IDS_PROGRESS_SEARCHING);
    SetCtrlEnable(FALSE);
    m_bNewProgress = 1;
}

LRESULT CDlgConnect::OnConnectRefresh(WPARAM, LPARAM)
{
    OnBnClickedBtnConnectRefresh();
    return 0;
}

void CDlgConnect::GetResponse()
{
    // A one-shot use of the timer: it is killed here and set again below, so a slow fetch does not
    // pile up ticks.
    KillTimerId(m_nSearchTimer);
    int nCount = 0;
    DEVINFO_EX* pList = nullptr;
    BOOL bGot = Fetch(&nCount, &pList);
    ++m_nPollCount;
    if (bGot) {
        // The search ends with the first answer, but the ticks go on to the fifth, where the last
        // row is added and the controls are given back.
        VtCtlCancelSearchScannerExN();
        m_bFound = 1;
        SetConnectedState();
    }
    if (m_nPollCount >= kMaxPolls) {
        // The connected scanner enters m_DevList before this poll's answers, and CreateDevList
        // then skips its address if it is among them.
        AddConnectedIfMissing();
        AddOtherRow();
        // SetCtrlEnable(TRUE) does nothing while this flag is 0.
        m_bNewProgress = 1;
        SetCtrlEnable(TRUE);
        SetConnectedState();
    } else {
        m_nSearchTimer = SetTimer(kTimerSearch, kPollElapse);
    }
    // New rows go before the row for other scanners.
    if (bGot) CreateDevList(pList, nCount);
    // Also needed without an answer in this poll, as AddConnectedIfMissing may have added a
    // record.
    GetScannerList();
}

void CDlgConnect::CreateDevList(const DEVINFO_EX* pList, int nCount)
{
    for (int i = 0; i < nCount; ++i) {
        BOOL bKnown = FALSE;
        // The address identifies a scanner: one that answers again keeps its first record. Records
        // are appended and not moved, so the rows already shown keep their numbers. Answers beyond
        // kMaxDevices are dropped.
        for (int j = 0; j < m_nDevCount && !bKnown; ++j) bKnown = m_DevList[j].dwIpAddress == pList[i].dwIpAddress;
        if (bKnown || m_nDevCount >= kMaxDevices) continue;
        m_DevList[m_nDevCount++] = pList[i];
    }
}

void CDlgConnect::AddConnectedIfMissing()
{
    CQorNeloApp* pApp = QorNeloApp();
    // Applies to a live connection made by address, type 2; other connections are shown only if
    // the search finds them.
    if (!pApp->m_DevInfo.szModel[0] || !pApp->m_bWifiConnect || pApp->m_nConnectType != 2) return;
    for (int i = 0; i < m_nDevCount; ++i)
        if (m_DevList[i].dwIpAddress == pApp->m_DevInfo.dwIpAddress) return;
    if (m_nDevCount >= kMaxDevices) return;
    m_DevList[m_nDevCount] = pApp->m_DevInfo;
    // The list has no use for the password, so the copy goes without it.
    SecureZeroMemory(m_DevList[m_nDevCount].szPassword, sizeof m_DevList[m_nDevCount].szPassword);
    // State 2 with the connected address makes GetScannerList show this record as the connected
    // row.
    m_DevList[m_nDevCount].dwState = 2;
    ++m_nDevCount;
}

void CDlgConnect::AddOtherRow()
{
    if (m_bOtherRow) return;
    CONNECT_ITEM* pItem = new (std::nothrow) CONNECT_ITEM();
    if (!pItem) return;
    // Kind 1 keeps the row off the path for unsupported models; status 99 is what leads
    // OnButonClick to the address dialog.
    pItem->nKind = 1;
    pItem->nStatus = 99;
    int n = m_CListWifi.InsertItem(m_CListWifi.GetItemCount(), Str(IDS_LIST_OTHER), 1);
    // No row took the record, so it is freed here; otherwise DeleteRows frees it.
    if (n < 0) {
        delete pItem;
        return;
    }
    m_CListWifi.SetItemData(n, reinterpret_cast<DWORD_PTR>(pItem));
    int nMark = m_CListWifi.GetSelectionMark();
    // With nothing selected yet the first row is taken, which is this row itself if no scanner is
    // listed.
    if (nMark < 0) nMark = 0;
    m_CListWifi.SetItemState(nMark, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_CListWifi.SetSelectionMark(nMark);
    m_CListWifi.EnsureVisible(nMark, FALSE);
    m_bOtherRow = 1;
}

void CDlgConnect::GetScannerList()
{
    CQorNeloApp* pApp = QorNeloApp();
    // Rows already shown are skipped. With 3 rows, one of them for other scanners, and 4 records,
    // the loop adds records 2 and 3 at those positions, and the row for other scanners moves from
    // 2 to 4.
    int nFirst = m_CListWifi.GetItemCount() - (m_bOtherRow ? 1 : 0);
    // The rows are drawn once, after the last: drawn row by row, a list of
    // fifty scanners held the user-interface thread for half a second.
    m_CListWifi.SendMessage(WM_SETREDRAW, FALSE);
    for (int i = nFirst; i < m_nDevCount; ++i) {
        const DEVINFO_EX& dev = m_DevList[i];
        CONNECT_ITEM* pItem = new (std::nothrow) CONNECT_ITEM();
        if (!pItem) break;
        char szIp[64] = {};
        CmnIpToString(dev.dwIpAddress, szIp);
        CString strIp(szIp);
        CString strSignal = Str(IDS_LIST_NOT_CONNECTED), strFirmware = Str(IDS_LIST_NOT_CONNECTED);
        pItem->nKind = KindOf(dev);
        // The search may report state 2 for a scanner that someone else uses, so the address
        // decides whether it is the one connected here.
        BOOL bThis = pApp->m_bWifiConnect && dev.dwIpAddress == pApp->m_DevInfo.dwIpAddress;
        int k = pItem->nKind;   // 1 desktop, 2 mobile, 3 other
        auto pick = [k](int desk, int mobile, int other) { return k == 1 ? desk : k == 2 ? mobile : other; };
        UINT nText;
        int nImage;
        switch (dev.dwState) {
        case 2: case 10:
            pItem->nStatus = 2;
            if (bThis) {
                pItem->nConnected = 1;
                nText = pick(IDS_LIST_CONNECTED, IDS_LIST_CONNECTED, IDS_LIST_UNSUPPORTED);
                // Levels 3 and 2 are strong and medium, 16 is none, and other values count as
                // weak. A mobile model at level 2 gets image 8, a desktop model image 5.
                DWORD dwLevel = pApp->m_WifiStatus.dwSignalLevel;
                BOOL bMobile = k == 2;
                if (dwLevel == 3) { strSignal = Str(IDS_SIGNAL_STRONG); nImage = bMobile ? 7 : 4; }
                else if (dwLevel == 2) { strSignal = Str(IDS_SIGNAL_MEDIUM); nImage = bMobile ? 8 : 5; }
                else if (dwLevel == 16) { strSignal = Str(IDS_SIGNAL_NONE); nImage = 12; }
                else { strSignal = Str(IDS_SIGNAL_WEAK); nImage = bMobile ? 9 : 6; }
                DEVICE_DESCRIPTION_EX desc = {};
                desc.dwSize = sizeof desc;
                // The call takes a record it may change, so it gets a copy, which is wiped
                // afterwards because it carries the password. If the call fails, the firmware text
                // stays at its default.
                DEVINFO_EX copy = dev;
                if (VtCtlGetDeviceDescriptionExN(&copy, &desc) == S_OK) {
                    // Four revision bytes, not terminated.
                    char sz[5] = {};
                    memcpy(sz, desc.szRevision, 4);
                    strFirmware = CString(sz);
                }
                SecureZeroMemory(&copy, sizeof copy);
            } else {
                nText = pick(IDS_LIST_IN_USE, IDS_LIST_IN_USE, IDS_LIST_UNSUPPORTED);
                nImage = pick(2, 11, 3);
            }
            break;
        case 5:
            pItem->nStatus = 5;
            nText = pick(IDS_LIST_FIRMWARE, IDS_LIST_FIRMWARE, IDS_LIST_UNSUPPORTED);
            nImage = pick(2, 11, 3);
            break;
        case 8:
            pItem->nStatus = 8;
            nText = pick(IDS_LIST_SETUP_TOOL, IDS_LIST_SETUP_TOOL, IDS_LIST_UNSUPPORTED);
            nImage = pick(2, 11, 3);
            break;
        case 9:
            pItem->nStatus = 9;
            nText = pick(IDS_LIST_IN_USE, IDS_LIST_IN_USE, IDS_LIST_UNSUPPORTED);
            nImage = pick(2, 11, 3);
            break;
        // States not named above count as free to connect.
        default:
            pItem->nStatus = 1;
            nText = pick(IDS_LIST_CAN_CONNECT, IDS_LIST_CAN_CONNECT, IDS_LIST_UNSUPPORTED);
            nImage = pick(1, 10, 0);
            break;
        }
        int n = m_CListWifi.InsertItem(i, dev.szScannerName, nImage);
        if (n < 0) {
            delete pItem;
            continue;
        }
        CString strStatus = Str(nText);
        // wcsncpy does not terminate a text that fills its limit. The record was created zeroed
        // and the limit is one less than the array, so the last character stays a terminator.
        wcsncpy(pItem->szStatus, strStatus, 259);
        CString strTip;
        strTip.Format(Str(IDS_LIST_TOOLTIP), dev.szScannerName, strStatus.GetString(), strIp.GetString(),
                      strSignal.GetString(), strFirmware.GetString());
        wcsncpy(pItem->szToolTip, strTip, 1039);
        m_CListWifi.SetItemData(n, reinterpret_cast<DWORD_PTR>(pItem));
        int nMark = m_CListWifi.GetSelectionMark();
        // The connected scanner's row takes the selection. Without a connection a free scanner
        // moves it up, not down: with the mark at 4, row 2 takes it and row 5 leaves it, and with
        // no mark row 0 is selected.
        if (pItem->nConnected) {
            m_CListWifi.SetItemState(n, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_CListWifi.SetSelectionMark(n);
        } else if (pItem->nStatus == 1 && !pApp->m_bWifiConnect) {
            int nSel = nMark < 0 ? 0 : (n < nMark ? n : nMark);
            m_CListWifi.SetItemState(nSel, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_CListWifi.SetSelectionMark(nSel);
        }
    }
    m_CListWifi.SendMessage(WM_SETREDRAW, TRUE);
    // What changed while drawing was off has not been painted, so the whole list is.
    m_CListWifi.Invalidate();
    UpdateData(FALSE);
    m_nSelectedMark = m_CListWifi.GetSelectionMark();
}

// ---- row action ---------------------------------------------------------------------

void CDlgConnect::OnButonClick()
{
    int nMark = m_CListWifi.GetSelectionMark();
    if (nMark < 0 || nMark >= m_CListWifi.GetItemCount()) return;
    // A click leaves the focus on the row button; back on the list, the selected row is drawn in
    // the highlight colour.
    m_CListWifi.SetFocus();
    if (m_pRowButton && m_pRowButton->m_hWnd) m_pRowButton->SetButtonStyle(m_CListWifi.m_nButtonStyle);
    CONNECT_ITEM* pItem = reinterpret_cast<CONNECT_ITEM*>(m_CListWifi.GetItemData(nMark));
    if (!pItem) {
        LogError(__LINE__, L"Start:CDlgConnect::OnButonClick pItemDateInfo == NULL");
        return;
    }
    HWND hList = m_CListWifi.m_hWnd;
    if (pItem->nKind == 3) {
        // Details of a model this program does not support: its status text.
        m_CListWifi.m_bHideButton = 1;
        // m_bHideButton has to stay set while the box is open, because a repaint of the list would
        // make DrawItem show the button again. The Invalidate after it brings the button back.
        if (m_pRowButton && m_pRowButton->m_hWnd) m_pRowButton->ShowWindow(SW_HIDE);
        CmnMessageBox(hList, kBoxFlags, IDS_LIST_UNSUPPORTED, L"", FALSE);
        m_CListWifi.m_bHideButton = 0;
        m_CListWifi.Invalidate();
        return;
    }
    CQorNeloApp* pApp = QorNeloApp();
    switch (pItem->nStatus) {
    case 2:
        // Status 2 covers both the scanner connected here, which is disconnected, and one in use
        // elsewhere, which only gets a message.
        if (pApp->m_bWifiConnect && pItem->nConnected) WifiConnectOrDisconnect();
        else Box(hList, IDS_MSG_IN_USE_ELSEWHERE, L"nelo_win_msg_02_008");
        break;
    case 5: Box(hList, IDS_MSG_NO_WIFI_FIRMWARE, nullptr); break;
    case 8: Box(hList, IDS_MSG_IN_USE_BY_SETUP, L"nelo_win_msg_02_007"); break;
    case 9:
        g_nHelpMsgCode = 13;
        CmnMessageBoxEx(kBoxFlags, IDS_MSG_IN_USE_BY_MANAGER, L"", TRUE);
        g_nHelpMsgCode = 0;
        break;
    case 99: OnBnClickedWifiIpset(); break;
    default: WifiConnectOrDisconnect(); break;
    }
}

void CDlgConnect::OnNMDblclkLstConnect(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    int nFocus = m_CListWifi.GetNextItem(-1, LVNI_FOCUSED);
    if (nFocus < 0) return;
    m_CListWifi.SetItemState(nFocus, LVIS_SELECTED, LVIS_SELECTED);
    // OnButonClick and RunRowAction go by the selection mark, so selecting the row would not be
    // enough.
    m_CListWifi.SetSelectionMark(nFocus);
    OnButonClick();
}

void CDlgConnect::WifiConnectOrDisconnect()
{
    CQorNeloApp* pApp = QorNeloApp();
    m_nSelectedMark = m_CListWifi.GetSelectionMark();
    // The comparison with m_nDevCount keeps out the row for other scanners, which has no record
    // behind it.
    if (m_nSelectedMark < 0 || m_nSelectedMark > m_CListWifi.GetItemCount() - 1 || m_nSelectedMark >= m_nDevCount) {
        LogError(__LINE__, L"Error:CDlgConnect::WifiConnectOrDisconnect m_nSelectedMark < 0 || m_nSelectedMark > m_CListWifi.GetItemCount() -1");
        return;
    }
    if (!CmnIsNetworkAlive()) {
        Box(m_hWnd, IDS_MSG_NETWORK_NOT_ALIVE, L"nelo_win_msg_05_004");
        LogError(__LINE__, L"Error:CDlgConnect::WifiConnectOrDisconnect CmnIsNetworkAlive() = FALSE ");
        return;
    }
    // The list search and the automatic connection are stopped so that neither runs alongside the
    // task started below.
    VtCtlCancelSearchScannerExN();
    NotifyMain(WM_STOP_AUTO_CONNECT);
    DEVINFO_EX* pDev = &m_DevList[m_nSelectedMark];
    // Three cases: no connection yet connects, the connected scanner's own row disconnects, and
    // another row switches. For the first and third, CanDoScan shows the reason itself when it
    // refuses.
    if (!pApp->m_bWifiConnect) {
        m_pSelectedDev = pDev;
        if (CanDoScan(static_cast<int>(pDev->dwState))) {
            pApp->m_nConnectType = 1;
            ChangeConnection(0);
        }
    } else if (pDev->dwIpAddress == pApp->m_DevInfo.dwIpAddress) {
        m_nConnectMode = 1;
        BeginDisconnect();
    } else {
        m_pSelectedDev = pDev;
        if (CanDoScan(static_cast<int>(pDev->dwState))) {
            pApp->m_nConnectType = 1;
            m_nConnectMode = 2;
            CheckBeforeConnect();
        }
    }
}

BOOL CDlgConnect::CanDoScan(int nState)
{
    CQorNeloApp* pApp = QorNeloApp();
    UINT nString = 0;
    LPCWSTR pszTopic = nullptr;
    if (nState == 2 && !pApp->m_bWifiConnect) { nString = IDS_MSG_IN_USE_ELSEWHERE; pszTopic = L"nelo_win_msg_02_008"; }
    else if (nState == 5) nString = IDS_MSG_NO_WIFI_FIRMWARE;
    else if (nState == 8) { nString = IDS_MSG_IN_USE_BY_SETUP; pszTopic = L"nelo_win_msg_02_007"; }
    else if (nState == 9) nString = IDS_MSG_IN_USE_BY_MANAGER;
    // No text was chosen, so the state is no obstacle.
    if (!nString) return TRUE;
    // The dialog may still be locked behind the progress window here, so it is released before the
    // box opens.
    m_bNewProgress = 1;
    SetCtrlEnable(TRUE);
    if (nState == 9) {
        g_nHelpMsgCode = 13;
        CmnMessageBoxEx(kBoxFlags, nString, L"", TRUE);
        g_nHelpMsgCode = 0;
    } else {
        Box(m_hWnd, nString, pszTopic);
    }
    return FALSE;
}

void CDlgConnect::ChangeConnection(int nMode)
{
    m_nConnectMode = nMode;
    // Modes 0 and 2 both begin with a check of the selected scanner; they part in
    // GetCheckResponse.
    if (nMode == 1) BeginDisconnect();
    else CheckBeforeConnect();
}

void CDlgConnect::CheckBeforeConnect()
{
    m_nPollCount = 0;
    char szIp[64] = {};
    CmnIpToString(m_pSelectedDev->dwIpAddress, szIp);
    // The row may be older than the scanner's present state, so its address is asked again before
    // the connection. The answer is picked up by GetCheckResponse.
    SearchAt(1, szIp);
    QorNeloApp()->m_nConnectState = 2;
    NotifyMain(WM_NOTIFY_UPDATE_UI);
    m_nCheckTimer = SetTimer(kTimerCheck, kPollElapse);
    m_strStatus = Str(IDS_PROGRESS_CONNECTING);
    // Opens a progress window, or changes the text of the present one when m_bNewProgress is 0, as
    // it is after a search by address.
    SetCtrlEnable(FALSE);
}

// One poll of a search at one address: its first answer, or none while the
// timer is set again; after the last poll the controls are given back and
// *pbLast is set.
const DEVINFO_EX* CDlgConnect::PollOneAddress(UINT_PTR& nTimer, UINT nTimerId, int& nPolls, BOOL* pbLast)
{
    KillTimerId(nTimer);
    *pbLast = FALSE;
    int nCount = 0;
    DEVINFO_EX* pList = nullptr;
    BOOL bGot = Fetch(&nCount, &pList);
    ++nPolls;
    // On an answer the timer stays off and the dialog stays locked: the caller carries on. The
    // pointer is the library's and is good until the next fetch.
    if (bGot) return pList;
    // Polls 1 to 4 set the timer again; the fifth gives up.
    if (nPolls < kMaxPolls) {
        nTimer = SetTimer(nTimerId, kPollElapse);
        return nullptr;
    }
    m_bNewProgress = 1;
    SetCtrlEnable(TRUE);
    SetConnectedState();
    *pbLast = TRUE;
    return nullptr;
}

void CDlgConnect::GetCheckResponse()
{
    BOOL bLast = FALSE;
    if (const DEVINFO_EX* pDev = PollOneAddress(m_nCheckTimer, kTimerCheck, m_nPollCount, &bLast)) {
        // Read before the search is cancelled, while the library's record is sure to be there.
        int nState = static_cast<int>(pDev->dwState);
        VtCtlCancelSearchScannerExN();
        if (CanDoScan(nState)) {
            if (m_nConnectMode == 0) BeginConnect();
            else if (m_nConnectMode == 2) BeginDisconnectForDisconnect();
        } else {
            // Takes back the state 2 that CheckBeforeConnect set.
            SetConnectedState();
        }
        return;
    }
    // No answer yet, but polls remain: the next tick comes back here.
    if (!bLast) return;
    Box(m_hWnd, IDS_MSG_CONNECT_FAILED, L"nelo_win_msg_03_006");
    OnBnClickedBtnConnectRefresh();
}

void CDlgConnect::BeginConnect()
{
    // This only starts the task. Its result arrives later in OnChangeConnectEnd or
    // OnConnectPswdError.
    if (QorNeloApp()->ConnectToScanner(m_pSelectedDev, ConnectType())) {
        m_strStatus = Str(IDS_PROGRESS_CONNECTING);
        SetCtrlEnable(FALSE);
        // From here a request to enable the controls is ignored until a result handler sets the
        // flag again, so the dialog stays locked for the whole task.
        m_bNewProgress = 0;
    } else {
        m_bNewProgress = 1;
        SetCtrlEnable(TRUE);
        SetConnectedState();
        LogError(__LINE__, L"Error:CDlgConnect::BeginConnect ConnectToScanner Error");
    }
}

void CDlgConnect::BeginDisconnect()
{
    if (QorNeloApp()->DisconnectToScanner()) {
        m_strStatus = Str(IDS_PROGRESS_DISCONNECTING);
        SetCtrlEnable(FALSE);
        m_bNewProgress = 0;
    } else {
        SetConnectedState();
        LogError(__LINE__, L"Error:CDlgConnect::BeginDisconnect DisconnectToScanner Error");
    }
}

void CDlgConnect::BeginDisconnectForDisconnect()
{
    // The first half of a switch: OnDisconnectForConnectEnd makes the new connection once the old
    // scanner is released.
    if (QorNeloApp()->DisconnectToScannerForConnect()) {
        m_strStatus = Str(IDS_PROGRESS_DISCONNECTING);
        SetCtrlEnable(FALSE);
        m_bNewProgress = 0;
    } else {
        m_bNewProgress = 1;
        SetCtrlEnable(TRUE);
        SetConnectedState();
        LogError(__LINE__, L"Error:CDlgConnect::BeginDisconnectForReconnect DisconnectToScannerForConnect Error");
    }
}

// ---- by IP address -------------------------------------------------------------------

void CDlgConnect::OnBnClickedWifiIpset()
{
    m_strIp.Empty();
    KillTimerId(m_nIpSearchTimer);
    m_nIpSearchCount = m_nIpPollCount = 0;
    // Searches and the automatic connection are stopped before the address dialog opens, not just
    // after it is accepted.
    VtCtlCancelSearchScannerExN();
    NotifyMain(WM_STOP_AUTO_CONNECT);
    CDlgConnectIp dlg(this);
    INT_PTR r = dlg.DoModal();
    m_strIp = dlg.m_strIpAddress;
    // Cancelling leaves the rows as they were and starts no search.
    if (r != IDOK) return;
    if (!CmnIsNetworkAlive()) {
        Box(m_hWnd, IDS_MSG_NETWORK_NOT_ALIVE, L"nelo_win_msg_05_004");
        LogError(__LINE__, L"Error:CDlgConnect::OnBnClickedWifiIpset CmnIsNetworkAlive() = FALSE ");
        return;
    }
    m_bFound = 0;
    char szIp[260] = {};
    // The library takes a narrow string, as in CheckBeforeConnect.
    CmnCStringToChar(m_strIp, szIp, 260);
    SearchAt(1, szIp);
    ++m_nIpSearchCount;
    QorNeloApp()->m_nConnectState = 1;
    NotifyMain(WM_NOTIFY_UPDATE_UI);
    m_nIpSearchTimer = SetTimer(kTimerIpSearch, kPollElapse);
    m_strStatus = Str(IDS_PROGRESS_SEARCHING);
    SetCtrlEnable(FALSE);
}

void CDlgConnect::GetIpResponse()
{
    BOOL bLast = FALSE;
    if (const DEVINFO_EX* pDev = PollOneAddress(m_nIpSearchTimer, kTimerIpSearch, m_nIpPollCount, &bLast)) {
        // The dialog's own copy: the library's list goes with the next fetch.
        m_IpDev = *pDev;
        VtCtlCancelSearchScannerExN();
        // An address outside the list has no row, so the selection points to m_IpDev instead of an
        // entry of m_DevList.
        m_pSelectedDev = &m_IpDev;
        m_bFound = 1;
        ConnectScannerByIp();
        SetConnectedState();
        return;
    }
    if (bLast && !m_bFound) Box(m_hWnd, IDS_MSG_IP_NOT_FOUND, L"nelo_win_msg_03_005");
}

void CDlgConnect::ConnectScannerByIp()
{
    CQorNeloApp* pApp = QorNeloApp();
    if (!CanDoScan(static_cast<int>(m_pSelectedDev->dwState))) {
        // CanDoScan has told the user why and unlocked the dialog; the list is then searched anew.
        OnBnClickedBtnConnectRefresh();
        return;
    }
    // Keeps the progress window of the address search, which now shows the connecting text.
    m_bNewProgress = 0;
    pApp->m_nConnectType = 2;
    // An existing connection must be released first, hence mode 2.
    m_nConnectMode = pApp->m_bWifiConnect ? 2 : 0;
    CheckBeforeConnect();
}

// ---- task results ----------------------------------------------------------------------

LRESULT CDlgConnect::OnDisconnectEnd(WPARAM wParam, LPARAM)
{
    CQorNeloApp* pApp = QorNeloApp();
    m_bNewProgress = 1;
    SetCtrlEnable(TRUE);
    // The connection's state is cleared as a whole before the main window is told to update.
    pApp->m_bWifiConnect = FALSE;
    pApp->m_nConnectState = 0;
    ZeroMemory(&pApp->m_WifiStatus, sizeof pApp->m_WifiStatus);
    pApp->m_bLowBatteryNotified = FALSE;
    pApp->m_bPowerOffNotified = FALSE;
    pApp->m_bBatterySaveNotice = FALSE;
    NotifyMain(WM_NOTIFY_UPDATE_UI);
    DWORD dwResult = static_cast<DWORD>(wParam);
    if (dwResult != 0) {
        CString strInsert;
        // The code goes into the message in hexadecimal: 0x80211003 selects the port message with
        // the insert 80211003, the one case here with help.
        strInsert.Format(L"%x", dwResult);
        UINT nString = dwResult == 0x80211001 ? IDS_MSG_COMM_ERROR_NETWORK
                     : dwResult == 0x80211003 ? IDS_MSG_COMM_ERROR_PORT
                     : dwResult == 0x8021100B ? IDS_MSG_WIFI_USB_BUSY
                                              : IDS_MSG_COMM_ERROR_POWER;
        CmnMessageBox(m_hWnd, kBoxFlags, nString, strInsert, nString == IDS_MSG_COMM_ERROR_PORT);
    }
    OnBnClickedBtnConnectRefresh();
    return 0;
}

LRESULT CDlgConnect::OnChangeConnectEnd(WPARAM wParam, LPARAM)
{
    CQorNeloApp* pApp = QorNeloApp();
    m_bNewProgress = 1;
    SetCtrlEnable(TRUE);
    // Narrowed to 32 bits first, so that an error code compares equal however the upper half of a
    // 64-bit WPARAM is filled.
    HRESULT hr = static_cast<HRESULT>(static_cast<DWORD>(wParam));
    if (hr == QNN_E_PASSWORD) {
        Box(m_hWnd, IDS_MSG_WRONG_PASSWORD, nullptr);
        OnBnClickedBtnConnectRefresh();
    } else if (hr != S_OK) {
        Box(m_hWnd, IDS_MSG_CONNECT_FAILED, L"nelo_win_msg_03_006");
        OnBnClickedBtnConnectRefresh();
    } else {
        // The dialog closes on success; the state is set before that because no SetConnectedState
        // follows.
        pApp->m_nConnectState = m_nConnectMode == 1 ? 0 : 3;
        NotifyMain(WM_NOTIFY_UPDATE_UI);
        // The main window gets no result of a connection made here: its idle
        // monitor is started from here, as after any connection.
        if (pApp->m_bWifiConnect && pApp->m_pDlgMain && pApp->m_pDlgMain->m_hWnd)
            pApp->m_pDlgMain->BeginMonitorConnectionIdle();
        EndDialog(IDOK);
    }
    return 0;
}

LRESULT CDlgConnect::OnConnectPswdError(WPARAM, LPARAM)
{
    CQorNeloApp* pApp = QorNeloApp();
    m_bNewProgress = 1;
    SetCtrlEnable(TRUE);
    // With m_bPswdFromDb set, the user gets no message about the password, and the new attempt
    // follows directly.
    if (!pApp->m_bPswdFromDb) Box(m_hWnd, IDS_MSG_WRONG_PASSWORD, nullptr);
    if (pApp->ReconnectToScanner(m_pSelectedDev)) {
        m_strStatus = Str(IDS_PROGRESS_CONNECTING);
        SetCtrlEnable(FALSE);
        m_bNewProgress = 0;
    } else {
        m_bNewProgress = 1;
        SetCtrlEnable(TRUE);
        SetConnectedState();
        // In a switch the former scanner has already been released, so the rows are out of date.
        if (m_nConnectMode == 2) OnBnClickedBtnConnectRefresh();
    }
    return 0;
}

LRESULT CDlgConnect::OnDisconnectForConnectEnd(WPARAM wParam, LPARAM lParam)
{
    // Called before the result is looked at, so the release is ended on the failure path too.
    BOOL bGoOn = QorNeloApp()->EndSwitchRelease();
    SetConnectedState();
    if (wParam != 0) {
        // A failed release: as the end of a disconnect (enabled, cleared, its message, a refresh).
        return OnDisconnectEnd(wParam, lParam);
    }
    m_bNewProgress = 1;
    SetCtrlEnable(TRUE);
    if (!bGoOn) {
        // A suspend or a console disconnect during the release ended the
        // switch; the user has been told that the scanner was disconnected.
        LogError(__LINE__, L"Error:CDlgConnect::OnDisconnectForConnectEnd the switch was cancelled");
        OnBnClickedBtnConnectRefresh();
        return 0;
    }
    // The second half of the switch, with the record chosen before the release; m_pSelectedDev
    // must have stayed valid until now.
    if (QorNeloApp()->ConnectToScanner(m_pSelectedDev, ConnectType())) {
        m_strStatus = Str(IDS_PROGRESS_CONNECTING);
        SetCtrlEnable(FALSE);
        m_bNewProgress = 0;
    } else {
        OnBnClickedBtnConnectRefresh();
    }
    return 0;
}

LRESULT CDlgConnect::OnCloseWindowSilent(WPARAM, LPARAM)
{
    // Sets the flag so that the progress window is taken down even in the middle of a task.
    m_bNewProgress = 1;
    SetCtrlEnable(TRUE);
    EndDialog(IDCANCEL);
    return 0;
}

// ---- controls, timers, keys, end -------------------------------------------------------

void CDlgConnect::SetCtrlEnable(BOOL bEnable)
{
    const int kButtons[] = { IDC_BTN_CONNECT_REFRESH, IDC_BTN_CONNECT_CLOSE, IDC_BTN_CONNECT_HELP };
    HMENU hSys = ::GetSystemMenu(m_hWnd, FALSE);
    if (bEnable) {
        // A task is running and owns the progress window; its result handler sets the flag before
        // it calls here.
        if (!m_bNewProgress) return;
        // The dialog is enabled before the progress window is destroyed. In the other order
        // Windows would look for another window to activate and could bring a different program to
        // the front.
        EnableWindow(TRUE);
        if (m_pDlgProgress) {
            if (m_pDlgProgress->m_hWnd) m_pDlgProgress->DestroyWindow();
            delete m_pDlgProgress;
            m_pDlgProgress = nullptr;
        }
        for (int id : kButtons) ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
        if (hSys) ::EnableMenuItem(hSys, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
        int nSel = m_CListWifi.GetSelectionMark();
        if (nSel >= 0) {
            m_CListWifi.SetItemState(nSel, LVIS_SELECTED, LVIS_SELECTED);
            // Drawing the selected row again is what brings back the row button, now that the
            // dialog is enabled.
            m_CListWifi.RedrawItems(nSel, nSel);
        }
        ::EnableScrollBar(m_CListWifi.m_hWnd, SB_VERT, ESB_ENABLE_BOTH);
        return;
    }
    if (m_bNewProgress) {
        for (int id : kButtons) ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
        if (m_pRowButton && m_pRowButton->m_hWnd) m_pRowButton->ShowWindow(SW_HIDE);
        if (hSys) ::EnableMenuItem(hSys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
        ::EnableScrollBar(m_CListWifi.m_hWnd, SB_VERT, ESB_DISABLE_BOTH);
        if (m_pDlgProgress) {
            if (m_pDlgProgress->m_hWnd) m_pDlgProgress->DestroyWindow();
            delete m_pDlgProgress;
            m_pDlgProgress = nullptr;
        }
        m_pDlgProgress = new (std::nothrow) CDlgConnectProgress;
        if (m_pDlgProgress) {
            m_pDlgProgress->m_strStatus = m_strStatus;
            if (m_pDlgProgress->Create(IDD_CONNECT_PROGRESS, this)) {
                m_pDlgProgress->ShowWindow(SW_SHOW);
            }
        }
        // Disabled after the progress window exists, so that there is an enabled window to take
        // the foreground.
        EnableWindow(FALSE);
        if (m_pDlgProgress && m_pDlgProgress->m_hWnd) m_pDlgProgress->SetForegroundWindow();
        m_CListWifi.SetFocus();
        return;
    }
    // With the flag at 0 the progress window stays and only its text changes, for example from
    // searching to connecting.
    if (m_pRowButton && m_pRowButton->m_hWnd) m_pRowButton->ShowWindow(SW_HIDE);
    if (m_pDlgProgress && m_pDlgProgress->m_hWnd) {
        m_pDlgProgress->m_strStatus = m_strStatus;
        m_pDlgProgress->UpdateData(FALSE);
    }
}

void CDlgConnect::OnTimer(UINT_PTR nIDEvent)
{
    // While the preview asks something, every tick waits.
    CDlgQorNelo* pMain = QorNeloApp()->m_pDlgMain;
    // The tick is dropped but its timer is not killed, so the poll is tried again a second later
    // without being counted.
    if (pMain && pMain->m_pPreviewDlg && pMain->m_pPreviewDlg->m_hWnd && pMain->m_pPreviewDlg->m_bMsgBoxShown) return;
    if (nIDEvent == kTimerSearch && m_nSearchTimer) GetResponse();
    else if (nIDEvent == kTimerIpSearch && m_nIpSearchTimer) GetIpResponse();
    else if (nIDEvent == kTimerCheck && m_nCheckTimer) GetCheckResponse();
}

void CDlgConnect::OnBnClickedBtnConnectClose()
{
    EndDialog(IDCANCEL);
}

void CDlgConnect::OnClickHelp()
{
    ShowHelp();
}

BOOL CDlgConnect::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN)) {
        // A disabled dialog waits for its task, which uses a record of this dialog.
        if (!IsWindowEnabled()) return TRUE;
        if (pMsg->wParam == VK_ESCAPE) {
            EndDialog(IDCANCEL);
            return TRUE;
        }
        HWND hFocus = ::GetFocus();
        if (hFocus == m_CListWifi.m_hWnd && m_CListWifi.GetSelectedCount() > 0) {
            // Sends the same command as a click on the row button, so Enter on a row goes through
            // OnRowButton and its check of the selection.
            m_CListWifi.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_ROW, BN_CLICKED),
                                    reinterpret_cast<LPARAM>(m_pRowButton ? m_pRowButton->m_hWnd : nullptr));
            return TRUE;
        }
        // Enter presses the button that has the focus, instead of the dialog's default button.
        for (int id : { IDC_BTN_CONNECT_REFRESH, IDC_BTN_CONNECT_CLOSE, IDC_BTN_CONNECT_HELP }) {
            if (hFocus == ::GetDlgItem(m_hWnd, id)) {
                SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(hFocus));
                return TRUE;
            }
        }
    }
    // The row button is a child of the list, so its keys go there too. This comes before the base
    // class, whose dialog key handling could take them first.
    if (m_CListWifi.m_hWnd && (pMsg->hwnd == m_CListWifi.m_hWnd || ::IsChild(m_CListWifi.m_hWnd, pMsg->hwnd)))
        if (m_CListWifi.PreTranslateMessage(pMsg)) return TRUE;
    return CDlgBase::PreTranslateMessage(pMsg);
}

void CDlgConnect::OnDestroy()
{
    // Timers go first, so that no poll adds rows or records while they are being removed. The list
    // window still exists at this point, as a parent gets WM_DESTROY before its children, and
    // DeleteRows can read the records from it.
    KillTimerId(m_nSearchTimer);
    KillTimerId(m_nIpSearchTimer);
    KillTimerId(m_nCheckTimer);
    DeleteRows();
    WipeRecords();
    CDlgBase::OnDestroy();
}
