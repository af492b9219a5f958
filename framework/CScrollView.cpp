/*
 * Scrolls a view whose position is kept in the window's own scroll bars, not in a field.
 * SetScrollSizes stores the total, page and line sizes, and UpdateBars fits the bars to the client
 * area, then and on each WM_SIZE. Bar requests, the wheel and ScrollToPosition all end in
 * OnScrollBy, which clamps the move, sets the bar and shifts the window's contents. OnPrepareDC
 * moves the drawing origin by the same position.
 */
#include "framework/CScrollView.h"

IMPLEMENT_DYNAMIC(CScrollView, CView)

BEGIN_MESSAGE_MAP(CScrollView, CView)
    ON_MESSAGE(WM_SIZE, OnSizeMessage)
    ON_MESSAGE(WM_VSCROLL, OnVScrollMessage)
    ON_MESSAGE(WM_HSCROLL, OnHScrollMessage)
    ON_MESSAGE(WM_MOUSEWHEEL, OnMouseWheelMessage)
END_MESSAGE_MAP()

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine)
{
    m_nMapMode = nMapMode;
    m_totalLog = CSize(sizeTotal.cx, sizeTotal.cy);
    m_pageDev = CSize(sizePage.cx, sizePage.cy);
    m_lineDev = CSize(sizeLine.cx, sizeLine.cy);
    // A zero page becomes a tenth of the total and a zero line a tenth of the page, so the pages
    // must be settled first: a total height of 2000 gives a page of 200 and a line of 20.
    if (m_pageDev.cx == 0) m_pageDev.cx = m_totalLog.cx / 10;
    if (m_pageDev.cy == 0) m_pageDev.cy = m_totalLog.cy / 10;
    if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
    if (m_hWnd) {
        UpdateBars();
        Invalidate(TRUE);
    }
}

CPoint CScrollView::GetScrollPosition() const
{
    if (!m_hWnd) return CPoint();
    return CPoint(::GetScrollPos(m_hWnd, SB_HORZ), ::GetScrollPos(m_hWnd, SB_VERT));
}

void CScrollView::ScrollToPosition(POINT pt)
{
    CPoint cur = GetScrollPosition();
    // OnScrollBy clamps the difference, so a point outside the range ends at the nearest edge.
    OnScrollBy(CSize(pt.x - cur.x, pt.y - cur.y), TRUE);
}

void CScrollView::OnPrepareDC(CDC* pDC)
{
    ::SetMapMode(pDC->m_hDC, MM_TEXT);
    // The origin moves against the position: scrolled down by 300, document row 300 is drawn at
    // client row 0.
    CPoint pos = GetScrollPosition();
    ::SetViewportOrgEx(pDC->m_hDC, -pos.x, -pos.y, nullptr);
}

void CScrollView::UpdateBars()
{
    // SetScrollInfo can show or hide a bar, which changes the client area and sends WM_SIZE back
    // into this method; the flag stops that nested call.
    if (m_bInUpdateBars || !m_hWnd) return;
    m_bInUpdateBars = TRUE;
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    const int bars[2] = { SB_HORZ, SB_VERT };
    const int total[2] = { m_totalLog.cx, m_totalLog.cy };
    const int client[2] = { rc.right - rc.left, rc.bottom - rc.top };
    for (int i = 0; i < 2; ++i) {
        SCROLLINFO si = { sizeof(si) };
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        ::GetScrollInfo(m_hWnd, bars[i], &si);
        int nPos = si.nPos;
        if (total[i] > client[i]) {
            si.nMin = 0;
            // The range includes nMax, so a total of 1000 runs from 0 to 999; with a client size
            // of 300 the last position is 700.
            si.nMax = total[i] - 1;
            si.nPage = (UINT)client[i];
            int maxPos = total[i] - client[i];
            if (nPos > maxPos) nPos = maxPos;
            if (nPos < 0) nPos = 0;
        } else {
            si.nMin = si.nMax = 0;
            si.nPage = 0;
            nPos = 0;
        }
        if (nPos != si.nPos) {
            // When a larger client area forces the position from 700 back to 500, the contents
            // move by +200 to match.
            int d = si.nPos - nPos;
            ::ScrollWindowEx(m_hWnd, i == 0 ? d : 0, i == 1 ? d : 0, nullptr, nullptr, nullptr, nullptr,
                             SW_INVALIDATE | SW_ERASE);
        }
        si.nPos = nPos;
        if (KeepsBar(bars[i])) si.fMask |= SIF_DISABLENOSCROLL;
        ::SetScrollInfo(m_hWnd, bars[i], &si, TRUE);
    }
    m_bInUpdateBars = FALSE;
}

BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    const int bars[2] = { SB_HORZ, SB_VERT };
    int d[2] = { sizeScroll.cx, sizeScroll.cy };
    int moved[2] = { 0, 0 };
    for (int i = 0; i < 2; ++i) {
        if (d[i] == 0) continue;
        SCROLLINFO si = { sizeof(si) };
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        if (!::GetScrollInfo(m_hWnd, bars[i], &si)) continue;
        // Finds the limit of UpdateBars again from the bar itself: 999 - (300 - 1) = 700.
        int maxPos = si.nMax - (int)(si.nPage ? si.nPage - 1 : 0);
        if (maxPos < si.nMin) maxPos = si.nMin;
        int nPos = si.nPos + d[i];
        if (nPos > maxPos) nPos = maxPos;
        if (nPos < si.nMin) nPos = si.nMin;
        moved[i] = nPos - si.nPos;
        // With bDoScroll FALSE nothing moves, and the result only tells whether a move is
        // possible.
        if (bDoScroll && moved[i]) ::SetScrollPos(m_hWnd, bars[i], nPos, TRUE);
    }
    if (!moved[0] && !moved[1]) return FALSE;
    if (bDoScroll) {
        ::ScrollWindowEx(m_hWnd, -moved[0], -moved[1], nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
    }
    return TRUE;
}

BOOL CScrollView::OnScroll(int nBar, UINT nSBCode, BOOL bDoScroll)
{
    SCROLLINFO si = { sizeof(si) };
    si.fMask = SIF_ALL;
    if (!::GetScrollInfo(m_hWnd, nBar, &si)) return FALSE;
    int line = nBar == SB_VERT ? m_lineDev.cy : m_lineDev.cx;
    int page = nBar == SB_VERT ? m_pageDev.cy : m_pageDev.cx;
    int target = si.nPos;
    switch (nSBCode) {
    case SB_TOP: target = si.nMin; break;
    // nMax lies beyond the last reachable position; OnScrollBy cuts the move to fit.
    case SB_BOTTOM: target = si.nMax; break;
    case SB_LINEUP: target -= line; break;
    case SB_LINEDOWN: target += line; break;
    case SB_PAGEUP: target -= page; break;
    case SB_PAGEDOWN: target += page; break;
    // nTrackPos has the full 32 bits, while the message itself carries only 16 bits of the
    // position.
    case SB_THUMBTRACK: target = si.nTrackPos; break;
    case SB_THUMBPOSITION: target = si.nTrackPos; break;
    default: return FALSE;
    }
    CSize d = nBar == SB_VERT ? CSize(0, target - si.nPos) : CSize(target - si.nPos, 0);
    return OnScrollBy(d, bDoScroll);
}

LRESULT CScrollView::OnSizeMessage(WPARAM, LPARAM)
{
    Default();
    UpdateBars();
    return 0;
}

LRESULT CScrollView::OnVScrollMessage(WPARAM wParam, LPARAM)
{
    OnScroll(SB_VERT, LOWORD(wParam));
    return 0;
}

LRESULT CScrollView::OnHScrollMessage(WPARAM wParam, LPARAM)
{
    OnScroll(SB_HORZ, LOWORD(wParam));
    return 0;
}

LRESULT CScrollView::OnMouseWheelMessage(WPARAM wParam, LPARAM)
{
    // Lines per notch as the system sets it; a page when it asks for pages.
    UINT nLines = 3;
    ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &nLines, 0);
    int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    int step = (nLines == WHEEL_PAGESCROLL) ? m_pageDev.cy : (int)nLines * m_lineDev.cy;
    if (step <= 0) return 0;
    // Turning the wheel forward gives a positive delta and must scroll up, hence the minus. With
    // three lines of 20, a delta of 120 gives -60 and a partial notch of 40 gives -20.
    OnScrollBy(CSize(0, -::MulDiv(delta, step, WHEEL_DELTA)), TRUE);
    return 0;
}
