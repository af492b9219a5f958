// The network interface's TCP side against the simulated scanner:
// reservation with the scrambled password, release and the other
// application-control requests, every scanner command's request bytes and
// the client's handling of the reply, a scan-like sequence, and faults and
// malformed replies from the scanner. Assertions are on the bytes the
// simulator captured.
//
// Run by tcp_netns_driver.py inside a network namespace of its own; the
// environment names the simulator's address and ports. The time zone is
// pinned to Asia/Tokyo (nine hours east of UTC, no daylight time).
#include <gtest/gtest.h>

#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/QorVtNetIF.h"
#include "NetIFTestPeer.h"
#include "TcpSimControl.h"

using Bytes = std::vector<uint8_t>;

namespace {

// The UDP port that the object under test binds while it holds a reservation. TriggerPortFree()
// probes the same port.
const WORD kTriggerPort = 55275;
// Eight bytes, the length ReserveScanner is given here; they are expected unchanged at offset 108
// of the reserve request.
const BYTE kHostId[8] = {'H', 'O', 'S', 'T', 'I', 'D', '0', '1'};
// Sixteen characters, one for each possible password character. Object and simulator must be given
// the same key and addend, or password reservations fail.
const char* kTestKey = "ABCDEFGHIJKLMNOP";
const int kTestAddend = 5;

// An unset variable gives an empty string, because a std::string must not be built from a null
// pointer.
std::string Env(const char* name)
{
    const char* v = getenv(name);
    return v ? v : "";
}

// Reads four bytes, most significant first, as the requests carry them: 00 00 00 80 gives 128. The
// at() calls throw on a request that is too short, which fails the test rather than reading past
// the end.
uint32_t BE32(const Bytes& b, size_t off)
{
    return ((uint32_t)b.at(off) << 24) | ((uint32_t)b.at(off + 1) << 16) | ((uint32_t)b.at(off + 2) << 8) |
           b.at(off + 3);
}

uint16_t BE16(const Bytes& b, size_t off)
{
    return (uint16_t)((b.at(off) << 8) | b.at(off + 1));
}

// Does no range check of its own: off + n must not exceed the size of b. Tests assert the
// request's size before they slice it.
Bytes Slice(const Bytes& b, size_t off, size_t n)
{
    return Bytes(b.begin() + off, b.begin() + off + n);
}

Bytes H(const std::string& hex)
{
    return sim::FromHex(hex);
}

// The hardware address of the computer's network (198.18.0.1), as the
// requests must carry it.
Bytes ComputerMac()
{
    // The first call has no buffer and only reports the size needed; the second one fills a buffer
    // of that size.
    ULONG size = 0;
    GetAdaptersInfo(nullptr, &size);
    std::vector<BYTE> buf(size);
    auto* info = (IP_ADAPTER_INFO*)buf.data();
    // The field is eight bytes wide while an Ethernet address has six, so the last two bytes stay
    // zero. If no adapter carries the address in QOR_SIM_COMPUTER, the result is all zero.
    Bytes mac(8, 0);
    if (GetAdaptersInfo(info, &size) != NO_ERROR)
        return mac;
    for (auto* a = info; a; a = a->Next)
        if (Env("QOR_SIM_COMPUTER") == a->IpAddressList.IpAddress.String)
            for (UINT i = 0; i < a->AddressLength && i < 8; ++i)
                mac[i] = a->Address[i];
    return mac;
}

sim::Control& Ctl()
{
    // Built at the first call and then shared by the whole test run. If the constructor throws,
    // the static stays uninitialised and the next call tries again.
    static std::unique_ptr<sim::Control> c(
        new sim::Control(Env("QOR_SIM_HOST").c_str(), atoi(Env("QOR_SIM_CONTROL_PORT").c_str())));
    return *c;
}

// A page of image data with a recognisable pattern.
std::string PageHex(size_t n, uint8_t seed)
{
    Bytes b(n);
    // The i >> 8 term keeps the pattern from repeating every 256 bytes. With seed 1 the bytes
    // start 1, 8, 15, and byte 256 is 2 where it would otherwise be 1 again. Blocks of 30720 bytes
    // differ as well, since 30720 >> 8 adds 120, so a lost or swapped read block shows in a
    // comparison.
    for (size_t i = 0; i < n; ++i)
        b[i] = (uint8_t)(seed + i * 7 + (i >> 8));
    return sim::ToHex(b);
}

// Gives each test a freshly reset simulator and a new interface object that is configured but not
// reserved. Only scanner 0 is reset here; a test that uses the second scanner must reset that one
// itself.
class ScannerTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset("{}");
        net.reset(new QorVtNetIF);
        net->SetScannerPortInfo(0, (WORD)atoi(Env("QOR_SIM_SCAN_PORT").c_str()),
                                (WORD)atoi(Env("QOR_SIM_APP_PORT").c_str()));
        net->SetTriggerPortInfo(kTriggerPort);
        // 30 KB read blocks and a reply time-out of 1 second.
        net->SetScanInfo(30, 1, 2);
        net->SetScrambleInfo(kTestKey, kTestAddend);
    }

    // Releases even if the test has already done so or never reserved, since a release without a
    // reservation returns RET_OK. This gives the trigger port back before the next test needs it.
    void TearDown() override
    {
        ERR_INFO e;
        net->ReleaseScanner(&e);
        net.reset();
    }

    // Resets scanner 0 with the given settings and adds the test key and addend unless the
    // settings name a key themselves. The text must start with its opening brace, because the
    // first character is cut off when the two parts are joined.
    static void Reset(const std::string& settings)
    {
        std::string s = settings;
        if (s.find("scramble_key") == std::string::npos) {
            std::string add = std::string("\"scramble_key\": \"") + kTestKey + "\", \"scramble_addend\": " +
                              std::to_string(kTestAddend);
            // The empty object is handled apart because a comma before the closing brace would be
            // invalid JSON. With {"password": "x"} the result is the scramble members, a comma,
            // and then the password member.
            s = s == "{}" ? "{" + add + "}" : "{" + add + ", " + s.substr(1);
        }
        Ctl().Call("tcp.reset", s);
    }

    // Hands back the raw result so that tests can expect failures. Mode 0 reserves without a
    // password, mode 1 with one.
    DWORD Reserve(ERR_INFO* e, DWORD mode = 0, const char* password = "")
    {
        return net->ReserveScanner(Env("QOR_SIM_HOST").c_str(), 30, mode, password, kHostId, 8, e);
    }

    void ReserveOk(DWORD mode = 0, const char* password = "")
    {
        ERR_INFO e;
        // A fatal failure here leaves only this helper, as usual with ASSERT macros; the calling
        // test goes on and fails at its own checks.
        ASSERT_EQ(Reserve(&e, mode, password), (DWORD)RET_OK) << "StatusCode " << std::hex << e.StatusCode;
        Ctl().Call("tcp.clear_capture");
    }

    // The last scanner-control request the simulator received, leaving out
    // the automatic REQUEST SENSE.
    sim::Captured LastScanRequest()
    {
        // With no request left the result is an empty Captured, whose zero-length bytes fail the
        // size check of the caller.
        auto reqs = Ctl().Requests("scan");
        while (!reqs.empty() && reqs.back().name == "RequestSense")
            reqs.pop_back();
        return reqs.empty() ? sim::Captured() : reqs.back();
    }

    // Binding succeeds only if no other socket holds the port. The probe closes its socket
    // straight away, so the port is not kept from the next reservation.
    bool TriggerPortFree()
    {
        SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(kTriggerPort);
        bool ok = bind(s, (sockaddr*)&a, sizeof(a)) == 0;
        closesocket(s);
        return ok;
    }

    std::unique_ptr<QorVtNetIF> net;
};

// ===========================================================================
// Reservation

