// The main window in this process on a database made through the document
// file library: start-up, sizes, keys through the message loop, and the close
// with a preview and a worker thread.
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "filedb/QorNeloDb.h"
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloThumbView.h"
#include "views/PreviewRes.h"
#include "DocFixtures.h"
#include "app_test_res.h"
#include "app_test_util.h"

using namespace apptest;

namespace {

// ---- what reaches a window's procedure ---------------------------------------------------

struct Seen { HWND hwnd; UINT msg; WPARAM wParam; };
std::vector<Seen> g_seen;
std::map<HWND, WNDPROC> g_oldProcs;
bool g_inDestroy = false;
std::vector<Seen> g_seenInDestroy;

LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_DESTROY) g_inDestroy = true;
    if (g_inDestroy) {
        // During the close only commands (not control notifications) and timers count.
        if (m == WM_TIMER || (m == WM_COMMAND && l == 0)) g_seenInDestroy.push_back({ h, m, w });
    } else if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_RBUTTONDOWN || m == WM_COMMAND || m == WM_TIMER) {
        g_seen.push_back({ h, m, w });
    }
    WNDPROC old = g_oldProcs[h];
    if (m == WM_NCDESTROY) {
        g_inDestroy = false;
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        g_oldProcs.erase(h);
    }
    return CallWindowProcW(old, h, m, w, l);
}

void Record(HWND h)
{
    if (!h || g_oldProcs.count(h)) return;
    g_oldProcs[h] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc)));
}

void Unrecord()
{
    for (auto& p : g_oldProcs) SetWindowLongPtrW(p.first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p.second));
    g_oldProcs.clear();
}

int CountSeen(HWND h, UINT msg)
{
    int n = 0;
    for (const Seen& s : g_seen) n += (s.hwnd == h && s.msg == msg);
    return n;
}

// Every message waiting, through the application's pre-translation.
void PumpPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (msg.message == WM_QUIT) break;
        AfxPumpMessage();
    }
}

void SetKeys(std::initializer_list<int> down)
{
    BYTE keys[256] = {};
    for (int k : down) keys[k] = 0x80;
    SetKeyboardState(keys);
}

void Key(HWND h, UINT vk, std::initializer_list<int> mods = {})
{
    std::vector<int> all(mods);
    SetKeys(mods);
    bool alt = std::find(all.begin(), all.end(), VK_MENU) != all.end();
    PostMessageW(h, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, alt ? (1 | (1 << 29)) : 1);
    PumpPending();
    SetKeys({});
}

std::wstring Text(HWND h)
{
    wchar_t buf[256] = {};
    GetWindowTextW(h, buf, 256);
    return buf;
}

