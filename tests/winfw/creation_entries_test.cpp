// Dialogs that lay out their own children: the object is attached when the
// window is created, and the creation, sizing, colour, drag-icon and
// activation entries reach its map.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "framework/FrameworkWin.h"
#include "winfw_test.h"

namespace {

// Drives dialogs through real window creation and sent messages, and checks that the handlers in
// their message map run in the right order and that their answers travel back to the sender.
// CLayoutDlg writes its creation steps into the shared g_seen and keeps the last colour and
// activation arguments in members, which the tests compare afterwards. A test that reads g_seen
// clears it before it creates its dialog. The last test checks a combo box wrapper attached to a
// plain window.
std::vector<std::string> g_seen;

class CLayoutDlg : public CDialog {
public:
    // The argument becomes the return value of OnCreate: 0 lets the creation go on, -1 refuses it.
    explicit CLayoutDlg(int nCreateResult = 0) : CDialog(IDD_TEST_FORM), m_nCreateResult(nCreateResult) {}
    int m_nCreateResult;
    CBrush m_brEdit{RGB(1, 2, 3)};
    CBrush m_brStatic{RGB(4, 5, 6)};
    // 99 is no CTLCOLOR_ kind (0 to 6), so a handler that was not reached shows up in the
    // comparison. m_nActivate starts at 99 for the same reason.
    UINT m_nLastKind = 99;
    HWND m_hLastCtl = nullptr;
    // Not a real icon: the value is merely passed through WM_QUERYDRAGICON and compared, and must
    // not be drawn or destroyed.
    HICON m_hDragIcon = reinterpret_cast<HICON>(static_cast<INT_PTR>(0x1234));
    UINT m_nActivate = 99;

protected:
    BOOL OnInitDialog() override
    {
        g_seen.push_back("init");
        return CDialog::OnInitDialog();
    }
    afx_msg int OnCreate(LPCREATESTRUCTW pcs)
    {
        g_seen.push_back("create");
        // The base class goes first, and its refusal wins over the result this object was given.
        if (CDialog::OnCreate(pcs) == -1) return -1;
        return m_nCreateResult;
    }
    afx_msg void OnSize(UINT, int cx, int cy)
    {
        // The comparison is turned into a number: "size 1" when both sides are positive, "size 0"
        // otherwise.
        g_seen.push_back("size " + std::to_string(cx > 0 && cy > 0));
    }
    afx_msg void OnSizing(UINT fwSide, LPRECT pRect)
    {
        // Never narrower than 300: the dragged edge gives way.
        if (pRect->right - pRect->left < 300) {
            if (fwSide == WMSZ_LEFT) pRect->left = pRect->right - 300;
            else pRect->right = pRect->left + 300;
        }
    }
    // Edit and static controls get this dialog's own brushes, which stay owned by the members.
    // Other kinds go to the base class after their arguments have been recorded.
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
    {
        m_nLastKind = nCtlColor;
        m_hLastCtl = pWnd ? pWnd->m_hWnd : nullptr;
        if (nCtlColor == CTLCOLOR_EDIT) return m_brEdit;
        if (nCtlColor == CTLCOLOR_STATIC) {
            pDC->SetBkMode(TRANSPARENT);
            return m_brStatic;
        }
        return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    }
    afx_msg HCURSOR OnQueryDragIcon() { return static_cast<HCURSOR>(m_hDragIcon); }
    afx_msg void OnActivate(UINT nState, CWnd* pOther, BOOL bMinimized)
    {
        m_nActivate = nState;
        CDialog::OnActivate(nState, pOther, bMinimized);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLayoutDlg, CDialog)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_SIZING()
    ON_WM_CTLCOLOR()
    ON_WM_QUERYDRAGICON()
    ON_WM_ACTIVATE()
END_MESSAGE_MAP()

TEST(CreationEntries, CreateAndFirstSizeComeBeforeInitDialog)
{
    g_seen.clear();
    CLayoutDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_FORM));
    ASSERT_GE(g_seen.size(), 3u);
    EXPECT_EQ("create", g_seen[0]);
    // The first size arrives while the window is being created.
    auto init = std::find(g_seen.begin(), g_seen.end(), "init");
    ASSERT_NE(g_seen.end(), init);
    // The search ends at "init", so a size that comes later doesn't count.
    EXPECT_NE(g_seen.end(), std::find(g_seen.begin(), init, "size 1"));
    EXPECT_EQ(&dlg, CWnd::FromHandlePermanent(dlg.m_hWnd));
    dlg.DestroyWindow();
}

