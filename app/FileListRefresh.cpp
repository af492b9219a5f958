// The file-list refresh of the environment page: rebuilds the document and
// page rows from what lies in the save folder, as a mark-and-sweep pass.
// Every row is marked first; each document found clears the marks of its
// rows or gets new rows and a new thumbnail; the rows still marked at the
// end are removed. A pass that fails leaves the rows as they were before
// it (the documents the user deleted still marked, for the next purge), so
// nothing vanishes from the list and nothing comes back because of it.
#include "app/DlgSetEvn.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "docfile/QorNeloFile.h"
#include "filedb/QorNeloDb.h"
#include "framework/CodePage.h"
#include "views/QorNeloThumbView.h"

#define LOG_SOURCE L".\\DlgSetEvn"

void (*CDlgSetEvn::s_pfnStoreWaitHook)() = nullptr;

namespace {

const int kMaxPath = 220;

__time64_t ToTime64(const FILETIME& ft)
{
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    const unsigned long long kEpoch = 116444736000000000ULL;
    if (v.QuadPart < kEpoch) return 0;
    return static_cast<__time64_t>((v.QuadPart - kEpoch) / 10000000ULL);
}

void LogError(LPCWSTR pszText)
{
    CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, pszText);
}

enum class NameCheck { Accepted, Rejected, Failed };

// The name as the system code page gives it back, spaces trimmed, in
// *pOut; Rejected when the name does not survive that unchanged (such a
// name could not be looked up or recorded as it is on disk), Failed when
// the conversion itself failed.
NameCheck SafeName(const CString& name, CString* pOut)
{
    std::string narrow;
    bool bLost = false;
    std::wstring wide;
    if (!QorWideToNarrow(name, name.GetLength(), CP_ACP, &narrow, &bLost) ||
        !QorNarrowToWide(narrow.data(), static_cast<int>(narrow.size()), CP_ACP, &wide))
        return NameCheck::Failed;
    CString back(wide.c_str());
    CString trimmed = back;
    trimmed.Trim(L' ');
    if (bLost || back != name || trimmed != back) return NameCheck::Rejected;
    if (CmnFindOneOfChars(trimmed, L"\\/:*?\"<>|")) return NameCheck::Rejected;
    *pOut = trimmed;
    return NameCheck::Accepted;
}

enum class Kind { None, Pdf, Jpeg };

Kind KindOf(const CString& name)
{
    int dot = name.ReverseFind(L'.');
    if (dot < 0) return Kind::None;
    CString ext = name.Mid(dot + 1);
    if (ext.CompareNoCase(L"PDF") == 0) return Kind::Pdf;
    if (ext.CompareNoCase(L"JPG") == 0 || ext.CompareNoCase(L"JPEG") == 0) return Kind::Jpeg;
    return Kind::None;
}

// The name rules of an entry of dir: the accepted name in *pName, or
// empty. FALSE (logged) when the name could not be converted at all: the
// pass then ends without sweeping, so that no document counts as gone.
BOOL AcceptedName(const CString& dir, const WIN32_FIND_DATAW& fd, bool bFolder, int* pnTooLong, CString* pName)
{
    pName->Empty();
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return TRUE;   // links lead elsewhere
    CString name = fd.cFileName;
    CString full = dir + L"\\" + name;
    if (full.GetLength() > kMaxPath) {
        if (pnTooLong) *pnTooLong = 1;
        return TRUE;
    }
    CString safe;
    switch (SafeName(name, &safe)) {
    case NameCheck::Failed:
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(::GetLastError()),
                         L"Error:CDlgSetEvn::FileManageSet name conversion Failed");
        return FALSE;
    case NameCheck::Rejected:
        return TRUE;
    case NameCheck::Accepted:
        break;
    }
    if (bFolder) {
        if (CmnIsSaveFolderRW(full)) *pName = safe;
        return TRUE;
    }
    if (KindOf(safe) != Kind::None && CmnCanFileRead(full)) *pName = safe;
    return TRUE;
}

struct FoundFile {
    BOOL bFound = FALSE;
    int nSize = 0;
    __time64_t tCreated = 0;
    __time64_t tModified = 0;
};

FoundFile FindOne(const CString& path)
{
    FoundFile f;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(path, &fd);
    if (h == INVALID_HANDLE_VALUE) return f;
    FindClose(h);
    f.bFound = TRUE;
    f.nSize = static_cast<int>(fd.nFileSizeLow);
    f.tCreated = ToTime64(fd.ftCreationTime);
    f.tModified = ToTime64(fd.ftLastWriteTime);
    return f;
}

