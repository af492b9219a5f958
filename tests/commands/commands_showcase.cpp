// Shows the delete question over the list of documents, for the screenshot.
#include <windows.h>
#include <commctrl.h>
#include "CommandsHost.h"
#include "views/ViewsConfig.h"
#include <objidl.h>
#include <gdiplus.h>

using namespace cmdtest;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    INITCOMMONCONTROLSEX icc = { sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_WIN95_CLASSES };
    InitCommonControlsEx(&icc);
    OleInitialize(nullptr);
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&token, &in, nullptr);
    CmnSeamSetWinVer(10);
    g_Cfg = _NELOFW_CFG();
    {
        // The braces destroy the host and then the documents before GDI+ is shut down, as nothing
        // may use GDI+ after that. The host is declared second so that it goes first, while the
        // files it shows still exist.
        viewstest::CDocFolder docs;
        CCommandsHost host;
        host.SetWindowText(L"Veltrano Connect Application");
        const struct { int kind; const wchar_t* name; int pages; } kDocs[] = {
            { 0, L"見積書_2026", 2 }, { 1, L"receipt", 1 }, { 2, L"会議資料", 3 }, { 0, L"contract", 1 }, { 0, L"invoice_0412", 4 },
        };
        for (const auto& d : kDocs) host.m_pListCtrl->AddData(docs.Make(d.kind, d.name, d.pages), FALSE);
        host.m_pThumbnailView->ShowWindow(SW_HIDE);
        host.m_pListCtrl->SetWindowPos(nullptr, 0, 0, 760, 400, SWP_NOZORDER);
        RECT wr = { 0, 0, 760, 400 };
        // The 760 by 400 of the list is meant as client area. AdjustWindowRect adds the frame and
        // caption around it, so the list fills the window exactly.
        AdjustWindowRect(&wr, WS_OVERLAPPEDWINDOW, FALSE);
        host.SetWindowPos(nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top, SWP_NOZORDER);
        host.Select({ 1, 2 });
        host.m_pListCtrl->SetFocus();
        viewstest::Pump();
        // The real box from here on; the program is ended after the picture.
        CmnSeamMsgBoxTestMode(FALSE);
        // This call stays inside the box until somebody answers it, and the picture is taken
        // meanwhile.
        host.OnDeleteFile();
    }
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
