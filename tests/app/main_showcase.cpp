// Test aid: shows the main window or one of its dialogs and waits, so that
// scripts/screenshot.sh can take a picture of it.
//   app_main_showcase.exe main N small|large   the main window with N documents (list view)
//   app_main_showcase.exe connect | init        the progress dialogs
//   app_main_showcase.exe support | version     the support and version dialogs
//   app_main_showcase.exe scanprogress          the scan progress dialog, low battery of the mobile model
//   app_main_showcase.exe scanconfirm           the multi-feed question with its picture
//   app_main_showcase.exe afterscan             the main window after a three-page PDF scan
//                                               (the stand-in library's scripted scan)
#include <windows.h>
#include <cwchar>
#include <string>
#include "ui/DlgConnectProgress.h"
#include "ui/DlgInitProgress.h"
#include "app/DlgQorNelo.h"
#include "app/DlgScanConfirm.h"
#include "app/DlgScanProgress.h"
#include "app/DlgSystemDebug.h"
#include "app/DlgVersion.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "common/CmnSeams.h"
#include "filedb/QorNeloDb.h"
#include "DocFixtures.h"

namespace {
// Empties the file database, then makes n one-page JPEG documents in a scratch folder. Each
// document takes two CreateNeloFile calls on the same props: the first brings the page, the second
// brings none and closes the document.
void MakeDocuments(int n)
{
    DeleteAllFileData();
    std::wstring save = doctest::ScratchDir(L"showcase");
    std::wstring thumbs = save + L"\\thumbs";
    CreateDirectoryW(thumbs.c_str(), nullptr);
    const wchar_t* names[] = { L"見積書_2026-12-01", L"請求書_2026-12-03", L"会議資料", L"名刺_田中様", L"契約書_控え",
                               L"領収書_12月", L"scan_0007", L"scan_0008" };
    for (int i = 0; i < n; ++i) {
        // The index wraps at eight, so a larger n never reads past the array; i = 8 takes the
        // first name again.
        std::wstring base = names[i % 8];
        std::wstring name = base + L".jpg";
        // Each page is 40 pixels wider than the one before, from 420 at i = 0 to 700 at i = 7, so
        // the documents differ in shape and size.
        auto page = doctest::MakeJpeg(420 + 40 * i, 594, false, true);
        doctest::WriteBytes(save + L"\\" + name, page);
        CQorNeloRawFile raw;
        raw.m_strFolder = save.c_str();
        raw.m_strFileName = name.c_str();
        raw.m_nKind = 1;
        raw.m_dwSize = static_cast<DWORD>(page.size());
        // Declared inside the loop so that nothing of one document is carried into the next.
        QORNeloFile_File_Properties_struct props;
        CString basePath((save + L"\\" + base).c_str());
        CreateNeloFile(1, &raw, &props, 200, 200, basePath, CString(thumbs.c_str()), 0, 0);
        CreateNeloFile(1, nullptr, &props, 0, 0, basePath, CString(thumbs.c_str()), 1, 0);
    }
}

// The scan the stand-in library runs: three pages of a PDF scan.
HRESULT ThreePageScan(DEVINFO_EX*, ScanSettingsRecord*, SCAN_CALLBACK pfn, CQorNeloQueue* pQueue)
{
    std::wstring dir = doctest::ScratchDir(L"showscan");
    for (int i = 0; i < 3; ++i) {
        std::wstring name = L"page" + std::to_wstring(i) + L".jpg";
        auto page = doctest::MakeJpeg(420, 594, false, true);
        doctest::WriteBytes(dir + L"\\" + name, page);
        // Made with new because the pointer stays in the queue after this pass of the loop has
        // ended.
        CQorNeloRawFile* raw = new CQorNeloRawFile;
        raw->m_strFolder = dir.c_str();
        raw->m_strFileName = name.c_str();
        raw->m_nPageNo = i;
        raw->m_dwSize = static_cast<DWORD>(page.size());
        // The lock covers only the AddTail; it is released before the callback and the pause, so a
        // reader on another thread waits for no more than one insertion.
        EnterCriticalSection(pQueue->GetCriticalSection());
        pQueue->AddTail(raw);
        LeaveCriticalSection(pQueue->GetCriticalSection());
        SCAN_MESSAGE m = {};
        m.dwMessage = QNN_MSG_PROGRESS;
        // One past the page just queued, counted from 1: after index 0 the message carries 2,
        // after index 2 it carries 4.
        m.dwPage = i + 2;
        pfn(&m);
        Sleep(300);
    }
    // Set before the end message goes out, so that whoever reacts to the message already finds the
    // queue marked as ended.
    pQueue->SetIsEnd(TRUE);
    SCAN_MESSAGE m = {};
    m.dwMessage = QNN_MSG_END;
    pfn(&m);
    return S_OK;
}

// Worker for the init mode. It never comes back from its sleep, so the dialog cannot see its work
// finish while the picture is taken.
UINT NeverEnds(LPVOID)
{
    Sleep(INFINITE);
    return 0;
}
}

