// The scan service's pure parts: the set-parameters blocks for every colour
// mode, paper size and model rule (exact bytes, as a table), long paper,
// the tone-table block, and the page file names and the name check.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "scanctl/ScanNames.h"
#include "scanctl/ScanParams.h"

namespace {

using Bytes = std::vector<unsigned char>;

// "00 03 80 ..." with blanks anywhere; "z14" stands for 14 zero bytes.
Bytes Hex(const std::string& text)
{
    // A z run ends at the first character that is not a digit, so "z14 30" is 14 zero bytes and
    // then 0x30, while "z1430" would be 1430 zeros. A z without a number makes std::stoi throw.
    // Other bytes must be written with two digits, because the index advances by two.
    Bytes out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
        } else if (text[i] == 'z') {
            size_t j = i + 1;
            while (j < text.size() && isdigit((unsigned char)text[j]))
                ++j;
            out.insert(out.end(), std::stoi(text.substr(i + 1, j - i - 1)), 0);
            i = j;
        } else {
            out.push_back((unsigned char)std::stoul(text.substr(i, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// Each byte becomes two digits and a blank, so the text ends with a blank and literals compared
// with it must too. The buffer of 4 holds exactly those three characters and the terminator.
std::string ToHex(const unsigned char* p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02x ", p[i]);
        s += b;
    }
    return s;
}

// The cases fill this by position, so the order of the members is part of the table: changing it
// would silently shift values between settings, as they are all int.
struct Settings {
    int color, xres, yres, paper, compression, density, oneSide, blank, multiFeed, bleed;
};

// The field constants count from 1, hence the - 1 at each index. Fields without a setting are
// zeroed first, and f must have room for SCANREC_FIELDS entries.
void Fill(const Settings& s, DWORD* f)
{
    for (int i = 0; i < SCANREC_FIELDS; ++i)
        f[i] = 0;
    f[SCANREC_COLOR_MODE - 1] = s.color;
    f[SCANREC_X_RESOLUTION - 1] = s.xres;
    f[SCANREC_Y_RESOLUTION - 1] = s.yres;
    f[SCANREC_PAPER_SIZE - 1] = s.paper;
    f[SCANREC_COMPRESSION - 1] = s.compression;
    f[SCANREC_BW_DENSITY - 1] = s.density;
    f[SCANREC_ONE_SIDE - 1] = s.oneSide;
    f[SCANREC_BLANK_REMOVAL - 1] = s.blank;
    f[SCANREC_MULTIFEED - 1] = s.multiFeed;
    f[SCANREC_BLEED_THROUGH - 1] = s.bleed;
}

// The total is the 32 byte block plus its windows: 32 + 48 = 0x50, or 32 + 96 = 0x80 for automatic
// colour, which needs two windows. Resolutions stand high byte first, so 300 reads 01 2c and 200
// reads 00 c8. In colour and grey windows compression 1 to 5 appears as 0d down to 09; level 7 is
// flagged as invalid and written as 0d, like level 1.
struct ParamCase {
    const char* name;
    Settings settings;
    ScanModelInfo model;
    DWORD total;
    const char* scanParam;   // 32 bytes
    const char* windows;     // 48 or 96 bytes
    BOOL invalidPaper;
    BOOL invalidQuality;
};

// Window tail after Length: Gamma 4, Brightness/Contrast/Shadow 0,
// Highlight/Unsharp/sRGB 1, then Double Resolution, Threshold, Auto Binary,
// Binary Density, 19 zero bytes.
const ParamCase kCases[] = {
    {"desktop colour 300 dpi A4 duplex",
     {1, 300, 300, 1, 3, 6, 0, 0, 0, 0}, {FALSE, FALSE, FALSE}, 0x50,
     "00 03 00 00 80 00 c0 80 80 c8 80 80 80 00 00 00 00 z14 30",
     "00 10 01 2c 01 2c 05 82 0b 00 00 00 26 d0 00 00 36 d0 04 00 00 00 01 01 01 00 00 00 00 z19",
     FALSE, FALSE},
    {"desktop automatic colour, automatic paper, all options, level 7",
     {0, 0, 0, 32769, 7, 6, 1, 1, 1, 1}, {FALSE, FALSE, FALSE}, 0x80,
     "00 01 01 01 d0 01 c1 c1 e0 c8 a0 c0 80 00 00 00 00 z14 30",
     "00 10 00 00 00 00 05 82 0d 00 00 00 28 d0 00 00 45 a4 04 00 00 00 01 01 01 00 00 00 00 z19"
     " 01 10 00 00 00 00 02 82 0d 00 00 00 28 d0 00 00 45 a4 04 00 00 00 01 01 01 00 00 00 00 z19",
     FALSE, TRUE},
    {"desktop grey Legal level 5, multi-feed",
     {2, 200, 200, 4, 5, 6, 0, 0, 1, 0}, {FALSE, FALSE, FALSE}, 0x50,
     "00 03 00 00 d0 00 c1 80 80 c8 80 80 80 00 00 00 00 z14 30",
     "00 10 00 c8 00 c8 02 82 09 00 00 00 27 e0 00 00 41 a0 04 00 00 00 01 01 01 00 00 00 00 z19",
     FALSE, FALSE},
    {"desktop black and white business card density 11",
     {3, 300, 300, 53, 1, 11, 0, 0, 0, 0}, {FALSE, FALSE, FALSE}, 0x50,
     "00 03 00 02 80 00 c0 80 80 c8 80 80 80 00 00 00 00 z14 30",
     "00 40 01 2c 01 2c 00 03 00 00 00 00 28 d0 00 00 12 74 04 00 00 00 01 01 01 01 00 00 0b z19",
     FALSE, FALSE},
    {"mobile grey business card, continuous, multi-feed ignored",
     {2, 200, 200, 53, 1, 6, 0, 0, 1, 0}, {TRUE, FALSE, TRUE}, 0x50,
     "00 03 00 02 80 00 c1 80 80 c8 80 80 80 00 00 00 00 z14 30",
     "00 10 00 c8 00 c8 02 82 0d 00 00 00 28 80 00 00 12 74 04 00 00 00 01 01 01 00 00 00 00 z19",
     FALSE, FALSE},
    {"mobile black and white automatic paper with long paper, one side",
     {3, 300, 300, 32769, 3, 6, 1, 0, 0, 0}, {TRUE, TRUE, FALSE}, 0x50,
     "00 01 01 01 80 01 80 80 80 c8 80 80 80 00 00 81 00 z14 30",
     "00 40 01 2c 01 2c 00 03 00 00 00 00 28 80 00 00 a5 43 04 00 00 00 01 01 01 01 00 00 06 z19",
     FALSE, FALSE},
    {"mobile colour automatic paper without long paper, bleed-through",
     {1, 300, 300, 32769, 2, 6, 0, 0, 0, 1}, {TRUE, FALSE, FALSE}, 0x50,
     "00 03 01 01 80 01 80 80 80 c8 80 c0 80 00 00 00 00 z14 30",
     "00 10 01 2c 01 2c 05 82 0c 00 00 00 28 80 00 00 45 a4 04 00 00 00 01 01 01 00 00 00 00 z19",
     FALSE, FALSE},
    {"mobile paper 0x7001 limited to the mobile width",
     {1, 150, 150, 28673, 4, 6, 0, 0, 0, 0}, {TRUE, FALSE, FALSE}, 0x50,
     "00 03 00 00 80 00 80 80 80 c8 80 80 80 00 00 00 00 z14 30",
     "00 10 00 96 00 96 05 82 0a 00 00 00 28 80 00 00 36 d0 04 00 00 00 01 01 01 00 00 00 00 z19",
     FALSE, FALSE},
    {"unknown paper code taken as A4",
     {1, 300, 300, 99, 3, 6, 0, 0, 0, 0}, {FALSE, FALSE, FALSE}, 0x50,
     "00 03 00 00 80 00 c0 80 80 c8 80 80 80 00 00 00 00 z14 30",
     "00 10 01 2c 01 2c 05 82 0b 00 00 00 26 d0 00 00 36 d0 04 00 00 00 01 01 01 00 00 00 00 z19",
     TRUE, FALSE},
};

TEST(ScanParameters, BlocksAreExactForEveryModeSizeAndModel)
{
    for (const ParamCase& c : kCases) {
        SCOPED_TRACE(c.name);
        DWORD fields[SCANREC_FIELDS];
        Fill(c.settings, fields);
        ScanParamBlocks b;
        ScanBuildParams(fields, c.model, &b);
        Bytes sp = Hex(c.scanParam), w = Hex(c.windows);
        ASSERT_EQ(32u, sp.size());
        // The two size checks guard the table itself: a byte missing from the hand-written hex
        // stops the case here instead of showing up as a confusing difference or a read past the
        // end of sp.
        ASSERT_EQ(c.total - 32, w.size());
        EXPECT_EQ(c.total, b.dwTotal);
        EXPECT_EQ(w.size(), b.dwWindowsLength);
        EXPECT_EQ(ToHex(sp.data(), 32), ToHex(b.abScanParam, 32));
        // The built side is printed with its own length, so a block that is too short or too long
        // fails as well as one with wrong bytes. Comparing text shows both byte rows in the
        // failure message.
        EXPECT_EQ(ToHex(w.data(), w.size()), ToHex(b.abWindows, b.dwWindowsLength));
        EXPECT_EQ(c.invalidPaper, b.bInvalidPaperSize);
        EXPECT_EQ(c.invalidQuality, b.bInvalidQuality);
    }
}

TEST(ScanParameters, LongPaperNeedsBothVendorBitsAndAutomaticSize)
{
    BYTE inquiry[112] = {};
    // 0x18 is 0x08 and 0x10 together. The later parts set each bit alone and expect a refusal, so
    // a test for "either bit" would fail. Paper 32769 is the automatic size and 1 is A4 in the
    // table above.
    inquiry[108] = 0x18;
    EXPECT_TRUE(ScanIsLongPaperAvailable(inquiry, 32769));
    EXPECT_FALSE(ScanIsLongPaperAvailable(inquiry, 1));
    inquiry[108] = 0x08;
    EXPECT_FALSE(ScanIsLongPaperAvailable(inquiry, 32769));
    inquiry[108] = 0x10;
    EXPECT_FALSE(ScanIsLongPaperAvailable(inquiry, 32769));
}

TEST(ScanParameters, ToneTableBlockTakesAtMost256Entries)
{
    // 300 entries exceed the 256 that fit. Values start at 1 so that a copied first entry differs
    // from an empty one.
    BYTE table[300];
    for (int i = 0; i < 300; ++i)
        table[i] = (BYTE)(i + 1);
    // 266 bytes are the 10 byte header plus 256 entries, so the last entry sits at index 265.
    BYTE block[266];
    ScanBuildTableBlock(table, sizeof table, block);
    EXPECT_EQ("00 00 10 00 01 00 01 00 00 00 ", ToHex(block, 10));
    EXPECT_EQ(1, block[10]);
    EXPECT_EQ(0, block[265]);   // entry 256 is (BYTE)256
    // The same block is used again without clearing it. Its fourth entry held 4 from the long
    // table and must now be 0, which shows that the builder clears what a short table does not
    // cover.
    ScanBuildTableBlock(table, 3, block);
    EXPECT_EQ("01 02 03 00 ", ToHex(block + 10, 4));
    EXPECT_EQ(0, block[265]);
    EXPECT_STREQ(L"RBT230.gmm", ScanGammaFileName(3));
    EXPECT_STREQ(L"RBT200.gmm", ScanGammaFileName(0));
    EXPECT_STREQ(L"RBT200.gmm", ScanGammaFileName(2));
}

TEST(ScanParameters, SizeLimitCountsThePageBeingSaved)
{
    // The limit itself is still allowed: (limit - 1000) + 1000 equals it and passes, while (limit
    // - 999) + 1000 is one over. The case with 0xFFFFFFFF needs a 64-bit sum; in 32 bits it would
    // wrap round to limit - 11 and look small enough.
    const ULONGLONG limit = 2147251520ull;
    EXPECT_FALSE(ScanSizeLimitReached(0, 1000, limit));
    EXPECT_FALSE(ScanSizeLimitReached(limit - 1000, 1000, limit));
    EXPECT_TRUE(ScanSizeLimitReached(limit - 999, 1000, limit));
    // Below the old 2^31 mark of the pages before, yet past the writer's limit.
    EXPECT_TRUE(ScanSizeLimitReached(limit - 10, 0xFFFFFFFFu, limit));
    // Here the pages already saved are past the limit by themselves (2147483648 against
    // 2147251520), so even a page of 0 bytes is refused.
    EXPECT_TRUE(ScanSizeLimitReached(0x80000000ull, 0, limit));
}

TEST(ScanNames, BaseNameFollowsTheNamingRule)
{
    // Single digit values make the padding visible: January must come out as 01, or names would
    // differ in length and sort out of order.
    SYSTEMTIME st = {};
    st.wYear = 2024;
    st.wMonth = 1;
    st.wDay = 2;
    st.wHour = 3;
    st.wMinute = 4;
    st.wSecond = 5;
    // With FALSE the typed text "x" is ignored and the pattern number decides; a number without a
    // pattern of its own, such as 7, gives the same result as 2. With TRUE the typed text is taken
    // as it is, whatever the pattern.
    EXPECT_STREQ(L"2024年01月02日03時04分05秒", ScanBaseName(FALSE, L"x", 0, st));
    EXPECT_STREQ(L"2024-01-02-03-04-05", ScanBaseName(FALSE, L"x", 1, st));
    EXPECT_STREQ(L"20240102030405", ScanBaseName(FALSE, L"x", 2, st));
    EXPECT_STREQ(L"20240102030405", ScanBaseName(FALSE, L"x", 7, st));
    EXPECT_STREQ(L"請求書", ScanBaseName(TRUE, L"請求書", 0, st));
    EXPECT_STREQ(L"20240102030405", ScanTimeStampText(st));
    EXPECT_STREQ(L"NELO20240102030405", ScanPdfFolderName(st));
    EXPECT_STREQ(L".tiff", ScanPageExtension(TRUE, TRUE));
    EXPECT_STREQ(L".jpg", ScanPageExtension(TRUE, FALSE));
    EXPECT_STREQ(L".jpg", ScanPageExtension(FALSE, FALSE));
}

TEST(ScanNames, TypedNameIsCheckedBeforeItBecomesAPath)
{
    // Device names are refused in upper or lower case and also with an extension or a blank before
    // it, since Windows can treat "Nul.txt" as the device. CONSOLE, COM0 and LPT10 merely begin
    // like one and stay allowed. A final dot or blank is refused because Windows drops it, so the
    // file would get another name than the one typed.
    struct { const wchar_t* name; BOOL ok; } cases[] = {
        {L"請求書 2024", TRUE}, {L"a.b", TRUE}, {L"CONSOLE", TRUE}, {L"COM0", TRUE}, {L"LPT10", TRUE},
        {L"", FALSE}, {L"..\\..\\Windows\\x", FALSE}, {L"a/b", FALSE}, {L"C:x", FALSE}, {L"a*", FALSE},
        {L"a?", FALSE}, {L"\"q\"", FALSE}, {L"<a>", FALSE}, {L"a|b", FALSE}, {L"tab\there", FALSE},
        {L"..", FALSE}, {L".", FALSE}, {L"name.", FALSE}, {L"name ", FALSE},
        {L"CON", FALSE}, {L"con", FALSE}, {L"Nul.txt", FALSE}, {L"AUX .pdf", FALSE}, {L"prn", FALSE},
        {L"COM1", FALSE}, {L"com9.jpg", FALSE}, {L"LPT3", FALSE},
    };
    int i = 0;
    for (auto& c : cases)
        EXPECT_EQ(c.ok, ScanIsValidName(c.name)) << "case " << i++;
    // Each character here is acceptable, so only the length can cause the refusal: MAX_PATH counts
    // the terminator, and a name of that many characters leaves no room for it or for a folder.
    std::wstring longName(MAX_PATH, L'a');
    EXPECT_FALSE(ScanIsValidName(longName.c_str()));
}

}  // namespace
