// The download and install engine against the fake update server and the elevated
// installer stand-in: install order, failures and their dependants, signatures,
// download errors, response files, restart values, the download-count record.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <vector>
#include "UpdateServer.h"
#include "UpdaterTestEnv.h"
#include "common/VtUSeams.h"
#include "standin/ElevatedInstallerStandIn.h"
#include "standin/StandInRegistry.h"
#include "updater/CDownloadDlg.h"
#include "updater/CInstallDlg.h"
#include "updater/ElevatedInstaller.h"
#include "updater/InstallChecks.h"
#include "MainWindowFixture.h"
#include "updater/UpdateEngine.h"
#include "updater/UpdaterUi.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/resource.h"

CVeltranoUpdaterApp theApp;

namespace {

const wchar_t kRunOnce[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Cuts each wide character down to one byte, so the result is right for ASCII text alone. That is
// enough for failure messages and for comparing paths made of ASCII characters.
std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// Takes the string by value and changes that copy, so the caller's string keeps its slashes.
std::wstring Backslashed(std::wstring s)
{
    for (auto& c : s)
        if (c == L'/')
            c = L'\\';
    return s;
}

std::wstring Signed(const wchar_t* name)
{
    // The folder comes from the environment and may be written with forward slashes: "Z:/fix" and
    // "good.exe" give "Z:\fix\good.exe".
    return Backslashed(UpdateServer::Env(L"SIGNED_FIXTURES")) + L"\\" + name;
}

std::wstring RecordPath()
{
    return UpdaterTestEnv::Family() + L"\\standin-record.txt";
}

using mainwnd::BoxIds;
using mainwnd::Boxes;
using mainwnd::MainStandIn;

// The installers the stand-in ran, by file name, in order.
std::vector<std::wstring> RunInstallers()
{
    std::vector<std::wstring> out;
    for (auto& line : standin::Record(RecordPath())) {
        if (line.rfind(L"RunInstaller|", 0) != 0)
            continue;
        // 13 is the length of "RunInstaller|". In "RunInstaller|C:\dl\A_01.exe|..." the next bar
        // is at 27, so 27 - 13 = 14 characters are the path. With no second bar the count becomes
        // huge and substr stops at the end of the line.
        std::wstring program = line.substr(13, line.find(L'|', 13) - 13);
        // Keeps what follows the last backslash, "A_01.exe" for "C:\dl\A_01.exe". Where there is
        // no backslash, npos + 1 is 0 and the whole text stays.
        out.push_back(program.substr(program.find_last_of(L'\\') + 1));
    }
    return out;
}

class EngineTest : public ::testing::Test
{
protected:
    // gtest calls this once for EngineTest and once more for each suite derived from it. A failure
    // to register is kept in s_registered and reported by SetUp, so that the tests themselves
    // fail.
    static void SetUpTestSuite()
    {
        UpdaterTestEnv::Install();
        // The signed installers are the helper program: it needs a mark file to succeed.
        SetEnvironmentVariableW(L"QOR_HELPER_MARK", (UpdaterTestEnv::Family() + L"\\helper-mark.txt").c_str());
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The stand-in's classes are served from this process: calls marshalled from the
        // type library through Wine's 64-bit proxies do not reach the server's table.
        s_registered = standin::Register(RecordPath()) && standin::RegisterClassObjects();
        InitCommonControls();
        static HFONT ui = nullptr, bold = nullptr;
        VtUCreateFonts(L"Tahoma", &ui, &bold);
        UpdaterSetUiContext({ui, bold, nullptr});
    }
    static void TearDownTestSuite()
    {
        // The installer object is kept from test to test and released when the suite ends. Setting
        // the pointer to null makes the next suite's first SetUp create a new one instead of using
        // a released object.
        if (theApp.m_pElevatedInstaller) {
            theApp.m_pElevatedInstaller->Release();
            theApp.m_pElevatedInstaller = nullptr;
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(UpdateServer::Available());
        ASSERT_TRUE(s_registered);
        UpdaterTestEnv::Install();
        // The application object's paths are pointed into the test family folder, so the settings,
        // history and setup files that the engine reads and writes through them are the test's
        // own.
        theApp.m_strFamilyFolder = UpdaterTestEnv::Family().c_str();
        theApp.m_strIniPath = (UpdaterTestEnv::Family() + L"\\VeltranoUpdater.ini").c_str();
        theApp.m_strHistoryPath = (UpdaterTestEnv::Family() + L"\\VTAutoUpdate.csv").c_str();
        theApp.m_strSetupIniPath = (UpdaterTestEnv::Family() + L"\\vtinst.ini").c_str();
        ASSERT_TRUE(theApp.CreateSavePath());
        theApp.m_strOSVersion = L"10.0";
        theApp.m_strDestFolder = L"C:\\Program Files\\";
        // These flags live in theApp and would carry over from the test before. For example, a
        // successful self-update leaves m_bSelfUpdated set, and the test of a refused self-update
        // expects it to be FALSE.
        theApp.m_bInstallStarted = FALSE;
        theApp.m_bCountRecordWritten = FALSE;
        theApp.m_bCallManager = FALSE;
        theApp.m_bSelfUpdated = FALSE;
        // The event also outlives a test, so each test begins with it signalled, whatever state
        // the last run left it in.
        SetEvent(theApp.m_hDownloadInstallEvent);
        VtUSeamMsgBoxTestMode(TRUE);
        // Tests compare the complete list of message boxes with what they expect, so boxes and
        // queued answers from an earlier test must not remain.
        VtUSeamMsgBoxReset();
        UpdaterRegisterWindowClass();
        standin::Register(RecordPath());
        if (!theApp.m_pElevatedInstaller) {
            ASSERT_EQ(S_OK, CreateElevatedInstaller(nullptr));
        }
        RECT rc = {0, 0, 10, 10};
        // An invisible popup window stands in for the main window. It is the parent of the dialogs
        // and receives their end message, which Run sees through m_main.ended.
        ASSERT_TRUE(m_main.CreateEx(0, L"STATIC", L"main", WS_POPUP, rc, nullptr, 0));
        // Gives each test its own folder on the server, such as
        // "/eng/CancelNoGoesOnWithTheSameBytes/", so that two tests can both serve an "A.exe". The
        // narrow test name is widened character by character through its begin and end pointers. A
        // parameterized test's name ends in "/0", "/1" and so on, which adds one more folder
        // level.
        m_prefix = std::wstring(L"/eng/") +
                   std::wstring(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                    strlen(::testing::UnitTest::GetInstance()->current_test_info()->name())) +
                   L"/";
    }

    void TearDown() override
    {
        // The updater's key is shared by every test of the prefix: the serial written here goes again.
        if (m_bSerialWritten) {
            HKEY h = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, VTU_UPDATER_REGKEY, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &h) ==
                ERROR_SUCCESS) {
                RegDeleteValueW(h, L"SerialNo");
                RegCloseKey(h);
            }
        }
        // The workers report to the windows, so they must have ended before the windows are
        // deleted. Deleting a null pointer does nothing, so tests that opened no window, or
        // deleted their own, can pass through here as well.
        UpdaterEngineShutdown();
        delete theApp.m_pInstallDlg;
        theApp.m_pInstallDlg = nullptr;
        delete theApp.m_pDownloadDlg;
        theApp.m_pDownloadDlg = nullptr;
        m_main.DestroyWindow();
    }

    // Runs one item while the run-once key of the registry view given holds "<id> Install"
    // with that value; the value goes again.
    bool RunWithRunOnceValue(const wchar_t* id, REGSAM view, DWORD type, const void* data, DWORD size)
    {
        // The view flag joins the access rights and decides which of the two registry views is
        // opened. A FALSE result can mean that the key could not be opened or that the run did not
        // end in time.
        HKEY h = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &h,
                            nullptr) != ERROR_SUCCESS)
            return false;
        // The value's name is the item's id followed by " Install", for example "Brivola Install".
        std::wstring name = std::wstring(id) + L" Install";
        // Written before the run, so that the value is already pending when the engine looks for
        // it. It is removed after Run whether the run ended or timed out, because the key is the
        // system's own and would affect later tests.
        RegSetValueExW(h, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
        CUpdateInfoArray list;
        list.Add(Item(id));
        bool ended = Run(list);
        RegDeleteValueW(h, name.c_str());
        RegCloseKey(h);
        return ended;
    }

