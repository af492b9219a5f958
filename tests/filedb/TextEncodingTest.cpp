// Names inside and outside the ANSI code page: stored as their UTF-8,
// found, renamed and deleted by their wide names, never collapsed into one.
#include "FileDbFixture.h"

#include <windows.h>

using namespace fdt;

namespace {

const __time64_t T0 = 1700000000;

// A few characters the current ANSI code page holds (beyond ASCII).
std::wstring InsideCodePage()
{
    switch (GetACP()) {
    case 932:
        return L"\u65E5\u672C\u8A9E\u30B9\u30AD\u30E3\u30F3";   // Japanese
    case 1252:
        return L"caf\u00E9 \u00C4rger";
    default:
        return L"plain";
    }
}

// Hangul and a character beyond the basic plane: outside both 1252 and 932.
const std::wstring kOutside1 = L"\uD55C\uAD6D\uC5B4 \U0001F600.pdf";
const std::wstring kOutside2 = L"\uC870\uC120\uB9D0 \U0001F601.pdf";

TEST_F(FileDb, NamesOutsideTheCodePageAreStoredFoundRenamedAndDeleted)
{
    ASSERT_NE(Ansi(kOutside1), Utf8(kOutside1));   // the code page cannot hold them
    CQorNeloFileInfo a = MakeDoc(kOutside1, T0, L"C:\\\uD55C");
    CQorNeloFileInfo b = MakeDoc(kOutside2, T0);   // same creation time, other name
    ASSERT_TRUE(InsertFileData(&a));
    ASSERT_TRUE(InsertFileData(&b));
    SideDb side;
    EXPECT_EQ(2, side.Count("SELECT COUNT(DISTINCT FILE_NAME) FROM TBL_FILEINFO"));
    EXPECT_EQ(Utf8(kOutside1), side.Scalar("SELECT FILE_NAME FROM TBL_FILEINFO WHERE rowid = 1"));
    EXPECT_EQ(Utf8(L"C:\\\uD55C\\" + kOutside1), side.Scalar("SELECT FILE_PATH FROM TBL_FILEINFO WHERE rowid = 1"));

    CQorNeloFileInfoArray* pList = SelectFileDataByFileNameW(kOutside1.c_str(), 0, 1);
    ASSERT_EQ(1, pList->GetSize());
    EXPECT_EQ(kOutside1, W((*pList)[0].FILE_NAME));
    delete pList;
    EXPECT_EQ((std::vector<std::wstring>{kOutside1}), Names(SelectFileDataByFileNameW(L"\U0001F600", 1, 1)));
    EXPECT_TRUE(SelectFileDataExistW(kOutside1.c_str(), T0 + 5));

    // A page folder named outside the code page.
    CQorNeloFileInfo page = MakePage(kOutside1, L"\uD55C.jpg", T0);
    ASSERT_TRUE(InsertSubFileData(&page));
    EXPECT_EQ(1, SelectSubFilesCountW(kOutside1.c_str()));
    EXPECT_TRUE(SelectSubFileDataExistW(kOutside1.c_str(), L"\uD55C.jpg", T0));

    const std::wstring renamedName = L"\uD55C renamed \U0001F602";
    CQorNeloFileInfo renamed = MakeDoc(renamedName, T0);
    ASSERT_TRUE(UpdateFileNameWithW(kOutside1.c_str(), 2, &renamed));
    EXPECT_EQ(1, SelectSubFilesCountW(renamedName.c_str()));
    EXPECT_EQ((std::vector<std::wstring>{L"\uD55C.jpg"}), Names(SelectSubFilesW(renamedName.c_str())));

    ASSERT_TRUE(UpdateAutoDeleteWithW(1, renamedName.c_str()));
    ASSERT_TRUE(UpdateAutoDeleteSubFileWithFolderNameW(1, renamedName.c_str(), L"\uD55C.jpg"));
    EXPECT_EQ((std::vector<std::wstring>{kOutside2}), Names(SelectAllFileData(1)));
    ASSERT_TRUE(UpdateAutoDeleteWithW(0, renamedName.c_str()));
    ASSERT_TRUE(DeleteSubFileInfoWithFileNameW(L"\uD55C.jpg", renamedName.c_str()));
    ASSERT_TRUE(DeleteFileInfoWithFileNameW(renamedName.c_str()));
    EXPECT_EQ((std::vector<std::wstring>{kOutside2}), Names(SelectAllFileData(0)));
    EXPECT_EQ(0, side.Count("SELECT COUNT(*) FROM TBL_SUBFILEINFO"));
}

TEST_F(FileDb, CodePageNamesKeepTheirStoredBytesAndNarrowLookupsFindThem)
{
    const std::wstring name = InsideCodePage() + L".pdf";
    const std::string narrow = Ansi(name);
    ASSERT_EQ(name, [&] {   // round trip through the code page is exact
        std::wstring w(narrow.size(), L'\0');
        w.resize((size_t)MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), (int)narrow.size(), &w[0], (int)w.size()));
        return w;
    }());
    CQorNeloFileInfo d = MakeDoc(name, T0);
    ASSERT_TRUE(InsertFileData(&d));
    SideDb side;
    EXPECT_EQ(Utf8(name), side.Scalar("SELECT FILE_NAME FROM TBL_FILEINFO"));
    EXPECT_TRUE(SelectFileDataExist(narrow.c_str(), T0 + 5));
    EXPECT_EQ((std::vector<std::wstring>{name}), Names(SelectFileDataByFileName(narrow.c_str(), 0, 0)));
    ASSERT_TRUE(UpdateAutoDeleteWith(1, narrow.c_str()));
    EXPECT_TRUE(Names(SelectAllFileData(1)).empty());

    // A row written by an earlier version (UTF-8 of the same text) reads back the same.
    side.Exec("INSERT INTO TBL_FILEINFO (FILE_NAME, FILE_PATH, FILE_CREATED_DATE) VALUES ('" + Utf8(name) +
              "', 'x', 5)");
    EXPECT_EQ(2u, Names(SelectFileDataByFileName(narrow.c_str(), 1, 0)).size());
}

}  // namespace
