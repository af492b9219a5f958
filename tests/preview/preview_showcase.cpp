// Shows the preview with a five-page PDF made for the purpose, for the
// screenshots: the strip shown, or ("nostrip") hidden.
#include <windows.h>
#include <commctrl.h>
#include <turbojpeg.h>

#include "PreviewFixtures.h"
#include "common/CmnSeams.h"
#include "views/CDlgPreview.h"
#include "views/PreviewEditProcess.h"
#include "views/PreviewRes.h"
#include "views/ScrollPreview.h"

using namespace previewtest;

namespace {

// A page: white paper, a coloured heading band and grey lines of "text".
Bytes Page(int w, int h, COLORREF band, int seed)
{
    // The value 250 in all three channels makes the near-white paper, so only the band and the
    // text lines need painting.
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3, 250);
    auto fill = [&](int x0, int y0, int x1, int y1, COLORREF c) {
        // Clips at the right and bottom edges only, so x0 and y0 must not be negative.
        for (int y = y0; y < y1 && y < h; ++y)
            for (int x = x0; x < x1 && x < w; ++x) {
                unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                p[0] = GetRValue(c); p[1] = GetGValue(c); p[2] = GetBValue(c);
            }
    };
    fill(w / 12, h / 14, w - w / 12, h / 14 + h / 18, band);
    // The seed fixes the line lengths, so a page looks the same on every run; unsigned arithmetic
    // wraps without undefined behaviour.
    unsigned s = static_cast<unsigned>(seed) * 7919u + 13u;
    // The step h / 40 is 29 for a height of 1169; h must be at least 40, or y would not advance.
    for (int y = h / 14 + h / 10; y < h - h / 12; y += h / 40) {
        s = s * 1103515245u + 12345u;
        // For w = 827 the length is 413 to 687, so a line starting at 68 ends by 755, inside the
        // right margin at 759.
        int len = w / 2 + static_cast<int>((s >> 16) % static_cast<unsigned>(w / 3));
        fill(w / 12, y, w / 12 + len, y + h / 110 + 2, RGB(120, 120, 125));
    }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), w, w * 3, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0);
    tjDestroy(tj);
    // Copied before tjFree releases the buffer that TurboJPEG allocated.
    Bytes jpeg(out, out + size);
    tjFree(out);
    static const char kText[] = "Qor Veltrano Ro740";
    // The segment length counts its own two bytes but not the marker or the string's terminator: 2
    // + 18 = 20. The high byte is fixed at 0, so the text can have at most 253 characters.
    Bytes seg = {0xFF, 0xE1, 0, static_cast<unsigned char>(2 + sizeof(kText) - 1)};
    seg.insert(seg.end(), kText, kText + sizeof(kText) - 1);
    // Skips the 2-byte SOI, the first segment's 2-byte marker and its stated length; a length of
    // 16 puts the new segment at offset 20.
    jpeg.insert(jpeg.begin() + 4 + ((jpeg[4] << 8) | jpeg[5]), seg.begin(), seg.end());
    return jpeg;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR pszCmdLine, int)
{
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    RegisterPreviewClass();
    CmnSeamSetWinVer(10);
    const bool bNoStrip = wcsstr(pszCmdLine, L"nostrip") != nullptr;
    const bool bEditProgress = wcsstr(pszCmdLine, L"editprogress") != nullptr;
    if (bEditProgress) {
        // The dialog of a rotation of two pages, half done.
        CDlgPreviewEditProcess progress(nullptr);
        progress.m_nMode = 0;
        // The progress message is posted, so it waits in the queue until the dialog's message loop
        // takes it.
        progress.m_pfnStartJob = [](HWND hProgress) {
            ::PostMessageW(hProgress, WM_PRE_JOB_PROGRESS, 1, 2);
            return TRUE;
        };
        progress.DoModal();
        return 0;
    }
    std::wstring save = ScratchDir(L"shot_save"), thumbs = ScratchDir(L"shot_thumbs");
    const COLORREF bands[5] = {RGB(40, 90, 170), RGB(180, 60, 50), RGB(40, 140, 80), RGB(200, 140, 30),
                               RGB(110, 60, 150)};
    std::vector<Bytes> pages;
    for (int i = 0; i < 5; ++i) pages.push_back(Page(827, 1169, bands[i], i));
    // Declared outside the dialog's block because the dialog is given the address of doc.rec.
    Doc doc = MakeDocument(0, save, thumbs, L"見積書_2026", pages);
    {
        CDlgPreview dlg(&doc.rec);
        if (!dlg.Create(IDD_DLG_PREVIEW, CWnd::FromHandle(GetDesktopWindow()))) return 1;
        dlg.SetWindowPos(nullptr, 0, 0, 900, 700, SWP_NOZORDER);
        dlg.ShowWindow(SW_SHOW);
        dlg.m_pThumbView->SetFocus();
        Settle(&dlg);
        if (bNoStrip) {
            dlg.SendMessage(WM_COMMAND, ID_PRE_SIDEBAR);
        } else {
            // Page 2 shown, pages 2 and 3 selected.
            dlg.m_pThumbView->SetSelectedItem(1, TRUE);
            // Indexes count from 0, so 2 is page 3.
            dlg.m_pThumbView->m_arraySelectIndexs.Add(2);
            dlg.m_pThumbView->SetMultiSelectedItem();
        }
        Settle(&dlg);

        MSG msg;
        // Ends on WM_QUIT (0) and on an error (-1).
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (!AfxPreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    RemoveTree(save);
    RemoveTree(thumbs);
    return 0;
}
