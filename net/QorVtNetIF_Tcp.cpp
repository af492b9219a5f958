// TCP connection framing shared by the application-control and the
// scanner-control port: connect with retries and the greeting, whole-buffer
// sends, exact-length replies, and the exchange procedure of a scanner
// command with the automatic REQUEST SENSE after a check condition.
//
// Every reply length is checked against the size the request implies
// before any of its body is read. A length beyond the largest reply the
// request allows means the stream can no longer be trusted: the call fails
// at once and the caller closes the connection. A shorter well-framed
// message (a repeated greeting, a reply that is not the awaited one) is
// read into a scratch buffer of fixed size, dropped, and the wait goes on.
// Reply bodies are received into buffers sized by the request, never by
// the peer.
#define NETIF_FILE_ID 6
#include "net/NetIFInternal.h"
#include "net/TcpWire.h"

#include <string.h>

using namespace TcpWire;

#define SITE NETIF_SITE

namespace {

// Exact receives of the framing poll every 5 ms, 6000 times (about 30 s).
const DWORD kPollMs = 5;
const DWORD kPollCount = 6000;
const DWORD kConnectAttempts = 4;
const DWORD kSendAttempts = 2;

void ZeroErr(ERR_INFO* pErr)
{
    NetClearErr(pErr);
}

// Whole seconds since a tick count.
DWORD SecondsSince(ULONGLONG ullStart)
{
    return (DWORD)((GetTickCount64() - ullStart) / 1000);
}

}  // namespace

// ---------------------------------------------------------------------------
DWORD QorVtNetIF::_ConnectSequence(SocketObject* pSocket, WORD wPort, ERR_INFO* pErr)
{
    if (pSocket->IsOpen())
        return RET_OK;

    DWORD dwError = 0;
    BOOL bConnected = FALSE;
    for (DWORD i = 0; i < kConnectAttempts && !bConnected; ++i) {
        int r = pSocket->CreateTCP(&dwError);
        if (r != SOCK_OK) {
            pErr->SystemError = dwError;
            pErr->Detail = (DWORD)r;
            pErr->Line = SITE;
            _Fail("%05d:%s:Failed to CreateTCP(%08x %d).\n", pErr->Line, __func__, dwError, r);
            return RET_ERR_SOCKET;
        }
        r = pSocket->Connect(m_dwScannerIp, wPort, &dwError);
        if (r == SOCK_OK) {
            bConnected = TRUE;
            break;
        }
        pErr->SystemError = dwError;
        pErr->Detail = (DWORD)r;
        pErr->Line = SITE;
        _Fail("%05d:%s:Failed to Connect(%08x %d %08x).\n", pErr->Line, __func__, r, dwError,
              ntohl(m_dwScannerIp));
        pSocket->Close();
        Sleep(1000);
    }
    if (!bConnected) {
        pErr->Line = SITE;
        _Fail("%05d:%s:Connect retry over.\n", pErr->Line, __func__);
        return RET_ERR_SOCKET;
    }
    ZeroErr(pErr);

    // The greeting: exactly 16 bytes, the key code, and status 0.
    ULONGLONG ullStart = GetTickCount64();
    while (SecondsSince(ullStart) <= m_dwReplyTimeOut) {
        int r = pSocket->Select(&dwError);
        if (r == SOCK_ERR_TIMEOUT)
            continue;
        if (r != SOCK_OK) {
            pErr->SystemError = dwError;
            pErr->Detail = (DWORD)r;
            pErr->Line = SITE;
            _Fail("%05d:%s:Failed to Select(%08x %d).\n", pErr->Line, __func__, dwError, r);
            return RET_ERR_SOCKET;
        }
        BYTE abGreeting[kGreetingSize] = {};
        r = pSocket->Recv(abGreeting, 4, kPollMs, kPollCount, &dwError);
        if (r == SOCK_OK) {
            DWORD dwLength = GetBE32(abGreeting);
            if (dwLength != kGreetingSize) {
                pErr->Detail = dwLength;
                pErr->Line = SITE;
                _Fail("%05d:%s:Received invalid data(data size=%d).\n", pErr->Line, __func__, (int)dwLength);
                return RET_ERR_OTHER;
            }
            r = pSocket->Recv(abGreeting + 4, kGreetingSize - 4, kPollMs, kPollCount, &dwError);
        }
        if (r != SOCK_OK) {
            pErr->SystemError = dwError;
            pErr->Detail = (DWORD)r;
            pErr->Line = SITE;
            _Fail("%05d:%s:Failed to Recv(%08x %d).\n", pErr->Line, __func__, dwError, r);
            return r == SOCK_ERR_TIMEOUT ? RET_ERR_TIMEOUT : RET_ERR_SOCKET;
        }
        DWORD dwKey = GetBE32(abGreeting + kOffKeyCode);
        if (dwKey != m_dwKeyCode) {
            _Fail("%05d:%s:Received invalid data(keycode=%08x).\n", SITE, __func__, dwKey);
            continue;
        }
        DWORD dwStatus = GetBE32(abGreeting + kGreetingStatus);
        if (dwStatus != 0) {
            pErr->StatusCode = dwStatus;
            pErr->Line = SITE;
            _Fail("%05d:%s:  -StatusCode=%08x.\n", pErr->Line, __func__, dwStatus);
            return RET_ERR_SCANNER;
        }
        return RET_OK;
    }
    pErr->Line = SITE;
    _Fail("%05d:%s:Received timeout.\n", pErr->Line, __func__);
    return RET_ERR_TIMEOUT;
}

