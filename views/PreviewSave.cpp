// Saving the preview's edits: the question, the checks, the save job behind
// the progress dialog, the thumbnail and the database row, and the result.
// Nothing on the save's path removes a file before its successor is
// complete: the document is rewritten by the document file library in one
// replace, and an old thumbnail goes only after the row names the new one.
#include "views/CDlgPreview.h"

#include "ui/DlgInitProgress.h"
#include "common/QorNeloCommon.h"
#include "docfile/QorNeloFile.h"
#include "filedb/QorNeloDb.h"
#include "views/FolderPaths.h"
#include "views/PreviewRes.h"
#include "views/QorNeloMainWnd.h"
#include "views/ViewsConfig.h"

#define LOG_SOURCE L".\\DlgPreview"

namespace {

IQorNeloMainWnd* MainOf(CWnd* pMainWnd)
{
    // The window is checked before the cast, and callers take nullptr to mean that there is no
    // main window to inform.
    if (!pMainWnd || !pMainWnd->m_hWnd || !::IsWindow(pMainWnd->m_hWnd)) return nullptr;
    return dynamic_cast<IQorNeloMainWnd*>(pMainWnd);
}

CString DefaultPicture()
{
    wchar_t sz[260] = {};
    CmnGetDefaultPicPath(sz);
    return CString(sz);
}

CString FileNameOf(const CString& path)
{
    int n = path.ReverseFind(L'\\');
    return n >= 0 ? path.Mid(n + 1) : path;
}

// The first row of the document, by its name (rows marked for deletion left out).
BOOL ReadRow(const CString& strName, CQorNeloFileInfo* pRow)
{
    // The array belongs to this function once returned, so the row is copied out before the array
    // is deleted.
    CQorNeloFileInfoArray* pRows = SelectFileDataByFileNameW(strName, 0, 1);
    BOOL bFound = pRows && pRows->GetCount() > 0;
    if (bFound) *pRow = (*pRows)[0];
    delete pRows;
    return bFound;
}

// An own thumbnail of the thumbnail folder (never the default one) may be removed.
void RemoveOldThumbnail(const CString& strOld, const CString& strNew)
{
    // If both names are the same file, the row still uses it, so it must stay.
    if (strOld.IsEmpty() || strOld.CompareNoCase(strNew) == 0) return;
    if (!QorIsOwnThumbnail(strOld, CString(QorViewsConfig()->szThumbFolder))) return;
    ::DeleteFileW(strOld);
}

// A new thumbnail of the thumbnail folder recorded as the row's: its name is
// reserved by GetThumbnailName and removed again when the thumbnail fails.
BOOL MakeRecordedThumbnail(const CString& strSource, const CString& strName, int w, int h, CString* pNewPath)
{
    // GetThumbnailName gets the folder with its closing backslash and completes the path in place.
    CString path = CString(QorViewsConfig()->szThumbFolder) + L"\\";
    GetThumbnailName(strName, &path);
    if (!CreateThumbnail(strSource, path, w, h)) {
        ::DeleteFileW(path);
        return FALSE;
    }
    // From here on the new file exists, so each failure deletes it and leaves the row with its old
    // thumbnail.
    CQorNeloFileInfo row;
    if (!ReadRow(strName, &row)) {
        ::DeleteFileW(path);
        return FALSE;
    }
    // The old path is kept aside because the next line overwrites it, and the old file may go only
    // after the update has succeeded.
    CString old = row.THUBNAIL_NAME;
    row.THUBNAIL_NAME = path;
    if (!UpdateFileInfoWithFileInfo(row)) {
        ::DeleteFileW(path);
        return FALSE;
    }
    RemoveOldThumbnail(old, path);
    if (pNewPath) *pNewPath = path;
    return TRUE;
}

// The thumbnail at strThumb made again from strSource; a thumbnail that is the
// default one or lies outside the thumbnail folder is left alone and a new
// one is recorded instead.
BOOL RemakeThumbnail(const CString& strSource, const CString& strThumb, const CString& strName, int w, int h)
{
    if (CDlgPreview::IsDefaultThumbnail(strThumb) ||
        !QorIsOwnThumbnail(strThumb, CString(QorViewsConfig()->szThumbFolder))) {
        // The new path goes into the row only; the caller's strThumb still names the old
        // thumbnail.
        return MakeRecordedThumbnail(strSource, strName, w, h, nullptr);
    }
    return CreateThumbnailForPreview(w, h, strSource, strThumb) != 0;
}

} // namespace

