// The scanner list dialog and its list control in this process, with the
// network seam down so that no search leaves the machine: the empty list of
// a refresh without network, then rows put in by the test (the rows a search
// would give) for the drawing, the row button, the tooltip and the keys.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/ConnectListCtrl.h"
#include "app/DlgConnect.h"
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "framework/FrameworkWin.h"
#include "views/CDlgPreview.h"
#include "app_test_util.h"

using namespace apptest;

namespace {

// Takes a copy of each recorded message box in the order of the seam's index, so b[0] in the tests
// is the earliest box since the last reset. The copies stay as they are when a later reset clears
// the seam.
std::vector<CMN_MSGBOX_RECORD> Boxes()
{
    std::vector<CMN_MSGBOX_RECORD> v;
    for (int i = 0; i < CmnSeamMsgBoxGetCount(); ++i) {
        CMN_MSGBOX_RECORD r;
        CmnSeamMsgBoxGetRecord(i, &r);
        v.push_back(r);
    }
    return v;
}

// Expected texts come from the same resource ids as the dialog's own, so the comparisons hold in
// whatever language the resources are loaded.
CString Str(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

// Fixture for the dialog on its own. SetUp takes the network down, so the refresh at the start
// ends in one recorded message box, and the tests use that box as the sign that the dialog is
// ready. Run then drives the modal dialog through a list of steps on the same thread.
class ConnectList : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // ICC_WIN95_CLASSES brings the list view, its header and the tooltip; ICC_INTERNET_CLASSES
        // brings the IP address control of the address dialog, which the search tests fill in.
        INITCOMMONCONTROLSEX icc = { sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES };
        InitCommonControlsEx(&icc);
    }
    void SetUp() override
    {
        m_dir = MakeTempFolder(L"connlist");
        CmnSeamSetLogFolder(m_dir.c_str());
        // With test mode on, the tests read the boxes back as records. A real box would open its
        // own modal loop and wait for a user.
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        // 0 is the network-down case. The search fixture calls this SetUp first and then sets 1,
        // so its own value has to come after this line.
        CmnSeamSetNetworkAlive(0);
        // A dialog whose template names a window class cannot be created before that class is
        // registered, so this comes ahead of any DoModal.
        for (const wchar_t* c : { L"DlgConnectClass", L"DlgConnectProgressClass" }) m_app.RegistClass(c);
        // The test's thread runs the dialogs here, so it is entered as the application's thread.
        m_app.m_nThreadID = GetCurrentThreadId();
    }
    void TearDown() override
    {
        // Neither the 0 of this fixture nor the 1 of the search fixture, so no later test inherits
        // a forced network state from here.
        CmnSeamSetNetworkAlive(-1);
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetLogFolder(nullptr);
    }

    // Runs the dialog; each step on a 20 ms tick until it returns true; after
    // the end the dialog object is handed to the last check.
    INT_PTR Run(std::vector<std::function<bool(CDlgConnect&)>> steps, std::function<void(CDlgConnect&)> after = nullptr)
    {
        CDlgConnect dlg;
        size_t next = 0;
        // Taken once, so the 30 seconds are the budget of the whole run and not of a single step.
        // The unsigned subtraction below stays right when the tick count wraps around.
        DWORD start = GetTickCount();
        // Declared after the dialog, the counter and the start time, which it captures by
        // reference, so it is destroyed before them. The callback returns false to be called again
        // and true when the run is over.
        TimerDriver driver([&]() {
            // DoModal has yet to create and show the window on the first ticks; the steps need a
            // live window, so these ticks do nothing.
            if (!dlg.m_hWnd || !IsWindowVisible(dlg.m_hWnd)) return false;
            if (next < steps.size()) {
                // A step that returns false is called again from its top on the next tick. A step
                // that waits must therefore test its condition before it does anything that may
                // not be repeated.
                if (steps[next](dlg)) ++next;
                if (GetTickCount() - start > 30000) {
                    ADD_FAILURE() << "step " << next << " did not finish";
                    // Skips the remaining steps, so the next tick closes the dialog and the test
                    // ends with a failure instead of hanging in DoModal.
                    next = steps.size();
                }
                return false;
            }
            // Reached on the tick after the last step, so messages posted by that step have had a
            // chance to run. IDCANCEL is what DoModal then returns, which the switch test checks.
            if (dlg.m_hWnd) dlg.EndDialog(IDCANCEL);
            return true;
        });
        // The ticks arrive through the message loop inside this call. Modal dialogs opened from it
        // pump messages as well, so steps go on running while a password or address dialog is
        // open.
        INT_PTR r = dlg.DoModal();
        // Fails when the dialog closed by itself before the steps were through.
        EXPECT_EQ(steps.size(), next);
        // The window is gone by now but the object still lives, so the check can look at what the
        // end of the dialog left in its members.
        if (after) after(dlg);
        return r;
    }

