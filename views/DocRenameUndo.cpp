// Rename and the one level of undo (of a rename or of a delete).
#include "views/DocCommands.h"
#include "views/DocCommandsRes.h"
#include "views/CDlgPreview.h"
#include "views/PreviewRes.h"
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloThumbView.h"
#include "views/ViewsConfig.h"
#include "views/ViewsResource.h"
#include "common/QorNeloCommon.h"
#include "filedb/QorNeloDb.h"
#include "framework/FrameworkWin.h"
#include <cwchar>
#include <new>

// Takes the copy of a list item that SetFileRenameUndoInfo stores in m_pRenameUndo. RenameFile
// does the renaming for the undo as well, and OnEditUndo decides which record, of a delete or of a
// rename, is played back. The function is defined in views/DocOpenDelete.cpp, so both signatures
// have to stay the same.
QORNeloFile_File_Properties_struct QorPropsOfImage(const CQorNeloImage& image);

namespace {

void Log(LPCWSTR pszText) { CmnWriteInfoLog(L".\\DlgQorNelo", 0, pszText); }
void LogError(LPCWSTR pszText, int nCode = 0) { CmnWriteErrorLog(L".\\DlgQorNelo", 0, nCode, pszText); }

BOOL DocumentExists(int nType, LPCWSTR pszPath)
{
    return nType == QORFILE_TYPE_JPEG_FOLDER ? CmnIsFolderExists(pszPath) : CmnIsFileExists(pszPath);
}

// Must equal the control id of the search box in the main window, where OnEditUndo looks it up.
const int kSearchBoxId = 1083;

}  // namespace

// Checks the document and opens the name edit; the rename itself is not done here. The boxes and
// the edit stand between SetNotifyState(0) and SetNotifyState(1), so an exit added in between has
// to set it back.
void CQorNeloDocCommands::OnRenameFile()
{
    Log(L"Start:CDlgQorNelo::OnRenameFile");
    const _NELOFW_CFG* pCfg = QorViewsConfig();
    if (!m_pListCtrl || m_pListCtrl->GetSelectedCount() != 1) return;
    if (!CmnIsSaveFolderRW(pCfg->szSaveFolder)) {
        SetNotifyState(0);
        DocBox(MB_ICONWARNING, IDS_MSG_SAVE_FOLDER_ACCESS, pCfg->szSaveFolder, L"nelo_win_msg_06_007");
        SetNotifyState(1);
        return;
    }
    int nItem = m_pListCtrl->GetNextItem(-1, LVNI_SELECTED);
    CQorNeloImage* pImage = nItem >= 0 ? m_pListCtrl->GetImage(nItem) : nullptr;
    if (!pImage) {
        LogError(L"Error:CDlgQorNelo::OnRenameFile pImage=NULL");
        return;
    }
    CString path = QorCollapseBackslashes(pImage->m_szPath);
    BOOL bAccess = pImage->m_nType == QORFILE_TYPE_JPEG_FOLDER ? CmnIsSaveFolderRW(path) : CmnCanFileWrite(path);
    if (!bAccess) {
        SetNotifyState(0);
        DocBox(MB_ICONWARNING, IDS_MSG_SAVE_FOLDER_ACCESS, path, L"nelo_win_msg_06_007");
        SetNotifyState(1);
        return;
    }
    if (pImage->m_nType < 0 || pImage->m_nType > 2 || !DocumentExists(pImage->m_nType, path)) {
        SetNotifyState(0);
        DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_FILE_NOT_FOUND, nullptr, L"nelo_win_msg_06_002");
        SetNotifyState(1);
        return;
    }
    SetNotifyState(0);
    if (m_nViewMode == 1) {
        // LVM_EDITLABEL needs the list to have the focus.
        m_pListCtrl->SetFocus();
        m_pListCtrl->SendMessage(LVM_EDITLABELW, nItem, 0);
    } else if (m_pThumbnailView) {
        m_pThumbnailView->EditFileName(nItem);
    }
    SetNotifyState(1);
    Log(L"End  :CDlgQorNelo::OnRenameFile");
}

