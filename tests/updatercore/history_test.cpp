// The history file of offered items.
#include <gtest/gtest.h>
#include <windows.h>
#include "VtUTestSupport.h"
#include "UpdaterTestPrint.h"
#include "updater/VeltranoUpdaterCore.h"

namespace {
// Fills the id, version and flag, the three values that make up one history line, so a test can
// state an offered item in one call.
CUpdateInfo Offered(const wchar_t* id, const wchar_t* version, BOOL checked)
{
    CUpdateInfo r;
    r.SetId(id);
    r.SetVersion(version);
    r.m_bChecked = checked;
    return r;
}

// What one line of the file should parse to. The flag is an int because values other than 0 and 1
// are kept, as the 7 of item F shows.
struct HistoryLine
{
    const wchar_t* id;
    const wchar_t* version;
    int flag;
};
}  // namespace

TEST(History, ReadsEveryLineWithOrWithoutBom)
{
    vtutest::Scratch dir(L"hist_read");
    vtutest::LogCapture log;
    // Each line covers one parsing rule. Missing fields become an empty version and flag 0, a
    // blank line still yields an entry, outer spaces are trimmed, a fourth field is ignored, and a
    // flag that does not start with a digit (x1) reads as 0. B ends in a bare LF and the last line
    // has no line end at all.
    const std::string body =
        "Veltrano Manager,1.2.3.4,1\r\n"
        "A,1.0.0.0\r\n"
        "B\n"
        "\r\n"
        "  C,2.0.0.0,1  \r\n"
        "D,1.0.0.0,1,extra\r\n"
        "E,1.0.0.0,x1\r\n"
        "F,,7\r\n"
        "\xE6\x97\xA5\xE6\x9C\xAC,3.0.0.0,1";
    const HistoryLine expected[] = {
        {L"Veltrano Manager", L"1.2.3.4", 1}, {L"A", L"1.0.0.0", 0}, {L"B", L"", 0}, {L"", L"", 0},
        {L"C", L"2.0.0.0", 1}, {L"D", L"1.0.0.0", 1}, {L"E", L"1.0.0.0", 0}, {L"F", L"", 7},
        {L"\x65E5\x672C", L"3.0.0.0", 1},
    };
    // Both rounds expect the same entries, so a BOM must not end up in the first id.
    for (bool bom : {true, false}) {
        CVeltranoUpdaterCore core;
        core.m_strHistoryPath = (dir / L"VTAutoUpdate.csv").c_str();
        ASSERT_TRUE(vtutest::WriteBytes(core.m_strHistoryPath.GetString(), (bom ? "\xEF\xBB\xBF" : "") + body));
        core.CreateUpdateHistroy();
        // This has to stop the test on a mismatch, because the loop below indexes expected by the
        // history's size.
        ASSERT_EQ(core.m_arrHistory.GetSize(), static_cast<INT_PTR>(sizeof(expected) / sizeof(expected[0])));
        for (INT_PTR i = 0; i < core.m_arrHistory.GetSize(); ++i) {
            EXPECT_EQ(core.m_arrHistory[i].GetId(), expected[i].id) << i;
            EXPECT_EQ(core.m_arrHistory[i].GetVersion(), expected[i].version) << i;
            EXPECT_EQ(core.m_arrHistory[i].m_bChecked, expected[i].flag) << i;
        }
        int flag = -1;
        EXPECT_TRUE(core.IsReadCheck(L"C", L"2.0.0.0", &flag));
        EXPECT_EQ(flag, 1);
        flag = -1;
        EXPECT_FALSE(core.IsReadCheck(L"C", L"2.0.0.1", &flag));
        // Ids are compared with case, so c does not match C.
        EXPECT_FALSE(core.IsReadCheck(L"c", L"2.0.0.0", &flag));
        EXPECT_EQ(flag, -1);   // not written when not found
    }
    // No file: a warning and an empty history.
    CVeltranoUpdaterCore core;
    core.m_strHistoryPath = (dir / L"missing.csv").c_str();
    // This stale entry proves that reading empties the list even when the file cannot be opened.
    core.m_arrHistory.Add(Offered(L"old", L"1.0.0.0", 1));
    core.CreateUpdateHistroy();
    EXPECT_EQ(core.m_arrHistory.GetSize(), 0);
    EXPECT_TRUE(log.Contains("Warning:CVeltranoUpdaterApp::CreateUpdateHistroy: open file(VTAutoUpdate.csv) failed."));
}

