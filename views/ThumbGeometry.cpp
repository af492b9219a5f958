/*
 * Computes the thumbnail grid's sizes by scaling 96-dpi measures to the given resolution.
 */
#include "views/ThumbGeometry.h"

CThumbGeometry QorThumbGeometry(int nDpi, int nWinVer, int cxVScroll)
{
    CThumbGeometry g = {};
    const bool bNew = nWinVer > 7;
    // Multiplying before the integer division keeps precision: 120 dpi gives 250.
    g.nBox = nDpi * 200 / 96;
    g.nMargin = nDpi * 4 / 96;
    g.nGapX = g.nGapY = g.nMargin;
    g.nPad = nDpi * 2 / 96;
    g.nExtraW = nDpi * 8 / 96;
    g.nExtraH = nDpi * 5 / 96;
    if (nDpi > 120)
        g.nLineH = 22;
    else if (nDpi > 96)
        g.nLineH = bNew ? 26 : 18;
    else
        g.nLineH = bNew ? 22 : 16;
    g.nTextH = nDpi * 20 / 96;
    // At 96 dpi with version 10, the cell is 200 + 4 + 8 = 212 wide and 280 high.
    g.nCellW = g.nBox + 2 * g.nPad + 2 * g.nMargin;
    g.nCellH = g.nBox + 5 * g.nPad + 2 * g.nMargin + 2 * g.nTextH + g.nLineH;
    g.nMinWidth = 3 * (g.nBox + 2 * g.nPad + 3 * g.nMargin) + (bNew ? g.nExtraW : 0) + g.nGapX + cxVScroll;
    g.nMinHeight = g.nBox + g.nLineH + 3 * g.nPad + 2 * (g.nTextH + (bNew ? g.nExtraH : 0) + 2 * g.nMargin + g.nPad);
    return g;
}
