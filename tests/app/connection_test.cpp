// The main window's automatic connection and the application object's
// connection operations beside the scanner library's stand-in (no scanner
// answers a search; a create gives QOR_VTCTL_CREATE_RESULT): the search
// timers, the choice and its refusals, the network warning, disconnects,
// the battery warning, a task waiting for a password when the window closes.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "app_test_util.h"

using namespace apptest;

namespace {

struct Sent { UINT message; WPARAM wParam; LPARAM lParam; };
std::vector<Sent> g_sent;
HHOOK g_hHook = nullptr;

// Every connection message the main window gets, sent or posted.
LRESULT CALLBACK CallWndProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* p = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION) {
        wchar_t cls[64] = {};
        GetClassNameW(p->hwnd, cls, 64);
        if (wcscmp(cls, L"DlgQorNeloClass") == 0 &&
            (p->message == WM_NOTIFY_CONN_END || p->message == WM_NOTIFY_DISCONN_END || p->message == WM_LOW_BATTERY))
            g_sent.push_back({ p->message, p->wParam, p->lParam });
    }
    return CallNextHookEx(g_hHook, nCode, wParam, lParam);
}

int CountSent(UINT message)
{
    return static_cast<int>(std::count_if(g_sent.begin(), g_sent.end(), [&](const Sent& s) { return s.message == message; }));
}

DEVINFO_EX Record(DWORD ip, int state, const wchar_t* model = L"Veltrano Ro740", BYTE macLast = 2)
{
    DEVINFO_EX d = {};
    d.dwSize = sizeof d;
    d.dwIpAddress = ip;
    d.dwState = static_cast<DWORD>(state);
    wcscpy(d.szModel, model);
    wcscpy(d.szScannerName, L"Scanner");
    const BYTE mac[6] = { 0x02, 0x00, 0x5e, 0x00, 0x01, macLast };
    memcpy(d.abMacAddress, mac, 6);
    return d;
}

class Connection : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = { sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES };
        InitCommonControlsEx(&icc);
    }
    void SetUp() override
    {
        for (const wchar_t* cls : { L"DlgQorNeloClass", L"DlgConnectClass", L"DlgConnectProgressClass" })
            m_app.RegistClass(cls);
        m_dir = MakeTempFolder(L"conn");
        m_record = m_dir + L"vtctl.txt";
        SetEnvironmentVariableW(L"QOR_VTCTL_RECORD", m_record.c_str());
        SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", nullptr);
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
        CmnSeamSetNetworkAlive(1);
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        SYSTEMTIME st = { 2026, 12, 3, 16, 9, 0, 0, 0 };
        CmnSeamUseFakeClock(1000000, &st);
        m_app.m_nThreadID = GetCurrentThreadId();
        g_Cfg = _NELOFW_CFG();
        g_CfgMgr.LoadConfig(&g_Cfg);
        m_storedCfg = g_Cfg;
        // The main window loads the stored settings again when it starts.
        g_Cfg.nAutoConnect = 0;
        g_Cfg.nNetworkWarning = 1;
        g_CfgMgr.SaveConfig(g_Cfg);
        g_sent.clear();
        g_hHook = SetWindowsHookExW(WH_CALLWNDPROC, CallWndProc, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        // The other tests find the settings as they were.
        g_CfgMgr.SaveConfig(m_storedCfg);
        g_Cfg = m_storedCfg;
        UnhookWindowsHookEx(g_hHook);
        SetEnvironmentVariableW(L"QOR_VTCTL_RECORD", nullptr);
        SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", nullptr);
        CmnSeamSetClock(nullptr);
        CmnSeamSetNetworkAlive(-1);
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
        g_nHelpMsgCode = 0;
    }

    // Runs the main window with the steps one per 20 ms tick; a step that
    // returns false is run again on the next tick. The window closes after the
    // last step; the tasks are joined afterwards.
    void RunMain(std::vector<std::function<bool(CDlgQorNelo&)>> steps)
    {
        CDlgQorNelo* pDlg = new CDlgQorNelo;
        m_app.m_pDlgMain = pDlg;
        m_app.m_pMainWnd = pDlg;
        size_t next = 0;
        TimerDriver driver([&]() {
            if (!pDlg->m_hWnd || !IsWindowVisible(pDlg->m_hWnd)) return false;
            if (next < steps.size()) {
                if (steps[next](*pDlg)) ++next;
                return false;
            }
            PostMessageW(pDlg->m_hWnd, WM_CLOSE, 0, 0);
            return true;
        });
        pDlg->DoModal();
        EXPECT_EQ(steps.size(), next) << "the main window closed before every step ran";
        // A task may still send to the window's thread while it ends.
        m_app.JoinQueueThreads();
        m_app.m_pDlgMain = nullptr;
        m_app.m_pMainWnd = nullptr;
        delete pDlg;
    }

    std::vector<std::string> Recorded(const char* prefix = "") const
    {
        std::vector<std::string> out;
        for (const std::string& l : Lines(ReadFile(m_record)))
            if (l.compare(0, strlen(prefix), prefix) == 0) out.push_back(l);
        return out;
    }
    std::string Log() const
    {
        wchar_t path[MAX_PATH];
        CmnGetLogFilePath(path, MAX_PATH);
        return ReadFile(path);
    }
    std::vector<CMN_MSGBOX_RECORD> Boxes() const
    {
        std::vector<CMN_MSGBOX_RECORD> v(CmnSeamMsgBoxGetCount());
        for (size_t i = 0; i < v.size(); ++i) CmnSeamMsgBoxGetRecord(static_cast<int>(i), &v[i]);
        return v;
    }

    std::wstring m_dir, m_record;
    _NELOFW_CFG m_storedCfg = {};
    CQorNeloApp m_app;
};

