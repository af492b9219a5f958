// Wiping of password copies: the text's storage is overwritten before it is
// emptied, so that no clear copy stays in memory after an attempt.
#pragma once
#include <windows.h>
#include "framework/CString.h"

inline void WipeString(CString& str)
{
    int n = str.GetLength();
    if (n > 0) {
        wchar_t* p = str.GetBuffer();
        SecureZeroMemory(p, static_cast<size_t>(n) * sizeof(wchar_t));
    }
    str.ReleaseBuffer(0);
}

// The characters a connection password may hold: printable ASCII, the
// characters the scanner's reservation scramble carries.
inline bool IsPasswordChar(wchar_t ch)
{
    return ch >= 0x20 && ch <= 0x7E;
}