TEST_F(ScannerTcp, ReserveSendsTheRequestFieldByFieldAndReleaseGivesItBack)
{
    ERR_INFO e;
    SYSTEMTIME before;
    // Taken before the reservation, so the time in the request can only be equal or slightly
    // later. The comparison below allows five seconds.
    GetLocalTime(&before);
    ASSERT_EQ(Reserve(&e), (DWORD)RET_OK);

    auto reqs = Ctl().Requests("app", "reserve");
    ASSERT_EQ(reqs.size(), 1u);
    const Bytes& r = reqs[0].bytes;
    ASSERT_EQ(r.size(), 128u);
    // The first word of a request is its own total length, header included.
    EXPECT_EQ(BE32(r, 0), 128u);
    EXPECT_EQ(BE32(r, 4), 0x37309D95u);
    EXPECT_EQ(BE32(r, 8), 0x11u);
    EXPECT_EQ(BE32(r, 12), 0u);
    EXPECT_EQ(Slice(r, 16, 8), ComputerMac());
    EXPECT_EQ(Slice(r, 24, 8), Bytes(8, 0));
    EXPECT_EQ(BE16(r, 32), 3u);                 // interface version
    EXPECT_EQ(r[34], 30);                       // keep-alive interval
    EXPECT_EQ(r[35], 0);
    EXPECT_EQ(BE32(r, 36), 0u);                 // client kind
    EXPECT_EQ(BE32(r, 40), 0u);                 // password mode
    EXPECT_EQ(Slice(r, 44, 4), H("c6120001"));  // 198.18.0.1
    EXPECT_EQ(BE32(r, 48), kTriggerPort);
    EXPECT_EQ(Slice(r, 52, 48), Bytes(48, 0));
    // Year in the upper half, then month and day in one byte each: 5 March 2024 would be
    // 0x07E80305.
    EXPECT_EQ(BE32(r, 100), ((uint32_t)before.wYear << 16) | (before.wMonth << 8) | before.wDay);
    uint32_t t = BE32(r, 104);
    EXPECT_EQ(t & 0xFF, 0u);
    // Hour, minute and second sit in the three upper bytes, and the lowest is zero. 13:05:09 would
    // be 0x0D050900, which gives 13 * 3600 + 5 * 60 + 9 = 47109 seconds.
    int secs = (int)(t >> 24) * 3600 + (int)((t >> 16) & 0xFF) * 60 + (int)((t >> 8) & 0xFF);
    int now = before.wHour * 3600 + before.wMinute * 60 + before.wSecond;
    EXPECT_LE(abs(secs - now), 5);
    EXPECT_EQ(Slice(r, 108, 8), Bytes(kHostId, kHostId + 8));
    EXPECT_EQ(BE32(r, 116), 0u);                // no bias below version 4
    EXPECT_EQ(Slice(r, 120, 8), Bytes(8, 0));

    // The probe connection before the reservation's own sends nothing.
    EXPECT_EQ(Ctl().Count("app", "connect"), 2);
    EXPECT_EQ(Ctl().Requests("app").size(), 1u);
    // The first captured entry belongs to the probe, so the request must carry a different
    // connection number.
    EXPECT_NE(reqs[0].conn, Ctl().Capture().at(0).conn);

    ASSERT_EQ(net->ReleaseScanner(&e), (DWORD)RET_OK);
    auto rel = Ctl().Requests("app", "release");
    ASSERT_EQ(rel.size(), 1u);
    // The release request is 0x20 = 32 bytes: three words of header, a zero word, the computer's
    // hardware address and two closing words.
    EXPECT_EQ(sim::ToHex(rel[0].bytes), "0000002037309d9500000012" "00000000" + sim::ToHex(ComputerMac()) +
                                            "00000001" "00000000");
    // The simulator must have dropped its record of the holder, so another host could reserve now.
    EXPECT_EQ(Ctl().Call("tcp.state")["holder"].kind, sim::Json::Null);
    EXPECT_TRUE(Ctl().WaitAllClosed("app"));
    EXPECT_TRUE(TriggerPortFree());

    // Released: commands are refused again, and a second release sends nothing.
    BYTE hw[32];
    EXPECT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_ERR_SEQUENCE);
    Ctl().Call("tcp.clear_capture");
    EXPECT_EQ(net->ReleaseScanner(&e), (DWORD)RET_OK);
    EXPECT_TRUE(Ctl().Capture().empty());
}

TEST_F(ScannerTcp, ScrambledPasswordFillsTheFieldByTheKeyAndAddend)
{
    // The simulator has to know the password as well, since it checks the scrambled field against
    // its own settings.
    Reset("{\"password\": \"pass\"}");
    ERR_INFO e;
    ASSERT_EQ(Reserve(&e, 1, "pass"), (DWORD)RET_OK);
    Bytes r = Ctl().Requests("app", "reserve").at(0).bytes;
    EXPECT_EQ(BE32(r, 40), 1u);
    // p+A+5=182, a+B+5=168, s+C+5=187, s+D+5=188
    Bytes want(48, 0);
    // Each password character becomes three decimal digits: 'p' is 112 and 'A' is 65, and with the
    // addend 5 the sum is 182. Four characters fill 12 of the 48 bytes, and the remaining 36 must
    // be zero.
    const char* digits = "182168187188";
    for (int i = 0; digits[i]; ++i)
        want[i] = (uint8_t)digits[i];
    EXPECT_EQ(Slice(r, 52, 48), want);
    net->ReleaseScanner(&e);

    // Sixteen printable characters fill all 48 bytes.
    Reset("{\"password\": \"~~~~~~~~~~~~~~~~\"}");
    ASSERT_EQ(Reserve(&e, 1, "~~~~~~~~~~~~~~~~"), (DWORD)RET_OK);
    r = Ctl().Requests("app", "reserve").at(0).bytes;
    for (int i = 0; i < 48; ++i)
        EXPECT_NE(r[52 + i], 0) << i;
    // The last byte of the field is the units digit of the sixteenth character's sum: '~' is 126
    // and 'P' is 80, so 126 + 80 + 5 = 211 and the byte is '1'.
    EXPECT_EQ(r[100 - 1], '0' + (126 + 'P' + 5) % 10);
}

TEST_F(ScannerTcp, PasswordTheScrambleCannotCarryIsRefusedBeforeAnythingIsSent)
{
    Reset("{\"password\": \"x\"}");
    struct Case {
        const char* password;
        // The detail tells the two refusals apart. A password that is too long reports its length,
        // here 17. A character outside the printable range reports 0x100 plus its byte value, so
        // 0xE9 gives 0x1E9 and a tab 0x109.
        DWORD detail;
    } cases[] = {
        {"12345678901234567", 17},      // 17 bytes
        {"ab\x01" "cd", 0x100 | 0x01},  // control character
        {"caf\xE9", 0x100 | 0xE9},      // outside ASCII
        {"tab\there", 0x100 | 0x09},
    };
    for (const Case& c : cases) {
        ERR_INFO e;
        EXPECT_EQ(Reserve(&e, 1, c.password), (DWORD)RET_ERR_ENCRYPTION) << c.password;
        EXPECT_EQ(e.Detail, c.detail) << c.password;
        // No scanner was asked, so there is no scanner status to report.
        EXPECT_EQ(e.StatusCode, 0u);
    }
    // Connections are captured too, so an empty capture shows that not even the probe connection
    // was made.
    EXPECT_TRUE(Ctl().Capture().empty());
    EXPECT_TRUE(TriggerPortFree());
    // Mode 0 never looks at the password.
    Reset("{}");
    ERR_INFO e;
    EXPECT_EQ(Reserve(&e, 0, "caf\xE9 and much too long for the field"), (DWORD)RET_OK);
    // In mode 0 the password field stays zero, although the text given has both a character
    // outside ASCII and too many characters.
    EXPECT_EQ(Slice(Ctl().Requests("app", "reserve").at(0).bytes, 52, 48), Bytes(48, 0));
}

TEST_F(ScannerTcp, EachRefusalStatusIsReportedAndLeavesTheObjectUnreserved)
{
    struct Case {
        const char* name;
        const char* settings;
        DWORD mode;
        const char* password;
        // The refusals count down from -1, read as unsigned: 0xFFFFFFFF is -1 and 0xFFFFFFFC is
        // -4. A password mode that does not match the scanner's setting gives -2 in both
        // directions: password missing, or password sent where none is set.
        DWORD status;
    } cases[] = {
        {"parameter", "{\"reserve_status\": -1}", 0, "", 0xFFFFFFFF},
        {"password setting", "{\"password\": \"pass\"}", 0, "", 0xFFFFFFFE},
        {"password disabled", "{}", 1, "pass", 0xFFFFFFFE},
        {"wrong password", "{\"password\": \"pass\"}", 1, "pasS", 0xFFFFFFFD},
        {"held by another host", "{}", 0, "", 0xFFFFFFFC},
    };
    for (const Case& c : cases) {
        Reset(c.settings);
        // The foreign holder is set after the reset and before the reservation, so the scanner is
        // already taken when the request arrives.
        if (c.status == 0xFFFFFFFC)
            Ctl().Call("tcp.set_holder", "{\"holder\": {\"ip\": \"198.18.0.99\", \"host_id\": \"00\"}}");
        ERR_INFO e;
        EXPECT_EQ(Reserve(&e, c.mode, c.password), (DWORD)RET_ERR_SCANNER) << c.name;
        EXPECT_EQ(e.StatusCode, c.status) << c.name;
        BYTE hw[32];
        // A sequence result shows that the object still counts itself as not reserved after the
        // refusal.
        EXPECT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_ERR_SEQUENCE) << c.name;
        EXPECT_TRUE(TriggerPortFree()) << c.name;
        EXPECT_TRUE(Ctl().WaitAllClosed("app")) << c.name;
        EXPECT_TRUE(Ctl().Requests("scan").empty()) << c.name;
        EXPECT_EQ(QorVtNetIFTestPeer::KeepAliveRunning(*net), 0) << c.name << ": no thread starts";
        // Both workers are checked, as a thread left running would keep acting on a reservation
        // that was never granted.
        EXPECT_EQ(QorVtNetIFTestPeer::TriggerRunning(*net), 0) << c.name;
    }
}

TEST_F(ScannerTcp, HolderMayReserveAgainWithoutReleasing)
{
    ReserveOk();
    ERR_INFO e;
    EXPECT_EQ(Reserve(&e), (DWORD)RET_OK);
    // The second reservation replaces the first in place, with no release in between.
    EXPECT_TRUE(Ctl().Requests("app", "release").empty());
    BYTE hw[32];
    EXPECT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_OK);
}

TEST_F(ScannerTcp, ReservingAnotherScannerDropsTheConnectionToTheFirst)
{
    // The Reset helper reaches scanner 0 only, so the second scanner is given its key and addend
    // directly.
    Ctl().Call("tcp.reset", std::string("{\"scramble_key\": \"") + kTestKey + "\", \"scramble_addend\": 5}", 1);
    ReserveOk();
    ERR_INFO e;
    BYTE hw[32];
    // Opens a scanner-control connection to the first scanner, so there is one that the change of
    // scanner has to drop.
    ASSERT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_OK);
    ASSERT_EQ(net->ReserveScanner(Env("QOR_SIM_SECOND_HOST").c_str(), 30, 0, "", kHostId, 8, &e), (DWORD)RET_OK);
    EXPECT_TRUE(Ctl().WaitAllClosed("scan"));
    ASSERT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_OK);
    // Still one request at the first scanner: the command after the change went elsewhere.
    EXPECT_EQ(Ctl().Requests("scan", "GetHardwareStatus").size(), 1u);
    size_t n = 0;
    // Counted by hand because Requests() reads the capture of scanner 0 only.
    for (auto& c : Ctl().Capture(1))
        n += c.kind == "request" && c.name == "GetHardwareStatus";
    EXPECT_EQ(n, 1u);
    net->ReleaseScanner(&e);
    // SetUp does not touch scanner 1, so its capture is emptied here; another test expects to find
    // it empty.
    Ctl().Call("tcp.reset", "{}", 1);
}

