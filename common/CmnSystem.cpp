// System queries: Windows version, language, network.
#include "common/CmnSeams.h"
#include "common/CmnInternal.h"
#include <iphlpapi.h>
#include <stdio.h>
#include <string.h>
#include <vector>

namespace {
// Test overrides for the queries below. -1 means none here and for the network, because 0 is a
// real answer there: no network.
volatile LONG g_nWinVerOverride = -1;
// 0 means none, so a language of 0 cannot be forced.
volatile LONG g_nLangOverride = 0;
volatile LONG g_nNetOverride = -1;

typedef LONG(WINAPI* RtlGetVersionFn)(OSVERSIONINFOW*);

// Folds major and minor into one rising code that callers can compare: 6.1 gives 7, 6.3 gives 9,
// 5.1 gives 5 and 10.0 gives 10.
int VersionCode(DWORD major, DWORD minor)
{
    if (major >= 10)
        return 10;
    if (major == 6)
        return minor == 0 ? 6 : (minor == 1 ? 7 : (minor == 2 ? 8 : 9));
    return major > 6 ? 10 : 5;
}
}  // namespace

void CmnSeamSetWinVer(int nVersion) { InterlockedExchange(&g_nWinVerOverride, nVersion); }
void CmnSeamSetLanguageID(LANGID wLang) { InterlockedExchange(&g_nLangOverride, wLang); }
void CmnSeamSetNetworkAlive(int nAlive) { InterlockedExchange(&g_nNetOverride, nAlive); }

BOOL CmnGetWinVer(int* pnVersion)
{
    if (!pnVersion)
        return FALSE;
    LONG o = g_nWinVerOverride;
    if (o >= 0) {
        *pnVersion = o;
        return TRUE;
    }
    // The real version: GetVersionEx reports what the manifest allows, RtlGetVersion does not.
    OSVERSIONINFOW vi = {};
    vi.dwOSVersionInfoSize = sizeof(vi);
    HMODULE hNt = GetModuleHandleW(L"ntdll.dll");
    RtlGetVersionFn pfn = hNt ? reinterpret_cast<RtlGetVersionFn>(
                                    reinterpret_cast<void*>(GetProcAddress(hNt, "RtlGetVersion")))
                              : nullptr;
    // The newest code is written even on failure, so a caller that ignores FALSE still gets a
    // defined value.
    if (!pfn || pfn(&vi) != 0) {
        *pnVersion = 10;
        return FALSE;
    }
    *pnVersion = VersionCode(vi.dwMajorVersion, vi.dwMinorVersion);
    return TRUE;
}

LANGID CmnGetLanguageID()
{
    LONG o = g_nLangOverride;
    if (o != 0)
        return static_cast<LANGID>(o);
    return GetUserDefaultUILanguage();
}

BOOL CmnIs64BitWindows()
{
#ifdef _WIN64
    return TRUE;
#else
    BOOL bWow = FALSE;
    return IsWow64Process(GetCurrentProcess(), &bWow) && bWow;
#endif
}

BOOL CmnIsNetworkAlive()
{
    LONG o = g_nNetOverride;
    if (o >= 0)
        return o != 0;
    ULONG cb = 0;
    // With no buffer the call fails with ERROR_BUFFER_OVERFLOW and puts the needed size in cb.
    // Another result, such as no adapters, counts as no network.
    if (GetAdaptersInfo(nullptr, &cb) != ERROR_BUFFER_OVERFLOW || cb == 0)
        return FALSE;
    std::vector<BYTE> buf(cb);
    IP_ADAPTER_INFO* pInfo = reinterpret_cast<IP_ADAPTER_INFO*>(buf.data());
    if (GetAdaptersInfo(pInfo, &cb) != NO_ERROR)
        return FALSE;
    for (IP_ADAPTER_INFO* p = pInfo; p; p = p->Next) {
        for (IP_ADDR_STRING* a = &p->IpAddressList; a; a = a->Next) {
            if (a->IpAddress.String[0] && strcmp(a->IpAddress.String, "0.0.0.0") != 0 &&
                strncmp(a->IpAddress.String, "127.", 4) != 0)
                return TRUE;
        }
    }
    return FALSE;
}

char* CmnIpToString(DWORD dwIpAddress, char* pszOut)
{
    if (!pszOut)
        return pszOut;
    snprintf(pszOut, 260, "%u.%u.%u.%u", static_cast<unsigned>(dwIpAddress & 0xFF),
             static_cast<unsigned>((dwIpAddress >> 8) & 0xFF), static_cast<unsigned>((dwIpAddress >> 16) & 0xFF),
             static_cast<unsigned>((dwIpAddress >> 24) & 0xFF));
    return pszOut;
}

namespace {
CMN_LOCKPOINT_HOOK volatile g_pfnLockPoint = nullptr;
void* volatile g_pLockPointContext = nullptr;
}  // namespace

void CmnSeamSetLockPointHook(CMN_LOCKPOINT_HOOK pfnHook, void* pContext)
{
    // The context is stored before the hook, so a thread that finds a first hook also finds its
    // context.
    g_pLockPointContext = pContext;
    g_pfnLockPoint = pfnHook;
}

void CmnLockPoint(const char* pszPoint)
{
    // Read once, so the pointer tested is the pointer called even if the hook is cleared
    // meanwhile.
    CMN_LOCKPOINT_HOOK pfn = g_pfnLockPoint;
    if (pfn) pfn(pszPoint, g_pLockPointContext);
}
