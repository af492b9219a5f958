// The list view: items built from documents, sorting with the header's
// arrow, missing documents in red, column widths, and what may run off the
// window's thread.
#include <gtest/gtest.h>
#include <functional>
#include <thread>
#include "ViewsHost.h"
#include "views/ColumnWidths.h"
#include "views/ViewsConfig.h"
#include "../docfile/DocFixtures.h"

using namespace viewstest;

namespace {

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Cfg = _NELOFW_CFG();
        g_Cfg.nSortKey = 1;
        g_Cfg.nSortOrder = 0;
        m_dir = doctest::ScratchDir(L"views_list");
        m_thumb = m_dir + L"\\thumb.jpg";
        doctest::WriteBytes(m_thumb, doctest::MakeJpeg(100, 140));
        m_pHost.reset(new CViewsHost);
    }
    void TearDown() override
    {
        m_pHost.reset();
        doctest::RemoveTree(m_dir);
    }
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < m_pHost->m_pList->GetItemCount(); ++i)
            out.push_back((LPCWSTR)m_pHost->m_pList->GetItemText(i, 0));
        return out;
    }
    std::vector<int> HeaderArrows() const
    {
        std::vector<int> out;
        HWND hHeader = (HWND)m_pHost->m_pList->SendMessage(LVM_GETHEADER);
        for (int i = 0; i < 5; ++i) {
            HDITEMW hd = {};
            hd.mask = HDI_FORMAT;
            SendMessageW(hHeader, HDM_GETITEMW, i, (LPARAM)&hd);
            out.push_back((hd.fmt & HDF_SORTUP) ? 1 : (hd.fmt & HDF_SORTDOWN) ? -1 : 0);
        }
        return out;
    }
    void ClickColumn(int nColumn)
    {
        NMLISTVIEW nm = {};
        nm.iSubItem = nColumn;
        LRESULT r = 1;
        m_pHost->m_pList->OnColumnClick(&nm.hdr, &r);
        EXPECT_EQ(0, r);
    }
    std::wstring m_dir, m_thumb;
    std::unique_ptr<CViewsHost> m_pHost;
};

TEST_F(ListViewTest, ColumnClicksSortWithTheArrowOnTheSortColumnOnly)
{
    CQorNeloListCtrl* pList = m_pHost->m_pList;
    // name, type, size, pages, received
    pList->AddData(FakeProps(L"b.pdf", 0, 300, 2, 1000, m_thumb), FALSE);
    pList->AddData(FakeProps(L"B.jpg", 1, 100, 1, 3000, m_thumb), FALSE);
    pList->AddData(FakeProps(L"a", 2, 200, 5, 2000, m_thumb), FALSE);
    pList->AddData(FakeProps(L"c.pdf", 0, 100, 2, 1000, m_thumb), FALSE);
    ASSERT_EQ(4, pList->GetItemCount());
    // Start: received, descending (the settings' sort).
    EXPECT_EQ((std::vector<int>{ 0, -1, 0, 0, 0 }), HeaderArrows());

    struct Case { int column; int ascending; std::vector<std::wstring> order; };
    const Case cases[] = {
        // Another column keeps the direction (descending); ties by name, reversed too.
        { 4, 0, { L"c.pdf", L"b.pdf", L"a", L"B.jpg" } },           // PDF > JPEGまとめ > JPEG
        { 4, 1, { L"B.jpg", L"a", L"b.pdf", L"c.pdf" } },           // the same column reverses
        { 0, 1, { L"B.jpg", L"a", L"b.pdf", L"c.pdf" } },           // code units: upper case first
        { 2, 1, { L"B.jpg", L"c.pdf", L"a", L"b.pdf" } },
        { 3, 1, { L"B.jpg", L"b.pdf", L"c.pdf", L"a" } },
        { 1, 1, { L"b.pdf", L"c.pdf", L"a", L"B.jpg" } },
        { 1, 0, { L"B.jpg", L"a", L"c.pdf", L"b.pdf" } },
    };
    for (const Case& c : cases) {
        m_pHost->ClearCalls();
        ClickColumn(c.column);
        EXPECT_EQ(c.order, Names()) << "column " << c.column;
        std::vector<int> arrows(5, 0);
        arrows[c.column] = c.ascending ? 1 : -1;
        EXPECT_EQ(arrows, HeaderArrows()) << "column " << c.column;
        EXPECT_EQ(c.column, pList->m_nSortColumn);
        EXPECT_EQ(c.ascending, pList->m_bSortAscending);
        EXPECT_EQ(1, m_pHost->Count("Sort " + std::to_string(c.ascending) + " " + std::to_string(c.column)));
    }
}

