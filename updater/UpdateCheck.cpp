// The update check: the update list (GET, by region) and the new-software list
// (POST), at most one message for what failed, and the merge of the lists.
#include "updater/VeltranoUpdaterApp.h"
#include "common/VtUCommon.h"
#include "updater/CHttpDownLoad.h"
#include "updater/CWaitingDlg.h"
#include "updater/UpdaterLog.h"
#include "updater/resource.h"

namespace {

// Runs the two list checks in sequence and turns their result codes into one verdict and at most
// one message box. Each check downloads a list, filters and sorts it, builds the relations and
// returns a code that it also stores in a member. The update check comes first because it empties
// the save folder and sets the region that the second request sends. Both use the time taken once
// at the start. Only an overall success merges the new items into m_arrNeedUpdate and sets the
// check marks.
BOOL Cancelled(CWaitingDlg* pWaiting)
{
    return pWaiting && pWaiting->IsCancelled() == 1;
}

// Without a waiting dialog the box has no owner window, and MB_SETFOREGROUND brings it to the
// front.
void CheckBox(CWaitingDlg* pWaiting, UINT nMessageId, UINT nHelpKey)
{
    VtUMessageBox(pWaiting ? pWaiting->GetDialogWindow() : nullptr, IDS_UPDATER_TITLE, nMessageId,
                  MB_ICONHAND | MB_SETFOREGROUND, UpdaterHelpCallback, VtUGetHelpContext(nHelpKey), 0, nullptr);
}

// The list addresses must be https; any other value counts as missing.
BOOL IsSecureAddress(const CString& strURL)
{
    return strURL.GetLength() > 8 && strURL.Left(8).CompareNoCase(L"https://") == 0;
}

}  // namespace

