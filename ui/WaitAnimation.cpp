/*
 * Turns a GIF into an image list and plays it over a window. The order is load, start, then a tick
 * and a draw for each frame, and stop before the window goes. OnTimer and Draw share m_nFrame: the
 * tick advances it and invalidates the picture's rectangle, and the painting that follows draws
 * that frame. If GDI+ can't start, the token stays 0, loading gives no frames and drawing does
 * nothing.
 */
#include "ui/WaitAnimation.h"
#include "common/QorNeloCommon.h"
#include <gdiplus.h>
#include <vector>

#define LOG_SOURCE L".\\WaitAnimation"

CWaitAnimation::CWaitAnimation()
{
    Gdiplus::GdiplusStartupInput input;   // version 1, no background thread suppression, no external codecs
    if (Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr) != Gdiplus::Ok) m_gdiplusToken = 0;
}

CWaitAnimation::~CWaitAnimation()
{
    if (m_imgWait.GetSafeHandle()) ImageList_RemoveAll(m_imgWait);
    // GDI+ objects must be gone before the shutdown; the bitmap used for loading is deleted within
    // the load itself.
    if (m_gdiplusToken) Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

// A program at C:\App\Main.exe gives C:\App\ico_wait.gif. When the name can't be read, drive and
// folder stay empty and the bare file name is returned.
CString CWaitAnimation::PicturePath(LPCWSTR pszErrorLog)
{
    wchar_t szModule[MAX_PATH] = {};
    wchar_t szDrive[_MAX_DRIVE] = {}, szDir[_MAX_DIR] = {};
    if (GetModuleFileNameW(nullptr, szModule, MAX_PATH) == 0)
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, pszErrorLog);
    else
        _wsplitpath_s(szModule, szDrive, _MAX_DRIVE, szDir, _MAX_DIR, nullptr, 0, nullptr, 0);
    CString strPath(szDrive);
    strPath += szDir;
    strPath += L"ico_wait.gif";
    return strPath;
}

void CWaitAnimation::LoadGifToImageList(CWnd* pWnd, const CString& strPath, int nOffsetY)
{
    m_nFrameCount = m_nGifWidth = m_nGifHeight = 0;
    m_imgWait.DeleteImageList();
    if (m_gdiplusToken) {
        // FromFile returns an object for a missing file too, so the status decides, and the object
        // is deleted either way.
        Gdiplus::Bitmap* pGif = Gdiplus::Bitmap::FromFile(strPath);
        if (pGif && pGif->GetLastStatus() == Gdiplus::Ok) {
            UINT nDims = pGif->GetFrameDimensionsCount();
            std::vector<GUID> dims(nDims ? nDims : 1);
            if (nDims) pGif->GetFrameDimensionsList(dims.data(), nDims);
            m_nFrameCount = nDims ? static_cast<int>(pGif->GetFrameCount(&dims[0])) : 1;
            m_nGifWidth = static_cast<int>(pGif->GetWidth());
            m_nGifHeight = static_cast<int>(pGif->GetHeight());

            HDC hScreen = ::GetDC(nullptr);
            int dpi = ::GetDeviceCaps(hScreen, LOGPIXELSX);
            // At 144 dpi a GIF 64 wide gets cells 96 wide. The frame is copied unscaled into the
            // cell's top left corner, and Draw shows just that part.
            int cx = dpi * m_nGifWidth / 96, cy = dpi * m_nGifHeight / 96;
            m_imgWait.Create(cx, cy, ILC_COLOR24, 0, 1);
            HDC hSrc = ::CreateCompatibleDC(hScreen);
            HDC hDst = ::CreateCompatibleDC(hScreen);
            HBITMAP hWork = ::CreateCompatibleBitmap(hScreen, cx, cy);
            for (int i = 0; m_imgWait.GetSafeHandle() && hWork && i < m_nFrameCount; ++i) {
                pGif->SelectActiveFrame(&Gdiplus::FrameDimensionTime, static_cast<UINT>(i));
                HBITMAP hFrame = nullptr;
                // A skipped frame leaves the image list shorter than m_nFrameCount, which is why
                // Draw checks against the list's own count.
                if (pGif->GetHBITMAP(Gdiplus::Color(0, 0, 0), &hFrame) != Gdiplus::Ok || !hFrame) continue;
                HGDIOBJ hOldSrc = ::SelectObject(hSrc, hFrame);
                HGDIOBJ hOldDst = ::SelectObject(hDst, hWork);
                ::BitBlt(hDst, 0, 0, m_nGifWidth, m_nGifHeight, hSrc, 0, 0, SRCCOPY);
                ::SelectObject(hSrc, hOldSrc);
                ::SelectObject(hDst, hOldDst);
                // By now both bitmaps are out of their device contexts; a selected bitmap can't be
                // selected elsewhere or deleted.
                ImageList_Add(m_imgWait, hWork, nullptr);
                ::DeleteObject(hFrame);
            }
            if (hWork) ::DeleteObject(hWork);
            ::DeleteDC(hSrc);
            ::DeleteDC(hDst);
            ::ReleaseDC(nullptr, hScreen);
        }
        delete pGif;
    }
    CRect rc;
    pWnd->GetClientRect(&rc);
    // In a client area of 300 by 200, a 64 by 64 picture with offset 20 gets left 118 and top 88.
    // Without a picture the rectangle is empty.
    m_rcPicture.left = rc.left + (rc.Width() - m_nGifWidth) / 2;
    m_rcPicture.top = rc.top + (rc.Height() - m_nGifHeight) / 2 + nOffsetY;
    m_rcPicture.right = m_rcPicture.left + m_nGifWidth;
    m_rcPicture.bottom = m_rcPicture.top + m_nGifHeight;
}

