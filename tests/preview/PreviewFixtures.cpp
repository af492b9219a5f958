/*
 * Makes test pages as JPEG and TIFF bytes, stores them as documents and operates the preview
 * window on them. The JPEG builders fill an RGB buffer and pass it to one compressor; finished
 * pages go through the application's own CreateNeloFile, whose results become the record the
 * preview shows. The window classes must be registered before a dialog that uses them is created.
 * Simulated keys and clicks are posted and then processed until the queue and the thumbnail loader
 * are idle, so a test can check the state right afterwards. Results are read back as the centre
 * colour of a picture and compared with a tolerance, because JPEG is lossy.
 */
#include "PreviewFixtures.h"

#include <shellapi.h>
#include <turbojpeg.h>
#include <cstdlib>
#include <cstring>

#include "common/QorNeloPipeline.h"
#include "docfile/QorNeloFile.h"
#include "framework/FrameworkWin.h"
#include "views/CDlgPreview.h"
#include "views/ScrollPreview.h"

namespace previewtest {

const COLORREF kPageColours[5] = {RGB(220, 30, 30), RGB(30, 200, 30), RGB(30, 30, 220), RGB(230, 220, 30),
                                  RGB(200, 30, 200)};

// With a null output pointer the library allocates the buffer itself, so it must be released with
// tjFree after copying. makerText adds an application segment with a maker name to the finished
// stream.
Bytes CompressJpeg(const std::vector<unsigned char>& rgb, int w, int h, int quality, bool makerText)
{
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), w, w * 3, h, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0);
    tjDestroy(tj);
    Bytes jpeg(out, out + size);
    tjFree(out);
    if (makerText) {
        static const char kText[] = "Qor Veltrano Ro740";
        size_t len = sizeof(kText) - 1;
        // The length field counts its own two bytes: 18 characters give 20. Its high byte is fixed
        // at 0, so the text may have at most 253 bytes.
        Bytes seg = {0xFF, 0xE1, 0, static_cast<unsigned char>(2 + len)};
        seg.insert(seg.end(), kText, kText + len);
        // The start marker and the APP0 marker take 4 bytes, and the length at bytes 4 and 5
        // covers the rest. The usual JFIF length of 16 gives 20, so the new segment goes directly
        // behind APP0 and JFIF stays first.
        size_t app0End = 4 + ((jpeg[4] << 8) | jpeg[5]);
        jpeg.insert(jpeg.begin() + static_cast<long>(app0End), seg.begin(), seg.end());
    }
    return jpeg;
}

Bytes SolidJpeg(int w, int h, COLORREF c, bool makerText, int quality)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = GetRValue(c);
        rgb[i + 1] = GetGValue(c);
        rgb[i + 2] = GetBValue(c);
    }
    return CompressJpeg(rgb, w, h, quality, makerText);
}

// Red and green on top, blue and yellow below: each corner has its own colour, so a turned or
// mirrored page can be told from the original.
Bytes QuadrantJpeg(int w, int h)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            COLORREF c = y < h / 2 ? (x < w / 2 ? RGB(255, 0, 0) : RGB(0, 255, 0))
                                   : (x < w / 2 ? RGB(0, 0, 255) : RGB(255, 255, 0));
            unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = GetRValue(c);
            p[1] = GetGValue(c);
            p[2] = GetBValue(c);
        }
    }
    return CompressJpeg(rgb, w, h, 95, true);
}

// Detail that compresses poorly, from a simple generator that gives the same picture for the same
// seed. The same offset of -32 to 31 is added to all three channels, so the tint survives, and the
// result is clamped to 0 to 255.
Bytes NoiseJpeg(int w, int h, COLORREF tint, unsigned seed)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    unsigned s = seed * 2654435761u + 1;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        s = s * 1103515245u + 12345u;
        int n = static_cast<int>((s >> 16) & 63) - 32;
        rgb[i] = static_cast<unsigned char>(std::min(255, std::max(0, GetRValue(tint) + n)));
        rgb[i + 1] = static_cast<unsigned char>(std::min(255, std::max(0, GetGValue(tint) + n)));
        rgb[i + 2] = static_cast<unsigned char>(std::min(255, std::max(0, GetBValue(tint) + n)));
    }
    return CompressJpeg(rgb, w, h, 90, true);
}

