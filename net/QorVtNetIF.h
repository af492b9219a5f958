// QorVtNetIF: the scanner network interface.
//
// One object speaks the scanner's network protocol: UDP search and
// keep-alive, the scanner-event and standby listeners, the TCP
// application-control requests (reservation, release, Wi-Fi) and the TCP
// scanner-control command blocks. It keeps its own log file and an
// in-memory event trace.
//
// Wire records below are fixed-layout; their multi-byte fields hold the
// bytes exactly as they travel (big-endian), so a record can be sent or
// received as it is. Use the helpers of net/NetByteOrder.h to read and
// write them. Texts crossing this interface are in the system's ANSI code
// page.
#pragma once

#include <windows.h>
#include <stddef.h>

#include "framework/CObject.h"
#include "framework/CArray.h"
#include "net/TcpScramble.h"

#ifdef QORVTNETIF_EXPORTS
#define QORVTNETIF_API __declspec(dllexport)
#else
#define QORVTNETIF_API __declspec(dllimport)
#endif

// ---------------------------------------------------------------------------
// Result codes of every operation.
#define RET_OK               0x00000000
#define RET_ERR_SOCKET       0x00010001  // socket create/connect/bind/select/send/receive failed
#define RET_ERR_TIMEOUT      0x00010002  // no valid reply in time
#define RET_ERR_SCANNER      0x00020001  // the scanner answered with a non-zero status
#define RET_ERR_PORT         0x00030001  // trigger or standby port in use on this computer
#define RET_ERR_FILE         0x00030002  // trace file refused or not written
#define RET_ERR_SEQUENCE     0x00030003  // scanner operation without a reservation
#define RET_ERR_PARAMETER    0x00030004  // argument missing or out of range
#define RET_ERR_BUFFER       0x00030005  // caller's buffer too small
#define RET_ERR_ENCRYPTION   0x00030006  // password could not be scrambled
#define RET_ERR_OTHER        0x00030007  // thread, memory, no local network, exception, malformed reply

// Results of the SocketObject operations (they go into ERR_INFO::Detail).
#define SOCK_OK              0
#define SOCK_ERR_CONNECTION  1   // connection lost or refused
#define SOCK_ERR_TIMEOUT     2   // timed out / nothing arrived
#define SOCK_ERR_SOCKET      3   // socket failure
#define SOCK_ERR_NOT_OPEN    4   // socket not open or argument missing
#define SOCK_ERR_TOO_LONG    5   // datagram larger than the receive buffer (dropped)

// Event word bits (GetTrigger).
#define TRIGGER_SCAN_BUTTON            0x00000001ULL
#define TRIGGER_SCAN_BUTTON_LONG       0x00000002ULL
#define TRIGGER_POWER_OFF              0x00000010ULL
#define TRIGGER_FORCE_RELEASE_TOOL     0x00000100ULL
#define TRIGGER_FORCE_RELEASE_MOBILE   0x00000200ULL
#define TRIGGER_FORCE_RELEASE_PC_WIFI  0x00000400ULL
#define TRIGGER_FORCE_RELEASE_PC_USB   0x00000800ULL
#define TRIGGER_AUTO_POWER_OFF         0x00001000ULL
#define TRIGGER_BATTERY_SAVE           0x00002000ULL
// Standby word bit (GetStandbyTrigger).
#define TRIGGER_STANDBY_NOTICE         0x00010000ULL

// Log and trace levels.
#define NETIF_LEVEL_OFF    0
#define NETIF_LEVEL_ERROR  1
#define NETIF_LEVEL_WARN   2
#define NETIF_LEVEL_INFO   3

// Defaults.
#define NETIF_DEFAULT_KEYCODE          0x37309D95UL
#define NETIF_DEFAULT_UDP_PORT         52217
#define NETIF_DEFAULT_SCANNERCTRL_PORT 53218
#define NETIF_DEFAULT_APPCTRL_PORT     53219
#define NETIF_DEFAULT_TRIGGER_PORT     53221
#define NETIF_DEFAULT_STANDBY_PORT     53220
#define NETIF_TRACE_SLOTS              10000
#define NETIF_TRACE_TEXT               266
#define NETIF_THREAD_WAIT_MS           10000
// Largest number of distinct scanners one search keeps.
#define NETIF_MAX_SEARCH_SCANNERS      100

