/*
 * Shows the page with the update check's on/off box, day, hour and last-check time. OnInitDialog
 * fills the two lists first and then selects the stored values by index, so the order of the
 * entries is part of the settings format. Nothing is saved here: OK and Cancel are passed to the
 * main dialog, which reads the controls itself.
 */
#include "tools/setting/TabSetting.h"
#include "tools/setting/VtUSettingDlg.h"
#include "tools/setting/VtUSettingApp.h"
#include "tools/setting/resource.h"
#include "common/VtUCommon.h"
#include "framework/CodePage.h"
#include <cstring>

BEGIN_MESSAGE_MAP(CTabSetting, CDialog)
    ON_BN_CLICKED(IDC_CHECK_VALID, OnButtonValid)
    ON_BN_CLICKED(IDC_BUTTON_UPDATE, OnButtonUpdate)
END_MESSAGE_MAP()

CTabSetting::CTabSetting(CVtUSettingDlg* pMainDlg) : CDialog(IDD_TAB_SETTING), m_pMainDlg(pMainDlg)
{
}

// Walks the packed list data stored under the same id as the dialog template. A two-byte text such
// as "0" with its terminator takes 8 + 2 = 10 bytes, and a zero control id ends the list.
void CTabSetting::LoadInitialLists()
{
    HINSTANCE hRes = AfxGetResourceHandle();
    HRSRC hInfo = FindResourceW(hRes, MAKEINTRESOURCEW(IDD_TAB_SETTING), MAKEINTRESOURCEW(RT_DLGINIT_DATA));
    HGLOBAL hData = hInfo ? LoadResource(hRes, hInfo) : nullptr;
    const BYTE* p = hData ? static_cast<const BYTE*>(LockResource(hData)) : nullptr;
    if (!p) return;
    const BYTE* pEnd = p + SizeofResource(hRes, hInfo);
    // Entries: control id, message, length of the text, the text with its terminator.
    while (pEnd - p >= 8) {
        WORD wId, wMsg;
        DWORD cb;
        // The fields are copied out with memcpy because an entry after an odd-length text starts
        // at an unaligned address.
        memcpy(&wId, p, 2);
        if (wId == 0) break;
        memcpy(&wMsg, p + 2, 2);
        memcpy(&cb, p + 4, 4);
        p += 8;
        // A length beyond the remaining bytes ends the walk, so p never passes pEnd.
        if (cb > static_cast<DWORD>(pEnd - p)) break;
        if (wMsg == 0x0403 && cb > 0) {   // CB_ADDSTRING in its 16-bit form
            // strnlen bounds the text by cb even when the terminator is absent.
            std::string text(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), cb));
            std::wstring wide = QorAnsiToWide(text.c_str());
            ::SendDlgItemMessageW(m_hWnd, wId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        }
        p += cb;
    }
}

void CTabSetting::InitWeekCombo()
{
    m_comboWeek.ResetContent();
    // The string ids must be consecutive, since the position in the list is the stored code: 0
    // every day, 1 Sunday, up to 7 Saturday. A sorted list would break this.
    for (UINT nId = IDS_WEEK_EVERYDAY; nId <= IDS_WEEK_SATURDAY; ++nId) {
        wchar_t szText[1024] = {};
        VtULoadString(VTU_STRINGS_SETTING, szText, 1024, nId);
        m_comboWeek.AddString(szText);
    }
}

BOOL CTabSetting::OnInitDialog()
{
    CDialog::OnInitDialog();
    CVtUSettingApp* pApp = VtUSettingApp();
    if (pApp && pApp->m_fontUI.m_hObject) VtUApplyFont(m_hWnd, pApp->m_fontUI);
    m_comboWeek.SubclassDlgItem(IDC_COMBO_WEEK, this);
    m_comboTime.SubclassDlgItem(IDC_COMBO_TIME, this);
    LoadInitialLists();
    SETTINGINFO info = GetSettingInfo();
    ::CheckDlgButton(m_hWnd, IDC_CHECK_VALID, info.nValid ? BST_CHECKED : BST_UNCHECKED);
    InitWeekCombo();
    m_comboWeek.SetCurSel(info.nCheckWeek);
    m_comboTime.SetCurSel(info.nCheckTime);
    ::SetDlgItemTextW(m_hWnd, IDC_STATIC_LASTCHECK, info.strLastCheck);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_CHECK_VALID));
    return FALSE;
}

BOOL CTabSetting::PreTranslateMessage(MSG* pMsg)
{
    if (m_pMainDlg->PreTranslateKeys(pMsg)) return TRUE;
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB) {
        bool bShift = GetKeyState(VK_SHIFT) < 0;
        HWND hTarget = nullptr;
        // Only the two ends of the page are handled: Shift+Tab on the check box goes to the tab
        // strip, Tab on the update button goes to the main dialog's OK. Moves between them stay
        // with the base class.
        if (bShift && pMsg->hwnd == ::GetDlgItem(m_hWnd, IDC_CHECK_VALID)) hTarget = m_pMainDlg->m_tabCtrl.m_hWnd;
        else if (!bShift && pMsg->hwnd == ::GetDlgItem(m_hWnd, IDC_BUTTON_UPDATE))
            hTarget = ::GetDlgItem(m_pMainDlg->m_hWnd, IDC_BUTTON_OK);
        if (hTarget) {
            // TRUE in lParam says that wParam is a window handle and not a direction.
            m_pMainDlg->SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hTarget), TRUE);
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

// Reads the box instead of toggling a state, so the main dialog can also call it once at start to
// bring the controls in line.
void CTabSetting::OnButtonValid()
{
    BOOL bOn = ::IsDlgButtonChecked(m_hWnd, IDC_CHECK_VALID) == BST_CHECKED;
    for (int nId : { IDC_COMBO_WEEK, IDC_COMBO_TIME, IDC_STATIC_WEEK, IDC_STATIC_TIME })
        ::EnableWindow(::GetDlgItem(m_hWnd, nId), bOn);
}

void CTabSetting::OnButtonUpdate()
{
    CVtUSettingApp* pApp = VtUSettingApp();
    // The settings window stays open.
    if (pApp && !pApp->StartExeModule(GetOwnFolder(), L"VeltranoUpdater.exe", L" -VtUSetting"))
        SettingMessageBox(m_pMainDlg->m_hWnd, IDS_MSG_INTERNAL_ERROR, MB_OK | MB_ICONSTOP, 0);
}

// Enter on the page must act on the whole window; the base version would end just this page.
void CTabSetting::OnOK()
{
    m_pMainDlg->OnButtonOk();
}

void CTabSetting::OnCancel()
{
    m_pMainDlg->OnButtonCancel();
}
