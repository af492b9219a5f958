/*
 * Runs the updater's main dialog: a list of offers with tick boxes, a description pane below a
 * movable splitter, the totals of the selection, and a tray icon that can stand in for the window.
 * OnInitDialog fills the list and then shows the window, stays in the tray, or ends at once when
 * there is nothing to offer. The ticks live in the update records and the boxes of the list view
 * only mirror them; ToggleItemCheck changes both and SetSelectedSize then rebuilds the install
 * list from the records. A double click on the tray icon may run Recheck first, which replaces the
 * records and the table. Row numbers are record indexes throughout, so the table must be rebuilt
 * whenever the list of records changes.
 */
#include "updater/VeltranoUpdaterDlg.h"
#include "common/VtUCommon.h"
#include <windowsx.h>
#undef SubclassWindow
#include "updater/CInstallDestFolderDlg.h"
#include "updater/CLicenseDlg.h"
#include "updater/CWaitingDlg.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUi.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/resource.h"

IMPLEMENT_DYNAMIC(CVeltranoUpdaterDlg, CDialog)

BEGIN_MESSAGE_MAP(CVeltranoUpdaterDlg, CDialog)
    ON_MESSAGE(WM_UPDATER_END, OnEndUpdater)
    ON_MESSAGE(WM_UPDATER_RAISE, OnRaise)
    ON_MESSAGE(WM_UPDATER_TRAY, OnTrayNotify)
    ON_MESSAGE(WM_UPDATER_NOTHING, OnNothingFound)
    ON_BN_CLICKED(IDC_HELP_BUTTON, OnButtonHelp)
    ON_COMMAND(ID_TRAY_SETTING, OnRMSettingClick)
    ON_COMMAND(ID_TRAY_EXIT, OnRMCloseClick)
    ON_NOTIFY(NM_CUSTOMDRAW, IDC_UPDATE_LIST, OnCustomDrawList)
    ON_NOTIFY(NM_CLICK, IDC_UPDATE_LIST, OnClickList)
    ON_NOTIFY(NM_RCLICK, IDC_UPDATE_LIST, OnClickList)
    ON_NOTIFY(NM_DBLCLK, IDC_UPDATE_LIST, OnDblClickList)
    ON_NOTIFY(NM_RDBLCLK, IDC_UPDATE_LIST, OnRDblClickList)
    ON_NOTIFY(LVN_KEYDOWN, IDC_UPDATE_LIST, OnKeyDownList)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_UPDATE_LIST, OnItemChangedList)
END_MESSAGE_MAP()

namespace
{
// LoadStringW cuts a text off at cch - 1 characters, so a long text needs a larger cch than the
// default.
CString LoadText(UINT nId, int cch = 260)
{
    CString text;
    wchar_t* p = text.GetBuffer(cch);
    // The updater's own texts: the language module, else this program's resources.
    if (VtULoadString(VTU_STRINGS_UPDATER, p, cch, nId) <= 0)
        LoadStringW(GetModuleHandleW(nullptr), nId, p, cch);
    text.ReleaseBuffer();
    return text;
}

// The help context is derived from the text id, so the help of a box follows its message.
// pszInsert carries the variable part, such as the limit or the titles of related products.
int Box(HWND hOwner, UINT nTextId, UINT uType, LPCWSTR pszInsert = nullptr)
{
    return VtUMessageBox(hOwner, IDS_UPDATER_TITLE, nTextId, uType, UpdaterHelpCallback,
                         VtUGetHelpContext(nTextId), 0, pszInsert, nullptr);
}

CString DisplayVersion(const CString& strVersion)
{
    wchar_t out[64] = {};
    VtUGetVersionDisplay(strVersion, out);
    return out;
}
}  // namespace

CVeltranoUpdaterDlg::CVeltranoUpdaterDlg(CUpdateInfoArray& arrNeedUpdate, CUpdateInfoArray& arrOnlineUpdate,
                                         const CString& strCmdLine)
    : CDialog(IDD_VELTRANOUPDATER_DIALOG, nullptr), m_strStartParam(strCmdLine), m_arrNeedUpdate(arrNeedUpdate),
      m_arrOnlineUpdate(arrOnlineUpdate)
{
    // The methods read the lists through these pointers, because Recheck later hands over the
    // application's own lists in their place.
    m_pUpdateInfoList = &m_arrNeedUpdate;
    m_pOnlineUpdateList = &m_arrOnlineUpdate;
}

CVeltranoUpdaterDlg::~CVeltranoUpdaterDlg()
{
    // The dialog owns both objects; delete does nothing for one that is still null.
    delete m_pLicenseDlg;
    delete m_pDestFolderDlg;
    if (m_hHalftone)
        DeleteObject(m_hHalftone);
}

BOOL CVeltranoUpdaterDlg::IsWindowsXP() const
{
    // Only the exact text 5.1 matches. In that case the group view rules are skipped, and the key
    // handler updates the description itself.
    return UpdaterApp()->m_strOSVersion.Compare(L"5.1") == 0;
}

void CVeltranoUpdaterDlg::WriteStartCheck(int nValue)
{
    // The value is 1 while the updater waits in the tray and 0 once the dialog starts or leaves
    // the tray. A failed write is only logged, and the run goes on.
    if (!VtUIniWriteInt(L"INFO", L"StartCheck", nValue, UpdaterApp()->m_strIniPath))
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::WindowProc: start check is not saved.");
}

