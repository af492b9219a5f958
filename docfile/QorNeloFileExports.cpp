// The exports of the document file library (ordinals in QorNeloFile.def).
#include "docfile/QorNeloFile.h"

#include <vector>

#include "common/CmnSeams.h"
#include "common/QorNeloPipeline.h"
#include "docfile/CreateJob.h"
#include "docfile/DocStore.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegCheck.h"
#include "docfile/JpegFile.h"
#include "docfile/JpegFolder.h"
#include "docfile/PdfEditor.h"
#include "docfile/PdfFile.h"
#include "filedb/QorNeloDb.h"

static const wchar_t kSrc[] = L".\\QorNeloFile.cpp";

namespace {

// The kept edit object of EditFile and the document it edits: an edit of
// one file is never carried over to another.
struct KeptEdit {
    CBaseFile* object = nullptr;
    CString path;
    int type = -1;

    ~KeptEdit() { Drop(); }

    void Drop()
    {
        delete object;
        object = nullptr;
        path.Empty();
        type = -1;
    }
};

// Freed with the library's other statics when it is unloaded.
KeptEdit& TheKeptEdit()
{
    static KeptEdit kept;
    return kept;
}

RawPage ReadRawPage(const CQorNeloRawFile& raw)
{
    RawPage page;
    page.folder = raw.m_strFolder;
    page.fileName = raw.m_strFileName;
    page.kind = raw.m_nKind;
    page.together = raw.m_bJpegTogether != FALSE;
    page.pageNo = raw.m_nPageNo;
    page.size = raw.m_dwSize;
    page.timeStamp = raw.m_strTimeStamp;
    return page;
}

bool IsClassFor(CBaseFile* object, int type)
{
    switch (type) {
    case QORFILE_TYPE_PDF: return object->IsKindOf(RUNTIME_CLASS(CPdfFile));
    case QORFILE_TYPE_JPEG: return object->IsKindOf(RUNTIME_CLASS(CJpegFile));
    case QORFILE_TYPE_JPEG_FOLDER: return object->IsKindOf(RUNTIME_CLASS(CJpegFolder));
    default: return false;
    }
}

// A document path in one form: paths may come with doubled backslashes
// (a UNC path keeps its leading pair).
CString SamePathForm(const CString& path)
{
    CString lead = path.Left(2);
    CString rest = path.Mid(2);
    while (rest.Replace(L"\\\\", L"\\") > 0) {
    }
    return lead + rest;
}

CBaseFile* NewFor(int type)
{
    switch (type) {
    case QORFILE_TYPE_PDF: return new CPdfFile();
    case QORFILE_TYPE_JPEG: return new CJpegFile();
    case QORFILE_TYPE_JPEG_FOLDER: return new CJpegFolder();
    default: return nullptr;
    }
}

// Every export runs under this one lock: the preview's loader thread and the
// user-interface thread call the library at the same time. The lock is
// recursive (exports call each other) and nothing under it sends a message.
//
// Lock order of the process: this lock, then the database library's. The
// exports call the database under this lock; nothing holds the database's
// lock while it calls in here (a database batch around calls of this
// library is opened by BeginNeloFileBatch, which takes this lock first).
// The common library's locks are taken and left inside its calls, and so is
// the lock of the machine's measure for the pictures' budget (JpegMachine.cpp),
// which comes last.
CRITICAL_SECTION& TheLibraryLock()
{
    static CRITICAL_SECTION* lock = [] {
        static CRITICAL_SECTION cs;
        InitializeCriticalSection(&cs);
        return &cs;
    }();
    return *lock;
}

struct LibraryCall {
    LibraryCall()
    {
        EnterCriticalSection(&TheLibraryLock());
        CmnLockPoint("doc.lock");
    }
    ~LibraryCall() { LeaveCriticalSection(&TheLibraryLock()); }
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;
};

} // namespace

QORNELOFILE_API int CreateNeloFile(int nModel, CQorNeloRawFile* pPage, QORNeloFile_File_Properties_struct* pProps,
                                   int nThumbWidth, int nThumbHeight, CString strBasePath,
                                   CString strThumbnailFolder, int bFinish, int nFinishMode)
{
    LibraryCall call;
    DocLogInfo(kSrc, __LINE__, L"Start:QorNeloFile::CreateNeloFile");
    int result = QORFILE_CREATE_OK;
    if (bFinish) {
        result = TheCreateJob().Finish(nModel, pProps, nFinishMode);
    } else if (pPage) {
        result = TheCreateJob().AddPage(nModel, ReadRawPage(*pPage), pProps, nThumbWidth, nThumbHeight,
                                        strBasePath, strThumbnailFolder);
    }
    DocLogInfo(kSrc, __LINE__, L"End  :QorNeloFile::CreateNeloFile");
    return result;
}

