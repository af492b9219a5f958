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
#include <cstdlib>
#include <new>

#define LOG_SOURCE L".\\DlgQorNelo"

void (*CDlgQorNelo::s_pfnFillerHook)(CDlgQorNelo*, INT_PTR) = nullptr;

namespace {
void Log(LPCWSTR psz)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, psz);
}

// What one filler owns: its window and the records it adds.
struct FillJob {
    CDlgQorNelo* pDlg = nullptr;
    CQorNeloFilePropertiesArray arr;
};

// Adds the job's records at the end of the list, one at a time, each reported
// with WM_USER+107 while the selection texts are held; the last message
// (after every record) brings the texts up to date. Stops before the next
// record when asked to.
UINT Fill(FillJob* pJob)
{
    CDlgQorNelo* pDlg = pJob ? pJob->pDlg : nullptr;
    if (!pDlg) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::GetImageThread pMainDlg == NULL");
        delete pJob;
        return 0;
    }
    CWorker* pSelf = CWorkerList::Current();
    HWND hList = pDlg->m_pListCtrl->m_hWnd;
    HWND hDlg = pDlg->m_hWnd;
    // The list control repaints nothing while the items go in.
    const BOOL bHold = pJob->arr.GetSize() > 0;
    if (bHold) ::SendMessageW(hList, WM_SETREDRAW, FALSE, 0);
    BOOL bStopped = FALSE;
    for (INT_PTR i = 0; i < pJob->arr.GetSize(); ++i) {
        if (pDlg->m_bStopGetImage.load() || (pSelf && pSelf->m_bStop.load())) {
            bStopped = TRUE;
            break;
        }
        if (CDlgQorNelo::s_pfnFillerHook) CDlgQorNelo::s_pfnFillerHook(pDlg, i);
        pDlg->m_bUpdateSelectInfo = 0;
        pDlg->m_pListCtrl->AddData(pJob->arr[i], FALSE);
        ::SendMessageW(hDlg, WM_UPDATE_WINDOW_BY_ADD_ITEM, 0, 0);
        pDlg->m_bUpdateSelectInfo = 1;
    }
    pDlg->m_bUpdateSelectInfo = 1;
    if (bHold) {
        ::SendMessageW(hList, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(hList, nullptr, TRUE);
    }
    pJob->arr.RemoveAll();
    if (!bStopped) ::SendMessageW(hDlg, WM_UPDATE_WINDOW_BY_ADD_ITEM, 0, 0);
    delete pJob;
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

CWorker* CDlgQorNelo::StartFiller(WORKER_PROC pfn, CQorNeloFilePropertiesArray& arr, INT_PTR nFrom)
{
    FillJob* pJob = new (std::nothrow) FillJob;
    if (!pJob) {
        arr.RemoveAll();
        return nullptr;
    }
    pJob->pDlg = this;
    for (INT_PTR i = nFrom; i < arr.GetSize(); ++i) pJob->arr.Add(arr[i]);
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
    for (CWorker** pp : { &m_pGetImageThread, &m_pUpdateByDbThread }) {
        if (*pp) {
            m_workers.StopAndJoin(*pp);
            *pp = nullptr;
        }
    }
    m_bUpdateSelectInfo = 1;
}

void CDlgQorNelo::ClearDocumentViews()
{
    if (m_pListCtrl && m_pListCtrl->m_hWnd) {
        // Nothing is repainted while the items go.
        m_pListCtrl->SendMessage(WM_SETREDRAW, FALSE, 0);
        m_pListCtrl->DeleteAllItemsAndData();
        m_pListCtrl->SendMessage(WM_SETREDRAW, TRUE, 0);
        m_pListCtrl->Invalidate();
    }
    if (m_pThumbnailView && m_pThumbnailView->m_hWnd) m_pThumbnailView->ClearThumbNailData();
}

LRESULT CDlgQorNelo::OnUpdateWindowByAddItem(WPARAM, LPARAM)
{
    if (m_pThumbnailView && m_pThumbnailView->m_hWnd && m_pListCtrl)
        m_pThumbnailView->UpdateLayout(m_pListCtrl->GetItemCount());
    if (m_bUpdateSelectInfo == 0) return 0;
    UpdateSelectInfo();
    if (m_nViewMode == 0 && m_pThumbnailView && m_pThumbnailView->m_hWnd) {
        m_pThumbnailView->Invalidate();
        m_pThumbnailView->UpdateWindow();
    }
    return 0;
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
