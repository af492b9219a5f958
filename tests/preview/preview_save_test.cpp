// Saving the preview's edits: the question, the checks, the save job, the
// document, its thumbnail and its row, and the result boxes.
#include "PreviewTestBase.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "docfile/QorNeloFile.h"
#include "views/QorNeloMainWnd.h"
#include "views/ViewsConfig.h"

using namespace previewtest;

namespace {

// Fixture for the save tests. The using line keeps the base's Close() reachable, since the
// Close(int) declared here would otherwise hide it. Close(int) drives the preview's save question,
// while Close() is the base's own and clears up between cases.
class PreviewSaveTest : public PreviewTest {
protected:
    using PreviewTest::Close;
    // The base set-up comes first because the thumbnail folder is copied from thumbs_, which this
    // class never fills itself. The clock is a fake one, so the thumbnail name tests can ask
    // several times within the same instant.
    void SetUp() override
    {
        PreviewTest::SetUp();
        CmnSeamUseFakeClock(0, nullptr);
        wcsncpy(g_Cfg.szThumbFolder, thumbs_.c_str(), 259);
    }
    // Free space and clock are settings outside the fixture object. They are put back here because
    // a test such as the free space one leaves its own figure set, which would otherwise reach the
    // next test.
    void TearDown() override
    {
        PreviewTest::TearDown();
        CmnSeamSetDiskFreeSpace(-1);
        CmnSeamSetClock(nullptr);
    }
    // SendMessage comes back only when the handler has finished, so a command that asks something,
    // such as a delete, needs its answer pushed before this call.
    void Command(int id)
    {
        dlg_->SendMessage(WM_COMMAND, id, 0);
        Settle(dlg_);
    }
    // Pages count from 0 and the list must not be empty, because its first entry becomes the
    // current page. The strip's index array is rewritten after that: Select({1, 3}) makes 1
    // current and leaves exactly 1 and 3 in the array.
    void Select(std::vector<int> pages)
    {
        Strip()->SetSelectedItem(pages[0], FALSE);
        Strip()->m_arraySelectIndexs.RemoveAll();
        for (int p : pages) Strip()->m_arraySelectIndexs.Add(p);
    }
    // A file that can't be opened reads as empty, so a comparison with earlier, non-empty bytes
    // also fails when the file has gone. FILE_SHARE_DELETE lets the file be renamed or deleted
    // while it is being read.
    static Bytes ReadAll(const std::wstring& path)
    {
        Bytes out;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return out;
        out.resize(GetFileSize(h, nullptr));
        DWORD got = 0;
        ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
        CloseHandle(h);
        return out;
    }
    // The query hands over an array that must be deleted here, so the first row is copied out
    // before that. When no row has this name, the result is a default row.
    static CQorNeloFileInfo Row(const std::wstring& name)
    {
        CQorNeloFileInfo row;
        CQorNeloFileInfoArray* rows = SelectFileDataByFileNameW(name.c_str(), 0, 1);
        if (rows && rows->GetCount() > 0) row = (*rows)[0];
        delete rows;
        return row;
    }
    // Width and height of page n (from 1) of the document as the library makes it.
    static SIZE PageSize(const std::wstring& path, int n, int type, COLORREF* pColour)
    {
        CString pic;
        int size = 0;
        SIZE s = {0, 0};
        // The type is the same number MakeDocument takes: 0 for a PDF, 1 for a single JPEG, 2 for
        // a folder of JPEG pages. When no picture can be made the size stays 0 by 0 and the colour
        // is left as the caller set it, so a test expecting a wide page fails.
        if (!GetFileForPreview(CString(path.c_str()), n, type, &pic, &size)) return s;
        Gdiplus::Bitmap bmp(pic.GetString());
        s.cx = static_cast<LONG>(bmp.GetWidth());
        s.cy = static_cast<LONG>(bmp.GetHeight());
        if (pColour) *pColour = CentreColour(pic.GetString());
        return s;
    }
    // A PDF the library made whose producer text is another's: readable, not this system's.
    Doc ForeignPdf(const wchar_t* name)
    {
        Doc doc = MakeDocument(0, save_, thumbs_, name, ColourPages(1));
        Bytes bytes = ReadAll(doc->m_szPath);
        const std::string mark = "Qor PDF Scan Library 1.0";
        int marks = 0;
        // Overwriting one letter in place keeps the file's length, so the byte offsets a PDF holds
        // stay right and it can still be read. The search needs no step forward: the changed text
        // no longer matches at that spot, so the next round moves on by itself.
        for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), mark.begin(), mark.end())) != bytes.end(); ++marks)
            *at = 'X';
        // Without a mark found the file would still be this system's own, and the tests built on
        // it would prove nothing.
        EXPECT_GT(marks, 0);
        WriteBytes(doc->m_szPath, bytes);
        EXPECT_FALSE(IsEditable(CString(doc->m_szPath)));
        return doc;
    }
    // Every page of the preview once shown, so that each has its picture.
    void ShowEveryPage()
    {
        for (INT_PTR p = 0; p < dlg_->m_arrayImageInfo.GetCount(); ++p) {
            Strip()->SetSelectedItem(static_cast<int>(p), FALSE);
            Settle(dlg_);
        }
    }
    // The answer is pushed first because SavePic asks its question before it returns. The result
    // is 1 when the close is called off, by Cancel or by too little free space. It is 0 otherwise,
    // even when a failed replace leaves the preview open, so the tests look at the window's
    // visibility as well.
    int Close(int answer)
    {
        CmnSeamMsgBoxPushAnswer(answer);
        int result = 0;
        dlg_->SavePic(&result);
        Settle(dlg_);
        return result;
    }
};

