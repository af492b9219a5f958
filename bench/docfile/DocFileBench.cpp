// Figures of the document file library: document creation from received
// pages beside a plain copy of the same bytes, thumbnails, lossless rotation.
// One phase per run (run_bench.sh runs them all), so that the peak memory of
// each phase is its own.
//
//   docfile_bench prepare <dir> <pages>   colour 300-dpi A4 pages of about 1 MB
//   docfile_bench copy|pdf|jpeg|folder <dir> <pages>
//   docfile_bench thumbs <dir> <count>
//   docfile_bench rotate <dir> <count>
//   docfile_bench costs <dir> <count>     fixed costs of one creation call
#include <windows.h>
#include <psapi.h>
#include <objidl.h>
#include <gdiplus.h>
#include <cstdio>
#include <string>
#include <vector>
#include <turbojpeg.h>

#include "common/QorNeloPipeline.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegDecode.h"
#include "docfile/JpegRotate.h"
#include "docfile/QorNeloFile.h"
#include "common/QorNeloCommon.h"
#include "filedb/QorNeloDb.h"

namespace {

// Maps any page index onto the 50 source pages that Prepare can write, so index 50 gives
// page_0000.jpg again and index 73 gives page_0023.jpg. A phase needs min(count, 50) pages
// prepared beforehand in the same folder.
std::wstring PagePath(const std::wstring& dir, int i)
{
    wchar_t name[64];
    swprintf(name, 64, L"\\src\\page_%04d.jpg", i % 50);
    return dir + name;
}

// Measures from its construction to Print, so a phase declares it after its setup and just before
// the loop to be timed.
struct Meter {
    LARGE_INTEGER t0, freq;
    ULONGLONG cpu0;
    static ULONGLONG Cpu()
    {
        FILETIME c, e, k, u;
        GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
        // FILETIME is two 32-bit halves in units of 100 ns. Joining them into 64-bit values lets
        // kernel and user time be added without losing a carry.
        ULARGE_INTEGER kk{{k.dwLowDateTime, k.dwHighDateTime}}, uu{{u.dwLowDateTime, u.dwHighDateTime}};
        return kk.QuadPart + uu.QuadPart;
    }
    Meter()
    {
        QueryPerformanceFrequency(&freq);
        QueryPerformanceCounter(&t0);
        cpu0 = Cpu();
    }
    void Print(const char* phase, int count, const char* unit)
    {
        LARGE_INTEGER t1;
        QueryPerformanceCounter(&t1);
        double ms = (t1.QuadPart - t0.QuadPart) * 1000.0 / freq.QuadPart;
        // 10000 units of 100 ns make one millisecond.
        double cpu = (Cpu() - cpu0) / 10000.0;
        PROCESS_MEMORY_COUNTERS pmc = {};
        pmc.cb = sizeof(pmc);
        // The peak is the high-water mark of the whole process since it started, not since this
        // Meter was made, so setup work and earlier measurements in the same run count towards it.
        GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
        printf("%-8s %5d %-6s wall %9.1f ms  %8.2f ms/%s  cpu %9.1f ms  peak %7.1f MB\n", phase, count, unit, ms,
               ms / count, unit, cpu, pmc.PeakWorkingSetSize / 1048576.0);
    }
};

int Prepare(const std::wstring& dir, int pages)
{
    CreateDirectoryW(dir.c_str(), nullptr);
    CreateDirectoryW((dir + L"\\src").c_str(), nullptr);
    const int w = 2480, h = 3508;
    // One RGB buffer of 2480 x 3508 x 3 = 26,099,520 bytes serves all pages; each page overwrites
    // every pixel of it.
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    unsigned int seed = 12345;
    tjhandle tj = tjInitCompress();
    // The limit of 50 matches the modulo in PagePath; a 51st page would overwrite page_0000.jpg.
    for (int p = 0; p < pages && p < 50; ++p) {
        // Text-like detail over a smooth background: about 1 MB at quality 80.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                unsigned char* px = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                // Ink falls in columns 12 pixels wide out of every 84, leaves the first 22 rows of
                // every 66 blank, and is broken into 3 x 3 cells by the last term. For p = 0, x =
                // 3, y = 22: 0 < 2, 1 != 0 and (7 + 91) % 5 = 3 > 1, so the pixel is dark. Adding
                // p shifts the pattern so that neighbouring pages differ.
                bool ink = ((x / 6 + p) % 14 < 2 && (y / 22) % 3 != 0 && ((x / 3) * 7 + (y / 3) * 13 + p) % 5 > 1);
                // The background gradients stay within a byte: red ends at 220 + 29 = 249 and
                // green at 225 + 24 = 249.
                px[0] = ink ? 20 : static_cast<unsigned char>(220 + (x * 30) / w);
                px[1] = ink ? 20 : static_cast<unsigned char>(225 + (y * 25) / h);
                px[2] = ink ? 60 : static_cast<unsigned char>(215 + ((x ^ y) & 1));
            }
        }
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // With a null pointer and size 0, TurboJPEG allocates the output buffer itself, which is
        // why it is released with tjFree below.
        tjCompress2(tj, rgb.data(), w, w * 3, h, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
        // JFIF density: 300 dpi.
        out[13] = 1;
        // The density fields are big-endian 16-bit values: 0x012C is 300, first horizontal, then
        // vertical. The unit byte before them, set to 1, means dots per inch.
        out[14] = 0x01; out[15] = 0x2C; out[16] = 0x01; out[17] = 0x2C;
        HANDLE f = CreateFileW(PagePath(dir, p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD put = 0;
        WriteFile(f, out, size, &put, nullptr);
        CloseHandle(f);
        if (p == 0) {
            printf("page size %.2f MB (2480 x 3508, 300 dpi)\n", size / 1048576.0);
        }
        tjFree(out);
    }
    tjDestroy(tj);
    return 0;
}

// The pages placed where the scan service would write them (not measured).
std::wstring PlacePages(const std::wstring& dir, const wchar_t* sub, int pages)
{
    std::wstring folder = dir + L"\\" + sub;
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < pages; ++i) {
        wchar_t name[64];
        // Create builds these same names again from the same prefix and index, so the two formats
        // must change together.
        swprintf(name, 64, L"\\%ls_%04d.jpg", sub, i);
        // FALSE lets the copy replace an existing file, so pages changed by an earlier run, such
        // as rotated ones, start fresh.
        CopyFileW(PagePath(dir, i).c_str(), (folder + name).c_str(), FALSE);
    }
    return folder;
}

// The baseline for the creation phases: the same source pages copied by the system alone, with the
// folder made before the clock starts.
int Copy(const std::wstring& dir, int pages)
{
    std::wstring out = dir + L"\\copy";
    CreateDirectoryW(out.c_str(), nullptr);
    Meter m;
    for (int i = 0; i < pages; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"\\c_%04d.jpg", i);
        CopyFileW(PagePath(dir, i).c_str(), (out + name).c_str(), FALSE);
    }
    m.Print("copy", pages, "page");
    return 0;
}

