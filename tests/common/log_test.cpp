// Log lines, the level filter and the rotation of the log file.
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <vector>
#include "common/CmnSeams.h"
#include "TestFolder.h"

namespace {
// Gives each test its own log folder and a clock that stands at a fixed time, so the lines can be
// compared exactly. Tests write through the CmnWrite functions and read the result back with
// Lines. The folder, level, limit and clock overrides outlast a single test, so TearDown undoes
// them all.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.reset(new TestFolder(L"log"));
        CmnSeamSetLogFolder(folder->Path().c_str());
        // Every line written under this clock carries the stamp 2024/01/02 03:04:05.006; the 2
        // after the month is the weekday.
        SYSTEMTIME st = {2024, 1, 2, 2, 3, 4, 5, 6};
        CmnSeamUseFakeClock(1000, &st);
    }
    void TearDown() override
    {
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
        CmnSeamSetLogLimit(0);
        CmnSeamSetClock(nullptr);
        // The folder goes last, once the log no longer points into it.
        folder.reset();
    }
    // Returns the lines of the log, or of its backup when ext is .bak, without their line ends. It
    // checks on the way that the file doesn't stop in the middle of a line.
    std::vector<std::string> Lines(const wchar_t* ext = L".log")
    {
        wchar_t path[MAX_PATH];
        EXPECT_TRUE(CmnGetLogFilePath(path, MAX_PATH));
        std::wstring p(path);
        // The last four characters are the extension, so ext must include its dot: name.log
        // becomes name.bak.
        p = p.substr(0, p.size() - 4) + ext;
        std::string all = TestFolder::ReadFileBytes(p);
        // The UTF-8 byte order mark is dropped, or the first line would not match a pattern
        // anchored at its start.
        if (all.compare(0, 3, "\xEF\xBB\xBF") == 0)
            all.erase(0, 3);
        std::vector<std::string> out;
        size_t pos = 0, nl;
        while ((nl = all.find("\r\n", pos)) != std::string::npos) {
            out.push_back(all.substr(pos, nl - pos));
            pos = nl + 2;
        }
        // pos stands just after the last CR LF, so text behind it makes the two differ. An empty
        // file gives 0 and 0 and passes.
        EXPECT_EQ(all.size(), pos) << "every line ends with CR LF";
        return out;
    }
    std::unique_ptr<TestFolder> folder;
};

// Stores the level where the program looks for it, then makes the logger read it again. It writes
// under HKEY_LOCAL_MACHINE, which normally needs administrator rights; without them it returns
// false and the caller's ASSERT ends the test.
bool SetRegistryLevel(DWORD level)
{
    HKEY h;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, CMN_APP_REGKEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueExW(h, CMN_LOGLEVEL_VALUE, 0, REG_DWORD, reinterpret_cast<BYTE*>(&level), sizeof(level)) ==
              ERROR_SUCCESS;
    RegCloseKey(h);
    CmnSeamSetLogLevel(0);   // read the registry again now
    return ok;
}
}  // namespace

TEST_F(LogTest, LineFormsCarrySourceLineCodeAndText)
{
    // Info lines are dropped at the normal level, so the four lines expected below need the
    // detailed one.
    CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
    CmnWriteInfoLog(L".\\DlgConnect", 120, L"Start:CDlgConnect::OnInitDialog");
    CmnWriteErrorLog(L".\\QorNeloApp", 88, -1, L"Error:CQorNeloApp::InitInstance m_bCoInit = FALSE");
    // CR and LF each turn into one space, which gives the two spaces in "two  lines". An entry
    // therefore stays on one line and the count of four holds.
    CmnWriteWarnLog(L".\\QorNeloApp", 89, 5, L"two\r\nlines");
    CmnWriteInfoLog(L".\\DlgConnect", 130, L"End  :CDlgConnect::OnInitDialog 受信");
    auto lines = Lines();
    ASSERT_EQ(4u, lines.size());
    // The stamp is fixed by the fake clock, while the two numbers in brackets change from run to
    // run and are matched only as digits.
    const std::string head = R"(^2024/01/02 03:04:05\.006 \[\d+:\d+\] )";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(head + R"(INFO  \.\\DlgConnect\(120\) Start:CDlgConnect::OnInitDialog$)"))) << lines[0];
    // The code is printed as a signed decimal and as 32-bit hex, so -1 also reads 0xFFFFFFFF. Info
    // lines have no code part.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(head + R"(ERROR \.\\QorNeloApp\(88\) code=-1\(0xFFFFFFFF\) Error:CQorNeloApp::InitInstance m_bCoInit = FALSE$)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(head + R"(WARN  \.\\QorNeloApp\(89\) code=5\(0x00000005\) two  lines$)"))) << lines[2];
    // The six bytes are the UTF-8 form of the two Japanese characters at the end of the text.
    EXPECT_NE(std::string::npos, lines[3].find("End  :CDlgConnect::OnInitDialog \xE5\x8F\x97\xE4\xBF\xA1")) << "UTF-8";
}

