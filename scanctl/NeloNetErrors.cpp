// Translations of network-interface results, sense data and reserve
// refusals into the library's result codes.
#include "scanctl/NeloNetInternal.h"

namespace {
// One row of the sense table: a key and its ASC/ASCQ words (none: any word).
struct SenseRow {
    BYTE    byKey;
    WORD    awWords[6];
    int     nWords;         // 0: any word
    HRESULT hrResult;       // 0 in a category row: the word itself is the result
    HRESULT hrCategory;
};

const SenseRow kSenseRows[] = {
    { 2, { 0x0000 }, 1, QNN_E_NOT_READY, 0 },
    { 2, {}, 0, QNN_E_NOT_READY_DETAIL, 0 },
    { 3, { 0x8001 }, 1, QNN_E_PAPER_JAM, 0 },
    { 3, { 0x8002 }, 1, QNN_E_COVER_OPEN, 0 },
    { 3, { 0x8003 }, 1, QNN_E_NO_PAPER, 0 },
    { 3, { 0x8007 }, 1, QNN_E_MULTIFEED, 0 },
    { 3, { 0x8009 }, 1, QNN_E_CARRIER_SHEET, 0 },
    { 3, { 0x8020 }, 1, QNN_E_READING_STOPPED, 0 },
    { 4, { 0x8006 }, 1, QNN_E_OPTICAL, 0 },
    { 4, { 0x8022 }, 1, QNN_E_BATTERY_TEMPERATURE, 0 },
    { 4, { 0x4400, 0x8004 }, 2, 0, QNN_E_HARDWARE },
    { 5, { 0x0000, 0x2000, 0x2400, 0x2600, 0x2C00, 0x2C02 }, 6, 0, QNN_E_HARDWARE },
    { 11, { 0x4500, 0x4800, 0x8001, 0x8003 }, 4, 0, QNN_E_TRANSFER },
};

void LogErrInfo(int nLine, LPCSTR pszText, const ERR_INFO* pErr)
{
    ERR_INFO e = {};
    if (pErr) e = *pErr;
    NeloLogError(NELONET_LOG_SOURCE, nLine, -1, "%s (0x%x, 0x%x, %d, %d, L%d)", pszText, e.SystemError, e.Detail,
                 static_cast<int>(e.StatusCode), static_cast<int>(e.ScannerStatusCode), static_cast<int>(e.Line));
}
}

HRESULT NeloTranslateSense(const BYTE* pSense, HRESULT* phrCategory)
{
    if (phrCategory) *phrCategory = 0;
    BYTE byKey = pSense[2] & 0x0F;
    BOOL bEOM = (pSense[2] & 0x40) != 0;
    BOOL bILI = (pSense[2] & 0x20) != 0;
    WORD wWord = static_cast<WORD>((pSense[12] << 8) | pSense[13]);
    if (byKey == 0) {
        // End of medium or a short transfer is the caller's to judge; a check
        // condition with nothing in its sense data is still a refusal.
        if (bEOM || bILI) return S_OK;
        if (phrCategory) *phrCategory = QNN_E_SCANNER_OTHER;
        return QNN_E_SCANNER_OTHER;
    }
    for (const SenseRow& row : kSenseRows) {
        if (row.byKey != byKey) continue;
        bool bMatch = row.nWords == 0;
        for (int i = 0; i < row.nWords && !bMatch; ++i)
            bMatch = row.awWords[i] == wWord;
        if (!bMatch) continue;
        if (row.hrResult != 0) return row.hrResult;
        if (phrCategory) *phrCategory = row.hrCategory;
        // A word of 0 would read as success: the category stands in for it.
        return wWord != 0 ? static_cast<HRESULT>(wWord) : row.hrCategory;
    }
    if (phrCategory) *phrCategory = QNN_E_SCANNER_OTHER;
    return wWord != 0 ? static_cast<HRESULT>(wWord) : QNN_E_SCANNER_OTHER;
}

