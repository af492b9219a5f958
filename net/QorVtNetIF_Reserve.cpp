// Reservation and application control: reserve with the scrambled
// password, release, device information, Wi-Fi status, Wi-Fi mode and the
// Wi-Fi tool pass-through. Each request opens its own connection on the
// application-control port, is greeted, and closes it when it ends.
//
// The scramble key and the password field are never written to the log or
// the trace.
#define NETIF_FILE_ID 7
#include "net/NetIFInternal.h"
#include "net/TcpScramble.h"
#include "net/TcpWire.h"

#include <string.h>
#include <new>

using namespace TcpWire;

#define SITE NETIF_SITE

namespace {

void ZeroErr(ERR_INFO* pErr)
{
    NetClearErr(pErr);
}

// The caller's host id must have exactly this length; _ReserveScanner refuses a shorter or a
// longer one.
const DWORD kHostIdLength = 8;

}  // namespace

// ---------------------------------------------------------------------------
// Settings of the scramble shared with the scanner.
BOOL QorVtNetIF::SetScrambleInfo(LPCSTR pszKey, int nAddend)
{
    // Both values are checked before either is stored, so a refused call leaves the earlier
    // settings whole.
    if (!TcpScramble::IsValidKey(pszKey) || !TcpScramble::IsValidAddend(nAddend))
        return FALSE;
    // Copies the characters without a terminator and adds it on the next line, so szKey needs room
    // for kKeyLength + 1.
    memcpy(m_Scramble.szKey, pszKey, TcpScramble::kKeyLength);
    m_Scramble.szKey[TcpScramble::kKeyLength] = '\0';
    m_Scramble.nAddend = nAddend;
    return TRUE;
}

void QorVtNetIF::SetWifiToolInfo(DWORD dwTimeOutSec)
{
    // A value outside 1 to 300 is replaced by 30 and not moved to the nearest limit: 0 and 301
    // both give 30.
    m_dwWifiToolTimeOut = (dwTimeOutSec >= 1 && dwTimeOutSec <= 300) ? dwTimeOutSec : 30;
}

// ---------------------------------------------------------------------------
void QorVtNetIF::_GetDate(DWORD* pdwDate, DWORD* pdwTime)
{
    // Local time, packed for the reserve request. The date has the year in the upper 16 bits, then
    // month and day. The time has hour, minute and second from the top with a zero low byte:
    // 13:45:30 becomes 0x0D2D1E00.
    SYSTEMTIME st;
    GetLocalTime(&st);
    *pdwDate = ((DWORD)st.wYear << 16) | ((DWORD)st.wMonth << 8) | (DWORD)st.wDay;
    *pdwTime = ((DWORD)st.wHour << 24) | ((DWORD)st.wMinute << 16) | ((DWORD)st.wSecond << 8);
}

void QorVtNetIF::_GetBias(LONG* plBias)
{
    // Gives the offset from local time to UTC in seconds. Windows counts it in minutes with UTC =
    // local + bias, so zones east of UTC come out negative.
    TIME_ZONE_INFORMATION tzi;
    memset(&tzi, 0, sizeof(tzi));
    DWORD dwId = GetTimeZoneInformation(&tzi);
    switch (dwId) {
    case TIME_ZONE_ID_UNKNOWN:
        *plBias = tzi.Bias * 60;
        // A zone without daylight saving uses the base value alone: -540 minutes becomes -32400
        // seconds.
        break;
    case TIME_ZONE_ID_STANDARD:
        *plBias = (tzi.Bias + tzi.StandardBias) * 60;
        break;
    case TIME_ZONE_ID_DAYLIGHT:
        *plBias = (tzi.Bias + tzi.DaylightBias) * 60;
        // The seasonal part is added to the base: with both at -60 minutes the result is -120 * 60
        // = -7200 seconds.
        break;
    default:
        *plBias = 0;
        // A failed query yields 0 and a log entry but no error code, so the reservation goes on
        // with a zero bias.
        _Fail("%05d:%s:Failed to GetTimeZoneInformation(%d %d).\n", SITE, __func__, (int)dwId,
              (int)GetLastError());
        break;
    }
}

