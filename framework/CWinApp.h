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

    // The help command (ID_HELP, F1 through an accelerator): the window with the
    // focus (else the active window) gets WM_HELP as if F1 had been pressed in it;
    // a child control's WM_HELP goes on to its dialog. The application's command
    // table routes ID_HELP here: ON_COMMAND(ID_HELP, CWinApp::OnHelp).
    afx_msg void OnHelp();

    HINSTANCE m_hInstance = nullptr;
    LPWSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    CString m_strAppName;
    CString m_strRegistryKey;

    DECLARE_MESSAGE_MAP()
};

#ifndef ID_HELP
#define ID_HELP 0xE146
#endif

CWinApp* AfxGetApp();
// The main window of the calling thread (its CWinThread's m_pMainWnd; on the
// application's thread the application's); null on a thread without one.
CWnd* AfxGetMainWnd();
// Registers a window class unless a class of that name already exists for its instance.
BOOL AfxRegisterClass(WNDCLASSW* lpWndClass);
// OLE for the application's thread; shut down by CWinApp::ExitInstance.
BOOL AfxOleInit();
// Takes one message from the queue, pre-translates and dispatches it;
// FALSE on WM_QUIT.
BOOL AfxPumpMessage();
// The pre-translation of the calling thread's object (CWinThread::PreTranslateMessage),
// or without one the walk of the message's window chain.
BOOL AfxPreTranslateMessage(MSG* pMsg);
// The program's entry: InitInstance, then Run; ExitInstance when InitInstance fails.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);
