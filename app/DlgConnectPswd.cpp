/*
 * Collects a scanner's connection password through two edit fields, one masked and one readable,
 * with one visible at a time. OnEnChangeEdt filters the text after each change and copies the
 * visible text to the other field, so the check box only has to swap which one is visible. OK
 * moves the text into m_strPswd, which outlives the window for the caller. The fields are
 * overwritten when the window is destroyed and the member in the destructor, or all three earlier
 * through WipePassword.
 */
#include "app/DlgConnectPswd.h"
#include "app/QorNeloApp.h"
#include "app/SecretText.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include <commctrl.h>
#include <imm.h>

#define LOG_SOURCE L".\\DlgConnectPswd"

IMPLEMENT_DYNAMIC(CDlgConnectPswd, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgConnectPswd, CDlgBase)
    ON_BN_CLICKED(IDC_BTN_CONNECT_PSWD_OK, OnBnClickedBtnConnectPswdOk)
    ON_BN_CLICKED(IDC_BTN_CONNECT_PSWD_CANCEL, OnBnClickedBtnConnectPswdCancel)
    ON_BN_CLICKED(IDC_BTN_CONNECT_PSWD_HELP, OnBnClickedBtnConnectPswdHelp)
    ON_CONTROL(EN_CHANGE, IDC_EDT_PSWD, OnEnChangeEdt)
    ON_CONTROL(EN_CHANGE, IDC_EDT_PSWD_TEXT, OnEnChangeEdt)
    ON_BN_CLICKED(IDC_CHK_SHOW_PSWD, OnBnClickedChkShowPswd)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFFFFFF, OnToolTipNeedText)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
// Keeps the characters a password may hold, at most the password's length.
// TRUE when something was dropped.
BOOL FilterPassword(CString& str)
{
    CString strKept;
    BOOL bDropped = FALSE;
    for (int i = 0; i < str.GetLength(); ++i) {
        wchar_t ch = str[i];
        // The limit counts kept characters, not positions: of 18 allowed characters the first 16
        // stay, 2 are dropped and the result is TRUE.
        if (IsPasswordChar(ch) && strKept.GetLength() < CDlgConnectPswd::kMaxPswdLength)
            strKept += ch;
        else
            bDropped = TRUE;
    }
    // Without a drop the string is already right and stays untouched.
    if (bDropped) {
        WipeString(str);
        str = strKept;
    }
    WipeString(strKept);
    return bDropped;
}
}

CDlgConnectPswd::CDlgConnectPswd(CWnd* pParent) : CDlgBase(IDD_CONNECT_PSWD, pParent), m_bShowPswd(FALSE)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgConnectPswd::CDlgConnectPswd");
    SetHelpInfoId(L"nelo_win_scr_pass", L"DIALOG");
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgConnectPswd::CDlgConnectPswd");
}

CDlgConnectPswd::~CDlgConnectPswd()
{
    // The string stays filled after the dialog closes so that the caller can read it; this wipes
    // it at the latest when the object goes.
    WipeString(m_strPswd);
}

void CDlgConnectPswd::DoDataExchange(CDataExchange* pDX)
{
    CDlgBase::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EDT_PSWD, m_edtPswd);
    DDX_Control(pDX, IDC_EDT_PSWD_TEXT, m_edtPswdText);
    DDX_Text(pDX, IDC_STATIC_PSWD_SCANNER, m_strScanner);
    // Both fields share one string. On saving, the second transfer overwrites the first, which
    // changes nothing as long as OnEnChangeEdt keeps the two texts equal.
    DDX_Text(pDX, IDC_EDT_PSWD, m_strPswd);
    DDX_Text(pDX, IDC_EDT_PSWD_TEXT, m_strPswd);
}

