// Shows the main window with a few offered items (for the picture in docs/); with
// "-VtUWatcher" it waits in the notification area with its balloon instead.
#include <gtest/gtest.h>
#include "MainWindowFixture.h"

CVeltranoUpdaterApp theApp;

int wmain(int argc, wchar_t** argv)
{
    using namespace mainwnd;
    Prepare(2, 2);
    const LONGLONG MB = 1024 * 1024;
    CUpdateInfoArray& list = theApp.m_arrNeedUpdate;
    list.Add(Item(L"Veltrano Manager", TRUE, TRUE, 58 * MB));
    list.Add(Item(L"Brivola", TRUE, TRUE, 21 * MB));
    list.Add(Item(L"Veltrano Receipt", FALSE, FALSE, 74 * MB, FALSE));
    list.Add(Item(L"Famiro for Veltrano", FALSE, FALSE, 12 * MB));
    VtUSeamMsgBoxTestMode(FALSE);
    CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, argc > 1 ? argv[1] : L"");
    theApp.m_pMainWnd = &dlg;
    dlg.DoModal();
    return 0;
}