// ---------------------------------------------------------------------------
// One request and its reply on a fresh application-control connection,
// then the reply's status. The connection stays open for a caller that
// reads more (the Wi-Fi tool); the caller closes it in every case.
DWORD QorVtNetIF::_AppCtrlExchange(LPCSTR pszName, BYTE* pRequest, DWORD dwRequest, const BYTE* pData,
                                   DWORD dwData, BOOL bPartial, BYTE* pReply, DWORD dwReply, ERR_INFO* pErr)
{
    // The status is read only after a complete send and receive, so a transport error is not
    // hidden by whatever the reply buffer holds.
    DWORD r = _AppCtrlSend(pRequest, dwRequest, pData, dwData, bPartial, pReply, dwReply, pErr);
    if (r == RET_OK)
        r = _AppCtrlStatus(pszName, pReply, pErr);
    return r;
}

DWORD QorVtNetIF::_AppCtrlStatus(LPCSTR pszName, const BYTE* pReply, ERR_INFO* pErr)
{
    DWORD dwStatus = GetBE32(pReply + kOffStatus);
    // Zero means accepted. Any other value is kept in pErr->StatusCode and returned as
    // RET_ERR_SCANNER, which tells a refusal by the scanner from a connection failure.
    if (dwStatus == 0)
        return RET_OK;
    pErr->StatusCode = dwStatus;
    pErr->Line = SITE;
    _Fail("%05d:%s:  -StatusCode=%08x.\n", pErr->Line, pszName, dwStatus);
    return RET_ERR_SCANNER;
}

DWORD QorVtNetIF::_AppCtrlSend(BYTE* pRequest, DWORD dwRequest, const BYTE* pData, DWORD dwData,
                               BOOL bPartial, BYTE* pReply, DWORD dwReply, ERR_INFO* pErr)
{
    // The key code and the host MAC address are stamped into each request here, so callers fill in
    // just their own fields. m_HostNetwork must be set by then, which _ReserveExchange does before
    // its first request.
    PutBE32(pRequest + kOffKeyCode, m_dwKeyCode);
    memcpy(pRequest + kOffHostMac, m_HostNetwork.MacAddr, kHostMacSize);

    // Drops whatever connection is left over, so bytes of an earlier exchange cannot mix with this
    // one.
    m_objAppCtrlSocket.Close();
    DWORD r = _ConnectSequence(&m_objAppCtrlSocket, m_wAppCtrlPort, pErr);
    // From here each step runs only if the one before succeeded, and the first error is what the
    // caller gets. The socket is left open on failure too.
    if (r == RET_OK)
        r = _SendSequence(&m_objAppCtrlSocket, pRequest, dwRequest, pErr);
    if (r == RET_OK && dwData)
        r = _SendSequence(&m_objAppCtrlSocket, pData, dwData, pErr);
    // With bPartial set, as the Wi-Fi tool does, the first dwReply bytes are taken and the data
    // behind them stays on the socket for the caller.
    if (r == RET_OK)
        r = _RecvAppCtrlSequence(bPartial, pReply, dwReply, pErr);
    return r;
}

