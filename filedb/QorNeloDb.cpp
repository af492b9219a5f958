// Entry point of the library and the exports that concern the store as a whole.
#include "filedb/QorNeloDb.h"

#include "filedb/DbStatement.h"
#include "filedb/DbText.h"
#include "filedb/FileManager.h"

using namespace qordb;

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    switch (dwReason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(hInstance);
        InitLibraryLock();
        break;
    case DLL_PROCESS_DETACH:
        // lpReserved is null when FreeLibrary unloads the DLL and non-null when the process is
        // ending, so the flag tells the two cases apart.
        ShutdownLibrary(lpReserved == nullptr);
        break;
    default:
        break;
    }
    return TRUE;
}

BOOL CheckDataBaseAccess(CString& strDbPath)
{
    try {
        CDbLock lock;
        // Set before the connection is checked, so the caller gets the path even when the result
        // is FALSE because the database is not open.
        strDbPath = CFileManager::GetDataBasePath();
        CFileManager* pManager = lock.Manager();
        if (lock.Db() == nullptr)
            return FALSE;
        // Both in one transaction: one commit reaches the disk, not two.
        if (!pManager->Begin())
            return FALSE;
        // Creating and dropping a table needs write access, which an open connection alone would
        // not prove. The net effect on the schema is nil.
        if (!pManager->Execute("CREATE TABLE IF NOT EXISTS \"TBL_TEMP\" (\"ID\" INTEGER);") ||
            !pManager->Execute("DROP TABLE IF EXISTS TBL_TEMP") || !pManager->Commit()) {
            pManager->Rollback();
            return FALSE;
        }
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

void CreateTable(int nTables)
{
    try {
        CDbLock lock;
        CFileManager* pManager = lock.Manager();
        if (lock.Db() == nullptr)
            return;
        // nTables is a bit set: 5, for example, creates the terminal and page tables (1 + 4) and
        // skips the document table. A failed statement does not stop the next one, and the caller
        // is not told.
        if (nTables & QORDB_TABLE_TERMINAL)
            pManager->Execute(kCreateTerminal);
        if (nTables & QORDB_TABLE_FILEINFO)
            pManager->Execute(kCreateFileInfo);
        if (nTables & QORDB_TABLE_SUBFILEINFO)
            pManager->Execute(kCreateSubFileInfo);
    } catch (...) {
    }
}

CString GetDbPath()
{
    try {
        CDbLock lock;
        return CFileManager::GetDataBasePath();
    } catch (...) {
        return CString();
    }
}

BOOL SelectTableExists(const char* pszTableName)
{
    try {
        if (pszTableName == nullptr)
            return FALSE;
        CDbLock lock;
        CDbStatement st(lock.Db(), "SELECT COUNT(1) FROM SQLITE_MASTER WHERE TYPE = 'table' AND NAME = ?");
        if (!st.BindText(1, WideToUtf8(AnsiToWide(pszTableName).c_str())))
            return FALSE;
        // COUNT gives one row even without a match, so the number decides, not the row.
        return st.Step() == SQLITE_ROW && st.ColumnInt(0) > 0;
    } catch (...) {
        return FALSE;
    }
}
