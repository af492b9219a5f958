// The main window's connection monitor in this process: the scanner's state
// and button come from a scripted read (the window's seam), timers are
// posted with their ids, the clock is the common library's fake one and the
// message boxes are recorded. Windows of the named classes made here stand
// for the dialogs the monitor talks to and note what they get.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "framework/FrameworkWin.h"
#include "app_test_util.h"
#include "main_run.h"

using namespace apptest;

namespace {

// One scripted answer of the scanner: ScriptedRead hands out nState and nButton as they stand and
// returns hr, so a row can pair a failing hr with a pressed button.
struct Read { HRESULT hr; int nState; int nButton; };
std::deque<Read> g_reads;
// Counts the calls of ScriptedRead, scripted or not. A test that expects no polling checks this
// for 0, which is stronger than finding that no box or scan followed.
int g_nReads = 0;

// The scanner keeps its state between the scripted reads (the window's own
// timers read it too): the last state, without the button.
Read g_last = { S_OK, 1, 0 };

// Takes the place of the window's status read through CDlgQorNelo::s_pfnReadAdfStatus. It hands
// out the front of g_reads, or g_last when the queue is empty. Both outputs are written even when
// hr is a failure, so a caller that ignored hr would see the scripted button.
HRESULT ScriptedRead(DEVINFO_EX*, int* pnState, int* pnButton)
{
    ++g_nReads;
    Read r = g_last;
    if (!g_reads.empty()) {
        r = g_reads.front();
        g_reads.pop_front();
        // State and hr stay, the button does not: after { S_OK, 0x41, 0 } each unscripted read
        // still says 0x41, while a press is seen exactly once. Keeping the button here would turn
        // one press into a new one at each later read.
        g_last = { r.hr, r.nState, 0 };
    }
    *pnState = r.nState;
    *pnButton = r.nButton;
    return r.hr;
}

// Messages got by the windows of the named classes made here.
struct Got { std::wstring cls; UINT msg; };
// In order of arrival and for the named classes together; the Got function below picks out one
// class. Clear it before a row that compares exact lists.
std::vector<Got> g_got;
// A settings window that closes on 1101.
bool g_settingsCloses = false;

// Notes messages from WM_USER upwards only, so the creation, paint and activation traffic of
// Windows stays out of the exact lists the tests compare. 1925 and 1926 lie above WM_USER (1024)
// and are therefore noted.
LRESULT CALLBACK NamedProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m >= WM_USER) {
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        g_got.push_back({ cls, m });
        // The window is gone before the handler returns, so a monitor that sent the message can
        // find out straight afterwards whether its OK closed the window. The message was noted
        // first, while the class name could still be read.
        if (m == WM_MSG_CLICKED_OK && g_settingsCloses) DestroyWindow(h);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// MakeNamed and Got use these same texts, and a class left out here makes CreateWindowExW fail.
// The last name belongs to none of the dialogs and serves as a window the monitor does not know by
// class.
const wchar_t* const kNamed[] = { L"DlgSystemSetTabClass", L"DlgScanConfirmClass", L"DlgScanProgressMainClass",
                                  L"DlgPreviewClass", L"DlgGetingSysInfoClass", L"DlgConnectProgressClass",
                                  L"DlgConnectClass", L"MonitorTestOther" };

void RegisterNamed()
{
    // Window classes last as long as the process, and registering a name a second time fails, so
    // later calls return at once.
    static bool done = false;
    if (done) return;
    done = true;
    for (const wchar_t* c : kNamed) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = NamedProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = c;
        RegisterClassW(&wc);
    }
}

