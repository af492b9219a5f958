// The common library's real message boxes with the added check box or
// button, driven by posted clicks.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "ui/DlgMessageBox.h"
#include "ui/DlgPowerOffMessageBox.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "app_test_util.h"

using namespace apptest;

namespace {

class MsgBoxTest : public ::testing::Test {
protected:
    // With test mode off the boxes are real windows. The tests rely on this, because their timer
    // callbacks look for a live dialog and click its controls.
    void SetUp() override { CmnSeamMsgBoxTestMode(FALSE); }
};

CString Text(HWND h)
{
    CString s;
    CWnd::FromHandle(h)->GetWindowText(s);
    return s;
}

RECT ClientRectOf(HWND hBox, HWND h)
{
    // GetWindowRect gives screen coordinates. Passing 2 points makes MapWindowPoints convert both
    // corners of the RECT, so the result can be compared with the box's client rectangle.
    RECT rc;
    GetWindowRect(h, &rc);
    MapWindowPoints(nullptr, hBox, reinterpret_cast<LPPOINT>(&rc), 2);
    return rc;
}

std::string Show(const RECT& rc)
{
    return "(" + std::to_string(rc.left) + "," + std::to_string(rc.top) + ")-(" + std::to_string(rc.right) + "," +
           std::to_string(rc.bottom) + ")";
}

// The added control of a shown box, measured against everything else in it.
struct BoxLayout {
    // Stays false when the added control was not found, so that empty rectangles are not mistaken
    // for a measured layout.
    bool seen = false;
    RECT client = {};
    RECT added = {};
    SIZE textExtent = {};          // the added control's text in the control's own font
    std::vector<RECT> others;      // message text, icon and the box's own buttons
    RECT ok = {};
};

// Must run while the box is still open. The result holds plain values and no window handles, so it
// can be checked after the box has closed.
BoxLayout Measure(HWND hBox, int nAddedId)
{
    BoxLayout l;
    HWND hAdded = GetDlgItem(hBox, nAddedId);
    if (!hAdded) return l;
    l.seen = true;
    GetClientRect(hBox, &l.client);
    l.added = ClientRectOf(hBox, hAdded);
    l.ok = ClientRectOf(hBox, GetDlgItem(hBox, IDOK));
    // Walks the direct children of the box. Hidden ones are skipped because they cannot visibly
    // collide with the added control.
    for (HWND h = GetWindow(hBox, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (h != hAdded && IsWindowVisible(h)) l.others.push_back(ClientRectOf(hBox, h));
    CString text = Text(hAdded);
    HDC hdc = GetDC(hAdded);
    // A fresh DC does not carry the control's font, so without this selection the text would be
    // measured in the wrong one. The old font goes back before the DC is released.
    HGDIOBJ hOld = SelectObject(hdc, reinterpret_cast<HGDIOBJ>(SendMessageW(hAdded, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(hdc, text.GetString(), text.GetLength(), &l.textExtent);
    SelectObject(hdc, hOld);
    ReleaseDC(hAdded, hdc);
    return l;
}

// Shared edges count as inside, since right and bottom of a RECT are exclusive: in a client area
// 300 wide, a control whose right is 300 still fits.
bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The added control is whole, inside the box and clear of the box's own controls,
// which themselves stay inside the box.
void ExpectClearLayout(const BoxLayout& l, int nGlyph, const char* what)
{
    // A fatal assertion leaves this helper but not the calling test, which goes on to delete its
    // box.
    ASSERT_TRUE(l.seen) << what;
    EXPECT_TRUE(Inside(l.added, l.client)) << what << ": " << Show(l.added) << " in " << Show(l.client);
    // Guards against clipped text. With text 120 wide and a glyph of 15, the control must be at
    // least 135 wide.
    EXPECT_GE(l.added.right - l.added.left, l.textExtent.cx + nGlyph) << what;
    EXPECT_GE(l.added.bottom - l.added.top, l.textExtent.cy) << what;
    for (const RECT& o : l.others) {
        RECT cut;
        // IntersectRect returns zero for rectangles that merely touch, so adjacent controls pass
        // and any real overlap fails.
        EXPECT_FALSE(IntersectRect(&cut, &l.added, &o)) << what << ": " << Show(l.added) << " over " << Show(o);
        EXPECT_TRUE(Inside(o, l.client)) << what << ": " << Show(o) << " in " << Show(l.client);
    }
}

// Message texts of every shape: short and long, one line and several, Japanese and Latin.
// A null text stands for the class's own message shown through DoModal.
const wchar_t* const kMessages[] = {
    nullptr,
    L"短い。",
    L"OK",
    L"スキャナとの接続が切断されました。ネットワークの設定とスキャナの電源を確認してから、もう一度接続してください。",
    L"一行目です。\n二行目です。\n三行目です。\n四行目です。\n五行目です。",
    L"The connection to the scanner was lost. Check the network settings and the scanner, then connect again.",
};

// A std::string cannot be built from a null pointer, so the null entry gets a readable name for
// failure output.
std::string Label(const wchar_t* message)
{
    return message ? Utf8(message) : std::string("own message");
}

TEST_F(MsgBoxTest, CheckBoxStateIsTheParityOfItsClicks)
{
    for (int clicks : { 0, 1, 2, 3 }) {
        CDlgMessageBox* box = new CDlgMessageBox(L"次回から表示しない。", TRUE);
        int done = 0;
        HWND hCheckSeen = nullptr;
        CString checkText;
        RECT rcCheck = {}, rcClient = {};
        HFONT hCheckFont = nullptr, hBoxFont = nullptr;
        // The driver has to exist before DoModal, which blocks until the box closes. The callback
        // returns false to be called again and true once it has posted the closing click.
        TimerDriver driver([&]() {
            HWND hBox = FindThreadDialogWith(IDC_MSGBOX_CHECK);
            if (!hBox) return false;
            HWND hCheck = GetDlgItem(hBox, IDC_MSGBOX_CHECK);
            // Records the check box before any click has been posted, while its window still
            // exists.
            if (done == 0) {
                hCheckSeen = hCheck;
                checkText = Text(hCheck);
                GetWindowRect(hCheck, &rcCheck);
                MapWindowPoints(nullptr, hBox, reinterpret_cast<LPPOINT>(&rcCheck), 2);
                GetClientRect(hBox, &rcClient);
                hCheckFont = reinterpret_cast<HFONT>(SendMessageW(hCheck, WM_GETFONT, 0, 0));
                hBoxFont = reinterpret_cast<HFONT>(SendMessageW(hBox, WM_GETFONT, 0, 0));
            }
            // Posts one click per pass. With clicks = 2, the first two passes toggle the box and
            // the third posts OK, so OK is queued behind every toggle.
            if (done < clicks) {
                PostMessageW(hCheck, BM_CLICK, 0, 0);
                ++done;
                return false;
            }
            PostMessageW(GetDlgItem(hBox, IDOK), BM_CLICK, 0, 0);
            return true;
        });
        EXPECT_EQ(IDOK, box->DoModal());
        EXPECT_TRUE(driver.Done());
        // Read after the box has closed, so the object must keep the state itself. Counts 0 and 2
        // give unchecked, 1 and 3 checked.
        EXPECT_EQ(clicks % 2 == 1, box->GetCheckState() != FALSE) << clicks;
        ASSERT_NE(nullptr, hCheckSeen);
        EXPECT_STREQ(L"次回から表示しない。", checkText.GetString());
        EXPECT_GE(rcCheck.left, 0);
        EXPECT_LE(rcCheck.right, rcClient.right);
        EXPECT_EQ(hBoxFont, hCheckFont);
        delete box;
    }
    // The hook went with the object: a later box gets no check box.
    bool sawCheck = true;
    // Searches by IDOK because the check box is expected to be absent. The flag starts as true, so
    // the test also fails if the callback never sees a box.
    TimerDriver driver([&]() {
        HWND hBox = FindThreadDialogWith(IDOK);
        if (!hBox) return false;
        sawCheck = GetDlgItem(hBox, IDC_MSGBOX_CHECK) != nullptr;
        PostMessageW(GetDlgItem(hBox, IDOK), BM_CLICK, 0, 0);
        return true;
    });
    EXPECT_EQ(IDOK, CmnMessageBoxEx(MB_OK, IDS_MSG_NETWORK_NOT_ALIVE, L"", FALSE));
    EXPECT_FALSE(sawCheck);
}

TEST_F(MsgBoxTest, CheckBoxIsWholeAndClearOfTheMessageForEveryText)
{
    const int nGlyph = GetSystemMetrics(SM_CXMENUCHECK);
    for (const wchar_t* message : kMessages) {
        CDlgMessageBox* box = new CDlgMessageBox(L"次回から表示しない。", TRUE);
        BoxLayout layout;
        TimerDriver driver([&]() {
            HWND hBox = FindThreadDialogWith(IDC_MSGBOX_CHECK);
            if (!hBox) return false;
            layout = Measure(hBox, IDC_MSGBOX_CHECK);
            PostMessageW(GetDlgItem(hBox, IDOK), BM_CLICK, 0, 0);
            return true;
        });
        // The live object adds its control to a message box opened directly on this thread, which
        // lets arbitrary texts be tried without DoModal. The icon and Help button add more
        // controls to collide with.
        if (message)
            EXPECT_EQ(IDOK, MessageBoxW(nullptr, message, L"test", MB_OK | MB_ICONWARNING | MB_HELP));
        else
            EXPECT_EQ(IDOK, box->DoModal());
        ExpectClearLayout(layout, nGlyph, Label(message).c_str());
        // Deleted before the next round, so two objects never add controls to the same box.
        delete box;
    }
}

TEST_F(MsgBoxTest, PowerOffButtonIsWholeAndClearOfTheMessageForEveryText)
{
    for (const wchar_t* message : kMessages) {
        CDlgPowerOffMessageBox* box = new CDlgPowerOffMessageBox(L"電源設定を開く");
        BoxLayout layout;
        TimerDriver driver([&]() {
            HWND hBox = FindThreadDialogWith(IDC_MSGBOX_POWER_SETTING);
            if (!hBox) return false;
            layout = Measure(hBox, IDC_MSGBOX_POWER_SETTING);
            PostMessageW(GetDlgItem(hBox, IDOK), BM_CLICK, 0, 0);
            return true;
        });
        if (message)
            EXPECT_EQ(IDOK, MessageBoxW(nullptr, message, L"test", MB_OK | MB_ICONWARNING | MB_HELP));
        else
            EXPECT_EQ(IDOK, box->DoModal());
        // A push button has no check glyph, so its text width alone is the minimum.
        ExpectClearLayout(layout, 0, Label(message).c_str());
        // The right edge is tied to OK with a gap of 8: if OK starts at 200, the button ends at
        // 192. Longer text must therefore extend it to the left.
        EXPECT_EQ(layout.ok.left - 8, layout.added.right) << Label(message);
        EXPECT_EQ(layout.ok.top, layout.added.top) << Label(message);
        EXPECT_EQ(layout.ok.bottom, layout.added.bottom) << Label(message);
        delete box;
    }
}

TEST_F(MsgBoxTest, PowerOffBoxButtonSitsLeftOfOkAndReturns1000)
{
    // Pressing the added button must end DoModal with 1000. The other case repeats the
    // initialisation and closes with OK.
    struct { bool pressAdded; bool initTwice; INT_PTR result; } cases[] = {
        { true, false, 1000 }, { false, true, IDOK },
    };
    for (auto& c : cases) {
        CDlgPowerOffMessageBox* box = new CDlgPowerOffMessageBox(L"電源設定を開く");
        RECT rcBtn = {}, rcOk = {};
        int nAdded = 0;
        CString text;
        TimerDriver driver([&]() {
            HWND hBox = FindThreadDialogWith(IDC_MSGBOX_POWER_SETTING);
            if (!hBox) return false;
            // Sent rather than posted, so the second initialisation has finished before the
            // buttons are counted.
            if (c.initTwice) SendMessageW(hBox, WM_INITDIALOG, 0, 0);
            // GetDlgItem returns a single match and would hide a duplicate, so the children are
            // counted by ID.
            for (HWND h = GetWindow(hBox, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
                if (GetDlgCtrlID(h) == IDC_MSGBOX_POWER_SETTING) ++nAdded;
            HWND hBtn = GetDlgItem(hBox, IDC_MSGBOX_POWER_SETTING);
            text = Text(hBtn);
            GetWindowRect(hBtn, &rcBtn);
            GetWindowRect(GetDlgItem(hBox, IDOK), &rcOk);
            PostMessageW(c.pressAdded ? hBtn : GetDlgItem(hBox, IDOK), BM_CLICK, 0, 0);
            return true;
        });
        EXPECT_EQ(c.result, box->DoModal());
        EXPECT_EQ(1, nAdded);
        EXPECT_STREQ(L"電源設定を開く", text.GetString());
        // Both rectangles are in screen coordinates, so they compare directly without mapping.
        EXPECT_EQ(rcOk.left - 8, rcBtn.right);
        EXPECT_EQ(rcOk.top, rcBtn.top);
        EXPECT_EQ(rcOk.bottom, rcBtn.bottom);
        EXPECT_GT(rcBtn.right, rcBtn.left);
        delete box;
    }
}

}  // namespace
