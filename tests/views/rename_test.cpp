// The rename check of both views, driven through their editors: the box of
// each refusal, the name on disk, the editor opening again, and the notify
// state (0 only while a box is shown, 1 at the end).
#include <gtest/gtest.h>
#include "ViewsHost.h"
#include "views/ViewsConfig.h"
#include "filedb/QorNeloDb.h"
#include "../docfile/DocFixtures.h"

using namespace viewstest;

namespace {

// What one rename attempt left behind. reopened is taken before Rename closes the editor again,
// and recordName stays empty if the list has no record at that index.
struct Outcome {
    std::vector<UINT> boxes;
    bool reopened = false;
    std::wstring recordName;
};

// Each test runs twice: parameter 0 drives the list view's label editor, 1 the thumbnail view's
// title editor. Items are added to and read from the list control in both runs.
class RenameTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        g_Cfg = _NELOFW_CFG();
        // Well above the 100 that the free space check asks for, so a case meets that refusal only
        // when it lowers the value itself.
        CmnSeamSetDiskFreeSpace(5000.0);
        m_pDocs.reset(new CDocFolder);
        m_pHost.reset(new CViewsHost);
    }
    void TearDown() override
    {
        m_pHost.reset();
        m_pDocs.reset();
        CmnSeamSetDiskFreeSpace(-1.0);
    }
    bool Thumb() const { return GetParam() == 1; }
    CQorNeloListCtrl* List() const { return m_pHost->m_pList; }

    // A document in the list, selected and focused.
    int Add(int nKind, const std::wstring& base)
    {
        QORNeloFile_File_Properties_struct p = m_pDocs->Make(nKind, base);
        // AddData gives -1 for a path already listed, so a case that uses a base name again has to
        // empty the list first.
        int n = List()->AddData(p, FALSE);
        m_pHost->Select({ n }, n);
        return n;
    }

    bool EditorOpen() const
    {
        // The title editor is a window the view keeps as a member, so its handle alone proves
        // nothing: it must be editing and visible. The list control has an edit window only during
        // a label edit, so there a non-null handle is enough.
        if (Thumb()) return m_pHost->m_pThumb->m_titleEdit.m_bEditing && m_pHost->m_pThumb->m_titleEdit.IsWindowVisible();
        return List()->SendMessage(LVM_GETEDITCONTROL) != 0;
    }
    HWND Editor() const
    {
        return Thumb() ? m_pHost->m_pThumb->m_titleEdit.m_hWnd : (HWND)List()->SendMessage(LVM_GETEDITCONTROL);
    }

    // Opens the view's editor on item n, types the text and presses Enter.
    Outcome Rename(int n, const std::wstring& text)
    {
        if (Thumb()) {
            m_pHost->m_pThumb->EditFileName(n);
        } else {
            // A list view control must have the focus before it accepts a request to edit a label.
            List()->SetFocus();
            List()->EditLabel(n);
        }
        Pump();
        EXPECT_TRUE(EditorOpen());
        // Calls made while the editor opened are dropped, so the counts and the notify check cover
        // only what Enter causes.
        m_pHost->ClearCalls();
        SetWindowTextW(Editor(), text.c_str());
        // The key is posted and handled when Pump empties the queue. Reading the outcome without
        // that Pump would see the state before the rename.
        PostMessageW(Editor(), WM_KEYDOWN, VK_RETURN, 1);
        Pump();
        Outcome o;
        for (const Box& b : m_pHost->m_boxes) o.boxes.push_back(b.nId);
        o.reopened = EditorOpen();
        if (CQorNeloImage* p = List()->GetImage(n)) o.recordName = p->m_szName;
        // Checked before the Escape below, which may log calls of its own. Nothing is cleared
        // after this point, so callers can still read m_boxes and Count for this rename.
        CheckNotifyState();
        // Leave the editor closed for the next case.
        if (o.reopened) {
            PostMessageW(Editor(), WM_KEYDOWN, VK_ESCAPE, 1);
            Pump();
            EXPECT_FALSE(EditorOpen());
            EXPECT_EQ(1, m_pHost->m_nNotifyState);
        }
        return o;
    }

    // Walks the call log in order. A box entry must carry "notify 0", the state while it was
    // shown, and have "notify 1" right after it; a "notify 0" must have a box right after it. So
    // "notify 0", "box ... notify 0", "notify 1" passes, and a state left at 0 fails.
    void CheckNotifyState()
    {
        const std::vector<std::string>& c = m_pHost->m_calls;
        for (size_t i = 0; i < c.size(); ++i) {
            if (c[i].rfind("box ", 0) == 0) {
                EXPECT_NE(std::string::npos, c[i].find("notify 0")) << c[i];
                ASSERT_LT(i + 1, c.size());
                EXPECT_EQ("notify 1", c[i + 1]);
            }
            if (c[i] == "notify 0") {
                ASSERT_LT(i + 1, c.size());
                EXPECT_EQ(0u, c[i + 1].rfind("box ", 0)) << "notify 0 without a box";
            }
        }
        EXPECT_EQ(1, m_pHost->m_nNotifyState);
    }

    bool OnDisk(const std::wstring& name) const
    {
        // Finds folders as well as files, and Windows normally ignores case here: report.PDF is
        // found as report.pdf too. The exact spelling is checked through recordName.
        return GetFileAttributesW((m_pDocs->m_save + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::unique_ptr<CDocFolder> m_pDocs;
    std::unique_ptr<CViewsHost> m_pHost;
};

TEST_P(RenameTest, NamesOfAPdfFile)
{
    // The name is taken on disk without being in the list, so typing "other" collides with a file
    // the list does not show.
    const std::wstring other = m_pDocs->m_save + L"\\other.pdf";
    doctest::WriteBytes(other, doctest::MakeJpeg(8, 8));
    const wchar_t kThai[] = { 0x0E01, L'x', 0 };   // in neither code page 1252 nor 932
    // A null listName means the document must stay scan.pdf. thumbName is set where the thumbnail
    // view ends with another name: "abc " gives abc.pdf in the list but "abc .pdf" there.
    struct Case { const wchar_t* typed; const wchar_t* listName; const wchar_t* thumbName; std::vector<UINT> boxes; };
    const Case cases[] = {
        { L"report", L"report.pdf", nullptr, {} },
        { L"report.PDF", L"report.PDF", nullptr, {} },
        { L"report.txt", L"report.txt.pdf", nullptr, {} },
        { L"SCAN.PDF", nullptr, nullptr, {} },                 // unchanged: nothing renamed
        { L"abc ", L"abc.pdf", L"abc .pdf", {} },              // the thumbnail view trims after the extension
        { L"CONSOLE", L"CONSOLE.pdf", nullptr, {} },
        { L"COM10", L"COM10.pdf", nullptr, {} },
        { L"CON", nullptr, nullptr, { 9067 } },
        { L"con.pdf", nullptr, nullptr, { 9067 } },
        { L"NUL.x", nullptr, nullptr, { 9067 } },
        { L"COM0", nullptr, nullptr, { 9067 } },
        { L"LPT9.pdf", nullptr, nullptr, { 9067 } },
        { L"   ", nullptr, nullptr, {} },                     // empty after trimming: no box
        { L".hidden", nullptr, nullptr, { 9066 } },
        { kThai, nullptr, nullptr, { 9160 } },
        { L"other", nullptr, nullptr, { 9068 } },
        { L"a/b:c", L"abc.pdf", nullptr, {} },                 // the editor drops / and :
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.typed));
        int n = Add(0, L"scan");
        const wchar_t* expected = Thumb() && c.thumbName ? c.thumbName : c.listName;
        Outcome o = Rename(n, c.typed);
        EXPECT_EQ(c.boxes, o.boxes);
        if (expected) {
            EXPECT_TRUE(OnDisk(expected));
            EXPECT_FALSE(OnDisk(L"scan.pdf"));
            EXPECT_EQ(expected, o.recordName);
            EXPECT_FALSE(o.reopened);
            EXPECT_EQ(1, m_pHost->Count("UndoMenu 1"));
        } else {
            EXPECT_TRUE(OnDisk(L"scan.pdf"));
            EXPECT_EQ(L"scan.pdf", o.recordName);
            EXPECT_EQ(0, m_pHost->Count("UndoMenu 1"));
            // Refused names open the editor again once; an unchanged one ends the edit.
            EXPECT_EQ(std::wstring(c.typed) != L"SCAN.PDF", o.reopened);
        }
        // The two views show the reserved name box with different flags: the thumbnail view adds
        // MB_SETFOREGROUND.
        if (c.boxes == std::vector<UINT>{ 9067 }) {
            UINT flags = Thumb() ? (MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND) : (MB_OK | MB_ICONEXCLAMATION);
            EXPECT_EQ(flags, m_pHost->m_boxes[0].uType);
            EXPECT_EQ(L"nelo_win_msg_99_001", m_pHost->m_boxes[0].topic);
        }
        // Next case on a fresh document.
        List()->DeleteAllItems();
        // The file is removed under the name the case left it with, report.pdf after the first row
        // or scan.pdf after a refusal, so that the next Add can make scan.pdf again.
        DeleteNeloFile(CString((m_pDocs->m_save + L"\\" + (expected ? expected : L"scan.pdf")).c_str()), 0, 1, 0);
        DeleteAllFileData();
    }
}

