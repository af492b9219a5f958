// The dialog base: font rule, help topics, key filter, suspend and session
// notifications.
#include <gtest/gtest.h>
#include "ui/DlgBase.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "app_test_util.h"
#include "app_test_res.h"

using namespace apptest;

namespace {

// Exercises a dialog base class through a small derived dialog that counts OK and Cancel without
// calling the base handlers, so it stays open until a test destroys it. The fixture switches
// message boxes to test mode, and the tests set the Windows version and language, and read back
// help requests, through the CmnSeam functions. Messages are either sent straight to the window or
// posted and pumped through MFC's pre-translation, which the key filter needs. For suspend and
// disconnect, recorder windows with known class names collect what the dialog sends, while
// application and queue state is set before each trigger.
class CTestDlg : public CDlgBase {
public:
    CTestDlg() : CDlgBase(IDD_APPTEST_DIALOG) {}
    int m_nOk = 0, m_nCancel = 0;
protected:
    void OnOK() override { ++m_nOk; }
    void OnCancel() override { ++m_nCancel; }
};

class DlgBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_nHelpMsgCode is global and a known code wins over the dialog's own topics, so each
        // test has to start with it at 0. The reset also makes record 0 the first box of the test.
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        g_nHelpMsgCode = 0;
    }
    void TearDown() override
    {
        // The version and language overrides outlive the test that set them. gtest runs TearDown
        // even after a failed ASSERT, so they are put back here and not at the end of the test.
        CmnSeamSetWinVer(-1);
        CmnSeamSetLanguageID(0);
        CmnSeamMsgBoxTestMode(FALSE);
        g_nHelpMsgCode = 0;
    }
    static std::wstring LastHelp(int* pKind)
    {
        // Zeroed so that the result is an empty string if nothing is written. In the checks below
        // the kind is 0 for a dialog topic and 1 for a message box topic.
        wchar_t topic[260] = {};
        CmnSeamHelpGetLast(topic, 260, pKind);
        return topic;
    }
};

TEST_F(DlgBaseTest, FontFollowsWindowsVersionAndLanguage)
{
    struct { int ver; LANGID lang; const wchar_t* face; int points; } cases[] = {
        { 10, 1041, L"Segoe UI", 9 }, { 8, 1033, L"Segoe UI", 9 }, { 9, 1031, L"Segoe UI", 9 },
        { 7, 1031, L"Tahoma", 8 },    { 7, 1033, L"Tahoma", 8 },   { 7, 1036, L"Tahoma", 8 },
        { 7, 1040, L"Tahoma", 8 },    { 7, 1046, L"Tahoma", 8 },   { 7, 1049, L"Tahoma", 8 },
        { 7, 3082, L"Tahoma", 8 },    { 7, 1041, L"Tahoma", 9 },   { 6, 2057, L"Tahoma", 9 },
    };
    HDC hdc = GetDC(nullptr);
    int dpiY = GetDeviceCaps(hdc, LOGPIXELSY);
    ReleaseDC(nullptr, hdc);
    for (auto& c : cases) {
        CmnSeamSetWinVer(c.ver);
        CmnSeamSetLanguageID(c.lang);
        // Constructed only after both overrides are set, so the constructor and the window
        // creation see the same version and language.
        CTestDlg dlg;
        ASSERT_TRUE(dlg.Create(IDD_APPTEST_DIALOG));
        for (int id : { IDC_APPTEST_EDIT, IDOK }) {
            // Compares handles, not font attributes: the controls must use the dialog's own m_font
            // object, not merely a font that looks the same.
            HFONT hFont = reinterpret_cast<HFONT>(SendDlgItemMessageW(dlg.m_hWnd, id, WM_GETFONT, 0, 0));
            EXPECT_EQ(dlg.m_font.m_hObject, hFont) << c.ver << "/" << c.lang;
        }
        LOGFONTW lf = {};
        dlg.m_font.GetLogFont(&lf);
        EXPECT_STREQ(c.face, lf.lfFaceName) << c.ver << "/" << c.lang;
        // A negative lfHeight asks for character height in pixels, with 72 points to the inch. At
        // 96 dpi 9 points give -12, and 8 points give 10.67, rounded by MulDiv to -11.
        EXPECT_EQ(-MulDiv(c.points, dpiY, 72), lf.lfHeight) << c.ver << "/" << c.lang;
        EXPECT_EQ(FW_NORMAL, lf.lfWeight);
        dlg.DestroyWindow();
    }
}

