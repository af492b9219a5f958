// The clock the programs' waits and time stamps go through.
#include "common/CmnSeams.h"

namespace {

// Sends time queries and sleeps either to installed hooks or to the system. A manual clock is
// itself a set of hooks, whose time moves only when CmnSeamAdvanceFakeClock is called, directly or
// through FakeSleep. One lock guards the hooks and the manual time, and it must be free while a
// hook runs because the manual hooks take it themselves.
SRWLOCK g_lock = SRWLOCK_INIT;
CMN_CLOCK_HOOKS g_hooks = {};
bool g_bHooks = false;

// Manual clock
bool g_bFake = false;
ULONGLONG g_ullFakeTick = 0;
ULONGLONG g_ullFakeFileTime = 0;   // local time as FILETIME units

ULONGLONG FakeTick()
{
    AcquireSRWLockShared(&g_lock);
    ULONGLONG t = g_ullFakeTick;
    ReleaseSRWLockShared(&g_lock);
    return t;
}

void FakeLocalTime(SYSTEMTIME* pst)
{
    AcquireSRWLockShared(&g_lock);
    ULARGE_INTEGER u;
    u.QuadPart = g_ullFakeFileTime;
    ReleaseSRWLockShared(&g_lock);
    FILETIME ft;
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    FileTimeToSystemTime(&ft, pst);
}

// Moves the clock on by the full wait and returns without waiting; Sleep(0) gives up the time
// slice so other ready threads can run.
void FakeSleep(DWORD ms)
{
    CmnSeamAdvanceFakeClock(ms);
    Sleep(0);
}

}  // namespace

// Null returns to the system clock. The table is copied, so the caller's need not outlive the
// call.
void CmnSeamSetClock(const CMN_CLOCK_HOOKS* pHooks)
{
    AcquireSRWLockExclusive(&g_lock);
    g_bFake = false;
    g_bHooks = pHooks != nullptr;
    if (pHooks)
        g_hooks = *pHooks;
    ReleaseSRWLockExclusive(&g_lock);
}

void CmnSeamUseFakeClock(ULONGLONG ullStartTick, const SYSTEMTIME* pstStart)
{
    SYSTEMTIME st;
    if (pstStart)
        st = *pstStart;
    else
        GetLocalTime(&st);
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    AcquireSRWLockExclusive(&g_lock);
    g_ullFakeTick = ullStartTick;
    g_ullFakeFileTime = u.QuadPart;
    g_hooks.pfnGetTickCount64 = &FakeTick;
    g_hooks.pfnGetLocalTime = &FakeLocalTime;
    g_hooks.pfnSleep = &FakeSleep;
    g_bHooks = true;
    g_bFake = true;
    ReleaseSRWLockExclusive(&g_lock);
}

void CmnSeamAdvanceFakeClock(DWORD dwMilliseconds)
{
    AcquireSRWLockExclusive(&g_lock);
    g_ullFakeTick += dwMilliseconds;
    // One millisecond is 10,000 units of 100 ns, so 200 ms add 2,000,000.
    g_ullFakeFileTime += static_cast<ULONGLONG>(dwMilliseconds) * 10000ULL;
    ReleaseSRWLockExclusive(&g_lock);
}

namespace {
// Returns a copy so that callers run the hook after the lock is released. SRW locks are not
// recursive, and calling FakeSleep with it held would deadlock.
CMN_CLOCK_HOOKS CurrentHooks(bool* pbSet)
{
    AcquireSRWLockShared(&g_lock);
    CMN_CLOCK_HOOKS h = g_hooks;
    *pbSet = g_bHooks;
    ReleaseSRWLockShared(&g_lock);
    return h;
}
}  // namespace

ULONGLONG CmnGetTickCount64()
{
    bool set;
    CMN_CLOCK_HOOKS h = CurrentHooks(&set);
    // A hook left null falls back to the system call.
    if (set && h.pfnGetTickCount64)
        return h.pfnGetTickCount64();
    return GetTickCount64();
}

DWORD CmnGetTickCount()
{
    // Keeps the low 32 bits, so the value wraps to 0 after about 49.7 days, as GetTickCount does.
    return static_cast<DWORD>(CmnGetTickCount64());
}

void CmnGetLocalTime(SYSTEMTIME* pst)
{
    if (!pst)
        return;
    bool set;
    CMN_CLOCK_HOOKS h = CurrentHooks(&set);
    if (set && h.pfnGetLocalTime)
        h.pfnGetLocalTime(pst);
    else
        GetLocalTime(pst);
}

void CmnSleep(DWORD dwMilliseconds)
{
    bool set;
    CMN_CLOCK_HOOKS h = CurrentHooks(&set);
    if (set && h.pfnSleep)
        h.pfnSleep(dwMilliseconds);
    else
        Sleep(dwMilliseconds);
}
