// The preview window: metrics, layout, texts, button states, zoom, closing.
#include "PreviewTestBase.h"

using namespace previewtest;

namespace {

// Both sides of a rectangle comparison go through this text, so a failed EXPECT_EQ prints the four
// coordinates, for example (230,60,884,631).
std::string Show(const CRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// GetWindowRect answers in screen coordinates. A RECT is laid out as two POINTs, so mapping 2
// points from nullptr (the screen) to the parent turns both corners into the parent's client
// coordinates, which is what the layout checks compare with the client rectangle.
CRect ChildRect(HWND hParent, HWND hChild)
{
    CRect rc;
    GetWindowRect(hChild, &rc);
    MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

} // namespace

TEST_F(PreviewTest, MetricsFollowPixelDensityAndWindowsVersion)
{
    // Scaled values are value * dpi / 96 with the fraction dropped: at 120 dpi the status bar is
    // 30 * 120 / 96 = 37.5, so 37, and the strip 287.5, so 287. The row height also depends on the
    // Windows version: 7 gives one pixel more than 8 at each density.
    struct Case { int dpi, ver, toolbar, status, strip, minPage, rowHeight; } cases[] = {
        {96, 7, 60, 30, 230, 400, 231},  {96, 8, 60, 30, 230, 400, 230},  {120, 7, 75, 37, 287, 500, 287},
        {120, 8, 75, 37, 287, 500, 286}, {144, 7, 90, 45, 345, 600, 344}, {144, 8, 90, 45, 345, 600, 343},
    };
    for (const Case& c : cases) {
        // Density and version must be set before the objects below are constructed. No window is
        // created in this test, so the metrics read here have to be ready when the constructors
        // return.
        CDlgPreview::s_nDpiForTest = c.dpi;
        CmnSeamSetWinVer(c.ver);
        CQorNeloImage rec;
        CDlgPreview dlg(&rec);
        CScrollPreview strip;
        EXPECT_EQ(c.toolbar, dlg.m_nToolbarHeight) << c.dpi;
        EXPECT_EQ(c.status, dlg.m_nStatusHeight) << c.dpi;
        EXPECT_EQ(c.strip, dlg.m_nStripWidth) << c.dpi;
        EXPECT_EQ(c.minPage, dlg.m_nPageAreaMinWidth) << c.dpi;
        EXPECT_EQ(c.rowHeight, strip.GetRowHeight()) << c.dpi << "/" << c.ver;
        EXPECT_EQ(c.dpi * 192 / 96, strip.m_nBoxWidth);
    }
}

TEST_F(PreviewTest, SmallestWindowIsStripAndPageAreaWideAndTwoRowsHigh)
{
    // Width is strip plus page area: 230 + 400 = 630, and 287 + 500 = 787 at 120 dpi. Height is
    // toolbar, status, two rows and a margin that scales too: 60 + 30 + 2 * 231 + 20 = 572, and 75
    // + 37 + 2 * 287 + 25 = 711. A change to a row height or bar height in the metrics test
    // therefore changes these numbers as well.
    struct Case { int dpi, ver, width, height; } cases[] = {
        {96, 7, 630, 572}, {96, 8, 630, 570}, {120, 7, 787, 711},
    };
    Doc doc = Pdf(2);
    for (const Case& c : cases) {
        CDlgPreview::s_nDpiForTest = c.dpi;
        CmnSeamSetWinVer(c.ver);
        ASSERT_TRUE(Open(doc));
        EXPECT_EQ(c.width, dlg_->m_nMinTrackWidth) << c.dpi << "/" << c.ver;
        EXPECT_EQ(c.height, dlg_->m_nMinTrackHeight) << c.dpi << "/" << c.ver;
        // A drag of either side that would go below it stops at it.
        RECT r = {100, 100, 300, 200};
        // The proposed 200 by 100 rectangle is below the minimum. Dragging the top left corner
        // must keep right and bottom fixed, so at 630 wide the left side is pushed out to 300 -
        // 630 = -330.
        dlg_->SendMessage(WM_SIZING, WMSZ_TOPLEFT, reinterpret_cast<LPARAM>(&r));
        EXPECT_EQ(300 - c.width, r.left);
        EXPECT_EQ(200 - c.height, r.top);
        RECT r2 = {100, 100, 300, 200};
        // Here left and top are the fixed sides, so the same minimum gives a right side of 100 +
        // 630 = 730.
        dlg_->SendMessage(WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&r2));
        EXPECT_EQ(100 + c.width, r2.right);
        EXPECT_EQ(100 + c.height, r2.bottom);
    }
}

TEST_F(PreviewTest, LayoutKeepsControlsInsideApartAndLabelsReadable)
{
    Doc doc = Pdf(5);
    for (int dpi : {96, 120}) {
        CDlgPreview::s_nDpiForTest = dpi;
        ASSERT_TRUE(Open(doc));
        SetWindowPos(dlg_->m_hWnd, nullptr, 0, 0, 900, 700, SWP_NOZORDER | SWP_NOMOVE);
        Settle(dlg_);
        // The client area is read after the resize has settled, and all later expectations are
        // derived from it, so they don't depend on the thickness of the window frame.
        CRect client;
        GetClientRect(dlg_->m_hWnd, &client);
        const int ids[] = {IDC_BTN_ZOOMDOWN, IDC_BTN_ZOOMUP, IDC_BTN_LEFT90, IDC_BTN_RIGHT90, IDC_BTN_DELETE,
                           IDC_BTN_PREHELP, IDC_STATIC_ZOOM, IDC_STATIC_ROTATE, IDC_STATIC_DELETE, IDC_STATIC_PAGE,
                           IDC_STATIC_SIZE, IDC_PAGE_VIEW, IDC_PAGE_STRIP};
        std::vector<CRect> rects;
        for (int id : ids) {
            CRect rc = ChildRect(dlg_->m_hWnd, Item(id));
            EXPECT_TRUE(rc.left >= 0 && rc.top >= 0 && rc.right <= client.right && rc.bottom <= client.bottom)
                << dpi << " control " << id;
            rects.push_back(rc);
        }
        // Each pair is compared once: 13 controls make 78 comparisons. IntersectRect reports
        // nothing for rectangles that only share an edge, so controls may touch but not overlap.
        for (size_t i = 0; i < rects.size(); ++i) {
            for (size_t j = i + 1; j < rects.size(); ++j) {
                CRect both;
                EXPECT_FALSE(IntersectRect(&both, &rects[i], &rects[j])) << dpi << " " << ids[i] << Show(rects[i]) << " / " << ids[j] << Show(rects[j]);
            }
        }
        for (int id : {IDC_STATIC_ZOOM, IDC_STATIC_ROTATE, IDC_STATIC_DELETE, IDC_STATIC_PAGE}) {
            HDC hdc = GetDC(Item(id));
            // A fresh DC carries the default system font, so the label's own font has to be
            // selected or the measured extent would belong to another typeface. The old font goes
            // back in before the DC is released.
            HGDIOBJ old = SelectObject(hdc, reinterpret_cast<HFONT>(SendMessageW(Item(id), WM_GETFONT, 0, 0)));
            std::wstring text = Text(id);
            SIZE ext = {};
            GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &ext);
            SelectObject(hdc, old);
            ReleaseDC(Item(id), hdc);
            CRect rc = ChildRect(dlg_->m_hWnd, Item(id));
            EXPECT_LE(ext.cx, rc.Width()) << dpi << " label " << id;
            EXPECT_LE(ext.cy, rc.Height()) << dpi << " label " << id;
        }
        // The strip and the page view share the band between toolbar and status.
        CRect view = ChildRect(dlg_->m_hWnd, Item(IDC_PAGE_VIEW));
        EXPECT_EQ(Show(CRect(dlg_->m_nStripWidth, dlg_->m_nToolbarHeight, client.right,
                             client.bottom - dlg_->m_nStatusHeight)), Show(view));
        // The command is a toggle. Hiding the strip lets the page view start at x = 0 and greys
        // Select all; the second send further down must restore both, which also leaves the strip
        // shown for the next density.
        dlg_->SendMessage(WM_COMMAND, ID_PRE_SIDEBAR);
        Settle(dlg_);
        view = ChildRect(dlg_->m_hWnd, Item(IDC_PAGE_VIEW));
        EXPECT_EQ(Show(CRect(0, dlg_->m_nToolbarHeight, client.right, client.bottom - dlg_->m_nStatusHeight)),
                  Show(view));
        EXPECT_TRUE(ChildRect(dlg_->m_hWnd, Item(IDC_PAGE_STRIP)).IsRectEmpty());
        EXPECT_TRUE(MenuGrey(ID_PRE_SELECT_ALL));
        dlg_->SendMessage(WM_COMMAND, ID_PRE_SIDEBAR);
        Settle(dlg_);
        EXPECT_EQ(dlg_->m_nStripWidth, ChildRect(dlg_->m_hWnd, Item(IDC_PAGE_VIEW)).left);
        EXPECT_FALSE(MenuGrey(ID_PRE_SELECT_ALL));
    }
}

