// Export: one document through the save-as dialog, several (or a JPEG
// folder) into a folder chosen with the folder picker.
#include "views/DocCommands.h"
#include "views/DocCommandsRes.h"
#include "views/QorNeloListCtrl.h"
#include "views/RenameCheck.h"
#include "views/ViewsConfig.h"
#include "views/ViewsResource.h"
#include "common/QorNeloCommon.h"
#include "framework/FrameworkWin.h"
#include "framework/AfxModule.h"
#include <commdlg.h>
#include <shlobj.h>
#include <cwchar>
#include <new>

namespace {

void Log(LPCWSTR pszText) { CmnWriteInfoLog(L".\\DlgQorNelo", 0, pszText); }
void LogError(LPCWSTR pszText, int nCode = 0) { CmnWriteErrorLog(L".\\DlgQorNelo", 0, nCode, pszText); }

BOOL DocumentExists(int nType, LPCWSTR pszPath)
{
    return nType == QORFILE_TYPE_JPEG_FOLDER ? CmnIsFolderExists(pszPath) : CmnIsFileExists(pszPath);
}

// FALSE for a path that merely isn't there. Callers test this before existence, so that lacking
// rights get their own message.
BOOL AccessDenied(LPCWSTR pszPath)
{
    if (::GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES) return FALSE;
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

// Runs the whole copy inside WM_INITDIALOG, with this dialog as owner of the shell's windows.
// EndDialog is called before initialisation ends, so the dialog itself is not shown and its result
// is the shell's return code.
INT_PTR CALLBACK SHFileOperationDlgProc(HWND hDlg, UINT uMsg, WPARAM, LPARAM lParam)
{
    if (uMsg != WM_INITDIALOG) return FALSE;
    // Works on a copy so that the caller's hwnd stays as it was; the abort flag must therefore be
    // carried back by hand below.
    SHFILEOPSTRUCTW op = *reinterpret_cast<SHFILEOPSTRUCTW*>(lParam);
    RECT rc = {};
    if (op.hwnd) ::GetWindowRect(op.hwnd, &rc);
    ::SetWindowPos(hDlg, nullptr, rc.left, rc.top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
    op.hwnd = hDlg;
    int r = SHFileOperationW(&op);
    reinterpret_cast<SHFILEOPSTRUCTW*>(lParam)->fAnyOperationsAborted = op.fAnyOperationsAborted;
    ::EndDialog(hDlg, r);
    return FALSE;
}

}  // namespace

// The abort flag is checked as well because the shell can return 0 after the user cancelled. (0,
// TRUE) gives 1, (0, FALSE) gives 0 and (5, FALSE) gives -1.
int QorExportResult(int nShellResult, BOOL bAborted)
{
    if (nShellResult == ERROR_CANCELLED || bAborted) return 1;
    return nShellResult == 0 ? 0 : -1;
}

// Builds the shell's file list: each path with its null, then one more null at the end. "C:\a" and
// "C:\bc" take 1 + 5 + 6 = 12 characters. On success the caller frees *ppOut with delete[]; on an
// error it is not touched.
int CQorNeloDocCommands::ConvertToSHFileOpFormat(int nCount, const std::vector<CString>& files, wchar_t** ppOut)
{
    if (!ppOut || nCount <= 0 || (int)files.size() < nCount) return 87;
    size_t n = 1;
    for (int i = 0; i < nCount; ++i) n += files[i].GetLength() + 1;
    wchar_t* p = new (std::nothrow) wchar_t[n];
    if (!p) return 8;
    wmemset(p, 0, n);
    wchar_t* q = p;
    for (int i = 0; i < nCount; ++i) {
        wmemcpy(q, (LPCWSTR)files[i], files[i].GetLength());
        q += files[i].GetLength() + 1;
    }
    *ppOut = p;
    return 0;
}

int CQorNeloDocCommands::NeloSHFileOperation(void* pOperation)
{
    SHFILEOPSTRUCTW* pOp = static_cast<SHFILEOPSTRUCTW*>(pOperation);
    if (pOp->hwnd) ::SetFocus(pOp->hwnd);
    // If the dialog can't be created the result is -1, which QorExportResult maps to a failure
    // like other nonzero codes. pOp stays valid throughout, as the call is modal.
    return (int)::DialogBoxParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDD_DLG_SHFILEOP), pOp->hwnd,
                                  SHFileOperationDlgProc, reinterpret_cast<LPARAM>(pOp));
}

