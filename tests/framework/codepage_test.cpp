// The arguments each code page is converted with, and conversions that keep
// going on a UTF-8 system code page. Wine accepts any flags for UTF-8, so the
// arguments are checked as a table against what Windows accepts.
#include <gtest/gtest.h>
#include "framework/CodePage.h"

namespace {

struct ArgsCase {
    UINT nCodePage;
    UINT nAnsi;
    UINT nResolved;
    DWORD dwFlags;
    const char* pszDefault;
    bool bUsedDefault;
    bool bBestFit = false;
};

}  // namespace

TEST(CodePage, ArgumentsFollowTheResolvedCodePage)
{
    const ArgsCase cases[] = {
        // The ANSI code page is resolved before the arguments are chosen.
        {CP_ACP, 932, 932, WC_NO_BEST_FIT_CHARS, "?", true},
        {CP_ACP, 1252, 1252, WC_NO_BEST_FIT_CHARS, "?", true},
        {CP_ACP, CP_UTF8, CP_UTF8, WC_ERR_INVALID_CHARS, nullptr, false},
        {CP_THREAD_ACP, CP_UTF8, CP_UTF8, WC_ERR_INVALID_CHARS, nullptr, false},
        // UTF-8 and GB18030: only WC_ERR_INVALID_CHARS, never a default character.
        {CP_UTF8, 932, CP_UTF8, WC_ERR_INVALID_CHARS, nullptr, false},
        {54936, 932, 54936, WC_ERR_INVALID_CHARS, nullptr, false},
        // Pages that take no flags at all.
        {CP_UTF7, 1252, CP_UTF7, 0, nullptr, false},
        {50220, 932, 50220, 0, nullptr, false},
        {50222, 932, 50222, 0, nullptr, false},
        {52936, 936, 52936, 0, nullptr, false},
        {57002, 1252, 57002, 0, nullptr, false},
        {57011, 1252, 57011, 0, nullptr, false},
        {42, 1252, 42, 0, nullptr, false},
        // Other single- and double-byte pages given by number.
        {932, CP_UTF8, 932, WC_NO_BEST_FIT_CHARS, "?", true},
        {1251, CP_UTF8, 1251, WC_NO_BEST_FIT_CHARS, "?", true},
        // Best fit allowed: the page's own default character; UTF-8 still takes none.
        {CP_ACP, 932, 932, 0, nullptr, true, true},
        {CP_ACP, CP_UTF8, CP_UTF8, WC_ERR_INVALID_CHARS, nullptr, false, true},
        {50220, 932, 50220, 0, nullptr, false, true},
    };
    for (const ArgsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.nCodePage << ", ANSI " << c.nAnsi
                                          << (c.bBestFit ? ", best fit" : ""));
        const QorNarrowArgs a = QorNarrowArgsFor(c.nCodePage, c.nAnsi, c.bBestFit);
        EXPECT_EQ(c.nResolved, a.nCodePage);
        EXPECT_EQ(c.dwFlags, a.dwFlags);
        if (c.pszDefault) {
            ASSERT_NE(nullptr, a.pszDefault);
            EXPECT_STREQ(c.pszDefault, a.pszDefault);
        } else {
            EXPECT_EQ(nullptr, a.pszDefault);
        }
        EXPECT_EQ(c.bUsedDefault, a.bUsedDefault);
    }
}

TEST(CodePage, Utf8KeepsEveryCharacterAndMarksOnlyUnpairedSurrogatesLost)
{
    std::string out;
    bool bLost = true;
    ASSERT_TRUE(QorWideToNarrow(L"文書 é\U0001F600.pdf", -1, CP_UTF8, &out, &bLost));
    EXPECT_FALSE(bLost);
    EXPECT_EQ("\xE6\x96\x87\xE6\x9B\xB8 \xC3\xA9\xF0\x9F\x98\x80.pdf", out);
    std::wstring back;
    ASSERT_TRUE(QorNarrowToWide(out.c_str(), -1, CP_UTF8, &back));
    EXPECT_EQ(std::wstring(L"文書 é\U0001F600.pdf"), back);

    const wchar_t lone[] = {L'a', 0xD800, L'b', 0xDC01, 0};
    ASSERT_TRUE(QorWideToNarrow(lone, -1, CP_UTF8, &out, &bLost));
    EXPECT_TRUE(bLost);
    EXPECT_EQ("a?b?", out);

    // A character 1252 lacks becomes "?" and is reported.
    ASSERT_TRUE(QorWideToNarrow(L"a文", -1, 1252, &out, &bLost));
    EXPECT_TRUE(bLost);
    EXPECT_EQ("a?", out);
    // Empty and null texts convert to empty texts without failing.
    EXPECT_TRUE(QorWideToNarrow(L"", -1, CP_UTF8, &out, &bLost));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(QorWideToNarrow(nullptr, -1, CP_UTF8, &out, &bLost));
}

TEST(CodePage, CharacterLengthsDoNotSplitAUtf8OrDoubleByteCharacter)
{
    const char utf8[] = "a\xC3\xA9\xE6\x96\x87\xF0\x9F\x98\x80";
    EXPECT_EQ(1, QorNarrowCharBytes(CP_UTF8, utf8, 10));
    EXPECT_EQ(2, QorNarrowCharBytes(CP_UTF8, utf8 + 1, 9));
    EXPECT_EQ(3, QorNarrowCharBytes(CP_UTF8, utf8 + 3, 7));
    EXPECT_EQ(4, QorNarrowCharBytes(CP_UTF8, utf8 + 6, 4));
    EXPECT_EQ(2, QorNarrowCharBytes(932, "\x95\xB6", 2));
    EXPECT_EQ(1, QorNarrowCharBytes(1252, "\xE9", 1));
}
