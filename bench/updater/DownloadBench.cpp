// DownloadBigFile of an installer from the fake server on a worker thread, progress
// to a window on another thread. Prints one line per run:
//   <label> bytes=<n> seconds=<s> peak_kib=<peak working set> result=<r> retried=<0|1>
//   reports=<progress messages the window took> path=<local file>
// Usage: bench_download URL FOLDER LABEL [retry URL]
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <thread>
#include "framework/FrameworkWin.h"
#include "updater/CHttpDownLoad.h"
#include "updater/CTransferFlags.h"

namespace {
LONG g_nProgress = 0;   // WM_USER+102 messages taken by the window
LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_USER + 102)
        ++g_nProgress;
    return DefWindowProcW(h, m, w, l);
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
        return 2;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND hWnd = nullptr;
    std::thread ui([&] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BenchProgress";
        RegisterClassW(&wc);
        hWnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
        SetEvent(ready);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
    });
    WaitForSingleObject(ready, INFINITE);
    CWnd wnd;
    wnd.m_hWnd = hWnd;
    // QOR_BENCH_NO_WINDOW set: no progress messages, to tell their cost from the transfer's.
    const bool bNoWindow = GetEnvironmentVariableW(L"QOR_BENCH_NO_WINDOW", nullptr, 0) != 0;
    CTransferFlags flags;
    CString path;
    ULONGLONG length = 0;
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    int r = 0;
    BOOL retried = FALSE;
    std::thread worker([&] {
        r = CHttpDownLoad::DownloadBigFile(bNoWindow ? nullptr : &wnd, &flags, argv[2], argv[1], 0, path, length);
        if (argc >= 5 && r != 0)
            retried = CHttpDownLoad::RetryDownBigFile(&wnd, &flags, path, argv[4], length, 0);
    });
    worker.join();
    QueryPerformanceCounter(&t1);
    PROCESS_MEMORY_COUNTERS pmc = {sizeof(pmc)};
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    WIN32_FILE_ATTRIBUTE_DATA fa = {};
    GetFileAttributesExW(path, GetFileExInfoStandard, &fa);
    ULONGLONG size = (static_cast<ULONGLONG>(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow;
    wprintf(L"%ls bytes=%llu seconds=%.3f peak_kib=%llu result=%d retried=%d reports=%ld path=%ls\n", argv[3], size,
            double(t1.QuadPart - t0.QuadPart) / double(f.QuadPart),
            static_cast<unsigned long long>(pmc.PeakWorkingSetSize / 1024), r, retried, g_nProgress, path.GetString());
    wnd.m_hWnd = nullptr;
    PostMessageW(hWnd, WM_QUIT, 0, 0);
    ui.join();
    return 0;
}