TEST_F(PreviewTest, OpensWithTitlePageTextAndDeleteState)
{
    ASSERT_TRUE(Open(Pdf(5)));
    wchar_t title[260] = {};
    GetWindowTextW(dlg_->m_hWnd, title, 260);
    EXPECT_STREQ(L"Veltrano Connect Application - [colours.pdf]", title);
    EXPECT_EQ(L"1/5ページ", Text(IDC_STATIC_PAGE));
    EXPECT_TRUE(Enabled(IDC_BTN_DELETE));
    EXPECT_TRUE(MenuGrey(ID_PRE_EDIT_UNDO));
    // Selection counts pages from 0 while the page label counts from 1, so the first page is 0
    // here and "1/5" above.
    EXPECT_EQ((std::vector<int>{0}), Selection());
    EXPECT_TRUE(View()->m_pPicture != nullptr);
    // Select all leaves nothing to keep, so nothing can be deleted.
    Key(Strip()->m_hWnd, 'A', true, false, dlg_);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), Selection());
    EXPECT_FALSE(Enabled(IDC_BTN_DELETE));
    EXPECT_FALSE(Enabled(IDC_STATIC_DELETE));
    EXPECT_TRUE(MenuGrey(ID_PRE_DELETE));

    // With one page, the page selected on opening is already the whole document, so the rule that
    // one page must remain turns delete off from the start.
    ASSERT_TRUE(Open(Pdf(1, L"single")));
    EXPECT_EQ(L"1/1ページ", Text(IDC_STATIC_PAGE));
    EXPECT_FALSE(Enabled(IDC_BTN_DELETE));
    EXPECT_FALSE(Enabled(IDC_STATIC_DELETE));
    EXPECT_TRUE(MenuGrey(ID_PRE_DELETE));
}

