// The main window in this process on a database made through the document
// file library: start-up, sizes, keys through the message loop, and the close
// with a preview and a worker thread.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include "app/DlgQorNelo.h"
#include "app/DlgSetEvnTab.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "filedb/QorNeloDb.h"
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloThumbView.h"
#include "views/PreviewRes.h"
#include "DocFixtures.h"
#include "MainListAids.h"
#include "app_test_res.h"
#include "app_test_util.h"

using namespace apptest;

namespace {

// ---- what reaches a window's procedure ---------------------------------------------------

struct Seen { HWND hwnd; UINT msg; WPARAM wParam; };
// What recorded windows got outside a close. Tests clear it before an action and count afterwards;
// the handles are only compared, never used.
std::vector<Seen> g_seen;
// The procedure each recorded window had before. An entry lives until the window's WM_NCDESTROY or
// until Unrecord, and RecordingProc needs it to pass messages on.
std::map<HWND, WNDPROC> g_oldProcs;
// True from WM_DESTROY to WM_NCDESTROY of a recorded window. One flag serves all recorded windows,
// and it decides which of the two lists a message goes to.
bool g_inDestroy = false;
std::vector<Seen> g_seenInDestroy;

// Notes the messages the tests ask about and hands every message on to the window's former
// procedure, so recording does not change how the window behaves.
LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // Set before the old procedure runs, so that whatever is dispatched while that procedure waits
    // inside WM_DESTROY is counted as arriving during the close.
    if (m == WM_DESTROY) g_inDestroy = true;
    if (g_inDestroy) {
        // During the close only commands (not control notifications) and timers count.
        if (m == WM_TIMER || (m == WM_COMMAND && l == 0)) g_seenInDestroy.push_back({ h, m, w });
    } else if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_RBUTTONDOWN || m == WM_COMMAND || m == WM_TIMER) {
        g_seen.push_back({ h, m, w });
    }
    // Read before the entry may be erased below, because the final message must still reach the
    // old procedure.
    WNDPROC old = g_oldProcs[h];
    // WM_NCDESTROY is the last message of a window. Dropping the entry here keeps Unrecord from
    // touching a dead handle, and lets a later window with the same handle value be recorded
    // afresh.
    if (m == WM_NCDESTROY) {
        g_inDestroy = false;
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        g_oldProcs.erase(h);
    }
    return CallWindowProcW(old, h, m, w, l);
}

// Puts RecordingProc in front of the window's procedure. A window already recorded is left alone:
// a second pass would store RecordingProc as its own old procedure, and each message would then
// call itself without end.
void Record(HWND h)
{
    if (!h || g_oldProcs.count(h)) return;
    g_oldProcs[h] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc)));
}

// Gives the windows still recorded their procedures back. Windows destroyed earlier have already
// removed themselves.
void Unrecord()
{
    for (auto& p : g_oldProcs) SetWindowLongPtrW(p.first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p.second));
    g_oldProcs.clear();
}

// Counts the noted messages of one kind for one window; each comparison adds 0 or 1.
int CountSeen(HWND h, UINT msg)
{
    int n = 0;
    for (const Seen& s : g_seen) n += (s.hwnd == h && s.msg == msg);
    return n;
}


// ---- fixture: documents, settings and the application object -----------------------------

class MainWindow : public ::testing::Test {
protected:
    // Brings every test to the same start: log into a scratch folder, message boxes in test mode,
    // list view, and sort by name ascending (key 0, order 1). A test that needs other settings
    // changes g_Cfg and saves it before Open.
    void SetUp() override
    {
        m_dir = MakeTempFolder(L"main");
        CmnSeamSetLogFolder(m_dir.c_str());
        // The detailed level is needed by tests that look for a handler's start line in the log.
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        for (const wchar_t* c : { L"DlgQorNeloClass", L"DlgPreviewClass", L"DlgSystemSetTabClass", L"DlgInitProgressClass",
                                  L"DlgPreviewEditProcessClass" })
            m_app.RegistClass(c);
        m_app.m_nThreadID = GetCurrentThreadId();
        VtCfgGetCfgMgr(&g_CfgMgr);
        g_CfgMgr.LoadConfig(&g_Cfg);
        g_Cfg.nWidth = g_Cfg.nHeight = 0;
        g_Cfg.nMaximized = 0;
        g_Cfg.nViewMode = 1;
        g_Cfg.nSortKey = 0;
        g_Cfg.nSortOrder = 1;
        g_CfgMgr.SaveMainWindowConfig(g_Cfg);
        g_seen.clear();
        g_seenInDestroy.clear();
    }
    // The recorded procedures are restored first, so the windows are destroyed with their own.
    // m_pDlg is still set only when the test did not delete its window, or left early on a failed
    // ASSERT.
    void TearDown() override
    {
        Unrecord();
        if (m_pDlg) {
            // A test may have destroyed the window and left the object, so the window and the
            // object are dealt with separately.
            if (m_pDlg->m_hWnd) m_pDlg->DestroyWindow();
            delete m_pDlg;
        }
        m_app.m_pMainWnd = nullptr;
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
        doctest::RemoveTree(m_save);
    }

    // n JPEG documents doc01 ... through the document file library.
    void MakeDocuments(int n)
    {
        // An ASSERT in a helper leaves only the helper, not the test that called it; the test then
        // goes on with fewer documents and fails at its own checks.
        ASSERT_TRUE(DeleteAllFileData());
        // The folders are made once per test. A later call in the same test uses them again and
        // overwrites the files of the same names.
        if (m_save.empty()) {
            m_save = doctest::ScratchDir(L"mainsave");
            m_thumbs = m_save + L"\\thumbs";
            CreateDirectoryW(m_thumbs.c_str(), nullptr);
        }
        // The width grows by 8 pixels a document: doc01 has 128, doc03 has 144, doc40 has 440, and
        // doc41 starts at 128 again. The height is always 160.
        for (int i = 1; i <= n; ++i) {
            wchar_t base[32];
            swprintf(base, 32, L"doc%02d", i);
            std::wstring name = std::wstring(base) + L".jpg";
            // Widths repeat after 40 documents.
            auto page = doctest::MakeJpeg(120 + 8 * ((i - 1) % 40 + 1), 160, false, true);
            ASSERT_TRUE(doctest::WriteBytes(m_save + L"\\" + name, page));
            CQorNeloRawFile raw;
            raw.m_strFolder = m_save.c_str();
            raw.m_strFileName = name.c_str();
            raw.m_nKind = 1;
            raw.m_nPageNo = 0;
            raw.m_dwSize = static_cast<DWORD>(page.size());
            QORNeloFile_File_Properties_struct props;
            CString basePath((m_save + L"\\" + base).c_str());
            // The first call adds the page and the second, without a raw file, closes the
            // document. Both must return 0 for the document to count as made.
            ASSERT_EQ(0, CreateNeloFile(1, &raw, &props, 160, 160, basePath, CString(m_thumbs.c_str()), 0, 0));
            ASSERT_EQ(0, CreateNeloFile(1, nullptr, &props, 0, 0, basePath, CString(m_thumbs.c_str()), 1, 0));
        }
    }

    // A preview shown on doc01.jpg (doc is filled for it and outlives it),
    // or nullptr when its window could not be made.
    CDlgPreview* ShowFirstDocument(CDlgQorNelo* dlg, CQorNeloImage& doc)
    {
        // Describes a single JPEG page by hand. MakeDocuments must have run before, as the path
        // points at its doc01.jpg.
        doc.m_nType = QORFILE_TYPE_JPEG;
        doc.m_nPages = 1;
        std::wstring path = m_save + L"\\doc01.jpg";
        wcsncpy(doc.m_szName, L"doc01.jpg", 259);
        wcsncpy(doc.m_szPath, path.c_str(), 259);
        CDlgPreview* preview = new CDlgPreview(&doc);
        // The caller must check for nullptr, and must itself set the main window's m_pPreviewDlg
        // if that window is to know the preview.
        if (!preview->Create(IDD_DLG_PREVIEW, dlg)) return nullptr;
        preview->ShowWindow(SW_SHOW);
        PumpPending();
        return preview;
    }

    // The main window, modeless, shown and placed.
    CDlgQorNelo* Open()
    {
        // Kept in the fixture so that TearDown can clean up. A test that deletes the window itself
        // must set m_pDlg back to nullptr, or it would be deleted twice.
        m_pDlg = new CDlgQorNelo;
        m_app.m_pMainWnd = m_pDlg;
        // An EXPECT, since ASSERT can only be used in a function that returns nothing.
        EXPECT_TRUE(m_pDlg->Create(IDD_QORVTCONNECTAPPLICATION_DIALOG));
        // Handles the messages of the start-up, but the filler thread may still be adding items
        // afterwards. Tests that read the whole list call WaitForFiller first.
        PumpPending();
        return m_pDlg;
    }

    // Reads the whole log as it stands at the moment of the call, from the folder set in SetUp.
    std::string Log() const
    {
        wchar_t path[MAX_PATH];
        CmnGetLogFilePath(path, MAX_PATH);
        return ReadFile(path);
    }

    CQorNeloApp m_app;
    CDlgQorNelo* m_pDlg = nullptr;
    std::wstring m_dir, m_save, m_thumbs;
};

