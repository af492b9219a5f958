/*
 * Decides whether an installation may start and opens the next window if so. The checks cover
 * administrator membership, free space per fixed drive and writable folders; the system queries
 * behind the first two can be replaced through g_hooks. OnButtonUpdate runs them for the items
 * chosen in the main window, and CheckOnlineUpdate runs them in a retry loop for the updater's own
 * update. Both fill m_arrInstallList first, since the checks read it, and report failures by
 * message box and log.
 */
#include "updater/InstallChecks.h"
#include <shlobj.h>
#include <shlwapi.h>
#include <vector>
#include "common/VtUCommon.h"
#include "updater/CDownloadDlg.h"
#include "updater/CInstallDestFolderDlg.h"
#include "updater/CLicenseDlg.h"
#include "updater/ElevatedInstaller.h"
#include "updater/UpdaterLog.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/VeltranoUpdaterDlg.h"
#include "updater/resource.h"

namespace {

// A null member means the real system call is used, so the zeroed start state replaces nothing.
UpdaterCheckHooks g_hooks = {};

BOOL RealFreeSpace(LPCWSTR pszDrive, ULONGLONG* pullFree)
{
    ULARGE_INTEGER avail = {};
    // This is the space available to the calling user, which a disk quota can make smaller than
    // the drive's total free space.
    if (!GetDiskFreeSpaceExW(pszDrive, &avail, nullptr, nullptr))
        return FALSE;
    *pullFree = avail.QuadPart;
    return TRUE;
}

int Box(HWND hOwner, UINT nTextId, UINT uType, LPCWSTR pszInsert = nullptr)
{
    return VtUMessageBox(hOwner, IDS_UPDATER_TITLE, nTextId, uType, UpdaterHelpCallback, VtUGetHelpContext(nTextId), 0,
                         pszInsert, nullptr);
}

}  // namespace

void UpdaterSetCheckHooks(const UpdaterCheckHooks* pHooks)
{
    // The whole set is replaced at once; passing null restores the real calls.
    g_hooks = pHooks ? *pHooks : UpdaterCheckHooks{};
}

// Looks for the built-in Administrators group in the process token. Group attributes are not
// considered, so the deny-only entry in an administrator's filtered UAC token counts as well. Any
// failed query is logged and gives FALSE.
BOOL UpdaterIsCurUserAdmin()
{
    if (g_hooks.pfnIsAdmin)
        return g_hooks.pfnIsAdmin();
    HANDLE hToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::IsCurUserAdmin: OpenProcessToken failed!");
        return FALSE;
    }
    // The group list as long as the token says it is.
    DWORD cb = 0;
    // This call is expected to fail; it only reports the required size in cb. If it reports none,
    // 4096 bytes are tried.
    GetTokenInformation(hToken, TokenGroups, nullptr, 0, &cb);
    std::vector<BYTE> buffer(cb ? cb : 4096);
    if (!GetTokenInformation(hToken, TokenGroups, buffer.data(), static_cast<DWORD>(buffer.size()), &cb)) {
        CloseHandle(hToken);
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::IsCurUserAdmin: GetTokenInformation failed!");
        return FALSE;
    }
    // The token can go now, because the buffer holds the groups together with the SIDs they point
    // to.
    CloseHandle(hToken);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID pAdmins = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &pAdmins)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::IsCurUserAdmin: AllocateAndInitializeSid failed!");
        return FALSE;
    }
    const TOKEN_GROUPS* pGroups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    BOOL bFound = FALSE;
    for (DWORD i = 0; i < pGroups->GroupCount && !bFound; ++i)
        bFound = EqualSid(pGroups->Groups[i].Sid, pAdmins);
    FreeSid(pAdmins);
    if (!bFound)
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::IsCurUserAdmin: user is not admin.");
    return bFound;
}