    // The computer's serial number as the updater's key holds it; removed again after the case.
    void SetSerial(const wchar_t* serial)
    {
        HKEY h = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, VTU_UPDATER_REGKEY, 0, nullptr, 0,
                                                 KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &h, nullptr));
        // Set as soon as the key is open, before the value is written, so TearDown removes the
        // value even if the test stops at a later check.
        m_bSerialWritten = true;
        // The size is in bytes and includes the closing zero: "ABC12345" has 8 characters, so (8 +
        // 1) * 2 = 18 bytes.
        RegSetValueExW(h, L"SerialNo", 0, REG_SZ, reinterpret_cast<const BYTE*>(serial),
                       static_cast<DWORD>((wcslen(serial) + 1) * sizeof(wchar_t)));
        RegCloseKey(h);
    }

    // An item whose installer is a copy of a signed fixture, served at <prefix><id>.exe.
    CUpdateInfo Item(const wchar_t* id, const wchar_t* fixture = L"good.exe", BOOL bUpdate = TRUE,
                     LONGLONG llSize = 1000, const char* pszIss = "[{1234}-A]\r\nszDir=old\r\n")
    {
        std::wstring name = std::wstring(id) + L".exe";
        // The server's file names have no leading slash but the addresses do: for the prefix
        // "/eng/T/" and id "A" the file is stored as "eng/T/A.exe" and fetched as "/eng/T/A.exe".
        // EXPECT is used because an ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(UpdateServer::Serve(m_prefix.substr(1) + name, ReadAll(Signed(fixture))));
        EXPECT_TRUE(UpdateServer::Serve(m_prefix.substr(1) + id + L".iss", pszIss));
        CUpdateInfo info;
        info.SetId(id);
        info.SetTitle((std::wstring(L"Title ") + id).c_str());
        info.SetVersion(L"1.2.3.4");
        info.SetModule(UpdateServer::Url("HTTP", m_prefix + name).c_str());
        info.SetIss(UpdateServer::Url("HTTP", m_prefix + id + L".iss").c_str());
        info.m_bUpdateItem = bUpdate;
        // The size is what the parameter says and is not measured from the served file. Tests can
        // therefore give an item a size without changing what is downloaded.
        info.m_llSize = llSize;
        info.m_llShownSize = llSize;
        info.m_bChecked = TRUE;
        return info;
    }

    // Makes one item depend on another, by index, so both must already be in the list. The
    // relation is stored in both directions: the dependant names what it needs, and the needed
    // item names who depends on it. Each call builds new lists of one entry.
    static void Needs(CUpdateInfoArray& list, INT_PTR nFrom, INT_PTR nNeeded)
    {
        CRelationList* to = CRelationList::Create();
        to->Add({list[nNeeded].GetId(), L""});
        list[nFrom].SetRelationTo(to);
        // Gives back the reference from Create. The item keeps the list alive from here on.
        to->Release();
        CRelationList* by = CRelationList::Create();
        by->Add({list[nFrom].GetId(), L""});
        list[nNeeded].SetRelationBy(by);
        by->Release();
    }

    // Presses Cancel of the download window once the first row's transfer is
    // under way, one time; bCancelled tells it was pressed.
    static std::function<void()> CancelOnceTheFirstRowRuns(bool& bCancelled)
    {
        // The function keeps a reference to the caller's variable, so that variable must live
        // until Run has returned.
        return [&bCancelled] {
            CDownloadDlg* d = static_cast<CDownloadDlg*>(theApp.m_pDownloadDlg);
            // m_llCurrent above zero means that bytes have arrived, so Cancel meets a running
            // transfer and not one still being opened. Tests use a slowed address to keep this
            // moment long enough to be seen.
            if (!bCancelled && d->m_nCurrentRow == 0 && d->m_llCurrent > 0) {
                bCancelled = true;
                ::SendMessageW(d->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
            }
        };
    }

    // Runs the engine on the list until the updater is to end (or 120 s); TRUE when it ended.
    bool Run(CUpdateInfoArray& list, std::function<void()> onEach = nullptr)
    {
        // The window is created on the heap and handed to theApp before anything can fail, so
        // TearDown deletes it even when Create returns FALSE.
        CDownloadDlg* d = new CDownloadDlg(&m_main);
        theApp.m_pDownloadDlg = d;
        d->SetDownloadList(&list);
        if (!d->Create(IDD_DOWNLOAD_DIALOG, &m_main))
            return false;
        d->ShowWindow(SW_SHOW);
        // A limit in real time: a run that hangs gives a failed test after two minutes instead of
        // a test program that stands still.
        ULONGLONG until = GetTickCount64() + 120000;
        while (!m_main.ended && GetTickCount64() < until) {
            if (onEach)
                onEach();
            // The completion or restart window stands for the user: it is answered at once.
            if (CInstallDlg* w = static_cast<CInstallDlg*>(theApp.m_pInstallDlg)) {
                // The completion window appears later than the install window and from the
                // engine's side, so it is looked for on each pass. m_completed makes the answer a
                // single one and afterwards tells the test that the window was shown.
                if (w->m_pCompletedDlg && w->m_pCompletedDlg->GetSafeHwnd() && !m_completed) {
                    m_completed = true;
                    ::PostMessageW(w->m_pCompletedDlg->GetSafeHwnd(), WM_COMMAND, IDC_COMPLETE_BUTTON, 0);
                }
                // The same for the restart window, which is answered with "later" so that no
                // restart is asked for.
                if (w->m_pRestartDlg && w->m_pRestartDlg->GetSafeHwnd() && !m_restart) {
                    m_restart = true;
                    ::PostMessageW(w->m_pRestartDlg->GetSafeHwnd(), WM_COMMAND, IDC_RESTART_LATER, 0);
                }
            }
            // Waits at most 50 ms, so onEach and the two windows are looked at about 20 times a
            // second even when no message arrives. A new message ends the wait early.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            // The queue must be emptied here: the wait above wakes for new input, and a message
            // left over from an earlier pass would not wake it.
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        return m_main.ended > 0;
    }

    // The engine's list after a run (the install order).
    std::vector<std::pair<std::wstring, int>> States()
    {
        // The tests compare the states as plain numbers. In their expectations 2 is an item that
        // was installed, 3 one whose download failed or was given up, 4 one that was not installed
        // because its installer failed, was refused or lacked a needed item, and 0 one that was
        // left unmarked. Without a download window the result is empty.
        std::vector<std::pair<std::wstring, int>> out;
        CDownloadDlg* d = static_cast<CDownloadDlg*>(theApp.m_pDownloadDlg);
        CUpdateInfoArray* list = d ? d->GetDownloadList() : nullptr;
        for (INT_PTR i = 0; list && i < list->GetSize(); ++i)
            out.push_back({list->GetAt(i).GetId().GetString(), list->GetAt(i).m_nState});
        return out;
    }

    // Static because SetUpTestSuite is static and runs before a fixture object exists.
    static bool s_registered;
    MainStandIn m_main;
    std::wstring m_prefix;
    bool m_bSerialWritten = false;
    // Run sets these when it answers the window in question, so the tests read them as "the
    // completion window came" and "the restart window came".
    bool m_completed = false;
    bool m_restart = false;
};
bool EngineTest::s_registered = false;

using StateList = std::vector<std::pair<std::wstring, int>>;

// The response file's product code names the section the folder goes into;
// a code that is not hexadecimal digits and dashes names none.
TEST(ResponseFile, TheFolderGoesIntoTheSectionOfAWellFormedProductCode)
{
    // Temp gives a full path. The profile functions need one, since they look for a bare file name
    // in the Windows folder.
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring iss = std::wstring(tmp) + L"qor_response_test.iss";
    struct Case {
        const char* text;
        BOOL bWritten;
        const wchar_t* section;
    } cases[] = {
        {"[InstallShield Silent]\r\n[{1234-ABcd}-A]\r\nszDir=old\r\n", TRUE, L"{1234-ABcd}-SdAskDestPath-0"},
        {"[{12]34}-A]\r\n", FALSE, L"{12]34}-SdAskDestPath-0"},
        {"[{}-A]\r\n", FALSE, L"{}-SdAskDestPath-0"},
        {"[{1234-A]\r\n", FALSE, L"{1234-A]-SdAskDestPath-0"},
        {"[Other]\r\n", FALSE, L"{}-SdAskDestPath-0"},
    };
    for (const Case& c : cases) {
        // CREATE_ALWAYS empties the file for each case. Otherwise the section written by the first
        // case would still be there when the refused ones are read back.
        HANDLE h = CreateFileW(iss.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD n = 0;
        WriteFile(h, c.text, static_cast<DWORD>(strlen(c.text)), &n, nullptr);
        CloseHandle(h);
        EXPECT_EQ(c.bWritten, UpdaterPrepareResponseFile(iss.c_str(), L"C:\\Qor\\Brivola")) << c.text;
        wchar_t dir[MAX_PATH] = {};
        // The empty default makes a missing section and a missing key read the same, so a refused
        // case is checked for not having written the folder under the name that its text might
        // suggest.
        GetPrivateProfileStringW(c.section, L"szDir", L"", dir, MAX_PATH, iss.c_str());
        EXPECT_STREQ(c.bWritten ? L"C:\\Qor\\Brivola" : L"", dir) << c.text;
    }
    DeleteFileW(iss.c_str());
}

// The download window's install order: every item after the items it needs, otherwise
// the list order. The relation lists are as the offer selection makes them (every item
// needed directly or further down, deepest first), so a long chain or shared needs
// reach the same items again and again: each is placed once.
TEST(InstallOrder, NeededItemsComeFirstAndOtherwiseTheListOrderHolds)
{
    struct Case {
        const char* name;
        std::vector<std::wstring> ids;                  // the download list
        std::vector<std::vector<std::wstring>> needs;   // each item's relation list
        std::vector<std::wstring> order;                // the install order
    };
    std::vector<Case> cases;
    Case chain{"a chain of 60, listed last first"};
    // Ck lists C0 to Ck-1, which gives 0 + 1 + ... + 59 = 1770 needs in total. If the needs of an
    // item were walked again each time it was reached, the visits would double from one item to
    // the next, to 2 to the power of 59 for C59, and the test would not end.
    for (int k = 59; k >= 0; --k) {
        chain.ids.push_back(L"C" + std::to_wstring(k));
        chain.needs.emplace_back();
        for (int j = 0; j < k; ++j)
            chain.needs.back().push_back(L"C" + std::to_wstring(j));
    }
    for (int k = 0; k < 60; ++k)
        chain.order.push_back(L"C" + std::to_wstring(k));
    cases.push_back(chain);
    // D needs B and C, both need A.
    cases.push_back({"a diamond", {L"D", L"C", L"B", L"A"}, {{L"A", L"B", L"C"}, {L"A"}, {L"A"}, {}},
                     {L"A", L"B", L"C", L"D"}});
    // Q needs a product that is not in the list and R; the second P is the first one's.
    cases.push_back({"list order, a foreign need, a repeated id", {L"P", L"Q", L"R", L"P"},
                     {{}, {L"Other", L"R"}, {}, {}}, {L"P", L"R", L"Q"}});
    // A cycle ends where an item is reached again while its needs are being placed.
    cases.push_back({"a cycle", {L"X", L"Y"}, {{L"Y"}, {L"X"}}, {L"Y", L"X"}});
    for (const Case& c : cases) {
        CUpdateInfoArray list;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            CUpdateInfo info;
            info.SetId(c.ids[i].c_str());
            CRelationList* to = CRelationList::Create();
            for (const auto& id : c.needs[i])
                to->Add({id.c_str(), L""});
            info.SetRelationTo(to);
            to->Release();
            list.Add(info);
        }
        // No window is created: sorting works on the list alone. SetDownloadList must come first,
        // and GetDownloadList then gives the sorted list.
        CDownloadDlg dlg(nullptr);
        dlg.SetDownloadList(&list);
        dlg.SortInstallList();
        std::vector<std::wstring> got;
        for (INT_PTR i = 0; i < dlg.GetDownloadList()->GetSize(); ++i)
            got.push_back(dlg.GetDownloadList()->GetAt(i).GetId().GetString());
        // The sorted list can be shorter than the one handed over. For P, Q, R, P it is P, then R
        // because Q needs it, then Q. The second P is dropped and the foreign need is passed over,
        // so three entries come from four.
        EXPECT_EQ(c.order, got) << c.name;
        EXPECT_EQ(c.ids.size(), static_cast<size_t>(list.GetSize())) << c.name;   // the list handed over stays
    }
}

TEST_F(EngineTest, NeededItemsInstallFirstAndTheCompletionWindowFollows)
{
    // B is put first on purpose. The list order alone would install it before A, so the order A, B
    // can come only from the relation.
    CUpdateInfoArray list;
    list.Add(Item(L"B"));
    list.Add(Item(L"A"));
    Needs(list, 0, 1);   // B needs A
    ASSERT_TRUE(Run(list));
    EXPECT_EQ((StateList{{L"A", 2}, {L"B", 2}}), States());
    auto ran = RunInstallers();
    ASSERT_EQ(2u, ran.size());
    // A result of 0 from find means that the name begins with this text. The downloaded files
    // carry a number after the id, as in "A_01.exe".
    EXPECT_EQ(0u, ran[0].find(L"A"));
    EXPECT_EQ(0u, ran[1].find(L"B"));
    EXPECT_TRUE(m_completed);
    EXPECT_FALSE(m_restart);
    EXPECT_TRUE(BoxIds().empty());
    // While an installer ran, it could be neither written nor renamed.
    for (auto& line : standin::Record(RecordPath()))
        if (line.rfind(L"RunInstaller|", 0) == 0) {
            EXPECT_NE(std::wstring::npos, line.find(L"|1|0|0")) << Narrow(line);
        }
    // The InstallShield arguments with the response file and the log.
    auto lines = standin::Record(RecordPath());
    bool bSeen = false;
    for (auto& line : lines)
        if (line.find(L"A_") != std::wstring::npos || line.find(L"\\A") != std::wstring::npos)
            bSeen = bSeen || line.find(L" /s /f1\"") != std::wstring::npos;
    // Looks through the lines that belong to A, and one with the silent switch and a response file
    // is enough.
    EXPECT_TRUE(bSeen);
}

TEST_F(EngineTest, AFailedInstallSkipsItsDependantsOnly)
{
    CUpdateInfoArray list;
    list.Add(Item(L"A"));
    list.Add(Item(L"B"));
    list.Add(Item(L"C"));
    // List order already satisfies this need, so the installers are tried as A, B, C and the
    // failure of A is known before C's turn.
    Needs(list, 2, 0);   // C needs A
    // A's installer (the first download, "A_01.exe") fails.
    standin::SetResult(L"A_01.exe", 1603);
    ASSERT_TRUE(Run(list));
    EXPECT_EQ((StateList{{L"A", 4}, {L"B", 2}, {L"C", 4}}), States());
    auto ids = BoxIds();
    // Two items end in state 4 but there is one box: the failed installer is reported, and the
    // dependant that was skipped because of it gets no box of its own.
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ(1021u, ids[0]);
    EXPECT_NE(nullptr, wcsstr(Boxes()[0].szText, L"Title A"));
    auto ran = RunInstallers();
    // The failed installer counts as run, so the record holds A and B. C is missing from it
    // because it was not started at all.
    ASSERT_EQ(2u, ran.size());
    EXPECT_EQ(0u, ran[1].find(L"B"));
    EXPECT_TRUE(UpdaterTestEnv::HasLine(L"Error:CHttpDownLoad::InstallThread: relation install is failed.Software:Title C") ||
                UpdaterTestEnv::HasLine(L"Info :install error install failed"));
}

TEST_F(EngineTest, OnlyCorrectlySignedInstallersRun)
{
    const wchar_t* fixtures[] = {L"good.exe", L"unsigned.exe", L"tampered.exe", L"foreign.exe",
                                 L"wrongpub.exe", L"expired.exe", L"serverauth.exe"};
    CUpdateInfoArray list;
    // S0 has the good installer, and S1 to S6 each have one that must be turned down for a
    // different reason. T at index 7 has a good installer too, but needs S1.
    for (int i = 0; i < 7; ++i)
        list.Add(Item((std::wstring(L"S") + std::to_wstring(i)).c_str(), fixtures[i]));
    list.Add(Item(L"T"));
    Needs(list, 7, 1);   // T needs the unsigned one
    ASSERT_TRUE(Run(list));
    EXPECT_EQ((StateList{{L"S0", 2}, {L"S1", 4}, {L"S2", 4}, {L"S3", 4}, {L"S4", 4}, {L"S5", 4}, {L"S6", 4}, {L"T", 4}}),
              States());
    auto ran = RunInstallers();
    ASSERT_EQ(1u, ran.size());
    EXPECT_EQ(0u, ran[0].find(L"S0"));
    auto ids = BoxIds();
    // Six boxes for the eight items: one for each of S1 to S6. T is skipped for its missing need
    // and not for its signature, so it adds none.
    EXPECT_EQ(std::vector<UINT>(6, 1050u), ids);
    EXPECT_NE(nullptr, wcsstr(Boxes()[0].szText, L"The installer for Title S1 has no valid publisher signature"));
    EXPECT_TRUE(m_completed);
}

TEST_F(EngineTest, ADownloadErrorStopsTheRestAndEndsBeforeTheInstallPhase)
{
    // The first installer is missing: every item is given up, the updater ends.
    CUpdateInfoArray list;
    list.Add(Item(L"A"));
    list.Add(Item(L"B"));
    list[0].SetModule(UpdateServer::Url("HTTP", m_prefix + L"f/status=404/A.exe").c_str());
    list[0].SetIss(UpdateServer::Url("HTTP", m_prefix + L"A.iss").c_str());
    ASSERT_TRUE(Run(list));
    // B was in order and is still marked 3, since the first download error gives up the items that
    // follow it. With nothing downloaded there is nothing to install, hence no completion window.
    EXPECT_EQ((StateList{{L"A", 3}, {L"B", 3}}), States());
    EXPECT_TRUE(RunInstallers().empty());
    EXPECT_EQ(std::vector<UINT>{1007u}, BoxIds());
    EXPECT_FALSE(m_completed);
}

TEST_F(EngineTest, ADownloadErrorAtTheSecondItemInstallsTheFirst)
{
    CUpdateInfoArray list;
    list.Add(Item(L"A"));
    list.Add(Item(L"B"));
    list.Add(Item(L"C"));
    // Item has already served a good file, so the address is changed afterwards. The part before
    // the prefix tells the server how to answer: here "/f/status=404" in front of "/eng/.../B.exe"
    // gives an error although the file exists.
    list[1].SetModule(UpdateServer::Url("HTTP", L"/f/status=404" + m_prefix + L"B.exe").c_str());
    ASSERT_TRUE(Run(list));
    // A had been fetched before the error and is installed. C comes after the error and is given
    // up without a request.
    EXPECT_EQ((StateList{{L"A", 2}, {L"B", 3}, {L"C", 3}}), States());
    auto ran = RunInstallers();
    ASSERT_EQ(1u, ran.size());
    EXPECT_EQ(0u, ran[0].find(L"A"));
    EXPECT_EQ(std::vector<UINT>{1007u}, BoxIds());
    EXPECT_TRUE(m_completed);
}

// The suite's installers are 32-bit programs, whose run-once values are in the 32-bit
// view of the registry (kept apart from the 64-bit one); a 64-bit installer writes the
// native view. A value of another type than text is pending all the same.
struct RunOnceCase {
    const wchar_t* id;
    // Added to the access rights when the key is opened. It selects the registry view and changes
    // nothing about the path.
    REGSAM view;
    DWORD type;
};
// gtest finds this function through the type's namespace and uses it to name the case in its
// output. Without it the struct would be printed as raw bytes.
void PrintTo(const RunOnceCase& c, std::ostream* os)
{
    *os << Narrow(c.id) << (c.view == KEY_WOW64_32KEY ? ", 32-bit view" : ", native view")
        << (c.type == REG_SZ ? ", text" : ", number");
}

class PendingRestart : public EngineTest, public ::testing::WithParamInterface<RunOnceCase>
{
};

TEST_P(PendingRestart, ARunOnceValueOpensTheRestartQuestion)
{
    const RunOnceCase& c = GetParam();
    const wchar_t text[] = L"x";
    const DWORD number = 1;
    // Both values are 4 bytes long: the text "x" with its closing zero is two characters of 2
    // bytes, and the number is a DWORD. The registry type is what tells them apart.
    ASSERT_TRUE(c.type == REG_SZ ? RunWithRunOnceValue(c.id, c.view, REG_SZ, text, sizeof(text))
                                 : RunWithRunOnceValue(c.id, c.view, REG_DWORD, &number, sizeof(number)));
    // The two windows exclude each other: with a restart pending, the question takes the place of
    // the completion window.
    EXPECT_TRUE(m_restart);
    EXPECT_FALSE(m_completed);
}

INSTANTIATE_TEST_SUITE_P(BothViews, PendingRestart,
                         ::testing::Values(RunOnceCase{L"Veltrano Organizer", KEY_WOW64_32KEY, REG_SZ},
                                           RunOnceCase{L"Veltrano Organizer", KEY_WOW64_64KEY, REG_SZ},
                                           RunOnceCase{L"Brivola", KEY_WOW64_32KEY, REG_DWORD},
                                           RunOnceCase{L"Brivola", KEY_WOW64_64KEY, REG_DWORD}));

TEST_F(EngineTest, NewSoftwareGetsItsFolderAndACountRecord)
{
    // The uploader stand-in records its command line.
    std::wstring uploader = UpdaterTestEnv::Family() + L"\\VtUDownloadCount.exe";
    // The FALSE lets the copy replace one left from an earlier run.
    ASSERT_TRUE(CopyFileW((standin::Folder() + L"\\CommandLineRecorder.exe").c_str(), uploader.c_str(), FALSE));
    std::wstring mark = UpdaterTestEnv::Family() + L"\\uploader.txt";
    // The test later waits for this file to appear, so an old one must be gone or the wait would
    // end at once with old contents.
    DeleteFileW(mark.c_str());
    SetEnvironmentVariableW(L"QOR_RECORDER_MARK", mark.c_str());
    SetSerial(L"ABC12345");
    std::wstring csv = UpdaterTestEnv::Family() + L"\\DownloadCount.csv";
    DeleteFileW(csv.c_str());

    CUpdateInfoArray list;
    list.Add(Item(L"Brivola", L"good.exe", FALSE));
    // A relative folder. It is joined to the base folder that SetUp gave as "C:\Program Files\",
    // which makes "C:\Program Files\Qor\Brivola" in the response file.
    list[0].SetInstallDir(L"Qor\\Brivola");
    ASSERT_TRUE(Run(list));
    EXPECT_EQ((StateList{{L"Brivola", 2}}), States());
    // The response file answers the destination dialog with the chosen folder.
    CDownloadDlg* d = static_cast<CDownloadDlg*>(theApp.m_pDownloadDlg);
    std::wstring iss = d->GetDownloadList()->GetAt(0).GetLocalIss().GetString();
    wchar_t dir[MAX_PATH] = {};
    GetPrivateProfileStringW(L"{1234}-SdAskDestPath-0", L"szDir", L"", dir, MAX_PATH, iss.c_str());
    EXPECT_STREQ(L"C:\\Program Files\\Qor\\Brivola", dir);
    // One record in UTF-8 with its byte-order mark and CR LF.
    std::string bytes = ReadAll(csv);
    // Stops here if the file is missing or too short, because the substr calls below count back
    // from its size and would throw on an empty string.
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ("\xEF\xBB\xBF", bytes.substr(0, 3));
    EXPECT_NE(std::string::npos, bytes.find("&OS=WIN&SOFT=BR&VL=V1.2L3&KIND=Down&MAC="));
    // Position 0 means that the record begins with the serial number directly after the byte-order
    // mark. A second record would fail the count of line ends below.
    EXPECT_EQ(0u, bytes.find("\xEF\xBB\xBFSN="));
    EXPECT_EQ("\r\n", bytes.substr(bytes.size() - 2));
    EXPECT_EQ(1, static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')));
    // The uploader ran from the family folder with its switch.
    for (int i = 0; i < 200 && !FileExists(mark); ++i)
        Sleep(20);
    // The program by its full path; the command line is only the switch.
    EXPECT_EQ(" RunFromOnlineUpdate|" + Narrow(UpdaterTestEnv::Family()) + "\r\n", ReadAll(mark));
}

TEST_F(EngineTest, AnInstallFolderThatFailsItsCheckIsNotRunAndTheOthersAre)
{
    // The base folder as the folder dialog gives it (no closing backslash) joins the product's folder with one.
    theApp.m_strDestFolder = L"C:\\Program Files";
    CUpdateInfoArray list;
    // The folder that climbs out of the base comes first in the list, which shows that its refusal
    // does not keep the later item from being installed.
    list.Add(Item(L"Up", L"good.exe", FALSE));
    list[0].SetInstallDir(L"..\\Windows");
    list.Add(Item(L"Brivola", L"good.exe", FALSE));
    // Here the product's folder brings the backslash and the base has none. The other test has it
    // the other way round, and both must give the same path with a single backslash between the
    // parts.
    list[1].SetInstallDir(L"\\Qor\\Brivola");
    ASSERT_TRUE(Run(list));
    EXPECT_EQ((StateList{{L"Up", 4}, {L"Brivola", 2}}), States());
    auto ran = RunInstallers();
    ASSERT_EQ(1u, ran.size());
    EXPECT_EQ(0u, ran[0].find(L"Brivola"));
    EXPECT_EQ(std::vector<UINT>{1021u}, BoxIds());
    EXPECT_NE(nullptr, wcsstr(Boxes()[0].szText, L"Title Up"));
    EXPECT_TRUE(UpdaterTestEnv::HasLine(L"Error:CHttpDownLoad::InstallThread: the command line is refused.Software:Title Up"));
    CDownloadDlg* d = static_cast<CDownloadDlg*>(theApp.m_pDownloadDlg);
    wchar_t dir[MAX_PATH] = {};
    GetPrivateProfileStringW(L"{1234}-SdAskDestPath-0", L"szDir", L"", dir, MAX_PATH,
                             d->GetDownloadList()->GetAt(1).GetLocalIss());
    EXPECT_STREQ(L"C:\\Program Files\\Qor\\Brivola", dir);
}

TEST_F(EngineTest, ALockedCountFileLeavesTheWindowAnswering)
{
    SetSerial(L"ABC12345");
    std::wstring csv = UpdaterTestEnv::Family() + L"\\DownloadCount.csv";
    // The share mode 0 keeps others from opening the file until this handle is closed, so the
    // record cannot be written while the test holds it.
    HANDLE hLock = CreateFileW(csv.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hLock);
    CUpdateInfoArray list;
    list.Add(Item(L"Brivola", L"good.exe", FALSE));
    list[0].SetInstallDir(L"Qor\\Brivola");
    // Queued in advance, because the Cancel sent further down returns only after its question has
    // been answered.
    VtUSeamMsgBoxPushAnswer(IDNO);
    bool bAsked = false;
    ASSERT_TRUE(Run(list, [&] {
        CDownloadDlg* d = static_cast<CDownloadDlg*>(theApp.m_pDownloadDlg);
        // The flag is already set while the file is still locked, so it tells that the record has
        // been taken up and not that it is on disk. That is the moment at which the worker is busy
        // and the window has to respond.
        if (!bAsked && theApp.m_bCountRecordWritten && hLock != INVALID_HANDLE_VALUE) {
            // The worker retries the record; the window still takes a Cancel (answered No).
            bAsked = true;
            ::SendMessageW(d->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
            EXPECT_EQ(std::vector<UINT>{1006u}, BoxIds());
            // Opening the way from inside the run lets a later attempt of the worker succeed, so
            // the record is in the file at the end.
            CloseHandle(hLock);
            hLock = INVALID_HANDLE_VALUE;
        }
    }));
    // Reached with the handle still open only if the condition above did not come true. The file
    // could not be read below while it is locked.
    if (hLock != INVALID_HANDLE_VALUE)
        CloseHandle(hLock);
    EXPECT_TRUE(bAsked);
    EXPECT_EQ((StateList{{L"Brivola", 2}}), States());
    EXPECT_NE(std::string::npos, ReadAll(csv).find("SOFT=BR"));
}

TEST_F(EngineTest, ARefusedConsentIsReportedAsSuch)
{
    // 0x800704C7 is the HRESULT form of ERROR_CANCELLED (1223, or 0x4C7), which Windows gives when
    // the user declines the elevation prompt. The same code must come back unchanged, so that
    // callers can tell a refusal from a fault.
    standin::SetResult(L"Create", 0x800704C7);
    IUnknown* p = nullptr;
    EXPECT_EQ(static_cast<HRESULT>(0x800704C7), CreateElevatedInstallerObject(nullptr, FALSE, &p));
    EXPECT_EQ(nullptr, p);
    // The set result stays in force until it is cleared. Without this the second creation would be
    // refused as well.
    standin::ClearResult(L"Create");
    EXPECT_EQ(S_OK, CreateElevatedInstallerObject(nullptr, FALSE, &p));
    ASSERT_NE(nullptr, p);
    p->Release();
}


// ---- Cancel in the download window ----

TEST_F(EngineTest, CancelYesWhileInstallingSkipsTheRestAndCompletes)
{
    CUpdateInfoArray list;
    list.Add(Item(L"A"));
    list.Add(Item(L"B"));
    list.Add(Item(L"C"));
    // B is slowed down so that A can be downloaded and its installation begun while B is still
    // arriving. The condition below needs both at the same time.
    list[1].SetModule(UpdateServer::Url("HTTP", L"/f/slow=400" + m_prefix + L"B.exe").c_str());
    bool bCancelled = false;
    VtUSeamMsgBoxPushAnswer(IDYES);
    ASSERT_TRUE(Run(list, [&] {
        CDownloadDlg* d = static_cast<CDownloadDlg*>(theApp.m_pDownloadDlg);
        if (!bCancelled && theApp.m_bInstallStarted && d->m_nCurrentRow == 1 && d->m_llCurrent > 0) {
            bCancelled = true;
            ::SendMessageW(d->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
        }
    }));
    ASSERT_TRUE(bCancelled);
    // B was under way and C had not begun; both count as given up. A's installation is not undone.
    EXPECT_EQ((StateList{{L"A", 2}, {L"B", 3}, {L"C", 3}}), States());
    EXPECT_EQ(std::vector<std::wstring>{L"A_01.exe"}, RunInstallers());
    EXPECT_EQ(std::vector<UINT>{1006u}, BoxIds());
    EXPECT_TRUE(m_completed);
    CDownloadDlg* d = static_cast<CDownloadDlg*>(theApp.m_pDownloadDlg);
    // The window is hidden and not destroyed, because States and the flags are still read from it.
    // TearDown deletes it later.
    EXPECT_TRUE(d->IsHidden());
    EXPECT_TRUE(d->m_flags.IsCancelled());
    EXPECT_FALSE(d->m_flags.IsPaused());
}

TEST_F(EngineTest, CancelYesBeforeTheFirstDownloadEndsWithNothingRun)
{
    CUpdateInfoArray list;
    list.Add(Item(L"A"));
    list.Add(Item(L"B"));
    list[0].SetModule(UpdateServer::Url("HTTP", L"/f/slow=400" + m_prefix + L"A.exe").c_str());
    bool bCancelled = false;
    VtUSeamMsgBoxPushAnswer(IDYES);
    ASSERT_TRUE(Run(list, CancelOnceTheFirstRowRuns(bCancelled)));
    ASSERT_TRUE(bCancelled);
    // The worker ends at its next block and marks nothing.
    for (int i = 0; i < 100 && UpdaterEngineRunningWorkers() > 0; ++i)
        Sleep(50);
    // Run returns as soon as the end is announced, and the worker may then still be inside a slow
    // block. The loop above gives it up to 100 * 50 ms = 5 seconds.
    EXPECT_EQ(0, UpdaterEngineRunningWorkers());
    // Both items keep 0 here, unlike the Cancel during an installation, which marks the open ones
    // 3. No install phase follows, so nothing would read the marks.
    EXPECT_EQ((StateList{{L"A", 0}, {L"B", 0}}), States());
    EXPECT_TRUE(RunInstallers().empty());
    EXPECT_EQ(std::vector<UINT>{1006u}, BoxIds());
    EXPECT_EQ(nullptr, theApp.m_pInstallDlg);
}

TEST_F(EngineTest, TheEndOfTheRunWaitsForTheWorkersWhileTheWindowsStand)
{
    CUpdateInfoArray list;
    list.Add(Item(L"A"));
    list[0].SetModule(UpdateServer::Url("HTTP", L"/f/slow=400" + m_prefix + L"A.exe").c_str());
    // The window is opened by hand and not through Run, because this test must stop in the middle
    // of the transfer and not wait for the end.
    CDownloadDlg* d = new CDownloadDlg(&m_main);
    theApp.m_pDownloadDlg = d;
    d->SetDownloadList(&list);
    ASSERT_TRUE(d->Create(IDD_DOWNLOAD_DIALOG, &m_main));
    d->ShowWindow(SW_SHOW);
    // Pump until the transfer is under way.
    const ULONGLONG until = GetTickCount64() + 60000;
    while (!(d->m_nCurrentRow == 0 && d->m_llCurrent > 0) && GetTickCount64() < until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Tells a transfer under way from the loop above running out of time. The checks after it
    // would mean nothing without a working transfer.
    ASSERT_GT(d->m_llCurrent, 0);
    ASSERT_EQ(1, UpdaterEngineRunningWorkers());
    // As at the program's end: the quit flag ends the worker's transfer; its end is logged
    // while its window still exists (the windows are deleted after this returns).
    UpdaterEngineShutdown();
    EXPECT_EQ(0, UpdaterEngineRunningWorkers());
    EXPECT_TRUE(IsWindow(d->GetSafeHwnd()));
    bool bEndLogged = false;
    for (auto& line : UpdaterTestEnv::LogTexts())
        bEndLogged = bEndLogged || line.find(L"DownloadThread: worker ended.") != std::wstring::npos;
    EXPECT_TRUE(bEndLogged);
    EXPECT_TRUE(RunInstallers().empty());
    EXPECT_EQ(0, list[0].m_nState);
}

TEST_F(EngineTest, CancelNoGoesOnWithTheSameBytes)
{
    CUpdateInfoArray list;
    list.Add(Item(L"A"));
    list[0].SetModule(UpdateServer::Url("HTTP", L"/f/slow=400" + m_prefix + L"A.exe").c_str());
    bool bCancelled = false;
    VtUSeamMsgBoxPushAnswer(IDNO);
    ASSERT_TRUE(Run(list, CancelOnceTheFirstRowRuns(bCancelled)));
    ASSERT_TRUE(bCancelled);
    EXPECT_EQ((StateList{{L"A", 2}}), States());
    CDownloadDlg* d = static_cast<CDownloadDlg*>(theApp.m_pDownloadDlg);
    // Compares the whole file, so a block lost or written twice around the pause would be noticed,
    // which the item's state alone would not show.
    EXPECT_EQ(ReadAll(Signed(L"good.exe")), ReadAll(d->GetDownloadList()->GetAt(0).GetLocalFile().GetString()));
    EXPECT_TRUE(m_completed);
}

// The download worker held after a row's completion was shown, before it recorded
// the item: a Cancel answered Yes there skips only the rows after it. Every item the
// window showed completed is installed, no other, and the run ends with the
// completion window, whether the first, a middle or the last item was held.
HANDLE g_hGateReached = nullptr;
HANDLE g_hGateRelease = nullptr;
// -1 matches no item, so the hook lets every item pass until a test chooses one.
int g_nGateItem = -1;
// Runs on the download worker's thread, while the test's message loop goes on in its own. Items
// other than the chosen one return at once.
void HoldAtGate(int nItem)
{
    if (nItem != g_nGateItem)
        return;
    // The signal must come before the wait, since the test opens the gate only after seeing it.
    // The limit of 60 seconds lets the worker go on by itself if the test fails to open the gate.
    SetEvent(g_hGateReached);
    WaitForSingleObject(g_hGateRelease, 60000);
}

// One position for the gate and the outcome expected from it. The items have no needs, so their
// order in the window, in the states and among the installers is the same.
struct GateCase {
    int nGate;                        // the item the worker is held after
    StateList states;                 // the states at the end
    std::vector<std::wstring> ran;    // the installers run
};
void PrintTo(const GateCase& c, std::ostream* os)
{
    *os << "held after item " << c.nGate;
}

class CancelAfterACompletion : public EngineTest, public ::testing::WithParamInterface<GateCase>
{
};

TEST_P(CancelAfterACompletion, InstallsEveryItemShownCompletedAndNoOther)
{
    const GateCase& c = GetParam();
    CUpdateInfoArray list;
    list.Add(Item(L"A"));
    list.Add(Item(L"B"));
    list.Add(Item(L"C"));
    // Both events stay signalled until reset. Polling the first does not use it up, and setting
    // the second again later does no harm.
    g_hGateReached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_hGateRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_nGateItem = c.nGate;
    // Must be in place before Run, which starts the worker. It is taken out after the run, so
    // downloads of other tests do not stop at the gate.
    UpdaterSetDownloadGateHook(&HoldAtGate);
    bool bCancelled = false;
    std::vector<std::wstring> shownCompleted;   // the rows that said so when Cancel was pressed
    VtUSeamMsgBoxPushAnswer(IDYES);
    const bool bEnded = Run(list, [&] {
        if (!bCancelled && WaitForSingleObject(g_hGateReached, 0) == WAIT_OBJECT_0) {
            bCancelled = true;
            CDownloadDlg* d = static_cast<CDownloadDlg*>(theApp.m_pDownloadDlg);
            for (int k = 0; k < 3; ++k) {
                wchar_t row[128] = {};
                // Read before Cancel is sent, so the texts are what the user had in view when
                // pressing it. Column 1 holds the title and the progress text.
                ListView_GetItemText(::GetDlgItem(d->GetSafeHwnd(), IDC_DOWNLOAD_LIST), k, 1, row, 128);
                if (wcsstr(row, L"download...completed"))
                    shownCompleted.push_back(row);
            }
            ::SendMessageW(d->GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
            SetEvent(g_hGateRelease);
        }
    });
    UpdaterSetDownloadGateHook(nullptr);
    // If the condition in the loop was not met, the gate is still closed. Opening it here keeps
    // the worker from being held until its limit.
    SetEvent(g_hGateRelease);
    ASSERT_TRUE(bCancelled);
    EXPECT_TRUE(bEnded);
    // The rows are worked out from the expected states: with A and B at "installed" they are
    // "Title A download...completed" and "Title B download...completed". This ties what the window
    // said to what was installed.
    std::vector<std::wstring> installedRows;
    for (const auto& s : c.states)
        if (s.second == UPDATE_STATE_INSTALLED)
            installedRows.push_back(L"Title " + s.first + L" download...completed");
    EXPECT_EQ(installedRows, shownCompleted);
    EXPECT_EQ(c.states, States());
    EXPECT_EQ(c.ran, RunInstallers());
    EXPECT_EQ(std::vector<UINT>{1006u}, BoxIds());
    EXPECT_TRUE(m_completed);
    // The worker uses the two events, so it must have ended before they are closed. TearDown would
    // end it only afterwards.
    UpdaterEngineShutdown();
    CloseHandle(g_hGateReached);
    CloseHandle(g_hGateRelease);
}

// With the gate at item 1, A and B have shown their completion, so both installers run and C is
// given up. With the gate at item 2 nothing is left to skip, and Cancel changes nothing in the
// outcome.
INSTANTIATE_TEST_SUITE_P(
    FirstMiddleLast, CancelAfterACompletion,
    ::testing::Values(GateCase{0, {{L"A", 2}, {L"B", 3}, {L"C", 3}}, {L"A_01.exe"}},
                      GateCase{1, {{L"A", 2}, {L"B", 2}, {L"C", 3}}, {L"A_01.exe", L"B_02.exe"}},
                      GateCase{2, {{L"A", 2}, {L"B", 2}, {L"C", 2}}, {L"A_01.exe", L"B_02.exe", L"C_03.exe"}}));

// The install worker's wait for an item ends once a cancelled download worker has
// ended (the item counts as skipped and the completion window follows), and on quit.
TEST_F(EngineTest, TheInstallWaitEndsAfterACancelledDownloadAndOnQuit)
{
    // Two passes, each with its own pair of windows. In the first the wait must end by itself; in
    // the second it must end because the shutdown asks it to.
    for (bool bCancel : {true, false}) {
        SCOPED_TRACE(bCancel ? "cancelled" : "quit");
        // A download window whose worker has nothing to fetch and ends.
        CUpdateInfoArray fetched;
        fetched.Add(Item(L"A"));
        // An item already in this state is passed over, so the worker ends without a request.
        fetched[0].m_nState = UPDATE_STATE_NOT_INSTALLED;
        CDownloadDlg* d = new CDownloadDlg(&m_main);
        theApp.m_pDownloadDlg = d;
        d->SetDownloadList(&fetched);
        ASSERT_TRUE(d->Create(IDD_DOWNLOAD_DIALOG, &m_main));
        if (bCancel)
            d->m_flags.Cancel();
        // An install list whose item no worker will ever download.
        CUpdateInfoArray waiting;
        waiting.Add(Item(L"B"));
        CInstallDlg* w = new CInstallDlg(&m_main);
        theApp.m_pInstallDlg = w;
        w->SetInstallList(&waiting, FALSE);
        ASSERT_TRUE(w->Create(IDD_INSTALL_DIALOG, &m_main));
        if (bCancel) {
            const ULONGLONG until = GetTickCount64() + 60000;
            while (!(w->m_pCompletedDlg && w->m_pCompletedDlg->GetSafeHwnd()) && GetTickCount64() < until) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
            // The wait ended by itself and the install phase went on to its last window, even
            // though B was not in the list the download worker had.
            EXPECT_TRUE(w->m_pCompletedDlg && w->m_pCompletedDlg->GetSafeHwnd());
            EXPECT_EQ(UPDATE_STATE_DOWNLOAD_FAILED, waiting[0].m_nState);
        }
        // In the second pass this is the step under test: it would hang if the install worker kept
        // waiting for an item that does not come.
        UpdaterEngineShutdown();
        EXPECT_EQ(0, UpdaterEngineRunningWorkers());
        EXPECT_TRUE(RunInstallers().empty());
        // The windows use the two lists of this pass and must go before the lists do. The pointers
        // in theApp are cleared as well, or TearDown would delete the windows a second time.
        delete w;
        theApp.m_pInstallDlg = nullptr;
        delete d;
        theApp.m_pDownloadDlg = nullptr;
    }
}

// ---- The install and restart windows ----

UINT g_uRebootFlags = 0;
DWORD g_dwRebootReason = 0;
// Takes the place of the system call, so the machine running the tests is not restarted. What the
// window asked for is kept in the two globals, and the error code is there for the caller to log.
BOOL RecordReboot(UINT uFlags, DWORD dwReason)
{
    g_uRebootFlags = uFlags;
    g_dwRebootReason = dwReason;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;   // refused: logged, and the updater still ends
}

TEST_F(EngineTest, RestartNowMarksTheSetupRunAndRestartsPlanned)
{
    // Starts from 0, so that the 1 read below can come only from the button's handler.
    WritePrivateProfileStringW(L"Common", L"StartUpdate", L"0", theApp.m_strSetupIniPath);
    theApp.m_bSetupRun = TRUE;
    theApp.m_nFromDVD = 1;
    UpdaterSetRebootHook(&RecordReboot);
    CRestartConfrimDlg dlg(&m_main);
    ASSERT_TRUE(dlg.Create(IDD_RESTART_DIALOG, &m_main));
    ::SendMessageW(dlg.GetSafeHwnd(), WM_COMMAND, IDC_RESTART_NOW, 0);
    UpdaterSetRebootHook(nullptr);
    // SetUp does not reset this flag, so it is put back here for the tests that follow.
    theApp.m_bSetupRun = FALSE;
    EXPECT_EQ(static_cast<UINT>(EWX_REBOOT | EWX_FORCEIFHUNG), g_uRebootFlags);
    EXPECT_EQ(static_cast<DWORD>(SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION |
                                 SHTDN_REASON_FLAG_PLANNED), g_dwRebootReason);
    EXPECT_EQ(1, static_cast<int>(GetPrivateProfileIntW(L"Common", L"StartUpdate", 0, theApp.m_strSetupIniPath)));
    EXPECT_TRUE(UpdaterTestEnv::HasLine(L"Error:CRestartConfrimDlg::OnButtonRestart: the restart is refused."));
    MSG msg;
    // This test pumps no messages, so the posted end message is still in the queue. The filter
    // picks it out by window and number, and it must be there although the restart was refused.
    EXPECT_TRUE(PeekMessageW(&msg, m_main.GetSafeHwnd(), WM_UPDATER_END, WM_UPDATER_END, PM_REMOVE));
}

TEST_F(EngineTest, TheInstallWindowOnlyFlashesOnCloseEnterAndEsc)
{
    CUpdateInfoArray list;
    CInstallDlg dlg(&m_main);
    dlg.SetInstallList(&list, FALSE);
    theApp.m_bInstallStarted = TRUE;
    ASSERT_TRUE(dlg.Create(IDD_INSTALL_DIALOG, &m_main));
    // WM_CLOSE is the close button, and WM_COMMAND with IDCANCEL is what Esc sends. Enter follows
    // below as IDOK. After each one the window must still exist.
    for (UINT msg : {static_cast<UINT>(WM_CLOSE), static_cast<UINT>(WM_COMMAND)}) {
        ::SendMessageW(dlg.GetSafeHwnd(), msg, msg == WM_COMMAND ? IDCANCEL : 0, 0);
        EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd()));
    }
    ::SendMessageW(dlg.GetSafeHwnd(), WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd()));
    HWND hBar = ::GetDlgItem(dlg.GetSafeHwnd(), IDC_INSTALL_PROGRESS);
    EXPECT_TRUE(::GetWindowLongW(hBar, GWL_STYLE) & PBS_MARQUEE);
    wchar_t text[64] = {};
    ::GetDlgItemTextW(dlg.GetSafeHwnd(), IDC_INSTALL_TEXT, text, 64);
    // The list is empty, so the count is 0 while the position shown starts at 1.
    EXPECT_STREQ(L"Installing 1/0...", text);
    // The dialog is a local object and is destroyed when the test returns, before TearDown runs.
    // Its worker therefore has to end here.
    UpdaterEngineShutdown();
}


// ---- The installation checks ----

ULONGLONG g_ullFree = 0;
BOOL g_bFreeReadable = TRUE;
// Gives the same free space whatever the path, and the result separately, so a case can have a
// large figure that still counts as unreadable.
BOOL FakeFree(LPCWSTR, ULONGLONG* p)
{
    *p = g_ullFree;
    return g_bFreeReadable;
}
DWORD FakeDrives(DWORD, LPWSTR out)
{
    // The format of the system's drive list: each root ends with a zero and one more zero closes
    // the list. That makes 9 characters copied, and the 8 returned leave out the last zero.
    memcpy(out, L"C:\\\0N:\\\0\0", 9 * sizeof(wchar_t));
    return 8;
}
UINT FakeType(LPCWSTR root)
{
    return root[0] == L'N' ? DRIVE_REMOTE : DRIVE_FIXED;
}

TEST(InstallChecks, DiskSpaceKeepsAMarginOnFixedDrivesOnly)
{
    // The first place is for the administrator check, which plays no part in the disk space and
    // stays empty here.
    UpdaterCheckHooks hooks = {nullptr, &FakeFree, &FakeType, &FakeDrives};
    UpdaterSetCheckHooks(&hooks);
    // Sizes are in MiB. The check asks for the install size plus 50, so 10 needs 60: 55 is too
    // little and 61 is enough.
    struct Row { const wchar_t* install; LONGLONG mib; ULONGLONG freeMib; BOOL readable; BOOL ok; } rows[] = {
        {L"C:\\Program Files\\A", 10, 55, TRUE, FALSE},   // 10 + 50 > 55
        {L"C:\\Program Files\\A", 10, 61, TRUE, TRUE},
        {L"N:\\Shared\\A", 10, 55, TRUE, TRUE},            // a network drive is not counted
        {L"C:\\Program Files\\A", 1, 1000, FALSE, FALSE},  // unreadable free space is not enough
    };
    for (const Row& r : rows) {
        CUpdateInfoArray list;
        CUpdateInfo info;
        info.m_bUpdateItem = TRUE;
        // With no download size, the install size is the only demand on the drive, although the
        // temporary folder is on C: as well.
        info.m_llSize = 0;
        info.m_llInstallSize = r.mib * 1024 * 1024;
        info.SetInstallPath(r.install);
        list.Add(info);
        g_ullFree = r.freeMib * 1024 * 1024;
        g_bFreeReadable = r.readable;
        EXPECT_EQ(r.ok, UpdaterCheckDiskSpace(list, L"C:\\users\\x\\Temp\\", nullptr)) << Narrow(r.install) << r.freeMib;
    }
    // Sizes from the server that add up past any count still need more than the drive has.
    CUpdateInfoArray huge;
    CUpdateInfo big;
    big.m_bUpdateItem = TRUE;
    big.m_llSize = 0;
    // The largest signed 64-bit value. Two of them do not fit into a signed sum, and the unsigned
    // sum is so close to its end that the margin would wrap it round to a small number. The check
    // must then still say no.
    big.m_llInstallSize = 0x7FFFFFFFFFFFFFFFLL;
    big.SetInstallPath(L"C:\\Program Files\\A");
    huge.Add(big);
    huge.Add(big);
    g_ullFree = 0x7FFFFFFFFFFFFFFFULL;
    g_bFreeReadable = TRUE;
    EXPECT_FALSE(UpdaterCheckDiskSpace(huge, L"C:\\users\\x\\Temp\\", nullptr));
    // The hooks are a local variable, so the pointer to them must not be left behind when the test
    // returns. The checks above are EXPECTs, which let a failing test reach this line.
    UpdaterSetCheckHooks(nullptr);
}

TEST(InstallChecks, FolderProbesNeverTouchAFileAndSkipManuals)
{
    UpdaterTestEnv::Install();
    std::wstring folder = UpdaterTestEnv::Family() + L"\\product";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring existing = folder + L"\\vtu";
    HANDLE h = CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, "keep", 4, &n, nullptr);
    CloseHandle(h);
    EXPECT_TRUE(UpdaterProbeFolder(folder.c_str()));
    // The name was already taken, and the probe still has to succeed, without changing that file
    // and without leaving one of its own behind.
    EXPECT_EQ("keep", ReadAll(existing));
    EXPECT_FALSE(FileExists(folder + L"\\vtu1"));

    struct Row { const wchar_t* id; std::wstring path; int result; } rows[] = {
        {L"Brivola", folder, 0},
        {L"Brivola", folder + L"\\missing", -3},
        {L"Brivola", existing, -1},                      // a file: nothing can be made inside it
        {L"Veltrano Manual", existing, 0},               // manuals are not probed
        {L"Veltrano Online Update", L"", -4},
    };
    for (const Row& r : rows) {
        CUpdateInfoArray list;
        CUpdateInfo info;
        info.SetId(r.id);
        info.SetTitle(r.id);
        info.SetInstallPath(r.path.c_str());
        list.Add(info);
        CString title;
        EXPECT_EQ(r.result, UpdaterCheckFolderAccess(list, &title)) << Narrow(r.id) << " " << Narrow(r.path);
        // The title is compared for the result -1 alone, where it names the product whose folder
        // could not be written.
        if (r.result == -1)
            EXPECT_STREQ(r.id, title.GetString());
    }
    EXPECT_TRUE(UpdaterIsCurUserAdmin());   // Wine's user is an administrator
}

BOOL NotAdmin()
{
    return FALSE;
}

TEST_F(EngineTest, InstallAsksForConsentAgainAfterARefusalThenChecks)
{
    // SetUp has already obtained the installer object. It is given up so that the Install button
    // has to ask for consent itself.
    if (theApp.m_pElevatedInstaller) {
        theApp.m_pElevatedInstaller->Release();
        theApp.m_pElevatedInstaller = nullptr;
    }
    mainwnd::Prepare(1, 0);
    theApp.m_arrNeedUpdate.Add(mainwnd::Item(L"Brivola", TRUE, TRUE, 1000));
    CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
    UpdaterCheckHooks hooks = {&NotAdmin, nullptr, nullptr, nullptr};
    mainwnd::RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
        // The first press meets a refusal, and the second, once the result is cleared, gets its
        // object. The window must stay usable in between.
        standin::SetResult(L"Create", 0x800704C7);
        ::SendMessageW(d.GetSafeHwnd(), WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(BoxIds().empty());   // a refused consent is a cancel: no message
        EXPECT_FALSE(d.m_bElevated);
        standin::ClearResult(L"Create");
        // The hook is put in for the second press alone. It makes the administrator check fail, so
        // box 1011 proves that the checks follow the consent and stops the install before a
        // download begins.
        UpdaterSetCheckHooks(&hooks);
        ::SendMessageW(d.GetSafeHwnd(), WM_COMMAND, IDOK, 0);
        UpdaterSetCheckHooks(nullptr);
        EXPECT_TRUE(d.m_bElevated);
        EXPECT_EQ(std::vector<UINT>{1011u}, BoxIds());
        EXPECT_TRUE(::IsWindow(d.GetSafeHwnd()));
    });
    int nCreates = 0, nRefused = 0;
    for (auto& line : standin::Record(RecordPath())) {
        // A refused attempt is recorded under a word of its own, so the two counters show one
        // refusal and one success.
        nCreates += line == L"Create";
        nRefused += line == L"CreateRefused";
    }
    EXPECT_EQ(1, nRefused);
    EXPECT_EQ(1, nCreates);
}



TEST_F(EngineTest, InstallFromTheMainWindowRunsThroughToTheCompletionWindow)
{
    CUpdateInfo item = Item(L"Brivola");
    mainwnd::Prepare(1, 0);
    // An existing folder that can be written to, because this path goes through the installation
    // checks, which turn down a missing or empty one.
    item.SetInstallPath(UpdaterTestEnv::Family().c_str());
    item.m_llInstallSize = 1000;
    theApp.m_arrNeedUpdate.Add(item);
    CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
    bool bCompleted = false;
    mainwnd::RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
        ::SendMessageW(d.GetSafeHwnd(), WM_COMMAND, IDOK, 0);
        // An ASSERT in here leaves only this inner function. The checks after RunWindow are still
        // made and would report the rest.
        ASSERT_NE(nullptr, theApp.m_pDownloadDlg);
        EXPECT_FALSE(::IsWindowVisible(d.GetSafeHwnd()));
        ULONGLONG until = GetTickCount64() + 60000;
        while (GetTickCount64() < until && ::IsWindow(d.GetSafeHwnd())) {
            CInstallDlg* w = static_cast<CInstallDlg*>(theApp.m_pInstallDlg);
            if (!bCompleted && w && w->m_pCompletedDlg && w->m_pCompletedDlg->GetSafeHwnd()) {
                bCompleted = true;
                ::PostMessageW(w->m_pCompletedDlg->GetSafeHwnd(), WM_COMMAND, IDC_COMPLETE_BUTTON, 0);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // The end message is passed on first, so the window can close itself, and then the
                // loop is left without handling what is still queued.
                if (msg.message == WM_UPDATER_END && msg.hwnd == d.GetSafeHwnd()) {
                    ::DispatchMessageW(&msg);
                    return;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    });
    EXPECT_TRUE(bCompleted);
    EXPECT_EQ(std::vector<UINT>{1024u}, BoxIds());
    EXPECT_EQ(StateList({{L"Brivola", 2}}), States());
    EXPECT_EQ(1u, RunInstallers().size());
}

// ---- The self-update ----

HANDLE StartRecorder(const std::wstring& exe, const std::wstring& waitFile)
{
    // The file must exist before the program starts, because the program stays for as long as it
    // is there. Deleting the file is how a test closes the program.
    HANDLE h = CreateFileW(waitFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    SetEnvironmentVariableW(L"QOR_RECORDER_WAIT", waitFile.c_str());
    // CreateProcessW may write into the command line, so it gets a buffer of its own. The quotes
    // keep a path with spaces in one piece.
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    // The child took its copy of the environment when it started. Clearing the variable keeps
    // programs started later, such as the installers, from waiting on the same file.
    SetEnvironmentVariableW(L"QOR_RECORDER_WAIT", nullptr);
    CloseHandle(pi.hThread);
    // The caller owns the process handle and has to close it.
    return pi.hProcess;
}

TEST_F(EngineTest, SelfUpdateWaitsForTheSettingsProgramAndEndsTheWatcher)
{
    std::wstring recorder = standin::Folder() + L"\\CommandLineRecorder.exe";
    std::wstring setting = UpdaterTestEnv::Family() + L"\\VtUSetting.exe";
    std::wstring watcher = UpdaterTestEnv::Family() + L"\\VtUWatcher.exe";
    ASSERT_TRUE(CopyFileW(recorder.c_str(), setting.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(recorder.c_str(), watcher.c_str(), FALSE));
    std::wstring settingWait = UpdaterTestEnv::Family() + L"\\setting.wait";
    std::wstring watcherWait = UpdaterTestEnv::Family() + L"\\watcher.wait";
    HANDLE hSetting = StartRecorder(setting, settingWait);
    HANDLE hWatcher = StartRecorder(watcher, watcherWait);
    ASSERT_NE(nullptr, hSetting);
    ASSERT_NE(nullptr, hWatcher);
    // The user closes the settings program a moment after the question.
    std::thread closer([&] {
        // The delay leaves the program running long enough for the self-update to find it and ask.
        Sleep(1500);
        DeleteFileW(settingWait.c_str());
    });

    CUpdateInfoArray list;
    list.Add(Item(L"Veltrano Online Update"));
    // This worker is started before the download window exists. It has to wait for the item that
    // Run then begins to fetch.
    UpdaterEngineStartWorker(&SelfUpdateThread, &m_main);
    // The result is kept and checked after the join. An ASSERT that returned in between would
    // destroy a running thread object, which ends the whole test program.
    bool ended = Run(list);
    closer.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(theApp.m_bSelfUpdated);
    auto ids = BoxIds();
    ASSERT_FALSE(ids.empty());
    // The question may be put more than once while the settings program is still open, so the
    // number of boxes is left free and only their kind is fixed.
    for (UINT id : ids)
        EXPECT_EQ(1002u, id);
    EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION), Boxes()[0].uType);
    // The watcher was ended (its wait file is still there), the settings program ended itself.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hWatcher, 5000));
    EXPECT_TRUE(FileExists(watcherWait));
    // This program ended because its file was deleted by the helper thread. The watcher's file is
    // untouched, so the watcher can only have been ended from outside.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hSetting, 5000));
    // The own installer started without a wait.
    bool bSeen = false;
    for (auto& line : standin::Record(RecordPath()))
        if (line.rfind(L"RunInstaller|", 0) == 0) {
            bSeen = true;
            EXPECT_NE(std::wstring::npos, line.find(L"Veltrano Online Update_01.exe|")) << Narrow(line);
            EXPECT_NE(std::wstring::npos, line.find(L"|0|0|")) << Narrow(line);
        }
    EXPECT_TRUE(bSeen);
    DeleteFileW(watcherWait.c_str());
    CloseHandle(hSetting);
    CloseHandle(hWatcher);
}


TEST_F(EngineTest, ASelfUpdateWithoutAValidSignatureIsNotRunAndSaysSo)
{
    CUpdateInfoArray list;
    list.Add(Item(L"Veltrano Online Update", L"wrongpub.exe"));
    list[0].SetTitle(L"Veltrano Online Update");
    UpdaterEngineStartWorker(&SelfUpdateThread, &m_main);
    ASSERT_TRUE(Run(list));
    EXPECT_FALSE(theApp.m_bSelfUpdated);
    EXPECT_TRUE(RunInstallers().empty());
    // The single box is the one about the signature. No settings program is running in this test,
    // so the question about it does not come.
    ASSERT_EQ(std::vector<UINT>{1050u}, BoxIds());
    EXPECT_NE(nullptr, wcsstr(Boxes()[0].szText, L"The installer for Veltrano Online Update has no valid publisher"));
}

// ---- The download window's figures ----

TEST_F(EngineTest, StatusLineAndPercentagesOfThreeItems)
{
    // Sizes are in MiB. 10, 20 and 70 make 100, so the line says 10% after the first item and 10 +
    // 20 = 30% after the second. With sizes of 0 or below there is no total to divide by, and it
    // stays at 0%.
    struct Case { LONGLONG sizes[3]; int after1, after2; } cases[] = {
        {{10, 20, 70}, 10, 30},
        {{0, 0, 0}, 0, 0},
        {{-1, -1, -1}, 0, 0},
    };
    for (const Case& c : cases) {
        CUpdateInfoArray list;
        for (int i = 0; i < 3; ++i) {
            CUpdateInfo info;
            info.SetId((std::wstring(L"P") + std::to_wstring(i)).c_str());
            info.SetTitle(info.GetId());
            info.m_llSize = c.sizes[i] * 1024 * 1024;
            info.m_llShownSize = info.m_llSize;
            info.m_nState = UPDATE_STATE_NOT_INSTALLED;   // the worker passes them over
            list.Add(info);
        }
        CDownloadDlg* d = new CDownloadDlg(&m_main);
        theApp.m_pDownloadDlg = d;
        d->SetDownloadList(&list);
        ASSERT_TRUE(d->Create(IDD_DOWNLOAD_DIALOG, &m_main));
        wchar_t text[256] = {};
        ::SendMessageW(d->GetSafeHwnd(), WM_ENGINE_TAKE_ITEM, 0, 0);
        ::SendMessageW(d->GetSafeHwnd(), WM_ENGINE_PROGRESS, static_cast<WPARAM>(c.sizes[0] * 1024 * 512), 0);
        // The test sends the worker's messages itself. The progress sent was size * 1024 * 512
        // bytes, which is half of size * 1024 * 1024: 5242880 of 10485760 for the first case, so
        // the bar is at 50.
        int half = static_cast<int>(::SendDlgItemMessageW(d->GetSafeHwnd(), IDC_DOWNLOAD_PROGRESS, PBM_GETPOS, 0, 0));
        EXPECT_EQ(c.sizes[0] > 0 ? 50 : 0, half);
        ::SendMessageW(d->GetSafeHwnd(), WM_ENGINE_ITEM_COMPLETE, 0, 0);
        ::GetDlgItemTextW(d->GetSafeHwnd(), IDC_DOWNLOAD_STATUS, text, 256);
        EXPECT_NE(nullptr, wcsstr(text, (L", " + std::to_wstring(c.after1) + L"% completed").c_str())) << Narrow(text);
        EXPECT_EQ(0u, std::wstring(text).find(L"Downloading 3 software programs ("));
        ::SendMessageW(d->GetSafeHwnd(), WM_ENGINE_TAKE_ITEM, 0, 1);
        // Taking the next item sets the bar back, since it shows the current item and not the
        // whole download.
        EXPECT_EQ(0, ::SendDlgItemMessageW(d->GetSafeHwnd(), IDC_DOWNLOAD_PROGRESS, PBM_GETPOS, 0, 0));
        ::SendMessageW(d->GetSafeHwnd(), WM_ENGINE_ITEM_COMPLETE, 0, 1);
        ::GetDlgItemTextW(d->GetSafeHwnd(), IDC_DOWNLOAD_STATUS, text, 256);
        EXPECT_NE(nullptr, wcsstr(text, (L", " + std::to_wstring(c.after2) + L"% completed").c_str())) << Narrow(text);
        // The list rows tell the items' states.
        wchar_t row[128] = {};
        ListView_GetItemText(::GetDlgItem(d->GetSafeHwnd(), IDC_DOWNLOAD_LIST), 1, 1, row, 128);
        EXPECT_STREQ(L"P1 download...completed", row);
        // The third item has not been taken yet, so its row lacks the closing word, while the row
        // above it was marked by the second completion message.
        ListView_GetItemText(::GetDlgItem(d->GetSafeHwnd(), IDC_DOWNLOAD_LIST), 2, 1, row, 128);
        EXPECT_STREQ(L"P2 download...", row);
        // Each case has a window of its own, so the worker and the window go before the next one
        // is created. The cleared pointer keeps TearDown from deleting the last window again.
        UpdaterEngineShutdown();
        delete d;
        theApp.m_pDownloadDlg = nullptr;
    }
}

}  // namespace
