// Keep-alive of the reserved scanner, the scanner-event listener on the
// trigger port and the standby listener.
#define NETIF_FILE_ID 4
#include "net/NetIFInternal.h"

#include <string.h>

namespace {

// The event bit of one event datagram, 0 for none.
ULONGLONG EventBit(DWORD dwCommand, BYTE byPanel, BYTE byHostKind)
{
    switch (dwCommand) {
    case 0x01:
        // Only the panel values 0x00 and 0x20 yield a bit; 0x01 with any other panel value returns
        // 0 and is reported as no event.
        if (byPanel == 0x00) return TRIGGER_SCAN_BUTTON;
        if (byPanel == 0x20) return TRIGGER_SCAN_BUTTON_LONG;
        return 0;
    case 0x10: return TRIGGER_POWER_OFF;
    case 0x11:
        // The four kinds handled here are the same range 0..3 that _DoTrigger tests before it
        // aborts the control socket, so the two places have to change together.
        switch (byHostKind) {
        case 0: return TRIGGER_FORCE_RELEASE_TOOL;
        case 1: return TRIGGER_FORCE_RELEASE_MOBILE;
        case 2: return TRIGGER_FORCE_RELEASE_PC_WIFI;
        case 3: return TRIGGER_FORCE_RELEASE_PC_USB;
        default: return 0;
        }
    case 0x20: return TRIGGER_AUTO_POWER_OFF;
    case 0x22: return TRIGGER_BATTERY_SAVE;
    default: return 0;
    }
}

} // namespace

// Gives the last known state without waiting. The flag is 1 from _StartThreads on and drops to 0
// whenever the keep-alive thread ends, after a cancel as well as after a loss.
void QorVtNetIF::CheckKeepAlive(DWORD* pdwAlive)
{
    if (pdwAlive) *pdwAlive = static_cast<DWORD>(m_lAlive);
}

// Takes and clears the pending events in one atomic step, so a bit that _DoTrigger sets at the
// same moment shows up in this call or the next. Equal events between two calls merge into one
// bit. With a null pointer the events stay pending.
void QorVtNetIF::GetTrigger(ULONGLONG* pullTrigger)
{
    if (pullTrigger) *pullTrigger = static_cast<ULONGLONG>(InterlockedExchange64(&m_llEventWord, 0));
}

// ---------------------------------------------------------------------------
DWORD QorVtNetIF::_StartThreads(ERR_INFO* pErr)
{
    // Both loops test their cancel flag first, so the flags have to be down before the threads
    // exist. The wake event may still be set by an earlier _EndThreads and would cut short the
    // first pause.
    InterlockedExchange(&m_lKeepAliveCancel, 0);
    InterlockedExchange(&m_lTriggerCancel, 0);
    ResetEvent(m_hKeepAliveWakeEvent);
    // Alive from the accepted reservation on, not only once the thread has
    // got going: a poll right after the reservation must not see a loss.
    InterlockedExchange(&m_lAlive, 1);
    DWORD dwError = 0;
    m_hKeepAliveThread = _StartThread(_ExecKeepAlive, &m_lKeepAliveRunning, &dwError);
    if (!m_hKeepAliveThread) {
        // No thread exists to take the early alive state back, so it is withdrawn here.
        InterlockedExchange(&m_lAlive, 0);
        NetSetErr(pErr, NETIF_SITE, dwError, dwError);
        _Fail("%05d:%s:Failed to AfxBeginThread(%d).\n", NETIF_SITE, __FUNCTION__, dwError);
        return RET_ERR_OTHER;
    }
    m_hTriggerThread = _StartThread(_ExecTrigger, &m_lTriggerRunning, &dwError);
    if (!m_hTriggerThread) {
        // The keep-alive thread is already running at this point and is not stopped here; its
        // handle stays in m_hKeepAliveThread, where _EndThreads finds it.
        NetSetErr(pErr, NETIF_SITE, dwError, dwError);
        _Fail("%05d:%s:Failed to AfxBeginThread(%d).\n", NETIF_SITE, __FUNCTION__, dwError);
        return RET_ERR_OTHER;
    }
    return RET_OK;
}

