/*
 * Paints the items of an attached list control as a scrolling grid of thumbnail cells and turns
 * mouse and keys into selection, drag-out, preview and rename. It holds no items of its own: the
 * records and their selected and focused states are the list's. UpdateLayout sets the column count
 * that cell rectangles, hit tests and painting share, so it has to run when the item count or the
 * window size changes. Pictures are loaded when first painted and kept in the record.
 * BeginSelectionChange and EndSelectionChange bracket selection changes, so that the main window
 * updates its texts once.
 */
#include "views/QorNeloThumbView.h"
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloMainWnd.h"
#include "views/QorNeloImage.h"
#include "views/QorNeloTitleEdit.h"
#include "views/RenameCheck.h"
#include "views/ThumbCache.h"
#include "views/ViewsResource.h"
#include "common/QorNeloCommon.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegDecode.h"
#include <algorithm>
#include <cwchar>
#include <new>
#include <gdiplus.h>
#include <memory>

#define LOG_SOURCE L".\\QorNeloThumbView"

namespace {
void LogError(LPCWSTR psz) { CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, psz); }

// Moves each channel two thirds of the way to 255: 105 gives 105 + 2 * (150 / 3) = 205, and 255
// stays as it is. The division rounds down, so no channel can pass 255.
COLORREF Light(COLORREF c)
{
    int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    return RGB(r + 2 * ((255 - r) / 3), g + 2 * ((255 - g) / 3), b + 2 * ((255 - b) / 3));
}

void VerticalGradient(HDC hDC, const RECT& rc, COLORREF top, COLORREF bottom)
{
    TRIVERTEX v[2] = {};
    v[0].x = rc.left; v[0].y = rc.top;
    v[0].Red = (COLOR16)(GetRValue(top) << 8); v[0].Green = (COLOR16)(GetGValue(top) << 8); v[0].Blue = (COLOR16)(GetBValue(top) << 8);
    v[1].x = rc.right; v[1].y = rc.bottom;
    v[1].Red = (COLOR16)(GetRValue(bottom) << 8); v[1].Green = (COLOR16)(GetGValue(bottom) << 8); v[1].Blue = (COLOR16)(GetBValue(bottom) << 8);
    GRADIENT_RECT gr = { 0, 1 };
    ::GradientFill(hDC, v, 2, &gr, 1, GRADIENT_FILL_RECT_V);
}

CSize IconSize(HICON hIcon)
{
    CSize size;
    ICONINFO ii = {};
    // GetIconInfo makes new bitmaps that belong to the caller, so both are deleted below. A null
    // icon or a failed call leaves the size 0 x 0.
    if (hIcon && ::GetIconInfo(hIcon, &ii)) {
        BITMAP bm = {};
        // An icon without a colour bitmap has its two masks one above the other in hbmMask, so its
        // height is half the bitmap's: a 32 x 64 mask is a 32 x 32 icon.
        if (ii.hbmColor && ::GetObjectW(ii.hbmColor, sizeof(bm), &bm)) size = CSize(bm.bmWidth, bm.bmHeight);
        else if (ii.hbmMask && ::GetObjectW(ii.hbmMask, sizeof(bm), &bm)) size = CSize(bm.bmWidth, bm.bmHeight / 2);
        if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
        if (ii.hbmMask) ::DeleteObject(ii.hbmMask);
    }
    return size;
}

// Draws a text in a line: centred when it fits, otherwise from the left.
void DrawLine(HDC hDC, LPCWSTR psz, const RECT& rcLine, bool bEllipsis)
{
    RECT rc = rcLine;
    SIZE sz = {};
    int n = (int)wcslen(psz);
    ::GetTextExtentPoint32W(hDC, psz, n, &sz);
    UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (bEllipsis ? DT_END_ELLIPSIS : 0);
    fmt |= sz.cx < rc.right - rc.left ? DT_CENTER : DT_LEFT;
    // DT_END_ELLIPSIS may change the text it is given only with DT_MODIFYSTRING: it is not asked.
    ::DrawTextW(hDC, psz, n, &rc, fmt);
}
}

IMPLEMENT_DYNCREATE(CQorNeloThumbView, CScrollView)

BEGIN_MESSAGE_MAP(CQorNeloThumbView, CScrollView)
    ON_MESSAGE(WM_CREATE, OnCreate)
    ON_MESSAGE(WM_SIZE, OnSize)
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_MOUSEACTIVATE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_SYSCOMMAND()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CQorNeloThumbView::CQorNeloThumbView()
{
    HDC hDC = ::GetDC(nullptr);
    m_nDpi = ::GetDeviceCaps(hDC, LOGPIXELSX);
    ::ReleaseDC(nullptr, hDC);
    m_nWinVer = 0;
    CmnGetWinVer(&m_nWinVer);
    CThumbGeometry g = QorThumbGeometry(m_nDpi, m_nWinVer, ::GetSystemMetrics(SM_CXVSCROLL));
    m_nBox = g.nBox;
    m_nMargin = g.nMargin;
    m_nGapX = g.nGapX;
    m_nGapY = g.nGapY;
    m_nPad = g.nPad;
    m_nExtraW = g.nExtraW;
    m_nExtraH = g.nExtraH;
    m_nLineH = g.nLineH;
    m_nTextH = g.nTextH;
    m_nCellW = g.nCellW;
    m_nCellH = g.nCellH;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
}

