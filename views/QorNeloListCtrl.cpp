/*
 * Shows the documents as rows of a report list, where a row's item data points to a heap record
 * that the list owns from insertion until the row goes. Records come in through InsertAt, which
 * refuses a path already listed. m_byPath finds a record by its upper-cased path and m_records
 * keeps the key each record was filed under, so the two maps and the rows must change together.
 * Mouse and key handlers pause the main window's selection texts on a press and refresh them once
 * on release. A rename runs from the label editor through m_strTypedName to RunRenameCheck.
 */
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloMainWnd.h"
#include "views/RenameCheck.h"
#include "views/ColumnWidths.h"
#include "views/ViewsConfig.h"
#include "views/ViewsResource.h"
#include "views/ThumbCache.h"
#include "common/QorNeloCommon.h"
#include "docfile/QorNeloFile.h"
#include <cwchar>
#include <utility>
#include <vector>

#define LOG_SOURCE L".\\QorNeloListCtrl"

namespace {
// Sent to the list by AddData: wParam the insert-at-top flag, lParam the
// record; the result is the new item's index or -1 (the record then freed).
const UINT WM_QOR_LIST_ADDITEM = WM_APP + 0x3A1;

void LogInfo(LPCWSTR psz) { CmnWriteInfoLog(LOG_SOURCE, __LINE__, psz); }
void LogError(LPCWSTR psz) { CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, psz); }

// Also false when there is no window, so the methods guarded by it refuse calls made before
// creation or after destruction.
bool OnOwnThread(const CWnd* pWnd)
{
    return pWnd->m_hWnd && ::GetWindowThreadProcessId(pWnd->m_hWnd, nullptr) == ::GetCurrentThreadId();
}

// The later of the two separators counts, so "C:\a/b.jpg" gives "b.jpg". A path without a
// separator comes back whole, and one that ends in a separator gives an empty string.
const wchar_t* FileNamePart(const wchar_t* pszPath)
{
    const wchar_t* p = wcsrchr(pszPath, L'\\');
    const wchar_t* q = wcsrchr(pszPath, L'/');
    if (q && (!p || q > p)) p = q;
    return p ? p + 1 : pszPath;
}

// Holds the main window's selection texts while items change without a
// change of selection (as while a filler adds items); the old state comes back.
class SelectInfoHold {
public:
    explicit SelectInfoHold(IQorNeloMainWnd* pMain) : m_pMain(pMain), m_nHeld(pMain ? pMain->m_bUpdateSelectInfo : 0)
    {
        if (m_pMain) m_pMain->m_bUpdateSelectInfo = 0;
    }
    ~SelectInfoHold()
    {
        // Puts back the value found, not 1: an inner hold found 0 and leaves 0, so with nested
        // holds the updates go on only when the outermost one ends.
        if (m_pMain) m_pMain->m_bUpdateSelectInfo = m_nHeld;
    }
    SelectInfoHold(const SelectInfoHold&) = delete;
    SelectInfoHold& operator=(const SelectInfoHold&) = delete;

private:
    IQorNeloMainWnd* m_pMain;
    int m_nHeld;
};

int Sign(long long d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }
int CompareCodeUnits(const wchar_t* a, const wchar_t* b) { return Sign(wcscmp(a, b)); }

CString TypeText(int nType)
{
    // A type that is neither PDF nor JPEG gets the folder text.
    UINT id = nType == QORFILE_TYPE_PDF ? IDS_TYPE_PDF : nType == QORFILE_TYPE_JPEG ? IDS_TYPE_JPEG : IDS_TYPE_JPEG_FOLDER;
    CString s;
    s.LoadString(id);
    return s;
}
}

// One pass only halves a run of backslashes, so it repeats until no pair is left: four become two,
// then one.
CString QorCollapseBackslashes(const CString& strPath)
{
    CString s = strPath;
    while (s.Find(L"\\\\") >= 0) s.Replace(L"\\\\", L"\\");
    return s;
}

IQorNeloMainWnd* QorFindMainWnd(HWND hView)
{
    if (!hView) return nullptr;
    // Only a window object already attached in this thread's MFC map is found, without making a
    // temporary one. The result is therefore null on another thread, and also when the parent is
    // not a main window, so callers test it.
    CWnd* pParent = CWnd::FromHandlePermanent(::GetParent(hView));
    return pParent ? dynamic_cast<IQorNeloMainWnd*>(pParent) : nullptr;
}

void QorViewsSysCommand(IQorNeloMainWnd* pMain, UINT, LPARAM lParam)
{
    if (lParam == 0x73 && pMain && pMain->IsScanButtonEnabled()) pMain->OnBnClickedBtnScan();
}

// The file name of the thumbnail path decides the caption. The default picture, matched in any
// letter case, gets the size text alone; another picture with 3 pages and the size text "120 KB"
// gets "3", the unit, two spaces and "120 KB".
void QorFillThumbFields(CQorNeloImage* pImage, const QORNeloFile_File_Properties_struct& props)
{
    QorCopyField(pImage->m_szThumbPath, props.strThumbnailPath);
    pImage->m_bDefaultThumb = _wcsicmp(FileNamePart(pImage->m_szThumbPath), L"defaultThumbnail.JPG") == 0;
    if (pImage->m_bDefaultThumb) {
        QorCopyField(pImage->m_szCaption, props.strFileSizeString);
    } else {
        CString unit;
        unit.LoadString(IDS_PAGE_UNIT);
        CString caption;
        caption.Format(L"%d%s  %s", props.nPageCount, (LPCWSTR)unit, (LPCWSTR)props.strFileSizeString);
        QorCopyField(pImage->m_szCaption, caption);
    }
}

