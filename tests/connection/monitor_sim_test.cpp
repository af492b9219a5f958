// The connection monitor against the scanner simulator: the application
// object and the main window in this process, the real scanner libraries,
// the scanner connected through the list dialog. A press of the simulated
// scanner's button starts a scan through the monitor; a scanner that stops
// answering the keep-alive ends the connection with one message; the
// scanner's events end it with their messages.
//
// The mobile model's own events (battery saving, automatic power-off, the
// battery temperature, a low battery) end the connection or warn with their
// messages; the idle monitor releases the scanner; no battery reading
// crosses a scan command.
//
// Run by monitor_netns_driver.py inside network namespaces of its own:
// scanner 0 (desktop, 198.18.0.2) and scanner 1 (mobile, 198.18.0.3);
// QorVtCtlNet.ini beside the library sets a short keep-alive interval and
// the reservation key.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DlgConnect.h"
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "filedb/QorNeloDb.h"
#include "../app/app_test_util.h"
#include "../app/main_run.h"
#include "../net/TcpSimControl.h"

using namespace apptest;

namespace {

std::string Env(const char* name)
{
    const char* v = getenv(name);
    return v ? v : "";
}

sim::Control& Ctl()
{
    static std::unique_ptr<sim::Control> c(
        new sim::Control(Env("QOR_SIM_HOST").c_str(), atoi(Env("QOR_SIM_CONTROL_PORT").c_str())));
    return *c;
}

typedef std::function<bool(CDlgQorNelo&)> Step;

const int kDesk = 0;
const int kMobile = 1;
const wchar_t* const kNames[] = { L"Desk 01", L"Mobile 02" };

// The help code in force when each box was asked.
std::vector<int> g_helpCodes;
void BoxHook(const CMN_MSGBOX_RECORD*, void*)
{
    g_helpCodes.push_back(g_nHelpMsgCode);
}

Step Do(std::function<void(CDlgQorNelo&)> f)
{
    return [f](CDlgQorNelo& dlg) {
        f(dlg);
        return true;
    };
}

// A scanner event sent by the simulator to the computer holding the scanner.
Step Event(int scanner, const char* kind)
{
    return Do([=](CDlgQorNelo&) {
        Ctl().Send(std::string(R"({"cmd": "event", "scanner": )") + std::to_string(scanner) + R"(, "kind": ")" + kind +
                   "\"}");
    });
}

// The window's timer, as its own timer would run it.
Step Timer(UINT nId)
{
    return Do([nId](CDlgQorNelo& dlg) { dlg.SendMessage(WM_TIMER, nId, 0); });
}

// Requests of one name that a scanner received on its application port.
int AppRequests(int scanner, const char* name)
{
    int n = 0;
    for (const sim::Captured& c : Ctl().Capture(scanner))
        if (c.port == "app" && c.kind == "request" && c.name == name) ++n;
    return n;
}

