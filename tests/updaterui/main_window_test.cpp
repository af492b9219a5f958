// The updater's main window in-process: list, groups, check marks with their
// questions, count and size, splitter, notification-area start, closing.
#include <gtest/gtest.h>
#include "MainWindowFixture.h"

// Runs the dialog inside the test process and compares what the window shows with the item data
// behind it. A test calls Prepare, adds its items to theApp's list, builds the dialog on that list
// and gives RunWindow a callback that drives the live window with messages. Clicks change both the
// items and the list view, so checks often read both. The list and the message box records are
// shared by the tests: Prepare has to come before the items are added, and the row numbers used in
// the callbacks count from an empty list. An answer must be pushed before the click that raises
// its question.
CVeltranoUpdaterApp theApp;

namespace {
using namespace mainwnd;
// Item sizes are given in bytes as 64-bit values; the window shows them in megabytes, so 70 * MB
// appears as "70 MB".
const LONGLONG MB = 1024 * 1024;

// Reads the flag from the INI file on disk, so it sees what the dialog has really written. The
// default of -1 keeps a missing key apart from a stored 0 or 1.
int StartCheck()
{
    return GetPrivateProfileIntW(L"INFO", L"StartCheck", -1, theApp.m_strIniPath);
}

// Checks the state right after a normal start, before any input. Two of the four items start
// checked, one update of 10 MB and one new item of 70 MB, which gives the count of 2 and the total
// of 80 MB expected below.
TEST(MainWindow, ListGroupsCountAndLayout)
{
    // The two numbers match the items added next: first the updates, then the new software. Keep
    // them in step when adding or removing items.
    Prepare(2, 2);
    CUpdateInfoArray& list = theApp.m_arrNeedUpdate;
    list.Add(Item(L"Veltrano Manager", TRUE, TRUE, 10 * MB));
    list.Add(Item(L"Brivola", TRUE, FALSE, 20 * MB));
    list.Add(Item(L"Veltrano Receipt", FALSE, TRUE, 70 * MB, FALSE));
    list.Add(Item(L"Famiro for Veltrano", FALSE, FALSE, 5 * MB));
    CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
    // The callback runs while the window exists. An ASSERT that fails in it leaves only the
    // callback, not the whole test, so the lines after RunWindow still run.
    RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
        HWND h = d.m_hWnd;
        HWND hList = GetDlgItem(h, IDC_UPDATE_LIST);
        EXPECT_TRUE(IsWindowVisible(h));
        ASSERT_EQ(4, ListView_GetItemCount(hList));
        wchar_t cell[64];
        // Column 1 holds the title, column 2 the version and column 3 the size.
        ListView_GetItemText(hList, 1, 1, cell, 64);
        EXPECT_STREQ(L"Brivola", cell);
        ListView_GetItemText(hList, 1, 2, cell, 64);
        EXPECT_STREQ(L"V1.2L3", cell);
        ListView_GetItemText(hList, 2, 3, cell, 64);
        EXPECT_STREQ(L"70 MB", cell);
        // Compares the whole style value, so an additional extended style on the list fails here
        // too.
        EXPECT_EQ(DWORD(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT), ListView_GetExtendedListViewStyle(hList));
        // Groups: updates 0, new software 1; new software offered for the first time keeps it open.
        // Wine's list view refuses group view: then the list has no groups at all.
        if (d.m_listUpdate.IsGroupViewEnabled()) {
            EXPECT_EQ(0, d.m_listUpdate.GetItemGroupId(1));
            EXPECT_EQ(1, d.m_listUpdate.GetItemGroupId(2));
            EXPECT_FALSE(d.m_listUpdate.IsGroupStateSet(1, LVGS_COLLAPSED));
        } else {
            EXPECT_EQ(-1, d.m_listUpdate.m_nUpdateGroupId);
            EXPECT_EQ(-1, d.m_listUpdate.m_nNewGroupId);
        }
        // Row 0 selected with its description.
        EXPECT_EQ(0, ListView_GetNextItem(hList, -1, LVNI_SELECTED));
        EXPECT_EQ(L"About Veltrano Manager\r\nSecond line", Text(h, IDC_DESCRIPTION));
        EXPECT_EQ(L"2", Text(h, IDC_SELECTED_COUNT));
        EXPECT_EQ(L"80 MB", Text(h, IDC_SELECTED_SIZE));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, IDOK)));
        // A start with a visible window stores 0; the watcher start below stores 1 while it waits.
        EXPECT_EQ(0, StartCheck());
        // Layout in dialog units.
        struct Place { int id; RECT du; } places[] = {
            {IDC_UPDATE_LIST, {18, 40, 469, 140}}, {IDC_DESCRIPTION, {18, 143, 469, 189}},
            {IDC_SELECTED_COUNT, {363, 201, 377, 213}}, {IDOK, {279, 219, 335, 235}},
            {IDCANCEL, {344, 219, 397, 235}}, {IDC_HELP_BUTTON, {406, 219, 460, 235}},
        };
        // The table is in dialog units, which depend on the dialog font, so MapDialogRect turns
        // them into pixels first. With base units of 6 by 13, for example, the corner 18, 40
        // becomes 18 * 6 / 4 = 27 and 40 * 13 / 8 = 65. The real rectangle comes in screen
        // coordinates and is mapped to the client area to match.
        for (const Place& p : places) {
            RECT want = p.du, got;
            MapDialogRect(h, &want);
            GetWindowRect(GetDlgItem(h, p.id), &got);
            MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&got), 2);
            EXPECT_EQ(want.left, got.left) << p.id;
            EXPECT_EQ(want.top, got.top) << p.id;
            EXPECT_EQ(want.right, got.right) << p.id;
            EXPECT_EQ(want.bottom, got.bottom) << p.id;
        }
    });
    EXPECT_EQ(0, VtUSeamMsgBoxGetCount());
}

