// The connection monitor against the scanner simulator: the application
// object and the main window in this process, the real scanner libraries,
// the scanner connected through the list dialog. A press of the simulated
// scanner's button starts a scan through the monitor; a scanner that stops
// answering the keep-alive ends the connection with one message; the
// scanner's events end it with their messages.
//
// Run by monitor_netns_driver.py inside network namespaces of its own:
// scanner 0 (desktop, 198.18.0.2); QorVtCtlNet.ini beside the library sets
// a short keep-alive interval and the reservation key.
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
        Ctl().Send(R"({"cmd": "reset"})");
        Ctl().Call("tcp.reset", R"({"scramble_key": "QRSTUVWXYZ012345", "scramble_addend": 3, "password": "secret"})", 0);
        m_dir = MakeTempFolder(L"monsim");
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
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
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
    }

    // Runs the main window with the steps, one per 20 ms tick; the password
    // dialog is answered with "secret".
    void RunMain(std::vector<Step> steps)
    {
        CDlgQorNelo* pDlg = new CDlgQorNelo;
        m_app.m_pDlgMain = pDlg;
        m_app.m_pMainWnd = pDlg;
        size_t next = 0;
        HWND hLastPswd = nullptr;
        DWORD start = GetTickCount();
        TimerDriver driver([&]() {
            if (!pDlg->m_hWnd) return false;
            if (HWND hPswd = FindThreadDialogWith(IDC_EDT_PSWD)) {
                if (hPswd != hLastPswd) {
                    hLastPswd = hPswd;
                    SetDlgItemTextA(hPswd, IDC_EDT_PSWD, "secret");
                    PostMessageW(hPswd, WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_PSWD_OK, BN_CLICKED), 0);
                }
                return false;
            }
            if (next < steps.size()) {
                if (steps[next](*pDlg)) ++next;
                if (GetTickCount() - start > 90000) {
                    ADD_FAILURE() << "step " << next << " did not finish; the log:\n" << Log();
                    next = steps.size();
                }
                return false;
            }
            if (pDlg->m_pDlgConnect && pDlg->m_pDlgConnect->m_hWnd) {
                pDlg->m_pDlgConnect->PostMessage(WM_COMMAND, IDCANCEL);
                return false;
            }
            PostMessageW(pDlg->m_hWnd, WM_CLOSE, 0, 0);
            return true;
        });
        pDlg->DoModal();
        EXPECT_EQ(steps.size(), next);
        m_app.JoinQueueThreads();
        m_app.m_pDlgMain = nullptr;
        m_app.m_pMainWnd = nullptr;
        delete pDlg;
    }

    // Steps that connect the scanner through the list dialog (command 5031).
    std::vector<Step> ConnectThroughTheList()
    {
        return {
            [](CDlgQorNelo& dlg) {
                dlg.PostMessage(WM_COMMAND, ID_TOOL_CONNECT);
                return true;
            },
            [](CDlgQorNelo& dlg) {
                CDlgConnect* p = dlg.m_pDlgConnect;
                if (!p || !p->m_hWnd || !p->m_bOtherRow || !p->IsWindowEnabled() || p->m_nDevCount < 1) return false;
                p->m_CListWifi.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                p->m_CListWifi.SetSelectionMark(0);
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

}  // namespace