// Serves the window until the filler of that slot has ended.
void WaitForFiller(CWorker* const& pWorker)
{
    // The slot is passed by reference, so the loop also ends when a handled message clears it.
    // 3000 rounds of at most 10 ms limit the wait to about 30 seconds; running out is not reported
    // here and shows in the caller's checks.
    for (int i = 0; i < 3000 && pWorker && !pWorker->m_bFinished.load(); ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PumpPending();
    }
    // One more round after the end takes in what the filler queued just before it finished.
    PumpPending();
}

// Names from doc<from> to doc<to>, both included, in ascending order; DocNames(10, 12) gives
// doc10.jpg, doc11.jpg and doc12.jpg.
std::vector<std::wstring> DocNames(int from, int to)
{
    std::vector<std::wstring> names;
    for (int i = from; i <= to; ++i) {
        wchar_t base[32];
        swprintf(base, 32, L"doc%02d.jpg", i);
        names.push_back(base);
    }
    return names;
}

TEST_F(MainWindow, EveryDocumentIsListedAndTheCountFollowsTheLastItem)
{
    // 6 and 8 stay below the ten items the search test takes as the first screen, while 30 needs
    // the filler to go on after it.
    const int cases[] = { 6, 8, 30 };
    for (int docs : cases) {
        struct { int docs; } c = { docs };
        MakeDocuments(c.docs);
        CDlgQorNelo* dlg = Open();
        WaitForFiller(dlg->m_pGetImageThread);
        wchar_t expected[32];
        swprintf(expected, 32, L"%d個の項目", c.docs);
        EXPECT_EQ(DocNames(1, c.docs), ListNames(dlg->m_pListCtrl)) << c.docs;
        EXPECT_EQ(std::wstring(expected), Text(::GetDlgItem(dlg->m_hWnd, IDC_STATIC_ITEM_COUNT))) << c.docs;
        EXPECT_EQ(1, dlg->m_bUpdateSelectInfo);
        dlg->DestroyWindow();
        delete dlg;
        // Cleared because the next Open overwrites it, and because TearDown would delete the
        // window again after the last pass.
        m_pDlg = nullptr;
    }
}

TEST_F(MainWindow, RefillAndFolderChangeRebuildTheListWithoutStaleItems)
{
    MakeDocuments(30);
    CDlgQorNelo* dlg = Open();
    // A refill while the start-up filler still runs: the list is the database's once.
    dlg->SendMessage(WM_UPDATE_WINDOW_BY_DB, 0, 0);
    // Rebuilds keep their worker in this slot; the filler of the start-up has its own,
    // m_pGetImageThread.
    WaitForFiller(dlg->m_pUpdateByDbThread);
    EXPECT_EQ(DocNames(1, 30), ListNames(dlg->m_pListCtrl));
    EXPECT_EQ(std::wstring(L"30個の項目"), Text(::GetDlgItem(dlg->m_hWnd, IDC_STATIC_ITEM_COUNT)));

    // Rows removed through the file database: the refill shows what is left.
    CQorNeloFilePropertiesArray rows;
    GetFiles(&rows, CString(L"doc30.jpg"), 0);
    ASSERT_EQ(1, rows.GetSize());
    ASSERT_TRUE(DeleteFileInfoWithFileNameW(L"doc30.jpg"));
    dlg->SendMessage(WM_UPDATE_WINDOW_BY_DB, 0, 0);
    WaitForFiller(dlg->m_pUpdateByDbThread);
    // The expected names end at doc29: the rebuilt list has to follow the database and may not
    // keep the item it showed before.
    EXPECT_EQ(DocNames(1, 29), ListNames(dlg->m_pListCtrl));

    // A folder change during a refill: list and thumbnails empty and they stay so;
    // the thumbnail folder is emptied and made again.
    std::wstring thumbs = m_save + L"\\thumbs3";
    CreateDirectoryW(thumbs.c_str(), nullptr);
    // A file that no document owns. Its absence at the end, with the folder itself present, shows
    // that the folder was emptied and not just left alone.
    ASSERT_TRUE(doctest::WriteBytes(thumbs + L"\\old.jpg", { 1, 2, 3 }));
    wcscpy(g_Cfg.szThumbFolder, thumbs.c_str());
    // The refill is sent directly before the folder change, so its worker can still be busy when
    // the change comes. Pumping afterwards would bring in any item that arrives late.
    dlg->SendMessage(WM_UPDATE_WINDOW_BY_DB, 0, 0);
    dlg->SendMessage(WM_UPDATE_WINDOW_BY_CHANGE_FOLDER, 0, 0);
    PumpPending();
    EXPECT_EQ(0, dlg->m_pListCtrl->GetItemCount());
    EXPECT_EQ(std::wstring(L"0個の項目"), Text(::GetDlgItem(dlg->m_hWnd, IDC_STATIC_ITEM_COUNT)));
    // An empty slot shows that the folder change has done away with the refill's worker and
    // started no new one.
    EXPECT_EQ(nullptr, dlg->m_pUpdateByDbThread);
    EXPECT_TRUE(CmnIsFolderExists(thumbs.c_str()));
    EXPECT_FALSE(CmnIsFileExists((thumbs + L"\\old.jpg").c_str()));
}

TEST_F(MainWindow, SortAndViewComeFromTheSettings)
{
    MakeDocuments(3);
    // entry is the row expected in the sort box, with -1 for no check. Key 9 is outside the known
    // keys 0 to 4, and the window is expected to tick creation time for it.
    struct { int key, order, view; int entry; UINT menu; UINT viewMenu; } cases[] = {
        { 0, 1, 1, 1, ID_SORT_NAME, ID_VIEW_LIST },
        { 2, 0, 0, 2, ID_SORT_SIZE, ID_VIEW_THUMBNAIL },
        { 9, 1, 1, -1, ID_SORT_CREATE_TIME, ID_VIEW_LIST },
    };
    for (auto& c : cases) {
        g_Cfg.nSortKey = c.key;
        g_Cfg.nSortOrder = c.order;
        g_Cfg.nViewMode = c.view;
        // Saved before Open, so that each window of the loop starts with the settings of its own
        // case.
        g_CfgMgr.SaveMainWindowConfig(g_Cfg);
        CDlgQorNelo* dlg = Open();
        if (c.entry >= 0) EXPECT_EQ(c.entry, dlg->m_cmbSortValue.GetCurSel()) << c.key;
        for (UINT id : { ID_SORT_CREATE_TIME, ID_SORT_NAME, ID_SORT_TYPE, ID_SORT_SIZE, ID_SORT_PAGE_COUNT })
            EXPECT_EQ(id == c.menu, (dlg->m_menuMain.GetMenuState(id, MF_BYCOMMAND) & MF_CHECKED) != 0) << c.key << " " << id;
        EXPECT_TRUE(dlg->m_menuMain.GetMenuState(c.viewMenu, MF_BYCOMMAND) & MF_CHECKED);
        EXPECT_EQ(c.view, dlg->m_nViewMode);
        EXPECT_EQ(c.view == 1, dlg->m_pListCtrl->IsWindowVisible() != 0);
        EXPECT_EQ(c.view == 0, dlg->m_pThumbnailView->IsWindowVisible() != 0);
        EXPECT_EQ(c.order, dlg->m_nSortOrder);
        // Three documents fit on the first screen, so the list can be read here without waiting
        // for the filler.
        if (c.key == 0) {
            // Name ascending: the records in that order.
            EXPECT_EQ(std::wstring(L"doc01.jpg"), std::wstring(dlg->m_pListCtrl->GetItemText(0, 0)));
            EXPECT_EQ(std::wstring(L"doc03.jpg"), std::wstring(dlg->m_pListCtrl->GetItemText(2, 0)));
        }
        // All pages have the same height, and doc03 is the widest with 144 pixels, so its file is
        // expected to be the largest.
        if (c.key == 2) {
            // Size descending: the largest picture first.
            EXPECT_EQ(std::wstring(L"doc03.jpg"), std::wstring(dlg->m_pListCtrl->GetItemText(0, 0)));
        }
        dlg->DestroyWindow();
        delete dlg;
        m_pDlg = nullptr;
    }
}

