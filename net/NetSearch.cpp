// Scanner search over UDP: the search thread, its results, the local
// network list and the choice of the local network for one scanner.
#define NETIF_FILE_ID 3
#include "net/NetIFInternal.h"

#include <iphlpapi.h>
#include <process.h>
#include <string.h>

#include <map>

#ifndef IF_TYPE_IEEE80211
#define IF_TYPE_IEEE80211 71
#endif

// ---------------------------------------------------------------------------
// Thread helpers shared by the four workers.

HANDLE QorVtNetIF::_StartThread(unsigned (__stdcall* pfnEntry)(void*), volatile LONG* plRunning, DWORD* pdwError)
{
    // The flag is set before the thread exists, so a stop that comes at once
    // still waits for it.
    InterlockedExchange(plRunning, 1);
    // The object itself is the thread's parameter, so it must outlive the thread. The handle
    // returned belongs to the caller, who gives it to _WaitThread to be closed.
    uintptr_t h = _beginthreadex(nullptr, 0, pfnEntry, this, 0, nullptr);
    if (h == 0) {
        // No thread exists to clear the flag, so it is taken back here.
        InterlockedExchange(plRunning, 0);
        if (pdwError) *pdwError = GetLastError() ? GetLastError() : static_cast<DWORD>(errno);
        return nullptr;
    }
    return reinterpret_cast<HANDLE>(h);
}

// Waits a bounded time for a worker that has already been told to stop; it does not signal the
// worker itself. The handle alone decides whether there is something to wait for, while the
// running flag only decides whether the trace mentions it.
DWORD QorVtNetIF::_WaitThread(HANDLE* phThread, volatile LONG* plRunning, LPCSTR pszCaller, LPCSTR pszWhat,
                              ERR_INFO* pErr)
{
    if (!*phThread) return RET_OK;
    if (*plRunning) _PutTrace(NETIF_LEVEL_INFO, "%05d:%s:End to %s thread.\n", NETIF_SITE, pszCaller, pszWhat);
    DWORD dwWait = WaitForSingleObject(*phThread, NETIF_THREAD_WAIT_MS);
    if (dwWait == WAIT_OBJECT_0) {
        CloseHandle(*phThread);
        *phThread = nullptr;
        return RET_OK;
    }
    // The handle is kept on a timeout, so a later call can wait for the same thread again and no
    // second one is started by mistake.
    DWORD dwError = GetLastError();
    NetSetErr(pErr, NETIF_SITE, dwError, dwError);
    _Fail("%05d:%s:Failed to WaitForSingleObject(%d %d).\n", NETIF_SITE, pszCaller, dwWait, dwError);
    return RET_ERR_OTHER;
}

// Returns TRUE only if the pause passed without a cancel. The flag is looked at before and after
// the wait, and the result of the wait is not needed: an early wake-up counts as a cancel only
// when the flag is set. Without hWake, a cancel is noticed only after the full pause.
BOOL QorVtNetIF::_SleepUnlessCancelled(DWORD dwMs, volatile LONG* plCancel, HANDLE hWake)
{
    if (*plCancel) return FALSE;
    if (hWake) WaitForSingleObject(hWake, dwMs);
    else Sleep(dwMs);
    return *plCancel ? FALSE : TRUE;
}

