#include "ui/DlgMessageBox.h"
#include "ui/MsgBoxLayout.h"
#include "ui/UiResource.h"
#include "common/QorNeloCommon.h"

IMPLEMENT_DYNAMIC(CDlgMessageBox, CWnd)

namespace {
const UINT kBoxFlags = MB_OK | MB_ICONWARNING | MB_SETFOREGROUND;   // 0x10030

// One box at a time: a hook procedure has no object.
BOOL g_bWithHelp = FALSE;
CString g_strCheckText;
BOOL g_bCheck = FALSE;
CButton* g_pCheckBox = nullptr;
int g_nWinVer = 0;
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

CDlgMessageBox::CDlgMessageBox(CString strCheckText, BOOL bWithHelp)
{
    g_strCheckText = strCheckText;
    g_bWithHelp = bWithHelp;
    g_bCheck = FALSE;
    g_pCheckBox = nullptr;
    g_pfnPrevProc = nullptr;
    g_nWinVer = 0;
    CmnGetWinVer(&g_nWinVer);
    g_hHook = SetWindowsHookExW(WH_CALLWNDPROC, HookProc, nullptr, GetCurrentThreadId());
}

CDlgMessageBox::~CDlgMessageBox()
{
    RemoveHook();
    delete g_pCheckBox;
    g_pCheckBox = nullptr;
}

INT_PTR CDlgMessageBox::DoModal()
{
    return CmnMessageBoxEx(kBoxFlags, IDS_MSG_NETWORK_NOT_ALIVE, L"", g_bWithHelp);
}

BOOL CDlgMessageBox::GetCheckState() const
{
    return g_bCheck;
}

LRESULT CALLBACK CDlgMessageBox::HookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    msgboxlayout::SubclassAtInitDialog(nCode, lParam, &MsgBoxWndProc, &g_pfnPrevProc);
    return CallNextHookEx(g_hHook, nCode, wParam, lParam);
}

LRESULT CALLBACK CDlgMessageBox::MsgBoxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = ::CallWindowProcW(g_pfnPrevProc, hWnd, message, wParam, lParam);
    switch (message) {
    case WM_INITDIALOG:
        AddCheckBox(hWnd);
        break;
    case WM_COMMAND:
        if (wParam == IDC_MSGBOX_CHECK) g_bCheck = !g_bCheck;
        break;
    case WM_NCDESTROY:
        RemoveHook();
        break;
    default:
        break;
    }
    return result;
}

void CDlgMessageBox::AddCheckBox(HWND hWnd)
{
    if (g_pCheckBox) return;
    // Measured in the font the check box gets; the control also holds the box
    // glyph and the space after it.
    CSize sz = msgboxlayout::MeasureInBoxFont(hWnd, g_strCheckText);
    const int gap = sz.cy / 2;
    const int glyph = ::GetSystemMetrics(SM_CXMENUCHECK);
    const int width = glyph + gap + sz.cx;
    const int height = (sz.cy > glyph ? sz.cy : glyph) + 2;

    WINDOWPLACEMENT wp = { sizeof(wp) };
    ::GetWindowPlacement(hWnd, &wp);
    int w = wp.rcNormalPosition.right - wp.rcNormalPosition.left;
    int h = wp.rcNormalPosition.bottom - wp.rcNormalPosition.top;
    int left, top;
    if (g_nWinVer == 8 || g_nWinVer == 9) {
        left = static_cast<int>(w - 1.54 * sz.cx);
        top = static_cast<int>(h - 6.3 * sz.cy);
    } else {
        // Windows 10 and every version without a placement of its own.
        left = static_cast<int>(w - 1.3 * sz.cx);
        top = static_cast<int>(h - 5.6 * sz.cy);
    }
    CRect rc(left, top, left + width, top + height);
    if (!msgboxlayout::IsFree(hWnd, rc)) {
        // The box has no free space there: the check box gets a line of its own
        // under the message, and the buttons move down to make room for it.
        CRect client;
        ::GetClientRect(hWnd, &client);
        CRect content = msgboxlayout::ContentRect(hWnd);
        CRect buttons = msgboxlayout::ButtonsRect(hWnd);
        int floor = buttons.IsRectEmpty() ? client.bottom : buttons.top;
        int dx = width + 2 * gap - client.Width();
        rc.top = (content.IsRectEmpty() ? client.top : content.bottom) + gap;
        rc.bottom = rc.top + height;
        int dy = rc.bottom + gap - floor;
        msgboxlayout::GrowBox(hWnd, dx, dy);
        if (dy > 0) msgboxlayout::MoveButtons(hWnd, 0, dy);
        ::GetClientRect(hWnd, &client);
        // Left where the placement put it, as far as the box's width allows.
        if (rc.left + width > client.right - gap) rc.left = client.right - gap - width;
        if (rc.left < client.left + gap) rc.left = client.left + gap;
        rc.right = rc.left + width;
    }
    g_pCheckBox = new CButton;
    g_pCheckBox->Create(g_strCheckText, WS_VISIBLE | BS_AUTOCHECKBOX, rc, CWnd::FromHandle(hWnd), IDC_MSGBOX_CHECK);
    LRESULT hFont = ::SendMessageW(hWnd, WM_GETFONT, 0, 0);
    g_pCheckBox->SendMessage(WM_SETFONT, static_cast<WPARAM>(hFont), TRUE);
}
