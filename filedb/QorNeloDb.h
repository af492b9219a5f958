// QorNeloDb: the file database of the suite (documents, pages of JPEG
// folders, scanner history) in one SQLite file per user.
//
// Every export is a flat function with a plain (unmangled) name, takes the
// library's lock for its whole run and reports its outcome by its return
// value only; no exception leaves the library.
//
// Narrow text arguments are in the system's ANSI code page. The exports
// ending in "W" take the same arguments as wide text, so that names which
// the ANSI code page cannot hold are found, renamed and deleted as well.
#pragma once

#include <windows.h>
#include <stdint.h>
#include <time.h>

#include "framework/Framework.h"

#ifdef QORNELODB_BUILD
#define QORDB_API __declspec(dllexport)
#else
#define QORDB_API __declspec(dllimport)
#endif

// One row of TBL_FILEINFO (a document) or of TBL_SUBFILEINFO (a page file of
// a JPEG folder). Times are seconds since 1970-01-01 00:00:00 UTC.
class QORDB_API CQorNeloFileInfo
{
public:
    CQorNeloFileInfo();
    CQorNeloFileInfo(const CQorNeloFileInfo& src);
    CQorNeloFileInfo& operator=(const CQorNeloFileInfo& src);
    // Moves take the texts over without copying them (lists grow by moves).
    CQorNeloFileInfo(CQorNeloFileInfo&& src) noexcept;
    CQorNeloFileInfo& operator=(CQorNeloFileInfo&& src) noexcept;
    ~CQorNeloFileInfo();

    CString FILE_NAME;               // document or page file name
    CString FILE_PATH;               // document: full path; page read back: full path of the page file;
                                     // page to be inserted: the name of its JPEG folder
    int32_t FILE_SIZE;               // bytes
    __time64_t FILE_MODIFICATION_DATE;
    __time64_t FILE_CREATED_DATE;
    CString THUBNAIL_NAME;           // full path of the thumbnail
    int32_t IS_ENCRYPTED;
    int32_t IS_UNLOCK_PASSWORD;
    int32_t IS_INVALIDFILE;
    int32_t PAGE_NO;                 // number of pages
    CString FILE_DATE_STRING;        // modification time as local time "%Y-%m-%d %H:%M:%S" (document selects only)
    CString FILE_SIZE_STRING;        // size as display text
    int32_t RESERVED;                // spare; never stored
    int32_t SUBFILECOUNT;            // live page rows (only the selects that count them)
};

// Result lists are created by the select exports; the caller deletes them.
typedef CArray<CQorNeloFileInfo, CQorNeloFileInfo> CQorNeloFileInfoArray;

// One row of the scanner history. Text members are NUL-terminated ANSI
// code-page text owned by the record; the selects fill NAME to STATUS and
// cut a longer stored text to TERMINAL_TEXT_MAX - 1 bytes.
#define TERMINAL_TEXT_MAX 260
struct TERMINAL_DATA
{
    char NAME[TERMINAL_TEXT_MAX];
    char IP[TERMINAL_TEXT_MAX];
    char MACADRESS[TERMINAL_TEXT_MAX];
    int32_t TYPE;
    char PORT1[TERMINAL_TEXT_MAX];
    char PORT2[TERMINAL_TEXT_MAX];
    char PASSWORD[TERMINAL_TEXT_MAX];   // in clear here; stored only in protected form
    int32_t CONSTATUS1;
    int32_t CONSTATUS2;
    int32_t STATUS;
    char PRODUCT_ID[TERMINAL_TEXT_MAX];
    char HOST_IP[TERMINAL_TEXT_MAX];
    int32_t IFVERSION;
};
static_assert(sizeof(TERMINAL_DATA) == 8 * TERMINAL_TEXT_MAX + 5 * 4, "TERMINAL_DATA layout");

// Table sets of CreateTable.
#define QORDB_TABLE_TERMINAL   1
#define QORDB_TABLE_FILEINFO   2
#define QORDB_TABLE_SUBFILEINFO 4

