// The updater's start as a real process: the modes, the start errors, the setup
// run, the exit steps and the rules for a second instance.
#include <gtest/gtest.h>
#include <windows.h>
#include <stdio.h>
#include <array>
#include <memory>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "UpdateServer.h"

namespace {

// The test writes under this key and the updater reads it. The key, class and mutex names must
// stay equal to those in the updater, or windows are not found and the second-instance tests prove
// nothing.
const wchar_t kKey[] = L"SOFTWARE\\Qor\\Veltrano Online Update";
const wchar_t kClass[] = L"Veltrano_OnlineUpdate_WindowClass";
const wchar_t kMutex[] = L"VeltranoOnlineUpdate_Updater";

std::string Narrow(const std::wstring& w)
{
    // Each wide character is cut to a char, which keeps ASCII text as it is. That is enough for
    // switches and log lines used in failure messages.
    return std::string(w.begin(), w.end());
}

std::wstring Temp()
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    return tmp;
}

std::wstring Probe()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring s = self;
    return s.substr(0, s.rfind(L'\\') + 1) + L"updater-probe\\VeltranoUpdater.exe";
}

// An empty value deletes the entry instead of storing an empty string, which is how the tests
// produce "no version" and "no list address".
void SetValue(const wchar_t* name, const std::wstring& value)
{
    HKEY h = nullptr;
    // The 64-bit view is named outright, so the same key is written whatever the bitness of the
    // test program. Writing under HKEY_LOCAL_MACHINE needs administrator rights.
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &h, nullptr);
    if (value.empty())
        RegDeleteValueW(h, name);
    else
        RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
}

// What one run of the probe left behind, filled by Start::Run partly while the process lives (the
// two window flags) and partly from its files afterwards.
struct ProbeRun
{
    // Stays at this value when the process could not be started, so a check for exit code 0 fails
    // then too.
    DWORD exitCode = 0xFFFFFFFF;
    std::vector<unsigned> boxes;   // message ids in order
    bool mainWindow = false;       // the main window was made (and ended by the test)
    bool waitingDialog = false;    // the waiting dialog of a full check was seen
    std::wstring log;
    bool Logged(const wchar_t* text) const { return log.find(text) != std::wstring::npos; }
};