// ---------------------------------------------------------------------------
DWORD QorVtNetIF::_SendSequence(SocketObject* pSocket, const BYTE* pBuffer, DWORD dwLength, ERR_INFO* pErr)
{
    if (dwLength == 0)
        return RET_OK;

    for (DWORD i = 0; i < kSendAttempts; ++i) {
        DWORD dwError = 0;
        int r = SOCK_OK;
        if (pBuffer == nullptr || !pSocket->IsOpen()) {
            r = SOCK_ERR_NOT_OPEN;
        } else {
            DWORD dwDone = 0;
            while (dwDone < dwLength) {
                DWORD dwSent = 0;
                r = pSocket->Send(pBuffer + dwDone, dwLength - dwDone, &dwSent, &dwError);
                if (r == SOCK_OK && dwSent == 0)
                    r = SOCK_ERR_CONNECTION;
                if (r != SOCK_OK)
                    break;
                dwDone += dwSent;
            }
        }
        if (r == SOCK_OK) {
            ZeroErr(pErr);
            return RET_OK;
        }
        pErr->SystemError = dwError;
        pErr->Detail = (DWORD)r;
        pErr->Line = SITE;
        _Fail("%05d:%s:Failed to Send(%08x %d).\n", pErr->Line, __func__, dwError, r);
        Sleep(3000);
    }
    return RET_ERR_SOCKET;
}

