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
// by 90 degrees (of a sound picture whose turn goes through its pixels also
// by 180, and of those the corpus asks it for by 270), and for the pictures
// the corpus puts in a PDF the preview's picture of that page turned by 90
// degrees (GetFileForPreview), each call's processor and clock time, its
// peak memory and what it gave (made, refused, or stopped by the decoding
// budget). It runs twice: on an idle machine, then with every processor
// busy copying memory (MemoryLoad), each pass with its table and its
// summary against the costliest sound thumbnail of that pass (a sound
// picture's turn refused even with its scans' charge left out is counted
// apart from those not made, as beyond the memory bound: see
// TurnBeyondMemory). The files are
// made in the first pass and kept in the scratch folder for the second.
// With "nobudget", the budget is lifted in the children (not in the
// document library's, which keeps its own); "idle" or "loaded" runs that
// pass alone; a call still running after the limit (120 s unless
// "limit=<seconds>") is ended and shows as not-ended, its processor time
// unknown ("?": what Wine gives for a process still running is no measure
// of the call) and counted as over in both.
//
//   jpeg_bench <scratch folder> [limit in seconds, 120] [names containing]
//   jpeg_bench calls <scratch folder> [names containing] [nobudget] [idle|loaded] [limit=<seconds a call, 120>]
//   jpeg_bench one <thumb|thumb160|preview|turn|turn90|turn180|turn270|pdf> <file> [nobudget]  (the child)
//   jpeg_bench charges [names containing]      (each file's charge against the
//                                                  bound, nothing decoded)
//   jpeg_bench warnings [names containing]     (each picture decoded whole by
//                                                  libjpeg, its warnings)
//   jpeg_bench calibrate [names containing] [folder to keep the files in]
//                                                  (JpegCalibration.cpp)
//   jpeg_bench measure [times]                 (the machine measured for the
//                                                  budget, again and again)
#include <windows.h>
#include <psapi.h>
#include <objidl.h>
#include <gdiplus.h>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>
#include <jpeglib.h>

