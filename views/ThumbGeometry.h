// The thumbnail grid's measures for a screen resolution and Windows version code.
#pragma once

struct CThumbGeometry {
    int nBox;      // square thumbnail box; also the thumbnail files' size limit
    int nMargin;   // outer margin inside a cell
    int nGapX;     // gaps between cells
    int nGapY;
    int nPad;      // spacing between the box and the lines and between the lines
    int nExtraW;   // extra minimum width and height for version codes above 7
    int nExtraH;
    int nLineH;    // name line
    int nTextH;    // date and caption lines
    int nCellW;
    int nCellH;
    int nMinWidth;   // three cells and their gaps, plus cxVScroll
    int nMinHeight;  // one cell with a gap above and below
    int PitchX() const { return nCellW + nGapX; }
    int PitchY() const { return nCellH + nGapY; }
};

// nDpi: logical pixels per inch; nWinVer: the common library's version code;
// cxVScroll: width of a vertical scroll bar.
CThumbGeometry QorThumbGeometry(int nDpi, int nWinVer, int cxVScroll);
