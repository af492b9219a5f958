// Stand-in of the application's disconnect tasks until the connection tasks
// land: the scanner is released at once and the connection state cleared.
#include "app/QorNeloApp.h"

BOOL CQorNeloApp::DisconnectToScanner()
{
    if (!m_bWifiConnect) return FALSE;
    VtCtlReleaseDeviceExN(&m_DevInfo, 0);
    m_bWifiConnect = FALSE;
    return TRUE;
}

void CQorNeloApp::DisconnectToScannerSilent()
{
    m_bWifiConnect = FALSE;
    VtCtlReleaseDeviceExN(&m_DevInfo, 0);
}