CString SizeText(int nSize)
{
    wchar_t text[260] = {};
    CmnGetSelectFileSize(text, static_cast<LONGLONG>(nSize));
    return CString(text);
}

// A new thumbnail path of the thumbnail folder (the name is reserved).
// The pass keeps it until the rows written with it are on disk.
CString NewThumbnailPath(CDlgSetEvn::FileManagePass& pass)
{
    CString path = pass.strThumbFolder + L"\\";
    GetThumbnailName(CString(), &path);
    pass.newThumbs.push_back(path);
    return path;
}

// The pass's writes go to disk together, in one batch of the database (one
// commit instead of one per row), opened through the document library
// because the pass calls that library between its writes. When the batch
// cannot be opened the writes go one by one, each telling its own failure.
class PassBatch {
public:
    explicit PassBatch(CDlgSetEvn::FileManagePass& pass) : pass_(pass)
    {
        pass_.newThumbs.clear();
        bOpen_ = BeginNeloFileBatch() != 0;
    }
    ~PassBatch() { Cancel(); }
    PassBatch(const PassBatch&) = delete;
    PassBatch& operator=(const PassBatch&) = delete;

    bool IsOpen() const { return bOpen_; }

    // Commits the batch; FALSE (logged) when its writes did not reach the
    // disk: none of them did, and the thumbnails made for them are removed.
    BOOL Close()
    {
        if (!bOpen_) return TRUE;
        bOpen_ = false;
        if (EndNeloFileBatch(1)) return TRUE;
        LogError(L"Error:CDlgSetEvn::FileManageSet EndFileDataBatch Failed");
        DropNewThumbnails();
        return FALSE;
    }

    // Undoes every write of the batch: the rows are as before the pass.
    void Cancel()
    {
        if (!bOpen_) return;
        bOpen_ = false;
        if (!EndNeloFileBatch(0)) LogError(L"Error:CDlgSetEvn::FileManageSet CancelFileDataBatch Failed");
        DropNewThumbnails();
    }

private:
    void DropNewThumbnails()
    {
        for (const CString& thumb : pass_.newThumbs) ::DeleteFileW(thumb);
        pass_.newThumbs.clear();
    }

    CDlgSetEvn::FileManagePass& pass_;
    bool bOpen_ = false;
};

} // namespace

BOOL CDlgSetEvn::CheckDiskFreeSize()
{
    if (CmnGetDiskFreeSpace(g_Cfg.szSaveFolder) < DISK_FREE_SPACE_100) {
        LogError(L"Error:CDlgSetEvn::CheckDiskFreeSize() dTotalFreeSpace < DISK_FREE_SPACE_100");
        return FALSE;
    }
    return TRUE;
}

UINT CDlgSetEvn::DoFileManageTask(LPVOID pParam)
{
    CDlgSetEvn* pPage = static_cast<CDlgSetEvn*>(pParam);
    CQorNeloThumbView* pView = pPage ? pPage->m_pMainThumbView : nullptr;
    const BOOL bWasConnected = pView && pView->m_bWasConnected;
    HWND hProgress = pPage ? pPage->ProgressWindow() : nullptr;
    if (!hProgress) hProgress = ::FindWindowW(L"DlgInitProgressClass", nullptr);
    if (!CheckDiskFreeSize()) {
        LogError(L"Error:DoFileManageTask::CheckDiskFreeSize DiskFreeSpase < 100M");
        if (hProgress) ::PostMessageW(hProgress, WM_MSG_PROGRESS_END, 0, bWasConnected ? 1 : 98);
        return 0;
    }
    // The pages of a scan that the received-file task is still storing lie
    // in the save folder already: they are the task's to record, so the pass
    // waits until it has stored the last one. The task needs none of the
    // locks and only this window's thread (which serves the progress window
    // meanwhile) to get there.
    if (pPage && pPage->m_hPagesStored && ::WaitForSingleObject(pPage->m_hPagesStored, 0) == WAIT_TIMEOUT) {
        CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"CDlgSetEvn::DoFileManageTask waits for the pages of the scan");
        if (s_pfnStoreWaitHook) s_pfnStoreWaitHook();
        ::WaitForSingleObject(pPage->m_hPagesStored, INFINITE);
    }
    CreateTable(QORDB_TABLE_FILEINFO | QORDB_TABLE_SUBFILEINFO);
    int nTooLong = 0;
    BOOL bResult = FileManageSet(pView, &nTooLong);
    if (pPage) pPage->m_bFileTooLong = nTooLong;
    if (hProgress) ::PostMessageW(hProgress, WM_MSG_PROGRESS_END, static_cast<WPARAM>(bResult), bWasConnected ? 2 : 99);
    if (HWND hMain = ::FindWindowW(L"DlgQorNeloClass", nullptr)) ::PostMessageW(hMain, WM_UPDATE_WINDOW_BY_DB, 0, 0);
    return 0;
}

