// The pause and cancel flags of the download window, which the installer
// transfers read after each block. Written by the window's thread, read by the
// download worker; a wait for the end of a pause also ends on cancel.
#pragma once
#include <windows.h>
#include <atomic>

class CTransferFlags
{
public:
    CTransferFlags() : m_hWake(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~CTransferFlags() { if (m_hWake) CloseHandle(m_hWake); }
    CTransferFlags(const CTransferFlags&) = delete;
    CTransferFlags& operator=(const CTransferFlags&) = delete;

    BOOL IsPaused() const { return m_nPause.load() != 0; }
    BOOL IsCancelled() const { return m_nCancel.load() != 0; }
    void SetPause(BOOL bPause)
    {
        m_nPause = bPause ? 1 : 0;
        if (!bPause && m_hWake)
            SetEvent(m_hWake);
    }
    void Cancel()
    {
        m_nCancel = 1;
        if (m_hWake)
            SetEvent(m_hWake);
    }
    // Waits in steps of dwStep ms while paused; returns at once when the pause ends or on cancel.
    void WaitWhilePaused(DWORD dwStep = 1000) const
    {
        while (IsPaused() && !IsCancelled())
            WaitForSingleObject(m_hWake, dwStep);
    }

private:
    std::atomic<int> m_nPause{0};
    std::atomic<int> m_nCancel{0};
    HANDLE m_hWake;
};