// ---------------------------------------------------------------------------
DWORD QorVtNetIF::ReserveScanner(LPCSTR pszIpAddr, BYTE byKeepAliveInterval, DWORD dwPasswordMode,
                                 LPCSTR pszPassword, const BYTE* pHostId, DWORD dwHostIdLength,
                                 ERR_INFO* pErr)
{
    _PutTrace(NETIF_LEVEL_INFO, "%05d:>>> %s.\n", SITE, __func__);
    if (pErr == nullptr) {
        _Fail("%05d:%s:Parameter error.\n", SITE, __func__);
        return RET_ERR_PARAMETER;
    }
    ZeroErr(pErr);
    DWORD r = RET_OK;
    // The work is done in _ReserveScanner so that this wrapper can catch exceptions and close the
    // socket in one place, whatever path was taken inside.
    try {
        r = _ReserveScanner(pszIpAddr, byKeepAliveInterval, dwPasswordMode, pszPassword, pHostId,
                            dwHostIdLength, pErr);
    } catch (...) {
        pErr->Line = SITE;
        _Fail("%05d:%s:Caught exception.\n", pErr->Line, __func__);
        // The inner method undoes its own failures by return code, but an exception skips that
        // cleanup, so it is repeated here.
        m_objTriggerSocket.Close();
        m_lReserved = 0;
        r = RET_ERR_OTHER;
    }
    m_objAppCtrlSocket.Close();
    _PutTrace(NETIF_LEVEL_INFO, "%05d:<<< %s(%08x).\n", SITE, __func__, r);
    return r;
}

// Checks everything first, then ends the threads of an earlier reservation, then does the
// exchange. A refused argument or password therefore leaves an existing reservation running.
DWORD QorVtNetIF::_ReserveScanner(LPCSTR pszIpAddr, BYTE byKeepAliveInterval, DWORD dwPasswordMode,
                                  LPCSTR pszPassword, const BYTE* pHostId, DWORD dwHostIdLength,
                                  ERR_INFO* pErr)
{
    // The password pointer must be present even when the mode is not 1 and the text is not used. A
    // keep-alive interval of 0 is refused.
    if (pszIpAddr == nullptr || pszPassword == nullptr || pHostId == nullptr ||
        dwHostIdLength != kHostIdLength || byKeepAliveInterval == 0) {
        // Detail carries the wrong host id length when that can be the cause, and 0 for the other
        // cases.
        pErr->Detail = (pHostId && dwHostIdLength != kHostIdLength) ? dwHostIdLength : 0;
        pErr->Line = SITE;
        _Fail("%05d:%s:Parameter error.\n", pErr->Line, __func__);
        return RET_ERR_PARAMETER;
    }
    DWORD dwIp = 0;
    if (!NetParseIPv4(pszIpAddr, &dwIp)) {
        // This value sets an address that does not parse apart from the other parameter errors,
        // which share the same return code.
        pErr->Detail = 0xFFFFFFFF;
        pErr->Line = SITE;
        _Fail("%05d:%s:Parameter error.(%s)\n", pErr->Line, __func__, pszIpAddr);
        return RET_ERR_PARAMETER;
    }
    // The password is checked before anything changes or is sent; a
    // password the scramble cannot carry is not a wrong password.
    if (dwPasswordMode == 1) {
        uint32_t dwBad = 0;
        TcpScramble::Result sr = TcpScramble::CheckPassword(pszPassword, &dwBad);
        if (sr != TcpScramble::kOk) {
            // Detail tells the two causes apart: a password that is too long gives the plain
            // value, other causes have 0x100 added. A reported value of 0x20 becomes 0x120.
            pErr->Detail = (sr == TcpScramble::kTooLong) ? dwBad : 0x100 | dwBad;
            pErr->Line = SITE;
            _Fail(sr == TcpScramble::kTooLong ? "%05d:%s:Failed to _encryption.\n"
                                              : "%05d:%s:Failed to _encryption.(invalid character)\n",
                  pErr->Line, __func__);
            return RET_ERR_ENCRYPTION;
        }
    }

    // Threads of an earlier reservation must be gone before the trigger socket and the connection
    // state are set up again. A failure here is logged and cleared from pErr, and the new
    // reservation is still tried.
    if (_EndThreads(pErr) != RET_OK) {
        _Fail("%05d:%s:Failed to _EndThreads.\n", SITE, __func__);
        ZeroErr(pErr);
    }

    DWORD r = _ReserveExchange(dwIp, byKeepAliveInterval, dwPasswordMode, pszPassword, pHostId, pErr);
    if (r != RET_OK) {
        m_objTriggerSocket.Close();
        m_lReserved = 0;
    }
    return r;
}