// Replaces an existing file. A write that stores fewer bytes than asked also returns false.
bool WriteBytes(const std::wstring& path, const Bytes& data)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD put = 0;
    BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
    CloseHandle(h);
    return ok && put == data.size();
}

namespace {

// Packs text made of 0 and 1 into bytes, highest bit first, across calls. used starts at 8, as if
// a byte were full, so the first bit appends one. Unused low bits of the last byte stay 0; "001"
// alone gives 0x20.
struct BitWriter {
    Bytes out;
    int used = 8;
    void Put(const char* bits)
    {
        for (; *bits; ++bits) {
            if (used == 8) {
                out.push_back(0);
                used = 0;
            }
            if (*bits == '1') out.back() |= static_cast<unsigned char>(0x80 >> used);
            ++used;
        }
    }
};

void Le16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

void Le32(Bytes& b, unsigned v)
{
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}

} // namespace

Bytes BilevelTiff(int h)
{
    // Two-dimensional coding against the line above (white above the first):
    // a line like the one above is V0 for each of its changes; the first
    // black line and the first white line after the band are horizontal
    // runs of 0 and 64 pixels.
    const int w = 64;
    BitWriter bits;
    const int top = h / 4, bottom = h - h / 4;
    for (int y = 0; y < h; ++y) {
        bool black = y >= top && y < bottom;
        if (y == top) {
            bits.Put("001" "00110101" "0000001111" "0000110111");   // H, white 0, black 64 (64 + 0)
        } else if (y == bottom) {
            bits.Put("001" "11011" "00110101" "0000110111");        // H, white 64 (64 + 0), black 0
        } else {
            // A repeated black line changes at its first pixel and at the line end, so it needs
            // two codes; a white one has only the end.
            bits.Put(black ? "11" : "1");
        }
    }
    bits.Put("000000000001" "000000000001");   // end of the strip
    const Bytes& strip = bits.out;

    Bytes t = {'I', 'I', 42, 0};
    const unsigned ifd = 8;
    Le32(t, ifd);
    struct Entry { unsigned tag, type, count, value; };
    const unsigned nEntries = 12;
    // The directory has a 2-byte count, 12 entries of 12 bytes and a 4-byte link, so from offset 8
    // the resolution lies at 158 and the strip at 166. Adding an entry means raising nEntries, on
    // which both offsets depend.
    const unsigned rational = ifd + 2 + 12 * nEntries + 4;
    const unsigned stripAt = rational + 8;
    // TIFF wants the entries in ascending order of their tags. Both resolution tags point to the
    // same fraction.
    const Entry entries[nEntries] = {
        {256, 4, 1, static_cast<unsigned>(w)}, {257, 4, 1, static_cast<unsigned>(h)}, {258, 3, 1, 1}, {259, 3, 1, 4},
        {262, 3, 1, 0}, {266, 3, 1, 1}, {273, 4, 1, stripAt}, {277, 3, 1, 1}, {278, 4, 1, static_cast<unsigned>(h)},
        {279, 4, 1, static_cast<unsigned>(strip.size())}, {282, 5, 1, rational}, {283, 5, 1, rational},
    };
    Le16(t, nEntries);
    for (const Entry& e : entries) {
        Le16(t, e.tag);
        Le16(t, e.type);
        Le32(t, e.count);
        if (e.type == 3) {
            Le16(t, e.value);
            Le16(t, 0);
        } else {
            Le32(t, e.value);
        }
    }
    // The link of 0 ends the list of directories. The fraction 300 / 1 and then the strip must
    // follow in this order to land on the offsets computed above.
    Le32(t, 0);
    Le32(t, 300);
    Le32(t, 1);
    t.insert(t.end(), strip.begin(), strip.end());
    return t;
}

