// The socket holder and the semaphore lock of the network interface.
#define NETIF_FILE_ID 5
#include "net/NetIFInternal.h"

#include <ws2tcpip.h>

// Wraps one IPv4 Winsock socket, UDP or TCP, and a semaphore that serves as a lock with a time
// limit. A caller creates the socket, then binds or connects it, sends and receives, and closes
// it; creating again closes the former socket first. The socket operations return a SOCK_ code and
// leave the Winsock error in *pdwError. m_csHandle guards the changes made by create, close and
// abort, but the operations read the handle without it, so a second thread ends a running
// operation with Abort, which keeps the handle open, and not with Close.
IMPLEMENT_DYNAMIC(SocketObject, CObject)

namespace {

// Errors that mean the connection is gone rather than the socket broken.
bool IsConnectionLost(int nError)
{
    // WSAESHUTDOWN belongs here because Abort shuts the socket down before it sets its flag: an
    // operation that fails in between still reports a lost connection.
    return nError == WSAECONNRESET || nError == WSAESHUTDOWN || nError == WSAECONNABORTED ||
           nError == WSAENETRESET || nError == WSAENOTCONN;
}

} // namespace

SocketObject::SocketObject()
    : m_hSocket(INVALID_SOCKET), m_nKind(KIND_NONE), m_lAborted(0), m_bStarted(FALSE)
{
    InitializeCriticalSection(&m_csHandle);
}

SocketObject::~SocketObject()
{
    // Close enters m_csHandle, so the section can be deleted only after it.
    Close();
    DeleteCriticalSection(&m_csHandle);
}

BOOL SocketObject::IsOpen() const
{
    // Read without the lock, so the answer is a snapshot. TRUE says that a socket exists and was
    // not aborted, not that a peer is connected.
    return m_hSocket != INVALID_SOCKET && !m_lAborted;
}

// Starts Winsock, opens the socket and stores it in the object. The members are set only after
// every step has worked, so a failure leaves the object closed.
int SocketObject::_Create(int nType, int nProtocol, int nKind, DWORD* pdwError)
{
    if (!pdwError) return SOCK_ERR_NOT_OPEN;
    *pdwError = 0;
    Close();

    WSADATA wsa;
    int nRet = WSAStartup(MAKEWORD(2, 0), &wsa);
    // WSAStartup returns its error directly; WSAGetLastError can't be relied on before a
    // successful start.
    if (nRet != 0) {
        *pdwError = static_cast<DWORD>(nRet);
        return SOCK_ERR_SOCKET;
    }
    if (LOBYTE(wsa.wVersion) != 2 || HIBYTE(wsa.wVersion) != 0) {
        // m_bStarted is not set yet, so Close would not undo this start; it has to be balanced
        // here.
        WSACleanup();
        *pdwError = WSAVERNOTSUPPORTED;
        return SOCK_ERR_SOCKET;
    }
    SOCKET s = socket(AF_INET, nType, nProtocol);
    if (s == INVALID_SOCKET) {
        *pdwError = static_cast<DWORD>(WSAGetLastError());
        // Comes after WSAGetLastError, because the cleanup may replace the stored error.
        WSACleanup();
        return SOCK_ERR_SOCKET;
    }
    // Handle, kind and both flags change together under the lock, so Abort and Close on another
    // thread see either the old state or the complete new one.
    EnterCriticalSection(&m_csHandle);
    m_hSocket = s;
    m_nKind = nKind;
    m_bStarted = TRUE;
    m_lAborted = 0;
    LeaveCriticalSection(&m_csHandle);
    return SOCK_OK;
}

int SocketObject::CreateUDP(DWORD* pdwError)
{
    return _Create(SOCK_DGRAM, IPPROTO_UDP, KIND_UDP, pdwError);
}

int SocketObject::CreateTCP(DWORD* pdwError)
{
    return _Create(SOCK_STREAM, IPPROTO_TCP, KIND_TCP, pdwError);
}

