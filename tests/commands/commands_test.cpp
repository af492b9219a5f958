// The document commands on real documents in a scratch save folder: delete
// to the Recycle Bin (the host's trash), undo of a delete and of a rename,
// the bin matching, the drag-out file list and the shell copy of an export.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <shlobj.h>
#include <commctrl.h>
#include <dlgs.h>
#include <cwctype>
#include "CommandsHost.h"
#include "views/DocDrag.h"
#include "views/CDlgPreview.h"
#include "views/DocCommandsRes.h"
#include "views/PreviewRes.h"
#include "views/ScrollPreview.h"
#include "views/ViewsConfig.h"
#include "views/ViewsResource.h"
#include "filedb/QorNeloDb.h"
#include "common/QorNeloPipeline.h"
#include "docfile/QorNeloFile.h"
#include "LockMeeting.h"
#include "../docfile/DocFixtures.h"

using namespace cmdtest;
using viewstest::CDocFolder;

namespace {

bool Has(const std::vector<std::wstring>& v, const std::wstring& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Gives the part after the last backslash, C:\save\a.pdf becoming a.pdf. A path without a
// backslash comes back whole.
std::wstring NameOf(const CString& path)
{
    std::wstring s = (LPCWSTR)path;
    size_t n = s.rfind(L'\\');
    return n == std::wstring::npos ? s : s.substr(n + 1);
}

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OleInitialize(nullptr);
        g_Cfg = _NELOFW_CFG();
        // A fixed amount of free space, in megabytes, keeps the test machine's own disk out of the
        // results. Tests that need another amount set it themselves after this.
        CmnSeamSetDiskFreeSpace(5000.0);
        // The trash is emptied before the host exists, since tests compare its whole content and
        // an earlier run that broke off may have left items there.
        EmptyTrash();
        m_pDocs.reset(new CDocFolder);
        m_pHost.reset(new CCommandsHost);
    }
    void TearDown() override
    {
        // The host goes before the documents, so the preview and the views are closed while the
        // files they show still exist.
        m_pHost.reset();
        m_pDocs.reset();
        EmptyTrash();
        CmnSeamSetDiskFreeSpace(-1.0);
    }
    // Empties the trash but keeps its folders (the shell looks them up once per process).
    static void EmptyTrash()
    {
        std::wstring files = TrashFiles();
        // Cutting the five letters of "files" leaves the path up to Trash\, to which "info" is
        // added: Z:\d\Trash\files gives Z:\d\Trash\info. A Unix trash keeps an item's original
        // path and deletion time there, so both folders have to be emptied together.
        for (const std::wstring& dir : { files, files.substr(0, files.size() - 5) + L"info" }) {
            // CreateDirectoryW makes one level at a time, so the Trash folder itself comes first.
            // Both calls simply fail when the folder is already there.
            CreateDirectoryW(dir.substr(0, dir.rfind(L'\\')).c_str(), nullptr);
            CreateDirectoryW(dir.c_str(), nullptr);
            WIN32_FIND_DATAW fd;
            HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
            if (h == INVALID_HANDLE_VALUE) continue;
            do {
                std::wstring n = fd.cFileName;
                if (n == L"." || n == L"..") continue;
                // A deleted JPEG folder lies in the trash as a directory, which DeleteFileW cannot
                // remove.
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) doctest::RemoveTree(dir + L"\\" + n);
                else DeleteFileW((dir + L"\\" + n).c_str());
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
    }
    QORNeloFile_File_Properties_struct Make(int nKind, const std::wstring& base) { return m_pDocs->Make(nKind, base); }
    void Delete(bool bYes = true)
    {
        // The answer has to be queued before the command starts, because OnDeleteFile asks its
        // question inside the call and returns only once it is answered.
        CmnSeamMsgBoxPushAnswer(bYes ? IDYES : IDNO);
        m_pHost->OnDeleteFile();
    }
    bool OnDisk(const CString& path) const { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }
    // The first page of a PDF scan (p001.jpg in the pages folder), stored as
    // the received-file task stores it: CreateNeloFile's result.
    int StoreFirstPdfPage(const std::wstring& pages, const CString& base, QORNeloFile_File_Properties_struct* pProps)
    {
        doctest::WriteBytes(pages + L"\\p001.jpg", doctest::MakeJpeg(200, 300, false, true));
        CQorNeloRawFile raw;
        raw.m_strFolder = pages.c_str();
        raw.m_strFileName = L"p001.jpg";
        raw.m_nKind = 0;
        // Page numbers count from 0 here, so p001.jpg is page 0.
        raw.m_nPageNo = 0;
        raw.m_dwSize = (DWORD)doctest::SizeOf(pages + L"\\p001.jpg");
        // This call only adds the page. The tests that use it end the document with a second
        // CreateNeloFile call that passes no raw file and the same properties, so the caller has
        // to keep pProps alive until then.
        return CreateNeloFile(1, &raw, pProps, 160, 160, base, CString(m_pDocs->m_thumbs.c_str()), 0, 0);
    }

    std::unique_ptr<CDocFolder> m_pDocs;
    std::unique_ptr<CCommandsHost> m_pHost;
};

// ---- delete and its undo --------------------------------------------------------------

TEST_F(CommandsTest, DeleteOfThreeGoesToTheTrashAndUndoBringsThemBackAtTheTop)
{
    auto a = Make(0, L"docA"), b = Make(1, L"docB"), c = Make(2, L"docC"), d = Make(0, L"docD");
    // docB shows the shared default picture.
    std::wstring def = m_pDocs->m_thumbs + L"\\defaultThumbnail.JPG";
    doctest::WriteBytes(def, doctest::MakeJpeg(40, 40));
    // The path is changed before Fill, so the list's own record of docB names the shared picture,
    // and that record is what the delete works from.
    b.strThumbnailPath = def.c_str();
    m_pHost->Fill({ a, b, c, d });
    m_pHost->Select({ 0, 1, 2 });

    Delete();
    ASSERT_EQ(std::vector<UINT>{ IDS_MSG_DELETE_QUESTION }, m_pHost->BoxIds());
    // The notify state is 0 while the question is up and 1 again after the command. The state is
    // stored with the box because it can no longer be seen once OnDeleteFile has returned.
    EXPECT_EQ(0, m_pHost->m_boxes[0].nNotify);
    EXPECT_EQ(1, m_pHost->m_nNotifyState);
    EXPECT_TRUE(m_pHost->m_bUndoMenu);
    EXPECT_EQ(std::vector<std::wstring>{ (LPCWSTR)d.strFileName }, m_pHost->Names());
    // docD moves from row 3 to row 0 when the three rows above it go, and the selection passes to
    // it.
    EXPECT_EQ(std::vector<int>{ 0 }, m_pHost->Selected());
    std::vector<std::wstring> trash = TrashNames();
    for (const auto& p : { a, b, c }) {
        EXPECT_FALSE(OnDisk(p.strFilePath)) << NameOf(p.strFilePath);
        EXPECT_TRUE(Has(trash, NameOf(p.strFilePath))) << NameOf(p.strFilePath);
        // A deleted document's row is marked, not removed, so that the undo can make it live again
        // by clearing the mark.
        EXPECT_EQ(1, RowState((LPCWSTR)p.strFileName));
    }
    EXPECT_TRUE(Has(trash, NameOf(a.strThumbnailPath)));
    EXPECT_TRUE(Has(trash, NameOf(c.strThumbnailPath)));
    // docB's thumbnail is the shared picture, so it must stay where it is although docB itself has
    // gone to the trash.
    EXPECT_TRUE(OnDisk(def.c_str()));
    EXPECT_EQ(0, RowState(L"docD.pdf"));
    EXPECT_EQ(3, (int)m_pHost->m_arrDeleteUndo.GetSize());

    m_pHost->m_boxes.clear();
    m_pHost->OnEditUndo();
    EXPECT_TRUE(m_pHost->m_boxes.empty());
    EXPECT_FALSE(m_pHost->m_bUndoMenu);
    EXPECT_EQ(1, m_pHost->m_nNotifyState);
    for (const auto& p : { a, b, c }) {
        EXPECT_TRUE(OnDisk(p.strFilePath)) << NameOf(p.strFilePath);
        EXPECT_TRUE(OnDisk(p.strThumbnailPath)) << NameOf(p.strThumbnailPath);
        EXPECT_EQ(0, RowState((LPCWSTR)p.strFileName));
    }
    EXPECT_TRUE(TrashNames().empty());
    std::vector<std::wstring> names = m_pHost->Names();
    // An ASSERT, because the next line reads names[3]. The three restored documents stand above
    // docD, which is therefore last again; their order among themselves is left open.
    ASSERT_EQ(4u, names.size());
    EXPECT_EQ(L"docD.pdf", names[3]);
    EXPECT_EQ(0, (int)m_pHost->m_arrDeleteUndo.GetSize());
}

// The default thumbnail beside the program, which the build lays out there,
// is shared by every document without a picture of its own: such documents
// are listed, and neither their delete nor its undo moves the picture.
TEST_F(CommandsTest, DocumentsWithTheDefaultThumbnailBesideTheProgramAreListedAndItStaysThroughDeleteAndUndo)
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring def = program;
    // The + 1 keeps the backslash, so the file name can be added directly to the program's folder.
    def = def.substr(0, def.rfind(L'\\') + 1) + L"defaultThumbnail.JPG";
    const doctest::Bytes picture = doctest::ReadBytes(def);
    // Should a command take it away, it is put back for the tests after this one.
    struct PutBack {
        // References suffice: def and picture are declared before putBack, so they are destroyed
        // after it and still hold their values when its destructor runs, also when an ASSERT
        // leaves the test early.
        const std::wstring& path;
        const doctest::Bytes& bytes;
        // Nothing is written when the picture was not there to begin with, so a build without it
        // is not hidden from later tests by an empty file.
        ~PutBack() { if (!bytes.empty() && !doctest::Exists(path)) doctest::WriteBytes(path, bytes); }
    } putBack{ def, picture };

    auto a = Make(0, L"foreign"), b = Make(2, L"pagesOfOthers"), c = Make(0, L"own");
    a.strThumbnailPath = b.strThumbnailPath = def.c_str();
    m_pHost->Fill({ a, b, c });
    ASSERT_EQ((std::vector<std::wstring>{ L"foreign.pdf", L"pagesOfOthers", L"own.pdf" }), m_pHost->Names());
    // This comes after the check of the list on purpose: without the picture beside the program
    // the listing is judged first, and only then the missing file itself.
    ASSERT_FALSE(picture.empty());

    m_pHost->Select({ 0, 1 });
    Delete();
    ASSERT_EQ(std::vector<UINT>{ IDS_MSG_DELETE_QUESTION }, m_pHost->BoxIds());
    EXPECT_EQ(std::vector<std::wstring>{ L"own.pdf" }, m_pHost->Names());
    std::vector<std::wstring> trash = TrashNames();
    EXPECT_TRUE(Has(trash, L"foreign.pdf"));
    EXPECT_TRUE(Has(trash, L"pagesOfOthers"));
    EXPECT_FALSE(Has(trash, L"defaultThumbnail.JPG"));
    EXPECT_EQ(picture, doctest::ReadBytes(def));

    m_pHost->m_boxes.clear();
    m_pHost->OnEditUndo();
    EXPECT_TRUE(m_pHost->m_boxes.empty());
    std::vector<std::wstring> names = m_pHost->Names();
    // The order in which the undo adds documents is no matter here, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::wstring>{ L"foreign.pdf", L"own.pdf", L"pagesOfOthers" }), names);
    for (const auto& p : { a, b }) {
        EXPECT_TRUE(OnDisk(p.strFilePath)) << NameOf(p.strFilePath);
        EXPECT_EQ(0, RowState((LPCWSTR)p.strFileName)) << NameOf(p.strFilePath);
    }
    EXPECT_TRUE(TrashNames().empty());
    EXPECT_EQ(picture, doctest::ReadBytes(def));
}

