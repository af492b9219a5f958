// Owner-drawn icon button with an optional caption under the icon.
#pragma once
#include "framework/FrameworkWin.h"

class CQorNeloButton : public CButton {
public:
    CQorNeloButton();
    ~CQorNeloButton() override;

    // Icon and caption (string id, 0 for none); the icon size in 96-dpi pixels.
    void SetButtonInfo(int nIconId, int nTextId, int nIconWidth, int nIconHeight);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    int m_bHover;
    int m_bTracking;
    int m_nIconId;
    int m_nTextId;
    int m_nIconWidth;
    int m_nIconHeight;
    int m_nIconTop;
    int m_nTextBottom;
    int m_bLatched;   // drawn pressed whatever the state
    int m_bActive;    // 0: drawn as a grey tile

protected:
    // A grey copy of hIcon (which is destroyed); null when it can't be read.
    HICON MakeGrayIcon(HICON hIcon, BOOL bCaption);

    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnMouseHover(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
