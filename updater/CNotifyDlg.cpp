/*
 * Prepares a small notice dialog with the updater's icons and emphasis font, then moves it to the
 * work area's corner. Messages go to the updater's shared dialog handler before CDialog.
 */
#include "updater/CNotifyDlg.h"
#include "updater/UpdaterUi.h"
#include "updater/resource.h"

IMPLEMENT_DYNAMIC(CNotifyDlg, CDialog)

BEGIN_MESSAGE_MAP(CNotifyDlg, CDialog)
END_MESSAGE_MAP()

CNotifyDlg::CNotifyDlg() : CDialog(IDD_NOTIFY_DIALOG, nullptr)
{
}

// Destroying the window here lets its last messages still reach this class's WindowProc.
CNotifyDlg::~CNotifyDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CNotifyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdaterSetDialogIcons(m_hWnd);
    if (HFONT hEmphasis = UpdaterGetUiContext().hFontEmphasis)
        ::SendDlgItemMessageW(m_hWnd, IDC_NOTIFY_CONNECTING, WM_SETFONT, reinterpret_cast<WPARAM>(hEmphasis), TRUE);
    UpdaterMoveToWorkAreaCorner(m_hWnd);
    return TRUE;
}

LRESULT CNotifyDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (UpdaterDialogMessage(m_hWnd, message, wParam, lParam))
        return 0;
    return CDialog::WindowProc(message, wParam, lParam);
}
