/*
 * Collects the pages of one scan and turns them into a document on disk with its database rows.
 * AddPage takes the pages one by one and Finish ends the scan by closing, keeping open or rolling
 * back. Page images of a PDF scan go to a writer that stays open between calls, single JPEG pages
 * become documents as they arrive, and pages of a JPEG folder get page rows at once but their
 * document row only in Finish. The paths, thumbnails and names gathered on the way tell the
 * roll-back what to undo, so Finish clears them as its last step.
 */
#include "docfile/CreateJob.h"

#include "docfile/DocStore.h"
#include "docfile/ImageUtil.h"
#include "docfile/PdfFile.h"

// Source label written with the log lines of this file; it is not the file's own name.
static const wchar_t kSrc[] = L".\\QorNeloFile.cpp";

namespace {

// The larger code wins, so this relies on the result codes being numbered by rising severity.
int Worse(int a, int b)
{
    return a > b ? a : b;
}

// Runs at the start of both AddPage and Finish, so the tables are asked for before a row is
// inserted. Failure is not reported from here; a page or a finish goes on regardless.
void PrepareTables()
{
    DocDb::CreateTables(DocDb::kTableDocuments | DocDb::kTablePages);
    DocDb::PurgeMarked();
}

// Drops trailing backslashes so that a file name can be joined on and NameOf finds the last
// folder. "C:\Scan\\" becomes "C:\Scan", while a drive root such as "C:\" has just 3 characters
// and keeps its backslash.
CString TrimFolder(const CString& folder)
{
    CString f = folder;
    while (f.GetLength() > 3 && f[f.GetLength() - 1] == L'\\') {
        f.Truncate(f.GetLength() - 1);
    }
    return f;
}

// The row of a new document: sound, not encrypted, no password needed.
DocRow NewDocumentRow(const CString& name, const CString& path, long long size, int pageNo,
                      const CString& thumbnail, const CString& sizeText, __time64_t modified, __time64_t created)
{
    DocRow row;
    row.name = name;
    row.path = path;
    row.size = static_cast<int>(size);
    row.pageNo = pageNo;
    row.thumbnail = thumbnail;
    row.sizeText = sizeText;
    row.modified = modified;
    row.created = created;
    row.encrypted = 0;
    row.invalid = 0;
    row.unlockPassword = 1;
    return row;
}

} // namespace

// The job is built on the first call and lives until the module's statics are destroyed, when its
// destructor runs Release.
CCreateJob& TheCreateJob()
{
    static CCreateJob job;
    return job;
}

CCreateJob::~CCreateJob()
{
    Release();
}

// May be called more than once: the pointer is set to null after the delete, so the destructor can
// follow an explicit call.
void CCreateJob::Release()
{
    delete m_pPdf;  // a writer document still open is abandoned, not finished
    m_pPdf = nullptr;
    Clear();
}

// Forgets the scan but leaves m_pPdf alone. Keep-open mode depends on that, because the next scan
// appends to the same writer.
void CCreateJob::Clear()
{
    m_bHasRecord = false;
    m_record = RawPage();
    m_nRefusedPages = 0;
    m_pagePaths.clear();
    m_thumbnails.clear();
    m_jpegNames.clear();
    m_pageNames.clear();
}

// Writes a thumbnail of the page into the folder under a fresh name. m_strThumbnail receives the
// path in either case, but only a thumbnail that was really made enters m_thumbnails, the list the
// roll-back deletes from.
bool CCreateJob::MakeThumbnail(const CString& pageFile, const CString& folder, int w, int h)
{
    CString prefix = folder + L"\\";
    CString path = prefix + DocFs::UniqueThumbnailName(prefix);
    QorImage::GdiplusSession gdiplus;
    bool ok = gdiplus.IsStarted() && QorImage::MakeThumbnail(pageFile, path, w, h);
    if (ok) {
        m_thumbnails.push_back(path);
    } else {
        DocLogError(kSrc, __LINE__, -1, L"Error:QorNeloFile::CreateThumbnail hBmp == NULL");
        // Has to follow the failed picture call on the same thread, since it reports that thread's
        // JPEG failure.
        DocLogJpegFailure(kSrc, __LINE__, L"QorNeloFile::CreateThumbnail", pageFile);
    }
    m_strThumbnail = path;
    return ok;
}

