// The scanner control library without a scanner: record layouts, the
// result-code and sense translations, the settings file, start-up and end,
// the argument checks and the event word of the scanner-status poll.
#include <gtest/gtest.h>

#include "scanctl/NeloNetInternal.h"
#include "common/CmnSeams.h"
#include "net/NetByteOrder.h"
#include "../net/NetIFTestPeer.h"
#include "../common/TestFolder.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

using Peer = QorVtNetIFTestPeer;

// Binary mode keeps the bytes as they lie on disk, without line-end translation. A file that
// cannot be opened gives an empty string, so a later search for a log text fails as an ordinary
// expectation.
std::string ReadAll(const std::wstring& path)
{
    std::ifstream f(path.c_str(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Counts the places where the text starts. The search goes on one character after the last hit, so
// overlapping hits count too: "aa" is found twice in "aaa".
size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The log of the common library in a folder of the test's own, at the detailed level.
class LogFolder {
public:
    // The member folder is built before this body runs, so its path is ready when it is handed to
    // the log. Create a LogFolder before the first library call whose log text a test wants to
    // read.
    LogFolder() : m_folder(L"scanctl_log")
    {
        CmnSeamSetLogFolder(m_folder.Path().c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
    }
    // The body runs before m_folder is destroyed, so the log is turned away from the folder while
    // the folder object still exists.
    ~LogFolder()
    {
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
    }
    // The log written so far, as UTF-16 turned into plain ASCII (enough for the tests' texts).
    std::string Text() const
    {
        wchar_t path[MAX_PATH];
        CmnGetLogFilePath(path, MAX_PATH);
        // Dropping the zero bytes is what makes UTF-16 searchable: "A" is stored as 41 00 and
        // leaves "A". Carriage returns and bytes from 0x7F up go as well, whether char is signed
        // or not, while line feeds stay.
        std::string raw = ReadAll(path), out;
        // The common log is UTF-8 or UTF-16; keep the printable ASCII bytes.
        for (char c : raw)
            if (c >= 0x20 && c < 0x7F) out += c; else if (c == '\n') out += '\n';
        return out;
    }

private:
    TestFolder m_folder;
};

// ---------------------------------------------------------------------------
TEST(ScanCtlRecords, DevInfoFieldsLieAtTheirOffsets)
{
    struct Field { size_t offset, expected; const char* name; };
    // A member that changes its size moves everything behind it, so the first name reported is the
    // one just after the change. The last row holds the size of the whole record and catches
    // growth behind wVersion.
    const Field fields[] = {
        { offsetof(DEVINFO_EX, dwSize), 0, "dwSize" },
        { offsetof(DEVINFO_EX, szVendor), 516, "szVendor" },
        { offsetof(DEVINFO_EX, szProduct), 1028, "szProduct" },
        { offsetof(DEVINFO_EX, szProduct2), 2052, "szProduct2" },
        { offsetof(DEVINFO_EX, dwKind), 2564, "dwKind" },
        { offsetof(DEVINFO_EX, dwPasswordFlag), 2568, "dwPasswordFlag" },
        { offsetof(DEVINFO_EX, szScannerName), 2572, "szScannerName" },
        { offsetof(DEVINFO_EX, szModel), 2702, "szModel" },
        { offsetof(DEVINFO_EX, dwIpAddress), 2744, "dwIpAddress" },
        { offsetof(DEVINFO_EX, dwPort1), 2748, "dwPort1" },
        { offsetof(DEVINFO_EX, dwPort2), 2752, "dwPort2" },
        { offsetof(DEVINFO_EX, abMacAddress), 2756, "abMacAddress" },
        { offsetof(DEVINFO_EX, dwState), 2764, "dwState" },
        { offsetof(DEVINFO_EX, dwHolderIpAddress), 2768, "dwHolderIpAddress" },
        { offsetof(DEVINFO_EX, szPassword), 2772, "szPassword" },
        { offsetof(DEVINFO_EX, szRegHostId), 2806, "szRegHostId" },
        { offsetof(DEVINFO_EX, abReserved3), 2823, "abReserved3" },
        { offsetof(DEVINFO_EX, wVersion), 2840, "wVersion" },
        { sizeof(DEVINFO_EX), 2844, "size" },
    };
    for (const Field& f : fields) EXPECT_EQ(f.expected, f.offset) << f.name;
    // These two records are pinned by their size, and SCAN_MESSAGE also by the place of dwPage.
    // Two members of equal size that swap places would pass the size check.
    EXPECT_EQ(176u, sizeof(DEVICE_DESCRIPTION_EX));
    EXPECT_EQ(2236u, sizeof(SCAN_MESSAGE));
    EXPECT_EQ(8u, offsetof(SCAN_MESSAGE, dwPage));
}

// ---------------------------------------------------------------------------
struct SenseCase {
    // Goes into the low four bits of byte 2, so it must stay within 0 to 15. A larger value would
    // run into the bits that Sense() uses for the two flags.
    BYTE key;
    WORD word;
    bool eom, ili;
    // The expected return value: a QNN_E code where the sense has one of its own, otherwise the
    // bare word.
    HRESULT result;
    // The group an otherwise unnamed sense belongs to. It is 0 where the result already is a
    // specific code or where the flags leave the judgement to the caller.
    HRESULT category;
};

// Builds an 18-byte sense block in the caller's buffer and returns that buffer, so the call can
// stand inside another call's arguments. Key 3, word 0x8001 and both flags give s[2] = 0x63, s[12]
// = 0x80 and s[13] = 0x01. The result and category of the case are not read, which is why callers
// that need just the bytes pass 0 for them.
BYTE* Sense(BYTE* s, const SenseCase& c)
{
    // Callers pass an uninitialised buffer and use it again for the next case, so old bytes must
    // go first.
    memset(s, 0, 18);
    s[0] = 0x70;
    s[2] = static_cast<BYTE>(c.key | (c.eom ? 0x40 : 0) | (c.ili ? 0x20 : 0));
    s[12] = static_cast<BYTE>(c.word >> 8);
    s[13] = static_cast<BYTE>(c.word);
    return s;
}

// The same word can mean different things under different keys: 0x8001 is a paper jam under key 3,
// but under key 11 it comes back unchanged with the category QNN_E_TRANSFER. A word of 0 cannot be
// returned as it is, because it would read as S_OK; key 4 with word 0 therefore gives
// QNN_E_SCANNER_OTHER for both values.
const SenseCase kSenseCases[] = {
    { 0, 0x0000, true, false, 0, 0 },                            // end of medium: the caller judges
    { 0, 0x0000, false, true, 0, 0 },
    { 0, 0x0000, false, false, QNN_E_SCANNER_OTHER, QNN_E_SCANNER_OTHER },  // nothing usable: never success
    { 0, 0x1234, false, false, QNN_E_SCANNER_OTHER, QNN_E_SCANNER_OTHER },
    { 2, 0x0000, false, false, QNN_E_NOT_READY, 0 },
    { 2, 0x0401, false, false, QNN_E_NOT_READY_DETAIL, 0 },
    { 3, 0x8001, false, false, QNN_E_PAPER_JAM, 0 },
    { 3, 0x8002, false, false, QNN_E_COVER_OPEN, 0 },
    { 3, 0x8003, false, false, QNN_E_NO_PAPER, 0 },
    { 3, 0x8007, false, false, QNN_E_MULTIFEED, 0 },
    { 3, 0x8009, false, false, QNN_E_CARRIER_SHEET, 0 },
    { 3, 0x8020, false, false, QNN_E_READING_STOPPED, 0 },
    { 3, 0x8005, false, false, 0x8005, QNN_E_SCANNER_OTHER },   // medium error without a code of its own
    { 4, 0x8006, false, false, QNN_E_OPTICAL, 0 },
    { 4, 0x8022, false, false, QNN_E_BATTERY_TEMPERATURE, 0 },
    { 4, 0x4400, false, false, 0x4400, QNN_E_HARDWARE },
    { 4, 0x8004, false, false, 0x8004, QNN_E_HARDWARE },
    { 4, 0x0000, false, false, QNN_E_SCANNER_OTHER, QNN_E_SCANNER_OTHER },  // word 0: the category stands in
    { 5, 0x0000, false, false, QNN_E_HARDWARE, QNN_E_HARDWARE },
    { 5, 0x2000, false, false, 0x2000, QNN_E_HARDWARE },
    { 5, 0x2400, false, false, 0x2400, QNN_E_HARDWARE },
    { 5, 0x2600, false, false, 0x2600, QNN_E_HARDWARE },
    { 5, 0x2C00, false, false, 0x2C00, QNN_E_HARDWARE },
    { 5, 0x2C02, false, false, 0x2C02, QNN_E_HARDWARE },
    { 5, 0x2C01, false, false, 0x2C01, QNN_E_SCANNER_OTHER },
    { 11, 0x4500, false, false, 0x4500, QNN_E_TRANSFER },
    { 11, 0x4800, false, false, 0x4800, QNN_E_TRANSFER },
    { 11, 0x8001, false, false, 0x8001, QNN_E_TRANSFER },
    { 11, 0x8003, false, false, 0x8003, QNN_E_TRANSFER },
    { 11, 0x8002, false, false, 0x8002, QNN_E_SCANNER_OTHER },
    { 6, 0x0000, false, false, QNN_E_SCANNER_OTHER, QNN_E_SCANNER_OTHER },
    { 3, 0x8001, true, true, QNN_E_PAPER_JAM, 0 },              // flags do not change a real key
};

TEST(ScanCtlTranslation, SenseTable)
{
    for (const SenseCase& c : kSenseCases) {
        BYTE s[18];
        // No row expects this value, so the translation has to write the category in each case,
        // including those where it is 0.
        HRESULT category = 0x12345;
        HRESULT hr = NeloTranslateSense(Sense(s, c), &category);
        // The key is printed as an int because a BYTE would come out as a character.
        EXPECT_EQ(c.result, hr) << "key " << int(c.key) << " word 0x" << std::hex << c.word;
        EXPECT_EQ(c.category, category) << "key " << int(c.key) << " word 0x" << std::hex << c.word;
    }
}

// The statuses -1 to -4 have meanings of their own, with -2 and -3 sharing one. The rows 0, -5 and
// 7 show that values on either side of that range end in QNN_E_OTHER and not in success.
TEST(ScanCtlTranslation, ReserveRefusalTable)
{
    const struct { int status; HRESULT result; } cases[] = {
        { 0, QNN_E_OTHER },          // a refusal without a status is still a refusal
        { -1, QNN_E_RESERVE_PARAMETER },
        { -2, QNN_E_PASSWORD },
        { -3, QNN_E_PASSWORD },
        { -4, QNN_E_ALREADY_RESERVED },
        { -5, QNN_E_OTHER },
        { 7, QNN_E_OTHER },
    };
    for (const auto& c : cases) {
        ERR_INFO e = {};
        // The field is unsigned, so -4 is stored as 0xFFFFFFFC and the conversion has to recognise
        // it in that form.
        e.StatusCode = static_cast<DWORD>(c.status);
        EXPECT_EQ(c.result, ConvertDatailErrorCode(&e)) << c.status;
    }
}

// ---------------------------------------------------------------------------
// With the library initialised (its network interface object exists) and,
// where needed, a device taken as created.
class ScanCtlInitialised : public ::testing::Test {
protected:
    // When this assertion fails, googletest skips the test body but still calls TearDown. The
    // bodies can therefore rely on the interface object being there.
    void SetUp() override { ASSERT_EQ(S_OK, VtCtlInitializeExN()); }
    void TearDown() override
    {
        // The device of FakeDevice() is a mere flag with no scanner behind it. It is dropped
        // before the library ends, so that the shutdown does not meet a device that was not
        // created, and because g_NeloNet outlives the test.
        g_NeloNet.bDevice = FALSE;
        VtCtlUninitializeExN();
    }
    // Valid between SetUp and TearDown; outside them pNetIF is null and must not be dereferenced.
    QorVtNetIF& Net() { return *g_NeloNet.pNetIF; }
    // Sets the three things a status poll depends on: the device flag, the sticky state 1 that is
    // reported while nothing has happened, and a live connection. With the connection not alive, a
    // poll would answer 0x40 whatever the event word says.
    void FakeDevice()
    {
        g_NeloNet.bDevice = TRUE;
        g_NeloNet.lStickyState = 1;
        Peer::SetAlive(Net(), 1);
    }
    // Being a member, it is built before SetUp and destroyed after TearDown, so start and end of
    // the library are logged in the test's folder too.
    LogFolder log;
};

TEST_F(ScanCtlInitialised, NetworkResultTable)
{
    // RET_ERR_SCANNER is left out because its translation depends on the sense data; the next test
    // covers it. The row 0x00777777 stands for a result without an entry, which must still become
    // an error.
    const struct { DWORD result; HRESULT code; } cases[] = {
        { RET_ERR_SOCKET, QNN_E_SOCKET },
        { RET_ERR_TIMEOUT, QNN_E_TIMEOUT },
        { RET_ERR_PORT, QNN_E_PORT },
        { RET_ERR_FILE, QNN_E_FILE },
        { RET_ERR_SEQUENCE, QNN_E_SEQUENCE },
        { RET_ERR_PARAMETER, QNN_E_PARAMETER },
        { RET_ERR_BUFFER, QNN_E_BUFFER },
        { RET_ERR_ENCRYPTION, QNN_E_ENCRYPTION },   // not the scanner's "wrong password"
        { RET_ERR_OTHER, QNN_E_OTHER },
        { 0x00777777, QNN_E_OTHER },
        { 0xFFFFFFFF, QNN_E_FATAL },
    };
    for (const auto& c : cases) {
        ERR_INFO e = {};
        EXPECT_EQ(c.code, ConvertErrorCode(c.result, &e)) << std::hex << c.result;
    }
    // If both constants had the same value, the table row for RET_ERR_ENCRYPTION would pass and
    // prove nothing.
    EXPECT_NE(QNN_E_PASSWORD, QNN_E_ENCRYPTION);
    std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("socket error. (0x0, 0x0, 0, 0, L0)"));
    EXPECT_NE(std::string::npos, text.find("fatal error."));
}

TEST_F(ScanCtlInitialised, ScannerRefusalsTranslateFromTheirSenseAndNeverToSuccess)
{
    FakeDevice();
    BYTE s[18];
    ERR_INFO e = {};
    // This status makes ConvertErrorCode look at the sense data. Below, a refusal that carries
    // just a StatusCode leaves the sense unread.
    e.ScannerStatusCode = 2;   // check condition
    Peer::SetSense(Net(), Sense(s, { 3, 0x8001, false, false, 0, 0 }));
    EXPECT_EQ(QNN_E_PAPER_JAM, ConvertErrorCode(RET_ERR_SCANNER, &e));
    // The key sits above the 16-bit word: key 3 and word 0x8001 give 0x30000 + 0x8001 = 0x38001.
    EXPECT_EQ(0x38001u, g_NeloNet.dwLastSenseCode);

    // A check condition whose sense says nothing.
    Peer::SetSense(Net(), Sense(s, { 0, 0, false, false, 0, 0 }));
    EXPECT_EQ(QNN_E_SCANNER_OTHER, ConvertErrorCode(RET_ERR_SCANNER, &e));
    // Key 0 with end of medium read without flags is still a failed command.
    Peer::SetSense(Net(), Sense(s, { 0, 0, true, false, 0, 0 }));
    EXPECT_EQ(QNN_E_SCANNER_OTHER, ConvertErrorCode(RET_ERR_SCANNER, &e));

    // A refusal by status brings no sense data at all.
    ERR_INFO st = {};
    st.StatusCode = 0x10;
    // A usable sense is loaded on purpose. If the status path read it, the answer would be
    // QNN_E_NO_PAPER, as in the sense table, instead of the general code.
    Peer::SetSense(Net(), Sense(s, { 3, 0x8003, false, false, 0, 0 }));
    EXPECT_EQ(QNN_E_SCANNER_OTHER, ConvertErrorCode(RET_ERR_SCANNER, &st));

    // Category of a sense without a code of its own, and the flags handed out.
    Peer::SetSense(Net(), Sense(s, { 3, 0x8005, true, true, 0, 0 }));
    // Preset to a value that is neither 0 nor 1, so both flags must really be written.
    DWORD eom = 9, ili = 9;
    EXPECT_EQ(0x8005, GetScannerError(&eom, &ili));
    EXPECT_EQ(1u, eom);
    EXPECT_EQ(1u, ili);
    EXPECT_EQ(QNN_E_SCANNER_OTHER, g_NeloNet.hrErrorCategory);
    EXPECT_EQ(0x38005u, g_NeloNet.dwLastSenseCode);
    Peer::SetSense(Net(), Sense(s, { 0, 0, true, false, 0, 0 }));
    // The same sense was an error through ConvertErrorCode, which hands out no flags. Here the
    // caller receives eom = 1 and can judge for itself, so the call may succeed.
    EXPECT_EQ(S_OK, GetScannerError(&eom, &ili));
    EXPECT_EQ(1u, eom);
    EXPECT_EQ(0u, ili);
    // Key 0 without either flag: a failure also with the flags asked for.
    Peer::SetSense(Net(), Sense(s, { 0, 0, false, false, 0, 0 }));
    EXPECT_EQ(QNN_E_SCANNER_OTHER, GetScannerError(&eom, &ili));
    EXPECT_EQ(0u, eom);
    EXPECT_EQ(0u, ili);
    std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("EOM = 1, ILI = 1"));
    EXPECT_NE(std::string::npos, text.find("Sense Key = 0x3"));
    EXPECT_NE(std::string::npos, text.find("AddSense  = 0x8005"));
    EXPECT_NE(std::string::npos, text.find("Exit  GetScannerError() ret = 0x8005."));

    g_NeloNet.bDevice = FALSE;
    // The missing device decides the answer even though both pointers are null.
    EXPECT_EQ(QNN_E_NO_DEVICE, GetScannerError(nullptr, nullptr));
}

TEST_F(ScanCtlInitialised, EventWordTable)
{
    FakeDevice();
    DEVINFO_EX dev = {};
    // A long press wins over a short one when both bits are set, giving button 4.
    const struct { ULONGLONG word; int state, button; } cases[] = {
        { 0, 1, 0 },
        { TRIGGER_SCAN_BUTTON, 1, 1 },
        { TRIGGER_SCAN_BUTTON_LONG, 1, 4 },
        { TRIGGER_SCAN_BUTTON | TRIGGER_SCAN_BUTTON_LONG, 1, 4 },
        { TRIGGER_AUTO_POWER_OFF, 9, 0 },
        { TRIGGER_STANDBY_NOTICE, 1, 0 },
    };
    // The sticky state is not reset between these rows. The standby row follows the auto power-off
    // row and still expects 1, which shows that the 9 is reported for that poll and not kept.
    for (const auto& c : cases) {
        Peer::SetEventWord(Net(), c.word);
        // Neither value is a valid answer here, so a poll that succeeds without writing them is
        // noticed.
        int state = -1, button = -1;
        ASSERT_EQ(S_OK, VtCtlGetADFStatusExN(&dev, &state, &button));
        EXPECT_EQ(c.state, state) << std::hex << c.word;
        EXPECT_EQ(c.button, button) << std::hex << c.word;
    }
    // Terminal events stay until the next create or release; the auto
    // power-off addition is dropped then.
    const struct { ULONGLONG word; int state; } terminal[] = {
        { TRIGGER_POWER_OFF, 0x40 },
        { TRIGGER_POWER_OFF | TRIGGER_AUTO_POWER_OFF, 0x40 },
        { TRIGGER_FORCE_RELEASE_TOOL, 0x80 },
        { TRIGGER_FORCE_RELEASE_MOBILE, 0x100 },
        { TRIGGER_FORCE_RELEASE_PC_WIFI, 0x200 },
        { TRIGGER_FORCE_RELEASE_PC_USB, 0x400 },
        { TRIGGER_BATTERY_SAVE, 0x800 },
        { TRIGGER_POWER_OFF | TRIGGER_BATTERY_SAVE, 0x800 },   // the last in order wins
        { TRIGGER_FORCE_RELEASE_TOOL | TRIGGER_FORCE_RELEASE_PC_USB | TRIGGER_SCAN_BUTTON, 0x400 },
    };
    for (const auto& c : terminal) {
        // The terminal state of the previous row would otherwise be carried into this one.
        g_NeloNet.lStickyState = 1;
        Peer::SetEventWord(Net(), c.word);
        int state = -1, button = -1;
        ASSERT_EQ(S_OK, VtCtlGetADFStatusExN(&dev, &state, &button));
        EXPECT_EQ(c.state, state) << std::hex << c.word;
        // The second poll no longer contains the terminal event. The state must stay, for instance
        // at 0x40 and not 0x48, although auto power-off turned 1 into 9 in the first table. The
        // button is still reported.
        Peer::SetEventWord(Net(), TRIGGER_AUTO_POWER_OFF | TRIGGER_SCAN_BUTTON);
        ASSERT_EQ(S_OK, VtCtlGetADFStatusExN(&dev, &state, &button));
        EXPECT_EQ(c.state, state) << "later poll " << std::hex << c.word;
        EXPECT_EQ(1, button);
    }
}

TEST_F(ScanCtlInitialised, LostKeepAliveIsLoggedOncePerLoss)
{
    FakeDevice();
    DEVINFO_EX dev = {};
    Peer::SetAlive(Net(), 0);
    // A pressed button is waiting in the event word, yet the polls below must report button 0:
    // once the connection is lost, the word has no effect on the result.
    Peer::SetEventWord(Net(), TRIGGER_SCAN_BUTTON);
    for (int i = 0; i < 5; ++i) {
        int state = -1, button = -1;
        ASSERT_EQ(S_OK, VtCtlGetADFStatusExN(&dev, &state, &button));
        EXPECT_EQ(0x40, state);
        EXPECT_EQ(0, button);
    }
    // The loss is remembered in the same place and with the same value as a power-off event. Five
    // polls answer with it, but the log has a single entry.
    EXPECT_EQ(0x40, g_NeloNet.lStickyState);
    EXPECT_EQ(1u, CountOf(log.Text(), "Disconnect."));
}

TEST_F(ScanCtlInitialised, ArgumentsAndDeviceChecks)
{
    DEVINFO_EX dev = {};
    int a = 0, b = 0;
    DEVICE_DESCRIPTION_EX desc;
    WIFI_STATUS_EX wifi;
    NOTIFY_STATE ns = {};
    // No device exists yet, so these answers also fix the order of the checks: a bad argument is
    // reported before the missing device.
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlCreateDeviceExN(nullptr));
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlGetADFStatusExN(&dev, nullptr, &b));
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlGetADFStatusExN(&dev, &a, nullptr));
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlGetWiFiStatusExN(&dev, nullptr));
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlGetDeviceDescriptionExN(nullptr, &desc));
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlGetHardwareStatusExN(nullptr));
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlGetSearchScannerExN(nullptr, nullptr));
    // Each of the two searches has one bad argument: here the last text has 8 digits where the
    // other calls pass 16, in the next one the address is null.
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlSearchScannerExN(0, "0.0.0.0", 500, 3, 5, "00000000"));
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlSearchScannerExN(0, nullptr, 500, 3, 5, "0000000000000000"));
    EXPECT_EQ(S_OK, VtCtlReleaseSearchScannerExN(nullptr));

    EXPECT_EQ(QNN_E_NO_DEVICE, VtCtlReleaseDeviceExN(&dev, 1));
    EXPECT_EQ(QNN_E_NO_DEVICE, VtCtlGetDeviceDescriptionExN(&dev, &desc));
    EXPECT_EQ(QNN_E_NO_DEVICE, VtCtlGetADFStatusExN(&dev, &a, &b));
    EXPECT_EQ(QNN_E_NO_DEVICE, VtCtlGetWiFiStatusExN(&dev, &wifi));
    EXPECT_EQ(QNN_E_NO_DEVICE, VtCtlNotificationStateExN(&dev, ns));
    // A value other than 0 shows that the output is cleared even when the call refuses.
    a = 7;
    EXPECT_EQ(QNN_E_NO_DEVICE, VtCtlGetHardwareStatusExN(&a));
    EXPECT_EQ(0, a);
    EXPECT_EQ(QNN_E_NO_DEVICE, VtCtlSetBatterySaveModeExN(5));

    // Checks that come before any traffic.
    FakeDevice();
    EXPECT_EQ(QNN_E_ALREADY_EXISTS, VtCtlCreateDeviceExN(&dev));
    // With a zeroed state the same call got as far as the device check above; now the device is
    // there and the state value itself is refused.
    ns.dwState = 2;
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlNotificationStateExN(&dev, ns));
    // The first value that does not fit into a byte. Cut to eight bits, 256 would become 0 and 300
    // would become 44, so the range has to be checked on the full number.
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlSetBatterySaveModeExN(256));
    EXPECT_EQ(QNN_E_INVALIDARG, VtCtlSetBatterySaveModeExN(300));
    // With the flag cleared, the refusal that follows can come from the state in the record alone,
    // although it uses the same code as for a device that already exists.
    g_NeloNet.bDevice = FALSE;
    dev.dwState = QNN_DEVSTATE_NO_WIFI;
    EXPECT_EQ(QNN_E_ALREADY_EXISTS, VtCtlCreateDeviceExN(&dev));
    EXPECT_NE(std::string::npos, log.Text().find("Failed VtCtlGetWiFiStatusExN(). not create device."));
}