// Reaches the limit in two ways: by one click that would bring needed items along, and by single
// clicks. 98 items start checked, so X with A and B would make 101, C alone makes 99 and D would
// make 100.
TEST(MainWindow, CheckingAsksForNeededItemsAndKeepsTheLimitOf99)
{
    Prepare(103, 0);
    CUpdateInfoArray& list = theApp.m_arrNeedUpdate;
    for (int i = 0; i < 98; ++i)
        list.Add(Item((L"Item " + std::to_wstring(i)).c_str(), TRUE, TRUE, MB));
    list.Add(Item(L"X", TRUE, FALSE, MB));
    list.Add(Item(L"A", TRUE, FALSE, MB));
    list.Add(Item(L"B", TRUE, FALSE, MB));
    list.Add(Item(L"C", TRUE, FALSE, MB));
    list.Add(Item(L"D", TRUE, FALSE, MB));
    // Row 98 is X; it needs rows 99 and 100, which are A and B. The item comes first, the rows it
    // needs follow.
    Needs(list, 98, {99, 100});
    CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
    RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
        HWND h = d.m_hWnd;
        EXPECT_EQ(L"98", Text(h, IDC_SELECTED_COUNT));
        // Answers only the question about A and B. The limit is checked after that Yes, which is
        // why two boxes are recorded, in this order.
        VtUSeamMsgBoxPushAnswer(IDYES);
        ClickCheckBox(d, 98);
        auto boxes = Boxes();
        ASSERT_EQ(2u, boxes.size());
        EXPECT_EQ(UINT(IDS_ASK_ALSO_INSTALL), boxes[0].nTextId);
        EXPECT_STREQ(L"If you install this software, \nA V1.2L3\nB V1.2L3\nwill also be installed automatically.\nContinue?",
                     boxes[0].szText);
        EXPECT_EQ(UINT(IDS_MSG_LIMIT), boxes[1].nTextId);
        EXPECT_STREQ(L"Up to 99 software can be updated.", boxes[1].szText);
        // The refusal covers the whole set: neither X nor the items it needs stay checked,
        // although X alone would have fitted as the 99th.
        for (int r : {98, 99, 100}) {
            EXPECT_FALSE(list[r].m_bChecked) << r;
            EXPECT_FALSE(d.m_listUpdate.GetCheck(r)) << r;
        }
        EXPECT_EQ(L"98", Text(h, IDC_SELECTED_COUNT));

        // Clears the recorded boxes, so the counts below start from zero again.
        VtUSeamMsgBoxReset();
        ClickCheckBox(d, 101);  // no relations: checked without a question
        EXPECT_EQ(0, VtUSeamMsgBoxGetCount());
        EXPECT_TRUE(list[101].m_bChecked);
        EXPECT_TRUE(d.m_listUpdate.GetCheck(101));
        EXPECT_EQ(L"99", Text(h, IDC_SELECTED_COUNT));
        ClickCheckBox(d, 102);  // the hundredth
        ASSERT_EQ(1, VtUSeamMsgBoxGetCount());
        EXPECT_EQ(UINT(IDS_MSG_LIMIT), Boxes()[0].nTextId);
        EXPECT_FALSE(list[102].m_bChecked);
        EXPECT_FALSE(d.m_listUpdate.GetCheck(102));
    });
}

