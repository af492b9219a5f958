// The document file library through its exports, on real files and a real
// database in a scratch folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcessCheck.h"
#include "DocFixtures.h"
#include "JpegProbes.h"
#include "common/QorNeloCommon.h"
#include "common/QorNeloPipeline.h"
#include "docfile/JpegFrame.h"
#include "docfile/PdfEditor.h"
#include "docfile/QorNeloFile.h"
#include "filedb/QorNeloDb.h"

using namespace doctest;

namespace {

// Whether the program's log holds a line of this text followed by the path.
bool Logged(const char* text, const std::wstring& path)
{
    wchar_t log[MAX_PATH] = {};
    CmnGetLogFilePath(log, MAX_PATH);
    return ReadLogText(log).find(text + std::string(path.begin(), path.end())) != std::string::npos;
}

struct Rows {
    std::unique_ptr<CQorNeloFileInfoArray> list;
    explicit Rows(CQorNeloFileInfoArray* p) : list(p) {}
    INT_PTR Count() const { return list ? list->GetSize() : 0; }
    const CQorNeloFileInfo& operator[](INT_PTR i) const { return list->ElementAt(i); }
};

Rows DocRows(const std::wstring& name) { return Rows(SelectFileDataByFileNameW(name.c_str(), 0, 0)); }
Rows PageRows(const std::wstring& folder) { return Rows(SelectSubFilesW(folder.c_str())); }

std::wstring TempFolder()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return temp;
}

class DocFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DeleteAllFileData());
        save_ = ScratchDir(L"save");
        thumbs_ = ScratchDir(L"thumbs");
        Gdiplus::GdiplusStartupInput in;
        Gdiplus::GdiplusStartup(&gdiplus_, &in, nullptr);
    }
    void TearDown() override
    {
        RemoveTree(save_);
        RemoveTree(thumbs_);
        for (const std::wstring& d : extra_) {
            RemoveTree(d);
        }
        Gdiplus::GdiplusShutdown(gdiplus_);
    }

    // Pages where the scan service puts them: the "NELO" folder under the
    // temporary folder for a PDF scan, the save folder or the scan's own
    // folder for JPEG scans.
    std::wstring PageFolder(int kind, bool together, const std::wstring& base)
    {
        std::wstring folder;
        if (kind == 0) {
            static int n = 0;
            wchar_t name[32];
            swprintf(name, 32, L"NELO2026%010d", static_cast<int>(GetCurrentProcessId() % 100000) * 1000 + ++n);
            folder = TempFolder() + name;
            extra_.push_back(folder);
        } else if (together) {
            folder = save_ + L"\\" + base;
        } else {
            folder = save_;
        }
        CreateDirectoryW(folder.c_str(), nullptr);
        return folder;
    }

    struct ScanResult {
        std::vector<int> pageResults;
        int finish = -1;
        QORNeloFile_File_Properties_struct props;
        std::wstring folder;
        std::vector<std::wstring> pageFiles;
    };

    // One whole scan through CreateNeloFile; pages given as file contents.
    ScanResult Scan(int kind, bool together, const std::wstring& base, const std::vector<Bytes>& pages,
                    int mode = QORFILE_FINISH_CLOSE, int model = 1, const wchar_t* ext = L".jpg")
    {
        ScanResult r;
        r.folder = PageFolder(kind, together, base);
        for (size_t i = 0; i < pages.size(); ++i) {
            wchar_t name[128];
            swprintf(name, 128, L"%ls_%03d%ls", base.c_str(), static_cast<int>(i + 1), ext);
            std::wstring path = r.folder + L"\\" + name;
            WriteBytes(path, pages[i]);
            r.pageFiles.push_back(path);
            CQorNeloRawFile raw;
            raw.m_strFolder = r.folder.c_str();
            raw.m_strFileName = name;
            raw.m_nKind = kind;
            raw.m_bJpegTogether = together;
            raw.m_nPageNo = static_cast<int>(i);
            raw.m_dwSize = static_cast<DWORD>(pages[i].size());
            r.pageResults.push_back(CreateNeloFile(model, &raw, &r.props, 160, 160,
                                                   CString((save_ + L"\\" + base).c_str()),
                                                   CString(thumbs_.c_str()), 0, 0));
        }
        r.finish = CreateNeloFile(model, nullptr, &r.props, 0, 0, CString((save_ + L"\\" + base).c_str()),
                                  CString(thumbs_.c_str()), 1, mode);
        return r;
    }

    std::wstring save_, thumbs_;
    std::vector<std::wstring> extra_;
    ULONG_PTR gdiplus_ = 0;
};

std::vector<Bytes> Pages(int n, int w = 320, int h = 448)
{
    std::vector<Bytes> pages;
    for (int i = 0; i < n; ++i) {
        pages.push_back(MakeJpeg(w + 16 * i, h, false, true));
    }
    return pages;
}

}  // namespace

