#include "ui/WorkerList.h"
#include <process.h>
#include <algorithm>

CWorkerList::~CWorkerList()
{
    JoinAll();
}

void (*CWorkerList::s_pfnTrace)(const CWorker*, int) = nullptr;

namespace {
thread_local CWorker* t_pCurrent = nullptr;
}

CWorker* CWorkerList::Current()
{
    return t_pCurrent;
}

unsigned __stdcall CWorkerList::Entry(void* p)
{
    CWorker* pWorker = static_cast<CWorker*>(p);
    t_pCurrent = pWorker;
    UINT nResult = pWorker->m_pfn(pWorker->m_pParam);
    pWorker->m_bFinished.store(1);
    return nResult;
}

CWorker* CWorkerList::Start(WORKER_PROC pfn, LPVOID pParam, int nPriority)
{
    CWorker* pWorker = new CWorker;
    pWorker->m_pfn = pfn;
    pWorker->m_pParam = pParam;
    unsigned nId = 0;
    HANDLE h = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CWorkerList::Entry, pWorker, CREATE_SUSPENDED, &nId));
    if (!h) {
        delete pWorker;
        return nullptr;
    }
    pWorker->m_hThread = h;
    pWorker->m_nThreadId = nId;
    m_workers.push_back(pWorker);
    if (s_pfnTrace) s_pfnTrace(pWorker, kWorkerStarted);
    ::SetThreadPriority(h, nPriority);
    ::ResumeThread(h);
    return pWorker;
}

void CWorkerList::RequestStopAll()
{
    for (CWorker* p : m_workers) p->m_bStop.store(1);
}

void CWorkerList::JoinAll()
{
    // Each round takes every worker out of the list before the first wait:
    // a message served meanwhile may start a worker (it goes into the list
    // and the next round joins it) or join one (it is no longer there).
    while (!m_workers.empty()) {
        std::vector<CWorker*> round;
        round.swap(m_workers);
        for (CWorker* p : round) Finish(p);
    }
}

void CWorkerList::StopAndJoin(CWorker* pWorker)
{
    if (!Take(pWorker)) return;
    pWorker->m_bStop.store(1);
    Finish(pWorker);
}

void CWorkerList::Join(CWorker* pWorker)
{
    if (Take(pWorker)) Finish(pWorker);
}

bool CWorkerList::Take(CWorker* pWorker)
{
    auto it = std::find(m_workers.begin(), m_workers.end(), pWorker);
    if (!pWorker || it == m_workers.end()) return false;
    m_workers.erase(it);
    return true;
}

void CWorkerList::Finish(CWorker* pWorker)
{
    if (s_pfnTrace) s_pfnTrace(pWorker, kWorkerWaiting);
    WaitServingSentMessages(pWorker->m_hThread);
    if (s_pfnTrace) s_pfnTrace(pWorker, kWorkerJoined);
    ::CloseHandle(pWorker->m_hThread);
    delete pWorker;
}

void WaitServingSentMessages(HANDLE hWait)
{
    if (!hWait) return;
    for (;;) {
        DWORD r = ::MsgWaitForMultipleObjects(1, &hWait, FALSE, INFINITE, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1) break;   // signalled, or the handle is no longer valid
        // Serves the sent messages waiting; posted ones are left in the queue.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}