// Sets up the trigger socket, finds this host's network data, fills and sends the request, and
// starts the threads once the scanner accepts. It returns at the first failure; the caller closes
// the trigger socket and clears the reservation.
DWORD QorVtNetIF::_ReserveExchange(DWORD dwIp, BYTE byKeepAliveInterval, DWORD dwPasswordMode,
                                   LPCSTR pszPassword, const BYTE* pHostId, ERR_INFO* pErr)
{
    // The trigger socket listens before the scanner learns the port.
    DWORD dwError = 0;
    int s = m_objTriggerSocket.CreateUDP(&dwError);
    if (s != SOCK_OK) {
        pErr->SystemError = dwError;
        pErr->Detail = (DWORD)s;
        pErr->Line = SITE;
        _Fail("%05d:%s:Failed to CreateUDP(%08x %d).\n", pErr->Line, __func__, dwError, s);
        return RET_ERR_SOCKET;
    }
    s = m_objTriggerSocket.Bind(m_wTriggerPort, &dwError);
    if (s != SOCK_OK) {
        pErr->SystemError = dwError;
        pErr->Detail = (DWORD)s;
        pErr->Line = SITE;
        _Fail("%05d:%s:Failed to Bind(%08x %d) port=%d.\n", pErr->Line, __func__, dwError, s, m_wTriggerPort);
        // A port already in use gets its own code, so the caller can tell it from other socket
        // trouble.
        return dwError == WSAEADDRINUSE ? RET_ERR_PORT : RET_ERR_SOCKET;
    }

    // Cleared until the scanner accepts the new request, so the commands are refused with a
    // sequence error meanwhile.
    m_lReserved = 0;
    // A connection to an earlier scanner must not carry this one's commands.
    if (dwIp != m_dwScannerIp)
        _CloseScannerCtrl();
    // Stored after the comparison above; set earlier, the two addresses would be equal and the old
    // connection would stay open.
    m_dwScannerIp = dwIp;
    // Fills m_HostNetwork for the route to this scanner. The IP address goes into the request
    // below and the MAC address is added in _AppCtrlSend, so this must come first.
    DWORD r = _GetConnectHostNetwork(TRUE, &m_objAppCtrlSocket, dwIp, m_wAppCtrlPort, &m_HostNetwork, pErr);
    if (r != RET_OK)
        return r;

    BYTE* pReq = m_abReserveReq;
    PutBE32(pReq + kOffLength, (DWORD)kReserveReqSize);
    PutBE32(pReq + kOffRequestCode, kReqReserve);
    PutBE16(pReq + kReserveOffIfVersion, m_wIfVersion);
    pReq[kReserveOffKeepAlive] = byKeepAliveInterval;
    PutBE32(pReq + kReserveOffClientKind, m_dwClientKind);
    PutBE32(pReq + kReserveOffPasswordMode, dwPasswordMode);
    // The address is copied byte for byte as it is stored, unlike the neighbouring fields, which
    // are written high byte first.
    memcpy(pReq + kReserveOffHostIp, &m_HostNetwork.IpAddr, 4);
    PutBE32(pReq + kReserveOffTriggerPort, m_wTriggerPort);
    // Cleared before use, so with any mode other than 1 the field goes out as zeros and holds
    // nothing from an earlier call.
    memset(pReq + kReserveOffPassword, 0, kReservePasswordSize);
    if (dwPasswordMode == 1) {
        uint32_t dwBad = 0;
        // Writes directly into the request. If it fails, the field is cleared again before
        // returning, as part of it may already have been filled.
        if (TcpScramble::Scramble(pszPassword, m_Scramble.szKey, m_Scramble.nAddend, pReq + kReserveOffPassword,
                                  &dwBad) != TcpScramble::kOk) {
            memset(pReq + kReserveOffPassword, 0, kReservePasswordSize);
            pErr->Line = SITE;
            _Fail("%05d:%s:Failed to _encryption.\n", pErr->Line, __func__);
            return RET_ERR_ENCRYPTION;
        }
    }
    DWORD dwDate = 0, dwTime = 0;
    _GetDate(&dwDate, &dwTime);
    PutBE32(pReq + kReserveOffDate, dwDate);
    PutBE32(pReq + kReserveOffTime, dwTime);
    memcpy(pReq + kReserveOffHostId, pHostId, kHostIdSize);
    LONG lBias = 0;
    // Interface versions below 4 send a bias of 0.
    if (m_wIfVersion >= 4)
        _GetBias(&lBias);
    // A negative bias travels as its two's complement: -7200 is sent as 0xFFFFE3E0.
    PutBE32(pReq + kReserveOffBias, (DWORD)lBias);

    BYTE abReply[kReserveRspSize] = {};
    // The public name is passed as text, because __func__ here would put the name of this helper
    // into the log.
    r = _AppCtrlExchange("ReserveScanner", pReq, (DWORD)kReserveReqSize, nullptr, 0, FALSE, abReply,
                         (DWORD)kReserveRspSize, pErr);
    // The scrambled password does not stay in the object.
    memset(pReq + kReserveOffPassword, 0, kReservePasswordSize);
    // Tested after the password field was cleared, so a refused or failed exchange leaves the
    // field empty as well.
    if (r != RET_OK)
        return r;

    m_dwKeepAliveInterval = byKeepAliveInterval;
    // Set before the threads start, and needed by the failure path below: ReleaseScanner sends its
    // request only while this flag is on.
    m_lReserved = 1;
    r = _StartThreads(pErr);
    if (r != RET_OK) {
        // The release uses its own ERR_INFO so that the thread error stays in pErr. The scanner
        // has already granted the reservation, so it must be told to drop it.
        ERR_INFO errRelease;
        ReleaseScanner(&errRelease);
        return RET_ERR_OTHER;
    }
    return RET_OK;
}

