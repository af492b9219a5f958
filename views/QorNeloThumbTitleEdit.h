// The thumbnail view's name editor, a child of the view: Enter takes the
// name, Escape cancels, losing the focus takes it too.
#pragma once
#include "framework/CEdit.h"

class CQorNeloThumbTitleEdit : public CEdit {
    DECLARE_DYNAMIC(CQorNeloThumbTitleEdit)
public:
    BOOL PreTranslateMessage(MSG* pMsg) override;

    BOOL m_bEditing = FALSE;
    CString m_strForbidden;
    int m_nEditItem = -1;

protected:
    afx_msg void OnChange();
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCharMessage(WPARAM wParam, LPARAM lParam);
    BOOL m_bInChange = FALSE;
    DECLARE_MESSAGE_MAP()
};
