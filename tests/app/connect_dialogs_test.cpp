// The IP address and password dialogs of the connection, run modally and
// driven through their message loop: the address rule, the key rules, the
// mirrored password fields, the character rule, the name tooltip, layout.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "app/DlgConnectIp.h"
#include "app/DlgConnectPswd.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "app_test_util.h"

using namespace apptest;

namespace {


// Runs the steps one per timer tick inside the dialog's own modal loop; the
// first step waits until the dialog with the control is up; after the last
// the dialog is cancelled if it still runs. Returns DoModal's result;
// *pRan gets the number of steps that ran before the dialog ended.
INT_PTR RunModal(CDialog& dlg, int nProbeId, std::vector<std::function<void(HWND)>> steps, size_t* pRan = nullptr)
{
    // The driver's step holds these by reference. They live in this frame, which stays in place
    // while DoModal blocks, and the driver must exist before that call because its ticks arrive
    // through the dialog's loop.
    size_t next = 0;
    HWND hDlg = nullptr;
    TimerDriver driver([&]() {
        if (!hDlg) hDlg = FindThreadDialogWith(nProbeId);
        if (!hDlg) return false;
        if (next < steps.size()) {
            // The index moves on before the step runs, so a step that ends the dialog still counts
            // as run. A timer message yields to posted ones, so what a step posts is handled
            // before the next step looks at the result.
            steps[next++](hDlg);
            return false;
        }
        // This runs one tick after the last step, which gives that step's posted messages their
        // turn first. The handle may belong to a dialog that has already ended, hence the check.
        if (IsWindow(hDlg)) PostMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    INT_PTR r = dlg.DoModal();
    if (pRan) *pRan = next;
    return r;
}


void Click(HWND hDlg, int id)
{
    // Posting lets the step return before the handler runs, so a handler that ends the dialog does
    // so from the modal loop and not from inside the step. The dialog gets just the notification;
    // the button itself is not pressed.
    PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, id)));
}

RECT RectIn(HWND hDlg, int id)
{
    RECT rc = {};
    GetWindowRect(GetDlgItem(hDlg, id), &rc);
    // The count of 2 converts the rectangle as two points, its top left and bottom right corners,
    // from screen to client coordinates.
    MapWindowPoints(nullptr, hDlg, reinterpret_cast<LPPOINT>(&rc), 2);
    return rc;
}

bool Inside(const RECT& outer, const RECT& r)
{
    // Right and bottom are exclusive edges, so a control that ends exactly at the client's edge
    // still counts as inside.
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

bool Overlap(const RECT& a, const RECT& b)
{
    RECT x;
    // Rectangles that merely touch have an empty intersection: one ending at x = 10 and one
    // starting at x = 10 do not overlap.
    return IntersectRect(&x, &a, &b) != 0;
}

// No two of the controls overlap and all lie inside the client area.
void ExpectLaidOut(HWND hDlg, std::initializer_list<int> ids)
{
    RECT client;
    GetClientRect(hDlg, &client);
    std::vector<int> v(ids);
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_TRUE(Inside(client, RectIn(hDlg, v[i]))) << v[i];
        // Starting at i + 1 compares a pair once and leaves out a control with itself; six
        // controls give 15 pairs.
        for (size_t j = i + 1; j < v.size(); ++j)
            EXPECT_FALSE(Overlap(RectIn(hDlg, v[i]), RectIn(hDlg, v[j]))) << v[i] << " and " << v[j];
    }
}

// Gives each test its own log folder and application object, with message boxes in test mode so
// that they can be counted and read back as records. The log settings, the test mode and the key
// state outlive a test object, so TearDown puts them back.
class ConnectDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The address control's window class is registered by ICC_INTERNET_CLASSES. A dialog
        // template that names an unregistered class can't be created, so this has to come before
        // the first dialog.
        INITCOMMONCONTROLSEX icc = { sizeof icc, ICC_INTERNET_CLASSES | ICC_WIN95_CLASSES };
        InitCommonControlsEx(&icc);
    }
    void SetUp() override
    {
        m_dir = MakeTempFolder(L"conndlg");
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        // A key left down by earlier code would act as a modifier for the keys a test posts.
        SetKeys({});
    }
    void TearDown() override
    {
        SetKeys({});
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
    }
    std::string Log() const
    {
        wchar_t path[MAX_PATH];
        CmnGetLogFilePath(path, MAX_PATH);
        return ReadFile(path);
    }
    std::wstring m_dir;
    CQorNeloApp m_app;
};

