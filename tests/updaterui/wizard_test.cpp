// The installation wizard in-process against the fake update server and the
// elevated installer stand-in: the order of the pages from Install, the licence
// page's walk over the agreements, its failures and the self-update, the
// destination page's write and space tests, the folder dialog's rule, the
// print-out's layout.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <functional>
#include <string>
#include <vector>
#include "MainWindowFixture.h"
#include "UpdateServer.h"
#include "standin/ElevatedInstallerStandIn.h"
#include "standin/StandInRegistry.h"
#include "updater/CDownloadDlg.h"
#include "updater/CInstallDestFolderDlg.h"
#include "updater/CLicenseDlg.h"
#include "updater/CWaitingDlg.h"
#include "updater/InstallChecks.h"
#include "updater/UpdateEngine.h"

CVeltranoUpdaterApp theApp;

namespace {

const LONGLONG MiB = 1024 * 1024;

// SetUp deletes this file, so a test sees no calls of an earlier one in it.
std::wstring RecordPath()
{
    return UpdaterTestEnv::Family() + L"\\standin-record.txt";
}

// Pumps this thread's messages until done() holds; false after 20 s.
bool PumpUntil(const std::function<bool()>& done)
{
    const ULONGLONG end = GetTickCount64() + 20000;
    // The condition is tested before the deadline, so one that already holds returns without
    // pumping.
    while (!done()) {
        if (GetTickCount64() > end)
            return false;
        // Waits for input or 50 ms, whichever is first. The time limit matters for conditions set
        // by another thread or process, which may post no message here.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        // Empties the queue before the condition is tested again, so done() may be called after
        // several messages at once.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}


using mainwnd::BoxIds;
using mainwnd::MainStandIn;

// Matches part of a line, and lines of earlier steps count too; clear the log first where an old
// line could match.
bool Logged(const std::wstring& text)
{
    for (auto& line : UpdaterTestEnv::LogTexts())
        if (line.find(text) != std::wstring::npos)
            return true;
    return false;
}

// The text goes in unescaped, so a backslash or a brace in it would be read as RTF markup. The
// closing \par can leave a line break in the control, which is why tests check how the text begins
// and not the whole of it.
std::string Rtf(const char* text)
{
    return std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ") + text + "\\par}";
}

std::wstring AgreementText(CLicenseDlg& page)
{
    CString text;
    page.m_richLicense.GetWindowText(text);
    return text.GetString();
}

// The first load has shown an agreement: Next waits for the accept (it starts enabled).
bool Loaded(CLicenseDlg& page)
{
    return !IsWindowEnabled(GetDlgItem(page.m_hWnd, IDC_LIC_NEXT)) &&
           IsWindowEnabled(GetDlgItem(page.m_hWnd, IDC_LIC_DECLINE));
}

bool Checked(HWND h, int id)
{
    return IsDlgButtonChecked(h, id) == BST_CHECKED;
}

// Fixed drive C: only, with the free space a test sets.
ULONGLONG g_ullFree = 0;
const UpdaterCheckHooks kDriveHooks = {
    [] { return TRUE; },
    [](LPCWSTR, ULONGLONG* p) { *p = g_ullFree; return TRUE; },
    [](LPCWSTR root) -> UINT { return towupper(root[0]) == L'C' ? DRIVE_FIXED : DRIVE_REMOTE; },
    [](DWORD, LPWSTR out) -> DWORD { memcpy(out, L"C:\\\0D:\\\0", 9 * sizeof(wchar_t)); return 8; },
};

// Counts the calls of the hook that stands in for starting the self-update worker. The worker's
// answer is then sent by the test itself as WM_ENGINE_ELEVATED.
int g_nSelfUpdateStarts = 0;

// The COM registration and the elevated installer object are shared by the whole suite; the rest
// is put back for each test. m_main plays the main window, and its ended counter tells how often a
// page has ended the updater.
class WizardTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Comes first, since RecordPath takes its folder from this environment.
        UpdaterTestEnv::Install();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The outcome is kept and asserted in SetUp, so that every test fails clearly when
        // registration failed.
        s_registered = standin::Register(RecordPath()) && standin::RegisterClassObjects();
        InitCommonControls();
    }
    static void TearDownTestSuite()
    {
        // The object is reused from test to test, so its reference is given back only here.
        if (theApp.m_pElevatedInstaller) {
            theApp.m_pElevatedInstaller->Release();
            theApp.m_pElevatedInstaller = nullptr;
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(UpdateServer::Available());
        ASSERT_TRUE(s_registered);
        mainwnd::Prepare(0, 0);
        ASSERT_TRUE(theApp.CreateSavePath());
        theApp.m_strDestFolder.Empty();
        theApp.m_strNewSoftLicense.Empty();
        theApp.m_strNewSoftAddPathIni = (UpdaterTestEnv::Family() + L"\\NewSoftAddPath.ini").c_str();
        standin::Register(RecordPath());
        standin::ClearResult(L"TestFolderWrite");
        DeleteFileW(RecordPath().c_str());
        if (!theApp.m_pElevatedInstaller)
            ASSERT_EQ(S_OK, CreateElevatedInstaller(nullptr));
        // Plenty for the sizes used here; tests of the space check lower it.
        g_ullFree = 1000 * MiB;
        theApp.m_bInstallStarted = FALSE;
        theApp.m_bSelfUpdated = FALSE;
        SetEvent(theApp.m_hDownloadInstallEvent);
        // From here on, drives, free space and administrator rights come from the hooks and not
        // from the machine.
        UpdaterSetCheckHooks(&kDriveHooks);
        g_nSelfUpdateStarts = 0;
        CLicenseDlg::SetSelfUpdateStartHook([](CLicenseDlg*) { ++g_nSelfUpdateStarts; });
        RECT rc = {0, 0, 10, 10};
        ASSERT_TRUE(m_main.CreateEx(0, L"STATIC", L"main", WS_POPUP, rc, nullptr, 0));
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Widens the test's name character by character, which is enough for ASCII. With a path
        // such as wiz/PagesKeepTheirLayout/ several tests can serve an a.rtf without replacing
        // each other's text.
        m_prefix = L"wiz/" + std::wstring(info->name(), info->name() + strlen(info->name())) + L"/";
    }

    // The engine is stopped before the download window is deleted. The pointer must be null
    // afterwards, because OpenLicensePage takes a non-null one as a sign that the download window
    // has opened.
    void TearDown() override
    {
        UpdaterEngineShutdown();
        delete theApp.m_pDownloadDlg;
        theApp.m_pDownloadDlg = nullptr;
        UpdaterSetCheckHooks(nullptr);
        CLicenseDlg::SetSelfUpdateStartHook(nullptr);
        CInstallDestFolderDlg::SetBrowseHook(nullptr);
        m_main.DestroyWindow();
    }

    // A served agreement's address.
    std::wstring Served(const wchar_t* name, const char* text)
    {
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(UpdateServer::Serve(m_prefix + name, Rtf(text)));
        return UpdateServer::Url("HTTP", L"/" + m_prefix + name);
    }

    // An empty licence makes a record without an agreement, which the licence page passes over.
    // bUpdate FALSE makes it new software. The size is 1 MiB until a test changes it.
    static CUpdateInfo Record(const wchar_t* id, const std::wstring& licence, BOOL bUpdate = TRUE)
    {
        CUpdateInfo info = mainwnd::Item(id, bUpdate, TRUE, MiB);
        info.SetLicense(licence.c_str());
        return info;
    }

    // A licence page for list, created and shown as its creators do, after its first load.
    std::unique_ptr<CLicenseDlg> OpenLicensePage(CUpdateInfoArray& list, CWnd* pPrev)
    {
        // The page works on the caller's list and writes the local agreement file's path into it,
        // so the list must outlive the page.
        std::unique_ptr<CLicenseDlg> page(new CLicenseDlg(&m_main));
        page->m_pPrevPage = pPrev;
        // List and previous page are set before Create, because creating the dialog already runs
        // its initialisation.
        page->SetDownloadList(&list);
        EXPECT_TRUE(page->Create(IDD_LICENSE_DIALOG, &m_main));
        page->ShowWindow(SW_SHOW);
        // Not every page ends up showing an agreement: it may end the updater, start the
        // self-update or open the download window. Each of these ends the wait too; otherwise such
        // tests would run into the 20 seconds.
        EXPECT_TRUE(PumpUntil([&] {
            return Loaded(*page) || m_main.ended > 0 || g_nSelfUpdateStarts > 0 || theApp.m_pDownloadDlg != nullptr;
        }));
        return page;
    }

    static bool s_registered;
    MainStandIn m_main;
    std::wstring m_prefix;
};
bool WizardTest::s_registered = false;

// B, in the middle, has no agreement, so the walk goes from index 0 to 2 and back from 2 to 0.
TEST_F(WizardTest, AgreementsOneAfterTheOtherEachAcceptedAndNotFetchedTwice)
{
    CUpdateInfoArray list;
    list.Add(Record(L"A", Served(L"a.rtf", "Agreement of A")));
    list.Add(Record(L"B", L""));
    list.Add(Record(L"C", Served(L"c.rtf", "Agreement of C")));
    RECT rc = {0, 0, 10, 10};
    // A real window as previous page, so that Back from the first agreement has something visible
    // to return to.
    CWnd prev;
    ASSERT_TRUE(prev.CreateEx(0, L"STATIC", L"prev", WS_POPUP, rc, nullptr, 0));
    auto page = OpenLicensePage(list, &prev);
    HWND h = page->m_hWnd;
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(0, page->m_nIndex);
    EXPECT_EQ(0u, AgreementText(*page).find(L"Agreement of A"));
    EXPECT_TRUE(Checked(h, IDC_LIC_DECLINE));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, IDC_LIC_NEXT)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, IDC_LIC_BACK)));
    // The downloaded file's path is kept in the record; showing A again reads that file and sends
    // no second request.
    EXPECT_FALSE(list[0].GetLocalLicense().IsEmpty());

    SendMessageW(h, WM_COMMAND, IDC_LIC_ACCEPT, 0);
    EXPECT_TRUE(Checked(h, IDC_LIC_ACCEPT) && !Checked(h, IDC_LIC_DECLINE));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, IDC_LIC_NEXT)));
    SendMessageW(h, WM_COMMAND, IDC_LIC_NEXT, 0);
    // Index 1 is B, which is skipped.
    EXPECT_EQ(2, page->m_nIndex);
    EXPECT_EQ(0u, AgreementText(*page).find(L"Agreement of C"));
    EXPECT_TRUE(Checked(h, IDC_LIC_DECLINE));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, IDC_LIC_NEXT)));

    // Back to A: shown from its file, decline again; Back once more leads to the previous page.
    SendMessageW(h, WM_COMMAND, IDC_LIC_BACK, 0);
    EXPECT_EQ(0, page->m_nIndex);
    EXPECT_EQ(0u, AgreementText(*page).find(L"Agreement of A"));
    EXPECT_TRUE(Checked(h, IDC_LIC_DECLINE) && !IsWindowEnabled(GetDlgItem(h, IDC_LIC_NEXT)));
    // Still one request for A although it has been shown twice.
    EXPECT_EQ(1u, UpdateServer::WaitFor("a.rtf").size());
    SendMessageW(h, WM_COMMAND, IDC_LIC_BACK, 0);
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_TRUE(IsWindowVisible(prev.m_hWnd));

    // Both accepted: the history is saved and the download window opens for the list.
    page.reset();
    // Removed first, so that finding the file later proves that this walk wrote it.
    DeleteFileW(theApp.m_strHistoryPath);
    // A new page over the same list: the records still know their local files.
    page = OpenLicensePage(list, &prev);
    h = page->m_hWnd;
    // Two rounds for three records, as only A and C ask for an acceptance.
    for (int i = 0; i < 2; ++i) {
        SendMessageW(h, WM_COMMAND, IDC_LIC_ACCEPT, 0);
        SendMessageW(h, WM_COMMAND, IDC_LIC_NEXT, 0);
    }
    EXPECT_EQ(1u, UpdateServer::RequestsFor("c.rtf").size()) << "fetched once in the run";
    EXPECT_FALSE(IsWindowVisible(h));
    ASSERT_NE(nullptr, theApp.m_pDownloadDlg);
    // The download list holds all three records, including B, which had nothing to accept.
    EXPECT_EQ(3, static_cast<CDownloadDlg*>(theApp.m_pDownloadDlg)->GetDownloadList()->GetSize());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(theApp.m_strHistoryPath));
    EXPECT_EQ(0, m_main.ended);
}

