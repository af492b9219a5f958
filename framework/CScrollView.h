// A view with a scrollable document area: positions are in logical units of
// its mapping mode (only MM_TEXT here, one unit per pixel).
#pragma once
#include <windows.h>
#include "framework/CView.h"

class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
public:
    // Size zero for the page or line takes a tenth (line) or the client size (page).
    void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = CSize(0, 0), const SIZE& sizeLine = CSize(0, 0));
    CSize GetTotalSize() const { return m_totalLog; }
    CSize GetPageSize() const { return m_pageDev; }
    CSize GetLineSize() const { return m_lineDev; }
    CPoint GetScrollPosition() const;
    CPoint GetDeviceScrollPosition() const { return GetScrollPosition(); }
    void ScrollToPosition(POINT pt);
    // Scrolls by sizeScroll device units within the range; FALSE when nothing moved.
    virtual BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE);
    void OnPrepareDC(CDC* pDC) override;

protected:
    // The scroll bars' ranges and pages for the current client size.
    void UpdateBars();
    // TRUE keeps the bar shown (disabled) while nothing scrolls that way.
    virtual BOOL KeepsBar(int nBar) const { (void)nBar; return FALSE; }
    // A scroll request of a bar (SB_HORZ or SB_VERT).
    virtual BOOL OnScroll(int nBar, UINT nSBCode, BOOL bDoScroll = TRUE);
    afx_msg LRESULT OnSizeMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVScrollMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHScrollMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseWheelMessage(WPARAM wParam, LPARAM lParam);

    int m_nMapMode = 0;
    CSize m_totalLog;
    CSize m_pageDev;
    CSize m_lineDev;
    BOOL m_bInUpdateBars = FALSE;
    DECLARE_MESSAGE_MAP()
};
