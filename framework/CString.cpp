/*
 * Implements a wide string on top of one std::wstring, m_str. Narrow text is widened through the
 * ANSI code page as it comes in, and positions or counts outside the text are clamped, ignored or
 * answered with an empty result or -1. Formatting cuts the format string into single conversions,
 * takes their arguments from a copied va_list and lets the C runtime format them one by one.
 * GetBuffer and GetBufferSetLength lend out the storage itself; after GetBuffer the length
 * includes spare room, so ReleaseBuffer must set it again before other methods use the text.
 */
#include "framework/CString.h"
#include "framework/AfxModule.h"
#include "framework/CodePage.h"
#include <stdio.h>
#include <wchar.h>
#include <wctype.h>
#include <algorithm>

namespace {

std::wstring FromAnsi(const char* pch, int nLength)
{
    // Callers with a zero-terminated string pass -1, so only a length of exactly zero counts as
    // empty here.
    if (!pch || nLength == 0)
        return std::wstring();
    // The system code page as it is (a UTF-8 one too).
    return QorAnsiToWide(pch, nLength);
}

// White space as the C runtime classifies it (includes the ideographic space U+3000).
bool IsTrimSpace(wchar_t ch)
{
    return iswspace(ch) != 0;
}

bool InSet(wchar_t ch, const wchar_t* pszSet)
{
    // wcschr also finds the terminator of the set, so without the test for zero an embedded zero
    // character would belong to every set.
    return pszSet && ch != L'\0' && wcschr(pszSet, ch) != nullptr;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

CString::CString(const wchar_t* psz) : m_str(psz ? psz : L"") {}

CString::CString(const wchar_t* pch, int nLength)
{
    if (pch && nLength > 0)
        m_str.assign(pch, static_cast<size_t>(nLength));
}

CString::CString(const char* psz) : m_str(FromAnsi(psz, -1)) {}

// A negative length must not reach FromAnsi, where -1 stands for zero-terminated text.
CString::CString(const char* pch, int nLength) : m_str(nLength > 0 ? FromAnsi(pch, nLength) : std::wstring()) {}

CString::CString(wchar_t ch, int nRepeat)
{
    // A zero character gives an empty string, not a run of zeros.
    if (nRepeat > 0 && ch != L'\0')
        m_str.assign(static_cast<size_t>(nRepeat), ch);
}

CString& CString::operator=(const wchar_t* psz)
{
    // psz may point into our own buffer
    std::wstring tmp(psz ? psz : L"");
    m_str.swap(tmp);
    return *this;
}

CString& CString::operator=(const char* psz)
{
    m_str = FromAnsi(psz, -1);
    return *this;
}

CString& CString::operator=(wchar_t ch)
{
    m_str.assign(ch ? 1 : 0, ch);
    return *this;
}

wchar_t CString::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetLength())
        return L'\0';
    return m_str[static_cast<size_t>(nIndex)];
}

void CString::SetAt(int nIndex, wchar_t ch)
{
    if (nIndex >= 0 && nIndex < GetLength())
        m_str[static_cast<size_t>(nIndex)] = ch;
}

CString& CString::operator+=(const wchar_t* psz)
{
    // The temporary keeps the added text intact when psz points into this string and its storage
    // moves as it grows.
    if (psz)
        m_str += std::wstring(psz);
    return *this;
}

void CString::Append(const wchar_t* pch, int nLength)
{
    if (pch && nLength > 0)
        m_str.append(pch, static_cast<size_t>(nLength));
}

int CString::Compare(const wchar_t* psz) const
{
    // Compares code units without regard to locale and stops at the first zero character, so text
    // behind an embedded zero does not count.
    return wcscmp(m_str.c_str(), psz ? psz : L"");
}

int CString::CompareNoCase(const wchar_t* psz) const
{
    int r = CompareStringOrdinal(m_str.c_str(), -1, psz ? psz : L"", -1, TRUE);
    // The CSTR_ results are positive numbers, so they are mapped to the usual -1, 0 and 1.
    return r == CSTR_LESS_THAN ? -1 : (r == CSTR_GREATER_THAN ? 1 : 0);
}

CString CString::Left(int nCount) const
{
    nCount = Clamp(nCount, 0, GetLength());
    return CString(m_str.substr(0, static_cast<size_t>(nCount)));
}