// Decides how the run appears. With offers it builds the table and then goes to the tray or to the
// window; without offers it reports or logs that and ends the dialog before it is ever shown.
BOOL CVeltranoUpdaterDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    // LR_SHARED leaves the icon with the system, so it must not be destroyed here.
    m_hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                            0, 0, LR_DEFAULTSIZE | LR_SHARED));
    UpdaterSetDialogIcons(m_hWnd);
    UpdaterApplyFont(m_hWnd, UpdaterGetUiContext().hFontUI);
    // The list must be attached before CreateUpdateTable and InitSplitter, which send their
    // messages through it.
    m_listUpdate.SubclassDlgItem(IDC_UPDATE_LIST, this);

    CString explanation = LoadText(IDS_MAIN_EXPLANATION, 1024);
    // GW_CHILD returns the child at the top of the z-order, normally the first control of the
    // template. Putting another control first in the template would send the explanation text
    // there.
    HWND hFirstStatic = ::GetWindow(m_hWnd, GW_CHILD);
    if (hFirstStatic)
        ::SetWindowTextW(hFirstStatic, explanation);

    WriteStartCheck(0);

    const BOOL bHaveItems = m_pUpdateInfoList->GetSize() > 0 || m_pOnlineUpdateList->GetSize() > 0;
    if (bHaveItems)
    {
        CreateUpdateTable();
        InitSplitter();
        // A watcher start stays quiet behind the tray icon, unless it belongs to a setup run. The
        // other starts go on to the window only when CheckOnlineUpdate returns 0.
        if (m_strStartParam.Compare(VTU_SWITCH_WATCHER) == 0 && !pApp->m_bSetupRun)
        {
            CreateSysTray();
        }
        else if (CheckOnlineUpdate() == 0)
        {
            // The list of own updates alone can have led here, so the main list may still be
            // empty; there is then nothing to show in the table.
            if (m_pUpdateInfoList->GetSize() == 0)
            {
                EndDialog(IDOK);
                return FALSE;
            }
            ShowMainWindow();
        }
        ::SetFocus(::GetDlgItem(m_hWnd, IDOK));
        ::SendDlgItemMessageW(m_hWnd, IDOK, BCM_SETSHIELD, 0, 1);
        // FALSE keeps the focus that was just set on the OK button; TRUE would let the dialog
        // manager move it to its default control.
        return FALSE;
    }

    // A setup run gets its own message, and a run from DVD only a log line. With the exact -Update
    // switch a setup run falls through to the general message at the end.
    if (pApp->m_bSetupRun && m_strStartParam.Compare(VTU_SWITCH_UPDATE) != 0)
    {
        if (pApp->m_nFromDVD == 0)
            VtUMessageBox(nullptr, IDS_UPDATER_TITLE, IDS_MSG_ALREADY_INSTALLED, MB_ICONINFORMATION, UpdaterHelpCallback,
                          0, 0, nullptr);
        else
            UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::OnInitDialog: no update.");
    }
    else if (m_strStartParam.Compare(VTU_SWITCH_WATCHER) == 0)
    {
        // The watcher was not started by a user action, so finding nothing is logged and no box
        // appears.
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::OnInitDialog: no update.");
    }
    else
    {
        VtUMessageBox(nullptr, IDS_UPDATER_TITLE, IDS_MSG_NO_UPDATES, MB_ICONINFORMATION, UpdaterHelpCallback, 0, 0,
                      nullptr);
    }
    EndDialog(IDOK);
    return FALSE;
}

void CVeltranoUpdaterDlg::ShowMainWindow()
{
    // The selection mark is set along with the selected state because the key handler and
    // OnItemChangedList take the current row from the mark.
    if (m_listUpdate.GetItemCount() > 0)
    {
        m_listUpdate.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_listUpdate.SetSelectionMark(0);
        m_listUpdate.SetHotItem(0);
        ShowDescription(0);
    }
    SetSelectedSize();
    VtUBringToFront(m_hWnd);
    // Centre on the work area of the window's monitor.
    RECT rc, work;
    ::GetWindowRect(m_hWnd, &rc);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Half of the free space goes to each side: with a work area from 0 to 1920 and a window 700
    // wide, x is (1920 - 700) / 2 = 610.
    int x = work.left + ((work.right - work.left) - (rc.right - rc.left)) / 2;
    int y = work.top + ((work.bottom - work.top) - (rc.bottom - rc.top)) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(m_hWnd, SW_SHOW);
}

// Builds the table from nothing, so it can run again after a recheck. It also stores each record's
// shown size, which SetSelectedSize adds up, and must therefore run before it.
void CVeltranoUpdaterDlg::CreateUpdateTable()
{
    m_listUpdate.DeleteAllItems();
    // The remaining columns move down after each deletion, so column 0 is deleted until the
    // message fails.
    while (m_listUpdate.SendMessage(LVM_DELETECOLUMN, 0))
        ;
    m_listUpdate.InsertColumn(0, L"", LVCFMT_LEFT, 30);
    m_listUpdate.InsertColumn(1, LoadText(IDS_COL_NAME), LVCFMT_LEFT, 465);
    m_listUpdate.InsertColumn(2, LoadText(IDS_COL_VERSION), LVCFMT_CENTER, 80);
    m_listUpdate.InsertColumn(3, LoadText(IDS_COL_SIZE), LVCFMT_RIGHT, 80);
    // A mask of -1 covers all extended styles, so those not named here are switched off.
    m_listUpdate.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, (WPARAM)-1, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    LONG style = ::GetWindowLongW(m_listUpdate.m_hWnd, GWL_STYLE);
    // The view type is a field of several bits and not a flag; it has to be cleared before the
    // report view is set.
    style = (style & ~LVS_TYPEMASK) | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
    ::SetWindowLongW(m_listUpdate.m_hWnd, GWL_STYLE, style);

    CString sizeFormat = LoadText(IDS_SIZE_MB);
    for (INT_PTR i = 0; i < m_pUpdateInfoList->GetSize(); ++i)
    {
        // Row i shows record i. Clicks, keys, drawing and the mark sync use the row number as the
        // record index, so the list view must not sort its rows by itself.
        CUpdateInfo& info = m_pUpdateInfoList->ElementAt(i);
        int nRow = m_listUpdate.InsertItem(static_cast<int>(i), L"", 0);
        m_listUpdate.SetItemText(nRow, 1, info.GetTitle());
        m_listUpdate.SetItemText(nRow, 2, DisplayVersion(info.GetVersion()));
        wchar_t sizeText[64] = {};
        LONGLONG llShown = 0;
        VtUGetSizeText(info.m_llSize, sizeText, 99999, 0, &llShown);
        CString cell;
        cell.Format(sizeFormat, sizeText);
        m_listUpdate.SetItemText(nRow, 3, cell);
        m_listUpdate.SetCheck(nRow, info.m_bChecked);
        // The total is later summed from this value and not from m_llSize, so that it goes with
        // the figures in the rows.
        info.m_llShownSize = llShown;
    }
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    BOOL bCollapse = UpdaterNewGroupStartsCollapsed(*m_pUpdateInfoList, pApp->m_bSetupRun);
    // The groups come after the rows, and the new group may start collapsed. InitSplitter allows
    // for that when it measures a row.
    m_listUpdate.InitGroup(bCollapse, pApp->m_nNeedUpdateCount, pApp->m_nNeedNewInstallCount, IsWindowsXP());
}