// ---- IP address dialog -----------------------------------------------------------

// The four field edits of the address control, left to right.
std::vector<HWND> IpFields(HWND hCtrl)
{
    std::vector<HWND> v;
    // Children are listed in z-order, which says nothing about their place on the screen, so they
    // are sorted by their left edge afterwards.
    for (HWND h = GetWindow(hCtrl, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) v.push_back(h);
    std::sort(v.begin(), v.end(), [](HWND a, HWND b) {
        RECT ra, rb;
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.left < rb.left;
    });
    return v;
}

void TypeAddress(HWND hDlg, const std::vector<const wchar_t*>& fields)
{
    std::vector<HWND> edits = IpFields(GetDlgItem(hDlg, IDC_IPADDRESS));
    // The loop below indexes four fields, so it must not run with fewer. A failure returns from
    // this helper alone, and the calling step goes on.
    ASSERT_EQ(4u, edits.size());
    // Fields the case leaves out are blanked: { 10, 1, 2 } gives an address whose last field is
    // empty.
    for (size_t i = 0; i < 4; ++i) SetWindowTextW(edits[i], i < fields.size() ? fields[i] : L"");
}

// The cases bracket the limits of the first field, 1 and 223 accepted against 0 and 224 refused,
// and add a zero last field, the broadcast address and an incomplete address. A refused address
// must leave the dialog open with one warning; an accepted one ends it with the text stored.
TEST_F(ConnectDialogs, AddressRuleAcceptsOnlyUsableScannerAddresses)
{
    struct Case { std::vector<const wchar_t*> fields; const wchar_t* text; bool ok; };
    const Case cases[] = {
        { { L"1", L"0", L"0", L"1" }, L"1.0.0.1", true },
        { { L"192", L"168", L"0", L"10" }, L"192.168.0.10", true },
        { { L"223", L"255", L"255", L"254" }, L"223.255.255.254", true },
        { { L"0", L"1", L"2", L"3" }, nullptr, false },
        { { L"224", L"0", L"0", L"1" }, nullptr, false },
        { { L"255", L"255", L"255", L"255" }, nullptr, false },
        { { L"10", L"0", L"0", L"0" }, nullptr, false },
        { { L"10", L"1", L"2" }, nullptr, false },
    };
    for (const Case& c : cases) {
        // The records add up across dialogs, so they are cleared to make the count belong to this
        // case.
        CmnSeamMsgBoxReset();
        CDlgConnectIp dlg;
        HWND hSeen = nullptr;
        // Typing and clicking are separate steps. The empty third step gives a refusal time to
        // show its box; the dialog is then still open and RunModal cancels it, which is why a
        // refused address is expected to return IDCANCEL.
        INT_PTR r = RunModal(dlg, IDC_IPADDRESS, {
            [&](HWND h) { hSeen = h; TypeAddress(h, c.fields); },
            [&](HWND h) { Click(h, IDC_BTN_CONNECT_IP_OK); },
            [&](HWND) {},
        });
        std::wstring label = c.fields.size() == 4 ? std::wstring(c.fields[0]) + L"." + c.fields[3] : L"blank last";
        if (c.ok) {
            EXPECT_EQ(IDOK, r) << Utf8(label);
            EXPECT_STREQ(c.text, dlg.m_strIpAddress.GetString());
            EXPECT_EQ(0, CmnSeamMsgBoxGetCount());
            continue;
        }
        EXPECT_EQ(IDCANCEL, r) << Utf8(label);
        // Record 0 is read next, so the case stops here if no box was recorded.
        ASSERT_EQ(1, CmnSeamMsgBoxGetCount()) << Utf8(label);
        CMN_MSGBOX_RECORD rec;
        CmnSeamMsgBoxGetRecord(0, &rec);
        EXPECT_EQ(9021u, rec.nStringId);
        EXPECT_EQ(UINT(MB_ICONWARNING | MB_SETFOREGROUND), rec.uType);
        EXPECT_EQ(hSeen, rec.hOwner);
        EXPECT_TRUE(rec.bHelp);
        EXPECT_STREQ(L"nelo_win_msg_11_005", rec.szHelpTopic);
        EXPECT_STREQ(L"MSGBOX", rec.szHelpKind);
        // The dialog's own topic is in force again afterwards.
        EXPECT_STREQ(L"DIALOG", dlg.m_strHelpKind.GetString());
    }
    // The log is shared by all the runs of this test, so the count is a total: one line for each
    // of the five refused addresses and none for the three accepted ones.
    EXPECT_EQ(5u, [&] {
        std::string log = Log();
        size_t n = 0;
        for (size_t p = log.find("ERROR:CDlgConnectIp::OnBnClickedBtnConnectIpOk IPAddress error"); p != std::string::npos;
             p = log.find("ERROR:CDlgConnectIp::OnBnClickedBtnConnectIpOk IPAddress error", p + 1))
            ++n;
        return n;
    }());
}

TEST_F(ConnectDialogs, IpDialogKeys)
{
    struct Case { const char* name; int focus; int vk; INT_PTR result; int boxes; int helps; };
    const Case cases[] = {
        { "Enter on the address checks it", IDC_IPADDRESS, VK_RETURN, IDCANCEL, 1, 0 },
        { "Enter on Cancel cancels", IDC_BTN_CONNECT_IP_CANCEL, VK_RETURN, IDCANCEL, 0, 0 },
        { "Enter on Help shows help", IDC_BTN_CONNECT_IP_HELP, VK_RETURN, IDCANCEL, 0, 1 },
        { "Esc cancels", IDC_IPADDRESS, VK_ESCAPE, IDCANCEL, 0, 0 },
    };
    for (const Case& c : cases) {
        CmnSeamMsgBoxReset();
        // The help count is not reset between cases, so the difference from this starting value is
        // checked.
        int helpsBefore = CmnSeamHelpGetCount();
        CDlgConnectIp dlg;
        size_t ran = 0;
        INT_PTR r = RunModal(dlg, IDC_IPADDRESS, {
            [&](HWND h) { SetFocus(GetDlgItem(h, c.focus)); },
            [&](HWND) { PostMessageW(GetFocus(), WM_KEYDOWN, c.vk, 1); },
            [&](HWND) {},
        }, &ran);
        // Cancelling by key and RunModal's own cancel both return IDCANCEL, so the result can't
        // tell them apart. A third step that did not run shows that the key had already closed the
        // dialog.
        bool endedByKey = ran < 3;
        EXPECT_EQ(c.result, r) << c.name;
        EXPECT_EQ(c.boxes, CmnSeamMsgBoxGetCount()) << c.name;
        EXPECT_EQ(c.helps, CmnSeamHelpGetCount() - helpsBefore) << c.name;
        EXPECT_EQ(c.vk == VK_ESCAPE || c.focus == IDC_BTN_CONNECT_IP_CANCEL, endedByKey) << c.name;
    }

    // Alt+I focuses the address; the right button and Ctrl+V are swallowed.
    CDlgConnectIp dlg;
    HWND hFocus = nullptr;
    // A posted key message does not change the thread's key state, so Alt is set through SetKeys
    // one step ahead. In the message itself, bit 29 of 0x20000001 marks Alt as held and the low 1
    // is the repeat count.
    RunModal(dlg, IDC_IPADDRESS, {
        [&](HWND h) { SetFocus(GetDlgItem(h, IDC_BTN_CONNECT_IP_HELP)); SetKeys({ VK_MENU }); },
        [&](HWND h) { PostMessageW(GetDlgItem(h, IDC_BTN_CONNECT_IP_HELP), WM_SYSKEYDOWN, 'I', 0x20000001); },
        [&](HWND h) {
            hFocus = GetFocus();
            EXPECT_TRUE(hFocus == GetDlgItem(h, IDC_IPADDRESS) || IsChild(GetDlgItem(h, IDC_IPADDRESS), hFocus));
            SetKeys({ VK_CONTROL, 'V' });
            std::vector<HWND> edits = IpFields(GetDlgItem(h, IDC_IPADDRESS));
            PostMessageW(edits[0], WM_KEYDOWN, 'V', 1);
            PostMessageW(edits[0], WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 2));
        },
        [&](HWND h) {
            // Ctrl is released here and not in the step that posted the key, because that message
            // is handled after its step has returned and must still find Ctrl down.
            SetKeys({});
            std::vector<HWND> edits = IpFields(GetDlgItem(h, IDC_IPADDRESS));
            EXPECT_EQ(L"", Text(edits[0]));
        },
    });
}

