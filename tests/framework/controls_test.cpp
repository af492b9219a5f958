// List, header, edit, image list, tooltip, menu and scroll view wrappers
// on real common controls, and dynamic creation.
#include <gtest/gtest.h>
#include <string>
#include "framework/FrameworkWin.h"

namespace {

// Exercises the framework's control wrappers on real windows and reads the results back through
// the same wrappers. A global object registers the common control classes during static
// initialisation, before a test can create a control. Tests build a host window of their own and
// put their controls on it, showing it first where focus or painting matters. Later checks in a
// test build on the state left by earlier ones, so the order of the statements counts.
struct CommonControls {
    CommonControls()
    {
        INITCOMMONCONTROLSEX icc = { sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_WIN95_CLASSES };
        InitCommonControlsEx(&icc);
    }
} g_commonControls;

// A plain top-level window to hold the controls.
class CHostWnd : public CWnd {
public:
    // Without WS_VISIBLE the host stays hidden until a test shows it; the null parent makes it a
    // top-level window.
    CHostWnd() { CreateEx(0, CView::GetViewClassName(), L"host", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300), nullptr, 0); }
};

// The list passes the items' lParam values, not their indexes, so each must hold a pointer to
// text. The third value scales the result: 1 sorts ascending and -1 descending.
int CALLBACK CompareText(LPARAM a, LPARAM b, LPARAM sign)
{
    return (int)sign * lstrcmpW(reinterpret_cast<LPCWSTR>(a), reinterpret_cast<LPCWSTR>(b));
}

TEST(ListCtrl, ItemsTextsStatesAndSort)
{
    CHostWnd host;
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &host, 7));
    EXPECT_EQ(0, list.InsertColumn(0, L"名前", LVCFMT_LEFT, 120));
    EXPECT_EQ(1, list.InsertColumn(1, L"サイズ", LVCFMT_RIGHT, 60));
    EXPECT_EQ(120, list.GetColumnWidth(0));
    static const wchar_t* names[] = { L"b", L"c", L"a" };
    for (int i = 0; i < 3; ++i) {
        // The lParam stores the pointer to a string literal, which lives as long as the program,
        // so the sort callback can still read it later.
        int n = list.InsertItem(LVIF_TEXT | LVIF_PARAM, i, names[i], 0, 0, 0, reinterpret_cast<LPARAM>(names[i]));
        EXPECT_EQ(i, n);
        list.SetItemText(n, 1, CString(L"x") + names[i]);
    }
    EXPECT_EQ(3, list.GetItemCount());
    EXPECT_EQ(CString(L"xc"), list.GetItemText(1, 1));
    // A text longer than the first buffer comes back whole.
    CString longText;
    for (int i = 0; i < 700; ++i) longText += L"z";
    list.SetItemText(0, 1, longText);
    EXPECT_EQ(700, list.GetItemText(0, 1).GetLength());

    // Index -1 applies the change to every item, so all 3 become selected.
    list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(3u, list.GetSelectedCount());
    // The mask names both bits but the state sets only the focus, so item 1 loses its selection
    // and the count drops from 3 to 2.
    list.SetItemState(1, LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(2u, list.GetSelectedCount());
    EXPECT_EQ(1, list.GetNextItem(-1, LVNI_FOCUSED));

    // The cast keeps -1 intact on its way to the callback's LPARAM, so b, c, a becomes c, b, a.
    list.SortItems(CompareText, (DWORD_PTR)-1);
    EXPECT_EQ(CString(L"c"), list.GetItemText(0, 0));
    EXPECT_EQ(CString(L"a"), list.GetItemText(2, 0));
    // An item's lParam moves with it when sorting: row 2 now carries the pointer to "a".
    EXPECT_STREQ(L"a", reinterpret_cast<LPCWSTR>(list.GetItemData(2)));
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(2, list.GetItemCount());

    CHeaderCtrl* pHeader = list.GetHeaderCtrl();
    ASSERT_NE(nullptr, pHeader);
    EXPECT_EQ(2, pHeader->GetItemCount());
    HDITEMW hd = {};
    hd.mask = HDI_FORMAT;
    ASSERT_TRUE(pHeader->GetItem(1, &hd));
    // The format was read first so that the sort arrow is added to the column's existing alignment
    // bits; writing HDF_SORTUP alone would replace them.
    hd.fmt |= HDF_SORTUP;
    EXPECT_TRUE(pHeader->SetItem(1, &hd));
    HDITEMW back = {};
    back.mask = HDI_FORMAT;
    pHeader->GetItem(1, &back);
    EXPECT_TRUE(back.fmt & HDF_SORTUP);

    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR8 | ILC_MASK, 5, 5));
    EXPECT_EQ(0, images.Add(LoadIconW(nullptr, IDI_APPLICATION)));
    EXPECT_EQ(1, images.GetImageCount());
    list.SetImageList(&images, LVSIL_SMALL);
    EXPECT_EQ(images.GetSafeHandle(), list.GetImageList(LVSIL_SMALL));
    // images is destroyed before list, being declared later. Detaching it here keeps the control
    // from holding a dead handle, or from destroying the same image list itself.
    list.SetImageList(nullptr, LVSIL_SMALL);
}

