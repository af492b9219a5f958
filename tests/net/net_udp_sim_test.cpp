// The network interface against the scanner simulator. The host-side
// driver (run_udp_sim_test.py) starts the simulator, runs the cases of this
// program one at a time and checks the simulator's capture after each:
// these cases check what the computer sees, the driver what went on the wire.
//
//   Loopback.*  keep-alive, scanner events, standby notices on 127.0.0.0/8
//   Netns.*     searches inside the driver's network namespaces
#include <gtest/gtest.h>

#include "NetIFTestPeer.h"
#include "UdpSimControl.h"
#include "net/ScannerName.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Peer = QorVtNetIFTestPeer;

DWORD Ip(const char* text)
{
    in_addr a = {};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// The fallback applies only to an unset variable. One that is set but empty is returned as the
// empty string.
std::string Env(const char* name, const char* fallback = "")
{
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// The predicate runs before the first sleep and once more after the last, so ms = 0 still makes
// one check and 5000 makes up to 101 checks with 100 sleeps between them. Only the sleeps count
// towards ms. The loop stops at the first true result, which matters for predicates that consume
// what they read, such as those calling GetTrigger.
template <class Pred>
bool WaitFor(Pred pred, DWORD ms)
{
    for (DWORD waited = 0;; waited += 50) {
        if (pred()) return true;
        if (waited >= ms) return false;
        Sleep(50);
    }
}

// With ms = 0 this only polls, which is how the tests prove that a thread had already ended when
// the call before returned. A null handle counts as not ended, so a failed DupThread shows up as a
// test failure.
bool Ended(HANDLE h, DWORD ms = 0)
{
    return h && WaitForSingleObject(h, ms) == WAIT_OBJECT_0;
}

// The high half of each byte comes first, so 0x37 becomes "37". Datagram needs this form because
// its JSON command carries the payload as text.
std::string Hex(const BYTE* p, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// ===========================================================================
// Keep-alive, events and standby notices: the object is given the state an
// accepted reservation of the simulated scanner leaves, on loopback.
class Loopback : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs and may then find no
    // object.
    void SetUp() override
    {
        ASSERT_TRUE(sim_.Open()) << "QOR_SIM_CONTROL=" << Env("QOR_SIM_CONTROL");
        ASSERT_TRUE(sim_.Ok(R"({"cmd": "reset"})"));
        scannerIp_ = Env("QOR_SIM_SCANNER_IP", "127.0.0.51");
        foreignIp_ = Env("QOR_SIM_FOREIGN_IP", "127.0.0.52");
        triggerPort_ = static_cast<WORD>(std::atoi(Env("QOR_TRIGGER_PORT", "47311").c_str()));
        standbyPort_ = static_cast<WORD>(std::atoi(Env("QOR_STANDBY_PORT", "47312").c_str()));
        host_ = {};
        host_.IpAddr = Ip("127.0.0.1");
        host_.SubnetMask = Ip("255.0.0.0");
        // Six address bytes and two zero bytes of fill, since the MacAddr field is eight bytes
        // long.
        const BYTE mac[8] = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x01, 0, 0};
        memcpy(host_.MacAddr, mac, 8);
        NewObject();
    }

    // The object is null here if SetUp failed early or the test destroyed it itself. Otherwise
    // both stops are called whether or not the test started the listeners or already stopped them,
    // and their results are not looked at.
    void TearDown() override
    {
        if (o_) {
            ERR_INFO err = {};
            Peer::StopWatching(*o_, &err);
            o_->EndStandbyTrigger(&err);
        }
        o_.reset();
    }

    // The new object is constructed before reset destroys the previous one, so both exist for a
    // moment. The ports are set here, ahead of any start of a listener, and must match the ones
    // Event and the standby test send to.
    void NewObject()
    {
        o_.reset(new QorVtNetIF);
        o_->SetTriggerPortInfo(triggerPort_);
        o_->SetStandbyPortInfo(standbyPort_);
        o_->SetIfInfo(5, 1);
    }

    // The error record is dropped; tests judge the start by the return code. The event tests pass
    // 30 seconds, so that keep-alive traffic stays sparse while they run.
    DWORD StartWatching(DWORD intervalSec)
    {
        ERR_INFO err = {};
        return Peer::StartWatching(*o_, Ip(scannerIp_.c_str()), host_, intervalSec, &err);
    }

    // The argument is a complete JSON object with its braces and is pasted in unchanged. This
    // fixture only ever changes scanner 0.
    bool SetScanner(const std::string& fields)
    {
        return sim_.Ok(R"({"cmd": "set", "scanner": 0, "fields": )" + fields + "}");
    }

    // One event from the scanner (extra: more JSON fields) to the trigger port.
    bool Event(const std::string& extra)
    {
        return sim_.Ok(R"({"cmd": "event", "scanner": 0, "to": "127.0.0.1:)" + std::to_string(triggerPort_) +
                       "\", " + extra + "}");
    }

    // Any datagram, sent from an address of the simulator.
    bool Datagram(const std::string& fromIp, const BYTE* p, size_t n, WORD port)
    {
        return sim_.Ok(R"({"cmd": "datagram", "from_ip": ")" + fromIp + R"(", "to": "127.0.0.1:)" +
                       std::to_string(port) + R"(", "hex": ")" + Hex(p, n) + "\"}");
    }

    // Takes event words until every bit of mask has been seen.
    ULONGLONG WaitBits(ULONGLONG mask, DWORD ms = 5000)
    {
        // GetTrigger clears the word it hands out, so the bits of two events may arrive in two
        // separate polls. They are collected here, or a bit taken in an earlier poll would be
        // lost. On a timeout the bits seen so far are returned, so the caller has to test the mask
        // itself.
        ULONGLONG all = 0;
        WaitFor([&] { ULONGLONG w = 0; o_->GetTrigger(&w); all |= w; return (all & mask) == mask; }, ms);
        return all;
    }

    ULONGLONG WaitTrigger(DWORD ms = 5000)
    {
        // Returns the first word that is not zero, or 0 after the timeout. Events that arrive
        // between two polls share one word, so tests that compare the exact word wait for it
        // before they send the next event that should count.
        ULONGLONG word = 0;
        WaitFor([&] { o_->GetTrigger(&word); return word != 0; }, ms);
        return word;
    }

    SimControl sim_;
    std::unique_ptr<QorVtNetIF> o_;
    std::string scannerIp_, foreignIp_;
    WORD triggerPort_ = 0, standbyPort_ = 0;
    NETWORK_INFO host_;
};

