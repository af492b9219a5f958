// Search exports: start, fetch, release and cancel; the found-scanner records.
#include "scanctl/NeloNetInternal.h"
#include "net/NetByteOrder.h"
#include "net/ScannerName.h"

#include <cstdio>
#include <vector>

namespace {
const LPCWSTR kSrc = NELONET_LOG_SOURCE;

// Frees a list that the caller has not released before the next one replaces it. Pointers to that
// list are dead afterwards. With no list held it does nothing, so calling it twice is harmless.
void FreeDevList()
{
    NeloNetState& s = g_NeloNet;
    if (s.pDevList) {
        NeloLogWarn(kSrc, __LINE__, 0, "Not release deviceInfo list.");
        HeapFree(s.hHeap, 0, s.pDevList);
        s.pDevList = nullptr;
    }
}

// A received name: trimmed, then converted into a wide text of at most
// cchMax characters (plus the terminator).
void CopyName(WCHAR* pszOut, size_t cchOut, const char* pszName, size_t cbName, size_t cchMax)
{
    size_t n = NetTrimmedNameLength(pszName, cbName);
    std::wstring w = NeloAnsiToWide(pszName, static_cast<int>(n));
    // The cut comes after conversion, so cchMax counts wide characters and not received bytes.
    if (w.size() > cchMax) w.resize(cchMax);
    // Keeps room for the terminator whatever cchMax says. cchOut must be at least 1, since cchOut
    // - 1 would wrap at 0.
    if (w.size() >= cchOut) w.resize(cchOut - 1);
    memcpy(pszOut, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
}

}

DWORD NeloDeviceState(const RSP_SEARCH& rsp)
{
    WORD wVersion = NetGetBE16(&rsp.Version);
    DWORD dwMode = NetGetBE32(&rsp.Mode);
    // Both addresses are in network byte order and are compared unswapped. An own address of 0
    // means unknown; without that test, a reply whose holder field is 0 would seem to be held by
    // this PC.
    BOOL bThisPc = g_NeloNet.dwOwnIp != 0 && rsp.RsrvIpAddr == g_NeloNet.dwOwnIp;
    // The version decides first: below 2, the mode is not looked at.
    if (wVersion < 2) return QNN_DEVSTATE_NO_WIFI;
    switch (dwMode) {
    case 1: return QNN_DEVSTATE_FREE;
    case 2: return QNN_DEVSTATE_MODE2;
    // While the own address is unknown, modes 3 and 4 are reported as held by another PC.
    case 3: return bThisPc ? QNN_DEVSTATE_THIS_PC : QNN_DEVSTATE_OTHER_PC;
    case 4: return bThisPc ? QNN_DEVSTATE_THIS_PC_OTHER_APP : QNN_DEVSTATE_OTHER_PC_APP;
    case 5: return QNN_DEVSTATE_SETUP_TOOL;
    default:
        // A mode outside 1 to 5 is logged and then reported as free, so the scanner still appears
        // in the list with a usable state.
        NeloLogWarn(kSrc, __LINE__, 0, "Unknown scanner status 0x%x", dwMode);
        return QNN_DEVSTATE_FREE;
    }
}

namespace {
// Writes one reply to the log. Numeric fields are converted from big-endian first, while the IP
// addresses stay as received because NeloIpToText expects network byte order.
void LogReply(int nIndex, const RSP_SEARCH& r)
{
    // The text buffers are one byte longer than their fields and zeroed, so a field filled to its
    // last byte still ends in a terminator.
    char szName[65] = {};
    memcpy(szName, r.ScannerName, 64);
    char szProduct[17] = {};
    memcpy(szProduct, r.ProductId, 16);
    char szHostId[17] = {};
    // Each call writes two digits and a terminator, which the next call overwrites. Eight bytes
    // give 16 digits, with the last terminator at index 16.
    for (int i = 0; i < 8; ++i) snprintf(szHostId + i * 2, 3, "%02X", r.RegHostId[i]);
    NeloLogInfo(kSrc, __LINE__, "Scanner[%d]", nIndex);
    NeloLogInfo(kSrc, __LINE__, " KeyCode     : 0x%x", NetGetBE32(&r.KeyCode));
    NeloLogInfo(kSrc, __LINE__, " ConnectCode : 0x%x", NetGetBE16(&r.ConnectCode));
    NeloLogInfo(kSrc, __LINE__, " Status      : 0x%x", NetGetBE16(&r.Status));
    NeloLogInfo(kSrc, __LINE__, " Version     : 0x%x", NetGetBE16(&r.Version));
    NeloLogInfo(kSrc, __LINE__, " ClientKind  : 0x%x", NetGetBE16(&r.ClientKind));
    NeloLogInfo(kSrc, __LINE__, " PasswordFlg : 0x%x", NetGetBE32(&r.PasswordFlg));
    NeloLogInfo(kSrc, __LINE__, " IpAddr      : %s", NeloIpToText(r.IpAddr).c_str());
    NeloLogInfo(kSrc, __LINE__, " Port1       : 0x%x", NetGetBE32(&r.Port1));
    NeloLogInfo(kSrc, __LINE__, " Port2       : 0x%x", NetGetBE32(&r.Port2));
    NeloLogInfo(kSrc, __LINE__, " MacAddr     : %02x-%02x-%02x-%02x-%02x-%02x", r.MacAddr[0], r.MacAddr[1],
                r.MacAddr[2], r.MacAddr[3], r.MacAddr[4], r.MacAddr[5]);
    NeloLogInfo(kSrc, __LINE__, " Mode        : 0x%x", NetGetBE32(&r.Mode));
    NeloLogInfo(kSrc, __LINE__, " ScannerName : %s", szName);
    NeloLogInfo(kSrc, __LINE__, " ProductId   : %s", szProduct);
    NeloLogInfo(kSrc, __LINE__, " RsrvIpAddr  : %s", NeloIpToText(r.RsrvIpAddr).c_str());
    NeloLogInfo(kSrc, __LINE__, " RegHostId   : %s", szHostId);
}

// Looks only at addresses recorded since the last VtCtlSearchScannerExN call, which resets
// nHandedOut.
bool HandedOut(DWORD dwIp)
{
    const NeloNetState& s = g_NeloNet;
    for (int i = 0; i < s.nHandedOut; ++i)
        if (s.adwHandedOut[i] == dwIp) return true;
    return false;
}

// The replies of this fetch that make a record: the first from each address
// that no earlier fetch of this search handed out (the network interface
// passes on the repeats of every round).
int NewReplies(const CArray<RSP_SEARCH, RSP_SEARCH>& replies, const RSP_SEARCH** ppOut)
{
    // ppOut needs room for one pointer per reply. If B was handed out earlier, the replies A, B,
    // A, C give n = 2: A and C.
    int n = 0;
    for (INT_PTR i = 0; i < replies.GetSize(); ++i) {
        const RSP_SEARCH& r = replies[i];
        bool bSkip = HandedOut(r.IpAddr);
        for (int j = 0; j < n && !bSkip; ++j)
            bSkip = ppOut[j]->IpAddr == r.IpAddr;
        // Stores a pointer into the reply array and not a copy, so the array must stay unchanged
        // until ConvertDeviceList has read it.
        if (!bSkip) ppOut[n++] = &r;
    }
    return n;
}

// Builds the list that the caller receives and records its addresses as handed out. If the
// allocation fails, no address is recorded, so a later fetch of the same search can still return
// these scanners.
HRESULT ConvertDeviceList(const RSP_SEARCH* const* ppReplies, int nReplies, int* pnCount)
{
    NeloNetState& s = g_NeloNet;
    FreeDevList();
    DEVINFO_EX* pList = static_cast<DEVINFO_EX*>(
        HeapAlloc(s.hHeap, HEAP_ZERO_MEMORY, sizeof(DEVINFO_EX) * static_cast<size_t>(nReplies + 1)));
    if (!pList) {
        NeloLogError(kSrc, __LINE__, QNN_E_OUTOFMEMORY, "Failed HeapAlloc().(0x%x)", GetLastError());
        return QNN_E_OUTOFMEMORY;
    }
    for (int i = 0; i < nReplies; ++i) {
        const RSP_SEARCH& r = *ppReplies[i];
        DEVINFO_EX& d = pList[i];
        d.dwSize = sizeof(DEVINFO_EX);
        lstrcpyW(d.szVendor, L"MAROVIK");
        CopyName(d.szProduct, 256, r.ProductId, sizeof r.ProductId, 255);
        lstrcpyW(d.szProduct2, d.szProduct);
        d.dwKind = 2;
        d.dwPasswordFlag = NetGetBE32(&r.PasswordFlg);
        CopyName(d.szScannerName, 65, r.ScannerName, sizeof r.ScannerName, 64);
        // The model text holds 15 characters; a longer product id is cut.
        CopyName(d.szModel, 21, r.ProductId, sizeof r.ProductId, 15);
        // The address keeps network byte order, as the handed-out table and NeloIpToText use it,
        // while the ports are converted to host order.
        d.dwIpAddress = r.IpAddr;
        d.dwPort1 = NetGetBE32(&r.Port1);
        d.dwPort2 = NetGetBE32(&r.Port2);
        // The six MAC bytes and the two padding bytes of the reply fill the first eight bytes of
        // the field.
        memcpy(d.abMacAddress, r.MacAddr, 6);
        memcpy(d.abMacAddress + 6, r.Padding, 2);
        d.dwState = NeloDeviceState(r);
        d.dwHolderIpAddress = r.RsrvIpAddr;
        for (int k = 0; k < 8; ++k) snprintf(d.szRegHostId + k * 2, 3, "%02X", r.RegHostId[k]);
        d.wVersion = NetGetBE16(&r.Version);
        LogReply(i, r);
        // Recording the address makes HandedOut skip this scanner in later fetches of the same
        // search. The bound keeps the write inside the array.
        if (s.nHandedOut < NETIF_MAX_SEARCH_SCANNERS) s.adwHandedOut[s.nHandedOut++] = r.IpAddr;
    }
    s.pDevList = pList;
    *pnCount = nReplies;
    return S_OK;
}
}

// Starts a search and returns no scanners itself; the results are collected with
// VtCtlGetSearchScannerExN. Arguments are checked before initialisation, so bad ones are reported
// even on an uninitialised library.
QORNET_API HRESULT VtCtlSearchScannerExN(int nKind, const char* pszIpAddress, int nInterval, int nCount,
                                         int nMaxWait, const char* pszHostId)
{
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(kSrc, __LINE__, "VtCtlSearchScannerExN");
    if (!pszIpAddress || !pszHostId) {
        NeloLogError(kSrc, __LINE__, QNN_E_INVALIDARG, "Failed VtCtlSearchScannerExN(). invalid parameter.");
        return QNN_E_INVALIDARG;
    }
    // Exactly 16 characters are required because the copy below takes 16 bytes and sets the
    // terminator at index 16 of the 17-byte field.
    if (strlen(pszHostId) != 16) {
        NeloLogError(kSrc, __LINE__, QNN_E_INVALIDARG, "Failed VtCtlSearchScannerEx(). Invalid host id.");
        return QNN_E_INVALIDARG;
    }
    if (!s.bInitialized) {
        NeloLogError(kSrc, __LINE__, QNN_E_NOT_INITIALIZED, "Failed VtCtlSearchScannerExN(). not initialized.");
        return QNN_E_NOT_INITIALIZED;
    }
    memcpy(s.szHostId, pszHostId, 16);
    s.szHostId[16] = '\0';
    // Forgets the addresses of the previous search so that its scanners can be returned again.
    // This happens before the search starts, so it holds even if SearchScanner then fails.
    s.nHandedOut = 0;
    NeloLogInfo(kSrc, __LINE__, "SearchScanner parameter");
    NeloLogInfo(kSrc, __LINE__, " kind = %d, ipAddress = %s, interval = %d, count = %d, maxWait = %d, hostId = %s",
                nKind, pszIpAddress, nInterval, nCount, nMaxWait, s.szHostId);

    s.pNetIF->SetIfInfo(5, 1);
    ERR_INFO err = {};
    DWORD r = s.pNetIF->SearchScanner(static_cast<DWORD>(nKind), pszIpAddress, static_cast<DWORD>(nInterval),
                                      static_cast<DWORD>(nCount), static_cast<DWORD>(nMaxWait), &err);
    if (r != RET_OK) {
        // A scanner error without a status makes ConvertErrorCode ask for sense data, and that
        // gives QNN_E_NO_DEVICE while no device is created or reserved.
        HRESULT hr = ConvertErrorCode(r, &err);
        NeloLogError(kSrc, __LINE__, hr, "Failed SearchScanner(). error is 0x%x", static_cast<unsigned>(hr));
        return hr;
    }
    NeloLogExit(kSrc, __LINE__, "VtCtlSearchScannerExN");
    return S_OK;
}

// Can be called repeatedly during one search, each call returning only scanners not yet handed
// out. Finding none is a success with count 0 and a null list. The list belongs to the library and
// lives until it is released or the next fetch replaces it.
QORNET_API HRESULT VtCtlGetSearchScannerExN(int* pnCount, DEVINFO_EX** ppDevInfoEx)
{
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(kSrc, __LINE__, "VtCtlGetSearchScannerExN");
    if (!pnCount || !ppDevInfoEx) {
        NeloLogError(kSrc, __LINE__, QNN_E_INVALIDARG, "Failed VtCtlGetSearchScannerExN(). invalid parameter.");
        return QNN_E_INVALIDARG;
    }
    if (!s.bInitialized) {
        NeloLogError(kSrc, __LINE__, QNN_E_NOT_INITIALIZED, "Failed VtCtlGetSearchScannerExN(). not initialized.");
        return QNN_E_NOT_INITIALIZED;
    }
    // The old list goes and the outputs are cleared only once the checks have passed, so an early
    // refusal leaves both as they were. From here on, the previous list is invalid even if this
    // fetch finds nothing.
    FreeDevList();
    *pnCount = 0;
    *ppDevInfoEx = nullptr;

    CArray<RSP_SEARCH, RSP_SEARCH> replies;
    ERR_INFO err = {};
    DWORD r = s.pNetIF->GetSearchScanner(&replies, &err);
    HRESULT hr = S_OK;
    if (r != RET_OK) {
        hr = ConvertErrorCode(r, &err);
        NeloLogError(kSrc, __LINE__, hr, "Failed GetSearchScanner(). error is 0x%x", static_cast<unsigned>(hr));
    } else {
        // One spare element keeps the vector non-empty, so data() points to real storage even with
        // no replies.
        std::vector<const RSP_SEARCH*> fresh(static_cast<size_t>(replies.GetSize()) + 1);
        int nFresh = NewReplies(replies, fresh.data());
        int nCount = 0;
        if (nFresh == 0) {
            NeloLogInfo(kSrc, __LINE__, "not found");
        } else {
            hr = ConvertDeviceList(fresh.data(), nFresh, &nCount);
            if (FAILED(hr)) {
                NeloLogError(kSrc, __LINE__, hr, "Failed ConvertDeviceList() ret = 0x%x", static_cast<unsigned>(hr));
            } else {
                *pnCount = nCount;
                *ppDevInfoEx = s.pDevList;
            }
        }
    }
    // Runs after success and failure alike, and must come after ConvertDeviceList because fresh
    // points into replies.
    s.pNetIF->DeleteSearchScanner(&replies);
    if (SUCCEEDED(hr)) NeloLogExit(kSrc, __LINE__, "VtCtlGetSearchScannerExN");
    return hr;
}

// Returns S_OK in every case: a null or unknown pointer only logs a warning and frees nothing.
// Initialisation is not checked.
QORNET_API HRESULT VtCtlReleaseSearchScannerExN(DEVINFO_EX* pDevInfoEx)
{
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(kSrc, __LINE__, "VtCtlReleaseSearchScannerExN");
    if (!pDevInfoEx) {
        NeloLogWarn(kSrc, __LINE__, 0, "Warnning VtCtlReleaseSearchScannerExN(). pDevInfoEx = NULL.");
        return S_OK;
    }
    // Only the list the library handed out is its to free.
    if (pDevInfoEx == s.pDevList) {
        HeapFree(s.hHeap, 0, s.pDevList);
        // Clearing the pointer stops FreeDevList from freeing the same block again, and a second
        // release of it ends in the warning below.
        s.pDevList = nullptr;
    } else {
        NeloLogWarn(kSrc, __LINE__, 0, "Warnning VtCtlReleaseSearchScannerExN(). not the list handed out.");
    }
    NeloLogExit(kSrc, __LINE__, "VtCtlReleaseSearchScannerExN");
    return S_OK;
}

// Only the network search is cancelled. The list last handed out stays valid, and the recorded
// addresses are kept until the next search starts.
QORNET_API HRESULT VtCtlCancelSearchScannerExN(void)
{
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(kSrc, __LINE__, "VtCtlCancelSearchScannerExN");
    if (!s.bInitialized) {
        NeloLogError(kSrc, __LINE__, QNN_E_NOT_INITIALIZED, "Failed VtCtlCancelSearchScannerExN(). not initialized.");
        return QNN_E_NOT_INITIALIZED;
    }
    ERR_INFO err = {};
    DWORD r = s.pNetIF->CancelSearchScanner(&err);
    if (r != RET_OK) {
        HRESULT hr = ConvertErrorCode(r, &err);
        NeloLogError(kSrc, __LINE__, hr, "Failed CancelSearchScanner(). error is 0x%x", static_cast<unsigned>(hr));
        return hr;
    }
    NeloLogExit(kSrc, __LINE__, "VtCtlCancelSearchScannerExN");
    return S_OK;
}
