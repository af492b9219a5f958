// The decoding work the bounds charge each picture (docfile/JpegFrame.h)
// beside what its decode really takes: a corpus of sound pictures (photos
// of cameras and phones up to 100 MP, scanned pages, small pictures) and
// every hostile probe of the tests, each decoded by libjpeg-turbo at the
// thumbnail's scale (1/8, the fast transform) and whole, as the programs'
// decoder does, without the bounds. For each: the charge, the time, and the
// time per charged unit; then the spread of that over the Huffman-coded
// files that take over 50 ms, and the bound against the sound pictures.
//
// The machine's speed wanders (other work, the host beneath it), so each
// time is also given against the machine's pace as the decoding budget
// measures it (JpegBudget::Measure), just before and after each run, scaled
// by its median over the run: the spread is taken from those, and each
// time against its charge at that pace (1.00: as the measure's photo; the
// budget stops a call past its headroom, kBudgetHeadroom).
#include <windows.h>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <jpeglib.h>

#include "../BenchClock.h"
#include "JpegCalibration.h"
#include "JpegCorpus.h"
#include "JpegProbes.h"
#include "docfile/JpegDecode.h"
#include "docfile/JpegFrame.h"

namespace {

using doctest::Bytes;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr c) { longjmp(reinterpret_cast<ErrorManager*>(c->err)->jump, 1); }
void OutputNothing(j_common_ptr) {}

// One decode as the programs' decoder makes it (docfile/JpegDecode.cpp), but
// without the bounds: milliseconds, or -1 when the decoder failed.
double DecodeMs(const Bytes& data, int eighths)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    memset(&cinfo, 0, sizeof(cinfo));
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = OutputNothing;
    std::vector<unsigned char> rows;
    const double t0 = Now();
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = 2000l << 20;
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = static_cast<unsigned int>(eighths);
    cinfo.scale_denom = 8;
    cinfo.out_color_space = JCS_EXT_BGR;
    cinfo.dct_method = eighths < 8 ? JDCT_IFAST : JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    const size_t pitch = static_cast<size_t>(cinfo.output_width) * 3;
    rows.resize(pitch * 16);
    JSAMPROW ptr[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        for (int i = 0; i < 16; ++i) {
            ptr[i] = rows.data() + pitch * i;
        }
        jpeg_read_scanlines(&cinfo, ptr, 16);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return Now() - t0;
}

struct Timing {
    double ms = -1;        // the best of the runs
    double against = -1;   // the best of the runs over the reference beside each
};

// The nanoseconds a unit of work takes at the pace a budget was measured
// from: the budget without its headroom, over the bound.
double NsPerUnit(uint64_t budget)
{
    return double(budget) * 100.0 / QorImage::kBudgetHeadroom / double(QorImage::kMaxScanWork);
}

// The reference: the milliseconds a billion units of work take at the pace
// the budget measures.
double ReferenceMs() { return NsPerUnit(QorImage::JpegBudget::Measure()) * 1000.0; }

// Runs of the decode, each between two of the reference; fewer for a long
// one. Other work on the machine only adds time, so the best run is the
// decoder's own.
Timing Time(const Bytes& data, int eighths, std::vector<double>* referenceRuns)
{
    Timing t;
    std::vector<double> ratios;
    for (int run = 0; run < 5; ++run) {
        const double r0 = ReferenceMs();
        const double ms = DecodeMs(data, eighths);
        const double r1 = ReferenceMs();
        if (ms < 0) {
            return t;
        }
        const double r = std::min(r0, r1);
        referenceRuns->push_back(r);
        ratios.push_back(ms / r);
        t.ms = t.ms < 0 ? ms : std::min(t.ms, ms);
        if (ms > 5000 || (run >= 1 && ms > 1500) || (run >= 2 && ms > 300)) {
            break;
        }
    }
    t.against = *std::min_element(ratios.begin(), ratios.end());
    return t;
}

}  // namespace

namespace {

struct Row {
    std::string name;
    bool sound = false;
    bool arithmetic = false;
    size_t bytes = 0;
    bool taken = false;        // within the bounds at the thumbnail's scale
    uint64_t charge[2] = {};   // thumbnail, whole
    Timing time[2];
};

double PerUnit(const Row& r, int i) { return r.time[i].against / static_cast<double>(r.charge[i]); }

// Where each picture is written as it is measured (NNN.jpg), when given.
std::wstring g_keep;

void Measure(const char* name, bool sound, const Bytes& data, std::vector<double>* refRuns, std::vector<Row>* rows)
{
    if (!g_keep.empty()) {
        wchar_t file[32];
        swprintf(file, 32, L"\\%03zu.jpg", rows->size());
        doctest::WriteBytes(g_keep + file, data);
    }
    Row r;
    r.name = name;
    r.sound = sound;
    r.bytes = data.size();
    QorImage::JpegFrame f;
    if (!QorImage::ReadJpegFrame(data.data(), data.size(), &f)) {
        printf("%-60s not a frame the decoder takes\n", name);
        return;
    }
    r.arithmetic = f.arithmetic;
    r.charge[0] = f.scanWork + QorImage::JpegOutputWork(f, 1);
    r.charge[1] = f.scanWork + QorImage::JpegOutputWork(f, 8);
    QorImage::JpegInfo info;
    r.taken = QorImage::ReadJpegInfo(data.data(), data.size(), &info);
    for (int i = 0; i < 2; ++i) {
        r.time[i] = Time(data, i == 0 ? 1 : 8, refRuns);
    }
    printf("%03zu %-5s %-52s %9zu B %-7s", rows->size(), sound ? "sound" : "probe", name, r.bytes,
           r.taken ? "taken" : "refused");
    for (int i = 0; i < 2; ++i) {
        printf(" | %5.2f of the bound %8.0f ms %5.2f", static_cast<double>(r.charge[i]) / QorImage::kMaxScanWork,
               r.time[i].ms, r.time[i].against < 0 ? -1.0 : PerUnit(r, i) * 1e9);
    }
    printf("\n");
    fflush(stdout);
    rows->push_back(r);
}

}  // namespace