    // A row as a search would make it: name, kind, status, connected.
    static CONNECT_ITEM* AddRow(CDlgConnect& dlg, const wchar_t* name, int kind, int status, int connected, int image)
    {
        // The record becomes the row's item data, the same place where RowAt looks for it. The
        // tests do not delete it; the returned pointer lets a test compare or change the record
        // while the row exists.
        CONNECT_ITEM* p = new CONNECT_ITEM();
        p->nKind = kind;
        p->nStatus = status;
        p->nConnected = connected;
        // Four line breaks make the five lines that the tooltip test counts. The limit is in
        // characters and equals the buffer size with which that test reads the text back.
        swprintf(p->szToolTip, 1040, L"スキャナ名:%s\r\n状態:x\r\nIPアドレス:198.18.0.2\r\n電波強度:強\r\nファームウェア版数:0100", name);
        // Inserting at the current count appends the row. The index that comes back is the one to
        // use for the item data.
        int n = dlg.m_CListWifi.InsertItem(dlg.m_CListWifi.GetItemCount(), name, image);
        dlg.m_CListWifi.SetItemData(n, reinterpret_cast<DWORD_PTR>(p));
        return p;
    }
    // Makes row n the single selected one and has the list painted before it returns, so the
    // place, visibility and text of the row button can be checked at once.
    static void Select(CDlgConnect& dlg, int n)
    {
        // Index -1 addresses all rows, which clears any earlier selection first.
        dlg.m_CListWifi.SetItemState(-1, 0, LVIS_SELECTED);
        dlg.m_CListWifi.SetItemState(n, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // Setting the selected state does not move the selection mark. The two are separate in a
        // list view, so both are set, as a real click would do.
        dlg.m_CListWifi.SetSelectionMark(n);
        dlg.m_CListWifi.Invalidate();
        // Invalidate alone leaves the painting to a later WM_PAINT; UpdateWindow carries it out
        // now, before the caller's checks.
        dlg.m_CListWifi.UpdateWindow();
    }
    // The row button is a child of the list and not of the dialog, so it is looked up under the
    // list's window, and its WM_COMMAND goes to the list too.
    static HWND RowButton(CDlgConnect& dlg) { return GetDlgItem(dlg.m_CListWifi.m_hWnd, IDC_BTN_CONNECT_ROW); }
    static std::wstring Text(HWND h)
    {
        // Room for 255 characters and the terminator; a longer text would come back cut.
        wchar_t sz[256] = {};
        GetWindowTextW(h, sz, 256);
        return sz;
    }

    // Googletest builds a new fixture for each test, so connection state set in one test does not
    // carry over into the next through this object.
    CQorNeloApp m_app;
    std::wstring m_dir;
};

TEST_F(ConnectList, NetworkDownGivesItsMessageAndAnEmptyList)
{
    HWND hDlg = nullptr;
    Run({ [&](CDlgConnect& dlg) {
        // Kept for the owner check after Run, when the dialog has closed and its m_hWnd can no
        // longer be asked.
        hDlg = dlg.m_hWnd;
        // The refresh posted at the start has run.
        return CmnSeamMsgBoxGetCount() > 0;
    }, [&](CDlgConnect& dlg) {
        // In a step of its own, so these checks run on a later tick than the one that first saw
        // the box.
        EXPECT_EQ(0, dlg.m_CListWifi.GetItemCount());
        EXPECT_EQ(0, dlg.m_bOtherRow);
        EXPECT_TRUE(dlg.IsWindowEnabled());
        return true;
    } });
    std::vector<CMN_MSGBOX_RECORD> b = Boxes();
    // ASSERT and not EXPECT, since the lines below read b[0] and must not run on an empty vector.
    ASSERT_EQ(1u, b.size());
    EXPECT_EQ(UINT(IDS_MSG_NETWORK_NOT_ALIVE), b[0].nStringId);
    EXPECT_EQ(hDlg, b[0].hOwner);
    EXPECT_EQ(UINT(MB_ICONWARNING | MB_SETFOREGROUND), b[0].uType);
    EXPECT_STREQ(L"nelo_win_msg_05_004", b[0].szHelpTopic);
    EXPECT_EQ(0, m_app.m_nConnectState);
}

TEST_F(ConnectList, RowButtonOnlyOnTheSelectedRowWithTheTextOfItsRow)
{
    Run({ [&](CDlgConnect& dlg) { return CmnSeamMsgBoxGetCount() > 0; }, [&](CDlgConnect& dlg) {
        m_app.m_bWifiConnect = TRUE;
        // The rows differ in kind, status and connected flag, each pair chosen for one button
        // text. Row 3 has the same status 1 as row 0 but kind 3, so it offers details instead of a
        // connect.
        AddRow(dlg, L"Desk 01", 1, 1, 0, 1);
        AddRow(dlg, L"Connected 02", 1, 2, 1, 4);
        AddRow(dlg, L"Busy 03", 2, 2, 0, 11);
        AddRow(dlg, L"Other 04", 3, 1, 0, 0);
        AddRow(dlg, L"Firmware 05", 1, 5, 0, 2);
        // Expected results: kind 1 with status 1 connects, the connected row disconnects, and
        // status 2, kind 3 or status 5 lead to details.
        struct { int row; UINT text; } rows[] = {
            { 0, IDS_BTN_CONNECT_ROW }, { 1, IDS_BTN_DISCONNECT }, { 2, IDS_BTN_DETAILS },
            { 3, IDS_BTN_DETAILS }, { 4, IDS_BTN_DETAILS },
        };
        HWND hBtn = RowButton(dlg);
        int nColRight = dlg.m_CListWifi.GetColumnWidth(0);
        for (auto r : rows) {
            SCOPED_TRACE(r.row);
            Select(dlg, r.row);
            EXPECT_TRUE(IsWindowVisible(hBtn));
            EXPECT_EQ(std::wstring(Str(r.text)), Text(hBtn));
            CRect rcRow, rcBtn;
            dlg.m_CListWifi.GetItemRect(r.row, &rcRow, LVIR_BOUNDS);
            GetWindowRect(hBtn, &rcBtn);
            // GetWindowRect answers in screen coordinates and GetItemRect in those of the list's
            // client area; after this both rectangles can be compared.
            dlg.m_CListWifi.ScreenToClient(&rcBtn);
            EXPECT_EQ(dlg.m_CListWifi.m_nButtonWidth, rcBtn.Width());
            EXPECT_EQ(dlg.m_CListWifi.m_nButtonHeight, rcBtn.Height());
            // The button ends 5 pixels before the right edge of the column. With the 96 dpi sizes,
            // a column of 360 and a button of 80, it starts 360 - 80 - 5 = 275 pixels from the
            // row's left edge.
            EXPECT_EQ(rcRow.left + nColRight - dlg.m_CListWifi.m_nButtonWidth - 5, rcBtn.left);
            // The button has to fit within the height of its row: at 96 dpi 25 pixels in 36, which
            // leaves 11 to share above and below.
            EXPECT_GE(rcBtn.top, rcRow.top);
            EXPECT_LE(rcBtn.bottom, rcRow.bottom);
        }
        // Rows are 36 pixels at 96 dpi.
        CRect rc;
        dlg.m_CListWifi.GetItemRect(0, &rc, LVIR_BOUNDS);
        EXPECT_EQ(dlg.m_CListWifi.m_nItemHeight, rc.Height());
        // A disabled dialog shows no button; nothing selected shows none.
        dlg.EnableWindow(FALSE);
        // Row 0 is selected and repainted while the dialog is disabled, so a button that followed
        // the selection alone would show here.
        Select(dlg, 0);
        EXPECT_FALSE(IsWindowVisible(hBtn));
        dlg.EnableWindow(TRUE);
        // Put back while the dialog is still open, so its closing sees an application that is not
        // connected.
        m_app.m_bWifiConnect = FALSE;
        return true;
    } });
}

TEST_F(ConnectList, LongNameStopsBeforeTheButtonAndUsesTheWidthOtherwise)
{
    Run({ [&](CDlgConnect& dlg) { return CmnSeamMsgBoxGetCount() > 0; }, [&](CDlgConnect& dlg) {
        CConnectListCtrl& list = dlg.m_CListWifi;
        CString name(L"Veltrano scanner with a name much longer than the column of the list can show WWWWWWWW");
        AddRow(dlg, name, 1, 1, 0, 1);
        Select(dlg, 0);
        CClientDC dc(&list);
        // A new device context starts with the system font. Without the list's own font the
        // measured widths would not be those of the drawn text.
        HGDIOBJ hOld = ::SelectObject(dc, reinterpret_cast<HFONT>(list.SendMessage(WM_GETFONT)));
        // The name starts 4 pixels after the icon. At 96 dpi that is 32 + 4 = 36, and with the
        // button at 275 a selected row has at most 239 pixels for its text.
        int textLeft = list.m_nIconSize + 4;
        // The same name is fitted twice: to the width of a selected row, where the button takes
        // its share, and to that of a row without a button.
        CString sel = CConnectListCtrl::FitText(&dc, name, list.TextWidth(&dc, TRUE));
        CString unsel = CConnectListCtrl::FitText(&dc, name, list.TextWidth(&dc, FALSE));
        CRect rcBtn;
        GetWindowRect(RowButton(dlg), &rcBtn);
        list.ScreenToClient(&rcBtn);
        // The closing dots show that the name was really cut, so the width check below is not met
        // by a text that was short anyway.
        EXPECT_EQ(L"...", std::wstring(sel.Right(3)));
        EXPECT_LE(textLeft + dc.GetTextExtent(sel).cx, rcBtn.left);
        EXPECT_GT(unsel.GetLength(), sel.GetLength());
        EXPECT_LE(textLeft + dc.GetTextExtent(unsel).cx, list.GetColumnWidth(0));
        // The unselected text must reach past the place of the button. More characters alone would
        // not prove that the freed width is used.
        EXPECT_GT(textLeft + dc.GetTextExtent(unsel).cx, rcBtn.left);
        // A short name stays whole.
        EXPECT_EQ(CString(L"Desk"), CConnectListCtrl::FitText(&dc, CString(L"Desk"), list.TextWidth(&dc, TRUE)));
        ::SelectObject(dc, hOld);
        return true;
    } });
}

// Sends the list the notifications its header would send when the user drags or double-clicks the
// column divider, and expects each to be taken by the list with the result 1.
TEST_F(ConnectList, ColumnDividerKeepsItsWidth)
{
    Run({ [&](CDlgConnect& dlg) { return CmnSeamMsgBoxGetCount() > 0; }, [&](CDlgConnect& dlg) {
        CConnectListCtrl& list = dlg.m_CListWifi;
        int w = list.GetColumnWidth(0);
        // The header is the list's child, and its notifications go to the list as parent, which is
        // why they are sent there and not to the dialog.
        HWND hHeader = reinterpret_cast<HWND>(list.SendMessage(LVM_GETHEADER));
        // The wide and the narrow form of a header notification have different codes, so a handler
        // for one does not see the other; both are tried.
        for (UINT code : { UINT(HDN_BEGINTRACKW), UINT(HDN_BEGINTRACKA), UINT(HDN_DIVIDERDBLCLICKW),
                           UINT(HDN_DIVIDERDBLCLICKA) }) {
            NMHEADERW nm = {};
            nm.hdr.hwndFrom = hHeader;
            nm.hdr.idFrom = GetDlgCtrlID(hHeader);
            nm.hdr.code = code;
            // For a begin-track notification a nonzero result tells the header not to start the
            // drag.
            EXPECT_EQ(1, list.SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm))) << code;
        }
        EXPECT_EQ(w, list.GetColumnWidth(0));
        return true;
    } });
}

