// The file-list refresh over a real save folder: rows rebuilt from the
// documents found, unchanged documents left alone, failures that sweep
// nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcessCheck.h"
#include "LockMeeting.h"
#include "DocFixtures.h"
#include "ViewsHost.h"
#include "app/DlgSetEvn.h"
#include "common/CmnSeams.h"
#include "common/QorNeloCommon.h"
#include "common/QorNeloPipeline.h"
#include "docfile/QorNeloFile.h"
#include "filedb/QorNeloDb.h"
#include "views/QorNeloImage.h"
#include "views/QorNeloListCtrl.h"

using namespace doctest;

namespace {

// The pass's entry steps, reached for entries made up here.
struct EntryProbe : CDlgSetEvn {
    using CDlgSetEvn::FileEntry;
    using CDlgSetEvn::FolderEntry;
};

// A connection of another program to the same database.
class OtherConnection {
public:
    OtherConnection()
    {
        const CString path = GetDbPath();
        const int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<size_t>(n), '\0');
        WideCharToMultiByte(CP_UTF8, 0, path, -1, &utf8[0], n, nullptr, nullptr);
        EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(utf8.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr));
        sqlite3_busy_timeout(db_, 20000);
        // The journal as the program keeps it (a deleted one fails under Wine
        // while the program's connection has had it open).
        sqlite3_exec(db_, "PRAGMA journal_mode = TRUNCATE", nullptr, nullptr, nullptr);
    }
    ~OtherConnection() { sqlite3_close(db_); }
    int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    std::string Error() const { return sqlite3_errmsg(db_); }
    int Count(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        int n = -1;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    }

private:
    sqlite3* db_ = nullptr;
};

struct RowSeen {
    int size = 0;
    int pages = 0;
    std::wstring thumb;
    __time64_t modified = 0;
    bool operator==(const RowSeen& o) const
    {
        return size == o.size && pages == o.pages && thumb == o.thumb && modified == o.modified;
    }
};

class RefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CmnSeamUseFakeClock(0, nullptr);
        CreateTable(QORDB_TABLE_FILEINFO | QORDB_TABLE_SUBFILEINFO);
        DeleteAllFileData();
        save_ = ScratchDir(L"refresh_save");
        thumbs_ = ScratchDir(L"refresh_thumbs");
        pass_.strSaveFolder = save_.c_str();
        pass_.strThumbFolder = thumbs_.c_str();
        pass_.nThumbWidth = pass_.nThumbHeight = 160;
        pass_.pnTooLong = &tooLong_;
    }
    void TearDown() override
    {
        RemoveTree(save_);
        RemoveTree(thumbs_);
        CmnSeamSetClock(nullptr);
    }
    // A PDF of this system's writer with n pages, made as a scan makes it
    // (stem: the name without ".pdf").
    void Pdf(const std::wstring& stem, int n)
    {
        std::wstring temp = ScratchDir(L"refresh_pages");
        QORNeloFile_File_Properties_struct props;
        CString base((save_ + L"\\" + stem).c_str());
        for (int i = 0; i < n; ++i) {
            wchar_t file[64];
            swprintf(file, 64, L"p%03d.jpg", i + 1);
            WriteBytes(temp + L"\\" + file, MakeJpeg(200, 300, false, true));
            CQorNeloRawFile raw;
            raw.m_strFolder = temp.c_str();
            raw.m_strFileName = file;
            raw.m_nKind = 0;
            raw.m_nPageNo = i;
            raw.m_dwSize = static_cast<DWORD>(SizeOf(temp + L"\\" + file));
            CreateNeloFile(1, &raw, &props, 160, 160, base, CString(thumbs_.c_str()), 0, 0);
        }
        CreateNeloFile(1, nullptr, &props, 0, 0, base, CString(thumbs_.c_str()), 1, 0);
        RemoveTree(temp);
        // The refresh finds it by itself.
        DeleteFileInfoWithFileNameW((stem + L".pdf").c_str());
    }
    std::map<std::wstring, RowSeen> Rows() const
    {
        std::map<std::wstring, RowSeen> out;
        CQorNeloFileInfoArray* rows = SelectAllFileData(1);
        for (INT_PTR i = 0; rows && i < rows->GetCount(); ++i) {
            const CQorNeloFileInfo& r = (*rows)[i];
            out[r.FILE_NAME.GetString()] = {r.FILE_SIZE, r.PAGE_NO, r.THUBNAIL_NAME.GetString(), r.FILE_MODIFICATION_DATE};
        }
        delete rows;
        return out;
    }
    static bool IsDefault(const std::wstring& thumb)
    {
        size_t n = thumb.rfind(L'\\');
        return _wcsicmp(thumb.substr(n + 1).c_str(), L"defaultThumbnail.JPG") == 0;
    }
    int LiveSubRows(const wchar_t* folder) const
    {
        CQorNeloFileInfoArray* rows = SelectSubFilesW(folder);
        int n = rows ? static_cast<int>(rows->GetCount()) : 0;
        delete rows;
        return n;
    }
    static void SetCreated(const std::wstring& path, int yearsBack)
    {
        HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        SYSTEMTIME st = {};
        st.wYear = static_cast<WORD>(2020 - yearsBack);
        st.wMonth = 1;
        st.wDay = 1;
        FILETIME ft;
        SystemTimeToFileTime(&st, &ft);
        SetFileTime(h, &ft, nullptr, nullptr);
        CloseHandle(h);
    }

    std::wstring save_, thumbs_;
    CDlgSetEvn::FileManagePass pass_;
    int tooLong_ = 0;
};

