// Wide text string with the interface the programs are written against.
#pragma once
#include <windows.h>
#include <stdarg.h>
#include <string>
#include <type_traits>
#include <utility>

class CString;
namespace qor_format {
// Arguments of Format: a CString goes in as its text (like the pointer it converts to);
// everything else as it is.
inline const wchar_t* Arg(const CString& s);
template <class T, class = std::enable_if_t<!std::is_base_of<CString, std::decay_t<T>>::value>>
inline T&& Arg(T&& v)
{
    return std::forward<T>(v);
}
}  // namespace qor_format

class CString
{
public:
    CString() = default;
    CString(const CString& s) = default;
    CString(CString&& s) noexcept = default;
    CString(const wchar_t* psz);
    CString(const wchar_t* pch, int nLength);
    // Narrow text in the system's ANSI code page.
    CString(const char* psz);
    CString(const char* pch, int nLength);
    CString(wchar_t ch, int nRepeat = 1);
    CString(const std::wstring& s) : m_str(s) {}

    CString& operator=(const CString& s) = default;
    CString& operator=(CString&& s) noexcept = default;
    CString& operator=(const wchar_t* psz);
    CString& operator=(const char* psz);
    CString& operator=(wchar_t ch);

    // Length and access
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    wchar_t GetAt(int nIndex) const;
    void SetAt(int nIndex, wchar_t ch);
    wchar_t operator[](int nIndex) const { return GetAt(nIndex); }
    operator const wchar_t*() const { return m_str.c_str(); }
    const wchar_t* GetString() const { return m_str.c_str(); }

    // Concatenation
    CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
    CString& operator+=(const wchar_t* psz);
    CString& operator+=(const char* psz) { return *this += CString(psz); }
    CString& operator+=(wchar_t ch) { m_str += ch; return *this; }
    void Append(const wchar_t* psz) { *this += psz; }
    void Append(const wchar_t* pch, int nLength);
    void AppendChar(wchar_t ch) { m_str += ch; }

    // Comparison: 0 equal, <0 less, >0 greater (ordinal, by UTF-16 units)
    int Compare(const wchar_t* psz) const;
    // Case-insensitive comparison
    int CompareNoCase(const wchar_t* psz) const;

    // Pieces
    CString Left(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(const wchar_t* pszCharSet) const;
    CString SpanExcluding(const wchar_t* pszCharSet) const;
    // Next token after iStart delimited by any of pszTokens; iStart becomes -1 at the end.
    CString Tokenize(const wchar_t* pszTokens, int& iStart) const;

    // Searching: index or -1
    int Find(wchar_t ch, int nStart = 0) const;
    int Find(const wchar_t* pszSub, int nStart = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t* pszCharSet) const;

    // Changing
    int Delete(int nIndex, int nCount = 1);          // returns the new length
    int Insert(int nIndex, wchar_t ch);              // returns the new length
    int Insert(int nIndex, const wchar_t* psz);
    int Replace(wchar_t chOld, wchar_t chNew);        // returns the number replaced
    int Replace(const wchar_t* pszOld, const wchar_t* pszNew);
    int Remove(wchar_t ch);                           // returns the number removed
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    // Trimming: white space (as iswspace), one character or a set of characters.
    CString& Trim();
    CString& Trim(wchar_t ch);
    CString& Trim(const wchar_t* pszChars);
    CString& TrimLeft();
    CString& TrimLeft(wchar_t ch);
    CString& TrimLeft(const wchar_t* pszChars);
    CString& TrimRight();
    CString& TrimRight(wchar_t ch);
    CString& TrimRight(const wchar_t* pszChars);

    // Formatting in printf style: %s is wide text, %S and %hs narrow text. CString
    // arguments may be passed as they are.
    template <class... Args>
    void Format(const wchar_t* pszFormat, Args&&... args)
    {
        FormatRaw(pszFormat, qor_format::Arg(std::forward<Args>(args))...);
    }
    template <class... Args>
    void AppendFormat(const wchar_t* pszFormat, Args&&... args)
    {
        AppendFormatRaw(pszFormat, qor_format::Arg(std::forward<Args>(args))...);
    }
    // The format is string nFormatId of the string table of AfxGetResourceHandle().
    template <class... Args>
    void Format(UINT nFormatId, Args&&... args)
    {
        CString fmt;
        fmt.LoadString(nFormatId);
        FormatRaw(fmt.GetString(), qor_format::Arg(std::forward<Args>(args))...);
    }
    // The C-style forms: every argument must already be a plain value or pointer.
    void FormatRaw(const wchar_t* pszFormat, ...);
    void AppendFormatRaw(const wchar_t* pszFormat, ...);
    void FormatV(const wchar_t* pszFormat, va_list args);
    void AppendFormatV(const wchar_t* pszFormat, va_list args);
    // The string nID of the string table of AfxGetResourceHandle(); FALSE (and empty) when missing.
    BOOL LoadString(UINT nID);
    BOOL LoadString(HINSTANCE hInstance, UINT nID);

    // Direct buffer access: the buffer holds at least nMinBufferLength characters
    // plus the terminator; ReleaseBuffer(-1) takes the length up to the first zero.
    wchar_t* GetBuffer();
    wchar_t* GetBuffer(int nMinBufferLength);
    wchar_t* GetBufferSetLength(int nLength);
    void ReleaseBuffer(int nNewLength = -1);
    void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength); }
    void Preallocate(int nLength) { m_str.reserve(nLength > 0 ? nLength : 0); }
    void Truncate(int nNewLength);

    const std::wstring& str() const { return m_str; }

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const wchar_t* b);
    friend CString operator+(const wchar_t* a, const CString& b);
    friend CString operator+(const CString& a, wchar_t b);
    friend CString operator+(wchar_t a, const CString& b);

private:
    std::wstring m_str;
};

inline bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
inline bool operator==(const CString& a, const wchar_t* b) { return a.Compare(b) == 0; }
inline bool operator==(const wchar_t* a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return a.Compare(b) != 0; }
inline bool operator!=(const CString& a, const wchar_t* b) { return a.Compare(b) != 0; }
inline bool operator!=(const wchar_t* a, const CString& b) { return b.Compare(a) != 0; }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
inline bool operator<(const CString& a, const wchar_t* b) { return a.Compare(b) < 0; }
inline bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
inline bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
inline bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }

inline const wchar_t* qor_format::Arg(const CString& s)
{
    return s.GetString();
}
