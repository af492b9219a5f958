// Scans end to end against the simulated scanner: page files named and
// numbered, byte-identical to the scanner's pages, handed to the queue sheet
// by sheet with the callbacks in order; every question with its id, kind,
// help topic and the effect of its answer; the commands the simulator
// received (parameters, tone table, cancel, end of job).
//
// Run by scan_netns_driver.py inside network namespaces of its own; the
// environment names the simulator and the paper stacks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ScanTestSupport.h"

using namespace scantest;

namespace {

// The two values are the index of a simulated scanner. Start stores one in the fixture and passes
// it to CreateDevice and to the simulator's control calls, so a test reads back the commands of
// the scanner it used.
const int kMobile = 0;
const int kDesktop = 1;

// Brings Winsock and the library up once per process, before the first test, and takes the library
// down after the last. gtest owns the registered object and deletes it itself, so g_env must not
// be deleted.
class InitEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        // The log folder is set before the library is initialised, so it is already in place while
        // the library starts up.
        CmnSeamSetLogFolder(WinPath(Env("QOR_SCAN_SCRATCH")).c_str());
        ASSERT_EQ(0, VtCtlInitializeExN());
    }
    void TearDown() override { VtCtlUninitializeExN(); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new InitEnvironment);

// The empty check matters because all_of is true for an empty range. Only the ASCII digits count;
// full-width digits are refused.
bool IsDigits(const std::wstring& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Widens byte by byte, which is right for ASCII only: a UTF-8 character of three bytes would
// become three wide characters. Its one use is a test name, which is a C++ identifier.
std::wstring Widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Shared by all the tests here. A test calls Start to load paper and reserve the scanner, calls
// Run, which returns when the scan is over, and then compares what is left in the folders, the
// caller's messages and queue, and the commands the simulator captured.
class Scan : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name holds suite and test, so no two tests share files. Parameterised tests
        // have a slash in their names, which would be taken as a folder separator, hence the
        // underscore.
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir = WinPath(Env("QOR_SCAN_SCRATCH") + "/" + name);
        // Files left by an earlier run would upset the exact file counts and make new names get a
        // number suffix, so the tree is removed before it is created again.
        RemoveTree(dir);
        CreateDirectoryW(dir.c_str(), nullptr);
        save = dir + L"\\save";
        temp = dir + L"\\temp";
        CreateDirectoryW(save.c_str(), nullptr);
        CreateDirectoryW(temp.c_str(), nullptr);
        SetTemp(temp);
        // The global points into this fixture object, which gtest destroys after the test.
        // TearDown therefore sets it back to null.
        g_caller = &caller;
        // Clock and free space are settings of the whole process. Setting them back here as well
        // keeps a test that returned early from an ASSERT from passing its values on to the next
        // one.
        CmnSeamSetClock(nullptr);
        CmnSeamSetDiskFreeSpace(-1);
    }

    void TearDown() override
    {
        // created becomes true only after CreateDevice has succeeded, so a DEVINFO_EX that was not
        // filled in is not handed to the release call.
        if (created)
            VtCtlReleaseDeviceExN(&dev, 1);
        CmnSeamSetClock(nullptr);
        g_caller = nullptr;
    }

    // Sets both variables because Windows looks at TMP first and at TEMP only if TMP is missing.
    // It must run before Run; the full-disk test calls it a second time to move the page files to
    // another volume.
    void SetTemp(const std::wstring& folder)
    {
        std::wstring t = folder + L"\\";
        SetEnvironmentVariableW(L"TMP", t.c_str());
        SetEnvironmentVariableW(L"TEMP", t.c_str());
    }

    // Puts the paper (and any other TCP settings, a JSON object's inside)
    // on the scanner, stores the settings and reserves the scanner.
    void Start(int which, const std::string& sheetsJson, const ScanOptions& o = ScanOptions(),
               const std::string& more = "")
    {
        scanner = which;
        // Joins the settings as JSON text. The argument more comes without braces:
        // "vendor_byte_108": 24 is appended after the sheets with a comma, and an empty string
        // adds no comma, since a trailing one would be invalid JSON.
        std::string settings = "{\"password\": \"" + std::string(kPassword) + "\", \"sheets\": " + sheetsJson +
                               (more.empty() ? "" : ", " + more) + "}";
        Ctl().Call("tcp.reset", settings, scanner);
        StoreSettings(dir + L"\\cfg", save, o);
        // A failed ASSERT returns from Start only, not from the test that called it. The test body
        // then goes on with created still false.
        ASSERT_EQ(0, CreateDevice(scanner, &dev));
        created = true;
        // Clears the capture after the device has been reserved, so that the commands a test reads
        // later come from its own scan. The tests that expect no command at all depend on this
        // order.
        Ctl().Call("tcp.clear_capture", "{}", scanner);
    }

    // The record is taken by value, so the library works on a copy and the test's own record stays
    // as it was. The caller's queue goes in as the last argument and is what Drain empties later.
    HRESULT Run(ScanSettingsRecord r) { return VtCtlGetBandedImgExN(&dev, &r, ScanCallback, &caller.queue); }

    // The one scan folder of a PDF scan under the temporary folder.
    std::wstring PdfFolder()
    {
        auto entries = ListFolder(temp);
        std::vector<std::wstring> nelo;
        for (auto& e : entries)
            if (e.compare(0, 4, L"NELO") == 0)
                nelo.push_back(e);
        // An EXPECT, because ASSERT macros cannot be used in a function that returns a value. With
        // no NELO folder the result is empty, and a caller that appends it to the temporary folder
        // then lists that folder itself.
        EXPECT_EQ(1u, nelo.size());
        return nelo.empty() ? std::wstring() : nelo[0];
    }

    // Gives the codes of all the callbacks in the order they came, so a test can compare the whole
    // course of a job in one step.
    std::vector<DWORD> Codes() const
    {
        std::vector<DWORD> c;
        for (auto& m : caller.messages)
            c.push_back(m.code);
        return c;
    }

    bool Sent(const std::vector<std::string>& names, const std::string& name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    std::wstring dir, save, temp;
    DEVINFO_EX dev;
    // Tells TearDown whether there is a device to release. The test that calls Start several times
    // must release the device and clear this itself before each new Start.
    bool created = false;
    int scanner = kDesktop;
    Caller caller;
};

// Works on a copy, so it can wrap BaseRecord() directly. The base record as it stands reads both
// sides of each sheet; with field 28 set to 1 only the front is read.
ScanSettingsRecord OneSide(ScanSettingsRecord r)
{
    SetRecord(&r, 28, 1);
    return r;
}

