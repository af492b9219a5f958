// Filling the document list: the start-up filler, the refill after the
// file list was rebuilt, the change of the save folder and the refresh of
// one document's item.
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "views/CDlgPreview.h"
#include "views/PreviewRes.h"
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloThumbView.h"
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#define LOG_SOURCE L".\\DlgQorNelo"

void (*CDlgQorNelo::s_pfnFillerHook)(CDlgQorNelo*, INT_PTR) = nullptr;

namespace {
void Log(LPCWSTR psz)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, psz);
}

double NowMs()
{
    static const double perMs = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / perMs;
}

// A batch is handed over once it has gathered for one frame, or once it holds
// what the window can insert in one frame, whichever comes first.
const double kFrameMs = 16.0;
const size_t kFirstBatch = 64;      // until the window has said what an item costs it
const size_t kMinBatch = 16, kMaxBatch = 4096;
// A batch the window handed back is offered again after this long; after
// kMaxHoldMs of being handed back the window takes it whatever waits.
const double kRetryMs = 1.0;
const double kMaxHoldMs = 100.0;

// The window's answers to a batch: taken (inserted, or freed because its
// filler was asked to stop), or handed back because the window's own
// messages (input, paints, timers, posted messages) wait to be served.
const LRESULT kBatchTaken = 1;
const LRESULT kBatchLater = 2;

// What one filler owns: its window and the records it adds.
struct FillJob {
    CDlgQorNelo* pDlg = nullptr;
    CQorNeloFilePropertiesArray arr;
    BOOL bTop = FALSE;   // a scan's new documents: each goes on top
    int nSorts = 0;      // the list's sort count when the filler started
    int nRebuilds = 0;   // the list's rebuild count when the filler started
};
}

// Items made from the records by a filler, handed to the window in one
// WM_USER+107 (lParam). The window takes every item (inserting it, or freeing
// it when the filler was asked to stop) and says what the insert cost it.
struct CDlgQorNelo::FillBatch {
    CWorker* pWorker = nullptr;
    std::vector<CQorNeloImage*> items;
    BOOL bTop = FALSE;        // each item goes on top (a scan's new documents)
    int nSorts = 0;           // the list's sort count when the filler started
    int nRebuilds = 0;        // the list's rebuild count when the filler started
    BOOL bFirst = FALSE;      // the filler's first message
    BOOL bLast = FALSE;       // the filler's last message: the texts come up to date
    BOOL bTakeNow = FALSE;    // handed back long enough: the window takes it now
    double dInsertMs = 0;     // set by the window
    ~FillBatch()
    {
        for (CQorNeloImage* p : items) delete p;
    }
};

