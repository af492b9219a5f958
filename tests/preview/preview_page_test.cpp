// The page view: fitting, turning, keys, dragging, context menu, picture files.
#include "PreviewTestBase.h"

#include "ChildProcessCheck.h"
#include "DocFixtures.h"
#include "JpegBudgetSeam.h"
#include "JpegProbes.h"
#include "docfile/JpegFrame.h"
#include "views/PagePicture.h"

#include <functional>
#include <memory>
#include <turbojpeg.h>

using namespace previewtest;

namespace {

// Paints the view into a bitmap of its client size and returns the pixels.
struct Painted {
    int w = 0, h = 0;
    std::vector<COLORREF> px;
    COLORREF At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Painted Paint(CPageView* pView)
{
    Painted out;
    CRect rc;
    pView->GetClientRect(&rc);
    out.w = rc.Width();
    out.h = rc.Height();
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = out.w;
    bi.bmiHeader.biHeight = -out.h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    CDC* pDC = CDC::FromHandle(mem);
    pView->OnPrepareDC(pDC);
    pView->OnDraw(pDC);
    GdiFlush();
    const DWORD* p = static_cast<const DWORD*>(bits);
    for (int i = 0; i < out.w * out.h; ++i) {
        out.px.push_back(RGB((p[i] >> 16) & 255, (p[i] >> 8) & 255, p[i] & 255));
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return out;
}

// Gives the view a client area of w x h.
void SizeView(CPageView* pView, int w, int h)
{
    CRect win, client;
    pView->GetWindowRect(&win);
    pView->GetClientRect(&client);
    pView->SetWindowPos(nullptr, 0, 0, w + win.Width() - client.Width(), h + win.Height() - client.Height(),
                        SWP_NOMOVE | SWP_NOZORDER);
}

} // namespace

TEST_F(PreviewTest, PageIsFittedTurnedAndZoomedByItsOwnSize)
{
    std::vector<Bytes> pages = {SolidJpeg(1000, 2000, RGB(200, 40, 40))};
    ASSERT_TRUE(Open(MakeDocument(1, save_, thumbs_, L"tall.jpg", pages)));
    SizeView(View(), 400, 300);
    CQorNeloImage& rec = *dlg_->m_arrayImageInfo[0];
    struct Case { int rotation; int fitW, fitH, viewW, viewH; } cases[] = {
        {0, 150, 300, 150, 300}, {90, 200, 400, 400, 200}, {-270, 200, 400, 400, 200}, {180, 150, 300, 150, 300},
    };
    for (const Case& c : cases) {
        rec.m_nRotation = c.rotation;
        Paint(View());
        EXPECT_EQ(c.fitW, rec.m_nFitWidth) << c.rotation;
        EXPECT_EQ(c.fitH, rec.m_nFitHeight) << c.rotation;
        EXPECT_EQ(c.viewW, View()->m_nViewWidth) << c.rotation;
        EXPECT_EQ(c.viewH, View()->m_nViewHeight) << c.rotation;
    }
    // The decoded picture is no larger than the drawing needs; its own size stays.
    EXPECT_EQ(1000, View()->GetPictureSize().cx);
    EXPECT_EQ(2000, View()->GetPictureSize().cy);
    EXPECT_LT(View()->GetDecodedSize().cx, 1000);
    // After a zoom step a resize keeps the zoomed size.
    rec.m_nRotation = 0;
    Paint(View());
    dlg_->SendMessage(WM_COMMAND, ID_PRE_ZOOMUP);
    Paint(View());
    EXPECT_EQ(180, View()->m_nViewWidth);
    EXPECT_EQ(360, View()->m_nViewHeight);
    SizeView(View(), 600, 500);
    Paint(View());
    EXPECT_EQ(180, View()->m_nViewWidth);
}

// A page is decoded once when it is shown, for its largest zoom (of its fit
// turned or not, whichever is larger) and not whole: zoom steps and paints
// scale that picture. A page shown from a zoomed one, whose scroll bars go
// when it is fitted, is decoded once too.
TEST_F(PreviewTest, ShownPageIsDecodedOnceForEveryZoomStep)
{
    static int s_decodes;
    CPageView::s_pfnDecoded = [] { ++s_decodes; };
    const int W = 4000, H = 3000;
    // The page fills the view at zoom 1.0: not turned in a wide view, turned in a tall one.
    struct Case { const wchar_t* name; int rotation, viewW, viewH; } cases[] = {
        {L"wide", 0, 560, 420}, {L"tall", 90, 420, 560}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        std::vector<Bytes> pages = {SolidJpeg(W, H, kPageColours[0]), SolidJpeg(W, H, kPageColours[1])};
        ASSERT_TRUE(Open(MakeDocument(2, save_, thumbs_, c.name, pages)));
        SizeView(View(), c.viewW, c.viewH);
        Settle(dlg_);
        CQorNeloImage& rec = *dlg_->m_arrayImageInfo[1];
        rec.m_nRotation = c.rotation;
        s_decodes = 0;
        Key(Strip()->m_hWnd, VK_DOWN, false, false, dlg_);
        ASSERT_EQ(1, View()->m_nCurPage);
        UpdateWindow(View()->m_hWnd);
        EXPECT_EQ(1, s_decodes);
        // Four steps in, one out and in again, each painted.
        const UINT steps[] = {ID_PRE_ZOOMUP, ID_PRE_ZOOMUP, ID_PRE_ZOOMUP, ID_PRE_ZOOMUP, ID_PRE_ZOOMDOWN, ID_PRE_ZOOMUP};
        for (UINT command : steps) {
            dlg_->SendMessage(WM_COMMAND, command);
            UpdateWindow(View()->m_hWnd);
            Settle(dlg_);
        }
        EXPECT_FALSE(Enabled(IDC_BTN_ZOOMUP));
        EXPECT_TRUE(View()->HasScrollBar());
        EXPECT_EQ(1, s_decodes);
        ASSERT_EQ(W, View()->GetPictureSize().cx);
        const CSize decoded = View()->GetDecodedSize();
        EXPECT_GE(decoded.cx, 1.8 * rec.m_nFitWidth);
        EXPECT_GE(decoded.cy, 1.8 * rec.m_nFitHeight);
        EXPECT_LT(decoded.cx, W);
        EXPECT_LT(decoded.cy, H);
        Key(Strip()->m_hWnd, VK_UP, false, false, dlg_);
        ASSERT_EQ(0, View()->m_nCurPage);
        UpdateWindow(View()->m_hWnd);
        Settle(dlg_);
        EXPECT_FALSE(View()->HasScrollBar());
        EXPECT_EQ(2, s_decodes);
    }
}

TEST_F(PreviewTest, RotationTurnsThePictureTheRightWay)
{
    ASSERT_TRUE(Open(MakeDocument(1, save_, thumbs_, L"quad.jpg", {QuadrantJpeg(400, 400)})));
    SizeView(View(), 300, 300);
    const COLORREF R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255), Y = RGB(255, 255, 0);
    // Colours at top left, top right, bottom left, bottom right.
    struct Case { int rotation; COLORREF tl, tr, bl, br; } cases[] = {
        {0, R, G, B, Y}, {90, B, R, Y, G}, {-270, B, R, Y, G}, {180, Y, B, G, R}, {270, G, Y, R, B}, {-90, G, Y, R, B},
    };
    for (const Case& c : cases) {
        dlg_->m_arrayImageInfo[0]->m_nRotation = c.rotation;
        Painted p = Paint(View());
        EXPECT_TRUE(Near(c.tl, p.At(p.w / 4, p.h / 4))) << c.rotation;
        EXPECT_TRUE(Near(c.tr, p.At(3 * p.w / 4, p.h / 4))) << c.rotation;
        EXPECT_TRUE(Near(c.bl, p.At(p.w / 4, 3 * p.h / 4))) << c.rotation;
        EXPECT_TRUE(Near(c.br, p.At(3 * p.w / 4, 3 * p.h / 4))) << c.rotation;
    }
}

TEST_F(PreviewTest, PageKeysMoveByOnePageAndStopAtTheEnds)
{
    ASSERT_TRUE(Open(Pdf(5)));
    View()->SetFocus();
    struct Step { UINT key; int pos; } steps[] = {
        {VK_PRIOR, 0}, {VK_NEXT, 1}, {VK_DOWN, 2}, {VK_END, 4}, {VK_NEXT, 4}, {VK_DOWN, 4}, {VK_UP, 3}, {VK_HOME, 0},
        {VK_UP, 0},
    };
    for (const Step& s : steps) {
        Key(View()->m_hWnd, s.key, false, false, dlg_);
        EXPECT_EQ(s.pos, dlg_->m_nCurPos) << s.key;
        EXPECT_EQ(s.pos, View()->m_nCurPage) << s.key;
        EXPECT_TRUE(Near(kPageColours[s.pos], CentreColour(View()->m_szPicPath))) << s.key;
    }
    EXPECT_EQ(L"1/5ページ", Text(IDC_STATIC_PAGE));
}

TEST_F(PreviewTest, WithScrollBarsArrowsMoveThePageAndADragStopsAtItsEdges)
{
    std::vector<Bytes> pages = {SolidJpeg(800, 800, RGB(40, 160, 40)), SolidJpeg(800, 800, RGB(40, 40, 160))};
    ASSERT_TRUE(Open(MakeDocument(0, save_, thumbs_, L"big", pages)));
    SizeView(View(), 400, 400);
    Settle(dlg_);
    for (int i = 0; i < 4; ++i) {
        dlg_->SendMessage(WM_COMMAND, ID_PRE_ZOOMUP);
    }
    Settle(dlg_);
    ASSERT_TRUE(View()->HasScrollBar());
    CSize total = View()->GetTotalSize();
    CRect rc;
    View()->GetClientRect(&rc);
    // Opened centred.
    CPoint centre = View()->GetScrollPosition();
    EXPECT_NEAR((total.cx - rc.Width()) / 2, centre.x, 1);
    EXPECT_NEAR((total.cy - rc.Height()) / 2, centre.y, 1);
    View()->SetFocus();
    Key(View()->m_hWnd, VK_UP, false, false, dlg_);
    EXPECT_EQ(centre.y - 15, View()->GetScrollPosition().y);
    EXPECT_EQ(0, dlg_->m_nCurPos);
    Key(View()->m_hWnd, VK_LEFT, false, false, dlg_);
    EXPECT_EQ(centre.x - 15, View()->GetScrollPosition().x);
    // A long drag to the bottom right ends with the page's top left edge in view.
    PostMessageW(View()->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    for (int i = 1; i <= 10; ++i) {
        PostMessageW(View()->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10 + 30 * i, 10 + 30 * i));
        Settle(dlg_);
    }
    PostMessageW(View()->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(310, 310));
    Settle(dlg_);
    EXPECT_EQ(0, View()->GetScrollPosition().x);
    EXPECT_EQ(0, View()->GetScrollPosition().y);
    EXPECT_EQ(-(rc.Width() - total.cx) / 2, View()->m_nPanX);
}

TEST_F(PreviewTest, ContextMenuGreysDeleteForOnePageAndForAllSelected)
{
    struct Case { int pages; bool selectAll; bool grey; } cases[] = {{1, false, true}, {3, false, false}, {3, true, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Open(Pdf(c.pages, c.pages == 1 ? L"one" : L"three")));
        if (c.selectAll) {
            dlg_->SendMessage(WM_COMMAND, ID_PRE_SELECT_ALL);
        }
        static UINT s_state;
        s_state = 0xFFFF;
        HHOOK hook = SetWindowsHookExW(
            WH_CALLWNDPROC,
            [](int code, WPARAM w, LPARAM l) -> LRESULT {
                auto* m = reinterpret_cast<CWPSTRUCT*>(l);
                if (code == HC_ACTION && m->message == WM_INITMENUPOPUP) {
                    s_state = GetMenuState(reinterpret_cast<HMENU>(m->wParam), ID_PRE_DELETE, MF_BYCOMMAND);
                    PostMessageW(m->hwnd, WM_CANCELMODE, 0, 0);
                    EndMenu();
                }
                return CallNextHookEx(nullptr, code, w, l);
            },
            nullptr, GetCurrentThreadId());
        View()->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
        UnhookWindowsHookEx(hook);
        Settle(dlg_);
        ASSERT_NE(0xFFFFu, s_state) << c.pages;
        EXPECT_EQ(c.grey, (s_state & MF_GRAYED) != 0) << c.pages << " " << c.selectAll;
    }
}

TEST_F(PreviewTest, PageOfAnotherMakerIsGreyInTheViewAndThePageIconInTheStrip)
{
    std::vector<Bytes> pages = {SolidJpeg(240, 320, kPageColours[0]), SolidJpeg(240, 320, kPageColours[1], false),
                                SolidJpeg(240, 320, kPageColours[2])};
    ASSERT_TRUE(Open(MakeDocument(2, save_, thumbs_, L"mixed", pages)));
    Key(Strip()->m_hWnd, VK_DOWN, false, false, dlg_);
    ASSERT_EQ(1, dlg_->m_nCurPos);
    EXPECT_EQ(L'\0', View()->m_szPicPath[0]);
    EXPECT_EQ(nullptr, View()->m_pPicture);
    Painted p = Paint(View());
    EXPECT_TRUE(Near(RGB(150, 150, 150), p.At(p.w / 2, p.h / 2), 2));
    EXPECT_STREQ(Strip()->m_szDefaultPic, Strip()->m_arrButtons[1]->m_szPicPath);
    // The page picture itself stays known to the view's neighbours.
    EXPECT_NE(L'\0', dlg_->m_arrayImageInfo[1]->m_szPagePicture[0]);
    EXPECT_TRUE(Near(kPageColours[2], CentreColour(Strip()->m_arrButtons[2]->m_szPicPath)));
}

// A page of this system's scanners whose segment runs past the end of its
// data (its JFIF segment, or a comment) shows as no picture; its bytes go to
// no second decoder in this process (Wine's GDI+ decoder dies on such data
// from a memory stream). The first run is in a child process, so that a
// crash fails the case.
TEST_F(PreviewTest, DamagedPageShowsNoPictureAndThePreviewGoesOn)
{
    // Pages of the scanners' own kind (a gradient with the maker text), damaged.
    const Bytes page = doctest::MakeJpeg(320, 448, false, true);
    const Bytes app0 = doctest::WithSegmentPastTheEnd(page, doctest::Overrun::App0);
    const Bytes comment = doctest::WithSegmentPastTheEnd(page, doctest::Overrun::Comment);
    auto show = [&] {
        std::vector<Bytes> pages = {SolidJpeg(240, 320, kPageColours[0]), app0, comment,
                                    SolidJpeg(240, 320, kPageColours[2])};
        if (!Open(MakeDocument(2, save_, thumbs_, L"damaged", pages))) return false;
        bool none = true;
        for (int pos = 1; pos <= 2; ++pos) {
            Key(Strip()->m_hWnd, VK_DOWN, false, false, dlg_);
            none = none && dlg_->m_nCurPos == pos && View()->m_pPicture == nullptr;
        }
        return none;
    };
    auto shownInChild = [&] {
        const bool ok = show();
        Close();
        RemoveTree(save_);
        RemoveTree(thumbs_);
        return ok;
    };
    QOR_ASSERT_IN_CHILD_PROCESS(shownInChild());
    ASSERT_TRUE(show());
    Key(Strip()->m_hWnd, VK_DOWN, false, false, dlg_);
    ASSERT_EQ(3, dlg_->m_nCurPos);
    EXPECT_NE(nullptr, View()->m_pPicture);
}

// Pages that the decoder reads with a warning only (a page cut short, an
// unusual header, bytes between segments) and a progressive page: the view
// and the strip show each, as their thumbnails do.
TEST_F(PreviewTest, PagesTheDecoderReadsWithWarningsAreShown)
{
    const char* names[] = {"baseline page, its last 1,000 bytes cut", "JFIF 2.01",
                           "2 stray bytes before the frame header", "2 stray bytes after the frame header",
                           "APP0 whose length says 2", "A4 progressive page"};
    std::vector<Bytes> pages = {SolidJpeg(240, 320, kPageColours[0])};
    std::vector<SIZE> sizes;
    for (const char* name : names) {
        for (const doctest::JpegProbe& p : doctest::ProbesTheDecoderReads()) {
            if (strcmp(p.name, name) == 0) {
                pages.push_back(p.make());
                int w = 0, h = 0;
                doctest::JpegSizeOf(pages.back(), &w, &h);
                sizes.push_back({w, h});
            }
        }
    }
    ASSERT_EQ(std::size(names) + 1, pages.size());
    ASSERT_TRUE(Open(MakeDocument(2, save_, thumbs_, L"warned", pages)));
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        Key(Strip()->m_hWnd, VK_DOWN, false, false, dlg_);
        ASSERT_EQ(static_cast<int>(i + 1), dlg_->m_nCurPos);
        EXPECT_NE(nullptr, View()->m_pPicture);
        EXPECT_EQ(sizes[i].cx, View()->GetPictureSize().cx);
        EXPECT_EQ(sizes[i].cy, View()->GetPictureSize().cy);
        EXPECT_FALSE(Strip()->m_arrButtons[i + 1]->m_bNoPicture);
    }
}

