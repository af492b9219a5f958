// The one database object of the library: the process-wide connection to
// the database file, its transactions and the lock around every export.
#pragma once

#include <windows.h>
#include <time.h>

#include <sqlite3.h>

#include "framework/Framework.h"

namespace qordb {

// Raised inside the library only; every export catches it and turns it into
// its result value. The message is never shown or written anywhere.
class CFileManagerException
{
public:
    explicit CFileManagerException(const wchar_t* pszMessage) : m_strMessage(pszMessage) {}
    CString m_strMessage;
};

class CFileManager
{
public:
    CFileManager();   // creates the database file when it is missing, then opens it
    ~CFileManager();  // closes it
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    // Full path of the database file; creates its folder when it is missing.
    static CString GetDataBasePath();
    void CreateDataBase();
    void Open();
    BOOL Close();
    BOOL IsOpen() const { return m_pDb != nullptr; }
    sqlite3* Handle() const { return m_pDb; }

    // Each returns TRUE only when the statement itself succeeded. Inside a
    // batch a write's transaction is a savepoint of the batch's one.
    BOOL Begin();
    BOOL Commit();
    BOOL Rollback();
    // One transaction around many writes (one commit to disk instead of one
    // per write); EndBatch commits it.
    BOOL BeginBatch();
    BOOL EndBatch();
    // Ends the batch undoing its writes.
    BOOL CancelBatch();
    bool InBatch() const { return m_bBatch; }
    // Runs statements without result rows; TRUE when all succeeded.
    BOOL Execute(const char* pszSql);

    // Local-time text "%Y-%m-%d %H:%M:%S" of a time, or empty.
    static CString FormatDateTime(__time64_t tTime);

    // Scanner history helpers, run inside the caller's transaction.
    int CountTerminals();
    BOOL DeleteOldestTerminal();

    // Milliseconds a statement waits for another connection's lock.
    static const int kBusyTimeoutMs = 5000;

private:
    sqlite3* m_pDb;
    bool m_bBatch = false;
    bool m_bBatchLost = false;   // SQLite ended the batch's transaction on its own
};

// Holds the library's lock for one export.
//
// Lock order of the process: the document library's lock, then this one.
// Nothing that holds this lock calls out of the library (the common
// library's locks, taken and left inside its calls, come last), and a batch
// with document-library calls between its writes is opened through that
// library, so that its lock is taken first.
//
// The first holder in the process also creates the database object (the
// database is created and opened at the first export call rather than
// while the library is being loaded).
class CDbLock
{
public:
    CDbLock();
    ~CDbLock();
    CDbLock(const CDbLock&) = delete;
    CDbLock& operator=(const CDbLock&) = delete;

    // The database object, or null when it could not be created.
    CFileManager* Manager() const { return m_pManager; }
    // The open connection, or null.
    sqlite3* Db() const { return m_pManager && m_pManager->IsOpen() ? m_pManager->Handle() : nullptr; }

private:
    CFileManager* m_pManager;
};

// Set up and torn down by the library's entry point.
void InitLibraryLock();
void ShutdownLibrary(bool bFreeLibrary);

// Table statements (exact texts of the schema).
extern const char* const kCreateTerminal;
extern const char* const kCreateFileInfo;
extern const char* const kCreateSubFileInfo;

}  // namespace qordb
