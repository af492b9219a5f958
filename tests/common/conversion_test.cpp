// Conversions between wide text, the ANSI code page and UTF-8.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include "common/QorNeloCommon.h"

namespace {
// True when every character of w has a form in the ANSI code page.
bool InAnsi(const wchar_t* w)
{
    BOOL lost = FALSE;
    char buf[64];
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w, -1, buf, sizeof(buf), nullptr, &lost);
    return !lost;
}

std::string Narrow(const wchar_t* w)
{
    char* p = CmnCStringToChar(w);
    std::string s(p);
    delete[] p;
    return s;
}
}  // namespace

TEST(Conversion, AnsiRoundTripKeepsWhatTheCodePageHolds)
{
    // Characters of Western and of Japanese code pages; each either survives or becomes "?".
    const wchar_t* samples[] = {L"Scan 2024-01-02.pdf", L"café ü", L"受信ファイル", L"ﾊﾝｶｸ"};
    for (const wchar_t* w : samples) {
        std::string ansi = Narrow(w);
        CString back(ansi.c_str());
        if (InAnsi(w)) {
            EXPECT_STREQ(w, back) << "code page " << GetACP();
        } else {
            EXPECT_NE(std::string::npos, ansi.find('?')) << "code page " << GetACP();
            EXPECT_EQ(static_cast<int>(wcslen(w)), back.GetLength());
        }
    }
}

TEST(Conversion, CharactersWithoutAnsiFormBecomeQuestionMarksNotLookAlikes)
{
    // U+0101 and U+FF21 have "best fit" look-alikes (a, A) in many code pages; a file-name
    // check relies on seeing "?" instead. Thai and an emoji exist in neither code page.
    struct { const wchar_t* wide; } cases[] = {{L"x\u0101y"}, {L"\u0E01"}, {L"\U0001F600"}};
    for (auto& c : cases) {
        if (InAnsi(c.wide))
            continue;
        std::string ansi = Narrow(c.wide);
        EXPECT_NE(std::string::npos, ansi.find('?')) << ansi;
        EXPECT_EQ(std::string::npos, ansi.find('a'));
        EXPECT_TRUE(CmnFindOneOfChars(CString(ansi.c_str()), L"?"));
    }
}

TEST(Conversion, BufferFormIsCutAndAlwaysTerminated)
{
    char buf[5];
    memset(buf, 'X', sizeof(buf));
    EXPECT_EQ(buf, CmnCStringToChar(L"abcdefgh", buf, sizeof(buf)));
    EXPECT_STREQ("abcd", buf);

    char big[260];
    CmnCStringToChar(L"C:\\Scan\\file.pdf", big);
    EXPECT_STREQ("C:\\Scan\\file.pdf", big);
    CmnCStringToChar(L"", big, sizeof(big));
    EXPECT_STREQ("", big);
    char* p = CmnCStringToChar(nullptr);
    EXPECT_STREQ("", p);
    delete[] p;
}

TEST(Conversion, Utf8BothWays)
{
    // ANSI -> UTF-8
    std::string ansi = Narrow(L"ab\u00e9");   // é is in 1252, "?" elsewhere
    char* utf8 = UnicodeToUTF8(ansi.c_str());
    if (InAnsi(L"\u00e9"))
        EXPECT_STREQ("ab\xC3\xA9", utf8);
    else
        EXPECT_STREQ("ab?", utf8);
    delete[] utf8;

    // UTF-8 -> ANSI, kept by the library
    const char* u8 = "\xE5\x8F\x97\xE4\xBF\xA1 abc";   // 受信 abc
    CString got(UTF8Convert(u8, 65001, 0));
    if (InAnsi(L"受信"))
        EXPECT_STREQ(L"受信 abc", got);
    else
        EXPECT_STREQ(L"?? abc", got);

    // Broken UTF-8 gives "?" and no crash; empty and null give empty text.
    CString broken(UTF8Convert("a\xFF\xFE" "b", 65001, 0));
    EXPECT_EQ(L'a', broken[0]);
    EXPECT_EQ(L'b', broken[broken.GetLength() - 1]);
    EXPECT_NE(-1, broken.Find(L'?'));
    EXPECT_STREQ("", UTF8Convert("", 65001, 0));
    EXPECT_STREQ("", UTF8Convert(nullptr, 65001, 0));
}

TEST(Conversion, Utf8ConvertResultBelongsToTheCallingThread)
{
    char* mine = UTF8Convert("main", 65001, 0);
    std::string other;
    std::thread t([&] { other = UTF8Convert("worker", 65001, 0); });
    t.join();
    EXPECT_STREQ("main", mine);
    EXPECT_EQ("worker", other);
}

TEST(Conversion, CharacterSearches)
{
    struct { const wchar_t* text; const wchar_t* set; int hit; } finds[] = {
        {L"name?.pdf", L"\\/:*?\"<>|", 1}, {L"name.pdf", L"\\/:*?\"<>|", 0}, {L"", L"?", 0}, {L"abc", L"", 0}};
    for (auto& f : finds)
        EXPECT_EQ(f.hit != 0, CmnFindOneOfChars(f.text, f.set) != 0) << f.text;
    EXPECT_EQ(7, CmnReverseFindChar(L"C:\\scan\\a.pdf", L'\\'));
    EXPECT_EQ(-1, CmnReverseFindChar(L"a.pdf", L'\\'));
    EXPECT_EQ(-1, CmnReverseFindChar(nullptr, L'\\'));
}

TEST(Texts, SizeAndDate)
{
    struct { LONGLONG size; const wchar_t* text; } sizes[] = {
        {0, L"0 KB"}, {1, L"1 KB"}, {1024, L"1 KB"}, {1025, L"2 KB"}, {1048575, L"1024 KB"},
        {1048576, L"1.0 MB"}, {5 * 1048576LL + 524288, L"5.5 MB"}, {3LL << 30, L"3.00 GB"}, {-5, L"0 KB"}};
    for (auto& s : sizes) {
        wchar_t buf[64];
        EXPECT_STREQ(s.text, CmnGetSelectFileSize(buf, s.size)) << s.size;
    }
    SYSTEMTIME st = {2024, 1, 2, 2, 3, 4, 5, 0};
    wchar_t buf[520];
    EXPECT_STREQ(L"2024/01/02 03:04", CmnFormatDateTime(&st, buf));
}

TEST(Conversion, DoubleByteCharactersAreNeverCutInHalf)
{
    if (GetACP() != 932)
        GTEST_SKIP() << "needs the Japanese code page (run as common_test_cp932)";
    const std::wstring text = L"a受信ﾌｧｲﾙb";   // 1 + 2×2 + 4×1 + 1 bytes
    for (int cb = 1; cb <= 12; ++cb) {
        char buf[16];
        memset(buf, 'X', sizeof(buf));
        CmnCStringToChar(text.c_str(), buf, cb);
        ASSERT_LT(strlen(buf), static_cast<size_t>(cb));
        std::wstring back(CString(buf).GetString());
        EXPECT_EQ(text.substr(0, back.size()), back) << "buffer of " << cb;
        EXPECT_GE(strlen(buf) + 2, static_cast<size_t>(cb > 10 ? 10 : cb)) << "no more than one byte left unused";
    }
}
