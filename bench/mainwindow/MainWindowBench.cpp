// Figures of the main window on many documents made through the document
// file library: the time from the window's creation to the first items and
// to the filler's last item message, the longest stall of the user-interface
// thread while filling (the worst lateness of a 10 ms timer), the same
// records inserted by the window's own thread in one go (the direct figure
// the fill is measured against), peak working set and private bytes, and the
// time from a search text change to the first items and to the whole list,
// and the arrival of a scan's 200 single-JPEG documents at the top of the
// list: the whole step and the longest stall of the window's thread in it.
//
//   mainwindow_bench <data folder> <count>
#include <windows.h>
#include <psapi.h>
#include <process.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "filedb/QorNeloDb.h"
#include "views/QorNeloListCtrl.h"
#include "views/QorNeloThumbView.h"
#include "DocFixtures.h"
#include "PreviewFixtures.h"
#include "../BenchClock.h"

namespace {
void PumpPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (msg.message == WM_QUIT) break;
        AfxPumpMessage();
    }
}

size_t RowCount()
{
    std::unique_ptr<CQorNeloFileInfoArray> rows(SelectAllFileData(0));
    return rows ? static_cast<size_t>(rows->GetSize()) : 0;
}

// Documents scan_00000 ... (every hundredth named receipt_...), one JPEG page
// each, made by the tests' document maker.
bool MakeDocuments(const std::wstring& save, const std::wstring& thumbs, int n)
{
    if (RowCount() == static_cast<size_t>(n)) return true;
    if (!DeleteAllFileData()) return false;
    doctest::RemoveTree(save);
    CreateDirectoryW(save.c_str(), nullptr);
    CreateDirectoryW(thumbs.c_str(), nullptr);
    const std::vector<doctest::Bytes> page = { doctest::MakeJpeg(240, 320, false, true) };
    for (int i = 0; i < n; ++i) {
        wchar_t base[40];
        swprintf(base, 40, i % 100 == 7 ? L"receipt_%05d" : L"scan_%05d", i);
        previewtest::MakeDocument(QORFILE_TYPE_JPEG, save, thumbs, base, page);
    }
    return RowCount() == static_cast<size_t>(n);
}

// Lateness of a 10 ms thread timer, the worst seen since the last reset.
double g_lastTick = 0, g_worstLate = 0;
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    double t = Now();
    if (g_lastTick > 0 && t - g_lastTick - 10 > g_worstLate) g_worstLate = t - g_lastTick - 10;
    g_lastTick = t;
}
void ResetStall()
{
    g_lastTick = Now();
    g_worstLate = 0;
}

void PrintMemory()
{
    PROCESS_MEMORY_COUNTERS_EX pmc = {};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof(pmc));
    wprintf(L"peak working set %.1f MB, private bytes %.1f MB\n", pmc.PeakWorkingSetSize / 1048576.0,
            pmc.PagefileUsage / 1048576.0);
}

// Serves the window until no filler runs, noting when the list first holds
// items; both times from t0.
void ServeUntilFilled(CDlgQorNelo* pDlg, double t0, double* pFirst, double* pLast)
{
    *pFirst = pDlg->m_pListCtrl->GetItemCount() > 0 ? Now() - t0 : -1;
    for (;;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        PumpPending();
        if (*pFirst < 0 && pDlg->m_pListCtrl->GetItemCount() > 0) *pFirst = Now() - t0;
        bool running = false;
        for (CWorker* p : { pDlg->m_pGetImageThread, pDlg->m_pUpdateByDbThread })
            running = running || (p && !p->m_bFinished.load());
        if (!running) break;
        if (Now() - t0 > 600000) break;
    }
    PumpPending();
    *pLast = Now() - t0;
}

// The end of a scan as the received-file task gives it: the scan's new
// documents in the window's array, then WM_USER+104 sent from another thread.
unsigned __stdcall SendNewFilesEnd(void* p)
{
    ::SendMessageW(static_cast<HWND>(p), WM_HANDLE_NEW_FILE_END, 0, 0);
    return 0;
}