// The process id keeps parallel runs apart and the counter separates calls within one run. The
// result has no trailing backslash, so callers add one before a file name.
std::wstring ScratchDir(const wchar_t* tag)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static int n = 0;
    std::wstring dir = std::wstring(temp) + L"qorpreview_" + tag + L"_" + std::to_wstring(GetCurrentProcessId()) +
                       L"_" + std::to_wstring(++n);
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

void RemoveTree(const std::wstring& dir)
{
    // The shell expects a list of paths ended by two nulls: one is appended here, the other comes
    // with c_str.
    std::wstring from = dir + L'\0';
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    SHFileOperationW(&op);
}

std::vector<Bytes> ColourPages(int n, int w, int h)
{
    std::vector<Bytes> pages;
    for (int i = 0; i < n; ++i) {
        pages.push_back(SolidJpeg(w, h, kPageColours[i % 5]));
    }
    return pages;
}

// Stores the pages, hands them to CreateNeloFile one at a time and makes a final call without a
// page to finish. props is shared by all these calls and read only after the last. Type 0 collects
// its pages in a temporary folder, type 2 in a folder named after the document, and other types
// directly in saveFolder.
Doc MakeDocument(int nType, const std::wstring& saveFolder, const std::wstring& thumbFolder,
                           const std::wstring& name, const std::vector<Bytes>& pages)
{
    std::wstring folder;
    if (nType == 0) {
        static int n = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        wchar_t dir[64];
        // Process 1234 gets NELO20260012340001 on its first call.
        swprintf(dir, 64, L"NELO2026%06d%04d", static_cast<int>(GetCurrentProcessId() % 1000000), ++n);
        folder = std::wstring(temp) + dir;
    } else if (nType == 2) {
        folder = saveFolder + L"\\" + name;
    } else {
        folder = saveFolder;
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    QORNeloFile_File_Properties_struct props;
    CString base((saveFolder + L"\\" + name).c_str());
    for (size_t i = 0; i < pages.size(); ++i) {
        wchar_t file[128];
        swprintf(file, 128, L"%ls_%03d.jpg", name.c_str(), static_cast<int>(i + 1));
        WriteBytes(folder + L"\\" + file, pages[i]);
        CQorNeloRawFile raw;
        raw.m_strFolder = folder.c_str();
        raw.m_strFileName = file;
        raw.m_nKind = nType == 0 ? 0 : 1;
        raw.m_bJpegTogether = nType == 2;
        // The page number counts from 0, while the number in the file name counts from 1.
        raw.m_nPageNo = static_cast<int>(i);
        raw.m_dwSize = static_cast<DWORD>(pages[i].size());
        CreateNeloFile(1, &raw, &props, 160, 160, base, CString(thumbFolder.c_str()), 0, 0);
    }
    CreateNeloFile(1, nullptr, &props, 0, 0, base, CString(thumbFolder.c_str()), 1, 0);
    if (nType == 0) {
        // This removes only an empty folder, so it stays behind if any page file is still in it.
        RemoveDirectoryW(folder.c_str());
    }
    Doc doc;
    CQorNeloImage& rec = doc.rec;
    rec.m_nType = props.nFileType;
    wcsncpy(rec.m_szName, props.strFileName, 259);
    wcsncpy(rec.m_szPath, props.strFilePath, 259);
    wcsncpy(rec.m_szThumbPath, props.strThumbnailPath, 259);
    wcsncpy(rec.m_szSizeText, props.strFileSizeString, 259);
    rec.m_nSize = props.nFileSize;
    rec.m_nPages = nType == 0 ? 0 : props.nPageCount;   // a PDF's count is read by the preview
    return doc;
}

void RegisterPreviewClass()
{
    WNDCLASSW wc = {};
    HINSTANCE hInst = GetModuleHandleW(nullptr);
    // The preview and the progress dialogs of its jobs.
    for (LPCWSTR name : {L"DlgPreviewClass", L"DlgPreviewEditProcessClass", L"DlgInitProgressClass"}) {
        // Each name becomes a copy of the standard dialog class, owned by this module. A class
        // that is already registered is left alone, so repeated calls do no harm.
        if (!GetClassInfoW(hInst, name, &wc) && GetClassInfoW(nullptr, L"#32770", &wc)) {
            wc.hInstance = hInst;
            wc.lpszClassName = name;
            RegisterClassW(&wc);
        }
    }
}

// Returns only when the queue is empty and the loader has stopped, and checks both again after
// forcing a paint, since painting may start new work. Idle rounds wait up to 5 ms, so waiting adds
// up to about 100 seconds at most. Without a dialog only the queue counts.
void Settle(CDlgPreview* pDlg)
{
    // Bounded so that a fault shows as a failed expectation, not a hang.
    for (int round = 0; round < 20000; ++round) {
        MSG msg;
        bool any = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            // Messages pass through the framework's pretranslation first, so keys it handles there
            // behave as in the running application.
            if (!AfxPreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        bool loading = pDlg && pDlg->m_pThumbView && pDlg->m_pThumbView->IsLoaderRunning();
        if (!any && !loading) {
            // Paints are made only when asked for; one more look after them.
            if (pDlg && pDlg->m_hWnd) {
                RedrawWindow(pDlg->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            }
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) &&
                !(pDlg && pDlg->m_pThumbView && pDlg->m_pThumbView->IsLoaderRunning())) {
                return;
            }
        }
        if (!any) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
}

// Posted key messages don't change the keyboard state, so Ctrl and Shift are set for this thread
// by hand. They must stay set until Settle has processed the messages, and are released afterwards
// so that later input is not affected.
void Key(HWND hWnd, UINT vk, bool ctrl, bool shift, CDlgPreview* pDlg)
{
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
    PostMessageW(hWnd, WM_KEYDOWN, vk, 1);
    PostMessageW(hWnd, WM_KEYUP, vk, 0xC0000001);
    Settle(pDlg);
    state[VK_CONTROL] = 0;
    state[VK_SHIFT] = 0;
    SetKeyboardState(state);
}

void Click(HWND hWnd, int x, int y, WPARAM flags, CDlgPreview* pDlg)
{
    // flags carries the modifier keys as MK_ values. The left button is added only to the press,
    // because it is already up when the release arrives.
    PostMessageW(hWnd, WM_LBUTTONDOWN, flags | MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(hWnd, WM_LBUTTONUP, flags, MAKELPARAM(x, y));
    Settle(pDlg);
}

// Returns CLR_INVALID if the file can't be opened or decoded. For 160 by 120 pixels the centre is
// pixel 60 * 160 + 80 = 9680, at byte 29040 of the RGB buffer.
COLORREF CentreColour(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return CLR_INVALID;
    }
    Bytes data(GetFileSize(h, nullptr));
    DWORD got = 0;
    ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(h);
    tjhandle tj = tjInitDecompress();
    int w = 0, hh = 0, sub = 0, cs = 0;
    COLORREF out = CLR_INVALID;
    if (tjDecompressHeader3(tj, data.data(), static_cast<unsigned long>(data.size()), &w, &hh, &sub, &cs) == 0) {
        std::vector<unsigned char> rgb(static_cast<size_t>(w) * hh * 3);
        if (tjDecompress2(tj, data.data(), static_cast<unsigned long>(data.size()), rgb.data(), w, w * 3, hh,
                          TJPF_RGB, 0) == 0) {
            const unsigned char* p = &rgb[(static_cast<size_t>(hh / 2) * w + w / 2) * 3];
            out = RGB(p[0], p[1], p[2]);
        }
    }
    tjDestroy(tj);
    return out;
}

// Each channel is compared on its own and the limit is included: with a tolerance of 10, 220
// matches 230 but not 231.
bool Near(COLORREF a, COLORREF b, int tol)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

} // namespace previewtest