// The default picture lies beside the program: C:\App\x.exe gives C:\App\defaultThumbnail.JPG. The
// result is empty if the program's path can't be read.
CString CDlgPreview::DefaultThumbnailPath()
{
    wchar_t szProgram[MAX_PATH] = {};
    if (!::GetModuleFileNameW(nullptr, szProgram, MAX_PATH)) return CString();
    CString path = szProgram;
    return path.Left(path.ReverseFind(L'\\') + 1) + L"defaultThumbnail.JPG";
}

// Compares the file name alone, without case, so a file of this name counts as the default in
// whatever folder it lies.
BOOL CDlgPreview::IsDefaultThumbnail(const CString& strPath)
{
    return FileNameOf(strPath).CompareNoCase(L"defaultThumbnail.JPG") == 0;
}

// Copies what the save needs out of the preview's records, so that the job works on its own values
// and can change them without touching the preview. Without m_pImage the name and paths are empty.
void CDlgPreview::MakeSaveInput(SaveInput* pIn)
{
    pIn->strName = m_pImage ? m_pImage->m_szName : L"";
    pIn->strPath = m_pImage ? m_pImage->m_szPath : L"";
    pIn->nType = m_nDocType;
    pIn->strThumbPath = m_pImage ? m_pImage->m_szThumbPath : L"";
    pIn->bDefaultThumb = m_pImage ? m_pImage->m_bDefaultThumb : FALSE;
    pIn->pages.clear();
    for (INT_PTR i = 0; i < m_arrayImageInfo.GetCount(); ++i) {
        const CQorNeloImage& rec = *m_arrayImageInfo[i];
        SavePage page;
        page.bDeleted = rec.m_bPageDeleted;
        page.nRotation = rec.m_nRotation;
        page.strShownPicture = rec.m_szShownPicture;
        page.strPagePicture = rec.m_szPagePicture;
        page.nPageSize = rec.m_nPageSize;
        page.strThumbPath = rec.m_szThumbPath;
        pIn->pages.push_back(page);
    }
    IQorNeloMainWnd* pMain = MainOf(m_pMainWnd);
    int nBox = pMain ? pMain->GetThumbnailBox() : 0;
    // Without a usable box from the main window, the size is 200 pixels at 96 dpi, scaled to the
    // screen: 144 dpi gives 144 * 200 / 96 = 300.
    if (nBox <= 0) nBox = GetScreenDpi() * 200 / 96;
    pIn->nThumbWidth = pIn->nThumbHeight = nBox;
    pIn->strThumbFolder = QorViewsConfig()->szThumbFolder;
    pIn->bHasMain = pMain != nullptr;
    pIn->hPreview = m_hWnd;
}

// ---- The question and the checks -------------------------------------------------