TEST_F(CommandsTest, DeleteCountsItsFailuresAndKeepsOnlyWhatWentToTheTrash)
{
    auto kept = Make(0, L"goes"), missing = Make(1, L"missing"), outside = Make(0, L"outside");
    // A row that points outside the save folder, and a document gone before the delete.
    std::wstring other = doctest::ScratchDir(L"cmd_other");
    std::wstring foreign = other + L"\\outside.pdf";
    // The foreign file is a real copy that could be deleted. If it stays, that is because its
    // folder is not the save folder and not because the file was missing.
    CopyFileW(outside.strFilePath, foreign.c_str(), FALSE);
    outside.strFilePath = foreign.c_str();
    // The file goes before Fill, but its properties were read when it was made, so the list still
    // gets a row for it.
    DeleteFileW(missing.strFilePath);
    m_pHost->Fill({ kept, missing, outside });
    m_pHost->Select({ 0, 1, 2 });

    Delete();
    EXPECT_EQ((std::vector<UINT>{ IDS_MSG_DELETE_QUESTION, IDS_MSG_DELETE_SOME_FAILED }), m_pHost->BoxIds());
    EXPECT_TRUE(OnDisk(foreign.c_str()));
    // The missing document leaves the list as well, since there is no file for its row to stand
    // for. The undo, however, gets only the one document that reached the trash.
    EXPECT_EQ(std::vector<std::wstring>{ L"outside.pdf" }, m_pHost->Names());
    ASSERT_EQ(1, (int)m_pHost->m_arrDeleteUndo.GetSize());
    EXPECT_EQ(kept.strFilePath, m_pHost->m_arrDeleteUndo[0].strFilePath);

    // Every selected document failing: 9070 and nothing to undo.
    m_pHost->m_boxes.clear();
    // Row 0 is now the document outside the save folder, the only one left, so this delete has
    // nothing it can move.
    m_pHost->Select({ 0 });
    Delete();
    EXPECT_EQ((std::vector<UINT>{ IDS_MSG_DELETE_QUESTION, IDS_MSG_DELETE_FAILED }), m_pHost->BoxIds());
    // The second delete empties the undo although it moved nothing, so the first delete can no
    // longer be undone.
    EXPECT_EQ(0, (int)m_pHost->m_arrDeleteUndo.GetSize());
    EXPECT_TRUE(OnDisk(foreign.c_str()));
    // The second delete purged the first one's rows.
    EXPECT_EQ(-1, RowState(L"goes.pdf"));
    doctest::RemoveTree(other);
}

TEST_F(CommandsTest, ThumbnailThatCannotGoStillLetsUndoBringTheDocumentBack)
{
    auto a = Make(0, L"heldThumb");
    m_pHost->Fill({ a });
    m_pHost->Select({ 0 });
    // The handle shares reading but not deleting, so the thumbnail cannot be moved while it is
    // open. The document itself is not held and can go.
    HANDLE hHeld = CreateFileW(a.strThumbnailPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    Delete();
    // Closed right after the delete, so that the undo and the removal of the scratch folders are
    // not stopped by the handle.
    CloseHandle(hHeld);
    // One document was selected and its thumbnail could not go, so the box reports a failed
    // delete. The document is in the trash all the same, and its undo entry must exist or it could
    // not be brought back.
    EXPECT_EQ((std::vector<UINT>{ IDS_MSG_DELETE_QUESTION, IDS_MSG_DELETE_FAILED }), m_pHost->BoxIds());
    EXPECT_TRUE(m_pHost->Names().empty());
    EXPECT_FALSE(OnDisk(a.strFilePath));
    ASSERT_EQ(1, (int)m_pHost->m_arrDeleteUndo.GetSize());

    m_pHost->m_boxes.clear();
    m_pHost->OnEditUndo();
    EXPECT_TRUE(m_pHost->m_boxes.empty());
    EXPECT_TRUE(OnDisk(a.strFilePath));
    EXPECT_EQ(std::vector<std::wstring>{ L"heldThumb.pdf" }, m_pHost->Names());
    EXPECT_EQ(0, RowState(L"heldThumb.pdf"));
}

// A delete and its undo write their marks in one batch around calls of the
// document library; the received-file task storing a page at that moment
// is inside that library and goes on to the database. Both end, and each
// gives what it gives alone.
TEST_F(CommandsTest, DeleteAndUndoMeetingTheReceivedFileTaskEndWithIt)
{
    auto a = Make(0, L"meetA"), b = Make(1, L"meetB"), c = Make(2, L"meetC");
    m_pHost->Fill({ a, b, c });
    m_pHost->Select({ 0, 1 });
    const std::wstring pages = doctest::ScratchDir(L"commands_meet_pages");
    const std::wstring scan = doctest::ScratchDir(L"commands_meet_scan");
    // The base has no extension. Kind 0 makes a PDF of it, so the document ends up as received.pdf
    // in the scan folder.
    const CString base((scan + L"\\received").c_str());
    QORNeloFile_File_Properties_struct props;
    int nStored = -1;
    // The lambda writes to nStored and props by reference. Both are read after the meeting, and
    // props is needed once more to end the document.
    auto storePage = [&] { nStored = StoreFirstPdfPage(pages, base, &props); };
    {
        // The meeting lives in its own block, so that it is over before the results are looked at
        // and before the second one begins.
        qortest::LockMeeting meeting;
        ASSERT_TRUE(meeting.Run(storePage, [&] { Delete(); }));
    }
    EXPECT_EQ(0, nStored);
    EXPECT_EQ(std::vector<UINT>{ IDS_MSG_DELETE_QUESTION }, m_pHost->BoxIds());
    EXPECT_EQ(std::vector<std::wstring>{ L"meetC" }, m_pHost->Names());
    for (const auto& p : { a, b }) {
        EXPECT_FALSE(OnDisk(p.strFilePath)) << NameOf(p.strFilePath);
        EXPECT_EQ(1, RowState((LPCWSTR)p.strFileName));
    }
    // A page stored purges the marked rows, so the undo meets the preview's
    // loader of a JPEG folder instead.
    bool bLoaded = false;
    {
        // docC was not deleted, so the loader has a folder to read while the undo holds its batch.
        // It also keeps the purge out of this half: the rows of docA and docB are still there to
        // have their marks cleared.
        qortest::LockMeeting meeting;
        ASSERT_TRUE(meeting.Run(
            [&] {
                CString picture;
                int size = 0;
                // A result of 1 is success here, unlike CreateNeloFile's 0. The path it returns is
                // checked on disk too, so a name without a file does not count as loaded.
                bLoaded = GetFileForPreview(c.strFilePath, 1, QORFILE_TYPE_JPEG_FOLDER, &picture, &size) == 1 &&
                          OnDisk(picture);
            },
            [&] { m_pHost->OnEditUndo(); }));
    }
    EXPECT_TRUE(bLoaded);
    for (const auto& p : { a, b }) {
        EXPECT_TRUE(OnDisk(p.strFilePath)) << NameOf(p.strFilePath);
        EXPECT_EQ(0, RowState((LPCWSTR)p.strFileName));
    }
    EXPECT_EQ(3u, m_pHost->Names().size());
    // The scan's document is whole.
    EXPECT_EQ(0, CreateNeloFile(1, nullptr, &props, 0, 0, base, CString(m_pDocs->m_thumbs.c_str()), 1, 0));
    int nPages = 0;
    EXPECT_TRUE(GetPDFPageNo(CString((scan + L"\\received.pdf").c_str()), &nPages));
    EXPECT_EQ(1, nPages);
    // The received document is not part of CDocFolder, so its row is taken out by name before its
    // folder goes.
    DeleteFileInfoWithFileNameW(L"received.pdf");
    doctest::RemoveTree(pages);
    doctest::RemoveTree(scan);
}

namespace {

// The rows of a document and its pages as the database holds them.
struct DocRows {
    int nRows = 0;   // document rows of the name, marked or not
    int nSize = 0, nPages = 0;
    __time64_t tCreated = 0, tModified = 0;
    std::wstring path, thumb;
    std::vector<std::wstring> pages;   // page rows: name, size and time
};

// Takes a snapshot that can be compared before a delete and after its undo. The values come from
// the first row, while nRows tells whether there are more; a name without rows gives zeros and
// empty strings.
DocRows ReadRows(const CString& name)
{
    DocRows r;
    CQorNeloFileInfoArray* pAll = SelectFileDataByFileNameW(name, 0, 0);
    if (pAll) {
        r.nRows = (int)pAll->GetSize();
        if (r.nRows > 0) {
            const CQorNeloFileInfo& row = (*pAll)[0];
            r.nSize = row.FILE_SIZE;
            r.nPages = row.PAGE_NO;
            r.tCreated = row.FILE_CREATED_DATE;
            r.tModified = row.FILE_MODIFICATION_DATE;
            r.path = (LPCWSTR)row.FILE_PATH;
            r.thumb = (LPCWSTR)row.THUBNAIL_NAME;
        }
    }
    delete pAll;
    CQorNeloFileInfoArray* pPages = SelectSubFilesW(name);
    // The null test is part of the loop condition, so a document without page rows simply gets an
    // empty list.
    for (INT_PTR i = 0; pPages && i < pPages->GetSize(); ++i) {
        const CQorNeloFileInfo& p = (*pPages)[i];
        // Name, size and time go into one string, such as "p001.jpg 5120 1700000000", so comparing
        // two vectors compares all three values of each page.
        r.pages.push_back(std::wstring((LPCWSTR)p.FILE_NAME) + L" " + std::to_wstring(p.FILE_SIZE) + L" " +
                          std::to_wstring((long long)p.FILE_MODIFICATION_DATE));
    }
    delete pPages;
    // Sorted, so that page rows recorded again in another order still compare equal.
    std::sort(r.pages.begin(), r.pages.end());
    return r;
}

}  // namespace

// The received-file task removes every row marked for deletion each time it
// stores a page. When it stores one between a delete and its undo, or while
// the undo waits for the document library to open its batch, the rows of
// the deleted documents are gone when the undo clears their marks: the undo
// records them again, so the documents it brings back are listed once each
// with their rows, a JPEG folder's page rows and their thumbnails.
TEST_F(CommandsTest, UndoAfterTheReceivedFileTaskPurgedTheDeletedRowsBringsTheDocumentsBack)
{
    const std::wstring log = doctest::ScratchDir(L"commands_purge_log");
    // With detailed logging an undo that succeeds leaves its trace too, which the check of the log
    // further down depends on.
    CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
    const std::wstring pages = doctest::ScratchDir(L"commands_purge_pages");
    const std::wstring scan = doctest::ScratchDir(L"commands_purge_scan");
    struct Case {
        const char* name;
        bool bAtTheUndo;   // the page is stored while the undo waits for its batch
    };
    int run = 0;
    for (const Case& k : { Case{ "stored between the delete and the undo", false },
                           Case{ "stored as the undo opens its batch", true } }) {
        SCOPED_TRACE(k.name);
        // The first round leaves its four documents in the list. They must go before the row
        // numbers 0 to 2 can mean this round's documents.
        m_pHost->m_pListCtrl->DeleteAllItemsAndData();
        // The number keeps the rounds apart in the database and on disk: purgeA0 in the first,
        // purgeA1 in the second.
        const std::wstring tag = std::to_wstring(run++);
        auto a = Make(0, L"purgeA" + tag), b = Make(1, L"purgeB" + tag), c = m_pDocs->Make(2, L"purgeC" + tag, 3),
             d = Make(0, L"purgeD" + tag);
        m_pHost->Fill({ a, b, c, d });
        const std::vector<QORNeloFile_File_Properties_struct> deleted = { a, b, c };
        std::vector<DocRows> before;
        // The rows are read while the documents are still live. This is the state that the undo
        // has to bring back, field by field.
        for (const auto& p : deleted) before.push_back(ReadRows(p.strFileName));
        // Without this an empty list of pages before would equal an empty list after, and lost
        // page rows would go unnoticed.
        ASSERT_EQ(3u, before[2].pages.size());
        m_pHost->Select({ 0, 1, 2 });
        Delete();
        ASSERT_EQ(std::vector<std::wstring>{ (LPCWSTR)d.strFileName }, m_pHost->Names());
        for (const auto& p : deleted) ASSERT_EQ(1, RowState((LPCWSTR)p.strFileName));
        m_pHost->m_boxes.clear();

        // One page of a PDF scan, stored as the received-file task stores it.
        const CString base((scan + L"\\received" + tag).c_str());
        QORNeloFile_File_Properties_struct props;
        int nStored = -1;
        auto storePage = [&] { nStored = StoreFirstPdfPage(pages, base, &props); };
        // A log of this undo's own.
        const std::wstring caseLog = log + L"\\" + tag;
        CreateDirectoryW(caseLog.c_str(), nullptr);
        // The folder has to be set before CmnGetLogFilePath is asked, so that logPath is the file
        // this round writes to.
        CmnSeamSetLogFolder(caseLog.c_str());
        wchar_t logPath[MAX_PATH] = {};
        CmnGetLogFilePath(logPath, MAX_PATH);
        if (!k.bAtTheUndo) {
            // The page is stored completely before the undo starts, so the purge can be seen here:
            // the rows are gone, -1, and no longer just marked, 1.
            storePage();
            for (const auto& p : deleted) EXPECT_EQ(-1, RowState((LPCWSTR)p.strFileName)) << "not purged";
            m_pHost->OnEditUndo();
        } else {
            qortest::LockMeeting meeting;
            // Here the undo has already begun when the page is stored, so there is no moment
            // between them at which the purge could be checked. Only the result is compared.
            ASSERT_TRUE(meeting.Run(storePage, [&] { m_pHost->OnEditUndo(); }));
        }
        EXPECT_EQ(0, nStored);
        EXPECT_EQ(std::vector<UINT>{}, m_pHost->BoxIds());
        EXPECT_EQ(0, (int)m_pHost->m_arrDeleteUndo.GetSize());
        EXPECT_TRUE(TrashNames().empty());

        // Each document once in the list, with its rows as before the delete.
        std::vector<std::wstring> names = m_pHost->Names();
        std::sort(names.begin(), names.end());
        std::vector<std::wstring> expected = { (LPCWSTR)a.strFileName, (LPCWSTR)b.strFileName,
                                               (LPCWSTR)c.strFileName, (LPCWSTR)d.strFileName };
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, names);
        for (size_t i = 0; i < deleted.size(); ++i) {
            const auto& p = deleted[i];
            SCOPED_TRACE(NameOf(p.strFilePath));
            EXPECT_TRUE(OnDisk(p.strFilePath));
            EXPECT_TRUE(OnDisk(p.strThumbnailPath));
            EXPECT_EQ(0, RowState((LPCWSTR)p.strFileName));
            const DocRows now = ReadRows(p.strFileName);
            // One row and not two: recording a document again must not add to a row that is still
            // there.
            EXPECT_EQ(1, now.nRows);
            EXPECT_EQ(before[i].nSize, now.nSize);
            EXPECT_EQ(before[i].nPages, now.nPages);
            // A row recorded afresh could easily get the time of the undo. Both times have to be
            // those from before the delete.
            EXPECT_EQ(before[i].tCreated, now.tCreated);
            EXPECT_EQ(before[i].tModified, now.tModified);
            EXPECT_EQ(before[i].path, now.path);
            EXPECT_EQ(before[i].thumb, now.thumb);
            EXPECT_EQ(before[i].pages, now.pages);
        }
        // The list's records are the documents' as the database lists them.
        CQorNeloFilePropertiesArray listed;
        // Asks the database as the list does, by name, to see that the folder is still known as a
        // folder of three pages and not as some other file type.
        GetFiles(&listed, c.strFileName, 0);
        EXPECT_EQ(1, (int)listed.GetSize());
        if (listed.GetSize() > 0) {
            EXPECT_EQ(QORFILE_TYPE_JPEG_FOLDER, listed[0].nFileType);
            EXPECT_EQ(3, listed[0].nPageCount);
        }
        const std::string text = doctest::ReadLogText(logPath);
        // The undo's own line has to be found first. An empty or missing log would contain no
        // "Error:" either, and the next check would pass without meaning anything.
        EXPECT_NE(std::string::npos, text.find("RestoreFileFromTrash")) << "the undo wrote no log";
        EXPECT_EQ(std::string::npos, text.find("Error:")) << text;

        // The scan's document is whole.
        EXPECT_EQ(0, CreateNeloFile(1, nullptr, &props, 0, 0, base, CString(m_pDocs->m_thumbs.c_str()), 1, 0));
        DeleteFileInfoWithFileNameW((L"received" + tag + L".pdf").c_str());
    }
    // The log is turned away from the scratch folder before that folder is removed.
    CmnSeamSetLogFolder(nullptr);
    CmnSeamSetLogLevel(0);
    doctest::RemoveTree(pages);
    doctest::RemoveTree(scan);
    doctest::RemoveTree(log);
}