// Each row stops at a later stage: connecting, downloading, reading the file. Each must give one
// box and one log line and end the updater once.
TEST_F(WizardTest, AFailedAgreementEndsTheUpdaterWithItsMessage)
{
    // Nothing is served under this 300-character name, so the server is reached but the download
    // fails.
    const std::wstring longName(300, L'n');
    struct Row { std::wstring licence; const wchar_t* local; UINT box; const wchar_t* log; } rows[] = {
        {L"ftp://localhost/a.rtf", L"", IDS_MSG_CONNECT_FAILED, L"Failed to connect to the server."},
        {UpdateServer::Url("HTTP", L"/" + longName + L".rtf"), L"", IDS_MSG_DOWNLOAD_FAILED,
         L"Error:CLicenseDlg::OnInitDialog:Failed to download the file."},
        {L"http://localhost/x.rtf", L"C:\\no\\such\\agreement.rtf", IDS_MSG_PARSE_FAILED,
         L"Error:CLicenseDlg::OnInitDialog:Failed to read the rtf file."},
    };
    for (const Row& r : rows) {
        // Boxes, log and counter are cleared for each row, because each row expects exactly one
        // box and one end.
        VtUSeamMsgBoxReset();
        UpdaterTestEnv::ClearLog();
        m_main.ended = 0;
        CUpdateInfoArray list;
        list.Add(Record(L"A", r.licence));
        // With a local file already named, the page goes straight to reading it, so the third row
        // gets as far as the reading error without a download.
        list[0].SetLocalLicense(r.local);
        auto page = OpenLicensePage(list, nullptr);
        EXPECT_EQ(1, m_main.ended) << r.box;
        EXPECT_EQ(std::vector<UINT>{r.box}, BoxIds());
        EXPECT_TRUE(Logged(r.log)) << r.box;
        EXPECT_EQ(nullptr, theApp.m_pDownloadDlg);
    }
}