TEST_F(DlgBaseTest, HelpTopicPerDialogAndPerMessageBox)
{
    CTestDlg dlg;
    dlg.SetHelpInfoId(L"nelo_win_scr_connect", L"DIALOG");
    ASSERT_TRUE(dlg.Create(IDD_APPTEST_DIALOG));
    int kind = -1;
    HELPINFO hi = { sizeof(hi) };

    EXPECT_EQ(TRUE, dlg.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&hi)));
    EXPECT_EQ(L"nelo_win_scr_connect", LastHelp(&kind));
    EXPECT_EQ(0, kind);

    // Around an owned box: the box carries the message topic, F1 opens it,
    // and afterwards the dialog's own topic is back.
    dlg.SetHelpInfoId(L"nelo_win_msg_02_008", L"MSGBOX");
    CmnMessageBox(dlg.m_hWnd, MB_ICONWARNING, IDS_MSG_DISK_FULL, L"", TRUE);
    dlg.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(L"nelo_win_msg_02_008", LastHelp(&kind));
    EXPECT_EQ(1, kind);
    // The empty topic keeps the stored dialog topic and only switches the kind back.
    dlg.SetHelpInfoId(L"", L"DIALOG");
    dlg.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(L"nelo_win_scr_connect", LastHelp(&kind));
    EXPECT_EQ(0, kind);
    CMN_MSGBOX_RECORD r;
    // Read after the dialog has gone back to its own topic, so the record must hold what was in
    // force when the box was opened.
    ASSERT_TRUE(CmnSeamMsgBoxGetRecord(0, &r));
    EXPECT_STREQ(L"nelo_win_msg_02_008", r.szHelpTopic);
    EXPECT_STREQ(L"MSGBOX", r.szHelpKind);

    // An empty topic with "MSGBOX" goes back to the last message topic.
    dlg.SetHelpInfoId(L"", L"MSGBOX");
    dlg.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(L"nelo_win_msg_02_008", LastHelp(&kind));

    // Another kind stores nothing and F1 opens nothing.
    int before = CmnSeamHelpGetCount();
    dlg.SetHelpInfoId(L"nelo_win_other", L"OTHER");
    dlg.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
    // LastHelp would still return the previous topic here, so only the unchanged count shows that
    // nothing was opened.
    EXPECT_EQ(before, CmnSeamHelpGetCount());
    EXPECT_STREQ(L"nelo_win_scr_connect", dlg.m_strHelpDialogId.GetString());
    EXPECT_STREQ(L"nelo_win_msg_02_008", dlg.m_strHelpMsgBoxId.GetString());

    // An ownerless box's code wins over the dialog's topics; unknown codes don't.
    struct { int code; const wchar_t* topic; int kind; } codes[] = {
        { 1, L"nelo_win_msg_05_004", 1 }, { 6, L"nelo_win_msg_02_008", 1 }, { 14, L"msg_vt_battery_quantity", 1 },
        { 17, L"msg_vt_battery_unusual", 1 }, { 5, L"nelo_win_scr_connect", 0 },
    };
    // The kind was left at "OTHER", under which F1 opens nothing. Without this the row with code 5
    // could not fall back to the dialog's topic.
    dlg.SetHelpInfoId(L"", L"DIALOG");
    for (auto& c : codes) {
        g_nHelpMsgCode = c.code;
        dlg.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
        EXPECT_EQ(c.topic, LastHelp(&kind)) << c.code;
        EXPECT_EQ(c.kind, kind) << c.code;
    }
    dlg.DestroyWindow();
}

