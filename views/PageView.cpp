/*
 * Shows the selected page of the preview dialog: the picture file is decoded once, and each paint
 * scales, turns and pans that bitmap. GetPicInfo picks the page and calls LoadPicture; OnDraw
 * takes zoom and rotation from the page's record in the dialog, so a change there needs only an
 * Invalidate. Arrow keys and mouse drags change m_nPanX and m_nPanY, which OnDraw reconciles with
 * the scroll position. A larger window may need a larger decode, and a decode that ran out of time
 * is remembered by file so that it is not repeated.
 */
#include "views/PageView.h"

#include <algorithm>
#include <memory>

#include "common/QorNeloCommon.h"
#include "docfile/JpegDecode.h"
#include "docfile/QorNeloFile.h"
#include "views/CDlgPreview.h"
#include "views/PagePicture.h"
#include "views/PreviewRes.h"
#include "views/ScrollPreview.h"
#include "views/ThumbnailButton.h"

#define LOG_SOURCE L".\\PageView"

IMPLEMENT_DYNCREATE(CPageView, CScrollView)

void (*CPageView::s_pfnDecoded)() = nullptr;

BEGIN_MESSAGE_MAP(CPageView, CScrollView)
    ON_MESSAGE(WM_SIZE, OnSizeView)
    ON_MESSAGE(WM_SETCURSOR, OnSetCursorMessage)
    ON_MESSAGE(WM_LBUTTONDOWN, OnLButtonDownMessage)
    ON_MESSAGE(WM_MOUSEMOVE, OnMouseMoveMessage)
    ON_MESSAGE(WM_LBUTTONUP, OnLButtonUpMessage)
    ON_MESSAGE(WM_RBUTTONUP, OnRButtonUpMessage)
    ON_MESSAGE(WM_KILLFOCUS, OnKillFocusMessage)
    ON_MESSAGE(WM_KEYDOWN, OnKeyDownMessage)
    ON_MESSAGE(WM_DESTROY, OnDestroyMessage)
    ON_COMMAND(ID_PRE_LEFT90, OnSubmenuprePreleft)
    ON_COMMAND(ID_PRE_RIGHT90, OnSubmenuprePreright)
    ON_COMMAND(ID_PRE_DELETE, OnSubmenuprePredelete)
END_MESSAGE_MAP()

namespace {

const COLORREF kBackground = RGB(150, 150, 150);

// The largest zoom of a page: four steps of 0.2 in from 1.0 (CDlgPreview::Zoom).
const double kLargestZoom = 1.8;

// True for the turns that swap width and height. The angles must match the quarter turns in
// PagePicture::TurnFor, or OnDraw would lay out one shape and draw another.
bool IsQuarterTurn(int nRotation)
{
    return nRotation == -90 || nRotation == 90 || nRotation == -270 || nRotation == 270;
}

void FillGrey(HDC hdc, const RECT& rc)
{
    HBRUSH hBrush = ::CreateSolidBrush(kBackground);
    ::FillRect(hdc, &rc, hBrush);
    ::DeleteObject(hBrush);
}

} // namespace

CPageView::CPageView()
{
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
    WNDCLASSW wc = {};
    HINSTANCE hInst = ::GetModuleHandleW(nullptr);
    // The window class is registered by the first view only; later views in the process find it
    // here.
    if (!::GetClassInfoW(hInst, L"CPageView", &wc)) {
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = hInst;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"CPageView";
        AfxRegisterClass(&wc);
    }
    m_hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    m_hHandClosed = ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDC_CURSOR_HAND_CLOSED));
    m_hHandOpen = ::LoadCursorW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDC_CURSOR_HAND_OPEN));
}

CPageView::~CPageView()
{
    if (m_hWnd) {
        DestroyWindow();
    }
    // GDI+ objects must be gone before GdiplusShutdown, so the bitmap is deleted first. If the
    // window was still open, OnDestroyMessage has already deleted it and left null, which makes
    // this harmless.
    delete m_pPicture;
    m_pPicture = nullptr;
    if (m_gdiplusToken) {
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
    }
}

BOOL CPageView::HasScrollBar() const
{
    DWORD style = GetStyle();
    return (style & (WS_HSCROLL | WS_VSCROLL)) != 0;
}

