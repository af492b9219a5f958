// The follow-ups of a setup run: the registration, the basic guide and the driver's
// monitor, with the shell's "open" recorded and stand-in programs.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "UpdateServer.h"
#include "UpdaterTestEnv.h"
#include "common/VtUSeams.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/resource.h"

namespace {

// Runs the updater's launches for real against settings in an ini file or the registry, then
// judges them by the traces they leave. Those are the paths given to the shell-open hook, kept in
// this vector; the mark file, where the helper program adds one line per run; the recorded message
// boxes; and the updater's log. The fixture resets vector, mark file and message boxes before each
// test, but a test that loops over cases must itself clear whatever it counts in each round.
std::vector<std::wstring> g_opened;

// Cuts each wide character to one char, which is enough for ASCII paths in failure messages but
// not for comparing names.
std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// GetTempPathW ends its result with a backslash, so callers append a name directly.
std::wstring Temp()
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    return tmp;
}

// The helper must lie beside the test executable: everything after the last backslash of the own
// path is replaced by its name.
std::wstring HelperPath()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring s = self;
    return s.substr(0, s.rfind(L'\\') + 1) + L"updater_test_helper.exe";
}

std::wstring MarkPath()
{
    return Temp() + L"ut_helper_mark.txt";
}

// The lines the stand-in program wrote (one per run: its current folder).
std::vector<std::wstring> Runs()
{
    std::string bytes = ReadAll(MarkPath());
    // The helper writes raw wide characters without a byte order mark, so the bytes are taken as
    // text unchanged.
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    std::vector<std::wstring> out;
    size_t pos = 0;
    while (pos < text.size()) {
        // With "A\r\nB\r\n" the line ends are found at 1 and 4, pos goes 0, 3, 6, and 6 is the
        // size, so the loop stops with two lines.
        size_t end = text.find(L"\r\n", pos);
        out.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

// All tests work on the one application object, so SetUp points its folder and ini path anew each
// time. TearDown takes back the hook and the fake clock; the message box test mode stays on.
class FollowUps : public testing::Test
{
protected:
    void SetUp() override
    {
        UpdaterTestEnv::Install();
        theAppRef().m_strFamilyFolder = UpdaterTestEnv::Family().c_str();
        theAppRef().m_strSetupIniPath = (UpdaterTestEnv::Family() + L"\\vtinst.ini").c_str();
        // Values left by an earlier test would otherwise be read as settings of this one.
        DeleteFileW(theAppRef().m_strSetupIniPath);
        VtUSeamMsgBoxTestMode(TRUE);
        VtUSeamMsgBoxReset();
        g_opened.clear();
        // The lambda captures nothing, hence the global vector. Pushing builds a wstring, so the
        // record does not depend on the caller's buffer.
        CVeltranoUpdaterApp::SetShellOpenHook([](LPCWSTR p) { g_opened.push_back(p); });
        DeleteFileW(MarkPath().c_str());
        // Set before any launch, because a child process gets its copy of the environment when it
        // is created.
        SetEnvironmentVariableW(L"QOR_HELPER_MARK", MarkPath().c_str());
        // The third member of SYSTEMTIME is the day of the week: 3 is Wednesday, and 16 is the day
        // of the month.
        SYSTEMTIME st = {2026, 12, 3, 16, 8, 0, 0, 0};
        VtUSeamUseFakeClock(1000, &st);   // the folder removal's waits are recorded, not slept
    }
    void TearDown() override
    {
        CVeltranoUpdaterApp::SetShellOpenHook(nullptr);
        VtUSeamUseRealClock();
    }
    static CVeltranoUpdaterApp& theAppRef() { return *UpdaterApp(); }
    void SetupIni(const wchar_t* section, const wchar_t* key, const std::wstring& value)
    {
        WritePrivateProfileStringW(section, key, value.c_str(), theAppRef().m_strSetupIniPath);
    }
    // A registration folder with the stand-in program under the name given.
    static std::wstring RegFolder(const std::wstring& base, const wchar_t* program)
    {
        // The base comes without a trailing backslash and the result has one, so a program name
        // can be added directly. With a null program the folder is created but stays empty.
        std::wstring folder = base + L"\\";
        CreateDirectoryW(base.c_str(), nullptr);
        if (program)
            CopyFileW(HelperPath().c_str(), (folder + program).c_str(), FALSE);
        return folder;
    }
};

// Sets owner and access list, then returns true only if the owner read back is Administrators.
// False means the system or the rights of this run did not allow it, and the caller leaves the
// case out.
bool OwnedByAdministrators(const std::wstring& path)
{
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD cb = sizeof(sid);
    CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &cb);
    BYTE sys[SECURITY_MAX_SID_SIZE];
    DWORD cbSys = sizeof(sys);
    CreateWellKnownSid(WinLocalSystemSid, nullptr, sys, &cbSys);
    // Full access for Administrators and SYSTEM only, owner Administrators.
    EXPLICIT_ACCESSW ea[2] = {};
    for (int i = 0; i < 2; ++i) {
        ea[i].grfAccessPermissions = GENERIC_ALL;
        ea[i].grfAccessMode = SET_ACCESS;
        ea[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
        // With TRUSTEE_IS_SID this member carries a SID pointer instead of a name, hence the cast.
        // Both SID buffers must live until the list is built.
        ea[i].Trustee.ptstrName = reinterpret_cast<LPWSTR>(i == 0 ? sid : sys);
    }
    PACL acl = nullptr;
    if (SetEntriesInAclW(2, ea, nullptr, &acl) != ERROR_SUCCESS)
        return false;
    DWORD r = SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                        PROTECTED_DACL_SECURITY_INFORMATION,
                                    sid, nullptr, acl, nullptr);
    // Freed before the result is checked, so that the failure path releases it too.
    LocalFree(acl);
    if (r != ERROR_SUCCESS)
        return false;
    // Wine reports success but keeps the file's owner: read it back.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &sd) != ERROR_SUCCESS)
        return false;
    // The owner pointer points into the descriptor, so it is tested before the descriptor is
    // freed.
    bool admin = owner && IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
    LocalFree(sd);
    return admin;
}

TEST_F(FollowUps, RegistrationByItsKindOfValue)
{
    const std::wstring temp = Temp();
    struct {
        const char* name;
        std::wstring folder;      // created with the program (empty: none)
        const wchar_t* program;   // file put there (null: none)
        std::wstring value;       // URL of [UserRegist]
        bool adminOwned;          // the batch file is made Administrators' own
        size_t runs;              // the stand-in program ran this often
        // Looked at only when a folder is given; in the ftp and empty rows the false has no
        // effect.
        bool folderGone;
        const wchar_t* line;      // a log line expected
    } cases[] = {
        {"exe waited for", temp + L"ut_reg_exe", L"Reg.exe", temp + L"ut_reg_exe\\Reg.exe", false, 1, true, nullptr},
        {"upper-case EXE", temp + L"ut_reg_exe2", L"REG.EXE", temp + L"ut_reg_exe2\\REG.EXE", false, 1, true, nullptr},
        {"missing program", temp + L"ut_reg_missing", nullptr, temp + L"ut_reg_missing\\Reg.exe", false, 0, true,
         L"Error:CVeltranoUpdaterApp::LaunchUserRegister:the value of [URL] is not correct."},
        {"batch not administrators' own", temp + L"ut_reg_bat", L"reg.bat", temp + L"ut_reg_bat\\reg.bat", false, 0,
         true, nullptr},
        {"batch of administrators", temp + L"ut_reg_bat2", L"reg.BAT", temp + L"ut_reg_bat2\\reg.BAT", true, 0, true,
         L"Warning:CVeltranoUpdaterApp::LaunchUserRegister: UAC is create failed."},
        {"folder outside the roots kept", L"C:\\ut_reg_outside", nullptr, L"C:\\ut_reg_outside\\Reg.exe", false, 0,
         false, nullptr},
        {"ftp address", L"", nullptr, L"ftp://localhost/reg.exe.txt", false, 0, false,
         L"Error:CVeltranoUpdaterApp::LaunchUserRegister:the value of [URL] is not correct."},
        {"empty", L"", nullptr, L"", false, 0, false,
         L"Info :CVeltranoUpdaterApp::LaunchUserRegister:the value of [URL] is empty."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a line logged for an earlier row could satisfy this row's check.
        UpdaterTestEnv::ClearLog();
        DeleteFileW(MarkPath().c_str());
        std::wstring folder;
        if (!c.folder.empty())
            folder = RegFolder(c.folder, c.program);
        // This early exit skips the tidying at the end of the loop, so it removes the program and
        // folder itself.
        if (c.adminOwned && !OwnedByAdministrators(folder + c.program)) {
            printf("  [%s] not run: this system does not keep a file owner set by the test\n", c.name);
            DeleteFileW((folder + c.program).c_str());
            RemoveDirectoryW(c.folder.c_str());
            continue;
        }
        SetupIni(L"UserRegist", L"URL", c.value);
        VtUSeamMsgBoxReset();
        theAppRef().LaunchUserRegister();
        // Holds for every row: none of these values may lead to a question or reach the shell, the
        // ftp address included.
        EXPECT_EQ(0, VtUSeamMsgBoxGetCount());
        EXPECT_TRUE(g_opened.empty());
        // Read straight after the call, without polling, so the count of 1 also proves that the
        // launch waited for the program to end.
        auto runs = Runs();
        // ASSERT leaves the test here on a mismatch, which keeps runs[0] below from being read on
        // an empty list.
        ASSERT_EQ(c.runs, runs.size());
        if (c.runs)
            EXPECT_EQ(0, _wcsicmp(c.folder.c_str(), runs[0].c_str())) << Narrow(runs[0]);
        if (!c.folder.empty())
            EXPECT_EQ(c.folderGone, !FileExists(c.folder));
        if (c.line) {
            EXPECT_TRUE(UpdaterTestEnv::HasLine(c.line));
        }
        // The row has no full line to compare, so a part of the text is searched for in all log
        // entries.
        if (std::string(c.name) == "batch not administrators' own") {
            bool refused = false;
            for (const auto& l : UpdaterTestEnv::LogTexts())
                refused = refused || l.find(L"it is not run.path:") != std::wstring::npos;
            EXPECT_TRUE(refused);
        }
        // Needed for the folder that is meant to stay; where the updater has already removed it,
        // the call just fails.
        RemoveDirectoryW(c.folder.c_str());
    }
}

// Goes through both answers, checking that the question comes first and that only Yes reaches the
// shell. It ends with guides that must not be offered and with a missing ini file.
TEST_F(FollowUps, RegistrationPageAndGuideAskFirst)
{
    std::wstring guide = UpdaterTestEnv::Family() + L"\\guide.html";
    // The file stays empty: the offer is expected on its existence and name alone.
    HANDLE h = CreateFileW(guide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    // An existing file of the wrong kind. Being the helper, it would leave a line in the mark file
    // if it were started, which the check of Runs() below would show.
    std::wstring exe = UpdaterTestEnv::Family() + L"\\guide.exe";
    CopyFileW(HelperPath().c_str(), exe.c_str(), FALSE);
    SetupIni(L"BasicGuide", L"Model", L"Ro740");
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        g_opened.clear();
        VtUSeamMsgBoxReset();
        // Two answers are queued, one for the registration question and one for the guide
        // question.
        VtUSeamMsgBoxPushAnswer(answer);
        VtUSeamMsgBoxPushAnswer(answer);
        SetupIni(L"UserRegist", L"URL", L"https://register.example/vt?id=1");
        SetupIni(L"BasicGuide", L"Path", guide);
        theAppRef().LaunchUserRegister();
        theAppRef().LaunchManualOpen();
        // Must hold before records 0 and 1 are read.
        ASSERT_EQ(2, VtUSeamMsgBoxGetCount());
        VTU_MSGBOX_RECORD r1 = {}, r2 = {};
        VtUSeamMsgBoxGetRecord(0, &r1);
        VtUSeamMsgBoxGetRecord(1, &r2);
        EXPECT_EQ(1025u, r1.nTextId);
        EXPECT_EQ(1026u, r2.nTextId);
        EXPECT_EQ(static_cast<UINT>(IDS_SETUP_TITLE), r1.nCaptionId);
        EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), r2.uType);
        EXPECT_EQ(nullptr, r2.hOwner);
        // The model name from the ini file has to appear in all three places of the text.
        EXPECT_STREQ(L"Do you want to view the Ro740 Basic Operation Guide?\nRo740 Basic Operation Guide introduces and "
                     L"describes convenient functions and operations for Ro740.",
                     r2.szText);
        if (answer == IDYES) {
            ASSERT_EQ(2u, g_opened.size());
            EXPECT_EQ(L"https://register.example/vt?id=1", g_opened[0]);
            EXPECT_EQ(guide, g_opened[1]);
        } else {
            EXPECT_TRUE(g_opened.empty());
        }
    }
    // A guide that is missing or not an HTML file is not offered.
    for (const std::wstring& path : {UpdaterTestEnv::Family() + L"\\missing.htm", exe, std::wstring()}) {
        // No answer is queued here, as no question may come up for a missing file, an exe or an
        // empty path.
        VtUSeamMsgBoxReset();
        SetupIni(L"BasicGuide", L"Path", path);
        theAppRef().LaunchManualOpen();
        EXPECT_EQ(0, VtUSeamMsgBoxGetCount()) << Narrow(path);
    }
    EXPECT_TRUE(Runs().empty());
    // Without the setup information nothing happens.
    DeleteFileW(theAppRef().m_strSetupIniPath);
    theAppRef().LaunchManualOpen();
    theAppRef().LaunchUserRegister();
    EXPECT_TRUE(UpdaterTestEnv::HasLine(L"Error:CVeltranoUpdaterApp::LaunchUserRegister:vtinst.ini doesn't exist."));
    EXPECT_TRUE(UpdaterTestEnv::HasLine(L"Error:CVeltranoUpdaterApp::LaunchManualOpen:vtinst.ini doesn't exist."));
    DeleteFileW(guide.c_str());
    DeleteFileW(exe.c_str());
}