// ---------------------------------------------------------------------------
DWORD QorVtNetIF::SearchScanner(DWORD dwKind, LPCSTR pszIpAddr, DWORD dwInterval, DWORD dwCount, DWORD dwWait,
                                ERR_INFO* pErr)
{
    // Checks the parameters, ends an earlier search and starts the thread, then returns without
    // waiting for replies; the caller collects them with GetSearchScanner.
    NETIF_BEGIN_WITH_ERR();
    DWORD dwRet = RET_OK;
    try {
        DWORD dwTarget = NETIF_IP_BROADCAST;
        if (dwKind == 0) {
            dwTarget = NETIF_IP_BROADCAST;
        } else if (dwKind == 1 && pszIpAddr) {
            // The broadcast address is refused for a single scanner because _DoSearchScanner tells
            // the two kinds of search apart by that address alone.
            if (!NetParseIPv4(pszIpAddr, &dwTarget) || dwTarget == NETIF_IP_BROADCAST) {
                NetSetErr(pErr, NETIF_SITE, 0, 0xFFFFFFFF);
                _Fail("%05d:%s:Parameter error.(%s)\n", NETIF_SITE, __FUNCTION__, pszIpAddr);
                dwRet = RET_ERR_PARAMETER;
            }
        } else {
            // Reached for an unknown kind and also for kind 1 without an address; the error detail
            // carries the kind in both cases.
            NetSetErr(pErr, NETIF_SITE, 0, dwKind);
            _Fail("%05d:%s:Parameter error.\n", NETIF_SITE, __FUNCTION__);
            dwRet = RET_ERR_PARAMETER;
        }
        if (dwRet == RET_OK) {
            // Only the first value out of range is reported. The interval is in milliseconds, the
            // wait in seconds.
            DWORD dwBad = 0;
            if (dwInterval < 1 || dwInterval > 10000) dwBad = dwInterval, dwRet = RET_ERR_PARAMETER;
            else if (dwCount < 1 || dwCount > 20) dwBad = dwCount, dwRet = RET_ERR_PARAMETER;
            else if (dwWait < 1 || dwWait > 300) dwBad = dwWait, dwRet = RET_ERR_PARAMETER;
            if (dwRet != RET_OK) {
                NetSetErr(pErr, NETIF_SITE, 0, dwBad);
                _Fail("%05d:%s:Parameter error.\n", NETIF_SITE, __FUNCTION__);
            }
        }
        if (dwRet == RET_OK) {
            // Succeeds at once if no search was started before. It must come before the members
            // below are changed, since a running search thread reads them without a lock.
            if (CancelSearchScanner(pErr) != RET_OK) {
                _Fail("%05d:%s:Failed to CancelSearchScanner.\n", NETIF_SITE, __FUNCTION__);
                // The overrun concerns the previous search, so its error is not handed to the
                // caller of this one.
                NetClearErr(pErr);
                // Two search threads would share the socket and the results:
                // the old one is let finish first (its waits are bounded).
                if (m_hSearchThread) {
                    WaitForSingleObject(m_hSearchThread, INFINITE);
                    CloseHandle(m_hSearchThread);
                    m_hSearchThread = nullptr;
                }
            }
            m_dwSearchKind = dwKind;
            m_dwSearchIp = dwTarget;
            m_dwSearchInterval = dwInterval;
            m_dwSearchCount = dwCount;
            m_dwSearchWait = dwWait;
            // CancelSearchScanner has just set both the flag and the event. They are reset only
            // after the old thread is gone, which might otherwise miss its cancel, and before the
            // new one starts, which would otherwise stop at once.
            InterlockedExchange(&m_lSearchCancel, 0);
            ResetEvent(m_hSearchWakeEvent);
            DWORD dwError = 0;
            m_hSearchThread = _StartThread(_ExecSearchScanner, &m_lSearchRunning, &dwError);
            if (!m_hSearchThread) {
                NetSetErr(pErr, NETIF_SITE, dwError, dwError);
                _Fail("%05d:%s:Failed to AfxBeginThread(%d).\n", NETIF_SITE, __FUNCTION__, dwError);
                dwRet = RET_ERR_OTHER;
            }
        }
    } catch (...) {
        NetSetErr(pErr, NETIF_SITE, 0, 0);
        _Fail("%05d:%s:Caught exception.\n", NETIF_SITE, __FUNCTION__);
        dwRet = RET_ERR_OTHER;
    }
    NETIF_TRACE_END(dwRet);
    return dwRet;
}