// Makes a visible popup owned by hOwner. Windows destroys owned windows together with their owner,
// so whatever a test wants to know about them must be checked while the main window still runs.
// Callers that need the window in front wait for GetActiveWindow in a following step.
HWND MakeNamed(const wchar_t* cls, HWND hOwner, bool bActivate = true)
{
    HWND h = CreateWindowExW(0, cls, L"", WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 200, 120, hOwner, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (bActivate) {
        SetForegroundWindow(h);
        SetActiveWindow(h);
    }
    return h;
}

// From here on the plain name Got means this function, since it hides the struct of the same name
// in this namespace. Code below that needs the type has to write "struct Got" or use auto.
std::vector<UINT> Got(const wchar_t* cls)
{
    std::vector<UINT> v;
    for (const auto& g : g_got)
        if (g.cls == cls) v.push_back(g.msg);
    return v;
}

// The help code in force as each box was asked.
std::vector<int> g_helpCodes;
void BoxHook(const CMN_MSGBOX_RECORD*, void*)
{
    // g_nHelpMsgCode is a global that can have changed by the time a test looks, so it is taken at
    // the moment of the box. The entries run parallel to the recorded boxes, which is why both
    // lists are cleared together.
    g_helpCodes.push_back(g_nHelpMsgCode);
}

// The boxes since the last CmnSeamMsgBoxReset, oldest first. RunMain resets the record once the
// window is visible, so index 0 is the first box after start-up.
std::vector<CMN_MSGBOX_RECORD> Boxes()
{
    std::vector<CMN_MSGBOX_RECORD> v;
    for (int i = 0; i < CmnSeamMsgBoxGetCount(); ++i) {
        CMN_MSGBOX_RECORD r;
        CmnSeamMsgBoxGetRecord(i, &r);
        v.push_back(r);
    }
    return v;
}

// The string ids alone, for tests that compare the whole sequence of boxes at once. An empty list
// means that no box was asked.
std::vector<UINT> BoxIds()
{
    std::vector<UINT> v;
    for (const auto& r : Boxes()) v.push_back(r.nStringId);
    return v;
}


// The buffer starts zeroed, so a window without text gives an empty string. Texts beyond 255
// characters would be cut.
std::wstring WndText(HWND h)
{
    wchar_t sz[256] = {};
    GetWindowTextW(h, sz, 256);
    return sz;
}

// One piece of a scripted run: true means done, go on to the next; false means call it again at
// the next tick.
typedef std::function<bool(CDlgQorNelo&)> Step;

// Fixture for the tests below. SetUp puts the seams in place, Connect fills the app's model as if
// a scanner were connected, and RunMain shows the real main window and feeds it steps. Results are
// read from the recorded boxes, the noted messages, the model and the log file.
class Monitor : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = { sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES };
        InitCommonControlsEx(&icc);
        RegisterNamed();
    }

    void SetUp() override
    {
        // The log is a test result here: Scans and several tests search it for the Start and End
        // lines of the window's methods. A folder for this fixture keeps lines of other tests out
        // of those counts.
        m_dir = MakeTempFolder(L"monitor");
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        CmnSeamMsgBoxSetHook(BoxHook, nullptr);
        SYSTEMTIME st = { 2026, 12, 3, 16, 9, 0, 0, 0 };
        // The monitor's waiting times are measured on this clock, which the tests move by
        // CmnSeamAdvanceFakeClock. Fifteen minutes therefore pass in one call, and a slow machine
        // does not shift the two-second rule.
        CmnSeamUseFakeClock(1000000, &st);
        CmnSeamSetNetworkAlive(1);
        m_app.RegistClass(L"DlgQorNeloClass");
        m_app.m_nThreadID = GetCurrentThreadId();
        VtCfgGetCfgMgr(&g_CfgMgr);
        g_CfgMgr.LoadConfig(&g_Cfg);
        // Must come after LoadConfig and before the two changes below, because TearDown writes
        // this copy back to the shared store.
        m_savedCfg = g_Cfg;
        // With automatic connection off the window starts no search of its own that would change
        // the connection state a test has set. The values are saved as well, so that a later load
        // of the settings gives the same.
        g_Cfg.nAutoConnect = 0;
        g_Cfg.nNetworkWarning = 0;
        g_CfgMgr.SaveConfig(g_Cfg);
        CDlgQorNelo::s_pfnReadAdfStatus = ScriptedRead;
        g_reads.clear();
        g_nReads = 0;
        g_got.clear();
        g_helpCodes.clear();
        g_settingsCloses = false;
        // A press starts a scan only while this is set; the button test turns it off to show that.
        m_app.m_bNotifyState = TRUE;
    }

    void TearDown() override
    {
        // The stored settings are shared with the other tests of the prefix.
        g_CfgMgr.SaveConfig(m_savedCfg);
        // The read and the box hook work on globals of this file and the seams are process-wide,
        // so both are taken out before another fixture runs in the same process.
        CDlgQorNelo::s_pfnReadAdfStatus = nullptr;
        CmnSeamMsgBoxSetHook(nullptr, nullptr);
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetClock(nullptr);
        CmnSeamSetNetworkAlive(-1);
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
    }

    // A connected scanner record (no task: the model alone).
    void Connect(bool bMobile)
    {
        // The flag and the state are separate fields and both are needed: the flag stands for the
        // connection, while 3 is the state whose text is IDS_STATE_READY in the table of the
        // connection area test.
        m_app.m_bWifiConnect = TRUE;
        m_app.m_nConnectState = 3;
        ZeroMemory(&m_app.m_DevInfo, sizeof m_app.m_DevInfo);
        wcscpy(m_app.m_DevInfo.szProduct, bMobile ? L"Ro310" : L"Ro740");
        wcscpy(m_app.m_DevInfo.szModel, bMobile ? L"Veltrano Ro310" : L"Veltrano Ro740");
        wcscpy(m_app.m_DevInfo.szScannerName, bMobile ? L"Mobile 02" : L"Desk 01");
        m_app.m_DevInfo.dwIpAddress = 0x020012C6;
        // Zeroing wipes battery level and alarm too, so a test that wants either must set it after
        // calling Connect.
        ZeroMemory(&m_app.m_WifiStatus, sizeof m_app.m_WifiStatus);
        // Several tests call Connect again for each row. Flags left by a power-off or an idle
        // disconnect in one row would otherwise decide the next.
        m_app.m_bMobilePowerOff = m_app.m_bPowerOffNotified = m_app.m_bBatterySaveNotice = FALSE;
        m_app.m_bIdleMobile = m_app.m_bIdleDisconnect = FALSE;
        // The last read of an earlier row may have been a loss such as 0x41, which g_last would go
        // on repeating. Without this an unscripted read could end the new connection at once.
        g_last = { S_OK, 1, 0 };
    }

    // Runs the main window with the steps, one per 20 ms tick; a step returning
    // false runs again (60 s at most in all).
    void RunMain(std::vector<Step> steps, std::function<void(CDlgQorNelo&)> atEnd = nullptr)
    {
        // The before hook returns true to hold the steps back for this tick. Hidden window: wait.
        // First visible tick: prepare and wait once more. After that it returns false and the
        // steps run. The hooks hold this flag and atEnd by reference, so RunMainWindow must be
        // finished with them when it returns.
        bool started = false;
        MainRunHooks hooks;
        hooks.before = [&](CDlgQorNelo& dlg) {
            if (!IsWindowVisible(dlg.m_hWnd)) return true;
            if (started) return false;
            started = true;
            // Only the steps' ticks drive the monitor: the window's own
            // timers would, under load, take a held press between steps.
            ::KillTimer(dlg.m_hWnd, 103);
            ::KillTimer(dlg.m_hWnd, 104);
            // Start-up boxes are not the monitor's.
            CmnSeamMsgBoxReset();
            g_helpCodes.clear();
            // Which window is in front decides what a press does, so each run begins with the main
            // window there.
            SetForegroundWindow(dlg.m_hWnd);
            return true;
        };
        hooks.atEnd = [&](CDlgQorNelo& dlg) {
            if (atEnd) atEnd(dlg);
            return false;
        };
        RunMainWindow(m_app, steps, 60000, hooks);
    }

    // Counts the started scan commands by their log line, whether or not the scan then succeeds.
    // The count covers the whole log of the test, so a test that opens the window more than once
    // compares the difference to an earlier call.
    int Scans() const
    {
        wchar_t path[MAX_PATH];
        CmnGetLogFilePath(path, MAX_PATH);
        std::string log = ReadFile(path);
        int n = 0;
        // The ++p moves the search past the hit just found; without it find would return the same
        // position forever.
        for (size_t p = 0; (p = log.find("Start:CDlgQorNelo::OnBnClickedBtnScan", p)) != std::string::npos; ++p) ++n;
        return n;
    }

    // One step: script the reads, post the timer, done when the posts were handled.
    static Step Tick(UINT nTimer, std::vector<Read> reads = {}, DWORD dwAdvance = 0)
    {
        // Captures by value, because the step runs long after Tick has returned and its arguments
        // are gone.
        return [=](CDlgQorNelo& dlg) {
            // The clock moves before the timer message, so the press is judged at the new time. A
            // dwAdvance of 1500 means 1.5 s since the previous tick, not since the start of the
            // test.
            if (dwAdvance) CmnSeamAdvanceFakeClock(dwAdvance);
            // The reads are this tick's: what it does not take is not left for the window's own timers.
            g_reads.assign(reads.begin(), reads.end());
            // SendMessage returns only when the handler has finished, so the reads can be cleared
            // on the next line and the following step already sees the outcome.
            dlg.SendMessage(WM_TIMER, nTimer, 0);
            g_reads.clear();
            return true;
        };
    }
    // Wraps an action that needs one call and has nothing to wait for.
    static Step Do(std::function<void(CDlgQorNelo&)> f)
    {
        return [=](CDlgQorNelo& dlg) {
            f(dlg);
            return true;
        };
    }
    // The function runs again at each tick until it returns true, so expectations and side effects
    // belong behind its condition. A condition that never holds uses up the 60 s of the run.
    static Step Until(std::function<bool(CDlgQorNelo&)> f) { return f; }

    CQorNeloApp m_app;
    std::wstring m_dir;
    _NELOFW_CFG m_savedCfg = {};
};

// These four differ from each other only in the button value or in the added state bit 0x40; the
// low state bit 1 is set in each of them.
const Read kPress = { S_OK, 1, 1 };
const Read kLong = { S_OK, 1, 4 };
const Read kIdle = { S_OK, 1, 0 };
const Read kOff = { S_OK, 1 | 0x40, 0 };

// ---------------------------------------------------------------------------

