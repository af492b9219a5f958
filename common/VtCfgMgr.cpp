// The settings store: one file per user, "VeltranoConnectApplication.ini" in the
// roaming application-data folder under "Qor\Veltrano Connect Application", UTF-8
// text with one "Key=value" line per field in sections, a format line and, last,
// the CRC-32 of everything before it. Every save writes a temporary file, flushes
// it and replaces the store in one rename, so the store always holds either the old
// or the new settings. A store that is missing, cut short, altered or of another
// format loads the defaults (and says so in the log).
#include "common/QorNeloConfig.h"
#include "common/QorNeloCommon.h"
#include <shlobj.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <map>
#include <string>

namespace {

const char kFormatLine[] = "Format=QorNeloConfig 1";
const char kCheckSection[] = "[Check]";
const wchar_t kStoreName[] = L"VeltranoConnectApplication.ini";
const wchar_t kSource[] = L".\\VtCfgMgr";
// ReadStore refuses a larger file before it reserves memory for it.
const size_t kMaxStoreBytes = 256 * 1024;

enum FieldType { kInt, kShort, kText };
// Ties one "Key=value" line to a place in the record. Serialize and Parse both walk the same
// table, so a field added there is written and read without further code.
struct Field
{
    const char* section;
    const char* key;
    FieldType type;
    size_t offset;
};

// The macro must match the member's type, because values are copied by offset and without a type
// check: CFG_INT on a short would also overwrite the two bytes behind it. CFG_TEXT expects
// wchar_t[260].
#define CFG_INT(sec, key, member) {sec, key, kInt, offsetof(_NELOFW_CFG, member)}
#define CFG_SHORT(sec, key, member) {sec, key, kShort, offsetof(_NELOFW_CFG, member)}
#define CFG_TEXT(sec, key, member) {sec, key, kText, offsetof(_NELOFW_CFG, member)}

// Every field of the record, in record order.
const Field kFields[] = {
    CFG_TEXT("Scan", "SaveFolder", szSaveFolder),
    CFG_INT("Scan", "ImageQuality", nImageQuality),
    CFG_SHORT("Scan", "ColorMode", sColorMode),
    CFG_INT("Scan", "Compression", nCompression),
    CFG_INT("Scan", "BWDensity", nBWDensity),
    CFG_INT("Scan", "Simplex", nSimplex),
    CFG_INT("Scan", "ContinuousScan", nContinuousScan),
    CFG_INT("Scan", "BlankPageRemoval", nBlankPageRemoval),
    CFG_INT("Scan", "BleedThrough", nBleedThrough),
    CFG_INT("Scan", "PaperSize", nPaperSize),
    CFG_INT("Scan", "FileFormat", nFileFormat),
    CFG_INT("Scan", "JpegTogether", nJpegTogether),
    CFG_INT("Scan", "MultiFeed", nMultiFeed),
    CFG_INT("Scan", "DirectName", nDirectName),
    CFG_SHORT("Scan", "NamePattern", sNamePattern),
    CFG_TEXT("Scan", "NameText", szNameText),
    CFG_INT("Environment", "AutoConnect", nAutoConnect),
    CFG_INT("Environment", "NetworkWarning", nNetworkWarning),
    CFG_INT("Environment", "Reserved1", nEvnReserved1),
    CFG_INT("Environment", "Reserved2", nEvnReserved2),
    CFG_TEXT("Environment", "ThumbnailFolder", szThumbFolder),
    CFG_INT("MainWindow", "Maximized", nMaximized),
    CFG_INT("MainWindow", "CenterX", nCenterX),
    CFG_INT("MainWindow", "CenterY", nCenterY),
    CFG_INT("MainWindow", "Width", nWidth),
    CFG_INT("MainWindow", "Height", nHeight),
    CFG_INT("MainWindow", "SortOrder", nSortOrder),
    CFG_INT("MainWindow", "SortKey", nSortKey),
    CFG_INT("MainWindow", "ViewMode", nViewMode),
    CFG_TEXT("MainWindow", "ExportFolder", szExportFolder),
    CFG_INT("MainWindow", "ColumnWidth1", nColumnWidth[0]),
    CFG_INT("MainWindow", "ColumnWidth2", nColumnWidth[1]),
    CFG_INT("MainWindow", "ColumnWidth3", nColumnWidth[2]),
    CFG_INT("MainWindow", "ColumnWidth4", nColumnWidth[3]),
    CFG_INT("MainWindow", "ColumnWidth5", nColumnWidth[4]),
    CFG_INT("MainWindow", "MonitorCount", nMonitorCount),
    CFG_INT("Scanner", "ScannerType", nScannerType),
    CFG_INT("Scanner", "ContinuousScanMobile", nContinuousScanMobile),
    CFG_INT("Scanner", "SimplexMobile", nSimplexMobile),
    CFG_INT("Scanner", "MultiFeedMobile", nMultiFeedMobile),
    CFG_INT("Scanner", "PowerOffMinutes", nPowerOffMinutes),
};

// Guards g_folderOverride, which a test may replace while another thread prepares a manager.
SRWLOCK g_seamLock = SRWLOCK_INIT;
std::wstring g_folderOverride;

// The usual reflected CRC-32, one table lookup per byte. The text "123456789" gives CBF43926, and
// no bytes at all give 0. Changing it would make existing stores count as damaged.
DWORD Crc32(const void* data, size_t n)
{
    static DWORD table[256];
    static bool init = false;
    if (!init) {
        for (DWORD i = 0; i < 256; ++i) {
            DWORD c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        init = true;
    }
    DWORD crc = 0xFFFFFFFFu;
    const BYTE* p = static_cast<const BYTE*>(data);
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// dst must have room for 260 characters. wcsncpy writes no terminator when the source has 259 or
// more, so the last place is set by hand; a text of 300 characters is cut to 259.
void CopyText(wchar_t* dst, const std::wstring& src)
{
    wcsncpy(dst, src.c_str(), 259);
    dst[259] = L'\0';
}

// Creates the folder when it is missing. An empty result means failure, and the callers test for
// it before they append a subfolder, so that no path starts at the drive's root.
std::wstring UserFolder(int csidl)
{
    wchar_t sz[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, sz)))
        return std::wstring();
    return sz;
}

// Besides the scan section this sets the three mobile-model fields, which lie in the scanner part
// of the record. SetScanDefaultConfig therefore has to copy them one by one.
void ScanDefaults(_NELOFW_CFG* p)
{
    std::wstring docs = UserFolder(CSIDL_PERSONAL);
    CopyText(p->szSaveFolder, docs.empty() ? std::wstring() : docs + L"\\Veltrano Connect Application");
    p->nImageQuality = 0;
    p->sColorMode = 0;
    p->nCompression = 3;
    p->nBWDensity = 6;
    p->nSimplex = 0;
    p->nContinuousScan = 0;
    p->nBlankPageRemoval = 0;
    p->nBleedThrough = 0;
    p->nPaperSize = 0x8001;
    p->nFileFormat = NELOFW_FORMAT_PDF;
    p->nJpegTogether = 0;
    p->nMultiFeed = 1;
    p->nDirectName = 0;
    p->sNamePattern = 0;
    p->szNameText[0] = L'\0';
    p->nContinuousScanMobile = 0;
    p->nSimplexMobile = 1;
    p->nMultiFeedMobile = 0;
}

// Sets the same fields that CopyEvn copies. The save folder is among them although it lies in the
// scan section, because both sections claim it.
void EvnDefaults(_NELOFW_CFG* p)
{
    std::wstring docs = UserFolder(CSIDL_PERSONAL);
    CopyText(p->szSaveFolder, docs.empty() ? std::wstring() : docs + L"\\Veltrano Connect Application");
    p->nAutoConnect = 1;
    p->nNetworkWarning = 1;
    p->nEvnReserved1 = 0;
    p->nEvnReserved2 = 0;
    std::wstring app = UserFolder(CSIDL_APPDATA);
    CopyText(p->szThumbFolder, app.empty() ? std::wstring() : app + L"\\" CMN_PRODUCT_FOLDER L"\\Thumbnail");
}

void MainWindowDefaults(_NELOFW_CFG* p)
{
    p->nMaximized = 0;
    p->nCenterX = 0;
    p->nCenterY = 0;
    p->nWidth = 0;
    p->nHeight = 0;
    p->nSortOrder = 0;   // newest first
    p->nSortKey = 1;     // by time received
    p->nViewMode = 1;    // list
    p->szExportFolder[0] = L'\0';
    for (int& w : p->nColumnWidth)
        w = 0;
    p->nMonitorCount = 1;
}

void AllDefaults(_NELOFW_CFG* p)
{
    // Clears the whole record first, including the padding behind the short members, so no byte is
    // left undefined when sections are later copied as blocks.
    memset(p, 0, sizeof(*p));
    ScanDefaults(p);
    EvnDefaults(p);
    MainWindowDefaults(p);
    p->nScannerType = NELOFW_SCANNER_NONE;
    p->nPowerOffMinutes = 5;
}

// A value out of range becomes the default, not the nearest limit: a compression of 9 turns into
// 3, not 5.
template <class T>
void Limit(T& v, int lo, int hi, T def)
{
    if (v < lo || v > hi)
        v = def;
}

// Values a hand-edited or older store may hold that no part of the programs expects.
void Sanitize(_NELOFW_CFG* p)
{
    _NELOFW_CFG d;
    AllDefaults(&d);
    // The terminators come first, since the section copies use wcscpy and rely on them.
    p->szSaveFolder[259] = p->szNameText[259] = p->szThumbFolder[259] = p->szExportFolder[259] = L'\0';
    if (p->nImageQuality != 0 && p->nImageQuality != 150 && p->nImageQuality != 200 && p->nImageQuality != 300)
        p->nImageQuality = d.nImageQuality;
    Limit(p->sColorMode, 0, 3, d.sColorMode);
    Limit(p->nCompression, 1, 5, d.nCompression);
    Limit(p->nBWDensity, 1, 11, d.nBWDensity);
    Limit(p->nFileFormat, 0, 1, d.nFileFormat);
    Limit(p->sNamePattern, 0, 2, d.sNamePattern);
    Limit(p->nScannerType, 0, 2, d.nScannerType);
    // A list of allowed values, not a range: 30 lies between 15 and 60 but still becomes 5.
    int m = p->nPowerOffMinutes;
    if (m != 0 && m != 5 && m != 10 && m != 15 && m != 60)
        p->nPowerOffMinutes = d.nPowerOffMinutes;
    if (p->nMonitorCount < 1)
        p->nMonitorCount = 1;
}

// Section copies
void CopyScan(_NELOFW_CFG* dst, const _NELOFW_CFG& src)
{
    // The length is the offset of the first environment field, which is right because szSaveFolder
    // stands at offset 0. Everything before nAutoConnect is copied, so a new scan field must be
    // placed ahead of it.
    memcpy(dst->szSaveFolder, src.szSaveFolder, offsetof(_NELOFW_CFG, nAutoConnect));
}

// Copies field by field because the save folder lies apart from the other environment fields. Both
// texts in src must be zero-terminated.
void CopyEvn(_NELOFW_CFG* dst, const _NELOFW_CFG& src)
{
    wcscpy(dst->szSaveFolder, src.szSaveFolder);
    dst->nAutoConnect = src.nAutoConnect;
    dst->nNetworkWarning = src.nNetworkWarning;
    dst->nEvnReserved1 = src.nEvnReserved1;
    dst->nEvnReserved2 = src.nEvnReserved2;
    wcscpy(dst->szThumbFolder, src.szThumbFolder);
}

void CopyMainWindow(_NELOFW_CFG* dst, const _NELOFW_CFG& src)
{
    // The block runs from nMaximized up to, but not including, nScannerType. A field inserted
    // between them is saved with the main window.
    size_t from = offsetof(_NELOFW_CFG, nMaximized), to = offsetof(_NELOFW_CFG, nScannerType);
    memcpy(reinterpret_cast<BYTE*>(dst) + from, reinterpret_cast<const BYTE*>(&src) + from, to - from);
}

void CopyScanner(_NELOFW_CFG* dst, const _NELOFW_CFG& src)
{
    // Runs to the end of the record, so the power-off minutes travel with the scanner fields, as
    // would any field appended later.
    size_t from = offsetof(_NELOFW_CFG, nScannerType);
    memcpy(reinterpret_cast<BYTE*>(dst) + from, reinterpret_cast<const BYTE*>(&src) + from,
           sizeof(_NELOFW_CFG) - from);
}

// Missing and damaged both lead to the defaults, but LoadStored logs them differently and can keep
// quiet about a missing store.
enum ReadResult { kRead, kMissing, kDamaged };

std::string ToUtf8(const wchar_t* w)
{
    // The returned length counts the terminator: "ab" gives 3, an empty text 1 and a failure 0.
    // The last two both end as an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n - 1));
    return s;
}

// A value is the rest of its line: line breaks (which no folder or file name holds) become spaces.
std::string OneLine(std::string v)
{
    // Working on bytes is fine in UTF-8, where the bytes of a multi-byte character are 0x80 or
    // higher and cannot look like a line break. Without this, a value could start a line of its
    // own and be read as another key.
    for (char& c : v)
        if (c == '\r' || c == '\n')
            c = ' ';
    return v;
}

// Builds the text in the order Parse takes it apart: notice, format line, the fields of the table,
// then the check section. The notice starts with ';' and is skipped on reading, but it counts in
// the CRC.
std::string Serialize(const _NELOFW_CFG& cfg)
{
    std::string body = "; Veltrano Connect Application settings. Edited files fail the check below and are replaced by the defaults.\r\n";
    body += "[Store]\r\n";
    body += kFormatLine;
    body += "\r\n";
    const char* section = "";
    const BYTE* base = reinterpret_cast<const BYTE*>(&cfg);
    for (const Field& f : kFields) {
        // A header is written when the section name changes, so the table keeps the entries of a
        // section together.
        if (strcmp(section, f.section) != 0) {
            section = f.section;
            body += std::string("[") + section + "]\r\n";
        }
        body += f.key;
        body += '=';
        char num[32];
        if (f.type == kInt) {
            int v;
            memcpy(&v, base + f.offset, sizeof(v));
            snprintf(num, sizeof(num), "%d", v);
            body += num;
        } else if (f.type == kShort) {
            short v;
            memcpy(&v, base + f.offset, sizeof(v));
            snprintf(num, sizeof(num), "%d", v);
            body += num;
        } else {
            wchar_t text[260];
            memcpy(text, base + f.offset, sizeof(text));
            text[259] = L'\0';
            body += OneLine(ToUtf8(text));
        }
        body += "\r\n";
    }
    char check[64];
    // The sum covers the body up to and including the line break of the last field. The byte order
    // mark and the check section stay outside, and Parse has to cut at the same places.
    snprintf(check, sizeof(check), "%s\r\nCRC32=%08lX\r\n", kCheckSection,
             static_cast<unsigned long>(Crc32(body.data(), body.size())));
    return "\xEF\xBB\xBF" + body + check;
}

// Works in three steps: check the sum, collect the lines in a map, then move known keys into the
// record. pOut must already hold the defaults, because a key that is absent or unreadable leaves
// its field alone. Each return of false comes before pOut is touched.
bool Parse(const std::string& fileIn, _NELOFW_CFG* pOut)
{
    std::string file = fileIn;
    if (file.compare(0, 3, "\xEF\xBB\xBF") == 0)
        file.erase(0, 3);
    std::string marker = std::string("\r\n") + kCheckSection + "\r\nCRC32=";
    // The marker begins with the line break that ends the last field. The search runs from the end
    // because the check section comes last.
    size_t at = file.rfind(marker);
    if (at == std::string::npos)
        return false;
    // The two extra characters keep that line break in the body, as it was when Serialize computed
    // the sum.
    std::string body = file.substr(0, at + 2);
    std::string tail = file.substr(at + marker.size());
    // Eight digits and a line break make exactly 10 characters, so a store cut short or with text
    // appended is refused.
    if (tail.size() != 10 || tail.compare(8, 2, "\r\n") != 0)
        return false;
    char* end = nullptr;
    unsigned long crc = strtoul(tail.substr(0, 8).c_str(), &end, 16);
    if (!end || *end != '\0' || crc != Crc32(body.data(), body.size()))
        return false;

    std::map<std::string, std::string> values;   // "Section/Key" -> value
    std::string section;
    bool format = false;
    size_t pos = 0;
    while (pos < body.size()) {
        // The body ends with a line break, so this search finds one on each pass and nl is a valid
        // position.
        size_t nl = body.find("\r\n", pos);
        std::string line = body.substr(pos, nl - pos);
        pos = nl + 2;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Drops the first and last character: "[Scan]" becomes "Scan".
            section = line.substr(1, line.size() - 2);
            continue;
        }
        // An intact sum is not enough; the format line must stand in the Store section, or the
        // keys could mean something else.
        if (section == "Store" && line == kFormatLine)
            format = true;
        // The first '=' ends the key, so a value may hold more of them: "NameText=a=b" gives
        // "a=b". If a key is repeated, the later line wins.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (!format)
        return false;

    BYTE* base = reinterpret_cast<BYTE*>(pOut);
    for (const Field& f : kFields) {
        auto it = values.find(std::string(f.section) + "/" + f.key);
        if (it == values.end())
            continue;   // keeps the default
        if (f.type == kText) {
            wchar_t text[260] = {};
            MultiByteToWideChar(CP_UTF8, 0, it->second.c_str(), -1, text, 259);
            text[259] = L'\0';
            // Copies all 260 characters, so nothing of the longer default text remains behind a
            // short value.
            memcpy(base + f.offset, text, sizeof(text));
        } else {
            long v = strtol(it->second.c_str(), &end, 10);
            // An empty value or one with other characters behind the number, such as "12x", is
            // ignored and the default stays.
            if (end == it->second.c_str() || *end != '\0')
                continue;
            if (f.type == kInt) {
                int i = static_cast<int>(v);
                memcpy(base + f.offset, &i, sizeof(i));
            } else {
                short sv = static_cast<short>(v);
                memcpy(base + f.offset, &sv, sizeof(sv));
            }
        }
    }
    return true;
}

// Works on a local record and fills pOut just before it returns kRead, so on the other results the
// caller's record is unchanged and LoadStored supplies the defaults.
ReadResult ReadStore(const wchar_t* path, _NELOFW_CFG* pOut)
{
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) ? kMissing : kDamaged;
    }
    LARGE_INTEGER size = {};
    std::string data;
    // An empty file fails here too, so the buffer below has at least one byte. The upper limit
    // also keeps the size within a DWORD.
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart > 0 && static_cast<ULONGLONG>(size.QuadPart) <= kMaxStoreBytes;
    if (ok) {
        data.resize(static_cast<size_t>(size.QuadPart));
        DWORD n = 0;
        ok = ReadFile(h, &data[0], static_cast<DWORD>(data.size()), &n, nullptr) && n == data.size();
    }
    CloseHandle(h);
    _NELOFW_CFG cfg;
    // Parse needs the defaults in place for keys that the store lacks.
    AllDefaults(&cfg);
    if (!ok || !Parse(data, &cfg))
        return kDamaged;
    // A correct sum shows that the file is unchanged, not that its values are in range.
    Sanitize(&cfg);
    *pOut = cfg;
    return kRead;
}

