/*
 * Keeps the sort column and direction, and rewrites the header items so that just one carries an
 * arrow.
 */
#include "views/SortHeaderCtrl.h"

IMPLEMENT_DYNAMIC(CSortHeaderCtrl, CHeaderCtrl)

void CSortHeaderCtrl::SetSortArrow(int nColumn, BOOL bAscending)
{
    m_nSortColumn = nColumn;
    m_bSortAscending = bAscending;
    // Without a window the two stored values are all that changes.
    if (!m_hWnd) return;
    const int n = GetItemCount();
    for (int i = 0; i < n; ++i) {
        HDITEMW hd = {};
        hd.mask = HDI_FORMAT;
        if (!GetItem(i, &hd)) continue;
        hd.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == nColumn) hd.fmt |= bAscending ? HDF_SORTUP : HDF_SORTDOWN;
        SetItem(i, &hd);
    }
    Invalidate();
}
