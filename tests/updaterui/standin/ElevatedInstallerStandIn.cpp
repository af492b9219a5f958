// The elevated installer stand-in as a program of its own: a COM local server of
// the installer class and of the class that stands for the elevation moniker.
#define STANDIN_DEFINE_IDS
#include "ElevatedInstallerStandIn.h"

int wmain()
{
    standin::g_hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    static standin::Factory factory;
    DWORD cookie = 0;
    static standin::Parser parser;
    DWORD cookieShim = 0;
    if (FAILED(CoRegisterClassObject(CLSID_VeltranoElevatedInstaller, &factory, CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie)) ||
        FAILED(CoRegisterClassObject(CLSID_ElevationMonikerShim, &parser, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &cookieShim)))
        return 1;
    // Ends when its last object is released (or after a long idle time without one).
    WaitForSingleObject(standin::g_hDone, 10 * 60 * 1000);
    CoRevokeClassObject(cookieShim);
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return 0;
}
