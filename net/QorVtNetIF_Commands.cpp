// The scanner command set: one method per command block, carried over the
// scanner-control connection in the 64-byte request header. The methods
// share one shape: ERR_INFO present and cleared, the argument checks, the
// reservation, the exchange, the statuses; any failure other than a scanner
// status closes the connection.
#define NETIF_FILE_ID 8
#include "net/NetIFInternal.h"
#include "net/TcpWire.h"

#include <string.h>

#include <vector>

using namespace TcpWire;

// SITE marks where a message or an error arose. The macros below expand it inside the calling
// method, and the value goes both into the log text and into pErr->Line.
#define SITE NETIF_SITE

namespace {

void ZeroErr(ERR_INFO* pErr)
{
    NetClearErr(pErr);
}

// Image data of Read: each piece waits at most 10000 polls 3 ms apart; the
// extra bytes of a busy reply at most 6000 polls 5 ms apart.
const DWORD kReadPollMs = 3;
// 10000 polls of 3 ms make about 30 seconds, and so do 6000 polls of 5 ms. The limit counts for
// one piece, so a block that arrives in several pieces may take longer in total.
const DWORD kReadPollCount = 10000;

}  // namespace

// ---------------------------------------------------------------------------
// Shape of every command method.
#define CMD_BEGIN()                                                          \
    _PutTrace(NETIF_LEVEL_INFO, "%05d:>>> %s.\n", SITE, __func__);          \
    if (pErr == nullptr) {                                                   \
        _Fail("%05d:%s:Parameter error.\n", SITE, __func__);                 \
        return RET_ERR_PARAMETER;                                            \
    }                                                                        \
    ZeroErr(pErr)

// An argument check: the failed value goes into Detail.
#define CMD_ARG(bad, result, detail)                                         \
    do {                                                                     \
        if (bad) {                                                           \
            pErr->Detail = (DWORD)(detail);                                  \
            pErr->Line = SITE;                                               \
            _Fail("%05d:%s:Parameter error.\n", pErr->Line, __func__);       \
            return _CmdEnd(__func__, (result));                              \
        }                                                                    \
    } while (0)

// Placed after the argument checks, so a bad argument is reported ahead of a missing reservation.
// m_lReserved becomes 1 in _ReserveExchange once the scanner has accepted; while it is 0 no
// command is sent.
#define CMD_RESERVED()                                                       \
    do {                                                                     \
        if (!m_lReserved) {                                                  \
            pErr->Line = SITE;                                               \
            _Fail("%05d:%s:Sequence error.\n", pErr->Line, __func__);        \
            return _CmdEnd(__func__, RET_ERR_SEQUENCE);                      \
        }                                                                    \
    } while (0)

// Opens a block that CMD_CATCH closes, so the two must be used as a pair. Locals declared between
// them are gone afterwards, which is why the methods declare r before it.
#define CMD_TRY try {
// Turns any C++ exception into RET_ERR_OTHER in the result variable passed in, so the method still
// reaches its common end and the caller sees no throw.
#define CMD_CATCH(r)                                                         \
    }                                                                        \
    catch (...) {                                                            \
        pErr->Line = SITE;                                                   \
        _Fail("%05d:%s:Caught exception.\n", pErr->Line, __func__);          \
        r = RET_ERR_OTHER;                                                   \
    }

// End of a command: anything but success or a scanner status closes the
// scanner-control connection.
DWORD QorVtNetIF::_CmdEnd(LPCSTR pszName, DWORD dwResult)
{
    // The argument and reservation checks return through here as well, so a call refused before
    // anything was sent also ends the connection. A null pErr is the exception: CMD_BEGIN returns
    // directly.
    _EndScannerCommand(dwResult);
    _PutTrace(NETIF_LEVEL_INFO, "%05d:<<< %s(%08x).\n", SITE, pszName, dwResult);
    return dwResult;
}