void QorFillImage(CQorNeloImage* pImage, const QORNeloFile_File_Properties_struct& props)
{
    QorCopyField(pImage->m_szName, props.strFileName);
    // The path is stored collapsed, and UpdateItemData collapses the path it looks for in the same
    // way, so the two can be compared as text.
    QorCopyField(pImage->m_szPath, QorCollapseBackslashes(props.strFilePath));
    pImage->m_nType = props.nFileType;
    pImage->m_nSize = props.nFileSize;
    pImage->m_nPages = props.nPageCount;
    QorCopyField(pImage->m_szSizeText, props.strFileSizeString);
    pImage->m_tmCreated = props.tCreated;
    pImage->m_tmModified = props.tModified;
    // Reads the type and path set above, so it must come after them. A JPEG folder is tested as a
    // directory, the other types as a file.
    pImage->m_bExists = pImage->m_nType == QORFILE_TYPE_JPEG_FOLDER ? CmnIsFolderExists(pImage->m_szPath)
                                                                     : CmnIsFileExists(pImage->m_szPath);
    pImage->m_bExists = pImage->m_bExists ? 1 : 0;
    QorFillThumbFields(pImage, props);
    // The received time as local time.
    SYSTEMTIME st = {};
    FILETIME ft, lft;
    // Turns seconds since 1970 into the 100-nanosecond steps since 1601 that FILETIME counts: 0
    // gives 116444736000000000, which is the start of 1970, and each second adds 10000000.
    ULONGLONG t = (ULONGLONG)(pImage->m_tmCreated) * 10000000ULL + 116444736000000000ULL;
    ft.dwLowDateTime = (DWORD)t;
    ft.dwHighDateTime = (DWORD)(t >> 32);
    wchar_t szDate[520] = {};
    // If either conversion fails the buffer is still all zeros, and the date text becomes empty.
    if (::FileTimeToLocalFileTime(&ft, &lft) && ::FileTimeToSystemTime(&lft, &st))
        CmnFormatDateTime(&st, szDate);
    QorCopyField(pImage->m_szDateText, szDate);
}

IMPLEMENT_DYNAMIC(CQorNeloListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CQorNeloListCtrl, CListCtrl)
    ON_MESSAGE(WM_CREATE, OnCreate)
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
    ON_NOTIFY_REFLECT(NM_RCLICK, OnRClick)
    ON_NOTIFY_REFLECT(LVN_ITEMCHANGED, OnItemChanged)
    ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnClickNotify)
    ON_NOTIFY_REFLECT(LVN_BEGINDRAG, OnBeginDrag)
    ON_NOTIFY_REFLECT(LVN_BEGINLABELEDITW, OnBeginLabelEdit)
    ON_NOTIFY_REFLECT(LVN_ENDLABELEDITW, OnEndLabelEdit)
    ON_NOTIFY_REFLECT(LVN_DELETEITEM, OnDeleteItem)
    ON_NOTIFY_REFLECT(LVN_DELETEALLITEMS, OnDeleteAllItems)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_SYSCOMMAND()
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(WM_QOR_LIST_ADDITEM, OnAddItem)
END_MESSAGE_MAP()

CQorNeloListCtrl::CQorNeloListCtrl()
    : m_nSortColumn(1), m_bSortAscending(0), m_bSkipEndLabelEdit(0)
{
    m_sortHeader.m_nSortColumn = 0;
    m_sortHeader.m_bSortAscending = 1;
}

CQorNeloListCtrl::~CQorNeloListCtrl()
{
    // The edit and header windows must not go on sending messages to members that are about to be
    // destroyed.
    if (m_titleEdit.m_hWnd) m_titleEdit.UnsubclassWindow();
    if (m_sortHeader.m_hWnd) m_sortHeader.UnsubclassWindow();
}

BOOL CQorNeloListCtrl::PreCreateWindow(CREATESTRUCTW& cs)
{
    // Label editing has to be on for the LVM_EDITLABELW messages of the rename code to open an
    // editor. The other style keeps the selection visible while the focus is elsewhere.
    cs.style |= LVS_SHOWSELALWAYS | LVS_EDITLABELS;
    return CListCtrl::PreCreateWindow(cs);
}

IQorNeloMainWnd* CQorNeloListCtrl::MainWnd() const
{
    return QorFindMainWnd(m_hWnd);
}

void CQorNeloListCtrl::InitListCtrl()
{
    m_imageList.Create(16, 16, ILC_COLOR8 | ILC_MASK, 5, 5);
    m_imageList.SetBkColor(::GetSysColor(COLOR_WINDOW));
    SetImageList(&m_imageList, LVSIL_SMALL);
    HINSTANCE hRes = AfxGetResourceHandle();
    m_hIconPdf = (HICON)::LoadImageW(hRes, MAKEINTRESOURCEW(IDI_TYPE_PDF), IMAGE_ICON, 0, 0, LR_SHARED);
    m_hIconJpeg = (HICON)::LoadImageW(hRes, MAKEINTRESOURCEW(IDI_TYPE_JPEG), IMAGE_ICON, 0, 0, LR_SHARED);
    m_hIconFolder = (HICON)::LoadImageW(hRes, MAKEINTRESOURCEW(IDI_TYPE_JPEG_FOLDER), IMAGE_ICON, 0, 0, LR_SHARED);
    // The order of these three calls is fixed by the file type numbers: InsertAt passes m_nType as
    // the image index, so PDF must be 0, JPEG 1 and JPEG folder 2.
    m_imageList.Add(m_hIconPdf);
    m_imageList.Add(m_hIconJpeg);
    m_imageList.Add(m_hIconFolder);
}