namespace {
// Makes the items of the job's records and hands them to the window in
// batches, in order; the window alone touches the views. Stops before the
// next record when asked to (no last message then).
UINT Fill(FillJob* pJob)
{
    CDlgQorNelo* pDlg = pJob ? pJob->pDlg : nullptr;
    if (!pDlg) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::GetImageThread pMainDlg == NULL");
        delete pJob;
        return 0;
    }
    CWorker* pSelf = CWorkerList::Current();
    const HWND hDlg = pDlg->m_hWnd;
    auto stopAsked = [&] { return pDlg->m_bStopGetImage.load() || (pSelf && pSelf->m_bStop.load()); };
    CDlgQorNelo::FillBatch batch;
    batch.pWorker = pSelf;
    batch.bTop = pJob->bTop;
    batch.nSorts = pJob->nSorts;
    batch.nRebuilds = pJob->nRebuilds;
    batch.bFirst = TRUE;
    size_t nCap = kFirstBatch;
    double dStart = 0;
    double dHeldSince = -1;   // when the window first handed the batch back
    double dLastOffer = 0;
    // TRUE when the window took the batch (or is gone); FALSE when it handed
    // the batch back, which then stays here and is offered again.
    auto offer = [&](BOOL bLast) -> bool {
        batch.bLast = bLast;
        batch.bTakeNow = dHeldSince >= 0 && NowMs() - dHeldSince >= kMaxHoldMs;
        batch.dInsertMs = 0;
        const size_t n = batch.items.size();
        const LRESULT r = ::SendMessageW(hDlg, WM_UPDATE_WINDOW_BY_ADD_ITEM, 0, reinterpret_cast<LPARAM>(&batch));
        dLastOffer = NowMs();
        if (r == kBatchLater) {
            if (dHeldSince < 0) dHeldSince = dLastOffer;
            return false;
        }
        dHeldSince = -1;
        batch.bFirst = FALSE;
        // Whatever the window did not take (it was gone) is freed here.
        for (CQorNeloImage* p : batch.items) delete p;
        batch.items.clear();
        if (n > 0 && batch.dInsertMs > 0) {
            double perItem = batch.dInsertMs / static_cast<double>(n);
            nCap = std::min(kMaxBatch, std::max(kMinBatch, static_cast<size_t>(kFrameMs / perItem)));
        }
        return true;
    };
    BOOL bStopped = FALSE;
    for (INT_PTR i = 0; i < pJob->arr.GetSize(); ++i) {
        if (stopAsked()) {
            bStopped = TRUE;
            break;
        }
        if (CDlgQorNelo::s_pfnFillerHook) CDlgQorNelo::s_pfnFillerHook(pDlg, i);
        if (batch.items.empty()) dStart = NowMs();
        // A record whose thumbnail file is missing gives no item (as AddData).
        if (CQorNeloImage* pItem = CQorNeloListCtrl::MakeItem(pJob->arr[i])) batch.items.push_back(pItem);
        if (batch.items.empty()) continue;
        const double dNow = NowMs();
        const bool bDue = batch.items.size() >= nCap || dNow - dStart >= kFrameMs;
        if (bDue && (dHeldSince < 0 || dNow - dLastOffer >= kRetryMs)) offer(FALSE);
        // A full batch that the window handed back waits here instead of growing.
        while (dHeldSince >= 0 && batch.items.size() >= nCap && !stopAsked()) {
            ::Sleep(1);
            offer(FALSE);
        }
    }
    pJob->arr.RemoveAll();
    while (!bStopped && !offer(TRUE)) {
        if (stopAsked()) break;
        ::Sleep(1);
    }
    // A batch still here when the filler stops goes with it.
    for (CQorNeloImage* p : batch.items) delete p;
    batch.items.clear();
    const BOOL bNewFiles = pJob->bTop;
    delete pJob;
    // The scan's documents are in, or will not be: the received-file task goes on.
    if (bNewFiles) ::SetEvent(pDlg->m_hNewFilesIn);
    return 0;
}
}

UINT CDlgQorNelo::GetImageThread(LPVOID pParam)
{
    return Fill(static_cast<FillJob*>(pParam));
}

UINT CDlgQorNelo::UpdateByDbThread(LPVOID pParam)
{
    return Fill(static_cast<FillJob*>(pParam));
}

UINT CDlgQorNelo::NewFilesThread(LPVOID pParam)
{
    return Fill(static_cast<FillJob*>(pParam));
}

CWorker* CDlgQorNelo::StartFiller(WORKER_PROC pfn, CQorNeloFilePropertiesArray& arr, INT_PTR nFrom, BOOL bTop)
{
    FillJob* pJob = new (std::nothrow) FillJob;
    if (!pJob) {
        arr.RemoveAll();
        return nullptr;
    }
    pJob->pDlg = this;
    pJob->bTop = bTop;
    pJob->nSorts = m_pListCtrl ? m_pListCtrl->m_nSorts : 0;
    pJob->nRebuilds = m_nListRebuilds;
    // The records move over to the filler: their texts are not copied.
    const INT_PTR nCount = std::max<INT_PTR>(arr.GetSize() - nFrom, 0);
    pJob->arr.SetSize(nCount);
    for (INT_PTR i = 0; i < nCount; ++i) pJob->arr[i] = std::move(arr[nFrom + i]);
    arr.RemoveAll();
    CWorker* pWorker = StartWorker(pfn, pJob);
    if (!pWorker) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::StartFiller thread not started");
        delete pJob;
        UpdateSelectInfo();
    }
    return pWorker;
}

void CDlgQorNelo::StopFillers()
{
    // The fillers leave their slots before the first wait, and all of them
    // are asked to stop before it. A scan's end served during a wait starts a
    // new-files filler into an empty slot: the next round stops that one too,
    // so none is left to add to the list the caller rebuilds or empties (its
    // documents are in the database, which the rebuild reads).
    for (;;) {
        CWorker* taken[3] = {};
        int n = 0;
        for (CWorker** pp : { &m_pGetImageThread, &m_pUpdateByDbThread, &m_pNewFilesThread })
            if (*pp) taken[n++] = std::exchange(*pp, nullptr);
        if (n == 0) break;
        for (int i = 0; i < n; ++i) taken[i]->m_bStop.store(1);
        for (int i = 0; i < n; ++i) m_workers.StopAndJoin(taken[i]);
    }
    m_bUpdateSelectInfo = 1;
    HoldListRedraw(FALSE);
}