int RunCalibration(const char* filter, const wchar_t* keep)
{
    g_keep = keep ? keep : L"";
    std::vector<double> refRuns;
    std::vector<Row> rows;
    printf("bound: %llu units\n", static_cast<unsigned long long>(QorImage::kMaxScanWork));
    printf("kind  picture                                              size      bounds  | thumbnail (1/8): charge, "
           "time      | whole: charge, time\n");
    ForEachPicture(filter, false, [&](const char* name, PictureKind kind, const Bytes& data) {
        Measure(name, kind == PictureKind::Sound, data, &refRuns, &rows);
    });
    if (rows.empty() || refRuns.empty()) {
        return 0;
    }
    std::sort(refRuns.begin(), refRuns.end());
    const double ref = refRuns[refRuns.size() / 2];
    printf("\nthe machine's pace, as the budget measures it: median %.3f ns a unit (%.3f to %.3f over the run)\n",
           ref / 1000, refRuns.front() / 1000, refRuns.back() / 1000);
    const char* scales[2] = {"thumbnail (1/8)", "whole"};
    for (int i = 0; i < 2; ++i) {
        printf("\nTime per charged unit, %s, against the measure (ns a unit at its median; the time against the "
               "charge at the measured pace):\n",
               scales[i]);
        double lo = 1e30, hi = 0;
        const Row* loRow = nullptr;
        const Row* hiRow = nullptr;
        double soundMax = 0, takenMax = 0;
        const Row* soundMaxRow = nullptr;
        const Row* takenMaxRow = nullptr;
        for (const Row& r : rows) {
            if (r.time[i].against < 0) {
                continue;
            }
            const double ms = r.time[i].against * ref;
            const double perUnit = PerUnit(r, i) * ref * 1e6;
            printf("  %-5s %-52s %8.0f ms %7.3f %5.2f%s\n", r.sound ? "sound" : "probe", r.name.c_str(), ms, perUnit,
                   PerUnit(r, i) * 1e9,
                   r.arithmetic ? " (arithmetic)" : (ms > 50 ? "" : " (under 50 ms)"));
            if (!r.arithmetic && ms > 50) {
                if (perUnit < lo) { lo = perUnit; loRow = &r; }
                if (perUnit > hi) { hi = perUnit; hiRow = &r; }
            }
            if (r.sound && ms > soundMax) { soundMax = ms; soundMaxRow = &r; }
            // Taken at this scale: within the bounds, and its pixels at this
            // scale within the work.
            if (r.taken && r.charge[i] <= QorImage::kMaxScanWork && ms > takenMax) {
                takenMax = ms;
                takenMaxRow = &r;
            }
        }
        if (loRow && hiRow) {
            printf("  spread (Huffman, over 50 ms): %.2f, from %.3f (%s) to %.3f (%s)\n", hi / lo, lo,
                   loRow->name.c_str(), hi, hiRow->name.c_str());
        }
        if (soundMaxRow && takenMaxRow) {
            printf("  costliest sound picture: %.0f ms (%s); longest file taken: %.0f ms (%s), %.2f times it\n",
                   soundMax, soundMaxRow->name.c_str(), takenMax, takenMaxRow->name.c_str(), takenMax / soundMax);
        }
    }
    return 0;
}

int RunMeasure(int times)
{
    std::vector<double> ns;
    for (int i = 0; i < std::max(times, 1); ++i) {
        const double t0 = Now();
        const uint64_t budget = QorImage::JpegBudget::Measure();
        const double ms = Now() - t0;
        ns.push_back(NsPerUnit(budget));
        printf("budget %7.0f ms (%.3f ns a unit), measured in %.0f ms\n", budget / 1e4, ns.back(), ms);
    }
    std::sort(ns.begin(), ns.end());
    printf("ns a unit: median %.3f, from %.3f to %.3f; headroom %.2f, bound %llu units\n", ns[ns.size() / 2],
           ns.front(), ns.back(), QorImage::kBudgetHeadroom,
           static_cast<unsigned long long>(QorImage::kMaxScanWork));
    return 0;
}