// Can be called repeatedly: the handle and m_bStarted are each checked and reset, so closesocket
// and WSACleanup run once per successful create. Clearing m_lAborted makes later operations answer
// "not open" instead of "aborted".
void SocketObject::Close()
{
    EnterCriticalSection(&m_csHandle);
    if (m_hSocket != INVALID_SOCKET) {
        closesocket(m_hSocket);
        m_hSocket = INVALID_SOCKET;
    }
    if (m_bStarted) {
        WSACleanup();
        m_bStarted = FALSE;
    }
    m_nKind = KIND_NONE;
    m_lAborted = 0;
    LeaveCriticalSection(&m_csHandle);
}

// Stops traffic but leaves the handle valid for a thread still inside select or recv. That thread
// then sees either the flag or a shutdown error, and both lead to SOCK_ERR_CONNECTION. Close must
// still follow to free the handle.
void SocketObject::Abort()
{
    EnterCriticalSection(&m_csHandle);
    if (m_hSocket != INVALID_SOCKET && !m_lAborted) {
        shutdown(m_hSocket, SD_BOTH);
        InterlockedExchange(&m_lAborted, 1);
    }
    LeaveCriticalSection(&m_csHandle);
}

void SocketObject::_SetBlocking(BOOL bBlocking)
{
    // FIONBIO takes 1 for non-blocking, hence the inversion.
    u_long nonBlocking = bBlocking ? 0 : 1;
    ioctlsocket(m_hSocket, FIONBIO, &nonBlocking);
}

// Common entry check of the operations: a result variable and an open socket.
#define SOCK_CHECK_OPEN(pdwError)                                  \
    do {                                                           \
        if (!(pdwError)) return SOCK_ERR_NOT_OPEN;                 \
        *(pdwError) = 0;                                           \
        if (m_hSocket != INVALID_SOCKET && m_lAborted) {           \
            *(pdwError) = WSAECONNABORTED;                         \
            return SOCK_ERR_CONNECTION;                            \
        }                                                          \
        if (m_hSocket == INVALID_SOCKET) return SOCK_ERR_NOT_OPEN; \
    } while (0)

int SocketObject::Bind(WORD wPort, DWORD* pdwError)
{
    // Zeroes *pdwError, then tells two cases apart: an aborted socket gives SOCK_ERR_CONNECTION,
    // one not created or already closed gives SOCK_ERR_NOT_OPEN.
    SOCK_CHECK_OPEN(pdwError);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // wPort is in host byte order; 0 lets the system pick a free port.
    addr.sin_port = htons(wPort);
    if (bind(m_hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == SOCKET_ERROR) {
        *pdwError = static_cast<DWORD>(WSAGetLastError());
        return SOCK_ERR_SOCKET;
    }
    sockaddr_in bound = {};
    int nLen = sizeof(bound);
    if (getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&bound), &nLen) == SOCKET_ERROR) {
        *pdwError = static_cast<DWORD>(WSAGetLastError());
        return SOCK_ERR_SOCKET;
    }
    return SOCK_OK;
}

// dwIp is in network byte order and used as it stands, while wPort is in host order and converted
// here.
int SocketObject::Connect(DWORD dwIp, WORD wPort, DWORD* pdwError)
{
    SOCK_CHECK_OPEN(pdwError);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = dwIp;
    addr.sin_port = htons(wPort);

    // A blocking connect would wait as long as the system likes; in non-blocking mode the select
    // below limits the wait to two seconds.
    _SetBlocking(FALSE);
    int nResult = SOCK_OK;
    if (connect(m_hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == SOCKET_ERROR) {
        int nError = WSAGetLastError();
        if (nError == WSAEWOULDBLOCK || nError == WSAEINPROGRESS) {
            fd_set wfds, efds;
            FD_ZERO(&wfds);
            FD_ZERO(&efds);
            FD_SET(m_hSocket, &wfds);
            // Winsock reports a failed connect through the exception set and a successful one
            // through the write set, so both are needed to wake early in either case.
            FD_SET(m_hSocket, &efds);
            timeval tv = {2, 0};
            int n = select(0, nullptr, &wfds, &efds, &tv);
            if (n == 0) {
                *pdwError = WSAETIMEDOUT;
                nResult = SOCK_ERR_TIMEOUT;
            } else if (n == SOCKET_ERROR) {
                *pdwError = static_cast<DWORD>(WSAGetLastError());
                nResult = SOCK_ERR_CONNECTION;
            } else {
                // select only tells that the attempt has ended; SO_ERROR holds its outcome, 0 for
                // connected.
                int nSoError = 0;
                int nLen = sizeof(nSoError);
                getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&nSoError), &nLen);
                if (nSoError != 0) {
                    *pdwError = static_cast<DWORD>(nSoError);
                    nResult = (nSoError == WSAETIMEDOUT) ? SOCK_ERR_TIMEOUT : SOCK_ERR_CONNECTION;
                }
            }
        } else {
            *pdwError = static_cast<DWORD>(nError);
            nResult = (nError == WSAETIMEDOUT) ? SOCK_ERR_TIMEOUT : SOCK_ERR_CONNECTION;
        }
    }
    // Reached on success and failure alike, since Recv and Send expect a blocking socket. The
    // error is already in *pdwError, so this call can't disturb it.
    _SetBlocking(TRUE);
    return nResult;
}

