// Edit control wrapper.
#pragma once
#include <windows.h>
#include "framework/CWnd.h"

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // 0 sets the control's largest limit, not an empty text.
    void SetLimitText(UINT nMax) { SendMessage(EM_SETLIMITTEXT, nMax); }
    UINT GetLimitText() const { return (UINT)::SendMessageW(m_hWnd, EM_GETLIMITTEXT, 0, 0); }
    // 0 and -1 select the whole text; a start of -1 removes the selection.
    void SetSel(int nStart, int nEnd, BOOL bNoScroll = FALSE)
    {
        SendMessage(EM_SETSEL, (WPARAM)nStart, (LPARAM)nEnd);
        // EM_SETSEL alone doesn't scroll, so the caret could stay out of view.
        if (!bNoScroll) SendMessage(EM_SCROLLCARET);
    }
    void GetSel(int& nStart, int& nEnd) const
    {
        // The pointers receive full 32-bit positions; the message's return value has only 16 bits
        // for each.
        DWORD s = 0, e = 0;
        ::SendMessageW(m_hWnd, EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
        nStart = (int)s; nEnd = (int)e;
    }
    void ReplaceSel(LPCWSTR lpszNewText, BOOL bCanUndo = FALSE) { SendMessage(EM_REPLACESEL, bCanUndo, (LPARAM)lpszNewText); }
    BOOL Undo() { return (BOOL)SendMessage(EM_UNDO); }
};