// F1 through the main window's accelerators arrives as the command ID_HELP,
// which the application's command table hands to the framework's help: the
// dialog's own topic opens.
TEST_F(DlgBaseTest, HelpCommandGoesThroughTheApplicationToTheDialogsTopic)
{
    CQorNeloApp app;
    CTestDlg dlg;
    dlg.SetHelpInfoId(L"nelo_win_scr_connect", L"DIALOG");
    ASSERT_TRUE(dlg.Create(IDD_APPTEST_DIALOG));
    // The framework's help handler starts from the application's main window, so the dialog has to
    // take that place before the command is sent.
    app.m_pMainWnd = &dlg;
    int before = CmnSeamHelpGetCount();
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 1));
    EXPECT_EQ(before + 1, CmnSeamHelpGetCount());
    int kind = -1;
    EXPECT_EQ(L"nelo_win_scr_connect", LastHelp(&kind));
    EXPECT_EQ(0, kind);
    // MFC posts a quit message when the thread's main window is destroyed. Clearing the pointer
    // first keeps WM_QUIT out of the queue that later tests pump.
    app.m_pMainWnd = nullptr;
    dlg.DestroyWindow();
}

// Posts the messages to the window, then pumps this thread's queue through
// the framework's pre-translation until all of them were taken.
void PostAndPump(HWND hWnd, std::initializer_list<MSG> msgs)
{
    for (const MSG& m : msgs) PostMessageW(m.hwnd ? m.hwnd : hWnd, m.message, m.wParam, m.lParam);
    // Posted messages come out in order, so once this marker is taken, the ones before it have
    // been handled. Whatever a handler posts meanwhile lands behind the marker and needs another
    // call.
    PostMessageW(hWnd, WM_APP + 99, 0, 0);
    for (;;) {
        MSG msg;
        // AfxPumpMessage blocks on an empty queue, so the loop looks first without removing
        // anything.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) break;
        // Noted before pumping, because the pump removes the message.
        bool last = msg.message == WM_APP + 99;
        AfxPumpMessage();
        if (last) break;
    }
}

TEST_F(DlgBaseTest, EnterEscAndAltF4NeverCloseButTheCloseButtonDoes)
{
    CTestDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_APPTEST_DIALOG));
    dlg.ShowWindow(SW_SHOW);
    HWND hEdit = ::GetDlgItem(dlg.m_hWnd, IDC_APPTEST_EDIT);
    ::SetFocus(hEdit);
    PostAndPump(dlg.m_hWnd, {
        { hEdit, WM_KEYDOWN, VK_RETURN, 1 }, { hEdit, WM_KEYDOWN, VK_ESCAPE, 1 },
        { dlg.m_hWnd, WM_KEYDOWN, VK_RETURN, 1 }, { hEdit, WM_SYSKEYDOWN, VK_F4, 0x20000001 },
    });
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // The high bit marks a key as down in this thread's key table. Posted key messages don't
    // change that table, so Alt+F4 has to be entered by hand before SC_CLOSE is posted.
    keys[VK_MENU] = keys[VK_F4] = 0x80;
    SetKeyboardState(keys);
    PostAndPump(dlg.m_hWnd, { { dlg.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0 } });
    EXPECT_EQ(0, dlg.m_nOk);
    EXPECT_EQ(0, dlg.m_nCancel);
    keys[VK_MENU] = keys[VK_F4] = 0;
    SetKeyboardState(keys);
    PostAndPump(dlg.m_hWnd, { { dlg.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0 } });
    PostAndPump(dlg.m_hWnd, {});   // the dialog's own cancel command is posted
    EXPECT_EQ(0, dlg.m_nOk);
    // Exactly 1: a cancel command left over from the SC_CLOSE under Alt+F4 would have arrived by
    // now and made it 2.
    EXPECT_EQ(1, dlg.m_nCancel);
    dlg.DestroyWindow();
}

// ---- suspend and session notifications ---------------------------------------

