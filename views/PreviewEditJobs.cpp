// The preview's edit commands and their jobs: rotate the selected pages,
// delete them, undo the last rotation or deletion. A job runs on a worker
// thread behind its progress dialog and makes every change to the page
// records, the page count, the undo record, the strip and the page view
// through the synchronous page-step message, handled here on the
// user-interface thread.
#include "views/CDlgPreview.h"

#include <process.h>
#include <algorithm>
#include <climits>

#include "ui/WorkerList.h"
#include "common/QorNeloCommon.h"
#include "docfile/QorNeloFile.h"
#include "views/PageView.h"
#include "views/PreviewEditProcess.h"
#include "views/PreviewRes.h"
#include "views/ScrollPreview.h"
#include "views/ThumbnailButton.h"

// An edit command checks the selection or the undo record, then calls RunEditJob, which shows a
// modal progress dialog and starts one worker thread on a heap-allocated EditJob. The worker walks
// its work list and sends one PageStep at a time to OnPageStep, which alters the strip, the page
// records and the undo record while the worker waits. Rotations and deletions append to
// nelofw_undoData, so each command empties it first; the undo jobs read it back by index and empty
// it last. A job's own list is a copy, so changes to the selection during the job don't disturb
// it.
#define LOG_SOURCE L".\\DlgPreview"