CQorNeloThumbView::~CQorNeloThumbView()
{
    // The windows go while this object is still a CQorNeloThumbView. In the base destructor its
    // virtual functions, and with them this class's message map, would no longer be reached, and
    // OnDestroy would not free the icons.
    if (m_titleEdit.m_hWnd) m_titleEdit.DestroyWindow();
    if (m_toolTip.m_hWnd) m_toolTip.DestroyWindow();
    if (m_hWnd) DestroyWindow();
    if (m_gdiplusToken) Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

IQorNeloMainWnd* CQorNeloThumbView::MainWnd() const
{
    return QorFindMainWnd(m_hWnd);
}

int CQorNeloThumbView::ItemCount() const
{
    // A list that is not attached or has no window counts as empty, so layout, painting and hit
    // tests can run before it is there.
    return m_pItemList && m_pItemList->m_hWnd ? m_pItemList->GetItemCount() : 0;
}

CQorNeloImage* CQorNeloThumbView::ImageAt(int nItem) const
{
    return (nItem >= 0 && nItem < ItemCount()) ? m_pItemList->GetImage(nItem) : nullptr;
}

BOOL CQorNeloThumbView::IsSelected(int nItem) const
{
    return m_pItemList && (m_pItemList->GetItemState(nItem, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void CQorNeloThumbView::SetSelected(int nItem, BOOL bSelect)
{
    if (!m_pItemList || nItem < 0) return;
    // An item already in the wanted state is left alone, which saves a state change in the list
    // and a repaint; SelectRange and SelectArea rely on this when they go over many items. The
    // double negation makes any nonzero BOOL equal to TRUE.
    if (!!IsSelected(nItem) == !!bSelect) return;
    m_pItemList->SetItemState(nItem, bSelect ? LVIS_SELECTED : 0, LVIS_SELECTED);
    RepaintItem(nItem);
}

void CQorNeloThumbView::SetFocused(int nItem)
{
    if (m_pItemList && nItem >= 0) m_pItemList->SetItemState(nItem, LVIS_FOCUSED, LVIS_FOCUSED);
}

// ---- creation ------------------------------------------------------------------

BOOL CQorNeloThumbView::PreCreateWindow(CREATESTRUCTW& cs)
{
    if (!m_toolTip.m_hWnd && m_toolTip.Create(CWnd::FromHandle(cs.hwndParent), TTS_ALWAYSTIP)) {
        m_toolTip.SetDelayTime(500);
        m_toolTip.Activate(TRUE);
    }
    cs.style |= WS_VSCROLL;
    return CScrollView::PreCreateWindow(cs);
}

void CQorNeloThumbView::OnInitialUpdate()
{
    SetScrollSizes(MM_TEXT, CSize(0, 0));
}

LRESULT CQorNeloThumbView::OnCreate(WPARAM, LPARAM)
{
    if (Default() == -1) {
        LogError(L"Error:CQorNeloThumbView::OnCreate() is Failed");
        return -1;
    }
    LOGFONTW lf = {};
    ::SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(lf), &lf, 0);
    HDC hDC = ::GetDC(m_hWnd);
    LOGFONTW lfCaption = {};
    // A 9-point font in pixels; the negative sign asks for the character height without internal
    // leading. At 96 dots per inch this is -(9 * 96 / 72) = -12. Only the face name comes from the
    // system's icon title font.
    lfCaption.lfHeight = -::MulDiv(9, ::GetDeviceCaps(hDC, LOGPIXELSY), 72);
    lfCaption.lfWeight = FW_NORMAL;
    lfCaption.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(lfCaption.lfFaceName, lf.lfFaceName, LF_FACESIZE - 1);
    ::ReleaseDC(m_hWnd, hDC);
    BOOL ok = m_font.CreateFontIndirect(&lfCaption);
    ok = ok && m_titleEdit.CreateEx(0, L"EDIT", L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER | ES_AUTOHSCROLL,
                                    CRect(0, 0, 10, 10), this, 2);
    if (ok) m_titleEdit.SetFont(&m_font);
    HINSTANCE hRes = AfxGetResourceHandle();
    m_hDefaultIcon = (HICON)::LoadImageW(hRes, MAKEINTRESOURCEW(IDI_DEFAULT_THUMBNAIL), IMAGE_ICON, 70, 70, 0);
    const UINT kBadges[3] = { IDI_BADGE_PDF, IDI_BADGE_JPEG, IDI_BADGE_JPEG_FOLDER };
    for (int i = 0; i < 3; ++i) {
        // With no size given and no LR_DEFAULTSIZE (the product is 0), LoadImageW keeps the icon's
        // own size, which IconSize then reads for DrawCell. The index is the record's m_nType, so
        // the order of kBadges must match it.
        m_hTypeIcon[i] = (HICON)::LoadImageW(hRes, MAKEINTRESOURCEW(kBadges[i]), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE * 0);
        m_sizeTypeIcon[i] = IconSize(m_hTypeIcon[i]);
        ok = ok && m_hTypeIcon[i];
    }
    ok = ok && m_hDefaultIcon;
    CThumbGeometry g = QorThumbGeometry(m_nDpi, m_nWinVer, ::GetSystemMetrics(SM_CXVSCROLL));
    m_nMinWidth = g.nMinWidth;
    m_nMinHeight = g.nMinHeight;
    if (!ok) {
        LogError(L"Error:CQorNeloThumbView::OnCreate() is Failed");
        return -1;
    }
    return 0;
}

void CQorNeloThumbView::OnDestroy()
{
    Default();
    // Icons from LoadImageW without LR_SHARED belong to the caller. The handles are cleared so
    // that none is destroyed twice.
    if (m_hDefaultIcon) ::DestroyIcon(m_hDefaultIcon);
    m_hDefaultIcon = nullptr;
    for (HICON& h : m_hTypeIcon) {
        if (h) ::DestroyIcon(h);
        h = nullptr;
    }
}

LRESULT CQorNeloThumbView::OnSize(WPARAM wParam, LPARAM lParam)
{
    // Showing or hiding a scroll bar can change the client area and send WM_SIZE again from inside
    // this handler. The nested message gets only the default handling; the outer call reads the
    // final client size and lays out from it.
    if (m_bInSize) return Default();
    m_bInSize = TRUE;
    OnSizeMessage(wParam, lParam);
    ::GetClientRect(m_hWnd, &m_rcClient);
    ::ShowScrollBar(m_hWnd, SB_VERT, TRUE);
    ::ShowScrollBar(m_hWnd, SB_HORZ, FALSE);
    ::GetClientRect(m_hWnd, &m_rcClient);
    UpdateLayout(ItemCount());
    m_bInSize = FALSE;
    return 0;
}

BOOL CQorNeloThumbView::OnEraseBkgnd(CDC*)
{
    return (BOOL)Default();
}

// ---- layout ----------------------------------------------------------------------

void CQorNeloThumbView::UpdateLayout(int nCount)
{
    if (!m_hWnd) return;
    ::GetClientRect(m_hWnd, &m_rcClient);
    const int pitchX = m_nCellW + m_nGapX, pitchY = m_nCellH + m_nGapY;
    // The pitch is a cell plus one gap, and one more gap closes the row. With cells of 150, gaps
    // of 10 and a client width of 500, (500 - 10) / 160 gives 3 columns.
    m_nColumns = (m_rcClient.Width() - m_nGapX) / pitchX;
    // A window narrower than a cell still gets one column, since GetCellRect and SelectArea divide
    // by m_nColumns.
    if (m_nColumns < 1) m_nColumns = 1;
    if (nCount > 0) {
        // Rounded up so that a part row counts: 7 items in 3 columns give (7 + 3 - 1) / 3 = 3
        // rows.
        int rows = (nCount + m_nColumns - 1) / m_nColumns;
        m_sizeTotal = CSize(m_nColumns * pitchX + m_nGapX, rows * pitchY + m_nGapY);
    } else {
        m_sizeTotal = CSize(0, 0);
    }
    if (m_sizeTotal.cx != 0 && m_rcClient.Height() < m_sizeTotal.cy) {
        CSize page(m_nCellW, (m_rcClient.Height() / pitchY) * pitchY);
        CSize line(m_sizeTotal.cx / 10, m_nCellH / 2);
        // Only vertical scrolling: the width never asks for a horizontal bar.
        SetScrollSizes(MM_TEXT, CSize(std::min<int>(m_sizeTotal.cx, m_rcClient.Width()), m_sizeTotal.cy), page, line);
        ::ShowScrollBar(m_hWnd, SB_HORZ, FALSE);
        ::EnableScrollBar(m_hWnd, SB_VERT, ESB_ENABLE_BOTH);
    } else {
        // Everything fits, or there is nothing to show: the bar stays visible but disabled. Hiding
        // it would widen the client area and could change the number of columns.
        SetScrollSizes(MM_TEXT, CSize(0, 0));
        ::ShowScrollBar(m_hWnd, SB_HORZ, FALSE);
        ::ShowScrollBar(m_hWnd, SB_VERT, TRUE);
        ::EnableScrollBar(m_hWnd, SB_VERT, ESB_DISABLE_BOTH);
    }
}

void CQorNeloThumbView::ClearThumbNailData()
{
    // One column, not 0, keeps the divisions in GetCellRect valid until the next UpdateLayout.
    m_nColumns = 1;
    Invalidate(TRUE);
}

// The rectangle is in content coordinates; callers that work in the client area subtract
// GetScrollPosition. With 3 columns, cells of 150 x 190 and gaps of 10, item 7 is in column 1, row
// 2: left 10 + 1 * 160 = 170, top 10 + 2 * 200 = 410.
CRect CQorNeloThumbView::GetCellRect(int nItem) const
{
    const int c = nItem % m_nColumns, r = nItem / m_nColumns;
    const int left = m_nGapX + c * (m_nGapX + m_nCellW);
    const int top = m_nGapY + r * (m_nGapY + m_nCellH);
    return CRect(left, top, left + m_nCellW, top + m_nCellH);
}

CRect CQorNeloThumbView::GetNameRect(int nItem) const
{
    CRect rc = GetCellRect(nItem);
    int top = rc.top + m_nBox + 2 * m_nMargin + m_nPad;
    return CRect(rc.left + 3, top, rc.right - 3, top + m_nLineH);
}

// Takes a client point and returns the item's index, or -1 beside the items. The gap left of and
// above a cell counts as part of that cell, apart from the outer gap at the left and top: with a
// pitch of 160 and a gap of 10, x = 165 gives column 1 although its cell begins at 170.
int CQorNeloThumbView::HitTest(CPoint pt) const
{
    CPoint pos = GetScrollPosition();
    const int x = pt.x + pos.x, y = pt.y + pos.y;
    if (x <= m_nGapX || y <= m_nGapY) return -1;
    const int column = x / (m_nCellW + m_nGapX);
    if (column >= m_nColumns) return -1;
    const int index = (y / (m_nCellH + m_nGapY)) * m_nColumns + column;
    return index < ItemCount() ? index : -1;
}

// Paints at once through UpdateWindow, not when the message queue is empty, so a caller that draws
// on top of the cells, as UpdateBand does with the band, must draw after it. For a cell outside
// the client area nothing is invalidated.
void CQorNeloThumbView::RepaintItem(int nItem)
{
    if (!m_hWnd || nItem < 0) return;
    CRect rc = GetCellRect(nItem);
    CPoint pos = GetScrollPosition();
    ::OffsetRect(&rc, -pos.x, -pos.y);
    CRect client;
    GetClientRect(&client);
    CRect hit;
    if (::IntersectRect(&hit, &rc, &client)) {
        ::InvalidateRect(m_hWnd, &rc, TRUE);
        ::UpdateWindow(m_hWnd);
    }
}

void CQorNeloThumbView::RepaintSelected()
{
    for (int i = m_pItemList ? m_pItemList->GetNextItem(-1, LVNI_SELECTED) : -1; i >= 0;
         i = m_pItemList->GetNextItem(i, LVNI_SELECTED))
        RepaintItem(i);
}

void CQorNeloThumbView::ViewImage(int nItem)
{
    if (!m_hWnd || nItem < 0 || nItem >= ItemCount()) return;
    CRect rc = GetCellRect(nItem);
    CPoint pos = GetScrollPosition();
    ::OffsetRect(&rc, -pos.x, -pos.y);
    CRect client;
    GetClientRect(&client);
    // How far the cell has to move, 0 on an axis where it is fully visible. The content moves
    // against the scroll position, hence the reversed signs below: a cell that reaches 40 pixels
    // below the lower edge gives dy = -40 and a scroll of +40.
    int dx = 0, dy = 0;
    if (rc.left < client.left) dx = client.left - rc.left;
    else if (rc.right > client.right) dx = client.right - rc.right;
    if (rc.top < client.top) dy = client.top - rc.top;
    else if (rc.bottom > client.bottom) dy = client.bottom - rc.bottom;
    if (dx == 0 && dy == 0) {
        ::InvalidateRect(m_hWnd, &rc, TRUE);
        return;
    }
    OnScrollBy(CSize(-dx, -dy), TRUE);
    Invalidate(TRUE);
}

// ---- painting ------------------------------------------------------------------

void CQorNeloThumbView::OnDraw(CDC* pDC)
{
    HDC hDC = pDC->m_hDC;
    CRect client;
    GetClientRect(&client);
    CPoint pos = GetScrollPosition();
    CRect rcFill(client.left + pos.x - 1, client.top + pos.y - 1, client.right + pos.x + 1, client.bottom + pos.y + 1);
    ::FillRect(hDC, &rcFill, ::GetSysColorBrush(COLOR_BTNSHADOW));
    const int n = ItemCount();
    if (n == 0) return;
    RECT clip;
    // The clip box limits the rows and columns visited, so RepaintItem's small update does not
    // paint, or load pictures for, the whole grid.
    if (::GetClipBox(hDC, &clip) == ERROR) clip = rcFill;
    const int pitchX = m_nCellW + m_nGapX, pitchY = m_nCellH + m_nGapY;
    int c0 = (clip.left - 2 * m_nGapX) / pitchX;
    int c1 = std::min(m_nColumns - 1, (int)(clip.right - 2 * m_nGapX) / pitchX);
    int r0 = std::max(0, (int)clip.top - m_nGapY) / pitchY;
    int r1 = clip.bottom / pitchY;
    if (c0 < 0) c0 = 0;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            int i = r * m_nColumns + c;
            if (i >= n) break;
            DrawCell(pDC, i, GetCellRect(i));
        }
    }
    TrimCache();
}

void CQorNeloThumbView::TrimCache()
{
    // The visible cells' pictures and about three screens more.
    const int pitchY = m_nCellH + m_nGapY;
    // Two rows are added for those cut by the upper and lower edge. A client height of 600 with a
    // pitch of 200 and 4 columns gives 5 rows and a limit of 4 * 5 * 4 = 80 pictures.
    int rows = m_rcClient.Height() / pitchY + 2;
    QorThumbCacheTrim((size_t)(4 * rows * m_nColumns));
}

namespace {
// The fitted size of a w0 x h0 picture in the box: the longer side fills it,
// neither side under 1 pixel; false for an empty picture.
bool FitToBox(int w0, int h0, int nBox, int* pw, int* ph)
{
    if (w0 <= 0 || h0 <= 0) return false;
    // An 800 x 1000 picture in a box of 100 has the ratio 1.25: the height becomes 100 and the
    // width 100 / 1.25 = 80. A 40 x 50 picture is enlarged to the same size. At 1000 x 2 the
    // height would round down to 0 and is raised to 1.
    float ratio = (float)h0 / (float)w0;
    if (ratio > 1) {
        *ph = nBox;
        *pw = (int)(nBox / ratio);
    } else {
        *pw = nBox;
        *ph = (int)(ratio * nBox);
    }
    *pw = std::max(*pw, 1);
    *ph = std::max(*ph, 1);
    return true;
}

// A top-down 32-bit DIB section of w x h; *ppBits receives its pixels.
HBITMAP MakeDib(int w, int h, void** ppBits)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, ppBits, nullptr, 0);
}

