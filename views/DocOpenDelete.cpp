// Open in the preview and delete to the Recycle Bin.
#include "views/DocCommands.h"
#include "filedb/QorNeloDb.h"
#include "views/DocCommandsRes.h"
#include "views/CDlgPreview.h"
#include "views/PreviewRes.h"
#include "views/ScrollPreview.h"
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloThumbView.h"
#include "views/ViewsConfig.h"
#include "views/ViewsResource.h"
#include "common/QorNeloCommon.h"
#include "framework/FrameworkWin.h"
#include <cwchar>

namespace {

void Log(LPCWSTR pszText) { CmnWriteInfoLog(L".\\DlgQorNelo", 0, pszText); }
void LogError(LPCWSTR pszText, int nCode = 0) { CmnWriteErrorLog(L".\\DlgQorNelo", 0, nCode, pszText); }

// A JPEG folder document is a directory and the other types are files, so the test follows the
// type. DeleteSelectFiles asks it before and after a delete, to tell a document that went from one
// that was already missing.
BOOL DocumentExists(int nType, LPCWSTR pszPath)
{
    return nType == QORFILE_TYPE_JPEG_FOLDER ? CmnIsFolderExists(pszPath) : CmnIsFileExists(pszPath);
}

// The path is missing because access to it is denied.
BOOL AccessDenied(LPCWSTR pszPath)
{
    if (::GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES) return FALSE;
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

BOOL FoundBySearch(LPCWSTR pszPath)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(pszPath, &fd);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    ::FindClose(h);
    return TRUE;
}

// The entry is a copy by value: DeleteSelectFiles removes the list row, while the entry stays
// behind for the undo.
QORNeloFile_File_Properties_struct PropsOf(const CQorNeloImage& image)
{
    QORNeloFile_File_Properties_struct p;
    p.strFileName = image.m_szName;
    p.nFileSize = image.m_nSize;
    p.nPageCount = image.m_nPages;
    p.nFileType = image.m_nType;
    p.tCreated = image.m_tmCreated;
    p.tModified = image.m_tmModified;
    p.strFilePath = QorCollapseBackslashes(image.m_szPath);
    p.strThumbnailPath = image.m_szThumbPath;
    p.strFileSizeString = image.m_szSizeText;
    // nReserved1 turns 1 when the document is back, nReserved2 when its thumbnail is back or needs
    // no restoring. QorRestoreMatches reports an entry as done once both are set, so a new entry
    // has to start with two zeros.
    p.nReserved1 = p.nReserved2 = 0;
    return p;
}

}  // namespace

QORNeloFile_File_Properties_struct QorPropsOfImage(const CQorNeloImage& image) { return PropsOf(image); }

// ---- shared steps --------------------------------------------------------------------------

CQorNeloDocCommands::CQorNeloDocCommands() = default;

int CQorNeloDocCommands::GetThumbnailBox()
{
    return m_pThumbnailView ? m_pThumbnailView->m_nBox : 0;
}

CQorNeloDocCommands::~CQorNeloDocCommands()
{
    delete m_pRenameUndo;
    m_pRenameUndo = nullptr;
}

// Mode 1 is the list, any other value the thumbnail view. The result may be null, so the callers
// here test it before use.
CWnd* CQorNeloDocCommands::DocActiveView() const
{
    return m_nViewMode == 1 ? static_cast<CWnd*>(m_pListCtrl) : static_cast<CWnd*>(m_pThumbnailView);
}

// Sets the help topic before the box opens and puts the general one back after it closes; without
// a topic the help state is left alone. The button pressed is returned, which OnDeleteFile
// compares with IDYES.
int CQorNeloDocCommands::DocBox(UINT uType, UINT nId, LPCWSTR pszInsert, LPCWSTR pszTopic)
{
    if (pszTopic) SetHelpInfoId(pszTopic, L"MSGBOX");
    CWnd* pMain = GetMainWnd();
    int r = CmnMessageBox(pMain ? pMain->m_hWnd : nullptr, uType, nId, pszInsert, pszTopic != nullptr);
    if (pszTopic) SetHelpInfoId(L"", L"DIALOG");
    return r;
}

