// Page rows of JPEG folders: counts, listings, the shared-name join, and the
// page exports.
#include "FileDbFixture.h"

using namespace fdt;

namespace {

const __time64_t T0 = 1700000000;

// Higher page numbers are older: with three pages, page0 gets T0 + 10 and page2 gets T0 + 8, so a
// listing by age reverses the names. A failed ASSERT here leaves only this helper, and the calling
// test goes on.
void AddFolderWithPages(const std::wstring& folder, __time64_t created, int pages)
{
    CQorNeloFileInfo d = MakeDoc(folder, created);
    ASSERT_TRUE(InsertFileData(&d));
    for (int i = 0; i < pages; ++i) {
        CQorNeloFileInfo p = MakePage(folder, L"page" + std::to_wstring(i) + L".jpg", T0 + 10 - i);
        ASSERT_TRUE(InsertSubFileData(&p));
    }
}

TEST_F(FileDb, FolderWithAMarkedPageCountsAndListsItsPages)
{
    AddFolderWithPages(L"Folder", T0, 3);
    // The mark lowers SUBFILECOUNT in the document lists to 2, while the page count and page
    // listing below still include page1 and give 3.
    ASSERT_TRUE(UpdateAutoDeleteSubFileWithFolderName(1, "Folder", "page1.jpg"));

    CQorNeloFileInfoArray* pAll = SelectAllFileData(1);
    ASSERT_EQ(1, pAll->GetSize());
    EXPECT_EQ(2, (*pAll)[0].SUBFILECOUNT);
    delete pAll;
    CQorNeloFileInfoArray* pFound = SelectFileDataByFileName("zzz", 1, 1);
    // A search without a match gives an empty list, not null, and the caller still deletes it.
    EXPECT_EQ(0, pFound->GetSize());
    delete pFound;
    pFound = SelectFileDataByFileName("Fold", 1, 1);
    ASSERT_EQ(1, pFound->GetSize());
    EXPECT_EQ(2, (*pFound)[0].SUBFILECOUNT);
    delete pFound;

    EXPECT_EQ(3, SelectSubFilesCount("Folder"));
    CQorNeloFileInfoArray* pPages = SelectSubFiles("Folder");
    ASSERT_EQ(3, pPages->GetSize());
    // Oldest first: page2 was created first.
    EXPECT_EQ(L"page2.jpg", W((*pPages)[0].FILE_NAME));
    // The page was inserted with just the folder name as its path; the listing builds the full
    // path from the document's path and the page name.
    EXPECT_EQ(L"C:\\Scan\\Folder\\page2.jpg", W((*pPages)[0].FILE_PATH));
    EXPECT_EQ(L"page0.jpg", W((*pPages)[2].FILE_NAME));
    EXPECT_EQ(300, (*pPages)[2].FILE_SIZE);
    EXPECT_EQ(T0 + 10, (*pPages)[2].FILE_CREATED_DATE);
    EXPECT_EQ(L"300 B", W((*pPages)[2].FILE_SIZE_STRING));
    EXPECT_TRUE(W((*pPages)[2].FILE_DATE_STRING).empty());
    delete pPages;

    // Pages whose folder has no document row are not the folder's.
    CQorNeloFileInfo orphan = MakePage(L"Gone", L"x.jpg", T0);
    ASSERT_TRUE(InsertSubFileData(&orphan));
    EXPECT_EQ(0, SelectSubFilesCount("Gone"));
    EXPECT_TRUE(Names(SelectSubFiles("Gone")).empty());
}

TEST_F(FileDb, PagesComeOnceWhenTwoDocumentsShareTheFolderName)
{
    AddFolderWithPages(L"Twin", T0, 2);
    // Same name, other path and time: a plain join of pages to documents would return four rows
    // for the two pages.
    CQorNeloFileInfo second = MakeDoc(L"Twin", T0 + 100, L"D:\\Later");
    ASSERT_TRUE(InsertFileData(&second));
    EXPECT_EQ(2, SelectSubFilesCount("Twin"));
    CQorNeloFileInfoArray* pPages = SelectSubFiles("Twin");
    ASSERT_EQ(2, pPages->GetSize());
    EXPECT_EQ(L"D:\\Later\\Twin\\page1.jpg", W((*pPages)[0].FILE_PATH));   // the newest document's path
    delete pPages;
    // A marked twin gives way to the live one.
    SideDb side;
    side.Exec("UPDATE TBL_FILEINFO SET AUTO_DELETE = 1 WHERE FILE_PATH LIKE 'D:%'");
    pPages = SelectSubFiles("Twin");
    ASSERT_EQ(2, pPages->GetSize());
    EXPECT_EQ(L"C:\\Scan\\Twin\\page1.jpg", W((*pPages)[0].FILE_PATH));
    delete pPages;
}

TEST_F(FileDb, PageRowsExistUpdateMarkAndDelete)
{
    AddFolderWithPages(L"F", T0, 2);
    // MakePage uses one time for creation and modification, so T0 + 10 is page0's modification
    // time.
    EXPECT_TRUE(SelectSubFileDataExist("F", "page0.jpg", T0 + 10));
    EXPECT_FALSE(SelectSubFileDataExist("F", "page0.jpg", T0));
    EXPECT_FALSE(SelectSubFileDataExist("G", "page0.jpg", T0 + 10));

    // The key is folder, name and modification time.
    CQorNeloFileInfo dup = MakePage(L"F", L"page0.jpg", T0 + 10);
    EXPECT_FALSE(InsertSubFileData(&dup));

    ASSERT_TRUE(UpdateAutoDeleteSubFileWithFolderName(1, "F", "page0.jpg"));
    // The row is chosen by the folder argument and the file name, not by this record's path. Size
    // and modification time are replaced, the creation time stays T0 + 10 despite the T0 + 999
    // given here, and the mark set above is cleared, hence the final 0 in the expected text.
    CQorNeloFileInfo fresh = MakePage(L"ignored", L"page0.jpg", T0 + 999);
    fresh.FILE_MODIFICATION_DATE = T0 + 500;
    fresh.FILE_SIZE = 777;
    fresh.FILE_SIZE_STRING = L"777 B";
    ASSERT_TRUE(UpdateSubFileInfoWithData(&fresh, "F"));
    SideDb side;
    EXPECT_EQ("777|777 B|1700000500|1700000010|0",
              side.Scalar("SELECT FILE_SIZE || '|' || FILE_SIZE_STRING || '|' || FILE_MODIFICATION_DATE || '|' || "
                          "FILE_CREATED_DATE || '|' || AUTO_DELETE FROM TBL_SUBFILEINFO WHERE FILE_NAME = 'page0.jpg'"));

    // Marks both pages, then unmarks page1, so the delete removes page0 alone.
    ASSERT_TRUE(UpdateAutoDeleteWithAllSubFileInfo(1));
    ASSERT_TRUE(UpdateAutoDeleteSubFileWithFolderName(0, "F", "page1.jpg"));
    ASSERT_TRUE(DeleteAutoDeleteSubDatas());
    EXPECT_EQ((std::vector<std::wstring>{L"page1.jpg"}), Names(SelectSubFiles("F")));
    // File name first, folder name second.
    EXPECT_TRUE(DeleteSubFileInfoWithFileName("F", "page1.jpg"));
    // The swapped call above matched no row, yet it returned true: success means the statement
    // ran, not that something was deleted.
    EXPECT_EQ(1, SelectSubFilesCount("F"));
    EXPECT_TRUE(DeleteSubFileInfoWithFileName("page1.jpg", "F"));
    EXPECT_EQ(0, SelectSubFilesCount("F"));
}

TEST_F(FileDb, DeleteAllEmptiesBothTables)
{
    EXPECT_TRUE(DeleteAllFileData());   // on empty tables
    AddFolderWithPages(L"F", T0, 2);
    ASSERT_TRUE(DeleteAllFileData());
    SideDb side;
    // Counts cannot be negative, so a sum of 0 proves both tables empty.
    EXPECT_EQ(0, side.Count("SELECT (SELECT COUNT(*) FROM TBL_FILEINFO) + (SELECT COUNT(*) FROM TBL_SUBFILEINFO)"));
}

}  // namespace