// Polling every 100 ms for 8 seconds, instead of looking once at the end, also catches a scanner
// that is reported lost for a short time between two cycles.
TEST_F(Loopback, KeepAliveAnsweredScannerStaysAlive)
{
    ASSERT_EQ(StartWatching(2), RET_OK);
    // About two and a half cycles of three requests and a 2-second wait.
    DWORD alive = 0;
    for (int i = 0; i < 80; ++i) {
        o_->CheckKeepAlive(&alive);
        ASSERT_EQ(alive, 1u) << "after " << i * 100 << " ms";
        Sleep(100);
    }
    EXPECT_EQ(Peer::Reserved(*o_), 1);
    ERR_INFO err = {};
    EXPECT_EQ(Peer::StopWatching(*o_, &err), RET_OK);
    // Both running flags are read without waiting, so StopWatching has to have ended the two
    // threads by the time it returns.
    EXPECT_EQ(Peer::KeepAliveRunning(*o_), 0);
    EXPECT_EQ(Peer::TriggerRunning(*o_), 0);
    o_->CheckKeepAlive(&alive);
    EXPECT_EQ(alive, 0u) << "no longer watched";
}

// Three ways in which a request stays without a valid answer: silence, a reply of the wrong size
// and a reply from the wrong address. Each must end the reservation and the trigger listener
// without any call from the outside.
TEST_F(Loopback, KeepAliveUnansweredCycleLosesTheScanner)
{
    const std::string variants[] = {
        R"({"keepalive_muted": true})",
        R"({"keepalive_reply_size": 132})",                   // too long: every reply dropped
        R"({"reply_from_ip": ")" + foreignIp_ + "\"}",       // answered by another address
    };
    for (const std::string& v : variants) {
        // The reset and the new object keep the variants apart. Without them a later variant could
        // pass because of a field set, or a state reached, by an earlier one.
        ASSERT_TRUE(sim_.Ok(R"({"cmd": "reset"})"));
        ASSERT_TRUE(SetScanner(v));
        NewObject();
        ASSERT_EQ(StartWatching(1), RET_OK) << v;
        // Starts at 1 so that a CheckKeepAlive that never wrote a value would run into the timeout
        // instead of passing.
        DWORD alive = 1;
        EXPECT_TRUE(WaitFor([&] { o_->CheckKeepAlive(&alive); return alive == 0; }, 10000)) << v;
        EXPECT_EQ(Peer::Reserved(*o_), 0) << v;
        EXPECT_TRUE(WaitFor([&] { return Peer::TriggerRunning(*o_) == 0; }, 3000)) << "the trigger listener ends too";
        ERR_INFO err = {};
        // Stopping must also succeed after the threads have ended by themselves.
        EXPECT_EQ(Peer::StopWatching(*o_, &err), RET_OK);
    }
}

