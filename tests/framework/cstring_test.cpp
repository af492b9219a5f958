// CString behaviour the programs rely on.
#include <gtest/gtest.h>
#include "framework/CString.h"

// Pins down what callers may expect of the string class: which characters trimming removes, how
// formatting mixes wide and narrow inserts, how odd positions and counts are handled, and how
// direct buffer access settles the length. Cases tied to an ANSI code page compare themselves with
// GetACP and are skipped elsewhere. The string table checks need the test module to hold string
// 100 and to have no string 9999.
TEST(CString, TrimWithoutArgumentRemovesAllWhiteSpaceButTrimOfSpaceOnlySpaces)
{
    CString all(L" \t\r\n名前\u3000 ");
    all.Trim();
    EXPECT_STREQ(L"名前", all);

    // Callers that must remove only U+0020 pass it explicitly.
    CString spaces(L"  \t名前\u3000  ");
    spaces.Trim(L' ');
    EXPECT_STREQ(L"\t名前\u3000", spaces);

    CString onlySpaces(L"     ");
    onlySpaces.Trim(L' ');
    EXPECT_TRUE(onlySpaces.IsEmpty());

    CString set(L"xxabcyx");
    // The argument is a set of characters, not a suffix: "xxabcyx" becomes "abcyx", and then both
    // x and y are taken off the right end. The calls chain because each works on the string
    // itself.
    set.TrimLeft(L"x").TrimRight(L"xy");
    EXPECT_STREQ(L"abc", set);
}

TEST(CString, FormatTakesWideAndNarrowInserts)
{
    CString s;
    // In this wide format %s and %ls take wide text, while %S and %hs take narrow text. The width
    // in %05.1f counts the point, so 3.14159 gives 003.1.
    s.Format(L"%s|%S|%hs|%d|%05.1f|%I64d|%lld|%ls", L"広い", "narrow", "hs", -42, 3.14159, 1LL << 40,
             -(1LL << 35), L"ls");
    EXPECT_STREQ(L"広い|narrow|hs|-42|003.1|1099511627776|-34359738368|ls", s);

    // Output longer than any fixed buffer
    CString big(L'x', 5000);
    s.Format(L"[%s]", big.GetString());
    EXPECT_EQ(5002, s.GetLength());

    // The string itself as an argument
    s = L"abc";
    // The arguments point into the buffer of the string being written, so the result has to be
    // complete before the old text is released or overwritten.
    s.Format(L"%s-%s", s.GetString(), s.GetString());
    EXPECT_STREQ(L"abc-abc", s);
    s.AppendFormat(L"+%d", 7);
    EXPECT_STREQ(L"abc-abc+7", s);

    // CString arguments as they are, the way programs pass them
    CString name(L"見積書"), folder(L"C:\\Scan");
    const CString& ref = folder;
    s.Format(L"%s\\%s.pdf", ref, name);
    EXPECT_STREQ(L"C:\\Scan\\見積書.pdf", s);
    s.AppendFormat(L" (%s)", CString(L"tmp"));
    EXPECT_STREQ(L"C:\\Scan\\見積書.pdf (tmp)", s);
    s.Format(L"%s", s);
    EXPECT_STREQ(L"C:\\Scan\\見積書.pdf (tmp)", s);
    // The unsigned id selects the overload that loads its format from the string table. String 100
    // contains %ld, hence the long argument.
    s.Format(100u, 12L);   // format from the string table
    EXPECT_STREQ(L"ファイルを受信中... 12ページ目", s);
}