// Waits up to one second for the socket to become readable. SOCK_OK can also mean that the peer
// has closed, which the following receive then finds out.
int SocketObject::Select(DWORD* pdwError)
{
    SOCK_CHECK_OPEN(pdwError);
    fd_set rfds;
    FD_ZERO(&rfds);
    FD_SET(m_hSocket, &rfds);
    timeval tv = {1, 0};
    int n = select(0, &rfds, nullptr, nullptr, &tv);
    if (n == SOCKET_ERROR) {
        *pdwError = static_cast<DWORD>(WSAGetLastError());
        return SOCK_ERR_SOCKET;
    }
    // Checked after the wait because Abort may have come during it, and its shutdown can make the
    // socket look readable.
    if (m_lAborted) {
        *pdwError = WSAECONNABORTED;
        return SOCK_ERR_CONNECTION;
    }
    return n == 0 ? SOCK_ERR_TIMEOUT : SOCK_OK;
}

// Fills the buffer completely or fails. After a failure part of the data may already be in
// pBuffer, but its length is not reported, so the caller can't resume the message. A dwLength of 0
// succeeds without touching the socket.
int SocketObject::Recv(BYTE* pBuffer, DWORD dwLength, DWORD dwPollMs, DWORD dwPollCount, DWORD* pdwError)
{
    SOCK_CHECK_OPEN(pdwError);
    if (!pBuffer) return SOCK_ERR_NOT_OPEN;
    // The socket stays blocking: a poll waits until data is there (at most
    // dwPollMs), and a receive after a ready poll returns what has arrived.
    // So data is taken the moment it arrives, and no mode switch is paid per call.
    int nResult = SOCK_OK;
    // dwEmpty is not reset when data arrives: it limits the empty polls of the whole call, not
    // those between two pieces.
    DWORD dwDone = 0, dwEmpty = 0;
    while (dwDone < dwLength) {
        fd_set rfds;
        FD_ZERO(&rfds);
        FD_SET(m_hSocket, &rfds);
        // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000. Built anew
        // for each poll along with the set, because select changes the set.
        timeval tv = {static_cast<long>(dwPollMs / 1000), static_cast<long>((dwPollMs % 1000) * 1000)};
        int nReady = select(0, &rfds, nullptr, nullptr, &tv);
        if (nReady == SOCKET_ERROR) {
            int nError = WSAGetLastError();
            *pdwError = static_cast<DWORD>(nError);
            nResult = IsConnectionLost(nError) ? SOCK_ERR_CONNECTION : SOCK_ERR_SOCKET;
            break;
        }
        if (nReady == 0) {
            if (m_lAborted) {
                *pdwError = WSAECONNABORTED;
                nResult = SOCK_ERR_CONNECTION;
                break;
            }
            // With dwPollCount 3 and dwPollMs 100 the fourth empty poll gives up, after about 400
            // ms without data.
            if (++dwEmpty > dwPollCount) {
                *pdwError = WSAETIMEDOUT;
                nResult = SOCK_ERR_TIMEOUT;
                break;
            }
            continue;
        }
        // Asks only for what is still missing: if 10 of 16 bytes came first, the next call
        // requests 6 and writes them at offset 10.
        int n = recv(m_hSocket, reinterpret_cast<char*>(pBuffer + dwDone), static_cast<int>(dwLength - dwDone), 0);
        if (n > 0) {
            dwDone += static_cast<DWORD>(n);
            continue;
        }
        // The peer closed in an orderly way; *pdwError stays 0, which sets this apart from a
        // reset.
        if (n == 0) {
            nResult = SOCK_ERR_CONNECTION;
            break;
        }
        int nError = WSAGetLastError();
        *pdwError = static_cast<DWORD>(nError);
        nResult = IsConnectionLost(nError) ? SOCK_ERR_CONNECTION : SOCK_ERR_SOCKET;
        break;
    }
    return nResult;
}

