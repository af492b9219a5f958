// The commands of the main window's menu, toolbar, sort band and search box.
#include "app/DlgQorNelo.h"
#include "app/DlgSetEvnTab.h"
#include "app/DlgSystemDebug.h"
#include "app/DlgVersion.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "framework/CWaitCursor.h"
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloThumbView.h"
#include <algorithm>
#include <cstdlib>
#include <string>

#define LOG_SOURCE L".\\DlgQorNelo"

namespace {
void Log(LPCWSTR psz)
{
    // __LINE__ is that of this helper for every caller, so the message text is what tells the
    // entries apart.
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, psz);
}

// Sort box position of each key, and the menu item of each position.
const int kKeyOfEntry[5] = { 1, 0, 2, 3, 4 };
// Both tables are indexed by sort box position and must change together. Position 0 is key 1
// (creation time) and position 1 is key 0 (name); from position 2 on, key and position are equal.
const UINT kMenuOfEntry[5] = { ID_SORT_CREATE_TIME, ID_SORT_NAME, ID_SORT_SIZE, ID_SORT_PAGE_COUNT, ID_SORT_TYPE };

// The reverse of kKeyOfEntry: key 0 gives position 1. An unknown key gives -1, with which
// SortByKey clears the box's selection and unchecks all five menu items.
int EntryOfKey(int nKey)
{
    for (int i = 0; i < 5; ++i)
        if (kKeyOfEntry[i] == nKey) return i;
    return -1;
}

// Removes the space character (only it) at both ends.
CString TrimSpaces(const CString& s)
{
    // The kept text is the range from a up to but not including b. For "  ab " the length is 5, a
    // stops at 2 and b at 4, so Mid(2, 2) returns "ab". Text of spaces alone ends with a equal to
    // b and gives an empty string.
    LPCWSTR p = s;
    int n = s.GetLength(), a = 0, b = n;
    while (a < b && p[a] == L' ') ++a;
    while (b > a && p[b - 1] == L' ') --b;
    return s.Mid(a, b - a);
}

// The updater's program path from its registry values; empty when a value
// is not a usable one (each logged), sets *pbTooLong when the joined path
// does not fit a path buffer.
BOOL ReadUpdaterValue(HKEY hKey, LPCWSTR pszName, wchar_t* pBuf, DWORD cch)
{
    // The registry counts in bytes, the caller in characters. A value larger than the buffer makes
    // the query fail, so it is refused and not cut.
    DWORD type = 0, cb = cch * sizeof(wchar_t);
    LONG r = ::RegQueryValueExW(hKey, pszName, nullptr, &type, reinterpret_cast<BYTE*>(pBuf), &cb);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return FALSE;
    // Registry text may be stored with or without its terminator, so one is taken off if present
    // and then written back. With cch 260, 259 characters fit; 260 without a terminator leave no
    // room and are refused.
    DWORD n = cb / sizeof(wchar_t);
    if (n > 0 && pBuf[n - 1] == L'\0') --n;
    if (n >= cch) return FALSE;
    pBuf[n] = L'\0';
    // A null inside the value makes wcslen shorter than n, so such a value is refused, as is an
    // empty one.
    return wcslen(pBuf) == n && n > 0;
}
}

// ---- ending a name edit -------------------------------------------------------------------

void CDlgQorNelo::EndNameEditFirst()
{
    if (IsEditingFileName())
        if (CWnd* pView = ActiveView()) pView->SetFocus();
}

HWND CDlgQorNelo::ActiveNameEditor()
{
    if (!IsEditingFileName()) return nullptr;
    // The list view creates its edit control itself and has to be asked for it; the thumbnail view
    // edits in its own m_titleEdit.
    if (m_nViewMode == 1) return ListView_GetEditControl(m_pListCtrl->m_hWnd);
    return m_pThumbnailView->m_titleEdit.m_hWnd;
}

// ---- view switching ------------------------------------------------------------------------

