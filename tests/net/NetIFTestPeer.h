// White-box access to the network interface object for its own tests: the
// state a reservation leaves behind, the worker threads and the private
// log and trace writers.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "net/QorVtNetIF.h"

struct QorVtNetIFTestPeer {
    // The settings as the object holds them.
    struct Settings {
        WORD udpPort, scannerCtrlPort, appCtrlPort, triggerPort, standbyPort, ifVersion;
        DWORD clientKind, keyCode, replyTimeOut, wifiToolTimeOut, readBlockSize;
        BYTE readMode;
        DWORD logLevel, logSize, traceLevel;
    };
    static Settings Get(const QorVtNetIF& o)
    {
        return {o.m_wScannerUdpPort, o.m_wScannerCtrlPort, o.m_wAppCtrlPort, o.m_wTriggerPort,
                o.m_wStandbyPort, o.m_wIfVersion, o.m_dwClientKind, o.m_dwKeyCode, o.m_dwReplyTimeOut,
                o.m_dwWifiToolTimeOut, o.m_dwReadBlockSize, o.m_byReadMode, o.m_dwLogLevel, o.m_dwLogSize,
                o.m_dwTraceLevel};
    }

    // What a reservation of the scanner at scannerIp leaves (host network,
    // keep-alive interval, the bound trigger socket), then the keep-alive
    // and trigger threads are started as after an accepted reservation.
    static DWORD StartWatching(QorVtNetIF& o, DWORD scannerIp, const NETWORK_INFO& host, DWORD intervalSec,
                               ERR_INFO* pErr)
    {
        o.m_dwScannerIp = scannerIp;
        o.m_HostNetwork = host;
        o.m_dwKeepAliveInterval = intervalSec;
        DWORD e = 0;
        if (o.m_objTriggerSocket.CreateUDP(&e) != SOCK_OK || o.m_objTriggerSocket.Bind(o.m_wTriggerPort, &e) != SOCK_OK)
            return RET_ERR_SOCKET;
        o.m_lReserved = 1;
        return o._StartThreads(pErr);
    }
    static DWORD StopWatching(QorVtNetIF& o, ERR_INFO* pErr) { return o._EndThreads(pErr); }

    static LONG Reserved(const QorVtNetIF& o) { return o.m_lReserved; }
    // What the listeners would have left: the keep-alive flag, the event
    // word and the sense data of the last check condition.
    static void SetAlive(QorVtNetIF& o, LONG alive) { InterlockedExchange(&o.m_lAlive, alive); }
    static void SetEventWord(QorVtNetIF& o, ULONGLONG word) { InterlockedExchange64(&o.m_llEventWord, (LONG64)word); }
    static void SetSense(QorVtNetIF& o, const BYTE* sense18) { memcpy(o.m_abSenseData, sense18, 18); }
    static LONG TriggerRunning(const QorVtNetIF& o) { return o.m_lTriggerRunning; }
    static LONG KeepAliveRunning(const QorVtNetIF& o) { return o.m_lKeepAliveRunning; }
    static SocketObject& ScannerCtrlSocket(QorVtNetIF& o) { return o.m_objScannerCtrlSocket; }

    // The worker threads, duplicated so a test can see them end even after
    // the object has forgotten or freed them.
    enum Thread { SEARCH, KEEPALIVE, TRIGGER, STANDBY };
    static HANDLE DupThread(const QorVtNetIF& o, Thread t)
    {
        HANDLE h = t == SEARCH ? o.m_hSearchThread : t == KEEPALIVE ? o.m_hKeepAliveThread
                 : t == TRIGGER ? o.m_hTriggerThread : o.m_hStandbyThread;
        HANDLE dup = nullptr;
        if (h) DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS);
        return dup;
    }

    static void Log(QorVtNetIF& o, DWORD level, const char* text) { o._WriteLog(level, "%s", text); }
    static void Trace(QorVtNetIF& o, DWORD level, const char* text) { o._PutTrace(level, "%s", text); }

    // --- TCP side: the maintenance exchanges, which have no public caller.
    static DWORD MaintenanceData(QorVtNetIF& o, DWORD dwType, BYTE byValue, ERR_INFO* pErr)
    {
        return o._GetMaintenanceData(dwType, byValue, "", pErr);
    }
    static DWORD MaintenanceNo(QorVtNetIF& o, DWORD dwType, BYTE* pby, ERR_INFO* pErr)
    {
        return o._GetMaintenanceNo(dwType, pby, pErr);
    }
};