// Rebuilds the install list and the totals from the ticked records. It has to run after each
// change of a tick: ToggleItemCheck takes its count from the install list, and the OK button is
// enabled only while that list is not empty.
void CVeltranoUpdaterDlg::SetSelectedSize()
{
    m_arrInstallList.RemoveAll();
    LONGLONG llSum = 0;
    for (INT_PTR i = 0; i < m_pUpdateInfoList->GetSize(); ++i)
    {
        const CUpdateInfo& info = m_pUpdateInfoList->GetAt(i);
        if (!info.m_bChecked)
            continue;
        // The install list holds copies, so a later change to a record reaches it only through the
        // next rebuild.
        m_arrInstallList.Add(info);
        llSum += info.m_llShownSize;
    }
    wchar_t sizeText[64] = {};
    VtUGetTotalSizeText(llSum, sizeText, 999999, 0);
    CString text;
    text.Format(LoadText(IDS_SIZE_MB), sizeText);
    ::SetDlgItemTextW(m_hWnd, IDC_SELECTED_SIZE, text);
    text.Format(L"%d", static_cast<int>(m_arrInstallList.GetSize()));
    ::SetDlgItemTextW(m_hWnd, IDC_SELECTED_COUNT, text);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), m_arrInstallList.GetSize() != 0);
}

void CVeltranoUpdaterDlg::ShowDescription(int nRow)
{
    // Callers may pass the selection mark unchecked, which is -1 when no row is marked; the pane
    // then keeps its text.
    if (nRow < 0 || nRow >= m_pUpdateInfoList->GetSize())
        return;
    CString text = m_pUpdateInfoList->GetAt(nRow).GetDescription();
    // An edit control needs CR LF. Existing pairs are reduced to LF first, otherwise the second
    // replacement would turn them into CR CR LF.
    text.Replace(L"\r\n", L"\n");
    text.Replace(L"\n", L"\r\n");
    ::SetDlgItemTextW(m_hWnd, IDC_DESCRIPTION, text);
}

void CVeltranoUpdaterDlg::SelectListItem(int nRow)
{
    // This sends LVN_ITEMCHANGED before the mark is moved, and that handler may then show the old
    // row's description. ShowDescription at the end puts the right one in place.
    m_listUpdate.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_listUpdate.EnsureVisible(nRow, FALSE);
    m_listUpdate.SetSelectionMark(nRow);
    ShowDescription(nRow);
}

// Ticks or unticks one row together with the rows related to it, asking first when others are
// affected. TRUE tells the caller to keep the key or click from the list view: the row is invalid
// or hidden, or its mark did not change. FALSE means that the mark changed.
BOOL CVeltranoUpdaterDlg::ToggleItemCheck(int nRow, BOOL bKeyboard)
{
    if (nRow < 0 || nRow >= m_pUpdateInfoList->GetSize())
        return TRUE;
    if (!IsWindowsXP() &&
        UpdaterGetItemGroupState(m_listUpdate.GetGroupView(), nRow, bKeyboard) == ITEM_GROUP_HIDDEN)
        return TRUE;
    // The records hold the marks: whether the list view toggles its box before or after
    // this notification, the box is set from the record afterwards (OnItemChangedList
    // puts back any toggle of the list view that the record does not follow).
    CUpdateInfo& record = m_pUpdateInfoList->ElementAt(nRow);
    const BOOL bOld = record.m_bChecked;
    const BOOL bNew = !bOld;
    // Ticking follows the RelationTo list and unticking the RelationBy list. A null list is
    // treated like an empty one.
    CRelationList* pRelated = bOld ? record.GetRelationBy() : record.GetRelationTo();

    CString names;
    int nAffected = 0;
    CArray<int> relatedRows;
    if (pRelated)
    {
        for (INT_PTR i = 0; i < pRelated->GetSize(); ++i)
        {
            INT_PTR nIndex = FindInfoIndex(*m_pUpdateInfoList, pRelated->GetAt(i).strId);
            // A related product that is not offered in this list, or that is the row itself, has
            // no other box to change.
            if (nIndex < 0 || nIndex == nRow)
                continue;
            relatedRows.Add(static_cast<int>(nIndex));
            const CUpdateInfo& other = m_pUpdateInfoList->GetAt(nIndex);
            // Only related rows still in the old state have to change. They alone are counted and
            // named in the question; relatedRows also keeps the others, for which setting the new
            // mark changes nothing.
            if (other.m_bChecked == bOld)
            {
                names += other.GetTitle() + L" " + DisplayVersion(other.GetVersion()) + L"\n";
                ++nAffected;
            }
        }
    }
    // This is the number of ticks before the change, as left by the last SetSelectedSize.
    const int c = static_cast<int>(m_arrInstallList.GetSize());
    // The result starts as the old mark, so a reached limit or a No leaves the row as it was.
    BOOL bResult = bOld;
    BOOL bHandled = FALSE;
    if (nAffected == 0)
    {
        // Unticking cannot exceed the limit, so only a new tick is tested here.
        if (!bOld && c + 1 > UPDATER_CHECK_LIMIT)
        {
            Box(m_hWnd, IDS_MSG_LIMIT, MB_ICONEXCLAMATION, L"99");
            bHandled = TRUE;
        }
        else
        {
            bResult = bNew;
        }
    }
    else
    {
        UINT nAsk = bOld ? IDS_ASK_ALSO_SKIP : IDS_ASK_ALSO_INSTALL;
        if (Box(m_hWnd, nAsk, MB_YESNO | MB_ICONQUESTION, names) == IDYES)
        {
            // The row itself counts too. With 10 ticks, ticking a row that brings in 2 others
            // gives 10 + 2 + 1 = 13; unticking one that takes 2 others along gives 10 - 2 - 1 = 7.
            // The limit is tested before any record changes, so the rows change together or not at
            // all.
            int nCount = bOld ? c - nAffected - 1 : c + nAffected + 1;
            if (nCount > UPDATER_CHECK_LIMIT)
            {
                Box(m_hWnd, IDS_MSG_LIMIT, MB_ICONEXCLAMATION, L"99");
                bHandled = TRUE;
            }
            else
            {
                bResult = bNew;
                for (INT_PTR i = 0; i < relatedRows.GetSize(); ++i)
                {
                    int r = relatedRows[i];
                    // The record is written before the box, because SetCheck triggers
                    // OnItemChangedList, which would otherwise find a difference and post a sync.
                    // The same order holds for the row itself below.
                    m_pUpdateInfoList->ElementAt(r).m_bChecked = bNew;
                    m_listUpdate.SetCheck(r, bNew);
                }
            }
        }
        else
        {
            bHandled = TRUE;
        }
    }
    record.m_bChecked = bResult;
    m_listUpdate.SetCheck(nRow, bResult);
    // The mark stayed as it was, so the list view's own toggle must not follow.
    if (bResult == bOld)
        bHandled = TRUE;
    SetSelectedSize();
    return bHandled;
}