extern "C" {

// The store as a whole.
QORDB_API BOOL CheckDataBaseAccess(CString& strDbPath);
QORDB_API void CreateTable(int nTables);
QORDB_API CString GetDbPath();
QORDB_API BOOL SelectTableExists(const char* pszTableName);
// Many writes of one thread as one transaction: from BeginFileDataBatch to
// EndFileDataBatch the library is held for that thread (other threads wait)
// and the writes reach the disk at the end. Not nested. EndFileDataBatch is
// TRUE when the writes were committed; CancelFileDataBatch undoes every
// write of the batch instead (TRUE when the database is as before it).
// The library's lock comes after the document library's in the process's
// lock order: a caller that calls the document library while its batch is
// open opens the batch through that library (BeginNeloFileBatch) instead.
QORDB_API BOOL BeginFileDataBatch();
QORDB_API BOOL EndFileDataBatch();
QORDB_API BOOL CancelFileDataBatch();

// Document rows (TBL_FILEINFO).
QORDB_API BOOL SelectFileDataExist(const char* pszFileName, __time64_t tModified);
QORDB_API BOOL InsertFileData(CQorNeloFileInfo* pInfo);
QORDB_API BOOL UpdateFileInfoWithFileInfo(CQorNeloFileInfo info);
QORDB_API BOOL UpdateFileNameWith(const char* pszOldName, int nFileType, CQorNeloFileInfo* pInfo);
QORDB_API BOOL UpdateAutoDeleteWith(int nAutoDelete, const char* pszFileName);
QORDB_API BOOL UpdateAutoDeleteWithAllFileInfo(int nAutoDelete);
QORDB_API BOOL DeleteAutoDeleteDatas();
QORDB_API BOOL DeleteFileInfoWithFileName(const char* pszFileName);
QORDB_API BOOL DeleteAllFileData();
QORDB_API CQorNeloFileInfoArray* SelectAllFileData(int nExcludeMarked);
QORDB_API CQorNeloFileInfoArray* SelectFileDataByFileName(const char* pszFileName, int bLike, int bExclude);
QORDB_API CQorNeloFileInfoArray* SelectAllFileDataWithSeq(int nColumn, int nDirection);

// Page rows of JPEG folders (TBL_SUBFILEINFO).
QORDB_API BOOL SelectSubFileDataExist(const char* pszFolderName, const char* pszFileName, __time64_t tModified);
QORDB_API BOOL InsertSubFileData(CQorNeloFileInfo* pInfo);
QORDB_API BOOL UpdateSubFileInfoWithData(CQorNeloFileInfo* pInfo, const char* pszFolderName);
QORDB_API BOOL UpdateAutoDeleteSubFileWithFolderName(int nAutoDelete, const char* pszFolderName, const char* pszFileName);
QORDB_API BOOL UpdateAutoDeleteWithAllSubFileInfo(int nAutoDelete);
QORDB_API BOOL DeleteAutoDeleteSubDatas();
QORDB_API BOOL DeleteSubFileInfoWithFileName(const char* pszFileName, const char* pszFolderName);
QORDB_API CQorNeloFileInfoArray* SelectSubFiles(const char* pszFolderName);
QORDB_API int SelectSubFilesCount(const char* pszFolderName);

// The same operations with wide names.
QORDB_API BOOL SelectFileDataExistW(const wchar_t* pszFileName, __time64_t tModified);
// The number of rows with that name and time, -1 when the query cannot run
// (the existence queries answer TRUE then).
QORDB_API int SelectFileDataCountW(const wchar_t* pszFileName, __time64_t tModified);
QORDB_API int SelectSubFileDataCountW(const wchar_t* pszFolderName, const wchar_t* pszFileName, __time64_t tModified);
QORDB_API BOOL UpdateFileNameWithW(const wchar_t* pszOldName, int nFileType, CQorNeloFileInfo* pInfo);
QORDB_API BOOL UpdateAutoDeleteWithW(int nAutoDelete, const wchar_t* pszFileName);
QORDB_API BOOL DeleteFileInfoWithFileNameW(const wchar_t* pszFileName);
QORDB_API CQorNeloFileInfoArray* SelectFileDataByFileNameW(const wchar_t* pszFileName, int bLike, int bExclude);
QORDB_API BOOL SelectSubFileDataExistW(const wchar_t* pszFolderName, const wchar_t* pszFileName, __time64_t tModified);
QORDB_API BOOL UpdateSubFileInfoWithDataW(CQorNeloFileInfo* pInfo, const wchar_t* pszFolderName);
QORDB_API BOOL UpdateAutoDeleteSubFileWithFolderNameW(int nAutoDelete, const wchar_t* pszFolderName, const wchar_t* pszFileName);
QORDB_API BOOL DeleteSubFileInfoWithFileNameW(const wchar_t* pszFileName, const wchar_t* pszFolderName);
QORDB_API CQorNeloFileInfoArray* SelectSubFilesW(const wchar_t* pszFolderName);
QORDB_API int SelectSubFilesCountW(const wchar_t* pszFolderName);

// Scanner history (TBL_TERMINAL).
QORDB_API BOOL SelectDataExist(const char* pszMacAddress);
QORDB_API BOOL SelectDataWithMACAddress(const char* pszMacAddress, TERMINAL_DATA* pData);
QORDB_API BOOL InsertData(TERMINAL_DATA* pData);
QORDB_API BOOL UpdateTableTERMIAL(TERMINAL_DATA* pData);
QORDB_API BOOL DeleteAllData();
QORDB_API BOOL SelectNewestData(TERMINAL_DATA* pData);
QORDB_API int SelectDataCount();

}  // extern "C"

// The environment variable that, when set, names the folder used in place of
// the user's roaming application-data folder (the maker's and product's
// folders are still made below it). Tests point it at a scratch folder.
#define QORDB_APPDATA_ENV L"QORNELODB_APPDATA"
