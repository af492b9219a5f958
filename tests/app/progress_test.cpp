// The progress dialogs: the wait picture's frames, the end message of the
// init progress dialog and where it goes, and the placement over the parent.
#include <gtest/gtest.h>
#include <thread>
#include "ui/DlgConnectProgress.h"
#include "ui/DlgInitProgress.h"
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "app_test_util.h"

using namespace apptest;

namespace {


// The wait picture beside the program is exchanged for one test and put back.
struct PictureScope {
    // A null source leaves the program's folder without a picture, which is how the "missing" case
    // is made.
    explicit PictureScope(const wchar_t* source)
    {
        m_path = ProgramFolder() + L"ico_wait.gif";
        m_saved = m_path + L".saved";
        // The real picture is moved aside, so the copy on the next line can't overwrite it. A
        // leftover saved file of the same name is replaced.
        MoveFileExW(m_path.c_str(), m_saved.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (source) CopyFileW(source, m_path.c_str(), FALSE);
    }
    ~PictureScope()
    {
        // Deleting first matters when no saved picture exists: the move then does nothing, and the
        // test's copy would otherwise stay behind.
        DeleteFileW(m_path.c_str());
        MoveFileExW(m_saved.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    std::wstring m_path, m_saved;
};

TEST(WaitPicture, FramesAdvanceWithTheTimerAndWrapAround)
{
    CQorNeloApp app;
    app.RegistClass(L"DlgConnectProgressClass");
    std::wstring twelve = ProgramFolder() + L"ico_wait_12frame.gif";
    std::wstring one = ProgramFolder() + L"ico_wait_1frame.gif";
    // The last two columns are the frame expected after 12 and 13 ticks. With 12 frames, tick 11
    // shows frame 11, tick 12 wraps to 0 and tick 13 gives 1. With one frame or none the index
    // stays 0.
    struct { const char* name; const wchar_t* source; int frames; int after12; int after13; } cases[] = {
        { "12 frames", twelve.c_str(), 12, 0, 1 },
        { "1 frame", one.c_str(), 1, 0, 0 },
        { "missing", nullptr, 0, 0, 0 },
    };
    for (auto& c : cases) {
        // The picture must be in place before Create, because the frame count is checked right
        // after it.
        PictureScope scope(c.source);
        CDlgConnectProgress dlg;
        ASSERT_TRUE(dlg.Create(IDD_CONNECT_PROGRESS));
        EXPECT_EQ(c.frames, dlg.m_wait.m_nFrameCount) << c.name;
        // A missing picture leaves no image list to ask, so its count is taken as 0.
        EXPECT_EQ(c.frames, dlg.m_wait.m_imgWait.GetSafeHandle() ? dlg.m_wait.m_imgWait.GetImageCount() : 0) << c.name;
        EXPECT_EQ(0, dlg.m_wait.m_nFrame);
        for (int i = 1; i <= 13; ++i) {
            // Ticks are posted by hand and pumped one at a time, so the frame can be read after an
            // exact number of them.
            dlg.PostMessage(WM_TIMER, CWaitAnimation::TIMER_ID);
            PumpPending();
            if (i == 11 && c.frames == 12) EXPECT_EQ(11, dlg.m_wait.m_nFrame);
            if (i == 12) EXPECT_EQ(c.after12, dlg.m_wait.m_nFrame) << c.name;
        }
        EXPECT_EQ(c.after13, dlg.m_wait.m_nFrame) << c.name;
        // The timer is expected to run even when there is no picture to animate.
        EXPECT_NE(0, dlg.m_wait.m_nTimerId);
        dlg.DestroyWindow();
    }
}

TEST(ConnectProgress, CentredOverItsMovedParent)
{
    CQorNeloApp app;
    app.RegistClass(L"DlgConnectProgressClass");
    HWND hParent = CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    CWnd parent;
    parent.Attach(hParent);
    // The parent is moved after its creation, so the dialog has to use its present position and
    // not the one it was created with.
    SetWindowPos(hParent, nullptr, 333, 222, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CDlgConnectProgress dlg;
    ASSERT_TRUE(dlg.Create(IDD_CONNECT_PROGRESS, &parent));
    dlg.ShowWindow(SW_SHOW);
    RECT rp, rd;
    GetWindowRect(hParent, &rp);
    dlg.GetWindowRect(&rd);
    // Half of the spare width is added to the parent's left edge: a dialog 300 wide would start at
    // 333 + (600 - 300) / 2 = 483.
    EXPECT_EQ(rp.left + (600 - (rd.right - rd.left)) / 2, rd.left);
    EXPECT_EQ(rp.top + (400 - (rd.bottom - rd.top)) / 2, rd.top);
    dlg.DestroyWindow();
    // The handle is taken out of the wrapper first, so that the wrapper no longer holds it when
    // the window is destroyed.
    parent.Detach();
    DestroyWindow(hParent);
}

// Windows of the settings and preview classes that keep what they get.
class CWaiting : public CWnd {
public:
    CWaiting(CQorNeloApp& app, const wchar_t* cls)
    {
        app.RegistClass(cls);
        // The class must be registered before this call. Subclassing then leads the window's
        // messages through WindowProc below.
        SubclassWindow(CreateWindowExW(0, cls, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr),
                                       nullptr));
    }
    ~CWaiting() override { DestroyWindow(); }
    struct Got { UINT msg; WPARAM w; LPARAM l; };
    std::vector<Got> got;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Only the two forwarded messages are kept, since the window also gets ordinary ones that
        // would spoil the counts.
        if (message == WM_MSG_SHOW_SETTINGS_MSG || message == WM_MSG_PREVIEW_SAVE_END) got.push_back({ message, wParam, lParam });
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct EndTask { WPARAM result; LPARAM kind; };

// Posts the end message at once, before the dialog could have done anything.
UINT PostEndAtOnce(LPVOID p)
{
    EndTask* t = static_cast<EndTask*>(p);
    // Finding the dialog by its class is enough while one is open. The test with two dialogs uses
    // window slots instead.
    HWND h = FindWindowW(L"DlgInitProgressClass", nullptr);
    // Without the check, a null handle would post the message to this thread's own queue.
    if (h) PostMessageW(h, WM_MSG_PROGRESS_END, t->result, t->kind);
    return 0;
}

TEST(InitProgress, EndMessageGoesWhereItsKindSays)
{
    std::wstring dir = MakeTempFolder(L"progress");
    CmnSeamSetLogFolder(dir.c_str());
    // The detailed log is needed because a reconnect is recognised by its line in the log.
    CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
    CQorNeloApp app;
    app.RegistClass(L"DlgInitProgressClass");
    CDlgQorNelo mainObject;   // the main window object, without its window
    app.m_pDlgMain = &mainObject;
    CWaiting settings(app, L"DlgSystemSetTabClass");
    CWaiting preview(app, L"DlgPreviewClass");
    // In these cases kinds 0, 1, 2, 98 and 99 reach the settings window unchanged, and of them 1
    // and 2 also reconnect. Kind 3 reaches the preview with an inverted flag: result 1 gives 0,
    // result 0 gives 1. Kind 7 reaches neither.
    struct { LPARAM kind; WPARAM result; bool toSettings; bool toPreview; LPARAM previewL; bool reconnect; } cases[] = {
        { 0, 1, true, false, 0, false },  { 1, 0, true, false, 0, true },  { 98, 0, true, false, 0, false },
        { 2, 5, true, false, 0, true },   { 99, 5, true, false, 0, false }, { 3, 1, false, true, 0, false },
        { 3, 0, false, true, 1, false },  { 7, 1, false, false, 0, false },
    };
    auto logCount = [&]() {
        wchar_t path[MAX_PATH];
        CmnGetLogFilePath(path, MAX_PATH);
        std::string s = ReadFile(path);
        size_t n = 0;
        for (size_t p = s.find("Start:CDlgQorNelo::BeginAutoConnect"); p != std::string::npos;
             p = s.find("Start:CDlgQorNelo::BeginAutoConnect", p + 1))
            ++n;
        return n;
    };
    for (auto& c : cases) {
        settings.got.clear();
        preview.got.clear();
        // The log grows through all cases, so only the difference from this count tells whether
        // this case reconnected.
        size_t before = logCount();
        EndTask task = { c.result, c.kind };
        CDlgInitProgress dlg(nullptr);
        dlg.m_strStatus.LoadString(IDS_UPDATING);
        dlg.SetWorker(&PostEndAtOnce, &task);
        EXPECT_EQ(IDOK, dlg.DoModal()) << c.kind;
        // This stops the test on a wrong count, because the checks below read the first element.
        ASSERT_EQ(c.toSettings ? 1u : 0u, settings.got.size()) << c.kind;
        if (c.toSettings) {
            EXPECT_EQ(c.result, settings.got[0].w);
            EXPECT_EQ(c.kind, settings.got[0].l);
        }
        ASSERT_EQ(c.toPreview ? 1u : 0u, preview.got.size()) << c.kind;
        if (c.toPreview) {
            EXPECT_EQ(c.result, preview.got[0].w);
            EXPECT_EQ(c.previewL, preview.got[0].l);
        }
        EXPECT_EQ(c.reconnect ? before + 1 : before, logCount()) << c.kind;
    }
    // mainObject is destroyed before app, so the pointer is cleared while both still exist.
    app.m_pDlgMain = nullptr;
    CmnSeamSetLogFolder(nullptr);
    CmnSeamSetLogLevel(0);
}

}  // namespace

namespace {

// Two progress windows open at once, one on another thread: each ends on
// the end message of its own task and the other stays open meanwhile.
struct OwnTask {
    HWND hWnd = nullptr;           // the dialog's window, written before the task starts
    HANDLE hStarted = nullptr;     // set when the task runs
    HANDLE hGo = nullptr;          // the task ends its dialog when this is set
    HANDLE hBefore = nullptr;      // set it first (null: none)
    HANDLE hWaitFor = nullptr;     // and wait for this (null: none)
    bool otherOpen = false;        // the other dialog still existed when this one ended (it may not be shown yet)
    // This points to the other task's slot and not to a copy of its handle, because the slot is
    // still empty when the two are linked.
    HWND* phOther = nullptr;
};

UINT EndOwnDialog(LPVOID p)
{
    OwnTask* t = static_cast<OwnTask*>(p);
    SetEvent(t->hStarted);
    // The waits are limited to 30 seconds, so a lost signal shows up as a failed check and not as
    // an endless wait.
    if (t->hGo) WaitForSingleObject(t->hGo, 30000);
    if (t->hBefore) SetEvent(t->hBefore);
    if (t->hWaitFor) WaitForSingleObject(t->hWaitFor, 30000);
    // This is written before the end message is posted, so the value is there once DoModal has
    // returned because of that message.
    t->otherOpen = t->phOther && *t->phOther && IsWindow(*t->phOther);
    // Kind 7 goes to neither the settings nor the preview window, so this test needs no such
    // windows.
    PostMessageW(t->hWnd, WM_MSG_PROGRESS_END, 1, 7);
    return 0;
}

}  // namespace

TEST(InitProgress, TwoWindowsAtOnceEachEndOnTheirOwnEndMessage)
{
    CQorNeloApp app;
    app.RegistClass(L"DlgInitProgressClass");
    for (const bool firstEndsFirst : {true, false}) {
        SCOPED_TRACE(firstEndsFirst ? "the first ends first" : "the second ends first");
        OwnTask first, second;
        // The events are manual-reset: one that is set early stays set for a later wait.
        for (OwnTask* t : {&first, &second}) t->hStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE hFirstGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE hSecondGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE hSecondDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        first.phOther = &second.hWnd;
        second.phOther = &first.hWnd;
        second.hGo = hSecondGo;
        INT_PTR secondResult = -1;
        std::thread other([&] {
            CDlgInitProgress dlg(nullptr);
            dlg.m_strStatus.LoadString(IDS_UPDATING);
            dlg.SetWindowSlot(&second.hWnd);
            dlg.SetWorker(&EndOwnDialog, &second);
            secondResult = dlg.DoModal();
            SetEvent(hSecondDone);
        });
        // Once the second task has started, its window handle is in the slot, and the first task
        // can look at it.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second.hStarted, 30000));
        if (firstEndsFirst) {
            // The first ends while the second waits.
        } else {
            // The first lets the second end, then waits for it to be gone.
            first.hBefore = hSecondGo;
            first.hWaitFor = hSecondDone;
        }
        first.hGo = hFirstGo;
        // This is set before the first dialog opens, so its task doesn't stop at hGo. In the
        // second round it goes on to release the other task and waits until that dialog's DoModal
        // has returned.
        SetEvent(hFirstGo);
        CDlgInitProgress dlg(nullptr);
        dlg.m_strStatus.LoadString(IDS_UPDATING);
        dlg.SetWindowSlot(&first.hWnd);
        dlg.SetWorker(&EndOwnDialog, &first);
        EXPECT_EQ(IDOK, dlg.DoModal());
        if (firstEndsFirst) {
            EXPECT_TRUE(first.otherOpen);
            // The second task is still waiting for hSecondGo here, so its dialog must be visible.
            // Only the next lines release it.
            EXPECT_TRUE(IsWindowVisible(second.hWnd));
            SetEvent(hSecondGo);
        } else {
            EXPECT_TRUE(second.otherOpen);
            EXPECT_FALSE(first.otherOpen);
        }
        // The result is written by the other thread and may be read only after the join, which
        // also has to come before the events are closed.
        other.join();
        EXPECT_EQ(IDOK, secondResult);
        EXPECT_NE(first.hWnd, second.hWnd);
        for (HANDLE h : {first.hStarted, second.hStarted, hFirstGo, hSecondGo, hSecondDone}) CloseHandle(h);
    }
}
