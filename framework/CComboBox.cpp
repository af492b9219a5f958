/*
 * Fetches an entry's text in two steps, the length first, so that the string's buffer fits it.
 */
#include "framework/CComboBox.h"

IMPLEMENT_DYNAMIC(CComboBox, CWnd)

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    int n = (int)::SendMessageW(m_hWnd, CB_GETLBTEXTLEN, (WPARAM)nIndex, 0);
    // CB_ERR is -1: a bad index gives an empty string.
    if (n < 0) {
        rString.Empty();
        return;
    }
    wchar_t* p = rString.GetBuffer(n + 1);
    p[0] = 0;
    ::SendMessageW(m_hWnd, CB_GETLBTEXT, (WPARAM)nIndex, reinterpret_cast<LPARAM>(p));
    rString.ReleaseBuffer();
}
