// QorNeloNet: the scanner control library.
//
// Flat exports with 32-bit result codes in the style of HRESULT: 0 for
// success, 0x8021xxxx for the library's own and the scanner's errors (see the
// QNN_E_* codes below), and system result codes (0x8007xxxx).
//
// One scanner at a time: the calls that take a DEVINFO_EX only check that a
// record is given and act on the device made by the last
// VtCtlCreateDeviceExN. The library starts no thread of its own for these
// calls and takes no lock; callers must not run two calls that use the
// scanner at the same time.
#pragma once

#include <windows.h>
#include <stddef.h>

#ifdef QORNELONET_BUILD
#define QORNET_API extern "C" __declspec(dllexport)
#else
#define QORNET_API extern "C" __declspec(dllimport)
#endif

class CQorNeloQueue;

// ---------------------------------------------------------------------------
// Result codes.
#define QNN_S_OK                    ((HRESULT)0x00000000L)
#define QNN_E_INVALIDARG            ((HRESULT)0x80070057L)  // missing pointer or invalid argument
#define QNN_E_OUTOFMEMORY           ((HRESULT)0x8007000EL)  // no memory for the found-scanner list
#define QNN_E_ALREADY_EXISTS        ((HRESULT)0x800700B7L)  // device exists, or state 5 (Wi-Fi not supported)
#define QNN_E_ALREADY_INITIALIZED   ((HRESULT)0x800401F1L)
#define QNN_E_NO_OBJECT             ((HRESULT)0x8007045AL)  // no process heap / no network interface object

// Network-interface results.
#define QNN_E_SOCKET                ((HRESULT)0x80211001L)
#define QNN_E_TIMEOUT               ((HRESULT)0x80211002L)
#define QNN_E_PORT                  ((HRESULT)0x80211003L)  // also: ten trigger ports in a row in use
#define QNN_E_FILE                  ((HRESULT)0x80211004L)
#define QNN_E_SEQUENCE              ((HRESULT)0x80211005L)
#define QNN_E_PARAMETER             ((HRESULT)0x80211006L)
#define QNN_E_BUFFER                ((HRESULT)0x80211007L)
#define QNN_E_PASSWORD              ((HRESULT)0x80211008L)  // wrong password (reserve refused)
#define QNN_E_OTHER                 ((HRESULT)0x80211009L)
#define QNN_E_RESERVE_PARAMETER     ((HRESULT)0x8021100AL)
#define QNN_E_ALREADY_RESERVED      ((HRESULT)0x8021100BL)
#define QNN_E_NOT_INITIALIZED       ((HRESULT)0x8021100CL)
#define QNN_E_NO_DEVICE             ((HRESULT)0x8021100DL)
#define QNN_E_ENCRYPTION            ((HRESULT)0x8021100EL)  // the password could not be scrambled on this computer
#define QNN_E_FATAL                 ((HRESULT)-1)

// Scanner errors (sense data) and scan-service results.
#define QNN_E_PAPER_JAM             ((HRESULT)0x80210002L)
#define QNN_E_NO_PAPER              ((HRESULT)0x80210003L)
#define QNN_E_MULTIFEED             ((HRESULT)0x80210004L)
#define QNN_E_NOT_READY             ((HRESULT)0x80210005L)  // also: fetching the sense data failed
#define QNN_E_CANCELLED             ((HRESULT)0x80210008L)  // the caller cancelled the scan
#define QNN_E_OPTICAL               ((HRESULT)0x80210012L)
#define QNN_E_COVER_OPEN            ((HRESULT)0x80210014L)
#define QNN_E_HARDWARE              ((HRESULT)0x80210017L)  // category: hardware error
#define QNN_E_NO_PAPER_ALT          ((HRESULT)0x8021001FL)
#define QNN_E_CARRIER_SHEET         ((HRESULT)0x80210020L)
#define QNN_E_NOT_READY_DETAIL      ((HRESULT)0x8021003DL)
#define QNN_E_SCANNER_OTHER         ((HRESULT)0x8021003EL)  // category: other scanner error
#define QNN_E_TRANSFER              ((HRESULT)0x8021003FL)  // category: data transfer error
#define QNN_E_DISK_FULL             ((HRESULT)0x80210040L)
#define QNN_E_PDF_PAGE_LIMIT        ((HRESULT)0x80210041L)
#define QNN_E_TOTAL_SIZE_LIMIT      ((HRESULT)0x80210042L)
#define QNN_E_JPEG_FOLDER_LIMIT     ((HRESULT)0x80210043L)
#define QNN_E_STOP_REQUESTED        ((HRESULT)0x80210044L)
#define QNN_E_BATTERY_TEMPERATURE   ((HRESULT)0x80210045L)
#define QNN_E_MOBILE_JAM            ((HRESULT)0x80210047L)
#define QNN_E_MOBILE_LONG_DOCUMENT  ((HRESULT)0x80210048L)
#define QNN_E_READING_STOPPED       ((HRESULT)0x80210049L)
#define QNN_E_MOBILE_JAM_STATUS     ((HRESULT)0x8021004AL)

