// Checks that must survive a crash: the condition is evaluated in a child
// process (a GoogleTest death test), which exits with 0 when it holds. A
// crash in the child ends it at once with a line naming the exception
// (Wine would otherwise start its debugger and leave the child hanging), so
// the case fails clearly and the test program goes on.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <cstdlib>

namespace qortest {

inline LONG WINAPI ExitOnCrash(EXCEPTION_POINTERS* p)
{
    const DWORD code = p && p->ExceptionRecord ? p->ExceptionRecord->ExceptionCode : 0;
    std::fprintf(stderr, "crashed: exception 0x%08lX\n", static_cast<unsigned long>(code));
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The most memory this process has held at once so far, in megabytes.
inline size_t PeakMegabytes()
{
    PROCESS_MEMORY_COUNTERS c = {};
    c.cb = sizeof(c);
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c));
    return c.PeakWorkingSetSize >> 20;
}

// Ends this process with a line when it has not ended by itself within the
// seconds given: a check that could run for minutes fails instead.
inline DWORD WINAPI EndAfterThread(LPVOID seconds)
{
    const DWORD limit = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(seconds));
    Sleep(limit * 1000);
    std::fprintf(stderr, "did not end within %lu s (peak %zu MB)\n", static_cast<unsigned long>(limit),
                 PeakMegabytes());
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 4);
    return 0;
}

// Whether every probe (a name and a make()) gives what is expected from
// shows(its bytes), each told on the error stream as a picture or none, and
// this process's peak stays under peakBound megabytes.
template <typename Probes, typename Shows>
bool EachGives(const Probes& probes, bool expected, size_t peakBound, Shows shows)
{
    bool all = true;
    for (const auto& probe : probes) {
        const bool got = shows(probe.make());
        std::fprintf(stderr, "%s: %s\n", probe.name, got ? "picture" : "no picture");
        all = all && got == expected;
    }
    const size_t peak = PeakMegabytes();
    std::fprintf(stderr, "peak %zu MB\n", peak);
    return all && peak < peakBound;
}

inline void EndAfter(DWORD seconds)
{
    HANDLE h = CreateThread(nullptr, 0, &EndAfterThread, reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(seconds)), 0,
                            nullptr);
    if (h) {
        CloseHandle(h);
    }
}

} // namespace qortest

#define QOR_ASSERT_IN_CHILD_PROCESS(condition)                                 \
    ASSERT_EXIT(                                                               \
        {                                                                      \
            SetUnhandledExceptionFilter(&qortest::ExitOnCrash);                \
            std::exit((condition) ? 0 : 1);                                    \
        },                                                                     \
        ::testing::ExitedWithCode(0), "")

// The same as a check that lets the case go on (a table of cases), with the
// child ended (and the check failed) when the condition has not been
// evaluated within the seconds given.
#define QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(seconds, condition)                 \
    EXPECT_EXIT(                                                               \
        {                                                                      \
            SetUnhandledExceptionFilter(&qortest::ExitOnCrash);                \
            qortest::EndAfter(seconds);                                        \
            std::exit((condition) ? 0 : 1);                                    \
        },                                                                     \
        ::testing::ExitedWithCode(0), "")