TEST_F(ListViewTest, AddDataBuildsTheRecordAndItsColumns)
{
    CQorNeloListCtrl* pList = m_pHost->m_pList;
    // A missing thumbnail adds nothing.
    EXPECT_EQ(-1, pList->AddData(FakeProps(L"x.pdf", 0, 1, 1, 0, m_dir + L"\\none.jpg"), FALSE));
    EXPECT_EQ(0, pList->GetItemCount());

    // A JPEG folder that exists, reached through a path with doubled backslashes.
    std::wstring folder = m_dir + L"\\まとめ";
    CreateDirectoryW(folder.c_str(), nullptr);
    QORNeloFile_File_Properties_struct p = FakeProps(L"まとめ", 2, 2048, 3, 1700000000, m_thumb);
    std::wstring doubled = folder;
    doubled.replace(doubled.rfind(L'\\'), 1, L"\\\\");
    p.strFilePath = doubled.c_str();
    ASSERT_EQ(0, pList->AddData(p, FALSE));
    CQorNeloImage* pImage = pList->GetImage(0);
    ASSERT_NE(nullptr, pImage);
    EXPECT_STREQ(folder.c_str(), pImage->m_szPath);
    EXPECT_EQ(1, pImage->m_bExists);
    EXPECT_EQ(0, pImage->m_bDefaultThumb);
    CString caption;
    caption.Format(L"3ページ  %s", (LPCWSTR)p.strFileSizeString);
    EXPECT_STREQ(caption, pImage->m_szCaption);
    EXPECT_EQ(CString(L"3"), pList->GetItemText(0, 3));
    EXPECT_EQ(p.strFileSizeString, pList->GetItemText(0, 2));
    EXPECT_EQ(CString(L"JPEGまとめ"), pList->GetItemText(0, 4));
    EXPECT_EQ(CString(pImage->m_szDateText), pList->GetItemText(0, 1));
    EXPECT_FALSE(pList->GetItemText(0, 1).IsEmpty());

    // The default thumbnail, named in any case: the caption is the size text; at the top.
    std::wstring def = m_dir + L"\\DEFAULTTHUMBNAIL.jpg";
    doctest::WriteBytes(def, doctest::MakeJpeg(8, 8));
    ASSERT_EQ(0, pList->AddData(FakeProps(L"gone.pdf", 0, 10, 1, 0, def), TRUE));
    pImage = pList->GetImage(0);
    EXPECT_EQ(1, pImage->m_bDefaultThumb);
    EXPECT_STREQ(FakeProps(L"", 0, 10, 1, 0, def).strFileSizeString, pImage->m_szCaption);
    EXPECT_EQ(0, pImage->m_bExists);
    EXPECT_EQ(CString(L"PDF"), pList->GetItemText(0, 4));
}