void CDlgQorNelo::OnBnClickedBtnThumbView()
{
    Log(L"Start:CDlgQorNelo::OnBnClickedBtnThumbView");
    // This must come before m_nViewMode changes, because the view that holds the editor is looked
    // up by that mode. It also runs when the thumbnails are already shown, where it is all the
    // command does.
    EndNameEditFirst();
    if (m_nViewMode != 0) {
        m_nViewMode = 0;
        m_btnThumbView.m_bLatched = 1;
        m_btnListView.m_bLatched = 0;
        m_btnThumbView.Invalidate();
        m_btnListView.Invalidate();
        m_menuMain.CheckMenuItem(ID_VIEW_LIST, MF_BYCOMMAND | MF_UNCHECKED);
        m_menuMain.CheckMenuItem(ID_VIEW_THUMBNAIL, MF_BYCOMMAND | MF_CHECKED);
        m_pListCtrl->ShowWindow(SW_HIDE);
        m_pThumbnailView->ShowWindow(SW_SHOW);
        // The list control holds the items for both views, so the cells are laid out from its
        // count even though it is hidden now.
        m_pThumbnailView->UpdateLayout(m_pListCtrl->GetItemCount());
        m_pThumbnailView->Invalidate();
        // The selection lives in the list control as well; a search from -1 gives its first
        // selected item, or -1 when there is none.
        int nSel = m_pListCtrl->GetNextItem(-1, LVNI_SELECTED);
        if (nSel >= 0) m_pThumbnailView->ViewImage(nSel);
        m_pThumbnailView->UpdateWindow();
        m_pThumbnailView->SetFocus();
    }
    Log(L"End  :CDlgQorNelo::OnBnClickedBtnThumbView");
}

void CDlgQorNelo::OnBnClickedBtnListView()
{
    Log(L"Start:CDlgQorNelo::OnBnClickedBtnListView");
    EndNameEditFirst();
    if (m_nViewMode != 1) {
        m_nViewMode = 1;
        m_btnListView.m_bLatched = 1;
        m_btnThumbView.m_bLatched = 0;
        m_btnThumbView.Invalidate();
        m_btnListView.Invalidate();
        m_menuMain.CheckMenuItem(ID_VIEW_LIST, MF_BYCOMMAND | MF_CHECKED);
        m_menuMain.CheckMenuItem(ID_VIEW_THUMBNAIL, MF_BYCOMMAND | MF_UNCHECKED);
        m_pThumbnailView->ShowWindow(SW_HIDE);
        m_pListCtrl->ShowWindow(SW_SHOW);
        int nSel = m_pListCtrl->GetNextItem(-1, LVNI_SELECTED);
        // FALSE asks for the whole row to be visible, so a row that shows only in part is scrolled
        // too.
        if (nSel >= 0) m_pListCtrl->SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nSel), FALSE);
        m_pListCtrl->UpdateWindow();
        m_pListCtrl->SetFocus();
    }
    Log(L"End  :CDlgQorNelo::OnBnClickedBtnListView");
}

// ---- sorting -------------------------------------------------------------------------------

void CDlgQorNelo::AfterSort()
{
    // In list mode the focus goes to the list. In thumbnail mode it stays where it is and the
    // cells are laid out and drawn again at once.
    if (m_nViewMode == 1) {
        m_pListCtrl->SetFocus();
    } else {
        m_pThumbnailView->UpdateLayout(m_pListCtrl->GetItemCount());
        m_pThumbnailView->Invalidate();
        m_pThumbnailView->UpdateWindow();
    }
    UpdateSelectInfo();
}

