/*
 * Starts the collector as a single instance and does its work inside one modal dialog.
 * InitInstance takes a named mutex, registers the window classes, reads the version and runs the
 * hidden dialog; ExitInstance then closes the mutex and deletes the dialog.
 */
#include "tools/collect/QorNeloCollectApp.h"
#include "tools/collect/DlgQorNeloCollectHide.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\QorNeloCollect"

namespace {
const wchar_t kMutexName[] = L"NeloForWinCollect";
}

CQorNeloCollectApp* CollectApp()
{
    return static_cast<CQorNeloCollectApp*>(AfxGetApp());
}

CQorNeloCollectApp::CQorNeloCollectApp()
{
}

BOOL CQorNeloCollectApp::InitInstance()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloCollectApp::InitInstance");
    m_hMutex = CreateMutexW(nullptr, FALSE, kMutexName);
    // CreateMutexW returns a handle even when the name is taken, so only the last error, read
    // before another call changes it, shows a second instance.
    if (!m_hMutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()),
                         L"Error:CQorNeloCollectApp::InitInstance another collector runs");
        return FALSE;
    }
    RegistClass();
    CmnGetWinVer(&m_nWinVer);
    // The folder browser's new style needs OLE.
    AfxOleInit();

    m_pDlgHide = new CDlgQorNeloCollectHide;
    m_pMainWnd = m_pDlgHide;
    m_pDlgHide->DoModal();
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloCollectApp::InitInstance");
    // FALSE skips MFC's message loop, since the work ended with DoModal.
    return FALSE;
}

int CQorNeloCollectApp::ExitInstance()
{
    if (m_hMutex) {
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    m_pMainWnd = nullptr;
    delete m_pDlgHide;
    m_pDlgHide = nullptr;
    return CWinApp::ExitInstance();
}

void CQorNeloCollectApp::RegistClass()
{
    for (const wchar_t* pszClass : { L"DlgCollectClass", L"DlgCollectProgressClass" }) {
        WNDCLASSW wc = {};
        HINSTANCE hInst = AfxGetInstanceHandle();
        // Only a name not yet registered is filled from the standard dialog class, #32770.
        if (!GetClassInfoW(hInst, pszClass, &wc) && GetClassInfoW(nullptr, L"#32770", &wc)) {
            wc.hInstance = hInst;
            wc.lpszClassName = pszClass;
            AfxRegisterClass(&wc);
        }
    }
}