namespace {

// The fixed drives with the bytes needed on each; a path on another drive adds nothing.
class DriveNeeds
{
public:
    // The system returns the roots as one block, each ended by a null and the block by another,
    // such as "C:\", "D:\", "". The type query needs the full root, but only "C:" is stored. If no
    // drives are returned the list stays empty and Enough has nothing to refuse.
    DriveNeeds()
    {
        wchar_t roots[512] = {};
        DWORD n = g_hooks.pfnLogicalDrives ? g_hooks.pfnLogicalDrives(511, roots) : GetLogicalDriveStringsW(511, roots);
        for (LPCWSTR p = roots; n && *p; p += wcslen(p) + 1) {
            if (UpdaterDriveType(p) == DRIVE_FIXED && p[0] && p[1] == L':') {
                DRIVERINFO d = {{static_cast<wchar_t>(towupper(p[0])), L':', 0}, 0};
                m_drives.push_back(d);
            }
        }
    }
    void Add(const CString& path, LONGLONG llBytes)
    {
        // UNC and relative paths have no drive letter and are skipped, as are sizes of zero or
        // less.
        if (path.GetLength() < 2 || path[1] != L':' || llBytes <= 0)
            return;
        // Both sides are in upper case, so "c:\x" is counted on drive C:.
        wchar_t letter = static_cast<wchar_t>(towupper(path[0]));
        for (auto& d : m_drives)
            if (d.szDrive[0] == letter) {
                d.llNeeded = UpdaterAddBytes(d.llNeeded, llBytes);
                return;
            }
    }
    // TRUE when each drive has room for its needs plus the margin.
    BOOL Enough(CString* pstrFailedDrive) const
    {
        for (const auto& d : m_drives) {
            // Drives that receive nothing are not queried, so a full but unused drive cannot block
            // the installation.
            if (d.llNeeded <= 0)
                continue;
            // Exactly the need plus the margin is enough; one byte less fails. The first failing
            // drive ends the search and is the one reported.
            ULONGLONG ullFree = 0;
            BOOL bRead =
                g_hooks.pfnFreeSpace ? g_hooks.pfnFreeSpace(d.szDrive, &ullFree) : RealFreeSpace(d.szDrive, &ullFree);
            // Free space that cannot be read is not enough.
            if (!bRead || static_cast<ULONGLONG>(d.llNeeded) + UPDATER_DISK_MARGIN > ullFree) {
                CString line;
                line.Format(L"Error:CVeltranoUpdaterDlg::CheckDiskSpaceEnough: The disk(%s) do not have enough space.",
                            d.szDrive);
                UpdLogError(__LINE__, line);
                if (pstrFailedDrive)
                    *pstrFailedDrive = d.szDrive;
                return FALSE;
            }
        }
        return TRUE;
    }

private:
    std::vector<DRIVERINFO> m_drives;
};

}  // namespace

UINT UpdaterDriveType(LPCWSTR pszRoot)
{
    return g_hooks.pfnDriveType ? g_hooks.pfnDriveType(pszRoot) : GetDriveTypeW(pszRoot);
}

// Counts download and installed size of the update items only. Needs on one drive add up: a 100 MB
// package that installs 300 MB asks for 400 MB if both folders are on C:, but 100 and 300 MB if
// they are on two drives.
BOOL UpdaterCheckDiskSpace(const CUpdateInfoArray& list, const CString& strDownloadFolder, CString* pstrFailedDrive)
{
    DriveNeeds needs;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const CUpdateInfo& rec = list.GetAt(i);
        if (!rec.m_bUpdateItem)
            continue;
        needs.Add(strDownloadFolder, rec.m_llSize);
        needs.Add(rec.GetInstallPath(), rec.m_llInstallSize);
    }
    return needs.Enough(pstrFailedDrive);
}

// Counts the download of every item but the installed size of new software only. With an update of
// 50 MB and a new item of 100 MB that installs 300 MB, the download drive needs 150 MB and the
// destination drive 300 MB.
BOOL UpdaterCheckNewSoftDiskSpace(const CUpdateInfoArray& list, const CString& strDownloadFolder,
                                  const CString& strDestFolder, const CString& strManualFolder,
                                  CString* pstrFailedDrive)
{
    DriveNeeds needs;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const CUpdateInfo& rec = list.GetAt(i);
        needs.Add(strDownloadFolder, rec.m_llSize);
        // This test must follow the download's Add, or the packages of updates would not be
        // counted.
        if (rec.m_bUpdateItem)
            continue;
        // Manuals go to their own folder if one was chosen, otherwise to the common destination.
        const BOOL bManual = CVeltranoUpdaterApp::IsVeltranoManual(rec.GetId()) && !strManualFolder.IsEmpty();
        needs.Add(bManual ? strManualFolder : strDestFolder, rec.m_llInstallSize);
    }
    return needs.Enough(pstrFailedDrive);
}

// Accepts a path of 1 to 219 characters on a fixed drive. Network shares fail the drive type test,
// and the NetHood test is case-sensitive and matches anywhere in the path.
BOOL UpdaterIsUsableInstallFolder(LPCWSTR pszPath)
{
    if (!pszPath || !pszPath[0] || wcslen(pszPath) >= 220 || wcsstr(pszPath, L"NetHood"))
        return FALSE;
    // The drive part: "C:\" of "C:\...", "\\server\share\" of a UNC path.
    wchar_t root[MAX_PATH] = {};
    lstrcpynW(root, pszPath, MAX_PATH);
    if (!PathStripToRootW(root))
        return FALSE;
    // GetDriveTypeW needs the trailing backslash, which stripping a UNC path to its root leaves
    // out.
    PathAddBackslashW(root);
    return UpdaterDriveType(root) == DRIVE_FIXED;
}