void CDlgQorNelo::OnCbnSelchangeCmbSortvalue()
{
    int nSel = m_cmbSortValue.GetCurSel();
    // No selection gives -1, and kMenuOfEntry has only five positions.
    if (nSel < 0 || nSel > 4) return;
    // The key comes from the entry's item data, not from its position. Column and direction have
    // to be set before SortByColumn, which takes no arguments.
    m_pListCtrl->m_nSortColumn = static_cast<int>(m_cmbSortValue.GetItemData(nSel));
    m_pListCtrl->m_bSortAscending = m_nSortOrder;
    m_pListCtrl->m_sortHeader.SetSortArrow(m_pListCtrl->m_nSortColumn, m_nSortOrder);
    m_pListCtrl->SortByColumn();
    for (int i = 0; i < 5; ++i)
        m_menuMain.CheckMenuItem(kMenuOfEntry[i], MF_BYCOMMAND | (i == nSel ? MF_CHECKED : MF_UNCHECKED));
    AfterSort();
}

void CDlgQorNelo::SortByKey(int nKey)
{
    EndNameEditFirst();
    // A column click is made up by hand, so the menu runs the same handler as a click on the
    // header. For LVN_COLUMNCLICK iItem is -1 and iSubItem names the column.
    NMLISTVIEW nm = {};
    nm.hdr.hwndFrom = m_pListCtrl->m_hWnd;
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iItem = -1;
    nm.iSubItem = nKey;
    LRESULT r = 0;
    m_pListCtrl->OnColumnClick(&nm.hdr, &r);
    int nEntry = EntryOfKey(nKey);
    // SetCurSel sends no CBN_SELCHANGE, so this does not start a second sort through
    // OnCbnSelchangeCmbSortvalue.
    m_cmbSortValue.SetCurSel(nEntry);
    for (int i = 0; i < 5; ++i)
        m_menuMain.CheckMenuItem(kMenuOfEntry[i], MF_BYCOMMAND | (i == nEntry ? MF_CHECKED : MF_UNCHECKED));
    AfterSort();
}

void CDlgQorNelo::OnSortByCreateTime() { SortByKey(1); }
void CDlgQorNelo::OnSortByName() { SortByKey(0); }
void CDlgQorNelo::OnSortBySize() { SortByKey(2); }
void CDlgQorNelo::OnSortByPageCount() { SortByKey(3); }
void CDlgQorNelo::OnSortByType() { SortByKey(4); }

void CDlgQorNelo::OnBnClickedBtnSort()
{
    Log(L"Start:CDlgQorNelo::OnBnClickedBtnSort");
    m_nSortOrder = !m_nSortOrder;
    m_btnSort.SetButtonInfo(m_nSortOrder ? IDI_SORT_ASCENDING : IDI_SORT_DESCENDING, 0, 16, 16);
    m_btnSort.Invalidate();
    m_btnSort.UpdateWindow();
    // The click is sent only when the list's direction differs from the new one. Both are compared
    // as truth values, so two different nonzero values count as equal. If the list already has the
    // new order, only the button changes.
    if ((m_pListCtrl->m_bSortAscending != 0) != (m_nSortOrder != 0)) {
        NMLISTVIEW nm = {};
        nm.hdr.hwndFrom = m_pListCtrl->m_hWnd;
        nm.hdr.code = LVN_COLUMNCLICK;
        nm.iItem = -1;
        nm.iSubItem = m_pListCtrl->m_nSortColumn;
        LRESULT r = 0;
        m_pListCtrl->OnColumnClick(&nm.hdr, &r);
    }
    if (m_nViewMode == 0) {
        m_pThumbnailView->UpdateLayout(m_pListCtrl->GetItemCount());
        m_pThumbnailView->Invalidate();
        m_pThumbnailView->UpdateWindow();
        m_pThumbnailView->SetFocus();
    } else {
        m_pListCtrl->SetFocus();
    }
    UpdateSelectInfo();
    Log(L"End  :CDlgQorNelo::OnBnClickedBtnSort");
}

// ---- search and refresh ----------------------------------------------------------------------

void CDlgQorNelo::OnEnSetfocusEdtSearch()
{
    CString s;
    m_editSearch.GetWindowText(s);
    // The hint is real text in the box, so it has to go before the user types.
    if (s == m_strSearchHint) m_editSearch.SetWindowText(L"");
}

