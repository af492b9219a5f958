// The support and version dialogs: the level field, raising a running switch
// or collector, the administrator check and the start of the two programs.
#include <gtest/gtest.h>
#include "app/DlgSystemDebug.h"
#include "app/DlgVersion.h"
#include "app/QorNeloApp.h"
#include "app/SupportChecks.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "app_test_util.h"

using namespace apptest;

namespace {


// Drives the two dialogs with the messages a click or another program would send, then reads back
// the level text, the notify state, the recorded message boxes and the marker files. The support
// dialog is created modeless, so a test can send to it directly, while the version dialog runs
// modal and is steered by a timer. Copies of a probe executable take the place of the real
// programs: a start shows as a marker file beside the copy. The log level sits in the machine's
// registry and is set before a dialog is created, because the field is filled from it then.
std::wstring FieldText(HWND hDlg)
{
    wchar_t buf[64] = {};
    GetDlgItemTextW(hDlg, IDC_EDT_LOGLEVEL, buf, 64);
    return buf;
}

// Writes the level as a DWORD; a negative number removes the value instead, which is how a test
// gets the unreadable state.
void SetLogLevelValue(int value)
{
    HKEY hKey = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, CMN_APP_REGKEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (value < 0) {
        RegDeleteValueW(hKey, CMN_LOGLEVEL_VALUE);
    } else {
        DWORD v = static_cast<DWORD>(value);
        RegSetValueExW(hKey, CMN_LOGLEVEL_VALUE, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
    }
    RegCloseKey(hKey);
}

BOOL NotAdmin() { return FALSE; }

class SupportDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeTempFolder(L"support");
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        m_app.RegistClass(L"DlgSystemDebugClass");
        // Starts at 1 so that the tests can require it to be 1 again after a click has been
        // handled.
        m_app.m_bNotifyState = 1;
        // A copy or marker left by an earlier run would look like an installed program or a
        // successful start.
        for (const wchar_t* n : { L"QorNeloLogMode.exe", L"QorNeloCollect.exe" }) {
            DeleteFileW((ProgramFolder() + n).c_str());
            DeleteFileW((ProgramFolder() + n + L".started").c_str());
        }
    }
    void TearDown() override
    {
        // The pointer is static and outlives the dialog, so a NotAdmin set by one test would reach
        // the next one.
        CDlgSystemDebug::s_pfnIsCurUserAdmin = &IsCurUserAdmin;
        for (const wchar_t* n : { L"QorNeloLogMode.exe", L"QorNeloCollect.exe" }) {
            DeleteFileW((ProgramFolder() + n).c_str());
            DeleteFileW((ProgramFolder() + n + L".started").c_str());
        }
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
    }
    std::string Log() const
    {
        wchar_t path[MAX_PATH];
        CmnGetLogFilePath(path, MAX_PATH);
        return ReadFile(path);
    }
    static void InstallProbe(const wchar_t* name)
    {
        // The probe builds its marker name from its own path, so a copy named QorNeloCollect.exe
        // leaves QorNeloCollect.exe.started. The last argument FALSE lets the copy replace an
        // existing file.
        CopyFileW((ProgramFolder() + L"app_support_probe.exe").c_str(), (ProgramFolder() + name).c_str(), FALSE);
    }
    // Waits (pumping) until the probe under that name has left its marker.
    static bool Started(const wchar_t* name)
    {
        std::wstring marker = ProgramFolder() + name + L".started";
        // At most 400 waits of 50 ms, about 20 seconds; arriving messages cut a wait short, so the
        // limit can be reached sooner.
        for (int i = 0; i < 400 && !FileExists(marker); ++i) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            PumpPending();
        }
        return FileExists(marker);
    }
    // A single look without waiting, for tests that expect no start; the caller sleeps first to
    // give a wrong start time to show.
    static bool StartedSoFar(const wchar_t* name) { return FileExists(ProgramFolder() + name + L".started"); }

    CQorNeloApp m_app;
    std::wstring m_dir;
};