void CDlgPreview::SaveEditedPages(int* pnResult, BOOL* pbAnswered)
{
    *pbAnswered = TRUE;
    // The flag is FALSE only while the question is open; each answer sets it back to TRUE.
    m_bNoQuestion = FALSE;
    int nAnswer = ShowMessageBox(this, MB_YESNOCANCEL | MB_ICONINFORMATION, IDS_PRE_MSG_SAVE_CHANGED, nullptr, FALSE);
    // Cancel keeps the preview and its edits and reports 1 to the caller. The No branch below
    // leaves *pnResult alone and closes without saving.
    if (nAnswer == IDCANCEL) {
        m_bNoQuestion = TRUE;
        *pnResult = 1;
        m_bNeedReload = FALSE;
        return;
    }
    if (nAnswer != IDYES) {
        m_bNoQuestion = TRUE;
        OnCloseWindow();
        return;
    }
    m_bNoQuestion = TRUE;
    // This check and the next two report through OnNotifyClose with lParam 1, which shows the
    // message and closes the preview. The disk space check further down keeps it open instead.
    if (m_bFileChanged) {
        SendMessage(WM_PRE_NOTIFY_CLOSE, 5, 1);
        return;
    }
    const CString strPath = m_pImage ? m_pImage->m_szPath : L"";
    // Pages of a JPEG folder are separate files, so the folder is tested there and the document
    // file otherwise.
    BOOL bWritable = m_nDocType == QORFILE_TYPE_JPEG_FOLDER ? CmnIsSaveFolderRW(strPath) : CmnCanFileWrite(strPath);
    if (!bWritable) {
        SendMessage(WM_PRE_NOTIFY_CLOSE, 6, 1);
        return;
    }
    BOOL bOwn = TRUE;
    if (m_nDocType == QORFILE_TYPE_PDF) bOwn = IsEditable(strPath) != 0;
    else if (m_nDocType == QORFILE_TYPE_JPEG) bOwn = CheckJPEGIsEditable(strPath) != 0;
    if (!bOwn) {
        SendMessage(WM_PRE_NOTIFY_CLOSE, 7, 1);
        return;
    }
    double dFree = CmnGetDiskFreeSpace(strPath);
    // The need is the size in whole megabytes plus 100: 5,500,000 bytes give 5 + 100 = 105. The
    // cast to unsigned keeps a size above 2 GB, negative as an int, from lowering the sum.
    double dNeed = static_cast<double>((m_pImage ? static_cast<long long>(static_cast<unsigned int>(m_pImage->m_nSize)) : 0) / 1048576) + 100.0;
    if (dFree < dNeed) {
        ShowMessageBox(this, MB_ICONWARNING, IDS_PRE_MSG_DISK_FULL, nullptr, FALSE);
        *pnResult = 1;
        m_bNeedReload = FALSE;
        return;
    }

    // The job works on this object through a pointer, so it must outlive the dialog and is deleted
    // only after DoModal returns.
    auto* pInput = new SaveInput();
    MakeSaveInput(pInput);
    if (m_pInitProgress) {
        m_pInitProgress->DestroyWindow();
        delete m_pInitProgress;
        m_pInitProgress = nullptr;
    }
    m_strProgressText.LoadString(IDS_PRE_SAVING);
    auto* pProgress = new CDlgInitProgress(this);
    m_pInitProgress = pProgress;
    pProgress->m_strStatus = m_strProgressText;
    pProgress->SetWorker(&CDlgPreview::SavePicThread, pInput, THREAD_PRIORITY_NORMAL);
    // The job reads hProgress from this slot to find the window that gets its result.
    pProgress->SetWindowSlot(&pInput->hProgress);
    // The window disabled here must be enabled again below on success and failure alike, or it
    // would stay dead to input.
    HWND hPopup = DisableMainPopup();
    // OnNotifyClose sets this back to TRUE when a result arrives; if the dialog fails to start,
    // the branch below does it.
    m_bIdle = FALSE;
    INT_PTR r = pProgress->DoModal();
    if (r != IDOK) {
        // The dialog or its job did not start: the preview keeps its edits.
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::SavePic create thread fail");
        m_bIdle = TRUE;
    }
    // The dialog has waited for its job: the input is free again.
    delete pInput;
    if (hPopup) ::EnableWindow(hPopup, TRUE);
    delete m_pInitProgress;
    m_pInitProgress = nullptr;
}

// ---- The save job ----------------------------------------------------------------

