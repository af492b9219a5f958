// File, folder and disk checks; system queries and their seams; the clock seam.
#include <gtest/gtest.h>
#include "common/CmnSeams.h"
#include "TestFolder.h"

// Files and folders are kept apart: the file check says no to a folder and the folder check says
// no to a file. Write access follows the read-only attribute, and a file opened elsewhere with no
// sharing counts as neither readable nor writable.
TEST(FileChecks, ExistenceAndAccess)
{
    TestFolder dir(L"files");
    std::wstring file = dir / L"a.pdf", ro = dir / L"ro.pdf", sub = dir / L"sub";
    ASSERT_TRUE(TestFolder::WriteFileText(file, "data"));
    ASSERT_TRUE(TestFolder::WriteFileText(ro, "data"));
    SetFileAttributesW(ro.c_str(), FILE_ATTRIBUTE_READONLY);
    CreateDirectoryW(sub.c_str(), nullptr);

    EXPECT_TRUE(CmnIsFileExists(file.c_str()));
    EXPECT_FALSE(CmnIsFileExists(sub.c_str()));
    EXPECT_FALSE(CmnIsFileExists((dir / L"none").c_str()));
    EXPECT_TRUE(CmnIsFolderExists(sub.c_str()));
    // One trailing backslash is accepted, so callers may pass a folder path in either form.
    EXPECT_TRUE(CmnIsFolderExists((sub + L"\\").c_str()));
    EXPECT_FALSE(CmnIsFolderExists(file.c_str()));
    EXPECT_FALSE(CmnIsFolderExists(L""));

    EXPECT_TRUE(CmnCanFileRead(file.c_str()));
    EXPECT_TRUE(CmnCanFileWrite(file.c_str()));
    EXPECT_TRUE(CmnCanFileRead(ro.c_str()));
    EXPECT_FALSE(CmnCanFileWrite(ro.c_str()));
    // A folder is not a readable file, even though it exists.
    EXPECT_FALSE(CmnCanFileRead(sub.c_str()));
    EXPECT_FALSE(CmnCanFileRead((dir / L"none").c_str()));
    // Windows refuses to delete a read-only file, so the attribute is cleared before the test
    // folder goes out of scope.
    SetFileAttributesW(ro.c_str(), FILE_ATTRIBUTE_NORMAL);

    // A file another program holds without sharing can't be opened.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_FALSE(CmnCanFileRead(file.c_str()));
    EXPECT_FALSE(CmnCanFileWrite(file.c_str()));
    CloseHandle(h);
}

// CmnCheckSaveFolder returns nonzero when the folder can be used, and makes the missing levels on
// the way. CmnIsSaveFolderRW says no while the folder is missing. Both have run on the folder by
// the time its entries are counted, so a probe file left by either would show.
TEST(FileChecks, SaveFolderCheckCreatesAndLeavesNothingBehind)
{
    TestFolder dir(L"save");
    std::wstring nested = dir / L"x\\y\\z";
    EXPECT_FALSE(CmnIsSaveFolderRW(nested.c_str()));
    EXPECT_NE(0, CmnCheckSaveFolder(nested.c_str()));
    EXPECT_TRUE(CmnIsFolderExists(nested.c_str()));
    EXPECT_NE(0, CmnCheckSaveFolder(nested.c_str()));   // already there
    EXPECT_TRUE(CmnIsSaveFolderRW(nested.c_str()));

    WIN32_FIND_DATAW fd;
    HANDLE f = FindFirstFileW((nested + L"\\*").c_str(), &fd);
    int entries = 0;
    if (f != INVALID_HANDLE_VALUE) {
        // FindFirstFileW has already filled fd with the first entry, so the body must run once
        // before FindNextFileW is called.
        do
            if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L".."))
                ++entries;
        while (FindNextFileW(f, &fd));
        FindClose(f);
    }
    EXPECT_EQ(0, entries);

    std::wstring file = dir / L"file";
    TestFolder::WriteFileText(file, "x");
    EXPECT_EQ(0, CmnCheckSaveFolder(file.c_str()));   // a file is in the way
    EXPECT_EQ(0, CmnCheckSaveFolder(L""));
}

