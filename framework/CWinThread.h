// Threads: CWinThread and AfxBeginThread (worker form).
#pragma once
#include <windows.h>
#include "framework/CObject.h"

class CWnd;

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWinThread : public CObject
{
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    ~CWinThread() override;

    // Starts the thread (suspended when dwCreateFlags holds CREATE_SUSPENDED).
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0,
                      LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
    DWORD ResumeThread();
    DWORD SuspendThread();
    BOOL SetThreadPriority(int nPriority);
    int GetThreadPriority();
    operator HANDLE() const { return m_hThread; }

    // For threads with their own message loop (the application object, waiting dialogs):
    // the thread runs InitInstance, then Run (the message loop) unless InitInstance failed,
    // then ExitInstance, whose result is the thread's exit code.
    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance();
    // Pumps messages until WM_QUIT; calls OnIdle while the queue is empty.
    virtual int Run();
    // Called while no message waits; return TRUE to be called again (lCount counts the calls).
    virtual BOOL OnIdle(LONG lCount);
    // A message about to be dispatched; TRUE when it was handled.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Takes and dispatches one message; FALSE on WM_QUIT.
    virtual BOOL PumpMessage();
    // FALSE for messages after which idle processing need not start again (mouse moves without moving, WM_PAINT, timer 0x118).
    virtual BOOL IsIdleMessage(MSG* pMsg);
    // Called when the thread's function has returned; deletes the object when m_bAutoDelete.
    virtual void Delete();

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    // TRUE (default): the object deletes itself, closing m_hThread, when the thread ends.
    // Set it to FALSE (create suspended, then resume) to wait on m_hThread and delete the object yourself.
    BOOL m_bAutoDelete = TRUE;
    CWnd* m_pMainWnd = nullptr;
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;
    MSG m_msgCur = {};   // the message being dispatched

private:
    POINT m_ptCursorLast = {-1, -1};
    UINT m_nMsgLast = 0;
    static unsigned __stdcall ThreadEntry(void* p);
};

// Starts a worker thread running pfnThreadProc(pParam). Returns null when it cannot start.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                           int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// The CWinThread of the calling thread (null for threads not started through CWinThread
// unless registered with AfxSetThread, as the application object does for the main thread).
CWinThread* AfxGetThread();
void AfxSetThread(CWinThread* pThread);