BOOL CDlgSetEvn::FileManageSet(CQorNeloThumbView* pView, int* pnTooLong)
{
    FileManagePass pass;
    pass.strSaveFolder = g_Cfg.szSaveFolder;
    pass.strThumbFolder = g_Cfg.szThumbFolder;
    int nBox = pView ? pView->m_nBox : 0;
    if (nBox <= 0) {
        HDC hdc = ::GetDC(nullptr);
        nBox = ::GetDeviceCaps(hdc, LOGPIXELSX) * 200 / 96;
        ::ReleaseDC(nullptr, hdc);
    }
    pass.nThumbWidth = pass.nThumbHeight = nBox;
    pass.pnTooLong = pnTooLong;
    return RunFileManagePass(pass);
}

BOOL CDlgSetEvn::RunFileManagePass(FileManagePass& pass)
{
    int nTooLong = 0;
    if (!pass.pnTooLong) pass.pnTooLong = &nTooLong;
    *pass.pnTooLong = 0;
    wchar_t szProgram[MAX_PATH] = {};
    if (::GetModuleFileNameW(nullptr, szProgram, MAX_PATH)) {
        CString program = szProgram;
        pass.strDefaultThumb = program.Left(program.ReverseFind(L'\\') + 1) + L"defaultThumbnail.JPG";
    }
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW(pass.strSaveFolder + L"\\*.*", &fd);
    if (hFind == INVALID_HANDLE_VALUE) return FALSE;

    PassBatch batch(pass);
    // A failed pass leaves the rows as they were. In the batch its writes
    // are undone; written one by one, the marks the pass set are cleared
    // again (the rows the user deleted were purged first, so no mark of
    // the user's is among them).
    auto failed = [&](LPCWSTR pszText, bool bMarked) {
        if (pszText) LogError(pszText);
        if (batch.IsOpen()) {
            batch.Cancel();
        } else if (bMarked) {
            UpdateAutoDeleteWithAllFileInfo(0);
            UpdateAutoDeleteWithAllSubFileInfo(0);
        }
        return FALSE;
    };
    // Documents the user deleted, and their pages, go first; then every row is marked.
    if (!DeleteAutoDeleteDatas() || !DeleteAutoDeleteSubDatas()) {
        FindClose(hFind);
        return failed(L"Error:CDlgSetEvn::FileManageSet DeleteAutoDeleteDatas Failed", false);
    }
    if (!UpdateAutoDeleteWithAllFileInfo(1)) {
        FindClose(hFind);
        return failed(L"Error:CDlgSetEvn::FileManageSet UpdateAutoDeleteWithAllFileInfo Failed", true);
    }
    if (!UpdateAutoDeleteWithAllSubFileInfo(1)) {
        FindClose(hFind);
        return failed(L"Error:CDlgSetEvn::FileManageSet UpdateAutoDeleteWithAllSubFileInfo Failed", true);
    }
    BOOL bOk = TRUE;
    do {
        if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0) continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            bOk = FolderEntry(pass, fd);
        } else {
            bOk = FileEntry(pass, fd);
        }
    } while (bOk && FindNextFileW(hFind, &fd));
    FindClose(hFind);
    if (!bOk) return failed(nullptr, true);   // the entry step has logged
    if (!DeleteAutoDeleteDatas())
        return failed(L"Error:CDlgSetEvn::FileManageSet DeleteAutoDeleteDatas Failed", true);
    if (!DeleteAutoDeleteSubDatas())
        return failed(L"Error:CDlgSetEvn::FileManageSet DeleteAutoDeleteSubDatas Failed", false);   // go next time
    // The batch's end undoes all of it when the writes do not reach the disk.
    return batch.Close();
}

