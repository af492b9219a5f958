// Window layer: dispatch through message maps, reflection to controls, the
// application's command table, pre-translation in nested modal loops, modal
// owners, data exchange.
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>
#include "framework/FrameworkWin.h"
#include <commctrl.h>
#include "winfw_test.h"

namespace {

// Sends real and hand-made window messages to small dialogs and compares the handlers that ran, in
// order, with an expected trace. Handlers append a short word to the shared g_trace; a test clears
// it just before the step it measures and compares it right after. Together the tests follow a
// message from the control's own object to the dialog, its base classes and the application, and
// follow queued messages through nested modal loops. Others check which window owns and is
// disabled by a modal dialog, and how values move between members and controls. Tests that need a
// main window register one with AppMainWindow while they run.
std::vector<std::string> g_trace;

// The range covers three commands: 0x9000 has just the application's range handler, 0x9001 also
// has an update handler there, and 0x9002 is handled by CCommandDlg before the application is
// asked.
const UINT ID_TEST_FIRST = 0x9000;
const UINT ID_TEST_LAST = 0x9002;

// An application object with a command table of its own.
class CTestApp : public CWinApp {
protected:
    // The offset from the first id is traced, so 0x9001 shows as "app-range 1".
    afx_msg void OnRange(UINT nID) { g_trace.push_back("app-range " + std::to_string(nID - ID_TEST_FIRST)); }
    afx_msg void OnUpdateSecond(CCmdUI* pCmdUI)
    {
        g_trace.push_back("app-update " + std::to_string(pCmdUI->m_nID - ID_TEST_FIRST));
        // Disabling and checking together lets the menu test see both changes on one item.
        pCmdUI->Enable(FALSE);
        pCmdUI->SetCheck(1);
    }
    // This entry is a trap: its id belongs to a push button, and the command test expects a click
    // on that button not to arrive here.
    afx_msg void OnPush() { g_trace.push_back("app-push"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
    ON_COMMAND_RANGE(ID_TEST_FIRST, ID_TEST_LAST, OnRange)
    ON_UPDATE_COMMAND_UI(ID_TEST_FIRST + 1, OnUpdateSecond)
    ON_COMMAND(IDC_TEST_PUSH, OnPush)
END_MESSAGE_MAP()

CTestApp g_testApp;

// Names the main window for one scope. Declare it after the dialog it points to: it is then
// destroyed first, and the application holds no pointer to a dead object, even when an ASSERT
// leaves the test early.
struct AppMainWindow {
    explicit AppMainWindow(CWnd* p) { g_testApp.m_pMainWnd = p; g_testApp.m_nThreadID = GetCurrentThreadId(); }
    ~AppMainWindow() { g_testApp.m_pMainWnd = nullptr; }
};

// ---- dispatch order -------------------------------------------------------

class CBaseDlg : public CDialog {
public:
    explicit CBaseDlg(UINT id) : CDialog(id) {}
protected:
    afx_msg LRESULT OnApp1(WPARAM, LPARAM) { g_trace.push_back("base1"); return 1; }
    afx_msg LRESULT OnApp2(WPARAM, LPARAM) { g_trace.push_back("base2"); return 2; }
    // TRUE ends the search through the maps, and the 7 written to pResult becomes the answer of
    // WM_NOTIFY.
    afx_msg BOOL OnNotifyRange(UINT id, NMHDR*, LRESULT* pResult)
        { g_trace.push_back("base-notify " + std::to_string(id)); *pResult = 7; return TRUE; }
    afx_msg void OnPush() { g_trace.push_back("base-push"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBaseDlg, CDialog)
    ON_MESSAGE(WM_APP + 1, OnApp1)
    ON_MESSAGE(WM_APP + 2, OnApp2)
    ON_NOTIFY_EX_RANGE(NM_CLICK, 1000, 1010, OnNotifyRange)
    ON_BN_CLICKED(IDC_TEST_PUSH, OnPush)
END_MESSAGE_MAP()

class CDerivedDlg : public CBaseDlg {
public:
    CDerivedDlg() : CBaseDlg(IDD_TEST_FORM) {}
protected:
    afx_msg LRESULT OnApp1(WPARAM, LPARAM) { g_trace.push_back("derived1"); return 11; }
    // Declines the notifications of odd controls, which then reach the base.
    afx_msg BOOL OnNotifyRange(UINT id, NMHDR*, LRESULT*)
        { g_trace.push_back("derived-notify " + std::to_string(id)); return (id % 2) == 0; }
    afx_msg void OnCommandPush() { g_trace.push_back("derived-command"); }
    DECLARE_MESSAGE_MAP()
};
// The range 1002 to 1003 lies inside the base class's 1000 to 1010, so these two ids have
// candidates in both maps and show which one is asked first.
BEGIN_MESSAGE_MAP(CDerivedDlg, CBaseDlg)
    ON_MESSAGE(WM_APP + 1, OnApp1)
    ON_NOTIFY_EX_RANGE(NM_CLICK, 1002, 1003, OnNotifyRange)
END_MESSAGE_MAP()

TEST(MessageMap, DerivedThenBaseThenDefault)
{
    CDerivedDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_FORM));
    g_trace.clear();
    // Both classes have an entry for this message. The derived one answers 11 and the search
    // stops, so "base1" must be missing from the trace.
    EXPECT_EQ(11, dlg.SendMessage(WM_APP + 1));
    EXPECT_EQ(2, dlg.SendMessage(WM_APP + 2));
    // Not in any map: the dialog's default handling (0).
    EXPECT_EQ(0, dlg.SendMessage(WM_APP + 3));
    EXPECT_EQ((std::vector<std::string>{ "derived1", "base2" }), g_trace);

    // Id 1002 is taken by the derived class, and 1003 is declined there and goes on to the base.
    // 1005 lies outside the derived range and goes straight to the base; 1020 is in neither, so
    // nothing is traced and the result is 0.
    struct { UINT id; std::vector<std::string> trace; LRESULT result; } cases[] = {
        { 1002, { "derived-notify 1002" }, 0 },
        { 1003, { "derived-notify 1003", "base-notify 1003" }, 7 },
        { 1005, { "base-notify 1005" }, 7 },
        { 1020, {}, 0 },
    };
    for (auto& c : cases) {
        g_trace.clear();
        // The sender is a real control but the id is made up, since the range entries go by the
        // id.
        NMHDR nm = { dlg.GetDlgItem(IDC_TEST_EDIT)->m_hWnd, c.id, (UINT)NM_CLICK };
        LRESULT r = dlg.SendMessage(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&nm));
        EXPECT_EQ(c.trace, g_trace) << c.id;
        EXPECT_EQ(c.result, r) << c.id;
    }

    // A real click of a push button arrives as WM_COMMAND/BN_CLICKED.
    g_trace.clear();
    // BM_CLICK is sent, not posted, so the click has been handled and traced when the call
    // returns.
    dlg.GetDlgItem(IDC_TEST_PUSH)->SendMessage(BM_CLICK);
    EXPECT_EQ((std::vector<std::string>{ "base-push" }), g_trace);
    dlg.DestroyWindow();
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}

TEST(MessageMap, HandleMapKnowsAttachedWindowsOnly)
{
    CDerivedDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_FORM));
    EXPECT_EQ(&dlg, CWnd::FromHandlePermanent(dlg.m_hWnd));
    EXPECT_EQ(&dlg, CWnd::FromHandle(dlg.m_hWnd));
    HWND hEdit = ::GetDlgItem(dlg.m_hWnd, IDC_TEST_EDIT);
    // A child control has no object of its own until one is attached, so the permanent lookup
    // finds nothing. FromHandle then supplies a temporary wrapper, a plain CWnd that is no
    // CDialog.
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hEdit));
    CWnd* pTemp = CWnd::FromHandle(hEdit);
    ASSERT_NE(nullptr, pTemp);
    EXPECT_EQ(hEdit, pTemp->m_hWnd);
    EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CDialog)));
    EXPECT_FALSE(pTemp->IsKindOf(RUNTIME_CLASS(CDialog)));
    // The handle is kept aside because DestroyWindow clears the member. The lookup afterwards
    // shows that the map entry went with the window.
    HWND h = dlg.m_hWnd;
    dlg.DestroyWindow();
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(h));
}