#include "../BenchClock.h"
#include "JpegCalibration.h"
#include "JpegCorpus.h"
#include "JpegProbes.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegDecode.h"
#include "docfile/JpegFrame.h"
#include "docfile/JpegRotate.h"
#include "docfile/PdfEditor.h"
#include "docfile/PdfWriter.h"
#include "docfile/QorNeloFile.h"
#include "common/QorNeloCommon.h"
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
    } else if (op == L"turn" || op == L"turn90" || op == L"turn180" || op == L"turn270") {
        const int angle = op == L"turn" ? 90 : _wtoi(op.c_str() + 4);
        std::vector<unsigned char> in, out;
        if (QorImage::ReadPictureFile(file.c_str(), in) && QorImage::RotateJpeg(in, angle, out)) {
            result = "turned";
        }
    } else if (op == L"pdf") {
        // The preview's picture of the PDF's first page, through the
        // document library, whose decoder keeps its own budget: a stop is
        // known by its line in the log.
        wchar_t log[MAX_PATH] = L"";
        CmnGetLogFilePath(log, MAX_PATH);
        const size_t logged = doctest::ReadLogText(log).size();
        CString picture;
        if (GetFileForPreview(CString(file.c_str()), 1, QORFILE_TYPE_PDF, &picture, nullptr) == 1) {
            result = "made";
            DeleteFileW(picture);
        } else {
            const std::string text = doctest::ReadLogText(log);
            if (text.size() > logged && text.find("JPEG stopped", logged) != std::string::npos) {
                result = "stopped";
            }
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
    // Wine now and then fails to start a process while its server is busy:
    // a start is tried again before the call counts as not started.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != 0;
        if (!started) {
            Sleep(500);
        }
    }
    if (!started) {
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
    bool Run() const { return result != "not run"; }
};

// The longest a call of the corpus run may take ("limit=<seconds>").
DWORD g_callLimitMs = 120000;

Call CallInChild(const wchar_t* op, const std::wstring& file, bool noBudget)
{
    const std::string line = InChild(op, file, g_callLimitMs, noBudget);
    Call c;
    char result[32] = "";
    if (sscanf(line.c_str(), "%31s %lf %lf %lf", result, &c.ms, &c.mb, &c.cpu) == 4) {
        c.result = strcmp(result, "turned") == 0 ? "made" : result;
    } else {
        c.result = line;
    }
    if (c.result == "not-ended") {
        c.cpu = -1;
    }
    return c;
}

// A call's processor time, "?" when it is not known.
std::string CpuText(const Call& c, const char* format)
{
    char text[32] = "?";
    if (c.cpu >= 0) {
        snprintf(text, sizeof(text), format, c.cpu);
    }
    return text;
}

// The calls of one file, in the order of the table's columns.
enum CallKind { kThumb, kTurn90, kTurn180, kTurn270, kPdf, kCallKinds };
const wchar_t* const kCallOps[kCallKinds] = {L"thumb160", L"turn90", L"turn180", L"turn270", L"pdf"};
const char* const kCallNames[kCallKinds] = {"thumbnail", "turn", "turn 180", "turn 270", "PDF preview"};

struct CallRow {
    std::string name;
    PictureKind kind = PictureKind::Hostile;
    double mb = 0;
    double charge = 0;  // of the bound, at the thumbnail's scale
    bool estimateTakes = false;
    std::wstring file, pdf;  // kept in the scratch folder for the second pass
    bool asked[kCallKinds] = {};
    bool beyondMemory[kCallKinds] = {};  // a turn refused without its scans' charge (TurnBeyondMemory)
    Call calls[kCallKinds];
    double Longest() const
    {
        double most = 0;
        for (const Call& c : calls) {
            most = std::max(most, c.cpu);
        }
        return most;
    }
    double Peak() const
    {
        double most = 0;
        for (const Call& c : calls) {
            most = std::max(most, c.mb);
        }
        return most;
    }
};

// A PDF of this system's writer whose one page is the JPEG, turned by 90
// degrees by its editor (/Rotate 90), as the preview finds a page turned in
// the program.
bool MakeTurnedPdf(const std::wstring& jpeg, const std::wstring& pdf)
{
    static const char kCreator[] = "Qor Veltrano Connect Application V1.0L30 for Windows #VS-A1";
    static const char kPrefix[] = "Qor Veltrano Connect Application V1.0L30 for Windows #";
    QORPDFDocument* doc = PDFCreate(pdf.c_str());
    if (!doc) {
        return false;
    }
    if (PDFAdd(doc, jpeg.c_str()) != 0) {
        PDFClose(doc, kCreator);
        DeleteFileW(pdf.c_str());
        return false;
    }
    if (PDFClose(doc, kCreator) != 0) {
        return false;
    }
    QORPDFEditDocument* edit = nullptr;
    if (QORPDFOpen(pdf.c_str(), &edit) != 0) {
        return false;
    }
    const bool turned = QORPDFPageRotate(edit, 1, 90) == 0 && QORPDFSave(edit, kPrefix, pdf.c_str()) == 0;
    FreeDocument(&edit);
    return turned;
}

// Every processor busy copying memory: a thread for each, copying a buffer
// of 48 MB to another and back, so that the decoder shares the caches and
// the memory's bandwidth with them (a loop that only counts would leave
// both to it). Paused, the threads wait; the buffers stay.
class MemoryLoad {
public:
    MemoryLoad()
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        for (DWORD i = 0; i < info.dwNumberOfProcessors; ++i) {
            Worker* w = new Worker;
            w->load = this;
            w->a.assign(kBytes, static_cast<unsigned char>(i));
            w->b.assign(kBytes, 0);
            w->thread = CreateThread(nullptr, 0, &MemoryLoad::Copy, w, 0, nullptr);
            workers_.push_back(w);
        }
    }
    ~MemoryLoad()
    {
        ending_ = true;
        SetEvent(go_);
        for (Worker* w : workers_) {
            WaitForSingleObject(w->thread, INFINITE);
            CloseHandle(w->thread);
            delete w;
        }
        CloseHandle(go_);
    }
    void Run(bool on)
    {
        if (on) {
            SetEvent(go_);
        } else {
            ResetEvent(go_);
        }
        running_ = on;
    }
    size_t Threads() const { return workers_.size(); }
    // Buffers copied so far, by all threads.
    unsigned long long Copies() const { return copies_; }

private:
    static constexpr size_t kBytes = size_t(48) << 20;
    struct Worker {
        MemoryLoad* load = nullptr;
        std::vector<unsigned char> a, b;
        HANDLE thread = nullptr;
    };
    static DWORD WINAPI Copy(void* p)
    {
        Worker* w = static_cast<Worker*>(p);
        MemoryLoad* load = w->load;
        for (;;) {
            WaitForSingleObject(load->go_, INFINITE);
            if (load->ending_) {
                return 0;
            }
            while (load->running_ && !load->ending_) {
                memcpy(w->b.data(), w->a.data(), kBytes);
                memcpy(w->a.data(), w->b.data(), kBytes);
                load->copies_ += 2;
            }
        }
    }
    HANDLE go_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> running_{false}, ending_{false};
    std::atomic<unsigned long long> copies_{0};
    std::vector<Worker*> workers_;
};

