// Common library of the updater family (VeltranoUpdater, VtUSetting): logs,
// message boxes, strings, registry and INI access, version and number texts,
// system queries. WriteLog is exported by name; every other operation by the
// ordinal given beside it (VtUCommon.def). Only plain types cross the boundary.
//
// Choices of this library:
// - Logs: one file per program, "<program base name>.log" in
//   "<local application data>\Qor\Veltrano Online Update\Log\". Errors and
//   warnings are always written; information lines only while LogLevel in
//   section [INFO] of "VeltranoUpdater.ini" in the family folder is 3.
//   One call writes one whole line (UTF-8, CR LF); CR and LF inside the text
//   become blanks.
// - Family folder: the folder of VtUCommon.dll.
// - Language code: ISO 639-1 code of the user-interface language ("en", "ja").
// - OS version text: "major.minor" ("5.1", "6.1", "10.0").
// - Version display: "V%d.%dL%d" of the first three numbers (1.2.30.0 gives V1.2L30).
// - Size texts: whole megabytes (1048576 bytes) rounded up, capped at the bound.
// - Encoding: percent-encoding of the UTF-8 bytes; A-Z a-z 0-9 - _ . ~ stay.
// - Keyed cipher: a reversible shift of the printable ASCII characters by the
//   key's characters (Vigenere over 0x20..0x7E). It is obfuscation, not protection.
// - Device serial: value SerialNo of the updater's key.
// - Localised resources: "<program base name><LANGID as 4 hex digits>.dll" in the
//   family folder (for example VeltranoUpdater0411.dll); none when it is missing.
// - Help context of a message: the message id itself.
// - Registry reads (ordinal 1) use the native 64-bit view of HKEY_LOCAL_MACHINE;
//   VtURegReadStringInView reads the view its caller names.
#pragma once
#include <windows.h>

#ifdef VTUCMN_BUILD
#define VTUCMN_API __declspec(dllexport)
#else
#define VTUCMN_API __declspec(dllimport)
#endif

// The updater's registry key under HKEY_LOCAL_MACHINE and its settings file.
#define VTU_UPDATER_REGKEY   L"SOFTWARE\\Qor\\Veltrano Online Update"
#define VTU_SETTINGS_INI     L"VeltranoUpdater.ini"
#define VTU_LOGLEVEL_INFO    3

// Levels of WriteLog.
#define VTU_LOG_ERROR   1
#define VTU_LOG_WARNING 2
#define VTU_LOG_INFO    3

// Selectors of VtULoadString.
#define VTU_STRINGS_SETTING 1
#define VTU_STRINGS_UPDATER 2

#define VTU_REG_TEXT_CCH 260

// Ordinal 1: one registry text value. The caller fills the value name, the type
// (REG_SZ) and the size of szData in bytes (at most sizeof(szData) is used).
struct VTU_REG_VALUE
{
    LPCWSTR pszValueName;          // null or empty: the key's default value
    DWORD dwType;                  // REG_SZ
    WCHAR szData[VTU_REG_TEXT_CCH];
    DWORD cbData;
};

