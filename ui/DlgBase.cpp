/*
 * Gives derived dialogs a common font, a themed background, help on F1, a filter for closing keys,
 * and reactions to suspend and session changes. OnInitDialog sets up the look and then registers
 * for session notifications, which come back through the message map. Suspend and console
 * disconnect both end in Disconnect, which runs one process-wide action set through
 * DlgBaseSetDisconnectAction. Help has two sources: the code of an ownerless box on screen goes
 * first, then the topic stored by SetHelpInfoId.
 */
#include "ui/DlgBase.h"
#include "ui/UiResource.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\DlgBase"

int g_nHelpMsgCode = 0;

IMPLEMENT_DYNAMIC(CDlgBase, CDialog)

BEGIN_MESSAGE_MAP(CDlgBase, CDialog)
    ON_WM_HELPINFO()
    ON_WM_QUERYENDSESSION()
    ON_MESSAGE(WM_WTSSESSION_CHANGE, OnSessionChange)
    ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)
END_MESSAGE_MAP()

namespace {
// Topics of the ownerless boxes, by g_nHelpMsgCode.
struct HelpCodeTopic { int nCode; const wchar_t* pszTopic; };
// Codes without an entry, such as 0, 5, 7, 9 and 16, make OnHelpInfo fall back to the dialog's own
// topic. Keep the codes unique: the lookup does not stop at a match, so a later duplicate would
// win.
const HelpCodeTopic kHelpCodeTopics[] = {
    { 1, L"nelo_win_msg_05_004" },  { 2, L"nelo_win_msg_11_009" },  { 3, L"nelo_win_msg_11_001" },
    { 4, L"nelo_win_msg_11_008" },  { 6, L"nelo_win_msg_02_008" },  { 8, L"nelo_win_msg_02_007" },
    { 10, L"nelo_win_msg_05_003" }, { 11, L"nelo_win_msg_05_002" }, { 12, L"nelo_win_msg_03_006" },
    { 13, L"nelo_win_msg_02_009" }, { 14, L"msg_vt_battery_quantity" }, { 15, L"msg_vt_not_used" },
    { 17, L"msg_vt_battery_unusual" },
};

// Languages whose user interface gets the 8-point font on older Windows.
bool IsSmallFontLanguage(LANGID lang)
{
    // These are full language ids, sublanguage included: 1033 is US English, while UK English
    // (2057) is not matched and keeps the 9-point size.
    switch (lang) {
    case 1031: case 1033: case 1036: case 1040: case 1046: case 1049: case 3082:
        return true;
    default:
        return false;
    }
}
}

CDlgBase::CDlgBase(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent)
{
}

CDlgBase::~CDlgBase()
{
    m_font.DeleteObject();
}

// The kind is replaced even when the topic is empty, so an empty id switches back to the topic
// stored earlier for that kind. With a kind other than the two known ones no topic is stored, and
// ShowHelp then opens nothing.
void CDlgBase::SetHelpInfoId(CString strId, CString strKind)
{
    m_strHelpKind = strKind;
    if (!strId.IsEmpty()) {
        if (strKind == L"DIALOG")
            m_strHelpDialogId = strId;
        else if (strKind == L"MSGBOX")
            m_strHelpMsgBoxId = strId;
    }
    // The common library's boxes carry the topic in force.
    if (m_strHelpKind == L"DIALOG")
        CmnSetHelpTopic(m_strHelpDialogId, m_strHelpKind);
    else if (m_strHelpKind == L"MSGBOX")
        CmnSetHelpTopic(m_strHelpMsgBoxId, m_strHelpKind);
}

void CDlgBase::ShowHelp()
{
    if (m_strHelpKind == L"DIALOG")
        CmnVTHtmlHelp(m_strHelpDialogId, 0, 0);
    else if (m_strHelpKind == L"MSGBOX")
        CmnVTHtmlHelp(m_strHelpMsgBoxId, 0, 1);
}

BOOL CDlgBase::OnHelpInfo(HELPINFO*)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgBase::OnHelpInfo");
    const wchar_t* pszTopic = nullptr;
    // An ownerless box cannot answer F1 through an owner of its own, so its code is looked up here
    // before the dialog's topic. Code 14, for example, opens msg_vt_battery_quantity.
    for (const HelpCodeTopic& t : kHelpCodeTopics)
        if (t.nCode == g_nHelpMsgCode) pszTopic = t.pszTopic;
    if (pszTopic)
        CmnVTHtmlHelp(pszTopic, 0, 1);
    else
        ShowHelp();
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgBase::OnHelpInfo");
    return TRUE;
}

BOOL CDlgBase::OnInitDialog()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgBase::OnInitDialog()");
    CDialog::OnInitDialog();

    int nWinVer = 0;
    CmnGetWinVer(&nWinVer);
    LANGID lang = CmnGetLanguageID();
    CString strFace;
    int nPointSize;
    // Sizes are in tenths of a point, as CreatePointFont expects: 90 is 9 points and 80 is 8
    // points.
    if (nWinVer >= 8) {
        strFace.LoadString(IDS_UI_FONT_NEW);
        nPointSize = 90;
    } else {
        strFace.LoadString(IDS_UI_FONT_OLD);
        nPointSize = IsSmallFontLanguage(lang) ? 80 : 90;
    }
    // The temporary font turns the point size into a device height; its description is then reused
    // with the weight pinned to normal.
    CFont fontPoint;
    fontPoint.CreatePointFont(nPointSize, strFace);
    LOGFONTW lf = {};
    fontPoint.GetLogFont(&lf);
    lf.lfWeight = FW_NORMAL;
    // The old handle has to go first, because the same CFont object takes the new one.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    fontPoint.DeleteObject();

    // This walks the direct children that exist now; controls created later keep their own font.
    // WM_SETFONT does not hand over ownership, so m_font must live as long as the controls use it.
    for (HWND hChild = ::GetWindow(m_hWnd, GW_CHILD); hChild; hChild = ::GetWindow(hChild, GW_HWNDNEXT))
        ::SendMessageW(hChild, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.m_hObject), TRUE);

    HMODULE hTheme = LoadLibraryW(L"UxTheme.dll");
    if (!hTheme) return TRUE;
    typedef HRESULT(WINAPI * PFN_ENABLETHEMEDIALOGTEXTURE)(HWND, DWORD);
    auto pfnTexture = reinterpret_cast<PFN_ENABLETHEMEDIALOGTEXTURE>(
        reinterpret_cast<void*>(GetProcAddress(hTheme, "EnableThemeDialogTexture")));
    if (pfnTexture) pfnTexture(m_hWnd, 6);   // ETDT_ENABLE | ETDT_USETABTEXTURE
    FreeLibrary(hTheme);

    RegSessionNtf();
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgBase::OnInitDialog()");
    return FALSE;
}