QORNELOFILE_API void GetFiles(CQorNeloFilePropertiesArray* pList, CString strName, int bLike)
{
    LibraryCall call;
    CBaseFile::GetFiles(pList, strName, bLike);
}

QORNELOFILE_API int EditFile(CString strPath, int nType, int nOperation, int nPage, int nAngle, BOOL bCommit)
{
    LibraryCall call;
    DocLogInfo(kSrc, __LINE__, L"Start:QorNeloFile::EditFile");
    KeptEdit& kept = TheKeptEdit();
    if (nType < QORFILE_TYPE_PDF || nType > QORFILE_TYPE_JPEG_FOLDER) {
        kept.Drop();
        return QORFILE_EDIT_BAD_ARGS;
    }
    // The kept object serves the same document only. A JPEG folder is
    // edited through its page files, so its document is the folder.
    CString owner = SamePathForm((nType == QORFILE_TYPE_JPEG_FOLDER) ? DocFs::FolderOf(strPath) : strPath);
    if (kept.object && (!IsClassFor(kept.object, nType) || kept.type != nType ||
                        kept.path.CompareNoCase(owner) != 0)) {
        kept.Drop();
    }
    if (!kept.object) {
        kept.object = NewFor(nType);
        if (!kept.object) {
            return QORFILE_EDIT_BAD_ARGS;
        }
        kept.path = owner;
        kept.type = nType;
    }
    int result;
    if (nOperation == 0) {
        result = kept.object->DeleteFileForPreview(strPath, nPage, bCommit);
    } else if (nOperation == 1) {
        result = kept.object->SaveFileForPreview(strPath, nAngle, nPage, bCommit);
    } else {
        result = QORFILE_EDIT_BAD_ARGS;
    }
    if (result != QORFILE_EDIT_OK || bCommit) {
        kept.Drop();
    }
    DocLogInfo(kSrc, __LINE__, L"End  :QorNeloFile::EditFile");
    return result;
}

QORNELOFILE_API int DeleteNeloFile(CString strPath, int bMark, int bPermanent, int bPurgeFirst)
{
    LibraryCall call;
    return CBaseFile::DeleteNeloFile(strPath, bMark, bPermanent, bPurgeFirst);
}

QORNELOFILE_API int RenameFiles(CString strOldPath, int nType, CString strNewName)
{
    LibraryCall call;
    return CBaseFile::RenameFiles(strOldPath, nType, strNewName);
}

QORNELOFILE_API int GetFileForPreview(CString strPath, int nPage, int nType, CString* pOutPath, int* pSize)
{
    LibraryCall call;
    DocLogInfo(kSrc, __LINE__, L"Start:QorNeloFile::GetFileForPreview");
    int result = 0;
    if (nType == QORFILE_TYPE_JPEG) {
        if (pOutPath) {
            *pOutPath = strPath;
            result = 1;
        }
    } else if (nType == QORFILE_TYPE_JPEG_FOLDER) {
        CJpegFolder folder;
        result = folder.GetFileForPreview(strPath, nPage, pOutPath, pSize);
    } else if (nType == QORFILE_TYPE_PDF) {
        CPdfFile pdf;
        result = pdf.GetFileForPreview(strPath, nPage, pOutPath, pSize);
    }
    DocLogInfo(kSrc, __LINE__, L"End  :QorNeloFile::GetFileForPreview");
    return result;
}

QORNELOFILE_API int UndoDeleteFile(CString strPath)
{
    LibraryCall call;
    return CBaseFile::UndoDeleteFile(strPath);
}

QORNELOFILE_API int DeleteAllAutoDeleteData()
{
    LibraryCall call;
    return DocDb::PurgeMarked() ? 1 : 0;
}

QORNELOFILE_API int CreateThumbnail(CString strSource, CString strThumbnail, int nMaxWidth, int nMaxHeight)
{
    LibraryCall call;
    QorImage::GdiplusSession gdiplus;
    if (!gdiplus.IsStarted() || !QorImage::MakeThumbnail(strSource, strThumbnail, nMaxWidth, nMaxHeight)) {
        DocLogError(kSrc, __LINE__, -1, L"Error:QorNeloFile::CreateThumbnail hBmp == NULL");
        DocLogJpegFailure(kSrc, __LINE__, L"QorNeloFile::CreateThumbnail", strSource);
        return 0;
    }
    return 1;
}

