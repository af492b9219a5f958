/*
 * An edit control that filters its own text on each change notification, so typed and pasted
 * characters from its forbidden set are both removed.
 */
#include "views/QorNeloTitleEdit.h"

const wchar_t kQorForbiddenNameChars[] = L"\\/:*?\"<>|";

IMPLEMENT_DYNAMIC(CQorNeloTitleEdit, CEdit)

BEGIN_MESSAGE_MAP(CQorNeloTitleEdit, CEdit)
    ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
    ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

BOOL QorDropForbiddenChars(CEdit* pEdit, const CString& strForbidden)
{
    if (!pEdit || !pEdit->m_hWnd || strForbidden.IsEmpty()) return FALSE;
    CString text;
    pEdit->GetWindowText(text);
    BOOL bChanged = FALSE;
    int nPos = -1;
    // One character per round, as each new text would notify again.
    while ((nPos = text.FindOneOf(strForbidden)) >= 0) {
        text.Delete(nPos, 1);
        pEdit->SetWindowText(text);
        // SetWindowText resets the caret, so put it where the character was: "a:b" becomes "ab"
        // with the caret at 1.
        pEdit->SetSel(nPos, nPos, TRUE);
        bChanged = TRUE;
    }
    if (bChanged) pEdit->SendMessage(EM_SCROLLCARET);
    return bChanged;
}

void CQorNeloTitleEdit::OnChange()
{
    // SetWindowText below re-enters here through EN_CHANGE before it returns.
    if (m_bInChange) return;
    m_bInChange = TRUE;
    QorDropForbiddenChars(this, m_strForbidden);
    m_bInChange = FALSE;
}

// Not calling the base keeps the edit's standard menu from opening.
void CQorNeloTitleEdit::OnContextMenu(CWnd*, CPoint)
{
}
