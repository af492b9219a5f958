#include "ui/WorkerList.h"
#include <process.h>

CWorkerList::~CWorkerList()
{
    JoinAll();
}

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
    for (CWorker* p : m_workers) {
        WaitServingSentMessages(p->m_hThread);
        ::CloseHandle(p->m_hThread);
        delete p;
    }
    m_workers.clear();
}

void CWorkerList::StopAndJoin(CWorker* pWorker)
{
    for (auto it = m_workers.begin(); it != m_workers.end(); ++it) {
        if (*it != pWorker) continue;
        pWorker->m_bStop.store(1);
        WaitServingSentMessages(pWorker->m_hThread);
        ::CloseHandle(pWorker->m_hThread);
        delete pWorker;
        m_workers.erase(it);
        return;
    }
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
