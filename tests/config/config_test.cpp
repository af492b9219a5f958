// The settings store: round trips, sections saved apart, defaults, damaged stores.
#include <gtest/gtest.h>
#include <string>
#include "common/CmnSeams.h"
#include "common/QorNeloConfig.h"
#include "../common/TestFolder.h"

namespace {
// Points the settings store and the log at two fresh folders, so tests never touch the user's
// settings and can read both files directly. Most tests save a changed Sample through mgr, read it
// back with Loaded and compare it with the defaults.
class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.reset(new TestFolder(L"config"));
        logs.reset(new TestFolder(L"configlog"));
        // The store folder is set before the manager is fetched, so that path names the file
        // inside the test folder.
        VtCfgSeamSetStoreFolder(folder->Path().c_str());
        CmnSeamSetLogFolder(logs->Path().c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_NORMAL);
        ASSERT_TRUE(VtCfgGetCfgMgr(&mgr));
        path = mgr.GetStorePath();
    }
    void TearDown() override
    {
        VtCfgSeamSetStoreFolder(nullptr);
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
        logs.reset();
        folder.reset();
    }
    // Returns the whole log as bytes, so a test can search it or note its size before an action.
    std::string Log()
    {
        wchar_t p[MAX_PATH];
        CmnGetLogFilePath(p, MAX_PATH);
        return TestFolder::ReadFileBytes(p);
    }
    // Clears the whole array first, since the round-trip test compares structures byte by byte and
    // leftovers behind the terminator would count as differences. The text must fit in 259
    // characters.
    static void SetText(wchar_t (&dst)[260], const wchar_t* text)
    {
        memset(dst, 0, sizeof(dst));
        wcscpy(dst, text);
    }
    // Starts from the defaults and changes fields of the scan, environment and power settings to
    // values the load accepts. Tests rely on some of them: quality 300, scanner type 2 and 60
    // minutes, where the default is 5.
    static _NELOFW_CFG Sample()
    {
        _NELOFW_CFG c;
        VtCfgGetDefaultConfig(&c);
        SetText(c.szSaveFolder, L"D:\\スキャン\\保存先");
        c.nImageQuality = 300;
        c.sColorMode = 3;
        c.nCompression = 5;
        c.nBWDensity = 11;
        c.nSimplex = 1;
        c.nFileFormat = 1;
        c.nJpegTogether = 1;
        c.nPaperSize = 52;
        c.nDirectName = 1;
        c.sNamePattern = 2;
        // The equals sign, the backslash and the Japanese characters would be damaged by a store
        // that splits or encodes its lines carelessly.
        SetText(c.szNameText, L"見積書 = 2024\\v2");
        c.nAutoConnect = 0;
        c.nNetworkWarning = 0;
        SetText(c.szThumbFolder, L"D:\\thumbs");
        c.nScannerType = 2;
        c.nContinuousScanMobile = 1;
        c.nPowerOffMinutes = 60;
        return c;
    }
    std::unique_ptr<TestFolder> folder, logs;
    CVtCfgMgr mgr;
    std::wstring path;
};

// Every field is filled by the load (the padding after the short colour mode is not a field).
_NELOFW_CFG Loaded(CVtCfgMgr& m)
{
    _NELOFW_CFG c;
    // The structure is filled with a pattern first, so a field that LoadConfig leaves alone shows
    // up as 0x5A bytes instead of passing by chance.
    memset(&c, 0x5A, sizeof(c));
    EXPECT_TRUE(m.LoadConfig(&c));
    size_t pad = offsetof(_NELOFW_CFG, sColorMode) + sizeof(short);
    // Only the gap between the end of sColorMode and the start of nCompression is cleared, so the
    // pattern in it can't upset the byte comparison.
    memset(reinterpret_cast<BYTE*>(&c) + pad, 0, offsetof(_NELOFW_CFG, nCompression) - pad);
    return c;
}
}  // namespace

// A missing store is not an error: LoadConfig still returns true, fills in the defaults and leaves
// a note in the log.
TEST_F(ConfigTest, MissingStoreLoadsDefaultsAndSaysSo)
{
    _NELOFW_CFG c = Loaded(mgr);
    EXPECT_EQ(5, c.nPowerOffMinutes);
    EXPECT_EQ(1, c.nAutoConnect);
    EXPECT_EQ(NELOFW_SCANNER_NONE, c.nScannerType);
    EXPECT_EQ(NELOFW_FORMAT_PDF, c.nFileFormat);
    EXPECT_NE(L'\0', c.szSaveFolder[0]);
    EXPECT_NE(L'\0', c.szThumbFolder[0]);
    EXPECT_NE(std::string::npos, Log().find("no stored settings, defaults loaded"));
}