// Sizes of the records and datagrams.
#define NETIF_REQ_SEARCH_SIZE     32
#define NETIF_RSP_SEARCH_SIZE     132
#define NETIF_KEEPALIVE_RSP_SIZE  12
#define NETIF_EVENT_SIZE          48

// ---------------------------------------------------------------------------
// Failure record filled by every operation with a result.
struct ERR_INFO {
    DWORD SystemError;        // socket layer's / system's last error, else 0
    DWORD Detail;             // socket result, offending value, or system error
    DWORD StatusCode;         // non-zero status of a scanner reply
    DWORD ScannerStatusCode;  // non-zero scanner status of a scanner-control reply
    DWORD Line;               // failure site
};
static_assert(sizeof(ERR_INFO) == 20, "ERR_INFO is 20 bytes");

// Search and keep-alive request, 32 bytes (fields in wire order).
struct REQ_SEARCH {
    DWORD KeyCode;          // 0
    DWORD Mode;             // 4: 0 search, 1 keep-alive
    DWORD HostIpAddr;       // 8: network byte order
    BYTE  HostMacAddr[8];   // 12
    DWORD Constant;         // 20: 255
    WORD  Version;          // 24: interface version
    BYTE  Reserved[6];      // 26
};
static_assert(sizeof(REQ_SEARCH) == NETIF_REQ_SEARCH_SIZE, "REQ_SEARCH is 32 bytes");
static_assert(offsetof(REQ_SEARCH, Constant) == 20 && offsetof(REQ_SEARCH, Version) == 24,
              "REQ_SEARCH layout");

// A scanner's search reply, 132 bytes, kept exactly as received.
struct RSP_SEARCH {
    DWORD KeyCode;          // 0
    WORD  ConnectCode;      // 4
    WORD  Status;           // 6
    WORD  Version;          // 8
    WORD  ClientKind;       // 10
    DWORD PasswordFlg;      // 12
    DWORD IpAddr;           // 16: network byte order
    DWORD Port1;            // 20
    DWORD Port2;            // 24
    BYTE  MacAddr[6];       // 28
    BYTE  Padding[2];       // 34
    DWORD Mode;             // 36: scanner state 1..5
    char  ScannerName[64];  // 40: zero-padded
    char  ProductId[16];    // 104: zero-padded model text
    DWORD RsrvIpAddr;       // 120: network byte order
    BYTE  RegHostId[8];     // 124
};
static_assert(sizeof(RSP_SEARCH) == NETIF_RSP_SEARCH_SIZE, "RSP_SEARCH is 132 bytes");
static_assert(offsetof(RSP_SEARCH, Mode) == 36 && offsetof(RSP_SEARCH, ScannerName) == 40 &&
              offsetof(RSP_SEARCH, ProductId) == 104 && offsetof(RSP_SEARCH, RsrvIpAddr) == 120 &&
              offsetof(RSP_SEARCH, RegHostId) == 124, "RSP_SEARCH layout");

// One local network (all addresses in network byte order).
struct NETWORK_INFO {
    DWORD IpAddr;
    DWORD SubnetMask;
    DWORD NetworkAddr;      // IpAddr & SubnetMask
    DWORD BroadcastAddr;    // NetworkAddr | ~SubnetMask
    BYTE  MacAddr[8];
};
static_assert(sizeof(NETWORK_INFO) == 24, "NETWORK_INFO is 24 bytes");

// Scanner event / standby datagram, 48 bytes.
struct TRIGGER_DATA {
    BYTE  Head[4];          // 0: not read
    DWORD KeyCode;          // 4
    DWORD CommandCode;      // 8
    BYTE  Reserved1[2];     // 12
    BYTE  Panel;            // 14
    BYTE  Reserved2;        // 15
    BYTE  SequenceNo;       // 16
    BYTE  HostKind;         // 17
    BYTE  Reserved3[2];     // 18
    DWORD ScannerIpAddr;    // 20: standby notices only
    BYTE  ScannerMacAddr[8];// 24: standby notices only
    BYTE  Reserved4[16];    // 32
};
static_assert(sizeof(TRIGGER_DATA) == NETIF_EVENT_SIZE, "TRIGGER_DATA is 48 bytes");
static_assert(offsetof(TRIGGER_DATA, Panel) == 14 && offsetof(TRIGGER_DATA, SequenceNo) == 16 &&
              offsetof(TRIGGER_DATA, ScannerIpAddr) == 20, "TRIGGER_DATA layout");

