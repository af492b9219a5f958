// Atomicity of the writes, waiting for other connections, and a COMMIT or
// BEGIN that cannot get its lock.
#include "FileDbFixture.h"

#include <atomic>
#include <thread>

using namespace fdt;

namespace {

const __time64_t T0 = 1700000000;

TEST_F(FileDb, AStatementFailingMidTransactionLeavesTheTablesUnchanged)
{
    CQorNeloFileInfo d = MakeDoc(L"keep.pdf", T0);
    ASSERT_TRUE(InsertFileData(&d));
    CQorNeloFileInfo p = MakePage(L"keep.pdf", L"p.jpg", T0);
    ASSERT_TRUE(InsertSubFileData(&p));
    SideDb side;

    // The second of the two deletes fails: the first is undone.
    side.Exec("CREATE TRIGGER block_page_delete BEFORE DELETE ON TBL_SUBFILEINFO BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_FALSE(DeleteAllFileData());
    EXPECT_EQ(1, side.Count("SELECT COUNT(*) FROM TBL_FILEINFO"));
    EXPECT_EQ(1, side.Count("SELECT COUNT(*) FROM TBL_SUBFILEINFO"));
    side.Exec("DROP TRIGGER block_page_delete");

    // The insert after the pruning fails: the pruned rows come back.
    side.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
              "INSERT INTO TBL_TERMINAL (NAME, MACADRESS, DATE) SELECT 'r', 'm' || i, i FROM n");
    side.Exec("CREATE TRIGGER block_terminal_insert BEFORE INSERT ON TBL_TERMINAL BEGIN SELECT RAISE(ABORT, 'no'); END");
    TERMINAL_DATA t = MakeTerminal("new", "n", "pw");
    EXPECT_FALSE(InsertData(&t));
    EXPECT_EQ(1001, SelectDataCount());
    EXPECT_TRUE(SelectDataExist("m1"));
    side.Exec("DROP TRIGGER block_terminal_insert");

    // No transaction was left open: the next write goes through and is visible outside.
    CQorNeloFileInfo next = MakeDoc(L"next.pdf", T0);
    ASSERT_TRUE(InsertFileData(&next));
    EXPECT_EQ(2, side.Count("SELECT COUNT(*) FROM TBL_FILEINFO"));
}

// Another connection reads for a moment: the write waits and succeeds.
TEST_F(FileDb, AWriteWaitsForABriefReader)
{
    SideDb reader;
    reader.Exec("BEGIN; SELECT COUNT(*) FROM TBL_FILEINFO;");
    // Hold a shared lock with an unfinished read.
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(reader.Handle(), "SELECT * FROM sqlite_master", -1, &st, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(st));
    std::thread release([&] {
        Sleep(400);
        sqlite3_finalize(st);
        reader.Exec("COMMIT");
    });
    CQorNeloFileInfo d = MakeDoc(L"waited.pdf", T0);
    const BOOL ok = InsertFileData(&d);
    release.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(1, reader.Count("SELECT COUNT(*) FROM TBL_FILEINFO"));
}

// A lock held past the busy timeout: by a reader the COMMIT fails, by a
// writer the BEGIN fails. Either way the export reports failure, stores
// nothing and leaves no transaction open.
TEST_F(FileDb, ALockHeldPastTheTimeoutMakesTheWriteFailCleanly)
{
    struct Case {
        const char* what;
        const char* lockSql;
    } cases[] = {{"reader (COMMIT fails)", "BEGIN; SELECT COUNT(*) FROM TBL_FILEINFO;"},
                 {"writer (BEGIN fails)", "BEGIN IMMEDIATE;"}};
    __time64_t t = T0;
    for (const Case& c : cases) {
        SideDb other;
        other.Exec(c.lockSql);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(other.Handle(), "SELECT * FROM sqlite_master", -1, &st, nullptr));
        ASSERT_EQ(SQLITE_ROW, sqlite3_step(st));
        CQorNeloFileInfo d = MakeDoc(L"blocked.pdf", ++t);
        EXPECT_FALSE(InsertFileData(&d)) << c.what;
        sqlite3_finalize(st);
        other.Exec("COMMIT");
        EXPECT_EQ(0, other.Count("SELECT COUNT(*) FROM TBL_FILEINFO")) << c.what;
        CQorNeloFileInfo after = MakeDoc(L"after.pdf", t);
        EXPECT_TRUE(InsertFileData(&after)) << c.what;
        EXPECT_EQ(1, other.Count("SELECT COUNT(*) FROM TBL_FILEINFO")) << c.what;
        ASSERT_TRUE(DeleteAllFileData());
    }
}