void CDlgQorNelo::OnEnKillfocusEdtSearch()
{
    CString s;
    m_editSearch.GetWindowText(s);
    // A box with nothing but spaces counts as empty and gets the hint back. OnEnChangeEdtSearch
    // ignores the hint, so showing it starts no search.
    if (TrimSpaces(s).IsEmpty()) m_editSearch.SetWindowText(m_strSearchHint);
}

BOOL CDlgQorNelo::RebuildList(const CString& strName)
{
    // The running filler ends before anything of the list goes.
    m_bStopGetImage.store(1);
    StopFillers();
    // The flag stays up for the whole wait and is down again before the new filler is started
    // below.
    m_bStopGetImage.store(0);
    CQorNeloFilePropertiesArray arr;
    GetFiles(&arr, strName, 1);
    // Only when there is nothing to remove and nothing to add does this stop. An empty result with
    // items still in the list goes on and empties it.
    if (m_pListCtrl->GetItemCount() == 0 && arr.GetSize() == 0) return FALSE;
    int nSel = m_cmbSortValue.GetCurSel();
    // SortFileInfo takes its key and order from the settings record, so they are written there
    // first. Without a selection in the box the earlier key stays in force.
    if (nSel >= 0) g_Cfg.nSortKey = static_cast<int>(m_cmbSortValue.GetItemData(nSel));
    g_Cfg.nSortOrder = m_nSortOrder;
    SortFileInfo(arr);
    // The selection is cleared while its items still exist; ClearDocumentViews then removes them.
    ClearSelectItem();
    ClearDocumentViews();
    // The first screen goes in at once, the rest through a filler as at the start.
    const INT_PTR nFirst = AddFirstItems(arr);
    // With 25 records AddFirstItems takes 10 and the filler gets the other 15, starting at index
    // 10; with 10 or fewer no filler is started. StartFiller takes the records out of arr, so arr
    // must not be used for them afterwards.
    if (arr.GetSize() > nFirst) m_pUpdateByDbThread = StartFiller(&CDlgQorNelo::UpdateByDbThread, arr, nFirst);
    if (m_nViewMode == 0) {
        m_pThumbnailView->UpdateLayout(m_pListCtrl->GetItemCount());
        m_pThumbnailView->Invalidate();
        m_pThumbnailView->UpdateWindow();
    }
    return TRUE;
}

void CDlgQorNelo::OnEnChangeEdtSearch()
{
    m_editSearch.Invalidate();
    CString s;
    m_editSearch.GetWindowText(s);
    s = TrimSpaces(s);
    if (s == m_strSearchHint) return;
    if (s.IsEmpty()) {
        // An emptied box rebuilds the list only if a search was in force. After "inv" the first
        // empty text clears m_strLastSearch and brings all documents back; a further one returns
        // here.
        if (m_strLastSearch.IsEmpty() || m_strLastSearch == m_strSearchHint) return;
        m_strLastSearch.Empty();
    } else {
        // The trimmed texts are compared, so a space typed after the same word does not rebuild
        // the list.
        if (s == m_strLastSearch) return;
        m_strLastSearch = s;
    }
    if (!RebuildList(s)) return;
    // The focus goes back to the box so that typing can continue after the rebuild.
    m_editSearch.SetFocus();
    UpdateSelectInfo();
    ShowLoadingWhileFilling();
}

void CDlgQorNelo::OnRefreshWindow()
{
    Log(L"Start:CDlgQorNelo::OnRefreshWindow");
    EndNameEditFirst();
    CString s;
    m_editSearch.GetWindowText(s);
    s = TrimSpaces(s);
    // The hint stands for no search. Unlike the typing handler, a refresh does not compare with
    // m_strLastSearch, so the same text reads the documents again.
    if (s == m_strSearchHint) s.Empty();
    if (!RebuildList(s)) return;
    UpdateSelectInfo();
    ShowLoadingWhileFilling();
    Log(L"End  :CDlgQorNelo::OnRefreshWindow");
}

