// Message boxes in test mode: recorded, answered from a script, nothing shown.
#include <gtest/gtest.h>
#include "common/CmnSeams.h"

namespace {
// Switches message boxes to test mode, where each call is recorded and answered at once, so no
// test waits for a user. Records, scripted answers and the help topic are kept outside the
// fixture, so they are cleared around each test.
class MsgBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
    }
    void TearDown() override
    {
        CmnSetHelpTopic(L"", L"DIALOG");
        CmnSeamMsgBoxReset();
        CmnSeamMsgBoxTestMode(FALSE);
    }
};
}  // namespace

TEST_F(MsgBoxTest, RecordsTheBoxAndReturnsTheScriptedAnswer)
{
    // A made-up handle will do, since it is only recorded and compared.
    HWND owner = reinterpret_cast<HWND>(0x1234);
    CmnSetHelpTopic(L"nelo_win_msg_06_007", L"MSGBOX");
    // One pushed answer serves one box: the first call takes it, and the second falls back to its
    // default button.
    CmnSeamMsgBoxPushAnswer(IDCANCEL);
    // An insert is taken as text: its own % signs are not formats.
    EXPECT_EQ(IDCANCEL, CmnMessageBox(owner, MB_OKCANCEL | MB_ICONWARNING, 9007, L"C:\\100%s%d", TRUE));
    CmnSetHelpTopic(L"", L"DIALOG");
    EXPECT_EQ(IDYES, CmnMessageBoxEx(MB_YESNO | MB_ICONINFORMATION, 9104, L"", FALSE));   // default button

    ASSERT_EQ(2, CmnSeamMsgBoxGetCount());
    CMN_MSGBOX_RECORD r;
    ASSERT_TRUE(CmnSeamMsgBoxGetRecord(0, &r));
    EXPECT_EQ(9007u, r.nStringId);
    EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING), r.uType);
    EXPECT_EQ(owner, r.hOwner);
    EXPECT_FALSE(r.bEx);
    EXPECT_TRUE(r.bHelp);
    EXPECT_STREQ(L"C:\\100%s%d", r.szInsert);
    EXPECT_STREQ(L"nelo_win_msg_06_007", r.szHelpTopic);
    EXPECT_STREQ(L"MSGBOX", r.szHelpKind);
    // The text is the string for 9007, a line break and the insert, with %s%d unchanged.
    EXPECT_STREQ(L"ファイルの保存先へのアクセスに失敗しました。\nC:\\100%s%d", r.szText);
    EXPECT_EQ(IDCANCEL, r.nAnswer);

    ASSERT_TRUE(CmnSeamMsgBoxGetRecord(1, &r));
    EXPECT_TRUE(r.bEx);
    EXPECT_EQ(9104u, r.nStringId);
    EXPECT_STREQ(L"", r.szHelpTopic);
    EXPECT_EQ(IDYES, r.nAnswer);
    // Records are counted from 0, so with two of them index 2 is refused.
    EXPECT_FALSE(CmnSeamMsgBoxGetRecord(2, &r));
}

// With no scripted answer, the button that Enter would press is returned: the first one, unless
// MB_DEFBUTTON2 or MB_DEFBUTTON3 picks another.
TEST_F(MsgBoxTest, DefaultAnswersFollowTheDefaultButton)
{
    struct { UINT type; int answer; } cases[] = {
        {MB_OK, IDOK}, {MB_YESNO | MB_DEFBUTTON2, IDNO}, {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, {MB_RETRYCANCEL, IDRETRY}};
    for (auto& c : cases)
        EXPECT_EQ(c.answer, CmnMessageBox(nullptr, c.type, 9104, nullptr, FALSE)) << c.type;
}

TEST_F(MsgBoxTest, HelpCallsAreRecorded)
{
    // No help window is opened, so there is no handle to return.
    EXPECT_EQ(nullptr, CmnVTHtmlHelp(L"nelo_win_scr_main", 0, 0));
    CmnVTHtmlHelp(L"nelo_win_msg_02_008", 0, 1);
    EXPECT_EQ(2, CmnSeamHelpGetCount());
    wchar_t topic[64];
    // Starts at a value no call here uses, so the 1 below must come from the recorded call.
    int kind = -1;
    ASSERT_TRUE(CmnSeamHelpGetLast(topic, 64, &kind));
    EXPECT_STREQ(L"nelo_win_msg_02_008", topic);
    EXPECT_EQ(1, kind);
}
