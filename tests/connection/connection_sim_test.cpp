// The main program's connection to a scanner end to end: the application
// object and the main window in this process, the real scanner libraries,
// a real scanner history, the simulator as the scanner. Checked on the
// simulator's capture (the reserves and their password fields), the
// messages the main window gets, the boxes and dialogs shown, the history.
//
// Run by connection_netns_driver.py inside network namespaces of its own:
// scanners 0 (desktop, 198.18.0.2), 1 (mobile, .3) and 2 (desktop, .4);
// QorVtCtlNet.ini beside the library sets the reservation key.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/DlgConnect.h"
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "filedb/QorNeloDb.h"
#include "docfile/QorNeloFile.h"
#include "views/QorNeloListCtrl.h"
#include "DocFixtures.h"
#include "../app/app_test_util.h"
#include "../app/main_run.h"
#include "../net/TcpSimControl.h"

using namespace apptest;

namespace {

// Holds 16 characters, one for each password character that counts. SetPassword gives the same key
// to the simulator, and Scrambled computes the expected bytes with it, so both sides must keep
// using one key.
const char kScrambleKey[] = "QRSTUVWXYZ012345";
// SetPassword and the scan test with sheets write this 3 as a literal into their JSON, so a new
// value has to be put there too.
const int kScrambleAddend = 3;
// Indexed by scanner number, like kIp. The history keeps the address with dashes, while the
// simulator's "mac" field is written with colons.
const char* const kMac[] = { "02-00-5e-00-01-02", "02-00-5e-00-01-03", "02-00-5e-00-01-04" };
const char* const kIp[] = { "198.18.0.2", "198.18.0.3", "198.18.0.4" };

std::string Env(const char* name)
{
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* v = getenv(name);
    return v ? v : "";
}

sim::Control& Ctl()
{
    // Built at the first call and kept for the whole process, so the environment has to be set
    // before the first test runs. An unset port becomes 0 through atoi.
    static std::unique_ptr<sim::Control> c(
        new sim::Control(Env("QOR_SIM_HOST").c_str(), atoi(Env("QOR_SIM_CONTROL_PORT").c_str())));
    return *c;
}

// The reserve's password field for a password, as the scanner checks it.
std::vector<uint8_t> Scrambled(const std::string& password)
{
    // The field has a fixed 48 bytes: 16 characters of three digits each. What a shorter password
    // leaves over stays zero bytes, not the digit '0'.
    std::vector<uint8_t> out(48, 0);
    std::string digits;
    for (size_t i = 0; i < password.size() && i < 16; ++i) {
        char buf[8];
        // For "secret" the first sums are 115 + 81 + 3 = 199 and 101 + 82 + 3 = 186, so the field
        // starts "199186" and has 18 digits in all. With signed char a byte above 127 counts as
        // negative; with this key the sums lie between -77 and 220, so each still prints as three
        // characters.
        snprintf(buf, sizeof buf, "%03d", (signed char)password[i] + (signed char)kScrambleKey[i] + kScrambleAddend);
        digits += buf;
    }
    std::copy(digits.begin(), digits.begin() + std::min<size_t>(48, digits.size()), out.begin());
    return out;
}

// The password fields of the reserves scanner i received.
std::vector<std::vector<uint8_t>> Reserves(int scanner)
{
    std::vector<std::vector<uint8_t>> out;
    // Keeps the order of the capture, so the tests can tell the first attempt from the later ones.
    // The size check comes before bytes 52 to 99 are cut out, because a shorter request would put
    // the iterators past its end; the slice has the 48 bytes that Scrambled returns.
    for (const sim::Captured& c : Ctl().Capture(scanner))
        if (c.port == "app" && c.kind == "request" && c.name == "reserve" && c.bytes.size() >= 100)
            out.emplace_back(c.bytes.begin() + 52, c.bytes.begin() + 100);
    return out;
}

// One message seen by the hook, with its parameters as sent.
struct Sent { UINT message; WPARAM wParam; LPARAM lParam; };
// Grows until it is cleared. SetUp clears it, and a test that runs the main window again has to do
// so itself, or AttemptEnded is satisfied by the message of the earlier run.
std::vector<Sent> g_sent;
HHOOK g_hHook = nullptr;

LRESULT CALLBACK CallWndProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    // lParam points to a CWPSTRUCT only for this kind of hook, and it is read only after nCode has
    // been found to be HC_ACTION.
    const CWPSTRUCT* p = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION && (p->message == WM_NOTIFY_CONN_END || p->message == WM_LOW_BATTERY)) {
        wchar_t cls[64] = {};
        GetClassNameW(p->hwnd, cls, 64);
        // The class name narrows the record to the main window, so the same message sent to
        // another window of the thread is not counted.
        if (wcscmp(cls, L"DlgQorNeloClass") == 0) g_sent.push_back({ p->message, p->wParam, p->lParam });
    }
    // Passed on in every case, so that other hooks in the chain still see the message.
    return CallNextHookEx(g_hHook, nCode, wParam, lParam);
}

std::vector<Sent> ConnEnds()
{
    // Returns a copy, so the result does not change if more messages arrive. In the tests wParam
    // is 0 for a connection that succeeded and an error code otherwise; lParam is 1 for the
    // automatic attempt and 0 for the one started as from the list.
    std::vector<Sent> v;
    for (const Sent& s : g_sent)
        if (s.message == WM_NOTIFY_CONN_END) v.push_back(s);
    return v;
}

