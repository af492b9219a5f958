// The settings window and its pages in this process: the name checks, the OK
// step against the store and the scanner, the result boxes of the page tasks,
// the keyboard rules through the message loop, the scan page's rules, the
// environment page's tasks and the power-off page.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include "app/DlgSetEvnTab.h"
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "filedb/QorNeloDb.h"
#include "views/ViewsResource.h"
#include "views/QorNeloThumbView.h"
#include "app_test_util.h"

using namespace apptest;


namespace {

// ---- messages that reach the main window ---------------------------------------------

std::vector<UINT> g_mainSeen;
// Holds the procedure that RecordMain replaced, one entry per window. MainRecordingProc looks it
// up for every message it gets, so an entry has to outlive its window.
std::map<HWND, WNDPROC> g_oldProcs;

// Notes the three watched messages in g_mainSeen. The two refresh messages end here with 0, so the
// real main window does no reload, while WM_STOP_AUTO_CONNECT is noted and still handed to the old
// procedure.
LRESULT CALLBACK MainRecordingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_UPDATE_WINDOW_BY_DB || m == WM_UPDATE_WINDOW_BY_CHANGE_FOLDER || m == WM_STOP_AUTO_CONNECT)
        g_mainSeen.push_back(m);
    // The lookup adds a null entry for a window it does not know, and DefWindowProcW then answers
    // for it.
    WNDPROC old = g_oldProcs[h];
    if (m == WM_UPDATE_WINDOW_BY_DB || m == WM_UPDATE_WINDOW_BY_CHANGE_FOLDER) return 0;
    return old ? CallWindowProcW(old, h, m, w, l) : DefWindowProcW(h, m, w, l);
}

// Call this once per window and only after it exists. A second call would store MainRecordingProc
// as its own predecessor, and the next message passed on would recurse without end.
void RecordMain(HWND h)
{
    g_oldProcs[h] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainRecordingProc)));
}

// The count runs from the last clearing of g_mainSeen, which SetUp does and some tests repeat for
// each case.
int CountMain(UINT m) { return static_cast<int>(std::count(g_mainSeen.begin(), g_mainSeen.end(), m)); }


// Gives the string ids of the recorded boxes in the order they came up since the last reset.
// Comparing the whole vector therefore checks the order and also that no further box appeared.
std::vector<UINT> Boxes()
{
    std::vector<UINT> out;
    for (int i = 0; i < CmnSeamMsgBoxGetCount(); ++i) {
        CMN_MSGBOX_RECORD r;
        CmnSeamMsgBoxGetRecord(i, &r);
        out.push_back(r.nStringId);
    }
    return out;
}

// With nothing recorded the result stays zeroed, so the string id reads as 0 instead of failing.
CMN_MSGBOX_RECORD LastBox()
{
    CMN_MSGBOX_RECORD r = {};
    int n = CmnSeamMsgBoxGetCount();
    if (n > 0) CmnSeamMsgBoxGetRecord(n - 1, &r);
    return r;
}

// The array belongs to the caller and is deleted here. A null result becomes -1, which keeps a
// failed query apart from an empty table, whose count is 0.
int FileRowCount()
{
    CQorNeloFileInfoArray* p = SelectAllFileData(0);
    int n = p ? static_cast<int>(p->GetSize()) : -1;
    delete p;
    return n;
}

// Only the name varies; the other columns are fixed filler, and no file needs to exist on disk. A
// failing ASSERT leaves just this helper, and the calling test goes on.
void InsertFileRow(const wchar_t* name)
{
    CQorNeloFileInfo info;
    info.FILE_NAME = name;
    info.FILE_PATH = (std::wstring(L"C:\\Scan\\") + name).c_str();
    info.FILE_SIZE = 1000;
    info.FILE_CREATED_DATE = 1700000000;
    info.FILE_MODIFICATION_DATE = 1700000005;
    info.PAGE_NO = 1;
    info.FILE_SIZE_STRING = L"1 KB";
    ASSERT_TRUE(InsertFileData(&info));
}

