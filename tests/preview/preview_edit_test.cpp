// The preview's edit jobs: rotation, deletion and undo behind their progress
// dialog, driven through the preview's commands.
#include "PreviewJobHold.h"
#include "PreviewTestBase.h"

using namespace previewtest;

namespace {

class PreviewEditTest : public PreviewTest {
protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        // The jobs' waits pass at once.
        CmnSeamUseFakeClock(0, nullptr);
    }
    void TearDown() override
    {
        // The base's Close still runs under the fake clock, so a wait made while closing passes at
        // once too; only then are the clock hooks taken away.
        PreviewTest::TearDown();
        CmnSeamSetClock(nullptr);
    }
    // SendMessage returns once the command's handler has, and Settle then handles what was posted
    // meanwhile, so a test can check the outcome on its next line.
    void Command(int id)
    {
        dlg_->SendMessage(WM_COMMAND, id, 0);
        Settle(dlg_);
    }
    // SetSelectedItem moves the preview to the first entry, then the array is replaced by exactly
    // the given list. The list must not be empty. The buttons' selected flags are not updated for
    // the further entries.
    void Select(std::vector<int> pages)
    {
        Strip()->SetSelectedItem(pages[0], FALSE);
        Strip()->m_arraySelectIndexs.RemoveAll();
        for (int p : pages) Strip()->m_arraySelectIndexs.Add(p);
    }
    int Rotation(int page) const { return dlg_->m_arrayImageInfo[page]->m_nRotation; }
    // m_arrayImageInfo keeps the records of deleted pages, so page indexes stay valid after a
    // deletion; only the strip's buttons and m_nPageCount shrink.
    bool Deleted(int page) const { return dlg_->m_arrayImageInfo[page]->m_bPageDeleted != 0; }
    std::vector<int> PagesOfButtons() const
    {
        std::vector<int> out;
        for (INT_PTR i = 0; i < Strip()->m_arrButtons.GetCount(); ++i) out.push_back(Strip()->m_arrButtons[i]->m_nPageNo);
        return out;
    }
    void ExpectIdleWithoutProgressWindow()
    {
        EXPECT_TRUE(dlg_->m_bIdle);
        EXPECT_EQ(nullptr, FindWindowW(L"DlgPreviewEditProcessClass", nullptr));
        EXPECT_EQ(nullptr, dlg_->m_hJobThread);
    }
};

TEST_F(PreviewEditTest, TurnsComeBackToZeroAndOneTurnUndoesOnce)
{
    ASSERT_TRUE(Open(Pdf(3)));
    Select({1});
    // The angle keeps the sign of its direction and wraps to 0 at a full turn: a left turn from
    // -270 gives 0, not -360. The right turns below therefore start from 0 again.
    const int expectLeft[4] = {-90, -180, -270, 0};
    for (int i = 0; i < 4; ++i) {
        Command(ID_PRE_LEFT90);
        EXPECT_EQ(expectLeft[i], Rotation(1)) << "left " << i;
    }
    const int expectRight[4] = {90, 180, 270, 0};
    for (int i = 0; i < 4; ++i) {
        Command(ID_PRE_RIGHT90);
        EXPECT_EQ(expectRight[i], Rotation(1)) << "right " << i;
    }
    ExpectIdleWithoutProgressWindow();
    EXPECT_EQ(0, Rotation(0));

    Command(ID_PRE_LEFT90);
    EXPECT_EQ(-90, Rotation(1));
    EXPECT_FALSE(MenuGrey(ID_PRE_EDIT_UNDO));
    Command(ID_PRE_EDIT_UNDO);
    EXPECT_EQ(0, Rotation(1));
    EXPECT_TRUE(MenuGrey(ID_PRE_EDIT_UNDO));
    EXPECT_EQ(-1, dlg_->nelofw_undoData.nLastOperation);
    // A sent WM_COMMAND reaches the handler even though the menu item is grey, so this checks that
    // an undo with nothing recorded changes nothing.
    Command(ID_PRE_EDIT_UNDO);
    EXPECT_EQ(0, Rotation(1));
    ExpectIdleWithoutProgressWindow();
    EXPECT_EQ(0, Boxes());
}