TEST_F(PreviewTest, ZoomGoesFourStepsEachWayAndResetsOnAnotherPage)
{
    ASSERT_TRUE(Open(Pdf(3)));
    // The second way relies on the first having ended with a reset: it needs four free steps down
    // from 1.0. The third value is the opposite menu item, which has to stay available at each
    // step, also at the limit.
    const struct { int button, menu, other; } ways[] = {
        {IDC_BTN_ZOOMUP, ID_PRE_ZOOMUP, ID_PRE_ZOOMDOWN}, {IDC_BTN_ZOOMDOWN, ID_PRE_ZOOMDOWN, ID_PRE_ZOOMUP}};
    for (const auto& way : ways) {
        for (int step = 1; step <= 4; ++step) {
            ASSERT_TRUE(Enabled(way.button)) << step;
            // WM_COMMAND is sent straight to the dialog, so it would arrive even if the button
            // were disabled. That is why the enabled state is asserted before each step.
            dlg_->SendMessage(WM_COMMAND, MAKEWPARAM(way.button, BN_CLICKED), reinterpret_cast<LPARAM>(Item(way.button)));
            Settle(dlg_);
            EXPECT_EQ(step < 4, Enabled(way.button)) << step;
            EXPECT_EQ(step == 4, MenuGrey(way.menu)) << step;
            EXPECT_FALSE(MenuGrey(way.other));
        }
        EXPECT_TRUE(dlg_->m_arrayImageInfo[0]->m_bZoomed);
        // Another page and back: fitted again at zoom 1.0.
        Key(Strip()->m_hWnd, VK_DOWN, false, false, dlg_);
        Key(Strip()->m_hWnd, VK_UP, false, false, dlg_);
        // The comparison is exact on purpose: a factor walked back in steps could keep a rounding
        // residue, while a reset page holds exactly 1.0.
        EXPECT_EQ(1.0, dlg_->m_arrayImageInfo[0]->m_dZoom);
        EXPECT_FALSE(dlg_->m_arrayImageInfo[0]->m_bZoomed);
        EXPECT_TRUE(Enabled(IDC_BTN_ZOOMUP));
        EXPECT_TRUE(Enabled(IDC_BTN_ZOOMDOWN));
    }
}

