// The thumbnail view: geometry, layout, hit tests, key and mouse selection,
// the band, tooltips, drag-out distance, the name editor, and painting with
// a bounded thumbnail cache.
#include <gtest/gtest.h>
#include "ChildProcessCheck.h"
#include "JpegBudgetSeam.h"
#include "ViewsHost.h"
#include "views/ThumbGeometry.h"
#include "views/ThumbCache.h"
#include "views/ViewsConfig.h"
#include "views/ViewsResource.h"
#include "../docfile/DocFixtures.h"
#include "../docfile/JpegProbes.h"

using namespace viewstest;

namespace {

TEST(ThumbGeometry, CellsLinesAndMinimumSizeByDpiAndVersion)
{
    struct Case { int dpi, ver, box, lineH, textH, cellW, cellH, minW, minH; };
    const Case cases[] = {
        { 96, 8, 200, 22, 20, 212, 280, 660, 298 },  { 96, 7, 200, 16, 20, 212, 274, 652, 282 },
        { 120, 8, 250, 26, 25, 264, 346, 822, 368 }, { 120, 7, 250, 18, 25, 264, 338, 812, 348 },
        { 144, 8, 300, 22, 30, 318, 409, 990, 435 }, { 144, 7, 300, 22, 30, 318, 409, 978, 421 },
    };
    for (const Case& c : cases) {
        CThumbGeometry g = QorThumbGeometry(c.dpi, c.ver, 17);
        EXPECT_EQ(c.box, g.nBox) << c.dpi << " v" << c.ver;
        EXPECT_EQ(c.lineH, g.nLineH) << c.dpi << " v" << c.ver;
        EXPECT_EQ(c.textH, g.nTextH) << c.dpi << " v" << c.ver;
        EXPECT_EQ(c.cellW, g.nCellW) << c.dpi << " v" << c.ver;
        EXPECT_EQ(c.cellH, g.nCellH) << c.dpi << " v" << c.ver;
        EXPECT_EQ(c.minW + 17, g.nMinWidth) << c.dpi << " v" << c.ver;
        EXPECT_EQ(c.minH, g.nMinHeight) << c.dpi << " v" << c.ver;
        EXPECT_EQ(g.nMargin, g.nGapX);
    }
}

class ThumbViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Cfg = _NELOFW_CFG();
        CmnSeamSetWinVer(10);
        m_dir = doctest::ScratchDir(L"views_thumb");
        m_thumb = m_dir + L"\\thumb.jpg";
        doctest::WriteBytes(m_thumb, doctest::MakeJpeg(150, 200));
        Host();
    }
    void TearDown() override
    {
        m_pHost.reset();
        CmnSeamSetWinVer(-1);
        doctest::RemoveTree(m_dir);
    }
    void Host(int width = 660, int height = 600)
    {
        m_pHost.reset();
        m_pHost.reset(new CViewsHost(width, height));
        ASSERT_EQ(96, View()->m_nDpi) << "the cases are measured at 96 dpi";
    }
    CQorNeloThumbView* View() const { return m_pHost->m_pThumb; }
    void Fill(int n)
    {
        // Drawing held back while many are added, as the main window's filler does.
        // Documents of their own after those already listed (the list holds each once).
        m_pHost->m_pList->SendMessage(WM_SETREDRAW, FALSE);
        const int nFirst = m_pHost->m_pList->GetItemCount();
        for (int i = 0; i < n; ++i) {
            wchar_t name[32];
            swprintf(name, 32, L"doc%04d.pdf", nFirst + i);
            m_pHost->m_pList->AddData(FakeProps(name, i % 3, 100 + i, 1, 1000 + i, m_thumb), FALSE);
        }
        m_pHost->m_pList->SendMessage(WM_SETREDRAW, TRUE);
        View()->UpdateLayout(m_pHost->m_pList->GetItemCount());
    }
    // The centre of item i's picture box, in client coordinates.
    CPoint Centre(int i) const
    {
        CRect rc = View()->GetCellRect(i);
        CPoint pos = View()->GetScrollPosition();
        return CPoint(rc.left + rc.Width() / 2 - pos.x, rc.top + 60 - pos.y);
    }
    void Click(CPoint pt, UINT flags = 0)
    {
        Mouse(View()->m_hWnd, WM_LBUTTONDOWN, pt.x, pt.y, flags | MK_LBUTTON);
        Mouse(View()->m_hWnd, WM_LBUTTONUP, pt.x, pt.y, flags);
    }
    int Focused() const { return m_pHost->m_pList->GetFocusedItem(); }
    // Whether one document whose thumbnail file holds these bytes gets a
    // picture in its cell when the view paints.
    bool Shows(const doctest::Bytes& thumbnail)
    {
        const std::wstring path = m_dir + L"\\probe.jpg";
        doctest::WriteBytes(path, thumbnail);
        return ShowsFile(path);
    }
    // The same for a document whose thumbnail is the file at path.
    bool ShowsFile(const std::wstring& path)
    {
        m_pHost->m_pList->DeleteAllItemData();
        m_pHost->m_pList->DeleteAllItems();
        m_pHost->m_pList->AddData(FakeProps(L"probe.pdf", 0, 1, 1, 0, path), FALSE);
        View()->UpdateLayout(1);
        return ShowsAgain();
    }
    // Whether the view's one document has a picture after the view paints again.
    bool ShowsAgain()
    {
        HDC hScreen = GetDC(nullptr);
        HDC hMem = CreateCompatibleDC(hScreen);
        HBITMAP hBmp = CreateCompatibleBitmap(hScreen, 400, 400);
        ReleaseDC(nullptr, hScreen);
        HGDIOBJ old = SelectObject(hMem, hBmp);
        CDC* pDC = CDC::FromHandle(hMem);
        View()->OnPrepareDC(pDC);
        View()->OnDraw(pDC);
        SelectObject(hMem, old);
        DeleteObject(hBmp);
        DeleteDC(hMem);
        return m_pHost->m_pList->GetImage(0)->m_pBitmap != nullptr;
    }
    // The same for each probe, saying on stderr what each gave; true when
    // each gave a picture as asked and the memory stayed below the bound.
    bool EachShows(const std::vector<doctest::JpegProbe>& probes, bool shown, size_t peakBound)
    {
        return qortest::EachGives(probes, shown, peakBound, [&](const doctest::Bytes& b) { return Shows(b); });
    }
    std::wstring m_dir, m_thumb;
    std::unique_ptr<CViewsHost> m_pHost;
};