BOOL CDlgSetEvn::FileEntry(FileManagePass& pass, const WIN32_FIND_DATAW& fd)
{
    CString name;
    if (!AcceptedName(pass.strSaveFolder, fd, false, pass.pnTooLong, &name)) return FALSE;
    if (name.IsEmpty()) return TRUE;
    int nExist = SelectFileDataCountW(name, ToTime64(fd.ftLastWriteTime));
    if (nExist < 0) {
        LogError(L"Error:CDlgSetEvn::FileManageSet SelectFileDataExist Failed");
        return FALSE;
    }
    if (nExist > 0) {
        if (!UpdateAutoDeleteWithW(0, name)) {
            LogError(L"Error:CDlgSetEvn::FileManageSet UpdateAutoDeleteWith Failed");
            return FALSE;
        }
        return TRUE;
    }
    if (KindOf(name) == Kind::Pdf) {
        if (!CreatePdfThumbnailAndUpdateDB(pass, name)) {
            LogError(L"Error:CDlgSetEvn::FileManageSet CreatePdfThumbnailAndUpdateDB Failed");
            return FALSE;
        }
    } else if (!CreateJPEGThumbnailAndUpdateDB(pass, name)) {
        LogError(L"Error:CDlgSetEvn::FileManageSet CreateJPEGThumbnailAndUpdateDB Failed");
        return FALSE;
    }
    return TRUE;
}

BOOL CDlgSetEvn::FolderEntry(FileManagePass& pass, const WIN32_FIND_DATAW& fdFolder)
{
    CString folder;
    if (!AcceptedName(pass.strSaveFolder, fdFolder, true, pass.pnTooLong, &folder)) return FALSE;
    if (folder.IsEmpty()) return TRUE;
    const CString folderPath = pass.strSaveFolder + L"\\" + folder;
    const __time64_t tFolder = ToTime64(fdFolder.ftLastWriteTime);
    const int nRecorded = SelectSubFilesCountW(folder);
    CString firstPage;
    __time64_t tFirst = 0;
    int nPages = 0;
    int nTotal = 0;
    BOOL bChanged = FALSE, bStale = FALSE;

    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW(folderPath + L"\\*.*", &fd);
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            CString page;
            if (!AcceptedName(folderPath, fd, false, pass.pnTooLong, &page)) {
                FindClose(hFind);
                return FALSE;
            }
            if (page.IsEmpty() || KindOf(page) != Kind::Jpeg) continue;
            int nExist = SelectSubFileDataCountW(folder, page, ToTime64(fd.ftLastWriteTime));
            if (nExist < 0) {
                LogError(L"Error:CDlgSetEvn::FileManageSet SelectSubFileDataExist Failed");
                FindClose(hFind);
                return FALSE;
            }
            if (nExist > 0) {
                if (!UpdateAutoDeleteSubFileWithFolderNameW(0, folder, page)) {
                    LogError(L"Error:CDlgSetEvn::FileManageSet UpdateAutoDeleteSubFileWithFolderName Failed");
                    FindClose(hFind);
                    return FALSE;
                }
            } else {
                if (!InsertSubFileInfo(pass, folder, page)) {
                    LogError(L"Error:CDlgSetEvn::FileManageSet InsertSubFileInfo Failed");
                    FindClose(hFind);
                    return FALSE;
                }
                bChanged = TRUE;
            }
            const __time64_t tCreated = ToTime64(fd.ftCreationTime);
            if (firstPage.IsEmpty() || tCreated < tFirst) {
                firstPage = page;
                tFirst = tCreated;
            }
            ++nPages;
            nTotal += static_cast<int>(fd.nFileSizeLow);
        } while (FindNextFileW(hFind, &fd));
        FindClose(hFind);
    }
    if (nPages == 0) return TRUE;   // not a JPEG folder: its rows are swept

    if (nRecorded != nPages) bChanged = TRUE;
    if (nRecorded == 0) bStale = TRUE;
    CQorNeloFileInfoArray* pRows = SelectFileDataByFileNameW(folder, 0, 0);
    if (!pRows || pRows->GetCount() == 0) {
        bStale = TRUE;
        bChanged = TRUE;
    } else if ((*pRows)[0].FILE_MODIFICATION_DATE != tFolder) {
        bStale = TRUE;
    }
    delete pRows;

    if (bChanged) {
        if (bStale) {
            CString thumb = NewThumbnailPath(pass);
            if (!CreateJPEGFolderThumbnail(pass, folder, firstPage, thumb)) {
                LogError(L"Error:CDlgSetEvn::FileManageSet CreateJPEGFolderThumbnail Failed");
                return FALSE;
            }
            if (!InsertFolderInfo(pass, folder, firstPage, nPages, thumb, nTotal)) {
                LogError(L"Error:CDlgSetEvn::FileManageSet InsertFolderInfo Failed");
                return FALSE;
            }
        } else if (!UpdateFolderInfo(folder, nPages, nTotal)) {
            LogError(L"Error:CDlgSetEvn::FileManageSet UpdateFolderInfo Failed");
            return FALSE;
        }
    } else if (!UpdateAutoDeleteWithW(0, folder)) {
        LogError(L"Error:CDlgSetEvn::FileManageSet UpdateAutoDeleteWith Failed");
        return FALSE;
    }
    return TRUE;
}

