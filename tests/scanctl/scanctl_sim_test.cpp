// The scanner control library's exports against the scanner simulator:
// search records from two scanners, their states, create and release with
// the trigger-port retry, refusals, the status poll with its events and
// the lost keep-alive, Wi-Fi and hardware status and the power-off time.
//
// Run by scanctl_netns_driver.py inside network namespaces of its own, with
// QorVtCtlNet.ini beside the library: KeepAliveInterval=2,
// ReservationKey=QRSTUVWXYZ012345, ReservationAddend=3.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scanctl/QorNeloNet.h"
#include "common/QorNeloCommon.h"
#include "common/CmnSeams.h"
#include "../net/TcpSimControl.h"

namespace {

// Search() and the once-per-search test pass this as the host id. A create then shows up in the
// simulator with the same digits as holder, in lower case.
const char kHostId[] = "0123456789ABCDEF";
const char kPassword[] = "secret";
// SetUp gives this to the simulated scanners. The key and addend must equal ReservationKey and
// ReservationAddend in QorVtCtlNet.ini, and the password must equal kPassword and the literal in
// Scanner(), so change them together.
const char kScrambleSettings[] = R"({"scramble_key": "QRSTUVWXYZ012345", "scramble_addend": 3, "password": "secret"})";

// An unset variable gives an empty string, which atoi turns into 0 for the port and the scanner
// count.
std::string Env(const char* name)
{
    const char* v = getenv(name);
    return v ? v : "";
}

DWORD Ip(const char* text)
{
    in_addr a = {};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// The computer's own address as the library finds it: the first address of
// the host name; 0 when it does not resolve.
DWORD OwnIp()
{
    char host[260] = {};
    // Passing one byte less than the zeroed buffer keeps the name terminated even when it fills
    // the space. Winsock must already be started, which SetUpTestSuite does.
    if (gethostname(host, sizeof host - 1) != 0) return 0;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return 0;
    DWORD ip = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return ip;
}

std::string IpText(DWORD ip)
{
    const BYTE* b = reinterpret_cast<const BYTE*>(&ip);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

// Tests the condition about every 50 ms and once more after the last sleep, so a change during
// that sleep still counts. The time spent inside done() is not counted, so slow conditions stretch
// the wait beyond ms.
bool WaitFor(const std::function<bool()>& done, DWORD ms)
{
    for (DWORD t = 0; t < ms; t += 50) {
        if (done()) return true;
        Sleep(50);
    }
    return done();
}

// Dropping the zero bytes turns ASCII text stored as UTF-16 into plain narrow text, so one search
// string works for either encoding. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::wstring& path)
{
    std::ifstream f(path.c_str(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string out;
    for (char c : ss.str())
        if (c != 0) out += c;
    return out;
}

std::string CommonLog()
{
    wchar_t path[MAX_PATH];
    CmnGetLogFilePath(path, MAX_PATH);
    return ReadAll(path);
}

std::string NetLog()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    // The cut keeps the last backslash, so the log is looked for beside the test executable.
    p = p.substr(0, p.rfind(L'\\') + 1) + L"QorVtNetIf.log";
    return ReadAll(p);
}

// Counts from the start of the whole text. The logs keep lines from earlier steps, so callers take
// a count before the step and compare the difference afterwards.
size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Built at the first call and then shared by the tests until the process ends, so the two
// environment variables must be set before that first call.
sim::Control& Ctl()
{
    static std::unique_ptr<sim::Control> c(
        new sim::Control(Env("QOR_SIM_HOST").c_str(), atoi(Env("QOR_SIM_CONTROL_PORT").c_str())));
    return *c;
}

// The control channel takes one request per line.
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// The fields are a JSON object. OneLine lets callers spread it over several source lines, because
// a line break between JSON tokens may become a blank without changing the meaning.
void SetScanner(int index, const std::string& fields)
{
    Ctl().Send(R"({"cmd": "set", "scanner": )" + std::to_string(index) + R"(, "fields": )" + OneLine(fields) + "}");
}

// Does the same as Ctl().Call but flattens the arguments first; use it when the JSON literal spans
// several lines.
sim::Json TcpCall(const std::string& cmd, const std::string& args = "{}", int scanner = 0)
{
    return Ctl().Call(cmd, OneLine(args), scanner);
}

// UDP ports of this computer held by the test (the trigger ports a create would use).
class PortBlock {
public:
    // Takes count consecutive ports on every local address, since the zeroed address means
    // INADDR_ANY. With first 5000 and count 10 it holds 5000 to 5009. A failed bind fails the test
    // but the socket is still stored, so the destructor closes it.
    explicit PortBlock(WORD first, int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<u_short>(first + i));
            if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "port " << first + i;
            m_sockets.push_back(s);
        }
    }
    // Closing the sockets frees the ports, so the scope of the object in a test decides how long a
    // create finds them taken.
    ~PortBlock()
    {
        for (SOCKET s : m_sockets) closesocket(s);
    }

private:
    std::vector<SOCKET> m_sockets;
};

class ScanCtlSim : public ::testing::Test {
protected:
    // Runs once before the first test. Winsock has to be up before OwnIp and PortBlock, and the
    // log level has to be raised before the tests that search the log for particular lines.
    static void SetUpTestSuite()
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        // Every line of the library's log, the information lines too.
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
    }

    void SetUp() override
    {
        // The simulator is put back first and then given its key, addend and password scanner by
        // scanner, so the library starts against a known state. If initialising fails, the
        // assertion keeps the test body from running.
        Ctl().Send(R"({"cmd": "reset"})");
        int n = atoi(Env("QOR_SIM_SCANNERS").c_str());
        for (int i = 0; i < n; ++i) Ctl().Call("tcp.reset", kScrambleSettings, i);
        ASSERT_EQ(S_OK, VtCtlInitializeExN());
    }

    void TearDown() override
    {
        // Runs even after a test stopped at a failed assertion. The results are ignored because a
        // test may already have released its scanner or cancelled its search.
        DEVINFO_EX d = {};
        VtCtlReleaseDeviceExN(&d, 1);
        VtCtlCancelSearchScannerExN();
        VtCtlUninitializeExN();
    }

    // One search to its end; every record handed out, in order.
    std::vector<DEVINFO_EX> Search(int kind, const char* ip, int wait = 1, int expect = 0)
    {
        std::vector<DEVINFO_EX> found;
        // Two rounds 100 ms apart; the once-per-search test passes 500 and 3 in the same places
        // for three rounds half a second apart.
        EXPECT_EQ(S_OK, VtCtlSearchScannerExN(kind, ip, 100, 2, wait, kHostId));
        // Polling goes on two seconds longer than the wait given to the library: wait 1 polls for
        // 3 s, wait 2 for 4 s.
        DWORD end = GetTickCount() + (wait + 2) * 1000;
        while (GetTickCount() < end) {
            int count = -1;
            // Starting from a non-null value makes the check below prove that the library itself
            // wrote null when it had no records.
            DEVINFO_EX* list = reinterpret_cast<DEVINFO_EX*>(1);
            EXPECT_EQ(S_OK, VtCtlGetSearchScannerExN(&count, &list));
            if (count == 0) {
                EXPECT_EQ(nullptr, list);
            }
            // The records are copied by value because the next fetch frees the list they came
            // from.
            for (int i = 0; i < count; ++i) found.push_back(list[i]);
            // With expect 0 the loop uses the full time, which is what shows unwanted duplicates.
            // Leaving early means the last list is still held by the library until a later call
            // frees it.
            if (expect && static_cast<int>(found.size()) >= expect) break;
            Sleep(200);
        }
        return found;
    }

    // The scanner record of a unicast search, as a create gets it.
    DEVINFO_EX Scanner(int index = 0)
    {
        std::string ip = "198.18.0." + std::to_string(index + 2);
        std::vector<DEVINFO_EX> r = Search(1, ip.c_str(), 1, 1);
        EXPECT_EQ(1u, r.size());
        // Without a reply the helper goes on with a zeroed record, so the failure is reported
        // above instead of reading an empty vector.
        DEVINFO_EX d = r.empty() ? DEVINFO_EX() : r[0];
        VtCtlCancelSearchScannerExN();
        // A search leaves szPassword empty, so it has to be filled in before a create can succeed.
        lstrcpyW(d.szPassword, L"secret");
        return d;
    }

    // Asks the simulator which trigger port it holds for the scanner, so the tests see the number
    // that reached the other side and not one read from the library.
    static int TriggerPort(int index = 0)
    {
        sim::Json r = Ctl().Send(R"({"cmd": "scanners"})");
        return static_cast<int>(r["scanners"].arr.at(index)["trigger_port"].i());
    }

    // An empty name matches every request on that port. The capture adds up over a test, so counts
    // include earlier creates and releases unless tcp.clear_capture was called in between.
    static std::vector<sim::Captured> Requests(const std::string& port, const std::string& name = "", int index = 0)
    {
        std::vector<sim::Captured> out;
        for (auto& c : Ctl().Capture(index))
            if (c.port == port && c.kind == "request" && (name.empty() || c.name == name)) out.push_back(c);
        return out;
    }

    static sim::Json TcpState(int index = 0) { return Ctl().Call("tcp.state", "{}", index); }

    // Polls the status until pred holds (at most ms), returning the last state and button.
    bool Poll(DEVINFO_EX& d, int* state, int* button, const std::function<bool(int, int)>& pred, DWORD ms)
    {
        // Each round is a real status call, and a status call clears the button it reports. A
        // press seen in an earlier round is therefore gone from *button when the predicate holds
        // later.
        return WaitFor([&] {
            EXPECT_EQ(S_OK, VtCtlGetADFStatusExN(&d, state, button));
            return pred(*state, *button);
        }, ms);
    }
};

// ---------------------------------------------------------------------------
TEST_F(ScanCtlSim, SearchRecordsFromTwoScanners)
{
    // The trailing blanks and the @ must not appear in the record's name, and the lower-case host
    // id must come back in upper case. Two reply copies test that duplicates are dropped within
    // one search.
    SetScanner(0, R"({"name": "Front Desk  @ ", "model": "Veltrano Ro310", "mode": 1, "version": 5,
                      "mac": "02:00:5e:00:01:02", "password_flag": 1, "reg_host_id": "0123456789abcdef",
                      "reply_copies": 2})");
    // The opposite cases: a name of blanks alone, a model longer than its fields, and a holder
    // that is another computer.
    SetScanner(1, R"({"name": "    ", "model": "Veltrano Ro740LONG", "mode": 3, "holder": "198.18.0.77",
                      "version": 3, "mac": "02:00:5e:00:01:03", "password_flag": 0, "port1": 53218,
                      "reg_host_id": "fedcba9876543210"})");
    // No expected count is given, so the search is polled for the full 4 s and a late duplicate
    // would make the size differ from 2.
    std::vector<DEVINFO_EX> r = Search(0, "0.0.0.0", 2);
    ASSERT_EQ(2u, r.size());   // the second copy of scanner 0's reply is dropped
    // The replies may arrive in either order, so the records are told apart by address. This
    // relies on there being exactly two.
    const DEVINFO_EX* a = r[0].dwIpAddress == Ip("198.18.0.2") ? &r[0] : &r[1];
    const DEVINFO_EX* b = a == &r[0] ? &r[1] : &r[0];

    EXPECT_EQ(2844u, a->dwSize);
    EXPECT_STREQ(L"MAROVIK", a->szVendor);
    EXPECT_STREQ(L"Veltrano Ro310", a->szProduct);
    EXPECT_STREQ(L"Veltrano Ro310", a->szProduct2);
    EXPECT_EQ(2u, a->dwKind);
    EXPECT_EQ(1u, a->dwPasswordFlag);
    EXPECT_STREQ(L"Front Desk", a->szScannerName);
    EXPECT_STREQ(L"Veltrano Ro310", a->szModel);
    EXPECT_EQ(Ip("198.18.0.2"), a->dwIpAddress);
    EXPECT_EQ(53218u, a->dwPort1);
    EXPECT_EQ(53219u, a->dwPort2);
    // The six address bytes are followed by two zero bytes in the eight-byte field.
    const BYTE mac[8] = { 0x02, 0x00, 0x5e, 0x00, 0x01, 0x02, 0, 0 };
    EXPECT_EQ(0, memcmp(mac, a->abMacAddress, 8));
    EXPECT_EQ(1u, a->dwState);
    EXPECT_EQ(0u, a->dwHolderIpAddress);
    EXPECT_STREQ(L"", a->szPassword);
    EXPECT_STREQ("0123456789ABCDEF", a->szRegHostId);
    EXPECT_EQ(5, a->wVersion);
    const DEVINFO_EX zero = {};
    EXPECT_EQ(0, memcmp(zero.abReserved1, a->abReserved1, sizeof zero.abReserved1));
    EXPECT_EQ(0, memcmp(zero.abReserved2, a->abReserved2, sizeof zero.abReserved2));
    EXPECT_EQ(0, memcmp(zero.abReserved3, a->abReserved3, sizeof zero.abReserved3));

    EXPECT_STREQ(L"", b->szScannerName);                 // only fill characters
    // The model set above has 18 characters. szProduct keeps 16 of them and szModel 15.
    EXPECT_STREQ(L"Veltrano Ro740LO", b->szProduct);    // the 16 bytes of the reply
    EXPECT_STREQ(L"Veltrano Ro740L", b->szModel);        // 15 characters
    EXPECT_EQ(2u, b->dwState);                           // held by another computer
    EXPECT_EQ(Ip("198.18.0.77"), b->dwHolderIpAddress);
    EXPECT_EQ(0u, b->dwPasswordFlag);
    EXPECT_STREQ("FEDCBA9876543210", b->szRegHostId);
    EXPECT_EQ(3, b->wVersion);

    // The search requests announce interface version 5.
    bool sawRequest = false;
    for (const sim::Json& e : Ctl().Send(R"({"cmd": "capture", "proto": "udp", "dir": "in"})")["entries"].arr) {
        // Entries with another mode are skipped, and sawRequest makes sure that the loop did not
        // pass merely because nothing matched.
        if (e["decoded"]["mode"].i() != 0) continue;
        sawRequest = true;
        EXPECT_EQ(5, e["decoded"]["version"].i());
    }
    EXPECT_TRUE(sawRequest);

    // The next fetch frees the list handed out before and finds nothing new.
    VtCtlCancelSearchScannerExN();
    ASSERT_EQ(1u, Search(1, "198.18.0.3", 1, 1).size());   // stops with its list held
    // Taken as a baseline, since the log already holds such lines from the searches before. One
    // fetch must add exactly one, and a second fetch none.
    size_t freed = CountOf(CommonLog(), "Not release deviceInfo list.");
    int count = -1;
    DEVINFO_EX* list = nullptr;
    ASSERT_EQ(S_OK, VtCtlGetSearchScannerExN(&count, &list));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(freed + 1, CountOf(CommonLog(), "Not release deviceInfo list."));
    // Nothing is held now: a further fetch frees nothing.
    ASSERT_EQ(S_OK, VtCtlGetSearchScannerExN(&count, &list));
    EXPECT_EQ(freed + 1, CountOf(CommonLog(), "Not release deviceInfo list."));
}