DWORD QorVtNetIF::_EndThreads(ERR_INFO* pErr)
{
    // Both flags go up before the first wait, so the two threads wind down side by side. The event
    // cuts short the 500 ms pause of the keep-alive thread; the trigger thread sees its flag
    // between two receive steps.
    InterlockedExchange(&m_lKeepAliveCancel, 1);
    InterlockedExchange(&m_lTriggerCancel, 1);
    SetEvent(m_hKeepAliveWakeEvent);
    DWORD dwKeepAlive = _WaitThread(&m_hKeepAliveThread, &m_lKeepAliveRunning, __FUNCTION__, "KeepAlive", pErr);
    DWORD dwTrigger = _WaitThread(&m_hTriggerThread, &m_lTriggerRunning, __FUNCTION__, "trigger", pErr);
    // Both threads have been waited for even if the first wait failed; one failure is enough for
    // an error result.
    return (dwKeepAlive != RET_OK || dwTrigger != RET_OK) ? RET_ERR_OTHER : RET_OK;
}

// One receive step for all three listener loops. A timeout comes back as NETIF_RECV_AGAIN, which
// returns control to the loop so that it can test its cancel flag. pszCaller puts the name of the
// listener, not of this helper, into the log.
int QorVtNetIF::_ReceiveDatagram(SocketObject* pSocket, BYTE* pBuf, DWORD cbMax, DWORD* pdwReceived, DWORD* pdwFrom,
                                 LPCSTR pszCaller)
{
    DWORD dwError = 0;
    int nRet = pSocket->Select(&dwError);
    if (nRet == SOCK_ERR_TIMEOUT) return NETIF_RECV_AGAIN;
    if (nRet != SOCK_OK) {
        _Fail("%05d:%s:Failed to Select(%08x %d).\n", NETIF_SITE, pszCaller, nRet, dwError);
        return NETIF_RECV_FAILED;
    }
    // Fields that a short datagram does not reach then read as 0, not as bytes left in the buffer.
    ZeroMemory(pBuf, cbMax);
    nRet = pSocket->RecvFrom(pBuf, cbMax, pdwReceived, pdwFrom, &dwError);
    // An oversized datagram is dropped and the listener carries on; only a real socket error ends
    // it.
    if (nRet == SOCK_ERR_TOO_LONG) {
        _WriteLog(NETIF_LEVEL_WARN, "%05d:%s:Received invalid data(data size>%d).\n", NETIF_SITE, pszCaller, cbMax);
        return NETIF_RECV_AGAIN;
    }
    if (nRet != SOCK_OK) {
        _Fail("%05d:%s:Failed to RecvFrom(%08x %d).\n", NETIF_SITE, pszCaller, nRet, dwError);
        return NETIF_RECV_FAILED;
    }
    return NETIF_RECV_DATA;
}

unsigned __stdcall QorVtNetIF::_ExecKeepAlive(void* pParam)
{
    // The thread works directly on the object passed as pParam, which therefore has to outlive it.
    // Outcomes travel through the member flags, as the exit code is 0 in every case.
    static_cast<QorVtNetIF*>(pParam)->_DoKeepAlive();
    return 0;
}

unsigned __stdcall QorVtNetIF::_ExecTrigger(void* pParam)
{
    static_cast<QorVtNetIF*>(pParam)->_DoTrigger();
    return 0;
}

unsigned __stdcall QorVtNetIF::_ExecStandbyTrigger(void* pParam)
{
    static_cast<QorVtNetIF*>(pParam)->_DoStandbyTrigger();
    return 0;
}