// Returns 0, ERROR_CANCELLED, -1 for a failed copy, or a positive code when the arguments, the
// folder or memory rule the copy out beforehand.
int CQorNeloDocCommands::ExportFiles(int nCount, LPCWSTR pszDest, const std::vector<CString>& files)
{
    if (!pszDest || !*pszDest || nCount <= 0) return 87;
    if (!CmnIsFolderExists(pszDest)) return 3;
    wchar_t* pList = nullptr;
    int r = ConvertToSHFileOpFormat(nCount, files, &pList);
    if (r != 0) return r;
    size_t nDest = wcslen(pszDest);
    // pTo must end in two nulls, hence the two extra characters: "D:\out" takes 8.
    std::vector<wchar_t> dest(nDest + 2, L'\0');
    wmemcpy(dest.data(), pszDest, nDest);
    SHFILEOPSTRUCTW op = {};
    CWnd* pMain = AfxGetMainWnd();
    op.hwnd = pMain ? pMain->m_hWnd : nullptr;
    op.wFunc = FO_COPY;
    op.pFrom = pList;
    op.pTo = dest.data();
    op.fFlags = FOF_SIMPLEPROGRESS;
    int nShell = NeloSHFileOperation(&op);
    delete[] pList;
    int m = QorExportResult(nShell, op.fAnyOperationsAborted);
    if (m == 1) return ERROR_CANCELLED;
    if (m != 0) CmnWriteErrorLog(L".\\DlgQorNelo", 0, nShell, L"Error:CDlgQorNelo::ExportFiles SHFileOperation failed");
    return m;
}

int CALLBACK CQorNeloDocCommands::BrowseExportCBProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData)
{
    if (uMsg == BFFM_INITIALIZED) {
        // lpData is the start folder from BrowseExportFolder. TRUE says it is a path string, not
        // an item list; an empty one leaves the shell's own selection.
        if (lpData && *reinterpret_cast<LPCWSTR>(lpData)) ::SendMessageW(hWnd, BFFM_SETSELECTIONW, TRUE, lpData);
    } else if (uMsg == BFFM_SELCHANGED) {
        wchar_t szPath[MAX_PATH] = {};
        BOOL bPath = lParam && SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(lParam), szPath);
        CString path = szPath;
        // Trailing backslashes are cut from both sides, so "D:\Save\" equals "D:\Save"; the limit
        // of 3 keeps a root such as "C:\" whole.
        CString save = QorCollapseBackslashes(QorViewsConfig()->szSaveFolder);
        while (save.GetLength() > 3 && save[save.GetLength() - 1] == L'\\') save = save.Left(save.GetLength() - 1);
        CString cmp = path;
        while (cmp.GetLength() > 3 && cmp[cmp.GetLength() - 1] == L'\\') cmp = cmp.Left(cmp.GetLength() - 1);
        // OK is refused for items without a file system path, for paths containing NetHood and for
        // the save folder itself, where documents would be copied onto themselves.
        if (!bPath || path.IsEmpty() || path.Find(L"NetHood") >= 0 || cmp.CompareNoCase(save) == 0) {
            ::SendMessageW(hWnd, BFFM_ENABLEOK, 0, 0);
            // Some shells check the selection themselves after this callback and
            // enable OK again: the posted one comes after their check.
            ::PostMessageW(hWnd, BFFM_ENABLEOK, 0, 0);
        }
    }
    return 0;
}

// TRUE does not mean that a folder was chosen. A cancel leaves pszFolder as it was, so the caller
// passes a zeroed buffer of MAX_PATH characters and tests its first one.
BOOL CQorNeloDocCommands::BrowseExportFolder(HWND hOwner, wchar_t* pszFolder, LPCWSTR pszTitle, LPCWSTR pszStart)
{
    IMalloc* pMalloc = nullptr;
    if (FAILED(SHGetMalloc(&pMalloc)) || !pMalloc) {
        LogError(L"Error:CDlgQorNelo::BrowseExportFolder SHGetMalloc failed");
        return FALSE;
    }
    _NELOFW_CFG* pCfg = QorViewsConfig();
    wchar_t szStart[MAX_PATH] = {};
    // The folder of the last export, if it still exists, goes before pszStart.
    if (CmnIsFolderExists(pCfg->szExportFolder)) wcsncpy(szStart, pCfg->szExportFolder, MAX_PATH - 1);
    else if (pszStart) wcsncpy(szStart, pszStart, MAX_PATH - 1);
    BROWSEINFOW bi = {};
    bi.hwndOwner = hOwner;
    bi.pidlRoot = nullptr;
    bi.lpszTitle = pszTitle;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    bi.lpfn = BrowseExportCBProc;
    bi.lParam = reinterpret_cast<LPARAM>(szStart);
    LPITEMIDLIST pidl = SHBrowseForFolderW(&bi);
    if (pidl) {
        wchar_t szPath[MAX_PATH] = {};
        if (SHGetPathFromIDListW(pidl, szPath)) {
            wcsncpy(pszFolder, szPath, MAX_PATH - 1);
            QorCopyField(pCfg->szExportFolder, szPath);
        }
        pMalloc->Free(pidl);
    }
    pMalloc->Release();
    return TRUE;
}

