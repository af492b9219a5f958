/*
 * Computes where the main window's controls go and which rectangle the window opens in. FromDpi
 * turns a resolution into band sizes, and ComputeMainLayout combines those with measured control
 * sizes to fill a MainLayout from top to bottom without touching a window. ComputeStoredPosition
 * and ComputeShowPlacement are a pair: one writes centre, size and monitor count to the
 * configuration, the other reads them back, so their units and tolerances must stay in step. Both
 * read the screen through the pointer behind QorScreen, which QorSetScreenSeam can redirect.
 */
#include "app/MainLayout.h"
#include "app/resource.h"

MainBandMetrics MainBandMetrics::FromDpi(int d)
{
    // Multiplying before dividing keeps the fraction until the last step, and the result is then
    // cut down. At 96 dpi T is 60 and B is 30; at 120 dpi they are 75 and 37 (37.5 cut).
    MainBandMetrics m;
    m.G = d * 10 / 96;
    m.S = d * 4 / 96;
    m.A = d * 6 / 96;
    m.T = d * 60 / 96;
    m.B = d * 30 / 96;
    m.E1 = d * 20 / 96;
    m.E2 = d * 38 / 96;
    m.E3 = d * 5 / 96;
    return m;
}

const RECT* MainLayout::Find(int nId) const
{
    // A linear search, so the first entry wins if an id was placed twice. The returned pointer
    // refers into the vector and is valid while the layout lives and controls is not changed.
    for (const auto& c : controls)
        if (c.first == nId) return &c.second;
    return nullptr;
}

namespace {
SIZE SizeOf(const MainControlSizes& sizes, int nId)
{
    // An id without a measured size counts as 0 x 0, so its control gets an empty rectangle and
    // its neighbours close up.
    auto it = sizes.find(nId);
    SIZE none = { 0, 0 };
    return it == sizes.end() ? none : it->second;
}
RECT At(int x, int y, int w, int h)
{
    RECT rc = { x, y, x + w, y + h };
    return rc;
}
}