#pragma pack(push, 1)
// Scan-parameter block of the set-parameters command, 32 bytes.
struct SCANPARAM {
    BYTE Reserved0;                   // 0
    BYTE PaperHandling;               // 1
    BYTE OverScanMode;                // 2
    BYTE AutomaticLengthDetection;    // 3
    BYTE MultifeedDetection;          // 4
    BYTE AutomaticSizeDetection;      // 5
    BYTE AsynchronousRead;            // 6
    BYTE AutoColorDetection;          // 7
    BYTE BlankPageDetection;          // 8
    BYTE CarrierSheetDetection;       // 9
    BYTE ModeChangeByPaperLength;     // 10
    BYTE BleedThroughReduction;       // 11
    BYTE GammaOfBleedThroughReduction;// 12
    BYTE TransferMode;                // 13
    BYTE ColorShift;                  // 14
    BYTE DualScan;                    // 15
    BYTE ImageRotation;               // 16
    BYTE Reserved17[14];              // 17..30
    BYTE WindowDescriptorBlockLength; // 31: 48
};
static_assert(sizeof(SCANPARAM) == 32, "SCANPARAM is 32 bytes");

// One window descriptor of the set-parameters command, 48 bytes.
struct WNDDATA {
    BYTE  WindowId;          // 0
    BYTE  DataFormat;        // 1
    WORD  XResolution;       // 2 (big-endian)
    WORD  YResolution;       // 4 (big-endian)
    BYTE  ImageComposition;  // 6
    BYTE  CompressionType;   // 7
    BYTE  JpegQuality;       // 8
    BYTE  Reserved9;         // 9
    DWORD Width;             // 10 (big-endian, 1/1200 inch)
    DWORD Length;            // 14 (big-endian, 1/1200 inch)
    BYTE  Gamma;             // 18
    BYTE  Brightness;        // 19
    BYTE  Contrast;          // 20
    BYTE  Shadow;            // 21
    BYTE  Highlight;         // 22
    BYTE  UnsharpMask;       // 23
    BYTE  SRGB;              // 24
    BYTE  DoubleResolution;  // 25
    BYTE  Threshold;         // 26
    BYTE  AutoBinaryMode;    // 27
    BYTE  BinaryDensity;     // 28
    BYTE  Reserved29[19];    // 29..47
};
static_assert(sizeof(WNDDATA) == 48, "WNDDATA is 48 bytes");
#pragma pack(pop)

// One slot of the event trace ring.
struct NETIF_TRACE_SLOT {
    SYSTEMTIME Time;
    char       Text[NETIF_TRACE_TEXT];
};

// ---------------------------------------------------------------------------
// One socket of the library. Opening a socket starts the socket layer
// (version 2.0), closing it releases the layer again. Every operation
// returns one of the SOCK_* results and writes the socket layer's error
// code to *pdwError; a missing socket, buffer or result variable gives
// SOCK_ERR_NOT_OPEN without touching the network.
//
// A socket is used by one thread. The one exception is Abort(): another
// thread may call it to break the connection at once (shutdown of both
// directions); the socket then counts as not open, every further operation
// on it fails with SOCK_ERR_CONNECTION, and the owner's next Create* or
// Close releases the handle on the owner's own thread.
class QORVTNETIF_API SocketObject : public CObject {
    DECLARE_DYNAMIC(SocketObject)
public:
    enum { KIND_NONE = 0, KIND_UDP = 1, KIND_TCP = 2 };

    SocketObject();
    virtual ~SocketObject();

