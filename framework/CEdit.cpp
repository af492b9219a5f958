/*
 * Creates the system's EDIT control, with WS_CHILD added to any style given.
 */
#include "framework/CEdit.h"

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateEx(0, L"EDIT", L"", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