// The word is compared for equality, not tested for a bit, so an event that sets a second bit
// fails as well.
TEST_F(Loopback, EventsSetTheirBits)
{
    ASSERT_EQ(StartWatching(30), RET_OK);
    struct Case { const char* fields; ULONGLONG bit; } cases[] = {
        {R"("kind": "button")", TRIGGER_SCAN_BUTTON},
        {R"("kind": "long")", TRIGGER_SCAN_BUTTON_LONG},
        {R"("kind": "raw", "command": 1, "panel": 16)", 0},
        {R"("kind": "power_off")", TRIGGER_POWER_OFF},
        {R"("kind": "take_over", "host_kind": 0)", TRIGGER_FORCE_RELEASE_TOOL},
        {R"("kind": "take_over", "host_kind": 1)", TRIGGER_FORCE_RELEASE_MOBILE},
        {R"("kind": "take_over", "host_kind": 2)", TRIGGER_FORCE_RELEASE_PC_WIFI},
        {R"("kind": "take_over", "host_kind": 3)", TRIGGER_FORCE_RELEASE_PC_USB},
        {R"("kind": "take_over", "host_kind": 4)", 0},
        {R"("kind": "auto_power_off")", TRIGGER_AUTO_POWER_OFF},
        {R"("kind": "battery_save")", TRIGGER_BATTERY_SAVE},
        {R"("kind": "raw", "command": 85)", 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Event(c.fields)) << c.fields;
        // An event without a bit leaves nothing to wait for. The button event sent after it gives
        // the word a value, which must then be TRIGGER_SCAN_BUTTON alone; any other bit would come
        // from the event under test.
        if (c.bit == 0) {
            ASSERT_TRUE(Event(R"("kind": "button")"));  // a marker to wait for
        }
        ULONGLONG word = WaitTrigger();
        EXPECT_EQ(word, c.bit ? c.bit : TRIGGER_SCAN_BUTTON) << c.fields;
    }
    // Starts at 1 so that the check proves GetTrigger wrote the zero.
    ULONGLONG word = 1;
    o_->GetTrigger(&word);
    EXPECT_EQ(word, 0u) << "taking the word clears it";
}

