// The report-style list of the documents. Its items carry the records of
// both file views; their selected and focused states are the selection.
#pragma once
#include <string>
#include <unordered_map>
#include "framework/FrameworkWin.h"
#include "views/QorNeloImage.h"
#include "views/QorNeloTitleEdit.h"
#include "views/SortHeaderCtrl.h"
#include "views/RenameCheck.h"

struct QORNeloFile_File_Properties_struct;
class IQorNeloMainWnd;

class CQorNeloListCtrl : public CListCtrl {
    DECLARE_DYNAMIC(CQorNeloListCtrl)
public:
    CQorNeloListCtrl();
    ~CQorNeloListCtrl() override;

    // Image list of the three document kinds; once, right after the window.
    void InitListCtrl();
    // A new item for the document at index 0 (bTop) or at the end: its index,
    // or -1 when the thumbnail file is missing or the insertion failed. May
    // run on another thread: the record is built first, the control reached
    // by sent messages only.
    int AddData(const QORNeloFile_File_Properties_struct& props, BOOL bTop);
    // AddData in two steps, for a thread that prepares items for the list's
    // own thread: the item of a record (null, nothing made, when its thumbnail
    // file does not exist), made on any thread without touching the control;
    // then its insertion on the list's thread, which takes the item over
    // (freed when it cannot be inserted). Returns the index or -1.
    static CQorNeloImage* MakeItem(const QORNeloFile_File_Properties_struct& props);
    int InsertMadeItem(CQorNeloImage* pImage, BOOL bTop);
    // InsertMadeItem at the item's place in the list's sort order (after the
    // items it equals), for items made before the list was sorted anew.
    int InsertMadeItemInOrder(CQorNeloImage* pImage);
    // Refreshes the item of the document's path (user-interface thread only).
    void UpdateItemData(const QORNeloFile_File_Properties_struct& props);
    // Frees every item's record; the items stay (user-interface thread only).
    void DeleteAllItemData();
    // Deletes every item with its record (user-interface thread only): the
    // records are taken first and freed after, no item is changed one by one.
    void DeleteAllItemsAndData();
    // Deletes every item of that path, ignoring case: the lowest deleted
    // index, or -1 (user-interface thread only).
    int DeleteItemFromPath(LPCWSTR pszPath);
    // Gives an item's record its new path after a rename (user-interface
    // thread only), so that the list still knows which document it holds.
    void SetItemPath(CQorNeloImage* pImage, LPCWSTR pszPath);
    // The key under which the list knows a path: the path in capitals, as
    // the file system compares names (without regard to case).
    static std::wstring PathKey(LPCWSTR pszPath);
    int GetFocusedItem() const;
    CQorNeloImage* GetImage(int nItem) const { return reinterpret_cast<CQorNeloImage*>(GetItemData(nItem)); }
    // Sorts by the notification's sub-item (a click on the current column
    // reverses the direction).
    void OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult);
    // Sorts the items by the sort column and direction, and counts the sort.
    void SortByColumn();
    // The rename check and the rename of the edited item: 1 taken or
    // unchanged, 0 rejected.
    int EndFileNameEdit(int nItem);
    static int CALLBACK CompareItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
    // The order of two items for the sort column's text (SortColumnText) and
    // the direction: -1, 0 or 1.
    static int CompareImages(const CQorNeloImage* a, const CQorNeloImage* b, UINT nColumnText, BOOL bAscending);
    // The string id of the sort column's header text, or 0 when it is none of the columns'.
    UINT SortColumnText() const;
    // The context menu of both views at a point in screen coordinates.
    static void ShowFileContextMenu(CListCtrl* pList, CWnd* pOwner, CPoint ptScreen);

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

    CImageList m_imageList;
    CString m_strEditPath;
    HICON m_hIconPdf = nullptr;
    HICON m_hIconJpeg = nullptr;
    HICON m_hIconFolder = nullptr;
    int m_nSortColumn;
    BOOL m_bSortAscending;
    // How often the items were sorted: a filler that started at another
    // count places its items by the order, not at the end or the top.
    int m_nSorts = 0;
    CQorNeloTitleEdit m_titleEdit;
    CSortHeaderCtrl m_sortHeader;
    BOOL m_bSkipEndLabelEdit;
    // Every item is going and its record is freed apart: no deletion notice
    // touches a record.
    BOOL m_bDeletingAll = FALSE;
    // The records of the items, each with the key of its path, so that all
    // of them can be freed without asking the control for each one.
    std::unordered_map<CQorNeloImage*, std::wstring> m_records;
    // The record of each path listed: every item goes in through InsertAt,
    // which lists no document twice.
    std::unordered_map<std::wstring, CQorNeloImage*> m_byPath;

protected:
    IQorNeloMainWnd* MainWnd() const;
    // The check and rename of nItem with the name in m_strTypedName.
    int RunRenameCheck(int nItem, QorRenameOutcome* pOutcome);
    CString m_strTypedName;
    afx_msg LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnRClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnColumnClickNotify(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnBeginLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnEndLabelEdit(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDeleteItem(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDeleteAllItems(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg LRESULT OnAddItem(WPARAM wParam, LPARAM lParam);
    // Inserts the item at that index and takes it over (freed when the
    // insertion fails, or when its document is listed already: -1).
    int InsertAt(CQorNeloImage* pImage, int nPos);
    // The record is no longer the list's.
    void ForgetRecord(CQorNeloImage* pImage);
    DECLARE_MESSAGE_MAP()
};

// The views' Alt+S: the main window's scan command when its button is enabled.
void QorViewsSysCommand(IQorNeloMainWnd* pMain, UINT nID, LPARAM lParam);
// The main window of a view: its parent's object, when that implements the interface.
IQorNeloMainWnd* QorFindMainWnd(HWND hView);
// Fills a record's fields that come from a document (name, path, texts,
// flags) as a new item takes them.
void QorFillImage(CQorNeloImage* pImage, const QORNeloFile_File_Properties_struct& props);
// The thumbnail fields and caption of a record from a document.
void QorFillThumbFields(CQorNeloImage* pImage, const QORNeloFile_File_Properties_struct& props);
// A path with every doubled backslash made single.
CString QorCollapseBackslashes(const CString& strPath);