TEST_F(DocFileTest, PdfScanMakesOneDocumentAndRemovesThePageImages)
{
    ScanResult r = Scan(0, false, L"report", Pages(3));
    EXPECT_EQ((std::vector<int>{0, 0, 0}), r.pageResults);
    EXPECT_EQ(0, r.finish);
    std::wstring pdf = save_ + L"\\report.pdf";
    EXPECT_EQ(pdf, std::wstring(r.props.strFilePath));
    EXPECT_EQ(3, r.props.nPageCount);
    EXPECT_EQ(QORFILE_TYPE_PDF, r.props.nFileType);
    EXPECT_EQ(L"report.pdf", std::wstring(r.props.strFileName));
    EXPECT_EQ(SizeOf(pdf), r.props.nFileSize);
    EXPECT_EQ(1, CountFiles(thumbs_));
    EXPECT_TRUE(Exists(std::wstring(r.props.strThumbnailPath)));
    EXPECT_FALSE(Exists(r.folder));
    EXPECT_EQ(3, QORPDFGetPageCount(pdf.c_str()));

    Rows rows = DocRows(L"report.pdf");
    ASSERT_EQ(1, rows.Count());
    EXPECT_EQ(3, rows[0].PAGE_NO);
    EXPECT_EQ(r.props.nFileSize, rows[0].FILE_SIZE);
    EXPECT_EQ(std::wstring(r.props.strThumbnailPath), std::wstring(rows[0].THUBNAIL_NAME));

    CQorNeloFilePropertiesArray list;
    GetFiles(&list, CString(), 0);
    ASSERT_EQ(1, list.GetSize());
    EXPECT_EQ(QORFILE_TYPE_PDF, list[0].nFileType);
    EXPECT_EQ(3, list[0].nPageCount);
    EXPECT_EQ(1, IsEditable(CString(pdf.c_str())));
    int count = 0;
    EXPECT_EQ(1, GetPDFPageNo(CString(pdf.c_str()), &count));
    EXPECT_EQ(3, count);
}

TEST_F(DocFileTest, PdfNamesSkipTakenOnesUpToTheLastSuffix)
{
    WriteBytes(save_ + L"\\base.pdf", Bytes(10, 'x'));
    WriteBytes(save_ + L"\\base_001.pdf", Bytes(10, 'x'));
    ScanResult r = Scan(0, false, L"base", Pages(1));
    EXPECT_EQ(0, r.finish);
    EXPECT_EQ(save_ + L"\\base_002.pdf", std::wstring(r.props.strFilePath));

    // Every name up to _999 taken: nothing is written or registered, the
    // page image stays and the caller hears of it.
    for (int n = 3; n <= 999; ++n) {
        wchar_t name[64];
        swprintf(name, 64, L"\\base_%03d.pdf", n);
        WriteBytes(save_ + name, Bytes(1, 'x'));
    }
    ScanResult full = Scan(0, false, L"base", Pages(1));
    EXPECT_EQ(QORFILE_CREATE_NOT_WRITTEN, full.pageResults[0]);
    EXPECT_EQ(QORFILE_CREATE_NOT_WRITTEN, full.finish);
    EXPECT_TRUE(Exists(full.pageFiles[0]));
    CQorNeloFilePropertiesArray list;
    GetFiles(&list, CString(), 0);
    EXPECT_EQ(1, list.GetSize());
}

TEST_F(DocFileTest, RefusedPdfPagesAreReportedAndTheirImagesKept)
{
    // An Exif JPEG is not a page the PDF writer takes.
    Bytes exif = MakeJpeg(200, 300);
    exif[3] = 0xE1;
    std::vector<Bytes> pages = {MakeJpeg(200, 300), exif, MakeJpeg(200, 300)};
    ScanResult r = Scan(0, false, L"partly", pages);
    EXPECT_EQ((std::vector<int>{0, QORFILE_CREATE_NOT_WRITTEN, 0}), r.pageResults);
    EXPECT_EQ(0, r.finish);
    EXPECT_EQ(2, r.props.nPageCount);
    EXPECT_EQ(1, DocRows(L"partly.pdf").Count());
    EXPECT_TRUE(Exists(r.pageFiles[1]));

    // No page at all taken: no PDF, no row, the images stay, an error.
    ScanResult none = Scan(0, false, L"nothing", {exif});
    EXPECT_EQ(QORFILE_CREATE_NOT_WRITTEN, none.finish);
    EXPECT_FALSE(Exists(save_ + L"\\nothing.pdf"));
    EXPECT_EQ(0, DocRows(L"nothing.pdf").Count());
    EXPECT_TRUE(Exists(none.pageFiles[0]));
}

TEST_F(DocFileTest, JpegScansMakeOneDocumentPerPageOrOneFolder)
{
    ScanResult files = Scan(1, false, L"photo", Pages(3));
    EXPECT_EQ((std::vector<int>{0, 0, 0}), files.pageResults);
    EXPECT_EQ(0, files.finish);
    EXPECT_EQ(3, CountFiles(thumbs_));
    for (int i = 1; i <= 3; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"photo_%03d.jpg", i);
        Rows rows = DocRows(name);
        ASSERT_EQ(1, rows.Count()) << i;
        EXPECT_EQ(1, rows[0].PAGE_NO);
        EXPECT_EQ(SizeOf(files.pageFiles[i - 1]), rows[0].FILE_SIZE);
    }
    EXPECT_EQ(L"photo_003.jpg", std::wstring(files.props.strFileName));
    EXPECT_EQ(QORFILE_TYPE_JPEG, files.props.nFileType);

    ScanResult folder = Scan(1, true, L"album", Pages(3));
    EXPECT_EQ(0, folder.finish);
    EXPECT_EQ(4, CountFiles(thumbs_));
    Rows pages = PageRows(L"album");
    ASSERT_EQ(3, pages.Count());
    Rows doc = DocRows(L"album");
    ASSERT_EQ(1, doc.Count());
    EXPECT_EQ(3, doc[0].PAGE_NO);
    long long sum = 0;
    for (const std::wstring& p : folder.pageFiles) {
        sum += SizeOf(p);
    }
    EXPECT_EQ(sum, doc[0].FILE_SIZE);
    EXPECT_EQ(QORFILE_TYPE_JPEG_FOLDER, folder.props.nFileType);
    EXPECT_EQ(save_ + L"\\album", std::wstring(folder.props.strFilePath));
    EXPECT_EQ(3, folder.props.nPageCount);

    // The folder's modification time is its last write.
    WIN32_FILE_ATTRIBUTE_DATA d;
    ASSERT_TRUE(GetFileAttributesExW(folder.props.strFilePath, GetFileExInfoStandard, &d));
    ULARGE_INTEGER t{{d.ftLastWriteTime.dwLowDateTime, d.ftLastWriteTime.dwHighDateTime}};
    EXPECT_EQ(static_cast<__time64_t>((t.QuadPart - 116444736000000000ULL) / 10000000ULL), doc[0].FILE_MODIFICATION_DATE);

    CQorNeloFilePropertiesArray list;
    GetFiles(&list, CString(), 0);
    ASSERT_EQ(4, list.GetSize());
    int folders = 0;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        folders += list[i].nFileType == QORFILE_TYPE_JPEG_FOLDER;
    }
    EXPECT_EQ(1, folders);
}