TEST_F(RefreshTest, RowsOfEveryKindAndAnUnchangedSecondPassLeavesThemAndMakesNoThumbnail)
{
    Pdf(L"report", 3);
    WriteBytes(save_ + L"\\photo.jpg", MakeJpeg(300, 200, false, true));
    WriteBytes(save_ + L"\\other.Jpeg", MakeJpeg(300, 200, false, false));
    WriteBytes(save_ + L"\\foreign.PDF", Bytes(400, 'f'));
    CreateDirectoryW((save_ + L"\\pages").c_str(), nullptr);
    // The tall page is made first. Wine keeps the time a file was made on
    // disk whatever SetFileTime says, and the pass compares whole seconds:
    // the wide page comes a second later.
    WriteBytes(save_ + L"\\pages\\early.jpg", MakeJpeg(200, 300, false, true));   // tall
    SetCreated(save_ + L"\\pages\\early.jpg", 5);
    Sleep(1100);
    WriteBytes(save_ + L"\\pages\\late.jpg", MakeJpeg(300, 200, false, true));    // wide
    CreateDirectoryW((save_ + L"\\pages\\deeper").c_str(), nullptr);
    WriteBytes(save_ + L"\\pages\\deeper\\inner.jpg", MakeJpeg(100, 100, false, true));
    CreateDirectoryW((save_ + L"\\nojpeg").c_str(), nullptr);
    WriteBytes(save_ + L"\\nojpeg\\notes.txt", Bytes(10, 'n'));
    // Names the list can't carry.
    WriteBytes(save_ + L"\\ lead.pdf", Bytes(10, 'x'));
    WriteBytes(save_ + L"\\\u0E01.pdf", Bytes(10, 'x'));
    WriteBytes(save_ + L"\\readme.txt", Bytes(10, 'x'));
    const std::wstring at220 = save_ + L"\\" + std::wstring(220 - save_.size() - 5, L'a') + L".jpg";
    const std::wstring at221 = save_ + L"\\" + std::wstring(221 - save_.size() - 5, L'b') + L".jpg";
    ASSERT_EQ(220u, at220.size());
    WriteBytes(at220, MakeJpeg(100, 100, false, true));
    WriteBytes(at221, MakeJpeg(100, 100, false, true));

    ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
    EXPECT_EQ(1, tooLong_);
    const std::map<std::wstring, RowSeen> seen = Rows();
    std::map<std::wstring, RowSeen> rows = seen;
    std::vector<std::wstring> names;
    for (auto& r : rows) names.push_back(r.first);
    const std::wstring name220 = at220.substr(save_.size() + 1);
    std::vector<std::wstring> want = {L"foreign.PDF", L"other.Jpeg", L"pages", L"photo.jpg", L"report.pdf", name220};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, names);
    EXPECT_EQ(3, rows[L"report.pdf"].pages);
    EXPECT_FALSE(IsDefault(rows[L"report.pdf"].thumb));
    EXPECT_TRUE(Exists(rows[L"report.pdf"].thumb));
    EXPECT_EQ(0, rows[L"foreign.PDF"].pages);
    EXPECT_TRUE(IsDefault(rows[L"foreign.PDF"].thumb));
    EXPECT_TRUE(IsDefault(rows[L"other.Jpeg"].thumb));
    EXPECT_FALSE(IsDefault(rows[L"photo.jpg"].thumb));
    EXPECT_EQ(2, rows[L"pages"].pages);
    EXPECT_EQ(SizeOf(save_ + L"\\pages\\late.jpg") + SizeOf(save_ + L"\\pages\\early.jpg"), rows[L"pages"].size);
    EXPECT_EQ(2, LiveSubRows(L"pages"));
    int w = 0, h = 0;
    ASSERT_TRUE(JpegSize(rows[L"pages"].thumb, &w, &h));
    EXPECT_LT(w, h);   // from the earliest page

    const int thumbsBefore = CountFiles(thumbs_);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
        EXPECT_EQ(seen, Rows()) << i;
        EXPECT_EQ(thumbsBefore, CountFiles(thumbs_)) << i;
    }
}