// Tests write access by really creating a file, which reflects the effective rights without
// reading any access lists. The names tried are vtu, vtu1 and so on up to vtu999; if all are taken
// the answer is FALSE.
BOOL UpdaterProbeFolder(const CString& strFolder)
{
    CString base = strFolder;
    if (base.IsEmpty() || base[base.GetLength() - 1] != L'\\')
        base += L"\\";
    base += L"vtu";
    for (int n = 0; n < 1000; ++n) {
        CString probe = base;
        if (n > 0)
            probe.AppendFormat(L"%d", n);
        // CREATE_NEW keeps an existing file of that name untouched, and the probe file disappears
        // when its handle is closed.
        HANDLE h = CreateFileW(probe, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return TRUE;
        }
        DWORD err = GetLastError();
        // Only a name already in use justifies another try; any other error means that the folder
        // cannot be written.
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)
            return FALSE;
    }
    return FALSE;
}

// Returns 0 when all items pass, otherwise the code of the first failure: -1 not writable, -2 a
// folder product without a path, -3 a path that does not exist, -4 the updater itself without a
// path. The title is set only for -1, so callers must not show it for other codes.
int UpdaterCheckFolderAccess(const CUpdateInfoArray& list, CString* pstrTitle)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const CUpdateInfo& rec = list.GetAt(i);
        CString path = rec.GetInstallPath();
        if (path.IsEmpty()) {
            CString line;
            line.Format(L"Error:CVeltranoUpdaterDlg::CheckFolderAccess: The registry value ,path, of the %s is null.",
                        rec.GetTitle().GetString());
            if (rec.GetTitle().Compare(L"Veltrano Online Update") == 0) {
                UpdLogError(__LINE__, line);
                return -4;
            }
            if (VtUIsFolderProduct(rec.GetTitle())) {
                UpdLogError(__LINE__, line);
                return -2;
            }
            // Any other item without a path is passed over and does not fail the check.
            continue;
        }
        if (!PathFileExistsW(path)) {
            CString line;
            line.Format(L"Error:CVeltranoUpdaterDlg::CheckFolderAccess: The registry value ,path, of the %s is not correct.",
                        rec.GetTitle().GetString());
            UpdLogError(__LINE__, line);
            return -3;
        }
        // A manual's folder has to exist, but write access to it is not tested.
        if (CVeltranoUpdaterApp::IsVeltranoManual(rec.GetId()))
            continue;
        if (!UpdaterProbeFolder(path)) {
            if (pstrTitle)
                *pstrTitle = rec.GetTitle();
            return -1;
        }
    }
    return 0;
}

// ---- The main window's Install ----

