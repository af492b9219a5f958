#include "updater/InstallChecks.h"
#include <shlobj.h>
#include <shlwapi.h>
#include <vector>
#include "common/VtUCommon.h"
#include "updater/CDownloadDlg.h"
#include "updater/ElevatedInstaller.h"
#include "updater/UpdaterLog.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/VeltranoUpdaterDlg.h"
#include "updater/resource.h"

namespace {

UpdaterCheckHooks g_hooks = {};

BOOL RealFreeSpace(LPCWSTR pszDrive, ULONGLONG* pullFree)
{
    ULARGE_INTEGER avail = {};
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
    g_hooks = pHooks ? *pHooks : UpdaterCheckHooks{};
}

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
    GetTokenInformation(hToken, TokenGroups, nullptr, 0, &cb);
    std::vector<BYTE> buffer(cb ? cb : 4096);
    if (!GetTokenInformation(hToken, TokenGroups, buffer.data(), static_cast<DWORD>(buffer.size()), &cb)) {
        CloseHandle(hToken);
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::IsCurUserAdmin: GetTokenInformation failed!");
        return FALSE;
    }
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

BOOL UpdaterCheckDiskSpace(const CUpdateInfoArray& list, const CString& strDownloadFolder, CString* pstrFailedDrive)
{
    wchar_t roots[512] = {};
    DWORD n = g_hooks.pfnLogicalDrives ? g_hooks.pfnLogicalDrives(511, roots) : GetLogicalDriveStringsW(511, roots);
    std::vector<DRIVERINFO> drives;
    for (LPCWSTR p = roots; n && *p; p += wcslen(p) + 1) {
        UINT type = g_hooks.pfnDriveType ? g_hooks.pfnDriveType(p) : GetDriveTypeW(p);
        if (type == DRIVE_FIXED && p[0] && p[1] == L':') {
            DRIVERINFO d = {{static_cast<wchar_t>(towupper(p[0])), L':', 0}, 0};
            drives.push_back(d);
        }
    }
    auto add = [&](const CString& path, LONGLONG llBytes) {
        if (path.GetLength() < 2 || path[1] != L':' || llBytes <= 0)
            return;
        wchar_t letter = static_cast<wchar_t>(towupper(path[0]));
        for (auto& d : drives)
            if (d.szDrive[0] == letter)
                d.llNeeded += llBytes;
    };
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const CUpdateInfo& rec = list.GetAt(i);
        if (!rec.m_bUpdateItem)
            continue;
        add(strDownloadFolder, rec.m_llSize);
        add(rec.GetInstallPath(), rec.m_llInstallSize);
    }
    for (auto& d : drives) {
        if (d.llNeeded <= 0)
            continue;
        ULONGLONG ullFree = 0;
        BOOL bRead = g_hooks.pfnFreeSpace ? g_hooks.pfnFreeSpace(d.szDrive, &ullFree) : RealFreeSpace(d.szDrive, &ullFree);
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
        HANDLE h = CreateFileW(probe, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return TRUE;
        }
        DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)
            return FALSE;
    }
    return FALSE;
}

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
            continue;
        }
        if (!PathFileExistsW(path)) {
            CString line;
            line.Format(L"Error:CVeltranoUpdaterDlg::CheckFolderAccess: The registry value ,path, of the %s is not correct.",
                        rec.GetTitle().GetString());
            UpdLogError(__LINE__, line);
            return -3;
        }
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
    if (hr == S_OK || hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return 0;
    Box(m_hWnd, IDS_MSG_INTERNAL_ERROR, MB_ICONSTOP);
    UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::ElevateCompleted: Create UAC is failed.");
    RemoveSysTray();
    EndDialog(IDOK);
    return 0;
}

void CVeltranoUpdaterDlg::OnButtonUpdate()
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    // 1. The elevated installer, once per run (a refused consent asks again next time).
    if (!m_bElevated) {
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
            m_arrInstallList[i].SetLicense(pApp->m_strNewSoftLicense);
            break;
        }
    BOOL bLicence = FALSE;
    for (INT_PTR i = 0; i < m_arrInstallList.GetSize(); ++i)
        bLicence = bLicence || !m_arrInstallList[i].GetLicense().IsEmpty();
    // New software goes below Program Files unless a folder was chosen.
    if (bNewSoftware && pApp->m_strDestFolder.IsEmpty()) {
        wchar_t szPrograms[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, szPrograms)))
            pApp->m_strDestFolder = CString(szPrograms) + L"\\";
    }
    // 9. Nothing to agree to: the download starts at once.
    if (!bLicence) {
        pApp->SaveUpdateHistroy();
        ShowWindow(SW_HIDE);
        delete pApp->m_pDownloadDlg;
        CDownloadDlg* pDlg = new CDownloadDlg(this);
        pApp->m_pDownloadDlg = pDlg;
        pDlg->SetDownloadList(&m_arrInstallList);
        pDlg->Create(IDD_DOWNLOAD_DIALOG, this);
        pDlg->ShowWindow(SW_SHOW);
        return;
    }
    // 10. The licence and destination pages.
    UpdLogError(__LINE__, L"Error:CVeltranoUpdaterDlg::OnButtonUpdate: The setup screen failed to start.");
}
