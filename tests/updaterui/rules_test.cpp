// The main window's and the installation engine's decisions without windows.
#include <gtest/gtest.h>
#include "updater/InstallRules.h"

namespace {

// Checks the updater's decision functions against tables of inputs and expected results: list
// groups, arrow keys, progress, restart entries, links and installer command lines. The functions
// get their whole state as arguments, so a case is just a row of values. The tests loop over local
// rows and mostly use EXPECT, which lets the remaining rows run after a failure, with the row's
// name or values in the message. Records for the collapse cases differ only in whether they are
// updates and whether the history knows them.
CUpdateInfo Record(BOOL bUpdate, BOOL bInHistory)
{
    CUpdateInfo info;
    info.m_bUpdateItem = bUpdate;
    info.m_bInHistory = bInHistory;
    return info;
}

TEST(Groups, IdsAndStartCollapsedFollowTheCountsSetupRunAndHistory)
{
    // Group ids are handed out in display order to the groups that have items, and -1 marks an
    // absent group. With 0 updates and 3 new items the new group therefore moves up from id 1 to
    // id 0.
    struct Row { int u, n, update, fresh; } ids[] = {
        {2, 3, 0, 1}, {2, 0, 0, -1}, {0, 3, -1, 0}, {0, 0, -1, -1},
    };
    for (const Row& r : ids)
    {
        UpdaterGroupIds g = UpdaterComputeGroupIds(r.u, r.n);
        EXPECT_EQ(r.update, g.nUpdate) << r.u << "," << r.n;
        EXPECT_EQ(r.fresh, g.nNew) << r.u << "," << r.n;
    }
    struct Collapse { BOOL setupRun; bool newSoftNotInHistory; bool updateNotInHistory; BOOL collapsed; } cases[] = {
        {FALSE, false, false, TRUE},
        {FALSE, false, true, TRUE},   // an update new to the history does not count
        {FALSE, true, false, FALSE},  // new software offered for the first time
        {TRUE, false, false, FALSE},  // a setup run shows everything
    };
    for (const Collapse& c : cases)
    {
        CUpdateInfoArray list;
        // The list has one update and two new items, one of them always known to the history. The
        // third case thus shows that a single unknown new item is enough to keep the group open,
        // even beside a known one.
        list.Add(Record(TRUE, c.updateNotInHistory ? FALSE : TRUE));
        list.Add(Record(FALSE, TRUE));
        list.Add(Record(FALSE, c.newSoftNotInHistory ? FALSE : TRUE));
        EXPECT_EQ(c.collapsed, UpdaterNewGroupStartsCollapsed(list, c.setupRun));
    }
}

// The last argument decides whether collapse and header focus count at all: with FALSE, item 0 is
// normal although its group is collapsed.
TEST(Groups, ItemGroupStateOnlyForTheKeyboard)
{
    // The fields are, in order: number of updates, number of new items, updates collapsed, new
    // collapsed, update header focused, new header focused. Items are indexed through both groups,
    // updates first, so here 0 and 1 are updates and 2 and 3 are new. Item 2 is the first new one
    // and carries the focused header.
    UpdaterGroupView two = {2, 2, TRUE, FALSE, FALSE, TRUE};
    EXPECT_EQ(ITEM_GROUP_NORMAL, UpdaterGetItemGroupState(two, 0, FALSE));
    EXPECT_EQ(ITEM_GROUP_HIDDEN, UpdaterGetItemGroupState(two, 1, TRUE));
    EXPECT_EQ(ITEM_GROUP_HEADER_FOCUSED, UpdaterGetItemGroupState(two, 2, TRUE));
    UpdaterGroupView one = {0, 3, FALSE, FALSE, FALSE, FALSE};
    EXPECT_EQ(ITEM_GROUP_NORMAL, UpdaterGetItemGroupState(one, 1, TRUE));
    // Without updates, item 1 belongs to the new group, so it is this flag that hides it.
    one.bNewCollapsed = TRUE;
    EXPECT_EQ(ITEM_GROUP_HIDDEN, UpdaterGetItemGroupState(one, 1, TRUE));
}

TEST(Keyboard, GroupedListAnswersEveryRowOfTheTable)
{
    const UpdaterKeyAction P = KEY_PASS, S = KEY_SWALLOW, D = KEY_POST_DOWN, U = KEY_POST_UP, L = KEY_SELECT;
    // The mark is an index through both groups, updates first: with 2 updates and 3 new items, the
    // new ones are 2 to 4. The -1 selections are fillers, since a selection is compared only for
    // KEY_SELECT. When the mark sits in a collapsed group, Up selects the last row of the open
    // group and Down its first: updates collapsed gives 4 and 2, new collapsed gives 1 and 0.
    struct Row {
        const char* name;
        UpdaterGroupView v;
        int mark;
        UpdaterKeyAction up; int upSel;
        UpdaterKeyAction down; int downSel;
    } rows[] = {
        {"one group collapsed", {3, 0, TRUE, FALSE, FALSE, FALSE}, 1, S, -1, S, -1},
        {"one group, header focused", {3, 0, FALSE, FALSE, TRUE, FALSE}, 0, S, -1, D, -1},
        {"one group, header focused, one row", {1, 0, FALSE, FALSE, TRUE, FALSE}, 0, S, -1, S, -1},
        {"one group, first row", {0, 3, FALSE, FALSE, FALSE, FALSE}, 0, S, -1, P, -1},
        {"one group, last row", {0, 3, FALSE, FALSE, FALSE, FALSE}, 2, P, -1, S, -1},
        {"both collapsed", {2, 2, TRUE, TRUE, FALSE, FALSE}, 1, S, -1, S, -1},
        {"updates collapsed, mark in them", {2, 3, TRUE, FALSE, FALSE, FALSE}, 1, L, 4, L, 2},
        {"updates collapsed, new header focused", {2, 3, TRUE, FALSE, FALSE, TRUE}, 2, S, -1, D, -1},
        {"updates collapsed, new header focused, one new", {2, 1, TRUE, FALSE, FALSE, TRUE}, 2, S, -1, S, -1},
        {"updates collapsed, first new row", {2, 3, TRUE, FALSE, FALSE, FALSE}, 2, S, -1, P, -1},
        {"new collapsed, mark in it", {2, 3, FALSE, TRUE, FALSE, FALSE}, 3, L, 1, L, 0},
        {"new collapsed, update header focused", {2, 3, FALSE, TRUE, TRUE, FALSE}, 0, S, -1, D, -1},
        {"new collapsed, last update row", {2, 3, FALSE, TRUE, FALSE, FALSE}, 1, P, -1, S, -1},
        {"both expanded, update header focused", {2, 3, FALSE, FALSE, TRUE, FALSE}, 0, S, -1, D, -1},
        {"both expanded, new header focused at first new", {2, 3, FALSE, FALSE, FALSE, TRUE}, 2, P, -1, D, -1},
        {"both expanded, new header focused further down", {2, 3, FALSE, FALSE, FALSE, TRUE}, 3, S, -1, S, -1},
        {"both expanded, first new row", {2, 3, FALSE, FALSE, FALSE, FALSE}, 2, U, -1, P, -1},
        {"both expanded, inside the updates", {2, 3, FALSE, FALSE, FALSE, FALSE}, 1, P, -1, P, -1},
    };
    for (const Row& r : rows)
    {
        // Both keys are asked about the same view and mark, so neither decision depends on the
        // other. On a focused header, Down is posted when its group has a further row and
        // swallowed when it has just one, as the pairs of rows with 3 items and 1 item show. Up
        // from the first new row is posted again when both groups are open, since a header lies
        // between the groups.
        UpdaterKeyDecision up = UpdaterDecideGroupListKey(r.v, VK_UP, r.mark);
        UpdaterKeyDecision down = UpdaterDecideGroupListKey(r.v, VK_DOWN, r.mark);
        EXPECT_EQ(r.up, up.action) << r.name;
        EXPECT_EQ(r.down, down.action) << r.name;
        if (r.up == KEY_SELECT)
        {
            EXPECT_EQ(r.upSel, up.nSelect) << r.name;
        }
        if (r.down == KEY_SELECT)
        {
            EXPECT_EQ(r.downSel, down.nSelect) << r.name;
        }
    }
    UpdaterGroupView v = {2, 3, FALSE, FALSE, FALSE, FALSE};
    // With no mark there is no row to move from, so the key is swallowed and not left to the
    // list's default handling.
    EXPECT_EQ(KEY_SWALLOW, UpdaterDecideGroupListKey(v, VK_DOWN, -1).action) << "no selection mark";
    EXPECT_EQ(KEY_SWALLOW, UpdaterDecideGroupListKey(v, VK_LEFT, 1).action);
    EXPECT_EQ(KEY_SWALLOW, UpdaterDecideGroupListKey(v, VK_RIGHT, 1).action);
    // Space toggles the row, while a key without a rule of its own, such as Home, passes on to the
    // list.
    EXPECT_EQ(KEY_TOGGLE, UpdaterDecideGroupListKey(v, VK_SPACE, 3).action);
    EXPECT_EQ(KEY_PASS, UpdaterDecideGroupListKey(v, VK_HOME, 3).action);
    // Item 0 is the only update and items 1 to 3 are new and collapsed. From mark 2, Up must leave
    // the hidden rows for the last update, which is index 0.
    UpdaterGroupView onlyUpdates = {1, 3, FALSE, TRUE, FALSE, FALSE};
    EXPECT_EQ(KEY_SELECT, UpdaterDecideGroupListKey(onlyUpdates, VK_UP, 2).action);
    EXPECT_EQ(0, UpdaterDecideGroupListKey(onlyUpdates, VK_UP, 2).nSelect);
}

TEST(Progress, PercentIsClampedAndZeroWithoutASize)
{
    const LONGLONG MB = 1024 * 1024;
    // A total of zero or less gives 0, which also avoids a division by zero. Negative progress
    // gives 0, and 25 of 10 is held at 100. The last row is seven eighths of the 64-bit range:
    // 87.5 is cut to 87, and multiplying the done value by 100 first would overflow.
    struct Row { LONGLONG done, total; int percent; } rows[] = {
        {10 * MB, 100 * MB, 10}, {30 * MB, 100 * MB, 30}, {0, 0, 0}, {5, -1, 0}, {5, 0, 0},
        {-3, 10, 0}, {25, 10, 100}, {0x7000000000000000LL, 0x7FFFFFFFFFFFFFFFLL, 87},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.percent, UpdaterPercent(r.done, r.total)) << r.done << "/" << r.total;
}

TEST(Restart, RunOnceNamesAndResults)
{
    // The value name is not always the id plus a suffix: one id below is shortened, and the manual
    // loses its number when the second argument is TRUE. A restart check finds an entry only if it
    // asks for the exact name.
    EXPECT_STREQ(L"Veltrano Organizer Install", UpdaterRunOnceValueName(L"Veltrano Organizer", FALSE));
    EXPECT_STREQ(L"ParvenneFOCR Install", UpdaterRunOnceValueName(L"Parvenne Filing Ocr", FALSE));
    EXPECT_STREQ(L"Veltrano Manual Install", UpdaterRunOnceValueName(L"Veltrano Manual02", TRUE));
    EXPECT_STREQ(L"", UpdaterRunOnceValueName(L"Famiro for Veltrano", FALSE));
    struct Row { LONG result; BOOL pending; } rows[] = {
        // Only "not found" means no restart; a value that cannot be read is still there.
        {ERROR_SUCCESS, TRUE}, {ERROR_MORE_DATA, TRUE}, {ERROR_FILE_NOT_FOUND, FALSE}, {ERROR_ACCESS_DENIED, TRUE},
        {ERROR_INVALID_DATATYPE, TRUE},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.pending, UpdaterRunOnceResultPending(r.result)) << r.result;
}

TEST(Links, OnlyWebAddressesWithAHostOpen)
{
    // The scheme is matched without regard to case and a port is allowed. An address with three
    // slashes has no host, and one with a user part is refused because the text before the @ can
    // pass for the host. Blanks, shares, local paths and other schemes are refused too.
    struct Row { const wchar_t* link; BOOL ok; } rows[] = {
        {L"http://example.test/info", TRUE}, {L"HTTPS://example.test", TRUE}, {L"https://example.test:8443/a", TRUE},
        {L"file:///C:/windows/system32/calc.exe", FALSE}, {L"\\\\server\\share\\setup.exe", FALSE},
        {L"mailto:someone@example.test", FALSE}, {L"https://", FALSE}, {L"https:///path", FALSE},
        {L"http://user@evil.test/", FALSE}, {L"http://host/a b", FALSE}, {L"", FALSE}, {L"C:\\setup.exe", FALSE},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.ok, UpdaterIsOpenableLink(r.link)) << ::testing::PrintToString(std::wstring(r.link));
}

TEST(Commands, EachKindOfInstallerGetsItsLine)
{
    // These folders are common to the rows. The log path comes back in each expected line, and the
    // system folder supplies the full path of msiexec, so the program is not searched for.
    UpdaterInstallCommandInput base;
    base.strDownloadFolder = L"C:\\users\\me\\Temp\\VtU";
    base.strLogFile = L"C:\\users\\me\\Temp\\VtU\\setup.log";
    base.strSystemFolder = L"C:\\windows\\system32";
    // The file's extension picks the form, in either case, as b.MSP shows. Packages run through
    // msiexec, with /i for msi and /p for msp, while an exe is its own program and gets the
    // response file as /f1 and the log as /f2. A new msi also gets its folder as INSTALLDIR. A new
    // exe with a template has %s replaced by the folder in doubled quotes: /D=%s with D:\Ocr
    // becomes /D=""D:\Ocr"". The blank at the start of the exe arguments is part of the expected
    // text.
    struct Row {
        const char* name; BOOL bNew; const wchar_t* id; const wchar_t* file; const wchar_t* iss;
        const wchar_t* folder; const wchar_t* tmpl; const wchar_t* program; const wchar_t* args;
    } rows[] = {
        {"update msi", FALSE, L"Brivola", L"C:\\users\\me\\Temp\\VtU\\b.msi", L"", L"", L"",
         L"C:\\windows\\system32\\msiexec.exe",
         L"/i \"C:\\users\\me\\Temp\\VtU\\b.msi\" /l*v \"C:\\users\\me\\Temp\\VtU\\setup.log\" /norestart /qn /passive"},
        {"update MSP", FALSE, L"Brivola", L"C:\\users\\me\\Temp\\VtU\\b.MSP", L"", L"", L"",
         L"C:\\windows\\system32\\msiexec.exe",
         L"/p \"C:\\users\\me\\Temp\\VtU\\b.MSP\" /l*v \"C:\\users\\me\\Temp\\VtU\\setup.log\" /norestart /qn /passive"
         L" REINSTALL=ALL REINSTALLMODE=omus"},
        {"update exe", FALSE, L"Brivola", L"C:\\users\\me\\Temp\\VtU\\s.exe", L"C:\\users\\me\\Temp\\VtU\\s.iss", L"",
         L"", L"C:\\users\\me\\Temp\\VtU\\s.exe",
         L" /s /f1\"C:\\users\\me\\Temp\\VtU\\s.iss\" /f2\"C:\\users\\me\\Temp\\VtU\\setup.log\" /z\"/passive\""},
        {"receipt update without response file", FALSE, L"Veltrano Receipt", L"C:\\users\\me\\Temp\\VtU\\r.exe", L"",
         L"", L"", L"C:\\users\\me\\Temp\\VtU\\r.exe",
         L" /s /f1\"\" /f2\"C:\\users\\me\\Temp\\VtU\\setup.log\" /z\"/passive\""},
        {"new msi", TRUE, L"Famiro for Veltrano", L"C:\\users\\me\\Temp\\VtU\\f.msi", L"", L"D:\\Apps\\Famiro", L"",
         L"C:\\windows\\system32\\msiexec.exe",
         L"/i \"C:\\users\\me\\Temp\\VtU\\f.msi\" /l*v \"C:\\users\\me\\Temp\\VtU\\setup.log\" /norestart /qn /passive"
         L" INSTALLDIR=\"D:\\Apps\\Famiro\""},
        {"template", TRUE, L"Lexoro OcrSuite for Veltrano", L"C:\\users\\me\\Temp\\VtU\\o.exe", L"", L"D:\\Ocr",
         L"/S /v/qn /D=%s", L"C:\\users\\me\\Temp\\VtU\\o.exe", L" /S /v/qn /D=\"\"D:\\Ocr\"\""},
        {"driver", FALSE, L"Veltrano Manager", L"C:\\users\\me\\Temp\\VtU\\m.exe", L"C:\\users\\me\\Temp\\VtU\\m.iss",
         L"", L"", L"C:\\users\\me\\Temp\\VtU\\m.exe",
         L" /s /f1\"C:\\users\\me\\Temp\\VtU\\m.iss\" /f2\"C:\\users\\me\\Temp\\VtU\\setup.log\" /z\"/passive\""
         L" /OnlineUpdate"},
    };
    for (const Row& r : rows)
    {
        // Each row works on its own copy, so no field of one row reaches the next.
        UpdaterInstallCommandInput in = base;
        in.bNewSoftware = r.bNew;
        in.strId = r.id;
        in.strLocalFile = r.file;
        in.strLocalIss = r.iss;
        in.strInstallFolder = r.folder;
        in.strTemplate = r.tmpl;
        CString program, args;
        // ASSERT ends the test here, because the two strings have no meaning to compare when
        // building was refused.
        ASSERT_EQ(COMMAND_OK, UpdaterBuildInstallCommand(in, program, args)) << r.name;
        EXPECT_STREQ(r.program, program) << r.name;
        EXPECT_STREQ(r.args, args) << r.name;
    }
}

TEST(Commands, UncheckedValuesAreRefusedAndLeaveNothing)
{
    // This input is valid as it stands. Each row spoils one field, so the result code shows which
    // check refused it.
    UpdaterInstallCommandInput ok;
    ok.bNewSoftware = TRUE;
    ok.strId = L"Veltrano Receipt";
    ok.strDownloadFolder = L"C:\\temp\\VtU";
    ok.strLocalFile = L"C:\\temp\\VtU\\r.exe";
    ok.strLogFile = L"C:\\temp\\VtU\\r.log";
    ok.strInstallFolder = L"C:\\Program Files\\Receipt";
    ok.strTemplate = L"/S /DIR=%s";
    ok.strSystemFolder = L"C:\\windows\\system32";
    // Several rows sit close to a valid value. C:\temp\VtUx begins with the text of the download
    // folder, so a bare prefix comparison would let it through; the match has to end at a
    // backslash. The path with .. also begins correctly but leads to C:\temp\r.exe. A quote would
    // close the quoted argument early and turn the rest into switches. A template needs exactly
    // one %s and no quotes, since the builder adds its own.
    struct Row { const char* name; void (*change)(UpdaterInstallCommandInput&); UpdaterCommandResult result; } rows[] = {
        {"installer outside", [](UpdaterInstallCommandInput& i) { i.strLocalFile = L"C:\\temp\\other\\r.exe"; },
         COMMAND_BAD_INSTALLER_PATH},
        {"installer beside the folder", [](UpdaterInstallCommandInput& i) { i.strLocalFile = L"C:\\temp\\VtUx\\r.exe"; },
         COMMAND_BAD_INSTALLER_PATH},
        {"installer with ..", [](UpdaterInstallCommandInput& i) { i.strLocalFile = L"C:\\temp\\VtU\\..\\r.exe"; },
         COMMAND_BAD_INSTALLER_PATH},
        {"installer with quote", [](UpdaterInstallCommandInput& i) { i.strLocalFile = L"C:\\temp\\VtU\\r\" /x.exe"; },
         COMMAND_BAD_INSTALLER_PATH},
        {"installer on a share", [](UpdaterInstallCommandInput& i) { i.strLocalFile = L"\\\\srv\\VtU\\r.exe"; },
         COMMAND_BAD_INSTALLER_PATH},
        {"response file outside", [](UpdaterInstallCommandInput& i) { i.strLocalIss = L"C:\\r.iss"; },
         COMMAND_BAD_RESPONSE_PATH},
        {"log with quote", [](UpdaterInstallCommandInput& i) { i.strLogFile = L"C:\\temp\\a\".log"; },
         COMMAND_BAD_LOG_PATH},
        {"folder relative", [](UpdaterInstallCommandInput& i) { i.strInstallFolder = L"Receipt"; },
         COMMAND_BAD_INSTALL_FOLDER},
        {"folder with ..", [](UpdaterInstallCommandInput& i) { i.strInstallFolder = L"C:\\a\\..\\windows"; },
         COMMAND_BAD_INSTALL_FOLDER},
        {"folder with quote", [](UpdaterInstallCommandInput& i) { i.strInstallFolder = L"C:\\a\" /q"; },
         COMMAND_BAD_INSTALL_FOLDER},
        {"folder with a control character", [](UpdaterInstallCommandInput& i) { i.strInstallFolder = L"C:\\a\tb"; },
         COMMAND_BAD_INSTALL_FOLDER},
        {"folder on a share", [](UpdaterInstallCommandInput& i) { i.strInstallFolder = L"\\\\srv\\a"; },
         COMMAND_BAD_INSTALL_FOLDER},
        {"template with two %s", [](UpdaterInstallCommandInput& i) { i.strTemplate = L"/a=%s /b=%s"; },
         COMMAND_BAD_TEMPLATE},
        {"template without %s", [](UpdaterInstallCommandInput& i) { i.strTemplate = L"/S"; }, COMMAND_BAD_TEMPLATE},
        {"template with quote", [](UpdaterInstallCommandInput& i) { i.strTemplate = L"/D=\"%s\""; },
         COMMAND_BAD_TEMPLATE},
        {"template with another %", [](UpdaterInstallCommandInput& i) { i.strTemplate = L"/D=%s %TEMP%"; },
         COMMAND_BAD_TEMPLATE},
        {"template with &", [](UpdaterInstallCommandInput& i) { i.strTemplate = L"/D=%s & calc"; },
         COMMAND_BAD_TEMPLATE},
    };
    for (const Row& r : rows)
    {
        UpdaterInstallCommandInput in = ok;
        r.change(in);
        // The marker text shows that a refusal leaves both outputs untouched, so a caller must go
        // by the result and not by the strings.
        CString program = L"unchanged", args = L"unchanged";
        EXPECT_EQ(r.result, UpdaterBuildInstallCommand(in, program, args)) << r.name;
        EXPECT_STREQ(L"unchanged", program) << r.name;
        EXPECT_STREQ(L"unchanged", args) << r.name;
    }
    CString program, args;
    // The unspoiled input has to pass, otherwise the rows above could be refused for some other
    // reason. It has no response file, which is accepted here. The folder contains a blank and
    // stays one argument through the quotes put around it.
    EXPECT_EQ(COMMAND_OK, UpdaterBuildInstallCommand(ok, program, args));
    EXPECT_STREQ(L" /S /DIR=\"\"C:\\Program Files\\Receipt\"\"", args);
}

}  // namespace