// Unchecks three related items while the count is near the limit. 98 - 3 = 95 must go through with
// just the question; if the three were counted as additions, 98 + 3 = 101 would bring up the limit
// message.
TEST(MainWindow, UncheckingWith98CheckedNamesTheDependantsAndTakesThemAlong)
{
    Prepare(99, 0);
    CUpdateInfoArray& list = theApp.m_arrNeedUpdate;
    for (int i = 0; i < 98; ++i)
        list.Add(Item((L"Item " + std::to_wstring(i)).c_str(), TRUE, TRUE, MB));
    list.Add(Item(L"Z", TRUE, FALSE, MB));
    // Items 1 and 2 both need item 0, so unchecking item 0 concerns them as well.
    Needs(list, 1, {0});
    Needs(list, 2, {0});
    CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
    RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
        EXPECT_EQ(L"98", Text(d.m_hWnd, IDC_SELECTED_COUNT));
        VtUSeamMsgBoxPushAnswer(IDYES);
        ClickCheckBox(d, 0);
        ASSERT_EQ(1, VtUSeamMsgBoxGetCount());
        EXPECT_EQ(UINT(IDS_ASK_ALSO_SKIP), Boxes()[0].nTextId);
        EXPECT_STREQ(L"If you do not install this software, \nItem 1 V1.2L3\nItem 2 V1.2L3\nwill not be installed either.\nContinue?",
                     Boxes()[0].szText);
        // The item and its check box are tested together: either one still set fails the row.
        for (int r : {0, 1, 2})
            EXPECT_FALSE(list[r].m_bChecked || d.m_listUpdate.GetCheck(r)) << r;
        EXPECT_EQ(L"95", Text(d.m_hWnd, IDC_SELECTED_COUNT));
        // Checking the first again takes nothing along (the dependants need it, not it them): 96, then Z is the 97th.
        VtUSeamMsgBoxReset();
        ClickCheckBox(d, 0);
        ClickCheckBox(d, 98);
        EXPECT_EQ(0, VtUSeamMsgBoxGetCount());
        EXPECT_EQ(L"97", Text(d.m_hWnd, IDC_SELECTED_COUNT));
    });
}