// The most bytes of a thumbnail file read: the library's thumbnails are of
// some kilobytes.
constexpr size_t kMaxThumbnailFileBytes = size_t(64) << 20;

// The JPEG decoded at the smallest scale not below the fitted size, within
// the bounds every decode keeps (docfile/JpegDecode.h), then brought to that
// size.
HBITMAP DecodeJpeg(const std::vector<unsigned char>& data, int nBox)
{
    QorImage::JpegPicture picture(data.data(), data.size());
    QorImage::JpegInfo info;
    int w = 0, h = 0;
    if (!picture.Info(&info) || !FitToBox(info.width, info.height, nBox, &w, &h))
        return nullptr;
    HBITMAP hDecoded = nullptr;
    int sw = 0, sh = 0;
    // Decode calls this with the size it will really produce, which may differ from w x h. The
    // bitmap is made here, and hDecoded, sw and sh carry it out of the lambda.
    auto target = [&](int dw, int dh) {
        void* pBits = nullptr;
        hDecoded = MakeDib(dw, dh, &pBits);
        sw = dw;
        sh = dh;
        QorImage::JpegTarget t;
        if (hDecoded) {
            t.pixels = static_cast<unsigned char*>(pBits);
            t.pitch = static_cast<size_t>(dw) * 4;
        }
        return t;
    };
    const bool ok = picture.Decode(w, h, QorImage::JpegPixels::Bgrx, true, target);
    HBITMAP hResult = nullptr;
    if (ok && sw == w && sh == h) {
        // The decoded bitmap already has the fitted size: it is handed over, and clearing hDecoded
        // keeps the cleanup below from deleting it.
        hResult = hDecoded;
        hDecoded = nullptr;
    } else if (ok) {
        void* pOut = nullptr;
        hResult = MakeDib(w, h, &pOut);
        HDC hSrc = ::CreateCompatibleDC(nullptr), hDst = ::CreateCompatibleDC(nullptr);
        HGDIOBJ o1 = ::SelectObject(hSrc, hDecoded), o2 = ::SelectObject(hDst, hResult);
        ::SetStretchBltMode(hDst, HALFTONE);
        ::SetBrushOrgEx(hDst, 0, 0, nullptr);
        ::StretchBlt(hDst, 0, 0, w, h, hSrc, 0, 0, sw, sh, SRCCOPY);
        ::SelectObject(hSrc, o1);
        ::SelectObject(hDst, o2);
        ::DeleteDC(hSrc);
        ::DeleteDC(hDst);
    }
    // Frees the source of a scaled copy, or a bitmap whose decode failed. The device context has
    // let go of it by now; a bitmap that is still selected could not be deleted.
    if (hDecoded) ::DeleteObject(hDecoded);
    return hResult;
}
}