TEST_F(Monitor, ButtonPressesFollowTheTwoSecondRule)
{
    Connect(false);
    std::vector<int> counts;
    // Appends the number of scans started so far. The same step is placed after each event, so
    // counts holds one entry per event in order.
    auto note = Do([&](CDlgQorNelo&) { counts.push_back(Scans()); });
    // On the fake clock the presses come at 0, 1.5, 3.0 and 5.5 s. The one at 3.0 s lies 3 s after
    // the counted press but only 1.5 s after the dropped one, so it is dropped too; the one at 5.5
    // s is 2.5 s after its predecessor and counts.
    RunMain({ Tick(103, { kPress }), note,
              // 1.5 s and 3 s: each press restarts the window, both are dropped.
              Tick(103, { kPress }, 1500), note, Tick(103, { kPress }, 1500), note,
              // A long press 2.5 s later counts.
              Tick(103, { kLong }, 2500), note,
              // Not in a state to notify: no scan, but the press is noted.
              Do([&](CDlgQorNelo&) { m_app.m_bNotifyState = FALSE; }), Tick(103, { kPress }, 5000), note,
              Do([&](CDlgQorNelo&) { m_app.m_bNotifyState = TRUE; }),
              // A press read by the link check is taken at the next tick of 103.
              Tick(104, { kPress }, 5000), note, Tick(103, { kIdle }), note,
              // A failed read is skipped.
              Tick(103, { { E_FAIL, 0, 1 } }, 5000), note });
    // Entry by entry: first press 1, two dropped presses 1 and 1, long press 2, press while not
    // notifying 2, press read by timer 104 still 2, next tick of 103 gives 3, failed read stays at
    // 3 although its button value is 1.
    EXPECT_EQ((std::vector<int>{ 1, 1, 1, 2, 2, 2, 3, 3 }), counts);
    // The scan command itself refuses here (this window has no received-file
    // queue); the monitor shows no box of its own.
    for (UINT id : BoxIds()) EXPECT_EQ(UINT(IDS_MSG_COMMUNICATION_FAILED), id);
}

TEST_F(Monitor, NothingIsPolledWithoutAConnectedProduct)
{
    // No Connect before the first two ticks, so they run without a connection. The later tick has
    // the connection flags set but an empty product name, which must stop the poll just the same.
    RunMain({ Tick(103, { kPress }), Tick(104, { kPress }),
              Do([&](CDlgQorNelo&) {
                  Connect(false);
                  m_app.m_DevInfo.szProduct[0] = 0;
              }),
              Tick(103, { kPress }) });
    // The check has to come before the read: a scripted press that was read and then ignored would
    // give 0 scans but not 0 reads.
    EXPECT_EQ(0, g_nReads);
    EXPECT_EQ(0, Scans());
}