// An event counts when its number differs from that of the event before it. The number need not be
// the next one: the jump from 0 to 7 counts.
TEST_F(Loopback, EventsCountOncePerSequenceNumber)
{
    ASSERT_EQ(StartWatching(30), RET_OK);
    // The first event after the start counts whatever its number.
    ASSERT_TRUE(Event(R"("kind": "button", "seq": 0)"));
    EXPECT_EQ(WaitTrigger(), TRIGGER_SCAN_BUTTON);
    ASSERT_TRUE(Event(R"("kind": "button", "seq": 7)"));
    EXPECT_EQ(WaitTrigger(), TRIGGER_SCAN_BUTTON);
    // The repeat must be dropped, so the next word holds the long press alone. Had it counted,
    // TRIGGER_SCAN_BUTTON would appear in that word.
    ASSERT_TRUE(Event(R"("kind": "button", "seq": 7)"));  // a repeat
    ASSERT_TRUE(Event(R"("kind": "long", "seq": 8)"));
    EXPECT_EQ(WaitTrigger(), TRIGGER_SCAN_BUTTON_LONG);
    ASSERT_TRUE(Event(R"("kind": "raw", "command": 1, "panel": 16, "seq": 9)"));  // no bit, but a new number
    // Dropped, because the event without a bit has already used number 9. The following word
    // therefore shows only the button press with number 10.
    ASSERT_TRUE(Event(R"("kind": "long", "seq": 9)"));
    ASSERT_TRUE(Event(R"("kind": "button", "seq": 10)"));
    EXPECT_EQ(WaitTrigger(), TRIGGER_SCAN_BUTTON);
}

TEST_F(Loopback, EventsFromElsewhereOrMalformedAreIgnored)
{
    ASSERT_EQ(StartWatching(30), RET_OK);
    // A button event that is valid in its first NETIF_EVENT_SIZE bytes, with zeros behind them so
    // that the overlong cases can be sent from the same buffer. The key code is at offset 4 in
    // network byte order.
    BYTE good[NETIF_EVENT_SIZE + 84] = {};
    const BYTE key[4] = {0x37, 0x30, 0x9D, 0x95};
    memcpy(good + 4, key, 4);
    good[11] = 0x01;  // button
    // Copied once the good event is complete, so the two differ only in the first byte of the key
    // and nothing else can explain a rejection.
    BYTE wrongKey[NETIF_EVENT_SIZE] = {};
    memcpy(wrongKey, good, NETIF_EVENT_SIZE);
    wrongKey[4] = 0x11;

    BYTE seq = 40;
    // Each ignored datagram carries the number the following marker uses:
    // the marker still counts, so nothing advanced the previous number.
    auto marker = [&]() {
        return Event(std::string(R"("kind": "long", "seq": )") + std::to_string(seq));
    };
    // The ignored event is a button press and the marker a long press, so the word tells them
    // apart. If the foreign event counted, its button bit would appear and the marker, also number
    // 40, would be dropped as a repeat.
    ASSERT_TRUE(Event(R"("kind": "button", "seq": 40, "from_ip": ")" + foreignIp_ + "\""));
    ASSERT_TRUE(marker());
    EXPECT_EQ(WaitTrigger(), TRIGGER_SCAN_BUTTON_LONG) << "an event from another address";

    struct Case { const char* what; const BYTE* data; size_t size; } cases[] = {
        {"wrong key code", wrongKey, sizeof(wrongKey)},
        {"one byte too long", good, NETIF_EVENT_SIZE + 1},
        {"search-reply sized", good, 132},
    };
    for (const Case& c : cases) {
        // The previous marker has used up its number, so each case needs a new one: 41, 42 and 43.
        // The marker lambda holds seq by reference and picks up the change.
        ++seq;
        BYTE buf[sizeof(good)];
        memcpy(buf, c.data, c.size);
        // Offset 16 holds the sequence number. It is written into a copy, so the shared case data
        // stays as it was.
        buf[16] = seq;
        ASSERT_TRUE(Datagram(scannerIp_, buf, c.size, triggerPort_)) << c.what;
        ASSERT_TRUE(marker());
        EXPECT_EQ(WaitTrigger(), TRIGGER_SCAN_BUTTON_LONG) << c.what;
    }
}