void CVeltranoUpdaterDlg::OnItemChangedList(NMHDR* pNMHDR, LRESULT*)
{
    const NMLISTVIEW* pnm = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    // The state image is 0 for a row without a box yet, 1 for an empty box and 2 for a ticked one.
    // Requiring both the old and the new one to be set leaves out the box's first appearance when
    // a row is inserted.
    if ((pnm->uChanged & LVIF_STATE) && pnm->iItem >= 0 && pnm->iItem < m_pUpdateInfoList->GetSize() &&
        (pnm->uOldState & LVIS_STATEIMAGEMASK) && (pnm->uNewState & LVIS_STATEIMAGEMASK) &&
        (pnm->uNewState & LVIS_STATEIMAGEMASK) != (pnm->uOldState & LVIS_STATEIMAGEMASK))
    {
        // The box follows the record; a toggle of the list view's own is put back.
        BOOL bChecked = ((pnm->uNewState & LVIS_STATEIMAGEMASK) >> 12) == 2;
        const CUpdateInfo& info = m_pUpdateInfoList->GetAt(pnm->iItem);
        // The correction is posted and not made here, so that it runs after the list view has
        // finished the change it is reporting.
        if (info.m_bChecked != bChecked)
            PostMessageW(WM_UPDATER_SYNC_MARKS, 0, 0);
    }
    if (!IsWindowsXP())
        ShowDescription(m_listUpdate.GetSelectionMark());
}