BOOL CDlgSetEvn::CreateJPEGThumbnailAndUpdateDB(FileManagePass& pass, const CString& name)
{
    const CString source = pass.strSaveFolder + L"\\" + name;
    CString thumb;
    if (CheckJPEGIsEditable(source)) {
        thumb = NewThumbnailPath(pass);
        if (!CreateThumbnail(source, thumb, pass.nThumbWidth, pass.nThumbHeight)) {
            ::DeleteFileW(thumb);
            thumb.Empty();
        }
    }
    if (thumb.IsEmpty()) {
        if (pass.strDefaultThumb.IsEmpty()) {
            LogError(L"Error:CDlgSetEvn::CreateJPEGThumbnailAndUpdateDB GetModuleFileName failure.");
            return FALSE;
        }
        thumb = pass.strDefaultThumb;
    }
    if (!InsertFileInfo(source, thumb, 1)) {
        LogError(L"Error:CDlgSetEvn::CreateJPEGThumbnailAndUpdateDB InsertFileInfo Failed");
        if (thumb != pass.strDefaultThumb) ::DeleteFileW(thumb);
        return FALSE;
    }
    return TRUE;
}

BOOL CDlgSetEvn::CreatePdfThumbnailAndUpdateDB(FileManagePass& pass, const CString& name)
{
    const CString source = pass.strSaveFolder + L"\\" + name;
    CString thumb;
    int nPages = 0;
    CString picture;
    if (!GetFileForPreview(source, 1, QORFILE_TYPE_PDF, &picture, nullptr)) {
        LogError(L"Error:CDlgSetEvn::CreatePdfThumbnailAndUpdateDB GetFileForPreview Failed");
        if (pass.strDefaultThumb.IsEmpty()) {
            LogError(L"Error:CDlgSetEvn::CreatePdfThumbnailAndUpdateDB GetModuleFileName failure.");
        }
        thumb = pass.strDefaultThumb;
    } else {
        thumb = NewThumbnailPath(pass);
        BOOL bThumb = CreateThumbnail(picture, thumb, pass.nThumbWidth, pass.nThumbHeight);
        ::DeleteFileW(picture);
        if (!bThumb) {
            ::DeleteFileW(thumb);
            LogError(L"Error:CDlgSetEvn::CreatePdfThumbnailAndUpdateDB CreateThumbnail Failed");
            return FALSE;
        }
        GetPDFPageNo(source, &nPages);
    }
    if (!InsertFileInfo(source, thumb, nPages)) {
        LogError(L"Error:CDlgSetEvn::CreatePdfThumbnailAndUpdateDB InsertFileInfo Failed");
        if (thumb != pass.strDefaultThumb) ::DeleteFileW(thumb);
        return FALSE;
    }
    return TRUE;
}

BOOL CDlgSetEvn::InsertFileInfo(const CString& strFullPath, const CString& strThumb, int nPages)
{
    FoundFile f = FindOne(strFullPath);
    CQorNeloFileInfo row;
    row.FILE_NAME = strFullPath.Mid(strFullPath.ReverseFind(L'\\') + 1);
    row.FILE_PATH = strFullPath;
    row.FILE_SIZE = f.nSize;
    row.FILE_MODIFICATION_DATE = f.tModified;
    row.FILE_CREATED_DATE = f.tCreated;
    row.THUBNAIL_NAME = strThumb;
    row.IS_ENCRYPTED = 0;
    row.IS_INVALIDFILE = 0;
    row.PAGE_NO = nPages;
    row.FILE_SIZE_STRING = SizeText(f.nSize);
    if (!DeleteFileInfoWithFileNameW(row.FILE_NAME)) {
        LogError(L"Error:CDlgSetEvn::InsertFileInfo DeleteFileInfoWithFileName Failed");
        return FALSE;
    }
    if (!InsertFileData(&row)) {
        LogError(L"Error:CDlgSetEvn::InsertFileInfo InsertFileData Failed");
        return FALSE;
    }
    return TRUE;
}