namespace {

// One running job: its procedure, the windows it talks to and its work list
// (a copy taken on the user-interface thread before it started).
struct EditJob {
    // One of the static thread procedures of CDlgPreview; it gets the EditJob itself as its
    // parameter.
    UINT (*pfn)(LPVOID) = nullptr;
    HWND hPreview = nullptr;
    HWND hProgress = nullptr;
    // Points to a flag in the preview, which the user-interface thread sets while the worker reads
    // it, hence the atomic. May be null, which Aborted takes as not aborted.
    std::atomic<BOOL>* pAbort = nullptr;
    std::vector<int> work;
};

// The steps a job asks the user-interface thread for (wParam of WM_USER+1019).
enum PageStepKind : int {
    STEP_ROTATE = 1,        // turn page nPage by nStep; nResult 1 when it was turned and recorded
    STEP_DELETE,            // delete page nPage, searching its button from position nPos down; nPos out
    STEP_DELETE_END,        // scroll sizes and the selection after a deletion (nPos: lowest removed)
    STEP_UNDO_ROTATE,       // turn back entry nIndex of the undo record by nStep
    STEP_UNDO_DELETE,       // insert entry nIndex of the undo record again
    STEP_UNDO_DELETE_END,   // scroll sizes and the selection after the undo (nIndex: entries)
    STEP_REPAINT,           // the page view and the preview are drawn again
    STEP_CLEAR_UNDO,        // the undo record is emptied
};

// The parameters and the answer of one step. It can live on the worker's stack because the message
// that carries its address is synchronous. The fields in use depend on the step kind; nPos goes
// both ways for STEP_DELETE, in as the start of the search and out as the position found.
struct PageStep {
    int nPage = -1;
    int nPos = -1;
    int nStep = 0;
    int nIndex = 0;
    int nResult = 0;
};

// Owns the job from here on and frees it once the procedure has returned, so a procedure must not
// delete it. The thread's exit code is 0 for a finished job and 1 for an aborted one.
unsigned __stdcall JobEntry(void* p)
{
    auto* job = static_cast<EditJob*>(p);
    UINT r = job->pfn(job);
    delete job;
    return r;
}

// Blocks the worker until the user-interface thread has handled the step. That thread must
// therefore keep serving sent messages whenever it waits for the worker, or both would wait
// forever. When the message isn't handled, nResult keeps its initial 0, which reads as not done.
int Step(EditJob* job, int nKind, PageStep* pStep)
{
    ::SendMessageW(job->hPreview, WM_PRE_PAGE_STEP, static_cast<WPARAM>(nKind), reinterpret_cast<LPARAM>(pStep));
    return pStep->nResult;
}

void Progress(EditJob* job, int nDone, int nAll)
{
    ::SendMessageW(job->hProgress, WM_PRE_JOB_PROGRESS, static_cast<WPARAM>(nDone), static_cast<LPARAM>(nAll));
}

// Posted, not sent, so that the worker can end without waiting for the dialog to close. Each way
// out of a job must call it once, as this is how the job asks its dialog to close.
void Finish(EditJob* job)
{
    ::PostMessageW(job->hProgress, WM_PRE_JOB_CLOSE, 0, 0);
}

BOOL Aborted(EditJob* job)
{
    return job->pAbort && job->pAbort->load();
}

// Turns the pages of the work list by nStep degrees, negative for left. The abort flag is tested
// between pages, so a page is either turned and recorded or left alone.
UINT RotateJob(EditJob* job, int nStep)
{
    if (Aborted(job)) {
        Finish(job);
        return 1;
    }
    CmnSleep(300);
    const int n = static_cast<int>(job->work.size());
    for (int k = 0; k < n; ++k) {
        if (Aborted(job)) {
            Finish(job);
            return 1;
        }
        PageStep step;
        step.nPage = job->work[k];
        step.nStep = nStep;
        step.nIndex = k;
        // A page that was refused sends no progress of its own. With three pages and the second
        // refused, the dialog gets 1 of 3 and then 3 of 3.
        if (Step(job, STEP_ROTATE, &step)) {
            Progress(job, k + 1, n);
        }
    }
    CmnSleep(300);
    PageStep repaint;
    Step(job, STEP_REPAINT, &repaint);
    Finish(job);
    return 0;
}

// Here the work list only gives the number of entries; k is an index into the undo record, which
// the step reads. Forward order will do because turning pages doesn't move buttons, so the
// recorded positions stay valid.
UINT UndoRotateJob(EditJob* job, int nStep)
{
    if (Aborted(job)) {
        Finish(job);
        return 1;
    }
    CmnSleep(300);
    const int n = static_cast<int>(job->work.size());
    for (int k = 0; k < n; ++k) {
        if (Aborted(job)) {
            Finish(job);
            return 1;
        }
        PageStep step;
        step.nIndex = k;
        step.nStep = nStep;
        Step(job, STEP_UNDO_ROTATE, &step);
        Progress(job, k + 1, n);
    }
    CmnSleep(300);
    PageStep repaint;
    Step(job, STEP_REPAINT, &repaint);
    PageStep clear;
    // Must come after the last STEP_UNDO_ROTATE, since those steps look up their positions in the
    // record.
    Step(job, STEP_CLEAR_UNDO, &clear);
    Finish(job);
    return 0;
}

// Returns null for a position outside the strip, so callers can pass a recorded or computed
// position without checking it first.
CThumbnailButton* ButtonAt(CScrollPreview* pStrip, int nPos)
{
    if (!pStrip || nPos < 0 || nPos >= pStrip->m_arrButtons.GetCount()) return nullptr;
    return pStrip->m_arrButtons[nPos];
}

// The destination must hold 260 characters. Longer paths are cut to 259, and the terminator is set
// by hand because wcsncpy writes none when the source fills the count. A null source gives an
// empty path.
void CopyPath(wchar_t* pDst, LPCWSTR pszSrc)
{
    wcsncpy(pDst, pszSrc ? pszSrc : L"", 259);
    pDst[259] = L'\0';
}

} // namespace

// ---- Jobs --------------------------------------------------------------------------

UINT CDlgPreview::RotateLeftThread(LPVOID pParam)
{
    return RotateJob(static_cast<EditJob*>(pParam), -90);
}

UINT CDlgPreview::RotateRightThread(LPVOID pParam)
{
    return RotateJob(static_cast<EditJob*>(pParam), 90);
}

// Undoes a left turn, so it turns by +90, the opposite of RotateLeftThread.
UINT CDlgPreview::UndoRotateLeftThread(LPVOID pParam)
{
    return UndoRotateJob(static_cast<EditJob*>(pParam), 90);
}

UINT CDlgPreview::UndoRotateRightThread(LPVOID pParam)
{
    return UndoRotateJob(static_cast<EditJob*>(pParam), -90);
}

