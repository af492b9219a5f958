/*
 * Turns a password into text that fits a database column, and back again. Protecting runs the
 * bytes through CryptProtectData, encodes the result as Base64 and puts the marker in front;
 * unprotecting checks the marker and undoes these steps in reverse. Both directions pass the same
 * entropy, so changing it makes existing protected values unreadable.
 */
#include "filedb/PasswordProtect.h"

#include <windows.h>
#include <wincrypt.h>

#include <string.h>

namespace qordb {

// An array rather than a pointer, because this file takes the marker length, 9, from sizeof minus
// 1.
const char kProtectedMarker[] = "QNDPAPI1:";

namespace {

// Further input of the protection, the same for every row.
const char kEntropy[] = "QorNeloDb/TBL_TERMINAL/PASSWORD";

DATA_BLOB EntropyBlob()
{
    DATA_BLOB b;
    b.pbData = (BYTE*)kEntropy;
    b.cbData = (DWORD)(sizeof(kEntropy) - 1);
    return b;
}

}  // namespace

void WipeString(std::string& s)
{
    // SecureZeroMemory is not optimised away, as a plain memset just before clear() could be.
    if (!s.empty())
        SecureZeroMemory(&s[0], s.size());
    s.clear();
}

bool ProtectPassword(const std::string& clear, std::string& stored)
{
    stored.clear();
    DATA_BLOB in;
    in.pbData = (BYTE*)clear.data();
    in.cbData = (DWORD)clear.size();
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out = {0, nullptr};
    if (!CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    DWORD cch = 0;
    // The first call only asks for the size, which includes the terminating NUL; the NUL is cut
    // off again after the second call.
    bool ok = CryptBinaryToStringA(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr, &cch) &&
              cch > 0;
    if (ok) {
        std::string b64(cch, '\0');
        ok = CryptBinaryToStringA(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, &b64[0], &cch);
        if (ok) {
            b64.resize(strnlen(b64.c_str(), b64.size()));
            stored = kProtectedMarker + b64;
        }
    }
    LocalFree(out.pbData);
    return ok;
}

bool IsProtectedValue(const std::string& stored)
{
    return stored.compare(0, sizeof(kProtectedMarker) - 1, kProtectedMarker) == 0;
}

bool UnprotectPassword(const std::string& stored, std::string& clear)
{
    clear.clear();
    const size_t markerLen = sizeof(kProtectedMarker) - 1;
    if (!IsProtectedValue(stored)) {
        clear = stored;
        return true;
    }
    const char* b64 = stored.c_str() + markerLen;
    const DWORD cchB64 = (DWORD)(stored.size() - markerLen);
    DWORD cb = 0;
    if (cchB64 == 0 || !CryptStringToBinaryA(b64, cchB64, CRYPT_STRING_BASE64, nullptr, &cb, nullptr, nullptr) ||
        cb == 0)
        return false;
    std::string blob(cb, '\0');
    if (!CryptStringToBinaryA(b64, cchB64, CRYPT_STRING_BASE64, (BYTE*)&blob[0], &cb, nullptr, nullptr))
        return false;
    DATA_BLOB in;
    in.pbData = (BYTE*)blob.data();
    in.cbData = cb;
    DATA_BLOB entropy = EntropyBlob();
    DATA_BLOB out = {0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    clear.assign((const char*)out.pbData, out.cbData);
    // The system allocated this clear copy, so it is wiped before LocalFree gives the memory back.
    if (out.pbData != nullptr) {
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
    }
    return true;
}

}  // namespace qordb
