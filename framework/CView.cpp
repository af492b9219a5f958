/*
 * Creates child windows and paints them through virtual calls. Create makes the window and then
 * runs OnInitialUpdate, while each paint prepares a device context before OnDraw uses it. A
 * missing window class falls back to one registered here.
 */
#include "framework/CView.h"
#include "framework/AfxModule.h"

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

LPCWSTR CView::GetViewClassName()
{
    static const wchar_t kName[] = L"QorFrameworkView";
    // Static, so registration is tried only once, on the first call.
    static const ATOM atom = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        // A system colour is passed as its index plus one.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kName;
        return ::RegisterClassExW(&wc);
    }();
    (void)atom;
    return kName;
}

BOOL CView::PreCreateWindow(CREATESTRUCTW& cs)
{
    if (!cs.lpszClass) cs.lpszClass = GetViewClassName();
    return TRUE;
}

BOOL CView::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                   CWnd* pParentWnd, UINT nID)
{
    if (!CreateChild(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID)) return FALSE;
    OnInitialUpdate();
    return TRUE;
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}