void StoreRow(int scanner, const char* ip, const char* password)
{
    // The MAC address comes from the scanner number but the IP address from the caller, so a row
    // can name a known scanner at an address where it no longer is. The name "Stored" differs from
    // the scanner's own, which shows later whether a connection updated the row.
    TERMINAL_DATA t = {};
    strcpy(t.NAME, "Stored");
    strcpy(t.IP, ip);
    strcpy(t.MACADRESS, kMac[scanner]);
    strcpy(t.PORT1, "53218");
    strcpy(t.PORT2, "53219");
    strcpy(t.PASSWORD, password);
    strcpy(t.PRODUCT_ID, "Veltrano Ro740");
    strcpy(t.HOST_IP, "0000000000000000");
    t.IFVERSION = 2;
    // Runs before each insert, also when a test stores two rows, so it has to cope with a table
    // that is already there.
    CreateTable(QORDB_TABLE_TERMINAL);
    // ASSERT_TRUE works only in a function returning void, and a failure leaves this function
    // only: the test goes on without the row.
    ASSERT_TRUE(InsertData(&t));
}

TERMINAL_DATA Row(int scanner)
{
    // Starts zeroed because the result of the lookup is not checked; where the lookup fills
    // nothing in, the fields are empty strings and the comparisons in the test fail.
    TERMINAL_DATA t = {};
    SelectDataWithMACAddress(kMac[scanner], &t);
    return t;
}

bool AllZero(const void* p, size_t n)
{
    // Looks at each byte of the buffer, not only at the first character: a password cut off by a
    // leading zero would pass as an empty string while the rest of it is still in memory.
    const BYTE* b = static_cast<const BYTE*>(p);
    return std::all_of(b, b + n, [](BYTE x) { return x == 0; });
}

// The fixture of all tests here. A test stores history rows, switches on the scanners that shall
// answer, and then calls RunMain, which returns when the steps are done; the checks follow on what
// was recorded. The steps run on the test's own thread, so they can use the window and the
// application object directly.
class ConnectionSim : public ::testing::Test {
protected:
    // Runs once for the suite: Winsock has to be started before the process uses a socket, and the
    // common control classes have to exist before a dialog creates its list.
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
        // The reset comes before the loop, so that the passwords and search settings are put on a
        // fresh simulator.
        Ctl().Send(R"({"cmd": "reset"})");
        for (int i = 0; i < 3; ++i) {
            SetPassword(i, "secret");
            // Only the scanners a test switches on answer the search.
            Ctl().Send(R"({"cmd": "set", "scanner": )" + std::to_string(i) + R"(, "fields": {"answer_search": false}})");
        }
        // With a log folder made for this test, Log() returns only its lines. The detailed level
        // gives the checks that no password is logged the most text to search.
        m_dir = MakeTempFolder(L"connsim");
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
        // Message boxes are recorded and answered without a user, where a real one would stop the
        // run until somebody clicked it.
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        // The third value is the day of the week and the fourth the day of the month, in the order
        // of SYSTEMTIME's members; 3 is Wednesday.
        SYSTEMTIME st = { 2026, 12, 3, 16, 9, 0, 0, 0 };
        // The tick count starts at 1000000 and is not driven by real time, so a test can compare
        // elapsed milliseconds exactly.
        CmnSeamUseFakeClock(1000000, &st);
        // A failure here skips the test body, but gtest still runs TearDown.
        ASSERT_EQ(S_OK, VtCtlInitializeExN());
        // A row left by an earlier test could select a scanner or supply a password, so each test
        // starts with no history.
        DeleteAllData();
        g_Cfg = _NELOFW_CFG();
        g_CfgMgr.LoadConfig(&g_Cfg);
        // Makes the main window connect by itself at its start. Tests of the list dialog set it to
        // 0 and save again before RunMain.
        g_Cfg.nAutoConnect = 1;
        g_Cfg.nNetworkWarning = 1;
        g_Cfg.nPowerOffMinutes = 15;
        // The main window loads the stored settings again when it starts.
        g_CfgMgr.SaveConfig(g_Cfg);
        g_sent.clear();
        // No module and this thread's id make it a hook for this thread only, which is where the
        // main window lives. It sees messages that are sent, not those posted to the queue.
        g_hHook = SetWindowsHookExW(WH_CALLWNDPROC, CallWndProc, nullptr, GetCurrentThreadId());
    }

    void TearDown() override
    {
        UnhookWindowsHookEx(g_hHook);
        DEVINFO_EX d = {};
        // Release and cancel come before the library is uninitialized, as they are calls into it.
        // They run whether or not the test left a connection or a search behind, and their results
        // are ignored.
        VtCtlReleaseDeviceExN(&d, 1);
        VtCtlCancelSearchScannerExN();
        VtCtlUninitializeExN();
        CmnSeamSetClock(nullptr);
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
    }

    static void SetPassword(int scanner, const std::string& password)
    {
        // The password is pasted into the JSON text without escaping, so it must not contain
        // quotes or backslashes.
        Ctl().Call("tcp.reset",
                   std::string(R"({"scramble_key": ")") + kScrambleKey + R"(", "scramble_addend": 3, "password": ")" +
                       password + "\"}",
                   scanner);
    }
    static void Answer(int scanner)
    {
        // Call it before RunMain when the connection is automatic, since the window starts its
        // search itself and SetUp has silenced all three scanners.
        Ctl().Send(R"({"cmd": "set", "scanner": )" + std::to_string(scanner) + R"(, "fields": {"answer_search": true}})");
    }

    // Runs the main window (it starts the automatic connection itself) with
    // the steps, one per 20 ms tick; a step returning false runs again.
    // Password dialogs seen on this thread are answered from pswds in order
    // (an empty text cancels); their owner and message line are noted.
    void RunMain(std::vector<std::function<bool(CDlgQorNelo&)>> steps, std::vector<std::string> pswds = {})
    {
        size_t answered = 0;
        // The hook runs on every tick and finds the same dialog until the posted click has been
        // handled. Remembering the handle gives each dialog one answer and one entry in the
        // records.
        HWND hLastPswd = nullptr;
        MainRunHooks hooks;
        hooks.before = [&](CDlgQorNelo& dlg) {
            m_hMain = dlg.m_hWnd;
            HWND hPswd = FindThreadDialogWith(IDC_EDT_PSWD);
            if (!hPswd) return false;
            if (hPswd != hLastPswd) {
                hLastPswd = hPswd;
                m_pswdOwners.push_back(GetWindow(hPswd, GW_OWNER));
                wchar_t line[512] = {};
                GetDlgItemTextW(hPswd, IDC_STATIC_PSWD_MESSAGE, line, 512);
                m_pswdLines.push_back(line);
                // Lets a test check the order of boxes and dialogs: a count of 1 at the second
                // dialog means that a box was shown between the two.
                m_boxesBeforePswd.push_back(CmnSeamMsgBoxGetCount());
                // A dialog beyond the end of the list gets an empty text and is cancelled, so an
                // unexpected one does not hold up the run but shows as an extra entry in
                // m_pswdLines.
                std::string pw = answered < pswds.size() ? pswds[answered] : "";
                ++answered;
                if (pw.empty()) {
                    PostMessageW(hPswd, WM_COMMAND, IDC_BTN_CONNECT_PSWD_CANCEL, 0);
                } else {
                    SetDlgItemTextA(hPswd, IDC_EDT_PSWD, pw.c_str());
                    // Posted and not sent, so the hook has returned before the dialog handles the
                    // click and closes.
                    PostMessageW(hPswd, WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_PSWD_OK, BN_CLICKED), 0);
                }
            }
            return true;
        };
        hooks.atEnd = CancelOpenList;
        // Adds the log to the text of a failure, since the temporary folder is not at hand when
        // reading a test report.
        hooks.note = [this] { return "; the log:\n" + Log(); };
        // Every copy of a password is gone once the attempt ended.
        hooks.after = [this](CDlgQorNelo& dlg) {
            // Checked for each device the main window still lists, over the whole buffer, and
            // below for the application's own record of the connected scanner.
            for (int i = 0; i < dlg.m_nDevCount; ++i)
                EXPECT_TRUE(AllZero(dlg.m_DevList[i].szPassword, sizeof dlg.m_DevList[i].szPassword)) << i;
            EXPECT_TRUE(AllZero(m_app.m_DevInfo.szPassword, sizeof m_app.m_DevInfo.szPassword));
        };
        RunMainWindow(m_app, steps, 60000, hooks);
    }

    // The attempt has ended (10124 arrived or it ended quietly).
    std::function<bool(CDlgQorNelo&)> AttemptEnded(size_t ends = 1)
    {
        return [this, ends](CDlgQorNelo&) {
            // Both conditions are needed: the message may arrive while the task is still
            // finishing. An attempt that sends no message does not satisfy this with ends at 1;
            // the test of the cancelled dialog waits with a step of its own.
            if (ConnEnds().size() >= ends && !m_app.IsConnectBusy()) return true;
            return false;
        };
    }
    // A scanner's record from a search of its own address.
    static DEVINFO_EX Search(int scanner)
    {
        DEVINFO_EX d = {};
        EXPECT_EQ(S_OK, VtCtlSearchScannerExN(1, kIp[scanner], 100, 2, 1, "0123456789ABCDEF"));
        // Polls up to 40 times with 100 ms between, about four seconds of real time, since Sleep
        // does not follow the fake clock.
        for (int i = 0; i < 40; ++i) {
            int n = 0;
            DEVINFO_EX* list = nullptr;
            if (VtCtlGetSearchScannerExN(&n, &list) == S_OK && n > 0 && list) {
                // The record is copied out before the search is cancelled, so nothing refers to
                // the library's list afterwards.
                d = list[0];
                break;
            }
            Sleep(100);
        }
        VtCtlCancelSearchScannerExN();
        // After a search without result the caller still gets a record, all zero, and the test is
        // marked as failed here.
        EXPECT_NE(0u, d.dwIpAddress);
        return d;
    }

    std::string Log() const
    {
        // Reads the file anew at each call, so it includes whatever was written up to now.
        wchar_t path[MAX_PATH];
        CmnGetLogFilePath(path, MAX_PATH);
        return ReadFile(path);
    }
    std::vector<UINT> BoxIds() const
    {
        // String ids in the order in which the boxes were asked; their index is also the one for
        // CmnSeamMsgBoxGetRecord.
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
    // The main window of the latest run. After RunMain it serves only to be compared with recorded
    // owners, as the window itself may be gone.
    HWND m_hMain = nullptr;
    // This and the next two vectors run in parallel: the same index means the same password
    // dialog. They go on growing if a test calls RunMain more than once.
    std::vector<HWND> m_pswdOwners;
    std::vector<std::wstring> m_pswdLines;
    std::vector<int> m_boxesBeforePswd;
};


