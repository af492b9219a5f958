/*
 * Turns each call into one message to the control's window; the address is zeroed before the
 * control fills it.
 */
#include "framework/CIPAddressCtrl.h"

IMPLEMENT_DYNAMIC(CIPAddressCtrl, CWnd)

void CIPAddressCtrl::ClearAddress()
{
    ::SendMessageW(m_hWnd, IPM_CLEARADDRESS, 0, 0);
}

int CIPAddressCtrl::GetAddress(DWORD& dwAddress) const
{
    dwAddress = 0;
    return static_cast<int>(::SendMessageW(m_hWnd, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&dwAddress)));
}