// The steps build on each other: after the length cases one document goes from scan to full to
// shown, and later expectations name the file as the earlier step left it.
TEST_P(RenameTest, LengthSpaceFolderAndRenameResults)
{
    // 220 characters of new path pass, 221 are refused.
    const std::wstring dir = m_pDocs->m_save + L"\\";
    for (int total : { 220, 221 }) {
        int n = Add(0, L"scan");
        // The 4 is for ".pdf", which the check adds. With a dir of 60 characters, 220 gives 156
        // letters: 60 + 156 + 4. The scratch path must be short enough to leave a positive length.
        std::wstring name(total - dir.size() - 4, L'n');
        Outcome o = Rename(n, name);
        EXPECT_EQ(total == 220 ? std::vector<UINT>{} : std::vector<UINT>{ 9063 }, o.boxes) << total;
        List()->DeleteAllItems();
        DeleteNeloFile(CString((dir + (total == 220 ? name + L".pdf" : L"scan.pdf")).c_str()), 0, 1, 0);
        DeleteAllFileData();
    }

    // Free space: exactly 100 MB passes.
    int n = Add(0, L"scan");
    CmnSeamSetDiskFreeSpace(99.9);
    EXPECT_EQ(std::vector<UINT>{ 9120 }, Rename(n, L"full").boxes);
    CmnSeamSetDiskFreeSpace(100.0);
    // The refusal at 99.9 left the document as scan.pdf, so the same item and the same name can be
    // tried again.
    EXPECT_EQ(std::vector<UINT>{}, Rename(n, L"full").boxes);
    EXPECT_TRUE(OnDisk(L"full.pdf"));
    CmnSeamSetDiskFreeSpace(5000.0);

    // The results of the main window's rename.
    struct Result { int code; std::vector<UINT> boxes; bool reopened; bool undo; };
    const Result results[] = {
        { 1, { 9069 }, true, false }, { 4, { 9044 }, true, false }, { 5, { 9007 }, true, false },
        { 2, { 9002 }, false, false },
    };
    for (const Result& r : results) {
        SCOPED_TRACE(r.code);
        // Makes the main window's rename report this code. No code here renames anything, so every
        // row starts from full.pdf and can type the same new name.
        m_pHost->m_nNextRenameResult = r.code;
        Outcome o = Rename(n, L"again");
        EXPECT_EQ(r.boxes, o.boxes);
        // Codes 1, 4 and 5 let the user try another name; code 2 ends the edit after its box.
        EXPECT_EQ(r.reopened, o.reopened);
        EXPECT_EQ(0, m_pHost->Count("UndoInfo again.pdf <- full.pdf"));
        EXPECT_EQ(L"full.pdf", o.recordName);
        if (r.code == 5) {
            EXPECT_EQ(dir + L"full.pdf", m_pHost->m_boxes[0].insert);
        }
        if (r.code == 2) {
            // This box names the database file, where code 5 names the document's old path.
            EXPECT_EQ(std::wstring((LPCWSTR)GetDbPath()), m_pHost->m_boxes[0].insert);
            EXPECT_EQ((UINT)(MB_OK | MB_ICONHAND | MB_SETFOREGROUND), m_pHost->m_boxes[0].uType);
        }
    }

    // The previewed document renamed: the preview hears of it; the rename is kept for undo.
    wcscpy(m_pHost->m_szPreviewFileName, L"full.pdf");
    Rename(n, L"shown");
    EXPECT_EQ(1, m_pHost->Count("PreviewChanged"));
    EXPECT_EQ(1, m_pHost->Count("UndoInfo shown.pdf <- full.pdf"));
    List()->DeleteAllItems();
    DeleteAllFileData();

    // A JPEG folder: its first page's name counts in the length; a trailing period is refused.
    n = Add(2, L"folder");
    CQorNeloImage* pImage = List()->GetImage(n);
    ASSERT_NE(nullptr, pImage);
    EXPECT_EQ(2, pImage->m_nType);
    CString pic;
    int nPicSize = 0;
    ASSERT_TRUE(GetFileForPreview(pImage->m_szPath, 1, 2, &pic, &nPicSize));
    const std::wstring pageName = (LPCWSTR)pic.Mid(pic.ReverseFind(L'\\') + 1);
    // The backslash before the page's file name counts too. With a dir of 60 and a page name of 7
    // characters, page is 8, so 221 needs 153 letters: 60 + 153 + 8.
    const size_t page = 1 + pageName.size();
    std::wstring longName(221 - dir.size() - page, L'f');
    EXPECT_EQ(std::vector<UINT>{ 9063 }, Rename(n, longName).boxes);
    EXPECT_EQ(std::vector<UINT>{ 9160 }, Rename(n, L"scan.").boxes);
    std::wstring fits(220 - dir.size() - page, L'f');
    EXPECT_EQ(std::vector<UINT>{}, Rename(n, fits).boxes);
    // Looking for the page inside the renamed folder shows that the folder moved with its content
    // and the page kept its own name.
    EXPECT_TRUE(OnDisk(fits + L"\\" + pageName));
}