TEST_F(ConnectList, MnemonicsRunOnlyTheRowButtonsOwn)
{
    HWND hList = nullptr;
    Run({ [&](CDlgConnect& dlg) { return CmnSeamMsgBoxGetCount() > 0; }, [&](CDlgConnect& dlg) {
        // Drops the network message of the start, so the counts below concern the keys alone.
        CmnSeamMsgBoxReset();
        hList = dlg.m_CListWifi.m_hWnd;
        // Status 2 without the connected flag makes the row action a details box, which is
        // recorded and so serves as proof that the action ran.
        AddRow(dlg, L"Busy 01", 1, 2, 0, 2);
        Select(dlg, 0);
        dlg.m_CListWifi.SetFocus();
        // The message is handed to PreTranslateMessage directly and does not pass through the
        // queue, so its effect can be checked on the next line.
        MSG msg = { hList, WM_SYSKEYDOWN, 'C', 0 };
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        // The high bit marks a key as held down. Code that asks GetKeyState for Alt reads this
        // thread's table, which a hand-made message does not change.
        keys[VK_MENU] = 0x80;
        SetKeyboardState(keys);
        // C is not the mnemonic of the row button, so no box may appear; E, tried next, is the one
        // that runs it.
        dlg.PreTranslateMessage(&msg);
        EXPECT_EQ(0, CmnSeamMsgBoxGetCount());
        msg.wParam = 'E';
        dlg.PreTranslateMessage(&msg);
        // Alt is released again in the table, otherwise the Esc and Enter messages below would be
        // handled as if it were still held.
        keys[VK_MENU] = 0;
        SetKeyboardState(keys);
        // Details of a scanner in use elsewhere: 9076 owned by the list.
        std::vector<CMN_MSGBOX_RECORD> b = Boxes();
        // EXPECT with a guard below, since the ASSERT macros return without a value and cannot be
        // used in a lambda that returns bool.
        EXPECT_EQ(1u, b.size());
        if (!b.empty()) {
            EXPECT_EQ(UINT(IDS_MSG_IN_USE_ELSEWHERE), b[0].nStringId);
            EXPECT_EQ(hList, b[0].hOwner);
        }
        // Esc and Enter do nothing while the dialog is disabled.
        dlg.EnableWindow(FALSE);
        MSG esc = { hList, WM_KEYDOWN, VK_ESCAPE, 0 };
        // TRUE means the message was consumed, so it goes no further to the default dialog
        // handling, where Esc would close the dialog.
        EXPECT_TRUE(dlg.PreTranslateMessage(&esc));
        MSG ret = { hList, WM_KEYDOWN, VK_RETURN, 0 };
        EXPECT_TRUE(dlg.PreTranslateMessage(&ret));
        // Still the one box from the E key: an Enter that had run the row action would have added
        // a second.
        EXPECT_EQ(1, CmnSeamMsgBoxGetCount());
        EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));
        dlg.EnableWindow(TRUE);
        return true;
    } });
}

// A click on empty space or Ctrl+Space leaves no row selected: then there is
// no row button, and nothing acts on the row that was selected before.
TEST_F(ConnectList, NoRowSelectedNoButtonAndNoRowAction)
{
    // Wine's single-selection list ignores Ctrl+Space; Windows' clears the
    // focused row's selection and keeps the selection mark, as done here.
    enum Way { EmptyClick, CtrlSpace };
    for (Way way : { EmptyClick, CtrlSpace }) {
        SCOPED_TRACE(way);
        // Set in the first step and used in the second, so it lives outside both.
        HWND hBtn = nullptr;
        Run({ [&](CDlgConnect& dlg) { return CmnSeamMsgBoxGetCount() > 0; }, [&](CDlgConnect& dlg) {
            CmnSeamMsgBoxReset();
            CConnectListCtrl& list = dlg.m_CListWifi;
            AddRow(dlg, L"Desk 01", 1, 1, 0, 1);
            // Row 1 is a scanner in use, whose action records a box. An action that wrongly ran on
            // it later would therefore be seen in the box count.
            AddRow(dlg, L"Busy 02", 1, 2, 0, 2);
            hBtn = RowButton(dlg);
            Select(dlg, 1);
            list.SetFocus();
            EXPECT_TRUE(IsWindowVisible(hBtn));
            CRect rc;
            list.GetItemRect(1, &rc, LVIR_BOUNDS);
            if (way == EmptyClick) {
                // Posted rather than sent: on a button press a list view may wait in a loop of its
                // own for the mouse to move or the button to rise. With the release already
                // queued, that loop ends. The point lies 20 pixels below the last row.
                list.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, rc.bottom + 20));
                list.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, rc.bottom + 20));
            } else {
                // Clears the selection but not the mark, which is the state that Ctrl+Space leaves
                // behind.
                list.SetItemState(1, 0, LVIS_SELECTED);
                list.SetSelectionMark(1);
            }
            // The checks are a separate step, so the posted mouse messages are handled before
            // them.
            return true;
        }, [&](CDlgConnect& dlg) {
            CConnectListCtrl& list = dlg.m_CListWifi;
            list.UpdateWindow();
            EXPECT_EQ(0u, list.GetSelectedCount());
            // The mark still names row 1 although nothing is selected. Code that took its row from
            // the mark alone would act on that row.
            EXPECT_EQ(1, list.GetSelectionMark());
            EXPECT_FALSE(IsWindowVisible(hBtn));
            // The row button's command, its mnemonic and Enter do nothing now.
            list.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_ROW, BN_CLICKED), reinterpret_cast<LPARAM>(hBtn));
            BYTE keys[256] = {};
            GetKeyboardState(keys);
            keys[VK_MENU] = 0x80;
            SetKeyboardState(keys);
            // The lParam is a repeat count of 1 plus bit 29, which says that Alt was down when the
            // key was pressed.
            MSG alt = { list.m_hWnd, WM_SYSKEYDOWN, 'E', 0x20000001 };
            dlg.PreTranslateMessage(&alt);
            keys[VK_MENU] = 0;
            SetKeyboardState(keys);
            MSG ret = { list.m_hWnd, WM_KEYDOWN, VK_RETURN, 1 };
            dlg.PreTranslateMessage(&ret);
            // The command, Alt+E and Enter were all tried by now; had one of them reached row 1,
            // its details box would be counted here.
            EXPECT_EQ(0, CmnSeamMsgBoxGetCount());
            // Selecting a row brings its button back.
            Select(dlg, 0);
            EXPECT_TRUE(IsWindowVisible(hBtn));
            return true;
        } });
    }
}

TEST_F(ConnectList, TooltipHasFiveLinesAndFollowsTheRow)
{
    Run({ [&](CDlgConnect& dlg) { return CmnSeamMsgBoxGetCount() > 0; }, [&](CDlgConnect& dlg) {
        CConnectListCtrl& list = dlg.m_CListWifi;
        CONNECT_ITEM* a = AddRow(dlg, L"Desk 01", 1, 1, 0, 1);
        CONNECT_ITEM* b = AddRow(dlg, L"Desk 02", 1, 1, 0, 1);
        // Asks the tooltip control itself for its text, so the checks see what would be shown and
        // not what the row's record holds.
        auto tip = [&]() {
            wchar_t sz[1040] = {};
            TTTOOLINFOW ti = { sizeof ti };
            // A tool is found by its window and id together; here the list's window with id 0.
            ti.hwnd = list.m_hWnd;
            ti.uId = 0;
            ti.lpszText = sz;
            // The wParam gives the size of the buffer in characters.
            list.m_ToolTip.SendMessage(TTM_GETTEXTW, 1040, reinterpret_cast<LPARAM>(&ti));
            return std::wstring(sz);
        };
        // Sends the move straight to the list, 10 + dx pixels from the row's left edge and 5 below
        // its top. The real cursor stays where it is.
        auto moveTo = [&](int row, int dx) {
            CRect rc;
            list.GetItemRect(row, &rc, LVIR_BOUNDS);
            list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(rc.left + 10 + dx, rc.top + 5));
        };
        moveTo(0, 0);
        EXPECT_EQ(std::wstring(a->szToolTip), tip());
        // Starts at 1 because the last line has no line break after it: four breaks give five
        // lines.
        int lines = 1;
        for (wchar_t c : tip()) lines += c == L'\n';
        EXPECT_EQ(5, lines);
        // Within the same row the text is not set again.
        wcscpy(a->szToolTip, L"changed");
        // The pointer is 20 pixels further right but in the same row, so the changed record must
        // not show up in the tooltip.
        moveTo(0, 20);
        EXPECT_NE(L"changed", tip());
        // Entering another row is what makes the list set a new text.
        moveTo(1, 0);
        EXPECT_EQ(std::wstring(b->szToolTip), tip());
        return true;
    } });
}