// Plays the worker's part: the hook only counts the start, and the results that would follow are
// sent to the page by hand.
TEST_F(WizardTest, SelfUpdatePageAsksAgainAfterARefusedPromptAndCancelsWithoutHistory)
{
    CUpdateInfoArray own;
    own.Add(Record(ENGINE_SELF_ID, Served(L"own.rtf", "Agreement of the updater")));
    auto page = OpenLicensePage(own, nullptr);
    HWND h = page->m_hWnd;
    // There is no previous page here, so Back is disabled.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, IDC_LIC_BACK)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, IDCANCEL)));
    SendMessageW(h, WM_COMMAND, IDC_LIC_ACCEPT, 0);
    SendMessageW(h, WM_COMMAND, IDC_LIC_NEXT, 0);
    EXPECT_EQ(1, g_nSelfUpdateStarts);
    EXPECT_TRUE(IsWindowVisible(h)) << "the page waits for the worker's result";
    // A second Next while the worker starts does nothing.
    SendMessageW(h, WM_COMMAND, IDC_LIC_NEXT, 0);
    EXPECT_EQ(1, g_nSelfUpdateStarts);
    // A refused elevation prompt is not treated as an error: no box appears, the same agreement
    // stays, and Next can start the worker again, which brings the count to 2.
    SendMessageW(h, WM_ENGINE_ELEVATED, 0, static_cast<LPARAM>(HRESULT_FROM_WIN32(ERROR_CANCELLED)));
    EXPECT_EQ(0, page->m_nIndex);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(0, VtUSeamMsgBoxGetCount());
    SendMessageW(h, WM_COMMAND, IDC_LIC_NEXT, 0);
    EXPECT_EQ(2, g_nSelfUpdateStarts);

    // Cancel, Yes: the updater ends and no history is written.
    DeleteFileW(theApp.m_strHistoryPath);
    // Queued before the command, because the question is asked and answered while SendMessageW
    // runs.
    VtUSeamMsgBoxPushAnswer(IDYES);
    SendMessageW(h, WM_COMMAND, IDCANCEL, 0);
    auto boxes = mainwnd::Boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(UINT(IDS_ASK_CANCEL_UPDATE), boxes[0].nTextId);
    // The second button, No, is the default here; the destination page asks the same question with
    // Yes as default.
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2), boxes[0].uType);
    // The end is not expected to be complete when SendMessageW returns, so messages are pumped
    // until it is counted.
    EXPECT_TRUE(PumpUntil([&] { return m_main.ended == 1; }));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(theApp.m_strHistoryPath));

    // The worker's other results: the download window, or 1018 and the end.
    SendMessageW(h, WM_ENGINE_ELEVATED, 0, S_OK);
    ASSERT_NE(nullptr, theApp.m_pDownloadDlg);
    EXPECT_FALSE(IsWindowVisible(h));
    // The counter is not reset in between, so this failure raises it from 1 to 2.
    SendMessageW(h, WM_ENGINE_ELEVATED, 0, static_cast<LPARAM>(E_FAIL));
    EXPECT_EQ(UINT(IDS_MSG_INTERNAL_ERROR), BoxIds().back());
    EXPECT_TRUE(PumpUntil([&] { return m_main.ended == 2; }));
}

// With nothing to accept, the page starts the self-update during its first load. Index 1 is one
// past the end of the one-record list.
TEST_F(WizardTest, OwnRecordWithoutAgreementGoesStraightToTheSelfUpdate)
{
    CUpdateInfoArray own;
    own.Add(Record(ENGINE_SELF_ID, L""));
    auto page = OpenLicensePage(own, nullptr);
    EXPECT_EQ(1, g_nSelfUpdateStarts);
    EXPECT_EQ(1, page->m_nIndex);
    EXPECT_EQ(0, m_main.ended);
    EXPECT_EQ(0, VtUSeamMsgBoxGetCount());
}

