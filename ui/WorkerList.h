// Worker threads of a window. Each keeps its thread handle until the list is
// joined, a stop request (set by the window) apart from its finished flag
// (set only by the thread, as its last action).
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
    // threads send to this one; then forgets them.
    void JoinAll();
    // Asks that one thread to stop, waits for it as JoinAll does and forgets it.
    void StopAndJoin(CWorker* pWorker);
    // The worker running on the calling thread (null on any other thread).
    static CWorker* Current();
    int GetCount() const { return static_cast<int>(m_workers.size()); }

private:
    static unsigned __stdcall Entry(void* p);
    std::vector<CWorker*> m_workers;
};

// Waits until the handle is signalled. Meanwhile the calling thread serves
// the messages other threads send to it, and nothing else: no posted message,
// timer or input is taken from its queue (a WM_QUIT stays where it is).
void WaitServingSentMessages(HANDLE hWait);