class MonitorSim : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        INITCOMMONCONTROLSEX icc = { sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES };
        InitCommonControlsEx(&icc);
    }

    void SetUp() override
    {
        for (const wchar_t* cls : { L"DlgQorNeloClass", L"DlgConnectClass", L"DlgConnectProgressClass" })
            m_app.RegistClass(cls);
        m_app.m_nThreadID = GetCurrentThreadId();
        ResetScanners();
        m_dir = MakeTempFolder(L"monsim");
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        CmnSeamMsgBoxSetHook(BoxHook, nullptr);
        g_helpCodes.clear();
        ASSERT_EQ(S_OK, VtCtlInitializeExN());
        g_Cfg = _NELOFW_CFG();
        g_CfgMgr.LoadConfig(&g_Cfg);
        g_Cfg.nAutoConnect = 0;
        g_Cfg.nNetworkWarning = 0;
        g_CfgMgr.SaveConfig(g_Cfg);
    }

    void TearDown() override
    {
        DEVINFO_EX d = {};
        VtCtlReleaseDeviceExN(&d, 1);
        VtCtlCancelSearchScannerExN();
        VtCtlUninitializeExN();
        CmnSeamSetClock(nullptr);
        CmnSeamMsgBoxSetHook(nullptr, nullptr);
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
    }

    static void ResetScanners()
    {
        Ctl().Send(R"({"cmd": "reset"})");
        for (int scanner : { kDesk, kMobile })
            Ctl().Call("tcp.reset", R"({"scramble_key": "QRSTUVWXYZ012345", "scramble_addend": 3, "password": "secret"})",
                       scanner);
    }

    // Runs the main window with the steps, one per 20 ms tick; the password
    // dialog is answered with "secret".
    void RunMain(std::vector<Step> steps)
    {
        HWND hLastPswd = nullptr;
        MainRunHooks hooks;
        hooks.before = [&](CDlgQorNelo&) {
            HWND hPswd = FindThreadDialogWith(IDC_EDT_PSWD);
            if (!hPswd) return false;
            if (hPswd != hLastPswd) {
                hLastPswd = hPswd;
                SetDlgItemTextA(hPswd, IDC_EDT_PSWD, "secret");
                PostMessageW(hPswd, WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_PSWD_OK, BN_CLICKED), 0);
            }
            return true;
        };
        hooks.atEnd = CancelOpenList;
        hooks.note = [this] { return "; the log:\n" + Log(); };
        RunMainWindow(m_app, steps, 90000, hooks);
    }

    // Steps that connect a scanner through the list dialog (command 5031).
    std::vector<Step> ConnectThroughTheList(int scanner = kDesk)
    {
        const wchar_t* name = kNames[scanner];
        return {
            [](CDlgQorNelo& dlg) {
                dlg.PostMessage(WM_COMMAND, ID_TOOL_CONNECT);
                return true;
            },
            [name](CDlgQorNelo& dlg) {
                CDlgConnect* p = dlg.m_pDlgConnect;
                if (!p || !p->m_hWnd || !p->m_bOtherRow || !p->IsWindowEnabled()) return false;
                int row = -1;
                for (int i = 0; i < p->m_nDevCount; ++i)
                    if (wcscmp(p->m_DevList[i].szScannerName, name) == 0) row = i;
                if (row < 0) return false;
                p->m_CListWifi.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                p->m_CListWifi.SetSelectionMark(row);
                p->m_CListWifi.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_ROW, BN_CLICKED), 0);
                return true;
            },
            [this](CDlgQorNelo& dlg) { return !dlg.m_pDlgConnect && m_app.m_bWifiConnect && !m_app.IsConnectBusy(); },
        };
    }

    int Count(const char* line) const
    {
        std::string log = Log();
        int n = 0;
        for (size_t p = 0; (p = log.find(line, p)) != std::string::npos; ++p) ++n;
        return n;
    }
    std::string Log() const
    {
        wchar_t path[MAX_PATH];
        CmnGetLogFilePath(path, MAX_PATH);
        return ReadFile(path);
    }
    std::vector<UINT> BoxIds() const
    {
        std::vector<UINT> v;
        for (int i = 0; i < CmnSeamMsgBoxGetCount(); ++i) {
            CMN_MSGBOX_RECORD r;
            CmnSeamMsgBoxGetRecord(i, &r);
            v.push_back(r.nStringId);
        }
        return v;
    }

    CQorNeloApp m_app;
    std::wstring m_dir;
};

TEST_F(MonitorSim, ButtonOfTheScannerStartsAScan)
{
    std::vector<Step> steps = ConnectThroughTheList();
    steps.push_back([](CDlgQorNelo&) {
        CmnSeamMsgBoxReset();
        Ctl().Send(R"({"cmd": "press", "scanner": 0})");
        return true;
    });
    steps.push_back([this](CDlgQorNelo&) { return Count("Start:CDlgQorNelo::OnBnClickedBtnScan") > 0; });
    steps.push_back([](CDlgQorNelo& dlg) { return !dlg.m_bScanCommand; });
    RunMain(steps);
    EXPECT_EQ(1, Count("Start:CDlgQorNelo::OnBnClickedBtnScan"));
}

TEST_F(MonitorSim, LostKeepAliveEndsTheConnectionWithOneMessage)
{
    std::vector<Step> steps = ConnectThroughTheList();
    steps.push_back([](CDlgQorNelo&) {
        CmnSeamMsgBoxReset();
        Ctl().Send(R"({"cmd": "mute_keepalive", "scanner": 0, "on": true})");
        return true;
    });
    steps.push_back([this](CDlgQorNelo&) { return !m_app.m_bWifiConnect && CmnSeamMsgBoxGetCount() > 0; });
    // A while longer: no second message.
    DWORD until = 0;
    steps.push_back([&until](CDlgQorNelo&) {
        if (!until) until = GetTickCount() + 5000;
        return static_cast<LONG>(GetTickCount() - until) >= 0;
    });
    RunMain(steps);
    EXPECT_EQ((std::vector<UINT>{ IDS_MSG_DISCONNECTED }), BoxIds());
    EXPECT_FALSE(m_app.m_bWifiConnect);
}