    int  CreateUDP(DWORD* pdwError);
    int  CreateTCP(DWORD* pdwError);
    // Binds to any local address at wPort (host order), then reads the
    // bound address back. Port in use: SOCK_ERR_SOCKET with WSAEADDRINUSE.
    int  Bind(WORD wPort, DWORD* pdwError);
    // Non-blocking connect with a 2-second wait (dwIp in network order,
    // wPort in host order). For UDP it only fixes the destination.
    int  Connect(DWORD dwIp, WORD wPort, DWORD* pdwError);
    // Waits at most 1 second for the socket to become readable.
    int  Select(DWORD* pdwError);
    // Receives exactly dwLength bytes, polling every dwPollMs up to
    // dwPollCount empty polls.
    int  Recv(BYTE* pBuffer, DWORD dwLength, DWORD dwPollMs, DWORD dwPollCount, DWORD* pdwError);
    // Sends part of a buffer once; *pdwSent receives the bytes sent.
    int  Send(const BYTE* pBuffer, DWORD dwLength, DWORD* pdwSent, DWORD* pdwError);
    // Sends one 32-byte request to dwIp:wPort; with bBroadcast the socket
    // is first allowed to broadcast.
    int  SendTo(DWORD dwIp, WORD wPort, BOOL bBroadcast, const REQ_SEARCH* pRequest, DWORD* pdwError);
    // Receives one datagram of at most dwSize bytes. *pdwReceived gets its
    // length and *pdwFromIp (optional) the sender's address. A larger
    // datagram is consumed and reported as SOCK_ERR_TOO_LONG.
    int  RecvFrom(BYTE* pBuffer, DWORD dwSize, DWORD* pdwReceived, DWORD* pdwFromIp, DWORD* pdwError);
    // The socket's local IPv4 address (network order).
    int  GetHostAddr(DWORD* pdwIp, DWORD* pdwError);
    void Close();
    void Abort();

    BOOL IsOpen() const;
    int  GetKind() const { return m_nKind; }
    UINT_PTR GetSocket() const { return m_hSocket; }  // the platform's SOCKET

private:
    int  _Create(int nType, int nProtocol, int nKind, DWORD* pdwError);
    void _SetBlocking(BOOL bBlocking);

    UINT_PTR          m_hSocket;       // SOCKET; ~0 when closed
    int               m_nKind;
    volatile LONG     m_lAborted;
    BOOL              m_bStarted;      // the socket layer was started for this socket
    CRITICAL_SECTION  m_csHandle;      // guards the handle against Abort()

    SocketObject(const SocketObject&) = delete;
    SocketObject& operator=(const SocketObject&) = delete;
};

// A binary semaphore (initial count 1, maximum 1, unnamed).
class QORVTNETIF_API LockObject {
public:
    LockObject();
    ~LockObject();
    // Closes an existing semaphore and creates a new one; 0, or -1 with
    // the system error.
    int  Initialize(DWORD* pdwError);
    // Waits at most 10 seconds: 0 taken, 1 timed out, -1 failed.
    int  Lock(DWORD* pdwError);
    // 0, or -1 with the system error.
    int  Unlock(DWORD* pdwError);
    void Close();
    BOOL IsCreated() const { return m_bCreated; }

private:
    HANDLE m_hSemaphore;
    BOOL   m_bCreated;

    LockObject(const LockObject&) = delete;
    LockObject& operator=(const LockObject&) = delete;
};

struct QorVtNetIFTestPeer;  // white-box access for the library's own tests

// ---------------------------------------------------------------------------
class QORVTNETIF_API QorVtNetIF : public CObject {
    DECLARE_DYNAMIC(QorVtNetIF)
    friend struct QorVtNetIFTestPeer;
public:
    QorVtNetIF();
    virtual ~QorVtNetIF();

    // --- settings -----------------------------------------------------------
    void  SetScanInfo(DWORD dwBlockSizeKB, DWORD dwTimeOutSec, BYTE byReadMode);
    void  SetScannerPortInfo(WORD wUdpPort, WORD wScannerCtrlPort, WORD wAppCtrlPort);
    void  SetTriggerPortInfo(WORD wPort);
    void  SetStandbyPortInfo(WORD wPort);
    void  SetIfInfo(WORD wVersion, DWORD dwClientKind);
    void  SetKeyCodeInfo(DWORD dwKeyCode);

    // --- log and trace --------------------------------------------------------
    void  SetLogInfo(LPCSTR pszLogPath, DWORD dwLevel, DWORD dwSizeKB);
    void  SetTraceInfo(LPCSTR pszTracePath, DWORD dwLevel);
    DWORD WriteTrace(ERR_INFO* pErr);

    // --- search ---------------------------------------------------------------
    // dwKind 0 broadcast on every local network, 1 one address.
    DWORD SearchScanner(DWORD dwKind, LPCSTR pszIpAddr, DWORD dwInterval, DWORD dwCount,
                        DWORD dwWait, ERR_INFO* pErr);
    DWORD GetSearchScanner(CArray<RSP_SEARCH, RSP_SEARCH>* pResult, ERR_INFO* pErr);
    DWORD CancelSearchScanner(ERR_INFO* pErr);
    void  DeleteSearchScanner(CArray<RSP_SEARCH, RSP_SEARCH>* pResult);

