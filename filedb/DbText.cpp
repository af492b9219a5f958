/*
 * Converts text between UTF-16, UTF-8 and the ANSI code page, and shapes paths and LIKE patterns
 * for the database. The public converters settle null input and the length, then go through one of
 * two static helpers that differ only in direction. The remaining functions work on the characters
 * directly and return new text or fill the caller's field.
 */
#include "filedb/DbText.h"

#include <string.h>

#include "framework/CodePage.h"

namespace qordb {

// The code page's arguments come from the page itself (CP_ACP resolved
// first): what the ANSI code page lacks becomes "?", never a look-alike
// letter, and a UTF-8 system code page converts as UTF-8.
static std::string WideToMulti(UINT cp, const wchar_t* p, size_t cch)
{
    std::string out;
    if (p == nullptr || cch == 0)
        return out;
    QorWideToNarrow(p, (int)cch, cp, &out);
    return out;
}

static std::wstring MultiToWide(UINT cp, const char* p, size_t cb)
{
    std::wstring out;
    if (p == nullptr || cb == 0)
        return out;
    QorNarrowToWide(p, (int)cb, cp, &out);
    return out;
}

std::string WideToUtf8(const wchar_t* psz)
{
    return psz ? WideToMulti(CP_UTF8, psz, wcslen(psz)) : std::string();
}

std::string WideToUtf8(const CString& str)
{
    // Uses the stored length rather than searching for a terminator.
    return WideToMulti(CP_UTF8, str.GetString(), (size_t)str.GetLength());
}

std::wstring Utf8ToWideStd(const char* pszUtf8)
{
    return pszUtf8 ? MultiToWide(CP_UTF8, pszUtf8, strlen(pszUtf8)) : std::wstring();
}

CString Utf8ToWide(const char* pszUtf8)
{
    return CString(Utf8ToWideStd(pszUtf8).c_str());
}

std::wstring AnsiToWide(const char* psz, size_t cch)
{
    if (psz == nullptr)
        return std::wstring();
    // The default length, npos, means the text is zero-terminated; any other value is taken as the
    // exact byte count.
    if (cch == std::wstring::npos)
        cch = strlen(psz);
    return MultiToWide(CP_ACP, psz, cch);
}

std::string WideToAnsi(const std::wstring& str)
{
    return WideToMulti(CP_ACP, str.c_str(), str.size());
}

size_t AnsiFieldLength(const char* pField, size_t cbField)
{
    return pField ? strnlen(pField, cbField) : 0;
}

void CopyAnsiField(char* pField, size_t cbField, const std::string& text)
{
    if (pField == nullptr || cbField == 0)
        return;
    size_t n = 0;
    // One byte is kept back for the terminator. With a field of 4 and "ab" plus a double-byte
    // character, the limit is 3: after "ab" the next step would reach 4, so copying stops at 2
    // bytes.
    const size_t limit = cbField - 1;
    while (n < text.size()) {
        const size_t step = (size_t)QorNarrowCharBytes(CP_ACP, text.data() + n, text.size() - n);
        if (n + step > limit)
            break;
        n += step;
    }
    memcpy(pField, text.data(), n);
    // Clears the whole rest of the field, which terminates the text and leaves no bytes of an
    // earlier value behind it.
    memset(pField + n, 0, cbField - n);
}

CString CollapseBackslashes(const CString& strPath)
{
    const wchar_t* p = strPath.GetString();
    const size_t len = (size_t)strPath.GetLength();
    std::wstring out;
    out.reserve(len);
    size_t i = 0;
    bool bAfterBackslash = false;
    if (len >= 2 && p[0] == L'\\' && p[1] == L'\\') {
        out.append(L"\\\\");
        // The whole leading run is skipped once its pair is written, so four leading backslashes
        // also come out as two.
        while (i < len && p[i] == L'\\')
            ++i;
        bAfterBackslash = true;
    }
    for (; i < len; ++i) {
        const bool bBackslash = p[i] == L'\\';
        if (bBackslash && bAfterBackslash)
            continue;
        bAfterBackslash = bBackslash;
        out.push_back(p[i]);
    }
    return CString(out.c_str());
}

std::wstring LikeContains(const std::wstring& text)
{
    std::wstring out(L"%");
    for (wchar_t c : text) {
        // Backslash is the escape character itself, so it needs escaping too. For example, 50%_a
        // becomes %50\%\_a%, and an empty text becomes %%, which matches any non-NULL value.
        if (c == L'%' || c == L'_' || c == L'\\')
            out.push_back(L'\\');
        out.push_back(c);
    }
    out.push_back(L'%');
    return out;
}

}  // namespace qordb