TEST_F(ScannerTcp, InterfaceVersionFiveSendsTheTimeZoneBias)
{
    // Sets interface version 5 and client kind 2, which are expected at offsets 32 and 36 of the
    // request.
    net->SetIfInfo(5, 2);
    ReserveOk();
    // Reserve again to capture the request (ReserveOk cleared the capture).
    ERR_INFO e;
    ASSERT_EQ(Reserve(&e), (DWORD)RET_OK);
    Bytes r = Ctl().Requests("app", "reserve").at(0).bytes;
    EXPECT_EQ(BE16(r, 32), 5u);
    EXPECT_EQ(BE32(r, 36), 2u);
    // Nine hours east of UTC is 9 * 3600 = 32400 seconds, with a negative sign. The field is read
    // as unsigned (0xFFFF8170), hence the cast to a signed type.
    EXPECT_EQ((int32_t)BE32(r, 116), -32400);
}

TEST_F(ScannerTcp, WithoutReservationEveryRequestIsRefusedAndNothingIsSent)
{
    ERR_INFO e;
    BYTE buf[300] = {};
    char text[64];
    CArray<unsigned char, unsigned char> image;
    // The sizes are at or above the limits that other tests probe, such as 16 bytes for the Wi-Fi
    // calls, 48 for one window and 266 for a table. The sequence result thus comes from the
    // missing reservation and not from an argument error.
    const std::function<DWORD()> calls[] = {
        [&] { return net->GetDeviceInformation(text, 64, buf, &e); },
        [&] { return net->GetWiFiStatus(buf, 16, &e); },
        [&] { return net->ExecWifiToolCmd(buf, 16, &e); },
        [&] { return net->SetWiFiMode(0, 1, &e); },
        [&] { return net->Inquiry(0, buf, 96, &e); },
        [&] { return net->SetPreRead(buf, 32, &e); },
        [&] { return net->SetParams(0x50, buf, 32, buf, 48, &e); },
        [&] { return net->SendTable(0x85, 0, buf, 266, &e); },
        [&] { return net->StartJob(&e); },
        [&] { return net->EndJob(&e); },
        [&] { return net->StartPaper(&e); },
        [&] { return net->Read(0, 1, 0, &image, &e); },
        [&] { return net->GetImageInfo(0, 0x80, buf, 32, &e); },
        [&] { return net->CancelScan(1, &e); },
        [&] { return net->GetConsumablesInfo(buf, 32, &e); },
        [&] { return net->ResetConsumablesInfo(&e); },
        [&] { return net->GetHardwareStatus(buf, 32, &e); },
        [&] { return net->GetPowerInfo(buf, 4, &e); },
        [&] { return net->SetPowerInfo(buf, 4, &e); },
        [&] { return net->GetScannerInfo(1, buf, 12, &e); },
        [&] { return net->GetReserveMode(buf, &e); },
        [&] { return net->SetReserveMode(0, &e); },
        [&] { return net->GetBatterySaveMode(buf, 4, &e); },
        [&] { return net->SetBatterySaveMode(buf, 4, &e); },
    };
    int i = 0;
    for (auto& call : calls)
        EXPECT_EQ(call(), (DWORD)RET_ERR_SEQUENCE) << "call " << i++;
    // The cached sense data needs no reservation.
    EXPECT_EQ(net->RequestSense(buf, 18, &e), (DWORD)RET_OK);
    // Commands this scanner line does not have succeed and touch nothing.
    memset(buf, 0x77, sizeof(buf));
    ERR_INFO untouched;
    // Fills the structure with a known byte so that any write by the four calls would show; a
    // DWORD member then reads 0x66666666.
    memset(&untouched, 0x66, sizeof(untouched));
    EXPECT_EQ(net->GetMemoryInfo(buf, 16, &untouched), (DWORD)RET_OK);
    EXPECT_EQ(net->GetFlashInfo(buf, 16, &untouched), (DWORD)RET_OK);
    EXPECT_EQ(net->SetMemoryInfo(buf, 16, &untouched), (DWORD)RET_OK);
    EXPECT_EQ(net->GetMaintenanceInfo(buf, 16, &untouched), (DWORD)RET_OK);
    EXPECT_EQ(buf[0], 0x77);
    EXPECT_EQ(untouched.Line, 0x66666666u);
    // Neither scanner may have seen even a connection from the calls above.
    EXPECT_TRUE(Ctl().Capture().empty());
    EXPECT_TRUE(Ctl().Capture(1).empty());
}

TEST_F(ScannerTcp, WifiToolTimeOutSetting)
{
    // Values from 1 to 300 are kept as given; 0 and 301 lie just outside and fall back to 30.
    struct { DWORD given, held; } cases[] = {{0, 30}, {1, 1}, {300, 300}, {301, 30}};
    for (auto& c : cases) {
        net->SetWifiToolInfo(c.given);
        EXPECT_EQ(QorVtNetIFTestPeer::Get(*net).wifiToolTimeOut, c.held) << c.given;
    }
}

TEST_F(ScannerTcp, ArgumentErrorsOfReserveSendNothing)
{
    ERR_INFO e;
    // In order, the refused arguments are a keep-alive interval of 0, a host id of 6 bytes instead
    // of 8, an address with three parts, a null ERR_INFO and a null password. The null password is
    // refused even though mode 0 does not use one.
    EXPECT_EQ(net->ReserveScanner(Env("QOR_SIM_HOST").c_str(), 0, 0, "", kHostId, 8, &e), (DWORD)RET_ERR_PARAMETER);
    EXPECT_EQ(net->ReserveScanner(Env("QOR_SIM_HOST").c_str(), 30, 0, "", kHostId, 6, &e), (DWORD)RET_ERR_PARAMETER);
    EXPECT_EQ(net->ReserveScanner("198.18.0", 30, 0, "", kHostId, 8, &e), (DWORD)RET_ERR_PARAMETER);
    // Belongs to the call just above, the one with the incomplete address; the calls before it are
    // checked by result alone.
    EXPECT_EQ(e.Detail, 0xFFFFFFFFu);
    EXPECT_EQ(net->ReserveScanner(Env("QOR_SIM_HOST").c_str(), 30, 0, "", kHostId, 8, nullptr),
              (DWORD)RET_ERR_PARAMETER);
    EXPECT_EQ(net->ReserveScanner(Env("QOR_SIM_HOST").c_str(), 30, 0, nullptr, kHostId, 8, &e),
              (DWORD)RET_ERR_PARAMETER);
    EXPECT_TRUE(Ctl().Capture().empty());
}

TEST_F(ScannerTcp, TriggerPortInUseGivesThePortResult)
{
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(kTriggerPort);
    // The test's own socket takes the port first, so the object's bind must fail.
    ASSERT_EQ(bind(s, (sockaddr*)&a, sizeof(a)), 0);
    ERR_INFO e;
    EXPECT_EQ(Reserve(&e), (DWORD)RET_ERR_PORT);
    closesocket(s);
    // The trigger port is bound before the scanner is contacted, so this failure leaves no trace
    // at the simulator.
    EXPECT_TRUE(Ctl().Capture().empty());
}

TEST_F(ScannerTcp, NeitherTheKeyNorThePasswordFieldReachesTheLogOrTrace)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::string log = std::string(dir) + "qor_tcp_secret.log";
    std::string trace = std::string(dir) + "qor_tcp_secret.trc";
    // Files from an earlier run are removed; their old content could otherwise satisfy the check
    // that something was written.
    DeleteFileA(log.c_str());
    DeleteFileA(trace.c_str());
    net->SetLogInfo(log.c_str(), 3, 1024);
    net->SetTraceInfo(trace.c_str(), 3);
    Reset("{\"password\": \"Zq9pw\"}");
    ERR_INFO e;
    ASSERT_EQ(Reserve(&e, 1, "Zq9pw"), (DWORD)RET_OK);
    // Differs from the right password in the case of its last letter, so the scanner refuses it
    // and the error path writes its entries as well.
    EXPECT_EQ(Reserve(&e, 1, "Zq9pW"), (DWORD)RET_ERR_SCANNER);  // a failure logs too
    // Writes the trace to its file before the file is read below.
    ASSERT_EQ(net->WriteTrace(&e), (DWORD)RET_OK);
    std::string all;
    for (const std::string& path : {log, trace}) {
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            all.append(buf, n);
        fclose(f);
    }
    // Guards the searches that follow: text that is empty would pass all of them without proving
    // anything.
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(all.find(kTestKey), std::string::npos);
    // The first three sums for this password: 'Z' 90 + 'A' 65 + 5 = 160, 'q' 113 + 'B' 66 + 5 =
    // 184, '9' 57 + 'C' 67 + 5 = 129.
    EXPECT_EQ(all.find("160184129"), std::string::npos);  // the scrambled field
    // The part that both passwords share, so one search covers the accepted and the refused one.
    EXPECT_EQ(all.find("Zq9p"), std::string::npos);
}

// ===========================================================================
// Other application-control requests

