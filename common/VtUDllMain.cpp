/*
 * Turns off thread notifications on load and closes logging on FreeLibrary, not at process exit
 * (lpReserved non-null).
 */
#include "common/VtUInternal.h"

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved)
{
    if (dwReason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(hInstance);
    else if (dwReason == DLL_PROCESS_DETACH && lpReserved == nullptr)
        vtu::ShutdownLog();
    return TRUE;
}
