// Receives a duplex colour scan from the simulated scanner through
// VtCtlGetBandedImgExN, then the same bytes through one plain TCP connection
// on the same link, and prints pages per second, MB per second, CPU time and
// peak memory of this process for both. Run by run_scan_bench.py.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ScanTestSupport.h"

using namespace scantest;

namespace {

// Times one duplex scan through the scan library, then pulls as many bytes over a plain socket
// twice, so the library's cost shows against the bare link. wmain prepares folders and settings,
// builds the sheet list for the simulator and notes each page file's size in sizes, which later
// splits the socket stream into files. Wall and CPU time are differences of two readings around
// each transfer. The memory figures must be read in order: the baseline before the scan, the peak
// before the plain copies start.
double Seconds(const FILETIME& ft)
{
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // FILETIME counts units of 100 ns, so 25,000,000 of them give 2.5 seconds.
    return u.QuadPart / 1e7;
}

// Kernel and user time of all threads in the process, so work on the library's own threads counts
// too and the result can exceed the wall time.
double CpuSeconds()
{
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    return Seconds(k) + Seconds(u);
}

double NowSeconds()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / f.QuadPart;
}

// The peak is a high-water mark since the process started and never falls, so a later reading
// would also take in the plain copies.
double PeakMB()
{
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    return pmc.PeakWorkingSetSize / 1048576.0;
}

double CurrentMB()
{
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    return pmc.WorkingSetSize / 1048576.0;
}

// Counts nothing itself; the number of pages is read from the caller's queue after the scan.
LONG CALLBACK CountPages(SCAN_MESSAGE*)
{
    return 0;
}

struct Figures {
    double seconds, cpu, bytes;
    int pages;
};