TEST_F(ScanCtlSim, AScannerIsHandedOutOncePerSearch)
{
    // Three rounds half a second apart: the scanner answers each.
    Ctl().Send(R"({"cmd": "clear_capture"})");
    ASSERT_EQ(S_OK, VtCtlSearchScannerExN(1, "198.18.0.2", 500, 3, 1, kHostId));
    int total = 0;
    // The rounds fall at about 0, 500 and 1000 ms and the library waits one second more, so 3.5 s
    // covers the whole search.
    DWORD end = GetTickCount() + 3500;
    while (GetTickCount() < end) {
        int count = 0;
        DEVINFO_EX* list = nullptr;
        ASSERT_EQ(S_OK, VtCtlGetSearchScannerExN(&count, &list));
        total += count;
        Sleep(100);
    }
    EXPECT_EQ(1, total);
    // Three replies did arrive.
    int replies = 0;
    for (const sim::Json& e : Ctl().Send(R"({"cmd": "capture", "proto": "udp", "dir": "out"})")["entries"].arr)
        replies += e["size"].i() == 132;
    // Replies are recognised by their size of 132 bytes. Three on the wire against one record
    // handed out shows that the library drops the repeats, not the scanner.
    EXPECT_EQ(3, replies);
    // A new search hands it out again.
    EXPECT_EQ(1u, Search(1, "198.18.0.2", 1, 1).size());
}

