#include "updater/VeltranoUpdaterDlg.h"
#include "common/VtUCommon.h"
#include "updater/UpdaterUi.h"
#include "updater/resource.h"

IMPLEMENT_DYNAMIC(CVeltranoUpdaterDlg, CDialog)

BEGIN_MESSAGE_MAP(CVeltranoUpdaterDlg, CDialog)
    ON_MESSAGE(WM_UPDATER_END, OnEndUpdater)
    ON_MESSAGE(WM_UPDATER_RAISE, OnRaise)
END_MESSAGE_MAP()

CVeltranoUpdaterDlg::CVeltranoUpdaterDlg(CUpdateInfoArray& arrNeedUpdate, CUpdateInfoArray& arrOnlineUpdate,
                                         const CString& strCmdLine)
    : CDialog(IDD_VELTRANOUPDATER_DIALOG, nullptr), m_arrNeedUpdate(arrNeedUpdate),
      m_arrOnlineUpdate(arrOnlineUpdate), m_strCmdLine(strCmdLine)
{
}

CVeltranoUpdaterDlg::~CVeltranoUpdaterDlg() = default;

BOOL CVeltranoUpdaterDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdaterSetDialogIcons(m_hWnd);
    UpdaterApplyFont(m_hWnd, UpdaterGetUiContext().hFontUI);
    CString text;
    text.Format(L"%d", static_cast<int>(m_arrNeedUpdate.GetSize()));
    ::SetDlgItemTextW(m_hWnd, IDC_MAIN_PLACEHOLDER, text);
    return TRUE;
}

LRESULT CVeltranoUpdaterDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CDialog::WindowProc(message, wParam, lParam);
}

LRESULT CVeltranoUpdaterDlg::OnEndUpdater(WPARAM wParam, LPARAM)
{
    if (wParam == 1)
        m_bHandOverRequested = TRUE;
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CVeltranoUpdaterDlg::OnRaise(WPARAM, LPARAM lParam)
{
    HWND hTarget = reinterpret_cast<HWND>(lParam);
    if (hTarget && IsWindow(hTarget))
        VtUBringToFront(hTarget);
    else if (UpdaterGetUiContext().pfnSetForegroundEx)
        UpdaterGetUiContext().pfnSetForegroundEx(m_hWnd);
    return 0;
}

void CVeltranoUpdaterDlg::OnCancel()
{
    EndDialog(IDCANCEL);
}
