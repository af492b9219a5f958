/*
 * Paints an owner-drawn button from its own flags and the state Windows passes in: background,
 * frame, icon, then caption. SetButtonInfo has to run before the first paint, because it supplies
 * the resource ids and the scaled measures the painting uses. The mouse handlers work as a cycle:
 * a move arms the tracking, the hover message turns the highlight on, and the leave message turns
 * it off and lets the next move arm the tracking again.
 */
#include "ui/QorNeloButton.h"

BEGIN_MESSAGE_MAP(CQorNeloButton, CButton)
    ON_WM_KILLFOCUS()
    ON_WM_MOUSEHOVER()
    ON_WM_MOUSELEAVE()
    ON_WM_MOUSEMOVE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {
const COLORREF kPressed = RGB(201, 224, 247);
const COLORREF kInactive = RGB(128, 128, 128);
const COLORREF kHover = RGB(219, 231, 243);
const COLORREF kFrame = RGB(97, 162, 229);
const COLORREF kDisabledText = RGB(120, 120, 130);
}

CQorNeloButton::CQorNeloButton()
    : m_bHover(0), m_bTracking(0), m_nIconId(0), m_nTextId(0), m_nIconWidth(0), m_nIconHeight(0), m_nIconTop(0),
      m_nTextBottom(0), m_bLatched(0), m_bActive(1)
{
}

CQorNeloButton::~CQorNeloButton() = default;

// Scales the measures once for the screen's resolution. At 144 dpi an icon of 32 becomes 48, the
// gap above it 6 and the gap below the caption 15; at 96 dpi they are 32, 4 and 10. It does not
// repaint the button.
void CQorNeloButton::SetButtonInfo(int nIconId, int nTextId, int nIconWidth, int nIconHeight)
{
    m_nIconId = nIconId;
    m_nTextId = nTextId;
    HDC hdc = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(hdc, LOGPIXELSX);
    ::ReleaseDC(nullptr, hdc);
    m_nIconWidth = nIconWidth * dpi / 96;
    m_nIconHeight = nIconHeight * dpi / 96;
    m_nIconTop = dpi / 24;
    m_nTextBottom = dpi * 10 / 96;
}

BOOL CQorNeloButton::PreTranslateMessage(MSG* pMsg)
{
    // Enter clicks the focused button, as Space does.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && pMsg->hwnd == m_hWnd) {
        // The key-down presses the button and the key-up releases it, which produces the click.
        // Both are sent, so the click is handled before this returns, and TRUE keeps the Enter
        // from also reaching the dialog's default button.
        SendMessage(WM_KEYDOWN, VK_SPACE, 1);
        SendMessage(WM_KEYUP, VK_SPACE, 1);
        return TRUE;
    }
    return CButton::PreTranslateMessage(pMsg);
}

void CQorNeloButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    CRect rc(lpDrawItemStruct->rcItem);
    UINT state = lpDrawItemStruct->itemState;

    COLORREF bg;
    // The first match wins: a latched button looks pressed even when inactive, and an inactive one
    // stays grey under the mouse.
    if (m_bLatched)
        bg = kPressed;
    else if (!m_bActive)
        bg = kInactive;
    else if (state & ODS_SELECTED)
        bg = kPressed;
    else if (m_bHover && ((state & ODS_FOCUS) || !(state & ODS_DISABLED)))
        bg = kHover;
    else
        bg = ::GetSysColor(COLOR_BTNFACE);
    pDC->FillSolidRect(&rc, bg);

    if (((state & ODS_SELECTED) && m_bActive) || m_bLatched) {
        CPen pen(PS_SOLID, 1, kFrame);
        HGDIOBJ hOldPen = pDC->SelectObject(pen.m_hObject);
        // The hollow brush keeps Rectangle from painting over the background just filled.
        HGDIOBJ hOldBrush = pDC->SelectObject(::GetStockObject(HOLLOW_BRUSH));
        pDC->Rectangle(&rc);
        pDC->SelectObject(hOldBrush);
        // The pen has to leave the device context before the CPen is destroyed at the end of this
        // block.
        pDC->SelectObject(hOldPen);
    }

    // Loaded at the scaled size for each paint and destroyed after drawing, so no icon handle is
    // kept between paints.
    HICON hIcon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIconId), IMAGE_ICON,
                                                  m_nIconWidth, m_nIconHeight, LR_DEFAULTCOLOR));
    BOOL bDisabled = !IsWindowEnabled();
    // MakeGrayIcon destroys the icon it is given, so one handle at most is left to destroy here,
    // or none when it returns null.
    if (hIcon && bDisabled) hIcon = MakeGrayIcon(hIcon, m_nTextId != 0);
    if (hIcon) {
        int x = rc.left + (rc.Width() - m_nIconWidth) / 2;
        // With a caption the icon sits a fixed gap below the top; alone it is centred vertically.
        int y = m_nTextId ? rc.top + m_nIconTop : rc.top + (rc.Height() - m_nIconHeight) / 2;
        ::DrawIconEx(pDC->m_hDC, x, y, hIcon, m_nIconWidth, m_nIconHeight, 0, nullptr, DI_NORMAL);
        ::DestroyIcon(hIcon);
    }

    if (m_nTextId) {
        CString strText;
        strText.LoadString(m_nTextId);
        int nOldMode = pDC->SetBkMode(TRANSPARENT);
        CRect rcText = rc;
        rcText.bottom -= m_nTextBottom;
        COLORREF crOld = 0;
        if (bDisabled) crOld = pDC->SetTextColor(kDisabledText);
        pDC->DrawText(strText, &rcText, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
        if (bDisabled) pDC->SetTextColor(crOld);
        pDC->SetBkMode(nOldMode);
    }
}