TEST_P(RenameTest, NameOnlyStepsAndEscape)
{
    int n = Add(0, L"scan");
    // A forbidden character that reached the check (not typed in the editor).
    m_pHost->ClearCalls();
    // Called directly because the editor drops a colon before the check could see it. Both
    // parameter runs use the thumbnail view's check here. The second call passes without a box, so
    // the one box counted below belongs to "a:b".
    EXPECT_FALSE(m_pHost->m_pThumb->CheckRenameFile(L"a:b"));
    EXPECT_TRUE(m_pHost->m_pThumb->CheckRenameFile(L" ok "));
    ASSERT_EQ(1u, m_pHost->m_boxes.size());
    EXPECT_EQ(9065u, m_pHost->m_boxes[0].nId);
    CheckNotifyState();

    // Escape cancels without a check and leaves the notify state 1.
    if (Thumb()) m_pHost->m_pThumb->EditFileName(n); else List()->EditLabel(n);
    Pump();
    ASSERT_TRUE(EditorOpen());
    m_pHost->ClearCalls();
    // A name that would be accepted, so an unchanged scan.pdf shows that Escape stopped the rename
    // and not a refusal.
    SetWindowTextW(Editor(), L"other");
    PostMessageW(Editor(), WM_KEYDOWN, VK_ESCAPE, 1);
    Pump();
    EXPECT_FALSE(EditorOpen());
    EXPECT_TRUE(OnDisk(L"scan.pdf"));
    EXPECT_EQ(0, m_pHost->Count("RenameFile other.pdf"));
    EXPECT_EQ(1, m_pHost->m_nNotifyState);
    EXPECT_EQ(1, m_pHost->Count("EditMenu 0"));

    // A missing document cannot be renamed: no editor opens.
    List()->GetImage(n)->m_bExists = 0;
    // The file is still on disk; the record's m_bExists alone keeps the editor from opening.
    if (Thumb()) m_pHost->m_pThumb->EditFileName(n); else List()->EditLabel(n);
    Pump();
    EXPECT_FALSE(EditorOpen());
}

// The values must match Thumb(), which takes 1 as the thumbnail view; the lambda puts List or
// Thumbnails in the test names in place of the index.
INSTANTIATE_TEST_SUITE_P(Views, RenameTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "Thumbnails" : "List"; });

}  // namespace
