// Scrambling of the connection password for the reserve request.
//
// Each password byte i is added to key character i and the addend, all as
// signed 8-bit numbers, and written as a three-digit decimal number at
// position 3*i of the 48-byte password field. The key and the addend are
// settings shared with the scanner; they are checked when they are set so
// that every sum of two printable characters and the addend has exactly
// three digits, and the password is checked before anything is written,
// so the output never leaves its field.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace TcpScramble {

constexpr size_t kKeyLength = 16;
constexpr size_t kMaxPassword = 16;
constexpr size_t kFieldSize = 48;

// Printable ASCII: the only bytes a password or the key may hold.
constexpr int kPrintableMin = 0x20;
constexpr int kPrintableMax = 0x7E;

// Every sum of two printable characters and the addend must lie in 0..999.
constexpr int kAddendMin = -(2 * kPrintableMin);
constexpr int kAddendMax = 999 - 2 * kPrintableMax;

enum Result {
    kOk = 0,
    kTooLong = 1,       // more than 16 bytes
    kNotPrintable = 2,  // a byte outside printable ASCII
    kBadSetting = 3,    // the key or the addend is not usable
};

inline bool IsPrintable(unsigned char c)
{
    return c >= kPrintableMin && c <= kPrintableMax;
}

// A usable key is exactly 16 printable ASCII characters.
inline bool IsValidKey(const char* key)
{
    if (key == nullptr)
        return false;
    size_t n = 0;
    while (key[n] != '\0') {
        if (!IsPrintable((unsigned char)key[n]))
            return false;
        if (++n > kKeyLength)
            return false;
    }
    return n == kKeyLength;
}

constexpr bool IsValidAddend(int addend)
{
    return addend >= kAddendMin && addend <= kAddendMax;
}

// Checks the password (length, characters) without writing anything.
// *pBad receives the length for kTooLong, the offending byte for
// kNotPrintable.
inline Result CheckPassword(const char* password, uint32_t* pBad)
{
    size_t n = strnlen(password, kMaxPassword + 1);
    if (n > kMaxPassword) {
        if (pBad)
            *pBad = (uint32_t)strlen(password);
        return kTooLong;
    }
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)password[i];
        if (!IsPrintable(c)) {
            if (pBad)
                *pBad = c;
            return kNotPrintable;
        }
    }
    return kOk;
}

// Fills the 48-byte field: zeroed first, then three digits per password
// byte. Nothing is written outside field[0..47].
inline Result Scramble(const char* password, const char* key, int addend,
                       uint8_t field[kFieldSize], uint32_t* pBad = nullptr)
{
    memset(field, 0, kFieldSize);
    if (!IsValidKey(key) || !IsValidAddend(addend))
        return kBadSetting;
    Result r = CheckPassword(password, pBad);
    if (r != kOk)
        return r;
    for (size_t i = 0; password[i] != '\0'; ++i) {
        int sum = (int)(signed char)password[i] + (int)(signed char)key[i] + addend;
        // 0 <= sum <= 999 by the checks above.
        field[3 * i + 0] = (uint8_t)('0' + sum / 100);
        field[3 * i + 1] = (uint8_t)('0' + (sum / 10) % 10);
        field[3 * i + 2] = (uint8_t)('0' + sum % 10);
    }
    return kOk;
}

}  // namespace TcpScramble

// The values the scanners of this line are delivered with come from the
// build settings QOR_SCRAMBLE_KEY and QOR_SCRAMBLE_ADDEND (CMake cache
// variables); the scanner control library's settings file may replace them.
#ifndef QOR_SCRAMBLE_KEY
#error "QOR_SCRAMBLE_KEY is a build setting (see net/CMakeLists.txt)"
#endif
#ifndef QOR_SCRAMBLE_ADDEND
#error "QOR_SCRAMBLE_ADDEND is a build setting (see net/CMakeLists.txt)"
#endif
static_assert(sizeof(QOR_SCRAMBLE_KEY) == TcpScramble::kKeyLength + 1,
              "the scramble key is 16 characters");
static_assert(TcpScramble::IsValidAddend(QOR_SCRAMBLE_ADDEND), "the scramble addend keeps every sum at three digits");

// The scramble setting of one network interface object. Until the scanner
// control library supplies its own (SetScrambleInfo), the object starts
// with the delivered values.
struct TcpScrambleSetting {
    char szKey[TcpScramble::kKeyLength + 1];
    int nAddend;

    TcpScrambleSetting() : nAddend(QOR_SCRAMBLE_ADDEND)
    {
        memcpy(szKey, QOR_SCRAMBLE_KEY, sizeof(szKey));
    }
};