TEST(ScanCtlRecords, HeldByThisComputerNeedsAKnownOwnAddress)
{
    // This test runs without the fixture and changes a global. The expectations below do not leave
    // the function when they fail, so the value is put back at the end.
    DWORD saved = g_NeloNet.dwOwnIp;
    // Builds a search reply as it arrives: version and mode in network byte order, the holder's
    // address stored unchanged, in the same form as dwOwnIp.
    auto Reply = [](WORD version, DWORD mode, DWORD holder) {
        RSP_SEARCH r = {};
        NetPutBE16(&r.Version, version);
        NetPutBE32(&r.Mode, mode);
        r.RsrvIpAddr = holder;
        return r;
    };
    // The lowest byte is the first number of the dotted address, so these two differ in the last
    // number only.
    const DWORD own = 0x0100A8C0, other = 0x0200A8C0;
    // With version 5, mode 3 means 10 when the holder is this computer and 2 when it is another;
    // mode 4 gives 9 and 3 in the same way. Version 1 has its own answer for the first case, and
    // the unlisted mode 9 falls back to 1. In the last two rows holder and own address are both 0,
    // so a plain comparison would find them equal and wrongly give 10 and 9.
    const struct { DWORD ownIp; WORD version; DWORD mode, holder, state; } cases[] = {
        { own, 5, 3, own, 10 }, { own, 5, 3, other, 2 }, { own, 5, 4, own, 9 }, { own, 5, 4, other, 3 },
        { own, 1, 3, own, 5 }, { own, 5, 5, 0, 8 }, { own, 5, 2, 0, 4 }, { own, 5, 9, 0, 1 },
        // Without an own address (the host name did not resolve) nothing is held by this computer.
        { 0, 5, 3, 0, 2 }, { 0, 5, 4, 0, 3 },
    };
    for (const auto& c : cases) {
        g_NeloNet.dwOwnIp = c.ownIp;
        EXPECT_EQ(c.state, NeloDeviceState(Reply(c.version, c.mode, c.holder)))
            << c.ownIp << " " << c.version << " " << c.mode << " " << c.holder;
    }
    g_NeloNet.dwOwnIp = saved;
}

