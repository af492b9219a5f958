/*
 * Shows the pages of a document as a scrolling strip of thumbnail buttons and handles their
 * loading, selection and keys. Painting drives the loading: OnDraw finds the visible rows,
 * LoadVisiblePics looks for missing pictures, and LoadPics starts one low-priority thread at a
 * time. The thread delivers its picture to OnPicReady by a sent message, then posts another that
 * repaints the strip and so starts the next page. The request passes to the thread under m_csLoad,
 * and m_bLoadIdle holds back a second loader. The selection is kept as page numbers, which
 * PositionOfPage turns into button positions.
 */
#include "views/ScrollPreview.h"

#include <commctrl.h>
#include <algorithm>
#include <memory>

#include "common/QorNeloCommon.h"
#include "docfile/QorNeloFile.h"
#include "views/CDlgPreview.h"
#include "views/PagePicture.h"
#include "views/PageView.h"
#include "views/PreviewRes.h"
#include "views/ThumbnailButton.h"

#define LOG_SOURCE L".\\ScrollPreview"

IMPLEMENT_DYNCREATE(CScrollPreview, CScrollView)

BEGIN_MESSAGE_MAP(CScrollPreview, CScrollView)
    ON_MESSAGE(WM_LBUTTONDOWN, OnLButtonDownMessage)
    ON_MESSAGE(WM_LBUTTONUP, OnLButtonUpMessage)
    ON_MESSAGE(WM_SIZE, OnSizeStrip)
    ON_MESSAGE(WM_MOUSEWHEEL, OnMouseWheelStrip)
    ON_MESSAGE(WM_KEYDOWN, OnKeyDownMessage)
    ON_MESSAGE(WM_PRE_PIC_READY, OnPicReady)
    ON_MESSAGE(WM_PRE_LOADER_DONE, OnLoaderDone)
END_MESSAGE_MAP()

void (*CScrollPreview::s_pfnBeforeResult)(int nPosition) = nullptr;

// Sizes are given for 96 dpi and scaled in whole numbers: at 120 dpi the box is 120 * 192 / 96 =
// 240 pixels wide and the column gap is 2 * 10 = 20.
CScrollPreview::CScrollPreview()
{
    int dpi = CDlgPreview::GetScreenDpi();
    int nWinVer = 0;
    CmnGetWinVer(&nWinVer);
    m_nFrameMargin = dpi * 4 / 96;
    m_nBoxLeft = dpi * 8 / 96;
    m_nBoxTop = dpi * 12 / 96;
    m_nBoxWidth = dpi * 192 / 96;
    m_nBoxHeight = dpi * 192 / 96;
    m_nButtonHeight = dpi * 212 / 96;
    m_nColumnGap = 2 * (dpi * 8 / 96);
    // The text height goes in steps instead of scaling: 120 dpi gives 18, less 1 from nWinVer 8
    // on, so the caption line becomes 17 + 4 = 21.
    int nTextHeight = dpi > 120 ? 22 : (dpi > 96 ? 18 : 15);
    if (nWinVer >= 8) {
        --nTextHeight;
    }
    m_nCaptionLine = nTextHeight + 4;
    m_nCaptionHeight = dpi * 20 / 96;
    m_nButtonLeft = 1;
    m_hBackBrush = ::CreateSolidBrush(RGB(182, 182, 182));
    Gdiplus::GdiplusStartupInput input;
    // GDI+ has to be started before any Gdiplus::Bitmap is made. The destructor uses the token to
    // tell whether there is something to shut down.
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
    CmnGetDefaultPicPath(m_szDefaultPic);
    // Loaded without LR_SHARED, so the strip owns the icon and must destroy it.
    m_hPageIcon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_PAGE_DEFAULT),
                                                  IMAGE_ICON, 70, 70, 0));
}

CScrollPreview::~CScrollPreview()
{
    // The loader reads members and sends to the window, so it must have ended before anything is
    // torn down. The buttons go before GdiplusShutdown because they can hold Gdiplus bitmaps.
    WaitForLoader();
    RemoveButtonAll();
    SetPlaceholder(nullptr);
    if (m_hBackBrush) {
        ::DeleteObject(m_hBackBrush);
    }
    if (m_hPageIcon) {
        ::DestroyIcon(m_hPageIcon);
    }
    if (m_hWnd) {
        DestroyWindow();
    }
    if (m_gdiplusToken) {
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
    }
}

// ---- Buttons ------------------------------------------------------------------

CThumbnailButton* CScrollPreview::ButtonAt(int nPosition) const
{
    // Returning null lets a caller pass a position that may have gone stale, as OnPicReady does
    // when buttons were removed during a load.
    if (nPosition < 0 || nPosition >= m_arrButtons.GetCount()) {
        return nullptr;
    }
    return m_arrButtons[nPosition];
}