// Returns a new bitmap that the caller owns, or null when the file can't be read, decoded or
// fitted.
HBITMAP CQorNeloThumbView::LoadThumbnail(CQorNeloImage* pImage)
{
    ++m_nDecodeCount;
    // One budget for the file's reading and its decode.
    QorImage::JpegBudget::Scope budget;
    // What the file is follows from its bytes: a JPEG (the library makes
    // only those) through libjpeg-turbo alone, other pictures from the same
    // bytes through GDI+. A file that can't be read (too large, held open
    // for writing) gets no picture, from no decoder.
    std::vector<unsigned char> data;
    if (!QorImage::ReadPictureFile(pImage->m_szThumbPath, data, kMaxThumbnailFileBytes))
        return nullptr;
    if (QorImage::IsJpegData(data.data(), data.size())) {
        HBITMAP hBitmap = DecodeJpeg(data, m_nBox);
        if (!hBitmap) {
            const std::wstring text =
                QorImage::JpegFailureLine(L"CQorNeloThumbView::LoadThumbnail", pImage->m_szThumbPath);
            if (!text.empty())
                LogError(text.c_str());
            // A file that used up its decoding time would use it up at every
            // paint: it is not decoded again until the record's thumbnail
            // changes.
            if (QorImage::LastJpegFailure() == QorImage::JpegFailure::OverBudget)
                pImage->m_bThumbStopped = 1;
        }
        return hBitmap;
    }
    std::unique_ptr<Gdiplus::Bitmap> pSource(QorImage::LoadBitmapFromBytes(data.data(), data.size()));
    data.clear();
    data.shrink_to_fit();
    HBITMAP hBitmap = nullptr;
    int w = 0, h = 0;
    if (pSource && FitToBox((int)pSource->GetWidth(), (int)pSource->GetHeight(), m_nBox, &w, &h)) {
        // GetThumbnailImage returns a new object for the caller to delete, and GetHBITMAP a
        // separate bitmap that outlives it.
        Gdiplus::Image* pThumb = pSource->GetThumbnailImage(w, h, nullptr, nullptr);
        if (pThumb && pThumb->GetLastStatus() == Gdiplus::Ok)
            static_cast<Gdiplus::Bitmap*>(pThumb)->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &hBitmap);
        delete pThumb;
    }
    return hBitmap;
}

void CQorNeloThumbView::DrawCell(CDC* pDC, int nItem, const CRect& rcCell)
{
    CQorNeloImage* pImage = ImageAt(nItem);
    if (!pImage) return;
    HDC hDC = pDC->m_hDC;
    const int L = rcCell.left, T = rcCell.top, R = rcCell.right;
    UINT state = m_pItemList->GetItemState(nItem, LVIS_SELECTED | LVIS_DROPHILITED);
    if (!(state & (LVIS_SELECTED | LVIS_DROPHILITED))) {
        VerticalGradient(hDC, rcCell, Light(::GetSysColor(COLOR_BTNFACE)), ::GetSysColor(COLOR_BTNFACE));
    } else {
        HBRUSH hFill = ::CreateSolidBrush(RGB(201, 224, 247));
        ::FillRect(hDC, &rcCell, hFill);
        ::DeleteObject(hFill);
        HPEN hPen = ::CreatePen(PS_SOLID, 1, RGB(97, 162, 229));
        HGDIOBJ oldPen = ::SelectObject(hDC, hPen);
        HGDIOBJ oldBrush = ::SelectObject(hDC, ::GetStockObject(NULL_BRUSH));
        ::Rectangle(hDC, rcCell.left, rcCell.top, rcCell.right, rcCell.bottom);
        ::SelectObject(hDC, oldBrush);
        ::SelectObject(hDC, oldPen);
        ::DeleteObject(hPen);
    }
    CRect rcBox(L + m_nMargin, T + m_nMargin, R - m_nMargin, T + 2 * m_nMargin + m_nBox);
    VerticalGradient(hDC, rcBox, Light(::GetSysColor(COLOR_BTNSHADOW)), ::GetSysColor(COLOR_BTNSHADOW));

    if (pImage->m_bDefaultThumb) {
        ::DrawIconEx(hDC, L + (m_nCellW - 70) / 2, T + (m_nBox - 70) / 2, m_hDefaultIcon, 70, 70, 0, nullptr, DI_NORMAL);
    } else {
        // The picture is loaded when its cell is painted without one and then belongs to the
        // record. A failed load leaves m_pBitmap null and is tried again at the next paint, unless
        // LoadThumbnail has set m_bThumbStopped.
        if (!pImage->m_pBitmap && !pImage->m_bThumbStopped) {
            m_hThumb = LoadThumbnail(pImage);
            if (m_hThumb) {
                pImage->m_pBitmap = new CBitmap;
                // Attach hands the handle to the CBitmap; the member is cleared so that the bitmap
                // has one owner.
                pImage->m_pBitmap->Attach(m_hThumb);
                m_hThumb = nullptr;
            }
        }
        if (pImage->m_pBitmap) {
            QorThumbCacheTouch(pImage);
            BITMAP bm = {};
            pImage->m_pBitmap->GetBitmap(&bm);
            const int w = bm.bmWidth, h = bm.bmHeight;
            const int x = L + (m_nCellW - w) / 2;
            // Centred in the height that the three text lines and their pads leave. With m_nCellH
            // 250, m_nTextH 15, m_nPad 4 and m_nLineH 20 that is 250 - 30 - 12 - 20 = 188, so a
            // picture 100 high starts 44 below T.
            const int y = T + (m_nCellH - 2 * m_nTextH - 3 * m_nPad - m_nLineH - h) / 2;
            HDC hMem = ::CreateCompatibleDC(hDC);
            ::SetMapMode(hMem, ::GetMapMode(hDC));
            HGDIOBJ old = ::SelectObject(hMem, *pImage->m_pBitmap);
            ::BitBlt(hDC, x, y, w, h, hMem, 0, 0, SRCCOPY);
            ::SelectObject(hMem, old);
            ::DeleteDC(hMem);
            HPEN hPen = ::CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
            HGDIOBJ oldPen = ::SelectObject(hDC, hPen);
            HGDIOBJ oldBrush = ::SelectObject(hDC, ::GetStockObject(NULL_BRUSH));
            ::Rectangle(hDC, x - 1, y - 1, x + w + 1, y + h + 1);
            ::SelectObject(hDC, oldBrush);
            ::SelectObject(hDC, oldPen);
            ::DeleteObject(hPen);
        }
    }

    ::SetBkMode(hDC, TRANSPARENT);
    // The three lines share one font and one colour, which is red when the record's m_bExists is
    // 0.
    HGDIOBJ oldFont = ::SelectObject(hDC, m_font.m_hObject);
    ::SetTextColor(hDC, pImage->m_bExists ? ::GetSysColor(COLOR_WINDOWTEXT) : RGB(255, 0, 0));
    CRect rcName = GetNameRect(nItem);
    DrawLine(hDC, pImage->m_szName, rcName, true);
    CRect rcDate(rcName.left, rcName.bottom + m_nPad, rcName.right, rcName.bottom + m_nPad + m_nTextH);
    DrawLine(hDC, pImage->m_szDateText, rcDate, false);
    CRect rcCaption(rcName.left, rcDate.bottom + m_nPad, rcName.right, rcDate.bottom + m_nPad + m_nTextH);
    DrawLine(hDC, pImage->m_szCaption, rcCaption, false);
    ::SelectObject(hDC, oldFont);

    // m_nType indexes the icon arrays, so a value outside 0 to 2 gets no badge.
    if (pImage->m_nType >= 0 && pImage->m_nType <= 2 && m_hTypeIcon[pImage->m_nType]) {
        CSize s = m_sizeTypeIcon[pImage->m_nType];
        ::DrawIconEx(hDC, R - 2 * m_nMargin - s.cx, T + m_nMargin + m_nBox - s.cy, m_hTypeIcon[pImage->m_nType],
                     s.cx, s.cy, 0, nullptr, DI_NORMAL);
    }
}

