// The waiting dialog, the update check against the fake server, and the setup-run
// follow-ups, in-process with the application object.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include <thread>
#include "UpdateServer.h"
#include "UpdaterTestEnv.h"
#include "common/VtUSeams.h"
#include "updater/CNotifyDlg.h"
#include "updater/CWaitingDlg.h"
#include "updater/UpdaterUi.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/resource.h"

// Runs the updater's dialogs and its check inside the test process, against one application object
// that all the tests share. PrepareApp resets that object and points it at folders of the tests'
// own; the Check fixture then serves the lists and writes their addresses and the region to the
// registry, where the check is expected to find them. Results are read back from the object's
// fields, the recorded message boxes, the server's request log and the updater's log file. Because
// the object, the registry and the fake clock outlive a single test, each test has to put back
// what it changes.
CVeltranoUpdaterApp theApp;

namespace {

const wchar_t kKey[] = L"SOFTWARE\\Qor\\Veltrano Online Update";
const wchar_t kRegionKey[] = L"SOFTWARE\\Qor\\Veltrano Software\\Veltrano Manager";

// Cuts each character to one char, so the result is right for ASCII only; it serves to label
// failures.
std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// Creates the key if needed. The size counts the terminating zero, as REG_SZ data should, and
// KEY_WOW64_64KEY picks the 64-bit view whatever the bitness of the test program, the same view
// DeleteValue uses.
void SetValue(const wchar_t* key, const wchar_t* name, const std::wstring& value)
{
    HKEY h = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &h, nullptr);
    RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
}

// Opens the key instead of creating it, so a missing key or value is simply left alone. TearDown
// relies on this for values that a test never set.
void DeleteValue(const wchar_t* key, const wchar_t* name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &h) == ERROR_SUCCESS) {
        RegDeleteValueW(h, name);
        RegCloseKey(h);
    }
}

std::vector<VTU_MSGBOX_RECORD> Boxes()
{
    std::vector<VTU_MSGBOX_RECORD> out;
    for (int i = 0; i < VtUSeamMsgBoxGetCount(); ++i) {
        VTU_MSGBOX_RECORD r = {};
        VtUSeamMsgBoxGetRecord(i, &r);
        out.push_back(r);
    }
    return out;
}

// The application object's paths for a test: the download folder, the family folder's files.
void PrepareApp()
{
    // Has to come first: Family() is an empty string until Install has set it, and the paths below
    // are built from it.
    UpdaterTestEnv::Install();
    theApp.m_strFamilyFolder = UpdaterTestEnv::Family().c_str();
    theApp.m_strIniPath = (UpdaterTestEnv::Family() + L"\\VeltranoUpdater.ini").c_str();
    theApp.m_strHistoryPath = (UpdaterTestEnv::Family() + L"\\VTAutoUpdate.csv").c_str();
    theApp.m_strSetupIniPath = (UpdaterTestEnv::Family() + L"\\vtinst.ini").c_str();
    // ASSERT_TRUE leaves only this helper, not the calling test, and it needs a function that
    // returns void.
    ASSERT_TRUE(theApp.CreateSavePath());
    // The lists and flags would otherwise carry over from the test that ran before.
    theApp.m_arrNeedUpdate.RemoveAll();
    theApp.m_arrNeedNewInstall.RemoveAll();
    theApp.m_bUpdatesFound = theApp.m_bNewSoftFound = FALSE;
    VtUSeamMsgBoxTestMode(TRUE);
    VtUSeamMsgBoxReset();
    UpdaterRegisterWindowClass();
}

// A window on a thread of its own that counts one message.
class MessageWindow
{
public:
    // Atomic because the window's thread writes them while the test's thread reads them.
    std::atomic<int> count{0};
    std::atomic<WPARAM> lastW{0};
    std::atomic<LPARAM> lastL{0};
    MessageWindow(const wchar_t* cls, UINT message, bool visible = true, const wchar_t* title = L"") : m_message(message)
    {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Started in the constructor's body, after all members are initialized, so the null
        // initializer of m_hWnd cannot overwrite the handle the thread stores. The constructor
        // waits for the event, which is set only once the window exists, so Hwnd() is valid as
        // soon as the object is.
        m_thread = std::thread([=] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = cls;
            RegisterClassW(&wc);
            m_hWnd = CreateWindowExW(0, cls, title, WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, 50, 50, nullptr,
                                     nullptr, wc.hInstance, nullptr);
            // Messages sent during creation arrive before this line; Proc then finds no object and
            // passes them to the default procedure.
            SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            SetEvent(ready);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
            // GetMessageW returns 0 for WM_QUIT, which ends the loop. The window is destroyed here
            // because only the thread that created a window may destroy it.
            DestroyWindow(m_hWnd);
        });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
    }
    // The join has to finish before the members go: Proc uses them through the stored pointer, and
    // destroying a thread object that is still joinable terminates the program.
    ~MessageWindow()
    {
        PostMessageW(m_hWnd, WM_QUIT, 0, 0);
        m_thread.join();
    }
    HWND Hwnd() const { return m_hWnd; }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (self && m == self->m_message) {
            // The parameters are stored before the count goes up, so a reader that sees the new
            // count also sees the parameters that belong to it.
            self->lastW = w;
            self->lastL = l;
            ++self->count;
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
    UINT m_message;
    std::thread m_thread;
    HWND m_hWnd = nullptr;
};

