// Worker threads of a window. Each keeps its thread handle until the list is
// joined, a stop request (set by the window) apart from its finished flag
// (set only by the thread, as its last action).
// A join serves the messages other threads send while it waits, and their
// handlers may start or join workers of the same list: a worker leaves the
// list before anyone waits for it, so the list is never walked across a
// wait, and the one who took it out is the one who frees it.
#pragma once
#include <windows.h>
#include <atomic>
#include <vector>

typedef UINT (*WORKER_PROC)(LPVOID);

struct CWorker {
    WORKER_PROC m_pfn = nullptr;
    LPVOID m_pParam = nullptr;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadId = 0;
    std::atomic<int> m_bStop{0};
    std::atomic<int> m_bFinished{0};
};

class CWorkerList {
public:
    CWorkerList() = default;
    CWorkerList(const CWorkerList&) = delete;
    CWorkerList& operator=(const CWorkerList&) = delete;
    // Joins what is still running.
    ~CWorkerList();

    // Starts pfn(pParam) on a new thread of that priority; null when it can't start.
    CWorker* Start(WORKER_PROC pfn, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL);
    // Asks every thread to stop (each looks at its own m_bStop).
    void RequestStopAll();
    // Waits for every thread, serving meanwhile only the messages other
    // threads send to this one; then forgets them. A thread started while it
    // waits is waited for too.
    void JoinAll();
    // Takes that thread out of the list, asks it to stop, waits for it as
    // JoinAll does and frees it; nothing when the list no longer holds it.
    void StopAndJoin(CWorker* pWorker);
    // The same without the stop request: the thread ends its work first.
    void Join(CWorker* pWorker);
    // The worker running on the calling thread (null on any other thread).
    static CWorker* Current();
    int GetCount() const { return static_cast<int>(m_workers.size()); }

    // Test seam: told on the list's thread of each worker it started (its
    // thread exists and has not run yet), of each wait for one about to begin
    // and of each it joined (its thread has ended; it is freed next).
    enum { kWorkerStarted, kWorkerWaiting, kWorkerJoined };
    static void (*s_pfnTrace)(const CWorker* pWorker, int nEvent);

private:
    static unsigned __stdcall Entry(void* p);
    // Removes the worker from the list; false when the list does not hold it.
    bool Take(CWorker* pWorker);
    // Waits for a worker taken out of the list and frees it.
    static void Finish(CWorker* pWorker);
    std::vector<CWorker*> m_workers;
};

// Waits until the handle is signalled. Meanwhile the calling thread serves
// the messages other threads send to it, and nothing else: no posted message,
// timer or input is taken from its queue (a WM_QUIT stays where it is).
void WaitServingSentMessages(HANDLE hWait);