CSize CPageView::GetDecodedSize() const
{
    if (!m_pPicture) {
        return CSize(0, 0);
    }
    return CSize(static_cast<int>(m_pPicture->GetWidth()), static_cast<int>(m_pPicture->GetHeight()));
}

void CPageView::ClearPicture()
{
    m_szPicPath[0] = L'\0';
    delete m_pPicture;
    m_pPicture = nullptr;
    m_fileBytes.clear();
    m_fileBytes.shrink_to_fit();
    m_nPicWidth = m_nPicHeight = 0;
    m_bPictureObject = FALSE;
    m_bStamped = FALSE;
    m_bLargerStopped = FALSE;
}

BOOL CPageView::StampOf(LPCWSTR pszPath, FileStamp* pStamp)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(pszPath, GetFileExInfoStandard, &data)) {
        return FALSE;
    }
    pStamp->path = pszPath;
    // The two halves make one 64-bit size: high 1 and low 5 give 4294967301.
    pStamp->nSize = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    pStamp->written = data.ftLastWriteTime;
    return TRUE;
}

BOOL CPageView::FindStopped(const FileStamp& stamp, CSize* pShown)
{
    for (auto it = m_stopped.begin(); it != m_stopped.end(); ++it) {
        if (_wcsicmp(it->file.path.c_str(), stamp.path.c_str()) != 0) {
            continue;
        }
        // Size and write time must both match for the earlier result to hold. shown is 0 x 0 when
        // the file gave no picture at all, otherwise the size at which it last decoded.
        if (it->file.nSize == stamp.nSize && ::CompareFileTime(&it->file.written, &stamp.written) == 0) {
            *pShown = it->shown;
            return TRUE;
        }
        // Rewritten since (a page turned or replaced keeps its path): decoded again.
        m_stopped.erase(it);
        return FALSE;
    }
    return FALSE;
}

void CPageView::RememberStopped(CSize shown)
{
    if (!m_bStamped) {
        return;
    }
    // The older entry for the path goes first, so that the list holds one entry per file and
    // FindStopped can end at its first match.
    m_stopped.erase(std::remove_if(m_stopped.begin(), m_stopped.end(),
                                   [&](const StoppedPicture& s) {
                                       return _wcsicmp(s.file.path.c_str(), m_stamp.path.c_str()) == 0;
                                   }),
                    m_stopped.end());
    m_stopped.push_back({m_stamp, shown});
}

void CPageView::LoadPicture()
{
    delete m_pPicture;
    m_pPicture = nullptr;
    m_fileBytes.clear();
    m_nPicWidth = m_nPicHeight = 0;
    m_bPictureObject = FALSE;
    m_bStamped = FALSE;
    m_bLargerStopped = FALSE;
    if (!m_szPicPath[0]) {
        return;
    }
    m_bPictureObject = TRUE;
    // A decode stopped for its time would take all that time again at each
    // selection: the file is not decoded again until it changes. Its stamp
    // is read before its bytes, so that a file rewritten in between is
    // tried again.
    m_bStamped = StampOf(m_szPicPath, &m_stamp);
    CSize shown;
    const BOOL bStopped = m_bStamped && FindStopped(m_stamp, &shown);
    // FindStopped has two kinds of hit. An empty size means that nothing could be decoded, so the
    // view stays grey; a real size lets the load go on below, limited to that size.
    if (bStopped && (shown.cx <= 0 || shown.cy <= 0)) {
        // No page to show, and the log has named the file when it was stopped.
        return;
    }
    // One budget from the file's first byte read to its decode.
    QorImage::JpegBudget::Scope budget;
    int w = 0, h = 0;
    if (PagePicture::ReadFileBytes(m_szPicPath, m_fileBytes)) {
        // Decoded once for every zoom of the page: each paint scales this
        // picture. After a larger decode of the file was stopped, it is
        // decoded at the size shown then, and no larger.
        m_bLargerStopped = bStopped;
        // If even the remembered size runs out of time now, the failure branch below replaces the
        // entry with an empty size, and the next selection stops before reading the file.
        auto need = [&](int pw, int ph) -> SIZE { return bStopped ? shown : LargestDrawing(pw, ph); };
        m_pPicture = PagePicture::DecodeSized(m_fileBytes, need, &w, &h);
    }
    if (m_pPicture) {
        // These are the file's own dimensions, not the bitmap's. OnDraw computes the layout from
        // them, so a later, larger decode changes the sharpness but not the geometry.
        m_nPicWidth = w;
        m_nPicHeight = h;
        if (s_pfnDecoded) s_pfnDecoded();
    } else {
        // Both calls look at the bytes to see whether they are a JPEG, so the bytes are cleared
        // only after them.
        PagePicture::LogJpegFailure(L"CPageView::LoadPicture", m_szPicPath, m_fileBytes);
        if (PagePicture::UsedUpItsTime(m_fileBytes)) {
            RememberStopped(CSize());
        }
        m_fileBytes.clear();
    }
}