// ---------------------------------------------------------------------------
DWORD QorVtNetIF::ReleaseScanner(ERR_INFO* pErr)
{
    _PutTrace(NETIF_LEVEL_INFO, "%05d:>>> %s.\n", SITE, __func__);
    if (pErr == nullptr) {
        _Fail("%05d:%s:Parameter error.\n", SITE, __func__);
        return RET_ERR_PARAMETER;
    }
    ZeroErr(pErr);
    DWORD r = RET_OK;
    // Taken once at the start, so the request and the later ending of the threads are decided by
    // the same value.
    LONG lWasReserved = m_lReserved;
    try {
        if (!lWasReserved) {
            // Releasing without a reservation is a warning and not an error: the result stays
            // RET_OK and the sockets are still closed below.
            _WriteLog(NETIF_LEVEL_WARN, "%05d:%s:did not exec ReserveScanner.\n", SITE, __func__);
        } else {
            BYTE* pReq = m_abReleaseReq;
            PutBE32(pReq + kOffLength, (DWORD)kReleaseReqSize);
            PutBE32(pReq + kOffRequestCode, kReqRelease);
            PutBE32(pReq + kReleaseOffValue, 1);
            BYTE abReply[kReleaseRspSize] = {};
            r = _AppCtrlExchange(__func__, pReq, (DWORD)kReleaseReqSize, nullptr, 0, FALSE, abReply,
                                 (DWORD)kReleaseRspSize, pErr);
        }
    } catch (...) {
        pErr->Line = SITE;
        _Fail("%05d:%s:Caught exception.\n", pErr->Line, __func__);
        r = RET_ERR_OTHER;
    }
    // From here on the local side is torn down whatever the scanner answered, so a failed release
    // still leaves the object unreserved.
    m_objAppCtrlSocket.Close();
    _CloseScannerCtrl();
    if (lWasReserved) {
        // A separate ERR_INFO keeps errors from ending the threads out of pErr, which describes
        // the release request itself.
        ERR_INFO errThreads;
        ZeroErr(&errThreads);
        _EndThreads(&errThreads);
    }
    m_lReserved = 0;
    _PutTrace(NETIF_LEVEL_INFO, "%05d:<<< %s(%08x).\n", SITE, __func__, r);
    return r;
}

