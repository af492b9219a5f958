// The file-list refresh over a real save folder: rows rebuilt from the
// documents found, unchanged documents left alone, failures that sweep
// nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "DocFixtures.h"
#include "app/DlgSetEvn.h"
#include "common/CmnSeams.h"
#include "common/QorNeloPipeline.h"
#include "docfile/QorNeloFile.h"
#include "filedb/QorNeloDb.h"

using namespace doctest;

namespace {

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
    WriteBytes(save_ + L"\\pages\\late.jpg", MakeJpeg(300, 200, false, true));    // wide
    WriteBytes(save_ + L"\\pages\\early.jpg", MakeJpeg(200, 300, false, true));   // tall, made first
    SetCreated(save_ + L"\\pages\\early.jpg", 5);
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

// A pass that fails halfway (a thumbnail that can't be written) leaves the
// rows it had as they were: none swept, none marked.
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
    broken.strThumbFolder = (thumbs_ + L"\\missing").c_str();
    EXPECT_FALSE(CDlgSetEvn::RunFileManagePass(broken));
    EXPECT_EQ(good, Rows());
    EXPECT_EQ(1, LiveSubRows(L"pages"));
    // A missing save folder fails at once without touching a row.
    CDlgSetEvn::FileManagePass missing = pass_;
    missing.strSaveFolder = (save_ + L"\\nowhere").c_str();
    EXPECT_FALSE(CDlgSetEvn::RunFileManagePass(missing));
    EXPECT_EQ(good, Rows());
}

} // namespace
