// The page strip: selection by mouse and keys, buttons removed and inserted,
// the background loader, and pictures that follow the visible rows.
#include "PreviewTestBase.h"

#include <atomic>

using namespace previewtest;

namespace {

// Holds the loader before it hands its result over, until released.
struct LoaderGate {
    static HANDLE s_arrived;
    static HANDLE s_release;
    LoaderGate()
    {
        s_arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        s_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        CScrollPreview::s_pfnBeforeResult = [](int) {
            SetEvent(s_arrived);
            WaitForSingleObject(s_release, INFINITE);
        };
    }
    ~LoaderGate()
    {
        Release();
        CScrollPreview::s_pfnBeforeResult = nullptr;
    }
    bool WaitArrived() { return WaitForSingleObject(s_arrived, 20000) == WAIT_OBJECT_0; }
    void Release() { SetEvent(s_release); }
    // Releases the loader from the next message pump of this thread: the
    // one of a wait for the loader, when the next call waits for it.
    void ReleaseAtNextPump()
    {
        s_bReleasedByPump = false;
        SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            s_bReleasedByPump = true;
            SetEvent(s_release);
        });
    }
    static bool s_bReleasedByPump;
};
HANDLE LoaderGate::s_arrived = nullptr;
HANDLE LoaderGate::s_release = nullptr;
bool LoaderGate::s_bReleasedByPump = false;

void ClickButton(CScrollPreview* pStrip, int pos, WPARAM flags, CDlgPreview* pDlg)
{
    Click(pStrip->m_arrButtons[pos]->m_hWnd, 20, 20, flags, pDlg);
}

std::vector<std::wstring> Captions(CScrollPreview* pStrip)
{
    std::vector<std::wstring> out;
    for (INT_PTR i = 0; i < pStrip->m_arrButtons.GetCount(); ++i) out.push_back(pStrip->m_arrButtons[i]->m_strCaption.GetString());
    return out;
}

std::vector<int> PageNumbers(CScrollPreview* pStrip)
{
    std::vector<int> out;
    for (INT_PTR i = 0; i < pStrip->m_arrButtons.GetCount(); ++i) out.push_back(pStrip->m_arrButtons[i]->m_nPageNo);
    return out;
}

} // namespace

TEST_F(PreviewTest, MouseSelectionFollowsCtrlShiftAndPlainClicks)
{
    ASSERT_TRUE(Open(Pdf(5)));
    struct Step { int pos; WPARAM flags; std::vector<int> list; std::vector<int> marked; } steps[] = {
        {1, 0, {1}, {1}},                         // plain click
        {3, MK_CONTROL, {1, 3}, {1, 3}},          // Ctrl adds
        {1, MK_CONTROL, {3}, {3}},                // Ctrl on one of several removes it
        {3, MK_CONTROL, {3}, {3}},                // ... but never the last one
        {0, MK_SHIFT, {3, 2, 1, 0}, {0, 1, 2, 3}},  // Shift: from the anchor down to the click
        {2, 0, {2}, {2}},                         // plain click inside a multiple selection
        {2, 0, {2}, {2}},                         // plain click on the single selection
        {4, MK_SHIFT, {2, 3, 4}, {2, 3, 4}},      // Shift the other way
    };
    for (const Step& s : steps) {
        ClickButton(Strip(), s.pos, s.flags, dlg_);
        EXPECT_EQ(s.list, Selection()) << s.pos << "/" << s.flags;
        EXPECT_EQ(s.marked, Marked()) << s.pos << "/" << s.flags;
    }
    // Pages 2 and 5 by Ctrl, then a click on the background: pages 2 to 5.
    ClickButton(Strip(), 1, 0, dlg_);
    ClickButton(Strip(), 4, MK_CONTROL, dlg_);
    ASSERT_EQ((std::vector<int>{1, 4}), Selection());
    CRect rc;
    Strip()->GetClientRect(&rc);
    Strip()->ScrollStripTo(100000);
    Settle(dlg_);
    Click(Strip()->m_hWnd, 50, rc.bottom - 5, 0, dlg_);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Selection());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Marked());
}

