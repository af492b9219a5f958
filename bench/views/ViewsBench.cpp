// Figures of the file views: filling both views with N documents whose
// thumbnails the document library made, then scrolling each view page by
// page to the end and back; paint time per screen, peak working set and GDI
// objects.
//
//   views_bench <dir> <count>
#include <windows.h>
#include <psapi.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "ViewsHost.h"
#include "views/ThumbCache.h"
#include "views/ViewsConfig.h"
#include "../../tests/docfile/DocFixtures.h"
#include "../BenchClock.h"

using namespace viewstest;

namespace {
// Builds a set of test documents, loads them into the list view and the thumbnail view, and times
// filling and scrolling. Thumbnail files are made first and kept in the given folder, so a later
// run with the same folder reuses them. The views are then measured one at a time, with the other
// hidden, and the scroll lambda hands its paint times to Summary. Times are in milliseconds, and
// the GDI count taken before the host window exists is the baseline for the later one.
struct Stats { double median, worst; size_t screens; };
// Takes the vector by value, so sorting leaves the caller's order alone. With an even count the
// median is the upper of the two middle values: for 4 times it is the third smallest.
Stats Summary(std::vector<double> v)
{
    Stats s = { 0, 0, v.size() };
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.worst = v.back();
    return s;
}

DWORD GdiObjects() { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }
SIZE_T WorkingSet()
{
    PROCESS_MEMORY_COUNTERS pmc = { sizeof(pmc) };
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    return pmc.WorkingSetSize;
}
// Covers the whole life of the process, including the making of thumbnails and the filling, not
// just the scrolling.
SIZE_T PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS pmc = { sizeof(pmc) };
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    return pmc.PeakWorkingSetSize;
}
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: views_bench <dir> <count>\n");
        return 2;
    }
    const std::wstring dir = argv[1];
    const int count = _wtoi(argv[2]);
    INITCOMMONCONTROLSEX icc = { sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_WIN95_CLASSES };
    InitCommonControlsEx(&icc);
    CmnSeamSetWinVer(10);
    g_Cfg = _NELOFW_CFG();

    // Thumbnails made by the document library from 50 page pictures, one file per document.
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring src = dir + L"\\src", thumbs = dir + L"\\thumbs";
    CreateDirectoryW(src.c_str(), nullptr);
    CreateDirectoryW(thumbs.c_str(), nullptr);
    double t0 = Now();
    std::vector<std::wstring> made;
    for (int i = 0; i < 50; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"\\page_%02d.jpg", i);
        std::wstring page = src + name, thumb = thumbs + name;
        // Only missing thumbnails are made, so the time printed below is much shorter when the
        // folder is already filled.
        if (GetFileAttributesW(thumb.c_str()) == INVALID_FILE_ATTRIBUTES) {
            // The width grows by 8 pixels a page, from 1240 to 1632, so the pictures differ in
            // shape.
            doctest::WriteBytes(page, doctest::MakeJpeg(1240 + 8 * i, 1754, false, true));
            CreateThumbnail(page.c_str(), thumb.c_str(), 200, 200);
        }
        made.push_back(thumb);
    }
    std::vector<QORNeloFile_File_Properties_struct> docs;
    for (int i = 0; i < count; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"\\t%05d.jpg", i);
        std::wstring thumb = thumbs + name;
        // Each document gets a thumbnail file of its own, though only 50 different pictures exist:
        // document 73 gets a copy of picture 23.
        if (GetFileAttributesW(thumb.c_str()) == INVALID_FILE_ATTRIBUTES) CopyFileW(made[i % 50].c_str(), thumb.c_str(), FALSE);
        wchar_t doc[64];
        swprintf(doc, 64, L"scan_%05d.pdf", i);
        docs.push_back(FakeProps(doc, i % 3, 100000 + i, 1 + i % 7, 1700000000 + i, thumb));
    }
    wprintf(L"documents: %d (thumbnails ready in %.0f ms)\n", count, Now() - t0);

    const DWORD gdiStart = GdiObjects();
    CViewsHost host(660, 580);
    host.m_pThumb->ShowWindow(SW_HIDE);
    {
        double r0 = Now();
        for (int i = 0; i < 200 && i < count; ++i) {
            CQorNeloImage img;
            QorFillImage(&img, docs[i]);
        }
        // Milliseconds times 1000 give microseconds: 50 ms for 200 documents prints 250.0.
        wprintf(L"record building: %.1f us per document\n", (Now() - r0) * 1000.0 / std::min(200, count));
    }
    // The filler adds with the list's drawing held back, as a rebuild does.
    double f0 = Now();
    host.m_pList->SendMessage(WM_SETREDRAW, FALSE);
    for (const auto& d : docs) host.m_pList->AddData(d, FALSE);
    host.m_pList->SendMessage(WM_SETREDRAW, TRUE);
    // The thumbnail view is laid out once with the final item count, and that one layout is part
    // of the fill time.
    host.m_pThumb->UpdateLayout(host.m_pList->GetItemCount());
    const double fill = Now() - f0;
    wprintf(L"fill (drawing held back): %.0f ms (%.1f us per document)\n", fill, fill * 1000.0 / count);
    {
        // The same for 100 more into the drawn list, for comparison.
        double v0 = Now();
        for (int i = 0; i < 100 && i < count; ++i) {
            // Other documents of the same look: the list holds each document once.
            QORNeloFile_File_Properties_struct more = docs[i];
            more.strFilePath += L".more";
            host.m_pList->AddData(more, FALSE);
        }
        wprintf(L"fill into the drawn list: %.1f us per document\n", (Now() - v0) * 1000.0 / std::min(100, count));
        // Uses the same bound as the loop above, taking as many items off the end as were added,
        // so that scrolling starts from the original number.
        for (int i = 0; i < 100 && i < count; ++i) host.m_pList->DeleteItem(host.m_pList->GetItemCount() - 1);
    }

    // Pages down to the end and then back up, timing each step. Both directions go into one
    // summary, so the screens at either end are counted in both passes.
    auto scroll = [&](CWnd* pWnd, bool list) {
        std::vector<double> times;
        for (int pass = 0; pass < 2; ++pass) {
            // The bound stops the loop if the scroll position never reaches the end.
            for (int guard = 0; guard < 100000; ++guard) {
                SCROLLINFO si = { sizeof(si), SIF_ALL };
                GetScrollInfo(pWnd->m_hWnd, SB_VERT, &si);
                // The last reachable position is nMax - nPage + 1: with nMax 99 and nPage 10 it is
                // 90, and 90 + 10 > 99 holds. This is read before the scroll message, so one more
                // paint is timed at the end before the loop stops.
                bool atEnd = pass == 0 ? si.nPos + (int)si.nPage > si.nMax : si.nPos <= si.nMin;
                double s = Now();
                pWnd->SendMessage(WM_VSCROLL, pass == 0 ? SB_PAGEDOWN : SB_PAGEUP);
                // Marks the whole client area for repainting, so a full screen is painted even
                // when the position did not move. UpdateWindow then sends WM_PAINT at once, which
                // brings the painting inside the timed span.
                pWnd->Invalidate(FALSE);
                pWnd->UpdateWindow();
                times.push_back(Now() - s);
                if (atEnd) break;
            }
        }
        (void)list;
        return Summary(times);
    };

    // A hidden window gets no WM_PAINT, so the view to be measured must be shown. Pump comes
    // before the timing so that work left over from the switch is not charged to the first screen.
    host.m_pThumb->ShowWindow(SW_SHOW);
    host.m_pList->ShowWindow(SW_HIDE);
    Pump();
    // The counter runs on from earlier work, so only the difference belongs to this scroll.
    int decodes0 = host.m_pThumb->m_nDecodeCount;
    Stats thumbs1 = scroll(host.m_pThumb, false);
    wprintf(L"thumbnail view: %zu screens, paint per screen median %.1f ms, worst %.1f ms, %d decodes\n",
            thumbs1.screens, thumbs1.median, thumbs1.worst, host.m_pThumb->m_nDecodeCount - decodes0);
    wprintf(L"thumbnail view: cached pictures %zu, GDI objects %lu (at start %lu)\n", QorThumbCacheCount(),
            GdiObjects(), gdiStart);

    host.m_pThumb->ShowWindow(SW_HIDE);
    host.m_pList->ShowWindow(SW_SHOW);
    Pump();
    Stats list1 = scroll(host.m_pList, true);
    wprintf(L"list view: %zu screens, paint per screen median %.1f ms, worst %.1f ms\n", list1.screens, list1.median,
            list1.worst);
    wprintf(L"working set %.1f MB, peak %.1f MB, GDI objects %lu\n", WorkingSet() / 1048576.0,
            PeakWorkingSet() / 1048576.0, GdiObjects());
    return 0;
}