// A scan's nNew single-JPEG documents arriving: records of listed documents
// under new names and paths (their thumbnails exist), handed over as the
// scan's end does; served until they are all in and the count text says so. Returns the
// whole time; *pStall is the longest stall of the window's thread meanwhile.
double NewFilesArrive(CDlgQorNelo* pDlg, int nNew, double* pStall)
{
    CQorNeloFilePropertiesArray arr;
    GetFiles(&arr, CString(), 1);
    const int nBefore = pDlg->m_pListCtrl->GetItemCount();
    pDlg->m_arrayNewFiles.RemoveAll();
    for (int i = 0; i < nNew && i < arr.GetSize(); ++i) {
        QORNeloFile_File_Properties_struct props = arr[i];
        props.strFileName.Format(L"new_%05d.jpg", i);
        const int slash = props.strFilePath.ReverseFind(L'\\');
        props.strFilePath = props.strFilePath.Left(slash + 1) + props.strFileName;
        pDlg->m_arrayNewFiles.Add(props);
    }
    CString strDone;
    strDone.Format(static_cast<UINT>(IDS_ITEM_COUNT), nBefore + static_cast<int>(pDlg->m_arrayNewFiles.GetSize()));
    pDlg->m_pListCtrl->SetItemState(-1, 0, LVIS_SELECTED);
    PumpPending();
    ResetStall();
    const double t0 = Now();
    HANDLE hSender = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &SendNewFilesEnd, pDlg->m_hWnd, 0, nullptr));
    for (;;) {
        MsgWaitForMultipleObjects(1, &hSender, FALSE, 5, QS_ALLINPUT);
        PumpPending();
        if (WaitForSingleObject(hSender, 0) == WAIT_OBJECT_0 && pDlg->m_strItemCount == strDone) break;
        if (Now() - t0 > 600000) break;
    }
    const double whole = Now() - t0;
    *pStall = g_worstLate;
    CloseHandle(hSender);
    return whole;
}

