// The list view's header, showing the sort arrow on the sort column.
#pragma once
#include "framework/CHeaderCtrl.h"

class CSortHeaderCtrl : public CHeaderCtrl {
    DECLARE_DYNAMIC(CSortHeaderCtrl)
public:
    // Stores both and shows the arrow (up ascending, down descending) on that
    // column only.
    void SetSortArrow(int nColumn, BOOL bAscending);

    int m_nSortColumn = 0;
    BOOL m_bSortAscending = TRUE;
};
