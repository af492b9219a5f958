// List-view control wrapper.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include "framework/CWnd.h"
#include "framework/CHeaderCtrl.h"
#include "framework/CEdit.h"
#include "framework/CImageList.h"

class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Adjusts the creation parameters before the window is made.
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

    // Columns.
    int InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1);
    int GetColumnWidth(int nCol) const { return (int)::SendMessageW(m_hWnd, LVM_GETCOLUMNWIDTH, nCol, 0); }
    BOOL SetColumnWidth(int nCol, int cx) { return (BOOL)SendMessage(LVM_SETCOLUMNWIDTH, nCol, MAKELPARAM(cx, 0)); }
    CHeaderCtrl* GetHeaderCtrl() const;

    // Items.
    int GetItemCount() const { return (int)::SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0); }
    UINT GetSelectedCount() const { return (UINT)::SendMessageW(m_hWnd, LVM_GETSELECTEDCOUNT, 0, 0); }
    // Index of the new item, or -1.
    int InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam);
    int InsertItem(int nItem, LPCWSTR lpszItem, int nImage);
    BOOL DeleteItem(int nItem) { return (BOOL)SendMessage(LVM_DELETEITEM, nItem); }
    BOOL DeleteAllItems() { return (BOOL)SendMessage(LVM_DELETEALLITEMS); }
    BOOL SetItemText(int nItem, int nSubItem, LPCWSTR lpszText);
    CString GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    UINT GetItemState(int nItem, UINT nMask) const { return (UINT)::SendMessageW(m_hWnd, LVM_GETITEMSTATE, nItem, nMask); }
    // nItem -1 changes every item.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    int GetNextItem(int nItem, int nFlags) const { return (int)::SendMessageW(m_hWnd, LVM_GETNEXTITEM, nItem, MAKELPARAM(nFlags, 0)); }
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    int HitTest(POINT pt, UINT* pFlags = nullptr) const;
    BOOL Update(int nItem) { return (BOOL)SendMessage(LVM_UPDATE, nItem); }
    BOOL RedrawItems(int nFirst, int nLast) { return (BOOL)SendMessage(LVM_REDRAWITEMS, nFirst, nLast); }
    BOOL EnsureVisible(int nItem, BOOL bPartialOK) { return (BOOL)SendMessage(LVM_ENSUREVISIBLE, nItem, bPartialOK); }
    // Sorts with the callback, which receives the items' data and dwData.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) { return (BOOL)SendMessage(LVM_SORTITEMS, dwData, (LPARAM)pfnCompare); }

    // Check boxes (LVS_EX_CHECKBOXES): the state image 2 is checked.
    BOOL GetCheck(int nItem) const { return ((GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1; }
    BOOL SetCheck(int nItem, BOOL bCheck = TRUE) { return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(bCheck ? 2 : 1), LVIS_STATEIMAGEMASK); }
    int GetSelectionMark() const { return (int)::SendMessageW(m_hWnd, LVM_GETSELECTIONMARK, 0, 0); }
    int SetSelectionMark(int nIndex) { return (int)SendMessage(LVM_SETSELECTIONMARK, 0, nIndex); }
    int GetHotItem() const { return (int)::SendMessageW(m_hWnd, LVM_GETHOTITEM, 0, 0); }
    int SetHotItem(int nIndex) { return (int)SendMessage(LVM_SETHOTITEM, nIndex); }

    // Groups (group view needs common controls 6).
    LRESULT EnableGroupView(BOOL bEnable) { return SendMessage(LVM_ENABLEGROUPVIEW, bEnable); }
    BOOL IsGroupViewEnabled() const { return (BOOL)::SendMessageW(m_hWnd, LVM_ISGROUPVIEWENABLED, 0, 0); }
    void RemoveAllGroups() { SendMessage(LVM_REMOVEALLGROUPS); }
    // Index of the new group, or -1.
    int InsertGroup(int nIndex, PLVGROUP pGroup) { return (int)SendMessage(LVM_INSERTGROUP, nIndex, (LPARAM)pGroup); }
    // The id of the group, or -1.
    int GetGroupInfo(int nGroupId, PLVGROUP pGroup) const { return (int)::SendMessageW(m_hWnd, LVM_GETGROUPINFO, nGroupId, (LPARAM)pGroup); }
    int SetGroupInfo(int nGroupId, PLVGROUP pGroup) { return (int)SendMessage(LVM_SETGROUPINFO, nGroupId, (LPARAM)pGroup); }
    // Moves an item into a group.
    BOOL SetItemGroupId(int nItem, int nGroupId);
    int GetItemGroupId(int nItem) const;

    // Label editing.
    CEdit* EditLabel(int nItem);
    // The label editor while an edit runs (a wrapper that does not own it), or null.
    CEdit* GetEditControl() const;

    // Styles and images.
    DWORD GetExtendedStyle() const { return (DWORD)::SendMessageW(m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0); }
    DWORD SetExtendedStyle(DWORD dwNewStyle) { return (DWORD)SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwNewStyle); }
    // nImageList LVSIL_NORMAL, LVSIL_SMALL or LVSIL_STATE; returns the previous list's handle.
    HIMAGELIST SetImageList(CImageList* pImageList, int nImageList);
    HIMAGELIST GetImageList(int nImageList) const { return (HIMAGELIST)::SendMessageW(m_hWnd, LVM_GETIMAGELIST, nImageList, 0); }
    HWND GetToolTips() const { return (HWND)::SendMessageW(m_hWnd, LVM_GETTOOLTIPS, 0, 0); }
};