TEST_F(MainWindow, MenuAndExportFollowTheSelection)
{
    MakeDocuments(3);
    CDlgQorNelo* dlg = Open();
    // GetMenuState returns all bits set for an id that is not in the menu, so a missing command
    // counts as not enabled.
    auto enabled = [&](UINT id) { return (dlg->m_menuMain.GetMenuState(id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0; };
    // any stands for one or more selected items, one for exactly one: with two selected, export
    // and delete stay enabled while rename and preview go grey.
    struct { int selected; bool any, one; } cases[] = { { 0, false, false }, { 1, true, true }, { 2, true, false } };
    for (auto& c : cases) {
        // Index -1 addresses all items, which clears the selection of the case before.
        dlg->m_pListCtrl->SetItemState(-1, 0, LVIS_SELECTED);
        for (int i = 0; i < c.selected; ++i) dlg->m_pListCtrl->SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        // Called directly, so the check does not depend on when the window would refresh the
        // selection by itself.
        dlg->UpdateSelectInfo();
        EXPECT_EQ(c.any, enabled(ID_FILE_EXPORT)) << c.selected;
        EXPECT_EQ(c.any, enabled(ID_FILE_DELETE)) << c.selected;
        EXPECT_EQ(c.one, enabled(ID_FILE_RENAME)) << c.selected;
        EXPECT_EQ(c.one, enabled(ID_FILE_OPEN_PREVIEW)) << c.selected;
        EXPECT_EQ(c.any, dlg->m_btnExport.IsWindowEnabled() != 0) << c.selected;
        EXPECT_TRUE(enabled(ID_EDIT_SELECTALL));
        wchar_t expected[64];
        swprintf(expected, 64, L"%d個の項目を選択", c.selected);
        EXPECT_EQ(std::wstring(expected), Text(::GetDlgItem(dlg->m_hWnd, IDC_STATIC_SELECT_COUNT)));
    }
    // Cut, copy, paste and undo start greyed.
    for (UINT id : { ID_EDIT_CUT_NAME, ID_EDIT_COPY_NAME, ID_EDIT_PASTE_NAME, ID_EDIT_UNDO_FILE }) EXPECT_FALSE(enabled(id));
}

TEST_F(MainWindow, ControlsStayInsideAndTextsFitAtTwoSizes)
{
    MakeDocuments(1);
    CDlgQorNelo* dlg = Open();
    // The smallest size is worked out by the window; it must be known here because the first of
    // the two sizes is taken from it.
    EXPECT_GT(dlg->m_nMinTrackWidth, 0);
    struct { int w, h; } sizes[] = { { dlg->m_nMinTrackWidth, dlg->m_nMinTrackHeight }, { 1100, 800 } };
    // The longest text each label is expected to hold. It is measured in place of the text shown
    // at the moment, which may be shorter.
    const std::map<int, const wchar_t*> widest = {
        { IDC_STATIC_ITEM_COUNT, L"99999個の項目" }, { IDC_STATIC_SELECT_COUNT, L"99999個の項目を選択" },
        { IDC_STATIC_CONNECT_STATE, L"読み取り可能" }, { IDC_STATIC_CONNECT_LABEL, L"接続先：" },
        { IDC_STATIC_SORT_LABEL, L"並べ替え" }, { IDC_STATIC_VIEW_CAPTION, L"表示" },
    };
    for (auto& s : sizes) {
        // The size given is that of the whole window. The client area is smaller, so it is read
        // again after each resize.
        dlg->SetWindowPos(nullptr, 0, 0, s.w, s.h, SWP_NOZORDER | SWP_NOMOVE);
        PumpPending();
        RECT client;
        dlg->GetClientRect(&client);
        std::vector<RECT> bands;
        // Walks the range of control ids and skips those without a control or with a hidden one,
        // so a control added within 1000 to 1299 is checked without a change here.
        for (int id = 1000; id < 1300; ++id) {
            HWND h = ::GetDlgItem(dlg->m_hWnd, id);
            if (!h || !IsWindowVisible(h)) continue;
            RECT rc;
            GetWindowRect(h, &rc);
            // A count of 2 converts both corners of the rectangle from screen to client
            // coordinates.
            MapWindowPoints(nullptr, dlg->m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
            bool panel = id == IDC_STATIC_TOOLBAR_PANEL || id == IDC_STATIC_STATUS_BAR;
            RECT inside = client;
            if (panel) InflateRect(&inside, 1, 0);   // the panels reach one pixel past both sides
            EXPECT_TRUE(rc.left >= inside.left && rc.top >= inside.top && rc.right <= inside.right &&
                        rc.bottom <= inside.bottom) << id << " at " << s.w << "x" << s.h;
            if (id == IDC_STATIC_SORT_BAND || id == IDC_STATIC_SCAN_BAND || id == IDC_STATIC_STATUS_BAR) bands.push_back(rc);
            auto it = widest.find(id);
            if (it != widest.end()) {
                HDC hdc = GetDC(h);
                // A device context starts with the system font, so the control's own font has to
                // be selected before measuring. The old one is put back before the context is
                // released.
                HGDIOBJ old = SelectObject(hdc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
                SIZE ext;
                GetTextExtentPoint32W(hdc, it->second, lstrlenW(it->second), &ext);
                SelectObject(hdc, old);
                ReleaseDC(h, hdc);
                EXPECT_LE(ext.cx, rc.right - rc.left) << id;
            }
        }
        // Fails when one of the three bands is hidden or outside the id range, since the overlap
        // check below would then miss it.
        ASSERT_EQ(3u, bands.size());
        RECT views;
        // The list stands for the area of the views. Together with the bands that makes four
        // rectangles and six pairs to compare.
        dlg->m_pListCtrl->GetWindowRect(&views);
        MapWindowPoints(nullptr, dlg->m_hWnd, reinterpret_cast<POINT*>(&views), 2);
        bands.push_back(views);
        for (size_t i = 0; i < bands.size(); ++i)
            for (size_t j = i + 1; j < bands.size(); ++j) {
                // Rectangles that only share an edge do not intersect, so bands may lie directly
                // against each other.
                RECT r;
                EXPECT_FALSE(IntersectRect(&r, &bands[i], &bands[j])) << i << " " << j;
            }
    }
}

TEST_F(MainWindow, SizingFromEachEdgeKeepsTheSmallestSize)
{
    MakeDocuments(1);
    CDlgQorNelo* dlg = Open();
    const int mw = dlg->m_nMinTrackWidth, mh = dlg->m_nMinTrackHeight;
    // The rectangle sent is 200 by 100, below the smallest size. The edge being dragged gives way
    // and the opposite one stays: from the left, the right edge remains at 300 and the left
    // becomes 300 - mw. The height stays 100, as only the dragged direction is corrected.
    struct { UINT edge; RECT expected; } cases[] = {
        { WMSZ_LEFT, { 300 - mw, 100, 300, 200 } },   { WMSZ_RIGHT, { 100, 100, 100 + mw, 200 } },
        { WMSZ_TOP, { 100, 200 - mh, 300, 200 } },    { WMSZ_BOTTOM, { 100, 100, 300, 100 + mh } },
        { WMSZ_TOPLEFT, { 300 - mw, 200 - mh, 300, 200 } }, { WMSZ_TOPRIGHT, { 100, 200 - mh, 100 + mw, 200 } },
        { WMSZ_BOTTOMLEFT, { 300 - mw, 100, 300, 100 + mh } }, { WMSZ_BOTTOMRIGHT, { 100, 100, 100 + mw, 100 + mh } },
    };
    for (auto& c : cases) {
        RECT rc = { 100, 100, 300, 200 };
        // The message carries a pointer to the rectangle, and the handler corrects it in place.
        dlg->SendMessage(WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&rc));
        EXPECT_TRUE(EqualRect(&rc, &c.expected)) << c.edge;
    }
}

// ---- keys ---------------------------------------------------------------------------------

TEST_F(MainWindow, KeysOutsideANameEdit)
{
    MakeDocuments(2);
    CDlgQorNelo* dlg = Open();
    HWND hSearch = dlg->m_editSearch.m_hWnd, hSort = dlg->m_cmbSortValue.m_hWnd, hList = dlg->m_pListCtrl->m_hWnd;
    HWND hScan = dlg->m_btnScan.m_hWnd;
    // Shown and enabled by hand, so that the focus and Enter can go to the button whatever the
    // connection state is.
    dlg->m_btnScan.ShowWindow(SW_SHOW);
    dlg->m_btnScan.EnableWindow(TRUE);
    // RecordingProc sees only what is dispatched to a control. A key that the window takes for
    // itself in the message loop does not get there, and this is how the cases tell the two apart.
    for (HWND h : { hSearch, hSort, hList, hScan }) Record(h);

    // F1 and Enter outside the views never reach the control; Enter in a view does.
    struct { HWND target; UINT vk; bool reaches; } keys[] = {
        { hList, VK_F1, false }, { hSearch, VK_RETURN, false }, { hSort, VK_RETURN, false },
        { hList, VK_RETURN, true }, { hScan, VK_RETURN, false },
    };
    for (auto& k : keys) {
        // Cleared for each key, so that a count of 1 or 0 belongs to this key alone.
        g_seen.clear();
        ::SetFocus(k.target);
        Key(k.target, k.vk);
        EXPECT_EQ(k.reaches ? 1 : 0, CountSeen(k.target, WM_KEYDOWN)) << k.vk << " to " << k.target;
    }
    // The scan button's key-down never reached the button, so the log line is the proof that Enter
    // did start the command.
    EXPECT_NE(std::string::npos, Log().find("Start:CDlgQorNelo::OnBnClickedBtnScan"));
    g_seen.clear();
    // The right click on the search box is expected to be dropped before the control sees it, just
    // like the keys.
    PostMessageW(hSearch, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    PumpPending();
    EXPECT_EQ(0, CountSeen(hSearch, WM_RBUTTONDOWN));
}

TEST_F(MainWindow, TabCycleSkipsAnEmptyListAndADisabledScanButton)
{
    MakeDocuments(2);
    CDlgQorNelo* dlg = Open();
    HWND hSearch = dlg->m_editSearch.m_hWnd, hList = dlg->m_pListCtrl->m_hWnd, hScan = dlg->m_btnScan.m_hWnd;
    HWND hSort = dlg->m_cmbSortValue.m_hWnd;
    dlg->m_btnScan.ShowWindow(SW_SHOW);
    // The cycle is search, view, scan and back to search, and Shift reverses it. An empty list or
    // a disabled button is left out; when no other stop remains in that direction, the focus stays
    // where it is.
    struct { const char* name; bool docs, scan; HWND from; bool shift; HWND to; } cases[] = {
        { "search to view", true, true, hSearch, false, hList },
        { "view to scan", true, true, hList, false, hScan },
        { "scan to search", true, true, hScan, false, hSearch },
        { "back: search to scan", true, true, hSearch, true, hScan },
        { "back: scan to view", true, true, hScan, true, hList },
        { "back: view to search", true, true, hList, true, hSearch },
        { "scan disabled: view to search", true, false, hList, false, hSearch },
        { "scan disabled, back: search to view", true, false, hSearch, true, hList },
        { "empty list: search keeps the focus", false, true, hSearch, false, hSearch },
        { "empty list, back: scan keeps the focus", false, true, hScan, true, hScan },
        { "empty list, scan disabled, back: search keeps it", false, false, hSearch, true, hSearch },
        { "sort box moves nothing", true, true, hSort, false, hSort },
    };
    // The list is emptied once and not filled again, so the cases with documents must stand before
    // those without.
    bool docsNow = true;
    for (auto& c : cases) {
        if (docsNow && !c.docs) {
            // The items' data goes first, while the items that carry the record pointers are still
            // in the list.
            dlg->m_pListCtrl->DeleteAllItemData();
            dlg->m_pListCtrl->DeleteAllItems();
            docsNow = false;
        }
        dlg->m_btnScan.EnableWindow(c.scan);
        ::SetFocus(c.from);
        Key(c.from, VK_TAB, c.shift ? std::initializer_list<int>{ VK_SHIFT } : std::initializer_list<int>{});
        EXPECT_EQ(c.to, ::GetFocus()) << c.name;
    }
}

TEST_F(MainWindow, DuringANameEditKeysReachTheEditorAndNoCommandRuns)
{
    // Saved before Open, because the test uses the name editor of the thumbnail view and needs
    // that view to be the active one.
    g_Cfg.nViewMode = 0;
    g_CfgMgr.SaveMainWindowConfig(g_Cfg);
    MakeDocuments(2);
    CDlgQorNelo* dlg = Open();
    dlg->m_pThumbnailView->EditFileName(0);
    ASSERT_TRUE(dlg->IsEditingFileName());
    HWND hEditor = dlg->m_pThumbnailView->m_titleEdit.m_hWnd;
    // The keys below are meant for the editor, so it must hold the focus before the first one is
    // sent.
    ASSERT_EQ(hEditor, ::GetFocus());
    Record(hEditor);
    // The main window is recorded as well, so that a command started by one of the keys would show
    // up in the last check.
    Record(dlg->m_hWnd);
    g_seen.clear();
    struct { UINT vk; std::initializer_list<int> mods; } keys[] = {
        { VK_LEFT, {} }, { VK_RIGHT, {} }, { VK_UP, {} }, { VK_DOWN, {} }, { VK_DELETE, {} },
        { 'A', { VK_CONTROL } }, { 'Z', { VK_CONTROL } }, { 'O', { VK_CONTROL } }, { VK_DELETE, { VK_SHIFT } },
        { VK_F2, {} }, { VK_F5, {} }, { 'S', { VK_MENU } }, { VK_F4, { VK_MENU } }, { VK_ESCAPE, {} },
    };
    // g_seen is not cleared between the keys, so the total has to grow by exactly one each time.
    // Keys pressed with Alt arrive as WM_SYSKEYDOWN, which is why both kinds are added up.
    int n = 0;
    for (auto& k : keys) {
        Key(hEditor, k.vk, k.mods);
        ++n;
        EXPECT_EQ(n, CountSeen(hEditor, WM_KEYDOWN) + CountSeen(hEditor, WM_SYSKEYDOWN)) << k.vk;
    }
    EXPECT_EQ(0, CountSeen(dlg->m_hWnd, WM_COMMAND));
}

// ---- closing -------------------------------------------------------------------------------

size_t RowCount()
{
    // The pointer takes over the returned array and frees it. No array counts as 0 rows.
    std::unique_ptr<CQorNeloFileInfoArray> rows(SelectAllFileData(0));
    return rows ? static_cast<size_t>(rows->GetSize()) : 0;
}

TEST_F(MainWindow, OpenPreviewDecidesTheClose)
{
    // A preview busy with an edit job keeps both windows and the rows kept
    // for undo; an idle one with a turned page settles its page first and
    // the close goes through.
    struct { BOOL busy; bool stays; } cases[] = { { TRUE, true }, { FALSE, false } };
    for (auto& c : cases) {
        // Made anew for each case, because the first pass leaves doc02 deleted.
        MakeDocuments(2);
        CDlgQorNelo* dlg = Open();
        // One document deleted for undo: its row stays until the close goes through.
        std::wstring deleted = m_save + L"\\doc02.jpg";
        ASSERT_EQ(1, DeleteNeloFile(CString(deleted.c_str()), 1, 0, 0));
        // Still two rows after the deletion; this is the starting point for the check after the
        // close.
        ASSERT_EQ(2u, RowCount());
        // The preview on the first document, its page turned.
        CQorNeloImage doc;
        CDlgPreview* preview = ShowFirstDocument(dlg, doc);
        ASSERT_TRUE(preview);
        ASSERT_TRUE(preview->m_pPageView && preview->m_pThumbView);
        ASSERT_GE(preview->m_arrayImageInfo.GetSize(), 1);
        // A page turned but not saved, which the idle preview has to settle before the main window
        // may close.
        preview->m_arrayImageInfo[0]->m_nRotation = 90;
        preview->m_bIdle = !c.busy;
        dlg->m_pPreviewDlg = preview;

        // Posted, so the close takes its usual way through the message loop when PumpPending runs.
        dlg->PostMessage(WM_CLOSE);
        PumpPending();
        EXPECT_EQ(c.stays, dlg->IsWindowVisible() != 0) << c.busy;
        EXPECT_EQ(c.stays, preview->m_hWnd && ::IsWindowVisible(preview->m_hWnd)) << c.busy;
        // A close held back keeps both rows. One that goes through drops the row kept for undo and
        // leaves only doc01.
        EXPECT_EQ(c.stays ? 2u : 1u, RowCount()) << c.busy;
        // Turn and busy state are taken back so that the clean-up below has no open page or
        // running job to deal with.
        preview->m_arrayImageInfo[0]->m_nRotation = 0;
        preview->m_bIdle = TRUE;
        dlg->DestroyWindow();
        delete dlg;
        m_pDlg = nullptr;
    }
}

// After the rows were rebuilt nothing of before can be undone, and a preview
// showing a document is told that its document may have changed.
TEST_F(MainWindow, RebuiltRowsDropTheUndoAndFlagTheShownPreview)
{
    MakeDocuments(2);
    CDlgQorNelo* dlg = Open();
    std::wstring deleted = m_save + L"\\doc02.jpg";
    ASSERT_EQ(1, DeleteNeloFile(CString(deleted.c_str()), 1, 0, 0));
    // DeleteNeloFile goes past the window, so the undo entry and the menu state are set by hand to
    // match. Without them the later checks would pass on an undo that had never been there.
    QORNeloFile_File_Properties_struct entry;
    entry.strFilePath = deleted.c_str();
    entry.strFileName = L"doc02.jpg";
    dlg->m_arrDeleteUndo.Add(entry);
    dlg->SetUndoMenu(TRUE);
    CQorNeloImage doc;
    CDlgPreview* preview = ShowFirstDocument(dlg, doc);
    ASSERT_TRUE(preview);
    dlg->m_pPreviewDlg = preview;

    // Sent, so the rebuild has been started when the call returns; the pump then handles what it
    // posted.
    dlg->SendMessage(WM_UPDATE_WINDOW_BY_DB);
    PumpPending();
    EXPECT_EQ(0, dlg->m_arrDeleteUndo.GetSize());
    EXPECT_TRUE(dlg->m_menuMain.GetMenuState(ID_EDIT_UNDO_FILE, MF_BYCOMMAND) & MF_GRAYED);
    // The flag is set even though the file of the shown document was not touched: a rebuild alone
    // is reason enough.
    EXPECT_TRUE(preview->m_bFileChanged);
    dlg->DestroyWindow();
    delete dlg;
    m_pDlg = nullptr;
}

// Shared by the test and its worker thread. The handles and the thread id are written before the
// worker starts and do not change afterwards; the rest is atomic because both threads use it while
// running.
struct WorkerProbe {
    HWND hMain = nullptr, hList = nullptr;
    DWORD uiThread = 0;
    // Known only after StartWorker has returned, when the worker may already be running, so the
    // worker waits until it is filled in.
    std::atomic<CWorker*> self{nullptr};
    std::atomic<int> sends{0};
    std::atomic<bool> listAliveAtEnd{false};
};

// Keeps sending to the window until it is asked to stop, then tries to disturb the close. Each
// send blocks until the window's thread answers, so a close that waited for the worker without
// serving sent messages would never end.
UINT SendingWorker(LPVOID p)
{
    WorkerProbe* probe = static_cast<WorkerProbe*>(p);
    CWorker* self = nullptr;
    while (!(self = probe->self.load())) Sleep(1);
    while (!self->m_bStop.load()) {
        SendMessageW(probe->hList, LVM_GETITEMCOUNT, 0, 0);
        SendMessageW(probe->hMain, WM_UPDATE_WINDOW_BY_ADD_ITEM, 0, 0);
        ++probe->sends;
        Sleep(1);
    }
    // While the window waits: a timer, a command and a quit are queued, then more is sent.
    PostMessageW(probe->hMain, WM_TIMER, 103, 0);
    PostMessageW(probe->hMain, WM_COMMAND, ID_TOOL_SCAN, 0);
    // Aimed at the thread and not at a window. The close must leave this quit in the queue, and
    // the test looks for it afterwards.
    PostThreadMessageW(probe->uiThread, WM_QUIT, 0, 0);
    SendMessageW(probe->hList, LVM_GETITEMCOUNT, 0, 0);
    // Sent after the stop request, so these calls return only if the window still answers while it
    // waits for the worker.
    SendMessageW(probe->hMain, WM_UPDATE_WINDOW_BY_ADD_ITEM, 0, 0);
    // The worker's last act. It is true only when the list outlived the worker, which means that
    // the join came before the views were destroyed.
    probe->listAliveAtEnd = IsWindow(probe->hList) != FALSE;
    return 0;
}

TEST_F(MainWindow, WorkerIsJoinedBeforeTheViewsGoAndNothingElseRunsMeanwhile)
{
    MakeDocuments(1);
    CDlgQorNelo* dlg = Open();
    WorkerProbe probe;
    probe.hMain = dlg->m_hWnd;
    probe.hList = dlg->m_pListCtrl->m_hWnd;
    probe.uiThread = GetCurrentThreadId();
    dlg->m_pGetImageThread = dlg->StartWorker(&SendingWorker, &probe);
    ASSERT_NE(nullptr, dlg->m_pGetImageThread);
    // Releases the worker from its first loop, where it waits for its own object.
    probe.self = dlg->m_pGetImageThread;
    // Let it send a while through the loop.
    while (probe.sends < 5) {
        // The worker's sends need this thread to answer, so the wait has to keep serving messages.
        // Five rounds make sure that the worker is in full swing when the close begins.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        PumpPending();
    }
    Record(dlg->m_hWnd);
    // The join has to happen inside this call; everything checked below is already settled when it
    // returns.
    dlg->DestroyWindow();
    EXPECT_TRUE(probe.listAliveAtEnd.load());
    // Neither the queued timer nor the scan command may have been dispatched to the window between
    // its WM_DESTROY and its end.
    EXPECT_TRUE(g_seenInDestroy.empty());
    EXPECT_EQ(nullptr, dlg->m_pListCtrl);
    // The quit that came during the wait is still there for the loop.
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // Empties the queue, so that leftovers do not reach the window of the next test.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
}

}  // namespace

// ---- commands --------------------------------------------------------------------------------

std::vector<UINT> BoxIds()
{
    std::vector<UINT> ids;
    for (int i = 0; i < CmnSeamMsgBoxGetCount(); ++i) {
        CMN_MSGBOX_RECORD r = {};
        if (CmnSeamMsgBoxGetRecord(i, &r)) ids.push_back(r.nStringId);
    }
    return ids;
}

TEST_F(MainWindow, SortCommandsKeepListMenuBoxAndButtonTogether)
{
    MakeDocuments(12);
    CDlgQorNelo* dlg = Open();
    WaitForFiller(dlg->m_pGetImageThread);
    // Indexed by sort key: 0 name, 1 creation time, 2 size, 3 page count, 4 type. The loop below
    // relies on this order to find the one item that is ticked.
    const UINT menus[5] = { ID_SORT_NAME, ID_SORT_CREATE_TIME, ID_SORT_SIZE, ID_SORT_PAGE_COUNT, ID_SORT_TYPE };
    // Start: name, ascending (from the settings).
    struct { const char* step; UINT cmd; int comboEntry; int key; int order; } steps[] = {
        { "name again flips", ID_SORT_NAME, -1, 0, 0 },
        { "order button flips back", 0, -1, 0, 1 },
        { "another key keeps the order", ID_SORT_SIZE, -1, 2, 1 },
        { "sort box to name", 0, 1, 0, 1 },
        { "order button on the box's key", 0, -1, 0, 0 },
    };
    // A step with a command sends it, one with a combo entry plays a choice in the sort box, and
    // the rest press the order button. Each starts from the state the step before left, so their
    // order matters.
    for (auto& s : steps) {
        if (s.cmd) dlg->SendMessage(WM_COMMAND, s.cmd, 0);
        else if (s.comboEntry >= 0) {
            // Setting the selection from code raises no notification, so the one a user's choice
            // would bring is sent by hand.
            dlg->m_cmbSortValue.SetCurSel(s.comboEntry);
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CMB_SORTVALUE, CBN_SELCHANGE), (LPARAM)dlg->m_cmbSortValue.m_hWnd);
        } else dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_SORT, BN_CLICKED), (LPARAM)dlg->m_btnSort.m_hWnd);
        EXPECT_EQ(s.key, dlg->m_pListCtrl->m_nSortColumn) << s.step;
        EXPECT_EQ(s.order, dlg->m_nSortOrder) << s.step;
        EXPECT_EQ(s.order != 0, dlg->m_pListCtrl->m_bSortAscending != 0) << s.step;
        EXPECT_EQ(s.key, (int)dlg->m_cmbSortValue.GetItemData(dlg->m_cmbSortValue.GetCurSel())) << s.step;
        UINT checkedOf[5] = { ID_SORT_NAME, ID_SORT_CREATE_TIME, ID_SORT_SIZE, ID_SORT_PAGE_COUNT, ID_SORT_TYPE };
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(k == s.key, (GetMenuState(dlg->m_menuMain, menus[k], MF_BYCOMMAND) & MF_CHECKED) != 0)
                << s.step << " menu " << checkedOf[k];
        // Only for the name key can the expected list be written down here; two-digit numbers make
        // text order and number order the same from doc01 to doc12.
        if (s.key == 0) {
            std::vector<std::wstring> names = DocNames(1, 12);
            if (!s.order) std::reverse(names.begin(), names.end());
            EXPECT_EQ(names, ListNames(dlg->m_pListCtrl)) << s.step;
        }
    }
}

