// The main window's geometry: bands and controls for a client size, the
// smallest size, the window rectangle from the stored state, and the order
// of the document records.
#include <gtest/gtest.h>
#include "app/DlgQorNelo.h"
#include "app/MainLayout.h"
#include "app/resource.h"

namespace {

// Checks window geometry and record ordering as plain calculations, without creating a window.
// Control sizes scaled to a resolution go into ComputeMainLayout, and the resulting rectangles are
// compared with each other and with the band metrics. The placement tests replace the screen
// queries by a seam that reads the global g_screen, so monitors, work area and dpi can be set per
// case; ScreenScope must be alive while they run. The last test compares pairs of records by key
// and direction.
MainControlSizes SampleSizes(int d)
{
    // Template sizes as a dialog font of that resolution makes them.
    auto s = [d](int w, int h) { SIZE z = { w * d / 96, h * d / 96 }; return z; };
    MainControlSizes m;
    // The scaling cuts fractions: 60 becomes 75 at 120 dpi, while 63 becomes 78 from 78.75. The
    // expectations below therefore use these sizes and don't scale again.
    m[IDC_BTN_CONNECT] = s(60, 54);
    m[IDC_BTN_EXPORT] = s(78, 54);
    m[IDC_BTN_THUMB_VIEW] = s(16, 16);
    m[IDC_BTN_LIST_VIEW] = s(16, 16);
    m[IDC_STATIC_VIEW_CAPTION] = s(63, 14);
    m[IDC_BTN_SCANOPT] = s(54, 54);
    m[IDC_BTN_HELP] = s(54, 54);
    m[IDC_BTN_SORT] = s(16, 16);
    m[IDC_STATIC_SORT_LABEL] = s(54, 14);
    m[IDC_CMB_SORTVALUE] = s(105, 22);
    m[IDC_EDT_SEARCH] = s(195, 20);
    m[IDC_STATIC_CONNECT_LABEL] = s(51, 14);
    m[IDC_STATIC_SCANNER_NAME] = s(180, 14);
    m[IDC_STATIC_BATTERY_TEXT] = s(33, 14);
    m[IDC_STATIC_CONNECT_STATE] = s(93, 14);
    m[IDC_STATIC_ITEM_COUNT] = s(93, 14);
    m[IDC_STATIC_SELECT_COUNT] = s(138, 14);
    // The scan button, its picture and the battery icon have no entry; the layout has to place
    // them without a template size.
    return m;
}

bool Inside(const RECT& inner, const RECT& outer)
{
    // Shared edges count as inside, so a control may touch the border of its band.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

bool Overlap(const RECT& a, const RECT& b)
{
    RECT r;
    // Right and bottom edges are exclusive for IntersectRect, so rectangles that only touch don't
    // overlap.
    return IntersectRect(&r, &a, &b) != FALSE;
}

TEST(MainLayout, BandsAndControlsFollowTheResolution)
{
    struct { int d; int G, T, B; } cases[] = { { 96, 10, 60, 30 }, { 120, 12, 75, 37 }, { 144, 15, 90, 45 } };
    for (auto& c : cases) {
        // Fractions are cut here too: at 120 dpi G is 12 from 12.5 and B is 37 from 37.5.
        MainBandMetrics m = MainBandMetrics::FromDpi(c.d);
        EXPECT_EQ(c.G, m.G) << c.d;
        EXPECT_EQ(c.T, m.T) << c.d;
        EXPECT_EQ(c.B, m.B) << c.d;
        MainControlSizes sizes = SampleSizes(c.d);
        const int cx = 900 * c.d / 96, cy = 700 * c.d / 96;
        MainLayout l = ComputeMainLayout(m, sizes, cx, cy);
        // A missing control is reported and replaced by an empty rectangle, so the remaining
        // checks still run instead of reading through a null pointer.
        auto rc = [&](int id) { const RECT* p = l.Find(id); EXPECT_NE(nullptr, p) << id; return p ? *p : RECT{}; };

        // Toolbar: connect and export from the left edge, help and settings from the right.
        EXPECT_EQ(0, rc(IDC_BTN_CONNECT).left);
        EXPECT_EQ(rc(IDC_BTN_CONNECT).right, rc(IDC_BTN_EXPORT).left);
        EXPECT_EQ(cx, rc(IDC_BTN_HELP).right);
        EXPECT_EQ(rc(IDC_BTN_HELP).left, rc(IDC_BTN_SCANOPT).right);
        // Centred in the toolbar: (60 - 54) / 2 = 3 at 96 dpi, and (75 - 67) / 2 = 4 at 120.
        EXPECT_EQ((c.T - sizes[IDC_BTN_HELP].cy) / 2, rc(IDC_BTN_HELP).top);
        // The view buttons stand over their caption, G inside its ends.
        EXPECT_EQ(rc(IDC_STATIC_VIEW_CAPTION).left + c.G, rc(IDC_BTN_LIST_VIEW).left);
        EXPECT_EQ(rc(IDC_STATIC_VIEW_CAPTION).right - c.G, rc(IDC_BTN_THUMB_VIEW).right);
        EXPECT_EQ(c.T - m.A, rc(IDC_STATIC_VIEW_CAPTION).bottom);
        // At 96 dpi the caption is 63 wide; less 10 at either end and two buttons of 16, a gap of
        // 11 remains.
        EXPECT_FALSE(Overlap(rc(IDC_BTN_LIST_VIEW), rc(IDC_BTN_THUMB_VIEW)));

        // Bands stacked without overlap: toolbar, sort, views, scan, status.
        EXPECT_EQ(RECT({ 0, c.T, cx, c.T + c.B }).bottom, l.rcSortBand.bottom);
        EXPECT_EQ(c.T + c.B, l.rcViews.top);
        // The views take what the other bands leave. At 96 dpi with a height of 700 they run from
        // 90 to 640, with 60 left for the scan band and status bar.
        EXPECT_EQ(cy - 2 * c.B, l.rcViews.bottom);
        EXPECT_EQ(l.rcViews.bottom, l.rcScanBand.top);
        EXPECT_EQ(l.rcScanBand.bottom, l.rcStatusBar.top);
        EXPECT_EQ(cy, l.rcStatusBar.bottom);
        // The scan button keeps 102 x 25, centred in its band, the picture in its place.
        RECT scan = rc(IDC_BTN_SCAN);
        // Not scaled with the resolution, unlike the band around it. At 96 dpi the left edge is
        // (900 - 102) / 2 = 399.
        EXPECT_EQ(102, scan.right - scan.left);
        EXPECT_EQ(25, scan.bottom - scan.top);
        EXPECT_EQ((cx - 102) / 2, scan.left);
        RECT pic = rc(IDC_STATIC_SCAN_ICON);
        EXPECT_TRUE(EqualRect(&scan, &pic));
        EXPECT_TRUE(Inside(scan, l.rcScanBand));
        // Sort band controls centred in the band, the search box right-aligned.
        EXPECT_EQ(cx - c.G, rc(IDC_EDT_SEARCH).right);
        for (int id : { IDC_BTN_SORT, IDC_STATIC_SORT_LABEL, IDC_CMB_SORTVALUE, IDC_EDT_SEARCH })
            EXPECT_TRUE(Inside(rc(id), l.rcSortBand)) << id << " at " << c.d;
        // Status bar: the name gives room to the battery text and icon, then the texts follow G apart.
        RECT name = rc(IDC_STATIC_SCANNER_NAME);
        // At 96 dpi 180 - 33 - 24 - 10 = 113. The 24 is the same at each resolution, so at 120 dpi
        // it is 225 - 41 - 24 - 12 = 148.
        EXPECT_EQ(sizes[IDC_STATIC_SCANNER_NAME].cx - sizes[IDC_STATIC_BATTERY_TEXT].cx - 24 - c.G, name.right - name.left);
        EXPECT_EQ(name.right + c.G, rc(IDC_STATIC_BATTERY_TEXT).left);
        EXPECT_EQ(rc(IDC_STATIC_BATTERY_TEXT).right, rc(IDC_STATIC_BATTERY_ICON).left);
        EXPECT_EQ(rc(IDC_STATIC_BATTERY_ICON).right + c.G, rc(IDC_STATIC_CONNECT_STATE).left);
        EXPECT_EQ(rc(IDC_STATIC_CONNECT_STATE).right + c.G, rc(IDC_STATIC_ITEM_COUNT).left);
        EXPECT_EQ(rc(IDC_STATIC_ITEM_COUNT).right + c.G, rc(IDC_STATIC_SELECT_COUNT).left);
        // The last text of the row is included, so the whole chain has to end within the window's
        // width.
        for (int id : { IDC_STATIC_CONNECT_LABEL, IDC_STATIC_SCANNER_NAME, IDC_STATIC_BATTERY_ICON, IDC_STATIC_SELECT_COUNT })
            EXPECT_TRUE(Inside(rc(id), RECT{ 0, l.rcStatusBar.top, cx, cy })) << id << " at " << c.d;
    }
}

// ---- placement through a screen of the test's own --------------------------------------

struct FakeScreen {
    SIZE screen = { 1920, 1080 };
    BOOL bWork = TRUE;
    // 40 pixels shorter than the screen, so centring on the work area (520) can be told from
    // centring on the screen (540).
    RECT work = { 0, 0, 1920, 1040 };
    int monitors = 1;
    RECT second = { 1920, 0, 3200, 1024 };
    int dpi = 96;
};
// Global because the seam's lambdas capture nothing and can only reach shared state.
FakeScreen g_screen;
const QorScreenSeam kFakeSeam = {
    []() { return g_screen.screen; },
    [](RECT* p) { if (g_screen.bWork) *p = g_screen.work; return g_screen.bWork; },
    []() { return g_screen.monitors; },
    [](const RECT* p, RECT* pMon) {
        // The second monitor is tried first, so a rectangle lying across both belongs to it. One
        // that meets neither gives FALSE.
        RECT first = { 0, 0, g_screen.screen.cx, g_screen.screen.cy }, r;
        if (g_screen.monitors > 1 && IntersectRect(&r, p, &g_screen.second)) { *pMon = g_screen.second; return TRUE; }
        if (IntersectRect(&r, p, &first)) { *pMon = first; return TRUE; }
        return FALSE;
    },
    []() { return g_screen.dpi; },
};

struct ScreenScope {
    // Starts from the default screen, so no test inherits another's changes; the destructor
    // removes the seam even when a test ends early.
    ScreenScope() { g_screen = FakeScreen(); QorSetScreenSeam(&kFakeSeam); }
    ~ScreenScope() { QorSetScreenSeam(nullptr); }
};

TEST(MainPlacement, StoredStateGivesTheWindowRectangle)
{
    ScreenScope scope;
    const int minW = 690, minH = 506;
    // The stored position is a centre and a size: 500, 400 with 800 x 600 gives 100, 100 to 900,
    // 700. A centre of 1525 puts the right edge at 1925, 5 past the screen, and the window is
    // centred at 560, 220 instead.
    struct Case {
        const char* name; int monitors, storedMonitors; int cx, cy, w, h, maximized;
        // Too small a size grows around the stored centre: 500 - 345 = 155 and 400 - 253 = 147.
        // The maximized row keeps 800 x 600 but ends one pixel inside the work area's corner, at
        // 1919, 1039.
        RECT expected; BOOL expectMax;
    } cases[] = {
        { "first start: smallest, centred on the work area", 1, 0, 0, 0, 0, 0, 0,
          { 960 - 345, 520 - 253, 960 + 345, 520 + 253 }, FALSE },
        { "stored and on screen", 1, 1, 500, 400, 800, 600, 0, { 100, 100, 900, 700 }, FALSE },
        { "5 px beyond the right edge: centred", 1, 1, 1525, 500, 800, 600, 0,
          { 560, 220, 1360, 820 }, FALSE },
        { "too small: the smallest size", 1, 1, 500, 400, 300, 200, 0, { 155, 147, 845, 653 }, FALSE },
        { "maximized: restore size kept", 1, 1, 500, 400, 800, 600, 1, { 1119, 439, 1919, 1039 }, TRUE },
        { "second monitor, same count: there", 2, 2, 2500, 500, 800, 600, 0, { 2100, 200, 2900, 800 }, FALSE },
        { "second monitor, another count: centred", 1, 2, 2500, 500, 800, 600, 0, { 560, 220, 1360, 820 }, FALSE },
    };
    for (const Case& c : cases) {
        g_screen.monitors = c.monitors;
        _NELOFW_CFG cfg = {};
        cfg.nMonitorCount = c.storedMonitors;
        cfg.nCenterX = c.cx;
        cfg.nCenterY = c.cy;
        cfg.nWidth = c.w;
        cfg.nHeight = c.h;
        cfg.nMaximized = c.maximized;
        MainPlacement p = ComputeShowPlacement(cfg, minW, minH);
        EXPECT_EQ(c.expected.left, p.rc.left) << c.name;
        EXPECT_EQ(c.expected.top, p.rc.top) << c.name;
        EXPECT_EQ(c.expected.right, p.rc.right) << c.name;
        EXPECT_EQ(c.expected.bottom, p.rc.bottom) << c.name;
        EXPECT_EQ(c.expectMax, p.bMaximized) << c.name;
    }
}

TEST(MainPlacement, StoreThenShowGivesTheSameRectangle)
{
    ScreenScope scope;
    // Each rectangle is on screen and larger than the 600 x 400 minimum, so showing has no reason
    // to move or enlarge it. The last one lies wholly on the second monitor.
    struct { int dpi; int monitors; RECT rc; } cases[] = {
        { 96, 1, { 100, 80, 900, 680 } },
        { 144, 1, { 30, 40, 1230, 940 } },
        { 96, 2, { 2000, 100, 2900, 800 } },
    };
    for (auto& c : cases) {
        g_screen.dpi = c.dpi;
        g_screen.monitors = c.monitors;
        _NELOFW_CFG cfg = {};
        ComputeStoredPosition(c.rc, &cfg);
        EXPECT_EQ(c.monitors, cfg.nMonitorCount);
        MainPlacement p = ComputeShowPlacement(cfg, 600, 400);
        EXPECT_TRUE(EqualRect(&p.rc, &c.rc)) << c.dpi << " " << c.monitors << ": " << p.rc.left << "," << p.rc.top
                                             << "," << p.rc.right << "," << p.rc.bottom;
    }
    // A window left more than 4 pixels off the screen is stored without a size.
    _NELOFW_CFG cfg = {};
    // The last row left two monitors set.
    g_screen.monitors = 1;
    g_screen.dpi = 96;
    ComputeStoredPosition(RECT{ -10, 0, 790, 600 }, &cfg);
    // A zero size is also what the first-start row above holds, which opens at the smallest size.
    EXPECT_EQ(0, cfg.nWidth);
    EXPECT_EQ(0, cfg.nHeight);
}

// ---- record order ------------------------------------------------------------------------

QORNeloFile_File_Properties_struct Rec(const wchar_t* name, int size, int pages, int type, __time64_t t)
{
    QORNeloFile_File_Properties_struct r;
    r.strFileName = name;
    r.nFileSize = size;
    r.nPageCount = pages;
    r.nFileType = type;
    r.tCreated = t;
    return r;
}

TEST(RecordOrder, KeysOrdersTiesAndUnknownKeys)
{
    // B and b2 differ only in name, to force ties; folder and other share size, pages and time,
    // and differ in type and name.
    auto a = Rec(L"a", 10, 1, QORFILE_TYPE_PDF, 100);
    auto B = Rec(L"B", 20, 2, QORFILE_TYPE_JPEG, 200);
    auto b2 = Rec(L"b", 20, 2, QORFILE_TYPE_JPEG, 200);
    auto folder = Rec(L"c", 5, 9, QORFILE_TYPE_JPEG_FOLDER, 50);
    auto other = Rec(L"d", 5, 9, 7, 50);
    // Keys 0 to 4 are name, time received, size, pages and type text. asc 0 turns the result
    // round, ties included: B against b2 on size is -1 ascending and 1 descending.
    struct { const char* name; const QORNeloFile_File_Properties_struct* x; const QORNeloFile_File_Properties_struct* y;
             int key, asc, expected; } cases[] = {
        { "name: code units, upper case first", &B, &a, 0, 1, -1 },
        { "name descending", &B, &a, 0, 0, 1 },
        { "received later is greater", &B, &a, 1, 1, 1 },
        { "received descending", &B, &a, 1, 0, -1 },
        { "size", &a, &B, 2, 1, -1 },
        { "pages descending", &a, &B, 3, 0, 1 },
        { "type texts: JPEG before PDF", &B, &a, 4, 1, -1 },
        { "type texts: JPEG before JPEGまとめ", &B, &folder, 4, 1, -1 },
        { "unknown type is the empty text", &other, &a, 4, 1, -1 },
        { "tie on size goes by name", &B, &b2, 2, 1, -1 },
        { "tie by name follows the order", &B, &b2, 2, 0, 1 },
        { "unknown key by name", &a, &B, 9, 1, 1 },
        { "same record", &a, &a, 1, 1, 0 },
    };
    // Compared for equality, so the result must be exactly -1, 0 or 1, not just have the right
    // sign.
    for (auto& c : cases) EXPECT_EQ(c.expected, CDlgQorNelo::CompareFileInfo(*c.x, *c.y, c.key, c.asc)) << c.name;
}

}  // namespace