namespace {

// The preview's pictures of a picture file: the page view's (its size, then
// the decode fitted to an 800 x 1000 view) and the strip's (fitted to a
// 120-pixel box). Says on stderr what each gave and the memory taken.
bool PagePicturesOf(const std::wstring& path, const char* name, bool shown, size_t peakBound)
{
    std::vector<unsigned char> bytes;
    int w = 0, h = 0;
    const bool sized = PagePicture::ReadFileBytes(path.c_str(), bytes) && PagePicture::ImageSize(bytes, &w, &h);
    std::unique_ptr<Gdiplus::Bitmap> page, fitted(PagePicture::MakeFitted(path.c_str(), 120, 120));
    if (sized) {
        const double s = std::min(800.0 / w, 1000.0 / h);
        page.reset(PagePicture::Decode(bytes, static_cast<int>(w * s) + 1, static_cast<int>(h * s) + 1));
    }
    const size_t peak = qortest::PeakMegabytes();
    std::fprintf(stderr, "%s: size %s, page %s, strip %s, peak %zu MB\n", name, sized ? "read" : "refused",
                 page ? "shown" : "none", fitted ? "shown" : "none", peak);
    return sized == shown && (page != nullptr) == shown && (fitted != nullptr) == shown && peak < peakBound;
}

// The same for a probe file.
bool PagePictures(const std::wstring& dir, const doctest::JpegProbe& probe, bool shown, size_t peakBound)
{
    const std::wstring path = dir + L"\\probe.jpg";
    // The probe's bytes are gone before the pictures are made: the peak is theirs alone.
    if (!doctest::WriteBytes(path, probe.make())) {
        return false;
    }
    return PagePicturesOf(path, probe.name, shown, peakBound);
}

class PagePictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput in;
        Gdiplus::GdiplusStartup(&gdiplus_, &in, nullptr);
        dir_ = ScratchDir(L"pictures");
    }
    void TearDown() override
    {
        RemoveTree(dir_);
        Gdiplus::GdiplusShutdown(gdiplus_);
    }
    ULONG_PTR gdiplus_ = 0;
    std::wstring dir_;
};

} // namespace