void Tick(CDlgQorNelo& dlg, UINT id) { dlg.SendMessage(WM_TIMER, id, 0); }

TEST_F(Connection, NoScannerMeansTwelveRequestsThenNotFound)
{
    for (int answer : { IDCANCEL, IDRETRY }) {
        CmnSeamMsgBoxReset();
        CmnSeamMsgBoxPushAnswer(answer);
        DeleteFileW(m_record.c_str());
        int statesSeen = 0;
        RunMain({ [&](CDlgQorNelo& dlg) {
            EXPECT_TRUE(dlg.BeginAutoConnect(TRUE));
            EXPECT_EQ(1, m_app.m_nConnectState);
            EXPECT_EQ(0, m_app.m_nConnectType);
            // Each request is followed by up to five polls.
            for (int send = 1; send < 12; ++send) {
                for (int poll = 0; poll < 5; ++poll) Tick(dlg, TIMER_SEARCH_RESPONSE);
                Tick(dlg, TIMER_SEARCH_REQUEST);
                if (send < 11) statesSeen += m_app.m_nConnectState == 1;
            }
            return true;
        } });
        EXPECT_EQ(10, statesSeen);
        EXPECT_EQ(12u, Recorded("VtCtlSearchScannerExN").size() - (answer == IDRETRY ? 1 : 0));
        EXPECT_EQ(55u, Recorded("VtCtlGetSearchScannerExN").size());
        std::vector<CMN_MSGBOX_RECORD> boxes = Boxes();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(9011u, boxes[0].nStringId);
        EXPECT_EQ(UINT(MB_RETRYCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND), boxes[0].uType);
        EXPECT_EQ(nullptr, boxes[0].hOwner);
        EXPECT_EQ(0, g_nHelpMsgCode);
        // Retry searches again from the start.
        EXPECT_EQ(answer == IDRETRY ? 1 : 0, m_app.m_nConnectState);
    }
}

