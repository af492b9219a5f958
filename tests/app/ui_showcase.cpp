// Test aid: shows one of the program's small windows and waits, so that
// scripts/screenshot.sh can take a picture of it.
//   app_ui_showcase.exe msgbox   the network warning with its check box
//   app_ui_showcase.exe poweroff the power-off notice with its extra button
//   app_ui_showcase.exe button   icon buttons: normal, hover, latched, disabled
#include <windows.h>
#include <cwchar>
#include "app/DlgBase.h"
#include "app/DlgMessageBox.h"
#include "app/DlgPowerOffMessageBox.h"
#include "app/QorNeloButton.h"
#include "app/resource.h"
#include "app_test_res.h"

namespace {
class CButtonsDlg : public CDlgBase {
public:
    CButtonsDlg() : CDlgBase(IDD_APPTEST_BUTTONS) {}
    CQorNeloButton m_btn[4];
protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        for (int i = 0; i < 4; ++i) DDX_Control(pDX, IDC_APPTEST_BTN_NORMAL + i, m_btn[i]);
    }
    BOOL OnInitDialog() override
    {
        CDlgBase::OnInitDialog();
        for (auto& b : m_btn) b.SetButtonInfo(IDI_MAIN, IDS_UPDATING, 32, 32);
        m_btn[1].m_bHover = 1;
        m_btn[2].m_bLatched = 1;
        m_btn[3].EnableWindow(FALSE);
        return TRUE;
    }
};
}

int wmain(int argc, wchar_t** argv)
{
    CWinApp app;
    const wchar_t* mode = argc > 1 ? argv[1] : L"msgbox";
    if (wcscmp(mode, L"button") == 0) {
        CButtonsDlg dlg;
        app.m_pMainWnd = &dlg;
        dlg.DoModal();
    } else if (wcscmp(mode, L"poweroff") == 0) {
        CString text;
        text.LoadString(IDS_BTN_POWER_SETTING);
        CDlgPowerOffMessageBox box(text);
        box.DoModal();
    } else {
        CString text;
        text.LoadString(IDS_CHECK_DONT_SHOW_AGAIN);
        CDlgMessageBox box(text, TRUE);
        box.DoModal();
    }
    return 0;
}