// A turn goes through the pixels where the frame is not a whole number of
// MCUs along the edge that the turn moves to the top or to the left.
bool TurnsThroughPixels(const QorImage::JpegFrame& f)
{
    return f.width % (8 * f.maxH) != 0 || f.height % (8 * f.maxV) != 0;
}

// A turn refused with the frame's charge for its scans left out. That is
// the memory bound for the corpus's sound photos, but the bound of the
// segments a turn copies or the turn's own work would be counted here too:
// nothing tells them apart.
bool TurnBeyondMemory(QorImage::JpegFrame f, size_t size, int angle)
{
    f.scanWork = 0;
    return QorImage::JpegTurnWayOf(f, size, angle) == QorImage::JpegTurnWay::Refused;
}

// One file's calls, each in a child, and its line.
void RunRow(CallRow& r, bool noBudget)
{
    for (int k = 0; k < kCallKinds; ++k) {
        if (r.asked[k]) {
            r.calls[k] = CallInChild(kCallOps[k], k == kPdf ? r.pdf : r.file, noBudget);
        }
    }
    DeleteFileW((r.file + L".thumb.jpg").c_str());
    printf("%-7s %-100s %8.2f MB %5.2f %-8s", KindText(r.kind), r.name.c_str(), r.mb, r.charge,
           r.estimateTakes ? "taken" : "refused");
    for (int k = 0; k < kCallKinds; ++k) {
        if (r.asked[k]) {
            const Call& c = r.calls[k];
            printf(" | %s %-8s cpu %6s ms clock %6.0f ms %5.0f MB", kCallNames[k], c.result.c_str(),
                   CpuText(c, "%.0f").c_str(), c.ms, c.mb);
        }
    }
    printf("\n");
    fflush(stdout);
}

// One pass's table and summary, against the costliest sound thumbnail of
// the pass.
void ReportPass(const char* pass, const std::vector<CallRow>& rows)
{
    const CallRow* costliest = nullptr;
    for (const CallRow& r : rows) {
        if (r.kind == PictureKind::Sound && (!costliest || r.calls[kThumb].cpu > costliest->calls[kThumb].cpu)) {
            costliest = &r;
        }
    }
    // Without a sound picture in the run, a millisecond stands in for it.
    const bool yardstick = costliest && costliest->calls[kThumb].cpu > 0;
    const double cpuYard = yardstick ? costliest->calls[kThumb].cpu : 1;
    const double clockYard = yardstick ? costliest->calls[kThumb].ms : 1;
    if (yardstick) {
        printf("\n%s pass: costliest sound thumbnail: %s, %.0f ms of processor time, %.0f ms of clock time\n\n", pass,
               costliest->name.c_str(), cpuYard, clockYard);
    } else {
        printf("\n%s pass: no sound thumbnail to measure against (1 ms stands in for it)\n\n", pass);
    }
    printf("| | file | MB | charge |");
    for (const char* name : kCallNames) {
        printf(" %s: cpu ms, clock ms |", name);
    }
    printf(" peak MB | longest call / costliest sound thumbnail |\n|---|---|---|---|");
    for (int k = 0; k < kCallKinds; ++k) {
        printf("---|");
    }
    printf("---|---|\n");
    std::vector<std::string> notMade, beyondMemory, hostileCpu, hostileClock, turnCpu, turnClock, large;
    for (const CallRow& r : rows) {
        printf("| %s | %s | %.1f | %.2f%s |", KindText(r.kind), r.name.c_str(), r.mb, r.charge,
               r.estimateTakes ? "" : " (refused)");
        for (int k = 0; k < kCallKinds; ++k) {
            const Call& c = r.calls[k];
            if (!r.asked[k]) {
                printf(" |");
                continue;
            }
            printf(" %s, %s, %.0f |", c.result.c_str(), CpuText(c, "%.0f").c_str(), c.ms);
            const std::string what = r.name + " (" + kCallNames[k] + " " + c.result + ")";
            if (r.kind == PictureKind::Sound && c.result != "made") {
                (c.result == "refused" && r.beyondMemory[k] ? beyondMemory : notMade).push_back(what);
            }
            const bool turn = k != kThumb;
            if (r.kind == PictureKind::Hostile || turn) {
                std::vector<std::string>& cpuList = r.kind == PictureKind::Hostile ? hostileCpu : turnCpu;
                std::vector<std::string>& clockList = r.kind == PictureKind::Hostile ? hostileClock : turnClock;
                char figures[96];
                if (c.cpu < 0) {
                    snprintf(figures, sizeof(figures), ": not ended after %.0f s", c.ms / 1000);
                } else {
                    snprintf(figures, sizeof(figures), ": %.1fx", c.cpu / cpuYard);
                }
                if (c.cpu < 0 || c.cpu > 2 * cpuYard) {
                    cpuList.push_back(what + figures);
                }
                snprintf(figures, sizeof(figures), ": %.1fx", c.ms / clockYard);
                if (c.ms > 2 * clockYard) {
                    clockList.push_back(what + figures);
                }
            }
            if (c.mb > 1200) {
                char figures[32];
                snprintf(figures, sizeof(figures), ": %.0f MB", c.mb);
                large.push_back(what + figures);
            }
        }
        bool unended = false;
        for (const Call& c : r.calls) {
            unended = unended || c.cpu < 0;
        }
        printf(" %.0f | %.2f%s |\n", r.Peak(), r.Longest() / cpuYard, unended ? " and a call not ended" : "");
    }
    printf("\n%s pass: costliest sound thumbnail %.0f ms cpu, %.0f ms clock; sound pictures not made: %zu; "
           "sound turns beyond the memory bound: %zu; hostile calls over 2x it: %zu in cpu, %zu in clock; sound "
           "turns over 2x it: %zu in cpu, %zu in clock; calls with a peak over 1.2 GB: %zu\n",
           pass, cpuYard, clockYard, notMade.size(), beyondMemory.size(), hostileCpu.size(), hostileClock.size(),
           turnCpu.size(), turnClock.size(), large.size());
    const struct {
        const char* title;
        const std::vector<std::string>& list;
    } lists[] = {{"sound pictures not made", notMade},
                 {"sound turns beyond the memory bound", beyondMemory},
                 {"hostile calls over 2x in cpu", hostileCpu},
                 {"hostile calls over 2x in clock", hostileClock}, {"sound turns over 2x in cpu", turnCpu},
                 {"sound turns over 2x in clock", turnClock},      {"calls with a peak over 1.2 GB", large}};
    for (const auto& l : lists) {
        for (const std::string& what : l.list) {
            printf("  %s: %s\n", l.title, what.c_str());
        }
    }
    fflush(stdout);
}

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

