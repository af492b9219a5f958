// Prepares a Wine prefix for a run of the main program against the scanner
// simulator: the settings (save and thumbnail folders, the automatic
// connection, the scan settings of a colour scan), the scanner
// history's row of the simulated scanner with its password, and optionally a
// few JPEG documents already in the list.
//
//   mainroad_seed.exe --save FOLDER --thumbs FOLDER [--mac MAC --ip IP
//                     --password TEXT] [--documents N] [--format pdf|jpeg|folder]
//                     [--sides 1|2] [--multifeed 0|1]
//
// Prints what it stored; exit code 0 when everything was stored.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <turbojpeg.h>
#include "common/QorNeloCommon.h"
#include "common/QorNeloConfig.h"
#include "common/QorNeloPipeline.h"
#include "docfile/QorNeloFile.h"
#include "filedb/QorNeloDb.h"

namespace {

// With -1 as the length, the count includes the terminator: "abc" gives n = 4 and a string of 3.
// An empty text gives 1 and a failed conversion 0, and both return an empty string.
std::string Narrow(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}

// A colour page with a band of its own per document.
bool WritePage(const std::wstring& path, int width, int height, int index)
{
    // Light grey, three bytes a pixel with no padding between rows, which is why the compressor
    // gets width * 3 as its pitch.
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3, 0xF0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // Bands are 40 rows high and repeat after height / 40 documents. At height 1100 that
            // is 27: index 0 colours rows 0 to 39, index 1 rows 40 to 79, and index 27 the first
            // band again. The height must be at least 40, or the remainder would divide by zero.
            if (y / 40 == index % (height / 40)) { p[0] = 40; p[1] = 90; p[2] = 200; }
            else if (((x / 16) + (y / 16)) % 7 == 0) { p[0] = p[1] = p[2] = 60; }
        }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With out null and size 0 the library allocates the buffer itself, so it has to be released
    // with tjFree.
    bool ok = tj && tjCompress2(tj, rgb.data(), width, width * 3, height, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0) == 0;
    if (tj) tjDestroy(tj);
    if (!ok) return false;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    // A short write counts as a failure too, so true means the whole JPEG was written.
    ok = h != INVALID_HANDLE_VALUE && WriteFile(h, out, size, &written, nullptr) && written == size;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    tjFree(out);
    return ok;
}

}  // namespace