// ---------------------------------------------------------------------------
// Start of the other application-control requests: ERR_INFO present and
// cleared, then the argument checks (done by the caller), then the
// reservation.
#define APP_BEGIN()                                                          \
    _PutTrace(NETIF_LEVEL_INFO, "%05d:>>> %s.\n", SITE, __func__);          \
    if (pErr == nullptr) {                                                   \
        _Fail("%05d:%s:Parameter error.\n", SITE, __func__);                 \
        return RET_ERR_PARAMETER;                                            \
    }                                                                        \
    ZeroErr(pErr)

// Unlike CMD_ARG it holds no condition; the caller tests and then uses it as a single statement
// after the if. It returns through _AppEnd, so the closing trace is written.
#define APP_FAIL_ARG(result, detail)                                         \
    do {                                                                     \
        pErr->Detail = (DWORD)(detail);                                      \
        pErr->Line = SITE;                                                   \
        _Fail("%05d:%s:Parameter error.\n", pErr->Line, __func__);           \
        return _AppEnd(__func__, (result));                                  \
    } while (0)

// Checked after the arguments, so a bad argument is reported even without a reservation.
#define APP_CHECK_RESERVED()                                                 \
    do {                                                                     \
        if (!m_lReserved) {                                                  \
            pErr->Line = SITE;                                               \
            _Fail("%05d:%s:Sequence error.\n", pErr->Line, __func__);        \
            return _AppEnd(__func__, RET_ERR_SEQUENCE);                      \
        }                                                                    \
    } while (0)

// Closes the connection on success as well as failure, unlike _CmdEnd, because each
// application-control request uses a connection of its own.
DWORD QorVtNetIF::_AppEnd(LPCSTR pszName, DWORD dwResult)
{
    m_objAppCtrlSocket.Close();
    _PutTrace(NETIF_LEVEL_INFO, "%05d:<<< %s(%08x).\n", SITE, pszName, dwResult);
    return dwResult;
}

DWORD QorVtNetIF::GetDeviceInformation(char* pszText, DWORD dwSize, BYTE* pbyValue, ERR_INFO* pErr)
{
    APP_BEGIN();
    if (pszText == nullptr || pbyValue == nullptr)
        APP_FAIL_ARG(RET_ERR_PARAMETER, 0);
    // The whole text field is copied, so a smaller buffer is refused before anything is sent.
    if (dwSize < kDeviceInfoTextSize)
        APP_FAIL_ARG(RET_ERR_BUFFER, dwSize);
    APP_CHECK_RESERVED();
    DWORD r;
    try {
        BYTE* pReq = m_abDeviceInfoReq;
        PutBE32(pReq + kOffLength, (DWORD)kDeviceInfoReqSize);
        PutBE32(pReq + kOffRequestCode, kReqDeviceInfo);
        BYTE abReply[kDeviceInfoRspSize] = {};
        r = _AppCtrlExchange(__func__, pReq, (DWORD)kDeviceInfoReqSize, nullptr, 0, FALSE, abReply,
                             (DWORD)kDeviceInfoRspSize, pErr);
        if (r == RET_OK) {
            memcpy(pszText, abReply + kDeviceInfoOffText, kDeviceInfoTextSize);
            // The text is copied at its full field size and a terminator is added when the buffer
            // has room for one. A caller that wants a terminated string should pass at least
            // kDeviceInfoTextSize + 1.
            if (dwSize > kDeviceInfoTextSize)
                pszText[kDeviceInfoTextSize] = '\0';
            *pbyValue = abReply[kDeviceInfoOffValue];
        }
    } catch (...) {
        pErr->Line = SITE;
        _Fail("%05d:%s:Caught exception.\n", pErr->Line, __func__);
        r = RET_ERR_OTHER;
    }
    return _AppEnd(__func__, r);
}