// ---------------------------------------------------------------------------
DWORD QorVtNetIF::Inquiry(BYTE byPage, BYTE* pData, DWORD dwLength, ERR_INFO* pErr)
{
    CMD_BEGIN();
    // Two pages are accepted: 0x00 with 96 bytes of reply and 0xF0 with 112. The refused page
    // number is handed back in Detail.
    CMD_ARG(byPage != 0x00 && byPage != 0xF0, RET_ERR_PARAMETER, byPage);
    const DWORD dwSize = byPage == 0 ? 96 : 112;
    CMD_ARG(pData == nullptr, RET_ERR_PARAMETER, 0);
    CMD_ARG(dwLength < dwSize, RET_ERR_BUFFER, dwLength);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        BYTE* p = m_abInquiryReq;
        PutBE32(p + kOffDataInLength, dwSize);
        // As in SCSI INQUIRY, the low bit of CDB byte 1 says that byte 2 holds a page code. It
        // must be 0 for the standard data and 1 for page 0xF0. Byte 4 repeats the reply size,
        // which fits since 112 is below 256.
        p[kOffCdb + 1] = byPage == 0 ? 0 : 1;
        p[kOffCdb + 2] = byPage;
        p[kOffCdb + 4] = (BYTE)dwSize;
        // The reply is taken into a local buffer sized for the larger page and copied out on
        // RET_OK, so a failed command leaves the caller's buffer as it was.
        BYTE abData[112];
        // The request lives in a member and is reused between calls. Just the fields that depend
        // on the page are rewritten above; the other bytes go out as they stand.
        r = _ScannerCommand(__func__, p, kScanReqHeaderSize, nullptr, 0, abData, dwSize, pErr);
        if (r == RET_OK)
            memcpy(pData, abData, dwSize);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

// Sends exactly 32 bytes of the caller's data. A longer buffer is accepted and its tail ignored; a
// shorter one gives RET_ERR_BUFFER with its length in Detail.
DWORD QorVtNetIF::SetPreRead(const BYTE* pData, DWORD dwLength, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(pData == nullptr, RET_ERR_PARAMETER, 0);
    CMD_ARG(dwLength < 32, RET_ERR_BUFFER, dwLength);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        r = _ScannerCommand(__func__, m_abSetPreReadReq, kScanReqHeaderSize, pData, 32, nullptr, 0, pErr);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

// Sends one payload made of two caller blocks, the scan parameters followed by the windows.
// dwTotal is the size of both together and decides how much of pWindows is used.
DWORD QorVtNetIF::SetParams(DWORD dwTotal, const BYTE* pScanParam, DWORD dwScanParamLength,
                            const BYTE* pWindows, DWORD dwWindowsLength, ERR_INFO* pErr)
{
    CMD_BEGIN();
    // The totals are 80, 128 and 176 bytes, 48 apart. The fixed SCANPARAM part comes off first and
    // the remainder must be covered by the windows block.
    CMD_ARG(dwTotal != 0x50 && dwTotal != 0x80 && dwTotal != 0xB0, RET_ERR_PARAMETER, dwTotal);
    CMD_ARG(pScanParam == nullptr, RET_ERR_PARAMETER, 0);
    CMD_ARG(pWindows == nullptr, RET_ERR_PARAMETER, 0);
    // An empty block counts as a wrong parameter, while a block that is merely too short gets
    // RET_ERR_BUFFER below. These two checks must stay ahead of the size checks to keep that
    // difference.
    CMD_ARG(dwScanParamLength == 0, RET_ERR_PARAMETER, dwScanParamLength);
    CMD_ARG(dwWindowsLength == 0, RET_ERR_PARAMETER, dwWindowsLength);
    // Never read past the caller's blocks.
    CMD_ARG(dwScanParamLength < sizeof(SCANPARAM), RET_ERR_BUFFER, dwScanParamLength);
    CMD_ARG(dwWindowsLength < dwTotal - sizeof(SCANPARAM), RET_ERR_BUFFER, dwWindowsLength);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        BYTE* p = m_abSetParamsReq;
        // The overall length counts header and payload, the data-out length the payload alone. For
        // a total of 0x50 that is 64 + 80 = 144 in the first field and 80 in the second. The CDB
        // byte can hold the largest total, 176.
        PutBE32(p + kOffLength, (DWORD)kScanReqHeaderSize + dwTotal);
        PutBE32(p + kOffDataOutLength, dwTotal);
        p[kOffCdb + 4] = (BYTE)dwTotal;
        // The parameters are placed right behind the header in the member array, so both leave as
        // the first part. The windows follow straight from the caller's memory as the second part,
        // without a copy here.
        memcpy(p + kScanReqHeaderSize, pScanParam, sizeof(SCANPARAM));
        r = _ScannerCommand(__func__, p, (DWORD)(kScanReqHeaderSize + sizeof(SCANPARAM)), pWindows,
                            dwTotal - (DWORD)sizeof(SCANPARAM), nullptr, 0, pErr);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

// Sends one 266-byte table. The type and the qualifier, 0 to 3, go into the CDB so the scanner can
// tell which table it is being given.
DWORD QorVtNetIF::SendTable(BYTE byType, BYTE byQualifier, const BYTE* pTable, DWORD dwLength, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(byType != 0x83 && byType != 0x85, RET_ERR_PARAMETER, byType);
    CMD_ARG(byQualifier > 3, RET_ERR_PARAMETER, byQualifier);
    CMD_ARG(pTable == nullptr, RET_ERR_PARAMETER, 0);
    // The size must match exactly, because 266 is also written as a constant into the CDB and both
    // length fields below.
    CMD_ARG(dwLength != 266, RET_ERR_PARAMETER, dwLength);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        BYTE* p = m_abSendTableReq;
        p[kOffCdb + 1] = byType;
        p[kOffCdb + 3] = byQualifier;
        // CDB bytes 5 and 6 are the high and low byte of the table size: 0x01 * 256 + 0x0A = 266.
        // They must change together with the length check and the two header lengths.
        p[kOffCdb + 5] = 0x01;
        p[kOffCdb + 6] = 0x0A;
        // The header announces the table that follows it.
        PutBE32(p + kOffLength, (DWORD)kScanReqHeaderSize + 266);
        PutBE32(p + kOffDataOutLength, 266);
        r = _ScannerCommand(__func__, p, kScanReqHeaderSize, pTable, 266, nullptr, 0, pErr);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

DWORD QorVtNetIF::StartJob(ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        BYTE abData[8];
        // Eight zero bytes follow the header, and the whole member array is sent as one part. They
        // are cleared on each call so nothing from an earlier request can go out.
        memset(m_abStartJobReq + kScanReqHeaderSize, 0, 8);
        // Eight bytes of reply data are taken into a local buffer that is not handed on; the
        // caller learns the result from the return code and pErr.
        r = _ScannerCommand(__func__, m_abStartJobReq, (DWORD)sizeof(m_abStartJobReq), nullptr, 0, abData,
                            sizeof(abData), pErr);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

// Carries no data in either direction, so the result rests on the exchange and the returned
// statuses alone.
DWORD QorVtNetIF::EndJob(ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        r = _ScannerCommand(__func__, m_abEndJobReq, kScanReqHeaderSize, nullptr, 0, nullptr, 0, pErr);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

// Like EndJob, a bare header with no data either way; the prepared request is sent unchanged.
DWORD QorVtNetIF::StartPaper(ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        r = _ScannerCommand(__func__, m_abStartPaperReq, kScanReqHeaderSize, nullptr, 0, nullptr, 0, pErr);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

// ---------------------------------------------------------------------------
// One block of image data. The reply starts with the page id and the
// sequence id; data whose ids differ from the request's is drained and not
// kept. At most one read block follows the ids (the reply's length is
// checked before anything is read), and a Read that fails leaves the
// array as it was.
DWORD QorVtNetIF::Read(BYTE bySide, BYTE byPageId, BYTE bySequenceId,
                       CArray<unsigned char, unsigned char>* pImage, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(bySide != 0x00 && bySide != 0x80, RET_ERR_PARAMETER, bySide);
    CMD_ARG(pImage == nullptr, RET_ERR_PARAMETER, 0);
    CMD_RESERVED();
    DWORD r = RET_OK;
    // Remembers where new data starts. It is declared outside the try block because the rollback
    // after the catch needs it to cut the array back.
    const INT_PTR nStartSize = pImage->GetSize();
    // Cleared before the exchange so that a Read that fails does not show the flag of an earlier
    // one. A call refused by the checks above leaves the old value in place.
    m_bLastReadDropped = FALSE;
    CMD_TRY
        BYTE* p = m_abReadReq;
        const DWORD dwBlock = m_dwReadBlockSize;
        // The block size is sent twice and both must agree: 32 bits in the header here, and 24
        // bits in CDB bytes 6 to 8.
        PutBE32(p + kOffDataInLength, dwBlock);
        p[kOffCdb + 2] = 0;
        p[kOffCdb + 3] = m_byReadMode;
        p[kOffCdb + 5] = bySide;
        // High byte first: a block of 0x012345 gives 01, 23, 45. Three bytes carry sizes up to
        // 0xFFFFFF, so the block size has to stay within that.
        p[kOffCdb + 6] = (BYTE)(dwBlock >> 16);
        p[kOffCdb + 7] = (BYTE)(dwBlock >> 8);
        p[kOffCdb + 8] = (BYTE)dwBlock;
        p[kOffCdb + 10] = byPageId;
        p[kOffCdb + 11] = bySequenceId;

        BYTE abHeader[kScanRspHeaderSize];
        BYTE abIds[kReadIdBytes];
        // Takes the reply header and the ids and leaves the remaining bytes on the socket, because
        // their number is known only from the header. The code below must consume them before the
        // connection can carry another command.
        r = _ScannerTransact(p, kScanReqHeaderSize, nullptr, 0, TRUE, abHeader, abIds, kReadIdBytes, pErr);
        if (r == RET_OK) {
            const DWORD dwLength = GetBE32(abHeader);
            const DWORD dwStatus = GetBE32(abHeader + kOffStatus);
            const DWORD dwScannerStatus = GetBE32(abHeader + kOffScannerStatus);
            // The length field counts the header, the ids and what follows. The subtraction is
            // unsigned, so it depends on the length having been checked to cover at least header
            // and ids.
            DWORD dwRest = dwLength - (DWORD)(kScanRspHeaderSize + kReadIdBytes);
            DWORD dwError = 0;
            // Busy is handled before the ids are compared, since such a reply brings a fixed
            // number of extra bytes and no image data.
            if (dwScannerStatus == kScannerStatusBusy) {
                _WriteLog(NETIF_LEVEL_WARN, "%05d:%s:  -ScannerStatusCode=%08x(READ 0x80).\n", SITE, __func__,
                          dwScannerStatus);
                // Any other size means the reply is not understood. RET_ERR_OTHER closes the
                // connection, so the unread bytes cannot be taken for the start of the next reply.
                if (dwRest != kReadBusyExtra) {
                    pErr->Detail = dwLength;
                    pErr->Line = SITE;
                    _Fail("%05d:%s:Received invalid data(data size=%d).\n", pErr->Line, __func__, (int)dwLength);
                    r = RET_ERR_OTHER;
                } else {
                    BYTE abExtra[kReadBusyExtra];
                    // The extra bytes are read and discarded. This matters because a scanner
                    // status keeps the connection open, and the next reply must begin at its
                    // header.
                    int s = m_objScannerCtrlSocket.Recv(abExtra, kReadBusyExtra, 5, 6000, &dwError);
                    if (s != SOCK_OK) {
                        pErr->SystemError = dwError;
                        pErr->Detail = (DWORD)s;
                        pErr->Line = SITE;
                        _Fail("%05d:%s:Failed to Recv(%08x %d).\n", pErr->Line, __func__, dwError, s);
                        r = s == SOCK_ERR_TIMEOUT ? RET_ERR_TIMEOUT : RET_ERR_SOCKET;
                    } else {
                        pErr->StatusCode = dwStatus;
                        pErr->ScannerStatusCode = dwScannerStatus;
                        pErr->Line = SITE;
                        // Busy reaches the caller as RET_ERR_SCANNER with both codes in pErr. The
                        // image array has not been touched and the connection stays usable.
                        r = RET_ERR_SCANNER;
                    }
                }
            } else {
                const BOOL bKeep = abIds[0] == byPageId && abIds[1] == bySequenceId;
                // Dropped data does not make the call fail: it can still return RET_OK with
                // nothing added to the array. This flag tells that case from a matching but empty
                // block.
                m_bLastReadDropped = !bKeep;
                if (bKeep)
                    _PutTrace(NETIF_LEVEL_INFO, "%05d:%s:  -Page ID=%d Sequence ID=%d.\n", SITE, __func__,
                              abIds[0], abIds[1]);
                else
                    _Fail("%05d:%s:Received invalid data(Page ID=%d/Sequence ID=%d).\n", SITE, __func__,
                          abIds[0], abIds[1]);
                // The array is grown once to its final size so each piece can be received directly
                // into place. An empty remainder leaves it as it is.
                if (bKeep && dwRest)
                    pImage->SetSize(nStartSize + (INT_PTR)dwRest);
                // Space for discarded data is allocated just for a mismatch. For kept data the
                // vector is empty and abDrain is not used.
                std::vector<BYTE> drain(bKeep ? 0 : kReadPiece);
                BYTE* abDrain = drain.data();
                DWORD dwDone = 0;
                // Pieces are at most kReadPiece long and the last takes what is left: two full
                // pieces plus 10 bytes need three passes, the third asking for 10.
                while (dwDone < dwRest) {
                    DWORD dwPiece = dwRest - dwDone;
                    if (dwPiece > kReadPiece)
                        dwPiece = kReadPiece;
                    // Kept pieces go behind the data present at entry, advanced by what has
                    // arrived. Discarded pieces overwrite the same buffer each time.
                    BYTE* pTarget = bKeep ? pImage->GetData() + nStartSize + dwDone : abDrain;
                    int s = m_objScannerCtrlSocket.Recv(pTarget, dwPiece, kReadPollMs, kReadPollCount, &dwError);
                    if (s != SOCK_OK) {
                        pErr->SystemError = dwError;
                        pErr->Detail = (DWORD)s;
                        pErr->Line = SITE;
                        _Fail("%05d:%s:Failed to Recv(%08x %d).\n", pErr->Line, __func__, dwError, s);
                        r = s == SOCK_ERR_TIMEOUT ? RET_ERR_TIMEOUT : RET_ERR_SOCKET;
                        // Leaves with r set, so the status check is skipped, the partly filled
                        // array is cut back and the connection is closed.
                        break;
                    }
                    dwDone += dwPiece;
                }
                if (r == RET_OK) {
                    _PutTrace(NETIF_LEVEL_INFO, "%05d:%s:Loop end.\n", SITE, __func__);
                    // The statuses are looked at after the last byte was taken, for kept and
                    // discarded data alike, so the connection is ready for the next command. If
                    // this gives RET_ERR_SCANNER, image bytes already added stay, because the
                    // rollback below leaves that result out.
                    r = _ScannerStatus(__func__, abHeader, TRUE, pErr);
                }
            }
        }
    CMD_CATCH(r)
    if (r != RET_OK && r != RET_ERR_SCANNER && pImage->GetSize() != nStartSize)
        pImage->SetSize(nStartSize);
    return _CmdEnd(__func__, r);
}

DWORD QorVtNetIF::GetImageInfo(BYTE bySide, BYTE byDataType, BYTE* pData, DWORD dwLength, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(bySide != 0x00 && bySide != 0x80, RET_ERR_PARAMETER, bySide);
    DWORD dwSize = 0;
    // The data type alone fixes the reply size. An unlisted type leaves dwSize at 0, which the
    // check below turns into a parameter error with the type in Detail.
    switch (byDataType) {
    case 0x80: dwSize = 32; break;
    case 0x81: case 0x82: case 0x86: dwSize = 8; break;
    case 0x83: case 0x85: dwSize = 4; break;
    default: break;
    }
    CMD_ARG(dwSize == 0, RET_ERR_PARAMETER, byDataType);
    CMD_ARG(pData == nullptr, RET_ERR_PARAMETER, 0);
    CMD_ARG(dwLength < dwSize, RET_ERR_BUFFER, dwLength);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        _WriteLog(NETIF_LEVEL_INFO, "%05d:%s:  -READ 0x%02x.\n", SITE, __func__, byDataType);
        BYTE* p = m_abGetImageInfoReq;
        PutBE32(p + kOffDataInLength, dwSize);
        p[kOffCdb + 2] = byDataType;
        p[kOffCdb + 5] = bySide;
        // One CDB byte is enough for the size, as the largest is 32; the local buffer is sized for
        // that type too.
        p[kOffCdb + 8] = (BYTE)dwSize;
        BYTE abData[32];
        r = _ScannerCommand(__func__, p, kScanReqHeaderSize, nullptr, 0, abData, dwSize, pErr);
        if (r == RET_OK)
            memcpy(pData, abData, dwSize);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

DWORD QorVtNetIF::CancelScan(DWORD dwMode, ERR_INFO* pErr)
{
    CMD_BEGIN();
    // The mode is used as an index into the two prepared cancel requests, so this check also keeps
    // the index within 0 and 1.
    CMD_ARG(dwMode > 1, RET_ERR_PARAMETER, dwMode);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        r = _ScannerCommand(__func__, m_abCancelScanReq[dwMode], kScanReqHeaderSize, nullptr, 0, nullptr, 0, pErr);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

// The sense data of the last check condition, handed out once.
DWORD QorVtNetIF::RequestSense(BYTE* pData, DWORD dwLength, ERR_INFO* pErr)
{
    // Answered from memory: there is no exchange and no reservation check, so the sense data can
    // still be fetched after the reservation has ended.
    CMD_BEGIN();
    CMD_ARG(pData == nullptr, RET_ERR_PARAMETER, 0);
    CMD_ARG(dwLength < kSenseSize, RET_ERR_BUFFER, dwLength);
    memcpy(pData, m_abSenseData, kSenseSize);
    // Cleared once copied, so a second call returns zeros until new sense data is stored.
    memset(m_abSenseData, 0, kSenseSize);
    return _CmdEnd(__func__, RET_OK);
}

// Needs room for 32 bytes and fills exactly that many, on success only.
DWORD QorVtNetIF::GetConsumablesInfo(BYTE* pData, DWORD dwLength, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(pData == nullptr, RET_ERR_PARAMETER, 0);
    CMD_ARG(dwLength < 32, RET_ERR_BUFFER, dwLength);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        BYTE abData[32];
        r = _ScannerCommand(__func__, m_abGetConsumablesReq, kScanReqHeaderSize, nullptr, 0, abData, 32, pErr);
        if (r == RET_OK)
            memcpy(pData, abData, 32);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

// Sends the prepared request with no data; the statuses in the reply decide the result.
DWORD QorVtNetIF::ResetConsumablesInfo(ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        r = _ScannerCommand(__func__, m_abResetConsumablesReq, kScanReqHeaderSize, nullptr, 0, nullptr, 0, pErr);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

DWORD QorVtNetIF::GetHardwareStatus(BYTE* pData, DWORD dwLength, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(pData == nullptr, RET_ERR_PARAMETER, 0);
    CMD_ARG(dwLength < 32, RET_ERR_BUFFER, dwLength);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        BYTE abData[32];
        r = _ScannerCommand(__func__, m_abGetHardwareStatusReq, kScanReqHeaderSize, nullptr, 0, abData, 32, pErr);
        if (r == RET_OK)
            memcpy(pData, abData, 32);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

// The reply is four bytes, the same size SetPowerInfo sends, and is copied out unchanged.
DWORD QorVtNetIF::GetPowerInfo(BYTE* pData, DWORD dwLength, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(pData == nullptr, RET_ERR_PARAMETER, 0);
    CMD_ARG(dwLength < 4, RET_ERR_BUFFER, dwLength);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        BYTE abData[4];
        r = _ScannerCommand(__func__, m_abGetPowerInfoReq, kScanReqHeaderSize, nullptr, 0, abData, 4, pErr);
        if (r == RET_OK)
            memcpy(pData, abData, 4);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

DWORD QorVtNetIF::SetPowerInfo(const BYTE* pData, DWORD dwLength, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(pData == nullptr, RET_ERR_PARAMETER, 0);
    CMD_ARG(dwLength < 4, RET_ERR_BUFFER, dwLength);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        r = _ScannerCommand(__func__, m_abSetPowerInfoReq, kScanReqHeaderSize, pData, 4, nullptr, 0, pErr);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

// Page 0 returns 64 bytes and page 1 returns 12. The size is needed in three places that must
// agree: the buffer check, the data-in length and CDB byte 7.
DWORD QorVtNetIF::GetScannerInfo(BYTE byPage, BYTE* pData, DWORD dwLength, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(byPage > 1, RET_ERR_PARAMETER, byPage);
    const DWORD dwSize = byPage == 0 ? 64 : 12;
    CMD_ARG(pData == nullptr, RET_ERR_PARAMETER, 0);
    CMD_ARG(dwLength < dwSize, RET_ERR_BUFFER, dwLength);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        _WriteLog(NETIF_LEVEL_INFO, "%05d:%s:  -GET SCANNER INFO 0x%02x.\n", SITE, __func__, byPage);
        BYTE* p = m_abGetScannerInfoReq;
        PutBE32(p + kOffDataInLength, dwSize);
        p[kOffCdb + 2] = byPage;
        p[kOffCdb + 7] = (BYTE)dwSize;
        BYTE abData[64];
        r = _ScannerCommand(__func__, p, kScanReqHeaderSize, nullptr, 0, abData, dwSize, pErr);
        if (r == RET_OK)
            memcpy(pData, abData, dwSize);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

DWORD QorVtNetIF::GetReserveMode(BYTE* pbyMode, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(pbyMode == nullptr, RET_ERR_PARAMETER, 0);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        BYTE abData[2];
        // Two bytes are received but just the first is passed on, and *pbyMode keeps its value
        // when the command fails.
        r = _ScannerCommand(__func__, m_abGetReserveModeReq, kScanReqHeaderSize, nullptr, 0, abData, 2, pErr);
        if (r == RET_OK)
            *pbyMode = abData[0];
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

DWORD QorVtNetIF::SetReserveMode(BYTE byMode, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(byMode != 0x00 && byMode != 0x80, RET_ERR_PARAMETER, byMode);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        BYTE abOut[2] = {byMode, 0};
        BYTE abIn[2];
        r = _ScannerCommand(__func__, m_abSetReserveModeReq, kScanReqHeaderSize, abOut, 2, abIn, 2, pErr);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

DWORD QorVtNetIF::GetBatterySaveMode(BYTE* pData, DWORD dwLength, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(pData == nullptr, RET_ERR_PARAMETER, 0);
    CMD_ARG(dwLength < 4, RET_ERR_BUFFER, dwLength);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        BYTE abData[4];
        r = _ScannerCommand(__func__, m_abGetBatterySaveReq, kScanReqHeaderSize, nullptr, 0, abData, 4, pErr);
        if (r == RET_OK)
            memcpy(pData, abData, 4);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

// Sends the first four bytes of the caller's buffer; anything beyond them is ignored.
DWORD QorVtNetIF::SetBatterySaveMode(const BYTE* pData, DWORD dwLength, ERR_INFO* pErr)
{
    CMD_BEGIN();
    CMD_ARG(pData == nullptr, RET_ERR_PARAMETER, 0);
    CMD_ARG(dwLength < 4, RET_ERR_BUFFER, dwLength);
    CMD_RESERVED();
    DWORD r = RET_OK;
    CMD_TRY
        r = _ScannerCommand(__func__, m_abSetBatterySaveReq, kScanReqHeaderSize, pData, 4, nullptr, 0, pErr);
    CMD_CATCH(r)
    return _CmdEnd(__func__, r);
}

// ---------------------------------------------------------------------------
// Commands the scanners of this line do not have: they do nothing.
DWORD QorVtNetIF::GetMemoryInfo(BYTE*, DWORD, ERR_INFO*) { return RET_OK; }
// Gives the result of GetMemoryInfo, so pData is not filled and pErr is not cleared even though
// RET_OK comes back.
DWORD QorVtNetIF::GetFlashInfo(BYTE* pData, DWORD dwLength, ERR_INFO* pErr) { return GetMemoryInfo(pData, dwLength, pErr); }
DWORD QorVtNetIF::SetMemoryInfo(const BYTE*, DWORD, ERR_INFO*) { return RET_OK; }
DWORD QorVtNetIF::GetMaintenanceInfo(BYTE*, DWORD, ERR_INFO*) { return RET_OK; }

// Empties the array and gives up its spare memory. The array object itself stays with the caller,
// and a null pointer is accepted.
void QorVtNetIF::DeleteImageData(CArray<unsigned char, unsigned char>* pImage)
{
    if (pImage != nullptr) {
        pImage->RemoveAll();
        pImage->FreeExtra();
    }
}

// Ends the scanner-control connection without clearing m_lReserved here; giving up the reservation
// is the work of ReleaseScanner.
void QorVtNetIF::CloseScannerPort()
{
    _CloseScannerCtrl();
}