void CQorNeloDocCommands::EndEditBeforeCommand()
{
    if (!IsEditingFileName()) return;
    if (CWnd* pView = DocActiveView()) pView->SetFocus();
}

void CQorNeloDocCommands::RepaintActiveView()
{
    if (CWnd* pView = DocActiveView())
        if (pView->m_hWnd) pView->Invalidate();
}

// Both undo records go together, which keeps undo to one level: a new delete or rename record
// starts by calling this. The pointer is set to null because the destructor deletes it again.
void CQorNeloDocCommands::ClearUndoInfo()
{
    if (m_arrDeleteUndo.GetSize() > 0) m_arrDeleteUndo.RemoveAll();
    delete m_pRenameUndo;
    m_pRenameUndo = nullptr;
}

// ---- open ----------------------------------------------------------------------------------

void CQorNeloDocCommands::OpenPreview()
{
    Log(L"Start:CDlgQorNelo::OpenPreview");
    if (m_pListCtrl && m_pListCtrl->GetItemCount() > 0 && m_pListCtrl->GetSelectedCount() > 0) {
        EndEditBeforeCommand();
        // -1 makes OpenDocument look for the selected row itself; with several rows selected
        // nothing opens.
        if (m_pListCtrl->GetSelectedCount() == 1) OpenDocument(-1, FALSE);
    }
    Log(L"End  :CDlgQorNelo::OpenPreview");
}

void CQorNeloDocCommands::OpenPreviewByThumb(int nIndex)
{
    Log(L"Start:OpenPreviewByThumb::OpenPreview");
    if (m_pListCtrl && m_pListCtrl->GetItemCount() > 0 && m_pListCtrl->GetSelectedCount() > 0) {
        EndEditBeforeCommand();
        OpenDocument(nIndex, TRUE);
    }
    Log(L"End  :OpenPreviewByThumb::OpenPreview");
}