void CVeltranoUpdaterDlg::OnClickList(NMHDR* pNMHDR, LRESULT* pResult)
{
    const NMITEMACTIVATE* pnm = reinterpret_cast<const NMITEMACTIVATE*>(pNMHDR);
    LVHITTESTINFO hit = {};
    hit.pt = pnm->ptAction;
    int nRow = static_cast<int>(m_listUpdate.SendMessage(LVM_SUBITEMHITTEST, 0, (LPARAM)&hit));
    // A click on the empty area would clear the selection. The marked row is selected again, so
    // that the highlight and the description stay together.
    if (nRow < 0 || hit.iItem < 0)
    {
        int nMark = m_listUpdate.GetSelectionMark();
        if (nMark >= 0)
            m_listUpdate.SetItemState(nMark, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_listUpdate.SetHotItem(0);
        return;
    }
    ShowDescription(hit.iItem);
    // Only a click on the box changes the mark; a click elsewhere in the row just shows the
    // description.
    if (hit.flags & LVHT_ONITEMSTATEICON)
    {
        BOOL bRight = pNMHDR->code == NM_RCLICK;
        BOOL bBefore = m_listUpdate.GetCheck(hit.iItem);
        BOOL bHandled = ToggleItemCheck(hit.iItem, FALSE);
        // A right click does not toggle the box itself: keep mark and record equal.
        if (bRight && !bHandled && m_listUpdate.GetCheck(hit.iItem) == bBefore)
            m_listUpdate.SetCheck(hit.iItem, m_pUpdateInfoList->GetAt(hit.iItem).m_bChecked);
        if (bHandled)
            *pResult = 1;
    }
}

void CVeltranoUpdaterDlg::OnDblClickList(NMHDR* pNMHDR, LRESULT* pResult)
{
    const NMITEMACTIVATE* pnm = reinterpret_cast<const NMITEMACTIVATE*>(pNMHDR);
    LVHITTESTINFO hit = {};
    hit.pt = pnm->ptAction;
    m_listUpdate.SendMessage(LVM_SUBITEMHITTEST, 0, (LPARAM)&hit);
    if (hit.iItem < 0)
    {
        int nMark = m_listUpdate.GetSelectionMark();
        if (nMark >= 0)
        {
            m_listUpdate.SetItemState(nMark, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_listUpdate.SetHotItem(nMark);
        }
        return;
    }
    // The second of two quick clicks on the box arrives as a double click. It toggles again, so
    // two quick clicks count as two.
    if (hit.flags & LVHT_ONITEMSTATEICON)
    {
        if (ToggleItemCheck(hit.iItem, FALSE))
            *pResult = 1;
        return;
    }
    CString link = m_pUpdateInfoList->GetAt(hit.iItem).GetLink();
    if (link.IsEmpty())
        return;
    // The link comes from the record's data, and the shell's open would also start programs or
    // local files. Only a link that passes this test reaches ShellOpen.
    if (!UpdaterIsOpenableLink(link))
    {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::OnDblClickList: the link is not a web address.");
        return;
    }
    UpdaterApp()->ShellOpen(link);
}

void CVeltranoUpdaterDlg::OnRDblClickList(NMHDR* pNMHDR, LRESULT*)
{
    const NMITEMACTIVATE* pnm = reinterpret_cast<const NMITEMACTIVATE*>(pNMHDR);
    if (pnm->iItem >= 0)
        ShowDescription(pnm->iItem);
}

// The notification arrives before the list view acts on the key, so the mark still names the row
// being left. With groups the decision is made in UpdaterDecideGroupListKey; without them it is
// made here.
void CVeltranoUpdaterDlg::OnKeyDownList(NMHDR* pNMHDR, LRESULT* pResult)
{
    const NMLVKEYDOWN* pnm = reinterpret_cast<const NMLVKEYDOWN*>(pNMHDR);
    const int nMark = m_listUpdate.GetSelectionMark();
    if (IsWindowsXP())
    {
        if (pnm->wVKey == VK_LEFT || pnm->wVKey == VK_RIGHT)
        {
            *pResult = 1;
            return;
        }
        if (nMark < 0)
            return;
        // The arrow keys show the description of the row about to be reached: with the mark on row
        // 3, Down shows row 4. OnItemChangedList does not do this on this system. The first and
        // last rows have no further neighbour and keep their text.
        if (pnm->wVKey == VK_SPACE)
            ToggleItemCheck(nMark, TRUE);
        else if (pnm->wVKey == VK_UP && nMark > 0)
            ShowDescription(nMark - 1);
        else if (pnm->wVKey == VK_DOWN && nMark + 1 < m_listUpdate.GetItemCount())
            ShowDescription(nMark + 1);
        return;
    }
    UpdaterKeyDecision d = UpdaterDecideGroupListKey(m_listUpdate.GetGroupView(), pnm->wVKey, nMark);
    switch (d.action)
    {
    case KEY_PASS:
        break;
    case KEY_SWALLOW:
        *pResult = 1;
        break;
    case KEY_POST_DOWN:
    case KEY_POST_UP:
        // The replacement key is posted, so it is handled as a keystroke of its own after this
        // one; the 1 is its repeat count.
        m_listUpdate.PostMessageW(WM_KEYDOWN, d.action == KEY_POST_DOWN ? VK_DOWN : VK_UP, 1);
        break;
    case KEY_SELECT:
        // The selection is moved here, so the key itself is withheld from the list view, which
        // would move it again.
        SelectListItem(d.nSelect);
        *pResult = 1;
        break;
    case KEY_TOGGLE:
        if (ToggleItemCheck(nMark, TRUE))
            *pResult = 1;
        break;
    }
}

void CVeltranoUpdaterDlg::OnCustomDrawList(NMHDR* pNMHDR, LRESULT* pResult)
{
    NMLVCUSTOMDRAW* pcd = reinterpret_cast<NMLVCUSTOMDRAW*>(pNMHDR);
    switch (pcd->nmcd.dwDrawStage)
    {
    case CDDS_PREPAINT:
    // Each stage has to ask for the next one: the list for its items, an item for its cells.
    // Without both requests the font choice below is never reached.
    case CDDS_ITEMPREPAINT:
        *pResult = CDRF_NOTIFYITEMDRAW | (pcd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT ? CDRF_NOTIFYSUBITEMDRAW : 0);
        break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
    {
        INT_PTR nRow = static_cast<INT_PTR>(pcd->nmcd.dwItemSpec);
        // Only the name cell of a product that is not in the history gets the emphasis font.
        BOOL bNew = pcd->iSubItem == 1 && nRow >= 0 && nRow < m_pUpdateInfoList->GetSize() &&
                    !m_pUpdateInfoList->GetAt(nRow).m_bInHistory;
        // The font is chosen for every cell, including plain ones, because the device context
        // keeps the font of the cell drawn before. CDRF_NEWFONT tells the list view that it was
        // changed.
        HFONT hFont = bNew ? UpdaterGetUiContext().hFontEmphasis : UpdaterGetUiContext().hFontUI;
        if (hFont)
            SelectObject(pcd->nmcd.hdc, hFont);
        *pResult = CDRF_DODEFAULT | CDRF_NEWFONT;
        break;
    }
    default:
        *pResult = CDRF_DODEFAULT;
        break;
    }
}

// Takes the client positions of the list and the description, and measures a row and the header
// for the limits of the splitter. The rows must already be in the table.
void CVeltranoUpdaterDlg::InitSplitter()
{
    ::GetWindowRect(m_listUpdate.m_hWnd, &m_rcList);
    ScreenToClient(&m_rcList);
    auto measure = [this](int& h, int& H) {
        RECT rcRow = {};
        // LVM_GETITEMRECT reads from the left member which part of the row is wanted, so it is set
        // before the call.
        rcRow.left = LVIR_BOUNDS;
        h = 0;
        if (m_listUpdate.GetItemCount() > 0 && m_listUpdate.SendMessage(LVM_GETITEMRECT, 0, (LPARAM)&rcRow))
            h = rcRow.bottom - rcRow.top;
        RECT rcHead = {};
        HWND hHeader = reinterpret_cast<HWND>(m_listUpdate.SendMessage(LVM_GETHEADER));
        H = 0;
        if (hHeader && ::SendMessageW(hHeader, HDM_GETITEMRECT, 0, (LPARAM)&rcHead))
            H = rcHead.bottom - rcHead.top;
    };
    int h = 0, H = 0;
    measure(h, H);
    // A row in a collapsed group has no height to measure. Group 0 is opened for a second
    // measurement and then closed again.
    if (h == 0 && !IsWindowsXP())
    {
        m_listUpdate.SetGroupCollapsed(0, FALSE);
        measure(h, H);
        m_listUpdate.SetGroupCollapsed(0, TRUE);
    }
    // The list may shrink to its header and 2 rows and grow to 9, with 5 pixels to spare. With
    // rows of 20 and a header of 25 that is 70 to 210.
    m_nSplitterMin = 2 * h + H + 5;
    m_nSplitterMax = 9 * h + H + 5;
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_DESCRIPTION), &m_rcDescription);
    ScreenToClient(&m_rcDescription);
    // The bar is the gap between the lower edge of the list and the upper edge of the description.
    m_rcSplitter.left = m_rcList.left;
    m_rcSplitter.top = m_rcList.bottom;
    m_rcSplitter.right = m_rcDescription.right;
    m_rcSplitter.bottom = m_rcDescription.top;
}