CSize CPageView::LargestDrawing(int w, int h) const
{
    // The client area that the page is fitted to at zoom 1.0: without the
    // scroll bars, which only a larger drawing shows.
    CRect rc;
    GetClientRect(&rc);
    const DWORD style = GetStyle();
    // A bar that is showing has already been taken off the client area, so its thickness is added
    // back. Otherwise the result would depend on whether the page happens to be zoomed at this
    // moment.
    const int cw = rc.Width() + ((style & WS_VSCROLL) ? ::GetSystemMetrics(SM_CXVSCROLL) : 0);
    const int ch = rc.Height() + ((style & WS_HSCROLL) ? ::GetSystemMetrics(SM_CYHSCROLL) : 0);
    double s = std::min(static_cast<double>(cw) / w, static_cast<double>(ch) / h);
    double t = std::min(static_cast<double>(cw) / h, static_cast<double>(ch) / w);
    // The larger of the upright and the turned fit is used, so that a rotation needs no new
    // decode. For a 1000 x 2000 page in an 800 x 600 window, s is 0.3 and t is 0.4; 0.4 x 1.8 =
    // 0.72 gives 721 x 1441. The added 1 makes up for the truncation, and an empty window gives 1
    // x 1.
    s = std::max(s, t) * kLargestZoom;
    return CSize(static_cast<int>(w * s) + 1, static_cast<int>(h * s) + 1);
}

void CPageView::DecodeForLargerView()
{
    // The bytes were kept by LoadPicture for this decode; without them or a first picture there is
    // nothing to improve.
    if (!m_pPicture || m_fileBytes.empty() || m_bLargerStopped) {
        return;
    }
    QorImage::JpegBudget::Scope budget;
    const CSize need = LargestDrawing(m_nPicWidth, m_nPicHeight);
    const int dw = static_cast<int>(m_pPicture->GetWidth()), dh = static_cast<int>(m_pPicture->GetHeight());
    // The need is capped at the file's own size, which no decode exceeds; without the cap a small
    // picture would be decoded again at each resize. For a 1000 x 2000 page held at 500 x 1000, a
    // need of 721 x 1441 decodes again and one of 450 x 900 does not. A picture held at its full
    // size ends here.
    if (dw >= std::min<int>(need.cx, m_nPicWidth) && dh >= std::min<int>(need.cy, m_nPicHeight)) {
        return;
    }
    // The old bitmap is deleted only once the new one exists, so a failed decode leaves the page
    // on screen.
    if (Gdiplus::Bitmap* pLarger = PagePicture::Decode(m_fileBytes, need.cx, need.cy)) {
        delete m_pPicture;
        m_pPicture = pLarger;
        if (s_pfnDecoded) s_pfnDecoded();
    } else if (PagePicture::UsedUpItsTime(m_fileBytes)) {
        // It would use its time up again at each resize: the smaller picture
        // stays shown, also when the page is selected again.
        m_bLargerStopped = TRUE;
        RememberStopped(GetDecodedSize());
    }
}