// Each picture decoded whole by libjpeg's own decoder, with the warnings it
// gives (a sound picture has none; the corpus's hostile files are read by it
// too, most without one) and the scans it read.
struct WarningCount {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void WarningExit(j_common_ptr c) { longjmp(reinterpret_cast<WarningCount*>(c->err)->jump, 1); }
void WarningQuiet(j_common_ptr) {}

int RunWarnings(const char* filter)
{
    int warned = 0;
    ForEachPicture(filter, true, [&](const char* name, PictureKind kind, const doctest::Bytes& data) {
        jpeg_decompress_struct c;
        std::memset(&c, 0, sizeof(c));
        WarningCount err;
        c.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = WarningExit;
        err.pub.output_message = WarningQuiet;
        const double t0 = Now();
        bool decoded = false;
        int scans = 0;
        std::vector<unsigned char> row;
        if (!setjmp(err.jump)) {
            jpeg_create_decompress(&c);
            jpeg_mem_src(&c, data.data(), static_cast<unsigned long>(data.size()));
            jpeg_read_header(&c, TRUE);
            jpeg_start_decompress(&c);
            row.resize(static_cast<size_t>(c.output_width) * c.output_components);
            while (c.output_scanline < c.output_height) {
                JSAMPROW rows[1] = {row.data()};
                jpeg_read_scanlines(&c, rows, 1);
            }
            scans = c.input_scan_number;
            jpeg_finish_decompress(&c);
            decoded = true;
        }
        const long warnings = err.pub.num_warnings;
        jpeg_destroy_decompress(&c);
        if (kind == PictureKind::Sound && (!decoded || warnings != 0)) {
            ++warned;
        }
        printf("%-7s %-100s %8.2f MB  %s, %ld warnings, %d scans, %.0f ms\n", KindText(kind), name, data.size() / 1e6,
               decoded ? "decoded" : "failed", warnings, scans, Now() - t0);
        fflush(stdout);
    });
    printf("sound pictures failed or with warnings: %d\n", warned);
    return warned == 0 ? 0 : 1;
}

// Every sound and hostile picture of the corpus and every probe of the
// tests: its calls, each in a child, on an idle machine and under the
// memory load (or in the one pass asked for).
int RunCalls(const std::wstring& dir, const char* filter, bool noBudget, bool idle, bool loaded)
{
    CreateDirectoryW(dir.c_str(), nullptr);
    const double t0 = Now();
    std::vector<CallRow> rows;
    MemoryLoad load;
    const char* first = idle ? "idle" : "loaded";
    auto make = [&](const char* name, PictureKind kind, const CorpusPicture* picture, const doctest::Bytes& data) {
        CallRow r;
        r.name = name;
        r.kind = kind;
        r.mb = data.size() / 1e6;
        QorImage::JpegFrame f;
        const bool frame = QorImage::ReadJpegFrame(data.data(), data.size(), &f);
        if (frame) {
            r.charge = double(f.scanWork + QorImage::JpegOutputWork(f, 1)) / double(QorImage::kMaxScanWork);
            r.estimateTakes = QorImage::JpegFrameIsPlausible(f, data.size());
        }
        r.file = dir + L"\\picture" + std::to_wstring(rows.size()) + L".jpg";
        if (!doctest::WriteBytes(r.file, data)) {
            printf("%-7s %-100s not written to the scratch folder\n", KindText(kind), name);
            return;
        }
        r.asked[kThumb] = r.asked[kTurn90] = true;
        r.asked[kTurn180] = kind == PictureKind::Sound && frame && TurnsThroughPixels(f);
        r.asked[kTurn270] = picture && picture->everyTurn;
        if (frame) {
            const int angles[][2] = {{kTurn90, 90}, {kTurn180, 180}, {kTurn270, 270}};
            for (const auto& a : angles) {
                r.beyondMemory[a[0]] = TurnBeyondMemory(f, data.size(), a[1]);
            }
        }
        if (picture && picture->inPdf) {
            r.pdf = dir + L"\\page" + std::to_wstring(rows.size()) + L".pdf";
            r.asked[kPdf] = true;
            if (!MakeTurnedPdf(r.file, r.pdf)) {
                printf("%-7s %-100s the PDF writer or editor refused it: no PDF preview\n", KindText(kind), name);
                r.asked[kPdf] = false;
            }
        }
        load.Run(!idle);
        RunRow(r, noBudget);
        load.Run(false);
        rows.push_back(r);
    };
    printf("budget %s; bound %llu units; %s pass%s (%zu threads of the memory load)\n",
           noBudget ? "lifted" : "in force", static_cast<unsigned long long>(QorImage::kMaxScanWork), first,
           idle && loaded ? ", then the loaded pass" : "", load.Threads());
    fflush(stdout);
    ForEachPicture(filter, true, make);
    ReportPass(first, rows);
    printf("\n%s pass done after %.0f s\n", first, (Now() - t0) / 1000);
    if (idle && loaded) {
        printf("\nloaded pass (%zu threads copying memory)\n", load.Threads());
        fflush(stdout);
        const unsigned long long copies = load.Copies();
        const double t1 = Now();
        load.Run(true);
        for (CallRow& r : rows) {
            for (Call& c : r.calls) {
                c = Call();
            }
            RunRow(r, noBudget);
        }
        load.Run(false);
        printf("\nthe load copied %.1f GB/s\n", double(load.Copies() - copies) * 48 / 1024 / ((Now() - t1) / 1000));
        ReportPass("loaded", rows);
        printf("\nboth passes done after %.0f s\n", (Now() - t0) / 1000);
    }
    for (const CallRow& r : rows) {
        DeleteFileW(r.file.c_str());
        if (!r.pdf.empty()) {
            DeleteFileW(r.pdf.c_str());
        }
    }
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
        bool noBudget = false, idle = true, loaded = true;
        for (int i = 4; i < argc; ++i) {
            const std::wstring flag = argv[i];
            if (flag == L"nobudget") {
                noBudget = true;
            } else if (flag == L"idle") {
                loaded = false;
            } else if (flag == L"loaded") {
                idle = false;
            } else if (flag.compare(0, 6, L"limit=") == 0 && _wtoi(flag.c_str() + 6) > 0) {
                g_callLimitMs = static_cast<DWORD>(_wtoi(flag.c_str() + 6)) * 1000;
            } else if (!flag.empty()) {
                fprintf(stderr, "unknown flag %ls (nobudget, idle, loaded, limit=<seconds>)\n", flag.c_str());
                return 2;
            }
        }
        if (!idle && !loaded) {
            idle = loaded = true;
        }
        return RunCalls(argv[2], names, noBudget, idle, loaded);
    }
    if (argc >= 2 && std::wstring(argv[1]) == L"warnings") {
        char names[256] = "";
        if (argc > 2) {
            WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, names, sizeof(names), nullptr, nullptr);
        }
        return RunWarnings(names);
    }
    if (argc >= 2 && std::wstring(argv[1]) == L"measure") {
        return RunMeasure(argc > 2 ? _wtoi(argv[2]) : 10);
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