LRESULT CVeltranoUpdaterDlg::ElevateCompleted(WPARAM, LPARAM lParam)
{
    HRESULT hr = static_cast<HRESULT>(lParam);
    // A refused consent leaves the main window open for another try; any other failure closes it.
    if (hr == S_OK || hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return 0;
    Box(m_hWnd, IDS_MSG_INTERNAL_ERROR, MB_ICONSTOP);
    UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::ElevateCompleted: Create UAC is failed.");
    RemoveSysTray();
    EndDialog(IDOK);
    return 0;
}

// Each step can end the attempt. A refused question or a failed check returns with the main window
// still open, so the user can change the selection and press the button again; a missing folder
// entry for new software closes the window. Nothing is hidden or opened before all questions are
// answered.
void CVeltranoUpdaterDlg::OnButtonUpdate()
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    // 1. The elevated installer, once per run (a refused consent asks again next time).
    if (!m_bElevated) {
        // SendMessage returns only after the message has been handled, so any reaction to hr is
        // complete before it is tested below.
        HRESULT hr = CreateElevatedInstaller(m_hWnd);
        ::SendMessageW(m_hWnd, WM_UPDATER_ELEVATED, 0, static_cast<LPARAM>(hr));
        if (hr != S_OK)
            return;
        m_bElevated = TRUE;
    }
    // 2. The folders of the new software.
    BOOL bNewSoftware = FALSE;
    for (INT_PTR i = 0; i < m_arrInstallList.GetSize(); ++i) {
        CUpdateInfo& rec = m_arrInstallList[i];
        if (rec.m_bUpdateItem)
            continue;
        wchar_t szDir[260] = {};
        VtUIniReadString(L"AddPath", rec.GetId(), pApp->m_strNewSoftAddPathIni, szDir);
        // One new item without a folder stops the whole installation, not just that item.
        if (!szDir[0]) {
            Box(m_hWnd, IDS_MSG_INTERNAL_ERROR, MB_ICONSTOP);
            CString line;
            line.Format(L"Error:CVeltranoUpdaterDlg::OnButtonUpdate: New install's folder path is not exist in INI file. "
                        L"INI Path:%s; Guid:%s",
                        pApp->m_strNewSoftAddPathIni.GetString(), rec.GetId().GetString());
            UpdLogError(__LINE__, line);
            RemoveSysTray();
            EndDialog(IDOK);
            return;
        }
        rec.SetInstallDir(szDir);
        bNewSoftware = TRUE;
    }
    // 3. An offered update left unchecked.
    if (pApp->m_nNeedUpdateCount > 0) {
        // The first m_nNeedUpdateCount entries of the list are taken to be the updates. The
        // question comes once, however many are unchecked: Yes returns to the window, and any
        // other answer goes on.
        for (INT_PTR i = 0; i < pApp->m_nNeedUpdateCount && i < m_pUpdateInfoList->GetSize(); ++i)
            if (!m_pUpdateInfoList->GetAt(i).m_bChecked) {
                if (Box(m_hWnd, IDS_ASK_SELECT_AGAIN, MB_YESNO | MB_ICONQUESTION) == IDYES)
                    return;
                break;
            }
    }
    // 4 - 6. Administrator, disk space, folders.
    if (!UpdaterIsCurUserAdmin()) {
        Box(m_hWnd, IDS_MSG_NOT_ADMIN, MB_ICONEXCLAMATION);
        UpdLogWarning(__LINE__, L"Warning:CVeltranoUpdaterDlg::OnButtonUpdate: user is not Administrator.");
        return;
    }
    if (!UpdaterCheckDiskSpace(m_arrInstallList, pApp->GetSavePath(), nullptr)) {
        Box(m_hWnd, IDS_MSG_NO_DISK_SPACE, MB_ICONSTOP);
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::OnButtonUpdate: not enough Disk space.");
        return;
    }
    CString title;
    int nAccess = UpdaterCheckFolderAccess(m_arrInstallList, &title);
    if (nAccess == -1) {
        Box(m_hWnd, IDS_MSG_NO_WRITE_ACCESS, MB_ICONSTOP, title);
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::OnButtonUpdate: not has the write permission.");
        return;
    }
    // UpdaterCheckFolderAccess has already logged the reason for these codes, so only the box is
    // shown.
    if (nAccess == -2 || nAccess == -3) {
        Box(m_hWnd, IDS_MSG_INTERNAL_ERROR, MB_ICONSTOP);
        return;
    }
    // 7. The last question.
    if (Box(m_hWnd, IDS_ASK_CLOSE_WINDOWS, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return;
    // 8. The one agreement of all new software.
    for (INT_PTR i = 0; i < m_arrInstallList.GetSize(); ++i)
        if (!m_arrInstallList[i].m_bUpdateItem) {
            // Only the first new item receives the shared text: with three new items, the second
            // and third are left as they were.
            m_arrInstallList[i].SetLicense(pApp->m_strNewSoftLicense);
            break;
        }
    BOOL bLicence = FALSE;
    // Updates may carry a licence too, so the whole list is searched, not only the new software.
    for (INT_PTR i = 0; i < m_arrInstallList.GetSize(); ++i)
        bLicence = bLicence || !m_arrInstallList[i].GetLicense().IsEmpty();
    // New software goes below Program Files unless a folder was chosen.
    if (bNewSoftware && pApp->m_strDestFolder.IsEmpty()) {
        wchar_t szPrograms[MAX_PATH] = {};
        // If the system folder cannot be found, m_strDestFolder stays empty.
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, szPrograms)))
            pApp->m_strDestFolder = CString(szPrograms) + L"\\";
    }
    // 9. Nothing to agree to: the download starts at once.
    if (!bLicence) {
        pApp->SaveUpdateHistroy();
        ShowWindow(SW_HIDE);
        UpdaterOpenDownloadWindow(this, &m_arrInstallList);
        return;
    }
    // 10. The wizard: the destination page first when new software is chosen.
    ShowWindow(SW_HIDE);
    if (bNewSoftware) {
        // An earlier run may have left a page behind; it is deleted before its pointer is
        // replaced, and deleting null does nothing.
        delete m_pDestFolderDlg;
        m_pDestFolderDlg = new CInstallDestFolderDlg(this);
        m_pDestFolderDlg->Create(IDD_DESTFOLDER_DIALOG, this);
        m_pDestFolderDlg->SetDownloadList(&m_arrInstallList);
        m_pDestFolderDlg->ShowWindow(SW_SHOW);
    } else {
        delete m_pLicenseDlg;
        m_pLicenseDlg = new CLicenseDlg(this);
        // The main window is named as the previous page, unlike in CheckOnlineUpdate, where there
        // is none.
        m_pLicenseDlg->m_pPrevPage = this;
        m_pLicenseDlg->SetDownloadList(&m_arrInstallList);
        m_pLicenseDlg->Create(IDD_LICENSE_DIALOG, this);
        m_pLicenseDlg->ShowWindow(SW_SHOW);
    }
}