// Asks up to 1000 times with 10 ms between, about ten seconds, and once more after the last sleep.
// It does not pump messages, so it suits conditions that another thread brings about.
template <class Pred>
bool WaitUntil(Pred pred)
{
    for (int i = 0; i < 1000; ++i) {
        if (pred())
            return true;
        Sleep(10);
    }
    return pred();
}

// ---------------------------------------------------------------- waiting dialog

std::atomic<HWND> g_raised{nullptr};

TEST(WaitingDialog, StaysAFullSecondCancelGreysAndRaises)
{
    PrepareApp();
    SYSTEMTIME st = {2026, 12, 3, 16, 7, 30, 0, 0};
    // With the fake clock, time moves only when the test advances it, and the dialog's sleeps are
    // recorded, so the one-second minimum can be checked exactly.
    VtUSeamUseFakeClock(100000, &st);
    VtUSeamResetSleeps();
    UpdaterUiContext saved = UpdaterGetUiContext();
    UpdaterUiContext ui = saved;
    // The hook is a plain function pointer, so the lambda cannot capture anything and has to leave
    // the window in a global.
    ui.pfnSetForegroundEx = [](HWND h) { g_raised = h; };
    UpdaterSetUiContext(ui);
    {
        // The inner block ends the dialog's life before the sleeps are counted, because the
        // remaining wait happens when the dialog goes away.
        CWaitingDlg waiting(nullptr);
        ASSERT_TRUE(waiting.Start());
        ASSERT_TRUE(waiting.WaitUntilReady());
        HWND hDlg = waiting.GetDialogWindow();
        ASSERT_TRUE(IsWindowVisible(hDlg));
        wchar_t cls[64] = {};
        GetClassNameW(hDlg, cls, 64);
        EXPECT_STREQ(UPDATER_WINDOW_CLASS, cls);
        waiting.StartMarquee();
        EXPECT_TRUE(GetWindowLongPtrW(GetDlgItem(hDlg, IDC_WAITING_PROGRESS), GWL_STYLE) & PBS_MARQUEE);

        PostMessageW(hDlg, WM_UPDATER_RAISE, 0, 0);
        // The dialog handles posted messages on its own thread, so the effect has to be waited for
        // instead of being checked at once.
        EXPECT_TRUE(WaitUntil([&] { return g_raised.load() == hDlg; }));

        PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
        EXPECT_TRUE(WaitUntil([&] { return waiting.IsCancelled() == 1; }));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hDlg, IDCANCEL)));
        EXPECT_TRUE(IsWindowVisible(hDlg));   // stays until the check's next checkpoint

        waiting.StopMarquee();
        EXPECT_FALSE(GetWindowLongPtrW(GetDlgItem(hDlg, IDC_WAITING_PROGRESS), GWL_STYLE) & PBS_MARQUEE);
        VtUSeamAdvanceFakeClock(200);   // the check took 200 ms
    }
    ASSERT_EQ(1, VtUSeamGetSleepCount());
    // Of the full second 200 ms have passed on the fake clock, which leaves 1000 - 200 = 800.
    EXPECT_EQ(800u, VtUSeamGetSleep(0));
    UpdaterSetUiContext(saved);
    VtUSeamUseRealClock();
}