// Without the thumbnail folder (removed by the user, or a profile restored
// without it) the pass makes it again: every row names a thumbnail that exists.
TEST_F(RefreshTest, AMissingThumbnailFolderIsMadeAgainForTheThumbnailsOfThePass)
{
    Pdf(L"report", 2);
    RemoveTree(thumbs_);
    WriteBytes(save_ + L"\\photo.jpg", MakeJpeg(300, 200, false, true));
    CreateDirectoryW((save_ + L"\\pages").c_str(), nullptr);
    WriteBytes(save_ + L"\\pages\\one.jpg", MakeJpeg(200, 300, false, true));
    ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
    std::map<std::wstring, RowSeen> rows = Rows();
    ASSERT_EQ(3u, rows.size());
    for (auto& r : rows) {
        SCOPED_TRACE(r.first);
        EXPECT_FALSE(IsDefault(r.second.thumb));
        EXPECT_EQ(thumbs_ + L"\\", r.second.thumb.substr(0, thumbs_.size() + 1));
        EXPECT_TRUE(Exists(r.second.thumb));
    }
}

// JPEG files of this system's scanners whose segment runs past the end of
// their data (as a document, and as the first page of a folder) get the
// default thumbnail, and the pass runs to its end. The first pass runs in a
// child process, so that a crash fails the case instead of ending the tests.
TEST_F(RefreshTest, DamagedJpegsGetTheDefaultThumbnailAndThePassGoesOn)
{
    WriteBytes(save_ + L"\\app0.jpg", WithSegmentPastTheEnd(MakeJpeg(300, 200, false, true), Overrun::App0));
    WriteBytes(save_ + L"\\comment.jpg", WithSegmentPastTheEnd(MakeJpeg(300, 200, false, true), Overrun::Comment));
    CreateDirectoryW((save_ + L"\\pages").c_str(), nullptr);
    WriteBytes(save_ + L"\\pages\\one.jpg", WithSegmentPastTheEnd(MakeJpeg(200, 300, false, true), Overrun::App0));
    WriteBytes(save_ + L"\\sound.jpg", MakeJpeg(300, 200, false, true));
    // The child's rows (of its own folders) are gone before the pass here.
    auto passInChild = [&] {
        const bool ok = CDlgSetEvn::RunFileManagePass(pass_) != FALSE;
        DeleteAllFileData();
        RemoveTree(save_);
        RemoveTree(thumbs_);
        return ok;
    };
    QOR_ASSERT_IN_CHILD_PROCESS(passInChild());
    ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
    std::map<std::wstring, RowSeen> rows = Rows();
    ASSERT_EQ(4u, rows.size());
    EXPECT_TRUE(IsDefault(rows[L"app0.jpg"].thumb));
    EXPECT_TRUE(IsDefault(rows[L"comment.jpg"].thumb));
    EXPECT_TRUE(IsDefault(rows[L"pages"].thumb));
    EXPECT_FALSE(IsDefault(rows[L"sound.jpg"].thumb));
    EXPECT_TRUE(Exists(rows[L"sound.jpg"].thumb));
    EXPECT_EQ(1, CountFiles(thumbs_));
}

