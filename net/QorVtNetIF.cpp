// The network interface object: construction, defaults, request templates,
// settings and orderly destruction.
#define NETIF_FILE_ID 1
#include "net/NetIFInternal.h"

// Sets up and tears down the network interface object. The constructor creates the lock, the wake
// events and the cleared thread state, then _Initialize applies the defaults and has
// _PrepareTemplates build the fixed part of each request buffer. The Set* methods replace single
// defaults and turn unusable values into usable ones. Destruction runs the other way round: the
// workers are joined first, because they share the sockets, flags and lists that are released
// afterwards.
IMPLEMENT_DYNAMIC(QorVtNetIF, CObject)

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    // Accepts every load and unload notification without doing any work, so no library state
    // depends on it.
    return TRUE;
}

namespace {

// One scanner-control request header: total length, request code 1,
// command-block length, data-in and data-out lengths and the operation
// code; the key code and the host hardware address are filled per call.
void PrepareScannerCtrlHeader(BYTE* p, DWORD dwTotal, DWORD dwCdbLength, DWORD dwDataIn,
                              DWORD dwDataOut, BYTE byOpCode)
{
    // Clears just the 64 header bytes; a template with room for data behind its header has to
    // clear that part itself.
    ZeroMemory(p, 64);
    NetPutBE32(p + 0, dwTotal);
    NetPutBE32(p + 8, 1);
    NetPutBE32(p + 32, dwCdbLength);
    NetPutBE32(p + 36, dwDataIn);
    NetPutBE32(p + 40, dwDataOut);
    // The command block starts at offset 48, so "48 + n" in the templates means byte n of the
    // block, with the operation code as byte 0.
    p[48] = byOpCode;
}

// An application-control request: total length and request code.
void PrepareAppCtrlRequest(BYTE* p, DWORD dwSize, DWORD dwLength, DWORD dwRequestCode)
{
    // dwSize is the buffer to clear, while dwLength is the total written into the request; they
    // differ for the Wi-Fi tool header, which has 36 bytes and a total of 0.
    ZeroMemory(p, dwSize);
    NetPutBE32(p + 0, dwLength);
    NetPutBE32(p + 8, dwRequestCode);
}

} // namespace

QorVtNetIF::QorVtNetIF()
    : m_pTraceRing(nullptr), m_dwTraceIndex(0)
{
    // Must come before _Initialize, which enters this critical section to empty the search
    // results.
    InitializeCriticalSection(&m_csSearchResult);
    // Thread handles, running flags, wake events and log settings are set here and not in
    // _Initialize, because the destructor calls _Initialize again and must not lose the events it
    // still has to close.
    m_hSearchThread = nullptr;
    m_hKeepAliveThread = nullptr;
    m_hTriggerThread = nullptr;
    m_hStandbyThread = nullptr;
    m_lSearchRunning = 0;
    m_lKeepAliveRunning = 0;
    m_lTriggerRunning = 0;
    m_lStandbyRunning = 0;
    // Manual-reset and initially unsignalled: once set, the event stays set until it is reset, so
    // a stop request is not lost if the thread is not waiting yet. A failed creation leaves null,
    // which the later uses check for.
    m_hSearchWakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hKeepAliveWakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_szLogPath[0] = m_szLogBakPath[0] = m_szTracePath[0] = '\0';
    m_dwLogLevel = m_dwLogSize = m_dwTraceLevel = 0;
    _Initialize();
}

QorVtNetIF::~QorVtNetIF()
{
    // No worker may run on a freed object: stop and join every thread first.
    _StopAllThreads();

    // Has to precede _Initialize, which overwrites the ring pointer with null and frees nothing.
    _FinalizeTrace();
    _Initialize();
    m_objLogLock.Close();
    m_objTraceLock.Close();
    m_objStandbyLock.Close();
    m_aryStandbyList.RemoveAll();
    EnterCriticalSection(&m_csSearchResult);
    m_arySearchResult.RemoveAll();
    LeaveCriticalSection(&m_csSearchResult);
    m_objSearchSocket.Close();
    m_objKeepAliveSocket.Close();
    m_objScannerCtrlSocket.Close();
    m_objAppCtrlSocket.Close();
    m_objTriggerSocket.Close();
    // _Initialize does not close the standby socket, so it is closed here.
    m_objStandbySocket.Close();
    if (m_hSearchWakeEvent) CloseHandle(m_hSearchWakeEvent);
    if (m_hKeepAliveWakeEvent) CloseHandle(m_hKeepAliveWakeEvent);
    // Comes last, since both _Initialize and the clearing of the result list above still enter it.
    DeleteCriticalSection(&m_csSearchResult);
}

