#pragma once
// Holds an edit or save job at its first wait while the test acts on the
// user-interface thread (from a timer that runs inside the job's modal
// progress dialog), then lets it go on.
#include <windows.h>
#include <atomic>
#include <functional>

#include "common/CmnSeams.h"
#include "views/CDlgPreview.h"

namespace previewtest {

class JobHold {
public:
    // pAction runs on the user-interface thread once the job waits.
    JobHold(CDlgPreview* pDlg, std::function<void()> action)
    {
        s_self = this;
        m_pDlg = pDlg;
        m_action = std::move(action);
        m_atWait = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_bHold = true;
        CMN_CLOCK_HOOKS hooks = {&RealTick, &RealLocalTime, &HoldSleep};
        CmnSeamSetClock(&hooks);
        m_timer = SetTimer(nullptr, 0, 5, &OnTimer);
    }
    ~JobHold()
    {
        KillTimer(nullptr, m_timer);
        SetEvent(m_release);
        CmnSeamUseFakeClock(0, nullptr);
        CloseHandle(m_atWait);
        CloseHandle(m_release);
        s_self = nullptr;
    }
    bool Acted() const { return m_bActed; }

private:
    static ULONGLONG RealTick() { return GetTickCount64(); }
    static void RealLocalTime(SYSTEMTIME* pst) { GetLocalTime(pst); }
    static bool AnyAbort(CDlgPreview* d)
    {
        return d->m_bAbortRotateLeft || d->m_bAbortRotateRight || d->m_bAbortDelete || d->m_bAbortUndoLeft ||
               d->m_bAbortUndoRight || d->m_bAbortUndoDelete;
    }
    static void HoldSleep(DWORD)
    {
        JobHold* self = s_self;
        if (!self || !self->m_bHold.exchange(false)) return;
        SetEvent(self->m_atWait);
        // Bounded: released by the test, or by an abort the test asked for.
        for (int i = 0; i < 10000; ++i) {
            if (WaitForSingleObject(self->m_release, 1) == WAIT_OBJECT_0 || AnyAbort(self->m_pDlg)) return;
        }
    }
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD)
    {
        JobHold* self = s_self;
        if (!self || self->m_bActed || WaitForSingleObject(self->m_atWait, 0) != WAIT_OBJECT_0) return;
        self->m_bActed = true;
        self->m_action();
        SetEvent(self->m_release);
    }

    static inline JobHold* s_self = nullptr;
    CDlgPreview* m_pDlg = nullptr;
    std::function<void()> m_action;
    HANDLE m_atWait = nullptr;
    HANDLE m_release = nullptr;
    std::atomic<bool> m_bHold{false};
    bool m_bActed = false;
    UINT_PTR m_timer = 0;
};

} // namespace previewtest
