// Undo of a delete: the documents come back out of the Recycle Bin.
#include "views/DocCommands.h"
#include "filedb/QorNeloDb.h"
#include "views/QorNeloListCtrl.h"
#include "common/QorNeloCommon.h"
#include "framework/FrameworkWin.h"
#include <shlobj.h>
#include <shlwapi.h>
#include <cwchar>
#include <map>

namespace {

void Log(LPCWSTR pszText) { CmnWriteInfoLog(L".\\DlgQorNelo", 0, pszText); }
void LogError(LPCWSTR pszText, int nCode = 0) { CmnWriteErrorLog(L".\\DlgQorNelo", 0, nCode, pszText); }

// C:\x and \\server count as full paths, a bare name or a shell name starting with :: does not.
// Lengths are tested before the characters are read. RestoreBinItem uses this to choose between
// moving the file and running the menu command.
BOOL IsFullPath(const CString& s)
{
    return (s.GetLength() >= 3 && s[1] == L':' && s[2] == L'\\') || (s.GetLength() >= 2 && s[0] == L'\\' && s[1] == L'\\');
}

// The dot is part of the result. It must come after the last backslash: in C:\a.b\file the dot at
// 4 lies before the backslash at 6, so the result is empty.
CString ExtensionOf(const CString& s)
{
    int nSlash = s.ReverseFind(L'\\');
    int nDot = s.ReverseFind(L'.');
    return nDot > nSlash ? s.Mid(nDot) : CString();
}

CString NameOf(const CString& s)
{
    int n = s.ReverseFind(L'\\');
    return n >= 0 ? s.Mid(n + 1) : s;
}

// FILETIME counts steps of 100 ns, so 10,000,000 make a second: kEpoch + 25,000,000 gives 2, and
// the rest is cut off. Earlier times give 0, because the unsigned subtraction would wrap round to
// a huge value.
__time64_t ToTime64(const FILETIME& ft)
{
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    const unsigned long long kEpoch = 116444736000000000ULL;
    return v.QuadPart < kEpoch ? 0 : static_cast<__time64_t>((v.QuadPart - kEpoch) / 10000000ULL);
}

// Tells apart bin items that share a path. A folder is compared by creation time alone: its
// modification time changes with its contents, and it has no size of its own.
BOOL StatusAgrees(const QorBinItem& item, const QORNeloFile_File_Properties_struct& e)
{
    if (e.nFileType == QORFILE_TYPE_JPEG_FOLDER) return item.tCreated == e.tCreated;
    return item.tCreated == e.tCreated && item.tModified == e.tModified &&
           static_cast<int>(item.dwSize) == static_cast<int>(e.nFileSize);
}

CString SizeText(int nSize)
{
    wchar_t text[260] = {};
    CmnGetSelectFileSize(text, static_cast<LONGLONG>(nSize));
    return CString(text);
}

BOOL IsJpegName(const CString& name)
{
    CString ext = ExtensionOf(name);
    return ext.CompareNoCase(L".JPG") == 0 || ext.CompareNoCase(L".JPEG") == 0;
}

// The page rows of a JPEG folder brought back, from the JPEG pages that lie in
// it, as the file-list refresh records them.
BOOL RecordPagesAgain(const CString& strFolderPath, const CString& strFolder)
{
    WIN32_FIND_DATAW fd;
    HANDLE hFind = ::FindFirstFileW(strFolderPath + L"\\*.*", &fd);
    if (hFind == INVALID_HANDLE_VALUE) return TRUE;
    BOOL bOk = TRUE;
    do {
        if (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const CString page = fd.cFileName;
        if (!IsJpegName(page)) continue;
        CQorNeloFileInfo row;
        row.FILE_NAME = page;
        row.FILE_PATH = strFolder;
        row.FILE_SIZE = static_cast<int>(fd.nFileSizeLow);
        row.FILE_MODIFICATION_DATE = ToTime64(fd.ftLastWriteTime);
        row.FILE_CREATED_DATE = ToTime64(fd.ftCreationTime);
        row.FILE_SIZE_STRING = SizeText(row.FILE_SIZE);
        // The old row goes first, so a page already recorded does not end up there twice. A failed
        // delete skips the insert and ends the loop.
        bOk = DeleteSubFileInfoWithFileNameW(page, strFolder) && InsertSubFileData(&row);
    } while (bOk && ::FindNextFileW(hFind, &fd));
    ::FindClose(hFind);
    return bOk;
}

// A document brought back whose marked rows were removed meanwhile (the
// received-file task removes every marked row each time it stores a page):
// its rows are recorded again, the document's from its undo entry. TRUE when
// the document has a live row afterwards.
BOOL RecordRowsAgain(const QORNeloFile_File_Properties_struct& e)
{
    const CString name = NameOf(e.strFilePath);
    CQorNeloFileInfoArray* pRows = SelectFileDataByFileNameW(name, 0, 0);
    // -1 stands for a query without a result object, to keep it apart from an empty result. It
    // enters the branch below, leaves pLive null and returns FALSE, so no row is added on an
    // uncertain answer.
    const INT_PTR nRows = pRows ? pRows->GetCount() : -1;
    delete pRows;
    if (nRows != 0) {
        // A row left whose mark could not be cleared is a failure; a live row
        // (recorded again by someone else) is the document's.
        CQorNeloFileInfoArray* pLive = nRows > 0 ? SelectFileDataByFileNameW(name, 0, 1) : nullptr;
        const BOOL bLive = pLive && pLive->GetCount() > 0;
        delete pLive;
        return bLive;
    }
    CQorNeloFileInfo row;
    row.FILE_NAME = name;
    row.FILE_PATH = e.strFilePath;
    row.FILE_SIZE = e.nFileSize;
    row.FILE_MODIFICATION_DATE = e.tModified;
    row.FILE_CREATED_DATE = e.tCreated;
    row.THUBNAIL_NAME = e.strThumbnailPath;
    row.IS_ENCRYPTED = 0;
    row.IS_INVALIDFILE = 0;
    row.PAGE_NO = e.nPageCount;
    row.FILE_SIZE_STRING = e.strFileSizeString;
    if (!InsertFileData(&row)) return FALSE;
    if (e.nFileType != QORFILE_TYPE_JPEG_FOLDER) return TRUE;
    return RecordPagesAgain(e.strFilePath, name);
}

}  // namespace

void QorBinItemPaths(const QorBinItem& item, CString* pPath, CString* pPathWithExt)
{
    CString d = item.strDisplay;
    if (!IsFullPath(d) && !item.strOrigFolder.IsEmpty()) {
        CString folder = item.strOrigFolder;
        while (!folder.IsEmpty() && folder[folder.GetLength() - 1] == L'\\') folder = folder.Left(folder.GetLength() - 1);
        d = folder + L"\\" + d;
    }
    *pPath = d;
    *pPathWithExt = d + ExtensionOf(item.strParsing);
}

// Walks the bin items and gives each to at most one entry, as its document or as its thumbnail.
// Progress is stored in nReserved1 and nReserved2 of the entries; the result lists the indexes of
// entries completed here, and nothing is removed from the array. Moving and testing files is left
// to the two callbacks.
std::vector<int> QorRestoreMatches(const std::vector<QorBinItem>& items, CQorNeloFilePropertiesArray& entries,
                                   const QorBinRestoreFn& pfnRestore,
                                   const std::function<BOOL(const CString&)>& pfnExists)
{
    std::vector<CString> paths(items.size()), pathsExt(items.size());
    // How many bin items stand for each path (ignoring case, as the file system does).
    std::map<std::wstring, int> holders;
    auto key = [](const CString& s) {
        CString k = s;
        k.MakeLower();
        return std::wstring(k);
    };
    for (size_t i = 0; i < items.size(); ++i) {
        QorBinItemPaths(items[i], &paths[i], &pathsExt[i]);
        ++holders[key(paths[i])];
        if (key(pathsExt[i]) != key(paths[i])) ++holders[key(pathsExt[i])];
    }
    auto unique = [&](const CString& s) { return holders[key(s)] == 1; };

    std::vector<int> done;
    std::vector<bool> finished(entries.GetSize(), false);
    for (size_t i = 0; i < items.size(); ++i) {
        const QorBinItem& item = items[i];
        const CString& d = paths[i];
        const CString& d2 = pathsExt[i];
        for (INT_PTR n = 0; n < entries.GetSize(); ++n) {
            if (finished[n]) continue;
            QORNeloFile_File_Properties_struct& e = entries[n];
            BOOL bMatched = FALSE;
            const CString& target = e.strFilePath;
            BOOL bNamed = target == d || target == d2;
            // The bin-wide uniqueness is looked up only for an item that names the entry.
            BOOL bStatusOk = bNamed && (item.bHasStatus ? StatusAgrees(item, e) : unique(target));
            // With two bin items for C:\Save\a.pdf, dates and size pick the one this entry was
            // made from. If neither has a status, both claim the path, unique gives false and
            // neither is restored, rather than perhaps the wrong one.
            if (bNamed && e.nReserved1 == 0 && bStatusOk) {
                bMatched = TRUE;
                // A file already at the target is not overwritten. bMatched stays TRUE, so the
                // item is not offered to another entry.
                if (pfnExists(target)) {
                    LogError(L"Error:CDlgQorNelo::RestoreFileFromTrash() path taken");
                } else if (pfnRestore((int)i, target)) {
                    e.nReserved1 = 1;
                    // The default thumbnail is not waited for: the document alone completes the
                    // entry.
                    if (NameOf(e.strThumbnailPath).Compare(L"defaultThumbnail.JPG") == 0) e.nReserved2 = 1;
                } else {
                    LogError(L"Error:CDlgQorNelo::RestoreFileFromTrash() MoveFile failed", (int)::GetLastError());
                }
            } else if (!e.strThumbnailPath.IsEmpty() && (e.strThumbnailPath == d || e.strThumbnailPath == d2) &&
                       e.nReserved2 == 0 && (item.bHasStatus || unique(e.strThumbnailPath))) {
                // The entry holds no dates for the thumbnail, so an item with a status is accepted
                // by its path, and one without needs a unique path.
                bMatched = TRUE;
                if (pfnExists(e.strThumbnailPath)) {
                    LogError(L"Error:CDlgQorNelo::RestoreFileFromTrash() thumbnail path taken");
                } else if (pfnRestore((int)i, e.strThumbnailPath)) {
                    e.nReserved2 = 1;
                } else {
                    LogError(L"Error:CDlgQorNelo::RestoreFileFromTrash() MoveFile failed", (int)::GetLastError());
                }
            }
            if (!bMatched) continue;
            // Document and thumbnail are separate bin items and can come in either order; the
            // second one completes the entry. Where DeleteSelectFiles has set nReserved2, the
            // document is enough.
            if (e.nReserved1 && e.nReserved2) {
                finished[n] = true;
                done.push_back((int)n);
            }
            break;   // one bin item restores at most one file
        }
    }
    return done;
}

// ---- the Recycle Bin through the shell -----------------------------------------------------

namespace {

// children runs parallel to the QorBinItem vector: index n is the same item in both, and
// RestoreBinItem relies on it. The item ids and the reference to pBin are owned here until
// ReleaseRecycleBin.
struct BinState {
    IShellFolder2* pBin = nullptr;
    std::vector<LPITEMIDLIST> children;
    HWND hOwner = nullptr;
};

// StrRetToBufW also frees a string that the shell allocated, so pStr must not be used again.
CString StrRetText(IShellFolder2* pFolder, LPCITEMIDLIST pidl, STRRET* pStr)
{
    wchar_t buf[MAX_PATH * 2] = {};
    if (FAILED(StrRetToBufW(pStr, pidl, buf, ARRAYSIZE(buf)))) return CString();
    (void)pFolder;
    return CString(buf);
}

CString DisplayName(IShellFolder2* pFolder, LPCITEMIDLIST pidl, SHGDNF flags)
{
    STRRET str = {};
    if (FAILED(pFolder->GetDisplayNameOf(pidl, flags, &str))) return CString();
    return StrRetText(pFolder, pidl, &str);
}

// The column of the original location, found by its property id.
int OriginalLocationColumn(IShellFolder2* pFolder)
{
    static const GUID kDisplaced = { 0x9B174B33, 0x40FF, 0x11D2, { 0xA2, 0x7E, 0x00, 0xC0, 0x4F, 0xC3, 0x08, 0x71 } };
    for (UINT c = 0; c < 32; ++c) {
        SHCOLUMNID scid = {};
        // The first column that cannot be mapped ends the search. The result -1 means that the
        // original folder stays unknown.
        if (FAILED(pFolder->MapColumnToSCID(c, &scid))) break;
        if (IsEqualGUID(scid.fmtid, kDisplaced) && scid.pid == 2) return (int)c;
    }
    return -1;
}

}  // namespace

// On TRUE the caller has to hand *ppState to ReleaseRecycleBin; on FALSE it is null and the
// interfaces taken so far are released. pItems must come in empty, or its indexes would not fit
// those of children.
BOOL CQorNeloDocCommands::ReadRecycleBin(std::vector<QorBinItem>* pItems, void** ppState)
{
    *ppState = nullptr;
    CWnd* pMain = GetMainWnd();
    HWND hOwner = pMain ? pMain->m_hWnd : nullptr;
    IShellFolder* pDesktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&pDesktop)) || !pDesktop) return FALSE;
    LPITEMIDLIST pidlBin = nullptr;
    IShellFolder2* pBin = nullptr;
    HRESULT hr = SHGetSpecialFolderLocation(hOwner, CSIDL_BITBUCKET, &pidlBin);
    if (SUCCEEDED(hr)) hr = pDesktop->BindToObject(pidlBin, nullptr, IID_IShellFolder2, reinterpret_cast<void**>(&pBin));
    if (pidlBin) CoTaskMemFree(pidlBin);
    pDesktop->Release();
    if (FAILED(hr) || !pBin) return FALSE;
    IEnumIDList* pEnum = nullptr;
    hr = pBin->EnumObjects(hOwner, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &pEnum);
    // S_FALSE is a success code too, used for a folder without items, so SUCCEEDED would not be
    // enough here.
    if (hr != S_OK || !pEnum) {
        pBin->Release();
        return FALSE;
    }
    BinState* pState = new BinState;
    pState->pBin = pBin;
    pState->hOwner = hOwner;
    int nOrigColumn = OriginalLocationColumn(pBin);
    LPITEMIDLIST pidl = nullptr;
    ULONG nFetched = 0;
    while (pEnum->Next(1, &pidl, &nFetched) == S_OK && pidl) {
        QorBinItem item;
        item.strDisplay = DisplayName(pBin, pidl, SHGDN_NORMAL);
        item.strParsing = DisplayName(pBin, pidl, SHGDN_FORPARSING);
        if (nOrigColumn >= 0) {
            SHELLDETAILS details = {};
            if (SUCCEEDED(pBin->GetDetailsOf(pidl, (UINT)nOrigColumn, &details)))
                item.strOrigFolder = StrRetText(pBin, pidl, &details.str);
        }
        WIN32_FILE_ATTRIBUTE_DATA data;
        // Dates and size come from the file as it lies in the bin. They are filled in only when
        // the bin gives a real path; otherwise QorRestoreMatches has to go by unique paths.
        if (IsFullPath(item.strParsing) &&
            ::GetFileAttributesExW(item.strParsing, GetFileExInfoStandard, &data)) {
            item.bHasStatus = true;
            item.bFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            item.tCreated = ToTime64(data.ftCreationTime);
            item.tModified = ToTime64(data.ftLastWriteTime);
            item.dwSize = data.nFileSizeLow;
        }
        pItems->push_back(item);
        // children takes over the id, so it is not freed in this loop.
        pState->children.push_back(pidl);
        pidl = nullptr;
    }
    pEnum->Release();
    *ppState = pState;
    return TRUE;
}