// ---- selection --------------------------------------------------------------------

void CQorNeloThumbView::BeginSelectionChange()
{
    // A flag, not a counter: an inner EndSelectionChange resumes the updates for the outer pair
    // too. That is why UpdateBand pauses them again after DropSavedSelection may have resumed
    // them.
    if (IQorNeloMainWnd* pMain = MainWnd()) pMain->m_bUpdateSelectInfo = 0;
}

void CQorNeloThumbView::EndSelectionChange()
{
    if (IQorNeloMainWnd* pMain = MainWnd()) {
        pMain->m_bUpdateSelectInfo = 1;
        pMain->UpdateSelectInfo();
    }
}

void CQorNeloThumbView::SelectOne(int nItem, BOOL bKeep)
{
    if (!m_pItemList) return;
    // Without bKeep, the other selected items are deselected and nItem is selected; -1 matches no
    // index, so it clears the whole selection. With bKeep, or when nothing is selected, only nItem
    // changes.
    if (!bKeep && m_pItemList->GetSelectedCount() > 0) {
        for (int i = ItemCount() - 1; i >= 0; --i) {
            if (i == nItem) {
                SetSelected(i, TRUE);
                ViewImage(i);
            } else if (IsSelected(i)) {
                SetSelected(i, FALSE);
            }
        }
    } else if (nItem >= 0) {
        SetSelected(nItem, TRUE);
        ViewImage(nItem);
    }
    m_nAnchor = nItem;
}

void CQorNeloThumbView::SelectRange(int a, int b)
{
    if (m_nWinVer < 7 || !m_pItemList) return;
    // The ends may come in either order and may be -1: 6 and 2 select 2 to 6, -1 and 4 select 0 to
    // 4, and -1 twice gives 0 to -1, which deselects everything.
    const int lo = std::max(0, std::min(a, b)), hi = std::max(a, b);
    const int n = ItemCount();
    for (int i = 0; i < n; ++i) SetSelected(i, i >= lo && i <= hi);
}

void CQorNeloThumbView::ClickSelect(int nItem, UINT nFlags)
{
    if (!m_pItemList) return;
    const bool bShift = (nFlags & MK_SHIFT) != 0, bCtrl = (nFlags & MK_CONTROL) != 0;
    const bool bAny = m_pItemList->GetSelectedCount() > 0;
    if (bShift && bCtrl) {
        if (bAny) {
            // The range runs from the item that had the focus before this click, so SetFocused has
            // to stay at the end of the method. The anchor is not moved.
            SelectRange(nItem, m_pItemList->GetFocusedItem());
            ViewImage(nItem);
        } else {
            m_nAnchor = nItem;
            SelectOne(nItem, FALSE);
        }
    } else if (bShift) {
        // With nothing selected, a Shift click takes everything from the first item: a click on 3
        // selects 0 to 3.
        if (!bAny) m_nAnchor = 0;
        SelectRange(nItem, m_nAnchor);
        ViewImage(nItem);
    } else if (bCtrl) {
        // Ctrl toggles: a selected item is taken out, another one joins the selection. A click
        // beside the items (-1) keeps the selection.
        if (nItem >= 0 && IsSelected(nItem)) {
            SetSelected(nItem, FALSE);
            ViewImage(nItem);
        } else if (bAny) {
            SelectOne(nItem, TRUE);
        } else {
            m_nAnchor = nItem;
            SelectOne(nItem, FALSE);
        }
    } else {
        SelectOne(nItem, FALSE);
    }
    // EndBand leaves the anchor at -1. A Shift range then began at item 0, and the clicked item
    // becomes the anchor for the next one.
    if (m_nAnchor == -1 && bShift) m_nAnchor = nItem;
    if (nItem >= 0) SetFocused(nItem);
}

void CQorNeloThumbView::SelectArea(const RECT& band)
{
    const int n = ItemCount();
    if (n == 0 || !m_pItemList) return;
    const int pitchX = m_nCellW + m_nGapX, pitchY = m_nCellH + m_nGapY;
    std::vector<int> hits;
    if (band.bottom > m_nGapY && band.right > m_nGapX) {
        int r0 = std::max(0, (int)(band.top - m_nGapY) / pitchY);
        int r1 = std::min(n / m_nColumns, (int)(band.bottom - m_nGapY) / pitchY);
        int c0 = std::max(0, (int)(band.left - m_nGapX) / pitchX);
        int c1 = std::min(m_nColumns - 1, (int)(band.right - m_nGapX) / pitchX);
        try {
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    // Going through rows outside and columns inside gives ascending indices, which
                    // the merge needs. The last row may be part filled, hence the test against n.
                    int i = r * m_nColumns + c;
                    if (i < n) hits.push_back(i);
                }
        } catch (const std::bad_alloc&) {
            LogError(L"Error:CQorNeloThumbView::SelectArea Out of Memory");
            return;
        }
    }
    // Both lists ascending: one pass merges them.
    size_t a = 0, b = 0;
    // Only items that entered or left the band since the last call change. With 1, 2, 5 before and
    // 2, 3 now, 1 and 5 are deselected, 3 is selected and 2 stays. Items in neither list, such as
    // those kept by a Ctrl band, are not touched.
    while (a < m_bandHits.size() || b < hits.size()) {
        if (b == hits.size() || (a < m_bandHits.size() && m_bandHits[a] < hits[b])) {
            SetSelected(m_bandHits[a++], FALSE);
        } else if (a == m_bandHits.size() || hits[b] < m_bandHits[a]) {
            SetSelected(hits[b++], TRUE);
        } else {
            SetSelected(hits[b], TRUE);
            ++a;
            ++b;
        }
    }
    m_bandHits.swap(hits);
}

// ---- band ----------------------------------------------------------------------

