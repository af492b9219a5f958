// Test driver for the host-side checks of the document file library: runs a
// whole scan from given page files through CreateNeloFile, writes preview
// page images, rotates JPEG files and makes thumbnails, printing the results
// as key=value lines.
//
//   docfile_tool scan <pdf|jpeg|folder> <save folder> <base name> <thumb folder> <model> <mode> <page>...
//   docfile_tool preview <pdf path> <page>
//   docfile_tool rotate <jpeg path> <angle>
//   docfile_tool check <jpeg path>
//   docfile_tool thumbnail <picture path> <thumbnail path> <max width> <max height>
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>

#include "common/QorNeloPipeline.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegRotate.h"
#include "docfile/QorNeloFile.h"

namespace {

void PrintProps(const QORNeloFile_File_Properties_struct& p)
{
    wprintf(L"name=%ls\npath=%ls\nthumb=%ls\npages=%d\nsize=%d\ntype=%d\n", p.strFileName.GetString(),
            p.strFilePath.GetString(), p.strThumbnailPath.GetString(), p.nPageCount, p.nFileSize, p.nFileType);
}

int Scan(int argc, wchar_t** argv)
{
    if (argc < 9) {
        return 2;
    }
    std::wstring kind = argv[2];
    std::wstring save = argv[3];
    std::wstring base = argv[4];
    std::wstring thumbs = argv[5];
    int model = _wtoi(argv[6]);
    int mode = _wtoi(argv[7]);
    CreateDirectoryW(save.c_str(), nullptr);
    CreateDirectoryW(thumbs.c_str(), nullptr);

    // Where the scan service would have put the pages.
    std::wstring folder;
    if (kind == L"pdf") {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        SYSTEMTIME st;
        GetLocalTime(&st);
        wchar_t name[64];
        swprintf(name, 64, L"NELO%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                 st.wSecond);
        folder = std::wstring(temp) + name;
    } else if (kind == L"folder") {
        folder = save + L"\\" + base;
    } else {
        folder = save;
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    wprintf(L"pagefolder=%ls\n", folder.c_str());

    QORNeloFile_File_Properties_struct props;
    int worst = 0;
    for (int i = 8; i < argc; ++i) {
        std::wstring src = argv[i];
        std::wstring ext = src.substr(src.find_last_of(L'.'));
        wchar_t fname[128];
        swprintf(fname, 128, L"%ls_%03d%ls", base.c_str(), i - 7, ext.c_str());
        std::wstring dst = folder + L"\\" + fname;
        if (!CopyFileW(src.c_str(), dst.c_str(), FALSE)) {
            wprintf(L"copy_failed=%ls\n", src.c_str());
            return 3;
        }
        CQorNeloRawFile raw;
        raw.m_strFolder = folder.c_str();
        raw.m_strFileName = fname;
        raw.m_nKind = kind == L"pdf" ? 0 : 1;
        raw.m_bJpegTogether = kind == L"folder";
        raw.m_nPageNo = i - 8;
        WIN32_FILE_ATTRIBUTE_DATA d;
        GetFileAttributesExW(dst.c_str(), GetFileExInfoStandard, &d);
        raw.m_dwSize = d.nFileSizeLow;
        int rc = CreateNeloFile(model, &raw, &props, 160, 160, CString((save + L"\\" + base).c_str()),
                                CString(thumbs.c_str()), 0, 0);
        wprintf(L"page%d=%d\n", i - 7, rc);
        if (rc > worst) {
            worst = rc;
        }
    }
    int rc = CreateNeloFile(model, nullptr, &props, 0, 0, CString((save + L"\\" + base).c_str()),
                            CString(thumbs.c_str()), 1, mode);
    wprintf(L"finish=%d\n", rc);
    PrintProps(props);
    return 0;
}

int Preview(wchar_t** argv)
{
    CString out;
    int rc = GetFileForPreview(CString(argv[2]), _wtoi(argv[3]), QORFILE_TYPE_PDF, &out, nullptr);
    wprintf(L"result=%d\nimage=%ls\n", rc, out.GetString());
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        return 2;
    }
    std::wstring cmd = argv[1];
    if (cmd == L"scan") {
        return Scan(argc, argv);
    }
    if (cmd == L"preview" && argc >= 4) {
        return Preview(argv);
    }
    if (cmd == L"rotate" && argc >= 4) {
        std::vector<unsigned char> in, out;
        bool ok = QorImage::ReadPictureFile(argv[2], in) && QorImage::RotateJpeg(in, _wtoi(argv[3]), out) &&
                  QorImage::WriteWholeFile(argv[2], out.data(), out.size());
        wprintf(L"result=%d\n", ok ? 1 : 0);
        return 0;
    }
    if (cmd == L"check") {
        wprintf(L"result=%d\n", CheckJPEGIsEditable(CString(argv[2])));
        return 0;
    }
    if (cmd == L"thumbnail" && argc >= 6) {
        wprintf(L"result=%d\n", CreateThumbnail(CString(argv[2]), CString(argv[3]), _wtoi(argv[4]), _wtoi(argv[5])));
        return 0;
    }
    return 2;
}