TEST_F(CommandsTest, UndoRestoresNothingOntoATakenPathOrFromTwoBinItemsOfOnePath)
{
    struct Case {
        const char* name;
        bool bSecondInBin;   // another file of the same path in the bin
    };
    for (const Case& k : { Case{ "path taken", false }, Case{ "two bin items", true } }) {
        SCOPED_TRACE(k.name);
        // In the first case the deleted document stays in the trash, because its path was taken.
        // Left there, it would be a further item of the same path in the second case.
        EmptyTrash();
        auto a = Make(0, L"twice");
        m_pHost->Fill({ a });
        m_pHost->Select({ 0 });
        Delete();
        // A new file at the same place.
        doctest::WriteBytes((LPCWSTR)a.strFilePath, doctest::Bytes(100, 'x'));
        // The new file goes to the bin as well. The path is free again, but two items now claim
        // it, and the undo has no way to be sure which one is meant.
        if (k.bSecondInBin) ASSERT_TRUE(DeleteNeloFile(a.strFilePath, 0, 0, 0));
        m_pHost->m_boxes.clear();
        m_pHost->OnEditUndo();
        EXPECT_EQ(std::vector<UINT>{ IDS_MSG_UNDO_NOT_RESTORED }, m_pHost->BoxIds());
        if (k.bSecondInBin) EXPECT_FALSE(OnDisk(a.strFilePath));
        else EXPECT_EQ(100, (int)doctest::SizeOf((LPCWSTR)a.strFilePath));
        // The row stays marked since its document did not come back.
        EXPECT_EQ(1, RowState(L"twice.pdf"));
        EXPECT_TRUE(m_pHost->Names().empty());
        DeleteFileW(a.strFilePath);
        // The next round makes twice.pdf again, so neither the file nor its rows may be left.
        DeleteAllFileData();
    }
}

// ---- one level of undo ---------------------------------------------------------------

TEST_F(CommandsTest, UndoIsOneLevelDeepAndAScanStartClearsIt)
{
    auto a = Make(0, L"first"), b = Make(0, L"second");
    m_pHost->Fill({ a, b });
    CQorNeloImage* pA = m_pHost->m_pListCtrl->GetImage(0);
    CString newPath = CString(m_pDocs->m_save.c_str()) + L"\\renamed.pdf";
    // The two calls report success differently: RenameFile by 0, SetFileRenameUndoInfo by 1.
    ASSERT_EQ(0, m_pHost->RenameFile(pA, 0, L"renamed.pdf", newPath));
    ASSERT_EQ(1, m_pHost->SetFileRenameUndoInfo(pA, L"renamed.pdf", L"first.pdf"));
    m_pHost->Select({ 1 });
    Delete();
    // The delete throws the rename's record away, since there is one undo for both kinds of
    // command.
    EXPECT_EQ(nullptr, m_pHost->m_pRenameUndo);

    m_pHost->OnEditUndo();   // the delete only
    EXPECT_TRUE(OnDisk(b.strFilePath));
    EXPECT_TRUE(OnDisk(newPath));
    // If the rename's record had survived, this second undo would turn renamed.pdf back into
    // first.pdf. The two checks after it see that it does not.
    m_pHost->OnEditUndo();   // nothing left
    EXPECT_TRUE(OnDisk(newPath));
    EXPECT_FALSE(OnDisk(a.strFilePath));

    // A scan started between a delete and its undo: nothing comes back.
    m_pHost->Select({ 0 });
    int nBefore = m_pHost->m_pListCtrl->GetItemCount();
    Delete();
    // The host's scan button does nothing but ClearUndoInfo, so exactly the effect of a scan start
    // on the undo is tested.
    m_pHost->OnBnClickedBtnScan();
    m_pHost->OnEditUndo();
    EXPECT_EQ(nBefore - 1, m_pHost->m_pListCtrl->GetItemCount());
    // The document stays in the trash: clearing the undo gives up the way back but does not touch
    // the file there.
    EXPECT_FALSE(TrashNames().empty());
}

TEST_F(CommandsTest, RenameUndoneAfterTheListLostTheDocumentRenamesOnDiskAndAddsItAtTheTop)
{
    auto a = Make(0, L"before"), b = Make(1, L"other");
    m_pHost->Fill({ b, a });
    CQorNeloImage* pA = m_pHost->m_pListCtrl->GetImage(1);
    CString newPath = CString(m_pDocs->m_save.c_str()) + L"\\after.pdf";
    ASSERT_EQ(0, m_pHost->RenameFile(pA, 1, L"after.pdf", newPath));
    ASSERT_EQ(1, m_pHost->SetFileRenameUndoInfo(pA, L"after.pdf", L"before.pdf"));
    // The search box rebuilt the list without it.
    m_pHost->m_pListCtrl->DeleteAllItemData();
    m_pHost->m_pListCtrl->DeleteAllItems();
    m_pHost->Fill({ b });

    m_pHost->OnEditUndo();
    EXPECT_TRUE(m_pHost->m_boxes.empty());
    EXPECT_TRUE(OnDisk(a.strFilePath));
    EXPECT_FALSE(OnDisk(newPath));
    // The renamed document is no longer in the list, so the undo adds it at the top, above the one
    // row that Fill put there.
    EXPECT_EQ((std::vector<std::wstring>{ L"before.pdf", (LPCWSTR)b.strFileName }), m_pHost->Names());
    EXPECT_EQ(0, RowState(L"before.pdf"));
}