void CDlgQorNelo::HoldListRedraw(BOOL bHold)
{
    if (!m_pListCtrl || !m_pListCtrl->m_hWnd || m_bListRedrawHeld == bHold) return;
    m_bListRedrawHeld = bHold;
    m_pListCtrl->SendMessage(WM_SETREDRAW, bHold ? FALSE : TRUE, 0);
    if (!bHold) m_pListCtrl->Invalidate();
}

INT_PTR CDlgQorNelo::AddFirstItems(const CQorNeloFilePropertiesArray& arr, BOOL bTop)
{
    const INT_PTR nFirst = std::min<INT_PTR>(arr.GetSize(), kFirstItems);
    // An item inserted above the focused one moves the focus, and each such
    // change would bring the selection texts up to date: they are held.
    const int nHeld = m_bUpdateSelectInfo;
    m_bUpdateSelectInfo = 0;
    HoldListRedraw(TRUE);
    for (INT_PTR i = 0; i < nFirst; ++i) m_pListCtrl->AddData(arr[i], bTop);
    HoldListRedraw(FALSE);
    m_bUpdateSelectInfo = nHeld;
    return nFirst;
}

void CDlgQorNelo::ShowLoadingWhileFilling()
{
    if (!m_pUpdateByDbThread || m_pUpdateByDbThread->m_bFinished.load()) return;
    m_strItemCount = L"Loading...";
    UpdateData(FALSE);
}

void CDlgQorNelo::ClearDocumentViews()
{
    // What any filler of before still holds does not go into the new list.
    ++m_nListRebuilds;
    if (m_pListCtrl && m_pListCtrl->m_hWnd) {
        // Nothing is repainted while the items go.
        m_pListCtrl->SendMessage(WM_SETREDRAW, FALSE, 0);
        m_pListCtrl->DeleteAllItemsAndData();
        m_pListCtrl->SendMessage(WM_SETREDRAW, TRUE, 0);
        m_pListCtrl->Invalidate();
    }
    if (m_pThumbnailView && m_pThumbnailView->m_hWnd) m_pThumbnailView->ClearThumbNailData();
}

LRESULT CDlgQorNelo::OnUpdateWindowByAddItem(WPARAM, LPARAM lParam)
{
    if (FillBatch* pBatch = reinterpret_cast<FillBatch*>(lParam)) {
        // A filler asked to stop, or started before the list was rebuilt,
        // hands over nothing more.
        const BOOL bStale = m_bStopGetImage.load() || (pBatch->pWorker && pBatch->pWorker->m_bStop.load()) || !m_pListCtrl ||
                            !m_pListCtrl->m_hWnd || pBatch->nRebuilds != m_nListRebuilds;
        if (bStale) {
            for (CQorNeloImage* p : pBatch->items) delete p;
            pBatch->items.clear();
            return kBatchTaken;
        }
        // The window's own messages go first: input, paints, timers and
        // posted messages are served before the batch comes again.
        if (!pBatch->bTakeNow &&
            HIWORD(::GetQueueStatus(QS_INPUT | QS_PAINT | QS_TIMER | QS_POSTMESSAGE | QS_HOTKEY)) != 0)
            return kBatchLater;
        if (!pBatch->items.empty()) {
            // The selection texts are held and the list repaints nothing while
            // the items go in; it shows the first batch at once and the rest
            // with the last one.
            const int nHeld = m_bUpdateSelectInfo;
            m_bUpdateSelectInfo = 0;
            HoldListRedraw(TRUE);
            // The list was sorted anew since the filler began: its records
            // came in the old order, so each item goes to its place in the new one.
            const BOOL bInOrder = pBatch->nSorts != m_pListCtrl->m_nSorts;
            const double t0 = NowMs();
            for (CQorNeloImage*& p : pBatch->items) {
                if (bInOrder) m_pListCtrl->InsertMadeItemInOrder(p);
                else m_pListCtrl->InsertMadeItem(p, pBatch->bTop);
                p = nullptr;
            }
            pBatch->dInsertMs = NowMs() - t0;
            pBatch->items.clear();
            if (pBatch->bFirst || pBatch->bLast) HoldListRedraw(FALSE);
            m_bUpdateSelectInfo = nHeld;
        }
        if (pBatch->bLast) HoldListRedraw(FALSE);
        if (!pBatch->bLast) {
            if (m_pThumbnailView && m_pThumbnailView->m_hWnd) {
                m_pThumbnailView->UpdateLayout(m_pListCtrl->GetItemCount());
            }
            return kBatchTaken;
        }
        if (pBatch->bTop) {
            ShowNewFileEnd();
            return kBatchTaken;
        }
    }
    if (m_pThumbnailView && m_pThumbnailView->m_hWnd && m_pListCtrl)
        m_pThumbnailView->UpdateLayout(m_pListCtrl->GetItemCount());
    const LRESULT lTaken = lParam ? kBatchTaken : 0;
    if (m_bUpdateSelectInfo == 0) return lTaken;
    UpdateSelectInfo();
    if (m_nViewMode == 0 && m_pThumbnailView && m_pThumbnailView->m_hWnd) {
        m_pThumbnailView->Invalidate();
        m_pThumbnailView->UpdateWindow();
    }
    return lTaken;
}

