// Shared by the source files of the network interface library (not part of
// its interface).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include "net/QorVtNetIF.h"
#include "net/NetByteOrder.h"

// Failure sites: every source file defines NETIF_FILE_ID (1..9) before it
// includes this header; a site is the file's number times 10000 plus the
// line, which is unique per site and fits the five-digit field of the log.
//   1 QorVtNetIF.cpp  2 NetLog.cpp  3 NetSearch.cpp  4 NetListeners.cpp
//   5 SocketObject.cpp  6..9 the TCP side.
#ifndef NETIF_FILE_ID
#error "define NETIF_FILE_ID before including net/NetIFInternal.h"
#endif
#define NETIF_SITE (static_cast<DWORD>(NETIF_FILE_ID) * 10000u + static_cast<DWORD>(__LINE__))

// Start and end lines of an operation (trace, level 3).
#define NETIF_TRACE_START()  _PutTrace(NETIF_LEVEL_INFO, "%05d:>>> %s.\n", NETIF_SITE, __FUNCTION__)
#define NETIF_TRACE_END(ret) _PutTrace(NETIF_LEVEL_INFO, "%05d:<<< %s(%08x).\n", NETIF_SITE, __FUNCTION__, (ret))

// Start of a method that reports through pErr: trace, refuse a missing
// ERR_INFO, clear it.
#define NETIF_BEGIN_WITH_ERR()                                              \
    NETIF_TRACE_START();                                                    \
    if (!pErr) {                                                            \
        _Fail("%05d:%s:Parameter error.\n", NETIF_SITE, __FUNCTION__);      \
        NETIF_TRACE_END(RET_ERR_PARAMETER);                                 \
        return RET_ERR_PARAMETER;                                           \
    }                                                                       \
    NetClearErr(pErr)

// Fills an ERR_INFO at a failure site.
inline void NetSetErr(ERR_INFO* pErr, DWORD dwLine, DWORD dwSystemError, DWORD dwDetail)
{
    if (pErr) {
        pErr->SystemError = dwSystemError;
        pErr->Detail = dwDetail;
        pErr->Line = dwLine;
    }
}

inline void NetClearErr(ERR_INFO* pErr)
{
    if (pErr) ZeroMemory(pErr, sizeof(*pErr));
}

// All-ones IPv4 address: the broadcast target of a search.
#define NETIF_IP_BROADCAST 0xFFFFFFFFUL

// Converts a dotted IPv4 text ("a.b.c.d", each part 0..255 in decimal) to
// an address in network byte order; FALSE for any other text.
inline BOOL NetParseIPv4(LPCSTR pszText, DWORD* pdwIp)
{
    if (!pszText || !pdwIp) return FALSE;
    BYTE ab[4];
    const char* p = pszText;
    for (int i = 0; i < 4; ++i) {
        int nDigits = 0;
        unsigned v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            if (++nDigits > 3) return FALSE;
        }
        if (nDigits == 0 || v > 255) return FALSE;
        ab[i] = static_cast<BYTE>(v);
        if (i < 3) {
            if (*p != '.') return FALSE;
            ++p;
        }
    }
    if (*p != '\0') return FALSE;
    memcpy(pdwIp, ab, 4);
    return TRUE;
}

// Holds a critical section for one scope (also when an exception leaves it).
class NetCsGuard {
public:
    explicit NetCsGuard(CRITICAL_SECTION* pcs) : m_pcs(pcs) { EnterCriticalSection(m_pcs); }
    ~NetCsGuard() { LeaveCriticalSection(m_pcs); }
    NetCsGuard(const NetCsGuard&) = delete;
    NetCsGuard& operator=(const NetCsGuard&) = delete;

private:
    CRITICAL_SECTION* m_pcs;
};