void QorVtNetIF::_StopAllThreads()
{
    // All four cancel flags are raised before the first join, so the threads wind down side by
    // side. The flags also precede the wake events, so a woken thread already finds its flag set.
    InterlockedExchange(&m_lSearchCancel, 1);
    InterlockedExchange(&m_lKeepAliveCancel, 1);
    InterlockedExchange(&m_lTriggerCancel, 1);
    InterlockedExchange(&m_lStandbyCancel, 1);
    if (m_hSearchWakeEvent) SetEvent(m_hSearchWakeEvent);
    if (m_hKeepAliveWakeEvent) SetEvent(m_hKeepAliveWakeEvent);

    // Holds addresses of the members, so that clearing a handle in the loop clears the member
    // itself and a second call skips it.
    HANDLE* threads[] = {&m_hSearchThread, &m_hKeepAliveThread, &m_hTriggerThread, &m_hStandbyThread};
    for (HANDLE* ph : threads) {
        if (!*ph) continue;
        if (WaitForSingleObject(*ph, NETIF_THREAD_WAIT_MS) != WAIT_OBJECT_0) {
            _WriteLog(NETIF_LEVEL_ERROR, "%05d:%s:Failed to WaitForSingleObject(%d %d).\n", NETIF_SITE,
                      __FUNCTION__, NETIF_THREAD_WAIT_MS, GetLastError());
            // Freeing the object under a running thread is never safe: every
            // wait of the threads is bounded, so this ends.
            WaitForSingleObject(*ph, INFINITE);
        }
        CloseHandle(*ph);
        *ph = nullptr;
    }
}

// Runs in the constructor and again in the destructor. No worker may be running: it lowers the
// cancel flags, which would undo a stop request, and closes sockets the workers use.
void QorVtNetIF::_Initialize()
{
    m_wScannerUdpPort = NETIF_DEFAULT_UDP_PORT;
    m_wScannerCtrlPort = NETIF_DEFAULT_SCANNERCTRL_PORT;
    m_wAppCtrlPort = NETIF_DEFAULT_APPCTRL_PORT;
    m_wTriggerPort = NETIF_DEFAULT_TRIGGER_PORT;
    m_wStandbyPort = NETIF_DEFAULT_STANDBY_PORT;
    m_wIfVersion = 3;
    m_dwClientKind = 0;
    m_dwKeyCode = NETIF_DEFAULT_KEYCODE;

    m_lSearchCancel = 0;
    m_dwSearchKind = 0;
    m_dwSearchIp = 0;
    m_dwSearchInterval = 0;
    m_dwSearchCount = 0;
    m_dwSearchWait = 0;
    m_objSearchSocket.Close();
    m_objKeepAliveSocket.Close();
    m_objScannerCtrlSocket.Close();
    m_objAppCtrlSocket.Close();
    m_objTriggerSocket.Close();
    // The list and m_dwSearchHandedOut are reset under one hold of the lock, so code that takes it
    // sees both cleared together.
    EnterCriticalSection(&m_csSearchResult);
    m_arySearchResult.RemoveAll();
    m_dwSearchHandedOut = 0;
    LeaveCriticalSection(&m_csSearchResult);

    m_dwScannerIp = 0;
    ZeroMemory(&m_HostNetwork, sizeof(m_HostNetwork));
    m_lAlive = 0;
    m_dwKeepAliveInterval = 0;
    m_lKeepAliveCancel = 0;
    m_lTriggerCancel = 0;
    m_lStandbyCancel = 0;
    m_lReserved = 0;
    m_dwWifiToolTimeOut = 30;
    m_dwReadBlockSize = 262144;
    m_dwReplyTimeOut = 30;
    m_byReadMode = 2;
    m_bLastReadDropped = FALSE;
    ZeroMemory(m_abSenseData, sizeof(m_abSenseData));
    m_llEventWord = 0;
    m_llStandbyWord = 0;
    m_pTraceRing = nullptr;
    m_dwTraceIndex = 0;

    _PrepareTemplates();
}