TEST_F(MainWindow, SearchRebuildsOnceAndBlanksBringTheHintBack)
{
    MakeDocuments(12);
    CDlgQorNelo* dlg = Open();
    WaitForFiller(dlg->m_pGetImageThread);
    HWND hSearch = dlg->m_editSearch.m_hWnd;
    ::SetFocus(hSearch);
    EXPECT_EQ(std::wstring(), Text(hSearch));   // the hint goes with the focus
    struct { const wchar_t* text; std::vector<std::wstring> names; bool sameRecords; } steps[] = {
        { L"doc1", DocNames(10, 12), false },
        { L" doc1 ", DocNames(10, 12), true },
        { L"zzz", {}, false },
        { L"", DocNames(1, 12), false },
        { L"doc0", DocNames(1, 9), false },
    };
    for (auto& s : steps) {
        // The first item's record pointer before the change, or 0 for an empty list. If the
        // pointer is still the same afterwards, the list was not rebuilt.
        LPARAM before = dlg->m_pListCtrl->GetItemCount() ? dlg->m_pListCtrl->GetItemData(0) : 0;
        ::SetWindowTextW(hSearch, s.text);
        // Beyond the first screen the rebuilt list is filled as at the start:
        // "Loading..." until the last items are in.
        if (s.names.size() > 10 && !s.sameRecords)
            EXPECT_EQ(std::wstring(L"Loading..."), Text(::GetDlgItem(dlg->m_hWnd, IDC_STATIC_ITEM_COUNT)));
        // Returns at once when the step needed no worker. Of these steps only the empty text, with
        // twelve names, goes beyond the first screen.
        WaitForFiller(dlg->m_pUpdateByDbThread);
        EXPECT_EQ(s.names, ListNames(dlg->m_pListCtrl)) << "step " << (&s - steps);
        EXPECT_EQ(std::to_wstring(s.names.size()) + L"個の項目", Text(::GetDlgItem(dlg->m_hWnd, IDC_STATIC_ITEM_COUNT)));
        if (s.sameRecords) {
            // With blanks around it " doc1 " is the same search as "doc1", so the records must be
            // the same objects and not equal copies.
            EXPECT_EQ(before, (LPARAM)dlg->m_pListCtrl->GetItemData(0));
        }
    }
    // Select-all with the focus in the search box selects nothing.
    dlg->SendMessage(WM_COMMAND, ID_EDIT_SELECTALL, 0);
    // With the focus in the search box the command belongs to its text, so the list must stay
    // untouched.
    EXPECT_EQ(0u, dlg->m_pListCtrl->GetSelectedCount());
    // Blanks after a search show everything again; leaving the box puts the hint back.
    ::SetWindowTextW(hSearch, L"   ");
    WaitForFiller(dlg->m_pUpdateByDbThread);
    EXPECT_EQ(12, dlg->m_pListCtrl->GetItemCount());
    LPARAM first = dlg->m_pListCtrl->GetItemData(0);
    ::SetWindowTextW(hSearch, L"  ");
    // Three blanks and two blanks both mean no search, so the second text must not rebuild the
    // list.
    EXPECT_EQ(first, (LPARAM)dlg->m_pListCtrl->GetItemData(0));
    ::SetFocus(dlg->m_pListCtrl->m_hWnd);
    EXPECT_EQ(std::wstring(dlg->m_strSearchHint), Text(hSearch));
    // Elsewhere select-all selects every document.
    dlg->SendMessage(WM_COMMAND, ID_EDIT_SELECTALL, 0);
    EXPECT_EQ(12u, dlg->m_pListCtrl->GetSelectedCount());
    EXPECT_EQ(std::wstring(L"12個の項目を選択"), Text(::GetDlgItem(dlg->m_hWnd, IDC_STATIC_SELECT_COUNT)));
}