// Index 0 or higher renames the document of that row; a negative one works from m_pRenameUndo. No
// box is shown: the result is that of RenameFiles, or 3 for missing data, 4 for a document that is
// gone and 5 for no access or a path outside the save folder. RenameFiles gets only the name, so
// strNewPath has to end in strNewName, or the row would point elsewhere.
int CQorNeloDocCommands::RenameFile(CQorNeloImage* pImage, int nIndex, CString strNewName, CString strNewPath)
{
    Log(L"Start:CDlgQorNelo::RenameFile");
    // A negative index works on the undo record alone: no list item is needed.
    if ((nIndex >= 0 && !pImage) || strNewName.IsEmpty() || strNewPath.IsEmpty()) return 3;
    const _NELOFW_CFG* pCfg = QorViewsConfig();
    if (!CmnIsSaveFolderRW(pCfg->szSaveFolder)) return 5;
    CString source;
    int nType;
    if (nIndex >= 0) {
        source = QorCollapseBackslashes(pImage->m_szPath);
        nType = pImage->m_nType;
    } else {
        if (!m_pRenameUndo) return 3;
        source = QorCollapseBackslashes(m_pRenameUndo->props.strFilePath);
        nType = m_pRenameUndo->props.nFileType;
    }
    // Only a document directly in the save folder is renamed, and only there.
    if (!QorIsDirectlyIn(source, pCfg->szSaveFolder) || !QorIsDirectlyIn(strNewPath, pCfg->szSaveFolder)) {
        LogError(L"Error:CDlgQorNelo::RenameFile path outside the save folder");
        return 5;
    }
    // A document that is gone is told as gone, not as one without access.
    if (!DocumentExists(nType, source)) return 4;
    BOOL bAccess = nType == QORFILE_TYPE_JPEG_FOLDER ? CmnIsSaveFolderRW(source) : CmnCanFileWrite(source);
    if (!bAccess) return 5;
    int r = RenameFiles(source, nType, strNewName);
    // 2: the row could not be updated and the library took the rename back.
    if (r == QORFILE_RENAME_OK) {
        if (nIndex >= 0) {
            // The row is changed only after the rename succeeded, so a failure leaves it as it
            // was.
            QorCopyField(pImage->m_szName, strNewName);
            if (m_pListCtrl) m_pListCtrl->SetItemPath(pImage, strNewPath);
            else QorCopyField(pImage->m_szPath, strNewPath);
            if (m_pListCtrl && nIndex < m_pListCtrl->GetItemCount()) m_pListCtrl->SetItemText(nIndex, 0, strNewName);
        } else {
            // The record takes the new name and path first, because AddData gets its data for the
            // row from it.
            m_pRenameUndo->props.strFileName = strNewName;
            m_pRenameUndo->props.strFilePath = strNewPath;
            if (m_pListCtrl) m_pListCtrl->AddData(m_pRenameUndo->props, TRUE);
        }
    }
    Log(L"End  :CDlgQorNelo::RenameFile");
    return r;
}

// pImage must already hold the new path: with no row in the list, UndoRenameFile takes
// props.strFilePath as the place where the document lies now. Missing arguments are refused before
// ClearUndoInfo, so they leave the earlier undo in place.
int CQorNeloDocCommands::SetFileRenameUndoInfo(CQorNeloImage* pImage, CString strNewName, CString strOldName)
{
    if (!pImage || strNewName.IsEmpty() || strOldName.IsEmpty()) {
        LogError(L"Error:CDlgQorNelo::SetFileRenameUndoInfo argument missing");
        return 0;
    }
    ClearUndoInfo();
    RenameUndoInfo* p = new (std::nothrow) RenameUndoInfo;
    if (!p) {
        LogError(L"Error:CDlgQorNelo::SetFileRenameUndoInfo Out of Memory");
        return 0;
    }
    QorCopyField(p->szNewName, strNewName);
    QorCopyField(p->szOldName, strOldName);
    p->props = QorPropsOfImage(*pImage);
    // Owned from here on by m_pRenameUndo; ClearUndoInfo or the destructor deletes it.
    m_pRenameUndo = p;
    return 1;
}

