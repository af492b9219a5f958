// The check of a new document name typed into either view's name editor,
// and the rename that follows it.
#pragma once
#include <windows.h>
#include "framework/CString.h"

struct CQorNeloImage;
class IQorNeloMainWnd;

enum QorRenameView {
    QOR_RENAME_LIST = 0,   // the list view
    QOR_RENAME_THUMB = 1,  // the thumbnail view
};

enum QorRenameOutcome {
    QOR_RENAME_TAKEN = 0,      // renamed
    QOR_RENAME_UNCHANGED,      // same name (also one differing only in case), nothing done
    QOR_RENAME_KEPT,           // the rename was taken back (database not updated); box shown
    QOR_RENAME_REJECTED,       // refused with a box
    QOR_RENAME_EMPTY,          // refused without a box
    QOR_RENAME_RESERVED,       // refused as a reserved device name
};

struct QorRenameRequest {
    QorRenameView nView = QOR_RENAME_LIST;
    HWND hOwner = nullptr;              // owner of the boxes
    IQorNeloMainWnd* pMain = nullptr;
    CQorNeloImage* pImage = nullptr;
    int nItem = -1;
    CString strTyped;                   // the editor's text
    const wchar_t* pszLogClass = L"CQorNeloListCtrl";
};

// Steps of the check that look only at the name: forbidden characters (9065),
// characters without a form in the system code page (9160), empty, leading
// period (9066). On success *pstrChecked holds the name as the round trip and
// trimming left it. A box, when one is due, is shown with the notify state 0.
BOOL QorCheckNewName(const QorRenameRequest& req, const CString& strName, CString* pstrChecked, QorRenameOutcome* pOutcome);

// The whole check and the rename. Returns 1 when the name was taken, left
// unchanged or taken back, 0 when it was refused. The notify state is 1 at
// every exit and 0 only while a box of the check is shown.
int QorRunRenameCheck(const QorRenameRequest& req, QorRenameOutcome* pOutcome);
