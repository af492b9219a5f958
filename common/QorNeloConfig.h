// Configuration library of the main program's family: the settings record and its manager.
#pragma once
#include <windows.h>

#ifdef QORCFG_BUILD
#define QORCFG_API __declspec(dllexport)
#else
#define QORCFG_API __declspec(dllimport)
#endif

// File formats, scanner types and sort keys used in the record.
#define NELOFW_FORMAT_PDF   0
#define NELOFW_FORMAT_JPEG  1
#define NELOFW_SCANNER_NONE    0
#define NELOFW_SCANNER_DESKTOP 1
#define NELOFW_SCANNER_MOBILE  2

// The user's settings. Field order and sizes are fixed: the record is copied between libraries.
struct _NELOFW_CFG
{
    // ---- scan section
    wchar_t szSaveFolder[260];     // folder the documents are saved in
    int nImageQuality;             // 0 automatic, 150, 200, 300
    short sColorMode;              // 0 automatic, 1 colour, 2 grey, 3 black and white
    int nCompression;              // 1 to 5
    int nBWDensity;                // black-and-white density 1 to 11
    int nSimplex;                  // desktop model: 0 duplex, 1 simplex
    int nContinuousScan;           // desktop model: 0 or 1
    int nBlankPageRemoval;         // 0 or 1
    int nBleedThrough;             // bleed-through reduction 0 or 1
    int nPaperSize;                // paper-size code (0x8001 automatic, 1 A4 ...)
    int nFileFormat;               // 0 PDF, 1 JPEG
    int nJpegTogether;             // all JPEG pages of a scan in one folder
    int nMultiFeed;                // desktop model: multi-feed detection 0 or 1
    int nDirectName;               // the name is entered directly (szNameText)
    short sNamePattern;            // 0 "yyyy年MM月dd日HH時mm分ss秒", 1 "yyyy-MM-dd-HH-mm-ss", 2 "yyyyMMddHHmmss"
    wchar_t szNameText[260];       // the name entered directly
    // ---- environment section
    int nAutoConnect;              // 1 connect automatically at start
    int nNetworkWarning;           // 1 warn when the computer has no network
    int nEvnReserved1;             // kept, copied by the settings window
    int nEvnReserved2;
    wchar_t szThumbFolder[260];    // thumbnail folder
    // ---- main window
    int nMaximized;
    int nCenterX;                  // centre of the normal window (screen pixels)
    int nCenterY;
    int nWidth;                    // 96-dpi units, 0 when not stored
    int nHeight;
    int nSortOrder;                // 1 ascending, 0 descending
    int nSortKey;                  // 0 name, 1 received, 2 size, 3 page count, 4 type
    int nViewMode;                 // non-zero list, 0 thumbnails
    wchar_t szExportFolder[260];   // remembered export folder
    int nColumnWidth[5];           // list columns name, received, size, type, pages; 0 or less not stored
    int nMonitorCount;             // monitors at the last run
    // ---- scanner
    int nScannerType;              // 0 none, 1 desktop, 2 mobile model
    int nContinuousScanMobile;
    int nSimplexMobile;
    int nMultiFeedMobile;
    int nPowerOffMinutes;          // 0, 5, 10, 15, 60
};
typedef _NELOFW_CFG NELOFW_CFG;
static_assert(sizeof(_NELOFW_CFG) == 2228, "the stored record has a fixed size");

// The manager: one per program (or library) that reads or writes the settings.
class QORCFG_API CVtCfgMgr
{
public:
    CVtCfgMgr();
    ~CVtCfgMgr();

    // Fills the whole record with the stored settings (defaults for what is not stored).
    BOOL LoadConfig(_NELOFW_CFG* pCfg);
    // Fills only the environment section and the save folder.
    BOOL LoadEvnConfig(_NELOFW_CFG* pCfg);
    // Stores the scan section, the environment section, the scanner fields and the
    // power-off minutes. FALSE on failure (the stored settings stay as they were).
    BOOL SaveConfig(_NELOFW_CFG cfg);
    // Stores the main-window fields.
    BOOL SaveMainWindowConfig(_NELOFW_CFG cfg);
    // Stores the scanner type.
    BOOL SaveScannerType(int nScannerType);
    // Store the defaults of the scan section, the environment section and the power-off minutes.
    BOOL SetScanDefaultConfig();
    BOOL SetEvnDefaultConfig();
    BOOL SetPowerDefaultConfig();

    // Full path of the settings store.
    const wchar_t* GetStorePath() const { return m_szStorePath; }
    BOOL IsInitialized() const { return m_bInit; }

private:
    friend QORCFG_API BOOL VtCfgGetCfgMgr(CVtCfgMgr* pMgr);
    BOOL m_bInit;
    wchar_t m_szStorePath[MAX_PATH];
};

// Prepares a manager (finds and creates the store's folder); call once before the first load.
QORCFG_API BOOL VtCfgGetCfgMgr(CVtCfgMgr* pMgr);
// The default values of the whole record.
QORCFG_API void VtCfgGetDefaultConfig(_NELOFW_CFG* pCfg);
// Tests: keep the store in this folder instead (null restores the default place).
QORCFG_API void VtCfgSeamSetStoreFolder(LPCWSTR pszFolder);