// Documents the pass can't picture (a PDF of another program, a JPEG of
// this system's scanners that can't be read, a JPEG of another program) get
// the default thumbnail beside the program, which only the build puts into
// the program's folder: the list takes each of them, as the main window
// fills it from the database, with that picture.
TEST_F(RefreshTest, DocumentsWithTheDefaultThumbnailAreListedWithThePictureBesideTheProgram)
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring picture = program;
    picture = picture.substr(0, picture.rfind(L'\\') + 1) + L"defaultThumbnail.JPG";
    WriteBytes(save_ + L"\\foreign.pdf", Bytes(400, 'f'));
    WriteBytes(save_ + L"\\unreadable.jpg", WithSegmentPastTheEnd(MakeJpeg(300, 200, false, true), Overrun::App0));
    WriteBytes(save_ + L"\\other.jpg", MakeJpeg(300, 200, false, false));
    ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
    std::map<std::wstring, RowSeen> rows = Rows();
    ASSERT_EQ(3u, rows.size());
    for (auto& r : rows) EXPECT_EQ(picture, r.second.thumb) << r.first;
    EXPECT_EQ(0, rows[L"foreign.pdf"].pages);
    int w = 0, h = 0;
    EXPECT_TRUE(JpegSize(picture, &w, &h)) << "the default thumbnail is a picture";
    EXPECT_GT(w, 0);

    viewstest::CViewsHost host;
    CQorNeloFilePropertiesArray list;
    GetFiles(&list, CString(), 1);
    ASSERT_EQ(3, list.GetSize());
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        EXPECT_GE(host.m_pList->AddData(list[i], FALSE), 0) << static_cast<LPCWSTR>(list[i].strFileName);
    std::vector<std::wstring> listed;
    for (int i = 0; i < host.m_pList->GetItemCount(); ++i) {
        auto* pImage = reinterpret_cast<CQorNeloImage*>(host.m_pList->GetItemData(i));
        ASSERT_TRUE(pImage);
        EXPECT_EQ(1, pImage->m_bDefaultThumb) << pImage->m_szName;
        EXPECT_EQ(picture, std::wstring(pImage->m_szThumbPath)) << pImage->m_szName;
        listed.push_back(pImage->m_szName);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ((std::vector<std::wstring>{L"foreign.pdf", L"other.jpg", L"unreadable.jpg"}), listed);
}

TEST_F(RefreshTest, APageRemovedFromAFolderRewritesItsRowAndSweepsThePageRow)
{
    CreateDirectoryW((save_ + L"\\pages").c_str(), nullptr);
    WriteBytes(save_ + L"\\pages\\one.jpg", MakeJpeg(200, 300, false, true));
    WriteBytes(save_ + L"\\pages\\two.jpg", MakeJpeg(300, 200, false, true));
    WriteBytes(save_ + L"\\gone.jpg", MakeJpeg(200, 300, false, true));
    ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
    ASSERT_EQ(2u, Rows().size());
    DeleteFileW((save_ + L"\\pages\\two.jpg").c_str());
    DeleteFileW((save_ + L"\\gone.jpg").c_str());
    ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
    std::map<std::wstring, RowSeen> rows = Rows();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(1, rows[L"pages"].pages);
    EXPECT_EQ(SizeOf(save_ + L"\\pages\\one.jpg"), rows[L"pages"].size);
    EXPECT_EQ(1, LiveSubRows(L"pages"));
}

// A pass that fails halfway (a thumbnail that can't be written: its folder
// would lie under a file) leaves the rows it had as they were: none swept,
// none marked.
TEST_F(RefreshTest, AFailingPassSweepsNothingAndLeavesNoRowMarked)
{
    Pdf(L"first", 1);
    CreateDirectoryW((save_ + L"\\pages").c_str(), nullptr);
    WriteBytes(save_ + L"\\pages\\one.jpg", MakeJpeg(200, 300, false, true));
    ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
    const std::map<std::wstring, RowSeen> good = Rows();
    ASSERT_EQ(2u, good.size());
    Pdf(L"third", 1);
    CDlgSetEvn::FileManagePass broken = pass_;
    WriteBytes(thumbs_ + L"\\blocked", Bytes(1, 'b'));
    broken.strThumbFolder = (thumbs_ + L"\\blocked\\missing").c_str();
    EXPECT_FALSE(CDlgSetEvn::RunFileManagePass(broken));
    EXPECT_EQ(good, Rows());
    EXPECT_EQ(1, LiveSubRows(L"pages"));
    // A missing save folder fails at once without touching a row.
    CDlgSetEvn::FileManagePass missing = pass_;
    missing.strSaveFolder = (save_ + L"\\nowhere").c_str();
    EXPECT_FALSE(CDlgSetEvn::RunFileManagePass(missing));
    EXPECT_EQ(good, Rows());
}