LRESULT CQorNeloListCtrl::OnCreate(WPARAM, LPARAM)
{
    // The control has to finish its own creation before columns can be added. Returning -1 makes
    // the creation of the window fail.
    if (Default() == -1) {
        LogError(L"Error:CQorNeloListCtrl::OnCreate() is Failed");
        return -1;
    }
    // The position in this table is the column number, and InsertAt and UpdateItemData write their
    // texts by fixed number: 1 received, 2 size, 3 pages, 4 type. SortColumnText recognises a
    // column by its title, so a new sortable column needs its text id there and a case in
    // CompareImages too.
    static const struct { UINT nText; int nFormat; } kColumns[QOR_LIST_COLUMNS] = {
        { IDS_COL_NAME, LVCFMT_LEFT }, { IDS_COL_RECEIVED, LVCFMT_LEFT }, { IDS_COL_SIZE, LVCFMT_RIGHT },
        { IDS_COL_PAGES, LVCFMT_RIGHT }, { IDS_COL_TYPE, LVCFMT_LEFT },
    };
    for (int c = 0; c < QOR_LIST_COLUMNS; ++c) {
        CString text;
        text.LoadString(kColumns[c].nText);
        InsertColumn(c, text, kColumns[c].nFormat, QorColumnWidthFromConfig(QorViewsConfig(), c));
    }
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP |
                     LVS_EX_TRANSPARENTSHADOWTEXT);
    m_sortHeader.m_nSortColumn = QorViewsConfig()->nSortKey;
    m_sortHeader.m_bSortAscending = QorViewsConfig()->nSortOrder;
    HWND hHeader = (HWND)SendMessage(LVM_GETHEADER);
    if (hHeader && !m_sortHeader.m_hWnd) m_sortHeader.SubclassWindow(hHeader);
    m_sortHeader.SetSortArrow(m_sortHeader.m_nSortColumn, m_sortHeader.m_bSortAscending);
    return 0;
}

void CQorNeloListCtrl::OnDestroy()
{
    // Comes first, while the rows can still be read. It leaves their item data at 0, so delete
    // notices that arrive later find no record to free a second time.
    DeleteAllItemData();
    Default();
    if (m_sortHeader.m_hWnd) m_sortHeader.UnsubclassWindow();
    // The control lets go of the image list before the list is deleted below.
    SetImageList(nullptr, LVSIL_SMALL);
    // Shared icons belong to the system; only the image list is ours.
    m_hIconPdf = m_hIconJpeg = m_hIconFolder = nullptr;
    m_imageList.DeleteImageList();
}

int CQorNeloListCtrl::AddData(const QORNeloFile_File_Properties_struct& props, BOOL bTop)
{
    LogInfo(L"Start:CQorNeloListCtrl::AddData()");
    CQorNeloImage* pImage = MakeItem(props);
    if (!pImage) {
        LogInfo(L"End  :CQorNeloListCtrl::AddData()");
        return -1;
    }
    // Everything above is the record's own; the control is reached by message
    // only, so a filler thread never touches it directly.
    int n = (int)::SendMessageW(m_hWnd, WM_QOR_LIST_ADDITEM, bTop ? 1 : 0, reinterpret_cast<LPARAM>(pImage));
    LogInfo(L"End  :CQorNeloListCtrl::AddData()");
    return n;
}

CQorNeloImage* CQorNeloListCtrl::MakeItem(const QORNeloFile_File_Properties_struct& props)
{
    // A document whose thumbnail file is absent gets no record, so null is an ordinary result that
    // callers have to expect.
    if (!CmnIsFileExists(props.strThumbnailPath)) return nullptr;
    CQorNeloImage* pImage = new CQorNeloImage;
    QorFillImage(pImage, props);
    return pImage;
}

// Takes over the record whatever the outcome: after -1 it has been deleted, and the caller must
// not touch it again.
int CQorNeloListCtrl::InsertMadeItem(CQorNeloImage* pImage, BOOL bTop)
{
    if (!OnOwnThread(this)) {
        LogError(L"Error:CQorNeloListCtrl::InsertMadeItem() called outside the window's thread");
        delete pImage;
        return -1;
    }
    return static_cast<int>(OnAddItem(bTop ? 1 : 0, reinterpret_cast<LPARAM>(pImage)));
}

// Finds the place by binary search, which needs the rows to be in the current sort order already.
// Equal records go after those present: putting C into A, C, C, E looks at row 2 (C, not greater,
// lo = 3), then row 3 (E, greater, hi = 3), and inserts at 3.
int CQorNeloListCtrl::InsertMadeItemInOrder(CQorNeloImage* pImage)
{
    if (!OnOwnThread(this)) {
        LogError(L"Error:CQorNeloListCtrl::InsertMadeItemInOrder() called outside the window's thread");
        delete pImage;
        return -1;
    }
    if (!pImage) return -1;
    // Read once for the whole search, since each reading asks the header and loads strings.
    const UINT nColumnText = SortColumnText();
    int lo = 0, hi = GetItemCount();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const CQorNeloImage* p = GetImage(mid);
        if (p && CompareImages(p, pImage, nColumnText, m_bSortAscending) > 0) hi = mid;
        else lo = mid + 1;
    }
    return InsertAt(pImage, lo);
}