// Edges may coincide: a control that ends exactly on its page's border still counts as inside.
bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// GetWindowRect answers in screen coordinates. The null source window tells MapWindowPoints the
// same, and the count 2 lets it convert the RECT as its two corner points.
RECT RectIn(HWND h, HWND hParent)
{
    RECT rc;
    GetWindowRect(h, &rc);
    MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// Has the signature of GetDriveTypeW so that it can be put into g_pfnSettingsGetDriveType. Each
// path then counts as a fixed drive, whatever drive the temp folder is on. TearDown puts the real
// function back.
UINT WINAPI FixedDrive(LPCWSTR) { return DRIVE_FIXED; }

// ---- fixture ---------------------------------------------------------------------------

class Settings : public ::testing::Test {
protected:
    // Builds a fresh temp folder and points the store, the log and the scanner record into it
    // before the first configuration is loaded. Afterwards g_Cfg and the store hold the same
    // values: save folder m_save, scanner type 1 and 5 minutes.
    void SetUp() override
    {
        m_dir = MakeTempFolder(L"settings");
        m_store = m_dir + L"store";
        CreateDirectoryW(m_store.c_str(), nullptr);
        m_save = m_dir + L"save";
        CreateDirectoryW(m_save.c_str(), nullptr);
        m_record = m_dir + L"vtctl.txt";
        // The scanner calls made during a test end up in this file, one per line, and ScannerCalls
        // reads them back.
        SetEnvironmentVariableW(L"QOR_VTCTL_RECORD", m_record.c_str());
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
        // From here on boxes are recorded and answered from the pushed answers. A real box would
        // stop the test until somebody clicked it.
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        // Well above the 100 at which the refresh reports a full disk, so only tests that set
        // their own value meet that case.
        CmnSeamSetDiskFreeSpace(5000.0);
        // MainStandIn creates a window straight from one of these classes, and several tests look
        // windows up by class name, so registration has to come first.
        for (const wchar_t* c : { L"DlgSystemSetTabClass", L"DlgInitProgressClass", L"DlgQorNeloClass" })
            m_app.RegistClass(c);
        m_app.m_nThreadID = GetCurrentThreadId();
        m_app.m_bNotifyState = TRUE;
        // Has to come before LoadConfig and SaveConfig below, so that both work on the temp
        // folder's store.
        VtCfgSeamSetStoreFolder(m_store.c_str());
        VtCfgGetCfgMgr(&g_CfgMgr);
        g_CfgMgr.LoadConfig(&g_Cfg);
        wcscpy_s(g_Cfg.szSaveFolder, m_save.c_str());
        // Tests count on these two values: type 1 makes Open's default match the configuration,
        // and 5 minutes is the starting point for the power-off checks.
        g_Cfg.nScannerType = 1;
        g_Cfg.nPowerOffMinutes = 5;
        ASSERT_TRUE(g_CfgMgr.SaveConfig(g_Cfg));
        CreateTable(7);
        // The row counts checked later assume that the table starts empty.
        ASSERT_TRUE(DeleteAllFileData());
        g_mainSeen.clear();
    }
    // Windows go first, the settings window before the main window, and each object is deleted
    // only once its window is destroyed. After that the process-wide seams are set back, because
    // the next test shares them.
    void TearDown() override
    {
        if (m_pDlg) {
            if (m_pDlg->m_hWnd) m_pDlg->DestroyWindow();
            delete m_pDlg;
        }
        if (m_hMainStandIn) DestroyWindow(m_hMainStandIn);
        if (m_pMain) {
            if (m_pMain->m_hWnd) m_pMain->DestroyWindow();
            delete m_pMain;
        }
        // Cleared only after both main windows are gone, since their last messages still need the
        // old procedures.
        g_oldProcs.clear();
        m_app.m_pMainWnd = nullptr;
        m_app.m_bWifiConnect = FALSE;
        SetEnvironmentVariableW(L"QOR_VTCTL_RECORD", nullptr);
        CmnSeamSetDiskFreeSpace(-1);
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
        VtCfgSeamSetStoreFolder(nullptr);
        g_pfnSettingsGetDriveType = &::GetDriveTypeW;
    }

    // A window of the main window's class that records what it gets.
    void MainStandIn()
    {
        m_hMainStandIn = CreateWindowExW(0, L"DlgQorNeloClass", L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
        RecordMain(m_hMainStandIn);
    }

    // The real main window (its thumbnail view is what the refresh needs).
    void RealMain()
    {
        // Messages left over from the creation are pumped before RecordMain hooks in, so they are
        // not counted. From then on this window no longer sees the two refresh messages itself.
        m_pMain = new CDlgQorNelo;
        ASSERT_TRUE(m_pMain->Create(IDD_QORVTCONNECTAPPLICATION_DIALOG));
        PumpPending();
        RecordMain(m_pMain->m_hWnd);
    }

    // Destroys the previous settings window and deletes its object before making a new one, so
    // pointers and references into the old window's pages are invalid after this call. The fixture
    // owns the returned object; callers must not delete it.
    CDlgSetEvnTab* Open(int nScannerType = 1, int nInitTab = 0)
    {
        if (m_pDlg) {
            if (m_pDlg->m_hWnd) m_pDlg->DestroyWindow();
            delete m_pDlg;
        }
        m_pDlg = new CDlgSetEvnTab;
        // Both members are set before Create because the window builds its pages and picks its
        // first tab while it is being created. Type 0, for example, leaves the scan page without a
        // window.
        m_pDlg->m_nScannerType = nScannerType;
        m_pDlg->m_nInitTab = nInitTab;
        // EXPECT and not ASSERT, because an ASSERT can only return from a void function.
        EXPECT_TRUE(m_pDlg->Create(IDD_SET_EVN_TAB));
        m_pDlg->ShowWindow(SW_SHOW);
        PumpPending();
        return m_pDlg;
    }

    // Delivers the notification a button would send, without touching the button itself. A check
    // box or radio button does not change its state this way, so tests call CheckDlgButton first.
    // Posted follow-up messages are handled before the return.
    void Click(CWnd& page, int nId)
    {
        page.SendMessage(WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(page.m_hWnd, nId)));
        PumpPending();
    }
    void ClickOk() { Click(*m_pDlg, IDOK); }
    // A hidden window counts as closed, and so does a destroyed one, for which IsWindowVisible
    // gets a null handle and answers FALSE.
    bool Closed() const { return !IsWindowVisible(m_pDlg->m_hWnd); }
    // Returns the lines since the record file was last deleted; a test that wants a clean count
    // per case deletes m_record itself.
    std::vector<std::string> ScannerCalls() const { return Lines(ReadFile(m_record)); }
    // Only sets the state the application would have after a connection; no scanner call is
    // recorded by it. The default model accepts power-off minutes, while the other one used in
    // these tests does not.
    void ConnectMobile(const wchar_t* model = L"Veltrano Ro310")
    {
        m_app.m_bWifiConnect = TRUE;
        wcscpy_s(m_app.m_DevInfo.szModel, model);
    }
    // The box has to be ticked before the click, because the handler reads its state to enable the
    // name field. The text is set last and goes in as it stands, reserved names included.
    void SetName(const wchar_t* name)
    {
        ::CheckDlgButton(m_pDlg->m_dlgSetScan.m_hWnd, IDC_CHK_HAND_INPUT, BST_CHECKED);
        Click(m_pDlg->m_dlgSetScan, IDC_CHK_HAND_INPUT);
        m_pDlg->m_dlgSetScan.m_editFileName.SetWindowText(name);
    }

    // gtest builds a new fixture for every test, so flags such as m_bWifiConnect do not carry
    // over. g_Cfg is global and does, which is why SetUp loads it again.
    CQorNeloApp m_app;
    // Owned by the fixture and deleted in TearDown, or in Open when the window is replaced.
    CDlgSetEvnTab* m_pDlg = nullptr;
    CDlgQorNelo* m_pMain = nullptr;
    HWND m_hMainStandIn = nullptr;
    std::wstring m_dir, m_store, m_save, m_record;
};

// ---- the name checks ------------------------------------------------------------------

TEST_F(Settings, NameChecksInTheirOrderAloneAndThroughOk)
{
    // The lengths sit on both sides of the limit: a drive, colon and backslash plus 7 letters make
    // 10, one more letter makes 11. With the 200-character name the sums are 210, which passes,
    // and 211, which is refused.
    const std::wstring f10 = L"C:\\abcdefg", f11 = L"C:\\abcdefgh";
    const std::wstring n200(200, L'n');
    // A box of 0 means the name is accepted. The field called direct chooses between the typed
    // name and the pattern: with 0 the text "x?" is not looked at. The rows also fix the order,
    // since a name with a leading period that is too long reports the length. A pattern is
    // measured only with a scanner type, a direct name is checked without one too.
    struct Case { const char* what; std::wstring folder, name; int format, together, direct, pattern, type; UINT box; };
    const Case cases[] = {
        { "200+10", f10, n200, 0, 0, 1, 0, 1, 0 },
        { "200+11", f11, n200, 0, 0, 1, 0, 1, IDS_MSG_PATH_TOO_LONG },
        { "JPEG together", f10, n200, 1, 1, 1, 0, 1, IDS_MSG_PATH_TOO_LONG },
        { "together without JPEG", f10, n200, 0, 1, 1, 0, 1, 0 },
        { "con", f10, L"con", 0, 0, 1, 0, 1, IDS_MSG_RESERVED_NAME },
        { "Lpt0", f10, L"Lpt0", 0, 0, 1, 0, 1, IDS_MSG_RESERVED_NAME },
        { "NUL.txt", f10, L"NUL.txt", 0, 0, 1, 0, 1, IDS_MSG_RESERVED_NAME },
        { "aux.pdf.pdf", f10, L"aux.pdf.pdf", 0, 0, 1, 0, 1, IDS_MSG_RESERVED_NAME },
        { "CLOCK$", f10, L"clock$", 0, 0, 1, 0, 1, IDS_MSG_RESERVED_NAME },
        { "console", f10, L"console", 0, 0, 1, 0, 1, 0 },
        { "COM10", f10, L"COM10", 0, 0, 1, 0, 1, 0 },
        { "xNUL", f10, L"xNUL", 0, 0, 1, 0, 1, 0 },
        { "a?b", f10, L"a?b", 0, 0, 1, 0, 1, IDS_MSG_RENAME_SLASH_COLON },
        { "emoji", f10, L"a\xD83D\xDE00", 0, 0, 1, 0, 1, IDS_MSG_RENAME_BAD_CHAR },
        { ".", f10, L".", 0, 0, 1, 0, 1, IDS_MSG_RENAME_LEADING_PERIOD },
        { "period and too long", f11, L"." + n200, 0, 0, 1, 0, 1, IDS_MSG_PATH_TOO_LONG },
        { "direct name, no scanner type", f10, L"a:b", 0, 0, 1, 0, 0, IDS_MSG_RENAME_SLASH_COLON },
        { "pattern in a long folder", std::wstring(200, L'd'), L"x?", 0, 0, 0, 0, 1, IDS_MSG_PATH_TOO_LONG },
        { "pattern, no scanner type", std::wstring(200, L'd'), L"x?", 0, 0, 0, 0, 0, 0 },
        { "short pattern fits", std::wstring(196, L'd'), L"", 0, 0, 0, 2, 1, 0 },
        { "short pattern too long", std::wstring(197, L'd'), L"", 0, 0, 0, 2, 1, IDS_MSG_PATH_TOO_LONG },
    };
    for (const Case& c : cases) {
        // Works on a copy, so the live settings stay valid for the second half, which goes through
        // OK.
        _NELOFW_CFG cfg = g_Cfg;
        wcscpy_s(cfg.szSaveFolder, c.folder.c_str());
        wcscpy_s(cfg.szNameText, c.name.c_str());
        cfg.nFileFormat = c.format;
        cfg.nJpegTogether = c.together;
        cfg.nDirectName = c.direct;
        cfg.sNamePattern = static_cast<short>(c.pattern);
        EXPECT_EQ(c.box, CDlgSetEvnTab::CheckFileName(cfg, c.type)) << c.what;
    }

    // Through OK: the box, the window open, the name field focused and selected on its own tab only.
    struct { const wchar_t* name; UINT box; int tab; bool focused; } ok[] = {
        { L"con", IDS_MSG_RESERVED_NAME, 0, true },
        { L"a\xD83D\xDE00", IDS_MSG_RENAME_BAD_CHAR, 0, true },
        { L".x", IDS_MSG_RENAME_LEADING_PERIOD, 1, false },
    };
    // Every row gets a new window, because a refused OK leaves the last one open with its text and
    // focus.
    for (auto& c : ok) {
        CDlgSetEvnTab* dlg = Open();
        CmnSeamMsgBoxReset();
        SetName(c.name);
        // The tab control sends no TCN_SELCHANGE for SetCurSel, so only the selected index changes
        // here and the page swap does not run. The focus is parked on the tab strip to make a
        // later move visible.
        dlg->m_tabCtrl.SetCurSel(c.tab);
        dlg->m_tabCtrl.SetFocus();
        ClickOk();
        ASSERT_EQ(std::vector<UINT>{ c.box }, Boxes()) << c.box;
        EXPECT_FALSE(Closed());
        HWND hEdit = dlg->m_dlgSetScan.m_editFileName.m_hWnd;
        EXPECT_EQ(c.focused, GetFocus() == hEdit) << c.box;
        if (c.focused) {
            int s = -1, e = -1;
            dlg->m_dlgSetScan.m_editFileName.GetSel(s, e);
            EXPECT_EQ(0, s);
            // Both sides count UTF-16 units, so the emoji's surrogate pair counts as two and the
            // name "a" plus emoji ends at 3.
            EXPECT_EQ(static_cast<int>(wcslen(c.name)), e);
        }
    }
    EXPECT_STREQ(L"", LastBox().szInsert);
    // Without a scanner type the stored direct name still gets every check, and no focus moves.
    g_Cfg.nDirectName = 1;
    // Type 0 builds no scan page, so there is no field to type into, and OK has to take the name
    // from g_Cfg.
    wcscpy_s(g_Cfg.szNameText, L"a?b");
    CDlgSetEvnTab* dlg = Open(0);
    CmnSeamMsgBoxReset();
    dlg->m_tabCtrl.SetFocus();
    ClickOk();
    EXPECT_EQ(std::vector<UINT>{ IDS_MSG_RENAME_SLASH_COLON }, Boxes());
    EXPECT_EQ(dlg->m_tabCtrl.m_hWnd, GetFocus());
}

// ---- the OK step ----------------------------------------------------------------------

TEST_F(Settings, RefusedOkAndFailedSaveLeaveSettingsAndScannerAsTheyWere)
{
    // A connected scanner, one file row and a recording main window are set up so that each side
    // effect of OK could happen. Only then does its absence mean anything.
    ConnectMobile();
    const std::wstring other = m_dir + L"other";
    CreateDirectoryW(other.c_str(), nullptr);
    InsertFileRow(L"a.pdf");
    MainStandIn();
    // Compared byte by byte later, so a change to any setting shows, not just to the ones edited
    // here.
    const _NELOFW_CFG before = g_Cfg;

    // A refused check.
    CDlgSetEvnTab* dlg = Open();
    SetName(L"aux");
    // Sets the page's member directly, which spares the test the folder browser.
    dlg->m_dlgSetEvn.m_strSaveFolder = other.c_str();
    dlg->m_dlgSetPowerOff.m_cmbPowerOff.SetCurSel(4);
    ClickOk();
    EXPECT_EQ(std::vector<UINT>{ IDS_MSG_RESERVED_NAME }, Boxes());
    EXPECT_FALSE(Closed());
    EXPECT_EQ(0, memcmp(&before, &g_Cfg, sizeof g_Cfg));

    // A failed save: the store's folder is a file now.
    CmnSeamMsgBoxReset();
    // The name now passes the checks, while the new folder and minutes from the first attempt are
    // still pending in the same window. This OK therefore gets as far as the save.
    SetName(L"good");
    std::wstring moved = m_store + L".away";
    // Renaming keeps the stored settings intact for the last part of the test, and the file
    // created under the old name makes the store's path unusable as a folder.
    ASSERT_TRUE(MoveFileW(m_store.c_str(), moved.c_str()));
    HANDLE h = CreateFileW(m_store.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // Closed at once because it was opened without sharing, which would keep DeleteFileW below
    // from removing it.
    CloseHandle(h);
    ClickOk();
    // The file has to go first; as long as it holds the name, the folder cannot be moved back.
    DeleteFileW(m_store.c_str());
    ASSERT_TRUE(MoveFileW(moved.c_str(), m_store.c_str()));
    ASSERT_EQ(1, CmnSeamMsgBoxGetCount());
    EXPECT_EQ(static_cast<UINT>(IDS_MSG_SAVE_FAILED), LastBox().nStringId);
    EXPECT_STREQ(L"nelo_win_msg_03_009", LastBox().szHelpTopic);
    EXPECT_FALSE(Closed());
    EXPECT_EQ(0, memcmp(&before, &g_Cfg, sizeof g_Cfg));
    // The record has not been deleted since the start, so this covers both attempts: neither the
    // refused check nor the failed save reached the scanner, the file rows or the main window.
    EXPECT_TRUE(ScannerCalls().empty());
    EXPECT_EQ(1, FileRowCount());
    EXPECT_EQ(0, CountMain(WM_UPDATE_WINDOW_BY_CHANGE_FOLDER));

    // The store writable again: the folder still counts as changed.
    CmnSeamMsgBoxReset();
    ClickOk();
    EXPECT_EQ(0, CmnSeamMsgBoxGetCount());
    EXPECT_TRUE(Closed());
    EXPECT_EQ(other, std::wstring(g_Cfg.szSaveFolder));
    // Entry 4 of the list, chosen before the first attempt, stands for 60 minutes. The value
    // survived two failed OKs and is sent to the scanner exactly once.
    EXPECT_EQ(60, g_Cfg.nPowerOffMinutes);
    EXPECT_EQ(0, FileRowCount());
    EXPECT_EQ(1, CountMain(WM_UPDATE_WINDOW_BY_CHANGE_FOLDER));
    EXPECT_EQ(std::vector<std::string>{ "VtCtlSetBatterySaveModeExN 60" }, ScannerCalls());
    // Read back into a separate struct, to show that the values reached the store and not only
    // g_Cfg.
    _NELOFW_CFG stored = {};
    g_CfgMgr.LoadConfig(&stored);
    EXPECT_EQ(other, std::wstring(stored.szSaveFolder));
    EXPECT_EQ(std::wstring(L"good"), std::wstring(stored.szNameText));
}

TEST_F(Settings, UnchangedOkOnlyStoresAndAnotherModelGetsNoMinutes)
{
    // The row and the recording main window are there to show that an OK with the same folder
    // neither empties the table nor asks for a reload.
    InsertFileRow(L"a.pdf");
    MainStandIn();
    ConnectMobile(L"Veltrano Ro740");
    struct { bool changeMinutes; } cases[] = { { false }, { true } };
    // The first round changes nothing. The second picks entry 2, which is 10 minutes: the value is
    // stored, but this model still gets no call although it is connected.
    for (auto& c : cases) {
        CDlgSetEvnTab* dlg = Open();
        if (c.changeMinutes) dlg->m_dlgSetPowerOff.m_cmbPowerOff.SetCurSel(2);
        ClickOk();
        EXPECT_TRUE(Closed());
        EXPECT_EQ(0, CmnSeamMsgBoxGetCount());
        EXPECT_TRUE(ScannerCalls().empty());
        EXPECT_EQ(1, FileRowCount());
        EXPECT_EQ(0, CountMain(WM_UPDATE_WINDOW_BY_CHANGE_FOLDER));
    }
    _NELOFW_CFG stored = {};
    g_CfgMgr.LoadConfig(&stored);
    EXPECT_EQ(10, stored.nPowerOffMinutes);
}

TEST_F(Settings, InitialiseThenOkStoresTypeZeroAndTheNextWindowShowsTheNoScanPage)
{
    // One stored terminal and a connection give the initialisation something to remove; the checks
    // below expect no rows and no connection.
    TERMINAL_DATA d = {};
    strcpy(d.NAME, "Veltrano A");
    strcpy(d.MACADRESS, "00:11:22:33:44:55");
    ASSERT_TRUE(InsertData(&d));
    ConnectMobile();
    CDlgSetEvnTab* dlg = Open(2);
    // The answer has to be queued before the click, because the question is asked and answered
    // inside it.
    CmnSeamMsgBoxPushAnswer(IDYES);
    Click(dlg->m_dlgSetEvn, IDC_BTN_INIT);
    EXPECT_EQ((std::vector<UINT>{ IDS_MSG_INIT_QUESTION, IDS_MSG_INIT_DONE }), Boxes());
    ASSERT_FALSE(ScannerCalls().empty());
    // Position 0 means that the first recorded line starts with this name; what follows it on the
    // line is left open.
    EXPECT_EQ(0u, ScannerCalls()[0].find("VtCtlReleaseDeviceExN"));
    EXPECT_FALSE(m_app.m_bWifiConnect);
    EXPECT_EQ(0, SelectDataCount());
    EXPECT_EQ(0, g_Cfg.nScannerType);
    EXPECT_TRUE(m_app.m_bNotifyState);
    // The window was opened with type 2, so this OK shows that its own copy of the type does not
    // overwrite the 0 the initialisation put into g_Cfg.
    ClickOk();
    EXPECT_TRUE(Closed());
    _NELOFW_CFG stored = {};
    g_CfgMgr.LoadConfig(&stored);
    EXPECT_EQ(0, stored.nScannerType);
    dlg = Open(g_Cfg.nScannerType);
    EXPECT_TRUE(IsWindowVisible(dlg->m_dlgNoScanSet.m_hWnd));
    EXPECT_EQ(nullptr, dlg->m_dlgSetScan.m_hWnd);
}

// ---- result boxes, tab selection, 1101 -------------------------------------------------

TEST_F(Settings, ResultBoxesOfThePageTasks)
{
    // The kind travels in lParam and the result in wParam. A box of 0 marks a kind that reports
    // nothing. The row with kind 98 shows that the disk-full box appears there even with result 1.
    struct { LPARAM kind; WPARAM result; int tooLong; UINT box; UINT type; const wchar_t* topic; } cases[] = {
        { 0, 1, 0, IDS_MSG_INIT_DONE, MB_OK | MB_ICONINFORMATION, L"" },
        { 0, 0, 0, IDS_MSG_INIT_FAILED, MB_OK | MB_ICONWARNING, L"nelo_win_msg_03_002" },
        { 1, 0, 0, IDS_MSG_DISK_FULL, MB_OK | MB_ICONINFORMATION, L"nelo_win_msg_04_003" },
        { 98, 1, 0, IDS_MSG_DISK_FULL, MB_OK | MB_ICONINFORMATION, L"nelo_win_msg_04_003" },
        { 2, 0, 0, IDS_MSG_REFRESH_FAILED, MB_OK | MB_ICONWARNING, L"nelo_win_msg_02_006" },
        { 99, 1, 1, IDS_MSG_REFRESH_TOO_LONG, MB_OK | MB_ICONWARNING, L"" },
        { 2, 1, 0, IDS_MSG_REFRESH_DONE, MB_OK | MB_ICONINFORMATION, L"" },
        { 3, 1, 0, 0, 0, L"" },
    };
    CDlgSetEvnTab* dlg = Open();
    for (auto& c : cases) {
        CmnSeamMsgBoxReset();
        // Set again for every row, since a successful kind 0 leaves it at 0, as the last check in
        // the loop expects.
        g_Cfg.nScannerType = 1;
        dlg->m_dlgSetEvn.m_bFileTooLong = c.tooLong;
        // The message is sent directly, so no task runs and just the choice of the box is tested.
        // It is also why m_bFileTooLong is filled in by hand.
        dlg->SendMessage(WM_MSG_SHOW_SETTINGS_MSG, c.result, c.kind);
        if (!c.box) {
            EXPECT_EQ(0, CmnSeamMsgBoxGetCount());
            continue;
        }
        ASSERT_EQ(1, CmnSeamMsgBoxGetCount()) << c.kind;
        CMN_MSGBOX_RECORD r = LastBox();
        EXPECT_EQ(c.box, r.nStringId);
        EXPECT_EQ(c.type, r.uType) << c.box;
        // A box without help compares as an empty topic, so the same column covers boxes with and
        // without a help button.
        EXPECT_EQ(std::wstring(c.topic), std::wstring(r.bHelp ? r.szHelpTopic : L"")) << c.box;
        EXPECT_EQ(dlg->m_hWnd, r.hOwner);
        EXPECT_EQ(c.kind == 0 && c.result == 1 ? 0 : 1, g_Cfg.nScannerType);
    }
    // The first row set the type in g_Cfg to 0, but the open window keeps the type it was created
    // with.
    EXPECT_EQ(1, dlg->m_nScannerType);
}

TEST_F(Settings, PowerOffTabOnOpeningOnRequestAndScannerButtonActsAsOk)
{
    CDlgSetEvnTab* dlg = Open(1, 2);
    EXPECT_EQ(2, dlg->m_tabCtrl.GetCurSel());
    EXPECT_TRUE(IsWindowVisible(dlg->m_dlgSetPowerOff.m_hWnd));
    EXPECT_FALSE(IsWindowVisible(dlg->m_dlgSetScan.m_hWnd));
    EXPECT_EQ(CString(L"nelo_scr_power_setup"), dlg->m_strHelpDialogId);

    dlg = Open(1, 0);
    // Confirms that a lookup by class name gives the current window, so the one opened before is
    // really gone.
    ASSERT_EQ(dlg->m_hWnd, FindWindowW(L"DlgSystemSetTabClass", nullptr));
    dlg->SetPowerOffTabSelect();
    EXPECT_EQ(2, dlg->m_tabCtrl.GetCurSel());
    EXPECT_TRUE(IsWindowVisible(dlg->m_dlgSetPowerOff.m_hWnd));
    EXPECT_FALSE(IsWindowVisible(dlg->m_dlgSetScan.m_hWnd));
    EXPECT_FALSE(IsWindowVisible(dlg->m_dlgSetEvn.m_hWnd));
    // Asking an open window for this tab also moves the focus to its list, besides swapping the
    // pages.
    EXPECT_EQ(dlg->m_dlgSetPowerOff.m_cmbPowerOff.m_hWnd, GetFocus());

    // 1101: the boxes of OK, then OK itself.
    SetName(L"prn.txt");
    // The message takes the same path as the button: a reserved name brings up the box and keeps
    // the window open, a valid one stores and closes.
    dlg->SendMessage(WM_MSG_CLICKED_OK, 0, 0);
    EXPECT_EQ(std::vector<UINT>{ IDS_MSG_RESERVED_NAME }, Boxes());
    EXPECT_FALSE(Closed());
    SetName(L"ab");
    dlg->SendMessage(WM_MSG_CLICKED_OK, 0, 0);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(std::wstring(L"ab"), std::wstring(g_Cfg.szNameText));
}

// ---- keyboard --------------------------------------------------------------------------

TEST_F(Settings, KeyboardRulesThroughTheMessageLoop)
{
    // Type 1 has three pages with controls to step through; type 0 shows the no-scan page on the
    // first tab, with nothing in it to stop at.
    for (int type : { 1, 0 }) {
        CDlgSetEvnTab* dlg = Open(type);
        HWND hTab = dlg->m_tabCtrl.m_hWnd, hOk = dlg->m_btnOK.m_hWnd;
        // For type 0 the scan page has no window and its handle is null, so the rows of that
        // branch do not use it.
        HWND hScan = dlg->m_dlgSetScan.m_hWnd, hEvn = dlg->m_dlgSetEvn.m_hWnd, hPow = dlg->m_dlgSetPowerOff.m_hWnd;
        auto item = [](HWND page, int id) { return GetDlgItem(page, id); };
        // The low four bits of a button's style hold its kind, so they are compared as a value and
        // not tested as a flag.
        auto isDefault = [](HWND h) { return (GetWindowLongW(h, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON; };
        // A null defBtn leaves the default button unchecked for that row. A handle there says
        // which button has to carry the default frame once the focus arrives.
        struct Row { int tab; HWND from; UINT vk; bool shift; HWND to; HWND defBtn; };
        std::vector<Row> rows;
        if (type == 1) {
            HWND hPdf = item(hScan, IDC_RDO_PDF);
            // Every tab repeats four steps: Shift+Tab from OK enters at the page's last button,
            // Tab there returns to OK, Tab from the strip enters at the first control, and
            // Shift+Tab there returns to the strip. The second tab adds the way through the folder
            // field, between the initialise and browse buttons, in both directions.
            rows = {
                { 0, hOk, VK_TAB, true, item(hScan, IDC_BTN_SCAN_DEFAULT), item(hScan, IDC_BTN_SCAN_DEFAULT) },
                { 0, item(hScan, IDC_BTN_SCAN_DEFAULT), VK_TAB, false, hOk, nullptr },
                { 0, hTab, VK_TAB, false, hPdf, nullptr },
                { 0, hPdf, VK_TAB, true, hTab, nullptr },
                { 1, hOk, VK_TAB, true, item(hEvn, IDC_BTN_EVN_DEFAULT), item(hEvn, IDC_BTN_EVN_DEFAULT) },
                { 1, item(hEvn, IDC_BTN_EVN_DEFAULT), VK_TAB, false, hOk, nullptr },
                { 1, hTab, VK_TAB, false, item(hEvn, IDC_CHK_NETWORK_WARNING), nullptr },
                { 1, item(hEvn, IDC_CHK_NETWORK_WARNING), VK_TAB, true, hTab, nullptr },
                { 1, item(hEvn, IDC_BTN_INIT), VK_TAB, false, item(hEvn, IDC_EDT_SAVE_FOLDER), nullptr },
                { 1, item(hEvn, IDC_EDT_SAVE_FOLDER), VK_TAB, false, item(hEvn, IDC_BTN_BROWSE), item(hEvn, IDC_BTN_BROWSE) },
                { 1, item(hEvn, IDC_BTN_BROWSE), VK_TAB, true, item(hEvn, IDC_EDT_SAVE_FOLDER), nullptr },
                { 1, item(hEvn, IDC_EDT_SAVE_FOLDER), VK_TAB, true, item(hEvn, IDC_BTN_INIT), item(hEvn, IDC_BTN_INIT) },
                { 2, hOk, VK_TAB, true, item(hPow, IDC_BTN_POWER_DEFAULT), item(hPow, IDC_BTN_POWER_DEFAULT) },
                { 2, item(hPow, IDC_BTN_POWER_DEFAULT), VK_TAB, false, hOk, nullptr },
                { 2, hTab, VK_TAB, false, dlg->m_dlgSetPowerOff.m_cmbPowerOff.m_hWnd, nullptr },
                { 2, dlg->m_dlgSetPowerOff.m_cmbPowerOff.m_hWnd, VK_TAB, true, hTab, nullptr },
            };
        } else {
            // Here the page window itself can be the start of a step, and the focus has to go on
            // to OK or back to the strip.
            HWND hNo = dlg->m_dlgNoScanSet.m_hWnd;
            rows = {
                { 0, hOk, VK_TAB, true, hTab, nullptr },
                { 0, hTab, VK_TAB, false, hOk, nullptr },
                { 0, hNo, VK_TAB, false, hOk, nullptr },
                { 0, hNo, VK_TAB, true, hTab, nullptr },
            };
        }
        for (const Row& r : rows) {
            dlg->m_tabCtrl.SetCurSel(r.tab);
            LRESULT res = 0;
            // SetCurSel changes the index silently, so the notification a user's click would cause
            // is sent by hand. Without it the page of the previous row would stay on show.
            NMHDR nm = { hTab, IDC_TAB_SETTINGS, static_cast<UINT>(TCN_SELCHANGE) };
            res = dlg->SendMessage(WM_NOTIFY, IDC_TAB_SETTINGS, reinterpret_cast<LPARAM>(&nm));
            (void)res;
            SetFocus(r.from);
            // Both branches name the list type because a bare braced list cannot stand in a
            // conditional expression.
            Key(r.from, r.vk, r.shift ? std::initializer_list<int>{ VK_SHIFT } : std::initializer_list<int>{});
            EXPECT_EQ(r.to, GetFocus()) << "type " << type << " tab " << r.tab << " from " << GetDlgCtrlID(r.from)
                                        << " shift " << r.shift;
            if (r.defBtn) EXPECT_TRUE(isDefault(r.defBtn)) << GetDlgCtrlID(r.defBtn);
            // Leaving a page's button for OK has to take the default frame off it, or two buttons
            // would look like the one Enter presses.
            if (r.from != hOk && r.from != hTab && r.to == hOk) EXPECT_FALSE(isDefault(r.from)) << GetDlgCtrlID(r.from);
        }
    }

    // Alt+F on the environment page; a letter on the tab strip goes to the page shown.
    CDlgSetEvnTab* dlg = Open(1);
    HWND hEvn = dlg->m_dlgSetEvn.m_hWnd;
    dlg->m_tabCtrl.SetCurSel(1);
    NMHDR nm = { dlg->m_tabCtrl.m_hWnd, IDC_TAB_SETTINGS, static_cast<UINT>(TCN_SELCHANGE) };
    dlg->SendMessage(WM_NOTIFY, IDC_TAB_SETTINGS, reinterpret_cast<LPARAM>(&nm));
    SetFocus(GetDlgItem(hEvn, IDC_CHK_AUTO_CONNECT));
    Key(GetDlgItem(hEvn, IDC_CHK_AUTO_CONNECT), 'F', { VK_MENU });
    EXPECT_EQ(GetDlgItem(hEvn, IDC_EDT_SAVE_FOLDER), GetFocus());
    SetFocus(dlg->m_tabCtrl.m_hWnd);
    // The same key with the focus on the strip, outside the page, has to reach the field too.
    Key(dlg->m_tabCtrl.m_hWnd, 'F', { VK_MENU });
    EXPECT_EQ(GetDlgItem(hEvn, IDC_EDT_SAVE_FOLDER), GetFocus());

    // Enter: OK from a page's field; a page's own button keeps it; Esc: Cancel.
    CmnSeamMsgBoxReset();
    // With No as the answer the refresh does not start, so the question box alone proves that
    // Enter went to the page's button and not to OK.
    CmnSeamMsgBoxPushAnswer(IDNO);
    HWND hUpdate = GetDlgItem(hEvn, IDC_BTN_UPDATE);
    SetFocus(hUpdate);
    Key(hUpdate, VK_RETURN);
    EXPECT_EQ(std::vector<UINT>{ IDS_MSG_REFRESH_QUESTION }, Boxes());
    EXPECT_FALSE(Closed());
    HWND hCheck = GetDlgItem(hEvn, IDC_CHK_NETWORK_WARNING);
    SetFocus(hCheck);
    Key(hCheck, VK_ESCAPE);
    EXPECT_TRUE(Closed());
    dlg = Open(1);
    SetName(L"typed");
    SetFocus(dlg->m_dlgSetScan.m_editFileName.m_hWnd);
    Key(dlg->m_dlgSetScan.m_editFileName.m_hWnd, VK_RETURN);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(std::wstring(L"typed"), std::wstring(g_Cfg.szNameText));
}

// ---- scan page ---------------------------------------------------------------------------

TEST_F(Settings, ScanPageEnablingRules)
{
    CDlgSetEvnTab* dlg = Open(1);
    CDlgSetScan& p = dlg->m_dlgSetScan;
    auto on = [&](int id) { return IsWindowEnabled(GetDlgItem(p.m_hWnd, id)) != FALSE; };
    // The bool columns are the expected enabled states. JPEG and black and white shut each other
    // out: gray with JPEG disables black and white, black and white with PDF disables JPEG, and a
    // stored mix of both disables both. Density goes with black and white, compression with the
    // other colours, and the direct-name box decides between list and field.
    struct { int format; int color; int hand; bool together, bw, jpeg, density, compress, list, edit; } cases[] = {
        { IDC_RDO_PDF, IDC_RDO_COLOR_COLOR, 0, false, true, true, false, true, true, false },
        { IDC_RDO_JPEG, IDC_RDO_COLOR_GRAY, 1, true, false, true, false, true, false, true },
        { IDC_RDO_PDF, IDC_RDO_COLOR_BW, 0, false, true, false, true, false, true, false },
        { IDC_RDO_JPEG, IDC_RDO_COLOR_BW, 1, true, false, false, true, false, false, true },
    };
    for (auto& c : cases) {
        // CheckDlgButton does not clear the rest of a radio group, so buttons left from the
        // previous case are unticked first.
        for (int id : { IDC_RDO_PDF, IDC_RDO_JPEG, IDC_RDO_COLOR_AUTO, IDC_RDO_COLOR_COLOR, IDC_RDO_COLOR_GRAY, IDC_RDO_COLOR_BW })
            CheckDlgButton(p.m_hWnd, id, BST_UNCHECKED);
        CheckDlgButton(p.m_hWnd, c.format, BST_CHECKED);
        CheckDlgButton(p.m_hWnd, c.color, BST_CHECKED);
        CheckDlgButton(p.m_hWnd, IDC_CHK_HAND_INPUT, c.hand ? BST_CHECKED : BST_UNCHECKED);
        // The states are already set; the click is only there to make the page work out its
        // enabling again.
        Click(p, c.format);
        EXPECT_EQ(c.together, on(IDC_CHK_JPEG_TOGETHER)) << c.format << "/" << c.color;
        EXPECT_EQ(c.bw, on(IDC_RDO_COLOR_BW)) << c.format << "/" << c.color;
        EXPECT_EQ(c.jpeg, on(IDC_RDO_JPEG)) << c.format << "/" << c.color;
        for (int id : { IDC_STATIC_DENSITY_LABEL, IDC_SLD_DENSITY, IDC_EDT_DENSITY }) EXPECT_EQ(c.density, on(id)) << id;
        for (int id : { IDC_STATIC_COMPRESS_LABEL, IDC_SLD_COMPRESS, IDC_EDT_COMPRESS }) EXPECT_EQ(c.compress, on(id)) << id;
        EXPECT_EQ(c.list, on(IDC_CMB_FILE_NAME));
        EXPECT_EQ(c.edit, on(IDC_EDT_FILE_NAME));
    }
    // Ticking the direct name moves the focus to the field, unticking to the list.
    CheckDlgButton(p.m_hWnd, IDC_CHK_HAND_INPUT, BST_CHECKED);
    Click(p, IDC_CHK_HAND_INPUT);
    EXPECT_EQ(p.m_editFileName.m_hWnd, GetFocus());
    CheckDlgButton(p.m_hWnd, IDC_CHK_HAND_INPUT, BST_UNCHECKED);
    Click(p, IDC_CHK_HAND_INPUT);
    EXPECT_EQ(p.m_cmbFileName.m_hWnd, GetFocus());
}

TEST_F(Settings, ScanPageFallbacksAndMobileLayout)
{
    // Settings the page cannot show as they are: JPEG together with black and white, and paper,
    // density, compression, quality and pattern values outside its choices. The simplex, feed and
    // continuous values differ between the normal and the mobile fields where it matters, so a
    // mix-up would show.
    g_Cfg.sColorMode = 3;
    g_Cfg.nFileFormat = 1;
    g_Cfg.nPaperSize = 6;
    g_Cfg.nBWDensity = 12;
    g_Cfg.nCompression = 9;
    g_Cfg.nImageQuality = 250;
    g_Cfg.sNamePattern = 7;
    g_Cfg.nSimplex = 0;
    g_Cfg.nMultiFeed = 1;
    g_Cfg.nContinuousScan = 0;
    g_Cfg.nContinuousScanMobile = 1;
    // Restores g_Cfg after each type and serves as the reference for fields that must not change.
    const _NELOFW_CFG live = g_Cfg;
    for (int type : { 1, 2 }) {
        CDlgSetEvnTab* dlg = Open(type);
        CDlgSetScan& p = dlg->m_dlgSetScan;
        HWND h = p.m_hWnd;
        EXPECT_TRUE(IsDlgButtonChecked(h, IDC_RDO_JPEG) && IsDlgButtonChecked(h, IDC_RDO_COLOR_BW));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, IDC_RDO_JPEG)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(h, IDC_RDO_COLOR_BW)));
        EXPECT_EQ(0, p.m_sldDensity.GetPos());
        EXPECT_EQ(3, p.m_sldCompress.GetPos());
        EXPECT_EQ(std::wstring(L"3"), Text(GetDlgItem(h, IDC_EDT_COMPRESS)));
        EXPECT_EQ(0, p.m_cmbPaperSize.GetCurSel());
        EXPECT_EQ(0, p.m_cmbFileName.GetCurSel());
        EXPECT_TRUE(IsDlgButtonChecked(h, IDC_RDO_QUALITY_AUTO));
        // Hiding a control does not move it, so its rectangle still gives the place the simplex
        // button has to take in the mobile layout.
        RECT rcDuplexTemplate = RectIn(GetDlgItem(h, IDC_RDO_DUPLEX), h);
        if (type == 2) {
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, IDC_RDO_DUPLEX)));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, IDC_CHK_MULTI_FEED)));
            RECT rcSimplex = RectIn(GetDlgItem(h, IDC_RDO_SIMPLEX), h);
            EXPECT_EQ(rcDuplexTemplate.left, rcSimplex.left);
            EXPECT_EQ(rcDuplexTemplate.top, rcSimplex.top);
            EXPECT_TRUE(IsDlgButtonChecked(h, IDC_RDO_SIMPLEX));
            EXPECT_TRUE(IsDlgButtonChecked(h, IDC_CHK_CONTINUOUS));
        } else {
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, IDC_RDO_DUPLEX)));
            // A stored 0 in nSimplex ticks duplex. Type 2 does not go by that field, and above it
            // shows simplex instead.
            EXPECT_TRUE(IsDlgButtonChecked(h, IDC_RDO_DUPLEX));
            EXPECT_TRUE(IsDlgButtonChecked(h, IDC_CHK_MULTI_FEED));
            EXPECT_FALSE(IsDlgButtonChecked(h, IDC_CHK_CONTINUOUS));
        }
        // Choosing PDF enables black and white again.
        CheckDlgButton(h, IDC_RDO_JPEG, BST_UNCHECKED);
        CheckDlgButton(h, IDC_RDO_PDF, BST_CHECKED);
        Click(p, IDC_RDO_PDF);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(h, IDC_RDO_COLOR_BW)));
        // CheckChange writes the controls into g_CfgWork. Starting from the original values makes
        // every field it leaves alone recognisable.
        g_CfgWork = live;
        p.CheckChange();
        EXPECT_EQ(0x8001, g_CfgWork.nPaperSize);
        // Position 0 of the density slider is stored as 6, so the 12 from above does not come
        // back. Compression differs: its position 3 is also the stored value.
        EXPECT_EQ(6, g_CfgWork.nBWDensity);
        EXPECT_EQ(3, g_CfgWork.nCompression);
        EXPECT_EQ(0, g_CfgWork.nImageQuality);
        EXPECT_EQ(0, g_CfgWork.sNamePattern);
        // For type 2 the choices go into the Mobile fields only, and the normal ones have to keep
        // what they had. For type 1 the normal fields are written.
        if (type == 2) {
            EXPECT_EQ(1, g_CfgWork.nSimplexMobile);
            EXPECT_EQ(0, g_CfgWork.nMultiFeedMobile);
            EXPECT_EQ(1, g_CfgWork.nContinuousScanMobile);
            EXPECT_EQ(live.nSimplex, g_CfgWork.nSimplex);
            EXPECT_EQ(live.nMultiFeed, g_CfgWork.nMultiFeed);
            EXPECT_EQ(live.nContinuousScan, g_CfgWork.nContinuousScan);
        } else {
            EXPECT_EQ(0, g_CfgWork.nSimplex);
            EXPECT_EQ(1, g_CfgWork.nMultiFeed);
        }
        g_Cfg = live;
    }
}

