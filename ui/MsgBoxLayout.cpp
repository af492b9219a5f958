/*
 * Measures and rearranges the direct children of a message box, working in the box's client
 * coordinates. The pieces are meant to be used in order: get in front of the box's procedure at
 * WM_INITDIALOG, measure the new control, check the wanted place against the rectangles in use,
 * then grow the box and move its buttons. Nothing is remembered between calls, so rectangles read
 * before a move or a growth are out of date after it.
 */
#include "ui/MsgBoxLayout.h"

namespace msgboxlayout {
namespace {

bool IsPushButton(HWND h)
{
    wchar_t cls[16] = {};
    ::GetClassNameW(h, cls, 16);
    if (_wcsicmp(cls, L"Button") != 0) return false;
    // The type bits are one number, not separate flags, so they are masked and compared whole.
    // Check boxes and radio buttons are of class Button too; they fail here and count as content.
    LONG type = ::GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The box is not shown yet while it initialises: its children count by their own style.
bool IsShown(HWND h)
{
    return (::GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) != 0;
}

CRect ChildRect(HWND hBox, HWND h)
{
    // With two points the mapping treats them as a rectangle, which keeps left below right in a
    // mirrored box too.
    CRect rc;
    ::GetWindowRect(h, &rc);
    ::MapWindowPoints(nullptr, hBox, reinterpret_cast<LPPOINT>(&rc), 2);
    return rc;
}

CRect UnionOf(HWND hBox, bool bButtons)
{
    CRect all(0, 0, 0, 0);
    for (HWND h = ::GetWindow(hBox, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (!IsShown(h) || IsPushButton(h) != bButtons) continue;
        CRect rc = ChildRect(hBox, h);
        if (all.IsRectEmpty())
            all = rc;
        else
            ::UnionRect(&all, &all, &rc);
    }
    return all;
}

}  // namespace

CSize MeasureInBoxFont(HWND hBox, const CString& strText)
{
    HDC hdc = ::GetDC(hBox);
    // A null answer means the box uses the system font, which a fresh device context already
    // holds.
    HGDIOBJ hFont = reinterpret_cast<HGDIOBJ>(::SendMessageW(hBox, WM_GETFONT, 0, 0));
    HGDIOBJ hOld = hFont ? ::SelectObject(hdc, hFont) : nullptr;
    SIZE sz = {};
    ::GetTextExtentPoint32W(hdc, strText.GetString(), strText.GetLength(), &sz);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(hdc, &tm);
    if (hOld) ::SelectObject(hdc, hOld);
    ::ReleaseDC(hBox, hdc);
    // An empty text still has the height of a line.
    if (sz.cy < tm.tmHeight) sz.cy = tm.tmHeight;
    return CSize(sz.cx, sz.cy);
}

CRect ButtonsRect(HWND hBox)
{
    return UnionOf(hBox, true);
}

CRect ContentRect(HWND hBox)
{
    return UnionOf(hBox, false);
}

bool IsFree(HWND hBox, const CRect& rc)
{
    CRect client;
    ::GetClientRect(hBox, &client);
    if (rc.left < client.left || rc.top < client.top || rc.right > client.right || rc.bottom > client.bottom)
        return false;
    for (HWND h = ::GetWindow(hBox, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (!IsShown(h)) continue;
        RECT cut;
        CRect child = ChildRect(hBox, h);
        // Sharing an edge is no overlap: a child ending at x = 100 leaves a rectangle starting at
        // 100 free.
        if (::IntersectRect(&cut, &rc, &child)) return false;
    }
    return true;
}

void GrowBox(HWND hBox, int dx, int dy)
{
    if (dx <= 0 && dy <= 0) return;
    // A negative amount next to a positive one counts as 0, so the box never shrinks.
    if (dx < 0) dx = 0;
    if (dy < 0) dy = 0;
    // With dx = 30 the left edge goes 15 to the left and the width grows by 30. The children keep
    // their client positions, so the new room appears at the right and the bottom.
    CRect rc;
    ::GetWindowRect(hBox, &rc);
    ::SetWindowPos(hBox, nullptr, rc.left - dx / 2, rc.top - dy / 2, rc.Width() + dx, rc.Height() + dy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void MoveButtons(HWND hBox, int dx, int dy)
{
    if (dx == 0 && dy == 0) return;
    for (HWND h = ::GetWindow(hBox, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (!IsPushButton(h)) continue;
        CRect rc = ChildRect(hBox, h);
        ::SetWindowPos(h, nullptr, rc.left + dx, rc.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void SubclassAtInitDialog(int nCode, LPARAM lParam, WNDPROC proc, WNDPROC* pPrevProc)
{
    const CWPSTRUCT* p = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // The hook runs before the window procedure, so proc already receives this WM_INITDIALOG. The
    // comparison keeps proc from being stored as its own predecessor, which would make it call
    // itself endlessly.
    if (nCode == HC_ACTION && p && p->message == WM_INITDIALOG &&
        reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(p->hwnd, GWLP_WNDPROC)) != proc) {
        *pPrevProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(p->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    }
}

}  // namespace msgboxlayout