TEST(WaitingDialog, AFailedCreationIsReportedAtOnce)
{
    PrepareApp();
    // Without its window class the dialog cannot be created. Unregistering fails while a window of
    // the class still exists, so no earlier test may leave one open.
    ASSERT_TRUE(UnregisterClassW(UPDATER_WINDOW_CLASS, GetModuleHandleW(nullptr)));
    {
        CWaitingDlg waiting(nullptr);
        // Starting succeeds even so; the failure shows only in WaitUntilReady, which must return
        // instead of waiting for a window that never comes.
        ASSERT_TRUE(waiting.Start());
        EXPECT_FALSE(waiting.WaitUntilReady());
        EXPECT_EQ(nullptr, waiting.GetDialogWindow());
        EXPECT_EQ(nullptr, waiting.GetDialogWnd());
        // Calls on a dialog without a window must do nothing, since the check may still make them.
        waiting.StartMarquee();
        waiting.StopMarquee();
        EXPECT_EQ(0, waiting.IsCancelled());
    }
    // Later tests need the class again.
    EXPECT_TRUE(UpdaterRegisterWindowClass());
}

// ---------------------------------------------------------------- the check

const char kEmptyUpdates[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<veltrano></veltrano>\r\n";
const char kEmptyNewSoft[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<veltrano><return_info code=\"OK01-0002\">OK</return_info>"
    "<license lang=\"en\">https://localhost/l.rtf</license><license>https://localhost/l.rtf</license></veltrano>\r\n";
// Not well-formed: the item element is never closed, so the download succeeds and the parsing
// fails.
const char kBroken[] = "<?xml version=\"1.0\"?><veltrano><item><id>x</id></veltrano>";

// Gives each test served lists and the region setting 1, and removes the registry entries
// afterwards. A skip in SetUp keeps the test's body from running, but TearDown still runs, so it
// must cope with entries that were never written.
class Check : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!UpdateServer::Available())
            GTEST_SKIP() << "the fake update server is not running";
        PrepareApp();
        ASSERT_TRUE(UpdateServer::Serve(L"c/updates.xml", kEmptyUpdates));
        ASSERT_TRUE(UpdateServer::Serve(L"c/newsoft.xml", kEmptyNewSoft));
        ASSERT_TRUE(UpdateServer::Serve(L"c/broken.xml", kBroken));
        // One byte more than 16 MiB, 16,777,217 in all, for the cases that expect a list to be
        // refused as too large.
        ASSERT_TRUE(UpdateServer::Serve(L"c/huge.xml", std::string(16 * 1024 * 1024 + 1, ' ')));
        Region(1);
    }
    void TearDown() override
    {
        DeleteValue(kKey, L"URL");
        DeleteValue(kKey, L"URL_WW");
        DeleteValue(kKey, L"URL_INST");
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kRegionKey, KEY_WOW64_64KEY, 0);
        VtUSeamUseRealClock();
    }
    // 0 Japan, 1 the rest of the world (the driver's setting).
    void Region(int location)
    {
        std::wstring folder = UpdaterTestEnv::Family() + L"\\driver";
        CreateDirectoryW(folder.c_str(), nullptr);
        WritePrivateProfileStringW(L"CONFIG_C", L"Location", std::to_wstring(location).c_str(),
                                   (folder + L"\\QorVtMon.ini").c_str());
        // The registry's Path leads to the folder whose ini file holds the location, so both have
        // to be written for the region to be found.
        SetValue(kRegionKey, L"Version", L"1.0.0.0");
        SetValue(kRegionKey, L"Path", folder);
    }
    void Addresses(const std::wstring& updates, const std::wstring& newsoft)
    {
        // Both names get the same address, so the update list comes from the same place whatever
        // the region. An empty string removes the value, which stands for an address that is not
        // configured.
        for (const wchar_t* name : {L"URL", L"URL_WW"}) {
            if (updates.empty())
                DeleteValue(kKey, name);
            else
                SetValue(kKey, name, updates);
        }
        if (newsoft.empty())
            DeleteValue(kKey, L"URL_INST");
        else
            SetValue(kKey, L"URL_INST", newsoft);
    }
};

