// The publisher check of a downloaded installer. The file is opened for reading
// with read sharing only and held open, so nothing can write, rename or replace
// it between the check and the run.
#pragma once
#include <windows.h>

enum UpdaterSignatureResult
{
    SIGNATURE_OK = 0,
    SIGNATURE_OPEN_FAILED,      // the file cannot be opened for reading with read sharing only
    SIGNATURE_NOT_VERIFIED,     // no signature, or the signature does not match the file
    SIGNATURE_CHAIN_REFUSED,    // the signer's chain fails the code-signing chain policy
    SIGNATURE_NOT_CODE_SIGNING, // the signer certificate is not for code signing
    SIGNATURE_WRONG_PUBLISHER,  // signed by someone else
};

// An installer held open while it is checked and run.
class CHeldInstaller
{
public:
    CHeldInstaller() = default;
    ~CHeldInstaller() { Close(); }
    CHeldInstaller(const CHeldInstaller&) = delete;
    CHeldInstaller& operator=(const CHeldInstaller&) = delete;

    // Opens pszPath for reading, sharing read only; FALSE when that fails.
    BOOL Open(LPCWSTR pszPath);
    // Checks the signature of the held file: the platform's trust check, then the
    // signer's chain against the code-signing policy, the code-signing usage of the
    // signer certificate and its publisher name (exactly pszPublisher).
    UpdaterSignatureResult Verify(LPCWSTR pszPublisher) const;
    void Close();
    HANDLE GetHandle() const { return m_hFile; }

private:
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
    WCHAR m_szPath[MAX_PATH] = {};
};

// The publisher the updater's installers must carry (a build setting).
LPCWSTR UpdaterInstallerPublisher();
