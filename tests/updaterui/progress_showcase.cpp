// Test aid for scripts/screenshot.sh: shows a window of the updater in a typical
// state until it is ended: "129" download, "6002" install, "133" restart question,
// "132" completion, "139" destination page, "130" licence page.
#include <windows.h>
#include <commctrl.h>
#include "common/VtUCommon.h"
#include "updater/CDownloadDlg.h"
#include "updater/CInstallDestFolderDlg.h"
#include "updater/CLicenseDlg.h"
#include "updater/CInstallDlg.h"
#include "updater/UpdateEngine.h"
#include "updater/UpdaterUi.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/resource.h"

// Shows one updater window chosen by the command line and keeps it on screen with a plain message
// loop until the process is ended. Three made-up product records in a shared list feed the pages
// that need data, and all pages are created on a tiny main window that is itself not shown. The
// download and install pages are then driven by engine messages sent straight to their windows, so
// they stand at a fixed point of their work.
CVeltranoUpdaterApp theApp;

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR lpCmdLine, int)
{
    // Both handles must be set before the first Create below, because the dialog templates are
    // looked up by number in this module's resources.
    AfxSetInstanceHandle(hInstance);
    AfxSetResourceHandle(hInstance);
    InitCommonControls();
    UpdaterRegisterWindowClass();
    HFONT hUI = nullptr, hEmphasis = nullptr;
    VtUCreateFonts(L"Segoe UI", &hUI, &hEmphasis);
    UpdaterSetUiContext({hUI, hEmphasis, nullptr});

    // The pages are given the address of this list, so it must live as long as the message loop
    // runs. Its order matters too: the messages below name an item by its index, 0 to 2.
    static CUpdateInfoArray list;
    const wchar_t* titles[] = {L"Veltrano Manager", L"Veltrano Organizer", L"Brivola"};
    const LONGLONG sizes[] = {48, 120, 75};
    for (int i = 0; i < 3; ++i) {
        CUpdateInfo info;
        info.SetId(titles[i]);
        info.SetTitle(titles[i]);
        // The table holds megabytes and the records hold bytes: 120 becomes 125,829,120. The
        // LONGLONG table keeps the multiplication in 64 bits.
        info.m_llSize = info.m_llShownSize = sizes[i] * 1024 * 1024;
        info.m_nState = lstrcmpW(lpCmdLine, L"129") == 0 ? UPDATE_STATE_NOT_INSTALLED : UPDATE_STATE_WAITING;
        list.Add(info);
    }
    CWnd main;
    // A point in the middle of the screen: the pages centre themselves on the main window.
    const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
    RECT rc = {cx, cy, cx + 1, cy + 1};
    main.CreateEx(0, L"STATIC", L"", WS_POPUP, rc, nullptr, 0);
    CDialog* pShown = nullptr;
    // The comparison is exact, so an argument with a stray blank matches no branch and ends at the
    // completion page, as does an empty one.
    if (lstrcmpW(lpCmdLine, L"129") == 0) {
        CDownloadDlg* d = new CDownloadDlg(&main);
        theApp.m_pDownloadDlg = d;
        d->SetDownloadList(&list);
        // Set before Create, so that the pause is already in force when the window and its work
        // start.
        d->m_flags.SetPause(TRUE);   // the worker waits: the window stays as shown
        d->Create(IDD_DOWNLOAD_DIALOG, &main);
        ::SendMessageW(d->GetSafeHwnd(), WM_ENGINE_ITEM_COMPLETE, 0, 0);
        ::SendMessageW(d->GetSafeHwnd(), WM_ENGINE_TAKE_ITEM, 0, 1);
        ::SendMessageW(d->GetSafeHwnd(), WM_ENGINE_PROGRESS, static_cast<WPARAM>(sizes[1] * 1024 * 1024 * 2 / 5), 1);
        // SendMessageW returns only when the dialog has handled the message, so the three steps
        // above are done in order before the window appears. The progress sent for item 1 is two
        // fifths of 120 MB, 50,331,648 bytes.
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
    } else if (lstrcmpW(lpCmdLine, L"139") == 0) {
        CInstallDestFolderDlg* p = new CInstallDestFolderDlg(&main);
        p->Create(IDD_DESTFOLDER_DIALOG, &main);
        // This page gets its list after Create, while the download, install and licence pages get
        // theirs before it.
        p->SetDownloadList(&list);
        pShown = p;
    } else if (lstrcmpW(lpCmdLine, L"130") == 0) {
        // An agreement fetched earlier in the run: the page shows it from its file.
        wchar_t dir[MAX_PATH], path[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        // GetTempPathW ends its result with a backslash, so the format adds none.
        wsprintfW(path, L"%sshowcase_license.rtf", dir);
        static const char rtf[] =
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs18 {\\b SOFTWARE LICENSE AGREEMENT}\\par\\par "
            "Please read this agreement carefully before installing the software. By installing the software "
            "you agree to be bound by the terms of this agreement.\\par\\par "
            "1. Grant of license. Qor Co., Ltd. grants you a non-exclusive license to use the software "
            "with the scanners of the Veltrano family.\\par "
            "2. Restrictions. You may not modify, rent or lease the software.\\par "
            "3. Limited warranty. The software is provided as is.\\par}";
        // CREATE_ALWAYS replaces the file of an earlier run. The share mode of 0 keeps others out,
        // so the handle must be closed before the page reads the file.
        HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        // One byte less than the array leaves out the terminating zero, which is not part of the
        // RTF text.
        WriteFile(h, rtf, sizeof(rtf) - 1, &n, nullptr);
        CloseHandle(h);
        list[0].SetLicense(L"https://update.example/license.rtf");
        list[0].SetLocalLicense(path);
        CLicenseDlg* p = new CLicenseDlg(&main);
        p->SetDownloadList(&list);
        p->Create(IDD_LICENSE_DIALOG, &main);
        pShown = p;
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