// An undo of a rename that cannot be made says why and stays for another try;
// one that can goes through even when the list shows nothing at all.
TEST_F(CommandsTest, RenameUndoThatCannotBeMadeSaysWhyAndStays)
{
    struct Case {
        const char* name;
        int nBreak;          // 0 the renamed file gone, 1 read-only, 2 the old name taken, 3 no old name,
                             // 4 the save folder away
        UINT nBox;
        const wchar_t* topic;
    };
    const Case cases[] = {
        { "file gone", 0, IDS_MSG_FILE_NOT_FOUND, L"nelo_win_msg_06_002" },
        { "no write access", 1, IDS_MSG_SAVE_FOLDER_ACCESS, L"nelo_win_msg_06_007" },
        { "old name taken", 2, IDS_MSG_RENAME_FAILED, L"nelo_win_msg_06_009" },
        { "old name missing", 3, IDS_MSG_RENAME_FAILED, L"nelo_win_msg_06_009" },
        { "save folder away", 4, IDS_MSG_SAVE_FOLDER_ACCESS, L"nelo_win_msg_06_007" },
    };
    // Nothing creates this folder. Pointing the setting at it looks to the program like a save
    // folder whose drive or share is gone.
    const std::wstring away = m_pDocs->m_save + L"_away";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The case's number is part of both names, undoOld0 and undoNew0 for the first, so that
        // what one case leaves does not take the names of the next.
        std::wstring oldBase = L"undoOld" + std::to_wstring(k.nBreak), newBase = L"undoNew" + std::to_wstring(k.nBreak);
        auto a = Make(0, oldBase);
        m_pHost->m_pListCtrl->DeleteAllItemData();
        m_pHost->m_pListCtrl->DeleteAllItems();
        m_pHost->Fill({ a });
        CQorNeloImage* pA = m_pHost->m_pListCtrl->GetImage(0);
        CString newPath = CString(m_pDocs->m_save.c_str()) + L"\\" + newBase.c_str() + L".pdf";
        ASSERT_EQ(0, m_pHost->RenameFile(pA, 0, (newBase + L".pdf").c_str(), newPath));
        ASSERT_EQ(1, m_pHost->SetFileRenameUndoInfo(pA, (newBase + L".pdf").c_str(), (oldBase + L".pdf").c_str()));
        // The rename is made by direct calls here, so the test sets the menu item itself. It must
        // still be on after the failed undo and off after the one that succeeds.
        m_pHost->SetUndoMenu(TRUE);
        // Case 0 deletes the file. Its content is kept here so that the same file can be put back
        // before the second try.
        doctest::Bytes bytes = doctest::ReadBytes((LPCWSTR)newPath);
        // Each break spoils one condition of the undo and leaves the others intact, so the box can
        // be traced to that one cause. The second switch below takes exactly the same break away
        // again.
        switch (k.nBreak) {
        case 0: ASSERT_TRUE(DeleteFileW(newPath)); break;
        case 1: ASSERT_TRUE(SetFileAttributesW(newPath, FILE_ATTRIBUTE_READONLY)); break;
        case 2: doctest::WriteBytes((LPCWSTR)a.strFilePath, doctest::Bytes(10, 'x')); break;
        case 3: m_pHost->m_pRenameUndo->szOldName[0] = L'\0'; break;
        case 4: wcscpy(g_Cfg.szSaveFolder, away.c_str()); break;
        }
        m_pHost->m_boxes.clear();
        m_pHost->OnEditUndo();
        // An ASSERT, because the lines below read m_boxes[0]. The whole vector is compared, so a
        // second box after the first would fail as well.
        ASSERT_EQ(std::vector<UINT>{ k.nBox }, m_pHost->BoxIds());
        EXPECT_EQ(k.topic, m_pHost->m_boxes[0].topic);
        // The notifications are off during this box too and on again after it. A return on failure
        // that left the state at 0 would be caught by the check that follows.
        EXPECT_EQ(0, m_pHost->m_boxes[0].nNotify);
        if (k.nBreak == 1) EXPECT_EQ(std::wstring((LPCWSTR)newPath), m_pHost->m_boxes[0].insert);
        if (k.nBreak == 4) EXPECT_EQ(away, m_pHost->m_boxes[0].insert);
        EXPECT_EQ(1, m_pHost->m_nNotifyState);
        // The undo stays, and the menu item with it.
        ASSERT_NE(nullptr, m_pHost->m_pRenameUndo);
        EXPECT_TRUE(m_pHost->m_bUndoMenu);
        // The failed undo must not have changed the list either: it still shows the new name.
        EXPECT_EQ(std::vector<std::wstring>{ newBase + L".pdf" }, m_pHost->Names());

        // Once the cause is gone the same undo goes through.
        switch (k.nBreak) {
        case 0: doctest::WriteBytes((LPCWSTR)newPath, bytes); break;
        case 1: SetFileAttributesW(newPath, FILE_ATTRIBUTE_NORMAL); break;
        case 2: DeleteFileW(a.strFilePath); break;
        case 3: wcscpy(m_pHost->m_pRenameUndo->szOldName, (oldBase + L".pdf").c_str()); break;
        case 4: wcscpy(g_Cfg.szSaveFolder, m_pDocs->m_save.c_str()); break;
        }
        m_pHost->m_boxes.clear();
        m_pHost->OnEditUndo();
        EXPECT_TRUE(m_pHost->m_boxes.empty());
        EXPECT_TRUE(OnDisk(a.strFilePath));
        EXPECT_FALSE(OnDisk(newPath));
        EXPECT_EQ(nullptr, m_pHost->m_pRenameUndo);
        EXPECT_FALSE(m_pHost->m_bUndoMenu);
        EXPECT_EQ(std::vector<std::wstring>{ oldBase + L".pdf" }, m_pHost->Names());
        EXPECT_EQ(0, RowState(oldBase + L".pdf"));
    }
}

TEST_F(CommandsTest, DeleteUndoWhileTheSaveFolderIsAwayStaysForAnotherTry)
{
    auto a = Make(0, L"comesBack");
    m_pHost->Fill({ a });
    m_pHost->Select({ 0 });
    Delete();
    ASSERT_EQ(1, (int)m_pHost->m_arrDeleteUndo.GetSize());
    const std::wstring away = m_pDocs->m_save + L"_away";
    // The setting alone is changed; the real save folder and the document in the trash stay
    // untouched, so the second try needs nothing but the old setting.
    wcscpy(g_Cfg.szSaveFolder, away.c_str());
    m_pHost->m_boxes.clear();
    m_pHost->OnEditUndo();
    ASSERT_EQ(std::vector<UINT>{ IDS_MSG_SAVE_FOLDER_ACCESS }, m_pHost->BoxIds());
    EXPECT_EQ(away, m_pHost->m_boxes[0].insert);
    // A failed undo keeps its entry, and the menu item stays on with it. Were the entry dropped
    // before the folder is checked, the document could not be brought back by a command any more.
    EXPECT_EQ(1, (int)m_pHost->m_arrDeleteUndo.GetSize());
    EXPECT_TRUE(m_pHost->m_bUndoMenu);
    EXPECT_FALSE(OnDisk(a.strFilePath));

    wcscpy(g_Cfg.szSaveFolder, m_pDocs->m_save.c_str());
    m_pHost->m_boxes.clear();
    m_pHost->OnEditUndo();
    EXPECT_TRUE(m_pHost->m_boxes.empty());
    EXPECT_TRUE(OnDisk(a.strFilePath));
    EXPECT_EQ(0, (int)m_pHost->m_arrDeleteUndo.GetSize());
    EXPECT_FALSE(m_pHost->m_bUndoMenu);
    EXPECT_EQ(std::vector<std::wstring>{ L"comesBack.pdf" }, m_pHost->Names());
}

TEST_F(CommandsTest, RenameUndoneWhileTheListIsEmptyWorksFromTheUndoRecord)
{
    auto a = Make(1, L"hidden");
    m_pHost->Fill({ a });
    CQorNeloImage* pA = m_pHost->m_pListCtrl->GetImage(0);
    CString newPath = CString(m_pDocs->m_save.c_str()) + L"\\shownNot.jpg";
    ASSERT_EQ(0, m_pHost->RenameFile(pA, 0, L"shownNot.jpg", newPath));
    // The old name comes from the properties and not from the list item, which carries the new
    // name by now.
    ASSERT_EQ(1, m_pHost->SetFileRenameUndoInfo(pA, L"shownNot.jpg", a.strFileName));
    // A search that matches nothing.
    m_pHost->m_pListCtrl->DeleteAllItemData();
    m_pHost->m_pListCtrl->DeleteAllItems();

    m_pHost->OnEditUndo();
    EXPECT_TRUE(m_pHost->m_boxes.empty());
    EXPECT_TRUE(OnDisk(a.strFilePath));
    EXPECT_FALSE(OnDisk(newPath));
    // The list was empty, so what it shows now can only have been built from the undo record and
    // the database.
    EXPECT_EQ(std::vector<std::wstring>{ (LPCWSTR)a.strFileName }, m_pHost->Names());
    EXPECT_EQ(0, RowState((LPCWSTR)a.strFileName));
    EXPECT_EQ(nullptr, m_pHost->m_pRenameUndo);
}

TEST_F(CommandsTest, RenameRefusesADocumentOutsideTheSaveFolder)
{
    auto a = Make(0, L"stay");
    std::wstring other = doctest::ScratchDir(L"cmd_out");
    std::wstring foreign = other + L"\\stay.pdf";
    CopyFileW(a.strFilePath, foreign.c_str(), FALSE);
    // The properties are changed before Fill, so the list item itself points outside the save
    // folder.
    a.strFilePath = foreign.c_str();
    m_pHost->Fill({ a });
    CQorNeloImage* p = m_pHost->m_pListCtrl->GetImage(0);
    EXPECT_EQ(5, m_pHost->RenameFile(p, 0, L"moved.pdf", CString(other.c_str()) + L"\\moved.pdf"));
    // The second target lies inside the save folder and is refused with the same 5. It is the
    // document's present place that decides, and a rename cannot be used to move it in.
    EXPECT_EQ(5, m_pHost->RenameFile(p, 0, L"moved.pdf", CString(m_pDocs->m_save.c_str()) + L"\\moved.pdf"));
    EXPECT_TRUE(OnDisk(foreign.c_str()));
    doctest::RemoveTree(other);
}

// ---- open -------------------------------------------------------------------------------

TEST_F(CommandsTest, OpenChoosesTheDocumentAndReusesThePreview)
{
    auto a = Make(0, L"openA"), b = Make(1, L"openB"), foreign = Make(0, L"foreign"), gone = Make(0, L"gone");
    // A PDF some other program wrote, and a document whose file went away.
    const char kForeign[] = "%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
    // The - 1 leaves out the string's closing zero, so the file ends with the line of %%EOF as a
    // written PDF does.
    doctest::WriteBytes((LPCWSTR)foreign.strFilePath, doctest::Bytes(kForeign, kForeign + sizeof(kForeign) - 1));
    DeleteFileW(gone.strFilePath);
    m_pHost->Fill({ a, b, foreign, gone });

    struct Case {
        const char* name;
        std::vector<int> selection;
        int nThumbIndex;     // -2: Ctrl+O (OpenPreview); else the thumbnail view's double click
        std::vector<UINT> boxes;
        std::wstring topic;
        const wchar_t* shown;   // the preview's document afterwards (null: no preview)
    };
    // The cases run in this order on one host. The first three must not create a preview at all,
    // the fourth creates it, and the fifth must load another document into the same one. The
    // fourth also selects rows 0 and 2 while cell 1 is double clicked, so it is the cell that
    // counts.
    const Case cases[] = {
        { "two selected and Ctrl+O", { 0, 1 }, -2, {}, L"", nullptr },
        { "foreign PDF", { 2 }, -2, { IDS_MSG_FORMAT_INVALID }, L"nelo_win_msg_06_005", nullptr },
        { "missing document", { 3 }, -2, { IDS_MSG_FILE_NOT_FOUND }, L"nelo_win_msg_06_002", nullptr },
        { "double click on a cell whatever is selected", { 0, 2 }, 1, {}, L"", b.strFileName },
        { "another document reloads the preview", { 0 }, -2, {}, L"", a.strFileName },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        m_pHost->m_boxes.clear();
        m_pHost->Select(k.selection);
        if (k.nThumbIndex == -2) m_pHost->OpenPreview();
        else m_pHost->OpenPreviewByThumb(k.nThumbIndex);
        // The preview does part of its work through posted messages, so they are handled before
        // its state is read.
        viewstest::Pump();
        EXPECT_EQ(k.boxes, m_pHost->BoxIds());
        if (!k.boxes.empty()) {
            EXPECT_EQ(k.topic, m_pHost->m_boxes[0].topic);
        }
        if (!k.shown) {
            EXPECT_EQ(nullptr, m_pHost->m_pPreviewDlg);
        } else {
            ASSERT_NE(nullptr, m_pHost->m_pPreviewDlg);
            EXPECT_STREQ(k.shown, m_pHost->m_pPreviewDlg->m_szFileName);
            // The name is held twice, by the dialog and by the commands. Both have to follow, or a
            // later open would compare against the wrong document.
            EXPECT_STREQ(k.shown, m_pHost->m_szPreviewFileName);
            EXPECT_TRUE(m_pHost->m_pPreviewDlg->IsWindowVisible());
        }
    }

    // The shown document again: nothing loaded; after a close it is loaded again.
    CDlgPreview* pPreview = m_pHost->m_pPreviewDlg;
    pPreview->m_szFileName[0] = L'\0';
    wcscpy(pPreview->m_szFileName, a.strFileName);
    pPreview->m_bFileChanged = TRUE;   // a marker that a reload clears
    m_pHost->Select({ 0 });
    m_pHost->OpenPreview();
    EXPECT_EQ(pPreview, m_pHost->m_pPreviewDlg);
    EXPECT_TRUE(pPreview->m_bFileChanged);
    // A closed preview has this flag set. Setting it by hand gives the state after a close without
    // closing the window, and the load must clear both flags.
    pPreview->m_bNeedReload = TRUE;
    m_pHost->OpenPreview();
    EXPECT_FALSE(pPreview->m_bNeedReload);
    EXPECT_FALSE(pPreview->m_bFileChanged);

    // A busy preview keeps its document.
    pPreview->m_bIdle = FALSE;
    m_pHost->Select({ 1 });
    m_pHost->OpenPreview();
    EXPECT_STREQ(a.strFileName, pPreview->m_szFileName);
    pPreview->m_bIdle = TRUE;
}

