// The scanner list dialog and its list control in this process, with the
// network seam down so that no search leaves the machine: the empty list of
// a refresh without network, then rows put in by the test (the rows a search
// would give) for the drawing, the row button, the tooltip and the keys.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/ConnectListCtrl.h"
#include "app/DlgConnect.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "framework/FrameworkWin.h"
#include "app_test_util.h"

using namespace apptest;

namespace {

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

CString Str(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

class ConnectList : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = { sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES };
        InitCommonControlsEx(&icc);
    }
    void SetUp() override
    {
        m_dir = MakeTempFolder(L"connlist");
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        CmnSeamSetNetworkAlive(0);
        for (const wchar_t* c : { L"DlgConnectClass", L"DlgConnectProgressClass" }) m_app.RegistClass(c);
        m_app.m_nThreadID = GetCurrentThreadId();
    }
    void TearDown() override
    {
        CmnSeamSetNetworkAlive(-1);
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetLogFolder(nullptr);
    }

    // Runs the dialog; each step on a 20 ms tick until it returns true.
    INT_PTR Run(std::vector<std::function<bool(CDlgConnect&)>> steps)
    {
        CDlgConnect dlg;
        size_t next = 0;
        DWORD start = GetTickCount();
        TimerDriver driver([&]() {
            if (!dlg.m_hWnd || !IsWindowVisible(dlg.m_hWnd)) return false;
            if (next < steps.size()) {
                if (steps[next](dlg)) ++next;
                if (GetTickCount() - start > 30000) {
                    ADD_FAILURE() << "step " << next << " did not finish";
                    next = steps.size();
                }
                return false;
            }
            if (dlg.m_hWnd) dlg.EndDialog(IDCANCEL);
            return true;
        });
        INT_PTR r = dlg.DoModal();
        EXPECT_EQ(steps.size(), next);
        return r;
    }

    // A row as a search would make it: name, kind, status, connected.
    static CONNECT_ITEM* AddRow(CDlgConnect& dlg, const wchar_t* name, int kind, int status, int connected, int image)
    {
        CONNECT_ITEM* p = new CONNECT_ITEM();
        p->nKind = kind;
        p->nStatus = status;
        p->nConnected = connected;
        swprintf(p->szToolTip, 1040, L"スキャナ名:%s\r\n状態:x\r\nIPアドレス:198.18.0.2\r\n電波強度:強\r\nファームウェア版数:0100", name);
        int n = dlg.m_CListWifi.InsertItem(dlg.m_CListWifi.GetItemCount(), name, image);
        dlg.m_CListWifi.SetItemData(n, reinterpret_cast<DWORD_PTR>(p));
        return p;
    }
    static void Select(CDlgConnect& dlg, int n)
    {
        dlg.m_CListWifi.SetItemState(-1, 0, LVIS_SELECTED);
        dlg.m_CListWifi.SetItemState(n, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        dlg.m_CListWifi.SetSelectionMark(n);
        dlg.m_CListWifi.Invalidate();
        dlg.m_CListWifi.UpdateWindow();
    }
    static HWND RowButton(CDlgConnect& dlg) { return GetDlgItem(dlg.m_CListWifi.m_hWnd, IDC_BTN_CONNECT_ROW); }
    static std::wstring Text(HWND h)
    {
        wchar_t sz[256] = {};
        GetWindowTextW(h, sz, 256);
        return sz;
    }

    CQorNeloApp m_app;
    std::wstring m_dir;
};

TEST_F(ConnectList, NetworkDownGivesItsMessageAndAnEmptyList)
{
    HWND hDlg = nullptr;
    Run({ [&](CDlgConnect& dlg) {
        hDlg = dlg.m_hWnd;
        // The refresh posted at the start has run.
        return CmnSeamMsgBoxGetCount() > 0;
    }, [&](CDlgConnect& dlg) {
        EXPECT_EQ(0, dlg.m_CListWifi.GetItemCount());
        EXPECT_EQ(0, dlg.m_bOtherRow);
        EXPECT_TRUE(dlg.IsWindowEnabled());
        return true;
    } });
    std::vector<CMN_MSGBOX_RECORD> b = Boxes();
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
        AddRow(dlg, L"Desk 01", 1, 1, 0, 1);
        AddRow(dlg, L"Connected 02", 1, 2, 1, 4);
        AddRow(dlg, L"Busy 03", 2, 2, 0, 11);
        AddRow(dlg, L"Other 04", 3, 1, 0, 0);
        AddRow(dlg, L"Firmware 05", 1, 5, 0, 2);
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
            dlg.m_CListWifi.ScreenToClient(&rcBtn);
            EXPECT_EQ(dlg.m_CListWifi.m_nButtonWidth, rcBtn.Width());
            EXPECT_EQ(dlg.m_CListWifi.m_nButtonHeight, rcBtn.Height());
            EXPECT_EQ(rcRow.left + nColRight - dlg.m_CListWifi.m_nButtonWidth - 5, rcBtn.left);
            EXPECT_GE(rcBtn.top, rcRow.top);
            EXPECT_LE(rcBtn.bottom, rcRow.bottom);
        }
        // Rows are 36 pixels at 96 dpi.
        CRect rc;
        dlg.m_CListWifi.GetItemRect(0, &rc, LVIR_BOUNDS);
        EXPECT_EQ(dlg.m_CListWifi.m_nItemHeight, rc.Height());
        // A disabled dialog shows no button; nothing selected shows none.
        dlg.EnableWindow(FALSE);
        Select(dlg, 0);
        EXPECT_FALSE(IsWindowVisible(hBtn));
        dlg.EnableWindow(TRUE);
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
        HGDIOBJ hOld = ::SelectObject(dc, reinterpret_cast<HFONT>(list.SendMessage(WM_GETFONT)));
        int textLeft = list.m_nIconSize + 4;
        CString sel = CConnectListCtrl::FitText(&dc, name, list.TextWidth(&dc, TRUE));
        CString unsel = CConnectListCtrl::FitText(&dc, name, list.TextWidth(&dc, FALSE));
        CRect rcBtn;
        GetWindowRect(RowButton(dlg), &rcBtn);
        list.ScreenToClient(&rcBtn);
        EXPECT_EQ(L"...", std::wstring(sel.Right(3)));
        EXPECT_LE(textLeft + dc.GetTextExtent(sel).cx, rcBtn.left);
        EXPECT_GT(unsel.GetLength(), sel.GetLength());
        EXPECT_LE(textLeft + dc.GetTextExtent(unsel).cx, list.GetColumnWidth(0));
        EXPECT_GT(textLeft + dc.GetTextExtent(unsel).cx, rcBtn.left);
        // A short name stays whole.
        EXPECT_EQ(CString(L"Desk"), CConnectListCtrl::FitText(&dc, CString(L"Desk"), list.TextWidth(&dc, TRUE)));
        ::SelectObject(dc, hOld);
        return true;
    } });
}