// Files that no page comes near (thousands of empty scans, frames far larger
// than their data, coefficients of gigabytes) give the preview no picture, in
// a child process whose memory stays far below what decoding them took and
// which must end within the limit; pictures that decode line by line in
// little memory are shown although they could not be turned.
TEST_F(PagePictureTest, FilesBeyondTheBoundsShowNoPictureInLittleMemory)
{
    for (const doctest::JpegProbe& p : doctest::ProbesBeyondTheBounds()) {
        SCOPED_TRACE(p.name);
        QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, PagePictures(dir_, p, false, 128));
    }
    for (const doctest::JpegProbe& p : doctest::ProbesBeyondAnyTurn()) {
        SCOPED_TRACE(p.name);
        QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, PagePictures(dir_, p, true, 128));
    }
}

// A page file larger than what one decode may hold is not read at all: a
// small page whose file runs on, in zeros, past that bound gives neither the
// view nor the strip a picture, in a child process whose memory stays far
// below the bound.
TEST_F(PagePictureTest, AFileLargerThanADecodeMayHoldIsNotRead)
{
    const std::wstring path = dir_ + L"\\long.jpg";
    ASSERT_TRUE(doctest::WriteBytesSized(path, doctest::MakeJpeg(640, 880, false, true),
                                         static_cast<long long>(QorImage::kMaxJpegBytes) + 1));
    QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, PagePicturesOf(path, "a page past the bound", false, 128));
}