void CQorNeloDocCommands::ReleaseRecycleBin(void* p)
{
    BinState* pState = static_cast<BinState*>(p);
    if (!pState) return;
    for (LPITEMIDLIST pidl : pState->children) CoTaskMemFree(pidl);
    if (pState->pBin) pState->pBin->Release();
    delete pState;
}

// Moves the file when the bin gives its path, and otherwise runs the first command of the item's
// menu. TRUE means that the target was seen afterwards, not just that the call succeeded.
BOOL CQorNeloDocCommands::RestoreBinItem(void* p, int nItem, const CString& strTarget)
{
    BinState* pState = static_cast<BinState*>(p);
    if (!pState || nItem < 0 || nItem >= (int)pState->children.size()) return FALSE;
    LPCITEMIDLIST pidl = pState->children[nItem];
    CString parsing = DisplayName(pState->pBin, pidl, SHGDN_FORPARSING);
    if (IsFullPath(parsing)) {
        if (!::MoveFileW(parsing, strTarget)) return FALSE;
        return ::GetFileAttributesW(strTarget) != INVALID_FILE_ATTRIBUTES;
    }
    // The bin gives no path to move from: its item's first command restores it.
    IContextMenu* pMenu = nullptr;
    if (FAILED(pState->pBin->GetUIObjectOf(pState->hOwner, 1, &pidl, IID_IContextMenu, nullptr,
                                           reinterpret_cast<void**>(&pMenu))) || !pMenu)
        return FALSE;
    HMENU hMenu = ::CreatePopupMenu();
    const UINT kFirst = 1;
    BOOL bOk = FALSE;
    if (hMenu && SUCCEEDED(pMenu->QueryContextMenu(hMenu, 0, kFirst, 0x7FFF, CMF_NORMAL)) && ::GetMenuItemCount(hMenu) > 0) {
        UINT id = ::GetMenuItemID(hMenu, 0);
        if (id != (UINT)-1 && id >= kFirst) {
            CMINVOKECOMMANDINFO info = {};
            info.cbSize = sizeof(info);
            info.hwnd = pState->hOwner;
            // The verb is the offset from kFirst: id 1 is command 0. An entry that opens a submenu
            // has the id (UINT)-1 and was ruled out above.
            info.lpVerb = MAKEINTRESOURCEA(id - kFirst);
            info.nShow = SW_SHOWNORMAL;
            info.fMask = CMIC_MASK_FLAG_NO_UI;
            if (SUCCEEDED(pMenu->InvokeCommand(&info))) bOk = ::GetFileAttributesW(strTarget) != INVALID_FILE_ATTRIBUTES;
        }
    }
    if (hMenu) ::DestroyMenu(hMenu);
    pMenu->Release();
    return bOk;
}