// Fills in what stays constant in each request. For most scanner commands the total is 64 plus the
// data-out length, for example 64 + 32 = 96 for SetPreRead.
void QorVtNetIF::_PrepareTemplates()
{
    // Application control.
    PrepareAppCtrlRequest(m_abReserveReq, sizeof(m_abReserveReq), 128, 0x11);
    PrepareAppCtrlRequest(m_abReleaseReq, sizeof(m_abReleaseReq), 32, 0x12);
    NetPutBE32(m_abReleaseReq + 24, 1);
    PrepareAppCtrlRequest(m_abWifiStatusReq, sizeof(m_abWifiStatusReq), 32, 0x30);
    PrepareAppCtrlRequest(m_abWifiToolHeader, sizeof(m_abWifiToolHeader), 0, 0x40);
    PrepareAppCtrlRequest(m_abDeviceInfoReq, sizeof(m_abDeviceInfoReq), 32, 0x13);
    PrepareAppCtrlRequest(m_abWifiModeReq, sizeof(m_abWifiModeReq), 48, 0x31);

    // Scanner control: total, command-block length, data-in, data-out, operation code.
    PrepareScannerCtrlHeader(m_abInquiryReq, 64, 6, 0, 0, 0x12);
    PrepareScannerCtrlHeader(m_abSetPreReadReq, 96, 10, 0, 32, 0xE9);
    m_abSetPreReadReq[48 + 7] = 0x20;
    // The buffer is 96 bytes and the header helper clears 64, so the SCANPARAM area behind it is
    // cleared here.
    ZeroMemory(m_abSetParamsReq, sizeof(m_abSetParamsReq));
    PrepareScannerCtrlHeader(m_abSetParamsReq, 0, 6, 0, 0, 0xD4);
    PrepareScannerCtrlHeader(m_abSendTableReq, 330, 8, 0, 0, 0xDB);
    ZeroMemory(m_abStartJobReq, sizeof(m_abStartJobReq));
    PrepareScannerCtrlHeader(m_abStartJobReq, 72, 6, 8, 8, 0xD5);
    m_abStartJobReq[48 + 4] = 0x08;
    m_abStartJobReq[48 + 5] = 0x08;
    PrepareScannerCtrlHeader(m_abEndJobReq, 64, 6, 0, 0, 0xD6);
    PrepareScannerCtrlHeader(m_abStartPaperReq, 64, 6, 0, 0, 0xE0);
    PrepareScannerCtrlHeader(m_abReadReq, 64, 12, 0, 0, 0x28);
    PrepareScannerCtrlHeader(m_abGetImageInfoReq, 64, 12, 0, 0, 0x28);
    PrepareScannerCtrlHeader(m_abCancelScanReq[0], 64, 6, 0, 0, 0xD8);
    PrepareScannerCtrlHeader(m_abCancelScanReq[1], 64, 6, 0, 0, 0xD7);
    PrepareScannerCtrlHeader(m_abGetConsumablesReq, 64, 6, 32, 0, 0xD9);
    // Repeats the data-in length inside the command block: 0x20 is the 32 given in the header. The
    // two must be changed together, as in the similar templates below.
    m_abGetConsumablesReq[48 + 4] = 0x20;
    PrepareScannerCtrlHeader(m_abResetConsumablesReq, 64, 6, 0, 0, 0xDA);
    m_abResetConsumablesReq[48 + 2] = 0x03;
    PrepareScannerCtrlHeader(m_abGetHardwareStatusReq, 64, 10, 32, 0, 0xC2);
    m_abGetHardwareStatusReq[48 + 8] = 0x20;
    // The 18 bytes match the size of m_abSenseData.
    PrepareScannerCtrlHeader(m_abRequestSenseReq, 64, 6, 18, 0, 0x03);
    m_abRequestSenseReq[48 + 4] = 0x12;
    PrepareScannerCtrlHeader(m_abGetPowerInfoReq, 64, 8, 4, 0, 0xE6);
    m_abGetPowerInfoReq[48 + 2] = 0x01;
    m_abGetPowerInfoReq[48 + 7] = 0x04;
    // Shares operation code 0xE6 with the get request; byte 2 of the block is 1 for get and stays
    // 0 here. The 0xEA and 0xEB pairs differ in the same way.
    PrepareScannerCtrlHeader(m_abSetPowerInfoReq, 68, 8, 0, 4, 0xE6);
    m_abSetPowerInfoReq[48 + 5] = 0x04;
    PrepareScannerCtrlHeader(m_abMaintenanceReq, 0, 12, 0, 0, 0xE2);
    PrepareScannerCtrlHeader(m_abGetScannerInfoReq, 64, 10, 0, 0, 0xE7);
    PrepareScannerCtrlHeader(m_abGetReserveModeReq, 64, 12, 2, 0, 0xEA);
    m_abGetReserveModeReq[48 + 2] = 0x01;
    m_abGetReserveModeReq[48 + 11] = 0x02;
    PrepareScannerCtrlHeader(m_abSetReserveModeReq, 66, 12, 2, 2, 0xEA);
    m_abSetReserveModeReq[48 + 7] = 0x02;
    m_abSetReserveModeReq[48 + 11] = 0x02;
    PrepareScannerCtrlHeader(m_abGetBatterySaveReq, 64, 8, 4, 0, 0xEB);
    m_abGetBatterySaveReq[48 + 2] = 0x01;
    m_abGetBatterySaveReq[48 + 7] = 0x04;
    PrepareScannerCtrlHeader(m_abSetBatterySaveReq, 68, 8, 0, 4, 0xEB);
    m_abSetBatterySaveReq[48 + 5] = 0x04;
}