// While a release runs the link is the task's: the loss it reads is no
// scanner event (it would clear the records the task and the list use).
TEST_F(Monitor, NothingIsPolledWhileAReleaseRuns)
{
    // Looks the export up in the library already loaded in this process; GetModuleHandleW loads
    // nothing. The assertion below stops the test before a null pointer would be called.
    auto gate = reinterpret_cast<void (*)(HANDLE)>(
        GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInSetReleaseGate"));
    ASSERT_TRUE(gate);
    // Manual reset and not signalled at first: the release is held until SetEvent, and the event
    // then stays open for any further wait.
    HANDLE hGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gate(hGate);
    BOOL bStarted = FALSE;
    RunMain({ Do([&](CDlgQorNelo&) {
                  Connect(false);
                  bStarted = m_app.DisconnectToScanner();
              }),
              Tick(103, { kOff }), Tick(104, { kOff }),
              Do([&](CDlgQorNelo&) { SetEvent(hGate); }),
              Until([&](CDlgQorNelo&) { return !m_app.IsConnectBusy(); }) });
    // Taken out before the handle is closed, so the library does not keep a gate that no longer
    // exists. The last step has already waited for the release to end.
    gate(nullptr);
    CloseHandle(hGate);
    // Without this the zero reads below would prove nothing, since a refused release leaves no
    // busy time to test.
    EXPECT_TRUE(bStarted);
    EXPECT_EQ(0, g_nReads);
    // The release's own end, not a loss: no box of the monitor.
    EXPECT_TRUE(BoxIds().empty());
}

// The window in front when the button is pressed, and what happens.
TEST_F(Monitor, PressSettlesTheWindowInFront)
{
    // One window class and the expected outcome of one press. When scanning is set, both scan
    // flags of the main window are raised for the row.
    struct Row {
        const wchar_t* cls;
        bool scanning;
        int scans;
        UINT got;        // the message that window gets (0 none)
        bool stays;      // the window is still there afterwards
    };
    // The settings window gets its OK but stays open here, so no scan follows. The confirmation
    // gets 1925 while a scan is on, and the press starts no second scan. Only the preview lets a
    // scan start while it stays in front; the other three windows make the press do nothing.
    const Row rows[] = {
        { L"DlgSystemSetTabClass", false, 0, WM_MSG_CLICKED_OK, true },
        { L"DlgScanConfirmClass", true, 0, 1925, true },
        { L"DlgScanProgressMainClass", true, 0, 0, true },
        { L"DlgPreviewClass", false, 1, 0, true },
        { L"DlgGetingSysInfoClass", false, 0, 0, true },
        { L"DlgConnectProgressClass", false, 0, 0, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf8(row.cls));
        Connect(false);
        g_got.clear();
        int before = Scans();
        HWND hWnd = nullptr;
        RunMain({ Do([&](CDlgQorNelo& dlg) {
                      dlg.m_bScanInProgress = row.scanning;
                      dlg.m_bScanCommand = row.scanning;
                      hWnd = MakeNamed(row.cls, dlg.m_hWnd);
                  }),
                  Until([&](CDlgQorNelo&) { return GetActiveWindow() == hWnd; }), Tick(103, { kPress }, 10000),
                  Do([&](CDlgQorNelo& dlg) {
                      // Checked inside the run, because the window is owned by the main window and
                      // would be destroyed with it, whatever the monitor did.
                      EXPECT_EQ(row.stays, IsWindow(hWnd) != FALSE);
                      if (IsWindow(hWnd)) DestroyWindow(hWnd);
                      dlg.m_bScanInProgress = FALSE;
                      dlg.m_bScanCommand = FALSE;
                  }) });
        EXPECT_EQ(row.scans, Scans() - before);
        std::vector<UINT> got = Got(row.cls);
        // The whole list is compared, so a second copy of the message or an unexpected other one
        // fails the row as well.
        EXPECT_EQ(row.got ? std::vector<UINT>{ row.got } : std::vector<UINT>{}, got);
    }

    // A window owned by the preview starts the scan; the preview stays.
    Connect(false);
    // The owner chain is child, preview, main window. The child has a class the monitor does not
    // know, yet it must be left alone because its owner is the preview.
    int before = Scans();
    HWND hPreview = nullptr, hChild = nullptr;
    RunMain({ Do([&](CDlgQorNelo& dlg) {
                  hPreview = MakeNamed(L"DlgPreviewClass", dlg.m_hWnd);
                  hChild = MakeNamed(L"MonitorTestOther", hPreview);
              }),
              Until([&](CDlgQorNelo&) { return GetActiveWindow() == hChild; }), Tick(103, { kPress }, 10000),
              Do([&](CDlgQorNelo&) {
                  EXPECT_TRUE(IsWindow(hPreview));
                  EXPECT_TRUE(IsWindow(hChild));
                  DestroyWindow(hChild);
                  DestroyWindow(hPreview);
              }) });
    EXPECT_EQ(1, Scans() - before);

    // The settings window that closes on its OK: then the scan.
    g_settingsCloses = true;
    // Same class and same press as the first row of the table. The only difference is that the
    // window is gone after its OK, and that turns 0 scans into 1.
    before = Scans();
    HWND hSettings = nullptr;
    RunMain({ Do([&](CDlgQorNelo& dlg) { hSettings = MakeNamed(L"DlgSystemSetTabClass", dlg.m_hWnd); }),
              Until([&](CDlgQorNelo&) { return GetActiveWindow() == hSettings; }), Tick(103, { kPress }, 10000) });
    EXPECT_EQ(1, Scans() - before);

    // During a scan without the confirmation the press does nothing at all.
    before = Scans();
    // Only the command flag is raised and the main window itself is in front, so the flag alone
    // has to stop the press.
    RunMain({ Do([&](CDlgQorNelo& dlg) { dlg.m_bScanCommand = TRUE; }), Tick(103, { kPress }, 10000),
              Do([&](CDlgQorNelo& dlg) { dlg.m_bScanCommand = FALSE; }) });
    EXPECT_EQ(0, Scans() - before);
}

// Uses a real dialog of the program in place of a window made here: the press must hide it, bring
// the main window forward and start one scan, all within the one timer message.
TEST_F(Monitor, PressEndsAnotherOfOurDialogsOnceThenScans)
{
    Connect(false);
    HWND hOurs = nullptr;
    int scansBefore = 0;
    // Posted, not sent: this step has to end so that the next one can find the dialog, and a sent
    // command would return only after the dialog had closed.
    RunMain({ Do([&](CDlgQorNelo& dlg) { dlg.PostMessage(WM_COMMAND, ID_HELP_VERSION); }),
              Until([&](CDlgQorNelo& dlg) {
                  HWND h = GetActiveWindow();
                  // Waits out the time before the dialog is up, when there is no active window,
                  // the main window is still active or the dialog is not yet visible.
                  if (!h || h == dlg.m_hWnd || !IsWindowVisible(h)) return false;
                  hOurs = h;
                  scansBefore = Scans();
                  return true;
              }),
              Tick(103, { kPress }, 10000),
              Do([&](CDlgQorNelo& dlg) {
                  // Hidden at once, the main window in front, and the scan ran.
                  EXPECT_FALSE(IsWindowVisible(hOurs));
                  // At this point the dialog is hidden but need not be destroyed yet. The last
                  // step waits for that, which lets the dialog's own code unwind.
                  EXPECT_EQ(dlg.m_hWnd, GetActiveWindow());
                  EXPECT_EQ(1, Scans() - scansBefore);
              }),
              Until([&](CDlgQorNelo&) { return !IsWindow(hOurs); }) });
}

// One way to lose the connection: what the polls read, in order, and the one box that must follow
// with its flags and help code. The timer of the last poll also decides which messages are
// checked.
struct EventRow {
    const char* name;
    bool mobile;
    std::vector<std::pair<UINT, Read>> polls;   // timer and what it reads; 105 posts the timer only
    UINT box;
    UINT flags;
    int help;
};

TEST_F(Monitor, ScannerEventsEndTheConnectionWithTheirMessage)
{
    const Read kSave = { S_OK, 1 | 0x800, 0 };
    const Read kAutoOff = { S_OK, 1 | 0x08, 0 };
    // Added state bits choose the message: 0x80 gives the setup tool box, while 0x100, 0x200 and
    // 0x400 share one warning. 0x40 gives the same text with an information icon and topmost. For
    // the mobile model 0x800 followed by 0x08 gives the power-off box with help code 15.
    const EventRow rows[] = {
        { "setup tool", false, { { 103, { S_OK, 1 | 0x80, 0 } } }, IDS_MSG_SETUP_TOOL_TOOK, MB_ICONWARNING | MB_SETFOREGROUND, 4 },
        { "mobile app", false, { { 103, { S_OK, 1 | 0x100, 0 } } }, IDS_MSG_DISCONNECTED, MB_ICONWARNING | MB_SETFOREGROUND, 2 },
        { "other computer", false, { { 103, { S_OK, 1 | 0x200, 0 } } }, IDS_MSG_DISCONNECTED, MB_ICONWARNING | MB_SETFOREGROUND, 2 },
        { "usb", false, { { 103, { S_OK, 1 | 0x400, 0 } } }, IDS_MSG_DISCONNECTED, MB_ICONWARNING | MB_SETFOREGROUND, 2 },
        { "desktop off", false, { { 103, kOff } }, IDS_MSG_DISCONNECTED, MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST, 2 },
        { "desktop off by 104", false, { { 104, kOff } }, IDS_MSG_DISCONNECTED, MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST, 2 },
        { "mobile battery save", true, { { 103, kSave }, { 103, kAutoOff } }, IDS_MSG_POWER_OFF, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND, 15 },
        { "mobile after 105", true, { { 103, kSave }, { 105, {} }, { 103, kOff } }, IDS_MSG_DISCONNECTED, MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST, 2 },
        // The library repeats 0x800 until the release: no new notice after timer 105.
        { "repeated notice", true, { { 103, kSave }, { 105, {} }, { 103, kSave }, { 104, kSave }, { 103, kOff } }, IDS_MSG_DISCONNECTED, MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST, 2 },
    };
    for (const EventRow& row : rows) {
        SCOPED_TRACE(row.name);
        Connect(row.mobile);
        g_got.clear();
        HWND hConfirm = nullptr, hList = nullptr;
        std::vector<Step> steps = { Do([&](CDlgQorNelo& dlg) {
            // Both windows exist only to note what the monitor tells them when the connection
            // ends, so they are not brought to the front.
            hConfirm = MakeNamed(L"DlgScanConfirmClass", dlg.m_hWnd, false);
            hList = MakeNamed(L"DlgConnectClass", dlg.m_hWnd, false);
        }) };
        for (const auto& p : row.polls) {
            // This row entry carries an empty Read that is not used: the timer message is sent
            // without a script and without moving the clock. The other polls each move the clock
            // by 1 s first.
            if (p.first == 105)
                steps.push_back(Do([](CDlgQorNelo& dlg) { dlg.SendMessage(WM_TIMER, 105, 0); }));
            else
                steps.push_back(Tick(p.first, { p.second }, 1000));
        }
        std::vector<UINT> stateText;
        steps.push_back(Do([&](CDlgQorNelo& dlg) {
            EXPECT_FALSE(m_app.m_bWifiConnect);
            EXPECT_EQ(0, m_app.m_nConnectState);
            EXPECT_EQ(Text(IDS_STATE_NONE), WndText(dlg.GetDlgItem(IDC_STATIC_CONNECT_STATE)->m_hWnd));
            DestroyWindow(hConfirm);
            DestroyWindow(hList);
        }));
        RunMain(steps);
        std::vector<CMN_MSGBOX_RECORD> boxes = Boxes();
        // Exactly one box also proves that the 0x800 notices show none themselves, even when
        // repeated. As an assertion it guards the index 0 used below.
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(row.box, boxes[0].nStringId);
        EXPECT_EQ(row.flags, boxes[0].uType);
        EXPECT_TRUE(boxes[0].bEx);
        ASSERT_EQ(1u, g_helpCodes.size());
        EXPECT_EQ(row.help, g_helpCodes[0]);
        // For the row that ends by timer 104 the messages to the two windows are not compared. For
        // the others the confirmation must get 1926 and the list its refresh, once each.
        bool byMonitor = row.polls.back().first == 103;
        if (byMonitor) {
            EXPECT_EQ((std::vector<UINT>{ 1926 }), Got(L"DlgScanConfirmClass"));
            EXPECT_EQ((std::vector<UINT>{ WM_CONNECT_LIST_REFRESH }), Got(L"DlgConnectClass"));
        }
    }

    // The temperature alarm of the mobile model.
    Connect(true);
    // Set after Connect, which zeroes the status. The read is the same 0x41 as for the desktop
    // model, but the alarm changes the box to the temperature message with help code 17 and
    // without MB_TOPMOST.
    m_app.m_WifiStatus.dwBatteryTempAlarm = 1;
    RunMain({ Tick(103, { kOff }) });
    EXPECT_EQ((std::vector<UINT>{ IDS_MSG_BATTERY_TEMPERATURE }), BoxIds());
    EXPECT_EQ(UINT(MB_ICONINFORMATION | MB_SETFOREGROUND), Boxes().at(0).uType);
    EXPECT_EQ(17, g_helpCodes.at(0));
    EXPECT_TRUE(m_app.m_bMobilePowerOff);
}

// Timer 104 takes a failed read as the loss of the link, whereas timer 103 skips one. The result
// is a single plain box owned by the main window with its own help topic, not the extended kind
// that the scanner events use.
TEST_F(Monitor, FailedStateReadOfTheLinkCheckReleasesSilently)
{
    Connect(false);
    HWND hMain = nullptr;
    RunMain({ Do([&](CDlgQorNelo& dlg) { hMain = dlg.m_hWnd; }), Tick(104, { { E_FAIL, 0, 0 } }),
              // During a scan command nothing is read.
              Do([&](CDlgQorNelo& dlg) {
                  // Connected afresh, because the first tick ended the connection. Otherwise zero
                  // reads would only show that nothing is polled while unconnected. The counter is
                  // reset as that tick did read.
                  Connect(false);
                  dlg.m_bScanCommand = TRUE;
                  g_nReads = 0;
              }),
              Tick(104, { kOff }), Do([&](CDlgQorNelo& dlg) {
                  EXPECT_EQ(0, g_nReads);
                  dlg.m_bScanCommand = FALSE;
                  m_app.m_bWifiConnect = FALSE;
              }) });
    std::vector<CMN_MSGBOX_RECORD> boxes = Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(UINT(IDS_MSG_DISCONNECTED), boxes[0].nStringId);
    EXPECT_EQ(hMain, boxes[0].hOwner);
    EXPECT_FALSE(boxes[0].bEx);
    EXPECT_TRUE(boxes[0].bHelp);
    EXPECT_STREQ(L"nelo_win_msg_11_009", boxes[0].szHelpTopic);
    EXPECT_STREQ(L"MSGBOX", boxes[0].szHelpKind);
}

// Sends the end notices of a connection attempt and of a release straight to the window, one row
// at a time in a single run, and compares the box each one shows.
TEST_F(Monitor, ConnectionResultsAndReleaseResultsShowTheirMessages)
{
    // A box of 0 means none may appear. An insert of nullptr is not compared, while an empty
    // string must really be empty. The help code is checked for connection results only.
    struct Row { UINT msg; DWORD result; LPARAM lParam; UINT box; const wchar_t* insert; int help; };
    // The same code can end differently: 0x80211005 shows a box with lParam 1 and none with 0, and
    // 0x80211008 reads as a wrong password after a connection attempt but gives the password tool
    // message after a release.
    const Row rows[] = {
        { WM_NOTIFY_CONN_END, 0x80211008, 1, IDS_MSG_WRONG_PASSWORD, L"", 0 },
        { WM_NOTIFY_CONN_END, 0x80211005, 1, IDS_MSG_CONNECT_FAILED, L"", 12 },
        { WM_NOTIFY_CONN_END, 0x80211005, 0, 0, nullptr, 0 },
        { WM_NOTIFY_DISCONN_END, 0, 0, 0, nullptr, 0 },
        { WM_NOTIFY_DISCONN_END, 2, 0, 0, nullptr, 0 },
        { WM_NOTIFY_DISCONN_END, 0x80211008, 0, IDS_MSG_PSWD_CHECK_TOOL, L"", 0 },
        { WM_NOTIFY_DISCONN_END, 0x80211001, 0, IDS_MSG_COMM_ERROR_NETWORK, L"80211001", 0 },
        { WM_NOTIFY_DISCONN_END, 0x80211003, 0, IDS_MSG_COMM_ERROR_PORT, L"80211003", 0 },
        { WM_NOTIFY_DISCONN_END, 0x8021100B, 0, IDS_MSG_WIFI_USB_BUSY, nullptr, 0 },
        { WM_NOTIFY_DISCONN_END, 0x80210005, 0, IDS_MSG_COMM_ERROR_POWER, L"80210005", 0 },
    };
    HWND hMain = nullptr;
    std::vector<Step> steps = { Do([&](CDlgQorNelo& dlg) { hMain = dlg.m_hWnd; }) };
    for (const Row& r : rows)
        steps.push_back(Do([r](CDlgQorNelo& dlg) {
            // The rows share one window, so the records are emptied here to let each row count
            // from zero.
            CmnSeamMsgBoxReset();
            g_helpCodes.clear();
            dlg.SendMessage(r.msg, r.result, r.lParam);
            std::vector<CMN_MSGBOX_RECORD> boxes = Boxes();
            SCOPED_TRACE(r.result);
            if (!r.box) {
                EXPECT_TRUE(boxes.empty());
                return;
            }
            // A failed assertion leaves only this lambda; the remaining rows still run as their
            // own steps.
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(r.box, boxes[0].nStringId);
            EXPECT_EQ(UINT(MB_ICONWARNING | MB_SETFOREGROUND), boxes[0].uType);
            if (r.insert) EXPECT_STREQ(r.insert, boxes[0].szInsert);
            if (r.msg == WM_NOTIFY_DISCONN_END) {
                EXPECT_EQ(dlg.m_hWnd, boxes[0].hOwner);
                EXPECT_FALSE(boxes[0].bHelp);
            } else {
                EXPECT_TRUE(boxes[0].bEx);
                EXPECT_EQ(r.help != 0, boxes[0].bHelp != FALSE);
                EXPECT_EQ(r.help, g_helpCodes.at(0));
            }
            // The insert holds bare hex digits, while the finished text shows them as
            // (0x80211001), so this also checks that the insert was put into the message.
            if (r.result == 0x80211001) EXPECT_NE(std::wstring::npos, std::wstring(boxes[0].szText).find(L"(0x80211001)"));
        }));
    RunMain(steps);
}

TEST_F(Monitor, ConnectionAreaFollowsTheModel)
{
    // Battery input and what the window must show: the index into m_hIconBattery, with -1 for a
    // hidden icon, and the text beside it.
    struct Row { DWORD level; DWORD flag; int icon; const wchar_t* text; };
    // Icon index into the window's ten icons (4081, 4086, 4082, 4087, ...), -1 hidden.
    const Row rows[] = {
        { 100, 0, 0, L"100%" }, { 100, 1, 1, L"100%" }, { 99, 0, 2, L"99%" }, { 70, 1, 3, L"70%" },
        { 69, 0, 4, L"69%" },   { 40, 0, 4, L"40%" },   { 39, 1, 7, L"39%" }, { 10, 0, 6, L"10%" },
        { 9, 0, 8, L"9%" },     { 0, 1, 9, L"0%" },     { 101, 0, 2, L"-%" }, { 255, 1, -1, L"-%" },
    };
    std::vector<Step> steps;
    for (const Row& r : rows)
        steps.push_back(Do([this, r](CDlgQorNelo& dlg) {
            SCOPED_TRACE(r.level);
            Connect(true);
            m_app.m_WifiStatus.dwBatteryValid = 1;
            m_app.m_WifiStatus.dwBatteryLevel = r.level;
            m_app.m_WifiStatus.dwBatteryFlag = r.flag;
            // Called directly, so the area is up to date when it returns and no timer takes part.
            dlg.UpdateUiByConnect();
            HWND hText = dlg.GetDlgItem(IDC_STATIC_BATTERY_TEXT)->m_hWnd;
            HWND hIcon = dlg.GetDlgItem(IDC_STATIC_BATTERY_ICON)->m_hWnd;
            EXPECT_TRUE(IsWindowVisible(hText));
            EXPECT_EQ(r.text, WndText(hText));
            EXPECT_EQ(r.icon >= 0, IsWindowVisible(hIcon) != FALSE);
            // The hidden case must skip this, since -1 is no index into the icon array.
            if (r.icon >= 0)
                EXPECT_EQ(reinterpret_cast<LRESULT>(dlg.m_hIconBattery[r.icon]), SendMessageW(hIcon, STM_GETICON, 0, 0));
            EXPECT_EQ(L"Mobile 02", WndText(dlg.GetDlgItem(IDC_STATIC_SCANNER_NAME)->m_hWnd));
            EXPECT_TRUE(IsWindowVisible(dlg.m_btnScan.m_hWnd));
            EXPECT_TRUE(dlg.m_btnScan.IsWindowEnabled());
            // MF_ENABLED is 0, so after masking with MF_GRAYED the comparison says "not greyed".
            EXPECT_EQ(UINT(MF_ENABLED), GetMenuState(dlg.m_menuMain, ID_TOOL_DISCONNECT, MF_BYCOMMAND) & MF_GRAYED);
        }));
    // Without a battery reading, and for the desktop model: no battery.
    steps.push_back(Do([this](CDlgQorNelo& dlg) {
        // Two separate reasons for no battery: the mobile model with an invalid reading, and the
        // desktop model with a valid one. The level of 50 would show as "50%" if either condition
        // were overlooked.
        for (bool mobile : { true, false }) {
            Connect(mobile);
            m_app.m_WifiStatus.dwBatteryValid = mobile ? 0 : 1;
            m_app.m_WifiStatus.dwBatteryLevel = 50;
            dlg.UpdateUiByConnect();
            EXPECT_FALSE(IsWindowVisible(dlg.GetDlgItem(IDC_STATIC_BATTERY_TEXT)->m_hWnd));
            EXPECT_FALSE(IsWindowVisible(dlg.GetDlgItem(IDC_STATIC_BATTERY_ICON)->m_hWnd));
        }
    }));
    // The state texts, and the name while not connected.
    steps.push_back(Do([this](CDlgQorNelo& dlg) {
        // Indexed by m_nConnectState. State 5 shows the same text as 0, and the text follows the
        // state alone: 3 reads as ready here although m_bWifiConnect is FALSE.
        const UINT texts[] = { IDS_STATE_NONE, IDS_STATE_SEARCHING, IDS_STATE_CONNECTING, IDS_STATE_READY,
                               IDS_STATE_SCANNING, IDS_STATE_NONE };
        m_app.m_bWifiConnect = FALSE;
        for (int autoConnect = 0; autoConnect < 2; ++autoConnect) {
            g_Cfg.nAutoConnect = autoConnect;
            for (int state = 0; state < 6; ++state) {
                SCOPED_TRACE(state);
                m_app.m_nConnectState = state;
                m_app.m_nConnectType = 0;
                dlg.UpdateUiByConnect();
                EXPECT_EQ(Text(texts[state]), WndText(dlg.GetDlgItem(IDC_STATIC_CONNECT_STATE)->m_hWnd));
                // Only a running search or attempt (states 1 and 2) with automatic connection on
                // gives IDS_CONNECT_NONE. The other ten combinations of the two loops give
                // IDS_CONNECT_OFF.
                UINT name = autoConnect && (state == 1 || state == 2) ? IDS_CONNECT_NONE : IDS_CONNECT_OFF;
                EXPECT_EQ(Text(name), WndText(dlg.GetDlgItem(IDC_STATIC_SCANNER_NAME)->m_hWnd));
                EXPECT_FALSE(IsWindowVisible(dlg.m_btnScan.m_hWnd));
                EXPECT_TRUE(IsWindowVisible(dlg.m_staticScanIcon.m_hWnd));
                EXPECT_EQ(UINT(MF_GRAYED), GetMenuState(dlg.m_menuMain, ID_TOOL_SCAN, MF_BYCOMMAND) & MF_GRAYED);
            }
        }
        g_Cfg.nAutoConnect = 0;
        m_app.m_nConnectState = 0;
    }));
    RunMain(steps);
}

TEST_F(Monitor, IdleMonitorDisconnectsAfterFifteenMinutes)
{
    // No: the release only; Yes: a forced search as well.
    for (int answer : { IDNO, IDYES }) {
        SCOPED_TRACE(answer);
        Connect(false);
        // The fake clock runs 600 s, restart, 600 s, then 300 s. After the second part 1200 s have
        // passed since the connection but only 600 s since the restart, so no box may appear. The
        // last part makes 900 s, which is fifteen minutes. The answer is queued first, as the box
        // takes it the moment it is asked.
        RunMain({ Do([answer](CDlgQorNelo& dlg) {
                      CmnSeamMsgBoxPushAnswer(answer);
                      dlg.SendMessage(WM_NOTIFY_CONN_END, 0, 1);
                  }),
                  // A restart in between: the count begins again.
                  Do([](CDlgQorNelo& dlg) { CmnSeamAdvanceFakeClock(600000); dlg.BeginMonitorConnectionIdle(); }),
                  Do([](CDlgQorNelo&) { CmnSeamAdvanceFakeClock(600000); }),
                  Until([](CDlgQorNelo&) {
                      // Not yet due: 600 s since the restart.
                      static int n = 0;
                      // The clock is fake but the monitor's thread runs in real time: 20 ticks of
                      // 20 ms give it about 0.4 s to react wrongly. The counter is reset because
                      // the loop over the answers comes through here twice.
                      if (++n < 20) return false;
                      n = 0;
                      EXPECT_TRUE(BoxIds().empty());
                      CmnSeamAdvanceFakeClock(300000);
                      return true;
                  }),
                  Until([this](CDlgQorNelo&) { return !BoxIds().empty() && !m_app.IsConnectBusy(); }) },
                [&](CDlgQorNelo& dlg) { dlg.StopAutoConnect(); });
        // Yes asks for a forced automatic connection.
        wchar_t path[MAX_PATH];
        CmnGetLogFilePath(path, MAX_PATH);
        std::string log = ReadFile(path);
        // Searching from the idle event leaves out earlier log lines. The log goes on through both
        // rounds and find stops at the first event, so IDNO has to come before IDYES: the other
        // way round, the No round would find the search that Yes had started.
        size_t p = log.find("Start:CDlgQorNelo::OnConnectIdleMax");
        ASSERT_NE(std::string::npos, p);
        EXPECT_EQ(answer == IDYES, log.find("End  :CDlgQorNelo::BeginAutoConnect", p) != std::string::npos);
        EXPECT_EQ((std::vector<UINT>{ IDS_MSG_IDLE_DISCONNECT }), BoxIds());
        EXPECT_EQ(UINT(MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND), Boxes().at(0).uType);
        EXPECT_EQ(3, g_helpCodes.at(0));
        EXPECT_FALSE(m_app.m_bWifiConnect);
        EXPECT_FALSE(m_app.m_bIdleDisconnect);
    }

    // After the mobile model's power-off: nothing.
    Connect(true);
    RunMain({ Do([](CDlgQorNelo& dlg) { dlg.SendMessage(WM_NOTIFY_CONN_END, 0, 1); }),
              Do([this](CDlgQorNelo&) {
                  // The clock jumps 1000 s, past the 900 s limit, so only this flag can keep the
                  // idle box away. The next step then waits 31 ticks to give the thread time.
                  m_app.m_bMobilePowerOff = TRUE;
                  CmnSeamAdvanceFakeClock(1000000);
              }),
              Until([](CDlgQorNelo&) {
                  static int n = 0;
                  return ++n > 30;
              }) });
    EXPECT_TRUE(BoxIds().empty());
    EXPECT_TRUE(m_app.m_bWifiConnect);
    m_app.m_bMobilePowerOff = FALSE;
}

TEST_F(Monitor, LowBatteryWarningWaitsForTheScanCommand)
{
    Connect(true);
    RunMain({ Do([](CDlgQorNelo& dlg) {
                  // A running scan command holds the warning back: the request is accepted, but
                  // its box may appear only once this flag is cleared.
                  dlg.m_bScanCommand = TRUE;
                  dlg.SendMessage(WM_LOW_BATTERY, 1, 0);
                  // A second request while one waits starts nothing more.
                  dlg.SendMessage(WM_LOW_BATTERY, 1, 0);
              }),
              Until([](CDlgQorNelo&) {
                  static int n = 0;
                  if (++n < 20) return false;
                  n = 0;
                  EXPECT_TRUE(BoxIds().empty());
                  return true;
              }),
              Do([](CDlgQorNelo& dlg) { dlg.m_bScanCommand = FALSE; }),
              Until([](CDlgQorNelo& dlg) { return !BoxIds().empty() && dlg.m_bLowBatteryIdle.load(); }),
              Do([](CDlgQorNelo& dlg) { dlg.SendMessage(WM_LOW_BATTERY, 1, 0); }),
              Until([](CDlgQorNelo&) { return BoxIds().size() == 2; }) });
    // Three requests, two boxes: the first waits and is shown, the second is dropped because one
    // is waiting, the third comes after m_bLowBatteryIdle is set again. Sending the third before
    // that flag would have it dropped too.
    EXPECT_EQ((std::vector<UINT>{ IDS_MSG_LOW_BATTERY, IDS_MSG_LOW_BATTERY }), BoxIds());
    EXPECT_EQ(UINT(MB_ICONWARNING | MB_SETFOREGROUND), Boxes().at(0).uType);
    EXPECT_EQ(14, g_helpCodes.at(0));
}

TEST_F(Monitor, CloseStopsBothThreadsAndIgnoresALateIdleDisconnect)
{
    Connect(true);
    std::vector<HANDLE> handles;
    RunMain({ Do([](CDlgQorNelo& dlg) {
                  dlg.m_bScanCommand = TRUE;   // the low-battery thread keeps waiting
                  dlg.SendMessage(WM_LOW_BATTERY, 1, 0);
                  dlg.BeginMonitorConnectionIdle();
              }),
              Do([&](CDlgQorNelo& dlg) {
                  // The list of threads is shared with the window's own code, so it is read under
                  // the window's lock.
                  EnterCriticalSection(&dlg.m_csMonitor);
                  for (HANDLE h : dlg.m_monitorThreads) {
                      HANDLE d = nullptr;
                      // The window may close its own handles when it ends. The duplicates stay
                      // valid afterwards, and SYNCHRONIZE is the one right needed to wait on them.
                      DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &d, SYNCHRONIZE, FALSE, 0);
                      handles.push_back(d);
                  }
                  LeaveCriticalSection(&dlg.m_csMonitor);
              }) },
            [](CDlgQorNelo& dlg) { dlg.m_bScanCommand = FALSE; });
    ASSERT_EQ(2u, handles.size());
    for (HANDLE h : handles) {
        // A timeout of 0 makes no allowance: both threads must have ended by the time RunMain
        // returned, not some time later.
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 0));
        CloseHandle(h);
    }
    // Neither the held low-battery warning nor the idle monitor may still ask a box while the
    // window closes.
    EXPECT_TRUE(BoxIds().empty());
    m_app.m_bWifiConnect = FALSE;
}