MainLayout ComputeMainLayout(const MainBandMetrics& m, const MainControlSizes& sizes, int cx, int cy)
{
    MainLayout out;
    auto W = [&](int id) { return SizeOf(sizes, id).cx; };
    auto H = [&](int id) { return SizeOf(sizes, id).cy; };
    auto put = [&](int id, const RECT& rc) { out.controls.push_back({ id, rc }); };
    const int G = m.G, S = m.S, A = m.A, T = m.T, B = m.B;

    // Toolbar band.
    put(IDC_BTN_CONNECT, At(0, 0, W(IDC_BTN_CONNECT), H(IDC_BTN_CONNECT)));
    put(IDC_BTN_EXPORT, At(W(IDC_BTN_CONNECT), 0, W(IDC_BTN_EXPORT), H(IDC_BTN_EXPORT)));
    // The panel starts one pixel under the export button's right edge and ends one pixel beyond
    // the client area.
    out.rcToolbarPanel = { W(IDC_BTN_CONNECT) + W(IDC_BTN_EXPORT) - 1, 0, cx + 1, T };
    put(IDC_STATIC_TOOLBAR_PANEL, out.rcToolbarPanel);
    // The right side is built from the edge inwards: help first, then the settings button to its
    // left. The caption and both view buttons hang on xSettings.
    int xHelp = cx - W(IDC_BTN_HELP);
    int xSettings = xHelp - W(IDC_BTN_SCANOPT);
    put(IDC_BTN_HELP, At(xHelp, (T - H(IDC_BTN_HELP)) / 2, W(IDC_BTN_HELP), H(IDC_BTN_HELP)));
    put(IDC_BTN_SCANOPT, At(xSettings, (T - H(IDC_BTN_SCANOPT)) / 2, W(IDC_BTN_SCANOPT), H(IDC_BTN_SCANOPT)));
    put(IDC_STATIC_VIEW_CAPTION, At(xSettings - W(IDC_STATIC_VIEW_CAPTION), T - A - H(IDC_STATIC_VIEW_CAPTION),
                                    W(IDC_STATIC_VIEW_CAPTION), H(IDC_STATIC_VIEW_CAPTION)));
    put(IDC_BTN_THUMB_VIEW, At(xSettings - G - W(IDC_BTN_THUMB_VIEW), 2 * S, W(IDC_BTN_THUMB_VIEW), H(IDC_BTN_THUMB_VIEW)));
    put(IDC_BTN_LIST_VIEW, At(xSettings - W(IDC_STATIC_VIEW_CAPTION) + G, 2 * S, W(IDC_BTN_LIST_VIEW), H(IDC_BTN_LIST_VIEW)));

    // Sort and search band.
    out.rcSortBand = { 0, T, cx, T + B };
    put(IDC_STATIC_SORT_BAND, out.rcSortBand);
    // Centres a control of its own height in the band: with T 60, B 30 and a height of 20 it
    // starts at 65.
    auto yBand = [&](int id) { return T + (B - H(id)) / 2; };
    put(IDC_BTN_SORT, At(G, yBand(IDC_BTN_SORT), W(IDC_BTN_SORT), H(IDC_BTN_SORT)));
    put(IDC_STATIC_SORT_LABEL, At(2 * G + W(IDC_BTN_SORT), yBand(IDC_STATIC_SORT_LABEL), W(IDC_STATIC_SORT_LABEL),
                                  H(IDC_STATIC_SORT_LABEL)));
    put(IDC_CMB_SORTVALUE, At(3 * G + W(IDC_BTN_SORT) + W(IDC_STATIC_SORT_LABEL), yBand(IDC_CMB_SORTVALUE),
                              W(IDC_CMB_SORTVALUE), H(IDC_CMB_SORTVALUE)));
    put(IDC_EDT_SEARCH, At(cx - G - W(IDC_EDT_SEARCH), yBand(IDC_EDT_SEARCH), W(IDC_EDT_SEARCH), H(IDC_EDT_SEARCH)));

    // Views.
    out.rcViews = At(0, T + B, cx, cy - T - 3 * B);

    // Scan band.
    out.rcScanBand = { 0, cy - 2 * B, cx, cy - B };
    put(IDC_STATIC_SCAN_BAND, out.rcScanBand);
    // The scan button is a fixed 102 x 25 pixels at any resolution; the icon gets the same
    // rectangle.
    RECT rcScan = At((cx - 102) / 2, cy - 2 * B + (B - 25) / 2, 102, 25);
    put(IDC_BTN_SCAN, rcScan);
    put(IDC_STATIC_SCAN_ICON, rcScan);

    // Status bar.
    out.rcStatusBar = { -1, cy - B, cx + 1, cy };
    put(IDC_STATIC_STATUS_BAR, out.rcStatusBar);
    auto yStatus = [&](int h) { return cy - B + (B - h) / 2; };
    put(IDC_STATIC_CONNECT_LABEL, At(G, yStatus(H(IDC_STATIC_CONNECT_LABEL)), W(IDC_STATIC_CONNECT_LABEL),
                                     H(IDC_STATIC_CONNECT_LABEL)));
    int xName = 2 * G + W(IDC_STATIC_CONNECT_LABEL);
    // The name gives up room for the gap, the battery text and the 24-pixel icon, so the group
    // ends where the name's full measured width would. With widths 200 and 30 and G 10, the name
    // keeps 136.
    int wName = W(IDC_STATIC_SCANNER_NAME) - W(IDC_STATIC_BATTERY_TEXT) - 24 - G;
    put(IDC_STATIC_SCANNER_NAME, At(xName, yStatus(H(IDC_STATIC_SCANNER_NAME)), wName, H(IDC_STATIC_SCANNER_NAME)));
    int r = xName + wName;
    put(IDC_STATIC_BATTERY_TEXT, At(r + G, yStatus(H(IDC_STATIC_BATTERY_TEXT)), W(IDC_STATIC_BATTERY_TEXT),
                                    H(IDC_STATIC_BATTERY_TEXT)));
    int xIcon = r + G + W(IDC_STATIC_BATTERY_TEXT);
    put(IDC_STATIC_BATTERY_ICON, At(xIcon, yStatus(24), 24, 24));
    int x = xIcon + 24 + G;
    // The remaining texts follow from left to right in list order. One without a measured size
    // still moves x on by G.
    for (int id : { IDC_STATIC_CONNECT_STATE, IDC_STATIC_ITEM_COUNT, IDC_STATIC_SELECT_COUNT }) {
        put(id, At(x, yStatus(H(id)), W(id), H(id)));
        x += W(id) + G;
    }
    return out;
}

