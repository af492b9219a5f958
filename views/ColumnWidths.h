// The list view's column widths in the settings record. The record keeps
// them by field (name, received, size, type, pages); the list's columns are
// name, received, size, pages, type.
#pragma once
#include "common/QorNeloConfig.h"

class CListCtrl;

enum { QOR_LIST_COLUMNS = 5 };

// Index into _NELOFW_CFG::nColumnWidth of list column nColumn.
int QorColumnWidthField(int nColumn);
// Default width of list column nColumn.
int QorColumnWidthDefault(int nColumn);
// The stored width of list column nColumn; a width of 0 or less becomes the
// default, written back into the record.
int QorColumnWidthFromConfig(_NELOFW_CFG* pCfg, int nColumn);
// Stores the list's current column widths into the record.
void QorStoreColumnWidths(const CListCtrl* pList, _NELOFW_CFG* pCfg);
