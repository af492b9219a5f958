// Save figures of the preview: page 100, then page 1, of a colour PDF is
// turned and saved through the whole save path (question, checks, save job
// behind its progress dialog, thumbnail, row), beside a flushed copy of the
// same file made in the same run. The jobs' 300-ms waits pass at once (the
// clock seam), so the figures are the work alone.
//
//   preview_save_bench <dir> <pages>
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>
#include <cstdio>
#include <string>
#include <vector>

#include "common/CmnSeams.h"
#include "common/QorNeloPipeline.h"
#include "docfile/QorNeloFile.h"
#include "filedb/QorNeloDb.h"
#include "views/CDlgPreview.h"
#include "views/PreviewRes.h"
#include "views/ViewsConfig.h"
#include "../BenchClock.h"
#include "PreviewFixtures.h"

namespace {

using previewtest::Bytes;
using previewtest::WriteBytes;

// A colour A4 page at 150 dpi with the maker's text this system writes.
Bytes ColourPage(int n)
{
    const int w = 1240, h = 1754;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    // Unsigned arithmetic wraps, so the page number alone fixes the noise: the same n gives the
    // same picture in every run.
    unsigned s = static_cast<unsigned>(n) * 2654435761u + 7u;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        s = s * 1103515245u + 12345u;
        // Takes bits 20 to 24, a value from 0 to 31, since the low bits of such a generator repeat
        // after short periods. Red then reaches at most 180 + 31 + 39 = 250, so no channel needs
        // clamping.
        int noise = static_cast<int>((s >> 20) & 31);
        rgb[i] = static_cast<unsigned char>(180 + noise + n % 40);
        rgb[i + 1] = static_cast<unsigned char>(150 + noise);
        rgb[i + 2] = static_cast<unsigned char>(120 + noise);
    }
    return previewtest::CompressJpeg(rgb, w, h, 85, true);
}

// Handles what is queued and returns as soon as the queue is empty; it doesn't wait for later
// messages. MFC gets each message first, so that its windows can pre-translate it.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!AfxPreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// CopyFileW may return with data still in the system cache. The copy is therefore reopened with
// write access, which FlushFileBuffers requires, and the flush is timed along with the copying.
double FlushedCopy(const std::wstring& from, const std::wstring& to)
{
    double t0 = Now();
    CopyFileW(from.c_str(), to.c_str(), FALSE);
    HANDLE h = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FlushFileBuffers(h);
    CloseHandle(h);
    return Now() - t0;
}

// Opens the preview, turns page nPage and saves; the time of the save.
double TurnAndSave(CQorNeloImage& doc, int nPage, int* pnResult)
{
    // The same doc serves several calls, so its page count is reset before a new dialog is built
    // on it.
    doc.m_nPages = 0;
    auto* pDlg = new CDlgPreview(&doc);
    // When the dialog can't be created the result is -1 and *pnResult stays as the caller set it.
    if (!pDlg->Create(IDD_DLG_PREVIEW, CWnd::FromHandle(GetDesktopWindow()))) {
        delete pDlg;
        return -1;
    }
    Pump();
    // The array counts from 0: page 100 is entry 99. nPage has to lie between 1 and the number of
    // entries.
    pDlg->m_arrayImageInfo[nPage - 1]->m_nRotation = 90;
    // The answer must be queued before SavePic, because the question comes up inside that call.
    CmnSeamMsgBoxPushAnswer(IDYES);
    // The clock starts after the dialog has opened and its messages are handled, so the opening
    // isn't part of the figure.
    double t0 = Now();
    int result = 0;
    pDlg->SavePic(&result);
    double t = Now() - t0;
    *pnResult = result;
    // SendMessage returns after the dialog has handled the message, so the object is deleted only
    // then; the last Pump clears what is still queued.
    pDlg->SendMessage(WM_USER + 1004);
    delete pDlg;
    Pump();
    return t;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: preview_save_bench <dir> <pages>\n");
        return 2;
    }
    const std::wstring dir = argv[1];
    const int pages = _wtoi(argv[2]);
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    // A dialog template that names its own window class can't be created until that class is
    // registered. Each name gets a copy of the system dialog class #32770, unless it is registered
    // already.
    for (LPCWSTR name : {L"DlgPreviewClass", L"DlgPreviewEditProcessClass", L"DlgInitProgressClass"}) {
        WNDCLASSW wc = {};
        HINSTANCE hInst = GetModuleHandleW(nullptr);
        if (!GetClassInfoW(hInst, name, &wc) && GetClassInfoW(nullptr, L"#32770", &wc)) {
            wc.hInstance = hInst;
            wc.lpszClassName = name;
            RegisterClassW(&wc);
        }
    }
    CmnSeamMsgBoxTestMode(TRUE);
    CmnSeamUseFakeClock(0, nullptr);
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring save = dir + L"\\save", thumbs = dir + L"\\thumbs", scan = dir + L"\\NELO20260101000000";
    CreateDirectoryW(save.c_str(), nullptr);
    CreateDirectoryW(thumbs.c_str(), nullptr);
    CreateDirectoryW(scan.c_str(), nullptr);
    wcsncpy(g_Cfg.szThumbFolder, thumbs.c_str(), 259);
    DeleteAllFileData();

    QORNeloFile_File_Properties_struct props;
    CString base((save + L"\\colour").c_str());
    Bytes page;
    for (int i = 0; i < pages; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"page_%04d.jpg", i + 1);
        // From the ninth page on, page keeps the eighth picture, so a long document costs eight
        // compressions and not one per page.
        if (i < 8) page = ColourPage(i);
        WriteBytes(scan + L"\\" + name, page);
        CQorNeloRawFile raw;
        raw.m_strFolder = scan.c_str();
        raw.m_strFileName = name;
        raw.m_nKind = 0;
        raw.m_nPageNo = i;
        raw.m_dwSize = static_cast<DWORD>(page.size());
        CreateNeloFile(1, &raw, &props, 160, 160, base, CString(thumbs.c_str()), 0, 0);
    }
    // The pages went in one by one with the same props and base; this call without a raw file ends
    // the document. The path and size are read from props after it.
    CreateNeloFile(1, nullptr, &props, 0, 0, base, CString(thumbs.c_str()), 1, 0);
    const std::wstring pdf = props.strFilePath.GetString();
    wprintf(L"colour PDF: %d pages, %.1f MB\n", pages, props.nFileSize / 1048576.0);

    CQorNeloImage doc;
    doc.m_nType = 0;
    QorCopyField(doc.m_szName, props.strFileName);
    QorCopyField(doc.m_szPath, props.strFilePath);
    QorCopyField(doc.m_szThumbPath, props.strThumbnailPath);
    doc.m_nSize = props.nFileSize;

    // With 250 pages this turns page 100, then page 1; with 40 pages it turns page 40, then page
    // 1.
    const int turn[2] = {pages >= 100 ? 100 : pages, 1};
    for (int nPage : turn) {
        // The copy is made anew before each save, so it measures the file in the state that save
        // starts from, including the earlier turn.
        double copy = FlushedCopy(pdf, dir + L"\\copy.pdf");
        int result = -1;
        double saved = TurnAndSave(doc, nPage, &result);
        // The ratio is save time over copy time: 300 ms against 200 ms prints 1.50. A copy time of
        // 0 prints 0.00 instead of dividing by it.
        wprintf(L"turn page %d: save %.0f ms (result %d), flushed copy %.0f ms, ratio %.2f (target at most 2)\n", nPage,
                saved, result, copy, copy > 0 ? saved / copy : 0.0);
    }
    DeleteFileW((dir + L"\\copy.pdf").c_str());
    return 0;
}