// A batch: its writes are seen outside only after its end; a write failing in it
// is undone alone; a batch does not nest.
TEST_F(FileDb, ABatchCommitsItsWritesTogetherAndUndoesOnlyAFailingOne)
{
    CQorNeloFileInfo a = MakeDoc(L"batchA.pdf", T0), b = MakeDoc(L"batchB.pdf", T0);
    ASSERT_TRUE(InsertFileData(&a));
    ASSERT_TRUE(InsertFileData(&b));
    SideDb side;
    side.Exec("CREATE TRIGGER block_bad BEFORE INSERT ON TBL_FILEINFO WHEN NEW.FILE_NAME = 'batchBad.pdf' "
              "BEGIN SELECT RAISE(ABORT, 'no'); END");
    ASSERT_TRUE(BeginFileDataBatch());
    EXPECT_FALSE(BeginFileDataBatch());
    EXPECT_TRUE(UpdateAutoDeleteWithW(1, L"batchA.pdf"));
    CQorNeloFileInfo c = MakeDoc(L"batchC.pdf", T0), bad = MakeDoc(L"batchBad.pdf", T0);
    EXPECT_TRUE(InsertFileData(&c));
    EXPECT_FALSE(InsertFileData(&bad));
    EXPECT_EQ(0, side.Count("SELECT COUNT(*) FROM TBL_FILEINFO WHERE AUTO_DELETE = 1"));
    EXPECT_TRUE(UpdateAutoDeleteWithW(1, L"batchB.pdf"));
    EXPECT_TRUE(EndFileDataBatch());
    EXPECT_FALSE(EndFileDataBatch());
    EXPECT_EQ(2, side.Count("SELECT COUNT(*) FROM TBL_FILEINFO WHERE AUTO_DELETE = 1"));
    EXPECT_EQ(3, side.Count("SELECT COUNT(*) FROM TBL_FILEINFO"));
    // Writes after the batch commit one by one again.
    EXPECT_TRUE(UpdateAutoDeleteWithW(0, L"batchA.pdf"));
    EXPECT_EQ(1, side.Count("SELECT COUNT(*) FROM TBL_FILEINFO WHERE AUTO_DELETE = 1"));
    side.Exec("DROP TRIGGER block_bad");
}

// A write that makes SQLite roll the whole batch back: the batch's earlier
// writes are gone, so its later writes and its end fail instead of committing
// alone and reporting success.
TEST_F(FileDb, ABatchRolledBackBySqliteFailsToItsEnd)
{
    CQorNeloFileInfo a = MakeDoc(L"lostA.pdf", T0);
    ASSERT_TRUE(InsertFileData(&a));
    SideDb side;
    side.Exec("CREATE TRIGGER roll_all BEFORE INSERT ON TBL_FILEINFO WHEN NEW.FILE_NAME = 'lostAll.pdf' "
              "BEGIN SELECT RAISE(ROLLBACK, 'no'); END");
    ASSERT_TRUE(BeginFileDataBatch());
    EXPECT_TRUE(UpdateAutoDeleteWithW(1, L"lostA.pdf"));
    CQorNeloFileInfo all = MakeDoc(L"lostAll.pdf", T0), later = MakeDoc(L"lostLater.pdf", T0);
    EXPECT_FALSE(InsertFileData(&all));
    EXPECT_FALSE(InsertFileData(&later));
    EXPECT_FALSE(EndFileDataBatch());
    EXPECT_EQ(0, side.Count("SELECT COUNT(*) FROM TBL_FILEINFO WHERE AUTO_DELETE = 1"));
    EXPECT_EQ(1, side.Count("SELECT COUNT(*) FROM TBL_FILEINFO"));
    // The next batch starts clean.
    ASSERT_TRUE(BeginFileDataBatch());
    EXPECT_TRUE(InsertFileData(&later));
    EXPECT_TRUE(EndFileDataBatch());
    EXPECT_EQ(2, side.Count("SELECT COUNT(*) FROM TBL_FILEINFO"));
    side.Exec("DROP TRIGGER roll_all");
    ASSERT_TRUE(DeleteAllFileData());
}

}  // namespace