UINT CDlgPreview::DeletePagesThread(LPVOID pParam)
{
    auto* job = static_cast<EditJob*>(pParam);
    if (Aborted(job)) {
        Finish(job);
        return 1;
    }
    std::vector<int> pages = job->work;
    // Simple exchange sort, ascending (the page numbers are distinct).
    for (size_t i = 0; i + 1 < pages.size(); ++i) {
        for (size_t j = i + 1; j < pages.size(); ++j) {
            if (pages[j] < pages[i]) std::swap(pages[i], pages[j]);
        }
    }
    CmnSleep(300);
    const int n = static_cast<int>(pages.size());
    int nFrom = INT_MAX;
    int nLowest = -1;
    // Runs from the highest page down, so that a removal doesn't shift the buttons of lower pages
    // still to come. For pages 2 and 5, each at the position of its number, page 5 is searched
    // from the end and found at 5, then page 2 is searched from 4 down and found at 2. The undo
    // record then holds 5, 2, and nLowest is 2.
    for (int k = n - 1; k >= 0; --k) {
        if (Aborted(job)) {
            Finish(job);
            return 1;
        }
        PageStep step;
        step.nPage = pages[k];
        step.nPos = nFrom;
        // When a page isn't found, nLowest and nFrom keep the values of the last successful
        // removal. If nothing at all was removed, nLowest stays -1 and STEP_DELETE_END leaves the
        // selection alone.
        if (Step(job, STEP_DELETE, &step) > 0) {
            nLowest = step.nPos;
            nFrom = step.nPos - 1;
        }
        Progress(job, n - k, n);
    }
    CmnSleep(300);
    PageStep end;
    end.nPos = nLowest;
    Step(job, STEP_DELETE_END, &end);
    Finish(job);
    return 0;
}

UINT CDlgPreview::UndoDeleteThread(LPVOID pParam)
{
    auto* job = static_cast<EditJob*>(pParam);
    if (Aborted(job)) {
        Finish(job);
        return 1;
    }
    const int n = static_cast<int>(job->work.size());
    CmnSleep(300);
    // Goes through the record backwards, last removed first. Each position was noted after the
    // earlier removals, so it only fits the strip once the later ones are put back: after deleting
    // 5 and then 2, page 2 returns to position 2 before page 5 returns to 5. The abort flag isn't
    // tested in this loop.
    for (int k = n - 1; k >= 0; --k) {
        PageStep step;
        step.nIndex = k;
        Step(job, STEP_UNDO_DELETE, &step);
        Progress(job, n - k, n);
    }
    CmnSleep(300);
    PageStep end;
    end.nIndex = n;
    // Has to precede STEP_CLEAR_UNDO, because it takes the position to select from the undo
    // record.
    Step(job, STEP_UNDO_DELETE_END, &end);
    PageStep clear;
    Step(job, STEP_CLEAR_UNDO, &clear);
    Finish(job);
    return 0;
}

// ---- The page steps (user-interface thread) ------------------------------------------