TEST_F(ThumbViewTest, LayoutColumnsAndScrollBar)
{
    CRect client;
    View()->GetClientRect(&client);
    ASSERT_EQ(660, client.Width());
    auto barDisabled = [&] {
        SCROLLBARINFO sbi = { sizeof(sbi) };
        GetScrollBarInfo(View()->m_hWnd, OBJID_VSCROLL, &sbi);
        return (sbi.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) != 0 || (sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE) != 0;
    };
    View()->UpdateLayout(0);
    EXPECT_EQ(CSize(0, 0).cx, View()->m_sizeTotal.cx);
    EXPECT_EQ(0, View()->m_sizeTotal.cy);
    EXPECT_TRUE(barDisabled());
    Fill(3);
    EXPECT_EQ(3, View()->m_nColumns);
    EXPECT_EQ(3 * 216 + 4, View()->m_sizeTotal.cx);
    EXPECT_EQ(284 + 4, View()->m_sizeTotal.cy);
    EXPECT_EQ(0, View()->GetTotalSize().cy);   // all fits: nothing to scroll
    EXPECT_TRUE(barDisabled());
    Fill(7);
    EXPECT_EQ(4 * 284 + 4, View()->m_sizeTotal.cy);
    EXPECT_EQ(View()->m_sizeTotal.cy, View()->GetTotalSize().cy);
    EXPECT_EQ(2 * 284, View()->GetPageSize().cy);
    EXPECT_EQ(140, View()->GetLineSize().cy);
    EXPECT_FALSE(barDisabled());
    EXPECT_EQ(660 + GetSystemMetrics(SM_CXVSCROLL), View()->m_nMinWidth);
    EXPECT_EQ(298, View()->m_nMinHeight);
}