BOOL CDlgConnectPswd::OnInitDialog()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgConnectPswd::OnInitDialog");
    CDlgBase::OnInitDialog();
    m_edtPswd.SetFocus();
    // This limit holds for the user's input but not for text set by a program, so FilterPassword
    // checks the length again.
    m_edtPswd.SetLimitText(kMaxPswdLength);
    m_edtPswdText.SetLimitText(kMaxPswdLength);
    // No input method composes in the shown field (the hidden one has none).
    ImmAssociateContext(m_edtPswdText.m_hWnd, nullptr);
    ShowFields();
    ShownField().SetFocus();

    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_BTN_CONNECT_PSWD_OK), FALSE);
    m_hToolTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                   AfxGetInstanceHandle(), nullptr);
    if (m_hToolTip) {
        TOOLINFOW ti = {};
        ti.cbSize = sizeof ti;
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.hwnd = m_hWnd;
        // The tool is identified by its window handle, not by a number, so OnToolTipNeedText has
        // to turn the handle back into a control ID.
        ti.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(m_hWnd, IDC_STATIC_PSWD_SCANNER));
        ti.lpszText = LPSTR_TEXTCALLBACKW;
        ::SendMessageW(m_hToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        ::SendMessageW(m_hToolTip, TTM_ACTIVATE, TRUE, 0);
    }

    CQorNeloApp* pApp = QorNeloApp();
    CString strMessage;
    // The text for a changed password needs an app object with m_bStoredPswdTried set; in the
    // other cases the text for a new scanner is shown.
    strMessage.LoadString(pApp && pApp->m_bStoredPswdTried ? IDS_MSG_PSWD_CHANGED : IDS_MSG_PSWD_NEW_SCANNER);
    ::SetDlgItemTextW(m_hWnd, IDC_STATIC_PSWD_MESSAGE, strMessage);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgConnectPswd::OnInitDialog");
    // FALSE makes the dialog manager keep the focus set above; TRUE would let it choose the
    // control.
    return FALSE;
}

void CDlgConnectPswd::ShowFields()
{
    ShownField().ShowWindow(SW_SHOW);
    HiddenField().ShowWindow(SW_HIDE);
}

// SetWindowText sends EN_CHANGE before it returns, so the flag has to be up around it. The caret
// is put at the end because setting the text moves it to the front.
void CDlgConnectPswd::SetFieldText(CEdit& field, const CString& str)
{
    m_bSettingText = TRUE;
    field.SetWindowText(str);
    field.SetSel(str.GetLength(), str.GetLength());
    m_bSettingText = FALSE;
}

void CDlgConnectPswd::OnEnChangeEdt()
{
    if (m_bSettingText) return;
    CString strHidden, strShown;
    m_edtPswd.GetWindowText(strHidden);
    m_edtPswdText.GetWindowText(strShown);
    // Text that came in other than by typing (set, pasted, composed) keeps
    // only the characters a password may hold.
    if (FilterPassword(strHidden)) SetFieldText(m_edtPswd, strHidden);
    if (FilterPassword(strShown)) SetFieldText(m_edtPswdText, strShown);
    // The visible field decides. This is a reference to one of the two local strings, so they may
    // be wiped only after its last use below.
    const CString& strText = m_bShowPswd ? strShown : strHidden;
    // When "abc" grows to "abcd" in the visible field, the other still holds "abc" and is set to
    // "abcd"; equal texts are left alone.
    if (strHidden != strShown) SetFieldText(HiddenField(), strText);
    CWnd* pConnect = GetDlgItem(IDC_BTN_CONNECT_PSWD_OK);
    pConnect->EnableWindow(!strText.IsEmpty());
    pConnect->Invalidate();
    WipeString(strHidden);
    WipeString(strShown);
}

void CDlgConnectPswd::OnBnClickedChkShowPswd()
{
    m_bShowPswd = !m_bShowPswd;
    ShowFields();
}

void CDlgConnectPswd::OnBnClickedBtnConnectPswdOk()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgConnectPswd::OnBnClickedBtnConnectPswdOk");
    // The text has to be fetched now, since OnDestroy blanks both fields.
    UpdateData(TRUE);
    EndDialog(IDOK);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgConnectPswd::OnBnClickedBtnConnectPswdOk");
}

void CDlgConnectPswd::OnBnClickedBtnConnectPswdCancel()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgConnectPswd::OnBnClickedBtnConnectPswdCancel");
    EndDialog(IDCANCEL);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgConnectPswd::OnBnClickedBtnConnectPswdCancel");
}

void CDlgConnectPswd::OnBnClickedBtnConnectPswdHelp()
{
    ShowHelp();
}