// Cancelling or a missing address ends the whole run at once. Other failures of the first list
// still let the second one run, so that one usable list can be offered alone.
BOOL CVeltranoUpdaterApp::CheckUpdateAndNew(CWaitingDlg* pWaiting, BOOL bShowErrors)
{
    m_bCheckRunning = TRUE;
    CreateUpdateHistroy();
    if (!GetNowGMTTime()) {
        if (bShowErrors)
            CheckBox(pWaiting, IDS_MSG_INTERNAL_ERROR, CHECK_SAVE_DATE_FAILED);
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::CheckUpdateAndNew: GetNowGMTTime failed.");
        return FALSE;
    }

    int r1 = UpdateCheck(pWaiting);
    switch (r1) {
    case CHECK_OK:
        if (m_arrNeedUpdate.GetSize() > 0)
            m_bUpdatesFound = TRUE;
        break;
    case CHECK_CANCELLED:
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::CheckUpdateAndNew: Update check is canceled.");
        return FALSE;
    case CHECK_UPDATE_NO_URL:
        if (bShowErrors)
            CheckBox(pWaiting, IDS_MSG_NO_URL, IDS_MSG_NO_URL);
        return FALSE;
    case CHECK_SAVE_DATE_FAILED:
        // The list was already complete when saving the date failed. It is emptied so that a later
        // merge does not offer these updates beside the new items.
        ClearNeedUpdateList();
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::CheckUpdateAndNew: Update check failed.");
        break;
    default:
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::CheckUpdateAndNew: Update check failed.");
        break;
    }

    // Relies on m_strRegion from UpdateCheck. That is set whenever this point is reached, since
    // the earlier exits of UpdateCheck, cancelled and no address, have returned above.
    int r2 = NewSoftCheck(pWaiting);
    switch (r2) {
    case CHECK_OK:
        if (m_arrNeedNewInstall.GetSize() > 0)
            m_bNewSoftFound = TRUE;
        break;
    case CHECK_CANCELLED:
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::CheckUpdateAndNew: Newsoft check is canceled.");
        return FALSE;
    case CHECK_NEWSOFT_NO_URL:
        if (bShowErrors)
            CheckBox(pWaiting, IDS_MSG_NO_URL, IDS_MSG_NO_URL);
        return FALSE;
    default:
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::CheckUpdateAndNew: Newsoft check failed.");
        break;
    }

    BOOL bOk;
    // A silent check accepts one successful list even when it is empty. With messages on, a
    // reported failure also requires the other list to contain something: an empty update list
    // beside a parse failure of the second list gives TRUE silently and FALSE here.
    if (!bShowErrors) {
        bOk = r1 == CHECK_OK || r2 == CHECK_OK;
    } else {
        struct Row { int* pCode; int nCode; UINT nMessage; const wchar_t* pszLog; BOOL bOtherIsUpdates; };
        // The order is the priority, as only the first matching row is shown. If the first list
        // fails to download and the second cannot connect, the connection row matches first and
        // its message appears. The table cannot be static because it holds the addresses of two
        // locals.
        const Row rows[] = {
            {&r1, CHECK_UPDATE_NO_CONNECTION, IDS_MSG_CONNECT_FAILED, L"update server connect failed.", FALSE},
            {&r2, CHECK_NEWSOFT_NO_CONNECTION, IDS_MSG_CONNECT_FAILED, L"install server connect failed.", TRUE},
            {&r2, CHECK_NEWSOFT_PARSE_FAILED, IDS_MSG_PARSE_FAILED, L"install analyze xml failed.", TRUE},
            {&r1, CHECK_UPDATE_DOWNLOAD_FAILED, IDS_MSG_DOWNLOAD_FAILED, L"update download xml failed.", FALSE},
            {&r1, CHECK_UPDATE_PARSE_FAILED, IDS_MSG_PARSE_FAILED, L"update analyze xml failed.", FALSE},
            {&r1, CHECK_SAVE_DATE_FAILED, IDS_MSG_INTERNAL_ERROR, L"update save last check date failed.", FALSE},
            {&r2, CHECK_NEWSOFT_DOWNLOAD_FAILED, IDS_MSG_DOWNLOAD_FAILED, L"install download xml failed.", TRUE},
        };
        const Row* pRow = nullptr;
        for (const Row& row : rows) {
            if (*row.pCode == row.nCode) {
                pRow = &row;
                break;
            }
        }
        if (pRow) {
            CheckBox(pWaiting, pRow->nMessage, static_cast<UINT>(pRow->nCode));
            UpdLogError(__LINE__, CString(L"Error:CVeltranoUpdaterApp::CheckUpdateAndNew: ") + pRow->pszLog);
            bOk = pRow->bOtherIsUpdates ? (r1 == CHECK_OK && m_bUpdatesFound) : (r2 == CHECK_OK && m_bNewSoftFound);
        } else {
            // No row matches when both checks succeeded or when a code has no row; one success is
            // then enough.
            bOk = r1 == CHECK_OK || r2 == CHECK_OK;
        }
    }
    if (!bOk)
        return FALSE;
    // The merge has to come first: SetCheckStatus looks only in m_arrNeedUpdate, so new items
    // would otherwise get no history flag or check mark.
    MergeInfoList();
    m_bCheckRunning = FALSE;
    SetCheckStatus();
    return TRUE;
}