// Pictures the decoder reads, some with a warning only, the largest scanned
// page, baseline and progressive, sound photos up to 100 MP and a photo in
// Adobe's inks as print programs write it: the view and the strip show
// them. (Files at the most work a thumbnail's decode takes may be refused
// at the view's larger scale, whose pixels cost more.)
TEST_F(PagePictureTest, PicturesTheDecoderReadsAndTheLargestPageAreShown)
{
    std::vector<doctest::JpegProbe> probes = doctest::ProbesTheDecoderReads();
    for (const auto* more : {&doctest::LargestScannedPages(), &doctest::SoundPhotos()}) {
        probes.insert(probes.end(), more->begin(), more->end());
    }
    probes.push_back({"YCCK photo 1,600 x 1,000",
                      [] { return doctest::AdobePhotoJpeg({1600, 1000}, doctest::AdobeColours::Ycck); }});
    for (const doctest::JpegProbe& p : probes) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(PagePictures(dir_, p, true, size_t(-1)));
    }
}

TEST_F(PreviewTest, StripHiddenPagingMakesEachPictureOnDemand)
{
    ASSERT_TRUE(Open(Pdf(4)));
    dlg_->SendMessage(WM_COMMAND, ID_PRE_SIDEBAR);
    Settle(dlg_);
    View()->SetFocus();
    for (int pos = 1; pos < 4; ++pos) {
        Key(View()->m_hWnd, VK_NEXT, false, false, dlg_);
        EXPECT_EQ(pos, dlg_->m_nCurPos);
        EXPECT_TRUE(Near(kPageColours[pos], CentreColour(View()->m_szPicPath))) << pos;
    }
    EXPECT_TRUE(MenuGrey(ID_PRE_SELECT_ALL));
}