LRESULT CQorNeloListCtrl::OnAddItem(WPARAM wParam, LPARAM lParam)
{
    CQorNeloImage* pImage = reinterpret_cast<CQorNeloImage*>(lParam);
    if (!pImage) return -1;
    // The end position is taken here, on the window's thread, so rows added while the message was
    // waiting are counted.
    return InsertAt(pImage, wParam ? 0 : GetItemCount());
}

std::wstring CQorNeloListCtrl::PathKey(LPCWSTR pszPath)
{
    // Null and empty paths give an empty key. Callers take that as "not indexed by path", so
    // several records without a path can be listed together.
    std::wstring key = pszPath ? pszPath : L"";
    if (key.empty()) return key;
    // One capital for each character, the same in every locale.
    std::wstring upper(key.size(), L'\0');
    const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, key.c_str(), static_cast<int>(key.size()),
                                  &upper[0], static_cast<int>(upper.size()), nullptr, nullptr, 0);
    // The key must keep its length. If the mapping fails or returns another count, the characters
    // are capitalised in place instead.
    if (n == static_cast<int>(key.size())) return upper;
    ::CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
    return key;
}

// Goes by the key the record was filed under, not by its present path, which may have changed
// since. The record is used only as an address here and is not read.
void CQorNeloListCtrl::ForgetRecord(CQorNeloImage* pImage)
{
    auto it = m_records.find(pImage);
    if (it == m_records.end()) return;
    auto listed = m_byPath.find(it->second);
    // The entry may by now stand for another record with the same path, and that one must stay.
    if (listed != m_byPath.end() && listed->second == pImage) m_byPath.erase(listed);
    m_records.erase(it);
}

void CQorNeloListCtrl::SetItemPath(CQorNeloImage* pImage, LPCWSTR pszPath)
{
    if (!pImage || !pszPath) return;
    QorCopyField(pImage->m_szPath, pszPath);
    // A record that is not in the list just gets the new path; the maps are left alone.
    auto it = m_records.find(pImage);
    if (it == m_records.end()) return;
    auto listed = m_byPath.find(it->second);
    if (listed != m_byPath.end() && listed->second == pImage) m_byPath.erase(listed);
    it->second = PathKey(pImage->m_szPath);
    // emplace does not replace an entry, so if another record already holds this path, it stays
    // the one found by it. This is why entries are erased only after comparing the pointer.
    if (!it->second.empty()) m_byPath.emplace(it->second, pImage);
}

int CQorNeloListCtrl::InsertAt(CQorNeloImage* pImage, int nPos)
{
    // A document is listed once, whoever brings it again (a filler, a scan's
    // end, an undo, a rebuild).
    std::wstring key = PathKey(pImage->m_szPath);
    if (!key.empty()) {
        auto listed = m_byPath.find(key);
        if (listed != m_byPath.end()) {
            // The entry counts only if its record still has that path. Say a record was filed
            // under A.PDF and its path was then set directly to B.PDF: a new A.PDF does not match
            // it, the old entry is dropped and the new document is accepted.
            if (PathKey(listed->second->m_szPath) == key) {
                delete pImage;
                return -1;
            }
            m_byPath.erase(listed);   // that record's path changed without the list knowing
        }
    }
    // Inserted before the maps are filled, so a failure here leaves nothing in them to undo.
    int n = InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, nPos, pImage->m_szName, 0, 0, pImage->m_nType,
                       reinterpret_cast<LPARAM>(pImage));
    if (n < 0) {
        LogError(L"Error: CQorNeloListCtrl::AddData() Insert data failed");
        delete pImage;
        return -1;
    }
    if (!key.empty()) m_byPath.emplace(key, pImage);
    // The key is moved away here, so m_byPath has to be filled first. Records with an empty key
    // are entered as well, because DeleteAllItemsAndData frees what it finds in m_records.
    m_records.emplace(pImage, std::move(key));
    CString pages;
    pages.Format(L"%d", pImage->m_nPages);
    SetItemText(n, 3, pages);
    SetItemText(n, 2, pImage->m_szSizeText);
    SetItemText(n, 4, TypeText(pImage->m_nType));
    SetItemText(n, 1, pImage->m_szDateText);
    Update(n);
    return n;
}

void CQorNeloListCtrl::UpdateItemData(const QORNeloFile_File_Properties_struct& props)
{
    if (!OnOwnThread(this)) {
        LogError(L"Error:CQorNeloListCtrl::UpdateItemData() called outside the window's thread");
        return;
    }
    const CString path = QorCollapseBackslashes(props.strFilePath);
    // Stops at the first match, since a path is listed once. The row keeps its place even if the
    // new size or page count would sort it elsewhere, and the received date is left as it was.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        CQorNeloImage* pImage = GetImage(i);
        if (!pImage || path.CompareNoCase(pImage->m_szPath) != 0) continue;
        pImage->m_nPages = props.nPageCount;
        pImage->m_nSize = props.nFileSize;
        pImage->m_tmModified = props.tModified;
        wchar_t szSize[260] = {};
        CmnGetSelectFileSize(szSize, props.nFileSize);
        QorCopyField(pImage->m_szSizeText, szSize);
        QorFillThumbFields(pImage, props);
        CString pages;
        pages.Format(L"%d", pImage->m_nPages);
        SetItemText(i, 3, pages);
        SetItemText(i, 2, pImage->m_szSizeText);
        // The cached thumbnail belongs to the previous content of the document.
        pImage->FreeBitmap();
        SetItemData(i, reinterpret_cast<DWORD_PTR>(pImage));
        return;
    }
}

