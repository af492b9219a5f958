/*
 * Carries an error code from the throw helper to GetErrorMessage, which tries wininet.dll's
 * message table, then the system's, and finally prints the number.
 */
#include "framework/CInternetException.h"
#include <wininet.h>
#include <stdio.h>

IMPLEMENT_DYNAMIC(CInternetException, CException)

BOOL CInternetException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    lpszError[0] = L'\0';
    // WinINet's own codes have their texts in its module. Inserts are ignored because no arguments
    // are passed for them.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                             GetModuleHandleW(L"wininet.dll"), m_dwError, 0, lpszError, nMaxError, nullptr);
    if (n == 0)
        n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, m_dwError, 0,
                           lpszError, nMaxError, nullptr);
    if (n == 0)
        _snwprintf_s(lpszError, nMaxError, _TRUNCATE, L"Internet error %lu", static_cast<unsigned long>(m_dwError));
    return TRUE;
}

void AfxThrowInternetException(DWORD_PTR dwContext, DWORD dwError)
{
    // Read before the allocation below, which could change the last error.
    if (dwError == 0)
        dwError = GetLastError();
    throw new CInternetException(dwError, dwContext);
}