// Both entry points must be found before the window is registered; if either is absent the dialog
// works on without session messages and the reason is logged.
void CDlgBase::RegSessionNtf()
{
    m_hLibWtsApi32 = LoadLibraryW(L"WtsApi32");
    if (!m_hLibWtsApi32) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()),
                         L"End  :CDlgBase::RegSessionNtf m_hLibWtsApi32 == NULL");
    } else {
        m_pfnRegSessionNtf = reinterpret_cast<PFN_REGSESSIONNTF>(
            reinterpret_cast<void*>(GetProcAddress(m_hLibWtsApi32, "WTSRegisterSessionNotification")));
        if (!m_pfnRegSessionNtf) {
            // The error code is saved first, since FreeLibrary may overwrite it before it is
            // logged.
            DWORD err = GetLastError();
            FreeLibrary(m_hLibWtsApi32);
            m_hLibWtsApi32 = nullptr;
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(err),
                             L"End  :CDlgBase::RegSessionNtf GetProcAddress WTSRegisterSessionNotification Failed");
        } else {
            m_pfnUnRegSessionNtf = reinterpret_cast<PFN_UNREGSESSIONNTF>(
                reinterpret_cast<void*>(GetProcAddress(m_hLibWtsApi32, "WTSUnRegisterSessionNotification")));
            if (!m_pfnUnRegSessionNtf) {
                DWORD err = GetLastError();
                FreeLibrary(m_hLibWtsApi32);
                m_hLibWtsApi32 = nullptr;
                CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(err),
                                 L"End  :CDlgBase::RegSessionNtf GetProcAddress WTSUnRegisterSessionNotification Failed");
            } else {
                m_pfnRegSessionNtf(m_hWnd, 0);   // NOTIFY_FOR_THIS_SESSION
            }
        }
    }
    // The failure branches have already released the library and cleared the handle, so this test
    // prevents a second release.
    if (m_hLibWtsApi32) {
        FreeLibrary(m_hLibWtsApi32);
        m_hLibWtsApi32 = nullptr;
    }
    // The entry points are not kept past the library's release.
    m_pfnRegSessionNtf = nullptr;
    m_pfnUnRegSessionNtf = nullptr;
}

BOOL CDlgBase::PreTranslateMessage(MSG* pMsg)
{
    // Dialogs close through their buttons only.
    if (pMsg->message == WM_SYSCOMMAND && GetKeyState(VK_MENU) < 0 && GetKeyState(VK_F4) < 0) return TRUE;
    // Swallowed before the base class sees them, because dialog handling would turn Enter into the
    // default button and Escape into Cancel. This holds whichever control has the focus.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    if (pMsg->message == WM_SYSKEYDOWN && pMsg->wParam == VK_F4) return TRUE;
    // A session change is handled by the message map alone, whether it was
    // posted or sent.
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgBase::OnQueryEndSession()
{
    CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"CDlgBase::OnQueryEndSession ログオフ");
    // TRUE agrees to the end of the session; a dialog on screen does not hold up a log-off.
    return TRUE;
}

// Locking the session is merely logged; a console disconnect also runs the program's action. Other
// change codes leave just the start and end lines in the log.
LRESULT CDlgBase::OnSessionChange(WPARAM wParam, LPARAM)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgBase::OnSessionChange");
    if (wParam == WTS_CONSOLE_DISCONNECT) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"CDlgBase::OnSessionChange WTS_CONSOLE_DISCONNECT");
        Disconnect();
    } else if (wParam == WTS_SESSION_LOCK) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"CDlgBase::OnSessionChange WTS_SESSION_LOCK");
    }
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgBase::OnSessionChange");
    return TRUE;
}

LRESULT CDlgBase::OnPowerBroadcast(WPARAM wParam, LPARAM)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgBase::OnPowerBroadcast");
    if (wParam == PBT_APMSUSPEND) {
        // The action runs inside the handler, so it has finished before the suspend message is
        // answered.
        Disconnect();
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"CDlgBase::OnSessionChange PBT_APMSUSPEND");
    }
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgBase::OnPowerBroadcast");
    return TRUE;
}

namespace {
// Shared by all dialogs of the process, not kept per object. A later call replaces the earlier
// action, and null turns it off.
PFN_DLGBASE_DISCONNECT g_pfnDisconnect = nullptr;
}

void DlgBaseSetDisconnectAction(PFN_DLGBASE_DISCONNECT pfnAction)
{
    g_pfnDisconnect = pfnAction;
}

void CDlgBase::Disconnect()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgBase::Disconnect");
    // A program without a scanner connection only logs the event.
    if (g_pfnDisconnect) g_pfnDisconnect();
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgBase::Disconnect");
}
