// How fast this machine decodes, measured once per process on the budget's
// own clock (JpegBudget::s_pfnProcessorTime), and the budget that follows
// from it: the estimate's bound in this machine's time, with headroom
// (JpegFrame.h, kBudgetHeadroom).
//
// The measure is a photo the library makes itself (progressive, with the
// library's own progression and noise as a camera's), decoded again and
// again as a thumbnail is, against the work the estimate charges it. The
// clock moves in steps (10 ms of GetThreadTimes): the measure begins just
// after one step and ends just after another, so that it is the time of
// whole decodes between two steps: the median of five such parts, some
// 150 ms of decoding in all.
#include <windows.h>
#include <algorithm>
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
    std::vector<unsigned char> rgb(static_cast<size_t>(kSide) * kSide * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * kSide + x) * 3];
            for (int k = 0; k < 3; ++k) {
                seed = seed * 1664525u + 1013904223u;
                const double wave = 128 + 90 * std::sin((x * (k + 1) + y * (3 - k)) * 0.013 + k);
                const int v = static_cast<int>(wave) + static_cast<int>((seed >> 24) % 25) - 12;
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

// The work measured, in parts: each some 30 ms of decoding on the machines
// this was made on, at least three steps of the clock.
constexpr int kParts = 5;
constexpr uint64_t kPartWork = uint64_t(30) * 1000 * 1000;
// The most readings of the clock while waiting for its next step (a clock
// that does not move gives the budget of an unmeasured machine).
constexpr int kMostReadings = 2000;
constexpr int kMostDecodesToAStep = 400;

// The budget where the machine could not be measured: the bound at 1.5 ns
// a unit of work, about twice what it takes here.
constexpr uint64_t kUnmeasuredBudget = kMaxScanWork * 15 / 1000;

// Taken by the measure alone, and nothing else is taken under it: it comes
// last in the process's lock order.
std::mutex& MeasureLock()
{
    static std::mutex lock;
    return lock;
}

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

} // namespace detail

namespace {

uint64_t MeasureHeld()
{
    uint64_t (*clock)() = JpegBudget::s_pfnProcessorTime == &detail::ThreadProcessorTime
                              ? &detail::ThreadProcessorTimeNow
                              : JpegBudget::s_pfnProcessorTime;
    std::vector<unsigned char> photo, rows;
    JpegFrame frame;
    uint64_t budget = kUnmeasuredBudget;
    if (!MakePhoto(&photo) || !ReadJpegFrame(photo.data(), photo.size(), &frame) || !DecodeOnce(photo, &rows)) {
        JpegBudget::s_nBudget = budget;
        return budget;
    }
    const uint64_t perDecode = frame.scanWork + JpegOutputWork(frame, 1);
    // The clock's time a unit of work takes, in parts, from just after one
    // step of the clock to just after another; their median, so that a part
    // that other work on the machine slowed or that came between two steps
    // unevenly does not set the budget alone.
    std::vector<double> perWork;
    uint64_t now = clock();
    for (int part = 0; part < kParts; ++part) {
        uint64_t start = now;
        for (int i = 0; i < kMostReadings && start == now; ++i) {
            start = clock();
        }
        uint64_t work = 0;
        bool decoded = true;
        while (decoded && work < kPartWork) {
            decoded = DecodeOnce(photo, &rows);
            work += perDecode;
        }
        const uint64_t last = clock();
        uint64_t end = last;
        for (int i = 0; decoded && i < kMostDecodesToAStep && end == last; ++i) {
            decoded = DecodeOnce(photo, &rows);
            work += perDecode;
            end = clock();
        }
        if (!decoded || end <= start) {
            break;
        }
        perWork.push_back(double(end - start) / double(work));
        now = end;
    }
    if (perWork.size() == size_t(kParts)) {
        std::sort(perWork.begin(), perWork.end());
        budget = static_cast<uint64_t>(double(kMaxScanWork) * perWork[kParts / 2] * kBudgetHeadroom);
    }
    budget = std::max<uint64_t>(budget, 1);
    JpegBudget::s_nBudget = budget;
    return budget;
}

} // namespace

} // namespace QorImage