// Inline sheets: n sheets of small pages (front and back), seeds from 1.
std::string HexSheets(int n, size_t size, bool duplex, const std::string& extraOf2 = "", int special = 2)
{
    // Sheet i has seed 2i-1 on the front and 2i on the back, whether or not the back is written.
    // Sheet 2 is therefore seeds 3 and 4 in duplex, and in simplex the second page has seed 3, not
    // 2.
    std::string s = "[";
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            s += ", ";
        s += "{\"front\": \"" + HexPage(size, i * 2 - 1) + "\"";
        if (duplex)
            s += ", \"back\": \"" + HexPage(size, i * 2) + "\"";
        // The extra fields go on the sheet numbered special, which need not be sheet 2. If special
        // is greater than n they are dropped without notice, and the test would run with no
        // failure in it.
        if (i == special && !extraOf2.empty())
            s += ", " + extraOf2;
        s += "}";
    }
    return s + "]";
}

// Gives the bytes a page of HexSheets should have on disk: the same size and seed yield the same
// hex text, decoded here.
std::vector<unsigned char> HexBytes(size_t size, unsigned seed)
{
    return sim::FromHex(HexPage(size, seed));
}

// ===========================================================================
// Page files, queue and callbacks

TEST_F(Scan, SimplexColourPdfPagesAreTheScannersPagesQueuedPageByPage)
{
    Stack stack = LoadStack("color_simplex");
    Start(kDesktop, stack.sheetsJson);
    ASSERT_EQ(0, Run(OneSide(BaseRecord())));

    std::wstring folder = PdfFolder();
    // Four letters of NELO and the fourteen digits of a date and time make 18. The ASSERT also
    // protects the next line, as substr(4) throws on a shorter string.
    ASSERT_EQ(18u, folder.size());
    EXPECT_TRUE(IsDigits(folder.substr(4)));
    auto files = ListFolder(temp + L"\\" + folder);
    ASSERT_EQ(3u, files.size());
    auto raws = caller.Drain();
    ASSERT_EQ(3u, raws.size());
    for (size_t i = 0; i < 3; ++i) {
        wchar_t want[64];
        // The numbers start at 001 while m_nPageNo starts at 0. Files are compared by index, so
        // the listing has to come in name order; the zero padding makes name order and page order
        // the same up to 999.
        swprintf(want, 64, L"%ls_%03d.jpg", folder.c_str(), (int)i + 1);
        EXPECT_EQ(want, files[i]);
        EXPECT_EQ(ReadFileBytes(WinPath(stack.pages[i])), ReadFileBytes(temp + L"\\" + folder + L"\\" + files[i]));
        EXPECT_STREQ((temp + L"\\" + folder).c_str(), raws[i]->m_strFolder.GetString());
        EXPECT_EQ(files[i], raws[i]->m_strFileName.GetString());
        EXPECT_EQ(0, raws[i]->m_nKind);
        EXPECT_FALSE(raws[i]->m_bJpegTogether);
        EXPECT_EQ((int)i, raws[i]->m_nPageNo);
        EXPECT_EQ(ReadFileBytes(WinPath(stack.pages[i])).size(), raws[i]->m_dwSize);
        EXPECT_EQ(14, raws[i]->m_strTimeStamp.GetLength());
    }
    EXPECT_TRUE(caller.queue.IsEnd());
    EXPECT_EQ(0, caller.queue.GetStatus());

    // Progress at the start, then per page "may I go on" and "saved", then the end.
    std::vector<DWORD> codes = {2, 4, 2, 4, 2, 4, 2, 3};
    EXPECT_EQ(codes, Codes());
    const auto& m = caller.messages;
    EXPECT_EQ(1u, m[0].page);
    EXPECT_EQ(1u, m[1].page);
    EXPECT_EQ(1u, m[2].page);
    EXPECT_EQ(0, m[2].queued);   // saved, its sheet not yet handed over
    // Message 4 is the saving of page 2. By then sheet 1 has been handed over, so the queue holds
    // one page.
    EXPECT_EQ(1, m[4].queued);
    EXPECT_EQ(3u, m[6].page);
    // The end message carries the number of the page that would have come next: after three pages
    // it is 4.
    EXPECT_EQ(4u, m[7].page);
    EXPECT_EQ(3, m[7].queued);

    auto names = CommandNames(scanner);
    // Guards the iterator range below, which needs at least four names.
    ASSERT_GE(names.size(), 4u);
    std::vector<std::string> head(names.begin(), names.begin() + 4);
    EXPECT_EQ((std::vector<std::string>{"CancelScan", "SetParams", "StartJob", "StartPaper"}), head);
    EXPECT_FALSE(Sent(names, "SendTable"));
    EXPECT_EQ((std::vector<std::string>{"CancelScan", "EndJob"}), TailAfterSheets(names));
    auto reads = Commands(scanner, "Read");
    ASSERT_EQ(3u, reads.size());
    // In a captured packet the command itself starts at offset 48 and the data sent with it at
    // offset 64. The offsets in the other tests are counted the same way.
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(0, reads[i].bytes[48 + 5]);            // front
        EXPECT_EQ((int)i, reads[i].bytes[48 + 10]);     // page id: the side counter
        EXPECT_EQ(0, reads[i].bytes[48 + 11]);          // sequence id
        EXPECT_EQ(2, reads[i].bytes[48 + 3]);           // read mode
    }
    EXPECT_TRUE(caller.Questions().empty());
    // One StartPaper for each of the three sheets and a fourth that brings no page, which is how
    // the job finds that the paper has run out.
    EXPECT_EQ(4u, Commands(scanner, "StartPaper").size());
}

