// Log writers and text helpers of the library.
#include "scanctl/NeloNetInternal.h"
#include "common/QorNeloCommon.h"
#include "framework/CodePage.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {
// Formats into a fixed stack buffer and then widens the result, so the variadic log writers share
// one path. The caller keeps ownership of args and calls va_end itself.
std::wstring VFormatWide(LPCSTR pszFormat, va_list args)
{
    char buf[1024];
    // vsnprintf ends the text within the 1024 bytes, so a longer line is cut to 1023 characters
    // and still logged. Only a negative return counts as a failure, and it yields a fixed text so
    // that the log line isn't lost.
    int n = vsnprintf(buf, sizeof buf, pszFormat, args);
    if (n < 0) return std::wstring(L"(log text could not be formatted)");
    return NeloAnsiToWide(buf);
}

std::wstring FunctionLine(LPCSTR pszPrefix, LPCSTR pszFunction)
{
    std::string s(pszPrefix);
    // A null name is logged as an empty one, for example "Begin ()", because adding a null pointer
    // to a std::string is undefined.
    s += pszFunction ? pszFunction : "";
    s += "()";
    return NeloAnsiToWide(s.c_str());
}
}

void NeloLogBegin(LPCWSTR pszSource, int nLine, LPCSTR pszFunction)
{
    CmnWriteInfoLog(pszSource, nLine, FunctionLine("Begin ", pszFunction).c_str());
}

void NeloLogExit(LPCWSTR pszSource, int nLine, LPCSTR pszFunction)
{
    CmnWriteInfoLog(pszSource, nLine, FunctionLine("Exit  ", pszFunction).c_str());
}

void NeloLogInfo(LPCWSTR pszSource, int nLine, LPCSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::wstring text = VFormatWide(pszFormat, args);
    va_end(args);
    CmnWriteInfoLog(pszSource, nLine, text.c_str());
}

void NeloLogWarn(LPCWSTR pszSource, int nLine, int nCode, LPCSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::wstring text = VFormatWide(pszFormat, args);
    va_end(args);
    CmnWriteWarnLog(pszSource, nLine, nCode, text.c_str());
}

void NeloLogError(LPCWSTR pszSource, int nLine, int nCode, LPCSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::wstring text = VFormatWide(pszFormat, args);
    va_end(args);
    CmnWriteErrorLog(pszSource, nLine, nCode, text.c_str());
}

// A negative cbText means that pszText is terminated and gets measured here. A count of zero or
// more reads no terminator, which lets CopyName pass fixed-width fields that may lack one. Null or
// empty input gives an empty string without reaching the converter.
std::wstring NeloAnsiToWide(const char* pszText, int cbText)
{
    if (!pszText) return std::wstring();
    if (cbText < 0) cbText = static_cast<int>(strlen(pszText));
    if (cbText == 0) return std::wstring();
    return QorAnsiToWide(pszText, cbText);
}

std::string NeloWideToAnsi(const wchar_t* pszText, int cchText)
{
    if (!pszText) return std::string();
    if (cchText < 0) cchText = static_cast<int>(wcslen(pszText));
    if (cchText == 0) return std::string();
    return QorWideToAnsi(pszText, cchText, nullptr, true);
}

// Formats in two passes, the first to measure and the second to write, so the result has no fixed
// length limit.
std::string NeloFormatA(const char* pszFormat, ...)
{
    if (!pszFormat) throw std::runtime_error("no format");
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    // The measuring pass uses up the argument list it is given, so it works on a copy and args
    // stays fresh for the second pass.
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        throw std::runtime_error("format failed");
    }
    // The extra byte holds the terminator that vsnprintf writes. "%d" with 42 gives n = 2, a
    // buffer of 3 and a returned string of 2 characters.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    vsnprintf(buf.data(), buf.size(), pszFormat, args);
    va_end(args);
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string NeloIpToText(DWORD dwIp)
{
    // Reading the bytes in memory order needs no swap: C0 A8 00 05 prints as 192.168.0.5. The
    // longest text is 15 characters plus the terminator, so 20 bytes are enough.
    const BYTE* b = reinterpret_cast<const BYTE*>(&dwIp);
    char buf[20];
    snprintf(buf, sizeof buf, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return buf;
}