TEST_F(DocFileTest, ThumbnailFailureLeavesTheJpegUnregistered)
{
    // A page file that is no picture at all.
    ScanResult r = Scan(1, false, L"broken", {Bytes(3000, 0x42)});
    EXPECT_EQ(QORFILE_CREATE_NO_THUMBNAIL, r.pageResults[0]);
    EXPECT_EQ(0, DocRows(L"broken_001.jpg").Count());
    EXPECT_EQ(L"broken_001.jpg", std::wstring(r.props.strFileName));
    EXPECT_EQ(1, r.props.nPageCount);
}

TEST_F(DocFileTest, RollBackRemovesWhatTheScanMade)
{
    ScanResult pdf = Scan(0, false, L"gone", Pages(2), QORFILE_FINISH_ROLLBACK);
    EXPECT_FALSE(Exists(save_ + L"\\gone.pdf"));
    EXPECT_FALSE(Exists(pdf.folder));
    EXPECT_EQ(0, DocRows(L"gone.pdf").Count());

    ScanResult files = Scan(1, false, L"single", Pages(2), QORFILE_FINISH_ROLLBACK);
    EXPECT_FALSE(Exists(files.pageFiles[0]));
    EXPECT_FALSE(Exists(files.pageFiles[1]));
    EXPECT_EQ(0, DocRows(L"single_001.jpg").Count());

    // A JPEG folder: only the job's pages go; a stranger's file keeps the folder.
    std::wstring keep = save_ + L"\\kept\\notes.txt";
    CreateDirectoryW((save_ + L"\\kept").c_str(), nullptr);
    WriteBytes(keep, Bytes(5, 'n'));
    ScanResult folder = Scan(1, true, L"kept", Pages(2), QORFILE_FINISH_ROLLBACK);
    EXPECT_FALSE(Exists(folder.pageFiles[0]));
    EXPECT_TRUE(Exists(keep));
    EXPECT_EQ(0, PageRows(L"kept").Count());
    ScanResult folder2 = Scan(1, true, L"empty", Pages(2), QORFILE_FINISH_ROLLBACK);
    EXPECT_FALSE(Exists(folder2.folder));

    EXPECT_EQ(0, CountFiles(thumbs_));
    CQorNeloFilePropertiesArray list;
    GetFiles(&list, CString(), 0);
    EXPECT_EQ(0, list.GetSize());
}

TEST_F(DocFileTest, PdfPagesOutsideTheScanFolderAreNeverTakenWithTheirFolder)
{
    // Pages in an ordinary folder (not a scan's own temporary folder): the
    // finish removes the page files only.
    std::wstring folder = ScratchDir(L"notmine");
    extra_.push_back(folder);
    WriteBytes(folder + L"\\other.txt", Bytes(3, 'o'));
    Bytes page = MakeJpeg(200, 300);
    WriteBytes(folder + L"\\p1.jpg", page);
    CQorNeloRawFile raw;
    raw.m_strFolder = folder.c_str();
    raw.m_strFileName = L"p1.jpg";
    raw.m_nKind = 0;
    raw.m_nPageNo = 0;
    raw.m_dwSize = static_cast<DWORD>(page.size());
    QORNeloFile_File_Properties_struct props;
    CString base((save_ + L"\\outside").c_str());
    EXPECT_EQ(0, CreateNeloFile(1, &raw, &props, 160, 160, base, CString(thumbs_.c_str()), 0, 0));
    EXPECT_EQ(0, CreateNeloFile(1, nullptr, &props, 0, 0, base, CString(thumbs_.c_str()), 1, 0));
    EXPECT_TRUE(Exists(folder + L"\\other.txt"));
    EXPECT_FALSE(Exists(folder + L"\\p1.jpg"));
    EXPECT_TRUE(Exists(save_ + L"\\outside.pdf"));
}

TEST_F(DocFileTest, KeepOpenFinishContinuesTheSamePdf)
{
    ScanResult first = Scan(0, false, L"joined", Pages(1), QORFILE_FINISH_KEEP_OPEN);
    EXPECT_EQ(0, first.finish);
    EXPECT_EQ(0, DocRows(L"joined.pdf").Count());
    ScanResult second = Scan(0, false, L"joined", Pages(2));
    EXPECT_EQ(0, second.finish);
    EXPECT_EQ(save_ + L"\\joined.pdf", std::wstring(second.props.strFilePath));
    EXPECT_EQ(3, second.props.nPageCount);
    EXPECT_EQ(3, QORPDFGetPageCount((save_ + L"\\joined.pdf").c_str()));
}

