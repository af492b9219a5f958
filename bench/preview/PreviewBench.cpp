// Figures of the preview on a 200-page PDF: the time from the open call to
// the first page drawn, strip pages per second while the strip is scrolled
// through every page, the lateness of a 10-ms heartbeat posted from another
// thread (the user-interface stall), and private memory and GDI objects
// after the first screen and after all pages.
//
//   preview_bench colour|bilevel <dir> <pages>
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <objidl.h>
#include <gdiplus.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "common/CmnSeams.h"
#include "common/QorNeloPipeline.h"
#include "docfile/QorNeloFile.h"
#include "filedb/QorNeloDb.h"
#include "views/CDlgPreview.h"
#include "views/PageView.h"
#include "views/PreviewRes.h"
#include "views/ScrollPreview.h"
#include "views/ThumbnailButton.h"
#include "../BenchClock.h"
#include "PreviewFixtures.h"

namespace {

using previewtest::Bytes;
using previewtest::WriteBytes;

// A colour A4 page at 300 dpi: a tinted smooth background with text-like
// detail, about 1 MB.
Bytes ColourPage(int n)
{
    const int w = 2480, h = 3508;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    unsigned s = static_cast<unsigned>(n) * 2654435761u + 7u;
    for (int y = 0; y < h; ++y) {
        // Rows of 18 pixels in groups of three, the first of each left blank: y = 324 gives 18 % 3
        // = 0, blank; y = 342 gives 19 % 3 = 1, text. The top and bottom 300 pixels stay empty.
        bool textRow = (y / 18) % 3 != 0 && y > 300 && y < h - 300;
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            s = s * 1103515245u + 12345u;
            int noise = static_cast<int>((s >> 20) & 15);
            int base = 225 + noise;
            // Ink falls on four of every seven cells, each 9 pixels wide, and n shifts the pattern
            // from page to page. For x = 207, y = 342, n = 0: (23 + 19) % 7 = 0, so the pixel is
            // ink.
            bool ink = textRow && x > 200 && x < w - 200 && ((x / 9 + y / 18 + n) % 7) < 4;
            if (ink) base = 40 + noise * 2;
            // Clamping is needed here: with noise 15 the paper is 240, and page 7 adds 259 % 20 =
            // 19, which makes 259 and would wrap to 3 in a byte.
            p[0] = static_cast<unsigned char>(std::min(255, base + (n * 37) % 20));
            p[1] = static_cast<unsigned char>(std::min(255, base - (n * 11) % 15));
            p[2] = static_cast<unsigned char>(std::min(255, base - 10));
        }
    }
    return previewtest::CompressJpeg(rgb, w, h, 75, true);
}

