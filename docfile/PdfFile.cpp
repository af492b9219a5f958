/*
 * Builds new PDF files page by page, edits finished ones, and turns single pages into JPEG
 * pictures for display. Two documents live between calls: m_pWriterDoc, filled by CreatePDFFile
 * until its closing call, and m_pEditDoc, opened by the first rotation or deletion and held until
 * a commit. Edits gather in memory; SaveEdits then writes the file and refreshes its database row.
 * GetFileForPreview reads the file on disk, so uncommitted edits do not appear in its picture. An
 * open edit document is reused without comparing paths, so callers must keep to one path until
 * they commit.
 */
#include "docfile/PdfFile.h"

#include <cstdlib>
#include <memory>
#include <vector>
#include <objidl.h>
#include <gdiplus.h>

#include "docfile/DocStore.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegDecode.h"
#include "docfile/JpegRotate.h"
#include "docfile/PdfEditor.h"
#include "docfile/PdfWriter.h"

static const wchar_t kSrc[] = L".\\PdfFile.cpp";

// Saving edits passes only this prefix, while closing a new file passes one of the two full
// strings below.
static const char kCreatorPrefix[] = "Qor Veltrano Connect Application V1.0L30 for Windows #";
static const char kCreatorMobile[] = "Qor Veltrano Connect Application V1.0L30 for Windows #Ro310";
static const char kCreatorDesktop[] = "Qor Veltrano Connect Application V1.0L30 for Windows #Ro740";

IMPLEMENT_DYNAMIC(CPdfFile, CBaseFile)

CPdfFile::CPdfFile() : m_pWriterDoc(nullptr), m_pEditDoc(nullptr), m_nWriterPages(0)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CPdfFile::CPdfFile");
    DocLogInfo(kSrc, __LINE__, L"End  :CPdfFile::CPdfFile");
}

// Edits not yet committed are dropped here without a save, and an unfinished new PDF is removed
// from disk.
CPdfFile::~CPdfFile()
{
    DocLogInfo(kSrc, __LINE__, L"Start:CPdfFile::~CPdfFile");
    if (m_pEditDoc) {
        FreeDocument(&m_pEditDoc);
    }
    AbandonWriterDocument();
    DocLogInfo(kSrc, __LINE__, L"End  :CPdfFile::~CPdfFile");
}

void CPdfFile::AbandonWriterDocument()
{
    // A normal close nulls m_pWriterDoc but keeps m_strWriterPath, so this test is what stops the
    // destructor from deleting a finished PDF.
    if (!m_pWriterDoc) {
        return;
    }
    // The scan was never finished: the writer lets go of the file (its close
    // frees the document in every case) and the partial file goes; the page
    // images stay where they are.
    PDFClose(m_pWriterDoc, kCreatorDesktop);
    m_pWriterDoc = nullptr;
    if (!m_strWriterPath.IsEmpty()) {
        DeleteFileW(m_strWriterPath);
    }
    m_strWriterPath.Empty();
    m_nWriterPages = 0;
}