TEST_F(PreviewTest, ChangedDocumentClosesAtTheNextZoomButNotAtUndoSelectOrToggle)
{
    ASSERT_TRUE(Open(Pdf(3)));
    // This message only marks the document as changed. The window stays open and shows no box
    // until a command that checks the mark comes along.
    dlg_->PostMessage(WM_USER + 1014);
    Settle(dlg_);
    EXPECT_TRUE(dlg_->m_bFileChanged);
    // Undo, Select all and two sidebar toggles run with the mark set. None of them may act on it,
    // hence no box and a visible window below.
    dlg_->SendMessage(WM_COMMAND, ID_ACC_UNDO, 0);
    dlg_->SendMessage(WM_COMMAND, ID_PRE_SELECT_ALL, 0);
    EXPECT_EQ(3, static_cast<int>(Selection().size()));
    dlg_->SendMessage(WM_COMMAND, ID_PRE_SIDEBAR, 0);
    dlg_->SendMessage(WM_COMMAND, ID_PRE_SIDEBAR, 0);
    Settle(dlg_);
    EXPECT_EQ(0, Boxes());
    EXPECT_TRUE(IsWindowVisible(dlg_->m_hWnd));
    dlg_->SendMessage(WM_COMMAND, ID_PRE_ZOOMUP, 0);
    Settle(dlg_);
    // Stops the test if no box was shown, because record 0 is read next.
    ASSERT_EQ(1, Boxes());
    CMN_MSGBOX_RECORD box = {};
    CmnSeamMsgBoxGetRecord(0, &box);
    EXPECT_EQ(9071u, box.nStringId);
    EXPECT_STREQ(L"nelo_win_msg_06_001", box.szHelpTopic);
    EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
    // Closing consumes the mark: the changed flag is cleared, the file name is emptied and the
    // reload flag makes the next open start afresh.
    EXPECT_TRUE(dlg_->m_bNeedReload);
    EXPECT_FALSE(dlg_->m_bFileChanged);
    EXPECT_EQ(L'\0', dlg_->m_szFileName[0]);
}

