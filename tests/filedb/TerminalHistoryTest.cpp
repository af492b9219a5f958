// Scanner history: lookups, the newest record, the row limit, and the
// protected password.
#include "FileDbFixture.h"

#include <string.h>

using namespace fdt;

namespace {

TEST_F(FileDb, HistoryLookupsByMacAddress)
{
    EXPECT_FALSE(SelectDataExist("00-11-22-33-44-55"));
    EXPECT_EQ(0, SelectDataCount());
    TERMINAL_DATA out = MakeTerminal("untouched", "untouched", "untouched");
    EXPECT_FALSE(SelectNewestData(&out));
    EXPECT_FALSE(SelectDataWithMACAddress("00-11-22-33-44-55", &out));
    EXPECT_STREQ("untouched", out.NAME);

    TERMINAL_DATA in = MakeTerminal("00-11-22-33-44-55", "Office scanner", "pass1234");
    in.TYPE = 7;
    in.CONSTATUS1 = 11;
    in.CONSTATUS2 = 12;
    in.STATUS = 13;
    ASSERT_TRUE(InsertData(&in));
    EXPECT_TRUE(SelectDataExist("00-11-22-33-44-55"));
    EXPECT_FALSE(SelectDataExist("00-11-22-33-44-56"));
    EXPECT_EQ(1, SelectDataCount());

    TERMINAL_DATA got = MakeTerminal("", "", "");
    strcpy(got.PRODUCT_ID, "mine");
    strcpy(got.HOST_IP, "mine too");
    got.IFVERSION = 99;
    ASSERT_TRUE(SelectDataWithMACAddress("00-11-22-33-44-55", &got));
    EXPECT_STREQ("Office scanner", got.NAME);
    EXPECT_STREQ("192.168.0.10", got.IP);
    EXPECT_STREQ("00-11-22-33-44-55", got.MACADRESS);
    EXPECT_EQ(7, got.TYPE);
    EXPECT_STREQ("53218", got.PORT1);
    EXPECT_STREQ("53219", got.PORT2);
    EXPECT_STREQ("pass1234", got.PASSWORD);
    EXPECT_EQ(11, got.CONSTATUS1);
    EXPECT_EQ(12, got.CONSTATUS2);
    EXPECT_EQ(13, got.STATUS);
    // The selects leave the last three members to the caller.
    EXPECT_STREQ("mine", got.PRODUCT_ID);
    EXPECT_STREQ("mine too", got.HOST_IP);
    EXPECT_EQ(99, got.IFVERSION);

    SideDb side;
    EXPECT_EQ("Veltrano Ro740|0000000000000000|2|integer",
              side.Scalar("SELECT PRODUCT_ID || '|' || HOST_IP || '|' || IFVERSION || '|' || typeof(DATE) FROM "
                          "TBL_TERMINAL"));

    // An update of a MAC without a row completes and changes nothing.
    TERMINAL_DATA other = MakeTerminal("66-66-66-66-66-66", "x", "y");
    EXPECT_TRUE(UpdateTableTERMIAL(&other));
    EXPECT_EQ(1, SelectDataCount());

    in.TYPE = 8;
    strcpy(in.PASSWORD, "changed");
    ASSERT_TRUE(UpdateTableTERMIAL(&in));
    ASSERT_TRUE(SelectDataWithMACAddress("00-11-22-33-44-55", &got));
    EXPECT_EQ(8, got.TYPE);
    EXPECT_STREQ("changed", got.PASSWORD);

    ASSERT_TRUE(DeleteAllData());
    EXPECT_EQ(0, SelectDataCount());
}

TEST_F(FileDb, NewestRecordIsTheOneWithTheLatestDate)
{
    for (const char* mac : {"aa", "bb", "cc"}) {
        TERMINAL_DATA t = MakeTerminal(mac, mac, "pw");
        ASSERT_TRUE(InsertData(&t));
    }
    SideDb side;
    side.Exec("UPDATE TBL_TERMINAL SET DATE = 100 WHERE MACADRESS = 'aa';"
              "UPDATE TBL_TERMINAL SET DATE = 300 WHERE MACADRESS = 'bb';"
              "UPDATE TBL_TERMINAL SET DATE = 200 WHERE MACADRESS = 'cc';");
    TERMINAL_DATA got = MakeTerminal("", "", "");
    ASSERT_TRUE(SelectNewestData(&got));
    EXPECT_STREQ("bb", got.MACADRESS);
    // An update stamps the current time, so the updated scanner is newest.
    TERMINAL_DATA aa = MakeTerminal("aa", "aa", "pw");
    ASSERT_TRUE(UpdateTableTERMIAL(&aa));
    ASSERT_TRUE(SelectNewestData(&got));
    EXPECT_STREQ("aa", got.MACADRESS);
}

TEST_F(FileDb, InsertPrunesTheOldestScannersAboveAThousandRows)
{
    SideDb side;
    // 1000 rows: DATE 1000 + n; the MAC "old" owns the two oldest rows.
    side.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
              "INSERT INTO TBL_TERMINAL (NAME, MACADRESS, DATE) SELECT 'r', CASE WHEN i <= 2 THEN 'old' ELSE 'm' || i "
              "END, 1000 + i FROM n");
    TERMINAL_DATA t = MakeTerminal("new1", "n", "pw");
    ASSERT_TRUE(InsertData(&t));
    EXPECT_EQ(1001, SelectDataCount());   // exactly 1000 before: nothing pruned
    EXPECT_TRUE(SelectDataExist("old"));