TEST_F(LogTest, NormalLevelKeepsOnlyErrorsAndWarnings)
{
    CmnSeamSetLogLevel(CMN_LOGLEVEL_NORMAL);
    CmnWriteInfoLog(L".\\A", 1, L"Start:hidden");
    CmnWriteErrorLog(L".\\A", 2, 0, L"Error:shown");
    CmnWriteWarnLog(L".\\A", 3, 0, L"Warning:shown");
    auto lines = Lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("Error:shown"));
    EXPECT_NE(std::string::npos, lines[1].find("Warning:shown"));
}

// The level is switched between writes and the file is read only at the end, so the single line
// found proves that the filter acts at the time of writing.
TEST_F(LogTest, LevelComesFromTheRegistryValue)
{
    ASSERT_TRUE(SetRegistryLevel(3));
    EXPECT_EQ(CMN_LOGLEVEL_DETAILED, CmnGetLogLevel());
    CmnWriteInfoLog(L".\\A", 1, L"Start:detailed");
    ASSERT_TRUE(SetRegistryLevel(1));
    EXPECT_EQ(CMN_LOGLEVEL_NORMAL, CmnGetLogLevel());
    CmnWriteInfoLog(L".\\A", 2, L"Start:normal");
    ASSERT_TRUE(SetRegistryLevel(7));   // not a level: normal
    EXPECT_EQ(CMN_LOGLEVEL_NORMAL, CmnGetLogLevel());
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, CMN_APP_REGKEY, CMN_LOGLEVEL_VALUE);
    // Makes the logger look at the registry again; the level read before the value was deleted
    // would otherwise still count.
    CmnSeamSetLogLevel(0);
    EXPECT_EQ(CMN_LOGLEVEL_NORMAL, CmnGetLogLevel());   // no value: normal
    auto lines = Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("Start:detailed"));
}

// Each line takes more than 50 bytes, so 100 lines pass the limit of 4000 and force a move to
// .bak. The numbers in the texts then show whether a line was lost or repeated at the change of
// file.
TEST_F(LogTest, FullFileMovesToBakWithoutLosingTheLinesInBetween)
{
    CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
    CmnSeamSetLogLimit(4000);
    for (int i = 0; i < 100; ++i)
        CmnWriteInfoLog(L".\\A", i, (L"line " + std::to_wstring(i)).c_str());
    auto bak = Lines(L".bak");
    auto cur = Lines();
    ASSERT_FALSE(bak.empty());
    ASSERT_FALSE(cur.empty());
    wchar_t path[MAX_PATH];
    CmnGetLogFilePath(path, MAX_PATH);
    EXPECT_LE(TestFolder::ReadFileBytes(path).size(), 4000u);
    // The current file starts with the line after the last one of the backup, and ends with line 99.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(bak.back(), m, std::regex(R"(line (\d+)$)")));
    // The number is taken out now because the next search overwrites m.
    int lastBak = std::stoi(m[1]);
    ASSERT_TRUE(std::regex_search(cur.front(), m, std::regex(R"(line (\d+)$)")));
    EXPECT_EQ(lastBak + 1, std::stoi(m[1]));
    EXPECT_NE(std::string::npos, cur.back().find("line 99"));
}

// ---- two processes of one program ------------------------------------------

