// The settings program as a process in a family folder of its own, with the
// recorder stub as watcher and updater.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <regex>
#include "ToolProcess.h"

using namespace tooltest;

namespace {

// Open() looks for the program's window by this class name.
const wchar_t kClass[] = L"Veltrano_OnlineUpdate_Setting_WindowClass";

// The sharing flags allow reading while a running program still has the file open for writing. A
// file that is missing or cannot be opened gives an empty string, so tests can wait for a record
// by polling until the text is not empty.
std::string ReadText(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string out;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
}

// The bytes FF FE at the start mark UTF-16. They are skipped and the rest is read two bytes to a
// character, so 12 bytes give 5 characters. Other text is returned unchanged.
std::string Narrow(const std::string& maybeUtf16)
{
    // The settings file may be written as UTF-16 by the profile calls.
    if (maybeUtf16.size() >= 2 && static_cast<unsigned char>(maybeUtf16[0]) == 0xFF &&
        static_cast<unsigned char>(maybeUtf16[1]) == 0xFE) {
        std::wstring w(reinterpret_cast<const wchar_t*>(maybeUtf16.data() + 2), (maybeUtf16.size() - 2) / 2);
        return Utf8(w);
    }
    return maybeUtf16;
}

// This log lies in the user's profile and not in the test's own folder, so it outlives a test.
// SetUp notes its length and NewLog() returns what was added after that.
std::wstring LogPath()
{
    wchar_t base[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base);
    return std::wstring(base) + L"\\Qor\\Veltrano Online Update\\Log\\VtUSetting.log";
}

// Searches nested child windows too and stops at the first one with the id; null when there is
// none.
HWND FindChild(HWND hTop, int id)
{
    struct Ctx { int id; HWND found; } ctx = { id, nullptr };
    EnumChildWindows(hTop, [](HWND h, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(lp);
        if (GetDlgCtrlID(h) == c->id) { c->found = h; return FALSE; }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// Compares the full path without regard to case, so a program of the same name in another folder
// does not count. Processes that cannot be opened are skipped.
std::vector<DWORD> ProcessesOf(const std::wstring& image)
{
    std::vector<DWORD> out;
    HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W pe = { sizeof(pe) };
    for (BOOL b = Process32FirstW(hSnap, &pe); b; b = Process32NextW(hSnap, &pe)) {
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pe.th32ProcessID);
        wchar_t path[MAX_PATH] = {};
        DWORD cch = MAX_PATH;
        if (h && QueryFullProcessImageNameW(h, 0, path, &cch) && _wcsicmp(path, image.c_str()) == 0)
            out.push_back(pe.th32ProcessID);
        if (h) CloseHandle(h);
    }
    CloseHandle(hSnap);
    return out;
}

class SettingRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t tmp[MAX_PATH], lng[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // The temp path may contain short 8.3 names. ProcessesOf compares paths as text, so the
        // long form is used from the start.
        GetLongPathNameW(tmp, lng, MAX_PATH);
        static int n = 0;
        // The process id and a counter give each test its own folder, even when several test
        // processes run at once.
        m_family = std::wstring(lng) + L"qorsetting_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                   std::to_wstring(++n);
        m_other = m_family + L"_other";
        CreateDirectoryW(m_family.c_str(), nullptr);
        CreateDirectoryW(m_other.c_str(), nullptr);
        // The watcher and updater are deliberately left out; tests add them with Recorder(), and
        // one test depends on the updater being absent.
        for (const wchar_t* f : { L"VtUSetting.exe", L"VtUCommon.dll" })
            ASSERT_TRUE(CopyFileW((BinFolder() + f).c_str(), (m_family + L"\\" + f).c_str(), FALSE));
        m_ini = m_family + L"\\VeltranoUpdater.ini";
        m_logStart = ReadText(LogPath()).size();
    }
    void TearDown() override
    {
        // Programs have to be ended and waited for before the folders are emptied, because Windows
        // does not delete the image of a running process, and TerminateProcess returns before the
        // process is gone.
        for (HANDLE h : m_processes) {
            if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) TerminateProcess(h, 1);
            WaitForSingleObject(h, 5000);
            CloseHandle(h);
        }
        // The stubs the program started.
        for (const std::wstring& image : { m_family + L"\\VtUWatcher.exe", m_other + L"\\VtUWatcher.exe",
                                           m_family + L"\\VeltranoUpdater.exe" }) {
            // The settings program started these itself, so there is no handle for them here and
            // they are found by their path.
            for (DWORD pid : ProcessesOf(image)) {
                HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
                if (!h) continue;
                TerminateProcess(h, 0);
                WaitForSingleObject(h, 5000);
                CloseHandle(h);
            }
        }
        for (const std::wstring& dir : { m_family, m_other }) {
            WIN32_FIND_DATAW fd;
            HANDLE hFind = FindFirstFileW((dir + L"\\*").c_str(), &fd);
            if (hFind != INVALID_HANDLE_VALUE) {
                // The entries "." and ".." are passed as well, where the delete simply fails. The
                // folder must be empty for RemoveDirectoryW to work.
                do DeleteFileW((dir + L"\\" + fd.cFileName).c_str());
                while (FindNextFileW(hFind, &fd));
                FindClose(hFind);
            }
            RemoveDirectoryW(dir.c_str());
        }
    }
    // Puts the stub under the given program name. Its command line record then appears beside it
    // as name plus ".cmdline".
    void Recorder(const std::wstring& dir, const wchar_t* name)
    {
        ASSERT_TRUE(CopyFileW((BinFolder() + L"setting_recorder_stub.exe").c_str(), (dir + L"\\" + name).c_str(), FALSE));
    }
    // The handle stays owned by m_processes and is closed in TearDown, so callers must not close
    // it.
    HANDLE Run(const std::wstring& exe, const std::wstring& args = std::wstring())
    {
        HANDLE h = StartProgram(exe, std::wstring(), args);
        if (h) m_processes.push_back(h);
        return h;
    }
    // Starts the program and waits for its window.
    HWND Open()
    {
        m_hSetting = Run(m_family + L"\\VtUSetting.exe");
        HWND hWnd = nullptr;
        PumpUntil([&] {
            // Goes through all windows of the class, because another instance could have one too,
            // and accepts the visible one of the process just started.
            for (HWND h = FindWindowW(kClass, nullptr); h; h = FindWindowExW(nullptr, h, kClass, nullptr)) {
                DWORD pid = 0;
                GetWindowThreadProcessId(h, &pid);
                if (pid == GetProcessId(m_hSetting) && IsWindowVisible(h)) hWnd = h;
            }
            // Also stops when the program has already ended, in which case the result is null and
            // the caller's assertion reports it.
            return hWnd != nullptr || WaitForSingleObject(m_hSetting, 0) == WAIT_OBJECT_0;
        });
        return hWnd;
    }
    void WriteIni(const wchar_t* key, const wchar_t* value) { WritePrivateProfileStringW(L"INFO", key, value, m_ini.c_str()); }
    // The default of -100 tells a missing key from the values that the tests write.
    int IniInt(const wchar_t* key) { return GetPrivateProfileIntW(L"INFO", key, -100, m_ini.c_str()); }
    std::string NewLog() { return ReadText(LogPath()).substr(m_logStart); }
    // The command is posted, not sent, so the test goes on while the program handles it. With a
    // message box open, a sent message would not return until the box was closed.
    static void Click(HWND hButton) { PostMessageW(GetParent(hButton), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hButton), BN_CLICKED), (LPARAM)hButton); }
    bool WaitEnded() { return PumpUntilEnded(m_hSetting); }

    std::wstring m_family, m_other, m_ini;
    size_t m_logStart = 0;
    HANDLE m_hSetting = nullptr;
    std::vector<HANDLE> m_processes;
};