UINT CDlgPreview::SavePicThread(LPVOID pParam)
{
    // Result codes: 0 is success, 1 a page picture that could not be fetched, 2 a failed thumbnail
    // or row, 7 a folder saved only in part. Other codes come straight from EditFile.
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgPreview::SavePicThread");
    auto* pIn = static_cast<SaveInput*>(pParam);
    SaveInput& in = *pIn;
    const CString D = DefaultPicture();
    const int w = in.nThumbWidth, h = in.nThumbHeight;
    const int n = static_cast<int>(in.pages.size());
    int result = 0;
    // The loop runs downwards, so F ends as the lowest page that still exists after the save; -1
    // means that none is left.
    int F = -1;
    BOOL bEditMark = FALSE, bFolderFailure = FALSE, bPageOne = TRUE;
    BOOL bStopped = FALSE;     // a failure ended the job: no thumbnail
    int nDeferred = -1;        // PDF: the lowest edited page so far, applied last with commit

    // Pages go from last to first because a deletion renumbers the pages behind it. With pages 2
    // and 4 deleted, 4 goes first and 2 still has its number.
    for (int i = n - 1; i >= 0 && !bStopped; --i) {
        SavePage& page = in.pages[i];
        const BOOL bEdited = page.bDeleted || page.nRotation != 0;
        if (bEdited) {
            if (in.nType == QORFILE_TYPE_JPEG) {
                if (page.nRotation != 0) {
                    bEditMark = TRUE;
                    int r = EditFile(in.strPath, QORFILE_TYPE_JPEG, 1, 0, page.nRotation, TRUE);
                    if (r != 0) { result = r; bStopped = TRUE; bEditMark = FALSE; break; }
                }
            } else if (in.nType == QORFILE_TYPE_PDF) {
                // Finding another edited page applies the one held back, without commit. With
                // pages 5, 3 and 1 edited, reaching 3 applies 5, reaching 1 applies 3, and page 1
                // is applied after the loop with commit.
                if (nDeferred >= 0) {
                    const SavePage& d = in.pages[nDeferred];
                    bEditMark = TRUE;
                    int r = EditFile(in.strPath, QORFILE_TYPE_PDF, d.bDeleted ? 0 : 1, nDeferred + 1, d.nRotation, FALSE);
                    // Clearing the mark keeps the main window from being told of an edit that was
                    // not committed.
                    if (r != 0) { result = r; bStopped = TRUE; bEditMark = FALSE; break; }
                }
                nDeferred = i;
            } else if (in.nType == QORFILE_TYPE_JPEG_FOLDER) {
                // A page that was never shown has no picture path yet. Its number i + 1 is still
                // right, since only higher pages have been changed so far.
                if (page.strShownPicture.IsEmpty()) {
                    CString pic;
                    int nSize = 0;
                    if (!GetFileForPreview(in.strPath, i + 1, QORFILE_TYPE_JPEG_FOLDER, &pic, &nSize)) {
                        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::SavePicThread GetFileForPreview failure");
                        // An earlier page already changed: the save is partial.
                        result = bEditMark ? 7 : 1;
                        bStopped = TRUE;
                        break;
                    }
                    page.strShownPicture = page.strPagePicture = pic;
                    page.nPageSize = nSize;
                    if (!CmnCanFileRead(pic) || !CheckJPEGIsEditable(pic)) page.strShownPicture = D;
                }
                // A page that can't be written is skipped and the others are still saved; the job
                // then ends with 7 instead of 0. F takes this page even if it was marked deleted,
                // because its file remains.
                if (page.strPagePicture.IsEmpty() || !CmnCanFileWrite(page.strPagePicture)) {
                    page.strShownPicture = D;
                    bFolderFailure = TRUE;
                    F = i;
                    continue;
                }
                int r = 0;
                if (page.bDeleted) {
                    r = EditFile(page.strPagePicture, QORFILE_TYPE_JPEG_FOLDER, 0, i + 1, page.nRotation, TRUE);
                } else if (CheckJPEGIsEditable(page.strPagePicture)) {
                    r = EditFile(page.strPagePicture, QORFILE_TYPE_JPEG_FOLDER, 1, i + 1, page.nRotation, TRUE);
                } else {
                    page.strShownPicture = D;
                    bFolderFailure = TRUE;
                    F = i;
                    continue;
                }
                if (r != 0) {
                    // Folder pages are written one at a time, so a failure after an earlier
                    // success is a partial save and not a plain error.
                    result = bEditMark ? 7 : r;
                    bStopped = TRUE;
                    break;
                }
                bEditMark = TRUE;
            }
        }
        if (!page.bDeleted) F = i;
    }

    if (!bStopped && in.nType == QORFILE_TYPE_PDF && nDeferred >= 0) {
        const SavePage& d = in.pages[nDeferred];
        // This call commits the page edits applied in the loop together with the lowest edited
        // page.
        int r = EditFile(in.strPath, QORFILE_TYPE_PDF, d.bDeleted ? 0 : 1, nDeferred + 1, d.nRotation, TRUE);
        if (r != 0) {
            result = r;
            bStopped = TRUE;
            bEditMark = FALSE;
        } else {
            bEditMark = TRUE;
            CString pic;
            // Page 1 of the rewritten file belongs to record F. If page 1 of three was deleted, F
            // is 1 and pages[1] gets the picture. If the picture can't be fetched, the thumbnail
            // step is skipped and the result stays 0.
            if (GetFileForPreview(in.strPath, 1, QORFILE_TYPE_PDF, &pic, nullptr)) {
                if (F >= 0) in.pages[F].strPagePicture = pic;
            } else {
                bPageOne = FALSE;
            }
        }
    }

    BOOL bThumbCondition = FALSE;
    if (!bStopped && n > 0) {
        const SavePage& first = in.pages[0];
        // The thumbnail needs work if it is the default one, if page 1 was rotated, or if page 1
        // is gone and a later page took its place. F > 0 rules out a first page whose deletion
        // failed.
        bThumbCondition = in.bDefaultThumb || (first.nRotation != 0 && !first.bDeleted) || (first.bDeleted && F > 0);
        const int S = first.bDeleted ? F : 0;
        if (bThumbCondition && bPageOne && S >= 0) {
            CString P = in.pages[S].strPagePicture;
            if (P.IsEmpty() && in.nType == QORFILE_TYPE_JPEG_FOLDER) {
                // The new first page was never shown: page 1 of the saved folder.
                GetFileForPreview(in.strPath, 1, QORFILE_TYPE_JPEG_FOLDER, &P, nullptr);
            }
            if (in.nType == QORFILE_TYPE_PDF && in.bDefaultThumb) {
                CString N = in.strThumbFolder + L"\\";
                GetThumbnailName(in.strName, &N);
                // UpdateDbAfterSave takes the new path from pages[0], so it must be set before the
                // call.
                in.strThumbPath = N;
                in.pages[0].strThumbPath = N;
                // The thumbnail must be made first, because UpdateDbAfterSave records it only if
                // the file exists.
                if (CreateThumbnail(P, N, w, h) && UpdateDbAfterSave(in)) {
                    result = 0;
                } else {
                    CQorNeloFileInfo row;
                    // After a failure the new file is deleted unless the row already names it.
                    if (!ReadRow(in.strName, &row) || row.THUBNAIL_NAME.CompareNoCase(N) != 0) ::DeleteFileW(N);
                    result = 2;
                }
            } else if (in.nType == QORFILE_TYPE_PDF) {
                result = RemakeThumbnail(P, in.strThumbPath, in.strName, w, h) ? 0 : 2;
            } else if (CmnCanFileRead(P) && CheckJPEGIsEditable(P)) {
                BOOL ok;
                // The default picture is shared, so it is not overwritten; the document gets a
                // thumbnail of its own.
                if (IsDefaultThumbnail(in.strThumbPath)) {
                    ok = CreateDefualtThumbnail(w, h, P, in.strThumbFolder, in.strName) != 0;
                } else {
                    ok = RemakeThumbnail(P, in.strThumbPath, in.strName, w, h);
                }
                result = ok ? 0 : 2;
            } else {
                // There is no usable picture to draw from, so UpdateDbAfterSave decides whether
                // the row falls back to the default thumbnail.
                result = UpdateDbAfterSave(in) ? 0 : 2;
            }
        }
    }

    // The send returns only after OnNotifyMain has copied both strings, so the pointers into the
    // job's input stay valid. After a stopped job, only folder pages already written lead here.
    if (in.bHasMain && (bThumbCondition || bEditMark) && in.hPreview) {
        ::SendMessageW(in.hPreview, WM_PRE_NOTIFY_MAIN, reinterpret_cast<WPARAM>(in.strPath.GetString()),
                       reinterpret_cast<LPARAM>(in.strName.GetString()));
    }
    if (bFolderFailure && result == 0) result = 7;
    CmnSleep(300);
    HWND hProgress = in.hProgress ? in.hProgress : ::FindWindowW(L"DlgInitProgressClass", nullptr);
    // Posted and not sent, so the job can end without waiting for the dialog to handle the result.
    if (hProgress) ::PostMessageW(hProgress, 1428, static_cast<WPARAM>(result), 3);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgPreview::SavePicThread");
    return 0;
}

