// Trimming of the name texts of a scanner's search reply (scanner name,
// model text) before they are converted to wide text.
#pragma once

#include <windows.h>
#include <stddef.h>

// Length of a received name (at most nMax bytes, ending at the first zero
// byte) once its trailing fill is cut: blanks, tabs, '@' and 0x81 as single
// bytes, and the double-byte blank 0x81 0x40 of the Japanese code page. The
// walk follows the code page's double-byte characters, so a character whose
// trail byte happens to be 0x40 or 0x81 stays whole.
inline size_t NetTrimmedNameLength(const char* pszName, size_t nMax, UINT uCodePage = CP_ACP)
{
    if (!pszName) return 0;
    if (uCodePage == CP_ACP) uCodePage = GetACP();
    size_t i = 0, nEnd = 0;
    while (i < nMax && pszName[i]) {
        BYTE b = static_cast<BYTE>(pszName[i]);
        if (IsDBCSLeadByteEx(uCodePage, b) && i + 1 < nMax && pszName[i + 1]) {
            BYTE t = static_cast<BYTE>(pszName[i + 1]);
            i += 2;
            if (!(b == 0x81 && t == 0x40)) nEnd = i;
        } else {
            i += 1;
            if (b != 0x20 && b != 0x09 && b != 0x40 && b != 0x81) nEnd = i;
        }
    }
    return nEnd;
}