// ---------------------------------------------------------------------------

TEST_F(ConnectionSim, StoredPasswordOfTheSameScannerConnectsWithoutAsking)
{
    // Address, MAC and password all match scanner 0, the one case where the stored password may be
    // used without a question.
    StoreRow(0, kIp[0], "secret");
    Answer(0);
    RunMain({ AttemptEnded() });
    ASSERT_EQ(1u, ConnEnds().size());
    EXPECT_EQ(0u, ConnEnds()[0].wParam);
    EXPECT_EQ(1, ConnEnds()[0].lParam);
    EXPECT_EQ(3, m_app.m_nConnectState);
    EXPECT_TRUE(m_app.m_bWifiConnect);
    EXPECT_TRUE(BoxIds().empty());
    EXPECT_TRUE(m_pswdLines.empty());
    std::vector<std::vector<uint8_t>> r = Reserves(0);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(Scrambled("secret"), r[0]);
    TERMINAL_DATA row = Row(0);
    EXPECT_STREQ(kIp[0], row.IP);
    EXPECT_STREQ("secret", row.PASSWORD);
    // The row was stored as "Stored"; the scanner's own name shows that the connection wrote the
    // row back.
    EXPECT_STREQ("Desk 01", row.NAME);
    EXPECT_EQ(1, g_Cfg.nScannerType);
    EXPECT_EQ(std::string::npos, Log().find("secret"));
}