// Follows the relation in both directions. X, Y and Z need A, so unchecking A concerns its checked
// dependants, while checking X concerns A. A question appears only when another item would have to
// change.
TEST(MainWindow, UncheckingANeededItemNamesItsDependantsAndTakesThemAlong)
{
    Prepare(4, 0);
    CUpdateInfoArray& list = theApp.m_arrNeedUpdate;
    list.Add(Item(L"A", TRUE, TRUE, 10 * MB));
    list.Add(Item(L"X", TRUE, TRUE, 20 * MB));
    list.Add(Item(L"Y", TRUE, TRUE, 30 * MB));
    list.Add(Item(L"Z", TRUE, FALSE, 40 * MB));
    Needs(list, 1, {0});
    Needs(list, 2, {0});
    Needs(list, 3, {0});
    CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
    RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
        HWND h = d.m_hWnd;
        // With No nothing may change, neither the items nor the check boxes nor the count. The
        // second round repeats the click with Yes.
        VtUSeamMsgBoxPushAnswer(IDNO);
        ClickCheckBox(d, 0);
        ASSERT_EQ(1, VtUSeamMsgBoxGetCount());
        EXPECT_EQ(UINT(IDS_ASK_ALSO_SKIP), Boxes()[0].nTextId);
        // Z is unchecked already: not named.
        EXPECT_STREQ(L"If you do not install this software, \nX V1.2L3\nY V1.2L3\nwill not be installed either.\nContinue?",
                     Boxes()[0].szText);
        EXPECT_TRUE(list[0].m_bChecked);
        EXPECT_TRUE(d.m_listUpdate.GetCheck(0));
        EXPECT_EQ(L"3", Text(h, IDC_SELECTED_COUNT));

        VtUSeamMsgBoxReset();
        VtUSeamMsgBoxPushAnswer(IDYES);
        ClickCheckBox(d, 0, NM_RCLICK);  // a right click acts like a left one
        for (int r = 0; r < 4; ++r) {
            EXPECT_FALSE(list[r].m_bChecked) << r;
            EXPECT_FALSE(d.m_listUpdate.GetCheck(r)) << r;
        }
        EXPECT_EQ(L"0", Text(h, IDC_SELECTED_COUNT));
        EXPECT_EQ(L"0 MB", Text(h, IDC_SELECTED_SIZE));
        // With nothing checked there is nothing to install, so OK is disabled.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, IDOK)));

        // Checking X again: A is needed and named; both become checked.
        VtUSeamMsgBoxReset();
        VtUSeamMsgBoxPushAnswer(IDYES);
        ClickCheckBox(d, 1);
        ASSERT_EQ(1, VtUSeamMsgBoxGetCount());
        EXPECT_EQ(UINT(IDS_ASK_ALSO_INSTALL), Boxes()[0].nTextId);
        EXPECT_TRUE(list[0].m_bChecked && list[1].m_bChecked);
        EXPECT_EQ(L"2", Text(h, IDC_SELECTED_COUNT));
        // A with 10 MB and X with 20 MB. Y and Z stay unchecked, since checking A does not bring
        // back the items that need it.
        EXPECT_EQ(L"30 MB", Text(h, IDC_SELECTED_SIZE));
        // Y needs A, which is checked now: no question.
        VtUSeamMsgBoxReset();
        ClickCheckBox(d, 2);
        EXPECT_EQ(0, VtUSeamMsgBoxGetCount());
        EXPECT_TRUE(list[2].m_bChecked);
    });
}