// Windows counts the days from Sunday as 0, so the result runs from 1 for Sunday to 7 for
// Saturday.
int Today()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return st.wDayOfWeek + 1;
}

TEST_F(SettingRun, WithoutASettingsFileWritesTheSixKeysInOrder)
{
    HWND hWnd = Open();
    ASSERT_NE(nullptr, hWnd);
    std::string ini = Narrow(ReadText(m_ini));
    // The expression must match the whole file, so a missing, extra or reordered key fails. The
    // first group is the weekday, which has to be today's.
    std::regex order("\\[INFO\\]\r?\nValid=1\r?\nCheckWeek=([0-7])\r?\nCheckTime=([0-9]+)\r?\nFinalCheckDate=\r?\n"
                     "StartCheck=0\r?\nLogLevel=1\r?\n?");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(ini, m, order)) << ini;
    EXPECT_EQ(Today(), std::stoi(m[1]));
    // Starts with a text so that an empty result shows the field was really read as empty.
    wchar_t last[64] = L"x";
    GetWindowTextW(FindChild(hWnd, 1011), last, 64);
    EXPECT_STREQ(L"", last);
    EXPECT_NE(std::string::npos, NewLog().find("Error:CVtUSettingApp::InitSettingInfo:The setting file not exist."));
    PostMessageW(hWnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitEnded());
}

