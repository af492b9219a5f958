// The IPv4 address control (window class "SysIPAddress32").
#pragma once
#include <windows.h>
#include <commctrl.h>
#include "framework/CWnd.h"

class CIPAddressCtrl : public CWnd {
    DECLARE_DYNAMIC(CIPAddressCtrl)
public:
    // Empties all four fields.
    void ClearAddress();
    // The address with the first field in the highest byte, blank fields as 0.
    // Returns the number of fields that are not blank.
    int GetAddress(DWORD& dwAddress) const;
};