void CVeltranoUpdaterApp::ShowUpdateCheckError(CWaitingDlg* pWaiting, int nResult)
{
    // The same message and help key as the check's own table.
    struct Row { int nCode; UINT nMessage; UINT nHelpKey; };
    static const Row rows[] = {
        {CHECK_UPDATE_NO_CONNECTION, IDS_MSG_CONNECT_FAILED, CHECK_UPDATE_NO_CONNECTION},
        {CHECK_UPDATE_DOWNLOAD_FAILED, IDS_MSG_DOWNLOAD_FAILED, CHECK_UPDATE_DOWNLOAD_FAILED},
        {CHECK_UPDATE_PARSE_FAILED, IDS_MSG_PARSE_FAILED, CHECK_UPDATE_PARSE_FAILED},
        {CHECK_SAVE_DATE_FAILED, IDS_MSG_INTERNAL_ERROR, CHECK_SAVE_DATE_FAILED},
        {CHECK_UPDATE_NO_URL, IDS_MSG_NO_URL, IDS_MSG_NO_URL},
    };
    for (const Row& row : rows) {
        if (row.nCode == nResult) {
            CheckBox(pWaiting, row.nMessage, row.nHelpKey);
            return;
        }
    }
    // A code without a row still produces a message, the internal error.
    CheckBox(pWaiting, IDS_MSG_INTERNAL_ERROR, CHECK_SAVE_DATE_FAILED);
}

// Each exit stores its code in m_nUpdateCheckResult as well as returning it. Cancelling is polled
// between the steps, so a step that has begun is finished first.
int CVeltranoUpdaterApp::UpdateCheck(CWaitingDlg* pWaiting)
{
    auto stop = [this]() {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::UpdateCheck: update check is stoped. ");
        return m_nUpdateCheckResult = CHECK_CANCELLED;
    };
    // Must come before the download, or it would delete the list just fetched. It is not repeated
    // for the second list.
    int r = DeleteTempFile(pWaiting);
    if (r != 0)
        return m_nUpdateCheckResult = r;
    CString key = GetUpdateURLKey();
    CString url = GetREGSZDataInfo(VTU_UPDATER_REGKEY, key);
    // An address that is not https gives the same result as none at all.
    if (url.IsEmpty() || !IsSecureAddress(url)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::UpdateCheck: url is not found in regedit. ");
        return m_nUpdateCheckResult = CHECK_UPDATE_NO_URL;
    }
    // The region follows from which registry value name was chosen, not from the address stored
    // there.
    m_strRegion = key == L"URL" ? L"JP" : L"WW";

    CString localPath;
    int t = CHttpDownLoad::DownloadFile(pWaiting ? pWaiting->GetDialogWnd() : nullptr, m_strSavePath, url, localPath,
                                        -1);
    if (t == CHttpDownLoad::resultConnection) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::UpdateCheck: server connect is failed. ");
        return m_nUpdateCheckResult = CHECK_UPDATE_NO_CONNECTION;
    }
    if (t == CHttpDownLoad::resultLocalFile) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::UpdateCheck: file download is failed. ");
        return m_nUpdateCheckResult = CHECK_UPDATE_DOWNLOAD_FAILED;
    }
    if (Cancelled(pWaiting))
        return stop();
    if (!CreateUpdateInfoList(localPath)) {
        // Without a recognised root the answer is reported as a connection failure; a parse
        // failure is reserved for a list whose root was found.
        if (!m_bUpdateListRoot)
            return m_nUpdateCheckResult = CHECK_UPDATE_NO_CONNECTION;
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::UpdateCheck: Xml file prase is failed. ");
        return m_nUpdateCheckResult = CHECK_UPDATE_PARSE_FAILED;
    }
    if (Cancelled(pWaiting))
        return stop();
    GetNeedUpdateList(m_tmNow);
    if (Cancelled(pWaiting))
        return stop();
    SortUpdateInfo();
    // Needs already met are dropped before CreateRelationTo follows them. In the other order,
    // installed products would pull their own needs into the result.
    CheckRelationList(m_arrNeedUpdate);
    if (Cancelled(pWaiting))
        return stop();
    if (!CreateRelationTo(m_arrNeedUpdate)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::UpdateCheck: Xml file prase is failed. ");
        return m_nUpdateCheckResult = CHECK_UPDATE_PARSE_FAILED;
    }
    CreateRelationBy(m_arrNeedUpdate);
    if (Cancelled(pWaiting))
        return stop();

    SYSTEMTIME st = {};
    CString date;
    // A failed conversion leaves the text empty, and the test below then treats it like a failed
    // write. The fields are padded with zeros, so month 3 is written as 03.
    if (TimeToFields(m_tmNow, &st))
        date.Format(L"%04u/%02u/%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    if (date.IsEmpty() || !VtUIniWriteString(L"INFO", L"FinalCheckDate", date, m_strIniPath)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::UpdateCheck: save final check date is failed.");
        return m_nUpdateCheckResult = CHECK_SAVE_DATE_FAILED;
    }
    // Sent only after the date is stored, so a settings window that reads it now finds the new
    // value. SendMessageW returns when that window has handled the message.
    if (HWND hSetting = FindWindowW(VTU_SETTING_WND_CLASS, nullptr))
        ::SendMessageW(hSetting, WM_USER + 111, 0, 0);
    return m_nUpdateCheckResult = CHECK_OK;
}

