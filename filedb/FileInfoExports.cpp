// Document rows (TBL_FILEINFO) and page rows of JPEG folders (TBL_SUBFILEINFO).
#include "filedb/QorNeloDb.h"

#include <new>
#include <string>

#include "filedb/DbStatement.h"
#include "filedb/DbText.h"
#include "filedb/DbWrite.h"
#include "filedb/FileManager.h"
#include "common/CmnSeams.h"

using namespace qordb;

namespace {

// The one nFileType value for which a rename also has to move page rows, because those rows refer
// to their document by its name.
const int kJpegFolderType = 2;

// The order is a contract: the insert binds these as parameters 1 to 11, and ReadDocument reads
// them as columns 0 to 10. A column added in the middle shifts both, and DOC_COLUMNS_COUNTED and
// kUpdateDocument must follow.
#define DOC_COLUMNS                                                                                       \
    "FILE_NAME,FILE_PATH,FILE_SIZE,FILE_MODIFICATION_DATE,FILE_CREATED_DATE,THUBNAIL_NAME,IS_ENCRYPTED," \
    "IS_UNLOCK_PASSWORD,IS_INVALIDFILE,PAGE_NO,FILE_SIZE_STRING"

// The same eleven columns, then the page count as column 11. Pages marked 1 are left out of the
// count and a null mark counts as 0. The text stops after the FROM clause with a trailing space,
// so callers append their WHERE directly.
#define DOC_COLUMNS_COUNTED                                                                                 \
    "SELECT TF.FILE_NAME, TF.FILE_PATH, TF.FILE_SIZE, TF.FILE_MODIFICATION_DATE, TF.FILE_CREATED_DATE, "  \
    "TF.THUBNAIL_NAME, TF.IS_ENCRYPTED, TF.IS_UNLOCK_PASSWORD, TF.IS_INVALIDFILE, TF.PAGE_NO, "           \
    "TF.FILE_SIZE_STRING, (SELECT COUNT(1) FROM TBL_SUBFILEINFO TS WHERE TF.FILE_NAME = TS.FOLDER_NAME " \
    "AND COALESCE(TS.AUTO_DELETE, 0) <> 1) AS SUBFILECOUNT FROM TBL_FILEINFO TF "

// Parameters 1 to 12 are the new values from BindDocument, while 13 is the name to look for.
// Keeping them apart lets one statement serve both a plain rewrite (13 is the same name) and a
// rename (13 is the old name).
const char kUpdateDocument[] =
    "UPDATE TBL_FILEINFO SET FILE_NAME = ?, FILE_PATH = ?, FILE_SIZE = ?, FILE_MODIFICATION_DATE = ?, "
    "FILE_CREATED_DATE = ?, THUBNAIL_NAME = ?, IS_ENCRYPTED = ?, IS_UNLOCK_PASSWORD = ?, IS_INVALIDFILE = ?, "
    "PAGE_NO = ?, FILE_SIZE_STRING = ?, AUTO_DELETE = ? WHERE FILE_NAME = ?";

// Binds parameters 1 to 12 of a document insert or rewrite (mark cleared).
bool BindDocument(CDbStatement& st, const CQorNeloFileInfo& info)
{
    // The chain stops at the first bind that fails, and the callers join it with && to StepDone,
    // so a partly bound statement is not run.
    return st.BindText(1, WideToUtf8(info.FILE_NAME)) && st.BindText(2, WideToUtf8(info.FILE_PATH)) &&
           st.BindInt(3, info.FILE_SIZE) && st.BindInt64(4, info.FILE_MODIFICATION_DATE) &&
           st.BindInt64(5, info.FILE_CREATED_DATE) && st.BindText(6, WideToUtf8(info.THUBNAIL_NAME)) &&
           st.BindInt(7, info.IS_ENCRYPTED) && st.BindInt(8, info.IS_UNLOCK_PASSWORD) &&
           st.BindInt(9, info.IS_INVALIDFILE) && st.BindInt(10, info.PAGE_NO) &&
           st.BindText(11, WideToUtf8(info.FILE_SIZE_STRING)) && st.BindInt(12, 0);
}

// Column indexes start at 0 while bind indexes start at 1: FILE_SIZE is column 2 here but
// parameter 3 in BindDocument.
void ReadDocument(const CDbStatement& st, bool bCounted, CQorNeloFileInfo& info)
{
    info.FILE_NAME = st.ColumnText(0);
    info.FILE_PATH = st.ColumnText(1);
    info.FILE_SIZE = st.ColumnInt(2);
    info.FILE_MODIFICATION_DATE = st.ColumnInt64(3);
    info.FILE_CREATED_DATE = st.ColumnInt64(4);
    info.THUBNAIL_NAME = st.ColumnText(5);
    info.IS_ENCRYPTED = st.ColumnInt(6);
    info.IS_UNLOCK_PASSWORD = st.ColumnInt(7);
    info.IS_INVALIDFILE = st.ColumnInt(8);
    info.PAGE_NO = st.ColumnInt(9);
    info.FILE_SIZE_STRING = st.ColumnText(10);
    // Not stored in the table: it is derived from the modification time, in local time, in the
    // form 2024-01-31 09:05:00. It is empty when the time cannot be converted.
    info.FILE_DATE_STRING = CFileManager::FormatDateTime(info.FILE_MODIFICATION_DATE);
    // Only the counted select has a column 11; for the others SUBFILECOUNT keeps the value its
    // constructor gave it.
    if (bCounted)
        info.SUBFILECOUNT = st.ColumnInt(11);
}

// Runs a document select; binder binds its parameters. The list holds the
// rows read before any error; null only when no list could be made.
template <class Binder>
CQorNeloFileInfoArray* SelectDocuments(const char* pszSql, bool bCounted, Binder binder)
{
    // Ownership of the list passes to the caller; nothing here frees it.
    CQorNeloFileInfoArray* pList = new (std::nothrow) CQorNeloFileInfoArray();
    if (pList == nullptr)
        return nullptr;
    try {
        // The lock is declared before the statement, so it is destroyed after it: the statement is
        // finalized while the connection is still held by this thread.
        CDbLock lock;
        CDbStatement st(lock.Db(), pszSql);
        // A select that cannot be prepared or bound gives an empty list, which looks the same to
        // the caller as a select without matches.
        if (!st.IsPrepared() || !binder(st))
            return pList;
        // Each row is read into its place in the list: nothing is copied.
        while (st.Step() == SQLITE_ROW) {
            // The old size is the index of the new row, and also the size to go back to if reading
            // it fails.
            const INT_PTR n = pList->GetSize();
            pList->SetSize(n + 1);
            try {
                ReadDocument(st, bCounted, pList->ElementAt(n));
            } catch (...) {
                // Drops the half-read row so that the list holds whole rows only. If the third row
                // fails, n is 2 and the size returns to 2; the rethrow then ends the loop through
                // the outer catch.
                pList->SetSize(n);
                throw;
            }
        }
    } catch (...) {
    }
    // The last row, a step error and an exception all end here, so a short list carries no sign of
    // an error.
    return pList;
}

// Counts with a select whose first column is the count; failValue when it cannot run.
template <class Binder>
int SelectCount(const char* pszSql, int nFailValue, Binder binder)
{
    // The binder runs inside this try as well, so an exception from its text conversion also
    // becomes nFailValue.
    try {
        CDbLock lock;
        CDbStatement st(lock.Db(), pszSql);
        // A COUNT select without GROUP BY yields one row even when nothing matches, so a missing
        // row means an error and not a count of zero.
        if (!st.IsPrepared() || !binder(st) || st.Step() != SQLITE_ROW)
            return nFailValue;
        return st.ColumnInt(0);
    } catch (...) {
        return nFailValue;
    }
}

// The callers check for a null pointer before they convert, so none reaches this point.
std::string Utf8(const wchar_t* psz)
{
    return WideToUtf8(psz);
}

// ---- wide implementations ------------------------------------------------

BOOL FileDataExist(const wchar_t* pszName, __time64_t tModified)
{
    // A null name gets the same answer as a failed query: TRUE.
    if (pszName == nullptr)
        return TRUE;
    // Both the name and the exact modification time must match. Rows marked for deletion count
    // too, since AUTO_DELETE is not tested.
    const int n = SelectCount("SELECT COUNT(*) FROM TBL_FILEINFO WHERE FILE_NAME = ? AND FILE_MODIFICATION_DATE = ?",
                              -1, [&](CDbStatement& st) {
                                  return st.BindText(1, Utf8(pszName)) && st.BindInt64(2, tModified);
                              });
    return n != 0;   // a query that cannot run (-1) answers "exists" too
}

// Rewrites the document row found under the old name with all of pInfo, including its new name.
// For a JPEG folder the page rows are renamed first, in the same RunWrite call.
BOOL FileNameWith(const wchar_t* pszOldName, int nFileType, CQorNeloFileInfo* pInfo)
{
    if (pszOldName == nullptr || pInfo == nullptr)
        return FALSE;
    const CQorNeloFileInfo info(*pInfo);
    const std::string oldName = Utf8(pszOldName);
    return RunWrite([&](sqlite3* pDb) {
        // Pages are found by FOLDER_NAME. Renaming "scan1" to "scan2" must turn their "scan1" into
        // "scan2" too, or SubFiles("scan2") would return none of them.
        if (nFileType == kJpegFolderType) {
            CDbStatement pages(pDb, "UPDATE TBL_SUBFILEINFO SET FOLDER_NAME = ? WHERE FOLDER_NAME = ?");
            // The exception leaves the lambda before the document row is touched, so the name is
            // not changed on the document alone.
            if (!pages.BindText(1, WideToUtf8(info.FILE_NAME)) || !pages.BindText(2, oldName) || !pages.StepDone())
                throw CFileManagerException(L"サブファイルのルートフォルダ名の更新に失敗しました。");
        }
        CDbStatement st(pDb, kUpdateDocument);
        // The number of changed rows is not tested: an UPDATE that finds no row under the old name
        // still completes normally.
        return BindDocument(st, info) && st.BindText(13, oldName) && st.StepDone();
    });
}

// Zero undoes a mark and any other value sets one, and the two report success differently: setting
// succeeds once the statement has run, undoing needs a row that really changed.
BOOL AutoDeleteWith(int nAutoDelete, const wchar_t* pszName)
{
    if (pszName == nullptr)
        return FALSE;
    const std::string name = Utf8(pszName);
    return RunWrite([&](sqlite3* pDb) {
        if (nAutoDelete == 0) {
            // Undoing a deletion succeeds only when a marked row was cleared.
            CDbStatement st(pDb,
                            "UPDATE TBL_FILEINFO SET AUTO_DELETE = ? WHERE FILE_NAME = ? AND COALESCE(AUTO_DELETE, 0) <> 0");
            // sqlite3_changes reports on the latest write of the connection, so it must be read
            // straight after the step. A row marked 1 gives 1 and success; a row marked 0 or null,
            // or an unknown name, gives 0 and failure.
            return st.BindInt(1, 0) && st.BindText(2, name) && st.StepDone() && sqlite3_changes(pDb) > 0;
        }
        // Only the value 1 hides a row from the filtered selects and lets DeleteAutoDeleteDatas
        // remove it. Another non-zero value is stored, and can be undone, but has neither effect.
        CDbStatement st(pDb, "UPDATE TBL_FILEINFO SET AUTO_DELETE = ? WHERE FILE_NAME = ?");
        return st.BindInt(1, nAutoDelete) && st.BindText(2, name) && st.StepDone();
    });
}

// Removes document rows only. The pages of a folder stay in TBL_SUBFILEINFO, where SubFiles no
// longer returns them; they show again if a document with that name is inserted later.
BOOL DeleteFileInfo(const wchar_t* pszName)
{
    if (pszName == nullptr)
        return FALSE;
    const std::string name = Utf8(pszName);
    return RunWrite([&](sqlite3* pDb) {
        CDbStatement st(pDb, "DELETE FROM TBL_FILEINFO WHERE FILE_NAME = ?");
        return st.BindText(1, name) && st.StepDone();
    });
}

// bLike takes effect only together with bExclude. With bLike 1 and bExclude 0 the name is matched
// exactly and marked rows are included. SUBFILECOUNT is filled in the LIKE case alone.
CQorNeloFileInfoArray* FileDataByFileName(const wchar_t* pszName, int bLike, int bExclude)
{
    const std::wstring name = pszName ? pszName : L"";
    // A null name yields an empty list; null is returned only if that list cannot be allocated.
    if (pszName == nullptr)
        return new (std::nothrow) CQorNeloFileInfoArray();
    if (bLike && bExclude) {
        // The pattern must escape its wildcards with the backslash that the ESCAPE clause names.
        // By default SQLite's LIKE ignores the case of ASCII letters, while the = used below does
        // not.
        const std::string pattern = WideToUtf8(LikeContains(name).c_str());
        return SelectDocuments(DOC_COLUMNS_COUNTED
                               "WHERE COALESCE(TF.AUTO_DELETE, 0) <> 1 AND TF.FILE_NAME LIKE ? ESCAPE '\\' "
                               "ORDER BY rowid DESC",
                               true, [&](CDbStatement& st) { return st.BindText(1, pattern); });
    }
    const std::string value = Utf8(name.c_str());
    // Exact match without the rows marked 1; a null mark is read as 0, so such rows are kept.
    if (bExclude)
        return SelectDocuments("SELECT " DOC_COLUMNS " FROM TBL_FILEINFO WHERE COALESCE(AUTO_DELETE, 0) <> 1 AND "
                               "FILE_NAME = ? ORDER BY rowid DESC",
                               false, [&](CDbStatement& st) { return st.BindText(1, value); });
    return SelectDocuments("SELECT " DOC_COLUMNS " FROM TBL_FILEINFO WHERE FILE_NAME = ? ORDER BY rowid DESC", false,
                           [&](CDbStatement& st) { return st.BindText(1, value); });
}

BOOL SubFileDataExist(const wchar_t* pszFolder, const wchar_t* pszFile, __time64_t tModified)
{
    if (pszFolder == nullptr || pszFile == nullptr)
        return TRUE;
    // These three columns are the primary key of the table, so the count is 0 or 1, or -1 when the
    // query cannot run.
    const int n = SelectCount(
        "SELECT COUNT(1) FROM TBL_SUBFILEINFO WHERE FOLDER_NAME = ? AND FILE_NAME = ? AND FILE_MODIFICATION_DATE = ?",
        -1, [&](CDbStatement& st) {
            return st.BindText(1, Utf8(pszFolder)) && st.BindText(2, Utf8(pszFile)) && st.BindInt64(3, tModified);
        });
    // As with documents, -1 is read as "exists".
    return n != 0;
}

// Rewrites size, modification date and size text of a page and clears its mark. Folder and file
// name are both key and new value, so a page cannot be renamed here. FILE_CREATED_DATE is left
// alone, and with it the page's place in the order of SubFiles.
BOOL SubFileInfoWithData(CQorNeloFileInfo* pInfo, const wchar_t* pszFolder)
{
    if (pInfo == nullptr || pszFolder == nullptr)
        return FALSE;
    const CQorNeloFileInfo info(*pInfo);
    const std::string folder = Utf8(pszFolder);
    return RunWrite([&](sqlite3* pDb) {
        CDbStatement st(pDb,
                        "UPDATE TBL_SUBFILEINFO SET FOLDER_NAME = ?, FILE_NAME = ?,FILE_SIZE = ?,"
                        "FILE_MODIFICATION_DATE = ?,FILE_SIZE_STRING =?,AUTO_DELETE =? "
                        "WHERE FOLDER_NAME = ? AND FILE_NAME = ?");
        const std::string file = WideToUtf8(info.FILE_NAME);
        return st.BindText(1, folder) && st.BindText(2, file) && st.BindInt(3, info.FILE_SIZE) &&
               st.BindInt64(4, info.FILE_MODIFICATION_DATE) && st.BindText(5, WideToUtf8(info.FILE_SIZE_STRING)) &&
               st.BindInt(6, 0) && st.BindText(7, folder) && st.BindText(8, file) && st.StepDone();
    });
}

// Unlike AutoDeleteWith, a zero here also succeeds when no marked row was there to clear.
BOOL AutoDeleteSubFile(int nAutoDelete, const wchar_t* pszFolder, const wchar_t* pszFile)
{
    if (pszFolder == nullptr || pszFile == nullptr)
        return FALSE;
    const std::string folder = Utf8(pszFolder);
    const std::string file = Utf8(pszFile);
    return RunWrite([&](sqlite3* pDb) {
        CDbStatement st(pDb, "UPDATE TBL_SUBFILEINFO SET AUTO_DELETE = ? WHERE FOLDER_NAME = ? AND FILE_NAME = ?");
        return st.BindInt(1, nAutoDelete) && st.BindText(2, folder) && st.BindText(3, file) && st.StepDone();
    });
}

// The file comes first and the folder second, the reverse of the other page functions. Both have
// the same type, so the compiler does not notice a swap.
BOOL DeleteSubFileInfo(const wchar_t* pszFile, const wchar_t* pszFolder)
{
    if (pszFolder == nullptr || pszFile == nullptr)
        return FALSE;
    const std::string folder = Utf8(pszFolder);
    const std::string file = Utf8(pszFile);
    return RunWrite([&](sqlite3* pDb) {
        CDbStatement st(pDb, "DELETE FROM TBL_SUBFILEINFO WHERE FOLDER_NAME = ? AND FILE_NAME = ?");
        return st.BindText(1, folder) && st.BindText(2, file) && st.StepDone();
    });
}

// Pages of a folder that has a document row. When several documents share
// the folder's name, each page still comes once, with the path of the live
// (else the newest) document.
CQorNeloFileInfoArray* SubFiles(const wchar_t* pszFolder)
{
    CQorNeloFileInfoArray* pList = new (std::nothrow) CQorNeloFileInfoArray();
    // A null folder gives an empty list, not null.
    if (pList == nullptr || pszFolder == nullptr)
        return pList;
    try {
        CDbLock lock;
        // Marks sort before rowid, so a live document wins over a newer marked one: with row 2
        // unmarked and row 3 marked 1, the path comes from row 2; with both marked, from row 3.
        // Pages marked for deletion are returned too, although SUBFILECOUNT leaves them out. ?1
        // appears twice but is bound once.
        CDbStatement st(lock.Db(),
                        "SELECT TS.FOLDER_NAME, TS.FILE_NAME, (SELECT TF.FILE_PATH FROM TBL_FILEINFO TF WHERE "
                        "TF.FILE_NAME = TS.FOLDER_NAME ORDER BY COALESCE(TF.AUTO_DELETE, 0), TF.rowid DESC LIMIT 1), "
                        "TS.FILE_SIZE, TS.FILE_CREATED_DATE, TS.FILE_MODIFICATION_DATE, TS.FILE_SIZE_STRING, "
                        "TS.AUTO_DELETE FROM TBL_SUBFILEINFO TS WHERE TS.FOLDER_NAME = ?1 AND EXISTS "
                        "(SELECT 1 FROM TBL_FILEINFO TD WHERE TD.FILE_NAME = ?1) "
                        "ORDER BY TS.FILE_CREATED_DATE, TS.rowid");
        if (!st.BindText(1, Utf8(pszFolder)))
            return pList;
        while (st.Step() == SQLITE_ROW) {
            // A new object for each row, so fields this select does not supply keep their
            // constructor values instead of those of the previous page.
            CQorNeloFileInfo info;
            info.FILE_NAME = st.ColumnText(1);
            // Joins the document's path and the page name: C:\Save\A and p1.jpg give
            // C:\Save\A\p1.jpg. InsertSubFileData expects the folder name in FILE_PATH instead, so
            // a record from this list cannot be passed to it unchanged.
            CString strPath = st.ColumnText(2);
            strPath += L"\\";
            strPath += info.FILE_NAME;
            info.FILE_PATH = strPath;
            info.FILE_SIZE = st.ColumnInt(3);
            info.FILE_CREATED_DATE = st.ColumnInt64(4);
            info.FILE_MODIFICATION_DATE = st.ColumnInt64(5);
            info.FILE_SIZE_STRING = st.ColumnText(6);
            pList->Add(info);
        }
    } catch (...) {
    }
    return pList;
}

// Uses the same condition as SubFiles, marked pages included, so the two agree. A null folder or a
// failed query gives 0, which cannot be told from a folder without pages.
int SubFilesCount(const wchar_t* pszFolder)
{
    if (pszFolder == nullptr)
        return 0;
    return SelectCount("SELECT COUNT(1) FROM TBL_SUBFILEINFO WHERE FOLDER_NAME = ?1 AND EXISTS "
                       "(SELECT 1 FROM TBL_FILEINFO WHERE FILE_NAME = ?1)",
                       0, [&](CDbStatement& st) { return st.BindText(1, Utf8(pszFolder)); });
}

// bBind tells whether the statement has a parameter. SQLite refuses to bind an index that the
// statement lacks, so the DELETE callers pass false.
BOOL RunPlainWrite(const char* pszSql, int nBindInt, bool bBind)
{
    return RunWrite([&](sqlite3* pDb) {
        CDbStatement st(pDb, pszSql);
        if (bBind && !st.BindInt(1, nBindInt))
            return false;
        return st.StepDone();
    });
}

}  // namespace

