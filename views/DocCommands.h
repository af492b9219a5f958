// The document commands of the main window: open in the preview, delete to
// the Recycle Bin, rename, one level of undo, export and drag-out. The main
// window derives from this class; the views reach the commands through the
// main window's interface.
#pragma once
#include <functional>
#include <vector>
#include "views/QorNeloMainWnd.h"
#include "views/FolderPaths.h"
#include "docfile/QorNeloFile.h"
#include "framework/CString.h"

class CQorNeloListCtrl;
class CQorNeloThumbView;
class CDlgPreview;
class CWnd;

// The rename recorded for undo: the names and the document after the rename.
struct RenameUndoInfo {
    wchar_t szNewName[260];
    wchar_t szOldName[260];
    QORNeloFile_File_Properties_struct props;
};

// One item of the Recycle Bin as the restore sees it.
struct QorBinItem {
    CString strDisplay;       // normal display name
    CString strParsing;       // parsing name: its place in the bin (a bare name on some systems)
    CString strOrigFolder;    // original folder, when the bin tells it
    bool bHasStatus = false;  // the file status of the parsing name could be read
    bool bFolder = false;
    __time64_t tCreated = 0;  // local time, whole seconds, as the document library records them
    __time64_t tModified = 0;
    DWORD dwSize = 0;
};

// What a restore asks of the bin: move item nItem back to strTarget; TRUE when
// the file is at strTarget afterwards.
typedef std::function<BOOL(int nItem, const CString& strTarget)> QorBinRestoreFn;

// Matches the bin's items against the delete undo entries and restores what
// matches (the entries' two trailing ints are the restored marks). An entry
// is restored onto no existing path (pfnExists tells). Returns the indexes of
// the entries whose document and thumbnail are both back, in the order they
// completed.
std::vector<int> QorRestoreMatches(const std::vector<QorBinItem>& items, CQorNeloFilePropertiesArray& entries,
                                   const QorBinRestoreFn& pfnRestore,
                                   const std::function<BOOL(const CString&)>& pfnExists);

// The paths an item can stand for (display name as it is, and with the
// parsing name's extension), made full with the original folder when the
// display name is a bare name.
void QorBinItemPaths(const QorBinItem& item, CString* pPath, CString* pPathWithExt);

// The block of a CF_HDROP list for these paths; the paths that cannot be
// carried (not exact in the ANSI code page, 260 bytes or more) are left out
// and counted in *pnLeftOut. Null when none is carried.
HGLOBAL QorBuildHDrop(const std::vector<CString>& paths, int* pnLeftOut);
// Maps the result of the shell copy of a folder export: 0 done, 1 cancelled
// silently, -1 failed.
int QorExportResult(int nShellResult, BOOL bAborted);

class CQorNeloDocCommands : public IQorNeloMainWnd {
public:
    CQorNeloDocCommands();
    ~CQorNeloDocCommands() override;

    // ---- the views' commands
    void OpenPreview() override;
    void OpenPreviewByThumb(int nIndex) override;
    void OnDeleteFile() override;
    void OnEditUndo() override;
    void OnRenameFile() override;
    int RenameFile(CQorNeloImage* pImage, int nIndex, CString strNewName, CString strNewPath) override;
    int SetFileRenameUndoInfo(CQorNeloImage* pImage, CString strNewName, CString strOldName) override;
    void NotifyPreviewFileChanged() override;
    int GetThumbnailBox() override;
    int StartDragServer(int nCode) override;

    // TRUE while a document name is edited in the view shown (the main window's).
    virtual BOOL IsEditingFileName() = 0;

    int DeleteSelectFiles();
    int UndoDelete();
    int UndoRenameFile();
    int RestoreFileFromTrash();
    void ClearUndoInfo();
    void OnCEditUndo();

    void OnBnClickedBtnExport();
    static BOOL BrowseExportFolder(HWND hOwner, wchar_t* pszFolder, LPCWSTR pszTitle, LPCWSTR pszStart);
    static int CALLBACK BrowseExportCBProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
    static int ExportFiles(int nCount, LPCWSTR pszDest, const std::vector<CString>& files);
    static int ConvertToSHFileOpFormat(int nCount, const std::vector<CString>& files, wchar_t** ppOut);
    static int NeloSHFileOperation(void* pOperation);

    // ---- the views and the preview, made and kept by the main window
    CQorNeloListCtrl* m_pListCtrl = nullptr;
    CQorNeloThumbView* m_pThumbnailView = nullptr;
    CDlgPreview* m_pPreviewDlg = nullptr;
    int m_nViewMode = 0;            // 1 list view, 0 thumbnail view
    DWORD m_dwDragState = 0;        // 0x80000000 while a drag-out runs

    // ---- undo
    CQorNeloFilePropertiesArray m_arrDeleteUndo;
    RenameUndoInfo* m_pRenameUndo = nullptr;
    // Entries of the last delete undo that did not come back (shown once after the undo).
    int m_nUndoLeftOver = 0;

protected:
    // The view shown, which gets the focus and the repaint.
    CWnd* DocActiveView() const;
    // A box of these commands: notify 0 around it, the help topic when given.
    int DocBox(UINT uType, UINT nId, LPCWSTR pszInsert, LPCWSTR pszTopic);
    void EndEditBeforeCommand();
    void OpenDocument(int nItem, BOOL bThumb);
    void RepaintActiveView();
    // The items of the Recycle Bin; FALSE when the bin cannot be read.
    BOOL ReadRecycleBin(std::vector<QorBinItem>* pItems, void** ppState);
    void ReleaseRecycleBin(void* pState);
    BOOL RestoreBinItem(void* pState, int nItem, const CString& strTarget);
};