TEST_F(ThumbViewTest, HitTestsGapsBelongToTheCellAfterThem)
{
    Fill(7);
    struct Case { int x, y, item; };
    const Case cases[] = {
        { 4, 10, -1 }, { 10, 4, -1 }, { 5, 5, 0 }, { 215, 10, 0 }, { 216, 10, 1 }, { 219, 100, 1 },
        { 3 * 216 + 5, 10, -1 },      // past the last column
        { 10, 285, 3 }, { 10, 284, 3 }, { 10, 283, 0 }, { 440, 3 * 284 - 1, -1 }, { 10, 2 * 284 + 5, 6 },
        { 230, 2 * 284 + 5, -1 },     // after the last item
    };
    for (const Case& c : cases) EXPECT_EQ(c.item, View()->HitTest(CPoint(c.x, c.y))) << c.x << "," << c.y;
}

TEST_F(ThumbViewTest, ArrowKeysMoveThroughTheGrid)
{
    Fill(7);   // three columns: 0 1 2 / 3 4 5 / 6
    struct Case { int from; UINT vk; int to; };
    const Case cases[] = {
        { 0, VK_LEFT, 0 },  { 4, VK_LEFT, 3 },   { 2, VK_UP, 2 },    { 4, VK_UP, 1 },
        { -1, VK_RIGHT, 0 }, { 6, VK_RIGHT, 6 }, { 2, VK_RIGHT, 3 }, { -1, VK_DOWN, 0 },
        { 1, VK_DOWN, 4 },  { 4, VK_DOWN, 6 },   { 5, VK_DOWN, 6 },  { 6, VK_DOWN, 6 },
        { 3, VK_DOWN, 6 },  { 4, VK_HOME, 0 },   { 1, VK_END, 6 },
    };
    View()->SetFocus();
    for (const Case& c : cases) {
        m_pHost->Select(c.from >= 0 ? std::vector<int>{ c.from } : std::vector<int>{}, c.from);
        PressKey(View()->m_hWnd, c.vk);
        EXPECT_EQ(c.to, Focused()) << c.from << " key " << c.vk;
        if (c.from >= 0 || c.to >= 0) { EXPECT_EQ(std::vector<int>{ c.to }, m_pHost->Selected()) << c.from << " key " << c.vk; }
    }
    // Shift extends from the anchor.
    m_pHost->Select({ 1 }, 1);
    View()->m_nAnchor = 1;
    SetModifiers(false, true);
    PostMessageW(View()->m_hWnd, WM_KEYDOWN, VK_SHIFT, 1);
    Pump();
    PostMessageW(View()->m_hWnd, WM_KEYDOWN, VK_DOWN, 1);
    Pump();
    EXPECT_EQ((std::vector<int>{ 1, 2, 3, 4 }), m_pHost->Selected());
    PostMessageW(View()->m_hWnd, WM_KEYUP, VK_SHIFT, 0xC0000001);
    Pump();
    SetModifiers(false, false);
    EXPECT_EQ(0u, View()->m_dwKeyFlags);
}