#ifdef __cplusplus
extern "C" {
#endif

// ---- By name ------------------------------------------------------------------------
// pszModule: empty tag; pszSource: source name (".\HttpDownload"); nCode 0, -1 or a
// system error; nLevel VTU_LOG_*; nReserved -1. Safe from any thread.
VTUCMN_API void WriteLog(LPCWSTR pszModule, LPCWSTR pszSource, int nLine, int nCode,
                         LPCWSTR pszText, int nLevel, int nReserved);

// Clock of the family (the seams can replace it): ticks, sleep and UTC now.
VTUCMN_API ULONGLONG VtUGetTickCount64();
VTUCMN_API void VtUSleep(DWORD dwMilliseconds);
VTUCMN_API void VtUGetUtcNow(SYSTEMTIME* pst);
// This program's log file path; FALSE when the buffer is too small.
VTUCMN_API BOOL VtUGetLogFilePath(LPWSTR pszOut, int cchOut);
// As ordinal 1, in the registry view samView (KEY_WOW64_32KEY or KEY_WOW64_64KEY).
VTUCMN_API LONG VtURegReadStringInView(VTU_REG_VALUE* pValue, HKEY hRoot, LPCWSTR pszSubKey, REGSAM samView);

// ---- By ordinal ----------------------------------------------------------------------
// 1: reads a REG_SZ value of hRoot\pszSubKey into pValue->szData, always terminated.
// ERROR_SUCCESS; ERROR_FILE_NOT_FOUND (2) when the key or value is missing;
// ERROR_MORE_DATA for a value of 260 characters or more; ERROR_INVALID_DATATYPE for
// another type. On every error szData is empty.
VTUCMN_API LONG VtURegReadString(VTU_REG_VALUE* pValue, HKEY hRoot, LPCWSTR pszSubKey);
// 4: the localised resource module of this program for the user-interface language,
// or null. The caller frees it with FreeLibrary. nReserved 0.
VTUCMN_API HMODULE VtULoadResourceModule(int nReserved);
// 5: a running process of that exe name (case-insensitive) in the caller's Windows
// session, never the caller itself, opened with PROCESS_TERMINATE | SYNCHRONIZE |
// PROCESS_QUERY_LIMITED_INFORMATION; null when none. The caller closes the handle.
VTUCMN_API HANDLE VtUFindProcess(LPCWSTR pszExeName);
// 6: the user-interface language.
VTUCMN_API LANGID VtUGetUILanguage();
// 7: TRUE when the path names an existing file (not a folder).
VTUCMN_API BOOL VtUFileExists(LPCWSTR pszPath);
// 9: message box. Caption and text are string ids of the calling program (its
// localised resource module when there is one). Every "%s" of the text is replaced,
// in order, by the next insert, literally; the inserts end with a null pointer
// (missing inserts count as empty). With a help callback the box has a Help button
// and carries dwContextHelpId. nReserved 0. Returns the pressed button.
VTUCMN_API int VtUMessageBox(HWND hOwner, UINT nCaptionId, UINT nTextId, UINT uType,
                             MSGBOXCALLBACK pfnHelp, DWORD dwContextHelpId, int nReserved, ...);
// 10: string nId of the settings program (VTU_STRINGS_SETTING) or of the updater
// (VTU_STRINGS_UPDATER) in the user-interface language. Returns its length (0: none).
VTUCMN_API int VtULoadString(int nSelector, LPWSTR pszOut, int cchOut, UINT nId);
// 11: size text of llSize bytes in whole megabytes rounded up, at most llBound;
// pszOut holds at least 32 characters; *pllValue (may be null) gets the same number.
VTUCMN_API void VtUGetSizeText(LONGLONG llSize, LPWSTR pszOut, LONGLONG llBound, int nReserved,
                               LONGLONG* pllValue);
// 12: display form "V%d.%dL%d" of a version text; empty for a text that is no valid
// version text. pszOut holds at least 64 characters. TRUE when a form was made.
VTUCMN_API BOOL VtUGetVersionDisplay(LPCWSTR pszVersion, LPWSTR pszOut);
// 14: ISO 639-1 code of the user-interface language; pszOut holds 16 characters.
VTUCMN_API BOOL VtUGetLanguageCode(LPWSTR pszOut);
// 15: TRUE for exactly four dot-separated groups of 1 to 9 ASCII digits.
VTUCMN_API BOOL VtUIsVersionText(LPCWSTR pszText);
// 16: "major.minor" of the running Windows; pszOut holds 32 characters.
VTUCMN_API BOOL VtUGetOSVersionText(LPWSTR pszOut);
// 17: the user-interface font of that face (the system's message-font height) and its
// bold emphasis form. The caller deletes both.
VTUCMN_API BOOL VtUCreateFonts(LPCWSTR pszFaceName, HFONT* phFontUI, HFONT* phFontEmphasis);
// 18: sets the font on every child window of hWnd (without redrawing them).
VTUCMN_API void VtUApplyFont(HWND hWnd, HFONT hFont);
// 19: INI text; pszOut holds 260 characters; empty when missing. Returns the length.
VTUCMN_API DWORD VtUIniReadString(LPCWSTR pszSection, LPCWSTR pszKey, LPCWSTR pszFile, LPWSTR pszOut);
// 20: INI integer; nDefault when missing.
VTUCMN_API int VtUIniReadInt(LPCWSTR pszSection, LPCWSTR pszKey, LPCWSTR pszFile, int nDefault);
// 21, 22: INI writes.
VTUCMN_API BOOL VtUIniWriteString(LPCWSTR pszSection, LPCWSTR pszKey, LPCWSTR pszValue, LPCWSTR pszFile);
VTUCMN_API BOOL VtUIniWriteInt(LPCWSTR pszSection, LPCWSTR pszKey, int nValue, LPCWSTR pszFile);
// 23: the family folder without a trailing backslash; pszOut holds 260 characters.
VTUCMN_API BOOL VtUGetFamilyFolder(LPWSTR pszOut);
// 24: deletes a file.
VTUCMN_API BOOL VtUDeleteFile(LPCWSTR pszPath);
// 25: help context of a message id.
VTUCMN_API DWORD VtUGetHelpContext(UINT nMessageId);
// 26: total size text of llMegabytes (a sum of the values of ordinal 11), at most
// llBound; pszOut holds at least 32 characters.
VTUCMN_API void VtUGetTotalSizeText(LONGLONG llMegabytes, LPWSTR pszOut, LONGLONG llBound, int nReserved);
// 27: brings a window (also of another process) to the front.
VTUCMN_API BOOL VtUBringToFront(HWND hWnd);
// 28: TRUE when the product installs into a folder of its own, so that an empty
// installation folder is an error: every product but the manuals packages.
VTUCMN_API BOOL VtUIsFolderProduct(LPCWSTR pszTitle);
// 29: TRUE for 1 to 18 ASCII digits, nothing else.
VTUCMN_API BOOL VtUIsNumberText(LPCWSTR pszText);
// 30: help file path: the value itself when it is an absolute path, else the family
// folder, a backslash and the value; pszOut holds 260 characters. FALSE (and empty)
// for an empty value or a path of 260 characters or more.
VTUCMN_API BOOL VtUGetHelpFilePath(LPCWSTR pszFolder, LPCWSTR pszValue, LPWSTR pszOut);
// 32: keyed cipher (see above) of the first nKeyLength characters of the key;
// pszOut holds 260 characters (longer inputs are cut at 259).
VTUCMN_API BOOL VtUCipher(LPCWSTR pszInput, LPWSTR pszOutput, LPCWSTR pszKey, int nKeyLength);
// 37: MAC address of the first Ethernet adapter as 12 upper-case hex digits;
// pszOut holds 32 characters. FALSE (and empty) when there is none.
VTUCMN_API BOOL VtUGetMacAddressText(LPWSTR pszOut);
// 38: percent-encoding of the UTF-8 form; pszOut holds 9 characters per input
// character plus one.
VTUCMN_API BOOL VtUEncodeText(LPCWSTR pszInput, LPWSTR pszOut);
// 39: device serial (value SerialNo of the updater's key); pszOut holds 260
// characters. FALSE (and empty) when there is none.
VTUCMN_API BOOL VtUGetDeviceSerial(LPWSTR pszOut);

#ifdef __cplusplus
}
#endif
