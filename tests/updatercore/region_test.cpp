// Which update list applies, from the installed products.
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <string>
#include <vector>
#include "VtUTestSupport.h"
#include "UpdaterTestPrint.h"
#include "updater/VeltranoUpdaterCore.h"

using vtutest::RegFixture;

// Each row builds a set of installed products and expects one of two keys, URL (Japan) or URL_WW
// (elsewhere), plus the log line naming the product that decided. The registry fixture, log
// capture and core are built anew per row, but the folders and files on disk live through the
// whole test, so the order of the rows matters.
TEST(Region, DecidedByTheFirstProductThatTells)
{
    vtutest::Scratch dir(L"region");
    const std::wstring manager = dir / L"manager";
    const std::wstring organizer = dir / L"organizer";
    const std::wstring brivola = dir / L"brivola";
    CreateDirectoryW(manager.c_str(), nullptr);
    CreateDirectoryW(organizer.c_str(), nullptr);
    CreateDirectoryW(brivola.c_str(), nullptr);
    // CreateDirectoryW makes one level only, so the brivola folder has to exist before this one.
    // Its French file is looked for in this subfolder, while the organizer's lies directly in the
    // product folder.
    CreateDirectoryW((brivola + L"\\040C").c_str(), nullptr);
    const std::wstring ini = manager + L"\\QorVtMon.ini";
    // Rows share one setting file, so it is deleted first and no value survives from an earlier
    // row. A null value leaves it missing, which is how a row makes the read fail.
    auto location = [&](const wchar_t* value) {
        DeleteFileW(ini.c_str());
        if (value)
            WritePrivateProfileStringW(L"CONFIG_C", L"Location", value, ini.c_str());
    };
    const std::wstring manualKey = L"SOFTWARE\\Qor\\Veltrano Manual";

    struct Row
    {
        const char* name;
        std::function<void(RegFixture&)> setup;
        const wchar_t* key;
        int sleeps;             // 1000 ms sleeps recorded
        const char* logLine;
    };
    const std::vector<Row> rows = {
        {"driver says world-wide, organizer without its French file",
         [&](RegFixture& r) {
             // Both products could answer here. The organizer without its French file means Japan,
             // as the third row shows, so the expected URL_WW proves that the driver is asked
             // first.
             location(L"1");
             r.Product(L"Veltrano Manager", L"1.0.0.0", manager);
             r.Product(L"Veltrano Organizer", L"1.0.0.0", organizer);
         },
         L"URL_WW", 0, "Veltrano Manager is WW."},
        {"driver says Japan through a folder with a trailing backslash",
         [&](RegFixture& r) {
             location(L"0");
             r.Product(L"Veltrano Manager", L"1.0.0.0", manager + L"\\");
         },
         L"URL", 0, "Veltrano Manager is JP."},
        {"unreadable driver setting costs one second, then the organizer",
         [&](RegFixture& r) {
             location(nullptr);
             r.Product(L"Veltrano Manager", L"1.0.0.0", manager + L"\\");
             r.Product(L"Veltrano Organizer", L"1.0.0.0", organizer);
         },
         L"URL", 1, "Veltrano Organizer is JP."},
        {"driver setting of another value",
         [&](RegFixture& r) {
             // The file is readable but its value is neither 0 nor 1, so no retry sleep is
             // expected and, with no other product installed, the default URL_WW applies.
             location(L"7");
             r.Product(L"Veltrano Manager", L"1.0.0.0", manager);
         },
         L"URL_WW", 0, "Veltrano Online Update is WW."},
        {"driver without a folder is not asked", [&](RegFixture& r) { r.Product(L"Veltrano Manager", L"1.0.0.0"); },
         L"URL_WW", 0, "Veltrano Online Update is WW."},
        {"organizer with its French file",
         [&](RegFixture& r) {
             vtutest::WriteBytes(organizer + L"\\QorVtOrg040C.dll", "MZ");
             r.Product(L"Veltrano Organizer", L"1.0.0.0", organizer + L"\\");
         },
         L"URL_WW", 0, "Veltrano Organizer is WW."},
        {"brivola with its French file",
         [&](RegFixture& r) {
             // The file of the row before is still on disk, and removing it leaves the brivola
             // file as the only French one.
             DeleteFileW((organizer + L"\\QorVtOrg040C.dll").c_str());
             vtutest::WriteBytes(brivola + L"\\040C\\BrivolaEntry040C.dll", "MZ");
             r.Product(L"Brivola", L"1.0.0.0", brivola);
         },
         L"URL_WW", 0, "Brivola is WW."},
        {"receipt setup type", [](RegFixture& r) {
             r.Product(L"Veltrano Receipt", L"1.0.0.0");
             // The leading space and lower case must not keep the value from counting as WW.
             r.SetString(L"SOFTWARE\\Qor\\Veltrano Software\\Veltrano Receipt", L"SetupType", L" ww");
         },
         L"URL_WW", 0, "Veltrano Receipt is WW."},
        {"seventh manual with a lower-case setup type", [&](RegFixture& r) {
             r.Product(L"Veltrano Manual07", L"1.0.0.0");
             // The product is Manual07, but its setup type is read from the key without a number.
             r.SetString(manualKey, L"SetupType", L"jp ");
         },
         L"URL", 0, "Veltrano Manual07 is JP."},
        {"manual with an unknown setup type goes on", [&](RegFixture& r) {
             r.Product(L"Veltrano Manual", L"1.0.0.0");
             // EU is neither JP nor WW, so the manual decides nothing and the next product is
             // asked.
             r.SetString(manualKey, L"SetupType", L"EU");
             r.Product(L"Parvenne Filing Ocr", L"1.0.0.0");
         },
         L"URL", 0, "Parvenne Filing Ocr is JP."},
        {"main program without a setup type", [](RegFixture& r) { r.Product(L"Veltrano Connect Application", L"1.0.0.0"); },
         L"URL", 0, "Veltrano Connect Application is JP."},
        {"main program with another setup type", [](RegFixture& r) {
             r.Product(L"Veltrano Connect Application", L"1.0.0.0");
             // A missing setup type means JP for this product, as the row before shows, but an
             // unrecognised one falls through to the worldwide default.
             r.SetString(L"SOFTWARE\\Qor\\Veltrano Software\\Veltrano Connect Application", L"SetupType", L"XX");
         },
         L"URL_WW", 0, "Veltrano Online Update is WW."},
        {"notera edition", [](RegFixture& r) { r.Product(L"Veltrano Manager Notera Edition", L"1.0.0.0"); }, L"URL_WW",
         0, "Veltrano Manager Notera Edition is WW."},
        {"nothing installed", [](RegFixture&) {}, L"URL_WW", 0, "Info :CVeltranoUpdaterApp::GetUpdateURLKey: Veltrano Online Update is WW."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vtutest::LogCapture log;
        RegFixture reg;
        row.setup(reg);
        // With the fake clock sleeps are recorded and can be counted. The count is read before the
        // real clock is put back.
        VtUSeamUseFakeClock(0, nullptr);
        CVeltranoUpdaterCore core;
        EXPECT_EQ(core.GetUpdateURLKey(), row.key);
        ASSERT_EQ(VtUSeamGetSleepCount(), row.sleeps);
        if (row.sleeps) {
            EXPECT_EQ(VtUSeamGetSleep(0), 1000u);
        }
        VtUSeamUseRealClock();
        EXPECT_TRUE(log.Contains(row.logLine)) << log.Text();
        if (row.sleeps) {
            // The setting file's path has exactly one backslash before its name.
            EXPECT_TRUE(log.Contains("manager\\QorVtMon.ini is read failed.")) << log.Text();
            // This row registers the folder with a trailing backslash, so simply appending a
            // backslash and the name would give two.
            EXPECT_FALSE(log.Contains("\\\\QorVtMon.ini")) << log.Text();
        }
    }
}
