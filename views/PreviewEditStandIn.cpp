// The preview's edit commands and the save of edited pages, as far as the
// preview window needs them before the edit jobs are in the tree: nothing is
// edited, so nothing is saved; a changed document closes the preview.
#include "views/CDlgPreview.h"

#include "views/PreviewRes.h"

void CDlgPreview::OnBnClickedBtnLeft90()
{
    if (m_bFileChanged) SendMessage(WM_PRE_NOTIFY_CLOSE, 5, 1);
}

void CDlgPreview::OnBnClickedBtnRight90()
{
    if (m_bFileChanged) SendMessage(WM_PRE_NOTIFY_CLOSE, 5, 1);
}

void CDlgPreview::OnBnClickedBtnDelete()
{
    if (m_bFileChanged) SendMessage(WM_PRE_NOTIFY_CLOSE, 5, 1);
}

void CDlgPreview::OnEditUndo()
{
}

void CDlgPreview::SaveEditedPages(int*, BOOL* pbAnswered)
{
    *pbAnswered = TRUE;
    OnCloseWindow();
}

LRESULT CDlgPreview::OnNotifyClose(WPARAM wParam, LPARAM lParam)
{
    m_bIdle = TRUE;
    if (wParam == 5) {
        m_bNoQuestion = FALSE;
        SetHelpInfoId(L"nelo_win_msg_06_001", L"MSGBOX");
        if (ShowMessageBox(this, MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_FILE_CHANGED, nullptr, TRUE) == IDOK) {
            m_bNoQuestion = TRUE;
        }
        SetHelpInfoId(L"", L"DIALOG");
        m_szFileName[0] = L'\0';
    }
    if (lParam) {
        m_bNeedReload = TRUE;
        m_bNoQuestion = TRUE;
        OnCloseWindow();
        m_bNeedReload = TRUE;
    } else {
        m_bNeedReload = FALSE;
    }
    return 0;
}