// One StartWatching serves all the cases, so the trigger listener must go on working after a
// power-off or take-over event has broken the connection.
TEST_F(Loopback, PowerOffAndTakeOverBreakTheScannerControlConnection)
{
    ASSERT_EQ(StartWatching(30), RET_OK);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Ip("127.0.0.1");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    // The socket was bound to port 0, which lets the system choose a free port. The chosen port is
    // read back for Connect.
    int len = sizeof(a);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);

    struct Case { const char* fields; bool breaks; } cases[] = {
        {R"("kind": "power_off")", true},
        {R"("kind": "take_over", "host_kind": 0)", true},
        {R"("kind": "take_over", "host_kind": 3)", true},
        {R"("kind": "take_over", "host_kind": 4)", false},
        {R"("kind": "auto_power_off")", false},
    };
    SocketObject& ctrl = Peer::ScannerCtrlSocket(*o_);
    for (const Case& c : cases) {
        DWORD e = 0;
        ASSERT_EQ(ctrl.CreateTCP(&e), SOCK_OK);
        ASSERT_EQ(ctrl.Connect(a.sin_addr.s_addr, ntohs(a.sin_port), &e), SOCK_OK);
        // Connect can succeed before this call, because the listening socket queues the
        // connection. That is why one thread can play both ends.
        SOCKET peer = accept(listener, nullptr, nullptr);
        ASSERT_NE(peer, INVALID_SOCKET);
        ASSERT_TRUE(Event(c.fields)) << c.fields;
        // The marker shows that the event before it has been handled. For the cases that break
        // nothing this is what gives the check for an open connection its meaning. WaitBits is
        // used because the event's own bit may arrive in an earlier word.
        ASSERT_TRUE(Event(R"("kind": "button")"));
        ASSERT_TRUE(WaitBits(TRIGGER_SCAN_BUTTON) & TRIGGER_SCAN_BUTTON) << "the marker after " << c.fields;
        if (c.breaks) {
            EXPECT_TRUE(WaitFor([&] { return !ctrl.IsOpen(); }, 3000)) << c.fields;
            EXPECT_EQ(ctrl.Select(&e), SOCK_ERR_CONNECTION) << "the command using it fails";
            char byte;
            // Limits recv to 3 seconds. A result of 0 means the other side closed the connection
            // in an orderly way, while a timeout or a reset gives SOCKET_ERROR and fails the
            // check.
            DWORD timeout = 3000;
            setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
            EXPECT_EQ(recv(peer, &byte, 1, 0), 0) << "the scanner sees the connection end";
        } else {
            EXPECT_TRUE(ctrl.IsOpen()) << c.fields;
        }
        // Done for the broken connection too, since the next case calls CreateTCP on the same
        // socket object.
        ctrl.Close();
        closesocket(peer);
    }
    closesocket(listener);
}

// The standby listener runs without StartWatching: no scanner has to be reserved for its notices
// to be collected.
TEST_F(Loopback, StandbyNoticesOfTheirScannerAreCollected)
{
    ERR_INFO err = {};
    ASSERT_EQ(o_->StartStandbyTrigger(&err), RET_OK);
    CArray<NETWORK_INFO, NETWORK_INFO> list;
    // An entry already in the list shows whether GetStandbyTrigger clears or extends it when no
    // notice is pending. The word starts at 1 for the same reason and must come back as 0.
    NETWORK_INFO sentinel = {};
    sentinel.IpAddr = 0x01020304;
    list.Add(sentinel);
    ULONGLONG word = 1;
    o_->GetStandbyTrigger(&word, &list);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(list.GetSize(), 1) << "nothing pending leaves the array alone";
    list.RemoveAll();

    const std::string to = R"(, "to": "127.0.0.1:)" + std::to_string(standbyPort_) + "\"";
    // A notice naming a scanner other than its sender, then the scanner's own.
    ASSERT_TRUE(sim_.Ok(R"({"cmd": "event", "scanner": 0, "kind": "standby", "from_ip": ")" + foreignIp_ + "\"" + to +
                        "}"));
    ASSERT_TRUE(sim_.Ok(R"({"cmd": "event", "scanner": 0, "kind": "standby")" + to + "}"));
    EXPECT_TRUE(WaitFor([&] { o_->GetStandbyTrigger(&word, &list); return word != 0; }, 5000));
    EXPECT_EQ(word, TRIGGER_STANDBY_NOTICE);
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(list[0].IpAddr, Ip(scannerIp_.c_str()));
    // The last address byte, 0x33, is 51, as in the fallback scanner address 127.0.0.51.
    const BYTE mac[8] = {0x02, 0x00, 0x5e, 0x00, 0x00, 0x33, 0, 0};
    EXPECT_EQ(memcmp(list[0].MacAddr, mac, 8), 0);
    o_->DeleteStandbyScannerInfo(&list);
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(o_->EndStandbyTrigger(&err), RET_OK);
}