void CDlgQorNelo::ClearSelectItem()
{
    Log(L"Start:CDlgQorNelo::ClearSelectItem");
    CWaitCursor wait;
    // Each search continues after item i, so clearing that item's state does not lose the place.
    for (int i = m_pListCtrl->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_pListCtrl->GetNextItem(i, LVNI_SELECTED))
        m_pListCtrl->SetItemState(i, 0, LVIS_SELECTED);
    // The first item gets the focus mark without being selected, which gives the keyboard a
    // starting point.
    m_pListCtrl->SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
    UpdateSelectInfo();
    Log(L"End  :CDlgQorNelo::ClearSelectItem");
}

// ---- select all and the name editor's edit commands ------------------------------------------

void CDlgQorNelo::OnEditSelectAll()
{
    Log(L"Start:CDlgQorNelo::OnEditSelectAll");
    CWaitCursor wait;
    // A name being edited comes first and only its text is selected. With the focus in the search
    // box and no name edit, nothing is selected; otherwise every document is.
    if (HWND hEditor = ActiveNameEditor()) {
        ::SendMessageW(hEditor, EM_SETSEL, 0, -1);
        ::SendMessageW(hEditor, EM_SCROLLCARET, 0, 0);
    } else if (::GetFocus() != m_editSearch.m_hWnd) {
        // Held at 0 while the items change one by one and set back before the single
        // UpdateSelectInfo call, which then covers the whole selection.
        m_bUpdateSelectInfo = 0;
        for (int i = 0, n = m_pListCtrl->GetItemCount(); i < n; ++i)
            if (!(m_pListCtrl->GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED))
                m_pListCtrl->SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        m_pListCtrl->SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
        if (m_nViewMode == 0) {
            m_pThumbnailView->Invalidate();
            m_pThumbnailView->UpdateWindow();
        }
        m_bUpdateSelectInfo = 1;
        UpdateSelectInfo();
    }
    Log(L"End  :CDlgQorNelo::OnEditSelectAll");
}

void CDlgQorNelo::SendToNameEditor(UINT nMsg)
{
    // Cut, copy, paste and undo all pass through here and act only on the text of a name being
    // edited. Without an editor they do nothing; the documents themselves are not touched.
    if (HWND hEditor = ActiveNameEditor()) ::SendMessageW(hEditor, nMsg, 0, 0);
}

void CDlgQorNelo::OnEditCut()
{
    Log(L"Start:CDlgQorNelo::OnEditCut");
    SendToNameEditor(WM_CUT);
    Log(L"End  :CDlgQorNelo::OnEditCut");
}

void CDlgQorNelo::OnEditCopy()
{
    Log(L"Start:CDlgQorNelo::OnEditCopy");
    SendToNameEditor(WM_COPY);
    Log(L"End  :CDlgQorNelo::OnEditCopy");
}

void CDlgQorNelo::OnEditPaste()
{
    Log(L"Start:CDlgQorNelo::OnEditPaste");
    SendToNameEditor(WM_PASTE);
    Log(L"End  :CDlgQorNelo::OnEditPaste");
}

void CDlgQorNelo::OnCEditUndo()
{
    Log(L"Start:CDlgQorNelo::OnCEditUndo");
    SendToNameEditor(EM_UNDO);
    Log(L"End  :CDlgQorNelo::OnCEditUndo");
}

// ---- settings --------------------------------------------------------------------------------

void CDlgQorNelo::RunSettingsWindow()
{
    CDlgSetEvnTab dlg(this);
    // Set before DoModal, because that call returns only when the window has been closed.
    dlg.m_nScannerType = g_Cfg.nScannerType;
    dlg.DoModal();
}

void CDlgQorNelo::OnBnClickedBtnScanopt()
{
    Log(L"Start:CDlgQorNelo::OnBnClickedBtnScanopt");
    EndNameEditFirst();
    RunSettingsWindow();
    Log(L"End  :CDlgQorNelo::OnBnClickedBtnScanopt");
}

void CDlgQorNelo::OnEvnSet()
{
    Log(L"Start:CDlgQorNelo::OnEvnSet");
    RunSettingsWindow();
    Log(L"End  :CDlgQorNelo::OnEvnSet");
}