// The window's records inserted by its own thread in one go, as one
// synchronous rebuild does: read, sort, clear, insert, lay out. *pRead and
// *pSorted are the times of the read and of the sort within it.
double DirectInsert(CDlgQorNelo* pDlg, double* pRead, double* pSorted)
{
    const double t0 = Now();
    CQorNeloFilePropertiesArray arr;
    GetFiles(&arr, CString(), 1);
    *pRead = Now() - t0;
    const int key = g_Cfg.nSortKey, order = g_Cfg.nSortOrder;
    QORNeloFile_File_Properties_struct* p = arr.GetData();
    std::stable_sort(p, p + arr.GetSize(), [&](const auto& a, const auto& b) {
        return CDlgQorNelo::CompareFileInfo(a, b, key, order) < 0;
    });
    *pSorted = Now() - t0 - *pRead;
    pDlg->ClearDocumentViews();
    pDlg->m_pListCtrl->SendMessage(WM_SETREDRAW, FALSE, 0);
    for (INT_PTR i = 0; i < arr.GetSize(); ++i) pDlg->m_pListCtrl->AddData(arr[i], FALSE);
    pDlg->m_pListCtrl->SendMessage(WM_SETREDRAW, TRUE, 0);
    pDlg->m_pListCtrl->Invalidate();
    pDlg->m_pThumbnailView->UpdateLayout(pDlg->m_pListCtrl->GetItemCount());
    pDlg->UpdateSelectInfo();
    PumpPending();
    return Now() - t0;
}
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: mainwindow_bench <data folder> <count>\n");
        return 2;
    }
    const std::wstring dir = argv[1];
    const int n = _wtoi(argv[2]);
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring save = dir + L"\\save", thumbs = dir + L"\\thumbs";
    CmnSeamMsgBoxTestMode(TRUE);

    CQorNeloApp app;
    for (const wchar_t* c : { L"DlgQorNeloClass", L"DlgPreviewClass" }) app.RegistClass(c);
    app.m_nThreadID = GetCurrentThreadId();
    VtCfgGetCfgMgr(&g_CfgMgr);
    g_CfgMgr.LoadConfig(&g_Cfg);
    double t0 = Now();
    if (!MakeDocuments(save, thumbs, n)) {
        fwprintf(stderr, L"documents could not be made\n");
        return 1;
    }
    wprintf(L"documents: %d (ready in %.0f ms)\n", n, Now() - t0);
    wcscpy_s(g_Cfg.szSaveFolder, save.c_str());
    wcscpy_s(g_Cfg.szThumbFolder, thumbs.c_str());
    g_Cfg.nAutoConnect = 0;
    g_Cfg.nNetworkWarning = 0;
    g_Cfg.nViewMode = 1;
    g_Cfg.nSortKey = 1;
    g_Cfg.nSortOrder = 0;
    g_Cfg.nWidth = g_Cfg.nHeight = 0;
    g_CfgMgr.SaveConfig(g_Cfg);
    g_CfgMgr.SaveMainWindowConfig(g_Cfg);

    auto* pDlg = new CDlgQorNelo;
    app.m_pMainWnd = pDlg;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, Tick);
    const double c0 = Now();
    if (!pDlg->Create(IDD_QORVTCONNECTAPPLICATION_DIALOG)) {
        fwprintf(stderr, L"the main window could not be made\n");
        return 1;
    }
    const double made = Now() - c0;
    ResetStall();
    double first = 0, last = 0;
    ServeUntilFilled(pDlg, c0, &first, &last);
    const double stall = g_worstLate;
    wprintf(L"window made %.0f ms; first items shown %.0f ms, last item message %.0f ms (%d items, \"%ls\")\n", made,
            first, last, pDlg->m_pListCtrl->GetItemCount(), static_cast<LPCWSTR>(pDlg->m_strItemCount));
    wprintf(L"longest stall while filling (lateness of a 10 ms timer) %.0f ms\n", stall);
    PrintMemory();

    // The direct figure: the same records inserted by the window's thread itself.
    double read = 0, sorted = 0;
    const double direct = DirectInsert(pDlg, &read, &sorted);
    wprintf(L"direct insert by the window's thread %.0f ms (%d items; reading the records %.0f ms, sorting them "
            L"%.0f ms); filling after the window was made %.0f ms = %.2f x direct\n",
            direct, pDlg->m_pListCtrl->GetItemCount(), read, sorted, last - made, (last - made) / direct);

    struct { const wchar_t* name; const wchar_t* text; } searches[] = {
        { L"search matching 100", L"receipt" }, { L"search matching none", L"nothing like this" },
        { L"clearing the search", L"" },
    };
    pDlg->m_editSearch.SetFocus();
    PumpPending();
    for (auto& s : searches) {
        ResetStall();
        double s0 = Now();
        pDlg->m_editSearch.SetWindowText(s.text);
        double sFirst = 0, sLast = 0;
        ServeUntilFilled(pDlg, s0, &sFirst, &sLast);
        wprintf(L"%ls: first items %.0f ms, whole list %.0f ms, longest stall %.0f ms (%d items)\n", s.name, sFirst,
                sLast, g_worstLate, pDlg->m_pListCtrl->GetItemCount());
    }
    double newStall = 0;
    const double newWhole = NewFilesArrive(pDlg, 200, &newStall);
    wprintf(L"200 new documents of a scan on top: whole step %.0f ms, longest stall %.0f ms (%d items, \"%ls\")\n",
            newWhole, newStall, pDlg->m_pListCtrl->GetItemCount(), static_cast<LPCWSTR>(pDlg->m_strItemCount));
    KillTimer(nullptr, timer);
    PrintMemory();
    pDlg->DestroyWindow();
    delete pDlg;
    app.m_pMainWnd = nullptr;
    return 0;
}
