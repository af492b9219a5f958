// Which items are offered, their order, their relations and first check marks,
// against registry fixtures of the installed products.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "VtUTestSupport.h"
#include "UpdaterTestPrint.h"
#include "updater/VeltranoUpdaterCore.h"

using vtutest::RegFixture;

namespace {
// The current time in seconds, passed to the selection calls in place of the real clock so that
// the withdrawal dates can be tested to the second.
const __int64 kNow = 1700000000;

// Builds a complete record that passes the checks on dates, OS, updater version and required
// fields. A test row then changes one property, so a refusal can be put down to that change. The
// title repeats the id, and pub matters only to the sorting test.
CUpdateInfo MakeItem(const wchar_t* id, const wchar_t* version, __int64 pub = 1000)
{
    CUpdateInfo r;
    r.SetId(id);
    r.SetTitle(id);
    r.SetVersion(version);
    r.SetLink(L"https://e.com/link");
    r.SetDescription(L"description");
    r.m_tmPubDate = pub;
    r.m_tmDelDate = kNow + 1000;
    r.SetModule(L"https://e.com/setup.exe");
    r.SetIss(L"https://e.com/setup.iss");
    r.m_llSize = 10;
    r.m_llInstallSize = 20;
    r.SetOnlineUpdateVersion(L"1.0.10.0");
    return r;
}

// Replaces the relation-to list of r with the given id and version pairs. It stores them as they
// come, including empty ids and versions, which the relation test uses on purpose.
void Needs(CUpdateInfo& r, std::vector<std::pair<const wchar_t*, const wchar_t*>> entries)
{
    CRelationList* list = CRelationList::Create();
    for (auto& e : entries) {
        _Relation rel;
        rel.strId = e.first;
        rel.strVersion = e.second;
        list->Add(rel);
    }
    r.SetRelationTo(list);
    // Drops the reference that came from Create once the record has been given the list. The
    // pointer must not be used after this, and leaving the call out would upset the live count
    // checked in the last test.
    list->Release();
}

std::vector<std::wstring> Ids(const CRelationList* list)
{
    std::vector<std::wstring> ids;
    // A record may have no list at all. A null list gives an empty vector, so the tests can
    // compare both cases with the same empty result.
    for (INT_PTR i = 0; list && i < list->GetSize(); ++i)
        ids.push_back(list->GetAt(i).strId.GetString());
    return ids;
}

std::vector<std::wstring> Ids(const CUpdateInfoArray& list)
{
    std::vector<std::wstring> ids;
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        ids.push_back(list[i].GetId().GetString());
    return ids;
}

// Holds one core and one registry fixture. GoogleTest builds a new object for each test, so the
// lists start empty, but within a test they persist from one call to the next, and the loops below
// rely on that.
class SelectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_core.m_strUpdaterVersion = L"2.0.10.10";
        // Matched against the comma-separated exclude list of an item: "6.1,10.0" refuses it and
        // "5.1,6.0" does not.
        m_core.m_strOSVersion = L"10.0";
    }
    CVeltranoUpdaterCore m_core;
    RegFixture m_reg;
};
}  // namespace

// A name counts if it is exactly "Veltrano Manual", or that followed by two ASCII digits from 02
// to 30. So 01 and 31 fail on range, 7 and 007 on length, and the lower-case name on case. The
// last row spells 25 in Arabic-Indic digits, which would be in range if any Unicode digit were
// accepted.
TEST(Manuals, NamesOfTheManualsPackage)
{
    struct Row
    {
        const wchar_t* id;
        BOOL manual;
    };
    const Row rows[] = {
        {L"Veltrano Manual", TRUE},    {L"Veltrano Manual01", FALSE}, {L"Veltrano Manual02", TRUE},
        {L"Veltrano Manual30", TRUE},  {L"Veltrano Manual31", FALSE}, {L"Veltrano Manual7", FALSE},
        {L"Veltrano Manual007", FALSE}, {L"Veltrano Manual2x", FALSE}, {L"Veltrano Manual+5", FALSE},
        {L"Veltrano Manual 5", FALSE}, {L"veltrano manual", FALSE},   {L"Veltrano Manual\x0662\x0665", FALSE},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CVeltranoUpdaterCore::IsVeltranoManual(r.id), r.manual) << testing::PrintToString(std::wstring(r.id));
}