// ---- the screen -----------------------------------------------------------------
namespace {
SIZE RealScreenSize()
{
    SIZE s = { ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN) };
    return s;
}
BOOL RealWorkArea(RECT* prc)
{
    return ::SystemParametersInfoW(SPI_GETWORKAREA, 0, prc, 0);
}
int RealMonitorCount()
{
    return ::GetSystemMetrics(SM_CMONITORS);
}
BOOL RealMonitorOfRect(const RECT* prc, RECT* prcMonitor)
{
    // With MONITOR_DEFAULTTONULL a rectangle that touches no monitor yields null, not the nearest
    // monitor, so the caller can tell that a stored place is gone.
    HMONITOR hMon = ::MonitorFromRect(prc, MONITOR_DEFAULTTONULL);
    // GetMonitorInfoW needs the structure size filled in beforehand.
    MONITORINFO mi = { sizeof(mi) };
    if (!hMon || !::GetMonitorInfoW(hMon, &mi)) return FALSE;
    *prcMonitor = mi.rcMonitor;
    return TRUE;
}
int RealDpi()
{
    HDC hdc = ::GetDC(nullptr);
    int d = ::GetDeviceCaps(hdc, LOGPIXELSX);
    ::ReleaseDC(nullptr, hdc);
    return d;
}
const QorScreenSeam kRealScreen = { RealScreenSize, RealWorkArea, RealMonitorCount, RealMonitorOfRect, RealDpi };
const QorScreenSeam* g_pScreen = &kRealScreen;
}

const QorScreenSeam& QorScreen()
{
    return *g_pScreen;
}

void QorSetScreenSeam(const QorScreenSeam* pSeam)
{
    // The pointer is kept, not the structure, so a replacement must live until another one is set.
    g_pScreen = pSeam ? pSeam : &kRealScreen;
}