TEST_F(MainWindow, ViewSwitchingMovesModeChecksVisibilityAndFocus)
{
    MakeDocuments(3);
    CDlgQorNelo* dlg = Open();
    WaitForFiller(dlg->m_pGetImageThread);
    // The first command comes twice to show that choosing the active view changes nothing. The
    // last two steps take the buttons, which must have the same effect as the menu commands.
    struct { UINT cmd; int mode; } steps[] = {
        { ID_VIEW_THUMBNAIL, 0 }, { ID_VIEW_THUMBNAIL, 0 }, { ID_VIEW_LIST, 1 },
        { MAKEWPARAM(IDC_BTN_THUMB_VIEW, BN_CLICKED), 0 }, { MAKEWPARAM(IDC_BTN_LIST_VIEW, BN_CLICKED), 1 },
    };
    for (auto& s : steps) {
        dlg->SendMessage(WM_COMMAND, s.cmd, 0);
        bool list = s.mode == 1;
        EXPECT_EQ(s.mode, dlg->m_nViewMode);
        EXPECT_EQ(list, dlg->m_btnListView.m_bLatched != 0);
        EXPECT_EQ(!list, dlg->m_btnThumbView.m_bLatched != 0);
        EXPECT_EQ(list, (GetMenuState(dlg->m_menuMain, ID_VIEW_LIST, MF_BYCOMMAND) & MF_CHECKED) != 0);
        EXPECT_EQ(!list, (GetMenuState(dlg->m_menuMain, ID_VIEW_THUMBNAIL, MF_BYCOMMAND) & MF_CHECKED) != 0);
        EXPECT_EQ(list, ::IsWindowVisible(dlg->m_pListCtrl->m_hWnd) != 0);
        EXPECT_EQ(!list, ::IsWindowVisible(dlg->m_pThumbnailView->m_hWnd) != 0);
        // The focus has to move along, otherwise the keys would go on to a view that is now
        // hidden.
        EXPECT_EQ(list ? dlg->m_pListCtrl->m_hWnd : dlg->m_pThumbnailView->m_hWnd, ::GetFocus());
    }
}