TEST_F(SupportDialog, LevelFieldFromTheRegistryAndFromTheSwitchsMessage)
{
    // Only 1 shows the normal text; the other values here, 0 and 2 included, show the detailed
    // one.
    struct { int value; const wchar_t* shown; } cases[] = { { 1, L"通常" }, { 3, L"詳細" }, { 2, L"詳細" }, { 0, L"詳細" } };
    for (auto& c : cases) {
        SetLogLevelValue(c.value);
        CDlgSystemDebug dlg;
        ASSERT_TRUE(dlg.Create(IDD_SYSTEM_DEBUG));
        EXPECT_EQ(std::wstring(c.shown), FieldText(dlg.m_hWnd)) << c.value;
        dlg.DestroyWindow();
    }
    // The switch's report changes the field without a registry read: with the
    // value gone, a read would show a box.
    SetLogLevelValue(1);
    CDlgSystemDebug dlg;
    ASSERT_TRUE(dlg.Create(IDD_SYSTEM_DEBUG));
    // Removed after the dialog has done its own read, so the only read that could fail is one
    // caused by the message.
    SetLogLevelValue(-1);
    CmnSeamMsgBoxReset();
    EXPECT_EQ(0, dlg.SendMessage(WM_CHANGE_LOGMODE_END, 3, 0));
    EXPECT_EQ(std::wstring(L"詳細"), FieldText(dlg.m_hWnd));
    // The message changes the shown text but not the member: 3 was reported, yet m_nLogLevel keeps
    // the 1 read at creation.
    EXPECT_EQ(1, dlg.m_nLogLevel);
    dlg.SendMessage(WM_CHANGE_LOGMODE_END, 1, 0);
    EXPECT_EQ(std::wstring(L"通常"), FieldText(dlg.m_hWnd));
    EXPECT_EQ(0, CmnSeamMsgBoxGetCount());
    dlg.DestroyWindow();
    SetLogLevelValue(1);
}

TEST_F(SupportDialog, RunningSwitchOrCollectorIsRaisedAndNothingStarted)
{
    SetLogLevelValue(1);
    InstallProbe(L"QorNeloLogMode.exe");
    InstallProbe(L"QorNeloCollect.exe");
    m_app.RegistClass(L"DlgCollectClass");
    struct { const wchar_t* cls; const wchar_t* title; UINT button; const wchar_t* program; } cases[] = {
        { L"STATIC", L"Veltrano Connect Application ", IDC_BTN_LOGCHANGE, L"QorNeloLogMode.exe" },
        { L"DlgCollectClass", L"", IDC_BTN_COLLECT, L"QorNeloCollect.exe" },
    };
    for (auto& c : cases) {
        HWND hRunning = CreateWindowExW(0, c.cls, c.title, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, hRunning);
        CDlgSystemDebug dlg;
        ASSERT_TRUE(dlg.Create(IDD_SYSTEM_DEBUG));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), reinterpret_cast<LPARAM>(dlg.GetDlgItem(c.button)->m_hWnd));
        // The notify state is back on, and the program was not started a second time.
        EXPECT_EQ(1, m_app.m_bNotifyState);
        // A start that must not happen cannot be waited for, so the marker is looked for after a
        // fixed 300 ms.
        Sleep(300);
        EXPECT_FALSE(StartedSoFar(c.program));
        dlg.DestroyWindow();
        DestroyWindow(hRunning);
    }
}