// Three messages that end the connection, each after a new Connect because the one before cleared
// it. WM_OS_SUSPEND with 1 shows a box; with 0, and for WM_CONNECT_TROUBLE, the count of boxes
// stays at 1.
TEST_F(Monitor, SuspendReleasesAndTroubleClears)
{
    Connect(false);
    RunMain({ Do([this](CDlgQorNelo& dlg) {
                  dlg.SendMessage(WM_OS_SUSPEND, 1, 0);
                  EXPECT_FALSE(m_app.m_bWifiConnect);
                  EXPECT_EQ((std::vector<UINT>{ IDS_MSG_DISCONNECTED }), BoxIds());
                  EXPECT_EQ(UINT(MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST), Boxes().at(0).uType);
                  Connect(false);
                  dlg.SendMessage(WM_OS_SUSPEND, 0, 0);
                  EXPECT_FALSE(m_app.m_bWifiConnect);
                  EXPECT_EQ(1u, BoxIds().size());
                  Connect(false);
                  dlg.SendMessage(WM_CONNECT_TROUBLE, 0, 0);
                  EXPECT_FALSE(m_app.m_bWifiConnect);
                  EXPECT_EQ(0, m_app.m_nConnectState);
                  EXPECT_EQ(1u, BoxIds().size());
              }) });
}


