/*
 * Passes the end of a name edit to the main window's EndFileNameEdit: Enter and loss of focus with
 * TRUE and the item, Escape with FALSE and -1. Both paths run only while m_bEditing is set, which
 * the view clears before it checks the name or hides the editor, so one edit is not ended twice.
 */
#include "views/QorNeloThumbTitleEdit.h"
#include "views/QorNeloTitleEdit.h"
#include "views/QorNeloMainWnd.h"
#include "views/QorNeloListCtrl.h"

IMPLEMENT_DYNAMIC(CQorNeloThumbTitleEdit, CEdit)

BEGIN_MESSAGE_MAP(CQorNeloThumbTitleEdit, CEdit)
    ON_CONTROL_REFLECT(EN_CHANGE, OnChange)
    ON_WM_KILLFOCUS()
    ON_WM_CONTEXTMENU()
    ON_MESSAGE(WM_GETDLGCODE, OnGetDlgCode)
    ON_MESSAGE(WM_CHAR, OnCharMessage)
END_MESSAGE_MAP()

namespace {
IQorNeloMainWnd* MainOf(const CWnd* pEdit)
{
    return QorFindMainWnd(::GetParent(pEdit->m_hWnd));
}
}

BOOL CQorNeloThumbTitleEdit::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->hwnd == m_hWnd && pMsg->message == WM_KEYDOWN && m_bEditing &&
        (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
        if (IQorNeloMainWnd* pMain = MainOf(this)) {
            if (pMsg->wParam == VK_RETURN)
                pMain->EndFileNameEdit(TRUE, m_nEditItem);
            else
                pMain->EndFileNameEdit(FALSE, -1);
        }
        return TRUE;
    }
    return CEdit::PreTranslateMessage(pMsg);
}

LRESULT CQorNeloThumbTitleEdit::OnGetDlgCode(WPARAM, LPARAM)
{
    // Enter and Escape are the editor's own, not the dialog's buttons.
    return Default() | DLGC_WANTALLKEYS;
}

LRESULT CQorNeloThumbTitleEdit::OnCharMessage(WPARAM wParam, LPARAM)
{
    // The character that follows the key is swallowed too; a single-line edit would beep at Enter.
    if (wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
    return Default();
}

void CQorNeloThumbTitleEdit::OnChange()
{
    if (m_bInChange) return;
    // Removing characters changes the text and raises EN_CHANGE again; the flag keeps that from
    // nesting.
    m_bInChange = TRUE;
    QorDropForbiddenChars(this, m_strForbidden);
    m_bInChange = FALSE;
}

void CQorNeloThumbTitleEdit::OnKillFocus(CWnd*)
{
    Default();
    if (!m_bEditing) return;
    if (IQorNeloMainWnd* pMain = MainOf(this)) pMain->EndFileNameEdit(TRUE, m_nEditItem);
}

void CQorNeloThumbTitleEdit::OnContextMenu(CWnd*, CPoint)
{
}
