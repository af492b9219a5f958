// Saving the preview's edits: the question, the checks, the save job, the
// document, its thumbnail and its row, and the result boxes.
#include "PreviewTestBase.h"

#include <atomic>
#include <thread>

#include "docfile/QorNeloFile.h"
#include "views/ViewsConfig.h"

using namespace previewtest;

namespace {

class PreviewSaveTest : public PreviewTest {
protected:
    using PreviewTest::Close;
    void SetUp() override
    {
        PreviewTest::SetUp();
        CmnSeamUseFakeClock(0, nullptr);
        wcsncpy(g_Cfg.szThumbFolder, thumbs_.c_str(), 259);
    }
    void TearDown() override
    {
        PreviewTest::TearDown();
        CmnSeamSetDiskFreeSpace(-1);
        CmnSeamSetClock(nullptr);
    }
    void Command(int id)
    {
        dlg_->SendMessage(WM_COMMAND, id, 0);
        Settle(dlg_);
    }
    void Select(std::vector<int> pages)
    {
        Strip()->SetSelectedItem(pages[0], FALSE);
        Strip()->m_arraySelectIndexs.RemoveAll();
        for (int p : pages) Strip()->m_arraySelectIndexs.Add(p);
    }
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
        if (!GetFileForPreview(CString(path.c_str()), n, type, &pic, &size)) return s;
        Gdiplus::Bitmap bmp(pic.GetString());
        s.cx = static_cast<LONG>(bmp.GetWidth());
        s.cy = static_cast<LONG>(bmp.GetHeight());
        if (pColour) *pColour = CentreColour(pic.GetString());
        return s;
    }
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
        EXPECT_EQ(n == 2, s.cx > s.cy) << n;
    }
    CQorNeloFileInfo row = Row(name);
    EXPECT_EQ(3, row.PAGE_NO);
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
    std::wstring thumb = row.THUBNAIL_NAME.GetString();
    ASSERT_TRUE(CmnIsFileExists(thumb.c_str()));
    EXPECT_TRUE(Near(kPageColours[1], CentreColour(thumb)));
}

TEST_F(PreviewSaveTest, JpegFileIsTurnedInPlace)
{
    Doc doc = MakeDocument(1, save_, thumbs_, L"single", {SolidJpeg(240, 320, kPageColours[2])});
    const std::wstring path = doc->m_szPath;
    ASSERT_TRUE(Open(doc));
    Command(ID_PRE_RIGHT90);
    EXPECT_EQ(0, Close(IDYES));
    COLORREF c = 0;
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
    EXPECT_EQ(-90, dlg_->m_arrayImageInfo[0]->m_nRotation);
    EXPECT_FALSE(dlg_->m_bNeedReload);
    EXPECT_EQ(before, ReadAll(path));

    EXPECT_EQ(0, Close(IDNO));
    EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
    EXPECT_EQ(0, dlg_->m_arrayImageInfo[0]->m_nRotation);
    EXPECT_EQ(before, ReadAll(path));
    EXPECT_EQ(2, Boxes());
}

TEST_F(PreviewSaveTest, FreeSpaceOfTheSizePlusHundredMegabytesSavesOneLessStops)
{
    Doc doc = Pdf(2);
    const std::wstring path = doc->m_szPath;
    const double need = static_cast<double>(doc->m_nSize / 1048576) + 100.0;
    ASSERT_TRUE(Open(doc));
    Command(ID_PRE_LEFT90);
    const Bytes before = ReadAll(path);
    CmnSeamSetDiskFreeSpace(need - 1.0);
    EXPECT_EQ(1, Close(IDYES));
    EXPECT_EQ(9120u, LastBox());
    EXPECT_TRUE(IsWindowVisible(dlg_->m_hWnd));
    EXPECT_EQ(before, ReadAll(path));
    CmnSeamSetDiskFreeSpace(need);
    EXPECT_EQ(0, Close(IDYES));
    EXPECT_NE(before, ReadAll(path));
    EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
}

// A failing check closes the preview with its box and leaves the file and
// its row as they were.
TEST_F(PreviewSaveTest, FailingChecksShowTheirBoxAndLeaveFileAndRow)
{
    struct Case { const char* name; UINT box; int kind; };
    const Case cases[] = {
        {"changed elsewhere", 9071, 5},
        {"read-only file", 9007, 6},
        {"not this system's", 9047, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmnSeamMsgBoxReset();
        Doc doc = MakeDocument(1, save_, thumbs_, L"check", {SolidJpeg(240, 320, kPageColours[0], c.kind != 7)});
        const std::wstring path = doc->m_szPath, name = doc->m_szName;
        ASSERT_TRUE(Open(doc));
        // The page is marked turned as the command would (a foreign page can't be turned by it).
        dlg_->m_arrayImageInfo[0]->m_nRotation = 90;
        if (c.kind == 5) dlg_->SendMessage(WM_USER + 1014);
        if (c.kind == 6) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
        const Bytes before = ReadAll(path);
        const CQorNeloFileInfo rowBefore = Row(name);
        EXPECT_EQ(0, Close(IDYES));
        EXPECT_EQ(c.box, LastBox());
        EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
        EXPECT_EQ(before, ReadAll(path));
        const CQorNeloFileInfo rowAfter = Row(name);
        EXPECT_EQ(rowBefore.FILE_SIZE, rowAfter.FILE_SIZE);
        EXPECT_EQ(rowBefore.FILE_MODIFICATION_DATE, rowAfter.FILE_MODIFICATION_DATE);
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
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        EXPECT_EQ(0, Close(IDYES));
        CloseHandle(h);
    }
    EXPECT_EQ(9047u, LastBox());
    EXPECT_TRUE(IsWindowVisible(dlg_->m_hWnd));
    EXPECT_EQ(-90, dlg_->m_arrayImageInfo[1]->m_nRotation);
    EXPECT_EQ(before, ReadAll(path));
    EXPECT_EQ(before.size(), static_cast<size_t>(Row(name).FILE_SIZE));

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
    SetFileAttributesW(third.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0, Close(IDYES));
    EXPECT_EQ(9047u, LastBox());
    EXPECT_FALSE(IsWindowVisible(dlg_->m_hWnd));
    EXPECT_EQ(L'\0', dlg_->m_szFileName[0]);
    SIZE s1 = PageSize(path, 1, 2, nullptr), s3 = PageSize(path, 3, 2, nullptr);
    EXPECT_GT(s1.cx, s1.cy);
    EXPECT_LT(s3.cx, s3.cy);
    SetFileAttributesW(third.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A reader that looks at the document and its thumbnail all through the
// saves never finds either missing.
TEST_F(PreviewSaveTest, DocumentAndThumbnailNeverGoMissingDuringSaves)
{
    Doc doc = Pdf(4);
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
    for (int round = 0; round < 3; ++round) {
        Select({0});
        Command(round % 2 ? ID_PRE_LEFT90 : ID_PRE_RIGHT90);
        Select({1});
        CmnSeamMsgBoxPushAnswer(IDYES);
        Command(ID_PRE_DELETE);
        EXPECT_EQ(0, Close(IDYES)) << round;
        const std::wstring name = doc->m_szName;
        Doc again = doc;
        again->m_nPages = 0;
        ASSERT_TRUE(Open(again)) << round;
    }
    stop = true;
    reader.join();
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
    GetThumbnailName(L"x", &a);
    GetThumbnailName(L"x", &b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(CmnIsFileExists(a));
    EXPECT_TRUE(CmnIsFileExists(b));
}

} // namespace