// A message box of the system owned by the main window: ended once, then the scan.
HWND g_hBoxOwner = nullptr;
// 0 until the box is asked, -1 while it is up, then the result of MessageBoxW, which is positive.
int g_nBoxResult = 0;
void CALLBACK ShowSystemBox(HWND, UINT, UINT_PTR id, DWORD)
{
    // First of all, because MessageBoxW runs a message loop of its own in which the repeating
    // timer would fire again and open another box.
    KillTimer(nullptr, id);
    g_nBoxResult = -1;
    g_nBoxResult = MessageBoxW(g_hBoxOwner, L"A question of the system", L"Box", MB_OK);
}

TEST_F(Monitor, PressEndsASystemMessageBoxOnceThenScans)
{
    Connect(false);
    HWND hBox = nullptr;
    int scansBefore = 0;
    g_nBoxResult = 0;
    RunMain({ Do([&](CDlgQorNelo& dlg) {
                  g_hBoxOwner = dlg.m_hWnd;
                  // A timer without a window opens the box from the message loop after this step
                  // has returned. Calling MessageBoxW here would block the step until the box
                  // closed. Windows chooses the id and passes it to the callback.
                  SetTimer(nullptr, 0, 10, ShowSystemBox);
              }),
              Until([&](CDlgQorNelo& dlg) {
                  HWND h = GetActiveWindow();
                  wchar_t cls[64] = {};
                  GetClassNameW(h, cls, 64);
                  // #32770 is the window class of system dialogs and message boxes. The class
                  // buffer is zeroed, so the comparison holds even when there is no active window.
                  if (!h || wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(h)) return false;
                  EXPECT_EQ(dlg.m_hWnd, GetWindow(h, GW_OWNER));
                  hBox = h;
                  scansBefore = Scans();
                  return true;
              }),
              Tick(103, { kPress }, 10000),
              Do([&](CDlgQorNelo& dlg) {
                  EXPECT_FALSE(IsWindowVisible(hBox));
                  EXPECT_EQ(dlg.m_hWnd, GetActiveWindow());
                  EXPECT_EQ(1, Scans() - scansBefore);
              }),
              Until([&](CDlgQorNelo&) { return g_nBoxResult > 0; }) });
    // The box has only an OK button, so this result shows that the press ended it and not a click.
    // The step before has waited for MessageBoxW to return.
    EXPECT_EQ(IDCANCEL, g_nBoxResult);
    EXPECT_FALSE(IsWindow(hBox));
}