LRESULT CDlgPreview::OnPageStep(WPARAM wParam, LPARAM lParam)
{
    auto* pStep = reinterpret_cast<PageStep*>(lParam);
    // The message's own result is 0 in all cases; success is reported through nResult, which is
    // cleared first so that each early break below means not done.
    if (!pStep || !m_pThumbView) {
        return 0;
    }
    PageStep& s = *pStep;
    s.nResult = 0;
    CScrollPreview* pStrip = m_pThumbView;
    const int nRecords = static_cast<int>(m_arrayImageInfo.GetCount());
    switch (static_cast<int>(wParam)) {
    case STEP_ROTATE: {
        const int p = s.nPage;
        if (p < 0 || p >= nRecords) break;
        int pos = -1;
        // The button is found by its page number, because positions and page numbers drift apart
        // once pages have been deleted.
        for (INT_PTR i = 0; i < pStrip->m_arrButtons.GetCount() && pos < 0; ++i) {
            if (pStrip->m_arrButtons[i]->m_nPageNo == p) pos = static_cast<int>(i);
        }
        CThumbnailButton* b = ButtonAt(pStrip, pos);
        if (!b) break;
        CQorNeloImage& rec = *m_arrayImageInfo[p];
        wchar_t szDefault[260] = {};
        CmnGetDefaultPicPath(szDefault);
        // For the JPEG document types the page's file must be readable and editable before its
        // rotation may change. If the page was showing the default picture until now, its real one
        // is put back first.
        if ((m_nDocType == QORFILE_TYPE_JPEG || m_nDocType == QORFILE_TYPE_JPEG_FOLDER) && rec.m_szPagePicture[0]) {
            if (CmnCanFileRead(rec.m_szPagePicture) && CheckJPEGIsEditable(CString(rec.m_szPagePicture))) {
                if (_wcsicmp(rec.m_szShownPicture, szDefault) == 0) {
                    CopyPath(b->m_szPicPath, rec.m_szPagePicture);
                    CopyPath(rec.m_szShownPicture, rec.m_szPagePicture);
                    b->DropBitmap();
                    if (m_pPageView) m_pPageView->GetPicInfo(p, pos);
                }
            } else {
                // A page that can't be turned is shown with the default
                // picture and keeps its rotation.
                if (_wcsicmp(rec.m_szShownPicture, szDefault) != 0) {
                    CopyPath(b->m_szPicPath, szDefault);
                    CopyPath(rec.m_szShownPicture, szDefault);
                    b->DropBitmap();
                }
                if (m_pPageView && m_pPageView->m_nCurPage == p) m_pPageView->ClearPicture();
                break;
            }
        }
        int nRotation = rec.m_nRotation + s.nStep;
        // Keeps the rotation within -270 to 270: a page at 270 turned right by 90 would reach 360
        // and is stored as 0.
        if (nRotation == -360 || nRotation == 360) nRotation = 0;
        rec.m_nRotation = nRotation;
        // Buttons from m_nFirstRow up to but not including m_nEndRow are turned at once. Others
        // only get the new angle and are marked as not loaded, with their path emptied.
        if (pos >= pStrip->m_nFirstRow && pos < pStrip->m_nEndRow) {
            pStrip->RotateButton(pos, nRotation);
        } else {
            b->m_nRotate = nRotation;
            b->m_bLoaded = FALSE;
            b->m_szPicPath[0] = L'\0';
        }
        // The three lists of the undo record run in parallel: the same index gives the page
        // number, the strip position and the shown picture of one change. They must be extended
        // together.
        nelofw_undoData.arrayPageNos.Add(p);
        nelofw_undoData.m_arrayIndexs.Add(pos);
        nelofw_undoData.shownPictures.push_back(CString(rec.m_szShownPicture));
        s.nResult = 1;
        break;
    }
    case STEP_DELETE: {
        const int p = s.nPage;
        if (p < 0 || p >= nRecords) break;
        const int nButtons = static_cast<int>(pStrip->m_arrButtons.GetCount());
        int pos = -1;
        // Starts at the position the job passes in, capped to the last button, so the first
        // search, with INT_MAX, covers the whole strip. The loop after it searches everything
        // again in case the page lies above the starting point.
        for (int i = std::min(s.nPos, nButtons - 1); i >= 0 && pos < 0; --i) {
            if (pStrip->m_arrButtons[i]->m_nPageNo == p) pos = i;
        }
        for (int i = nButtons - 1; i >= 0 && pos < 0; --i) {
            if (pStrip->m_arrButtons[i]->m_nPageNo == p) pos = i;
        }
        if (pos < 0) break;
        CQorNeloImage& rec = *m_arrayImageInfo[p];
        m_nPageCount -= 1;
        nelofw_undoData.arrayPageNos.Add(p);
        nelofw_undoData.m_arrayIndexs.Add(pos);
        nelofw_undoData.shownPictures.push_back(CString(rec.m_szShownPicture));
        // The record is only marked, not removed from m_arrayImageInfo, so page numbers remain
        // valid indexes into that array. m_nPageCount is therefore the number of pages left, while
        // nRecords still includes the deleted ones.
        rec.m_bPageDeleted = 1;
        pStrip->RemoveButton(pos);
        s.nPos = pos;
        s.nResult = 1;
        break;
    }
    case STEP_DELETE_END: {
        OnStripSizes(0, 0);
        if (s.nPos < 0) break;
        // Selects the button before the lowest removed one, or the first when the removal began at
        // the top: 4 gives 3, and 0 gives 0.
        const int nSelect = s.nPos == 0 ? 0 : s.nPos - 1;
        if (CThumbnailButton* b = ButtonAt(pStrip, nSelect)) {
            b->m_bSelected = FALSE;
            pStrip->SetSelectedItem(nSelect, TRUE);
        }
        break;
    }
    case STEP_UNDO_ROTATE: {
        const int k = s.nIndex;
        if (k < 0 || k >= nelofw_undoData.m_arrayIndexs.GetCount()) break;
        const int pos = nelofw_undoData.m_arrayIndexs[k];
        CThumbnailButton* b = ButtonAt(pStrip, pos);
        if (!b || b->m_nPageNo < 0 || b->m_nPageNo >= nRecords) break;
        CQorNeloImage& rec = *m_arrayImageInfo[b->m_nPageNo];
        // Not folded to 0 as in STEP_ROTATE. A page that went from 270 to 0 by a right turn comes
        // back as -90, a different number but the same orientation.
        rec.m_nRotation += s.nStep;
        if (pos >= pStrip->m_nFirstRow && pos < pStrip->m_nEndRow) {
            pStrip->RotateButton(pos, rec.m_nRotation);
        } else {
            b->m_nRotate = rec.m_nRotation;
            b->m_bLoaded = FALSE;
            b->m_szPicPath[0] = L'\0';
        }
        s.nResult = 1;
        break;
    }
    case STEP_UNDO_DELETE: {
        const int k = s.nIndex;
        if (k < 0 || k >= nelofw_undoData.m_arrayIndexs.GetCount() || k >= nelofw_undoData.arrayPageNos.GetCount() ||
            k >= static_cast<int>(nelofw_undoData.shownPictures.size())) {
            break;
        }
        const int p = nelofw_undoData.arrayPageNos[k];
        // The deleted mark must still be set, so that an entry handled twice neither inserts a
        // second button nor raises m_nPageCount again.
        if (p < 0 || p >= nRecords || !m_arrayImageInfo[p]->m_bPageDeleted) break;
        m_nPageCount += 1;
        CopyPath(m_undoInsert.szPath, nelofw_undoData.shownPictures[k]);
        m_undoInsert.nPosition = nelofw_undoData.m_arrayIndexs[k];
        m_undoInsert.nPageNo = p;
        OnInsertButton(0, reinterpret_cast<LPARAM>(&m_undoInsert));
        m_arrayImageInfo[p]->m_bPageDeleted = 0;
        s.nResult = 1;
        break;
    }
    case STEP_UNDO_DELETE_END: {
        OnStripSizes(0, 0);
        pStrip->m_nSelectIndex = -1;
        const int n = std::min(s.nIndex, static_cast<int>(nelofw_undoData.m_arrayIndexs.GetCount()));
        // Entry n - 1 is the page that was removed last, which the delete job takes from the low
        // end of its list. Selecting it puts the user at the first of the restored pages.
        if (n >= 1) {
            const int pos = nelofw_undoData.m_arrayIndexs[n - 1];
            if (ButtonAt(pStrip, pos)) pStrip->SetSelectedItem(pos, TRUE);
        }
        break;
    }
    case STEP_REPAINT:
        if (m_pPageView) m_pPageView->Rotate();
        OnRepaint(0, 0);
        break;
    case STEP_CLEAR_UNDO:
        ClearUndoInfo();
        break;
    default:
        break;
    }
    return 0;
}