// Follows the steps of UpdateCheck, but neither empties the save folder nor stores a check date.
// It depends on m_tmNow and m_strRegion having been set earlier in the run.
int CVeltranoUpdaterApp::NewSoftCheck(CWaitingDlg* pWaiting)
{
    auto stop = [this]() {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::NewSoftCheck: update check is stoped. ");
        return m_nNewSoftCheckResult = CHECK_CANCELLED;
    };
    if (Cancelled(pWaiting))
        return stop();
    CString url = GetREGSZDataInfo(VTU_UPDATER_REGKEY, L"URL_INST");
    if (url.IsEmpty() || !IsSecureAddress(url)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::NewSoftCheck: url is not found in regedit. ");
        return m_nNewSoftCheckResult = CHECK_NEWSOFT_NO_URL;
    }
    if (Cancelled(pWaiting))
        return stop();
    CString localPath;
    int t = CHttpDownLoad::DownloadUpdateSoftXmlFile(pWaiting ? pWaiting->GetDialogWnd() : nullptr, m_strSavePath,
                                                     url, localPath, -1, m_strRegion);
    if (t == CHttpDownLoad::resultConnection) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::NewSoftCheck: server connect is failed. ");
        return m_nNewSoftCheckResult = CHECK_NEWSOFT_NO_CONNECTION;
    }
    if (t == CHttpDownLoad::resultLocalFile) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::NewSoftCheck: file download is failed. ");
        return m_nNewSoftCheckResult = CHECK_NEWSOFT_DOWNLOAD_FAILED;
    }
    if (Cancelled(pWaiting))
        return stop();
    if (!CreateNewSoftInfoList(localPath)) {
        if (!m_bNewSoftListRoot)
            return m_nNewSoftCheckResult = CHECK_NEWSOFT_NO_CONNECTION;
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::NewSoftCheck: Xml file prase is failed. ");
        return m_nNewSoftCheckResult = CHECK_NEWSOFT_PARSE_FAILED;
    }
    if (Cancelled(pWaiting))
        return stop();
    GetNeedNewInstallList(m_tmNow);
    if (Cancelled(pWaiting))
        return stop();
    SortNewSoftInfo();
    // Needs are matched within the new-software list only; the updates are not merged yet, so a
    // need for one of them is not followed here.
    CheckRelationList(m_arrNeedNewInstall);
    if (Cancelled(pWaiting))
        return stop();
    if (!CreateRelationTo(m_arrNeedNewInstall)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::NewSoftCheck: Xml file prase is failed. ");
        return m_nNewSoftCheckResult = CHECK_NEWSOFT_PARSE_FAILED;
    }
    CreateRelationBy(m_arrNeedNewInstall);
    if (Cancelled(pWaiting))
        return stop();
    return m_nNewSoftCheckResult = CHECK_OK;
}

