/*
 * Turns pictures, lists documents, and deletes, unmarks and renames them, working on the disk
 * through DocFs and on the database rows through DocDb. Callers pass full paths, and the name that
 * DocFs::NameOf takes from a path is the key to the rows. Delete and rename change the disk first
 * and the rows second; a rename is taken back if its row cannot follow. DeleteNeloFile and
 * UndoDeleteFile both set their marks through SetAutoDelete. The methods keep no state in the
 * object, and the create and preview methods here do no work and return fixed codes.
 */
#include "docfile/BaseFile.h"

#include <utility>
#include <vector>

#include "docfile/DocStore.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegDecode.h"
#include "docfile/JpegRotate.h"

static const wchar_t kSrc[] = L".\\BaseFile.cpp";

IMPLEMENT_DYNAMIC(CBaseFile, CObject)

CBaseFile::CBaseFile()
{
    DocLogInfo(kSrc, __LINE__, L"Start:CBaseFile::CBaseFile");
    DocLogInfo(kSrc, __LINE__, L"End  :CBaseFile::CBaseFile");
}

CBaseFile::~CBaseFile()
{
    DocLogInfo(kSrc, __LINE__, L"Start:CBaseFile::~CBaseFile");
    DocLogInfo(kSrc, __LINE__, L"End  :CBaseFile::~CBaseFile");
}

int CBaseFile::CreatePDFFile(int, const CString&, QORNeloFile_File_Properties_struct*, const CString&, BOOL)
{
    // No file is made; 0 is also what RotateFile and DeleteNeloFile return on failure.
    return 0;
}

int CBaseFile::DeleteFileForPreview(const CString&, int, BOOL)
{
    // An error code, so that a caller does not take the missing work for a successful edit.
    return QORFILE_EDIT_BAD_ARGS;
}

int CBaseFile::SaveFileForPreview(const CString&, int, int, BOOL)
{
    return QORFILE_EDIT_BAD_ARGS;
}

int CBaseFile::GetFileForPreview(const CString&, int, CString*, int*)
{
    return 0;
}

