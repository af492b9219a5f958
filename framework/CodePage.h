// Conversions between UTF-16 and the narrow code pages, each code page with
// the arguments Windows accepts for it. The ANSI code page may be UTF-8
// ("Use Unicode UTF-8 for worldwide language support"), and Windows refuses
// a conversion to UTF-8 that asks for best-fit control or a default
// character: CP_ACP is resolved first and the arguments follow the real page.
#pragma once
#include <windows.h>
#include <string>

// CP_ACP and CP_THREAD_ACP as nAnsiCodePage, CP_OEMCP as the system's OEM
// code page; any other code page as given.
UINT QorResolveCodePage(UINT nCodePage, UINT nAnsiCodePage);

// What WideCharToMultiByte is given for one code page.
struct QorNarrowArgs {
    UINT nCodePage;          // the resolved code page
    DWORD dwFlags;
    const char* pszDefault;  // the default character, or null where the page takes none
    bool bUsedDefault;       // whether lpUsedDefaultChar may be passed
};
// bBestFit: an ordinary page may give a look-alike for a character it lacks
// (and the page's own default character otherwise); without it such a
// character is "?".
QorNarrowArgs QorNarrowArgsFor(UINT nCodePage, UINT nAnsiCodePage, bool bBestFit = false);

// The text in the code page (cch < 0: up to its terminator; the result has
// none). A character the page cannot hold becomes "?" and sets *pbLost
// (for UTF-8 that is an unpaired surrogate). FALSE, with the system's error
// code, when the conversion itself failed; *pOut is then empty.
BOOL QorWideToNarrow(const wchar_t* psz, int cch, UINT nCodePage, std::string* pOut, bool* pbLost = nullptr,
                     bool bBestFit = false);
// The text of the code page in UTF-16 (cb < 0: up to its terminator; the
// result has none). FALSE, with the system's error code, on failure.
BOOL QorNarrowToWide(const char* psz, int cb, UINT nCodePage, std::wstring* pOut);
// Shorthands for the ANSI code page; empty on failure.
std::string QorWideToAnsi(const wchar_t* psz, int cch = -1, bool* pbLost = nullptr, bool bBestFit = false);
std::wstring QorAnsiToWide(const char* psz, int cb = -1);
// The number of bytes (at least 1) of the character of the code page that
// starts at p, of at most cb bytes; for cutting a text without splitting one.
int QorNarrowCharBytes(UINT nCodePage, const char* p, size_t cb);
