// The owner-drawn icon button: its looks per state, drawn into a bitmap,
// Enter as a click, hover tracking.
#include <gtest/gtest.h>
#include "ui/QorNeloButton.h"
#include "ui/DlgBase.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "app_test_util.h"
#include "app_test_res.h"

using namespace apptest;

namespace {

// Hosts two owner-drawn buttons in a dialog and checks what they paint and how they react to keys
// and mouse. The dialog binds the controls during its data exchange and counts icon clicks and
// OnOK calls separately, so a test can tell which of the two a key press reached. Drawing sends
// WM_DRAWITEM to the dialog with a memory bitmap as target, and the drawing test then reads single
// pixels from it. Tests put a button into a state by writing its members or by sending it
// messages, and anything that needs a window handle has to come after Create.
class CButtonDlg : public CDlgBase {
public:
    CButtonDlg() : CDlgBase(IDD_APPTEST_DIALOG) {}
    CQorNeloButton m_iconOnly, m_captioned;
    int m_nClicks = 0, m_nOk = 0;
protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_APPTEST_ICONBTN, m_iconOnly);
        DDX_Control(pDX, IDC_APPTEST_ICONBTN2, m_captioned);
    }
    // The base is not called, so an Enter that ends up as OK is counted and leaves the dialog
    // open.
    void OnOK() override { ++m_nOk; }
    afx_msg void OnIconClicked() { ++m_nClicks; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CButtonDlg, CDlgBase)
    ON_BN_CLICKED(IDC_APPTEST_ICONBTN, OnIconClicked)
END_MESSAGE_MAP()

// Draws the button into a 32-bit bitmap through the parent, as a repaint does.
struct Drawing {
    Drawing(CButtonDlg& dlg, CQorNeloButton& btn, UINT itemState) : w(80), h(64)
    {
        BITMAPINFO bi = {};
        // The negative height makes the bitmap top-down, so row 0 is the top one. With 32 bits a
        // pixel the rows need no padding, which is what lets At index with y * w + x.
        bi.bmiHeader = { sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB };
        hdc = CreateCompatibleDC(nullptr);
        hbm = CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(hdc, hbm);
        DRAWITEMSTRUCT dis = { ODT_BUTTON, (UINT)btn.GetDlgCtrlID(), 0, ODA_DRAWENTIRE, itemState, btn.m_hWnd, hdc,
                               { 0, 0, w, h }, 0 };
        dlg.SendMessage(WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        // GDI may batch its drawing, so the batch must be flushed before the bitmap's memory is
        // read directly.
        GdiFlush();
    }
    ~Drawing()
    {
        // A bitmap can't be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(hdc, old);
        DeleteObject(hbm);
        DeleteDC(hdc);
    }
    COLORREF At(int x, int y) const
    {
        DWORD p = bits[y * w + x];
        // The bitmap holds 0x00RRGGBB while a COLORREF is 0x00BBGGRR, so the channels are taken
        // apart: 0x001469C8 becomes RGB(20, 105, 200).
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    int w, h;
    HDC hdc;
    HBITMAP hbm;
    HGDIOBJ old;
    DWORD* bits = nullptr;
};

TEST(IconButton, SizesFollowTheScreenDensity)
{
    CQorNeloButton btn;
    btn.SetButtonInfo(IDI_MAIN, 0, 32, 32);
    HDC hdc = GetDC(nullptr);
    int dpi = GetDeviceCaps(hdc, LOGPIXELSX);
    ReleaseDC(nullptr, hdc);
    // At 144 dpi these come to 48, 6 and 15 pixels. The product is formed before the division, so
    // integer arithmetic loses no more than the last fraction.
    EXPECT_EQ(32 * dpi / 96, btn.m_nIconWidth);
    EXPECT_EQ(dpi / 24, btn.m_nIconTop);
    EXPECT_EQ(dpi * 10 / 96, btn.m_nTextBottom);
    if (dpi == 96) {
        EXPECT_EQ(32, btn.m_nIconHeight);
        EXPECT_EQ(4, btn.m_nIconTop);
        EXPECT_EQ(10, btn.m_nTextBottom);
    }
}

TEST(IconButton, DrawsEachStateWithItsColours)
{
    CButtonDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_APPTEST_DIALOG));
    CQorNeloButton& b = dlg.m_iconOnly;
    b.SetButtonInfo(IDI_MAIN, 0, 32, 32);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF pressed = RGB(201, 224, 247), frame = RGB(97, 162, 229);
    // The icon's blue tile, seen left of the sheet in the icon's middle row.
    const int iconX = (80 - 32) / 2, iconY = (64 - 32) / 2;
    const COLORREF blue = RGB(20, 105, 200);

