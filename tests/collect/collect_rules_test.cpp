// The collector's rules in process: output folder names, the folder
// browser's choice, and the hand-over between the worker and the progress dialog.
#include <gtest/gtest.h>
#include <windows.h>
#include "tools/collect/CollectFiles.h"
#include "tools/collect/DlgQorNeloCollectHide.h"
#include "tools/collect/QorNeloCollectApp.h"
#include "common/CmnSeams.h"

namespace {

// The process id in the name keeps two test processes that run at once apart. Tests of one process
// share the folder, so each removes it at its end. CreateDirectoryW's result is not looked at,
// since a folder that already exists does just as well.
std::wstring ScratchFolder()
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring dir = std::wstring(tmp) + L"qorcollect_rules_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

TEST(CollectRules, SameSecondGetsANumberedFolder)
{
    SYSTEMTIME st = { 2024, 1, 2, 2, 3, 4, 5, 0 };
    // Both folders take their names from this one set time, 3:04:05 on 2 January 2024, which gives
    // 20240102030405. The third number is the day of the week and does not show in the name.
    CmnSeamUseFakeClock(1000, &st);
    std::wstring parent = ScratchFolder();
    CDlgQorNeloCollectHide first, second;
    ASSERT_TRUE(first.CreateSaveFileFolder(parent));
    ASSERT_TRUE(second.CreateSaveFileFolder(parent + L"\\"));
    EXPECT_EQ(parent + L"\\Veltrano_20240102030405", first.m_szOutputFolder);
    EXPECT_EQ(parent + L"\\Veltrano_20240102030405_1", second.m_szOutputFolder);
    RemoveDirectoryW(first.m_szOutputFolder);
    RemoveDirectoryW(second.m_szOutputFolder);
    RemoveDirectoryW(parent.c_str());
    CmnSeamSetClock(nullptr);
}

TEST(CollectRules, BrowserOffersOnlyShortPathsOnFixedDrives)
{
    std::wstring base = L"C:\\";
    // 150 - 3 = 147 letters follow the drive, so the limit is tested on the whole path and not on
    // the part after the drive.
    std::wstring len150 = base + std::wstring(150 - base.size(), L'a');
    struct { const char* name; std::wstring path; BOOL allowed; } cases[] = {
        { "fixed drive", L"C:\\users", TRUE },
        { "drive root", L"C:\\", TRUE },
        { "150 characters", len150, TRUE },
        { "151 characters", len150 + L"b", FALSE },
        { "network neighbourhood", L"C:\\users\\me\\NetHood\\x", FALSE },
        { "network share", L"\\\\server\\share\\folder", FALSE },
        { "no path", L"", FALSE },
        { "missing drive", L"Q:\\folder", FALSE },
    };
    for (auto& c : cases) EXPECT_EQ(c.allowed, collect::IsCollectFolderAllowed(c.path)) << c.name;
}

TEST(CollectRules, TakenNamesGetANumberBeforeTheExtension)
{
    std::wstring dir = ScratchFolder();
    for (const wchar_t* n : { L"RegistryExport.txt", L"RegistryExport_1.txt", L"x.log.1" })
        CloseHandle(CreateFileW((dir + L"\\" + n).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    EXPECT_EQ(L"RegistryExport_2.txt", collect::FreeFileName(dir, L"RegistryExport", L".txt"));
    EXPECT_EQ(L"SystemInfo.nfo", collect::FreeFileName(dir, L"SystemInfo", L".nfo"));
    // Without an extension argument the last dot divides the name: x.log.1 is x.log and .1, so the
    // number goes between them.
    EXPECT_EQ(L"x.log_1.1", collect::FreeFileName(dir, L"x.log.1"));
    EXPECT_TRUE(collect::DeleteFolderTree(dir));
    EXPECT_FALSE(GetFileAttributesW(dir.c_str()) != INVALID_FILE_ATTRIBUTES);
}

TEST(CollectRules, WorkerEndingBeforeTheProgressDialogStillClosesIt)
{
    CQorNeloCollectApp app;
    app.m_hInstance = GetModuleHandleW(nullptr);
    app.RegistClass();
    CollectCompletion completion;
    // No window can be told yet. DoModal returns below only if the dialog learns from the
    // completion object that the work is over.
    completion.Finish();   // the worker is done before the dialog exists
    CDlgQorNeloCollect dlg(&completion);
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(nullptr, completion.hProgress);
}

}  // namespace