TEST_F(PreviewEditTest, DeletingPagesTwoAndFourAndTheUndoRestoreTheirButtons)
{
    Doc doc = Pdf(5);
    std::wstring path = doc->m_szPath;
    ASSERT_TRUE(Open(doc));
    Bytes before;
    {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        before.resize(GetFileSize(h, nullptr));
        DWORD got = 0;
        ReadFile(h, before.data(), static_cast<DWORD>(before.size()), &got, nullptr);
        CloseHandle(h);
    }
    // The pages count from 0, so these are the second and the fourth.
    Select({1, 3});
    // The answer must be queued before the command, because the question comes up while Command is
    // still running.
    CmnSeamMsgBoxPushAnswer(IDYES);
    Command(ID_PRE_DELETE);
    ASSERT_EQ(1, Boxes());
    CMN_MSGBOX_RECORD box = {};
    CmnSeamMsgBoxGetRecord(0, &box);
    EXPECT_EQ(9045u, box.nStringId);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION), box.uType);
    EXPECT_EQ((std::vector<int>{0, 2, 4}), PagesOfButtons());
    // The label counts from 1 and leaves out deleted pages: position 0 of the 3 remaining reads
    // 1/3.
    EXPECT_EQ(L"1/3ページ", Text(IDC_STATIC_PAGE));
    EXPECT_EQ(0, dlg_->m_nCurPos);
    EXPECT_EQ(3, dlg_->m_nPageCount);
    EXPECT_TRUE(Deleted(1));
    EXPECT_TRUE(Deleted(3));
    EXPECT_FALSE(Deleted(0) || Deleted(2) || Deleted(4));
    EXPECT_EQ(4, dlg_->nelofw_undoData.nLastOperation);
    ExpectIdleWithoutProgressWindow();

    Command(ID_PRE_EDIT_UNDO);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), PagesOfButtons());
    for (int p = 0; p < 5; ++p) EXPECT_FALSE(Deleted(p)) << p;
    // The undo goes back to page 1, the first of the restored pages, not to position 0 where the
    // deletion had left the preview.
    EXPECT_EQ(1, dlg_->m_nCurPos);
    EXPECT_EQ(5, dlg_->m_nPageCount);
    EXPECT_TRUE(MenuGrey(ID_PRE_EDIT_UNDO));
    ExpectIdleWithoutProgressWindow();

    // Nothing is left to save: closing asks nothing and the file stays as it was.
    Command(ID_PRE_CLOSE);
    // The count still includes the deletion's own question, so 1 means that closing added none.
    EXPECT_EQ(1, Boxes());
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    Bytes after(GetFileSize(h, nullptr));
    DWORD got = 0;
    ReadFile(h, after.data(), static_cast<DWORD>(after.size()), &got, nullptr);
    CloseHandle(h);
    EXPECT_EQ(before, after);
}

TEST_F(PreviewEditTest, DeletesOfEveryPageOrTheOnlyOneAskNothingAndNoKeepsThePages)
{
    ASSERT_TRUE(Open(Pdf(1)));
    Command(ID_PRE_DELETE);
    EXPECT_EQ(0, Boxes());
    EXPECT_FALSE(Enabled(IDC_BTN_DELETE));
    EXPECT_FALSE(Deleted(0));

    // Open closes the one-page preview first; the other name keeps this document apart from the
    // first in the same save folder.
    ASSERT_TRUE(Open(Pdf(3, L"three")));
    Command(ID_PRE_SELECT_ALL);
    Command(ID_PRE_DELETE);
    EXPECT_EQ(0, Boxes());
    EXPECT_FALSE(Enabled(IDC_BTN_DELETE));
    EXPECT_TRUE(MenuGrey(ID_PRE_DELETE));

    // With one of three pages selected the deletion is possible again, so this time the question
    // comes and its No is what keeps the pages.
    Select({2});
    CmnSeamMsgBoxPushAnswer(IDNO);
    Command(ID_PRE_DELETE);
    EXPECT_EQ(1, Boxes());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), PagesOfButtons());
    EXPECT_TRUE(dlg_->m_bNoQuestion);
}

