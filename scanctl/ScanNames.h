// Names of the page files of a running scan: the base name from the user's
// naming rule, the time stamp, the extension, and the check that a name the
// user typed can become a file or folder name.
#pragma once
#include <windows.h>
#include "framework/CString.h"

// "yyyyMMddHHmmss" of a local time.
CString ScanTimeStampText(const SYSTEMTIME& st);

// The base name of a page: the name typed by the user, or the local time in
// the naming pattern (0 "yyyy年MM月dd日HH時mm分ss秒", 1 "yyyy-MM-dd-HH-mm-ss",
// any other "yyyyMMddHHmmss").
CString ScanBaseName(BOOL bDirectName, LPCWSTR pszName, int nPattern, const SYSTEMTIME& st);

// ".tiff" for a black-and-white page of a PDF scan, else ".jpg".
LPCWSTR ScanPageExtension(BOOL bPdf, BOOL bBlackAndWhite);

// TRUE when pszName can be used as one file or folder name: not empty, no
// character below 0x20 and none of \ / : * ? " < > |, not "." or "..", no
// trailing dot or blank, and not a reserved device name (CON, PRN, AUX,
// NUL, COM1-COM9, LPT1-LPT9, also with an extension).
BOOL ScanIsValidName(LPCWSTR pszName);

// "NELO" + the time stamp: the folder of a PDF scan's pages.
CString ScanPdfFolderName(const SYSTEMTIME& st);
