// A child window that draws its contents in OnDraw. Views are deleted by
// their owner: the window's end never deletes the object.
#pragma once
#include <windows.h>
#include "framework/CWnd.h"

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    // Creates the view's window; lpszClassName null takes the framework's view
    // class (double clicks, arrow cursor, window-coloured background).
    // OnInitialUpdate runs once the window exists.
    virtual BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID);
    // Adjusts the creation parameters before the window is made.
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    virtual void OnInitialUpdate() {}
    // Draws the view into pDC, prepared by OnPrepareDC.
    virtual void OnDraw(CDC* pDC) = 0;
    virtual void OnPrepareDC(CDC* pDC) { (void)pDC; }

    // The framework's view window class.
    static LPCWSTR GetViewClassName();

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};