// Without bClose, a call appends strPageFile, and the first such call also creates the file from
// strBasePath. With bClose, both strings are ignored and nModel picks the creator string. Returns
// 1 on success and 0 on failure, including a close with nothing open.
int CPdfFile::CreatePDFFile(int nModel, const CString& strPageFile, QORNeloFile_File_Properties_struct* pProps,
                            const CString& strBasePath, BOOL bClose)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CPdfFile::CreatePDFFile");
    if (bClose) {
        if (!m_pWriterDoc) {
            return 0;
        }
        int rc = PDFClose(m_pWriterDoc, nModel == 2 ? kCreatorMobile : kCreatorDesktop);
        m_pWriterDoc = nullptr;  // freed by the close in every case
        // Filled in before rc is tested, so the caller gets the path and page count even when the
        // close fails.
        if (pProps) {
            pProps->strFilePath = m_strWriterPath;
            pProps->nPageCount = m_nWriterPages;
        }
        if (rc != QORPDF_OK) {
            CString text;
            text.Format(L"Error:CPdfFile::CreatePDFFile PDFClose error %d", rc);
            DocLogError(kSrc, __LINE__, rc, text);
            return 0;
        }
        DocLogInfo(kSrc, __LINE__, L"End  :CPdfFile::CreatePDFFile");
        return 1;
    }

    if (!m_pWriterDoc) {
        CString path = strBasePath + L".pdf";
        // For base "a" the names tried are a.pdf, a_001.pdf, a_002.pdf and so on; the search gives
        // up once a_999.pdf is also taken.
        for (int n = 1; DocFs::AnyExists(path); ++n) {
            if (n > 999) {
                DocLogError(kSrc, __LINE__, -1, L"Error:CPdfFile::CreatePDFFile no free file name");
                return 0;
            }
            path.Format(L"%s_%.3d%s", strBasePath.GetString(), n, L".pdf");
        }
        m_pWriterDoc = PDFCreate(path);
        if (!m_pWriterDoc) {
            DocLogError(kSrc, __LINE__, -1, L"Error:CPdfFile::CreatePDFFile PDFCreate error");
            return 0;
        }
        m_strWriterPath = path;
        m_nWriterPages = 0;
    }
    int rc = PDFAdd(m_pWriterDoc, strPageFile);
    // After a failed add m_pWriterDoc stays set, so the next call still goes to the same document.
    if (rc != QORPDF_OK) {
        CString text;
        text.Format(L"Error:CPdfFile::CreatePDFFile PDFAdd error %d", rc);
        DocLogError(kSrc, __LINE__, rc, text);
        return 0;
    }
    m_nWriterPages = static_cast<int>(m_pWriterDoc->pageCount);
    if (pProps) {
        pProps->strFilePath = m_strWriterPath;
        pProps->nPageCount = m_nWriterPages;
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CPdfFile::CreatePDFFile");
    return 1;
}

// Needs an open m_pEditDoc. The document is released whether or not the save worked, so after a
// failure the edits are gone and the next edit starts again from the file on disk.
int CPdfFile::SaveEdits(const CString& strPath)
{
    int result = QORFILE_EDIT_OK;
    if (QORPDFSave(m_pEditDoc, kCreatorPrefix, strPath) != QORPDFED_OK) {
        result = QORFILE_EDIT_FILE_ERROR;
    } else if (!SaveFileInfoToDb(DocFs::NameOf(strPath), strPath)) {
        // The PDF has already been rewritten at this point; only its database row is out of step.
        result = QORFILE_EDIT_DB_ERROR;
    }
    FreeDocument(&m_pEditDoc);
    return result;
}

// Turns one page in memory and saves if bCommit is set. An angle of 0 with bCommit writes the
// edits already pending, and succeeds without doing anything if no document is open.
int CPdfFile::SaveFileForPreview(const CString& strPath, int nAngle, int nPage, BOOL bCommit)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CPdfFile::SaveFileForPreview");
    int angle = NormalizeAngle(nAngle);
    if (angle == 0) {
        if (!bCommit) {
            return QORFILE_EDIT_OK;
        }
    } else {
        if (!DocFs::FileExists(strPath) || !DocFs::HasFolderPart(strPath)) {
            return QORFILE_EDIT_BAD_ARGS;
        }
        if (!m_pEditDoc && QORPDFOpen(strPath, &m_pEditDoc) != QORPDFED_OK) {
            m_pEditDoc = nullptr;
            return QORFILE_EDIT_FILE_ERROR;
        }
        // A refused rotation leaves the document open, so earlier edits still wait for a commit.
        if (QORPDFPageRotate(m_pEditDoc, nPage, angle) != QORPDFED_OK) {
            return QORFILE_EDIT_FILE_ERROR;
        }
    }
    int result = QORFILE_EDIT_OK;
    if (bCommit && m_pEditDoc) {
        result = SaveEdits(strPath);
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CPdfFile::SaveFileForPreview");
    return result;
}