TEST_F(ScannerTcp, WifiStatusDeviceInformationAndWifiModeExchanges)
{
    // The decimal settings come back as bytes in the reply: 305419896 is 0x12345678, 224 is 0xe0
    // and 55 is 0x37.
    Reset("{\"wifi_signal\": 305419896, \"wifi_b4\": 9, \"wifi_b5\": 8, \"battery_flags\": 224,"
          " \"battery_level\": 55, \"device_text\": \"Veltrano Ro310 unit\", \"device_value\": 4}");
    ReserveOk();
    ERR_INFO e;
    // Four bytes longer than the size passed in; the last four must keep their 0xAA, which shows
    // that no more than 16 bytes are written.
    BYTE wifi[20];
    memset(wifi, 0xAA, sizeof(wifi));
    ASSERT_EQ(net->GetWiFiStatus(wifi, 16, &e), (DWORD)RET_OK);
    EXPECT_EQ(sim::ToHex(wifi, 20), "1234567809" "08" "e0" "37" "0000000000000000" "aaaaaaaa");
    Bytes req = Ctl().Requests("app", "wifi_status").at(0).bytes;
    EXPECT_EQ(sim::ToHex(req), "0000002037309d9500000030" "00000000" + sim::ToHex(ComputerMac()) + "0000000000000000");

    char text[80];
    // Filled with a letter so that the text compares equal only if the call ends it with a zero
    // byte itself.
    memset(text, 'x', sizeof(text));
    BYTE value = 0;
    ASSERT_EQ(net->GetDeviceInformation(text, sizeof(text), &value, &e), (DWORD)RET_OK);
    EXPECT_STREQ(text, "Veltrano Ro310 unit");
    EXPECT_EQ(value, 4);
    EXPECT_EQ(Ctl().Requests("app", "device_info").at(0).bytes.size(), 32u);

    ASSERT_EQ(net->SetWiFiMode(1, 0, &e), (DWORD)RET_OK);
    req = Ctl().Requests("app", "wifi_mode").at(0).bytes;
    ASSERT_EQ(req.size(), 48u);
    EXPECT_EQ(BE32(req, 8), 0x31u);
    // The two arguments travel as one word each, at offsets 24 and 28, and 16 zero bytes follow.
    EXPECT_EQ(BE32(req, 24), 1u);
    EXPECT_EQ(BE32(req, 28), 0u);
    EXPECT_EQ(Slice(req, 32, 16), Bytes(16, 0));
    EXPECT_EQ(net->SetWiFiMode(0, 2, &e), (DWORD)RET_ERR_PARAMETER);
    // The detail holds the refused argument, here the second one.
    EXPECT_EQ(e.Detail, 2u);

    // Each request used a connection of its own, all closed again.
    EXPECT_EQ(Ctl().Count("app", "connect"), 3);
    EXPECT_TRUE(Ctl().WaitAllClosed("app"));

    // Buffers that are too small are refused before anything is sent.
    Ctl().Call("tcp.clear_capture");
    // One byte below the 16 that the status needs; the device text below is likewise one short of
    // 64.
    EXPECT_EQ(net->GetWiFiStatus(wifi, 15, &e), (DWORD)RET_ERR_BUFFER);
    EXPECT_EQ(e.Detail, 15u);
    EXPECT_EQ(net->GetDeviceInformation(text, 63, &value, &e), (DWORD)RET_ERR_BUFFER);
    EXPECT_TRUE(Ctl().Capture().empty());
}

TEST_F(ScannerTcp, WifiToolPassesDataThroughAndRefusesOversizedReplies)
{
    ReserveOk();
    ERR_INFO e;
    BYTE buf[64];
    for (int i = 0; i < 20; ++i)
        buf[i] = (BYTE)(0x40 + i);
    ASSERT_EQ(net->ExecWifiToolCmd(buf, 20, &e), (DWORD)RET_OK);
    Bytes req = Ctl().Requests("app", "wifi_tool").at(0).bytes;
    // A header of 36 bytes plus the 20 bytes of data. The data length is repeated at offset 34.
    ASSERT_EQ(req.size(), 56u);
    EXPECT_EQ(BE32(req, 0), 56u);
    EXPECT_EQ(BE32(req, 8), 0x40u);
    EXPECT_EQ(BE16(req, 32), 0u);
    EXPECT_EQ(BE16(req, 34), 20u);
    EXPECT_EQ(Slice(req, 36, 20), Bytes(buf, buf + 20));

    // A reply that announces more data than the buffer holds reads none of it.
    Ctl().Call("tcp.set", "{\"wifi_tool_reply\": \"" + PageHex(40, 1) + "\"}");
    memset(buf, 0x11, sizeof(buf));
    EXPECT_EQ(net->ExecWifiToolCmd(buf, 32, &e), (DWORD)RET_ERR_OTHER);
    // The detail is the length the reply announced, not the size of the buffer.
    EXPECT_EQ(e.Detail, 40u);
    EXPECT_EQ(buf[0], 0x11);
    // With the announced data left unread the connection is out of step, so it has to be closed
    // rather than reused.
    EXPECT_TRUE(Ctl().WaitAllClosed("app"));
    // The same reply fits a larger buffer.
    EXPECT_EQ(net->ExecWifiToolCmd(buf, 40, &e), (DWORD)RET_OK);
    EXPECT_EQ(sim::ToHex(buf, 40), PageHex(40, 1));

    // 15 bytes is refused, whereas other tests pass 16.
    EXPECT_EQ(net->ExecWifiToolCmd(buf, 15, &e), (DWORD)RET_ERR_BUFFER);
}

// ===========================================================================
// Scanner commands

struct CommandCase {
    const char* name;
    std::function<DWORD(QorVtNetIF&, ERR_INFO*)> call;
    // Total is the length in the request's first word: 64 bytes of header plus dataOut. The other
    // three are the words at offsets 32, 36 and 40.
    uint32_t total, cdbLength, dataIn, dataOut;
    const char* cdb;      // 16 command-block bytes
    // Hex of the data after the header, "" if there is none. A null pointer skips the check in the
    // loop, and the caller's block is then compared after it.
    const char* dataOutHex;
};

