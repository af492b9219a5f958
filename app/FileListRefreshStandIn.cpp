// Stand-in of the file-list refresh task until the real one lands: it keeps
// the task's messages (free-space stop, result and kind, the main window's
// reload) and reports a scripted result instead of rebuilding the list.
#include "app/DlgSetEvn.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "views/QorNeloThumbView.h"

int g_nFileListRefreshStandInResult = 1;
int g_nFileListRefreshStandInTooLong = 0;

UINT CDlgSetEvn::DoFileManageTask(LPVOID pParam)
{
    CDlgSetEvn* pPage = static_cast<CDlgSetEvn*>(pParam);
    const BOOL bWasConnected = pPage->m_pMainThumbView && pPage->m_pMainThumbView->m_bWasConnected;
    HWND hProgress = pPage->ProgressWindow();
    if (CmnGetDiskFreeSpace(pPage->m_strSaveFolder) < 100.0) {
        CmnWriteErrorLog(L".\\DlgSetEvn", __LINE__, -1, L"Error:DoFileManageTask::CheckDiskFreeSize DiskFreeSpase < 100M");
        ::PostMessageW(hProgress, WM_MSG_PROGRESS_END, 0, bWasConnected ? 1 : 98);
        return 0;
    }
    pPage->m_bFileTooLong = g_nFileListRefreshStandInTooLong;
    ::PostMessageW(hProgress, WM_MSG_PROGRESS_END, static_cast<WPARAM>(g_nFileListRefreshStandInResult),
                   bWasConnected ? 2 : 99);
    if (HWND hMain = ::FindWindowW(L"DlgQorNeloClass", nullptr)) ::PostMessageW(hMain, WM_UPDATE_WINDOW_BY_DB, 0, 0);
    return 0;
}