// A document whose pages cannot be counted: 9043, and no preview stays on the
// screen without pages, whether it was showing another document or not.
TEST_F(CommandsTest, DocumentWithoutPagesLeavesNoPreviewOnTheScreen)
{
    enum Bad { DamagedPageTree, JpegFileNoPages, JpegFolderNoPages };
    for (Bad bad : { DamagedPageTree, JpegFileNoPages, JpegFolderNoPages }) {
        for (bool bOtherShown : { false, true }) {
            SCOPED_TRACE(testing::Message() << "kind " << bad << (bOtherShown ? ", another shown" : ", first open"));
            // Two steps are needed: reset with a new host alone would build it before the old one
            // is destroyed, and the old destructor would then take away the hook and the test mode
            // that the new one has just set.
            m_pHost.reset();
            m_pHost.reset(new CCommandsHost);
            std::wstring tag = std::to_wstring(bad) + (bOtherShown ? L"b" : L"a");
            auto good = Make(0, L"good" + tag);
            auto broken = Make(bad == DamagedPageTree ? 0 : bad == JpegFileNoPages ? 1 : 2, L"broken" + tag);
            // The list takes this count from the properties, so the two JPEG kinds count as having
            // no pages although their pictures are on disk.
            broken.nPageCount = 0;
            if (bad == DamagedPageTree) {
                doctest::Bytes pdf = doctest::ReadBytes((LPCWSTR)broken.strFilePath);
                std::string s(pdf.begin(), pdf.end());
                size_t at = s.find("/Kids");
                ASSERT_NE(std::string::npos, at);
                // at + 4 is the s of /Kids, which becomes /Kidz. The length stays the same, so the
                // offsets in the PDF's cross-reference table still fit and only the page tree is
                // broken.
                s[at + 4] = 'z';
                doctest::WriteBytes((LPCWSTR)broken.strFilePath, doctest::Bytes(s.begin(), s.end()));
                // The file must still pass as one of the program's own. Otherwise it would be
                // refused as a foreign PDF, with the same box, and the page count would never be
                // tried.
                ASSERT_TRUE(IsEditable(broken.strFilePath));
                int n = -1;
                ASSERT_FALSE(GetPDFPageNo(broken.strFilePath, &n));
            }
            m_pHost->Fill({ good, broken });
            if (bOtherShown) {
                m_pHost->Select({ 0 });
                m_pHost->OpenPreview();
                viewstest::Pump();
                ASSERT_NE(nullptr, m_pHost->m_pPreviewDlg);
                ASSERT_TRUE(m_pHost->m_pPreviewDlg->IsWindowVisible());
            }
            m_pHost->m_boxes.clear();
            m_pHost->Select({ 1 });
            m_pHost->OpenPreview();
            viewstest::Pump();
            ASSERT_EQ(std::vector<UINT>{ IDS_MSG_FORMAT_INVALID }, m_pHost->BoxIds());
            EXPECT_EQ(L"nelo_win_msg_06_005", m_pHost->m_boxes[0].topic);
            CDlgPreview* p = m_pHost->m_pPreviewDlg;
            // All three are allowed: no dialog object, an object without a window, or a hidden
            // window. Which of them it is depends on whether a preview was open before.
            EXPECT_TRUE(!p || !p->m_hWnd || !p->IsWindowVisible());

            // The good document opens and closes as ever afterwards.
            m_pHost->m_boxes.clear();
            m_pHost->Select({ 0 });
            m_pHost->OpenPreview();
            viewstest::Pump();
            ASSERT_NE(nullptr, m_pHost->m_pPreviewDlg);
            p = m_pHost->m_pPreviewDlg;
            EXPECT_TRUE(p->IsWindowVisible());
            EXPECT_STREQ(good.strFileName, p->m_szFileName);
            EXPECT_EQ(1, (int)p->m_arrayImageInfo.GetCount());
            // Closing is posted, as the system does it for the close box, and handled by the Pump
            // after it.
            p->PostMessage(WM_SYSCOMMAND, SC_CLOSE);
            viewstest::Pump();
            EXPECT_FALSE(p->IsWindowVisible());
            EXPECT_TRUE(m_pHost->m_boxes.empty());
        }
    }
}

// Whatever brought it there, a preview without pages closes every way.
TEST_F(CommandsTest, PreviewWithoutPagesClosesEveryWay)
{
    auto good = Make(0, L"pagesGood");
    auto none = Make(1, L"pagesNone");
    none.nPageCount = 0;
    m_pHost->Fill({ good, none });
    m_pHost->Select({ 0 });
    m_pHost->OpenPreview();
    viewstest::Pump();
    ASSERT_NE(nullptr, m_pHost->m_pPreviewDlg);
    CDlgPreview* p = m_pHost->m_pPreviewDlg;
    m_pHost->Select({ 1 });
    m_pHost->OpenPreview();
    viewstest::Pump();
    // The whole test rests on this state, so it is made certain first: the preview object exists
    // but holds no page.
    ASSERT_EQ(0, (int)p->m_arrayImageInfo.GetCount());
    enum Way { CloseBox, Escape, AltF4, FileClose };
    for (Way way : { CloseBox, Escape, AltF4, FileClose }) {
        SCOPED_TRACE(way);
        // Each way of closing hides the window, so it is shown again before the next one is tried.
        p->ShowWindow(SW_SHOW);
        switch (way) {
        case CloseBox: p->PostMessage(WM_SYSCOMMAND, SC_CLOSE); break;
        // A key press goes to the window with the focus and not to the dialog. It is posted to the
        // preview's thumbnail view, which has to pass Escape on.
        case Escape: PostMessageW(p->m_pThumbView->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1); break;
        case AltF4: p->PostMessage(WM_COMMAND, ID_ACC_CLOSE); break;
        case FileClose: p->PostMessage(WM_COMMAND, ID_PRE_CLOSE); break;
        }
        viewstest::Pump();
        EXPECT_FALSE(p->IsWindowVisible());
        // Closing only hides the preview and leaves this flag set, so the next open loads the
        // document again even if it is the same one.
        EXPECT_TRUE(p->m_bNeedReload);
    }
}

TEST_F(CommandsTest, DeleteTellsThePreviewOnlyWhenItsDocumentGoes)
{
    auto a = Make(0, L"shown"), b = Make(0, L"notShown"), c = Make(0, L"third");
    m_pHost->Fill({ a, b, c });
    m_pHost->Select({ 0 });
    m_pHost->OpenPreview();
    viewstest::Pump();
    ASSERT_NE(nullptr, m_pHost->m_pPreviewDlg);
    CDlgPreview* pPreview = m_pHost->m_pPreviewDlg;
    // The flag serves as a marker here. It is cleared first, so that TRUE later can only come from
    // a delete.
    pPreview->m_bFileChanged = FALSE;

    m_pHost->Select({ 1 });
    Delete();
    viewstest::Pump();
    EXPECT_FALSE(pPreview->m_bFileChanged);
    // The deleted document stood in row 1, so row 0 is still the one the preview shows.
    m_pHost->Select({ 0 });
    Delete();
    viewstest::Pump();
    EXPECT_TRUE(pPreview->m_bFileChanged);
}

// ---- the bin matching -------------------------------------------------------------------