TEST_F(ScanCtlSim, StateFromVersionModeAndHolder)
{
    std::string own = IpText(OwnIp());
    struct Case { std::string fields; DWORD state; };
    const Case cases[] = {
        { R"({"version": 1, "mode": 1})", 5 },
        { R"({"version": 1, "mode": 3})", 5 },
        { R"({"version": 2, "mode": 1})", 1 },
        { R"({"version": 5, "mode": 2})", 4 },
        { R"({"version": 5, "mode": 3, "holder": ")" + own + "\"}", OwnIp() ? 10u : 2u },
        { R"({"version": 5, "mode": 3, "holder": "198.18.0.99"})", 2 },
        { R"({"version": 5, "mode": 4, "holder": ")" + own + "\"}", OwnIp() ? 9u : 3u },
        { R"({"version": 5, "mode": 4, "holder": "198.18.0.99"})", 3 },
        { R"({"version": 5, "mode": 5})", 8 },
        { R"({"version": 5, "mode": 7})", 1 },
    };
    for (const Case& c : cases) {
        SetScanner(1, c.fields);
        std::vector<DEVINFO_EX> r = Search(1, "198.18.0.3", 1, 1);
        // Ends this search before the next case starts one, and before the assertion that may
        // leave the test.
        VtCtlCancelSearchScannerExN();
        ASSERT_EQ(1u, r.size()) << c.fields;
        EXPECT_EQ(c.state, r[0].dwState) << c.fields;
    }
    // Written by the last case: mode 7 is logged and then treated as state 1.
    EXPECT_NE(std::string::npos, CommonLog().find("Unknown scanner status 0x7"));
}