TEST_F(ConnectionSim, ChangedPasswordIsAskedThreeTimesAtMost)
{
    StoreRow(0, kIp[0], "stale");
    Answer(0);
    RunMain({ AttemptEnded() }, { "wrong1", "wrong2" });
    // The stored one, then two typed ones.
    std::vector<std::vector<uint8_t>> r = Reserves(0);
    ASSERT_EQ(3u, r.size());
    EXPECT_EQ(Scrambled("stale"), r[0]);
    EXPECT_EQ(Scrambled("wrong1"), r[1]);
    EXPECT_EQ(Scrambled("wrong2"), r[2]);
    ASSERT_EQ(1u, ConnEnds().size());
    // Only the low 32 bits are compared, because an error code with its top bit set may be
    // sign-extended when it is widened to a 64-bit WPARAM.
    EXPECT_EQ(WPARAM(DWORD(0x80211008)), ConnEnds()[0].wParam & 0xFFFFFFFF);
    EXPECT_EQ(0, m_app.m_nConnectState);
    // The refused stored password is not announced; the dialog says it
    // changed. The first typed one is announced before the dialog asks
    // again, the last one by the attempt's end.
    ASSERT_EQ(2u, m_pswdLines.size());
    // Traced: no box before the first dialog, one before the second, and a second box at the end,
    // which gives the two ids checked below.
    EXPECT_EQ(0, m_boxesBeforePswd[0]);
    EXPECT_EQ(1, m_boxesBeforePswd[1]);
    EXPECT_EQ((std::vector<UINT>{ IDS_MSG_WRONG_PASSWORD, IDS_MSG_WRONG_PASSWORD }), BoxIds());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Text(IDS_MSG_PSWD_CHANGED), m_pswdLines[i]);
        EXPECT_EQ(m_hMain, m_pswdOwners[i]);
    }
    std::string log = Log();
    for (const char* pw : { "stale", "wrong1", "wrong2" }) EXPECT_EQ(std::string::npos, log.find(pw)) << pw;
}

TEST_F(ConnectionSim, HeldScannerIsRetriedTenTimesOnlyWhenAutomatic)
{
    StoreRow(0, kIp[0], "secret");
    Answer(0);
    Ctl().Call("tcp.set_holder", R"({"holder": {"ip": "198.18.0.9", "host_id": "0000000000000000"}})", 0);
    ULONGLONG before = CmnGetTickCount64();
    RunMain({ AttemptEnded() });
    // The first attempt and ten retries. The 6000 ms on the fake clock come to 600 for each retry,
    // and the equality is exact because real time spent on the network does not count.
    EXPECT_EQ(11u, Reserves(0).size());
    EXPECT_EQ(6000u, CmnGetTickCount64() - before);
    ASSERT_EQ(1u, ConnEnds().size());
    EXPECT_NE(0u, ConnEnds()[0].wParam);
    EXPECT_EQ(0, m_app.m_nConnectState);

    // From the list, with the scanner not held by this computer: one create.
    Ctl().Call("tcp.clear_capture", "{}", 0);
    // Without this the end message of the first run would satisfy AttemptEnded at once.
    g_sent.clear();
    g_Cfg.nAutoConnect = 0;
    g_CfgMgr.SaveConfig(g_Cfg);
    // Searched while the other holder is still set, so the record says that the scanner is in use,
    // which the next check expects as state 1.
    DEVINFO_EX dev = Search(0);
    EXPECT_EQ(1u, dev.dwState);
    RunMain({ [&](CDlgQorNelo&) {
        wcscpy(dev.szPassword, L"secret");
        EXPECT_TRUE(m_app.ConnectToScanner(&dev, 1));
        return true;
    }, AttemptEnded() });
    EXPECT_EQ(1u, Reserves(0).size());
    ASSERT_EQ(1u, ConnEnds().size());
    EXPECT_EQ(0, ConnEnds()[0].lParam);

    // A not-ready answer ends the retries at once.
    Ctl().Call("tcp.set_holder", R"({"holder": null})", 0);
    Ctl().Call("tcp.clear_capture", "{}", 0);
    Ctl().Call("tcp.fault", R"({"target": "Inquiry", "kind": "scanner_status", "value": 2, "sense": "700002000000000a00000000000000000000"})", 0);
    g_sent.clear();
    before = CmnGetTickCount64();
    RunMain({ [&](CDlgQorNelo&) {
        wcscpy(dev.szPassword, L"secret");
        EXPECT_TRUE(m_app.ConnectToScanner(&dev, 0));
        return true;
    }, AttemptEnded() });
    ASSERT_EQ(1u, ConnEnds().size());
    EXPECT_EQ(WPARAM(DWORD(0x80210005)), ConnEnds()[0].wParam & 0xFFFFFFFF);
    EXPECT_EQ(1u, Reserves(0).size());
    EXPECT_EQ(0u, CmnGetTickCount64() - before);
}

TEST_F(ConnectionSim, StoredPasswordIsNotSentToAScannerAtAnotherAddress)
{
    // The MAC is that of scanner 0 but the address is another one. The single reserve must carry
    // the typed password, which proves that "stale" never left the computer.
    StoreRow(0, "198.18.0.9", "stale");
    Answer(0);
    RunMain({ AttemptEnded() }, { "secret" });
    std::vector<std::vector<uint8_t>> r = Reserves(0);
    ASSERT_EQ(1u, r.size());
    EXPECT_EQ(Scrambled("secret"), r[0]);
    ASSERT_EQ(1u, m_pswdLines.size());
    EXPECT_EQ(Text(IDS_MSG_PSWD_NEW_SCANNER), m_pswdLines[0]);
    ASSERT_EQ(1u, ConnEnds().size());
    EXPECT_EQ(0u, ConnEnds()[0].wParam);
    TERMINAL_DATA row = Row(0);
    // The row is looked up by MAC, so this also shows that the known entry got the new address.
    EXPECT_STREQ(kIp[0], row.IP);
    EXPECT_STREQ("secret", row.PASSWORD);
}

