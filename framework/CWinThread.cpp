/*
 * Runs a thread through a CWinThread object, either as a plain worker function or as InitInstance
 * plus a message loop. ThreadEntry makes the object current for its thread, runs it and then lets
 * Delete free it. Run alternates between OnIdle while the queue is empty and PumpMessage, which
 * offers each message to PreTranslateMessage before dispatching it. AfxGetThread finds the object
 * again through a thread-local pointer, or by thread ID for the process thread.
 */
#include "framework/CWinThread.h"
#include "framework/CWnd.h"
#include <process.h>

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

namespace {
thread_local CWinThread* t_pCurrentThread = nullptr;
CWinThread* g_pProcessThread = nullptr;
}

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam)
{
}

CWinThread::~CWinThread()
{
    if (m_hThread)
        CloseHandle(m_hThread);
}

unsigned __stdcall CWinThread::ThreadEntry(void* p)
{
    CWinThread* pThread = static_cast<CWinThread*>(p);
    t_pCurrentThread = pThread;
    UINT nResult;
    if (pThread->m_pfnThreadProc) {
        nResult = pThread->m_pfnThreadProc(pThread->m_pThreadParams);
    } else {
        // Run ends with ExitInstance itself.
        nResult = pThread->InitInstance() ? static_cast<UINT>(pThread->Run())
                                          : static_cast<UINT>(pThread->ExitInstance());
    }
    // Cleared before Delete, which may free the object; the result sits in a local for the same
    // reason.
    t_pCurrentThread = nullptr;
    pThread->Delete();
    return nResult;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    unsigned id = 0;
    // Created suspended whatever the caller asked for, so m_hThread and m_nThreadID are stored
    // before the thread can read them or delete the object.
    uintptr_t h = _beginthreadex(lpSecurityAttrs, nStackSize, &CWinThread::ThreadEntry, this,
                                 CREATE_SUSPENDED, &id);
    if (!h)
        return FALSE;
    m_hThread = reinterpret_cast<HANDLE>(h);
    m_nThreadID = id;
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        ::ResumeThread(m_hThread);
    return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
DWORD CWinThread::SuspendThread() { return ::SuspendThread(m_hThread); }
BOOL CWinThread::SetThreadPriority(int nPriority) { return ::SetThreadPriority(m_hThread, nPriority); }
int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

int CWinThread::ExitInstance()
{
    // After WM_QUIT this is the exit code given to PostQuitMessage.
    return static_cast<int>(m_msgCur.wParam);
}

BOOL CWinThread::OnIdle(LONG lCount)
{
    (void)lCount;
    AfxFreeTempMaps();
    return FALSE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    return AfxWalkPreTranslateTree(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, pMsg);
}

BOOL AfxWalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    DWORD tid = ::GetCurrentThreadId();
    for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
        // A parent or owner can belong to another thread; its object is not called from here.
        if (::GetWindowThreadProcessId(hWnd, nullptr) != tid) break;
        CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
        if (pWnd && pWnd->PreTranslateMessage(pMsg)) return TRUE;
        // Tested after the call, so the stop window still gets its turn. A null hWndStop lets the
        // walk run to the top.
        if (hWnd == hWndStop) break;
    }
    return FALSE;
}

BOOL CWinThread::PumpMessage()
{
    BOOL r = GetMessageW(&m_msgCur, nullptr, 0, 0);
    if (r == 0)
        return FALSE;   // WM_QUIT
    if (r == -1)
        return TRUE;
    if (!PreTranslateMessage(&m_msgCur)) {
        TranslateMessage(&m_msgCur);
        DispatchMessageW(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        // Two mouse moves in a row at (10,10) give TRUE, then FALSE. Any other message between
        // them changes m_nMsgLast, and the second move counts again.
        if (m_nMsgLast == pMsg->message && m_ptCursorLast.x == pMsg->pt.x && m_ptCursorLast.y == pMsg->pt.y)
            return FALSE;
        m_ptCursorLast = pMsg->pt;
        m_nMsgLast = pMsg->message;
        return TRUE;
    }
    m_nMsgLast = pMsg->message;
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;
}

int CWinThread::Run()
{
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    MSG msg;
    for (;;) {
        // Peeking leaves the message queued for PumpMessage. Once OnIdle returns FALSE,
        // PumpMessage blocks in GetMessage until something arrives.
        while (bIdle && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(lIdleCount++))
                bIdle = FALSE;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

void CWinThread::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    if (!pfnThreadProc)
        return nullptr;
    CWinThread* pThread = new CWinThread(pfnThreadProc, pParam);
    // Held suspended so that the priority is set before the thread's function begins.
    if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        delete pThread;
        return nullptr;
    }
    pThread->SetThreadPriority(nPriority);
    // Once resumed, the thread may finish and delete the object at once, so pThread is not
    // dereferenced after this.
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        pThread->ResumeThread();
    return pThread;
}

CWinThread* AfxGetThread()
{
    if (t_pCurrentThread) return t_pCurrentThread;
    CWinThread* p = g_pProcessThread;
    // The ID check keeps other threads from getting the application object as their own.
    return p && p->m_nThreadID == ::GetCurrentThreadId() ? p : nullptr;
}

void AfxSetProcessThread(CWinThread* pThread)
{
    g_pProcessThread = pThread;
}

void AfxSetThread(CWinThread* pThread)
{
    t_pCurrentThread = pThread;
}