int CCreateJob::AddPage(int nModel, const RawPage& page, QORNeloFile_File_Properties_struct* pProps,
                        int nThumbWidth, int nThumbHeight, const CString& strBasePath,
                        const CString& strThumbnailFolder)
{
    PrepareTables();
    int result = QORFILE_CREATE_OK;
    CString pagePath = TrimFolder(page.folder) + L"\\" + page.fileName;
    // Noted before the file is examined, so cleaning up covers this page too. The first entry also
    // tells FinishPdf and RemoveJobPages which folder the scan used.
    m_pagePaths.push_back(pagePath);

    long long fileSize = 0;
    __time64_t created = 0, modified = 0;
    if (!DocFs::FileExists(pagePath) || !DocFs::Stat(pagePath, &fileSize, &created, &modified)) {
        return QORFILE_CREATE_OK;
    }
    CString sizeText = DocFs::SizeText(page.size);

    if (page.kind == 0) {
        // Only the first page of a PDF scan sets the record and makes the thumbnail; later pages
        // go straight to the writer.
        if (!m_bHasRecord) {
            m_record = page;
            m_bHasRecord = true;
            if (!MakeThumbnail(pagePath, strThumbnailFolder, nThumbWidth, nThumbHeight)) {
                result = QORFILE_CREATE_NO_THUMBNAIL;
            }
        }
        // A CPdfFile left from an earlier scan is used again; anything else is replaced. The
        // writer behind it may still hold an open document after a keep-open finish.
        if (!m_pPdf || !m_pPdf->IsKindOf(RUNTIME_CLASS(CPdfFile))) {
            delete m_pPdf;
            m_pPdf = new CPdfFile();
        }
        // FALSE leaves the document open for further pages; FinishPdf makes the closing call with
        // TRUE.
        if (!m_pPdf->CreatePDFFile(nModel, pagePath, pProps, strBasePath, FALSE)) {
            // Reported, never skipped silently; the page image stays.
            ++m_nRefusedPages;
            CString text;
            text.Format(L"Error:QorNeloFile::CreateNeloFile page refused %s", pagePath.GetString());
            DocLogError(kSrc, __LINE__, -1, text);
            result = Worse(result, QORFILE_CREATE_NOT_WRITTEN);
        }
    } else if (page.kind == 1 && !page.together) {
        // Each page is a document of its own here, hence page count 1. The row is inserted only
        // when the thumbnail exists. m_bHasRecord stays false on this path, which is how Finish
        // and RollBack tell such a scan from the other two kinds.
        bool thumbOk = MakeThumbnail(pagePath, strThumbnailFolder, nThumbWidth, nThumbHeight);
        if (!thumbOk) {
            result = QORFILE_CREATE_NO_THUMBNAIL;
        } else {
            DocRow row = NewDocumentRow(page.fileName, pagePath, page.size, 1, m_strThumbnail, sizeText,
                                        modified, created);
            if (DocDb::InsertDocument(row)) {
                // Kept only after a successful insert, so the roll-back deletes just the rows this
                // scan added.
                m_jpegNames.push_back(page.fileName);
            } else {
                result = QORFILE_CREATE_DB_ERROR;
            }
        }
        if (pProps) {
            pProps->strFileName = page.fileName;
            pProps->nFileSize = static_cast<int>(page.size);
            pProps->nPageCount = 1;
            pProps->nFileType = QORFILE_TYPE_JPEG;
            pProps->tCreated = created;
            pProps->tModified = modified;
            pProps->strFilePath = pagePath;
            pProps->strThumbnailPath = m_strThumbnail;
            pProps->strFileSizeString = sizeText;
        }
    } else if (page.kind == 1) {
        // The first page, or a page numbered 0, starts the folder's record; the others add to it.
        // Here m_record.pageNo is the count less one: pages of 100, 200 and 300 bytes leave pageNo
        // 2 and size 600, and FinishJpegFolder stores 3 pages.
        if (!m_bHasRecord || page.pageNo == 0) {
            m_record = page;
            m_record.pageNo = 0;
            m_bHasRecord = true;
            if (!MakeThumbnail(pagePath, strThumbnailFolder, nThumbWidth, nThumbHeight)) {
                result = QORFILE_CREATE_NO_THUMBNAIL;
            }
        } else {
            m_record.pageNo += 1;
            m_record.size += page.size;
        }
        DocRow row;
        row.name = page.fileName;
        // A page row is tied to its document by the bare folder name: "C:\Scan\A1\" gives "A1",
        // the same name FinishJpegFolder uses for the document row.
        row.path = DocFs::NameOf(TrimFolder(page.folder));
        row.size = static_cast<int>(page.size);
        row.modified = modified;
        row.created = created;
        row.sizeText = sizeText;
        if (DocDb::InsertPage(row)) {
            m_pageNames.push_back(page.fileName);
        } else {
            result = QORFILE_CREATE_DB_ERROR;
        }
    }
    return result;
}

