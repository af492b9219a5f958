/*
 * Reads, defaults and stores the list's column widths through one table that turns a list column
 * into its field.
 */
#include "views/ColumnWidths.h"
#include "framework/CListCtrl.h"

namespace {
// The last two are crossed: list column 3 (pages) is kept in field 4, column 4 (type) in field 3.
const int kField[QOR_LIST_COLUMNS] = { 0, 1, 2, 4, 3 };
// Indexed by list column, not by field.
const int kDefault[QOR_LIST_COLUMNS] = { 300, 160, 90, 90, 90 };
}

int QorColumnWidthField(int nColumn)
{
    return (nColumn >= 0 && nColumn < QOR_LIST_COLUMNS) ? kField[nColumn] : -1;
}

int QorColumnWidthDefault(int nColumn)
{
    return (nColumn >= 0 && nColumn < QOR_LIST_COLUMNS) ? kDefault[nColumn] : 0;
}

int QorColumnWidthFromConfig(_NELOFW_CFG* pCfg, int nColumn)
{
    int f = QorColumnWidthField(nColumn);
    if (f < 0) return 0;
    if (pCfg->nColumnWidth[f] <= 0) pCfg->nColumnWidth[f] = kDefault[nColumn];
    return pCfg->nColumnWidth[f];
}

void QorStoreColumnWidths(const CListCtrl* pList, _NELOFW_CFG* pCfg)
{
    for (int c = 0; c < QOR_LIST_COLUMNS; ++c)
        pCfg->nColumnWidth[kField[c]] = pList->GetColumnWidth(c);
}