// ---------------------------------------------------------------------------
// One reply of either port. dwExpected is the size the request implies;
// with bPartial the reply may be longer by at most dwExtraMax bytes, which
// stay in the socket for the caller. The whole reply (or its first
// dwExpected bytes) lands in pOut, which holds dwExpected bytes.
DWORD QorVtNetIF::_RecvReply(SocketObject* pSocket, BOOL bPartial, DWORD dwWaitSec, DWORD dwExpected,
                             DWORD dwExtraMax, BYTE* pOut, ERR_INFO* pErr)
{
    DWORD dwError = 0;
    ULONGLONG ullStart = GetTickCount64();
    while (SecondsSince(ullStart) <= dwWaitSec) {
        int r = pSocket->Select(&dwError);
        if (r == SOCK_ERR_TIMEOUT)
            continue;
        if (r != SOCK_OK) {
            pErr->SystemError = dwError;
            pErr->Detail = (DWORD)r;
            pErr->Line = SITE;
            _Fail("%05d:%s:Failed to Select(%08x %d).\n", pErr->Line, __func__, dwError, r);
            return RET_ERR_SOCKET;
        }
        r = pSocket->Recv(pOut, 4, kPollMs, kPollCount, &dwError);
        if (r != SOCK_OK) {
            pErr->SystemError = dwError;
            pErr->Detail = (DWORD)r;
            pErr->Line = SITE;
            _Fail("%05d:%s:Failed to Recv(%08x %d).\n", pErr->Line, __func__, dwError, r);
            return r == SOCK_ERR_TIMEOUT ? RET_ERR_TIMEOUT : RET_ERR_SOCKET;
        }
        // The length decides before anything else is read.
        DWORD dwLength = GetBE32(pOut);
        ULONGLONG ullLargest = (ULONGLONG)dwExpected + (bPartial ? dwExtraMax : 0);
        if (dwLength < 4 || dwLength > ullLargest) {
            pErr->Detail = dwLength;
            pErr->Line = SITE;
            _Fail("%05d:%s:Received invalid data(data size=%d).\n", pErr->Line, __func__, (int)dwLength);
            return RET_ERR_OTHER;
        }
        if (dwLength < dwExpected) {
            // Not the awaited reply: dropped whole, so the stream stays in step.
            BYTE abScratch[256];
            DWORD dwLeft = dwLength - 4;
            while (dwLeft > 0) {
                DWORD dwPiece = dwLeft < sizeof(abScratch) ? dwLeft : (DWORD)sizeof(abScratch);
                r = pSocket->Recv(abScratch, dwPiece, kPollMs, kPollCount, &dwError);
                if (r != SOCK_OK) {
                    pErr->SystemError = dwError;
                    pErr->Detail = (DWORD)r;
                    pErr->Line = SITE;
                    _Fail("%05d:%s:Failed to Recv(%08x %d).\n", pErr->Line, __func__, dwError, r);
                    return r == SOCK_ERR_TIMEOUT ? RET_ERR_TIMEOUT : RET_ERR_SOCKET;
                }
                dwLeft -= dwPiece;
            }
            _Fail("%05d:%s:Received invalid data(data size=%d).\n", SITE, __func__, (int)dwLength);
            continue;
        }
        DWORD dwBody = dwExpected - 4;
        DWORD dwDone = 0;
        while (dwDone < dwBody) {
            DWORD dwPiece = dwBody - dwDone;
            if (dwPiece > kRecvPiece)
                dwPiece = kRecvPiece;
            r = pSocket->Recv(pOut + 4 + dwDone, dwPiece, kPollMs, kPollCount, &dwError);
            if (r != SOCK_OK) {
                pErr->SystemError = dwError;
                pErr->Detail = (DWORD)r;
                pErr->Line = SITE;
                _Fail("%05d:%s:Failed to Recv(%08x %d).\n", pErr->Line, __func__, dwError, r);
                return r == SOCK_ERR_TIMEOUT ? RET_ERR_TIMEOUT : RET_ERR_SOCKET;
            }
            dwDone += dwPiece;
        }
        DWORD dwKey = GetBE32(pOut + kOffKeyCode);
        if (dwKey != m_dwKeyCode) {
            if (bPartial && dwLength > dwExpected) {
                // The rest of a foreign reply would be taken for data.
                pErr->Detail = dwKey;
                pErr->Line = SITE;
                _Fail("%05d:%s:Received invalid data(keycode=%08x).\n", pErr->Line, __func__, dwKey);
                return RET_ERR_OTHER;
            }
            _Fail("%05d:%s:Received invalid data(keycode=%08x).\n", SITE, __func__, dwKey);
            continue;
        }
        return RET_OK;
    }
    pErr->Line = SITE;
    _Fail("%05d:%s:Received timeout.\n", pErr->Line, __func__);
    return RET_ERR_TIMEOUT;
}

DWORD QorVtNetIF::_RecvAppCtrlSequence(BOOL bPartial, BYTE* pBuffer, DWORD dwSize, ERR_INFO* pErr)
{
    // A partial reply is the Wi-Fi tool header: its data follows, 16-bit long.
    return _RecvReply(&m_objAppCtrlSocket, bPartial, bPartial ? m_dwWifiToolTimeOut : m_dwReplyTimeOut,
                      dwSize, bPartial ? 0xFFFF : 0, pBuffer, pErr);
}