int CCreateJob::Finish(int nModel, QORNeloFile_File_Properties_struct* pProps, int nMode)
{
    PrepareTables();
    int result = QORFILE_CREATE_OK;
    if (nMode == QORFILE_FINISH_CLOSE) {
        // With no record there is nothing to complete, and the result stays QORFILE_CREATE_OK.
        if (m_bHasRecord && m_record.kind == 0) {
            result = FinishPdf(nModel, pProps);
        } else if (m_bHasRecord && m_record.kind == 1 && m_record.together) {
            result = FinishJpegFolder(pProps);
        }
        // A scan of single JPEG files registered every page as it came.
    } else if (nMode == QORFILE_FINISH_KEEP_OPEN) {
        // Ends the bookkeeping of this scan only: an open PDF stays open and
        // the next scan's pages are appended to it. The main program does not
        // use this mode; it always finishes with close or roll-back.
    } else if (nMode == QORFILE_FINISH_ROLLBACK) {
        RollBack(nModel, pProps);
    }
    // Must come after the branches above, which still read the record and the lists.
    Clear();
    return result;
}

// Closes the writer's document, registers the PDF and then removes the page images. The images go
// last because they are the only other copy of the pages, and each early return leaves them in
// place.
int CCreateJob::FinishPdf(int nModel, QORNeloFile_File_Properties_struct* pProps)
{
    CPdfFile* pdf = (m_pPdf && m_pPdf->IsKindOf(RUNTIME_CLASS(CPdfFile))) ? static_cast<CPdfFile*>(m_pPdf) : nullptr;
    CString folder = m_pagePaths.empty() ? CString() : DocFs::FolderOf(m_pagePaths[0]);
    if (!pdf || !pdf->HasWriterDocument()) {
        CString text;
        text.Format(L"Error:QorNeloFile::CreateNeloFile no PDF written, page images kept in %s", folder.GetString());
        DocLogError(kSrc, __LINE__, -1, text);
        return QORFILE_CREATE_NOT_WRITTEN;
    }
    // Fetched before the closing call because the path is needed afterwards, to delete a partial
    // file or to read the size of a finished one.
    CString pdfPath = pdf->WriterPath();
    // Stands in when the caller passes null, since the page count for the database row is read
    // from the properties.
    QORNeloFile_File_Properties_struct scratch;
    QORNeloFile_File_Properties_struct* props = pProps ? pProps : &scratch;
    if (!pdf->CreatePDFFile(nModel, CString(), props, CString(), TRUE)) {
        // No valid PDF: the partial file goes, the received pages stay.
        DeleteFileW(pdfPath);
        CString text;
        text.Format(L"Error:QorNeloFile::CreateNeloFile PDF not finished, page images kept in %s",
                    folder.GetString());
        DocLogError(kSrc, __LINE__, -1, text);
        return QORFILE_CREATE_NOT_WRITTEN;
    }
    int result = QORFILE_CREATE_OK;
    long long size = 0;
    __time64_t created = 0, modified = 0;
    if (!DocFs::Stat(pdfPath, &size, &created, &modified)) {
        return QORFILE_CREATE_NOT_WRITTEN;
    }
    CString sizeText = DocFs::SizeText(size);
    DocRow row = NewDocumentRow(DocFs::NameOf(pdfPath), pdfPath, size, props->nPageCount, m_strThumbnail, sizeText,
                                modified, created);
    if (!DocDb::InsertDocument(row)) {
        result = QORFILE_CREATE_DB_ERROR;
    }
    props->nFileType = QORFILE_TYPE_PDF;
    props->strFileName = row.name;
    props->strThumbnailPath = m_strThumbnail;
    props->nFileSize = row.size;
    props->strFileSizeString = sizeText;
    props->tCreated = created;
    props->tModified = modified;
    // Decided by the refused count alone: a single refused page keeps all the images, while a
    // failed insert does not, as the finished PDF is on disk.
    if (m_nRefusedPages == 0) {
        RemoveJobPages(true);
    } else {
        CString text;
        text.Format(L"Error:QorNeloFile::CreateNeloFile %d page(s) refused, page images kept in %s",
                    m_nRefusedPages, folder.GetString());
        DocLogError(kSrc, __LINE__, -1, text);
    }
    return result;
}