TEST_F(Connection, SettingOffSearchesOnlyWhenForced)
{
    RunMain({ [&](CDlgQorNelo& dlg) {
        // The start-up handler has run: no search.
        EXPECT_TRUE(Recorded("VtCtlSearchScannerExN").empty());
        EXPECT_TRUE(dlg.BeginAutoConnect(FALSE));
        EXPECT_TRUE(Recorded("VtCtlSearchScannerExN").empty());
        EXPECT_TRUE(dlg.BeginAutoConnect(TRUE));
        EXPECT_EQ(1u, Recorded("VtCtlSearchScannerExN").size());
        EXPECT_NE(0u, dlg.m_nTimerAutoSearch);
        EXPECT_NE(0u, dlg.m_nTimerAutoSearchPoll);
        dlg.StopAutoConnect();
        EXPECT_EQ(0u, dlg.m_nTimerAutoSearch);
        EXPECT_EQ(0, m_app.m_nConnectState);
        return true;
    } });
    g_Cfg.nAutoConnect = 1;
    g_CfgMgr.SaveConfig(g_Cfg);
    DeleteFileW(m_record.c_str());
    RunMain({ [&](CDlgQorNelo&) { return !Recorded("VtCtlSearchScannerExN").empty(); } });
}

TEST_F(Connection, NetworkDownWarnsWithTheCheckBoxAndSavesItsState)
{
    CmnSeamSetNetworkAlive(0);
    CmnSeamMsgBoxTestMode(FALSE);
    g_Cfg.nAutoConnect = 1;
    g_CfgMgr.SaveConfig(g_Cfg);
    int helpCodeWhileShown = -1;
    // The real box, shown by the start-up handler: tick its check box, then OK.
    RunMain({ [&](CDlgQorNelo&) {
        HWND hBox = FindThreadDialogWith(IDC_MSGBOX_CHECK);
        if (!hBox) return false;
        helpCodeWhileShown = g_nHelpMsgCode;
        SendMessageW(GetDlgItem(hBox, IDC_MSGBOX_CHECK), BM_CLICK, 0, 0);
        PostMessageW(hBox, WM_COMMAND, IDOK, 0);
        return true;
    } });
    EXPECT_EQ(1, helpCodeWhileShown);
    EXPECT_EQ(0, g_nHelpMsgCode);
    EXPECT_EQ(0, g_Cfg.nNetworkWarning);
    _NELOFW_CFG stored = {};
    g_CfgMgr.LoadConfig(&stored);
    EXPECT_EQ(0, stored.nNetworkWarning);
    EXPECT_EQ(0, m_app.m_nConnectState);
    EXPECT_TRUE(Recorded("VtCtlSearchScannerExN").empty());
    EXPECT_NE(std::string::npos, Log().find("Error:CDlgQorNelo::BeginAutoConnect CmnIsNetworkAlive() = FALSE"));
}

TEST_F(Connection, FoundListKeepsOneRecordPerAddressAndAtMostOneHundred)
{
    RunMain({ [&](CDlgQorNelo& dlg) {
        std::vector<DEVINFO_EX> list;
        list.push_back(Record(0x0200A8C0, 1));
        list.push_back(Record(0x0200A8C0, 1, L"Veltrano Ro310"));   // the same scanner on a second network
        for (DWORD i = 0; i < 100; ++i) list.push_back(Record(0x0A00000A + (i << 24), 1));
        dlg.CreateDevList(list.data(), 2);
        EXPECT_EQ(1, dlg.m_nDevCount);
        EXPECT_STREQ(L"Veltrano Ro740", dlg.m_DevList[0].szModel);
        dlg.CreateDevList(list.data() + 2, 100);
        EXPECT_EQ(100, dlg.m_nDevCount);
        EXPECT_EQ(list[100].dwIpAddress, dlg.m_DevList[99].dwIpAddress);
        return true;
    } });
}

