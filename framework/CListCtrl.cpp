/*
 * Translates list-view operations into window messages, filling the native structures where a
 * message needs one. The control holds all the items, columns and groups; the wrapper caches
 * nothing, so the window must exist before any call but Create. Results come straight from the
 * control, except that text is read in a growing buffer and failed reads of item data or group get
 * a fixed value.
 */
#include "framework/CListCtrl.h"

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateChild(WC_LISTVIEWW, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CListCtrl::PreCreateWindow(CREATESTRUCTW&)
{
    return TRUE;
}

int CListCtrl::InsertColumn(int nCol, LPCWSTR lpszColumnHeading, int nFormat, int nWidth)
{
    LVCOLUMNW col = {};
    // The control reads only the fields named in the mask, so the width is added below just when
    // one was given.
    col.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM;
    col.fmt = nFormat;
    col.pszText = const_cast<LPWSTR>(lpszColumnHeading);
    col.iSubItem = nCol;
    if (nWidth >= 0) {
        col.mask |= LVCF_WIDTH;
        col.cx = nWidth;
    }
    return (int)SendMessage(LVM_INSERTCOLUMNW, nCol, (LPARAM)&col);
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const
{
    HWND h = (HWND)::SendMessageW(m_hWnd, LVM_GETHEADER, 0, 0);
    return h ? static_cast<CHeaderCtrl*>(CWnd::FromHandle(h)) : nullptr;
}

// nMask decides which of the other arguments count; those without their flag are ignored.
int CListCtrl::InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam)
{
    LVITEMW item = {};
    item.mask = nMask;
    item.iItem = nItem;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    item.state = nState;
    item.stateMask = nStateMask;
    item.iImage = nImage;
    item.lParam = lParam;
    return (int)SendMessage(LVM_INSERTITEMW, 0, (LPARAM)&item);
}

int CListCtrl::InsertItem(int nItem, LPCWSTR lpszItem, int nImage)
{
    // State and data are left out of the mask, so the zeros passed for them are placeholders.
    return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCWSTR lpszText)
{
    LVITEMW item = {};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPWSTR>(lpszText);
    // The item index travels in the message parameter; the structure carries only the column and
    // the text.
    return (BOOL)SendMessage(LVM_SETITEMTEXTW, nItem, (LPARAM)&item);
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    // The control copies at most the buffer's size: grow until the text fits.
    CString str;
    // A result of cch - 1 may mean cut text: 263 characters in a buffer of 264 lead to a retry
    // with 528. Doubling ends at 67584, the first size not below 65536, and text longer than that
    // is returned cut.
    for (int cch = 264;; cch *= 2) {
        LVITEMW item = {};
        item.iSubItem = nSubItem;
        item.cchTextMax = cch;
        item.pszText = str.GetBuffer(cch);
        // Leaves an empty string if the control writes nothing.
        item.pszText[0] = 0;
        int n = (int)::SendMessageW(m_hWnd, LVM_GETITEMTEXTW, nItem, (LPARAM)&item);
        str.ReleaseBuffer();
        if (n < cch - 1 || cch >= 65536) break;
    }
    return str;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    LVITEMW item = {};
    // Only the data is named in the mask, so text, image and state stay as they are.
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    item.lParam = (LPARAM)dwData;
    return (BOOL)SendMessage(LVM_SETITEMW, 0, (LPARAM)&item);
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    // A failed read gives 0, which callers cannot tell from a stored 0.
    if (!::SendMessageW(m_hWnd, LVM_GETITEMW, 0, (LPARAM)&item)) return 0;
    return (DWORD_PTR)item.lParam;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    // Only the bits set in nMask change. The message ignores the item's mask field, so it stays 0.
    LVITEMW item = {};
    item.state = nState;
    item.stateMask = nMask;
    return (BOOL)SendMessage(LVM_SETITEMSTATE, (WPARAM)nItem, (LPARAM)&item);
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
{
    // The control reads from left which part of the item is wanted (LVIR_*), then overwrites the
    // rectangle with the answer. lpRect must therefore not be null.
    lpRect->left = (LONG)nCode;
    return (BOOL)::SendMessageW(m_hWnd, LVM_GETITEMRECT, nItem, (LPARAM)lpRect);
}

int CListCtrl::HitTest(POINT pt, UINT* pFlags) const
{
    LVHITTESTINFO hti = {};
    hti.pt = pt;
    int n = (int)::SendMessageW(m_hWnd, LVM_HITTEST, 0, (LPARAM)&hti);
    // The flags say where the point lies even when no item is hit and the result is -1.
    if (pFlags) *pFlags = hti.flags;
    return n;
}

CEdit* CListCtrl::EditLabel(int nItem)
{
    HWND h = (HWND)SendMessage(LVM_EDITLABELW, nItem);
    return h ? static_cast<CEdit*>(CWnd::FromHandle(h)) : nullptr;
}

CEdit* CListCtrl::GetEditControl() const
{
    HWND h = (HWND)::SendMessageW(m_hWnd, LVM_GETEDITCONTROL, 0, 0);
    return h ? static_cast<CEdit*>(CWnd::FromHandle(h)) : nullptr;
}

HIMAGELIST CListCtrl::SetImageList(CImageList* pImageList, int nImageList)
{
    // The control receives the bare handle, so the list must stay alive while it is in use. A null
    // pImageList removes the current list.
    return (HIMAGELIST)SendMessage(LVM_SETIMAGELIST, nImageList, (LPARAM)(pImageList ? pImageList->m_hImageList : nullptr));
}

BOOL CListCtrl::SetItemGroupId(int nItem, int nGroupId)
{
    LVITEMW item = {};
    item.mask = LVIF_GROUPID;
    item.iItem = nItem;
    item.iGroupId = nGroupId;
    return (BOOL)SendMessage(LVM_SETITEMW, 0, (LPARAM)&item);
}

int CListCtrl::GetItemGroupId(int nItem) const
{
    LVITEMW item = {};
    item.mask = LVIF_GROUPID;
    item.iItem = nItem;
    // Set beforehand so that -1, not group 0, comes back if the control leaves the field alone.
    item.iGroupId = -1;
    if (!::SendMessageW(m_hWnd, LVM_GETITEMW, 0, (LPARAM)&item))
        return -1;
    return item.iGroupId;
}
