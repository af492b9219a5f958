// The publisher check of installers against files signed by the test fixtures.
#include <gtest/gtest.h>
#include <string>
#include "updater/InstallerSignature.h"

namespace {

// Checks the signature verdict on prepared files, then the hold that an opened installer keeps on
// its file. Both tests open a CHeldInstaller first and verify through the same object, whose
// lifetime is the time the file stays locked. The files lie in the folder named by
// SIGNED_FIXTURES, which must be set before the run.
std::wstring Fixture(const wchar_t* name)
{
    wchar_t dir[MAX_PATH] = {};
    GetEnvironmentVariableW(L"SIGNED_FIXTURES", dir, MAX_PATH);
    return std::wstring(dir) + L"\\" + name;
}

TEST(Signature, OnlyTheTrustedPublishersCodeSigningSignaturePasses)
{
    struct Row { const wchar_t* file; UpdaterSignatureResult result; } rows[] = {
        {L"good.exe", SIGNATURE_OK},
        {L"unsigned.exe", SIGNATURE_NOT_VERIFIED},
        {L"tampered.exe", SIGNATURE_NOT_VERIFIED},
        {L"foreign.exe", SIGNATURE_CHAIN_REFUSED},
        {L"wrongpub.exe", SIGNATURE_WRONG_PUBLISHER},
        {L"expired.exe", SIGNATURE_CHAIN_REFUSED},
        {L"serverauth.exe", SIGNATURE_NOT_CODE_SIGNING},
    };
    for (const Row& r : rows)
    {
        CHeldInstaller held;
        ASSERT_TRUE(held.Open(Fixture(r.file).c_str())) << ::testing::PrintToString(std::wstring(r.file));
        UpdaterSignatureResult got = held.Verify(UpdaterInstallerPublisher());
        // The first check tells whether a file passed at all; the one after it also demands the
        // exact reason.
        if (r.result == SIGNATURE_OK)
            EXPECT_EQ(SIGNATURE_OK, got) << ::testing::PrintToString(std::wstring(r.file));
        else
            EXPECT_NE(SIGNATURE_OK, got) << ::testing::PrintToString(std::wstring(r.file));
        EXPECT_EQ(r.result, got) << ::testing::PrintToString(std::wstring(r.file));
    }
    CHeldInstaller missing;
    EXPECT_FALSE(missing.Open(Fixture(L"none.exe").c_str()));
    // Verify after a failed Open reports that failure, so a missing file cannot count as verified.
    EXPECT_EQ(SIGNATURE_OPEN_FAILED, missing.Verify(UpdaterInstallerPublisher()));
}

TEST(Signature, AHeldInstallerCannotBeWrittenRenamedOrDeleted)
{
    std::wstring copy = Fixture(L"held-copy.exe");
    // Works on a copy, so good.exe survives if the hold fails. FALSE overwrites a copy left by an
    // earlier run.
    ASSERT_TRUE(CopyFileW(Fixture(L"good.exe").c_str(), copy.c_str(), FALSE));
    {
        CHeldInstaller held;
        ASSERT_TRUE(held.Open(copy.c_str()));
        ASSERT_EQ(SIGNATURE_OK, held.Verify(UpdaterInstallerPublisher()));
        // This open shares reading and writing itself, so a refusal comes from the held handle.
        HANDLE hWrite = CreateFileW(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(INVALID_HANDLE_VALUE, hWrite);
        if (hWrite != INVALID_HANDLE_VALUE)
            CloseHandle(hWrite);
        // Renaming and deleting both need delete access, which the held handle must not share.
        EXPECT_FALSE(MoveFileExW(copy.c_str(), (copy + L".moved").c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_FALSE(DeleteFileW(copy.c_str()));
        // Reading beside it stays possible (the installer itself reads it).
        HANDLE hRead = CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, hRead);
        if (hRead != INVALID_HANDLE_VALUE)
            CloseHandle(hRead);
    }
    // The hold ended with the block above, so the same call now succeeds, and it removes the copy.
    EXPECT_TRUE(DeleteFileW(copy.c_str()));
}

}  // namespace
