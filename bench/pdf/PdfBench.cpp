// Writer and editor throughput beside plain copies of the same bytes.
// Run: wine64 build/bin/pdf_bench.exe [folder]   (default: the temporary folder;
// a memory-backed folder such as Z:\\dev\\shm keeps disk write-back out of the figures)
// Prints MB/s and peak memory; nothing is asserted.
#include "docfile/PdfEditor.h"
#include "docfile/PdfWriter.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <turbojpeg.h>
#include <vector>

namespace {

// Seconds on the performance counter's own scale. One value alone means nothing; the callers
// subtract two of them to get a duration.
double now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

// The peak commit charge of the whole process in MB. The system never lowers it while the process
// runs, so a figure printed after a later phase also covers the phases before it.
double peakMB()
{
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return double(pmc.PeakPagefileUsage) / 1048576.0;
}

// The size comes in two 32-bit halves that are joined here. The structure starts zeroed, so a file
// that can't be queried reads as 0 bytes.
uint64_t fileSize(const std::wstring& p)
{
    WIN32_FILE_ATTRIBUTE_DATA a{};
    GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &a);
    return (uint64_t(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// True only when the file was created and all n bytes went out in one WriteFile call. The count
// passed is a DWORD, so in a 64-bit build a buffer of 4 GB or more can't match n and gives false.
bool writeFile(const std::wstring& p, const void* data, size_t n)
{
    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, data, DWORD(n), &done, nullptr) && done == n;
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return ok;
}

// About 1 MB of real JPEG: noise compresses badly.
std::string makeJpeg(int width, int height)
{
    std::vector<unsigned char> px(size_t(width) * height * 3);
    // A fixed seed gives the same pixels on every run, so figures from different runs describe the
    // same input.
    std::mt19937 rng(7);
    for (auto& v : px)
        v = uint8_t(rng());
    tjhandle tj = tjInitCompress();
    // The null pointer and zero size make tjCompress2 allocate the output itself, so the buffer
    // has to go back through tjFree. A pitch of 0 means tightly packed rows of width * 3 bytes.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, px.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_444, 75, 0);
    std::string s(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    // These offsets lie in the JFIF header that starts the stream: byte 13 is the density unit (1
    // = dots per inch), 14-15 the horizontal and 16-17 the vertical density, high byte first: 1 *
    // 256 + 44 = 300.
    s[13] = 1;  // 300 dpi
    s[14] = 1, s[15] = 44, s[16] = 1, s[17] = 44;
    return s;
}

// Builds a one-page little-endian TIFF in memory: header, two resolution values, directory, then a
// single strip. The strip is a repeating byte pattern, not an encoded picture.
std::string makeTiff(uint32_t stripLength)
{
    std::string t = "II*";
    t += '\0';
    // Both helpers append the low part first, as the "II" byte order demands; u32 is two u16
    // calls.
    auto u16 = [&](uint32_t v) { t += char(v), t += char(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // The directory starts at 24: 8 bytes of header, then two 8-byte rationals of 300/1 at offsets
    // 8 and 16, which the entries 282 and 283 point to.
    u32(24);
    u32(300), u32(1), u32(300), u32(1);
    // The strip follows the directory directly: 24 + 2 for the count + 12 * 9 for the entries + 4
    // for the next-directory offset = 138. Adding an entry means changing this count and the array
    // bound together.
    const uint32_t entries = 9, stripAt = 24 + 2 + 12 * entries + 4;
    u16(entries);
    // Tag, type, count, value. TIFF wants the tags in ascending order. They describe 2480 x 3508
    // pixels, one bit each, with CCITT G4 compression.
    const uint32_t e[9][4] = {{256, 4, 1, 2480}, {257, 4, 1, 3508}, {258, 3, 1, 1}, {259, 3, 1, 4},
                              {262, 3, 1, 0},    {273, 4, 1, stripAt}, {279, 4, 1, stripLength},
                              {282, 5, 1, 8},    {283, 5, 1, 16}};
    for (auto& x : e) {
        u16(x[0]), u16(x[1]), u32(x[2]);
        // A 16-bit value sits in the first half of the four-byte field, so two zero bytes pad it;
        // the other types here fill the field with a value or an offset.
        if (x[1] == 3)
            u16(x[3]), u16(0);
        else
            u32(x[3]);
    }
    // A next-directory offset of 0 ends the chain, so the file has one page.
    u32(0);
    for (uint32_t i = 0; i < stripLength; ++i)
        t += char(i * 31 + 7);
    return t;
}

// The same bytes as the document's image data, copied as the writer copies;
// flushed: the copy is on the disk before it is closed, as the writer's
// documents and the editor's saves are.
double plainCopy(const std::wstring& src, const std::wstring& dst, int times, uint64_t& bytes, bool flushed = false)
{
    std::vector<char> buf(QORPDF_READ_CHUNK);
    const double t0 = now();
    HANDLE out = CreateFileW(dst.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    bytes = 0;
    for (int k = 0; k < times; ++k) {
        // The source is opened again in each round, because the writer is also handed the path
        // afresh for every page.
        HANDLE in = CreateFileW(src.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        DWORD n = 0, w = 0;
        // At the end of the file ReadFile succeeds with n = 0, so the loop needs both tests.
        while (ReadFile(in, buf.data(), DWORD(buf.size()), &n, nullptr) && n > 0) {
            WriteFile(out, buf.data(), n, &w, nullptr);
            bytes += w;
        }
        CloseHandle(in);
    }
    // Flushing and closing come before the clock is read, so their cost is part of the returned
    // time.
    if (flushed)
        FlushFileBuffers(out);
    CloseHandle(out);
    return now() - t0;
}

// Returns -100 when the document can't be created, else the first nonzero code of PDFAdd, else the
// result of PDFClose. The callers take 0 as success.
int writeDoc(const std::wstring& pdf, const std::wstring& image, int pages)
{
    QORPDFDocument* doc = PDFCreate(pdf.c_str());
    if (!doc)
        return -100;
    for (int k = 0; k < pages; ++k) {
        int rc = PDFAdd(doc, image.c_str());
        if (rc) {
            // The document is closed on this path too; the result of closing is dropped so that
            // the caller sees the code of the page that failed.
            PDFClose(doc, "x");
            return rc;
        }
    }
    return PDFClose(doc, "Qor Veltrano Connect Application V1.0L30 for Windows #BENCH");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns a path that already ends in a backslash, so one is added only to the
    // argument. Both cases work in a subfolder of their own.
    std::wstring dir = (argc > 1 ? std::wstring(argv[1]) + L"\\" : std::wstring(temp)) + L"qorpdf_bench\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    const double MB = 1048576.0;

    const std::string jpeg = makeJpeg(1000, 1000);
    const std::wstring jpg = dir + L"page.jpg", big = dir + L"500.pdf", copy = dir + L"copy.bin";
    writeFile(jpg, jpeg.data(), jpeg.size());
    std::printf("JPEG page: %.2f MB\n", jpeg.size() / MB);

    // Warm the caches once, then measure each five times, interleaved, and keep the best run.
    uint64_t copied = 0;
    plainCopy(jpg, copy, 50, copied);
    // Start values larger than any real run, so the first run always replaces them.
    double tWrite = 1e9, tCopy = 1e9, tCopyFlushed = 1e9;
    for (int run = 0; run < 5; ++run) {
        // Old files go before the clock starts: each run creates its file anew, and the deletion
        // isn't counted.
        DeleteFileW(big.c_str());
        DeleteFileW(copy.c_str());
        double t0 = now();
        int rc = writeDoc(big, jpg, 500);
        double t = now() - t0;
        if (rc) {
            std::printf("writing failed: %d\n", rc);
            return 1;
        }
        // The minimum is kept for each measure separately, so the best write and the best copy may
        // come from different runs.
        tWrite = t < tWrite ? t : tWrite;
        DeleteFileW(copy.c_str());
        double c = plainCopy(jpg, copy, 500, copied);
        tCopy = c < tCopy ? c : tCopy;
        DeleteFileW(copy.c_str());
        double cf = plainCopy(jpg, copy, 500, copied, true);
        tCopyFlushed = cf < tCopyFlushed ? cf : tCopyFlushed;
        std::printf("  run %d: writer %.3f s, plain copy %.3f s, flushed copy %.3f s\n", run + 1, t, c, cf);
    }
    const uint64_t bigSize = fileSize(big);
    // The percentage compares two rates: 500 MB written in 2.0 s is 250 MB/s, 500 MB copied in 1.6
    // s is 312.5 MB/s, which gives 80 %.
    std::printf("write 500 pages: %.1f MB in %.3f s = %.0f MB/s; plain copy %.1f MB in %.3f s = %.0f MB/s; "
                "writer at %.0f %% of copy\n",
                bigSize / MB, tWrite, bigSize / MB / tWrite, copied / MB, tCopy, copied / MB / tCopy,
                100.0 * (bigSize / tWrite) / (copied / tCopy));
    std::printf("plain copy flushed to the disk: %.3f s = %.0f MB/s; writer at %.0f %% of it\n", tCopyFlushed,
                copied / MB / tCopyFlushed, 100.0 * (bigSize / tWrite) / (copied / tCopyFlushed));
    std::printf("peak private memory after writing: %.1f MB\n", peakMB());

    // Rotate one page and save, beside copying the file.
    double tSave = 1e9, tFileCopy = 1e9, tFileCopyFlushed = 1e9;
    // Each run saves over the file it opened, so from the second run on the input is what the
    // previous run saved.
    for (int run = 0; run < 5; ++run) {
        DeleteFileW(copy.c_str());
        double t0 = now();
        QORPDFEditDocument* doc = nullptr;
        int rc = QORPDFOpen(big.c_str(), &doc);
        double tOpen = now() - t0;
        // The first failing step keeps its code in rc and the later steps are skipped.
        // FreeDocument runs either way and counts towards the time.
        if (rc == 0)
            rc = QORPDFPageRotate(doc, 250, 90);
        if (rc == 0)
            rc = QORPDFSave(doc, "Qor Veltrano Connect Application V1.0L30 for Windows #", big.c_str());
        FreeDocument(&doc);
        double t = now() - t0;
        if (rc) {
            std::printf("save failed: %d\n", rc);
            return 1;
        }
        // Only the first run opens the file as the writer left it, so only its open time is
        // printed.
        if (run == 0)
            std::printf("open of the 500-page file: %.3f s\n", tOpen);
        tSave = t < tSave ? t : tSave;
        t0 = now();
        CopyFileW(big.c_str(), copy.c_str(), FALSE);
        const double c = now() - t0;
        tFileCopy = c < tFileCopy ? c : tFileCopy;
        DeleteFileW(copy.c_str());
        uint64_t ignored = 0;
        const double cf = plainCopy(big, copy, 1, ignored, true);
        tFileCopyFlushed = cf < tFileCopyFlushed ? cf : tFileCopyFlushed;
        std::printf("  run %d: save %.3f s, CopyFile %.3f s, flushed copy %.3f s\n", run + 1, t, c, cf);
    }
    std::printf("open+rotate+save: %.3f s = %.0f MB/s; CopyFile %.3f s = %.0f MB/s; save/copy = %.2f\n", tSave,
                bigSize / MB / tSave, tFileCopy, bigSize / MB / tFileCopy, tSave / tFileCopy);
    std::printf("copy flushed to the disk: %.3f s; save/flushed copy = %.2f\n", tFileCopyFlushed,
                tSave / tFileCopyFlushed);
    std::printf("peak private memory after saving: %.1f MB\n", peakMB());
    DeleteFileW(big.c_str());
    DeleteFileW(copy.c_str());

    // Small bilevel pages: 100 pages, then 2000.
    const std::string tiff = makeTiff(40000);
    const std::wstring tif = dir + L"page.tif", many = dir + L"2000.pdf";
    writeFile(tif, tiff.data(), tiff.size());
    // Both rounds write to the same path. The memory figure is the peak of the process so far, so
    // it can't fall below that of the earlier phases.
    for (int pages : {100, 2000}) {
        double t0 = now();
        int rc = writeDoc(many, tif, pages);
        double t = now() - t0;
        if (rc) {
            std::printf("writing %d pages failed: %d\n", pages, rc);
            return 1;
        }
        const uint64_t size = fileSize(many);
        std::printf("write %d TIFF pages: %.1f MB in %.3f s = %.0f MB/s, %.0f pages/s; peak private memory %.1f MB\n",
                    pages, size / MB, t, size / MB / t, pages / t, peakMB());
        t0 = now();
        QORPDFEditDocument* doc = nullptr;
        rc = QORPDFOpen(many.c_str(), &doc);
        if (rc == 0)
            rc = QORPDFPageDelete(doc, 1);
        if (rc == 0)
            rc = QORPDFSave(doc, "Qor Veltrano Connect Application V1.0L30 for Windows #", many.c_str());
        FreeDocument(&doc);
        // A failure here is printed as rc and doesn't end the program. The page count is read by
        // path, after the editing document has been freed.
        std::printf("  delete one page and save: %.3f s (rc %d), page count now %d; peak private memory %.1f MB\n",
                    now() - t0, rc, QORPDFGetPageCount(many.c_str()), peakMB());
    }
    // RemoveDirectoryW succeeds only on an empty folder, so the files have to go first.
    DeleteFileW(many.c_str());
    DeleteFileW(tif.c_str());
    DeleteFileW(jpg.c_str());
    RemoveDirectoryW(dir.c_str());
    return 0;
}
