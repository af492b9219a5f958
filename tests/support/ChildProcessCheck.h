// Checks that must survive a crash: the condition is evaluated in a child
// process (a GoogleTest death test), which exits with 0 when it holds. A
// crash in the child ends it at once with a line naming the exception
// (Wine would otherwise start its debugger and leave the child hanging), so
// the case fails clearly and the test program goes on.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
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

} // namespace qortest

#define QOR_ASSERT_IN_CHILD_PROCESS(condition)                                 \
    ASSERT_EXIT(                                                               \
        {                                                                      \
            SetUnhandledExceptionFilter(&qortest::ExitOnCrash);                \
            std::exit((condition) ? 0 : 1);                                    \
        },                                                                     \
        ::testing::ExitedWithCode(0), "")
