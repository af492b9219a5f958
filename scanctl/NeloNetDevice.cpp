// Device exports: create and release, description, scanner events, Wi-Fi and
// hardware status, job notifications and the automatic power-off.
#include "scanctl/NeloNetInternal.h"
#include "net/NetByteOrder.h"
#include "framework/CodePage.h"

namespace {
// Implements the exported device calls on top of the one network interface object held in
// g_NeloNet. Each export starts the library state, lets CheckCall refuse bad arguments or a wrong
// state, calls the interface and turns its result into an HRESULT. Create reserves the scanner,
// keeps its inquiry data and sets bDevice, which the other exports require until release clears
// it. Status polling combines the keep-alive check and the trigger bits with lStickyState, which
// holds an event until the next create or release.
const LPCWSTR kSrc = NELONET_LOG_SOURCE;
const int kPortTries = 10;

// The common checks of the device calls; logs with the export's name.
HRESULT CheckCall(LPCSTR pszName, bool bArgsGiven, bool bNeedDevice = true)
{
    // The order decides which error is returned when several apply: arguments, then
    // initialization, then device. Create passes false for bNeedDevice, since it is the call that
    // makes the device.
    const NeloNetState& s = g_NeloNet;
    if (!bArgsGiven) {
        NeloLogError(kSrc, __LINE__, QNN_E_INVALIDARG, "Failed %s(). invalid parameter.", pszName);
        return QNN_E_INVALIDARG;
    }
    if (!s.bInitialized || !s.pNetIF) {
        NeloLogError(kSrc, __LINE__, QNN_E_NOT_INITIALIZED, "Failed %s(). not initialized.", pszName);
        return QNN_E_NOT_INITIALIZED;
    }
    if (bNeedDevice && !s.bDevice) {
        NeloLogError(kSrc, __LINE__, QNN_E_NO_DEVICE, "Failed %s(). not create device.", pszName);
        return QNN_E_NO_DEVICE;
    }
    return S_OK;
}

// Returns -1 for other characters, the terminating zero included, so HostIdBytes can tell an
// unreadable digit from the digit 0.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The 16 hexadecimal digits of the last search as 8 bytes; pairs that
// can't be read stay 0.
void HostIdBytes(BYTE* pOut)
{
    const char* p = g_NeloNet.szHostId;
    for (int i = 0; i < 8; ++i) {
        pOut[i] = 0;
        int hi = HexDigit(p[i * 2]);
        // The low digit is looked at only if the high one is valid. "3F" gives 3 * 16 + 15 = 63.
        int lo = hi >= 0 ? HexDigit(p[i * 2 + 1]) : -1;
        if (hi >= 0 && lo >= 0) pOut[i] = static_cast<BYTE>(hi * 16 + lo);
    }
}

// nLine comes from the caller, so the log points at the failed call and not at this helper.
HRESULT Translate(LPCSTR pszWhat, DWORD dwResult, const ERR_INFO& err, int nLine)
{
    HRESULT hr = ConvertErrorCode(dwResult, &err);
    NeloLogError(kSrc, nLine, hr, "Failed %s(). error is 0x%x.", pszWhat, static_cast<unsigned>(hr));
    return hr;
}
}