void CQorNeloDocCommands::NotifyPreviewFileChanged()
{
    if (m_pPreviewDlg && m_pPreviewDlg->m_hWnd) ::PostMessageW(m_pPreviewDlg->m_hWnd, WM_PRE_FILE_CHANGED, 0, 0);
}

// In list mode the control is asked for its edit box and gives null when no label is being edited;
// then nothing is sent.
void CQorNeloDocCommands::OnCEditUndo()
{
    HWND hEdit = nullptr;
    if (m_nViewMode == 1) {
        if (m_pListCtrl && m_pListCtrl->m_hWnd) hEdit = ListView_GetEditControl(m_pListCtrl->m_hWnd);
    } else if (m_pThumbnailView) {
        hEdit = m_pThumbnailView->m_titleEdit.m_hWnd;
    }
    if (hEdit) ::SendMessageW(hEdit, EM_UNDO, 0, 0);
}

// Undo goes to the first target that applies: an open name edit, the search box if it has the
// focus, and only then the stored delete or rename.
void CQorNeloDocCommands::OnEditUndo()
{
    Log(L"Start:CDlgQorNelo::OnEditUndo");
    HCURSOR hOld = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    SetNotifyState(0);
    CWnd* pMain = GetMainWnd();
    HWND hSearch = pMain && pMain->m_hWnd ? ::GetDlgItem(pMain->m_hWnd, kSearchBoxId) : nullptr;
    if (IsEditingFileName()) {
        OnCEditUndo();
    } else if (hSearch && ::GetFocus() == hSearch) {
        ::SendMessageW(hSearch, EM_UNDO, 0, 0);
    } else {
        // Reset here because the rename undo does not write it; otherwise the count of an earlier
        // delete undo would bring up the box below.
        m_nUndoLeftOver = 0;
        int nDone = 1;
        if (m_arrDeleteUndo.GetSize() > 0) nDone = UndoDelete();
        else if (m_pRenameUndo) nDone = UndoRenameFile();
        // An undo that could not be made (its box said why) stays for another try.
        if (nDone) ClearUndoInfo();
        UpdateSelectInfo();
        if (nDone) SetUndoMenu(FALSE);
        // Documents may be missing although UndoDelete returned 1: of 3 deleted and 2 brought
        // back, 1 is left over. The records are cleared by then, but the count is kept apart from
        // them.
        if (m_nUndoLeftOver > 0)
            DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_UNDO_NOT_RESTORED, nullptr, nullptr);
    }
    SetNotifyState(1);
    ::SetCursor(hOld);
    Log(L"End  :CDlgQorNelo::OnEditUndo");
}