TEST_F(DocFileTest, DeleteToTheRecycleBinMarksAndUndoClears)
{
    ScanResult r = Scan(1, true, L"trash", Pages(2));
    std::wstring folder = r.folder;
    EXPECT_EQ(1, DeleteNeloFile(CString(folder.c_str()), 1, 0, 0));
    EXPECT_FALSE(Exists(folder));
    CQorNeloFilePropertiesArray list;
    GetFiles(&list, CString(), 0);
    EXPECT_EQ(0, list.GetSize());
    // The folder went to the Recycle Bin (the test's own trash).
    wchar_t xdg[MAX_PATH] = {};
    GetEnvironmentVariableW(L"XDG_DATA_HOME", xdg, MAX_PATH);
    ASSERT_NE(0, xdg[0]);
    std::wstring trash = std::wstring(L"Z:") + xdg + L"/Trash/files/trash";
    EXPECT_TRUE(Exists(trash)) << trash.c_str();

    EXPECT_EQ(1, UndoDeleteFile(CString(folder.c_str())));
    list.RemoveAll();
    GetFiles(&list, CString(), 0);
    EXPECT_EQ(1, list.GetSize());
    EXPECT_EQ(2, PageRows(L"trash").Count());

    // Marked again, then purged.
    EXPECT_EQ(1, DeleteNeloFile(CString(folder.c_str()), 1, 0, 0));  // nothing on disk any more: still marks
    EXPECT_EQ(1, DeleteAllAutoDeleteData());
    EXPECT_EQ(0, DocRows(L"trash").Count());
    EXPECT_EQ(0, PageRows(L"trash").Count());
}

TEST_F(DocFileTest, PermanentDeleteAndRefusedPaths)
{
    ScanResult r = Scan(1, false, L"perm", Pages(1));
    std::wstring file = r.pageFiles[0];
    EXPECT_EQ(1, DeleteNeloFile(CString(file.c_str()), 0, 1, 0));
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(1, DocRows(L"perm_001.jpg").Count());  // not marked
    EXPECT_EQ(0, DeleteNeloFile(CString(L"nofolder.jpg"), 1, 1, 0));
    EXPECT_EQ(0, DeleteNeloFile(CString((save_ + L"\\").c_str()), 1, 1, 0));

    // A path longer than the shell's buffer is refused, not cut short.
    std::wstring deep = save_;
    while (deep.size() < 250) {
        deep += L"\\abcdefghijklmnopqrstuvwxyz";
        CreateDirectoryW(deep.c_str(), nullptr);
    }
    std::wstring longFile = deep + L"\\zz.jpg";
    ASSERT_TRUE(WriteBytes(longFile, Bytes(10, 'z')));
    ASSERT_GT(longFile.size(), 258u);
    EXPECT_EQ(0, DeleteNeloFile(CString(longFile.c_str()), 0, 1, 0));
    EXPECT_TRUE(Exists(longFile));
}

TEST_F(DocFileTest, RenameEachKindAndRefuseBadNames)
{
    ScanResult pdf = Scan(0, false, L"old", Pages(1));
    ScanResult jpg = Scan(1, false, L"pic", Pages(1));
    ScanResult folder = Scan(1, true, L"fold", Pages(2));

    EXPECT_EQ(0, RenameFiles(pdf.props.strFilePath, 0, CString(L"new.pdf")));
    EXPECT_TRUE(Exists(save_ + L"\\new.pdf"));
    Rows rows = DocRows(L"new.pdf");
    ASSERT_EQ(1, rows.Count());
    EXPECT_EQ(save_ + L"\\new.pdf", std::wstring(rows[0].FILE_PATH));

    EXPECT_EQ(0, RenameFiles(CString(jpg.pageFiles[0].c_str()), 1, CString(L"Ünïcödé 写真.jpg")));
    EXPECT_EQ(1, DocRows(L"Ünïcödé 写真.jpg").Count());
    EXPECT_TRUE(Exists(save_ + L"\\Ünïcödé 写真.jpg"));

    EXPECT_EQ(0, RenameFiles(CString(folder.folder.c_str()), 2, CString(L"renamed")));
    Rows pages = PageRows(L"renamed");
    ASSERT_EQ(2, pages.Count());
    EXPECT_EQ(L"fold_001.jpg", std::wstring(pages[0].FILE_NAME));  // page files keep their names
    EXPECT_TRUE(Exists(save_ + L"\\renamed\\fold_001.jpg"));

    for (const wchar_t* bad : {L"a\\b.pdf", L"a/b.pdf", L"c:d.pdf", L"x*.pdf", L"q?.pdf", L"\"q\".pdf", L"<a>.pdf",
                               L"a|b.pdf", L"CON", L"nul.pdf", L"COM1.txt", L"..", L"", L"..\\up.pdf",
                               // the system would drop a trailing period or space, so the
                               // file's name would no longer be the row's
                               L"new.pdf.", L"new.pdf ", L"other. "}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(wcslen(bad)));
        EXPECT_EQ(QORFILE_RENAME_FILE_ERROR, RenameFiles(CString((save_ + L"\\new.pdf").c_str()), 0, CString(bad)));
        EXPECT_TRUE(Exists(save_ + L"\\new.pdf"));
    }
    EXPECT_EQ(QORFILE_RENAME_FILE_ERROR, RenameFiles(CString((save_ + L"\\missing.pdf").c_str()), 0, CString(L"m.pdf")));

    // No row to update: the rename on disk is taken back.
    WriteBytes(save_ + L"\\stray.pdf", Bytes(4, 's'));
    EXPECT_EQ(QORFILE_RENAME_DB_ERROR, RenameFiles(CString((save_ + L"\\stray.pdf").c_str()), 0, CString(L"moved.pdf")));
    EXPECT_TRUE(Exists(save_ + L"\\stray.pdf"));
    EXPECT_FALSE(Exists(save_ + L"\\moved.pdf"));
}