// Reserves the scanner, trying further trigger ports if needed, then reads its inquiry data.
// bDevice is set only at the very end, so a failed create leaves no device and can simply be
// repeated.
QORNET_API HRESULT VtCtlCreateDeviceExN(DEVINFO_EX* pDevInfoEx)
{
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(kSrc, __LINE__, "VtCtlCreateDeviceExN");
    HRESULT hr = CheckCall("VtCtlCreateDeviceExN", pDevInfoEx != nullptr, false);
    if (FAILED(hr)) return hr;
    if (s.bDevice) {
        NeloLogError(kSrc, __LINE__, QNN_E_ALREADY_EXISTS, "Failed VtCtlCreateDeviceExN(). already exists.");
        return QNN_E_ALREADY_EXISTS;
    }
    if (pDevInfoEx->dwState == QNN_DEVSTATE_NO_WIFI) {
        NeloLogError(kSrc, __LINE__, QNN_E_ALREADY_EXISTS, "Failed VtCtlCreateDeviceExN(). not supported for PC Wi-Fi.");
        return QNN_E_ALREADY_EXISTS;
    }
    // 1 means that no event is held. Without this reset an event of the former session, such as a
    // disconnect, would be reported for the new device.
    s.lStickyState = 1;
    s.lDisconnectLogged = 0;

    BYTE abHostId[8];
    HostIdBytes(abHostId);

    // The password in the system code page; every copy is wiped after use.
    char szPassword[64] = {};
    // Looks at no more than 17 characters, so a field without a terminator is not read beyond
    // that; a longer password is cut to 16.
    size_t cchPassword = wcsnlen(pDevInfoEx->szPassword, 17);
    if (cchPassword > 16) cchPassword = 16;
    if (cchPassword) {
        std::string ansi = QorWideToAnsi(pDevInfoEx->szPassword, static_cast<int>(cchPassword), nullptr, true);
        // Copies at most 63 bytes, so the last zero of szPassword always remains as terminator,
        // even where a character takes several bytes.
        memcpy(szPassword, ansi.data(), ansi.size() < sizeof szPassword - 1 ? ansi.size() : sizeof szPassword - 1);
        // The string's destructor frees its memory without clearing it, and a plain memset before
        // that could be optimized away.
        SecureZeroMemory(&ansi[0], ansi.size());
    }
    std::string strAddr = NeloIpToText(pDevInfoEx->dwIpAddress);

    DWORD r = RET_OK;
    ERR_INFO err = {};
    // Only QNN_E_PORT leads to another round; success breaks out and every other error returns at
    // once.
    for (int nTry = 1;; ++nTry) {
        // Set again in each round because a refused port changes wPcTriggerPort below.
        s.pNetIF->SetTriggerPortInfo(s.settings.wPcTriggerPort);
        s.pNetIF->SetIfInfo(pDevInfoEx->wVersion, 1);
        // Clears what the previous try left, so the translation below sees only this try's
        // details.
        err = ERR_INFO();
        r = s.pNetIF->ReserveScanner(strAddr.c_str(), s.settings.byKeepAliveInterval, 1, szPassword, abHostId, 8, &err);
        if (r == RET_OK) break;
        // Here the scanner itself refused, and the reason lies in err, so the detail conversion is
        // used instead of the general one.
        if (r == RET_ERR_SCANNER) {
            SecureZeroMemory(szPassword, sizeof szPassword);
            hr = ConvertDatailErrorCode(&err);
            NeloLogError(kSrc, __LINE__, hr, "Failed ReserveScanner(RET_ERR_SCANNER). error is 0x%x.",
                         static_cast<unsigned>(hr));
            return hr;
        }
        hr = ConvertErrorCode(r, &err);
        if (hr != QNN_E_PORT) {
            SecureZeroMemory(szPassword, sizeof szPassword);
            NeloLogError(kSrc, __LINE__, hr, "Failed ReserveScanner(). error is 0x%x.", static_cast<unsigned>(hr));
            return hr;
        }
        NeloLogError(kSrc, __LINE__, hr, "Failed ReserveScanner(). invalid port(%d).", s.settings.wPcTriggerPort);
        // The next port stays in force for later creates; the last port
        // number does not wrap to 0 (any port).
        bool bLastPort = s.settings.wPcTriggerPort == 0xFFFF;
        // Starting at 60000, ten refusals use 60000 to 60009 and leave the setting at 60010.
        // Starting at 65533, the loop ends after three tries with the setting at 65535.
        if (!bLastPort) s.settings.wPcTriggerPort = static_cast<WORD>(s.settings.wPcTriggerPort + 1);
        if (nTry >= kPortTries || bLastPort) {
            SecureZeroMemory(szPassword, sizeof szPassword);
            NeloLogError(kSrc, __LINE__, hr, "Failed ReserveScanner(). error is 0x%x(invalid port).",
                         static_cast<unsigned>(hr));
            return QNN_E_PORT;
        }
    }
    // Covers the way out by break; the returns inside the loop wipe the password themselves.
    SecureZeroMemory(szPassword, sizeof szPassword);

    // The scanner's identity. A failure is translated from its own sense data.
    s.bReserved = TRUE;
    // Read into a local buffer first, so a failed inquiry leaves the stored data as it was.
    BYTE abInquiry[256] = {};
    r = s.pNetIF->Inquiry(0x00, abInquiry, sizeof abInquiry, &err);
    if (r == RET_OK) {
        memcpy(s.abInquiry, abInquiry, sizeof s.abInquiry);
        // Cleared so that a shorter reply does not leave bytes of an earlier scanner behind.
        ZeroMemory(s.abVendorInquiry, sizeof s.abVendorInquiry);
        r = s.pNetIF->Inquiry(0xF0, s.abVendorInquiry, sizeof s.abVendorInquiry, &err);
    }
    // Handles a failure of either inquiry. The scanner is already reserved but bDevice is not set,
    // so VtCtlReleaseDeviceExN would refuse; the reservation has to be given back here. errRelease
    // keeps the release apart from the error being returned.
    if (r != RET_OK) {
        hr = Translate("Inquiry", r, err, __LINE__);
        ERR_INFO errRelease = {};
        s.pNetIF->ReleaseScanner(&errRelease);
        s.bReserved = FALSE;
        return hr;
    }
    // bReserved spans just the two inquiries; from here on bDevice marks the session.
    s.bReserved = FALSE;

    size_t cchModel = wcsnlen(pDevInfoEx->szModel, 21);
    if (cchModel > NELONET_MODEL_CHARS) cchModel = NELONET_MODEL_CHARS;
    // Zeroed first so that no tail of a longer earlier name remains. The copy length is in bytes,
    // hence the factor sizeof(WCHAR).
    ZeroMemory(s.szModel, sizeof s.szModel);
    memcpy(s.szModel, pDevInfoEx->szModel, cchModel * sizeof(WCHAR));
    s.bDevice = TRUE;
    NeloLogExit(kSrc, __LINE__, "VtCtlCreateDeviceExN");
    return S_OK;
}

