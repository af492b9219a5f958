// Time and peak memory of every decode and turn of the JPEG probe files
// (tests/docfile/JpegProbes), and of the largest page in a file that runs on
// past what one decode may hold: the thumbnail (MakeThumbnail into a
// 200 x 200 box), the preview's page picture (its size, then the decode
// fitted to an 800 x 1000 page view) and the lossless turn by 90 degrees.
// Each runs in a child process of its own, so that the peak memory is that
// one call's; a child that has not ended within the limit is ended and
// reported so. The time is given twice: as the clock on the wall saw it and
// as the processor time of the call, which other work on the machine changes
// less. A probe whose data makes its cost is followed by a baseline page of
// its size.
//
// "calls": every picture of the corpus (JpegCorpus.h, sound and hostile) and
// every probe of the tests, each as the document library takes it: its
// thumbnail (160 x 160, as CreateThumbnail makes it) and the turn of a copy
// by 90 degrees, each call's processor and clock time and what it gave
// (made, refused, or stopped by the decoding budget), and each file's
// longest call against the costliest sound picture's longest call; with
// "nobudget", the budget is lifted in the children.
//
//   jpeg_bench <scratch folder> [limit in seconds, 120] [names containing]
//   jpeg_bench calls <scratch folder> [names containing] [nobudget]
//   jpeg_bench one <thumb|thumb160|preview|turn> <file> [nobudget]  (the child)
//   jpeg_bench charges [names containing]      (each file's charge against the
//                                                  bound, nothing decoded)
//   jpeg_bench calibrate [names containing] [folder to keep the files in]
//                                                  (JpegCalibration.cpp)
#include <windows.h>
#include <psapi.h>
#include <objidl.h>
#include <gdiplus.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "../BenchClock.h"
#include "JpegCalibration.h"
#include "JpegCorpus.h"
#include "JpegProbes.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegDecode.h"
#include "docfile/JpegFrame.h"
#include "docfile/JpegRotate.h"
#include "views/PagePicture.h"

namespace {

// Processor time of a thread or a process so far, in milliseconds.
double Milliseconds(const FILETIME& kernel, const FILETIME& user)
{
    ULARGE_INTEGER k, u;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    return static_cast<double>(k.QuadPart + u.QuadPart) / 10000.0;
}

double ThreadCpu()
{
    FILETIME made, ended, kernel, user;
    return GetThreadTimes(GetCurrentThread(), &made, &ended, &kernel, &user) ? Milliseconds(kernel, user) : 0;
}

double ProcessCpu(HANDLE process)
{
    FILETIME made, ended, kernel, user;
    return GetProcessTimes(process, &made, &ended, &kernel, &user) ? Milliseconds(kernel, user) : 0;
}

double PeakMegabytes(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS c = {};
    c.cb = sizeof(c);
    GetProcessMemoryInfo(process, &c, sizeof(c));
    return c.PeakWorkingSetSize / 1048576.0;
}

// One call on one file; prints "<result> <ms> <peak MB> <processor ms>",
// the result "stopped" when the decoding budget stopped it.
int RunOne(const std::wstring& op, const std::wstring& file, bool noBudget)
{
    Gdiplus::GdiplusStartupInput in;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &in, nullptr);
    if (noBudget) {
        QorImage::JpegBudget::s_nBudget = ~uint64_t(0) / 2;
    }
    const unsigned stops = QorImage::JpegBudget::s_nStops;
    const double t0 = Now(), cpu0 = ThreadCpu();
    const char* result = "refused";
    if (op == L"thumb" || op == L"thumb160") {
        const std::wstring thumb = file + L".thumb.jpg";
        const int box = op == L"thumb" ? 200 : 160;
        if (QorImage::MakeThumbnail(file.c_str(), thumb.c_str(), box, box)) {
            result = "made";
        }
    } else if (op == L"preview") {
        std::vector<unsigned char> bytes;
        int w = 0, h = 0;
        if (PagePicture::ReadFileBytes(file.c_str(), bytes) && PagePicture::ImageSize(bytes, &w, &h)) {
            const double s = std::min(800.0 / w, 1000.0 / h);
            std::unique_ptr<Gdiplus::Bitmap> picture(
                PagePicture::Decode(bytes, static_cast<int>(w * s) + 1, static_cast<int>(h * s) + 1));
            if (picture) {
                result = "shown";
            }
        }
    } else if (op == L"turn") {
        std::vector<unsigned char> in, out;
        if (QorImage::ReadPictureFile(file.c_str(), in) && QorImage::RotateJpeg(in, 90, out)) {
            result = "turned";
        }
    }
    const double ms = Now() - t0, cpu = ThreadCpu() - cpu0;
    if (QorImage::JpegBudget::s_nStops != stops) {
        result = "stopped";
    }
    printf("%s %.0f %.0f %.0f\n", result, ms, PeakMegabytes(GetCurrentProcess()), cpu);
    fflush(stdout);
    Gdiplus::GdiplusShutdown(token);
    return 0;
}

