// Document rows: the key rule, full round trip, stored paths, marks and
// purges, listings and their orders, name searches, renames.
#include "FileDbFixture.h"

using namespace fdt;

namespace {

// Drives the document-table calls and compares what they return with what SideDb reads from the
// tables by SQL of its own, so a value the calls hide or convert is seen as stored. The expected
// counts and lists hold only when a test begins with empty tables. T0 is the base creation time:
// rows are placed at T0 plus a few seconds, since name and creation time together form the key.
// MakeDoc sets the modification time 5 seconds after the creation time. Some SQL texts spell T0
// out in digits, so a new value must be changed there too.
const __time64_t T0 = 1700000000;

// Members are set to values that differ from one another where possible, so that two swapped
// columns would show in the comparison.
TEST_F(FileDb, DocumentRoundTripKeepsEveryMember)
{
    CQorNeloFileInfo in = MakeDoc(L"scan 01.pdf", T0);
    in.IS_ENCRYPTED = 1;
    in.IS_UNLOCK_PASSWORD = 0;
    in.IS_INVALIDFILE = 0;
    in.PAGE_NO = 12;
    in.FILE_SIZE = 123456789;
    ASSERT_TRUE(InsertFileData(&in));

    CQorNeloFileInfoArray* pList = SelectAllFileData(0);
    ASSERT_NE(nullptr, pList);
    // The exact count guards the index 0 below and shows that the insert wrote one row.
    ASSERT_EQ(1, pList->GetSize());
    const CQorNeloFileInfo& out = (*pList)[0];
    EXPECT_EQ(L"scan 01.pdf", W(out.FILE_NAME));
    EXPECT_EQ(L"C:\\Scan\\scan 01.pdf", W(out.FILE_PATH));
    EXPECT_EQ(123456789, out.FILE_SIZE);
    EXPECT_EQ(T0 + 5, out.FILE_MODIFICATION_DATE);
    EXPECT_EQ(T0, out.FILE_CREATED_DATE);
    EXPECT_EQ(L"C:\\Scan\\thumb\\scan 01.pdf.jpg", W(out.THUBNAIL_NAME));
    EXPECT_EQ(1, out.IS_ENCRYPTED);
    EXPECT_EQ(0, out.IS_UNLOCK_PASSWORD);
    EXPECT_EQ(0, out.IS_INVALIDFILE);
    EXPECT_EQ(12, out.PAGE_NO);
    // The size text is a stored member, not derived from the size: FILE_SIZE was raised to
    // 123456789 and the text still reads as MakeDoc set it.
    EXPECT_EQ(L"1 KB", W(out.FILE_SIZE_STRING));
    EXPECT_EQ(0, out.SUBFILECOUNT);

    // The date text is the modification time in local time.
    __time64_t t = T0 + 5;
    struct tm lt;
    // The expected text goes through the same local-time conversion as the tested one, so the test
    // holds in whatever time zone it runs.
    ASSERT_EQ(0, _localtime64_s(&lt, &t));
    wchar_t expect[64];
    wcsftime(expect, 64, L"%Y-%m-%d %H:%M:%S", &lt);
    EXPECT_EQ(std::wstring(expect), W(out.FILE_DATE_STRING));
    // The caller owns the returned array and deletes it; out refers into it and must not be used
    // after this.
    delete pList;

    // The mark is written as 0 by the insert.
    SideDb side;
    EXPECT_EQ("0", side.Scalar("SELECT AUTO_DELETE FROM TBL_FILEINFO"));
}

// Time 0 is a valid time and gives a date text, while _localtime64_s rejects a negative time,
// which must give an empty text and not fail the listing.
TEST_F(FileDb, DateTextOfEpochAndOfAnUnconvertibleTime)
{
    CQorNeloFileInfo a = MakeDoc(L"epoch.pdf", T0);
    a.FILE_MODIFICATION_DATE = 0;
    CQorNeloFileInfo b = MakeDoc(L"negative.pdf", T0 + 1);
    b.FILE_MODIFICATION_DATE = -5;
    ASSERT_TRUE(InsertFileData(&a));
    ASSERT_TRUE(InsertFileData(&b));
    CQorNeloFileInfoArray* pList = SelectAllFileData(0);
    ASSERT_EQ(2, pList->GetSize());
    __time64_t zero = 0;
    struct tm lt;
    ASSERT_EQ(0, _localtime64_s(&lt, &zero));
    wchar_t expect[64];
    wcsftime(expect, 64, L"%Y-%m-%d %H:%M:%S", &lt);
    EXPECT_TRUE(W((*pList)[0].FILE_DATE_STRING).empty());   // newest first: negative.pdf
    EXPECT_EQ(std::wstring(expect), W((*pList)[1].FILE_DATE_STRING));
    delete pList;
}

TEST_F(FileDb, KeyIsNameAndCreationTime)
{
    CQorNeloFileInfo first = MakeDoc(L"a.pdf", T0);
    ASSERT_TRUE(InsertFileData(&first));

    // Only the folder differs here. The path is no part of the key, so the insert is refused and
    // the first row keeps its own path.
    CQorNeloFileInfo same = MakeDoc(L"a.pdf", T0, L"D:\\Other");
    EXPECT_FALSE(InsertFileData(&same));
    EXPECT_EQ((std::vector<std::wstring>{L"a.pdf"}), Names(SelectAllFileData(0)));
    SideDb side;
    EXPECT_EQ("C:\\Scan\\a.pdf", side.Scalar("SELECT FILE_PATH FROM TBL_FILEINFO"));

    // Sixty seconds more in the creation time make a new key, so the same name can be stored
    // twice.
    CQorNeloFileInfo later = MakeDoc(L"a.pdf", T0 + 60, L"D:\\Other");
    ASSERT_TRUE(InsertFileData(&later));
    CQorNeloFileInfoArray* pList = SelectFileDataByFileName("a.pdf", 0, 0);
    ASSERT_EQ(2, pList->GetSize());
    EXPECT_EQ(T0 + 60, (*pList)[0].FILE_CREATED_DATE);   // most recently inserted first
    delete pList;

    // Rewriting both rows with one creation time would break the key.
    CQorNeloFileInfo rewrite = MakeDoc(L"a.pdf", T0 + 120);
    // The rewrite addresses rows by name alone, so both would get T0 + 120 and the second would
    // collide with the first.
    EXPECT_FALSE(UpdateFileInfoWithFileInfo(rewrite));
    // The two numbers are T0 and T0 + 60. A count of 2 shows that neither row kept a new time from
    // the failed rewrite.
    EXPECT_EQ(2, side.Count("SELECT COUNT(*) FROM TBL_FILEINFO WHERE FILE_CREATED_DATE IN (1700000000, 1700000060)"));

    // Deleting by name takes every row of that name, here both creation times.
    EXPECT_TRUE(DeleteFileInfoWithFileName("a.pdf"));
    EXPECT_EQ(0, side.Count("SELECT COUNT(*) FROM TBL_FILEINFO"));
    EXPECT_TRUE(DeleteFileInfoWithFileName("a.pdf"));   // nothing to delete is no error
}

TEST_F(FileDb, RewriteClearsTheMarkAndKeepsThePathAsGiven)
{
    CQorNeloFileInfo doc = MakeDoc(L"r.pdf", T0);
    ASSERT_TRUE(InsertFileData(&doc));
    ASSERT_TRUE(UpdateAutoDeleteWith(1, "r.pdf"));
    // In the stored text each separator is two backslashes. Unlike the insert, the rewrite does
    // not collapse them, as the FILE_PATH check below shows.
    doc.FILE_PATH = L"C:\\\\Scan\\\\r.pdf";
    doc.FILE_SIZE = 2222;
    doc.PAGE_NO = 3;
    ASSERT_TRUE(UpdateFileInfoWithFileInfo(doc));
    SideDb side;
    EXPECT_EQ("0", side.Scalar("SELECT AUTO_DELETE FROM TBL_FILEINFO"));
    EXPECT_EQ("C:\\\\Scan\\\\r.pdf", side.Scalar("SELECT FILE_PATH FROM TBL_FILEINFO"));
    EXPECT_EQ("2222|3", side.Scalar("SELECT FILE_SIZE || '|' || PAGE_NO FROM TBL_FILEINFO"));
}

// A run of backslashes inside the path becomes one, whether it had two or three. A run at the
// start becomes two, so four before the server name are cut to the two that a network path needs.
TEST_F(FileDb, InsertCollapsesDoubledBackslashesButKeepsANetworkPrefix)
{
    struct Case {
        const wchar_t* given;
        const wchar_t* stored;
    } cases[] = {
        {L"C:\\\\Scan\\\\a.pdf", L"C:\\Scan\\a.pdf"},
        {L"C:\\Scan\\a.pdf", L"C:\\Scan\\a.pdf"},
        {L"C:\\Scan\\\\\\a.pdf", L"C:\\Scan\\a.pdf"},
        {L"\\\\server\\share\\a.pdf", L"\\\\server\\share\\a.pdf"},
        {L"\\\\\\\\server\\\\share\\\\a.pdf", L"\\\\server\\share\\a.pdf"},
    };
    __time64_t t = T0;
    SideDb side;
    for (const Case& c : cases) {
        // All cases share one file name, so the time moves on by one each pass to give each row
        // its own key.
        CQorNeloFileInfo doc = MakeDoc(L"p.pdf", ++t);
        doc.FILE_PATH = c.given;
        ASSERT_TRUE(InsertFileData(&doc)) << Utf8(c.given);
        // The insert also writes the collapsed path back into the record it was given, so a caller
        // sees its own path change.
        EXPECT_EQ(std::wstring(c.stored), W(doc.FILE_PATH)) << "caller's record for " << Utf8(c.given);
        // The creation time picks out the row of this case among those of the earlier ones.
        EXPECT_EQ(Utf8(c.stored),
                  side.Scalar("SELECT FILE_PATH FROM TBL_FILEINFO WHERE FILE_CREATED_DATE = " + std::to_string(t)));
    }
}

TEST_F(FileDb, MarksHideDocumentsAndPurgesRemoveOnlyMarkedOnes)
{
    for (int i = 0; i < 3; ++i) {
        CQorNeloFileInfo d = MakeDoc(L"d" + std::to_wstring(i) + L".pdf", T0 + i);
        ASSERT_TRUE(InsertFileData(&d));
    }
    ASSERT_TRUE(UpdateAutoDeleteWith(1, "d1.pdf"));
    // The argument 1 leaves marked rows out, 0 lists them too; the same holds for the last
    // argument of SelectFileDataByFileName.
    EXPECT_EQ((std::vector<std::wstring>{L"d2.pdf", L"d0.pdf"}), Names(SelectAllFileData(1)));
    EXPECT_EQ((std::vector<std::wstring>{L"d2.pdf", L"d1.pdf", L"d0.pdf"}), Names(SelectAllFileData(0)));
    EXPECT_EQ((std::vector<std::wstring>{}), Names(SelectFileDataByFileName("d1.pdf", 0, 1)));
    EXPECT_EQ((std::vector<std::wstring>{L"d1.pdf"}), Names(SelectFileDataByFileName("d1.pdf", 0, 0)));

    // A NULL mark counts as not marked.
    {
        // The block ends the life of side before the library reads the table again.
        SideDb side;
        side.Exec("UPDATE TBL_FILEINFO SET AUTO_DELETE = NULL WHERE FILE_NAME = 'd0.pdf'");
    }
    EXPECT_EQ((std::vector<std::wstring>{L"d2.pdf", L"d0.pdf"}), Names(SelectAllFileData(1)));

    // Only d1.pdf carries the mark 1 and is removed; d0.pdf, whose mark is NULL, must survive the
    // purge.
    ASSERT_TRUE(DeleteAutoDeleteDatas());
    EXPECT_EQ((std::vector<std::wstring>{L"d2.pdf", L"d0.pdf"}), Names(SelectAllFileData(0)));

    // Two rows are left after the purge, and marking all hides both without deleting them, so
    // clearing the marks brings both back.
    ASSERT_TRUE(UpdateAutoDeleteWithAllFileInfo(1));
    EXPECT_TRUE(Names(SelectAllFileData(1)).empty());
    ASSERT_TRUE(UpdateAutoDeleteWithAllFileInfo(0));
    EXPECT_EQ(2u, Names(SelectAllFileData(1)).size());
}

// The two directions report differently: clearing a mark fails unless a marked row was changed,
// while setting one succeeds even when no row has the name.
TEST_F(FileDb, UndoDeleteSucceedsOnlyWhenAMarkWasCleared)
{
    CQorNeloFileInfo d = MakeDoc(L"u.pdf", T0);
    ASSERT_TRUE(InsertFileData(&d));
    EXPECT_FALSE(UpdateAutoDeleteWith(0, "u.pdf"));         // not marked
    EXPECT_FALSE(UpdateAutoDeleteWith(0, "missing.pdf"));   // no row
    ASSERT_TRUE(UpdateAutoDeleteWith(1, "u.pdf"));
    EXPECT_TRUE(UpdateAutoDeleteWith(0, "u.pdf"));
    EXPECT_EQ(1u, Names(SelectAllFileData(1)).size());
    EXPECT_TRUE(UpdateAutoDeleteWith(1, "missing.pdf"));     // marking nothing completes
}

TEST_F(FileDb, OrderedListingsAndInvalidOrders)
{
    // The values are chosen so that the rows' insertion order (b, a, c) and its reverse (c, a, b)
    // match none of the eight expected orders; a listing that ignored its sort would fail each of
    // them.
    struct Doc {
        const wchar_t* name;
        __time64_t created;
        int size;
        int pages;
    } docs[] = {{L"b.pdf", T0 + 2, 300, 1}, {L"a.pdf", T0 + 3, 100, 3}, {L"c.pdf", T0 + 1, 200, 2}};
    for (const Doc& d : docs) {
        CQorNeloFileInfo info = MakeDoc(d.name, d.created);
        info.FILE_SIZE = d.size;
        info.PAGE_NO = d.pages;
        ASSERT_TRUE(InsertFileData(&info));
    }
    ASSERT_TRUE(UpdateAutoDeleteWith(1, "c.pdf"));   // marked rows are listed too
    // Column 1 sorts by name, 2 by time, 3 by size and 4 by page count; direction 1 is ascending,
    // -1 descending. For column 3, the sizes 100, 200 and 300 give a, c, b.
    struct Order {
        int column, direction;
        std::vector<std::wstring> expect;
    } orders[] = {
        {1, 1, {L"a.pdf", L"b.pdf", L"c.pdf"}},  {1, -1, {L"c.pdf", L"b.pdf", L"a.pdf"}},
        {2, 1, {L"c.pdf", L"b.pdf", L"a.pdf"}},  {2, -1, {L"a.pdf", L"b.pdf", L"c.pdf"}},
        {3, 1, {L"a.pdf", L"c.pdf", L"b.pdf"}},  {3, -1, {L"b.pdf", L"c.pdf", L"a.pdf"}},
        {4, 1, {L"b.pdf", L"c.pdf", L"a.pdf"}},  {4, -1, {L"a.pdf", L"c.pdf", L"b.pdf"}},
    };
    for (const Order& o : orders)
        EXPECT_EQ(o.expect, Names(SelectAllFileDataWithSeq(o.column, o.direction)))
            << o.column << " " << o.direction;
    // A column outside 1 to 4 or a direction other than 1 and -1 gives a null pointer, not an
    // empty list or a default order.
    for (auto bad : {std::make_pair(0, 1), std::make_pair(5, 1), std::make_pair(1, 0), std::make_pair(2, 2)})
        EXPECT_EQ(nullptr, SelectAllFileDataWithSeq(bad.first, bad.second)) << bad.first << " " << bad.second;
    // The plain listing goes by insertion, last first: c.pdf leads although its creation time is
    // the earliest of the three.
    EXPECT_EQ((std::vector<std::wstring>{L"c.pdf", L"a.pdf", L"b.pdf"}), Names(SelectAllFileData(0)));
}

TEST_F(FileDb, NameSearchTreatsWildcardsInTheTextLiterally)
{
    for (const wchar_t* n : {L"a_b.pdf", L"axb.pdf", L"ABC doc.pdf", L"100%.pdf", L"1000.pdf", L"back\\slash",
                             L"marked_x.pdf"}) {
        // Static, so that the time carries on from one pass of the loop to the next instead of
        // starting again at T0.
        static __time64_t t = T0;
        CQorNeloFileInfo d = MakeDoc(n, ++t);
        ASSERT_TRUE(InsertFileData(&d));
    }
    ASSERT_TRUE(UpdateAutoDeleteWith(1, "marked_x.pdf"));
    // Near misses sit beside the matches: as a wildcard, "_" would find every name and "0%" would
    // find 1000.pdf as well. "x" must not find marked_x.pdf, which is marked, and the empty text
    // finds all six unmarked names, last inserted first.
    struct Search {
        const char* text;
        std::vector<std::wstring> expect;
    } searches[] = {
        {"a_b", {L"a_b.pdf"}},
        {"_", {L"a_b.pdf"}},
        {"%", {L"100%.pdf"}},
        {"0%", {L"100%.pdf"}},
        {"abc", {L"ABC doc.pdf"}},   // ASCII letters match regardless of case
        {"\\", {L"back\\slash"}},
        {"x", {L"axb.pdf"}},
        {"", {L"back\\slash", L"1000.pdf", L"100%.pdf", L"ABC doc.pdf", L"axb.pdf", L"a_b.pdf"}},
        {"zzz", {}},
    };
    for (const Search& s : searches)
        EXPECT_EQ(s.expect, Names(SelectFileDataByFileName(s.text, 1, 1))) << "search '" << s.text << "'";
    // With like but without exclude the name must match exactly, marked rows included.
    EXPECT_EQ((std::vector<std::wstring>{}), Names(SelectFileDataByFileName("a_b", 1, 0)));
    EXPECT_EQ((std::vector<std::wstring>{L"marked_x.pdf"}), Names(SelectFileDataByFileName("marked_x.pdf", 1, 0)));
}

// The time compared is the modification time, so the creation time T0 finds nothing. The name must
// match in case, unlike in the name search, and the wide-character variant finds the same row.
TEST_F(FileDb, ExistenceTestByNameAndModificationTime)
{
    CQorNeloFileInfo d = MakeDoc(L"e.pdf", T0);
    ASSERT_TRUE(InsertFileData(&d));
    EXPECT_TRUE(SelectFileDataExist("e.pdf", T0 + 5));
    EXPECT_FALSE(SelectFileDataExist("e.pdf", T0));
    EXPECT_FALSE(SelectFileDataExist("E.pdf", T0 + 5));
    EXPECT_TRUE(SelectFileDataExistW(L"e.pdf", T0 + 5));
}

TEST_F(FileDb, RenameOfAJpegFolderMovesItsPagesInOneTransaction)
{
    CQorNeloFileInfo folder = MakeDoc(L"Folder1", T0);
    ASSERT_TRUE(InsertFileData(&folder));
    for (int i = 0; i < 2; ++i) {
        CQorNeloFileInfo p = MakePage(L"Folder1", L"p" + std::to_wstring(i) + L".jpg", T0 + i);
        ASSERT_TRUE(InsertSubFileData(&p));
    }
    // The record supplies the new name and path. Its creation time stays T0, so only the name part
    // of the key changes.
    CQorNeloFileInfo renamed = MakeDoc(L"Folder2", T0);
    // With 2 as the second argument the page rows take the new folder name along with the
    // document; with 0, as for the PDF below, only the document row changes.
    ASSERT_TRUE(UpdateFileNameWith("Folder1", 2, &renamed));
    SideDb side;
    EXPECT_EQ("Folder2|C:\\Scan\\Folder2", side.Scalar("SELECT FILE_NAME || '|' || FILE_PATH FROM TBL_FILEINFO"));
    EXPECT_EQ(2, side.Count("SELECT COUNT(*) FROM TBL_SUBFILEINFO WHERE FOLDER_NAME = 'Folder2'"));
    EXPECT_EQ(2, SelectSubFilesCount("Folder2"));

    // A PDF rename leaves page rows of a folder with the old name alone.
    CQorNeloFileInfo pdf = MakeDoc(L"x.pdf", T0 + 10);
    ASSERT_TRUE(InsertFileData(&pdf));
    CQorNeloFileInfo stray = MakePage(L"x.pdf", L"s.jpg", T0);
    ASSERT_TRUE(InsertSubFileData(&stray));
    CQorNeloFileInfo pdfNew = MakeDoc(L"y.pdf", T0 + 10);
    ASSERT_TRUE(UpdateFileNameWith("x.pdf", 0, &pdfNew));
    EXPECT_EQ(1, side.Count("SELECT COUNT(*) FROM TBL_SUBFILEINFO WHERE FOLDER_NAME = 'x.pdf'"));

    // A page row that already carries the new folder name, file name and
    // time makes the whole rename fail, and nothing changes.
    CQorNeloFileInfo blocker = MakePage(L"Folder3", L"p0.jpg", T0);
    ASSERT_TRUE(InsertSubFileData(&blocker));
    CQorNeloFileInfo toFolder3 = MakeDoc(L"Folder3", T0);
    EXPECT_FALSE(UpdateFileNameWith("Folder2", 2, &toFolder3));
    EXPECT_EQ("Folder2", side.Scalar("SELECT FILE_NAME FROM TBL_FILEINFO WHERE FILE_CREATED_DATE = 1700000000"));
    EXPECT_EQ(2, side.Count("SELECT COUNT(*) FROM TBL_SUBFILEINFO WHERE FOLDER_NAME = 'Folder2'"));

    // The document step failing (its new key exists) also undoes the pages' step.
    CQorNeloFileInfo clash = MakeDoc(L"Folder4", T0);
    ASSERT_TRUE(InsertFileData(&clash));
    CQorNeloFileInfo toFolder4 = MakeDoc(L"Folder4", T0);
    EXPECT_FALSE(UpdateFileNameWith("Folder2", 2, &toFolder4));
    EXPECT_EQ(2, side.Count("SELECT COUNT(*) FROM TBL_SUBFILEINFO WHERE FOLDER_NAME = 'Folder2'"));
    // No page left under Folder4, together with the two still under Folder2, shows the pages' move
    // was rolled back.
    EXPECT_EQ(0, side.Count("SELECT COUNT(*) FROM TBL_SUBFILEINFO WHERE FOLDER_NAME = 'Folder4'"));
}

// One null argument is enough for the failure value, even when the others are valid.
TEST_F(FileDb, NullRecordsAndNamesGiveTheFailureValue)
{
    EXPECT_FALSE(InsertFileData(nullptr));
    EXPECT_FALSE(InsertSubFileData(nullptr));
    EXPECT_FALSE(UpdateFileNameWith("a", 2, nullptr));
    CQorNeloFileInfo d = MakeDoc(L"n.pdf", T0);
    EXPECT_FALSE(UpdateFileNameWith(nullptr, 0, &d));
    EXPECT_FALSE(UpdateSubFileInfoWithData(nullptr, "f"));
    EXPECT_FALSE(UpdateSubFileInfoWithData(&d, nullptr));
    EXPECT_FALSE(UpdateAutoDeleteWith(1, nullptr));
    EXPECT_FALSE(UpdateAutoDeleteSubFileWithFolderName(1, nullptr, "x"));
    EXPECT_FALSE(DeleteFileInfoWithFileName(nullptr));
    EXPECT_FALSE(DeleteSubFileInfoWithFileName(nullptr, "f"));
    // The failure value of these two existence tests is TRUE, so a null name reads as already
    // present; SelectDataExist below gives FALSE instead.
    EXPECT_TRUE(SelectFileDataExist(nullptr, 0));
    EXPECT_TRUE(SelectSubFileDataExist("f", nullptr, 0));
    // A count fails as 0 and a listing as no names, so these results alone do not tell a null name
    // from an empty folder.
    EXPECT_EQ(0, SelectSubFilesCount(nullptr));
    EXPECT_TRUE(Names(SelectSubFiles(nullptr)).empty());
    EXPECT_TRUE(Names(SelectFileDataByFileName(nullptr, 1, 1)).empty());
    EXPECT_FALSE(SelectDataExist(nullptr));
    EXPECT_FALSE(SelectDataWithMACAddress(nullptr, nullptr));
    // A filled record lets the next two calls pass one null each, so that each argument is checked
    // by itself.
    TERMINAL_DATA t = MakeTerminal("aa", "n", "p");
    EXPECT_FALSE(SelectDataWithMACAddress("aa", nullptr));
    EXPECT_FALSE(SelectDataWithMACAddress(nullptr, &t));
    EXPECT_FALSE(SelectNewestData(nullptr));
    EXPECT_FALSE(InsertData(nullptr));
    EXPECT_FALSE(UpdateTableTERMIAL(nullptr));
    EXPECT_FALSE(SelectTableExists(nullptr));
}

TEST_F(FileDb, TablesAreCreatedOnlyWhereMissing)
{
    CQorNeloFileInfo d = MakeDoc(L"keep.pdf", T0);
    ASSERT_TRUE(InsertFileData(&d));
    {
        SideDb side;
        // The table is dropped behind the library's back to get a database in which one table is
        // missing and the other holds a row.
        side.Exec("DROP TABLE TBL_SUBFILEINFO");
    }
    EXPECT_FALSE(SelectTableExists("TBL_SUBFILEINFO"));
    CQorNeloFileInfo p = MakePage(L"keep.pdf", L"p.jpg", T0);
    // An insert into the missing table returns failure and does not create the table.
    EXPECT_FALSE(InsertSubFileData(&p));
    // With 0 nothing is created, even though a table is missing; the call with 7 then adds it and
    // leaves TBL_FILEINFO with its row.
    CreateTable(0);
    EXPECT_FALSE(SelectTableExists("TBL_SUBFILEINFO"));
    CreateTable(7);
    EXPECT_TRUE(SelectTableExists("TBL_SUBFILEINFO"));
    EXPECT_TRUE(SelectTableExists("TBL_FILEINFO"));
    EXPECT_EQ(1u, Names(SelectAllFileData(0)).size());   // existing rows untouched
    EXPECT_TRUE(InsertSubFileData(&p));
    // Tested before and after the access check, which must leave no table of this name behind.
    EXPECT_FALSE(SelectTableExists("TBL_TEMP"));
    CString path;
    // The check also hands back the database path through its argument, the same one GetDbPath
    // gives.
    EXPECT_TRUE(CheckDataBaseAccess(path));
    EXPECT_EQ(W(GetDbPath()), W(path));
    EXPECT_FALSE(SelectTableExists("TBL_TEMP"));
}

}  // namespace
