// Console driver of the scan API (a test aid for scripts/demo.sh): reserves
// the simulated desktop scanner, runs one PDF scan of the paper stack named
// by QOR_BENCH_STACK_NAME with a consumer thread that takes each page from the
// queue as it arrives, answers every question with "stop and keep", and
// prints each message, where every page file went and how long the scan
// call took.
//
//   scan_demo.exe <save folder> <temporary folder>     (Windows paths)
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "ScanTestSupport.h"

using namespace scantest;

namespace {

LONG CALLBACK DemoCallback(SCAN_MESSAGE* m)
{
    Caller& c = *g_caller;
    switch (m->dwMessage) {
    case 2: printf("  progress: page %lu\n", (unsigned long)m->dwPage); return 0;
    case 3: printf("  scan ended\n"); return 0;
    case 4: return 0;
    case 5:
        printf("  question %d (kind %d, help %s): answered 4 (stop and keep)\n", c.info.m_nMessageId,
               c.info.m_nKind, Narrow(c.info.m_strHelpId.GetString()).c_str());
        return 4;
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        printf("usage: scan_demo.exe <save folder> <temporary folder>\n");
        return 2;
    }
    std::wstring save = argv[1], temp = argv[2];
    if (temp.back() != L'\\')
        temp += L'\\';
    CreateDirectoryW(save.c_str(), nullptr);
    CreateDirectoryW(temp.c_str(), nullptr);
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    SetEnvironmentVariableW(L"TEMP", temp.c_str());
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    CmnSeamSetLogFolder(temp.c_str());
    if (VtCtlInitializeExN() != 0) {
        printf("VtCtlInitializeExN failed\n");
        return 1;
    }
    StoreSettings(temp + L"cfg", save, ScanOptions());
    Stack stack = LoadStack(Env("QOR_BENCH_STACK_NAME"));
    Ctl().Call("tcp.reset", "{\"password\": \"" + std::string(kPassword) + "\", \"sheets\": " + stack.sheetsJson + "}",
               1);
    DEVINFO_EX dev;
    HRESULT hr = CreateDevice(1, &dev);
    if (hr != 0) {
        printf("VtCtlCreateDeviceExN failed: 0x%08lx\n", (unsigned long)hr);
        return 1;
    }
    printf("Reserved the simulated scanner %s (Veltrano Ro740); scanning %zu pages, both sides, PDF.\n",
           Env("QOR_SIM_SECOND_HOST").c_str(), stack.pages.size());

    Caller caller;
    g_caller = &caller;
    std::atomic<bool> done(false);
    std::vector<std::wstring> received;
    std::thread consumer([&] {
        for (;;) {
            bool end = caller.queue.IsEnd() && done;
            for (auto& r : caller.Drain()) {
                printf("  page %d received: %s (%lu bytes)\n", r->m_nPageNo + 1, Narrow(r->GetFullPath().GetString()).c_str(),
                       (unsigned long)r->m_dwSize);
                received.push_back(r->GetFullPath().GetString());
            }
            if (end)
                break;
            Sleep(20);
        }
    });
    ScanSettingsRecord rec = BaseRecord();
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    hr = VtCtlGetBandedImgExN(&dev, &rec, DemoCallback, &caller.queue);
    QueryPerformanceCounter(&t1);
    done = true;
    consumer.join();
    VtCtlReleaseDeviceExN(&dev, 1);
    VtCtlUninitializeExN();
    printf("VtCtlGetBandedImgExN: 0x%08lx, %zu page files, queue status %d\n", (unsigned long)hr, received.size(),
           caller.queue.GetStatus());
    printf("scan call: %.3f s\n", static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart));
    return hr == 0 ? 0 : 1;
}