// Takes the icon apart into its colour and mask bitmaps, writes a grey version of the colours and
// builds a new icon with the old mask, so the outline stays the same. The source icon is destroyed
// on the failing path too; the caller must not use it again.
HICON CQorNeloButton::MakeGrayIcon(HICON hIcon, BOOL bCaption)
{
    ICONINFO ii = {};
    if (!::GetIconInfo(hIcon, &ii)) {
        ::DestroyIcon(hIcon);
        return nullptr;
    }
    HICON hGray = nullptr;
    BITMAP bm = {};
    if (ii.hbmColor && ::GetObjectW(ii.hbmColor, sizeof(bm), &bm)) {
        // For an icon the hot spot is its centre, so twice its position is the size: 24 gives 48.
        int cx = static_cast<int>(ii.xHotspot) * 2;
        int cy = static_cast<int>(ii.yHotspot) * 2;
        HBITMAP hbmGray = ::CreateBitmap(cx, cy, bm.bmPlanes, bm.bmBitsPixel, nullptr);
        HDC hdcSrc = ::CreateCompatibleDC(nullptr);
        HDC hdcDst = ::CreateCompatibleDC(nullptr);
        HGDIOBJ hOldSrc = ::SelectObject(hdcSrc, ii.hbmColor);
        HGDIOBJ hOldDst = ::SelectObject(hdcDst, hbmGray);
        RECT rcAll = { 0, 0, cx, cy };
        ::FillRect(hdcDst, &rcAll, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        for (int y = 0; y < cy; ++y) {
            for (int x = 0; x < cx; ++x) {
                COLORREF c = ::GetPixel(hdcSrc, x, y);
                // Black pixels need no write, as the target was filled with black.
                if (c == 0 || c == CLR_INVALID) continue;
                int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
                // The weighted form follows perceived brightness. Pure red becomes 76 with a
                // caption and 85 by the plain average.
                int grey = bCaption ? static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b) : (r + g + b) / 3;
                ::SetPixel(hdcDst, x, y, RGB(grey, grey, grey));
            }
        }
        ::SelectObject(hdcSrc, hOldSrc);
        ::SelectObject(hdcDst, hOldDst);
        ::DeleteDC(hdcSrc);
        ::DeleteDC(hdcDst);
        // CreateIconIndirect copies both bitmaps, so they can all be deleted afterwards.
        ICONINFO gi = { TRUE, ii.xHotspot, ii.yHotspot, ii.hbmMask, hbmGray };
        hGray = ::CreateIconIndirect(&gi);
        ::DeleteObject(hbmGray);
    }
    if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
    if (ii.hbmMask) ::DeleteObject(ii.hbmMask);
    ::DestroyIcon(hIcon);
    return hGray;
}

void CQorNeloButton::OnKillFocus(CWnd* pNewWnd)
{
    CButton::OnKillFocus(pNewWnd);
    CWnd* pParent = GetParent();
    if (!pParent) return;
    CRect rc;
    GetWindowRect(&rc);
    // InvalidateRect expects the parent's client coordinates, while GetWindowRect gives screen
    // ones.
    pParent->ScreenToClient(&rc);
    pParent->InvalidateRect(&rc, TRUE);
}

void CQorNeloButton::OnMouseHover(UINT, CPoint)
{
    m_bHover = 1;
    Invalidate(TRUE);
}

void CQorNeloButton::OnMouseLeave()
{
    // Windows drops the tracking request once it has reported the leave, so it has to be asked for
    // again.
    m_bTracking = 0;
    m_bHover = 0;
    Invalidate(TRUE);
}

void CQorNeloButton::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bTracking) {
        // The hover time of 1 ms brings the highlight almost at once. If the request fails the
        // flag stays 0 and the next move tries again.
        TRACKMOUSEEVENT tme = { sizeof(tme), TME_HOVER | TME_LEAVE, m_hWnd, 1 };
        m_bTracking = ::TrackMouseEvent(&tme);
    }
    CButton::OnMouseMove(nFlags, point);
}

BOOL CQorNeloButton::OnEraseBkgnd(CDC* pDC)
{
    return CButton::OnEraseBkgnd(pDC);
}