void CWaitAnimation::Start(CWnd* pWnd)
{
    m_nFrame = 0;
    m_nTimerId = static_cast<int>(pWnd->SetTimer(TIMER_ID, INTERVAL_MS));
    pWnd->Invalidate(TRUE);
}

BOOL CWaitAnimation::OnTimer(CWnd* pWnd, UINT_PTR nIDEvent)
{
    if (nIDEvent != TIMER_ID) return FALSE;
    pWnd->KillTimer(TIMER_ID);
    // With no frames the count is 0 and the index simply stays 0.
    if (++m_nFrame >= m_nFrameCount) m_nFrame = 0;
    m_nTimerId = static_cast<int>(pWnd->SetTimer(TIMER_ID, INTERVAL_MS));
    pWnd->InvalidateRect(&m_rcPicture, TRUE);
    return TRUE;
}

void CWaitAnimation::Draw(CWnd* pWnd)
{
    if (!m_imgWait.GetSafeHandle() || m_nFrame >= m_imgWait.GetImageCount()) return;
    // This draws outside BeginPaint, straight onto the window, so it must come after the window's
    // own painting or be covered by it.
    CDC* pDC = pWnd->GetDC();
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(pDC, m_nGifWidth, m_nGifHeight);
    CGdiObject* pOld = mem.SelectObject(&bmp);
    ImageList_Draw(m_imgWait, m_nFrame, mem, 0, 0, ILD_NORMAL);
    pDC->TransparentBlt(m_rcPicture.left, m_rcPicture.top, m_nGifWidth, m_nGifHeight, &mem, 0, 0, m_nGifWidth,
                        m_nGifHeight, RGB(255, 0, 0));
    // The bitmap must be deselected before its destructor deletes it.
    mem.SelectObject(pOld);
    pWnd->ReleaseDC(pDC);
}

void CWaitAnimation::Stop(CWnd* pWnd)
{
    if (m_nTimerId) {
        pWnd->KillTimer(TIMER_ID);
        m_nTimerId = 0;
    }
}