// Hands out only the results that came in since the last call, so a caller can poll while the
// search runs. The array is emptied first, and finding nothing new is not an error: the result is
// RET_OK with an empty array.
DWORD QorVtNetIF::GetSearchScanner(CArray<RSP_SEARCH, RSP_SEARCH>* pResult, ERR_INFO* pErr)
{
    NETIF_BEGIN_WITH_ERR();
    if (!pResult) {
        NetSetErr(pErr, NETIF_SITE, 0, 0);
        _Fail("%05d:%s:Parameter error.\n", NETIF_SITE, __FUNCTION__);
        NETIF_TRACE_END(RET_ERR_PARAMETER);
        return RET_ERR_PARAMETER;
    }
    DWORD dwRet = RET_OK;
    try {
        pResult->RemoveAll();
        DWORD dwTotal = 0;
        BOOL bNew = FALSE;
        {
            // The search thread adds to the same array, so the count and the copy have to be taken
            // under one lock.
            NetCsGuard guard(&m_csSearchResult);
            dwTotal = static_cast<DWORD>(m_arySearchResult.GetSize());
            if (dwTotal != 0 && dwTotal != m_dwSearchHandedOut) {
                // With 5 results found and 3 already handed out, this copies indexes 3 and 4. The
                // mark moves only after the copy, so if adding throws, the next call delivers the
                // same results again.
                for (DWORD i = m_dwSearchHandedOut; i < dwTotal; ++i) pResult->Add(m_arySearchResult[i]);
                m_dwSearchHandedOut = dwTotal;
                bNew = TRUE;
            }
        }
        // Traced outside the lock, so the search thread is not held up; the count is the total so
        // far, not the number of new results.
        if (bNew)
            _PutTrace(NETIF_LEVEL_INFO, "%05d:%s:  -Find Scanner count=%d.\n", NETIF_SITE, __FUNCTION__, dwTotal);
        else
            _PutTrace(NETIF_LEVEL_INFO, "%05d:%s:No data.\n", NETIF_SITE, __FUNCTION__);
    } catch (...) {
        NetSetErr(pErr, NETIF_SITE, 0, 0);
        _Fail("%05d:%s:Caught exception.\n", NETIF_SITE, __FUNCTION__);
        dwRet = RET_ERR_OTHER;
    }
    NETIF_TRACE_END(dwRet);
    return dwRet;
}

// Results found before the cancel stay available to GetSearchScanner. RET_ERR_OTHER means that the
// thread had not ended within the bounded wait.
DWORD QorVtNetIF::CancelSearchScanner(ERR_INFO* pErr)
{
    NETIF_BEGIN_WITH_ERR();
    // The flag goes first: a thread woken by the event looks at the flag to learn why.
    InterlockedExchange(&m_lSearchCancel, 1);
    SetEvent(m_hSearchWakeEvent);
    DWORD dwRet = _WaitThread(&m_hSearchThread, &m_lSearchRunning, __FUNCTION__, "searchscanner", pErr);
    NETIF_TRACE_END(dwRet);
    return dwRet;
}

// Empties the caller's array; the array object stays with the caller, and the results kept by the
// search are not touched.
void QorVtNetIF::DeleteSearchScanner(CArray<RSP_SEARCH, RSP_SEARCH>* pResult)
{
    if (!pResult) return;
    pResult->RemoveAll();
    pResult->FreeExtra();
}

// ---------------------------------------------------------------------------
void QorVtNetIF::_CreateUDPData(DWORD dwMode, DWORD dwHostIp, const BYTE* pHostMac, REQ_SEARCH* pRequest)
{
    if (!pRequest) return;
    NetPutBE32(&pRequest->KeyCode, m_dwKeyCode);
    // Any other mode is only reported: the Mode field keeps what the caller had in it, and the
    // rest of the request is still filled in.
    if (dwMode == 0 || dwMode == 1)
        NetPutBE32(&pRequest->Mode, dwMode);
    else
        _Fail("%05d:%s:Specified invalid mode(%08x).\n", NETIF_SITE, __FUNCTION__, dwMode);
    // Copied without a swap, because addresses are held in network byte order throughout; the
    // numeric fields are converted to big-endian instead.
    pRequest->HostIpAddr = dwHostIp;
    // Reads as many bytes as the HostMacAddr field has, so the source must be at least that long.
    if (pHostMac) memcpy(pRequest->HostMacAddr, pHostMac, sizeof(pRequest->HostMacAddr));
    else ZeroMemory(pRequest->HostMacAddr, sizeof(pRequest->HostMacAddr));
    NetPutBE32(&pRequest->Constant, 255);
    NetPutBE16(&pRequest->Version, m_wIfVersion);
    ZeroMemory(pRequest->Reserved, sizeof(pRequest->Reserved));
}

