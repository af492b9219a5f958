/*
 * Shows a status text with the wait animation, which the base class runs once StartWait is called
 * after the window's own initialisation.
 */
#include "ui/DlgConnectProgress.h"
#include "ui/UiResource.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\DlgConnectProgress"

IMPLEMENT_DYNAMIC(CDlgConnectProgress, CDlgWaitBase)

CDlgConnectProgress::CDlgConnectProgress() : CDlgWaitBase(IDD_CONNECT_PROGRESS, nullptr)
{
}

CDlgConnectProgress::~CDlgConnectProgress() = default;

void CDlgConnectProgress::DoDataExchange(CDataExchange* pDX)
{
    CDlgWaitBase::DoDataExchange(pDX);
    // Changing m_strStatus alone does not alter the screen; UpdateData(FALSE) copies it to the
    // control.
    DDX_Text(pDX, IDC_STATIC_CONNECT_STATUS, m_strStatus);
}

BOOL CDlgConnectProgress::OnInitDialog()
{
    CDlgWaitBase::OnInitDialog();
    StartWait(L"Error:CDlgConnectProgress::OnInitDialog GetModuleFileName failure.");
    return TRUE;
}