// The order is fixed: files out of the bin, then the database marks, then the list rows, then the
// undo entries. It returns 1 in any case; what did not come back is counted in m_nUndoLeftOver.
int CQorNeloDocCommands::RestoreFileFromTrash()
{
    Log(L"Start:CDlgQorNelo::RestoreFileFromTrash");
    std::vector<QorBinItem> items;
    void* pState = nullptr;
    INT_PTR nBefore = m_arrDeleteUndo.GetSize();
    if (!ReadRecycleBin(&items, &pState)) {
        LogError(L"Error:CDlgQorNelo::RestoreFileFromTrash() Recycle Bin not read");
        m_nUndoLeftOver = (int)nBefore;
        return 1;
    }
    std::vector<int> done = QorRestoreMatches(
        items, m_arrDeleteUndo,
        [&](int nItem, const CString& target) { return RestoreBinItem(pState, nItem, target); },
        [](const CString& path) { return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; });
    ReleaseRecycleBin(pState);
    // Entries are only marked at first, because done holds indexes into the array and removing at
    // once would shift them.
    std::vector<bool> remove(m_arrDeleteUndo.GetSize(), false);
    // One repaint and one selection update after all the items are back.
    BOOL bQuiet = m_pListCtrl && m_pListCtrl->m_hWnd && !done.empty();
    if (bQuiet) {
        m_bUpdateSelectInfo = 0;
        m_pListCtrl->SendMessage(WM_SETREDRAW, FALSE, 0);
    }
    // The rows' marks as one write to the database (a batch of the document
    // library, which is called between the writes). A document whose rows
    // are gone is recorded again in the same batch.
    std::vector<BOOL> unmarked;
    BOOL bBatch = !done.empty() && BeginNeloFileBatch();
    for (int n : done) {
        const QORNeloFile_File_Properties_struct& e = m_arrDeleteUndo[n];
        // Clears the marks of the rows; where that fails the rows may be gone, and RecordRowsAgain
        // makes them anew.
        unmarked.push_back(UndoDeleteFile(e.strFilePath) || RecordRowsAgain(e));
    }
    if (bBatch && !EndNeloFileBatch(1)) {
        LogError(L"Error:CDlgQorNelo::RestoreFileFromTrash() marks not written");
        // Without the closing write no mark counts as cleared, so none of these documents gets a
        // list row.
        unmarked.assign(unmarked.size(), FALSE);
    }
    for (size_t k = 0; k < done.size(); ++k) {
        int n = done[k];
        const QORNeloFile_File_Properties_struct& e = m_arrDeleteUndo[n];
        if (unmarked[k]) {
            if (m_pListCtrl) m_pListCtrl->AddData(e, TRUE);
        } else {
            LogError(L"Error:CDlgQorNelo::RestoreFileFromTrash() UndoDeleteFile failed");
        }
        // Marked even when the database did not follow: the files are back, so the bin holds
        // nothing more for this entry.
        remove[n] = true;
    }
    if (bQuiet) {
        m_pListCtrl->SendMessage(WM_SETREDRAW, TRUE, 0);
        m_pListCtrl->Invalidate();
        m_bUpdateSelectInfo = 1;
        UpdateSelectInfo();
    }
    for (INT_PTR n = m_arrDeleteUndo.GetSize() - 1; n >= 0; --n)
        if (remove[n]) m_arrDeleteUndo.RemoveAt(n);
    // What remains are entries whose document or thumbnail did not come back.
    m_nUndoLeftOver = (int)m_arrDeleteUndo.GetSize();
    Log(L"End  :CDlgQorNelo::RestoreFileFromTrash");
    return 1;
}
