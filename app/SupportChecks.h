// Checks of the support dialog: administrator rights and the log level.
#pragma once
#include <windows.h>

// TRUE when the process token's group list holds the Administrators group,
// enabled or for deny checks only.
BOOL IsCurUserAdmin();
// The same test on a given token (opened with TOKEN_QUERY).
BOOL IsAdminToken(HANDLE hToken);
// The main program's log level (registry value LogLevel); when the key or the
// value can't be read: box 9102 owned by hOwner and level 1.
int GetLogLevel(HWND hOwner);