// Events the scanner sends: each ends the connection with its message.
TEST_F(MonitorSim, ScannerEventsEndTheConnectionWithTheirMessage)
{
    struct Row { const char* name; const char* kind; int hostKind; UINT box; UINT flags; };
    const Row rows[] = {
        { "setup tool took it", "take_over", 0, IDS_MSG_SETUP_TOOL_TOOK, MB_ICONWARNING | MB_SETFOREGROUND },
        { "another computer took it", "take_over", 2, IDS_MSG_DISCONNECTED, MB_ICONWARNING | MB_SETFOREGROUND },
        { "powered off", "power_off", 0, IDS_MSG_DISCONNECTED, MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Step> steps = ConnectThroughTheList();
        steps.push_back([&row](CDlgQorNelo&) {
            CmnSeamMsgBoxReset();
            Ctl().Send(std::string(R"({"cmd": "event", "scanner": 0, "kind": ")") + row.kind + R"(", "host_kind": )" +
                       std::to_string(row.hostKind) + "}");
            return true;
        });
        steps.push_back([this](CDlgQorNelo&) {
            return !m_app.m_bWifiConnect && CmnSeamMsgBoxGetCount() > 0 && !m_app.IsConnectBusy();
        });
        RunMain(steps);
        std::vector<UINT> ids = BoxIds();
        EXPECT_EQ((std::vector<UINT>{ row.box }), ids);
        if (!ids.empty()) {
            CMN_MSGBOX_RECORD r;
            CmnSeamMsgBoxGetRecord(0, &r);
            EXPECT_EQ(row.flags, r.uType);
        }
        Ctl().Send(R"({"cmd": "reset"})");
    }
}


// The mobile model's events: each ends the connection with its message, or
// warns and keeps it; no release goes to a scanner that switched itself off.
TEST_F(MonitorSim, MobileScannerEventsEndOrWarnWithTheirMessage)
{
    // Waits until the monitor has taken what came before (the library keeps
    // only the last of two events read at one poll).
    auto until = [](std::function<bool()> f) { return Step([f](CDlgQorNelo&) { return f(); }); };
    auto notice = [this]() { return m_app.m_bBatterySaveNotice != FALSE; };
    auto noNotice = [this]() { return !m_app.m_bBatterySaveNotice; };
    auto setTcp = [](const char* json) { return Do([json](CDlgQorNelo&) { Ctl().Call("tcp.set", json, kMobile); }); };
    auto thread = [](CDlgQorNelo& dlg) { return dlg.m_bLowBatteryIdle.load() != 0; };
    const UINT kInfoTop = MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST;
    struct Row {
        const char* name;
        std::vector<Step> script;
        std::vector<UINT> boxes;
        UINT flags;
        int help;
        bool ends;
    };
    const std::vector<Row> rows = {
        { "battery saving, then off", { Event(kMobile, "battery_save"), until(notice), Event(kMobile, "power_off") },
          { IDS_MSG_POWER_OFF }, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND, 15, true },
        { "battery saving, 15 s later off",
          { Event(kMobile, "battery_save"), until(notice), Timer(105), until(noNotice), Event(kMobile, "power_off") },
          { IDS_MSG_DISCONNECTED }, kInfoTop, 2, true },
        { "automatic power-off", { Event(kMobile, "auto_power_off") }, { IDS_MSG_DISCONNECTED }, kInfoTop, 2, true },
        { "battery temperature",
          { setTcp(R"({"battery_flags": 160})"), Timer(104),
            until([this]() { return m_app.m_WifiStatus.dwBatteryTempAlarm != 0; }), Event(kMobile, "power_off") },
          { IDS_MSG_BATTERY_TEMPERATURE }, MB_ICONINFORMATION | MB_SETFOREGROUND, 17, true },
        // 9 % warns once; 10 % then 9 % warns again.
        { "low battery",
          { setTcp(R"({"battery_level": 9})"), Timer(104), until([] { return CmnSeamMsgBoxGetCount() == 1; }), thread,
            Timer(104), setTcp(R"({"battery_level": 10})"), Timer(104), setTcp(R"({"battery_level": 9})"), Timer(104),
            until([] { return CmnSeamMsgBoxGetCount() == 2; }), thread },
          { IDS_MSG_LOW_BATTERY, IDS_MSG_LOW_BATTERY }, MB_ICONWARNING | MB_SETFOREGROUND, 14, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetScanners();
        std::vector<Step> steps = ConnectThroughTheList(kMobile);
        steps.push_back(Do([](CDlgQorNelo&) {
            CmnSeamMsgBoxReset();
            g_helpCodes.clear();
            Ctl().Call("tcp.clear_capture", "{}", kMobile);
        }));
        steps.insert(steps.end(), row.script.begin(), row.script.end());
        if (row.ends)
            steps.push_back([this](CDlgQorNelo&) {
                return !m_app.m_bWifiConnect && CmnSeamMsgBoxGetCount() > 0 && !m_app.IsConnectBusy();
            });
        bool connected = false;
        int releases = -1;
        std::wstring state;
        steps.push_back(Do([&](CDlgQorNelo& dlg) {
            connected = m_app.m_bWifiConnect != FALSE;
            releases = AppRequests(kMobile, "release");
            wchar_t sz[64] = {};
            GetDlgItemTextW(dlg.m_hWnd, IDC_STATIC_CONNECT_STATE, sz, 64);
            state = sz;
        }));
        RunMain(steps);
        EXPECT_EQ(row.boxes, BoxIds());
        for (int i = 0; i < CmnSeamMsgBoxGetCount(); ++i) {
            CMN_MSGBOX_RECORD r;
            CmnSeamMsgBoxGetRecord(i, &r);
            EXPECT_EQ(row.flags, r.uType);
            EXPECT_TRUE(r.bEx);
            EXPECT_TRUE(r.bHelp);
        }
        EXPECT_EQ(std::vector<int>(row.boxes.size(), row.help), g_helpCodes);
        EXPECT_EQ(!row.ends, connected);
        EXPECT_EQ(0, releases);
        CString ready, none;
        ready.LoadString(IDS_STATE_READY);
        none.LoadString(IDS_STATE_NONE);
        EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(row.ends ? none : ready)), state);
        if (row.ends) {
            EXPECT_TRUE(m_app.m_bMobilePowerOff);
        }
    }
}

// Fifteen minutes on the common clock without a scan: the scanner is
// released and the program says why.
TEST_F(MonitorSim, IdleMonitorReleasesTheScanner)
{
    SYSTEMTIME st = { 2026, 12, 3, 16, 9, 0, 0, 0 };
    CmnSeamUseFakeClock(1000000, &st);
    std::vector<Step> steps = ConnectThroughTheList();
    steps.push_back(Do([](CDlgQorNelo&) {
        CmnSeamMsgBoxReset();
        g_helpCodes.clear();
        CmnSeamMsgBoxPushAnswer(IDNO);
        Ctl().Call("tcp.clear_capture", "{}", kDesk);
        CmnSeamAdvanceFakeClock(900001);
    }));
    steps.push_back([this](CDlgQorNelo&) {
        return !m_app.m_bWifiConnect && CmnSeamMsgBoxGetCount() > 0 && !m_app.IsConnectBusy();
    });
    int releases = -1;
    bool held = true;
    steps.push_back(Do([&](CDlgQorNelo&) {
        releases = AppRequests(kDesk, "release");
        held = Ctl().Call("tcp.state", "{}", kDesk)["holder"].kind != sim::Json::Null;
    }));
    RunMain(steps);
    EXPECT_EQ((std::vector<UINT>{ IDS_MSG_IDLE_DISCONNECT }), BoxIds());
    if (CmnSeamMsgBoxGetCount() > 0) {
        CMN_MSGBOX_RECORD r;
        CmnSeamMsgBoxGetRecord(0, &r);
        EXPECT_EQ(UINT(MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND), r.uType);
    }
    EXPECT_EQ((std::vector<int>{ 3 }), g_helpCodes);
    EXPECT_EQ(1, releases);
    EXPECT_FALSE(held);
    EXPECT_FALSE(m_app.m_bIdleDisconnect);
}

// A scan started by the scanner's button: the link check reads no battery
// while the scanner runs the scan's commands, and does once it has ended.
TEST_F(MonitorSim, NoWifiStatusReadCrossesTheScanCommands)
{
    std::wstring save = m_dir + L"\\save";
    std::wstring thumbs = save + L"\\thumbs";
    CreateDirectoryW(save.c_str(), nullptr);
    CreateDirectoryW(thumbs.c_str(), nullptr);
    wcscpy(g_Cfg.szSaveFolder, save.c_str());
    wcscpy(g_Cfg.szThumbFolder, thumbs.c_str());
    // A document name of ANSI characters, one side.
    g_Cfg.sNamePattern = 2;
    g_Cfg.nDirectName = 0;
    g_Cfg.nFileFormat = NELOFW_FORMAT_PDF;
    g_Cfg.nSimplex = 1;
    g_Cfg.nContinuousScan = 0;
    g_Cfg.nMultiFeed = 0;
    g_Cfg.nBlankPageRemoval = 0;
    g_CfgMgr.SaveConfig(g_Cfg);
    for (const wchar_t* cls : { L"DlgScanProgressMainClass", L"DlgScanConfirmClass" }) m_app.RegistClass(cls);
    InitializeCriticalSection(&g_csRawFileQueue);
    g_pRawFileQueue = new CQorNeloQueue;
    g_pRawFileQueue->SetCriticalSection(&g_csRawFileQueue);
    struct Queue {
        ~Queue()
        {
            delete g_pRawFileQueue->GetScanInfo();
            delete g_pRawFileQueue;
            g_pRawFileQueue = nullptr;
            DeleteCriticalSection(&g_csRawFileQueue);
        }
    } queue;

    int checksDuringScan = 0;
    std::vector<Step> steps = ConnectThroughTheList(kMobile);
    steps.push_back(Do([](CDlgQorNelo&) {
        // A slow feed keeps the scan's commands going a while.
        Ctl().Call("tcp.fault", R"({"target": "StartPaper", "kind": "delay", "seconds": 3})", kMobile);
        Ctl().Call("tcp.clear_capture", "{}", kMobile);
        Ctl().Send(R"({"cmd": "press", "scanner": 1})");
    }));
    bool stopped = false;
    steps.push_back([&](CDlgQorNelo& dlg) {
        if (dlg.m_bScanCommand) {
            ++checksDuringScan;
            dlg.SendMessage(WM_TIMER, 104, 0);
            // The feeder is empty: the scan stops at the question.
            HWND hConfirm = FindWindowW(L"DlgScanConfirmClass", nullptr);
            if (hConfirm && !stopped) {
                stopped = true;
                PostMessageW(hConfirm, WM_COMMAND, MAKEWPARAM(IDC_BTN_STOP, BN_CLICKED), 0);
            }
            return false;
        }
        return Count("Start:CDlgQorNelo::OnBnClickedBtnScan") > 0;
    });
    std::vector<sim::Captured> during;
    steps.push_back(Do([&](CDlgQorNelo&) { during = Ctl().Capture(kMobile); }));
    steps.push_back(Timer(104));
    std::vector<sim::Captured> after;
    steps.push_back(Do([&](CDlgQorNelo&) { after = Ctl().Capture(kMobile); }));
    RunMain(steps);

    EXPECT_EQ(1, Count("Start:CDlgQorNelo::OnBnClickedBtnScan"));
    EXPECT_GT(checksDuringScan, 5);
    size_t first = during.size(), last = 0;
    for (size_t i = 0; i < during.size(); ++i)
        if (during[i].port == "scan" && during[i].kind == "request") {
            if (first == during.size()) first = i;
            last = i;
        }
    ASSERT_LT(first, during.size()) << "no scan command reached the scanner";
    int startPaper = 0, crossing = 0;
    for (size_t i = first; i <= last; ++i) {
        if (during[i].name == "StartPaper") ++startPaper;
        if (during[i].port == "app" && during[i].name == "wifi_status") ++crossing;
    }
    EXPECT_GE(startPaper, 1);
    EXPECT_EQ(0, crossing);
    int wifiAfter = 0;
    for (size_t i = during.size(); i < after.size(); ++i)
        if (after[i].port == "app" && after[i].name == "wifi_status") ++wifiAfter;
    EXPECT_GE(wifiAfter, 1);
}

}  // namespace