TEST_F(WizardTest, LicenceCancelWritesTheHistoryAndNoKeepsThePage)
{
    CUpdateInfoArray list;
    list.Add(Record(L"A", Served(L"a.rtf", "Agreement of A")));
    auto page = OpenLicensePage(list, nullptr);
    DeleteFileW(theApp.m_strHistoryPath);
    SendMessageW(page->m_hWnd, WM_CLOSE, 0, 0);  // the default answer is No
    // The close request may be handled through the queue, so the question is awaited before the
    // page is checked.
    EXPECT_TRUE(PumpUntil([] { return VtUSeamMsgBoxGetCount() > 0; }));
    EXPECT_EQ(0, m_main.ended);
    EXPECT_TRUE(IsWindowVisible(page->m_hWnd));
    // Without a default printer Print does nothing and shows nothing.
    wchar_t device[160] = {};
    GetProfileStringW(L"windows", L"device", L",,,", device, 160);
    // Only commas means that no default printer is set. The Print button is pressed only in that
    // case, so the test cannot send anything to a real printer.
    if (std::wstring(device).find_first_not_of(L',') == std::wstring::npos) {
        SendMessageW(page->m_hWnd, WM_COMMAND, IDC_LIC_PRINT, 0);
        EXPECT_FALSE(Logged(L"CLicenseDlg::PrintRTF"));
        EXPECT_FALSE(Logged(L"CLicenseDlg::DoPrint"));
    }
    // Forgets the first question, so the queued Yes belongs to the second one.
    VtUSeamMsgBoxReset();
    VtUSeamMsgBoxPushAnswer(IDYES);
    SendMessageW(page->m_hWnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(PumpUntil([&] { return m_main.ended == 1; }));
    // An ordinary list leaves a history when cancelled, unlike the updater's own update.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(theApp.m_strHistoryPath));
}

// Walks one page through its whole life: default folder, Browse, the write test, the space test,
// the licence page, Back and Cancel. The steps build on each other, so their order matters.
TEST_F(WizardTest, DestinationPageTestsWriteAccessAndSpaceBeforeTheLicencePage)
{
    CUpdateInfoArray list;
    CUpdateInfo soft = Record(L"Famiro", Served(L"new.rtf", "Agreement of the new software"), FALSE);
    soft.m_llSize = 10 * MiB;
    soft.m_llInstallSize = 100 * MiB;
    list.Add(soft);
    CUpdateInfo upd = Record(L"Brivola", L"");
    upd.m_llSize = 0;
    upd.m_llInstallSize = 500 * MiB;  // counted by the main window's test, not here
    list.Add(upd);
    CInstallDestFolderDlg dest(&m_main);
    ASSERT_TRUE(dest.Create(IDD_DESTFOLDER_DIALOG, &m_main));
    dest.SetDownloadList(&list);
    dest.ShowWindow(SW_SHOW);
    HWND h = dest.m_hWnd;
    wchar_t programs[MAX_PATH] = {};
    // The page is expected to suggest the program folder and to store it in theApp before any
    // button is pressed.
    SHGetSpecialFolderPathW(nullptr, programs, CSIDL_PROGRAM_FILES, FALSE);
    EXPECT_EQ(std::wstring(programs), mainwnd::Text(h, IDC_DEST_FOLDER));
    EXPECT_EQ(CString(programs), theApp.m_strDestFolder);

    // Browse: a chosen folder replaces it; a cancelled dialog keeps it.
    static std::wstring s_title, s_initial, s_answer;
    CInstallDestFolderDlg::SetBrowseHook([](HWND, LPCWSTR title, LPCWSTR initial, LPWSTR chosen) -> BOOL {
        s_title = title;
        s_initial = initial;
        lstrcpyW(chosen, s_answer.c_str());
        // An empty answer plays the cancelled dialog, which must leave the folder as it was.
        return !s_answer.empty();
    });
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // GetTempPathW returns a path ending in a backslash, so the name follows directly.
    const std::wstring target = std::wstring(tmp) + L"ut_dest";
    CreateDirectoryW(target.c_str(), nullptr);
    s_answer = target;
    SendMessageW(h, WM_COMMAND, IDC_DEST_BROWSE, 0);
    EXPECT_EQ(L"Browse folder", s_title);
    EXPECT_EQ(std::wstring(programs), s_initial);
    EXPECT_EQ(target, mainwnd::Text(h, IDC_DEST_FOLDER));
    EXPECT_EQ(CString(target.c_str()), theApp.m_strDestFolder);
    s_answer.clear();
    SendMessageW(h, WM_COMMAND, IDC_DEST_BROWSE, 0);
    EXPECT_EQ(target, mainwnd::Text(h, IDC_DEST_FOLDER));

    // A folder the elevated installer cannot write: 1037, the page stays.
    standin::SetResult(L"TestFolderWrite", 5);
    SendMessageW(h, WM_COMMAND, IDC_DEST_NEXT, 0);
    ASSERT_EQ(std::vector<UINT>{IDS_MSG_FOLDER_NOT_WRITABLE}, BoxIds());
    EXPECT_FALSE(mainwnd::Boxes()[0].bHelpCallback);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_TRUE(Logged(L"Error::CInstallDestFolderDlg::IsFolderRW:The folder is no access.[" + target + L"]"));
    auto record = standin::Record(RecordPath());
    ASSERT_FALSE(record.empty());
    // The record's last line is the newest call. It shows that the page probes a file named vtu
    // inside the chosen folder.
    EXPECT_EQ(0u, record.back().find(L"TestFolderWrite|" + target + L"\\vtu|5"));
    // From here the write test really creates and deletes its probe in the temporary folder.
    standin::ClearResult(L"TestFolderWrite");

    // 100 MiB to install and 10 MiB to fetch on C: with the margin: 150 MiB free is too little, 160 MiB is enough.
    VtUSeamMsgBoxReset();
    g_ullFree = 150 * MiB;
    SendMessageW(h, WM_COMMAND, IDC_DEST_NEXT, 0);
    EXPECT_EQ(std::vector<UINT>{IDS_MSG_NO_DISK_SPACE}, BoxIds());
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(nullptr, dest.m_pLicenseDlg);
    VtUSeamMsgBoxReset();
    // 110 MiB are needed before the margin, so the limit lies above 150 and at most at 160. It
    // also shows that the update's 500 MiB are left out, as 160 would be far too little with them.
    g_ullFree = 160 * MiB;
    SendMessageW(h, WM_COMMAND, IDC_DEST_NEXT, 0);
    EXPECT_EQ(0, VtUSeamMsgBoxGetCount());
    EXPECT_FALSE(IsWindowVisible(h));
    ASSERT_NE(nullptr, dest.m_pLicenseDlg);
    // This link is what leads Back from the agreement to the destination page.
    EXPECT_EQ(&dest, dest.m_pLicenseDlg->m_pPrevPage);
    CLicenseDlg* page = dest.m_pLicenseDlg;
    // The page was opened by the dialog and not by OpenLicensePage, so its first load has to be
    // awaited here.
    ASSERT_TRUE(PumpUntil([&] { return Loaded(*page); }));
    EXPECT_TRUE(IsWindowVisible(page->m_hWnd));
    // Back from the only agreement: the destination page again.
    SendMessageW(page->m_hWnd, WM_COMMAND, IDC_LIC_BACK, 0);
    EXPECT_TRUE(IsWindowVisible(h));
    // Back on the destination page shows the main window; Cancel asks with Yes as default.
    SendMessageW(h, WM_COMMAND, IDC_DEST_BACK, 0);
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_TRUE(IsWindowVisible(m_main.m_hWnd));
    VtUSeamMsgBoxReset();
    // The licence step may have left a history; without it, the check at the end speaks for Cancel
    // alone.
    DeleteFileW(theApp.m_strHistoryPath);
    SendMessageW(h, WM_CLOSE, 0, 0);
    ASSERT_EQ(std::vector<UINT>{IDS_ASK_CANCEL_UPDATE}, BoxIds());
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONEXCLAMATION), mainwnd::Boxes()[0].uType);
    EXPECT_TRUE(PumpUntil([&] { return m_main.ended == 1; }));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(theApp.m_strHistoryPath));
}

