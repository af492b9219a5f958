// Text conversions of the file database: UTF-16 <-> UTF-8 directly, the ANSI
// code page only where an interface is narrow, and the small text rules of
// the statements (backslashes of stored paths, LIKE patterns).
#pragma once

#include <windows.h>
#include <string>

#include "framework/Framework.h"

namespace qordb {

std::string WideToUtf8(const wchar_t* psz);
std::string WideToUtf8(const CString& str);
CString Utf8ToWide(const char* pszUtf8);
std::wstring Utf8ToWideStd(const char* pszUtf8);

// ANSI code page text (null gives an empty text).
std::wstring AnsiToWide(const char* psz, size_t cch = std::wstring::npos);
std::string WideToAnsi(const std::wstring& str);

// Copies ANSI text into a fixed record field of cbField bytes: at most
// cbField - 1 bytes, never ending inside a double-byte character.
void CopyAnsiField(char* pField, size_t cbField, const std::string& text);
// Length of an ANSI record field that might lack its terminator.
size_t AnsiFieldLength(const char* pField, size_t cbField);

// Collapses every run of backslashes to one, except that a leading pair
// (a network path, \\server\share) stays a pair.
CString CollapseBackslashes(const CString& strPath);

// "%" + text + "%" for LIKE ... ESCAPE '\', with %, _ and \ in the text
// escaped so that they match themselves.
std::wstring LikeContains(const std::wstring& text);

// A narrow export argument widened once, remembering whether it was null.
class CAnsiArg
{
public:
    explicit CAnsiArg(const char* psz) : m_bNull(psz == nullptr), m_str(AnsiToWide(psz)) {}
    const wchar_t* Get() const { return m_bNull ? nullptr : m_str.c_str(); }

private:
    bool m_bNull;
    std::wstring m_str;
};

}  // namespace qordb
