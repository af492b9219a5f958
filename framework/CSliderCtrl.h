// Slider (trackbar) control: range, position and page size.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include "framework/CWnd.h"

// Keeps no state of its own: range, position and page size live in the trackbar, so its window
// must exist before these calls.
class CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    void GetRange(int& nMin, int& nMax) const;
    int GetPos() const { return (int)::SendMessageW(m_hWnd, TBM_GETPOS, 0, 0); }
    void SetPos(int nPos) { ::SendMessageW(m_hWnd, TBM_SETPOS, TRUE, (LPARAM)nPos); }
    int GetPageSize() const { return (int)::SendMessageW(m_hWnd, TBM_GETPAGESIZE, 0, 0); }
    // Returns the page size that was set before.
    int SetPageSize(int nSize) { return (int)::SendMessageW(m_hWnd, TBM_SETPAGESIZE, 0, (LPARAM)nSize); }
};