TEST_F(MainWindow, HelpCommandsAndTheUpdaterStart)
{
    MakeDocuments(1);
    CDlgQorNelo* dlg = Open();
    WaitForFiller(dlg->m_pGetImageThread);
    const wchar_t* kKey = L"SOFTWARE\\Qor\\Veltrano Online Update";
    std::wstring longPath(250, L'a');
    // 253 characters with the drive. Joined with the 11 of updater.exe that makes at least 264,
    // more than MAX_PATH, which is 260.
    longPath = L"C:\\" + longPath;
    // A missing key gives box 9073, and a path too long or without a program gives 9074. A missing
    // Path, or a Module with a quote or separator in it, ends the command without a box.
    struct { const char* name; bool key; const wchar_t* path; const wchar_t* module; std::vector<UINT> boxes; } cases[] = {
        { "key missing", false, nullptr, nullptr, { 9073 } },
        { "Path missing", true, nullptr, L"upd.exe", {} },
        { "Module with a quote", true, L"C:\\", L"up\"d.exe", {} },
        { "Module with a separator", true, L"C:\\", L"..\\upd.exe", {} },
        { "too long", true, longPath.c_str(), L"updater.exe", { 9074 } },
        { "program missing", true, L"C:\\no such folder", L"upd.exe", { 9074 } },
    };
    for (auto& c : cases) {
        // Deleted before each case, since a value left from the case before would hide that one is
        // missing.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
        if (c.key) {
            HKEY h = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr));
            // The size is in bytes and includes the closing null: "C:\" takes (3 + 1) * 2 = 8.
            if (c.path) RegSetValueExW(h, L"Path", 0, REG_SZ, (const BYTE*)c.path, DWORD((wcslen(c.path) + 1) * 2));
            if (c.module) RegSetValueExW(h, L"Module", 0, REG_SZ, (const BYTE*)c.module, DWORD((wcslen(c.module) + 1) * 2));
            RegCloseKey(h);
        }
        CmnSeamMsgBoxReset();
        dlg->SendMessage(WM_COMMAND, ID_HELP_UPDATE, 0);
        EXPECT_EQ(c.boxes, BoxIds()) << c.name;
        if (!c.boxes.empty()) {
            CMN_MSGBOX_RECORD r = {};
            CmnSeamMsgBoxGetRecord(0, &r);
            EXPECT_EQ(0x10030u, r.uType) << c.name;
        }
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);

    struct { WPARAM cmd; const wchar_t* topic; } helps[] = {
        { MAKEWPARAM(IDC_BTN_HELP, BN_CLICKED), L"nelo_win_scr_main" }, { ID_HELP_HELP, L"nelo_win_Introduction" },
    };
    for (auto& h : helps) {
        // Taken before the command, so the check shows that it opened help exactly once.
        int before = CmnSeamHelpGetCount();
        dlg->SendMessage(WM_COMMAND, h.cmd, 0);
        EXPECT_EQ(before + 1, CmnSeamHelpGetCount());
        wchar_t topic[260] = {};
        int kind = -1;
        CmnSeamHelpGetLast(topic, 260, &kind);
        // Looks for the topic's name as a part, because the recorded text may hold more than the
        // name.
        EXPECT_NE(nullptr, wcsstr(topic, h.topic)) << (&h - helps);
    }
}

// What the settings window saw when it came up; then it is cancelled.
struct SettingsSeen { bool shown = false; int nScannerType = -1; bool editing = false; };
// Global because a timer callback has no parameter through which the test could hand over its own
// data.
SettingsSeen g_settingsSeen;
CDlgQorNelo* g_settingsOwner = nullptr;

