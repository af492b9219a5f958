// What the file views need of the main window. The main window implements
// it; the views find it as their parent window's object.
#pragma once
#include <windows.h>
#include "framework/CString.h"

struct CQorNeloImage;
class CWnd;

class IQorNeloMainWnd {
public:
    virtual ~IQorNeloMainWnd() = default;

    // 1 normally; 0 while a view, delete, select-all or list filling changes
    // many selection states, so that UpdateSelectInfo runs once afterwards.
    int m_bUpdateSelectInfo = 1;
    // Name of the document the preview shows (empty when none).
    wchar_t m_szPreviewFileName[260] = {};

    // The main window itself (owner of the views' menus and boxes).
    virtual CWnd* GetMainWnd() = 0;

    // Item-count and selection texts and the command states of the selection.
    virtual void UpdateSelectInfo() = 0;
    // Cut, Copy and Paste enabled (TRUE) or greyed.
    virtual void SetFileEditMenu(BOOL bEnable) = 0;
    // Undo enabled (TRUE) or greyed.
    virtual void SetUndoMenu(BOOL bEnable) = 0;
    // The sort direction (1 ascending) and column (0 name, 1 received, 2 size, 3 pages, 4 type).
    virtual void UpdateSortValue(int nAscending, int nColumn) = 0;
    // The application's notify state: 0 while a box or file operation runs.
    virtual void SetNotifyState(int nState) = 0;
    // The help topic of the next box ("MSGBOX") or of the window ("DIALOG").
    virtual void SetHelpInfoId(LPCWSTR pszTopic, LPCWSTR pszKind) = 0;

    // Document commands.
    virtual void OpenPreview() = 0;
    virtual void OpenPreviewByThumb(int nIndex) = 0;
    virtual void OnDeleteFile() = 0;
    virtual void OnEditSelectAll() = 0;
    virtual void OnEditUndo() = 0;
    virtual void OnRenameFile() = 0;
    virtual void OnRefreshWindow() = 0;
    // Renames the item's document: 0 renamed, 1 failed, 2 renamed but the
    // database not updated (taken back), 4 not found, 5 not accessible.
    virtual int RenameFile(CQorNeloImage* pImage, int nIndex, CString strNewName, CString strNewPath) = 0;
    // Records a rename for undo: 1 recorded, 0 not.
    virtual int SetFileRenameUndoInfo(CQorNeloImage* pImage, CString strNewName, CString strOldName) = 0;
    // Tells the preview that its document changed elsewhere.
    virtual void NotifyPreviewFileChanged() = 0;
    // Drags the selected documents out; the notify state is already 0.
    virtual int StartDragServer(int nCode) = 0;
    // Ends the thumbnail view's name edit (accept 1 checks and renames).
    virtual void EndFileNameEdit(BOOL bAccept, int nItem) = 0;

    // Reads the document's row again and refreshes its list item (the preview
    // after a save).
    virtual void UpdateMainData(CString strPath, CString strName) { (void)strPath; (void)strName; }
    // The cell box of the thumbnail view in pixels (0 without one): the size
    // of the thumbnails the preview makes.
    virtual int GetThumbnailBox() { return 0; }

    // The scan button and its command (Alt+S in the views).
    virtual BOOL IsScanButtonEnabled() = 0;
    virtual void OnBnClickedBtnScan() = 0;
};
