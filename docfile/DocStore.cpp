/*
 * Stands between the document library and three others: the file database, the Windows file and
 * shell calls, and the common logging functions. Database calls copy a DocRow into the database
 * library's record, or move a returned list into rows and free it, and report success as bool. The
 * file helpers split paths, read sizes and times, delete through the shell, recognise a scan's
 * temporary folder and find unused thumbnail names. They keep no state between calls.
 */
#include "docfile/DocStore.h"

#include <shellapi.h>
#include <memory>
#include <utility>

#include "common/QorNeloCommon.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegDecode.h"
#include "filedb/QorNeloDb.h"

namespace {

// Takes the texts over from a record that is about to be thrown away.
DocRow FromInfo(CQorNeloFileInfo& info)
{
    DocRow row;
    row.name = std::move(info.FILE_NAME);
    row.path = std::move(info.FILE_PATH);
    row.size = info.FILE_SIZE;
    row.modified = info.FILE_MODIFICATION_DATE;
    row.created = info.FILE_CREATED_DATE;
    row.thumbnail = std::move(info.THUBNAIL_NAME);
    row.encrypted = info.IS_ENCRYPTED;
    row.unlockPassword = info.IS_UNLOCK_PASSWORD;
    row.invalid = info.IS_INVALIDFILE;
    row.pageNo = info.PAGE_NO;
    row.sizeText = std::move(info.FILE_SIZE_STRING);
    row.subFileCount = info.SUBFILECOUNT;
    return row;
}

// Copies the texts, so the caller's row stays usable. subFileCount is left out: it is a count that
// selects deliver, not a value to store.
void ToInfo(const DocRow& row, CQorNeloFileInfo& info)
{
    info.FILE_NAME = row.name;
    info.FILE_PATH = row.path;
    info.FILE_SIZE = row.size;
    info.FILE_MODIFICATION_DATE = row.modified;
    info.FILE_CREATED_DATE = row.created;
    info.THUBNAIL_NAME = row.thumbnail;
    info.IS_ENCRYPTED = row.encrypted;
    info.IS_UNLOCK_PASSWORD = row.unlockPassword;
    info.IS_INVALIDFILE = row.invalid;
    info.PAGE_NO = row.pageNo;
    info.FILE_SIZE_STRING = row.sizeText;
    info.RESERVED = 0;
}

// Becomes owner of the list and frees it on return, even if filling the rows throws. A null list
// gives empty rows, so callers can't tell a failed select from one that found nothing.
void TakeList(CQorNeloFileInfoArray* list, std::vector<DocRow>& rows)
{
    rows.clear();
    if (!list) {
        return;
    }
    std::unique_ptr<CQorNeloFileInfoArray> owned(list);
    rows.reserve(static_cast<size_t>(list->GetSize()));
    for (INT_PTR i = 0; i < list->GetSize(); ++i) {
        // Moves the texts out of the record, which is fine only because the list is destroyed
        // right after.
        rows.push_back(FromInfo(list->ElementAt(i)));
    }
}

// Converts 100 ns units since 1601 to whole seconds since 1970: 116444736010000000 gives 1.
// Earlier times give 0, as the unsigned subtraction below would otherwise wrap to a huge number.
__time64_t ToTime64(const FILETIME& ft)
{
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    const unsigned long long kEpoch = 116444736000000000ULL;  // 1601 to 1970 in 100 ns
    if (v.QuadPart < kEpoch) {
        return 0;
    }
    return static_cast<__time64_t>((v.QuadPart - kEpoch) / 10000000ULL);
}

} // namespace

