// The password scramble of the reserve request: known answers, the three
// digits at the edges of the addend's range, and the refusals that keep
// the output inside its 48-byte field.
#include <gtest/gtest.h>

#include <string>

#include "net/TcpScramble.h"

namespace {

std::string Field(const uint8_t* f)
{
    return std::string((const char*)f, TcpScramble::kFieldSize);
}

std::string Digits(const char* d)
{
    std::string s(d);
    s.resize(TcpScramble::kFieldSize, '\0');
    return s;
}

TEST(PasswordScramble, KnownAnswers)
{
    struct Case {
        const char* password;
        const char* key;
        int addend;
        const char* digits;
    } cases[] = {
        {"pass", "ABCDEFGHIJKLMNOP", 5, "182168187188"},
        {"", "ABCDEFGHIJKLMNOP", 5, ""},
        // Sums below 100 keep their leading zeros.
        {"  !", "                ", -64, "000000001"},
        // The largest sum the addend's range allows.
        {"~", "~~~~~~~~~~~~~~~~", 747, "999"},
        // Sixteen characters fill the whole field.
        {"0123456789ABCDEF", "0000000000000000", 0, "096097098099100101102103104105113114115116117118"},
    };
    for (const Case& c : cases) {
        uint8_t field[TcpScramble::kFieldSize + 4];
        memset(field, 0x5A, sizeof(field));
        ASSERT_EQ(TcpScramble::Scramble(c.password, c.key, c.addend, field), TcpScramble::kOk) << c.password;
        EXPECT_EQ(Field(field), Digits(c.digits)) << c.password;
        for (size_t i = TcpScramble::kFieldSize; i < sizeof(field); ++i)
            EXPECT_EQ(field[i], 0x5A) << "written past the field";
    }
}

TEST(PasswordScramble, RefusesWhatTheFieldCannotCarry)
{
    struct Case {
        const char* password;
        TcpScramble::Result result;
        uint32_t bad;
    } cases[] = {
        {"0123456789ABCDEFG", TcpScramble::kTooLong, 17},
        {"a much longer password than sixteen", TcpScramble::kTooLong, 35},
        {"abc\x7F", TcpScramble::kNotPrintable, 0x7F},
        {"\x1F", TcpScramble::kNotPrintable, 0x1F},
        {"pa\xA4ss", TcpScramble::kNotPrintable, 0xA4},
    };
    for (const Case& c : cases) {
        uint8_t field[TcpScramble::kFieldSize + 4];
        memset(field, 0x5A, sizeof(field));
        uint32_t bad = 0;
        EXPECT_EQ(TcpScramble::Scramble(c.password, "ABCDEFGHIJKLMNOP", 5, field, &bad), c.result);
        EXPECT_EQ(bad, c.bad);
        EXPECT_EQ(Field(field), Digits("")) << "a refused password leaves the field zero";
        EXPECT_EQ(field[TcpScramble::kFieldSize], 0x5A);
    }
}

TEST(PasswordScramble, KeyAndAddendSettingsAreChecked)
{
    EXPECT_TRUE(TcpScramble::IsValidKey("ABCDEFGHIJKLMNOP"));
    EXPECT_FALSE(TcpScramble::IsValidKey("ABCDEFGHIJKLMNO"));
    EXPECT_FALSE(TcpScramble::IsValidKey("ABCDEFGHIJKLMNOPQ"));
    EXPECT_FALSE(TcpScramble::IsValidKey("ABCDEFGHIJKLMNO\x01"));
    EXPECT_FALSE(TcpScramble::IsValidKey(nullptr));
    // Every sum of two printable characters and the addend has three digits.
    EXPECT_TRUE(TcpScramble::IsValidAddend(-64));
    EXPECT_FALSE(TcpScramble::IsValidAddend(-65));
    EXPECT_TRUE(TcpScramble::IsValidAddend(747));
    EXPECT_FALSE(TcpScramble::IsValidAddend(748));
    uint8_t field[TcpScramble::kFieldSize];
    EXPECT_EQ(TcpScramble::Scramble("a", "short", 5, field), TcpScramble::kBadSetting);
    EXPECT_EQ(TcpScramble::Scramble("a", "ABCDEFGHIJKLMNOP", 748, field), TcpScramble::kBadSetting);
    // The default setting is usable.
    TcpScrambleSetting def;
    EXPECT_TRUE(TcpScramble::IsValidKey(def.szKey));
    EXPECT_TRUE(TcpScramble::IsValidAddend(def.nAddend));
}

}  // namespace