// Writes beside the store and then renames, so a failure on the way leaves the old settings in
// place. The temporary name is fixed, so callers must hold the StoreLock; Update does.
BOOL WriteStore(const wchar_t* path, const _NELOFW_CFG& cfg)
{
    std::string data = Serialize(cfg);
    std::wstring tmp = std::wstring(path) + L".tmp";
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        CmnWriteErrorLog(kSource, __LINE__, static_cast<int>(GetLastError()), L"Error:CVtCfgMgr CreateFile of the settings failed");
        return FALSE;
    }
    DWORD n = 0;
    // The flush comes before the rename, so the store's name does not pass to a file whose data
    // has yet to reach the disk.
    BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr) && n == data.size() &&
              FlushFileBuffers(h);
    // Taken before CloseHandle, which may change the last error; the same holds below for
    // DeleteFileW.
    DWORD err = GetLastError();
    CloseHandle(h);
    if (ok) {
        ok = MoveFileExW(tmp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        err = GetLastError();
    }
    if (!ok) {
        DeleteFileW(tmp.c_str());
        CmnWriteErrorLog(kSource, __LINE__, static_cast<int>(err), L"Error:CVtCfgMgr writing the settings failed");
    }
    return ok;
}

// Serialises read-modify-write of the store between the programs and libraries of this user.
class StoreLock
{
public:
    StoreLock() : m_h(CreateMutexW(nullptr, FALSE, L"Local\\QorNeloConfigStore")), m_owned(false)
    {
        if (m_h) {
            DWORD r = WaitForSingleObject(m_h, 10000);
            // An abandoned mutex means its last owner ended without releasing it. The wait still
            // grants ownership, and the store is whole because it is replaced in a single rename.
            m_owned = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
        }
    }
    ~StoreLock()
    {
        // Releasing is for the owner; after a timeout there is just the handle to close.
        if (m_owned)
            ReleaseMutex(m_h);
        if (m_h)
            CloseHandle(m_h);
    }
    bool Owned() const { return m_owned; }

private:
    HANDLE m_h;
    bool m_owned;
};