// ---------------------------------------------------------------------------
TEST(ScanCtlLifecycle, InitialiseTwiceUninitialiseWithout)
{
    LogFolder log;
    EXPECT_EQ(S_OK, VtCtlUninitializeExN());   // without initialisation: only logged
    ASSERT_EQ(S_OK, VtCtlInitializeExN());
    // Kept to show that the refused second start leaves the existing interface object in place
    // instead of building another.
    QorVtNetIF* first = g_NeloNet.pNetIF;
    EXPECT_EQ(QNN_E_ALREADY_INITIALIZED, VtCtlInitializeExN());
    EXPECT_EQ(first, g_NeloNet.pNetIF);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    EXPECT_TRUE(CmnIsFolderExists((std::wstring(temp) + L"VTRawData").c_str()));

    EXPECT_EQ(S_OK, VtCtlUninitializeExN());
    EXPECT_EQ(nullptr, g_NeloNet.pNetIF);
    // Ending twice is allowed, and the start after it shows that the library can be used again
    // after a full stop.
    EXPECT_EQ(S_OK, VtCtlUninitializeExN());
    ASSERT_EQ(S_OK, VtCtlInitializeExN());
    EXPECT_EQ(S_OK, VtCtlUninitializeExN());

    // Every call that needs the library refuses without it.
    DEVINFO_EX dev = {};
    int n = 0, st = 0;
    DEVINFO_EX* list = nullptr;
    // The arguments are well formed here and below, so the missing initialisation is the one
    // reason left for a refusal.
    EXPECT_EQ(QNN_E_NOT_INITIALIZED, VtCtlSearchScannerExN(0, "0.0.0.0", 500, 3, 5, "0000000000000000"));
    EXPECT_EQ(QNN_E_NOT_INITIALIZED, VtCtlGetSearchScannerExN(&n, &list));
    EXPECT_EQ(QNN_E_NOT_INITIALIZED, VtCtlCancelSearchScannerExN());
    EXPECT_EQ(QNN_E_NOT_INITIALIZED, VtCtlCreateDeviceExN(&dev));
    EXPECT_EQ(QNN_E_NOT_INITIALIZED, VtCtlReleaseDeviceExN(&dev, 1));
    EXPECT_EQ(QNN_E_NOT_INITIALIZED, VtCtlGetADFStatusExN(&dev, &st, &n));
    EXPECT_EQ(QNN_E_NOT_INITIALIZED, VtCtlGetHardwareStatusExN(&st));
    EXPECT_EQ(QNN_E_NOT_INITIALIZED, VtCtlSetBatterySaveModeExN(5));

    std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("no initialized.(VtCtlUninitializeExN())"));
    EXPECT_NE(std::string::npos, text.find("Already Initialized."));
    EXPECT_NE(std::string::npos, text.find("Begin VtCtlInitializeExN()"));
    EXPECT_NE(std::string::npos, text.find("Exit  VtCtlInitializeExN()"));
    EXPECT_NE(std::string::npos, text.find("Failed VtCtlCreateDeviceExN(). not initialized."));
}