// Runs this program on one call in a child; its line, or what the parent saw.
std::string InChild(const wchar_t* op, const std::wstring& file, DWORD limitMs, bool noBudget = false)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" one " + op + L" \"" + file + L"\"";
    if (noBudget) {
        cmd += L" nobudget";
    }
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &sa, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return "not started";
    }
    CloseHandle(writeEnd);
    const double t0 = Now();
    std::string line;
    if (WaitForSingleObject(pi.hProcess, limitMs) == WAIT_TIMEOUT) {
        char text[96];
        snprintf(text, sizeof(text), "not-ended %.0f %.0f %.0f", Now() - t0, PeakMegabytes(pi.hProcess),
                 ProcessCpu(pi.hProcess));
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, INFINITE);
        line = text;
    } else {
        char buf[256];
        DWORD got = 0;
        while (ReadFile(readEnd, buf, sizeof(buf), &got, nullptr) && got > 0) {
            line.append(buf, got);
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        if (line.empty()) {
            line = "ended-with-" + std::to_string(code);
        }
    }
    CloseHandle(readEnd);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return line;
}

// The three calls on the file, each in a child.
void ReportFile(const char* group, const char* name, const std::wstring& file, long long size, DWORD limitMs)
{
    printf("%-9s %-76s %9lld B\n", group, name, size);
    for (const wchar_t* op : {L"thumb", L"preview", L"turn"}) {
        const std::string line = InChild(op, file, limitMs);
        char result[32] = "";
        double ms = 0, mb = 0, cpu = 0;
        if (sscanf(line.c_str(), "%31s %lf %lf %lf", result, &ms, &mb, &cpu) == 4) {
            printf("          %-8ls %-10s %9.0f ms %9.0f ms cpu %8.0f MB peak\n", op, result, ms, cpu, mb);
        } else {
            printf("          %-8ls %s\n", op, line.c_str());
        }
        fflush(stdout);
        DeleteFileW((file + L".thumb.jpg").c_str());
    }
}

void Report(const char* group, const doctest::JpegProbe& probe, const std::wstring& dir, DWORD limitMs)
{
    const doctest::Bytes data = probe.make();
    const std::wstring file = dir + L"\\probe.jpg";
    doctest::WriteBytes(file, data);
    ReportFile(group, probe.name, file, static_cast<long long>(data.size()), limitMs);
}

const char* KindText(PictureKind k) { return k == PictureKind::Sound ? "sound" : "hostile"; }

// One call of the corpus run, as the child saw it.
struct Call {
    std::string result = "not run";
    double ms = 0, cpu = 0, mb = 0;
};

Call CallInChild(const wchar_t* op, const std::wstring& file, bool noBudget)
{
    const std::string line = InChild(op, file, 300000, noBudget);
    Call c;
    char result[32] = "";
    if (sscanf(line.c_str(), "%31s %lf %lf %lf", result, &c.ms, &c.mb, &c.cpu) == 4) {
        c.result = strcmp(result, "turned") == 0 ? "made" : result;
    } else {
        c.result = line;
    }
    return c;
}

struct CallRow {
    std::string name;
    PictureKind kind = PictureKind::Hostile;
    double mb = 0;
    double charge = 0;  // of the bound, at the thumbnail's scale
    bool estimateTakes = false;
    Call thumb, turn;
    double Longest() const { return std::max(thumb.cpu, turn.cpu); }
};