// A window of a given class that counts the messages it gets.
class CRecorder : public CWnd {
public:
    CRecorder(CQorNeloApp& app, const wchar_t* cls)
    {
        // The class must be registered before the window can be created. Subclassing then routes
        // the window's messages through WindowProc below.
        app.RegistClass(cls);
        SubclassWindow(CreateWindowExW(0, cls, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
    }
    // Takes the window away with the object, so a confirmation window from one case is not there
    // for the next.
    ~CRecorder() override { DestroyWindow(); }
    std::vector<std::pair<UINT, WPARAM>> got;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_MSG_SYSTEM_SUSPEND || message == WM_OS_SUSPEND || message == WM_STOP_AUTO_CONNECT)
            got.emplace_back(message, wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(DlgBaseTest, SuspendAndConsoleDisconnectStopWhatRuns)
{
    CQorNeloApp app;
    CRecorder main(app, L"DlgQorNeloClass");
    CTestDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_APPTEST_DIALOG));
    CQorNeloScanInfo scanInfo;
    CQorNeloQueue queue;

    enum Trigger { SUSPEND, CONSOLE_DISCONNECT };
    // The rows fix the precedence: an open confirmation window gets the message and the running
    // scan is left alone; without a connection only the auto connect is stopped, even with a queue
    // running.
    struct Case {
        const char* name;
        BOOL connected;
        bool confirmOpen;
        int queueState;   // 0 no queue, 1 running with scan info, 2 running without, 3 ended and empty
        std::vector<std::pair<UINT, WPARAM>> toConfirm, toMain;
        BOOL stop;
    } cases[] = {
        { "confirmation open", TRUE, true, 1, { { WM_MSG_SYSTEM_SUSPEND, 0 } }, {}, FALSE },
        { "scan running", TRUE, false, 1, {}, {}, TRUE },
        { "scan running, no scan info", TRUE, false, 2, {}, {}, FALSE },
        { "scan ended", TRUE, false, 3, {}, { { WM_OS_SUSPEND, 1 } }, FALSE },
        { "no queue", TRUE, false, 0, {}, { { WM_OS_SUSPEND, 1 } }, FALSE },
        { "not connected", FALSE, false, 1, {}, { { WM_STOP_AUTO_CONNECT, 0 } }, FALSE },
    };
    for (Trigger trigger : { SUSPEND, CONSOLE_DISCONNECT }) {
        for (auto& c : cases) {
            app.m_bWifiConnect = c.connected;
            // The scan info, the queue and the main recorder are shared by the cases, so each one
            // sets them anew; a stop flag left at TRUE would spoil the next row.
            scanInfo.m_bStop = FALSE;
            queue.SetIsEnd(c.queueState == 3);
            queue.SetScanInfo(c.queueState == 2 ? nullptr : &scanInfo);
            g_pRawFileQueue = c.queueState ? &queue : nullptr;
            main.got.clear();
            std::unique_ptr<CRecorder> confirm;
            if (c.confirmOpen) confirm.reset(new CRecorder(app, L"DlgScanConfirmClass"));
            if (trigger == SUSPEND)
                EXPECT_EQ(TRUE, dlg.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0));
            else
                EXPECT_EQ(TRUE, dlg.SendMessage(WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 1));
            if (confirm) {
                EXPECT_EQ(c.toConfirm, confirm->got) << c.name;
            }
            EXPECT_EQ(c.toMain, main.got) << c.name << " " << trigger;
            EXPECT_EQ(c.stop, scanInfo.m_bStop) << c.name << " " << trigger;
        }
    }
    // The global points at a local queue and must not outlive it.
    g_pRawFileQueue = nullptr;

    // Other events do nothing.
    app.m_bWifiConnect = FALSE;
    // Not connected is the telling state here: an event wrongly taken for a suspend would send
    // WM_STOP_AUTO_CONNECT to the main recorder.
    main.got.clear();
    dlg.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    dlg.SendMessage(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1);
    dlg.SendMessage(WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1);
    EXPECT_EQ(TRUE, dlg.SendMessage(WM_QUERYENDSESSION, 0, 0));
    EXPECT_TRUE(main.got.empty());

    // A posted session change passes the pre-translation and the message map:
    // it is handled once.
    PostAndPump(dlg.m_hWnd, { { dlg.m_hWnd, WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, 1 } });
    // The recorder was empty before the post, so a second handling would show as a second entry.
    EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{ { WM_STOP_AUTO_CONNECT, 0 } }), main.got);
    dlg.DestroyWindow();
}

}  // namespace