TEST(CreationEntries, RefusedCreationLeavesNoWindowAttached)
{
    g_seen.clear();
    CLayoutDlg dlg(-1);
    EXPECT_FALSE(dlg.Create(IDD_TEST_FORM));
    // When WM_CREATE answers -1, Windows destroys the window and the creation call returns null,
    // so the object must have let go of the handle by then.
    EXPECT_EQ(nullptr, dlg.m_hWnd);
    EXPECT_EQ(g_seen.end(), std::find(g_seen.begin(), g_seen.end(), "init"));
}

TEST(CreationEntries, ColoursSizingDragIconAndActivationReachTheMap)
{
    CLayoutDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_FORM));
    HWND hEdit = ::GetDlgItem(dlg.m_hWnd, IDC_TEST_EDIT);
    HDC hdc = ::GetDC(hEdit);
    // A null brush marks a kind that the base class answers; for it the test checks the arguments
    // and leaves the result open.
    struct { UINT msg; UINT kind; HBRUSH expected; } cases[] = {
        { WM_CTLCOLOREDIT, CTLCOLOR_EDIT, dlg.m_brEdit },
        { WM_CTLCOLORSTATIC, CTLCOLOR_STATIC, dlg.m_brStatic },
        { WM_CTLCOLORBTN, CTLCOLOR_BTN, nullptr },
        { WM_CTLCOLORDLG, CTLCOLOR_DLG, nullptr },
        { WM_CTLCOLORLISTBOX, CTLCOLOR_LISTBOX, nullptr },
        { WM_CTLCOLORSCROLLBAR, CTLCOLOR_SCROLLBAR, nullptr },
        { WM_CTLCOLORMSGBOX, CTLCOLOR_MSGBOX, nullptr },
    };
    for (auto& c : cases) {
        // The edit control's handle is sent with each kind, also where it doesn't fit, since the
        // test is about the message number becoming the right CTLCOLOR_ value.
        LRESULT r = ::SendMessageW(dlg.m_hWnd, c.msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hEdit));
        EXPECT_EQ(c.kind, dlg.m_nLastKind) << c.msg;
        EXPECT_EQ(hEdit, dlg.m_hLastCtl) << c.msg;
        if (c.expected) {
            EXPECT_EQ(reinterpret_cast<LRESULT>(c.expected), r) << c.msg;
        }
    }
    ::ReleaseDC(hEdit, hdc);

    RECT rc = { 100, 100, 200, 300 };
    ::SendMessageW(dlg.m_hWnd, WM_SIZING, WMSZ_LEFT, reinterpret_cast<LPARAM>(&rc));
    // The rectangle is 100 wide. Dragging the left edge moves that edge: 200 - 300 = -100, and the
    // right one stays.
    EXPECT_EQ(-100, rc.left);
    EXPECT_EQ(200, rc.right);
    // The handler changed the rectangle in place, so it is set again; now the right edge moves to
    // 100 + 300 = 400.
    rc = { 100, 100, 200, 300 };
    ::SendMessageW(dlg.m_hWnd, WM_SIZING, WMSZ_RIGHT, reinterpret_cast<LPARAM>(&rc));
    EXPECT_EQ(100, rc.left);
    EXPECT_EQ(400, rc.right);

    EXPECT_EQ(reinterpret_cast<LRESULT>(dlg.m_hDragIcon), ::SendMessageW(dlg.m_hWnd, WM_QUERYDRAGICON, 0, 0));
    ::SendMessageW(dlg.m_hWnd, WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0);
    EXPECT_EQ(UINT(WA_CLICKACTIVE), dlg.m_nActivate);
    dlg.DestroyWindow();
}

TEST(CreationEntries, ComboBoxEntriesCarryTheirData)
{
    CDialog dlg(IDD_TEST_PLAIN);
    ASSERT_TRUE(dlg.Create(IDD_TEST_PLAIN));
    HWND hCombo = ::CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100, dlg.m_hWnd,
                                    reinterpret_cast<HMENU>(77), nullptr, nullptr);
    CComboBox box;
    ASSERT_TRUE(box.Attach(hCombo));
    const wchar_t* texts[] = { L"b", L"a", L"c" };
    // The style has no CBS_SORT, so the strings keep the order b, a, c and their data is 10, 11,
    // 12. Index 2 therefore holds 12, and index 1 holds "a".
    for (int i = 0; i < 3; ++i) box.SetItemData(box.AddString(texts[i]), 10 + i);
    EXPECT_EQ(3, box.GetCount());
    box.SetCurSel(2);
    EXPECT_EQ(2, box.GetCurSel());
    EXPECT_EQ(DWORD_PTR(12), box.GetItemData(2));
    CString s;
    box.GetLBText(1, s);
    EXPECT_STREQ(L"a", (LPCWSTR)s);
    // Destroying the dialog destroys the combo box with it, so the wrapper gives up the handle
    // first.
    box.Detach();
    dlg.DestroyWindow();
}

}  // namespace