// ---------------------------------------------------------------------------
TEST_F(ScanCtlSim, CreateDescribeReleaseWithoutLeakingThePassword)
{
    DEVINFO_EX d = Scanner(0);
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    sim::Json st = TcpState();
    // The simulator reports the holder as an object while the scanner is reserved and as null when
    // it is free; the other tests rely on the same distinction.
    ASSERT_EQ(sim::Json::Object, st["holder"].kind);
    EXPECT_EQ("0123456789abcdef", st["holder"]["host_id"].str);   // the search's host id as 8 bytes
    // The reservation carried the settings file's keep-alive interval.
    std::vector<sim::Captured> reserve = Requests("app", "reserve");
    ASSERT_EQ(1u, reserve.size());
    EXPECT_EQ(2, reserve[0].bytes.at(34));

    DEVICE_DESCRIPTION_EX desc;
    // The fill pattern exposes what the library leaves unwritten: a reserved area that it did not
    // clear would still hold 0xCC and fail the comparison with zero.
    memset(&desc, 0xCC, sizeof desc);
    ASSERT_EQ(S_OK, VtCtlGetDeviceDescriptionExN(&d, &desc));
    EXPECT_EQ(176u, desc.dwSize);
    EXPECT_EQ(std::string("VELTRANO"), std::string(desc.szVendor, 8));
    // The description's texts are compared at fixed length, so the padding counts: "Ro310" is
    // followed by blanks up to 16 characters.
    EXPECT_EQ(std::string("Ro310           "), std::string(desc.szProduct, 16));
    EXPECT_EQ(std::string("0100"), std::string(desc.szRevision, 4));
    EXPECT_EQ(4u, desc.dwFixed);
    EXPECT_EQ(0u, desc.dwExtra);
    EXPECT_EQ('\0', desc.szExtra[0]);
    const DEVICE_DESCRIPTION_EX zero = {};
    EXPECT_EQ(0, memcmp(zero.abReserved1, desc.abReserved1, sizeof zero.abReserved1));
    EXPECT_EQ(0, memcmp(zero.abReserved4, desc.abReserved4, sizeof zero.abReserved4));

    ASSERT_EQ(S_OK, VtCtlReleaseDeviceExN(&d, 1));
    EXPECT_EQ(sim::Json::Null, TcpState()["holder"].kind);
    EXPECT_EQ(1u, Requests("app", "release").size());

    // Neither log holds the password or the reservation key.
    for (const std::string& text : { CommonLog(), NetLog() }) {
        EXPECT_EQ(std::string::npos, text.find(kPassword));
        EXPECT_EQ(std::string::npos, text.find("QRSTUVWXYZ012345"));
    }
}