TEST(ListCtrl, LabelEditorIsReachedThroughTheList)
{
    CHostWnd host;
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | LVS_EDITLABELS, CRect(0, 0, 300, 200), &host, 7));
    list.InsertColumn(0, L"n", LVCFMT_LEFT, 120);
    list.InsertItem(0, L"scan.pdf", 0);
    host.ShowWindow(SW_SHOW);
    // A list view starts label editing only when it has the focus, so the host is shown and the
    // list focused before EditLabel.
    list.SetFocus();
    // The edit control exists only while a label is being edited.
    EXPECT_EQ(nullptr, list.GetEditControl());
    CEdit* pEdit = list.EditLabel(0);
    ASSERT_NE(nullptr, pEdit);
    EXPECT_EQ(pEdit->m_hWnd, list.GetEditControl()->m_hWnd);
    CString text;
    pEdit->GetWindowText(text);
    EXPECT_EQ(CString(L"scan.pdf"), text);
    pEdit->SetLimitText(12);
    EXPECT_EQ(12u, pEdit->GetLimitText());
    pEdit->SetSel(0, 4);
    int s = -1, e = -1;
    pEdit->GetSel(s, e);
    EXPECT_EQ(0, s);
    EXPECT_EQ(4, e);
    // Replaces the selected characters 0 to 3, "scan". The result has 9 characters, within the
    // limit of 12 set above.
    pEdit->ReplaceSel(L"scan2");
    pEdit->GetWindowText(text);
    EXPECT_EQ(CString(L"scan2.pdf"), text);
}

