// One prepared SQLite statement, finalised when it goes out of scope.
#pragma once

#include <string>

#include <sqlite3.h>

#include "framework/Framework.h"

namespace qordb {

class CDbStatement
{
public:
    CDbStatement(sqlite3* pDb, const char* pszSql);
    ~CDbStatement();
    CDbStatement(const CDbStatement&) = delete;
    CDbStatement& operator=(const CDbStatement&) = delete;

    bool IsPrepared() const { return m_pStmt != nullptr; }

    // Each returns false when the statement is not prepared or the bind fails.
    bool BindText(int nIndex, const std::string& strUtf8);
    bool BindInt(int nIndex, int nValue);
    bool BindInt64(int nIndex, sqlite3_int64 nValue);

    // SQLITE_ROW, SQLITE_DONE or an error code (SQLITE_MISUSE when not prepared).
    int Step();
    // True when one step ran the statement to completion.
    bool StepDone() { return Step() == SQLITE_DONE; }

    std::string ColumnUtf8(int nColumn) const;
    CString ColumnText(int nColumn) const;
    int ColumnInt(int nColumn) const;
    sqlite3_int64 ColumnInt64(int nColumn) const;

    void Finalize();

private:
    sqlite3_stmt* m_pStmt;
};

}  // namespace qordb
