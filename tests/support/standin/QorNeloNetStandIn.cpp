// Stand-in of the scanner control library for the application's tests: the
// same exports as the calls the application object makes, with no scanner
// behind them but the answers a test scripts for a search. Each call appends
// one line to the file named by the environment variable QOR_VTCTL_RECORD;
// QOR_VTCTL_INIT_RESULT (hexadecimal) sets the result of VtCtlInitializeExN and QOR_VTCTL_CREATE_RESULT that of
// VtCtlCreateDeviceExN.
#define QORNELONET_BUILD
#include "app/VtCtlApi.h"
#include "common/QorNeloPipeline.h"
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {
std::wstring Env(const wchar_t* name)
{
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return (n > 0 && n < 1024) ? std::wstring(buf, n) : std::wstring();
}

// Whether the program's marker file "normalrelease.tmp" exists right now.
bool MarkerExists()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    wchar_t* p = wcsrchr(path, L'\\');
    if (!p) return false;
    wcscpy(p + 1, L"normalrelease.tmp");
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

void Record(const char* line)
{
    std::wstring path = Env(L"QOR_VTCTL_RECORD");
    if (path.empty()) return;
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    WriteFile(h, "\n", 1, &written, nullptr);
    CloseHandle(h);
}
}

QORNET_API HRESULT VtCtlInitializeExN(void)
{
    Record("VtCtlInitializeExN");
    std::wstring r = Env(L"QOR_VTCTL_INIT_RESULT");
    return r.empty() ? S_OK : static_cast<HRESULT>(wcstoul(r.c_str(), nullptr, 16));
}

QORNET_API HRESULT VtCtlUninitializeExN(void)
{
    Record("VtCtlUninitializeExN");
    return S_OK;
}

namespace {
HANDLE volatile g_hReleaseGate = nullptr;
}

// A test holds releases at a gate: until the event is set a release waits
// (nullptr: releases return at once).
extern "C" __declspec(dllexport) void StandInSetReleaseGate(HANDLE hEvent)
{
    g_hReleaseGate = hEvent;
}

QORNET_API HRESULT VtCtlReleaseDeviceExN(DEVINFO_EX* pDevInfoEx, int nMode)
{
    if (HANDLE hGate = g_hReleaseGate) WaitForSingleObject(hGate, 30000);
    char line[160];
    snprintf(line, sizeof line, "VtCtlReleaseDeviceExN mode=%d marker=%d ip=0x%08lx", nMode, MarkerExists() ? 1 : 0,
             pDevInfoEx ? static_cast<unsigned long>(pDevInfoEx->dwIpAddress) : 0ul);
    Record(line);
    return S_OK;
}

// ---- search ---------------------------------------------------------------------------
// A test scripts the scanners that answer through StandInSetSearch (found
// with GetProcAddress): a broadcast search finds every record, a search aimed
// at an address only the records of that address. Without a script no
// scanner answers. A fetch hands out a list of the library's own, which the
// next fetch replaces.
namespace {
// Made once on first use; a second caller waits for the first to finish it.
CRITICAL_SECTION* SearchLock()
{
    struct Lock {
        CRITICAL_SECTION cs;
        Lock() { InitializeCriticalSection(&cs); }
    };
    static Lock lock;
    return &lock.cs;
}
const int kMaxAnswers = 100;
DEVINFO_EX g_answers[kMaxAnswers];
int g_nAnswers = 0;
DWORD g_dwSearchAt = 0;     // 0: broadcast
bool g_bSearching = false;
DEVINFO_EX g_fetched[kMaxAnswers];
char g_szRevision[4] = { '0', '1', '0', '0' };
}

extern "C" __declspec(dllexport) void StandInSetSearch(const DEVINFO_EX* pList, int nCount)
{
    EnterCriticalSection(SearchLock());
    g_nAnswers = nCount < 0 || !pList ? 0 : nCount > kMaxAnswers ? kMaxAnswers : nCount;
    for (int i = 0; i < g_nAnswers; ++i) g_answers[i] = pList[i];
    LeaveCriticalSection(SearchLock());
}

// The firmware version the device description reports (four bytes, not terminated).
extern "C" __declspec(dllexport) void StandInSetRevision(const char* pszRevision)
{
    memcpy(g_szRevision, pszRevision, 4);
}

QORNET_API HRESULT VtCtlSearchScannerExN(int nKind, const char* pszIpAddress, int, int, int, const char*)
{
    char line[160];
    snprintf(line, sizeof line, "VtCtlSearchScannerExN %d %s", nKind, pszIpAddress ? pszIpAddress : "");
    Record(line);
    EnterCriticalSection(SearchLock());
    g_bSearching = true;
    g_dwSearchAt = 0;
    if (nKind == 1 && pszIpAddress) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (sscanf(pszIpAddress, "%u.%u.%u.%u", &a, &b, &c, &d) == 4)
            g_dwSearchAt = (a & 0xFF) | (b & 0xFF) << 8 | (c & 0xFF) << 16 | (d & 0xFF) << 24;
    }
    LeaveCriticalSection(SearchLock());
    return S_OK;
}

QORNET_API HRESULT VtCtlGetSearchScannerExN(int* pnCount, DEVINFO_EX** ppDevInfoEx)
{
    Record("VtCtlGetSearchScannerExN");
    if (!pnCount || !ppDevInfoEx) return QNN_E_INVALIDARG;
    EnterCriticalSection(SearchLock());
    int n = 0;
    for (int i = 0; g_bSearching && i < g_nAnswers; ++i)
        if (!g_dwSearchAt || g_answers[i].dwIpAddress == g_dwSearchAt) g_fetched[n++] = g_answers[i];
    for (int i = n; i < kMaxAnswers; ++i) SecureZeroMemory(&g_fetched[i], sizeof g_fetched[i]);
    LeaveCriticalSection(SearchLock());
    *pnCount = n;
    *ppDevInfoEx = n ? g_fetched : nullptr;
    return S_OK;
}