// Sends nothing and ignores its arguments, so pErr is not cleared either.
DWORD QorVtNetIF::SetDeviceInformation(LPCSTR /*pszText*/, ERR_INFO* /*pErr*/)
{
    return RET_OK;
}

DWORD QorVtNetIF::UpdatePassword(LPCSTR /*pszOldPassword*/, LPCSTR /*pszNewPassword*/, ERR_INFO* /*pErr*/)
{
    return RET_OK;
}

DWORD QorVtNetIF::GetWiFiStatus(BYTE* pBuffer, DWORD dwSize, ERR_INFO* pErr)
{
    APP_BEGIN();
    if (pBuffer == nullptr)
        APP_FAIL_ARG(RET_ERR_PARAMETER, 0);
    if (dwSize < kWifiStatusBlockSize)
        APP_FAIL_ARG(RET_ERR_BUFFER, dwSize);
    APP_CHECK_RESERVED();
    DWORD r;
    try {
        BYTE* pReq = m_abWifiStatusReq;
        PutBE32(pReq + kOffLength, (DWORD)kWifiStatusReqSize);
        PutBE32(pReq + kOffRequestCode, kReqWifiStatus);
        BYTE abReply[kWifiStatusRspSize] = {};
        r = _AppCtrlExchange(__func__, pReq, (DWORD)kWifiStatusReqSize, nullptr, 0, FALSE, abReply,
                             (DWORD)kWifiStatusRspSize, pErr);
        // Just the status block is taken out of the reply, and pBuffer stays unchanged unless the
        // scanner reported status 0.
        if (r == RET_OK)
            memcpy(pBuffer, abReply + kWifiStatusOffBlock, kWifiStatusBlockSize);
    } catch (...) {
        pErr->Line = SITE;
        _Fail("%05d:%s:Caught exception.\n", pErr->Line, __func__);
        r = RET_ERR_OTHER;
    }
    return _AppEnd(__func__, r);
}

DWORD QorVtNetIF::SetWiFiMode(DWORD dwSwitch1, DWORD dwSwitch2, ERR_INFO* pErr)
{
    APP_BEGIN();
    // Both switches accept 0 or 1. They are tested in turn, so Detail shows the first when both
    // are wrong.
    if (dwSwitch1 > 1)
        APP_FAIL_ARG(RET_ERR_PARAMETER, dwSwitch1);
    if (dwSwitch2 > 1)
        APP_FAIL_ARG(RET_ERR_PARAMETER, dwSwitch2);
    APP_CHECK_RESERVED();
    DWORD r;
    try {
        BYTE* pReq = m_abWifiModeReq;
        PutBE32(pReq + kOffLength, (DWORD)kWifiModeReqSize);
        PutBE32(pReq + kOffRequestCode, kReqWifiMode);
        PutBE32(pReq + kWifiModeOffFirst, dwSwitch1);
        PutBE32(pReq + kWifiModeOffSecond, dwSwitch2);
        BYTE abReply[kWifiModeRspSize] = {};
        r = _AppCtrlExchange(__func__, pReq, (DWORD)kWifiModeReqSize, nullptr, 0, FALSE, abReply,
                             (DWORD)kWifiModeRspSize, pErr);
    } catch (...) {
        pErr->Line = SITE;
        _Fail("%05d:%s:Caught exception.\n", pErr->Line, __func__);
        r = RET_ERR_OTHER;
    }
    return _AppEnd(__func__, r);
}

