// Start-up and shut-down of the application object in this process, with the
// scanner library's stand-in recording its calls; the crash-dump filter.
#include <gtest/gtest.h>
#include "app/QorNeloApp.h"
#include "app/DlgQorNelo.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "common/QorNeloConfig.h"
#include "app_test_util.h"

using namespace apptest;

namespace {

// Runs the application object's InitInstance and ExitInstance inside the test process and checks
// what they leave: the order of the library calls, the marker file, the global queue, the mutex,
// the log and the message boxes. InitInstance does not return while the main window is open, so
// callbacks set up beforehand act on the window and close it, and the test then calls ExitInstance
// itself. Log, settings, network state and message boxes are steered through settings of the whole
// process, which the fixture makes before each test and takes back after it. The marker lies in
// the program's own folder and is deleted on both occasions too.
class AppStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeTempFolder(L"start");
        m_record = m_dir + L"vtctl.txt";
        SetEnvironmentVariableW(L"QOR_VTCTL_RECORD", m_record.c_str());
        // A null value removes the variable. StartFailuresAreLoggedAndEndTheProgram sets it to
        // make the initialisation fail, and the other tests need it to succeed.
        SetEnvironmentVariableW(L"QOR_VTCTL_INIT_RESULT", nullptr);
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
        // The exit releases a connected scanner only with a live network, so the answer is fixed
        // here and does not depend on the computer.
        CmnSeamSetNetworkAlive(1);
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        // A settings store of the case's own: the prefix's one is changed by
        // other tests (an automatic connection turned off, for one), and
        // these cases start as on a new computer, from the defaults.
        m_store = m_dir + L"store";
        CreateDirectoryW(m_store.c_str(), nullptr);
        VtCfgSeamSetStoreFolder(m_store.c_str());
        DeleteFileW(Marker().c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"QOR_VTCTL_RECORD", nullptr);
        SetEnvironmentVariableW(L"QOR_VTCTL_INIT_RESULT", nullptr);
        CmnSeamSetNetworkAlive(-1);
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
        CmnSeamMsgBoxTestMode(FALSE);
        VtCfgSeamSetStoreFolder(nullptr);
        DeleteFileW(Marker().c_str());
    }
    static std::wstring Marker() { return ProgramFolder() + L"normalrelease.tmp"; }
    std::vector<std::string> Recorded() const { return Lines(ReadFile(m_record)); }
    std::string Log() const
    {
        wchar_t path[MAX_PATH];
        CmnGetLogFilePath(path, MAX_PATH);
        return ReadFile(path);
    }

    std::wstring m_dir, m_record, m_store;
};

// Closes the main window once it is up, after the check has run.
struct CloseMainWhenUp {
    explicit CloseMainWhenUp(std::function<void(HWND)> check)
        : driver([this, check]() {
              // Returning false has the driver ask again later, true ends it. The close is posted,
              // not sent, so the window handles it only after this callback has returned.
              HWND h = FindWindowW(L"DlgQorNeloClass", nullptr);
              if (!h || !IsWindowVisible(h)) return false;
              check(h);
              PostMessageW(h, WM_CLOSE, 0, 0);
              return true;
          })
    {
    }
    TimerDriver driver;
};

