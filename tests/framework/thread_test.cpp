// Worker threads and locks.
#include <gtest/gtest.h>
#include "framework/CCriticalSection.h"
#include "framework/CWinThread.h"
#include <malloc.h>
#include <atomic>
#include "framework/CThreadSlot.h"
#include "framework/CMenu.h"
#include "framework/CWnd.h"
#include "framework/Gdi.h"

namespace {
struct Shared
{
    CCriticalSection cs;
    long nCounter = 0;
    int nPriority = 0;
    HANDLE hDone = nullptr;
};

UINT CountUnderLock(LPVOID p)
{
    Shared* s = static_cast<Shared*>(p);
    for (int i = 0; i < 20000; ++i) {
        CSingleLock lock(&s->cs, TRUE);
        long v = s->nCounter;
        if ((i & 1023) == 0)
            Sleep(0);
        s->nCounter = v + 1;
    }
    return 7;
}

UINT ReportPriority(LPVOID p)
{
    Shared* s = static_cast<Shared*>(p);
    s->nPriority = GetThreadPriority(GetCurrentThread());
    SetEvent(s->hDone);
    return 0;
}
}  // namespace

TEST(AfxBeginThread, SuspendedWorkerWithoutAutoDeleteCanBeJoined)
{
    Shared s;
    CWinThread* t[2];
    for (auto& p : t) {
        p = AfxBeginThread(CountUnderLock, &s, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        ASSERT_NE(nullptr, p);
        ASSERT_NE(nullptr, p->m_hThread);
        p->m_bAutoDelete = FALSE;
        p->ResumeThread();
    }
    HANDLE h[2] = {t[0]->m_hThread, t[1]->m_hThread};
    ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, h, TRUE, 30000));
    DWORD code = 0;
    GetExitCodeThread(t[0]->m_hThread, &code);
    EXPECT_EQ(7u, code);
    EXPECT_EQ(40000, s.nCounter);
    delete t[0];
    delete t[1];
}

TEST(AfxBeginThread, AutoDeleteWorkerRunsAtTheGivenPriority)
{
    Shared s;
    s.hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, AfxBeginThread(ReportPriority, &s, THREAD_PRIORITY_LOWEST));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s.hDone, 30000));
    EXPECT_EQ(THREAD_PRIORITY_LOWEST, s.nPriority);
    CloseHandle(s.hDone);
}

TEST(CSingleLock, UnlocksAtScopeEndAndReportsState)
{
    CCriticalSection cs;
    {
        CSingleLock lock(&cs);
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_TRUE(lock.Lock());
        EXPECT_TRUE(lock.IsLocked());
    }
    // Another thread can take it now.
    struct Ctx { CCriticalSection* cs; BOOL got; } ctx{&cs, FALSE};
    HANDLE h = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
        Ctx* c = static_cast<Ctx*>(p);
        c->got = TryEnterCriticalSection(&c->cs->m_sect);
        if (c->got)
            LeaveCriticalSection(&c->cs->m_sect);
        return 0;
    }, &ctx, 0, nullptr);
    WaitForSingleObject(h, 30000);
    CloseHandle(h);
    EXPECT_TRUE(ctx.got);
}

namespace {
// A thread with its own message loop, ended from its idle handler as a waiting dialog's is.
class CLoopThread : public CWinThread
{
public:
    BOOL InitInstance() override
    {
        SetEvent(hReady);
        return TRUE;
    }
    BOOL OnIdle(LONG lCount) override
    {
        (void)lCount;
        ++nIdle;
        if (InterlockedCompareExchange(&nQuit, 0, 0))
            PostQuitMessage(0);
        return FALSE;
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_APP) {
            nSeen += static_cast<int>(pMsg->wParam);
            return TRUE;
        }
        return FALSE;
    }
    int ExitInstance() override { return 42; }
    HANDLE hReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    volatile LONG nQuit = 0;
    int nIdle = 0;
    int nSeen = 0;
};
}  // namespace