// Deletes a page on each successful call, so it cannot serve as a bare commit; SaveFileForPreview
// with angle 0 and bCommit does that.
int CPdfFile::DeleteFileForPreview(const CString& strPath, int nPage, BOOL bCommit)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CPdfFile::DeleteFileForPreview");
    if (!DocFs::FileExists(strPath) || !DocFs::HasFolderPart(strPath)) {
        return QORFILE_EDIT_BAD_ARGS;
    }
    if (!m_pEditDoc && QORPDFOpen(strPath, &m_pEditDoc) != QORPDFED_OK) {
        m_pEditDoc = nullptr;
        return QORFILE_EDIT_FILE_ERROR;
    }
    if (QORPDFPageDelete(m_pEditDoc, nPage) != QORPDFED_OK) {
        return QORFILE_EDIT_FILE_ERROR;
    }
    int result = QORFILE_EDIT_OK;
    if (bCommit) {
        result = SaveEdits(strPath);
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CPdfFile::DeleteFileForPreview");
    return result;
}

// Must run after the file is written, because size, times and page count are read back from disk.
// Returns 0 if no row has this name.
int CPdfFile::SaveFileInfoToDb(const CString& strName, const CString& strPath)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CPdfFile::SaveFileInfoToDb");
    std::vector<DocRow> rows;
    DocDb::SelectByName(strName, 0, 1, rows);
    if (rows.empty()) {
        return 0;
    }
    // Starting from the stored row keeps the fields that are not set below.
    DocRow row = rows[0];
    long long size = 0;
    __time64_t created = 0, modified = 0;
    if (!DocFs::Stat(strPath, &size, &created, &modified)) {
        return 0;
    }
    row.pageNo = QORPDFGetPageCount(strPath);
    row.size = static_cast<int>(size);
    row.sizeText = DocFs::SizeText(size);
    row.created = created;
    row.modified = modified;
    int result = DocDb::UpdateDocument(row) ? 1 : 0;
    DocLogInfo(kSrc, __LINE__, L"End  :CPdfFile::SaveFileInfoToDb");
    return result;
}