// Each file's charge against the bound at the thumbnail's scale and whole.
int RunCharges(const char* filter)
{
    ForEachPicture(filter, true, [](const char* name, PictureKind kind, const doctest::Bytes& data) {
        QorImage::JpegFrame f;
        if (!QorImage::ReadJpegFrame(data.data(), data.size(), &f)) {
            printf("%-7s %-100s not a frame the decoder takes\n", KindText(kind), name);
            return;
        }
        const double bound = double(QorImage::kMaxScanWork);
        printf("%-7s %-100s %8.2f MB  %.5f  %.5f  %s\n", KindText(kind), name, data.size() / 1e6,
               double(f.scanWork + QorImage::JpegOutputWork(f, 1)) / bound,
               double(f.scanWork + QorImage::JpegOutputWork(f, 8)) / bound,
               QorImage::JpegFrameIsPlausible(f, data.size()) ? "taken" : "refused");
        fflush(stdout);
    });
    return 0;
}

// Every sound and hostile picture of the corpus and every probe of the
// tests: the thumbnail and the turn, each in a child.
int RunCalls(const std::wstring& dir, const char* filter, bool noBudget)
{
    CreateDirectoryW(dir.c_str(), nullptr);
    std::vector<CallRow> rows;
    auto measure = [&](const char* name, PictureKind kind, const doctest::Bytes& data) {
        CallRow r;
        r.name = name;
        r.kind = kind;
        r.mb = data.size() / 1e6;
        QorImage::JpegFrame f;
        if (QorImage::ReadJpegFrame(data.data(), data.size(), &f)) {
            r.charge = double(f.scanWork + QorImage::JpegOutputWork(f, 1)) / double(QorImage::kMaxScanWork);
            r.estimateTakes = QorImage::JpegFrameIsPlausible(f, data.size());
        }
        const std::wstring file = dir + L"\\picture.jpg";
        doctest::WriteBytes(file, data);
        r.thumb = CallInChild(L"thumb160", file, noBudget);
        DeleteFileW((file + L".thumb.jpg").c_str());
        r.turn = CallInChild(L"turn", file, noBudget);
        DeleteFileW(file.c_str());
        printf("%-7s %-100s %8.2f MB %5.2f %-8s | thumbnail %-8s cpu %6.0f ms clock %6.0f ms "
               "| turn %-8s cpu %6.0f ms clock %6.0f ms %5.0f MB\n",
               KindText(kind), name, r.mb, r.charge, r.estimateTakes ? "taken" : "refused",
               r.thumb.result.c_str(), r.thumb.cpu, r.thumb.ms, r.turn.result.c_str(), r.turn.cpu, r.turn.ms,
               r.turn.mb);
        fflush(stdout);
        rows.push_back(r);
    };
    printf("budget %s; bound %llu units\n", noBudget ? "lifted" : "in force",
           static_cast<unsigned long long>(QorImage::kMaxScanWork));
    ForEachPicture(filter, true, measure);
    // The yardstick: the costliest sound picture's longest call.
    const CallRow* costliest = nullptr;
    for (const CallRow& r : rows) {
        if (r.kind == PictureKind::Sound && (!costliest || r.Longest() > costliest->Longest())) {
            costliest = &r;
        }
    }
    if (!costliest || costliest->Longest() <= 0) {
        return 0;
    }
    const double yardstick = costliest->Longest();
    printf("\ncostliest sound picture: %s, its longest call %.0f ms of processor time\n\n", costliest->name.c_str(),
           yardstick);
    printf("| | file | MB | charge | thumbnail: cpu ms, clock ms | turn: cpu ms, clock ms | "
           "longest call / costliest sound |\n");
    printf("|---|---|---|---|---|---|---|\n");
    int over = 0, soundRefused = 0;
    for (const CallRow& r : rows) {
        printf("| %s | %s | %.1f | %.2f%s | %s, %.0f, %.0f | %s, %.0f, %.0f | %.2f |\n", KindText(r.kind),
               r.name.c_str(), r.mb, r.charge, r.estimateTakes ? "" : " (refused)", r.thumb.result.c_str(), r.thumb.cpu,
               r.thumb.ms, r.turn.result.c_str(), r.turn.cpu, r.turn.ms, r.Longest() / yardstick);
        const bool accepted = r.thumb.result != "refused" || r.turn.result != "refused";
        if (accepted && r.Longest() > 2 * yardstick) {
            ++over;
        }
        if (r.kind == PictureKind::Sound && r.thumb.result != "made") {
            ++soundRefused;
        }
    }
    printf("\nfiles accepted or stopped over 2 times the costliest sound picture's longest call: %d; sound pictures "
           "without a thumbnail: %d\n",
           over, soundRefused);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if ((argc == 4 || argc == 5) && std::wstring(argv[1]) == L"one") {
        return RunOne(argv[2], argv[3], argc == 5 && std::wstring(argv[4]) == L"nobudget");
    }
    if (argc >= 2 && std::wstring(argv[1]) == L"charges") {
        char names[256] = "";
        if (argc > 2) {
            WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, names, sizeof(names), nullptr, nullptr);
        }
        return RunCharges(names);
    }
    if (argc >= 3 && std::wstring(argv[1]) == L"calls") {
        char names[256] = "";
        if (argc > 3) {
            WideCharToMultiByte(CP_UTF8, 0, argv[3], -1, names, sizeof(names), nullptr, nullptr);
        }
        return RunCalls(argv[2], names, argc > 4 && std::wstring(argv[4]) == L"nobudget");
    }
    if (argc >= 2 && std::wstring(argv[1]) == L"calibrate") {
        char names[256] = "";
        if (argc > 2) {
            WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, names, sizeof(names), nullptr, nullptr);
        }
        return RunCalibration(names, argc > 3 ? argv[3] : nullptr);
    }
    if (argc < 2) {
        fprintf(stderr, "usage: jpeg_bench <scratch folder> [limit in seconds] [names containing]\n");
        return 2;
    }
    const std::wstring dir = argv[1];
    CreateDirectoryW(dir.c_str(), nullptr);
    const DWORD limitMs = static_cast<DWORD>((argc > 2 ? _wtoi(argv[2]) : 120) * 1000);
    char filter[256] = "";
    if (argc > 3) {
        WideCharToMultiByte(CP_UTF8, 0, argv[3], -1, filter, sizeof(filter), nullptr, nullptr);
    }
    const struct {
        const char* group;
        const std::vector<doctest::JpegProbe>& probes;
    } groups[] = {
        {"beyond", doctest::ProbesBeyondTheBounds()}, {"stopped", doctest::ProbesStoppedByTheBudget()},
        {"no-turn", doctest::ProbesBeyondAnyTurn()},
        {"reads", doctest::ProbesTheDecoderReads()},  {"bound", doctest::ProbesAtTheBounds()},
        {"largest", doctest::LargestScannedPages()},
    };
    for (const auto& g : groups) {
        for (const auto& p : g.probes) {
            if (strstr(p.name, filter) == nullptr) {
                continue;
            }
            Report(g.group, p, dir, limitMs);
            if (p.page) {
                Report("page", {"  baseline page of that size", p.page}, dir, limitMs);
            }
        }
    }
    // Bilevel pages (through GDI+): the largest a scanner makes, 600 dpi on
    // the long paper, and a white one of 5 KB claiming 40,000 x 40,000.
    const std::wstring fax = dir + L"\\fax.tiff";
    const unsigned faxSizes[][2] = {{5224, 21154}, {40000, 40000}};
    for (const auto& size : faxSizes) {
        const doctest::Bytes page = doctest::WhiteFaxPage(size[0], size[1]);
        doctest::WriteBytes(fax, page);
        char name[64];
        snprintf(name, sizeof(name), "white bilevel page %u x %u", size[0], size[1]);
        ReportFile("bilevel", name, fax, static_cast<long long>(page.size()), limitMs);
    }
    DeleteFileW(fax.c_str());
    // The largest page, its file running on in zeros (which take no disk)
    // past what one decode may hold, and past 1 GiB.
    const std::wstring file = dir + L"\\long.jpg";
    for (long long size : {static_cast<long long>(QorImage::kMaxPictureFileBytes) + 1, (1ll << 30) + 1}) {
        doctest::WriteBytesSized(file, doctest::LargestScannedPage(), size);
        ReportFile("long", "largest scanned page, its file run on in zeros", file, size, limitMs);
    }
    DeleteFileW(file.c_str());
    return 0;
}