TEST_F(SettingRun, OutOfRangeValuesAreShownAsDefaultsAndKeptInTheFile)
{
    // Valid and CheckWeek are out of range while CheckTime is acceptable. The box must therefore
    // be checked and the list show today, but the time must stay at 5.
    WriteIni(L"Valid", L"2");
    WriteIni(L"CheckWeek", L"8");
    WriteIni(L"CheckTime", L"5");
    HWND hWnd = Open();
    ASSERT_NE(nullptr, hWnd);
    EXPECT_EQ(BST_CHECKED, SendMessageW(FindChild(hWnd, 1005), BM_GETCHECK, 0, 0));
    EXPECT_EQ(Today(), SendMessageW(FindChild(hWnd, 1006), CB_GETCURSEL, 0, 0));
    EXPECT_EQ(5, SendMessageW(FindChild(hWnd, 1016), CB_GETCURSEL, 0, 0));
    // This button ends the program without saving, so the file must still hold 8 and 2.
    Click(FindChild(hWnd, 1002));
    EXPECT_TRUE(WaitEnded());
    EXPECT_EQ(8, IniInt(L"CheckWeek"));
    EXPECT_EQ(2, IniInt(L"Valid"));
    std::string log = NewLog();
    const std::string line = "Error:CVtUSettingApp::InitSettingInfo:Failed to read the correct data of ini file.";
    size_t first = log.find(line);
    EXPECT_NE(std::string::npos, first);
    // Two bad values must produce a single log line.
    EXPECT_EQ(std::string::npos, log.find(line, first + 1));
}

TEST_F(SettingRun, OkUncheckedEndsOnlyTheFamilyWatcher)
{
    WriteIni(L"Valid", L"1");
    Recorder(m_family, L"VtUWatcher.exe");
    Recorder(m_other, L"VtUWatcher.exe");
    HANDLE hOurs = Run(m_family + L"\\VtUWatcher.exe");
    HANDLE hOthers = Run(m_other + L"\\VtUWatcher.exe");
    // A record shows that the stub is up; the one in the other folder was started last.
    ASSERT_TRUE(PumpUntil([&] { return !ReadText(m_other + L"\\VtUWatcher.exe.cmdline").empty(); }));
    HWND hWnd = Open();
    ASSERT_NE(nullptr, hWnd);
    // Sent rather than posted, so the box has changed from checked to unchecked before the next
    // click is handled.
    SendMessageW(FindChild(hWnd, 1005), BM_CLICK, 0, 0);
    Click(FindChild(hWnd, 1003));
    EXPECT_TRUE(WaitEnded());
    EXPECT_EQ(0, IniInt(L"Valid"));
    EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(hOurs, 0) == WAIT_OBJECT_0; }));
    // The watcher of the same name in the other folder must still be running.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(hOthers, 0));
}