TEST_F(ConnectionSim, OfTwoScannersWithTheKnownMacTheOneAtTheStoredAddressIsChosen)
{
    // Gives scanner 2 the MAC of scanner 0, so both answers match the one stored row and only the
    // address can decide between them.
    Ctl().Send(R"({"cmd": "set", "scanner": 2, "fields": {"mac": "02:00:5e:00:01:02"}})");
    StoreRow(0, kIp[2], "secret");
    Answer(0);
    Answer(2);
    RunMain({ AttemptEnded() });
    EXPECT_TRUE(Reserves(0).empty());
    EXPECT_EQ(1u, Reserves(2).size());
    ASSERT_EQ(1u, ConnEnds().size());
    EXPECT_EQ(0u, ConnEnds()[0].wParam);
    EXPECT_TRUE(BoxIds().empty());
}

TEST_F(ConnectionSim, TwoScannersNeitherKnownAskWhichOne)
{
    Answer(0);
    Answer(2);
    // Queued before the run, since the box is asked while RunMain is working.
    CmnSeamMsgBoxPushAnswer(IDNO);
    RunMain({ [&](CDlgQorNelo&) {
        // Waits for the box and not for an end message, because answering No starts no attempt.
        if (!BoxIds().empty()) return true;
        return false;
    } });
    EXPECT_EQ((std::vector<UINT>{ IDS_MSG_MULTIPLE_SCANNERS }), BoxIds());
    EXPECT_EQ(0, m_app.m_nConnectState);
    EXPECT_TRUE(Reserves(0).empty());
    EXPECT_TRUE(Reserves(2).empty());
}

TEST_F(ConnectionSim, CancelledDialogEndsQuietly)
{
    Answer(0);
    RunMain({ [&](CDlgQorNelo&) {
        // Not being busy is also true before the attempt begins, so the step first waits for a
        // dialog to have been seen.
        if (!m_pswdLines.empty() && !m_app.IsConnectBusy()) return true;
        return false;
    } }, { "" });
    ASSERT_EQ(1u, m_pswdLines.size());
    EXPECT_EQ(Text(IDS_MSG_PSWD_NEW_SCANNER), m_pswdLines[0]);
    EXPECT_TRUE(ConnEnds().empty());
    EXPECT_EQ(0, m_app.m_nConnectState);
    EXPECT_TRUE(Reserves(0).empty());
}

TEST_F(ConnectionSim, UnansweredReserveRefusesEveryOtherConnectionTask)
{
    StoreRow(0, kIp[0], "secret");
    Answer(0);
    // The scanner takes the reserve and sends no answer, which keeps the connection task running
    // while the next step makes its calls.
    Ctl().Call("tcp.fault", R"({"target": "reserve", "kind": "silence"})", 0);
    DEVINFO_EX other = {};
    RunMain({ [&](CDlgQorNelo&) {
        // The reserve is out and unanswered.
        return Reserves(0).size() == 1;
    }, [&](CDlgQorNelo& dlg) {
        EXPECT_TRUE(m_app.IsConnectBusy());
        DEVINFO_EX before = m_app.m_DevInfo;
        other = before;
        // Differs from the address being connected, so a call that wrongly took over this record
        // would show in the comparison of m_DevInfo below.
        other.dwIpAddress = 0x0900A8C0;
        EXPECT_FALSE(m_app.ConnectToScanner(&other, 1));
        EXPECT_FALSE(m_app.DisconnectToScanner());
        EXPECT_FALSE(m_app.DisconnectToScannerForConnect());
        EXPECT_FALSE(dlg.BeginAutoConnect(TRUE));
        EXPECT_EQ(0, memcmp(&before, &m_app.m_DevInfo, sizeof before));
        EXPECT_EQ(2, m_app.m_nConnectState);
        // The reserve times out in the end.
        Ctl().Call("tcp.close_connections", "{}", 0);
        return true;
    }, AttemptEnded() });
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("Error:CQorNeloApp::ConnectToScanner another connection task runs"));
    EXPECT_NE(std::string::npos, log.find("Error:CDlgQorNelo::BeginAutoConnect a connection task runs"));
}

TEST_F(ConnectionSim, MobileModelGetsItsTypePowerOffTimeAndWifiFields)
{
    StoreRow(1, kIp[1], "secret");
    Answer(1);
    // The battery flags 224 are 128 + 64 + 32, and three fields are expected to read 1 for them.
    // The later reading of 128 leaves only the highest bit, and dwBatteryFlag goes back to 0.
    Ctl().Call("tcp.set", R"({"wifi_signal": 77, "wifi_b4": 5, "wifi_b5": 6, "battery_flags": 224, "battery_level": 42})", 1);
    RunMain({ AttemptEnded() });
    ASSERT_EQ(1u, ConnEnds().size());
    EXPECT_EQ(0u, ConnEnds()[0].wParam);
    EXPECT_EQ(2, g_Cfg.nScannerType);
    // Loaded into a separate object to show that the scanner type was saved and not only set in
    // memory.
    _NELOFW_CFG stored = {};
    g_CfgMgr.LoadConfig(&stored);
    EXPECT_EQ(2, stored.nScannerType);
    EXPECT_EQ(77u, m_app.m_WifiStatus.dwSignalLevel);
    EXPECT_EQ(0u, m_app.m_WifiStatus.dwValue2);
    EXPECT_EQ(0u, m_app.m_WifiStatus.dwValue3);
    EXPECT_EQ(1u, m_app.m_WifiStatus.dwBatteryValid);
    EXPECT_EQ(1u, m_app.m_WifiStatus.dwBatteryFlag);
    EXPECT_EQ(1u, m_app.m_WifiStatus.dwBatteryTempAlarm);
    EXPECT_EQ(42u, m_app.m_WifiStatus.dwBatteryLevel);
    // The power-off minutes went to the scanner.
    std::string saved = Ctl().Call("tcp.state", "{}", 1)["battery_save"].str;
    EXPECT_NE("00000000", saved);

    // A fresh reading of the battery.
    Ctl().Call("tcp.set", R"({"battery_flags": 128, "battery_level": 9})", 1);
    ASSERT_TRUE(m_app.GetBatteryStatus());
    EXPECT_EQ(9u, m_app.m_WifiStatus.dwBatteryLevel);
    EXPECT_EQ(0u, m_app.m_WifiStatus.dwBatteryFlag);
    // Only battery values were changed at the simulator, so the signal level has to survive the
    // new reading.
    EXPECT_EQ(77u, m_app.m_WifiStatus.dwSignalLevel);
}

