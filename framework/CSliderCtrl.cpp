/*
 * Sets and reads a trackbar's range with one message for each end; a redraw comes only with the
 * second one.
 */
#include "framework/CSliderCtrl.h"

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw)
{
    ::SendMessageW(m_hWnd, TBM_SETRANGEMIN, FALSE, (LPARAM)nMin);
    ::SendMessageW(m_hWnd, TBM_SETRANGEMAX, bRedraw, (LPARAM)nMax);
}

void CSliderCtrl::GetRange(int& nMin, int& nMax) const
{
    nMin = (int)::SendMessageW(m_hWnd, TBM_GETRANGEMIN, 0, 0);
    nMax = (int)::SendMessageW(m_hWnd, TBM_GETRANGEMAX, 0, 0);
}