TEST_F(PreviewEditTest, AfterATurnAndADeletionOnlyTheDeletionUndoes)
{
    ASSERT_TRUE(Open(Pdf(3)));
    Select({0});
    Command(ID_PRE_LEFT90);
    Select({2});
    CmnSeamMsgBoxPushAnswer(IDYES);
    Command(ID_PRE_DELETE);
    EXPECT_TRUE(Deleted(2));
    Command(ID_PRE_EDIT_UNDO);
    EXPECT_FALSE(Deleted(2));
    EXPECT_EQ(-90, Rotation(0));
    // The undo record holds one operation: the deletion replaced the turn, so this second undo
    // finds nothing and the page stays at -90.
    Command(ID_PRE_EDIT_UNDO);
    EXPECT_EQ(-90, Rotation(0));
}

TEST_F(PreviewEditTest, ASelectionChangedDuringTheWaitChangesNothing)
{
    ASSERT_TRUE(Open(Pdf(3)));
    Select({0});
    {
        // The action runs while the job waits, after the command has started on page 0. The turn
        // must still land on page 0, although page 2 is selected by then.
        JobHold hold(dlg_, [this] { Strip()->SetSelectedItem(2, FALSE); });
        Command(ID_PRE_RIGHT90);
        // Without this check the test would also pass if the job had not waited and the selection
        // had not changed.
        EXPECT_TRUE(hold.Acted());
    }
    EXPECT_EQ(90, Rotation(0));
    EXPECT_EQ(0, Rotation(2));
}

TEST_F(PreviewEditTest, AJpegFolderPageNotWrittenByThisSystemIsNotTurned)
{
    std::vector<Bytes> pages = ColourPages(2);
    pages[1] = SolidJpeg(240, 320, RGB(0, 0, 255), false);
    ASSERT_TRUE(Open(MakeDocument(2, save_, thumbs_, L"folder", pages)));
    Strip()->SetSelectedItem(1, FALSE);
    Settle(dlg_);
    Command(ID_PRE_LEFT90);
    EXPECT_EQ(0, Rotation(1));
    // The refused turn leaves no page in the undo record, so the undo below has nothing to turn
    // back.
    EXPECT_EQ(0, dlg_->nelofw_undoData.m_arrayIndexs.GetCount());
    Command(ID_PRE_EDIT_UNDO);
    EXPECT_EQ(0, Rotation(1));
    Command(ID_PRE_CLOSE);
    EXPECT_EQ(0, Boxes());
}

// The main window's destroy aborts a job at its wait: the job ends, its
// dialog closes, and its thread has ended when the message returns.
TEST_F(PreviewEditTest, AbortDuringEachJobsWaitEndsItsThreadBeforeTheMessageReturns)
{
    // edit is a command run beforehand to give an undo something to undo; 0 means that none is
    // needed.
    struct Case { const char* name; int edit; int command; };
    const Case cases[] = {
        {"left", 0, ID_PRE_LEFT90},           {"right", 0, ID_PRE_RIGHT90},
        {"delete", 0, ID_PRE_DELETE},         {"undo left", ID_PRE_LEFT90, ID_PRE_EDIT_UNDO},
        {"undo right", ID_PRE_RIGHT90, ID_PRE_EDIT_UNDO}, {"undo delete", ID_PRE_DELETE, ID_PRE_EDIT_UNDO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open(Pdf(3)));
        Select({1});
        if (c.edit) {
            // Queued for the turns as well, though only a deletion asks a question.
            CmnSeamMsgBoxPushAnswer(IDYES);
            Command(c.edit);
        }
        CmnSeamMsgBoxPushAnswer(IDYES);
        bool ended = false;
        {
            // The hold is set up after the preparing edit, since it catches only the first wait
            // and that must be the one of c.command.
            JobHold hold(dlg_, [&] {
                dlg_->SendMessage(WM_USER + 1004);
                // Checked inside the action, straight after the message returns, because
                // m_hJobThread is null again once the command is over. The zero timeout only
                // polls, so a thread still running counts as not ended. The held wait gives way to
                // an abort flag by itself, before the action returns and m_release is set.
                ended = dlg_->m_hJobThread && WaitForSingleObject(dlg_->m_hJobThread, 0) == WAIT_OBJECT_0;
            });
            Command(c.command);
            EXPECT_TRUE(hold.Acted());
        }
        EXPECT_TRUE(ended);
        ExpectIdleWithoutProgressWindow();
        Close();
    }
}

} // namespace
