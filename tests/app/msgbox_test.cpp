// The common library's real message boxes with the added check box or
// button, driven by posted clicks.
#include <gtest/gtest.h>
#include "app/DlgMessageBox.h"
#include "app/DlgPowerOffMessageBox.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "app_test_util.h"

using namespace apptest;

namespace {

class MsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override { CmnSeamMsgBoxTestMode(FALSE); }
};

CString Text(HWND h)
{
    CString s;
    CWnd::FromHandle(h)->GetWindowText(s);
    return s;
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
        TimerDriver driver([&]() {
            HWND hBox = FindThreadDialogWith(IDC_MSGBOX_CHECK);
            if (!hBox) return false;
            HWND hCheck = GetDlgItem(hBox, IDC_MSGBOX_CHECK);
            if (done == 0) {
                hCheckSeen = hCheck;
                checkText = Text(hCheck);
                GetWindowRect(hCheck, &rcCheck);
                MapWindowPoints(nullptr, hBox, reinterpret_cast<LPPOINT>(&rcCheck), 2);
                GetClientRect(hBox, &rcClient);
                hCheckFont = reinterpret_cast<HFONT>(SendMessageW(hCheck, WM_GETFONT, 0, 0));
                hBoxFont = reinterpret_cast<HFONT>(SendMessageW(hBox, WM_GETFONT, 0, 0));
            }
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

TEST_F(MsgBoxTest, PowerOffBoxButtonSitsLeftOfOkAndReturns1000)
{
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
            if (c.initTwice) SendMessageW(hBox, WM_INITDIALOG, 0, 0);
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
        EXPECT_EQ(rcOk.left - 8, rcBtn.right);
        EXPECT_EQ(rcOk.top, rcBtn.top);
        EXPECT_EQ(rcOk.bottom, rcBtn.bottom);
        EXPECT_GT(rcBtn.right, rcBtn.left);
        delete box;
    }
}

}  // namespace