TEST_F(DocFileTest, EditJpegFileAndJpegFolderPages)
{
    ScanResult jpg = Scan(1, false, L"turn", {MakeJpeg(64, 48, false, true)});
    std::wstring file = jpg.pageFiles[0];
    EXPECT_EQ(0, EditFile(CString(file.c_str()), 1, 1, 0, -90, FALSE));  // -90 turns by 270
    int w = 0, h = 0;
    ASSERT_TRUE(JpegSize(file, &w, &h));
    EXPECT_EQ(48, w);
    EXPECT_EQ(64, h);
    EXPECT_EQ(1, CheckJPEGIsEditable(CString(file.c_str())) + 0 * w);
    EXPECT_EQ(0, EditFile(CString(file.c_str()), 1, 1, 0, 720, TRUE));  // nothing to do
    ASSERT_TRUE(JpegSize(file, &w, &h));
    EXPECT_EQ(48, w);
    Rows rows = DocRows(L"turn_001.jpg");
    ASSERT_EQ(1, rows.Count());
    EXPECT_EQ(SizeOf(file), rows[0].FILE_SIZE);

    std::vector<Bytes> pages;
    for (int i = 0; i < 5; ++i) {
        pages.push_back(MakeJpeg(64 + 16 * i, 48));
    }
    ScanResult folder = Scan(1, true, L"five", pages);
    EXPECT_EQ(0, EditFile(CString(folder.pageFiles[1].c_str()), 2, 1, 2, 90, FALSE));
    Rows doc = DocRows(L"five");
    long long total = 0;
    for (const std::wstring& p : folder.pageFiles) {
        total += SizeOf(p);
    }
    EXPECT_EQ(total, doc[0].FILE_SIZE);
    Rows prows = PageRows(L"five");
    EXPECT_EQ(SizeOf(folder.pageFiles[1]), prows[1].FILE_SIZE);

    EXPECT_EQ(0, EditFile(CString(folder.pageFiles[2].c_str()), 2, 0, 3, 0, TRUE));
    EXPECT_FALSE(Exists(folder.pageFiles[2]));
    doc = DocRows(L"five");
    EXPECT_EQ(4, doc[0].PAGE_NO);
    EXPECT_EQ(total - static_cast<long long>(pages[2].size()), doc[0].FILE_SIZE);
    EXPECT_EQ(4, PageRows(L"five").Count());

    // Preview pages of the folder in creation order.
    CString out;
    int size = -1;
    EXPECT_EQ(1, GetFileForPreview(CString(folder.folder.c_str()), 3, 2, &out, &size));
    EXPECT_EQ(folder.pageFiles[3], std::wstring(out));
    EXPECT_EQ(SizeOf(folder.pageFiles[3]), size);
    EXPECT_EQ(0, GetFileForPreview(CString(folder.folder.c_str()), 0, 2, &out, &size));
    EXPECT_EQ(0, GetFileForPreview(CString(folder.folder.c_str()), 5, 2, &out, &size));
    size = 77;
    EXPECT_EQ(1, GetFileForPreview(CString(file.c_str()), 1, 1, &out, &size));
    EXPECT_EQ(file, std::wstring(out));
    EXPECT_EQ(77, size);

    EXPECT_EQ(QORFILE_EDIT_BAD_ARGS, EditFile(CString(file.c_str()), 1, 2, 0, 90, FALSE));
    EXPECT_EQ(QORFILE_EDIT_BAD_ARGS, EditFile(CString(file.c_str()), 5, 1, 0, 90, FALSE));
    EXPECT_EQ(QORFILE_EDIT_BAD_ARGS, EditFile(CString((save_ + L"\\none.jpg").c_str()), 1, 1, 0, 90, FALSE));
}

TEST_F(DocFileTest, PdfEditsReachTheFileOnlyWithCommit)
{
    ScanResult r = Scan(0, false, L"edit", Pages(4));
    std::wstring pdf = save_ + L"\\edit.pdf";
    Bytes before = ReadBytes(pdf);
    EXPECT_EQ(0, EditFile(CString(pdf.c_str()), 0, 1, 2, 90, FALSE));
    EXPECT_EQ(before, ReadBytes(pdf));
    // The same document, its path written with doubled backslashes.
    std::wstring doubled = pdf;
    for (size_t pos = doubled.find(L'\\', 3); pos != std::wstring::npos; pos = doubled.find(L'\\', pos + 2)) {
        doubled.insert(pos, 1, L'\\');
    }
    EXPECT_EQ(0, EditFile(CString(doubled.c_str()), 0, 0, 3, 0, TRUE));
    EXPECT_EQ(3, QORPDFGetPageCount(pdf.c_str()));
    Bytes after = ReadBytes(pdf);
    std::string text(after.begin(), after.end());
    EXPECT_NE(std::string::npos, text.find("/Rotate 090"));
    Rows rows = DocRows(L"edit.pdf");
    EXPECT_EQ(3, rows[0].PAGE_NO);
    EXPECT_EQ(SizeOf(pdf), rows[0].FILE_SIZE);

    // An unfinished edit of one file is never saved over another.
    ScanResult other = Scan(0, false, L"other", Pages(2));
    std::wstring pdf2 = save_ + L"\\other.pdf";
    Bytes first = ReadBytes(pdf);
    EXPECT_EQ(0, EditFile(CString(pdf.c_str()), 0, 0, 1, 0, FALSE));
    EXPECT_EQ(0, EditFile(CString(pdf2.c_str()), 0, 1, 1, 180, TRUE));
    EXPECT_EQ(first, ReadBytes(pdf));
    EXPECT_EQ(3, QORPDFGetPageCount(pdf.c_str()));
    EXPECT_EQ(2, QORPDFGetPageCount(pdf2.c_str()));
    // A refused page drops the kept edit without writing.
    EXPECT_EQ(QORFILE_EDIT_FILE_ERROR, EditFile(CString(pdf2.c_str()), 0, 0, 9, 0, TRUE));
    EXPECT_EQ(2, QORPDFGetPageCount(pdf2.c_str()));
}