// Runs on a timer inside the modal loop of the settings window. It tries again on every tick until
// the window exists, then stops its timer, notes what it finds and cancels the window so that the
// test can go on.
void CALLBACK CancelSettings(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND h = FindWindowW(L"DlgSystemSetTabClass", nullptr);
    if (!h) return;
    KillTimer(nullptr, id);
    // Gives only an object the program itself attached to the window, never a temporary wrapper.
    // If it is of another class, the cast gives null and the type is noted as -1.
    auto* pDlg = dynamic_cast<CDlgSetEvnTab*>(CWnd::FromHandlePermanent(h));
    g_settingsSeen.shown = true;
    g_settingsSeen.nScannerType = pDlg ? pDlg->m_nScannerType : -1;
    g_settingsSeen.editing = g_settingsOwner->IsEditingFileName();
    // Posted, so the callback is done before the window starts to close.
    PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(MainWindow, SettingsOpenWithTheStoredScannerTypeAndNoNameEditLeft)
{
    g_Cfg.nViewMode = 0;
    g_CfgMgr.SaveMainWindowConfig(g_Cfg);
    MakeDocuments(1);
    CDlgQorNelo* dlg = Open();
    WaitForFiller(dlg->m_pGetImageThread);
    g_settingsOwner = dlg;
    // editing is false in both cases: the name edit opened before the command must have ended by
    // the time the settings window is up.
    struct { WPARAM cmd; int nType; bool editing; } cases[] = {
        { MAKEWPARAM(IDC_BTN_SCANOPT, BN_CLICKED), 2, false },
        { ID_TOOL_SETTINGS, 1, false },
    };
    for (auto& c : cases) {
        g_Cfg.nScannerType = c.nType;
        dlg->m_pThumbnailView->EditFileName(0);
        ASSERT_TRUE(dlg->IsEditingFileName());
        g_settingsSeen = {};
        // Must be running before the command is sent, because SendMessage does not return until
        // the settings window has closed.
        UINT_PTR timer = SetTimer(nullptr, 0, 50, CancelSettings);
        dlg->SendMessage(WM_COMMAND, c.cmd, 0);
        // Normally the callback has already stopped the timer. This call matters when the window
        // never came up, as the timer would otherwise go on into later tests.
        KillTimer(nullptr, timer);
        EXPECT_TRUE(g_settingsSeen.shown) << c.cmd;
        EXPECT_EQ(c.nType, g_settingsSeen.nScannerType) << c.cmd;
        EXPECT_EQ(c.editing, g_settingsSeen.editing) << c.cmd;
        EXPECT_EQ(nullptr, FindWindowW(L"DlgSystemSetTabClass", nullptr));
        PumpPending();
    }
}

TEST_F(MainWindow, StartChecksTellWhatIsWrongAndKeepTheDocuments)
{
    MakeDocuments(2);
    CDlgQorNelo* dlg = Open();
    WaitForFiller(dlg->m_pGetImageThread);
    // Save folder missing while documents are listed: one 9007, nothing deleted or made.
    std::wstring gone = m_save + L"\\gone";
    // Only the settings in memory are changed; the folder named here has not been created.
    wcscpy(g_Cfg.szSaveFolder, gone.c_str());
    wcscpy(g_Cfg.szThumbFolder, (m_save + L"\\thumbs2").c_str());
    CmnSeamMsgBoxReset();
    dlg->SendMessage(WM_CHECK_START_PARAM, 0, 0);
    EXPECT_EQ(std::vector<UINT>{ 9007 }, BoxIds());
    EXPECT_FALSE(CmnIsFolderExists(gone.c_str()));
    CQorNeloFilePropertiesArray rows;
    GetFiles(&rows, CString(), 1);
    // Both rows and both list items must survive: a save folder that cannot be found is no reason
    // to drop the documents.
    EXPECT_EQ(2, rows.GetSize());
    EXPECT_EQ(2, dlg->m_pListCtrl->GetItemCount());
    // No documents: the folder is made again at the same path, no box.
    ASSERT_TRUE(DeleteAllFileData());
    CmnSeamMsgBoxReset();
    dlg->SendMessage(WM_CHECK_START_PARAM, 0, 0);
    EXPECT_TRUE(CmnIsFolderExists(gone.c_str()));
    EXPECT_EQ(std::vector<UINT>{}, BoxIds());
}

// The filler is held after its stop check until the window asks it to stop,
// so the item it then adds comes after every rebuild's stop request.
std::atomic<int> g_holdCalls{ 0 };
// Runs on the filler's thread. It waits at most 2000 times 5 ms, about 10 seconds, so a window
// that never asks for the stop makes the test fail and not hang. Outside a worker there is no
// object to watch, and it returns at once.
void HoldUntilStopped(CDlgQorNelo*, INT_PTR)
{
    if (g_holdCalls++ != 0) return;
    CWorker* self = CWorkerList::Current();
    for (int i = 0; i < 2000 && self && !self->m_bStop.load(); ++i) Sleep(5);
}

TEST_F(MainWindow, RebuildsDuringAHeldFillerLeaveOnlyTheirOwnList)
{
    MakeDocuments(30);
    struct { const char* name; int kind; std::vector<std::wstring> names; } cases[] = {
        { "search", 0, DocNames(10, 19) },
        { "refresh", 1, DocNames(1, 30) },
        { "file-list refresh", 2, DocNames(1, 30) },
        { "folder change", 3, {} },
    };
    for (auto& c : cases) {
        g_holdCalls = 0;
        // Set before Open, so that the filler of the start-up is the one that gets caught.
        CDlgQorNelo::s_pfnFillerHook = &HoldUntilStopped;
        CDlgQorNelo* dlg = Open();
        switch (c.kind) {
        case 0: ::SetWindowTextW(dlg->m_editSearch.m_hWnd, L"doc1"); break;
        case 1: dlg->SendMessage(WM_COMMAND, ID_VIEW_REFRESH, 0); break;
        case 2: dlg->SendMessage(WM_UPDATE_WINDOW_BY_DB, 0, 0); break;
        case 3:
            wcscpy(g_Cfg.szThumbFolder, (m_save + L"\\thumbs4").c_str());
            dlg->SendMessage(WM_UPDATE_WINDOW_BY_CHANGE_FOLDER, 0, 0);
            break;
        }
        // Taken away only after the rebuild has been requested. The rebuild's own filler may still
        // call the hook, but the counter has passed 0 by then and lets it through.
        CDlgQorNelo::s_pfnFillerHook = nullptr;
        WaitForFiller(dlg->m_pUpdateByDbThread);
        EXPECT_EQ(c.names, ListNames(dlg->m_pListCtrl)) << c.name;
        // The held filler must be gone from its slot, so the item it added on being let go cannot
        // turn up in the new list.
        EXPECT_EQ(nullptr, dlg->m_pGetImageThread) << c.name;
        dlg->DestroyWindow();
        delete dlg;
        m_pDlg = nullptr;
    }
}

// A window that never takes its paint: its thread always has a paint waiting.
LRESULT CALLBACK NeverPaintedProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // Returns without validating the window, so the area stays marked for painting and the system
    // keeps producing WM_PAINT.
    if (m == WM_PAINT) return 0;
    return DefWindowProcW(h, m, w, l);
}

TEST_F(MainWindow, TheFillEndsInOrderWhileTheWindowsThreadIsNeverIdle)
{
    MakeDocuments(40);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &NeverPaintedProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QorNeverPainted";
    RegisterClassW(&wc);
    CDlgQorNelo* dlg = Open();
    HWND hBusy = CreateWindowW(L"QorNeverPainted", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr,
                               wc.hInstance, nullptr);
    ASSERT_NE(nullptr, hBusy);
    // Served a few messages at a time: the paint that is never taken would
    // keep a loop that runs until the queue is empty going for ever.
    const ULONGLONG tEnd = GetTickCount64() + 30000;
    while (GetTickCount64() < tEnd && !dlg->m_pGetImageThread->m_bFinished.load()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        // At most 20 messages a round, then the finished flag is looked at again.
        for (int k = 0; k < 20 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++k) DispatchMessageW(&msg);
        // The high word tells what is in the queue at this moment; a paint must be waiting, or the
        // test would not be proving anything.
        EXPECT_NE(0u, HIWORD(GetQueueStatus(QS_PAINT)));
    }
    // Has to go before PumpPending, which would otherwise never find the queue empty.
    DestroyWindow(hBusy);
    PumpPending();
    EXPECT_TRUE(dlg->m_pGetImageThread->m_bFinished.load());
    EXPECT_EQ(DocNames(1, 40), ListNames(dlg->m_pListCtrl));
    EXPECT_EQ(std::wstring(L"40個の項目"), Text(::GetDlgItem(dlg->m_hWnd, IDC_STATIC_ITEM_COUNT)));
}

// A sort chosen while the list is still loading, after the window took the
// filler's first batch and before the rest: the list ends in the new order
// with every document once.
TEST_F(MainWindow, ASortWhileTheListLoadsEndsInTheNewOrder)
{
    // Enough documents that many are still missing when the filler is held after its first batch.
    MakeDocuments(300);
    struct { const char* name; bool columnClick; int key, order; } cases[] = {
        { "click on the name column: descending", true, 0, 0 },
        { "sort box: size, ascending", false, 2, 1 },
    };
    for (auto& c : cases) {
        // Each starts by name, ascending.
        g_Cfg.nSortKey = 0;
        g_Cfg.nSortOrder = 1;
        g_CfgMgr.SaveMainWindowConfig(g_Cfg);
        // Set up before Open, since the filler starts with the window and could otherwise run past
        // the point where it is to be held.
        FillerHold hold(CDlgQorNelo::kFirstItems);
        CDlgQorNelo* dlg = Open();
        ASSERT_TRUE(PumpUntil(hold.HeldEvent(), 30000)) << c.name;
        const int nAtSort = dlg->m_pListCtrl->GetItemCount();
        // Together with the next check this makes sure that the sort really falls into the middle
        // of loading: more than the first items are in, but not all 300.
        EXPECT_GT(nAtSort, CDlgQorNelo::kFirstItems) << c.name;
        EXPECT_LT(nAtSort, 300) << c.name;
        if (c.columnClick) {
            // A click on the header item, as the mouse gives it.
            HWND hHeader = reinterpret_cast<HWND>(dlg->m_pListCtrl->SendMessage(LVM_GETHEADER));
            RECT rc = {};
            ::SendMessageW(hHeader, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc));
            // The middle of the first header item. The list is already sorted by this column, so
            // the click turns ascending into descending.
            const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
            ::SendMessageW(hHeader, WM_LBUTTONDOWN, MK_LBUTTON, at);
            ::SendMessageW(hHeader, WM_LBUTTONUP, 0, at);
        } else {
            // Row 2 of the sort box is size. A new key keeps the order, so the list stays
            // ascending.
            dlg->m_cmbSortValue.SetCurSel(2);
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CMB_SORTVALUE, CBN_SELCHANGE), (LPARAM)dlg->m_cmbSortValue.m_hWnd);
        }
        // Checked before the release: the choice takes effect at once and does not wait for the
        // rest of the list.
        EXPECT_EQ(c.key, dlg->m_pListCtrl->m_nSortColumn) << c.name;
        EXPECT_EQ(c.order != 0, dlg->m_pListCtrl->m_bSortAscending != 0) << c.name;
        // Must come before the wait, since a held filler would not finish and the wait would run
        // out.
        hold.Release();
        WaitForFiller(dlg->m_pGetImageThread);
        ASSERT_TRUE(dlg->m_pGetImageThread->m_bFinished.load()) << c.name;
        // The expected order is read from the database, so a document missing, doubled or put in
        // the old order shows up as a difference.
        EXPECT_EQ(NamesInRecordOrder(c.key, c.order, nullptr), ListNames(dlg->m_pListCtrl)) << c.name;
        EXPECT_EQ(std::wstring(L"300個の項目"), Text(::GetDlgItem(dlg->m_hWnd, IDC_STATIC_ITEM_COUNT))) << c.name;
        dlg->DestroyWindow();
        delete dlg;
        m_pDlg = nullptr;
    }
}