void CPageView::OnDraw(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    const int W = rc.Width(), H = rc.Height();
    CPoint scroll = GetScrollPosition();
    // The DC's origin is that of the scrolled page, so the visible part starts at the scroll
    // position and not at 0, 0.
    RECT visible = {scroll.x, scroll.y, scroll.x + W, scroll.y + H};
    HDC hdc = pDC->m_hDC;
    if (!m_szPicPath[0]) {
        FillGrey(hdc, visible);
        return;
    }
    if (!m_pPicture) {
        // LoadPicture sets the flag as soon as it has a path, and it logs its own failures. This
        // line is therefore for a path that has not been through a load, and a page that failed to
        // decode does not log at each paint.
        if (!m_bPictureObject) {
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CPageView::get img error");
        }
        FillGrey(hdc, visible);
        return;
    }
    if (!m_pDlgPreview || m_nCurPage < 0 || m_nCurPage >= m_pDlgPreview->m_arrayImageInfo.GetCount()) {
        FillGrey(hdc, visible);
        return;
    }
    CQorNeloImage& R = *m_pDlgPreview->m_arrayImageInfo[m_nCurPage];
    const int iw = m_nPicWidth, ih = m_nPicHeight;
    const bool quarter = IsQuarterTurn(R.m_nRotation);
    int vw = 0, vh = 0;
    // A zoomed page is a multiple of the fit size stored by an earlier paint: a fit of 400 x 600
    // at zoom 1.2 is drawn at 480 x 720. The fit is not recomputed here, so the zoom does not
    // shift when scroll bars shrink the client area.
    if (R.m_bZoomed) {
        vw = static_cast<int>(R.m_nFitWidth * R.m_dZoom);
        vh = static_cast<int>(R.m_nFitHeight * R.m_dZoom);
        R.m_nDrawWidth = vw;
        R.m_nDrawHeight = vh;
    } else if (quarter || R.m_dZoom == 1.0) {
        double s = 0;
        if (iw > 0 && ih > 0) {
            // The fit sizes are stored unturned, and only the box is swapped for a quarter turn. A
            // 1000 x 2000 page in 800 x 600 gets s = min(800/2000, 600/1000) = 0.4 and a fit of
            // 400 x 800, which the swap below turns into a view of 800 x 400.
            s = quarter ? std::min(static_cast<double>(W) / ih, static_cast<double>(H) / iw)
                        : std::min(static_cast<double>(W) / iw, static_cast<double>(H) / ih);
        }
        R.m_nFitWidth = std::max(1, static_cast<int>(iw * s));
        R.m_nFitHeight = std::max(1, static_cast<int>(ih * s));
        vw = R.m_nFitWidth;
        vh = R.m_nFitHeight;
    } else {
        vw = R.m_nFitWidth;
        vh = R.m_nFitHeight;
    }
    if (quarter) {
        std::swap(vw, vh);
    }
    m_nViewWidth = vw;
    m_nViewHeight = vh;
    // The scroll range is set only when the page's size on screen has changed, not at each paint.
    if (GetTotalSize().cx != vw || GetTotalSize().cy != vh) {
        SetScrollSizes(MM_TEXT, CSize(vw, vh));
    }
    if (vw <= 0 || vh <= 0 || iw <= 0 || ih <= 0) {
        FillGrey(hdc, visible);
        return;
    }

    // The page at its unturned size, then turned.
    const int uw = quarter ? vh : vw, uh = quarter ? vw : vh;
    HBITMAP hPage = nullptr;
    {
        Gdiplus::Bitmap page(uw, uh, PixelFormat32bppRGB);
        if (page.GetLastStatus() == Gdiplus::Ok) {
            {
                Gdiplus::Graphics g(&page);
                g.SetInterpolationMode(Gdiplus::InterpolationModeBilinear);
                g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
                g.DrawImage(m_pPicture, Gdiplus::Rect(0, 0, uw, uh), 0, 0, static_cast<INT>(m_pPicture->GetWidth()),
                            static_cast<INT>(m_pPicture->GetHeight()), Gdiplus::UnitPixel);
            }
            // Turning after the scaling means that only the pixels shown are turned. RotateFlip
            // swaps the bitmap's sides for a quarter turn, so uw x uh becomes vw x vh, as the copy
            // below expects.
            page.RotateFlip(PagePicture::TurnFor(R.m_nRotation));
            // GetHBITMAP makes a separate GDI bitmap, which outlives page and is deleted after the
            // copy below. If it fails, hPage stays null and only the grey background is painted.
            if (page.GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &hPage) != Gdiplus::Ok) {
                hPage = nullptr;
            }
        }
    }

    // The back buffer covers the larger of window and page on each axis, so one copy from the
    // page's origin paints both the page and the grey around it, without flicker between the two.
    const int bw = std::max(W, vw), bh = std::max(H, vh);
    HDC hBack = ::CreateCompatibleDC(hdc);
    HBITMAP hBackBmp = ::CreateCompatibleBitmap(hdc, bw, bh);
    HGDIOBJ hOldBack = ::SelectObject(hBack, hBackBmp);
    RECT all = {0, 0, bw, bh};
    FillGrey(hBack, all);

    const int offX = (W - vw) / 2, offY = (H - vh) / 2;
    if (R.m_dZoom > 1.0 && (m_nPanX != 0 || m_nPanY != 0)) {
        // Pan 0 is the centred page, and offX is negative when the page is wider than the window.
        // With W 800 and vw 1000, offX is -100 and the pan stays within -100 to 100. On an axis
        // where the page fits, the pan is 0.
        m_nPanX = vw <= W ? 0 : std::max(offX, std::min(m_nPanX, -offX));
        m_nPanY = vh <= H ? 0 : std::max(offY, std::min(m_nPanY, -offY));
    }
    // A new size of the page (another zoom, page or window) keeps the pan,
    // so a page larger than the window opens centred.
    const bool bResized = vw != m_nLastViewWidth || vh != m_nLastViewHeight || W != m_nLastClientWidth ||
                          H != m_nLastClientHeight;
    m_nLastViewWidth = vw;
    m_nLastViewHeight = vh;
    m_nLastClientWidth = W;
    m_nLastClientHeight = H;
    // Pan and scroll position describe the same place, so one has to follow the other. When
    // neither the sizes nor the pan changed since the last paint, a scroll bar may have moved the
    // page, and the pan is taken from it; otherwise the pan decides and the window is scrolled to
    // it.
    if (!bResized && m_nPanX == m_nLastPanX && m_nPanY == m_nLastPanY) {
        if (offX < 0) m_nPanX = -offX - scroll.x;
        if (offY < 0) m_nPanY = -offY - scroll.y;
    } else {
        CPoint to = scroll;
        // With offX -100, pan 0 scrolls to 100, the centre; pan 100 scrolls to 0, the left edge;
        // and pan -100 to 200, the right edge.
        if (offX < 0) to.x = -offX - m_nPanX;
        if (offY < 0) to.y = -offY - m_nPanY;
        if (to.x != scroll.x || to.y != scroll.y) {
            ScrollToPosition(to);
        }
    }
    // Remembered after the clamping and the update from the scroll position; the next paint
    // compares with these to see whether a key or drag moved the pan.
    m_nLastPanX = m_nPanX;
    m_nLastPanY = m_nPanY;

    if (hPage) {
        HDC hPageDC = ::CreateCompatibleDC(hdc);
        HGDIOBJ hOldPage = ::SelectObject(hPageDC, hPage);
        ::BitBlt(hBack, std::max(offX, 0), std::max(offY, 0), vw, vh, hPageDC, 0, 0, SRCCOPY);
        ::SelectObject(hPageDC, hOldPage);
        ::DeleteDC(hPageDC);
        ::DeleteObject(hPage);
    }
    ::BitBlt(hdc, 0, 0, bw, bh, hBack, 0, 0, SRCCOPY);
    ::SelectObject(hBack, hOldBack);
    ::DeleteObject(hBackBmp);
    ::DeleteDC(hBack);
}

