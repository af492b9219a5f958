// Scanner history (TBL_TERMINAL).
#include "filedb/QorNeloDb.h"

#include <string>

#include "filedb/DbStatement.h"
#include "filedb/DbText.h"
#include "filedb/DbWrite.h"
#include "filedb/FileManager.h"
#include "filedb/PasswordProtect.h"

using namespace qordb;

namespace {

// The history keeps at most this many rows before an insert.
const int kMaxTerminalRows = 1000;

// The positions matter: SelectTerminal reads these columns by index, from 0 for NAME to 9 for
// STATUS. A column inserted in the middle would shift those reads.
const char kSelectColumns[] = "SELECT NAME,IP,MACADRESS,TYPE,PORT1,PORT2,PASSWORD,CONSTATUS1,CONSTATUS2,STATUS "
                              "FROM TBL_TERMINAL ";

// UTF-8 of an ANSI record field.
std::string FieldUtf8(const char* pField)
{
    return WideToUtf8(AnsiToWide(pField, AnsiFieldLength(pField, TERMINAL_TEXT_MAX)).c_str());
}

// ANSI text of a UTF-8 column, into a record field.
void StoreField(char* pField, const std::string& utf8)
{
    CopyAnsiField(pField, TERMINAL_TEXT_MAX, WideToAnsi(Utf8ToWideStd(utf8.c_str())));
}

// Binds parameters 1 to 14 of the insert and the update. The clear password
// lives only in this call's buffers.
bool BindTerminal(CDbStatement& st, const TERMINAL_DATA& data, const std::string& storedPassword)
{
    // The order follows the column lists of both the INSERT and the UPDATE, so all three must
    // change together. Parameter 9 is DATE: an update stamps the row with the current time just as
    // an insert does, and SelectNewestData goes by that stamp. The first failed bind ends the
    // chain.
    return st.BindInt(1, data.TYPE) && st.BindText(2, storedPassword) && st.BindText(3, FieldUtf8(data.IP)) &&
           st.BindText(4, FieldUtf8(data.PORT1)) && st.BindText(5, FieldUtf8(data.PORT2)) &&
           st.BindText(6, FieldUtf8(data.MACADRESS)) && st.BindInt(7, data.STATUS) &&
           st.BindText(8, FieldUtf8(data.NAME)) && st.BindInt64(9, _time64(nullptr)) &&
           st.BindInt(10, data.CONSTATUS1) && st.BindInt(11, data.CONSTATUS2) &&
           st.BindText(12, FieldUtf8(data.PRODUCT_ID)) && st.BindText(13, FieldUtf8(data.HOST_IP)) &&
           st.BindInt(14, data.IFVERSION);
}

// Protects the field's ANSI bytes as they are, without the UTF-8 conversion of the other text
// fields; SelectTerminal therefore copies them back without converting. The clear copy is wiped
// whether or not the protection succeeded.
bool ProtectRecordPassword(const TERMINAL_DATA& data, std::string& stored)
{
    std::string clear(data.PASSWORD, AnsiFieldLength(data.PASSWORD, TERMINAL_TEXT_MAX));
    const bool ok = ProtectPassword(clear, stored);
    WipeString(clear);
    return ok;
}

// Reads the first row of a select into the record; the record stays
// untouched when there is no row.
template <class Binder>
BOOL SelectTerminal(const char* pszWhere, TERMINAL_DATA* pData, Binder binder)
{
    if (pData == nullptr)
        return FALSE;
    try {
        CDbLock lock;
        std::string sql = kSelectColumns;
        // pszWhere becomes part of the statement text, so it has to be fixed SQL; values go in
        // through binder.
        sql += pszWhere;
        CDbStatement st(lock.Db(), sql.c_str());
        if (!st.IsPrepared() || !binder(st) || st.Step() != SQLITE_ROW)
            return FALSE;
        // The row is built in a copy. PRODUCT_ID, HOST_IP and IFVERSION are not selected and so
        // keep the caller's values, and an exception halfway leaves *pData unchanged.
        TERMINAL_DATA row = *pData;
        StoreField(row.NAME, st.ColumnUtf8(0));
        StoreField(row.IP, st.ColumnUtf8(1));
        StoreField(row.MACADRESS, st.ColumnUtf8(2));
        row.TYPE = st.ColumnInt(3);
        StoreField(row.PORT1, st.ColumnUtf8(4));
        StoreField(row.PORT2, st.ColumnUtf8(5));
        std::string stored = st.ColumnUtf8(6);
        std::string clear;
        // A marked value decodes to ANSI bytes while an unmarked one is UTF-8 text, hence the two
        // ways of filling the field.
        if (IsProtectedValue(stored)) {
            // A value that cannot be turned back counts as no password.
            if (!UnprotectPassword(stored, clear))
                clear.clear();
            CopyAnsiField(row.PASSWORD, TERMINAL_TEXT_MAX, clear);
        } else {
            StoreField(row.PASSWORD, stored);   // written before passwords were protected
        }
        WipeString(clear);
        WipeString(stored);
        row.CONSTATUS1 = st.ColumnInt(7);
        row.CONSTATUS2 = st.ColumnInt(8);
        row.STATUS = st.ColumnInt(9);
        *pData = row;
        // The caller has the password now; this wipes the second copy on the stack.
        SecureZeroMemory(row.PASSWORD, sizeof(row.PASSWORD));
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

}  // namespace

// FALSE means that no row matches, but also that the address is null or the query could not run.
BOOL SelectDataExist(const char* pszMacAddress)
{
    if (pszMacAddress == nullptr)
        return FALSE;
    try {
        CDbLock lock;
        CDbStatement st(lock.Db(), "SELECT COUNT(ID) FROM TBL_TERMINAL WHERE MACADRESS = ?");
        if (!st.BindText(1, WideToUtf8(AnsiToWide(pszMacAddress).c_str())) || st.Step() != SQLITE_ROW)
            return FALSE;
        return st.ColumnInt(0) > 0;
    } catch (...) {
        return FALSE;
    }
}

BOOL SelectDataWithMACAddress(const char* pszMacAddress, TERMINAL_DATA* pData)
{
    if (pszMacAddress == nullptr)
        return FALSE;
    const std::string mac = WideToUtf8(AnsiToWide(pszMacAddress).c_str());
    return SelectTerminal("WHERE MACADRESS = ?", pData, [&](CDbStatement& st) { return st.BindText(1, mac); });
}

BOOL SelectNewestData(TERMINAL_DATA* pData)
{
    // DATE counts whole seconds, so several rows can share the maximum; the first one SQLite
    // returns is taken. In an empty table Max is NULL, the comparison matches nothing and the
    // result is FALSE.
    return SelectTerminal("WHERE DATE = (SELECT Max(DATE) FROM TBL_TERMINAL)", pData,
                          [](CDbStatement&) { return true; });
}

BOOL InsertData(TERMINAL_DATA* pData)
{
    if (pData == nullptr)
        return FALSE;
    std::string stored;
    if (!ProtectRecordPassword(*pData, stored))
        return FALSE;   // never stored in clear instead
    const TERMINAL_DATA& data = *pData;
    return RunWrite([&](sqlite3* pDb) {
        CDbLock lock;   // already held by this thread; gives the manager
        CFileManager* pManager = lock.Manager();
        int nCount = pManager->CountTerminals();
        // Trims before inserting: with 1001 rows one is deleted, 1000 remain and the insert makes
        // it 1001 again. With exactly 1000 nothing is deleted.
        while (nCount > kMaxTerminalRows) {
            if (!pManager->DeleteOldestTerminal())
                break;
            const int nAfter = pManager->CountTerminals();
            // Without this check, a delete that reports success but removes nothing would loop
            // forever.
            if (nAfter == nCount)
                break;
            nCount = nAfter;
        }
        CDbStatement st(pDb,
                        "INSERT INTO TBL_TERMINAL (TYPE, PASSWORD, IP, PORT1, PORT2, MACADRESS, STATUS, NAME, DATE, "
                        "CONSTATUS1, CONSTATUS2, PRODUCT_ID ,HOST_IP, IFVERSION) VALUES "
                        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        return BindTerminal(st, data, stored) && st.StepDone();
    });
}

BOOL UpdateTableTERMIAL(TERMINAL_DATA* pData)
{
    if (pData == nullptr)
        return FALSE;
    std::string stored;
    if (!ProtectRecordPassword(*pData, stored))
        return FALSE;
    const TERMINAL_DATA& data = *pData;
    return RunWrite([&](sqlite3* pDb) {
        CDbStatement st(pDb,
                        "UPDATE TBL_TERMINAL SET TYPE = ?, PASSWORD = ?, IP = ?, PORT1 = ?, PORT2 = ?, MACADRESS = ?, "
                        "STATUS = ?, NAME = ?, DATE = ? , CONSTATUS1 = ?, CONSTATUS2 = ?, PRODUCT_ID = ?, HOST_IP = ?, "
                        "IFVERSION = ? WHERE MACADRESS = ?");
        // Parameter 15 repeats the address bound as parameter 6: it selects the rows to overwrite,
        // so this call cannot give a scanner a new address. Every row with that address is
        // changed.
        return BindTerminal(st, data, stored) && st.BindText(15, FieldUtf8(data.MACADRESS)) && st.StepDone();
    });
}

BOOL DeleteAllData()
{
    return RunWrite([](sqlite3* pDb) {
        CDbStatement st(pDb, "DELETE FROM TBL_TERMINAL");
        return st.StepDone();
    });
}

int SelectDataCount()
{
    try {
        CDbLock lock;
        // -1 keeps a failure apart from 0, which is an empty history.
        if (lock.Db() == nullptr)
            return -1;
        return lock.Manager()->CountTerminals();
    } catch (...) {
        return -1;
    }
}