// Narrow inserts are read in the ANSI code page like CString(const char*);
// the run under code page 932 (framework_test_cp932) says which it expects.
TEST(CString, FormatWidensNarrowInsertsThroughTheAnsiCodePage)
{
    wchar_t expected[8] = {};
    // The variable is set only for runs meant for one code page; it makes a run under the wrong
    // page fail instead of skipping its cases unnoticed.
    if (GetEnvironmentVariableW(L"QOR_EXPECT_ACP", expected, 8)) {
        ASSERT_EQ(static_cast<UINT>(_wtoi(expected)), GetACP());
    }
    // An acp of 0 marks a case for every code page; the others run only under their own. Widths
    // count characters after widening: the single byte 0x80 under %-6hs becomes the euro sign and
    // five spaces.
    struct Case { UINT acp; const wchar_t* format; const char* narrow; const wchar_t* result; } cases[] = {
        { 1252, L"%hs", "\x80\x93\x94", L"\u20AC\u201C\u201D" },
        { 1252, L"[%S]", "B\xFCro", L"[B\u00FCro]" },
        { 1252, L"[%-6hs|%6.2S]", "\x80", L"[\u20AC     |     \u20AC]" },
        { 932, L"%hs", "\x95\x5C\x8E\xA6", L"\u8868\u793A" },              // a trail byte 0x5C
        { 932, L"Scan %S", "\x83\x58\x83\x4C\x83\x83\x83\x69", L"Scan \u30B9\u30AD\u30E3\u30CA" },
        { 0, L"%hs|%S|%s", "ascii", L"ascii|ascii|wide" },
        { 0, L"%hs", nullptr, L"(null)" },
    };
    for (const auto& c : cases) {
        if (c.acp && c.acp != GetACP()) continue;
        CString s;
        s.Format(c.format, c.narrow, c.narrow, L"wide");   // the arguments a format does not use are left alone
        EXPECT_STREQ(c.result, s) << c.acp << " " << c.narrow;
        EXPECT_STREQ(s, CString(c.result));
    }
    // Every kind of conversion still takes its own argument.
    CString s;
    // %*d and %.*s each take an extra int: width 5 turns 42 into "   42", and precision 2 cuts
    // "abc" to "ab". 2.25 is an exact tie, so the expected 2.3 relies on rounding away from zero.
    s.Format(L"%c%C|%5.1f|%-4d|%04x|%I64u|%zu|%hd|%p|%%|%*d|%.*s|%ls", L'w', 'n', 2.25, 7, 255, 1ULL << 40,
             static_cast<size_t>(3), static_cast<short>(-2), reinterpret_cast<void*>(0x10), 5, 42, 2, L"abc", L"end");
    wchar_t pointer[32];
    // The text of %p differs between C runtimes, so the expected form is produced by swprintf and
    // not written out.
    swprintf(pointer, 32, L"%p", reinterpret_cast<void*>(0x10));
    EXPECT_EQ(CString(L"wn|  2.3|7   |00ff|1099511627776|3|-2|") + pointer + L"|%|   42|ab|end", s);
}

TEST(CString, PiecesClampOutOfRangeArguments)
{
    CString s(L"0123456789");
    EXPECT_STREQ(L"", s.Left(-1));
    EXPECT_STREQ(L"0123456789", s.Left(99));
    EXPECT_STREQ(L"789", s.Right(3));
    EXPECT_STREQ(L"0123456789", s.Right(20));
    EXPECT_STREQ(L"56789", s.Mid(5));
    EXPECT_STREQ(L"56", s.Mid(5, 2));
    EXPECT_STREQ(L"", s.Mid(20));
    // A negative start is moved to 0 and the count stays 2, so the result is "01" and not an empty
    // string.
    EXPECT_STREQ(L"01", s.Mid(-3, 2));
    EXPECT_STREQ(L"89", s.Mid(8, 100));
}

TEST(CString, SearchingReturnsIndexOrMinusOne)
{
    CString s(L"C:\\scan\\doc.pdf");
    EXPECT_EQ(7, s.ReverseFind(L'\\'));
    EXPECT_EQ(2, s.Find(L'\\'));
    // The search includes the start index: from 3 it passes over the match at 2 and finds the one
    // at 7.
    EXPECT_EQ(7, s.Find(L'\\', 3));
    EXPECT_EQ(-1, s.Find(L'\\', 100));
    EXPECT_EQ(8, s.Find(L"doc"));
    EXPECT_EQ(-1, s.Find(L"DOC"));
    EXPECT_EQ(1, s.FindOneOf(L":?*"));
    EXPECT_EQ(-1, s.FindOneOf(L"?*"));
    EXPECT_EQ(-1, s.FindOneOf(L""));
    EXPECT_EQ(-1, CString().ReverseFind(L'x'));
}