// Finds the row, then checks access, presence and content in that order, each failed check ending
// with its own box, and at last creates the preview or reuses the open one. The callers have
// already tested m_pListCtrl. The second argument is not read.
void CQorNeloDocCommands::OpenDocument(int nItem, BOOL)
{
    CQorNeloImage* pImage = nullptr;
    if (nItem >= 0) {
        if (nItem < m_pListCtrl->GetItemCount()) pImage = m_pListCtrl->GetImage(nItem);
    } else {
        for (int i = m_pListCtrl->GetItemCount() - 1; i >= 0 && !pImage; --i)
            if (m_pListCtrl->GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) pImage = m_pListCtrl->GetImage(i);
    }
    const _NELOFW_CFG* pCfg = QorViewsConfig();
    if (!pImage) {
        LogError(L"Error:CDlgQorNelo::OpenPreview pImage=NULL");
        DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_FORMAT_INVALID, nullptr, L"nelo_win_msg_06_005");
        return;
    }
    CString path = QorCollapseBackslashes(pImage->m_szPath);
    // Denied access is tested before presence, so that a document in a closed folder is not
    // reported as not found.
    if (AccessDenied(path)) {
        LogError(L"Error:CDlgQorNelo::OpenPreview save folder have no access", ERROR_ACCESS_DENIED);
        DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_SAVE_FOLDER_ACCESS, pCfg->szSaveFolder, L"nelo_win_msg_06_007");
        return;
    }
    if (!FoundBySearch(path)) {
        LogError(L"Error:CDlgQorNelo::OpenPreview locale file not exist");
        DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_FILE_NOT_FOUND, nullptr, L"nelo_win_msg_06_002");
        return;
    }
    if (pImage->m_nType == QORFILE_TYPE_PDF || pImage->m_nType == QORFILE_TYPE_JPEG) {
        // Reading is tested before the format, so an unreadable file gets the access message and
        // not the one for an invalid format.
        if (!CmnCanFileRead(path)) {
            LogError(L"Error:CDlgQorNelo::OpenPreview file can not read");
            DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_FILE_ACCESS, nullptr, nullptr);
            return;
        }
        BOOL bOk = pImage->m_nType == QORFILE_TYPE_PDF ? IsEditable(path) : CheckJPEGIsEditable(path);
        if (!bOk) {
            LogError(L"Error:CDlgQorNelo::OpenPreview PDF File do not support");
            DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_FORMAT_INVALID, nullptr, L"nelo_win_msg_06_005");
            return;
        }
    } else if (pImage->m_nType == QORFILE_TYPE_JPEG_FOLDER) {
        // Pages count from 1. A page that GetFileForPreview cannot supply is skipped, and only
        // denied access stops the open: with 3 pages and page 2 missing, pages 1 and 3 are still
        // tested.
        for (int page = 1; page <= pImage->m_nPages; ++page) {
            CString picture;
            int nSize = 0;
            if (!GetFileForPreview(path, page, QORFILE_TYPE_JPEG_FOLDER, &picture, &nSize)) continue;
            if (AccessDenied(picture)) {
                LogError(L"Error:CDlgQorNelo::OpenPreview file can not read", ERROR_ACCESS_DENIED);
                DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_FILE_ACCESS, nullptr, nullptr);
                return;
            }
        }
    }

    if (!m_pPreviewDlg) {
        wchar_t szTemp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, szTemp);
        CString temp = CString(szTemp) + L"tempPic";
        DeleteNeloFile(temp, 0, 1, 0);
        CDlgPreview* pPreview = new CDlgPreview(pImage);
        if (!pPreview->Create(IDD_DLG_PREVIEW, CWnd::FromHandle(::GetDesktopWindow()))) {
            // A preview whose window failed is not kept: the next Open makes a new one.
            LogError(L"Error:CDlgQorNelo::OpenPreview preview window not created");
            if (pPreview->m_hWnd) pPreview->DestroyWindow();
            delete pPreview;
            return;
        }
        m_pPreviewDlg = pPreview;
        // Kept for DeleteSelectFiles and UndoRenameFile, which compare it with the name of the
        // document they change to decide whether the preview must be told.
        QorCopyField(m_szPreviewFileName, pImage->m_szName);
        m_pPreviewDlg->ShowWindow(SW_SHOW);
        m_pPreviewDlg->SetForegroundWindow();
        if (m_pPreviewDlg->m_pThumbView && m_pPreviewDlg->m_pThumbView->m_hWnd) m_pPreviewDlg->m_pThumbView->SetFocus();
        return;
    }
    if (!m_pPreviewDlg->m_hWnd || !m_pPreviewDlg->m_pPageView || !m_pPreviewDlg->m_pThumbView) return;
    // A preview without both flags set keeps its present document. Its last active popup comes to
    // the front instead, so the user can finish there first.
    if (!m_pPreviewDlg->m_bNoQuestion || !m_pPreviewDlg->m_bIdle) {
        if (CWnd* pPopup = m_pPreviewDlg->GetLastActivePopup()) pPopup->SetForegroundWindow();
        return;
    }
    HWND hPreview = ::FindWindowW(L"DlgPreviewClass", nullptr);
    // SW_SHOW further down leaves a minimised window minimised, so it is restored here first.
    if (hPreview && ::IsIconic(hPreview)) ::ShowWindow(hPreview, SW_RESTORE);
    // The same document is not loaded again unless m_bNeedReload asks for it; the window just
    // comes to the front.
    if (wcscmp(pImage->m_szName, m_pPreviewDlg->m_szFileName) != 0 || m_pPreviewDlg->m_bNeedReload) {
        QorCopyField(m_szPreviewFileName, pImage->m_szName);
        m_pPreviewDlg->UpdateUI(pImage);
        // A document without pages has closed the preview (and said why): it stays closed.
        if (m_pPreviewDlg->m_arrayImageInfo.GetCount() <= 0) return;
    }
    m_pPreviewDlg->ShowWindow(SW_SHOW);
    m_pPreviewDlg->SetForegroundWindow();
}