HRESULT GetScannerError(DWORD* pdwEOM, DWORD* pdwILI)
{
    NeloNetState& s = g_NeloNet;
    if (!s.bInitialized || !s.pNetIF) return QNN_E_NOT_INITIALIZED;
    if (!s.bDevice && !s.bReserved) return QNN_E_NO_DEVICE;

    BYTE abSense[18] = {};
    ERR_INFO err = {};
    DWORD r = s.pNetIF->RequestSense(abSense, sizeof abSense, &err);
    if (r != RET_OK) {
        NeloLogError(NELONET_LOG_SOURCE, __LINE__, -1, "Failed RequestSense() error is 0x%x.", r);
        return QNN_E_NOT_READY;
    }
    DWORD dwEOM = (abSense[2] & 0x40) ? 1 : 0;
    DWORD dwILI = (abSense[2] & 0x20) ? 1 : 0;
    BYTE byKey = abSense[2] & 0x0F;
    WORD wWord = static_cast<WORD>((abSense[12] << 8) | abSense[13]);
    if (pdwEOM && pdwILI) {
        *pdwEOM = dwEOM;
        *pdwILI = dwILI;
        if (dwEOM && dwILI) NeloLogInfo(NELONET_LOG_SOURCE, __LINE__, "EOM = %d, ILI = %d", dwEOM, dwILI);
    }
    NeloLogInfo(NELONET_LOG_SOURCE, __LINE__, "Sense Key = 0x%x", byKey);
    NeloLogInfo(NELONET_LOG_SOURCE, __LINE__, "AddSense  = 0x%x", wWord);
    s.dwLastSenseCode = static_cast<DWORD>(byKey) * 0x10000 + wWord;

    HRESULT hrCategory = 0;
    HRESULT hr = NeloTranslateSense(abSense, &hrCategory);
    if (hrCategory != 0) s.hrErrorCategory = hrCategory;
    NeloLogInfo(NELONET_LOG_SOURCE, __LINE__, "Exit  GetScannerError() ret = 0x%x.", static_cast<unsigned>(hr));
    return hr;
}

HRESULT ConvertErrorCode(DWORD dwResult, const ERR_INFO* pErr)
{
    switch (dwResult) {
    case RET_ERR_SOCKET:
        LogErrInfo(__LINE__, "socket error.", pErr);
        return QNN_E_SOCKET;
    case RET_ERR_TIMEOUT:
        LogErrInfo(__LINE__, "timeout error.", pErr);
        return QNN_E_TIMEOUT;
    case RET_ERR_SCANNER: {
        LogErrInfo(__LINE__, "scanner error.", pErr);
        // A refusal by status alone brings no sense data.
        if (pErr && pErr->StatusCode != 0) {
            g_NeloNet.hrErrorCategory = QNN_E_SCANNER_OTHER;
            return QNN_E_SCANNER_OTHER;
        }
        HRESULT hr = GetScannerError(nullptr, nullptr);
        if (hr == S_OK) {
            // The command failed: its result must not read as success.
            g_NeloNet.hrErrorCategory = QNN_E_SCANNER_OTHER;
            return QNN_E_SCANNER_OTHER;
        }
        return hr;
    }
    case RET_ERR_PORT:
        LogErrInfo(__LINE__, "invalid port.", pErr);
        return QNN_E_PORT;
    case RET_ERR_FILE:
        LogErrInfo(__LINE__, "file access error.", pErr);
        return QNN_E_FILE;
    case RET_ERR_SEQUENCE:
        LogErrInfo(__LINE__, "sequence error.", pErr);
        return QNN_E_SEQUENCE;
    case RET_ERR_PARAMETER:
        LogErrInfo(__LINE__, "parameter error.", pErr);
        return QNN_E_PARAMETER;
    case RET_ERR_BUFFER:
        LogErrInfo(__LINE__, "buffer over error.", pErr);
        return QNN_E_BUFFER;
    case RET_ERR_ENCRYPTION:
        // The password could not be scrambled here: not the scanner's
        // verdict on the password.
        LogErrInfo(__LINE__, "password error. (not scrambled)", pErr);
        return QNN_E_ENCRYPTION;
    case 0xFFFFFFFFUL:
        LogErrInfo(__LINE__, "fatal error.", pErr);
        return QNN_E_FATAL;
    default:
        LogErrInfo(__LINE__, "other error.", pErr);
        return QNN_E_OTHER;
    }
}

HRESULT ConvertDatailErrorCode(const ERR_INFO* pErr)
{
    int nStatus = pErr ? static_cast<int>(pErr->StatusCode) : 0;
    switch (nStatus) {
    case 0:
        // Only refusals come here; one without a status is still a refusal.
        LogErrInfo(__LINE__, "no error.", pErr);
        return QNN_E_OTHER;
    case -1:
        LogErrInfo(__LINE__, "parameter error.", pErr);
        return QNN_E_RESERVE_PARAMETER;
    case -2:
        LogErrInfo(__LINE__, "enable/disable password error.", pErr);
        return QNN_E_PASSWORD;
    case -3:
        LogErrInfo(__LINE__, "encrypt password error.", pErr);
        return QNN_E_PASSWORD;
    case -4:
        LogErrInfo(__LINE__, "allredy reserved.", pErr);
        return QNN_E_ALREADY_RESERVED;
    default:
        LogErrInfo(__LINE__, "other.", pErr);
        return QNN_E_OTHER;
    }
}