// ---- password dialog ---------------------------------------------------------------

HWND Field(HWND h, int id) { return GetDlgItem(h, id); }

void Type(HWND hEdit, const std::wstring& s)
{
    // Characters are posted straight as WM_CHAR, without key messages or translation, so the text
    // is there only after the step returns. Callers therefore check it in a later step.
    for (wchar_t ch : s) PostMessageW(hEdit, WM_CHAR, ch, 1);
}

// Runs six texts by two ways of entry into two fields, 24 dialogs in all. The kept range is space
// to tilde: 0x7F, just past the tilde, goes like the other control characters, and of the
// seventeen letters a to q the first sixteen, a to p, stay.
TEST_F(ConnectDialogs, PasswordKeepsPrintableAsciiUpToSixteenCharacters)
{
    struct Case { const char* name; std::wstring in; std::wstring kept; };
    const Case cases[] = {
        { "ASCII", L"Ab9 ~!", L"Ab9 ~!" },
        { "hiragana", L"aあb", L"ab" },
        { "accented", L"caf\u00e9", L"caf" },
        { "ideographic space", L"x\u3000y", L"xy" },
        { "control characters", L"p\x01q\x7fr\x1b", L"pqr" },
        { "seventeen", L"abcdefghijklmnopq", L"abcdefghijklmnop" },
    };
    for (bool typed : { true, false }) {
        for (int target : { IDC_EDT_PSWD, IDC_EDT_PSWD_TEXT }) {
            for (const Case& c : cases) {
                CDlgConnectPswd dlg;
                std::string label = std::string(c.name) + (typed ? " typed into " : " set into ") +
                                    std::to_string(target);
                RunModal(dlg, IDC_EDT_PSWD, {
                    [&](HWND h) {
                        // The plain text field starts hidden, so it is brought up before it takes
                        // the focus.
                        if (target == IDC_EDT_PSWD_TEXT) Click(h, IDC_CHK_SHOW_PSWD);
                    },
                    [&](HWND h) {
                        if (typed) {
                            SetFocus(Field(h, target));
                            Type(Field(h, target), c.in);
                        } else {
                            // Setting the whole text sends no character messages and is not held
                            // back by an edit control's length limit, so this path shows that the
                            // rule also applies to text that was not typed.
                            SetWindowTextW(Field(h, target), c.in.c_str());
                        }
                    },
                    [&](HWND h) {
                        // Both fields are checked whichever one took the input, so the filtered
                        // text must also have reached the other.
                        EXPECT_EQ(c.kept, Text(Field(h, IDC_EDT_PSWD))) << label;
                        EXPECT_EQ(c.kept, Text(Field(h, IDC_EDT_PSWD_TEXT))) << label;
                    },
                });
            }
        }
    }
}