// A pass whose batch fails (a new file's row refused in a way that rolls
// the whole transaction back, or the sweep refused) leaves every row as it
// was: the documents the user deleted stay marked and out of the list, and
// are purged as usual by the next pass that succeeds or by the program's
// start and close.
TEST_F(RefreshTest, AFailedBatchKeepsTheUserDeletionsUntilTheNextPurge)
{
    struct Case {
        const char* name;
        const char* trigger;
        bool purgeByStart;   // else by a pass that succeeds
    };
    const Case cases[] = {
        {"a new row refused, the transaction rolled back",
         "CREATE TRIGGER refuse BEFORE INSERT ON TBL_FILEINFO WHEN NEW.FILE_NAME = 'late.jpg' "
         "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END;",
         false},
        {"the sweep refused",
         "CREATE TRIGGER refuse BEFORE DELETE ON TBL_FILEINFO WHEN OLD.FILE_NAME = 'gone.jpg' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteAllFileData();
        RemoveTree(save_);
        RemoveTree(thumbs_);
        CreateDirectoryW(save_.c_str(), nullptr);
        CreateDirectoryW(thumbs_.c_str(), nullptr);
        for (const wchar_t* name : {L"keep.jpg", L"gone.jpg", L"del1.jpg", L"del2.jpg"})
            WriteBytes(save_ + L"\\" + name, MakeJpeg(200, 300, false, true));
        ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
        std::map<std::wstring, RowSeen> good = Rows();
        ASSERT_EQ(4u, good.size());
        // The user deletes two documents; one more goes from the folder, one comes.
        for (const wchar_t* name : {L"del1.jpg", L"del2.jpg"}) {
            ASSERT_TRUE(DeleteNeloFile(CString((save_ + L"\\" + name).c_str()), 1, 1, 0));
            good.erase(name);
        }
        DeleteFileW((save_ + L"\\gone.jpg").c_str());
        WriteBytes(save_ + L"\\late.jpg", MakeJpeg(200, 300, false, true));
        const int thumbsBefore = CountFiles(thumbs_);

        OtherConnection other;
        ASSERT_EQ(SQLITE_OK, other.Exec(c.trigger)) << other.Error();
        EXPECT_FALSE(CDlgSetEvn::RunFileManagePass(pass_));
        EXPECT_EQ(good, Rows());
        EXPECT_EQ(2, other.Count("SELECT COUNT(*) FROM TBL_FILEINFO WHERE AUTO_DELETE = 1 "
                                 "AND FILE_NAME IN ('del1.jpg', 'del2.jpg')"));
        EXPECT_EQ(2, other.Count("SELECT COUNT(*) FROM TBL_FILEINFO WHERE COALESCE(AUTO_DELETE, 0) = 1"));
        EXPECT_EQ(thumbsBefore, CountFiles(thumbs_));
        CQorNeloFilePropertiesArray list;
        GetFiles(&list, CString(), 1);
        std::vector<std::wstring> listed;
        for (INT_PTR i = 0; i < list.GetSize(); ++i) listed.push_back(list[i].strFileName.GetString());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ((std::vector<std::wstring>{L"gone.jpg", L"keep.jpg"}), listed);

        ASSERT_EQ(SQLITE_OK, other.Exec("DROP TRIGGER refuse"));
        if (c.purgeByStart) {
            EXPECT_TRUE(DeleteAllAutoDeleteData());
        } else {
            ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
            EXPECT_EQ(1u, Rows().count(L"late.jpg"));
            EXPECT_EQ(0u, Rows().count(L"gone.jpg"));
        }
        EXPECT_EQ(0, other.Count("SELECT COUNT(*) FROM TBL_FILEINFO WHERE FILE_NAME IN ('del1.jpg', 'del2.jpg')"));
        EXPECT_EQ(0, other.Count("SELECT COUNT(*) FROM TBL_FILEINFO WHERE COALESCE(AUTO_DELETE, 0) = 1"));
    }
}

// The pass holds its batch while it calls the document library. Another
// thread inside that library at the same moment goes on to the database:
// the received-file task storing a page, the preview's loader of a JPEG
// folder, the list's read. Both end, and each gives what it gives alone.
TEST_F(RefreshTest, APassMeetingAnotherThreadInsideTheDocumentLibraryEndsWithIt)
{
    CreateDirectoryW((save_ + L"\\pages").c_str(), nullptr);
    WriteBytes(save_ + L"\\pages\\one.jpg", MakeJpeg(200, 300, false, true));
    WriteBytes(save_ + L"\\pages\\two.jpg", MakeJpeg(300, 200, false, true));
    WriteBytes(save_ + L"\\first.jpg", MakeJpeg(200, 300, false, true));
    ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
    ASSERT_EQ(2u, Rows().size());
    const std::wstring pages = ScratchDir(L"refresh_meet_pages");
    const std::wstring scan = ScratchDir(L"refresh_meet_scan");
    const CString base((scan + L"\\received").c_str());
    QORNeloFile_File_Properties_struct props;

    struct Case {
        const char* name;
        std::function<bool()> work;   // the other thread's call; true when it gave what it gives alone
    };
    const Case cases[] = {
        {"the received-file task storing a page",
         [&] {
             WriteBytes(pages + L"\\p001.jpg", MakeJpeg(200, 300, false, true));
             CQorNeloRawFile raw;
             raw.m_strFolder = pages.c_str();
             raw.m_strFileName = L"p001.jpg";
             raw.m_nKind = 0;
             raw.m_nPageNo = 0;
             raw.m_dwSize = static_cast<DWORD>(SizeOf(pages + L"\\p001.jpg"));
             if (CreateNeloFile(1, &raw, &props, 160, 160, base, CString(thumbs_.c_str()), 0, 0) != 0) return false;
             if (CreateNeloFile(1, nullptr, &props, 0, 0, base, CString(thumbs_.c_str()), 1, 0) != 0) return false;
             int n = 0;
             return GetPDFPageNo(CString((scan + L"\\received.pdf").c_str()), &n) && n == 1;
         }},
        {"the preview's loader of a JPEG folder",
         [&] {
             CString picture;
             int size = 0;
             return GetFileForPreview(CString((save_ + L"\\pages").c_str()), 2, QORFILE_TYPE_JPEG_FOLDER, &picture,
                                      &size) == 1 &&
                    !picture.IsEmpty() && Exists(picture.GetString());
         }},
        {"the list's read",
         [&] {
             CQorNeloFilePropertiesArray list;
             GetFiles(&list, CString(), 1);
             return list.GetSize() >= 2;
         }},
    };
    int nNew = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New documents: the pass calls the document library for each.
        for (int i = 0; i < 3; ++i)
            WriteBytes(save_ + L"\\new" + std::to_wstring(nNew++) + L".jpg", MakeJpeg(200, 300, false, true));
        bool bWork = false;
        BOOL bPass = FALSE;
        {
            qortest::LockMeeting meeting;
            ASSERT_TRUE(meeting.Run([&] { bWork = c.work(); }, [&] { bPass = CDlgSetEvn::RunFileManagePass(pass_); }));
        }
        EXPECT_TRUE(bWork);
        EXPECT_TRUE(bPass);
        const std::map<std::wstring, RowSeen> rows = Rows();
        EXPECT_EQ(static_cast<size_t>(2 + nNew), rows.size() - rows.count(L"received.pdf"));
        for (int i = 0; i < nNew; ++i) {
            auto it = rows.find(L"new" + std::to_wstring(i) + L".jpg");
            ASSERT_TRUE(it != rows.end()) << i;
            EXPECT_FALSE(IsDefault(it->second.thumb)) << i;
            EXPECT_TRUE(Exists(it->second.thumb)) << i;
        }
        EXPECT_EQ(2, LiveSubRows(L"pages"));
        DeleteFileInfoWithFileNameW(L"received.pdf");
    }
    RemoveTree(pages);
    RemoveTree(scan);
}