QORNELOFILE_API int CreateThumbnailForPreview(int nMaxWidth, int nMaxHeight, CString strSource, CString strThumbnail)
{
    LibraryCall call;
    // The default thumbnail beside the program is shared by every document.
    CString name = strThumbnail.Mid(strThumbnail.ReverseFind(L'\\') + 1);
    if (strThumbnail.IsEmpty() || name.CompareNoCase(L"defaultThumbnail.JPG") == 0) {
        return 0;
    }
    // The new thumbnail is made beside the old one and replaces it in one
    // step: a failure leaves the old thumbnail as it was.
    CString temp = strThumbnail + L".new.jpg";
    if (!CreateThumbnail(strSource, temp, nMaxWidth, nMaxHeight)) {
        DeleteFileW(temp);
        return 0;
    }
    if (!MoveFileExW(temp, strThumbnail, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp);
        return 0;
    }
    return 1;
}

QORNELOFILE_API int GetPDFPageNo(CString strPath, int* pPageCount)
{
    LibraryCall call;
    int count = QORPDFGetPageCount(strPath);
    if (pPageCount) {
        *pPageCount = count;
    }
    return count > 0 ? 1 : 0;
}

QORNELOFILE_API int IsEditable(CString strPath)
{
    LibraryCall call;
    return CheckIsEditable(strPath) == QORPDFED_OK ? 1 : 0;
}

QORNELOFILE_API void GetThumbnailName(CString, CString* pOut)
{
    LibraryCall call;
    if (!pOut) {
        return;
    }
    // The name is taken at once (an empty file), so that two callers in the
    // same millisecond get different names.
    *pOut += pOut->IsEmpty() ? DocFs::UniqueThumbnailName(*pOut) : DocFs::ReserveThumbnailName(*pOut);
}

QORNELOFILE_API int CheckJPEGIsEditable(CString strPath)
{
    LibraryCall call;
    if (strPath.IsEmpty()) {
        return 0;
    }
    HANDLE h = CreateFileW(strPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    unsigned char head[QorImage::kMakerWindow];
    DWORD total = 0;
    while (total < sizeof(head)) {
        DWORD got = 0;
        if (!ReadFile(h, head + total, static_cast<DWORD>(sizeof(head) - total), &got, nullptr) || got == 0) {
            break;
        }
        total += got;
    }
    CloseHandle(h);
    if (total < sizeof(head)) {
        return 0;
    }
    return QorImage::CheckMakerText(head);
}

QORNELOFILE_API int CreateDefualtThumbnail(int nMaxWidth, int nMaxHeight, CString strSource, CString strThumbnailFolder,
                                           CString strFileName)
{
    LibraryCall call;
    CString prefix = strThumbnailFolder + L"\\";
    CString path = prefix + DocFs::ReserveThumbnailName(prefix);
    if (!CreateThumbnail(strSource, path, nMaxWidth, nMaxHeight)) {
        DeleteFileW(path);
        return 0;
    }
    std::vector<DocRow> rows;
    DocDb::SelectByName(strFileName, 0, 1, rows);
    if (rows.empty()) {
        DeleteFileW(path);
        return 0;
    }
    DocRow row = rows[0];
    row.thumbnail = path;
    if (!DocDb::UpdateDocument(row)) {
        DeleteFileW(path);
        return 0;
    }
    return 1;
}

namespace {
// The thread whose batch holds the library's lock (touched under the lock).
DWORD g_dwBatchThread = 0;
} // namespace

QORNELOFILE_API int BeginNeloFileBatch()
{
    EnterCriticalSection(&TheLibraryLock());
    CmnLockPoint("doc.lock");
    if (g_dwBatchThread == 0 && BeginFileDataBatch()) {
        g_dwBatchThread = GetCurrentThreadId();
        return 1;   // both locks stay held until the End
    }
    LeaveCriticalSection(&TheLibraryLock());
    return 0;
}

QORNELOFILE_API int EndNeloFileBatch(int bCommit)
{
    LibraryCall call;
    if (g_dwBatchThread != GetCurrentThreadId()) return 0;   // no batch of this thread
    g_dwBatchThread = 0;
    BOOL bOk = bCommit ? EndFileDataBatch() : CancelFileDataBatch();
    LeaveCriticalSection(&TheLibraryLock());   // the Begin's entry
    return bOk ? 1 : 0;
}