// Positions and page numbers are set independently in AddButton and need not agree, so the page
// has to be searched for. The result is -1 when no button shows it.
int CScrollPreview::PositionOfPage(int nPageNo) const
{
    for (INT_PTR i = 0; i < m_arrButtons.GetCount(); ++i) {
        if (m_arrButtons[i]->m_nPageNo == nPageNo) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CScrollPreview::GetColumnCount()
{
    CRect rc;
    GetClientRect(&rc);
    int nColumnWidth = m_nBoxWidth + m_nColumnGap;
    // Never less than 1, because callers divide by it. At 96 dpi a column takes 192 + 16 = 208
    // pixels, so a width of 420 gives 2 columns and a width of 100 still gives 1.
    return std::max(1, static_cast<int>(rc.Width()) / nColumnWidth);
}

// Creates the window from the stored left, top and width, which must therefore be set before the
// call. A button that already has a window is left alone.
BOOL CScrollPreview::MakeButtonWindow(CThumbnailButton* pButton)
{
    if (pButton->m_hWnd) {
        return TRUE;
    }
    return pButton->CreateButton(CRect(pButton->m_nLeft, pButton->m_nTop, pButton->m_nLeft + pButton->m_nWidth,
                                       pButton->m_nTop + GetRowHeight()));
}

// Appends a button in a single column. Its top is in client coordinates, hence the scroll position
// is taken off.
void CScrollPreview::AddButton()
{
    int n = static_cast<int>(m_arrButtons.GetCount());
    auto* pButton = new CThumbnailButton(n, this);
    int nRow = GetRowHeight();
    pButton->m_nTop = n * nRow - GetScrollPosition().y;
    pButton->m_nLeft = 0;
    pButton->m_nWidth = m_nBoxWidth + m_nColumnGap - 1;
    // A window costs; only the buttons within a screen of the view get theirs now.
    CRect rc;
    GetClientRect(&rc);
    const int H = rc.Height();
    // With H = 600 and a row of 232, tops from -831 to 1199 qualify. In an unscrolled strip,
    // button 5 at 1160 gets a window and button 6 at 1392 waits for PlaceButtons.
    const bool bNear = pButton->m_nTop + nRow > -H && pButton->m_nTop < 2 * H;
    if (bNear && !MakeButtonWindow(pButton)) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CScrollPreview::AddButton pButton create failed");
        // A failed button never enters the array, so the index of each later one still equals its
        // position.
        delete pButton;
        return;
    }
    pButton->m_bLoaded = FALSE;
    m_arrButtons.Add(pButton);
}

void CScrollPreview::AddButton(LPCWSTR szPath, int nPosition, int nPageNo)
{
    if (!szPath) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CScrollPreview::AddButton szPath=NULL");
        return;
    }
    // A position past the end appends and a negative one inserts at the front.
    nPosition = std::max(0, std::min(nPosition, static_cast<int>(m_arrButtons.GetCount())));
    auto* pButton = new CThumbnailButton(nPosition, this);
    int nCols = GetColumnCount();
    int nColumnWidth = m_nBoxWidth + m_nColumnGap;
    int nRow = GetRowHeight();
    int col = nPosition % nCols, row = nPosition / nCols;
    pButton->m_nTop = row * nRow - GetScrollPosition().y;
    pButton->m_nLeft = col * nColumnWidth + 1;
    pButton->m_nWidth = nColumnWidth - 1;
    // Unlike the appending overload, this one makes the window at once, however far from the view
    // the button lies.
    if (!MakeButtonWindow(pButton)) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CScrollPreview::AddButton pButton create failed");
        delete pButton;
        return;
    }
    pButton->m_nPageNo = nPageNo;
    pButton->m_bLoaded = FALSE;
    // The rotation is taken from the page's record, so a page that was turned earlier comes up
    // turned in its new button.
    if (m_pDlgPreview && nPageNo >= 0 && nPageNo < m_pDlgPreview->m_arrayImageInfo.GetCount()) {
        int nRotation = m_pDlgPreview->m_arrayImageInfo[nPageNo]->m_nRotation;
        if (nRotation != 0) {
            pButton->m_nRotate = nRotation;
        }
    }
    m_arrButtons.InsertAt(nPosition, pButton);
    // Buttons behind the new one still have their old index and place; this call moves them down.
    UndoRemoveButton(nPosition);
}

// Renumbers and places every button after nPosition, each one row below its predecessor. The
// button at nPosition is the anchor and must already be in place, and the walk must run upwards
// because each step reads the one before.
void CScrollPreview::UndoRemoveButton(int nPosition)
{
    if (nPosition < 0 || nPosition >= m_arrButtons.GetCount()) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CScrollPreview::UndoRemoveButton iIndex error");
    }
    int nRow = GetRowHeight();
    // The lower limit of 1 keeps i - 1 valid when a negative position was merely logged above. A
    // position past the end makes the loop do nothing.
    for (INT_PTR i = std::max(nPosition + 1, 1); i < m_arrButtons.GetCount(); ++i) {
        CThumbnailButton* pButton = m_arrButtons[i];
        const CThumbnailButton* pPrev = m_arrButtons[i - 1];
        pButton->m_nIndex = static_cast<int>(i);
        pButton->m_nTop = pPrev->m_nTop + nRow;
        pButton->m_nLeft = pPrev->m_nLeft;
        pButton->m_nWidth = pPrev->m_nWidth;
        if (pButton->m_hWnd) {
            pButton->SetWindowPos(nullptr, pButton->m_nLeft, pButton->m_nTop, pButton->m_nWidth, nRow,
                                  SWP_NOACTIVATE | SWP_NOZORDER);
        }
        pButton->SetCaption();
        pButton->InvalidateButton();
    }
}

// Searches by the button's own index rather than by array slot, and returns the slot it was found
// in or -1.
int CScrollPreview::RemoveButton(int nPosition)
{
    INT_PTR idx = -1;
    for (INT_PTR i = 0; i < m_arrButtons.GetCount() && idx < 0; ++i) {
        if (m_arrButtons[i]->m_nIndex == nPosition) {
            idx = i;
        }
    }
    if (idx < 0) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CScrollPreview::RemoveButton wkTotalIndex<0");
        return -1;
    }
    delete m_arrButtons[idx];
    m_arrButtons.RemoveAt(idx);
    int nRow = GetRowHeight();
    // The buttons behind the gap move up one row and take their new slot as index. Windowless ones
    // get only the new top and are created there later.
    for (INT_PTR i = idx; i < m_arrButtons.GetCount(); ++i) {
        CThumbnailButton* pButton = m_arrButtons[i];
        pButton->m_nIndex = static_cast<int>(i);
        pButton->m_nTop -= nRow;
        if (pButton->m_hWnd) {
            pButton->SetWindowPos(nullptr, pButton->m_nLeft, pButton->m_nTop, 0, 0,
                                  SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
        }
        pButton->SetCaption();
        pButton->InvalidateButton();
    }
    // The remembered position may now belong to another button. Without this reset SetSelectedItem
    // would return early for that position.
    m_nSelectIndex = -1;
    return static_cast<int>(idx);
}

// The selected pages and m_nSelectIndex are left as they were; only the buttons go.
void CScrollPreview::RemoveButtonAll()
{
    while (m_arrButtons.GetCount() > 0) {
        delete m_arrButtons[0];
        m_arrButtons.RemoveAt(0);
    }
}

