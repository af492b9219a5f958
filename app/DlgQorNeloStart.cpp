// The checks of the database and of the save folder run once after the main
// window opened.
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "filedb/QorNeloDb.h"
#include "views/QorNeloListCtrl.h"
#include <shlobj.h>
#include <string>

#define LOG_SOURCE L".\\DlgQorNelo"

namespace {
void Log(LPCWSTR psz)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, psz);
}

// The roaming application-data folder, or the one the database library is
// told to use in its place.
CString AppDataFolder()
{
    wchar_t buf[MAX_PATH] = {};
    DWORD n = ::GetEnvironmentVariableW(QORDB_APPDATA_ENV, buf, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return CString(buf);
    CString root;
    PWSTR p = nullptr;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &p)) && p) root = p;
    ::CoTaskMemFree(p);
    return root;
}
}

BOOL CDlgQorNelo::CheckDataBaseExists()
{
    CString strPath;
    strPath.Format(L"%s\\%s\\%s", static_cast<LPCWSTR>(AppDataFolder()), L"Qor\\Veltrano Connect Application",
                   L"VeltranoConnectApplication.sqldb");
    if (CmnIsFileExists(strPath)) return TRUE;
    SetHelpInfoId(L"nelo_win_msg_04_005", L"MSGBOX");
    CmnMessageBox(m_hWnd, MB_ICONERROR, 9001, strPath, TRUE);
    SetHelpInfoId(L"", L"DIALOG");
    CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::CheckDataBaseExists CheckDataBaseExists Failed");
    return FALSE;
}

BOOL CDlgQorNelo::CheckDBAccess()
{
    CString strPath;
    if (CheckDataBaseAccess(strPath)) return TRUE;
    SetHelpInfoId(L"nelo_win_msg_04_006", L"MSGBOX");
    CmnMessageBox(m_hWnd, MB_ICONERROR, 9002, strPath, TRUE);
    SetHelpInfoId(L"", L"DIALOG");
    CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::CheckDBAccess CheckDataBaseAccess Failed");
    return FALSE;
}

void CDlgQorNelo::RunStartChecks()
{
    if (CheckDataBaseExists()) CheckDBAccess();
    if (!CmnIsFolderExists(g_Cfg.szSaveFolder)) {
        // Documents still listed keep their rows: the folder may only be
        // unreachable for now, and the access check below tells the user.
        CQorNeloFilePropertiesArray rows;
        GetFiles(&rows, CString(), 1);
        if (rows.GetSize() == 0) {
            DeleteNeloFile(CString(g_Cfg.szThumbFolder), 0, 1, 0);
            CmnCheckSaveFolder(g_Cfg.szThumbFolder);
            DeleteAllFileData();
            CmnCheckSaveFolder(g_Cfg.szSaveFolder);
        }
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::OnCheckStartParam save folder path error");
    }
    if (!CmnIsSaveFolderRW(g_Cfg.szSaveFolder)) {
        SetHelpInfoId(L"nelo_win_msg_06_007", L"MSGBOX");
        CmnMessageBox(m_hWnd, MB_ICONEXCLAMATION, 9007, g_Cfg.szSaveFolder, TRUE);
        SetHelpInfoId(L"", L"DIALOG");
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::OnCheckStartParam save folder have no access");
    }
}

LRESULT CDlgQorNelo::OnCheckStartParam(WPARAM, LPARAM)
{
    Log(L"Start:CDlgQorNelo::OnCheckStartParam");
    RunStartChecks();
    // The automatic connection follows the checks whatever they found.
    BeginAutoConnect(FALSE);
    Log(L"End  :CDlgQorNelo::OnCheckStartParam");
    return 0;
}