// ---- Commands ---------------------------------------------------------------------

void CDlgPreview::ClearUndoInfo()
{
    nelofw_undoData.m_arrayIndexs.RemoveAll();
    nelofw_undoData.arrayPageNos.RemoveAll();
    nelofw_undoData.shownPictures.clear();
    // -1 matches no case in OnEditUndo, so an emptied record starts no undo job.
    nelofw_undoData.nLastOperation = -1;
}

// Disables the main window's last active popup, or the main window itself, for the length of a
// job, and returns it so the caller can enable it again. Returns null when nothing was disabled:
// the main window is gone, the popup is the preview or owned by it, or it was disabled already. In
// that last case the caller must not enable it afterwards.
HWND CDlgPreview::DisableMainPopup()
{
    if (!m_pMainWnd || !m_pMainWnd->m_hWnd || !::IsWindow(m_pMainWnd->m_hWnd)) {
        return nullptr;
    }
    HWND hPopup = ::GetLastActivePopup(m_pMainWnd->m_hWnd);
    if (!hPopup) hPopup = m_pMainWnd->m_hWnd;
    if (hPopup == m_hWnd || ::GetWindow(hPopup, GW_OWNER) == m_hWnd || !::IsWindowEnabled(hPopup)) {
        return nullptr;
    }
    ::EnableWindow(hPopup, FALSE);
    return hPopup;
}

void CDlgPreview::FocusAfterJob()
{
    if (m_bShowSideBar && m_pThumbView) {
        m_pThumbView->SetFocus();
    } else if (m_pPageView) {
        m_pPageView->SetFocus();
    }
}