TEST_F(Settings, NameFieldFiltersCharactersAndShowsThePlaceholder)
{
    CDlgSetEvnTab* dlg = Open(1);
    CDlgSetScan& p = dlg->m_dlgSetScan;
    SetName(L"");
    Click(p, IDC_CHK_HAND_INPUT);
    HWND hEdit = p.m_editFileName.m_hWnd;
    // The characters go in one at a time as typing would send them, and the star has to vanish
    // without taking the following letter with it.
    for (wchar_t ch : { L'a', L'*', L'b' }) SendMessageW(hEdit, WM_CHAR, ch, 1);
    EXPECT_EQ(std::wstring(L"ab"), Text(hEdit));
    SendMessageW(hEdit, EM_SETSEL, 0, -1);
    // Replaces the whole selected text at once, as pasting does. Of the twelve characters only the
    // x is allowed, so "ab" becomes "x".
    SendMessageW(hEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"\\/:*?\"<>|x<|"));
    EXPECT_EQ(std::wstring(L"x"), Text(hEdit));
    int s = -1, e = -1;
    SendMessageW(hEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"ab"));
    SendMessageW(hEdit, EM_SETSEL, 1, 1);
    // The caret stands between the two letters. A refused character has to leave it at 1; setting
    // the text anew would move it.
    SendMessageW(hEdit, WM_CHAR, L'*', 1);
    p.m_editFileName.GetSel(s, e);
    EXPECT_EQ(std::wstring(L"ab"), Text(hEdit));
    EXPECT_EQ(1, s);
    EXPECT_EQ(1, e);

    // Emptied and left: the grey placeholder; back in: empty; OK stores it.
    SetWindowTextW(hEdit, L"   ");
    // The field needs the focus first, since the placeholder appears on leaving it. Three blanks
    // count as empty.
    SetFocus(hEdit);
    SetFocus(p.m_cmbPaperSize.m_hWnd);
    EXPECT_EQ(std::wstring(L"無題"), Text(hEdit));
    HDC hdc = GetDC(hEdit);
    // The page answers this message by setting colours on the device context it is given, so the
    // text colour can be read back from it without painting.
    SendMessageW(p.m_hWnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hEdit));
    EXPECT_EQ(RGB(192, 192, 192), GetTextColor(hdc));
    ReleaseDC(hEdit, hdc);
    SetFocus(hEdit);
    EXPECT_EQ(std::wstring(), Text(hEdit));
    // Leaving again brings the placeholder back, and OK then stores that text as the file name.
    SetFocus(p.m_cmbPaperSize.m_hWnd);
    ClickOk();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(std::wstring(L"無題"), std::wstring(g_Cfg.szNameText));
}

