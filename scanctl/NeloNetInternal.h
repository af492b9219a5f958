// Internal interface of the scanner control library: the process-wide state,
// the settings of QorVtCtlNet.ini, the log writers and the translations of
// network-interface results and sense data into the library's result codes.
// Used by every unit of the library (the exports and the scan service).
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <string>

#include "net/QorVtNetIF.h"
#include "scanctl/QorNeloNet.h"

// Source names of the log lines.
#define NELONET_LOG_SOURCE      L".\\QorNeloNet"
#define NELONET_SCAN_LOG_SOURCE L".\\QorNeloNetScan"

// Length of the model text the library keeps for the created device.
#define NELONET_MODEL_CHARS     19
// The mobile model's text and the number of characters compared.
#define NELONET_MOBILE_MODEL    L"Veltrano Ro310"
#define NELONET_MOBILE_MODEL_CHARS 14

// Settings of QorVtCtlNet.ini, section "Common" (defaults where no file or
// key is; values outside a key's range keep the default).
struct NeloNetSettings
{
    BOOL  bKeepImage;               // KeepImage                0/1     0
    WORD  wPcTriggerPort;           // PcTriggerPort            1..65535 55275 (a port retry moves it on)
    BYTE  byKeepAliveInterval;      // KeepAliveInterval        1..255  30
    BYTE  byCompressionType;        // CompressionType          0..255  129
    BYTE  byJpegQualityAuto;        // JpegQualityAuto          0..255  0
    BYTE  byJpegQuality150;         // JpegQuality150           0..255  5
    BYTE  byJpegQuality200;         // JpegQuality200           0..255  5
    BYTE  byJpegQuality300;         // JpegQuality300           0..255  0
    BYTE  byJpegQuality600;         // JpegQuality600           0..255  10
    DWORD dwReadDataSize;           // ReadDataSize (KB)        1..     3072
    DWORD dwAlternateReadDataSize;  // AlternateReadDataSize    0..     128
    DWORD dwReadTimeOut;            // ReadTimeOut (s)          1..     30
    BOOL  bForceAlternateRead;      // ForceAlternateRead       0/1     0
    char  szScrambleKey[17];        // ReservationKey           16 printable characters, QOR_SCRAMBLE_KEY
    int   nScrambleAddend;          // ReservationAddend        QOR_SCRAMBLE_ADDEND
};

// The library's process-wide state. The calls run on their callers' threads
// without a lock (see QorNeloNet.h).
struct NeloNetState
{
    // Start-up (first export call): socket layer, own address, settings.
    BOOL            bStarted;
    HRESULT         hrStartup;          // 0, or why the library refuses to initialise
    HMODULE         hModule;            // the library's own module (its string table)
    char            szModuleDir[MAX_PATH];
    char            szLogPath[MAX_PATH];
    char            szTracePath[MAX_PATH];
    char            szIniPath[MAX_PATH];
    DWORD           dwLogLevel;         // 3
    DWORD           dwOwnIp;            // network byte order; 0 when unknown

    BOOL            bInitialized;
    BOOL            bDevice;
    BOOL            bReserved;          // reserved, identity not yet read (inside create)
    QorVtNetIF*     pNetIF;
    HANDLE          hHeap;

    DEVINFO_EX*     pDevList;           // the list last handed out
    char            szHostId[17];       // of the last search
    DWORD           adwHandedOut[NETIF_MAX_SEARCH_SCANNERS]; // addresses handed out by this search
    int             nHandedOut;

    WCHAR           szModel[NELONET_MODEL_CHARS + 1];   // model text of the created device
    BYTE            abInquiry[96];      // standard inquiry data (page 0)
    BYTE            abVendorInquiry[112]; // vendor inquiry data (page 0xF0)

    volatile LONG   lStickyState;       // last terminal state; 1 none
    volatile LONG   lDisconnectLogged;  // "Disconnect." written for the current loss
    HRESULT         hrErrorCategory;    // category of a sense without a code of its own
    DWORD           dwLastSenseCode;    // sense key * 0x10000 + ASC/ASCQ

    NeloNetSettings settings;
};

extern NeloNetState g_NeloNet;

// The built-in settings.
void NeloNetDefaultSettings(NeloNetSettings* pSettings);
// Reads QorVtCtlNet.ini into *pSettings (keys that are missing or out of
// range keep what *pSettings holds).
void GetIniFileValue(LPCSTR pszIniPath, NeloNetSettings* pSettings);

// The library's start-up work, done once at the first export call; 0 or
// the code that refuses initialisation.
HRESULT NeloNetStartup();
// The library's own module (string resources).
HMODULE NeloNetModule();
// TRUE when the created device is the mobile model.
BOOL NeloNetIsMobileModel();

// State code of a search reply (QNN_DEVSTATE_*), from its interface
// version, mode and holder.
DWORD NeloDeviceState(const RSP_SEARCH& rsp);

// ---- Result-code translations -------------------------------------------------
// Network-interface result (non-zero) -> library result code; logs pErr.
HRESULT ConvertErrorCode(DWORD dwResult, const ERR_INFO* pErr);
// Cached sense data of the device -> library result code. pdwEOM, pdwILI
// optional.
HRESULT GetScannerError(DWORD* pdwEOM, DWORD* pdwILI);
// Status of a refused reserve request -> library result code; logs pErr.
HRESULT ConvertDatailErrorCode(const ERR_INFO* pErr);
// The translation of 18 sense bytes alone (no scanner): result, and the
// category it notes (0 when none). Used by GetScannerError.
HRESULT NeloTranslateSense(const BYTE* pSense, HRESULT* phrCategory);

// ---- Log -----------------------------------------------------------------------
// "Begin <name>()" / "Exit  <name>()" information lines.
void NeloLogBegin(LPCWSTR pszSource, int nLine, LPCSTR pszFunction);
void NeloLogExit(LPCWSTR pszSource, int nLine, LPCSTR pszFunction);
// printf-style ANSI formats; nCode as the common writers take it.
void NeloLogInfo(LPCWSTR pszSource, int nLine, LPCSTR pszFormat, ...);
void NeloLogWarn(LPCWSTR pszSource, int nLine, int nCode, LPCSTR pszFormat, ...);
void NeloLogError(LPCWSTR pszSource, int nLine, int nCode, LPCSTR pszFormat, ...);

// ---- Text helpers ------------------------------------------------------------
std::wstring NeloAnsiToWide(const char* pszText, int cbText = -1);
std::string  NeloWideToAnsi(const wchar_t* pszText, int cchText = -1);
// Formatting into an ANSI string; throws std::runtime_error when the format fails.
std::string  NeloFormatA(const char* pszFormat, ...);
// IPv4 address in network byte order as "%d.%d.%d.%d" (bytes in memory order).
std::string  NeloIpToText(DWORD dwIp);