// The stored settings, or the defaults (logged) when there are none or they are damaged.
void LoadStored(const wchar_t* path, _NELOFW_CFG* pOut, bool bLogMissing = true)
{
    ReadResult r = ReadStore(path, pOut);
    if (r == kRead)
        return;
    // Whatever went wrong, the caller gets a complete record.
    AllDefaults(pOut);
    if (r == kMissing && !bLogMissing)
        return;
    if (r == kMissing)
        CmnWriteWarnLog(kSource, __LINE__, 0, L"Warning:CVtCfgMgr no stored settings, defaults loaded");
    else
        CmnWriteErrorLog(kSource, __LINE__, -1, L"Error:CVtCfgMgr stored settings are damaged, defaults loaded");
}

// Lets a manager be used without a call to VtCfgGetCfgMgr. After a failure the manager stays
// unprepared, so the next call tries again.
bool EnsureInit(CVtCfgMgr* pMgr)
{
    if (!pMgr->IsInitialized())
        VtCfgGetCfgMgr(pMgr);
    return pMgr->IsInitialized();
}

// The frame of the saving methods: lock, load, change, check, write. change gets the stored record
// and should touch just its own fields, so that what another program saved in the other sections
// survives.
template <class F>
BOOL Update(CVtCfgMgr* pMgr, F change)
{
    if (!EnsureInit(pMgr))
        return FALSE;
    // Locked before the load. If the load came first, a save by another program between load and
    // write would be lost.
    StoreLock lock;
    if (!lock.Owned())
        return FALSE;
    _NELOFW_CFG cur;
    // No stored settings are normal at the first save, so no warning is logged.
    LoadStored(pMgr->GetStorePath(), &cur, false);
    change(&cur);
    // The caller's values are checked as well, so an odd compression of 9 is stored as 3.
    Sanitize(&cur);
    return WriteStore(pMgr->GetStorePath(), cur);
}

}  // namespace