void CPageView::GetPicInfo(int nPage, int nPosition)
{
    if (!m_pDlgPreview || !m_pDlgPreview->m_pThumbView) {
        return;
    }
    CDlgPreview* pDlg = m_pDlgPreview;
    CScrollPreview* pStrip = pDlg->m_pThumbView;
    // With the side bar hidden, a button may not have its picture yet, so it is loaded here before
    // the record's path is read below.
    if (!pDlg->m_bShowSideBar && nPosition >= 0 && nPosition < pStrip->m_arrButtons.GetCount() &&
        !pStrip->m_arrButtons[nPosition]->m_bLoaded) {
        LoadPagePics(nPosition, nPage);
    }
    if (nPage < 0 || nPage >= pDlg->m_arrayImageInfo.GetCount()) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CPageView::GetPicInfo error");
    } else {
        // Another page starts fitted and centred: with m_bZoomed at 0 and zoom 1.0, OnDraw
        // computes the fit size anew. Choosing the same page again keeps its zoom and pan.
        if (nPage != m_nCurPage) {
            CQorNeloImage& rec = *pDlg->m_arrayImageInfo[nPage];
            rec.m_dZoom = 1.0;
            rec.m_nFitWidth = rec.m_nFitHeight = 0;
            rec.m_bZoomed = 0;
            m_nPanX = m_nPanY = m_nLastPanX = m_nLastPanY = 0;
        }
        m_nCurPage = nPage;
        pDlg->m_nCurPos = nPosition;
        if (!pDlg->m_arrayImageInfo[nPage]->m_szShownPicture[0]) {
            LoadPagePics(nPosition, nPage);
        }
        wcsncpy(m_szPicPath, pDlg->m_arrayImageInfo[nPage]->m_szShownPicture, 259);
        m_szPicPath[259] = L'\0';
        // The default picture stands for a page that can't be shown. An empty path makes
        // LoadPicture stop early and OnDraw paint plain grey, with nothing logged.
        if (_wcsicmp(m_szPicPath, pStrip->m_szDefaultPic) == 0) {
            m_szPicPath[0] = L'\0';
        }
    }
    pDlg->SetSelectText();
    LoadPicture();
    Invalidate(TRUE);
}