// Reads the file, turns it in memory and swaps the result in, so strPath keeps its old content
// until the final move. Returns 1 on success and 0 on failure.
int CBaseFile::RotateFile(int nAngle, CBaseFile*, const CString& strPath)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CBaseFile::RotateFile");
    // One budget for the picture from its first byte read to its last written.
    QorImage::JpegBudget::Scope budget;
    int angle = NormalizeAngle(nAngle);
    // Nothing to turn counts as success, even before the file is looked for.
    if (angle == 0) {
        DocLogInfo(kSrc, __LINE__, L"End  :CBaseFile::RotateFile");
        return 1;
    }
    if (!DocFs::FileExists(strPath)) {
        return 0;
    }
    // Only quarter turns are accepted; this check comes before the picture is read.
    if (angle != 90 && angle != 180 && angle != 270) {
        DocLogError(kSrc, __LINE__, -1, L"Error:CBaseFile::RotateFile rotate angle error");
        return 0;
    }
    std::vector<unsigned char> source;
    std::vector<unsigned char> rotated;
    if (!QorImage::ReadPictureFile(strPath, source)) {
        DocLogError(kSrc, __LINE__, -1, L"Error:CBaseFile::RotateFile load image error");
        return 0;
    }
    if (!QorImage::RotateJpeg(source, angle, rotated)) {
        DocLogError(kSrc, __LINE__, -1, L"Error:CBaseFile::RotateFile load image error");
        DocLogJpegFailure(kSrc, __LINE__, L"CBaseFile::RotateFile", strPath);
        return 0;
    }
    source.clear();
    // Clearing alone would keep the memory reserved; the source is given up before the result is
    // written.
    source.shrink_to_fit();

    // The rotated picture goes to a free temporary name beside the file first.
    CString temp;
    for (int n = 1;; ++n) {
        // Appends to the full name: "p.jpg" gives "p.jpg_1.jpg", then "p.jpg_2.jpg". Staying in
        // the same folder keeps both files on one volume, so the later move is a rename and not a
        // copy.
        temp.Format(L"%s_%d%s", strPath.GetString(), n, L".jpg");
        if (!DocFs::AnyExists(temp)) {
            break;
        }
    }
    // On the disk before it replaces the only copy of the picture.
    if (!QorImage::WriteWholeFile(temp, rotated.data(), rotated.size(), true)) {
        return 0;
    }
    // Replace the file in one step: there is no moment without a picture.
    BOOL moved = FALSE;
    // Up to ten tries directly after one another, for a file that another program holds open for a
    // moment.
    for (int attempt = 0; attempt < 10 && !moved; ++attempt) {
        moved = MoveFileExW(temp, strPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!moved) {
        // The old picture is still in place here, so only the temporary file has to go.
        DeleteFileW(temp);
        DocLogError(kSrc, __LINE__, -1, L"Error:CBaseFile::RotateFile image rename error");
        return 0;
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CBaseFile::RotateFile");
    return 1;
}

// Adds to pList and keeps what it already holds. An empty strName lists all live documents,
// otherwise bLike is handed to the search by name.
void CBaseFile::GetFiles(CQorNeloFilePropertiesArray* pList, const CString& strName, int bLike)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CBaseFile::GetFiles");
    if (!pList) {
        return;
    }
    std::vector<DocRow> rows;
    if (strName.IsEmpty()) {
        DocDb::SelectAllLive(rows);
    } else {
        DocDb::SelectByName(strName, bLike, 1, rows);
    }
    // The records are made in their places in the list, taking the rows' texts over.
    const INT_PTR nBase = pList->GetSize();
    // Grown once before the loop. Resizing inside it could move the array and leave rec pointing
    // at old memory.
    pList->SetSize(nBase + static_cast<INT_PTR>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        DocRow& row = rows[i];
        QORNeloFile_File_Properties_struct& rec = pList->ElementAt(nBase + static_cast<INT_PTR>(i));
        int dot = row.name.ReverseFind(L'.');
        // The type comes from the row alone, without a look at the disk: having sub-files or
        // lacking an extension makes it a picture folder, even if the name ends in ".jpg".
        if (row.subFileCount > 0 || dot < 0) {
            rec.nFileType = QORFILE_TYPE_JPEG_FOLDER;
        } else {
            const wchar_t* ext = row.name.GetString() + dot + 1;
            if (_wcsicmp(ext, L"PDF") == 0) {
                rec.nFileType = QORFILE_TYPE_PDF;
            } else if (_wcsicmp(ext, L"JPG") == 0 || _wcsicmp(ext, L"JPEG") == 0) {
                rec.nFileType = QORFILE_TYPE_JPEG;
            } else {
                // An unknown extension is taken as part of a folder's name, as in "Trip.2".
                rec.nFileType = QORFILE_TYPE_JPEG_FOLDER;
            }
        }
        // Must come after the type is decided: ext points into row.name, whose text is moved away
        // here.
        rec.strFileName = std::move(row.name);
        rec.nFileSize = row.size;
        rec.nPageCount = row.pageNo;
        rec.tCreated = row.created;
        rec.tModified = row.modified;
        rec.strFilePath = std::move(row.path);
        rec.strThumbnailPath = std::move(row.thumbnail);
        rec.strFileSizeString = std::move(row.sizeText);
        rec.nReserved1 = 0;
        rec.nReserved2 = 0;
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CBaseFile::GetFiles");
}

// Removes the file first and marks the rows afterwards, so a failed deletion leaves the rows
// unmarked. A file that is already gone is no error, and the marks are still set.
int CBaseFile::DeleteNeloFile(const CString& strPath, int bMark, int bPermanent, int bPurgeFirst)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CBaseFile::DeleteNeloFile");
    // A failed purge stops the call before the file is touched.
    if (bPurgeFirst && !DocDb::PurgeMarked()) {
        return 0;
    }
    if (!DocFs::HasFolderPart(strPath)) {
        DocLogError(kSrc, __LINE__, -1, L"Error:CBaseFile::DeleteNeloFile file path error");
        return 0;
    }
    if (DocFs::AnyExists(strPath)) {
        if (!DocFs::ShellDelete(strPath, bPermanent != 0)) {
            return 0;
        }
    }
    int result = 1;
    // Without bMark the rows stay as they are and the deletion alone decides the result.
    if (bMark) {
        result = SetAutoDelete(strPath, 1);
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CBaseFile::DeleteNeloFile");
    return result;
}

// Only takes the marks off the rows; it does not bring the file itself back.
int CBaseFile::UndoDeleteFile(const CString& strPath)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CBaseFile::UndoDeleteFile");
    int result = SetAutoDelete(strPath, 0);
    DocLogInfo(kSrc, __LINE__, L"End  :CBaseFile::UndoDeleteFile");
    return result;
}

