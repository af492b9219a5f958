// Test aid for scripts/screenshot.sh: shows a progress window of the updater in a
// typical state until it is ended: "129" download, "6002" install, "133" restart
// question, "132" completion.
#include <windows.h>
#include <commctrl.h>
#include "common/VtUCommon.h"
#include "updater/CDownloadDlg.h"
#include "updater/CInstallDlg.h"
#include "updater/UpdateEngine.h"
#include "updater/UpdaterUi.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/resource.h"

CVeltranoUpdaterApp theApp;

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int)
{
    AfxSetInstanceHandle(hInstance);
    AfxSetResourceHandle(hInstance);
    InitCommonControls();
    UpdaterRegisterWindowClass();
    HFONT hUI = nullptr, hEmphasis = nullptr;
    VtUCreateFonts(L"Segoe UI", &hUI, &hEmphasis);
    UpdaterSetUiContext({hUI, hEmphasis, nullptr});

    static CUpdateInfoArray list;
    const wchar_t* titles[] = {L"Veltrano Manager", L"Veltrano Organizer", L"Brivola"};
    const LONGLONG sizes[] = {48, 120, 75};
    for (int i = 0; i < 3; ++i) {
        CUpdateInfo info;
        info.SetId(titles[i]);
        info.SetTitle(titles[i]);
        info.m_llSize = info.m_llShownSize = sizes[i] * 1024 * 1024;
        info.m_nState = lstrcmpW(lpCmdLine, L"129") == 0 ? UPDATE_STATE_NOT_INSTALLED : UPDATE_STATE_WAITING;
        list.Add(info);
    }
    CWnd main;
    RECT rc = {0, 0, 1, 1};
    main.CreateEx(0, L"STATIC", L"", WS_POPUP, rc, nullptr, 0);
    CDialog* pShown = nullptr;
    if (lstrcmpW(lpCmdLine, L"129") == 0) {
        CDownloadDlg* d = new CDownloadDlg(&main);
        theApp.m_pDownloadDlg = d;
        d->SetDownloadList(&list);
        d->m_flags.SetPause(TRUE);   // the worker waits: the window stays as shown
        d->Create(IDD_DOWNLOAD_DIALOG, &main);
        ::SendMessageW(d->GetSafeHwnd(), WM_ENGINE_ITEM_COMPLETE, 0, 0);
        ::SendMessageW(d->GetSafeHwnd(), WM_ENGINE_TAKE_ITEM, 0, 1);
        ::SendMessageW(d->GetSafeHwnd(), WM_ENGINE_PROGRESS, static_cast<WPARAM>(sizes[1] * 1024 * 1024 * 2 / 5), 1);
        pShown = d;
    } else if (lstrcmpW(lpCmdLine, L"6002") == 0) {
        CInstallDlg* w = new CInstallDlg(&main);
        w->SetInstallList(&list, FALSE);
        w->Create(IDD_INSTALL_DIALOG, &main);
        ::SendMessageW(w->GetSafeHwnd(), WM_ENGINE_INSTALLING, 0, 1);
        pShown = w;
    } else if (lstrcmpW(lpCmdLine, L"133") == 0) {
        CRestartConfrimDlg* r = new CRestartConfrimDlg(&main);
        r->Create(IDD_RESTART_DIALOG, &main);
        pShown = r;
    } else {
        CInstallCompletedDlg* c = new CInstallCompletedDlg(&main);
        c->Create(IDD_COMPLETED_DIALOG, &main);
        pShown = c;
    }
    pShown->ShowWindow(SW_SHOW);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