void CScrollPreview::PlaceButtons()
{
    // Every button's top follows the scroll position. Only the windows that
    // are, or come, within a screen of the visible rows are moved now; the
    // others are moved when they come near (a window move costs, a top does not).
    CRect rcClient;
    GetClientRect(&rcClient);
    const int H = rcClient.Height();
    const int nRow = GetRowHeight();
    const int nCols = GetColumnCount();
    const int y = GetScrollPosition().y;
    BOOL bMoved = FALSE;
    for (INT_PTR i = 0; i < m_arrButtons.GetCount(); ++i) {
        CThumbnailButton* pButton = m_arrButtons[i];
        // With one column, a row of 232 and a scroll position of 500, button 3 gets 696 - 500 =
        // 196.
        const int nTop = static_cast<int>(i / nCols) * nRow - y;
        pButton->m_nTop = nTop;
        if (!pButton->m_hWnd) {
            if (nTop + nRow > -H && nTop < 2 * H) {
                MakeButtonWindow(pButton);
                bMoved = TRUE;
            }
            continue;
        }
        CRect rc;
        // The window's real place is compared, not the stored top, because a far window may have
        // been left behind on earlier scrolls.
        pButton->GetWindowRect(&rc);
        ScreenToClient(&rc);
        if (rc.top == nTop) {
            continue;
        }
        // The old place counts as well as the new one: a window that leaves the near area must
        // really be moved, or it would stay lying over the visible rows.
        const bool bNear = (nTop + nRow > -H && nTop < 2 * H) || (rc.bottom > -H && rc.top < 2 * H);
        if (bNear) {
            // Each move is made without drawing or copying pixels; the single RedrawWindow after
            // the loop paints them all together.
            pButton->SetWindowPos(nullptr, rc.left, nTop, 0, 0,
                                  SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOCOPYBITS |
                                      SWP_NOSENDCHANGING);
            bMoved = TRUE;
        }
    }
    if (bMoved) {
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
}

// Brings one button's window to its stored top, creating it if needed. GetThumbnailPos needs this
// because PlaceButtons may have skipped a far button.
void CScrollPreview::PlaceButton(CThumbnailButton* pButton)
{
    if (!pButton->m_hWnd) {
        MakeButtonWindow(pButton);
        return;
    }
    CRect rc;
    pButton->GetWindowRect(&rc);
    ScreenToClient(&rc);
    if (rc.top != pButton->m_nTop) {
        pButton->SetWindowPos(nullptr, rc.left, pButton->m_nTop, 0, 0,
                              SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE | SWP_NOSENDCHANGING);
    }
}

// Replaces the prepared placeholder picture; a null or empty path just releases the old one.
void CScrollPreview::SetPlaceholder(LPCWSTR szPath)
{
    // The bitmap is still selected into this DC, and GDI does not delete a selected bitmap, so the
    // former object is put back first.
    if (m_hPlaceholderDC) {
        ::SelectObject(m_hPlaceholderDC, m_hPlaceholderOld);
        ::DeleteDC(m_hPlaceholderDC);
        m_hPlaceholderDC = nullptr;
    }
    if (m_hPlaceholderBmp) {
        ::DeleteObject(m_hPlaceholderBmp);
        m_hPlaceholderBmp = nullptr;
    }
    m_strPlaceholder.Empty();
    if (!szPath || !szPath[0]) {
        return;
    }
    std::unique_ptr<Gdiplus::Bitmap> fitted(PagePicture::MakeFitted(szPath, m_nBoxWidth, m_nBoxHeight));
    // On failure the DC stays null, which makes IsPlaceholder answer no for every path.
    if (!fitted || fitted->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &m_hPlaceholderBmp) != Gdiplus::Ok) {
        m_hPlaceholderBmp = nullptr;
        return;
    }
    HDC hdc = ::GetDC(m_hWnd);
    m_hPlaceholderDC = ::CreateCompatibleDC(hdc);
    ::ReleaseDC(m_hWnd, hdc);
    m_hPlaceholderOld = ::SelectObject(m_hPlaceholderDC, m_hPlaceholderBmp);
    m_nPlaceholderWidth = static_cast<int>(fitted->GetWidth());
    m_nPlaceholderHeight = static_cast<int>(fitted->GetHeight());
    m_strPlaceholder = szPath;
}

BOOL CScrollPreview::IsPlaceholder(LPCWSTR szPath) const
{
    return m_hPlaceholderDC && szPath && szPath[0] && m_strPlaceholder.CompareNoCase(szPath) == 0;
}

// The DC remains the strip's own and is valid only until the next SetPlaceholder.
HDC CScrollPreview::GetPlaceholderDC(int* pWidth, int* pHeight) const
{
    *pWidth = m_nPlaceholderWidth;
    *pHeight = m_nPlaceholderHeight;
    return m_hPlaceholderDC;
}

// ---- Scrolling ------------------------------------------------------------------

void CScrollPreview::SetStripScrollSizes(int nCount)
{
    CRect rc;
    GetClientRect(&rc);
    int nRow = GetRowHeight();
    // The range is one row per counted button: 10 buttons of 232 give 2320. A page scrolls by the
    // client height and a line by one row.
    SetScrollSizes(MM_TEXT, CSize(0, nRow * nCount), CSize(0, rc.Height()), CSize(0, nRow));
    ::FlatSB_EnableScrollBar(m_hWnd, SB_VERT, rc.Height() < nRow * nCount ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    // New sizes can shift the scroll position, and the tops depend on it.
    PlaceButtons();
}

void CScrollPreview::OnInitialUpdate()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Srart:CScrollPreview::OnInitialUpdate");
    CScrollView::OnInitialUpdate();
    // Before a document is attached the strip gets an empty range.
    int nPages = (m_pDlgPreview && m_pDlgPreview->m_pImage) ? m_pDlgPreview->m_pImage->m_nPages : 0;
    SetStripScrollSizes(nPages);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CScrollPreview::OnInitialUpdate");
}

void CScrollPreview::ScrollStripTo(int y)
{
    ScrollToPosition(CPoint(0, y));
    // PlaceButtons reads the position back from the view and does not depend on y having been
    // taken over exactly.
    PlaceButtons();
    Invalidate();
}

BOOL CScrollPreview::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    BOOL bMoved = CScrollView::OnScrollBy(sizeScroll, bDoScroll);
    // With bDoScroll FALSE the base class only reports whether a scroll is possible, so nothing
    // has moved.
    if (bMoved && bDoScroll) {
        PlaceButtons();
        Invalidate();
    }
    return bMoved;
}

BOOL CScrollPreview::OnScroll(int nBar, UINT nSBCode, BOOL bDoScroll)
{
    return CScrollView::OnScroll(nBar, nSBCode, bDoScroll);
}

