// Figures of the file-list refresh: a save folder of N documents (PDFs,
// JPEG files and JPEG folders, a third each) on an empty database, then
// unchanged (three times), then after 100 documents were removed and 100
// added. Prints the time, the time per document, the thumbnails made and
// whether the rows equal the documents; first the thumbnail's own time per
// document of the same mix (a PDF's first page as a picture and its
// thumbnail, a JPEG's thumbnail), made directly in a small folder; and after
// the first pass what one new empty file in the thumbnail folder costs at
// its size then (the pass makes one for every new thumbnail).
//
//   refresh_bench <dir> <documents>
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>

#include "app/DlgSetEvn.h"
#include "common/CmnSeams.h"
#include "common/QorNeloPipeline.h"
#include "docfile/QorNeloFile.h"
#include "filedb/QorNeloDb.h"
#include "DocFixtures.h"
#include "../BenchClock.h"

namespace {

using doctest::Bytes;
using doctest::CountFiles;
using doctest::WriteBytes;

int LiveRows()
{
    CQorNeloFileInfoArray* rows = SelectAllFileData(1);
    int n = rows ? static_cast<int>(rows->GetCount()) : 0;
    delete rows;
    return n;
}

void AddDocument(const std::wstring& save, int i, const std::wstring& pdfTemplate, const Bytes& jpeg)
{
    wchar_t name[64];
    switch (i % 3) {
    case 0:
        swprintf(name, 64, L"\\doc%05d.pdf", i);
        CopyFileW(pdfTemplate.c_str(), (save + name).c_str(), FALSE);
        break;
    case 1:
        swprintf(name, 64, L"\\doc%05d.jpg", i);
        WriteBytes(save + name, jpeg);
        break;
    default:
        swprintf(name, 64, L"\\doc%05d", i);
        CreateDirectoryW((save + name).c_str(), nullptr);
        WriteBytes(save + name + L"\\p1.jpg", jpeg);
        WriteBytes(save + name + L"\\p2.jpg", jpeg);
        break;
    }
}

void RemoveDocument(const std::wstring& save, int i)
{
    wchar_t name[64];
    switch (i % 3) {
    case 0: swprintf(name, 64, L"\\doc%05d.pdf", i); DeleteFileW((save + name).c_str()); break;
    case 1: swprintf(name, 64, L"\\doc%05d.jpg", i); DeleteFileW((save + name).c_str()); break;
    default:
        swprintf(name, 64, L"\\doc%05d", i);
        DeleteFileW((save + name + L"\\p1.jpg").c_str());
        DeleteFileW((save + name + L"\\p2.jpg").c_str());
        RemoveDirectoryW((save + name).c_str());
        break;
    }
}

void Pass(const wchar_t* label, CDlgSetEvn::FileManagePass& pass, const std::wstring& thumbs, int documents)
{
    int before = CountFiles(thumbs);
    double t0 = Now();
    BOOL ok = CDlgSetEvn::RunFileManagePass(pass);
    double t = Now() - t0;
    int rows = LiveRows();
    wprintf(L"%-22ls %s: %.0f ms, %.3f ms per document, %d thumbnails made, rows %d of %d documents (%ls)\n", label,
            ok ? "done" : "FAILED", t, t / documents, CountFiles(thumbs) - before, rows, documents,
            rows == documents ? L"equal" : L"differ");
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: refresh_bench <dir> <documents>\n");
        return 2;
    }
    const std::wstring dir = argv[1];
    const int n = _wtoi(argv[2]);
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring save = dir + L"\\save", thumbs = dir + L"\\thumbs", scan = dir + L"\\NELO20260101000000";
    CreateDirectoryW(save.c_str(), nullptr);
    CreateDirectoryW(thumbs.c_str(), nullptr);
    CreateDirectoryW(scan.c_str(), nullptr);
    CreateTable(QORDB_TABLE_FILEINFO | QORDB_TABLE_SUBFILEINFO);
    DeleteAllFileData();

