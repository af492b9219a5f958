// Shows the file views with documents made for the purpose, for the
// screenshots: "list" (a missing document in red, the sort arrow) or
// "thumbs" (a selection and the name editor open).
#include <windows.h>
#include <commctrl.h>
#include "ViewsHost.h"
#include "views/ViewsConfig.h"
#include "../docfile/DocFixtures.h"
#include <objidl.h>
#include <gdiplus.h>

using namespace viewstest;

// Both views are built in one host and filled through the list. One view is then hidden, the other
// is sized and the host fitted around it. The window stays up for at most 30 seconds.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR pszCmdLine, int)
{
    INITCOMMONCONTROLSEX icc = { sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_WIN95_CLASSES };
    InitCommonControlsEx(&icc);
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&token, &in, nullptr);
    // The search is case-sensitive and matches anywhere in the command line; an empty line, like
    // other text without the word, gives the list picture.
    const bool bThumbs = wcsstr(pszCmdLine, L"thumbs") != nullptr;
    CmnSeamSetWinVer(10);
    g_Cfg = _NELOFW_CFG();
    g_Cfg.nSortKey = 1;
    g_Cfg.nSortOrder = 0;
    {
        // The inner block makes the host and its documents go before GdiplusShutdown, since GDI+
        // objects must not outlive it. The documents are declared first, so they are destroyed
        // after the host.
        CDocFolder docs;
        CViewsHost host(660, 580);
        host.SetWindowText(L"Veltrano Connect Application");
        const struct { int kind; const wchar_t* name; int pages, w, h; } kDocs[] = {
            { 0, L"見積書_2026", 2, 320, 448 }, { 1, L"receipt", 1, 448, 320 }, { 2, L"会議資料", 3, 320, 448 },
            { 0, L"contract", 1, 320, 448 }, { 1, L"photo", 1, 400, 300 }, { 0, L"invoice_0412", 4, 320, 448 },
        };
        for (const auto& d : kDocs) host.m_pList->AddData(docs.Make(d.kind, d.name, d.pages, d.w, d.h), FALSE);
        // One document whose file is gone: listed in red.
        QORNeloFile_File_Properties_struct gone = docs.Make(0, L"moved_away", 1);
        // The path in the struct stays filled in while the file itself goes, and this happens
        // before AddData sees the document.
        DeleteFileW(gone.strFilePath);
        host.m_pList->AddData(gone, FALSE);
        NMLISTVIEW nm = {};
        nm.iSubItem = 0;
        LRESULT r = 0;
        host.m_pList->OnColumnClick(&nm.hdr, &r);   // by name, descending as the settings had it
        host.m_pList->OnColumnClick(&nm.hdr, &r);   // and again: ascending

        RECT rc = { 0, 0, 0, 0 };
        if (bThumbs) {
            host.m_pList->ShowWindow(SW_HIDE);
            host.m_pThumb->GetWindowRect(&rc);
            // SWP_NOSIZE keeps the size, so the rectangle measured before the move still gives the
            // right width and height below.
            host.m_pThumb->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            host.m_pThumb->UpdateLayout(host.m_pList->GetItemCount());
            host.Select({ 1 }, 1);
            host.m_pThumb->SetFocus();
            host.m_pThumb->EditFileName(1);
            RECT wr = { 0, 0, rc.right - rc.left, rc.bottom - rc.top };
            // AdjustWindowRect turns a client rectangle into a window rectangle with negative left
            // and top, so the sizes must be taken as differences.
            AdjustWindowRect(&wr, WS_OVERLAPPEDWINDOW, FALSE);
            host.SetWindowPos(nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top, SWP_NOZORDER);
        } else {
            host.m_pThumb->ShowWindow(SW_HIDE);
            host.m_pList->SetWindowPos(nullptr, 0, 0, 760, 400, SWP_NOZORDER);
            host.Select({ 1 }, 1);
            host.m_pList->SetFocus();
            RECT wr = { 0, 0, 760, 400 };
            AdjustWindowRect(&wr, WS_OVERLAPPEDWINDOW, FALSE);
            host.SetWindowPos(nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top, SWP_NOZORDER);
        }
        host.Invalidate();
        DWORD end = GetTickCount() + 30000;
        // Closing the window ends the loop early, otherwise the time limit does.
        while (GetTickCount() < end && IsWindow(host.m_hWnd)) {
            Pump();
            Sleep(20);
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