TEST_F(FollowUps, DriverMonitorWithOrWithoutTrailingBackslash)
{
    const wchar_t kKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QorVtMon.exe";
    std::wstring folder = RegFolder(Temp() + L"ut_monitor", L"QorVtMon.exe");
    // The first two values differ only in the final backslash and must both start the program; a
    // folder that does not exist and an empty value must not.
    struct { std::wstring value; size_t runs; } cases[] = {
        {folder, 1}, {folder.substr(0, folder.size() - 1), 1}, {Temp() + L"ut_nomonitor\\", 0}, {L"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.value));
        DeleteFileW(MarkPath().c_str());
        HKEY h = nullptr;
        // The 64-bit view is named explicitly, so the key lands in the same place whatever the
        // test's own bitness; the deletion below names the same view.
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &h, nullptr);
        // The size is in bytes and counts the terminating null, so the empty value is written with
        // 2 bytes.
        RegSetValueExW(h, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.value.c_str()),
                       static_cast<DWORD>((c.value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(h);
        UpdaterTestEnv::ClearLog();
        theAppRef().CallVeltranoManager();
        // Polls up to 500 times at 10 ms, about 5 seconds, and stops as soon as the first line
        // appears.
        if (c.runs) {
            // Not waited for: the monitor writes its line when it has started.
            for (int i = 0; i < 500 && Runs().empty(); ++i)
                Sleep(10);
        }
        EXPECT_EQ(c.runs, Runs().size());
        // The log line and the run exclude each other: with runs 1 the line must be absent, with
        // runs 0 it must be there.
        EXPECT_EQ(c.runs == 0,
                  UpdaterTestEnv::HasLine(L"Error:CVeltranoUpdaterApp::CallVeltranoManager: Veltrano Manager is not installed."));
    }
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_64KEY, 0);
    // Windows does not delete the file of a running program, and the monitor may still be ending
    // after writing its line.
    Sleep(200);
    DeleteFileW((folder + L"QorVtMon.exe").c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