void CQorNeloThumbView::DrawBand()
{
    if (m_rcBand.IsRectEmpty() && m_rcBand.Width() == 0 && m_rcBand.Height() == 0) return;
    CPoint pos = GetScrollPosition();
    CRect rc = m_rcBand;
    ::OffsetRect(&rc, -pos.x, -pos.y);
    HDC hDC = ::GetDC(m_hWnd);
    // White combined by XOR inverts the pixels, so a second call with the same band and scroll
    // position erases the first. The side strips run between the top and bottom ones, because
    // pixels covered twice would be turned back.
    int oldRop = ::SetROP2(hDC, R2_XORPEN);
    HGDIOBJ oldPen = ::SelectObject(hDC, ::GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = ::SelectObject(hDC, ::GetStockObject(WHITE_BRUSH));
    // Four strips of two pixels; Rectangle without a pen fills one pixel less.
    const int t = 2;
    ::Rectangle(hDC, rc.left, rc.top, rc.right + 1, rc.top + t + 1);
    ::Rectangle(hDC, rc.left, rc.bottom - t, rc.right + 1, rc.bottom + 1);
    ::Rectangle(hDC, rc.left, rc.top + t, rc.left + t + 1, rc.bottom - t + 1);
    ::Rectangle(hDC, rc.right - t, rc.top + t, rc.right + 1, rc.bottom - t + 1);
    ::SelectObject(hDC, oldBrush);
    ::SelectObject(hDC, oldPen);
    ::SetROP2(hDC, oldRop);
    ::ReleaseDC(m_hWnd, hDC);
}

void CQorNeloThumbView::StartBand(CPoint pt)
{
    EndBand();
    m_savedSelection.clear();
    try {
        // The items selected at the press are remembered, not deselected yet: whether they stay
        // depends on the keys held at the first move and on how soon the button is released.
        for (int i = m_pItemList ? m_pItemList->GetNextItem(-1, LVNI_SELECTED) : -1; i >= 0;
             i = m_pItemList->GetNextItem(i, LVNI_SELECTED))
            m_savedSelection.push_back(i);
    } catch (const std::bad_alloc&) {
        m_savedSelection.clear();
        return;
    }
    CPoint pos = GetScrollPosition();
    // Kept in content coordinates, so that the band's start stays at its place in the grid when
    // the view scrolls.
    m_ptBandAnchor = CPoint(pt.x + pos.x, pt.y + pos.y);
    m_rcBand = CRect(m_ptBandAnchor.x, m_ptBandAnchor.y, m_ptBandAnchor.x, m_ptBandAnchor.y);
    DrawBand();
    // With the mouse captured below, moves outside the view still arrive, which UpdateBand needs
    // for scrolling.
    m_bBand = TRUE;
    ::SetCapture(m_hWnd);
}

// Emptying the list makes this work once per band: later moves find nothing to deselect. With
// FALSE the items are only forgotten and stay selected, which is how a band with Shift or Ctrl
// adds to a selection.
void CQorNeloThumbView::DropSavedSelection(BOOL bDeselect)
{
    if (bDeselect && !m_savedSelection.empty()) {
        BeginSelectionChange();
        for (int i : m_savedSelection) SetSelected(i, FALSE);
        EndSelectionChange();
    }
    m_savedSelection.clear();
}

void CQorNeloThumbView::UpdateBand(CPoint pt, UINT nFlags)
{
    if (nFlags & (MK_SHIFT | MK_CONTROL)) DropSavedSelection(FALSE);
    // The old band is erased before the view scrolls or m_rcBand changes; XOR at another place
    // would leave traces.
    DrawBand();
    CRect client;
    GetClientRect(&client);
    if (GetStyle() & WS_VSCROLL) {
        int dx = pt.x < client.left ? -1 : (pt.x >= client.right ? 1 : 0);
        int dy = pt.y < client.top ? -1 : (pt.y >= client.bottom ? 1 : 0);
        if (dx || dy) {
            // One pixel per mouse move in each direction. UpdateWindow paints the uncovered part
            // now, before the new band is drawn over it.
            OnScrollBy(CSize(dx, dy), TRUE);
            ::UpdateWindow(m_hWnd);
        }
    }
    CPoint pos = GetScrollPosition();
    CPoint p(pt.x + pos.x, pt.y + pos.y);
    CRect rc(std::min(m_ptBandAnchor.x, p.x), std::min(m_ptBandAnchor.y, p.y), std::max(m_ptBandAnchor.x, p.x),
             std::max(m_ptBandAnchor.y, p.y));
    rc.left = std::max(rc.left, client.left);
    rc.top = std::max(rc.top, client.top);
    rc.right = std::min<LONG>(rc.right, std::max<LONG>(client.right + pos.x, m_sizeTotal.cx));
    rc.bottom = std::min<LONG>(rc.bottom, std::max<LONG>(client.bottom + pos.y, m_sizeTotal.cy));
    m_rcBand = rc;
    // The matching EndSelectionChange follows when the button is released, so the texts are not
    // updated for every item the band passes.
    BeginSelectionChange();
    SelectArea(m_rcBand);
    // Drawn last, because SelectArea repaints changed cells at once and would paint over the band.
    DrawBand();
}

void CQorNeloThumbView::EndBand()
{
    if (m_bBand) DrawBand();
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_nAnchor = -1;
    m_savedSelection.clear();
    m_bandHits.clear();
    m_rcBand = CRect();
    m_bBand = FALSE;
}

// ---- mouse ---------------------------------------------------------------------

void CQorNeloThumbView::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_ptDown = point;
    m_bLeftDown = TRUE;
    m_sizeDrag = CSize(0, 0);
    Default();
    // Taking the focus from the name editor ends its edit with the typed name. If the name is
    // rejected, the edit goes on and this click does nothing more.
    SetFocus();
    if (m_titleEdit.m_bEditing) return;
    int i = HitTest(point);
    if (i >= 0 && ImageAt(i)) {
        const bool bShift = (nFlags & MK_SHIFT) != 0, bCtrl = (nFlags & MK_CONTROL) != 0;
        // With Ctrl, or with several items selected, the selection waits for the button's release:
        // changing it now would break up the group that a drag could carry. Shift selects at once.
        const bool bDefer = !bShift && (bCtrl || m_pItemList->GetSelectedCount() > 1);
        const BOOL bWasSelected = IsSelected(i);
        if (!bDefer) {
            BeginSelectionChange();
            ClickSelect(i, nFlags);
            m_bPendingSelect = FALSE;
            m_nPendingItem = -1;
        } else {
            m_bPendingSelect = TRUE;
            m_nPendingItem = i;
        }
        CPoint pos = GetScrollPosition();
        CPoint p(point.x + pos.x, point.y + pos.y);
        // The item was selected before this press, so a first click on a name only selects.
        // EditFileName turns down a selection of more than one item.
        if (bWasSelected && GetNameRect(i).PtInRect(p)) {
            EditFileName(i);
            m_dwEmptyClickTime = 0;
        }
    } else {
        BeginSelectionChange();
        StartBand(point);
        m_dwEmptyClickTime = (DWORD)::GetMessageTime();
    }
}

void CQorNeloThumbView::OnLButtonUp(UINT nFlags, CPoint)
{
    Default();
    m_bLeftDown = FALSE;
    if (m_bBand) {
        // Unsigned subtraction stays right when the message time wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32 milliseconds.
        DWORD elapsed = (DWORD)::GetMessageTime() - m_dwEmptyClickTime;
        // A short click on empty space clears the selection; a longer press without movement keeps
        // it. A band that was moved has already emptied the saved list.
        if (m_dwEmptyClickTime && elapsed <= ::GetDoubleClickTime()) DropSavedSelection(TRUE);
        EndBand();
    } else if (m_bPendingSelect) {
        BeginSelectionChange();
        ClickSelect(m_nPendingItem, nFlags);
        m_bPendingSelect = FALSE;
        m_nPendingItem = -1;
    }
    // Runs in each case, since it also ends the pause that OnLButtonDown may have begun.
    EndSelectionChange();
}