    TERMINAL_DATA t2 = MakeTerminal("new2", "n", "pw");
    ASSERT_TRUE(InsertData(&t2));
    // 1001 > 1000: the oldest scanner's rows (both of them) go, leaving 999 + 1.
    EXPECT_FALSE(SelectDataExist("old"));
    EXPECT_EQ(1000, SelectDataCount());

    // Two rows share the smallest DATE: only the first one's MAC goes per round.
    side.Exec("UPDATE TBL_TERMINAL SET DATE = 1 WHERE MACADRESS IN ('m3', 'm4')");
    TERMINAL_DATA t3 = MakeTerminal("new3", "n", "pw");
    ASSERT_TRUE(InsertData(&t3));
    EXPECT_EQ(1001, SelectDataCount());
    TERMINAL_DATA t4 = MakeTerminal("new4", "n", "pw");
    ASSERT_TRUE(InsertData(&t4));
    EXPECT_EQ(1001, SelectDataCount());
    EXPECT_FALSE(SelectDataExist("m3"));
    EXPECT_TRUE(SelectDataExist("m4"));
}

TEST_F(FileDb, PasswordIsStoredOnlyProtected)
{
    TERMINAL_DATA t = MakeTerminal("aa", "n", "Very-Secret-42");
    ASSERT_TRUE(InsertData(&t));
    SideDb side;
    const std::string stored = side.Scalar("SELECT PASSWORD FROM TBL_TERMINAL");
    EXPECT_EQ(0u, stored.rfind("QNDPAPI1:", 0)) << stored;
    EXPECT_EQ(std::string::npos, stored.find("Very-Secret-42"));

    // The longest password a record holds (259 bytes) comes back whole.
    std::string longPw(259, 'p');
    longPw[0] = 'L';
    longPw[258] = 'Z';
    memcpy(t.PASSWORD, longPw.c_str(), 260);
    ASSERT_TRUE(UpdateTableTERMIAL(&t));
    TERMINAL_DATA got = MakeTerminal("", "", "");
    ASSERT_TRUE(SelectDataWithMACAddress("aa", &got));
    EXPECT_EQ(longPw, std::string(got.PASSWORD));

    // A record whose fields lack their terminators is read within its bounds.
    TERMINAL_DATA full;
    memset(&full, 'x', sizeof(full));
    memcpy(full.MACADRESS, "bb\0", 3);
    ASSERT_TRUE(InsertData(&full));
    ASSERT_TRUE(SelectDataWithMACAddress("bb", &got));
    EXPECT_EQ(std::string(259, 'x'), std::string(got.NAME));
    EXPECT_EQ(std::string(259, 'x'), std::string(got.PASSWORD));
}

