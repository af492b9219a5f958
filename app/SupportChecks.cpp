/*
 * Tells whether a token lists the built-in Administrators group, for the current process or for a
 * token the caller hands in. The process check opens its own token, passes it to the general test
 * and closes it; a token handed in stays the caller's to close. A failing step is logged and gives
 * FALSE, so FALSE can also mean that the answer could not be found.
 */
#include "app/SupportChecks.h"
#include "common/QorNeloCommon.h"
#include <vector>

#define LOG_SOURCE L".\\DlgSystemDebug"

BOOL IsCurUserAdmin()
{
    HANDLE hToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()),
                         L"Error:CDlgSystemDebug::IsCurUserAdmin OpenProcessToken failure.");
        return FALSE;
    }
    BOOL bAdmin = IsAdminToken(hToken);
    CloseHandle(hToken);
    return bAdmin;
}

BOOL IsAdminToken(HANDLE hToken)
{
    // The group list is as long as the token makes it: ask for its size first.
    DWORD cb = 0;
    // This call is expected to fail for lack of room and is made only to fill cb; a 0 left there
    // means that it failed for another reason.
    GetTokenInformation(hToken, TokenGroups, nullptr, 0, &cb);
    std::vector<BYTE> buf(cb);
    if (cb == 0 || !GetTokenInformation(hToken, TokenGroups, buf.data(), cb, &cb)) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()),
                         L"Error:CDlgSystemDebug::IsCurUserAdmin GetTokenInformation failure.");
        return FALSE;
    }

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID pAdmins = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, &pAdmins)) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, static_cast<int>(GetLastError()),
                         L"Error:CDlgSystemDebug::IsCurUserAdmin AllocateAndInitializeSid failure.");
        return FALSE;
    }
    const TOKEN_GROUPS* pGroups = reinterpret_cast<const TOKEN_GROUPS*>(buf.data());
    BOOL bAdmin = FALSE;
    for (DWORD i = 0; i < pGroups->GroupCount && !bAdmin; ++i)
        bAdmin = EqualSid(pGroups->Groups[i].Sid, pAdmins);
    FreeSid(pAdmins);
    return bAdmin;
}