// Drags the splitter far past both ends and checks that it stops there. The limits are computed
// from the measured row and header heights, so the test does not depend on font or theme.
TEST(MainWindow, SplitterStopsAtTwoAndNineRows)
{
    Prepare(12, 0);
    for (int i = 0; i < 12; ++i)
        theApp.m_arrNeedUpdate.Add(Item((L"Item " + std::to_wstring(i)).c_str(), TRUE, FALSE, MB));
    CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
    RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
        HWND h = d.m_hWnd, hList = GetDlgItem(h, IDC_UPDATE_LIST);
        // LVM_GETITEMRECT reads the wanted part of the item from the left member, so the rectangle
        // has to carry LVIR_BOUNDS on the way in.
        RECT row = {LVIR_BOUNDS};
        SendMessageW(hList, LVM_GETITEMRECT, 0, (LPARAM)&row);
        RECT head;
        Header_GetItemRect(ListView_GetHeader(hList), 0, &head);
        const int rowH = row.bottom - row.top, headH = head.bottom - head.top;
        ASSERT_GT(rowH, 0);
        // With rows of 17 and a header of 24 pixels, for example, the limits are 2 * 17 + 24 + 5 =
        // 63 and 9 * 17 + 24 + 5 = 182. The list itself ends up 2 pixels lower than the limit in
        // height, so 61 and 180.
        EXPECT_EQ(2 * rowH + headH + 5, d.m_nSplitterMin);
        EXPECT_EQ(9 * rowH + headH + 5, d.m_nSplitterMax);
        RECT list0;
        GetWindowRect(hList, &list0);
        MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&list0), 2);
        const int x = (d.m_rcSplitter.left + d.m_rcSplitter.right) / 2;
        struct Drag { int toY; int wantHeight; } drags[] = {
            {list0.top + 2000, d.m_nSplitterMax - 2}, {list0.top - 500, d.m_nSplitterMin - 2},
        };
        // The second drag starts where the first one ended, at the lower limit.
        for (const Drag& g : drags) {
            // Taken anew for each drag, because the splitter has moved and the button must go down
            // on it.
            int y = (d.m_rcSplitter.top + d.m_rcSplitter.bottom) / 2;
            SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
            // The target of the upward drag can be negative. MAKELPARAM keeps just the low 16
            // bits, so the window has to read the coordinate as a signed value.
            SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, g.toY));
            SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(x, g.toY));
            RECT now, pane;
            GetWindowRect(hList, &now);
            GetWindowRect(GetDlgItem(h, IDC_DESCRIPTION), &pane);
            MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&now), 2);
            MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&pane), 2);
            // Only the border between the two panes moves: the list keeps its top, the description
            // starts at the lower edge of the splitter and keeps its bottom.
            EXPECT_EQ(list0.top, now.top);
            EXPECT_EQ(g.wantHeight, now.bottom - now.top);
            EXPECT_EQ(d.m_rcSplitter.bottom, pane.top);
            EXPECT_EQ(d.m_rcDescription.bottom, pane.bottom);
        }
    });
}

// Starts with the watcher parameter, then follows the window from hidden to shown. The stored flag
// is 1 while it waits and returns to 0 once the list is visible.
TEST(MainWindow, WatcherStartWaitsInTheNotificationArea)
{
    Prepare(1, 0);
    theApp.m_arrNeedUpdate.Add(Item(L"Brivola", TRUE, TRUE, MB));
    CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"-VtUWatcher");
    RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
        HWND h = d.m_hWnd;
        EXPECT_FALSE(IsWindowVisible(h));
        EXPECT_EQ(1, StartCheck());
        EXPECT_EQ(DWORD(NOTIFYICONDATAW_V3_SIZE), d.m_nid.cbSize);
        EXPECT_EQ(UINT(NIF_MESSAGE | NIF_ICON | NIF_INFO), d.m_nid.uFlags);
        EXPECT_STREQ(L"Notice from Veltrano", d.m_nid.szInfoTitle);
        // SetTimer returns 0 on failure, so a nonzero id shows that the timer is running.
        EXPECT_NE(0u, d.m_nTimerId);
        // The timer marks a re-check for the next double click; a balloon click shows the list without one.
        SendMessageW(h, WM_TIMER, UPDATER_RECHECK_TIMER, 0);
        EXPECT_TRUE(d.m_bRecheckDue);
        // The icon id travels in wParam and the event in lParam. The click shows the window and
        // removes the icon, but leaves the re-check marked as due.
        SendMessageW(h, WM_UPDATER_TRAY, IDI_TRAY, NIN_BALLOONUSERCLICK);
        EXPECT_TRUE(IsWindowVisible(h));
        EXPECT_FALSE(d.m_bTrayIcon);
        EXPECT_TRUE(d.m_bRecheckDue);
        EXPECT_EQ(0, StartCheck());
        EXPECT_EQ(L"1", Text(h, IDC_SELECTED_COUNT));
    });
    EXPECT_EQ(0, VtUSeamMsgBoxGetCount());
}