TEST_F(AppStart, RunsMainWindowThenReleasesInOrderAroundTheMarker)
{
    CQorNeloApp app;
    app.m_nThreadID = GetCurrentThreadId();
    bool sawWindow = false;
    HANDLE hGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Worker { HANDLE hGo; volatile bool sawQueue = false; } worker{ hGo };
    HANDLE hThread = nullptr;
    {
        CloseMainWhenUp closer([&](HWND hMain) {
            sawWindow = true;
            EXPECT_EQ(app.m_pDlgMain, app.m_pMainWnd);
            EXPECT_EQ(hMain, app.m_pDlgMain->m_hWnd);
            // A failed ASSERT leaves only this lambda. CloseMainWhenUp still posts the close
            // afterwards, so InitInstance returns and the test does not hang.
            ASSERT_NE(nullptr, g_pRawFileQueue);
            EXPECT_EQ(&g_csRawFileQueue, g_pRawFileQueue->GetCriticalSection());
            WNDCLASSW wc;
            for (const wchar_t* c : { L"DlgQorNeloClass", L"DlgConnectClass", L"DlgConnectProgressClass",
                                      L"DlgScanProgressMainClass", L"DlgInitProgressClass", L"DlgSetEvnSuvClass",
                                      L"DlgGetingSysInfoClass", L"DlgSystemDebugClass", L"DlgPreviewClass",
                                      L"DlgScanConfirmClass", L"DlgPreviewEditProcessClass", L"DlgSystemSetTabClass" })
                EXPECT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), c, &wc)) << Utf8(c);
            // A connected scanner, and a worker that still uses the queue.
            app.m_bWifiConnect = TRUE;
            app.m_DevInfo.dwIpAddress = 0x0100007F;
            // The thread works on worker, which lives on the test's stack, so the test has to wait
            // for the thread before it returns.
            hThread = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
                auto* w = static_cast<Worker*>(p);
                WaitForSingleObject(w->hGo, 10000);
                w->sawQueue = g_pRawFileQueue != nullptr;
                return 0;
            }, &worker, 0, nullptr);
            // The exit waits for handles added here. The test keeps its own use of the handle and
            // closes it after ExitInstance.
            app.AddQueueThread(hThread);
        });
        EXPECT_FALSE(app.InitInstance());
    }
    ASSERT_TRUE(sawWindow);
    // The worker goes on only while ExitInstance waits for it.
    TimerDriver release([&]() { SetEvent(hGo); return true; });
    // If the exit destroyed the queue before waiting for the added thread, the worker would find a
    // null pointer and sawQueue would stay false.
    app.ExitInstance();
    // Set once more in case the callback never ran; otherwise the worker would sit out its own
    // limit of 10 s.
    SetEvent(hGo);
    WaitForSingleObject(hThread, 10000);
    CloseHandle(hThread);
    CloseHandle(hGo);
    EXPECT_TRUE(worker.sawQueue);

    // The main window's automatic connection sends its first search at start.
    EXPECT_EQ((std::vector<std::string>{ "VtCtlInitializeExN", "VtCtlCancelSearchScannerExN", "VtCtlSearchScannerExN 0 0.0.0.0",
                                         "VtCtlReleaseDeviceExN mode=1 marker=1 ip=0x0100007f",
                                         "VtCtlCancelSearchScannerExN", "VtCtlUninitializeExN" }),
              Recorded());
    // The record has marker=1 at the release, and the file is gone here: the marker does not
    // outlast a completed exit.
    EXPECT_FALSE(FileExists(Marker()));
    EXPECT_EQ(nullptr, g_pRawFileQueue);
    EXPECT_EQ(0u, app.m_DevInfo.dwIpAddress);
    // After the release the model says so.
    EXPECT_FALSE(app.m_bWifiConnect);
    EXPECT_EQ(0, app.m_nConnectState);
    EXPECT_EQ(nullptr, app.m_hMutex);
    EXPECT_EQ(nullptr, app.m_pDlgMain);
    // A named mutex vanishes with its last handle, so a null result shows that the exit closed its
    // own and did not just clear m_hMutex.
    EXPECT_EQ(nullptr, OpenMutexW(SYNCHRONIZE, FALSE, L"NeloForWin"));
    EXPECT_NE(std::string::npos, Log().find("Start:CDlgQorNelo::OnInitDialog"));
}

TEST_F(AppStart, ExitWithoutNetworkSkipsTheRelease)
{
    CQorNeloApp app;
    {
        // No real connection is made. These two fields are enough to make the model look connected
        // when the exit begins.
        CloseMainWhenUp closer([&](HWND) { app.m_bWifiConnect = TRUE; app.m_DevInfo.dwState = 10; });
        app.InitInstance();
    }
    // Switched off only between start and exit, so the first search is still recorded. Compared
    // with the test before, just the VtCtlReleaseDeviceExN line is absent.
    CmnSeamSetNetworkAlive(0);
    app.ExitInstance();
    EXPECT_EQ((std::vector<std::string>{ "VtCtlInitializeExN", "VtCtlCancelSearchScannerExN", "VtCtlSearchScannerExN 0 0.0.0.0",
                                         "VtCtlCancelSearchScannerExN", "VtCtlUninitializeExN" }),
              Recorded());
    // The state goes from 10 back to 0 although no release was sent: the model is cleared either
    // way.
    EXPECT_EQ(0u, app.m_DevInfo.dwState);
    EXPECT_FALSE(FileExists(Marker()));
    EXPECT_NE(std::string::npos, Log().find("code=-1(0xFFFFFFFF) Error:CQorNeloApp::ExitInstance Network is not Alive"));
}