// ---------------------------------------------------------------------------
TEST(ScanCtlSettings, DefaultsWithoutTheFile)
{
    // Called directly, so the values do not depend on another test having started the library
    // before.
    NeloNetStartup();
    // No settings file lies beside the test program.
    const NeloNetSettings& s = g_NeloNet.settings;
    EXPECT_EQ(55275, s.wPcTriggerPort);
    EXPECT_EQ(30, s.byKeepAliveInterval);
    EXPECT_EQ(3072u, s.dwReadDataSize);
    EXPECT_EQ(30u, s.dwReadTimeOut);
    EXPECT_EQ(128u, s.dwAlternateReadDataSize);
    EXPECT_EQ(129, s.byCompressionType);
    EXPECT_EQ(10, s.byJpegQuality600);
    EXPECT_STREQ(QOR_SCRAMBLE_KEY, s.szScrambleKey);
    EXPECT_EQ(QOR_SCRAMBLE_ADDEND, s.nScrambleAddend);
    EXPECT_EQ(3u, g_NeloNet.dwLogLevel);
    std::string dir = g_NeloNet.szModuleDir;
    // Both log files are expected in the module's own folder, whatever that folder is on the
    // machine running the test.
    EXPECT_EQ(dir + "\\QorVtNetIf.log", g_NeloNet.szLogPath);
    EXPECT_EQ(dir + "\\QorVtNetIfTrace.log", g_NeloNet.szTracePath);
}