TEST_F(PreviewTest, PageViewOpensItsPictureSharedForReadAndDelete)
{
    ASSERT_TRUE(Open(Pdf(2)));
    std::wstring picture = View()->m_szPicPath;
    ASSERT_FALSE(picture.empty());
    // A picture file another thread holds open for reading and deleting still loads.
    HANDLE h = CreateFileW(picture.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    View()->GetPicInfo(0, 0);
    EXPECT_NE(nullptr, View()->m_pPicture);
    CloseHandle(h);
}

namespace {

// The width and height of a JPEG file; 0 x 0 when it does not read.
SIZE JpegSize(const std::wstring& path)
{
    SIZE size = {0, 0};
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return size;
    }
    Bytes data(GetFileSize(h, nullptr));
    DWORD got = 0;
    ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(h);
    tjhandle tj = tjInitDecompress();
    int w = 0, hh = 0, sub = 0, cs = 0;
    if (tjDecompressHeader3(tj, data.data(), static_cast<unsigned long>(data.size()), &w, &hh, &sub, &cs) == 0) {
        size.cx = w;
        size.cy = hh;
    }
    tjDestroy(tj);
    return size;
}

} // namespace

TEST_F(PreviewTest, BilevelPagesAreShownAtHalfTheirSize)
{
    // Two bilevel pages of 64 x 512: white with a black band over the middle half.
    ASSERT_TRUE(Open(MakeDocument(0, save_, thumbs_, L"bilevel", {BilevelTiff(512), BilevelTiff(512)})));
    ASSERT_EQ(2, static_cast<int>(dlg_->m_arrayImageInfo.GetCount()));
    for (int page = 0; page < 2; ++page) {
        const CQorNeloImage& rec = *dlg_->m_arrayImageInfo[page];
        ASSERT_TRUE(rec.m_szShownPicture[0]) << page;
        SIZE size = JpegSize(rec.m_szShownPicture);
        EXPECT_EQ(32, size.cx) << page;
        EXPECT_EQ(256, size.cy) << page;
        EXPECT_TRUE(Near(RGB(0, 0, 0), CentreColour(rec.m_szShownPicture))) << page;
        EXPECT_TRUE(Strip()->m_arrButtons[page]->m_bLoaded) << page;
        EXPECT_STREQ(rec.m_szShownPicture, Strip()->m_arrButtons[page]->m_szPicPath) << page;
    }
    // The page view fits the picture by its own (halved) size.
    EXPECT_EQ(32, View()->GetPictureSize().cx);
    EXPECT_EQ(256, View()->GetPictureSize().cy);
}