// Kind 0 collects the pages from a temporary folder towards out\scan.pdf; kind 1 works on JPEG
// pages placed below dir, in "album" when together is set and in "single" otherwise. Each page is
// one CreateNeloFile call, and a last call without a page follows.
int Create(const std::wstring& dir, int pages, int kind, bool together, const char* phase)
{
    CreateTable(QORDB_TABLE_FILEINFO | QORDB_TABLE_SUBFILEINFO);
    DeleteAllFileData();
    std::wstring folder;
    std::wstring base;
    if (kind == 0) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW returns a path that ends in a backslash, so the folder name is appended
        // without one.
        folder = std::wstring(temp) + L"NELO20260101000000";
        CreateDirectoryW(folder.c_str(), nullptr);
        for (int i = 0; i < pages; ++i) {
            wchar_t name[64];
            swprintf(name, 64, L"\\p_%04d.jpg", i);
            CopyFileW(PagePath(dir, i).c_str(), (folder + name).c_str(), FALSE);
        }
        base = dir + L"\\out\\scan";
        CreateDirectoryW((dir + L"\\out").c_str(), nullptr);
        // A PDF left by an earlier run is removed, so the phase starts without one.
        DeleteFileW((base + L".pdf").c_str());
    } else {
        folder = PlacePages(dir, together ? L"album" : L"single", pages);
        base = folder + L"\\doc";
    }
    std::wstring thumbs = dir + L"\\thumbs";
    CreateDirectoryW(thumbs.c_str(), nullptr);
    QORNeloFile_File_Properties_struct props;
    // Table setup and page copies are done by now, so only the creation calls and the small
    // per-page preparation in the loop are timed.
    Meter m;
    int bad = 0;
    for (int i = 0; i < pages; ++i) {
        wchar_t name[64];
        if (kind == 0) {
            swprintf(name, 64, L"p_%04d.jpg", i);
        } else {
            swprintf(name, 64, L"%ls_%04d.jpg", together ? L"album" : L"single", i);
        }
        CQorNeloRawFile raw;
        raw.m_strFolder = folder.c_str();
        raw.m_strFileName = name;
        raw.m_nKind = kind;
        raw.m_bJpegTogether = together;
        raw.m_nPageNo = i;
        WIN32_FILE_ATTRIBUTE_DATA d;
        GetFileAttributesExW((folder + L"\\" + name).c_str(), GetFileExInfoStandard, &d);
        // The low half of the size is enough for pages of about 1 MB; the high half only matters
        // from 4 GB on.
        raw.m_dwSize = d.nFileSizeLow;
        bad += CreateNeloFile(1, &raw, &props, 160, 160, CString(base.c_str()), CString(thumbs.c_str()), 0, 0) != 0;
    }
    // The closing call passes no page and sets the flag that was 0 for the pages. It lies inside
    // the measured time and counts as a possible failure, so bad can reach pages + 1.
    bad += CreateNeloFile(1, nullptr, &props, 0, 0, CString(base.c_str()), CString(thumbs.c_str()), 1, 0) != 0;
    m.Print(phase, pages, "page");
    if (bad) {
        printf("  %d call(s) failed\n", bad);
    }
    return 0;
}

