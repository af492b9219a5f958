// Figures of the scanner list dialog and of the connection monitor:
//
//   connectlist_bench list [counts...]   a refresh with that many scanners
//       answering (10 50 100 by default): the time from the refresh to the
//       last row with the dialog's own one-second poll, and the user-interface
//       thread's time for the poll that fetches the answers and builds the rows
//       (median and worst of 10).
//   connectlist_bench idle [minutes]     the main window connected to a desktop
//       scanner that reports nothing (10 minutes by default): this process's
//       CPU seconds per minute of wall time, the wineserver apart.
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>
#include "app/DlgConnect.h"
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "../BenchClock.h"

namespace {

DEVINFO_EX Scanner(int i)
{
    DEVINFO_EX d = {};
    d.dwSize = sizeof d;
    swprintf(d.szScannerName, 65, L"Veltrano %03d", i);
    wcscpy(d.szModel, i % 3 == 2 ? L"Veltrano Ro310" : L"Veltrano Ro740");
    d.dwIpAddress = 0x000012C6u | (static_cast<DWORD>(10 + i) << 24);
    d.abMacAddress[5] = static_cast<BYTE>(i);
    d.dwState = i % 7 == 3 ? 2 : 1;
    return d;
}

void Answer(const std::vector<DEVINFO_EX>& v)
{
    auto set = reinterpret_cast<void (*)(const DEVINFO_EX*, int)>(
        GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInSetSearch"));
    if (set) set(v.data(), static_cast<int>(v.size()));
}

// ---- list ----------------------------------------------------------------------------

CDlgConnect* g_pList = nullptr;
int g_nWanted = 0;
double g_tSearch = 0, g_tRows = 0;
int g_nStage = 0;
std::vector<double> g_build;

void CALLBACK WatchList(HWND, UINT, UINT_PTR id, DWORD)
{
    CDlgConnect& dlg = *g_pList;
    if (!dlg.m_hWnd) return;
    double t = Now();
    if (g_nStage == 0) {
        // The refresh posted at the start has begun its search.
        if (dlg.m_nSearchTimer) {
            g_tSearch = t;
            g_nStage = 1;
        }
        return;
    }
    if (g_nStage == 1) {
        if (dlg.m_CListWifi.GetItemCount() >= g_nWanted) {
            g_tRows = t;
            g_nStage = 2;
        }
        return;
    }
    if (g_nStage == 2) {
        if (!dlg.m_bOtherRow || !dlg.IsWindowEnabled()) return;
        // The poll that takes the answers, timed on this thread.
        for (int i = 0; i < 10; ++i) {
            dlg.SendMessage(WM_CONNECT_LIST_REFRESH);
            double t0 = Now();
            dlg.SendMessage(WM_TIMER, 231, 0);
            g_build.push_back(Now() - t0);
            while (dlg.m_nSearchTimer) dlg.SendMessage(WM_TIMER, 231, 0);
        }
        g_nStage = 3;
        KillTimer(nullptr, id);
        dlg.EndDialog(IDCANCEL);
    }
}

void RunList(int n)
{
    std::vector<DEVINFO_EX> answers;
    for (int i = 0; i < n; ++i) answers.push_back(Scanner(i));
    Answer(answers);
    g_nWanted = n;
    g_nStage = 0;
    g_build.clear();
    CDlgConnect dlg;
    g_pList = &dlg;
    UINT_PTR id = SetTimer(nullptr, 0, 5, WatchList);
    dlg.DoModal();
    KillTimer(nullptr, id);
    std::sort(g_build.begin(), g_build.end());
    double median = g_build.empty() ? 0 : g_build[g_build.size() / 2];
    double worst = g_build.empty() ? 0 : g_build.back();
    printf("%3d scanners: all rows %.0f ms after the refresh; fetch and build on the UI thread %.1f ms (worst %.1f ms)\n",
           n, g_tRows - g_tSearch, median, worst);
    fflush(stdout);
}

// ---- idle ----------------------------------------------------------------------------

HRESULT QuietScanner(DEVINFO_EX*, int* pnState, int* pnButton)
{
    *pnState = 1;
    *pnButton = 0;
    return S_OK;
}

double ProcessCpuSeconds()
{
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    auto s = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e7; };
    return s(k) + s(u);
}

CDlgQorNelo* g_pMain = nullptr;
double g_tStart = 0, g_cpuStart = 0, g_tEnd = 0;
int g_nMinutes = 10;

void CALLBACK WatchMain(HWND, UINT, UINT_PTR id, DWORD)
{
    if (!g_pMain->m_hWnd || !IsWindowVisible(g_pMain->m_hWnd)) return;
    double t = Now();
    if (g_tStart == 0) {
        // Measured from a settled window: the start-up's work is not idle.
        static double tUp = t;
        if (t - tUp < 3000) return;
        g_tStart = t;
        g_cpuStart = ProcessCpuSeconds();
        return;
    }
    if (t - g_tStart >= g_nMinutes * 60000.0) {
        KillTimer(nullptr, id);
        g_tEnd = t;
        double cpu = ProcessCpuSeconds() - g_cpuStart;
        double minutes = (g_tEnd - g_tStart) / 60000.0;
        printf("connected and idle %.1f min: %.3f CPU s per minute of wall time (%.3f %% of one core)\n", minutes,
               cpu / minutes, cpu / (minutes * 60.0) * 100.0);
        fflush(stdout);
        PostMessageW(g_pMain->m_hWnd, WM_CLOSE, 0, 0);
    }
}

void RunIdle(CQorNeloApp& app)
{
    app.RegistClass(L"DlgQorNeloClass");
    VtCfgGetCfgMgr(&g_CfgMgr);
    g_CfgMgr.LoadConfig(&g_Cfg);
    g_Cfg.nAutoConnect = 0;
    g_Cfg.nNetworkWarning = 0;
    g_CfgMgr.SaveConfig(g_Cfg);
    CDlgQorNelo::s_pfnReadAdfStatus = QuietScanner;
    app.m_bWifiConnect = TRUE;
    app.m_nConnectState = 3;
    app.m_DevInfo = Scanner(0);
    wcscpy(app.m_DevInfo.szProduct, L"Ro740");
    app.m_bNotifyState = TRUE;
    CDlgQorNelo* pDlg = new CDlgQorNelo;
    g_pMain = pDlg;
    app.m_pDlgMain = pDlg;
    app.m_pMainWnd = pDlg;
    UINT_PTR id = SetTimer(nullptr, 0, 1000, WatchMain);
    pDlg->DoModal();
    KillTimer(nullptr, id);
    app.m_bWifiConnect = FALSE;
    app.JoinQueueThreads();
    app.m_pDlgMain = nullptr;
    app.m_pMainWnd = nullptr;
    delete pDlg;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    CQorNeloApp app;
    app.m_nThreadID = GetCurrentThreadId();
    INITCOMMONCONTROLSEX icc = { sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES };
    InitCommonControlsEx(&icc);
    CmnSeamMsgBoxTestMode(TRUE);
    CmnSeamSetNetworkAlive(1);
    const wchar_t* mode = argc > 1 ? argv[1] : L"list";
    if (wcscmp(mode, L"idle") == 0) {
        if (argc > 2) g_nMinutes = _wtoi(argv[2]) > 0 ? _wtoi(argv[2]) : 10;
        RunIdle(app);
        return 0;
    }
    for (const wchar_t* c : { L"DlgConnectClass", L"DlgConnectProgressClass" }) app.RegistClass(c);
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(_wtoi(argv[i]));
    if (counts.empty()) counts = { 10, 50, 100 };
    for (int n : counts) RunList(n);
    return 0;
}