// Registers the folder itself as the document, with the size and page count summed up in m_record.
// The pages stay where they are, being the document's content.
int CCreateJob::FinishJpegFolder(QORNeloFile_File_Properties_struct* pProps)
{
    CString folderPath = TrimFolder(m_record.folder);
    CString folderName = DocFs::NameOf(folderPath);
    long long unused = 0;
    __time64_t created = 0, modified = 0;
    DocFs::Stat(folderPath, &unused, &created, &modified);
    CString sizeText = DocFs::SizeText(m_record.size);
    int result = QORFILE_CREATE_OK;
    DocRow row = NewDocumentRow(folderName, folderPath, m_record.size, m_record.pageNo + 1, m_strThumbnail, sizeText,
                                modified, created);
    if (!DocDb::InsertDocument(row)) {
        result = QORFILE_CREATE_DB_ERROR;
    }
    if (pProps) {
        pProps->nFileType = QORFILE_TYPE_JPEG_FOLDER;
        pProps->strFileName = folderName;
        pProps->strFilePath = folderPath;
        pProps->strThumbnailPath = m_strThumbnail;
        pProps->nPageCount = row.pageNo;
        pProps->nFileSize = row.size;
        pProps->strFileSizeString = sizeText;
        pProps->tCreated = created;
        pProps->tModified = modified;
    }
    return result;
}

// Removes the whole folder only if it has the form of a scan's temporary folder; otherwise just
// the files this job noted, so other files in a user's folder remain. The folder is judged by the
// first page.
void CCreateJob::RemoveJobPages(bool removeFolder)
{
    if (m_pagePaths.empty()) {
        return;
    }
    CString folder = DocFs::FolderOf(m_pagePaths[0]);
    if (removeFolder && DocFs::IsScanTempFolder(folder)) {
        CBaseFile::DeleteNeloFile(folder, 0, 1, 0);
        return;
    }
    for (const CString& path : m_pagePaths) {
        DeleteFileW(path);
    }
}

void CCreateJob::RollBack(int, QORNeloFile_File_Properties_struct*)
{
    if (m_bHasRecord && m_record.kind == 0) {
        RemoveJobPages(true);
    } else if (m_bHasRecord && m_record.kind == 1 && m_record.together) {
        // The job's own pages, then their folder when nothing else is in it.
        RemoveJobPages(false);
        // Windows refuses to remove a folder that still holds something, so foreign files keep it
        // alive.
        RemoveDirectoryW(TrimFolder(m_record.folder));
    } else {
        RemoveJobPages(false);
    }
    for (const CString& thumb : m_thumbnails) {
        DeleteFileW(thumb);
    }
    for (const CString& name : m_jpegNames) {
        DocDb::DeleteDocument(name);
    }
    // Limited to PDF scans, so rolling back a JPEG scan leaves a writer document kept open from
    // before untouched.
    if (m_bHasRecord && m_record.kind == 0 && m_pPdf && m_pPdf->IsKindOf(RUNTIME_CLASS(CPdfFile))) {
        static_cast<CPdfFile*>(m_pPdf)->AbandonWriterDocument();
    }
    if (m_bHasRecord && m_record.kind == 1 && m_record.together) {
        // Has to be formed as in AddPage, or the page rows would not be found.
        CString folderName = DocFs::NameOf(TrimFolder(m_record.folder));
        for (const CString& name : m_pageNames) {
            DocDb::DeletePage(name, folderName);
        }
    }
}