TEST_F(Check, OneMessageForWhatFailedFirst)
{
    const std::wstring ok1 = UpdateServer::Url("HTTPS", L"/c/updates.xml");
    const std::wstring ok2 = UpdateServer::Url("HTTPS", L"/c/newsoft.xml");
    // Used for either list although the path names updates.xml: only the 404 status matters.
    const std::wstring down = UpdateServer::Url("HTTPS", L"/f/status=404/c/updates.xml");
    const std::wstring html = UpdateServer::Url("HTTPS", L"/f/html/c/updates.xml");
    const std::wstring broken = UpdateServer::Url("HTTPS", L"/c/broken.xml");
    const std::wstring huge = UpdateServer::Url("HTTPS", L"/c/huge.xml");
    // r1 and r2 are the separate results of the update list and the new-software list, while box
    // and help describe the single message. A failed download outranks a list that cannot be
    // parsed: with broken updates (1044) and unreachable new software (1041) the message is 1007
    // with help 1041. When both fail in the same way, the update list's help number is shown, as
    // with 1040 and 1041.
    struct {
        const char* name;
        std::wstring updates, newsoft;
        bool blockDate;     // the last-check date cannot be written
        UINT box;           // the one message (0: none)
        DWORD help;
        BOOL result;
        int r1, r2;
    } cases[] = {
        {"both empty", ok1, ok2, false, 0, 0, TRUE, 0, 0},
        {"update list 404", down, ok2, false, 1007, 1040, FALSE, 1040, 0},
        {"update list is HTML", html, ok2, false, 1007, 1040, FALSE, 1040, 0},
        {"new software 404", ok1, down, false, 1007, 1041, FALSE, 0, 1041},
        {"new software broken", ok1, broken, false, 1017, 1045, FALSE, 0, 1045},
        {"both too large", huge, huge, false, 1013, 1038, FALSE, 1038, 1039},
        {"update list broken", broken, ok2, false, 1017, 1044, FALSE, 1044, 0},
        {"new software too large", ok1, huge, false, 1013, 1039, FALSE, 0, 1039},
        {"both unreachable", down, down, false, 1007, 1040, FALSE, 1040, 1041},
        {"broken updates, unreachable new software", broken, down, false, 1007, 1041, FALSE, 1044, 1041},
        {"date not written", ok1, ok2, true, 1018, 1018, FALSE, 1018, 0},
        {"no update address", L"", ok2, false, 1016, 1016, FALSE, 1042, -1},
        {"plain http update address", UpdateServer::Url("HTTP", L"/c/updates.xml"), ok2, false, 1016, 1016, FALSE, 1042, -1},
        {"no new-software address", ok1, L"", false, 1016, 1016, FALSE, 0, 1043},
        {"plain http new-software address", ok1, UpdateServer::Url("HTTP", L"/c/newsoft.xml"), false, 1016, 1016, FALSE, 0, 1043},
    };
    CWaitingDlg waiting(nullptr);
    ASSERT_TRUE(waiting.Start());
    ASSERT_TRUE(waiting.WaitUntilReady());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Addresses(c.updates, c.newsoft);
        std::wstring ini = UpdaterTestEnv::Family() + L"\\VeltranoUpdater.ini";
        if (c.blockDate) {
            // A folder with the ini file's name makes writing the date fail, whatever rights the
            // test runs with.
            DeleteFileW(ini.c_str());
            CreateDirectoryW(ini.c_str(), nullptr);
        }
        VtUSeamMsgBoxReset();
        // A value the check does not produce in these cases: where -1 is still there afterwards,
        // the new-software check was never reached.
        theApp.m_nNewSoftCheckResult = -1;
        // Marks where this case begins in the log, which keeps growing over all the cases.
        size_t before = UpdateServer::Requests().size();
        EXPECT_EQ(c.result, theApp.CheckUpdateAndNew(&waiting, TRUE));
        EXPECT_EQ(c.r1, theApp.m_nUpdateCheckResult);
        EXPECT_EQ(c.r2, theApp.m_nNewSoftCheckResult);
        auto boxes = Boxes();
        // Fatal on a mismatch, because boxes[0] is read next.
        ASSERT_EQ(c.box ? 1u : 0u, boxes.size());
        if (c.box) {
            EXPECT_EQ(c.box, boxes[0].nTextId);
            EXPECT_EQ(c.help, boxes[0].dwContextHelpId);
            EXPECT_EQ(static_cast<UINT>(IDS_UPDATER_TITLE), boxes[0].nCaptionId);
            EXPECT_EQ(static_cast<UINT>(MB_ICONHAND | MB_SETFOREGROUND), boxes[0].uType);
            EXPECT_EQ(waiting.GetDialogWindow(), boxes[0].hOwner);
        }
        // The flag is cleared by a check that succeeds and stays set after one that fails.
        EXPECT_EQ(c.result ? FALSE : TRUE, theApp.m_bCheckRunning);
        EXPECT_EQ(0, theApp.m_arrNeedUpdate.GetSize());
        // Without an address nothing is posted.
        if (c.r2 == -1 || c.r2 == 1043) {
            // The server logs a request only when its answer is done, so a stray one needs a
            // moment to appear.
            Sleep(100);
            for (size_t i = before; i < UpdateServer::Requests().size(); ++i)
                EXPECT_NE("POST", UpdateServer::Requests()[i].method);
        }
        if (c.blockDate) {
            RemoveDirectoryW(ini.c_str());
            // The ini file was deleted to make room for the folder, so its log level has to be
            // written again for the later cases.
            WritePrivateProfileStringW(L"INFO", L"LogLevel", L"3", ini.c_str());
        }
    }
}

