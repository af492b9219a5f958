#include "framework/Gdi.h"
#include "framework/CWnd.h"
#include <map>
#include <memory>

namespace {
// Non-owning wrappers handed out by FromHandle, one per handle and thread.
template <class W, class H> W* TempWrapper(H h)
{
    thread_local std::map<H, std::unique_ptr<W>> temps;
    auto& p = temps[h];
    if (!p) {
        p.reset(new W);
        p->Attach(h);
    }
    return p.get();
}
struct TempGdi : CGdiObject { ~TempGdi() override { Detach(); } };
struct TempFont : CFont { ~TempFont() override { Detach(); } };
struct TempDC : CDC { ~TempDC() override { Detach(); } };
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject) return FALSE;
    return ::DeleteObject(Detach());
}

BOOL CFont::CreatePointFont(int nPointSize, LPCWSTR lpszFaceName, CDC* pDC)
{
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, lpszFaceName, LF_FACESIZE);
    HDC hDC = pDC ? pDC->m_hDC : ::GetDC(nullptr);
    // Height in device units of nPointSize / 10 points, as a character height.
    POINT pt = { 0, ::MulDiv(::GetDeviceCaps(hDC, LOGPIXELSY), nPointSize, 720) };
    POINT org = { 0, 0 };
    ::DPtoLP(hDC, &pt, 1);
    ::DPtoLP(hDC, &org, 1);
    lf.lfHeight = -abs(pt.y - org.y);
    if (!pDC) ::ReleaseDC(nullptr, hDC);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* lpLogFont)
{
    return Attach(::CreateFontIndirectW(lpLogFont));
}

CFont* CFont::FromHandle(HFONT hFont)
{
    return hFont ? TempWrapper<TempFont>(hFont) : nullptr;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return Attach(::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight));
}

CDC* CDC::FromHandle(HDC hDC)
{
    return hDC ? TempWrapper<TempDC>(hDC) : nullptr;
}

CGdiObject* CDC::AfxTempGdiObject(HGDIOBJ h)
{
    return h ? TempWrapper<TempGdi>(h) : nullptr;
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    if (!pObject) return nullptr;
    return AfxTempGdiObject(::SelectObject(m_hDC, pObject->m_hObject));
}

CSize CDC::GetTextExtent(const CString& str) const
{
    SIZE sz = {};
    ::GetTextExtentPoint32W(m_hDC, str, str.GetLength(), &sz);
    return CSize(sz.cx, sz.cy);
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF cr)
{
    COLORREF old = ::SetBkColor(m_hDC, cr);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr)
{
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd)
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    Detach();
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                         int nSrcWidth, int nSrcHeight, UINT crTransparent)
{
    return ::TransparentBlt(m_hDC, xDest, yDest, nDestWidth, nDestHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                            nSrcWidth, nSrcHeight, crTransparent);
}