BOOL CDlgSetEvn::CreateJPEGFolderThumbnail(FileManagePass& pass, const CString& strFolder, const CString& strFirst,
                                           CString& strThumb)
{
    const CString source = pass.strSaveFolder + L"\\" + strFolder + L"\\" + strFirst;
    if (CheckJPEGIsEditable(source) && CreateThumbnail(source, strThumb, pass.nThumbWidth, pass.nThumbHeight)) {
        return TRUE;
    }
    ::DeleteFileW(strThumb);
    if (pass.strDefaultThumb.IsEmpty()) {
        LogError(L"Error:CDlgSetEvn::CreateJPEGFolderThumbnail GetModuleFileName failure.");
        return FALSE;
    }
    strThumb = pass.strDefaultThumb;
    return TRUE;
}

BOOL CDlgSetEvn::InsertFolderInfo(FileManagePass& pass, const CString& strFolder, const CString& strFirst, int nPages,
                                  const CString& strThumb, int nTotal)
{
    (void)strFirst;
    const CString path = pass.strSaveFolder + L"\\" + strFolder;
    FoundFile f = FindOne(path);
    CQorNeloFileInfo row;
    row.FILE_NAME = strFolder;
    row.FILE_PATH = path;
    row.FILE_SIZE = nTotal;
    row.FILE_MODIFICATION_DATE = f.tModified;
    row.FILE_CREATED_DATE = f.tCreated;
    row.THUBNAIL_NAME = strThumb;
    row.IS_ENCRYPTED = 0;
    row.IS_INVALIDFILE = 0;
    row.PAGE_NO = nPages;
    row.FILE_SIZE_STRING = SizeText(nTotal);
    if (!DeleteFileInfoWithFileNameW(strFolder)) {
        LogError(L"Error:CDlgSetEvn::InsertFolderInfo DeleteFileInfoWithFileName Failed");
        return FALSE;
    }
    if (!InsertFileData(&row)) {
        LogError(L"Error:CDlgSetEvn::InsertFolderInfo InsertFileData Failed");
        return FALSE;
    }
    return TRUE;
}

BOOL CDlgSetEvn::InsertSubFileInfo(FileManagePass& pass, const CString& strFolder, const CString& strPage)
{
    FoundFile f = FindOne(pass.strSaveFolder + L"\\" + strFolder + L"\\" + strPage);
    CQorNeloFileInfo row;
    row.FILE_NAME = strPage;
    row.FILE_PATH = strFolder;
    row.FILE_SIZE = f.nSize;
    row.FILE_MODIFICATION_DATE = f.tModified;
    row.FILE_CREATED_DATE = f.tCreated;
    row.FILE_SIZE_STRING = SizeText(f.nSize);
    if (!DeleteSubFileInfoWithFileNameW(strPage, strFolder)) {
        LogError(L"Error:CDlgSetEvn::InsertSubFileInfo DeleteSubFileInfoWithFileName Failed");
        return FALSE;
    }
    if (!InsertSubFileData(&row)) {
        LogError(L"Error:CDlgSetEvn::InsertSubFileInfo InsertSubFileData Failed");
        return FALSE;
    }
    return TRUE;
}

BOOL CDlgSetEvn::UpdateFolderInfo(const CString& strFolder, int nPages, int nTotal)
{
    CQorNeloFileInfoArray* pRows = SelectFileDataByFileNameW(strFolder, 0, 0);
    if (!pRows || pRows->GetCount() == 0) {
        delete pRows;
        return FALSE;
    }
    CQorNeloFileInfo row = (*pRows)[0];
    delete pRows;
    row.FILE_SIZE = nTotal;
    row.FILE_SIZE_STRING = SizeText(nTotal);
    row.PAGE_NO = nPages;
    if (!UpdateFileInfoWithFileInfo(row)) {
        LogError(L"Error:CDlgSetEvn::UpdateFolderInfo UpdateFileNameWith Failed");
        return FALSE;
    }
    return TRUE;
}
