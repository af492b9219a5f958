/*
 * Draws one page button of the preview strip and turns clicks on it into changes of the strip's
 * selection. A page picture enters through GetPicPath as a GDI+ bitmap that the button then owns;
 * LoadRotateBmp turns a copy of it and puts that into a memory DC, from which Draw paints. Draw
 * takes the box measures, the default icon and the placeholder from the strip. Mouse clicks edit
 * the strip's list of selected page numbers, and the menu commands are passed on to the strip.
 */
#include "views/ThumbnailButton.h"

#include <memory>

#include "common/QorNeloCommon.h"
#include "views/PagePicture.h"
#include "views/PreviewRes.h"
#include "views/ScrollPreview.h"

#define LOG_SOURCE L".\\ThumbnailButton"

IMPLEMENT_DYNAMIC(CThumbnailButton, CWnd)

BEGIN_MESSAGE_MAP(CThumbnailButton, CWnd)
    ON_MESSAGE(WM_PAINT, OnPaintMessage)
    ON_MESSAGE(WM_ERASEBKGND, OnEraseBkgndMessage)
    ON_MESSAGE(WM_WINDOWPOSCHANGING, OnWindowPosChangingMessage)
    ON_MESSAGE(WM_LBUTTONDOWN, OnLButtonDownMessage)
    ON_MESSAGE(WM_LBUTTONUP, OnLButtonUpMessage)
    ON_MESSAGE(WM_RBUTTONUP, OnRButtonUpMessage)
    ON_COMMAND(ID_PRE_LEFT90, OnSubmenuprePreleft)
    ON_COMMAND(ID_PRE_RIGHT90, OnSubmenuprePreright)
    ON_COMMAND(ID_PRE_DELETE, OnSubmenuprePredelete)
END_MESSAGE_MAP()

namespace {

const wchar_t kButtonClass[] = L"CThumbnailButton";

// The class background: one brush for the whole run, as the class is registered once.
HBRUSH ClassBrush()
{
    static HBRUSH hBrush = ::CreateSolidBrush(RGB(128, 128, 128));
    return hBrush;
}

// Ignores case; a null or empty path matches nothing, not even another empty one.
bool SamePath(LPCWSTR a, LPCWSTR b)
{
    return a && b && a[0] && _wcsicmp(a, b) == 0;
}

} // namespace

CThumbnailButton::CThumbnailButton(int nIndex, CScrollPreview* pParent)
{
    // Bad arguments end the constructor before the parent, page number, caption or window class
    // are set up.
    if (nIndex < 0) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CThumbnailButton::CThumbnailButton iIndex error");
        return;
    }
    if (!pParent) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CThumbnailButton::CThumbnailButton pParent error");
        return;
    }
    m_pParent = pParent;
    m_nIndex = nIndex;
    m_nPageNo = nIndex;
    SetCaption();
    m_hGreyBrush = ClassBrush();
    WNDCLASSW wc = {};
    HINSTANCE hInst = ::GetModuleHandleW(nullptr);
    // The first button registers the class; later ones find it here and skip that.
    if (!::GetClassInfoW(hInst, kButtonClass, &wc)) {
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = hInst;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = m_hGreyBrush;
        wc.lpszClassName = kButtonClass;
        AfxRegisterClass(&wc);
    }
}

CThumbnailButton::~CThumbnailButton()
{
    if (m_hWnd) {
        DestroyWindow();
    }
    ReleaseBitmap();
    delete m_pFitted;
}

BOOL CThumbnailButton::CreateButton()
{
    if (!m_pParent) {
        return FALSE;
    }
    // Starts with an empty rectangle, and Draw does nothing until the button has a size. The
    // control ID is fixed from m_nIndex at this moment.
    return CreateEx(0, kButtonClass, L"", 0x5000400B, CRect(0, 0, 0, 0), m_pParent,
                    IDC_PAGE_BUTTON_FIRST + m_nIndex);
}

void CThumbnailButton::SetCaption()
{
    // Captions count from 1, so index 0 shows "1".
    m_strCaption.Format(L"%d", m_nIndex + 1);
}

void CThumbnailButton::ReleaseBitmap()
{
    // The old bitmap goes back into the DC first, because GDI does not delete a bitmap that is
    // still selected. Null handles are skipped, so calling this repeatedly does no harm.
    if (m_hMemDC) {
        ::SelectObject(m_hMemDC, m_hOldBitmap);
        ::DeleteDC(m_hMemDC);
        m_hMemDC = nullptr;
    }
    if (m_hBitmap) {
        ::DeleteObject(m_hBitmap);
        m_hBitmap = nullptr;
    }
    m_hOldBitmap = nullptr;
    m_nBmpWidth = m_nBmpHeight = 0;
}