// Opens the socket on first use and leaves it open, also after a failed send. _DoSearchScanner
// depends on this: replies come back to the port the request left from, so it has to receive on
// the same socket.
DWORD QorVtNetIF::_SendToUDPPacket(SocketObject* pSocket, BOOL bBroadcast, DWORD dwIp, WORD wPort,
                                   REQ_SEARCH request, ERR_INFO* pErr)
{
    DWORD dwError = 0;
    if (!pSocket->IsOpen()) {
        int nRet = pSocket->CreateUDP(&dwError);
        if (nRet != SOCK_OK) {
            NetSetErr(pErr, NETIF_SITE, dwError, static_cast<DWORD>(nRet));
            _Fail("%05d:%s:Failed to CreateUDP(%08x %d).\n", NETIF_SITE, __FUNCTION__, nRet, dwError);
            return RET_ERR_SOCKET;
        }
    }
    int nRet = pSocket->SendTo(dwIp, wPort, bBroadcast, &request, &dwError);
    if (nRet != SOCK_OK) {
        NetSetErr(pErr, NETIF_SITE, dwError, static_cast<DWORD>(nRet));
        _Fail("%05d:%s:Failed to SendTo(%08x %d).\n", NETIF_SITE, __FUNCTION__, nRet, dwError);
        return RET_ERR_SOCKET;
    }
    return RET_OK;
}

// Plain entry point for _beginthreadex, which cannot call a member function; pParam is the object
// given by _StartThread.
unsigned __stdcall QorVtNetIF::_ExecSearchScanner(void* pParam)
{
    static_cast<QorVtNetIF*>(pParam)->_DoSearchScanner();
    return 0;
}

// Takes the lock that GetSearchScanner holds while it copies.
void QorVtNetIF::_AddSearchResult(const RSP_SEARCH& rsp)
{
    NetCsGuard guard(&m_csSearchResult);
    m_arySearchResult.Add(rsp);
}