TEST_F(SupportDialog, ProgramsStartForAnAdministratorOnly)
{
    SetLogLevelValue(1);
    struct { const char* name; bool admin; bool installed; UINT button; const wchar_t* program; bool started; UINT box; } cases[] = {
        { "switch started", true, true, IDC_BTN_LOGCHANGE, L"QorNeloLogMode.exe", true, 0 },
        { "collector started", true, true, IDC_BTN_COLLECT, L"QorNeloCollect.exe", true, 0 },
        { "not an administrator", false, true, IDC_BTN_COLLECT, L"QorNeloCollect.exe", false, IDS_MSG_NEED_ADMIN },
        { "missing program only logged", true, false, IDC_BTN_LOGCHANGE, L"QorNeloLogMode.exe", false, 0 },
    };
    for (auto& c : cases) {
        // Cases share program names, so the marker and the copy of the case before must go first.
        // Otherwise the last case would find the switch installed by the first.
        DeleteFileW((ProgramFolder() + c.program + L".started").c_str());
        DeleteFileW((ProgramFolder() + c.program).c_str());
        if (c.installed) InstallProbe(c.program);
        // The real check is used for the administrator cases, so they also depend on the test's
        // user having the rights.
        CDlgSystemDebug::s_pfnIsCurUserAdmin = c.admin ? &IsCurUserAdmin : &NotAdmin;
        CmnSeamMsgBoxReset();
        CDlgSystemDebug dlg;
        ASSERT_TRUE(dlg.Create(IDD_SYSTEM_DEBUG));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), reinterpret_cast<LPARAM>(dlg.GetDlgItem(c.button)->m_hWnd));
        EXPECT_EQ(1, m_app.m_bNotifyState) << c.name;
        if (c.started) {
            EXPECT_TRUE(Started(c.program)) << c.name;
        } else {
            Sleep(300);
            EXPECT_FALSE(StartedSoFar(c.program)) << c.name;
        }
        // A missing program gives no box, only the log line checked below; a missing right gives
        // exactly one box.
        EXPECT_EQ(c.box ? 1 : 0, CmnSeamMsgBoxGetCount()) << c.name;
        if (c.box) {
            CMN_MSGBOX_RECORD r;
            CmnSeamMsgBoxGetRecord(0, &r);
            EXPECT_EQ(c.box, r.nStringId);
            EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING), r.uType);
        }
        if (!c.installed) EXPECT_NE(std::string::npos, Log().find("QorNeloLogMode.exe not found")) << c.name;
        dlg.DestroyWindow();
    }
}

TEST_F(SupportDialog, DenyOnlyAdministratorsGroupPassesTheCheck)
{
    HANDLE hToken = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &hToken));
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID pAdmins = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                         &pAdmins));
    // Listing the group as a SID to disable does not remove it from the new token; it stays there
    // marked for deny checks only.
    SID_AND_ATTRIBUTES disable = { pAdmins, 0 };
    HANDLE hFiltered = nullptr;
    ASSERT_TRUE(CreateRestrictedToken(hToken, 0, 1, &disable, 0, nullptr, 0, nullptr, &hFiltered));
    // The group is there for deny checks only.
    DWORD cb = 0;
    // The first call has no buffer and only reports the needed size in cb; the second one fills
    // the buffer.
    GetTokenInformation(hFiltered, TokenGroups, nullptr, 0, &cb);
    std::vector<BYTE> buf(cb);
    ASSERT_TRUE(GetTokenInformation(hFiltered, TokenGroups, buf.data(), cb, &cb));
    const TOKEN_GROUPS* groups = reinterpret_cast<const TOKEN_GROUPS*>(buf.data());
    bool denyOnly = false;
    for (DWORD i = 0; i < groups->GroupCount; ++i)
        if (EqualSid(groups->Groups[i].Sid, pAdmins)) denyOnly = (groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0;
    EXPECT_TRUE(denyOnly);
    // The check has to accept a group that is present but not enabled, so a plain test for an
    // enabled membership would fail here.
    EXPECT_TRUE(IsAdminToken(hFiltered));
    FreeSid(pAdmins);
    CloseHandle(hFiltered);
    CloseHandle(hToken);
}

TEST_F(SupportDialog, VersionClosesWithEscapeOrEnterOnOk)
{
    CQorNeloApp& app = m_app;
    (void)app;
    for (UINT vk : { VK_ESCAPE, VK_RETURN }) {
        CDlgVersion dlg;
        // DoModal does not return until the dialog closes, so the key press must come from a timer
        // running inside its message loop. The callback returns false until the window is visible
        // and true once the key is posted.
        TimerDriver driver([&]() {
            if (!dlg.m_hWnd || !IsWindowVisible(dlg.m_hWnd)) return false;
            HWND hOk = GetDlgItem(dlg.m_hWnd, IDC_BTN_VERSION_OK);
            EXPECT_EQ(hOk, GetFocus());
            // Posted rather than sent: the modal loop has to take the message from the queue to
            // turn Escape or Enter into a dialog command.
            PostMessageW(hOk, WM_KEYDOWN, vk, 1);
            return true;
        });
        EXPECT_EQ(IDOK, dlg.DoModal()) << vk;
    }
}

}  // namespace
