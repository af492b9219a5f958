// The log-level switch as a process: the question, the value written and the
// level reported to the support dialog.
#include <gtest/gtest.h>
#include <windows.h>
#include <optional>
#include "ToolProcess.h"

using namespace tooltest;

namespace {

// SetUp, each test and TearDown go through this one key, so these tests change the machine-wide
// setting itself and rely on TearDown to put it back.
const wchar_t kKey[] = L"SOFTWARE\\Qor\\Veltrano Connect Application";
const wchar_t kTitle[] = L"Veltrano Connect Application ";

// Gives nullopt when the key or value is absent, and also when the value is not a REG_DWORD, since
// the type filter makes the call fail.
std::optional<DWORD> ReadLevel()
{
    DWORD v = 0, cb = sizeof v;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, L"LogLevel", RRF_RT_REG_DWORD, nullptr, &v, &cb) != ERROR_SUCCESS)
        return std::nullopt;
    return v;
}

// Puts the registry into a given starting state: nullopt removes the value, which is how the
// "missing" case is set up. The key is created if absent, and full access to it under
// HKEY_LOCAL_MACHINE is required. A failed ASSERT leaves only this function, not the calling test.
void WriteLevel(std::optional<DWORD> level)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                                             nullptr));
    if (level)
        RegSetValueExW(hKey, L"LogLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*level), sizeof(DWORD));
    else
        RegDeleteValueW(hKey, L"LogLevel");
    RegCloseKey(hKey);
}

// The level is the one the program offers to change to, not the one stored.
std::wstring Question(const wchar_t* level)
{
    return std::wstring(L"Veltrano Connect Applicaitonが動作するときに出力するログのレベルを「") + level +
           L"」に変更しますか？";
}

// Keeps the level found before each test and restores it afterwards, whether or not the test got
// to its end.
class LogModeRun : public ::testing::Test {
protected:
    void SetUp() override { m_saved = ReadLevel(); }
    void TearDown() override
    {
        // A test that stopped at a failed ASSERT can leave the program waiting at its question.
        // The zero timeout only asks whether it still runs; it is terminated before the level is
        // restored.
        if (m_hProcess) {
            if (WaitForSingleObject(m_hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_hProcess, 1);
            CloseHandle(m_hProcess);
        }
        WriteLevel(m_saved);
    }
    HANDLE Start() { return StartProgram(BinFolder() + L"QorNeloLogMode.exe"); }

    std::optional<DWORD> m_saved;
    HANDLE m_hProcess = nullptr;
};

TEST_F(LogModeRun, AsksWritesAndReportsTheLevelInForce)
{
    // The offer depends on the stored level: 3 is offered 通常 (1), and a missing value is offered
    // 詳細 (3). Declining keeps the stored level and still reports it, so 3 with IDNO ends as 3
    // written and 3 reported. The stored 2 is treated like 3: 通常 is offered and IDYES writes 1.
    struct Case {
        const char* name;
        std::optional<DWORD> stored;
        bool readFailure;
        const wchar_t* offered;
        int answer;
        std::optional<DWORD> written;
        WPARAM reported;
    } cases[] = {
        { "missing", std::nullopt, true, L"詳細", IDYES, 3u, 3 },
        { "detailed, declined", 3u, false, L"通常", IDNO, 3u, 3 },
        { "other value", 2u, false, L"通常", IDYES, 1u, 1 },
    };
    for (const Case& c : cases) {
        WriteLevel(c.stored);
        // Made before the program starts, because without this window the program ends without
        // asking. A new one for each case also starts with an empty list of reports.
        SupportWindowStandIn support;
        m_hProcess = Start();
        ASSERT_NE(nullptr, m_hProcess) << c.name;
        if (c.readFailure) {
            HWND hBox = WaitForBox(m_hProcess, kTitle);
            ASSERT_NE(nullptr, hBox) << c.name;
            EXPECT_EQ(L"レジストリキーの読み取りが失敗しました。", BoxText(hBox)) << c.name;
            PressButton(hBox, IDOK);
            // The question has the same title and process as this box, so the old box must be gone
            // before the next WaitForBox, which could otherwise find it again.
            ASSERT_TRUE(PumpUntil([&] { return !IsWindow(hBox); })) << c.name;
        }
        HWND hBox = WaitForBox(m_hProcess, kTitle);
        ASSERT_NE(nullptr, hBox) << c.name;
        EXPECT_EQ(Question(c.offered), BoxText(hBox)) << c.name;
        EXPECT_NE(nullptr, GetDlgItem(hBox, IDYES));
        EXPECT_NE(nullptr, GetDlgItem(hBox, IDNO));
        PressButton(hBox, c.answer);
        ASSERT_TRUE(PumpUntilEnded(m_hProcess)) << c.name;
        EXPECT_EQ(c.written, ReadLevel()) << c.name;
        EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{ { c.reported, 0 } }), support.reports) << c.name;
        CloseHandle(m_hProcess);
        // TearDown closes any handle that is not null, so a closed one must not stay here.
        m_hProcess = nullptr;
    }
}

TEST_F(LogModeRun, SupportDialogClosedDuringTheQuestionGetsNothing)
{
    WriteLevel(1u);
    SupportWindowStandIn support;
    m_hProcess = Start();
    HWND hBox = WaitForBox(m_hProcess, kTitle);
    ASSERT_NE(nullptr, hBox);
    // The window goes while the question is open. The answer must still take effect, turning 1
    // into 3, and only the report is dropped.
    support.Close();
    PressButton(hBox, IDYES);
    ASSERT_TRUE(PumpUntilEnded(m_hProcess));
    EXPECT_EQ(std::optional<DWORD>(3u), ReadLevel());
    EXPECT_TRUE(support.reports.empty());
}

TEST_F(LogModeRun, WithoutTheSupportDialogEndsSilently)
{
    WriteLevel(1u);
    m_hProcess = Start();
    bool sawBox = false;
    ASSERT_TRUE(PumpUntil([&] {
        // A box could come and go between two polls' end checks, so a sighting is kept until the
        // process has ended.
        sawBox = sawBox || !DialogsOf(GetProcessId(m_hProcess), kTitle).empty();
        return WaitForSingleObject(m_hProcess, 0) == WAIT_OBJECT_0;
    }));
    EXPECT_FALSE(sawBox);
    EXPECT_EQ(std::optional<DWORD>(1u), ReadLevel());
}

TEST_F(LogModeRun, SecondStartDuringTheQuestionEndsAtOnce)
{
    WriteLevel(1u);
    SupportWindowStandIn support;
    m_hProcess = Start();
    HWND hBox = WaitForBox(m_hProcess, kTitle);
    ASSERT_NE(nullptr, hBox);
    HANDLE hSecond = Start();
    ASSERT_NE(nullptr, hSecond);
    EXPECT_TRUE(PumpUntilEnded(hSecond));
    // Counted while the first question is still open and after the second process has ended, so
    // the one dialog left is the first's.
    EXPECT_EQ(1u, DialogsOf(0, kTitle).size());
    CloseHandle(hSecond);
    PressButton(hBox, IDNO);
    ASSERT_TRUE(PumpUntilEnded(m_hProcess));
    EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{ { 1, 0 } }), support.reports);
}

}  // namespace