TEST_F(Settings, ScanDefaultsAndTheBleedThroughNotice)
{
    CDlgSetEvnTab* dlg = Open(1);
    CDlgSetScan& p = dlg->m_dlgSetScan;
    // 9062 only when ticking.
    CheckDlgButton(p.m_hWnd, IDC_CHK_BLEED_THROUGH, BST_CHECKED);
    Click(p, IDC_CHK_BLEED_THROUGH);
    CheckDlgButton(p.m_hWnd, IDC_CHK_BLEED_THROUGH, BST_UNCHECKED);
    Click(p, IDC_CHK_BLEED_THROUGH);
    // Exactly one box after ticking and unticking, so the second click stayed silent.
    ASSERT_EQ(std::vector<UINT>{ IDS_MSG_BLEED_THROUGH }, Boxes());
    EXPECT_EQ(p.m_hWnd, LastBox().hOwner);

    // Defaults: No changes nothing; Yes stores and loads them, in force after Cancel.
    g_Cfg.nCompression = 1;
    ASSERT_TRUE(g_CfgMgr.SaveConfig(g_Cfg));
    // Loads the page's controls from g_Cfg again, so that the slider shows 1 before the defaults
    // are asked for.
    p.GetSettingData();
    _NELOFW_CFG defaults = {};
    VtCfgGetDefaultConfig(&defaults);
    // If the default were 1 as well, the Yes and No rounds could not be told apart.
    ASSERT_NE(1, defaults.nCompression);
    // No comes first, because Yes changes the settings that the No round expects untouched.
    for (int answer : { IDNO, IDYES }) {
        CmnSeamMsgBoxReset();
        CmnSeamMsgBoxPushAnswer(answer);
        Click(p, IDC_BTN_SCAN_DEFAULT);
        CMN_MSGBOX_RECORD r = LastBox();
        EXPECT_EQ(static_cast<UINT>(IDS_MSG_SCAN_DEFAULT), r.nStringId);
        EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION), r.uType);
        EXPECT_STREQ(L"nelo_win_msg_03_003", r.szHelpTopic);
        EXPECT_EQ(answer == IDYES ? defaults.nCompression : 1, g_Cfg.nCompression);
        EXPECT_EQ(answer == IDYES ? defaults.nCompression : 1, p.m_sldCompress.GetPos());
    }
    // Cancel does not take the defaults back: they were stored when the question was answered, and
    // the store still has them.
    Click(*dlg, IDCANCEL);
    _NELOFW_CFG stored = {};
    g_CfgMgr.LoadConfig(&stored);
    EXPECT_EQ(defaults.nCompression, stored.nCompression);
}