TEST_F(ThumbViewTest, ClickCtrlShiftAndBandSelection)
{
    Fill(7);
    struct Step { int item; UINT flags; std::vector<int> selected; };
    const Step steps[] = {
        { 1, 0, { 1 } },
        { 4, MK_CONTROL, { 1, 4 } },
        { 1, MK_CONTROL, { 4 } },
        { 6, MK_SHIFT, { 4, 5, 6 } },
        { 2, MK_SHIFT | MK_CONTROL, { 2, 3, 4, 5, 6 } },   // range to the focused item
        { 0, 0, { 0 } },
    };
    for (const Step& s : steps) {
        Click(Centre(s.item), s.flags);
        EXPECT_EQ(s.selected, m_pHost->Selected()) << "click on " << s.item << " flags " << s.flags;
        EXPECT_EQ(s.item, Focused());
    }
    EXPECT_EQ(1, m_pHost->m_bUpdateSelectInfo);

    // Shift with nothing selected: from item 0.
    m_pHost->Select({});
    Click(Centre(2), MK_SHIFT);
    EXPECT_EQ((std::vector<int>{ 0, 1, 2 }), m_pHost->Selected());

    // A band from empty space without modifiers replaces the selection.
    Mouse(View()->m_hWnd, WM_LBUTTONDOWN, 2, 2, MK_LBUTTON);
    Mouse(View()->m_hWnd, WM_MOUSEMOVE, 300, 300, MK_LBUTTON);
    EXPECT_TRUE(View()->m_bBand);
    EXPECT_EQ((std::vector<int>{ 0, 1, 3, 4 }), m_pHost->Selected());
    Mouse(View()->m_hWnd, WM_MOUSEMOVE, 100, 100, MK_LBUTTON);
    EXPECT_EQ((std::vector<int>{ 0 }), m_pHost->Selected());
    Mouse(View()->m_hWnd, WM_LBUTTONUP, 100, 100, 0);
    EXPECT_FALSE(View()->m_bBand);
    EXPECT_EQ((std::vector<int>{ 0 }), m_pHost->Selected());
    EXPECT_NE(View()->m_hWnd, GetCapture());

    // With Ctrl held the band adds to the selection.
    m_pHost->Select({ 6 }, 6);
    Mouse(View()->m_hWnd, WM_LBUTTONDOWN, 2, 2, MK_LBUTTON | MK_CONTROL);
    Mouse(View()->m_hWnd, WM_MOUSEMOVE, 100, 100, MK_LBUTTON | MK_CONTROL);
    Mouse(View()->m_hWnd, WM_LBUTTONUP, 100, 100, MK_CONTROL);
    EXPECT_EQ((std::vector<int>{ 0, 6 }), m_pHost->Selected());

    // A short click on empty space clears the selection.
    Click(CPoint(2, 2));
    EXPECT_EQ(std::vector<int>{}, m_pHost->Selected());
}

TEST_F(ThumbViewTest, ShiftSelectsNothingBeforeVersion7)
{
    CmnSeamSetWinVer(6);
    Host();
    Fill(7);
    Click(Centre(1));
    Click(Centre(4), MK_SHIFT);
    EXPECT_EQ(std::vector<int>{ 1 }, m_pHost->Selected());
    View()->SetFocus();
    SetModifiers(false, true);
    PostMessageW(View()->m_hWnd, WM_KEYDOWN, VK_SHIFT, 1);
    PostMessageW(View()->m_hWnd, WM_KEYDOWN, VK_RIGHT, 1);
    Pump();
    PostMessageW(View()->m_hWnd, WM_KEYUP, VK_SHIFT, 0xC0000001);
    Pump();
    SetModifiers(false, false);
    EXPECT_EQ(std::vector<int>{ 1 }, m_pHost->Selected());
}