TEST_F(ScanCtlSim, CreateRefusals)
{
    DEVINFO_EX d = Scanner(0);
    int state = 0, button = 0;

    // A copy is changed so that d keeps the right password for the steps below.
    DEVINFO_EX wrong = d;
    lstrcpyW(wrong.szPassword, L"wrong");
    EXPECT_EQ(QNN_E_PASSWORD, VtCtlCreateDeviceExN(&wrong));
    // A refused create must leave no device behind, so the status call has nothing to report on.
    EXPECT_EQ(QNN_E_NO_DEVICE, VtCtlGetADFStatusExN(&d, &state, &button));

    // Makes another computer the holder. The reservation is taken away again afterwards, or the
    // creates further down would be refused for the same reason.
    Ctl().Call("tcp.set_holder", R"({"holder": {"ip": "198.18.0.9", "host_id": "0000000000000000"}})");
    EXPECT_EQ(QNN_E_ALREADY_RESERVED, VtCtlCreateDeviceExN(&d));
    Ctl().Call("tcp.set_holder", R"({"holder": null})");

    // State 5: refused before any traffic.
    Ctl().Send(R"({"cmd": "clear_capture"})");
    // The control channel's general capture and the TCP capture are cleared separately, and both
    // are checked below.
    Ctl().Call("tcp.clear_capture");
    DEVINFO_EX old = d;
    old.dwState = QNN_DEVSTATE_NO_WIFI;
    EXPECT_EQ(QNN_E_ALREADY_EXISTS, VtCtlCreateDeviceExN(&old));
    // Gives unwanted traffic time to show up before its absence is checked.
    Sleep(300);
    // The earlier refusals' connections may still be seen closing; nothing new may open.
    for (const sim::Json& e : Ctl().Call("tcp.capture")["entries"].arr)
        EXPECT_EQ("close", e["kind"].str) << "conn " << e["conn"].i();
    EXPECT_TRUE(Ctl().Send(R"({"cmd": "capture"})")["entries"].arr.empty());

    // A refused identity query: translated from its own sense data, and the
    // reservation is given back.
    TcpCall("tcp.fault", R"({"target": "Inquiry", "kind": "scanner_status", "value": 2,
                                "sense": "700002000000000a00000000040100000000"})");
    EXPECT_EQ(QNN_E_NOT_READY_DETAIL, VtCtlCreateDeviceExN(&d));
    EXPECT_EQ(sim::Json::Null, TcpState()["holder"].kind);
    EXPECT_EQ(QNN_E_NO_DEVICE, VtCtlGetADFStatusExN(&d, &state, &button));

    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    // A second create while the first is held gives the same code as the refused state above.
    EXPECT_EQ(QNN_E_ALREADY_EXISTS, VtCtlCreateDeviceExN(&d));
}