// Runs the real main window for each row and presses Install, then checks which page has opened
// and that the others have not.
TEST_F(WizardTest, InstallOpensThePagesInTheirOrder)
{
    struct Row {
        const wchar_t* name;
        bool bNewSoftware;
        int nLicensed;  // the record with an agreement, -1 none
        bool bDest, bLicence, bDownload;
        int nShownIndex;
    } rows[] = {
        {L"no agreement: the download at once", false, -1, false, false, true, -1},
        {L"new software: the destination page first", true, -1, true, false, false, -1},
        {L"updates, only the third licensed", false, 2, false, true, false, 2},
    };
    // The entry's name is the id of the new record added below.
    WritePrivateProfileStringW(L"AddPath", L"New", L"Qor\\New", theApp.m_strNewSoftAddPathIni);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        mainwnd::Prepare(3, r.bNewSoftware ? 1 : 0);
        UpdaterSetCheckHooks(&kDriveHooks);
        // The temporary string lives to the end of the statement, long enough for the CString to
        // copy its text.
        theApp.m_strNewSoftLicense = r.bNewSoftware ? Served(L"new.rtf", "New software").c_str() : L"";
        CUpdateInfoArray& list = theApp.m_arrNeedUpdate;
        for (int i = 0; i < 3; ++i) {
            std::wstring id = L"U" + std::to_wstring(i);
            list.Add(Record(id.c_str(), i == r.nLicensed ? Served(L"u.rtf", "Update agreement") : L""));
            // An existing, writable folder, so that the checks made before the pages open pass.
            list[i].SetInstallPath(UpdaterTestEnv::Family().c_str());
        }
        if (r.bNewSoftware) {
            list.Add(Record(L"New", L"", FALSE));
            list[3].SetInstallPath(UpdaterTestEnv::Family().c_str());
        }
        CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
        dlg.m_bElevated = TRUE;
        mainwnd::RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
            SendMessageW(d.m_hWnd, WM_COMMAND, IDOK, 0);
            EXPECT_EQ(std::vector<UINT>{IDS_ASK_CLOSE_WINDOWS}, BoxIds());
            EXPECT_FALSE(IsWindowVisible(d.m_hWnd));
            // The page's pointer is tested first, as the window can be asked only if the page was
            // created.
            EXPECT_EQ(r.bDest, d.m_pDestFolderDlg != nullptr && IsWindowVisible(d.m_pDestFolderDlg->m_hWnd));
            EXPECT_EQ(r.bDownload, theApp.m_pDownloadDlg != nullptr);
            ASSERT_EQ(r.bLicence, d.m_pLicenseDlg != nullptr);
            // The new software's agreement comes from the application's setting and must have been
            // put into its record, the fourth one.
            if (r.bNewSoftware)
                EXPECT_EQ(theApp.m_strNewSoftLicense, d.m_arrInstallList[3].GetLicense());
            if (r.bLicence) {
                CLicenseDlg* page = d.m_pLicenseDlg;
                EXPECT_EQ(&d, page->m_pPrevPage);
                ASSERT_TRUE(PumpUntil([&] { return Loaded(*page); }));
                // Records 0 and 1 have no agreement, so the first one shown is at index 2.
                EXPECT_EQ(r.nShownIndex, page->m_nShownIndex);
                EXPECT_EQ(0u, AgreementText(*page).find(L"Update agreement"));
                // Back from the only agreement leads straight to the main window.
                SendMessageW(page->m_hWnd, WM_COMMAND, IDC_LIC_BACK, 0);
                EXPECT_FALSE(IsWindowVisible(page->m_hWnd));
                EXPECT_TRUE(IsWindowVisible(d.m_hWnd));
            }
            // The same clean-up as in TearDown, done for each row, since the next row may expect
            // that no download window exists.
            UpdaterEngineShutdown();
            delete theApp.m_pDownloadDlg;
            theApp.m_pDownloadDlg = nullptr;
        });
    }
    UpdaterSetCheckHooks(nullptr);
}

// Each row lists the answers given and the boxes expected, both in order. In the third row Yes
// accepts the offer, OK closes the space message, and No declines the offer when it comes again.
TEST_F(WizardTest, SelfUpdateOfferChecksThenOpensTheLicencePage)
{
    // ENDED means that the updater stops before its window is up; the other two say what is
    // visible once it runs.
    enum Outcome { NORMAL_WINDOW, ENDED, LICENCE_PAGE };
    struct Row {
        const wchar_t* name;
        BOOL bSetup, bAdmin;
        ULONGLONG ullFree;
        bool bOwnFolder;
        std::vector<int> answers;
        std::vector<UINT> boxes;
        Outcome outcome;
    } rows[] = {
        {L"declined", FALSE, TRUE, 1000, true, {IDNO}, {IDS_ASK_SELF_UPDATE}, NORMAL_WINDOW},
        {L"not an administrator", FALSE, FALSE, 1000, true, {IDYES}, {IDS_ASK_SELF_UPDATE, IDS_MSG_NOT_ADMIN}, ENDED},
        {L"no space: asked again", FALSE, TRUE, 10, true, {IDYES, IDOK, IDNO},
         {IDS_ASK_SELF_UPDATE, IDS_MSG_NO_DISK_SPACE, IDS_ASK_SELF_UPDATE}, NORMAL_WINDOW},
        {L"setup run, no space: Cancel", TRUE, TRUE, 10, true, {IDCANCEL}, {IDS_MSG_NO_DISK_SPACE}, NORMAL_WINDOW},
        {L"setup run, no folder: OK, Cancel", TRUE, TRUE, 1000, false, {IDOK, IDCANCEL},
         {IDS_MSG_INTERNAL_ERROR, IDS_MSG_INTERNAL_ERROR}, NORMAL_WINDOW},
        {L"all checks pass", FALSE, TRUE, 1000, true, {IDYES}, {IDS_ASK_SELF_UPDATE}, LICENCE_PAGE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        mainwnd::Prepare(1, 0);
        theApp.m_bSetupRun = r.bSetup;
        g_ullFree = r.ullFree * MiB;
        static BOOL s_bAdmin;
        // Assigned apart from the declaration, because a static's initialiser would run only for
        // the first row.
        s_bAdmin = r.bAdmin;
        UpdaterCheckHooks hooks = kDriveHooks;
        hooks.pfnIsAdmin = [] { return s_bAdmin; };
        UpdaterSetCheckHooks(&hooks);
        theApp.m_arrNeedUpdate.Add(Record(L"Brivola", L""));
        CUpdateInfo own = Record(ENGINE_SELF_ID, Served(L"own.rtf", "Agreement of the updater"));
        // About 7 MiB in all, so the rows with 10 MiB free fail only because of the margin added
        // to the need.
        own.m_llSize = 3 * MiB + 5;
        own.m_llInstallSize = 4 * MiB;
        // Without an install path the setup-run row gets the internal error box instead of the
        // next page.
        if (r.bOwnFolder)
            own.SetInstallPath(UpdaterTestEnv::Family().c_str());
        theApp.m_arrOnlineUpdate.Add(own);
        for (int a : r.answers)
            VtUSeamMsgBoxPushAnswer(a);
        CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
        bool stepsRan = false;
        mainwnd::RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
            // The steps are not run when the updater ends early. The flag is checked after
            // RunWindow, so the checks in here cannot be skipped unnoticed.
            stepsRan = true;
            EXPECT_EQ(r.outcome == NORMAL_WINDOW, !!IsWindowVisible(d.m_hWnd));
            if (r.outcome == NORMAL_WINDOW)
                EXPECT_EQ(1, d.m_arrInstallList.GetSize()) << "the own record left the install list";
            ASSERT_EQ(r.outcome == LICENCE_PAGE, d.m_pLicenseDlg != nullptr);
            if (r.outcome == LICENCE_PAGE) {
                CLicenseDlg* page = d.m_pLicenseDlg;
                // The self-update has no page before it, hence the disabled Back button.
                EXPECT_EQ(nullptr, page->m_pPrevPage);
                ASSERT_TRUE(PumpUntil([&] { return Loaded(*page); }));
                EXPECT_TRUE(IsWindowVisible(page->m_hWnd));
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page->m_hWnd, IDC_LIC_BACK)));
                EXPECT_EQ(4, theApp.m_arrOnlineUpdate[0].m_llShownSize);
            }
        });
        EXPECT_EQ(r.outcome != ENDED, stepsRan);
        EXPECT_EQ(r.boxes, BoxIds());
        auto boxes = mainwnd::Boxes();
        // The setup rows do not make the offer, so their first box is already an error.
        if (!boxes.empty() && boxes[0].nTextId == IDS_ASK_SELF_UPDATE) {
            // The offer has no owner, unlike a box shown over a page. MB_HELP is masked out of the
            // type before comparing.
            EXPECT_EQ(nullptr, boxes[0].hOwner);
            EXPECT_EQ(UINT(MB_YESNO | MB_ICONQUESTION), boxes[0].uType & ~UINT(MB_HELP));
        }
        if (r.bSetup && !boxes.empty())
            EXPECT_EQ(UINT(MB_OKCANCEL | MB_ICONHAND), boxes[0].uType & ~UINT(MB_HELP));
    }
    UpdaterSetCheckHooks(nullptr);
}

