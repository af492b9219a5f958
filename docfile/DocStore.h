// The document file library's access to the file database and the common
// library, in wide text. Rows are plain records of our own; DocStore.cpp
// converts them to and from the database library's records.
#pragma once

#include <windows.h>
#include <vector>

#include "framework/CString.h"

struct DocRow {
    CString name;         // FILE_NAME
    CString path;         // FILE_PATH (page row to insert: the folder name; read back: the page file's path)
    int size = 0;         // FILE_SIZE
    __time64_t modified = 0;
    __time64_t created = 0;
    CString thumbnail;    // THUBNAIL_NAME
    int encrypted = 0;    // IS_ENCRYPTED
    int unlockPassword = 1;
    int invalid = 0;      // IS_INVALIDFILE
    int pageNo = 0;       // PAGE_NO
    CString sizeText;     // FILE_SIZE_STRING
    int subFileCount = 0; // SUBFILECOUNT (selects that count pages)
};

namespace DocDb {

enum { kTableDocuments = 2, kTablePages = 4 };

bool CreateTables(int bits);
bool PurgeMarkedDocuments();   // DeleteAutoDeleteDatas
bool PurgeMarkedPages();       // DeleteAutoDeleteSubDatas
// Both purges, the second only when the first succeeded.
inline bool PurgeMarked() { return PurgeMarkedDocuments() && PurgeMarkedPages(); }

void SelectAllLive(std::vector<DocRow>& rows);   // not marked, with page counts, newest first
void SelectByName(const CString& name, int like, int excludeMarked, std::vector<DocRow>& rows);
void SelectPages(const CString& folderName, std::vector<DocRow>& rows);

bool InsertDocument(DocRow& row);
bool InsertPage(DocRow& row);   // row.path holds the folder name
bool UpdateDocument(const DocRow& row);
bool UpdateDocumentName(const CString& oldName, int type, DocRow& row);
bool UpdatePage(DocRow& row, const CString& folderName);
bool SetDocumentMark(int value, const CString& name);
bool SetPageMark(int value, const CString& folderName, const CString& pageName);
bool DeleteDocument(const CString& name);
bool DeletePage(const CString& pageName, const CString& folderName);

} // namespace DocDb

namespace DocFs {

// A path has a folder part when it holds a backslash and does not end in one.
bool HasFolderPart(const CString& path);
CString NameOf(const CString& path);    // text after the last backslash
CString FolderOf(const CString& path);  // text before the last backslash

bool FileExists(const CString& path);   // a file (not a folder)
bool FolderExists(const CString& path);
bool AnyExists(const CString& path);
// Size and times (seconds since 1970 UTC) of a file or folder.
bool Stat(const CString& path, long long* size, __time64_t* created, __time64_t* modified);
CString SizeText(long long size);

// Renames with up to 10 immediate attempts.
bool RenameWithRetry(const CString& from, const CString& to);

// Moves to the Recycle Bin (or deletes permanently) through the shell,
// without any window. Refuses paths too long for the shell's buffer.
bool ShellDelete(const CString& path, bool permanent);

// GetTempPathW with its trailing backslash; empty on failure.
CString TempFolder();
// True for a folder named "NELO" + 14 digits directly under the temporary folder.
bool IsScanTempFolder(const CString& folder);

// Local time as yyyymmddhhmmssmmm (fixed width).
CString TimeStampName();
// A thumbnail file name (stamp + ".jpg", "_n" added before the extension
// when prefix + name exists already), appended to prefix-less output.
CString UniqueThumbnailName(const CString& prefix);
// The same name, reserved: an empty file is created there (CREATE_NEW, the
// next suffix when taken), which the thumbnail then replaces.
CString ReserveThumbnailName(const CString& prefix);

} // namespace DocFs

// Log lines of the library: source file name, line, text.
void DocLogInfo(const wchar_t* source, int line, const wchar_t* text);
void DocLogError(const wchar_t* source, int line, int code, const wchar_t* text);
// After a picture call of the JPEG decoder failed on this thread: a line
// naming the file and why ("Error:<who> JPEG refused: <path>", damaged, or
// stopped for its decoding time); nothing when no JPEG call failed.
void DocLogJpegFailure(const wchar_t* source, int line, const wchar_t* who, const wchar_t* path);