// ---------------------------------------------------------------------------
void QorVtNetIF::_DoKeepAlive()
{
    InterlockedExchange(&m_lAlive, 1);
    BOOL bLost = FALSE, bCancelled = FALSE;
    ERR_INFO err = {};
    try {
        // Each pass sends three requests 500 ms apart and then listens for m_dwKeepAliveInterval
        // seconds. With an interval of 10 a pass takes about 11.5 s, and a scanner that falls
        // silent just after answering early in one window is declared lost about 21.5 s later, at
        // the end of the next.
        while (!bLost && !bCancelled) {
            if (m_lKeepAliveCancel) { bCancelled = TRUE; break; }
            REQ_SEARCH request = {};
            _CreateUDPData(1, m_HostNetwork.IpAddr, m_HostNetwork.MacAddr, &request);
            DWORD dwSent = 0;
            // UDP may drop datagrams, so a single lost request must not cost the reservation. A
            // failed send is tolerated as long as one of the three succeeds.
            for (int i = 0; i < 3; ++i) {
                if (m_lKeepAliveCancel) { bCancelled = TRUE; break; }
                if (_SendToUDPPacket(&m_objKeepAliveSocket, FALSE, m_dwScannerIp, m_wScannerUdpPort, request, &err) ==
                    RET_OK)
                    ++dwSent;
                if (!_SleepUnlessCancelled(500, &m_lKeepAliveCancel, m_hKeepAliveWakeEvent)) {
                    bCancelled = TRUE;
                    break;
                }
            }
            if (bCancelled) break;
            // Nothing was sent, so no answer can be expected and the listening window is skipped.
            if (dwSent == 0) { bLost = TRUE; break; }

            BOOL bAnswered = FALSE;
            ULONGLONG ullStart = GetTickCount64();
            for (;;) {
                if (m_lKeepAliveCancel) { bCancelled = TRUE; break; }
                // Whole seconds are compared: with an interval of 5, 4999 ms counts as 4 and goes
                // on, 5000 ms ends the window. The test runs between receive steps, so the window
                // can overrun by one Select timeout.
                if ((GetTickCount64() - ullStart) / 1000 >= m_dwKeepAliveInterval) break;
                BYTE abBuf[NETIF_KEEPALIVE_RSP_SIZE] = {};
                DWORD dwReceived = 0, dwFrom = 0;
                // Answers that arrived during the sending pauses are waiting in the socket's
                // buffer and are picked up here.
                int nStep = _ReceiveDatagram(&m_objKeepAliveSocket, abBuf, sizeof(abBuf), &dwReceived, &dwFrom,
                                             __FUNCTION__);
                if (nStep == NETIF_RECV_AGAIN) continue;
                if (nStep == NETIF_RECV_FAILED) {
                    bLost = TRUE;
                    break;
                }
                // Only the reserved scanner can say it is alive.
                if (dwFrom != m_dwScannerIp) {
                    _WriteLog(NETIF_LEVEL_WARN, "%05d:%s:Received invalid data(from=%08x).\n", NETIF_SITE,
                              __FUNCTION__, ntohl(dwFrom));
                    continue;
                }
                DWORD dwKey = NetGetBE32(abBuf);
                // The length test matters because the buffer was zeroed: a datagram of just the
                // bytes 12 34 would read as key 0x12340000.
                if (dwReceived >= 4 && dwKey == m_dwKeyCode) {
                    _PutTrace(NETIF_LEVEL_INFO, "%05d:%s:Received response packet(KeepAlive).\n", NETIF_SITE,
                              __FUNCTION__);
                    // The window is not left early. Its remaining time paces the passes, and
                    // further answers are drained from the socket meanwhile.
                    bAnswered = TRUE;
                } else {
                    _WriteLog(NETIF_LEVEL_WARN, "%05d:%s:Received invalid data(keycode=%08x).\n", NETIF_SITE,
                              __FUNCTION__, dwKey);
                }
            }
            // A cancel in the middle of the window is no loss, even if no answer has come yet.
            if (!bLost && !bCancelled && !bAnswered) bLost = TRUE;
        }
        if (bLost) {
            _Fail("%05d:%s:KeepAlive timeout.\n", NETIF_SITE, __FUNCTION__);
            // A loss also gives up the reservation and asks the trigger listener to stop, since
            // its events belong to that reservation.
            InterlockedExchange(&m_lAlive, 0);
            InterlockedExchange(&m_lReserved, 0);
            InterlockedExchange(&m_lTriggerCancel, 1);
        } else if (bCancelled) {
            _WriteLog(NETIF_LEVEL_INFO, "%05d:%s:Received cancel KeepAlive event.\n", NETIF_SITE, __FUNCTION__);
        }
    } catch (...) {
        _Fail("%05d:%s:Caught exception.\n", NETIF_SITE, __FUNCTION__);
        InterlockedExchange(&m_lAlive, 0);
        InterlockedExchange(&m_lReserved, 0);
    }
    // The socket is closed before the running flag falls. Clearing that flag is the thread's last
    // access to the object, so nothing may be added after it that uses members.
    m_objKeepAliveSocket.Close();
    InterlockedExchange(&m_lAlive, 0);
    InterlockedExchange(&m_lKeepAliveRunning, 0);
}