// Exit code 2 means the command line was refused before anything was stored. Code 1 means a later
// step failed, and what earlier steps stored stays in place.
int wmain(int argc, wchar_t** argv)
{
    std::wstring save, thumbs, mac, ip, password, format = L"pdf";
    int documents = 0, sides = 1, multifeed = 0;
    // Options are taken as key and value pairs, and a repeated option keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring key = argv[i], value = argv[i + 1];
        if (key == L"--save") save = value;
        else if (key == L"--thumbs") thumbs = value;
        else if (key == L"--mac") mac = value;
        else if (key == L"--ip") ip = value;
        else if (key == L"--password") password = value;
        else if (key == L"--documents") documents = _wtoi(value.c_str());
        else if (key == L"--format") format = value;
        else if (key == L"--sides") sides = _wtoi(value.c_str());
        else if (key == L"--multifeed") multifeed = _wtoi(value.c_str()) ? 1 : 0;
        else {
            fwprintf(stderr, L"mainroad_seed: unknown option %ls\n", key.c_str());
            return 2;
        }
    }
    // The lengths are checked here because the wcscpy calls into the settings record below check
    // nothing.
    if (save.empty() || thumbs.empty() || save.size() >= MAX_PATH || thumbs.size() >= MAX_PATH) {
        fwprintf(stderr, L"usage: mainroad_seed --save FOLDER --thumbs FOLDER [--mac MAC --ip IP --password TEXT] "
                         L"[--documents N] [--format pdf|jpeg|folder] [--sides 1|2] [--multifeed 0|1]\n");
        return 2;
    }
    CmnCheckSaveFolder(save.c_str());
    CmnCheckSaveFolder(thumbs.c_str());

    CVtCfgMgr mgr;
    VtCfgGetCfgMgr(&mgr);
    _NELOFW_CFG cfg = {};
    // The stored settings are loaded first, so fields not set below keep their values when the
    // record is saved.
    mgr.LoadConfig(&cfg);
    wcscpy(cfg.szSaveFolder, save.c_str());
    wcscpy(cfg.szThumbFolder, thumbs.c_str());
    cfg.nAutoConnect = 1;
    cfg.nNetworkWarning = 0;
    // Two fields carry the format: pdf is 0 and 0, jpeg 1 and 0, folder 1 and 1. Any other word is
    // stored like jpeg.
    cfg.nFileFormat = format == L"pdf" ? 0 : 1;
    cfg.nJpegTogether = format == L"folder" ? 1 : 0;
    // Only 2 selects two-sided scanning; every other number is stored, and printed, as one-sided.
    cfg.nSimplex = sides == 2 ? 0 : 1;
    cfg.nContinuousScan = 0;
    cfg.nMultiFeed = multifeed;
    cfg.nBlankPageRemoval = 0;
    cfg.sColorMode = 1;
    cfg.sNamePattern = 2;
    cfg.nDirectName = 0;
    if (!mgr.SaveConfig(cfg)) {
        fwprintf(stderr, L"mainroad_seed: the settings could not be stored\n");
        return 1;
    }
    printf("settings: save folder %s, thumbnails %s, automatic connection on, %s, %d-sided\n",
           Narrow(save).c_str(), Narrow(thumbs).c_str(), Narrow(format).c_str(), sides == 2 ? 2 : 1);

    // Runs before the rows below are deleted, inserted and read.
    CreateTable(QORDB_TABLE_TERMINAL | QORDB_TABLE_FILEINFO | QORDB_TABLE_SUBFILEINFO);
    if (!mac.empty()) {
        // The record starts zeroed and each strncpy stops one byte short of its field, so a value
        // that is too long is cut but still terminated.
        TERMINAL_DATA t = {};
        strcpy(t.NAME, "Simulated");
        strncpy(t.IP, Narrow(ip).c_str(), sizeof t.IP - 1);
        strncpy(t.MACADRESS, Narrow(mac).c_str(), sizeof t.MACADRESS - 1);
        strcpy(t.PORT1, "53218");
        strcpy(t.PORT2, "53219");
        strncpy(t.PASSWORD, Narrow(password).c_str(), sizeof t.PASSWORD - 1);
        strcpy(t.PRODUCT_ID, "Veltrano Ro740");
        strcpy(t.HOST_IP, "0000000000000000");
        t.IFVERSION = 2;
        DeleteAllData();
        BOOL ok = InsertData(&t);
        // Wiped before the result is looked at, so this record's copy of the password is cleared
        // on both paths. Unlike a plain memset, this call is not optimised away.
        SecureZeroMemory(t.PASSWORD, sizeof t.PASSWORD);
        if (!ok) {
            fwprintf(stderr, L"mainroad_seed: the scanner's row could not be stored\n");
            return 1;
        }
        printf("scanner history: %s at %s\n", Narrow(mac).c_str(), Narrow(ip).c_str());
    }

    // Runs even when no documents are asked for, because the final check expects the list to hold
    // exactly the number given.
    DeleteAllFileData();
    for (int i = 0; i < documents; ++i) {
        wchar_t name[64];
        // Numbers start at 1 and have at least two digits: i = 0 gives seed01.jpg, i = 99 gives
        // seed100.jpg.
        swprintf(name, 64, L"seed%02d.jpg", i + 1);
        if (!WritePage(save + L"\\" + name, 850, 1100, i)) {
            fwprintf(stderr, L"mainroad_seed: page %ls could not be written\n", name);
            return 1;
        }
        CQorNeloRawFile raw;
        raw.m_strFolder = save.c_str();
        raw.m_strFileName = name;
        raw.m_nKind = 1;
        raw.m_bJpegTogether = FALSE;
        raw.m_nPageNo = 0;
        WIN32_FILE_ATTRIBUTE_DATA fa = {};
        // WritePage has already closed the file, so this is its final size. If the query fails,
        // the zeroed record gives 0.
        GetFileAttributesExW((save + L"\\" + name).c_str(), GetFileExInfoStandard, &fa);
        raw.m_dwSize = fa.nFileSizeLow;
        QORNeloFile_File_Properties_struct props;
        // One document takes two calls sharing props: this one hands over the page, and the next,
        // with no page, finishes the document. Both results must be OK for it to count as
        // registered.
        int r = CreateNeloFile(1, &raw, &props, 150, 150, CString((save + L"\\" + name).c_str()), CString(thumbs.c_str()),
                               0, 0);
        int f = CreateNeloFile(1, nullptr, &props, 0, 0, CString(L""), CString(L""), 1, QORFILE_FINISH_CLOSE);
        if (r != QORFILE_CREATE_OK || f != QORFILE_CREATE_OK) {
            fwprintf(stderr, L"mainroad_seed: document %ls not registered (%d, %d)\n", name, r, f);
            return 1;
        }
    }
    CQorNeloFilePropertiesArray rows;
    // The rows are read back instead of counting loop passes, so a document that was accepted but
    // does not appear in the list makes the exit code 1.
    GetFiles(&rows, CString(L""), 0);
    printf("documents in the list: %d\n", static_cast<int>(rows.GetSize()));
    return static_cast<int>(rows.GetSize()) == documents ? 0 : 1;
}