// ---- environment page --------------------------------------------------------------------

TEST_F(Settings, BrowserEnableRule)
{
    // Three characters for the drive plus 216 letters make 219, the longest path accepted; one
    // more letter makes 220 and is refused. The strings have to outlive the table, which keeps
    // only pointers into them.
    const std::wstring p219 = L"C:\\" + std::wstring(216, L'a'), p220 = p219 + L"b";
    struct { const char* what; const wchar_t* path; UINT drive; BOOL ok; } cases[] = {
        { "219", p219.c_str(), DRIVE_FIXED, TRUE },
        { "220", p220.c_str(), DRIVE_FIXED, FALSE },
        { "NetHood", L"C:\\users\\me\\NetHood\\x", DRIVE_FIXED, FALSE },
        { "no path", nullptr, DRIVE_FIXED, FALSE },
        { "empty", L"", DRIVE_FIXED, FALSE },
        { "no drive letter", L"\\\\server\\share", DRIVE_FIXED, FALSE },
        { "remote", L"Z:\\docs", DRIVE_REMOTE, FALSE },
        { "removable", L"E:\\docs", DRIVE_REMOVABLE, FALSE },
        { "fixed", L"D:\\docs", DRIVE_FIXED, TRUE },
    };
    for (auto& c : cases) EXPECT_EQ(c.ok, IsBrowseFolderSelectable(c.path, c.drive)) << c.what;
}

