// The settings program in process: the last-check text, the version text, the
// keys of the main window and the pages' place.
#include <gtest/gtest.h>
#include <windows.h>
#include "common/VtUSeams.h"
#include "tools/setting/VtUSettingApp.h"
#include "tools/setting/VtUSettingDlg.h"
#include "tools/setting/TabSetting.h"
#include "tools/setting/TabVersion.h"
#include "tools/setting/resource.h"

namespace {

// Checks the settings program inside the test process, without starting it. The two text tests
// call the formatting functions directly. The window tests share a fixture that builds the real
// dialog over an ini file in a scratch folder. They fake modifier keys in this thread's key table,
// post keystrokes to the focused window and pump them through MFC's pre-translation. Results are
// then read back from the focus, check states, list contents and window rectangles.
TEST(SettingTexts, LastCheckInLocalTimeWithoutSeconds)
{
    // Bias is UTC minus local time in minutes, so -540 is nine hours ahead: 03:04 UTC becomes
    // 12:04. Passing the zone in keeps the result independent of the machine's own zone.
    TIME_ZONE_INFORMATION tokyo = {};
    tokyo.Bias = -540;
    // The third field is the day of the week (2 is Tuesday), so 20 is the day and 12:04 the time.
    SYSTEMTIME local = { 2014, 5, 2, 20, 12, 4, 0, 0 };
    wchar_t date[64], time[64], datePic[80], timePic[80];
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, datePic, 80);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, timePic, 80);
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, &local, datePic, date, 64);
    // The input ends in 59 seconds and this time in 0, so the texts match only when seconds are
    // dropped.
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &local, timePic, time, 64);
    std::wstring expected = std::wstring(date) + L" " + time;
    struct { const char* name; const wchar_t* value; std::wstring text; } cases[] = {
        { "empty", L"", L"" },
        { "malformed", L"yesterday", L"" },
        { "out of range", L"2014/13/40 25:61:00", L"" },
        { "UTC+9", L"2014/05/20 03:04:59", expected },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.text, std::wstring(static_cast<LPCWSTR>(FormatFinalCheckTime(c.value, &tokyo)))) << c.name;
}

TEST(SettingTexts, VersionPageShowsNameAndShortVersion)
{
    // The first two parts are joined by a dot, the third follows the L, and the fourth is not
    // shown.
    EXPECT_EQ(std::wstring(L"Veltrano Online Update    V1.2L30"),
              std::wstring(VersionPageText(L"Veltrano Online Update", L"1.2.30.0")));
    for (const wchar_t* bad : { L"", L"1.2.30", L"1.2.x.0" })
        EXPECT_EQ(std::wstring(L"Veltrano Online Update    "), std::wstring(VersionPageText(L"Veltrano Online Update", bad)));
}