CString CString::Mid(int nFirst) const
{
    // The full length is more than can remain after nFirst, and the other overload cuts it down.
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    // The start is clamped first because the count's limit depends on it: Mid(4, 10) of "abcdef"
    // becomes start 4 and count 2, giving "ef".
    nFirst = Clamp(nFirst, 0, GetLength());
    nCount = Clamp(nCount, 0, GetLength() - nFirst);
    return CString(m_str.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

CString CString::Right(int nCount) const
{
    nCount = Clamp(nCount, 0, GetLength());
    return CString(m_str.substr(m_str.size() - static_cast<size_t>(nCount)));
}

CString CString::SpanIncluding(const wchar_t* pszCharSet) const
{
    int i = 0;
    while (i < GetLength() && InSet(m_str[i], pszCharSet))
        ++i;
    return Left(i);
}

// A null set contains nothing, so the whole string comes back, whereas SpanIncluding then returns
// an empty one.
CString CString::SpanExcluding(const wchar_t* pszCharSet) const
{
    int i = 0;
    while (i < GetLength() && !InSet(m_str[i], pszCharSet))
        ++i;
    return Left(i);
}

// Skips leading separators, returns the next token and moves iStart behind the separator that
// ended it, so runs of separators give no empty tokens. For "a,,b" split at commas, starting from
// 0: "a" with iStart 2, then "b" with 4, then an empty string with -1.
CString CString::Tokenize(const wchar_t* pszTokens, int& iStart) const
{
    if (iStart < 0)
        return CString();
    int n = GetLength();
    int i = iStart;
    while (i < n && InSet(m_str[i], pszTokens))
        ++i;
    if (i >= n) {
        iStart = -1;
        return CString();
    }
    int j = i;
    while (j < n && !InSet(m_str[j], pszTokens))
        ++j;
    // The last token leaves iStart at the length, not at -1, so a caller that stops on a negative
    // value still sees this token; the next call reports the end.
    iStart = j < n ? j + 1 : n;
    return Mid(i, j - i);
}

int CString::Find(wchar_t ch, int nStart) const
{
    if (nStart < 0 || nStart >= GetLength())
        return -1;
    size_t p = m_str.find(ch, static_cast<size_t>(nStart));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const wchar_t* pszSub, int nStart) const
{
    // Unlike the search for a character, nStart may equal the length here, since an empty pszSub
    // can be found at the very end.
    if (!pszSub || nStart < 0 || nStart > GetLength())
        return -1;
    size_t p = m_str.find(pszSub, static_cast<size_t>(nStart));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(wchar_t ch) const
{
    size_t p = m_str.rfind(ch);
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const wchar_t* pszCharSet) const
{
    if (!pszCharSet || !*pszCharSet)
        return -1;
    size_t p = m_str.find_first_of(pszCharSet);
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::Delete(int nIndex, int nCount)
{
    if (nIndex < 0)
        nIndex = 0;
    if (nIndex < GetLength() && nCount > 0) {
        // Cuts the count to what is left: index 3 and count 10 in a string of five erase two
        // characters.
        nCount = std::min(nCount, GetLength() - nIndex);
        m_str.erase(static_cast<size_t>(nIndex), static_cast<size_t>(nCount));
    }
    return GetLength();
}

int CString::Insert(int nIndex, wchar_t ch)
{
    nIndex = Clamp(nIndex, 0, GetLength());
    m_str.insert(m_str.begin() + nIndex, ch);
    return GetLength();
}

int CString::Insert(int nIndex, const wchar_t* psz)
{
    nIndex = Clamp(nIndex, 0, GetLength());
    if (psz)
        m_str.insert(static_cast<size_t>(nIndex), std::wstring(psz));
    return GetLength();
}

int CString::Replace(wchar_t chOld, wchar_t chNew)
{
    int n = 0;
    for (auto& c : m_str)
        if (c == chOld) {
            c = chNew;
            ++n;
        }
    return n;
}

// Builds the result apart from the text and goes on behind each match, so inserted text is not
// searched again: replacing "aa" with "b" in "aaa" gives "ba" and a count of 1. A null pszNew
// deletes the matches.
int CString::Replace(const wchar_t* pszOld, const wchar_t* pszNew)
{
    if (!pszOld || !*pszOld)
        return 0;
    std::wstring oldS(pszOld), newS(pszNew ? pszNew : L"");
    std::wstring out;
    int n = 0;
    size_t pos = 0;
    for (;;) {
        size_t p = m_str.find(oldS, pos);
        if (p == std::wstring::npos)
            break;
        out.append(m_str, pos, p - pos);
        out += newS;
        pos = p + oldS.size();
        ++n;
    }
    // Copies the tail behind the last match; without a match the text stays as it is.
    if (n) {
        out.append(m_str, pos, std::wstring::npos);
        m_str.swap(out);
    }
    return n;
}

int CString::Remove(wchar_t ch)
{
    size_t before = m_str.size();
    // std::remove only moves the kept characters forward and returns their new end; erase then
    // drops the leftovers.
    m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
    return static_cast<int>(before - m_str.size());
}

CString& CString::MakeUpper()
{
    // Works in place on a counted buffer, so embedded zeros do not stop it and the length stays
    // the same.
    if (!m_str.empty())
        CharUpperBuffW(&m_str[0], static_cast<DWORD>(m_str.size()));
    return *this;
}

CString& CString::MakeLower()
{
    if (!m_str.empty())
        CharLowerBuffW(&m_str[0], static_cast<DWORD>(m_str.size()));
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_str.size() && IsTrimSpace(m_str[i]))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(wchar_t ch)
{
    size_t i = 0;
    while (i < m_str.size() && m_str[i] == ch)
        ++i;
    m_str.erase(0, i);
    return *this;
}

// A null set trims nothing, because InSet is then false for each character.
CString& CString::TrimLeft(const wchar_t* pszChars)
{
    size_t i = 0;
    while (i < m_str.size() && InSet(m_str[i], pszChars))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    size_t n = m_str.size();
    while (n > 0 && IsTrimSpace(m_str[n - 1]))
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimRight(wchar_t ch)
{
    size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == ch)
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimRight(const wchar_t* pszChars)
{
    size_t n = m_str.size();
    while (n > 0 && InSet(m_str[n - 1], pszChars))
        --n;
    m_str.resize(n);
    return *this;
}

// Cutting the right end first leaves fewer characters for TrimLeft to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(wchar_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const wchar_t* pszChars) { return TrimRight(pszChars).TrimLeft(pszChars); }

void CString::FormatV(const wchar_t* pszFormat, va_list args)
{
    // The arguments may point into our own text: format first, then assign.
    CString out;
    out.AppendFormatV(pszFormat, args);
    m_str.swap(out.m_str);
}

namespace {
// One conversion of a format: "%[flags][width][.precision][length]type".
struct FormatSpec {
    std::wstring flags;
    int width = -1;       // -1: none
    int precision = -1;   // -1: none
    // Int stands for no length prefix. Pointer covers the prefixes I, z, t and j, whose width
    // AppendFormatV takes from the size of a pointer.
    enum Size { Int, Short, Char, Long, LongLong, Pointer, Wide } size = Int;
    bool narrowText = false;   // %S, %hs, %C, %hc
    wchar_t type = 0;
};

// Reads the spec after '%'; returns the position after it, or null when the
// text after '%' is not a conversion the runtime knows.
const wchar_t* ParseSpec(const wchar_t* p, va_list& args, FormatSpec& spec)
{
    while (*p && wcschr(L"-+ #0", *p)) spec.flags += *p++;
    if (*p == L'*') {
        // The width is taken from args here, ahead of the value it applies to, because that is the
        // order in which the caller passed them.
        spec.width = va_arg(args, int);
        if (spec.width < 0) { spec.flags += L'-'; spec.width = -spec.width; }   // a negative width justifies left
        ++p;
    }
    else if (iswdigit(*p)) { spec.width = 0; while (iswdigit(*p)) spec.width = spec.width * 10 + (*p++ - L'0'); }
    if (*p == L'.') {
        ++p;
        spec.precision = 0;
        if (*p == L'*') { spec.precision = va_arg(args, int); if (spec.precision < 0) spec.precision = -1; ++p; }
        else while (iswdigit(*p)) spec.precision = spec.precision * 10 + (*p++ - L'0');
    }
    // The doubled prefixes are tested before the single ones; otherwise "hh" would match as "h"
    // and its second letter would be read as the type.
    if (p[0] == L'h' && p[1] == L'h') { spec.size = FormatSpec::Char; p += 2; }
    else if (*p == L'h') { spec.size = FormatSpec::Short; ++p; }
    else if (p[0] == L'l' && p[1] == L'l') { spec.size = FormatSpec::LongLong; p += 2; }
    else if (*p == L'l') { spec.size = FormatSpec::Long; ++p; }
    else if (*p == L'w') { spec.size = FormatSpec::Wide; ++p; }
    else if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') { spec.size = FormatSpec::LongLong; p += 3; }
    else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') { spec.size = FormatSpec::Long; p += 3; }
    else if (*p == L'I' || *p == L'z' || *p == L't' || *p == L'j') { spec.size = FormatSpec::Pointer; ++p; }
    else if (*p == L'L') { spec.size = FormatSpec::LongLong; ++p; }
    // The test for the end is needed because wcschr would find the terminator too. A text that
    // ends in a bare percent sign, such as "50%", returns null here.
    if (!*p || !wcschr(L"diouxXcCsSeEfFgGaApn", *p)) return nullptr;
    spec.type = *p++;
    // In the wide formatter of the Microsoft runtime, S and C mean narrow text unless l or w says
    // otherwise, while s and c are wide unless marked with h.
    if (spec.type == L'S' || spec.type == L'C') spec.narrowText = spec.size != FormatSpec::Long && spec.size != FormatSpec::Wide;
    else if (spec.type == L's' || spec.type == L'c') spec.narrowText = spec.size == FormatSpec::Short;
    return p;
}

// Writes the spec out again with the numbers in place of the asterisks: "%*d" with a width of -8
// becomes "%-8d". The caller chooses the length prefix, which must fit the type of the value it
// then passes to AppendOne.
std::wstring SpecText(const FormatSpec& spec, const wchar_t* pszLength, wchar_t type)
{
    std::wstring f = L"%" + spec.flags;
    if (spec.width >= 0) f += std::to_wstring(spec.width);
    if (spec.precision >= 0) f += L"." + std::to_wstring(spec.precision);
    f += pszLength;
    f += type;
    return f;
}

// fmt must hold exactly one conversion that fits T. The first call measures the text and the
// second writes it into a buffer with room for the terminator; a length of zero or an error
// appends nothing.
template <class T> void AppendOne(std::wstring& out, const std::wstring& fmt, T value)
{
    int n = _scwprintf(fmt.c_str(), value);
    if (n <= 0) return;
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    int w = _snwprintf(&buf[0], buf.size(), fmt.c_str(), value);
    if (w > 0) out.append(buf.c_str(), static_cast<size_t>(w));
}
}

void CString::AppendFormatV(const wchar_t* pszFormat, va_list argsIn)
{
    if (!pszFormat)
        return;
    // Each conversion goes to the C runtime's formatter with its own argument,
    // except narrow text (%S, %hs, %C, %hc), which is widened through the ANSI
    // code page first, as CString(const char*) does.
    va_list args;
    // Reading arguments advances the list, so the work is done on a copy that is ended below.
    va_copy(args, argsIn);
    std::wstring out;
    for (const wchar_t* p = pszFormat; *p;) {
        if (*p != L'%') { out += *p++; continue; }
        if (p[1] == L'%') { out += L'%'; p += 2; continue; }
        FormatSpec spec;
        // args goes in by reference: a width or precision read by ParseSpec must be used up before
        // the value is taken.
        const wchar_t* next = ParseSpec(p + 1, args, spec);
        if (!next) { out += *p++; continue; }   // not a conversion: kept as text
        p = next;
        switch (spec.type) {
        case L's': case L'S':
            if (spec.narrowText) {
                const char* psz = va_arg(args, const char*);
                CString wide;
                if (psz) wide = CString(psz);
                // The text is widened before formatting, so width and precision count wide
                // characters, not bytes. A null pointer is passed on, which leaves its display to
                // the runtime as for wide text.
                AppendOne(out, SpecText(spec, L"", L's'), psz ? wide.GetString() : nullptr);
            } else {
                AppendOne(out, SpecText(spec, L"", L's'), va_arg(args, const wchar_t*));
            }
            break;
        case L'c': case L'C':
            if (spec.narrowText) {
                char ch = static_cast<char>(va_arg(args, int));
                CString wide(&ch, 1);
                // If the byte alone converts to nothing, a question mark takes its place.
                AppendOne(out, SpecText(spec, L"", L'c'), static_cast<int>(wide.IsEmpty() ? L'?' : wide[0]));
            } else {
                AppendOne(out, SpecText(spec, L"", L'c'), va_arg(args, int));
            }
            break;
        case L'e': case L'E': case L'f': case L'F': case L'g': case L'G': case L'a': case L'A':
            AppendOne(out, SpecText(spec, L"", spec.type), va_arg(args, double));
            break;
        case L'p':
            AppendOne(out, SpecText(spec, L"", L'p'), va_arg(args, void*));
            break;
        // The pointer is still taken from the list, so that later conversions read their own
        // arguments.
        case L'n':
            (void)va_arg(args, void*);   // writes through a pointer: never done
            break;
        default:   // the integer conversions
            // The size decides how much is read from the list: a wrong choice would shift the
            // arguments that follow. Long needs no case of its own because long has 32 bits on
            // Windows, like int. Char values are narrowed here, so "%hhd" prints 200 as -56 and
            // "%hhu" prints it as 200.
            if (spec.size == FormatSpec::LongLong || (spec.size == FormatSpec::Pointer && sizeof(void*) == 8))
                AppendOne(out, SpecText(spec, L"I64", spec.type), va_arg(args, long long));
            else if (spec.size == FormatSpec::Short)
                AppendOne(out, SpecText(spec, L"h", spec.type), va_arg(args, int));
            else if (spec.size == FormatSpec::Char)
                AppendOne(out, SpecText(spec, L"", spec.type),
                          (spec.type == L'd' || spec.type == L'i') ? static_cast<int>(static_cast<signed char>(va_arg(args, int)))
                                                                   : static_cast<int>(static_cast<unsigned char>(va_arg(args, int))));
            else
                AppendOne(out, SpecText(spec, L"", spec.type), va_arg(args, int));
            break;
        }
    }
    va_end(args);
    // Added only after the last conversion, so arguments may point into this string's own text.
    m_str += out;
}

void CString::FormatRaw(const wchar_t* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormatRaw(const wchar_t* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}

BOOL CString::LoadString(UINT nID)
{
    return LoadString(AfxGetResourceHandle(), nID);
}

BOOL CString::LoadString(HINSTANCE hInstance, UINT nID)
{
    const wchar_t* p = nullptr;
    // With a buffer size of 0, LoadStringW stores in p a pointer to the resource's own read-only
    // text and returns its length. That text need not end in a zero, so it is copied by count.
    int n = ::LoadStringW(hInstance, nID, reinterpret_cast<LPWSTR>(&p), 0);
    if (n <= 0 || !p) {
        // A failed load also discards the old text.
        m_str.clear();
        return FALSE;
    }
    m_str.assign(p, static_cast<size_t>(n));
    return TRUE;
}

wchar_t* CString::GetBuffer()
{
    return GetBuffer(0);
}

wchar_t* CString::GetBuffer(int nMinBufferLength)
{
    // The buffer is all the room the string has (at least what Preallocate
    // reserved), zero-filled past the text: what is written stays, and
    // ReleaseBuffer(-1) finds its end (the old length when nothing is written).
    size_t want = nMinBufferLength > 0 ? static_cast<size_t>(nMinBufferLength) : 0;
    want = std::max(want, m_str.capacity());
    if (want > m_str.size())
        m_str.resize(want, L'\0');
    // Valid for an empty string too, where it points at the terminator. The pointer holds only
    // until the string is next changed.
    return &m_str[0];
}

wchar_t* CString::GetBufferSetLength(int nLength)
{
    // Sets the length at once: "abc" set to 5 gains two zero characters, set to 2 it loses the
    // "c".
    m_str.resize(nLength > 0 ? static_cast<size_t>(nLength) : 0, L'\0');
    return &m_str[0];
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (nNewLength < 0) {
        // The search is bounded by the size, so a buffer filled to its end keeps its full length.
        size_t n = wcsnlen(m_str.c_str(), m_str.size());
        m_str.resize(n);
    } else {
        // Can only shorten: a length beyond the buffer keeps the present size.
        m_str.resize(std::min(static_cast<size_t>(nNewLength), m_str.size()));
    }
}

void CString::Truncate(int nNewLength)
{
    if (nNewLength >= 0 && nNewLength < GetLength())
        m_str.resize(static_cast<size_t>(nNewLength));
}

// Appends to a copy of the left operand, so both operands stay unchanged.
CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
CString operator+(const CString& a, const wchar_t* b) { CString r(a); r += b; return r; }
// The left operand goes through the constructor, which turns a null pointer into empty text.
CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
CString operator+(const CString& a, wchar_t b) { CString r(a); r += b; return r; }
CString operator+(wchar_t a, const CString& b) { CString r(a); r += b; return r; }