// ---- pre-translation in a nested modal loop --------------------------------

class CTracedEdit : public CWnd {
public:
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // Just these two messages are traced; paint, focus or other traffic in the queue would
        // make the trace differ from run to run.
        if (pMsg->message == WM_APP + 5 || pMsg->message == WM_CHAR) g_trace.push_back("edit");
        // The base result must be passed on: a true result would end the walk before the dialogs
        // see the message.
        return CWnd::PreTranslateMessage(pMsg);
    }
};

class CInnerDlg : public CDialog {
public:
    CInnerDlg() : CDialog(IDD_TEST_PLAIN) {}
    CTracedEdit m_edit;
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_APP + 5 || pMsg->message == WM_CHAR) g_trace.push_back("inner");
        return CDialog::PreTranslateMessage(pMsg);
    }
protected:
    // This is where m_edit gets its window, so messages for the control pass through CTracedEdit.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_TEST_EDIT, m_edit); }
    BOOL OnInitDialog() override
    {
        // The base class runs the data exchange that attaches m_edit. Posting before it would use
        // a null handle, which puts the message in the thread's queue without a target window.
        CDialog::OnInitDialog();
        // Arrive through this loop's queue: a private message and a key.
        ::PostMessageW(m_edit.m_hWnd, WM_APP + 5, 0, 0);
        ::PostMessageW(m_edit.m_hWnd, WM_CHAR, L'x', 1);
        // Posted messages are taken out in order, so the closing message comes after the two
        // traced ones and the loop can't end before they have passed.
        PostMessage(WM_APP + 6);
        return TRUE;
    }
    afx_msg LRESULT OnDone(WPARAM, LPARAM) { EndDialog(IDOK); return 0; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CInnerDlg, CDialog)
    ON_MESSAGE(WM_APP + 6, OnDone)