// Menu 210 of the connect button: disconnect only while connected; no list
// while an attempt of a connection task is in flight, and 5031 does nothing then.
TEST_F(Monitor, ConnectMenuOffersWhatTheStateAllows)
{
    auto hold = reinterpret_cast<void (*)(BOOL)>(GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInHoldCreate"));
    ASSERT_NE(nullptr, hold);
    // connect and disconnect are the expected grey bits of the two menu items, with MF_ENABLED
    // being 0.
    struct Row { const char* name; bool connected; bool attempt; UINT connect; UINT disconnect; };
    const Row rows[] = {
        { "not connected", false, false, MF_ENABLED, MF_GRAYED },
        { "connected", true, false, MF_ENABLED, MF_ENABLED },
        { "attempt in flight", false, true, MF_GRAYED, MF_GRAYED },
    };
    // Declared outside the loop so that the record handed to ConnectToScanner by pointer outlives
    // the run that uses it.
    DEVINFO_EX dev = {};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.connected) Connect(false);
        else m_app.m_bWifiConnect = FALSE;
        // 99 cannot come out of a state masked with MF_GRAYED, so it shows up in the checks below
        // if the menu was never read.
        UINT shownConnect = 99, shownDisconnect = 99;
        RunMain({ Do([&](CDlgQorNelo& dlg) {
                      if (row.attempt) {
                          // Set before the connection starts; otherwise the attempt could be over
                          // before the menu opens.
                          hold(TRUE);
                          dev = {};
                          dev.dwSize = sizeof dev;
                          wcscpy(dev.szModel, L"Veltrano Ro740");
                          wcscpy(dev.szPassword, L"secret");
                          dev.dwIpAddress = 0x030012C6;
                          EXPECT_TRUE(m_app.ConnectToScanner(&dev, 1));
                      }
                      // Posted because an open popup menu keeps its own message loop: a sent click
                      // would come back only after the menu had closed, and the next step could
                      // not look at it.
                      dlg.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT, BN_CLICKED),
                                      reinterpret_cast<LPARAM>(dlg.m_btnConnect.m_hWnd));
                  }),
                  Until([&](CDlgQorNelo& dlg) {
                      // #32768 is the system's class for popup menus. The menu handle is then
                      // asked from that window, since the test has no other access to it.
                      HWND hMenuWnd = FindWindowW(L"#32768", nullptr);
                      if (!hMenuWnd || !IsWindowVisible(hMenuWnd)) return false;
                      HMENU hMenu = reinterpret_cast<HMENU>(SendMessageW(hMenuWnd, MN_GETHMENU, 0, 0));
                      if (!hMenu) return false;
                      shownConnect = GetMenuState(hMenu, ID_TOOL_CONNECT, MF_BYCOMMAND) & MF_GRAYED;
                      shownDisconnect = GetMenuState(hMenu, ID_TOOL_DISCONNECT, MF_BYCOMMAND) & MF_GRAYED;
                      // The main menu must offer the same as the popup, so the two cannot drift
                      // apart.
                      EXPECT_EQ(shownConnect, GetMenuState(dlg.m_menuMain, ID_TOOL_CONNECT, MF_BYCOMMAND) & MF_GRAYED);
                      EXPECT_EQ(shownDisconnect, GetMenuState(dlg.m_menuMain, ID_TOOL_DISCONNECT, MF_BYCOMMAND) & MF_GRAYED);
                      // Closes the menu of the calling thread. The steps run on the window's
                      // thread, inside the menu's loop, so this reaches the right menu and the run
                      // can go on.
                      EndMenu();
                      return true;
                  }),
                  Do([&](CDlgQorNelo& dlg) {
                      if (!row.attempt) return;
                      // The list is refused while the attempt is out.
                      dlg.SendMessage(WM_COMMAND, ID_TOOL_CONNECT, 0);
                      // The command was sent, so a list would have been created by now. Only after
                      // this check is the attempt let go, and the last step waits for it to end.
                      EXPECT_EQ(nullptr, dlg.m_pDlgConnect);
                      hold(FALSE);
                  }),
                  Until([this](CDlgQorNelo&) { return !m_app.IsConnectBusy(); }) });
        // Repeated for a run that ended before its step could let go, so the next row does not
        // begin with a held library.
        hold(FALSE);
        EXPECT_EQ(row.connect, shownConnect);
        EXPECT_EQ(row.disconnect, shownDisconnect);
        if (row.attempt) {
            wchar_t path[MAX_PATH];
            CmnGetLogFilePath(path, MAX_PATH);
            EXPECT_NE(std::string::npos, ReadFile(path).find("End  :CDlgQorNelo::OnConnect a connection attempt runs"));
        }
    }
    m_app.m_bWifiConnect = FALSE;
}

}  // namespace