TEST_F(Scan, DuplexColourPdfHandsOverEachSheetAfterItsBackSide)
{
    Stack stack = LoadStack("color_duplex");
    Start(kDesktop, stack.sheetsJson);
    ASSERT_EQ(0, Run(BaseRecord()));

    std::wstring folder = PdfFolder();
    auto files = ListFolder(temp + L"\\" + folder);
    ASSERT_EQ(6u, files.size());
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(ReadFileBytes(WinPath(stack.pages[i])), ReadFileBytes(temp + L"\\" + folder + L"\\" + files[i]))
            << "page " << i + 1;
    std::vector<int> queuedAtSave;
    // The first message also has code 2, but it reports the start and not a saved page. It is left
    // out by its address, so the loop variable has to be a reference.
    for (auto& m : caller.messages)
        if (m.code == 2 && m.page > 0 && &m != &caller.messages[0])
            queuedAtSave.push_back(m.queued);
    // Both sides of a sheet are saved before either is queued: pages 1 and 2 see an empty queue,
    // pages 3 and 4 see the two pages of sheet 1, pages 5 and 6 see four.
    EXPECT_EQ((std::vector<int>{0, 0, 2, 2, 4, 4}), queuedAtSave);
    auto raws = caller.Drain();
    ASSERT_EQ(6u, raws.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(i, raws[i]->m_nPageNo);
    auto reads = Commands(scanner, "Read");
    ASSERT_EQ(6u, reads.size());
    for (size_t i = 0; i < reads.size(); ++i) {
        // Reads alternate between front and back, so odd indexes carry 0x80. The page id beside it
        // counts sides, not sheets, and runs from 0 to 5.
        EXPECT_EQ(i % 2 ? 0x80 : 0, reads[i].bytes[48 + 5]);
        EXPECT_EQ((int)i, reads[i].bytes[48 + 10]);
    }
}

// Blank back sides: dropped with blank-page removal on, a transfer error without it.
TEST_F(Scan, BlankBackSideIsSkippedOnlyWithBlankPageRemoval)
{
    Stack stack = LoadStack("color_blank_back");
    ScanOptions o;
    o.blankRemoval = 1;
    Start(kDesktop, stack.sheetsJson, o);
    ASSERT_EQ(0, Run(BaseRecord()));
    auto files = ListFolder(temp + L"\\" + PdfFolder());
    // Three files are left: both sides of sheet 1 and the front of sheet 2, whose back is the
    // blank one. Dropping a side leaves the front of the same sheet in place.
    ASSERT_EQ(3u, files.size());
    EXPECT_EQ(ReadFileBytes(WinPath(stack.pages[2])), ReadFileBytes(temp + L"\\" + PdfFolder() + L"\\" + files[2]));
    EXPECT_EQ(3u, caller.Drain().size());
    EXPECT_TRUE(caller.Questions().empty());
}

TEST_F(Scan, BlankBackSideWithoutBlankPageRemovalIsATransferError)
{
    Stack stack = LoadStack("color_blank_back");
    Start(kDesktop, stack.sheetsJson);
    // The cast is needed because the hexadecimal literal is unsigned while HRESULT is signed. The
    // same code must also appear in the text of the question.
    EXPECT_EQ((HRESULT)0x8021003F, Run(BaseRecord()));
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(112, q[0].messageId);
    EXPECT_EQ(2, q[0].kind);
    EXPECT_NE(std::wstring::npos, q[0].text.find(L"8021003F"));
    // The sheet whose back failed is not handed over, and its front page's file is gone.
    EXPECT_EQ(2u, caller.Drain().size());
    EXPECT_EQ(2u, ListFolder(temp + L"\\" + PdfFolder()).size());
}

TEST_F(Scan, BlackAndWhitePdfPagesAreTiffFilesInAFolderNamedByTheClock)
{
    SYSTEMTIME st = {};
    st.wYear = 2024;
    st.wMonth = 1;
    st.wDay = 2;
    st.wHour = 3;
    st.wMinute = 4;
    st.wSecond = 5;
    // The hooks are plain function pointers, so their lambdas cannot capture anything. A static
    // variable is the way to hand the fixed time to them.
    static SYSTEMTIME s_fixed;
    s_fixed = st;
    // The hooks stand in the order tick count, local time, sleep. Only the local time is frozen;
    // ticks and sleeps stay real, so waits and time-outs run as usual while the names become
    // predictable.
    CMN_CLOCK_HOOKS hooks = {[]() -> ULONGLONG { return GetTickCount64(); },
                             [](SYSTEMTIME* p) { *p = s_fixed; }, [](DWORD ms) { Sleep(ms); }};
    CmnSeamSetClock(&hooks);
    Stack stack = LoadStack("bw_duplex");
    Start(kDesktop, stack.sheetsJson);
    ScanSettingsRecord r = BaseRecord();
    // Field 19 picks the colour mode: 3 is black and white here, and 2 goes with the grey stack in
    // the JPEG test. Field 26 is the density, found again unchanged as 11 at the end of this test.
    SetRecord(&r, 19, 3);
    SetRecord(&r, 26, 11);
    ASSERT_EQ(0, Run(r));
    EXPECT_EQ(L"NELO20240102030405", PdfFolder());
    auto files = ListFolder(temp + L"\\NELO20240102030405");
    ASSERT_EQ(4u, files.size());
    EXPECT_EQ(L"NELO20240102030405_001.tiff", files[0]);
    EXPECT_EQ(L"NELO20240102030405_004.tiff", files[3]);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(ReadFileBytes(WinPath(stack.pages[i])), ReadFileBytes(temp + L"\\NELO20240102030405\\" + files[i]));
    auto raws = caller.Drain();
    ASSERT_EQ(4u, raws.size());
    EXPECT_STREQ(L"20240102030405", raws[0]->m_strTimeStamp.GetString());
    // The parameters as the scanner received them: one black-and-white window.
    auto params = Commands(scanner, "SetParams");
    ASSERT_EQ(1u, params.size());
    const auto& b = params[0].bytes;
    // Of the 80 data bytes, those from offset 64 hold settings for the whole job and those from
    // offset 96 the window. Data for a second window would change the size and fail here, before
    // any offset is read.
    ASSERT_EQ(64u + 80u, b.size());
    EXPECT_EQ(0x50, b[48 + 4]);
    EXPECT_EQ(3, b[64 + 1]);                  // both sides
    EXPECT_EQ(0x40, b[96 + 1]);               // data format
    EXPECT_EQ(0, b[96 + 6]);                  // image composition
    EXPECT_EQ(3, b[96 + 7]);                  // compression type
    EXPECT_EQ(1, b[96 + 25]);                 // double resolution
    EXPECT_EQ(11, b[96 + 28]);                // binary density
}

TEST_F(Scan, JpegSingleFilesGoStraightIntoTheSaveFolderWithFreeNames)
{
    // The third member of SYSTEMTIME is the day of the week, not the day. The values mean 2024,
    // January, Tuesday, the 2nd, then 03:04:05 and no milliseconds.
    static SYSTEMTIME s_fixed = {2024, 1, 2, 2, 3, 4, 5, 0};
    CMN_CLOCK_HOOKS hooks = {[]() -> ULONGLONG { return GetTickCount64(); },
                             [](SYSTEMTIME* p) { *p = s_fixed; }, [](DWORD ms) { Sleep(ms); }};
    CmnSeamSetClock(&hooks);
    // A document of that name is there already.
    CloseHandle(CreateFileW((save + L"\\20240102030405.jpg").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                            nullptr));
    Stack stack = LoadStack("gray_simplex");
    ScanOptions o;
    o.fileFormat = 1;
    Start(kDesktop, stack.sheetsJson, o);
    ScanSettingsRecord r = OneSide(BaseRecord());
    SetRecord(&r, 19, 2);
    ASSERT_EQ(0, Run(r));
    auto files = ListFolder(save);
    // The document made beforehand and two new pages. The plain name is taken, so the first page
    // already gets _001. The old file is at index 0 because a dot sorts before an underscore.
    ASSERT_EQ(3u, files.size());
    EXPECT_EQ(L"20240102030405_001.jpg", files[1]);
    EXPECT_EQ(L"20240102030405_002.jpg", files[2]);
    EXPECT_EQ(ReadFileBytes(WinPath(stack.pages[0])), ReadFileBytes(save + L"\\" + files[1]));
    EXPECT_EQ(ReadFileBytes(WinPath(stack.pages[1])), ReadFileBytes(save + L"\\" + files[2]));
    // JPEG pages do not pass through the temporary folder as PDF pages do, so no scan folder may
    // appear there.
    EXPECT_TRUE(ListFolder(temp).empty());
    auto raws = caller.Drain();
    ASSERT_EQ(2u, raws.size());
    EXPECT_EQ(1, raws[0]->m_nKind);
    EXPECT_FALSE(raws[0]->m_bJpegTogether);
    EXPECT_STREQ(save.c_str(), raws[0]->m_strFolder.GetString());
    EXPECT_EQ(files[1], raws[0]->m_strFileName.GetString());
}

TEST_F(Scan, JpegTogetherPagesGoIntoOneNewFolderOfTheSaveFolder)
{
    static SYSTEMTIME s_fixed = {2024, 1, 2, 2, 3, 4, 5, 0};
    CMN_CLOCK_HOOKS hooks = {[]() -> ULONGLONG { return GetTickCount64(); },
                             [](SYSTEMTIME* p) { *p = s_fixed; }, [](DWORD ms) { Sleep(ms); }};
    CmnSeamSetClock(&hooks);
    // Takes the folder name that this date pattern would give, to force the scan to choose a
    // numbered one.
    CreateDirectoryW((save + L"\\2024-01-02-03-04-05").c_str(), nullptr);
    Stack stack = LoadStack("color_duplex");
    ScanOptions o;
    o.fileFormat = 1;
    o.jpegTogether = 1;
    o.namePattern = 1;
    Start(kDesktop, stack.sheetsJson, o);
    ASSERT_EQ(0, Run(BaseRecord()));
    std::wstring folder = save + L"\\2024-01-02-03-04-05_001";
    auto files = ListFolder(folder);
    ASSERT_EQ(6u, files.size());
    // The first _001 belongs to the folder, whose plain name was taken; the second is the page
    // number. Page 6 therefore ends in _001_006.
    EXPECT_EQ(L"2024-01-02-03-04-05_001_001.jpg", files[0]);
    EXPECT_EQ(L"2024-01-02-03-04-05_001_006.jpg", files[5]);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(ReadFileBytes(WinPath(stack.pages[i])), ReadFileBytes(folder + L"\\" + files[i]));
    auto raws = caller.Drain();
    ASSERT_EQ(6u, raws.size());
    EXPECT_TRUE(raws[0]->m_bJpegTogether);
    EXPECT_EQ(1, raws[0]->m_nKind);
    EXPECT_STREQ(folder.c_str(), raws[5]->m_strFolder.GetString());
}

TEST_F(Scan, ToneTableIsSentForBleedThroughReduction)
{
    Start(kDesktop, HexSheets(1, 64, false));
    ScanSettingsRecord r = OneSide(BaseRecord());
    SetRecord(&r, 37, 1);
    ASSERT_EQ(0, Run(r));
    auto tables = Commands(scanner, "SendTable");
    ASSERT_EQ(1u, tables.size());
    const auto& b = tables[0].bytes;
    // The 266 data bytes are a header of ten bytes and the 256 bytes of the table file. The two
    // parts are compared separately, split at offset 74.
    ASSERT_EQ(64u + 266u, b.size());
    EXPECT_EQ(0x85, b[48 + 1]);
    // The table file beside the library (the programs' folder).
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring d(exe);
    auto gamma = ReadFileBytes(d.substr(0, d.rfind(L'\\')) + L"\\Resource\\RBT200.gmm");
    ASSERT_EQ(256u, gamma.size());
    std::vector<unsigned char> head = {0, 0, 0x10, 0, 1, 0, 1, 0, 0, 0};
    EXPECT_EQ(head, std::vector<unsigned char>(b.begin() + 64, b.begin() + 74));
    EXPECT_EQ(gamma, std::vector<unsigned char>(b.begin() + 74, b.end()));
    // SetParams with bleed-through reduction on.
    EXPECT_EQ(0xC0, Commands(scanner, "SetParams")[0].bytes[64 + 11]);
}

// ===========================================================================
// Questions: one failure each, its question, and how the job ends.

struct QuestionCase {
    const char* name;
    int scanner;
    const char* sheet2;      // extra fields of the failing sheet
    const char* more;        // other TCP settings
    int messageId;
    int kind;
    const wchar_t* help;
    bool endJob;             // EndJob still sent after the failure
    const wchar_t* codeText; // text the message must hold
    int queued;              // pages handed over
};

// In this table the rows of kind 3 still send EndJob and those of kind 2 do not. The four mobile
// jams differ only in the hardware bytes: byte 18 at 100 gives question 125, with byte 7 at 49 it
// is 123, with 94 it is 124, and byte 18 at 2 gives 128.
const QuestionCase kQuestions[] = {
    {"desktop jam", kDesktop, "\"jam\": true", "", 102, 3, L"nelo_win_msg_02_004", true, nullptr, 1},
    {"desktop cover open", kDesktop, "\"start_sense\": \"cover_open\"", "", 103, 3, L"nelo_win_msg_11_004", true,
     nullptr, 1},
    {"mobile cover open", kMobile, "\"start_sense\": \"cover_open\"", "", 126, 3, L"msg_topcover_open", true, nullptr,
     1},
    {"mobile jam", kMobile, "\"jam\": true", "\"hardware_bytes\": {\"18\": 100}", 125, 3,
     L"msg_document_jams_topcover", true, nullptr, 1},
    {"mobile jam over length", kMobile, "\"jam\": true", "\"hardware_bytes\": {\"18\": 100, \"7\": 49}", 123, 3,
     L"msg_document_jams_over", true, nullptr, 1},
    {"mobile long document", kMobile, "\"jam\": true", "\"hardware_bytes\": {\"18\": 100, \"7\": 94}", 124, 3,
     L"msg_long_document", true, nullptr, 1},
    {"mobile jam with low status", kMobile, "\"jam\": true", "\"hardware_bytes\": {\"18\": 2}", 128, 2,
     L"nelo_win_msg_11_013", false, nullptr, 1},
    {"carrier sheet", kDesktop, "\"fail\": {\"side\": \"front\", \"sense\": \"carrier_sheet\"}", "", 104, 3,
     L"nelo_win_msg_11_003", true, nullptr, 1},
    {"optical unit", kDesktop, "\"fail\": {\"side\": \"front\", \"sense\": \"optical\"}", "", 108, 2,
     L"nelo_win_msg_02_005", false, nullptr, 1},
    {"reading stopped", kDesktop, "\"fail\": {\"side\": \"front\", \"sense\": \"read_stop\"}", "", 127, 3,
     L"msg_read_stop", true, nullptr, 1},
    {"not ready", kDesktop, "\"fail\": {\"side\": \"front\", \"sense\": \"not_ready\"}", "", 113, 2,
     L"nelo_win_msg_11_014", false, nullptr, 1},
    {"other scanner error", kDesktop, "\"fail\": {\"side\": \"front\", \"sense\": \"other\", \"at\": 10}", "", 110, 2,
     L"nelo_win_msg_11_012", false, L"00003A00", 1},
    {"hardware error", kDesktop, "\"fail\": {\"side\": \"front\", \"sense\": \"hardware\"}", "", 111, 2,
     L"nelo_win_msg_11_015", false, L"00004400", 1},
    {"transfer error", kDesktop, "\"fail\": {\"side\": \"front\", \"sense\": \"transfer\"}", "", 112, 2,
     L"nelo_win_msg_11_010", false, L"00004800", 1},
    {"side ends without EOM or ILI", kDesktop, "\"end\": \"none\"", "", 112, 2, L"nelo_win_msg_11_010", false,
     L"8021003F", 1},
    {"side ends with a failed status", kDesktop, "\"end\": \"status\"", "", 112, 2, L"nelo_win_msg_11_010", false,
     L"8021003F", 1},
};

// Deriving from both classes gives the test the fixture's Start and Run together with GetParam for
// its row.
class Questions : public Scan, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(Questions, FailureAsksItsQuestionAndEndsTheJobAsItSays)
{
    const QuestionCase& c = GetParam();
    // The mobile model reads one sheet per job without continuous scanning:
    // there the failing sheet comes first.
    bool mobile = c.scanner == kMobile;
    ScanOptions o;
    // Without this the mobile model would stop after the first sheet and not reach the failure.
    // With it sheet 2 fails on both models, which is why each row expects one queued page.
    o.continuousMobile = mobile ? 1 : 0;
    Start(c.scanner, HexSheets(3, 300, false, c.sheet2, 2), o, c.more);
    ScanSettingsRecord r = OneSide(BaseRecord());
    if (mobile)
        SetRecord(&r, 5, 1);
    // Answer 4 is given to whatever question comes up, so the job ends there instead of going on
    // to sheet 3.
    caller.defaultAnswer = 4;
    Run(r);
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(c.messageId, q[0].messageId);
    EXPECT_EQ(c.kind, q[0].kind);
    EXPECT_EQ(c.help, q[0].help);
    EXPECT_FALSE(q[0].text.empty());
    if (c.codeText) {
        EXPECT_NE(std::wstring::npos, q[0].text.find(c.codeText)) << Narrow(q[0].text);
    }
    auto names = CommandNames(scanner);
    auto tail = TailAfterSheets(names);
    // Compares two truth values, so a row fails both when EndJob is missing and when it is sent
    // although it should not be.
    EXPECT_EQ(c.endJob, Sent(tail, "EndJob"));
    EXPECT_EQ(c.queued, (int)caller.Drain().size());
    // A failure after a good page still leaves the queue closed with status 0: the reader gets
    // sheet 1 and then a normal end. The end message, code 3, comes last here too.
    EXPECT_EQ(0, caller.queue.GetStatus());
    EXPECT_TRUE(caller.queue.IsEnd());
    EXPECT_EQ(3u, Codes().back());
}

INSTANTIATE_TEST_SUITE_P(Scan, Questions, ::testing::ValuesIn(kQuestions),
                         [](const ::testing::TestParamInfo<QuestionCase>& info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so "desktop jam" becomes desktop_jam. Rows need names that stay
                             // different after this change.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum((unsigned char)ch))
                                     ch = '_';
                             return n;
                         });

// ---- multi-feed and its five answers ------------------------------------------

struct MultiFeedCase {
    // The answer given to the multi-feed question and its effect: the pages that remain, the final
    // queue status, and whether a second StartJob is sent to go on with the rest of the paper.
    LONG answer;
    std::vector<int> seeds;   // pages left on disk and queued, by the seed of their data
    int status;
    bool newJob;
};

class MultiFeed : public Scan, public ::testing::WithParamInterface<MultiFeedCase> {};

TEST_P(MultiFeed, AnswerDecidesWhichPagesStayAndWhetherTheScanGoesOn)
{
    const MultiFeedCase& c = GetParam();
    // Three duplex sheets, with the multi-feed on sheet 2. Its pages have seeds 3 and 4, so those
    // two seeds show whether the sheet was kept.
    Start(kDesktop, HexSheets(3, 200, true, "\"multifeed\": true", 2));
    ScanSettingsRecord r = BaseRecord();
    SetRecord(&r, 30, 1);
    caller.answers = {c.answer};
    Run(r);
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(107, q[0].messageId);
    EXPECT_EQ(1, q[0].kind);
    EXPECT_EQ(L"nelo_win_msg_02_001", q[0].help);
    auto files = ListFolder(temp + L"\\" + PdfFolder());
    auto raws = caller.Drain();
    ASSERT_EQ(c.seeds.size(), files.size());
    ASSERT_EQ(c.seeds.size(), raws.size());
    for (size_t i = 0; i < files.size(); ++i) {
        // Numbers without gaps: the pages of a dropped sheet are given again.
        wchar_t suffix[16];
        // With answer 2 the page of seed 5 is the third one left. It gets _003 and page number 2,
        // the places that the dropped front of sheet 2 had.
        swprintf(suffix, 16, L"_%03d.jpg", (int)i + 1);
        EXPECT_NE(std::wstring::npos, files[i].find(suffix));
        EXPECT_EQ(HexBytes(200, c.seeds[i]), ReadFileBytes(temp + L"\\" + PdfFolder() + L"\\" + files[i]));
        EXPECT_EQ(files[i], raws[i]->m_strFileName.GetString());
        EXPECT_EQ((int)i, raws[i]->m_nPageNo);
    }
    EXPECT_EQ(c.status, caller.queue.GetStatus());
    EXPECT_EQ(c.newJob ? 2u : 1u, Commands(scanner, "StartJob").size());
}

// Answer 1 keeps the sheet and goes on, 2 drops it and goes on, 4 keeps it and stops, 5 drops it
// and stops. Answer 3 leaves the same pages as 5 but ends the queue with status 4, so only the
// status tells them apart.
INSTANTIATE_TEST_SUITE_P(Scan, MultiFeed,
                         ::testing::Values(MultiFeedCase{1, {1, 2, 3, 4, 5, 6}, 0, true},
                                           MultiFeedCase{2, {1, 2, 5, 6}, 0, true},
                                           MultiFeedCase{3, {1, 2}, 4, false},
                                           MultiFeedCase{4, {1, 2, 3, 4}, 0, false},
                                           MultiFeedCase{5, {1, 2}, 0, false}));

// ---- no paper ----------------------------------------------------------------------

TEST_F(Scan, NoPaperAtTheStartAsksToSetTheDocument)
{
    Start(kDesktop, "[]");
    Run(BaseRecord());
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(101, q[0].messageId);
    EXPECT_EQ(3, q[0].kind);
    EXPECT_EQ(L"nelo_win_msg_02_003", q[0].help);
    EXPECT_TRUE(ListFolder(temp).empty());   // no empty scan folder stays
}

TEST_F(Scan, AllPagesBlankAsksTheBlankQuestion)
{
    ScanOptions o;
    o.blankRemoval = 1;
    // All four sides are dropped by the blank-page removal, so the paper was read but nothing is
    // queued. That gives question 118, not the question for an empty feeder.
    Start(kDesktop, "[{\"front\": \"\", \"back\": \"\"}, {\"front\": \"\", \"back\": \"\"}]", o);
    Run(BaseRecord());
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(118, q[0].messageId);
    EXPECT_EQ(3, q[0].kind);
    EXPECT_EQ(L"nelo_win_msg_08_001", q[0].help);
    EXPECT_TRUE(caller.Drain().empty());
}

TEST_F(Scan, ContinuousScanAsksForTheNextDocumentAndReadsIt)
{
    ScanOptions o;
    o.continuous = 1;
    Start(kDesktop, HexSheets(1, 100, false), o);
    int asked = 0;
    // The new sheet is put in while the question is open, so that answer 1 finds paper to read.
    // Only the first question adds one; the second meets an empty feeder, and answer 4 ends the
    // scan.
    caller.onQuestion = [&](Message& m) {
        if (++asked == 1 && m.messageId == 106)
            Ctl().Call("tcp.add_sheets", "{\"sheets\": [{\"front\": \"" + HexPage(100, 9) + "\"}]}", scanner);
    };
    caller.answers = {1, 4};
    Run(OneSide(BaseRecord()));
    auto q = caller.Questions();
    ASSERT_EQ(2u, q.size());
    EXPECT_EQ(106, q[0].messageId);
    EXPECT_EQ(4, q[0].kind);
    EXPECT_EQ(L"nelo_win_msg_04_002", q[0].help);
    EXPECT_EQ(106, q[1].messageId);
    auto raws = caller.Drain();
    ASSERT_EQ(2u, raws.size());
    // Seed 9 is not used by the first document, so a match proves that the second page is the
    // added sheet and not the first one again.
    EXPECT_EQ(HexBytes(100, 9), ReadFileBytes(raws[1]->GetFullPath().GetString()));
    EXPECT_EQ(0, caller.queue.GetStatus());
}

TEST_F(Scan, MobileContinuousScanReadsWhilePaperIsPresentThenAsksForMore)
{
    ScanOptions o;
    o.continuousMobile = 1;
    Start(kMobile, HexSheets(2, 100, true), o);
    ScanSettingsRecord r = BaseRecord();
    SetRecord(&r, 5, 1);
    Run(r);
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(106, q[0].messageId);
    EXPECT_EQ(4, q[0].kind);
    // Two sheets with two sides each are read without a question in between; the single question
    // comes once the feeder is empty.
    EXPECT_EQ(4u, caller.Drain().size());
    EXPECT_EQ(0xC1, Commands(scanner, "SetParams")[0].bytes[64 + 6]);
}

TEST_F(Scan, MobileWithoutContinuousScanReadsOneSheet)
{
    Start(kMobile, HexSheets(2, 100, false));
    EXPECT_EQ(0, Run(OneSide(BaseRecord())));
    // The second sheet stays in the feeder, and no question is asked about it.
    EXPECT_EQ(1u, caller.Drain().size());
    EXPECT_TRUE(caller.Questions().empty());
    EXPECT_EQ((std::vector<std::string>{"CancelScan", "EndJob"}), TailAfterSheets(CommandNames(scanner)));
}

TEST_F(Scan, MobileLongPaperSendsTheLongLengthAndDualScan)
{
    Start(kMobile, HexSheets(2, 100, false), ScanOptions(), "\"vendor_byte_108\": 24");
    ScanSettingsRecord r = OneSide(BaseRecord());
    SetRecord(&r, 23, 32769);
    EXPECT_EQ(0, Run(r));
    const auto& b = Commands(scanner, "SetParams").at(0).bytes;
    EXPECT_EQ(0x81, b[64 + 15]);                                                     // Dual Scan
    // The lengths are sent with the highest byte first. 42307 is 0xA543, so the four bytes are 00
    // 00 A5 43; the width 10368 is 0x2880, sent as 00 00 28 80.
    EXPECT_EQ(42307u, (unsigned)(b[96 + 14] << 24 | b[96 + 15] << 16 | b[96 + 16] << 8 | b[96 + 17]));
    EXPECT_EQ(10368u, (unsigned)(b[96 + 10] << 24 | b[96 + 11] << 16 | b[96 + 12] << 8 | b[96 + 13]));
    // With long paper the job does not end after one sheet.
    EXPECT_EQ(2u, caller.Drain().size());
}

// ---- limits, cancel, stop, disconnection, battery ------------------------------------

TEST_F(Scan, ThousandAndFirstPdfPageIsNotSaved)
{
    std::string sheets = "[";
    // Builds 1001 one-page sheets, one more than the limit. The comma is written before each sheet
    // except the first, which keeps the list valid JSON.
    for (int i = 0; i < 1001; ++i)
        sheets += std::string(i ? ", " : "") + "{\"front\": \"0102030405060708\"}";
    Start(kDesktop, sheets + "]");
    Run(OneSide(BaseRecord()));
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(115, q[0].messageId);
    EXPECT_EQ(2, q[0].kind);
    EXPECT_EQ(L"nelo_win_msg_11_006", q[0].help);
    EXPECT_EQ(L"PDFファイルの上限(1,000ページ)に達しました。", q[0].text);
    // Reaching the limit ends the job but costs no earlier page: the 1000 saved ones stay on disk
    // and are all queued.
    EXPECT_EQ(1000u, caller.Drain().size());
    EXPECT_EQ(1000u, ListFolder(temp + L"\\" + PdfFolder()).size());
    auto names = CommandNames(scanner);
    EXPECT_EQ("CancelScan", TailAfterSheets(names).at(0));
}

TEST_F(Scan, ThousandAndFirstPageOfAJpegFolderIsNotSaved)
{
    std::string sheets = "[";
    for (int i = 0; i < 1001; ++i)
        sheets += std::string(i ? ", " : "") + "{\"front\": \"0102030405060708\"}";
    ScanOptions o;
    o.fileFormat = 1;
    o.jpegTogether = 1;
    Start(kDesktop, sheets + "]", o);
    Run(OneSide(BaseRecord()));
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(119, q[0].messageId);
    EXPECT_EQ(2, q[0].kind);
    EXPECT_EQ(L"nelo_win_msg_11_016", q[0].help);
    EXPECT_EQ(1000u, caller.Drain().size());
    auto folders = ListFolder(save);
    // One folder only: page 1001 does not open a second one. This limit has a question of its own,
    // 119, where the PDF limit asks 115.
    ASSERT_EQ(1u, folders.size());
    EXPECT_EQ(1000u, ListFolder(save + L"\\" + folders[0]).size());
}

TEST_F(Scan, CancelThroughTheCallbackStopsBeforeThePageIsSaved)
{
    Start(kDesktop, HexSheets(4, 100, false));
    caller.onCheck = [](DWORD page) -> LONG { return page == 3 ? (LONG)0x80210008 : 0; };
    caller.answers = {3};
    Run(OneSide(BaseRecord()));
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(105, q[0].messageId);
    EXPECT_EQ(3, q[0].kind);
    EXPECT_EQ(L"nelo_win_msg_06_004", q[0].help);
    EXPECT_EQ(L"ファイルの受信をキャンセルしました。", q[0].text);   // from the library's string table
    // Answer 3 ends the queue with status 4, as it does after a multi-feed. The two pages saved
    // before the cancel are still in the queue.
    EXPECT_EQ(4, caller.queue.GetStatus());
    EXPECT_EQ(2u, caller.Drain().size());
    EXPECT_EQ(2u, ListFolder(temp + L"\\" + PdfFolder()).size());
    auto names = CommandNames(scanner);
    // Cancelled at once after the third read, and again at the end of the job.
    auto tail = TailAfterSheets(names);
    EXPECT_EQ((std::vector<std::string>{"CancelScan", "CancelScan", "EndJob"}), tail);
}

TEST_F(Scan, ConnectionDroppedMidPageEndsWithoutEndJob)
{
    Start(kDesktop, HexSheets(2, 20000, false), ScanOptions(), "");
    // The first Read is let through and the second is cut after 5000 of its 20000 bytes. Page 1 is
    // complete, and page 2 breaks off in the middle.
    Ctl().Call("tcp.fault", "{\"target\": \"Read\", \"kind\": \"drop_mid\", \"skip\": 1, \"bytes\": 5000}", scanner);
    HRESULT hr = Run(OneSide(BaseRecord()));
    // Either of two link error codes is accepted. The second is also the result of the reply
    // time-out in the busy-scanner test below.
    EXPECT_TRUE(hr == (HRESULT)0x80211001 || hr == (HRESULT)0x80211002) << std::hex << hr;
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(109, q[0].messageId);
    EXPECT_EQ(2, q[0].kind);
    EXPECT_EQ(L"nelo_win_msg_11_013", q[0].help);
    EXPECT_EQ(1u, caller.Drain().size());
    EXPECT_EQ(1u, ListFolder(temp + L"\\" + PdfFolder()).size());   // no partial page
    auto names = CommandNames(scanner);
    EXPECT_FALSE(Sent(TailAfterSheets(names), "EndJob"));
    // The link failure is followed by one more cancel.
    EXPECT_EQ("CancelScan", names.back());
}

TEST_F(Scan, MobileBatteryTemperatureStopsTheScan)
{
    ScanOptions o;
    o.continuousMobile = 1;
    // Byte 17 is what raises the battery question here. The scan stops after the first of two
    // sheets and, unlike the kind 2 failures in kQuestions, still closes the job with EndJob.
    Start(kMobile, HexSheets(2, 100, false), o, "\"hardware_bytes\": {\"17\": 32, \"18\": 100}");
    ScanSettingsRecord r = OneSide(BaseRecord());
    SetRecord(&r, 5, 1);
    Run(r);
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(121, q[0].messageId);
    EXPECT_EQ(2, q[0].kind);
    EXPECT_EQ(L"msg_vt_battery_unusual", q[0].help);
    EXPECT_TRUE(caller.info.m_bPowerOffMessage);
    EXPECT_EQ(1u, caller.Drain().size());
    EXPECT_EQ((std::vector<std::string>{"CancelScan", "EndJob"}), TailAfterSheets(CommandNames(scanner)));
}

TEST_F(Scan, StopFlagEndsABusyScannerWait)
{
    Start(kDesktop, HexSheets(1, 100, false));
    // The count is far more than the wait can use up in 400 ms, so the busy replies do not run out
    // and the stop flag is what ends the scan.
    Ctl().Call("tcp.fault", "{\"target\": \"Read\", \"kind\": \"busy\", \"count\": 100000}", scanner);
    // Run blocks this thread, so the flag has to be set from another one. The lambda uses the
    // fixture, so the thread must be joined before the test returns.
    std::thread stopper([this] {
        Sleep(400);
        caller.info.m_bStop = TRUE;
    });
    Run(OneSide(BaseRecord()));
    stopper.join();
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(120, q[0].messageId);
    EXPECT_EQ(L"nelo_win_msg_11_009", q[0].help);
    EXPECT_FALSE(Sent(TailAfterSheets(CommandNames(scanner)), "EndJob"));
    // Asked again with a pause between, not in a tight loop.
    size_t reads = Commands(scanner, "Read").size();
    // More than two reads show that the scanner was asked again; fewer than 100 in about 400 ms
    // show that there is a pause between them.
    EXPECT_GT(reads, 2u);
    EXPECT_LT(reads, 100u);
}

// The reply time-out bounds the busy wait: a clock whose ticks run a
// thousand times faster ends it at once.
TEST_F(Scan, BusyScannerIsAskedAgainOnlyUntilTheReplyTimeOut)
{
    static ULONGLONG s_start;
    // Set on its own line, since a static initialiser would run only once and a repeated test
    // would keep the old start.
    s_start = GetTickCount64();
    // The ticks begin at the real value and then run a thousand times as fast: 30 ms of real time
    // count as 30 seconds. Sleep stays real, so the time-out passes after very few repeats.
    CMN_CLOCK_HOOKS hooks = {[]() -> ULONGLONG { return s_start + (GetTickCount64() - s_start) * 1000; },
                             [](SYSTEMTIME* p) { GetLocalTime(p); }, [](DWORD ms) { Sleep(ms); }};
    CmnSeamSetClock(&hooks);
    Start(kDesktop, HexSheets(1, 100, false));
    Ctl().Call("tcp.fault", "{\"target\": \"Read\", \"kind\": \"busy\", \"count\": 100000}", scanner);
    // The wait ends by itself with the time-out code and question 109, whereas the stop flag in
    // the test above leads to question 120.
    EXPECT_EQ((HRESULT)0x80211002, Run(OneSide(BaseRecord())));
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(109, q[0].messageId);
}

TEST_F(Scan, BusyRepliesAndRepliesWithOtherIdsLoseNoChunk)
{
    // Three busy replies to the first page, then two replies with other ids
    // to the second.
    Start(kDesktop, HexSheets(2, 3000, false));
    Ctl().Call("tcp.fault", "{\"target\": \"Read\", \"kind\": \"busy\", \"count\": 3}", scanner);
    Ctl().Call("tcp.fault", "{\"target\": \"Read\", \"kind\": \"wrong_ids\", \"count\": 2, \"skip\": 1}", scanner);
    ASSERT_EQ(0, Run(OneSide(BaseRecord())));
    EXPECT_TRUE(caller.Questions().empty());
    auto raws = caller.Drain();
    ASSERT_EQ(2u, raws.size());
    // These are simplex sheets, so the second page has seed 3. Comparing all 3000 bytes would show
    // a chunk that was lost, doubled or taken from the wrong reply.
    EXPECT_EQ(HexBytes(3000, 1), ReadFileBytes(raws[0]->GetFullPath().GetString()));
    EXPECT_EQ(HexBytes(3000, 3), ReadFileBytes(raws[1]->GetFullPath().GetString()));
    // Every Read asked for sequence 0 of its side: the dropped replies were asked again.
    for (auto& rd : Commands(scanner, "Read"))
        EXPECT_EQ(0, rd.bytes[48 + 11]);
}

TEST_F(Scan, RepliesThatKeepCarryingOtherIdsAreATransferError)
{
    Start(kDesktop, HexSheets(2, 300, false));
    // 50 wrong replies are more than the retries can use up, so the second page cannot succeed.
    // The first Read is skipped and gives one good page.
    Ctl().Call("tcp.fault", "{\"target\": \"Read\", \"kind\": \"wrong_ids\", \"count\": 50, \"skip\": 1}", scanner);
    EXPECT_EQ((HRESULT)0x8021003F, Run(OneSide(BaseRecord())));
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(112, q[0].messageId);
    EXPECT_EQ(1u, caller.Drain().size());
    EXPECT_EQ(1u + 6u, Commands(scanner, "Read").size());   // one good, then the first try and five more
}

TEST_F(Scan, SheetWhoseBackSideJamsIsNotHandedOverAndLeavesNoPage)
{
    // The back of sheet 2 fails after its front has been read, so there is already a page of that
    // sheet to take back. Sheet 3 is not reached because of answer 4.
    Start(kDesktop, HexSheets(3, 200, true, "\"fail\": {\"side\": \"back\", \"sense\": \"jam\"}", 2));
    caller.answers = {4};
    Run(BaseRecord());
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(102, q[0].messageId);
    // Sheet 1 only: fed again, sheet 2 would otherwise be in the document twice.
    auto raws = caller.Drain();
    auto files = ListFolder(temp + L"\\" + PdfFolder());
    ASSERT_EQ(2u, raws.size());
    ASSERT_EQ(2u, files.size());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(files[i], raws[i]->m_strFileName.GetString());
        EXPECT_EQ(HexBytes(200, static_cast<unsigned>(i + 1)),
                  ReadFileBytes(temp + L"\\" + PdfFolder() + L"\\" + files[i])) << i;
    }
}