TEST_F(ListViewTest, MissingDocumentIsDrawnRed)
{
    CQorNeloListCtrl* pList = m_pHost->m_pList;
    pList->AddData(FakeProps(L"gone.pdf", 0, 10, 1, 0, m_thumb), FALSE);
    NMLVCUSTOMDRAW cd = {};
    cd.nmcd.hdr.hwndFrom = pList->m_hWnd;
    cd.nmcd.hdr.idFrom = 0;
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(CDRF_NOTIFYITEMDRAW, m_pHost->SendMessage(WM_NOTIFY, 0, (LPARAM)&cd));
    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    cd.nmcd.dwItemSpec = 0;
    cd.nmcd.lItemlParam = (LPARAM)pList->GetImage(0);
    cd.clrText = RGB(1, 2, 3);
    EXPECT_EQ(CDRF_NEWFONT, m_pHost->SendMessage(WM_NOTIFY, 0, (LPARAM)&cd));
    EXPECT_EQ(RGB(255, 0, 0), cd.clrText);
    // An existing one is left to the control.
    pList->GetImage(0)->m_bExists = 1;
    cd.clrText = RGB(1, 2, 3);
    EXPECT_EQ(CDRF_DODEFAULT, m_pHost->SendMessage(WM_NOTIFY, 0, (LPARAM)&cd));
    EXPECT_EQ(RGB(1, 2, 3), cd.clrText);
}

TEST_F(ListViewTest, ColumnWidthsDefaultAndSurviveAStoreAndAReload)
{
    // The store keeps name, received, size, type, pages; the columns are name, received, size, pages, type.
    _NELOFW_CFG cfg = {};
    cfg.nColumnWidth[0] = 0;
    cfg.nColumnWidth[1] = -5;
    cfg.nColumnWidth[2] = 70;
    cfg.nColumnWidth[3] = 111;   // type
    cfg.nColumnWidth[4] = 0;     // pages
    g_Cfg = cfg;
    CViewsHost host;
    const int expected[5] = { 300, 160, 70, 90, 111 };
    for (int c = 0; c < 5; ++c) EXPECT_EQ(expected[c], host.m_pList->GetColumnWidth(c)) << c;
    EXPECT_EQ(300, g_Cfg.nColumnWidth[0]);
    EXPECT_EQ(160, g_Cfg.nColumnWidth[1]);
    EXPECT_EQ(90, g_Cfg.nColumnWidth[4]);

    host.m_pList->SetColumnWidth(3, 55);   // pages
    host.m_pList->SetColumnWidth(4, 77);   // type
    QorStoreColumnWidths(host.m_pList, &g_Cfg);
    EXPECT_EQ(55, g_Cfg.nColumnWidth[4]);
    EXPECT_EQ(77, g_Cfg.nColumnWidth[3]);
    CViewsHost again;
    EXPECT_EQ(55, again.m_pList->GetColumnWidth(3));
    EXPECT_EQ(77, again.m_pList->GetColumnWidth(4));
}