LRESULT CScrollPreview::OnSizeStrip(WPARAM wParam, LPARAM lParam)
{
    LRESULT r = CScrollView::OnSizeMessage(wParam, lParam);
    CRect rc;
    GetClientRect(&rc);
    int nCount = static_cast<int>(m_arrButtons.GetCount());
    // The scroll range is renewed only when the buttons overflow the new height. Otherwise they
    // are only placed again, which also gives windows to those that a taller view has brought
    // near.
    if (GetRowHeight() * nCount > rc.Height()) {
        SetStripScrollSizes(nCount);
    } else {
        PlaceButtons();
    }
    return r;
}

LRESULT CScrollPreview::OnMouseWheelStrip(WPARAM wParam, LPARAM lParam)
{
    CRect rc;
    GetClientRect(&rc);
    SCROLLINFO si = {sizeof(si), SIF_RANGE};
    ::GetScrollInfo(m_hWnd, SB_VERT, &si);
    // When there is something to scroll, the wheel's distance is replaced by a fixed 50 with its
    // direction kept, so 120 and 360 scroll alike. The low word with the key state is passed on
    // unchanged.
    if (rc.Height() < si.nMax) {
        short delta = GET_WHEEL_DELTA_WPARAM(wParam);
        wParam = MAKEWPARAM(LOWORD(wParam), static_cast<WORD>(static_cast<short>(delta >= 0 ? 50 : -50)));
    }
    return CScrollView::OnMouseWheelMessage(wParam, lParam);
}

void CScrollPreview::SetScrollBar(CThumbnailButton* pButton)
{
    if (!pButton) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CScrollPreview::SetScrollBar pButton = NULL");
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    int nCols = GetColumnCount();
    int nCount = static_cast<int>(m_arrButtons.GetCount());
    // The division rounds up to whole rows: 7 buttons in 2 columns make 6 / 2 + 1 = 4 rows.
    if (rc.Height() < GetRowHeight() * ((nCount - 1) / nCols + 1)) {
        int p = GetThumbnailPos(pButton);
        // -1 means that the button needs no scrolling.
        if (p != -1) {
            ScrollStripTo(p);
        }
        ::FlatSB_EnableScrollBar(m_hWnd, SB_VERT, ESB_ENABLE_BOTH);
    } else {
        ::FlatSB_EnableScrollBar(m_hWnd, SB_VERT, ESB_DISABLE_BOTH);
    }
}

// Returns the scroll position that brings the button into view, or -1 when it can stay. It
// measures the button's real window, which is why PlaceButton comes first.
int CScrollPreview::GetThumbnailPos(CThumbnailButton* pButton)
{
    if (!pButton) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CScrollPreview::GetThumbnailPos pButton = NULL");
        return 0;
    }
    PlaceButton(pButton);
    CRect r;
    pButton->GetWindowRect(&r);
    ScreenToClient(&r);
    CRect rcView;
    // With the side bar hidden, the height of the page view is used in place of the strip's own.
    if (m_pDlgPreview && !m_pDlgPreview->m_bShowSideBar && m_pPageView) {
        m_pPageView->GetClientRect(&rcView);
    } else {
        GetClientRect(&rcView);
    }
    int V = rcView.Height();
    int nRow = GetRowHeight();
    int row = pButton->m_nIndex / GetColumnCount();
    // Above the view, or cut off at its top: the button's row is aligned with the bottom edge. Row
    // 3 with rows of 232 and a height of 600 gives 232 * 4 - 600 = 328.
    if (r.bottom <= 0 || (r.top < 0 && r.bottom < V)) {
        return nRow * (row + 1) - V;
    }
    // Below the view, or cut off at its bottom: the row is aligned with the top edge, one pixel
    // in. Row 5 gives 5 * 232 + 1 = 1161.
    if (r.top >= V || (r.top >= 0 && r.bottom > V)) {
        return row * nRow + 1;
    }
    return -1;
}

// ---- Painting and loading -------------------------------------------------------

void CScrollPreview::OnDraw(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    // Drawing is in scrolled coordinates, so the client rectangle is shifted by the scroll
    // position before it is filled and turned into rows.
    CPoint pos = GetScrollPosition();
    ::OffsetRect(&rc, pos.x, pos.y);
    ::FillRect(pDC->m_hDC, &rc, m_hBackBrush);
    if (!m_pDlgPreview) {
        return;
    }
    int nRow = GetRowHeight();
    // The first row is rounded down and the end row, which is exclusive, rounded up. From 500 to
    // 1100 with rows of 232 this gives 2 and 5, so rows 2 to 4 are visible.
    m_nFirstRow = std::max(0, static_cast<int>(rc.top) / nRow);
    m_nEndRow = std::max(0, (static_cast<int>(rc.bottom) + nRow - 1) / nRow);
    m_nEndRow = std::min(m_nEndRow, m_pDlgPreview->m_nPageCount);
    LoadVisiblePics();
    // Buttons more than one screen away from the visible rows give up their bitmaps.
    int nVisible = std::max(1, m_nEndRow - m_nFirstRow);
    int nCols = GetColumnCount();
    for (INT_PTR i = 0; i < m_arrButtons.GetCount(); ++i) {
        int row = static_cast<int>(i) / nCols;
        if ((row < m_nFirstRow - nVisible || row >= m_nEndRow + nVisible) &&
            (m_arrButtons[i]->HasBitmap() || m_arrButtons[i]->HasFitted())) {
            m_arrButtons[i]->DropBitmap();
        }
    }
}

int CScrollPreview::LoadVisiblePics()
{
    int nAsked = 0;
    for (int r = m_nFirstRow; r < m_nEndRow && r < m_arrButtons.GetCount(); ++r) {
        CThumbnailButton* pButton = m_arrButtons[r];
        // A loaded button whose bitmap was dropped needs it made again. Pages without a usable
        // picture and those on the default picture are left out, since they would otherwise be
        // asked for at every paint.
        BOOL bRemake = pButton->m_bLoaded && !pButton->HasFitted() && !pButton->m_bNoPicture &&
                       pButton->m_szPicPath[0] && _wcsicmp(pButton->m_szPicPath, m_szDefaultPic) != 0;
        if (!pButton->m_bLoaded || bRemake) {
            LoadPics(r);
            // This counts requests and not started loaders: LoadPics turns a request away while a
            // loader is busy.
            ++nAsked;
        }
    }
    return nAsked;
}

