// Start-up of the library, its settings file, VtCtlInitializeExN and
// VtCtlUninitializeExN.
#include <winsock2.h>
#include <ws2tcpip.h>
#include "scanctl/NeloNetInternal.h"
#include "framework/AfxModule.h"

#include <shlwapi.h>
#include <cstring>
#include <new>

// Holds the library's one shared state and the code that brings it up and takes it down. DllMain
// stores the module handle; the first NeloNetStartup call then runs StartOnce, which fills in the
// defaults, lays the settings file over them and starts the socket layer. VtCtlInitializeExN
// builds the network interface object on top of that. VtCtlUninitializeExN removes the object
// again, while settings and sockets outlast it. Apart from the one-time start nothing here takes a
// lock, so the two exports must not overlap.
NeloNetState g_NeloNet = {};

namespace {
INIT_ONCE g_StartOnce = INIT_ONCE_STATIC_INIT;
// Set once WSAStartup has succeeded, so that DllMain calls WSACleanup for a successful start and
// for no other.
BOOL g_bSocketStarted = FALSE;

const char kIniSection[] = "Common";
// The scramble the scanners are delivered with (build settings of the
// network interface library).
const char kDefaultScrambleKey[] = QOR_SCRAMBLE_KEY;
const int kDefaultScrambleAddend = QOR_SCRAMBLE_ADDEND;

// One integer key: a value outside [nMin, nMax] keeps the value in force.
int ReadRangedKey(LPCSTR pszIniPath, LPCSTR pszKey, int nCurrent, long long llMin, long long llMax)
{
    // A missing key returns the value in force itself.
    int n = static_cast<int>(GetPrivateProfileIntA(kIniSection, pszKey, nCurrent, pszIniPath));
    // Checked before the callers narrow the result: PcTriggerPort=70000 is refused here and 55275
    // stays, where a bare cast to WORD would give 4464. Text that is no number reads as 0, which
    // the keys with a lower limit of 1 refuse as well.
    if (static_cast<long long>(n) < llMin || static_cast<long long>(n) > llMax) {
        NeloLogWarn(NELONET_LOG_SOURCE, __LINE__, 0,
                    "Invalid value of %s (%d) in QorVtCtlNet.ini; %d is used.", pszKey, n, nCurrent);
        return nCurrent;
    }
    return n;
}

// Takes the number as it stands, without a range. The value in force passes through INT and back
// unchanged when the key is missing.
DWORD ReadDwordKey(LPCSTR pszIniPath, LPCSTR pszKey, DWORD dwCurrent)
{
    return static_cast<DWORD>(GetPrivateProfileIntA(kIniSection, pszKey, static_cast<INT>(dwCurrent), pszIniPath));
}

// Reduces any non-zero number to 1, so KeepImage=5 is stored as 1.
BOOL ReadFlagKey(LPCSTR pszIniPath, LPCSTR pszKey, BOOL bCurrent)
{
    return GetPrivateProfileIntA(kIniSection, pszKey, bCurrent ? 1 : 0, pszIniPath) != 0 ? 1 : 0;
}

// Runs once per process and needs the module handle from DllMain. It returns TRUE even when the
// socket layer fails: FALSE would leave the one-time start open and the next call would run it all
// again. The failure is kept in hrStartup instead, and each later NeloNetStartup returns it.
BOOL CALLBACK StartOnce(PINIT_ONCE, PVOID, PVOID*)
{
    NeloNetState& s = g_NeloNet;
    s.hrStartup = S_OK;
    s.dwLogLevel = NETIF_LEVEL_INFO;
    s.lStickyState = 1;
    // The defaults must be in place before the settings file is read, because a missing or refused
    // key keeps the value already there.
    NeloNetDefaultSettings(&s.settings);

    // Module folder, log and trace paths.
    char szPath[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(s.hModule, szPath, MAX_PATH);
    // A return of MAX_PATH means the path was cut short, so it is not used and szModuleDir is left
    // as it was.
    if (n > 0 && n < MAX_PATH) {
        char* p = strrchr(szPath, '\\');
        if (p) *p = '\0';
        lstrcpynA(s.szModuleDir, szPath, MAX_PATH);
    }
    PathCombineA(s.szLogPath, s.szModuleDir, "QorVtNetIf.log");
    PathCombineA(s.szTracePath, s.szModuleDir, "QorVtNetIfTrace.log");

    // The settings file beside the library.
    if (lstrlenA(s.szModuleDir) + 1 + lstrlenA("QorVtCtlNet.ini") < MAX_PATH) {
        // The test above counts the backslash and the 15 characters of the file name: a folder of
        // 243 characters gives 259, which with the closing zero just fills MAX_PATH. With a longer
        // folder no file is read and the defaults stand.
        lstrcpyA(s.szIniPath, s.szModuleDir);
        lstrcatA(s.szIniPath, "\\QorVtCtlNet.ini");
        if (GetFileAttributesA(s.szIniPath) != INVALID_FILE_ATTRIBUTES)
            GetIniFileValue(s.szIniPath, &s.settings);
    }

    // The socket layer.
    WSADATA wsa;
    int err = WSAStartup(MAKEWORD(2, 2), &wsa);
    if (err != 0) {
        NeloLogError(NELONET_LOG_SOURCE, __LINE__, -1, "AfxSocketInit() == FALSE");
        // Keeps the socket error as a system result code; 10091 (0x276B), for example, becomes
        // 0x8007276B.
        s.hrStartup = HRESULT_FROM_WIN32(static_cast<DWORD>(err));
        return TRUE;
    }
    g_bSocketStarted = TRUE;

    // The computer's own address. Without one the library still works; no
    // scanner then counts as held by this computer.
    char szHost[260] = {};
    s.dwOwnIp = 0;
    // The size passed is one less than the buffer, so the last byte stays zero and the name is
    // terminated in any case.
    if (gethostname(szHost, sizeof szHost - 1) == 0) {
        addrinfo hints = {};
        hints.ai_family = AF_INET;
        addrinfo* pResult = nullptr;
        if (getaddrinfo(szHost, nullptr, &hints, &pResult) == 0 && pResult) {
            for (addrinfo* p = pResult; p; p = p->ai_next) {
                if (p->ai_family == AF_INET && p->ai_addr) {
                    // The first IPv4 address in the list wins, also on a computer with several
                    // adapters. It is kept in network byte order, like the addresses in
                    // DEVINFO_EX.
                    s.dwOwnIp = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
                    break;
                }
            }
            freeaddrinfo(pResult);
        }
    }
    if (s.dwOwnIp == 0)
        NeloLogWarn(NELONET_LOG_SOURCE, __LINE__, -1, "Failed get hostnetinfo!");
    // Reached only with the socket layer up; VtCtlInitializeExN refuses to go on without it. A
    // missing own address does not prevent it.
    s.bStarted = TRUE;
    return TRUE;
}
}

void NeloNetDefaultSettings(NeloNetSettings* p)
{
    // Clears the whole record first, so that a field without a line below starts as 0.
    ZeroMemory(p, sizeof *p);
    p->bKeepImage = 0;
    p->wPcTriggerPort = 55275;
    p->byKeepAliveInterval = 30;
    p->byCompressionType = 129;
    p->byJpegQualityAuto = 0;
    p->byJpegQuality150 = 5;
    p->byJpegQuality200 = 5;
    p->byJpegQuality300 = 0;
    p->byJpegQuality600 = 10;
    p->dwReadDataSize = 3072;
    p->dwAlternateReadDataSize = 128;
    p->dwReadTimeOut = 30;
    p->bForceAlternateRead = 0;
    lstrcpynA(p->szScrambleKey, kDefaultScrambleKey, sizeof p->szScrambleKey);
    p->nScrambleAddend = kDefaultScrambleAddend;
}

// Overwrites the settings in place, key by key, so the record must already hold usable values. One
// bad key does not affect the others.
void GetIniFileValue(LPCSTR pszIniPath, NeloNetSettings* p)
{
    if (!pszIniPath || !p) return;
    p->bKeepImage = ReadFlagKey(pszIniPath, "KeepImage", p->bKeepImage);
    p->wPcTriggerPort = static_cast<WORD>(ReadRangedKey(pszIniPath, "PcTriggerPort", p->wPcTriggerPort, 1, 65535));
    p->byKeepAliveInterval =
        static_cast<BYTE>(ReadRangedKey(pszIniPath, "KeepAliveInterval", p->byKeepAliveInterval, 1, 255));
    p->byCompressionType = static_cast<BYTE>(ReadRangedKey(pszIniPath, "CompressionType", p->byCompressionType, 0, 255));
    p->byJpegQualityAuto = static_cast<BYTE>(ReadRangedKey(pszIniPath, "JpegQualityAuto", p->byJpegQualityAuto, 0, 255));
    p->byJpegQuality150 = static_cast<BYTE>(ReadRangedKey(pszIniPath, "JpegQuality150", p->byJpegQuality150, 0, 255));
    p->byJpegQuality200 = static_cast<BYTE>(ReadRangedKey(pszIniPath, "JpegQuality200", p->byJpegQuality200, 0, 255));
    p->byJpegQuality300 = static_cast<BYTE>(ReadRangedKey(pszIniPath, "JpegQuality300", p->byJpegQuality300, 0, 255));
    p->byJpegQuality600 = static_cast<BYTE>(ReadRangedKey(pszIniPath, "JpegQuality600", p->byJpegQuality600, 0, 255));
    p->dwReadDataSize = ReadDwordKey(pszIniPath, "ReadDataSize", p->dwReadDataSize);
    p->dwAlternateReadDataSize = ReadDwordKey(pszIniPath, "AlternateReadDataSize", p->dwAlternateReadDataSize);
    p->dwReadTimeOut = ReadDwordKey(pszIniPath, "ReadTimeOut", p->dwReadTimeOut);
    p->bForceAlternateRead = ReadFlagKey(pszIniPath, "ForceAlternateRead", p->bForceAlternateRead);

    // The reservation's scramble key and addend; checked when they are
    // handed to the network interface. Never logged.
    char szKey[64] = {};
    // The buffer is wider than a valid key on purpose of the length test: an entry of 20
    // characters comes back as 20 and is refused, while a buffer of 17 would cut it to 16 and let
    // it pass. A missing entry returns the key in force.
    GetPrivateProfileStringA(kIniSection, "ReservationKey", p->szScrambleKey, szKey, sizeof szKey, pszIniPath);
    if (lstrlenA(szKey) == 16)
        lstrcpynA(p->szScrambleKey, szKey, sizeof p->szScrambleKey);
    else
        NeloLogWarn(NELONET_LOG_SOURCE, __LINE__, 0, "Invalid value of ReservationKey in QorVtCtlNet.ini; not used.");
    // A plain memset of a buffer that is not read again may be dropped by the optimizer; this call
    // is not.
    SecureZeroMemory(szKey, sizeof szKey);
    p->nScrambleAddend = static_cast<int>(
        GetPrivateProfileIntA(kIniSection, "ReservationAddend", p->nScrambleAddend, pszIniPath));
}

// Can be called at the head of any entry point: the first caller does the work, callers arriving
// meanwhile wait for it, and later ones just get the stored result.
HRESULT NeloNetStartup()
{
    InitOnceExecuteOnce(&g_StartOnce, StartOnce, nullptr, nullptr);
    return g_NeloNet.hrStartup;
}

HMODULE NeloNetModule()
{
    return g_NeloNet.hModule;
}

// Compares only the leading characters and minds upper and lower case, so a model name with a
// further suffix counts as well.
BOOL NeloNetIsMobileModel()
{
    return wcsncmp(g_NeloNet.szModel, NELONET_MOBILE_MODEL, NELONET_MOBILE_MODEL_CHARS) == 0;
}

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(hInstance);
        g_NeloNet.hModule = hInstance;
        AfxSetInstanceHandle(hInstance);
        AfxSetResourceHandle(hInstance);
    } else if (dwReason == DLL_PROCESS_DETACH && lpReserved == nullptr) {
        // lpReserved is null when the library is unloaded while the process lives on. At process
        // exit it is not null and this is skipped, as the system then takes the sockets back
        // itself.
        if (g_bSocketStarted) {
            WSACleanup();
            g_bSocketStarted = FALSE;
        }
    }
    return TRUE;
}

