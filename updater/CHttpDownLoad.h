// The updater's conversations with the update server: each routine fetches one
// resource over http or https into a file of a folder the caller names. Every
// call opens its own session and closes it before it returns.
#pragma once
#include <windows.h>
#include "framework/CString.h"

class CWnd;
class CTransferFlags;

class CHttpDownLoad
{
public:
    // Results of DownloadFile, DownloadBigFile and DownloadUpdateSoftXmlFile.
    enum {
        resultComplete = 0,     // the file is complete on disk
        resultConnection = 1,   // no http/https address, not sent, proxy log-on not done, status, broken transfer
        resultDiskSpace = 2,    // not enough free space for the announced length
        resultLocalFile = 3,    // local path too long, file not created, file error, too large a small file
        resultCancelled = 4     // the download window's cancel flag stopped the transfer
    };
    // The largest list, licence or response file taken.
    static const ULONGLONG kSmallFileLimit = 16ull * 1024 * 1024;
    // Bytes per read.
    static const UINT kBlockSize = 64 * 1024;
    // Longest local path (folder and name before numbering) accepted.
    static const int kMaxLocalPath = 256;

    // GET of a small file into strSavePath (ends with a backslash), named after the
    // address's last segment and numbered with nNumber; strLocalPath receives the path.
    // pOwner is the parent of the proxy notice and the proxy log-on dialog.
    static int DownloadFile(CWnd* pOwner, const CString& strSavePath, const CString& strURL,
                            CString& strLocalPath, int nNumber);
    // GET of an installer with the free-space test and the progress messages to
    // pDownloadWnd (WM_USER+102 after each block, WM_USER+105 when complete, lParam nItem).
    // strLocalPath is handed back before the request is sent; ullLength receives the
    // announced length (0 when the server announced none).
    static int DownloadBigFile(CWnd* pDownloadWnd, CTransferFlags* pFlags, const CString& strSavePath,
                               const CString& strURL, int nItem, CString& strLocalPath, ULONGLONG& ullLength);
    // Continues DownloadBigFile's file from its size with a range request; TRUE when it
    // reached ullLength (or, with an unknown length, the end of a whole new body).
    static BOOL RetryDownBigFile(CWnd* pDownloadWnd, CTransferFlags* pFlags, const CString& strLocalPath,
                                 const CString& strURL, ULONGLONG ullLength, int nItem);
    // POST of the new-software request ("OS=Win&SETUPTYPE=" and strSetupType); the answer
    // is stored as "AutoUpdateList.xml" in strSavePath, numbered with nNumber.
    static int DownloadUpdateSoftXmlFile(CWnd* pOwner, const CString& strSavePath, const CString& strURL,
                                         CString& strLocalPath, int nNumber, const CString& strSetupType);
    // TRUE when more than ullBytes are free for the user on the volume of pszDrive
    // (equal is not enough; a failed query is not enough).
    static BOOL CheckDiskSpace(LPCWSTR pszDrive, ULONGLONG ullBytes);
    // Folder and name joined (nNumber < 0), or numbered "name_NN[.ext]" with nNumber + 1.
    static void RenameDownFile(const CString& strSavePath, const CString& strFileName, int nNumber,
                               CString& strLocalPath);
    // The local name for a name from the server: its last segment after "/", "\" or ":",
    // without query or fragment; "download.bin" for an empty name, dots only, a control
    // character or a device name.
    static CString SafeFileName(const CString& strName);

    // For tests: replaces the free-space query (null restores it). The hook answers as
    // GetDiskFreeSpaceExW does for the bytes free to the caller.
    typedef BOOL (*FreeSpaceHook)(LPCWSTR pszDrive, ULONGLONG* pullFree);
    static void SetFreeSpaceHook(FreeSpaceHook pfnHook);

    // The workers of the download and install engine (UpdateEngine.cpp): pParam is
    // the download window, the install window.
    static UINT DownloadThread(LPVOID pParam);
    static UINT InstallThread(LPVOID pParam);
    // Starts the family folder's download-count uploader; does not wait.
    static void CallDownloadCountApp();
};