void CScrollPreview::LoadPics(int nPosition)
{
    if (m_nWaitingForLoader > 0) {
        // A wait for the loader's end is dispatching this paint: no new
        // loader starts under it; the wait asks for the paint again.
        m_bLoadHeldOff = TRUE;
        return;
    }
    // The request is not queued. The paint that follows the running loader's end finds the button
    // still without a picture and asks again.
    if (!m_bLoadIdle.load()) {
        return;
    }
    // The last loader uses nothing of the strip any more; its handle is kept
    // until it has ended, and the ended ones are let go.
    if (m_hLoadThread) {
        m_endedLoaders.push_back(m_hLoadThread);
        m_hLoadThread = nullptr;
    }
    for (size_t i = 0; i < m_endedLoaders.size();) {
        // A timeout of 0 only polls, so painting is never held up by a thread that is still
        // ending.
        if (::WaitForSingleObject(m_endedLoaders[i], 0) == WAIT_OBJECT_0) {
            ::CloseHandle(m_endedLoaders[i]);
            m_endedLoaders.erase(m_endedLoaders.begin() + static_cast<long>(i));
        } else {
            // The index moves on only when nothing was erased, because erasing shifts the next
            // handle into this slot.
            ++i;
        }
    }
    {
        // The thread copies the request under the same lock, so it cannot see one that is half
        // filled.
        CSingleLock lock(&m_csLoad, TRUE);
        m_nLoadIndex = nPosition;
        m_request = LoadRequest();
        m_request.nPosition = nPosition;
        CThumbnailButton* pButton = ButtonAt(nPosition);
        // A button never loaded asks for its page from the document. One that only lost its bitmap
        // also passes its picture path, and a non-empty path is what marks the request as a
        // remake.
        if (pButton && !pButton->m_bLoaded) {
            m_request.nPageNo = pButton->m_nPageNo;
        } else if (pButton && !pButton->HasFitted() && pButton->m_szPicPath[0]) {
            m_request.nPageNo = pButton->m_nPageNo;
            m_request.strRemakePath = pButton->m_szPicPath;
        }
        if (m_pDlgPreview && m_pDlgPreview->m_pImage) {
            // The path travels with the request and comes back in the result, where OnPicReady
            // compares it with the document then open.
            m_request.strDocPath = m_pDlgPreview->m_pImage->m_szPath;
            m_request.nDocType = m_pDlgPreview->m_nDocType;
        }
    }
    // Cleared before the thread exists, because the thread sets it again at its end; clearing it
    // later could wipe out that signal.
    m_bLoadIdle = FALSE;
    // Created suspended, so that the priority and m_hLoadThread are set before the thread runs.
    HANDLE hThread = ::CreateThread(nullptr, 0, &CScrollPreview::Thread_no_1, this, CREATE_SUSPENDED, nullptr);
    if (!hThread) {
        // Without this, one failed start would block every later load.
        m_bLoadIdle = TRUE;
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()),
                         L"Error:CScrollPreview::LoadPics create thread fail");
        return;
    }
    ::SetThreadPriority(hThread, THREAD_PRIORITY_LOWEST);
    m_hLoadThread = hThread;
    ++m_nLoadsStarted;
    ::ResumeThread(hThread);
}

DWORD WINAPI CScrollPreview::Thread_no_1(LPVOID pParam)
{
    auto* p = static_cast<CScrollPreview*>(pParam);
    // Works on a private copy, so the lock is held just for the copying and not during the slow
    // picture work.
    LoadRequest req;
    {
        CSingleLock lock(&p->m_csLoad, TRUE);
        req = p->m_request;
    }
    // Copied now, because after the idle flag is set the strip object must not be read again.
    const HWND hStrip = p->m_hWnd;
    if (req.nPageNo < 0) {
        p->m_bLoadIdle = TRUE;
        ::PostMessageW(hStrip, WM_PRE_LOADER_DONE, 0, 0);
        return 0;
    }
    // The result lives on this thread's stack. That works because SendMessageW does not return
    // until OnPicReady has finished with it.
    LoadResult res;
    res.nPosition = req.nPosition;
    res.nPageNo = req.nPageNo;
    res.strDocPath = req.strDocPath;
    const CString strDefault = p->m_szDefaultPic;
    if (!req.strRemakePath.IsEmpty()) {
        // Back in view: the button's picture again, from the page's picture file.
        res.bRemake = TRUE;
        res.bSuccess = TRUE;
        res.strShownPicture = req.strRemakePath;
        res.pFitted = PagePicture::MakeFitted(req.strRemakePath, p->m_nBoxWidth, p->m_nBoxHeight);
    } else {
        BOOL bExists = (req.nDocType == QORFILE_TYPE_JPEG_FOLDER) ? CmnIsFolderExists(req.strDocPath)
                                                                : CmnIsFileExists(req.strDocPath);
        // The default picture stands until a page picture is obtained, so a missing document or a
        // failed lookup shows the default.
        res.strShownPicture = strDefault;
        if (bExists) {
            CString strPicture;
            int nSize = 0;
            // Pages count from 0 here and from 1 in GetFileForPreview, so page 0 asks for 1.
            if (!GetFileForPreview(req.strDocPath, req.nPageNo + 1, req.nDocType, &strPicture, &nSize)) {
                CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CScrollPreview::Thread_no_1 get the pic path error");
            } else {
                res.bSuccess = TRUE;
                res.strPagePicture = strPicture;
                res.nPageSize = nSize;
                res.strShownPicture = strPicture;
                // An unreadable or uneditable page of a JPEG folder shows the default picture,
                // while strPagePicture still records the real file.
                if (req.nDocType == QORFILE_TYPE_JPEG_FOLDER &&
                    (!CmnCanFileRead(strPicture) || !CheckJPEGIsEditable(strPicture))) {
                    res.strShownPicture = strDefault;
                }
            }
        }
        if (res.strShownPicture.CompareNoCase(strDefault) != 0) {
            res.pFitted = PagePicture::MakeFitted(res.strShownPicture, p->m_nBoxWidth, p->m_nBoxHeight);
        }
    }
    // A hook that runs on the loader thread just before delivery; it is null unless somebody sets
    // it.
    if (s_pfnBeforeResult) {
        s_pfnBeforeResult(req.nPosition);
    }
    ::SendMessageW(p->m_hWnd, WM_PRE_PIC_READY, static_cast<WPARAM>(req.nPosition), reinterpret_cast<LPARAM>(&res));
    // OnPicReady nulls the pointer when it takes the bitmap, so this frees only a picture that was
    // turned down.
    delete res.pFitted;
    res.pFitted = nullptr;
    // Set before the message is posted, so that the resulting paint finds the loader idle and can
    // start the next page.
    p->m_bLoadIdle = TRUE;
    // Nothing of the strip is touched from here on; the copied window handle
    // asks for the paint that starts the next page.
    ::PostMessageW(hStrip, WM_PRE_LOADER_DONE, 0, 0);
    return 0;
}

