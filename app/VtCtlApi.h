// The scanner control library's calls that the application object makes.
// The library's own header is used when it is part of the tree.
#pragma once
#include <windows.h>

#if __has_include("scanctl/QorNeloNet.h")
#include "scanctl/QorNeloNet.h"
#else
#include <stddef.h>

#ifdef QORNELONET_BUILD
#define QORNET_API extern "C" __declspec(dllexport)
#else
#define QORNET_API extern "C" __declspec(dllimport)
#endif

// One scanner (2844 bytes).
struct DEVINFO_EX
{
    DWORD   dwSize;
    BYTE    abReserved1[512];
    WCHAR   szVendor[256];
    WCHAR   szProduct[256];
    BYTE    abReserved2[512];
    WCHAR   szProduct2[256];
    DWORD   dwKind;
    DWORD   dwPasswordFlag;
    WCHAR   szScannerName[65];
    WCHAR   szModel[21];
    DWORD   dwIpAddress;
    DWORD   dwPort1;
    DWORD   dwPort2;
    BYTE    abMacAddress[8];
    DWORD   dwState;
    DWORD   dwHolderIpAddress;
    WCHAR   szPassword[17];
    char    szRegHostId[17];
    BYTE    abReserved3[17];
    WORD    wVersion;
    WORD    wReserved4;
};
static_assert(sizeof(DEVINFO_EX) == 2844, "DEVINFO_EX is 2844 bytes");
static_assert(offsetof(DEVINFO_EX, dwIpAddress) == 2744, "DEVINFO_EX layout");
static_assert(offsetof(DEVINFO_EX, wVersion) == 2840, "DEVINFO_EX layout");

// Wi-Fi and battery status: seven 32-bit fields.
struct WIFI_STATUS_EX
{
    DWORD   dwSignalLevel;
    DWORD   dwValue2;
    DWORD   dwValue3;
    DWORD   dwBatteryValid;
    DWORD   dwBatteryFlag;
    DWORD   dwBatteryTempAlarm;
    DWORD   dwBatteryLevel;
};
static_assert(sizeof(WIFI_STATUS_EX) == 28, "WIFI_STATUS_EX is seven 32-bit fields");

QORNET_API HRESULT VtCtlInitializeExN(void);
QORNET_API HRESULT VtCtlUninitializeExN(void);
QORNET_API HRESULT VtCtlCancelSearchScannerExN(void);
// nMode 1 gives the reservation back; 2 only forgets the device.
QORNET_API HRESULT VtCtlReleaseDeviceExN(DEVINFO_EX* pDevInfoEx, int nMode);
#endif