// A bilevel A4 page at 300 dpi as a CCITT G4 TIFF through GDI+; empty when
// the encoder is not there.
Bytes BilevelPage(int n, const std::wstring& path)
{
    const int w = 2480, h = 3508;
    Gdiplus::Bitmap bmp(w, h, PixelFormat1bppIndexed);
    Gdiplus::Rect all(0, 0, w, h);
    Gdiplus::BitmapData data;
    // Locking gives direct access to the rows; drawing 8.7 million pixels by single GDI+ calls
    // would take far longer.
    if (bmp.LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat1bppIndexed, &data) != Gdiplus::Ok) return Bytes();
    for (int y = 0; y < h; ++y) {
        // The step between rows is Stride, not w / 8: rows are padded to four bytes, so 310 bytes
        // of pixels take 312. The signed type also keeps a negative stride correct.
        unsigned char* row = static_cast<unsigned char*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
        bool textRow = (y / 18) % 3 != 0 && y > 300 && y < h - 300;
        for (int x = 0; x < w; ++x) {
            bool ink = textRow && x > 200 && x < w - 200 && ((x / 9 + y / 18 + n) % 7) < 4;
            // In the default one-bit palette 1 is white, so paper sets the bit and ink clears it.
            // The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x80 >> 2 = 0x20.
            if (!ink) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            else row[x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
        }
    }
    // The bitmap has to be unlocked before Save can use it.
    bmp.UnlockBits(&data);
    UINT num = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&num, &size);
    // The size is in bytes and larger than num structures, because the strings they point to lie
    // in the same block. buf must therefore live as long as codecs is read.
    std::vector<unsigned char> buf(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
    Gdiplus::GetImageEncoders(num, size, codecs);
    CLSID clsid = {};
    bool found = false;
    for (UINT i = 0; i < num; ++i) {
        if (wcscmp(codecs[i].MimeType, L"image/tiff") == 0) { clsid = codecs[i].Clsid; found = true; }
    }
    // Empty bytes are the failure signal: the caller reports the missing encoder and stops.
    if (!found) return Bytes();
    Gdiplus::EncoderParameters params;
    params.Count = 1;
    // The parameter below holds only a pointer to this variable, so it must stay in scope until
    // Save returns.
    ULONG compression = Gdiplus::EncoderValueCompressionCCITT4;
    params.Parameter[0].Guid = Gdiplus::EncoderCompression;
    params.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    params.Parameter[0].NumberOfValues = 1;
    params.Parameter[0].Value = &compression;
    if (bmp.Save(path.c_str(), &clsid, &params) != Gdiplus::Ok) return Bytes();
    // The saved file stays where it is, as the page that goes into the document. It is read back
    // so that the caller can count its bytes and tell success from failure.
    HANDLE hf = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    Bytes out(GetFileSize(hf, nullptr));
    DWORD got = 0;
    ReadFile(hf, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    CloseHandle(hf);
    return out;
}

// The heartbeat: another thread posts its send time every 10 ms; the
// user-interface thread records how late each one is handled.
std::atomic<bool> g_beating{false};
// Filled by BeatProc on the thread that owns the window and never touched by Beater, so it needs
// no lock.
std::vector<double> g_late;
HWND g_hBeat = nullptr;
const UINT WM_BEAT = WM_APP + 1;

LRESULT CALLBACK BeatProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_BEAT) {
        double sent = 0;
        // The WPARAM carries the bits of the double, not a converted number. In a 64-bit build
        // both are 8 bytes, so the send time arrives exactly.
        memcpy(&sent, &w, sizeof(sent) < sizeof(w) ? sizeof(sent) : sizeof(w));
        g_late.push_back(Now() - sent);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// Posting doesn't wait for the receiver, so beats go on while the user-interface thread is busy.
// After a stall of 100 ms about ten are waiting, and they are handled roughly 100, 90, 80 ms late
// and so on.
DWORD WINAPI Beater(LPVOID)
{
    while (g_beating) {
        double t = Now();
        WPARAM w = 0;
        memcpy(&w, &t, sizeof(t));
        PostMessageW(g_hBeat, WM_BEAT, w, 0);
        Sleep(10);
    }
    return 0;
}

// The slowest handled messages, to see what holds the user-interface thread.
struct Slow { double ms; UINT message; wchar_t cls[32]; };
std::vector<Slow> g_slow;

// Times the whole handling of one message, pre-translation included, and keeps those above 30 ms.
// The class name is asked for afterwards; if the window is gone by then, cls stays empty.
void Dispatch(MSG& msg)
{
    double t = Now();
    if (!AfxPreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    double d = Now() - t;
    if (d > 30) {
        Slow s = {d, msg.message, {}};
        GetClassNameW(msg.hwnd, s.cls, 32);
        g_slow.push_back(s);
    }
}

// Returns only when the preview has settled: no message queued, no loader running and nothing left
// to paint. Each caller can thus measure a finished state.
void Pump(CDlgPreview* pDlg)
{
    for (;;) {
        MSG msg;
        bool any = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            Dispatch(msg);
        }
        // Asked after the queue has been drained, since handling a message may have started the
        // loader.
        bool loading = pDlg->m_pThumbView->IsLoaderRunning();
        if (!any && !loading) {
            double t = Now();
            // Paints at once whatever is still invalid. Painting can itself post messages or start
            // a load, so both conditions are tested again before returning.
            RedrawWindow(pDlg->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            if (Now() - t > 30) g_slow.push_back({Now() - t, WM_PAINT, L"(paint)"});
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && !pDlg->m_pThumbView->IsLoaderRunning()) return;
        }
        // Sleeps until a message comes or 2 ms pass. Without it the loop would spin at full load
        // while the loader works and so distort its time.
        if (!any) MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    }
}

// Private (committed) memory; GDI objects as the system counts them, and,
// since Wine does not count them, the strip's own: a memory DC and a bitmap
// per button that holds a picture.
struct Usage { double privateMb, peakMb; DWORD gdi; int stripObjects; };
// The current and peak figures are the commit charge of the whole process. The peak thus also
// covers the making of the document before the preview opened.
Usage Measure(CScrollPreview* pStrip)
{
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    int held = 0;
    for (INT_PTR i = 0; i < pStrip->m_arrButtons.GetCount(); ++i) {
        if (pStrip->m_arrButtons[i]->HasBitmap()) held += 2;
    }
    return {pmc.PagefileUsage / 1048576.0, pmc.PeakPagefileUsage / 1048576.0,
            GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), held};
}