DWORD QorVtNetIF::_RecvScannerCtrlSequence(BOOL bPartial, BYTE* pHeader, DWORD dwHeaderSize,
                                           BYTE* pData, DWORD dwDataSize, ERR_INFO* pErr)
{
    BYTE abReply[kRecvPiece];
    DWORD dwExpected = dwHeaderSize + dwDataSize;
    if (pHeader == nullptr || dwHeaderSize < kScanRspHeaderSize || dwExpected > sizeof(abReply) ||
        (dwDataSize != 0 && pData == nullptr)) {
        pErr->Detail = dwExpected;
        pErr->Line = SITE;
        _Fail("%05d:%s:Parameter error.\n", pErr->Line, __func__);
        return RET_ERR_PARAMETER;
    }
    // A partial reply is a Read: at most one read block follows.
    DWORD r = _RecvReply(&m_objScannerCtrlSocket, bPartial, m_dwReplyTimeOut, dwExpected,
                         bPartial ? m_dwReadBlockSize : 0, abReply, pErr);
    if (r == RET_OK) {
        memcpy(pHeader, abReply, dwHeaderSize);
        if (dwDataSize)
            memcpy(pData, abReply + dwHeaderSize, dwDataSize);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Closes the scanner-control connection on the caller's thread. Other
// threads only abort it (SocketObject::Abort); the handle is released here.
void QorVtNetIF::_CloseScannerCtrl()
{
    m_objScannerCtrlSocket.Close();
}

// Steps 2 to 5 of a scanner command: key code and host address into the
// prepared header, connection and greeting when needed, the header (and
// the data-out as a second send), then the reply header and data-in.
// dwHeaderSend is the part of the template that goes out in the first send
// (the header, or the header with data kept in the template).
DWORD QorVtNetIF::_ScannerTransact(BYTE* pRequest, DWORD dwHeaderSend, const BYTE* pDataOut, DWORD dwDataOut,
                                   BOOL bPartial, BYTE* pReplyHeader, BYTE* pDataIn, DWORD dwDataIn,
                                   ERR_INFO* pErr)
{
    PutBE32(pRequest + kOffKeyCode, m_dwKeyCode);
    memcpy(pRequest + kOffHostMac, m_HostNetwork.MacAddr, kHostMacSize);

    DWORD r = _ConnectSequence(&m_objScannerCtrlSocket, m_wScannerCtrlPort, pErr);
    if (r != RET_OK) {
        // A refused greeting leaves no usable connection either.
        _CloseScannerCtrl();
        return r;
    }
    r = _SendSequence(&m_objScannerCtrlSocket, pRequest, dwHeaderSend, pErr);
    if (r == RET_OK && dwDataOut)
        r = _SendSequence(&m_objScannerCtrlSocket, pDataOut, dwDataOut, pErr);
    if (r == RET_OK)
        r = _RecvScannerCtrlSequence(bPartial, pReplyHeader, kScanRspHeaderSize, pDataIn, dwDataIn, pErr);
    return r;
}

// Step 6: the statuses of a reply header. A check condition fetches the
// sense data at once, with an ERR_INFO of its own.
DWORD QorVtNetIF::_ScannerStatus(LPCSTR pszName, const BYTE* pReplyHeader, BOOL bAutoSense, ERR_INFO* pErr)
{
    DWORD dwStatus = GetBE32(pReplyHeader + kOffStatus);
    DWORD dwScannerStatus = GetBE32(pReplyHeader + kOffScannerStatus);
    if (dwStatus != 0) {
        pErr->StatusCode = dwStatus;
        pErr->ScannerStatusCode = dwScannerStatus;
        pErr->Line = SITE;
        _Fail("%05d:%s:  -StatusCode=%08x.\n", pErr->Line, pszName, dwStatus);
        return RET_ERR_SCANNER;
    }
    if (dwScannerStatus != 0) {
        pErr->StatusCode = 0;
        pErr->ScannerStatusCode = dwScannerStatus;
        pErr->Line = SITE;
        _Fail("%05d:%s:  -ScannerStatusCode=%08x.\n", pErr->Line, pszName, dwScannerStatus);
        if (bAutoSense && dwScannerStatus == kScannerStatusCheckCondition) {
            ERR_INFO errSense;
            _RequestSence(&errSense);
        }
        return RET_ERR_SCANNER;
    }
    return RET_OK;
}

// Step 7: anything but success or a scanner status closes the connection.
DWORD QorVtNetIF::_EndScannerCommand(DWORD dwResult)
{
    if (dwResult != RET_OK && dwResult != RET_ERR_SCANNER)
        _CloseScannerCtrl();
    return dwResult;
}

// The whole exchange of a command without special reply handling.
DWORD QorVtNetIF::_ScannerCommand(LPCSTR pszName, BYTE* pRequest, DWORD dwHeaderSend, const BYTE* pDataOut,
                                  DWORD dwDataOut, BYTE* pDataIn, DWORD dwDataIn, ERR_INFO* pErr)
{
    BYTE abReplyHeader[kScanRspHeaderSize];
    DWORD r = _ScannerTransact(pRequest, dwHeaderSend, pDataOut, dwDataOut, FALSE, abReplyHeader, pDataIn,
                               dwDataIn, pErr);
    if (r == RET_OK)
        r = _ScannerStatus(pszName, abReplyHeader, TRUE, pErr);
    return _EndScannerCommand(r);
}

// ---------------------------------------------------------------------------
DWORD QorVtNetIF::_RequestSence(ERR_INFO* pErr)
{
    ZeroErr(pErr);
    if (!m_lReserved) {
        pErr->Line = SITE;
        _Fail("%05d:%s:Sequence error.\n", pErr->Line, __func__);
        return RET_ERR_SEQUENCE;
    }
    BYTE abReplyHeader[kScanRspHeaderSize];
    BYTE abSense[kSenseSize];
    DWORD r = _ScannerTransact(m_abRequestSenseReq, kScanReqHeaderSize, nullptr, 0, FALSE, abReplyHeader,
                               abSense, kSenseSize, pErr);
    if (r == RET_OK) {
        r = _ScannerStatus(__func__, abReplyHeader, FALSE, pErr);
        if (r == RET_OK)
            memcpy(m_abSenseData, abSense, kSenseSize);
    }
    return _EndScannerCommand(r);
}

// ---------------------------------------------------------------------------
// Maintenance exchanges; nothing in the system calls them.
DWORD QorVtNetIF::_GetMaintenanceNo(DWORD dwType, BYTE* pbyResult, ERR_INFO* pErr)
{
    if (pErr == nullptr)
        return RET_ERR_PARAMETER;
    ZeroErr(pErr);
    if (pbyResult == nullptr) {
        pErr->Line = SITE;
        _Fail("%05d:%s:Parameter error.\n", pErr->Line, __func__);
        return RET_ERR_PARAMETER;
    }
    BYTE byCode = 0;
    switch (dwType) {
    case 1: byCode = 0x01; break;
    case 3: byCode = 0x07; break;
    case 5: byCode = 0x21; break;
    case 7: byCode = 0x27; break;
    default: break;
    }
    BYTE* pReq = m_abMaintenanceReq;
    PutBE32(pReq + kOffLength, (DWORD)kScanReqHeaderSize);
    PutBE32(pReq + kOffDataInLength, 4);
    PutBE32(pReq + kOffDataOutLength, 0);
    memset(pReq + kOffCdb + 1, 0, kCdbMax - 1);
    pReq[kOffCdb + 3] = byCode;
    pReq[kOffCdb + 11] = 4;
    BYTE abData[4] = {};
    DWORD r = _ScannerCommand(__func__, pReq, kScanReqHeaderSize, nullptr, 0, abData, sizeof(abData), pErr);
    if (r == RET_OK)
        *pbyResult = abData[0];
    return r;
}

// One exchange: the value goes out in the first data-out byte. (Repeating
// the exchange while both statuses stay 0 would never end against a
// scanner that accepts it.)
DWORD QorVtNetIF::_GetMaintenanceData(DWORD dwType, BYTE byValue, LPCSTR /*pszText*/, ERR_INFO* pErr)
{
    if (pErr == nullptr)
        return RET_ERR_PARAMETER;
    ZeroErr(pErr);
    BYTE byCode = 0;
    switch (dwType) {
    case 2: byCode = 0x02; break;
    case 4: byCode = 0x08; break;
    case 6: byCode = 0x22; break;
    case 8: byCode = 0x28; break;
    default: break;
    }
    BYTE* pReq = m_abMaintenanceReq;
    PutBE32(pReq + kOffLength, (DWORD)kScanReqHeaderSize + 4);
    PutBE32(pReq + kOffDataInLength, 4);
    PutBE32(pReq + kOffDataOutLength, 4);
    memset(pReq + kOffCdb + 1, 0, kCdbMax - 1);
    pReq[kOffCdb + 3] = byCode;
    pReq[kOffCdb + 7] = 4;
    pReq[kOffCdb + 11] = 4;
    BYTE abOut[4] = {byValue, 0, 0, 0};
    BYTE abIn[4] = {};
    return _ScannerCommand(__func__, pReq, kScanReqHeaderSize, abOut, sizeof(abOut), abIn, sizeof(abIn), pErr);
}
