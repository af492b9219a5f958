/*
 * Implements the GDI wrappers: creating and deleting objects, drawing, and the temporary wrappers
 * behind FromHandle. Those live in a per-thread map, are reused while they last, and are removed
 * by AfxFreeTempGdiObjects according to dispatch depth. Owning wrappers free their handle on
 * destruction, so code that must not free one detaches it first.
 */
#include "framework/Gdi.h"
#include "framework/CWnd.h"
#include "framework/CThreadSlot.h"
#include <map>
#include <memory>
#include <utility>

namespace {
// Non-owning wrappers handed out by FromHandle, one per kind, handle and
// thread, each with the dispatch depth of the shallowest code that asked for it.
struct TempHolder {
    virtual ~TempHolder() = default;
    int nDepth = 0;
};
template <class W> struct TempOf : TempHolder { W obj; };
typedef std::map<std::pair<const void*, const void*>, std::unique_ptr<TempHolder>> TempGdiMap;
CThreadSlot<TempGdiMap> t_tempGdi;   // not thread_local: see CThreadSlot.h

// Returns the same wrapper for a repeated request of the same type and handle. Its depth only goes
// down: asked for at depth 2 and then at 1, it is kept as 1.
template <class W, class H> W* TempWrapper(H h)
{
    // Each instantiation has its own variable, and its address is the type part of the key. This
    // makes the static_cast at the end valid when one handle is wrapped as two types.
    static const char kind = 0;
    int nDepth = AfxGetDispatchDepth();
    auto& p = t_tempGdi.Get()[std::make_pair(static_cast<const void*>(&kind), static_cast<const void*>(h))];
    if (!p) {
        auto* pNew = new TempOf<W>;
        pNew->obj.Attach(h);
        pNew->nDepth = nDepth;
        p.reset(pNew);
    } else if (nDepth < p->nDepth) {
        p->nDepth = nDepth;
    }
    return &static_cast<TempOf<W>*>(p.get())->obj;
}
// The derived destructor empties the wrapper before the base destructor runs, so the borrowed
// handle is not deleted.
struct TempGdi : CGdiObject { ~TempGdi() override { Detach(); } };
struct TempFont : CFont { ~TempFont() override { Detach(); } };
struct TempDC : CDC { ~TempDC() override { Detach(); } };
}

// Depth 0 frees every wrapper of this thread; otherwise only those from deeper code go. With
// nDepth 1, a wrapper of depth 2 is erased and one of depth 1 stays.
void AfxFreeTempGdiObjects(int nDepth)
{
    TempGdiMap* temps = t_tempGdi.Find();
    if (!temps)
        return;
    for (auto it = temps->begin(); it != temps->end();) {
        if (nDepth == 0 || it->second->nDepth > nDepth)
            it = temps->erase(it);
        else
            ++it;
    }
}

BOOL CGdiObject::CanCreate() const
{
    // Creating into a wrapper that holds a handle would lose one of the two.
    ASSERT(!m_hObject);
    return m_hObject == nullptr;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject) return FALSE;
    // Detaching first leaves the wrapper empty even if the deletion fails.
    return ::DeleteObject(Detach());
}

BOOL CFont::CreatePointFont(int nPointSize, LPCWSTR lpszFaceName, CDC* pDC)
{
    if (!CanCreate()) return FALSE;
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, lpszFaceName, LF_FACESIZE);
    HDC hDC = pDC ? pDC->m_hDC : ::GetDC(nullptr);
    // Height in device units of nPointSize / 10 points, as a character height.
    POINT pt = { 0, ::MulDiv(::GetDeviceCaps(hDC, LOGPIXELSY), nPointSize, 720) };
    POINT org = { 0, 0 };
    ::DPtoLP(hDC, &pt, 1);
    ::DPtoLP(hDC, &org, 1);
    // Subtracting the converted origin cancels any offset of the DC, and abs allows for an upward
    // y axis. The minus asks for character height: 90 tenths of a point at 96 dpi in MM_TEXT give
    // -12.
    lf.lfHeight = -abs(pt.y - org.y);
    if (!pDC) ::ReleaseDC(nullptr, hDC);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* lpLogFont)
{
    if (!CanCreate()) return FALSE;
    return Attach(::CreateFontIndirectW(lpLogFont));
}

CFont* CFont::FromHandle(HFONT hFont)
{
    return hFont ? TempWrapper<TempFont>(hFont) : nullptr;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    if (!CanCreate()) return FALSE;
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

// The previous object comes back as a temporary wrapper, so a caller that restores it later must
// do so before that wrapper is freed.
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
    // ETO_OPAQUE with no text fills the rectangle in the background colour, which is put back
    // afterwards.
    COLORREF old = ::SetBkColor(m_hDC, cr);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr)
{
    Attach(::GetDC(m_hWnd));
}

// Detach keeps the base destructor from calling DeleteDC on a DC that must be released instead.
CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd)
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

// EndPaint needs the m_ps that BeginPaint filled; the handle is then dropped so that ~CDC does not
// delete it.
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