TEST_F(Scan, FullDiskDeletesThePartialPageAndSaysSo)
{
    // The small volume comes from the environment. Without it the test is skipped, since a full
    // disk in the middle of a page cannot be produced here.
    std::string small = Env("QOR_SCAN_SMALL_DISK");
    if (small.empty())
        GTEST_SKIP() << "no small volume on this machine";
    std::wstring smallTemp = WinPath(small) + L"\\" + Widen(::testing::UnitTest::GetInstance()->current_test_info()->name());
    CreateDirectoryW(smallTemp.c_str(), nullptr);
    // Replaces the temporary folder that SetUp chose. It has to come before Run, so that the page
    // files land on the small volume.
    SetTemp(smallTemp);
    Start(kDesktop, HexSheets(4, 100000, false));
    EXPECT_EQ((HRESULT)0x80210040, Run(OneSide(BaseRecord())));
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(114, q[0].messageId);
    EXPECT_EQ(L"nelo_win_msg_04_003", q[0].help);
    auto raws = caller.Drain();
    std::wstring folder;
    for (auto& e : ListFolder(smallTemp))
        folder = e;
    auto files = ListFolder(smallTemp + L"\\" + folder);
    ASSERT_EQ(raws.size(), files.size());   // every file on the disk is a whole, queued page
    // Two of the four pages of 100000 bytes fit. The volume must therefore have room for two whole
    // pages but not for a third; another size would change this count.
    EXPECT_EQ(2u, files.size());
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(100000u, ReadFileBytes(smallTemp + L"\\" + folder + L"\\" + files[i]).size());
    // This folder lies outside the one SetUp clears, and files left in it would take space away
    // from the next run.
    RemoveTree(smallTemp);
}