void CQorNeloDocCommands::OnBnClickedBtnExport()
{
    Log(L"Start:CDlgQorNelo::OnBnClickedBtnExport");
    // Takes the focus out of a name being edited before the selection is read.
    if (IsEditingFileName())
        if (CWnd* pView = DocActiveView()) pView->SetFocus();
    HCURSOR hOld = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    // Each path through this method runs on to SetNotifyState(1) at the end; an early return would
    // leave the state at 0 and the wait cursor up.
    SetNotifyState(0);
    _NELOFW_CFG* pCfg = QorViewsConfig();
    const UINT kWarn = MB_ICONWARNING | MB_SETFOREGROUND;
    int nSelected = m_pListCtrl ? (int)m_pListCtrl->GetSelectedCount() : 0;
    int nFirst = nSelected > 0 ? m_pListCtrl->GetNextItem(-1, LVNI_SELECTED) : -1;
    // When the single selected entry is null, it falls to the folder branch below, counts as
    // missing and ends in the not-found message.
    CQorNeloImage* pFirst = nFirst >= 0 ? m_pListCtrl->GetImage(nFirst) : nullptr;
    if (nSelected == 0) {
        // nothing to do
    } else if (nSelected == 1 && pFirst && pFirst->m_nType != QORFILE_TYPE_JPEG_FOLDER) {
        // The save-as dialog has no owner: the main window goes on while it is
        // up and may free its items (a search, a refresh, a delete). What the
        // export needs of the document is taken before it.
        CString path = QorCollapseBackslashes(pFirst->m_szPath);
        const int nDocSize = pFirst->m_nSize;
        if (AccessDenied(path)) {
            DocBox(kWarn, IDS_MSG_SAVE_FOLDER_ACCESS, pCfg->szSaveFolder, L"nelo_win_msg_06_007");
        } else if (!CmnIsFileExists(path)) {
            DocBox(kWarn, IDS_MSG_FILE_NOT_FOUND, nullptr, L"nelo_win_msg_06_002");
        } else {
            BOOL bPdf = pFirst->m_nType == QORFILE_TYPE_PDF;
            const wchar_t* pszFilter = bPdf ? L"pdf files(*.pdf)\0*.pdf\0All files (*.*)\0*.*\0\0"
                                            : L"jpg files(*.jpg)\0*.jpg\0jpeg files(*.jpeg)\0*.jpeg\0All files (*.*)\0*.*\0\0";
            wchar_t szFile[MAX_PATH] = {};
            wcsncpy(szFile, pFirst->m_szName, MAX_PATH - 1);
            wchar_t szInitial[MAX_PATH] = {};
            if (CmnIsFolderExists(pCfg->szExportFolder)) wcsncpy(szInitial, pCfg->szExportFolder, MAX_PATH - 1);
            else SHGetSpecialFolderPathW(nullptr, szInitial, CSIDL_PERSONAL, FALSE);
            OPENFILENAMEW ofn = {};
            ofn.lStructSize = sizeof(ofn);
            ofn.hwndOwner = nullptr;
            ofn.lpstrFilter = pszFilter;
            ofn.lpstrFile = szFile;
            ofn.nMaxFile = MAX_PATH;
            ofn.lpstrInitialDir = szInitial;
            ofn.lpstrDefExt = bPdf ? L"pdf" : L"jpg";
            ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
            if (GetSaveFileNameW(&ofn)) {
                CString chosen = szFile;
                CString fileName = chosen.Mid(chosen.ReverseFind(L'\\') + 1);
                CString stem = fileName;
                // Only the last extension is cut: "report.v2.pdf" gives "report.v2". A name with
                // its only dot in front, such as ".jpg", stays whole.
                int nDot = stem.ReverseFind(L'.');
                if (nDot > 0) stem = stem.Left(nDot);
                if (chosen.GetLength() > 220) {
                    DocBox(kWarn, IDS_MSG_PATH_TOO_LONG, nullptr, L"nelo_win_msg_11_002");
                } else if ((double)(nDocSize / 1048576) + 100 > CmnGetDiskFreeSpace(chosen)) {
                    DocBox(kWarn, IDS_MSG_DISK_FULL_VIEWS, nullptr, nullptr);
                } else if (QorIsReservedStem(stem)) {
                    DocBox(MB_ICONWARNING, IDS_MSG_RESERVED_NAME, fileName, L"nelo_win_msg_99_001");
                } else if (CmnIsFileExists(chosen) && QorIsInOrBelow(chosen, pCfg->szSaveFolder)) {
                    // Replacing it would replace a document of the save folder.
                    DocBox(kWarn, IDS_MSG_NAME_EXISTS, nullptr, nullptr);
                } else {
                    // Keeps the trailing backslash: "D:\out\a.pdf" stores "D:\out\". Stored before
                    // the copy, so the folder is remembered even if the copy fails.
                    QorCopyField(pCfg->szExportFolder, chosen.Left(chosen.ReverseFind(L'\\') + 1));
                    // FALSE lets the copy replace an existing file; the dialog has asked about
                    // that already through OFN_OVERWRITEPROMPT.
                    if (!::CopyFileW(path, chosen, FALSE)) {
                        CmnWriteErrorLog(L".\\DlgQorNelo", 0, (int)::GetLastError(),
                                         L"Error:CDlgQorNelo::OnBnClickedBtnExport() CopyFile failed");
                        DocBox(kWarn, IDS_MSG_EXPORT_SOME_FAILED, nullptr, nullptr);
                    }
                }
            }
        }
    } else {
        CString title;
        title.LoadString(IDS_EXPORT_FOLDER_TITLE);
        int nPresent = 0, nMissing = 0;
        BOOL bStop = FALSE;
        // A first pass only counts, so that the picker isn't opened for nothing. One document
        // without access stops the whole export.
        for (int i = m_pListCtrl->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_pListCtrl->GetNextItem(i, LVNI_SELECTED)) {
            CQorNeloImage* p = m_pListCtrl->GetImage(i);
            if (p && AccessDenied(QorCollapseBackslashes(p->m_szPath))) {
                DocBox(kWarn, IDS_MSG_SAVE_FOLDER_ACCESS, pCfg->szSaveFolder, L"nelo_win_msg_06_007");
                bStop = TRUE;
                break;
            }
            if (!p || !DocumentExists(p->m_nType, QorCollapseBackslashes(p->m_szPath))) ++nMissing;
            else ++nPresent;
        }
        if (!bStop && nPresent == 0) {
            DocBox(kWarn, IDS_MSG_FILE_NOT_FOUND, nullptr, L"nelo_win_msg_06_002");
        } else if (!bStop) {
            wchar_t szFolder[MAX_PATH] = {};
            CWnd* pMain = GetMainWnd();
            BrowseExportFolder(pMain ? pMain->m_hWnd : nullptr, szFolder, title, nullptr);
            if (szFolder[0]) {
                double dFree = CmnGetDiskFreeSpace(szFolder);
                std::vector<CString> files;
                long long llSum = 0;
                // The selection is read again because time has passed in the picker: documents
                // gone since are left out, and if none remains, ExportFiles returns 87 and the
                // user gets a message.
                for (int i = m_pListCtrl->GetNextItem(-1, LVNI_SELECTED); i >= 0 && (int)files.size() < nPresent;
                     i = m_pListCtrl->GetNextItem(i, LVNI_SELECTED)) {
                    CQorNeloImage* p = m_pListCtrl->GetImage(i);
                    if (!p) continue;
                    CString path = QorCollapseBackslashes(p->m_szPath);
                    if (!DocumentExists(p->m_nType, path)) continue;
                    files.push_back(path);
                    llSum += (unsigned)p->m_nSize;
                }
                // The sizes are summed in bytes and then divided: three documents of 1,500,000
                // bytes make 4 whole megabytes, so 104 must be free in the chosen folder.
                if ((double)(llSum / 1048576) + 100 > dFree) {
                    DocBox(kWarn, IDS_MSG_DISK_FULL_VIEWS, nullptr, nullptr);
                } else {
                    int r = ExportFiles((int)files.size(), szFolder, files);
                    // A cancel stays silent. A copy that succeeded still warns when the first pass
                    // found missing documents: three of four copied gives r = 0 and nMissing = 1.
                    if (r != ERROR_CANCELLED && (r != 0 || nMissing > 0))
                        DocBox(kWarn, IDS_MSG_EXPORT_SOME_FAILED, nullptr, nullptr);
                }
            }
        }
    }
    SetNotifyState(1);
    ::SetCursor(hOld);
    Log(L"End  :CDlgQorNelo::OnBnClickedBtnExport");
}