    // One two-page PDF of this system's writer, copied for every PDF document.
    const Bytes jpeg = doctest::MakeJpeg(620, 877, false, true);
    QORNeloFile_File_Properties_struct props;
    CString base((dir + L"\\template").c_str());
    for (int i = 0; i < 2; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"p%d.jpg", i + 1);
        WriteBytes(scan + L"\\" + name, jpeg);
        CQorNeloRawFile raw;
        raw.m_strFolder = scan.c_str();
        raw.m_strFileName = name;
        raw.m_nKind = 0;
        raw.m_nPageNo = i;
        raw.m_dwSize = static_cast<DWORD>(jpeg.size());
        CreateNeloFile(1, &raw, &props, 160, 160, base, CString(thumbs.c_str()), 0, 0);
    }
    CreateNeloFile(1, nullptr, &props, 0, 0, base, CString(thumbs.c_str()), 1, 0);
    const std::wstring pdfTemplate = props.strFilePath.GetString();
    DeleteAllFileData();
    for (int i = 0; i < n; ++i) AddDocument(save, i, pdfTemplate, jpeg);

    wprintf(L"%d documents (PDFs, JPEG files and JPEG folders)\n", n);
    // The thumbnail's own time: what the pass must do for each new document of the mix.
    {
        const std::wstring own = dir + L"\\own";
        CreateDirectoryW(own.c_str(), nullptr);
        const std::wstring jpegPath = own + L"\\page.jpg";
        WriteBytes(jpegPath, jpeg);
        const int kRounds = 30;
        double tPdf = 0, tJpeg = 0;
        for (int i = 0; i < kRounds; ++i) {
            wchar_t name[64];
            swprintf(name, 64, L"\\p%d.jpg", i);
            double t0 = Now();
            CString picture;
            GetFileForPreview(CString(pdfTemplate.c_str()), 1, QORFILE_TYPE_PDF, &picture, nullptr);
            CreateThumbnail(picture, CString((own + name).c_str()), 200, 200);
            DeleteFileW(picture);
            double t1 = Now();
            swprintf(name, 64, L"\\j%d.jpg", i);
            CreateThumbnail(CString(jpegPath.c_str()), CString((own + name).c_str()), 200, 200);
            double t2 = Now();
            tPdf += t1 - t0;
            tJpeg += t2 - t1;
        }
        tPdf /= kRounds;
        tJpeg /= kRounds;
        wprintf(L"thumbnail's own time: PDF %.3f ms, JPEG %.3f ms, per document of the mix %.3f ms\n", tPdf, tJpeg,
                (tPdf + 2 * tJpeg) / 3);
    }

    CDlgSetEvn::FileManagePass pass;
    pass.strSaveFolder = save.c_str();
    pass.strThumbFolder = thumbs.c_str();
    pass.nThumbWidth = pass.nThumbHeight = 200;
    Pass(L"empty database", pass, thumbs, n);
    // What the platform asks for one new file in the thumbnail folder as the
    // pass left it (the pass makes one for each new thumbnail).
    {
        const int kFiles = 50;
        double t0 = Now();
        for (int i = 0; i < kFiles; ++i) {
            wchar_t name[64];
            swprintf(name, 64, L"\\zz-probe-%03d.tmp", i);
            HANDLE h = CreateFileW((thumbs + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
        double t = (Now() - t0) / kFiles;
        for (int i = 0; i < kFiles; ++i) {
            wchar_t name[64];
            swprintf(name, 64, L"\\zz-probe-%03d.tmp", i);
            DeleteFileW((thumbs + name).c_str());
        }
        wprintf(L"a new empty file in the thumbnail folder (%d files): %.3f ms\n", CountFiles(thumbs), t);
    }
    // The unchanged pass three times: its best shows the pass, not the machine's other work.
    for (int i = 0; i < 3; ++i) Pass(L"unchanged", pass, thumbs, n);
    for (int i = 0; i < 100 && i < n; ++i) RemoveDocument(save, i);
    for (int i = 0; i < 100; ++i) AddDocument(save, n + i, pdfTemplate, jpeg);
    Pass(L"100 removed, 100 added", pass, thumbs, n);
    return 0;
}