void CQorNeloThumbView::OnMouseMove(UINT nFlags, CPoint point)
{
    IQorNeloMainWnd* pMain = MainWnd();
    CWnd* pMainWnd = pMain ? pMain->GetMainWnd() : nullptr;
    if (!pMainWnd || ::GetForegroundWindow() != pMainWnd->m_hWnd) return;
    const bool bButton = (nFlags & MK_LBUTTON) != 0;
    if (!bButton && ::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (m_titleEdit.m_bEditing) return;

    int i = HitTest(point);
    CQorNeloImage* pImage = ImageAt(i);
    if (pImage) {
        if (wcscmp(pImage->m_szName, m_szTipText) != 0) {
            m_toolTip.DelTool(this, IDT_THUMB_TIP);
            CRect rc = GetCellRect(i);
            CPoint pos = GetScrollPosition();
            ::OffsetRect(&rc, -pos.x, -pos.y);
            m_toolTip.AddTool(this, pImage->m_szName, &rc, IDT_THUMB_TIP);
            QorCopyField(m_szTipText, pImage->m_szName);
        }
    } else {
        m_toolTip.DelTool(this, IDT_THUMB_TIP);
        m_szTipText[0] = 0;
    }
    if (!bButton) return;

    if (m_bBand) {
        if (!(nFlags & (MK_SHIFT | MK_CONTROL))) DropSavedSelection(TRUE);
        UpdateBand(point, nFlags);
        return;
    }
    if (!m_bLeftDown) return;
    // A drag-out starts once the pointer left the drag distance around the press.
    m_sizeDrag = CSize(point.x - m_ptDown.x, point.y - m_ptDown.y);
    if (abs(m_sizeDrag.cx) <= ::GetSystemMetrics(SM_CXDRAG) && abs(m_sizeDrag.cy) <= ::GetSystemMetrics(SM_CYDRAG))
        return;
    // The item under the press is dragged, not the one the pointer has reached by now.
    int iDown = HitTest(m_ptDown);
    if (iDown < 0 || !ImageAt(iDown)) return;
    m_bLeftDown = FALSE;
    m_bPendingSelect = FALSE;
    m_nPendingItem = -1;
    // A press that waited, such as Ctrl on a new item, has not selected it yet. The drag takes the
    // selected documents, so the item is selected first.
    if (!IsSelected(iDown)) {
        BeginSelectionChange();
        ClickSelect(iDown, nFlags);
        EndSelectionChange();
    }
    pMain->SetNotifyState(0);
    pMain->StartDragServer((int)nFlags);
    pMain->SetNotifyState(1);
    // The system's drag loop took the button-up: the selection updates paused
    // at the press go on here.
    EndSelectionChange();
}

void CQorNeloThumbView::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    int i = HitTest(point);
    if (i < 0 || !ImageAt(i)) return;
    CPoint pos = GetScrollPosition();
    // A double click on the name counts as another press: the first one selected the item, so this
    // one can open the name editor.
    if (GetNameRect(i).PtInRect(CPoint(point.x + pos.x, point.y + pos.y))) {
        OnLButtonDown(nFlags, point);
        return;
    }
    m_bLeftDown = FALSE;
    if (IQorNeloMainWnd* pMain = MainWnd()) pMain->OpenPreviewByThumb(i);
    Default();
}

void CQorNeloThumbView::OnRButtonDown(UINT, CPoint)
{
    SetFocus();
    Default();
}

void CQorNeloThumbView::OnRButtonUp(UINT nFlags, CPoint point)
{
    int i = HitTest(point);
    // A right click on a selected item keeps the whole selection for the menu. On empty space the
    // index -1, without Shift or Ctrl, clears it.
    if (i < 0 || !IsSelected(i)) {
        BeginSelectionChange();
        ClickSelect(i, nFlags | MK_RBUTTON);
        EndSelectionChange();
    }
    IQorNeloMainWnd* pMain = MainWnd();
    if (!pMain || !m_pItemList) return;
    CPoint pt = point;
    ::ClientToScreen(m_hWnd, &pt);
    CQorNeloListCtrl::ShowFileContextMenu(m_pItemList, pMain->GetMainWnd(), pt);
}

// ---- focus ---------------------------------------------------------------------

void CQorNeloThumbView::OnSetFocus(CWnd*)
{
    Default();
    if (m_bFirstFocus) {
        m_bFirstFocus = FALSE;
        if (IQorNeloMainWnd* pMain = MainWnd())
            if (CWnd* pWnd = pMain->GetMainWnd()) {
                pWnd->Invalidate();
                pWnd->UpdateWindow();
            }
    }
    RepaintSelected();
}

void CQorNeloThumbView::OnKillFocus(CWnd*)
{
    Default();
    // The release of a held Shift or Ctrl goes to the window that gets the focus; without the
    // reset MoveByKey would go on extending a range.
    m_dwKeyFlags = 0;
    RepaintSelected();
}

int CQorNeloThumbView::OnMouseActivate(CWnd*, UINT, UINT)
{
    if (m_titleEdit.m_bEditing) return MA_NOACTIVATE;
    return (int)Default();
}

BOOL CQorNeloThumbView::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->hwnd == m_hWnd) {
        switch (pMsg->message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            // Emptying m_szTipText makes the next mouse move register the tip again, even over the
            // same item.
            m_toolTip.DelTool(this, IDT_THUMB_TIP);
            m_szTipText[0] = 0;
            break;
        case WM_HSCROLL:
        case WM_MOUSEWHEEL:
            m_toolTip.Pop();
            break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            if (m_toolTip.m_hWnd) m_toolTip.RelayEvent(pMsg);
            break;
        default:
            break;
        }
        if (pMsg->wParam == VK_RETURN) m_dwKeyFlags = 0;
    }
    return CScrollView::PreTranslateMessage(pMsg);
}

// ---- keys ------------------------------------------------------------------------

void CQorNeloThumbView::OnKeyDown(UINT nChar, UINT, UINT)
{
    IQorNeloMainWnd* pMain = MainWnd();
    const bool bCtrl = ::GetKeyState(VK_CONTROL) < 0;
    const bool bShift = ::GetKeyState(VK_SHIFT) < 0;
    switch (nChar) {
    case VK_SHIFT: m_dwKeyFlags |= MK_SHIFT; break;
    case VK_CONTROL: m_dwKeyFlags |= MK_CONTROL; break;
    case VK_RETURN: if (pMain && !m_titleEdit.m_bEditing) pMain->OpenPreview(); break;
    case VK_DELETE: if (pMain && !bCtrl) pMain->OnDeleteFile(); break;
    case 'A': if (pMain && bCtrl) pMain->OnEditSelectAll(); break;
    case 'O': if (pMain && bCtrl) pMain->OpenPreview(); break;
    case 'Z': if (pMain && bCtrl) pMain->OnEditUndo(); break;
    case VK_F2: if (pMain && !bCtrl && !bShift) pMain->OnRenameFile(); break;
    case VK_F5: if (pMain) pMain->OnRefreshWindow(); break;
    case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
        if (!m_titleEdit.m_bEditing) MoveByKey(nChar);
        break;
    default: break;
    }
    Default();
}

void CQorNeloThumbView::OnKeyUp(UINT nChar, UINT, UINT)
{
    if (nChar == VK_SHIFT) m_dwKeyFlags &= ~(DWORD)MK_SHIFT;
    if (nChar == VK_CONTROL) m_dwKeyFlags &= ~(DWORD)MK_CONTROL;
    Default();
}