// Saving merges m_arrNeedUpdate into m_arrHistory by id. Known ids keep their place and take the
// new version and flag, unoffered ones such as W stay as they are, and new ids follow in the order
// offered.
TEST(History, SaveMergesOfferedItemsAndWritesExactBytes)
{
    vtutest::Scratch dir(L"hist_save");
    CVeltranoUpdaterCore core;
    core.m_strHistoryPath = (dir / L"VTAutoUpdate.csv").c_str();
    ASSERT_TRUE(vtutest::WriteBytes(core.m_strHistoryPath.GetString(), "X,1.0.0.0,1\r\nY,1.0.0.0,0\r\nW,5.0.0.0,1\r\n"));
    core.CreateUpdateHistroy();
    core.m_arrNeedUpdate.Add(Offered(L"Y", L"2.0.0.0", 1));
    core.m_arrNeedUpdate.Add(Offered(L"Z", L"1.0.0.0", 0));
    core.m_arrNeedUpdate.Add(Offered(L"X", L"1.5.0.0", 0));
    core.m_arrNeedUpdate.Add(Offered(L"Z", L"1.1.0.0", 1));   // both new: both get a line
    core.m_arrNeedUpdate.Add(Offered(L"\x65E5", L"1.0.0.0", 1));
    // Not in the history yet in its new version.
    int flag = 0;
    EXPECT_FALSE(core.IsReadCheck(L"Y", L"2.0.0.0", &flag));
    ASSERT_TRUE(core.SaveUpdateHistroy());
    const std::string expected =
        "\xEF\xBB\xBF"
        "X,1.5.0.0,0\r\n"
        "Y,2.0.0.0,1\r\n"
        "W,5.0.0.0,1\r\n"
        "Z,1.0.0.0,0\r\n"
        "Z,1.1.0.0,1\r\n"
        "\xE6\x97\xA5,1.0.0.0,1\r\n";
    EXPECT_EQ(vtutest::ReadBytes(core.m_strHistoryPath.GetString()), expected);
    // The temporary file must be gone once the save has succeeded.
    EXPECT_FALSE(vtutest::FileExists((dir / L"VTAutoUpdate.csv.tmp")));

    // After reading it again, the new version is found; a second save gives the same bytes.
    core.CreateUpdateHistroy();
    EXPECT_TRUE(core.IsReadCheck(L"Y", L"2.0.0.0", &flag));
    EXPECT_EQ(flag, 1);
    core.m_arrNeedUpdate.RemoveAt(3);   // the same offer list as the merged file holds once per id
    ASSERT_TRUE(core.SaveUpdateHistroy());
    // Reading before each save makes the merge start from what is on disk. The bytes after this
    // second save are the baseline that a third must reproduce.
    core.CreateUpdateHistroy();
    ASSERT_TRUE(core.SaveUpdateHistroy());
    std::string twice = vtutest::ReadBytes(core.m_strHistoryPath.GetString());
    core.CreateUpdateHistroy();
    ASSERT_TRUE(core.SaveUpdateHistroy());
    EXPECT_EQ(vtutest::ReadBytes(core.m_strHistoryPath.GetString()), twice);
}

// Blocks the save in two ways and checks that it returns FALSE; in the first case the existing
// file must also keep its exact bytes.
TEST(History, FailedSaveKeepsTheOldFile)
{
    vtutest::Scratch dir(L"hist_fail");
    vtutest::LogCapture log;
    CVeltranoUpdaterCore core;
    core.m_strHistoryPath = (dir / L"VTAutoUpdate.csv").c_str();
    const std::string old = "\xEF\xBB\xBFX,1.0.0.0,1\r\n";
    ASSERT_TRUE(vtutest::WriteBytes(core.m_strHistoryPath.GetString(), old));
    // The temporary name is taken by a folder.
    ASSERT_TRUE(CreateDirectoryW((dir / L"VTAutoUpdate.csv.tmp").c_str(), nullptr));
    core.CreateUpdateHistroy();
    // The offer differs from the stored line in both version and flag, so any write to the old
    // file would show in the byte comparison.
    core.m_arrNeedUpdate.Add(Offered(L"X", L"2.0.0.0", 0));
    EXPECT_FALSE(core.SaveUpdateHistroy());
    EXPECT_EQ(vtutest::ReadBytes(core.m_strHistoryPath.GetString()), old);
    EXPECT_TRUE(log.Contains("Error:CVeltranoUpdaterApp::SaveUpdateHistroy: save file(VTAutoUpdate.csv) failed."));

    // A folder that does not exist: FALSE as well.
    core.m_strHistoryPath = (dir / L"no\\such\\VTAutoUpdate.csv").c_str();
    EXPECT_FALSE(core.SaveUpdateHistroy());
}
