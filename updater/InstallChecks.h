// The checks between the main window's Install and the installation: administrator
// membership, free space per fixed drive, write access to the product folders.
// The system queries go through seams the tests replace.
#pragma once
#include <windows.h>
#include "framework/CString.h"
#include "updater/UpdateInfo.h"

// The margin every fixed drive keeps beyond what the updates need.
#define UPDATER_DISK_MARGIN 52428800LL

// A drive of the disk-space check: "C:" and the bytes needed on it.
struct DRIVERINFO
{
    wchar_t szDrive[3];
    LONGLONG llNeeded;
};

// llTotal + llBytes for byte counts of the update list (llBytes above 0), held at
// the largest value where the server's sizes would run past it.
inline LONGLONG UpdaterAddBytes(LONGLONG llTotal, LONGLONG llBytes)
{
    return llBytes > 0x7FFFFFFFFFFFFFFFLL - llTotal ? 0x7FFFFFFFFFFFFFFFLL : llTotal + llBytes;
}

// TRUE when every fixed drive of pszDrives (the roots, "C:\", ...) has room for the
// updates of list (installer on the download drive, installation on its own
// drive) plus the margin. A drive whose free space cannot be read has no room.
BOOL UpdaterCheckDiskSpace(const CUpdateInfoArray& list, const CString& strDownloadFolder, CString* pstrFailedDrive);
// The destination page's test: every fixed drive has room for the list plus the
// margin: each download on the download drive, each new software's installation on
// the destination drive (a manuals package on strManualFolder's drive when that is
// set). Updates count only their download here.
BOOL UpdaterCheckNewSoftDiskSpace(const CUpdateInfoArray& list, const CString& strDownloadFolder,
                                  const CString& strDestFolder, const CString& strManualFolder,
                                  CString* pstrFailedDrive);
// The folder dialog's rule for a selected folder: a path shorter than 220
// characters, not below "NetHood", on a fixed drive.
BOOL UpdaterIsUsableInstallFolder(LPCWSTR pszPath);
// GetDriveTypeW (through the seam when one is set).
UINT UpdaterDriveType(LPCWSTR pszRoot);
// 0 every folder passed; -1 a folder cannot be written (pstrTitle: the product);
// -2 a product that needs a folder has none; -3 the folder does not exist; -4 the
// updater's own record has no folder.
int UpdaterCheckFolderAccess(const CUpdateInfoArray& list, CString* pstrTitle);
// TRUE when the probe file can be made in the folder: "vtu" when no such file is
// there, else the first free "vtu1", "vtu2", ...; the probe is removed again and an
// existing file is never touched.
BOOL UpdaterProbeFolder(const CString& strFolder);
// TRUE when the process token lists the Administrators group.
BOOL UpdaterIsCurUserAdmin();

// ---- Seams for the tests (null restores the real call) ----
struct UpdaterCheckHooks
{
    BOOL (*pfnIsAdmin)();                                       // the administrator test
    BOOL (*pfnFreeSpace)(LPCWSTR pszDrive, ULONGLONG* pullFree); // free bytes of "C:"
    UINT (*pfnDriveType)(LPCWSTR pszRoot);                      // GetDriveTypeW
    DWORD (*pfnLogicalDrives)(DWORD cch, LPWSTR pszOut);        // GetLogicalDriveStringsW
};
void UpdaterSetCheckHooks(const UpdaterCheckHooks* pHooks);