TEST_F(DocFileTest, PreviewImagesOfPdfPages)
{
    ScanResult r = Scan(0, false, L"view", {MakeJpeg(320, 448), MakeJpeg(448, 320)});
    std::wstring pdf = save_ + L"\\view.pdf";
    CString out;
    ASSERT_EQ(1, GetFileForPreview(CString(pdf.c_str()), 2, 0, &out, nullptr));
    std::wstring first(out);
    EXPECT_NE(std::wstring::npos, first.find(L"\\tempPic\\"));
    int w = 0, h = 0;
    ASSERT_TRUE(JpegSize(first, &w, &h));
    EXPECT_EQ(448, w);
    EXPECT_EQ(320, h);
    // The next image of the same page takes the next free number.
    ASSERT_EQ(1, GetFileForPreview(CString(pdf.c_str()), 2, 0, &out, nullptr));
    EXPECT_NE(first, std::wstring(out));
    // A rotated page comes out turned.
    EXPECT_EQ(0, EditFile(CString(pdf.c_str()), 0, 1, 1, 90, TRUE));
    ASSERT_EQ(1, GetFileForPreview(CString(pdf.c_str()), 1, 0, &out, nullptr));
    ASSERT_TRUE(JpegSize(std::wstring(out), &w, &h));
    EXPECT_EQ(448, w);
    EXPECT_EQ(320, h);
    EXPECT_EQ(0, GetFileForPreview(CString(pdf.c_str()), 3, 0, &out, nullptr));
    EXPECT_EQ(0, GetFileForPreview(CString(pdf.c_str()), 1, 7, &out, nullptr));
    // Not one of this system's PDFs.
    WriteBytes(save_ + L"\\foreign.pdf", Bytes(400, 'f'));
    EXPECT_EQ(0, GetFileForPreview(CString((save_ + L"\\foreign.pdf").c_str()), 1, 0, &out, nullptr));
    EXPECT_EQ(0, IsEditable(CString((save_ + L"\\foreign.pdf").c_str())));
}

TEST_F(DocFileTest, ThumbnailExports)
{
    std::wstring src = save_ + L"\\src.jpg";
    WriteBytes(src, MakeJpeg(2480, 3508));
    std::wstring thumb = thumbs_ + L"\\t.jpg";
    // No old thumbnail is nothing to remove.
    EXPECT_EQ(1, CreateThumbnailForPreview(160, 160, CString(src.c_str()), CString(thumb.c_str())));
    int w = 0, h = 0;
    ASSERT_TRUE(JpegSize(thumb, &w, &h));
    EXPECT_EQ(113, w);
    EXPECT_EQ(160, h);
    EXPECT_EQ(1, CreateThumbnailForPreview(200, 100, CString(src.c_str()), CString(thumb.c_str())));
    ASSERT_TRUE(JpegSize(thumb, &w, &h));
    EXPECT_EQ(70, w);
    EXPECT_EQ(0, CreateThumbnail(CString((save_ + L"\\none.jpg").c_str()), CString(thumb.c_str()), 10, 10));

    // Names: a folder prefix stays in front; fixed-width time fields; an
    // existing file is never taken again.
    CString name = CString((thumbs_ + L"\\").c_str());
    GetThumbnailName(CString(), &name);
    std::wstring n(name);
    std::wstring leaf = n.substr(thumbs_.size() + 1);
    ASSERT_EQ(21u, leaf.size()) << leaf.c_str();  // yyyymmddhhmmssmmm.jpg
    EXPECT_EQ(L".jpg", leaf.substr(17));
    WriteBytes(n, Bytes(1, 't'));
    CString again = CString((thumbs_ + L"\\").c_str());
    GetThumbnailName(CString(), &again);
    EXPECT_NE(n, std::wstring(again));

    ScanResult r = Scan(1, false, L"deflt", Pages(1));
    std::wstring old(r.props.strThumbnailPath);
    EXPECT_EQ(1, CreateDefualtThumbnail(160, 160, CString(src.c_str()), CString(thumbs_.c_str()), CString(L"deflt_001.jpg")));
    Rows rows = DocRows(L"deflt_001.jpg");
    EXPECT_NE(old, std::wstring(rows[0].THUBNAIL_NAME));
    EXPECT_TRUE(Exists(std::wstring(rows[0].THUBNAIL_NAME)));
    EXPECT_TRUE(Exists(old));
    EXPECT_EQ(0, CreateDefualtThumbnail(160, 160, CString(src.c_str()), CString(thumbs_.c_str()), CString(L"nobody.jpg")));
}

// A JPEG whose segment runs past the end of its data is refused by our
// decoder and given to no other decoder in this process (Wine's GDI+ decoder
// dies on such data from a memory stream). The first call runs in a child
// process, so that a crash fails the case instead of ending the test program.
TEST_F(DocFileTest, DamagedJpegGetsAClearFailureAndTheProgramKeepsRunning)
{
    for (Overrun which : {Overrun::App0, Overrun::Comment}) {
        SCOPED_TRACE(which == Overrun::App0 ? "APP0 past the end" : "comment past the end");
        const std::wstring src = save_ + L"\\damaged.jpg", thumb = thumbs_ + L"\\damaged_thumb.jpg";
        ASSERT_TRUE(WriteBytes(src, WithSegmentPastTheEnd(MakeJpeg(320, 448, false, true), which)));
        auto refusedInChild = [&] {
            const bool refused = CreateThumbnail(CString(src.c_str()), CString(thumb.c_str()), 160, 160) == 0;
            RemoveTree(save_);
            RemoveTree(thumbs_);
            return refused;
        };
        QOR_ASSERT_IN_CHILD_PROCESS(refusedInChild());
        EXPECT_EQ(0, CreateThumbnail(CString(src.c_str()), CString(thumb.c_str()), 160, 160));
        EXPECT_FALSE(Exists(thumb));
    }
}