// Links in the save folder lead to documents elsewhere: the pass lists
// none of them. Where Wine makes a symbolic link the whole pass shows it;
// the find data of a link are shown to the entry steps in any case.
TEST_F(RefreshTest, LinksInTheSaveFolderAreSkipped)
{
    const std::wstring elsewhere = ScratchDir(L"refresh_elsewhere");
    WriteBytes(elsewhere + L"\\photo.jpg", MakeJpeg(300, 200, false, true));
    CreateDirectoryW((elsewhere + L"\\pages").c_str(), nullptr);
    WriteBytes(elsewhere + L"\\pages\\one.jpg", MakeJpeg(300, 200, false, true));
    WriteBytes(save_ + L"\\own.jpg", MakeJpeg(300, 200, false, true));

    const bool fileLink = CreateSymbolicLinkW((save_ + L"\\link.jpg").c_str(), (elsewhere + L"\\photo.jpg").c_str(), 0);
    const bool folderLink = CreateSymbolicLinkW((save_ + L"\\linked").c_str(), (elsewhere + L"\\pages").c_str(),
                                                SYMBOLIC_LINK_FLAG_DIRECTORY);
    auto reparse = [](const std::wstring& path) {
        const DWORD a = GetFileAttributesW(path.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    if (fileLink && folderLink && reparse(save_ + L"\\link.jpg") && reparse(save_ + L"\\linked")) {
        ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
        std::map<std::wstring, RowSeen> rows = Rows();
        EXPECT_EQ(1u, rows.size());
        EXPECT_EQ(1u, rows.count(L"own.jpg"));
    } else {
        printf("[ note ] no symbolic links here: the find data alone\n");
        DeleteFileW((save_ + L"\\link.jpg").c_str());
        RemoveDirectoryW((save_ + L"\\linked").c_str());
    }

    // The same entries as plain ones make rows, marked as links none.
    WriteBytes(save_ + L"\\plain.jpg", MakeJpeg(300, 200, false, true));
    CreateDirectoryW((save_ + L"\\folder").c_str(), nullptr);
    WriteBytes(save_ + L"\\folder\\one.jpg", MakeJpeg(300, 200, false, true));
    struct Case { const wchar_t* name; bool folder; };
    for (const Case c : {Case{L"plain.jpg", false}, Case{L"folder", true}}) {
        for (const DWORD extra : {DWORD(FILE_ATTRIBUTE_REPARSE_POINT), DWORD(0)}) {
            DeleteAllFileData();
            WIN32_FIND_DATAW fd;
            HANDLE h = FindFirstFileW((save_ + L"\\" + c.name).c_str(), &fd);
            ASSERT_NE(INVALID_HANDLE_VALUE, h) << c.name;
            FindClose(h);
            fd.dwFileAttributes |= extra;
            if (extra) fd.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
            EXPECT_TRUE(c.folder ? EntryProbe::FolderEntry(pass_, fd) : EntryProbe::FileEntry(pass_, fd)) << c.name;
            EXPECT_EQ(extra ? 0u : 1u, Rows().count(c.name)) << c.name << L" " << extra;
            if (c.folder) EXPECT_EQ(extra ? 0 : 1, LiveSubRows(c.name)) << c.name;
        }
    }
    DeleteFileW((save_ + L"\\link.jpg").c_str());
    RemoveDirectoryW((save_ + L"\\linked").c_str());
    RemoveTree(elsewhere);
}

// Another program holding the database's write lock from before the pass
// fails the pass: no row is swept, none stays marked, and no thumbnail is
// left behind. The pass writes in one transaction, so another program that
// asks for the lock in the middle of it (while a new thumbnail is being
// made) gets it only when the pass has written everything.
TEST_F(RefreshTest, ADatabaseLockedByAnotherConnectionFailsThePassOrWaitsForItsEnd)
{
    const std::wstring logs = ScratchDir(L"refresh_logs");
    CmnSeamSetLogFolder(logs.c_str());
    for (const bool halfway : {false, true}) {
        SCOPED_TRACE(halfway ? "halfway" : "from the start");
        DeleteAllFileData();
        RemoveTree(save_);
        RemoveTree(thumbs_);
        CreateDirectoryW(save_.c_str(), nullptr);
        CreateDirectoryW(thumbs_.c_str(), nullptr);
        Pdf(L"kept", 1);
        WriteBytes(save_ + L"\\gone.jpg", MakeJpeg(200, 300, false, true));
        CreateDirectoryW((save_ + L"\\pages").c_str(), nullptr);
        WriteBytes(save_ + L"\\pages\\one.jpg", MakeJpeg(200, 300, false, true));
        ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
        const std::map<std::wstring, RowSeen> good = Rows();
        ASSERT_EQ(3u, good.size());
        // A sweep would take the row of the removed file; new files need thumbnails.
        DeleteFileW((save_ + L"\\gone.jpg").c_str());
        for (int i = 0; i < 3; ++i)
            WriteBytes(save_ + L"\\new" + std::to_wstring(i) + L".jpg", MakeJpeg(2400, 3200, false, true));
        const int thumbsBefore = CountFiles(thumbs_);

        OtherConnection other;
        wchar_t log[MAX_PATH] = {};
        CmnGetLogFilePath(log, MAX_PATH);
        const size_t logBefore = doctest::ReadLogText(log).size();
        // The pass tells of the lock by a failed step in the log.
        auto passFailed = [&] { return doctest::ReadLogText(log).find("FileManageSet", logBefore) != std::string::npos; };
        std::atomic<bool> done{false};
        std::atomic<bool> locked{false};
        std::atomic<bool> asked{false};
        std::atomic<bool> lockedAfterPass{false};
        std::thread holder;
        if (!halfway) {
            ASSERT_EQ(SQLITE_OK, other.Exec("BEGIN EXCLUSIVE"));
            locked = true;
        } else {
            holder = std::thread([&] {
                const ULONGLONG deadline = GetTickCount64() + 120000;
                while (!done && CountFiles(thumbs_) == thumbsBefore && GetTickCount64() < deadline) Sleep(1);
                if (done) return;
                asked = true;
                if (other.Exec("BEGIN EXCLUSIVE") != SQLITE_OK) return;
                lockedAfterPass = done.load();
                locked = true;
                other.Exec("ROLLBACK");
            });
        }
        const BOOL bPass = CDlgSetEvn::RunFileManagePass(pass_);
        done = true;
        if (holder.joinable()) holder.join();
        if (!halfway) other.Exec("ROLLBACK");
        EXPECT_TRUE(locked.load());
        if (halfway) {
            ASSERT_TRUE(asked.load());
            EXPECT_TRUE(bPass);
            EXPECT_TRUE(lockedAfterPass.load());
            const std::map<std::wstring, RowSeen> after = Rows();
            EXPECT_EQ(good.size() - 1 + 3, after.size());
            EXPECT_EQ(0u, after.count(L"gone.jpg"));
            for (int i = 0; i < 3; ++i) EXPECT_EQ(1u, after.count(L"new" + std::to_wstring(i) + L".jpg")) << i;
            EXPECT_EQ(0, other.Count("SELECT COUNT(*) FROM TBL_FILEINFO WHERE COALESCE(AUTO_DELETE, 0) <> 0"));
            EXPECT_EQ(thumbsBefore + 3, CountFiles(thumbs_));
            continue;
        }
        EXPECT_FALSE(bPass);
        EXPECT_TRUE(passFailed());

        // Every row is there as it was (a new file may have got its row before the lock).
        const std::map<std::wstring, RowSeen> after = Rows();
        for (const auto& r : good) {
            auto it = after.find(r.first);
            ASSERT_TRUE(it != after.end()) << r.first;
            EXPECT_TRUE(it->second == r.second) << r.first;
        }
        EXPECT_EQ(1, LiveSubRows(L"pages"));
        EXPECT_EQ(0, other.Count("SELECT COUNT(*) FROM TBL_FILEINFO WHERE COALESCE(AUTO_DELETE, 0) <> 0"));
        EXPECT_EQ(0, other.Count("SELECT COUNT(*) FROM TBL_SUBFILEINFO WHERE COALESCE(AUTO_DELETE, 0) <> 0"));
        // No thumbnail is left without a row.
        EXPECT_EQ(thumbsBefore + static_cast<int>(after.size() - good.size()), CountFiles(thumbs_));
    }
    CmnSeamSetLogFolder(nullptr);
    RemoveTree(logs);
}

// On a system whose ANSI code page is UTF-8 (refresh_test_utf8) every name
// has its form: documents with names outside any single-byte or Japanese
// code page keep their rows through a first and a second pass, and a name
// with an unpaired surrogate (no form even in UTF-8) is the only one left out.
TEST_F(RefreshTest, UnderAUtf8CodePageEveryNameKeepsItsRow)
{
    wchar_t expected[8] = {};
    if (GetEnvironmentVariableW(L"QOR_EXPECT_ACP", expected, 8)) {
        ASSERT_EQ(static_cast<UINT>(_wtoi(expected)), GetACP());
    }
    if (GetACP() != CP_UTF8) GTEST_SKIP() << "the system code page is " << GetACP();
    Pdf(L"\u5831\u544A\u0E01", 2);
    WriteBytes(save_ + L"\\caf\u00E9 \U0001F600.jpg", MakeJpeg(300, 200, false, true));
    WriteBytes(save_ + L"\\\u0416\u0443\u0440\u043D\u0430\u043B.JPG", MakeJpeg(200, 300, false, true));
    const std::wstring folder = L"\u30DA\u30FC\u30B8\u0101";
    CreateDirectoryW((save_ + L"\\" + folder).c_str(), nullptr);
    WriteBytes(save_ + L"\\" + folder + L"\\\u00E0.jpg", MakeJpeg(200, 300, false, true));
    WriteBytes(save_ + L"\\" + folder + L"\\\u0E02.jpg", MakeJpeg(200, 300, false, true));
    const wchar_t lone[] = {L'x', 0xD800, L'.', L'j', L'p', L'g', 0};
    const bool bLoneMade = WriteBytes(save_ + L"\\" + lone, MakeJpeg(100, 100, false, true));

    ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
    const std::map<std::wstring, RowSeen> seen = Rows();
    std::vector<std::wstring> names;
    for (const auto& r : seen) names.push_back(r.first);
    std::vector<std::wstring> want = {L"\u5831\u544A\u0E01.pdf", L"caf\u00E9 \U0001F600.jpg",
                                      L"\u0416\u0443\u0440\u043D\u0430\u043B.JPG", folder};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, names);
    if (!bLoneMade) printf("[ note ] no file with an unpaired surrogate here\n");
    EXPECT_EQ(2, seen.at(L"\u5831\u544A\u0E01.pdf").pages);
    EXPECT_FALSE(IsDefault(seen.at(L"caf\u00E9 \U0001F600.jpg").thumb));
    EXPECT_EQ(2, seen.at(folder).pages);
    EXPECT_EQ(2, LiveSubRows(folder.c_str()));
    const int thumbsBefore = CountFiles(thumbs_);
    ASSERT_TRUE(CDlgSetEvn::RunFileManagePass(pass_));
    EXPECT_EQ(seen, Rows());
    EXPECT_EQ(2, LiveSubRows(folder.c_str()));
    EXPECT_EQ(thumbsBefore, CountFiles(thumbs_));
}

} // namespace