TEST_F(ScanCtlSim, ReleaseModeTwoOnlyForgets)
{
    DEVINFO_EX d = Scanner(0);
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    ASSERT_EQ(S_OK, VtCtlReleaseDeviceExN(&d, 2));
    // Mode 2 sends no release request, so the simulator still shows the holder while the library
    // no longer knows the device. The single release request counted at the end belongs to the
    // mode 1 call.
    EXPECT_TRUE(Requests("app", "release").empty());
    EXPECT_EQ(sim::Json::Object, TcpState()["holder"].kind);
    int state = 0, button = 0;
    EXPECT_EQ(QNN_E_NO_DEVICE, VtCtlGetADFStatusExN(&d, &state, &button));
    // The same computer may reserve again.
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    ASSERT_EQ(S_OK, VtCtlReleaseDeviceExN(&d, 1));
    EXPECT_EQ(1u, Requests("app", "release").size());
}

TEST_F(ScanCtlSim, TriggerPortInUseMovesOnAndStays)
{
    DEVINFO_EX d = Scanner(0);
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    // The starting port is read from the simulator instead of being assumed; the other numbers in
    // this test are relative to it. With a start of P, the creates below use P+1, P+1 again and
    // then P+11.
    int port = TriggerPort();
    ASSERT_EQ(S_OK, VtCtlReleaseDeviceExN(&d, 1));
    {
        // Holds the port while the create runs, so the library has to move on to the next one. The
        // block ends with the braces.
        PortBlock block(static_cast<WORD>(port));
        ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
        EXPECT_EQ(port + 1, TriggerPort());
        ASSERT_EQ(S_OK, VtCtlReleaseDeviceExN(&d, 1));
    }
    // Kept for later creates, also once the first port is free again.
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    EXPECT_EQ(port + 1, TriggerPort());
    ASSERT_EQ(S_OK, VtCtlReleaseDeviceExN(&d, 1));

    {
        // Occupies P+1 to P+10, which uses up ten attempts, so the create fails with the port
        // error instead of going on.
        PortBlock block(static_cast<WORD>(port + 1), 10);
        EXPECT_EQ(QNN_E_PORT, VtCtlCreateDeviceExN(&d));
        // The three reservations are those of the successful creates so far.
        EXPECT_TRUE(Requests("app", "reserve").size() == 3u);   // no request left the computer for the ten
    }
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    // The failed create moved the starting port beyond the ten it tried. The next create takes
    // P+11 although the lower ports are free again.
    EXPECT_EQ(port + 11, TriggerPort());
    EXPECT_NE(std::string::npos, CommonLog().find("error is 0x80211003(invalid port)."));
}

// ---------------------------------------------------------------------------
TEST_F(ScanCtlSim, ButtonPressesReachOnePoll)
{
    DEVINFO_EX d = Scanner(0);
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    int state = 0, button = 0;
    ASSERT_EQ(S_OK, VtCtlGetADFStatusExN(&d, &state, &button));
    EXPECT_EQ(1, state);
    EXPECT_EQ(0, button);

    Ctl().Send(R"({"cmd": "press", "scanner": 0})");
    // The press needs time to arrive, because the next step is a single status call. Polling in a
    // loop would be no help in showing that exactly one call gets the button.
    Sleep(200);
    ASSERT_EQ(S_OK, VtCtlGetADFStatusExN(&d, &state, &button));
    EXPECT_EQ(1, button);
    EXPECT_EQ(1, state);
    ASSERT_EQ(S_OK, VtCtlGetADFStatusExN(&d, &state, &button));
    EXPECT_EQ(0, button);   // read and cleared

    Ctl().Send(R"({"cmd": "press", "scanner": 0, "long": true})");
    Sleep(200);
    ASSERT_EQ(S_OK, VtCtlGetADFStatusExN(&d, &state, &button));
    // A long press is reported as 4 where the short one gave 1.
    EXPECT_EQ(4, button);

    Ctl().Send(R"({"cmd": "event", "scanner": 0, "kind": "auto_power_off"})");
    EXPECT_TRUE(Poll(d, &state, &button, [](int s, int) { return s == 9; }, 2000));
}