TEST(RestoreMatching, WindowsAndWineShapesOfBinItems)
{
    const CString doc = L"C:\\save\\scan.pdf", thumb = L"C:\\thumbs\\t1.jpg";
    // The values that an item must agree with are the same for each case: created 1000, modified
    // 2000, 300 bytes. The table below varies just the items, the type and the thumbnail.
    auto entry = [&](int nType, const CString& thumbPath) {
        QORNeloFile_File_Properties_struct e;
        e.strFilePath = doc;
        e.strThumbnailPath = thumbPath;
        e.nFileType = nType;
        e.tCreated = 1000;
        e.tModified = 2000;
        e.nFileSize = 300;
        return e;
    };
    // The folder argument stays empty where the display name is already a full path. Without a
    // status the three numbers carry no meaning and are passed as 0.
    auto item = [](const wchar_t* d, const wchar_t* p, const wchar_t* folder, bool status, __time64_t c, __time64_t m,
                   DWORD size) {
        QorBinItem i;
        i.strDisplay = d;
        i.strParsing = p;
        i.strOrigFolder = folder;
        i.bHasStatus = status;
        i.tCreated = c;
        i.tModified = m;
        i.dwSize = size;
        return i;
    };
    struct Case {
        const char* name;
        int nType;
        CString thumbPath;
        std::vector<QorBinItem> items;
        bool bDone;
        std::vector<CString> restored;
    };
    const CString def = L"C:\\thumbs\\defaultThumbnail.JPG";
    // A display name that lacks its extension is completed from the parsing name: C:\save\scan and
    // $RA.pdf give C:\save\scan.pdf. A bare name is joined to the original folder, with or without
    // a closing backslash there. With a status, a file must agree in both times and in size, so
    // 2001 against 2000 is refused; a folder needs only its creation time, so 9999 and size 0 do
    // no harm. Without one, two items of a path cannot be told apart and neither is taken, while
    // creation times 900 and 1000 settle the choice.
    std::vector<Case> cases = {
        { "full display name, status equal", 0, thumb,
          { item(L"C:\\save\\scan.pdf", L"C:\\$R\\$RA.pdf", L"", true, 1000, 2000, 300),
            item(L"C:\\thumbs\\t1.jpg", L"C:\\$R\\$RB.jpg", L"", true, 1, 1, 1) },
          true, { doc, thumb } },
        { "status differs", 0, def, { item(L"C:\\save\\scan.pdf", L"C:\\$R\\$RA.pdf", L"", true, 1000, 2001, 300) }, false, {} },
        { "display name without extension", 0, def, { item(L"C:\\save\\scan", L"C:\\$R\\$RA.pdf", L"", true, 1000, 2000, 300) },
          true, { doc } },
        { "bare names and the original folder, no status", 0, thumb,
          { item(L"scan.pdf", L"scan.pdf", L"C:\\save", false, 0, 0, 0), item(L"t1.jpg", L"t1.jpg", L"C:\\thumbs\\", false, 0, 0, 0) },
          true, { doc, thumb } },
        { "two items of one path without status", 0, def,
          { item(L"scan.pdf", L"scan.pdf", L"C:\\save", false, 0, 0, 0), item(L"scan.pdf", L"scan.pdf", L"C:\\save", false, 0, 0, 0) },
          false, {} },
        { "a folder compares its creation time only", 2, def,
          { item(L"C:\\save\\scan.pdf", L"C:\\$R\\$RA", L"", true, 1000, 9999, 0) }, true, { doc } },
        { "the older copy of two is passed over", 0, def,
          { item(L"C:\\save\\scan.pdf", L"C:\\$R\\$RA.pdf", L"", true, 900, 2000, 300),
            item(L"C:\\save\\scan.pdf", L"C:\\$R\\$RB.pdf", L"", true, 1000, 2000, 300) },
          true, { doc } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CQorNeloFilePropertiesArray entries;
        entries.Add(entry(k.nType, k.thumbPath));
        std::vector<CString> restored;
        // The two callbacks stand for the shell and the disk: the first is asked to move an item
        // to its target and reports success, the second says that no target path is taken.
        std::vector<int> done = QorRestoreMatches(
            k.items, entries,
            [&](int, const CString& target) { restored.push_back(target); return TRUE; },
            [](const CString&) { return FALSE; });
        EXPECT_EQ(k.bDone, done.size() == 1);
        // The order counts too: the document is moved first and its thumbnail after it. With the
        // default picture as thumbnail, the document is the only move.
        EXPECT_EQ(k.restored, restored);
    }

    // A failed move or a taken path leaves the mark unset.
    CQorNeloFilePropertiesArray entries;
    entries.Add(entry(0, def));
    std::vector<QorBinItem> one = { item(L"C:\\save\\scan.pdf", L"C:\\$R\\$RA.pdf", L"", true, 1000, 2000, 300) };
    EXPECT_TRUE(QorRestoreMatches(one, entries, [](int, const CString&) { return FALSE; },
                                  [](const CString&) { return FALSE; }).empty());
    // nReserved1 is where the match leaves its mark. It has to stay 0 when the move failed, so
    // that the entry is not taken for restored.
    EXPECT_EQ(0, entries[0].nReserved1);
    int nMoves = 0;
    EXPECT_TRUE(QorRestoreMatches(one, entries, [&](int, const CString&) { ++nMoves; return TRUE; },
                                  [](const CString&) { return TRUE; }).empty());
    // A taken path has to be noticed before the move. Counting the calls shows that nothing was
    // tried, which the empty result alone would not tell.
    EXPECT_EQ(0, nMoves);
}

TEST(DocPaths, SaveFolderAndThumbnailChecks)
{
    struct Case {
        const wchar_t* path;
        BOOL bDirect;
    };
    // Upper and lower case are equal and a doubled separator does no harm. The folder must match
    // as a whole name, so C:\saved is not C:\save. What is left after it has to be a plain file
    // name: not empty, not "..", and without a further folder.
    for (const Case& k : { Case{ L"C:\\save\\a.pdf", TRUE }, Case{ L"c:\\SAVE\\a.pdf", TRUE }, Case{ L"C:\\save\\\\a.pdf", TRUE },
                           Case{ L"C:\\save\\sub\\a.pdf", FALSE }, Case{ L"C:\\saved\\a.pdf", FALSE },
                           Case{ L"C:\\save\\", FALSE }, Case{ L"C:\\save\\..", FALSE }, Case{ L"a.pdf", FALSE } })
        EXPECT_EQ(k.bDirect, QorIsDirectlyIn(k.path, L"C:\\save\\")) << k.path;
    EXPECT_TRUE(QorIsOwnThumbnail(L"C:\\thumbs\\1.jpg", L"C:\\thumbs"));
    EXPECT_FALSE(QorIsOwnThumbnail(L"C:\\thumbs\\DEFAULTTHUMBNAIL.jpg", L"C:\\thumbs"));
    EXPECT_FALSE(QorIsOwnThumbnail(L"C:\\other\\1.jpg", L"C:\\thumbs"));
    // The path starts with the thumbnail folder but leads to C:\save\a.pdf. A mere comparison of
    // beginnings would take a document for a thumbnail.
    EXPECT_FALSE(QorIsOwnThumbnail(L"C:\\thumbs\\..\\save\\a.pdf", L"C:\\thumbs"));
}

// ---- drag-out --------------------------------------------------------------------------

std::vector<std::string> HDropPaths(HGLOBAL h, size_t* pSize)
{
    std::vector<std::string> out;
    *pSize = GlobalSize(h);
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
    const DROPFILES* d = reinterpret_cast<const DROPFILES*>(p);
    // 20 bytes is the size of DROPFILES: the offset, 4, a point, 8, and two flags of 4 each. The
    // names begin right behind it, and fWide being FALSE means they are single-byte strings.
    EXPECT_EQ(20u, d->pFiles);
    EXPECT_FALSE(d->fWide);
    EXPECT_EQ(0, d->pt.x);
    const char* q = reinterpret_cast<const char*>(p + d->pFiles);
    // The list ends with an empty string. Each name has its own closing zero, so the step is its
    // length and one more.
    while (*q) {
        out.push_back(q);
        q += strlen(q) + 1;
    }
    GlobalUnlock(h);
    return out;
}

TEST(DragData, AnsiFileListOfTheCarriablePaths)
{
    // The expected bytes hold for this code page alone: é is the single byte E9 in 1252 and would
    // differ or be missing elsewhere.
    ASSERT_EQ(1252u, GetACP());
    std::vector<CString> paths = { L"C:\\save\\a.pdf", L"C:\\save\\b\u00e9.jpg", L"C:\\save\\folder" };
    int nLeft = -1;
    HGLOBAL h = QorBuildHDrop(paths, &nLeft);
    ASSERT_NE(nullptr, h);
    size_t n = 0;
    std::vector<std::string> got = HDropPaths(h, &n);
    GlobalFree(h);
    EXPECT_EQ(0, nLeft);
    EXPECT_EQ((std::vector<std::string>{ "C:\\save\\a.pdf", "C:\\save\\b\xe9.jpg", "C:\\save\\folder" }), got);
    // The header's 20 bytes and the list's closing zero make 21. The names have 13, 14 and 14
    // characters and a zero each, so the block is 65 bytes and not one more.
    EXPECT_EQ(21u + 14 + 15 + 15, n);

    // Outside the code page, or too long: left out; none left: no block.
    std::vector<CString> bad = { L"C:\\save\\\u65e5.pdf", CString(L"C:\\") + CString(L'x', 258) };
    h = QorBuildHDrop(bad, &nLeft);
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(2, nLeft);
}

// A drop target that records what a drop brought.
class CTestDropTarget : public IDropTarget {
public:
    CTestDropTarget(CCommandsHost* pHost, DWORD dwAccept) : m_pHost(pHost), m_dwAccept(dwAccept) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack, so the counts are made up and never lead to a delete.
    // The test has to revoke the target before the object goes out of scope.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // The effect that comes in is what the source offers, and what both sides allow is left. When
    // nothing is left the effect is 0 and OLE does not call Drop.
    STDMETHODIMP DragEnter(IDataObject*, DWORD, POINTL, DWORD* pEffect) override { *pEffect &= m_dwAccept; return S_OK; }
    STDMETHODIMP DragOver(DWORD, POINTL, DWORD* pEffect) override { *pEffect &= m_dwAccept; return S_OK; }
    STDMETHODIMP DragLeave() override { return S_OK; }
    STDMETHODIMP Drop(IDataObject* pData, DWORD, POINTL, DWORD* pEffect) override
    {
        ++m_nDrops;
        // The host's state is read inside the drop, while the drag is still going on. Both values
        // are back to normal by the time the test could look at them.
        m_dwDragState = m_pHost->m_dwDragState;
        m_nNotify = m_pHost->m_nNotifyState;
        FORMATETC f = { CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL };
        STGMEDIUM m = {};
        if (SUCCEEDED(pData->GetData(&f, &m))) {
            m_paths = HDropPaths(m.hGlobal, &m_nSize);
            // The paths have been copied into m_paths, so the medium can be given back, which
            // frees the block.
            ReleaseStgMedium(&m);
        }
        *pEffect &= m_dwAccept;
        return S_OK;
    }
    CCommandsHost* m_pHost;
    DWORD m_dwAccept;
    int m_nDrops = 0;
    DWORD m_dwDragState = 0;
    int m_nNotify = -1;
    size_t m_nSize = 0;
    std::vector<std::string> m_paths;
};

TEST_F(CommandsTest, DragFromTheListDropsTheFileListOnTheTargetUnderTheCursor)
{
    auto a = Make(0, L"dragA"), b = Make(1, L"dragB"), c = Make(2, L"dragC");
    auto gone = Make(0, L"dragGone");
    m_pHost->Fill({ a, b, c, gone });
    // The file goes after the list was filled, so the row can be selected but its path cannot be
    // dragged.
    DeleteFileW(gone.strFilePath);

    struct Case {
        const char* name;
        DWORD dwAccept;
        std::vector<int> selection;
        int nDrops;
        std::vector<UINT> boxes;
        bool bThumb;        // pressed and moved in the thumbnail view, else the list view's begin-drag
    };
    // The move-only target gets no drop, which shows that the drag offers no move: a target could
    // otherwise take the documents out of the save folder. With one of four files missing, the
    // other three are still dropped and a box tells of the rest. The last case moves the mouse too
    // little, so no drag may begin.
    const Case cases[] = {
        { "copying target", DROPEFFECT_COPY | DROPEFFECT_MOVE, { 0, 1, 2 }, 1, {}, false },
        { "move-only target", DROPEFFECT_MOVE, { 0, 1, 2 }, 0, {}, false },
        { "one missing", DROPEFFECT_COPY, { 0, 1, 2, 3 }, 1, { IDS_MSG_EXPORT_SOME_FAILED }, false },
        { "from the thumbnail view", DROPEFFECT_COPY | DROPEFFECT_MOVE, { 0, 1, 2 }, 1, {}, true },
        { "thumbnail view, within the drag distance", DROPEFFECT_COPY, { 0, 1, 2 }, 0, {}, true },
    };
    m_pHost->m_pThumbnailView->UpdateLayout(m_pHost->m_pListCtrl->GetItemCount());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CWnd target;
        // On the screen, above the host.
        int x = GetSystemMetrics(SM_CXSCREEN) - 200, y = 50;
        target.CreateEx(WS_EX_TOPMOST, CView::GetViewClassName(), L"drop", WS_POPUP | WS_VISIBLE, CRect(x, y, x + 150, y + 150),
                        nullptr, 0);
        CTestDropTarget dropTarget(m_pHost.get(), k.dwAccept);
        ASSERT_EQ(S_OK, RegisterDragDrop(target.m_hWnd, &dropTarget));
        SetCursorPos(x + 75, y + 75);
        // OLE finds the drop target by the window under the cursor. If something covered this one,
        // each expectation below would fail for the wrong reason.
        ASSERT_EQ(target.m_hWnd, WindowFromPoint(POINT{ x + 75, y + 75 }));
        m_pHost->m_boxes.clear();
        m_pHost->Select(k.selection);
        // No button is really down, so the drag's drop comes at once.
        if (k.bThumb) {
            // The view starts a drag only while the main window is in front.
            m_pHost->SetForegroundWindow();
            CRect cell = m_pHost->m_pThumbnailView->GetCellRect(0);
            CPoint pos = m_pHost->m_pThumbnailView->GetScrollPosition();
            // The cell is in the view's scrolled coordinates, so the scroll position is taken off
            // to get a point in the window. A third of the way down is on the picture, away from
            // the name, where a click means something else.
            CPoint down((cell.left + cell.right) / 2 - pos.x, cell.top + cell.Height() / 3 - pos.y);
            // A move of exactly SM_CXDRAG is still within the drag distance. With 4 pixels a move
            // of 4 is a click and a move of 5 starts the drag.
            int dx = GetSystemMetrics(SM_CXDRAG) + (k.nDrops ? 1 : 0);
            HWND hView = m_pHost->m_pThumbnailView->m_hWnd;
            SendMessageW(hView, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
            SendMessageW(hView, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(down.x + dx, down.y));
            SendMessageW(hView, WM_LBUTTONUP, 0, MAKELPARAM(down.x + dx, down.y));
            // A press without a drag is a click on the first item.
            EXPECT_EQ(k.nDrops ? k.selection : std::vector<int>{ 0 }, m_pHost->Selected());
        } else {
            // The list control would send this to its parent once it sees a drag. Sending it by
            // hand tests the parent's handling without depending on the control's own mouse
            // tracking.
            NMLISTVIEW nm = {};
            nm.hdr.hwndFrom = m_pHost->m_pListCtrl->m_hWnd;
            nm.hdr.idFrom = 0;
            nm.hdr.code = LVN_BEGINDRAG;
            nm.iItem = 0;
            m_pHost->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
        }
        // The registration has to go while the window still exists and before the target object
        // does.
        RevokeDragDrop(target.m_hWnd);
        target.DestroyWindow();

        EXPECT_EQ(k.nDrops, dropTarget.m_nDrops);
        EXPECT_EQ(k.boxes, m_pHost->BoxIds());
        // Drag state and notify state must be back after each way out: a drop, a refusal and a
        // drag that never began.
        EXPECT_EQ(0u, m_pHost->m_dwDragState);
        EXPECT_EQ(1, m_pHost->m_nNotifyState);
        if (k.nDrops) {
            EXPECT_EQ(0x80000000u, dropTarget.m_dwDragState);
            EXPECT_EQ(0, dropTarget.m_nNotify);
            std::vector<std::string> want;
            // The size starts at 21, the 20 bytes of the header and the closing zero of the list.
            // Each path adds its length in the code page and its own zero.
            size_t nBytes = 21;
            for (const auto& p : { a, b, c }) {
                char buf[MAX_PATH];
                WideCharToMultiByte(CP_ACP, 0, p.strFilePath, -1, buf, MAX_PATH, nullptr, nullptr);
                want.push_back(buf);
                nBytes += strlen(buf) + 1;
            }
            EXPECT_EQ(want, dropTarget.m_paths);
            EXPECT_EQ(nBytes, dropTarget.m_nSize);
        }
    }
}

// A drop target that lets the mouse button go (as a person would, by the
// system's own input) the first time the drag passes over it.
class CReleasingDropTarget : public CTestDropTarget {
public:
    using CTestDropTarget::CTestDropTarget;
    STDMETHODIMP DragOver(DWORD dwKeys, POINTL pt, DWORD* pEffect) override
    {
        // The button is let go once, and only while the drag reports it as down. m_bButtonWasDown
        // later proves that the drag really ran with a pressed button.
        if (!m_bReleased && (dwKeys & MK_LBUTTON)) {
            m_bReleased = true;
            m_bButtonWasDown = true;
            INPUT in = {};
            in.type = INPUT_MOUSE;
            in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
            SendInput(1, &in, sizeof in);
        }
        // The effect is still worked out as in the plain target, so the release that the loop sees
        // next ends in a drop.
        return CTestDropTarget::DragOver(dwKeys, pt, pEffect);
    }
    bool m_bReleased = false;
    bool m_bButtonWasDown = false;
};

// Absolute mouse input runs from 0 to 65535 over the main screen whatever its size. On a screen
// 1920 wide, x = 1919 becomes 65535 and x = 960 becomes 32784. MOUSEEVENTF_MOVE is always added,
// so a button change happens at the given point; flags of 0 just move the cursor.
void SendMouse(DWORD dwFlags, POINT ptScreen)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = (ptScreen.x * 65535) / (GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = (ptScreen.y * 65535) / (GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = dwFlags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
}

// The system's drag loop takes the button-up that ends a drag-out: the view
// that paused the selection updates at the press takes them up again.
TEST_F(CommandsTest, SelectionUpdatesGoOnAfterADragOutEndedByTheButton)
{
    auto a = Make(0, L"pressA"), b = Make(0, L"pressB"), c = Make(0, L"pressC");
    m_pHost->Fill({ a, b, c });
    m_pHost->m_pThumbnailView->UpdateLayout(m_pHost->m_pListCtrl->GetItemCount());
    for (bool bThumb : { false, true }) {
        SCOPED_TRACE(bThumb ? "thumbnail view" : "list view");
        m_pHost->m_nViewMode = bThumb ? 0 : 1;
        m_pHost->Select({ 0 });
        CWnd* pView = bThumb ? static_cast<CWnd*>(m_pHost->m_pThumbnailView) : m_pHost->m_pListCtrl;
        CReleasingDropTarget target(m_pHost.get(), DROPEFFECT_COPY);
        // The view itself is the drop target, so the cursor is over a target as soon as the drag
        // begins and need not leave the window.
        ASSERT_EQ(S_OK, RegisterDragDrop(pView->m_hWnd, &target));
        // The press on the first item, away from its name line.
        CPoint down;
        if (bThumb) {
            CRect cell = m_pHost->m_pThumbnailView->GetCellRect(0);
            CPoint pos = m_pHost->m_pThumbnailView->GetScrollPosition();
            // As the point is given in window coordinates, the scroll position is taken off;
            // ClientToScreen then does the same job for both views.
            down = CPoint((cell.left + cell.right) / 2 - pos.x, cell.top + cell.Height() / 3 - pos.y);
        } else {
            CRect rc;
            m_pHost->m_pListCtrl->GetItemRect(0, &rc, LVIR_LABEL);
            down = CPoint(rc.left + 10, (rc.top + rc.bottom) / 2);
        }
        ::ClientToScreen(pView->m_hWnd, &down);
        m_pHost->SetForegroundWindow();
        // The cursor is brought over the view before the button goes down, and the ASSERT after it
        // checks that no other window is in the way.
        SendMouse(0, down);
        viewstest::Pump();
        ASSERT_EQ(pView->m_hWnd, WindowFromPoint(down));
        SendMouse(MOUSEEVENTF_LEFTDOWN, down);
        viewstest::Pump();
        // The press must really have paused the updates. Otherwise the check for 1 after the drag
        // would prove nothing.
        ASSERT_EQ(0, m_pHost->m_bUpdateSelectInfo);
        // Calls made up to the press are dropped, so an UpdateSelectInfo found later comes from
        // the end of the drag.
        m_pHost->m_calls.clear();
        // The move starts the drag; the loop runs until the target lets the button go.
        SendMouse(0, CPoint(down.x + 3 * GetSystemMetrics(SM_CXDRAG) + 4, down.y + 3 * GetSystemMetrics(SM_CYDRAG) + 4));
        viewstest::Pump();
        // If no drag began, the target never let the button go. It is released here, so that the
        // system is not left with a pressed button for the tests that follow.
        if (!target.m_bReleased) SendMouse(MOUSEEVENTF_LEFTUP, down);
        viewstest::Pump();
        RevokeDragDrop(pView->m_hWnd);
        ASSERT_TRUE(target.m_bButtonWasDown);
        EXPECT_EQ(1, target.m_nDrops);
        EXPECT_EQ(0u, m_pHost->m_dwDragState);

        // The button-up went to the drag loop and not to the view, so the view has to take the
        // updates up again when the drag returns. A 0 here would leave the selection counts
        // frozen.
        EXPECT_EQ(1, m_pHost->m_bUpdateSelectInfo);
        EXPECT_NE(m_pHost->m_calls.end(), std::find(m_pHost->m_calls.begin(), m_pHost->m_calls.end(), "UpdateSelectInfo"));
        // Moving the selection with the keys updates the counts again.
        m_pHost->m_calls.clear();
        pView->SetFocus();
        // In the list the next item is below, in the thumbnail view it is to the right. Both keys
        // move the selection from item 0 to item 1.
        viewstest::PressKey(pView->m_hWnd, bThumb ? VK_RIGHT : VK_DOWN);
        EXPECT_EQ(std::vector<int>{ 1 }, m_pHost->Selected());
        EXPECT_NE(m_pHost->m_calls.end(), std::find(m_pHost->m_calls.begin(), m_pHost->m_calls.end(), "UpdateSelectInfo"));
    }
}

// ---- export -----------------------------------------------------------------------------

TEST(ExportResult, OnlyZeroIsSuccessAndACancelIsSilent)
{
    struct Case {
        int nShell;
        BOOL bAborted;
        int nWant;
    };
    // A shell result of 0 with the abort flag set is still a cancel, and so is 1223, the system's
    // code for a cancelled operation. Both give 1, for which no box is shown; any other number
    // tested gives -1, a failure.
    for (const Case& k : { Case{ 0, FALSE, 0 }, Case{ 0, TRUE, 1 }, Case{ 1223, FALSE, 1 }, Case{ 2, FALSE, -1 },
                           Case{ 5, FALSE, -1 }, Case{ 7, FALSE, -1 }, Case{ 32, FALSE, -1 }, Case{ 0x75, FALSE, -1 } })
        EXPECT_EQ(k.nWant, QorExportResult(k.nShell, k.bAborted)) << k.nShell << " " << k.bAborted;
}

TEST_F(CommandsTest, ExportFilesCopiesIntoAnEmptyFolderThroughTheHiddenDialog)
{
    auto a = Make(0, L"expA"), c = Make(2, L"expFolder");
    std::wstring dest = doctest::ScratchDir(L"cmd_export");
    // No paths at all are refused with 87, Windows' code for an invalid parameter, before the
    // shell is asked.
    EXPECT_EQ(87, CQorNeloDocCommands::ExportFiles(0, dest.c_str(), {}));
    // The target folder does not exist and is not created: the answer is 3, the system's path not
    // found.
    EXPECT_EQ(3, CQorNeloDocCommands::ExportFiles(1, (dest + L"\\none").c_str(), { a.strFilePath }));
    EXPECT_EQ(0, CQorNeloDocCommands::ExportFiles(2, dest.c_str(), { a.strFilePath, c.strFilePath }));
    EXPECT_TRUE(doctest::Exists(dest + L"\\expA.pdf"));
    // A JPEG folder is copied as a folder, with one file for each of its pages.
    EXPECT_EQ(c.nPageCount, doctest::CountFiles(dest + L"\\expFolder"));
    doctest::RemoveTree(dest);
}

// ---- export through the real common dialogs ------------------------------------------------

// Answers the common dialogs of this thread from a thread timer: types the name into
// the save-as dialog, selects a folder in the folder picker (BFFM_SETSELECTION) and
// notes whether its OK is enabled, says Yes to the dialogs' own questions.
class CDialogDriver {
public:
    std::wstring m_fileName;    // typed into the save-as dialog
    std::wstring m_folder;      // selected in the folder picker
    bool m_bCancelPicker = false;
    int m_nSaveDialogs = 0, m_nPickers = 0, m_nQuestions = 0;
    std::vector<BOOL> m_okEnabled;   // the picker's OK after the selection
    bool m_bGaveUp = false;          // a dialog stayed unanswered
    int m_nTicks = 0;
    std::function<void()> m_onSaveDialog;   // runs while the save-as dialog is up, before it is answered

    // A timer without a window calls Tick from any message loop of this thread, the dialogs' own
    // loops included, and so it runs while the export is waiting in a dialog. The callback gets no
    // object, which is why s_pDriver points to the one driver alive.
    CDialogDriver() { s_pDriver = this; m_nTimer = SetTimer(nullptr, 0, 40, &CDialogDriver::Tick); }
    ~CDialogDriver()
    {
        KillTimer(nullptr, m_nTimer);
        s_pDriver = nullptr;
    }

private:
    static CDialogDriver* s_pDriver;
    UINT_PTR m_nTimer = 0;
    // Windows already answered. A dialog stays open for a moment after its answer is posted, and a
    // further tick must not answer it twice.
    std::vector<HWND> m_done;
    HWND m_hSelected = nullptr;
    int m_nSelects = 0;

    // The tree's selected item is the folder's last component.
    static bool ShowsSelected(HWND hTree, const std::wstring& folder)
    {
        HTREEITEM hItem = TreeView_GetSelection(hTree);
        if (!hItem) return false;
        wchar_t text[MAX_PATH] = {};
        TVITEMW item = {};
        item.mask = TVIF_TEXT;
        item.hItem = hItem;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        if (!TreeView_GetItem(hTree, &item)) return false;
        std::wstring leaf = folder;
        while (leaf.size() > 3 && leaf.back() == L'\\') leaf.pop_back();
        leaf = leaf.substr(leaf.rfind(L'\\') + 1);
        return _wcsicmp(text, leaf.c_str()) == 0;
    }

    static BOOL CALLBACK FindChildClass(HWND h, LPARAM lParam)
    {
        // The pair carries the wanted class in and the found window out, since the callback has
        // just this one parameter. Returning FALSE ends the search at the first match.
        auto* p = reinterpret_cast<std::pair<const wchar_t*, HWND>*>(lParam);
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        if (_wcsicmp(cls, p->first) == 0) {
            p->second = h;
            return FALSE;
        }
        return TRUE;
    }
    static HWND ChildOfClass(HWND h, const wchar_t* pszClass)
    {
        std::pair<const wchar_t*, HWND> find(pszClass, nullptr);
        EnumChildWindows(h, &CDialogDriver::FindChildClass, reinterpret_cast<LPARAM>(&find));
        return find.second;
    }
    static BOOL CALLBACK OnWindow(HWND h, LPARAM)
    {
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        // #32770 is the class of the system's dialogs. A dialog that has a question open above it
        // is disabled, so it is passed over and the question gets the answer.
        if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h) && IsWindowEnabled(h)) s_pDriver->Answer(h);
        return TRUE;
    }
    static BOOL CALLBACK CancelWindow(HWND h, LPARAM)
    {
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        if (wcscmp(cls, L"#32770") == 0) PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (!s_pDriver) return;
        // A dialog it does not know would hold the test: after 20 s everything is cancelled.
        if (++s_pDriver->m_nTicks > 500) {
            s_pDriver->m_bGaveUp = true;
            EnumThreadWindows(GetCurrentThreadId(), &CDialogDriver::CancelWindow, 0);
            return;
        }
        EnumThreadWindows(GetCurrentThreadId(), &CDialogDriver::OnWindow, 0);
    }
    void Answer(HWND h)
    {
        if (std::find(m_done.begin(), m_done.end(), h) != m_done.end()) return;
        // The save-as dialog keeps its name in a combo box or in a plain edit field, depending on
        // its style, so both ids are tried.
        HWND hName = GetDlgItem(h, cmb13);
        if (!hName) hName = GetDlgItem(h, edt1);
        if (HWND hTree = ChildOfClass(h, WC_TREEVIEWW)) {
            // One tick selects, the next one reads OK and answers once the
            // tree shows the folder selected: the picker may still be making
            // its own first selection when the first tick comes, and that one
            // then replaces the folder chosen here.
            if (h != m_hSelected) {
                m_hSelected = h;
                m_nSelects = 0;
                // Counted at the first sight of the window, so the later ticks on the same picker
                // do not count it again.
                ++m_nPickers;
            } else if (ShowsSelected(hTree, m_folder) || m_nSelects >= 20) {
                m_done.push_back(h);
                // OK is read before the answer is posted, while the chosen folder is still
                // selected. Whether the folder is allowed shows in nothing else.
                m_okEnabled.push_back(IsWindowEnabled(GetDlgItem(h, IDOK)));
                // Posted, not sent, so that this callback has returned before the dialog starts to
                // close.
                PostMessageW(h, WM_COMMAND, MAKEWPARAM(m_bCancelPicker ? IDCANCEL : IDOK, BN_CLICKED), 0);
                return;
            }
            // Selected again until the tree shows it (at most 20 times).
            ++m_nSelects;
            // TRUE says that the last parameter is a path as text. It is sent and not posted, so
            // the string is still there when the dialog reads it.
            SendMessageW(h, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(m_folder.c_str()));
            return;
        }
        if (hName) {
            // Marked as done before m_onSaveDialog runs, since messages handled in that callback
            // could bring another tick to the same window.
            m_done.push_back(h);
            ++m_nSaveDialogs;
            if (m_onSaveDialog) m_onSaveDialog();
            SetWindowTextW(hName, m_fileName.c_str());
            PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        } else if (GetDlgItem(h, IDYES)) {
            // The dialog's own question (the file exists: replace it?).
            m_done.push_back(h);
            ++m_nQuestions;
            PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
        }
    }
};
CDialogDriver* CDialogDriver::s_pDriver = nullptr;