// Scanner states (DEVINFO_EX::dwState of a search result).
#define QNN_DEVSTATE_FREE               1
#define QNN_DEVSTATE_OTHER_PC           2
#define QNN_DEVSTATE_OTHER_PC_APP       3
#define QNN_DEVSTATE_MODE2              4
#define QNN_DEVSTATE_NO_WIFI            5   // needs a firmware update; create refuses it
#define QNN_DEVSTATE_SETUP_TOOL         8
#define QNN_DEVSTATE_THIS_PC_OTHER_APP  9
#define QNN_DEVSTATE_THIS_PC            10

// States and buttons of VtCtlGetADFStatusExN.
#define QNN_ADF_CONNECTED               0x001
#define QNN_ADF_AUTO_POWER_OFF          0x008   // added to the state
#define QNN_ADF_DISCONNECTED            0x040
#define QNN_ADF_FORCE_RELEASE_TOOL      0x080
#define QNN_ADF_FORCE_RELEASE_MOBILE    0x100
#define QNN_ADF_FORCE_RELEASE_PC_WIFI   0x200
#define QNN_ADF_FORCE_RELEASE_PC_USB    0x400
#define QNN_ADF_BATTERY_SAVE            0x800
#define QNN_BUTTON_NONE                 0
#define QNN_BUTTON_SCAN                 1
#define QNN_BUTTON_SCAN_LONG            4

// Results of VtCtlGetHardwareStatusExN.
#define QNN_HW_NONE                     0
#define QNN_HW_STOP                     1
#define QNN_HW_PAPER                    8

// Scan-message codes.
#define QNN_MSG_PROGRESS                2
#define QNN_MSG_END                     3
#define QNN_MSG_CONTINUE_CHECK          4
#define QNN_MSG_QUESTION                5

// ---------------------------------------------------------------------------
// One scanner (2844 bytes). Wide texts are zero-terminated UTF-16.
struct DEVINFO_EX
{
    DWORD   dwSize;                 // 2844
    BYTE    abReserved1[512];
    WCHAR   szVendor[256];          // "MAROVIK"
    WCHAR   szProduct[256];
    BYTE    abReserved2[512];
    WCHAR   szProduct2[256];
    DWORD   dwKind;                 // 2
    DWORD   dwPasswordFlag;
    WCHAR   szScannerName[65];
    WCHAR   szModel[21];            // at most 15 characters written
    DWORD   dwIpAddress;            // network byte order
    DWORD   dwPort1;
    DWORD   dwPort2;
    BYTE    abMacAddress[8];
    DWORD   dwState;                // QNN_DEVSTATE_*
    DWORD   dwHolderIpAddress;      // network byte order
    WCHAR   szPassword[17];         // filled by the caller before create
    char    szRegHostId[17];        // 16 upper-case hexadecimal digits
    BYTE    abReserved3[17];
    WORD    wVersion;               // interface version
    WORD    wReserved4;
};
static_assert(sizeof(DEVINFO_EX) == 2844, "DEVINFO_EX is 2844 bytes");
static_assert(offsetof(DEVINFO_EX, szVendor) == 516, "DEVINFO_EX layout");
static_assert(offsetof(DEVINFO_EX, szProduct) == 1028, "DEVINFO_EX layout");
static_assert(offsetof(DEVINFO_EX, szProduct2) == 2052, "DEVINFO_EX layout");
static_assert(offsetof(DEVINFO_EX, dwKind) == 2564, "DEVINFO_EX layout");
static_assert(offsetof(DEVINFO_EX, szScannerName) == 2572, "DEVINFO_EX layout");
static_assert(offsetof(DEVINFO_EX, szModel) == 2702, "DEVINFO_EX layout");
static_assert(offsetof(DEVINFO_EX, dwIpAddress) == 2744, "DEVINFO_EX layout");
static_assert(offsetof(DEVINFO_EX, abMacAddress) == 2756, "DEVINFO_EX layout");
static_assert(offsetof(DEVINFO_EX, dwState) == 2764, "DEVINFO_EX layout");
static_assert(offsetof(DEVINFO_EX, szPassword) == 2772, "DEVINFO_EX layout");
static_assert(offsetof(DEVINFO_EX, szRegHostId) == 2806, "DEVINFO_EX layout");
static_assert(offsetof(DEVINFO_EX, wVersion) == 2840, "DEVINFO_EX layout");