// Body of the search thread: picks the networks, sends every request, then collects replies until
// the time is up. Errors are only logged, since no caller is waiting for a result.
void QorVtNetIF::_DoSearchScanner()
{
    {
        // The mark and the array are reset together; a mark left from a longer earlier search
        // would make GetSearchScanner skip new results.
        NetCsGuard guard(&m_csSearchResult);
        m_dwSearchHandedOut = 0;
        m_arySearchResult.RemoveAll();
    }

    CArray<NETWORK_INFO, NETWORK_INFO> aryNetwork;
    ERR_INFO err = {};
    try {
        BOOL bBroadcast = (m_dwSearchIp == NETIF_IP_BROADCAST);
        BOOL bReady = FALSE;
        if (bBroadcast) {
            _PutTrace(NETIF_LEVEL_INFO, "%05d:%s:Specified broadcast.\n", NETIF_SITE, __FUNCTION__);
            bReady = _GetHostNetworkList(&aryNetwork, &err);
        } else {
            NETWORK_INFO network = {};
            // The socket comes back closed, so _SendToUDPPacket opens a new, unconnected one for
            // the requests.
            if (_GetConnectHostNetwork(FALSE, &m_objSearchSocket, m_dwSearchIp, m_wScannerUdpPort, &network,
                                       &err) == RET_OK) {
                aryNetwork.Add(network);
                bReady = TRUE;
            }
        }

        BOOL bCancelled = FALSE;
        DWORD dwSent = 0;
        // Sends one request per repetition and network, and looks at the cancel flag before each
        // of them. A failed send does not end the loop, so one network that is down does not stop
        // the others.
        for (DWORD r = 0; bReady && !bCancelled && r < m_dwSearchCount; ++r) {
            if (m_lSearchCancel) { bCancelled = TRUE; break; }
            for (INT_PTR n = 0; n < aryNetwork.GetSize(); ++n) {
                if (m_lSearchCancel) { bCancelled = TRUE; break; }
                const NETWORK_INFO& network = aryNetwork[n];
                REQ_SEARCH request = {};
                _CreateUDPData(0, network.IpAddr, network.MacAddr, &request);
                // A broadcast goes to the broadcast address of each network in turn, so each
                // request can carry the host address that belongs to that network.
                DWORD dwDest = bBroadcast ? network.BroadcastAddr : m_dwSearchIp;
                if (_SendToUDPPacket(&m_objSearchSocket, bBroadcast, dwDest, m_wScannerUdpPort, request, &err) ==
                    RET_OK)
                    ++dwSent;
            }
            // The pause also follows the last repetition; replies that come in meanwhile wait in
            // the socket's buffer.
            if (!bCancelled && !_SleepUnlessCancelled(m_dwSearchInterval, &m_lSearchCancel, m_hSearchWakeEvent))
                bCancelled = TRUE;
        }

        // If no request went out there is nothing to wait for, so the whole reply time is saved.
        if (bReady && !bCancelled && dwSent > 0) {
            // Repeats are kept (one per repetition and network), but no
            // scanner more often than it was asked, and no more scanners than
            // the list of found scanners can hold.
            DWORD dwPerScanner = m_dwSearchCount * static_cast<DWORD>(aryNetwork.GetSize());
            std::map<DWORD, DWORD> mapReplies;
            ULONGLONG ullStart = GetTickCount64();
            for (;;) {
                if (m_lSearchCancel) { bCancelled = TRUE; break; }
                // Whole seconds are compared: with a wait of 5, 5999 ms gives 5 and goes on, 6000
                // ms gives 6 and ends the loop.
                if ((GetTickCount64() - ullStart) / 1000 > m_dwSearchWait) break;
                // Cleared for each datagram, so fields missing from a short one read as zero and
                // not as remains of the previous reply.
                BYTE abBuf[NETIF_RSP_SEARCH_SIZE] = {};
                DWORD dwReceived = 0, dwFrom = 0;
                int nStep = _ReceiveDatagram(&m_objSearchSocket, abBuf, sizeof(abBuf), &dwReceived, &dwFrom,
                                             __FUNCTION__);
                if (nStep == NETIF_RECV_AGAIN) continue;
                if (nStep == NETIF_RECV_FAILED) {
                    break;
                }
                DWORD dwKey = NetGetBE32(abBuf);
                // At least the four bytes of the key must have arrived. Datagrams with another key
                // are logged and skipped, and the search goes on.
                if (dwReceived < 4 || dwKey != m_dwKeyCode) {
                    _WriteLog(NETIF_LEVEL_WARN, "%05d:%s:Received invalid data(keycode=%08x).\n", NETIF_SITE,
                              __FUNCTION__, dwKey);
                    continue;
                }
                RSP_SEARCH rsp;
                memcpy(&rsp, abBuf, sizeof(rsp));
                // A reply speaks for the address it was sent from only.
                if (rsp.IpAddr != dwFrom) {
                    _WriteLog(NETIF_LEVEL_WARN, "%05d:%s:Received invalid data(IpAddr=%08x from=%08x).\n",
                              NETIF_SITE, __FUNCTION__, ntohl(rsp.IpAddr), ntohl(dwFrom));
                    continue;
                }
                _PutTrace(NETIF_LEVEL_INFO, "%05d:%s:Received response packet(search).\n", NETIF_SITE, __FUNCTION__);
                auto it = mapReplies.find(rsp.IpAddr);
                // Two limits in one test: an unknown address is refused once the map is full, a
                // known one once it has used up its replies. With a limit of 6, the seventh reply
                // finds a count of 6 and is dropped.
                if (it == mapReplies.end() ? mapReplies.size() >= NETIF_MAX_SEARCH_SCANNERS : it->second >= dwPerScanner) {
                    _WriteLog(NETIF_LEVEL_WARN, "%05d:%s:Too many responses(%08x).\n", NETIF_SITE, __FUNCTION__,
                              ntohl(rsp.IpAddr));
                    continue;
                }
                ++mapReplies[rsp.IpAddr];
                _AddSearchResult(rsp);
            }
        }
        if (bCancelled)
            _WriteLog(NETIF_LEVEL_INFO, "%05d:%s:Received cancel search scanner event.\n", NETIF_SITE, __FUNCTION__);
    } catch (...) {
        _Fail("%05d:%s:Caught exception.\n", NETIF_SITE, __FUNCTION__);
    }
    // The socket is closed while the running flag is still set, so nobody who sees the flag
    // cleared finds the socket in use.
    m_objSearchSocket.Close();
    aryNetwork.RemoveAll();
    // Last touch of the object by this thread.
    InterlockedExchange(&m_lSearchRunning, 0);
}