    // --- keep-alive and listeners ---------------------------------------------
    void  CheckKeepAlive(DWORD* pdwAlive);
    void  GetTrigger(ULONGLONG* pullTrigger);
    DWORD StartStandbyTrigger(ERR_INFO* pErr);
    DWORD EndStandbyTrigger(ERR_INFO* pErr);
    void  GetStandbyTrigger(ULONGLONG* pullTrigger, CArray<NETWORK_INFO, NETWORK_INFO>* pList);
    void  DeleteStandbyScannerInfo(CArray<NETWORK_INFO, NETWORK_INFO>* pList);

    // --- reservation and application control ----------------------------------
    DWORD ReserveScanner(LPCSTR pszIpAddr, BYTE byKeepAliveInterval, DWORD dwPasswordMode,
                         LPCSTR pszPassword, const BYTE* pHostId, DWORD dwHostIdLength,
                         ERR_INFO* pErr);
    DWORD ReleaseScanner(ERR_INFO* pErr);
    DWORD GetDeviceInformation(char* pszText, DWORD dwSize, BYTE* pbyValue, ERR_INFO* pErr);
    DWORD SetDeviceInformation(LPCSTR pszText, ERR_INFO* pErr);
    DWORD UpdatePassword(LPCSTR pszOldPassword, LPCSTR pszNewPassword, ERR_INFO* pErr);
    DWORD GetWiFiStatus(BYTE* pBuffer, DWORD dwSize, ERR_INFO* pErr);
    DWORD ExecWifiToolCmd(BYTE* pBuffer, DWORD dwSize, ERR_INFO* pErr);
    void  SetWifiToolInfo(DWORD dwTimeOutSec);
    DWORD SetWiFiMode(DWORD dwSwitch1, DWORD dwSwitch2, ERR_INFO* pErr);