CVtCfgMgr::CVtCfgMgr() : m_bInit(FALSE)
{
    m_szStorePath[0] = L'\0';
}

CVtCfgMgr::~CVtCfgMgr() = default;

BOOL VtCfgGetCfgMgr(CVtCfgMgr* pMgr)
{
    if (!pMgr)
        return FALSE;
    AcquireSRWLockShared(&g_seamLock);
    // Copied under the lock, so the slower folder work below runs without it.
    std::wstring folder = g_folderOverride;
    ReleaseSRWLockShared(&g_seamLock);
    if (folder.empty()) {
        std::wstring app = UserFolder(CSIDL_APPDATA);
        if (app.empty())
            return FALSE;
        folder = app + L"\\" CMN_PRODUCT_FOLDER;
    }
    if (folder.back() != L'\\')
        folder += L'\\';
    if (!CmnCheckSaveFolder(folder.c_str())) {
        CmnWriteErrorLog(kSource, __LINE__, static_cast<int>(GetLastError()), L"Error:VtCfgGetCfgMgr settings folder cannot be made");
        return FALSE;
    }
    std::wstring path = folder + kStoreName;
    // A path of MAX_PATH characters would leave no room for the terminator in m_szStorePath.
    if (path.size() >= MAX_PATH)
        return FALSE;
    wcscpy(pMgr->m_szStorePath, path.c_str());
    // Set last, so a manager counts as prepared only once its path is complete.
    pMgr->m_bInit = TRUE;
    return TRUE;
}

