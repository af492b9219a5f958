#include "framework/CWinApp.h"
#include "framework/CWnd.h"
#include <ole2.h>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {
CWinApp* g_pApp = nullptr;
bool g_bOleInit = false;
}

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_strAppName(lpszAppName ? lpszAppName : L"")
{
    g_pApp = this;
    m_hInstance = ::GetModuleHandleW(nullptr);
}

CWinApp::~CWinApp()
{
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

CWnd* AfxGetMainWnd()
{
    // A thread's own main window, else the application's.
    CWinThread* pThread = AfxGetThread();
    if (pThread && pThread->m_pMainWnd) return pThread->m_pMainWnd;
    return g_pApp ? g_pApp->m_pMainWnd : nullptr;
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
    CWnd* pMain = m_pMainWnd;
    return AfxWalkPreTranslateTree(pMain ? pMain->m_hWnd : nullptr, pMsg);
}

BOOL AfxWalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    DWORD tid = ::GetCurrentThreadId();
    for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
        if (::GetWindowThreadProcessId(hWnd, nullptr) != tid) break;
        CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
        if (pWnd && pWnd->PreTranslateMessage(pMsg)) return TRUE;
        if (hWnd == hWndStop) break;
    }
    return FALSE;
}

BOOL AfxPreTranslateMessage(MSG* pMsg)
{
    if (g_pApp && g_pApp->m_nThreadID == ::GetCurrentThreadId())
        return g_pApp->PreTranslateMessage(pMsg);
    CWnd* pMain = AfxGetMainWnd();
    return AfxWalkPreTranslateTree(pMain ? pMain->m_hWnd : nullptr, pMsg);
}

BOOL AfxPumpMessage()
{
    // The application's thread keeps its current message in the application object.
    if (g_pApp && g_pApp->m_nThreadID == ::GetCurrentThreadId()) return g_pApp->PumpMessage();
    MSG msg;
    BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) return FALSE;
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
    if (!pApp->InitApplication() || !pApp->InitInstance())
        return pApp->ExitInstance();
    return pApp->Run();
}