// Returns 0 to keep the record for another try, and 1 when done or when there is nothing to undo.
// A failure leaves SetNotifyState at 0; OnEditUndo sets it to 1 again.
int CQorNeloDocCommands::UndoRenameFile()
{
    Log(L"Start:CDlgQorNelo::UndoRenameFile");
    const _NELOFW_CFG* pCfg = QorViewsConfig();
    if (!CmnIsSaveFolderRW(pCfg->szSaveFolder)) {
        SetNotifyState(0);
        DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_SAVE_FOLDER_ACCESS, pCfg->szSaveFolder, L"nelo_win_msg_06_007");
        return 0;
    }
    if (!m_pRenameUndo) return 1;
    // The list item of the renamed document; when none shows it (a search may
    // hide it), the undo record alone serves.
    int nIndex = -1;
    CQorNeloImage* pImage = nullptr;
    int nCount = m_pListCtrl ? m_pListCtrl->GetItemCount() : 0;
    for (int i = 0; i < nCount && !pImage; ++i) {
        CQorNeloImage* p = m_pListCtrl->GetImage(i);
        if (p && wcscmp(p->m_szName, m_pRenameUndo->szNewName) == 0) {
            nIndex = i;
            pImage = p;
        }
    }
    CString current = pImage ? CString(pImage->m_szPath) : m_pRenameUndo->props.strFilePath;
    current = QorCollapseBackslashes(current);
    int nSlash = current.ReverseFind(L'\\');
    CString back = (nSlash >= 0 ? current.Left(nSlash + 1) : CString()) + m_pRenameUndo->szOldName;
    int r = RenameFile(pImage, nIndex, m_pRenameUndo->szOldName, back);
    if (r != QORFILE_RENAME_OK) {
        LogError(L"Error:CDlgQorNelo::UndoRenameFile rename failed", r);
        SetNotifyState(0);
    }
    switch (r) {
    case QORFILE_RENAME_OK:
        break;
    case QORFILE_RENAME_DB_ERROR:
        // The library took the rename back when the row could not follow.
        DocBox(MB_ICONERROR | MB_SETFOREGROUND, IDS_MSG_DB_ACCESS, GetDbPath(), L"nelo_win_msg_04_006");
        return 0;
    case 4:
        DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_FILE_NOT_FOUND, nullptr, L"nelo_win_msg_06_002");
        return 0;
    case 5:
        DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_SAVE_FOLDER_ACCESS, current, L"nelo_win_msg_06_007");
        return 0;
    default:   // 1: the file could not be renamed; 3: the record lacks a name
        DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_RENAME_FAILED, nullptr, L"nelo_win_msg_06_009");
        return 0;
    }
    // Compared with the name the document had before this undo, because the preview was opened
    // under that one; the row already carries the old name again.
    if (wcscmp(m_pRenameUndo->szNewName, m_szPreviewFileName) == 0) NotifyPreviewFileChanged();
    if (m_nViewMode == 0 && m_pThumbnailView && m_pThumbnailView->m_hWnd) {
        // When no row showed the document, RenameFile has added one, so the layout needs the new
        // count.
        if (nIndex < 0) m_pThumbnailView->UpdateLayout(m_pListCtrl->GetItemCount());
        m_pThumbnailView->Invalidate();
    }
    Log(L"End  :CDlgQorNelo::UndoRenameFile");
    return 1;
}

// Returns 0 only when the save folder cannot be used. Documents that did not come back are counted
// in m_nUndoLeftOver, and OnEditUndo tells the user.
int CQorNeloDocCommands::UndoDelete()
{
    Log(L"Start:CDlgQorNelo::UndoDelete");
    const _NELOFW_CFG* pCfg = QorViewsConfig();
    if (!CmnIsSaveFolderRW(pCfg->szSaveFolder)) {
        DocBox(MB_ICONWARNING, IDS_MSG_SAVE_FOLDER_ACCESS, pCfg->szSaveFolder, L"nelo_win_msg_06_007");
        return 0;
    }
    RestoreFileFromTrash();
    // Counted after the restore, so the rows just added are included.
    int nCount = m_pListCtrl->GetItemCount();
    if (nCount > 0 && m_pListCtrl->GetSelectedCount() == 0)
        m_pListCtrl->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    if (nCount > 0) m_pListCtrl->EnsureVisible(0, FALSE);
    if (m_pThumbnailView && m_pThumbnailView->m_hWnd) {
        m_pThumbnailView->UpdateLayout(nCount);
        if (nCount > 0) m_pThumbnailView->ViewImage(0);
    }
    RepaintActiveView();
    Log(L"End  :CDlgQorNelo::UndoDelete");
    return 1;
}