// The whole path, extension included, has exactly nLength characters. With a folder of 30 and
// ".pdf", 220 needs 220 - 31 - 4 = 185 letters. nLength must be at least the folder, the separator
// and the extension together, as the subtraction is unsigned.
std::wstring PathOfLength(const std::wstring& dir, size_t nLength, const std::wstring& ext)
{
    std::wstring s = dir + L"\\";
    return s + std::wstring(nLength - s.size() - ext.size(), L'n') + ext;
}

std::wstring Upper(std::wstring s)
{
    for (wchar_t& c : s) c = towupper(c);
    return s;
}

TEST_F(CommandsTest, ExportOfOneDocumentGoesThroughTheSaveAsDialog)
{
    auto doc = Make(0, L"saveAsDoc"), other = Make(0, L"saveAsOther");
    m_pHost->Fill({ doc, other });
    std::wstring dest = doctest::ScratchDir(L"cmd_saveas");
    std::wstring locked = dest + L"\\locked.pdf";
    struct Case {
        const char* name;
        std::wstring file;          // typed into the dialog
        double dFreeMB;
        std::vector<UINT> boxes;
        bool bCopied;
    };
    // The pairs sit on either side of a limit: 220 characters pass and 221 do not, 100 MB free
    // pass and 99 do not. A device name is refused in any case and also with more text after it,
    // as in lpt1.x.pdf. The save folder's document is given in capitals, so it is found only if
    // case is ignored.
    const Case cases[] = {
        { "copy made", dest + L"\\copy.pdf", 5000.0, {}, true },
        { "220 characters", PathOfLength(dest, 220, L".pdf"), 5000.0, {}, true },
        { "221 characters", PathOfLength(dest, 221, L".pdf"), 5000.0, { IDS_MSG_PATH_TOO_LONG }, false },
        { "100 MB free", dest + L"\\free100.pdf", 100.0, {}, true },
        { "99 MB free", dest + L"\\free99.pdf", 99.0, { IDS_MSG_DISK_FULL_VIEWS }, false },
        { "CON.pdf", dest + L"\\CON.pdf", 5000.0, { IDS_MSG_RESERVED_NAME }, false },
        { "lpt1.x.pdf", dest + L"\\lpt1.x.pdf", 5000.0, { IDS_MSG_RESERVED_NAME }, false },
        { "a document of the save folder", Upper((LPCWSTR)other.strFilePath), 5000.0, { IDS_MSG_NAME_EXISTS }, false },
        { "copy failed", locked, 5000.0, { IDS_MSG_EXPORT_SOME_FAILED }, false },
    };
    // The file is opened without any sharing, so a copy onto it fails. The dialog still finds it
    // and asks whether to replace it, which the driver answers with Yes.
    HANDLE hLocked = CreateFileW(locked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hLocked);
    long long otherSize = doctest::SizeOf((LPCWSTR)other.strFilePath);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The last export folder is forgotten, so each case starts alike and the folder checked
        // after a copy is the one this case has stored.
        g_Cfg.szExportFolder[0] = 0;
        CmnSeamSetDiskFreeSpace(k.dFreeMB);
        m_pHost->m_boxes.clear();
        m_pHost->Select({ 0 });
        int nBefore = doctest::CountFiles(dest);
        // The driver has to exist before the export starts, because the export returns only after
        // its dialogs have ended. A new one for each case starts with its counters at 0.
        CDialogDriver driver;
        driver.m_fileName = k.file;
        m_pHost->OnBnClickedBtnExport();
        EXPECT_FALSE(driver.m_bGaveUp);
        EXPECT_EQ(1, driver.m_nSaveDialogs);
        EXPECT_EQ(0, driver.m_nPickers);
        EXPECT_EQ(k.boxes, m_pHost->BoxIds());
        if (k.bCopied) {
            EXPECT_EQ(doctest::SizeOf((LPCWSTR)doc.strFilePath), doctest::SizeOf(k.file));
            // The save-as way stores the folder with a closing backslash, unlike the folder
            // picker, which stores it without one.
            EXPECT_EQ(dest + L"\\", std::wstring(g_Cfg.szExportFolder));
        } else {
            // Nothing new in the export folder ("CON.pdf" is a device: only the listing tells).
            EXPECT_EQ(nBefore, doctest::CountFiles(dest));
        }
        EXPECT_EQ(1, m_pHost->m_nNotifyState);
    }
    CloseHandle(hLocked);
    // The save folder's document is as it was.
    EXPECT_EQ(otherSize, doctest::SizeOf((LPCWSTR)other.strFilePath));
    doctest::RemoveTree(dest);
}

