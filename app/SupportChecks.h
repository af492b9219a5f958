// Checks of the support dialog: administrator rights and the log level.
#pragma once
#include <windows.h>
#include "ui/LogLevel.h"

// TRUE when the process token's group list holds the Administrators group,
// enabled or for deny checks only.
BOOL IsCurUserAdmin();
// The same test on a given token (opened with TOKEN_QUERY).
BOOL IsAdminToken(HANDLE hToken);