void VtCfgGetDefaultConfig(_NELOFW_CFG* pCfg)
{
    if (pCfg)
        AllDefaults(pCfg);
}

void VtCfgSeamSetStoreFolder(LPCWSTR pszFolder)
{
    AcquireSRWLockExclusive(&g_seamLock);
    // An empty override means the default place. A manager that is already prepared keeps its
    // path, because EnsureInit does not prepare it again.
    g_folderOverride = pszFolder ? pszFolder : L"";
    ReleaseSRWLockExclusive(&g_seamLock);
}

// FALSE means a null record or a store folder that could not be prepared. Missing or damaged
// settings still give TRUE, with the defaults in the record.
BOOL CVtCfgMgr::LoadConfig(_NELOFW_CFG* pCfg)
{
    if (!pCfg)
        return FALSE;
    if (!EnsureInit(this)) {
        AllDefaults(pCfg);
        return FALSE;
    }
    StoreLock lock;
    LoadStored(m_szStorePath, pCfg);
    return TRUE;
}

BOOL CVtCfgMgr::LoadEvnConfig(_NELOFW_CFG* pCfg)
{
    if (!pCfg)
        return FALSE;
    // Loaded into a local record so that the other fields of the caller's record stay as they are.
    _NELOFW_CFG stored;
    BOOL ok = LoadConfig(&stored);
    CopyEvn(pCfg, stored);
    return ok;
}