TEST(ScanCtlSettings, EveryKeyAndItsRange)
{
    TestFolder folder(L"scanctl_ini");
    std::string ini = NeloWideToAnsi((folder / L"QorVtCtlNet.ini").c_str());
    // The value is the text written to the file; the expected number is wide enough to compare
    // with every field type below, signed or unsigned.
    struct Case { const char* key; const char* value; long long expected; };
    // A number outside its range falls back to the default and is not clamped:
    // KeepAliveInterval=300 gives 30, not 255. Flags are reduced to 0 or 1, so KeepImage=5 gives
    // 1. "Unknown" matches no field, so its -1 is not compared; that row checks that a foreign key
    // changes nothing.
    const Case cases[] = {
        { "KeepImage", "0", 0 }, { "KeepImage", "5", 1 },
        { "PcTriggerPort", "1024", 1024 }, { "PcTriggerPort", "65535", 65535 },
        { "PcTriggerPort", "0", 55275 }, { "PcTriggerPort", "70000", 55275 },
        { "KeepAliveInterval", "1", 1 }, { "KeepAliveInterval", "255", 255 },
        { "KeepAliveInterval", "0", 30 }, { "KeepAliveInterval", "300", 30 }, { "KeepAliveInterval", "-2", 30 },
        { "CompressionType", "0", 0 }, { "CompressionType", "256", 129 },
        { "JpegQualityAuto", "255", 255 }, { "JpegQualityAuto", "256", 0 },
        { "JpegQuality150", "9", 9 }, { "JpegQuality150", "999", 5 },
        { "JpegQuality200", "1", 1 }, { "JpegQuality300", "2", 2 }, { "JpegQuality600", "3", 3 },
        { "ReadDataSize", "4096", 4096 }, { "AlternateReadDataSize", "64", 64 },
        { "ReadTimeOut", "120", 120 }, { "ForceAlternateRead", "2", 1 },
        { "ReservationAddend", "3", 3 },
        { "Unknown", "1", -1 },
    };
    for (const Case& c : cases) {
        std::string text = std::string("[Common]\r\n") + c.key + "=" + c.value + "\r\n";
        // The file is written anew with a single key for each row, so a changed neighbour can be
        // blamed on that key.
        ASSERT_TRUE(TestFolder::WriteFileText(folder / L"QorVtCtlNet.ini", text.c_str()));
        NeloNetSettings s, d;
        // The defaults must be in place before the file is read, since a missing or refused key
        // leaves them standing. The second copy stays untouched as the reference.
        NeloNetDefaultSettings(&s);
        NeloNetDefaultSettings(&d);
        GetIniFileValue(ini.c_str(), &s);
        // Copies the values, so it has to be built after GetIniFileValue has run.
        const struct { const char* key; long long value, def; } fields[] = {
            { "KeepImage", s.bKeepImage, d.bKeepImage },
            { "PcTriggerPort", s.wPcTriggerPort, d.wPcTriggerPort },
            { "KeepAliveInterval", s.byKeepAliveInterval, d.byKeepAliveInterval },
            { "CompressionType", s.byCompressionType, d.byCompressionType },
            { "JpegQualityAuto", s.byJpegQualityAuto, d.byJpegQualityAuto },
            { "JpegQuality150", s.byJpegQuality150, d.byJpegQuality150 },
            { "JpegQuality200", s.byJpegQuality200, d.byJpegQuality200 },
            { "JpegQuality300", s.byJpegQuality300, d.byJpegQuality300 },
            { "JpegQuality600", s.byJpegQuality600, d.byJpegQuality600 },
            { "ReadDataSize", s.dwReadDataSize, d.dwReadDataSize },
            { "AlternateReadDataSize", s.dwAlternateReadDataSize, d.dwAlternateReadDataSize },
            { "ReadTimeOut", s.dwReadTimeOut, d.dwReadTimeOut },
            { "ForceAlternateRead", s.bForceAlternateRead, d.bForceAlternateRead },
            { "ReservationAddend", s.nScrambleAddend, d.nScrambleAddend },
        };
        // The key takes the expected value; every other key keeps its default.
        for (const auto& f : fields) {
            // Rows are matched by name. A key spelled differently here than in the cases would be
            // checked against its default and its expected value would go unused.
            if (strcmp(f.key, c.key) == 0)
                EXPECT_EQ(c.expected, f.value) << c.key << "=" << c.value;
            else
                EXPECT_EQ(f.def, f.value) << f.key << " after " << c.key << "=" << c.value;
        }
        EXPECT_STREQ(d.szScrambleKey, s.szScrambleKey);
    }

    // The reservation key: 16 characters or the built-in one.
    const struct { const char* value; const char* expected; } keys[] = {
        { "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP" },
        { "SHORTKEY", QOR_SCRAMBLE_KEY },
        { "ABCDEFGHIJKLMNOPQ", QOR_SCRAMBLE_KEY },
    };
    // The lengths are 16, 8 and 17. The last shows that a key one character too long is replaced
    // as a whole and not cut to 16.
    for (const auto& k : keys) {
        std::string text = std::string("[Common]\r\nReservationKey=") + k.value + "\r\n";
        ASSERT_TRUE(TestFolder::WriteFileText(folder / L"QorVtCtlNet.ini", text.c_str()));
        NeloNetSettings s;
        NeloNetDefaultSettings(&s);
        GetIniFileValue(ini.c_str(), &s);
        EXPECT_STREQ(k.expected, s.szScrambleKey) << k.value;
    }
}

TEST(ScanCtlText, Helpers)
{
    // The bytes are read from the lowest up: 0xC0, 0xA8, 0x01 and 0x14 become 192, 168, 1 and 20.
    EXPECT_EQ("192.168.1.20", NeloIpToText(0x1401A8C0));
    EXPECT_EQ("a-7-b", NeloFormatA("%s-%d-%c", "a", 7, 'b'));
    EXPECT_EQ(L"abc", NeloAnsiToWide("abc"));
    EXPECT_EQ("abc", NeloWideToAnsi(L"abc"));
    // The second argument limits how many characters are taken, so the text need not end there.
    EXPECT_EQ(L"ab", NeloAnsiToWide("abc", 2));
}

}  // namespace