namespace DocDb {

bool CreateTables(int bits)
{
    CreateTable(bits);
    return true;
}

bool PurgeMarkedDocuments() { return DeleteAutoDeleteDatas() != FALSE; }
bool PurgeMarkedPages() { return DeleteAutoDeleteSubDatas() != FALSE; }

void SelectAllLive(std::vector<DocRow>& rows)
{
    TakeList(SelectAllFileData(1), rows);
}

void SelectByName(const CString& name, int like, int excludeMarked, std::vector<DocRow>& rows)
{
    TakeList(SelectFileDataByFileNameW(name, like, excludeMarked), rows);
}

void SelectPages(const CString& folderName, std::vector<DocRow>& rows)
{
    TakeList(SelectSubFilesW(folderName), rows);
}

bool InsertDocument(DocRow& row)
{
    CQorNeloFileInfo info;
    ToInfo(row, info);
    BOOL ok = InsertFileData(&info);
    // The record's path is taken back after the call, so the row holds whatever the insert left
    // there.
    row.path = info.FILE_PATH;
    return ok != FALSE;
}

bool InsertPage(DocRow& row)
{
    CQorNeloFileInfo info;
    ToInfo(row, info);
    return InsertSubFileData(&info) != FALSE;
}

bool UpdateDocument(const DocRow& row)
{
    CQorNeloFileInfo info;
    ToInfo(row, info);
    return UpdateFileInfoWithFileInfo(info) != FALSE;
}

bool UpdateDocumentName(const CString& oldName, int type, DocRow& row)
{
    CQorNeloFileInfo info;
    ToInfo(row, info);
    return UpdateFileNameWithW(oldName, type, &info) != FALSE;
}

bool UpdatePage(DocRow& row, const CString& folderName)
{
    CQorNeloFileInfo info;
    ToInfo(row, info);
    return UpdateSubFileInfoWithDataW(&info, folderName) != FALSE;
}

bool SetDocumentMark(int value, const CString& name)
{
    return UpdateAutoDeleteWithW(value, name) != FALSE;
}

// Takes the folder before the page, whereas DeletePage takes the page first. Both are CString, so
// swapped arguments still compile.
bool SetPageMark(int value, const CString& folderName, const CString& pageName)
{
    return UpdateAutoDeleteSubFileWithFolderNameW(value, folderName, pageName) != FALSE;
}

bool DeleteDocument(const CString& name)
{
    return DeleteFileInfoWithFileNameW(name) != FALSE;
}

bool DeletePage(const CString& pageName, const CString& folderName)
{
    return DeleteSubFileInfoWithFileNameW(pageName, folderName) != FALSE;
}

} // namespace DocDb

namespace DocFs {

// True for "C:\a\b.pdf"; false for "b.pdf" and for "C:\a\".
bool HasFolderPart(const CString& path)
{
    int pos = path.ReverseFind(L'\\');
    return pos >= 0 && pos != path.GetLength() - 1;
}

// Without a backslash the whole text is the name. A trailing backslash gives an empty name, so
// folder paths are to be trimmed first.
CString NameOf(const CString& path)
{
    int pos = path.ReverseFind(L'\\');
    return pos < 0 ? path : path.Mid(pos + 1);
}

// The backslash itself is dropped: "C:\a\b.pdf" gives "C:\a", but "C:\b.pdf" gives only "C:". A
// bare name gives an empty text.
CString FolderOf(const CString& path)
{
    int pos = path.ReverseFind(L'\\');
    return pos < 0 ? CString() : path.Left(pos);
}

bool FileExists(const CString& path)
{
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const CString& path)
{
    DWORD a = GetFileAttributesW(path);
    // The failure value has all bits set, the directory bit included, so it must be ruled out
    // first or a missing path would pass as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool AnyExists(const CString& path)
{
    return !path.IsEmpty() && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// On failure the three outputs are left untouched, so callers set them beforehand.
bool Stat(const CString& path, long long* size, __time64_t* created, __time64_t* modified)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.IsEmpty() || !GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        return false;
    }
    // A folder counts as size 0. For a file the high half is widened before the shift: high 1 and
    // low 5 make 4294967301 bytes.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        *size = 0;
    } else {
        *size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    *created = ToTime64(data.ftCreationTime);
    *modified = ToTime64(data.ftLastWriteTime);
    return true;
}

CString SizeText(long long size)
{
    wchar_t text[128] = {};
    CmnGetSelectFileSize(text, size);
    return CString(text);
}

// MoveFileW does not replace an existing file, so a taken target name makes all ten attempts fail.
bool RenameWithRetry(const CString& from, const CString& to)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (MoveFileW(from, to)) {
            return true;
        }
    }
    return false;
}