TEST_F(ScannerTcp, EveryCommandSendsItsHeaderCommandBlockAndData)
{
    // A front side of 100 bytes fits one read block and the back is empty, so a single read ends
    // either side.
    Reset("{\"sheets\": [{\"front\": \"" + PageHex(100, 3) + "\", \"back\": \"\"}]}");
    ReserveOk();
    // These buffers are static because the lambdas in the table capture nothing; without a capture
    // they can use static variables but not ordinary locals.
    static BYTE in[256];
    static BYTE preRead[32], scanParam[32], windows[48 * 3], table[266], four[4] = {1, 2, 3, 4};
    for (int i = 0; i < 32; ++i) {
        preRead[i] = (BYTE)(0xA0 + i);
        scanParam[i] = (BYTE)i;
    }
    scanParam[31] = 48;
    for (int i = 0; i < 48 * 3; ++i)
        windows[i] = (BYTE)(0x80 + i);
    for (int i = 0; i < 266; ++i)
        table[i] = (BYTE)(i * 3);
    static CArray<unsigned char, unsigned char> image;

    // The order of the rows matters, as the simulator keeps state between them: the paper is
    // started before its sides are read, and the modes set here are read back after the loop.
    // Numbers in the command blocks are big-endian. In the first Read, bytes 6 to 8 are 00 78 00,
    // which is 30720 or 30 KB, byte 10 is the page id and byte 11 the block number. For SendTable,
    // 00 01 0a is the table length 266.
    const CommandCase cases[] = {
        {"Inquiry", [](QorVtNetIF& n, ERR_INFO* e) { return n.Inquiry(0, in, 96, e); },
         64, 6, 96, 0, "12000000600000000000000000000000", ""},
        {"Inquiry", [](QorVtNetIF& n, ERR_INFO* e) { return n.Inquiry(0xF0, in, 112, e); },
         64, 6, 112, 0, "1201f000700000000000000000000000", ""},
        {"SetPreRead", [](QorVtNetIF& n, ERR_INFO* e) { return n.SetPreRead(preRead, 32, e); },
         96, 10, 0, 32, "e9000000000000200000000000000000", nullptr},
        {"SetParams", [](QorVtNetIF& n, ERR_INFO* e) { return n.SetParams(0x50, scanParam, 32, windows, 48, e); },
         144, 6, 0, 80, "d4000000500000000000000000000000", nullptr},
        {"SetParams", [](QorVtNetIF& n, ERR_INFO* e) { return n.SetParams(0xB0, scanParam, 32, windows, 144, e); },
         240, 6, 0, 176, "d4000000b00000000000000000000000", nullptr},
        {"SendTable", [](QorVtNetIF& n, ERR_INFO* e) { return n.SendTable(0x85, 2, table, 266, e); },
         330, 8, 0, 266, "db85000200010a000000000000000000", nullptr},
        {"StartJob", [](QorVtNetIF& n, ERR_INFO* e) { return n.StartJob(e); },
         72, 6, 8, 8, "d5000000080800000000000000000000", "0000000000000000"},
        {"StartPaper", [](QorVtNetIF& n, ERR_INFO* e) { return n.StartPaper(e); },
         64, 6, 0, 0, "e0000000000000000000000000000000", ""},
        {"Read", [](QorVtNetIF& n, ERR_INFO* e) { return n.Read(0x00, 1, 0, &image, e); },
         64, 12, 30720, 0, "28000002000000780000010000000000", ""},
        {"Read", [](QorVtNetIF& n, ERR_INFO* e) { return n.Read(0x80, 2, 0x11, &image, e); },
         64, 12, 30720, 0, "28000002008000780000021100000000", ""},
        {"Read", [](QorVtNetIF& n, ERR_INFO* e) { return n.GetImageInfo(0x80, 0x80, in, 32, e); },
         64, 12, 32, 0, "28008000008000002000000000000000", ""},
        {"Read", [](QorVtNetIF& n, ERR_INFO* e) { return n.GetImageInfo(0x00, 0x85, in, 4, e); },
         64, 12, 4, 0, "28008500000000000400000000000000", ""},
        {"CancelScan", [](QorVtNetIF& n, ERR_INFO* e) { return n.CancelScan(0, e); },
         64, 6, 0, 0, "d8000000000000000000000000000000", ""},
        {"CancelScan", [](QorVtNetIF& n, ERR_INFO* e) { return n.CancelScan(1, e); },
         64, 6, 0, 0, "d7000000000000000000000000000000", ""},
        {"GetConsumablesInfo", [](QorVtNetIF& n, ERR_INFO* e) { return n.GetConsumablesInfo(in, 32, e); },
         64, 6, 32, 0, "d9000000200000000000000000000000", ""},
        {"ResetConsumablesInfo", [](QorVtNetIF& n, ERR_INFO* e) { return n.ResetConsumablesInfo(e); },
         64, 6, 0, 0, "da000300000000000000000000000000", ""},
        {"GetHardwareStatus", [](QorVtNetIF& n, ERR_INFO* e) { return n.GetHardwareStatus(in, 32, e); },
         64, 10, 32, 0, "c2000000000000002000000000000000", ""},
        {"PowerInfo", [](QorVtNetIF& n, ERR_INFO* e) { return n.GetPowerInfo(in, 4, e); },
         64, 8, 4, 0, "e6000100000000040000000000000000", ""},
        {"PowerInfo", [](QorVtNetIF& n, ERR_INFO* e) { return n.SetPowerInfo(four, 4, e); },
         68, 8, 0, 4, "e6000000000400000000000000000000", "01020304"},
        {"GetScannerInfo", [](QorVtNetIF& n, ERR_INFO* e) { return n.GetScannerInfo(0, in, 64, e); },
         64, 10, 64, 0, "e7000000000000400000000000000000", ""},
        {"GetScannerInfo", [](QorVtNetIF& n, ERR_INFO* e) { return n.GetScannerInfo(1, in, 12, e); },
         64, 10, 12, 0, "e70001000000000c0000000000000000", ""},
        {"ReserveMode", [](QorVtNetIF& n, ERR_INFO* e) { return n.SetReserveMode(0x80, e); },
         66, 12, 2, 2, "ea000000000000020000000200000000", "8000"},
        {"ReserveMode", [](QorVtNetIF& n, ERR_INFO* e) { BYTE m[2] = {0, 0xAA}; DWORD r = n.GetReserveMode(m, e);
             in[0] = m[0]; in[1] = m[1]; return r; },
         64, 12, 2, 0, "ea000100000000000000000200000000", ""},
        {"BatterySaveMode", [](QorVtNetIF& n, ERR_INFO* e) { return n.SetBatterySaveMode(four, 4, e); },
         68, 8, 0, 4, "eb000000000400000000000000000000", "01020304"},
        {"BatterySaveMode", [](QorVtNetIF& n, ERR_INFO* e) { return n.GetBatterySaveMode(in, 4, e); },
         64, 8, 4, 0, "eb000100000000040000000000000000", ""},
        {"EndJob", [](QorVtNetIF& n, ERR_INFO* e) { return n.EndJob(e); },
         64, 6, 0, 0, "d6000000000000000000000000000000", ""},
    };
    const Bytes mac = ComputerMac();
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.cdb);
        ERR_INFO e;
        memset(in, 0xEE, sizeof(in));
        DWORD r = c.call(*net, &e);
        // Each read here takes the side's only block, which ends the side
        // (check condition with end-of-medium sense).
        if (std::string(c.cdb).compare(0, 8, "28000002") == 0)
            EXPECT_EQ(r, (DWORD)RET_ERR_SCANNER);
        else
            EXPECT_EQ(r, (DWORD)RET_OK);
        // A read that ends in a check condition is followed by an automatic REQUEST SENSE, which
        // the helper skips to get at the command itself.
        sim::Captured last = LastScanRequest();
        const Bytes& q = last.bytes;
        // Must hold before the slices below, which do no range check. It also fails if no request
        // arrived at all.
        ASSERT_GE(q.size(), 64u);
        EXPECT_EQ(last.name, c.name);
        EXPECT_EQ(q.size(), 64u + c.dataOut);
        EXPECT_EQ(BE32(q, 0), c.total);
        EXPECT_EQ(BE32(q, 4), 0x37309D95u);
        EXPECT_EQ(BE32(q, 8), 1u);
        EXPECT_EQ(BE32(q, 12), 0u);
        EXPECT_EQ(Slice(q, 16, 8), mac);
        EXPECT_EQ(Slice(q, 24, 8), Bytes(8, 0));
        EXPECT_EQ(BE32(q, 32), c.cdbLength);
        EXPECT_EQ(BE32(q, 36), c.dataIn);
        EXPECT_EQ(BE32(q, 40), c.dataOut);
        EXPECT_EQ(BE32(q, 44), 0u);
        // All 16 bytes are compared, so the unused tail behind a shorter command must be zero.
        EXPECT_EQ(sim::ToHex(Slice(q, 48, 16)), c.cdb);
        if (c.dataOutHex) {
            EXPECT_EQ(sim::ToHex(Slice(q, 64, c.dataOut)), c.dataOutHex);
        }
    }

    // Data-out of the commands that carry the caller's blocks.
    auto params = Ctl().Requests("scan", "SetParams");
    ASSERT_EQ(params.size(), 2u);
    // The data-out is the 32-byte parameter block followed directly by the windows, so the windows
    // begin at 64 + 32 = 96.
    EXPECT_EQ(Slice(params[0].bytes, 64, 32), Bytes(scanParam, scanParam + 32));
    EXPECT_EQ(Slice(params[0].bytes, 96, 48), Bytes(windows, windows + 48));
    EXPECT_EQ(Slice(params[1].bytes, 96, 144), Bytes(windows, windows + 144));
    EXPECT_EQ(Slice(Ctl().Requests("scan", "SendTable").at(0).bytes, 64, 266), Bytes(table, table + 266));
    EXPECT_EQ(Slice(Ctl().Requests("scan", "SetPreRead").at(0).bytes, 64, 32), Bytes(preRead, preRead + 32));

    // Replies reach the caller: the vendor text of the standard inquiry, the
    // reserve mode's first byte only, the battery-save block as set.
    ERR_INFO e;
    // Repeated because the loop refills the shared buffer for each row, so the earlier inquiry
    // data is gone.
    ASSERT_EQ(net->Inquiry(0, in, 96, &e), (DWORD)RET_OK);
    EXPECT_EQ(std::string((char*)in + 8, 8), "VELTRANO");
    BYTE mode[2] = {0, 0xAA};
    ASSERT_EQ(net->GetReserveMode(mode, &e), (DWORD)RET_OK);
    // The value that SetReserveMode stored in the loop. The byte behind it must stay 0xAA, since
    // the call hands out a single byte.
    EXPECT_EQ(mode[0], 0x80);
    EXPECT_EQ(mode[1], 0xAA);
    BYTE save[4] = {};
    ASSERT_EQ(net->GetBatterySaveMode(save, 4, &e), (DWORD)RET_OK);
    EXPECT_EQ(sim::ToHex(save, 4), "01020304");
    // One connection, greeted once, served every command.
    EXPECT_EQ(Ctl().Count("scan", "connect"), 1);
    EXPECT_EQ(Ctl().Count("scan", "close"), 0);
}

TEST_F(ScannerTcp, ArgumentErrorsAreRefusedBeforeSendingAndCloseTheConnection)
{
    ReserveOk();
    ERR_INFO e;
    BYTE buf[300] = {};
    ASSERT_EQ(net->StartJob(&e), (DWORD)RET_OK);
    struct Case {
        const char* what;
        std::function<DWORD(QorVtNetIF&, ERR_INFO*)> call;
        // The detail is the argument at fault: the bad value itself for a parameter error, the
        // size that was passed for a buffer error. SetParams with 0x80 calls for 32 + 96 bytes, so
        // a 48-byte window block is refused with detail 48.
        DWORD result, detail;
    } cases[] = {
        {"SetParams 0x60", [&](QorVtNetIF& n, ERR_INFO* x) { return n.SetParams(0x60, buf, 32, buf, 64, x); },
         RET_ERR_PARAMETER, 0x60},
        {"SetParams short windows", [&](QorVtNetIF& n, ERR_INFO* x) { return n.SetParams(0x80, buf, 32, buf, 48, x); },
         RET_ERR_BUFFER, 48},
        {"SendTable 265", [&](QorVtNetIF& n, ERR_INFO* x) { return n.SendTable(0x85, 0, buf, 265, x); },
         RET_ERR_PARAMETER, 265},
        {"SendTable 267", [&](QorVtNetIF& n, ERR_INFO* x) { return n.SendTable(0x85, 0, buf, 267, x); },
         RET_ERR_PARAMETER, 267},
        {"SendTable type", [&](QorVtNetIF& n, ERR_INFO* x) { return n.SendTable(0x84, 0, buf, 266, x); },
         RET_ERR_PARAMETER, 0x84},
        {"SendTable qualifier", [&](QorVtNetIF& n, ERR_INFO* x) { return n.SendTable(0x83, 4, buf, 266, x); },
         RET_ERR_PARAMETER, 4},
        {"Inquiry page", [&](QorVtNetIF& n, ERR_INFO* x) { return n.Inquiry(1, buf, 112, x); }, RET_ERR_PARAMETER, 1},
        {"Inquiry F0 short", [&](QorVtNetIF& n, ERR_INFO* x) { return n.Inquiry(0xF0, buf, 111, x); },
         RET_ERR_BUFFER, 111},
        {"Read side", [&](QorVtNetIF& n, ERR_INFO* x) { CArray<unsigned char, unsigned char> a;
             return n.Read(1, 0, 0, &a, x); }, RET_ERR_PARAMETER, 1},
        {"GetImageInfo type", [&](QorVtNetIF& n, ERR_INFO* x) { return n.GetImageInfo(0, 0x84, buf, 32, x); },
         RET_ERR_PARAMETER, 0x84},
        {"CancelScan mode", [&](QorVtNetIF& n, ERR_INFO* x) { return n.CancelScan(2, x); }, RET_ERR_PARAMETER, 2},
        {"SetReserveMode", [&](QorVtNetIF& n, ERR_INFO* x) { return n.SetReserveMode(1, x); }, RET_ERR_PARAMETER, 1},
        {"GetScannerInfo short", [&](QorVtNetIF& n, ERR_INFO* x) { return n.GetScannerInfo(0, buf, 63, x); },
         RET_ERR_BUFFER, 63},
        {"RequestSense short", [&](QorVtNetIF& n, ERR_INFO* x) { return n.RequestSense(buf, 17, x); },
         RET_ERR_BUFFER, 17},
    };
    for (const Case& c : cases) {
        // The connection is open before each refused call.
        ASSERT_EQ(net->StartJob(&e), (DWORD)RET_OK) << c.what;
        // Restarts the capture, so the request and the close counted below belong to this case
        // alone.
        Ctl().Call("tcp.clear_capture");
        EXPECT_EQ(c.call(*net, &e), c.result) << c.what;
        EXPECT_EQ(e.Detail, c.detail) << c.what;
        EXPECT_TRUE(Ctl().Requests("scan").empty()) << c.what;
        EXPECT_TRUE(Ctl().WaitCount("scan", "close", 1)) << c.what << ": connection not closed";
    }
    // A missing ERR_INFO leaves the connection as it was.
    ASSERT_EQ(net->StartJob(&e), (DWORD)RET_OK);
    Ctl().Call("tcp.clear_capture");
    EXPECT_EQ(net->StartJob(nullptr), (DWORD)RET_ERR_PARAMETER);
    // An event that should not happen cannot be waited for, so the test allows 200 ms for a close
    // to show up in the capture.
    Sleep(200);
    EXPECT_EQ(Ctl().Count("scan", "close"), 0);
}