QORNET_API HRESULT VtCtlCancelSearchScannerExN(void)
{
    Record("VtCtlCancelSearchScannerExN");
    EnterCriticalSection(SearchLock());
    g_bSearching = false;
    LeaveCriticalSection(SearchLock());
    return S_OK;
}

QORNET_API HRESULT VtCtlGetDeviceDescriptionExN(DEVINFO_EX* pDevInfoEx, DEVICE_DESCRIPTION_EX* pDescription)
{
    Record("VtCtlGetDeviceDescriptionExN");
    if (!pDevInfoEx || !pDescription) return QNN_E_INVALIDARG;
    // Every byte set, so that a reader that runs past the four revision bytes shows it.
    memset(pDescription, 'X', sizeof *pDescription);
    pDescription->dwSize = sizeof *pDescription;
    memcpy(pDescription->szRevision, g_szRevision, 4);
    return S_OK;
}

// A create fails unless told otherwise; while a test holds creates
// (StandInHoldCreate) each waits, so that its attempt stays in flight.
namespace {
HANDLE CreateGate()
{
    static HANDLE h = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return h;
}
}

extern "C" __declspec(dllexport) void StandInHoldCreate(BOOL bHold)
{
    if (bHold) ResetEvent(CreateGate());
    else SetEvent(CreateGate());
}

QORNET_API HRESULT VtCtlCreateDeviceExN(DEVINFO_EX*)
{
    WaitForSingleObject(CreateGate(), INFINITE);
    Record("VtCtlCreateDeviceExN");
    std::wstring r = Env(L"QOR_VTCTL_CREATE_RESULT");
    return r.empty() ? QNN_E_TIMEOUT : static_cast<HRESULT>(wcstoul(r.c_str(), nullptr, 16));
}

QORNET_API HRESULT VtCtlGetWiFiStatusExN(DEVINFO_EX*, WIFI_STATUS_EX*)
{
    Record("VtCtlGetWiFiStatusExN");
    return QNN_E_NO_DEVICE;
}

QORNET_API HRESULT VtCtlSetBatterySaveModeExN(int nMinutes)
{
    char line[64];
    snprintf(line, sizeof line, "VtCtlSetBatterySaveModeExN %d", nMinutes);
    Record(line);
    return S_OK;
}

// ---- scan -------------------------------------------------------------------------
// A test scripts the scan call through StandInSetScan (found with
// GetProcAddress): the function runs in place of the scan job, on the
// caller's thread. Without one the call fails as without a device.
typedef HRESULT (*PFN_STANDIN_SCAN)(DEVINFO_EX*, ScanSettingsRecord*, SCAN_CALLBACK, CQorNeloQueue*);
namespace {
PFN_STANDIN_SCAN g_pfnScan = nullptr;
CRITICAL_SECTION* HardwareLock()
{
    static CRITICAL_SECTION cs;
    static LONG init = 0;
    if (InterlockedCompareExchange(&init, 1, 0) == 0) InitializeCriticalSection(&cs);
    return &cs;
}
HRESULT g_hrHardware = S_OK;
int g_anHardware[32] = {};
int g_nHardwareCount = 0;
int g_nHardwareNext = 0;
LONG g_nHardwareCalls = 0;
}

extern "C" __declspec(dllexport) void StandInSetScan(PFN_STANDIN_SCAN pfnScan)
{
    g_pfnScan = pfnScan;
}

// The statuses the next hardware-status calls report, one per call (the last
// one repeats); hr non-zero makes the calls fail.
extern "C" __declspec(dllexport) void StandInSetHardwareStatus(HRESULT hr, const int* pnStatus, int nCount)
{
    EnterCriticalSection(HardwareLock());
    g_hrHardware = hr;
    g_nHardwareCount = nCount < 0 ? 0 : nCount > 32 ? 32 : nCount;
    for (int i = 0; i < g_nHardwareCount; ++i) g_anHardware[i] = pnStatus[i];
    g_nHardwareNext = 0;
    g_nHardwareCalls = 0;
    LeaveCriticalSection(HardwareLock());
}

extern "C" __declspec(dllexport) int StandInHardwareStatusCalls()
{
    return static_cast<int>(InterlockedCompareExchange(&g_nHardwareCalls, 0, 0));
}

QORNET_API HRESULT VtCtlGetHardwareStatusExN(int* pnStatus)
{
    EnterCriticalSection(HardwareLock());
    ++g_nHardwareCalls;
    HRESULT hr = g_hrHardware;
    int n = 0;
    if (g_nHardwareCount > 0) {
        n = g_anHardware[g_nHardwareNext];
        if (g_nHardwareNext < g_nHardwareCount - 1) ++g_nHardwareNext;
    }
    LeaveCriticalSection(HardwareLock());
    if (hr != S_OK) return hr;
    if (pnStatus) *pnStatus = n;
    return S_OK;
}

QORNET_API HRESULT VtCtlGetBandedImgExN(DEVINFO_EX* pDevInfoEx, ScanSettingsRecord* pSettings,
                                        SCAN_CALLBACK pfnCallback, CQorNeloQueue* pQueue)
{
    Record("VtCtlGetBandedImgExN");
    if (!pDevInfoEx || !pSettings || !pfnCallback || !pQueue || !pQueue->GetScanInfo()) return QNN_E_INVALIDARG;
    if (!g_pfnScan) return QNN_E_NO_DEVICE;
    return g_pfnScan(pDevInfoEx, pSettings, pfnCallback, pQueue);
}
