/*
 * Shows the product name, version and notice on a page that takes its data from the application's
 * settings record. The version text is built by VersionPageText, and keys, OK and Cancel are
 * handed to the main dialog.
 */
#include "tools/setting/TabVersion.h"
#include "tools/setting/VtUSettingDlg.h"
#include "tools/setting/VtUSettingApp.h"
#include "tools/setting/resource.h"
#include "common/VtUCommon.h"
#include <cwchar>

CString VersionPageText(const CString& strApp, const CString& strVersion)
{
    CString strText = strApp + L"    ";
    int a = 0, b = 0, c = 0, d = 0;
    if (!strVersion.IsEmpty() && VtUIsVersionText(strVersion) &&
        swscanf(strVersion, L"%d.%d.%d.%d", &a, &b, &c, &d) == 4) {
        CString strNumber;
        strNumber.Format(L"V%d.%dL%d", a, b, c);
        strText += strNumber;
    }
    return strText;
}

CTabVersion::CTabVersion(CVtUSettingDlg* pMainDlg) : CDialog(IDD_TAB_VERSION), m_pMainDlg(pMainDlg)
{
}

BOOL CTabVersion::OnInitDialog()
{
    CDialog::OnInitDialog();
    CVtUSettingApp* pApp = VtUSettingApp();
    if (pApp && pApp->m_fontUI.m_hObject) VtUApplyFont(m_hWnd, pApp->m_fontUI);
    SETTINGINFO info = GetSettingInfo();
    HWND hVersion = ::GetDlgItem(m_hWnd, IDC_STATIC_VERSION);
    // Comes after the page-wide font so that this one stays on the label. The window does not own
    // the font; the application object does, and it outlives the page.
    if (pApp && pApp->m_fontEmphasis.m_hObject)
        ::SendMessageW(hVersion, WM_SETFONT, reinterpret_cast<WPARAM>(pApp->m_fontEmphasis.m_hObject), TRUE);
    ::SetWindowTextW(hVersion, VersionPageText(info.strApp, info.strAppVersion));
    ::SetDlgItemTextW(m_hWnd, IDC_EDIT_NOTICE, info.strNotice);
    return FALSE;
}

BOOL CTabVersion::PreTranslateMessage(MSG* pMsg)
{
    if (m_pMainDlg->PreTranslateKeys(pMsg)) return TRUE;
    // Tab in either direction leaves the page from the notice box, to the tab strip with Shift and
    // to OK without.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB &&
        pMsg->hwnd == ::GetDlgItem(m_hWnd, IDC_EDIT_NOTICE)) {
        HWND hTarget = GetKeyState(VK_SHIFT) < 0 ? m_pMainDlg->m_tabCtrl.m_hWnd
                                                 : ::GetDlgItem(m_pMainDlg->m_hWnd, IDC_BUTTON_OK);
        m_pMainDlg->SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hTarget), TRUE);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CTabVersion::OnOK()
{
    m_pMainDlg->OnButtonOk();
}

void CTabVersion::OnCancel()
{
    m_pMainDlg->OnButtonCancel();
}