void CPageView::LoadPagePics(int nPosition, int nPage)
{
    if (!m_pDlgPreview || !m_pDlgPreview->m_pThumbView || !m_pDlgPreview->m_pImage) {
        return;
    }
    CDlgPreview* pDlg = m_pDlgPreview;
    CScrollPreview* pStrip = pDlg->m_pThumbView;
    if (nPosition < 0 || nPosition >= pStrip->m_arrButtons.GetCount()) {
        return;
    }
    CThumbnailButton* pButton = pStrip->m_arrButtons[nPosition];
    if (!pButton->m_bLoaded) {
        // Marked as loaded before the file is fetched, and taken back if that fails, so that a
        // later selection tries again.
        pButton->m_bLoaded = TRUE;
        CString strPicture;
        int nSize = 0;
        // Page numbers count from 0 in this view and from 1 in this call, hence the + 1.
        if (!GetFileForPreview(CString(pDlg->m_pImage->m_szPath), nPage + 1, pDlg->m_nDocType, &strPicture, &nSize)) {
            pButton->m_bLoaded = FALSE;
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CPageView::LoadPagePics get the pic path error");
            return;
        }
        CString strShown = strPicture;
        if (nPage >= 0 && nPage < pDlg->m_arrayImageInfo.GetCount()) {
            CQorNeloImage& rec = *pDlg->m_arrayImageInfo[nPage];
            wcsncpy(rec.m_szShownPicture, strPicture, 259);
            wcsncpy(rec.m_szPagePicture, strPicture, 259);
            rec.m_nPageSize = nSize;
            // In a JPEG folder, a page that can't be read or edited shows the default picture.
            // Only the shown path is replaced: m_szPagePicture keeps the real file, and GetPicInfo
            // recognises the default and leaves the view grey.
            if (pDlg->m_nDocType == QORFILE_TYPE_JPEG_FOLDER &&
                (!CmnCanFileRead(strPicture) || !CheckJPEGIsEditable(strPicture))) {
                strShown = pStrip->m_szDefaultPic;
                wcsncpy(rec.m_szShownPicture, strShown, 259);
            }
        }
        pStrip->SetButtonPic(nPosition, strShown);
    }
    pButton->m_bSelected = FALSE;
    pStrip->SetSelectedItem(nPosition, TRUE);
}

void CPageView::Zoom(CPageView*)
{
    // The zoom is already in the page's record, and OnDraw applies it to the bitmap in hand;
    // nothing is decoded here.
    Invalidate(TRUE);
}

void CPageView::Rotate()
{
    Invalidate(TRUE);
}

// ---- Keys ----------------------------------------------------------------------------

BOOL CPageView::PreTranslateMessage(MSG* pMsg)
{
    // Returning TRUE ends the message here, so a key that comes this way does not reach
    // OnKeyDownMessage and is not handled twice. Only keys meant for this very window are taken,
    // not those of other windows.
    if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd) {
        HandleKey(static_cast<UINT>(pMsg->wParam), TRUE);
        return TRUE;
    }
    return CScrollView::PreTranslateMessage(pMsg);
}

void CPageView::GoToPosition(int nPosition)
{
    CScrollPreview* pStrip = m_pDlgPreview ? m_pDlgPreview->m_pThumbView : nullptr;
    if (!pStrip) {
        return;
    }
    int nPage = 0;
    // The button's index is looked up to learn its page number, since the two can differ. With no
    // match nPage stays 0, and LoadPagePics ignores a position outside the strip.
    for (INT_PTR i = 0; i < pStrip->m_arrButtons.GetCount(); ++i) {
        if (pStrip->m_arrButtons[i]->m_nIndex == nPosition) {
            nPage = pStrip->m_arrButtons[i]->m_nPageNo;
            break;
        }
    }
    // The page already shown is not loaded again, so Page Up on the first page or Page Down on the
    // last changes nothing.
    if (nPage != m_nCurPage) {
        LoadPagePics(nPosition, nPage);
    }
}

