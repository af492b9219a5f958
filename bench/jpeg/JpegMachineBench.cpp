// How fast this machine decodes, as the programs measure it for the
// decoding budget (docfile/JpegMachine.cpp), and how each picture of the
// corpus compares with it: its thumbnail's processor time against what the
// budget allows for its charge.
//
//   jpeg_machine measure [times]      the budget measured again and again:
//                                     its processor time and what it makes
//                                     of a unit of work
//   jpeg_machine rates [names containing] [thumb|whole|turn]
//                                     each picture's call (a thumbnail's
//                                     decode at 1/8, a whole decode, a turn
//                                     by 90 degrees), with the budget
//                                     lifted: its processor time, its
//                                     charge, and that time against the
//                                     charge at the measured pace (1.00:
//                                     as the measure; the budget stops a
//                                     call past the headroom)
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "JpegCorpus.h"
#include "docfile/JpegDecode.h"
#include "docfile/JpegFrame.h"
#include "docfile/JpegRotate.h"

namespace {

double ThreadMs()
{
    FILETIME made, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &made, &ended, &kernel, &user)) {
        return 0;
    }
    ULARGE_INTEGER k, u;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    return static_cast<double>(k.QuadPart + u.QuadPart) / 10000.0;
}

// The budget's nanoseconds a unit of work, without its headroom.
double NsPerUnit(uint64_t budget)
{
    return double(budget) * 100.0 / QorImage::kBudgetHeadroom / double(QorImage::kMaxScanWork);
}

int RunMeasure(int times)
{
    std::vector<double> ns;
    for (int i = 0; i < times; ++i) {
        const double t0 = ThreadMs();
        const uint64_t budget = QorImage::JpegBudget::Measure();
        const double ms = ThreadMs() - t0;
        ns.push_back(NsPerUnit(budget));
        printf("budget %7.0f ms  (%.3f ns a unit; measured in %.0f ms)\n", budget / 1e4, ns.back(), ms);
    }
    std::sort(ns.begin(), ns.end());
    printf("ns a unit: median %.3f, from %.3f to %.3f; headroom %.2f, bound %llu units\n", ns[ns.size() / 2],
           ns.front(), ns.back(), QorImage::kBudgetHeadroom, static_cast<unsigned long long>(QorImage::kMaxScanWork));
    return 0;
}

int RunRates(const char* filter, const std::string& call)
{
    const double pace = NsPerUnit(QorImage::JpegBudget::Measure());
    printf("measured: %.3f ns a unit; budget %.0f ms\n", pace, QorImage::JpegBudget::s_nBudget / 1e4);
    QorImage::JpegBudget::s_nBudget = ~uint64_t(0) / 2;
    ForEachPicture(filter, true, [&](const char* name, PictureKind kind, const doctest::Bytes& data) {
        QorImage::JpegFrame f;
        if (!QorImage::ReadJpegFrame(data.data(), data.size(), &f)) {
            printf("%-7s %-90s not a frame\n", kind == PictureKind::Sound ? "sound" : "hostile", name);
            return;
        }
        const int eighths = call == "thumb" ? 1 : 8;
        uint64_t charge = f.scanWork + QorImage::JpegOutputWork(f, eighths);
        if (call == "turn") {
            charge = f.scanWork + std::max(QorImage::JpegLosslessTurnWork(f), QorImage::JpegPixelTurnWork(f));
        }
        double best = -1;
        bool made = false;
        for (int run = 0; run < 3 && (best < 0 || best < 1500); ++run) {
            const double t0 = ThreadMs();
            if (call == "turn") {
                std::vector<unsigned char> out;
                made = QorImage::RotateJpeg(data, 90, out);
            } else {
                std::vector<unsigned char> pixels;
                made = QorImage::DecodeJpeg(data.data(), data.size(), eighths == 1 ? 160 : 1 << 30, eighths == 1 ? 160 : 1 << 30,
                                            QorImage::JpegPixels::Bgr, eighths == 1, [&](int w, int h) {
                                                pixels.resize(size_t(w) * h * 3);
                                                return QorImage::JpegTarget{pixels.data(), size_t(w) * 3};
                                            });
            }
            const double ms = ThreadMs() - t0;
            best = best < 0 ? ms : std::min(best, ms);
        }
        const double expected = double(charge) * pace / 1e6;
        printf("%-7s %-90s %8.2f MB charge %5.2f %-8s %7.0f ms  %5.2f of its charge's time\n",
               kind == PictureKind::Sound ? "sound" : "hostile", name, data.size() / 1e6,
               double(charge) / double(QorImage::kMaxScanWork), made ? "made" : "refused", best,
               expected > 0 ? best / expected : 0);
        fflush(stdout);
    });
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    auto narrow = [](const wchar_t* w) {
        char text[256] = "";
        WideCharToMultiByte(CP_UTF8, 0, w, -1, text, sizeof(text), nullptr, nullptr);
        return std::string(text);
    };
    if (argc >= 2 && std::wstring(argv[1]) == L"measure") {
        return RunMeasure(argc > 2 ? _wtoi(argv[2]) : 10);
    }
    if (argc >= 2 && std::wstring(argv[1]) == L"rates") {
        const std::string filter = argc > 2 ? narrow(argv[2]) : "";
        return RunRates(filter.c_str(), argc > 3 ? narrow(argv[3]) : "thumb");
    }
    fprintf(stderr, "usage: jpeg_machine measure [times] | rates [names containing] [thumb|whole|turn]\n");
    return 2;
}