TEST_F(ThumbViewTest, PressInAMultipleSelectionDefersOrDrags)
{
    Fill(7);
    const int drag = GetSystemMetrics(SM_CXDRAG);
    CPoint p = Centre(1);
    // Released without leaving the drag distance: only that item stays selected, no drag.
    m_pHost->Select({ 0, 1, 2 }, 0);
    m_pHost->ClearCalls();
    Mouse(View()->m_hWnd, WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    EXPECT_EQ((std::vector<int>{ 0, 1, 2 }), m_pHost->Selected());
    Mouse(View()->m_hWnd, WM_MOUSEMOVE, p.x, p.y, MK_LBUTTON);
    Mouse(View()->m_hWnd, WM_MOUSEMOVE, p.x + drag, p.y, MK_LBUTTON);
    Mouse(View()->m_hWnd, WM_LBUTTONUP, p.x + drag, p.y, 0);
    EXPECT_EQ(0, m_pHost->Count("Drag notify 0"));
    EXPECT_EQ(std::vector<int>{ 1 }, m_pHost->Selected());

    // Beyond it: a drag of the whole selection with the notify state 0, then 1.
    m_pHost->Select({ 0, 1, 2 }, 0);
    Mouse(View()->m_hWnd, WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    Mouse(View()->m_hWnd, WM_MOUSEMOVE, p.x + drag + 1, p.y, MK_LBUTTON);
    EXPECT_EQ(1, m_pHost->Count("Drag notify 0"));
    EXPECT_EQ(1, m_pHost->m_nNotifyState);
    Mouse(View()->m_hWnd, WM_LBUTTONUP, p.x + drag + 1, p.y, 0);
    EXPECT_EQ((std::vector<int>{ 0, 1, 2 }), m_pHost->Selected());
}

TEST_F(ThumbViewTest, NameEditorOpensOnASelectedNameAndCommitsOnAClickElsewhere)
{
    CDocFolder docs;
    int n = m_pHost->m_pList->AddData(docs.Make(0, L"scan"), FALSE);
    m_pHost->m_pList->AddData(FakeProps(L"other.pdf", 0, 1, 1, 0, m_thumb), FALSE);
    View()->UpdateLayout(2);
    CRect name = View()->GetNameRect(n);
    CPoint onName(name.left + 20, name.top + name.Height() / 2);
    // The first click selects, the second on the name opens the editor.
    Click(onName);
    EXPECT_FALSE(View()->m_titleEdit.m_bEditing);
    Click(onName);
    ASSERT_TRUE(View()->m_titleEdit.m_bEditing);
    EXPECT_EQ(n, View()->m_titleEdit.m_nEditItem);
    EXPECT_EQ(View()->m_titleEdit.m_hWnd, GetFocus());
    CString text;
    View()->m_titleEdit.GetWindowText(text);
    EXPECT_EQ(CString(L"scan.pdf"), text);
    // Pasted forbidden characters are dropped.
    View()->m_titleEdit.SetWindowText(L"re/po:rt");
    View()->m_titleEdit.GetWindowText(text);
    EXPECT_EQ(CString(L"report"), text);
    // A press elsewhere takes the focus: the editor commits.
    m_pHost->ClearCalls();
    Mouse(View()->m_hWnd, WM_LBUTTONDOWN, Centre(1).x, Centre(1).y, MK_LBUTTON);
    Mouse(View()->m_hWnd, WM_LBUTTONUP, Centre(1).x, Centre(1).y, 0);
    EXPECT_FALSE(View()->m_titleEdit.m_bEditing);
    EXPECT_FALSE(View()->m_titleEdit.IsWindowVisible());
    EXPECT_EQ(1, m_pHost->Count("RenameFile report.pdf"));
    EXPECT_TRUE(doctest::Exists(docs.m_save + L"\\report.pdf"));
    EXPECT_EQ(1, m_pHost->m_nNotifyState);
}

TEST_F(ThumbViewTest, TooltipFollowsTheMouseAndGoesWithAKey)
{
    Fill(3);
    CString text;
    Mouse(View()->m_hWnd, WM_MOUSEMOVE, Centre(2).x, Centre(2).y, 0);
    ASSERT_TRUE(View()->m_toolTip.GetToolText(View(), IDT_THUMB_TIP, text));
    EXPECT_EQ(CString(L"doc0002.pdf"), text);
    Mouse(View()->m_hWnd, WM_MOUSEMOVE, 2, 2, 0);
    EXPECT_FALSE(View()->m_toolTip.GetToolText(View(), IDT_THUMB_TIP, text));
    Mouse(View()->m_hWnd, WM_MOUSEMOVE, Centre(0).x, Centre(0).y, 0);
    EXPECT_TRUE(View()->m_toolTip.GetToolText(View(), IDT_THUMB_TIP, text));
    View()->SetFocus();
    PressKey(View()->m_hWnd, VK_SHIFT);
    EXPECT_FALSE(View()->m_toolTip.GetToolText(View(), IDT_THUMB_TIP, text));
    EXPECT_EQ(0, View()->m_szTipText[0]);
}

TEST_F(ThumbViewTest, PaintsCellsOfTheClipBoxIntoABitmap)
{
    Fill(7);
    m_pHost->Select({ 1 }, 1);
    CRect client;
    View()->GetClientRect(&client);
    HDC hScreen = GetDC(nullptr);
    HDC hMem = CreateCompatibleDC(hScreen);
    HBITMAP hBmp = CreateCompatibleBitmap(hScreen, client.Width(), client.Height());
    ReleaseDC(nullptr, hScreen);
    HGDIOBJ old = SelectObject(hMem, hBmp);
    CDC* pDC = CDC::FromHandle(hMem);
    // Only the first row is in the clip box: three decodes.
    View()->m_nDecodeCount = 0;
    IntersectClipRect(hMem, 0, 0, client.Width(), 200);
    View()->OnPrepareDC(pDC);
    View()->OnDraw(pDC);
    EXPECT_EQ(3, View()->m_nDecodeCount);
    SelectClipRgn(hMem, nullptr);
    View()->OnDraw(pDC);
    EXPECT_EQ(7, View()->m_nDecodeCount);
    View()->OnDraw(pDC);
    EXPECT_EQ(7, View()->m_nDecodeCount);   // cached

    CRect c0 = View()->GetCellRect(0), c1 = View()->GetCellRect(1);
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), GetPixel(hMem, 2, 2));                   // between cells
    EXPECT_EQ(RGB(201, 224, 247), GetPixel(hMem, c1.left + 2, c1.top + 2));          // selected fill
    EXPECT_EQ(RGB(97, 162, 229), GetPixel(hMem, c1.left, c1.top + 100));             // its outline
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    COLORREF top = GetPixel(hMem, c0.left + 2, c0.top + 1);
    EXPECT_GE(GetRValue(top), GetRValue(face));                                      // a lighter top
    EXPECT_NE(RGB(201, 224, 247), top);

    // A picture far wider than high still gets a line of one pixel; an unreadable one none.
    std::wstring wide = m_dir + L"\\wide.jpg", bad = m_dir + L"\\bad.jpg";
    doctest::WriteBytes(wide, doctest::MakeJpeg(1600, 2));
    doctest::WriteBytes(bad, doctest::Bytes{ 0xFF, 0xD8, 0xFF, 0x00, 0x01 });
    int iWide = m_pHost->m_pList->AddData(FakeProps(L"wide.pdf", 0, 1, 1, 0, wide), FALSE);
    int iBad = m_pHost->m_pList->AddData(FakeProps(L"bad.pdf", 0, 1, 1, 0, bad), FALSE);
    View()->UpdateLayout(m_pHost->m_pList->GetItemCount());
    View()->OnDraw(pDC);
    CBitmap* pWide = m_pHost->m_pList->GetImage(iWide)->m_pBitmap;
    ASSERT_NE(nullptr, pWide);
    BITMAP bm = {};
    pWide->GetBitmap(&bm);
    EXPECT_EQ(200, bm.bmWidth);
    EXPECT_EQ(1, bm.bmHeight);
    EXPECT_EQ(nullptr, m_pHost->m_pList->GetImage(iBad)->m_pBitmap);
    SelectObject(hMem, old);
    DeleteObject(hBmp);
    DeleteDC(hMem);
}

