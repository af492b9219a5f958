// Synchronisation objects: critical section, event and the scoped lock.
#pragma once
#include <windows.h>

// The interface through which CSingleLock drives either kind of object. m_hObject stays null in a
// critical section, which has no kernel handle.
class CSyncObject
{
public:
    virtual ~CSyncObject() = default;
    virtual BOOL Lock(DWORD dwTimeout = INFINITE) = 0;
    virtual BOOL Unlock() = 0;
    HANDLE m_hObject = nullptr;
    operator HANDLE() const { return m_hObject; }

protected:
    CSyncObject() = default;
    // A copy would end in the same handle being closed twice, and a CRITICAL_SECTION must not be
    // copied at all.
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;
};

class CCriticalSection : public CSyncObject
{
public:
    CCriticalSection() { InitializeCriticalSection(&m_sect); }
    ~CCriticalSection() override { DeleteCriticalSection(&m_sect); }
    // A critical section waits without time-out; dwTimeout is ignored.
    BOOL Lock(DWORD dwTimeout = INFINITE) override
    {
        (void)dwTimeout;
        // The owning thread may enter again without blocking, but each entry needs its own Unlock.
        EnterCriticalSection(&m_sect);
        return TRUE;
    }
    BOOL Unlock() override
    {
        LeaveCriticalSection(&m_sect);
        return TRUE;
    }
    operator CRITICAL_SECTION*() { return &m_sect; }
    CRITICAL_SECTION m_sect;
};

class CEvent : public CSyncObject
{
public:
    CEvent(BOOL bInitiallyOwn = FALSE, BOOL bManualReset = FALSE, LPCWSTR pszName = nullptr,
           LPSECURITY_ATTRIBUTES pAttributes = nullptr)
    {
        // bInitiallyOwn is passed as the initial state: TRUE creates the event signalled. On
        // failure m_hObject is null, which the destructor checks for.
        m_hObject = CreateEventW(pAttributes, bManualReset, bInitiallyOwn, pszName);
    }
    ~CEvent() override
    {
        if (m_hObject)
            CloseHandle(m_hObject);
    }
    BOOL SetEvent() { return ::SetEvent(m_hObject); }
    BOOL ResetEvent() { return ::ResetEvent(m_hObject); }
    BOOL PulseEvent() { return ::PulseEvent(m_hObject); }
    BOOL Lock(DWORD dwTimeout = INFINITE) override
    {
        // A time-out and a failed wait both give FALSE. A successful wait resets an auto-reset
        // event.
        return WaitForSingleObject(m_hObject, dwTimeout) == WAIT_OBJECT_0;
    }
    // Leaves the event's state as it is; there is no ownership to give back.
    BOOL Unlock() override { return TRUE; }
};

// Holds a synchronisation object for the lifetime of the lock (released by the destructor).
class CSingleLock
{
public:
    // Takes the lock only when bInitialLock is TRUE. The object is not owned and must outlive this
    // one.
    explicit CSingleLock(CSyncObject* pObject, BOOL bInitialLock = FALSE) : m_pObject(pObject)
    {
        if (bInitialLock)
            Lock();
    }
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    BOOL Lock(DWORD dwTimeout = INFINITE)
    {
        // A second Lock while held returns TRUE without entering again, so one Unlock is enough.
        // Without an object the result is FALSE.
        if (!m_pObject || m_bAcquired)
            return m_bAcquired;
        m_bAcquired = m_pObject->Lock(dwTimeout);
        return m_bAcquired;
    }
    BOOL Unlock()
    {
        // If the object's Unlock fails, the flag stays set and the destructor tries again.
        if (m_pObject && m_bAcquired)
            m_bAcquired = !m_pObject->Unlock();
        // TRUE means not held on return, even when it was never locked.
        return !m_bAcquired;
    }
    BOOL IsLocked() const { return m_bAcquired; }

private:
    CSyncObject* m_pObject;
    BOOL m_bAcquired = FALSE;
};
