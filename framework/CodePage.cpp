/*
 * Converts text between UTF-16 and narrow code pages through the Windows conversion calls and
 * reports when characters were lost. A wide-to-narrow request resolves its code page, picks the
 * flags and default character that page accepts, then makes one call to measure and one to fill.
 * Narrow-to-wide works the same way and also serves as the loss check for pages that cannot report
 * a default character.
 */
#include "framework/CodePage.h"

#include <string.h>
#include <wchar.h>

namespace {

// Pages that take no flags, no default character and no report of one.
bool TakesNoFlags(UINT cp)
{
    switch (cp) {
    case 42:   // symbol
    case 50220: case 50221: case 50222: case 50225: case 50227: case 50229:   // ISO-2022
    case 52936:   // HZ-GB2312
    case CP_UTF7:
        return true;
    default:
        return cp >= 57002 && cp <= 57011;   // ISCII
    }
}

// Pages where every character has a form and only invalid UTF-16 fails.
bool IsUnicodePage(UINT cp)
{
    return cp == CP_UTF8 || cp == 54936;
}

// Puts "?" in place of each unpaired surrogate and keeps valid pairs, so the length does not
// change: D83D DE00 stays, D83D 0041 becomes "?A".
std::wstring WithoutLoneSurrogates(const wchar_t* p, size_t n)
{
    std::wstring out(p, n);
    for (size_t i = 0; i < out.size(); ++i) {
        const wchar_t c = out[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF) {
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out[i] = L'?';
        }
    }
    return out;
}

// The first call only measures and the second fills a buffer of that size. The result is swapped
// in at the very end, so a failure of either call leaves *pOut empty.
BOOL Convert(const wchar_t* p, int cch, const QorNarrowArgs& a, std::string* pOut, BOOL* pbUsed)
{
    pOut->clear();
    // Windows refuses a non-null pointer here for pages such as UTF-8; *pbUsed then keeps the
    // caller's value.
    BOOL* pUsed = a.bUsedDefault ? pbUsed : nullptr;
    int n = WideCharToMultiByte(a.nCodePage, a.dwFlags, p, cch, nullptr, 0, a.pszDefault, pUsed);
    if (n <= 0) return FALSE;
    std::string s(static_cast<size_t>(n), '\0');
    n = WideCharToMultiByte(a.nCodePage, a.dwFlags, p, cch, &s[0], n, a.pszDefault, pUsed);
    if (n <= 0) return FALSE;
    s.resize(static_cast<size_t>(n));
    pOut->swap(s);
    return TRUE;
}

}  // namespace

UINT QorResolveCodePage(UINT nCodePage, UINT nAnsiCodePage)
{
    if (nCodePage == CP_ACP || nCodePage == CP_THREAD_ACP) return nAnsiCodePage;
    if (nCodePage == CP_OEMCP) return GetOEMCP();
    return nCodePage;
}

QorNarrowArgs QorNarrowArgsFor(UINT nCodePage, UINT nAnsiCodePage, bool bBestFit)
{
    const UINT cp = QorResolveCodePage(nCodePage, nAnsiCodePage);
    // The Unicode and flagless pages are sorted out before bBestFit is looked at, so it has no
    // effect on them. WC_ERR_INVALID_CHARS makes an unpaired surrogate fail the call, which
    // QorWideToNarrow relies on for its second attempt.
    if (IsUnicodePage(cp)) return {cp, WC_ERR_INVALID_CHARS, nullptr, false};
    if (TakesNoFlags(cp)) return {cp, 0, nullptr, false};
    if (bBestFit) return {cp, 0, nullptr, true};
    // No best-fit mapping: a character the page lacks is "?", never a look-alike.
    return {cp, WC_NO_BEST_FIT_CHARS, "?", true};
}