END_MESSAGE_MAP()

class COuterDlg : public CDialog {
public:
    COuterDlg() : CDialog(IDD_TEST_FORM) {}
    // Kept apart from the outer result: the inner dialog ends with IDOK and the outer with
    // IDCANCEL, so a result that reaches the wrong loop is noticed.
    INT_PTR m_innerResult = 0;
    HWND m_innerOwner = nullptr;
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_APP + 5 || pMsg->message == WM_CHAR) g_trace.push_back("outer");
        return CDialog::PreTranslateMessage(pMsg);
    }
protected:
    // The inner dialog is started by a posted message, so it runs inside the outer dialog's modal
    // loop and not while the outer one is still being set up.
    BOOL OnInitDialog() override { CDialog::OnInitDialog(); PostMessage(WM_APP + 7); return TRUE; }
    afx_msg LRESULT OnRunInner(WPARAM, LPARAM)
    {
        CInnerDlg inner;
        m_innerResult = inner.DoModal();
        EndDialog(IDCANCEL);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COuterDlg, CDialog)
    ON_MESSAGE(WM_APP + 7, OnRunInner)
END_MESSAGE_MAP()

TEST(PreTranslate, FromChildControlUpToMainWindowInNestedLoop)
{
    COuterDlg outer;
    // The outer dialog is itself the main window here, which makes it the last stop of the inner
    // loop's pre-translation.
    AppMainWindow main(&outer);
    g_trace.clear();
    EXPECT_EQ(IDCANCEL, outer.DoModal());
    EXPECT_EQ(IDOK, outer.m_innerResult);
    // The private message passes the control, its dialog and the main window;
    // the key is taken by the inner dialog's dialog-key handling and stops there.
    EXPECT_EQ((std::vector<std::string>{ "edit", "inner", "outer", "edit", "inner" }), g_trace);
}

// ---- modal owner ------------------------------------------------------------

class COwnerProbe : public CDialog {
public:
    explicit COwnerProbe(CWnd* pParent = nullptr) : CDialog(IDD_TEST_PLAIN, pParent) {}
    HWND m_owner = nullptr;
    BOOL m_ownerEnabled = TRUE;
    BOOL m_mainEnabled = TRUE;
protected:
    // Owner and enabled states are read here because they hold just while the dialog is modal;
    // after DoModal returns, the windows are enabled again. The posted IDOK then closes the dialog
    // without a user.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_owner = ::GetWindow(m_hWnd, GW_OWNER);
        // A missing owner counts as enabled, so the tests that expect a disabled owner also fail
        // when there is none.
        m_ownerEnabled = m_owner ? ::IsWindowEnabled(m_owner) : TRUE;
        CWnd* pMain = AfxGetMainWnd();
        m_mainEnabled = pMain ? pMain->IsWindowEnabled() : TRUE;
        PostMessage(WM_COMMAND, IDOK);
        return TRUE;
    }
};

TEST(DoModal, OwnerIsMainWindowOrParentsTopLevelAndIsReEnabled)
{
    CDerivedDlg mainDlg;
    ASSERT_TRUE(mainDlg.Create(IDD_TEST_FORM));
    mainDlg.ShowWindow(SW_SHOW);
    AppMainWindow main(&mainDlg);

    COwnerProbe noParent;
    EXPECT_EQ(IDOK, noParent.DoModal());
    // With no parent given, the registered main window becomes the owner.
    EXPECT_EQ(mainDlg.m_hWnd, noParent.m_owner);
    EXPECT_FALSE(noParent.m_ownerEnabled);
    EXPECT_TRUE(mainDlg.IsWindowEnabled());

    // A child control as parent: the popup belongs to the control's dialog.
    COwnerProbe childParent(mainDlg.GetDlgItem(IDC_TEST_EDIT));
    EXPECT_EQ(IDOK, childParent.DoModal());
    EXPECT_EQ(mainDlg.m_hWnd, childParent.m_owner);
    EXPECT_FALSE(childParent.m_ownerEnabled);
    EXPECT_TRUE(mainDlg.IsWindowEnabled());

    // A popup of the main window is open: without a parent the new dialog
    // belongs to that popup (the last active one), and the main window is
    // disabled too.
    CDialog popup(IDD_TEST_PLAIN, &mainDlg);
    ASSERT_TRUE(popup.Create(IDD_TEST_PLAIN, &mainDlg));
    popup.ShowWindow(SW_SHOW);
    ::SetActiveWindow(popup.m_hWnd);
    COwnerProbe overPopup;
    EXPECT_EQ(IDOK, overPopup.DoModal());
    EXPECT_EQ(popup.m_hWnd, overPopup.m_owner);
    EXPECT_FALSE(overPopup.m_ownerEnabled);
    // The owner is the popup in this case, so the main window's state has to be recorded
    // separately.
    EXPECT_FALSE(overPopup.m_mainEnabled);
    // Both windows were disabled for this one dialog, and both must be enabled again once it is
    // closed.
    EXPECT_TRUE(popup.IsWindowEnabled());
    EXPECT_TRUE(mainDlg.IsWindowEnabled());
    // The popup goes first: destroying the main window would take its owned popup with it.
    popup.DestroyWindow();
    mainDlg.DestroyWindow();
}