// Inverts the bar's pixels through a halftone brush, so drawing the same rectangle twice restores
// the screen. Every bar drawn must be drawn once more at the same place before m_rcDragBar changes
// or the drag ends.
void CVeltranoUpdaterDlg::DrawSplitterBar()
{
    if (!m_hHalftone)
    {
        WORD pattern[8];
        // The rows alternate between 0x5555 and 0xAAAA, which gives a checkerboard of single
        // pixels.
        for (int i = 0; i < 8; ++i)
            pattern[i] = static_cast<WORD>(0x5555 << (i & 1));
        HBITMAP hBitmap = CreateBitmap(8, 8, 1, 1, pattern);
        m_hHalftone = CreatePatternBrush(hBitmap);
        // The brush keeps its own copy of the pattern, so the bitmap can go at once. The brush
        // itself stays for later drags, until the destructor.
        DeleteObject(hBitmap);
    }
    HDC hdc = ::GetDC(m_hWnd);
    HGDIOBJ hOld = SelectObject(hdc, m_hHalftone);
    PatBlt(hdc, m_rcDragBar.left, m_rcDragBar.top, m_rcDragBar.right - m_rcDragBar.left,
           m_rcDragBar.bottom - m_rcDragBar.top, PATINVERT);
    SelectObject(hdc, hOld);
    ::ReleaseDC(m_hWnd, hdc);
}

void CVeltranoUpdaterDlg::CreateSysTray()
{
    m_nid = {};
    // This size ends before the fields that Windows Vista added, so the shell of Windows XP
    // accepts the structure too.
    m_nid.cbSize = NOTIFYICONDATAW_V3_SIZE;
    m_nid.hWnd = m_hWnd;
    m_nid.uID = IDI_TRAY;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_INFO;
    m_nid.uCallbackMessage = WM_UPDATER_TRAY;
    m_nid.hIcon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TRAY), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    // The balloon fields are fixed arrays; lstrcpynW cuts a longer text and still ends it with a
    // null.
    lstrcpynW(m_nid.szInfoTitle, LoadText(IDS_BALLOON_TITLE), ARRAYSIZE(m_nid.szInfoTitle));
    lstrcpynW(m_nid.szInfo, LoadText(IDS_BALLOON_TEXT), ARRAYSIZE(m_nid.szInfo));
    m_nid.uTimeout = 3;
    m_nid.dwInfoFlags = NIIF_INFO;
    Shell_NotifyIconW(NIM_ADD, &m_nid);
    WriteStartCheck(1);
    // 86400000 milliseconds are 24 hours. The timer only marks a new check as due; the check waits
    // until the user opens the window.
    m_nTimerId = ::SetTimer(m_hWnd, UPDATER_RECHECK_TIMER, 86400000, nullptr);
}

void CVeltranoUpdaterDlg::RemoveSysTray()
{
    // The window handle is set only by CreateSysTray, so the exits can call this without knowing
    // whether there ever was an icon.
    if (m_nid.hWnd)
        Shell_NotifyIconW(NIM_DELETE, &m_nid);
}

LRESULT CVeltranoUpdaterDlg::OnTrayNotify(WPARAM, LPARAM lParam)
{
    const UINT msg = static_cast<UINT>(LOWORD(lParam));
    if (msg == WM_RBUTTONDOWN)
    {
        CMenu menu;
        if (menu.LoadMenu(IDR_TRAY_MENU))
        {
            if (CMenu* pPopup = menu.GetSubMenu(0))
            {
                POINT pt;
                GetCursorPos(&pt);
                ::SetForegroundWindow(m_hWnd);
                // The window was made the foreground window first; otherwise the menu would stay
                // open when the user clicks elsewhere.
                pPopup->TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
            }
        }
        return 0;
    }
    if ((msg == WM_LBUTTONDBLCLK || msg == NIN_BALLOONUSERCLICK) && m_bTrayIcon)
    {
        // Cleared before anything else, because Recheck can show message boxes, and a further
        // double click arriving meanwhile must not start the same work again.
        m_bTrayIcon = FALSE;
        RemoveSysTray();
        WriteStartCheck(0);
        // Only a double click repeats an overdue check; a click on the balloon opens the offers it
        // announced.
        if (msg == WM_LBUTTONDBLCLK && m_bRecheckDue)
        {
            m_bRecheckDue = FALSE;
            // After FALSE the dialog is already ending, or the message that ends it has been
            // posted, so nothing more is shown.
            if (!Recheck())
                return 0;
        }
        if (CheckOnlineUpdate() == 0)
        {
            if (m_pUpdateInfoList->GetSize() == 0)
                EndDialog(IDOK);
            else
                ShowMainWindow();
        }
    }
    return 0;
}

