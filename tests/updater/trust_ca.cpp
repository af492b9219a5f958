// Adds a certificate (PEM or DER file) to LocalMachine\Root of the prefix it runs in.
#include <windows.h>
#include <wincrypt.h>
#include <stdio.h>
#include <vector>

// Gets the certificate into DER form, whichever of the two formats it was given, then adds it to
// the machine-wide store. The exit code names the step that stopped it: 2 for a wrong argument
// count, 3 for the file, 4 for opening the store, 5 for adding the certificate.
int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: trust_ca CERT\n");
        return 2;
    }
    HANDLE h = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 3;
    std::vector<BYTE> data(GetFileSize(h, nullptr));
    DWORD got = 0;
    ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(h);
    DWORD cb = 0;
    // The null buffer asks for the decoded size alone. Input without PEM header lines fails here,
    // and cb = 0 then marks it as DER.
    if (!CryptStringToBinaryA(reinterpret_cast<const char*>(data.data()), got, CRYPT_STRING_BASE64HEADER, nullptr,
                              &cb, nullptr, nullptr))
        cb = 0;
    std::vector<BYTE> der;
    if (cb) {
        der.resize(cb);
        CryptStringToBinaryA(reinterpret_cast<const char*>(data.data()), got, CRYPT_STRING_BASE64HEADER, der.data(),
                             &cb, nullptr, nullptr);
    } else {
        der.assign(data.begin(), data.begin() + got);
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!store)
        return 4;
    // Replacing an existing entry lets a repeated run with the same certificate succeed.
    BOOL ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), cb ? cb : got,
                                               CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    return ok ? 0 : 5;
}