TEST(DoModal, MissingTemplateFailsWithoutDisablingOwner)
{
    CDerivedDlg mainDlg;
    ASSERT_TRUE(mainDlg.Create(IDD_TEST_FORM));
    AppMainWindow main(&mainDlg);
    CDialog missing(4711);
    // The template can't be found, so no dialog appears. DoModal must report -1 and leave the main
    // window usable, as there is no dialog whose closing would enable it again.
    EXPECT_EQ(-1, missing.DoModal());
    EXPECT_TRUE(mainDlg.IsWindowEnabled());
    mainDlg.DestroyWindow();
}

// ---- data exchange and reflection ------------------------------------------

class CDrawnButton : public CButton {
public:
    int m_draws = 0;
    UINT m_lastAction = 0;
    // Nothing is painted; the count and the last action are enough to show that the owner-draw
    // message reached the control's object.
    void DrawItem(LPDRAWITEMSTRUCT p) override { ++m_draws; m_lastAction = p->itemAction; }
};

class CFormDlg : public CDialog {
public:
    CFormDlg() : CDialog(IDD_TEST_FORM) {}
    CString m_text;
    int m_check = 0;
    int m_number = 0;
    CDrawnButton m_drawn;
protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        // The button is attached in the same exchange that moves the values. UpdateData runs this
        // function again later, so it must also work when the button already has its window.
        DDX_Control(pDX, IDC_TEST_DRAWN, m_drawn);
        DDX_Text(pDX, IDC_TEST_EDIT, m_text);
        DDX_Check(pDX, IDC_TEST_CHECK, m_check);
        DDX_Text(pDX, IDC_TEST_NUMBER, m_number);
    }
};

TEST(DataExchange, MembersToControlsAndBack)
{
    CFormDlg dlg;
    dlg.m_text = L"初期値";
    dlg.m_check = BST_CHECKED;
    dlg.m_number = -42;
    ASSERT_TRUE(dlg.Create(IDD_TEST_FORM));   // OnInitDialog moves members to controls
    CString s;
    dlg.GetDlgItem(IDC_TEST_EDIT)->GetWindowText(s);
    EXPECT_STREQ(L"初期値", s.GetString());
    EXPECT_EQ(BST_CHECKED, ::SendDlgItemMessageW(dlg.m_hWnd, IDC_TEST_CHECK, BM_GETCHECK, 0, 0));
    dlg.GetDlgItem(IDC_TEST_NUMBER)->GetWindowText(s);
    // The integer overload of DDX_Text writes the number as decimal text, with its sign.
    EXPECT_STREQ(L"-42", s.GetString());
    // The permanent lookup shows that the exchange tied the member to the control's window, and
    // not just a temporary wrapper.
    EXPECT_EQ(&dlg.m_drawn, CWnd::FromHandlePermanent(::GetDlgItem(dlg.m_hWnd, IDC_TEST_DRAWN)));

    ::SetDlgItemTextW(dlg.m_hWnd, IDC_TEST_EDIT, L"変更");
    ::SendDlgItemMessageW(dlg.m_hWnd, IDC_TEST_CHECK, BM_SETCHECK, BST_UNCHECKED, 0);
    ::SetDlgItemTextW(dlg.m_hWnd, IDC_TEST_NUMBER, L"1234");
    // TRUE moves values from the controls to the members. The three controls were changed through
    // plain Win32 calls, so the members still hold the old values until this line.
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_STREQ(L"変更", dlg.m_text.GetString());
    EXPECT_EQ(BST_UNCHECKED, dlg.m_check);
    EXPECT_EQ(1234, dlg.m_number);
    dlg.DestroyWindow();
    // The button's window dies with its parent, and its object must drop the handle although
    // nobody called it directly.
    EXPECT_EQ(nullptr, dlg.m_drawn.m_hWnd);
}