// Repeats the update check and swaps in the new lists. TRUE means that there are offers and the
// table shows them; on FALSE the end of the dialog is already under way. Each way out clears
// m_bCheckRunning and removes the waiting dialog.
BOOL CVeltranoUpdaterDlg::Recheck()
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    pApp->m_bCheckRunning = TRUE;
    // The check runs on this thread; the waiting dialog on its own offers Cancel
    // and owns the check's messages.
    CWaitingDlg* pWaiting = new CWaitingDlg(UpdaterGetUiContext().hFontUI);
    pWaiting->Start();
    // If the waiting dialog does not get ready, the check still runs, without a progress window or
    // an owner for its messages.
    CWaitingDlg* pShown = pWaiting->WaitUntilReady() ? pWaiting : nullptr;
    pWaiting->StartMarquee();
    // This deletes the waiting dialog, so it may run only after the messages that use pShown as
    // owner.
    auto endWaiting = [&pWaiting]() {
        pWaiting->StopMarquee();
        delete pWaiting;
        pWaiting = nullptr;
    };
    pApp->CreateUpdateHistroy();
    if (!pApp->GetNowGMTTime())
    {
        Box(pShown ? pShown->GetDialogWindow() : nullptr, IDS_MSG_INTERNAL_ERROR, MB_ICONHAND | MB_SETFOREGROUND);
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::WindowProc: GetNowGMTTime failed.");
        pApp->m_bCheckRunning = FALSE;
        endWaiting();
        EndDialog(IDOK);
        return FALSE;
    }
    // The own update offered before stays unless the check succeeds.
    CUpdateInfoArray ownBefore;
    // The copy has to be taken before the lists are cleared below.
    ownBefore.Copy(pApp->GetOnlineUpdateList());
    pApp->ClearNeedUpdateList();
    pApp->GetOnlineUpdateList().RemoveAll();
    const int nResult = pApp->UpdateCheck(pShown);
    // Cancelling ends the whole dialog, with the earlier own update put back in the application's
    // list.
    if (nResult == CHECK_CANCELLED)
    {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::WindowProc: Update check is canceled.");
        pApp->GetOnlineUpdateList().Copy(ownBefore);
        pApp->m_bCheckRunning = FALSE;
        endWaiting();
        EndDialog(IDOK);
        return FALSE;
    }
    const BOOL bFailed = nResult != CHECK_OK;
    // A failure, unlike a cancel, does not end the run here: the user sees the error, and the own
    // update offered before can still be used.
    if (bFailed)
    {
        pApp->ShowUpdateCheckError(pShown, nResult);
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::WindowProc:  Update check failed.");
        pApp->GetOnlineUpdateList().Copy(ownBefore);
    }
    // The lists are merged before SetCheckStatus sets the marks, and both come before
    // CreateUpdateTable copies the marks into the boxes.
    pApp->MergeInfoList();
    pApp->m_bCheckRunning = FALSE;
    pApp->SetCheckStatus();
    endWaiting();
    SetUpdateInfoList(&pApp->GetUpdateInfoList());
    SetOnlineUpdateList(&pApp->GetOnlineUpdateList());
    if (m_pUpdateInfoList->GetSize() == 0 && m_pOnlineUpdateList->GetSize() == 0)
    {
        // After a failure the user has already had a message, so the dialog just ends. An empty
        // but successful check still needs one; it is posted, so the box opens after the tray
        // handler has returned.
        if (bFailed)
            EndDialog(IDOK);
        else
            PostMessageW(WM_UPDATER_NOTHING, 0, 0);
        return FALSE;
    }
    CreateUpdateTable();
    return TRUE;
}

LRESULT CVeltranoUpdaterDlg::OnNothingFound(WPARAM, LPARAM)
{
    VtUMessageBox(nullptr, IDS_UPDATER_TITLE, IDS_MSG_NO_UPDATES, MB_ICONINFORMATION, UpdaterHelpCallback,
                  VtUGetHelpContext(IDS_MSG_NO_UPDATES), 0, nullptr);
    EndDialog(IDOK);
    return 0;
}

void CVeltranoUpdaterDlg::OnRMSettingClick()
{
    // A setting window that is already open is brought forward instead of starting a second one.
    if (HWND hSetting = FindWindowW(VTU_SETTING_WND_CLASS, nullptr))
    {
        ::SetForegroundWindow(hSetting);
        return;
    }
    CString folder = UpdaterApp()->m_strFamilyFolder;
    CString exe = folder + L"\\VtUSetting.exe";
    STARTUPINFOW si = {sizeof(si)};
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi = {};
    // The path is passed as the application name, so spaces in the folder need no quotes. Closing
    // both handles does not end the started program; it only gives up this process's hold on it.
    if (CreateProcessW(exe, nullptr, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, folder, &si, &pi))
    {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return;
    }
    // A failed start is not survived: the tray icon is removed and the updater ends.
    Box(nullptr, IDS_MSG_INTERNAL_ERROR, MB_ICONHAND);
    UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::OnButtonUpdate: The setup screen failed to start.");
    RemoveSysTray();
    EndDialog(IDOK);
}

void CVeltranoUpdaterDlg::OnRMCloseClick()
{
    RemoveSysTray();
    EndDialog(IDOK);
}

void CVeltranoUpdaterDlg::OnOK()
{
    // The base class is not called, so OK or the Enter key does not by itself close the dialog.
    OnButtonUpdate();
}

void CVeltranoUpdaterDlg::OnButtonHelp()
{
    HELPINFO hi = {sizeof(hi)};
    hi.dwContextId = 0x3001;
    UpdaterHelpCallback(&hi);
}

// Asks before closing, and the two questions work in opposite directions. With updates on offer,
// Yes goes back to the selection; with other offers only, anything but Yes keeps the dialog open.
// An empty list closes without a question.
void CVeltranoUpdaterDlg::OnCancel()
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    if (pApp->m_nNeedUpdateCount > 0)
    {
        if (Box(m_hWnd, IDS_ASK_SELECT_AGAIN, MB_YESNO | MB_ICONQUESTION) == IDYES)
            return;
    }
    else if (m_pUpdateInfoList->GetSize() > 0)
    {
        if (VtUMessageBox(m_hWnd, IDS_CANCEL_CAPTION, IDS_ASK_CANCEL_UPDATE, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2,
                          UpdaterHelpCallback, 0, 0, nullptr) != IDYES)
            return;
    }
    // The history is saved only after the user has confirmed, so going back to the selection
    // leaves it untouched.
    pApp->SaveUpdateHistroy();
    RemoveSysTray();
    EndDialog(IDCANCEL);
}