// ---- The updater's own update ----

int CVeltranoUpdaterDlg::CheckOnlineUpdate()
{
    // The result is 0 when there is no own update or the user gives up, and 1 when this method has
    // ended the dialog or opened the licence page.
    if (!m_pOnlineUpdateList || m_pOnlineUpdateList->GetSize() == 0)
        return 0;
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    // Only the first entry is added. The checks below run over m_arrInstallList, while the licence
    // page later receives m_pOnlineUpdateList.
    m_arrInstallList.Add(m_pOnlineUpdateList->GetAt(0));
    const BOOL bSetup = pApp->m_bSetupRun;
    // A failed check asks again outside a setup run; in one, OK checks again and Cancel gives up.
    const UINT uFailType = bSetup ? MB_OKCANCEL | MB_ICONHAND : MB_ICONSTOP;
    // The loop goes on to the licence page only when disk space and folders both pass. Outside a
    // setup run the failure boxes offer just OK, so the way out after a failure is to decline the
    // question on the next round.
    for (;;) {
        if (!bSetup && VtUMessageBox(nullptr, IDS_UPDATER_TITLE, IDS_ASK_SELF_UPDATE, MB_YESNO | MB_ICONQUESTION | MB_HELP,
                                     UpdaterHelpCallback, VtUGetHelpContext(IDS_ASK_SELF_UPDATE), 0, nullptr) != IDYES)
            return 0;
        // Trying again cannot change the user's rights, so this failure ends the dialog instead of
        // looping.
        if (!UpdaterIsCurUserAdmin()) {
            Box(nullptr, IDS_MSG_NOT_ADMIN, MB_ICONEXCLAMATION);
            RemoveSysTray();
            EndDialog(IDOK);
            UpdLogWarning(__LINE__, L"Warning:CVeltranoUpdaterDlg::CheckOnlineUpdate: user is not Administrator.");
            return 1;
        }
        int nAnswer = IDOK;
        if (!UpdaterCheckDiskSpace(m_arrInstallList, pApp->GetSavePath(), nullptr)) {
            nAnswer = Box(nullptr, IDS_MSG_NO_DISK_SPACE, uFailType);
            UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::CheckOnlineUpdate: not enough Disk space.");
        } else {
            CString title;
            const int nAccess = UpdaterCheckFolderAccess(m_arrInstallList, &title);
            if (nAccess == 0)
                break;
            // Every other code, -4 included, shares the internal error box below.
            if (nAccess == -1) {
                nAnswer = Box(nullptr, IDS_MSG_NO_WRITE_ACCESS, uFailType, title);
                UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::CheckOnlineUpdate: not has the write permission.");
            } else {
                nAnswer = Box(m_hWnd, IDS_MSG_INTERNAL_ERROR, uFailType);
                UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::CheckOnlineUpdate: path is not exist.");
            }
        }
        // In a setup run, OK repeats the checks without a question, for example after the user has
        // freed some space.
        if (bSetup && nAnswer != IDOK)
            return 0;
    }
    // The record in the online list is changed, because that list is the one given to the licence
    // page; the size shown must be stored before the page is created.
    CUpdateInfo& own = m_pOnlineUpdateList->ElementAt(0);
    wchar_t sizeText[64] = {};
    LONGLONG llShown = 0;
    VtUGetSizeText(own.m_llSize, sizeText, 99999, 0, &llShown);
    own.m_llShownSize = llShown;
    ShowWindow(SW_HIDE);
    delete m_pLicenseDlg;
    m_pLicenseDlg = new CLicenseDlg(this);
    m_pLicenseDlg->m_pPrevPage = nullptr;
    m_pLicenseDlg->SetDownloadList(m_pOnlineUpdateList);
    m_pLicenseDlg->Create(IDD_LICENSE_DIALOG, this);
    m_pLicenseDlg->ShowWindow(SW_SHOW);
    return 1;
}