TEST_F(ScannerTcp, ScanSequenceReadsEachSideInBlocksUntilTheEndOfSide)
{
    // The sizes cover the block limits: 70000 bytes make two full blocks of 30720 and a rest of
    // 8560, the first back side is exactly two blocks, and the second front is a single byte.
    const std::string front1 = PageHex(70000, 1), back1 = PageHex(2 * 30720, 2), front2 = PageHex(1, 3);
    Reset("{\"sheets\": [{\"front\": \"" + front1 + "\", \"back\": \"" + back1 + "\"}, {\"front\": \"" + front2 +
          "\", \"back\": \"\"}]}");
    ReserveOk();
    ERR_INFO e;
    BYTE scanParam[32] = {}, window[48] = {};
    ASSERT_EQ(net->CancelScan(0, &e), (DWORD)RET_OK);
    ASSERT_EQ(net->SetParams(0x50, scanParam, 32, window, 48, &e), (DWORD)RET_OK);
    ASSERT_EQ(net->StartJob(&e), (DWORD)RET_OK);

    std::vector<std::string> sides;
    // Counts sides, not sheets, so the four sides carry the ids 1 to 4. The block number below
    // starts at 0 again for each side.
    BYTE pageId = 0;
    for (int sheet = 0; sheet < 2; ++sheet) {
        ASSERT_EQ(net->StartPaper(&e), (DWORD)RET_OK);
        for (BYTE side : {0x00, 0x80}) {
            ++pageId;
            CArray<unsigned char, unsigned char> image;
            BYTE seq = 0;
            DWORD r;
            // Each read appends to the image. The last block of a side comes with RET_ERR_SCANNER,
            // so the loop ends on it, yet its data has been appended by then, as the comparison
            // with the full page shows.
            while ((r = net->Read(side, pageId, seq, &image, &e)) == RET_OK)
                ++seq;
            ASSERT_EQ(r, (DWORD)RET_ERR_SCANNER);
            // Status 2 is the check condition; the sense data then tells whether it was the end of
            // the side or a real error.
            ASSERT_EQ(e.ScannerStatusCode, 2u);
            BYTE sense[18];
            ASSERT_EQ(net->RequestSense(sense, 18, &e), (DWORD)RET_OK);
            // Bit 0x40 of sense byte 2 is the end-of-medium flag and the low four bits are the
            // sense key. Key 0 means that no error occurred.
            EXPECT_EQ(sense[2] & 0x4F, 0x40) << "end of side: EOM, sense key 0";
            sides.push_back(sim::ToHex(image.GetData(), (size_t)image.GetSize()));
            net->DeleteImageData(&image);
            EXPECT_EQ(image.GetSize(), 0);
        }
    }
    ASSERT_EQ(sides.size(), 4u);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 140000 digits.
    EXPECT_TRUE(sides[0] == front1);
    EXPECT_TRUE(sides[1] == back1);
    EXPECT_TRUE(sides[2] == front2);
    EXPECT_TRUE(sides[3].empty());

    // Three blocks for 70000 bytes, two for exactly two blocks; ids echoed.
    auto reads = Ctl().Requests("scan", "Read");
    // Three blocks, two blocks and one block; the empty back side still costs one read, which
    // reports its end.
    ASSERT_EQ(reads.size(), 3u + 2u + 1u + 1u);
    // The third read of the first side: page id 01 and block 02 are the last two bytes. The fifth
    // read below has side 80, page id 02 and block 01.
    EXPECT_EQ(sim::ToHex(Slice(reads[2].bytes, 48, 12)), "280000020000007800000102");
    EXPECT_EQ(sim::ToHex(Slice(reads[4].bytes, 48, 12)), "280000020080007800000201");

    // No paper left: check condition with its sense; the sense is handed out once.
    EXPECT_EQ(net->StartPaper(&e), (DWORD)RET_ERR_SCANNER);
    EXPECT_EQ(e.ScannerStatusCode, 2u);
    BYTE sense[18];
    ASSERT_EQ(net->RequestSense(sense, 18, &e), (DWORD)RET_OK);
    // Sense key 3 is a medium error, and bytes 12 and 13 carry the code that names the cause, here
    // 80 03.
    EXPECT_EQ(sense[2] & 0x0F, 3);
    EXPECT_EQ(sense[12], 0x80);
    EXPECT_EQ(sense[13], 0x03);
    ASSERT_EQ(net->RequestSense(sense, 18, &e), (DWORD)RET_OK);
    // 18 zero bytes, written as 36 digits: the first call handed the stored sense data out and
    // cleared it.
    EXPECT_EQ(sim::ToHex(sense, 18), std::string(36, '0'));
    ASSERT_EQ(net->EndJob(&e), (DWORD)RET_OK);
    EXPECT_EQ(Ctl().Count("scan", "connect"), 1);

    // Closes the connection but keeps the reservation; the command below works without reserving
    // again.
    net->CloseScannerPort();
    EXPECT_TRUE(Ctl().WaitAllClosed("scan"));
    // The next command connects and is greeted again.
    BYTE hw[32];
    EXPECT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_OK);
    EXPECT_EQ(Ctl().Count("scan", "connect"), 2);
}

TEST_F(ScannerTcp, JamAndMultiFeedOnASheetAreReportedThroughTheSense)
{
    Reset("{\"sheets\": [{\"front\": \"" + PageHex(10, 1) + "\"}, {\"front\": \"" + PageHex(10, 2) +
          "\", \"jam\": true}, {\"front\": \"" + PageHex(10, 3) + "\", \"multifeed\": true}]}");
    ReserveOk();
    ERR_INFO e;
    BYTE sense[18], hw[32];
    CArray<unsigned char, unsigned char> image;
    ASSERT_EQ(net->StartPaper(&e), (DWORD)RET_OK);
    EXPECT_EQ(net->Read(0, 1, 0, &image, &e), (DWORD)RET_ERR_SCANNER);
    // The ten bytes were appended although the result is RET_ERR_SCANNER, as this read reached the
    // end of the side.
    EXPECT_EQ(image.GetSize(), 10);
    ASSERT_EQ(net->StartPaper(&e), (DWORD)RET_OK);
    EXPECT_EQ(net->Read(0, 2, 0, &image, &e), (DWORD)RET_ERR_SCANNER);
    ASSERT_EQ(net->RequestSense(sense, 18, &e), (DWORD)RET_OK);
    EXPECT_EQ(sense[2] & 0x0F, 3);
    // Bytes 12 and 13 put together as one number, 80 01 for the jam; running out of paper gives 80
    // 03.
    EXPECT_EQ(sense[12] << 8 | sense[13], 0x8001);
    ASSERT_EQ(net->StartPaper(&e), (DWORD)RET_OK);
    EXPECT_EQ(net->Read(0, 3, 0, &image, &e), (DWORD)RET_ERR_SCANNER);
    ASSERT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_OK);
    // For the multi-feed sheet this test looks at the hardware status, where bit 0 of byte 6 is
    // set, and not at the sense data.
    EXPECT_EQ(hw[6] & 1, 1);
    EXPECT_EQ(hw[7], 0x55);
}

TEST_F(ScannerTcp, MaintenanceExchangeRunsOnce)
{
    ReserveOk();
    ERR_INFO e;
    EXPECT_EQ(QorVtNetIFTestPeer::MaintenanceData(*net, 4, 0x5A, &e), (DWORD)RET_OK);
    auto reqs = Ctl().Requests("scan", "Maintenance");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(BE32(reqs[0].bytes, 0), 68u);
    // The words at offsets 32, 36 and 40: a 12-byte command block, 4 bytes to receive and 4 to
    // send. The total is therefore 64 + 4 = 68.
    EXPECT_EQ(sim::ToHex(Slice(reqs[0].bytes, 32, 12)), "0000000c0000000400000004");
    EXPECT_EQ(sim::ToHex(Slice(reqs[0].bytes, 48, 16)), "e2000008000000040000000400000000");
    // The one-byte value is sent as four bytes, with the value first and zeros behind it.
    EXPECT_EQ(sim::ToHex(Slice(reqs[0].bytes, 64, 4)), "5a000000");
    // Starts as 0xFF so that the zero expected below must have been written by the call.
    BYTE b = 0xFF;
    EXPECT_EQ(QorVtNetIFTestPeer::MaintenanceNo(*net, 5, &b, &e), (DWORD)RET_OK);
    EXPECT_EQ(b, 0);
    reqs = Ctl().Requests("scan", "Maintenance");
    // The capture was not cleared in between, so the second exchange is entry 1.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(BE32(reqs[1].bytes, 0), 64u);
    EXPECT_EQ(sim::ToHex(Slice(reqs[1].bytes, 48, 16)), "e2000021000000000000000400000000");
}