// Returns 0 or CHECK_CANCELLED. A file that cannot be deleted is only logged and does not stop the
// check.
int CVeltranoUpdaterApp::DeleteTempFile(CWaitingDlg* pWaiting)
{
    // With an empty path the search pattern would be "*.*" alone and the loop would delete files
    // in the current folder.
    if (m_strSavePath.IsEmpty())
        return 0;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(m_strSavePath + L"*.*", &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int nResult = 0;
    do {
        if (Cancelled(pWaiting)) {
            UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::DeleteTempFile: delete file is canceled. ");
            nResult = CHECK_CANCELLED;
            break;
        }
        // In a do-while loop, continue goes on to the condition, so FindNextFileW still moves to
        // the next entry.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        CString name = fd.cFileName;
        int dot = name.ReverseFind(L'.');
        // The ending keeps its dot and is lowered, so A.LOG becomes ".log" and is kept.
        CString ext = dot >= 0 ? name.Mid(dot) : CString();
        ext.MakeLower();
        if (ext == L".log")
            continue;
        // Name and folder are joined as they are, so m_strSavePath has to end with a backslash.
        CString path = m_strSavePath + name;
        if (!VtUDeleteFile(path))
            UpdLogWarning(__LINE__, L"Warning:CVeltranoUpdaterApp::DeleteTempFile: file is not deleted.path:" + path);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return nResult;
}

BOOL CVeltranoUpdaterApp::GetNowGMTTime()
{
    SYSTEMTIME st = {};
    VtUGetUtcNow(&st);
    __int64 tm = 0;
    if (!ConvertDateFields(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, &tm)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::GetNowGMTTime: get gmt time is failed. ");
        return FALSE;
    }
    // Written only on success. Both lists are judged against this one moment, so an end date
    // passing during the downloads cannot split them.
    m_tmNow = tm;
    return TRUE;
}

// Resets the count together with the list, so the two stay in step.
void CVeltranoUpdaterApp::ClearNeedUpdateList()
{
    for (INT_PTR i = 0; i < m_arrNeedUpdate.GetSize(); ++i)
        if (m_arrNeedUpdate[i].m_bUpdateItem)
            m_arrNeedUpdate[i].Clear();
    m_arrNeedUpdate.RemoveAll();
    m_nNeedUpdateCount = 0;
}

void CVeltranoUpdaterApp::ClearNeedUpdateList(int)
{
    for (INT_PTR i = 0; i < m_arrNewSoftInfo.GetSize(); ++i)
        m_arrNewSoftInfo[i].Clear();
    m_arrNewSoftInfo.RemoveAll();
    m_nNeedNewInstallCount = 0;
}

// New items go behind the updates and nothing is sorted again: each group keeps its own date
// order, and the positions of the updates do not change.
void CVeltranoUpdaterApp::MergeInfoList()
{
    for (INT_PTR i = 0; i < m_arrNeedNewInstall.GetSize(); ++i)
        m_arrNeedUpdate.Add(m_arrNeedNewInstall[i]);
}

// Deletes the files directly in the folder and then the folder itself. Subfolders are left alone,
// and because RemoveDirectoryW needs an empty folder, their presence leads to FALSE.
BOOL CVeltranoUpdaterApp::DeleteDirectory(const CString& strFolder)
{
    CString folder = strFolder;
    folder.TrimRight(L'\\');
    // A path of backslashes only is empty after trimming; the search would then run in the root of
    // the current drive.
    if (folder.IsEmpty())
        return FALSE;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(folder + L"\\*.*", &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            CString path = folder + L"\\" + fd.cFileName;
            if (!VtUDeleteFile(path))
                UpdLogWarning(__LINE__, L"Warning:CVeltranoUpdaterApp::DeleteDirectory: file is not deleted.path:" + path);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    // Waits before each attempt, because a file or folder may stay in use briefly after a program
    // ends. Five attempts of 500 ms mean up to 2.5 seconds before giving up.
    for (int i = 0; i < 5; ++i) {
        VtUSleep(500);
        if (RemoveDirectoryW(folder))
            return TRUE;
    }
    return FALSE;
}