// With messages turned off one list is enough: {down, ok2} and {ok1, down} both succeed and only
// {down, down} fails. A missing update address still fails the check, even though the other list
// is good.
TEST_F(Check, WithoutErrorsShownAnyGoodListSucceedsSilently)
{
    const std::wstring ok1 = UpdateServer::Url("HTTPS", L"/c/updates.xml");
    const std::wstring ok2 = UpdateServer::Url("HTTPS", L"/c/newsoft.xml");
    const std::wstring down = UpdateServer::Url("HTTPS", L"/f/status=500/c/updates.xml");
    struct { std::wstring u, n; BOOL result; } cases[] = {
        {ok1, ok2, TRUE}, {down, ok2, TRUE}, {ok1, down, TRUE}, {down, down, FALSE}, {L"", ok2, FALSE},
    };
    for (const auto& c : cases) {
        Addresses(c.u, c.n);
        VtUSeamMsgBoxReset();
        EXPECT_EQ(c.result, theApp.CheckUpdateAndNew(nullptr, FALSE));
        EXPECT_EQ(0, VtUSeamMsgBoxGetCount());
    }
}

TEST_F(Check, TheRequestCarriesTheRegionAndTheDateIsUtc)
{
    // The query text marks this test's requests, so RequestsFor does not count those of other
    // tests.
    Addresses(UpdateServer::Url("HTTPS", L"/c/updates.xml"), UpdateServer::Url("HTTPS", L"/c/newsoft.xml?region"));
    // Takes the place of the settings program's window; the count below shows that each check
    // notifies it once.
    MessageWindow settings(VTU_SETTING_WND_CLASS, WM_USER + 111);
    // Clocks in Europe move forward at 01:00 UTC on this date, so a conversion to or from local
    // time would shift the 01:30:05 expected below.
    SYSTEMTIME st = {2026, 3, 0, 29, 1, 30, 5, 0};   // a night of the spring change in Europe
    VtUSeamUseFakeClock(5000, &st);
    struct { int location; const char* body; } cases[] = {{0, "OS=Win&SETUPTYPE=JP"}, {1, "OS=Win&SETUPTYPE=WW"}};
    int n = 0;
    for (const auto& c : cases) {
        Region(c.location);
        EXPECT_TRUE(theApp.CheckUpdateAndNew(nullptr, TRUE));
        // The log keeps the earlier rounds' requests, so round n waits for n of them, and the
        // newest is the one to look at.
        auto posts = UpdateServer::WaitFor("newsoft.xml?region", static_cast<size_t>(++n));
        ASSERT_EQ(static_cast<size_t>(n), posts.size());
        EXPECT_EQ(c.body, posts.back().body);
        wchar_t date[64] = {};
        GetPrivateProfileStringW(L"INFO", L"FinalCheckDate", L"", date, 64, theApp.m_strIniPath);
        EXPECT_STREQ(L"2026/03/29 01:30:05", date);
        EXPECT_EQ(n, settings.count.load());
    }
}