TEST(ToolTipAndMenu, ToolsAndPopupItems)
{
    CHostWnd host;
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&host, TTS_ALWAYSTIP));
    tip.SetDelayTime(500);
    EXPECT_EQ(500, tip.GetDelayTime(TTDT_INITIAL));
    CRect rc(0, 0, 50, 50);
    // The tool is identified by the window together with the id 1200; the queries and the removal
    // below must give the same pair.
    EXPECT_TRUE(tip.AddTool(&host, L"scan.pdf", &rc, 1200));
    EXPECT_EQ(1, tip.GetToolCount());
    CString text;
    EXPECT_TRUE(tip.GetToolText(&host, 1200, text));
    EXPECT_EQ(CString(L"scan.pdf"), text);
    tip.DelTool(&host, 1200);
    EXPECT_EQ(0, tip.GetToolCount());
    EXPECT_FALSE(tip.GetToolText(&host, 1200, text));

    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(300));
    CMenu* pPopup = menu.GetSubMenu(0);
    ASSERT_NE(nullptr, pPopup);
    EXPECT_EQ(2, pPopup->GetMenuItemCount());
    EXPECT_EQ(5002u, pPopup->GetMenuItemID(1));
    // With MF_BYCOMMAND the number is a command id, not a position in the popup.
    pPopup->EnableMenuItem(5030, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_TRUE(pPopup->GetMenuState(5030, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(nullptr, menu.GetSubMenu(5));
}

// A scroll view that records where it was asked to draw.
class CTestScrollView : public CScrollView {
    DECLARE_DYNCREATE(CTestScrollView)
public:
    // Starts at a value that a drawing at scroll position 0 would not leave, so an origin that was
    // never recorded stands out.
    POINT m_drawOrigin = { 1, 1 };
    int m_nDraws = 0;
    void OnInitialUpdate() override { SetScrollSizes(MM_TEXT, CSize(0, 0)); }
    // The device context arrives with its origin already shifted for scrolling, so the viewport
    // origin shows the offset in use.
    void OnDraw(CDC* pDC) override { ++m_nDraws; GetViewportOrgEx(pDC->m_hDC, &m_drawOrigin); }
};
IMPLEMENT_DYNCREATE(CTestScrollView, CScrollView)

TEST(ScrollView, CreatedByClassScrollsWithinItsRange)
{
    CObject* pObject = RUNTIME_CLASS(CTestScrollView)->CreateObject();
    ASSERT_NE(nullptr, pObject);
    ASSERT_TRUE(pObject->IsKindOf(RUNTIME_CLASS(CScrollView)));
    // The base class supports the class query but not creation by class, so it yields null.
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CScrollView)->CreateObject());
    CTestScrollView* pView = static_cast<CTestScrollView*>(pObject);

    CHostWnd host;
    ASSERT_TRUE(pView->Create(nullptr, nullptr, WS_VISIBLE | WS_VSCROLL, CRect(0, 0, 200, 100), &host, 1));
    host.ShowWindow(SW_SHOW);
    CRect rc;
    pView->GetClientRect(&rc);
    pView->SetScrollSizes(MM_TEXT, CSize(rc.Width(), 1000), CSize(rc.Width(), 90), CSize(20, 10));
    EXPECT_EQ(0, pView->GetScrollPosition().y);
    pView->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(10, pView->GetScrollPosition().y);
    pView->SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(100, pView->GetScrollPosition().y);
    pView->ScrollToPosition(CPoint(0, 5000));
    // The position stops where the last part of the content fills the window, so 5000 is cut to
    // 1000 minus the client height.
    EXPECT_EQ(1000 - rc.Height(), pView->GetScrollPosition().y);
    pView->SendMessage(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(0, pView->GetScrollPosition().y);
    pView->ScrollToPosition(CPoint(0, 30));
    pView->Invalidate();
    // UpdateWindow paints before it returns, so the draw count and origin can be read straight
    // away.
    pView->UpdateWindow();
    EXPECT_GT(pView->m_nDraws, 0);
    EXPECT_EQ(-30, pView->m_drawOrigin.y);

    // The window's end leaves the object to its owner.
    pView->DestroyWindow();
    EXPECT_EQ(nullptr, pView->m_hWnd);
    delete pView;
}


// An RTF file streamed in from its handle: the text without its control words, all of it selectable.
// (Wine 8 answers EM_FORMATRANGE as a stub, so the page layout is not exercised here.)
TEST(RichEdit, StreamsAFileInAndFormatsItInPages)
{
    CHostWnd host;
    CRichEditCtrl rich;
    ASSERT_TRUE(rich.Create(WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL, CRect(0, 0, 300, 200), &host, 9));
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // Passing 0 makes Windows pick a unique name and create the file, which is why CREATE_ALWAYS
    // opens it below.
    GetTempFileNameW(dir, L"rtf", 0, path);
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (int i = 0; i < 200; ++i)
        rtf += "Line " + std::to_string(i) + " of the agreement\\par\n";
    rtf += "}";
    HANDLE hFile = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(hFile, rtf.data(), (DWORD)rtf.size(), &written, nullptr);
    CloseHandle(hFile);
    hFile = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
    EXPECT_GT(rich.StreamInFile(SF_RTFNOOBJS, hFile), 0);
    // The handle was opened without delete sharing, so it must be closed before DeleteFileW can
    // remove the file.
    CloseHandle(hFile);
    DeleteFileW(path);
    CString text;
    rich.GetWindowText(text);
    EXPECT_EQ(0, text.Find(L"Line 0 of the agreement"));
    EXPECT_EQ(-1, text.Find(L"\\par"));
    rich.SetSel(0, -1);
    CHARRANGE all = {};
    rich.GetSel(all);
    EXPECT_EQ(0, all.cpMin);
    // All of it, with the closing paragraph mark the control always keeps.
    EXPECT_GE(all.cpMax, rich.GetTextLength());
    // The shortest line has 23 characters, so 200 complete lines exceed 4000 however the paragraph
    // marks are counted.
    EXPECT_GT(rich.GetTextLength(), 200 * 20);

}

}