// The main window on this thread, with messages pumped through the
// framework's pre-translation.
class SettingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // The process id keeps test programs running at the same time out of each other's folder.
        m_folder = std::wstring(tmp) + L"qorsetting_ui_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_folder.c_str(), nullptr);
        VtUSeamSetFamilyFolder(m_folder.c_str());
        m_app.m_hInstance = GetModuleHandleW(nullptr);
        m_app.m_wLangId = 1033;
        m_app.m_strIniPath = (m_folder + L"\\VeltranoUpdater.ini").c_str();
        m_app.InitSettingInfo();
        RegisterSettingWindowClass();
        // A failure here skips the test body but not TearDown, which therefore checks for a window
        // before destroying it.
        ASSERT_TRUE(m_dlg.Create(IDD_VTUSETTING_DIALOG));
        m_app.m_pMainWnd = &m_dlg;
        SetForegroundWindow(m_dlg.m_hWnd);
        Pump();
    }
    void TearDown() override
    {
        SetAlt(false);
        // MFC posts a quit message when the thread's main window is destroyed; clearing the
        // pointer first keeps it out of the queue that the next test pumps.
        m_app.m_pMainWnd = nullptr;
        if (m_dlg.m_hWnd) m_dlg.DestroyWindow();
        DeleteFileW((m_folder + L"\\VeltranoUpdater.ini").c_str());
        // Only an empty folder can be removed, so the ini file has to go first.
        RemoveDirectoryW(m_folder.c_str());
        VtUSeamSetFamilyFolder(nullptr);
    }
    static void Pump()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!AfxPreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    static void SetKey(int vk, bool down)
    {
        BYTE state[256];
        GetKeyboardState(state);
        // The high bit marks a key as down. The whole table is read and written back so that other
        // keys keep their state.
        state[vk] = down ? 0x80 : 0;
        SetKeyboardState(state);
    }
    static void SetAlt(bool down) { SetKey(VK_MENU, down); }
    // One Alt combination as the system delivers it to the focused window.
    static void AltKey(wchar_t letter)
    {
        HWND hFocus = GetFocus();
        SetAlt(true);
        // Bit 29 says Alt is held; the key-up adds bits 30 and 31 for a key that was down and is
        // released. All three messages are queued before pumping, so they go to the same window
        // even if the first moves the focus.
        PostMessageW(hFocus, WM_SYSKEYDOWN, letter, 0x20000001);
        PostMessageW(hFocus, WM_SYSCHAR, towlower(letter), 0x20000001);
        PostMessageW(hFocus, WM_SYSKEYUP, letter, 0xE0000001);
        Pump();
        SetAlt(false);
    }
    static void Tab(bool shift)
    {
        SetKey(VK_SHIFT, shift);
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
        Pump();
        // The focus is read again because the pumped key-down may have moved it.
        PostMessageW(GetFocus(), WM_KEYUP, VK_TAB, 0xC0000001);
        Pump();
        SetKey(VK_SHIFT, false);
    }
    HWND Page(int id) const { return GetDlgItem(m_dlg.m_pTabSetting->m_hWnd, id); }

    std::wstring m_folder;
    CVtUSettingApp m_app;
    // Declared after the application object, so it is destroyed before it.
    CVtUSettingDlg m_dlg;
};

TEST_F(SettingWindow, MnemonicsActOnceAndOnlyOnEnabledLists)
{
    HWND hValid = Page(IDC_CHECK_VALID);
    ASSERT_EQ(BST_CHECKED, SendMessageW(hValid, BM_GETCHECK, 0, 0));
    SetFocus(hValid);
    AltKey(L'U');
    EXPECT_EQ(Page(IDC_COMBO_WEEK), GetFocus());
    AltKey(L'T');
    EXPECT_EQ(Page(IDC_COMBO_TIME), GetFocus());

    // If both the key-down and the character message acted, the box would toggle twice and end up
    // checked again.
    AltKey(L'E');
    EXPECT_EQ(BST_UNCHECKED, SendMessageW(hValid, BM_GETCHECK, 0, 0));
    EXPECT_FALSE(IsWindowEnabled(Page(IDC_COMBO_WEEK)));
    SetFocus(hValid);
    AltKey(L'U');
    AltKey(L'T');
    EXPECT_EQ(hValid, GetFocus());
    AltKey(L'E');
    EXPECT_EQ(BST_CHECKED, SendMessageW(hValid, BM_GETCHECK, 0, 0));

    // On the Version tab the table is not used.
    m_dlg.m_tabCtrl.SetCurSel(1);
    // SetCurSel sends no TCN_SELCHANGE, so only the selected index has changed at this point.
    SetFocus(m_dlg.m_tabCtrl.m_hWnd);
    AltKey(L'E');
    EXPECT_EQ(BST_CHECKED, SendMessageW(hValid, BM_GETCHECK, 0, 0));
}

// Counts the clicks on a button in place of acting on them (Check now would
// start the updater).
WNDPROC g_pfnButton = nullptr;
int g_nClicks = 0;
LRESULT CALLBACK CountClicks(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == BM_CLICK) {
        ++g_nClicks;
        return 0;
    }
    // Everything else must reach the button's own procedure, or it would stop behaving as a
    // button.
    return CallWindowProcW(g_pfnButton, h, m, w, l);
}