TEST_F(ConnectionSim, ReadOnlyHistoryShowsTheStoreFailureAndStaysConnected)
{
    // Nothing in this test makes the history read-only: the run has to be started with a database
    // that cannot be written. StoreRow is of no use here for the same reason, so the password is
    // typed.
    Answer(0);
    RunMain({ AttemptEnded() }, { "secret" });
    ASSERT_EQ(1u, ConnEnds().size());
    EXPECT_EQ(0u, ConnEnds()[0].wParam);
    EXPECT_EQ(3, m_app.m_nConnectState);
    // The start checks find the database not writable (9002, they only
    // inform); the connection stays up and says the history was not stored.
    ASSERT_EQ((std::vector<UINT>{ 9002, IDS_MSG_DB_UPDATE_FAILED }), BoxIds());
    CMN_MSGBOX_RECORD r;
    CmnSeamMsgBoxGetRecord(1, &r);
    EXPECT_EQ(UINT(IDS_MSG_DB_UPDATE_FAILED), r.nStringId);
    EXPECT_EQ(UINT(MB_ICONERROR), r.uType);
    EXPECT_TRUE(r.bHelp);
    EXPECT_STREQ(GetDbPath().GetString(), r.szInsert);
    EXPECT_STREQ(L"nelo_win_msg_04_004", r.szHelpTopic);
    EXPECT_STREQ(L"MSGBOX", r.szHelpKind);
    EXPECT_EQ(m_hMain, r.hOwner);
}

// The list dialog (opened by the Connect command) finds both desktop
// scanners, connects to one, switches to the other and disconnects.
TEST_F(ConnectionSim, ListDialogConnectsSwitchesAndDisconnects)
{
    g_Cfg.nAutoConnect = 0;
    g_CfgMgr.SaveConfig(g_Cfg);
    StoreRow(0, kIp[0], "secret");
    StoreRow(2, kIp[2], "secret");
    Answer(0);
    Answer(2);
    // Gives the dialog only when it can be used: it exists, its window is created, the extra row
    // is in the list and the window is enabled. Until then the steps return false and are tried
    // again on the next tick.
    auto idleList = [](CDlgQorNelo& dlg) {
        CDlgConnect* p = dlg.m_pDlgConnect;
        return p && p->m_hWnd && p->m_bOtherRow && p->IsWindowEnabled() ? p : nullptr;
    };
    // The row of the scanner at that address.
    auto rowOf = [](CDlgConnect* p, int scanner) {
        // The index in m_DevList is also used as the row of the list control, so the two have to
        // be in the same order. Both addresses are in network byte order; -1 means that the
        // scanner was not found.
        for (int i = 0; i < p->m_nDevCount; ++i)
            if (p->m_DevList[i].dwIpAddress == inet_addr(kIp[scanner])) return i;
        return -1;
    };
    auto act = [](CDlgConnect* p, int row) {
        // Item -1 stands for all items, so the old selection is cleared first and exactly one row
        // is selected afterwards.
        p->m_CListWifi.SetItemState(-1, 0, LVIS_SELECTED);
        p->m_CListWifi.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        p->m_CListWifi.SetSelectionMark(row);
        p->m_CListWifi.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_ROW, BN_CLICKED), 0);
    };
    auto open = [](CDlgQorNelo& dlg) {
        // Posted, so the step returns before the command opens the dialog.
        dlg.PostMessage(WM_COMMAND, ID_TOOL_CONNECT);
        return true;
    };
    int rows = 0;
    std::wstring connectedButton;
    RunMain({ open,
              [&](CDlgQorNelo& dlg) {
                  CDlgConnect* p = idleList(dlg);
                  if (!p) return false;
                  rows = p->m_CListWifi.GetItemCount();
                  int r = rowOf(p, 0);
                  EXPECT_GE(r, 0);
                  if (r >= 0) act(p, r);
                  return true;
              },
              [&](CDlgQorNelo& dlg) { return !dlg.m_pDlgConnect && !m_app.IsConnectBusy() && m_app.m_bWifiConnect; },
              [&](CDlgQorNelo& dlg) {
                  EXPECT_EQ(inet_addr(kIp[0]), m_app.m_DevInfo.dwIpAddress);
                  EXPECT_EQ(3, m_app.m_nConnectState);
                  return open(dlg);
              },
              [&](CDlgQorNelo& dlg) {
                  CDlgConnect* p = idleList(dlg);
                  if (!p) return false;
                  // The connected scanner's row is the selected one.
                  EXPECT_EQ(rowOf(p, 0), p->m_CListWifi.GetSelectionMark());
                  int r = rowOf(p, 2);
                  EXPECT_GE(r, 0);
                  if (r >= 0) act(p, r);
                  return true;
              },
              [&](CDlgQorNelo& dlg) {
                  // Right after the click m_bWifiConnect can still be set from the first scanner,
                  // so the address is what tells that the switch is complete.
                  if (dlg.m_pDlgConnect || m_app.IsConnectBusy() || !m_app.m_bWifiConnect ||
                      m_app.m_DevInfo.dwIpAddress != inet_addr(kIp[2]))
                      return false;
                  return true;
              },
              open,
              [&](CDlgQorNelo& dlg) {
                  CDlgConnect* p = idleList(dlg);
                  if (!p) return false;
                  // The same button on the row of the connected scanner disconnects it.
                  int r = rowOf(p, 2);
                  EXPECT_GE(r, 0);
                  if (r >= 0) act(p, r);
                  return true;
              },
              [&](CDlgQorNelo& dlg) {
                  CDlgConnect* p = idleList(dlg);
                  // After a disconnect the dialog stays open, unlike after a connection, so the
                  // step closes it itself.
                  if (!p || m_app.m_bWifiConnect || m_app.IsConnectBusy()) return false;
                  p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CONNECT_CLOSE, BN_CLICKED), 0);
                  return true;
              },
              [&](CDlgQorNelo& dlg) { return !dlg.m_pDlgConnect; } });
    // Two scanners and the extra row that m_bOtherRow stands for.
    EXPECT_EQ(3, rows);
    EXPECT_EQ(1u, Reserves(0).size());
    EXPECT_EQ(1u, Reserves(2).size());
    EXPECT_FALSE(m_app.m_bWifiConnect);
    EXPECT_TRUE(m_pswdLines.empty());
    // Every box was a message of the flows above: none is expected.
    EXPECT_TRUE(BoxIds().empty());
}

