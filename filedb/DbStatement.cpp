#include "filedb/DbStatement.h"

#include "filedb/DbText.h"

namespace qordb {

CDbStatement::CDbStatement(sqlite3* pDb, const char* pszSql) : m_pStmt(nullptr)
{
    if (pDb == nullptr || pszSql == nullptr)
        return;
    if (sqlite3_prepare_v2(pDb, pszSql, -1, &m_pStmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_pStmt);
        m_pStmt = nullptr;
    }
}

CDbStatement::~CDbStatement()
{
    Finalize();
}

void CDbStatement::Finalize()
{
    if (m_pStmt != nullptr) {
        sqlite3_finalize(m_pStmt);
        m_pStmt = nullptr;
    }
}

bool CDbStatement::BindText(int nIndex, const std::string& strUtf8)
{
    return m_pStmt != nullptr &&
           sqlite3_bind_text(m_pStmt, nIndex, strUtf8.c_str(), (int)strUtf8.size(), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool CDbStatement::BindInt(int nIndex, int nValue)
{
    return m_pStmt != nullptr && sqlite3_bind_int(m_pStmt, nIndex, nValue) == SQLITE_OK;
}

bool CDbStatement::BindInt64(int nIndex, sqlite3_int64 nValue)
{
    return m_pStmt != nullptr && sqlite3_bind_int64(m_pStmt, nIndex, nValue) == SQLITE_OK;
}

int CDbStatement::Step()
{
    return m_pStmt != nullptr ? sqlite3_step(m_pStmt) : SQLITE_MISUSE;
}

std::string CDbStatement::ColumnUtf8(int nColumn) const
{
    const unsigned char* p = m_pStmt ? sqlite3_column_text(m_pStmt, nColumn) : nullptr;
    if (p == nullptr)
        return std::string();
    return std::string(reinterpret_cast<const char*>(p), (size_t)sqlite3_column_bytes(m_pStmt, nColumn));
}

CString CDbStatement::ColumnText(int nColumn) const
{
    return Utf8ToWide(ColumnUtf8(nColumn).c_str());
}

int CDbStatement::ColumnInt(int nColumn) const
{
    return m_pStmt ? sqlite3_column_int(m_pStmt, nColumn) : 0;
}

sqlite3_int64 CDbStatement::ColumnInt64(int nColumn) const
{
    return m_pStmt ? sqlite3_column_int64(m_pStmt, nColumn) : 0;
}

}  // namespace qordb