TEST_F(ConfigTest, SavedSettingsComeBackInAnotherManager)
{
    _NELOFW_CFG in = Sample();
    ASSERT_TRUE(mgr.SaveConfig(in));
    // A second manager has none of the first one's state, so the values it returns must come from
    // the store.
    CVtCfgMgr other;
    ASSERT_TRUE(VtCfgGetCfgMgr(&other));
    _NELOFW_CFG out = Loaded(other);
    // SaveConfig keeps the main-window fields apart; everything else comes back.
    _NELOFW_CFG expect = in;
    _NELOFW_CFG defaults;
    VtCfgGetDefaultConfig(&defaults);
    // Relies on the order of the structure: the main-window fields lie together from nMaximized up
    // to, but not including, nScannerType. A field added or moved there changes what this test
    // expects.
    size_t from = offsetof(_NELOFW_CFG, nMaximized), to = offsetof(_NELOFW_CFG, nScannerType);
    memcpy(reinterpret_cast<BYTE*>(&expect) + from, reinterpret_cast<BYTE*>(&defaults) + from, to - from);
    for (size_t i = 0; i < sizeof(out); ++i)
        ASSERT_EQ(reinterpret_cast<BYTE*>(&expect)[i], reinterpret_cast<BYTE*>(&out)[i]) << "byte " << i;
    EXPECT_STREQ(L"見積書 = 2024\\v2", out.szNameText);

    _NELOFW_CFG evn;
    memset(&evn, 0, sizeof(evn));
    // Differs from the stored 300, so the check below would notice if LoadEvnConfig wrote to this
    // field.
    evn.nImageQuality = 150;
    ASSERT_TRUE(other.LoadEvnConfig(&evn));
    EXPECT_STREQ(in.szSaveFolder, evn.szSaveFolder);
    EXPECT_STREQ(in.szThumbFolder, evn.szThumbFolder);
    EXPECT_EQ(0, evn.nAutoConnect);
    EXPECT_EQ(150, evn.nImageQuality);   // not an environment field: untouched
}

// SaveConfig, SaveMainWindowConfig and SaveScannerType each write only their own fields, even when
// the structure passed in holds other changes. That lets a window save its part without
// overwriting settings it loaded earlier.
TEST_F(ConfigTest, SectionsAreSavedApart)
{
    ASSERT_TRUE(mgr.SaveConfig(Sample()));
    _NELOFW_CFG win = Loaded(mgr);
    win.nMaximized = 1;
    win.nCenterX = -300;
    win.nWidth = 800;
    win.nColumnWidth[4] = 77;
    wcscpy(win.szExportFolder, L"E:\\out");
    // Passed in with the window fields but not stored: the load below still gives the 60 from
    // Sample.
    win.nPowerOffMinutes = 15;     // not a main-window field
    ASSERT_TRUE(mgr.SaveMainWindowConfig(win));
    ASSERT_TRUE(mgr.SaveScannerType(1));

    _NELOFW_CFG c = Loaded(mgr);
    EXPECT_EQ(1, c.nMaximized);
    EXPECT_EQ(-300, c.nCenterX);
    EXPECT_EQ(800, c.nWidth);
    EXPECT_EQ(77, c.nColumnWidth[4]);
    EXPECT_STREQ(L"E:\\out", c.szExportFolder);
    EXPECT_EQ(60, c.nPowerOffMinutes);
    EXPECT_EQ(1, c.nScannerType);
    // An unknown scanner type is refused on saving, unlike in SaveConfig, which takes odd values
    // and leaves them to the load.
    EXPECT_FALSE(mgr.SaveScannerType(3));

    // A later settings save does not undo the window position.
    _NELOFW_CFG s = Sample();
    // The stored value is 1 by now, so this 0 would show if SaveConfig wrote window fields.
    s.nMaximized = 0;
    ASSERT_TRUE(mgr.SaveConfig(s));
    EXPECT_EQ(1, Loaded(mgr).nMaximized);
}

// Resets the sections one after another on the same store. After each step, fields of the sections
// not yet reset must still hold their Sample values.
TEST_F(ConfigTest, EachDefaultsCallResetsOnlyItsSection)
{
    ASSERT_TRUE(mgr.SaveConfig(Sample()));
    _NELOFW_CFG d;
    VtCfgGetDefaultConfig(&d);

    ASSERT_TRUE(mgr.SetPowerDefaultConfig());
    _NELOFW_CFG c = Loaded(mgr);
    EXPECT_EQ(5, c.nPowerOffMinutes);
    EXPECT_EQ(300, c.nImageQuality);

    ASSERT_TRUE(mgr.SetScanDefaultConfig());
    c = Loaded(mgr);
    EXPECT_EQ(d.nImageQuality, c.nImageQuality);
    EXPECT_EQ(d.sColorMode, c.sColorMode);
    EXPECT_EQ(d.nBWDensity, c.nBWDensity);
    EXPECT_EQ(d.nPaperSize, c.nPaperSize);
    EXPECT_EQ(d.nContinuousScanMobile, c.nContinuousScanMobile);
    EXPECT_STREQ(L"D:\\スキャン\\保存先", c.szSaveFolder);   // the environment page's
    EXPECT_EQ(0, c.nAutoConnect);
    // The scanner type belongs to none of the three sections, so it is still 2 after the last
    // reset as well.
    EXPECT_EQ(2, c.nScannerType);

    ASSERT_TRUE(mgr.SetEvnDefaultConfig());
    c = Loaded(mgr);
    EXPECT_STREQ(d.szSaveFolder, c.szSaveFolder);
    EXPECT_STREQ(d.szThumbFolder, c.szThumbFolder);
    EXPECT_EQ(1, c.nAutoConnect);
    EXPECT_EQ(1, c.nNetworkWarning);
    EXPECT_EQ(2, c.nScannerType);
}