// The first row would also fail the administrator check, so the single box proves that the
// question comes before any check. In the other rows No lets the checks run, and the first failing
// one shows its box.
TEST_F(WizardTest, InstallAsksAboutAnUncheckedUpdateFirstThenChecks)
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // Only the name is built; the folder is not created.
    const std::wstring missing = std::wstring(tmp) + L"ut_no_such_folder";
    const std::wstring file = UpdaterTestEnv::Family() + L"\\VeltranoUpdater.ini";  // nothing can be made inside a file
    struct Row {
        const wchar_t* name;
        BOOL bAdmin;
        std::wstring folder;
        std::vector<int> answers;
        std::vector<UINT> boxes;
    } rows[] = {
        {L"Yes: back to the list before any check", FALSE, UpdaterTestEnv::Family(), {IDYES}, {IDS_ASK_SELECT_AGAIN}},
        {L"No: the checks follow", FALSE, UpdaterTestEnv::Family(), {IDNO}, {IDS_ASK_SELECT_AGAIN, IDS_MSG_NOT_ADMIN}},
        {L"a folder that no longer exists", TRUE, missing, {IDNO}, {IDS_ASK_SELECT_AGAIN, IDS_MSG_INTERNAL_ERROR}},
        {L"a folder that cannot be written", TRUE, file, {IDNO}, {IDS_ASK_SELECT_AGAIN, IDS_MSG_NO_WRITE_ACCESS}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        mainwnd::Prepare(2, 0);
        static BOOL s_bAdmin;
        s_bAdmin = r.bAdmin;
        UpdaterCheckHooks hooks = kDriveHooks;
        hooks.pfnIsAdmin = [] { return s_bAdmin; };
        UpdaterSetCheckHooks(&hooks);
        theApp.m_arrNeedUpdate.Add(Record(L"Brivola", L""));
        theApp.m_arrNeedUpdate.Add(Record(L"Veltrano Receipt", L""));
        theApp.m_arrNeedUpdate[0].SetInstallPath(r.folder.c_str());
        // The unchecked second update is what brings up the question.
        theApp.m_arrNeedUpdate[1].m_bChecked = FALSE;
        CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"");
        dlg.m_bElevated = TRUE;
        mainwnd::RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
            // Queued once the window is up, so the answers go to the boxes that Install brings up.
            for (int a : r.answers)
                VtUSeamMsgBoxPushAnswer(a);
            SendMessageW(d.m_hWnd, WM_COMMAND, IDOK, 0);
            EXPECT_EQ(r.boxes, BoxIds());
            EXPECT_TRUE(IsWindowVisible(d.m_hWnd));
            EXPECT_EQ(nullptr, theApp.m_pDownloadDlg);
            auto boxes = mainwnd::Boxes();
            // The message names the affected program after a blank line.
            if (boxes.back().nTextId == IDS_MSG_NO_WRITE_ACCESS)
                EXPECT_NE(nullptr, wcsstr(boxes.back().szText, L"\n\nBrivola"));
        });
    }
    UpdaterSetCheckHooks(nullptr);
}

TEST_F(WizardTest, PagesKeepTheirLayout)
{
    // Position and size in dialog units, as the templates give them.
    struct Place { int id; RECT du; };
    // Each rectangle holds x, y, width and height, not four edges.
    const std::vector<Place> dest = {
        {IDC_DEST_HEADING, {24, 8, 356, 13}},  {IDC_DEST_FRAME, {15, 113, 358, 40}},
        {IDC_DEST_FOLDER, {22, 128, 248, 19}}, {IDC_DEST_BROWSE, {314, 130, 49, 14}},
        {IDC_DEST_BACK, {207, 173, 50, 14}},   {IDC_DEST_NEXT, {261, 173, 50, 14}},
        {IDC_DEST_CANCEL, {320, 173, 50, 14}},
    };
    const std::vector<Place> licence = {
        {IDC_LIC_AGREEMENT, {33, 43, 325, 107}}, {IDC_LIC_PRINT_COPY, {33, 43, 326, 107}},
        {IDC_LIC_ACCEPT, {33, 153, 255, 10}},    {IDC_LIC_DECLINE, {33, 164, 257, 10}},
        {IDC_LIC_PRINT, {307, 154, 50, 14}},     {IDC_LIC_BACK, {208, 180, 50, 14}},
        {IDC_LIC_NEXT, {258, 180, 50, 14}},      {IDCANCEL, {323, 180, 50, 14}},
    };
    auto check = [](HWND h, const std::vector<Place>& places) {
        for (const Place& p : places) {
            RECT want = p.du, got;
            // The call scales left and right by the horizontal unit and top and bottom by the
            // vertical one, so it converts a width and a height as well as a position.
            MapDialogRect(h, &want);  // x, y, width, height
            GetWindowRect(GetDlgItem(h, p.id), &got);
            // Two points, so both corners move from screen to client coordinates and the size
            // stays the same.
            MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&got), 2);
            EXPECT_EQ(want.left, got.left) << p.id;
            EXPECT_EQ(want.top, got.top) << p.id;
            EXPECT_EQ(want.right, got.right - got.left) << p.id;
            EXPECT_EQ(want.bottom, got.bottom - got.top) << p.id;
        }
    };
    CInstallDestFolderDlg page(&m_main);
    ASSERT_TRUE(page.Create(IDD_DESTFOLDER_DIALOG, &m_main));
    check(page.m_hWnd, dest);
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(page.m_hWnd, IDC_DEST_NEXT), GWL_STYLE) & BS_DEFPUSHBUTTON);

    CUpdateInfoArray list;
    list.Add(Record(L"A", Served(L"a.rtf", "Agreement of A")));
    auto lic = OpenLicensePage(list, nullptr);
    check(lic->m_hWnd, licence);
    HWND hRich = GetDlgItem(lic->m_hWnd, IDC_LIC_AGREEMENT);
    wchar_t cls[64] = {};
    GetClassNameW(hRich, cls, 64);
    EXPECT_STREQ(L"RichEdit20W", cls);
    const LONG style = GetWindowLongW(hRich, GWL_STYLE);
    // Other style bits are masked out, so the control may have more styles than these three.
    EXPECT_EQ(LONG(ES_MULTILINE | ES_READONLY | WS_TABSTOP), style & (ES_MULTILINE | ES_READONLY | WS_TABSTOP));
    // The control for printing is hidden but filled, so its text is checked apart from its
    // visibility.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(lic->m_hWnd, IDC_LIC_PRINT_COPY)));
    CString copy;
    lic->m_richPrint.GetWindowText(copy);
    EXPECT_EQ(0, copy.Find(L"Agreement of A")) << "the print copy holds the agreement too";
}

