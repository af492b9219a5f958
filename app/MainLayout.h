// The main window's geometry as plain functions: band constants from the
// screen resolution, the placement of every control for a client size, and
// the window rectangle stored at the end of a run and restored at the next.
#pragma once
#include <windows.h>
#include <map>
#include <vector>
#include "common/QorNeloConfig.h"

// Band heights, gaps and margins for a screen resolution d (dots per inch).
struct MainBandMetrics {
    int G, S, A, T, B, E1, E2, E3;
    static MainBandMetrics FromDpi(int d);
};

// Measured sizes of the template's controls, by control id.
typedef std::map<int, SIZE> MainControlSizes;

struct MainLayout {
    std::vector<std::pair<int, RECT>> controls;   // control id and its rectangle
    RECT rcViews;                                  // both views
    RECT rcToolbarPanel, rcSortBand, rcScanBand, rcStatusBar;   // repainted after a placement
    const RECT* Find(int nId) const;
};

// Places every control for a client area of cx x cy.
MainLayout ComputeMainLayout(const MainBandMetrics& m, const MainControlSizes& sizes, int cx, int cy);

// The screen as the main window reads it; tests replace it.
struct QorScreenSeam {
    SIZE (*pfnScreenSize)();                      // full-screen width and height
    BOOL (*pfnWorkArea)(RECT* prc);               // FALSE when it can't be read
    int (*pfnMonitorCount)();
    // The monitor holding the rectangle; FALSE when it lies on none or its
    // information can't be read.
    BOOL (*pfnMonitorOfRect)(const RECT* prc, RECT* prcMonitor);
    int (*pfnDpi)();                              // the current horizontal resolution
};
const QorScreenSeam& QorScreen();
// Null restores the real screen.
void QorSetScreenSeam(const QorScreenSeam* pSeam);

struct MainPlacement {
    RECT rc;            // where the window goes (its normal rectangle)
    BOOL bMaximized;
};
// The window rectangle for the stored state and the smallest size.
MainPlacement ComputeShowPlacement(const _NELOFW_CFG& cfg, int nMinTrackWidth, int nMinTrackHeight);
// Writes the centre, size and monitor count of the normal rectangle (given
// in work-area coordinates, as the window placement gives it).
void ComputeStoredPosition(RECT rcNormal, _NELOFW_CFG* pCfg);
