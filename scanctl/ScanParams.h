// Scan parameters: the scan record's settings turned into the SCANPARAM
// block and the window descriptors of the set-parameters command, the paper
// sizes per model, and the tone-table block of the bleed-through reduction.
// Pure code: no scanner, no state.
#pragma once
#include <windows.h>

// Field numbers (from 1) of the 38 32-bit fields of a ScanSettingsRecord.
enum ScanRecordField {
    SCANREC_CONTINUOUS = 5,
    SCANREC_COLOR_MODE = 19,      // 0 automatic, 1 colour, 2 grey, 3 black and white
    SCANREC_X_RESOLUTION = 20,    // 0 automatic, or dots per inch
    SCANREC_Y_RESOLUTION = 21,
    SCANREC_PAPER_SIZE = 23,
    SCANREC_COMPRESSION = 24,     // 1 to 5
    SCANREC_FILE_FORMAT = 25,
    SCANREC_BW_DENSITY = 26,      // 1 to 11
    SCANREC_ONE_SIDE = 28,
    SCANREC_BLANK_REMOVAL = 29,
    SCANREC_MULTIFEED = 30,
    SCANREC_BLEED_THROUGH = 37,
    SCANREC_FIELDS = 38
};

#define SCAN_COLOR_AUTO   0
#define SCAN_COLOR_COLOR  1
#define SCAN_COLOR_GRAY   2
#define SCAN_COLOR_BW     3

#define SCAN_PAPER_AUTO          32769   // 0x8001
#define SCAN_PAPER_BUSINESS_CARD 53

// Reads field n (from 1) of a record given as its 38 fields.
inline int ScanRecordValue(const DWORD* pFields, int nField)
{
    return (int)pFields[nField - 1];
}

// What the parameters depend on besides the record.
struct ScanModelInfo {
    BOOL bMobile;             // the model text is "Veltrano Ro310"
    BOOL bLongPaper;          // IsLongPaperAvailable
    BOOL bMobileContinuous;   // the mobile continuous-scanning setting of the settings copy
};

// The blocks of one set-parameters command.
struct ScanParamBlocks {
    BYTE  abScanParam[32];
    BYTE  abWindows[2 * 48];
    DWORD dwTotal;            // 0x50 one window, 0x80 two
    DWORD dwWindowsLength;    // 48 or 96
    BOOL  bInvalidPaperSize;  // the paper code was not known (A4 was taken)
    BOOL  bInvalidQuality;    // the compression level was not 1 to 5 (13 was taken)
};

// Long paper: bits 0x08 and 0x10 of byte 108 of the vendor inquiry data
// both set, and the paper size automatic.
BOOL ScanIsLongPaperAvailable(const BYTE* pVendorInquiry112, int nPaperSize);

// Paper width and length in 1/1200 inch for a paper code, already limited
// to the model's largest; FALSE for an unknown code (A4 then).
BOOL ScanGetPaperSize1200(int nPaperSize, BOOL bMobile, BOOL bLongPaper, DWORD* pdwWidth, DWORD* pdwLength);

// Builds SCANPARAM and the windows from the 38 record fields.
void ScanBuildParams(const DWORD* pFields, const ScanModelInfo& model, ScanParamBlocks* pOut);

// Logs both blocks byte by byte under their labels.
void ScanDumpParams(const ScanParamBlocks& blocks);

// The 266-byte table block of SendTable around the first 256 bytes of a
// tone table (a shorter table leaves the rest 0).
void ScanBuildTableBlock(const BYTE* pTable, DWORD dwTableLength, BYTE* pBlock266);

// The tone-table file for a colour mode: "RBT230.gmm" for black and white,
// else "RBT200.gmm".
LPCWSTR ScanGammaFileName(int nColorMode);

// TRUE when the page being saved would take the pages of the scan past the
// limit of the PDF file they become.
BOOL ScanSizeLimitReached(ULONGLONG ullTotalBefore, DWORD dwCurrentPage, ULONGLONG ullLimit);
