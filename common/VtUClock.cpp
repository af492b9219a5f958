// The family's clock: the real one, or a manual clock for tests.
#include "common/VtUCommon.h"
#include "common/VtUSeams.h"
#include <mutex>
#include <vector>

namespace {
// Guards the four variables below, so that tick, UTC time and sleep list change together.
std::mutex g_clockLock;
bool g_fake = false;
ULONGLONG g_fakeTick = 0;
ULONGLONG g_fakeNow = 0;      // FILETIME units
std::vector<DWORD> g_sleeps;

// Joins the two FILETIME halves into one count of 100 ns units, so milliseconds can be added as
// plain integers.
ULONGLONG ToUnits(const SYSTEMTIME& st)
{
    FILETIME ft = {};
    SystemTimeToFileTime(&st, &ft);
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
}  // namespace

extern "C" {

VTUCMN_API ULONGLONG VtUGetTickCount64()
{
    {
        std::lock_guard<std::mutex> lock(g_clockLock);
        if (g_fake)
            return g_fakeTick;
    }
    return GetTickCount64();
}

VTUCMN_API void VtUSleep(DWORD dwMilliseconds)
{
    bool fake;
    {
        std::lock_guard<std::mutex> lock(g_clockLock);
        fake = g_fake;
        if (fake) {
            // A fake sleep of 250 ms records 250, adds 250 to the tick and 2500000 units to UTC;
            // the product is 64-bit, as 32 bits would wrap above 429496 ms.
            g_sleeps.push_back(dwMilliseconds);
            g_fakeTick += dwMilliseconds;
            g_fakeNow += static_cast<ULONGLONG>(dwMilliseconds) * 10000ULL;
        }
    }
    // Runs after the lock is released, so a real sleep doesn't block other clock calls; Sleep(0)
    // merely yields.
    Sleep(fake ? 0 : dwMilliseconds);
}

VTUCMN_API void VtUGetUtcNow(SYSTEMTIME* pst)
{
    if (!pst)
        return;
    {
        std::lock_guard<std::mutex> lock(g_clockLock);
        if (g_fake) {
            FILETIME ft;
            ft.dwLowDateTime = static_cast<DWORD>(g_fakeNow);
            ft.dwHighDateTime = static_cast<DWORD>(g_fakeNow >> 32);
            FileTimeToSystemTime(&ft, pst);
            return;
        }
    }
    GetSystemTime(pst);
}

VTUCMN_API void VtUSeamUseFakeClock(ULONGLONG ullStartTick, const SYSTEMTIME* pstUtcStart)
{
    SYSTEMTIME st;
    if (pstUtcStart)
        st = *pstUtcStart;
    else
        GetSystemTime(&st);
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_fake = true;
    g_fakeTick = ullStartTick;
    g_fakeNow = ToUnits(st);
    g_sleeps.clear();
}

VTUCMN_API void VtUSeamUseRealClock()
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_fake = false;
    // Tick and UTC keep stale values, which VtUSeamUseFakeClock overwrites before they are read
    // again.
    g_sleeps.clear();
}

VTUCMN_API void VtUSeamAdvanceFakeClock(DWORD dwMilliseconds)
{
    // Records no sleep, so the sleep count stays unchanged.
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_fakeTick += dwMilliseconds;
    g_fakeNow += static_cast<ULONGLONG>(dwMilliseconds) * 10000ULL;
}

VTUCMN_API int VtUSeamGetSleepCount()
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    return static_cast<int>(g_sleeps.size());
}

VTUCMN_API DWORD VtUSeamGetSleep(int nIndex)
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    // The sign test comes before the cast, which would turn -1 into a huge index. A 0 can also be
    // a recorded sleep; compare with VtUSeamGetSleepCount.
    return nIndex >= 0 && static_cast<size_t>(nIndex) < g_sleeps.size() ? g_sleeps[nIndex] : 0;
}

VTUCMN_API void VtUSeamResetSleeps()
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_sleeps.clear();
}

}  // extern "C"