// Closing the program while an automatic connection's create is in flight:
// the exit waits for that one call and no other. No retry follows it, a
// scanner it reserved is released, and the single-instance mutex is held
// until then. (Before, the exit waited for ten more creates 600 ms apart.)
TEST_F(AppStart, ExitDuringAnAutomaticConnectionWaitsOnlyForTheCallInFlight)
{
    // The gate is looked up by name at run time. hold(TRUE) makes a create wait inside the
    // library, hold(FALSE) lets it go on.
    auto hold = reinterpret_cast<void (*)(BOOL)>(GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInHoldCreate"));
    ASSERT_NE(nullptr, hold);
    struct Case { const char* what; const wchar_t* result; bool reserves; };
    // The result goes into the environment: null removes the variable and the create fails, "0"
    // lets it succeed. The last field decides whether 0 or 1 release is expected after the create.
    const Case cases[] = {
        { "the scanner does not answer", nullptr, false },
        { "the create reserves the scanner", L"0", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", c.result);
        // Each case counts calls from the start of the record, so lines of the case before must
        // not remain.
        DeleteFileW(m_record.c_str());
        DEVINFO_EX dev = {};
        dev.dwSize = sizeof dev;
        dev.dwIpAddress = 0x0500A8C0;
        dev.dwState = 1;
        wcscpy(dev.szModel, L"Veltrano Ro740");
        wcscpy(dev.szScannerName, L"Scanner");
        wcscpy(dev.szPassword, L"typed");
        CQorNeloApp app;
        app.m_nThreadID = GetCurrentThreadId();
        // The gate is closed before the connection starts, or the create could be over before the
        // window is closed.
        hold(TRUE);
        bool started = false;
        {
            TimerDriver closer([&]() {
                HWND h = FindWindowW(L"DlgQorNeloClass", nullptr);
                if (!h || !IsWindowVisible(h)) return false;
                // The first call with a visible window starts the connection and asks to be called
                // again. Later calls only watch the record, and the window is closed once a
                // release line has appeared.
                if (!started) {
                    started = true;
                    EXPECT_TRUE(app.ConnectToScanner(&dev, 0));
                    return false;
                }
                // The task has given up any earlier reservation: its create waits at the gate.
                std::vector<std::string> calls = Recorded();
                // rfind with position 0 tests whether the line begins with this text, whatever
                // mode or address follows.
                if (std::find_if(calls.begin(), calls.end(), [](const std::string& l) {
                        return l.rfind("VtCtlReleaseDeviceExN", 0) == 0;
                    }) == calls.end())
                    return false;
                PostMessageW(h, WM_CLOSE, 0, 0);
                return true;
            });
            app.InitInstance();
        }
        ASSERT_TRUE(started);
        // The call in flight ends once the exit waits for it; a watchdog ends
        // an exit that waits for more.
        bool mutexHeld = false;
        // This runs while ExitInstance is waiting. It looks for the mutex before it opens the
        // gate, so mutexHeld tells whether the mutex outlived the wait for the create.
        TimerDriver release([&]() {
            HANDLE hMutex = OpenMutexW(SYNCHRONIZE, FALSE, L"NeloForWin");
            mutexHeld = hMutex != nullptr;
            // A handle left open here would keep the mutex alive, and the check after the exit
            // would still find it.
            if (hMutex) CloseHandle(hMutex);
            hold(FALSE);
            return true;
        });
        struct Watch { HANDLE hDone; void (*hold)(BOOL); volatile bool fired; } watch{
            CreateEventW(nullptr, TRUE, FALSE, nullptr), hold, false };
        // The test's thread is inside ExitInstance, so the limit needs a thread of its own. After
        // 60 s it opens the gate, which lets a stuck exit finish and the test fail on watch.fired.
        HANDLE hWatch = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
            auto* w = static_cast<Watch*>(p);
            if (WaitForSingleObject(w->hDone, 60000) == WAIT_TIMEOUT) {
                w->fired = true;
                w->hold(FALSE);
            }
            return 0;
        }, &watch, 0, nullptr);
        app.ExitInstance();
        // Ends the watchdog early. It has to be joined before watch goes out of scope, because it
        // reads and writes that struct.
        SetEvent(watch.hDone);
        WaitForSingleObject(hWatch, INFINITE);
        CloseHandle(hWatch);
        CloseHandle(watch.hDone);
        // Opens the gate even if the release callback never ran, so that no later create waits at
        // it.
        hold(FALSE);
        ASSERT_FALSE(watch.fired) << "the exit did not end within 60 s";

        std::vector<std::string> calls = Recorded();
        // Exactly one create: a retry after the failed call would make it 2.
        EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "VtCtlCreateDeviceExN"));
        auto create = std::find(calls.begin(), calls.end(), "VtCtlCreateDeviceExN");
        ASSERT_NE(calls.end(), create);
        // Counted from the create onwards, because the task also releases an earlier reservation
        // before it. With result "0" one release for this scanner must follow; without an answer
        // nothing was reserved, so none may.
        long releases = std::count_if(create, calls.end(), [](const std::string& l) {
            return l.rfind("VtCtlReleaseDeviceExN mode=1", 0) == 0 && l.find("ip=0x0500a8c0") != std::string::npos;
        });
        EXPECT_EQ(c.reserves ? 1 : 0, releases);
        EXPECT_TRUE(mutexHeld);
        EXPECT_EQ(nullptr, OpenMutexW(SYNCHRONIZE, FALSE, L"NeloForWin"));
        EXPECT_FALSE(app.m_bWifiConnect);
        EXPECT_EQ(0, app.m_nConnectState);
        EXPECT_EQ(0u, app.m_DevInfo.dwIpAddress);
        EXPECT_FALSE(app.IsConnectBusy());
        // ConnectToScanner got a pointer to dev itself, and the password typed into it must be
        // wiped there by the end.
        EXPECT_EQ(0, dev.szPassword[0]);
        EXPECT_FALSE(FileExists(Marker()));
    }
    SetEnvironmentVariableW(L"QOR_VTCTL_CREATE_RESULT", nullptr);
}