// Message boxes of this thread are answered at once; their texts are kept.
class BoxAnswerer {
public:
    // The hook covers this thread alone and needs no module handle. Old texts are cleared first
    // because the list is static and outlives the object.
    BoxAnswerer() { s_texts.clear(); m_hHook = ::SetWindowsHookExW(WH_CBT, Hook, nullptr, ::GetCurrentThreadId()); }
    ~BoxAnswerer() { ::UnhookWindowsHookEx(m_hHook); }
    // Static because the hook callback gets no object pointer. Two answerers at the same time
    // would therefore share one list.
    static std::vector<std::wstring> s_texts;
private:
    static LRESULT CALLBACK Hook(int nCode, WPARAM wParam, LPARAM lParam)
    {
        // This code comes when any window of the thread is about to be activated, so the checks
        // below must pick out the message box.
        if (nCode == HCBT_ACTIVATE) {
            HWND hBox = reinterpret_cast<HWND>(wParam);
            std::wstring text;
            ::EnumChildWindows(hBox, [](HWND h, LPARAM p) -> BOOL {
                wchar_t cls[16] = {}, buf[256] = {};
                ::GetClassNameW(h, cls, 16);
                ::GetWindowTextW(h, buf, 256);
                auto* t = reinterpret_cast<std::wstring*>(p);
                // The longest static text wins. A box may also have a static control for its icon,
                // whose shorter or empty text must not replace the message.
                if (lstrcmpiW(cls, L"Static") == 0 && wcslen(buf) > t->size()) *t = buf;
                return TRUE;
            }, reinterpret_cast<LPARAM>(&text));
            // A window without a static text or without an owner gets no answer. IDOK is posted,
            // so the box handles it in its own message loop after the activation is finished.
            if (!text.empty() && ::GetWindow(hBox, GW_OWNER)) {
                s_texts.push_back(text);
                ::PostMessageW(hBox, WM_COMMAND, IDOK, 0);
            }
        }
        // The event is passed on in each case, so the activation itself isn't blocked.
        return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
    }
    HHOOK m_hHook;
};
std::vector<std::wstring> BoxAnswerer::s_texts;

// The number comes first, so that a failing number leaves the fields after it alone.
class CNumberFirstDlg : public CDialog {
public:
    CNumberFirstDlg() : CDialog(IDD_TEST_FORM) {}
    int m_number = 5;
    CString m_text = L"kept";
    int m_check = BST_UNCHECKED;
protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        // When this step fails, the two below must not run; the test shows it by finding m_text
        // and m_check unchanged.
        DDX_Text(pDX, IDC_TEST_NUMBER, m_number);
        DDX_Text(pDX, IDC_TEST_EDIT, m_text);
        DDX_Check(pDX, IDC_TEST_CHECK, m_check);
    }
};

TEST(DataExchange, NumberFieldAcceptsIntsOnlyAndStopsTheExchange)
{
    CNumberFirstDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_FORM));
    dlg.ShowWindow(SW_SHOW);
    BoxAnswerer boxes;
    // The rows sit on both edges of a 32-bit int: 2147483647 is taken and 2147483648 refused,
    // -2147483648 taken and -2147483649 refused. Blanks around the number and a plus sign are
    // accepted; a blank inside, a trailing letter, a lone minus and an empty field are not. The
    // value in a refused row is not read.
    struct Case { const wchar_t* text; bool ok; int value; } cases[] = {
        { L"2147483647", true, 2147483647 },
        { L"-2147483648", true, INT_MIN },
        { L" 42 ", true, 42 },
        { L"+7", true, 7 },
        { L"99999999999", false, 0 },
        { L"2147483648", false, 0 },
        { L"-2147483649", false, 0 },
        { L"999999999999999999999999", false, 0 },
        { L"12x", false, 0 },
        { L"", false, 0 },
        { L"-", false, 0 },
        { L"1 2", false, 0 },
    };
    for (const Case& c : cases) {
        // The members get values that differ from those typed into the controls below, so it is
        // visible which fields the exchange has written. An accepted row would otherwise leave its
        // values for the next one.
        dlg.m_number = 5;
        dlg.m_text = L"kept";
        dlg.m_check = BST_UNCHECKED;
        ::SetDlgItemTextW(dlg.m_hWnd, IDC_TEST_NUMBER, c.text);
        ::SetDlgItemTextW(dlg.m_hWnd, IDC_TEST_EDIT, L"typed");
        ::SendDlgItemMessageW(dlg.m_hWnd, IDC_TEST_CHECK, BM_SETCHECK, BST_CHECKED, 0);
        ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_TEST_CHECK));
        // Cleared for each row, so the comparison below also proves that exactly one box was
        // shown.
        BoxAnswerer::s_texts.clear();
        EXPECT_EQ(c.ok, dlg.UpdateData(TRUE) != FALSE) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.value, dlg.m_number) << c.text;
            EXPECT_STREQ(L"typed", dlg.m_text.GetString()) << c.text;
            EXPECT_EQ(BST_CHECKED, dlg.m_check) << c.text;
            EXPECT_TRUE(BoxAnswerer::s_texts.empty()) << c.text;
        } else {
            EXPECT_EQ(5, dlg.m_number) << c.text;
            EXPECT_STREQ(L"kept", dlg.m_text.GetString()) << c.text;
            EXPECT_EQ(BST_UNCHECKED, dlg.m_check) << c.text;
            EXPECT_EQ(std::vector<std::wstring>{ L"整数を入力してください。" }, BoxAnswerer::s_texts) << c.text;
            // The focus was put on the check box before the exchange, so finding it on the number
            // field means that the failure moved it there.
            EXPECT_EQ(::GetDlgItem(dlg.m_hWnd, IDC_TEST_NUMBER), ::GetFocus()) << c.text;
        }
    }
    dlg.DestroyWindow();
}