// Unlike ReleaseBitmap, this also gives up the source picture, so nothing can be rebuilt until a
// new one is handed in.
void CThumbnailButton::DropBitmap()
{
    ReleaseBitmap();
    delete m_pFitted;
    m_pFitted = nullptr;
}

void CThumbnailButton::GetPicPath(LPCWSTR szPath, Gdiplus::Bitmap* pFitted)
{
    // The button owns pFitted from here on, so the early returns free it too.
    std::unique_ptr<Gdiplus::Bitmap> fitted(pFitted);
    if (!szPath || !szPath[0] || !CmnIsFileExists(szPath)) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CThumbnailButton::GetPicPath szPath error");
        return;
    }
    // Compared before the new path is stored. A different file drops the old page's picture, while
    // the same path without a new picture keeps what is already shown.
    if (_wcsicmp(m_szPicPath, szPath) != 0) {
        m_bNoPicture = FALSE;
        DropBitmap();
    }
    wcsncpy(m_szPicPath, szPath, 259);
    // wcsncpy writes no terminator when the path has 259 or more characters.
    m_szPicPath[259] = L'\0';
    if (!fitted) {
        return;   // the strip's loader makes the picture when the button is in view
    }
    delete m_pFitted;
    m_pFitted = fitted.release();
    if (m_nRotate != 0) {
        LoadRotateBmp(m_nRotate, m_szPicPath);
    } else {
        LoadBmp();
    }
}

BOOL CThumbnailButton::LoadBmp()
{
    return LoadRotateBmp(0, m_szPicPath);
}

// The pixels come from m_pFitted; szPath only has to name an existing file. On failure after the
// path check m_hMemDC stays null, which Draw takes as having no picture.
BOOL CThumbnailButton::LoadRotateBmp(int nAngle, LPCWSTR szPath)
{
    if (!szPath || !szPath[0] || !CmnIsFileExists(szPath)) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CThumbnailButton::LoadRotateBmp szPath error");
        return FALSE;
    }
    ReleaseBitmap();
    if (!m_pFitted || !m_hWnd) {
        return FALSE;
    }
    // A copy is turned and m_pFitted stays as it came, so nAngle is counted from that picture and
    // not added to the previous turn.
    std::unique_ptr<Gdiplus::Bitmap> turned(m_pFitted->Clone(0, 0, m_pFitted->GetWidth(), m_pFitted->GetHeight(),
                                                             PixelFormat32bppARGB));
    if (!turned || turned->GetLastStatus() != Gdiplus::Ok ||
        turned->RotateFlip(PagePicture::TurnFor(nAngle)) != Gdiplus::Ok) {
        return FALSE;
    }
    HBITMAP hBitmap = nullptr;
    if (turned->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &hBitmap) != Gdiplus::Ok || !hBitmap) {
        return FALSE;
    }
    HDC hdc = ::GetDC(m_hWnd);
    m_hMemDC = ::CreateCompatibleDC(hdc);
    ::ReleaseDC(m_hWnd, hdc);
    if (!m_hMemDC) {
        ::DeleteObject(hBitmap);
        return FALSE;
    }
    m_hBitmap = hBitmap;
    m_hOldBitmap = ::SelectObject(m_hMemDC, m_hBitmap);
    // Read after the turn, since a quarter turn swaps the sides: 100 by 140 becomes 140 by 100.
    m_nBmpWidth = static_cast<int>(turned->GetWidth());
    m_nBmpHeight = static_cast<int>(turned->GetHeight());
    return TRUE;
}

void CThumbnailButton::SetRotate(int nAngle, LPCWSTR szPath)
{
    // Stored before the checks, so a button without a window or file still gets this angle when
    // its picture is built later.
    m_nRotate = nAngle;
    if (!szPath || !szPath[0] || !CmnIsFileExists(szPath) || !m_hWnd) {
        return;
    }
    if (!m_pFitted) {
        ReleaseBitmap();   // the loader makes the picture again, turned
    } else {
        LoadRotateBmp(nAngle, szPath);
    }
    // Painted at once through a window DC instead of waiting for the next WM_PAINT.
    HDC hdc = ::GetDC(m_hWnd);
    Draw(hdc);
    ::ReleaseDC(m_hWnd, hdc);
}

