// Scanner control library figures against the simulator (run by run.sh in
// network namespaces): the time from the start of a broadcast search with
// the main program's arguments to the found list, and the processor time
// the library spends per second while a reserved scanner is idle and its
// status is polled every 200 ms.
//
//   scanctl_bench.exe <scanners expected> <idle seconds>
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "scanctl/QorNeloNet.h"

namespace {
double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

double CpuMs()
{
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    ULARGE_INTEGER kk, uu;
    kk.LowPart = k.dwLowDateTime;
    kk.HighPart = k.dwHighDateTime;
    uu.LowPart = u.dwLowDateTime;
    uu.HighPart = u.dwHighDateTime;
    return static_cast<double>(kk.QuadPart + uu.QuadPart) / 10000.0;
}
}

int wmain(int argc, wchar_t** argv)
{
    int expected = argc > 1 ? _wtoi(argv[1]) : 1;
    int idleSec = argc > 2 ? _wtoi(argv[2]) : 20;
    if (VtCtlInitializeExN() != S_OK) {
        printf("initialisation failed\n");
        return 1;
    }

    // Search: the main program's broadcast (500 ms apart, 3 rounds, 5 s).
    DEVINFO_EX first = {};
    int found = 0;
    double start = Now(), tFirst = -1, tAll = -1;
    double cpu0 = CpuMs();
    if (VtCtlSearchScannerExN(0, "0.0.0.0", 500, 3, 5, "0000000000000000") != S_OK) {
        printf("search failed\n");
        return 1;
    }
    while (Now() - start < 8000 && found < expected) {
        int n = 0;
        DEVINFO_EX* list = nullptr;
        if (VtCtlGetSearchScannerExN(&n, &list) == S_OK && n > 0) {
            if (found == 0) {
                first = list[0];
                tFirst = Now() - start;
            }
            for (int i = 0; i < n; ++i)
                if (list[i].dwIpAddress == 0x020012C6u) first = list[i];   // 198.18.0.2
            found += n;
            if (found >= expected) tAll = Now() - start;
        }
        Sleep(10);
    }
    double searchCpu = CpuMs() - cpu0;
    VtCtlCancelSearchScannerExN();
    printf("search of %d scanners: first record after %.0f ms, all %d records after %.0f ms "
           "(processor time %.0f ms)\n", expected, tFirst, found, tAll, searchCpu);

    // Idle with a reserved scanner.
    lstrcpyW(first.szPassword, L"secret");
    HRESULT hr = VtCtlCreateDeviceExN(&first);
    if (hr != S_OK) {
        printf("create failed: 0x%08lx\n", static_cast<unsigned long>(hr));
        VtCtlUninitializeExN();
        return 1;
    }
    Sleep(1000);   // the listeners settle
    double c0 = CpuMs(), w0 = Now();
    int polls = 0;
    while (Now() - w0 < idleSec * 1000.0) {
        int state = 0, button = 0;
        VtCtlGetADFStatusExN(&first, &state, &button);
        ++polls;
        Sleep(200);
    }
    double cpu = CpuMs() - c0, wall = Now() - w0;
    printf("idle with a reserved scanner: %.1f ms processor time in %.1f s (%d status polls) = %.3f %% of one core\n",
           cpu, wall / 1000.0, polls, 100.0 * cpu / wall);
    VtCtlReleaseDeviceExN(&first, 1);
    VtCtlUninitializeExN();
    return 0;
}