BOOL QorWideToNarrow(const wchar_t* psz, int cch, UINT nCodePage, std::string* pOut, bool* pbLost, bool bBestFit)
{
    if (pbLost) *pbLost = false;
    pOut->clear();
    if (!psz) return TRUE;
    const size_t len = cch < 0 ? wcslen(psz) : static_cast<size_t>(cch);
    // The Windows call treats a length of 0 as an error, so empty text ends here as a success.
    if (len == 0) return TRUE;
    const QorNarrowArgs a = QorNarrowArgsFor(nCodePage, GetACP(), bBestFit);
    BOOL bUsed = FALSE;
    if (Convert(psz, static_cast<int>(len), a, pOut, &bUsed)) {
        // A best-fit look-alike is not the default character, so it does not count as lost.
        if (pbLost && bUsed) *pbLost = true;
        if (pbLost && !a.bUsedDefault && !IsUnicodePage(a.nCodePage)) {
            // Pages without a report of the default character: what does not come back was lost.
            std::wstring back;
            if (!QorNarrowToWide(pOut->data(), static_cast<int>(pOut->size()), a.nCodePage, &back) ||
                back.size() != len || wmemcmp(back.data(), psz, len) != 0)
                *pbLost = true;
        }
        return TRUE;
    }
    if (!IsUnicodePage(a.nCodePage) || GetLastError() != ERROR_NO_UNICODE_TRANSLATION) return FALSE;
    // Unpaired surrogates have no form in UTF-8: they become "?" as elsewhere.
    const std::wstring clean = WithoutLoneSurrogates(psz, len);
    if (!Convert(clean.c_str(), static_cast<int>(clean.size()), a, pOut, &bUsed)) return FALSE;
    if (pbLost) *pbLost = true;
    return TRUE;
}

BOOL QorNarrowToWide(const char* psz, int cb, UINT nCodePage, std::wstring* pOut)
{
    pOut->clear();
    if (!psz) return TRUE;
    const size_t len = cb < 0 ? strlen(psz) : static_cast<size_t>(cb);
    if (len == 0) return TRUE;
    const UINT cp = QorResolveCodePage(nCodePage, GetACP());
    // With flags of 0, invalid bytes do not fail the call. The explicit length keeps a terminator
    // out of the result.
    int n = MultiByteToWideChar(cp, 0, psz, static_cast<int>(len), nullptr, 0);
    if (n <= 0) return FALSE;
    std::wstring w(static_cast<size_t>(n), L'\0');
    n = MultiByteToWideChar(cp, 0, psz, static_cast<int>(len), &w[0], n);
    if (n <= 0) return FALSE;
    w.resize(static_cast<size_t>(n));
    pOut->swap(w);
    return TRUE;
}

std::string QorWideToAnsi(const wchar_t* psz, int cch, bool* pbLost, bool bBestFit)
{
    std::string out;
    QorWideToNarrow(psz, cch, CP_ACP, &out, pbLost, bBestFit);
    return out;
}

std::wstring QorAnsiToWide(const char* psz, int cb)
{
    std::wstring out;
    QorNarrowToWide(psz, cb, CP_ACP, &out);
    return out;
}

// UTF-8 takes the length from the lead byte: 0xE3 gives 3, or 2 if only two bytes remain. A stray
// continuation byte counts as 1, and so does empty input.
int QorNarrowCharBytes(UINT nCodePage, const char* p, size_t cb)
{
    if (!p || cb == 0) return 1;
    const UINT cp = QorResolveCodePage(nCodePage, GetACP());
    const BYTE b = static_cast<BYTE>(p[0]);
    size_t need = 1;
    if (cp == CP_UTF8) {
        if ((b & 0xE0) == 0xC0) need = 2;
        else if ((b & 0xF0) == 0xE0) need = 3;
        else if ((b & 0xF8) == 0xF0) need = 4;
    } else if (IsDBCSLeadByteEx(cp, b)) {
        need = 2;
    }
    return static_cast<int>(need < cb ? need : cb);
}
