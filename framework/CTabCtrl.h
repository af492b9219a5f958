// Tab control: items by text, the selection and an item's rectangle.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include "framework/CWnd.h"

class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    // Inserts a text item at nItem; its index, -1 on failure.
    LONG InsertItem(int nItem, LPCWSTR lpszItem);
    int GetItemCount() const { return (int)::SendMessageW(m_hWnd, TCM_GETITEMCOUNT, 0, 0); }
    int GetCurSel() const { return (int)::SendMessageW(m_hWnd, TCM_GETCURSEL, 0, 0); }
    int SetCurSel(int nItem) { return (int)::SendMessageW(m_hWnd, TCM_SETCURSEL, (WPARAM)nItem, 0); }
    BOOL GetItemRect(int nItem, LPRECT lpRect) const
        { return (BOOL)::SendMessageW(m_hWnd, TCM_GETITEMRECT, (WPARAM)nItem, reinterpret_cast<LPARAM>(lpRect)); }
};
