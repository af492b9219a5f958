// Scan parameters of the set-parameters command (see ScanParams.h).
#include "scanctl/ScanParams.h"

#include <stdio.h>
#include <string.h>

#include "common/QorNeloCommon.h"

namespace {

// Turns the 32-bit fields of a scan settings record into the byte blocks of the set-parameters
// command. ScanBuildParams reads the fields, gets the page size from ScanGetPaperSize1200 and
// fills the output; ScanDumpParams then writes the finished blocks to the log. An unknown paper
// size or quality does not stop the build: a default is put in, the error is logged and a flag is
// set in the output for the caller to look at. The remaining functions are small helpers around a
// scan, and none of them keeps state between calls.
const wchar_t kLogSource[] = L".\\QorNeloNetScan";

// Sizes are in 1/1200 inch. The widths in the table are multiples of 16: Letter, 8.5 inches, would
// be 10200 and stands as 10208.
struct PaperSize {
    int nCode;
    DWORD dwWidth;
    DWORD dwLength;
};

// Both models; the business card, 0x8001 and the limits differ by model.
const PaperSize kPaperSizes[] = {
    {1, 9936, 14032},    // A4
    {2, 8608, 12144},    // B5
    {3, 10208, 13200},   // Letter
    {4, 10208, 16800},   // Legal
    {5, 6992, 9920},     // A5
    {7, 6048, 8600},     // B6
    {13, 4960, 6992},    // A6
    {52, 4736, 6992},    // postcard
    {28673, 10448, 14032},
};

const DWORD kDesktopMaxWidth = 10448, kDesktopMaxLength = 17828;
const DWORD kMobileMaxWidth = 10368, kMobileMaxLength = 42307;

// Writes the high byte first and drops anything above 16 bits; 300 (0x012C) becomes 01 2C.
void PutBE16(BYTE* p, DWORD v)
{
    p[0] = (BYTE)(v >> 8);
    p[1] = (BYTE)v;
}

void PutBE32(BYTE* p, DWORD v)
{
    p[0] = (BYTE)(v >> 24);
    p[1] = (BYTE)(v >> 16);
    p[2] = (BYTE)(v >> 8);
    p[3] = (BYTE)v;
}

// Reads back what PutBE16 and PutBE32 wrote, for the log; n may be at most 4.
DWORD GetBE(const BYTE* p, int n)
{
    DWORD v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

void Info(LPCWSTR pszFormat, ...)
{
    wchar_t text[256];
    va_list args;
    va_start(args, pszFormat);
    _vsnwprintf(text, 255, pszFormat, args);
    // _vsnwprintf writes no closing zero when the text fills all 255 characters, so it is set
    // here.
    text[255] = L'\0';
    va_end(args);
    CmnWriteInfoLog(kLogSource, __LINE__, text);
}

}  // namespace

// Applies to the automatic paper size only. The inquiry data must reach at least byte 108, and
// both bits of the mask must be set: 0x10 alone gives FALSE.
BOOL ScanIsLongPaperAvailable(const BYTE* pVendorInquiry112, int nPaperSize)
{
    if (!pVendorInquiry112 || nPaperSize != SCAN_PAPER_AUTO)
        return FALSE;
    return (pVendorInquiry112[108] & 0x18) == 0x18;
}

BOOL ScanGetPaperSize1200(int nPaperSize, BOOL bMobile, BOOL bLongPaper, DWORD* pdwWidth, DWORD* pdwLength)
{
    BOOL bKnown = TRUE;
    // A4 is the fallback: an unknown code returns FALSE, yet both sizes are still written and
    // usable.
    DWORD w = 9936, l = 14032;
    if (nPaperSize == SCAN_PAPER_BUSINESS_CARD) {
        w = bMobile ? 10368 : 10448;
        l = 4724;
    } else if (nPaperSize == SCAN_PAPER_AUTO) {
        if (bMobile) {
            w = 10368;
            l = bLongPaper ? 42307 : 17828;
        } else {
            w = 10448;
            l = 17828;
        }
    } else {
        bKnown = FALSE;
        for (const PaperSize& p : kPaperSizes)
            if (p.nCode == nPaperSize) {
                w = p.dwWidth;
                l = p.dwLength;
                bKnown = TRUE;
                break;
            }
        if (!bKnown)
            CmnWriteErrorLog(kLogSource, __LINE__, -1, L"invalid paper size.");
    }
    // The table is shared by both models, so its sizes are cut to the model's limits here. Code
    // 28673 is 10448 wide, for instance, and becomes 10368 on the mobile model.
    DWORD maxW = bMobile ? kMobileMaxWidth : kDesktopMaxWidth;
    DWORD maxL = bMobile ? kMobileMaxLength : kDesktopMaxLength;
    *pdwWidth = w < maxW ? w : maxW;
    *pdwLength = l < maxL ? l : maxL;
    return bKnown;
}

void ScanBuildParams(const DWORD* pFields, const ScanModelInfo& model, ScanParamBlocks* pOut)
{
    // Bytes not set below are sent as zero, and both error flags start as FALSE.
    memset(pOut, 0, sizeof(*pOut));
    const int nColor = ScanRecordValue(pFields, SCANREC_COLOR_MODE);
    const int nPaper = ScanRecordValue(pFields, SCANREC_PAPER_SIZE);
    const BOOL bOneSide = ScanRecordValue(pFields, SCANREC_ONE_SIDE) == 1;
    const BOOL bMultiFeed = ScanRecordValue(pFields, SCANREC_MULTIFEED) == 1;
    const BOOL bBlank = ScanRecordValue(pFields, SCANREC_BLANK_REMOVAL) == 1;
    const BOOL bBleed = ScanRecordValue(pFields, SCANREC_BLEED_THROUGH) == 1;
    const int nXRes = ScanRecordValue(pFields, SCANREC_X_RESOLUTION);
    const int nYRes = ScanRecordValue(pFields, SCANREC_Y_RESOLUTION);
    const BOOL bBW = nColor == SCAN_COLOR_BW;

    // Byte i of this block is logged by ScanDumpParams under label i, so the two must be changed
    // together.
    BYTE* sp = pOut->abScanParam;
    sp[1] = bOneSide ? 1 : 3;
    sp[2] = nPaper == SCAN_PAPER_AUTO ? 1 : 0;
    sp[3] = nPaper == SCAN_PAPER_AUTO ? 1 : nPaper == SCAN_PAPER_BUSINESS_CARD ? 2 : 0;
    // The mobile model ignores the multifeed setting, here and in byte 6.
    sp[4] = model.bMobile ? 0x80 : (bMultiFeed ? 0xD0 : 0x80);
    sp[5] = nPaper == SCAN_PAPER_AUTO ? 1 : 0;
    if (model.bMobile)
        sp[6] = model.bMobileContinuous ? 0xC1 : 0x80;
    else
        sp[6] = bMultiFeed ? 0xC1 : 0xC0;
    sp[7] = nColor == SCAN_COLOR_AUTO ? 0xC1 : 0x80;
    sp[8] = bBlank ? 0xE0 : 0x80;
    sp[9] = 0xC8;
    // A resolution of 0 in the record means automatic.
    sp[10] = nXRes != 0 ? 0x80 : 0xA0;
    sp[11] = bBleed ? 0xC0 : 0x80;
    sp[12] = 0x80;
    sp[15] = (model.bMobile && model.bLongPaper) ? 0x81 : 0;
    // 0x30 is 48, the length of one window; it must match the step used for the second window and
    // in ScanDumpParams.
    sp[31] = 0x30;

    DWORD dwWidth = 0, dwLength = 0;
    pOut->bInvalidPaperSize = !ScanGetPaperSize1200(nPaper, model.bMobile, model.bLongPaper, &dwWidth, &dwLength);

    BYTE* w = pOut->abWindows;
    w[0] = 0;
    w[1] = bBW ? 0x40 : 0x10;
    PutBE16(w + 2, (DWORD)nXRes & 0xFFFF);
    PutBE16(w + 4, (DWORD)nYRes & 0xFFFF);
    w[6] = (nColor == SCAN_COLOR_AUTO || nColor == SCAN_COLOR_COLOR) ? 5 : nColor == SCAN_COLOR_GRAY ? 2 : 0;
    w[7] = bBW ? 3 : 0x82;
    if (!bBW) {
        const int nLevel = ScanRecordValue(pFields, SCANREC_COMPRESSION);
        if (nLevel >= 1 && nLevel <= 5) {
            // Level 1 gives 13 and level 5 gives 9, so level 3 becomes 11. A level out of range is
            // treated like level 1 and flagged. For black and white the level is not read and the
            // byte stays 0.
            w[8] = (BYTE)(14 - nLevel);
        } else {
            wchar_t text[64];
            swprintf(text, 64, L"Invalid Jquality value. %d.", nLevel);
            CmnWriteErrorLog(kLogSource, __LINE__, -1, text);
            pOut->bInvalidQuality = TRUE;
            w[8] = 13;
        }
    }
    PutBE32(w + 10, dwWidth);
    PutBE32(w + 14, dwLength);
    w[18] = 4;
    w[22] = 1;
    w[23] = 1;
    w[24] = 1;
    w[25] = bBW ? 1 : 0;
    w[28] = bBW ? (BYTE)ScanRecordValue(pFields, SCANREC_BW_DENSITY) : 0;

    if (nColor == SCAN_COLOR_AUTO) {
        // Automatic colour needs two windows. The second is copied after the first is complete,
        // then gets its own ID and the grey composition 2 in place of colour 5, so a field set
        // after this copy would be missing from it.
        memcpy(w + 48, w, 48);
        w[48] = 1;
        w[48 + 6] = 2;
        // The total is 32 bytes of scan parameters plus the windows: 32 + 96 = 0x80 here, 32 + 48
        // = 0x50 with one window.
        pOut->dwTotal = 0x80;
        pOut->dwWindowsLength = 96;
    } else {
        pOut->dwTotal = 0x50;
        pOut->dwWindowsLength = 48;
    }
}

// Reads the blocks as they will be sent, so it belongs after ScanBuildParams.
void ScanDumpParams(const ScanParamBlocks& blocks)
{
    static const wchar_t* const kParamLabels[17] = {
        nullptr, L"Paper Handling", L"Over ScanMode", L"Autmatic Length Detection", L"Multifeed Detection",
        L"Automatic Size Detection", L"Asynchronus Read", L"Auto Color Detection", L"Blank Page Detection",
        L"Carrier Sheet Detection", L"Mode Change By Paper Length", L"Bleed Through Reduction",
        L"Gamma Of Bleed Through Reduction", L"Transfer Mode", L"Color Shirt", L"Dual Scan", L"Image Rotation"};
    Info(L"--- SCANPARAM ---");
    for (int i = 1; i <= 16; ++i)
        Info(L"%ls = 0x%02x", kParamLabels[i], blocks.abScanParam[i]);
    Info(L"Window Descriptor Block Length = 0x%02x", blocks.abScanParam[31]);

    struct Field { int nOffset; int nWidth; const wchar_t* pszLabel; };
    static const Field kWindow[] = {
        {0, 1, L"Window ID"}, {1, 1, L"Data Format"}, {2, 2, L"X Resolution"}, {4, 2, L"Y Resolution"},
        {6, 1, L"Image Composition"}, {7, 1, L"Compression Type"}, {8, 1, L"Jpeg Quality"},
        {10, 4, L"Width"}, {14, 4, L"Length"}, {18, 1, L"Gamma"}, {19, 1, L"Brightness"},
        {20, 1, L"Contrast"}, {21, 1, L"Shadow"}, {22, 1, L"Highlight"}, {23, 1, L"Unsharp Mask"},
        {24, 1, L"sRGB"}, {25, 1, L"Double Resolution"}, {26, 1, L"Threshold"}, {27, 1, L"Auto Binary Mode"},
        {28, 1, L"Binary Density"}};
    // Runs once for a fixed colour mode and twice for automatic colour, following dwWindowsLength.
    for (DWORD off = 0; off < blocks.dwWindowsLength; off += 48) {
        Info(L"--- WNDDATA ---");
        const BYTE* w = blocks.abWindows + off;
        for (const Field& f : kWindow) {
            DWORD v = GetBE(w + f.nOffset, f.nWidth);
            if (f.nWidth == 1)
                Info(L"%ls = 0x%02x", f.pszLabel, v);
            else if (f.nWidth == 2)
                Info(L"%ls = 0x%04x", f.pszLabel, v);
            else
                Info(L"%ls = 0x%08x", f.pszLabel, v);
        }
    }
}

// The caller provides 266 bytes: a header of 10 and a table of 256. A shorter table is filled up
// with zeros, a longer one is cut, and a null one leaves the header with an all-zero table.
void ScanBuildTableBlock(const BYTE* pTable, DWORD dwTableLength, BYTE* pBlock266)
{
    memset(pBlock266, 0, 266);
    pBlock266[2] = 0x10;
    pBlock266[4] = 1;
    pBlock266[6] = 1;
    if (pTable)
        memcpy(pBlock266 + 10, pTable, dwTableLength < 256 ? dwTableLength : 256);
}

LPCWSTR ScanGammaFileName(int nColorMode)
{
    return nColorMode == SCAN_COLOR_BW ? L"RBT230.gmm" : L"RBT200.gmm";
}

// Landing exactly on the limit is still allowed: with 90 before and a limit of 100, a page of 10
// gives FALSE and one of 11 TRUE. The sum is formed in 64 bits, so a total above 4 GB does not
// wrap.
BOOL ScanSizeLimitReached(ULONGLONG ullTotalBefore, DWORD dwCurrentPage, ULONGLONG ullLimit)
{
    return ullTotalBefore + dwCurrentPage > ullLimit;
}