// Ends the dialog on request from elsewhere, without a question and without saving the history. A
// wParam of 1 also records the hand-over in the application object, where it outlives the dialog.
LRESULT CVeltranoUpdaterDlg::OnEndUpdater(WPARAM wParam, LPARAM)
{
    RemoveSysTray();
    if (wParam == 1)
    {
        m_bHandOverRequested = TRUE;
        UpdaterApp()->m_bHandOver = TRUE;
    }
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CVeltranoUpdaterDlg::OnRaise(WPARAM, LPARAM lParam)
{
    HWND hTarget = reinterpret_cast<HWND>(lParam);
    // The sender may name the window to raise. The handle is tested because that window can be
    // gone by the time the message arrives; this dialog is raised instead.
    if (hTarget && IsWindow(hTarget))
        VtUBringToFront(hTarget);
    else if (UpdaterGetUiContext().pfnSetForegroundEx)
        UpdaterGetUiContext().pfnSetForegroundEx(m_hWnd);
    return 0;
}

LRESULT CVeltranoUpdaterDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_UPDATER_ELEVATED:
        return ElevateCompleted(wParam, lParam);
    case WM_WINDOWPOSCHANGING:
    {
        WINDOWPOS* pwp = reinterpret_cast<WINDOWPOS*>(lParam);
        // The first request to show the window loses its show flag, so that a modal dialog can
        // start hidden behind the tray icon. This happens once; later requests pass.
        if (!m_bFirstShowRefused && (pwp->flags & SWP_SHOWWINDOW))
        {
            m_bFirstShowRefused = TRUE;
            pwp->flags &= ~SWP_SHOWWINDOW;
            return 0;
        }
        break;
    }
    case WM_UPDATER_SYNC_MARKS:
        // Both counts bound the loop, because the rows and the records can differ in number when
        // this posted message arrives. Each SetCheck makes the box equal to its record, so the
        // notification it causes posts no further sync.
        for (int i = 0; i < m_listUpdate.GetItemCount() && i < m_pUpdateInfoList->GetSize(); ++i)
            if (m_listUpdate.GetCheck(i) != m_pUpdateInfoList->GetAt(i).m_bChecked)
                m_listUpdate.SetCheck(i, m_pUpdateInfoList->GetAt(i).m_bChecked);
        return 0;
    case WM_TIMER:
        if (wParam == UPDATER_RECHECK_TIMER)
        {
            ::KillTimer(m_hWnd, UPDATER_RECHECK_TIMER);
            m_nTimerId = 0;
            // The timer has been stopped, so it fires once. The flag is picked up by the next
            // double click on the tray icon.
            m_bRecheckDue = TRUE;
            return 0;
        }
        break;
    case WM_CLOSE:
        OnCancel();
        return 0;
    case WM_HELP:
        OnButtonHelp();
        return TRUE;
    case WM_MOUSEMOVE:
    {
        // These macros keep the sign, which matters during a drag: with the mouse captured,
        // positions left of or above the window are negative.
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (m_bSplitterDrag && (wParam & MK_LBUTTON))
        {
            // The first call erases the bar at its old place, and the second draws it at the new
            // one.
            DrawSplitterBar();
            int nHeight = m_rcDragBar.bottom - m_rcDragBar.top;
            int nTop = pt.y - 2;
            // The bar stays within the limits of InitSplitter. With the list's top at 50 and
            // limits of 70 and 210, nTop lies between 118 and 258; a pointer at y = 300 gives 298
            // and is held at 258.
            int nLow = m_rcList.top + m_nSplitterMin - 2, nHigh = m_rcList.top + m_nSplitterMax - 2;
            if (nTop < nLow)
                nTop = nLow;
            if (nTop > nHigh)
                nTop = nHigh;
            m_rcDragBar.top = nTop;
            m_rcDragBar.bottom = nTop + nHeight;
            DrawSplitterBar();
        }
        else if (!(wParam & MK_LBUTTON))
        {
            m_bOverSplitter = PtInRect(&m_rcSplitter, pt);
            if (m_bOverSplitter)
                ::SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
        }
        break;
    }
    case WM_SETCURSOR:
        // TRUE stops the default handling, which would set the arrow again and undo the sizing
        // cursor.
        if (reinterpret_cast<HWND>(wParam) == m_hWnd && m_bOverSplitter)
            return TRUE;
        break;
    case WM_LBUTTONDOWN:
    {
        POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (PtInRect(&m_rcSplitter, pt))
        {
            // The drag moves a copy, so the splitter's own rectangle stays as it is until the
            // button is released. The bar is drawn here once, to pair with the erasing call of the
            // first move.
            m_rcDragBar = m_rcSplitter;
            DrawSplitterBar();
            m_bSplitterDrag = TRUE;
            ::SetCapture(m_hWnd);
            return 0;
        }
        break;
    }
    case WM_LBUTTONUP:
        if (m_bSplitterDrag)
        {
            m_bSplitterDrag = FALSE;
            ::ReleaseCapture();
            // Erases the bar before the controls move; afterwards the pixels beneath it would have
            // changed, and inverting would leave traces.
            DrawSplitterBar();
            m_rcSplitter = m_rcDragBar;
            ::MoveWindow(m_listUpdate.m_hWnd, m_rcList.left, m_rcList.top, m_rcSplitter.right - m_rcList.left,
                         m_rcSplitter.top - m_rcList.top, TRUE);
            // The stored rectangles follow the moved controls, since the next drag takes its
            // limits from them. The lower edge of the description stays fixed, so it gains or
            // loses just the height the list gives or takes.
            m_rcList.right = m_rcSplitter.right;
            m_rcList.bottom = m_rcSplitter.top;
            m_rcDescription.left = m_rcSplitter.left;
            m_rcDescription.top = m_rcSplitter.bottom;
            ::MoveWindow(::GetDlgItem(m_hWnd, IDC_DESCRIPTION), m_rcDescription.left, m_rcDescription.top,
                         m_rcDescription.right - m_rcDescription.left, m_rcDescription.bottom - m_rcDescription.top,
                         TRUE);
            POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // The hover state is worked out again, because the splitter now lies elsewhere and the
            // pointer may have been released outside its limits.
            m_bOverSplitter = PtInRect(&m_rcSplitter, pt);
            return 0;
        }
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