TEST_F(ConnectDialogs, ShowCheckBoxMirrorsTheFieldsAndConnectNeedsText)
{
    CDlgConnectPswd dlg;
    // The name has to be in place before the dialog runs, because the first step already expects
    // it in the static.
    dlg.m_strScanner = L"Veltrano Scanner 01";
    // Later steps use these handles again, so they are kept outside the lambdas, which capture
    // them by reference.
    HWND hHidden = nullptr, hShown = nullptr, hConnect = nullptr;
    INT_PTR r = RunModal(dlg, IDC_EDT_PSWD, {
        [&](HWND h) {
            hHidden = Field(h, IDC_EDT_PSWD);
            hShown = Field(h, IDC_EDT_PSWD_TEXT);
            hConnect = GetDlgItem(h, IDC_BTN_CONNECT_PSWD_OK);
            EXPECT_TRUE(IsWindowVisible(hHidden));
            EXPECT_FALSE(IsWindowVisible(hShown));
            EXPECT_EQ(hHidden, GetFocus());
            EXPECT_FALSE(IsWindowEnabled(hConnect));
            EXPECT_EQ(ES_PASSWORD, GetWindowLongW(hHidden, GWL_STYLE) & ES_PASSWORD);
            EXPECT_EQ(L"Veltrano Scanner 01", Text(GetDlgItem(h, IDC_STATIC_PSWD_SCANNER)));
            RECT rcHidden = RectIn(h, IDC_EDT_PSWD), rcShown = RectIn(h, IDC_EDT_PSWD_TEXT);
            // The two edits share one rectangle, so switching between them looks like a single
            // field changing its display.
            EXPECT_TRUE(EqualRect(&rcHidden, &rcShown));
            Type(hHidden, L"se");
        },
        [&](HWND h) {
            EXPECT_TRUE(IsWindowEnabled(hConnect));
            Click(h, IDC_CHK_SHOW_PSWD);
        },
        [&](HWND) {
            EXPECT_TRUE(IsWindowVisible(hShown));
            EXPECT_FALSE(IsWindowVisible(hHidden));
            EXPECT_EQ(L"se", Text(hShown));
            SetFocus(hShown);
            // Puts the caret behind "se" so that the typed "cret" is appended and makes "secret",
            // wherever the selection was when the field was shown.
            SendMessageW(hShown, EM_SETSEL, 2, 2);
            Type(hShown, L"cret");
        },
        [&](HWND h) {
            // The text was typed into the shown field, so this checks the copy in the other
            // direction.
            EXPECT_EQ(L"secret", Text(hHidden));
            Click(h, IDC_CHK_SHOW_PSWD);
        },
        [&](HWND) {
            EXPECT_TRUE(IsWindowVisible(hHidden));
            EXPECT_EQ(L"secret", Text(hHidden));
            // Clears the field without a key press. The next step expects the other field to
            // follow and Connect to be disabled again.
            SetWindowTextW(hHidden, L"");
        },
        [&](HWND) {
            EXPECT_EQ(L"", Text(hShown));
            EXPECT_FALSE(IsWindowEnabled(hConnect));
            SetFocus(hHidden);
            Type(hHidden, L"pw");
        },
        [&](HWND) { PostMessageW(hHidden, WM_KEYDOWN, VK_RETURN, 1); },
    });
    // No step clicks Connect, so IDOK comes from Enter in the password field, which now holds
    // text.
    EXPECT_EQ(IDOK, r);
    EXPECT_STREQ(L"pw", dlg.m_strPswd.GetString());
    // The password stays in the dialog object after DoModal returns, until this call clears it.
    dlg.WipePassword();
    EXPECT_TRUE(dlg.m_strPswd.IsEmpty());
}