// The tray's check once more: the update list's address (empty: none) and the
// region it is chosen by.
void SetRecheckAddress(const std::wstring& list)
{
    const wchar_t kKey[] = L"SOFTWARE\\Qor\\Veltrano Online Update";
    const wchar_t kRegionKey[] = L"SOFTWARE\\Qor\\Veltrano Software\\Veltrano Manager";
    auto setValue = [](const wchar_t* key, const wchar_t* name, const std::wstring& value) {
        HKEY h = nullptr;
        // Names the 64-bit view of the registry, so the result is the same for a 32-bit and a
        // 64-bit test program.
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &h, nullptr);
        // An empty text removes the value, so "no address" means that there is no value at all.
        // Otherwise the size counts the terminating null: 4 characters make 10 bytes.
        if (value.empty())
            RegDeleteValueW(h, name);
        else
            RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(h);
    };
    const std::wstring driver = UpdaterTestEnv::Family() + L"\\driver";
    CreateDirectoryW(driver.c_str(), nullptr);
    WritePrivateProfileStringW(L"CONFIG_C", L"Location", L"1", (driver + L"\\QorVtMon.ini").c_str());
    setValue(kRegionKey, L"Version", L"1.0.0.0");
    setValue(kRegionKey, L"Path", driver);
    // Both addresses get the same list, so the outcome does not depend on which one the region
    // selects.
    setValue(kKey, L"URL", list);
    setValue(kKey, L"URL_WW", list);
}

// The waiting dialogs of the test, seen from their own thread; a dialog pressed
// before the check reads its flag when it starts.
std::atomic<HWND> g_hWaiting{nullptr};
// Atomic because the dialog's thread writes these and the test's thread reads them.
std::atomic<int> g_nWaitingDialogs{0};
std::atomic<bool> g_bPressCancel{false};
// Runs on the waiting dialog's thread. The handle is kept after the dialog has gone, so a test can
// ask with IsWindow whether it was destroyed. Cancel is sent in the form of a real button click.
void OnWaitingReady(HWND hDialog)
{
    g_hWaiting = hDialog;
    ++g_nWaitingDialogs;
    if (g_bPressCancel)
        SendMessageW(hDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hDialog, IDCANCEL)));
}

// A window started by the watcher, with the updates and the own update given,
// after its 24-hour timer: a double click on the icon. Returns DoModal's result.
INT_PTR RunTrayRecheck(int nUpdates, int nOwn, std::function<void(CVeltranoUpdaterDlg&)> after = nullptr,
                       const std::vector<int>& answers = {})
{
    g_hWaiting = nullptr;
    g_nWaitingDialogs = 0;
    // Set before the window runs, so that no waiting dialog can open unnoticed.
    CWaitingDlg::SetReadyHook(&OnWaitingReady);
    mainwnd::Prepare(nUpdates, 0);
    for (int answer : answers)
        VtUSeamMsgBoxPushAnswer(answer);
    for (int i = 0; i < nUpdates; ++i)
        theApp.m_arrNeedUpdate.Add(mainwnd::Item(L"Brivola", TRUE, TRUE, MiB));
    for (int i = 0; i < nOwn; ++i)
        theApp.m_arrOnlineUpdate.Add(mainwnd::Item(UPD_ID_ONLINE_UPDATE, TRUE, TRUE, MiB));
    // Built after the lists are filled. The command line makes it the watcher's start, which shows
    // a balloon and asks nothing.
    CVeltranoUpdaterDlg dlg(theApp.m_arrNeedUpdate, theApp.m_arrOnlineUpdate, L"-VtUWatcher");
    const INT_PTR result = mainwnd::RunWindow(dlg, [&](CVeltranoUpdaterDlg& d) {
        EXPECT_EQ(0, VtUSeamMsgBoxGetCount()) << "the balloon asks nothing";
        // Sending the timer message stands for the 24 hours. It only marks the check as due; the
        // double click then runs it and clears the mark.
        SendMessageW(d.m_hWnd, WM_TIMER, UPDATER_RECHECK_TIMER, 0);
        SendMessageW(d.m_hWnd, WM_UPDATER_TRAY, IDI_TRAY, WM_LBUTTONDBLCLK);
        EXPECT_FALSE(d.m_bRecheckDue);
        if (after)
            after(d);
    });
    // Hook and cancel flag are both taken back here, so a test has to set g_bPressCancel anew
    // before each call.
    CWaitingDlg::SetReadyHook(nullptr);
    g_bPressCancel = false;
    return result;
}

