// Registry and INI access of the updater family.
#include "common/VtUCommon.h"
#include "common/VtUInternal.h"
#include <wchar.h>

extern "C" {

// The caller sets pszValueName and cbData, the number of bytes of szData that may be used. Returns
// a Win32 error code, with szData empty on each failure after the null check.
VTUCMN_API LONG VtURegReadStringInView(VTU_REG_VALUE* pValue, HKEY hRoot, LPCWSTR pszSubKey, REGSAM samView)
{
    if (!pValue)
        return ERROR_INVALID_PARAMETER;
    pValue->szData[0] = L'\0';
    HKEY hKey = nullptr;
    LONG rc = RegOpenKeyExW(hRoot, pszSubKey ? pszSubKey : L"", 0, KEY_QUERY_VALUE | samView, &hKey);
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD cbBuffer = sizeof(pValue->szData);
    // Rounds an odd size down to whole characters, so 7 bytes become 6.
    if (pValue->cbData < cbBuffer)
        cbBuffer = pValue->cbData & ~1u;
    DWORD type = 0;
    DWORD cb = cbBuffer;
    rc = RegQueryValueExW(hKey, pValue->pszValueName, nullptr, &type, reinterpret_cast<BYTE*>(pValue->szData), &cb);
    RegCloseKey(hKey);
    // Only plain REG_SZ is accepted; REG_EXPAND_SZ is refused too, as nothing here expands
    // variables.
    if (rc == ERROR_SUCCESS && type != REG_SZ)
        rc = ERROR_INVALID_DATATYPE;
    if (rc == ERROR_SUCCESS) {
        // Registry texts may be stored with or without their terminator. "AB" comes as 4 or 6
        // bytes; both end as cch 2 and need room for 3 characters.
        size_t cch = cb / sizeof(WCHAR);
        if (cch > 0 && pValue->szData[cch - 1] == L'\0')
            --cch;
        // The text and its terminator must fit.
        if (cch + 1 > cbBuffer / sizeof(WCHAR))
            rc = ERROR_MORE_DATA;
        else
            pValue->szData[cch] = L'\0';
    }
    // Clears what a failed read may have left in the buffer, such as the bytes of a value of
    // another type.
    if (rc != ERROR_SUCCESS)
        pValue->szData[0] = L'\0';
    return rc;
}

// Reads the 64-bit view even from a 32-bit process, which would otherwise be redirected to its own
// branch.
VTUCMN_API LONG VtURegReadString(VTU_REG_VALUE* pValue, HKEY hRoot, LPCWSTR pszSubKey)
{
    return VtURegReadStringInView(pValue, hRoot, pszSubKey, KEY_WOW64_64KEY);
}

// No size is passed in, so pszOut must have room for MAX_PATH characters.
VTUCMN_API DWORD VtUIniReadString(LPCWSTR pszSection, LPCWSTR pszKey, LPCWSTR pszFile, LPWSTR pszOut)
{
    if (!pszOut)
        return 0;
    pszOut[0] = L'\0';
    if (!pszSection || !pszKey || !pszFile)
        return 0;
    return GetPrivateProfileStringW(pszSection, pszKey, L"", pszOut, MAX_PATH, pszFile);
}

VTUCMN_API int VtUIniReadInt(LPCWSTR pszSection, LPCWSTR pszKey, LPCWSTR pszFile, int nDefault)
{
    if (!pszSection || !pszKey || !pszFile)
        return nDefault;
    return static_cast<int>(GetPrivateProfileIntW(pszSection, pszKey, nDefault, pszFile));
}

VTUCMN_API BOOL VtUIniWriteString(LPCWSTR pszSection, LPCWSTR pszKey, LPCWSTR pszValue, LPCWSTR pszFile)
{
    if (!pszSection || !pszKey || !pszFile)
        return FALSE;
    // A null value is written as an empty text, because WritePrivateProfileStringW takes null as
    // the order to delete the key.
    return WritePrivateProfileStringW(pszSection, pszKey, pszValue ? pszValue : L"", pszFile);
}

VTUCMN_API BOOL VtUIniWriteInt(LPCWSTR pszSection, LPCWSTR pszKey, int nValue, LPCWSTR pszFile)
{
    // Enough for the longest int, "-2147483648", with its terminator.
    wchar_t text[16];
    swprintf(text, 16, L"%d", nValue);
    return VtUIniWriteString(pszSection, pszKey, text, pszFile);
}

// pszOut must hold VTU_REG_TEXT_CCH characters. A serial number that is present but empty counts
// as a failure.
VTUCMN_API BOOL VtUGetDeviceSerial(LPWSTR pszOut)
{
    if (!pszOut)
        return FALSE;
    pszOut[0] = L'\0';
    VTU_REG_VALUE value = {};
    value.pszValueName = L"SerialNo";
    value.dwType = REG_SZ;
    value.cbData = sizeof(value.szData);
    if (VtURegReadString(&value, HKEY_LOCAL_MACHINE, VTU_UPDATER_REGKEY) != ERROR_SUCCESS || !value.szData[0])
        return FALSE;
    return vtu::CopyText(pszOut, VTU_REG_TEXT_CCH, value.szData);
}

}  // extern "C"