// Passes a command block through and returns the answer in the same buffer. dwSize is both the
// length sent and the room for the reply, so the buffer must suit both.
DWORD QorVtNetIF::ExecWifiToolCmd(BYTE* pBuffer, DWORD dwSize, ERR_INFO* pErr)
{
    APP_BEGIN();
    if (pBuffer == nullptr)
        APP_FAIL_ARG(RET_ERR_PARAMETER, 0);
    if (dwSize < kWifiToolDataMin || dwSize > kWifiToolDataMax)
        APP_FAIL_ARG(RET_ERR_BUFFER, dwSize);
    APP_CHECK_RESERVED();
    DWORD r;
    BYTE* pData = nullptr;
    try {
        BYTE* pReq = m_abWifiToolHeader;
        // The total length counts the header and the caller's data, while the 16-bit field further
        // down counts the data alone.
        PutBE32(pReq + kOffLength, (DWORD)kWifiToolHeaderSize + dwSize);
        PutBE32(pReq + kOffRequestCode, kReqWifiTool);
        PutBE16(pReq + 32, 0);
        PutBE16(pReq + kWifiToolOffDataLength, (uint16_t)dwSize);
        BYTE abReply[kWifiToolRspHeaderSize] = {};
        // The status is looked at once the reply data was taken.
        r = _AppCtrlSend(pReq, (DWORD)kWifiToolHeaderSize, pBuffer, dwSize, TRUE, abReply,
                         (DWORD)kWifiToolRspHeaderSize, pErr);
        if (r == RET_OK) {
            DWORD dwLength = GetBE32(abReply);
            DWORD dwDataLength = GetBE16(abReply + kWifiToolRspOffDataLength);
            // The reply must fit the protocol limit and the caller's buffer; this is tested before
            // memory is allocated or data read.
            if (dwDataLength >= kWifiToolDataMax + 1 || dwDataLength > dwSize) {
                pErr->Detail = dwDataLength;
                pErr->Line = SITE;
                _Fail("%05d:%s:Received data is too big=%d.\n", pErr->Line, __func__, (int)dwDataLength);
                r = RET_ERR_OTHER;
            } else if (dwLength != kWifiToolRspHeaderSize + dwDataLength) {
                // The two lengths in the reply must agree: the total has to equal the header plus
                // the announced data. Otherwise the reply is not read further.
                pErr->Detail = dwLength;
                pErr->Line = SITE;
                _Fail("%05d:%s:Received invalid data(data size=%d).\n", pErr->Line, __func__, (int)dwLength);
                r = RET_ERR_OTHER;
            }
            if (r == RET_OK && dwDataLength) {
                // Allocated without throwing, so lack of memory gets its own message and the
                // wanted size in Detail. pData is declared outside the try block so it can be
                // freed on every path.
                pData = new (std::nothrow) BYTE[dwDataLength];
                if (pData == nullptr) {
                    pErr->Detail = dwDataLength;
                    pErr->Line = SITE;
                    _Fail("%05d:%s:Failed to alloc memory.\n", pErr->Line, __func__);
                    r = RET_ERR_OTHER;
                } else {
                    DWORD dwError = 0;
                    // Up to 6000 polls of 5 ms, about 30 seconds, for data that _AppCtrlSend left
                    // on the socket.
                    int s = m_objAppCtrlSocket.Recv(pData, dwDataLength, 5, 6000, &dwError);
                    if (s != SOCK_OK) {
                        pErr->SystemError = dwError;
                        pErr->Detail = (DWORD)s;
                        pErr->Line = SITE;
                        _Fail("%05d:%s:Failed to Recv(%08x %d).\n", pErr->Line, __func__, dwError, s);
                        r = s == SOCK_ERR_TIMEOUT ? RET_ERR_TIMEOUT : RET_ERR_SOCKET;
                    }
                }
            }
            if (r == RET_OK) {
                // The caller's buffer is overwritten only after a zero status, so a refused
                // command leaves the sent bytes in it. A reply without data leaves them too.
                r = _AppCtrlStatus(__func__, abReply, pErr);
                if (r == RET_OK && dwDataLength)
                    memcpy(pBuffer, pData, dwDataLength);
            }
        }
    } catch (...) {
        pErr->Line = SITE;
        _Fail("%05d:%s:Caught exception.\n", pErr->Line, __func__);
        r = RET_ERR_OTHER;
    }
    // Reached after success, failure and exceptions alike; when nothing was allocated the pointer
    // is null and the delete does nothing.
    delete[] pData;
    return _AppEnd(__func__, r);
}