// ---- records with texts kept inside the string objects ----------------------------------------

// Documents with names and size texts short enough to be kept inside the
// string objects: single JPEG files and JPEG folders of two to four pages,
// every one of its own size.
struct ShortDoc { std::wstring name; int pages; };
// Makes the 14 documents and returns their names and page counts. Pages are added one at a time,
// and each document is closed once after its last page.
std::vector<ShortDoc> MakeShortDocuments(const std::wstring& save, const std::wstring& thumbs)
{
    std::vector<ShortDoc> docs;
    const wchar_t* names[] = { L"ka", L"kb", L"kc", L"kd", L"ke", L"kf", L"kg", L"kh", L"ki", L"kj", L"kk", L"kl", L"km", L"kn" };
    int n = 0;
    for (const wchar_t* base : names) {
        // The third of every three names (n = 2, 5, 8 and 11) becomes a folder of pages. At n = 2
        // the page count is 2 + 2 % 3 = 4; the other ten names are single files in the save folder
        // itself.
        const bool folder = n % 3 == 2;
        const int pages = folder ? 2 + n % 3 : 1;
        const std::wstring dir = folder ? save + L"\\" + base : save;
        CreateDirectoryW(dir.c_str(), nullptr);
        // One record for all pages of a document: every call for that document gets the same one,
        // and the next document starts with a new one.
        QORNeloFile_File_Properties_struct props;
        CString basePath((save + L"\\" + base).c_str());
        for (int p = 0; p < pages; ++p) {
            wchar_t file[32];
            // Gives ka.jpg for a single file and kc_001.jpg for the first page in a folder. The
            // single-file pattern simply does not use the page number.
            swprintf(file, 32, folder ? L"%ls_%03d.jpg" : L"%ls.jpg", base, p + 1);
            // Width and height grow with n, and the width also with the page: n = 0 gives 96 by
            // 120, the first page at n = 2 gives 176 by 168. This is meant to give each document a
            // size of its own.
            auto page = doctest::MakeJpeg(96 + 40 * n + 8 * p, 120 + 24 * n, false, true);
            EXPECT_TRUE(doctest::WriteBytes(dir + L"\\" + file, page));
            CQorNeloRawFile raw;
            raw.m_strFolder = dir.c_str();
            raw.m_strFileName = file;
            raw.m_nKind = 1;
            raw.m_bJpegTogether = folder;
            raw.m_nPageNo = p;
            raw.m_dwSize = static_cast<DWORD>(page.size());
            EXPECT_EQ(0, CreateNeloFile(1, &raw, &props, 160, 160, basePath, CString(thumbs.c_str()), 0, 0));
        }
        EXPECT_EQ(0, CreateNeloFile(1, nullptr, &props, 0, 0, basePath, CString(thumbs.c_str()), 1, 0));
        // The name is taken from the record the library filled in, so it is the one stored in the
        // database and not the one put together here.
        docs.push_back({ static_cast<LPCWSTR>(props.strFileName), pages });
        ++n;
    }
    return docs;
}

// Every item of the list against the database's record of its name: name,
// size text, page count and path of one document, in the record order.
void ExpectItemsBelongToTheirRecords(CDlgQorNelo* dlg, const std::vector<std::wstring>& expectedNames,
                                     const std::string& step)
{
    CQorNeloFilePropertiesArray rows;
    GetFiles(&rows, CString(), 1);
    std::map<std::wstring, const QORNeloFile_File_Properties_struct*> byName;
    // The map holds pointers into rows, so rows must neither change nor go away before the last
    // comparison.
    for (INT_PTR i = 0; i < rows.GetSize(); ++i) byName[static_cast<LPCWSTR>(rows[i].strFileName)] = &rows[i];
    CQorNeloListCtrl* list = dlg->m_pListCtrl;
    // Checks the order as a whole; the loop below then checks that the other columns of each item
    // belong to the document it names.
    EXPECT_EQ(expectedNames, ListNames(list)) << step;
    for (int i = 0; i < list->GetItemCount(); ++i) {
        std::wstring name = static_cast<LPCWSTR>(list->GetItemText(i, 0));
        auto it = byName.find(name);
        // An unknown name is noted and skipped, because there is no record to compare with and the
        // iterator may not be used.
        if (it == byName.end()) {
            ADD_FAILURE() << step << ": item " << i << " names no document";
            continue;
        }
        const QORNeloFile_File_Properties_struct& rec = *it->second;
        // Each item carries a pointer to its own record. Comparing that record and the visible
        // texts with the database row shows if name, size, pages and paths of different documents
        // were mixed up.
        const CQorNeloImage* image = reinterpret_cast<const CQorNeloImage*>(list->GetItemData(i));
        ASSERT_NE(nullptr, image) << step;
        EXPECT_EQ(std::wstring(rec.strFileSizeString), std::wstring(list->GetItemText(i, 2))) << step << " " << Utf8(name);
        EXPECT_EQ(std::to_wstring(rec.nPageCount), std::wstring(list->GetItemText(i, 3))) << step << " " << Utf8(name);
        EXPECT_EQ(std::wstring(rec.strFilePath), std::wstring(image->m_szPath)) << step << " " << Utf8(name);
        EXPECT_EQ(name, std::wstring(image->m_szName)) << step;
        EXPECT_EQ(std::wstring(rec.strThumbnailPath), std::wstring(image->m_szThumbPath)) << step << " " << Utf8(name);
    }
}

TEST_F(MainWindow, EveryItemKeepsItsOwnRecordUnderEverySortAndRebuild)
{
    ASSERT_TRUE(DeleteAllFileData());
    m_save = doctest::ScratchDir(L"mainshort");
    m_thumbs = m_save + L"\\thumbs";
    CreateDirectoryW(m_thumbs.c_str(), nullptr);
    const std::vector<ShortDoc> docs = MakeShortDocuments(m_save, m_thumbs);
    {
        // The set-up itself: short names and size texts, sizes of their own.
        CQorNeloFilePropertiesArray rows;
        GetFiles(&rows, CString(), 1);
        ASSERT_EQ(static_cast<INT_PTR>(docs.size()), rows.GetSize());
        std::set<int> sizes;
        for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
            // The limit of seven is what makes these texts short; a name such as ka.jpg has six
            // characters.
            EXPECT_LE(rows[i].strFileName.GetLength(), 7);
            EXPECT_LE(rows[i].strFileSizeString.GetLength(), 7);
            sizes.insert(rows[i].nFileSize);
        }
        // As many different sizes as documents, so a sort by size has no ties and only one right
        // order.
        ASSERT_EQ(docs.size(), sizes.size());
    }
    // Five keys with two orders give ten windows. Each is checked four times: after the start, a
    // search, a refresh and a rebuild from the database.
    for (int key = 0; key <= 4; ++key) {
        for (int order = 0; order <= 1; ++order) {
            const std::string at = "key " + std::to_string(key) + " order " + std::to_string(order);
            g_Cfg.nSortKey = key;
            g_Cfg.nSortOrder = order;
            g_CfgMgr.SaveMainWindowConfig(g_Cfg);
            CDlgQorNelo* dlg = Open();
            WaitForFiller(dlg->m_pGetImageThread);
            ExpectItemsBelongToTheirRecords(dlg, NamesInRecordOrder(key, order, nullptr), at + ", start");

            ::SetFocus(dlg->m_editSearch.m_hWnd);
            ::SetWindowTextW(dlg->m_editSearch.m_hWnd, L"k");
            // Every name begins with k, so this search rebuilds the list without making it
            // shorter.
            WaitForFiller(dlg->m_pUpdateByDbThread);
            ExpectItemsBelongToTheirRecords(dlg, NamesInRecordOrder(key, order, L"k"), at + ", search");

            ::SetWindowTextW(dlg->m_editSearch.m_hWnd, L"kb");
            // Follows the new search text directly, while the rebuild that text started may still
            // be running. The refresh must keep the search, so only names with kb are expected.
            dlg->SendMessage(WM_COMMAND, ID_VIEW_REFRESH, 0);
            WaitForFiller(dlg->m_pUpdateByDbThread);
            ExpectItemsBelongToTheirRecords(dlg, NamesInRecordOrder(key, order, L"kb"), at + ", refresh");

            dlg->SendMessage(WM_UPDATE_WINDOW_BY_DB, 0, 0);
            WaitForFiller(dlg->m_pUpdateByDbThread);
            // No search text is passed for the expected names: after this message the full list is
            // back, although the last search was kb.
            ExpectItemsBelongToTheirRecords(dlg, NamesInRecordOrder(key, order, nullptr), at + ", file-list refresh");
            dlg->DestroyWindow();
            delete dlg;
            m_pDlg = nullptr;
        }
    }
}