// Returns after the dialog has closed and the worker has ended, so callers may touch the undo
// record and the strip straight away. The result tells whether a thread was started, not whether
// its job ran to the end.
BOOL CDlgPreview::RunEditJob(UINT (*pfnJob)(LPVOID), std::atomic<BOOL>* pAbort, const std::vector<int>& work,
                             int nMode, LPCWSTR pszFailLog)
{
    HWND hPopup = DisableMainPopup();
    BOOL bStarted = FALSE;
    {
        CDlgPreviewEditProcess dlg(this);
        dlg.m_nMode = nMode;
        // Captures by reference, which holds only while this function is running; DoModal keeps it
        // on the stack for as long as the dialog can call back.
        dlg.m_pfnStartJob = [&](HWND hProgress) -> BOOL {
            auto* job = new EditJob();
            job->pfn = pfnJob;
            job->hPreview = m_hWnd;
            job->hProgress = hProgress;
            job->pAbort = pAbort;
            job->work = work;
            m_bIdle = FALSE;
            unsigned id = 0;
            HANDLE hThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &JobEntry, job, 0, &id));
            if (!hThread) {
                CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(::GetLastError()), pszFailLog);
                // The thread never ran, so JobEntry won't free the job and it has to be done here.
                delete job;
                m_bIdle = TRUE;
                return FALSE;
            }
            m_hJobThread = hThread;
            bStarted = TRUE;
            return TRUE;
        };
        dlg.DoModal();
    }
    if (m_hJobThread) {
        // The worker may still be inside a sent message to this thread. A plain wait would block
        // both, so sent messages are served until the thread ends; only then is the handle closed.
        WaitServingSentMessages(m_hJobThread);
        ::CloseHandle(m_hJobThread);
        m_hJobThread = nullptr;
    }
    // Also covers a dialog that ended without having called the start function.
    if (!bStarted) {
        m_bIdle = TRUE;
    }
    if (hPopup) {
        ::EnableWindow(hPopup, TRUE);
    }
    return bStarted;
}

namespace {
// Returns a copy, because the job's own steps change the strip's selection while the list is in
// use.
std::vector<int> SelectionOf(CScrollPreview* pStrip)
{
    std::vector<int> out;
    for (INT_PTR i = 0; i < pStrip->m_arraySelectIndexs.GetCount(); ++i) out.push_back(pStrip->m_arraySelectIndexs[i]);
    return out;
}
} // namespace

// A turn of the selected pages, left or right: a job behind its dialog.
void CDlgPreview::RotateSelection(UINT (*pfnJob)(LPVOID), std::atomic<BOOL>* pAbort, int nOperation, LPCWSTR pszHandler)
{
    CString strLog;
    if (!m_pThumbView || m_pThumbView->m_arraySelectIndexs.GetCount() <= 0) {
        strLog.Format(L"Error:CDlgPreview::%s m_arraySelectIndexs count <= 0", pszHandler);
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, strLog);
        return;
    }
    if (m_bFileChanged) {
        SendMessage(WM_PRE_NOTIFY_CLOSE, 5, 1);
        return;
    }
    ClearUndoInfo();
    strLog.Format(L"Error:CDlgPreview::%s create thread fail", pszHandler);
    RunEditJob(pfnJob, pAbort, SelectionOf(m_pThumbView), 0, strLog);
    // Set after the job because ClearUndoInfo has reset it to -1. The codes are 2 for left, 3 for
    // right and 4 for delete, and OnEditUndo chooses the opposite job by them.
    nelofw_undoData.nLastOperation = nOperation;
    ::EnableMenuItem(m_hMenu, ID_PRE_EDIT_UNDO, MF_BYCOMMAND | MF_ENABLED);
    FocusAfterJob();
}

void CDlgPreview::OnBnClickedBtnLeft90()
{
    RotateSelection(&CDlgPreview::RotateLeftThread, &m_bAbortRotateLeft, 2, L"OnBnClickedBtnLeft90");
}

void CDlgPreview::OnBnClickedBtnRight90()
{
    RotateSelection(&CDlgPreview::RotateRightThread, &m_bAbortRotateRight, 3, L"OnBnClickedBtnRight90");
}