// The preview's dialog template can't be created before its window class exists, so the class is
// registered as a copy of the system dialog class #32770, once.
void RegisterPreviewClass()
{
    WNDCLASSW wc = {};
    HINSTANCE hInst = GetModuleHandleW(nullptr);
    if (!GetClassInfoW(hInst, L"DlgPreviewClass", &wc) && GetClassInfoW(nullptr, L"#32770", &wc)) {
        wc.hInstance = hInst;
        wc.lpszClassName = L"DlgPreviewClass";
        RegisterClassW(&wc);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        fwprintf(stderr, L"usage: preview_bench colour|bilevel <dir> <pages>\n");
        return 2;
    }
    // Any first argument other than "bilevel" selects the colour document.
    const bool bilevel = wcscmp(argv[1], L"bilevel") == 0;
    const std::wstring dir = argv[2];
    const int pages = _wtoi(argv[3]);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    RegisterPreviewClass();
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput in;
    // GDI+ has to be running before BilevelPage makes its bitmap and until the dialog is gone,
    // hence the shutdown at the very end.
    Gdiplus::GdiplusStartup(&token, &in, nullptr);
    CmnSeamMsgBoxTestMode(TRUE);
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring save = dir + L"\\save", thumbs = dir + L"\\thumbs", scan = dir + L"\\NELO20260101000000";
    CreateDirectoryW(save.c_str(), nullptr);
    CreateDirectoryW(thumbs.c_str(), nullptr);
    CreateDirectoryW(scan.c_str(), nullptr);
    DeleteAllFileData();

    // The document, through the library as a scan makes it.
    QORNeloFile_File_Properties_struct props;
    CString base((save + (bilevel ? L"\\bilevel" : L"\\colour")).c_str());
    long long bytes = 0;
    Bytes colour;
    for (int i = 0; i < pages; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"page_%04d%ls", i + 1, bilevel ? L".tiff" : L".jpg");
        std::wstring path = scan + L"\\" + name;
        Bytes page;
        if (bilevel) {
            page = BilevelPage(i, path);
            if (page.empty()) {
                wprintf(L"bilevel: the TIFF encoder of GDI+ is not available here\n");
                return 1;
            }
        } else {
            // For i = 8 and above, colour keeps the last picture made, so the costly 300-dpi
            // compression runs at most eight times.
            if (i < 8) colour = ColourPage(i);   // eight distinct pages, repeated
            page = colour;
            WriteBytes(path, page);
        }
        bytes += static_cast<long long>(page.size());
        CQorNeloRawFile raw;
        raw.m_strFolder = scan.c_str();
        raw.m_strFileName = name;
        raw.m_nKind = 0;
        raw.m_nPageNo = i;
        raw.m_dwSize = static_cast<DWORD>(page.size());
        CreateNeloFile(1, &raw, &props, 160, 160, base, CString(thumbs.c_str()), 0, 0);
    }
    // The call without a raw file ends the document; the size printed next and the path used for
    // the preview come from props after it.
    CreateNeloFile(1, nullptr, &props, 0, 0, base, CString(thumbs.c_str()), 1, 0);
    wprintf(L"%ls: %d pages, %.2f MB per page, PDF %.1f MB\n", bilevel ? L"bilevel" : L"colour", pages,
            bytes / 1048576.0 / pages, props.nFileSize / 1048576.0);

    CQorNeloImage doc;
    doc.m_nType = 0;
    QorCopyField(doc.m_szName, props.strFileName);
    QorCopyField(doc.m_szPath, props.strFilePath);
    doc.m_nSize = props.nFileSize;

    // The library's own time for page 1, apart.
    CString picture;
    double g0 = Now();
    GetFileForPreview(props.strFilePath, 1, 0, &picture, nullptr);
    double gffp = Now() - g0;
    // The call left a picture file behind, which is removed outside the timed span.
    DeleteFileW(picture);

    WNDCLASSW wc = {};
    wc.lpfnWndProc = BeatProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PreviewBenchBeat";
    RegisterClassW(&wc);
    // A message-only window is never shown. It belongs to this thread, so the beats are handled by
    // the same Pump as the preview's messages and feel the same stalls. It must exist before
    // Beater posts to it.
    g_hBeat = CreateWindowW(L"PreviewBenchBeat", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    // Room for 100000 beats, about 1000 s at one every 10 ms, so the vector doesn't reallocate
    // during the measurement.
    g_late.reserve(100000);
    // Set before the thread starts; otherwise its loop could find false and end at once.
    g_beating = true;
    HANDLE hBeater = CreateThread(nullptr, 0, Beater, nullptr, 0, nullptr);

    double t0 = Now();
    auto* pDlg = new CDlgPreview(&doc);
    if (!pDlg->Create(IDD_DLG_PREVIEW, CWnd::FromHandle(GetDesktopWindow()))) {
        wprintf(L"the preview did not open\n");
        return 1;
    }
    pDlg->SetWindowPos(nullptr, 0, 0, 900, 700, SWP_NOZORDER);
    pDlg->ShowWindow(SW_SHOW);
    // Forces the painting to happen now. Left to the message loop, it would come after the clock
    // is read and the first page would be missing from the time.
    RedrawWindow(pDlg->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    double tFirst = Now() - t0;

    Pump(pDlg);
    Usage first = Measure(pDlg->m_pThumbView);

    // Through every page of the strip, one screen at a time.
    CScrollPreview* pStrip = pDlg->m_pThumbView;
    CRect rc;
    pStrip->GetClientRect(&rc);
    const int row = pStrip->GetRowHeight();
    int loadsBefore = pStrip->m_nLoadsStarted;
    // Beats are appended in order of handling, so this count later splits g_late into the opening
    // part and the scrolling part.
    const size_t openBeats = g_late.size();
    double s0 = Now();
    // Steps by the height of the visible strip. With 200 pages, rows of 150 pixels and a height of
    // 600 it runs from 0 to 30000 in 51 steps, the end position included.
    for (int y = 0; y <= pages * row; y += rc.Height()) {
        double t = Now();
        pStrip->ScrollStripTo(y);
        if (Now() - t > 30) g_slow.push_back({Now() - t, 0, L"(scroll)"});
        // Waits for the loads of this screen before the next step, so the strip can't scroll past
        // pages that are still unloaded.
        Pump(pDlg);
    }
    double scroll = Now() - s0;
    int loaded = 0;
    for (INT_PTR i = 0; i < pStrip->m_arrButtons.GetCount(); ++i) {
        if (pStrip->m_arrButtons[i]->m_bLoaded) ++loaded;
    }
    Usage all = Measure(pStrip);

    // The order matters: clear the flag, wait for the thread to end, then pump once more so that
    // beats already posted are counted before the figures are made.
    g_beating = false;
    WaitForSingleObject(hBeater, INFINITE);
    CloseHandle(hBeater);
    Pump(pDlg);
    // Takes the vector by value because sorting would destroy the order the split relies on. With
    // 250 beats the 99th percentile is entry 250 * 99 / 100 = 247; the min keeps the index inside
    // the list.
    auto figures = [](std::vector<double> late, double* pMax, double* p99) {
        std::sort(late.begin(), late.end());
        *pMax = late.empty() ? 0 : late.back();
        *p99 = late.empty() ? 0 : late[std::min(late.size() - 1, late.size() * 99 / 100)];
    };
    double maxLate = 0, p99 = 0, maxOpen = 0, p99Open = 0, maxScroll = 0, p99Scroll = 0;
    figures(g_late, &maxLate, &p99);
    figures(std::vector<double>(g_late.begin(), g_late.begin() + static_cast<long>(openBeats)), &maxOpen, &p99Open);
    figures(std::vector<double>(g_late.begin() + static_cast<long>(openBeats), g_late.end()), &maxScroll, &p99Scroll);

    wprintf(L"open to first page drawn: %.0f ms (GetFileForPreview of page 1 alone: %.0f ms)\n", tFirst, gffp);
    wprintf(L"strip: %d of %d pages loaded in %.0f ms: %.1f pages/s (%d loader runs)\n", loaded, pages, scroll,
            loaded * 1000.0 / scroll, pStrip->m_nLoadsStarted - loadsBefore);
    wprintf(L"heartbeat lateness over %zu beats: max %.1f ms, 99th percentile %.1f ms\n", g_late.size(), maxLate, p99);
    wprintf(L"  during the open (%zu beats): max %.1f ms; while the strip scrolls and loads (%zu beats): max %.1f ms, "
            L"99th percentile %.1f ms\n", openBeats, maxOpen, g_late.size() - openBeats, maxScroll, p99Scroll);
    // The percentage is growth against the first screen: from 80 MB to 84 MB prints +5.0 %.
    wprintf(L"private memory: first screen %.1f MB, after all pages %.1f MB (%+.1f %%); peak %.1f MB\n",
            first.privateMb, all.privateMb, (all.privateMb - first.privateMb) * 100.0 / first.privateMb, all.peakMb);
    wprintf(L"GDI objects (system count): first screen %lu, after all pages %lu\n", first.gdi, all.gdi);
    wprintf(L"GDI objects of the strip's pictures: first screen %d, after all pages %d\n", first.stripObjects,
            all.stripObjects);

    // Longest first, so the eight lines printed are the worst ones. Entries with message 0 are
    // scroll steps timed directly.
    std::sort(g_slow.begin(), g_slow.end(), [](const Slow& a, const Slow& b) { return a.ms > b.ms; });
    for (size_t i = 0; i < g_slow.size() && i < 8; ++i) {
        wprintf(L"  slow: %.0f ms, message 0x%04x to %ls\n", g_slow[i].ms, g_slow[i].message, g_slow[i].cls);
    }
    pDlg->SendMessage(WM_USER + 1004);
    delete pDlg;
    // The window goes after the beating thread has ended, so nothing is posted to a destroyed
    // window; a window can only be destroyed by the thread that created it.
    DestroyWindow(g_hBeat);
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