namespace {
// Puts the low 16 bits of a system error into the 0x8007xxxx range: error 5 becomes 0x80070005.
HRESULT SystemErrorResult(DWORD dwError)
{
    // A failure without a system error still is a failure.
    if (dwError == 0) return E_FAIL;
    return static_cast<HRESULT>(0x80070000UL | (dwError & 0xFFFF));
}
}

// Creates and configures the network interface in a local pointer and enters it into the shared
// state at the very end. Each failure after the allocation deletes the object, so a failed call
// leaves the state as it was and can be repeated.
QORNET_API HRESULT VtCtlInitializeExN(void)
{
    // Comes first because it fills the log paths, log level and settings used below. Its result is
    // read from hrStartup.
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(NELONET_LOG_SOURCE, __LINE__, "VtCtlInitializeExN");
    if (FAILED(s.hrStartup) || !s.bStarted) {
        NeloLogError(NELONET_LOG_SOURCE, __LINE__, s.hrStartup, "Failed VtCtlInitializeExN(). start-up failed.");
        // E_FAIL covers a start that did not finish but left no error code, so this path cannot
        // return success.
        return FAILED(s.hrStartup) ? s.hrStartup : E_FAIL;
    }
    if (s.bInitialized) {
        NeloLogWarn(NELONET_LOG_SOURCE, __LINE__, QNN_E_ALREADY_INITIALIZED, "Already Initialized.");
        return QNN_E_ALREADY_INITIALIZED;
    }
    HANDLE hHeap = GetProcessHeap();
    if (!hHeap) {
        NeloLogError(NELONET_LOG_SOURCE, __LINE__, QNN_E_NO_OBJECT, "Failed GetProcessHeap(). error is 0x%x.",
                     GetLastError());
        return QNN_E_NO_OBJECT;
    }
    // With nothrow a failed allocation gives a null pointer and a result code, not an exception
    // crossing the C interface.
    QorVtNetIF* pNetIF = new (std::nothrow) QorVtNetIF();
    if (!pNetIF) {
        NeloLogError(NELONET_LOG_SOURCE, __LINE__, QNN_E_NO_OBJECT, "Failed new QorVtNetIF class.");
        return QNN_E_NO_OBJECT;
    }

    // The folder of raw data in the user's temporary folder.
    WCHAR szTemp[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, szTemp);
    if (n == 0 || n > MAX_PATH) {
        // A path that is too long need not set a system error; SystemErrorResult turns a 0 into
        // E_FAIL.
        DWORD err = GetLastError();
        NeloLogError(NELONET_LOG_SOURCE, __LINE__, static_cast<int>(err), "Failed GetTempPath(). error is 0x%x.", err);
        delete pNetIF;
        return SystemErrorResult(err);
    }
    // At most 260 characters of path plus the 9 of the folder name and the zero make 270, within
    // the 276 reserved. GetTempPathW ends its path with a backslash, so none is added.
    WCHAR szRaw[MAX_PATH + 16] = {};
    lstrcpyW(szRaw, szTemp);
    lstrcatW(szRaw, L"VTRawData");
    if (!CreateDirectoryW(szRaw, nullptr)) {
        DWORD err = GetLastError();
        // The folder normally remains from an earlier run, which is no error.
        if (err != ERROR_ALREADY_EXISTS) {
            NeloLogError(NELONET_LOG_SOURCE, __LINE__, static_cast<int>(err), "Failed CreateDirectory(). error is 0x%x.",
                         err);
            delete pNetIF;
            return SystemErrorResult(err);
        }
    }

    pNetIF->SetLogInfo(s.szLogPath, s.dwLogLevel, 1024);
    if (s.dwLogLevel == NETIF_LEVEL_INFO) pNetIF->SetTraceInfo(s.szTracePath, NETIF_LEVEL_INFO);
    if (!pNetIF->SetScrambleInfo(s.settings.szScrambleKey, s.settings.nScrambleAddend)) {
        NeloLogWarn(NELONET_LOG_SOURCE, __LINE__, 0,
                    "The reservation settings of QorVtCtlNet.ini are not usable; the built-in ones are used.");
        // Replaces the pair in the network interface only; s.settings keeps what was read from the
        // file.
        pNetIF->SetScrambleInfo(kDefaultScrambleKey, kDefaultScrambleAddend);
    }

    // Nothing below can fail, so the state changes as a whole or not at all.
    s.hHeap = hHeap;
    s.pNetIF = pNetIF;
    s.bDevice = FALSE;
    s.pDevList = nullptr;
    s.lStickyState = 1;
    s.bInitialized = TRUE;
    NeloLogExit(NELONET_LOG_SOURCE, __LINE__, "VtCtlInitializeExN");
    return S_OK;
}