    // --- scanner commands -----------------------------------------------------
    // The trigger thread breaks the scanner-control connection on a power-off
    // or take-over event with m_objScannerCtrlSocket.Abort(); the next
    // command then finds the socket not open and connects again.
    DWORD Inquiry(BYTE byPage, BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD SetPreRead(const BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD SetParams(DWORD dwTotal, const BYTE* pScanParam, DWORD dwScanParamLength,
                    const BYTE* pWindows, DWORD dwWindowsLength, ERR_INFO* pErr);
    DWORD SendTable(BYTE byType, BYTE byQualifier, const BYTE* pTable, DWORD dwLength, ERR_INFO* pErr);
    DWORD StartJob(ERR_INFO* pErr);
    DWORD EndJob(ERR_INFO* pErr);
    DWORD StartPaper(ERR_INFO* pErr);
    DWORD Read(BYTE bySide, BYTE byPageId, BYTE bySequenceId,
               CArray<unsigned char, unsigned char>* pImage, ERR_INFO* pErr);
    DWORD GetImageInfo(BYTE bySide, BYTE byDataType, BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD CancelScan(DWORD dwMode, ERR_INFO* pErr);
    DWORD RequestSense(BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD GetConsumablesInfo(BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD ResetConsumablesInfo(ERR_INFO* pErr);
    DWORD GetHardwareStatus(BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD GetPowerInfo(BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD SetPowerInfo(const BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD GetScannerInfo(BYTE byPage, BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD GetReserveMode(BYTE* pbyMode, ERR_INFO* pErr);
    DWORD SetReserveMode(BYTE byMode, ERR_INFO* pErr);
    DWORD GetBatterySaveMode(BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD SetBatterySaveMode(const BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD GetMemoryInfo(BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD GetFlashInfo(BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD SetMemoryInfo(const BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    DWORD GetMaintenanceInfo(BYTE* pData, DWORD dwLength, ERR_INFO* pErr);
    void  DeleteImageData(CArray<unsigned char, unsigned char>* pImage);
    void  CloseScannerPort();
    // TRUE when the last Read's reply carried other page or sequence ids
    // than asked for (its data was drained, not kept).
    BOOL  GetLastReadDropped() const { return m_bLastReadDropped; }

private:
    // --- object ---------------------------------------------------------------
    void  _Initialize();
    void  _PrepareTemplates();
    void  _StopAllThreads();

    // --- log and trace --------------------------------------------------------
    void  _WriteLog(DWORD dwLevel, LPCSTR pszFormat, ...);
    void  _PutTrace(DWORD dwLevel, LPCSTR pszFormat, ...);
    int   _InitializeTrace();
    void  _FinalizeTrace();
    void  _VWriteLog(DWORD dwLevel, LPCSTR pszFormat, va_list args);
    void  _VPutTrace(DWORD dwLevel, LPCSTR pszFormat, va_list args);
    // A failure: written to the log and to the trace at error level.
    void  _Fail(LPCSTR pszFormat, ...);

    // One step of a listener thread: waits for one datagram of at most cbMax
    // bytes. NETIF_RECV_DATA: *pdwReceived bytes from *pdwFrom are in pBuf;
    // NETIF_RECV_AGAIN: nothing to take yet (time-out, or an oversized
    // datagram, logged); NETIF_RECV_FAILED: the socket failed (logged).
    enum { NETIF_RECV_DATA = 0, NETIF_RECV_AGAIN = 1, NETIF_RECV_FAILED = 2 };
    int   _ReceiveDatagram(SocketObject* pSocket, BYTE* pBuf, DWORD cbMax, DWORD* pdwReceived, DWORD* pdwFrom,
                           LPCSTR pszCaller);

    // --- search ---------------------------------------------------------------
    void  _CreateUDPData(DWORD dwMode, DWORD dwHostIp, const BYTE* pHostMac, REQ_SEARCH* pRequest);
    DWORD _SendToUDPPacket(SocketObject* pSocket, BOOL bBroadcast, DWORD dwIp, WORD wPort,
                           REQ_SEARCH request, ERR_INFO* pErr);
    void  _DoSearchScanner();
    static unsigned __stdcall _ExecSearchScanner(void* pParam);
    int   _GetHostNetworkList(CArray<NETWORK_INFO, NETWORK_INFO>* pList, ERR_INFO* pErr);
    DWORD _GetConnectHostNetwork(BOOL bStream, SocketObject* pSocket, DWORD dwIp, WORD wPort,
                                 NETWORK_INFO* pNetwork, ERR_INFO* pErr);
    void  _AddSearchResult(const RSP_SEARCH& rsp);
    // Joins one worker (at most 10 seconds); the thread is forgotten only
    // when it has ended. pszWhat names it in the trace ("End to %s thread.").
    DWORD _WaitThread(HANDLE* phThread, volatile LONG* plRunning, LPCSTR pszCaller, LPCSTR pszWhat,
                      ERR_INFO* pErr);
    // Starts a worker with its running flag set first.
    HANDLE _StartThread(unsigned (__stdcall* pfnEntry)(void*), volatile LONG* plRunning, DWORD* pdwError);

    // --- keep-alive and listeners ---------------------------------------------
    DWORD _StartThreads(ERR_INFO* pErr);
    DWORD _EndThreads(ERR_INFO* pErr);
    void  _DoKeepAlive();
    static unsigned __stdcall _ExecKeepAlive(void* pParam);
    void  _DoTrigger();
    static unsigned __stdcall _ExecTrigger(void* pParam);
    void  _DoStandbyTrigger();
    static unsigned __stdcall _ExecStandbyTrigger(void* pParam);
    // Sleeps dwMs unless the cancel flag is set meanwhile; FALSE when cancelled.
    BOOL  _SleepUnlessCancelled(DWORD dwMs, volatile LONG* plCancel, HANDLE hWake);

    // --- TCP framing -----------------------------------------------------------
    DWORD _ConnectSequence(SocketObject* pSocket, WORD wPort, ERR_INFO* pErr);
    DWORD _SendSequence(SocketObject* pSocket, const BYTE* pBuffer, DWORD dwLength, ERR_INFO* pErr);
    DWORD _RecvAppCtrlSequence(BOOL bPartial, BYTE* pBuffer, DWORD dwSize, ERR_INFO* pErr);
    DWORD _RecvScannerCtrlSequence(BOOL bPartial, BYTE* pHeader, DWORD dwHeaderSize,
                                   BYTE* pData, DWORD dwDataSize, ERR_INFO* pErr);
    DWORD _RequestSence(ERR_INFO* pErr);
    DWORD _GetMaintenanceNo(DWORD dwType, BYTE* pbyResult, ERR_INFO* pErr);
    DWORD _GetMaintenanceData(DWORD dwType, BYTE byValue, LPCSTR pszText, ERR_INFO* pErr);

    // --- reservation -----------------------------------------------------------
    void  _GetDate(DWORD* pdwDate, DWORD* pdwTime);
    void  _GetBias(LONG* plBias);

private:
    // Settings (host byte order).
    WORD   m_wScannerUdpPort;
    WORD   m_wScannerCtrlPort;
    WORD   m_wAppCtrlPort;
    WORD   m_wTriggerPort;
    WORD   m_wStandbyPort;
    WORD   m_wIfVersion;
    DWORD  m_dwClientKind;
    DWORD  m_dwKeyCode;

    // Log and trace.
    char   m_szLogPath[MAX_PATH];
    char   m_szLogBakPath[MAX_PATH];
    DWORD  m_dwLogLevel;
    DWORD  m_dwLogSize;
    char   m_szTracePath[MAX_PATH];
    DWORD  m_dwTraceLevel;
    // The trace lock comes before the log lock (a trace line is also logged);
    // the log lock is never held while tracing. The standby lock is a leaf.
    LockObject m_objLogLock;
    LockObject m_objTraceLock;
    LockObject m_objStandbyLock;

    // Sockets.
    SocketObject m_objSearchSocket;
    SocketObject m_objKeepAliveSocket;
    SocketObject m_objScannerCtrlSocket;
    SocketObject m_objAppCtrlSocket;
    SocketObject m_objTriggerSocket;
    SocketObject m_objStandbySocket;

    // Search.
    HANDLE         m_hSearchThread;
    volatile LONG  m_lSearchCancel;
    CArray<RSP_SEARCH, RSP_SEARCH> m_arySearchResult;
    DWORD          m_dwSearchKind;
    DWORD          m_dwSearchIp;        // network order; all ones = broadcast
    DWORD          m_dwSearchInterval;  // ms
    DWORD          m_dwSearchCount;
    DWORD          m_dwSearchWait;      // s
    CRITICAL_SECTION m_csSearchResult;  // appending vs copying out

    // Application-control request templates.
    BYTE   m_abReserveReq[128];
    BYTE   m_abReleaseReq[32];
    BYTE   m_abWifiStatusReq[32];
    BYTE   m_abWifiToolHeader[36];
    BYTE   m_abDeviceInfoReq[32];
    BYTE   m_abWifiModeReq[48];

    // Reservation.
    DWORD          m_dwScannerIp;       // network order
    NETWORK_INFO   m_HostNetwork;
    CArray<NETWORK_INFO, NETWORK_INFO> m_aryStandbyList;
    DWORD          m_dwSearchHandedOut;
    volatile LONG  m_lAlive;
    DWORD          m_dwKeepAliveInterval;  // s
    HANDLE         m_hKeepAliveThread;
    HANDLE         m_hTriggerThread;
    HANDLE         m_hStandbyThread;
    volatile LONG  m_lKeepAliveCancel;
    volatile LONG  m_lTriggerCancel;
    volatile LONG  m_lStandbyCancel;
    volatile LONG  m_lReserved;
    DWORD          m_dwWifiToolTimeOut;    // s
    DWORD          m_dwReadBlockSize;      // bytes
    DWORD          m_dwReplyTimeOut;       // s
    BYTE           m_byReadMode;
    BOOL           m_bLastReadDropped;

    // Scanner-control request templates: 64-byte header each; SetParams
    // keeps its SCANPARAM and StartJob its 8 data-out bytes behind it.
    BYTE   m_abInquiryReq[64];
    BYTE   m_abSetPreReadReq[64];
    BYTE   m_abSetParamsReq[64 + 32];
    BYTE   m_abSendTableReq[64];
    BYTE   m_abStartJobReq[64 + 8];
    BYTE   m_abEndJobReq[64];
    BYTE   m_abStartPaperReq[64];
    BYTE   m_abReadReq[64];
    BYTE   m_abGetImageInfoReq[64];
    BYTE   m_abCancelScanReq[2][64];       // [0] mode 0 (D8), [1] mode 1 (D7)
    BYTE   m_abGetConsumablesReq[64];
    BYTE   m_abResetConsumablesReq[64];
    BYTE   m_abGetHardwareStatusReq[64];
    BYTE   m_abRequestSenseReq[64];
    BYTE   m_abGetPowerInfoReq[64];
    BYTE   m_abSetPowerInfoReq[64];
    BYTE   m_abMaintenanceReq[64];
    BYTE   m_abGetScannerInfoReq[64];
    BYTE   m_abGetReserveModeReq[64];
    BYTE   m_abSetReserveModeReq[64];
    BYTE   m_abGetBatterySaveReq[64];
    BYTE   m_abSetBatterySaveReq[64];
    BYTE   m_abSenseData[18];

    // Listener results.
    volatile LONG64 m_llEventWord;
    volatile LONG64 m_llStandbyWord;

    // Trace ring.
    NETIF_TRACE_SLOT* m_pTraceRing;
    DWORD             m_dwTraceIndex;

    // Running flags of the four threads: set before a thread starts, cleared
    // by the thread just before it ends.
    volatile LONG  m_lSearchRunning;
    volatile LONG  m_lKeepAliveRunning;
    volatile LONG  m_lTriggerRunning;
    volatile LONG  m_lStandbyRunning;
    // Set together with the search and keep-alive cancel flags so that the
    // sleeps of those threads end at once.
    HANDLE         m_hSearchWakeEvent;
    HANDLE         m_hKeepAliveWakeEvent;

    // === TCP side: settings and helpers of the framing, the reservation
    // and the command set =====================================================
public:
    // The scramble key (16 printable ASCII characters) and addend shared
    // with the scanner; FALSE and no change for values the scramble cannot
    // use. The settings are never logged.
    BOOL  SetScrambleInfo(LPCSTR pszKey, int nAddend);

private:
    DWORD _RecvReply(SocketObject* pSocket, BOOL bPartial, DWORD dwWaitSec, DWORD dwExpected,
                     DWORD dwExtraMax, BYTE* pOut, ERR_INFO* pErr);
    void  _CloseScannerCtrl();
    DWORD _ScannerTransact(BYTE* pRequest, DWORD dwHeaderSend, const BYTE* pDataOut, DWORD dwDataOut,
                           BOOL bPartial, BYTE* pReplyHeader, BYTE* pDataIn, DWORD dwDataIn, ERR_INFO* pErr);
    DWORD _ScannerStatus(LPCSTR pszName, const BYTE* pReplyHeader, BOOL bAutoSense, ERR_INFO* pErr);
    DWORD _EndScannerCommand(DWORD dwResult);
    DWORD _ScannerCommand(LPCSTR pszName, BYTE* pRequest, DWORD dwHeaderSend, const BYTE* pDataOut,
                          DWORD dwDataOut, BYTE* pDataIn, DWORD dwDataIn, ERR_INFO* pErr);
    DWORD _CmdEnd(LPCSTR pszName, DWORD dwResult);
    DWORD _AppCtrlExchange(LPCSTR pszName, BYTE* pRequest, DWORD dwRequest, const BYTE* pData, DWORD dwData,
                           BOOL bPartial, BYTE* pReply, DWORD dwReply, ERR_INFO* pErr);
    DWORD _AppCtrlSend(BYTE* pRequest, DWORD dwRequest, const BYTE* pData, DWORD dwData, BOOL bPartial,
                       BYTE* pReply, DWORD dwReply, ERR_INFO* pErr);
    DWORD _AppCtrlStatus(LPCSTR pszName, const BYTE* pReply, ERR_INFO* pErr);
    DWORD _AppEnd(LPCSTR pszName, DWORD dwResult);
    DWORD _ReserveScanner(LPCSTR pszIpAddr, BYTE byKeepAliveInterval, DWORD dwPasswordMode,
                          LPCSTR pszPassword, const BYTE* pHostId, DWORD dwHostIdLength, ERR_INFO* pErr);
    DWORD _ReserveExchange(DWORD dwIp, BYTE byKeepAliveInterval, DWORD dwPasswordMode, LPCSTR pszPassword,
                           const BYTE* pHostId, ERR_INFO* pErr);

    TcpScrambleSetting m_Scramble;

    QorVtNetIF(const QorVtNetIF&) = delete;
    QorVtNetIF& operator=(const QorVtNetIF&) = delete;
};