MainPlacement ComputeShowPlacement(const _NELOFW_CFG& cfg, int nMinW, int nMinH)
{
    const QorScreenSeam& scr = QorScreen();
    // ref is the area used for centring, ext the right and bottom limits for size and position.
    // They can differ once another monitor is found.
    SIZE ref = scr.pfnScreenSize();
    SIZE ext = { 0, 0 };
    int nMonitors = scr.pfnMonitorCount();
    if (nMonitors < 1) nMonitors = 1;
    int d = scr.pfnDpi();
    // Stored sizes are in 96 dpi units: a width of 800 becomes 1000 pixels at 120 dpi.
    int w = cfg.nWidth * d / 96, h = cfg.nHeight * d / 96;
    RECT rcWork;
    if (scr.pfnWorkArea(&rcWork)) {
        ref.cx = ext.cx = rcWork.right;
        ref.cy = ext.cy = rcWork.bottom;
    }
    // The stored place is looked up on other monitors when the monitor count is unchanged. Just
    // ext moves to the monitor found, so a fallback still centres on ref.
    if (nMonitors > 1 && nMonitors == cfg.nMonitorCount) {
        RECT rcStored = { cfg.nCenterX, cfg.nCenterY, cfg.nCenterX + w, cfg.nCenterY + h };
        RECT rcMon;
        if (scr.pfnMonitorOfRect(&rcStored, &rcMon)) {
            ext.cx = rcMon.right;
            ext.cy = rcMon.bottom;
        }
    }
    // A size of zero is what ComputeStoredPosition writes for a window that was partly off the
    // screen. Width and height are replaced together, even if one of them would fit. The limit
    // allows 4 pixels: with ext.cx 1920, 1924 passes and 1925 does not.
    if (w == 0 || h == 0 || w > ext.cx + 4 || h > ext.cy + 4 || w < nMinW || h < nMinH) {
        w = nMinW;
        h = nMinH;
    }
    int left, top;
    auto centreOnReference = [&]() {
        left = ref.cx / 2 - w / 2;
        top = ref.cy / 2 - h / 2;
    };
    if (cfg.nCenterX >= 0 && cfg.nCenterY >= 0 && cfg.nCenterX <= ext.cx && cfg.nCenterY <= ext.cy) {
        left = cfg.nCenterX - w / 2;
        top = cfg.nCenterY - h / 2;
    } else {
        centreOnReference();
    }
    // A centre inside the limits can still leave the edges outside. With limit 1920, centre 1900
    // and width 800, the right edge would be 2300, so the window is centred at left 560 instead.
    if (left + w > ext.cx + 4 || top + h > ext.cy + 4 || left < 0 || top < 0) centreOnReference();
    MainPlacement p;
    p.bMaximized = cfg.nMaximized ? TRUE : FALSE;
    // The normal rectangle of a maximized window goes to the bottom right corner of ext, one pixel
    // short, whatever the stored centre: width 800 and limit 1920 give left 1119.
    if (p.bMaximized) {
        left = ext.cx - w - 1;
        top = ext.cy - h - 1;
    }
    p.rc = { left, top, left + w, top + h };
    return p;
}

void ComputeStoredPosition(RECT rc, _NELOFW_CFG* pCfg)
{
    const QorScreenSeam& scr = QorScreen();
    RECT rcWork;
    // Work-area coordinates start at the work area's corner, so a taskbar on the left or top
    // shifts them. The offset turns them into screen coordinates before the centre is taken.
    if (scr.pfnWorkArea(&rcWork)) ::OffsetRect(&rc, rcWork.left, rcWork.top);
    pCfg->nCenterX = rc.left + (rc.right - rc.left) / 2;
    pCfg->nCenterY = rc.top + (rc.bottom - rc.top) / 2;
    SIZE ext = scr.pfnScreenSize();
    int nMonitors = scr.pfnMonitorCount();
    if (nMonitors < 1) nMonitors = 1;
    int d = scr.pfnDpi();
    // Guards the divisions by d below.
    if (d <= 0) d = 96;
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // Provisional values for the monitor lookup below; they are written again after the visibility
    // check.
    pCfg->nWidth = w * 96 / d;
    pCfg->nHeight = h * 96 / d;
    if (nMonitors > 1) {
        RECT rcStored = { pCfg->nCenterX, pCfg->nCenterY, pCfg->nCenterX + pCfg->nWidth, pCfg->nCenterY + pCfg->nHeight };
        RECT rcMon;
        if (scr.pfnMonitorOfRect(&rcStored, &rcMon)) {
            ext.cx = rcMon.right;
            ext.cy = rcMon.bottom;
        }
    }
    // A window more than 4 pixels outside is stored with size 0, which makes ComputeShowPlacement
    // use the smallest size. The centre is kept.
    if (rc.left < -4 || rc.top < -4 || rc.left + w > ext.cx + 4 || rc.top + h > ext.cy + 4) w = h = 0;
    pCfg->nWidth = w * 96 / d;
    pCfg->nHeight = h * 96 / d;
    pCfg->nMonitorCount = nMonitors;
}
