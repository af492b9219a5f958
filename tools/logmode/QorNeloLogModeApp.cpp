/*
 * Runs as a one-shot tool without a window of its own. InitInstance takes a named mutex, requires
 * the support dialog to be open, then lets ChangeLogMode ask the question, store the answer and
 * report the level in force. ExitInstance gives the mutex handle back.
 */
#include "tools/logmode/QorNeloLogModeApp.h"
#include "tools/logmode/resource.h"
#include "ui/LogLevel.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\QorNeloLogMode"

namespace {
const wchar_t kMutexName[] = L"NeloForWinLogMode";
const wchar_t kSupportClass[] = L"DlgSystemDebugClass";
}

CQorNeloLogModeApp::CQorNeloLogModeApp()
{
}

BOOL CQorNeloLogModeApp::InitInstance()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CQorNeloLogModeApp::InitInstance");
    m_hMutex = CreateMutexW(nullptr, FALSE, kMutexName);
    // CreateMutexW also returns a valid handle when the name already exists, so the last error
    // tells the two cases apart and must be read before another call changes it.
    if (!m_hMutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()),
                         L"Error:CQorNeloLogModeApp::InitInstance another instance runs");
        return FALSE;
    }
    m_hSupportWnd = FindWindowW(kSupportClass, nullptr);
    if (!m_hSupportWnd) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CQorNeloLogModeApp::InitInstance no support dialog");
        return FALSE;
    }
    ChangeLogMode();
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CQorNeloLogModeApp::InitInstance");
    // The work is done: the program ends without a message loop.
    return FALSE;
}

int CQorNeloLogModeApp::ExitInstance()
{
    if (m_hMutex) {
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    return CWinApp::ExitInstance();
}

void CQorNeloLogModeApp::ChangeLogMode()
{
    int nLevel = GetLogLevel(nullptr);
    CString strInsert;
    int nNewLevel;
    // A level other than normal counts as detailed here, so the offer is then to go back to
    // normal.
    if (nLevel == CMN_LOGLEVEL_NORMAL) {
        strInsert.LoadString(IDS_LOGLEVEL_DETAILED);
        nNewLevel = CMN_LOGLEVEL_DETAILED;
    } else {
        strInsert.LoadString(IDS_LOGLEVEL_NORMAL);
        nNewLevel = CMN_LOGLEVEL_NORMAL;
    }
    // SetLogLevel runs only after a Yes. After a No or a failed write nLevel keeps the old value,
    // and that is what the dialog is sent.
    if (CmnMessageBoxEx(MB_YESNO | MB_ICONINFORMATION, IDS_MSG_CHANGE_LOGLEVEL, strInsert, FALSE) == IDYES &&
        SetLogLevel(nNewLevel, nullptr))
        nLevel = nNewLevel;
    // The support dialog may have closed meanwhile.
    if (HWND hSupport = FindWindowW(kSupportClass, nullptr))
        SendMessageW(hSupport, WM_LOGLEVEL_CHANGED, static_cast<WPARAM>(nLevel), 0);
}