TEST_F(SettingRun, OkCheckedStartsTheWatcherOnlyWhenNoneRuns)
{
    Recorder(m_family, L"VtUWatcher.exe");
    const std::wstring record = m_family + L"\\VtUWatcher.exe.cmdline";
    // The first pass expects a new watcher, the second finds one running and expects none.
    for (bool running : { false, true }) {
        DeleteFileW(record.c_str());
        HANDLE hRunning = nullptr;
        if (running) {
            hRunning = Run(m_family + L"\\VtUWatcher.exe", L" first");
            ASSERT_TRUE(PumpUntil([&] { return !ReadText(record).empty(); }));
        }
        WriteIni(L"Valid", L"1");
        HWND hWnd = Open();
        ASSERT_NE(nullptr, hWnd);
        Click(FindChild(hWnd, 1003));
        EXPECT_TRUE(WaitEnded());
        // A watcher started by the settings program has arguments alone as its command line,
        // without the program path. The one started by the test shows its quoted path and "first".
        // As the stub appends, a second start would add a line and break the comparison.
        std::string expected = running ? "\"" + Utf8(m_family) + "\\VtUWatcher.exe\" first\n" : " -VtUSetting\n";
        if (!running) PumpUntil([&] { return !ReadText(record).empty(); });
        EXPECT_EQ(expected, ReadText(record)) << running;
        EXPECT_EQ(1u, ProcessesOf(m_family + L"\\VtUWatcher.exe").size()) << running;
        // Ends the watcher of this pass, or the next one would begin with it still running.
        for (DWORD pid : ProcessesOf(m_family + L"\\VtUWatcher.exe")) {
            HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
            TerminateProcess(h, 0);
            WaitForSingleObject(h, 5000);
            CloseHandle(h);
        }
        (void)hRunning;
    }
}

TEST_F(SettingRun, CheckNowStartsTheUpdaterAndKeepsTheWindow)
{
    WriteIni(L"Valid", L"1");
    HWND hWnd = Open();
    ASSERT_NE(nullptr, hWnd);
    // Without the updater: message 133 and a log line; the window stays.
    Click(FindChild(hWnd, 1004));
    // The click above was posted, so the test can get here while the program waits in its message
    // box.
    HWND hBox = WaitForBox(m_hSetting, L"Veltrano Online Update Settings");
    ASSERT_NE(nullptr, hBox);
    EXPECT_EQ(L"An internal error has occurred with Veltrano Online Update.\nReinstall the application.", BoxText(hBox));
    PressButton(hBox, IDOK);
    // The box has to be gone before the same button is pressed again.
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hBox); }));
    EXPECT_NE(std::string::npos, NewLog().find("Error:CVtUSettingApp::StartExeModule:CreateProcess failed"));
    EXPECT_TRUE(IsWindow(hWnd));

    Recorder(m_family, L"VeltranoUpdater.exe");
    Click(FindChild(hWnd, 1004));
    const std::wstring record = m_family + L"\\VeltranoUpdater.exe.cmdline";
    EXPECT_TRUE(PumpUntil([&] { return !ReadText(record).empty(); }));
    EXPECT_EQ(" -VtUSetting\n", ReadText(record));
    EXPECT_TRUE(IsWindow(hWnd));

    // The updater's refresh request after it wrote the last check.
    WriteIni(L"FinalCheckDate", L"2014/05/20 03:04:59");
    // SendMessageW returns after the window has handled the request, so the text can be read at
    // once. Only the year is looked for, not the exact form of the date.
    SendMessageW(hWnd, WM_USER + 111, 0, 0);
    wchar_t last[64] = {};
    GetWindowTextW(FindChild(hWnd, 1011), last, 64);
    EXPECT_NE(std::wstring::npos, std::wstring(last).find(L"2014")) << Utf8(last);

    // A second start brings the first window forward and ends.
    ShowWindow(hWnd, SW_MINIMIZE);
    // This second process must end by itself, while the first window stays open.
    HANDLE hSecond = Run(m_family + L"\\VtUSetting.exe");
    EXPECT_TRUE(PumpUntilEnded(hSecond));
    EXPECT_NE(std::string::npos, NewLog().find("Error:CVtUSettingApp::InitInstance: Mutex already exists!"));
    EXPECT_TRUE(IsWindow(hWnd));
    PostMessageW(hWnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitEnded());
}

}  // namespace