TEST_F(PreviewTest, EveryWayOfClosingEndsInTheSameReset)
{
    Doc doc = Pdf(3);
    enum Way { CloseBox, Escape, AltF4, FileClose };
    for (Way way : {CloseBox, Escape, AltF4, FileClose}) {
        ASSERT_TRUE(Open(doc));
        // Moving to the second page and giving it a zoom of 1.4 leaves state behind that the close
        // has to undo; otherwise the 1.0 checks below would pass without any reset.
        Key(Strip()->m_hWnd, VK_DOWN, false, false, dlg_);
        dlg_->m_arrayImageInfo[1]->m_dZoom = 1.4;
        switch (way) {
        case CloseBox: dlg_->PostMessage(WM_SYSCOMMAND, SC_CLOSE); break;
        // The key goes to the strip, not the dialog, so the test also covers Escape being caught
        // while a child window is the target.
        case Escape: PostMessageW(Strip()->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1); break;
        case AltF4: {
            // Alt+F4 needs both signs of a held Alt: the high bit 0x80 in the thread's key state,
            // and bit 29 of the message's lParam (0x20000001, with repeat count 1). The message is
            // only posted, so it must be processed by Settle before Alt is released, and the
            // release keeps later passes from seeing Alt down.
            BYTE state[256] = {};
            GetKeyboardState(state);
            state[VK_MENU] = 0x80;
            SetKeyboardState(state);
            PostMessageW(Strip()->m_hWnd, WM_SYSKEYDOWN, VK_F4, 0x20000001);
            Settle(dlg_);
            state[VK_MENU] = 0;
            SetKeyboardState(state);
            break;
        }
        case FileClose: dlg_->PostMessage(WM_COMMAND, ID_PRE_CLOSE); break;
        }
        Settle(dlg_);
        EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd)) << way;
        // Closing hides the dialog but keeps its window, so the members checked below can still be
        // read and the next pass can open it again.
        EXPECT_TRUE(IsWindow(dlg_->m_hWnd)) << way;
        EXPECT_TRUE(dlg_->m_bNeedReload) << way;
        EXPECT_TRUE(Strip()->IsLoadIdle()) << way;
        for (INT_PTR i = 0; i < dlg_->m_arrayImageInfo.GetCount(); ++i) {
            EXPECT_EQ(1.0, dlg_->m_arrayImageInfo[i]->m_dZoom) << way;
            EXPECT_EQ(L'\0', dlg_->m_arrayImageInfo[i]->m_szShownPicture[0]) << way;
        }
        // The folder of temporary pictures must be gone, which is why the shown picture paths have
        // to be empty too: they would name deleted files.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(CDlgPreview::TempPicFolder())) << way;
        EXPECT_EQ(0, Boxes()) << way;
    }
}

TEST_F(PreviewTest, F1DoesNothingAndHelpComesFromItsButtonAndMenu)
{
    ASSERT_TRUE(Open(Pdf(2)));
    // Only the difference from this count matters, so help calls made earlier don't disturb the
    // test.
    int before = CmnSeamHelpGetCount();
    Key(Strip()->m_hWnd, VK_F1, false, false, dlg_);
    Key(View()->m_hWnd, VK_F1, false, false, dlg_);
    EXPECT_EQ(before, CmnSeamHelpGetCount());
    EXPECT_TRUE(IsWindowVisible(dlg_->m_hWnd));
    dlg_->SendMessage(WM_COMMAND, ID_PRE_HELP);
    EXPECT_EQ(before + 1, CmnSeamHelpGetCount());
    wchar_t topic[260] = {};
    int kind = -1;
    CmnSeamHelpGetLast(topic, 260, &kind);
    EXPECT_STREQ(L"nelo_win_scr_preview", topic);
    EXPECT_EQ(0, kind);
}

TEST_F(PreviewTest, ToolbarClickWhileThePageViewHasTheFocusGivesOneCommand)
{
    ASSERT_TRUE(Open(Pdf(2)));
    View()->SetFocus();
    ASSERT_EQ(View()->m_hWnd, GetFocus());
    CRect rc = ChildRect(dlg_->m_hWnd, Item(IDC_BTN_ZOOMUP));
    // The button's centre is taken in dialog coordinates, then converted to the screen for the
    // cursor and to the button's client area for the mouse messages, whose lParam is relative to
    // the window receiving them.
    POINT pt = {rc.left + rc.Width() / 2, rc.top + rc.Height() / 2};
    POINT screen = pt;
    ClientToScreen(dlg_->m_hWnd, &screen);
    SetCursorPos(screen.x, screen.y);
    // Through the loop, as the mouse would come: down and up on the button.
    POINT local = screen;
    ScreenToClient(Item(IDC_BTN_ZOOMUP), &local);
    PostMessageW(Item(IDC_BTN_ZOOMUP), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(local.x, local.y));
    PostMessageW(Item(IDC_BTN_ZOOMUP), WM_LBUTTONUP, 0, MAKELPARAM(local.x, local.y));
    Settle(dlg_);
    // One command steps the zoom from 1.0 to 1.2. If the click were handled twice, a second step
    // would move it past that value; the tolerance only absorbs floating point rounding.
    EXPECT_NEAR(1.2, dlg_->m_arrayImageInfo[0]->m_dZoom, 1e-9);
}