// Frees the records but keeps the rows, which then have item data 0; code that reads rows must
// therefore accept a null record.
void CQorNeloListCtrl::DeleteAllItemData()
{
    if (!OnOwnThread(this)) {
        LogError(L"Error:CQorNeloListCtrl::DeleteAllItemData() called outside the window's thread");
        return;
    }
    // Clearing a record's data changes no selection.
    SelectInfoHold hold(MainWnd());
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        CQorNeloImage* pImage = GetImage(i);
        if (!pImage) continue;
        // The row lets go of the pointer before the record is deleted, so nothing that reads the
        // row can reach freed memory.
        SetItemData(i, 0);
        ForgetRecord(pImage);
        delete pImage;
    }
}

void CQorNeloListCtrl::DeleteAllItemsAndData()
{
    if (!OnOwnThread(this)) {
        LogError(L"Error:CQorNeloListCtrl::DeleteAllItemsAndData() called outside the window's thread");
        return;
    }
    SelectInfoHold hold(MainWnd());
    // The records are taken out of the maps first but deleted only after the rows are gone, so a
    // row still on screen points to a live record. The flag keeps OnDeleteItem from freeing them
    // in between.
    std::unordered_map<CQorNeloImage*, std::wstring> records;
    records.swap(m_records);
    m_byPath.clear();
    m_bDeletingAll = TRUE;
    DeleteAllItems();
    m_bDeletingAll = FALSE;
    for (auto& record : records) delete record.first;
}

int CQorNeloListCtrl::DeleteItemFromPath(LPCWSTR pszPath)
{
    if (!OnOwnThread(this)) {
        LogError(L"Error:CQorNeloListCtrl::DeleteItemFromPath() called outside the window's thread");
        return -1;
    }
    if (!pszPath) return -1;
    int nLowest = -1;
    // Going down keeps the rows still to be visited at their numbers. With matches at rows 5 and
    // 2, row 5 goes first, then row 2, and 2 is returned.
    for (int i = GetItemCount() - 1; i >= 0; --i) {
        CQorNeloImage* pImage = GetImage(i);
        if (pImage && _wcsicmp(pImage->m_szPath, pszPath) == 0) {
            // Frees the record through OnDeleteItem, so pImage is dead after this call. pszPath
            // must not point into such a record, as the loop goes on reading it.
            DeleteItem(i);
            nLowest = i;
        }
    }
    return nLowest;
}

int CQorNeloListCtrl::GetFocusedItem() const
{
    return GetNextItem(-1, LVNI_FOCUSED);
}

// ---- sorting ----------------------------------------------------------------

void CQorNeloListCtrl::OnColumnClickNotify(NMHDR* pNMHDR, LRESULT* pResult)
{
    OnColumnClick(pNMHDR, pResult);
}

void CQorNeloListCtrl::OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    NMLISTVIEW* pNMListView = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
    if (!pNMListView) {
        LogError(L"Error:CQorNeloListCtrl::OnColumnClick() pNMListView == NULL");
        if (pResult) *pResult = -1;
        return;
    }
    IQorNeloMainWnd* pMain = MainWnd();
    if (!pMain) {
        LogError(L"Error: CQorNeloListCtrl::OnColumnClick() pParent == NULL");
        if (pResult) *pResult = -1;
        return;
    }
    int c = pNMListView->iSubItem;
    // Only a second click on the same column turns the direction. From column 1 descending, a
    // click on 1 gives ascending, and a click on 2 after that stays ascending.
    if (c == m_nSortColumn) m_bSortAscending = !m_bSortAscending;
    m_nSortColumn = c;
    m_sortHeader.SetSortArrow(c, m_bSortAscending);
    SortByColumn();
    pMain->UpdateSortValue(m_bSortAscending, c);
    if (pResult) *pResult = 0;
}

void CQorNeloListCtrl::SortByColumn()
{
    // The callback gets the item data of two rows, which are record pointers, not row numbers. The
    // maps stay valid because they hold pointers too, but row numbers remembered from before the
    // sort do not.
    SortItems(&CQorNeloListCtrl::CompareItems, reinterpret_cast<DWORD_PTR>(this));
    ++m_nSorts;
}

int CALLBACK CQorNeloListCtrl::CompareItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    const CQorNeloImage* a = reinterpret_cast<const CQorNeloImage*>(lParam1);
    const CQorNeloImage* b = reinterpret_cast<const CQorNeloImage*>(lParam2);
    CQorNeloListCtrl* pList = reinterpret_cast<CQorNeloListCtrl*>(lParamSort);
    // A row whose record was cleared counts as equal to every other.
    if (!a || !b || !pList) return 0;
    return CompareImages(a, b, pList->SortColumnText(), pList->m_bSortAscending);
}