// ---- fixture: documents, settings and the application object -----------------------------

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeTempFolder(L"main");
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        for (const wchar_t* c : { L"DlgQorNeloClass", L"DlgPreviewClass" }) m_app.RegistClass(c);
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
    void TearDown() override
    {
        Unrecord();
        if (m_pDlg) {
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
        ASSERT_TRUE(DeleteAllFileData());
        if (m_save.empty()) {
            m_save = doctest::ScratchDir(L"mainsave");
            m_thumbs = m_save + L"\\thumbs";
            CreateDirectoryW(m_thumbs.c_str(), nullptr);
        }
        for (int i = 1; i <= n; ++i) {
            wchar_t base[32];
            swprintf(base, 32, L"doc%02d", i);
            std::wstring name = std::wstring(base) + L".jpg";
            auto page = doctest::MakeJpeg(120 + 8 * i, 160, false, true);
            ASSERT_TRUE(doctest::WriteBytes(m_save + L"\\" + name, page));
            CQorNeloRawFile raw;
            raw.m_strFolder = m_save.c_str();
            raw.m_strFileName = name.c_str();
            raw.m_nKind = 1;
            raw.m_nPageNo = 0;
            raw.m_dwSize = static_cast<DWORD>(page.size());
            QORNeloFile_File_Properties_struct props;
            CString basePath((m_save + L"\\" + base).c_str());
            ASSERT_EQ(0, CreateNeloFile(1, &raw, &props, 160, 160, basePath, CString(m_thumbs.c_str()), 0, 0));
            ASSERT_EQ(0, CreateNeloFile(1, nullptr, &props, 0, 0, basePath, CString(m_thumbs.c_str()), 1, 0));
        }
    }

    // The main window, modeless, shown and placed.
    CDlgQorNelo* Open()
    {
        m_pDlg = new CDlgQorNelo;
        m_app.m_pMainWnd = m_pDlg;
        EXPECT_TRUE(m_pDlg->Create(IDD_QORVTCONNECTAPPLICATION_DIALOG));
        PumpPending();
        return m_pDlg;
    }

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

TEST_F(MainWindow, CountTextAtOnceForSixDocumentsAndLoadingAboveThat)
{
    struct { int docs; const wchar_t* text; } cases[] = { { 6, L"6個の項目" }, { 8, L"Loading..." } };
    for (auto& c : cases) {
        MakeDocuments(c.docs);
        CDlgQorNelo* dlg = Open();
        EXPECT_EQ(c.docs, dlg->m_pListCtrl->GetItemCount());
        EXPECT_EQ(std::wstring(c.text), Text(::GetDlgItem(dlg->m_hWnd, IDC_STATIC_ITEM_COUNT))) << c.docs;
        dlg->DestroyWindow();
        delete dlg;
        m_pDlg = nullptr;
    }
}

TEST_F(MainWindow, SortAndViewComeFromTheSettings)
{
    MakeDocuments(3);
    struct { int key, order, view; int entry; UINT menu; UINT viewMenu; } cases[] = {
        { 0, 1, 1, 1, ID_SORT_NAME, ID_VIEW_LIST },
        { 2, 0, 0, 2, ID_SORT_SIZE, ID_VIEW_THUMBNAIL },
        { 9, 1, 1, -1, ID_SORT_CREATE_TIME, ID_VIEW_LIST },
    };
    for (auto& c : cases) {
        g_Cfg.nSortKey = c.key;
        g_Cfg.nSortOrder = c.order;
        g_Cfg.nViewMode = c.view;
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
        if (c.key == 0) {
            // Name ascending: the records in that order.
            EXPECT_EQ(std::wstring(L"doc01.jpg"), std::wstring(dlg->m_pListCtrl->GetItemText(0, 0)));
            EXPECT_EQ(std::wstring(L"doc03.jpg"), std::wstring(dlg->m_pListCtrl->GetItemText(2, 0)));
        }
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
    auto enabled = [&](UINT id) { return (dlg->m_menuMain.GetMenuState(id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0; };
    struct { int selected; bool any, one; } cases[] = { { 0, false, false }, { 1, true, true }, { 2, true, false } };
    for (auto& c : cases) {
        dlg->m_pListCtrl->SetItemState(-1, 0, LVIS_SELECTED);
        for (int i = 0; i < c.selected; ++i) dlg->m_pListCtrl->SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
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
    EXPECT_GT(dlg->m_nMinTrackWidth, 0);
    struct { int w, h; } sizes[] = { { dlg->m_nMinTrackWidth, dlg->m_nMinTrackHeight }, { 1100, 800 } };
    const std::map<int, const wchar_t*> widest = {
        { IDC_STATIC_ITEM_COUNT, L"99999個の項目" }, { IDC_STATIC_SELECT_COUNT, L"99999個の項目を選択" },
        { IDC_STATIC_CONNECT_STATE, L"読み取り可能" }, { IDC_STATIC_CONNECT_LABEL, L"接続先：" },
        { IDC_STATIC_SORT_LABEL, L"並べ替え" }, { IDC_STATIC_VIEW_CAPTION, L"表示" },
    };
    for (auto& s : sizes) {
        dlg->SetWindowPos(nullptr, 0, 0, s.w, s.h, SWP_NOZORDER | SWP_NOMOVE);
        PumpPending();
        RECT client;
        dlg->GetClientRect(&client);
        std::vector<RECT> bands;
        for (int id = 1000; id < 1300; ++id) {
            HWND h = ::GetDlgItem(dlg->m_hWnd, id);
            if (!h || !IsWindowVisible(h)) continue;
            RECT rc;
            GetWindowRect(h, &rc);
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
                HGDIOBJ old = SelectObject(hdc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
                SIZE ext;
                GetTextExtentPoint32W(hdc, it->second, lstrlenW(it->second), &ext);
                SelectObject(hdc, old);
                ReleaseDC(h, hdc);
                EXPECT_LE(ext.cx, rc.right - rc.left) << id;
            }
        }
        ASSERT_EQ(3u, bands.size());
        RECT views;
        dlg->m_pListCtrl->GetWindowRect(&views);
        MapWindowPoints(nullptr, dlg->m_hWnd, reinterpret_cast<POINT*>(&views), 2);
        bands.push_back(views);
        for (size_t i = 0; i < bands.size(); ++i)
            for (size_t j = i + 1; j < bands.size(); ++j) {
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
    struct { UINT edge; RECT expected; } cases[] = {
        { WMSZ_LEFT, { 300 - mw, 100, 300, 200 } },   { WMSZ_RIGHT, { 100, 100, 100 + mw, 200 } },
        { WMSZ_TOP, { 100, 200 - mh, 300, 200 } },    { WMSZ_BOTTOM, { 100, 100, 300, 100 + mh } },
        { WMSZ_TOPLEFT, { 300 - mw, 200 - mh, 300, 200 } }, { WMSZ_TOPRIGHT, { 100, 200 - mh, 100 + mw, 200 } },
        { WMSZ_BOTTOMLEFT, { 300 - mw, 100, 300, 100 + mh } }, { WMSZ_BOTTOMRIGHT, { 100, 100, 100 + mw, 100 + mh } },
    };
    for (auto& c : cases) {
        RECT rc = { 100, 100, 300, 200 };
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
    dlg->m_btnScan.ShowWindow(SW_SHOW);
    dlg->m_btnScan.EnableWindow(TRUE);
    for (HWND h : { hSearch, hSort, hList, hScan }) Record(h);

    // F1 and Enter outside the views never reach the control; Enter in a view does.
    struct { HWND target; UINT vk; bool reaches; } keys[] = {
        { hList, VK_F1, false }, { hSearch, VK_RETURN, false }, { hSort, VK_RETURN, false },
        { hList, VK_RETURN, true }, { hScan, VK_RETURN, false },
    };
    for (auto& k : keys) {
        g_seen.clear();
        ::SetFocus(k.target);
        Key(k.target, k.vk);
        EXPECT_EQ(k.reaches ? 1 : 0, CountSeen(k.target, WM_KEYDOWN)) << k.vk << " to " << k.target;
    }
    EXPECT_NE(std::string::npos, Log().find("Start:CDlgQorNelo::OnBnClickedBtnScan"));
    g_seen.clear();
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
    bool docsNow = true;
    for (auto& c : cases) {
        if (docsNow && !c.docs) {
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
    g_Cfg.nViewMode = 0;
    g_CfgMgr.SaveMainWindowConfig(g_Cfg);
    MakeDocuments(2);
    CDlgQorNelo* dlg = Open();
    dlg->m_pThumbnailView->EditFileName(0);
    ASSERT_TRUE(dlg->IsEditingFileName());
    HWND hEditor = dlg->m_pThumbnailView->m_titleEdit.m_hWnd;
    ASSERT_EQ(hEditor, ::GetFocus());
    Record(hEditor);
    Record(dlg->m_hWnd);
    g_seen.clear();
    struct { UINT vk; std::initializer_list<int> mods; } keys[] = {
        { VK_LEFT, {} }, { VK_RIGHT, {} }, { VK_UP, {} }, { VK_DOWN, {} }, { VK_DELETE, {} },
        { 'A', { VK_CONTROL } }, { 'Z', { VK_CONTROL } }, { 'O', { VK_CONTROL } }, { VK_DELETE, { VK_SHIFT } },
        { VK_F2, {} }, { VK_F5, {} }, { 'S', { VK_MENU } }, { VK_F4, { VK_MENU } }, { VK_ESCAPE, {} },
    };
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
        MakeDocuments(2);
        CDlgQorNelo* dlg = Open();
        // One document deleted for undo: its row stays until the close goes through.
        std::wstring deleted = m_save + L"\\doc02.jpg";
        ASSERT_EQ(1, DeleteNeloFile(CString(deleted.c_str()), 1, 0, 0));
        ASSERT_EQ(2u, RowCount());
        // The preview on the first document, its page turned.
        CQorNeloImage doc;
        doc.m_nType = QORFILE_TYPE_JPEG;
        doc.m_nPages = 1;
        std::wstring path = m_save + L"\\doc01.jpg";
        wcsncpy(doc.m_szName, L"doc01.jpg", 259);
        wcsncpy(doc.m_szPath, path.c_str(), 259);
        CDlgPreview* preview = new CDlgPreview(&doc);
        ASSERT_TRUE(preview->Create(IDD_DLG_PREVIEW, dlg));
        preview->ShowWindow(SW_SHOW);
        PumpPending();
        ASSERT_TRUE(preview->m_pPageView && preview->m_pThumbView);
        ASSERT_GE(preview->m_arrayImageInfo.GetSize(), 1);
        preview->m_arrayImageInfo[0]->m_nRotation = 90;
        preview->m_bIdle = !c.busy;
        dlg->m_pPreviewDlg = preview;

        dlg->PostMessage(WM_CLOSE);
        PumpPending();
        EXPECT_EQ(c.stays, dlg->IsWindowVisible() != 0) << c.busy;
        EXPECT_EQ(c.stays, preview->m_hWnd && ::IsWindowVisible(preview->m_hWnd)) << c.busy;
        EXPECT_EQ(c.stays ? 2u : 1u, RowCount()) << c.busy;
        preview->m_arrayImageInfo[0]->m_nRotation = 0;
        preview->m_bIdle = TRUE;
        dlg->DestroyWindow();
        delete dlg;
        m_pDlg = nullptr;
    }
}

struct WorkerProbe {
    HWND hMain = nullptr, hList = nullptr;
    DWORD uiThread = 0;
    std::atomic<CWorker*> self{nullptr};
    std::atomic<int> sends{0};
    std::atomic<bool> listAliveAtEnd{false};
};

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
    PostThreadMessageW(probe->uiThread, WM_QUIT, 0, 0);
    SendMessageW(probe->hList, LVM_GETITEMCOUNT, 0, 0);
    SendMessageW(probe->hMain, WM_UPDATE_WINDOW_BY_ADD_ITEM, 0, 0);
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
    probe.self = dlg->m_pGetImageThread;
    // Let it send a while through the loop.
    while (probe.sends < 5) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        PumpPending();
    }
    Record(dlg->m_hWnd);
    dlg->DestroyWindow();
    EXPECT_TRUE(probe.listAliveAtEnd.load());
    EXPECT_TRUE(g_seenInDestroy.empty());
    EXPECT_EQ(nullptr, dlg->m_pListCtrl);
    // The quit that came during the wait is still there for the loop.
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
}

}  // namespace