TEST_F(PreviewSaveTest, PdfWithTwoPagesDeletedAndOneTurnedKeepsThreePagesInTheirColoursAndTurn)
{
    Doc doc = Pdf(5);
    const std::wstring path = doc->m_szPath, name = doc->m_szName;
    ASSERT_TRUE(Open(doc));
    Select({1, 3});
    CmnSeamMsgBoxPushAnswer(IDYES);
    Command(ID_PRE_DELETE);
    // Deleted pages keep their index until the save. Index 2 is therefore still the third of the
    // five original pages, and it becomes page 2 of the saved file, after original page 1.
    Select({2});
    Command(ID_PRE_LEFT90);
    EXPECT_EQ(0, Close(IDYES));
    EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
    EXPECT_TRUE(dlg_->m_bIdle);
    EXPECT_EQ(9046u, LastBox());

    int pages = 0;
    ASSERT_TRUE(GetPDFPageNo(CString(path.c_str()), &pages));
    EXPECT_EQ(3, pages);
    const COLORREF want[3] = {kPageColours[0], kPageColours[2], kPageColours[4]};
    for (int n = 1; n <= 3; ++n) {
        COLORREF c = 0;
        SIZE s = PageSize(path, n, 0, &c);
        EXPECT_TRUE(Near(want[n - 1], c)) << n;
        // A quarter turn swaps width and height, so of the three upright pages just the turned one
        // comes out wider than high.
        EXPECT_EQ(n == 2, s.cx > s.cy) << n;
    }
    CQorNeloFileInfo row = Row(name);
    EXPECT_EQ(3, row.PAGE_NO);
    // The row's size is compared with the bytes now on disk, so a row still holding the size from
    // before the save would fail.
    EXPECT_EQ(static_cast<int>(ReadAll(path).size()), row.FILE_SIZE);
    // Nothing more to save: the next close asks nothing.
    const int nBoxes = Boxes();
    EXPECT_EQ(0, Close(IDYES));
    EXPECT_EQ(nBoxes, Boxes());
}

TEST_F(PreviewSaveTest, DeletingPageOneMakesTheThumbnailFromTheNewFirstPage)
{
    Doc doc = Pdf(3);
    const std::wstring name = doc->m_szName;
    ASSERT_TRUE(Open(doc));
    Select({0});
    CmnSeamMsgBoxPushAnswer(IDYES);
    Command(ID_PRE_DELETE);
    EXPECT_EQ(0, Close(IDYES));
    CQorNeloFileInfo row = Row(name);
    EXPECT_EQ(2, row.PAGE_NO);
    // The path is read from the row, not from the document opened above, because the save gives
    // the new thumbnail a name of its own.
    std::wstring thumb = row.THUBNAIL_NAME.GetString();
    ASSERT_TRUE(CmnIsFileExists(thumb.c_str()));
    EXPECT_TRUE(Near(kPageColours[1], CentreColour(thumb)));
}