TEST(Reflection, OwnerDrawnButtonDrawsItself)
{
    CFormDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_FORM));
    HWND hBtn = ::GetDlgItem(dlg.m_hWnd, IDC_TEST_DRAWN);
    HDC hdc = ::GetDC(hBtn);
    // A hand-made request, sent to the dialog as Windows would send it for an owner-drawn button.
    // The dialog has to find the button's object from it and call DrawItem.
    DRAWITEMSTRUCT dis = { ODT_BUTTON, IDC_TEST_DRAWN, 0, ODA_DRAWENTIRE, 0, hBtn, hdc, { 0, 0, 10, 10 }, 0 };
    // The button may already have been drawn during creation, so the count is compared with this
    // value and not with 0.
    int before = dlg.m_drawn.m_draws;
    EXPECT_EQ(TRUE, dlg.SendMessage(WM_DRAWITEM, IDC_TEST_DRAWN, reinterpret_cast<LPARAM>(&dis)));
    EXPECT_EQ(before + 1, dlg.m_drawn.m_draws);
    EXPECT_EQ((UINT)ODA_DRAWENTIRE, dlg.m_drawn.m_lastAction);
    ::ReleaseDC(hBtn, hdc);

    // A repaint of the button goes the same way through the dialog.
    dlg.ShowWindow(SW_SHOW);
    before = dlg.m_drawn.m_draws;
    ::RedrawWindow(hBtn, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // Showing the dialog may paint the button as well, so more than one draw is allowed here.
    // RDW_UPDATENOW makes the repaint happen before the call returns.
    EXPECT_GT(dlg.m_drawn.m_draws, before);
    dlg.DestroyWindow();
}

// ---- reflection of control notifications --------------------------------

class CReflectingEdit : public CWnd {
public:
    // A stock object, so nobody has to delete it. Its handle is also the answer the colour case
    // expects.
    HBRUSH m_brush = static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
protected:
    afx_msg void OnChange() { g_trace.push_back("edit-change"); }
    // FALSE means not finished: the parent's handler runs next, which gives the trace
    // "edit-killfocus", "dlg-killfocus".
    afx_msg BOOL OnKillFocusEx() { g_trace.push_back("edit-killfocus"); return FALSE; }
    // This form has no return value to decline with, so the notification ends here, and what is
    // written to pResult becomes the dialog's answer.
    afx_msg void OnCustomDraw(NMHDR*, LRESULT* pResult) { g_trace.push_back("edit-draw"); *pResult = CDRF_NOTIFYITEMDRAW; }
    afx_msg void OnGetDispInfo(NMHDR* pNMHDR, LRESULT*)
    {
        g_trace.push_back("edit-dispinfo");
        // The cast holds because NMHDR is the first member of NMLVDISPINFOW and the test passes
        // that larger structure. The text is a literal, so the receiver may read but not write it.
        reinterpret_cast<NMLVDISPINFOW*>(pNMHDR)->item.pszText = const_cast<LPWSTR>(L"row");
    }
    afx_msg BOOL OnClickEx(NMHDR*, LRESULT*) { g_trace.push_back("edit-click"); return FALSE; }
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor)
    {
        g_trace.push_back("edit-color " + std::to_string(nCtlColor) + (pDC ? "" : " no-dc"));
        // A null brush hands the question on to the parent; for an edit control's colour the
        // answer is final.
        return nCtlColor == CTLCOLOR_EDIT ? m_brush : nullptr;
    }
    afx_msg void HScroll(UINT nSBCode, UINT nPos)
        { g_trace.push_back("edit-hscroll " + std::to_string(nSBCode) + " " + std::to_string(nPos)); }
    DECLARE_MESSAGE_MAP()
};
// The plain entries keep the message in the control, while the _EX entries let the handler decide
// by its return value.
BEGIN_MESSAGE_MAP(CReflectingEdit, CWnd)
    ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
    ON_CONTROL_REFLECT_EX(EN_KILLFOCUS, OnKillFocusEx)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFOW, OnGetDispInfo)
    ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClickEx)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_HSCROLL_REFLECT()
END_MESSAGE_MAP()

