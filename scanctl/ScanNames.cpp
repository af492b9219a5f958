// Names of the page files of a running scan (see ScanNames.h).
#include "scanctl/ScanNames.h"

#include <wchar.h>
#include <wctype.h>

// Builds the names of page files and of a PDF scan's folder from a time the caller passes in, and
// checks names the user typed. The digits-only stamp serves both the default pattern and the
// folder name, and two calls within the same second give the same text. ScanBaseName hands a typed
// name back unchecked, a null one as empty text; ScanIsValidName is a separate call.
CString ScanTimeStampText(const SYSTEMTIME& st)
{
    CString s;
    s.Format(L"%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return s;
}

CString ScanBaseName(BOOL bDirectName, LPCWSTR pszName, int nPattern, const SYSTEMTIME& st)
{
    if (bDirectName)
        return CString(pszName ? pszName : L"");
    CString s;
    if (nPattern == 0)
        s.Format(L"%04d年%02d月%02d日%02d時%02d分%02d秒", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                 st.wSecond);
    else if (nPattern == 1)
        s.Format(L"%04d-%02d-%02d-%02d-%02d-%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    else
        s = ScanTimeStampText(st);
    return s;
}

LPCWSTR ScanPageExtension(BOOL bPdf, BOOL bBlackAndWhite)
{
    // A black-and-white page outside a PDF scan still gets ".jpg"; both flags are needed for
    // ".tiff".
    return (bPdf && bBlackAndWhite) ? L".tiff" : L".jpg";
}

BOOL ScanIsValidName(LPCWSTR pszName)
{
    if (!pszName || !*pszName)
        return FALSE;
    size_t n = wcslen(pszName);
    if (n >= MAX_PATH)
        return FALSE;
    for (size_t i = 0; i < n; ++i) {
        wchar_t c = pszName[i];
        if (c < 0x20 || wcschr(L"\\/:*?\"<>|", c))
            return FALSE;
    }
    // Windows drops trailing dots and blanks from a name, so the file would get another name than
    // the one typed. This also refuses "." and "..".
    if (pszName[n - 1] == L'.' || pszName[n - 1] == L' ')
        return FALSE;
    // The device names are reserved whatever follows a dot, and with blanks
    // before the dot.
    size_t stem = 0;
    // For "con .txt" the stem first ends at the dot with 4 characters, then loses the blank and is
    // "con", which is refused.
    while (stem < n && pszName[stem] != L'.')
        ++stem;
    while (stem > 0 && pszName[stem - 1] == L' ')
        --stem;
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    if (stem == 3) {
        for (const wchar_t* d : kDevices)
            if (_wcsnicmp(pszName, d, 3) == 0)
                return FALSE;
    }
    // The length must be exactly 4: "COM1.txt" is refused, "COM10" passes.
    if (stem == 4 && (_wcsnicmp(pszName, L"COM", 3) == 0 || _wcsnicmp(pszName, L"LPT", 3) == 0) &&
        pszName[3] >= L'1' && pszName[3] <= L'9')
        return FALSE;
    return TRUE;
}

CString ScanPdfFolderName(const SYSTEMTIME& st)
{
    return CString(L"NELO") + ScanTimeStampText(st);
}
