// Dialog data exchange between a dialog's controls and its members.
#pragma once
#include <windows.h>
#include "framework/CString.h"

class CWnd;

// The exchange stops at the first field that fails: the DDX_ calls after it
// do nothing, so the members after it keep their values.
class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;   // TRUE: controls to members
    CWnd* m_pDlgWnd;
    BOOL m_bFailed = FALSE;    // a field failed; the exchange has stopped
    HWND PrepareCtrl(int nIDC);
    // A field's text is not valid: tells the user (a message box owned by the
    // dialog), puts the focus on the control (its text selected) and stops.
    void Fail(HWND hCtrl, LPCWSTR lpszMessage);
};

// Attaches the dialog's control nIDC to the object (once) and routes its messages through it.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// A whole number from INT_MIN to INT_MAX (blanks around it allowed); anything
// else fails the field with the message "整数を入力してください。".
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// Check state of a check box or radio button: BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