class CReflectDlg : public CDialog {
public:
    CReflectDlg() : CDialog(IDD_TEST_FORM) {}
    CReflectingEdit m_edit;
protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_TEST_EDIT, m_edit); }
    // The edit control's object takes EN_CHANGE for itself, so "dlg-change" is in no expected
    // trace. If it shows up, the parent was asked although the control had finished.
    afx_msg void OnEditChange() { g_trace.push_back("dlg-change"); }
    afx_msg void OnEditKillFocus() { g_trace.push_back("dlg-killfocus"); }
    afx_msg void OnNumberChange() { g_trace.push_back("dlg-number-change"); }
    // Also expected to stay silent, as the control keeps its custom draw notification.
    afx_msg void OnEditDraw(NMHDR*, LRESULT*) { g_trace.push_back("dlg-draw"); }
    afx_msg void OnEditClick(NMHDR*, LRESULT* pResult) { g_trace.push_back("dlg-click"); *pResult = 5; }
    // The number field has no object, so its notification comes straight here and this result
    // reaches the sender.
    afx_msg void OnNumberDraw(NMHDR*, LRESULT* pResult) { g_trace.push_back("dlg-number-draw"); *pResult = CDRF_SKIPDEFAULT; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectDlg, CDialog)
    ON_CONTROL(EN_CHANGE, IDC_TEST_EDIT, OnEditChange)
    ON_CONTROL(EN_KILLFOCUS, IDC_TEST_EDIT, OnEditKillFocus)
    ON_CONTROL(EN_CHANGE, IDC_TEST_NUMBER, OnNumberChange)
    ON_NOTIFY(NM_CUSTOMDRAW, IDC_TEST_EDIT, OnEditDraw)
    ON_NOTIFY(NM_CLICK, IDC_TEST_EDIT, OnEditClick)
    ON_NOTIFY(NM_CUSTOMDRAW, IDC_TEST_NUMBER, OnNumberDraw)
END_MESSAGE_MAP()

TEST(Reflection, NotificationsReachTheControlsObjectFirst)
{
    CReflectDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_FORM));
    HWND hEdit = dlg.m_edit.m_hWnd;
    HWND hNumber = ::GetDlgItem(dlg.m_hWnd, IDC_TEST_NUMBER);
    ASSERT_NE(nullptr, hEdit);
    HDC hdc = ::GetDC(hEdit);
    const LRESULT brush = reinterpret_cast<LRESULT>(dlg.m_edit.m_brush);
    // A marker for a row whose exact answer is left open; such a row merely requires that it isn't
    // the control's brush.
    const LRESULT anyResult = -12345;
    struct Case {
        const char* name;
        UINT message;
        HWND hFrom;   // the control the message names
        UINT code;    // notification code (WM_COMMAND, WM_NOTIFY) or scroll code
        std::vector<std::string> trace;
        LRESULT result;
    } cases[] = {
        { "command reflected", WM_COMMAND, hEdit, EN_CHANGE, { "edit-change" }, 0 },
        { "command reflected, parent too", WM_COMMAND, hEdit, EN_KILLFOCUS, { "edit-killfocus", "dlg-killfocus" }, 0 },
        { "command of a control without object", WM_COMMAND, hNumber, EN_CHANGE, { "dlg-number-change" }, 0 },
        { "custom draw", WM_NOTIFY, hEdit, (UINT)NM_CUSTOMDRAW, { "edit-draw" }, CDRF_NOTIFYITEMDRAW },
        { "owner data", WM_NOTIFY, hEdit, (UINT)LVN_GETDISPINFOW, { "edit-dispinfo" }, 0 },
        { "notify reflected, parent too", WM_NOTIFY, hEdit, (UINT)NM_CLICK, { "edit-click", "dlg-click" }, 5 },
        { "notify of a control without object", WM_NOTIFY, hNumber, (UINT)NM_CUSTOMDRAW, { "dlg-number-draw" }, CDRF_SKIPDEFAULT },
        { "colour taken by the control", WM_CTLCOLOREDIT, hEdit, 0, { "edit-color 1" }, brush },
        { "colour left to the parent", WM_CTLCOLORSTATIC, hEdit, 0, { "edit-color 6" }, anyResult },
        { "scroll", WM_HSCROLL, hEdit, SB_THUMBTRACK, { "edit-hscroll 5 17" }, 0 },
    };
    for (const Case& c : cases) {
        g_trace.clear();
        // One structure serves all WM_NOTIFY rows, because its header comes first. The display
        // request needs the whole of it, as the handler writes into the item behind the header.
        NMLVDISPINFOW nm = {};
        nm.hdr.hwndFrom = c.hFrom;
        nm.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(c.hFrom));
        nm.hdr.code = c.code;
        WPARAM wParam = 0;
        // Command, colour and scroll messages carry the control's handle here; WM_NOTIFY replaces
        // it with the address of the structure.
        LPARAM lParam = reinterpret_cast<LPARAM>(c.hFrom);
        // WM_COMMAND packs the control id low and the notification code high. The scroll row packs
        // its code low and position 17 high, so SB_THUMBTRACK, which is 5, gives "edit-hscroll 5
        // 17". Colour messages carry the device context instead.
        if (c.message == WM_COMMAND) wParam = MAKEWPARAM(nm.hdr.idFrom, c.code);
        else if (c.message == WM_NOTIFY) { wParam = nm.hdr.idFrom; lParam = reinterpret_cast<LPARAM>(&nm); }
        else if (c.message == WM_HSCROLL) wParam = MAKEWPARAM(c.code, 17);
        else wParam = reinterpret_cast<WPARAM>(hdc);
        LRESULT r = dlg.SendMessage(c.message, wParam, lParam);
        EXPECT_EQ(c.trace, g_trace) << c.name;
        // The static colour row traces kind 6 and gets no brush from the control, so the answer
        // must come from elsewhere.
        if (c.result != anyResult) EXPECT_EQ(c.result, r) << c.name;
        else EXPECT_NE(brush, r) << c.name;
        if (c.code == (UINT)LVN_GETDISPINFOW) {
            // The handler's pointer has to be visible in the caller's structure, which shows that
            // the dialog passed on the original and not a copy.
            EXPECT_STREQ(L"row", nm.item.pszText);
        }
    }
    ::ReleaseDC(hEdit, hdc);

    // A real change of the text sends the notification the same way.
    g_trace.clear();
    ::SetWindowTextW(hEdit, L"typed");
    EXPECT_EQ((std::vector<std::string>{ "edit-change" }), g_trace);
    dlg.DestroyWindow();
}

