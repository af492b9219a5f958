/*
 * Wraps one SQLite statement from preparation to finalisation. A failed preparation leaves a null
 * handle, which every method checks, so callers may bind, step and read without testing first:
 * binds then fail, Step reports misuse and columns read as empty or 0. The usual order is bind,
 * step, then read columns while Step returns SQLITE_ROW.
 */
#include "filedb/DbStatement.h"

#include "filedb/DbText.h"

#include <limits.h>
#include <string.h>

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
    // SQLite numbers parameters from 1, whereas the column readers count from 0. SQLITE_TRANSIENT
    // makes SQLite take its own copy, so the caller's string may go away before Step.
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
    // The byte count is asked for after the text, since fetching the text may convert the value
    // and change its length. A NULL column gives an empty string.
    return std::string(reinterpret_cast<const char*>(p), (size_t)sqlite3_column_bytes(m_pStmt, nColumn));
}

CString CDbStatement::ColumnText(int nColumn) const
{
    // Converted once, straight from the statement's own text into the result
    // (UTF-16 needs no more code units than UTF-8 has bytes).
    CString str;
    const unsigned char* p = m_pStmt ? sqlite3_column_text(m_pStmt, nColumn) : nullptr;
    // Measured up to the first zero byte, so text with an embedded zero is cut here, while
    // ColumnUtf8 keeps all of it.
    const size_t cb = p ? strlen(reinterpret_cast<const char*>(p)) : 0;
    if (cb == 0 || cb > static_cast<size_t>(INT_MAX))
        return str;
    wchar_t* pBuf = str.GetBufferSetLength(static_cast<int>(cb));
    const int n = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(p), static_cast<int>(cb), pBuf,
                                      static_cast<int>(cb));
    // Trims the buffer to the units really written: "é" is 2 bytes but 1 unit, so a buffer of 2
    // shrinks to length 1. A failed conversion gives an empty text.
    str.ReleaseBuffer(n > 0 ? n : 0);
    return str;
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