// With nMode 2 only the local state is dropped and the scanner is not contacted; other values
// release it over the network.
QORNET_API HRESULT VtCtlReleaseDeviceExN(DEVINFO_EX* pDevInfoEx, int nMode)
{
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(kSrc, __LINE__, "VtCtlReleaseDeviceExN");
    HRESULT hr = CheckCall("VtCtlReleaseDeviceExN", pDevInfoEx != nullptr);
    if (FAILED(hr)) return hr;
    s.lStickyState = 1;
    s.lDisconnectLogged = 0;
    if (nMode != 2) {
        ERR_INFO err = {};
        DWORD r = s.pNetIF->ReleaseScanner(&err);
        if (r != RET_OK) {
            // The device is gone for the caller even if the scanner could not be told: a new
            // create is possible, while a second release returns QNN_E_NO_DEVICE.
            s.bDevice = FALSE;
            return Translate("ReleaseScanner", r, err, __LINE__);
        }
    }
    s.bDevice = FALSE;
    NeloLogExit(kSrc, __LINE__, "VtCtlReleaseDeviceExN");
    return S_OK;
}

// Answers from the inquiry data saved at create, without network traffic.
QORNET_API HRESULT VtCtlGetDeviceDescriptionExN(DEVINFO_EX* pDevInfoEx, DEVICE_DESCRIPTION_EX* pDescription)
{
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(kSrc, __LINE__, "VtCtlGetDeviceDescriptionExN");
    HRESULT hr = CheckCall("VtCtlGetDeviceDescriptionExN", pDevInfoEx && pDescription);
    if (FAILED(hr)) return hr;
    ZeroMemory(pDescription, sizeof *pDescription);
    pDescription->dwSize = sizeof *pDescription;
    // Standard SCSI inquiry layout: vendor in bytes 8 to 15, product in 16 to 31, revision in 32
    // to 35. These are fixed-width fields without a terminator.
    memcpy(pDescription->szVendor, s.abInquiry + 8, 8);
    memcpy(pDescription->szProduct, s.abInquiry + 16, 16);
    memcpy(pDescription->szRevision, s.abInquiry + 32, 4);
    pDescription->dwFixed = 4;
    NeloLogExit(kSrc, __LINE__, "VtCtlGetDeviceDescriptionExN");
    return S_OK;
}