// ---- with a search: the stand-in of the scanner library answers ------------------

const wchar_t kDesk[] = L"Veltrano Ro740";
// The three models stand for the three kinds in the expected rows: the first gives kind 1, this
// one kind 2 and the next kind 3.
const wchar_t kMobile[] = L"Veltrano Ro310";
const wchar_t kOther[] = L"Veltrano RX200";

// A scanner at 198.18.0.<host>, with a MAC address of this run.
DEVINFO_EX Dev(const wchar_t* name, const wchar_t* model, int host, DWORD state)
{
    DEVINFO_EX d = {};
    d.dwSize = sizeof d;
    wcscpy(d.szVendor, L"MAROVIK");
    // Skips the nine characters of the first word and its blank, so the product is the model's
    // last part. A model passed to this function must be at least that long.
    wcscpy(d.szProduct, model + 9);
    wcscpy(d.szScannerName, name);
    wcscpy(d.szModel, model);
    // The address is in network byte order, its first number in the lowest byte, so the host goes
    // into the top byte. Host 99 is 0x63 and gives 0x630012C6, the value that the address search
    // test expects.
    d.dwIpAddress = 0x000012C6u | (static_cast<DWORD>(host) << 24);
    d.dwPort1 = 52217;
    d.dwPort2 = 52218;
    DWORD pid = GetCurrentProcessId();
    // The bit 0x02 in the first byte marks a locally administered address. The tick byte can
    // differ between two calls for the same host, so a test that needs one scanner twice copies
    // the record instead of calling this again.
    const BYTE mac[6] = { 0x02, 0x80, BYTE(pid >> 8), BYTE(pid), BYTE(GetTickCount()), BYTE(host) };
    memcpy(d.abMacAddress, mac, 6);
    d.dwState = state;
    return d;
}

std::wstring IpText(int host)
{
    return L"198.18.0." + std::to_wstring(host);
}

// Sets what the next searches find; an empty vector means that nobody answers. Callers pass
// temporaries that are gone after the call.
void Answer(const std::vector<DEVINFO_EX>& v)
{
    auto set = reinterpret_cast<void (*)(const DEVINFO_EX*, int)>(
        GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInSetSearch"));
    // A failed ASSERT here leaves this function but not the test that called it; it is still
    // reported as a failure.
    ASSERT_NE(nullptr, set);
    set(v.data(), static_cast<int>(v.size()));
}

// Touching edges count as inside, so a rectangle lies inside itself.
bool Inside(const RECT& outer, const RECT& r)
{
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

// Looks at the raw bytes, any padding included, so a record passes when its whole memory was wiped
// and not just its text fields cleared. An empty range passes.
bool AllZero(const void* p, size_t n)
{
    const BYTE* b = static_cast<const BYTE*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// A copy of what one row shows and carries. It holds the record by value, so the checks do not
// depend on the row still being there.
struct Shown {
    std::wstring text;
    int image;
    CONNECT_ITEM item;
    bool selected;
};

Shown RowAt(CDlgConnect& dlg, int n)
{
    // Starts zeroed, so a row without item data gives an all-zero record instead of a null pointer
    // read.
    Shown r = {};
    r.text = dlg.m_CListWifi.GetItemText(n, 0).GetString();
    LVITEMW lvi = {};
    // The mask names the image alone, so the list fills in that field and leaves the text pointer
    // untouched.
    lvi.mask = LVIF_IMAGE;
    lvi.iItem = n;
    dlg.m_CListWifi.SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lvi));
    r.image = lvi.iImage;
    if (auto* p = reinterpret_cast<CONNECT_ITEM*>(dlg.m_CListWifi.GetItemData(n))) r.item = *p;
    r.selected = (dlg.m_CListWifi.GetItemState(n, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    return r;
}

// Builds the expected tooltip from the dialog's own format resource, in the order name, status,
// address, signal, firmware. The order of the arguments has to match the format string.
std::wstring Tip(const wchar_t* name, UINT status, const std::wstring& ip, const std::wstring& signal,
                 const std::wstring& firmware)
{
    CString s;
    // The string made by Str is a temporary that lives until the end of this statement, which is
    // long enough for Format to read it.
    s.Format(Str(IDS_LIST_TOOLTIP), name, Str(status).GetString(), ip.c_str(), signal.c_str(), firmware.c_str());
    return s.GetString();
}

class ConnectListSearch : public ConnectList {
protected:
    void SetUp() override
    {
        ConnectList::SetUp();
        // Has to follow the base SetUp, which has just set the network to down.
        CmnSeamSetNetworkAlive(1);
        m_record = m_dir + L"vtctl.txt";
        SetEnvironmentVariableW(L"QOR_VTCTL_RECORD", m_record.c_str());
        // A null value removes the variable, so a connect result set by an earlier test does not
        // apply here.
        SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", nullptr);
        auto rev = reinterpret_cast<void (*)(const char*)>(
            GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInSetRevision"));
        // The four characters that the connected row's tooltip must show as its firmware.
        if (rev) rev("0A1B");
        Answer({});
        m_app.m_bWifiConnect = FALSE;
        m_app.m_nConnectState = 0;
        m_app.m_nConnectType = 0;
        ZeroMemory(&m_app.m_DevInfo, sizeof m_app.m_DevInfo);
    }
    void TearDown() override
    {
        m_app.JoinQueueThreads();
        Answer({});
        SetEnvironmentVariableW(L"QOR_VTCTL_RECORD", nullptr);
        SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", nullptr);
        m_app.m_bWifiConnect = FALSE;
        ConnectList::TearDown();
    }

    // Polls of a running search, sent with the timer's id until it stops.
    static void Polls(CDlgConnect& dlg, UINT nId, const UINT_PTR& nTimer)
    {
        // nTimer refers to the dialog's own member, so the loop sees it become 0 when the handler
        // stops the search. The limit of 10 keeps a search that does not end from hanging the
        // test; the step's checks then fail instead.
        for (int i = 0; nTimer && i < 10; ++i) dlg.SendMessage(WM_TIMER, nId, 0);
    }
    // A step: the list search of the refresh has ended.
    static bool Listed(CDlgConnect& dlg)
    {
        Polls(dlg, 231, dlg.m_nSearchTimer);
        // The row for other scanners and the enabled dialog together mark the end of a refresh.
        // Until then the step returns false and polls again on the next tick.
        return dlg.m_bOtherRow && dlg.IsWindowEnabled();
    }
    static void Refresh(CDlgConnect& dlg)
    {
        // Sent and not posted, so the refresh has started its search when the polls begin, and the
        // caller can check the rows right after this function.
        dlg.SendMessage(WM_CONNECT_LIST_REFRESH);
        Polls(dlg, 231, dlg.m_nSearchTimer);
    }
    // Finds a dialog of this thread by a control it contains. hNot excludes a dialog already dealt
    // with, which may still be there for a tick while the same kind of dialog is about to open
    // again.
    static HWND FoundDialog(int nCtrl, HWND hNot = nullptr)
    {
        HWND h = FindThreadDialogWith(nCtrl);
        return h && h != hNot ? h : nullptr;
    }
    static void Click(HWND hDlg, int id)
    {
        // Posted, so the calling step returns before the button's handler closes the dialog or
        // starts something modal.
        PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, id)));
    }
    // The row action of the selected row, posted: it may run a modal dialog.
    static void PostRowAction(CDlgConnect& dlg, int n)
    {
        Select(dlg, n);
        // Goes to the list, the parent of the row button. A sent message would keep the step
        // inside whatever modal dialog the action opens, and no further step could serve it.
        dlg.m_CListWifi.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_ROW, BN_CLICKED), 0);
    }
    std::vector<std::string> Recorded(const char* prefix) const
    {
        std::vector<std::string> out;
        // Reads the file anew on each call, so the result covers the calls up to now. A line
        // counts when it begins with the prefix.
        for (const std::string& l : Lines(ReadFile(m_record)))
            if (l.compare(0, strlen(prefix), prefix) == 0) out.push_back(l);
        return out;
    }

    std::wstring m_record;
};