TEST(CWinThread, MessageLoopThreadRoutesMessagesAndEndsFromIdle)
{
    CLoopThread* t = new CLoopThread;
    t->m_bAutoDelete = FALSE;
    ASSERT_TRUE(t->CreateThread());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t->hReady, 30000));
    // The thread's queue exists once InitInstance ran (it is made by the first message call).
    while (!PostThreadMessageW(t->m_nThreadID, WM_APP, 2, 0))
        Sleep(1);
    PostThreadMessageW(t->m_nThreadID, WM_APP, 3, 0);
    InterlockedExchange(&t->nQuit, 1);
    PostThreadMessageW(t->m_nThreadID, WM_NULL, 0, 0);   // wakes the loop into idle
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t->m_hThread, 30000));
    DWORD code = 0;
    GetExitCodeThread(t->m_hThread, &code);
    EXPECT_EQ(42u, code);
    EXPECT_EQ(5, t->nSeen);
    EXPECT_GT(t->nIdle, 0);
    CloseHandle(t->hReady);
    delete t;
}

namespace {
struct WrapperUse
{
    HWND hWnd;
    HMENU hMenu;
    HFONT hFont;
};

// Asks for the temporary wrappers of a window, a menu, a font and a screen DC, as the
// windows of any user-interface thread do, and ends.
UINT UseTemporaryWrappers(LPVOID p)
{
    const WrapperUse* u = static_cast<const WrapperUse*>(p);
    CWnd* pWnd = CWnd::FromHandle(u->hWnd);
    CMenu* pMenu = CMenu::FromHandle(u->hMenu);
    CFont* pFont = CFont::FromHandle(u->hFont);
    HDC hDC = ::GetDC(nullptr);
    CDC* pDC = CDC::FromHandle(hDC);
    UINT ok = pWnd && pWnd->m_hWnd == u->hWnd && pMenu && pMenu->m_hMenu == u->hMenu && pFont && pDC;
    ::ReleaseDC(nullptr, hDC);
    return ok;
}
}  // namespace

TEST(CWinThread, TemporaryWrappersOfEndedThreadsLeaveTheHeapWhole)
{
    // The wrappers a thread asked for are freed when it ends; freeing them must not
    // touch memory the thread's end has already given back (which corrupts the heap
    // and can leave its lock held by the ended thread).
    WrapperUse u = {CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
                    CreatePopupMenu(), static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))};
    ASSERT_TRUE(u.hWnd && u.hMenu);
    HANDLE crtHeap = reinterpret_cast<HANDLE>(_get_heap_handle());
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        CWinThread* t = AfxBeginThread(UseTemporaryWrappers, &u, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        ASSERT_NE(nullptr, t);
        t->m_bAutoDelete = FALSE;
        t->ResumeThread();
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t->m_hThread, 30000));
        DWORD code = 0;
        GetExitCodeThread(t->m_hThread, &code);
        EXPECT_EQ(1u, code);
        delete t;
        ASSERT_TRUE(HeapValidate(crtHeap, 0, nullptr));
        ASSERT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
        // The heap's lock is free: another thread can allocate.
        HANDLE h = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
            void* p = malloc(100);
            free(p);
            return 0;
        }, nullptr, 0, nullptr);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 10000));
        CloseHandle(h);
    }
    DestroyMenu(u.hMenu);
    DestroyWindow(u.hWnd);
}

namespace {
std::atomic<int> g_nSlotObjects{0};
std::atomic<unsigned> g_nSlotValueAtEnd{0};
struct SlotObject
{
    unsigned nValue = 0;
    SlotObject() { ++g_nSlotObjects; }
    ~SlotObject()
    {
        g_nSlotValueAtEnd = nValue;
        --g_nSlotObjects;
    }
};
CThreadSlot<SlotObject> g_slot;
}  // namespace

TEST(CThreadSlot, EachThreadHasItsOwnObjectDeletedWhenItEnds)
{
    SlotObject& mine = g_slot.Get();
    mine.nValue = 1;
    EXPECT_EQ(&mine, &g_slot.Get());
    EXPECT_EQ(1, g_nSlotObjects.load());
    HANDLE h = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
        DWORD seen = g_slot.Find() == nullptr;
        SlotObject& own = g_slot.Get();
        seen |= (&own != p ? 2 : 0) | (g_nSlotObjects.load() == 2 ? 4 : 0);
        own.nValue = 0x5eed;
        return seen;
    }, &mine, 0, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 30000));
    DWORD seen = 0;
    GetExitCodeThread(h, &seen);
    CloseHandle(h);
    EXPECT_EQ(7u, seen);
    // The ended thread's object is gone, deleted whole (with the value it was given).
    EXPECT_EQ(1, g_nSlotObjects.load());
    EXPECT_EQ(0x5eedu, g_nSlotValueAtEnd.load());
    EXPECT_EQ(1u, g_slot.Get().nValue);
}