// With an empty list the dialog ends with IDOK in both cases. A normal start tells the user so in
// one box without an owner window; the watcher start stays silent.
TEST(MainWindow, NothingOfferedEndsWithOrWithoutAMessage)
{
    struct Row { const wchar_t* param; int boxes; } rows[] = {{L"", 1}, {L"-VtUWatcher", 0}};
    for (const Row& r : rows) {
        Prepare(0, 0);
        CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, r.param);
        bool stepsRan = false;
        EXPECT_EQ(IDOK, RunWindow(dlg, [&](CVeltranoUpdaterDlg&) { stepsRan = true; }));
        ASSERT_EQ(r.boxes, VtUSeamMsgBoxGetCount());
        if (r.boxes) {
            EXPECT_EQ(UINT(IDS_MSG_NO_UPDATES), Boxes()[0].nTextId);
            EXPECT_EQ(nullptr, Boxes()[0].hOwner);
        }
    }
}

// Covers the two questions on closing. They are worded in opposite senses: with updates offered,
// Yes keeps the window, while with only new software No keeps it.
TEST(MainWindow, CancelAsksAccordingToWhatIsOffered)
{
    // Updates offered: 1028, Yes keeps the window, No ends it.
    Prepare(1, 1);
    theApp.m_arrNeedUpdate.Add(Item(L"Brivola", TRUE, TRUE, MB));
    theApp.m_arrNeedUpdate.Add(Item(L"Famiro for Veltrano", FALSE, FALSE, MB));
    {
        // The block ends the first dialog before Prepare sets up the list for the second case.
        CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
        INT_PTR r = RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
            VtUSeamMsgBoxPushAnswer(IDYES);
            SendMessageW(d.m_hWnd, WM_COMMAND, IDCANCEL, 0);
            EXPECT_TRUE(IsWindow(d.m_hWnd));
            VtUSeamMsgBoxPushAnswer(IDNO);
            // WM_CLOSE has to ask the same question as the Cancel button; this time No ends the
            // dialog with IDCANCEL.
            SendMessageW(d.m_hWnd, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(IDCANCEL, r);
        auto boxes = Boxes();
        ASSERT_EQ(2u, boxes.size());
        EXPECT_EQ(UINT(IDS_ASK_SELECT_AGAIN), boxes[0].nTextId);
        EXPECT_EQ(UINT(IDS_ASK_SELECT_AGAIN), boxes[1].nTextId);
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(theApp.m_strHistoryPath)) << "history saved";
    }
    // Only new software: 1006 with No as default; the default answer keeps the window.
    Prepare(0, 1);
    theApp.m_arrNeedUpdate.Add(Item(L"Famiro for Veltrano", FALSE, TRUE, MB));
    CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
    RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
        // No answer is pushed here, so the recorded one comes from the default button:
        // MB_DEFBUTTON2 of a Yes/No box is No.
        SendMessageW(d.m_hWnd, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(IsWindowVisible(d.m_hWnd));
        ASSERT_EQ(1, VtUSeamMsgBoxGetCount());
        VTU_MSGBOX_RECORD box = Boxes()[0];
        EXPECT_EQ(UINT(IDS_ASK_CANCEL_UPDATE), box.nTextId);
        EXPECT_EQ(UINT(IDS_CANCEL_CAPTION), box.nCaptionId);
        EXPECT_EQ(UINT(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2), box.uType);
        EXPECT_EQ(0u, box.dwContextHelpId);
        EXPECT_EQ(IDNO, box.nAnswer);
    });
}