TEST_F(ListViewTest, UpdateAndDeleteMatchThePathIgnoringCaseOnTheWindowThreadOnly)
{
    CQorNeloListCtrl* pList = m_pHost->m_pList;
    pList->AddData(FakeProps(L"a.pdf", 0, 10, 1, 0, m_thumb), FALSE);
    pList->AddData(FakeProps(L"b.pdf", 0, 10, 1, 0, m_thumb), FALSE);
    // The same file as the file system names it: listed once.
    EXPECT_EQ(-1, pList->AddData(FakeProps(L"A.PDF", 0, 10, 1, 0, m_thumb), FALSE));

    // Another thread: an error line and no change.
    QORNeloFile_File_Properties_struct upd = FakeProps(L"b.pdf", 0, 5000, 4, 0, m_thumb);
    upd.strFilePath = L"C:\\\\NOWHERE\\B.pdf";
    std::thread([&] {
        pList->UpdateItemData(upd);
        EXPECT_EQ(-1, pList->DeleteItemFromPath(L"c:\\nowhere\\a.pdf"));
        pList->DeleteAllItemData();
    }).join();
    EXPECT_EQ(2, pList->GetItemCount());
    ASSERT_NE(nullptr, pList->GetImage(1));
    EXPECT_EQ(1, pList->GetImage(1)->m_nPages);

    pList->UpdateItemData(upd);
    EXPECT_EQ(4, pList->GetImage(1)->m_nPages);
    EXPECT_EQ(5000, pList->GetImage(1)->m_nSize);
    EXPECT_EQ(CString(L"4"), pList->GetItemText(1, 3));

    EXPECT_EQ(0, pList->DeleteItemFromPath(L"c:\\nowhere\\a.pdf"));
    ASSERT_EQ(1, pList->GetItemCount());
    EXPECT_EQ(CString(L"b.pdf"), pList->GetItemText(0, 0));

    // A filler thread may add: the record is built there, the item made on this thread.
    int n = -2;
    HANDLE hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread t([&] { n = pList->AddData(FakeProps(L"z.pdf", 0, 1, 1, 0, m_thumb), FALSE); SetEvent(hDone); });
    while (MsgWaitForMultipleObjects(1, &hDone, FALSE, 5000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) Pump();
    t.join();
    CloseHandle(hDone);
    EXPECT_EQ(1, n);
    EXPECT_EQ(CString(L"z.pdf"), pList->GetItemText(1, 0));
}

// Every way an item goes into the list (AddData at the top or the end, an
// item made on another thread, an item placed by the sort order) lists a
// document at most once, comparing paths as the file system compares names;
// a document taken out of the list, or renamed, can come in again.
TEST_F(ListViewTest, ADocumentIsListedAtMostOnceWhateverBringsIt)
{
    CQorNeloListCtrl* pList = m_pHost->m_pList;
    auto doc = [&](const wchar_t* name) { return FakeProps(name, 0, 10, 1, 0, m_thumb); };
    auto pathed = [&](const wchar_t* name, const wchar_t* path) {
        QORNeloFile_File_Properties_struct p = doc(name);
        p.strFilePath = path;
        return p;
    };
    ASSERT_EQ(0, pList->AddData(doc(L"one.pdf"), FALSE));
    ASSERT_EQ(1, pList->AddData(doc(L"\xFF21z.pdf"), FALSE));   // a full-width capital A
    struct Case { const char* how; std::function<int()> add; };
    const Case again[] = {
        { "AddData at the top", [&] { return pList->AddData(doc(L"one.pdf"), TRUE); } },
        { "AddData at the end, another case", [&] { return pList->AddData(doc(L"ONE.PDF"), FALSE); } },
        { "doubled backslashes", [&] { return pList->AddData(pathed(L"one.pdf", L"C:\\\\nowhere\\\\One.pdf"), FALSE); } },
        { "full-width small a", [&] { return pList->AddData(doc(L"\xFF41Z.pdf"), FALSE); } },
        { "a made item", [&] { return pList->InsertMadeItem(CQorNeloListCtrl::MakeItem(doc(L"one.pdf")), FALSE); } },
        { "a made item in order", [&] { return pList->InsertMadeItemInOrder(CQorNeloListCtrl::MakeItem(doc(L"One.pdf"))); } },
    };
    for (const Case& c : again) {
        EXPECT_EQ(-1, c.add()) << c.how;
        EXPECT_EQ(2, pList->GetItemCount()) << c.how;
    }
    // Out of the list, it comes in again.
    EXPECT_EQ(0, pList->DeleteItemFromPath(L"C:\\nowhere\\one.pdf"));
    EXPECT_EQ(0, pList->AddData(doc(L"One.pdf"), TRUE));
    pList->DeleteAllItemsAndData();
    EXPECT_EQ(0, pList->AddData(doc(L"one.pdf"), FALSE));
    EXPECT_EQ(1, pList->AddData(doc(L"\xFF21z.pdf"), FALSE));
    // Renamed: the new path is its, the old one free.
    pList->SetItemPath(pList->GetImage(0), L"C:\\nowhere\\two.pdf");
    EXPECT_EQ(-1, pList->AddData(doc(L"TWO.pdf"), FALSE));
    EXPECT_EQ(2, pList->AddData(doc(L"one.pdf"), FALSE));
    EXPECT_EQ(3, pList->GetItemCount());
}

TEST_F(ListViewTest, KeysReachTheMainWindowsCommands)
{
    CQorNeloListCtrl* pList = m_pHost->m_pList;
    pList->AddData(FakeProps(L"a.pdf", 0, 10, 1, 0, m_thumb), FALSE);
    struct Case { UINT vk; bool ctrl, shift; const char* call; };
    const Case cases[] = {
        { VK_RETURN, false, false, "OpenPreview" }, { VK_DELETE, false, false, "Delete" },
        { VK_DELETE, true, false, nullptr },        { 'A', true, false, "SelectAll" },
        { 'O', true, false, "OpenPreview" },        { 'Z', true, false, "Undo" },
        { VK_F2, false, false, "Rename" },          { VK_F2, false, true, nullptr },
        { VK_F5, false, false, "Refresh" },         { 'A', false, false, nullptr },
    };
    for (const Case& c : cases) {
        m_pHost->ClearCalls();
        PressKey(pList->m_hWnd, c.vk, c.ctrl, c.shift);
        std::vector<std::string> commands;
        for (const std::string& s : m_pHost->m_calls)
            if (s != "UpdateSelectInfo" && s.rfind("notify", 0) != 0) commands.push_back(s);
        EXPECT_EQ(c.call ? std::vector<std::string>{ c.call } : std::vector<std::string>{}, commands) << c.vk;
    }
    // Alt+S runs the scan only while its button is enabled.
    m_pHost->ClearCalls();
    pList->SendMessage(WM_SYSCOMMAND, SC_KEYMENU, 's');
    m_pHost->m_bScanEnabled = FALSE;
    pList->SendMessage(WM_SYSCOMMAND, SC_KEYMENU, 's');
    EXPECT_EQ(1, m_pHost->Count("Scan"));
}

TEST_F(ListViewTest, ContextMenuGreysByTheSelection)
{
    CQorNeloListCtrl* pList = m_pHost->m_pList;
    for (const wchar_t* name : { L"a.pdf", L"b.pdf" }) pList->AddData(FakeProps(name, 0, 10, 1, 0, m_thumb), FALSE);
    struct Case { std::vector<int> selected; std::vector<UINT> greyed; };
    const Case cases[] = {
        { {}, { 5030, 5001, 5004, 5002 } },
        { { 0 }, {} },
        { { 0, 1 }, { 5030, 5004 } },
    };
    for (const Case& c : cases) {
        m_pHost->Select(c.selected);
        int shown = m_pHost->m_nMenusShown;
        CPoint pt(50, 50);
        ::ClientToScreen(pList->m_hWnd, &pt);
        pList->SendMessage(WM_CONTEXTMENU, (WPARAM)pList->m_hWnd, MAKELPARAM(pt.x, pt.y));
        EXPECT_EQ(c.greyed, m_pHost->m_greyedMenuItems) << c.selected.size() << " selected";
        // The thumbnail view shows the same menu on a right click on a selected cell.
        CQorNeloThumbView* pThumb = m_pHost->m_pThumb;
        pThumb->UpdateLayout(pList->GetItemCount());
        if (!c.selected.empty()) {
            CRect cell = pThumb->GetCellRect(c.selected[0]);
            pThumb->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(cell.left + 50, cell.top + 50));
            EXPECT_EQ(c.greyed, m_pHost->m_greyedMenuItems) << c.selected.size() << " selected (thumbnails)";
            EXPECT_EQ(c.selected, m_pHost->Selected());
        }
        EXPECT_EQ(shown + (c.selected.empty() ? 1 : 2), m_pHost->m_nMenusShown);
    }
}

}  // namespace