// Reports the connection or event state and the button for one poll. A lost connection is a
// successful call with its own state value, not an error code.
QORNET_API HRESULT VtCtlGetADFStatusExN(DEVINFO_EX* pDevInfoEx, int* pnState, int* pnButton)
{
    // Polled every 200 ms: no begin or end line.
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    HRESULT hr = CheckCall("VtCtlGetADFStatusExN", pDevInfoEx && pnState && pnButton);
    if (FAILED(hr)) return hr;

    // Starts at 0, so a check that writes nothing counts as a lost connection.
    DWORD dwAlive = 0;
    s.pNetIF->CheckKeepAlive(&dwAlive);
    if (!dwAlive) {
        // Written once per loss, not at every poll.
        if (InterlockedExchange(&s.lDisconnectLogged, 1) == 0)
            NeloLogWarn(kSrc, __LINE__, 0, "Disconnect.");
        *pnButton = QNN_BUTTON_NONE;
        *pnState = QNN_ADF_DISCONNECTED;
        // Held like an event: if the keep-alive check succeeds again later, polls still report the
        // disconnect until the next create or release.
        s.lStickyState = QNN_ADF_DISCONNECTED;
        return S_OK;
    }

    ULONGLONG ullWord = 0;
    // The result is not examined; ullWord is preset to 0, which reads as no button and no event.
    s.pNetIF->GetTrigger(&ullWord);

    int nButton = QNN_BUTTON_NONE;
    if (ullWord & TRIGGER_SCAN_BUTTON) {
        NeloLogInfo(kSrc, __LINE__, "Detect Scan button push.");
        nButton = QNN_BUTTON_SCAN;
    }
    // Tested after the short push, so the long push wins when both bits are set.
    if (ullWord & TRIGGER_SCAN_BUTTON_LONG) {
        NeloLogInfo(kSrc, __LINE__, "Detect Scan button long push.");
        nButton = QNN_BUTTON_SCAN_LONG;
    }

    // The order sets the priority: every set bit is logged, but the last match gives the state.
    // Power off together with battery save therefore yields QNN_ADF_BATTERY_SAVE.
    struct EventState { ULONGLONG ullBit; LONG lState; const char* pszText; };
    static const EventState kEvents[] = {
        { TRIGGER_POWER_OFF, QNN_ADF_DISCONNECTED, "Detect power off." },
        { TRIGGER_FORCE_RELEASE_TOOL, QNN_ADF_FORCE_RELEASE_TOOL, "Detect force release tool." },
        { TRIGGER_FORCE_RELEASE_MOBILE, QNN_ADF_FORCE_RELEASE_MOBILE, "Detect force release mobile." },
        { TRIGGER_FORCE_RELEASE_PC_WIFI, QNN_ADF_FORCE_RELEASE_PC_WIFI, "Detect force release pc(wi-fi)." },
        { TRIGGER_FORCE_RELEASE_PC_USB, QNN_ADF_FORCE_RELEASE_PC_USB, "Detect force release pc(usb)." },
        { TRIGGER_BATTERY_SAVE, QNN_ADF_BATTERY_SAVE, "Detect battery save mode notification." },
    };
    LONG lState = QNN_ADF_CONNECTED;
    for (const EventState& e : kEvents) {
        if (ullWord & e.ullBit) {
            NeloLogInfo(kSrc, __LINE__, "%s", e.pszText);
            lState = e.lState;
            s.lStickyState = e.lState;
        }
    }
    if (ullWord & TRIGGER_AUTO_POWER_OFF) {
        NeloLogInfo(kSrc, __LINE__, "Detect auto power off.");
        // Added on top of the state and not stored in lStickyState, so it is not held for later
        // polls.
        lState += QNN_ADF_AUTO_POWER_OFF;
    }
    // Repeats a held event in polls where its bit is no longer set. It replaces lState as a whole,
    // an added auto power-off value included.
    if (s.lStickyState != 1) lState = s.lStickyState;
    *pnButton = nButton;
    *pnState = static_cast<int>(lState);
    return S_OK;
}

// Unpacks a 16-byte status block into separate fields. The caller's structure is written only
// after the request succeeded.
QORNET_API HRESULT VtCtlGetWiFiStatusExN(DEVINFO_EX* pDevInfoEx, WIFI_STATUS_EX* pWifiStatus)
{
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(kSrc, __LINE__, "VtCtlGetWiFiStatusExN");
    HRESULT hr = CheckCall("VtCtlGetWiFiStatusExN", pDevInfoEx && pWifiStatus);
    if (FAILED(hr)) return hr;
    BYTE ab[16] = {};
    ERR_INFO err = {};
    DWORD r = s.pNetIF->GetWiFiStatus(ab, sizeof ab, &err);
    if (r != RET_OK) return Translate("GetWiFiStatus", r, err, __LINE__);
    pWifiStatus->dwSignalLevel = NetGetBE32(ab);
    pWifiStatus->dwValue2 = ab[4];
    pWifiStatus->dwValue3 = ab[5];
    // Byte 6 packs three flags in its top bits: 0xA0 gives valid 1, flag 0, temperature alarm 1.
    pWifiStatus->dwBatteryValid = (ab[6] >> 7) & 1;
    pWifiStatus->dwBatteryFlag = (ab[6] >> 6) & 1;
    pWifiStatus->dwBatteryTempAlarm = (ab[6] >> 5) & 1;
    pWifiStatus->dwBatteryLevel = ab[7];
    NeloLogExit(kSrc, __LINE__, "VtCtlGetWiFiStatusExN");
    return S_OK;
}