void CThumbnailButton::Draw(HDC hdcTarget)
{
    CScrollPreview* p = m_pParent;
    if (!p) {
        return;
    }
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    int cw = rc.right - rc.left, ch = rc.bottom - rc.top;
    if (cw <= 0 || ch <= 0) {
        return;
    }
    // Drawn off screen and copied in one step.
    HDC hdc = ::CreateCompatibleDC(hdcTarget);
    // Made compatible with the target, not with hdc: a new memory DC holds a monochrome bitmap,
    // and the button would lose its colours.
    HBITMAP hBack = ::CreateCompatibleBitmap(hdcTarget, cw, ch);
    HGDIOBJ hOldBack = ::SelectObject(hdc, hBack);
    HBRUSH hStrip = ::CreateSolidBrush(RGB(182, 182, 182));
    ::FillRect(hdc, &rc, hStrip);
    ::DeleteObject(hStrip);

    RECT box = {rc.left + p->m_nBoxLeft, rc.top + p->m_nBoxTop, rc.left + p->m_nBoxLeft + p->m_nBoxWidth,
                rc.top + p->m_nBoxTop + p->m_nBoxHeight};
    RECT frame = box;
    ::InflateRect(&frame, p->m_nFrameMargin, p->m_nFrameMargin);
    if (m_bSelected) {
        HBRUSH hFill = ::CreateSolidBrush(RGB(219, 231, 243));
        ::FillRect(hdc, &frame, hFill);
        ::DeleteObject(hFill);
        HPEN hPen = ::CreatePen(PS_SOLID, 1, RGB(97, 162, 229));
        HGDIOBJ hOldPen = ::SelectObject(hdc, hPen);
        // Rectangle also fills its inside, so the null brush is needed to keep the fill painted
        // above.
        HGDIOBJ hOldBrush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
        ::Rectangle(hdc, frame.left, frame.top, frame.right, frame.bottom);
        ::SelectObject(hdc, hOldBrush);
        ::SelectObject(hdc, hOldPen);
        ::DeleteObject(hPen);
    }
    int frameW = frame.right - frame.left, frameH = frame.bottom - frame.top;
    if (SamePath(m_szPicPath, p->m_szDefaultPic)) {
        if (p->m_hPageIcon) {
            ::DrawIconEx(hdc, (frameW - 70) / 2, (frameH - 70) / 2, p->m_hPageIcon, 70, 70, 0, nullptr, DI_NORMAL);
        }
    } else {
        // A picture handed over before the window existed could not be converted then, so it is
        // converted at the first paint, with the current angle.
        if (!m_hMemDC && m_pFitted) {
            LoadRotateBmp(m_nRotate, m_szPicPath);
        }
        HDC hSource = m_hMemDC;
        int w = m_nBmpWidth, h = m_nBmpHeight;
        // This DC belongs to the strip and is shared by its buttons, so it is used here but not
        // released.
        if (!hSource && p->IsPlaceholder(m_szPicPath)) {
            hSource = p->GetPlaceholderDC(&w, &h);
        }
        if (hSource) {
            // Centres the picture: one 60 wide in a box of 100 starts 20 from the box's left edge.
            // Pixels of exactly RGB(128, 128, 128) are not copied and let the background through.
            int x = box.left + (p->m_nBoxWidth - w) / 2;
            int y = box.top + (p->m_nBoxHeight - h) / 2;
            ::TransparentBlt(hdc, x, y, w, h, hSource, 0, 0, w, h, RGB(128, 128, 128));
        }
    }
    RECT text = {frame.left, box.bottom, frame.right, frame.bottom + p->m_nCaptionHeight};
    ::SetBkMode(hdc, TRANSPARENT);
    ::DrawTextW(hdc, m_strCaption, -1, &text, 0x80135);

    ::BitBlt(hdcTarget, 0, 0, cw, ch, hdc, 0, 0, SRCCOPY);
    ::SelectObject(hdc, hOldBack);
    ::DeleteObject(hBack);
    ::DeleteDC(hdc);
}