TEST_F(SettingWindow, AHeldMnemonicActsOnlyOnItsFirstKeyDown)
{
    HWND hUpdate = Page(IDC_BUTTON_UPDATE), hValid = Page(IDC_CHECK_VALID);
    g_nClicks = 0;
    g_pfnButton = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hUpdate, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountClicks)));
    ASSERT_EQ(BST_CHECKED, SendMessageW(hValid, BM_GETCHECK, 0, 0));
    // Alt+C held: the first key-down, then repeats (bit 30 set), one key-up.
    auto hold = [this](wchar_t letter) {
        SetFocus(Page(IDC_CHECK_VALID));
        HWND hFocus = GetFocus();
        SetAlt(true);
        PostMessageW(hFocus, WM_SYSKEYDOWN, letter, 0x20000001);
        PostMessageW(hFocus, WM_SYSCHAR, towlower(letter), 0x20000001);
        // With the first press this makes four key-downs. Were each to toggle the box, it would
        // end up checked again and the test would fail.
        for (int i = 0; i < 3; ++i) {
            PostMessageW(hFocus, WM_SYSKEYDOWN, letter, 0x60000001);
            PostMessageW(hFocus, WM_SYSCHAR, towlower(letter), 0x60000001);
        }
        PostMessageW(hFocus, WM_SYSKEYUP, letter, 0xE0000001);
        Pump();
        SetAlt(false);
    };
    hold(L'C');
    EXPECT_EQ(1, g_nClicks) << "Check now once";
    hold(L'E');
    EXPECT_EQ(BST_UNCHECKED, SendMessageW(hValid, BM_GETCHECK, 0, 0)) << "the box toggled once";
    // The button gets its own procedure back before TearDown destroys it.
    SetWindowLongPtrW(hUpdate, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_pfnButton));
}

TEST_F(SettingWindow, TabRunsThroughTheTabControlThePageAndTheButtons)
{
    SetFocus(m_dlg.m_tabCtrl.m_hWnd);
    std::vector<int> chain;
    // Eight presses make one full round: four controls on the page, three dialog buttons, then the
    // tab control again.
    for (int i = 0; i < 8; ++i) {
        Tab(false);
        chain.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_EQ((std::vector<int>{ IDC_CHECK_VALID, IDC_COMBO_WEEK, IDC_COMBO_TIME, IDC_BUTTON_UPDATE, IDC_BUTTON_OK,
                                 IDC_BUTTON_CANCEL, IDC_BUTTON_HELP, IDC_TAB_SETTING }),
              chain);
    SetFocus(GetDlgItem(m_dlg.m_hWnd, IDC_BUTTON_OK));
    Tab(true);
    EXPECT_EQ(Page(IDC_BUTTON_UPDATE), GetFocus());
    SetFocus(Page(IDC_CHECK_VALID));
    Tab(true);
    EXPECT_EQ(m_dlg.m_tabCtrl.m_hWnd, GetFocus());
}

TEST_F(SettingWindow, PagesLieInsideTheTabsDisplayArea)
{
    RECT display;
    GetClientRect(m_dlg.m_tabCtrl.m_hWnd, &display);
    // FALSE converts the control's whole area into the part left for a page.
    SendMessageW(m_dlg.m_tabCtrl.m_hWnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    RECT item;
    m_dlg.m_tabCtrl.GetItemRect(1, &item);
    for (CWnd* page : { static_cast<CWnd*>(m_dlg.m_pTabSetting), static_cast<CWnd*>(m_dlg.m_pTabVersion) }) {
        RECT rc;
        GetWindowRect(page->m_hWnd, &rc);
        // A null source means screen coordinates; the two points are the rectangle's opposite
        // corners.
        MapWindowPoints(nullptr, m_dlg.m_tabCtrl.m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        EXPECT_GE(rc.left, display.left);
        EXPECT_GE(rc.top, display.top);
        EXPECT_GE(rc.top, item.bottom);
        EXPECT_LE(rc.right, display.right);
        EXPECT_LE(rc.bottom, display.bottom);
        // A page collapsed to nothing could still pass the bounds above.
        EXPECT_GT(rc.bottom - rc.top, 100);
    }
    // The hour list has its 24 entries from the resource, the week list its eight.
    EXPECT_EQ(24, m_dlg.m_pTabSetting->m_comboTime.GetCount());
    EXPECT_EQ(8, m_dlg.m_pTabSetting->m_comboWeek.GetCount());
    wchar_t text[32];
    SendMessageW(Page(IDC_COMBO_TIME), CB_GETLBTEXT, 23, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(L"23:00", text);
}

}  // namespace