// A power-off event arrives on the trigger thread while the caller's
// thread waits inside a command: the command fails at once with a socket
// result (not after its time-out), and the caller's next command releases
// the old connection and opens a new one.
TEST_F(ScannerTcp, PowerOffBreaksTheConnectionInUseAndTheNextCommandReconnects)
{
    // Raises the reply time-out to 20 seconds, so that a command ending with a socket result can
    // be told from one that merely timed out.
    net->SetScanInfo(30, 20, 2);
    ReserveOk();
    ERR_INFO e;
    BYTE hw[32];
    ASSERT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_OK);
    Ctl().Call("tcp.fault", "{\"target\": \"GetHardwareStatus\", \"kind\": \"silence\"}");
    // The event has to come from a second thread because the test's own thread is blocked inside
    // the command.
    HANDLE hThread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
        // Gives the command time to be sent and to start waiting for its reply.
        Sleep(500);
        // Opens a control connection of its own. The shared one has no lock, and two threads using
        // it could take each other's replies.
        sim::Control c(Env("QOR_SIM_HOST").c_str(), atoi(Env("QOR_SIM_CONTROL_PORT").c_str()));
        c.Send("{\"cmd\": \"event\", \"kind\": \"power_off\"}");
        return 0;
    }, nullptr, 0, nullptr);
    EXPECT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_ERR_SOCKET);
    // Joined before the test goes on, so the thread has finished by the time the shared state is
    // examined.
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    ULONGLONG ullEvents = 0;
    net->GetTrigger(&ullEvents);
    // The event that broke the connection must still be handed to the caller as a trigger bit.
    EXPECT_TRUE(ullEvents & TRIGGER_POWER_OFF);
    EXPECT_TRUE(Ctl().WaitAllClosed("scan"));
    EXPECT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_OK);
    // One connection from before the event and one opened by the command after it.
    EXPECT_EQ(Ctl().Count("scan", "connect"), 2);
}

// ===========================================================================
// Faults injected by the scanner

struct FaultCase {
    const char* name;
    const char* fault;   // JSON of the simulator's fault, target GetHardwareStatus
    DWORD result;
    // Two levels of failure: status is the reply header's own status word, scannerStatus the
    // result of the command itself. The cases set one of them at a time.
    DWORD status, scannerStatus;
    // Whether the client must give the connection up. It can keep it if the reply was well formed
    // and merely reported an error; after a time-out or a broken length the stream can no longer
    // be relied on.
    bool closes;
};

TEST_F(ScannerTcp, FaultyRepliesGiveAClearResultAndTheNextCommandRecovers)
{
    // The sense data in the check condition row is 18 bytes, with 05 at byte 2 and 24 at byte 12;
    // both are looked for further down.
    const FaultCase cases[] = {
        {"one byte too long", "{\"kind\": \"wrong_length\", \"delta\": 1}", RET_ERR_OTHER, 0, 0, true},
        // Shorter than the awaited reply: dropped, and the wait goes on until the time-out.
        {"one byte too short", "{\"kind\": \"wrong_length\", \"delta\": -1}", RET_ERR_TIMEOUT, 0, 0, true},
        {"non-zero status", "{\"kind\": \"status\", \"value\": 7}", RET_ERR_SCANNER, 7, 0, false},
        {"check condition", "{\"kind\": \"scanner_status\", \"value\": 2, \"sense\": \"700005000000000a"
                            "000000002400" "00000000\"}", RET_ERR_SCANNER, 0, 2, false},
        {"other scanner status", "{\"kind\": \"scanner_status\", \"value\": 24}", RET_ERR_SCANNER, 0, 24, false},
        {"wrong key code", "{\"kind\": \"key_code\"}", RET_ERR_TIMEOUT, 0, 0, true},
        {"silence", "{\"kind\": \"silence\"}", RET_ERR_TIMEOUT, 0, 0, true},
        {"dropped", "{\"kind\": \"drop\"}", RET_ERR_SOCKET, 0, 0, true},
        {"dropped mid-reply", "{\"kind\": \"drop_mid\", \"bytes\": 50}", RET_ERR_SOCKET, 0, 0, true},
    };
    ReserveOk();
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ERR_INFO e;
        BYTE hw[32];
        // Opens the connection if the previous case closed it, so the fault hits a connection that
        // already worked.
        ASSERT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_OK);
        Ctl().Call("tcp.clear_capture");
        std::string f = c.fault;
        // Cuts the opening brace off the fault and puts the target in front: {"kind": "drop"}
        // becomes an object with "target" first and "kind" second.
        Ctl().Call("tcp.fault", "{\"target\": \"GetHardwareStatus\", " + f.substr(1));
        memset(hw, 0xCC, sizeof(hw));
        EXPECT_EQ(net->GetHardwareStatus(hw, 32, &e), c.result);
        EXPECT_EQ(e.StatusCode, c.status);
        EXPECT_EQ(e.ScannerStatusCode, c.scannerStatus);
        if (c.result != RET_ERR_SCANNER) {
            // The 0xCC fill must survive: bytes of a reply that was not accepted must not reach
            // the caller's buffer.
            EXPECT_EQ(hw[0], 0xCC) << "nothing handed out";
        }
        if (c.closes) {
            EXPECT_TRUE(Ctl().WaitCount("scan", "close", 1));
        } else {
            Sleep(100);
            EXPECT_EQ(Ctl().Count("scan", "close"), 0);
        }
        // The check condition fetched its sense data at once.
        if (c.scannerStatus == 2) {
            BYTE sense[18];
            ASSERT_EQ(net->RequestSense(sense, 18, &e), (DWORD)RET_OK);
            EXPECT_EQ(sense[2], 5);
            EXPECT_EQ(sense[12], 0x24);
            // One request in the capture although the test has just called RequestSense: that call
            // was answered from the data fetched with the check condition.
            EXPECT_EQ(Ctl().Requests("scan", "RequestSense").size(), 1u);
        }
        EXPECT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_OK);
        // Counted since the capture was cleared: one new connection if the fault closed the old
        // one, none if it was kept.
        EXPECT_EQ(Ctl().Count("scan", "connect"), c.closes ? 1 : 0);
    }
}

// A scanner that sends its greeting again before a reply: the greeting is
// dropped and the reply after it taken, on both ports and for the partial
// replies (a read block) too.
TEST_F(ScannerTcp, RepeatedGreetingBeforeAReplyIsDropped)
{
    Reset("{\"sheets\": [{\"front\": \"" + PageHex(100, 4) + "\"}], \"wifi_signal\": 305419896}");
    ReserveOk();
    ERR_INFO e;
    ASSERT_EQ(net->StartPaper(&e), (DWORD)RET_OK);
    for (int times : {1, 2}) {
        SCOPED_TRACE(times);
        // Starts with the quote that closes the target's name, so each use below puts an
        // unfinished name in front of it.
        const std::string fault = "\", \"kind\": \"repeat_greeting\", \"times\": " + std::to_string(times) + "}";
        BYTE hw[32];
        Ctl().Call("tcp.fault", "{\"target\": \"GetHardwareStatus" + fault);
        // Greeting repeats must be skipped however many there are; the loop tries one and two.
        EXPECT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_OK);
        BYTE wifi[16] = {};
        Ctl().Call("tcp.fault", "{\"target\": \"wifi_status" + fault);
        EXPECT_EQ(net->GetWiFiStatus(wifi, 16, &e), (DWORD)RET_OK);
        EXPECT_EQ(sim::ToHex(wifi, 4), "12345678");
    }
    CArray<unsigned char, unsigned char> image;
    Ctl().Call("tcp.fault", "{\"target\": \"Read\", \"kind\": \"repeat_greeting\"}");
    EXPECT_EQ(net->Read(0, 1, 0, &image, &e), (DWORD)RET_ERR_SCANNER);   // the side's end: EOM
    ASSERT_EQ(image.GetSize(), 100);
    EXPECT_EQ(sim::ToHex(image.GetData(), 100), PageHex(100, 4));
    // Dropping a greeting must not cost the connection.
    EXPECT_EQ(Ctl().Count("scan", "close"), 0);
}