// Small files whose frame headers claim pictures no scanned page can be are
// refused before decoding: no thumbnail, no turned file, and the memory of
// the process stays far below what decoding them takes (gigabytes). So is
// the turn of a picture whose coefficients, kept twice by a turn, would take
// gigabytes: the file stays as it was.
TEST_F(DocFileTest, PicturesNoPageCanBeAreRefusedBeforeDecoding)
{
    const Bytes page = MakeJpeg(640, 880, false, true);
    const std::wstring thumb = thumbs_ + L"\\claim_thumb.jpg";
    for (const Bytes& claim : {WithClaimedSize(page, 32767, 65000), WithClaimedSize(page, 65000, 4096)}) {
        const std::wstring src = save_ + L"\\claim.jpg";
        ASSERT_TRUE(WriteBytes(src, claim));
        EXPECT_EQ(0, CreateThumbnail(CString(src.c_str()), CString(thumb.c_str()), 160, 160));
        EXPECT_FALSE(Exists(thumb));
        EXPECT_TRUE(Logged("Error:QorNeloFile::CreateThumbnail JPEG refused: ", src));
    }
    // The turn of a registered JPEG document whose file now claims 65000 x
    // 4096, or is a picture whose turn would take gigabytes (the
    // coefficients of the whole picture, twice).
    ScanResult r = Scan(1, false, L"claim", {page});
    ASSERT_EQ(1u, r.pageFiles.size());
    std::vector<std::pair<const char*, Bytes>> files = {{"65000 x 4096", WithClaimedSize(page, 65000, 4096)}};
    for (const JpegProbe& p : ProbesBeyondAnyTurn()) {
        files.push_back({p.name, p.make()});
    }
    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        ASSERT_TRUE(WriteBytes(r.pageFiles[0], f.second));
        const int count = CountFiles(save_);
        EXPECT_NE(QORFILE_EDIT_OK, EditFile(CString(r.pageFiles[0].c_str()), 1, 1, 1, 90, TRUE));
        EXPECT_TRUE(f.second == ReadBytes(r.pageFiles[0]));  // not turned, not rewritten
        EXPECT_EQ(count, CountFiles(save_));
        EXPECT_TRUE(Logged("Error:CBaseFile::RotateFile JPEG refused: ", r.pageFiles[0]));
        EXPECT_LT(qortest::PeakMegabytes(), 1024u);
    }
}

// A picture the estimate before decoding takes, but whose decode runs for
// seconds (arithmetic-coded dense blocks in an AC scan repeated 16 times, a
// file of 9 MB that decodes in seven seconds or more), is stopped once it
// has used its decoding time, with the real budget: no thumbnail, no turn,
// the file as it was, and the log names it for each.
TEST_F(DocFileTest, APictureThatUsesUpItsDecodingTimeGetsNoThumbnailAndNoTurn)
{
    const Bytes slow = ProbesStoppedByTheBudget()[2].make();
    const std::wstring src = save_ + L"\\slow.jpg", thumb = thumbs_ + L"\\slow_thumb.jpg";
    ASSERT_TRUE(WriteBytes(src, slow));
    EXPECT_EQ(0, CreateThumbnail(CString(src.c_str()), CString(thumb.c_str()), 160, 160));
    EXPECT_FALSE(Exists(thumb));
    EXPECT_TRUE(Logged("Error:QorNeloFile::CreateThumbnail JPEG stopped, its decoding time used up: ", src));

    ScanResult r = Scan(1, false, L"slow", {MakeJpeg(640, 880, false, true)});
    ASSERT_EQ(1u, r.pageFiles.size());
    ASSERT_TRUE(WriteBytes(r.pageFiles[0], slow));
    const int count = CountFiles(save_);
    EXPECT_NE(QORFILE_EDIT_OK, EditFile(CString(r.pageFiles[0].c_str()), 1, 1, 1, 90, TRUE));
    EXPECT_TRUE(slow == ReadBytes(r.pageFiles[0]));
    EXPECT_EQ(count, CountFiles(save_));
    EXPECT_TRUE(Logged("Error:CBaseFile::RotateFile JPEG stopped, its decoding time used up: ", r.pageFiles[0]));
}

// A turn that TurboJPEG warns about and then fails (a header it warns about,
// a quantization table redefined after the scan) never replaces the page
// with what the encoder held when it stopped: the file is the page turned
// whole. A page whose file runs on past what a decode may hold is not read:
// the turn is refused and the file stays as it was.
TEST_F(DocFileTest, AFailedTurnNeverReplacesThePage)
{
    ScanResult r = Scan(1, false, L"warned", {MakeJpeg(64, 48, false, true)});
    ASSERT_EQ(1u, r.pageFiles.size());
    const std::wstring file = r.pageFiles[0];
    ASSERT_TRUE(WriteBytes(file, WithTableRedefinedAfterTheScan(ReadBytes(file), true)));
    EXPECT_EQ(QORFILE_EDIT_OK, EditFile(CString(file.c_str()), 1, 1, 1, 90, TRUE));
    EXPECT_TRUE(TurnedDecodesAs(ReadBytes(file), 48, 64));

    const long long longer = static_cast<long long>(QorImage::kMaxJpegBytes) + 1;
    ASSERT_TRUE(WriteBytesSized(file, MakeJpeg(64, 48, false, true), longer));
    EXPECT_NE(QORFILE_EDIT_OK, EditFile(CString(file.c_str()), 1, 1, 1, 90, TRUE));
    EXPECT_EQ(longer, SizeOf(file));  // not turned, not rewritten
}

