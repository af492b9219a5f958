// The network interface object without a network: settings, argument
// checks, the log file with its rotation, the event trace and the name
// trimming of search replies.
#include <gtest/gtest.h>

#include "NetIFTestPeer.h"
#include "net/ScannerName.h"

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Peer = QorVtNetIFTestPeer;

// A scratch folder of its own per test, removed afterwards.
class TempDir {
public:
    // The path from GetTempPathA ends with a backslash, so the name follows it directly. Process
    // id and tick count keep test programs that run at the same time apart.
    TempDir()
    {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        char name[MAX_PATH];
        snprintf(name, sizeof(name), "%snetudp-%lu-%lu", base, GetCurrentProcessId(), GetTickCount());
        path_ = name;
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    // Deletes each of the three known names with and without ".bak". RemoveDirectoryA removes only
    // an empty folder, so a test that writes a file under a new name must have that name added
    // here.
    ~TempDir()
    {
        for (const char* ext : {"", ".bak"})
            for (const char* f : {"\\net.log", "\\net.trc", "\\other.trc"}) DeleteFileA((path_ + f + ext).c_str());
        RemoveDirectoryA(path_.c_str());
    }
    std::string File(const char* name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// True for a folder as well as for a file.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Binary mode keeps the "\r\n" line ends, which the tests check. A missing file reads as an empty
// string, so tests that need to tell the two apart also call Exists.
std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Splits at "\r\n" only. A line end at the end of the file adds no empty entry, and a last line
// without one is kept: "a\r\nb" gives "a" and "b". A lone "\n" stays inside its line, where the
// format checks would reject it.
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> out;
    std::string all = ReadAll(path), line;
    for (size_t pos = 0; pos < all.size();) {
        size_t end = all.find("\r\n", pos);
        if (end == std::string::npos) {
            out.push_back(all.substr(pos));
            break;
        }
        out.push_back(all.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

// Replaces what the file held. Whole blocks of 4096 bytes are followed by the remainder: 1048500
// bytes are 255 blocks and 4020 bytes. Size 0 leaves an empty file.
void WriteFileOfSize(const std::string& path, size_t size)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    std::string block(4096, 'x');
    while (size) {
        size_t n = size < block.size() ? size : block.size();
        f.write(block.data(), static_cast<std::streamsize>(n));
        size -= n;
    }
}

// ---------------------------------------------------------------------------
TEST(NetIFSettings, FreshObjectHasTheProtocolDefaults)
{
    QorVtNetIF o;
    Peer::Settings s = Peer::Get(o);
    EXPECT_EQ(s.udpPort, 52217);
    EXPECT_EQ(s.scannerCtrlPort, 53218);
    EXPECT_EQ(s.appCtrlPort, 53219);
    EXPECT_EQ(s.triggerPort, 53221);
    EXPECT_EQ(s.standbyPort, 53220);
    EXPECT_EQ(s.ifVersion, 3);
    EXPECT_EQ(s.clientKind, 0u);
    // The same value that the simulator tests expect in scanner replies and put into the datagrams
    // they build by hand.
    EXPECT_EQ(s.keyCode, 0x37309D95u);
    EXPECT_EQ(s.replyTimeOut, 30u);
    EXPECT_EQ(s.wifiToolTimeOut, 30u);
    EXPECT_EQ(s.readBlockSize, 262144u);
    EXPECT_EQ(s.readMode, 2);
    EXPECT_EQ(s.logLevel, 0u);
    EXPECT_EQ(s.traceLevel, 0u);
    EXPECT_TRUE(o.IsKindOf(RUNTIME_CLASS(QorVtNetIF)));
}

// A value outside its range is replaced by the default, not by the nearest limit: 29 KB and 15361
// KB both give 262144 bytes, while 30 and 15360 are kept and multiplied by 1024. Each argument is
// judged by itself, so in the last row the read mode 1 is kept although its two neighbours fall
// back.
TEST(NetIFSettings, SettersClampToTheirRanges)
{
    struct { DWORD kb, sec; BYTE mode; DWORD block, timeout; BYTE readMode; } scan[] = {
        {29, 0, 3, 262144, 30, 2},
        {15360, 60, 2, 15728640, 60, 2},
        {30, 1, 0, 30720, 1, 0},
        {15361, 61, 1, 262144, 30, 1},
    };
    for (const auto& c : scan) {
        QorVtNetIF o;
        o.SetScanInfo(c.kb, c.sec, c.mode);
        Peer::Settings s = Peer::Get(o);
        EXPECT_EQ(s.readBlockSize, c.block) << c.kb;
        EXPECT_EQ(s.replyTimeOut, c.timeout) << c.sec;
        EXPECT_EQ(s.readMode, c.readMode) << int(c.mode);
    }
    // Versions 0 and 1 fall back to 3 and client kinds 3 and 7 to 0, while versions 2 and 5 with
    // kinds 2 and 1 are kept.
    struct { WORD v; DWORD kind; WORD ev; DWORD ekind; } ifs[] = {{1, 3, 3, 0}, {0, 7, 3, 0}, {5, 2, 5, 2}, {2, 1, 2, 1}};
    for (const auto& c : ifs) {
        QorVtNetIF o;
        o.SetIfInfo(c.v, c.kind);
        EXPECT_EQ(Peer::Get(o).ifVersion, c.ev) << c.v;
        EXPECT_EQ(Peer::Get(o).clientKind, c.ekind) << c.kind;
    }
    QorVtNetIF o;
    // A port of 0 leaves that one port at its default and does not stop the others in the same
    // call from being set.
    o.SetScannerPortInfo(1000, 0, 2000);
    o.SetTriggerPortInfo(0);
    o.SetStandbyPortInfo(4000);
    o.SetKeyCodeInfo(0x12345678);
    Peer::Settings s = Peer::Get(o);
    EXPECT_EQ(s.udpPort, 1000);
    EXPECT_EQ(s.scannerCtrlPort, 53218);
    EXPECT_EQ(s.appCtrlPort, 2000);
    EXPECT_EQ(s.triggerPort, 53221);
    EXPECT_EQ(s.standbyPort, 4000);
    EXPECT_EQ(s.keyCode, 0x12345678u);
}

// ---------------------------------------------------------------------------
TEST(NetIFArguments, MissingErrorRecordIsRefusedEverywhere)
{
    QorVtNetIF o;
    CArray<RSP_SEARCH, RSP_SEARCH> result;
    EXPECT_EQ(o.SearchScanner(0, "", 500, 3, 5, nullptr), RET_ERR_PARAMETER);
    EXPECT_EQ(o.GetSearchScanner(&result, nullptr), RET_ERR_PARAMETER);
    EXPECT_EQ(o.CancelSearchScanner(nullptr), RET_ERR_PARAMETER);
    EXPECT_EQ(o.StartStandbyTrigger(nullptr), RET_ERR_PARAMETER);
    EXPECT_EQ(o.EndStandbyTrigger(nullptr), RET_ERR_PARAMETER);
    EXPECT_EQ(o.WriteTrace(nullptr), RET_ERR_PARAMETER);
    // The null handle shows that the refused call did not start a search thread before it looked
    // at the error record.
    HANDLE h = Peer::DupThread(o, Peer::SEARCH);
    EXPECT_EQ(h, nullptr) << "no search may start";

    ERR_INFO err;
    // The fill makes the SystemError check meaningful: a record that the call left untouched would
    // not read 0 there.
    memset(&err, 0xCC, sizeof(err));
    EXPECT_EQ(o.GetSearchScanner(nullptr, &err), RET_ERR_PARAMETER);
    EXPECT_NE(err.Line, 0u);
    EXPECT_EQ(err.SystemError, 0u);
}

// Detail names the argument that was refused: the kind or the value out of range, or 0xFFFFFFFF
// for an address that is not accepted. A null address with kind 1 reports the kind. The ranges are
// 1 to 10000 for the interval, 1 to 20 for the repetitions and 1 to 300 for the wait.
TEST(NetIFArguments, SearchArgumentsOutOfRangeStartNothing)
{
    struct Case { DWORD kind; const char* addr; DWORD interval, count, wait, detail; } cases[] = {
        {2, "198.18.0.2", 500, 3, 5, 2},
        {1, nullptr, 500, 3, 5, 1},
        {1, "255.255.255.255", 500, 3, 5, 0xFFFFFFFF},
        {1, "198.18.0", 500, 3, 5, 0xFFFFFFFF},
        {1, "198.18.0.256", 500, 3, 5, 0xFFFFFFFF},
        {1, "scanner.local", 500, 3, 5, 0xFFFFFFFF},
        {0, "", 0, 3, 5, 0},
        {0, "", 10001, 3, 5, 10001},
        {0, "", 500, 0, 5, 0},
        {0, "", 500, 21, 5, 21},
        {0, "", 500, 3, 0, 0},
        {0, "", 500, 3, 301, 301},
        {0, "", 0, 0, 0, 0},        // the interval is named first
        {0, "", 500, 21, 301, 21},  // then the repetitions
    };
    for (const Case& c : cases) {
        // A new object for each case, so a search started by mistake cannot affect the next one.
        QorVtNetIF o;
        ERR_INFO err = {};
        EXPECT_EQ(o.SearchScanner(c.kind, c.addr, c.interval, c.count, c.wait, &err), RET_ERR_PARAMETER)
            << c.kind << " " << (c.addr ? c.addr : "(null)") << " " << c.interval << "/" << c.count << "/" << c.wait;
        EXPECT_EQ(err.Detail, c.detail) << (c.addr ? c.addr : "(null)") << " " << c.interval;
        HANDLE h = Peer::DupThread(o, Peer::SEARCH);
        EXPECT_EQ(h, nullptr);
        if (h) CloseHandle(h);
    }
}

// ---------------------------------------------------------------------------
TEST(NetIFLog, LineFormatAndLevels)
{
    // Each level includes the ones below it: 1 logs errors, 2 adds warnings and 3 adds notes.
    // Level 4 is not treated as the highest level but switches logging off, like 0.
    struct Case { DWORD level; bool err, warn, info; } cases[] = {
        {1, true, false, false}, {2, true, true, false}, {3, true, true, true}, {4, false, false, false},
        {0, false, false, false},
    };
    for (const Case& c : cases) {
        // Declared before the object so that the object is destroyed first. It may then still
        // finish with its files before the folder is deleted.
        TempDir dir;
        QorVtNetIF o;
        o.SetLogInfo(dir.File("net.log").c_str(), c.level, 1024);
        // Messages are passed with "\n" and must arrive in the file with "\r\n".
        Peer::Log(o, 1, "00001:Op:an error.\n");
        Peer::Log(o, 2, "00002:Op:a warning.\n");
        Peer::Log(o, 3, "00003:Op:a note.\n");
        std::string all = ReadAll(dir.File("net.log"));
        EXPECT_EQ(all.find("[ERR] 00001:Op:an error.\r\n") != std::string::npos, c.err) << c.level;
        EXPECT_EQ(all.find("[WARN]00002:Op:a warning.\r\n") != std::string::npos, c.warn) << c.level;
        EXPECT_EQ(all.find("[INFO]00003:Op:a note.\r\n") != std::string::npos, c.info) << c.level;
        // No level writes warnings or notes without errors, so err being false means that logging
        // is off.
        if (!c.err) {
            EXPECT_FALSE(Exists(dir.File("net.log"))) << "logging off writes no file";
        }
    }

    TempDir dir;
    QorVtNetIF o;
    o.SetLogInfo(dir.File("net.log").c_str(), 3, 1024);
    ERR_INFO err = {};
    o.SearchScanner(0, "", 0, 3, 5, &err);  // a parameter error is logged
    std::vector<std::string> lines = Lines(dir.File("net.log"));
    ASSERT_FALSE(lines.empty());
    std::regex form(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[ERR\] \d{5}:SearchScanner:Parameter error\.$)");
    // All lines are searched, because level 3 may also let other entries into the log. The tags
    // are padded to six characters, so "[ERR]" has a blank behind it while "[WARN]" and "[INFO]"
    // do not.
    bool found = false;
    for (const std::string& l : lines) found = found || std::regex_match(l, form);
    EXPECT_TRUE(found) << lines[0];
}

// The requested level is 3, yet it reads back as 0: a refused size turns logging off instead of
// falling back to a default size. The largest accepted size, 1024 KiB, is stored as 1048576 bytes.
TEST(NetIFLog, SizeLimitOutsideOneTo1024KiBSwitchesLoggingOff)
{
    for (DWORD kb : {0u, 1025u}) {
        TempDir dir;
        QorVtNetIF o;
        o.SetLogInfo(dir.File("net.log").c_str(), 3, kb);
        EXPECT_EQ(Peer::Get(o).logLevel, 0u) << kb;
        Peer::Log(o, 1, "00001:Op:x.\n");
        EXPECT_FALSE(Exists(dir.File("net.log"))) << kb;
    }
    QorVtNetIF o;
    TempDir dir;
    o.SetLogInfo(dir.File("net.log").c_str(), 3, 1024);
    EXPECT_EQ(Peer::Get(o).logSize, 1048576u);
    // One character over the limit. The object is new, so level 0 shows that the call as a whole
    // had no effect, not only its path.
    std::string tooLong(251, 'a');
    QorVtNetIF p;
    p.SetLogInfo(tooLong.c_str(), 3, 1024);
    EXPECT_EQ(Peer::Get(p).logLevel, 0u) << "a path over 250 characters is ignored";
}

TEST(NetIFLog, RotatesToOneBackupAtTheSizeLimit)
{
    // Existing size of the log, and whether the next line (about 130 bytes)
    // moves it to the backup.
    struct Case { size_t size; bool rotates; } cases[] = {{1048500, true}, {1048400, false}, {0, false}};
    // With 24 characters of time stamp, 6 of tag, 110 of text and 2 for the line end, the line
    // takes 142 bytes. Added to 1048500 that passes the limit of 1048576; added to 1048400 it
    // gives 1048542 and still fits.
    const std::string message = "00001:Op:" + std::string(100, 'm') + ".\n";
    for (const Case& c : cases) {
        TempDir dir;
        std::string log = dir.File("net.log"), bak = log + ".bak";
        WriteFileOfSize(log, c.size);
        { std::ofstream f(bak, std::ios::binary); f << "older generation"; }
        QorVtNetIF o;
        o.SetLogInfo(log.c_str(), 1, 1024);
        Peer::Log(o, 1, message.c_str());
        std::vector<std::string> lines = Lines(log);
        if (c.rotates) {
            // The size proves that the old log was moved whole and replaced the "older generation"
            // backup, so just one backup is kept.
            EXPECT_EQ(ReadAll(bak).size(), c.size) << "the full log became the backup";
            ASSERT_EQ(lines.size(), 1u) << "a fresh log holds the new line only";
            EXPECT_NE(lines[0].find(std::string(100, 'm')), std::string::npos);
        } else {
            EXPECT_EQ(ReadAll(bak), "older generation") << c.size;
            // Comparing the whole old content shows that the file was extended and not rewritten.
            std::string all = ReadAll(log);
            EXPECT_GT(all.size(), c.size + 100) << c.size;
            EXPECT_EQ(all.substr(0, c.size), std::string(c.size, 'x')) << "the line was appended";
        }
    }
}

// ---------------------------------------------------------------------------
TEST(NetIFTrace, WrittenOldestFirstAfterTheRingWrapped)
{
    TempDir dir;
    QorVtNetIF o;
    // The log gets a path of its own, because WriteTrace refuses a trace path equal to the log
    // path.
    o.SetLogInfo(dir.File("net.log").c_str(), 3, 1024);
    o.SetTraceInfo(dir.File("net.trc").c_str(), 3);
    char text[64];
    // The ring holds 10000 entries, so one more than that overwrites exactly the first. The file
    // must then begin with entry 2 and end with entry 10001.
    for (int i = 1; i <= 10001; ++i) {
        snprintf(text, sizeof(text), "00001:Op:entry %d.\n", i);
        Peer::Trace(o, 3, text);
    }
    ERR_INFO err = {};
    ASSERT_EQ(o.WriteTrace(&err), RET_OK);
    std::vector<std::string> lines = Lines(dir.File("net.trc"));
    ASSERT_EQ(lines.size(), 10000u);
    std::regex form(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[INFO\]00001:Op:entry (\d+)\.$)");
    int expected = 2;  // entry 1 was overwritten by entry 10001
    for (const std::string& l : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, form)) << l;
        // Checks the order along with the content: each line must carry the number after the one
        // before it, also across the point where the ring wrapped.
        ASSERT_EQ(std::stoi(m[1]), expected) << l;
        ++expected;
    }

    // The ring was emptied: the next trace file holds only what came after.
    Peer::Trace(o, 3, "00001:Op:after.\n");
    ASSERT_EQ(o.WriteTrace(&err), RET_OK);
    lines = Lines(dir.File("net.trc"));
    // A single line also shows that WriteTrace replaces the earlier trace file instead of
    // appending to it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("00001:Op:after."), std::string::npos);
}

TEST(NetIFTrace, RefusesTheLogPathAndWritesNothingWhenOff)
{
    TempDir dir;
    QorVtNetIF o;
    o.SetLogInfo(dir.File("net.log").c_str(), 3, 1024);
    o.SetTraceInfo(dir.File("net.log").c_str(), 3);
    Peer::Trace(o, 3, "00001:Op:kept.\n");
    ERR_INFO err = {};
    EXPECT_EQ(o.WriteTrace(&err), RET_ERR_FILE);
    // The refusal must leave the log without any trace entry, so the return code alone is not
    // enough.
    EXPECT_EQ(ReadAll(dir.File("net.log")).find("kept"), std::string::npos);
    // The ring was left alone: a trace path of its own gets the entry.
    o.SetTraceInfo(dir.File("other.trc").c_str(), 3);  // a new ring: entries of the old one are gone
    Peer::Trace(o, 3, "00001:Op:kept.\n");
    EXPECT_EQ(o.WriteTrace(&err), RET_OK);
    EXPECT_NE(ReadAll(dir.File("other.trc")).find("kept"), std::string::npos);

    // With level 0 there is nothing to write, and that is a success without a file, unlike the
    // refused path above.
    QorVtNetIF off;
    off.SetLogInfo(dir.File("net.log").c_str(), 3, 1024);
    off.SetTraceInfo(dir.File("net.trc").c_str(), 0);
    Peer::Trace(off, 1, "00001:Op:x.\n");
    EXPECT_EQ(off.WriteTrace(&err), RET_OK);
    EXPECT_FALSE(Exists(dir.File("net.trc")));
}

TEST(NetIFTrace, TraceLevelFiltersEntries)
{
    TempDir dir;
    QorVtNetIF o;
    // No log is set up here: the trace works without one.
    o.SetTraceInfo(dir.File("net.trc").c_str(), 1);
    Peer::Trace(o, 1, "00001:Op:error.\n");
    Peer::Trace(o, 3, "00002:Op:info.\n");
    ERR_INFO err = {};
    ASSERT_EQ(o.WriteTrace(&err), RET_OK);
    std::string all = ReadAll(dir.File("net.trc"));
    EXPECT_NE(all.find("[ERR] 00001:Op:error.\r\n"), std::string::npos);
    // The search is case-sensitive, so "info" stands for the text of the second message and could
    // not match the tag "[INFO]".
    EXPECT_EQ(all.find("info"), std::string::npos);
}

// ---------------------------------------------------------------------------
TEST(ScannerNameTrim, CutsFillButNoDoubleByteCharacter)
{
    // Trailing blanks, tabs, "@" and byte 0x81 count as fill, but in code page 932 the values 0x40
    // and 0x81 can also be the second byte of a character. Judging the last byte alone would cut
    // such a character in half, so the same two bytes 0x83 0x40 give length 1 in 1252 and 2 in
    // 932.
    struct Case { UINT cp; const char* name; size_t max; size_t expected; } cases[] = {
        {1252, "Office Ro740   ", 64, 12},
        {1252, "Desk\t@ \x81", 64, 4},
        {1252, " \t@", 64, 0},
        {1252, "B\xfcro 1  ", 64, 6},
        {1252, "\x83\x40", 64, 1},                  // single bytes in this code page
        {932, "\x83\x40", 64, 2},                   // katakana small a: trail byte 0x40 stays
        {932, "Scan\x88\x81", 64, 6},               // kanji with trail byte 0x81 stays
        {932, "Scan\x81\x40\x81\x40", 64, 4},       // double-byte blanks are fill
        {932, "\x83\x40\x20\x81\x40", 64, 2},
        {932, "ABCDEFGH", 4, 4},                    // a full field without a zero byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetTrimmedNameLength(c.name, c.max, c.cp), c.expected) << c.cp << " \"" << c.name << "\"";
}

}  // namespace
