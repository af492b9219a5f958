// The updater's core: update records and lists, version rules, dates, history,
// the two list readers, the offer selection and the region of the installed
// products. The application object derives from it; nothing here needs a window.
#pragma once
#include <windows.h>
#include "framework/CArray.h"
#include "framework/CString.h"
#include "updater/UpdateInfo.h"

// Registry keys under HKEY_LOCAL_MACHINE (native 64-bit view).
#define UPD_REGKEY_SOFTWARE   L"SOFTWARE\\Qor\\Veltrano Software"
#define UPD_REGKEY_UPDATER    L"SOFTWARE\\Qor\\Veltrano Online Update"
#define UPD_REGKEY_MANUAL     L"SOFTWARE\\Qor\\Veltrano Manual"
#define UPD_REGKEY_UNINSTALL  L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define UPD_ID_ONLINE_UPDATE  L"Veltrano Online Update"
#define UPD_HISTORY_FILE      L"VTAutoUpdate.csv"

// Bounds of the lists read from the server.
#define UPD_LIST_MAX_BYTES      (4 * 1024 * 1024)
#define UPD_LIST_MAX_ITEMS      500
#define UPD_LIST_MAX_RELATIONS  100
#define UPD_LIST_MAX_DEPTH      16
#define UPD_LIST_MAX_TEXT       8192
// Bounds of the fields that become keys, lines and addresses.
#define UPD_ID_MAX_CHARS        128
#define UPD_URL_MAX_CHARS       2048

class CVeltranoUpdaterCore
{
public:
    CVeltranoUpdaterCore();
    virtual ~CVeltranoUpdaterCore();

    // ---- Versions and dates ----
    // 2 first older, 1 first newer, 0 the same (also when newer only in the fourth
    // part), -1 a text is not a valid version text.
    int CheckVersion(const CString& strFirst, const CString& strSecond);
    // UTC calendar fields to seconds since 1970 (a day beyond the month's end rolls
    // over); FALSE outside year >= 1900, month 1-12, day 1-31, hour 0-23, minute and
    // second 0-59, or outside 1970 to the end of 3000.
    static BOOL ConvertDateFields(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                                  __int64* ptm);
    // A list date "%d/%d/%d %d:%d:%d" (each number 1 to 4 ASCII digits).
    static BOOL ConvertDateText(const CString& strText, __int64* ptm);
    // Seconds since 1970 back to UTC calendar fields.
    static BOOL TimeToFields(__int64 tm, SYSTEMTIME* pst);

    // ---- History ----
    void CreateUpdateHistroy();
    BOOL IsReadCheck(const CString& strId, const CString& strVersion, int* pnChecked);
    BOOL SaveUpdateHistroy();

    // ---- List readers ----
    BOOL CreateUpdateInfoList(const CString& strPath);
    BOOL CreateNewSoftInfoList(const CString& strPath);

    // ---- Offer selection ----
    void GetNeedUpdateList(__int64 tmNow);
    void GetNeedNewInstallList(__int64 tmNow);
    void SortUpdateInfo();
    void SortNewSoftInfo();
    void CheckRelationList(CUpdateInfoArray& list);
    BOOL CreateRelationTo(CUpdateInfoArray& list);
    // The recursive step of CreateRelationTo over the records of list; chain holds
    // the ids being visited.
    BOOL GetSubRelation(const CUpdateInfoArray& list, const CString& strId, const CString& strVersion,
                        CRelationList* pResult, CArray<CString>& chain);
    void CreateRelationBy(CUpdateInfoArray& list);
    void SetCheckStatus();
    BOOL CheckaLexoroUninstallPath();
    // TRUE when the text value (empty name: the default value) of HKLM\strSubKey names
    // an existing file.
    BOOL CheckSpecialSoftInstall(const CString& strValueName, const CString& strSubKey);
    static BOOL IsVeltranoManual(const CString& strId);
    // One of the seven known products.
    static BOOL IsKnownProduct(const CString& strId);

    // ---- Registry and region ----
    // The REG_SZ text of HKLM\strSubKey, value strValueName; empty when missing.
    CString GetREGSZDataInfo(const CString& strSubKey, const CString& strValueName);
    // "URL" (Japan) or "URL_WW" (the rest of the world).
    CString GetUpdateURLKey();

    // ---- Record lists ----
    CUpdateInfoArray m_arrUpdateInfo;
    CUpdateInfoArray m_arrNeedUpdate;
    CUpdateInfoArray m_arrOnlineUpdate;
    CUpdateInfoArray m_arrNewSoftInfo;
    CUpdateInfoArray m_arrNeedNewInstall;
    CUpdateInfoArray m_arrHistory;
    int m_nNeedUpdateCount;
    int m_nNeedNewInstallCount;

    CString m_strHistoryPath;
    CString m_strNewSoftLicense;
    BOOL m_bUpdateListRoot;
    BOOL m_bNewSoftListRoot;
    CString m_strUpdaterVersion;
    CString m_strOSVersion;
    __int64 m_tmNow;

private:
    CVeltranoUpdaterCore(const CVeltranoUpdaterCore&) = delete;
    CVeltranoUpdaterCore& operator=(const CVeltranoUpdaterCore&) = delete;
};
