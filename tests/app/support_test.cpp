// The support dialog's checks: administrator rights and the log level.
#include <gtest/gtest.h>
#include "app/SupportChecks.h"
#include "common/QorNeloCommon.h"
#include "common/CmnSeams.h"

namespace {

// Checks the two helpers without a dialog, against the real registry and the recorded message
// boxes. The log level test walks one registry value through its states and afterwards puts back
// what the machine had.
TEST(SupportChecks, WineUserIsAnAdministrator)
{
    EXPECT_TRUE(IsCurUserAdmin());
}

TEST(SupportChecks, LogLevelUnreadableShowsTheReadFailure)
{
    // Keep what the prefix has and put it back afterwards.
    HKEY hKey = nullptr;
    DWORD saved = 0, cb = sizeof(saved);
    // Read before anything is written; hadValue keeps a missing value apart from a stored 0, so
    // the end can delete instead of writing 0.
    bool hadValue = RegGetValueW(HKEY_LOCAL_MACHINE, CMN_APP_REGKEY, CMN_LOGLEVEL_VALUE, RRF_RT_REG_DWORD, nullptr,
                                 &saved, &cb) == ERROR_SUCCESS;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, CMN_APP_REGKEY, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &hKey, nullptr));
    CmnSeamMsgBoxTestMode(TRUE);

    // A value that cannot be read counts as level 1 and brings up one box. Readable values come
    // back unchanged, even 2, which is neither normal nor detailed.
    struct { const char* name; int value; int level; int box; } cases[] = {
        { "value missing", -1, 1, 9102 },
        { "detailed", 3, 3, 0 },
        { "normal", 1, 1, 0 },
        { "other", 2, 2, 0 },
    };
    for (auto& c : cases) {
        // Clears the records so that the count below belongs to this case alone.
        CmnSeamMsgBoxReset();
        if (c.value < 0) {
            RegDeleteValueW(hKey, CMN_LOGLEVEL_VALUE);
        } else {
            DWORD v = static_cast<DWORD>(c.value);
            RegSetValueExW(hKey, CMN_LOGLEVEL_VALUE, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
        }
        EXPECT_EQ(c.level, GetLogLevel(nullptr)) << c.name;
        if (c.box) {
            ASSERT_EQ(1, CmnSeamMsgBoxGetCount()) << c.name;
            CMN_MSGBOX_RECORD r;
            CmnSeamMsgBoxGetRecord(0, &r);
            EXPECT_EQ(UINT(c.box), r.nStringId) << c.name;
            EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING), r.uType) << c.name;
            EXPECT_FALSE(r.bHelp);
        } else {
            EXPECT_EQ(0, CmnSeamMsgBoxGetCount()) << c.name;
        }
    }

    if (hadValue)
        RegSetValueExW(hKey, CMN_LOGLEVEL_VALUE, 0, REG_DWORD, reinterpret_cast<BYTE*>(&saved), sizeof saved);
    else
        RegDeleteValueW(hKey, CMN_LOGLEVEL_VALUE);
    RegCloseKey(hKey);
    CmnSeamMsgBoxTestMode(FALSE);
}

}  // namespace