TEST_F(Loopback, DestructorJoinsEveryListener)
{
    ASSERT_EQ(StartWatching(30), RET_OK);
    ERR_INFO err = {};
    ASSERT_EQ(o_->StartStandbyTrigger(&err), RET_OK);
    // Duplicated handles stay valid after the object has closed its own, so the threads can still
    // be queried once it is gone.
    HANDLE threads[] = {Peer::DupThread(*o_, Peer::KEEPALIVE), Peer::DupThread(*o_, Peer::TRIGGER),
                        Peer::DupThread(*o_, Peer::STANDBY)};
    for (HANDLE h : threads) ASSERT_NE(h, nullptr);
    Sleep(700);  // the keep-alive thread is in its first cycle
    o_.reset();
    // Ended polls without waiting here, so a thread that finishes shortly after the destructor
    // also fails the test.
    for (HANDLE h : threads) {
        EXPECT_TRUE(Ended(h)) << "a worker outlived the object";
        CloseHandle(h);
    }
}

// ===========================================================================
// Searches in the namespaces: the computer is 198.18.0.1/24, the simulated
// scanners 198.18.0.2 to 198.18.0.5 and a silent crowd up to 198.18.0.105
// (the driver's configuration).
class Netns : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim_.Open()) << "QOR_SIM_CONTROL=" << Env("QOR_SIM_CONTROL");
        ASSERT_TRUE(sim_.Ok(R"({"cmd": "reset"})"));
        o_.reset(new QorVtNetIF);
        o_->SetIfInfo(5, 1);
    }

    bool SetScanner(int index, const std::string& fields)
    {
        return sim_.Ok(R"({"cmd": "set", "scanner": )" + std::to_string(index) + R"(, "fields": )" + fields + "}");
    }

    // Runs one search to its end and returns every reply it kept.
    void Search(DWORD kind, const char* addr, DWORD interval, DWORD count, DWORD wait,
                CArray<RSP_SEARCH, RSP_SEARCH>* result)
    {
        // SearchScanner returns while its thread is still working, so the thread is waited for
        // before the replies are fetched. A failed ASSERT leaves only this function and the
        // calling test continues, which is why callers check the size before they read an element.
        ERR_INFO err = {};
        ASSERT_EQ(o_->SearchScanner(kind, addr, interval, count, wait, &err), RET_OK);
        HANDLE h = Peer::DupThread(*o_, Peer::SEARCH);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(Ended(h, 30000));
        CloseHandle(h);
        ASSERT_EQ(o_->GetSearchScanner(result, &err), RET_OK);
    }

    // Adds the result of each comparison, 0 or 1, so one scanner is counted once for every reply
    // kept from it.
    static int CountFrom(const CArray<RSP_SEARCH, RSP_SEARCH>& r, const char* ip)
    {
        int n = 0;
        for (INT_PTR i = 0; i < r.GetSize(); ++i) n += r[i].IpAddr == Ip(ip);
        return n;
    }

    SimControl sim_;
    std::unique_ptr<QorVtNetIF> o_;
};

// The length is bounded by the field size, because a name that fills its field has no terminating
// zero.
std::string Trimmed(const char* field, size_t size)
{
    return std::string(field, NetTrimmedNameLength(field, size));
}