// Registers the window classes and the common controls first, because the dialogs of the modes
// below depend on them. A mode that matches no branch shows nothing and returns 0.
int wmain(int argc, wchar_t** argv)
{
    CQorNeloApp app;
    for (const wchar_t* c : { L"DlgQorNeloClass", L"DlgConnectProgressClass", L"DlgInitProgressClass",
                              L"DlgSystemDebugClass", L"DlgPreviewClass", L"DlgScanProgressMainClass",
                              L"DlgScanConfirmClass" })
        app.RegistClass(c);
    INITCOMMONCONTROLSEX icc = { sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES };
    InitCommonControlsEx(&icc);
    const wchar_t* mode = argc > 1 ? argv[1] : L"main";
    if (wcscmp(mode, L"main") == 0) {
        // A missing count, or one that is not a number, gives 0 and so an empty list.
        MakeDocuments(argc > 2 ? _wtoi(argv[2]) : 0);
        VtCfgGetCfgMgr(&g_CfgMgr);
        // Loaded before the fields are set, so that settings not named below keep their stored
        // values; the window part is saved back before the window is made.
        g_CfgMgr.LoadConfig(&g_Cfg);
        bool large = argc > 3 && wcscmp(argv[3], L"large") == 0;
        g_Cfg.nViewMode = 1;
        g_Cfg.nSortKey = 1;
        g_Cfg.nSortOrder = 0;
        g_Cfg.nMaximized = 0;
        g_Cfg.nMonitorCount = 1;
        g_Cfg.nWidth = large ? 960 : 0;
        g_Cfg.nHeight = large ? 720 : 0;
        // The middle of a 1024 by 768 screen, on which the large size of 960 by 720 fits whole.
        g_Cfg.nCenterX = 512;
        g_Cfg.nCenterY = 384;
        g_CfgMgr.SaveMainWindowConfig(g_Cfg);
        CDlgQorNelo* dlg = new CDlgQorNelo;
        app.m_pMainWnd = dlg;
        app.m_pDlgMain = dlg;
        dlg->DoModal();
    } else if (wcscmp(mode, L"afterscan") == 0) {
        MakeDocuments(3);
        VtCfgGetCfgMgr(&g_CfgMgr);
        g_CfgMgr.LoadConfig(&g_Cfg);
        // A folder apart from the one MakeDocuments filled, so the listed documents and the new
        // save folder do not mix.
        std::wstring save = doctest::ScratchDir(L"showsave");
        wcscpy(g_Cfg.szSaveFolder, save.c_str());
        std::wstring thumbs = save + L"\\thumbs";
        CreateDirectoryW(thumbs.c_str(), nullptr);
        wcscpy(g_Cfg.szThumbFolder, thumbs.c_str());
        g_Cfg.nAutoConnect = 0;
        g_Cfg.nScannerType = 1;
        g_Cfg.nFileFormat = 0;
        g_Cfg.sNamePattern = 1;
        g_Cfg.nViewMode = 0;
        g_Cfg.nMaximized = 0;
        g_Cfg.nMonitorCount = 1;
        g_Cfg.nWidth = 0;
        g_Cfg.nHeight = 0;
        g_Cfg.nCenterX = 512;
        g_Cfg.nCenterY = 384;
        g_CfgMgr.SaveConfig(g_Cfg);
        g_CfgMgr.SaveMainWindowConfig(g_Cfg);
        // The critical section is initialised before the queue gets its address, and both exist
        // before the scan starts, since ThreePageScan locks through the queue.
        InitializeCriticalSection(&g_csRawFileQueue);
        g_pRawFileQueue = new CQorNeloQueue;
        g_pRawFileQueue->SetCriticalSection(&g_csRawFileQueue);
        // The picture's computer may have no network of its own.
        CmnSeamSetNetworkAlive(1);
        CmnSeamSetDiskFreeSpace(5000.0);
        app.m_bWifiConnect = TRUE;
        app.m_nConnectState = 3;
        wcscpy(app.m_DevInfo.szModel, L"Veltrano Ro740");
        typedef HRESULT (*PFN_SCAN)(DEVINFO_EX*, ScanSettingsRecord*, SCAN_CALLBACK, CQorNeloQueue*);
        // GetModuleHandleW does not load the library, so it must already be in the process.
        // Without the export GetProcAddress gives null and no scripted scan is set.
        if (auto set = reinterpret_cast<void (*)(PFN_SCAN)>(
                GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInSetScan")))
            set(&ThreePageScan);
        CDlgQorNelo* dlg = new CDlgQorNelo;
        app.m_pMainWnd = dlg;
        app.m_pDlgMain = dlg;
        // A timer without a window fires from the message loop inside DoModal, which is why it can
        // be set before the window exists. It kills itself on the first tick, so one scan is
        // started.
        SetTimer(nullptr, 0, 1500, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            // The callback must be a plain function pointer and can capture nothing, so it finds
            // the window by its class. The command is posted, which lets the callback return
            // before the scan begins.
            if (HWND h = FindWindowW(L"DlgQorNeloClass", nullptr)) PostMessageW(h, WM_COMMAND, ID_TOOL_SCAN, 0);
        });
        dlg->DoModal();
    } else if (wcscmp(mode, L"scanprogress") == 0) {
        wcscpy(app.m_DevInfo.szModel, L"Veltrano Ro310");
        app.m_WifiStatus.dwBatteryValid = 1;
        app.m_WifiStatus.dwBatteryLevel = 8;
        // Declared before the dialog, so it is destroyed after it and m_pScanInfo stays valid for
        // the dialog's whole life.
        CQorNeloScanInfo info;
        info.SetProgressText(CString(L"ファイルを受信中... 3ページ目"));
        CDlgScanProgress dlg;
        dlg.m_pScanInfo = &info;
        SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            if (HWND h = FindWindowW(L"DlgScanProgressMainClass", nullptr)) SendMessageW(h, WM_MSG_SCAN_PROGRESS, 0, -1);
        });
        dlg.DoModal();
    } else if (wcscmp(mode, L"scanconfirm") == 0) {
        std::wstring dir = doctest::ScratchDir(L"showconfirm");
        doctest::WriteBytes(dir + L"\\front.jpg", doctest::MakeJpeg(850, 1100));
        CQorNeloScanInfo info;
        info.m_nKind = 1;
        info.m_nMessageId = 107;
        info.m_bKeepLastSheet = TRUE;
        info.m_strConfirmMessage = L"重なりを検出しました。\nこの原稿を残さない場合は対象の原稿を給紙カバー(原稿台)に戻してください。";
        info.m_pFrontPage = new CQorNeloPageFile;
        info.m_pFrontPage->m_strPath = (dir + L"\\front.jpg").c_str();
        info.m_pBackPage = new CQorNeloPageFile;
        info.m_pBackPage->m_strPath = (dir + L"\\back.jpg").c_str();
        CDlgScanConfirm dlg;
        dlg.m_pScanInfo = &info;
        dlg.DoModal();
    } else if (wcscmp(mode, L"connect") == 0) {
        CDlgConnectProgress dlg;
        dlg.m_strStatus = L"Veltranoを検索しています...";
        dlg.Create(IDD_CONNECT_PROGRESS);
        // Moves m_strStatus into the control; the text was set before the window existed.
        dlg.UpdateData(FALSE);
        dlg.ShowWindow(SW_SHOW);
        MSG msg;
        // The dialog is modeless and needs a loop of its own, which keeps it on screen until a
        // WM_QUIT arrives.
        while (GetMessageW(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    } else if (wcscmp(mode, L"init") == 0) {
        CDlgInitProgress dlg(nullptr);
        dlg.m_strStatus.LoadString(IDS_UPDATING);
        dlg.SetWorker(&NeverEnds, nullptr);
        dlg.DoModal();
    } else if (wcscmp(mode, L"support") == 0) {
        // The normal level, as an installed program has it.
        HKEY hKey = nullptr;
        // Writing below HKEY_LOCAL_MACHINE normally needs administrator rights. When the key
        // cannot be opened, the dialog is still shown with the stored level unchanged.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, CMN_APP_REGKEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) ==
            ERROR_SUCCESS) {
            DWORD v = 1;
            RegSetValueExW(hKey, CMN_LOGLEVEL_VALUE, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
            RegCloseKey(hKey);
        }
        CDlgSystemDebug dlg;
        dlg.DoModal();
    } else if (wcscmp(mode, L"version") == 0) {
        CDlgVersion dlg;
        dlg.DoModal();
    }
    return 0;
}