// ---------------------------------------------------------------------------
int QorVtNetIF::_GetHostNetworkList(CArray<NETWORK_INFO, NETWORK_INFO>* pList, ERR_INFO* pErr)
{
    pList->RemoveAll();
    ULONG ulSize = 0;
    // Asked without a buffer, the call reports the size it needs as ERROR_BUFFER_OVERFLOW. Other
    // results mean that there is no list to fetch, for example because the host has no adapters.
    DWORD dwRet = GetAdaptersInfo(nullptr, &ulSize);
    if (dwRet != ERROR_BUFFER_OVERFLOW) {
        NetSetErr(pErr, NETIF_SITE, dwRet, dwRet);
        _Fail("%05d:%s:Failed to GetAdaptersInfo(%d).\n", NETIF_SITE, __FUNCTION__, dwRet);
        return 0;
    }
    IP_ADAPTER_INFO* pInfo = static_cast<IP_ADAPTER_INFO*>(HeapAlloc(GetProcessHeap(), 0, ulSize));
    if (!pInfo) {
        NetSetErr(pErr, NETIF_SITE, ERROR_NOT_ENOUGH_MEMORY, ulSize);
        _Fail("%05d:%s:Failed to alloc memory.\n", NETIF_SITE, __FUNCTION__);
        return 0;
    }
    dwRet = GetAdaptersInfo(pInfo, &ulSize);
    if (dwRet != NO_ERROR) {
        HeapFree(GetProcessHeap(), 0, pInfo);
        NetSetErr(pErr, NETIF_SITE, dwRet, dwRet);
        _Fail("%05d:%s:Failed to GetAdaptersInfo(%d).\n", NETIF_SITE, __FUNCTION__, dwRet);
        return 0;
    }
    for (IP_ADAPTER_INFO* p = pInfo; p; p = p->Next) {
        // Only wired Ethernet and wireless LAN adapters are kept; loopback, tunnel and dial-up
        // adapters are passed over.
        if (p->Type != MIB_IF_TYPE_ETHERNET && p->Type != IF_TYPE_IEEE80211) continue;
        DWORD dwIp = 0, dwMask = 0;
        BOOL bFound = FALSE;
        // The first address that parses stands for the adapter, so an adapter gives at most one
        // entry.
        for (IP_ADDR_STRING* a = &p->IpAddressList; a && !bFound; a = a->Next) {
            if (NetParseIPv4(a->IpAddress.String, &dwIp)) {
                // An unreadable mask becomes 0, which makes the network address below 0 and the
                // broadcast address all ones.
                if (!NetParseIPv4(a->IpMask.String, &dwMask)) dwMask = 0;
                bFound = TRUE;
            }
        }
        if (!bFound || p->AddressLength == 0) continue;
        NETWORK_INFO ni = {};
        ni.IpAddr = dwIp;
        ni.SubnetMask = dwMask;
        // Purely bitwise, so it works in network byte order. With a mask of 24 one bits, host
        // number 20 becomes 0 in the network address and 255 in the broadcast address.
        ni.NetworkAddr = dwIp & dwMask;
        ni.BroadcastAddr = ni.NetworkAddr | ~dwMask;
        // The usual 6-byte address leaves the last two bytes zero, because ni starts out cleared.
        memcpy(ni.MacAddr, p->Address, p->AddressLength < 8 ? p->AddressLength : 8);
        pList->Add(ni);
        ULONGLONG ullMac = 0;
        // Packs the bytes first to last into one number for the trace, so a 6-byte address is
        // printed with four zeros at its end.
        for (int i = 0; i < 8; ++i) ullMac = (ullMac << 8) | ni.MacAddr[i];
        _PutTrace(NETIF_LEVEL_INFO, "%05d:%s:  -IP address=%08x/Mac address=%016llx.\n", NETIF_SITE, __FUNCTION__,
                  ntohl(ni.IpAddr), ullMac);
        _PutTrace(NETIF_LEVEL_INFO, "%05d:%s:  -Network address=%08x/BCast address=%08x.\n", NETIF_SITE,
                  __FUNCTION__, ntohl(ni.NetworkAddr), ntohl(ni.BroadcastAddr));
    }
    HeapFree(GetProcessHeap(), 0, pInfo);
    // An empty list counts as a failure, so a caller that gets 1 has at least one network.
    if (pList->GetSize() == 0) {
        NetSetErr(pErr, NETIF_SITE, 0, 0);
        _Fail("%05d:%s:Failed to get network information.\n", NETIF_SITE, __FUNCTION__);
        return 0;
    }
    return 1;
}