void CScrollPreview::WaitForLoader()
{
    // The messages handled while waiting may paint the strip; no loader
    // starts until the wait is over, so the wait ends with every loader ended.
    ++m_nWaitingForLoader;
    if (m_hLoadThread) {
        m_endedLoaders.push_back(m_hLoadThread);
        m_hLoadThread = nullptr;
    }
    while (!m_endedLoaders.empty()) {
        HANDLE h = m_endedLoaders.back();
        // A plain wait would deadlock: the loader may itself be waiting in SendMessageW for this
        // thread to handle WM_PRE_PIC_READY. Waking for input and pumping messages lets that call
        // return.
        DWORD r = ::MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            ::CloseHandle(h);
            m_endedLoaders.pop_back();
            continue;
        }
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The quit message has been taken off the queue here, so it is posted again for the
            // outer message loop.
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // Waits can nest through the messages dispatched above. Only the outermost one makes up for
    // the held-off paint, and only if the window still exists.
    if (--m_nWaitingForLoader == 0 && m_bLoadHeldOff) {
        m_bLoadHeldOff = FALSE;
        if (m_hWnd) {
            Invalidate();
        }
    }
}

LRESULT CScrollPreview::OnLoaderDone(WPARAM, LPARAM)
{
    // The loader has ended its run: a paint that came before it found it
    // busy, so the strip is painted once more and the next page follows.
    Invalidate();
    return 0;
}

LRESULT CScrollPreview::OnPicReady(WPARAM wParam, LPARAM lParam)
{
    auto* res = reinterpret_cast<LoadResult*>(lParam);
    // The document may have been closed or changed while the page was loading. Returning without
    // touching the result leaves its bitmap for the loader to delete.
    if (!res || !m_pDlgPreview || !m_pDlgPreview->m_pImage ||
        res->strDocPath.CompareNoCase(m_pDlgPreview->m_pImage->m_szPath) != 0) {
        return 0;
    }
    CThumbnailButton* pButton = ButtonAt(static_cast<int>(wParam));
    // Insertions and removals can put another page at this position. The stale result is dropped,
    // and the page is asked for again when a later paint finds it unloaded.
    if (!pButton || pButton->m_nPageNo != res->nPageNo) {
        return 0;
    }
    if (res->bRemake) {
        // The button was given another picture in the meantime, so the remade one no longer fits
        // it.
        if (_wcsicmp(pButton->m_szPicPath, res->strShownPicture) != 0) {
            return 0;
        }
        if (res->pFitted) {
            pButton->GetPicPath(res->strShownPicture, res->pFitted);
            res->pFitted = nullptr;
        } else {
            // Stops LoadVisiblePics from asking for the same failing picture at every paint.
            pButton->m_bNoPicture = TRUE;
        }
        pButton->InvalidateButton();
        Invalidate();
        return 0;
    }
    if (res->nPageNo >= 0 && res->nPageNo < m_pDlgPreview->m_arrayImageInfo.GetCount()) {
        CQorNeloImage& rec = *m_pDlgPreview->m_arrayImageInfo[res->nPageNo];
        // After a failed lookup the recorded page picture and size stay as they were; only the
        // shown picture changes to the default.
        if (res->bSuccess) {
            wcsncpy(rec.m_szPagePicture, res->strPagePicture, 259);
            rec.m_nPageSize = res->nPageSize;
        }
        wcsncpy(rec.m_szShownPicture, res->strShownPicture, 259);
    }
    if (m_pDlgPreview->m_nDocType == QORFILE_TYPE_JPEG_FOLDER && res->bSuccess && pButton->m_bSelected) {
        m_pDlgPreview->SetSelectText();
    }
    Gdiplus::Bitmap* pFitted = res->pFitted;
    // The button takes over the bitmap, and clearing the pointer keeps the loader from deleting it
    // too.
    res->pFitted = nullptr;
    pButton->GetPicPath(res->strShownPicture, pFitted);
    // Set even when the page ended up with the default picture, so that it is not loaded over and
    // over.
    pButton->m_bLoaded = TRUE;
    if (!pButton->HasFitted() && res->strShownPicture.CompareNoCase(m_szDefaultPic) != 0) {
        pButton->m_bNoPicture = TRUE;
    }
    pButton->InvalidateButton();
    Invalidate();
    return 0;
}

// Gives a button its picture directly, without the loader. Marking it loaded keeps LoadVisiblePics
// from asking the document for the page.
void CScrollPreview::SetButtonPic(int nPosition, LPCWSTR szPath)
{
    if (CThumbnailButton* pButton = ButtonAt(nPosition)) {
        pButton->GetPicPath(szPath);
        pButton->m_bLoaded = TRUE;
        pButton->InvalidateButton();
    }
    Invalidate();
}

void CScrollPreview::RotateButton(int nPosition, int nAngle)
{
    CThumbnailButton* pButton = ButtonAt(nPosition);
    if (!pButton) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CScrollPreview::index is not right");
        return;
    }
    // The angle is applied to the picture in the page's record, so a page number without a record
    // is ignored.
    if (!m_pDlgPreview || pButton->m_nPageNo < 0 || pButton->m_nPageNo >= m_pDlgPreview->m_arrayImageInfo.GetCount()) {
        return;
    }
    pButton->SetRotate(nAngle, m_pDlgPreview->m_arrayImageInfo[pButton->m_nPageNo]->m_szShownPicture);
}

// ---- Selection --------------------------------------------------------------------

void CScrollPreview::PicCheck(CThumbnailButton* pButton, int nPageNo)
{
    if (!m_pDlgPreview || nPageNo < 0 || nPageNo >= m_pDlgPreview->m_arrayImageInfo.GetCount()) {
        return;
    }
    CQorNeloImage& rec = *m_pDlgPreview->m_arrayImageInfo[nPageNo];
    // A page whose picture is not made yet is checked when it is made.
    if (!rec.m_szPagePicture[0]) {
        return;
    }
    // A page picture that can no longer be read or edited falls back to the default, in the button
    // and in the record alike. A page already showing the default is skipped, so its bitmap is not
    // dropped again.
    if ((!CmnCanFileRead(rec.m_szPagePicture) || !CheckJPEGIsEditable(rec.m_szPagePicture)) &&
        _wcsicmp(rec.m_szShownPicture, m_szDefaultPic) != 0) {
        wcsncpy(pButton->m_szPicPath, m_szDefaultPic, 259);
        wcsncpy(rec.m_szShownPicture, m_szDefaultPic, 259);
        pButton->DropBitmap();
        // The page view is emptied only when it is showing this very button.
        if (pButton->m_nIndex == m_pDlgPreview->m_nCurPos && m_pPageView) {
            m_pPageView->ClearPicture();
        }
    }
}