void QorVtNetIF::_DoTrigger()
{
    // Drops events that nobody fetched during an earlier reservation.
    InterlockedExchange64(&m_llEventWord, 0);
    // No datagram carries -1: the first event after a reservation counts,
    // whatever its sequence number.
    int nPrevSequence = -1;
    try {
        while (!m_lTriggerCancel) {
            TRIGGER_DATA data;
            DWORD dwReceived = 0, dwFrom = 0;
            int nStep = _ReceiveDatagram(&m_objTriggerSocket, reinterpret_cast<BYTE*>(&data), sizeof(data), &dwReceived,
                                         &dwFrom, __FUNCTION__);
            if (nStep == NETIF_RECV_AGAIN) continue;
            if (nStep == NETIF_RECV_FAILED) {
                break;
            }
            // Events count only from the reserved scanner.
            if (dwFrom != m_dwScannerIp) {
                _WriteLog(NETIF_LEVEL_WARN, "%05d:%s:Received invalid data(from=%08x).\n", NETIF_SITE, __FUNCTION__,
                          ntohl(dwFrom));
                continue;
            }
            DWORD dwKey = NetGetBE32(&data.KeyCode);
            if (dwKey != m_dwKeyCode) {
                _WriteLog(NETIF_LEVEL_WARN, "%05d:%s:Received invalid data(keycode=%08x).\n", NETIF_SITE,
                          __FUNCTION__, dwKey);
                continue;
            }
            // A datagram repeated with the same sequence number counts once. Only the one directly
            // before is remembered: 7, 7, 8, 7 is taken as three events.
            if (static_cast<int>(data.SequenceNo) == nPrevSequence) continue;
            DWORD dwCommand = NetGetBE32(&data.CommandCode);
            _WriteLog(NETIF_LEVEL_ERROR,
                      "%05d:%s:Received response packet(trigger/Command code:%08x Panel:%02x Host kind:%02x).\n",
                      NETIF_SITE, __FUNCTION__, dwCommand, data.Panel, data.HostKind);
            ULONGLONG ullBit = EventBit(dwCommand, data.Panel, data.HostKind);
            // Bits add up until GetTrigger fetches them, so different events between two polls are
            // all reported.
            if (ullBit) InterlockedOr64(&m_llEventWord, static_cast<LONG64>(ullBit));
            // Remembered for unknown commands too, so their repeats are skipped as well.
            nPrevSequence = data.SequenceNo;
            // The same cases in which EventBit reports a power-off or a forced release. Command
            // 0x11 with host kind 4 sets no bit and aborts nothing. The listener itself keeps
            // running afterwards.
            if (dwCommand == 0x10 || (dwCommand == 0x11 && data.HostKind <= 3)) {
                // The scanner goes away or belongs to someone else now.
                m_objScannerCtrlSocket.Abort();
            }
        }
        if (m_lTriggerCancel)
            _WriteLog(NETIF_LEVEL_INFO, "%05d:%s:Received cancel trigger event.\n", NETIF_SITE, __FUNCTION__);
    } catch (...) {
        _Fail("%05d:%s:Caught exception.\n", NETIF_SITE, __FUNCTION__);
    }
    // Same closing order as in _DoKeepAlive: socket first, running flag last.
    m_objTriggerSocket.Close();
    InterlockedExchange(&m_lTriggerRunning, 0);
}

