/*
 * Turns a single-picture document on disk, then brings its database row back in step with the
 * file. The row is looked up by file name only after the turn has succeeded, so a database error
 * is returned with the picture already turned.
 */
#include "docfile/JpegFile.h"

#include <vector>

#include "docfile/DocStore.h"

static const wchar_t kSrc[] = L".\\JpegFile.cpp";

IMPLEMENT_DYNAMIC(CJpegFile, CBaseFile)

CJpegFile::CJpegFile()
{
    DocLogInfo(kSrc, __LINE__, L"Start:CJpegFile::CJpegFile");
    DocLogInfo(kSrc, __LINE__, L"End  :CJpegFile::CJpegFile");
}

CJpegFile::~CJpegFile()
{
    DocLogInfo(kSrc, __LINE__, L"Start:CJpegFile::~CJpegFile");
    DocLogInfo(kSrc, __LINE__, L"End  :CJpegFile::~CJpegFile");
}

// The rotation takes effect at once; page and commit mean nothing here.
int CJpegFile::SaveFileForPreview(const CString& strPath, int nAngle, int, BOOL)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CJpegFile::SaveFileForPreview");
    // No turn to make counts as success: the file and its row stay untouched, and the path is not
    // checked.
    if (NormalizeAngle(nAngle) == 0) {
        return QORFILE_EDIT_OK;
    }
    if (!DocFs::FileExists(strPath) || !DocFs::HasFolderPart(strPath)) {
        return QORFILE_EDIT_BAD_ARGS;
    }
    if (!RotateFile(nAngle, this, strPath)) {
        return QORFILE_EDIT_FILE_ERROR;
    }
    std::vector<DocRow> rows;
    DocDb::SelectByName(DocFs::NameOf(strPath), 0, 1, rows);
    if (rows.empty()) {
        return QORFILE_EDIT_DB_ERROR;
    }
    // Edits a copy of the row as read, so the fields not set below are written back with the
    // values they had.
    DocRow row = rows[0];
    long long size = 0;
    __time64_t created = 0, modified = 0;
    if (!DocFs::Stat(strPath, &size, &created, &modified)) {
        return QORFILE_EDIT_DB_ERROR;
    }
    row.size = static_cast<int>(size);
    row.sizeText = DocFs::SizeText(size);
    row.modified = modified;
    row.created = created;
    if (!DocDb::UpdateDocument(row)) {
        return QORFILE_EDIT_DB_ERROR;
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CJpegFile::SaveFileForPreview");
    return QORFILE_EDIT_OK;
}