TEST_F(Connection, StatesThatCannotBeConnectedShowTheirReason)
{
    struct Case { int state; BOOL connected; BOOL allowed; UINT id; bool owned; int helpCode; };
    const Case cases[] = {
        { 1, FALSE, TRUE, 0, false, 0 },     { 10, FALSE, TRUE, 0, false, 0 },
        { 2, FALSE, FALSE, 9076, false, 6 }, { 2, TRUE, TRUE, 0, false, 0 },
        { 5, FALSE, FALSE, 2024, true, 0 },  { 5, TRUE, FALSE, 2024, true, 0 },
        { 8, FALSE, FALSE, 9075, false, 8 }, { 9, FALSE, FALSE, 9083, false, 13 },
    };
    RunMain({ [&](CDlgQorNelo& dlg) {
        for (const Case& c : cases) {
            CmnSeamMsgBoxReset();
            m_app.m_bWifiConnect = c.connected;
            EXPECT_EQ(c.allowed, dlg.CanDoScan(c.state)) << c.state;
            std::vector<CMN_MSGBOX_RECORD> boxes = Boxes();
            if (!c.id) {
                EXPECT_TRUE(boxes.empty()) << c.state;
                continue;
            }
            EXPECT_EQ(1u, boxes.size()) << c.state;
            if (boxes.size() != 1) continue;
            EXPECT_EQ(c.id, boxes[0].nStringId);
            EXPECT_EQ(UINT(MB_ICONWARNING | MB_SETFOREGROUND), boxes[0].uType);
            EXPECT_EQ(c.owned ? dlg.m_hWnd : nullptr, boxes[0].hOwner) << c.state;
            EXPECT_EQ(c.helpCode != 0, !!boxes[0].bHelp) << c.state;
            EXPECT_EQ(0, g_nHelpMsgCode);
        }
        m_app.m_bWifiConnect = FALSE;
        return true;
    } });
}

TEST_F(Connection, NetworkDownDisconnectSendsNoReleaseButEnds)
{
    RunMain({ [&](CDlgQorNelo&) {
        m_app.m_bWifiConnect = TRUE;
        m_app.m_nConnectState = 3;
        m_app.m_DevInfo = Record(0x0200A8C0, 10);
        CmnSeamSetNetworkAlive(0);
        EXPECT_TRUE(m_app.DisconnectToScanner());
        return true;
    }, [&](CDlgQorNelo&) { return CountSent(WM_NOTIFY_DISCONN_END) == 1; } });
    EXPECT_TRUE(Recorded("VtCtlReleaseDeviceExN").empty());
    ASSERT_EQ(1, CountSent(WM_NOTIFY_DISCONN_END));
    EXPECT_EQ(0u, g_sent.back().wParam);
    EXPECT_FALSE(m_app.m_bWifiConnect);
    EXPECT_EQ(0, m_app.m_nConnectState);
    EXPECT_EQ(0u, m_app.m_DevInfo.dwIpAddress);
    EXPECT_FALSE(m_app.DisconnectToScanner());
    EXPECT_NE(std::string::npos, Log().find("Error:CQorNeloApp::DisconnectToScanner !this->m_bWifiConnect"));
}

TEST_F(Connection, LowBatteryIsAnnouncedOncePerLowPeriod)
{
    RunMain({ [&](CDlgQorNelo&) {
        m_app.m_bWifiConnect = TRUE;
        m_app.m_DevInfo = Record(0x0200A8C0, 10, L"Veltrano Ro310");
        struct Reading { DWORD level; DWORD flag; };
        const Reading readings[] = { { 9, 0 }, { 9, 0 }, { 11, 0 }, { 9, 0 }, { 9, 1 }, { 9, 0 } };
        for (const Reading& r : readings) {
            m_app.m_WifiStatus.dwBatteryValid = 1;
            m_app.m_WifiStatus.dwBatteryFlag = r.flag;
            m_app.m_WifiStatus.dwBatteryLevel = r.level;
            m_app.CheckBatteryPower();
        }
        // The desktop model has no battery warning.
        m_app.m_bLowBatteryNotified = FALSE;
        wcscpy(m_app.m_DevInfo.szModel, L"Veltrano Ro740");
        m_app.CheckBatteryPower();
        m_app.m_bWifiConnect = FALSE;
        return true;
    } });
    EXPECT_EQ(3, CountSent(WM_LOW_BATTERY));
    for (const Sent& s : g_sent) EXPECT_EQ(1u, s.wParam);
}