TEST_F(FileDb, ClearAndDamagedStoredPasswords)
{
    SideDb side;
    // A row from before passwords were protected.
    side.Exec("INSERT INTO TBL_TERMINAL (NAME, MACADRESS, PASSWORD, DATE) VALUES ('old', 'aa', 'legacy-pw', 1)");
    TERMINAL_DATA got = MakeTerminal("", "", "");
    ASSERT_TRUE(SelectDataWithMACAddress("aa", &got));
    EXPECT_STREQ("legacy-pw", got.PASSWORD);
    ASSERT_TRUE(UpdateTableTERMIAL(&got));
    EXPECT_EQ(0u, side.Scalar("SELECT PASSWORD FROM TBL_TERMINAL").rfind("QNDPAPI1:", 0));
    TERMINAL_DATA again = MakeTerminal("", "", "");
    ASSERT_TRUE(SelectDataWithMACAddress("aa", &again));
    EXPECT_STREQ("legacy-pw", again.PASSWORD);

    // Damaged protected values read as "no password", the rest of the row intact.
    for (const char* damaged : {"QNDPAPI1:", "QNDPAPI1:!!!not base64!!!", "QNDPAPI1:AAAAAAAAAAAAAAAAAAAAAAAA"}) {
        side.Exec(std::string("UPDATE TBL_TERMINAL SET PASSWORD = '") + damaged + "'");
        TERMINAL_DATA d = MakeTerminal("", "", "stale");
        ASSERT_TRUE(SelectDataWithMACAddress("aa", &d)) << damaged;
        EXPECT_STREQ("", d.PASSWORD) << damaged;
        EXPECT_STREQ("old", d.NAME);
    }
}

// A stored text longer than a record field is cut to 259 bytes, never in
// the middle of a double-byte character (run under code page 932 by the
// store scenarios).
TEST_F(FileDb, HistoryTextsAreCutWithinTheRecordOnACharacterBoundary)
{
    const wchar_t unit = GetACP() == 932 ? L'\u65E5' : (GetACP() == 1252 ? L'\u00E9' : L'a');
    const std::wstring text(300, unit);
    TERMINAL_DATA t = MakeTerminal("aa", "n", "pw");
    ASSERT_TRUE(InsertData(&t));
    SideDb side;
    side.Exec("UPDATE TBL_TERMINAL SET NAME = '" + Utf8(text) + "', PORT1 = '" + Utf8(L"x" + text) + "'");
    TERMINAL_DATA got = MakeTerminal("", "", "");
    ASSERT_TRUE(SelectDataWithMACAddress("aa", &got));
    for (const std::wstring& stored : {text, L"x" + text}) {
        size_t k = 0;
        while (k < stored.size() && Ansi(stored.substr(0, k + 1)).size() <= 259)
            ++k;
        const std::string expect = Ansi(stored.substr(0, k));
        EXPECT_EQ(expect, std::string(stored == text ? got.NAME : got.PORT1));
        EXPECT_GE(expect.size(), 258u);
    }

    // A character the code page lacks comes back as "?", not as a look-alike.
    BOOL bDefaultUsed = FALSE;
    char probe[8];
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"\u0101", 1, probe, sizeof(probe), nullptr, &bDefaultUsed);
    if (bDefaultUsed) {
        side.Exec("UPDATE TBL_TERMINAL SET NAME = '" + Utf8(L"x\u0101y") + "'");
        ASSERT_TRUE(SelectDataWithMACAddress("aa", &got));
        EXPECT_STREQ("x?y", got.NAME);
    }
}

}  // namespace