// Runs the update rules one item at a time against the same installed products. An item must be
// complete, not withdrawn, allowed on this OS and by this updater, and newer than what is
// installed.
TEST_F(SelectionTest, UpdateRulesTable)
{
    m_reg.Product(L"Veltrano Manager", L"6.3.10.4", L"C:\\Manager");
    m_reg.Product(L"Veltrano Organizer", L"5.9.0.0", L"C:\\Organizer");
    m_reg.Product(L"Other Installed", L"1.0.0.0", L"C:\\Other");
    m_reg.Product(L"Broken Version", L"1.0", L"C:\\Broken");
    m_reg.SetString(UPD_REGKEY_UPDATER, L"Path", L"C:\\Updater");

    struct Row
    {
        const wchar_t* name;
        CUpdateInfo item;
        bool offered;
    };
    // Takes the record by value, so each row changes its own copy and can be written inside the
    // table.
    auto with = [](CUpdateInfo r, auto change) {
        change(r);
        return r;
    };
    const std::vector<Row> rows = {
        {L"newer in the fourth part", MakeItem(L"Veltrano Manager", L"6.3.10.5"), true},
        {L"newer", MakeItem(L"Veltrano Manager", L"6.3.11.0"), true},
        {L"same", MakeItem(L"Veltrano Manager", L"6.3.10.4"), false},
        {L"older", MakeItem(L"Veltrano Manager", L"6.3.10.3"), false},
        {L"target minimum above the installed",
         with(MakeItem(L"Veltrano Organizer", L"7.0.0.0"), [](CUpdateInfo& r) { r.SetTargetMinVersion(L"6.0.0.0"); }),
         false},
        {L"target minimum of a product not installed",
         with(MakeItem(L"Not Installed", L"7.0.0.0"), [](CUpdateInfo& r) { r.SetTargetMinVersion(L"6.0.0.0"); }),
         false},
        {L"invalid target minimum",
         with(MakeItem(L"Other Installed", L"7.0.0.0"), [](CUpdateInfo& r) { r.SetTargetMinVersion(L"-1.-1.-1.-1"); }),
         false},
        {L"known product not installed", MakeItem(L"Veltrano Receipt", L"1.0.0.0"), false},
        {L"manuals package not installed", MakeItem(L"Veltrano Manual05", L"1.0.0.0"), false},
        {L"unknown product not installed", MakeItem(L"Unknown Tool", L"1.0.0.0"), true},
        {L"installed version not valid", MakeItem(L"Broken Version", L"2.0.0.0"), false},
        {L"withdrawn now", with(MakeItem(L"Other Installed", L"2.0.0.0"), [](CUpdateInfo& r) { r.m_tmDelDate = kNow; }),
         true},
        {L"withdrawn a second ago",
         with(MakeItem(L"Other Installed", L"2.0.0.0"), [](CUpdateInfo& r) { r.m_tmDelDate = kNow - 1; }), false},
        {L"without withdrawal date",
         with(MakeItem(L"Other Installed", L"2.0.0.0"), [](CUpdateInfo& r) { r.m_tmDelDate = 0; }), false},
        {L"excluded OS", with(MakeItem(L"Other Installed", L"2.0.0.0"), [](CUpdateInfo& r) { r.SetExclude(L"6.1,10.0"); }),
         false},
        {L"other OS excluded",
         with(MakeItem(L"Other Installed", L"2.0.0.0"), [](CUpdateInfo& r) { r.SetExclude(L"5.1,6.0"); }), true},
        {L"updater too old",
         with(MakeItem(L"Other Installed", L"2.0.0.0"), [](CUpdateInfo& r) { r.SetOnlineUpdateVersion(L"2.0.10.11"); }),
         false},
        {L"updater newer only in the fourth part",
         with(MakeItem(L"Other Installed", L"2.0.0.0"), [](CUpdateInfo& r) { r.SetOnlineUpdateVersion(L"2.0.10.9"); }),
         true},
        {L"invalid updater version",
         with(MakeItem(L"Other Installed", L"2.0.0.0"), [](CUpdateInfo& r) { r.SetOnlineUpdateVersion(L"-1.-1.-1.-1"); }),
         false},
        {L"incomplete: no description",
         with(MakeItem(L"Other Installed", L"2.0.0.0"), [](CUpdateInfo& r) { r.SetDescription(L""); }), false},
        {L"incomplete: exe without iss", with(MakeItem(L"Other Installed", L"2.0.0.0"), [](CUpdateInfo& r) { r.SetIss(L""); }),
         false},
        {L"msi without iss",
         with(MakeItem(L"Other Installed", L"2.0.0.0"),
              [](CUpdateInfo& r) {
                  r.SetIss(L"");
                  // Only the exe needs an iss file. The upper-case extension checks that the msi
                  // is recognised whatever its case.
                  r.SetModule(L"https://e.com/setup.MSI");
              }),
         true},
        {L"incomplete: size not a number",
         with(MakeItem(L"Other Installed", L"2.0.0.0"), [](CUpdateInfo& r) { r.m_llSize = -1; }), false},
        {L"incomplete: no install size",
         with(MakeItem(L"Other Installed", L"2.0.0.0"), [](CUpdateInfo& r) { r.m_llInstallSize = 0; }), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
        m_core.m_arrUpdateInfo.RemoveAll();
        m_core.m_arrUpdateInfo.Add(row.item);
        // The test never empties the result list between rows, so the call itself has to replace
        // the earlier result and its count. Otherwise the first refused row after an offered one
        // would still show an item.
        m_core.GetNeedUpdateList(kNow);
        EXPECT_EQ(m_core.m_arrNeedUpdate.GetSize(), row.offered ? 1 : 0);
        EXPECT_EQ(m_core.m_nNeedUpdateCount, row.offered ? 1 : 0);
        EXPECT_EQ(m_core.m_arrOnlineUpdate.GetSize(), 0);
        // The full list keeps only empty records.
        ASSERT_EQ(m_core.m_arrUpdateInfo.GetSize(), 1);
        // The record is emptied in place whether it was offered or not, and the array keeps its
        // size. Code that runs after the selection cannot look up an item in the full list.
        EXPECT_EQ(m_core.m_arrUpdateInfo[0].GetId(), L"");
    }
    // The install path of an offered update is the product's folder; none without one.
    m_core.m_arrUpdateInfo.RemoveAll();
    m_core.m_arrUpdateInfo.Add(MakeItem(L"Veltrano Manager", L"6.3.11.0"));
    m_core.m_arrUpdateInfo.Add(MakeItem(L"Unknown Tool", L"1.0.0.0"));
    m_core.GetNeedUpdateList(kNow);
    // Two items are offered in the order they were added, which the index checks below depend on.
    ASSERT_EQ(m_core.m_arrNeedUpdate.GetSize(), 2);
    EXPECT_EQ(m_core.m_arrNeedUpdate[0].GetInstallPath(), L"C:\\Manager");
    EXPECT_EQ(m_core.m_arrNeedUpdate[1].GetInstallPath(), L"");
}

// The updater's own items go to a separate list and are compared with m_strUpdaterVersion, not
// with a registered product. Checking twice with one core shows that the second check replaces the
// first result instead of adding a second entry.
TEST_F(SelectionTest, OwnUpdateIsOfferedOnceInTwoChecks)
{
    m_reg.SetString(UPD_REGKEY_UPDATER, L"Path", L"C:\\Updater");
    const CUpdateInfo own = MakeItem(UPD_ID_ONLINE_UPDATE, L"2.0.11.0");
    for (int check = 0; check < 2; ++check) {
        m_core.m_arrUpdateInfo.RemoveAll();
        m_core.m_arrUpdateInfo.Add(own);
        m_core.m_arrUpdateInfo.Add(MakeItem(UPD_ID_ONLINE_UPDATE, L"2.0.10.10"));   // not newer
        CUpdateInfo limited = MakeItem(UPD_ID_ONLINE_UPDATE, L"2.1.0.0");
        limited.SetTargetMinVersion(L"2.0.11.0");                                   // above this updater
        m_core.m_arrUpdateInfo.Add(limited);
        m_core.GetNeedUpdateList(kNow);
        ASSERT_EQ(m_core.m_arrOnlineUpdate.GetSize(), 1) << check;
        EXPECT_EQ(m_core.m_arrOnlineUpdate[0].GetVersion(), L"2.0.11.0");
        // The folder comes from the Path value of the updater's own key, set at the start of the
        // test.
        EXPECT_EQ(m_core.m_arrOnlineUpdate[0].GetInstallPath(), L"C:\\Updater");
        EXPECT_EQ(m_core.m_arrNeedUpdate.GetSize(), 0);
    }
}

// New software is offered when it is not found on the machine, and how that is found out depends
// on the id. Some ids are looked up by a registry value that has to name an existing file, others
// by their product registration. The updater itself is refused even though nothing is registered
// for it.
TEST_F(SelectionTest, NewSoftwareInstalledTests)
{
    vtutest::Scratch dir(L"newsoft");
    // Declared outside the loop because the warnings checked at the end come from different rows.
    vtutest::LogCapture log;
    std::wstring exists = dir / L"present.exe";
    ASSERT_TRUE(vtutest::WriteBytes(exists, "MZ"));
    std::wstring missing = dir / L"missing.exe";
    const std::wstring ext = L"SOFTWARE\\Qor\\Veltrano Extension\\";
    // Shared by both Doc2Office ids. Its default value, written with an empty name, holds the
    // program's path.
    const std::wstring appPaths = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\FamiroConnect.exe";

    struct Row
    {
        const wchar_t* name;
        const wchar_t* id;
        std::function<void(RegFixture&)> setup;
        bool offered;
    };
    const std::vector<Row> rows = {
        {L"OCR suite without extensions", L"Lexoro OcrSuite for Veltrano", [](RegFixture&) {}, true},
        {L"OCR suite with an extension file", L"Lexoro OcrSuite for Veltrano",
         [&](RegFixture& r) { r.SetString(ext + L"Lexoro ToText 2", L"", exists); }, false},
        {L"OCR suite with an extension and an uninstall key", L"Lexoro OcrSuite for Veltrano",
         [&](RegFixture& r) {
             r.SetString(ext + L"Lexoro ToPdf 2", L"", exists);
             // With this uninstall key present the suite is offered although the extension file
             // exists. The row before has the same kind of extension without such a key and is
             // refused.
             r.CreateKey(std::wstring(UPD_REGKEY_UNINSTALL) + L"\\{C35D7E90-1A2B-4F8C-B6E4-0D9A8C7B6E53}");
         },
         true},
        {L"OCR suite with an extension and an uninstall key of a 32-bit installer", L"Lexoro OcrSuite for Veltrano",
         [&](RegFixture& r) {
             r.SetString(ext + L"Lexoro ToSheet 2", L"", exists);
             // On 64-bit Windows a 32-bit installer writes to a separate registry view. A lookup
             // in the 64-bit view alone would miss this key and refuse the suite.
             r.CreateKey(std::wstring(UPD_REGKEY_UNINSTALL) + L"\\{6B1F0C2A-4D3E-4A51-9C7B-1E2D3F405A62}",
                         KEY_WOW64_32KEY);
         },
         true},
        {L"OCR suite extension naming a missing file", L"Lexoro OcrSuite for Veltrano",
         [&](RegFixture& r) { r.SetString(ext + L"Lexoro ToSheet 2", L"", missing); }, true},
        {L"household accounts installed", L"Famiro for Veltrano",
         [&](RegFixture& r) { r.SetString(ext + L"FamiroEnt", L"", exists); }, false},
        {L"household accounts file missing", L"Famiro for Veltrano",
         [&](RegFixture& r) { r.SetString(ext + L"FamiroEnt", L"", missing); }, true},
        {L"office conversion installed", L"Doc2Office V5.0",
         [&](RegFixture& r) { r.SetString(appPaths, L"", exists); }, false},
        {L"office conversion not installed", L"Doc2Office V3.4", [](RegFixture&) {}, true},
        {L"other product installed", L"Veltrano Organizer",
         [](RegFixture& r) { r.Product(L"Veltrano Organizer", L"1.0.0.0"); }, false},
        {L"other product not installed", L"Veltrano Organizer", [](RegFixture&) {}, true},
        {L"the updater itself", UPD_ID_ONLINE_UPDATE, [](RegFixture&) {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
        // Built inside the loop so that the extension values and keys of one row do not decide the
        // next.
        RegFixture reg;
        row.setup(reg);
        // Only the input list is emptied here. The result list and its count have to be renewed by
        // GetNeedNewInstallList.
        m_core.m_arrNewSoftInfo.RemoveAll();
        m_core.m_arrNewSoftInfo.Add(MakeItem(row.id, L"1.0.0.0"));
        m_core.GetNeedNewInstallList(kNow);
        ASSERT_EQ(m_core.m_arrNeedNewInstall.GetSize(), row.offered ? 1 : 0);
        EXPECT_EQ(m_core.m_nNeedNewInstallCount, row.offered ? 1 : 0);
        if (row.offered) {
            // This flag tells new software from updates once an item is in a list. SetCheckStatus
            // leaves new software unchecked because of it.
            EXPECT_FALSE(m_core.m_arrNeedNewInstall[0].m_bUpdateItem);
        }
    }
    // The first warning belongs to the rows whose value names missing.exe, the second to the
    // Doc2Office row without any registry value.
    EXPECT_TRUE(log.Contains("Warning:CVeltranoUpdaterApp::CheckSpecialSoftInstall:Path doesn't exist.Path:"));
    EXPECT_TRUE(log.Contains("Warning:CVeltranoUpdaterApp::CheckSpecialSoftInstall:Reg value doesn't exist.RegFolder:"
                             "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\FamiroConnect.exe Key:"));
    EXPECT_TRUE(log.Contains("{C35D7E90-1A2B-4F8C-B6E4-0D9A8C7B6E53}"));
}

// Covers the three steps in the order they build on each other: CheckRelationList drops needs that
// require nothing, CreateRelationTo adds the indirect ones, and CreateRelationBy turns the result
// round.
TEST_F(SelectionTest, RelationsAreCompleteEachIdOnce)
{
    m_reg.Product(L"Satisfied", L"3.0.0.0");
    CUpdateInfoArray& L = m_core.m_arrNeedUpdate;
    CUpdateInfo a = MakeItem(L"A", L"1.0.0.0");
    CUpdateInfo b = MakeItem(L"B", L"1.0.0.0");
    CUpdateInfo c = MakeItem(L"C", L"1.0.0.0");
    Needs(a, {{L"B", L"1.0.0.0"}, {L"Satisfied", L"2.0.0.0"}, {L"", L"1.0.0.0"}, {L"C", L""}});
    Needs(b, {{L"C", L"0.5.0.0"}});
    L.Add(a);
    L.Add(b);
    L.Add(c);
    m_core.CheckRelationList(L);
    EXPECT_EQ(Ids(L[0].GetRelationTo()), (std::vector<std::wstring>{L"B"}));
    ASSERT_TRUE(m_core.CreateRelationTo(L));
    m_core.CreateRelationBy(L);
    // C was dropped from A's own list and comes back through B, which needs it. It stands before B
    // because what is needed deepest comes first.
    EXPECT_EQ(Ids(L[0].GetRelationTo()), (std::vector<std::wstring>{L"C", L"B"}));
    EXPECT_EQ(Ids(L[1].GetRelationTo()), (std::vector<std::wstring>{L"C"}));
    EXPECT_EQ(Ids(L[2].GetRelationTo()), std::vector<std::wstring>{});
    // A appears here although it needs C only through B, so the reverse lists have to be built
    // after the indirect needs were added.
    EXPECT_EQ(Ids(L[2].GetRelationBy()), (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_EQ(Ids(L[1].GetRelationBy()), (std::vector<std::wstring>{L"A"}));
    EXPECT_EQ(Ids(L[0].GetRelationBy()), std::vector<std::wstring>{});

    // A needs B in a version newer than the one offered: nothing is added.
    L.RemoveAll();
    a = MakeItem(L"A", L"1.0.0.0");
    Needs(a, {{L"B", L"2.0.0.0"}});
    L.Add(a);
    L.Add(MakeItem(L"B", L"1.5.0.0"));
    ASSERT_TRUE(m_core.CreateRelationTo(L));
    EXPECT_EQ(Ids(L[0].GetRelationTo()), std::vector<std::wstring>{});

    // Two items that need each other.
    vtutest::LogCapture log;
    L.RemoveAll();
    a = MakeItem(L"A", L"1.0.0.0");
    b = MakeItem(L"B", L"1.0.0.0");
    Needs(a, {{L"B", L"1.0.0.0"}});
    Needs(b, {{L"A", L"1.0.0.0"}});
    L.Add(a);
    L.Add(b);
    // A cycle is reported through the return value, so a caller has to check it before relying on
    // the completed lists.
    EXPECT_FALSE(m_core.CreateRelationTo(L));
    EXPECT_TRUE(log.Contains("Error:CVeltranoUpdaterApp::CreateRelationTo: Two update detail which is related by each "
                             "other have been found."));

    // A diamond of 30 layers: every id once, and no exponential walk.
    L.RemoveAll();
    CUpdateInfo top = MakeItem(L"Top", L"1.0.0.0");
    // Top needs both sides of layer 0, and each side needs both sides of the next. That makes
    // 2^30, over a billion, ways from Top to the last layer, so a walk that does not remember
    // visited ids would not finish in reasonable time.
    Needs(top, {{L"L0a", L"1.0.0.0"}, {L"L0b", L"1.0.0.0"}});
    L.Add(top);
    std::vector<std::wstring> names;
    for (int layer = 0; layer < 30; ++layer) {
        for (const wchar_t* side : {L"a", L"b"}) {
            std::wstring id = L"L" + std::to_wstring(layer) + side;
            names.push_back(id);
            CUpdateInfo r = MakeItem(id.c_str(), L"1.0.0.0");
            // The last layer needs nothing, which ends the chain and keeps the graph free of
            // cycles for the first call.
            if (layer < 29) {
                std::wstring na = L"L" + std::to_wstring(layer + 1) + L"a";
                std::wstring nb = L"L" + std::to_wstring(layer + 1) + L"b";
                Needs(r, {{na.c_str(), L"1.0.0.0"}, {nb.c_str(), L"1.0.0.0"}});
            }
            L.Add(r);
        }
    }
    // The cycle check still holds inside the diamond.
    ASSERT_TRUE(m_core.CreateRelationTo(L));
    std::vector<std::wstring> topNeeds = Ids(L[0].GetRelationTo());
    // 30 layers of two ids each, without Top itself.
    ASSERT_EQ(topNeeds.size(), 60u);
    std::vector<std::wstring> sorted = topNeeds;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    EXPECT_EQ(topNeeds.front(), L"L29a");   // the deepest first
    // Index 1 is L0a. It needs the 29 layers below it, 58 ids, but not L0b beside it.
    EXPECT_EQ(Ids(L[1].GetRelationTo()).size(), 58u);

    CUpdateInfo back = MakeItem(L"L29b", L"1.0.0.0");
    Needs(back, {{L"Top", L"1.0.0.0"}});
    // The last element is L29b, so the new record closes a loop from Top through all layers and
    // back. The other records still hold the completed lists of the call before, and the cycle
    // must be found in those too.
    L.SetAt(L.GetSize() - 1, back);
    EXPECT_FALSE(m_core.CreateRelationTo(L));
}

TEST_F(SelectionTest, SortNewestFirstByExchange)
{
    CUpdateInfoArray& L = m_core.m_arrNeedUpdate;
    L.Add(MakeItem(L"first", L"1.0.0.0", 1));
    L.Add(MakeItem(L"second", L"1.0.0.0", 5));
    L.Add(MakeItem(L"third", L"1.0.0.0", 5));
    m_core.SortUpdateInfo();
    // Equal dates do not keep the order in which they were added: third comes before second. A
    // stable sort would give second, third, first and fail here.
    EXPECT_EQ(Ids(L), (std::vector<std::wstring>{L"third", L"second", L"first"}));
    m_core.m_arrNeedNewInstall.Add(MakeItem(L"x", L"1.0.0.0", 2));
    m_core.m_arrNeedNewInstall.Add(MakeItem(L"y", L"1.0.0.0", 9));
    m_core.SortNewSoftInfo();
    EXPECT_EQ(Ids(m_core.m_arrNeedNewInstall), (std::vector<std::wstring>{L"y", L"x"}));
}

// An item found in the history with the same id and version takes over its old mark. Without such
// an entry, updates of known or installed products and manuals start checked, while new software
// and unknown products that are not installed start unchecked, unless a checked item needs them.
TEST_F(SelectionTest, FirstCheckMarksFromHistoryAndRules)
{
    m_reg.Product(L"Installed Tool", L"1.0.0.0");
    auto history = [](const wchar_t* id, const wchar_t* version, BOOL flag) {
        CUpdateInfo h;
        h.SetId(id);
        h.SetVersion(version);
        h.m_bChecked = flag;
        return h;
    };
    m_core.m_arrHistory.Add(history(L"Veltrano Manager", L"2.0.0.0", 0));
    m_core.m_arrHistory.Add(history(L"Unknown Tool", L"1.0.0.0", 1));
    CUpdateInfoArray& L = m_core.m_arrNeedUpdate;
    L.Add(MakeItem(L"Veltrano Manager", L"2.0.0.0"));   // left unchecked by the user before
    L.Add(MakeItem(L"Veltrano Manager", L"3.0.0.0"));   // new version: new
    L.Add(MakeItem(L"Unknown Tool", L"1.0.0.0"));       // checked by the user before
    L.Add(MakeItem(L"Other Tool", L"1.0.0.0"));         // unknown and not installed
    L.Add(MakeItem(L"Installed Tool", L"2.0.0.0"));     // unknown but installed
    L.Add(MakeItem(L"Veltrano Manual12", L"1.0.0.0"));  // manuals package
    CUpdateInfo news = MakeItem(L"New Soft", L"1.0.0.0");
    // Makes this entry new software in a list of updates, and so the only one left unchecked for
    // that reason.
    news.m_bUpdateItem = FALSE;
    L.Add(news);
    CUpdateInfo needer = MakeItem(L"Veltrano Receipt", L"1.0.0.0");
    // The needed item stands earlier in the list than the one that needs it, so the mark has to
    // reach back to an entry already passed.
    Needs(needer, {{L"Other Tool", L"1.0.0.0"}});
    L.Add(needer);   // checks what it needs too
    L.Add(MakeItem(L"Lonely Tool", L"1.0.0.0"));        // unknown, not installed, needed by none
    m_core.SetCheckStatus();
    // Index 3 and index 8 are alike, both unknown and not installed. Only index 3 is checked,
    // because the item at index 7 needs it.
    const BOOL checked[] = {FALSE, TRUE, TRUE, TRUE, TRUE, TRUE, FALSE, TRUE, FALSE};
    const BOOL inHistory[] = {TRUE, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE};
    for (INT_PTR i = 0; i < L.GetSize(); ++i) {
        EXPECT_EQ(L[i].m_bChecked, checked[i]) << i;
        EXPECT_EQ(L[i].m_bInHistory, inHistory[i]) << i;
    }
}

TEST_F(SelectionTest, AtMostNinetyNineChecked)
{
    CUpdateInfoArray& L = m_core.m_arrNeedUpdate;
    for (int i = 0; i < 120; ++i) {
        std::wstring id = L"Tool" + std::to_wstring(i);
        L.Add(MakeItem(id.c_str(), L"1.0.0.0"));
        CUpdateInfo h;
        h.SetId(id.c_str());
        h.SetVersion(L"1.0.0.0");
        // These ids are unknown and not installed, so without a checked history entry they would
        // start unchecked and the limit would not be reached.
        h.m_bChecked = 1;
        m_core.m_arrHistory.Add(h);
    }
    m_core.SetCheckStatus();
    for (int i = 0; i < 120; ++i) {
        // Indexes 0 to 98 keep their mark and the remaining 21 lose it, in list order.
        EXPECT_EQ(L[i].m_bChecked, i < 99 ? TRUE : FALSE) << i;
        // The limit takes away the check mark only. The item is still recorded as found in the
        // history.
        EXPECT_TRUE(L[i].m_bInHistory) << i;
    }
}

// Counts live relation lists through reading, selection, a failed relation step and clearing. The
// count is compared with its value at the start, so lists that other code may hold do not disturb
// the test.
TEST_F(SelectionTest, ListsAreFreedAfterReadSelectionAndClear)
{
    const LONG before = CRelationList::GetLiveCount();
    vtutest::Scratch dir(L"live");
    m_reg.Product(L"Veltrano Manager", L"1.0.0.0");
    VtUSeamSetLanguageID(0x0409);
    std::string item =
        "<item><id>%ID%</id><title>T</title><version>2.0.0.0</version><link>https://e.com/</link>"
        "<description>D</description><gmt_pubDate>2014/1/1 0:0:0</gmt_pubDate><gmt_delDate>2099/1/1 0:0:0</gmt_delDate>"
        "<iss>https://e.com/s.iss</iss><module size=\"1\" installSize=\"1\">https://e.com/s.exe</module>"
        "<category><item><id>%NEED%</id><version>2.0.0.0</version></item></category></item>";
    auto make = [&](const char* id, const char* need) {
        std::string s = item;
        // The lengths 4 and 6 are those of the placeholders and must change with them.
        s.replace(s.find("%ID%"), 4, id);
        s.replace(s.find("%NEED%"), 6, need);
        return s;
    };
    // The first two records need each other, and the third needs one of them without being part of
    // the cycle. All three are expected to be offered.
    std::string xml = "<veltrano>" + make("Veltrano Manager", "Tool") + make("Tool", "Veltrano Manager") +
                      make("Skipped Receipt", "Tool") + "</veltrano>";
    ASSERT_TRUE(vtutest::WriteBytes(dir / L"list.xml", xml));
    ASSERT_TRUE(m_core.CreateUpdateInfoList((dir / L"list.xml").c_str()));
    // One list for the category of each record, three in all.
    EXPECT_EQ(CRelationList::GetLiveCount(), before + 3);
    m_core.GetNeedUpdateList(kNow);
    ASSERT_EQ(m_core.m_arrNeedUpdate.GetSize(), 3);
    m_core.CheckRelationList(m_core.m_arrNeedUpdate);
    EXPECT_FALSE(m_core.CreateRelationTo(m_core.m_arrNeedUpdate));   // they need each other
    // Called although the step before failed, so the lists left by an unfinished walk are part of
    // what has to be freed.
    m_core.CreateRelationBy(m_core.m_arrNeedUpdate);
    // A second read replaces the first one's records and frees their lists.
    ASSERT_TRUE(m_core.CreateUpdateInfoList((dir / L"list.xml").c_str()));
    ASSERT_TRUE(m_core.CreateUpdateInfoList((dir / L"list.xml").c_str()));
    m_core.GetNeedUpdateList(kNow);
    // Clears the records in place before the array is emptied, so Clear itself is tested on
    // records that hold lists.
    for (INT_PTR i = 0; i < m_core.m_arrNeedUpdate.GetSize(); ++i)
        m_core.m_arrNeedUpdate.ElementAt(i).Clear();
    m_core.m_arrNeedUpdate.RemoveAll();
    m_core.m_arrUpdateInfo.RemoveAll();
    // Puts the language setting back to 0, since it does not belong to the fixture and would carry
    // over into later tests.
    VtUSeamSetLanguageID(0);
    // The core is still alive here, so the lists must have been freed by the calls above and not
    // by its destructor.
    EXPECT_EQ(CRelationList::GetLiveCount(), before);
}