// The main window's scan road: save and thumbnail folders in a scratch folder,
// single-sided colour PDF scans, empty document tables and the raw-file
// queue. The later runs (the read-only one) find the document tables empty
// and the settings as they were, also after a failure.
class ScanRoad {
public:
    // m_before is declared first and so copies g_Cfg before the body changes it. Create the object
    // before RunMain, because the main window loads the saved settings at its start.
    ScanRoad(CQorNeloApp& app, const wchar_t* tag, int nMultiFeed) : m_before(g_Cfg), m_save(doctest::ScratchDir(tag))
    {
        // Lies inside the save folder, so removing that tree removes the thumbnails too.
        std::wstring thumbs = m_save + L"\\thumbs";
        CreateDirectoryW(thumbs.c_str(), nullptr);
        wcscpy(g_Cfg.szSaveFolder, m_save.c_str());
        wcscpy(g_Cfg.szThumbFolder, thumbs.c_str());
        g_Cfg.nFileFormat = NELOFW_FORMAT_PDF;
        g_Cfg.nSimplex = 1;
        g_Cfg.nContinuousScan = 0;
        g_Cfg.nMultiFeed = nMultiFeed;
        g_Cfg.nBlankPageRemoval = 0;
        g_Cfg.sColorMode = 1;
        g_Cfg.sNamePattern = 2;
        g_Cfg.nDirectName = 0;
        g_CfgMgr.SaveConfig(g_Cfg);
        DeleteAllFileData();
        for (const wchar_t* cls : { L"DlgScanProgressMainClass", L"DlgScanConfirmClass" }) app.RegistClass(cls);
        // Initialized before the queue gets its address, and deleted only after the queue is gone.
        InitializeCriticalSection(&g_csRawFileQueue);
        g_pRawFileQueue = new CQorNeloQueue;
        g_pRawFileQueue->SetCriticalSection(&g_csRawFileQueue);
    }
    ~ScanRoad()
    {
        // The scan information is reached through the queue, so it has to be deleted first;
        // deleting a null pointer does nothing.
        delete g_pRawFileQueue->GetScanInfo();
        delete g_pRawFileQueue;
        g_pRawFileQueue = nullptr;
        DeleteCriticalSection(&g_csRawFileQueue);
        doctest::RemoveTree(m_save);
        DeleteAllFileData();
        // Puts the stored settings back. As a destructor this also runs when an ASSERT leaves the
        // test early.
        g_CfgMgr.SaveConfig(m_before);
    }

private:
    const _NELOFW_CFG m_before;
    const std::wstring m_save;
};

// ---------------------------------------------------------------------------
// The main road: the window connects by itself, the scan command runs a PDF
// scan of the connected scanner's paper, the document is registered and is
// the list's first item.