TEST_F(ConnectListSearch, RowsShowTheStateAndKindOfEachScanner)
{
    struct Case { const wchar_t* name; const wchar_t* model; DWORD state; int kind; int status; UINT text; int image; };
    // The reported state is mostly taken over as the row's status; state 4 becomes 1 and state 10
    // becomes 2. The image depends on the kind and on whether the status is 1: kind 1 has 1 or 2,
    // kind 2 has 10 or 11, and kind 3 has 0 or 3.
    const Case cases[] = {
        { L"Desk free", kDesk, 1, 1, 1, IDS_LIST_CAN_CONNECT, 1 },
        { L"Mobile free", kMobile, 1, 2, 1, IDS_LIST_CAN_CONNECT, 10 },
        { L"Other free", kOther, 1, 3, 1, IDS_LIST_UNSUPPORTED, 0 },
        { L"Desk in use", kDesk, 2, 1, 2, IDS_LIST_IN_USE, 2 },
        { L"Mobile held here", kMobile, 10, 2, 2, IDS_LIST_IN_USE, 11 },
        { L"Other in use", kOther, 2, 3, 2, IDS_LIST_UNSUPPORTED, 3 },
        { L"Desk firmware", kDesk, 5, 1, 5, IDS_LIST_FIRMWARE, 2 },
        { L"Other firmware", kOther, 5, 3, 5, IDS_LIST_UNSUPPORTED, 3 },
        { L"Mobile setup tool", kMobile, 8, 2, 8, IDS_LIST_SETUP_TOOL, 11 },
        { L"Desk manager", kDesk, 9, 1, 9, IDS_LIST_IN_USE, 2 },
        { L"Mobile mode 4", kMobile, 4, 2, 1, IDS_LIST_CAN_CONNECT, 10 },
    };
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    std::vector<DEVINFO_EX> answers;
    // Host 10 + i gives each scanner an address of its own; the tooltip check below rebuilds it
    // from the same index.
    for (int i = 0; i < n; ++i) answers.push_back(Dev(cases[i].name, cases[i].model, 10 + i, cases[i].state));
    // A second reply from the first address adds no row.
    answers.push_back(Dev(L"Desk again", kDesk, 10, 1));
    Answer(answers);
    Run({ Listed, [&](CDlgConnect& dlg) {
        // One row more than scanners: the row for other scanners is in the list but not in the
        // device count.
        EXPECT_EQ(n + 1, dlg.m_CListWifi.GetItemCount());
        EXPECT_EQ(n, dlg.m_nDevCount);
        // Bounded by the actual row count too, so a list that came out short fails the count above
        // without rows being read that do not exist.
        for (int i = 0; i < n && i < dlg.m_CListWifi.GetItemCount(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(Utf8(c.name));
            Shown r = RowAt(dlg, i);
            EXPECT_EQ(c.name, r.text);
            EXPECT_EQ(c.image, r.image);
            EXPECT_EQ(c.kind, r.item.nKind);
            EXPECT_EQ(c.status, r.item.nStatus);
            EXPECT_EQ(0, r.item.nConnected);
            EXPECT_EQ(std::wstring(Str(c.text)), r.item.szStatus);
            std::wstring none(Str(IDS_LIST_NOT_CONNECTED));
            // A scanner that is not connected has the same placeholder text for its signal and its
            // firmware.
            EXPECT_EQ(Tip(c.name, c.text, IpText(10 + i), none, none), r.item.szToolTip);
            // Nothing is connected: the first row that can connect is selected.
            EXPECT_EQ(i == 0, r.selected);
        }
        Shown other = RowAt(dlg, n);
        EXPECT_EQ(std::wstring(Str(IDS_LIST_OTHER)), other.text);
        EXPECT_EQ(1, other.image);
        // Status 99 marks the row for other scanners; none of the scanners above has it.
        EXPECT_EQ(99, other.item.nStatus);
        EXPECT_EQ(1, other.item.nKind);
        EXPECT_EQ(0, dlg.m_CListWifi.GetSelectionMark());
        // The other model's button reads Details.
        Select(dlg, 2);
        EXPECT_EQ(std::wstring(Str(IDS_BTN_DETAILS)), Text(RowButton(dlg)));
        return true;
    } });
    // One broadcast search, cancelled once the answers were in.
    EXPECT_EQ((std::vector<std::string>{ "VtCtlSearchScannerExN 0 0.0.0.0" }), Recorded("VtCtlSearchScannerExN"));
}

TEST_F(ConnectListSearch, ConnectedRowShowsItsSignalAndFirmware)
{
    struct Case { const wchar_t* model; DWORD level; UINT signal; int image; };
    // Levels 3, 2 and 1 run from strong to weak, and 0 is shown as weak like 1. Level 16 means no
    // signal and has image 12 for both kinds.
    const Case cases[] = {
        { kDesk, 3, IDS_SIGNAL_STRONG, 4 },  { kDesk, 2, IDS_SIGNAL_MEDIUM, 5 },  { kDesk, 1, IDS_SIGNAL_WEAK, 6 },
        { kDesk, 16, IDS_SIGNAL_NONE, 12 },  { kMobile, 3, IDS_SIGNAL_STRONG, 7 }, { kMobile, 2, IDS_SIGNAL_MEDIUM, 8 },
        { kMobile, 0, IDS_SIGNAL_WEAK, 9 },  { kMobile, 16, IDS_SIGNAL_NONE, 12 },
    };
    std::vector<std::function<bool(CDlgConnect&)>> steps = { Listed };
    // Each case becomes one step of a single run, so the same dialog is refreshed again and again
    // and old rows would be noticed. The case is captured by value.
    for (const Case& c : cases)
        steps.push_back([this, c](CDlgConnect& dlg) {
            SCOPED_TRACE(c.level);
            SCOPED_TRACE(Utf8(c.model));
            DEVINFO_EX held = Dev(L"Connected", c.model, 20, 2);
            m_app.m_bWifiConnect = TRUE;
            m_app.m_nConnectType = 1;
            m_app.m_DevInfo = held;
            m_app.m_WifiStatus.dwSignalLevel = c.level;
            // The same record is both the application's connected device and one of the answers,
            // so its address and MAC agree. The free scanner comes first to show that the
            // selection does not simply fall on the first row.
            Answer({ Dev(L"Free", kDesk, 21, 1), held });
            Refresh(dlg);
            // The free scanner, the connected one and the row for other scanners.
            EXPECT_EQ(3, dlg.m_CListWifi.GetItemCount());
            Shown free = RowAt(dlg, 0), row = RowAt(dlg, 1);
            // While connected only the connected row is selected.
            EXPECT_FALSE(free.selected);
            EXPECT_TRUE(row.selected);
            EXPECT_EQ(1, dlg.m_CListWifi.GetSelectionMark());
            EXPECT_EQ(1, row.item.nConnected);
            EXPECT_EQ(2, row.item.nStatus);
            EXPECT_EQ(c.image, row.image);
            EXPECT_EQ(std::wstring(Str(IDS_LIST_CONNECTED)), row.item.szStatus);
            // The firmware is the four revision bytes alone.
            EXPECT_EQ(Tip(L"Connected", IDS_LIST_CONNECTED, IpText(20), std::wstring(Str(c.signal)), L"0A1B"),
                      row.item.szToolTip);
            dlg.m_CListWifi.UpdateWindow();
            EXPECT_TRUE(IsWindowVisible(RowButton(dlg)));
            EXPECT_EQ(std::wstring(Str(IDS_BTN_DISCONNECT)), Text(RowButton(dlg)));
            return true;
        });
    Run(steps);
}

TEST_F(ConnectListSearch, WithoutAnswersOnlyTheOtherRowAndAScannerConnectedByAddress)
{
    struct Case { const char* name; BOOL connected; int type; int rows; };
    // The connection type decides: type 2, connected by address, gets a row although the search
    // found nothing, while type 1 without an answer leaves just the row for other scanners.
    const Case cases[] = {
        { "not connected", FALSE, 0, 1 },
        { "connected from the list", TRUE, 1, 1 },
        { "connected by address", TRUE, 2, 2 },
    };
    std::vector<std::function<bool(CDlgConnect&)>> steps = { Listed };
    for (const Case& c : cases)
        steps.push_back([this, c](CDlgConnect& dlg) {
            SCOPED_TRACE(c.name);
            m_app.m_bWifiConnect = c.connected;
            m_app.m_nConnectType = c.type;
            // The state here is 1, yet the row must show status 2: a connected scanner counts as
            // in use.
            m_app.m_DevInfo = Dev(L"By address", kDesk, 30, 1);
            // Put into the application's record on purpose, so that the check of the list's copy
            // below has something to find.
            wcscpy(m_app.m_DevInfo.szPassword, L"secret");
            Refresh(dlg);
            EXPECT_EQ(c.rows, dlg.m_CListWifi.GetItemCount());
            Shown last = RowAt(dlg, dlg.m_CListWifi.GetItemCount() - 1);
            EXPECT_EQ(99, last.item.nStatus);
            if (c.rows == 2) {
                Shown row = RowAt(dlg, 0);
                EXPECT_EQ(L"By address", row.text);
                EXPECT_EQ(1, row.item.nConnected);
                EXPECT_EQ(2, row.item.nStatus);
                EXPECT_TRUE(row.selected);
                // The list's copy carries no password.
                EXPECT_EQ(0, dlg.m_DevList[0].szPassword[0]);
            } else {
                // With no scanner listed, the selection falls on the row for other scanners.
                EXPECT_TRUE(last.selected);
            }
            return true;
        });
    Run(steps);
}

// A wrong password: 9016 only when the password was typed, then the password dialog again.
TEST_F(ConnectListSearch, WrongPasswordIsShownOnlyWhenItWasTyped)
{
    for (bool stored : { false, true }) {
        SCOPED_TRACE(stored ? "stored" : "typed");
        CmnSeamMsgBoxReset();
        // The two rounds use different hosts and names, so the password saved for one does not
        // answer for the other.
        DEVINFO_EX dev = Dev(stored ? L"Stored" : L"Typed", kDesk, stored ? 41 : 40, 1);
        if (stored) {
            // The password goes into a copy, so the record that the search answers with carries
            // none and the dialog has to find it in the history.
            DEVINFO_EX withPassword = dev;
            wcscpy(withPassword.szPassword, L"oldsecret");
            m_app.SavaPswdToDb(&withPassword);
        }
        Answer({ dev });
        // Makes the connect attempt fail with the code that the dialog is expected to treat as a
        // wrong password.
        SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", L"80211008");
        int asked = 0;
        HWND hLast = nullptr;
        std::vector<std::function<bool(CDlgConnect&)>> steps = {
            Listed,
            [&](CDlgConnect& dlg) {
                PostRowAction(dlg, 0);
                return true;
            },
            // The check before connecting finds the scanner.
            [&](CDlgConnect& dlg) {
                // The timer exists once the posted row action has run and started the check, so a
                // zero means to wait for another tick.
                if (!dlg.m_nCheckTimer) return false;
                // Posted, since its handler can lead into the modal password dialog, which later
                // steps must be able to reach.
                dlg.PostMessage(WM_TIMER, 234, 0);
                return true;
            },
        };
        if (!stored)
            steps.push_back([&](CDlgConnect&) {
                HWND h = FoundDialog(IDC_EDT_PSWD);
                if (!h) return false;
                ++asked;
                // The first dialog may still exist on the next tick. Its handle lets the next step
                // wait for a new one; in the stored round it stays null and the first password
                // dialog found is accepted.
                hLast = h;
                SetWindowTextW(GetDlgItem(h, IDC_EDT_PSWD), L"wrongpass");
                Click(h, IDC_BTN_CONNECT_PSWD_OK);
                return true;
            });
        // Refused: the dialog asks again; cancelled.
        steps.push_back([&](CDlgConnect&) {
            HWND h = FoundDialog(IDC_EDT_PSWD, hLast);
            if (!h) return false;
            ++asked;
            Click(h, IDC_BTN_CONNECT_PSWD_CANCEL);
            return true;
        });
        steps.push_back([&](CDlgConnect& dlg) {
            // The attempt is over when the dialog is enabled, no connect is running and no
            // password dialog is left; checking earlier could miss a box.
            if (!dlg.IsWindowEnabled() || m_app.IsConnectBusy() || FindThreadDialogWith(IDC_EDT_PSWD)) return false;
            std::vector<CMN_MSGBOX_RECORD> b = Boxes();
            // A refused stored password was not typed by the user, so the password dialog opens
            // without a message before it.
            EXPECT_EQ(stored ? 0u : 1u, b.size());
            if (!b.empty()) {
                EXPECT_EQ(UINT(IDS_MSG_WRONG_PASSWORD), b[0].nStringId);
                EXPECT_EQ(dlg.m_hWnd, b[0].hOwner);
                EXPECT_FALSE(b[0].bHelp);
            }
            EXPECT_FALSE(m_app.m_bWifiConnect);
            // No copy of a password is left in the dialog's records.
            EXPECT_EQ(0, dlg.m_DevList[0].szPassword[0]);
            EXPECT_EQ(0, m_app.m_DevInfo.szPassword[0]);
            return true;
        });
        Run(steps);
        // Typed: once for the password and once more after the refusal. Stored: just the once
        // after the refusal.
        EXPECT_EQ(stored ? 1 : 2, asked);
        // The check was aimed at the scanner's address.
        std::vector<std::string> searches = Recorded("VtCtlSearchScannerExN");
        EXPECT_NE(searches.end(), std::find(searches.begin(), searches.end(),
                                            "VtCtlSearchScannerExN 1 " + Utf8(IpText(stored ? 41 : 40))));
        // The record file is removed so that the next round finds just its own searches in it.
        DeleteFileW(m_record.c_str());
    }
}

// The row for other scanners: the typed address is searched; found, the
// scanner is connected from the dialog's own copy; not found, 9019. The
// copies are wiped at the next refresh and at the end.
TEST_F(ConnectListSearch, AddressSearchConnectsTheAnswerOrSaysNotFound)
{
    struct Case { const char* name; bool answers; bool endAfter; };
    const Case cases[] = { { "not found", false, false }, { "found, then refresh", true, false }, { "found, then end", true, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmnSeamMsgBoxReset();
        DeleteFileW(m_record.c_str());
        // The list search finds nobody, so the row for other scanners is the one row of the list.
        Answer({});
        bool asked = false;
        std::vector<std::function<bool(CDlgConnect&)>> steps = {
            Listed,
            [&](CDlgConnect& dlg) {
                // Set after the list search has ended: the scanner can then be found by the
                // address search alone and is not already in the list.
                if (c.answers) Answer({ Dev(L"Far away", kMobile, 99, 1) });
                // The row for other scanners is the last one, whatever the number of scanners
                // above it.
                PostRowAction(dlg, dlg.m_CListWifi.GetItemCount() - 1);
                return true;
            },
            [&](CDlgConnect&) {
                HWND h = FoundDialog(IDC_IPADDRESS);
                if (!h) return false;
                SendMessageW(GetDlgItem(h, IDC_IPADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(198, 18, 0, 99));
                Click(h, IDC_BTN_CONNECT_IP_OK);
                return true;
            },
            [&](CDlgConnect& dlg) {
                if (!dlg.m_nIpSearchTimer) return false;
                EXPECT_EQ(L"198.18.0.99", std::wstring(dlg.m_strIp));
                // Ends the address search in this step. Without an answer the polls run until the
                // dialog gives up and reports that nothing was found.
                Polls(dlg, 233, dlg.m_nIpSearchTimer);
                return true;
            },
        };
        if (c.answers) {
            steps.push_back([&](CDlgConnect& dlg) {
                if (!dlg.m_nCheckTimer) return false;
                dlg.PostMessage(WM_TIMER, 234, 0);
                return true;
            });
            steps.push_back([&](CDlgConnect& dlg) {
                HWND h = FoundDialog(IDC_EDT_PSWD);
                if (!h) return false;
                asked = true;
                // The record in the connect attempt is the dialog's own copy of the answer.
                EXPECT_EQ(&dlg.m_IpDev, dlg.m_pSelectedDev);
                // Host 99 is 0x63 and stands in the top byte of the address.
                EXPECT_EQ(0x630012C6u, dlg.m_IpDev.dwIpAddress);
                // The type is already 2 while the password is being asked, before any connection
                // exists.
                EXPECT_EQ(2, m_app.m_nConnectType);
                Click(h, IDC_BTN_CONNECT_PSWD_CANCEL);
                return true;
            });
        }
        steps.push_back([&](CDlgConnect& dlg) {
            if (!dlg.IsWindowEnabled() || FindThreadDialogWith(IDC_EDT_PSWD)) return false;
            std::vector<CMN_MSGBOX_RECORD> b = Boxes();
            if (!c.answers) {
                EXPECT_EQ(1u, b.size());
                if (!b.empty()) {
                    EXPECT_EQ(UINT(IDS_MSG_IP_NOT_FOUND), b[0].nStringId);
                    EXPECT_EQ(dlg.m_hWnd, b[0].hOwner);
                    EXPECT_STREQ(L"nelo_win_msg_03_005", b[0].szHelpTopic);
                }
                return true;
            }
            EXPECT_TRUE(b.empty());
            // The copy outlives the cancelled attempt. This check gives the later ones their
            // meaning, since a record that was empty all along would pass them too.
            EXPECT_FALSE(AllZero(&dlg.m_IpDev, sizeof dlg.m_IpDev));
            // Leaves the filled copy in place, so that in this case it is the end of the dialog
            // that has to wipe it.
            if (c.endAfter) return true;
            Answer({});
            Refresh(dlg);
            EXPECT_TRUE(AllZero(dlg.m_DevList, sizeof dlg.m_DevList));
            EXPECT_TRUE(AllZero(&dlg.m_IpDev, sizeof dlg.m_IpDev));
            return true;
        });
        // Runs once DoModal has returned, for all three cases, with or without a refresh before.
        Run(steps, [&](CDlgConnect& dlg) {
            EXPECT_TRUE(AllZero(dlg.m_DevList, sizeof dlg.m_DevList));
            EXPECT_TRUE(AllZero(&dlg.m_IpDev, sizeof dlg.m_IpDev));
            EXPECT_EQ(0, dlg.m_nDevCount);
        });
        EXPECT_EQ(c.answers, asked);
        std::vector<std::string> searches = Recorded("VtCtlSearchScannerExN");
        EXPECT_NE(searches.end(), std::find(searches.begin(), searches.end(), "VtCtlSearchScannerExN 1 198.18.0.99"));
    }
}

// A switch from the connected scanner to another first releases the
// connected one. A suspend or a console disconnect while that release is
// under way, or after it ended but before the dialog has heard of it, ends
// the switch: no connect follows, and the dialog lists the scanners again.
// (Before, the chosen scanner was reserved and marked connected once the
// release ended.)
TEST_F(ConnectListSearch, SuspendDuringTheReleaseOfASwitchEndsTheSwitch)
{
    auto gate = reinterpret_cast<void (*)(HANDLE)>(
        GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInSetReleaseGate"));
    ASSERT_NE(nullptr, gate);
    struct Case { const char* what; UINT msg; WPARAM wParam; bool afterRelease; };
    // The first two cases interrupt while the release still waits at the gate. The third lets it
    // end first and interrupts before the dialog has taken the message about it.
    const Case cases[] = {
        { "system suspend", WM_POWERBROADCAST, PBT_APMSUSPEND, false },
        { "console disconnect", WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, false },
        { "system suspend once the release has ended", WM_POWERBROADCAST, PBT_APMSUSPEND, true },
    };
    // A connect would reserve the chosen scanner at once, with the password of its history.
    SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", L"0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CmnSeamMsgBoxReset();
        DeleteFileW(m_record.c_str());
        DEVINFO_EX held = Dev(L"Connected", kDesk, 60, 2), chosen = Dev(L"Chosen", kDesk, 61, 1);
        DEVINFO_EX withPassword = chosen;
        wcscpy(withPassword.szPassword, L"secret");
        // With a password in the history no password dialog would stop a switch that went on; it
        // would run straight to the create call, which the record would show.
        m_app.SavaPswdToDb(&withPassword);
        m_app.m_bWifiConnect = TRUE;
        m_app.m_nConnectState = 3;
        m_app.m_nConnectType = 1;
        m_app.m_DevInfo = held;
        Answer({ held, chosen });
        // A manual-reset event stays set once it is set, so the second SetEvent in the case that
        // opened the gate early changes nothing.
        HANDLE hGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        gate(hGate);
        INT_PTR r = Run({ Listed,
                          [&](CDlgConnect& dlg) {
                              PostRowAction(dlg, 1);
                              return true;
                          },
                          // The check before connecting finds the chosen scanner.
                          [&](CDlgConnect& dlg) {
                              if (!dlg.m_nCheckTimer) return false;
                              dlg.PostMessage(WM_TIMER, 234, 0);
                              return true;
                          },
                          // The release of the connected scanner waits at the gate.
                          [&](CDlgConnect& dlg) {
                              if (!m_app.IsConnectBusy()) return false;
                              // 2 is the mode of a switch, so the busy state is the release that
                              // precedes a connect and not a plain disconnect.
                              EXPECT_EQ(2, dlg.m_nConnectMode);
                              if (c.afterRelease) {
                                  // The task's end waits for this thread to take the message it sends.
                                  SetEvent(hGate);
                                  // Returns as soon as another thread has sent this one a message,
                                  // without delivering it. The release has then ended but the
                                  // dialog does not know yet, which is the moment this case needs.
                                  EXPECT_EQ(DWORD(WAIT_OBJECT_0),
                                            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20000, QS_SENDMESSAGE));
                                  EXPECT_FALSE(m_app.IsConnectBusy());
                              }
                              // A message sent within the same thread goes straight to the window
                              // procedure, so the dialog handles it ahead of the worker's message
                              // that is still waiting.
                              dlg.SendMessage(c.msg, c.wParam, 0);
                              // In the first two cases the release may end just now, after the
                              // interruption was handled.
                              SetEvent(hGate);
                              return true;
                          },
                          [&](CDlgConnect&) { return !m_app.IsConnectBusy(); },
                          Listed });
        gate(nullptr);
        CloseHandle(hGate);
        // The value passed by Run itself; a dialog that had ended on a connection of its own would
        // not have reached the last steps.
        EXPECT_EQ(IDCANCEL, r);
        // One release, and of the scanner that was connected: 0x3c is 60, the host of the held
        // one, while the chosen one has 61.
        EXPECT_EQ((std::vector<std::string>{ "VtCtlReleaseDeviceExN mode=1 marker=0 ip=0x3c0012c6" }),
                  Recorded("VtCtlReleaseDeviceExN"));
        EXPECT_TRUE(Recorded("VtCtlCreateDeviceExN").empty());
        EXPECT_FALSE(m_app.m_bWifiConnect);
        EXPECT_EQ(0, m_app.m_nConnectState);
        EXPECT_EQ(0u, m_app.m_DevInfo.dwIpAddress);
        // The user was told of the disconnect; the dialog adds no box of its own.
        EXPECT_TRUE(Boxes().empty());
        // The worker thread has to be finished before the next case sets the connection state
        // again.
        m_app.JoinQueueThreads();
        m_app.m_bWifiConnect = FALSE;
        m_app.m_nConnectState = 0;
    }
}

// While the preview shows a message box the dialog's ticks wait; the timer runs on.
TEST_F(ConnectListSearch, TicksWaitWhileThePreviewShowsABox)
{
    CDlgQorNelo main;
    CDlgPreview preview(nullptr);
    // A plain hidden window stands in for the preview's, so the preview object has a handle
    // without its real dialog being created.
    HWND hPreview = CreateWindowExW(0, L"STATIC", L"preview", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    preview.Attach(hPreview);
    main.m_pPreviewDlg = &preview;
    // The dialog reaches the preview's flag through the application's main dialog, so both
    // pointers have to be in place before Run.
    m_app.m_pDlgMain = &main;
    Answer({ Dev(L"Desk", kDesk, 50, 1) });
    Run({ [&](CDlgConnect& dlg) {
              // Waits until the refresh has started its search; before that there are no ticks to
              // hold back.
              if (!dlg.m_nSearchTimer) return false;
              preview.m_bMsgBoxShown = TRUE;
              for (int i = 0; i < 3; ++i) dlg.SendMessage(WM_TIMER, 231, 0);
              // Three ticks came and none was counted, so waiting does not use up the polls that a
              // search is allowed. The timer must still exist, or the search would not resume.
              EXPECT_EQ(0, dlg.m_nPollCount);
              EXPECT_NE(0u, dlg.m_nSearchTimer);
              EXPECT_EQ(0, dlg.m_CListWifi.GetItemCount());
              preview.m_bMsgBoxShown = FALSE;
              // The first tick after the box has gone is counted and brings in the answer.
              dlg.SendMessage(WM_TIMER, 231, 0);
              EXPECT_EQ(1, dlg.m_nPollCount);
              EXPECT_EQ(1, dlg.m_CListWifi.GetItemCount());
              return true;
          },
          Listed });
    // The pointers lead to local objects, so they are cleared before those go out of scope.
    m_app.m_pDlgMain = nullptr;
    main.m_pPreviewDlg = nullptr;
    // The window was created by the test, so it is taken out of the object first and then
    // destroyed here, once.
    preview.Detach();
    DestroyWindow(hPreview);
}

TEST_F(ConnectList, SizesFollowTheScreenDpi)
{
    struct Case { int dpi; ConnectListMetrics m; };
    // Values in the order item height, icon, button width, button height, column width. Sizes grow
    // with dpi / 96 and fractions are cut: a button height of 25 gives 31.25 at 120 dpi, so 31,
    // and 37.5 at 144 dpi, so 37.
    const Case cases[] = {
        { 96, { 36, 32, 80, 25, 360 } },
        { 120, { 45, 40, 100, 31, 450 } },
        { 144, { 54, 48, 120, 37, 540 } },
    };
    for (const Case& c : cases) {
        ConnectListMetrics m = ConnectListMetrics::FromDpi(c.dpi);
        EXPECT_EQ(c.m.nItemHeight, m.nItemHeight) << c.dpi;
        EXPECT_EQ(c.m.nIconSize, m.nIconSize) << c.dpi;
        EXPECT_EQ(c.m.nButtonWidth, m.nButtonWidth) << c.dpi;
        EXPECT_EQ(c.m.nButtonHeight, m.nButtonHeight) << c.dpi;
        EXPECT_EQ(c.m.nColumnWidth, m.nColumnWidth) << c.dpi;
    }
    // The dialog at this screen's dpi.
    HDC hdc = GetDC(nullptr);
    // Computed outside the dialog from the screen's real dpi, so the checks hold on a machine with
    // any scaling.
    ConnectListMetrics m = ConnectListMetrics::FromDpi(GetDeviceCaps(hdc, LOGPIXELSX));
    ReleaseDC(nullptr, hdc);
    Run({ [&](CDlgConnect& dlg) { return CmnSeamMsgBoxGetCount() > 0; }, [&](CDlgConnect& dlg) {
        CConnectListCtrl& list = dlg.m_CListWifi;
        AddRow(dlg, L"Desk 01", 1, 1, 0, 1);
        Select(dlg, 0);
        EXPECT_EQ(m.nColumnWidth, list.GetColumnWidth(0));
        CRect rc;
        list.GetItemRect(0, &rc, LVIR_BOUNDS);
        EXPECT_EQ(m.nItemHeight, rc.Height());
        int cx = 0, cy = 0;
        ImageList_GetIconSize(dlg.m_ImageList.GetSafeHandle(), &cx, &cy);
        EXPECT_EQ(m.nIconSize, cx);
        EXPECT_EQ(m.nIconSize, cy);
        // Images 0 to 12; the rows use 12 for a connection without signal, so the list needs all
        // 13.
        EXPECT_EQ(13, ImageList_GetImageCount(dlg.m_ImageList.GetSafeHandle()));
        CRect rcBtn;
        GetWindowRect(RowButton(dlg), &rcBtn);
        EXPECT_EQ(m.nButtonWidth, rcBtn.Width());
        EXPECT_EQ(m.nButtonHeight, rcBtn.Height());
        // The controls lie inside the dialog and apart; the column fits the list.
        CRect client;
        dlg.GetClientRect(&client);
        const int ids[] = { IDC_STATIC_CONNECT_GUIDE, IDC_LST_CONNECT, IDC_BTN_CONNECT_REFRESH, IDC_BTN_CONNECT_CLOSE,
                            IDC_BTN_CONNECT_HELP };
        std::vector<CRect> rects;
        for (int id : ids) {
            CRect r;
            ::GetWindowRect(::GetDlgItem(dlg.m_hWnd, id), &r);
            dlg.ScreenToClient(&r);
            EXPECT_TRUE(Inside(client, r)) << id;
            // Each control is compared with those taken before it, which covers each pair once.
            for (const CRect& o : rects) {
                RECT x;
                // IntersectRect reports an overlap when the common area is not empty, so controls
                // that merely touch pass.
                EXPECT_FALSE(::IntersectRect(&x, &o, &r)) << id;
            }
            rects.push_back(r);
        }
        CRect rcList;
        list.GetClientRect(&rcList);
        // A column no wider than the client area needs no horizontal scroll bar.
        EXPECT_LE(m.nColumnWidth, rcList.Width());
        return true;
    } });
}

// After a scroll the row button is on the selected row or hidden, never over another row.
TEST_F(ConnectList, ScrollingNeverLeavesTheButtonOverAnotherRow)
{
    struct Case { const char* name; UINT msg; WPARAM wParam; int times; };
    const Case cases[] = {
        { "wheel", WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 1 },
        { "line", WM_VSCROLL, SB_LINEDOWN, 2 },
        { "page", WM_VSCROLL, SB_PAGEDOWN, 1 },
    };
    Run({ [&](CDlgConnect& dlg) { return CmnSeamMsgBoxGetCount() > 0; }, [&](CDlgConnect& dlg) {
        CConnectListCtrl& list = dlg.m_CListWifi;
        // Fourteen rows of 36 pixels at 96 dpi make 504 pixels, more than the list shows at once,
        // so there is something to scroll.
        for (int i = 0; i < 14; ++i) AddRow(dlg, (L"Desk " + std::to_wstring(i)).c_str(), 1, 1, 0, 1);
        HWND hBtn = RowButton(dlg);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Undoes the scroll of the case before, so each case starts from the top with row 1 in
            // view.
            list.EnsureVisible(0, FALSE);
            Select(dlg, 1);
            EXPECT_TRUE(IsWindowVisible(hBtn));
            // The wheel message carries screen coordinates, unlike other mouse messages, so the
            // middle of the list is taken from its screen rectangle.
            CRect rcList;
            list.GetWindowRect(&rcList);
            for (int i = 0; i < c.times; ++i)
                list.SendMessage(c.msg, c.wParam,
                                 c.msg == WM_MOUSEWHEEL ? MAKELPARAM((rcList.left + rcList.right) / 2, (rcList.top + rcList.bottom) / 2) : 0);
            list.UpdateWindow();
            // Makes sure that the list did scroll; without it the button checks would pass on a
            // list that had not moved.
            EXPECT_GT(list.SendMessage(LVM_GETTOPINDEX), 0);
            // A hidden button is a valid result. When it does show, it has to lie fully within the
            // selected row at that row's new place.
            if (IsWindowVisible(hBtn)) {
                CRect rcRow, rcBtn;
                list.GetItemRect(1, &rcRow, LVIR_BOUNDS);
                GetWindowRect(hBtn, &rcBtn);
                list.ScreenToClient(&rcBtn);
                EXPECT_TRUE(Inside(rcRow, rcBtn));
            }
            // Back at the top the button is on its row again.
            list.EnsureVisible(0, FALSE);
            // Has the whole list drawn again and not just the part uncovered by the scroll, so the
            // selected row is painted before the button is checked.
            list.Invalidate();
            list.UpdateWindow();
            EXPECT_TRUE(IsWindowVisible(hBtn));
        }
        return true;
    } });
}

}  // namespace
