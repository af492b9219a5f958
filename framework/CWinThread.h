// Threads: CWinThread and AfxBeginThread (worker form).
#pragma once
#include <windows.h>
#include "framework/CObject.h"
#include "framework/MessageMap.h"

class CWnd;

typedef UINT (*AFX_THREADPROC)(LPVOID);

// A thread object is a command target: its message map gets the commands that
// the windows of its thread leave unhandled (see CDialog::OnCmdMsg).
class CWinThread : public CCmdTarget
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
    // The base frees the thread's temporary wrappers (AfxFreeTempMaps); overrides call it.
    virtual BOOL OnIdle(LONG lCount);
    // A message about to be dispatched; TRUE when it was handled. The base walks
    // from the message's window through its parents up to m_pMainWnd, giving
    // each window object its PreTranslateMessage (dialog keys of a modeless dialog).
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
    // The thread's main window: AfxGetMainWnd on this thread, and the owner of its
    // dialogs without a parent. Threads do not share it.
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
// The CWinThread of the calling thread: the one it was started through, the one
// registered with AfxSetThread, or on the application's thread the application
// object; null for other threads.
CWinThread* AfxGetThread();
void AfxSetThread(CWinThread* pThread);
// The thread object that stands for the thread it was made on (the application object).
void AfxSetProcessThread(CWinThread* pThread);
// The walk of CWinThread::PreTranslateMessage: from pMsg->hwnd through its parents
// (owners, for popups) while they belong to this thread, up to hWndStop.
BOOL AfxWalkPreTranslateTree(HWND hWndStop, MSG* pMsg);