// A thumbnail folder removed while the program runs is made again by the
// save's new thumbnail, which the row then names.
TEST_F(PreviewSaveTest, ARemovedThumbnailFolderIsMadeAgainForTheNewThumbnail)
{
    // A PDF and a single JPEG are both tried, since each kind of document has to end with a new
    // thumbnail after its first page is turned.
    struct Case { const char* what; Doc doc; } cases[] = {
        {"pdf", Pdf(2)},
        {"jpeg", MakeDocument(1, save_, thumbs_, L"single", {SolidJpeg(240, 320, kPageColours[2])})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = c.doc->m_szName;
        ASSERT_TRUE(Open(c.doc));
        RemoveTree(thumbs_);
        Select({0});
        Command(ID_PRE_RIGHT90);
        EXPECT_EQ(0, Close(IDYES));
        std::wstring thumb = Row(name).THUBNAIL_NAME.GetString();
        // The folder is compared together with its backslash. Existence alone would not be enough,
        // as a row naming a picture in some other place would pass that check.
        EXPECT_EQ(thumbs_ + L"\\", thumb.substr(0, thumbs_.size() + 1));
        EXPECT_TRUE(CmnIsFileExists(thumb.c_str()));
    }
}

TEST_F(PreviewSaveTest, JpegFileIsTurnedInPlace)
{
    Doc doc = MakeDocument(1, save_, thumbs_, L"single", {SolidJpeg(240, 320, kPageColours[2])});
    const std::wstring path = doc->m_szPath;
    ASSERT_TRUE(Open(doc));
    Command(ID_PRE_RIGHT90);
    EXPECT_EQ(0, Close(IDYES));
    COLORREF c = 0;
    // The same path is read again after the save: the 240 by 320 picture has to come back wider
    // than high and still in its colour.
    SIZE s = PageSize(path, 1, 1, &c);
    EXPECT_GT(s.cx, s.cy);
    EXPECT_TRUE(Near(kPageColours[2], c));
}

TEST_F(PreviewSaveTest, CancelKeepsTheEditsNoDropsThemYesSaves)
{
    Doc doc = Pdf(2);
    const std::wstring path = doc->m_szPath;
    const Bytes before = ReadAll(path);
    ASSERT_TRUE(Open(doc));
    Command(ID_PRE_LEFT90);
    EXPECT_EQ(1, Close(IDCANCEL));
    EXPECT_TRUE(IsWindowVisible(dlg_->m_hWnd));
    // A left turn is held as -90 in the page's entry. Cancel must leave it there, whereas No sets
    // it back to 0 further down; the file's bytes stay the same both times.
    EXPECT_EQ(-90, dlg_->m_arrayImageInfo[0]->m_nRotation);
    EXPECT_FALSE(dlg_->m_bNeedReload);
    EXPECT_EQ(before, ReadAll(path));

    EXPECT_EQ(0, Close(IDNO));
    EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
    EXPECT_EQ(0, dlg_->m_arrayImageInfo[0]->m_nRotation);
    EXPECT_EQ(before, ReadAll(path));
    // Two boxes in all: the question of each close, with no result box after Cancel or No.
    EXPECT_EQ(2, Boxes());
}

TEST_F(PreviewSaveTest, FreeSpaceOfTheSizePlusHundredMegabytesSavesOneLessStops)
{
    Doc doc = Pdf(2);
    const std::wstring path = doc->m_szPath;
    // The size counts in whole megabytes with the rest dropped, so a document below one megabyte
    // needs exactly 100. Then 99 stops the save and 100 lets it through, which makes the limit
    // itself enough.
    const double need = static_cast<double>(doc->m_nSize / 1048576) + 100.0;
    ASSERT_TRUE(Open(doc));
    Command(ID_PRE_LEFT90);
    const Bytes before = ReadAll(path);
    CmnSeamSetDiskFreeSpace(need - 1.0);
    EXPECT_EQ(1, Close(IDYES));
    EXPECT_EQ(9120u, LastBox());
    EXPECT_TRUE(IsWindowVisible(dlg_->m_hWnd));
    EXPECT_EQ(before, ReadAll(path));
    // The stopped save kept the turn, so the second close still has something to save and needs no
    // new edit.
    CmnSeamSetDiskFreeSpace(need);
    EXPECT_EQ(0, Close(IDYES));
    EXPECT_NE(before, ReadAll(path));
    EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
}

// A failing check closes the preview with its box and leaves the file and
// its row as they were.
TEST_F(PreviewSaveTest, FailingChecksShowTheirBoxAndLeaveFileAndRow)
{
    // The kind picks how the case is set up: 5 sends the preview a message after opening, 6 makes
    // the file read-only, and 7 uses a document that is not this system's. The type is 1 for a
    // JPEG and 0 for a PDF.
    struct Case { const char* name; UINT box; int kind; int type; };
    const Case cases[] = {
        {"changed elsewhere", 9071, 5, 1},
        {"read-only file", 9007, 6, 1},
        {"not this system's", 9047, 7, 1},
        {"a PDF not made here", 9047, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes of the case before are cleared, so that LastBox can't pass on an old one.
        CmnSeamMsgBoxReset();
        Doc doc = c.type == 1 ? MakeDocument(1, save_, thumbs_, L"check", {SolidJpeg(240, 320, kPageColours[0], c.kind != 7)})
                              : ForeignPdf(L"check");
        const std::wstring path = doc->m_szPath, name = doc->m_szName;
        ASSERT_TRUE(Open(doc));
        // The page is marked turned as the command would (a foreign page can't be turned by it).
        dlg_->m_arrayImageInfo[0]->m_nRotation = 90;
        if (c.kind == 5) dlg_->SendMessage(WM_USER + 1014);
        if (c.kind == 6) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
        // File and row are read after the case's own preparations, so a difference found later can
        // come only from the close.
        const Bytes before = ReadAll(path);
        const CQorNeloFileInfo rowBefore = Row(name);
        EXPECT_EQ(0, Close(IDYES));
        EXPECT_EQ(c.box, LastBox());
        EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
        EXPECT_EQ(before, ReadAll(path));
        // After these checks the preview has let go of its document, which shows as an empty file
        // name. The read-only case is left out of this expectation.
        if (c.kind != 6) EXPECT_EQ(L'\0', dlg_->m_szFileName[0]);
        const CQorNeloFileInfo rowAfter = Row(name);
        EXPECT_EQ(rowBefore.FILE_SIZE, rowAfter.FILE_SIZE);
        EXPECT_EQ(rowBefore.FILE_MODIFICATION_DATE, rowAfter.FILE_MODIFICATION_DATE);
        // Windows refuses to delete a read-only file, so the attribute goes first. File and rows
        // must both go because the next case uses the same document name.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        Close();
        DeleteFileW(path.c_str());
        DeleteAllFileData();
    }
}

// Failures of the save job itself: a document that can't be replaced keeps
// its bytes and the preview its edits (9047, open); a document whose row is
// gone is saved, its row can't follow (9048, closed).
TEST_F(PreviewSaveTest, AReplaceThatFailsKeepsTheEditsAndAMissingRowClosesWithTheSaveDone)
{
    Doc doc = Pdf(2);
    const std::wstring path = doc->m_szPath, name = doc->m_szName;
    ASSERT_TRUE(Open(doc));
    Select({1});
    Command(ID_PRE_LEFT90);
    const Bytes before = ReadAll(path);
    {
        // Another program holds the file open: it can be written, not replaced.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
        // The handle doesn't share delete access, and Windows refuses to rename, delete or replace
        // a file while such a handle is open. It is closed again before the file's bytes are
        // compared.
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        EXPECT_EQ(0, Close(IDYES));
        CloseHandle(h);
    }
    EXPECT_EQ(9047u, LastBox());
    EXPECT_TRUE(IsWindowVisible(dlg_->m_hWnd));
    EXPECT_EQ(-90, dlg_->m_arrayImageInfo[1]->m_nRotation);
    EXPECT_EQ(before, ReadAll(path));
    EXPECT_EQ(before.size(), static_cast<size_t>(Row(name).FILE_SIZE));

    // The row is removed while the turn is still unsaved. The second close therefore writes the
    // document and fails only at the row, and page 2 is found turned on disk.
    DeleteFileInfoWithFileNameW(name.c_str());
    EXPECT_EQ(0, Close(IDYES));
    EXPECT_EQ(9048u, LastBox());
    EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
    SIZE s = PageSize(path, 2, 0, nullptr);
    EXPECT_GT(s.cx, s.cy);
}

TEST_F(PreviewSaveTest, JpegFolderWithAReadOnlyPageSavesTheOthersAndCloses)
{
    Doc doc = MakeDocument(2, save_, thumbs_, L"folder", ColourPages(3));
    const std::wstring path = doc->m_szPath;
    ASSERT_TRUE(Open(doc));
    Command(ID_PRE_SELECT_ALL);
    Command(ID_PRE_RIGHT90);
    // Every page has its picture once shown; the last one can't be written.
    for (int p = 0; p < 3; ++p) {
        Strip()->SetSelectedItem(p, FALSE);
        Settle(dlg_);
    }
    std::wstring third = dlg_->m_arrayImageInfo[2]->m_szPagePicture;
    ASSERT_FALSE(third.empty());
    // In a JPEG folder the page's picture is the page's own file, so this attribute blocks the
    // saving of that page. A read-only page is passed over and the others are still saved, unlike
    // a page held open by another program, which stops the job.
    SetFileAttributesW(third.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0, Close(IDYES));
    EXPECT_EQ(9047u, LastBox());
    EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
    EXPECT_EQ(L'\0', dlg_->m_szFileName[0]);
    SIZE s1 = PageSize(path, 1, 2, nullptr), s3 = PageSize(path, 3, 2, nullptr);
    EXPECT_GT(s1.cx, s1.cy);
    EXPECT_LT(s3.cx, s3.cy);
    // The attribute is taken off again so that the file can be deleted afterwards.
    SetFileAttributesW(third.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A reader that looks at the document and its thumbnail all through the
// saves never finds either missing.
TEST_F(PreviewSaveTest, DocumentAndThumbnailNeverGoMissingDuringSaves)
{
    Doc doc = Pdf(4);
    // Both paths are noted before the first save and never renewed. The reader thus also counts a
    // first thumbnail that a later save takes away.
    const std::wstring path = doc->m_szPath, thumb = doc->m_szThumbPath;
    std::atomic<bool> stop{false};
    std::atomic<int> looks{0}, missing{0};
    std::thread reader([&] {
        while (!stop) {
            for (const std::wstring* p : {&path, &thumb}) {
                if (GetFileAttributesW(p->c_str()) == INVALID_FILE_ATTRIBUTES) ++missing;
            }
            ++looks;
        }
    });
    ASSERT_TRUE(Open(doc));
    // Each round turns the first page and deletes the second, so the four pages shrink to three,
    // two and one, which is the count checked at the end.
    for (int round = 0; round < 3; ++round) {
        Select({0});
        Command(round % 2 ? ID_PRE_LEFT90 : ID_PRE_RIGHT90);
        Select({1});
        CmnSeamMsgBoxPushAnswer(IDYES);
        Command(ID_PRE_DELETE);
        EXPECT_EQ(0, Close(IDYES)) << round;
        const std::wstring name = doc->m_szName;
        Doc again = doc;
        // The page count from before the save no longer holds, so it is cleared before the
        // document is opened again.
        again->m_nPages = 0;
        ASSERT_TRUE(Open(again)) << round;
    }
    stop = true;
    reader.join();
    // At least one full look must have happened, otherwise a count of no missing files would mean
    // nothing.
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(0, missing.load());
    int pages = 0;
    GetPDFPageNo(CString(path.c_str()), &pages);
    EXPECT_EQ(1, pages);
}

TEST_F(PreviewSaveTest, ThumbnailNamesAskedInOneMillisecondDiffer)
{
    CString prefix = CString(thumbs_.c_str()) + L"\\";
    CString a = prefix, b = prefix;
    // The string goes in as the folder with its closing backslash and comes back as the full path.
    // The name is held by a file that already exists on return, which is what makes the second
    // call, at the same clock time, choose another.
    GetThumbnailName(L"x", &a);
    GetThumbnailName(L"x", &b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(CmnIsFileExists(a));
    EXPECT_TRUE(CmnIsFileExists(b));
}

// The same from two threads at once, the clock standing still: every name
// is reserved for one caller only.
TEST_F(PreviewSaveTest, ThumbnailNamesAskedByTwoThreadsInOneMillisecondDiffer)
{
    const CString prefix = CString(thumbs_.c_str()) + L"\\";
    // Each thread fills a list of its own, so the lists need no lock. The second one is read only
    // after the join.
    std::vector<std::wstring> names[2];
    auto ask = [&](std::vector<std::wstring>* out) {
        for (int i = 0; i < 40; ++i) {
            // Each call starts from a fresh copy of the folder, because GetThumbnailName writes
            // its result into the string it is given.
            CString path = prefix;
            GetThumbnailName(L"x", &path);
            out->push_back(path.GetString());
        }
    };
    std::thread other([&] { ask(&names[1]); });
    ask(&names[0]);
    other.join();
    std::set<std::wstring> all;
    for (const auto& list : names) {
        for (const std::wstring& n : list) {
            // Inserting into the set fails for a name already there, whether the same thread or
            // the other one got it. Two times 40 calls must leave 80 names.
            EXPECT_TRUE(all.insert(n).second) << n;
            EXPECT_TRUE(CmnIsFileExists(n.c_str())) << n;
        }
    }
    EXPECT_EQ(80u, all.size());
}

// A JPEG folder page that can't be replaced (another program holds it
// open): after a later page was saved the job ends with 7 (9047, the
// preview closes); as the first page the job changes it ends with the
// edit's own failure (9047, the preview stays with its edits).
TEST_F(PreviewSaveTest, JpegFolderFailingHalfwayEndsWithSevenAndCloses)
{
    struct Case { int held; bool closes; };
    // Held is an index from 0, and the job goes from the last page to the first. With 1 held, page
    // 2 is already saved when the job stops, so the preview closes. With 2 held, the very first
    // replace fails, nothing has changed, and the edits stay.
    for (const Case c : {Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.held);
        CmnSeamMsgBoxReset();
        Doc doc = MakeDocument(2, save_, thumbs_, L"halfway" + std::to_wstring(c.held), ColourPages(3));
        const std::wstring path = doc->m_szPath;
        ASSERT_TRUE(Open(doc));
        Command(ID_PRE_SELECT_ALL);
        Command(ID_PRE_RIGHT90);
        // A page's picture path is empty until the page has been shown, and the held file is found
        // through that path.
        ShowEveryPage();
        const std::wstring held = dlg_->m_arrayImageInfo[c.held]->m_szPagePicture;
        ASSERT_FALSE(held.empty());
        HANDLE h = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        EXPECT_EQ(0, Close(IDYES));
        CloseHandle(h);
        EXPECT_EQ(9047u, LastBox());
        EXPECT_EQ(!c.closes, IsWindowVisible(dlg_->m_hWnd) != FALSE);
        if (!c.closes) EXPECT_NE(0, dlg_->m_arrayImageInfo[0]->m_nRotation);
        // The job works from the last page: those after the held one are turned.
        for (int p = 0; p < 3; ++p) {
            SIZE s = PageSize(path, p + 1, 2, nullptr);
            // With index 1 held only the last page is wide, and index 0 was never reached. With
            // index 2 held no page is wide.
            EXPECT_EQ(p > c.held, s.cx > s.cy) << p;
        }
        Close();
    }
}

// The main window as the preview sees it, recording UpdateMainData.
class CMainRecorder : public CWnd, public IQorNeloMainWnd {
public:
    // The object needs a real window behind it to stand in for the main window. The popup is made
    // without WS_VISIBLE, so it never appears on screen, and the destructor destroys it.
    CMainRecorder()
    {
        SubclassWindow(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
    }
    ~CMainRecorder() override { DestroyWindow(); }
    std::vector<std::pair<std::wstring, std::wstring>> updates;
    // Path and name are copied as a pair in the order they arrive, so a test can check both the
    // number of calls and their arguments.
    void UpdateMainData(CString strPath, CString strName) override { updates.emplace_back(strPath.GetString(), strName.GetString()); }
    CWnd* GetMainWnd() override { return this; }
    // From here on the members do nothing or return a fixed value; they exist because the
    // interface requires them.
    void UpdateSelectInfo() override {}
    void SetFileEditMenu(BOOL) override {}
    void SetUndoMenu(BOOL) override {}
    void UpdateSortValue(int, int) override {}
    void SetNotifyState(int) override {}
    void SetHelpInfoId(LPCWSTR, LPCWSTR) override {}
    void OpenPreview() override {}
    void OpenPreviewByThumb(int) override {}
    void OnDeleteFile() override {}
    void OnEditSelectAll() override {}
    void OnEditUndo() override {}
    void OnRenameFile() override {}
    void OnRefreshWindow() override {}
    int RenameFile(CQorNeloImage*, int, CString, CString) override { return 1; }
    int SetFileRenameUndoInfo(CQorNeloImage*, CString, CString) override { return 0; }
    void NotifyPreviewFileChanged() override {}
    int StartDragServer(int) override { return 0; }
    void EndFileNameEdit(BOOL, int) override {}
    BOOL IsScanButtonEnabled() override { return TRUE; }
    void OnBnClickedBtnScan() override {}
};

TEST_F(PreviewSaveTest, ASaveBringsTheMainWindowsItemUpToDate)
{
    struct Case { int type; int page; };
    // The PDF is turned once on its second page and once on its first, and the folder on its last
    // page. The main window must hear of a save even when the page that gives the thumbnail wasn't
    // touched.
    for (const Case c : {Case{0, 1}, Case{0, 0}, Case{1, 0}, Case{2, 2}}) {
        SCOPED_TRACE(std::to_string(c.type) + " page " + std::to_string(c.page));
        Doc doc = MakeDocument(c.type, save_, thumbs_, L"main" + std::to_wstring(c.type) + std::to_wstring(c.page),
                               ColourPages(c.type == 1 ? 1 : 3));
        const std::wstring path = doc->m_szPath, name = doc->m_szName;
        ASSERT_TRUE(Open(doc));
        CMainRecorder main;
        dlg_->m_pMainWnd = &main;
        Select({c.page});
        Command(ID_PRE_LEFT90);
        EXPECT_EQ(0, Close(IDYES));
        // Exactly one call is expected per save. The recorder is created anew for each case, so
        // calls from earlier cases don't count.
        ASSERT_EQ(1u, main.updates.size());
        EXPECT_EQ(path, main.updates[0].first);
        EXPECT_EQ(name, main.updates[0].second);
        Close();
    }
}

// The default thumbnail beside the program and a thumbnail recorded outside
// the thumbnail folder are never written or removed by a save, whatever
// page it turns or deletes.
TEST_F(PreviewSaveTest, TheDefaultThumbnailAndOneOutsideTheThumbnailFolderSurviveEverySave)
{
    const std::wstring fallback = CDlgPreview::DefaultThumbnailPath().GetString();
    ASSERT_FALSE(fallback.empty());
    // A default thumbnail that was there before the test is used as it is and left in place at the
    // end; only one made here is deleted.
    const bool madeFallback = !CmnIsFileExists(fallback.c_str());
    if (madeFallback) ASSERT_TRUE(WriteBytes(fallback, SolidJpeg(160, 160, RGB(128, 128, 128))));
    const Bytes fallbackBytes = ReadAll(fallback);
    const std::wstring elsewhere = ScratchDir(L"elsewhere");
    const std::wstring outside = elsewhere + L"\\outside.jpg";
    ASSERT_TRUE(WriteBytes(outside, SolidJpeg(160, 160, RGB(10, 200, 10))));
    const Bytes outsideBytes = ReadAll(outside);

    // Two choices per case: which thumbnail the document has, the default or the outside one, and
    // whether its first page is deleted or turned. The single JPEG has no delete case, as it has
    // just one page.
    struct Case { int type; bool useDefault; bool remove; };
    const Case cases[] = {
        {0, true, false}, {0, true, true}, {0, false, false}, {0, false, true}, {1, true, false},
        {1, false, false}, {2, true, false}, {2, true, true}, {2, false, false}, {2, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.useDefault ? " default" : " outside") + (c.remove ? " delete" : " turn"));
        Doc doc = MakeDocument(c.type, save_, thumbs_, L"keep" + std::to_wstring(++n), ColourPages(c.type == 1 ? 1 : 3));
        const std::wstring name = doc->m_szName;
        const std::wstring thumb = c.useDefault ? fallback : outside;
        // The stored row is read, changed in one field and written back, so its other values stay.
        // The opened document is given the same path below, so that row and preview agree on the
        // thumbnail.
        CQorNeloFileInfo row = Row(name);
        row.THUBNAIL_NAME = thumb.c_str();
        ASSERT_TRUE(UpdateFileInfoWithFileInfo(row));
        wcsncpy(doc->m_szThumbPath, thumb.c_str(), 259);
        doc->m_bDefaultThumb = c.useDefault;
        ASSERT_TRUE(Open(doc));
        // The first page is the one the thumbnail is made from, so editing it forces the save to
        // deal with the recorded thumbnail.
        Select({0});
        if (c.remove) {
            CmnSeamMsgBoxPushAnswer(IDYES);
            Command(ID_PRE_DELETE);
        } else {
            Command(ID_PRE_RIGHT90);
        }
        EXPECT_EQ(0, Close(IDYES));
        EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
        // Comparing bytes covers both harms: an overwritten file differs, and a removed one reads
        // as empty.
        EXPECT_EQ(fallbackBytes, ReadAll(fallback));
        EXPECT_EQ(outsideBytes, ReadAll(outside));
        Close();
    }
    RemoveTree(elsewhere);
    if (madeFallback) DeleteFileW(fallback.c_str());
}

// Two threads making page pictures of two documents at once get a file of
// their own for every page, each of its own document's page.
TEST_F(PreviewSaveTest, PagePicturesOfTwoPdfsMadeAtOnceAreDistinctAndRight)
{
    // The first document's pages are upright, the second's wide and in reverse colour order. The
    // middle page has the same colour in both, so there the shape alone tells which document a
    // picture came from.
    std::vector<Bytes> pagesA, pagesB;
    for (int i = 0; i < 5; ++i) {
        pagesA.push_back(SolidJpeg(240, 320, kPageColours[i]));
        pagesB.push_back(SolidJpeg(320, 240, kPageColours[4 - i]));
    }
    Doc a = MakeDocument(0, save_, thumbs_, L"twoA", pagesA);
    Doc b = MakeDocument(0, save_, thumbs_, L"twoB", pagesB);
    struct Made { std::wstring picture; COLORREF want; bool wide; };
    std::vector<Made> madeA, madeB;
    auto make = [](const std::wstring& path, bool wide, bool reversed, std::vector<Made>* out) {
        for (int round = 0; round < 3; ++round) {
            for (int p = 1; p <= 5; ++p) {
                CString pic;
                int size = 0;
                if (!GetFileForPreview(CString(path.c_str()), p, 0, &pic, &size)) {
                    // A failure is recorded as an empty path and reported later on the test's own
                    // thread, which also keeps the count at three rounds of five pages, 15 for
                    // each document.
                    out->push_back({L"", 0, wide});
                    continue;
                }
                // Pages count from 1 and colours from 0. Page 1 of the first document expects
                // colour 0, page 1 of the reversed one colour 4.
                out->push_back({pic.GetString(), kPageColours[reversed ? 5 - p : p - 1], wide});
            }
        }
    };
    const std::wstring pathA = a->m_szPath, pathB = b->m_szPath;
    std::thread other([&] { make(pathB, true, true, &madeB); });
    make(pathA, false, false, &madeA);
    other.join();
    std::set<std::wstring> names;
    for (const auto* made : {&madeA, &madeB}) {
        ASSERT_EQ(15u, made->size());
        for (const Made& m : *made) {
            ASSERT_FALSE(m.picture.empty());
            // Even the same page asked for again in a later round must get a new file, so the two
            // threads together yield 30 different names.
            EXPECT_TRUE(names.insert(m.picture).second) << m.picture;
            EXPECT_TRUE(Near(m.want, CentreColour(m.picture))) << m.picture;
            Gdiplus::Bitmap bmp(m.picture.c_str());
            EXPECT_EQ(m.wide, bmp.GetWidth() > bmp.GetHeight()) << m.picture;
        }
    }
    // The files are deleted after the checking loop because a GDI+ bitmap keeps its file locked
    // for as long as the bitmap exists.
    for (const std::wstring& n : names) DeleteFileW(n.c_str());
}

} // namespace