void QorVtNetIF::SetScanInfo(DWORD dwBlockSizeKB, DWORD dwTimeOutSec, BYTE byReadMode)
{
    // Out-of-range values fall back to the default and are not clamped: 30 gives 30720 bytes, but
    // 29 or 15361 gives 262144.
    m_dwReadBlockSize = (dwBlockSizeKB >= 30 && dwBlockSizeKB <= 15360) ? dwBlockSizeKB * 1024 : 262144;
    m_dwReplyTimeOut = (dwTimeOutSec >= 1 && dwTimeOutSec <= 60) ? dwTimeOutSec : 30;
    m_byReadMode = (byReadMode <= 2) ? byReadMode : 2;
}

void QorVtNetIF::SetScannerPortInfo(WORD wUdpPort, WORD wScannerCtrlPort, WORD wAppCtrlPort)
{
    // Zero restores the default port; it does not keep the current one, so all three ports are
    // replaced on every call.
    m_wScannerUdpPort = wUdpPort ? wUdpPort : NETIF_DEFAULT_UDP_PORT;
    m_wScannerCtrlPort = wScannerCtrlPort ? wScannerCtrlPort : NETIF_DEFAULT_SCANNERCTRL_PORT;
    m_wAppCtrlPort = wAppCtrlPort ? wAppCtrlPort : NETIF_DEFAULT_APPCTRL_PORT;
}

void QorVtNetIF::SetTriggerPortInfo(WORD wPort)
{
    m_wTriggerPort = wPort ? wPort : NETIF_DEFAULT_TRIGGER_PORT;
}

void QorVtNetIF::SetStandbyPortInfo(WORD wPort)
{
    m_wStandbyPort = wPort ? wPort : NETIF_DEFAULT_STANDBY_PORT;
}

void QorVtNetIF::SetIfInfo(WORD wVersion, DWORD dwClientKind)
{
    // Versions 0 and 1 become 3, while 2 and above are kept; client kinds other than 0 to 2 become
    // 0.
    m_wIfVersion = (wVersion <= 1) ? 3 : wVersion;
    m_dwClientKind = (dwClientKind >= 3) ? 0 : dwClientKind;
}

void QorVtNetIF::SetKeyCodeInfo(DWORD dwKeyCode)
{
    m_dwKeyCode = dwKeyCode;
}