// A bilevel page of a few kilobytes claiming 40,000 x 40,000 pixels ended
// the process when its thumbnail or its page picture was made through GDI+:
// the scan now makes its PDF without a thumbnail (result 1), and the page
// gives the preview no picture.
TEST_F(DocFileTest, ABilevelPageClaimingAHugePictureGetsNoPicture)
{
    ScanResult r = Scan(0, false, L"fax", {WhiteFaxPage(40000, 40000)}, QORFILE_FINISH_CLOSE, 1, L".tiff");
    ASSERT_EQ(1u, r.pageResults.size());
    EXPECT_EQ(1, r.pageResults[0]);
    const std::wstring pdf = save_ + L"\\fax.pdf";
    ASSERT_TRUE(Exists(pdf));
    EXPECT_EQ(1, DocRows(L"fax.pdf").Count());
    CString out;
    EXPECT_EQ(0, GetFileForPreview(CString(pdf.c_str()), 1, 0, &out, nullptr));
}

// The page image of a PDF is read whole for its picture: one larger than a
// decode may hold (here a page whose file ran on in zeros when it was
// scanned) is not read at all, in a child process whose memory stays far
// below it.
TEST_F(DocFileTest, APdfPageImageLargerThanADecodeMayHoldIsNotRead)
{
    const std::wstring folder = PageFolder(0, false, L"long");
    const std::wstring page = folder + L"\\long_001.jpg";
    ASSERT_TRUE(WriteBytesSized(page, MakeJpeg(640, 880, false, true),
                                static_cast<long long>(QorImage::kMaxJpegBytes) + 1));
    CQorNeloRawFile raw;
    raw.m_strFolder = folder.c_str();
    raw.m_strFileName = L"long_001.jpg";
    raw.m_nKind = 0;
    raw.m_nPageNo = 0;
    QORNeloFile_File_Properties_struct props;
    const CString base((save_ + L"\\long").c_str()), thumbs(thumbs_.c_str());
    CreateNeloFile(1, &raw, &props, 160, 160, base, thumbs, 0, 0);
    CreateNeloFile(1, nullptr, &props, 0, 0, base, thumbs, 1, QORFILE_FINISH_CLOSE);
    const std::wstring pdf = save_ + L"\\long.pdf";
    ASSERT_GT(SizeOf(pdf), static_cast<long long>(QorImage::kMaxJpegBytes));
    QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, [&] {
        CString out;
        const bool none = GetFileForPreview(CString(pdf.c_str()), 1, 0, &out, nullptr) == 0;
        if (!none) {
            DeleteFileW(out);
        }
        std::fprintf(stderr, "page picture %s, peak %zu MB\n", none ? "none" : "made", qortest::PeakMegabytes());
        return none && qortest::PeakMegabytes() < 128;
    }());
    DeleteFileW(pdf.c_str());
}

TEST_F(DocFileTest, GetFilesTypesRowsByNameAndPages)
{
    struct Case { const wchar_t* name; int type; } cases[] = {
        {L"scan", QORFILE_TYPE_JPEG_FOLDER}, {L"A.Jpeg", QORFILE_TYPE_JPEG}, {L"b.tif", QORFILE_TYPE_JPEG_FOLDER},
        {L"c.PDF", QORFILE_TYPE_PDF}, {L"d.jpg", QORFILE_TYPE_JPEG},
    };
    __time64_t t = 1700000000;
    for (const Case& c : cases) {
        CQorNeloFileInfo info;
        info.FILE_NAME = c.name;
        info.FILE_PATH = (save_ + L"\\" + c.name).c_str();
        info.FILE_CREATED_DATE = ++t;
        info.FILE_MODIFICATION_DATE = t;
        ASSERT_TRUE(InsertFileData(&info));
    }
    CQorNeloFilePropertiesArray list;
    GetFiles(&list, CString(), 0);
    ASSERT_EQ(5, list.GetSize());
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        for (const Case& c : cases) {
            if (list[i].strFileName == c.name) {
                EXPECT_EQ(c.type, list[i].nFileType) << i;
            }
        }
        EXPECT_EQ(0, list[i].nReserved1);
    }
    list.RemoveAll();
    GetFiles(&list, CString(L"A.Jpeg"), 0);
    EXPECT_EQ(1, list.GetSize());
}

TEST_F(DocFileTest, CheckJpegIsEditableOnFiles)
{
    std::wstring small = save_ + L"\\small.jpg";
    Bytes tiny = MakeJpeg(8, 8, false, true);
    tiny.resize(900);
    WriteBytes(small, tiny);
    EXPECT_EQ(0, CheckJPEGIsEditable(CString(small.c_str())));
    std::wstring good = save_ + L"\\good.jpg";
    WriteBytes(good, MakeJpeg(200, 200, false, true));
    EXPECT_EQ(1, CheckJPEGIsEditable(CString(good.c_str())));
    std::wstring plain = save_ + L"\\plain.jpg";
    WriteBytes(plain, MakeJpeg(200, 200));
    EXPECT_EQ(0, CheckJPEGIsEditable(CString(plain.c_str())));
    EXPECT_EQ(0, CheckJPEGIsEditable(CString()));
    EXPECT_EQ(0, CheckJPEGIsEditable(CString((save_ + L"\\missing.jpg").c_str())));
}
