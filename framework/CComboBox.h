// Combo box (drop-down list): entries with item data and the selection.
#pragma once
#include <windows.h>
#include "framework/CWnd.h"

// Each call is a message sent to m_hWnd, so a window must be attached first.
class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    // The index of the new entry, or a negative value on failure. With CBS_SORT that index need
    // not be the last.
    int AddString(LPCWSTR lpszString) { return (int)::SendMessageW(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString)); }
    void ResetContent() { ::SendMessageW(m_hWnd, CB_RESETCONTENT, 0, 0); }
    int GetCount() const { return (int)::SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0); }
    // CB_ERR (-1) when nothing is selected.
    int GetCurSel() const { return (int)::SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0); }
    // Passing -1 clears the selection and also returns -1, which is no error then.
    int SetCurSel(int nSelect) { return (int)::SendMessageW(m_hWnd, CB_SETCURSEL, (WPARAM)nSelect, 0); }
    DWORD_PTR GetItemData(int nIndex) const { return (DWORD_PTR)::SendMessageW(m_hWnd, CB_GETITEMDATA, (WPARAM)nIndex, 0); }
    int SetItemData(int nIndex, DWORD_PTR dwItemData) { return (int)::SendMessageW(m_hWnd, CB_SETITEMDATA, (WPARAM)nIndex, (LPARAM)dwItemData); }
    void GetLBText(int nIndex, CString& rString) const;
};