// ---------------------------------------------------------------------------
DWORD QorVtNetIF::StartStandbyTrigger(ERR_INFO* pErr)
{
    NETIF_BEGIN_WITH_ERR();
    DWORD dwRet = RET_OK;
    try {
        if (EndStandbyTrigger(pErr) != RET_OK) {
            _Fail("%05d:%s:Failed to EndStandbyTrigger.\n", NETIF_SITE, __FUNCTION__);
            NetClearErr(pErr);
            // The old listener owns the socket until it has ended.
            if (m_hStandbyThread) {
                // EndStandbyTrigger has already raised the cancel flag, so this wait lasts until
                // the listener next tests it.
                WaitForSingleObject(m_hStandbyThread, INFINITE);
                CloseHandle(m_hStandbyThread);
                m_hStandbyThread = nullptr;
            }
        }
        DWORD dwError = 0;
        // From here each step runs only while dwRet is still RET_OK, so the first failure decides
        // both the result and the contents of pErr.
        int nRet = m_objStandbySocket.CreateUDP(&dwError);
        if (nRet != SOCK_OK) {
            NetSetErr(pErr, NETIF_SITE, dwError, static_cast<DWORD>(nRet));
            _Fail("%05d:%s:Failed to CreateUDP(%08x %d).\n", NETIF_SITE, __FUNCTION__, nRet, dwError);
            dwRet = RET_ERR_SOCKET;
        }
        if (dwRet == RET_OK) {
            nRet = m_objStandbySocket.Bind(m_wStandbyPort, &dwError);
            if (nRet != SOCK_OK) {
                NetSetErr(pErr, NETIF_SITE, dwError, static_cast<DWORD>(nRet));
                _Fail("%05d:%s:Failed to Bind(%08x %d) port=%d.\n", NETIF_SITE, __FUNCTION__, nRet, dwError,
                      m_wStandbyPort);
                // A port already in use gets its own code, so the caller can tell it from other
                // socket errors.
                dwRet = (dwError == WSAEADDRINUSE) ? RET_ERR_PORT : RET_ERR_SOCKET;
            }
        }
        // The lock has to exist before the thread starts, because _DoStandbyTrigger takes it
        // before its first receive.
        if (dwRet == RET_OK && m_objStandbyLock.Initialize(&dwError) != 0) {
            NetSetErr(pErr, NETIF_SITE, dwError, dwError);
            _Fail("%05d:%s:Failed to m_objStandbyLock.Initialize(%d).\n", NETIF_SITE, __FUNCTION__, dwError);
            dwRet = RET_ERR_OTHER;
        }
        if (dwRet == RET_OK) {
            // EndStandbyTrigger above left this flag at 1; a thread started with it would leave
            // its loop at once.
            InterlockedExchange(&m_lStandbyCancel, 0);
            m_hStandbyThread = _StartThread(_ExecStandbyTrigger, &m_lStandbyRunning, &dwError);
            if (!m_hStandbyThread) {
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
    // After a successful start the socket belongs to the listener thread, which closes it when it
    // ends.
    if (dwRet != RET_OK) m_objStandbySocket.Close();
    NETIF_TRACE_END(dwRet);
    return dwRet;
}

DWORD QorVtNetIF::EndStandbyTrigger(ERR_INFO* pErr)
{
    NETIF_BEGIN_WITH_ERR();
    // There is no wake event for this listener; it notices the flag when its current receive step
    // returns.
    InterlockedExchange(&m_lStandbyCancel, 1);
    DWORD dwRet = _WaitThread(&m_hStandbyThread, &m_lStandbyRunning, __FUNCTION__, "trigger", pErr);
    // A listener that is still running keeps its lock.
    if (!m_hStandbyThread) m_objStandbyLock.Close();
    NETIF_TRACE_END(dwRet);
    return dwRet;
}

void QorVtNetIF::GetStandbyTrigger(ULONGLONG* pullTrigger, CArray<NETWORK_INFO, NETWORK_INFO>* pList)
{
    if (!pullTrigger) return;
    *pullTrigger = static_cast<ULONGLONG>(m_llStandbyWord);
    // Polling with nothing pending ends here without touching the lock.
    if (*pullTrigger == 0) return;
    if (!pList) {
        *pullTrigger = 0;
        // Without a list to fill, the call reports nothing and leaves the notice pending for a
        // later call.
        return;
    }
    DWORD dwError = 0;
    int nLock = m_objStandbyLock.Lock(&dwError);
    if (nLock != 0) {
        _Fail("%05d:%s:Failed to Lock(%d %d).\n", NETIF_SITE, __FUNCTION__, nLock > 0 ? 1 : -1, dwError);
        *pullTrigger = 0;
        return;
    }
    *pullTrigger = static_cast<ULONGLONG>(m_llStandbyWord);
    // List and word are emptied under the lock the listener holds while filling them, so a new
    // notice lands wholly in this call or wholly in the next. Entries already in pList are kept.
    pList->Append(m_aryStandbyList);
    m_aryStandbyList.RemoveAll();
    InterlockedExchange64(&m_llStandbyWord, 0);
    if (m_objStandbyLock.Unlock(&dwError) != 0) {
        _Fail("%05d:%s:Failed to Unlock(%d).\n", NETIF_SITE, __FUNCTION__, dwError);
        *pullTrigger = 0;
    }
}

// Empties the caller's list and releases its spare memory; the array object itself remains the
// caller's.
void QorVtNetIF::DeleteStandbyScannerInfo(CArray<NETWORK_INFO, NETWORK_INFO>* pList)
{
    if (!pList) return;
    pList->RemoveAll();
    pList->FreeExtra();
}

void QorVtNetIF::_DoStandbyTrigger()
{
    // Notices left from an earlier run are discarded, first the word and then, under the lock, the
    // list.
    InterlockedExchange64(&m_llStandbyWord, 0);
    DWORD dwError = 0;
    if (m_objStandbyLock.Lock(&dwError) == 0) {
        m_aryStandbyList.RemoveAll();
        m_objStandbyLock.Unlock(&dwError);
    }
    try {
        while (!m_lStandbyCancel) {
            TRIGGER_DATA data;
            DWORD dwReceived = 0, dwFrom = 0;
            int nStep = _ReceiveDatagram(&m_objStandbySocket, reinterpret_cast<BYTE*>(&data), sizeof(data), &dwReceived,
                                         &dwFrom, __FUNCTION__);
            if (nStep == NETIF_RECV_AGAIN) continue;
            if (nStep == NETIF_RECV_FAILED) {
                break;
            }
            // Unlike in _DoTrigger the sender is not compared with m_dwScannerIp, so notices from
            // several scanners can be collected; the key is what admits them.
            DWORD dwKey = NetGetBE32(&data.KeyCode);
            if (dwKey != m_dwKeyCode) {
                _WriteLog(NETIF_LEVEL_WARN, "%05d:%s:Received invalid data(keycode=%08x).\n", NETIF_SITE,
                          __FUNCTION__, dwKey);
                continue;
            }
            DWORD dwCommand = NetGetBE32(&data.CommandCode);
            _WriteLog(NETIF_LEVEL_INFO, "%05d:%s:Received response packet(trigger/Command code:%08x).\n", NETIF_SITE,
                      __FUNCTION__, dwCommand);
            // Command 0x21 is the only one that counts on this port; others are logged and
            // ignored.
            if (dwCommand != 0x21) continue;
            // A notice speaks for the scanner that sent it only.
            if (data.ScannerIpAddr != dwFrom) {
                _WriteLog(NETIF_LEVEL_WARN, "%05d:%s:Received invalid data(Ip=%08x from=%08x).\n", NETIF_SITE,
                          __FUNCTION__, ntohl(data.ScannerIpAddr), ntohl(dwFrom));
                continue;
            }
            _WriteLog(NETIF_LEVEL_INFO, "%05d:%s:  -Scanner Ip=%08x.\n", NETIF_SITE, __FUNCTION__,
                      ntohl(data.ScannerIpAddr));
            int nLock = m_objStandbyLock.Lock(&dwError);
            if (nLock != 0) {
                _Fail("%05d:%s:Failed to Lock(%d %d).\n", NETIF_SITE, __FUNCTION__, nLock > 0 ? 1 : -1, dwError);
                break;
            }
            // Set under the same lock as the list entry, so GetStandbyTrigger cannot take one
            // without the other.
            InterlockedOr64(&m_llStandbyWord, static_cast<LONG64>(TRIGGER_STANDBY_NOTICE));
            // Bounded until the caller takes the list.
            if (m_aryStandbyList.GetSize() < NETIF_MAX_SEARCH_SCANNERS) {
                // Sequence numbers are not checked, so a repeated notice adds a second entry. Once
                // the list is full the bit is still set, but the scanner is not listed.
                NETWORK_INFO ni = {};
                // Stays in network byte order, as received; ntohl is applied only for the log.
                ni.IpAddr = data.ScannerIpAddr;
                memcpy(ni.MacAddr, data.ScannerMacAddr, sizeof(ni.MacAddr));
                m_aryStandbyList.Add(ni);
            }
            if (m_objStandbyLock.Unlock(&dwError) != 0) {
                _Fail("%05d:%s:Failed to Unlock(%d).\n", NETIF_SITE, __FUNCTION__, dwError);
                break;
            }
        }
        if (m_lStandbyCancel)
            _WriteLog(NETIF_LEVEL_INFO, "%05d:%s:Received cancel trigger event.\n", NETIF_SITE, __FUNCTION__);
    } catch (...) {
        _Fail("%05d:%s:Caught exception.\n", NETIF_SITE, __FUNCTION__);
    }
    m_objStandbySocket.Close();
    InterlockedExchange(&m_lStandbyRunning, 0);
}
