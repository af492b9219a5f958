// Shared set-up of the file database tests: a scratch application-data
// folder for the whole run, empty tables before every test, and a second
// SQLite connection to the same file to look at (and interfere with) the
// database from outside the library.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sqlite3.h>

#include "filedb/QorNeloDb.h"

namespace fdt {

std::string Utf8(const std::wstring& w);
std::wstring Wide(const std::string& utf8);
std::string Ansi(const std::wstring& w);   // ANSI code page, "?" for what it lacks

// Text of a wide CString member.
inline std::wstring W(const CString& s) { return std::wstring(s.GetString()); }

// A second connection to the database file.
class SideDb
{
public:
    SideDb();
    ~SideDb();
    sqlite3* Handle() const { return m_pDb; }
    // Runs statements; fails the test on error.
    void Exec(const std::string& sql);
    // Runs statements; returns the SQLite result code.
    int TryExec(const std::string& sql);
    // First column of every row, as text.
    std::vector<std::string> Column(const std::string& sql);
    std::string Scalar(const std::string& sql);
    long long Count(const std::string& sql);

private:
    sqlite3* m_pDb = nullptr;
};

CQorNeloFileInfo MakeDoc(const std::wstring& name, __time64_t tCreated, const std::wstring& folder = L"C:\\Scan");
CQorNeloFileInfo MakePage(const std::wstring& folder, const std::wstring& name, __time64_t tCreated);

// Names of a result list, in order; the list is deleted.
std::vector<std::wstring> Names(CQorNeloFileInfoArray* pList);

TERMINAL_DATA MakeTerminal(const char* mac, const char* name, const char* password);

// Empties every table and removes the test triggers before each test.
class FileDb : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace fdt
