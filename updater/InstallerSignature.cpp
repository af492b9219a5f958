/*
 * Holds an installer file open and decides from its signature whether the expected publisher
 * signed it. Open must succeed before Verify; Verify lets WinVerifyTrust judge the held handle,
 * then passes the resulting state to CheckSigner for the chain, usage and name tests. The handle
 * stays open after Verify until Close or the destructor, so the file checked is still held when it
 * is run.
 */
#include "updater/InstallerSignature.h"
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#ifndef UPDATER_INSTALLER_PUBLISHER
#error "UPDATER_INSTALLER_PUBLISHER is set by the build"
#endif

LPCWSTR UpdaterInstallerPublisher()
{
    return UPDATER_INSTALLER_PUBLISHER;
}

BOOL CHeldInstaller::Open(LPCWSTR pszPath)
{
    // Releases an earlier file first, so one object can be reused and a failed Open leaves nothing
    // held.
    Close();
    // A longer path would be cut by the copy into m_szPath, and Verify would then name a different
    // file than the handle.
    if (!pszPath || lstrlenW(pszPath) >= MAX_PATH)
        return FALSE;
    m_hFile = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    lstrcpynW(m_szPath, pszPath, MAX_PATH);
    return TRUE;
}

void CHeldInstaller::Close()
{
    // The test makes a second Close harmless, which the destructor relies on after an explicit
    // one.
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_szPath[0] = L'\0';
}

namespace
{
BOOL HasCodeSigningUsage(PCCERT_CONTEXT pCert)
{
    DWORD cb = 0;
    // The first call only asks for the size. The identifier strings lie in the same buffer, so it
    // must outlive the loop. A certificate that lists no usages ends as FALSE.
    if (!CertGetEnhancedKeyUsage(pCert, 0, nullptr, &cb) || cb == 0)
        return FALSE;
    BYTE* buffer = new BYTE[cb];
    BOOL bFound = FALSE;
    PCERT_ENHKEY_USAGE pUsage = reinterpret_cast<PCERT_ENHKEY_USAGE>(buffer);
    if (CertGetEnhancedKeyUsage(pCert, 0, pUsage, &cb))
    {
        for (DWORD i = 0; i < pUsage->cUsageIdentifier; ++i)
            if (lstrcmpA(pUsage->rgpszUsageIdentifier[i], szOID_PKIX_KP_CODE_SIGNING) == 0)
                bFound = TRUE;
    }
    delete[] buffer;
    return bFound;
}

// Reads structures owned by the trust state, so it must run before Verify closes that state.
UpdaterSignatureResult CheckSigner(HANDLE hStateData, LPCWSTR pszPublisher)
{
    CRYPT_PROVIDER_DATA* pProvider = WTHelperProvDataFromStateData(hStateData);
    if (!pProvider)
        return SIGNATURE_NOT_VERIFIED;
    CRYPT_PROVIDER_SGNR* pSigner = WTHelperGetProvSignerFromChain(pProvider, 0, FALSE, 0);
    if (!pSigner || !pSigner->pChainContext || pSigner->csCertChain == 0 || !pSigner->pasCertChain)
        return SIGNATURE_NOT_VERIFIED;

    PCCERT_CHAIN_CONTEXT pChain = pSigner->pChainContext;
    if (pChain->TrustStatus.dwErrorStatus != CERT_TRUST_NO_ERROR)
        return SIGNATURE_CHAIN_REFUSED;
    CERT_CHAIN_POLICY_PARA para = {sizeof(para)};
    CERT_CHAIN_POLICY_STATUS status = {sizeof(status)};
    // The return value says only whether the policy could be evaluated; the verdict itself is in
    // status.dwError, so both are tested.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, pChain, &para, &status) ||
        status.dwError != 0)
        return SIGNATURE_CHAIN_REFUSED;

    // Element 0 is the signer's own certificate; the issuers follow it.
    PCCERT_CONTEXT pCert = pSigner->pasCertChain[0].pCert;
    if (!pCert || !HasCodeSigningUsage(pCert))
        return SIGNATURE_NOT_CODE_SIGNING;
    WCHAR name[256] = {};
    CertGetNameStringW(pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
    // An empty expected name is refused first, otherwise it would match a certificate whose name
    // could not be read.
    if (!pszPublisher || !*pszPublisher || lstrcmpW(name, pszPublisher) != 0)
        return SIGNATURE_WRONG_PUBLISHER;
    return SIGNATURE_OK;
}
}  // namespace

UpdaterSignatureResult CHeldInstaller::Verify(LPCWSTR pszPublisher) const
{
    if (m_hFile == INVALID_HANDLE_VALUE)
        return SIGNATURE_OPEN_FAILED;
    WINTRUST_FILE_INFO file = {sizeof(file)};
    file.pcwszFilePath = m_szPath;
    file.hFile = m_hFile;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG lStatus = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // Only a status of success reaches CheckSigner. The three chain errors give
    // SIGNATURE_CHAIN_REFUSED, and any other failure keeps this starting value.
    UpdaterSignatureResult result = SIGNATURE_NOT_VERIFIED;
    // An untrusted root is left to the chain policy below, which decides on it.
    if (lStatus == ERROR_SUCCESS || lStatus == CERT_E_UNTRUSTEDROOT || lStatus == CERT_E_EXPIRED ||
        lStatus == CERT_E_CHAINING)
        result = lStatus == ERROR_SUCCESS ? CheckSigner(data.hWVTStateData, pszPublisher) : SIGNATURE_CHAIN_REFUSED;
    // Frees the state that the verify call allocated; it is needed on failure too, and only after
    // CheckSigner has finished with it.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // The check read the file through the handle: put it back at the start.
    SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN);
    return result;
}