TEST_F(ConnectionSim, ScansOfTheConnectedScannerAreRegisteredListedDocuments)
{
    StoreRow(0, kIp[0], "secret");
    Answer(0);
    // Three sheets per scan, put on the feeder before each scan.
    auto sheets = [] {
        std::string json = "[";
        for (int i = 0; i < 3; ++i) {
            doctest::Bytes page = doctest::MakeJpeg(320, 440, false, true);
            json += std::string(i ? ", " : "") + "{\"front\": \"" + sim::ToHex(page) + "\"}";
        }
        return json + "]";
    };
    // Sets the key and password again together with an empty feeder; each step then adds its own
    // sheets.
    Ctl().Call("tcp.reset",
               std::string(R"({"scramble_key": ")") + kScrambleKey + R"(", "scramble_addend": 3, "password": "secret", "sheets": []})",
               0);
    ScanRoad road(m_app, L"mainroad", 0);

    // PDF, single JPEG files, one JPEG folder: the first list item after each scan.
    struct Format { int format, together; };
    const Format formats[] = { { NELOFW_FORMAT_PDF, 0 }, { NELOFW_FORMAT_JPEG, 0 }, { NELOFW_FORMAT_JPEG, 1 } };
    std::vector<std::wstring> firstItems;
    std::vector<std::function<bool(CDlgQorNelo&)>> steps = { AttemptEnded() };
    for (const Format& f : formats) {
        // One flag for each format. It is shared because the step is copied into a std::function
        // and again when the list of steps is passed on, and all copies must see the same flag.
        auto posted = std::make_shared<bool>(false);
        steps.push_back([&, f, posted](CDlgQorNelo& dlg) {
            if (!*posted) {
                g_Cfg.nFileFormat = f.format;
                g_Cfg.nJpegTogether = f.together;
                g_CfgMgr.SaveConfig(g_Cfg);
                Ctl().Call("tcp.add_sheets", "{\"sheets\": " + sheets() + "}", 0);
                dlg.PostMessage(WM_COMMAND, ID_TOOL_SCAN, 0);
                *posted = true;
                // Ends this tick, so the scan flags are first looked at on a later one and not
                // before the posted command could run.
                return false;
            }
            if (dlg.m_bScanCommand || dlg.m_bScanInProgress || dlg.IsScanTaskRunning()) return false;
            // An empty list gives an empty text, which fails the comparison later without reading
            // a missing row.
            firstItems.push_back(dlg.m_pListCtrl->GetItemCount() > 0
                                     ? std::wstring(static_cast<LPCWSTR>(dlg.m_pListCtrl->GetItemText(0, 0)))
                                     : std::wstring());
            return true;
        });
    }
    RunMain(steps);
    CQorNeloFilePropertiesArray rows;
    GetFiles(&rows, CString(L""), 0);
    // One PDF, three single JPEG files and one JPEG folder make 5 rows. On any other count the log
    // and the boxes are printed first, because the ASSERT below ends the test.
    if (rows.GetSize() != 5) {
        for (const std::string& line : Lines(Log()))
            if (line.find("Scan") != std::string::npos || line.find("Error") != std::string::npos) printf("%s\n", line.c_str());
        for (UINT id : BoxIds()) printf("box %u\n", id);
    }
    ASSERT_EQ(5, rows.GetSize());
    std::map<int, std::vector<int>> pagesByType;
    std::map<int, std::wstring> nameByType;
    for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
        pagesByType[rows[i].nFileType].push_back(rows[i].nPageCount);
        // Keeps the name of the last row of a type. That is enough for the PDF and the folder with
        // one row each; for the three JPEG files only the ending of the listed name is checked.
        nameByType[rows[i].nFileType] = static_cast<LPCWSTR>(rows[i].strFileName);
        EXPECT_TRUE(doctest::Exists(static_cast<LPCWSTR>(rows[i].strFilePath))) << i;
        EXPECT_TRUE(doctest::Exists(static_cast<LPCWSTR>(rows[i].strThumbnailPath))) << i;
    }
    EXPECT_EQ(std::vector<int>{ 3 }, pagesByType[QORFILE_TYPE_PDF]);
    EXPECT_EQ((std::vector<int>{ 1, 1, 1 }), pagesByType[QORFILE_TYPE_JPEG]);
    EXPECT_EQ(std::vector<int>{ 3 }, pagesByType[QORFILE_TYPE_JPEG_FOLDER]);
    ASSERT_EQ(3u, firstItems.size());
    EXPECT_EQ(nameByType[QORFILE_TYPE_PDF], firstItems[0]);
    // The length is checked before substr, as size() - 4 would wrap around for a shorter text.
    EXPECT_EQ(QORFILE_TYPE_JPEG, firstItems[1].size() > 4 && firstItems[1].substr(firstItems[1].size() - 4) == L".jpg"
                                     ? QORFILE_TYPE_JPEG : -1);
    EXPECT_EQ(nameByType[QORFILE_TYPE_JPEG_FOLDER], firstItems[2]);
    EXPECT_EQ(3, m_app.m_nConnectState);
    EXPECT_TRUE(BoxIds().empty());
}

TEST_F(ConnectionSim, MultiFeedAnsweredDoNotKeepAndContinueLeavesThatSheetOut)
{
    StoreRow(0, kIp[0], "secret");
    Answer(0);
    std::string sheets = "[";
    for (int i = 0; i < 3; ++i) {
        // The pages are 320, 360 and 400 wide, and only the middle sheet is marked as a
        // multi-feed.
        doctest::Bytes page = doctest::MakeJpeg(320 + 40 * i, 440, false, true);
        sheets += std::string(i ? ", " : "") + "{\"front\": \"" + sim::ToHex(page) + "\"" +
                  (i == 1 ? ", \"multifeed\": true" : "") + "}";
    }
    sheets += "]";
    Ctl().Call("tcp.reset",
               std::string(R"({"scramble_key": ")") + kScrambleKey + R"(", "scramble_addend": 3, "password": "secret", "sheets": )" +
                   sheets + "}",
               0);
    ScanRoad road(m_app, L"mainroadmf", 1);
    bool posted = false;
    int questions = 0;
    RunMain({ AttemptEnded(),
              [&](CDlgQorNelo& dlg) {
                  // The step is repeated until the question is visible, so the flag keeps the scan
                  // command from being posted on every tick.
                  if (!posted) {
                      dlg.PostMessage(WM_COMMAND, ID_TOOL_SCAN, 0);
                      posted = true;
                  }
                  // The multi-feed question: do not keep, Continue.
                  HWND hConfirm = FindWindowW(L"DlgScanConfirmClass", nullptr);
                  if (!hConfirm || !IsWindowVisible(hConfirm)) return false;
                  ++questions;
                  // BM_SETCHECK changes only the button it is sent to, so both radio buttons have
                  // to be set to keep one choice in the group.
                  SendDlgItemMessageW(hConfirm, IDC_RDO_KEEP, BM_SETCHECK, BST_UNCHECKED, 0);
                  SendDlgItemMessageW(hConfirm, IDC_RDO_NOT_KEEP, BM_SETCHECK, BST_CHECKED, 0);
                  PostMessageW(hConfirm, WM_COMMAND, MAKEWPARAM(IDC_BTN_CONTINUE, BN_CLICKED), 0);
                  return true;
              },
              [&](CDlgQorNelo& dlg) {
                  return !(dlg.m_bScanCommand || dlg.m_bScanInProgress || dlg.IsScanTaskRunning());
              } });
    EXPECT_EQ(1, questions);
    CQorNeloFilePropertiesArray rows;
    GetFiles(&rows, CString(L""), 0);
    ASSERT_EQ(1, rows.GetSize());
    EXPECT_EQ(QORFILE_TYPE_PDF, rows[0].nFileType);
    // Three sheets less the one that was not kept.
    EXPECT_EQ(2, rows[0].nPageCount);
    EXPECT_TRUE(BoxIds().empty());
}

}  // namespace