// ---- document rows ---------------------------------------------------------

BOOL SelectFileDataExist(const char* pszFileName, __time64_t tModified)
{
    // The converted text lives in a temporary that lasts until the end of the full expression,
    // thus through the call. Storing the result of Get() in a variable first would leave it
    // dangling. The other narrow variants rely on this too.
    return FileDataExist(CAnsiArg(pszFileName).Get(), tModified);
}

BOOL SelectFileDataExistW(const wchar_t* pszFileName, __time64_t tModified)
{
    return FileDataExist(pszFileName, tModified);
}

// Unlike the BOOL variants, this tells a failure (-1) from a match. The count can exceed 1,
// because the primary key is name and creation date, not modification date.
int SelectFileDataCountW(const wchar_t* pszFileName, __time64_t tModified)
{
    if (pszFileName == nullptr)
        return -1;
    return SelectCount("SELECT COUNT(*) FROM TBL_FILEINFO WHERE FILE_NAME = ? AND FILE_MODIFICATION_DATE = ?", -1,
                       [&](CDbStatement& st) {
                           return st.BindText(1, Utf8(pszFileName)) && st.BindInt64(2, tModified);
                       });
}

BOOL InsertFileData(CQorNeloFileInfo* pInfo)
{
    if (pInfo == nullptr)
        return FALSE;
    try {
        // Changes the caller's object as well: after the call its FILE_PATH is the collapsed one,
        // even if the insert then fails.
        pInfo->FILE_PATH = CollapseBackslashes(pInfo->FILE_PATH);
    } catch (...) {
        return FALSE;
    }
    // Copied after the path was collapsed, so the row stores the same path the caller now sees.
    const CQorNeloFileInfo info(*pInfo);
    return RunWrite([&](sqlite3* pDb) {
        // Eleven shared columns plus AUTO_DELETE make the twelve placeholders. The same name with
        // another creation date adds a second row; the same pair violates the primary key and the
        // insert fails.
        CDbStatement st(pDb,
                        "INSERT INTO TBL_FILEINFO (" DOC_COLUMNS ",AUTO_DELETE) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
        return BindDocument(st, info) && st.StepDone();
    });
}

BOOL UpdateFileInfoWithFileInfo(CQorNeloFileInfo info)
{
    return RunWrite([&](sqlite3* pDb) {
        CDbStatement st(pDb, kUpdateDocument);
        // The name serves as key and as new value, so this cannot rename; UpdateFileNameWith takes
        // the old name separately.
        return BindDocument(st, info) && st.BindText(13, WideToUtf8(info.FILE_NAME)) && st.StepDone();
    });
}

BOOL UpdateFileNameWith(const char* pszOldName, int nFileType, CQorNeloFileInfo* pInfo)
{
    return FileNameWith(CAnsiArg(pszOldName).Get(), nFileType, pInfo);
}

BOOL UpdateFileNameWithW(const wchar_t* pszOldName, int nFileType, CQorNeloFileInfo* pInfo)
{
    return FileNameWith(pszOldName, nFileType, pInfo);
}

BOOL UpdateAutoDeleteWith(int nAutoDelete, const char* pszFileName)
{
    return AutoDeleteWith(nAutoDelete, CAnsiArg(pszFileName).Get());
}

namespace {
// The lock a batch holds between its two calls (touched only under the lock).
qordb::CDbLock* g_pBatchLock = nullptr;
}  // namespace

// Opens one transaction for many writes and keeps the library lock until EndFileDataBatch or
// CancelFileDataBatch. Other threads wait at their next CDbLock meanwhile, and the closing call
// must come from this same thread, since a critical section is released by its owner.
BOOL BeginFileDataBatch()
{
    // Allocated on the heap so that it outlives this function, and taken before g_pBatchLock is
    // read, which only the lock protects.
    qordb::CDbLock* pLock = new (std::nothrow) qordb::CDbLock;
    if (!pLock)
        return FALSE;
    // A batch already open belongs to this thread (the lock is its own again).
    if (g_pBatchLock || !pLock->Db() || !pLock->Manager()->BeginBatch()) {
        // A critical section can be entered again by its owner. A second begin on this thread goes
        // from level 1 to 2, finds the open batch, and drops back to 1 here; the first batch stays
        // open.
        delete pLock;
        return FALSE;
    }
    g_pBatchLock = pLock;
    CmnLockPoint("db.batch");
    return TRUE;
}

namespace {
// Ends the open batch of this thread: its writes committed, or undone.
BOOL CloseBatch(bool bCommit)
{
    // Another thread calling this waits here until the batch is closed, then finds no batch and
    // gets FALSE. On the batch's own thread it is a second level of the same lock.
    qordb::CDbLock lock;
    qordb::CDbLock* pBatch = g_pBatchLock;
    if (!pBatch || !lock.Manager())
        return FALSE;
    // Cleared before the outcome is known: even a failed commit ends the batch, and a new one can
    // be opened.
    g_pBatchLock = nullptr;
    BOOL bOk = bCommit ? lock.Manager()->EndBatch() : lock.Manager()->CancelBatch();
    // Only after the transaction has ended is the batch's level released. The local lock gives up
    // the last level on return, so no other thread gets in between.
    delete pBatch;
    return bOk;
}
}  // namespace

// FALSE means that no batch was open or that its writes were not kept, either because the commit
// failed or because SQLite had already rolled the batch back.
BOOL EndFileDataBatch()
{
    return CloseBatch(true);
}

BOOL CancelFileDataBatch()
{
    return CloseBatch(false);
}

BOOL UpdateAutoDeleteWithW(int nAutoDelete, const wchar_t* pszFileName)
{
    return AutoDeleteWith(nAutoDelete, pszFileName);
}

// Marking all rows with 1 and later calling DeleteAutoDeleteDatas removes the rows that no rewrite
// has unmarked in between, as inserts and rewrites store 0.
BOOL UpdateAutoDeleteWithAllFileInfo(int nAutoDelete)
{
    return RunPlainWrite("UPDATE TBL_FILEINFO SET AUTO_DELETE = ?", nAutoDelete, true);
}

// Removes only rows marked exactly 1; a null mark is kept. The page rows of the removed documents
// are not touched.
BOOL DeleteAutoDeleteDatas()
{
    return RunPlainWrite("DELETE FROM TBL_FILEINFO WHERE COALESCE(AUTO_DELETE, 0) = 1", 0, false);
}

BOOL DeleteFileInfoWithFileName(const char* pszFileName)
{
    return DeleteFileInfo(CAnsiArg(pszFileName).Get());
}

BOOL DeleteFileInfoWithFileNameW(const wchar_t* pszFileName)
{
    return DeleteFileInfo(pszFileName);
}

BOOL DeleteAllFileData()
{
    return RunWrite([](sqlite3* pDb) {
        {
            // The inner block finalizes this statement before the next one is prepared. If it
            // fails, the page table is not touched.
            CDbStatement st(pDb, "DELETE FROM TBL_FILEINFO");
            if (!st.StepDone())
                return false;
        }
        CDbStatement st(pDb, "DELETE FROM TBL_SUBFILEINFO");
        return st.StepDone();
    });
}

// The flag also decides whether SUBFILECOUNT is filled: the select that includes marked rows does
// not count pages.
CQorNeloFileInfoArray* SelectAllFileData(int nExcludeMarked)
{
    if (nExcludeMarked != 0)
        return SelectDocuments(DOC_COLUMNS_COUNTED "WHERE COALESCE(TF.AUTO_DELETE, 0) <> 1 ORDER BY rowid DESC", true,
                               [](CDbStatement&) { return true; });
    return SelectDocuments("SELECT " DOC_COLUMNS " FROM TBL_FILEINFO ORDER BY rowid DESC", false,
                           [](CDbStatement&) { return true; });
}

CQorNeloFileInfoArray* SelectFileDataByFileName(const char* pszFileName, int bLike, int bExclude)
{
    return FileDataByFileName(CAnsiArg(pszFileName).Get(), bLike, bExclude);
}

CQorNeloFileInfoArray* SelectFileDataByFileNameW(const wchar_t* pszFileName, int bLike, int bExclude)
{
    return FileDataByFileName(pszFileName, bLike, bExclude);
}

CQorNeloFileInfoArray* SelectAllFileDataWithSeq(int nColumn, int nDirection)
{
    // A column name cannot be bound as a parameter, so the ORDER BY text is put together from this
    // fixed list and never from caller text.
    static const char* const kColumns[] = {"FILE_NAME", "FILE_CREATED_DATE", "FILE_SIZE", "PAGE_NO"};
    // Columns are numbered from 1, and the upper bound must grow with the array. Bad arguments
    // give null, not an empty list.
    if (nColumn < 1 || nColumn > 4 || (nDirection != -1 && nDirection != 1))
        return nullptr;
    std::string sql = "SELECT " DOC_COLUMNS " FROM TBL_FILEINFO ORDER BY ";
    // Column 3 with direction -1 picks index 2 and gives ORDER BY FILE_SIZE DESC.
    sql += kColumns[nColumn - 1];
    sql += nDirection == -1 ? " DESC" : " ASC";
    return SelectDocuments(sql.c_str(), false, [](CDbStatement&) { return true; });
}

// ---- page rows -------------------------------------------------------------

BOOL SelectSubFileDataExist(const char* pszFolderName, const char* pszFileName, __time64_t tModified)
{
    return SubFileDataExist(CAnsiArg(pszFolderName).Get(), CAnsiArg(pszFileName).Get(), tModified);
}

BOOL SelectSubFileDataExistW(const wchar_t* pszFolderName, const wchar_t* pszFileName, __time64_t tModified)
{
    return SubFileDataExist(pszFolderName, pszFileName, tModified);
}

// Returns 0 or 1, as the three values form the primary key, and -1 for a null name or a failed
// query.
int SelectSubFileDataCountW(const wchar_t* pszFolderName, const wchar_t* pszFileName, __time64_t tModified)
{
    if (pszFolderName == nullptr || pszFileName == nullptr)
        return -1;
    return SelectCount(
        "SELECT COUNT(1) FROM TBL_SUBFILEINFO WHERE FOLDER_NAME = ? AND FILE_NAME = ? AND FILE_MODIFICATION_DATE = ?",
        -1, [&](CDbStatement& st) {
            return st.BindText(1, Utf8(pszFolderName)) && st.BindText(2, Utf8(pszFileName)) &&
                   st.BindInt64(3, tModified);
        });
}

// FILE_PATH carries the folder name here and is stored as FOLDER_NAME; it must equal the
// document's FILE_NAME for SubFiles to find the page.
BOOL InsertSubFileData(CQorNeloFileInfo* pInfo)
{
    if (pInfo == nullptr)
        return FALSE;
    const CQorNeloFileInfo info(*pInfo);
    return RunWrite([&](sqlite3* pDb) {
        CDbStatement st(pDb,
                        "INSERT INTO TBL_SUBFILEINFO (FOLDER_NAME,FILE_NAME,FILE_SIZE,FILE_MODIFICATION_DATE,"
                        "FILE_CREATED_DATE,FILE_SIZE_STRING,AUTO_DELETE) VALUES (?,?,?,?,?,?,?);");
        // A failed bind and a failed step, such as a duplicate of folder, file and modification
        // date, both end in the exception, so the lambda never returns false.
        if (!(st.BindText(1, WideToUtf8(info.FILE_PATH)) && st.BindText(2, WideToUtf8(info.FILE_NAME)) &&
              st.BindInt(3, info.FILE_SIZE) && st.BindInt64(4, info.FILE_MODIFICATION_DATE) &&
              st.BindInt64(5, info.FILE_CREATED_DATE) && st.BindText(6, WideToUtf8(info.FILE_SIZE_STRING)) &&
              st.BindInt(7, 0) && st.StepDone()))
            throw CFileManagerException(L"サブファイルの追加に失敗しました。");
        return true;
    });
}

BOOL UpdateSubFileInfoWithData(CQorNeloFileInfo* pInfo, const char* pszFolderName)
{
    return SubFileInfoWithData(pInfo, CAnsiArg(pszFolderName).Get());
}

BOOL UpdateSubFileInfoWithDataW(CQorNeloFileInfo* pInfo, const wchar_t* pszFolderName)
{
    return SubFileInfoWithData(pInfo, pszFolderName);
}

BOOL UpdateAutoDeleteSubFileWithFolderName(int nAutoDelete, const char* pszFolderName, const char* pszFileName)
{
    return AutoDeleteSubFile(nAutoDelete, CAnsiArg(pszFolderName).Get(), CAnsiArg(pszFileName).Get());
}

BOOL UpdateAutoDeleteSubFileWithFolderNameW(int nAutoDelete, const wchar_t* pszFolderName, const wchar_t* pszFileName)
{
    return AutoDeleteSubFile(nAutoDelete, pszFolderName, pszFileName);
}

// Covers the pages of all folders at once, and the marks on document rows are left as they are.
BOOL UpdateAutoDeleteWithAllSubFileInfo(int nAutoDelete)
{
    return RunPlainWrite("UPDATE TBL_SUBFILEINFO SET AUTO_DELETE = ?", nAutoDelete, true);
}

BOOL DeleteAutoDeleteSubDatas()
{
    return RunPlainWrite("DELETE FROM TBL_SUBFILEINFO WHERE COALESCE(AUTO_DELETE, 0) = 1", 0, false);
}

// Takes the file before the folder, like DeleteSubFileInfo.
BOOL DeleteSubFileInfoWithFileName(const char* pszFileName, const char* pszFolderName)
{
    return DeleteSubFileInfo(CAnsiArg(pszFileName).Get(), CAnsiArg(pszFolderName).Get());
}

BOOL DeleteSubFileInfoWithFileNameW(const wchar_t* pszFileName, const wchar_t* pszFolderName)
{
    return DeleteSubFileInfo(pszFileName, pszFolderName);
}

CQorNeloFileInfoArray* SelectSubFiles(const char* pszFolderName)
{
    return SubFiles(CAnsiArg(pszFolderName).Get());
}

CQorNeloFileInfoArray* SelectSubFilesW(const wchar_t* pszFolderName)
{
    return SubFiles(pszFolderName);
}

int SelectSubFilesCount(const char* pszFolderName)
{
    return SubFilesCount(CAnsiArg(pszFolderName).Get());
}

int SelectSubFilesCountW(const wchar_t* pszFolderName)
{
    return SubFilesCount(pszFolderName);
}