TEST_F(Connection, ClosingTheMainWindowAnswersAWaitingTask)
{
    // The reserve is refused for its password; the task asks the main window,
    // which is destroyed while the question is up.
    SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", L"80211008");
    DEVINFO_EX dev = Record(0x0200A8C0, 1);
    wcscpy(dev.szPassword, L"typed");
    bool asked = false;
    RunMain({ [&](CDlgQorNelo&) {
        EXPECT_TRUE(m_app.ConnectToScanner(&dev, 0));
        return true;
    }, [&](CDlgQorNelo&) {
        // The question is up on this thread: close the main window under it.
        HWND hPswd = FindThreadDialogWith(IDC_EDT_PSWD);
        if (!hPswd) return false;
        asked = true;
        EXPECT_EQ(m_app.m_pDlgMain->m_hWnd, GetWindow(hPswd, GW_OWNER));
        // No 9016 before it: the password came from the caller, not the history.
        std::vector<CMN_MSGBOX_RECORD> boxes = Boxes();
        EXPECT_EQ(1u, boxes.size());
        if (!boxes.empty()) EXPECT_EQ(9016u, boxes[0].nStringId);
        DestroyWindow(m_app.m_pDlgMain->m_hWnd);
        return true;
    } });
    EXPECT_TRUE(asked);
    EXPECT_FALSE(m_app.IsConnectBusy());
    EXPECT_EQ(0, m_app.m_nConnectState);
    EXPECT_EQ(0, CountSent(WM_NOTIFY_CONN_END));
    EXPECT_EQ(0, dev.szPassword[0]);
    const DEVINFO_EX zero = {};
    EXPECT_EQ(0, memcmp(zero.szPassword, m_app.m_DevInfo.szPassword, sizeof zero.szPassword));

    // A task that asks after the main window is gone ends at once.
    SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", L"80211008");
    m_app.m_nConnectType = 0;
    wcscpy(dev.szPassword, L"typed");
    EXPECT_TRUE(m_app.ConnectToScanner(&dev, 0));
    m_app.JoinQueueThreads();
    EXPECT_FALSE(m_app.IsConnectBusy());
    EXPECT_EQ(0, m_app.m_nConnectState);
}

}  // namespace

namespace {
TEST_F(Connection, WrongPasswordFromTheListWithoutItsDialogEndsTheAttempt)
{
    SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", L"80211008");
    DEVINFO_EX dev = Record(0x0200A8C0, 1);
    wcscpy(dev.szPassword, L"typed");
    RunMain({ [&](CDlgQorNelo&) {
        EXPECT_TRUE(m_app.ConnectToScanner(&dev, 1));
        return true;
    }, [&](CDlgQorNelo&) { return !m_app.IsConnectBusy(); } });
    EXPECT_EQ(0, m_app.m_nConnectState);
    EXPECT_EQ(0, CountSent(WM_NOTIFY_CONN_END));
    EXPECT_EQ(0, dev.szPassword[0]);
    // Nothing waits for a reconnect any more.
    EXPECT_FALSE(m_app.ReconnectToScanner(&dev));
}
}  // namespace