TEST_F(ScanCtlSim, PowerOffHoldsUntilTheNextCreate)
{
    DEVINFO_EX d = Scanner(0);
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    int state = 0, button = 0;
    Ctl().Send(R"({"cmd": "event", "scanner": 0, "kind": "power_off"})");
    EXPECT_TRUE(Poll(d, &state, &button, [](int s, int) { return s == 0x40; }, 2000));
    // A press after the power-off must not bring the state back; the repeated polls check that it
    // stays at 0x40.
    Ctl().Send(R"({"cmd": "press", "scanner": 0})");
    Sleep(300);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(S_OK, VtCtlGetADFStatusExN(&d, &state, &button));
        EXPECT_EQ(0x40, state);
    }
    EXPECT_NE(std::string::npos, CommonLog().find("Detect power off."));

    // Mode 2 forgets the device without telling the scanner, so the simulator's holder is removed
    // by hand. The new create then has to start from state 1 again.
    ASSERT_EQ(S_OK, VtCtlReleaseDeviceExN(&d, 2));
    Ctl().Call("tcp.set_holder", R"({"holder": null})");
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    ASSERT_EQ(S_OK, VtCtlGetADFStatusExN(&d, &state, &button));
    EXPECT_EQ(1, state);
}

TEST_F(ScanCtlSim, LostKeepAliveReportsDisconnectOnce)
{
    DEVINFO_EX d = Scanner(0);
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    // The baseline is needed because lines from earlier tests may already be in the log.
    size_t before = CountOf(CommonLog(), "Disconnect.");
    int state = 0, button = 0;
    ASSERT_EQ(S_OK, VtCtlGetADFStatusExN(&d, &state, &button));
    EXPECT_EQ(1, state);
    Ctl().Send(R"({"cmd": "mute_keepalive", "scanner": 0, "on": true})");
    // With a keep-alive interval of 2 s, the 15 s limit leaves room for several unanswered ones
    // before the test gives up.
    EXPECT_TRUE(Poll(d, &state, &button, [](int s, int) { return s == 0x40; }, 15000));
    // Two more seconds of polling check that the state holds and that repeated calls do not log
    // the disconnect again.
    for (int i = 0; i < 10; ++i) {
        Sleep(200);
        ASSERT_EQ(S_OK, VtCtlGetADFStatusExN(&d, &state, &button));
        EXPECT_EQ(0x40, state);
    }
    Ctl().Send(R"({"cmd": "mute_keepalive", "scanner": 0, "on": false})");
    EXPECT_EQ(before + 1, CountOf(CommonLog(), "Disconnect."));
}

// ---------------------------------------------------------------------------
TEST_F(ScanCtlSim, WiFiStatusUnpacking)
{
    DEVINFO_EX d = Scanner(0);
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    // The three battery fields come from the top bits of battery_flags: bit 7 is dwBatteryValid,
    // bit 6 dwBatteryFlag and bit 5 dwBatteryTempAlarm. So 224 (0xE0) gives 1 1 1, 64 (0x40) gives
    // 0 1 0 and 160 (0xA0) gives 1 0 1. The signal 16909060 is 0x01020304, which would show
    // swapped bytes.
    const struct { const char* settings; DWORD f[7]; } cases[] = {
        { R"({"wifi_signal": 16909060, "wifi_b4": 9, "wifi_b5": 10, "battery_flags": 224, "battery_level": 77})",
          { 0x01020304, 9, 10, 1, 1, 1, 77 } },
        { R"({"wifi_signal": 66, "wifi_b4": 0, "wifi_b5": 255, "battery_flags": 64, "battery_level": 0})",
          { 66, 0, 255, 0, 1, 0, 0 } },
        { R"({"wifi_signal": 4294967295, "wifi_b4": 1, "wifi_b5": 2, "battery_flags": 160, "battery_level": 100})",
          { 0xFFFFFFFF, 1, 2, 1, 0, 1, 100 } },
    };
    for (const auto& c : cases) {
        Ctl().Call("tcp.set", c.settings);
        WIFI_STATUS_EX w;
        memset(&w, 0xCC, sizeof w);
        ASSERT_EQ(S_OK, VtCtlGetWiFiStatusExN(&d, &w));
        // The order must match the f columns of the table, as the comparison goes by index.
        const DWORD got[7] = { w.dwSignalLevel, w.dwValue2, w.dwValue3, w.dwBatteryValid, w.dwBatteryFlag,
                               w.dwBatteryTempAlarm, w.dwBatteryLevel };
        for (int i = 0; i < 7; ++i) EXPECT_EQ(c.f[i], got[i]) << c.settings << " field " << i + 1;
    }
    // A refusal of the request is an error, not a status.
    TcpCall("tcp.fault", R"({"target": "wifi_status", "kind": "status", "value": 4294967295})");
    WIFI_STATUS_EX w;
    HRESULT hr = VtCtlGetWiFiStatusExN(&d, &w);
    EXPECT_TRUE(FAILED(hr));
}