int Thumbs(const std::wstring& dir, int count)
{
    Gdiplus::GdiplusStartupInput in;
    ULONG_PTR token = 0;
    // GDI+ is started before the Meter and shut down after Print, so neither is part of the
    // figure.
    Gdiplus::GdiplusStartup(&token, &in, nullptr);
    std::wstring out = dir + L"\\bthumbs";
    CreateDirectoryW(out.c_str(), nullptr);
    Meter m;
    int bad = 0;
    for (int i = 0; i < count; ++i) {
        wchar_t name[64];
        // Outputs repeat after 100 names and sources after 50, so a count of 150 writes t_0000 to
        // t_0049 twice.
        swprintf(name, 64, L"\\t_%04d.jpg", i % 100);
        // Success is 1 here, unlike CreateNeloFile and EditFile, where it is 0.
        bad += CreateThumbnail(CString(PagePath(dir, i).c_str()), CString((out + name).c_str()), 160, 160) != 1;
    }
    m.Print("thumbs", count, "thumb");
    if (bad) {
        printf("  %d thumbnail(s) failed\n", bad);
    }
    Gdiplus::GdiplusShutdown(token);
    return 0;
}

int Rotate(const std::wstring& dir, int count)
{
    // JPEG documents with their rows, then turned in place one after another.
    Create(dir, 50, 1, false, "(setup)");
    Meter m;
    int bad = 0;
    for (int i = 0; i < count; ++i) {
        wchar_t name[64];
        // Beyond 50 the same documents are turned again: with a count of 120 the first 20 are
        // turned three times and the others twice.
        swprintf(name, 64, L"\\single\\single_%04d.jpg", i % 50);
        bad += EditFile(CString((dir + name).c_str()), 1, 1, 0, 90, TRUE) != 0;
    }
    m.Print("rotate", count, "page");
    if (bad) {
        printf("  %d rotation(s) failed\n", bad);
    }

    // The same page cut to 3504 rows (a whole number of 16-row MCUs): the
    // lossless transform without decoding.
    std::vector<unsigned char> page;
    if (!QorImage::ReadPictureFile(PagePath(dir, 0).c_str(), page)) {
        return 1;
    }
    QorImage::JpegInfo info;
    QorImage::ReadJpegInfo(page.data(), page.size(), &info);
    const int w = info.width, h = info.height;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    tjhandle dec = tjInitDecompress();
    tjDecompress2(dec, page.data(), static_cast<unsigned long>(page.size()), rgb.data(), w, w * 3, h, TJPF_RGB, 0);
    tjDestroy(dec);
    tjhandle enc = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Only the row count shrinks: 3508 % 16 = 4, which leaves 3504. The width of 2480 is already
    // 155 x 16, so both sides are whole MCUs at 4:2:0.
    tjCompress2(enc, rgb.data(), w, w * 3, h - h % 16, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
    tjDestroy(enc);
    std::vector<unsigned char> aligned(out, out + size);
    tjFree(out);
    std::wstring file = dir + L"\\aligned.jpg";
    QorImage::WriteWholeFile(file.c_str(), aligned.data(), aligned.size());
    Meter m2;
    bad = 0;
    for (int i = 0; i < count; ++i) {
        // Each pass reads the result of the one before. The sides merely swap, 2480 x 3504 to 3504
        // x 2480, and both stay multiples of 16, so later passes still need no decoding.
        std::vector<unsigned char> in, turned;
        // The && chain writes the file only after a good read and rotation, so a failure in either
        // leaves the previous picture for the next pass.
        bool ok = QorImage::ReadPictureFile(file.c_str(), in) && QorImage::RotateJpeg(in, 90, turned) &&
                  QorImage::WriteWholeFile(file.c_str(), turned.data(), turned.size());
        bad += !ok;
    }
    m2.Print("lossless", count, "page");
    if (bad) {
        printf("  %d rotation(s) failed\n", bad);
    }
    return 0;
}

// What every creation call pays besides the page itself: the table check
// and the two purges, one log line, one page row.
int CallCosts(int count)
{
    // The tables are made once before any clock starts, so the timed calls below measure the check
    // on tables that already exist.
    CreateTable(QORDB_TABLE_FILEINFO | QORDB_TABLE_SUBFILEINFO);
    {
        Meter m;
        for (int i = 0; i < count; ++i) {
            CreateTable(QORDB_TABLE_FILEINFO | QORDB_TABLE_SUBFILEINFO);
            DeleteAutoDeleteDatas();
            DeleteAutoDeleteSubDatas();
        }
        m.Print("purges", count, "call");
    }
    {
        Meter m;
        for (int i = 0; i < count; ++i) {
            CmnWriteInfoLog(L".\\DocFileBench.cpp", __LINE__, L"Start:DocFileBench::CallCosts");
        }
        m.Print("logline", count, "line");
    }
    {
        Meter m;
        for (int i = 0; i < count; ++i) {
            CQorNeloFileInfo info;
            wchar_t name[64];
            swprintf(name, 64, L"row_%05d.jpg", i);
            info.FILE_NAME = name;
            info.FILE_PATH = L"bench";
            info.FILE_SIZE = 1000;
            info.FILE_CREATED_DATE = 1700000000 + i;
            InsertSubFileData(&info);
        }
        m.Print("pagerow", count, "row");
    }
    return 0;
}

}  // namespace

// Failed calls within a phase are only printed; the exit code stays 0. It is 2 for missing
// arguments or an unknown phase, and 1 when Rotate cannot read its source page.
int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: docfile_bench prepare|copy|pdf|jpeg|folder|thumbs|rotate|costs <dir> <count>\n");
        return 2;
    }
    std::wstring cmd = argv[1], dir = argv[2];
    // _wtoi gives 0 for text that is not a number; the loops then do nothing and the per-item
    // figure is a floating-point division by zero, not a crash.
    int n = _wtoi(argv[3]);
    if (cmd == L"prepare") return Prepare(dir, n);
    if (cmd == L"copy") return Copy(dir, n);
    if (cmd == L"pdf") return Create(dir, n, 0, false, "pdf");
    if (cmd == L"jpeg") return Create(dir, n, 1, false, "jpeg");
    if (cmd == L"folder") return Create(dir, n, 1, true, "folder");
    if (cmd == L"thumbs") return Thumbs(dir, n);
    if (cmd == L"rotate") return Rotate(dir, n);
    if (cmd == L"costs") return CallCosts(n);
    return 2;
}