// Description of the created device (176 bytes), from its standard inquiry data.
struct DEVICE_DESCRIPTION_EX
{
    DWORD   dwSize;                 // 176
    char    szVendor[8];            // inquiry bytes 8..15, not terminated
    BYTE    abReserved1[24];
    char    szProduct[16];          // inquiry bytes 16..31
    BYTE    abReserved2[16];
    char    szRevision[4];          // inquiry bytes 32..35 (firmware version)
    BYTE    abReserved3[28];
    DWORD   dwFixed;                // 4
    DWORD   dwExtra;                // 0
    char    szExtra[65];            // empty
    BYTE    abReserved4[3];
};
static_assert(sizeof(DEVICE_DESCRIPTION_EX) == 176, "DEVICE_DESCRIPTION_EX is 176 bytes");
static_assert(offsetof(DEVICE_DESCRIPTION_EX, szProduct) == 36 && offsetof(DEVICE_DESCRIPTION_EX, szRevision) == 68 &&
              offsetof(DEVICE_DESCRIPTION_EX, dwFixed) == 100 && offsetof(DEVICE_DESCRIPTION_EX, szExtra) == 108,
              "DEVICE_DESCRIPTION_EX layout");

// Wi-Fi and battery status: seven 32-bit fields.
struct WIFI_STATUS_EX
{
    DWORD   dwSignalLevel;          // status bytes 0..3, big-endian
    DWORD   dwValue2;               // byte 4
    DWORD   dwValue3;               // byte 5
    DWORD   dwBatteryValid;         // byte 6 bit 7
    DWORD   dwBatteryFlag;          // byte 6 bit 6
    DWORD   dwBatteryTempAlarm;     // byte 6 bit 5
    DWORD   dwBatteryLevel;         // byte 7
};
static_assert(sizeof(WIFI_STATUS_EX) == 28, "WIFI_STATUS_EX is seven 32-bit fields");

// The 32 bytes of the hardware-status command.
struct HARDWARE_STATUS
{
    BYTE    abStatus[32];
};
static_assert(sizeof(HARDWARE_STATUS) == 32, "HARDWARE_STATUS is 32 bytes");

// Job start and end (passed by value).
struct NOTIFY_STATE
{
    DWORD   dwState;                // 0 start and end, 1 start, 3 end
    DWORD   dwReserved;
};
static_assert(sizeof(NOTIFY_STATE) == 8, "NOTIFY_STATE is 8 bytes");