// One dialog takes all the keys in turn, and a step begins by checking what the previous step's
// keys did. The ones that must have no effect are proved by the dialog staying open and by the
// text in the field.
TEST_F(ConnectDialogs, PasswordKeysThatDoNothing)
{
    CDlgConnectPswd dlg;
    HWND hHidden = nullptr;
    int helpsBefore = CmnSeamHelpGetCount();
    INT_PTR r = RunModal(dlg, IDC_EDT_PSWD, {
        [&](HWND h) {
            hHidden = Field(h, IDC_EDT_PSWD);
            // Enter on the empty field, the right button.
            PostMessageW(hHidden, WM_KEYDOWN, VK_RETURN, 1);
            PostMessageW(hHidden, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
        },
        [&](HWND) {
            EXPECT_TRUE(IsWindowVisible(hHidden));
            // A key goes through translation to a character; the space bar does not.
            SetKeys({ 'A' });
            // Unlike Type, this posts the key itself. The message loop translates it by the key
            // state, and without Shift the result is a lower-case a.
            PostMessageW(hHidden, WM_KEYDOWN, 'A', 1);
        },
        [&](HWND) {
            SetKeys({ VK_SPACE });
            PostMessageW(hHidden, WM_KEYDOWN, VK_SPACE, 1);
        },
        [&](HWND) {
            SetKeys({ VK_CONTROL, 'V' });
            PostMessageW(hHidden, WM_KEYDOWN, 'V', 1);
        },
        [&](HWND h) {
            SetKeys({});
            // A single "a" shows both that the letter arrived and that the space bar and Ctrl+V
            // after it added nothing.
            EXPECT_EQ(L"a", Text(hHidden));
            // Enter with the focus on the check box goes nowhere; on Help it shows help.
            SetFocus(GetDlgItem(h, IDC_CHK_SHOW_PSWD));
            PostMessageW(GetDlgItem(h, IDC_CHK_SHOW_PSWD), WM_KEYDOWN, VK_RETURN, 1);
        },
        [&](HWND h) {
            EXPECT_TRUE(IsWindowVisible(h));
            SetFocus(GetDlgItem(h, IDC_BTN_CONNECT_PSWD_HELP));
            PostMessageW(GetDlgItem(h, IDC_BTN_CONNECT_PSWD_HELP), WM_KEYDOWN, VK_RETURN, 1);
        },
        [&](HWND h) {
            // The difference of one covers all the steps so far, so Enter on the empty field and
            // on the check box opened no help either.
            EXPECT_EQ(1, CmnSeamHelpGetCount() - helpsBefore);
            SetFocus(GetDlgItem(h, IDC_BTN_CONNECT_PSWD_CANCEL));
            PostMessageW(GetDlgItem(h, IDC_BTN_CONNECT_PSWD_CANCEL), WM_KEYDOWN, VK_RETURN, 1);
        },
    });
    EXPECT_EQ(IDCANCEL, r);
    // Enter on an empty password is ignored without a warning, unlike Enter on an empty address in
    // the other dialog.
    EXPECT_EQ(0, CmnSeamMsgBoxGetCount());
}

TEST_F(ConnectDialogs, MessageLineSaysNewScannerOrChangedPassword)
{
    for (BOOL tried : { FALSE, TRUE }) {
        // The flag selects the message line, so it is set on the application object before the
        // dialog is built and run.
        m_app.m_bStoredPswdTried = tried;
        CDlgConnectPswd dlg;
        std::wstring line;
        RunModal(dlg, IDC_EDT_PSWD, { [&](HWND h) { line = Text(GetDlgItem(h, IDC_STATIC_PSWD_MESSAGE)); } });
        CString want;
        // The expected text comes from the same resources, so a change of wording does not break
        // the test.
        want.LoadString(tried ? IDS_MSG_PSWD_CHANGED : IDS_MSG_PSWD_NEW_SCANNER);
        EXPECT_EQ(std::wstring(want.GetString()), line);
    }
    m_app.m_bStoredPswdTried = FALSE;
}

TEST_F(ConnectDialogs, ACutScannerNameIsWholeInItsTooltip)
{
    CDlgConnectPswd dlg;
    dlg.m_strScanner = L"Veltrano Ro740 on the third floor beside the printer in room 3.14 of the west wing";
    RunModal(dlg, IDC_EDT_PSWD, {
        [&](HWND h) {
            HWND hName = GetDlgItem(h, IDC_STATIC_PSWD_SCANNER);
            EXPECT_EQ(SS_ENDELLIPSIS, GetWindowLongW(hName, GWL_STYLE) & SS_ENDELLIPSIS);
            // A static without SS_NOTIFY lets the mouse pass through to its parent, so a tooltip
            // on it would not see the pointer.
            EXPECT_EQ(SS_NOTIFY, GetWindowLongW(hName, GWL_STYLE) & SS_NOTIFY);
            // The name is wider than its static.
            HDC hdc = GetDC(hName);
            // A fresh window DC has the system font, so the control's own font is selected to
            // measure the text as it is drawn.
            HGDIOBJ old = SelectObject(hdc, reinterpret_cast<HGDIOBJ>(SendMessageW(hName, WM_GETFONT, 0, 0)));
            SIZE ext = {};
            GetTextExtentPoint32W(hdc, dlg.m_strScanner.GetString(), dlg.m_strScanner.GetLength(), &ext);
            SelectObject(hdc, old);
            ReleaseDC(hName, hdc);
            RECT rc;
            GetClientRect(hName, &rc);
            // A client rectangle starts at 0, so its right edge is the width.
            EXPECT_GT(ext.cx, rc.right);
            // The tooltip asks the dialog for the name's text.
            NMTTDISPINFOW di = {};
            di.hdr.hwndFrom = nullptr;
            di.hdr.idFrom = reinterpret_cast<UINT_PTR>(hName);
            di.hdr.code = TTN_NEEDTEXTW;
            // Marks idFrom as a window handle instead of a control id. The request is sent and not
            // posted, so the text is filled in by the time the call returns.
            di.uFlags = TTF_IDISHWND;
            SendMessageW(h, WM_NOTIFY, di.hdr.idFrom, reinterpret_cast<LPARAM>(&di));
            // A null pointer must not reach the string comparison below.
            ASSERT_NE(nullptr, di.lpszText);
            EXPECT_STREQ(dlg.m_strScanner.GetString(), di.lpszText);
            // The static is a tool of a tooltip window of the dialog.
            bool found = false;
            // Tooltip windows are popups and not children of the dialog, so the thread's top-level
            // windows are searched. The callback can't capture, so the flag travels through the
            // LPARAM.
            EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM lp) -> BOOL {
                wchar_t cls[64] = {};
                GetClassNameW(w, cls, 64);
                if (wcscmp(cls, TOOLTIPS_CLASSW) == 0 && SendMessageW(w, TTM_GETTOOLCOUNT, 0, 0) > 0)
                    *reinterpret_cast<bool*>(lp) = true;
                return TRUE;
            }, reinterpret_cast<LPARAM>(&found));
            EXPECT_TRUE(found);
        },
    });
}