// Looks through the top-level windows, hidden ones included, for one of the given process that has
// the updater's class and a child control with this id. The updater's windows share the class, so
// the control tells them apart: Run asks for 1015 for the waiting dialog and 1001 for the main
// window. Returns null when there is none.
HWND FindProcessWindow(DWORD pid, int controlId)
{
    // The callback is a lambda without captures, as EnumWindows needs a plain function, so the
    // search terms and the result travel through the LPARAM.
    struct F { DWORD pid; int id; HWND found; } f = {pid, controlId, nullptr};
    EnumWindows([](HWND h, LPARAM l) -> BOOL {
        F* p = reinterpret_cast<F*>(l);
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        if (owner == p->pid && wcscmp(cls, kClass) == 0 && GetDlgItem(h, p->id)) {
            p->found = h;
            // FALSE ends the enumeration at the first match.
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Each test sets up registry values, an optional setup file and the probe's environment, then
// calls Run and judges the result by boxes, log, exit code and windows seen. The probe is a
// separate process, so nothing can be passed to it except through these.
class Start : public testing::Test
{
protected:
    std::wstring m_family, m_logs, m_boxes;

    void SetUp() override
    {
        if (!UpdateServer::Available())
            GTEST_SKIP() << "the fake update server is not running";
        std::wstring base = Temp() + L"ut_start";
        CreateDirectoryW(base.c_str(), nullptr);
        m_family = base + L"\\family";
        m_logs = base + L"\\log";
        m_boxes = base + L"\\boxes.txt";
        CreateDirectoryW(m_family.c_str(), nullptr);
        CreateDirectoryW(m_logs.c_str(), nullptr);
        // Goes into the folder that QOR_PROBE_FAMILY names below, so the probe reads this file and
        // not one of an installed product.
        WritePrivateProfileStringW(L"INFO", L"LogLevel", L"3", (m_family + L"\\VeltranoUpdater.ini").c_str());
        // A setup file left by an earlier run would turn the next start into a setup run.
        DeleteFileW(SetupIni().c_str());
        // Set in the test's own environment, which the probe inherits because Run passes no
        // environment block to CreateProcessW.
        SetEnvironmentVariableW(L"QOR_PROBE_FAMILY", m_family.c_str());
        SetEnvironmentVariableW(L"QOR_PROBE_LOG", m_logs.c_str());
        SetEnvironmentVariableW(L"QOR_PROBE_BOXES", m_boxes.c_str());
        SetEnvironmentVariableW(L"QOR_PROBE_OS", L"10.0");
        // Null removes the variable. The probe then reads 0 as the answer and queues none.
        SetEnvironmentVariableW(L"QOR_PROBE_ANSWER", nullptr);
        SetValue(L"Version", L"1.0.10.0");
        // The default is a check that fails. Tests that need it to succeed call Lists(true)
        // themselves; the two lists served below are reachable in either case, and only the
        // registry decides whether the updater knows their addresses.
        Lists(false);
        ASSERT_TRUE(UpdateServer::Serve(L"s/updates.xml", "<?xml version=\"1.0\"?><veltrano></veltrano>"));
        ASSERT_TRUE(UpdateServer::Serve(L"s/newsoft.xml", "<?xml version=\"1.0\"?><veltrano><return_info code=\"OK01-0002\">OK</return_info>"
                                                          "<license>https://localhost/l.rtf</license></veltrano>"));
    }
    // Registry values outlive the test process, so the addresses of the fake server are taken out
    // again.
    void TearDown() override
    {
        SetValue(L"URL", L"");
        SetValue(L"URL_WW", L"");
        SetValue(L"URL_INST", L"");
        DeleteFileW(SetupIni().c_str());
    }
    std::wstring SetupIni() const { return m_family + L"\\vtinst.ini"; }
    // Writes the setup information for the next run. With fromDvd -1 the FromDVD entry is not
    // touched, so a test that needs it absent must delete the file first.
    void Setup(int startMode, int fromDvd)
    {
        WritePrivateProfileStringW(L"Common", L"StartMode", std::to_wstring(startMode).c_str(), SetupIni().c_str());
        if (fromDvd != -1)
            WritePrivateProfileStringW(L"Common", L"FromDVD", std::to_wstring(fromDvd).c_str(), SetupIni().c_str());
    }
    // Good list addresses, or none (the check fails with 1042).
    void Lists(bool good)
    {
        std::wstring u = good ? UpdateServer::Url("HTTPS", L"/s/updates.xml") : L"";
        SetValue(L"URL", u);
        SetValue(L"URL_WW", u);
        SetValue(L"URL_INST", good ? UpdateServer::Url("HTTPS", L"/s/newsoft.xml") : L"");
    }
    // Starts the probe with lpCommandLine exactly as given and waits for its end; a main
    // window it shows is ended with WM_USER+260.
    ProbeRun Run(const std::wstring& commandLine, std::vector<std::pair<std::wstring, std::wstring>> env = {})
    {
        // Results of an earlier run must not be read as those of this one.
        DeleteFileW(m_boxes.c_str());
        DeleteFileW((m_logs + L"\\VeltranoUpdater.log").c_str());
        std::vector<std::pair<std::wstring, std::wstring>> saved;
        // Extra variables are put into the test's own environment just for the start of the child,
        // with the old values kept for afterwards. An old value that was empty or missing is later
        // restored as missing.
        for (auto& kv : env) {
            wchar_t old[MAX_PATH] = {};
            GetEnvironmentVariableW(kv.first.c_str(), old, MAX_PATH);
            saved.push_back({kv.first, old});
            SetEnvironmentVariableW(kv.first.c_str(), kv.second.c_str());
        }
        ProbeRun run;
        STARTUPINFOW si = {sizeof(si)};
        PROCESS_INFORMATION pi = {};
        // CreateProcessW may write into the command line, so it gets a writable, null-terminated
        // copy. The program is named separately, so the command line may be passed without a
        // program path in it.
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(0);
        std::wstring probe = Probe();
        BOOL ok = CreateProcessW(probe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
        // The child has its own copy of the environment by now, so the old values can return at
        // once, also when the start failed.
        for (auto& kv : saved)
            SetEnvironmentVariableW(kv.first.c_str(), kv.second.empty() ? nullptr : kv.second.c_str());
        EXPECT_TRUE(ok);
        if (!ok)
            return run;
        // The wait of up to 50 ms is also the pause between two looks at the windows: 1200 rounds
        // give the updater about a minute.
        for (int i = 0; i < 1200; ++i) {
            if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0)
                break;
            // One sighting is enough; the flag stays set after the dialog has closed.
            if (FindProcessWindow(pi.dwProcessId, 1015))
                run.waitingDialog = true;
            // The main window is known by its item list; the watcher's start keeps it hidden
            // in the notification area.
            if (HWND h = FindProcessWindow(pi.dwProcessId, 1001)) {
                // The window may still be found in later rounds while it closes, so the message is
                // posted just once. Posting does not wait for the updater, so a stuck one cannot
                // block the test.
                if (!run.mainWindow) {
                    run.mainWindow = true;
                    PostMessageW(h, WM_USER + 260, 0, 0);
                }
            }
        }
        // The loop ends both when the process ended and when the time ran out; a wait of 0 ms
        // tells which.
        bool hung = WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0;
        if (hung) {
            // With a null buffer the call returns the size needed, which is not 0 when the
            // variable exists. Setting it keeps a hung updater alive for up to ten minutes, with
            // its process id printed.
            if (GetEnvironmentVariableW(L"QOR_PROBE_HANG_WAIT", nullptr, 0)) {
                fprintf(stderr, "hung updater: pid %lu\n", pi.dwProcessId);
                WaitForSingleObject(pi.hProcess, 600000);
            }
            TerminateProcess(pi.hProcess, 99);
            // TerminateProcess returns before the process is gone. Its files and its mutex must be
            // released before the log is read and the next run starts.
            WaitForSingleObject(pi.hProcess, 5000);
        }
        GetExitCodeProcess(pi.hProcess, &run.exitCode);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        std::string boxes = ReadAll(m_boxes);
        size_t pos = 0;
        // The probe writes one line per box, ended by a line feed, with the text id first. atoi
        // stops at the blank after it, so a line "1016 0 48" gives 1016.
        while (pos < boxes.size()) {
            size_t end = boxes.find('\n', pos);
            run.boxes.push_back(static_cast<unsigned>(atoi(boxes.substr(pos, end - pos).c_str())));
            pos = end + 1;
        }
        std::string log = ReadAll(m_logs + L"\\VeltranoUpdater.log");
        // The first call measures and the second converts. For an empty log the measured length is
        // 0 and run.log stays empty.
        int cch = MultiByteToWideChar(CP_UTF8, 0, log.data(), static_cast<int>(log.size()), nullptr, 0);
        run.log.resize(static_cast<size_t>(cch));
        MultiByteToWideChar(CP_UTF8, 0, log.data(), static_cast<int>(log.size()), &run.log[0], cch);
        // Reported this late so that the message can carry the log. The failure is not fatal, so
        // the caller still gets what was collected.
        if (hung)
            ADD_FAILURE() << "the updater did not end; its log:\n" << log;
        return run;
    }
    std::wstring Quoted(const wchar_t* args) const { return L"\"" + Probe() + L"\" " + args; }
};

// SetUp has left the list addresses out, so the first round expects failed checks, and the second
// repeats the watcher's start with working lists.
TEST_F(Start, ModesFromTheCommandLine)
{
    // The lists cannot be had: a full check says so (1016), a silent one does not.
    struct { const wchar_t* commandLine; bool quoted; std::vector<unsigned> boxes; const wchar_t* line; } cases[] = {
        {L"-StartUpdateNoCheck", true, {},
         L"Error:CVeltranoUpdaterApp::InitInstance: The mode is StartUpdateNoCheck.Show UserRegist and BasicGuide only."},
        {L"-VtUWatcher", true, {}, L"Error:CVeltranoUpdaterApp::InitInstance: Update check failed."},
        {L" -VtUWatcher", false, {}, L"Error:CVeltranoUpdaterApp::InitInstance: Update check failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.commandLine));
        // The unquoted case passes its text as the whole command line. Its leading blank stands
        // for an empty program name, so the switch is not taken for the program itself.
        ProbeRun r = Run(c.quoted ? Quoted(c.commandLine) : std::wstring(c.commandLine));
        EXPECT_EQ(c.boxes, r.boxes);
        EXPECT_FALSE(r.mainWindow);
        if (c.line)
            EXPECT_TRUE(r.Logged(c.line)) << Narrow(r.log);
    }
    // With the lists: the check succeeds in both kinds of run and the main window is
    // made; with nothing to offer, the watcher's start ends it at once without a word
    // (too soon to be seen from here for sure, so its log line tells).
    Lists(true);
    for (const wchar_t* args : {L"-VtUWatcher", L" -VtUWatcher"}) {
        SCOPED_TRACE(Narrow(args));
        ProbeRun r = Run(args[0] == L' ' ? std::wstring(args) : Quoted(args));
        EXPECT_TRUE(r.Logged(L"Error:CVeltranoUpdaterDlg::OnInitDialog: no update.")) << Narrow(r.log);
        EXPECT_FALSE(r.Logged(L"Update check failed."));
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_FALSE(r.waitingDialog);
        EXPECT_EQ(0u, r.exitCode);
    }
}

// Eight runs: four command lines, each without and with the lists. "-vtuwatcher" is among them
// because the silent switch counts only in its exact letters.
TEST_F(Start, FullCheckWithTheWaitingDialog)
{
    // Every other command line checks in full, with the waiting dialog up for at least a
    // second. Without the lists' addresses the check fails with 1016; with empty lists
    // the main window says there is nothing to update (1005) and the run ends.
    const wchar_t* const commandLines[] = {L"", L"-Update", L"-VtUSetting", L"-vtuwatcher"};
    for (bool good : {false, true}) {
        Lists(good);
        for (const wchar_t* args : commandLines) {
            SCOPED_TRACE(Narrow(args) + (good ? " with the lists" : " without the lists"));
            ProbeRun r = Run(Quoted(args));
            EXPECT_TRUE(r.waitingDialog);
            // The braces make a list of one element, the single box expected, and not a vector of
            // that many entries.
            EXPECT_EQ(std::vector<unsigned>{good ? 1005u : 1016u}, r.boxes);
            EXPECT_EQ(!good, r.Logged(L"Error:CVeltranoUpdaterApp::InitInstance: Update check failed."));
            if (good) {
                EXPECT_EQ(0u, r.exitCode);
            }
        }
    }
}

TEST_F(Start, StartErrorsAndTheSetupRun)
{
    // An ordinary file under this name is given as the temp folder, so no download folder can be
    // created below it.
    std::wstring badTemp = m_family + L"\\notafolder";
    HANDLE h = CreateFileW(badTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    struct {
        const char* name;
        const wchar_t* version;
        bool badTemp;
        int startMode, fromDvd;   // -2: no setup information
        const wchar_t* args;
        std::vector<unsigned> boxes;
    } cases[] = {
        {"no version", L"", false, -2, 0, L"", {1008}},
        {"no version, silent", L"", false, -2, 0, L"-VtUWatcher", {}},
        {"no version, the switch in other letters is no switch", L"", false, -2, 0, L"-vtuwatcher", {1008}},
        {"bad version", L"1.0.x.0", false, -2, 0, L"-Update", {1008}},
        {"no download folder", L"1.0.10.0", true, -2, 0, L"", {1015}},
        {"no download folder, silent", L"1.0.10.0", true, -2, 0, L"-VtUWatcher", {}},
        {"setup run from the web", L"1.0.10.0", false, 2, 0, L"", {1046}},
        {"setup run from the disc", L"1.0.10.0", false, 2, 1, L"", {}},
        {"setup run, no FromDVD", L"1.0.10.0", false, 1, -1, L"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetValue(L"Version", c.version);
        // Without this the FromDVD=1 of the "from the disc" case would still be in the file for
        // "no FromDVD", since Setup with -1 does not remove it.
        DeleteFileW(SetupIni().c_str());
        if (c.startMode != -2)
            Setup(c.startMode, c.fromDvd);
        std::vector<std::pair<std::wstring, std::wstring>> env;
        // Windows looks at TMP before TEMP when it finds the temp folder, so both are pointed at
        // the file.
        if (c.badTemp)
            env = {{L"TMP", badTemp}, {L"TEMP", badTemp}};
        ProbeRun r = Run(Quoted(c.args), env);
        EXPECT_EQ(c.boxes, r.boxes);
        if (c.version[0] == 0)
            EXPECT_TRUE(r.Logged(L"Error:CVeltranoUpdaterApp::InitInstance: Online Update's version is failed."));
        if (c.badTemp)
            EXPECT_TRUE(r.Logged(L"Error:CVeltranoUpdaterApp::InitInstance: Create downland folder is failed."));
    }
}

TEST_F(Start, ExitStepsOfASetupRunFromTheDisc)
{
    std::wstring guide = m_family + L"\\guide.htm";
    HANDLE h = CreateFileW(guide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    Setup(2, 1);
    WritePrivateProfileStringW(L"BasicGuide", L"Path", guide.c_str(), SetupIni().c_str());
    WritePrivateProfileStringW(L"BasicGuide", L"Model", L"Ro310", SetupIni().c_str());
    // IDNO is 7, so the probe queues the answer 7 for its boxes. The one box seen is 1026, and it
    // is declined.
    ProbeRun r = Run(Quoted(L"-StartUpdateNoCheck"), {{L"QOR_PROBE_ANSWER", std::to_wstring(IDNO)}});
    EXPECT_EQ(std::vector<unsigned>{1026}, r.boxes);
    EXPECT_TRUE(r.Logged(L"Info :CVeltranoUpdaterApp::LaunchUserRegister:the value of [URL] is empty."));
    // The setup information is used up by the run: it must be gone at the end, or the next start
    // would be a setup run again.
    EXPECT_FALSE(FileExists(SetupIni()));

    // From the web: no offers, but the setup information goes too.
    Setup(2, 0);
    r = Run(Quoted(L"-StartUpdateNoCheck"));
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_FALSE(FileExists(SetupIni()));
    DeleteFileW(guide.c_str());
}

// A window of the updater's class, or a titled one, in this process.
class TestWindow
{
public:
    // Counted by Proc on the thread that created the window, the test's own. Posted messages wait
    // in its queue until Pump is called, so the counts mean something just after that.
    std::atomic<int> raise{0}, end{0};
    std::atomic<WPARAM> endW{0};
    std::atomic<LPARAM> raiseL{0};
    TestWindow(const wchar_t* cls, const wchar_t* title, bool visible)
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = cls;
        // Registering a class name a second time fails, and the result is ignored because the
        // class from the first time still serves.
        RegisterClassW(&wc);
        m_hWnd = CreateWindowExW(0, cls, title, WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, 80, 40, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        // Messages that arrive during creation find no pointer here yet and go to DefWindowProcW.
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~TestWindow() { DestroyWindow(m_hWnd); }
    HWND Hwnd() const { return m_hWnd; }
    void Pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (self && m == WM_USER + 112) {
            ++self->raise;
            self->raiseL = l;
            return 0;
        }
        if (self && m == WM_USER + 260) {
            ++self->end;
            self->endW = w;
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
    HWND m_hWnd;
};

// The test process plays the first instance: it holds the mutex name open and shows the windows
// each case asks for, then looks at which messages the second instance sent to them.
TEST_F(Start, ASecondInstanceDefersToTheFirst)
{
    // Created without ownership: the name exists, as with a first instance running, yet a wait on
    // the mutex succeeds at once.
    HANDLE hMutex = CreateMutexW(nullptr, FALSE, kMutex);
    ASSERT_TRUE(hMutex);
    Setup(2, 1);   // a hand-over keeps the setup information
    struct {
        const char* name;
        bool classVisible, classHidden;
        const wchar_t* titled;   // a visible window with this title (null: none)
        const wchar_t* args;
        int raise;               // WM_USER+112 to the class window
        bool raiseCarriesTitled;
        int end;                 // WM_USER+260 to the class window
        bool goesOn;             // this run goes on with its own check
    } cases[] = {
        {"1: visible, empty command line", true, false, nullptr, L"", 1, false, 0, false},
        {"1: visible, watcher", true, false, nullptr, L"-VtUWatcher", 1, false, 0, false},
        {"1: visible, -Update raises it itself", true, false, nullptr, L"-Update", 0, false, 0, false},
        {"2: hidden and a titled window", false, true, L"Veltrano Online Update", L"", 1, true, 0, false},
        {"3: hidden only", false, true, nullptr, L"-VtUWatcher", 0, false, 1, true},
        {"4: the product setup", false, false, L"Veltrano Setup", L"", 0, false, 0, false},
        {"5: the registration", false, false, L"Marovik Product Registration", L"", 0, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so the windows of one case are destroyed before the next
        // begins.
        std::unique_ptr<TestWindow> cls, titled;
        if (c.classVisible || c.classHidden)
            cls.reset(new TestWindow(kClass, L"", c.classVisible));
        if (c.titled)
            titled.reset(new TestWindow(L"UtTitled", c.titled, true));
        ProbeRun r = Run(Quoted(c.args));
        if (cls) {
            // Run does not pump messages, so whatever was posted is still queued. Twenty rounds of
            // 10 ms deliver it and leave time for late ones.
            for (int i = 0; i < 20; ++i) {
                cls->Pump();
                Sleep(10);
            }
            EXPECT_EQ(c.raise, cls->raise.load());
            if (c.raiseCarriesTitled)
                EXPECT_EQ(reinterpret_cast<LPARAM>(titled->Hwnd()), cls->raiseL.load());
            EXPECT_EQ(c.end, cls->end.load());
            // The second instance sends 1 here, unlike the 0 that Run uses to end a main window.
            if (c.end)
                EXPECT_EQ(1u, cls->endW.load());
        }
        // The list addresses are missing, so a run that goes on is sure to log the failed check,
        // while one that defers never gets that far.
        EXPECT_EQ(c.goesOn, r.Logged(L"Update check failed."));
        EXPECT_TRUE(r.boxes.empty());
        if (!c.goesOn)
            EXPECT_TRUE(FileExists(SetupIni()));
        // The run that goes on may have used up the setup information, so it is written afresh for
        // the next case.
        Setup(2, 1);
    }
    CloseHandle(hMutex);
}

TEST_F(Start, AStrayHolderOfTheMutexIsEndedAfterItsWait)
{
    // A process of this program that holds the mutex and shows no window.
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION stray = {};
    // Seen by the probe as the order to take the mutex and sleep forever. It is removed right
    // after the start so that the run under test behaves normally.
    SetEnvironmentVariableW(L"QOR_PROBE_HOLD", L"1");
    std::wstring cmd = Quoted(L"");
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    // Started directly because Run would wait for an end that does not come by itself.
    ASSERT_TRUE(CreateProcessW(Probe().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &stray));
    SetEnvironmentVariableW(L"QOR_PROBE_HOLD", nullptr);
    HANDLE hMutex = nullptr;
    for (int i = 0; i < 500 && !hMutex; ++i) {
        // Opening fails until the stray has created the mutex, whereas creating it here would make
        // the test the holder. The stray gets about 5 seconds.
        hMutex = OpenMutexW(SYNCHRONIZE, FALSE, kMutex);
        if (!hMutex)
            Sleep(10);
    }
    ASSERT_TRUE(hMutex);
    // The stray's handle must be the last one, so that the mutex vanishes with that process.
    CloseHandle(hMutex);

    ProbeRun r = Run(Quoted(L"-VtUWatcher"));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stray.hProcess, 5000));
    // Starts at 1 so that a failed query cannot pass as the expected 0. The stray never exits by
    // itself, so 0 comes from the run that ended it.
    DWORD code = 1;
    GetExitCodeProcess(stray.hProcess, &code);
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(r.Logged(L"Info:CVeltranoUpdaterApp::InitInstance: Mutex is closed!"));
    EXPECT_TRUE(r.Logged(L"Error:CVeltranoUpdaterApp::InitInstance: Update check failed."));
    TerminateProcess(stray.hProcess, 0);
    CloseHandle(stray.hThread);
    CloseHandle(stray.hProcess);

    // A holder that lets go within the wait is not ended: the run just takes over.
    HANDLE released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A mutex belongs to a thread, so the one that took it must also release it. It holds on for
    // one second, which lies within the updater's wait.
    std::thread holder([&] {
        HANDLE m = CreateMutexW(nullptr, TRUE, kMutex);
        Sleep(1000);
        ReleaseMutex(m);
        SetEvent(released);
        WaitForSingleObject(released, INFINITE);
        Sleep(2000);
        CloseHandle(m);
    });
    r = Run(Quoted(L"-VtUWatcher"));
    // The thread still uses the event, so it is joined before the handle is closed.
    holder.join();
    CloseHandle(released);
    EXPECT_FALSE(r.Logged(L"Mutex is closed!"));
    EXPECT_TRUE(r.Logged(L"Error:CVeltranoUpdaterApp::InitInstance: Update check failed."));
}

}  // namespace
