/*
 * Reads and writes a single registry DWORD under HKEY_LOCAL_MACHINE. Both functions open the key,
 * do their one operation and close the key before looking at the result, so no handle stays open
 * and no level is cached between calls. A failed read falls back to the normal level, so the
 * caller gets a usable number either way.
 */
#include "ui/LogLevel.h"
#include "ui/UiResource.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\DlgSystemDebug"

namespace {
void ShowFailure(HWND hOwner, UINT nStringId)
{
    if (hOwner)
        CmnMessageBox(hOwner, MB_OK | MB_ICONWARNING, nStringId, L"", FALSE);
    else
        CmnMessageBoxEx(MB_OK | MB_ICONWARNING, nStringId, L"", FALSE);
}
}

int GetLogLevel(HWND hOwner)
{
    HKEY hKey = nullptr;
    LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, CMN_APP_REGKEY, 0, KEY_READ, &hKey);
    if (r != ERROR_SUCCESS) {
        ShowFailure(hOwner, IDS_MSG_REG_READ_FAILED);
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(r),
                         L"End  :CDlgSystemDebug::GetLogLevel() RegOpenKeyEx Failed");
        return CMN_LOGLEVEL_NORMAL;
    }
    DWORD dwLevel = 0, cb = sizeof(dwLevel), dwType = 0;
    // cb goes in as the buffer's size, 4, and comes back as the size stored. A value of 2 bytes
    // would succeed here, so the size is compared below and such a value counts as unreadable.
    r = RegQueryValueExW(hKey, CMN_LOGLEVEL_VALUE, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwLevel), &cb);
    RegCloseKey(hKey);
    if (r != ERROR_SUCCESS || cb != sizeof(dwLevel)) {
        ShowFailure(hOwner, IDS_MSG_REG_READ_FAILED);
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(r),
                         L"End  :CDlgSystemDebug::GetLogLevel() RegQueryValueEx Failed");
        return CMN_LOGLEVEL_NORMAL;
    }
    return static_cast<int>(dwLevel);
}

BOOL SetLogLevel(int nLevel, HWND hOwner)
{
    HKEY hKey = nullptr;
    // KEY_WRITE under HKEY_LOCAL_MACHINE normally needs an elevated process; without those rights
    // the call ends here.
    LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, CMN_APP_REGKEY, 0, KEY_WRITE, &hKey);
    if (r != ERROR_SUCCESS) {
        ShowFailure(hOwner, IDS_MSG_REG_WRITE_FAILED);
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(r),
                         L"Error:CDlgSystemDebug::SetLogLevel() RegOpenKeyEx Failed");
        return FALSE;
    }
    DWORD dwLevel = static_cast<DWORD>(nLevel);
    r = RegSetValueExW(hKey, CMN_LOGLEVEL_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwLevel),
                       sizeof(dwLevel));
    RegCloseKey(hKey);
    if (r != ERROR_SUCCESS) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(r),
                         L"Error:CDlgSystemDebug::SetLogLevel() RegSetValueEx Failed");
        return FALSE;
    }
    return TRUE;
}