TEST_F(Netns, BroadcastFindsEveryScannerWithItsRecord)
{
    CArray<RSP_SEARCH, RSP_SEARCH> r;
    // Kind 0 is the broadcast search and ignores the address text. Two requests 300 ms apart,
    // answered by two scanners, give four replies, because the same scanner is kept once per
    // request.
    Search(0, "not looked at", 300, 2, 1, &r);
    ASSERT_EQ(r.GetSize(), 4) << "two scanners, each once per repetition";
    ASSERT_EQ(CountFrom(r, "198.18.0.2"), 2);
    ASSERT_EQ(CountFrom(r, "198.18.0.3"), 2);
    for (INT_PTR i = 0; i < r.GetSize(); ++i) {
        const RSP_SEARCH& s = r[i];
        // The record keeps network byte order, so numbers pass through ntohl or ntohs. Addresses
        // are compared as they are, since Ip returns the same order.
        EXPECT_EQ(ntohl(s.KeyCode), 0x37309D95u);
        if (s.IpAddr == Ip("198.18.0.2")) {
            EXPECT_EQ(Trimmed(s.ScannerName, sizeof(s.ScannerName)), "B\xfcro 1");
            EXPECT_EQ(Trimmed(s.ProductId, sizeof(s.ProductId)), "Veltrano Ro740");
            EXPECT_EQ(ntohl(s.Mode), 1u);
            EXPECT_EQ(s.RsrvIpAddr, 0u);
            EXPECT_EQ(ntohs(s.Version), 5);
            EXPECT_EQ(ntohs(s.ConnectCode), 7);
            EXPECT_EQ(ntohs(s.Status), 0x0102);
            EXPECT_EQ(ntohs(s.ClientKind), 0);
            EXPECT_EQ(ntohl(s.PasswordFlg), 1u);
            EXPECT_EQ(ntohl(s.Port1), 53218u);
            EXPECT_EQ(ntohl(s.Port2), 53219u);
            const BYTE mac[6] = {0x02, 0x00, 0x5e, 0x00, 0x00, 0x02};
            EXPECT_EQ(memcmp(s.MacAddr, mac, 6), 0);
            const BYTE host[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
            EXPECT_EQ(memcmp(s.RegHostId, host, 8), 0);
            // The name as the computer shows it, from the ANSI code page.
            if (GetACP() == 1252) {
                // Room for 64 characters and the terminating zero. The test depends on code page
                // 1252, where byte 0xFC is the letter U+00FC; other code pages may map it
                // differently.
                wchar_t wide[65] = {};
                std::string name = Trimmed(s.ScannerName, sizeof(s.ScannerName));
                MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, wide, 65);
                EXPECT_STREQ(wide, L"B\u00fcro 1");
            }
        } else {
            EXPECT_EQ(Trimmed(s.ScannerName, sizeof(s.ScannerName)), "Lager");
            EXPECT_EQ(Trimmed(s.ProductId, sizeof(s.ProductId)), "Veltrano Ro310");
            EXPECT_EQ(ntohl(s.Mode), 3u);
            EXPECT_EQ(s.RsrvIpAddr, Ip("198.18.0.1")) << "held by this computer";
            EXPECT_EQ(ntohs(s.Version), 4);
            EXPECT_EQ(ntohs(s.ClientKind), 2);
            EXPECT_EQ(ntohl(s.PasswordFlg), 0u);
        }
    }
    ERR_INFO err = {};
    CArray<RSP_SEARCH, RSP_SEARCH> again;
    EXPECT_EQ(o_->GetSearchScanner(&again, &err), RET_OK);
    EXPECT_EQ(again.GetSize(), 0) << "replies are handed out once";
    o_->DeleteSearchScanner(&r);
    EXPECT_EQ(r.GetSize(), 0);
}

TEST_F(Netns, SearchAtOneAddressAsksThatScannerOnly)
{
    CArray<RSP_SEARCH, RSP_SEARCH> r;
    Search(1, "198.18.0.3", 100, 3, 1, &r);
    EXPECT_EQ(r.GetSize(), 3);
    EXPECT_EQ(CountFrom(r, "198.18.0.3"), 3);
}

TEST_F(Netns, RepliesThatDoNotSpeakForTheirSenderAreDropped)
{
    ASSERT_TRUE(SetScanner(0, R"({"advertise_ip": "198.18.0.9"})"));   // claims another address
    ASSERT_TRUE(SetScanner(1, R"({"reply_size": 133})"));               // longer than a reply
    // The one valid reply proves that the search itself worked, so the absence of the other three
    // means they were rejected. The wrong key below, 305419896, is 0x12345678.
    ASSERT_TRUE(SetScanner(2, R"({"answer_search": true})"));           // a sound reply
    ASSERT_TRUE(SetScanner(3, R"({"answer_search": true, "reply_key": 305419896})"));  // wrong key code
    CArray<RSP_SEARCH, RSP_SEARCH> r;
    Search(0, "", 100, 1, 1, &r);
    ASSERT_EQ(r.GetSize(), 1);
    EXPECT_EQ(r[0].IpAddr, Ip("198.18.0.4"));
}