// Both fields are empty by the time they are destroyed.
HHOOK g_hCallWnd = nullptr;
// The hook procedure has no parameter for the caller's data, so the lengths are collected in a
// global.
std::vector<int> g_destroyedLengths;
LRESULT CALLBACK CallWndProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    // The hook runs before the window's own procedure gets the message, so at WM_DESTROY the
    // control still answers for its text. Asking for the length sends another message through this
    // hook, which passes straight on because it is not WM_DESTROY.
    const CWPSTRUCT* p = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION && p->message == WM_DESTROY) {
        int id = GetDlgCtrlID(p->hwnd);
        if (id == IDC_EDT_PSWD || id == IDC_EDT_PSWD_TEXT) g_destroyedLengths.push_back(GetWindowTextLengthW(p->hwnd));
    }
    return CallNextHookEx(g_hCallWnd, nCode, wParam, lParam);
}

TEST_F(ConnectDialogs, FieldsAreEmptiedBeforeTheyAreDestroyed)
{
    g_destroyedLengths.clear();
    // The hook watches this thread alone and has to be in place before the dialog exists. It stays
    // until DoModal has returned, by which time the fields have been destroyed.
    g_hCallWnd = SetWindowsHookExW(WH_CALLWNDPROC, CallWndProc, nullptr, GetCurrentThreadId());
    CDlgConnectPswd dlg;
    INT_PTR r = RunModal(dlg, IDC_EDT_PSWD, {
        [&](HWND h) { Type(Field(h, IDC_EDT_PSWD), L"topsecret"); },
        [&](HWND h) { Click(h, IDC_BTN_CONNECT_PSWD_OK); },
        [&](HWND) {},
    });
    UnhookWindowsHookEx(g_hCallWnd);
    EXPECT_EQ(IDOK, r);
    EXPECT_STREQ(L"topsecret", dlg.m_strPswd.GetString());
    // Two zeros mean that both fields were seen going away and both were empty; a field left as
    // typed would have given 9. The dialog object still holds the password, so it was taken over
    // before the fields were cleared.
    EXPECT_EQ((std::vector<int>{ 0, 0 }), g_destroyedLengths);
}