namespace {
// A suspend or a console disconnect while a connection task's create is in
// flight: the attempt is cut short, the scanner it reserved is released, and
// nothing is left connected (before, the task marked a cleared record
// connected and the reservation stayed).
TEST_F(Connection, SuspendDuringAnAttemptReleasesWhatItsTaskReserved)
{
    auto hold = reinterpret_cast<void (*)(BOOL)>(GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInHoldCreate"));
    ASSERT_NE(nullptr, hold);
    struct Case { const char* what; UINT msg; WPARAM wParam; int type; };
    const Case cases[] = {
        { "system suspend, automatic connection", WM_POWERBROADCAST, PBT_APMSUSPEND, 0 },
        { "console disconnect, from the list", WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 1 },
        { "the main window's suspend message", WM_OS_SUSPEND, 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", L"0");
        DeleteFileW(m_record.c_str());
        g_sent.clear();
        DEVINFO_EX dev = Record(0x0200A8C0, 1);
        wcscpy(dev.szPassword, L"typed");
        hold(TRUE);
        RunMain({ [&](CDlgQorNelo&) {
                      EXPECT_TRUE(m_app.ConnectToScanner(&dev, c.type));
                      return true;
                  },
                  // The task has given up any earlier reservation: its create waits at the gate.
                  [&](CDlgQorNelo&) { return !Recorded("VtCtlReleaseDeviceExN").empty(); },
                  [&](CDlgQorNelo& dlg) {
                      dlg.SendMessage(c.msg, c.wParam, 0);
                      hold(FALSE);
                      return true;
                  },
                  [&](CDlgQorNelo&) { return !m_app.IsConnectBusy(); } });
        hold(FALSE);
        EXPECT_FALSE(m_app.m_bWifiConnect);
        EXPECT_EQ(0, m_app.m_nConnectState);
        EXPECT_EQ(0u, m_app.m_DevInfo.dwIpAddress);
        // The create went through; the scanner it reserved was released after it.
        std::vector<std::string> calls = Recorded("VtCtl");
        auto create = std::find(calls.begin(), calls.end(), "VtCtlCreateDeviceExN");
        ASSERT_NE(calls.end(), create);
        EXPECT_NE(calls.end(), std::find_if(create, calls.end(), [](const std::string& l) {
            return l.rfind("VtCtlReleaseDeviceExN mode=1", 0) == 0 && l.find("ip=0x0200a8c0") != std::string::npos;
        }));
        // The attempt ends with its result: cancelled.
        ASSERT_EQ(1, CountSent(WM_NOTIFY_CONN_END));
        EXPECT_EQ(static_cast<DWORD>(QNN_E_CANCELLED), static_cast<DWORD>(g_sent.back().wParam));
        EXPECT_EQ(0, dev.szPassword[0]);
        m_app.m_bWifiConnect = FALSE;
        m_app.m_nConnectState = 0;
    }
}

// Connection and disconnect tasks and the idle monitor each start a thread;
// the handles of those that ended are not kept.
TEST_F(Connection, EndedTasksLeaveNoHandlesBehind)
{
    SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", L"0");
    DEVINFO_EX dev = Record(0x0200A8C0, 1);
    ULONG counts[2] = {};
    int cycle = 0;
    const int kWarmUp = 3, kCycles = 30;
    std::vector<std::function<bool(CDlgQorNelo&)>> steps;
    for (int i = 0; i < kCycles; ++i) {
        steps.push_back([&](CDlgQorNelo&) {
            wcscpy(dev.szPassword, L"typed");
            EXPECT_TRUE(m_app.ConnectToScanner(&dev, 1));
            return true;
        });
        steps.push_back([&](CDlgQorNelo&) { return !m_app.IsConnectBusy(); });
        steps.push_back([&](CDlgQorNelo&) {
            EXPECT_TRUE(m_app.m_bWifiConnect);
            EXPECT_TRUE(m_app.DisconnectToScanner());
            return true;
        });
        steps.push_back([&](CDlgQorNelo& dlg) {
            if (m_app.IsConnectBusy() || dlg.m_bIdleRunning.load()) return false;
            ++cycle;
            if (cycle == kWarmUp) counts[0] = OwnHandleCount();
            if (cycle == kCycles) counts[1] = OwnHandleCount();
            return true;
        });
    }
    RunMain(steps);
    ASSERT_NE(0u, counts[0]);
    // Three threads a cycle (connect, idle monitor, disconnect) would add 81.
    EXPECT_LT(counts[1], counts[0] + 10) << counts[0] << " -> " << counts[1];
}
}  // namespace
