/*
 * Switches off thread notifications on load and closes the log when unloaded by FreeLibrary, not
 * at process exit.
 */
#include "common/CmnInternal.h"

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    (void)hInstance;
    if (dwReason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(hInstance);
    else if (dwReason == DLL_PROCESS_DETACH && lpReserved == nullptr)
        cmn::CloseLogFile();
    return TRUE;
}