// Run as a child by the test below: writes QOR_LOG_WRITER = "<folder>|<tag>|<lines>|<limit>".
TEST(LogWriterChild, WritesItsLines)
{
    wchar_t spec[MAX_PATH + 64] = {};
    // The call returns 0 when the variable is not set, as in a normal run of the whole suite, and
    // the test is skipped.
    if (!GetEnvironmentVariableW(L"QOR_LOG_WRITER", spec, MAX_PATH + 64))
        GTEST_SKIP() << "only as a child of TwoProcessesShareTheLogAcrossARotation";
    std::wstring s(spec);
    // For "C:\t|p0|3000|250000" the bars are at 4, 7 and 12, so the tag has 7 - 4 - 1 = 2
    // characters and the line count 12 - 7 - 1 = 4. A Windows path can't contain a bar, so the
    // folder can't upset the split.
    size_t a = s.find(L'|'), b = s.find(L'|', a + 1), c = s.find(L'|', b + 1);
    CmnSeamSetLogFolder(s.substr(0, a).c_str());
    CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
    CmnSeamSetLogLimit(static_cast<DWORD>(std::stoul(s.substr(c + 1))));
    std::wstring tag = s.substr(a + 1, b - a - 1);
    int lines = std::stoi(s.substr(b + 1, c - b - 1));
    for (int i = 0; i < lines; ++i)
        CmnWriteInfoLog(L".\\W", i, (tag + L" line " + std::to_wstring(i)).c_str());
}

// Starts this same program twice as a child that runs only LogWriterChild, lets both write into
// one log folder, and then checks the two files together. The numbered lines of each writer must
// be complete and in order over .bak followed by .log.
TEST_F(LogTest, TwoProcessesShareTheLogAcrossARotation)
{
    // Two writers give 6,000 lines, about 390,000 bytes: more than one limit of 250,000 but less
    // than two. The count below relies on a single change of file, with all lines still held by
    // the two files.
    const int kLines = 3000;
    // About 65 bytes a line: 6,000 lines fill the file once, not twice.
    const DWORD kLimit = 250000;
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    PROCESS_INFORMATION pi[2] = {};
    for (int i = 0; i < 2; ++i) {
        std::wstring spec = folder->Path() + L"|p" + std::to_wstring(i) + L"|" + std::to_wstring(kLines) + L"|" +
                            std::to_wstring(kLimit);
        // A child gets its copy of the environment when it is created, so the variable can be set
        // anew for the second child.
        SetEnvironmentVariableW(L"QOR_LOG_WRITER", spec.c_str());
        std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --gtest_filter=LogWriterChild.WritesItsLines";
        STARTUPINFOW si = {sizeof(si)};
        // Both children are created suspended and released together below, so that their writing
        // overlaps. CreateProcessW may change the command line in place, hence the writable
        // buffer.
        ASSERT_TRUE(CreateProcessW(exe, &cmd[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi[i]));
    }
    SetEnvironmentVariableW(L"QOR_LOG_WRITER", nullptr);
    for (auto& p : pi)
        ResumeThread(p.hThread);
    for (auto& p : pi) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(p.hProcess, 120000));
        // Starts as a failure, so the check also fails if the exit code can't be read.
        DWORD code = 1;
        GetExitCodeProcess(p.hProcess, &code);
        EXPECT_EQ(0u, code);
        CloseHandle(p.hThread);
        CloseHandle(p.hProcess);
    }
    // The files of the children's program, which is this one.
    auto bak = Lines(L".bak");
    auto cur = Lines();
    EXPECT_EQ(static_cast<size_t>(2 * kLines), bak.size() + cur.size());
    ASSERT_FALSE(bak.empty()) << "no rotation";
    std::map<std::string, std::vector<int>> seen;   // per writer, in file order: .bak then .log
    std::regex line(R"((p\d) line (\d+)$)");
    for (auto* file : {&bak, &cur}) {
        for (const auto& l : *file) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(l, m, line)) << l;
            seen[m[1]].push_back(std::stoi(m[2]));
        }
    }
    // Nothing lost, nothing twice, each writer's lines in order: the backup
    // holds the older lines of both.
    for (const char* tag : {"p0", "p1"}) {
        const auto& v = seen[tag];
        // Ends the test on a wrong count before the loop indexes v up to kLines - 1.
        ASSERT_EQ(static_cast<size_t>(kLines), v.size()) << tag;
        for (int i = 0; i < kLines; ++i)
            ASSERT_EQ(i, v[i]) << tag;
    }
}