TEST_F(Settings, BrowserOpensAndCancelChangesNothing)
{
    // Set before the window opens, so that the page judges the save folder's drive by it from the
    // start.
    g_pfnSettingsGetDriveType = &FixedDrive;
    CDlgSetEvnTab* dlg = Open(1);
    dlg->m_tabCtrl.SetCurSel(1);
    std::wstring before = Text(GetDlgItem(dlg->m_dlgSetEvn.m_hWnd, IDC_EDT_SAVE_FOLDER));
    // Stays -1 if the browser was not found, which is neither of the two values the flag can show.
    int seenNotify = -1;
    bool seenBrowser = false;
    // The click below does not return while the browser is open, so this runs from a timer inside
    // the browser's own message loop. It returns false to be called again and true once it has
    // closed the browser.
    TimerDriver driver([&]() {
        HWND hBrowser = nullptr;
        // The callback has to be a plain function pointer, so the lambda captures nothing and
        // hands its find back through lParam. Other dialogs of the thread are ruled out by the
        // controls they contain: the settings window has the tab control and the environment page
        // the update button.
        EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM lp) -> BOOL {
            wchar_t title[64] = {};
            GetWindowTextW(h, title, 64);
            wchar_t cls[64] = {};
            GetClassNameW(h, cls, 64);
            if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h) && GetWindow(h, GW_OWNER) && !GetDlgItem(h, IDC_TAB_SETTINGS) &&
                !GetDlgItem(h, IDC_BTN_UPDATE)) {
                *reinterpret_cast<HWND*>(lp) = h;
                return FALSE;
            }
            return TRUE;
        }, reinterpret_cast<LPARAM>(&hBrowser));
        if (!hBrowser) return false;
        seenBrowser = true;
        seenNotify = QorNeloApp()->m_bNotifyState;
        // Posted and not sent, so the timer callback has finished before the browser closes.
        PostMessageW(hBrowser, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    Click(dlg->m_dlgSetEvn, IDC_BTN_BROWSE);
    EXPECT_TRUE(seenBrowser);
    EXPECT_EQ(0, seenNotify);
    // The flag was off while the browser was open and has to be on again even after a cancel.
    EXPECT_TRUE(m_app.m_bNotifyState);
    EXPECT_EQ(before, Text(GetDlgItem(dlg->m_dlgSetEvn.m_hWnd, IDC_EDT_SAVE_FOLDER)));
}