QORNET_API HRESULT VtCtlNotificationStateExN(DEVINFO_EX* pDevInfoEx, NOTIFY_STATE stNotifyState)
{
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(kSrc, __LINE__, "VtCtlNotificationStateExN");
    HRESULT hr = CheckCall("VtCtlNotificationStateExN", pDevInfoEx != nullptr);
    if (FAILED(hr)) return hr;
    bool bStart = false, bEnd = false;
    switch (stNotifyState.dwState) {
    // State 0 runs start and end in one call, 1 only starts and 3 only ends; other values, 2
    // included, are refused before anything is sent.
    case 0: bStart = bEnd = true; break;
    case 1: bStart = true; break;
    case 3: bEnd = true; break;
    default:
        NeloLogError(kSrc, __LINE__, QNN_E_INVALIDARG, "Invalid parameter. stNotifyState.dwState is 0x%x.",
                     stNotifyState.dwState);
        return QNN_E_INVALIDARG;
    }
    ERR_INFO err = {};
    if (bStart) {
        DWORD r = s.pNetIF->StartJob(&err);
        // A failed start returns here, so for state 0 no EndJob follows a job that did not begin.
        if (r != RET_OK) return Translate("StartJob", r, err, __LINE__);
    }
    if (bEnd) {
        DWORD r = s.pNetIF->EndJob(&err);
        if (r != RET_OK) return Translate("EndJob", r, err, __LINE__);
        // Only a separate end closes the scanner port, and only after EndJob succeeded; state 0
        // leaves it as it is.
        if (stNotifyState.dwState == 3) s.pNetIF->CloseScannerPort();
    }
    NeloLogExit(kSrc, __LINE__, "VtCtlNotificationStateExN");
    return S_OK;
}

QORNET_API HRESULT VtCtlGetHardwareStatusExN(int* pnStatus)
{
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(kSrc, __LINE__, "VtCtlGetHardwareStatusExN");
    // Checked here and not in CheckCall, because *pnStatus is preset before the state checks. The
    // caller thus finds QNN_HW_NONE on every later failure.
    if (!pnStatus) {
        NeloLogError(kSrc, __LINE__, QNN_E_INVALIDARG, "Failed VtCtlGetHardwareStatusExN(). invalid parameter.");
        return QNN_E_INVALIDARG;
    }
    *pnStatus = QNN_HW_NONE;
    HRESULT hr = CheckCall("VtCtlGetHardwareStatusExN", true);
    if (FAILED(hr)) return hr;
    HARDWARE_STATUS hw = {};
    ERR_INFO err = {};
    DWORD r = s.pNetIF->GetHardwareStatus(hw.abStatus, sizeof hw.abStatus, &err);
    if (r != RET_OK) return Translate("GetHardwareStatus", r, err, __LINE__);
    // The stop bit takes precedence over paper. Paper needs bit 7 set in byte 2 and clear in byte
    // 3: 0x80 with 0x00 reports QNN_HW_PAPER, 0x80 with 0x80 leaves QNN_HW_NONE.
    if (hw.abStatus[4] & 0x01)
        *pnStatus = QNN_HW_STOP;
    else if ((hw.abStatus[2] & 0x80) && !(hw.abStatus[3] & 0x80))
        *pnStatus = QNN_HW_PAPER;
    NeloLogExit(kSrc, __LINE__, "VtCtlGetHardwareStatusExN");
    return S_OK;
}

// Sends the time in minutes as the first of four bytes; the other three stay 0.
QORNET_API HRESULT VtCtlSetBatterySaveModeExN(int nMinutes)
{
    NeloNetStartup();
    NeloNetState& s = g_NeloNet;
    NeloLogBegin(kSrc, __LINE__, "VtCtlSetBatterySaveModeExN");
    HRESULT hr = CheckCall("VtCtlSetBatterySaveModeExN", true);
    if (FAILED(hr)) return hr;
    // One byte on the wire: a longer time is refused rather than cut to its low byte.
    if (nMinutes > 255) {
        NeloLogError(kSrc, __LINE__, QNN_E_INVALIDARG, "Failed VtCtlSetBatterySaveModeExN(). invalid parameter(%d).",
                     nMinutes);
        return QNN_E_INVALIDARG;
    }
    BYTE ab[4] = {};
    // 15 is sent as 0x0F. Zero and negative values become 0xFF, the same byte that 255 gives.
    ab[0] = nMinutes < 1 ? 0xFF : static_cast<BYTE>(nMinutes);
    ERR_INFO err = {};
    DWORD r = s.pNetIF->SetBatterySaveMode(ab, sizeof ab, &err);
    if (r != RET_OK) return Translate("SetBatterySaveMode", r, err, __LINE__);
    NeloLogExit(kSrc, __LINE__, "VtCtlSetBatterySaveModeExN");
    return S_OK;
}