TEST(CString, EditingAndComparing)
{
    CString s(L"abcdef");
    // Delete and Insert return the new length, whereas Replace and Remove below return how many
    // matches they changed.
    EXPECT_EQ(4, s.Delete(1, 2));
    EXPECT_STREQ(L"adef", s);
    EXPECT_EQ(4, s.Delete(10, 1));
    // The count is cut at the end of the text: from index 2 "adef" loses "ef".
    EXPECT_EQ(2, s.Delete(2, 100));
    EXPECT_EQ(5, s.Insert(1, L"XYZ"));
    EXPECT_STREQ(L"aXYZd", s);
    // A position past the end appends.
    s.Insert(100, L'!');
    EXPECT_STREQ(L"aXYZd!", s);

    CString r(L"a.b.c");
    EXPECT_EQ(2, r.Replace(L".", L"--"));
    EXPECT_STREQ(L"a--b--c", r);
    EXPECT_EQ(2, r.Replace(L"--", L""));
    EXPECT_STREQ(L"abc", r);
    EXPECT_EQ(1, r.Remove(L'b'));
    EXPECT_STREQ(L"ac", r);

    EXPECT_EQ(0, CString(L"Scan.PDF").CompareNoCase(L"scan.pdf"));
    EXPECT_LT(CString(L"abc").Compare(L"abd"), 0);
    EXPECT_TRUE(CString(L"a") < CString(L"b"));
    EXPECT_TRUE(CString(L"x") == L"x");
    EXPECT_TRUE(L"x" != CString(L"y"));
    EXPECT_STREQ(L"ABC", CString(L"aBc").MakeUpper());
    EXPECT_STREQ(L"a-b", CString(L"a") + L'-' + CString(L"b"));
    EXPECT_STREQ(L"pre:x", L"pre:" + CString(L"x"));
}

TEST(CString, NarrowTextIsReadInTheAnsiCodePage)
{
    CString s("plain ASCII");
    EXPECT_STREQ(L"plain ASCII", s);
    // A character of the ANSI code page in its narrow form comes out as the same character.
    wchar_t wide[2] = {0, 0};
    char narrow[4] = {};
    // The probe must exist in the code page under test: the kana is in 932 and the accented letter
    // in 1252.
    const wchar_t probe = GetACP() == 932 ? L'あ' : L'é';
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &probe, 1, narrow, sizeof(narrow), nullptr, &lost);
    // If the page lacks the probe there is no narrow form to compare, so the check is skipped.
    if (!lost) {
        wide[0] = probe;
        EXPECT_STREQ(wide, CString(narrow));
    }
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
}

TEST(CString, BufferAccessKeepsLengthRight)
{
    CString s(L"old");
    wchar_t* p = s.GetBuffer(MAX_PATH);
    GetModuleFileNameW(nullptr, p, MAX_PATH);
    // Without an argument the length is found from the terminator that was written into the
    // buffer.
    s.ReleaseBuffer();
    EXPECT_GT(s.GetLength(), 4);
    EXPECT_EQ(s.GetLength(), static_cast<int>(wcslen(s)));
    EXPECT_STREQ(L".exe", s.Right(4).MakeLower());

    // Nothing written: the old text stays.
    CString t(L"keep");
    t.GetBuffer(100);
    t.ReleaseBuffer();
    EXPECT_STREQ(L"keep", t);

    CString u(L"abcdef");
    u.GetBuffer(0);
    // An explicit length is taken as given and cuts "abcdef" to "ab".
    u.ReleaseBuffer(2);
    EXPECT_STREQ(L"ab", u);

    // The room reserved ahead is the buffer: what is written there stays.
    for (int reserve : { 10, 300 }) {
        CString v;
        v.Preallocate(reserve);
        // GetBuffer without a size must hand out the room reserved before. The smaller reserve,
        // 10, still fits the 7 letters and their terminator.
        wchar_t* q = v.GetBuffer();
        wcscpy(q, L"written");
        v.ReleaseBuffer(-1);
        EXPECT_STREQ(L"written", v) << reserve;
        EXPECT_EQ(7, v.GetLength()) << reserve;
    }
}

TEST(CString, LoadStringReadsTheModuleStringTable)
{
    CString s;
    ASSERT_TRUE(s.LoadString(100));
    EXPECT_STREQ(L"ファイルを受信中... %ldページ目", s);
    CString msg;
    msg.Format(s, 3L);
    EXPECT_STREQ(L"ファイルを受信中... 3ページ目", msg);
    // A failed load also clears the text that the string held before.
    EXPECT_FALSE(s.LoadString(9999));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, TokenizeWalksTheFields)
{
    CString s(L";a;;bc;");
    int pos = 0;
    // pos carries the place between calls. Empty fields are skipped, so the leading and doubled
    // separators give no tokens; when nothing is left the result is empty and pos becomes -1.
    EXPECT_STREQ(L"a", s.Tokenize(L";", pos));
    EXPECT_STREQ(L"bc", s.Tokenize(L";", pos));
    EXPECT_STREQ(L"", s.Tokenize(L";", pos));
    EXPECT_EQ(-1, pos);
}