    // Inside and corner differ where a frame is expected. The rows also fix which state wins:
    // inactive beats pressed, disabled hides hover, and latched keeps the pressed look while
    // disabled. The disabled tile is the plain average of the blue, (20 + 105 + 200) / 3 = 108.
    struct Case {
        const char* name;
        int hover, latched, active;
        BOOL enabled;
        UINT state;
        COLORREF inside, corner, tile;
    } cases[] = {
        { "normal", 0, 0, 1, TRUE, 0, face, face, blue },
        { "hover", 1, 0, 1, TRUE, 0, RGB(219, 231, 243), RGB(219, 231, 243), blue },
        { "pressed", 1, 0, 1, TRUE, ODS_SELECTED, pressed, frame, blue },
        { "inactive", 0, 0, 0, TRUE, ODS_SELECTED, RGB(128, 128, 128), RGB(128, 128, 128), blue },
        { "disabled", 1, 0, 1, FALSE, ODS_DISABLED, face, face, RGB(108, 108, 108) },
        { "latched, disabled", 0, 1, 1, FALSE, ODS_DISABLED, pressed, frame, RGB(108, 108, 108) },
    };
    for (auto& c : cases) {
        b.m_bHover = c.hover;
        b.m_bLatched = c.latched;
        b.m_bActive = c.active;
        b.EnableWindow(c.enabled);
        Drawing d(dlg, b, c.state);
        EXPECT_EQ(c.inside, d.At(2, 2)) << c.name;
        EXPECT_EQ(c.corner, d.At(0, 0)) << c.name;
        EXPECT_EQ(c.corner, d.At(79, 63)) << c.name;
        EXPECT_EQ(c.tile, d.At(iconX + 3, iconY + 16)) << c.name;
    }

    // A captioned button greys its icon by luma and draws its caption.
    CQorNeloButton& t = dlg.m_captioned;
    t.SetButtonInfo(IDI_MAIN, IDS_BTN_POWER_SETTING, 32, 32);
    t.EnableWindow(FALSE);
    Drawing d(dlg, t, ODS_DISABLED);
    // Luma weighs the channels: 0.299 * 20 + 0.587 * 105 + 0.114 * 200 is about 90, against 108
    // for the button without a caption.
    EXPECT_EQ(RGB(90, 90, 90), d.At(iconX + 3, t.m_nIconTop + 16));
    int textPixels = 0;
    for (int y = 64 - t.m_nTextBottom - 20; y < 64 - t.m_nTextBottom; ++y)
        for (int x = 0; x < 80; ++x)
            if (d.At(x, y) != face) ++textPixels;
    EXPECT_GT(textPixels, 0);
    dlg.DestroyWindow();
}

TEST(IconButton, EnterOnTheFocusedButtonClicksIt)
{
    CButtonDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_APPTEST_DIALOG));
    dlg.ShowWindow(SW_SHOW);
    dlg.m_iconOnly.SetFocus();
    PostMessageW(dlg.m_iconOnly.m_hWnd, WM_KEYDOWN, VK_RETURN, 1);
    // Posted messages keep their order, so once this marker has been pumped the key press before
    // it has been handled and the loop can stop.
    PostMessageW(dlg.m_hWnd, WM_APP + 99, 0, 0);
    for (;;) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) break;
        bool last = msg.message == WM_APP + 99;
        AfxPumpMessage();
        if (last) break;
    }
    EXPECT_EQ(1, dlg.m_nClicks);
    EXPECT_EQ(0, dlg.m_nOk);
    dlg.DestroyWindow();
}

TEST(IconButton, HoverComesWithHoverAndGoesWithLeave)
{
    CButtonDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_APPTEST_DIALOG));
    CQorNeloButton& b = dlg.m_iconOnly;
    b.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    b.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(1, b.m_bHover);
    // Set by hand so that the zero expected after the leave message shows a real change.
    b.m_bTracking = 1;
    b.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(0, b.m_bHover);
    EXPECT_EQ(0, b.m_bTracking);
    dlg.DestroyWindow();
}

}  // namespace
