/*
 * Backs the file database tests with text conversion, sample records and a direct SQLite
 * connection to the library's file. A global environment points the library at a new scratch
 * folder before any test runs; each test then creates the tables if needed and starts with them
 * emptied. Tests write through the library's functions and check the stored rows through SideDb,
 * which opens the same path and therefore needs the file to exist already. Triggers that a test
 * adds through SideDb outlive it in the file, so the tear-down drops them.
 */
#include "FileDbFixture.h"

#include <windows.h>
#include <string.h>

namespace fdt {

std::string Utf8(const std::wstring& w)
{
    // The API reports an error for a length of zero, so empty text is answered here.
    if (w.empty())
        return std::string();
    // The explicit length keeps the terminator out of the count, so n is exactly the size of the
    // result: a single U+00E9 gives n = 2.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), &s[0], n, nullptr, nullptr);
    return s;
}

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), (int)utf8.size(), nullptr, 0);
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), (int)utf8.size(), &w[0], n);
    return w;
}

std::string Ansi(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_ACP, 0, w.c_str(), (int)w.size(), &s[0], n, nullptr, nullptr);
    return s;
}

SideDb::SideDb()
{
    const CString path = GetDbPath();
    // Without SQLITE_OPEN_CREATE a missing file is an error, so CreateTable must have run first.
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(Utf8(W(path)).c_str(), &m_pDb, SQLITE_OPEN_READWRITE, nullptr));
    // A statement that meets a lock retries for up to 10 seconds before it returns SQLITE_BUSY.
    sqlite3_busy_timeout(m_pDb, 10000);
    // The same journal handling as the library's own connection.
    sqlite3_exec(m_pDb, "PRAGMA journal_mode = TRUNCATE", nullptr, nullptr, nullptr);
}

SideDb::~SideDb()
{
    sqlite3_close(m_pDb);
}

int SideDb::TryExec(const std::string& sql)
{
    return sqlite3_exec(m_pDb, sql.c_str(), nullptr, nullptr, nullptr);
}

void SideDb::Exec(const std::string& sql)
{
    char* err = nullptr;
    // SQLite allocates the message only on failure; sqlite3_free accepts the null left by a
    // success.
    const int rc = sqlite3_exec(m_pDb, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(SQLITE_OK, rc) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
}

std::vector<std::string> SideDb::Column(const std::string& sql)
{
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(m_pDb, sql.c_str(), -1, &st, nullptr)) << sql;
    // After a failed prepare st stays null, so the loop is skipped and the result is empty.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        // An SQL NULL becomes "<null>" to stay distinct from an empty text.
        out.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
    }
    sqlite3_finalize(st);
    return out;
}

std::string SideDb::Scalar(const std::string& sql)
{
    const std::vector<std::string> v = Column(sql);
    return v.empty() ? std::string("<none>") : v[0];
}

long long SideDb::Count(const std::string& sql)
{
    return std::stoll(Scalar(sql));
}

CQorNeloFileInfo MakeDoc(const std::wstring& name, __time64_t tCreated, const std::wstring& folder)
{
    CQorNeloFileInfo info;
    info.FILE_NAME = name.c_str();
    info.FILE_PATH = (folder + L"\\" + name).c_str();
    info.FILE_SIZE = 1000;
    info.FILE_CREATED_DATE = tCreated;
    // Five seconds apart, so a test can tell which of the two times a lookup uses: a document made
    // with T0 is found by T0 + 5.
    info.FILE_MODIFICATION_DATE = tCreated + 5;
    info.THUBNAIL_NAME = (folder + L"\\thumb\\" + name + L".jpg").c_str();
    info.PAGE_NO = 1;
    info.FILE_SIZE_STRING = L"1 KB";
    return info;
}

CQorNeloFileInfo MakePage(const std::wstring& folder, const std::wstring& name, __time64_t tCreated)
{
    CQorNeloFileInfo info;
    info.FILE_NAME = name.c_str();
    info.FILE_PATH = folder.c_str();   // the folder name, for an insert
    info.FILE_SIZE = 300;
    info.FILE_CREATED_DATE = tCreated;
    info.FILE_MODIFICATION_DATE = tCreated;
    info.FILE_SIZE_STRING = L"300 B";
    return info;
}

std::vector<std::wstring> Names(CQorNeloFileInfoArray* pList)
{
    std::vector<std::wstring> out;
    if (pList == nullptr)
        return out;
    for (INT_PTR i = 0; i < pList->GetSize(); ++i)
        out.push_back(W((*pList)[i].FILE_NAME));
    // The list belongs to this function from the call on; a caller must not use or delete it
    // afterwards.
    delete pList;
    return out;
}

TERMINAL_DATA MakeTerminal(const char* mac, const char* name, const char* password)
{
    TERMINAL_DATA d;
    // Members not set below, such as TYPE and STATUS, stay zero.
    memset(&d, 0, sizeof(d));
    strcpy(d.NAME, name);
    strcpy(d.IP, "192.168.0.10");
    strcpy(d.MACADRESS, mac);
    strcpy(d.PORT1, "53218");
    strcpy(d.PORT2, "53219");
    strcpy(d.PASSWORD, password);
    strcpy(d.PRODUCT_ID, "Veltrano Ro740");
    strcpy(d.HOST_IP, "0000000000000000");
    d.IFVERSION = 2;
    return d;
}

void FileDb::SetUp()
{
    CreateTable(7);
    ASSERT_TRUE(DeleteAllFileData());
    ASSERT_TRUE(DeleteAllData());
}

void FileDb::TearDown()
{
    SideDb side;
    // Column collects the names and finalizes its query before the first DROP, so no open read of
    // the schema blocks the change.
    for (const std::string& t : side.Column("SELECT name FROM sqlite_master WHERE type = 'trigger'"))
        side.Exec("DROP TRIGGER \"" + t + "\"");
}

// The whole run uses one scratch folder in place of the user's
// application-data folder; it is set before the library's first call.
class ScratchAppData : public ::testing::Environment
{
public:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        ASSERT_GT(n, 0u);
        std::wstring dir = std::wstring(temp) + L"qornelodb-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                           std::to_wstring(GetTickCount64());
        // An existing directory makes this call fail, so a run never starts on leftovers of
        // another one.
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
        SetEnvironmentVariableW(QORDB_APPDATA_ENV, dir.c_str());
    }
};

// Registered during static initialization, before the tests run; GoogleTest owns and deletes the
// object.
static ::testing::Environment* const g_scratch = ::testing::AddGlobalTestEnvironment(new ScratchAppData);

}  // namespace fdt