// Each dialog is inspected in a single step and then cancelled by RunModal. Positions are compared
// with one another and not with fixed numbers, so the checks don't depend on the font or the
// screen density.
TEST_F(ConnectDialogs, LayoutOfBothDialogs)
{
    CDlgConnectIp ip;
    RunModal(ip, IDC_IPADDRESS, { [&](HWND h) {
        wchar_t caption[64] = {};
        GetWindowTextW(h, caption, 64);
        EXPECT_STREQ(L"IPアドレス指定", caption);
        ExpectLaidOut(h, { IDC_STATIC_IP_GUIDE, IDC_LABEL_IPADDRESS, IDC_IPADDRESS, IDC_BTN_CONNECT_IP_OK,
                           IDC_BTN_CONNECT_IP_CANCEL, IDC_BTN_CONNECT_IP_HELP });
        EXPECT_EQ(L"IPアドレス(&I):", Text(GetDlgItem(h, IDC_LABEL_IPADDRESS)));
        EXPECT_EQ(L"接続(&C)", Text(GetDlgItem(h, IDC_BTN_CONNECT_IP_OK)));
        EXPECT_EQ(L"キャンセル", Text(GetDlgItem(h, IDC_BTN_CONNECT_IP_CANCEL)));
        EXPECT_EQ(L"ヘルプ", Text(GetDlgItem(h, IDC_BTN_CONNECT_IP_HELP)));
        EXPECT_EQ(L"自動検索でWi-Fi接続したいVeltranoが見つからない場合は、VeltranoのIPアドレスを指定してください。",
                  Text(GetDlgItem(h, IDC_STATIC_IP_GUIDE)));
        wchar_t cls[64] = {};
        GetClassNameW(GetDlgItem(h, IDC_IPADDRESS), cls, 64);
        // Window class names are not case-sensitive, so the comparison isn't either.
        EXPECT_EQ(0, _wcsicmp(L"SysIPAddress32", cls));
        // The label sits left of the address, the buttons in one row below it.
        EXPECT_LE(RectIn(h, IDC_LABEL_IPADDRESS).right, RectIn(h, IDC_IPADDRESS).left);
        // Touching edges are allowed: the buttons may start exactly where the address ends.
        EXPECT_GE(RectIn(h, IDC_BTN_CONNECT_IP_OK).top, RectIn(h, IDC_IPADDRESS).bottom);
        EXPECT_EQ(RectIn(h, IDC_BTN_CONNECT_IP_OK).top, RectIn(h, IDC_BTN_CONNECT_IP_HELP).top);
    } });

    CDlgConnectPswd pswd;
    RunModal(pswd, IDC_EDT_PSWD, { [&](HWND h) {
        wchar_t caption[64] = {};
        GetWindowTextW(h, caption, 64);
        EXPECT_STREQ(L"パスワードを入力", caption);
        ExpectLaidOut(h, { IDC_STATIC_PSWD_MESSAGE, IDC_LABEL_SCANNER_NAME, IDC_STATIC_PSWD_SCANNER, IDC_LABEL_PSWD,
                           IDC_EDT_PSWD, IDC_CHK_SHOW_PSWD, IDC_BTN_CONNECT_PSWD_OK, IDC_BTN_CONNECT_PSWD_CANCEL,
                           IDC_BTN_CONNECT_PSWD_HELP });
        // The plain text field covers the same rectangle as the hidden-text one, so the two can't
        // be in one list without failing the overlap check. It is tested against its neighbours on
        // its own.
        ExpectLaidOut(h, { IDC_EDT_PSWD_TEXT, IDC_LABEL_PSWD, IDC_CHK_SHOW_PSWD });
        EXPECT_EQ(L"スキャナ名:", Text(GetDlgItem(h, IDC_LABEL_SCANNER_NAME)));
        EXPECT_EQ(L"パスワード(&P):", Text(GetDlgItem(h, IDC_LABEL_PSWD)));
        EXPECT_EQ(L"パスワードの文字を表示する(&V)", Text(GetDlgItem(h, IDC_CHK_SHOW_PSWD)));
        EXPECT_EQ(L"接続(&C)", Text(GetDlgItem(h, IDC_BTN_CONNECT_PSWD_OK)));
        EXPECT_EQ(L"キャンセル", Text(GetDlgItem(h, IDC_BTN_CONNECT_PSWD_CANCEL)));
        EXPECT_EQ(L"ヘルプ", Text(GetDlgItem(h, IDC_BTN_CONNECT_PSWD_HELP)));
        EXPECT_LE(RectIn(h, IDC_LABEL_PSWD).right, RectIn(h, IDC_EDT_PSWD).left);
        EXPECT_GE(RectIn(h, IDC_BTN_CONNECT_PSWD_OK).top, RectIn(h, IDC_CHK_SHOW_PSWD).bottom);
    } });
}

}  // namespace