TEST_F(ScanCtlSim, HardwareStatus)
{
    DEVINFO_EX d = Scanner(0);
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    // Builds a 32-byte status as 64 hex digits. Byte n starts at digit 2n, so byte 2 is at
    // position 4, byte 3 at 6 and byte 4 at 8. The arguments must fit one byte, since buf has room
    // for two digits and the terminator.
    auto Hw = [](int b2, int b3, int b4) {
        std::string hex(64, '0');
        char buf[3];
        snprintf(buf, 3, "%02x", b2); hex.replace(4, 2, buf);
        snprintf(buf, 3, "%02x", b3); hex.replace(6, 2, buf);
        snprintf(buf, 3, "%02x", b4); hex.replace(8, 2, buf);
        return hex;
    };
    // Bit 0 of byte 4 gives status 1 and wins over the rest. Otherwise bit 7 of byte 2 gives 8,
    // unless bit 7 of byte 3 is set too, which gives 0. The last row sets the other bits of these
    // bytes and must still give 0.
    const struct { int b2, b3, b4, status; } cases[] = {
        { 0x00, 0x00, 0x00, 0 },
        { 0x80, 0x00, 0x00, 8 },
        { 0x80, 0x80, 0x00, 0 },
        { 0x80, 0x00, 0x01, 1 },
        { 0x00, 0x00, 0x01, 1 },
        { 0x7F, 0x7F, 0xFE, 0 },
    };
    for (const auto& c : cases) {
        Ctl().Call("tcp.set", "{\"hardware_status\": \"" + Hw(c.b2, c.b3, c.b4) + "\"}");
        int status = -1;
        ASSERT_EQ(S_OK, VtCtlGetHardwareStatusExN(&status));
        EXPECT_EQ(c.status, status) << std::hex << c.b2 << " " << c.b3 << " " << c.b4;
    }
    // One request per call shows that the status is fetched from the scanner each time and not
    // remembered.
    EXPECT_EQ(Requests("scan", "GetHardwareStatus").size(), sizeof cases / sizeof cases[0]);
}

TEST_F(ScanCtlSim, BatterySaveBytesOnTheWire)
{
    DEVINFO_EX d = Scanner(0);
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    // The minutes travel in the first of four bytes, so 15 becomes 0f000000. Zero and negative
    // values are sent as ff, the same byte as 255.
    const struct { int minutes; const char* wire; } cases[] = {
        { 0, "ff000000" }, { -5, "ff000000" }, { 1, "01000000" }, { 15, "0f000000" }, { 255, "ff000000" },
    };
    for (const auto& c : cases) {
        ASSERT_EQ(S_OK, VtCtlSetBatterySaveModeExN(c.minutes)) << c.minutes;
        EXPECT_EQ(c.wire, TcpState()["battery_save"].str) << c.minutes;
    }
    // Over one byte: refused, nothing sent.
    size_t sent = Requests("scan", "BatterySaveMode").size();
    // 300 does not fit in one byte. The request count and the simulator's stored value, still that
    // of the 255 case, show that nothing was sent.
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlSetBatterySaveModeExN(300));
    EXPECT_EQ(sent, Requests("scan", "BatterySaveMode").size());
    EXPECT_EQ("ff000000", TcpState()["battery_save"].str);
}

TEST_F(ScanCtlSim, JobNotifications)
{
    DEVINFO_EX d = Scanner(0);
    ASSERT_EQ(S_OK, VtCtlCreateDeviceExN(&d));
    // State 1 sends a start, state 3 an end, and state 0 one of each.
    const struct { DWORD state; int starts, ends; } cases[] = { { 1, 1, 0 }, { 3, 0, 1 }, { 0, 1, 1 } };
    for (const auto& c : cases) {
        // Cleared for each case so that the counts below belong to that one notification.
        Ctl().Call("tcp.clear_capture");
        NOTIFY_STATE ns = { c.state, 0 };
        ASSERT_EQ(S_OK, VtCtlNotificationStateExN(&d, ns)) << c.state;
        EXPECT_EQ(static_cast<size_t>(c.starts), Requests("scan", "StartJob").size()) << c.state;
        EXPECT_EQ(static_cast<size_t>(c.ends), Requests("scan", "EndJob").size()) << c.state;
    }
}

}  // namespace