// ---- help, version, support and the updater ---------------------------------------------------

void CDlgQorNelo::OnBnClickedBtnHelp()
{
    SetHelpInfoId(L"nelo_win_scr_main", L"DIALOG");
    ShowHelp();
}

void CDlgQorNelo::OnSubmenupreHelp()
{
    SetHelpInfoId(L"nelo_win_Introduction", L"DIALOG");
    ShowHelp();
    // The introduction topic was only for this call; the main window's own topic is put back for
    // later help requests.
    SetHelpInfoId(L"nelo_win_scr_main", L"DIALOG");
}

void CDlgQorNelo::OnSubmenupreVersion()
{
    Log(L"Start:CDlgQorNelo::OnSubmenupreVersion");
    CDlgVersion dlg;
    dlg.DoModal();
    Log(L"End :CDlgQorNelo::OnSubmenupreVersion");
}

void CDlgQorNelo::OnSubmenupreDebug()
{
    EndNameEditFirst();
    CDlgSystemDebug dlg;
    dlg.DoModal();
}

void CDlgQorNelo::OnSubmenupreUpdate()
{
    Log(L"Start:CDlgQorNelo::OnSubmenupreUpdate");
    HKEY hKey = nullptr;
    // A key that cannot be opened is treated as an updater that is not installed: the user gets
    // message 9073 and nothing is started.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\Veltrano Online Update", 0, KEY_READ, &hKey) !=
        ERROR_SUCCESS) {
        SetHelpInfoId(L"nelo_win_msg_11_007", L"MSGBOX");
        CmnMessageBox(m_hWnd, 0x10030, 9073, L"", TRUE);
        SetHelpInfoId(L"", L"DIALOG");
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::OnSubmenupreUpdate オンラインアップデートプアプリケーションがインストールされていない");
        Log(L"End  :CDlgQorNelo::OnSubmenupreUpdate");
        return;
    }
    wchar_t szPath[260] = {}, szModule[260] = {};
    // Both values are read even if the first fails, so the log shows every bad one. Such a failure
    // is only logged; a failed start also shows a message.
    BOOL bRead = TRUE;
    if (!ReadUpdaterValue(hKey, L"Path", szPath, 260)) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::OnSubmenupreUpdate Path取得失敗");
        bRead = FALSE;
    }
    // The module is a plain file name inside the folder of Path.
    if (!ReadUpdaterValue(hKey, L"Module", szModule, 260) || wcspbrk(szModule, L"\"\\/:") != nullptr) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::OnSubmenupreUpdate Module取得失敗");
        bRead = FALSE;
    }
    ::RegCloseKey(hKey);
    if (bRead) {
        std::wstring program = std::wstring(szPath) + L"\\" + szModule;
        BOOL bStarted = FALSE;
        // The path and its terminator must fit 260 characters: a 200-character folder, the
        // backslash and a 58-character module make 259 and pass, while 59 make 260 and count as a
        // failed start.
        if (program.size() < 260) {
            // The quotes keep a path with spaces together as one argument. CreateProcessW may
            // write into its command line, so it gets the string's own buffer and not a constant.
            std::wstring cmd = L"\"" + program + L"\"";
            STARTUPINFOW si = { sizeof(si) };
            PROCESS_INFORMATION pi = {};
            bStarted = ::CreateProcessW(program.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
            // Closing the handles does not end the updater; it runs on by itself and nothing here
            // waits for it.
            if (bStarted) {
                ::CloseHandle(pi.hProcess);
                ::CloseHandle(pi.hThread);
            }
        }
        if (!bStarted) {
            CmnMessageBox(m_hWnd, 0x10030, 9074, L"", FALSE);
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(::GetLastError()),
                             L"Error:CDlgQorNelo::OnSubmenupreUpdate オンラインアップデートプロセス起動失敗");
        }
    }
    Log(L"End  :CDlgQorNelo::OnSubmenupreUpdate");
}