bool ShellDelete(const CString& path, bool permanent)
{
    // The shell's buffer holds MAX_PATH characters with the double null.
    const int kMaxChars = MAX_PATH - 2;
    if (path.IsEmpty() || path.GetLength() > kMaxChars) {
        DocLogError(L".\\BaseFile.cpp", __LINE__, -1, L"Error:CBaseFile::DeleteNeloFile file path too long");
        return false;
    }
    // The shell reads a list of paths that ends with two nulls. At most 258 of the 261 zeroed
    // characters are filled, so at least three nulls remain.
    wchar_t from[MAX_PATH + 1] = {};
    wcsncpy(from, path, static_cast<size_t>(path.GetLength()));
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from;
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    if (!permanent) {
        // This flag is what sends the file to the Recycle Bin instead of deleting it for good.
        op.fFlags |= FOF_ALLOWUNDO;
    }
    // The shell can return 0 although an operation was aborted, so both are checked.
    return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

CString TempFolder()
{
    wchar_t buf[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    // A result above MAX_PATH is the size that would have been needed, and the buffer then holds
    // no usable path.
    if (n == 0 || n > MAX_PATH) {
        return CString();
    }
    CString folder(buf);
    if (folder.GetLength() > 0 && folder[folder.GetLength() - 1] != L'\\') {
        folder += L'\\';
    }
    return folder;
}

// RemoveJobPages deletes a whole folder on the strength of this test, so loosening it widens what
// can be deleted. The temporary path is compared without regard to case, the letters NELO exactly.
bool IsScanTempFolder(const CString& folder)
{
    CString temp = TempFolder();
    if (temp.IsEmpty()) {
        return false;
    }
    CString f = folder;
    f.TrimRight(L'\\');
    // 18 is the four letters plus 14 digits. With "C:\T\" as the temporary folder, 5 characters,
    // only a path of 23 can match. The exact length also keeps name[i] in range below.
    if (f.GetLength() != temp.GetLength() + 18 || f.Left(temp.GetLength()).CompareNoCase(temp) != 0) {
        return false;
    }
    CString name = f.Mid(temp.GetLength());
    if (name.Left(4) != L"NELO") {
        return false;
    }
    for (int i = 4; i < 18; ++i) {
        if (name[i] < L'0' || name[i] > L'9') {
            return false;
        }
    }
    return true;
}

// 17 characters, largest unit first and padded with zeros, so sorting the names as text sorts them
// by time.
CString TimeStampName()
{
    SYSTEMTIME st;
    CmnGetLocalTime(&st);
    CString name;
    name.Format(L"%04d%02d%02d%02d%02d%02d%03d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                st.wMilliseconds);
    return name;
}

// The prefix is joined on as it is, so it must end in a backslash. Nothing is created here;
// ReserveThumbnailName is the variant that claims the name.
CString UniqueThumbnailName(const CString& prefix)
{
    CString stamp = TimeStampName();
    CString name = stamp + L".jpg";
    for (int n = 1; AnyExists(prefix + name) && n < 100000; ++n) {
        name.Format(L"%s_%d.jpg", stamp.GetString(), n);
    }
    return name;
}

CString ReserveThumbnailName(const CString& prefix)
{
    CString stamp = TimeStampName();
    CString name = stamp + L".jpg";
    bool folderMade = false;
    for (int n = 1; n < 100000; ++n) {
        // CREATE_NEW checks and creates in one step, so two callers with the same stamp can't both
        // get the name.
        HANDLE h = CreateFileW(prefix + name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return name;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND && !folderMade) {
            // The thumbnail folder is gone: made again, the same name once more.
            folderMade = true;
            if (QorImage::MakeFolderFor(prefix + name)) {
                // Cancels the loop's increment, so the same name is tried again and the first
                // suffix is still _1. folderMade allows this only once, which keeps the loop from
                // repeating forever.
                --n;
                continue;
            }
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            // The folder can't take the file: the name is handed out unreserved.
            return name;
        }
        // Reached only when the name is taken: the stamp alone is followed by _1, then _2 and so
        // on.
        name.Format(L"%s_%d.jpg", stamp.GetString(), n);
    }
    return name;
}

} // namespace DocFs

void DocLogInfo(const wchar_t* source, int line, const wchar_t* text)
{
    CmnWriteInfoLog(source, line, text);
}

void DocLogError(const wchar_t* source, int line, int code, const wchar_t* text)
{
    CmnWriteErrorLog(source, line, code, text);
}

// To be called right after the failed picture call and on its thread, before another JPEG call can
// change the recorded reason.
void DocLogJpegFailure(const wchar_t* source, int line, const wchar_t* who, const wchar_t* path)
{
    const std::wstring text = QorImage::JpegFailureLine(who, path);
    // An empty text means that no JPEG call failed, so nothing is logged.
    if (!text.empty()) {
        CmnWriteErrorLog(source, line, -1, text.c_str());
    }
}
