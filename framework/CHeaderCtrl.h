// Header control wrapper (the header of a report-style list view).
#pragma once
#include <windows.h>
#include <commctrl.h>
#include "framework/CWnd.h"

class CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    // -1 on failure.
    int GetItemCount() const { return (int)::SendMessageW(m_hWnd, HDM_GETITEMCOUNT, 0, 0); }
    // The caller sets the mask to choose the fields, and for text also supplies pszText and
    // cchTextMax.
    BOOL GetItem(int nPos, HDITEMW* pHeaderItem) const
        { return (BOOL)::SendMessageW(m_hWnd, HDM_GETITEMW, (WPARAM)nPos, (LPARAM)pHeaderItem); }
    // Changes only the fields named in the item's mask.
    BOOL SetItem(int nPos, HDITEMW* pHeaderItem)
        { return (BOOL)SendMessage(HDM_SETITEMW, (WPARAM)nPos, (LPARAM)pHeaderItem); }
};