// Makes a single send call, so the caller has to compare *pdwSent with dwLength. dwLength must be
// above 0, since a send of nothing returns 0 and counts as a lost connection.
int SocketObject::Send(const BYTE* pBuffer, DWORD dwLength, DWORD* pdwSent, DWORD* pdwError)
{
    SOCK_CHECK_OPEN(pdwError);
    if (!pBuffer || !pdwSent) return SOCK_ERR_NOT_OPEN;
    *pdwSent = 0;
    int n = send(m_hSocket, reinterpret_cast<const char*>(pBuffer), static_cast<int>(dwLength), 0);
    if (n > 0) {
        *pdwSent = static_cast<DWORD>(n);
        return SOCK_OK;
    }
    if (n == 0) return SOCK_ERR_CONNECTION;
    int nError = WSAGetLastError();
    *pdwError = static_cast<DWORD>(nError);
    return IsConnectionLost(nError) ? SOCK_ERR_CONNECTION : SOCK_ERR_SOCKET;
}

int SocketObject::SendTo(DWORD dwIp, WORD wPort, BOOL bBroadcast, const REQ_SEARCH* pRequest, DWORD* pdwError)
{
    SOCK_CHECK_OPEN(pdwError);
    if (!pRequest) return SOCK_ERR_NOT_OPEN;
    // Winsock refuses to send to a broadcast address without this option. It stays on for the life
    // of the socket.
    if (bBroadcast) {
        BOOL bOn = TRUE;
        if (setsockopt(m_hSocket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&bOn),
                       sizeof(bOn)) == SOCKET_ERROR) {
            *pdwError = static_cast<DWORD>(WSAGetLastError());
            return SOCK_ERR_SOCKET;
        }
    }
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = dwIp;
    addr.sin_port = htons(wPort);
    int n = sendto(m_hSocket, reinterpret_cast<const char*>(pRequest), sizeof(REQ_SEARCH), 0,
                   reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    if (n != static_cast<int>(sizeof(REQ_SEARCH))) {
        *pdwError = (n == SOCKET_ERROR) ? static_cast<DWORD>(WSAGetLastError()) : 0;
        return SOCK_ERR_SOCKET;
    }
    return SOCK_OK;
}

