// Common library of the main program's family: logs, message boxes, help,
// system queries, file and disk checks, conversions, size and date texts.
#pragma once
#include <windows.h>
#include "framework/CString.h"

#ifdef QORCMN_BUILD
#define QORCMN_API __declspec(dllexport)
#else
#define QORCMN_API __declspec(dllimport)
#endif

// The main program's registry key (under HKEY_LOCAL_MACHINE) and its log-level value.
#define CMN_APP_REGKEY      L"SOFTWARE\\Qor\\Veltrano Connect Application"
#define CMN_LOGLEVEL_VALUE  L"LogLevel"
#define CMN_LOGLEVEL_NORMAL   1   // errors and warnings
#define CMN_LOGLEVEL_DETAILED 3   // and every information line
// The maker's and the product's folder under the user's application-data folders.
#define CMN_PRODUCT_FOLDER  L"Qor\\Veltrano Connect Application"
// A drive with this many free megabytes or fewer counts as full.
#define DISK_FREE_SPACE_100 100.0

#ifdef __cplusplus
extern "C" {
#endif

// ---- Log writers -----------------------------------------------------------
// One line each, for example
//   CmnWriteInfoLog(L".\\DlgConnect", __LINE__, L"Start:CDlgConnect::OnInitDialog");
//   CmnWriteErrorLog(L".\\QorNeloApp", __LINE__, GetLastError(), L"Error:CQorNeloApp::InitInstance m_bCoInit = FALSE");
// nCode is -1, 0 or a system error code. Information lines are written only at the
// detailed log level; error and warning lines always.
QORCMN_API void CmnWriteInfoLog(LPCWSTR pszSource, int nLine, LPCWSTR pszText);
QORCMN_API void CmnWriteErrorLog(LPCWSTR pszSource, int nLine, int nCode, LPCWSTR pszText);
QORCMN_API void CmnWriteWarnLog(LPCWSTR pszSource, int nLine, int nCode, LPCWSTR pszText);
// The log level in force (CMN_LOGLEVEL_NORMAL or CMN_LOGLEVEL_DETAILED).
QORCMN_API int CmnGetLogLevel();
// Folder of the log files (with a trailing backslash) and this program's log file.
QORCMN_API BOOL CmnGetLogFolder(LPWSTR pszOut, int cchOut);
QORCMN_API BOOL CmnGetLogFilePath(LPWSTR pszOut, int cchOut);

// ---- Message boxes and help --------------------------------------------------
// Shows string nStringId of the calling program's string table, every "%s" replaced
// by pszInsert. With bHelp the box has a Help button; F1 and Help reach the owner as WM_HELP.
// Returns the pressed button (IDOK, IDYES ...).
QORCMN_API int CmnMessageBox(HWND hOwner, UINT uType, UINT nStringId, LPCWSTR pszInsert, BOOL bHelp);
// The same without an owner from the caller (the thread's active window carries the box);
// the caption is the program's application title.
QORCMN_API int CmnMessageBoxEx(UINT uType, UINT nStringId, LPCWSTR pszInsert, BOOL bHelp);
// The box of CmnMessageBox with string nLineId as a line of its own below the
// text, every "%s" of that string replaced by pszLineInsert.
QORCMN_API int CmnMessageBoxWithLine(HWND hOwner, UINT uType, UINT nStringId, LPCWSTR pszInsert, UINT nLineId,
                                     LPCWSTR pszLineInsert, BOOL bHelp);
// Module whose string table the boxes use (the program itself until set).
QORCMN_API void CmnSetResourceModule(HMODULE hModule);
// The help topic in force for the next box, as the dialog base sets it ("MSGBOX" or "DIALOG").
QORCMN_API void CmnSetHelpTopic(LPCWSTR pszTopic, LPCWSTR pszKind);
// Opens the program's HTML help at a topic. nKind: 0 screen topic, 1 message topic.
QORCMN_API HWND CmnVTHtmlHelp(LPCWSTR pszTopic, int nReserved, int nKind);

// ---- System queries --------------------------------------------------------
// Windows version code: 5 XP and older, 6 Vista, 7 Windows 7, 8 Windows 8,
// 9 Windows 8.1, 10 Windows 10 and later. TRUE on success.
QORCMN_API BOOL CmnGetWinVer(int* pnVersion);
QORCMN_API LANGID CmnGetLanguageID();
QORCMN_API BOOL CmnIs64BitWindows();
// FALSE when no network adapter is up with an IPv4 address.
QORCMN_API BOOL CmnIsNetworkAlive();
// dwIpAddress in network byte order (first octet in the lowest byte) as dotted text
// into pszOut (260 bytes). Returns pszOut.
QORCMN_API char* CmnIpToString(DWORD dwIpAddress, char* pszOut);

// ---- Files, folders, disks -------------------------------------------------
QORCMN_API BOOL CmnIsFileExists(LPCWSTR pszPath);
QORCMN_API BOOL CmnIsFolderExists(LPCWSTR pszPath);
QORCMN_API BOOL CmnCanFileRead(LPCWSTR pszPath);
QORCMN_API BOOL CmnCanFileWrite(LPCWSTR pszPath);
// TRUE when a file can be created, written, read back and removed in the folder.
QORCMN_API BOOL CmnIsSaveFolderRW(LPCWSTR pszFolder);
// Creates the folder (and its parents) when missing; non-zero when it exists afterwards.
QORCMN_API int CmnCheckSaveFolder(LPCWSTR pszFolder);
// Free megabytes available to the user on the drive of pszPath; 0.0 when unknown.
// DISK_FREE_SPACE_100 or less counts as full.
QORCMN_API double CmnGetDiskFreeSpace(LPCWSTR pszPath);

// ---- Size and date texts -----------------------------------------------------
// Size display text of a byte count ("0 KB", "12 KB", "3.4 MB", "1.25 GB") into pszOut
// (at least 64 characters). Returns pszOut.
QORCMN_API LPWSTR CmnGetSelectFileSize(LPWSTR pszOut, LONGLONG llSize);
// Date-and-time display text ("2024/01/02 03:04") into pszOut (520 characters). Returns pszOut.
QORCMN_API LPWSTR CmnFormatDateTime(const SYSTEMTIME* pstLocal, LPWSTR pszOut);
// Path of the picture shown for pages that cannot be shown (MAX_PATH characters).
QORCMN_API BOOL CmnGetDefaultPicPath(LPWSTR pszOut);

// ---- Text conversions --------------------------------------------------------
// pszText in the system's ANSI code page, "?" for characters it lacks, zero-terminated.
// With pszBuffer the text goes there (cbBuffer bytes, cut at a character boundary) and
// pszBuffer is returned; without, a new array is returned that the caller frees with delete[].
QORCMN_API char* CmnCStringToChar(LPCWSTR pszText, char* pszBuffer = nullptr, int cbBuffer = MAX_PATH);
// Non-zero when pszText holds one of the characters of pszChars.
QORCMN_API int CmnFindOneOfChars(LPCWSTR pszText, LPCWSTR pszChars);
// Index of the last occurrence of ch in pszText, -1 when none.
QORCMN_API int CmnReverseFindChar(LPCWSTR pszText, wchar_t ch);
// ANSI text -> new UTF-8 array (caller frees with delete[]).
QORCMN_API char* UnicodeToUTF8(const char* pszAnsi);
// Text of code page nFromCodePage (65001 UTF-8) -> text of code page nToCodePage (0 ANSI),
// "?" for characters the target lacks. The result is kept by the library for the calling
// thread until its next call.
QORCMN_API char* UTF8Convert(const char* pszText, int nFromCodePage, int nToCodePage);

// ---- Clock (tests can replace it, see CmnSeams.h) ---------------------------
QORCMN_API DWORD CmnGetTickCount();
QORCMN_API ULONGLONG CmnGetTickCount64();
QORCMN_API void CmnGetLocalTime(SYSTEMTIME* pst);
QORCMN_API void CmnSleep(DWORD dwMilliseconds);

#ifdef __cplusplus
}
#endif