TEST_F(ConnectList, ColumnDividerKeepsItsWidth)
{
    Run({ [&](CDlgConnect& dlg) { return CmnSeamMsgBoxGetCount() > 0; }, [&](CDlgConnect& dlg) {
        CConnectListCtrl& list = dlg.m_CListWifi;
        int w = list.GetColumnWidth(0);
        HWND hHeader = reinterpret_cast<HWND>(list.SendMessage(LVM_GETHEADER));
        for (UINT code : { UINT(HDN_BEGINTRACKW), UINT(HDN_BEGINTRACKA), UINT(HDN_DIVIDERDBLCLICKW),
                           UINT(HDN_DIVIDERDBLCLICKA) }) {
            NMHEADERW nm = {};
            nm.hdr.hwndFrom = hHeader;
            nm.hdr.idFrom = GetDlgCtrlID(hHeader);
            nm.hdr.code = code;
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
        CmnSeamMsgBoxReset();
        hList = dlg.m_CListWifi.m_hWnd;
        AddRow(dlg, L"Busy 01", 1, 2, 0, 2);
        Select(dlg, 0);
        dlg.m_CListWifi.SetFocus();
        MSG msg = { hList, WM_SYSKEYDOWN, 'C', 0 };
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_MENU] = 0x80;
        SetKeyboardState(keys);
        dlg.PreTranslateMessage(&msg);
        EXPECT_EQ(0, CmnSeamMsgBoxGetCount());
        msg.wParam = 'E';
        dlg.PreTranslateMessage(&msg);
        keys[VK_MENU] = 0;
        SetKeyboardState(keys);
        // Details of a scanner in use elsewhere: 9076 owned by the list.
        std::vector<CMN_MSGBOX_RECORD> b = Boxes();
        EXPECT_EQ(1u, b.size());
        if (!b.empty()) {
            EXPECT_EQ(UINT(IDS_MSG_IN_USE_ELSEWHERE), b[0].nStringId);
            EXPECT_EQ(hList, b[0].hOwner);
        }
        // Esc and Enter do nothing while the dialog is disabled.
        dlg.EnableWindow(FALSE);
        MSG esc = { hList, WM_KEYDOWN, VK_ESCAPE, 0 };
        EXPECT_TRUE(dlg.PreTranslateMessage(&esc));
        MSG ret = { hList, WM_KEYDOWN, VK_RETURN, 0 };
        EXPECT_TRUE(dlg.PreTranslateMessage(&ret));
        EXPECT_EQ(1, CmnSeamMsgBoxGetCount());
        EXPECT_TRUE(IsWindowVisible(dlg.m_hWnd));
        dlg.EnableWindow(TRUE);
        return true;
    } });
}

TEST_F(ConnectList, TooltipHasFiveLinesAndFollowsTheRow)
{
    Run({ [&](CDlgConnect& dlg) { return CmnSeamMsgBoxGetCount() > 0; }, [&](CDlgConnect& dlg) {
        CConnectListCtrl& list = dlg.m_CListWifi;
        CONNECT_ITEM* a = AddRow(dlg, L"Desk 01", 1, 1, 0, 1);
        CONNECT_ITEM* b = AddRow(dlg, L"Desk 02", 1, 1, 0, 1);
        auto tip = [&]() {
            wchar_t sz[1040] = {};
            TTTOOLINFOW ti = { sizeof ti };
            ti.hwnd = list.m_hWnd;
            ti.uId = 0;
            ti.lpszText = sz;
            list.m_ToolTip.SendMessage(TTM_GETTEXTW, 1040, reinterpret_cast<LPARAM>(&ti));
            return std::wstring(sz);
        };
        auto moveTo = [&](int row, int dx) {
            CRect rc;
            list.GetItemRect(row, &rc, LVIR_BOUNDS);
            list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(rc.left + 10 + dx, rc.top + 5));
        };
        moveTo(0, 0);
        EXPECT_EQ(std::wstring(a->szToolTip), tip());
        int lines = 1;
        for (wchar_t c : tip()) lines += c == L'\n';
        EXPECT_EQ(5, lines);
        // Within the same row the text is not set again.
        wcscpy(a->szToolTip, L"changed");
        moveTo(0, 20);
        EXPECT_NE(L"changed", tip());
        moveTo(1, 0);
        EXPECT_EQ(std::wstring(b->szToolTip), tip());
        return true;
    } });
}

}  // namespace