// Scan parameters of one scan: 38 fields of 32 bits; fields not named are 0.
struct ScanSettingsRecord
{
    DWORD   dwReserved1[4];         // fields 1..4
    DWORD   dwContinuousScan;       // 5
    DWORD   dwReserved6[13];        // 6..18
    DWORD   dwColorMode;            // 19: 0 automatic, 1 colour, 2 grey, 3 black and white
    DWORD   dwXResolution;          // 20: 0 automatic, or dpi
    DWORD   dwYResolution;          // 21
    DWORD   dwReserved22;           // 22
    DWORD   dwPaperSize;            // 23: paper size code
    DWORD   dwCompression;          // 24: 1..5
    DWORD   dwFileFormat;           // 25: 0 PDF, otherwise JPEG
    DWORD   dwBWDensity;            // 26: 1..11
    DWORD   dwReserved27;           // 27
    DWORD   dwSimplex;              // 28: one side only (1)
    DWORD   dwBlankPageRemoval;     // 29
    DWORD   dwMultiFeedDetection;   // 30
    DWORD   dwReserved31[6];        // 31..36
    DWORD   dwBleedThroughReduction;// 37
    DWORD   dwReserved38;           // 38
};
static_assert(sizeof(ScanSettingsRecord) == 38 * 4, "ScanSettingsRecord is 38 32-bit fields");
static_assert(offsetof(ScanSettingsRecord, dwContinuousScan) == 4 * 4 &&
              offsetof(ScanSettingsRecord, dwColorMode) == 18 * 4 &&
              offsetof(ScanSettingsRecord, dwPaperSize) == 22 * 4 &&
              offsetof(ScanSettingsRecord, dwSimplex) == 27 * 4 &&
              offsetof(ScanSettingsRecord, dwMultiFeedDetection) == 29 * 4 &&
              offsetof(ScanSettingsRecord, dwBleedThroughReduction) == 36 * 4,
              "ScanSettingsRecord layout");

// Progress record of the scan callback (2236 bytes).
struct SCAN_MESSAGE
{
    DWORD   dwReserved;             // 0
    DWORD   dwMessage;              // QNN_MSG_*
    DWORD   dwPage;                 // page counter
    BYTE    abReserved[2224];
};
static_assert(sizeof(SCAN_MESSAGE) == 2236, "SCAN_MESSAGE is 2236 bytes");

// The caller's scan callback. Code 4: non-zero stops the scan with that
// value as its result; code 5: the answer; codes 2 and 3: ignored.
typedef LONG (CALLBACK* SCAN_CALLBACK)(SCAN_MESSAGE* pMessage);

// ---------------------------------------------------------------------------
// Start-up and end.
QORNET_API HRESULT VtCtlInitializeExN(void);
QORNET_API HRESULT VtCtlUninitializeExN(void);

// Search. nKind 0 broadcast on every local network, 1 the one address
// pszIpAddress; pszHostId: 16 hexadecimal digits.
QORNET_API HRESULT VtCtlSearchScannerExN(int nKind, const char* pszIpAddress, int nInterval, int nCount,
                                         int nMaxWait, const char* pszHostId);
// The scanners whose replies arrived since the last fetch. The list stays
// the library's until the next fetch, VtCtlReleaseSearchScannerExN or
// VtCtlUninitializeExN.
QORNET_API HRESULT VtCtlGetSearchScannerExN(int* pnCount, DEVINFO_EX** ppDevInfoEx);
QORNET_API HRESULT VtCtlReleaseSearchScannerExN(DEVINFO_EX* pDevInfoEx);
QORNET_API HRESULT VtCtlCancelSearchScannerExN(void);

// Device.
QORNET_API HRESULT VtCtlCreateDeviceExN(DEVINFO_EX* pDevInfoEx);
// nMode 1 gives the reservation back; 2 only forgets the device.
QORNET_API HRESULT VtCtlReleaseDeviceExN(DEVINFO_EX* pDevInfoEx, int nMode);
QORNET_API HRESULT VtCtlGetDeviceDescriptionExN(DEVINFO_EX* pDevInfoEx, DEVICE_DESCRIPTION_EX* pDescription);
QORNET_API HRESULT VtCtlGetADFStatusExN(DEVINFO_EX* pDevInfoEx, int* pnState, int* pnButton);
QORNET_API HRESULT VtCtlGetWiFiStatusExN(DEVINFO_EX* pDevInfoEx, WIFI_STATUS_EX* pWifiStatus);
QORNET_API HRESULT VtCtlNotificationStateExN(DEVINFO_EX* pDevInfoEx, NOTIFY_STATE stNotifyState);
QORNET_API HRESULT VtCtlGetHardwareStatusExN(int* pnStatus);
// Minutes below 1 switch the automatic power-off off; over 255 are refused.
QORNET_API HRESULT VtCtlSetBatterySaveModeExN(int nMinutes);

// Scan: runs one whole scan on the caller's thread.
QORNET_API HRESULT VtCtlGetBandedImgExN(DEVINFO_EX* pDevInfoEx, ScanSettingsRecord* pSettings,
                                        SCAN_CALLBACK pfnCallback, CQorNeloQueue* pQueue);