void CScrollPreview::SetSelectedItem(int nPosition, BOOL bScrollIntoView)
{
    if (nPosition < 0 || nPosition >= m_arrButtons.GetCount()) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CScrollPreview::SetSelectedItem Wrong parameter!");
        return;
    }
    // Because of this early return, code that changes the selection in another way sets
    // m_nSelectIndex to -1.
    if (nPosition == m_nSelectIndex) {
        return;
    }
    CThumbnailButton* pButton = m_arrButtons[nPosition];
    // Only a button not yet selected replaces the page list and loads the page view.
    if (!pButton->m_bSelected) {
        pButton->InvalidateButton();
        m_arraySelectIndexs.RemoveAll();
        m_arraySelectIndexs.Add(pButton->m_nPageNo);
        // PicCheck tests for an editable JPEG, so PDF pages are left out.
        if (m_pDlgPreview && m_pDlgPreview->m_nDocType != QORFILE_TYPE_PDF) {
            PicCheck(pButton, pButton->m_nPageNo);
        }
        if (m_pPageView) {
            m_pPageView->GetPicInfo(pButton->m_nPageNo, nPosition);
        }
    }
    for (INT_PTR i = 0; i < m_arrButtons.GetCount(); ++i) {
        m_arrButtons[i]->m_bSelected = (i == nPosition);
        m_arrButtons[i]->InvalidateButton();
    }
    Invalidate();
    m_nSelectIndex = nPosition;
    if (bScrollIntoView) {
        SetScrollBar(pButton);
    }
}

void CScrollPreview::SetMultiSelectedItem()
{
    // The flags are rebuilt from the page list: first all are cleared, then those of the listed
    // pages are set. Pages that have no button are skipped.
    for (INT_PTR i = 0; i < m_arrButtons.GetCount(); ++i) {
        m_arrButtons[i]->m_bSelected = FALSE;
    }
    for (INT_PTR k = 0; k < m_arraySelectIndexs.GetCount(); ++k) {
        int nPos = PositionOfPage(m_arraySelectIndexs[k]);
        if (nPos < 0) {
            continue;
        }
        CThumbnailButton* pButton = m_arrButtons[nPos];
        if (m_pDlgPreview && m_pDlgPreview->m_nDocType != QORFILE_TYPE_PDF) {
            PicCheck(pButton, pButton->m_nPageNo);
        }
        pButton->m_bSelected = TRUE;
    }
    if (m_arraySelectIndexs.GetCount() > 0 && m_pDlgPreview) {
        m_pDlgPreview->SetSelectText();
        // The page view stays where it is if its page is still selected, else it goes to the
        // lowest selected page. With 5, 2 and 7 selected and page 3 on view, it changes to page 2.
        CThumbnailButton* pCurrent = ButtonAt(m_pDlgPreview->m_nCurPos);
        BOOL bKeep = FALSE;
        int nLowest = m_arraySelectIndexs[0];
        for (INT_PTR k = 0; k < m_arraySelectIndexs.GetCount(); ++k) {
            nLowest = std::min(nLowest, m_arraySelectIndexs[k]);
            if (pCurrent && pCurrent->m_nPageNo == m_arraySelectIndexs[k]) {
                bKeep = TRUE;
            }
        }
        if (!bKeep && m_pPageView) {
            m_pPageView->GetPicInfo(nLowest, std::max(0, PositionOfPage(nLowest)));
        }
    }
    // Several pages have no single position, and -1 lets the next SetSelectedItem through for any
    // button.
    m_nSelectIndex = -1;
    for (INT_PTR i = 0; i < m_arrButtons.GetCount(); ++i) {
        m_arrButtons[i]->InvalidateButton();
    }
    Invalidate();
}

void CScrollPreview::ShiftSetMulti()
{
    if (m_arraySelectIndexs.GetCount() <= 0) {
        return;
    }
    // The first page is the fixed end of the range and the last one the moving end. A list of 5,
    // 9, 2 becomes 5, 4, 3, 2, so page 5 stays the anchor for the next extension.
    int a = m_arraySelectIndexs[0];
    int b = m_arraySelectIndexs[m_arraySelectIndexs.GetCount() - 1];
    m_arraySelectIndexs.RemoveAll();
    int step = a < b ? 1 : -1;
    for (int page = a;; page += step) {
        if (PositionOfPage(page) >= 0) {
            m_arraySelectIndexs.Add(page);
        }
        // Testing for the end after adding includes b itself, and lets a range of a single page
        // stop after one pass.
        if (page == b) {
            break;
        }
    }
    SetMultiSelectedItem();
}

void CScrollPreview::SelectAll()
{
    m_arraySelectIndexs.RemoveAll();
    for (INT_PTR i = 0; i < m_arrButtons.GetCount(); ++i) {
        m_arraySelectIndexs.Add(m_arrButtons[i]->m_nPageNo);
    }
    SetMultiSelectedItem();
    m_nSelectIndex = -1;
}

// ---- Mouse and keys ----------------------------------------------------------------

LRESULT CScrollPreview::OnLButtonDownMessage(WPARAM, LPARAM)
{
    // Without Ctrl the page list is turned into a range right at the press. With Ctrl it is
    // applied as it stands on release.
    if (!m_bCtrlSelect) {
        ShiftSetMulti();
    }
    return Default();
}

LRESULT CScrollPreview::OnLButtonUpMessage(WPARAM, LPARAM)
{
    LRESULT r = Default();
    if (m_bCtrlSelect) {
        SetMultiSelectedItem();
    }
    // The flag holds for one click only.
    m_bCtrlSelect = FALSE;
    return r;
}

namespace {
bool IsNavigationKey(WPARAM key)
{
    switch (key) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
        return true;
    default:
        return false;
    }
}
} // namespace