LRESULT CDlgQorNelo::OnUpdateWindowByDb(WPARAM, LPARAM)
{
    Log(L"Start:CDlgQorNelo::OnUpdateWindowByDb");
    // The rows were rebuilt: nothing of before can be undone, and a preview
    // showing a document shows one that may have changed.
    ClearUndoInfo();
    SetUndoMenu(FALSE);
    if (m_pPreviewDlg && m_pPreviewDlg->m_hWnd && m_pPreviewDlg->m_pImage && ::IsWindowVisible(m_pPreviewDlg->m_hWnd))
        ::PostMessageW(m_pPreviewDlg->m_hWnd, WM_PRE_FILE_CHANGED, 0, 0);
    // Only this thread rebuilds the list: the running filler ends first, then
    // the records are read again and handed to a new one.
    StopFillers();
    m_bStopGetImage.store(0);
    int nSel = m_cmbSortValue.GetCurSel();
    if (nSel >= 0) g_Cfg.nSortKey = static_cast<int>(m_cmbSortValue.GetItemData(nSel));
    g_Cfg.nSortOrder = m_nSortOrder;
    m_editSearch.SetWindowText(m_strSearchHint);
    m_strLastSearch.Empty();
    ClearDocumentViews();
    CQorNeloFilePropertiesArray arr;
    GetFiles(&arr, CString(), 1);
    SortFileInfo(arr);
    m_pUpdateByDbThread = StartFiller(&CDlgQorNelo::UpdateByDbThread, arr, 0);
    Log(L"End  :CDlgQorNelo::OnUpdateWindowByDb");
    return 0;
}

LRESULT CDlgQorNelo::OnUpdateWindowByChangeFolder(WPARAM, LPARAM)
{
    Log(L"Start:CDlgQorNelo::OnUpdateWindowByChangeFolder");
    StopFillers();
    m_bStopGetImage.store(0);
    m_editSearch.SetWindowText(m_strSearchHint);
    m_strLastSearch.Empty();
    ClearDocumentViews();
    UpdateSelectInfo();
    if (!DeleteNeloFile(CString(g_Cfg.szThumbFolder), 0, 1, 0))
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(::GetLastError()),
                         L"Error:CDlgSetEvnTab::OnBnClickedOk() DeleteFile failed");
    else
        CmnCheckSaveFolder(g_Cfg.szThumbFolder);
    Log(L"End  :CDlgQorNelo::OnUpdateWindowByChangeFolder");
    return 0;
}

void CDlgQorNelo::UpdateMainData(CString strPath, CString strName)
{
    Log(L"Start:CDlgQorNelo::UpdateMainData");
    if (!strPath.IsEmpty() && !strName.IsEmpty() && m_pListCtrl && m_pListCtrl->m_hWnd) {
        CQorNeloFilePropertiesArray arr;
        GetFiles(&arr, strName, 0);
        if (arr.GetSize() > 0) {
            m_pListCtrl->UpdateItemData(arr[0]);
            if (m_nViewMode == 0 && m_pThumbnailView && m_pThumbnailView->m_hWnd) {
                m_pThumbnailView->Invalidate();
                m_pThumbnailView->UpdateWindow();
            }
            UpdateSelectInfo();
        }
    }
    Log(L"End  :CDlgQorNelo::UpdateMainData");
}