TEST_F(Settings, RefreshAsksDisconnectsOrStopsAndReportsItsKind)
{
    RealMain();
    CDlgSetEvnTab* dlg = Open(1);
    CDlgSetEvn& evn = dlg->m_dlgSetEvn;
    // No: nothing.
    CmnSeamMsgBoxPushAnswer(IDNO);
    Click(evn, IDC_BTN_UPDATE);
    EXPECT_EQ(std::vector<UINT>{ IDS_MSG_REFRESH_QUESTION }, Boxes());
    EXPECT_EQ(0, CountMain(WM_STOP_AUTO_CONNECT));
    EXPECT_TRUE(m_app.m_bNotifyState);

    // The free space marks the limit: 99.9 gives the disk-full box, while 100.0 lets the pass run,
    // which then fails on the missing folder. The last column is what the thumbnail view has to
    // remember about the connection at the time of the click.
    struct { bool connected; double freeMb; int result; int tooLong; UINT box; int flag; } cases[] = {
        { true, 5000, 1, 0, IDS_MSG_REFRESH_DONE, 1 },
        { true, 99.9, 1, 0, IDS_MSG_DISK_FULL, 1 },
        { false, 5000, 1, 1, IDS_MSG_REFRESH_TOO_LONG, 0 },
        { false, 100.0, 0, 0, IDS_MSG_REFRESH_FAILED, 0 },
        { false, 50, 1, 0, IDS_MSG_DISK_FULL, 0 },
    };
    for (auto& c : cases) {
        CmnSeamMsgBoxReset();
        g_mainSeen.clear();
        DeleteFileW(m_record.c_str());
        // Only rows that need it connect; each refresh ends the connection, so the later rows
        // start without one.
        if (c.connected) ConnectMobile();
        CmnSeamSetDiskFreeSpace(c.freeMb);
        // A missing save folder fails the pass; a name too long for the list is left out.
        wcscpy_s(g_Cfg.szSaveFolder, (c.result ? m_save : m_save + L"\\missing").c_str());
        // Whatever the temp folder's length, the path comes to 230 characters: the save folder, a
        // backslash, 225 minus the folder's length in x, and ".pdf". This needs a save folder of
        // at most 225 characters, as the subtraction is unsigned.
        const std::wstring longName = m_save + L"\\" + std::wstring(225 - m_save.size(), L'x') + L".pdf";
        if (c.tooLong) {
            HANDLE h = CreateFileW(longName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, h);
            CloseHandle(h);
        }
        CmnSeamMsgBoxPushAnswer(IDYES);
        Click(evn, IDC_BTN_UPDATE);
        PumpPending();
        DeleteFileW(longName.c_str());
        // Set back in every round, so a row that pointed to the missing folder does not affect the
        // next.
        wcscpy_s(g_Cfg.szSaveFolder, m_save.c_str());
        EXPECT_EQ((std::vector<UINT>{ IDS_MSG_REFRESH_QUESTION, c.box }), Boxes()) << c.connected << " " << c.freeMb;
        EXPECT_EQ(c.flag, m_pMain->m_pThumbnailView->m_bWasConnected);
        // The disconnect is the refresh's call; the forced automatic connection that
        // follows a refresh may have begun its search meanwhile.
        size_t releases = 0;
        // Finding the name at position 0 is a prefix test, so release calls with a longer name
        // count as well.
        for (const std::string& call : ScannerCalls()) releases += call.rfind("VtCtlReleaseDevice", 0) == 0 ? 1 : 0;
        EXPECT_EQ(c.connected ? 1u : 0u, releases) << c.connected << " " << c.freeMb;
        EXPECT_FALSE(m_app.m_bWifiConnect);
        // A connected scanner is released and an unconnected one gets the search stopped instead;
        // one refresh does one or the other. The release happens even when the disk then turns out
        // to be too full.
        EXPECT_EQ(c.connected ? 0 : 1, CountMain(WM_STOP_AUTO_CONNECT));
        // A pass that ran asks for a reload even if it failed, as in the row with 100.0. A full
        // disk ends the refresh before that.
        EXPECT_EQ(c.freeMb >= 100 ? 1 : 0, CountMain(WM_UPDATE_WINDOW_BY_DB));
        EXPECT_EQ(nullptr, FindWindowW(L"DlgInitProgressClass", nullptr));
        EXPECT_EQ(nullptr, evn.m_pProgressDlg);
        EXPECT_TRUE(m_app.m_bNotifyState);
    }
    // A task that reports at once, many times: the progress dialog never stays.
    for (int i = 0; i < 30; ++i) {
        CmnSeamMsgBoxReset();
        CmnSeamMsgBoxPushAnswer(IDYES);
        Click(evn, IDC_BTN_UPDATE);
        // The free space is still the 50 of the last case, so each click gives two boxes: the
        // question and the disk-full report.
        ASSERT_EQ(2, CmnSeamMsgBoxGetCount()) << i;
        ASSERT_EQ(nullptr, FindWindowW(L"DlgInitProgressClass", nullptr)) << i;
    }
}

TEST_F(Settings, RefreshWithoutTheMainWindowCutsNothing)
{
    // Neither MainStandIn nor RealMain is called here. Yes is answered, yet no result box follows
    // and the connection stays, so the missing window is noticed before anything is cut.
    ConnectMobile();
    CDlgSetEvnTab* dlg = Open(1);
    CmnSeamMsgBoxPushAnswer(IDYES);
    Click(dlg->m_dlgSetEvn, IDC_BTN_UPDATE);
    EXPECT_EQ(std::vector<UINT>{ IDS_MSG_REFRESH_QUESTION }, Boxes());
    EXPECT_TRUE(m_app.m_bWifiConnect);
    EXPECT_TRUE(ScannerCalls().empty());
}