void Print(const char* what, const Figures& f)
{
    printf("%-22s %6d pages %8.1f MB %7.2f s  %7.2f pages/s %8.2f MB/s  CPU %6.2f s\n", what, f.pages,
           f.bytes / 1048576.0, f.seconds, f.pages / f.seconds, f.bytes / 1048576.0 / f.seconds, f.cpu);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    int sheets = argc > 1 ? _wtoi(argv[1]) : 50;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    std::wstring scratch = WinPath(Env("QOR_SCAN_SCRATCH"));
    CmnSeamSetLogFolder(scratch.c_str());
    if (VtCtlInitializeExN() != 0) {
        printf("VtCtlInitializeExN failed\n");
        return 1;
    }
    // temp ends in a backslash because file names are appended to it directly below.
    std::wstring save = scratch + L"\\save", temp = scratch + L"\\temp\\";
    CreateDirectoryW(save.c_str(), nullptr);
    CreateDirectoryW(temp.c_str(), nullptr);
    // GetTempPath looks at TMP first, so temporary files placed through it land in the scratch
    // folder from here on.
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    StoreSettings(scratch + L"\\cfg", save, ScanOptions());

    // The sheets: the stack's pages over and over, both sides.
    Stack stack = LoadStack(Env("QOR_BENCH_STACK_NAME"));
    std::vector<size_t> sizes;
    std::string sheetsJson = "[";
    double bytes = 0;
    for (int i = 0; i < sheets; ++i) {
        // The index wraps round the stack: with 6 pages, sheet 3 takes pages 0 and 1 again.
        const std::string& f = stack.pages[(2 * i) % stack.pages.size()];
        const std::string& b = stack.pages[(2 * i + 1) % stack.pages.size()];
        sheetsJson += std::string(i ? ", " : "") + "{\"front_file\": " + sim::Quote(f) + ", \"back_file\": " +
                      sim::Quote(b) + "}";
        // Front before back, giving two entries per sheet; the plain copy cuts its stream by these
        // sizes in this order.
        for (const std::string* p : {&f, &b}) {
            sizes.push_back(ReadFileBytes(WinPath(*p)).size());
            bytes += sizes.back();
        }
    }
    sheetsJson += "]";
    Ctl().Call("tcp.reset", "{\"password\": \"" + std::string(kPassword) + "\", \"sheets\": " + sheetsJson + "}", 1);
    DEVINFO_EX dev;
    if (CreateDevice(1, &dev) != 0) {
        printf("VtCtlCreateDeviceExN failed\n");
        return 1;
    }
    // Taken once the device exists, so the growth printed at the end leaves out what
    // initialisation and device creation used.
    double baseMB = CurrentMB();

    // 1. The scan service.
    Caller caller;
    g_caller = &caller;
    ScanSettingsRecord rec = BaseRecord();
    double cpu0 = CpuSeconds(), t0 = NowSeconds();
    HRESULT hr = VtCtlGetBandedImgExN(&dev, &rec, CountPages, &caller.queue);
    // The byte count is the sum of the source files' sizes, not a count of what arrived. The page
    // check below has to pass before the figures are used.
    Figures scan = {NowSeconds() - t0, CpuSeconds() - cpu0, bytes, caller.queue.GetCount()};
    double scanPeakMB = PeakMB();
    VtCtlReleaseDeviceExN(&dev, 1);
    // Each sheet has two sides, so 50 sheets must give 100 pages.
    if (hr != 0 || scan.pages != 2 * sheets) {
        printf("scan failed: 0x%08lx, %d pages\n", (unsigned long)hr, scan.pages);
        return 1;
    }
    for (auto& r : caller.Drain())
        DeleteFileW(r->GetFullPath());

    // 2. A plain copy of the same bytes on the same link, written to files of
    // the same sizes; once as it is, once flushing each file as the scan
    // service does.
    Figures copy = {}, copyFlush = {};
    for (int pass = 0; pass < 2; ++pass) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((u_short)atoi(Env("QOR_BENCH_BLAST_PORT").c_str()));
        inet_pton(AF_INET, Env("QOR_SIM_SECOND_HOST").c_str(), &a.sin_addr);
        // The clocks start before connect, so setting up the connection is part of the copy's
        // time.
        double cpu1 = CpuSeconds(), t1 = NowSeconds();
        if (connect(s, (sockaddr*)&a, sizeof(a)) != 0) {
            printf("plain copy: no connection\n");
            return 1;
        }
        char request[32];
        snprintf(request, sizeof request, "%d\n", sheets);
        send(s, request, (int)strlen(request), 0);
        std::vector<char> buf(65536);
        double got = 0;
        int page = 0;
        for (size_t want : sizes) {
            wchar_t name[64];
            swprintf(name, 64, L"copy_%03d.jpg", ++page);
            HANDLE h = CreateFileW((temp + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            size_t left = want;
            while (left > 0) {
                // The stream carries no page marks that this loop looks for, so a read is capped
                // at what the page still lacks. A page of 100,000 bytes takes at most 65,536 in
                // one read and leaves the rest for later ones.
                int n = recv(s, buf.data(), (int)std::min(left, buf.size()), 0);
                // Zero means the other side closed and a negative value an error; got holds only
                // the bytes that really arrived.
                if (n <= 0)
                    break;
                DWORD w;
                WriteFile(h, buf.data(), n, &w, nullptr);
                left -= n;
                got += n;
            }
            // Flushing happens inside the timed part, so the second pass includes the wait for the
            // disk.
            if (pass == 1)
                FlushFileBuffers(h);
            CloseHandle(h);
            DeleteFileW((temp + name).c_str());
        }
        closesocket(s);
        Figures f = {NowSeconds() - t1, CpuSeconds() - cpu1, got, page};
        (pass == 0 ? copy : copyFlush) = f;
    }

    printf("Duplex colour scan, %d sheets, %.2f MB per page on average, link %s -> 198.18.0.1\n", sheets,
           bytes / sizes.size() / 1048576.0, Env("QOR_SIM_SECOND_HOST").c_str());
    Print("scan service", scan);
    Print("plain socket copy", copy);
    Print("plain copy + flush", copyFlush);
    // Compares bytes per second: 100 MB scanned in 10 s against 100 MB copied in 8 s prints 80 %.
    printf("scan throughput: %.0f %% of the plain copy, %.0f %% of the plain copy with flushed files\n",
           100.0 * (scan.bytes / scan.seconds) / (copy.bytes / copy.seconds),
           100.0 * (scan.bytes / scan.seconds) / (copyFlush.bytes / copyFlush.seconds));
    printf("working set before the scan %.1f MB, peak during the scan %.1f MB (+%.1f MB)\n", baseMB, scanPeakMB,
           scanPeakMB - baseMB);
    VtCtlUninitializeExN();
    return 0;
}
