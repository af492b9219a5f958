// Two threads that take the document library's lock and the database's,
// made to meet at the worst moment: the holder thread is kept just inside
// the document library's lock until another thread has opened a database
// batch, or for a few seconds when that batch waits for the same lock (the
// one lock order of the process). Taken in one order, both threads end;
// taken in opposite orders, neither would, and the process ends with a
// line instead of hanging.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "common/CmnSeams.h"

namespace qortest {

class LockMeeting {
public:
    explicit LockMeeting(DWORD holdMs = 3000) : holdMs_(holdMs)
    {
        holderIn_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        batchOpen_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        CmnSeamSetLockPointHook(&Hook, this);
    }
    ~LockMeeting()
    {
        CmnSeamSetLockPointHook(nullptr, nullptr);
        CloseHandle(holderIn_);
        CloseHandle(batchOpen_);
    }
    LockMeeting(const LockMeeting&) = delete;
    LockMeeting& operator=(const LockMeeting&) = delete;

    // Runs holderWork on a thread of its own and, once that thread is inside
    // the document library's lock, batchWork on this thread. Both must have
    // ended within limitSeconds, or the process ends. False when the holder
    // never took the lock (the meeting did not take place).
    bool Run(const std::function<void()>& holderWork, const std::function<void()>& batchWork,
             DWORD limitSeconds = 60)
    {
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread watchdog([&] {
            if (WaitForSingleObject(done, limitSeconds * 1000) == WAIT_OBJECT_0) return;
            std::fprintf(stderr, "the two threads did not end within %lu s: their locks were taken in opposite orders\n",
                         static_cast<unsigned long>(limitSeconds));
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 5);
        });
        std::thread holder([&] {
            holderThread_ = GetCurrentThreadId();
            holderWork();
            holderThread_ = 0;
            SetEvent(holderIn_);   // also when it never took the lock
        });
        WaitForSingleObject(holderIn_, INFINITE);
        const bool met = held_.load();
        if (met) batchWork();
        holder.join();
        SetEvent(done);
        watchdog.join();
        CloseHandle(done);
        return met;
    }

    // True when the batch was opened while the holder was inside its lock.
    bool BatchOpenedInside() const { return openedInside_.load(); }

private:
    static void Hook(const char* pszPoint, void* pContext)
    {
        auto* self = static_cast<LockMeeting*>(pContext);
        const DWORD me = GetCurrentThreadId();
        if (std::strcmp(pszPoint, "doc.lock") == 0 && me == self->holderThread_ && !self->held_.exchange(true)) {
            SetEvent(self->holderIn_);
            self->openedInside_ = WaitForSingleObject(self->batchOpen_, self->holdMs_) == WAIT_OBJECT_0;
        } else if (std::strcmp(pszPoint, "db.batch") == 0 && me != self->holderThread_) {
            SetEvent(self->batchOpen_);
        }
    }

    DWORD holdMs_;
    HANDLE holderIn_;
    HANDLE batchOpen_;
    std::atomic<DWORD> holderThread_{0};
    std::atomic<bool> held_{false};
    std::atomic<bool> openedInside_{false};
};

} // namespace qortest