BOOL CScrollPreview::PreTranslateMessage(MSG* pMsg)
{
    // Handled before dispatch, so the arrow and paging keys work on the strip even when one of its
    // buttons has the focus.
    if (pMsg->message == WM_KEYDOWN && IsNavigationKey(pMsg->wParam)) {
        KeyNavigate(static_cast<UINT>(pMsg->wParam));
        return TRUE;
    }
    if (pMsg->message == WM_MBUTTONDOWN) {
        return TRUE;
    }
    if (pMsg->message == WM_MOUSEWHEEL) {
        CRect rc;
        GetClientRect(&rc);
        int nCount = static_cast<int>(m_arrButtons.GetCount());
        // When all rows fit there is nothing to scroll, and the wheel message is swallowed.
        if (GetRowHeight() * ((nCount - 1) / GetColumnCount() + 1) <= rc.Height()) {
            return TRUE;
        }
    }
    return CScrollView::PreTranslateMessage(pMsg);
}

void CScrollPreview::KeyNavigate(UINT nChar)
{
    int nCols = GetColumnCount();
    CRect rc;
    GetClientRect(&rc);
    // Partly visible rows count: a height of 600 with rows of 232 gives 599 / 232 + 1 = 3, so a
    // page key moves by three rows.
    int nRows = (static_cast<int>(rc.Height()) - 1) / GetRowHeight() + 1;
    int n = static_cast<int>(m_arrButtons.GetCount());
    if (n <= 0) {
        return;
    }
    int nRefPos = 0;
    BOOL bRefHasButton = FALSE;
    if (m_arraySelectIndexs.GetCount() > 0) {
        // The page added last is the moving end of the selection, and the arrow keys start from
        // it. Without a selection, or when its button is gone, they start from position 0.
        int nRefPage = m_arraySelectIndexs[m_arraySelectIndexs.GetCount() - 1];
        int p = PositionOfPage(nRefPage);
        bRefHasButton = p >= 0;
        nRefPos = std::max(p, 0);
    }
    switch (nChar) {
    case VK_PRIOR:
    case VK_NEXT: {
        // The target is clamped to the ends: with one column, three visible rows and 10 buttons,
        // Page Down from 8 goes to 9 and Page Up from 2 goes to 0.
        int t = nChar == VK_PRIOR ? std::max(m_nSelectIndex - nCols * nRows, 0)
                                  : std::min(m_nSelectIndex + nCols * nRows, n - 1);
        if (t != m_nSelectIndex) {
            SetSelectedItem(t, TRUE);
        }
        return;
    }
    case VK_HOME:
        SetSelectedItem(0, TRUE);
        return;
    case VK_END:
        SetSelectedItem((m_pDlgPreview ? m_pDlgPreview->m_nPageCount : n) - 1, TRUE);
        return;
    default:
        break;
    }
    BOOL bUp = nChar == VK_UP || nChar == VK_LEFT;
    // An arrow moves by a whole row of columns, Left the same as Up and Right the same as Down.
    int t = bUp ? std::max(nRefPos - nCols, 0) : std::min(nRefPos + nCols, n - 1);
    if (::GetKeyState(VK_SHIFT) < 0) {
        if (nChar == VK_LEFT || nChar == VK_RIGHT || !bRefHasButton) {
            return;
        }
        int nPos = nChar == VK_UP ? nRefPos - 1 : nRefPos + 1;
        if (nPos < 0 || nPos >= n) {
            return;
        }
        // The neighbour becomes the new moving end and the range is filled again from the anchor.
        // Where pages match positions, Up on 3, 4, 5 adds 4, and the range shrinks to 3, 4.
        m_arraySelectIndexs.Add(m_arrButtons[nPos]->m_nPageNo);
        ShiftSetMulti();
        SetScrollBar(m_arrButtons[nPos]);
        return;
    }
    // The flags of a multiple selection must be cleared first. SetSelectedItem would otherwise
    // take a flagged target as already selected and leave the page list and page view unchanged.
    if (m_arraySelectIndexs.GetCount() != 1) {
        for (INT_PTR k = 0; k < m_arraySelectIndexs.GetCount(); ++k) {
            int p = PositionOfPage(m_arraySelectIndexs[k]);
            if (p >= 0) {
                m_arrButtons[p]->m_bSelected = FALSE;
                m_arrButtons[p]->InvalidateButton();
            }
        }
    }
    // At the ends the clamped target lies in the row already selected, and the key does nothing.
    if (t / nCols == m_nSelectIndex / nCols) {
        return;
    }
    if (t != m_nSelectIndex) {
        SetSelectedItem(t, TRUE);
    }
}

LRESULT CScrollPreview::OnKeyDownMessage(WPARAM wParam, LPARAM)
{
    UINT nChar = static_cast<UINT>(wParam);
    BOOL bCtrl = ::GetKeyState(VK_CONTROL) < 0;
    // Posted navigation keys are caught in PreTranslateMessage; this serves a WM_KEYDOWN sent
    // straight to the window.
    if (IsNavigationKey(wParam)) {
        KeyNavigate(nChar);
    } else if (nChar == VK_TAB) {
        if (m_pPageView) m_pPageView->SetFocus();
    } else if (nChar == VK_ESCAPE) {
        ::ReleaseCapture();
        if (m_pDlgPreview) m_pDlgPreview->OnCancel();
    } else if (nChar == VK_DELETE && !bCtrl) {
        // Goes through the dialog's button handler, so the key and the button delete in the same
        // way.
        if (m_pDlgPreview) m_pDlgPreview->OnBnClickedBtnDelete();
    } else if (nChar == 'A' && bCtrl) {
        if (m_pDlgPreview) m_pDlgPreview->OnEditSelectAll();
    } else if (nChar == 'Z' && bCtrl) {
        if (m_pDlgPreview) m_pDlgPreview->OnEditUndo();
    }
    return Default();
}

void CScrollPreview::OnSubmenuprePreleft()
{
    // The strip's menu commands rotate and delete through the dialog's button handlers, and do
    // nothing when no dialog is attached.
    if (m_pDlgPreview) m_pDlgPreview->OnBnClickedBtnLeft90();
}

void CScrollPreview::OnSubmenuprePreright()
{
    if (m_pDlgPreview) m_pDlgPreview->OnBnClickedBtnRight90();
}

void CScrollPreview::OnSubmenuprePredelete()
{
    if (m_pDlgPreview) m_pDlgPreview->OnBnClickedBtnDelete();
}