UINT CQorNeloListCtrl::SortColumnText() const
{
    // Starts as zeros, so a header that does not answer gives an empty title. A title that matches
    // none of the known texts gives 0, and CompareImages then orders by name alone.
    wchar_t szHeader[261] = {};
    HDITEMW hd = {};
    hd.mask = HDI_TEXT;
    hd.pszText = szHeader;
    hd.cchTextMax = 260;
    ::SendMessageW((HWND)::SendMessageW(m_hWnd, LVM_GETHEADER, 0, 0), HDM_GETITEMW, m_nSortColumn, (LPARAM)&hd);
    static const UINT kIds[] = { IDS_COL_NAME, IDS_COL_PAGES, IDS_COL_SIZE, IDS_COL_TYPE, IDS_COL_RECEIVED };
    for (UINT id : kIds) {
        CString text;
        text.LoadString(id);
        if (text == szHeader) return id;
    }
    return 0;
}

int CQorNeloListCtrl::CompareImages(const CQorNeloImage* a, const CQorNeloImage* b, UINT nColumnText, BOOL bAscending)
{
    // Swapping the records, rather than negating the result, also turns the order by name of equal
    // values: two documents of 3 pages named a and b come as b, a when descending.
    if (!bAscending) std::swap(a, b);
    int r = 0;
    switch (nColumnText) {
    case IDS_COL_NAME: r = CompareCodeUnits(a->m_szName, b->m_szName); break;
    case IDS_COL_PAGES: r = Sign((long long)a->m_nPages - b->m_nPages); break;
    // Subtracted in 64 bits, because the difference of two ints can overflow an int and change its
    // sign.
    case IDS_COL_SIZE: r = Sign((long long)a->m_nSize - b->m_nSize); break;
    // Ordered by the displayed text, not by the type number, so the order depends on the loaded
    // strings.
    case IDS_COL_TYPE: r = CompareCodeUnits(TypeText(a->m_nType), TypeText(b->m_nType)); break;
    case IDS_COL_RECEIVED: r = Sign(a->m_tmCreated > b->m_tmCreated ? 1 : (a->m_tmCreated < b->m_tmCreated ? -1 : 0)); break;
    }
    if (r == 0) r = CompareCodeUnits(a->m_szName, b->m_szName);
    return r;
}

// ---- mouse --------------------------------------------------------------------

void CQorNeloListCtrl::OnLButtonDown(UINT, CPoint)
{
    // A press can change many rows at once. The texts wait for the button-up handler, which
    // switches the updates on again and refreshes once.
    if (IQorNeloMainWnd* pMain = MainWnd()) pMain->m_bUpdateSelectInfo = 0;
    Default();
}

void CQorNeloListCtrl::OnRButtonDown(UINT, CPoint)
{
    if (IQorNeloMainWnd* pMain = MainWnd()) pMain->m_bUpdateSelectInfo = 0;
    Default();
}

void CQorNeloListCtrl::OnLButtonUp(UINT, CPoint)
{
    if (IQorNeloMainWnd* pMain = MainWnd()) {
        pMain->m_bUpdateSelectInfo = 1;
        pMain->UpdateSelectInfo();
    }
    Default();
}

void CQorNeloListCtrl::OnRButtonUp(UINT, CPoint point)
{
    IQorNeloMainWnd* pMain = MainWnd();
    if (pMain) {
        // The selection is brought up to date before the menu opens. Default() is left out, as the
        // default handling of this message would send WM_CONTEXTMENU and ask for a menu a second
        // time.
        pMain->m_bUpdateSelectInfo = 1;
        pMain->UpdateSelectInfo();
    }
    CPoint pt = point;
    ::ClientToScreen(m_hWnd, &pt);
    OnContextMenu(this, pt);
}

void CQorNeloListCtrl::OnLButtonDblClk(UINT, CPoint point)
{
    // A double click beside the rows does nothing and does not reach the control.
    if (HitTest(point) < 0) return;
    if (IQorNeloMainWnd* pMain = MainWnd()) pMain->OpenPreview();
    Default();
}

void CQorNeloListCtrl::OnClick(NMHDR*, LRESULT* pResult)
{
    POINT pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    // The control's own handling of the press waits for the release and swallows it, so
    // OnLButtonUp would not run after a plain click. The release is posted again from here;
    // OnRClick does the same for the right button.
    PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    *pResult = 0;
}

void CQorNeloListCtrl::OnRClick(NMHDR*, LRESULT* pResult)
{
    POINT pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    PostMessage(WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    *pResult = 0;
}

void CQorNeloListCtrl::OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    NMLISTVIEW* p = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
    IQorNeloMainWnd* pMain = MainWnd();
    // While the flag is 0, as during a press or a SelectInfoHold, the single changes go
    // unreported.
    if (p && p->uChanged && pMain && pMain->m_bUpdateSelectInfo == 1) pMain->UpdateSelectInfo();
    *pResult = 0;
}

void CQorNeloListCtrl::OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult)
{
    IQorNeloMainWnd* pMain = MainWnd();
    if (pMain) {
        // The state is 0 while the drag call runs and is set to 1 afterwards, whatever it was
        // before.
        pMain->SetNotifyState(0);
        pMain->StartDragServer(pNMHDR ? (int)pNMHDR->code : 0);
        pMain->SetNotifyState(1);
        // The system's drag loop took the button-up: the selection updates
        // paused at the press go on here.
        pMain->m_bUpdateSelectInfo = 1;
        pMain->UpdateSelectInfo();
    }
    *pResult = 0;
}