// ---- The row after a save -----------------------------------------------------------

int CDlgPreview::UpdateDbAfterSave(const SaveInput& in)
{
    // Returns nonzero if the row is right or needed no change, and 0 on failure. Only an edited
    // first page can change the row, since the thumbnail shows that page.
    if (in.pages.empty()) return 0;
    const SavePage& first = in.pages[0];
    if (!first.bDeleted && first.nRotation == 0) return 1;
    BOOL bDefault = FALSE;
    CString B;
    switch (in.nType) {
    case QORFILE_TYPE_PDF:
        bDefault = !CmnCanFileRead(in.strPath) || !IsEditable(in.strPath) || in.bDefaultThumb;
        break;
    case QORFILE_TYPE_JPEG:
        bDefault = !CmnCanFileRead(in.strPath) || !CheckJPEGIsEditable(in.strPath);
        break;
    case QORFILE_TYPE_JPEG_FOLDER: {
        int nSize = 0;
        if (!GetFileForPreview(in.strPath, 1, QORFILE_TYPE_JPEG_FOLDER, &B, &nSize)) return 0;
        bDefault = !CmnCanFileRead(B) || !CheckJPEGIsEditable(B);
        break;
    }
    default:
        return 0;
    }
    CQorNeloFileInfo R;
    if (!ReadRow(in.strName, &R)) {
        // Without its row the document's thumbnail can't be brought up to date.
        return 0;
    }
    if (bDefault) {
        // A document that can no longer be read or edited must not keep its own thumbnail: the row
        // moves to the default one first, then the old file is removed.
        if (!IsDefaultThumbnail(R.THUBNAIL_NAME)) {
            CString old = R.THUBNAIL_NAME;
            R.THUBNAIL_NAME = DefaultThumbnailPath();
            if (!UpdateFileInfoWithFileInfo(R)) return 0;
            RemoveOldThumbnail(old, R.THUBNAIL_NAME);
            return 1;
        }
        // The row already has the default, but a thumbnail made for this PDF exists: this is how
        // the save job's new file gets into the row.
        if (in.nType == QORFILE_TYPE_PDF && !first.strThumbPath.IsEmpty() && !IsDefaultThumbnail(first.strThumbPath) &&
            CmnIsFileExists(first.strThumbPath)) {
            R.THUBNAIL_NAME = first.strThumbPath;
            return UpdateFileInfoWithFileInfo(R) ? 1 : 0;
        }
        return 1;
    }
    // The folder's first page is usable while its row still has the default, so a thumbnail is
    // made from that page.
    if (in.nType == QORFILE_TYPE_JPEG_FOLDER && IsDefaultThumbnail(R.THUBNAIL_NAME)) {
        int s = GetScreenDpi() * 200 / 96;
        return CreateDefualtThumbnail(s, s, B, in.strThumbFolder, in.strName);
    }
    return 1;
}

