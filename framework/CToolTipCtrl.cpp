/*
 * Shows tooltips for tools that are each identified by a window and an id. The calls that add,
 * delete or read a tool build the same kind of record through ToolInfo and hand it to the control
 * in a message. The tooltip window must exist first, since the messages go to its handle.
 */
#include "framework/CToolTipCtrl.h"

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace {
TTTOOLINFOW ToolInfo(CWnd* pWnd, UINT_PTR nIDTool)
{
    // The size of the record before the reserved field: every control version takes it.
    TTTOOLINFOW ti = {};
    ti.cbSize = TTTOOLINFOW_V2_SIZE;
    ti.hwnd = pWnd ? pWnd->m_hWnd : nullptr;
    ti.uId = nIDTool;
    return ti;
}
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    RECT rc = { CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT };
    if (!CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | dwStyle, rc, pParentWnd, 0))
        return FALSE;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCWSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    TTTOOLINFOW ti = ToolInfo(pWnd, nIDTool);
    ti.lpszText = const_cast<LPWSTR>(lpszText);
    // Without a rectangle the zeroed one from ToolInfo stays.
    if (lpRectTool) ti.rect = *lpRectTool;
    return (BOOL)SendMessage(TTM_ADDTOOLW, 0, (LPARAM)&ti);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool)
{
    TTTOOLINFOW ti = ToolInfo(pWnd, nIDTool);
    SendMessage(TTM_DELTOOLW, 0, (LPARAM)&ti);
}

BOOL CToolTipCtrl::GetToolText(CWnd* pWnd, UINT_PTR nIDTool, CString& str) const
{
    TTTOOLINFOW ti = ToolInfo(pWnd, nIDTool);
    if (!::SendMessageW(m_hWnd, TTM_GETTOOLINFOW, 0, (LPARAM)&ti)) return FALSE;
    wchar_t buf[1024] = {};
    // Set after the first query, because that query fills the same record.
    ti.lpszText = buf;
    ::SendMessageW(m_hWnd, TTM_GETTEXTW, _countof(buf), (LPARAM)&ti);
    str = buf;
    return TRUE;
}
