/*
 * Gives the answer for exceptions without a text of their own: an empty buffer, help context 0 and
 * FALSE.
 */
#include "framework/CException.h"

IMPLEMENT_DYNAMIC(CException, CObject)

BOOL CException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (lpszError && nMaxError > 0)
        lpszError[0] = L'\0';
    return FALSE;
}