int CDlgPreview::UpdateDbAfterSave(CString strName)
{
    // Builds a fresh copy of the preview's current records, so the rotation and deletion marks
    // still held there decide whether the row changes.
    SaveInput in;
    MakeSaveInput(&in);
    in.strName = strName;
    return UpdateDbAfterSave(in);
}

// ---- Results ---------------------------------------------------------------------

LRESULT CDlgPreview::OnNotifyClose(WPARAM wParam, LPARAM lParam)
{
    m_bIdle = TRUE;
    // Shows a warning with its own help topic and then restores the dialog's topic. The question
    // flag becomes TRUE again only if the user confirms with OK.
    auto box = [this](UINT nId, LPCWSTR pszTopic, LPCWSTR pszInsert) {
        m_bNoQuestion = FALSE;
        SetHelpInfoId(pszTopic, L"MSGBOX");
        int r = ShowMessageBox(this, MB_ICONWARNING | MB_SETFOREGROUND, nId, pszInsert, TRUE);
        if (r == IDOK) m_bNoQuestion = TRUE;
        SetHelpInfoId(L"", L"DIALOG");
        return r;
    };
    const CString strPath = m_pImage ? m_pImage->m_szPath : L"";
    const CString strName = m_pImage ? m_pImage->m_szName : L"";
    auto refreshRow = [&]() {
        // The main window is refreshed only if the row could be brought up to date.
        if (UpdateDbAfterSave(strName)) {
            if (IQorNeloMainWnd* pMain = MainOf(m_pMainWnd)) pMain->UpdateMainData(strPath, strName);
        }
    };
    // Codes without a case, such as 0 for success, show no message and go straight to the closing
    // step.
    switch (wParam) {
    case 1:
        box(IDS_PRE_MSG_EDIT_FAILED, L"nelo_win_msg_06_006", nullptr);
        break;
    case 2:
        box(IDS_PRE_MSG_SAVE_FAILED, L"nelo_win_msg_06_010", nullptr);
        break;
    case 5:
        box(IDS_MSG_FILE_CHANGED, L"nelo_win_msg_06_001", nullptr);
        m_szFileName[0] = L'\0';
        break;
    case 6:
        if (box(IDS_PRE_MSG_SAVE_ACCESS, L"nelo_win_msg_06_007", strPath) == IDOK) refreshRow();
        break;
    case 7:
        if (box(IDS_PRE_MSG_EDIT_FAILED, L"nelo_win_msg_06_006", nullptr) == IDOK) refreshRow();
        m_szFileName[0] = L'\0';
        break;
    default:
        break;
    }
    if (lParam) {
        m_bNeedReload = TRUE;
        m_bNoQuestion = TRUE;
        OnCloseWindow();
        // Set again so that the flag is TRUE whatever OnCloseWindow leaves in it.
        m_bNeedReload = TRUE;
    } else {
        m_bNeedReload = FALSE;
    }
    return 0;
}

// Receives path and name as string pointers from the save job and copies them before passing them
// on. The main window is looked up anew, as it may have closed during the save.
LRESULT CDlgPreview::OnNotifyMain(WPARAM wParam, LPARAM lParam)
{
    if (IQorNeloMainWnd* pMain = MainOf(m_pMainWnd)) {
        pMain->UpdateMainData(CString(reinterpret_cast<LPCWSTR>(wParam)), CString(reinterpret_cast<LPCWSTR>(lParam)));
    }
    return 0;
}
