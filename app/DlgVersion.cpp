/*
 * Runs the version dialog, which closes through OnOK on a click of its button, on Escape, or on
 * Enter while that button has the focus.
 */
#include "app/DlgVersion.h"
#include "app/resource.h"

BEGIN_MESSAGE_MAP(CDlgVersion, CDlgBase)
    ON_BN_CLICKED(IDC_BTN_VERSION_OK, OnOK)
END_MESSAGE_MAP()

CDlgVersion::CDlgVersion() : CDlgBase(IDD_VERSION, nullptr)
{
    SetHelpInfoId(CString(L"nelo_win_version_information"), CString(L"DIALOG"));
}

BOOL CDlgVersion::OnInitDialog()
{
    CDlgBase::OnInitDialog();
    if (CWnd* pOk = GetDlgItem(IDC_BTN_VERSION_OK)) pOk->SetFocus();
    // FALSE because the focus was set here; TRUE would override it.
    return FALSE;
}

BOOL CDlgVersion::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN &&
        (pMsg->wParam == VK_ESCAPE ||
         (pMsg->wParam == VK_RETURN && ::GetDlgCtrlID(::GetFocus()) == IDC_BTN_VERSION_OK)))
        OnOK();
    return CDlgBase::PreTranslateMessage(pMsg);
}
