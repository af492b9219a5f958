// Module handles of the module (program or DLL) that links the framework.
#pragma once
#include <windows.h>

// The module the code of the caller belongs to (its own program or DLL).
HINSTANCE AfxGetInstanceHandle();
void AfxSetInstanceHandle(HINSTANCE hInstance);
// The module whose resources (string table, dialogs) the framework loads from;
// the instance handle until set otherwise.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hResource);
