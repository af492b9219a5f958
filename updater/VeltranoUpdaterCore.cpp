/*
 * Holds the version comparison, a registry text lookup and the product id tests of the updater's
 * core. The functions keep no state between calls and do not depend on one another; a failure
 * comes back as a plain value such as -1, FALSE or an empty text.
 */
#include "updater/VeltranoUpdaterCore.h"
#include "updater/UpdaterLog.h"
#include <wchar.h>

CVeltranoUpdaterCore::CVeltranoUpdaterCore()
    : m_nNeedUpdateCount(0), m_nNeedNewInstallCount(0), m_bUpdateListRoot(FALSE), m_bNewSoftListRoot(FALSE),
      m_tmNow(0)
{
}

CVeltranoUpdaterCore::~CVeltranoUpdaterCore()
{
}

int CVeltranoUpdaterCore::CheckVersion(const CString& strFirst, const CString& strSecond)
{
    if (!VtUIsVersionText(strFirst) || !VtUIsVersionText(strSecond)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::CheckVersion: version is failed.");
        return -1;
    }
    // A part that swscanf does not fill stays -1 and so ranks below 0.
    int a[4] = {-1, -1, -1, -1};
    int b[4] = {-1, -1, -1, -1};
    swscanf(strFirst, L"%d.%d.%d.%d", &a[0], &a[1], &a[2], &a[3]);
    swscanf(strSecond, L"%d.%d.%d.%d", &b[0], &b[1], &b[2], &b[3]);
    for (int i = 0; i < 3; ++i) {
        if (a[i] < b[i])
            return 2;
        if (a[i] > b[i])
            return 1;
    }
    return a[3] < b[3] ? 2 : 0;
}

CString CVeltranoUpdaterCore::GetREGSZDataInfo(const CString& strSubKey, const CString& strValueName)
{
    VTU_REG_VALUE value = {};
    value.pszValueName = strValueName;
    value.dwType = REG_SZ;
    // The size is in bytes, not characters.
    value.cbData = sizeof(value.szData);
    if (VtURegReadString(&value, HKEY_LOCAL_MACHINE, strSubKey) != ERROR_SUCCESS)
        return CString();
    return CString(value.szData);
}

BOOL CVeltranoUpdaterCore::IsVeltranoManual(const CString& strId)
{
    static const wchar_t kName[] = L"Veltrano Manual";
    const int nameLen = static_cast<int>(wcslen(kName));
    if (strId == kName)
        return TRUE;
    // Besides the bare name, only two digits from 02 to 30 directly after it are accepted:
    // "Veltrano Manual07" passes, "Veltrano Manual7", "Veltrano Manual01" and "Veltrano Manual31"
    // do not.
    if (strId.GetLength() != nameLen + 2 || strId.Left(nameLen) != kName)
        return FALSE;
    wchar_t d1 = strId[nameLen], d2 = strId[nameLen + 1];
    if (d1 < L'0' || d1 > L'9' || d2 < L'0' || d2 > L'9')
        return FALSE;
    int n = (d1 - L'0') * 10 + (d2 - L'0');
    return n >= 2 && n <= 30;
}

BOOL CVeltranoUpdaterCore::IsKnownProduct(const CString& strId)
{
    static const wchar_t* const kKnown[] = {
        L"Veltrano Manager", L"Veltrano Organizer", L"Brivola", L"Parvenne Filing Ocr",
        L"Veltrano Connect Application", L"Veltrano Manager Notera Edition", L"Veltrano Receipt",
    };
    for (const wchar_t* known : kKnown)
        if (strId == known)
            return TRUE;
    return FALSE;
}
