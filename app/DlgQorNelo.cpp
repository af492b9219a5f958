#include "app/DlgQorNelo.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\DlgQorNelo"

BEGIN_MESSAGE_MAP(CDlgQorNelo, CDlgBase)
    ON_MESSAGE(WM_CHECK_START_PARAM, OnCheckStartParam)
    ON_MESSAGE(WM_ASK_PASSWORD, OnAskPassword)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgQorNelo::CDlgQorNelo() : CDlgBase(IDD_QORVTCONNECTAPPLICATION_DIALOG, nullptr), m_DevList()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgQorNelo::CDlgQorNelo");
    m_hIcon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, 0, 0,
                                              LR_DEFAULTSIZE | LR_SHARED));
    SetHelpInfoId(L"nelo_win_scr_main", L"DIALOG");
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgQorNelo::CDlgQorNelo");
}

CDlgQorNelo::~CDlgQorNelo() = default;

BOOL CDlgQorNelo::OnInitDialog()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgQorNelo::OnInitDialog");
    CDlgBase::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    PostMessage(WM_CHECK_START_PARAM, 0, 0);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgQorNelo::OnInitDialog");
    return TRUE;
}

// The connection area, the scanner list and the monitors come with the main
// window's connection monitor; until then these do nothing.
void CDlgQorNelo::UpdateUiByConnect()
{
}

void CDlgQorNelo::OnConnect()
{
}

void CDlgQorNelo::MonitorScanner()
{
}

void CDlgQorNelo::MonitorConnectionAlive()
{
}

BOOL CDlgQorNelo::IsTimerPaused()
{
    return FALSE;
}
