#include "filedb/FileManager.h"

#include <shlobj.h>
#include <wchar.h>

#include <string>

#include "filedb/DbStatement.h"
#include "filedb/DbText.h"
#include "common/QorNeloCommon.h"
#include "filedb/QorNeloDb.h"

namespace qordb {

const char* const kCreateTerminal =
    "CREATE TABLE IF NOT EXISTS \"TBL_TERMINAL\" (\"ID\" INTEGER PRIMARY KEY, \"NAME\" TEXT, \"IP\" TEXT, "
    "\"MACADRESS\" TEXT, \"TYPE\" INTEGER, \"PORT1\" TEXT, \"PORT2\" TEXT, \"PASSWORD\" TEXT, "
    "\"CONSTATUS1\" INTEGER, \"CONSTATUS2\" INTEGER, \"STATUS\" INTEGER, \"DATE\" INTEGER, "
    "\"PRODUCT_ID\" TEXT, \"HOST_IP\" TEXT, \"IFVERSION\" INTEGER);";

const char* const kCreateFileInfo =
    "CREATE TABLE IF NOT EXISTS \"TBL_FILEINFO\" (\"FILE_NAME\" TEXT NOT NULL, \"FILE_PATH\" TEXT, "
    "\"FILE_SIZE\" INTEGER, \"FILE_MODIFICATION_DATE\" DATETIME, \"FILE_CREATED_DATE\" DATETIME NOT NULL, "
    "\"THUBNAIL_NAME\" TEXT, \"IS_ENCRYPTED\" BOOL, \"IS_UNLOCK_PASSWORD\" BOOL, \"IS_INVALIDFILE\" BOOL, "
    "\"PAGE_NO\" INTEGER, \"FILE_SIZE_STRING\" TEXT, \"AUTO_DELETE\" BOOL, "
    "PRIMARY KEY (\"FILE_NAME\", \"FILE_CREATED_DATE\"));";

const char* const kCreateSubFileInfo =
    "CREATE TABLE IF NOT EXISTS \"TBL_SUBFILEINFO\" (\"FOLDER_NAME\" TEXT NOT NULL, \"FILE_NAME\" TEXT NOT NULL, "
    "\"FILE_SIZE\" INTEGER, \"FILE_MODIFICATION_DATE\" DATETIME NOT NULL, \"FILE_CREATED_DATE\" DATETIME, "
    "\"FILE_SIZE_STRING\" TEXT, \"AUTO_DELETE\" BOOL, "
    "PRIMARY KEY (\"FOLDER_NAME\", \"FILE_NAME\", \"FILE_MODIFICATION_DATE\"));";

namespace {

const wchar_t kProductFolder[] = L"Qor\\Veltrano Connect Application";
const wchar_t kDbFileName[] = L"VeltranoConnectApplication.sqldb";

// The library's lock (CDbLock); its place in the lock order is written at CDbLock.
CRITICAL_SECTION g_csLibrary;
bool g_bLockReady = false;
CFileManager* g_pFileManager = nullptr;
bool g_bManagerTried = false;

std::wstring AppDataRoot()
{
    // Test seam: a folder given by the environment replaces the user's one.
    DWORD n = GetEnvironmentVariableW(QORDB_APPDATA_ENV, nullptr, 0);
    if (n > 1) {
        std::wstring v(n, L'\0');
        n = GetEnvironmentVariableW(QORDB_APPDATA_ENV, &v[0], n);
        v.resize(n);
        if (!v.empty())
            return v;
    }
    std::wstring root;
    PWSTR p = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &p)) && p != nullptr)
        root = p;
    CoTaskMemFree(p);
    return root;
}