TEST_F(Scan, FullSaveFolderIsRefusedBeforeTheJob)
{
    Start(kDesktop, HexSheets(1, 100, false));
    // Simulates a nearly full disk through the library's seam. Error code and question are those
    // of the disk that fills during a scan, but here StartJob is not sent.
    CmnSeamSetDiskFreeSpace(50.0);
    EXPECT_EQ((HRESULT)0x80210040, Run(OneSide(BaseRecord())));
    CmnSeamSetDiskFreeSpace(-1);
    auto q = caller.Questions();
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(114, q[0].messageId);
    EXPECT_FALSE(Sent(CommandNames(scanner), "StartJob"));
}

// ---- refused before any command ------------------------------------------------------

TEST_F(Scan, JpegInBlackAndWhiteIsRefused)
{
    ScanOptions o;
    o.fileFormat = 1;
    Start(kDesktop, HexSheets(1, 100, false), o);
    ScanSettingsRecord r = BaseRecord();
    SetRecord(&r, 19, 3);
    // The value is E_INVALIDARG. The refusal asks no question: the one callback is the end
    // message, code 3, and the queue is closed so that a reader does not go on waiting for pages.
    EXPECT_EQ((HRESULT)0x80070057, Run(r));
    EXPECT_TRUE(CommandNames(scanner).empty());
    EXPECT_TRUE(ListFolder(save).empty());
    EXPECT_TRUE(caller.queue.IsEnd());
    EXPECT_EQ((std::vector<DWORD>{3}), Codes());
}