// A window of the main window's class standing for a running instance.
struct RunningInstance {
    explicit RunningInstance(CQorNeloApp& app)
    {
        // CreateWindowExW fails for an unknown class, so it is registered first, through the
        // application's own method.
        app.RegistClass(L"DlgQorNeloClass");
        hWnd = CreateWindowExW(0, L"DlgQorNeloClass", L"running", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ShowWindow(hWnd, SW_MINIMIZE);
    }
    ~RunningInstance() { DestroyWindow(hWnd); }
    HWND hWnd;
};

TEST_F(AppStart, SecondInstanceRaisesTheFirstAndEnds)
{
    // With the mutex already there, creating it again reports error 183 (ERROR_ALREADY_EXISTS),
    // the code expected in the log below.
    HANDLE hOther = CreateMutexW(nullptr, FALSE, L"NeloForWin");
    CQorNeloApp app;
    {
        RunningInstance running(app);
        ASSERT_TRUE(IsIconic(running.hWnd));
        EXPECT_FALSE(app.InitInstance());
        EXPECT_FALSE(IsIconic(running.hWnd));
    }
    app.ExitInstance();
    CloseHandle(hOther);
    // The refusal comes before the library is set up, and ExitInstance must not shut down a
    // library that this instance never initialised.
    EXPECT_TRUE(Recorded().empty());
    EXPECT_NE(std::string::npos, Log().find("code=183(0x000000B7) Error:CQorNeloApp::InitInstance instance is exists"));
}

TEST_F(AppStart, LeftoverMarkerTrustsOnlyAWindow)
{
    // Only the existence of the marker counts here: it is created empty and its handle is closed
    // at once.
    CloseHandle(CreateFileW(Marker().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    // A process on its way out still holds the mutex: the start goes on.
    HANDLE hDying = CreateMutexW(nullptr, FALSE, L"NeloForWin");
    {
        CQorNeloApp app;
        bool started = false;
        {
            CloseMainWhenUp closer([&](HWND) { started = true; });
            app.InitInstance();
        }
        app.ExitInstance();
        EXPECT_TRUE(started);
    }
    EXPECT_TRUE(FileExists(Marker()));   // only a release at exit removes it
    // With this handle closed no mutex is left, so the refusal below rests on the marker and the
    // window alone.
    CloseHandle(hDying);

    // With a window of a running instance the start is refused.
    CmnSeamMsgBoxReset();
    // The first start has recorded its calls; without them, an empty record speaks for the refused
    // start only.
    DeleteFileW(m_record.c_str());
    CQorNeloApp app;
    {
        RunningInstance running(app);
        EXPECT_FALSE(app.InitInstance());
        EXPECT_FALSE(IsIconic(running.hWnd));
    }
    app.ExitInstance();
    EXPECT_TRUE(Recorded().empty());
}

// Handed over in a global because the thread's one parameter carries the application object. It is
// read only after the thread has ended.
UINT g_initResult;
DWORD WINAPI InitOnMultithreadedApartment(LPVOID p)
{
    // The first successful call fixes the thread's apartment. A later request for a different one
    // fails, which is the failure wanted from InitInstance, so this has to come before it.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CQorNeloApp* app = static_cast<CQorNeloApp*>(p);
    g_initResult = app->InitInstance();
    app->ExitInstance();
    // Balances only the call made in this function; a refused CoInitializeEx needs no counterpart.
    CoUninitialize();
    return 0;
}

TEST_F(AppStart, StartFailuresAreLoggedAndEndTheProgram)
{
    {
        // COM refuses: this thread is in another apartment already.
        CQorNeloApp app;
        HANDLE h = CreateThread(nullptr, 0, InitOnMultithreadedApartment, &app, 0, nullptr);
        // The thread works on app, so it has to be finished before the results are read and the
        // block destroys the object.
        ASSERT_TRUE(PumpUntil(h));
        CloseHandle(h);
        EXPECT_FALSE(g_initResult);
        EXPECT_FALSE(app.m_bCoInit);
        EXPECT_NE(std::string::npos, Log().find("code=-1(0xFFFFFFFF) Error:CQorNeloApp::InitInstance m_bCoInit = FALSE"));
        // COM is the first step: when it fails, neither the library nor the queue is touched.
        EXPECT_TRUE(Recorded().empty());
        EXPECT_EQ(nullptr, g_pRawFileQueue);
    }
    {
        SetEnvironmentVariableW(L"QOR_VTCTL_INIT_RESULT", L"80004005");
        CQorNeloApp app;
        EXPECT_FALSE(app.InitInstance());
        EXPECT_FALSE(app.m_bVtCtlInit);
        // COM was initialised before the library failed. InitInstance leaves it so, and undoing it
        // falls to ExitInstance, which is therefore needed after a failed start too.
        EXPECT_TRUE(app.m_bCoInit);
        app.ExitInstance();
        EXPECT_FALSE(app.m_bCoInit);
        EXPECT_NE(std::string::npos,
                  Log().find("code=-1(0xFFFFFFFF) Error:CQorNeloApp::InitInstance m_bVtCtlInit = FALSE"));
        // Nothing of the library is released that it did not set up.
        EXPECT_EQ((std::vector<std::string>{ "VtCtlInitializeExN" }), Recorded());
        EXPECT_EQ(nullptr, g_pRawFileQueue);
    }
    EXPECT_EQ(0, CmnSeamMsgBoxGetCount());   // no box for any start failure
}

// ---- crash dump ---------------------------------------------------------------

TEST_F(AppStart, CrashFilterWritesOneDumpPerSecondAndShowsMessage)
{
    SYSTEMTIME st = {};
    // The dump's name is made from this time: 2016-03-05 14:07:09 becomes 20160305140709.
    st.wYear = 2016; st.wMonth = 3; st.wDay = 5; st.wHour = 14; st.wMinute = 7; st.wSecond = 9;
    CmnSeamUseFakeClock(1000, &st);
    std::wstring dump = ProgramFolder() + L"NeloError20160305140709.dmp";
    // The filter does not replace an existing dump, so one left by an earlier run would be taken
    // for the new one.
    DeleteFileW(dump.c_str());

    CONTEXT ctx = {};
    // Nothing is thrown. The current thread's registers and a made-up record give the filter what
    // a real crash would, and it can be called like any function.
    RtlCaptureContext(&ctx);
    EXCEPTION_RECORD rec = {};
    rec.ExceptionCode = 0xE0000001;
    EXCEPTION_POINTERS ep = { &rec, &ctx };
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, MyExptFilter(&ep));
    std::string content = ReadFile(dump);
    ASSERT_GE(content.size(), 4u);
    EXPECT_EQ("MDMP", content.substr(0, 4));

    // The same second again: the file is not replaced, the message still comes.
    HANDLE h = CreateFileW(dump.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n;
    // A short text takes the dump's place as a sign. The file is closed before the second call, so
    // that it stays unchanged by the filter's choice and not because it was locked.
    WriteFile(h, "kept", 4, &n, nullptr);
    CloseHandle(h);
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, MyExptFilter(&ep));
    EXPECT_EQ("kept", ReadFile(dump));

    ASSERT_EQ(2, CmnSeamMsgBoxGetCount());
    // Both records have to be alike: the second crash within the second writes no dump but tells
    // the user the same.
    for (int i = 0; i < 2; ++i) {
        CMN_MSGBOX_RECORD r;
        ASSERT_TRUE(CmnSeamMsgBoxGetRecord(i, &r));
        EXPECT_EQ(9158u, r.nStringId);
        EXPECT_EQ(UINT(MB_ICONEXCLAMATION | MB_SETFOREGROUND), r.uType);
        EXPECT_EQ(nullptr, r.hOwner);
        EXPECT_FALSE(r.bHelp);
        EXPECT_STREQ(L"内部エラーが発生しました。", r.szText);
    }
    DeleteFileW(dump.c_str());
    // The fake clock holds for the whole process; null ends it, so later tests do not see the year
    // 2016.
    CmnSeamSetClock(nullptr);
}

}  // namespace