BOOL CDlgConnectPswd::OnToolTipNeedText(UINT, NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* pTTT = reinterpret_cast<NMTTDISPINFOW*>(pNMHDR);
    UINT_PTR nID = pNMHDR->idFrom;
    // With TTF_IDISHWND, idFrom holds a window handle. If no control ID can be found for it, the
    // result is 0 and the request is left unhandled.
    if (pTTT->uFlags & TTF_IDISHWND) nID = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(nID)));
    if (nID == 0) return FALSE;
    if (nID == IDC_STATIC_PSWD_SCANNER) {
        // The tooltip uses the pointer after this handler has returned, so the buffer is a member
        // and not a local array. It takes 259 characters and the terminator; longer text is cut.
        m_szToolTipText[0] = 0;
        ::GetDlgItemTextW(m_hWnd, IDC_STATIC_PSWD_SCANNER, m_szToolTipText, 260);
        pTTT->lpszText = m_szToolTipText;
    }
    *pResult = 0;
    return TRUE;
}

void CDlgConnectPswd::ClearField(CEdit& field)
{
    // WipePassword may be called while the dialog has no window; then there is no field text to
    // clear.
    if (!field.m_hWnd) return;
    // Overwritten in place first, then emptied.
    int n = field.GetWindowTextLength();
    // A password of 5 characters is first replaced by 5 asterisks. Both steps go through
    // SetFieldText, so OnEnChangeEdt does not react to them.
    if (n > 0) SetFieldText(field, CString(L'*', n));
    SetFieldText(field, CString());
}

void CDlgConnectPswd::WipePassword()
{
    WipeString(m_strPswd);
    ClearField(m_edtPswd);
    ClearField(m_edtPswdText);
}

void CDlgConnectPswd::OnDestroy()
{
    // The fields still exist here: no password stays in them.
    ClearField(m_edtPswd);
    ClearField(m_edtPswdText);
    // The tooltip is owned by the dialog window and is destroyed with it, so only the handle is
    // dropped.
    m_hToolTip = nullptr;
    Default();
}

BOOL CDlgConnectPswd::PreTranslateMessage(MSG* pMsg)
{
    // The first handle is the masked field in either mode, the second the field now visible; with
    // the check box off both are the same window.
    const HWND hHidden = m_edtPswd.m_hWnd, hShown = ShownField().m_hWnd;
    if (pMsg->message == WM_RBUTTONDOWN) return TRUE;
    if (pMsg->message == WM_KEYDOWN && GetKeyState(VK_CONTROL) < 0 && GetKeyState('V') < 0) return TRUE;
    // A key-down taken here is not translated, so no space character reaches the visible field.
    // With the focus on the check box or a button the space bar still works.
    if (pMsg->message == WM_KEYDOWN && GetKeyState(VK_SPACE) < 0 && ::GetFocus() == hShown) return TRUE;
    // Typed and composed characters outside printable ASCII never reach the fields.
    if ((pMsg->message == WM_CHAR || pMsg->message == WM_IME_CHAR) &&
        (pMsg->hwnd == hHidden || pMsg->hwnd == m_edtPswdText.m_hWnd) && pMsg->wParam >= 0x7F)
        return TRUE;
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        OnBnClickedBtnConnectPswdCancel();
        return TRUE;
    }
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        HWND hFocus = ::GetFocus();
        // Enter in the visible field counts as OK only when there is text; the masked field can be
        // asked in either mode because both texts match. With an empty password, or with the focus
        // on the check box, Enter goes on to the base class.
        if (hFocus == ::GetDlgItem(m_hWnd, IDC_BTN_CONNECT_PSWD_OK) ||
            (hFocus == hShown && ::GetWindowTextLengthW(hHidden) > 0)) {
            OnBnClickedBtnConnectPswdOk();
            return TRUE;
        }
        if (hFocus == ::GetDlgItem(m_hWnd, IDC_BTN_CONNECT_PSWD_CANCEL)) {
            OnBnClickedBtnConnectPswdCancel();
            return TRUE;
        }
        if (hFocus == ::GetDlgItem(m_hWnd, IDC_BTN_CONNECT_PSWD_HELP)) {
            ShowHelp();
            return TRUE;
        }
    }
    return CDlgBase::PreTranslateMessage(pMsg);
}