// The main-window fields in cfg are ignored and keep their stored values, so a settings window
// with an old copy does not undo a newer window position.
BOOL CVtCfgMgr::SaveConfig(_NELOFW_CFG cfg)
{
    return Update(this, [&](_NELOFW_CFG* cur) {
        CopyScan(cur, cfg);
        CopyEvn(cur, cfg);
        CopyScanner(cur, cfg);
    });
}

BOOL CVtCfgMgr::SaveMainWindowConfig(_NELOFW_CFG cfg)
{
    return Update(this, [&](_NELOFW_CFG* cur) { CopyMainWindow(cur, cfg); });
}

BOOL CVtCfgMgr::SaveScannerType(int nScannerType)
{
    // Refused here because Sanitize would turn a wrong type such as 3 into 0 and store that as if
    // it were wanted.
    if (nScannerType < 0 || nScannerType > 2)
        return FALSE;
    return Update(this, [&](_NELOFW_CFG* cur) { cur->nScannerType = nScannerType; });
}

BOOL CVtCfgMgr::SetScanDefaultConfig()
{
    return Update(this, [](_NELOFW_CFG* cur) {
        _NELOFW_CFG d;
        AllDefaults(&d);
        // The save folder belongs to the environment page; the scan defaults keep it.
        std::wstring keep(cur->szSaveFolder);
        // The copied block includes the save folder, which is why it was put aside and is written
        // back next.
        CopyScan(cur, d);
        CopyText(cur->szSaveFolder, keep);
        // These lie outside the block of CopyScan. The scanner type and the power-off minutes are
        // left alone.
        cur->nContinuousScanMobile = d.nContinuousScanMobile;
        cur->nSimplexMobile = d.nSimplexMobile;
        cur->nMultiFeedMobile = d.nMultiFeedMobile;
    });
}

BOOL CVtCfgMgr::SetEvnDefaultConfig()
{
    // Resets the save folder too, since CopyEvn includes it.
    return Update(this, [](_NELOFW_CFG* cur) {
        _NELOFW_CFG d;
        AllDefaults(&d);
        CopyEvn(cur, d);
    });
}

BOOL CVtCfgMgr::SetPowerDefaultConfig()
{
    // The same 5 stands in AllDefaults; change both together.
    return Update(this, [](_NELOFW_CFG* cur) { cur->nPowerOffMinutes = 5; });
}
