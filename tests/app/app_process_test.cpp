// The program itself, as processes under one wineserver: single instance,
// the leftover marker, and a crash's dump file.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <algorithm>
#include <regex>
#include "app_test_util.h"

using namespace apptest;

namespace {

// Starts the built program as real child processes from a temporary folder and judges them from
// outside: by their exit, their window, the log text they add, the library calls recorded for them
// and the files they leave. The fixture copies the binaries, passes the record file's path on
// through the environment and notes the length of the log, so SetUp has to be done before the
// first Start. Handles of started processes stay with the fixture, which ends whatever still runs.
// The tests wait for the processes before they read the record.
const wchar_t* const kProgramFiles[] = { L"QorVtConnectApplication.exe", L"QorNeloCommon.dll", L"QorNeloConfig.dll",
                                         L"QorNeloNet.dll", L"QorNeloDb.dll", L"QorNeloFile.dll", L"app_crash_probe.exe" };

std::wstring LogPath()
{
    wchar_t base[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base);
    return std::wstring(base) + L"\\Qor\\Veltrano Connect Application\\Log\\QorVtConnectApplication.log";
}

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program with the scanner library's stand-in, in a folder of its own.
        m_dir = MakeTempFolder(L"proc");
        // A failed copy leaves SetUp at once, and the test body is then not run.
        for (const wchar_t* f : kProgramFiles)
            ASSERT_TRUE(CopyFileW((ProgramFolder() + f).c_str(), (m_dir + f).c_str(), FALSE)) << Utf8(f);
        m_record = m_dir + L"vtctl.txt";
        // Start passes no environment block, so a child inherits this variable; it has to be set
        // before the process is created.
        SetEnvironmentVariableW(L"QOR_VTCTL_RECORD", m_record.c_str());
        // The log belongs to the user and not to m_dir, so it can hold text of earlier runs. With
        // 500 bytes there now, NewLog returns what follows from offset 500.
        m_logStart = ReadFile(LogPath()).size();
    }
    void TearDown() override
    {
        // The wait of 0 ms only asks whether the process has ended. One that a failed assertion
        // left open is terminated here.
        for (HANDLE h : m_processes) {
            if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) TerminateProcess(h, 1);
            CloseHandle(h);
        }
        SetEnvironmentVariableW(L"QOR_VTCTL_RECORD", nullptr);
    }

    HANDLE Start(const wchar_t* exe = L"QorVtConnectApplication.exe")
    {
        std::wstring path = m_dir + exe;
        // CreateProcessW may write into its command line, hence a string of our own; the quotes
        // keep a path with spaces in one piece.
        std::wstring cmd = L"\"" + path + L"\"";
        STARTUPINFOW si = { sizeof(si) };
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(path.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, m_dir.c_str(), &si, &pi))
            return nullptr;
        CloseHandle(pi.hThread);
        // The fixture owns the handle from here on, so a test must not close it.
        m_processes.push_back(pi.hProcess);
        return pi.hProcess;
    }

    // The main window of the process, once it is shown (null after 20 s).
    static HWND MainWindowOf(HANDLE hProcess)
    {
        WaitForInputIdle(hProcess, 20000);
        DWORD pid = GetProcessId(hProcess);
        // 400 rounds of 50 ms make the 20 s, on top of what WaitForInputIdle took. The process id
        // is compared because another process may have a window of the same class.
        for (int i = 0; i < 400; ++i) {
            for (HWND h = FindWindowW(L"DlgQorNeloClass", nullptr); h;
                 h = FindWindowExW(nullptr, h, L"DlgQorNeloClass", nullptr)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(h, &owner);
                if (owner == pid && IsWindowVisible(h)) return h;
            }
            // This wait is the pause between two rounds and also ends the search early when the
            // process has died.
            if (WaitForSingleObject(hProcess, 50) == WAIT_OBJECT_0) return nullptr;
        }
        return nullptr;
    }

    std::string NewLog() const { return ReadFile(LogPath()).substr(m_logStart); }
    std::vector<std::string> Recorded() const { return Lines(ReadFile(m_record)); }

    std::wstring m_dir, m_record;
    size_t m_logStart = 0;
    std::vector<HANDLE> m_processes;
};

TEST_F(ProgramRun, SecondStartRaisesTheFirstAndEnds)
{
    HANDLE hFirst = Start();
    ASSERT_NE(nullptr, hFirst);
    HWND hMain = MainWindowOf(hFirst);
    ASSERT_NE(nullptr, hMain);
    // Minimized first, so that the raising by the second start can be seen as a change of state.
    ShowWindow(hMain, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(hMain));

    HANDLE hSecond = Start();
    ASSERT_NE(nullptr, hSecond);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hSecond, 20000));
    EXPECT_FALSE(IsIconic(hMain));
    EXPECT_NE(std::string::npos, NewLog().find("code=183(0x000000B7) Error:CQorNeloApp::InitInstance instance is exists"));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(hFirst, 0));

    PostMessageW(hMain, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hFirst, 20000));
    // Only the first instance set up the scanner library, and it shut it down.
    EXPECT_EQ((std::vector<std::string>{ "VtCtlInitializeExN", "VtCtlCancelSearchScannerExN", "VtCtlUninitializeExN" }),
              Recorded());
}

TEST_F(ProgramRun, LeftoverMarkerStartsDespiteAHeldMutexAndRefusesBesideAWindow)
{
    std::wstring marker = m_dir + L"normalrelease.tmp";
    CloseHandle(CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    // The test's own handle keeps the mutex alive without any window, as an instance on its way
    // out would. The first start must go on despite it, the second must stop at the first one's
    // window.
    HANDLE hDying = CreateMutexW(nullptr, FALSE, L"NeloForWin");

    HANDLE hFirst = Start();
    HWND hMain = MainWindowOf(hFirst);
    ASSERT_NE(nullptr, hMain);
    HANDLE hSecond = Start();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hSecond, 20000));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(hFirst, 0));
    PostMessageW(hMain, WM_CLOSE, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hFirst, 20000));
    CloseHandle(hDying);
    EXPECT_TRUE(FileExists(marker));
    std::vector<std::string> calls = Recorded();
    // Both processes write to one record, so a second initialisation would show here as 2.
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), std::string("VtCtlInitializeExN")));
}

TEST_F(ProgramRun, CrashLeavesADumpNamedByItsTime)
{
    HANDLE hProbe = Start(L"app_crash_probe.exe");
    ASSERT_NE(nullptr, hProbe);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hProbe, 30000));
    std::vector<std::wstring> dumps;
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW((m_dir + L"*.dmp").c_str(), &fd);
    if (hFind != INVALID_HANDLE_VALUE) {
        do dumps.push_back(fd.cFileName); while (FindNextFileW(hFind, &fd));
        FindClose(hFind);
    }
    ASSERT_EQ(1u, dumps.size());
    // The 20 and twelve more digits make a 14-digit time down to the second, as in
    // NeloError20160305140709.dmp.
    EXPECT_TRUE(std::regex_match(Utf8(dumps[0]), std::regex("NeloError20[0-9]{12}\\.dmp"))) << Utf8(dumps[0]);
    // MDMP is the signature of a minidump, so the file was really written and not merely created.
    EXPECT_EQ("MDMP", ReadFile(m_dir + dumps[0]).substr(0, 4));
}

}  // namespace