// A page whose decode uses up its time budget: the view shows no page and
// the strip no picture of it, and the log names the file for each.
TEST_F(PreviewTest, APageThatUsesUpItsDecodingTimeIsNotShownAndIsNamed)
{
    const std::wstring logs = ScratchDir(L"logs");
    CmnSeamSetLogFolder(logs.c_str());
    {
        qortest::JpegBudgetInChecks budget(10);
        ASSERT_TRUE(Open(Pdf(2)));
        EXPECT_EQ(nullptr, View()->m_pPicture);
        const std::wstring page = View()->m_szPicPath;
        ASSERT_FALSE(page.empty());
        wchar_t log[MAX_PATH] = {};
        CmnGetLogFilePath(log, MAX_PATH);
        const std::string text = doctest::ReadLogText(log), path(page.begin(), page.end());
        EXPECT_NE(std::string::npos,
                  text.find("Error:CPageView::LoadPicture JPEG stopped, its decoding time used up: " + path));
        EXPECT_NE(std::string::npos, text.find("Error:PagePicture::MakeFitted JPEG stopped, its decoding time used up: "));
        Close();
    }
    CmnSeamSetLogFolder(nullptr);
    RemoveTree(logs);
}

namespace {

// A budget that no page of these tests uses up.
constexpr uint64_t kAmpleChecks = uint64_t(1) << 40;

// How many times the text holds part.
int CountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

FILETIME WrittenAt(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// Writes the file anew with these bytes, last written at this time.
bool Rewrite(const std::wstring& path, const Bytes& bytes, FILETIME written)
{
    if (!WriteBytes(path, bytes)) {
        return false;
    }
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool ok = SetFileTime(h, nullptr, nullptr, &written) != FALSE;
    CloseHandle(h);
    return ok;
}

} // namespace

// A page whose decode used up its time is not decoded again at any later
// selection (keys in the strip and in the view, clicks), even once the time
// would do, and the log names it once and nothing more of the view. Its
// next selection after its file changes decodes it: the file rewritten as it
// was and written later, or with another size and the same write time. A
// page whose file was held open for writing is read again at its next
// selection once it is let go, its file unchanged.
TEST_F(PreviewTest, APageStoppedForItsDecodingTimeIsDecodedAgainOnlyOnceItsFileChanges)
{
    static int s_decodes;
    CPageView::s_pfnDecoded = [] { ++s_decodes; };
    const std::wstring logs = ScratchDir(L"logs");
    CmnSeamSetLogFolder(logs.c_str());
    {
        qortest::JpegBudgetInChecks budget(10);
        ASSERT_TRUE(Open(Pdf(3)));
        // Tall enough that the strip shows, and so loads, all three pages,
        // whatever size the preview opened at.
        ::MoveWindow(dlg_->m_hWnd, 0, 0, 1000, 1200, TRUE);
        Settle(dlg_);
        std::wstring pages[3];
        for (int i = 0; i < 3; ++i) {
            pages[i] = dlg_->m_arrayImageInfo[i]->m_szShownPicture;
            ASSERT_FALSE(pages[i].empty()) << i;
        }
        // Pages 1 and 2 stopped, page 3 then held open for writing.
        Key(Strip()->m_hWnd, VK_DOWN, false, false, dlg_);
        HANDLE writer = CreateFileW(pages[2].c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, writer);
        std::unique_ptr<void, decltype(&CloseHandle)> held(writer, &CloseHandle);
        Key(Strip()->m_hWnd, VK_DOWN, false, false, dlg_);
        ASSERT_EQ(2, View()->m_nCurPage);
        budget.Allow(kAmpleChecks);
        s_decodes = 0;

        enum Where { InStrip, InView, OnButton };
        const struct { Where where; UINT what; int page; } steps[] = {
            {InStrip, VK_UP, 1},  {InStrip, VK_HOME, 0}, {OnButton, 1, 1}, {OnButton, 0, 0},  {InView, VK_END, 2},
            {InView, VK_PRIOR, 1}, {InView, VK_HOME, 0}, {InView, VK_NEXT, 1}, {InView, VK_UP, 0}, {InView, VK_DOWN, 1},
        };
        for (const auto& s : steps) {
            if (s.where == OnButton) {
                Click(Strip()->m_arrButtons[s.what]->m_hWnd, 20, 20, 0, dlg_);
            } else {
                Key(s.where == InStrip ? Strip()->m_hWnd : View()->m_hWnd, s.what, false, false, dlg_);
            }
            ASSERT_EQ(s.page, View()->m_nCurPage) << s.where << " " << s.what;
            EXPECT_EQ(nullptr, View()->m_pPicture) << s.where << " " << s.what;
        }
        EXPECT_EQ(0, s_decodes);
        wchar_t log[MAX_PATH] = {};
        CmnGetLogFilePath(log, MAX_PATH);
        const std::string text = doctest::ReadLogText(log);
        for (int i = 0; i < 2; ++i) {
            const std::string path(pages[i].begin(), pages[i].end());
            EXPECT_EQ(1, CountOf(text, "Error:CPageView::LoadPicture JPEG stopped, its decoding time used up: " + path))
                << i;
        }
        EXPECT_EQ(2, CountOf(text, "CPageView::")) << text;

        Bytes first, other = SolidJpeg(240, 320, kPageColours[4], true, 50);
        ASSERT_TRUE(PagePicture::ReadFileBytes(pages[0].c_str(), first));
        WIN32_FILE_ATTRIBUTE_DATA second = {};
        ASSERT_TRUE(GetFileAttributesExW(pages[1].c_str(), GetFileExInfoStandard, &second));
        ASSERT_NE(second.nFileSizeLow, other.size());
        ULARGE_INTEGER later = {{WrittenAt(pages[0]).dwLowDateTime, WrittenAt(pages[0]).dwHighDateTime}};
        later.QuadPart += 2 * 10000000ull;
        const FILETIME laterTime = {later.LowPart, later.HighPart};
        const struct { const char* what; int page; std::function<bool()> change; } changes[] = {
            {"rewritten as it was, written later", 0, [&] { return Rewrite(pages[0], first, laterTime); }},
            {"rewritten with another size, written at the same time", 1,
             [&] { return Rewrite(pages[1], other, second.ftLastWriteTime); }},
            {"let go by its writer, unchanged", 2, [&] { return CloseHandle(held.release()) != FALSE; }},
        };
        for (const auto& c : changes) {
            SCOPED_TRACE(c.what);
            Click(Strip()->m_arrButtons[(c.page + 1) % 3]->m_hWnd, 20, 20, 0, dlg_);
            ASSERT_TRUE(c.change());
            const int before = s_decodes;
            Click(Strip()->m_arrButtons[c.page]->m_hWnd, 20, 20, 0, dlg_);
            ASSERT_EQ(c.page, View()->m_nCurPage);
            EXPECT_NE(nullptr, View()->m_pPicture);
            EXPECT_EQ(before + 1, s_decodes);
        }
        Close();
    }
    CmnSeamSetLogFolder(nullptr);
    RemoveTree(logs);
}

// A larger decode of the shown page that used up its time is not tried
// again at the resizes that follow, even once the time would do: the
// smaller picture stays shown, and is decoded at that size again when the
// page is selected again. Another page grows with the view as before.
TEST_F(PreviewTest, ALargerDecodeStoppedForItsTimeIsNotTriedAgainForTheSamePicture)
{
    static int s_decodes;
    CPageView::s_pfnDecoded = [] { ++s_decodes; };
    qortest::JpegBudgetInChecks budget(kAmpleChecks);
    const int W = 4000, H = 3000;
    std::vector<Bytes> pages = {SolidJpeg(W, H, kPageColours[0]), SolidJpeg(W, H, kPageColours[1])};
    ASSERT_TRUE(Open(MakeDocument(2, save_, thumbs_, L"large", pages)));
    SizeView(View(), 200, 150);
    Key(Strip()->m_hWnd, VK_DOWN, false, false, dlg_);
    ASSERT_EQ(1, View()->m_nCurPage);
    const CSize shown = View()->GetDecodedSize();
    ASSERT_GT(shown.cx, 0);
    ASSERT_LT(shown.cx, 1000);
    budget.Allow(10);
    const unsigned stops = QorImage::JpegBudget::s_nStops;
    SizeView(View(), 560, 420);
    ASSERT_EQ(stops + 1, QorImage::JpegBudget::s_nStops);
    budget.Allow(kAmpleChecks);
    s_decodes = 0;
    auto shownStill = [&](const char* when) {
        EXPECT_NE(nullptr, View()->m_pPicture) << when;
        EXPECT_EQ(shown.cx, View()->GetDecodedSize().cx) << when;
        EXPECT_EQ(shown.cy, View()->GetDecodedSize().cy) << when;
    };
    shownStill("stopped");
    for (const SIZE size : {SIZE{700, 525}, SIZE{900, 675}, SIZE{560, 420}}) {
        SizeView(View(), size.cx, size.cy);
        Settle(dlg_);
        shownStill("resized");
    }
    EXPECT_EQ(0, s_decodes);
    Key(Strip()->m_hWnd, VK_UP, false, false, dlg_);
    Key(Strip()->m_hWnd, VK_DOWN, false, false, dlg_);
    ASSERT_EQ(1, View()->m_nCurPage);
    shownStill("selected again");
    SizeView(View(), 900, 675);
    Settle(dlg_);
    shownStill("selected again and resized");
    EXPECT_EQ(2, s_decodes);
    Key(Strip()->m_hWnd, VK_UP, false, false, dlg_);
    ASSERT_EQ(0, View()->m_nCurPage);
    const CSize other = View()->GetDecodedSize();
    SizeView(View(), 1200, 900);
    Settle(dlg_);
    EXPECT_GT(View()->GetDecodedSize().cx, other.cx);
    EXPECT_EQ(4, s_decodes);
}