BOOL CPageView::HandleKey(UINT nChar, BOOL bFromPreTranslate)
{
    if (!m_pDlgPreview || !m_pDlgPreview->m_pThumbView) {
        return FALSE;
    }
    CDlgPreview* pDlg = m_pDlgPreview;
    CScrollPreview* pStrip = pDlg->m_pThumbView;
    const BOOL bCtrl = ::GetKeyState(VK_CONTROL) < 0;
    const int n = static_cast<int>(pStrip->m_arrButtons.GetCount());
    const int cur = pDlg->m_nCurPos;
    const BOOL bBar = HasScrollBar();
    switch (nChar) {
    case VK_ESCAPE:
        // Escape gives back the mouse before the dialog is cancelled and returns at once, skipping
        // the Invalidate that the other keys end with.
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        pDlg->OnCancel();
        return TRUE;
    case VK_DELETE:
        if (!bCtrl) pDlg->OnBnClickedBtnDelete();
        break;
    case 'Z':
        if (bCtrl) pDlg->OnEditUndo();
        break;
    case 'A':
        if (bCtrl && pDlg->m_bShowSideBar) pDlg->OnEditSelectAll();
        break;
    case VK_TAB:
        pStrip->SetFocus();
        break;
    case VK_PRIOR:
        GoToPosition(std::max(cur - 1, 0));
        break;
    case VK_NEXT:
        GoToPosition(std::min(cur + 1, n - 1));
        break;
    case VK_HOME:
        GoToPosition(0);
        break;
    case VK_END:
        GoToPosition(n - 1);
        break;
    case VK_UP:
    case VK_DOWN:
        if (!bBar) {
            bool bUp = nChar == VK_UP;
            // Without scroll bars the arrows change the page and drop the strip's multiple
            // selection. At the first or last page, where there is nowhere to go, the selection is
            // kept if the key came from PreTranslateMessage.
            if (!bFromPreTranslate || (bUp ? cur != 0 : cur != n - 1)) {
                pStrip->m_arraySelectIndexs.RemoveAll();
            }
            if (bFromPreTranslate) {
                GoToPosition(bUp ? std::max(cur - 1, 0) : std::min(cur + 1, n - 1));
            }
        } else {
            // With scroll bars the arrows pan by 15 pixels. Up adds, because a larger pan moves
            // the page down and shows more of its top; OnDraw holds the result within range.
            m_nPanY += nChar == VK_UP ? 15 : -15;
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (bBar || !bFromPreTranslate) {
            m_nPanX += nChar == VK_LEFT ? 15 : -15;
        }
        break;
    default:
        break;
    }
    Invalidate(TRUE);
    return TRUE;
}

LRESULT CPageView::OnKeyDownMessage(WPARAM wParam, LPARAM)
{
    HandleKey(static_cast<UINT>(wParam), FALSE);
    return Default();
}

// ---- Mouse ------------------------------------------------------------------------------

LRESULT CPageView::OnLButtonDownMessage(WPARAM, LPARAM lParam)
{
    m_bDragging = TRUE;
    // A page without scroll bars can't be dragged, so only the cursor changes and the mouse is not
    // captured.
    if (!HasScrollBar()) {
        m_hCursor = m_hHandOpen;
        ::SetCursor(m_hCursor);
    } else {
        ::ReleaseCapture();
        m_hCursor = m_hHandClosed;
        ::SetCursor(m_hCursor);
        m_ptLast = CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        ::SetCapture(m_hWnd);
    }
    SetFocus();
    return Default();
}

LRESULT CPageView::OnMouseMoveMessage(WPARAM, LPARAM lParam)
{
    if (!m_bDragging) {
        m_hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        return Default();
    }
    // While the mouse is captured, it can lie left of or above the window, where coordinates are
    // negative. The cast to short keeps the sign: 0xFFF6 is -10, not 65526.
    CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    // Windows can send a move message without any movement; this saves a repaint for it.
    if (pt.x == m_ptLast.x && pt.y == m_ptLast.y) {
        return 0;
    }
    CRect rc;
    GetClientRect(&rc);
    if (!HasScrollBar()) {
        m_hCursor = m_hHandOpen;
    } else if (pt.x < rc.right && pt.y < rc.bottom) {
        m_hCursor = m_hHandClosed;
        // The distance since the last message is added, so the page follows the hand; the limits
        // are applied in OnDraw.
        m_nPanX += pt.x - m_ptLast.x;
        m_nPanY += pt.y - m_ptLast.y;
        m_ptLast = pt;
        Invalidate(FALSE);
    } else {
        // Past the right or bottom edge the pan rests and m_ptLast keeps its last point, so coming
        // back adds the whole distance in one step.
        m_hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    }
    ::SetCursor(m_hCursor);
    return Default();
}

LRESULT CPageView::OnLButtonUpMessage(WPARAM, LPARAM lParam)
{
    CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    CRect rc;
    GetClientRect(&rc);
    m_hCursor = (pt.x < rc.right && pt.y < rc.bottom) ? m_hHandOpen : ::LoadCursorW(nullptr, IDC_ARROW);
    ::SetCursor(m_hCursor);
    m_bDragging = FALSE;
    if (::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
    }
    return Default();
}

LRESULT CPageView::OnSetCursorMessage(WPARAM, LPARAM)
{
    POINT pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    CRect rc;
    GetClientRect(&rc);
    // Over the client area the open hand is shown; elsewhere the cursor set last is kept.
    // Returning TRUE stops the default handling, which would put back the arrow of the window
    // class.
    if (::PtInRect(&rc, pt)) {
        m_hCursor = m_hHandOpen;
    }
    ::SetCursor(m_hCursor);
    return TRUE;
}

LRESULT CPageView::OnKillFocusMessage(WPARAM, LPARAM)
{
    LRESULT r = Default();
    if (::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
    }
    return r;
}

LRESULT CPageView::OnSizeView(WPARAM wParam, LPARAM lParam)
{
    LRESULT r = CScrollView::OnSizeMessage(wParam, lParam);
    // Comes after the base class has handled the new size, because LargestDrawing reads the scroll
    // bar styles and the client area.
    DecodeForLargerView();
    Invalidate(TRUE);
    return r;
}

LRESULT CPageView::OnRButtonUpMessage(WPARAM, LPARAM)
{
    HMENU hMenu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MENU_PAGE_CONTEXT));
    // The submenu belongs to hMenu and is freed with it, so only hMenu is destroyed at the end.
    HMENU hPopup = hMenu ? ::GetSubMenu(hMenu, 0) : nullptr;
    if (hPopup && m_pDlgPreview && m_pDlgPreview->m_pThumbView) {
        CScrollPreview* pStrip = m_pDlgPreview->m_pThumbView;
        INT_PTR nButtons = pStrip->m_arrButtons.GetCount();
        // Delete is greyed when the selection covers all pages or there is just one, so that this
        // menu can't empty the document.
        BOOL bGray = pStrip->m_arraySelectIndexs.GetCount() == nButtons || nButtons == 1;
        ::EnableMenuItem(hPopup, ID_PRE_DELETE, MF_BYCOMMAND | (bGray ? MF_GRAYED : MF_ENABLED));
        POINT pt;
        ::GetCursorPos(&pt);
        ::TrackPopupMenu(hPopup, 0, pt.x, pt.y, 0, m_hWnd, nullptr);
    }
    LRESULT r = Default();
    if (hMenu) {
        ::DestroyMenu(hMenu);
    }
    return r;
}

LRESULT CPageView::OnDestroyMessage(WPARAM, LPARAM)
{
    // The pointer is set to null because the destructor deletes it as well, and a paint after this
    // must find no bitmap.
    delete m_pPicture;
    m_pPicture = nullptr;
    return Default();
}

void CPageView::OnSubmenuprePreleft()
{
    if (m_pDlgPreview) m_pDlgPreview->OnBnClickedBtnLeft90();
}

void CPageView::OnSubmenuprePreright()
{
    if (m_pDlgPreview) m_pDlgPreview->OnBnClickedBtnRight90();
}

void CPageView::OnSubmenuprePredelete()
{
    if (m_pDlgPreview) m_pDlgPreview->OnBnClickedBtnDelete();
}
