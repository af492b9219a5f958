// The main family's log level (registry value LogLevel of the main program's
// key, native registry view), shared by the support dialog and the switch.
#pragma once
#include <windows.h>

// The level stored; when the key or the value can't be read: box 9102 and
// level 1. The box is owned by hOwner, or ownerless without one.
int GetLogLevel(HWND hOwner);
// Writes the level as REG_DWORD. When the key can't be opened for writing:
// box 9103 (owned as above); a failed write is only logged. TRUE on success.
BOOL SetLogLevel(int nLevel, HWND hOwner);