TEST_F(Check, OldDownloadsGoExceptLogsAndACancelFetchesNothing)
{
    Addresses(UpdateServer::Url("HTTPS", L"/c/updates.xml?clean"), UpdateServer::Url("HTTPS", L"/c/newsoft.xml?clean"));
    std::wstring save = theApp.GetSavePath().GetString();
    // Three spellings of the log extension, two other files and a name without a dot, which has no
    // extension to compare.
    const wchar_t* names[] = {L"a.log", L"B.LOG", L"c.Log", L"Setup_01.exe", L"list.xml", L"noext"};
    for (const wchar_t* n : names)
        {
            HANDLE h = CreateFileW((save + n).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            CloseHandle(h);
        }
    CreateDirectoryW((save + L"sub").c_str(), nullptr);

    // Cancelled before the check: the clean-up stops at once, no list is fetched, no message.
    {
        CWaitingDlg waiting(nullptr);
        ASSERT_TRUE(waiting.Start());
        ASSERT_TRUE(waiting.WaitUntilReady());
        HWND hDlg = waiting.GetDialogWindow();
        PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
        ASSERT_TRUE(WaitUntil([&] { return waiting.IsCancelled() == 1; }));
        EXPECT_FALSE(theApp.CheckUpdateAndNew(&waiting, TRUE));
        // 999 is the result of a cancelled check.
        EXPECT_EQ(999, theApp.m_nUpdateCheckResult);
        EXPECT_EQ(0, VtUSeamMsgBoxGetCount());
        Sleep(100);
        EXPECT_TRUE(UpdateServer::RequestsFor("clean").empty());
        EXPECT_TRUE(UpdaterTestEnv::HasLine(L"Error:CVeltranoUpdaterApp::DeleteTempFile: delete file is canceled. "));
    }
    EXPECT_TRUE(theApp.CheckUpdateAndNew(nullptr, TRUE));
    for (const wchar_t* n : names) {
        // wcsrchr returns null for a name without a dot; the empty string then stands in, does not
        // match, and the file is expected to be gone.
        bool isLog = _wcsicmp(wcsrchr(n, L'.') ? wcsrchr(n, L'.') : L"", L".log") == 0;
        EXPECT_EQ(isLog, FileExists(save + n)) << Narrow(n);
    }
    // The clean-up removes files only, so the folder has to survive it.
    EXPECT_TRUE(FileExists(save + L"sub"));
    RemoveDirectoryW((save + L"sub").c_str());
}

}  // namespace

namespace {

// Every control inside the client area, none overlapping another, texts not cut.
void CheckGeometry(HWND hDlg)
{
    RECT client;
    GetClientRect(hDlg, &client);
    std::vector<std::pair<HWND, RECT>> children;
    for (HWND h = GetWindow(hDlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        RECT rc;
        GetWindowRect(h, &rc);
        // Converts both corners from screen to dialog coordinates, to match the client rectangle.
        MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
        EXPECT_TRUE(rc.left >= client.left && rc.top >= client.top && rc.right <= client.right && rc.bottom <= client.bottom)
            << GetDlgCtrlID(h);
        // Compares each control with those already visited, so every pair is checked once.
        // Rectangles that merely touch do not count as overlapping.
        for (const auto& other : children) {
            RECT both;
            EXPECT_FALSE(IntersectRect(&both, &rc, &other.second)) << GetDlgCtrlID(h) << " and " << GetDlgCtrlID(other.first);
        }
        wchar_t text[512] = {};
        GetWindowTextW(h, text, 512);
        if (text[0]) {
            HDC dc = GetDC(h);
            // The text has to be measured in the control's own font, not in the default one of the
            // device context.
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(h, WM_GETFONT, 0, 0)));
            // The width is fixed and DT_CALCRECT extends the height as lines wrap. The right edge
            // grows only when a single word is wider than the control, which the second comparison
            // catches.
            RECT need = {0, 0, rc.right - rc.left, 0};
            DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK);
            SelectObject(dc, old);
            ReleaseDC(h, dc);
            EXPECT_LE(need.bottom, rc.bottom - rc.top) << GetDlgCtrlID(h);
            EXPECT_LE(need.right, rc.right - rc.left) << GetDlgCtrlID(h);
        }
        children.push_back({h, rc});
    }
    // Without children the loop would check nothing and the test would pass for no reason.
    EXPECT_FALSE(children.empty());
}

TEST(UpdaterDialogs, WaitingDialogAndProxyNoticeFitTheirControls)
{
    PrepareApp();
    {
        CWaitingDlg waiting(theApp.m_hFontUI);
        ASSERT_TRUE(waiting.Start());
        ASSERT_TRUE(waiting.WaitUntilReady());
        CheckGeometry(waiting.GetDialogWindow());
    }
    CNotifyDlg notice;
    ASSERT_TRUE(notice.Create(IDD_NOTIFY_DIALOG, nullptr));
    CheckGeometry(notice.m_hWnd);
    RECT rc, work;
    GetWindowRect(notice.m_hWnd, &rc);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The notice sits in the lower right corner of the work area, clear of the taskbar; both
    // rectangles are in screen coordinates.
    EXPECT_EQ(work.right, rc.right);
    EXPECT_EQ(work.bottom, rc.bottom);
    // Without a system menu.
    EXPECT_FALSE(GetWindowLongPtrW(notice.m_hWnd, GWL_STYLE) & WS_SYSMENU);
}

}  // namespace