void CQorNeloListCtrl::OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult)
{
    NMLISTVIEW* p = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
    if (p) {
        CQorNeloImage* pImage = reinterpret_cast<CQorNeloImage*>(p->lParam);
        // A null record was already freed by DeleteAllItemData. While everything is being deleted,
        // DeleteAllItemsAndData frees the records itself.
        if (pImage && !m_bDeletingAll) {
            // The control still holds the pointer until it has deleted the item.
            SetItemData(p->iItem, 0);
            ForgetRecord(pImage);
            delete pImage;
        }
    }
    *pResult = 0;
}

void CQorNeloListCtrl::OnDeleteAllItems(NMHDR*, LRESULT* pResult)
{
    // The notices of each item are needed only when the records go with them.
    *pResult = m_bDeletingAll ? TRUE : FALSE;
}

void CQorNeloListCtrl::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult)
{
    NMLVCUSTOMDRAW* p = reinterpret_cast<NMLVCUSTOMDRAW*>(pNMHDR);
    *pResult = CDRF_DODEFAULT;
    if (!p) return;
    // The control sends the per-row notices handled below only when it is asked for them at this
    // first stage.
    if (p->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *pResult = CDRF_NOTIFYITEMDRAW;
    } else if (p->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const CQorNeloImage* pImage = reinterpret_cast<const CQorNeloImage*>(p->nmcd.lItemlParam);
        // Uses the flag in the record and does not look at the disk while painting. A document
        // marked as not existing is drawn in red.
        if (pImage && !pImage->m_bExists) {
            p->clrText = RGB(255, 0, 0);
            *pResult = CDRF_NEWFONT;
        }
    }
}

// ---- keys ---------------------------------------------------------------------

void CQorNeloListCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    IQorNeloMainWnd* pMain = MainWnd();
    const bool bCtrl = ::GetKeyState(VK_CONTROL) < 0;
    const bool bShift = ::GetKeyState(VK_SHIFT) < 0;
    if (pMain) {
        switch (nChar) {
        case VK_RETURN: pMain->OpenPreview(); break;
        case VK_HOME:
        // Held down, these keys repeat and may move the selection each time. OnKeyUp switches the
        // updates on again and reports once.
        case VK_END: pMain->m_bUpdateSelectInfo = 0; break;
        case VK_DELETE: if (!bCtrl) pMain->OnDeleteFile(); break;
        case 'A': if (bCtrl) pMain->OnEditSelectAll(); break;
        case 'O': if (bCtrl) pMain->OpenPreview(); break;
        case 'Z': if (bCtrl) pMain->OnEditUndo(); break;
        case VK_F2: if (!bCtrl && !bShift) pMain->OnRenameFile(); break;
        case VK_F5: pMain->OnRefreshWindow(); break;
        default: break;
        }
    }
    Default();
}

void CQorNeloListCtrl::OnKeyUp(UINT nChar, UINT, UINT)
{
    IQorNeloMainWnd* pMain = MainWnd();
    if (pMain && (nChar == VK_HOME || nChar == VK_END)) {
        pMain->m_bUpdateSelectInfo = 1;
        pMain->UpdateSelectInfo();
    }
    Default();
}

void CQorNeloListCtrl::OnSysCommand(UINT nID, LPARAM lParam)
{
    QorViewsSysCommand(MainWnd(), nID, lParam);
    Default();
}

// ---- context menu ---------------------------------------------------------------

void CQorNeloListCtrl::ShowFileContextMenu(CListCtrl* pList, CWnd* pOwner, CPoint ptScreen)
{
    CMenu menu;
    if (!menu.LoadMenu(IDR_MENU_FILE_CONTEXT)) return;
    // The submenu belongs to the loaded menu and goes with it when this function ends.
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup) return;
    // With no selection all four commands are greyed. With several documents only preview and
    // rename are, since export and delete work on more than one.
    UINT nSelected = pList->GetSelectedCount();
    if (nSelected == 0) {
        for (UINT id : { ID_FILE_OPEN_PREVIEW, ID_FILE_EXPORT, ID_FILE_RENAME, ID_FILE_DELETE })
            pPopup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    } else if (nSelected > 1) {
        pPopup->EnableMenuItem(ID_FILE_OPEN_PREVIEW, MF_BYCOMMAND | MF_GRAYED);
        pPopup->EnableMenuItem(ID_FILE_RENAME, MF_BYCOMMAND | MF_GRAYED);
    }
    pPopup->TrackPopupMenu(TPM_RIGHTBUTTON, ptScreen.x, ptScreen.y, pOwner);
}

void CQorNeloListCtrl::OnContextMenu(CWnd*, CPoint point)
{
    IQorNeloMainWnd* pMain = MainWnd();
    if (!pMain) return;
    ShowFileContextMenu(this, pMain->GetMainWnd(), point);
}

// ---- renaming -------------------------------------------------------------------