TEST(DiskSpace, MegabytesOfTheDriveAndTheSeam)
{
    TestFolder dir(L"disk");
    double mb = CmnGetDiskFreeSpace(dir.Path().c_str());
    EXPECT_GT(mb, 0.0);
    // A folder not made yet is measured on its drive.
    EXPECT_GT(CmnGetDiskFreeSpace((dir / L"not\\yet").c_str()), 0.0);
    CmnSeamSetDiskFreeSpace(100.0);
    EXPECT_LE(CmnGetDiskFreeSpace(dir.Path().c_str()), DISK_FREE_SPACE_100);
    // A negative value ends the override and real measuring resumes; otherwise later tests in this
    // process would still see 100.
    CmnSeamSetDiskFreeSpace(-1.0);
    EXPECT_GT(CmnGetDiskFreeSpace(dir.Path().c_str()), 0.0);
}

TEST(SystemQueries, RealValuesAndSeams)
{
    int v = 0;
    EXPECT_TRUE(CmnGetWinVer(&v));
    EXPECT_GE(v, 6);
    EXPECT_LE(v, 10);
    CmnSeamSetWinVer(7);
    CmnGetWinVer(&v);
    EXPECT_EQ(7, v);
    // The overrides here each have their own value for "use the real one": -1 for the Windows
    // version and the network, 0 for the language.
    CmnSeamSetWinVer(-1);
    EXPECT_FALSE(CmnGetWinVer(nullptr));

    CmnSeamSetLanguageID(0x0411);
    EXPECT_EQ(0x0411, CmnGetLanguageID());
    CmnSeamSetLanguageID(0);
    EXPECT_NE(0, CmnGetLanguageID());

    CmnSeamSetNetworkAlive(0);
    EXPECT_FALSE(CmnIsNetworkAlive());
    CmnSeamSetNetworkAlive(1);
    EXPECT_TRUE(CmnIsNetworkAlive());
    CmnSeamSetNetworkAlive(-1);

    // Holds only on 64-bit Windows, so the suite must run there.
    EXPECT_TRUE(CmnIs64BitWindows());

    char ip[260];
    // The lowest byte in memory comes first: 0x0100A8C0 is stored as C0 A8 00 01, which reads
    // 192.168.0.1.
    EXPECT_STREQ("192.168.0.1", CmnIpToString(0x0100A8C0, ip));   // network byte order
    EXPECT_STREQ("0.0.0.0", CmnIpToString(0, ip));
    EXPECT_STREQ("255.255.255.255", CmnIpToString(0xFFFFFFFF, ip));
}

TEST(Clock, FakeClockMovesTicksAndLocalTimeTogether)
{
    // The third field is the day of the week, so this is 31 December 2024, 23:59:59.500. One more
    // second gives 1 January 2025, 00:00:00.500.
    SYSTEMTIME start = {2024, 12, 2, 31, 23, 59, 59, 500};
    CmnSeamUseFakeClock(0xFFFFFF00ULL, &start);
    DWORD t0 = CmnGetTickCount();
    CmnSleep(1000);   // returns at once
    // The counter starts 256 ticks below the 32-bit limit, so it wraps to 744 after 1000 ticks.
    // Unsigned subtraction still gives 1000, and the 64-bit counter doesn't wrap.
    EXPECT_EQ(1000u, CmnGetTickCount() - t0);   // also across the 32-bit wrap
    EXPECT_EQ(0xFFFFFF00ULL + 1000, CmnGetTickCount64());
    SYSTEMTIME now;
    CmnGetLocalTime(&now);
    EXPECT_EQ(2025, now.wYear);
    EXPECT_EQ(1, now.wMonth);
    EXPECT_EQ(1, now.wDay);
    EXPECT_EQ(0, now.wHour);
    EXPECT_EQ(500, now.wMilliseconds);
    CmnSeamSetClock(nullptr);
    ULONGLONG real = CmnGetTickCount64();
    EXPECT_NEAR(static_cast<double>(GetTickCount64()), static_cast<double>(real), 1000.0);
}

TEST(DefaultPicture, IsAJpegFileThatExists)
{
    wchar_t path[MAX_PATH];
    ASSERT_TRUE(CmnGetDefaultPicPath(path));
    std::string bytes = TestFolder::ReadFileBytes(path);
    // Stops the test on a tiny or empty file, where size() - 2 could run below zero.
    ASSERT_GT(bytes.size(), 100u);
    // A JPEG stream starts with the marker FF D8 and ends with FF D9, so a file cut off at the end
    // fails the second check.
    EXPECT_EQ("\xFF\xD8", bytes.substr(0, 2));
    EXPECT_EQ("\xFF\xD9", bytes.substr(bytes.size() - 2));
    wchar_t again[MAX_PATH];
    ASSERT_TRUE(CmnGetDefaultPicPath(again));
    EXPECT_STREQ(path, again);
}
