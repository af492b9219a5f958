// QorNeloFile: the document file library. Turns received pages into PDF
// files, JPEG files or JPEG folders with thumbnails and database rows; lists,
// renames, deletes (with undo) and edits documents; hands out page images
// for the preview. The main program links it by ordinal (QorNeloFile.def).
#pragma once

#include <windows.h>
#include <ctime>

#include "framework/CString.h"
#include "framework/CArray.h"

class CQorNeloRawFile;

#ifdef QORNELOFILE_BUILD
#define QORNELOFILE_API extern "C" __declspec(dllexport)
#else
#define QORNELOFILE_API extern "C" __declspec(dllimport)
#endif

// Document kinds.
enum : int {
    QORFILE_TYPE_PDF = 0,
    QORFILE_TYPE_JPEG = 1,
    QORFILE_TYPE_JPEG_FOLDER = 2,
};

// Results of CreateNeloFile.
enum : int {
    QORFILE_CREATE_OK = 0,
    QORFILE_CREATE_NO_THUMBNAIL = 1,  // a thumbnail was not made
    QORFILE_CREATE_DB_ERROR = 2,      // a database insert failed
    QORFILE_CREATE_NOT_WRITTEN = 3,   // a page was refused by the PDF writer, or the PDF could not be
                                      // finished: nothing registered, the page images kept
};

// Finish modes of CreateNeloFile.
enum : int {
    QORFILE_FINISH_CLOSE = 0,     // close and register
    QORFILE_FINISH_KEEP_OPEN = 1, // end the bookkeeping only (a PDF stays open for the next scan)
    QORFILE_FINISH_ROLLBACK = 2,  // remove everything the scan made
};

// Results of EditFile (and of the preview operations of the document classes).
enum : int {
    QORFILE_EDIT_OK = 0,
    QORFILE_EDIT_FILE_ERROR = 1,
    QORFILE_EDIT_DB_ERROR = 2,
    QORFILE_EDIT_BAD_ARGS = 3,
};

// Results of RenameFiles.
enum : int {
    QORFILE_RENAME_OK = 0,
    QORFILE_RENAME_FILE_ERROR = 1,  // also a refused new name
    QORFILE_RENAME_DB_ERROR = 2,    // the database was not updated; the rename on disk was undone
};

// One document as the library hands it to the main program.
struct QORNeloFile_File_Properties_struct {
    CString strFileName;       // file or folder name
    int nFileSize = 0;         // bytes; a JPEG folder: the sum of its pages
    int nPageCount = 0;
    int nFileType = 0;         // QORFILE_TYPE_*
    __time64_t tCreated = 0;   // seconds since 1970-01-01 UTC
    __time64_t tModified = 0;
    CString strFilePath;       // full path
    CString strThumbnailPath;  // full path of the thumbnail file
    CString strFileSizeString; // size as display text
    int nReserved1 = 0;        // GetFiles sets both to 0; CreateNeloFile leaves them alone
    int nReserved2 = 0;
};

typedef CArray<QORNeloFile_File_Properties_struct, QORNeloFile_File_Properties_struct> CQorNeloFilePropertiesArray;

// 1: one call per received page (pPage set, bFinish 0), then one finishing
// call (pPage null, bFinish 1, nFinishMode). Result QORFILE_CREATE_*.
QORNELOFILE_API int CreateNeloFile(int nModel, CQorNeloRawFile* pPage, QORNeloFile_File_Properties_struct* pProps,
                                   int nThumbWidth, int nThumbHeight, CString strBasePath,
                                   CString strThumbnailFolder, int bFinish, int nFinishMode);
// 2: appends the documents (all live ones for an empty name, newest first).
QORNELOFILE_API void GetFiles(CQorNeloFilePropertiesArray* pList, CString strName, int bLike);
// 3: nOperation 0 deletes page nPage (from 1), 1 rotates it by nAngle.
QORNELOFILE_API int EditFile(CString strPath, int nType, int nOperation, int nPage, int nAngle, BOOL bCommit);
// 4: to the Recycle Bin (or permanently), with the deletion mark.
QORNELOFILE_API int DeleteNeloFile(CString strPath, int bMark, int bPermanent, int bPurgeFirst);
// 5: result QORFILE_RENAME_*.
QORNELOFILE_API int RenameFiles(CString strOldPath, int nType, CString strNewName);
// 6: the picture of page nPage (from 1); pSize is set for JPEG folder pages only.
QORNELOFILE_API int GetFileForPreview(CString strPath, int nPage, int nType, CString* pOutPath, int* pSize);
// 15: clears the deletion marks of the document and its pages.
QORNELOFILE_API int UndoDeleteFile(CString strPath);
// 16: removes every row marked for deletion.
QORNELOFILE_API int DeleteAllAutoDeleteData();
// 17: replaces the thumbnail at strThumbnail.
QORNELOFILE_API int CreateThumbnailForPreview(int nMaxWidth, int nMaxHeight, CString strSource, CString strThumbnail);
// 18: page count of one of this system's PDFs; 1 when above 0.
QORNELOFILE_API int GetPDFPageNo(CString strPath, int* pPageCount);
// 19: thumbnail scaled by min(W / w, H / h).
QORNELOFILE_API int CreateThumbnail(CString strSource, CString strThumbnail, int nMaxWidth, int nMaxHeight);
// 20: 1 when the PDF was written by this system.
QORNELOFILE_API int IsEditable(CString strPath);
// 21: appends a new thumbnail file name (local time, fixed width) to *pOut.
QORNELOFILE_API void GetThumbnailName(CString strName, CString* pOut);
// 23: 1 when the JPEG was written by this system's scanners.
QORNELOFILE_API int CheckJPEGIsEditable(CString strPath);
// 24: makes a new thumbnail for the document named strFileName and records it.
QORNELOFILE_API int CreateDefualtThumbnail(int nMaxWidth, int nMaxHeight, CString strSource, CString strThumbnailFolder,
                                           CString strFileName);
// 25, 26: a database batch (BeginFileDataBatch) around document-library calls
// and the caller's own database writes. From a Begin that returns 1 to its
// End the library's lock is held for the calling thread, then the database's,
// in the process's lock order. End commits (bCommit) or undoes the batch's
// writes; 1 when the batch's writes are on disk, or undone as asked. A Begin
// that returns 0 holds nothing: the writes then go one by one.
QORNELOFILE_API int BeginNeloFileBatch();
QORNELOFILE_API int EndNeloFileBatch(int bCommit);
