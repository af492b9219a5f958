// The list view's in-place name editor: attached to the list's label-edit
// control during a rename; drops forbidden characters as they are typed or
// pasted and has no context menu.
#pragma once
#include "framework/CEdit.h"

// The nine characters a document name may not hold.
extern const wchar_t kQorForbiddenNameChars[];

// Removes forbidden characters from the editor's text, leaving the caret where
// the last one was. Returns TRUE when the text changed.
BOOL QorDropForbiddenChars(CEdit* pEdit, const CString& strForbidden);

class CQorNeloTitleEdit : public CEdit {
    DECLARE_DYNAMIC(CQorNeloTitleEdit)
public:
    CString m_strForbidden;

protected:
    afx_msg void OnChange();
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    BOOL m_bInChange = FALSE;
    DECLARE_MESSAGE_MAP()
};
