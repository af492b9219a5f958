// How fast this machine decodes, measured on its clock before a process's
// first call and again midway through a long call, and the budget that
// follows from it: the estimate's bound in
// this machine's time, with headroom (JpegFrame.h, kBudgetHeadroom).
//
// The measure is a photo the library makes itself (progressive, with the
// library's own progression and noise as a camera's), decoded again and
// again as a thumbnail is, against the work the estimate charges it.
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include <jpeglib.h>

#include "docfile/JpegDecode.h"
#include "docfile/JpegFrame.h"
#include "docfile/JpegSession.h"

namespace QorImage {

namespace {

struct Errors {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void Jump(j_common_ptr c)
{
    longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

constexpr int kSide = 512;

// A photo of kSide x kSide at 4:2:0, quality 92, progressive: smooth colour
// waves with a per-pixel noise of +-12, as the tests' photos are.
bool MakePhoto(std::vector<unsigned char>* out)
{
    // Waves across and down, a different one in each colour, and noise.
    double across[kSide][3], down[kSide][3];
    for (int i = 0; i < kSide; ++i) {
        for (int k = 0; k < 3; ++k) {
            across[i][k] = 45 * std::sin(i * (0.03 + 0.01 * k) + k);
            down[i][k] = 45 * std::sin(i * (0.05 - 0.01 * k) + 2 * k);
        }
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(kSide) * kSide * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * kSide + x) * 3];
            for (int k = 0; k < 3; ++k) {
                seed = seed * 1664525u + 1013904223u;
                const int v = 128 + static_cast<int>(across[x][k] + down[y][k]) + static_cast<int>((seed >> 24) % 25) - 12;
                p[k] = static_cast<unsigned char>(std::min(255, std::max(0, v)));
            }
        }
    }
    jpeg_compress_struct c;
    Errors err;
    unsigned char* buffer = nullptr;
    unsigned long bytes = 0;
    memset(&c, 0, sizeof(c));
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = Jump;
    err.pub.output_message = Quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &buffer, &bytes);
    c.image_width = kSide;
    c.image_height = kSide;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 92, TRUE);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = &rgb[static_cast<size_t>(c.next_scanline) * kSide * 3];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    out->assign(buffer, buffer + bytes);
    std::free(buffer);
    return true;
}

// One decode at 1/8 with the fast transform into BGRX, as a thumbnail is.
bool DecodeOnce(const std::vector<unsigned char>& data, std::vector<unsigned char>* rows)
{
    jpeg_decompress_struct d;
    Errors err;
    memset(&d, 0, sizeof(d));
    d.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = Jump;
    err.pub.output_message = Quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d, TRUE);
    d.scale_num = 1;
    d.scale_denom = 8;
    d.out_color_space = JCS_EXT_BGRX;
    d.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&d);
    rows->resize(static_cast<size_t>(d.output_width) * 4);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = rows->data();
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

// The work measured, in parts of a decode each (some 7 ms on the machines
// this was made on): with the photo made, about 130 ms.
constexpr int kParts = 15;
constexpr uint64_t kPartWork = uint64_t(4) * 1000 * 1000;

// A measure on the clock this much slower than on the processor time is of
// a thread that shared its processor throughout (the processor time, read
// in steps of 10 ms, is within a fifth of the truth over the measure).
constexpr double kSharedProcessor = 1.3;

// The budget where the machine could not be measured: the bound at 1.5 ns
// a unit of work with the headroom, some 30 % more than it takes here.
constexpr uint64_t kUnmeasuredBudget = static_cast<uint64_t>(double(kMaxScanWork) * 0.015 * kBudgetHeadroom);

// Taken by the measure alone, and nothing else is taken under it: it comes
// last in the process's lock order. A call measures again from within its
// decode's check of the budget, so the measure runs under the locks that
// call's caller holds (the library's); that stays sound only while the
// measure takes no other lock.
std::mutex& MeasureLock()
{
    static std::mutex lock;
    return lock;
}

// The budget the last measure set.
std::atomic<uint64_t> g_measured{0};

uint64_t MeasureHeld();

} // namespace

uint64_t JpegBudget::Measure()
{
    std::lock_guard<std::mutex> hold(MeasureLock());
    return MeasureHeld();
}

namespace detail {

uint64_t MeasureOnce()
{
    std::lock_guard<std::mutex> hold(MeasureLock());
    const uint64_t b = JpegBudget::s_nBudget.load();
    return b != 0 ? b : MeasureHeld();
}

bool MeasureAgain()
{
    std::lock_guard<std::mutex> hold(MeasureLock());
    if (JpegBudget::s_nBudget.load() != g_measured.load()) {
        return false;
    }
    MeasureHeld();
    return true;
}

} // namespace detail

namespace {

uint64_t MeasureHeld()
{
    uint64_t (*clock)() = JpegBudget::s_pfnClock;
    std::vector<unsigned char> photo, rows;
    JpegFrame frame;
    uint64_t budget = kUnmeasuredBudget;
    if (!MakePhoto(&photo) || !ReadJpegFrame(photo.data(), photo.size(), &frame) || !DecodeOnce(photo, &rows)) {
        g_measured = budget;
        JpegBudget::s_nBudget = budget;
        return budget;
    }
    const uint64_t perDecode = frame.scanWork + JpegOutputWork(frame, 1);
    const uint64_t decodes = std::max<uint64_t>(1, (kPartWork + perDecode - 1) / perDecode);
    // The time a unit of work takes in each part; the least of them: the
    // clock goes on while the thread waits for the processor (other work on
    // the machine), which the budget's processor time does not count. A
    // thread that shares its processor throughout (more threads at work
    // than processors) waits in every part: then the processor time of the
    // whole measure tells the pace.
    double least = 0;
    int parts = 0;
    const uint64_t firstTime = JpegBudget::s_pfnProcessorTime();
    for (; parts < kParts; ++parts) {
        const uint64_t start = clock();
        bool decoded = true;
        for (uint64_t i = 0; decoded && i < decodes; ++i) {
            decoded = DecodeOnce(photo, &rows);
        }
        const uint64_t end = clock();
        if (!decoded || end <= start) {
            break;
        }
        const double perWork = double(end - start) / double(decodes * perDecode);
        least = parts == 0 ? perWork : std::min(least, perWork);
    }
    if (parts == kParts) {
        const uint64_t used = JpegBudget::s_pfnProcessorTime() - firstTime;
        const double onProcessor = double(used) / double(uint64_t(kParts) * decodes * perDecode);
        const double pace = onProcessor > 0 && least > kSharedProcessor * onProcessor ? onProcessor : least;
        budget = static_cast<uint64_t>(double(kMaxScanWork) * pace * kBudgetHeadroom);
    }
    budget = std::max<uint64_t>(budget, 1);
    g_measured = budget;
    JpegBudget::s_nBudget = budget;
    return budget;
}

} // namespace

} // namespace QorImage