TEST_F(Scan, TypedNameThatIsNoFileNameIsRefused)
{
    // One name for each rule: a path that climbs out of the folder, a reserved device name, a
    // colon, which Windows reads as a drive or stream separator, and a final dot, which Windows
    // strips from file names.
    const wchar_t* names[] = {L"..\\..\\evil", L"CON", L"a:b", L"name."};
    for (const wchar_t* name : names) {
        ScanOptions o;
        o.fileFormat = 1;
        o.directName = 1;
        o.name = name;
        // Start reserves a new device each time round, so the previous one is released first.
        // Clearing created before Start keeps TearDown from releasing the old device a second time
        // if the new reservation fails.
        if (created)
            VtCtlReleaseDeviceExN(&dev, 1);
        created = false;
        Start(kDesktop, HexSheets(1, 100, false), o);
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_NAME), Run(OneSide(BaseRecord()))) << Narrow(name);
        // Start clears the capture on each pass, so this holds for the current name alone.
        EXPECT_TRUE(CommandNames(scanner).empty());
        EXPECT_TRUE(ListFolder(save).empty());
        EXPECT_TRUE(ListFolder(dir).size() == 3u);   // save, temp, cfg: nothing above the save folder
    }
}

TEST_F(Scan, TypedNameIsTheJpegFileName)
{
    ScanOptions o;
    o.fileFormat = 1;
    o.directName = 1;
    o.name = L"請求書";
    Start(kDesktop, HexSheets(2, 100, false), o);
    ASSERT_EQ(0, Run(OneSide(BaseRecord())));
    auto files = ListFolder(save);
    ASSERT_EQ(2u, files.size());
    // The first page takes the typed name as it is. For the second that name is in use, so it gets
    // _001, by the same rule as the names made from the clock.
    EXPECT_EQ(L"請求書.jpg", files[0]);
    EXPECT_EQ(L"請求書_001.jpg", files[1]);
}

}  // namespace