// Does nothing and returns success when not initialized, so a second call is harmless. Afterwards
// VtCtlInitializeExN can be called again; it works with the settings already read, as StartOnce
// does not run a second time.
QORNET_API HRESULT VtCtlUninitializeExN(void)
{
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(NELONET_LOG_SOURCE, __LINE__, "VtCtlUninitializeExN");
    if (!s.bInitialized) {
        NeloLogWarn(NELONET_LOG_SOURCE, __LINE__, 0, "no initialized.(VtCtlUninitializeExN())");
        return S_OK;
    }
    ERR_INFO err = {};
    // Must come before the delete, since the trace is written by the object itself.
    s.pNetIF->WriteTrace(&err);
    delete s.pNetIF;
    s.pNetIF = nullptr;
    if (s.pDevList) {
        NeloLogWarn(NELONET_LOG_SOURCE, __LINE__, 0, "Not release DeviceInfo list.");
        // The caller did not release the last search result. It is freed from the process heap
        // stored at initialization, so the list has to be allocated there; pointers the caller
        // still holds into it end here.
        HeapFree(s.hHeap, 0, s.pDevList);
        s.pDevList = nullptr;
    }
    s.bDevice = FALSE;
    s.bInitialized = FALSE;
    NeloLogExit(NELONET_LOG_SOURCE, __LINE__, "VtCtlUninitializeExN");
    return S_OK;
}