// ---- delete --------------------------------------------------------------------------------

void CQorNeloDocCommands::OnDeleteFile()
{
    Log(L"Start:CDlgQorNelo::OnDeleteFile");
    if (!m_pListCtrl || m_pListCtrl->GetSelectedCount() == 0) {
        LogError(L"Error:CDlgQorNelo::OnDeleteFile no item selected");
        return;
    }
    EndEditBeforeCommand();
    HCURSOR hOld = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    // Stays 0 while the question and the delete run and goes back to 1 below. The early return
    // comes before this line and so needs no reset.
    SetNotifyState(0);
    int r = DocBox(MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND, IDS_MSG_DELETE_QUESTION, nullptr, nullptr);
    if (r == IDYES) {
        SetUndoMenu(TRUE);
        if (m_pListCtrl->GetSelectedCount() > 0) DeleteSelectFiles();
        if (m_nViewMode == 0 && m_pThumbnailView && m_pThumbnailView->m_hWnd) {
            m_pThumbnailView->UpdateLayout(m_pListCtrl->GetItemCount());
            m_pThumbnailView->Invalidate();
        }
    }
    SetNotifyState(1);
    ::SetCursor(hOld);
    Log(L"End  :CDlgQorNelo::OnDeleteFile");
}

// Copies the selected rows into m_arrDeleteUndo, then deletes from that array and not from the
// list, and keeps just the entries that an undo can bring back. Returns 0 when the save folder
// cannot be used and 1 otherwise, even if some documents failed.
int CQorNeloDocCommands::DeleteSelectFiles()
{
    Log(L"Start:CDlgQorNelo::DeleteSelectFiles");
    const _NELOFW_CFG* pCfg = QorViewsConfig();
    int nSelected = (int)m_pListCtrl->GetSelectedCount();
    int nCount = m_pListCtrl->GetItemCount();
    ClearUndoInfo();
    if (!CmnIsSaveFolderRW(pCfg->szSaveFolder)) {
        LogError(L"Error:CDlgQorNelo::DeleteSelectFiles save folder have no access");
        DocBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_SAVE_FOLDER_ACCESS, pCfg->szSaveFolder, L"nelo_win_msg_06_007");
        return 0;
    }
    m_bUpdateSelectInfo = 0;
    int nTaken = 0, nLast = -1;
    for (int i = 0; i < nCount && nTaken < nSelected; ++i) {
        if (!(m_pListCtrl->GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED)) continue;
        CQorNeloImage* pImage = m_pListCtrl->GetImage(i);
        if (!pImage) continue;
        m_arrDeleteUndo.Add(PropsOf(*pImage));
        ++nTaken;
        nLast = i;
    }
    // The row to select afterwards, as an index after the removals. With 10 rows and 2, 3 and 5
    // selected, row 6 follows the last one and moves up by three: 5 + 1 - 3 = 3. -1 means that the
    // last row was selected, and the new last row is taken instead.
    int nNext = nLast == nCount - 1 ? -1 : nLast + 1 - nSelected;
    if (m_nViewMode == 1) m_pListCtrl->SendMessage(WM_SETREDRAW, FALSE, 0);

    int nEntries = (int)m_arrDeleteUndo.GetSize();
    int nFailed = 0;
    BOOL bPurged = FALSE;
    // The rows' marks as one write to the database (a batch of the document
    // library: its calls come between the writes).
    BOOL bBatch = nEntries > 0 && BeginNeloFileBatch();
    // Backwards, because RemoveAt shifts the entries behind i, which are already handled. nEntries
    // keeps the original count for the message at the end.
    for (int i = nEntries - 1; i >= 0; --i) {
        QORNeloFile_File_Properties_struct& e = m_arrDeleteUndo[i];
        // Asked before the delete: a document that was already missing loses its row but leaves
        // nothing to undo.
        BOOL bExisted = DocumentExists(e.nFileType, e.strFilePath);
        BOOL bDoc;
        if (!QorIsDirectlyIn(e.strFilePath, pCfg->szSaveFolder)) {
            // A row pointing outside the save folder is never acted on.
            LogError(L"Error:CDlgQorNelo::DeleteSelectFiles path outside the save folder");
            // The rows an earlier delete marked still go first.
            if (!bPurged) DeleteAllAutoDeleteData();
            bDoc = FALSE;
        } else {
            // The last argument is 1 for the first entry alone. Purging again later would take the
            // rows this run has just marked, and the undo needs them.
            bDoc = DeleteNeloFile(e.strFilePath, 1, 0, bPurged ? 0 : 1);
        }
        bPurged = TRUE;
        // The document is gone from its place: in the Recycle Bin (or it was missing).
        BOOL bGone = !DocumentExists(e.nFileType, e.strFilePath) && QorIsDirectlyIn(e.strFilePath, pCfg->szSaveFolder);
        BOOL bThumbOk = TRUE, bThumbRecycled = FALSE;
        if (bGone) {
            if (wcscmp(e.strFileName, m_szPreviewFileName) == 0 && m_pPreviewDlg && m_pPreviewDlg->m_hWnd)
                ::PostMessageW(m_pPreviewDlg->m_hWnd, WM_PRE_FILE_CHANGED, 0, 0);
            if (QorIsOwnThumbnail(e.strThumbnailPath, pCfg->szThumbFolder) && CmnIsFileExists(e.strThumbnailPath)) {
                bThumbOk = DeleteNeloFile(e.strThumbnailPath, 0, 0, 0);
                bThumbRecycled = bThumbOk;
                if (!bThumbOk) LogError(L"Error:CDlgQorNelo::DeleteSelectFiles thumbnail not deleted");
            }
            // A thumbnail that stayed is in place: only the document needs to come back.
            if (!bThumbRecycled) e.nReserved2 = 1;
            // Removed by path, since the row indexes shift with each removal.
            m_pListCtrl->DeleteItemFromPath(e.strFilePath);
        }
        if (!bDoc || !bThumbOk) ++nFailed;
        // An entry stays only if the document was there before and is gone now. e refers into the
        // array and must not be used after this line.
        if (!bExisted || !bGone) m_arrDeleteUndo.RemoveAt(i);
    }
    if (bBatch && !EndNeloFileBatch(1)) LogError(L"Error:CDlgQorNelo::DeleteSelectFiles marks not written");
    if (m_nViewMode == 1) {
        m_pListCtrl->SendMessage(WM_SETREDRAW, TRUE, 0);
        m_pListCtrl->Invalidate();
    }
    int nItems = m_pListCtrl->GetItemCount();
    if (nFailed > 0) {
        if (m_nViewMode == 0 && m_pThumbnailView && m_pThumbnailView->m_hWnd) {
            m_pThumbnailView->SetFocus();
            m_pThumbnailView->ViewImage(nNext < 0 ? nItems - 1 : nNext);
            m_pThumbnailView->Invalidate();
        }
        DocBox(MB_ICONWARNING | MB_SETFOREGROUND, nFailed == nEntries ? IDS_MSG_DELETE_FAILED : IDS_MSG_DELETE_SOME_FAILED,
               nullptr, nullptr);
    } else if (nItems > 0) {
        // With rows 8 and 9 of 10 deleted, nNext is -1 and 8 rows are left, so row 7 is selected.
        if (nNext < 0 || nNext >= nItems) nNext = nItems - 1;
        m_pListCtrl->SetItemState(nNext, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if (CWnd* pView = DocActiveView()) pView->SetFocus();
        if (m_nViewMode == 0 && m_pThumbnailView) m_pThumbnailView->ViewImage(nNext);
        RepaintActiveView();
    }
    m_bUpdateSelectInfo = 1;
    UpdateSelectInfo();
    Log(L"End  :CDlgQorNelo::DeleteSelectFiles");
    return 1;
}