// Blocks until a datagram arrives; a Select beforehand bounds that wait.
int SocketObject::RecvFrom(BYTE* pBuffer, DWORD dwSize, DWORD* pdwReceived, DWORD* pdwFromIp, DWORD* pdwError)
{
    SOCK_CHECK_OPEN(pdwError);
    if (!pBuffer || !pdwReceived) return SOCK_ERR_NOT_OPEN;
    *pdwReceived = 0;
    // One byte more than asked for tells a datagram that did not fit, also
    // where the platform truncates silently instead of reporting it.
    BYTE abLocal[NETIF_RSP_SEARCH_SIZE + 1];
    BYTE* pRecv = abLocal;
    // Sizes up to NETIF_RSP_SEARCH_SIZE fit the stack buffer with the spare byte; larger ones use
    // the heap, freed at the end on every path.
    if (dwSize + 1 > sizeof(abLocal)) {
        pRecv = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, dwSize + 1));
        if (!pRecv) {
            *pdwError = ERROR_NOT_ENOUGH_MEMORY;
            return SOCK_ERR_SOCKET;
        }
    }
    sockaddr_in from = {};
    int nFromLen = sizeof(from);
    int n = recvfrom(m_hSocket, reinterpret_cast<char*>(pRecv), static_cast<int>(dwSize + 1), 0,
                     reinterpret_cast<sockaddr*>(&from), &nFromLen);
    int nResult = SOCK_OK;
    if (n == SOCKET_ERROR) {
        int nError = WSAGetLastError();
        *pdwError = static_cast<DWORD>(nError);
        if (nError == WSAEMSGSIZE) nResult = SOCK_ERR_TOO_LONG;
        else nResult = IsConnectionLost(nError) ? SOCK_ERR_CONNECTION : SOCK_ERR_SOCKET;
    } else if (static_cast<DWORD>(n) > dwSize) {
        // With dwSize 100, 101 bytes are requested and a result of 101 means too long. pBuffer is
        // then untouched and *pdwReceived stays 0.
        nResult = SOCK_ERR_TOO_LONG;
    } else {
        memcpy(pBuffer, pRecv, static_cast<size_t>(n));
        *pdwReceived = static_cast<DWORD>(n);
    }
    // The sender is also given for a datagram that was too long, so the caller can tell who sent
    // it.
    if (nResult != SOCK_ERR_SOCKET && nResult != SOCK_ERR_CONNECTION && pdwFromIp)
        *pdwFromIp = from.sin_addr.s_addr;
    if (pRecv != abLocal) HeapFree(GetProcessHeap(), 0, pRecv);
    return nResult;
}

// Gives the local address in network byte order. It is 0 while the socket is bound to every
// interface, and the address of the interface in use once connected.
int SocketObject::GetHostAddr(DWORD* pdwIp, DWORD* pdwError)
{
    SOCK_CHECK_OPEN(pdwError);
    if (!pdwIp) return SOCK_ERR_NOT_OPEN;
    sockaddr_in addr = {};
    int nLen = sizeof(addr);
    if (getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&addr), &nLen) == SOCKET_ERROR) {
        *pdwError = static_cast<DWORD>(WSAGetLastError());
        return SOCK_ERR_SOCKET;
    }
    *pdwIp = addr.sin_addr.s_addr;
    return SOCK_OK;
}

// ---------------------------------------------------------------------------
LockObject::LockObject() : m_hSemaphore(nullptr), m_bCreated(FALSE) {}

LockObject::~LockObject()
{
    Close();
}

int LockObject::Initialize(DWORD* pdwError)
{
    Close();
    // One free place of at most one makes it a lock. Unlike a mutex it has no owner: a thread that
    // locks twice blocks itself, and another thread may unlock.
    m_hSemaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    if (!m_hSemaphore) {
        if (pdwError) *pdwError = GetLastError();
        return -1;
    }
    m_bCreated = TRUE;
    return 0;
}

// Returns 0 when the lock is held, 1 after ten seconds without getting it, -1 on failure. Only
// after 0 may the caller call Unlock.
int LockObject::Lock(DWORD* pdwError)
{
    if (!m_bCreated) {
        if (pdwError) *pdwError = ERROR_INVALID_HANDLE;
        return -1;
    }
    DWORD dw = WaitForSingleObject(m_hSemaphore, 10000);
    if (dw == WAIT_OBJECT_0) return 0;
    if (pdwError) *pdwError = (dw == WAIT_TIMEOUT) ? WAIT_TIMEOUT : GetLastError();
    return dw == WAIT_TIMEOUT ? 1 : -1;
}

int LockObject::Unlock(DWORD* pdwError)
{
    // Releasing a lock that is not held fails, as the count can't rise above 1.
    if (!m_bCreated || !ReleaseSemaphore(m_hSemaphore, 1, nullptr)) {
        if (pdwError) *pdwError = m_bCreated ? GetLastError() : ERROR_INVALID_HANDLE;
        return -1;
    }
    return 0;
}

void LockObject::Close()
{
    // No thread may still be waiting in Lock here; later Lock calls report ERROR_INVALID_HANDLE.
    if (m_bCreated && m_hSemaphore) CloseHandle(m_hSemaphore);
    m_hSemaphore = nullptr;
    m_bCreated = FALSE;
}