TEST_F(ConfigTest, DamagedStoreLoadsDefaultsAndIsLogged)
{
    ASSERT_TRUE(mgr.SaveConfig(Sample()));
    const std::string good = TestFolder::ReadFileBytes(path);
    ASSERT_FALSE(good.empty());
    // Each case spoils a good store in a different way. In the second, 16 is the length of
    // "PowerOffMinutes=", so the 6 of 60 becomes 1 and the line reads 10. That is still a
    // well-formed number, so only the check over the whole file can reveal the change.
    struct { const char* what; std::string bytes; } cases[] = {
        {"cut short", good.substr(0, good.size() / 2)},
        {"one value changed", [&] { std::string s = good; s[s.find("PowerOffMinutes=60") + 16] = '1'; return s; }()},
        {"check line missing", good.substr(0, good.find("[Check]"))},
        {"empty", std::string()},
        {"not ours", std::string(4096, '\0')},
    };
    for (auto& c : cases) {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD n = 0;
        WriteFile(h, c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &n, nullptr);
        CloseHandle(h);
        // The log grows from case to case. Searching from its present size makes sure the message
        // comes from this load and not from an earlier one.
        size_t logBefore = Log().size();
        _NELOFW_CFG got = Loaded(mgr);
        EXPECT_EQ(5, got.nPowerOffMinutes) << c.what;
        EXPECT_EQ(NELOFW_SCANNER_NONE, got.nScannerType) << c.what;
        EXPECT_NE(std::string::npos, Log().find("stored settings are damaged, defaults loaded", logBefore)) << c.what;
    }
    // The next save makes a whole store again.
    ASSERT_TRUE(mgr.SaveConfig(Sample()));
    EXPECT_EQ(60, Loaded(mgr).nPowerOffMinutes);
}

// The new store is first written to a file with .tmp added to its name, so a save that breaks off
// leaves the old store whole. The test covers a leftover half file and a temporary file that can't
// be created.
TEST_F(ConfigTest, SaveThatCannotCompleteLeavesTheOldStore)
{
    ASSERT_TRUE(mgr.SaveConfig(Sample()));
    const std::string before = TestFolder::ReadFileBytes(path);
    // A crash mid-save leaves a half temporary file; it is never read.
    TestFolder::WriteFileText(path + L".tmp", "[Scan]\r\nImageQ");
    EXPECT_EQ(300, Loaded(mgr).nImageQuality);
    // The name must be free again, because a folder is about to take its place.
    DeleteFileW((path + L".tmp").c_str());
    // The temporary file cannot be made: the save fails and the store is unchanged.
    ASSERT_TRUE(CreateDirectoryW((path + L".tmp").c_str(), nullptr));
    _NELOFW_CFG c = Sample();
    c.nImageQuality = 150;
    EXPECT_FALSE(mgr.SaveConfig(c));
    // The failed save must not change a single byte, so the old content is compared as a whole.
    EXPECT_EQ(before, TestFolder::ReadFileBytes(path));
    RemoveDirectoryW((path + L".tmp").c_str());
}

// SaveConfig stores these values as they are and reports success; the load checks each field and
// puts the default in place of a bad one. So 7 minutes comes back as the default 5. The store
// itself is intact here, unlike in the damaged cases.
TEST_F(ConfigTest, ValuesNoProgramExpectsAreReplacedOnLoad)
{
    _NELOFW_CFG c = Sample();
    c.nPowerOffMinutes = 7;
    c.sColorMode = 9;
    c.nBWDensity = 0;
    c.nScannerType = -1;
    c.nImageQuality = 123;
    ASSERT_TRUE(mgr.SaveConfig(c));
    _NELOFW_CFG d;
    VtCfgGetDefaultConfig(&d);
    _NELOFW_CFG got = Loaded(mgr);
    EXPECT_EQ(d.nPowerOffMinutes, got.nPowerOffMinutes);
    EXPECT_EQ(d.sColorMode, got.sColorMode);
    EXPECT_EQ(d.nBWDensity, got.nBWDensity);
    EXPECT_EQ(d.nScannerType, got.nScannerType);
    EXPECT_EQ(d.nImageQuality, got.nImageQuality);
}
