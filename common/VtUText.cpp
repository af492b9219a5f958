// Text checks and conversions of the updater family: version and number texts,
// size and version display texts, percent-encoding, the keyed cipher.
#include "common/VtUCommon.h"
#include "common/VtUInternal.h"
#include <wchar.h>

namespace {
const LONGLONG kMegabyte = 1024LL * 1024LL;

bool IsAsciiDigit(wchar_t ch)
{
    return ch >= L'0' && ch <= L'9';
}

// Negative values become 0. A negative bound means no limit, while a bound of 0 forces the result
// to 0.
LONGLONG Capped(LONGLONG value, LONGLONG bound)
{
    if (value < 0)
        value = 0;
    if (bound >= 0 && value > bound)
        value = bound;
    return value;
}
}  // namespace

extern "C" {

VTUCMN_API BOOL VtUIsVersionText(LPCWSTR pszText)
{
    if (!pszText)
        return FALSE;
    const wchar_t* p = pszText;
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (*p != L'.')
                return FALSE;
            ++p;
        }
        int digits = 0;
        while (IsAsciiDigit(*p)) {
            ++p;
            ++digits;
        }
        // Nine digits is the most that is sure to fit an int, which VtUGetVersionDisplay relies on
        // when it scans the groups.
        if (digits < 1 || digits > 9)
            return FALSE;
    }
    return *p == L'\0';
}

VTUCMN_API BOOL VtUIsNumberText(LPCWSTR pszText)
{
    if (!pszText)
        return FALSE;
    int digits = 0;
    for (const wchar_t* p = pszText; *p; ++p) {
        if (!IsAsciiDigit(*p))
            return FALSE;
        // Up to 18 digits fit a LONGLONG whatever they are; with 19 some would not.
        if (++digits > 18)
            return FALSE;
    }
    return digits > 0;
}

VTUCMN_API void VtUGetSizeText(LONGLONG llSize, LPWSTR pszOut, LONGLONG llBound, int nReserved, LONGLONG* pllValue)
{
    (void)nReserved;
    // Rounds up to whole megabytes: 1 byte gives 1 and 1048577 bytes give 2. Adding the remainder
    // separately cannot overflow, even near the largest size.
    LONGLONG mb = llSize <= 0 ? 0 : llSize / kMegabyte + (llSize % kMegabyte ? 1 : 0);
    mb = Capped(mb, llBound);
    if (pszOut)
        swprintf(pszOut, 32, L"%lld", mb);
    if (pllValue)
        *pllValue = mb;
}

VTUCMN_API void VtUGetTotalSizeText(LONGLONG llMegabytes, LPWSTR pszOut, LONGLONG llBound, int nReserved)
{
    (void)nReserved;
    if (pszOut)
        swprintf(pszOut, 32, L"%lld", Capped(llMegabytes, llBound));
}

VTUCMN_API BOOL VtUGetVersionDisplay(LPCWSTR pszVersion, LPWSTR pszOut)
{
    if (!pszOut)
        return FALSE;
    pszOut[0] = L'\0';
    if (!VtUIsVersionText(pszVersion))
        return FALSE;
    int a = 0, b = 0, c = 0, d = 0;
    if (swscanf(pszVersion, L"%d.%d.%d.%d", &a, &b, &c, &d) != 4)
        return FALSE;
    swprintf(pszOut, 64, L"V%d.%dL%d", a, b, c);
    return TRUE;
}

// Works on UTF-8 bytes, so one letter can become several groups: U+00E9 gives "%C3%A9". pszOut
// needs three characters per byte plus the terminator, and must not be the input buffer, which
// would be emptied first.
VTUCMN_API BOOL VtUEncodeText(LPCWSTR pszInput, LPWSTR pszOut)
{
    if (!pszOut)
        return FALSE;
    pszOut[0] = L'\0';
    if (!pszInput)
        return FALSE;
    std::string utf8 = vtu::ToUtf8(pszInput);
    static const wchar_t hex[] = L"0123456789ABCDEF";
    wchar_t* out = pszOut;
    for (unsigned char ch : utf8) {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
            ch == '_' || ch == '.' || ch == '~') {
            *out++ = static_cast<wchar_t>(ch);
        } else {
            *out++ = L'%';
            *out++ = hex[ch >> 4];
            *out++ = hex[ch & 0x0F];
        }
    }
    *out = L'\0';
    return TRUE;
}

// Shifts each printable ASCII character forward by the matching key character. The output must be
// a separate buffer of VTU_REG_TEXT_CCH characters, because it is emptied before the input is
// read; longer input is cut.
VTUCMN_API BOOL VtUCipher(LPCWSTR pszInput, LPWSTR pszOutput, LPCWSTR pszKey, int nKeyLength)
{
    if (!pszOutput)
        return FALSE;
    pszOutput[0] = L'\0';
    if (!pszInput)
        return FALSE;
    int keyLen = 0;
    if (pszKey && nKeyLength > 0) {
        keyLen = static_cast<int>(wcslen(pszKey));
        // The shorter of the real key length and nKeyLength counts, so the key is not read past
        // its end.
        if (keyLen > nKeyLength)
            keyLen = nKeyLength;
    }
    int k = 0;
    size_t i = 0;
    for (; pszInput[i] && i < VTU_REG_TEXT_CCH - 1; ++i) {
        wchar_t ch = pszInput[i];
        if (keyLen > 0 && ch >= 0x20 && ch <= 0x7E) {
            wchar_t key = pszKey[k % keyLen];
            int shift = (key >= 0x20 && key <= 0x7E) ? key - 0x20 : key % 95;
            // Wraps within the 95 printable characters: "z" is 90, key "A" shifts by 33, 123 % 95
            // is 28, which gives "<".
            ch = static_cast<wchar_t>(0x20 + (ch - 0x20 + shift) % 95);
            // The key moves on only for characters that were shifted; the others are copied and
            // use up no key character.
            ++k;
        }
        pszOutput[i] = ch;
    }
    pszOutput[i] = L'\0';
    return TRUE;
}

}  // extern "C"
