// Text conversions and the size and date texts.
#include "common/QorNeloCommon.h"
#include "common/CmnInternal.h"
#include "framework/CThreadSlot.h"
#include "framework/CodePage.h"
#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace cmn {

std::string WideToCodePage(const wchar_t* psz, UINT nCodePage)
{
    // The arguments follow the code page (CP_ACP resolved first): "?" for a
    // character the page lacks, never a look-alike; UTF-8 takes neither
    // flags nor a default character.
    std::string out;
    QorWideToNarrow(psz, -1, nCodePage, &out);
    return out;
}

std::wstring CodePageToWide(const char* psz, UINT nCodePage)
{
    std::wstring out;
    QorNarrowToWide(psz, -1, nCodePage, &out);
    return out;
}

}  // namespace cmn

namespace {

char* NewCopy(const std::string& s)
{
    char* p = new char[s.size() + 1];
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Length of the longest prefix of s (in the ANSI code page) that fits in cbMax bytes
// without splitting a double-byte character.
size_t FitAnsi(const std::string& s, size_t cbMax)
{
    size_t i = 0;
    while (i < s.size()) {
        size_t step = static_cast<size_t>(QorNarrowCharBytes(CP_ACP, s.data() + i, s.size() - i));
        if (i + step > cbMax || i + step > s.size())
            break;
        i += step;
    }
    return i;
}

}  // namespace

char* CmnCStringToChar(LPCWSTR pszText, char* pszBuffer, int cbBuffer)
{
    std::string ansi = cmn::WideToCodePage(pszText, CP_ACP);
    if (!pszBuffer)
        return NewCopy(ansi);
    if (cbBuffer <= 0)
        return pszBuffer;
    size_t n = FitAnsi(ansi, static_cast<size_t>(cbBuffer) - 1);
    memcpy(pszBuffer, ansi.data(), n);
    pszBuffer[n] = '\0';
    return pszBuffer;
}

int CmnFindOneOfChars(LPCWSTR pszText, LPCWSTR pszChars)
{
    if (!pszText || !pszChars || !*pszChars)
        return 0;
    return wcspbrk(pszText, pszChars) != nullptr ? 1 : 0;
}

int CmnReverseFindChar(LPCWSTR pszText, wchar_t ch)
{
    if (!pszText)
        return -1;
    const wchar_t* p = wcsrchr(pszText, ch);
    return (p && ch != L'\0') ? static_cast<int>(p - pszText) : -1;
}

char* UnicodeToUTF8(const char* pszAnsi)
{
    std::wstring wide = cmn::CodePageToWide(pszAnsi, CP_ACP);
    return NewCopy(cmn::WideToCodePage(wide.c_str(), CP_UTF8));
}

char* UTF8Convert(const char* pszText, int nFromCodePage, int nToCodePage)
{
    // The calling thread's result, until its next call (not thread_local: see CThreadSlot.h).
    static CThreadSlot<std::string> s_result;
    std::string& result = s_result.Get();
    std::wstring wide = cmn::CodePageToWide(pszText, static_cast<UINT>(nFromCodePage));
    result = cmn::WideToCodePage(wide.c_str(), static_cast<UINT>(nToCodePage));
    return &result[0];
}

LPWSTR CmnGetSelectFileSize(LPWSTR pszOut, LONGLONG llSize)
{
    if (!pszOut)
        return pszOut;
    const double KB = 1024.0, MB = KB * 1024.0, GB = MB * 1024.0;
    if (llSize <= 0) {
        swprintf(pszOut, 64, L"0 KB");
    } else if (llSize < 1024LL * 1024LL) {
        // Like the shell: whole kilobytes, rounded up, so a small file is never "0 KB".
        swprintf(pszOut, 64, L"%lld KB", static_cast<long long>((llSize + 1023) / 1024));
    } else if (llSize < 1024LL * 1024LL * 1024LL) {
        swprintf(pszOut, 64, L"%.1f MB", static_cast<double>(llSize) / MB);
    } else {
        swprintf(pszOut, 64, L"%.2f GB", static_cast<double>(llSize) / GB);
    }
    return pszOut;
}

LPWSTR CmnFormatDateTime(const SYSTEMTIME* pstLocal, LPWSTR pszOut)
{
    if (!pszOut)
        return pszOut;
    if (!pstLocal) {
        pszOut[0] = L'\0';
        return pszOut;
    }
    swprintf(pszOut, 520, L"%04u/%02u/%02u %02u:%02u", pstLocal->wYear, pstLocal->wMonth, pstLocal->wDay,
             pstLocal->wHour, pstLocal->wMinute);
    return pszOut;
}
