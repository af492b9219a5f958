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
//   jpeg_bench <scratch folder> [limit in seconds, 120] [names containing]
//   jpeg_bench one <thumb|preview|turn> <file>     (the child)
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
#include "JpegProbes.h"
#include "docfile/ImageUtil.h"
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

// One call on one file; prints "<result> <ms> <peak MB> <processor ms>".
int RunOne(const std::wstring& op, const std::wstring& file)
{
    Gdiplus::GdiplusStartupInput in;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &in, nullptr);
    const double t0 = Now(), cpu0 = ThreadCpu();
    const char* result = "refused";
    if (op == L"thumb") {
        const std::wstring thumb = file + L".thumb.jpg";
        if (QorImage::MakeThumbnail(file.c_str(), thumb.c_str(), 200, 200)) {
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
    printf("%s %.0f %.0f %.0f\n", result, ms, PeakMegabytes(GetCurrentProcess()), cpu);
    fflush(stdout);
    Gdiplus::GdiplusShutdown(token);
    return 0;
}

// Runs this program on one call in a child; its line, or what the parent saw.
std::string InChild(const wchar_t* op, const std::wstring& file, DWORD limitMs)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" one " + op + L" \"" + file + L"\"";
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

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && std::wstring(argv[1]) == L"one") {
        return RunOne(argv[2], argv[3]);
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
        {"beyond", doctest::ProbesBeyondTheBounds()}, {"no-turn", doctest::ProbesBeyondAnyTurn()},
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