TEST_F(ThumbViewTest, CacheStaysBoundedWhileScrollingAThousandDocuments)
{
    Fill(1000);
    CRect client;
    View()->GetClientRect(&client);
    View()->m_nDecodeCount = 0;
    for (int i = 0; i < 400; ++i) {
        View()->SendMessage(WM_VSCROLL, SB_PAGEDOWN);
        View()->UpdateWindow();
    }
    const size_t bound = 4u * (client.Height() / 284 + 2) * 3;
    EXPECT_LE(QorThumbCacheCount(), bound);
    EXPECT_GT(View()->m_nDecodeCount, (int)bound);
    EXPECT_EQ(nullptr, m_pHost->m_pList->GetImage(0)->m_pBitmap);
    ASSERT_NE(nullptr, m_pHost->m_pList->GetImage(999)->m_pBitmap);
    // Scrolling back decodes the first cells again.
    View()->SendMessage(WM_VSCROLL, SB_TOP);
    View()->UpdateWindow();
    EXPECT_NE(nullptr, m_pHost->m_pList->GetImage(0)->m_pBitmap);
}

// A thumbnail file that cannot be read gives its cell no picture, whatever
// it holds, and no second decoder reads it: a small picture whose file runs
// on, in zeros, past the read limit of thumbnail files (GDI+ once decoded
// such a file in full), and one that another program holds open for
// writing. Once the file can be read, it is shown.
TEST_F(ThumbViewTest, AThumbnailFileThatCannotBeReadShowsNoPicture)
{
    const std::wstring path = m_dir + L"\\unread.jpg";
    const doctest::Bytes picture = doctest::MakeJpeg(150, 200);
    ASSERT_TRUE(doctest::WriteBytesSized(path, picture, (64ll << 20) + 1));
    EXPECT_FALSE(ShowsFile(path)) << "past the read limit";
    ASSERT_TRUE(doctest::WriteBytes(path, picture));
    bool bSeen = true;
    ASSERT_TRUE(doctest::WhileHeldForWriting(path, [&](const std::wstring& p) { return ShowsFile(p); }, &bSeen));
    EXPECT_FALSE(bSeen) << "held open for writing";
    EXPECT_TRUE(ShowsFile(path));
}