DWORD QorVtNetIF::_GetConnectHostNetwork(BOOL bStream, SocketObject* pSocket, DWORD dwIp, WORD wPort,
                                         NETWORK_INFO* pNetwork, ERR_INFO* pErr)
{
    // Lets the system's routing choose the local address: the socket is connected to the target,
    // its own address is read back and looked up in the adapter list. The socket is used only for
    // this and is closed on every return.
    pSocket->Close();
    DWORD dwRet = RET_ERR_SOCKET;
    BOOL bConnected = FALSE;
    // Up to four attempts with a second between them, so at most three pauses. Failing to create
    // the socket ends the method at once; only a failed connect is repeated.
    for (int nTry = 0; nTry < 4 && !bConnected; ++nTry) {
        DWORD dwError = 0;
        int nRet = bStream ? pSocket->CreateTCP(&dwError) : pSocket->CreateUDP(&dwError);
        if (nRet != SOCK_OK) {
            NetSetErr(pErr, NETIF_SITE, dwError, static_cast<DWORD>(nRet));
            _Fail("%05d:%s:Failed to create socket(%08x %d).\n", NETIF_SITE, __FUNCTION__, nRet, dwError);
            pSocket->Close();
            return RET_ERR_SOCKET;
        }
        // For UDP this only fixes the peer and the route and sends nothing, so success does not
        // show that a scanner is there. For TCP it is a real connection.
        nRet = pSocket->Connect(dwIp, wPort, &dwError);
        if (nRet == SOCK_OK) {
            // Earlier attempts may have left an error in pErr although the connect has now
            // succeeded.
            NetClearErr(pErr);
            bConnected = TRUE;
            break;
        }
        NetSetErr(pErr, NETIF_SITE, dwError, static_cast<DWORD>(nRet));
        _Fail("%05d:%s:Failed to Connect(%08x %d %08x).\n", NETIF_SITE, __FUNCTION__, nRet, dwError, ntohl(dwIp));
        pSocket->Close();
        if (nTry < 3) Sleep(1000);
    }
    if (!bConnected) {
        _Fail("%05d:%s:Connect retry over.\n", NETIF_SITE, __FUNCTION__);
        return RET_ERR_SOCKET;
    }

    DWORD dwLocal = 0, dwError = 0;
    int nRet = pSocket->GetHostAddr(&dwLocal, &dwError);
    if (nRet != SOCK_OK) {
        NetSetErr(pErr, NETIF_SITE, dwError, static_cast<DWORD>(nRet));
        _Fail("%05d:%s:Failed to GetHostAddr(%08x %d).\n", NETIF_SITE, __FUNCTION__, nRet, dwError);
        pSocket->Close();
        return RET_ERR_SOCKET;
    }
    CArray<NETWORK_INFO, NETWORK_INFO> aryNetwork;
    if (!_GetHostNetworkList(&aryNetwork, pErr)) {
        dwRet = RET_ERR_OTHER;
    } else {
        dwRet = RET_ERR_OTHER;
        for (INT_PTR i = 0; i < aryNetwork.GetSize(); ++i) {
            // The whole address must match, not just the subnet, so two adapters on the same
            // network are not confused.
            if (aryNetwork[i].IpAddr != dwLocal) continue;
            *pNetwork = aryNetwork[i];
            ULONGLONG ullMac = 0;
            for (int b = 0; b < 8; ++b) ullMac = (ullMac << 8) | pNetwork->MacAddr[b];
            _PutTrace(NETIF_LEVEL_INFO, "%05d:%s:  -IP address=%08x/Mac address=%016llx.\n", NETIF_SITE,
                      __FUNCTION__, ntohl(pNetwork->IpAddr), ullMac);
            _PutTrace(NETIF_LEVEL_INFO, "%05d:%s:  -Network address=%08x/BCast address=%08x.\n", NETIF_SITE,
                      __FUNCTION__, ntohl(pNetwork->NetworkAddr), ntohl(pNetwork->BroadcastAddr));
            dwRet = RET_OK;
            break;
        }
        if (dwRet != RET_OK) {
            // The detail holds the local address that was not in the list, in host byte order.
            NetSetErr(pErr, NETIF_SITE, 0, ntohl(dwLocal));
            _Fail("%05d:%s:Failed to get network information.\n", NETIF_SITE, __FUNCTION__);
        }
    }
    pSocket->Close();
    return dwRet;
}
