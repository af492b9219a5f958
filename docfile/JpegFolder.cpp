/*
 * Turns, deletes and locates the pages of a document kept as a folder of picture files. Both edits
 * change the file first, then the page's row, then the folder's row, so a database error is
 * returned with the file already changed. The folder's size is kept by difference from its stored
 * total, not by adding up the pages. Pages are matched by name for edits and by position for
 * lookup.
 */
#include "docfile/JpegFolder.h"

#include <vector>

#include "docfile/DocStore.h"

static const wchar_t kSrc[] = L".\\JpegFolder.cpp";

IMPLEMENT_DYNAMIC(CJpegFolder, CBaseFile)

CJpegFolder::CJpegFolder()
{
    DocLogInfo(kSrc, __LINE__, L"Start:CJepgFolder::CJepgFolder");
    DocLogInfo(kSrc, __LINE__, L"End  :CJepgFolder::CJepgFolder");
}

CJpegFolder::~CJpegFolder()
{
    DocLogInfo(kSrc, __LINE__, L"Start:CJepgFolder::~CJepgFolder");
    DocLogInfo(kSrc, __LINE__, L"End  :CJepgFolder::~CJepgFolder");
}

namespace {

// Splits a page file path into the folder path and the folder and page
// names; false without the two folder levels.
bool SplitPagePath(const CString& pagePath, CString* folderPath, CString* folderName, CString* pageName)
{
    if (!DocFs::HasFolderPart(pagePath)) {
        return false;
    }
    *folderPath = DocFs::FolderOf(pagePath);
    // The folder needs a parent of its own, as its name is the key to its rows: C:\docs\A12\3.jpg
    // gives the folder C:\docs\A12 and the names A12 and 3.jpg. On false, folderPath may already
    // be set.
    if (!DocFs::HasFolderPart(*folderPath)) {
        return false;
    }
    *folderName = DocFs::NameOf(*folderPath);
    *pageName = DocFs::NameOf(pagePath);
    return true;
}

// New total, size text and modification time (the folder's last write) of
// the folder's document row.
bool RefreshFolderRow(DocRow& folderRow, const CString& folderPath, long long newTotal)
{
    long long size = 0;
    __time64_t created = 0, modified = 0;
    // Only the modification time is taken from the folder on disk; its creation time in the row is
    // left alone. The row changes in memory only, and the caller has to write it with
    // UpdateDocument.
    if (!DocFs::Stat(folderPath, &size, &created, &modified)) {
        return false;
    }
    folderRow.size = static_cast<int>(newTotal);
    folderRow.sizeText = DocFs::SizeText(newTotal);
    folderRow.modified = modified;
    return true;
}

} // namespace

int CJpegFolder::SaveFileForPreview(const CString& strPath, int nAngle, int, BOOL)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CJepgFolder::SaveFileForPreview");
    if (NormalizeAngle(nAngle) == 0) {
        return QORFILE_EDIT_OK;
    }
    CString folderPath, folderName, pageName;
    if (!DocFs::FileExists(strPath) || !SplitPagePath(strPath, &folderPath, &folderName, &pageName)) {
        return QORFILE_EDIT_BAD_ARGS;
    }
    if (!RotateFile(nAngle, this, strPath)) {
        return QORFILE_EDIT_FILE_ERROR;
    }
    std::vector<DocRow> folders;
    DocDb::SelectByName(folderName, 0, 1, folders);
    if (folders.empty()) {
        return QORFILE_EDIT_DB_ERROR;
    }
    DocRow folderRow = folders[0];
    std::vector<DocRow> pages;
    DocDb::SelectPages(folderName, pages);
    if (pages.empty()) {
        return QORFILE_EDIT_DB_ERROR;
    }
    long long total = folderRow.size;
    for (DocRow& page : pages) {
        if (page.name.CompareNoCase(pageName) != 0) {
            continue;
        }
        long long size = 0;
        __time64_t created = 0, modified = 0;
        if (!DocFs::Stat(strPath, &size, &created, &modified)) {
            return QORFILE_EDIT_DB_ERROR;
        }
        // Takes the old size out before page.size is overwritten below: a folder of 1000 bytes
        // whose page goes from 300 to 250 becomes 950.
        total = total - page.size + size;
        page.size = static_cast<int>(size);
        page.modified = modified;
        page.sizeText = DocFs::SizeText(size);
        if (!DocDb::UpdatePage(page, folderName)) {
            return QORFILE_EDIT_DB_ERROR;
        }
    }
    // Reached also when no page row matched; the total is then unchanged, and the folder's time is
    // still refreshed.
    if (!RefreshFolderRow(folderRow, folderPath, total) || !DocDb::UpdateDocument(folderRow)) {
        return QORFILE_EDIT_DB_ERROR;
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CJepgFolder::SaveFileForPreview");
    return QORFILE_EDIT_OK;
}

