// The application object and the message pump.
#pragma once
#include <windows.h>
#include "framework/CWinThread.h"
#include "framework/CString.h"

class CWnd;

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // The program has one application object; it registers itself.
    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    int ExitInstance() override;
    // The pre-translation of the thread's messages: along the parent chain of
    // the message's window up to the main window.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Names the registry key of the framework's profile (kept only).
    void SetRegistryKey(LPCWSTR lpszRegistryKey);

    HINSTANCE m_hInstance = nullptr;
    LPWSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    CString m_strAppName;
    CString m_strRegistryKey;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Registers a window class unless a class of that name already exists for its instance.
BOOL AfxRegisterClass(WNDCLASSW* lpWndClass);
// OLE for the application's thread; shut down by CWinApp::ExitInstance.
BOOL AfxOleInit();
// Takes one message from the queue, pre-translates and dispatches it;
// FALSE on WM_QUIT.
BOOL AfxPumpMessage();
BOOL AfxPreTranslateMessage(MSG* pMsg);
// The walk behind AfxPreTranslateMessage: from pMsg->hwnd through its parents
// (owners, for popups) while they belong to this thread, up to hWndStop.
BOOL AfxWalkPreTranslateTree(HWND hWndStop, MSG* pMsg);
// The program's entry: InitInstance, then Run; ExitInstance when InitInstance fails.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