TEST_F(PreviewTest, StripKeysPickTheirTargets)
{
    ASSERT_TRUE(Open(Pdf(5)));
    // The strip shows about two rows: PgDn moves by the visible rows.
    CRect rc;
    Strip()->GetClientRect(&rc);
    int rows = (rc.Height() - 1) / Strip()->GetRowHeight() + 1;
    struct Step { UINT key; bool shift; std::vector<int> list; int select; } steps[] = {
        {VK_DOWN, false, {1}, 1},
        {VK_RIGHT, false, {2}, 2},
        {VK_END, false, {4}, 4},
        {VK_DOWN, false, {4}, 4},
        {VK_DOWN, true, {4}, 4},         // Shift+Down on the last page
        {VK_UP, true, {4, 3}, -1},
        {VK_LEFT, true, {4, 3}, -1},     // Shift+Left changes nothing
        {VK_HOME, false, {0}, 0},
        {VK_UP, false, {0}, 0},
        {VK_UP, true, {0}, 0},           // Shift+Up on the first page
        {VK_NEXT, false, {std::min(rows, 4)}, std::min(rows, 4)},
        {VK_PRIOR, false, {0}, 0},
    };
    for (const Step& s : steps) {
        Key(Strip()->m_hWnd, s.key, false, s.shift, dlg_);
        EXPECT_EQ(s.list, Selection()) << s.key << (s.shift ? " shift" : "");
        EXPECT_EQ(s.select, Strip()->m_nSelectIndex) << s.key;
    }
}

TEST_F(PreviewTest, ThumbnailPositionScrollsARowIntoView)
{
    ASSERT_TRUE(Open(Pdf(6)));
    CRect rc;
    Strip()->GetClientRect(&rc);
    const int V = rc.Height(), row = Strip()->GetRowHeight();
    // Scrolled to the top: button 0 is in view, the last ones are below it.
    EXPECT_EQ(-1, Strip()->GetThumbnailPos(Strip()->m_arrButtons[0]));
    EXPECT_EQ(5 * row + 1, Strip()->GetThumbnailPos(Strip()->m_arrButtons[5]));
    int cut = V / row;   // the first row that the bottom edge cuts or leaves out
    EXPECT_EQ(cut * row + 1, Strip()->GetThumbnailPos(Strip()->m_arrButtons[cut]));
    // Scrolled to the end: the first button is above, ending at the bottom once shown.
    Strip()->ScrollStripTo(100000);
    EXPECT_EQ(row - V, Strip()->GetThumbnailPos(Strip()->m_arrButtons[0]));
    EXPECT_EQ(0, Strip()->GetThumbnailPos(nullptr));
}

TEST_F(PreviewTest, RemovedAndInsertedButtonsAreRenumbered)
{
    ASSERT_TRUE(Open(Pdf(5)));
    dlg_->SendMessage(WM_USER + 1006, 1);
    EXPECT_EQ((std::vector<std::wstring>{L"1", L"2", L"3", L"4"}), Captions(Strip()));
    EXPECT_EQ((std::vector<int>{0, 2, 3, 4}), PageNumbers(Strip()));
    const int row = Strip()->GetRowHeight();
    for (INT_PTR i = 0; i < Strip()->m_arrButtons.GetCount(); ++i) {
        EXPECT_EQ(static_cast<int>(i) * row, Strip()->m_arrButtons[i]->m_nTop) << i;
    }
    dlg_->m_undoInsert = CDlgPreview::UndoInsert();
    wcscpy(dlg_->m_undoInsert.szPath, dlg_->m_arrayImageInfo[0]->m_szPagePicture);
    dlg_->m_undoInsert.nPosition = 1;
    dlg_->m_undoInsert.nPageNo = 1;
    dlg_->SendMessage(WM_USER + 1007, 0, reinterpret_cast<LPARAM>(&dlg_->m_undoInsert));
    EXPECT_EQ((std::vector<std::wstring>{L"1", L"2", L"3", L"4", L"5"}), Captions(Strip()));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), PageNumbers(Strip()));
    for (INT_PTR i = 0; i < Strip()->m_arrButtons.GetCount(); ++i) {
        EXPECT_EQ(static_cast<int>(i) * row, Strip()->m_arrButtons[i]->m_nTop) << i;
    }
    EXPECT_EQ(-1, Strip()->RemoveButton(9));
}