void CQorNeloListCtrl::OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult)
{
    NMLVDISPINFOW* p = reinterpret_cast<NMLVDISPINFOW*>(pNMHDR);
    if (!p) {
        LogError(L"Error:CQorNeloListCtrl::OnBeginLabelEdit() Invalid data");
        *pResult = -1;
        return;
    }
    if (IQorNeloMainWnd* pMain = MainWnd()) pMain->SetFileEditMenu(TRUE);
    HWND hEdit = (HWND)SendMessage(LVM_GETEDITCONTROL);
    // The control makes a new edit window for each edit, so the object is detached from the last
    // one before it takes the next.
    if (m_titleEdit.m_hWnd) m_titleEdit.UnsubclassWindow();
    if (hEdit) m_titleEdit.SubclassWindow(hEdit);
    CQorNeloImage* pImage = GetImage(p->item.iItem);
    // A result other than 0 stops the editor from opening, so a document that is not on disk
    // cannot be renamed here.
    if (!pImage || !pImage->m_bExists) {
        *pResult = -1;
        return;
    }
    wchar_t drive[_MAX_DRIVE], dir[_MAX_DIR];
    _wsplitpath_s(pImage->m_szPath, drive, _MAX_DRIVE, dir, _MAX_DIR, nullptr, 0, nullptr, 0);
    // The name gets what drive and folder leave of 220 characters: for "C:\Docs\a.pdf" that is 220
    // - 2 - 6 = 212. The limit is kept at 1 or more because an edit control takes 0 as "no limit
    // of its own".
    int nLimit = 220 - (int)wcslen(drive) - (int)wcslen(dir);
    if (m_titleEdit.m_hWnd) m_titleEdit.SetLimitText(nLimit > 0 ? nLimit : 1);
    m_titleEdit.m_strForbidden = kQorForbiddenNameChars;
    *pResult = 0;
}

void CQorNeloListCtrl::OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult)
{
    // Holds for one notice only: the flag is cleared as it is used, and the next edit ends
    // normally.
    if (m_bSkipEndLabelEdit) {
        m_bSkipEndLabelEdit = 0;
        *pResult = 0;
        return;
    }
    if (m_titleEdit.m_hWnd) m_titleEdit.UnsubclassWindow();
    NMLVDISPINFOW* p = reinterpret_cast<NMLVDISPINFOW*>(pNMHDR);
    if (!p) {
        LogError(L"Error: CQorNeloListCtrl::OnEndLabelEdit() Invalid data");
        *pResult = -1;
        return;
    }
    if (::GetCapture()) ::ReleaseCapture();
    IQorNeloMainWnd* pMain = MainWnd();
    // The result is 0 on the paths below, so the control drops the typed text and keeps the old
    // label. A new label has to be set by other code.
    const int nItem = p->item.iItem;
    *pResult = 0;
    if (!p->item.pszText) {
        // Cancelled.
        m_strEditPath.Empty();
        SetFocus();
        if (pMain) {
            pMain->SetFileEditMenu(FALSE);
            pMain->SetNotifyState(1);
        }
        return;
    }
    m_strTypedName = p->item.pszText;
    QorRenameOutcome outcome = QOR_RENAME_REJECTED;
    int r = RunRenameCheck(nItem, &outcome);
    if (r) {
        m_strEditPath.Empty();
        SetFocus();
        if (pMain) pMain->SetFileEditMenu(FALSE);
        return;
    }
    // Rejected: the editor opens again once on the same item, with its current name.
    CQorNeloImage* pImage = GetImage(nItem);
    // RunRenameCheck noted the path before its check, so equal paths mean that this row still
    // shows the same document. The request is posted, not sent, because the control is still
    // closing the present editor.
    if (pImage && m_strEditPath == pImage->m_szPath) {
        SetFocus();
        PostMessage(LVM_EDITLABELW, nItem);
    }
    m_strEditPath.Empty();
}

int CQorNeloListCtrl::EndFileNameEdit(int nItem)
{
    // The name as the label editor holds it (the scanner-button path ends an edit that is still open).
    HWND hEdit = (HWND)SendMessage(LVM_GETEDITCONTROL);
    // An open editor has the newest text and wins. Otherwise a name noted earlier is used, and
    // with neither there is nothing to check and the result is 0.
    if (hEdit) {
        CWnd::FromHandle(hEdit)->GetWindowText(m_strTypedName);
    } else if (m_strTypedName.IsEmpty()) {
        if (IQorNeloMainWnd* pMain = MainWnd()) pMain->SetNotifyState(1);
        LogError(L"Error:CQorNeloListCtrl::EndFileNameEdit() Invalid data");
        return 0;
    }
    QorRenameOutcome outcome = QOR_RENAME_REJECTED;
    int r = RunRenameCheck(nItem, &outcome);
    // Only this outcome opens the editor again here, whereas OnEndLabelEdit does so after any
    // result of 0.
    if (outcome == QOR_RENAME_RESERVED) {
        SetFocus();
        PostMessage(LVM_EDITLABELW, nItem);
    }
    return r;
}

int CQorNeloListCtrl::RunRenameCheck(int nItem, QorRenameOutcome* pOutcome)
{
    QorRenameRequest req;
    req.nView = QOR_RENAME_LIST;
    req.hOwner = m_hWnd;
    req.pMain = MainWnd();
    req.nItem = nItem;
    req.pImage = nItem >= 0 ? GetImage(nItem) : nullptr;
    req.strTyped = m_strTypedName;
    req.pszLogClass = L"CQorNeloListCtrl";
    // The request has its own copy by now. Emptying the member keeps a later EndFileNameEdit from
    // using the same name twice.
    m_strTypedName.Empty();
    // Noted before the check runs, as OnEndLabelEdit compares it with the row's path afterwards.
    if (req.pImage) m_strEditPath = req.pImage->m_szPath;
    QorRenameOutcome outcome = QOR_RENAME_REJECTED;
    int r = QorRunRenameCheck(req, &outcome);
    if (pOutcome) *pOutcome = outcome;
    return r;
}