bool FileExists(const CString& strPath)
{
    const DWORD attrs = GetFileAttributesW(strPath.GetString());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

CString CFileManager::GetDataBasePath()
{
    std::wstring folder = AppDataRoot();
    if (!folder.empty() && folder.back() != L'\\')
        folder.push_back(L'\\');
    folder += kProductFolder;
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
        CmnCheckSaveFolder(folder.c_str());   // a failure shows later as a missing file
    folder.push_back(L'\\');
    folder += kDbFileName;
    return CString(folder.c_str());
}

CFileManager::CFileManager() : m_pDb(nullptr)
{
    CreateDataBase();
    Open();
}

CFileManager::~CFileManager()
{
    Close();
}

void CFileManager::CreateDataBase()
{
    const CString strPath = GetDataBasePath();
    if (GetFileAttributesW(strPath.GetString()) != INVALID_FILE_ATTRIBUTES)
        return;
    const std::string utf8 = WideToUtf8(strPath);
    sqlite3* pDb = nullptr;
    const int rc = sqlite3_open_v2(utf8.c_str(), &pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    bool bCreated = false;
    if (rc == SQLITE_OK) {
        // The schema goes in whole or not at all.
        std::string sql = "PRAGMA auto_vacuum = OFF; BEGIN; ";
        sql += kCreateTerminal;
        sql += kCreateFileInfo;
        sql += kCreateSubFileInfo;
        sql += "COMMIT;";
        bCreated = sqlite3_exec(pDb, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!bCreated && !sqlite3_get_autocommit(pDb))
            sqlite3_exec(pDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(pDb);
    if (!bCreated)
        DeleteFileW(strPath.GetString());   // the next start tries again
}

void CFileManager::Open()
{
    try {
        const CString strPath = GetDataBasePath();
        if (!FileExists(strPath))
            throw CFileManagerException(L"データベースファイルが存在しません。");
        if (m_pDb != nullptr)
            throw CFileManagerException(L"データベースを既に開いています。");
        if (sqlite3_initialize() != SQLITE_OK)
            throw CFileManagerException(L"DBのInitに失敗しました。");
        // A file with the read-only attribute is opened for reading only, as
        // the system does when it refuses write access to it.
        const DWORD attrs = GetFileAttributesW(strPath.GetString());
        const int flags = (attrs & FILE_ATTRIBUTE_READONLY) ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
        const std::string utf8 = WideToUtf8(strPath);
        if (sqlite3_open_v2(utf8.c_str(), &m_pDb, flags, nullptr) != SQLITE_OK) {
            Close();
            throw CFileManagerException(L"データベースをオープン出来ませんでした。");
        }
        // Durable commits with the rollback journal: the scanner history
        // cannot be rebuilt from the save folder. The journal is truncated
        // rather than deleted at each commit (the same safety, fewer file
        // system operations). Deleted text is overwritten so that no earlier
        // clear value lingers in free pages.
        if (sqlite3_busy_timeout(m_pDb, kBusyTimeoutMs) != SQLITE_OK ||
            !Execute("PRAGMA synchronous = FULL; PRAGMA cache_size = 80000; PRAGMA temp_store = MEMORY; "
                     "PRAGMA secure_delete = ON; PRAGMA journal_mode = TRUNCATE; ")) {
            Close();
            throw CFileManagerException(L"データベースをオープン出来ませんでした。");
        }
        // A file that is not a database cannot be used at all.
        CDbStatement check(m_pDb, "SELECT COUNT(1) FROM SQLITE_MASTER");
        if (check.Step() != SQLITE_ROW) {
            check.Finalize();
            Close();
            throw CFileManagerException(L"データベースをオープン出来ませんでした。");
        }
    } catch (const CFileManagerException&) {
        // The handle tells the outcome.
    } catch (...) {
        Close();
    }
}

BOOL CFileManager::Close()
{
    if (m_pDb != nullptr) {
        sqlite3_close(m_pDb);
        sqlite3_shutdown();
        m_pDb = nullptr;
    }
    return TRUE;
}

BOOL CFileManager::Execute(const char* pszSql)
{
    return m_pDb != nullptr && sqlite3_exec(m_pDb, pszSql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

BOOL CFileManager::Begin()
{
    // The write lock is taken at once, so a transaction that reads before it
    // writes waits for other connections instead of failing half-way.
    if (!m_bBatch)
        return Execute("BEGIN IMMEDIATE");
    // SQLite rolls a whole transaction back after some errors (a full disk,
    // an I/O error, a trigger's ROLLBACK): the batch's earlier writes are gone,
    // and a write now would commit alone, as if the batch still held. It
    // fails instead, and so does the batch's end.
    if (m_pDb == nullptr || sqlite3_get_autocommit(m_pDb)) {
        m_bBatchLost = true;
        return FALSE;
    }
    return Execute("SAVEPOINT qor_write");
}

BOOL CFileManager::Commit()
{
    return m_bBatch ? Execute("RELEASE qor_write") : Execute("COMMIT");
}

BOOL CFileManager::Rollback()
{
    if (m_pDb == nullptr)
        return FALSE;
    if (sqlite3_get_autocommit(m_pDb))
        return TRUE;   // nothing open (SQLite may already have rolled back)
    return m_bBatch ? Execute("ROLLBACK TO qor_write; RELEASE qor_write") : Execute("ROLLBACK");
}

BOOL CFileManager::BeginBatch()
{
    if (m_bBatch || !Execute("BEGIN IMMEDIATE"))
        return FALSE;
    m_bBatch = true;
    return TRUE;
}

BOOL CFileManager::EndBatch()
{
    if (!m_bBatch)
        return FALSE;
    m_bBatch = false;
    const bool bLost = m_bBatchLost;
    m_bBatchLost = false;
    if (m_pDb == nullptr)
        return FALSE;
    if (bLost || sqlite3_get_autocommit(m_pDb))
        return FALSE;   // SQLite rolled the batch back: its writes are lost
    if (Execute("COMMIT"))
        return TRUE;
    Execute("ROLLBACK");
    return FALSE;
}

BOOL CFileManager::CancelBatch()
{
    if (!m_bBatch)
        return FALSE;
    m_bBatch = false;
    m_bBatchLost = false;
    if (m_pDb == nullptr)
        return FALSE;
    if (sqlite3_get_autocommit(m_pDb))
        return TRUE;   // SQLite has rolled the batch back already
    return Execute("ROLLBACK");
}

CString CFileManager::FormatDateTime(__time64_t tTime)
{
    struct tm tmLocal;
    if (_localtime64_s(&tmLocal, &tTime) != 0)
        return CString();
    wchar_t buf[128];
    if (wcsftime(buf, 128, L"%Y-%m-%d %H:%M:%S", &tmLocal) == 0)
        return CString();
    return CString(buf);
}

int CFileManager::CountTerminals()
{
    CDbStatement st(m_pDb, "SELECT COUNT(ID) FROM TBL_TERMINAL");
    if (st.Step() != SQLITE_ROW)
        return -1;
    return st.ColumnInt(0);
}

BOOL CFileManager::DeleteOldestTerminal()
{
    CDbStatement st(m_pDb,
                    "DELETE FROM TBL_TERMINAL WHERE MACADRESS = (SELECT MACADRESS FROM TBL_TERMINAL WHERE DATE = "
                    "(SELECT Min(DATE) FROM TBL_TERMINAL))");
    return st.StepDone();
}

CDbLock::CDbLock() : m_pManager(nullptr)
{
    if (!g_bLockReady)
        return;
    EnterCriticalSection(&g_csLibrary);
    if (!g_bManagerTried) {
        g_bManagerTried = true;
        try {
            g_pFileManager = new CFileManager();
        } catch (...) {
            g_pFileManager = nullptr;
        }
    }
    m_pManager = g_pFileManager;
}

CDbLock::~CDbLock()
{
    if (g_bLockReady)
        LeaveCriticalSection(&g_csLibrary);
}

void InitLibraryLock()
{
    InitializeCriticalSection(&g_csLibrary);
    g_bLockReady = true;
}

void ShutdownLibrary(bool bFreeLibrary)
{
    if (!g_bLockReady)
        return;
    // When the process is ending, other threads are already gone and every
    // commit is on disk; only an orderly unload closes the connection.
    if (bFreeLibrary) {
        delete g_pFileManager;
        g_pFileManager = nullptr;
        g_bLockReady = false;
        DeleteCriticalSection(&g_csLibrary);
    }
}

}  // namespace qordb