LRESULT CThumbnailButton::OnPaintMessage(WPARAM, LPARAM)
{
    // BeginPaint also validates the window; without it WM_PAINT would keep coming.
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    Draw(hdc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CThumbnailButton::OnEraseBkgndMessage(WPARAM, LPARAM)
{
    // Reports the background as erased. Draw covers the whole client area, and erasing first would
    // only flicker.
    return TRUE;
}

LRESULT CThumbnailButton::OnWindowPosChangingMessage(WPARAM, LPARAM lParam)
{
    auto* pPos = reinterpret_cast<WINDOWPOS*>(lParam);
    // Any move ends at m_nTop whatever y was asked for: with m_nTop at 300, a move to y = 0 lands
    // at 300. So m_nTop must be set before the window is moved.
    if (pPos && !(pPos->flags & SWP_NOMOVE)) {
        pPos->y = m_nTop;
    }
    return Default();
}

LRESULT CThumbnailButton::OnLButtonDownMessage(WPARAM wParam, LPARAM lParam)
{
    CScrollPreview* p = m_pParent;
    if (!p) {
        return Default();
    }
    CArray<int, int>& list = p->m_arraySelectIndexs;
    if (wParam & MK_SHIFT) {
        p->m_bCtrlSelect = FALSE;
        // A Shift click needs an earlier selection to extend; with an empty list it changes no
        // selection.
        if (list.GetCount() > 0) {
            list.Add(m_nPageNo);
            p->SendMessage(WM_LBUTTONDOWN, wParam, lParam);
        }
    } else if (wParam & MK_CONTROL) {
        p->m_bCtrlSelect = TRUE;
        if (list.GetCount() <= 0) {
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1,
                             L"Error:CThumbnailButton::OnLButtonDown m_arraySelectIndexs.GetCount()<=0");
            return 0;
        }
        // A Ctrl click on the only selected page leaves it selected, so the list cannot become
        // empty here. From pages 3 and 5, clicking 5 leaves 3, and clicking 3 then changes
        // nothing.
        if (list.GetCount() == 1) {
            if (list[0] != m_nPageNo) {
                list.Add(m_nPageNo);
            }
        } else {
            INT_PTR found = -1;
            for (INT_PTR i = 0; i < list.GetCount() && found < 0; ++i) {
                if (list[i] == m_nPageNo) {
                    found = i;
                }
            }
            if (found >= 0) {
                list.RemoveAt(found);
            } else {
                list.Add(m_nPageNo);
            }
        }
        p->SendMessage(WM_LBUTTONDOWN, wParam, lParam);
    } else {
        // Clearing the flag makes a plain click on one of several selected buttons reach
        // SetSelectedItem too. A button that is the only selected one is not selected again.
        if (list.GetCount() > 1) {
            m_bSelected = FALSE;
        }
        if (!m_bSelected) {
            p->SetSelectedItem(m_nIndex, FALSE);
        }
    }
    p->SetFocus();
    return Default();
}

LRESULT CThumbnailButton::OnLButtonUpMessage(WPARAM wParam, LPARAM lParam)
{
    if (m_pParent) {
        m_pParent->SendMessage(WM_LBUTTONUP, wParam, lParam);
    }
    return Default();
}

LRESULT CThumbnailButton::OnRButtonUpMessage(WPARAM, LPARAM)
{
    CScrollPreview* p = m_pParent;
    if (!p) {
        return Default();
    }
    // A right click on an already selected button keeps the whole selection, so the menu can act
    // on several pages.
    if (!m_bSelected) {
        p->SetSelectedItem(m_nIndex, FALSE);
    }
    HMENU hMenu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MENU_PAGE_CONTEXT));
    HMENU hPopup = hMenu ? ::GetSubMenu(hMenu, 0) : nullptr;
    if (hPopup) {
        INT_PTR nButtons = p->m_arrButtons.GetCount();
        // Delete is greyed when the list is as long as the strip or only one page exists: 5 of 5
        // greys it, 4 of 5 does not.
        BOOL bGray = p->m_arraySelectIndexs.GetCount() == nButtons || nButtons == 1;
        ::EnableMenuItem(hPopup, ID_PRE_DELETE, MF_BYCOMMAND | (bGray ? MF_GRAYED : MF_ENABLED));
        POINT pt;
        ::GetCursorPos(&pt);
        ::TrackPopupMenu(hPopup, TPM_LEFTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
    }
    LRESULT r = Default();
    // Destroying the menu destroys its popup too, so hPopup needs no call of its own.
    if (hMenu) {
        ::DestroyMenu(hMenu);
    }
    return r;
}

// The popup names this button as its owner, so the chosen command arrives here first; the strip
// carries it out because it holds the selection.
void CThumbnailButton::OnSubmenuprePreleft()
{
    if (m_pParent) m_pParent->OnSubmenuprePreleft();
}

void CThumbnailButton::OnSubmenuprePreright()
{
    if (m_pParent) m_pParent->OnSubmenuprePreright();
}

void CThumbnailButton::OnSubmenuprePredelete()
{
    if (m_pParent) m_pParent->OnSubmenuprePredelete();
}
