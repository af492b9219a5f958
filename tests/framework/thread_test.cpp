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