TEST_F(Netns, ShortReplyIsKeptWithTheMissingBytesZero)
{
    ASSERT_TRUE(SetScanner(2, R"({"answer_search": true, "reply_size": 104, "holder": "198.18.0.77"})"));
    ASSERT_TRUE(SetScanner(0, R"({"answer_search": false})"));
    ASSERT_TRUE(SetScanner(1, R"({"answer_search": false})"));
    CArray<RSP_SEARCH, RSP_SEARCH> r;
    Search(1, "198.18.0.4", 100, 1, 1, &r);
    ASSERT_EQ(r.GetSize(), 1);
    EXPECT_EQ(Trimmed(r[0].ScannerName, sizeof(r[0].ScannerName)), "Third");
    // The record is read as raw bytes because the cut at 104 may fall anywhere in its fields.
    // Everything from that offset to the full reply size has to be zero, not leftovers of an
    // earlier reply.
    const BYTE* p = reinterpret_cast<const BYTE*>(&r[0]);
    for (int i = 104; i < NETIF_RSP_SEARCH_SIZE; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
}

TEST_F(Netns, RepliesCountOnlyWithinTheWait)
{
    // One request and a wait of one second: the reply after 0.5 seconds is in time, the one after
    // 4.5 seconds is not.
    ASSERT_TRUE(SetScanner(0, R"({"reply_delay": 0.5})"));
    ASSERT_TRUE(SetScanner(1, R"({"reply_delay": 4.5})"));  // after the listening ended
    CArray<RSP_SEARCH, RSP_SEARCH> r;
    Search(0, "", 100, 1, 1, &r);
    ASSERT_EQ(r.GetSize(), 1);
    EXPECT_EQ(r[0].IpAddr, Ip("198.18.0.2"));
}

TEST_F(Netns, FoundListIsBounded)
{
    // 102 scanners answer, one of them three times to each request.
    for (int i = 4; i < 104; ++i) ASSERT_TRUE(SetScanner(i, R"({"answer_search": true})"));
    ASSERT_TRUE(SetScanner(0, R"({"reply_copies": 3})"));
    CArray<RSP_SEARCH, RSP_SEARCH> r;
    Search(0, "", 100, 1, 2, &r);
    EXPECT_EQ(r.GetSize(), 100) << "one reply per scanner for 100 scanners";
    // Comparing all pairs shows that the extra copies from scanner 0 took no places in the list
    // that belong to other scanners.
    for (INT_PTR i = 0; i < r.GetSize(); ++i)
        for (INT_PTR j = i + 1; j < r.GetSize(); ++j) ASSERT_NE(r[i].IpAddr, r[j].IpAddr) << i << " " << j;
}

TEST_F(Netns, CancelAndDestructorStopARunningSearch)
{
    ERR_INFO err = {};
    // These are the upper limits of all three arguments. Left alone, 20 intervals of 10 seconds
    // would run for more than three minutes, so the thread can only have ended here because the
    // cancel woke it.
    ASSERT_EQ(o_->SearchScanner(0, "", 10000, 20, 300, &err), RET_OK);
    HANDLE h = Peer::DupThread(*o_, Peer::SEARCH);
    Sleep(300);  // inside the first interval
    EXPECT_EQ(o_->CancelSearchScanner(&err), RET_OK);
    EXPECT_TRUE(Ended(h));
    CloseHandle(h);

    // Also shows that a search can be started again on the same object after a cancel. With one
    // request, the thread is in its 300-second wait when the object is destroyed.
    ASSERT_EQ(o_->SearchScanner(0, "", 100, 1, 300, &err), RET_OK);
    h = Peer::DupThread(*o_, Peer::SEARCH);
    Sleep(1500);  // listening
    o_.reset();
    EXPECT_TRUE(Ended(h)) << "the search outlived the object";
    CloseHandle(h);
}

}  // namespace