void CDlgPreview::OnBnClickedBtnDelete()
{
    if (!m_pThumbView || m_pThumbView->m_arraySelectIndexs.GetCount() <= 0) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::OnBnClickedBtnDelete m_arraySelectIndexs count <= 0");
        return;
    }
    if (m_bFileChanged) {
        SendMessage(WM_PRE_NOTIFY_CLOSE, 5, 1);
        return;
    }
    const INT_PTR nSelected = m_pThumbView->m_arraySelectIndexs.GetCount();
    // Refuses to delete the only page or all remaining pages, so the preview is never left without
    // one. SetDeleteState is told FALSE and no question is asked.
    if (m_nPageCount == 1 || nSelected == m_nPageCount) {
        SetDeleteState(FALSE);
        FocusAfterJob();
        return;
    }
    SetDeleteState(TRUE);
    // FALSE only while the question is on the screen.
    m_bNoQuestion = FALSE;
    int nAnswer = ShowMessageBox(this, MB_YESNO | MB_ICONINFORMATION, IDS_PRE_MSG_DELETE_PAGES, nullptr, FALSE);
    m_bNoQuestion = TRUE;
    if (nAnswer == IDYES) {
        ClearUndoInfo();
        RunEditJob(&CDlgPreview::DeletePagesThread, &m_bAbortDelete, SelectionOf(m_pThumbView), 1,
                   L"Error:CDlgPreview::OnBnClickedBtnDelete create thread fail");
        ::EnableMenuItem(m_hMenu, ID_PRE_EDIT_UNDO, MF_BYCOMMAND | MF_ENABLED);
        nelofw_undoData.nLastOperation = 4;
    }
    FocusAfterJob();
}

void CDlgPreview::OnEditUndo()
{
    // The menu item can be enabled with an empty record, for instance after a rotation in which
    // each page was refused. It is then greyed here and nothing else happens.
    if (nelofw_undoData.m_arrayIndexs.GetCount() <= 0) {
        ::EnableMenuItem(m_hMenu, ID_PRE_EDIT_UNDO, MF_BYCOMMAND | MF_GRAYED);
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1,
                         L"Error:CDlgPreview::OnEditUndo nelofw_undoData.m_arrayIndexs.GetCount() <= 0");
        return;
    }
    UINT (*pfn)(LPVOID) = nullptr;
    std::atomic<BOOL>* pAbort = nullptr;
    switch (nelofw_undoData.nLastOperation) {
    case 2: pfn = &CDlgPreview::UndoRotateLeftThread; pAbort = &m_bAbortUndoLeft; break;
    case 3: pfn = &CDlgPreview::UndoRotateRightThread; pAbort = &m_bAbortUndoRight; break;
    case 4: pfn = &CDlgPreview::UndoDeleteThread; pAbort = &m_bAbortUndoDelete; break;
    default: break;
    }
    if (pfn) {
        std::vector<int> work;
        // The undo jobs use only the length of this list; the entries themselves are read from the
        // undo record, step by step.
        for (INT_PTR i = 0; i < nelofw_undoData.m_arrayIndexs.GetCount(); ++i) work.push_back(nelofw_undoData.m_arrayIndexs[i]);
        RunEditJob(pfn, pAbort, work, 2, L"Error:CDlgPreview::OnEditUndo create thread fail");
    }
    ::EnableMenuItem(m_hMenu, ID_PRE_EDIT_UNDO, MF_BYCOMMAND | MF_GRAYED);
}

// ---- Abort ---------------------------------------------------------------------------

LRESULT CDlgPreview::OnAbortJobs(WPARAM, LPARAM)
{
    // The flags are raised before the wait, so that a running job stops at its next test instead
    // of working through its whole list.
    m_bAbortRotateLeft = TRUE;
    m_bAbortRotateRight = TRUE;
    m_bAbortDelete = TRUE;
    m_bAbortUndoLeft = TRUE;
    m_bAbortUndoRight = TRUE;
    m_bAbortUndoDelete = TRUE;
    // The preview is deleted next: the running job and the strip's loader end first.
    if (m_hJobThread) {
        // Serves sent messages while waiting, since the job may be in the middle of a page step
        // that this thread has to answer. The handle stays open here; RunEditJob closes it.
        WaitServingSentMessages(m_hJobThread);
    }
    if (m_pThumbView) {
        m_pThumbView->WaitForLoader();
    }
    return 0;
}