// Sends the list's notifications straight to the dialog, so the result of SendMessage tells
// whether a key was swallowed (1) or passed on to the list view (0).
TEST(MainWindow, GroupedListKeysAndLinksOnDoubleClick)
{
    Prepare(2, 2);
    CUpdateInfoArray& list = theApp.m_arrNeedUpdate;
    list.Add(Item(L"Brivola", TRUE, TRUE, MB));
    list.Add(Item(L"Veltrano Manager", TRUE, TRUE, MB));
    list.Add(Item(L"Veltrano Receipt", FALSE, FALSE, MB));
    list.Add(Item(L"Famiro for Veltrano", FALSE, FALSE, MB));
    list[0].SetLink(L"https://example.test/brivola");
    list[1].SetLink(L"file:///C:/windows/notepad.exe");
    // Static, so that the hook's lambda can use it without a capture. It is cleared because a
    // static would keep its entries if the test ran again in the same process.
    static std::vector<std::wstring> opened;
    opened.clear();
    CVeltranoUpdaterApp::SetShellOpenHook([](LPCWSTR p) { opened.push_back(p); });
    CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
    RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
        HWND h = d.m_hWnd, hList = GetDlgItem(h, IDC_UPDATE_LIST);
        // With the new-software group collapsed Down at the last update row is swallowed;
        // where the list view shows no groups (Wine) both count as expanded and it passes.
        // Left is swallowed; Space toggles the mark's row.
        d.m_listUpdate.SetGroupCollapsed(1, TRUE);
        // Asks the list view whether the collapse took effect instead of assuming it, so the
        // expectation fits with and without groups.
        const LRESULT downAtLastUpdate = d.m_listUpdate.IsGroupStateSet(1, LVGS_COLLAPSED) ? 1 : 0;
        ListView_SetItemState(hList, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // Space acts on the selection mark, so the mark has to be on row 1 for the check below.
        // Unchecking that row leaves one of the two checked items.
        ListView_SetSelectionMark(hList, 1);
        struct Key { WORD vk; LRESULT handled; } keys[] = {{VK_DOWN, downAtLastUpdate}, {VK_LEFT, 1}, {VK_UP, 0}};
        for (const Key& k : keys) {
            NMLVKEYDOWN nm = {};
            nm.hdr = {hList, IDC_UPDATE_LIST, UINT(LVN_KEYDOWN)};
            nm.wVKey = k.vk;
            EXPECT_EQ(k.handled, SendMessageW(h, WM_NOTIFY, IDC_UPDATE_LIST, (LPARAM)&nm)) << k.vk;
        }
        NMLVKEYDOWN space = {};
        space.hdr = {hList, IDC_UPDATE_LIST, UINT(LVN_KEYDOWN)};
        space.wVKey = VK_SPACE;
        SendMessageW(h, WM_NOTIFY, IDC_UPDATE_LIST, (LPARAM)&space);
        EXPECT_FALSE(list[1].m_bChecked);
        EXPECT_EQ(L"1", Text(h, IDC_SELECTED_COUNT));
        // Double clicks on the titles: only the web address opens.
        for (int row : {0, 1}) {
            RECT rc = {LVIR_LABEL};
            ListView_GetSubItemRect(hList, row, 1, LVIR_LABEL, &rc);
            NMITEMACTIVATE nm = {};
            nm.hdr = {hList, IDC_UPDATE_LIST, UINT(NM_DBLCLK)};
            nm.iItem = row;
            // Just the point tells which column was hit, iSubItem stays 0; 5 pixels from the left
            // edge lies within the title.
            nm.ptAction = {rc.left + 5, (rc.top + rc.bottom) / 2};
            SendMessageW(h, WM_NOTIFY, IDC_UPDATE_LIST, (LPARAM)&nm);
        }
    });
    // The hook is set on the class and not on the dialog, so it would outlast this test if it were
    // not taken out.
    CVeltranoUpdaterApp::SetShellOpenHook(nullptr);
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(L"https://example.test/brivola", opened[0]);
}

}  // namespace