// Writes one page as a JPEG in the tempPic folder and sets *pOutPath only on success. The last
// parameter is ignored.
int CPdfFile::GetFileForPreview(const CString& strPath, int nPage, CString* pOutPath, int*)
{
    DocLogInfo(kSrc, __LINE__, L"Start:CPdfFile::GetFileForPreview");
    // One budget for the picture from its first byte read to its last written.
    QorImage::JpegBudget::Scope budget;
    if (!pOutPath || !DocFs::FileExists(strPath)) {
        return 0;
    }
    CString temp = DocFs::TempFolder();
    if (temp.IsEmpty()) {
        return 0;
    }
    CString folder;
    folder.Format(L"%s%s\\", temp.GetString(), L"tempPic");
    // The second FolderExists covers another process creating the folder between the first test
    // and CreateDirectoryW.
    if (!DocFs::FolderExists(folder) && !CreateDirectoryW(folder, nullptr) && !DocFs::FolderExists(folder)) {
        return 0;
    }
    if (CheckIsEditable(strPath) != QORPDFED_OK) {
        return 0;
    }
    unsigned char* data = nullptr;
    uint32_t size = 0;
    int kind = 0, rotation = 0;
    if (QORPDFGetImageFileData(strPath, nPage, &data, &size, &kind, &rotation) != QORPDFED_OK || !data) {
        return 0;
    }
    // The picture's name is taken by creating the file (CREATE_NEW): a name
    // in use, also by another process, moves on to the next number, so a
    // picture that someone still shows is never overwritten.
    CString out;
    bool reserved = false;
    // For page 3 the first try is 3.jpg, then 4.jpg, so the number in the name need not be the
    // page number.
    for (int n = nPage; n < nPage + 100000; ++n) {
        out.Format(L"%s%d%s", folder.GetString(), n, L".jpg");
        HANDLE h = CreateFileW(out, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            // The empty file keeps the name taken. The handle was opened without sharing, so it
            // must be closed before the picture can be written under that name.
            CloseHandle(h);
            reserved = true;
            break;
        }
        DWORD err = GetLastError();
        // Any other error, such as a denied access, would not be cured by a higher number.
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (!reserved) {
        std::free(data);
        return 0;
    }
    int result = SaveImageToJpeg(data, size, out, rotation, kind);
    std::free(data);
    if (result) {
        *pOutPath = out;
    } else {
        // Removes the reserved file, so a failed attempt leaves no empty or partial picture
        // behind.
        DeleteFileW(out);
    }
    DocLogInfo(kSrc, __LINE__, L"End  :CPdfFile::GetFileForPreview");
    return result;
}

int CPdfFile::SaveImageToJpeg(const unsigned char* pData, size_t nSize, const CString& strOutPath, int nRotation,
                              int nKind)
{
    using namespace Gdiplus;
    DocLogInfo(kSrc, __LINE__, L"Start:CPdfFile::SaveImageToJpeg");
    int angle = NormalizeAngle(nRotation);
    // Other angles must stop here, because the RotateFlip choice below would treat them as 270.
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) {
        return 0;
    }
    if (nKind == QORPDF_IMAGE_JPEG) {
        // The page is the scanner's own JPEG: hand it out unchanged, or
        // turned losslessly, without decoding it.
        if (angle == 0) {
            return QorImage::WriteWholeFile(strOutPath, pData, nSize) ? 1 : 0;
        }
        std::vector<unsigned char> in(pData, pData + nSize);
        std::vector<unsigned char> out;
        if (!QorImage::RotateJpeg(in, angle, out)) {
            DocLogJpegFailure(kSrc, __LINE__, L"CPdfFile::SaveImageToJpeg", strOutPath);
            return 0;
        }
        return QorImage::WriteWholeFile(strOutPath, out.data(), out.size()) ? 1 : 0;
    }
    // Declared before the bitmaps so that it is destroyed after them; GDI+ objects must not
    // outlive the session.
    QorImage::GdiplusSession gdiplus;
    if (!gdiplus.IsStarted()) {
        return 0;
    }
    std::unique_ptr<Bitmap> image(QorImage::LoadBitmapFromBytes(pData, nSize));
    if (!image) {
        return 0;
    }
    // A bilevel page is shown at half its width and height.
    int w = static_cast<int>(image->GetWidth()) / 2;
    // Integer division drops an odd last pixel, so 2481 gives 1240, and a side of one pixel gives
    // 0 and is refused.
    int h = static_cast<int>(image->GetHeight()) / 2;
    if (w < 1 || h < 1) {
        return 0;
    }
    // A 24-bit target can hold the greys that smoothing makes out of black and white, and GDI+
    // cannot draw onto an indexed bitmap.
    std::unique_ptr<Bitmap> half(new Bitmap(w, h, PixelFormat24bppRGB));
    {
        Graphics g(half.get());
        g.Clear(Color(255, 255, 255, 255));
        g.SetInterpolationMode(InterpolationModeBilinear);
        // Samples at pixel centres: target pixel 0 has its centre at 0.5, which maps to 1.0 in the
        // source, midway between source pixels 0 and 1, so both count equally.
        g.SetPixelOffsetMode(PixelOffsetModeHalf);
        if (g.DrawImage(image.get(), Rect(0, 0, w, h), 0, 0, static_cast<INT>(image->GetWidth()),
                        static_cast<INT>(image->GetHeight()), UnitPixel) != Ok) {
            return 0;
        }
    }
    // Only the half-size copy is needed from here on, so the full-size page is released before
    // turning and encoding.
    image.reset();
    if (angle != 0) {
        // The turn is clockwise; 90 and 270 swap the sides, so 1240 by 1754 becomes 1754 by 1240.
        RotateFlipType type = angle == 90 ? Rotate90FlipNone : angle == 180 ? Rotate180FlipNone : Rotate270FlipNone;
        if (half->RotateFlip(type) != Ok) {
            return 0;
        }
    }
    int result = QorImage::SaveBitmapAsJpeg(half.get(), strOutPath, QorImage::kDefaultJpegQuality) ? 1 : 0;
    DocLogInfo(kSrc, __LINE__, L"End  :CPdfFile::SaveImageToJpeg");
    return result;
}