// The save-as dialog has no owner: the main window goes on while it is up,
// and its list may be rebuilt meanwhile (a search, a refresh), which frees the
// items. The free space is checked against the document the export was asked
// for, not against whatever the list holds once the dialog has ended.
TEST_F(CommandsTest, ExportOfOneDocumentChecksItsOwnSizeWhenTheListIsRebuiltUnderTheDialog)
{
    auto doc = Make(0, L"underDialog"), big = Make(0, L"underDialogBig");
    // Far more than the free space: an item of it would refuse the copy.
    big.nFileSize = 1900 * 1048576;
    m_pHost->Fill({ doc });
    m_pHost->Select({ 0 });
    std::wstring dest = doctest::ScratchDir(L"cmd_rebuilt");
    CmnSeamSetDiskFreeSpace(1000.0);
    g_Cfg.szExportFolder[0] = 0;
    m_pHost->m_boxes.clear();
    CDialogDriver driver;
    driver.m_fileName = dest + L"\\copy.pdf";
    // The list is rebuilt while OnBnClickedBtnExport is waiting in the dialog. Anything the
    // command still holds of a list item is stale from then on, so it must have taken the size
    // beforehand.
    driver.m_onSaveDialog = [&] {
        m_pHost->m_pListCtrl->DeleteAllItemsAndData();
        // Enough items that the heap hands one of them the place of the freed one.
        m_pHost->Fill(std::vector<QORNeloFile_File_Properties_struct>(64, big));
    };
    m_pHost->OnBnClickedBtnExport();
    EXPECT_FALSE(driver.m_bGaveUp);
    EXPECT_EQ(1, driver.m_nSaveDialogs);
    // A disk full box here would mean that the size was read from one of the new items.
    EXPECT_EQ(std::vector<UINT>{}, m_pHost->BoxIds());
    EXPECT_EQ(doctest::SizeOf((LPCWSTR)doc.strFilePath), doctest::SizeOf(dest + L"\\copy.pdf"));
    doctest::RemoveTree(dest);
}

TEST_F(CommandsTest, ExportOfAFolderOrSeveralGoesThroughTheFolderPicker)
{
    auto a = Make(0, L"pickA"), b = Make(1, L"pickB"), folder = m_pDocs->Make(2, L"pickFolder", 3);
    auto gone1 = Make(0, L"pickGone1"), gone2 = Make(1, L"pickGone2");
    m_pHost->Fill({ a, b, folder, gone1, gone2 });
    // Both files go after Fill, so their rows stay in the list and can be selected for the cases
    // with missing documents.
    DeleteFileW(gone1.strFilePath);
    DeleteFileW(gone2.strFilePath);
    std::wstring netHood = doctest::ScratchDir(L"cmd_pick") + L"\\NetHood";
    CreateDirectoryW(netHood.c_str(), nullptr);
    struct Case {
        const char* name;
        std::vector<int> selection;
        std::wstring folder;        // selected in the picker ("" a new empty one)
        bool bCancel;
        int nPickers;
        std::vector<BOOL> okEnabled;
        std::vector<UINT> boxes;
        std::vector<std::wstring> copied;
    };
    // When no selected file exists the picker never opens, so its OK was never read and okEnabled
    // is empty. The last two folders are selected in the tree but leave OK disabled, so the driver
    // cancels there; an OK that could not be pressed would hold the dialog open. The save folder
    // is given in capitals to see that case does not matter.
    const Case cases[] = {
        { "one JPEG folder", { 2 }, L"", false, 1, { TRUE }, {}, { L"pickFolder" } },
        { "two of three there", { 0, 1, 3 }, L"", false, 1, { TRUE }, { IDS_MSG_EXPORT_SOME_FAILED },
          { NameOf(a.strFilePath), NameOf(b.strFilePath) } },
        { "none there", { 3, 4 }, L"", false, 0, {}, { IDS_MSG_FILE_NOT_FOUND }, {} },
        { "the save folder", { 0, 1 }, Upper(m_pDocs->m_save), true, 1, { FALSE }, {}, {} },
        { "a NetHood folder", { 0, 1 }, netHood, true, 1, { FALSE }, {}, {} },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new empty folder for each case, so the number of entries in it is exactly what this
        // export copied.
        std::wstring dest = doctest::ScratchDir(L"cmd_pickdest");
        g_Cfg.szExportFolder[0] = 0;
        m_pHost->m_boxes.clear();
        m_pHost->Select(k.selection);
        CDialogDriver driver;
        driver.m_folder = k.folder.empty() ? dest : k.folder;
        driver.m_bCancelPicker = k.bCancel;
        m_pHost->OnBnClickedBtnExport();
        EXPECT_FALSE(driver.m_bGaveUp);
        EXPECT_EQ(0, driver.m_nSaveDialogs);
        EXPECT_EQ(k.nPickers, driver.m_nPickers);
        EXPECT_EQ(k.okEnabled, driver.m_okEnabled);
        EXPECT_EQ(k.boxes, m_pHost->BoxIds());
        // The count also catches an entry that should not be there, which the check of the
        // expected names alone would miss.
        EXPECT_EQ((int)k.copied.size(), doctest::CountFiles(dest)) << "entries in the export folder";
        for (const std::wstring& name : k.copied) EXPECT_TRUE(doctest::Exists(dest + L"\\" + name)) << viewstest::Narrow(name.c_str());
        // The folder counts as one entry above, so its three pages are counted separately.
        if (Has(k.copied, L"pickFolder")) EXPECT_EQ(3, doctest::CountFiles(dest + L"\\pickFolder"));
        if (!k.copied.empty()) EXPECT_EQ(dest, std::wstring(g_Cfg.szExportFolder));
        if (k.bCancel) EXPECT_EQ(0, doctest::CountFiles(netHood));
        doctest::RemoveTree(dest);
    }
    // The cut at the last backslash gives the scratch folder around NetHood, so both go together.
    doctest::RemoveTree(netHood.substr(0, netHood.rfind(L'\\')));
}

}  // namespace