TEST_F(WizardTest, TrayDoubleClickAfterTheTimerChecksTheUpdateListOnceMore)
{
    ASSERT_TRUE(UpdateServer::Serve(m_prefix + L"updates.xml",
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<veltrano></veltrano>\r\n"));
    SetRecheckAddress(UpdateServer::Url("HTTPS", L"/" + m_prefix + L"updates.xml"));
    // The server's log covers the whole run; requests from this position on belong to this test.
    const size_t nBefore = UpdateServer::Requests().size();

    // The own update offered before goes too: the check succeeded without it.
    const INT_PTR result = RunTrayRecheck(1, 1, [](CVeltranoUpdaterDlg&) {
        // Nothing offered now: 1005, then the window closes.
        PumpUntil([] { return VtUSeamMsgBoxGetCount() > 0; });
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(std::vector<UINT>{IDS_MSG_NO_UPDATES}, BoxIds());
    // No owner, because the waiting dialog has gone before a successful check reports. A failed
    // check shows its message over that dialog.
    EXPECT_EQ(nullptr, mainwnd::Boxes()[0].hOwner);
    EXPECT_EQ(0, theApp.m_arrOnlineUpdate.GetSize());
    // The check ran with the waiting dialog, which is gone before the message.
    EXPECT_EQ(1, g_nWaitingDialogs.load());
    EXPECT_FALSE(IsWindow(g_hWaiting.load()));
    // The server logs a request once it has answered it.
    UpdateServer::WaitFor("/" + std::string(m_prefix.begin(), m_prefix.end()));
    std::vector<ServedRequest> mine;
    auto all = UpdateServer::Requests();
    for (size_t i = nBefore; i < all.size(); ++i)
        mine.push_back(all[i]);
    // Exactly one request: the double click checks once, and nothing else asks the server.
    ASSERT_EQ(1u, mine.size());
    EXPECT_EQ("GET", mine[0].method);
    EXPECT_NE(std::string::npos, mine[0].path.find("updates.xml"));
}

// Covers a check that cannot connect, has no usable address or cannot read the list. A plain http
// address is treated like a missing one, although the same file is served there. The broken list
// leaves its item element open.
TEST_F(WizardTest, AFailedTrayRecheckShowsTheChecksMessageOverTheWaitingDialog)
{
    ASSERT_TRUE(UpdateServer::Serve(m_prefix + L"broken.xml",
                                    "<?xml version=\"1.0\"?><veltrano><item><id>x</id></veltrano>"));
    struct {
        const char* name;
        std::wstring list;
        UINT box;
        UINT helpKey;
    } cases[] = {
        {"server unreachable", L"https://127.0.0.1:1/updates.xml", IDS_MSG_CONNECT_FAILED, 1040},
        {"no address", L"", IDS_MSG_NO_URL, IDS_MSG_NO_URL},
        {"plain http address", UpdateServer::Url("HTTP", L"/" + m_prefix + L"broken.xml"), IDS_MSG_NO_URL,
         IDS_MSG_NO_URL},
        {"list not readable", UpdateServer::Url("HTTPS", L"/" + m_prefix + L"broken.xml"), IDS_MSG_PARSE_FAILED, 1044},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, as the registry still holds the previous case's address.
        SetRecheckAddress(c.list);
        UpdaterTestEnv::ClearLog();
        // Nothing else offered: the window closes after the message.
        EXPECT_EQ(IDOK, RunTrayRecheck(1, 0));
        auto boxes = mainwnd::Boxes();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(c.box, boxes[0].nTextId);
        EXPECT_NE(L'\0', boxes[0].szText[0]);
        // The help key is a column of its own because it is not the text's id in each case.
        EXPECT_EQ(VtUGetHelpContext(c.helpKey), boxes[0].dwContextHelpId);
        EXPECT_EQ(static_cast<UINT>(MB_ICONHAND | MB_SETFOREGROUND), boxes[0].uType);
        EXPECT_EQ(1, g_nWaitingDialogs.load());
        EXPECT_NE(nullptr, g_hWaiting.load());
        // The owner is the waiting dialog, so it must still be open while the message shows.
        EXPECT_EQ(g_hWaiting.load(), boxes[0].hOwner);
        EXPECT_TRUE(UpdaterTestEnv::HasLine(L"Error:CVeltranoUpdaterDlg::WindowProc:  Update check failed."));
    }
}

// The counterpart of the successful check, which drops the own update: a failure says nothing
// about it, so the offer is made again after the error. The answers are used in that order, OK
// first and then No.
TEST_F(WizardTest, AFailedTrayRecheckKeepsTheOwnUpdateOfferedBefore)
{
    SetRecheckAddress(L"https://127.0.0.1:1/updates.xml");
    // OK to the connection message; No to the own update: the window closes.
    EXPECT_EQ(IDOK, RunTrayRecheck(0, 1, nullptr, {IDOK, IDNO}));
    EXPECT_EQ((std::vector<UINT>{IDS_MSG_CONNECT_FAILED, IDS_ASK_SELF_UPDATE}), BoxIds());
    ASSERT_EQ(1, theApp.m_arrOnlineUpdate.GetSize());
    EXPECT_STREQ(UPD_ID_ONLINE_UPDATE, theApp.m_arrOnlineUpdate[0].GetId());
}

TEST_F(WizardTest, CancelInTheWaitingDialogEndsTheTrayRecheckQuietly)
{
    ASSERT_TRUE(UpdateServer::Serve(m_prefix + L"updates.xml",
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<veltrano></veltrano>\r\n"));
    // The list is valid and can be reached, so only the pressed Cancel can stop this check.
    SetRecheckAddress(UpdateServer::Url("HTTPS", L"/" + m_prefix + L"updates.xml"));
    UpdaterTestEnv::ClearLog();
    // Set before the run, since the dialog reads the flag as soon as it is ready.
    g_bPressCancel = true;
    EXPECT_EQ(IDOK, RunTrayRecheck(1, 0));
    // No box at all: a cancelled check is logged and leaves CHECK_CANCELLED as its result, but the
    // user is not told again.
    EXPECT_EQ(0, VtUSeamMsgBoxGetCount());
    EXPECT_EQ(1, g_nWaitingDialogs.load());
    EXPECT_FALSE(IsWindow(g_hWaiting.load()));
    EXPECT_EQ(CHECK_CANCELLED, theApp.m_nUpdateCheckResult);
    EXPECT_TRUE(Logged(L"Error:CVeltranoUpdaterDlg::WindowProc: Update check is canceled."));
}

TEST_F(WizardTest, FolderDialogKeepsToUsableFolders)
{
    // 204 characters: three for the drive, 200 letters and a backslash. The rows add 15 or 16
    // more, so a path of 219 is still usable and one of 220 is not.
    const std::wstring base = L"C:\\" + std::wstring(200, L'a') + L"\\";
    struct Row { std::wstring path; BOOL usable; } rows[] = {
        {base + std::wstring(219 - base.size(), L'b'), TRUE},
        {base + std::wstring(220 - base.size(), L'b'), FALSE},
        {L"C:\\users\\me\\NetHood\\share", FALSE},
        {L"D:\\programs", FALSE},  // a network drive
        {L"\\\\server\\share\\programs", FALSE},
        {L"", FALSE},
        {L"C:\\Program Files", TRUE},
    };
    // D: is refused because the drive hook set in SetUp reports it as remote.
    for (const Row& r : rows)
        EXPECT_EQ(r.usable, UpdaterIsUsableInstallFolder(r.path.c_str())) << r.path.size() << " " << r.path.substr(0, 30);
}

// A plain TEST, as the layout is pure arithmetic and needs no window or server.
TEST(LicensePrint, MarginsOfAnInchAndHalfAnInch)
{
    // Results are in twips, 1440 to the inch. Letter width: 5100 / 600 * 1440 = 12240, less 180 of
    // border on each side = 11880. The text area then runs from 1440 to 11880 - 1440 = 10440, and
    // down from 720 to 15480 - 720 = 14760. In the second row each direction uses its own
    // resolution: 2480 / 300 gives 11904, and 7016 / 600 gives 16838.4, cut to 16838.
    struct Row { int w, h, ox, oy, dpix, dpiy; RECT page, draw; } rows[] = {
        // US letter at 600 dpi with a quarter-inch... of unprintable border each side.
        {5100, 6600, 75, 75, 600, 600, {0, 0, 11880, 15480}, {1440, 720, 10440, 14760}},
        // A4 at 300 by 600 dpi, no border.
        {2480, 7016, 0, 0, 300, 600, {0, 0, 11904, 16838}, {1440, 720, 10464, 16118}},
    };
    for (const Row& r : rows) {
        RECT page, draw;
        UpdaterLicensePrintLayout(r.w, r.h, r.ox, r.oy, r.dpix, r.dpiy, &page, &draw);
        EXPECT_TRUE(EqualRect(&r.page, &page)) << page.right << "x" << page.bottom;
        EXPECT_TRUE(EqualRect(&r.draw, &draw)) << draw.left << "," << draw.top << "," << draw.right << "," << draw.bottom;
    }
}

}  // namespace