TEST_F(Settings, EnvironmentDefaultsTouchTheDatabaseOnlyForAnotherFolder)
{
    MainStandIn();
    _NELOFW_CFG defaults = {};
    // Writes the environment defaults first, so that the load below returns the default save
    // folder for comparison.
    g_CfgMgr.SetEvnDefaultConfig();
    g_CfgMgr.LoadEvnConfig(&defaults);
    struct { bool sameFolder; int rowsAfter; int reloads; } cases[] = { { true, 1, 0 }, { false, 0, 1 } };
    for (auto& c : cases) {
        ASSERT_TRUE(DeleteAllFileData());
        InsertFileRow(L"a.pdf");
        g_mainSeen.clear();
        // With the default folder already in use, the row stays and no reload is asked for. With
        // m_save the defaults change the folder, so the table is emptied and one reload follows.
        wcscpy_s(g_Cfg.szSaveFolder, c.sameFolder ? defaults.szSaveFolder : m_save.c_str());
        g_Cfg.nAutoConnect = 0;
        ASSERT_TRUE(g_CfgMgr.SaveConfig(g_Cfg));
        CDlgSetEvnTab* dlg = Open(1);
        CmnSeamMsgBoxReset();
        CmnSeamMsgBoxPushAnswer(IDYES);
        Click(dlg->m_dlgSetEvn, IDC_BTN_EVN_DEFAULT);
        EXPECT_STREQ(L"nelo_win_msg_04_007", LastBox().szHelpTopic);
        EXPECT_EQ(dlg->m_hWnd, LastBox().hOwner);
        EXPECT_EQ(std::wstring(defaults.szSaveFolder), Text(GetDlgItem(dlg->m_dlgSetEvn.m_hWnd, IDC_EDT_SAVE_FOLDER)));
        EXPECT_EQ(c.rowsAfter, FileRowCount()) << c.sameFolder;
        EXPECT_EQ(c.reloads, CountMain(WM_UPDATE_WINDOW_BY_DB)) << c.sameFolder;
    }
}

// ---- power-off page -------------------------------------------------------------------------

TEST_F(Settings, PowerOffValuesAndDefaults)
{
    // 30 minutes is not an entry of the list. The page shows 15 instead, and OK stores what is
    // shown.
    g_Cfg.nPowerOffMinutes = 30;
    CDlgSetEvnTab* dlg = Open(1);
    CDlgSetPowerOff& pow = dlg->m_dlgSetPowerOff;
    CString s;
    pow.m_cmbPowerOff.GetLBText(pow.m_cmbPowerOff.GetCurSel(), s);
    EXPECT_EQ(CString(L"15分"), s);
    ClickOk();
    EXPECT_EQ(15, g_Cfg.nPowerOffMinutes);

    // The first case already has the default of 5, so nothing is written or sent. The second goes
    // from 60 to 5 and tells the scanner. In the third the store cannot be written, so the scanner
    // is not called and 60 stays in force.
    struct { int minutes; bool failStore; std::vector<std::string> calls; int after; } cases[] = {
        { 5, false, {}, 5 },
        { 60, false, { "VtCtlSetBatterySaveModeExN 5" }, 5 },
        { 60, true, {}, 60 },
    };
    ConnectMobile();
    for (auto& c : cases) {
        g_Cfg.nPowerOffMinutes = c.minutes;
        ASSERT_TRUE(g_CfgMgr.SaveConfig(g_Cfg));
        dlg = Open(1);
        // Removes what earlier cases recorded, so the comparison below sees only the calls of this
        // click.
        DeleteFileW(m_record.c_str());
        std::wstring moved = m_store + L".away";
        if (c.failStore) {
            ASSERT_TRUE(MoveFileW(m_store.c_str(), moved.c_str()));
            HANDLE h = CreateFileW(m_store.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            CloseHandle(h);
        }
        FILETIME ftBefore = {};
        if (!c.failStore) {
            WIN32_FILE_ATTRIBUTE_DATA fa;
            GetFileAttributesExW(g_CfgMgr.GetStorePath(), GetFileExInfoStandard, &fa);
            ftBefore = fa.ftLastWriteTime;
        }
        // Gives a rewritten store file a later time stamp than the one just read; without the
        // pause an unwanted write might go unnoticed.
        Sleep(20);
        CmnSeamMsgBoxReset();
        CmnSeamMsgBoxPushAnswer(IDYES);
        Click(dlg->m_dlgSetPowerOff, IDC_BTN_POWER_DEFAULT);
        if (c.failStore) {
            DeleteFileW(m_store.c_str());
            ASSERT_TRUE(MoveFileW(moved.c_str(), m_store.c_str()));
        } else if (c.minutes == 5) {
            WIN32_FILE_ATTRIBUTE_DATA fa;
            GetFileAttributesExW(g_CfgMgr.GetStorePath(), GetFileExInfoStandard, &fa);
            EXPECT_EQ(0, CompareFileTime(&ftBefore, &fa.ftLastWriteTime)) << "nothing written";
        }
        // The question is the last box even when the store could not be written, so no report
        // follows it on this page.
        EXPECT_STREQ(L"msg_powersetting_default", LastBox().szHelpTopic);
        EXPECT_EQ(c.calls, ScannerCalls()) << c.minutes << " " << c.failStore;
        EXPECT_EQ(c.after, g_Cfg.nPowerOffMinutes);
        EXPECT_EQ(static_cast<DWORD_PTR>(c.after), pow.m_cmbPowerOff.GetItemData(dlg->m_dlgSetPowerOff.m_cmbPowerOff.GetCurSel()));
    }
}

// ---- geometry -----------------------------------------------------------------------------

TEST_F(Settings, PagesInsideTheTabAndControlsInsideTheirPageWithoutOverlap)
{
    for (int type : { 1, 2, 0 }) {
        CDlgSetEvnTab* dlg = Open(type);
        RECT rcDisplay = RectIn(dlg->m_tabCtrl.m_hWnd, dlg->m_hWnd);
        // Turns the tab control's outer rectangle into the area below its tabs, in the dialog's
        // coordinates, which the page rectangles use too.
        TabCtrl_AdjustRect(dlg->m_tabCtrl.m_hWnd, FALSE, &rcDisplay);
        for (int tab = 0; tab < 3; ++tab) {
            HWND hPage = dlg->PageOfTab(tab)->m_hWnd;
            RECT rcPage = RectIn(hPage, dlg->m_hWnd);
            EXPECT_TRUE(Inside(rcPage, rcDisplay)) << "type " << type << " tab " << tab;
            RECT rcClient;
            GetClientRect(hPage, &rcClient);
            std::vector<std::pair<HWND, RECT>> seen;
            for (HWND h = GetWindow(hPage, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
                // Looks at the control's own style, because IsWindowVisible also asks the parents
                // and would be false for everything on a page that is not showing.
                if (!(GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE)) continue;
                RECT rc = RectIn(h, hPage);
                EXPECT_TRUE(Inside(rc, rcClient)) << "control " << GetDlgCtrlID(h) << " of tab " << tab;
                wchar_t cls[32] = {};
                GetClassNameW(h, cls, 32);
                // The class has to be checked as well, since the low style bits mean something
                // else for other controls.
                bool group = (GetWindowLongW(h, GWL_STYLE) & 0xF) == BS_GROUPBOX && _wcsicmp(cls, L"Button") == 0;
                // Group boxes surround other controls by design, so they are left out of the
                // overlap check. They have already been checked against the page.
                if (group) continue;
                for (auto& o : seen) {
                    RECT x;
                    // IntersectRect answers false for an empty intersection, so controls that
                    // merely touch are accepted.
                    EXPECT_FALSE(IntersectRect(&x, &rc, &o.second))
                        << "controls " << GetDlgCtrlID(h) << " and " << GetDlgCtrlID(o.first) << " of tab " << tab;
                }
                seen.push_back({ h, rc });
                // Single-line texts fit their control in its font.
                std::wstring t = Text(h);
                // Edit fields and combo boxes are left out, because their text is content that can
                // scroll.
                if (!t.empty() && t.find(L'\n') == std::wstring::npos && _wcsicmp(cls, L"Edit") != 0 &&
                    _wcsicmp(cls, L"ComboBox") != 0) {
                    HDC hdc = GetDC(h);
                    // Measured with the control's own font, as a new device context starts with
                    // the system font. The old font goes back in before the context is released.
                    HGDIOBJ old = SelectObject(hdc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
                    RECT rcText = { 0, 0, 10000, 0 };
                    DrawTextW(hdc, t.c_str(), -1, &rcText, DT_CALCRECT | DT_SINGLELINE);
                    SelectObject(hdc, old);
                    ReleaseDC(h, hdc);
                    // For the Button class, 16 pixels of the width are not counted as room for
                    // text.
                    int room = rc.right - rc.left - (_wcsicmp(cls, L"Button") == 0 ? 16 : 0);
                    // The two style constants together cover all four low bits, so only a plain
                    // left-aligned static can count as wrapping. It must also be at least two text
                    // lines high; its text may then be wider than the control.
                    bool wraps = (GetWindowLongW(h, GWL_STYLE) & (SS_LEFTNOWORDWRAP | SS_SIMPLE)) == 0 &&
                                 _wcsicmp(cls, L"Static") == 0 && (rc.bottom - rc.top) >= 2 * (rcText.bottom - rcText.top);
                    if (!wraps) EXPECT_LE(rcText.right, room) << "text of " << GetDlgCtrlID(h) << " tab " << tab;
                }
            }
        }
    }
}

}  // namespace