// Thumbnail files are the program's own, but a replaced or damaged one
// reaches the view: it goes through the bounds of every decode. Files that
// no page comes near (thousands of empty scans, frames far larger than
// their data, coefficients of gigabytes, a claim of 65,000 x 65,000 that
// once overflowed the choice of scale) get no picture, in a child process
// whose memory stays far below what decoding them took and which must end
// within the limit. Pictures the decoder reads, some with a warning only,
// and pictures that decode line by line get theirs. (Files at the most
// decoding work the estimate takes decode for about as long as the budget
// allows, and may be stopped: they are not among them.)
TEST_F(ThumbViewTest, ThumbnailFilesDecodeWithinTheBoundsOfEveryDecode)
{
    std::vector<doctest::JpegProbe> beyond = doctest::ProbesBeyondTheBounds();
    beyond.push_back({"claims 65,000 x 65,000",
                      [] { return doctest::WithClaimedSize(doctest::MakeJpeg(640, 880), 65000, 65000); }});
    QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(120, EachShows(beyond, false, 256));
    QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(120, EachShows(doctest::ProbesBeyondAnyTurn(), true, 256));
    EXPECT_TRUE(EachShows(doctest::ProbesTheDecoderReads(), true, size_t(-1)));
}

}  // namespace

// A thumbnail file whose decode uses up its time budget shows no picture and
// is named in the log; it is not decoded again at the next paint, which
// would use the budget up again, until the record's picture is dropped.
TEST_F(ThumbViewTest, AThumbnailThatUsesUpItsDecodingTimeIsNamedAndNotDecodedAgain)
{
    CmnSeamSetLogFolder(m_dir.c_str());
    const std::wstring path = m_dir + L"\\stopped.jpg";
    ASSERT_TRUE(doctest::WriteBytes(path, doctest::PhotoJpeg({800, 600, 90, doctest::Photo::Sampling::S420, true})));
    qortest::JpegBudgetInChecks budget(10);
    View()->m_nDecodeCount = 0;
    EXPECT_FALSE(ShowsFile(path));
    EXPECT_FALSE(ShowsAgain());
    EXPECT_EQ(1, View()->m_nDecodeCount);
    wchar_t log[MAX_PATH] = {};
    CmnGetLogFilePath(log, MAX_PATH);
    const std::string line = "Error:CQorNeloThumbView::LoadThumbnail JPEG stopped, its decoding time used up: " +
                             std::string(path.begin(), path.end());
    EXPECT_NE(std::string::npos, doctest::ReadLogText(log).find(line));
    budget.Allow(uint64_t(1) << 40);
    m_pHost->m_pList->GetImage(0)->FreeBitmap();
    EXPECT_TRUE(ShowsAgain());
    CmnSeamSetLogFolder(nullptr);
}