// Sets the mark on the document's row and then on each of its pages; 1 marks as deleted, 0 clears.
// Returns 1 only if each update worked.
int CBaseFile::SetAutoDelete(const CString& strPath, int nValue)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CBaseFile::SetAutoDelete");
    if (!DocFs::HasFolderPart(strPath)) {
        return 0;
    }
    CString name = DocFs::NameOf(strPath);
    bool ok = DocDb::SetDocumentMark(nValue, name);
    if (ok) {
        std::vector<DocRow> pages;
        DocDb::SelectPages(name, pages);
        // Stops at the first page that fails. A document without pages keeps the result of its own
        // row.
        for (const DocRow& page : pages) {
            ok = DocDb::SetPageMark(nValue, name, page.name);
            if (!ok) {
                break;
            }
        }
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CBaseFile::SetAutoDelete");
    return ok ? 1 : 0;
}

// Checks a bare name, not a path, before it is joined to a folder.
bool CBaseFile::IsValidNewName(const CString& strName)
{
    if (strName.IsEmpty() || strName == L"." || strName == L"..") {
        return false;
    }
    // Refusing separators keeps the file in its folder. Two dots in a row are refused anywhere, so
    // "a..b" fails too.
    if (strName.FindOneOf(L"\\/:*?\"<>|") >= 0 || strName.Find(L"..") >= 0) {
        return false;
    }
    for (int i = 0; i < strName.GetLength(); ++i) {
        if (strName[i] < 32) {
            return false;
        }
    }
    // The file system drops a trailing period or space: the file would get
    // another name than its row.
    const wchar_t last = strName[strName.GetLength() - 1];
    if (last == L'.' || last == L' ') {
        return false;
    }
    // Reserved device names, with or without an extension.
    CString base = strName;
    // Cuts at the first dot, since "con.tar.gz" still names the device CON.
    int dot = base.Find(L'.');
    if (dot >= 0) {
        base = base.Left(dot);
    }
    // Catches a space before the extension: "con .txt" leaves "con ", which must match as well.
    base.TrimRight();
    base.MakeUpper();
    static const wchar_t* const kReserved[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* r : kReserved) {
        if (base == r) {
            return false;
        }
    }
    // Covers COM1 to COM9 and LPT1 to LPT9. "COM10" has five characters and passes.
    if (base.GetLength() == 4 && (base.Left(3) == L"COM" || base.Left(3) == L"LPT") && base[3] >= L'1' &&
        base[3] <= L'9') {
        return false;
    }
    return true;
}

// Renames on the disk and then in the database. The codes tell the two apart: FILE_ERROR means the
// file was not renamed, DB_ERROR that its row could not follow.
int CBaseFile::RenameFiles(const CString& strOldPath, int nType, const CString& strNewName)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CBaseFile::RenameFiles");
    if (!DocDb::PurgeMarked()) {
        return QORFILE_RENAME_FILE_ERROR;
    }
    if (!DocFs::AnyExists(strOldPath) || !DocFs::HasFolderPart(strOldPath)) {
        return QORFILE_RENAME_FILE_ERROR;
    }
    if (!IsValidNewName(strNewName)) {
        DocLogError(kSrc, __LINE__, -1, L"Error:CBaseFile::RenameFiles new name error");
        return QORFILE_RENAME_FILE_ERROR;
    }
    int slash = strOldPath.ReverseFind(L'\\');
    // The backslash stays with the folder part: in "C:\Doc\a.pdf" it is at 6, and the first 7
    // characters are "C:\Doc\".
    CString newPath = strOldPath.Left(slash + 1) + strNewName;
    CString oldName = DocFs::NameOf(strOldPath);
    if (!DocFs::RenameWithRetry(strOldPath, newPath)) {
        return QORFILE_RENAME_FILE_ERROR;
    }
    std::vector<DocRow> rows;
    // Searched by the old name, which the row still carries. Finding no row counts as a database
    // failure and leads to the rename back.
    DocDb::SelectByName(oldName, 0, 1, rows);
    bool dbOk = false;
    if (!rows.empty()) {
        // Changes a copy of the row in name and path only, so its other values go to the update as
        // they were read.
        DocRow row = rows[0];
        row.name = strNewName;
        row.path = newPath;
        dbOk = DocDb::UpdateDocumentName(oldName, nType, row);
    }
    if (!dbOk) {
        // The file and its row must keep agreeing: take the rename back.
        if (!DocFs::RenameWithRetry(newPath, strOldPath)) {
            DocLogError(kSrc, __LINE__, -1, L"Error:CBaseFile::RenameFiles rename back error");
        }
        // Returned whether or not the rename back worked; only the log tells the difference.
        return QORFILE_RENAME_DB_ERROR;
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CBaseFile::RenameFiles");
    return QORFILE_RENAME_OK;
}
