#include "app/DlgQorNelo.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\DlgQorNelo"

CDlgQorNelo::CDlgQorNelo() : CDlgBase(IDD_QORVTCONNECTAPPLICATION_DIALOG, nullptr)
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
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgQorNelo::OnInitDialog");
    return TRUE;
}

void CDlgQorNelo::BeginAutoConnect(BOOL)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgQorNelo::BeginAutoConnect");
}
