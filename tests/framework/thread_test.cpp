// Worker threads and locks.
#include <gtest/gtest.h>
#include "framework/CCriticalSection.h"
#include "framework/CWinThread.h"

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