TEST_F(PreviewTest, ReloadShowsTheOtherDocumentAndTheSameOneAfterAClose)
{
    ASSERT_TRUE(Open(Pdf(5)));
    Doc other = MakeDocument(2, save_, thumbs_, L"folder", ColourPages(2));
    // The new document is handed over while the first is still shown, without a close in between.
    // The strip's buttons and the image list must both shrink from 5 to 2, since they are indexed
    // alike.
    dlg_->UpdateUI(&other);
    Settle(dlg_);
    wchar_t title[260] = {};
    GetWindowTextW(dlg_->m_hWnd, title, 260);
    EXPECT_STREQ(L"Veltrano Connect Application - [folder]", title);
    EXPECT_EQ(L"1/2ページ", Text(IDC_STATIC_PAGE));
    EXPECT_EQ(2, static_cast<int>(Strip()->m_arrButtons.GetCount()));
    EXPECT_EQ(2, static_cast<int>(dlg_->m_arrayImageInfo.GetCount()));
    EXPECT_FALSE(dlg_->m_bNeedReload);
    EXPECT_TRUE(Near(kPageColours[0], CentreColour(dlg_->m_arrayImageInfo[0]->m_szShownPicture)));
    // An empty picture path after a reload draws the grey page and keeps no picture.
    View()->ClearPicture();
    EXPECT_EQ(nullptr, View()->m_pPicture);
    dlg_->SendMessage(WM_COMMAND, ID_PRE_CLOSE);
    Settle(dlg_);
    EXPECT_TRUE(dlg_->m_bNeedReload);
}

TEST_F(PreviewTest, UnreadablePdfShowsFormatBoxAndDoesNotOpen)
{
    Doc doc = Pdf(2);
    // Not a PDF of this system any more.
    WriteBytes(doc->m_szPath, Bytes(100, 'x'));
    // Built by hand so that the constructor and Create can be checked apart: the failed page count
    // is already recorded after construction, with the metrics set all the same, and Create is
    // what refuses to open.
    CDlgPreview* pDlg = new CDlgPreview(&doc);
    EXPECT_TRUE(pDlg->m_bPageCountFailed);
    EXPECT_EQ(pDlg->m_nToolbarHeight, CDlgPreview::GetScreenDpi() * 60 / 96);
    EXPECT_FALSE(pDlg->Create(IDD_DLG_PREVIEW, CWnd::FromHandle(GetDesktopWindow())));
    delete pDlg;
    ASSERT_EQ(1, Boxes());
    CMN_MSGBOX_RECORD box = {};
    CmnSeamMsgBoxGetRecord(0, &box);
    EXPECT_EQ(9043u, box.nStringId);
    EXPECT_STREQ(L"nelo_win_msg_06_005", box.szHelpTopic);

    // The same during a reload: the preview closes and reloads at the next open.
    Doc good = Pdf(2, L"good");
    ASSERT_TRUE(Open(good));
    doc->m_nPages = 0;
    dlg_->UpdateUI(&doc);
    Settle(dlg_);
    // The count runs on: one box from the failed Create and one from this reload.
    EXPECT_EQ(2, Boxes());
    EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
    EXPECT_TRUE(dlg_->m_bNeedReload);
}