TEST_F(ScannerTcp, ReadFaultsBusyWrongIdsAndOversizedBlocks)
{
    // 50000 bytes take two reads, 30720 and 19280, so the first block does not end the side and
    // returns RET_OK.
    Reset("{\"sheets\": [{\"front\": \"" + PageHex(50000, 9) + "\"}]}");
    ReserveOk();
    ERR_INFO e;
    ASSERT_EQ(net->StartPaper(&e), (DWORD)RET_OK);
    CArray<unsigned char, unsigned char> image;

    // Busy: status 8, the 32 further bytes are taken, nothing appended.
    Ctl().Call("tcp.fault", "{\"target\": \"Read\", \"kind\": \"busy\"}");
    EXPECT_EQ(net->Read(0, 1, 0, &image, &e), (DWORD)RET_ERR_SCANNER);
    // Status 8 means busy. It is reported in the same member as the check condition's 2.
    EXPECT_EQ(e.ScannerStatusCode, 8u);
    EXPECT_EQ(image.GetSize(), 0);
    // Wrong ids: drained, success, nothing appended.
    Ctl().Call("tcp.fault", "{\"target\": \"Read\", \"kind\": \"wrong_ids\"}");
    // RET_OK with nothing appended is a possible outcome, so a caller has to look at the array's
    // size to know whether a block arrived.
    EXPECT_EQ(net->Read(0, 1, 0, &image, &e), (DWORD)RET_OK);
    EXPECT_EQ(image.GetSize(), 0);
    // The stream stayed in step: the next read gets the first block.
    EXPECT_EQ(net->Read(0, 1, 0, &image, &e), (DWORD)RET_OK);
    ASSERT_EQ(image.GetSize(), 30720);
    // One block of 30720 bytes is 61440 hex digits.
    EXPECT_EQ(sim::ToHex(image.GetData(), 30720), PageHex(50000, 9).substr(0, 61440));
    EXPECT_EQ(Ctl().Count("scan", "close"), 0);

    // A reply carrying more than the requested block is refused unread.
    std::string head = "0000" "782b" "37309d95" "00000000" "00000000" + std::string(48, '0') + "0101";
    Ctl().Call("tcp.fault", "{\"target\": \"Read\", \"kind\": \"raw\", \"hex\": \"" + head + "\"}");
    EXPECT_EQ(net->Read(0, 1, 1, &image, &e), (DWORD)RET_ERR_OTHER);
    // The reply announces 0x782b = 30763 bytes: 42 bytes of header and ids, the 30720 requested,
    // and one too many.
    EXPECT_EQ(e.Detail, 42u + 30720u + 1u);
    EXPECT_EQ(image.GetSize(), 30720);
    EXPECT_TRUE(Ctl().WaitAllClosed("scan"));

    // A connection dropped in the middle of a block leaves the array as it was.
    Ctl().Call("tcp.reset", "{\"sheets\": [{\"front\": \"" + PageHex(50000, 9) + "\"}], \"scramble_key\": \"" +
                                std::string(kTestKey) + "\", \"scramble_addend\": 5}");
    ERR_INFO e2;
    // The reset also cleared the simulator's reservation, so the object reserves again before it
    // uses the scanner.
    ASSERT_EQ(Reserve(&e2), (DWORD)RET_OK);
    ASSERT_EQ(net->StartPaper(&e), (DWORD)RET_OK);
    Ctl().Call("tcp.fault", "{\"target\": \"Read\", \"kind\": \"drop_mid\", \"bytes\": 20000}");
    DWORD r = net->Read(0, 1, 0, &image, &e);
    // The test accepts either result, depending on whether the client notices the broken
    // connection or runs out of time first.
    EXPECT_TRUE(r == RET_ERR_SOCKET || r == RET_ERR_TIMEOUT) << std::hex << r;
    // Still the single block from before: the part of the new block that did arrive was not
    // appended.
    EXPECT_EQ(image.GetSize(), 30720);
    EXPECT_TRUE(Ctl().WaitAllClosed("scan"));
}

TEST_F(ScannerTcp, GreetingFaults)
{
    ReserveOk();
    struct Case {
        const char* name;
        const char* fault;
        DWORD result, status, detail;
    } cases[] = {
        {"refused", "{\"kind\": \"status\", \"value\": 5}", RET_ERR_SCANNER, 5, 0},
        {"length 20", "{\"kind\": \"raw\", \"hex\": \"0000001437309d950000000000000000\"}", RET_ERR_OTHER, 0, 20},
        {"silent", "{\"kind\": \"silence\"}", RET_ERR_TIMEOUT, 0, 0},
        {"closed", "{\"kind\": \"drop\"}", RET_ERR_SOCKET, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A greeting is exchanged only when a connection opens, so the old one is closed to make
        // the next command greet again.
        net->CloseScannerPort();
        // Waits before the capture is cleared, so that the old connection's close is not counted
        // with this case.
        ASSERT_TRUE(Ctl().WaitAllClosed("scan"));
        Ctl().Call("tcp.clear_capture");
        std::string f = c.fault;
        Ctl().Call("tcp.fault", "{\"target\": \"greeting\", " + f.substr(1));
        ERR_INFO e;
        BYTE hw[32];
        EXPECT_EQ(net->GetHardwareStatus(hw, 32, &e), c.result);
        EXPECT_EQ(e.StatusCode, c.status);
        // Zero marks a case without a fixed detail. For the greeting of wrong length it is the
        // announced length, 0x14 = 20.
        if (c.detail) {
            EXPECT_EQ(e.Detail, c.detail);
        }
        // Nothing goes out on a connection that was not accepted, and the
        // next command connects anew.
        EXPECT_TRUE(Ctl().Requests("scan").empty());
        EXPECT_TRUE(Ctl().WaitAllClosed("scan"));
        EXPECT_EQ(net->GetHardwareStatus(hw, 32, &e), (DWORD)RET_OK);
        // The connection whose greeting failed and the one made by the successful command after
        // it.
        EXPECT_EQ(Ctl().Count("scan", "connect"), 2);
    }
    // A refused greeting on the application-control port.
    Ctl().Call("tcp.fault", "{\"target\": \"greeting\", \"kind\": \"status\", \"value\": 5}");
    ERR_INFO e;
    BYTE wifi[16];
    // This port is greeted as well, and a refusal there is reported the same way, with the status
    // in StatusCode.
    EXPECT_EQ(net->GetWiFiStatus(wifi, 16, &e), (DWORD)RET_ERR_SCANNER);
    EXPECT_EQ(e.StatusCode, 5u);
}

// Malformed replies of every kind: no crash, no wait past the time-out, the
// connection closed, a clear result.
TEST_F(ScannerTcp, MalformedRepliesTable)
{
    const std::string key = "37309d95";
    // 24 bytes of zeros, written as 48 digits.
    const std::string zeros24 = std::string(48, '0');
    struct Case {
        const char* name;
        const char* target;
        std::string hex;
        // Whether the simulator closes the connection after sending the bytes. Where it does not,
        // the client has to end the exchange by itself.
        bool closeAfter;
    } cases[] = {
        {"length 0", "GetHardwareStatus", "00000000", true},
        {"length 3", "GetHardwareStatus", "00000003", true},
        {"length 4", "GetHardwareStatus", "00000004", true},
        {"length 40, data missing", "GetHardwareStatus", "00000028" + key + "0000000000000000" + zeros24, false},
        {"length 2^31", "GetHardwareStatus", "80000000" + key, true},
        {"length all ones", "GetHardwareStatus", "ffffffff" + key, true},
        {"header cut short", "GetHardwareStatus", "00000048" + key + "00000000", true},
        {"garbage", "GetHardwareStatus", std::string("deadbeef") + "0123456789abcdef0123456789abcdef", true},
        {"reserve reply too long", "reserve", "00000018" + key + "0000000000000000000000000000000000000000", false},
        {"reserve reply short", "reserve", "00000010" + key + "0000000000000000", false},
        {"read ids missing", "Read", "00000028" + key + "00000000" + "00000000" + zeros24, false},
        {"read busy without its 32 bytes", "Read", "0000002a" + key + "00000000" + "00000008" + zeros24 + "0100", true},
        {"read length below header", "Read", "00000027" + key, true},
        {"tool reply length disagrees with its data length", "wifi_tool",
         "00000020" + key + "00000000" "00000000" "0000" "0010" "000000000000000000000000", false},
        {"tool reply header short", "wifi_tool", "00000010" + key + "0000000000000000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset("{\"sheets\": [{\"front\": \"" + PageHex(100, 4) + "\"}]}");
        ERR_INFO e;
        // The fault for this target has to be armed before the reservation is tried, so these
        // cases must not reserve beforehand.
        bool reserve = std::string(c.target) == "reserve";
        if (!reserve) {
            ASSERT_EQ(Reserve(&e), (DWORD)RET_OK);
            ASSERT_EQ(net->StartPaper(&e), (DWORD)RET_OK);
        }
        Ctl().Call("tcp.fault", std::string("{\"target\": \"") + c.target + "\", \"kind\": \"raw\", \"hex\": \"" +
                                    c.hex + "\", \"close\": " + (c.closeAfter ? "true" : "false") + "}");
        CArray<unsigned char, unsigned char> image;
        BYTE hw[32];
        DWORD r;
        BYTE tool[32] = {};
        if (reserve)
            r = Reserve(&e);
        else if (std::string(c.target) == "wifi_tool")
            r = net->ExecWifiToolCmd(tool, sizeof(tool), &e);
        else if (std::string(c.target) == "Read")
            r = net->Read(0, 1, 0, &image, &e);
        else
            r = net->GetHardwareStatus(hw, 32, &e);
        // Which of the three results comes depends on where the reply breaks off and on who closes
        // first; a success or a scanner status would mean that the malformed reply was believed.
        EXPECT_TRUE(r == RET_ERR_OTHER || r == RET_ERR_TIMEOUT || r == RET_ERR_SOCKET) << std::hex << r;
        EXPECT_EQ(image.GetSize(), 0);
        // The reserve and Wi-Fi tool requests use the application-control port, the others the
        // scanner-control port.
        EXPECT_TRUE(Ctl().WaitAllClosed(reserve || std::string(c.target) == "wifi_tool" ? "app" : "scan"));
        if (reserve) {
            EXPECT_TRUE(TriggerPortFree());
            BYTE x[32];
            // A reservation with a malformed reply must leave the object unreserved, exactly as a
            // refused one does.
            EXPECT_EQ(net->GetHardwareStatus(x, 32, &e), (DWORD)RET_ERR_SEQUENCE);
        }
        // Ends the reservation while this case's simulator state still stands, before the next
        // case resets it; after a failed reservation it does nothing.
        net->ReleaseScanner(&e);
    }
}

}  // namespace
