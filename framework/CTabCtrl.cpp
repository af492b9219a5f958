/*
 * Inserts a tab through a window message, with the mask limiting the item to its text.
 */
#include "framework/CTabCtrl.h"

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

LONG CTabCtrl::InsertItem(int nItem, LPCWSTR lpszItem)
{
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(lpszItem);
    return (LONG)::SendMessageW(m_hWnd, TCM_INSERTITEMW, (WPARAM)nItem, reinterpret_cast<LPARAM>(&item));
}