// ---- the application's command table ---------------------------------------

class CCommandDlg : public CDialog {
public:
    CCommandDlg() : CDialog(IDD_TEST_FORM) {}
protected:
    afx_msg void OnOwn() { g_trace.push_back("dlg-own"); }
    // Changes the text and not the state, so the menu test can tell this handler's work from the
    // application's.
    afx_msg void OnUpdateOwn(CCmdUI* pCmdUI) { g_trace.push_back("dlg-update"); pCmdUI->SetText(L"Own"); }
    afx_msg BOOL OnHelpInfo(HELPINFO*) { g_trace.push_back("dlg-help"); return TRUE; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCommandDlg, CDialog)
    ON_COMMAND(ID_TEST_LAST, OnOwn)
    ON_UPDATE_COMMAND_UI(ID_TEST_LAST, OnUpdateOwn)
    ON_WM_HELPINFO()
END_MESSAGE_MAP()

TEST(Commands, DialogThenApplicationTable)
{
    CCommandDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_TEST_FORM));
    // Needed for the help row: the application's OnHelp has to find its way to this dialog's help
    // handler, traced as "dlg-help".
    AppMainWindow main(&dlg);
    HWND hPush = ::GetDlgItem(dlg.m_hWnd, IDC_TEST_PUSH);
    struct Case {
        const char* name;
        // A menu command has 0 in the high word and an accelerator has 1, both with a zero lParam.
        // BN_CLICKED is 0 too, so a button click differs from a menu command just by the control
        // handle in lParam.
        WPARAM wParam;
        LPARAM lParam;
        std::vector<std::string> trace;
    } cases[] = {
        { "menu command of a range", MAKEWPARAM(ID_TEST_FIRST, 0), 0, { "app-range 0" } },
        { "accelerator command of a range", MAKEWPARAM(ID_TEST_FIRST + 1, 1), 0, { "app-range 1" } },
        { "command the dialog handles", MAKEWPARAM(ID_TEST_LAST, 0), 0, { "dlg-own" } },
        { "help through the application", MAKEWPARAM(ID_HELP, 1), 0, { "dlg-help" } },
        // Control ids are no commands of the application.
        { "button without handler", MAKEWPARAM(IDC_TEST_PUSH, BN_CLICKED), reinterpret_cast<LPARAM>(hPush), {} },
        { "command nobody handles", MAKEWPARAM(ID_TEST_LAST + 1, 0), 0, {} },
    };
    for (const Case& c : cases) {
        g_trace.clear();
        dlg.SendMessage(WM_COMMAND, c.wParam, c.lParam);
        // An empty trace is a result as well: the click without a handler must not end up as
        // "app-push", and the id just past the range must find nobody.
        EXPECT_EQ(c.trace, g_trace) << c.name;
    }

    // Before a menu opens, the update handlers of the dialog and the
    // application set its items.
    HMENU hMenu = ::CreatePopupMenu();
    ::AppendMenuW(hMenu, MF_STRING, ID_TEST_FIRST, L"First");
    ::AppendMenuW(hMenu, MF_STRING, ID_TEST_FIRST + 1, L"Second");
    ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(hMenu, MF_STRING, ID_TEST_LAST, L"Last");
    g_trace.clear();
    dlg.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
    // The entries follow the order of the menu items. The first item has a command handler but no
    // update handler and so leaves no entry, and neither does the separator.
    EXPECT_EQ((std::vector<std::string>{ "app-update 1", "dlg-update" }), g_trace);
    // An item without an update handler stays as it was appended, enabled and unchecked.
    EXPECT_EQ(0u, ::GetMenuState(hMenu, ID_TEST_FIRST, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED));
    // Both flags are masked out and compared at once, so disabling without checking, or the
    // reverse, fails.
    EXPECT_EQ((UINT)(MF_GRAYED | MF_CHECKED), ::GetMenuState(hMenu, ID_TEST_FIRST + 1, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED));
    wchar_t text[16] = {};
    ::GetMenuStringW(hMenu, ID_TEST_LAST, text, 16, MF_BYCOMMAND);
    EXPECT_STREQ(L"Own", text);
    ::DestroyMenu(hMenu);
    dlg.DestroyWindow();
}

}  // namespace
