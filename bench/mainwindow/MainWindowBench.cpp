// Figures of the main window on many documents made through the document
// file library: the time from the window's creation to the first items and
// to the filler's last item message, the longest stall of the user-interface
// thread while filling (the worst lateness of a 10 ms timer), peak working
// set and private bytes, and the time from a search text change to the
// rebuilt list.
//
//   mainwindow_bench <data folder> <count>
#include <windows.h>
#include <psapi.h>
#include <cstdio>
#include <memory>
#include <string>
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "filedb/QorNeloDb.h"
#include "views/QorNeloListCtrl.h"
#include "DocFixtures.h"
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

// Documents scan_00000 ... (every hundredth named receipt_...), one JPEG page each.
bool MakeDocuments(const std::wstring& save, const std::wstring& thumbs, int n)
{
    if (RowCount() == static_cast<size_t>(n)) return true;
    if (!DeleteAllFileData()) return false;
    doctest::RemoveTree(save);
    CreateDirectoryW(save.c_str(), nullptr);
    CreateDirectoryW(thumbs.c_str(), nullptr);
    const auto page = doctest::MakeJpeg(240, 320, false, true);
    for (int i = 0; i < n; ++i) {
        wchar_t base[40];
        swprintf(base, 40, i % 100 == 7 ? L"receipt_%05d" : L"scan_%05d", i);
        std::wstring name = std::wstring(base) + L".jpg";
        if (!doctest::WriteBytes(save + L"\\" + name, page)) return false;
        CQorNeloRawFile raw;
        raw.m_strFolder = save.c_str();
        raw.m_strFileName = name.c_str();
        raw.m_nKind = 1;
        raw.m_nPageNo = 0;
        raw.m_dwSize = static_cast<DWORD>(page.size());
        QORNeloFile_File_Properties_struct props;
        CString basePath((save + L"\\" + base).c_str());
        if (CreateNeloFile(1, &raw, &props, 160, 160, basePath, CString(thumbs.c_str()), 0, 0) != 0) return false;
        if (CreateNeloFile(1, nullptr, &props, 0, 0, basePath, CString(thumbs.c_str()), 1, 0) != 0) return false;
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

void PrintMemory()
{
    PROCESS_MEMORY_COUNTERS_EX pmc = {};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof(pmc));
    wprintf(L"peak working set %.1f MB, private bytes %.1f MB\n", pmc.PeakWorkingSetSize / 1048576.0,
            pmc.PagefileUsage / 1048576.0);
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
    double first = -1;
    g_lastTick = 0;
    g_worstLate = 0;
    for (;;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        PumpPending();
        if (first < 0 && pDlg->m_pListCtrl && pDlg->m_pListCtrl->GetItemCount() > 0) first = Now() - c0;
        CWorker* pFill = pDlg->m_pGetImageThread;
        if (first >= 0 && (!pFill || pFill->m_bFinished.load())) break;
        if (Now() - c0 > 600000) break;
    }
    PumpPending();
    const double last = Now() - c0;
    wprintf(L"first items shown %.0f ms, last item message %.0f ms (%d items, \"%ls\")\n", first, last,
            pDlg->m_pListCtrl->GetItemCount(), static_cast<LPCWSTR>(pDlg->m_strItemCount));
    wprintf(L"longest stall while filling (lateness of a 10 ms timer) %.0f ms\n", g_worstLate);
    KillTimer(nullptr, timer);
    PrintMemory();

    struct { const wchar_t* name; const wchar_t* text; } searches[] = {
        { L"search matching 100", L"receipt" }, { L"search matching none", L"nothing like this" },
        { L"clearing the search", L"" },
    };
    pDlg->m_editSearch.SetFocus();
    PumpPending();
    for (auto& s : searches) {
        double s0 = Now();
        pDlg->m_editSearch.SetWindowText(s.text);
        PumpPending();
        wprintf(L"%ls: %.0f ms (%d items)\n", s.name, Now() - s0, pDlg->m_pListCtrl->GetItemCount());
    }
    PrintMemory();
    pDlg->DestroyWindow();
    delete pDlg;
    app.m_pMainWnd = nullptr;
    return 0;
}