TEST_F(PreviewTest, OffScreenRotationIsDrawnTurnedWhenScrolledIn)
{
    ASSERT_TRUE(Open(Pdf(8)));
    CThumbnailButton* pLast = Strip()->m_arrButtons[7];
    EXPECT_FALSE(pLast->m_bLoaded);
    dlg_->m_arrayImageInfo[7]->m_nRotation = 90;
    dlg_->SendMessage(WM_USER + 1005, 7, 90);
    Key(Strip()->m_hWnd, VK_END, false, false, dlg_);
    ASSERT_TRUE(pLast->HasBitmap());
    // A portrait page (240 x 320) drawn turned: wider than high.
    EXPECT_GT(pLast->GetBitmapWidth(), pLast->GetBitmapHeight());
    EXPECT_EQ(Strip()->m_nBoxWidth, pLast->GetBitmapWidth());
    // Turning it back turns the kept picture, without another load.
    int loads = Strip()->m_nLoadsStarted;
    dlg_->SendMessage(WM_USER + 1005, 7, 0);
    EXPECT_LT(pLast->GetBitmapWidth(), pLast->GetBitmapHeight());
    EXPECT_EQ(loads, Strip()->m_nLoadsStarted);
}

TEST_F(PreviewTest, HeldLoaderIsTheOnlyOneAndAReloadShowsTheNewDocument)
{
    Doc first = Pdf(5, L"first");
    const COLORREF greys[3] = {RGB(60, 60, 60), RGB(120, 120, 120), RGB(180, 180, 180)};
    std::vector<Bytes> pages;
    for (COLORREF c : greys) pages.push_back(SolidJpeg(240, 320, c));
    Doc second = MakeDocument(0, save_, thumbs_, L"second", pages);
    LoaderGate gate;
    dlg_ = new CDlgPreview(&first);
    ASSERT_TRUE(dlg_->Create(IDD_DLG_PREVIEW, CWnd::FromHandle(GetDesktopWindow())));
    dlg_->ShowWindow(SW_SHOW);
    RedrawWindow(dlg_->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    ASSERT_TRUE(gate.WaitArrived());
    int started = Strip()->m_nLoadsStarted;
    for (int i = 0; i < 5; ++i) {
        Strip()->Invalidate();
        RedrawWindow(Strip()->m_hWnd, nullptr, nullptr, RDW_UPDATENOW);
    }
    EXPECT_EQ(started, Strip()->m_nLoadsStarted);
    EXPECT_FALSE(Strip()->IsLoadIdle());
    // The reload waits for the held loader (released from the wait's own
    // message pump) and then shows only the new document's pages.
    gate.ReleaseAtNextPump();
    dlg_->UpdateUI(&second);
    EXPECT_TRUE(LoaderGate::s_bReleasedByPump);
    dlg_->ShowWindow(SW_SHOW);   // as the main window's Open does after a reload
    Settle(dlg_);
    // The loader makes the pictures of the rows in view: each button is
    // scrolled into view in turn (the strip need not hold all three rows).
    ASSERT_EQ(3, static_cast<int>(Strip()->m_arrButtons.GetCount()));
    for (int i = 0; i < 3; ++i) {
        Strip()->ScrollStripTo(i * Strip()->GetRowHeight());
        Settle(dlg_);
    }
    for (int i = 0; i < 3; ++i) {
        const CThumbnailButton* b = Strip()->m_arrButtons[i];
        EXPECT_TRUE(b->m_bLoaded) << i;
        EXPECT_TRUE(Near(greys[i], CentreColour(b->m_szPicPath))) << i;
    }
}

TEST_F(PreviewTest, DocumentRemovedWhileLoadingShowsThePageIcon)
{
    Doc doc = Pdf(4);
    {
        LoaderGate gate;
        dlg_ = new CDlgPreview(&doc);
        ASSERT_TRUE(dlg_->Create(IDD_DLG_PREVIEW, CWnd::FromHandle(GetDesktopWindow())));
        dlg_->ShowWindow(SW_SHOW);
        RedrawWindow(dlg_->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        ASSERT_TRUE(gate.WaitArrived());
        DeleteFileW(doc->m_szPath);
        gate.Release();
    }
    Settle(dlg_);
    Strip()->ScrollStripTo(100000);
    Settle(dlg_);
    EXPECT_STREQ(Strip()->m_szDefaultPic, Strip()->m_arrButtons[3]->m_szPicPath);
    EXPECT_STREQ(Strip()->m_szDefaultPic, dlg_->m_arrayImageInfo[3]->m_szShownPicture);
}

TEST_F(PreviewTest, DestroyingThePreviewWaitsForAHeldLoader)
{
    Doc doc = Pdf(4);
    LoaderGate gate;
    dlg_ = new CDlgPreview(&doc);
    ASSERT_TRUE(dlg_->Create(IDD_DLG_PREVIEW, CWnd::FromHandle(GetDesktopWindow())));
    dlg_->ShowWindow(SW_SHOW);
    RedrawWindow(dlg_->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    ASSERT_TRUE(gate.WaitArrived());
    HANDLE hLoader = nullptr;
    DuplicateHandle(GetCurrentProcess(), Strip()->m_hLoadThread, GetCurrentProcess(), &hLoader, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    // Released from the message pump of the wait before the deletion.
    gate.ReleaseAtNextPump();
    const int started = Strip()->m_nLoadsStarted;
    dlg_->SendMessage(WM_USER + 1004);
    EXPECT_TRUE(LoaderGate::s_bReleasedByPump);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hLoader, 0));
    // The paints handled while waiting started no other loader.
    EXPECT_FALSE(Strip()->IsLoaderRunning());
    EXPECT_EQ(started, Strip()->m_nLoadsStarted);
    delete dlg_;
    dlg_ = nullptr;
    CloseHandle(hLoader);
}

TEST_F(PreviewTest, OnlyButtonsNearTheViewKeepTheirPictures)
{
    ASSERT_TRUE(Open(MakeDocument(0, save_, thumbs_, L"long", ColourPages(200, 60, 80))));
    const int row = Strip()->GetRowHeight();
    CRect rc;
    Strip()->GetClientRect(&rc);
    // Only the buttons within a screen of the view have a window yet.
    int windows = 0;
    for (INT_PTR i = 0; i < Strip()->m_arrButtons.GetCount(); ++i) {
        if (Strip()->m_arrButtons[i]->m_hWnd) ++windows;
    }
    EXPECT_GT(windows, 0);
    EXPECT_LE(windows, 3 * (rc.Height() / row + 1));
    EXPECT_EQ(nullptr, Strip()->m_arrButtons[199]->m_hWnd);
    for (int y = 0; y <= 200 * row; y += rc.Height()) {
        Strip()->ScrollStripTo(y);
        Settle(dlg_);
    }
    // The last button got its window where it stands, and takes a click.
    CThumbnailButton* pLast = Strip()->m_arrButtons[199];
    ASSERT_NE(nullptr, pLast->m_hWnd);
    CRect rcLast;
    pLast->GetWindowRect(&rcLast);
    Strip()->ScreenToClient(&rcLast);
    EXPECT_EQ(pLast->m_nTop, rcLast.top);
    EXPECT_EQ(199 * row - Strip()->GetScrollPosition().y, rcLast.top);
    ClickButton(Strip(), 199, 0, dlg_);
    EXPECT_EQ((std::vector<int>{199}), Selection());
    int first = Strip()->m_nFirstRow, end = Strip()->m_nEndRow, span = end - first;
    int kept = 0;
    for (INT_PTR i = 0; i < Strip()->m_arrButtons.GetCount(); ++i) {
        CThumbnailButton* b = Strip()->m_arrButtons[i];
        EXPECT_TRUE(b->m_bLoaded) << i;
        if (b->HasBitmap() || b->HasFitted()) {
            ++kept;
            EXPECT_TRUE(i >= first - span && i < end + span) << i;
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, 3 * span);
    // Back at the top the pictures are made again from the page pictures.
    Strip()->ScrollStripTo(0);
    Settle(dlg_);
    EXPECT_TRUE(Strip()->m_arrButtons[0]->HasBitmap());
    EXPECT_TRUE(Near(kPageColours[0], CentreColour(Strip()->m_arrButtons[0]->m_szPicPath)));
}

TEST_F(PreviewTest, PagesMadeByViewAndLoaderAtOnceKeepTheirOwnColours)
{
    ASSERT_TRUE(Open(Pdf(5)));
    View()->SetFocus();
    for (UINT key : {VK_END, VK_HOME, VK_NEXT, VK_NEXT, VK_END, VK_PRIOR}) {
        PostMessageW(View()->m_hWnd, WM_KEYDOWN, key, 1);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!AfxPreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    Settle(dlg_);
    Strip()->ScrollStripTo(100000);
    Settle(dlg_);
    for (int i = 0; i < 5; ++i) {
        const CQorNeloImage& rec = *dlg_->m_arrayImageInfo[i];
        if (rec.m_szShownPicture[0]) {
            EXPECT_TRUE(Near(kPageColours[i], CentreColour(rec.m_szShownPicture))) << i;
        }
        const CThumbnailButton* b = Strip()->m_arrButtons[i];
        if (b->m_bLoaded) {
            EXPECT_TRUE(Near(kPageColours[i], CentreColour(b->m_szPicPath))) << i;
        }
    }
    EXPECT_TRUE(Near(kPageColours[3], CentreColour(View()->m_szPicPath)));
}