void CQorNeloThumbView::MoveByKey(UINT nChar)
{
    const int f = m_pItemList ? m_pItemList->GetFocusedItem() : -1;
    const int n = ItemCount(), c = m_nColumns;
    int t = -1;
    switch (nChar) {
    // The page keys only scroll and leave focus and selection where they are.
    case VK_PRIOR: OnScroll(SB_VERT, SB_PAGEUP); return;
    case VK_NEXT: OnScroll(SB_VERT, SB_PAGEDOWN); return;
    case VK_HOME: OnScroll(SB_VERT, SB_TOP); t = n > 0 ? 0 : -1; break;
    case VK_END: OnScroll(SB_VERT, SB_BOTTOM); t = n > 0 ? n - 1 : -1; break;
    case VK_LEFT: t = f > 0 ? f - 1 : -1; break;
    case VK_UP: t = (f > 0 && f >= c) ? f - c : -1; break;
    case VK_RIGHT: t = f < 0 ? 0 : (f + 1 == n ? -1 : f + 1); break;
    case VK_DOWN:
        // With 10 items in 4 columns, Down from 5 goes to 9. From 6 or 7 there is no item directly
        // below, but the last row is part filled, so its last item, 9, is taken.
        if (f < 0) t = 0;
        else if (f + c < n) t = f + c;
        else if (f + c == n) t = (n % c == 0) ? -1 : n - 1;
        else t = (n <= c || f == n - 1) ? -1 : n - 1;
        break;
    default: return;
    }
    if (t < 0 || t >= n) return;
    BeginSelectionChange();
    if (m_dwKeyFlags & MK_SHIFT) {
        // The anchor stays while Shift is held, so the range grows and shrinks from one end: with
        // the anchor at 3, Right to 4 and then 5 selects 3 to 5.
        if (m_nAnchor < 0) m_nAnchor = t;
        SelectRange(t, m_nAnchor);
    } else {
        SelectOne(t, FALSE);
        m_nAnchor = t;
    }
    SetFocused(t);
    ViewImage(t);
    EndSelectionChange();
}

void CQorNeloThumbView::OnSysCommand(UINT nID, LPARAM lParam)
{
    QorViewsSysCommand(MainWnd(), nID, lParam);
    Default();
}

// ---- renaming ----------------------------------------------------------------------

void CQorNeloThumbView::EditFileName(int nItem)
{
    if (!m_pItemList || m_pItemList->GetSelectedCount() != 1) return;
    CQorNeloImage* pImage = ImageAt(nItem);
    if (!pImage) {
        LogError(L"Error:CQorNeloThumbView::EditFileName pImage=NULL");
        return;
    }
    if (!pImage->m_bExists) return;
    if (IQorNeloMainWnd* pMain = MainWnd()) pMain->SetFileEditMenu(TRUE);
    CRect rc = GetNameRect(nItem);
    CPoint pos = GetScrollPosition();
    ::OffsetRect(&rc, -pos.x, -pos.y);
    // Set before the editor gets the focus, as it acts on Enter, Escape and focus loss only with
    // this flag.
    m_titleEdit.m_bEditing = TRUE;
    m_titleEdit.m_nEditItem = nItem;
    wchar_t drive[_MAX_DRIVE], dir[_MAX_DIR];
    _wsplitpath_s(pImage->m_szPath, drive, _MAX_DRIVE, dir, _MAX_DIR, nullptr, 0, nullptr, 0);
    int nLimit = 220 - (int)wcslen(drive) - (int)wcslen(dir);
    m_titleEdit.SetLimitText(nLimit > 0 ? nLimit : 1);
    // Set before the text, because SetWindowText raises EN_CHANGE and the editor filters with this
    // set.
    m_titleEdit.m_strForbidden = kQorForbiddenNameChars;
    m_titleEdit.MoveWindow(&rc);
    m_titleEdit.ShowWindow(SW_SHOW);
    m_titleEdit.SetWindowText(pImage->m_szName);
    m_titleEdit.SetSel(0, -1);
    m_titleEdit.SetFocus();
}

// Takes back what EndFileNameEdit cleared. The editor was not hidden, so the old name, both fields
// and the focus are enough to go on.
void CQorNeloThumbView::KeepEditingOldFileName(LPCWSTR pszText, int nItem)
{
    m_titleEdit.SetWindowText(pszText);
    m_titleEdit.SetSel(0, -1);
    m_titleEdit.m_bEditing = TRUE;
    m_titleEdit.m_nEditItem = nItem;
    m_titleEdit.SetFocus();
}

BOOL CQorNeloThumbView::CheckRenameFile(LPCWSTR pszName)
{
    QorRenameRequest req;
    req.nView = QOR_RENAME_THUMB;
    req.hOwner = m_hWnd;
    req.pMain = MainWnd();
    req.pszLogClass = L"CQorNeloThumbView";
    if (!req.pMain) return FALSE;
    QorRenameOutcome outcome;
    return QorCheckNewName(req, CString(pszName), nullptr, &outcome);
}

void CQorNeloThumbView::EndFileNameEdit(BOOL bAccept, int nItem)
{
    IQorNeloMainWnd* pMain = MainWnd();
    if (!bAccept) {
        // Cleared before the editor is hidden: hiding takes the focus, and OnKillFocus would
        // otherwise accept the name that is being cancelled.
        m_titleEdit.m_bEditing = FALSE;
        m_titleEdit.m_nEditItem = -1;
        // Asked before hiding, which moves the focus. The view takes it only from the editor, not
        // from another window the user went to.
        BOOL bHadFocus = ::GetFocus() == m_titleEdit.m_hWnd;
        m_titleEdit.ShowWindow(SW_HIDE);
        if (bHadFocus) SetFocus();
        m_dwEmptyClickTime = 0;
        if (pMain) pMain->SetNotifyState(1);
        return;
    }
    // A second accept, such as a focus loss after Enter has closed the edit, ends here.
    if (!m_titleEdit.m_bEditing) return;
    CQorNeloImage* pImage = ImageAt(nItem);
    if (!pImage) LogError(L"Error:CQorNeloThumbView::EndFileNameEdit pImage = NULL");
    CString typed;
    m_titleEdit.GetWindowText(typed);
    // Cleared before the check, so that a box that takes the focus does not start this method's
    // accept again.
    m_titleEdit.m_bEditing = FALSE;
    m_titleEdit.m_nEditItem = -1;
    // A copy, taken before the check can change the record; after a rejection it goes back into
    // the editor.
    const CString oldName = pImage ? CString(pImage->m_szName) : CString();
    QorRenameRequest req;
    req.nView = QOR_RENAME_THUMB;
    req.hOwner = m_hWnd;
    req.pMain = pMain;
    req.pImage = pImage;
    req.nItem = nItem;
    req.strTyped = typed;
    req.pszLogClass = L"CQorNeloThumbView";
    QorRenameOutcome outcome = QOR_RENAME_REJECTED;
    int r = QorRunRenameCheck(req, &outcome);
    if (!r) {
        KeepEditingOldFileName(oldName, nItem);
    } else {
        BOOL bHadFocus = ::GetFocus() == m_titleEdit.m_hWnd;
        m_titleEdit.ShowWindow(SW_HIDE);
        if (bHadFocus) SetFocus();
        m_dwEmptyClickTime = 0;
        // An unchanged name closes the editor too, but needs no repaint of the name.
        if (outcome == QOR_RENAME_TAKEN) {
            CRect rc = GetNameRect(nItem);
            CPoint pos = GetScrollPosition();
            ::OffsetRect(&rc, -pos.x, -pos.y);
            ::InvalidateRect(m_hWnd, &rc, TRUE);
        }
        if (pMain) pMain->SetFileEditMenu(FALSE);
    }
    if (pMain) pMain->SetNotifyState(1);
}
