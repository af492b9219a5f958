/*
 * Keeps the program's one application object and starts it. The constructor stores the object as
 * g_pApp and as the process thread, so the object must exist before AfxWinMain runs. AfxWinMain
 * fills in the start-up fields, binds the object to the thread and goes through InitApplication
 * and InitInstance to Run. The pump functions hand over to the calling thread's CWinThread and do
 * the work themselves on a thread without one.
 */
#include "framework/CWinApp.h"
#include "framework/CWnd.h"
#include <ole2.h>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

namespace {
CWinApp* g_pApp = nullptr;
bool g_bOleInit = false;
}

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_strAppName(lpszAppName ? lpszAppName : L"")
{
    g_pApp = this;
    m_hInstance = ::GetModuleHandleW(nullptr);
    // The object is made on the program's first thread, which it stands for.
    m_nThreadID = ::GetCurrentThreadId();
    AfxSetProcessThread(this);
}

CWinApp::~CWinApp()
{
    if (g_pApp == this) {
        g_pApp = nullptr;
        AfxSetProcessThread(nullptr);
    }
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

CWnd* AfxGetMainWnd()
{
    // Per thread: a worker must not reach for the window of another thread
    // (owning or disabling it waits for that thread).
    CWinThread* pThread = AfxGetThread();
    return pThread ? pThread->m_pMainWnd : nullptr;
}

BOOL CWinApp::InitApplication()
{
    return TRUE;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    // The flag pairs OleUninitialize with a successful AfxOleInit; clearing it first keeps a
    // second call from shutting OLE down twice.
    if (g_bOleInit) {
        g_bOleInit = false;
        ::OleUninitialize();
    }
    return CWinThread::ExitInstance();
}

void CWinApp::SetRegistryKey(LPCWSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    return CWinThread::PreTranslateMessage(pMsg);
}

void CWinApp::OnHelp()
{
    HWND hWnd = ::GetFocus();
    if (!hWnd) hWnd = ::GetActiveWindow();
    if (!hWnd && m_pMainWnd) hWnd = m_pMainWnd->m_hWnd;
    if (!hWnd) return;
    HELPINFO hi = {};
    hi.cbSize = sizeof(hi);
    hi.iContextType = HELPINFO_WINDOW;
    hi.iCtrlId = ::GetDlgCtrlID(hWnd);
    hi.hItemHandle = hWnd;
    ::GetCursorPos(&hi.MousePos);
    ::SendMessageW(hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
}

BOOL AfxPreTranslateMessage(MSG* pMsg)
{
    if (CWinThread* pThread = AfxGetThread()) return pThread->PreTranslateMessage(pMsg);
    return AfxWalkPreTranslateTree(nullptr, pMsg);
}

BOOL AfxPumpMessage()
{
    // A thread object keeps its current message.
    if (CWinThread* pThread = AfxGetThread()) return pThread->PumpMessage();
    MSG msg;
    BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) return FALSE;
    // -1 is an error, not WM_QUIT, so the caller's loop goes on without dispatching the unfilled
    // msg.
    if (r == -1) return TRUE;
    if (!AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return TRUE;
}

BOOL AfxRegisterClass(WNDCLASSW* lpWndClass)
{
    WNDCLASSW wc;
    if (::GetClassInfoW(lpWndClass->hInstance, lpWndClass->lpszClassName, &wc)) return TRUE;
    return ::RegisterClassW(lpWndClass) != 0;
}

BOOL AfxOleInit()
{
    if (g_bOleInit) return TRUE;
    // S_FALSE, OLE already initialized on this thread, passes as success and also needs its
    // OleUninitialize.
    if (FAILED(::OleInitialize(nullptr))) return FALSE;
    g_bOleInit = true;
    return TRUE;
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int nCmdShow)
{
    CWinApp* pApp = AfxGetApp();
    if (!pApp) return -1;
    pApp->m_hInstance = hInstance;
    pApp->m_lpCmdLine = lpCmdLine;
    pApp->m_nCmdShow = nCmdShow;
    pApp->m_nThreadID = ::GetCurrentThreadId();
    AfxSetThread(pApp);
    // A failed InitApplication skips InitInstance. The base Run calls ExitInstance itself, so only
    // the failure path calls it here.
    if (!pApp->InitApplication() || !pApp->InitInstance())
        return pApp->ExitInstance();
    return pApp->Run();
}