int CJpegFolder::DeleteFileForPreview(const CString& strPath, int, BOOL)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CJepgFolder::DeleteFileForPreview");
    CString folderPath, folderName, pageName;
    if (!DocFs::FileExists(strPath) || !SplitPagePath(strPath, &folderPath, &folderName, &pageName)) {
        return QORFILE_EDIT_BAD_ARGS;
    }
    if (!DeleteFileW(strPath)) {
        return QORFILE_EDIT_FILE_ERROR;
    }
    std::vector<DocRow> folders;
    DocDb::SelectByName(folderName, 0, 1, folders);
    if (folders.empty()) {
        return QORFILE_EDIT_DB_ERROR;
    }
    DocRow folderRow = folders[0];
    // Here pageNo of the folder's row serves as its count of pages, one fewer after the deletion.
    folderRow.pageNo -= 1;
    std::vector<DocRow> pages;
    DocDb::SelectPages(folderName, pages);
    if (pages.empty()) {
        return QORFILE_EDIT_DB_ERROR;
    }
    long long total = folderRow.size;
    for (const DocRow& page : pages) {
        if (page.name.CompareNoCase(pageName) == 0) {
            total -= page.size;
        }
    }
    // Comes after the file is deleted, so that the time read includes that change, and before any
    // row is written, so that a failure here leaves the database as it was.
    if (!RefreshFolderRow(folderRow, folderPath, total)) {
        return QORFILE_EDIT_DB_ERROR;
    }
    // The page's row goes first; if that fails, the folder's row is not written and keeps its old
    // count and total.
    if (!DocDb::DeletePage(pageName, folderName) || !DocDb::UpdateDocument(folderRow)) {
        return QORFILE_EDIT_DB_ERROR;
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CJepgFolder::DeleteFileForPreview");
    return QORFILE_EDIT_OK;
}

int CJpegFolder::GetFileForPreview(const CString& strPath, int nPage, CString* pOutPath, int* pOutSize)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CJepgFolder::GetFileForPreview");
    if (!DocFs::FolderExists(strPath) || !DocFs::HasFolderPart(strPath)) {
        return 0;
    }
    std::vector<DocRow> pages;
    DocDb::SelectPages(DocFs::NameOf(strPath), pages);
    // nPage counts from 1 in the order SelectPages gives: with 3 pages, 1 to 3 are taken, and 3
    // reads index 2. An empty folder has no valid page.
    if (nPage < 1 || nPage > static_cast<int>(pages.size())) {
        return 0;
    }
    const DocRow& page = pages[static_cast<size_t>(nPage - 1)];
    // Either output may be null when the caller does not want it. The size is the one stored in
    // the page's row, not read from the disk.
    if (pOutPath) {
        *pOutPath = strPath + L"\\" + page.name;
    }
    if (pOutSize) {
        *pOutSize = page.size;
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CJepgFolder::GetFileForPreview");
    return 1;
}
