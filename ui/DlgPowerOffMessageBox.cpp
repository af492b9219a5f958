#include "ui/DlgPowerOffMessageBox.h"
#include "ui/MsgBoxLayout.h"
#include "ui/UiResource.h"
#include "common/QorNeloCommon.h"

IMPLEMENT_DYNAMIC(CDlgPowerOffMessageBox, CWnd)

namespace {
const UINT kBoxFlags = MB_OK | MB_ICONWARNING | MB_SETFOREGROUND;   // 0x10030

CString g_strButtonText;
INT_PTR g_nResult = 1;
CButton* g_pButton = nullptr;
BOOL g_bDone = FALSE;
HHOOK g_hHook = nullptr;
WNDPROC g_pfnPrevProc = nullptr;

void RemoveHook()
{
    if (g_hHook) {
        UnhookWindowsHookEx(g_hHook);
        g_hHook = nullptr;
    }
}
}

CDlgPowerOffMessageBox::CDlgPowerOffMessageBox(CString strButtonText)
{
    g_strButtonText = strButtonText;
    g_nResult = 1;
    g_bDone = FALSE;
    g_pButton = nullptr;
    g_pfnPrevProc = nullptr;
    g_hHook = SetWindowsHookExW(WH_CALLWNDPROC, HookProc, nullptr, GetCurrentThreadId());
}

CDlgPowerOffMessageBox::~CDlgPowerOffMessageBox()
{
    g_bDone = FALSE;
    RemoveHook();
    delete g_pButton;
    g_pButton = nullptr;
}

INT_PTR CDlgPowerOffMessageBox::DoModal()
{
    int r = CmnMessageBoxEx(kBoxFlags, IDS_MSG_POWER_OFF, L"", TRUE);
    return g_nResult == RESULT_SETTING ? RESULT_SETTING : r;
}

LRESULT CALLBACK CDlgPowerOffMessageBox::HookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    msgboxlayout::SubclassAtInitDialog(nCode, lParam, &MsgBoxWndProc, &g_pfnPrevProc);
    return CallNextHookEx(g_hHook, nCode, wParam, lParam);
}

LRESULT CALLBACK CDlgPowerOffMessageBox::MsgBoxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = ::CallWindowProcW(g_pfnPrevProc, hWnd, message, wParam, lParam);
    switch (message) {
    case WM_INITDIALOG:
        if (!g_bDone) {
            AddSettingButton(hWnd);
            g_bDone = TRUE;
        }
        break;
    case WM_COMMAND:
        if (wParam == IDC_MSGBOX_POWER_SETTING) {
            g_nResult = RESULT_SETTING;
            RemoveHook();
            ::EndDialog(hWnd, RESULT_SETTING);
        }
        break;
    case WM_NCDESTROY:
        RemoveHook();
        break;
    default:
        break;
    }
    return result;
}

void CDlgPowerOffMessageBox::AddSettingButton(HWND hWnd)
{
    const int kGap = 8;   // between the new button and OK, and to the box's edge
    CSize sz = msgboxlayout::MeasureInBoxFont(hWnd, g_strButtonText);

    // The OK button, found by its id (its text depends on the system's language).
    HWND hOk = ::GetDlgItem(hWnd, IDOK);
    if (!hOk) return;
    RECT rcOk;
    ::GetWindowRect(hOk, &rcOk);
    ::MapWindowPoints(nullptr, hWnd, reinterpret_cast<LPPOINT>(&rcOk), 2);
    // The text with half a line of room each side, and never narrower than OK.
    int width = sz.cx + sz.cy;
    if (width < rcOk.right - rcOk.left) width = rcOk.right - rcOk.left;
    // The box centres or right-aligns its buttons for its own text; when the new
    // one does not fit left of OK, the box grows and its buttons move right.
    int dx = kGap - (rcOk.left - kGap - width);
    if (dx > 0) {
        msgboxlayout::GrowBox(hWnd, dx, 0);
        msgboxlayout::MoveButtons(hWnd, dx, 0);
        ::OffsetRect(&rcOk, dx, 0);
    }
    CRect rc(rcOk.left - kGap - width, rcOk.top, rcOk.left - kGap, rcOk.bottom);
    g_pButton = new CButton;
    g_pButton->Create(g_strButtonText, WS_VISIBLE | WS_TABSTOP, rc, CWnd::FromHandle(hWnd), IDC_MSGBOX_POWER_SETTING);
    LRESULT hFont = ::SendMessageW(hWnd, WM_GETFONT, 0, 0);
    g_pButton->SendMessage(WM_SETFONT, static_cast<WPARAM>(hFont), TRUE);
}
