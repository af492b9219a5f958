/*
 * Reads an IPv4 address from the address control, checks it, and closes when the check passes or
 * the user cancels. The text goes into m_strIpAddress for the caller, while the check works on the
 * packed number from the same control. Key presses reach PreTranslateMessage first, which calls
 * the same handlers as the buttons, so mouse and keyboard take one path.
 */
#include "app/DlgConnectIp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include <imm.h>

#define LOG_SOURCE L".\\DlgConnectIp"

IMPLEMENT_DYNAMIC(CDlgConnectIp, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgConnectIp, CDlgBase)
    ON_BN_CLICKED(IDC_BTN_CONNECT_IP_OK, OnBnClickedBtnConnectIpOk)
    ON_BN_CLICKED(IDC_BTN_CONNECT_IP_CANCEL, OnBnClickedBtnConnectIpCancel)
    ON_BN_CLICKED(IDC_BTN_CONNECT_IP_HELP, OnBnClickedBtnConnectIpHelp)
END_MESSAGE_MAP()

CDlgConnectIp::CDlgConnectIp(CWnd* pParent) : CDlgBase(IDD_CONNECT_IP, pParent)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgConnectIp::CDlgConnectIp");
    SetHelpInfoId(L"nelo_win_scr_ip", L"DIALOG");
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgConnectIp::CDlgConnectIp");
}

CDlgConnectIp::~CDlgConnectIp() = default;

void CDlgConnectIp::DoDataExchange(CDataExchange* pDX)
{
    CDlgBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_IPADDRESS, m_ctlIpAddress);
}

BOOL CDlgConnectIp::OnInitDialog()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgConnectIp::OnInitDialog");
    CDlgBase::OnInitDialog();
    // The control is bound to its window by DoDataExchange during the base call above, so it
    // cannot be cleared earlier.
    m_ctlIpAddress.ClearAddress();
    ImmDisableIME(0);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgConnectIp::OnInitDialog");
    return TRUE;
}

BOOL CDlgConnectIp::IsValidAddress(DWORD dwAddress)
{
    DWORD dwFirst = (dwAddress >> 24) & 0xFF;
    DWORD dwLast = dwAddress & 0xFF;
    return dwFirst >= 1 && dwFirst <= 223 && dwLast != 0;
}

void CDlgConnectIp::OnBnClickedBtnConnectIpOk()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgConnectIp::OnBnClickedBtnConnectIpOk");
    // Stored before the check, so a refused address stays here until the next try.
    m_ctlIpAddress.GetWindowText(m_strIpAddress);
    DWORD dwAddress = 0;
    m_ctlIpAddress.GetAddress(dwAddress);
    if (IsValidAddress(dwAddress)) {
        CDialog::OnOK();
        CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgConnectIp::OnBnClickedBtnConnectIpOk");
        return;
    }
    SetHelpInfoId(L"nelo_win_msg_11_005", L"MSGBOX");
    // Nothing ends the dialog on this path, so the user can correct the address and press OK
    // again.
    CmnMessageBox(m_hWnd, MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_INVALID_IPADDRESS, L"", TRUE);
    SetHelpInfoId(L"", L"DIALOG");
    CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"ERROR:CDlgConnectIp::OnBnClickedBtnConnectIpOk IPAddress error");
}

void CDlgConnectIp::OnBnClickedBtnConnectIpCancel()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgConnectIp::OnBnClickedBtnConnectIpCancel");
    CDialog::OnCancel();
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgConnectIp::OnBnClickedBtnConnectIpCancel");
}

void CDlgConnectIp::OnBnClickedBtnConnectIpHelp()
{
    ShowHelp();
}

BOOL CDlgConnectIp::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_RBUTTONDOWN) return TRUE;
    // Key states are tested, not the message's own key, so every key-down is dropped while Ctrl
    // and V are both held.
    if (pMsg->message == WM_KEYDOWN && GetKeyState(VK_CONTROL) < 0 && GetKeyState('V') < 0) return TRUE;
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        OnBnClickedBtnConnectIpCancel();
        return TRUE;
    }
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        // While an address is typed, the focus is on an inner edit field of the address control,
        // not on the control itself, so that case falls to the last branch.
        HWND hFocus = ::GetFocus();
        if (hFocus == ::GetDlgItem(m_hWnd, IDC_BTN_CONNECT_IP_CANCEL))
            OnBnClickedBtnConnectIpCancel();
        else if (hFocus == ::GetDlgItem(m_hWnd, IDC_BTN_CONNECT_IP_HELP))
            ShowHelp();
        else
            OnBnClickedBtnConnectIpOk();
        return TRUE;
    }
    if (pMsg->message == WM_SYSKEYDOWN && pMsg->wParam == 'I' && GetKeyState(VK_MENU) < 0) {
        m_ctlIpAddress.SetFocus();
        return TRUE;
    }
    return CDlgBase::PreTranslateMessage(pMsg);
}
