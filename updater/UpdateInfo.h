// One item that the update server offers (an update of an installed product, the
// updater's own update or new software), its relation entries and the shared
// relation lists.
#pragma once
#include <windows.h>
#include "framework/CArray.h"
#include "framework/CString.h"

// One relation entry: a product id and the lowest version of it (a valid version
// text or empty).
struct _Relation
{
    CString strId;
    CString strVersion;
};

// An ordered relation list shared by the records that refer to it. It is freed
// with its last reference.
class CRelationList
{
public:
    // A new, empty list holding one reference for the caller.
    static CRelationList* Create();
    void AddRef();
    void Release();

    INT_PTR GetSize() const { return m_entries.GetSize(); }
    const _Relation& GetAt(INT_PTR nIndex) const { return m_entries.GetAt(nIndex); }
    INT_PTR Add(const _Relation& entry) { return m_entries.Add(entry); }
    void RemoveAt(INT_PTR nIndex) { m_entries.RemoveAt(nIndex); }
    // Index of the first entry with this id, or -1.
    INT_PTR FindId(const CString& strId) const;

    // Lists alive in this process (for the leak checks of the tests).
    static LONG GetLiveCount();

private:
    CRelationList();
    ~CRelationList();
    CRelationList(const CRelationList&) = delete;
    CRelationList& operator=(const CRelationList&) = delete;

    volatile LONG m_nRefs;
    CArray<_Relation> m_entries;
};

// Download and install states of a record.
enum
{
    UPDATE_STATE_WAITING = 0,
    UPDATE_STATE_DOWNLOADED = 1,
    UPDATE_STATE_INSTALLED = 2,
    UPDATE_STATE_DOWNLOAD_FAILED = 3,
    UPDATE_STATE_NOT_INSTALLED = 4,
};

class CUpdateInfo
{
public:
    CUpdateInfo();
    CUpdateInfo(const CUpdateInfo& other);
    CUpdateInfo& operator=(const CUpdateInfo& other);
    ~CUpdateInfo();

    // Every field back to its initial value; this record's references to its
    // relation lists are dropped (a list stays alive while another record refers to it).
    void Init();
    // The same as Init.
    void Clear();

    // Texts
    CString GetId() const { return m_strId; }
    void SetId(const CString& s) { m_strId = s; }
    CString GetTitle() const { return m_strTitle; }
    void SetTitle(const CString& s) { m_strTitle = s; }
    CString GetVersion() const { return m_strVersion; }
    void SetVersion(const CString& s) { m_strVersion = s; }
    CString GetLink() const { return m_strLink; }
    void SetLink(const CString& s) { m_strLink = s; }
    CString GetDescription() const { return m_strDescription; }
    void SetDescription(const CString& s) { m_strDescription = s; }
    CString GetLicense() const { return m_strLicense; }
    void SetLicense(const CString& s) { m_strLicense = s; }
    CString GetIss() const { return m_strIss; }
    void SetIss(const CString& s) { m_strIss = s; }
    CString GetModule() const { return m_strModule; }
    void SetModule(const CString& s) { m_strModule = s; }
    CString GetOnlineUpdateVersion() const { return m_strOnlineUpdateVersion; }
    void SetOnlineUpdateVersion(const CString& s) { m_strOnlineUpdateVersion = s; }
    CString GetExclude() const { return m_strExclude; }
    void SetExclude(const CString& s) { m_strExclude = s; }
    CString GetInstallPath() const { return m_strInstallPath; }
    void SetInstallPath(const CString& s) { m_strInstallPath = s; }
    CString GetLocalFile() const { return m_strLocalFile; }
    void SetLocalFile(const CString& s) { m_strLocalFile = s; }
    CString GetLocalIss() const { return m_strLocalIss; }
    void SetLocalIss(const CString& s) { m_strLocalIss = s; }
    CString GetInstChkKey() const { return m_strInstChkKey; }
    void SetInstChkKey(const CString& s) { m_strInstChkKey = s; }
    CString GetInstChkPath() const { return m_strInstChkPath; }
    void SetInstChkPath(const CString& s) { m_strInstChkPath = s; }
    CString GetLocalLicense() const { return m_strLocalLicense; }
    void SetLocalLicense(const CString& s) { m_strLocalLicense = s; }
    CString GetLogFile() const { return m_strLogFile; }
    void SetLogFile(const CString& s) { m_strLogFile = s; }
    CString GetTargetMinVersion() const { return m_strTargetMinVersion; }
    void SetTargetMinVersion(const CString& s) { m_strTargetMinVersion = s; }
    CString GetInstallDir() const { return m_strInstallDir; }
    void SetInstallDir(const CString& s) { m_strInstallDir = s; }

    // Relation lists (null: none, read as an empty list). The setters take a reference
    // of their own to the new list (the caller keeps its reference) and drop the one
    // to the list they replace; null removes the list.
    CRelationList* GetRelationTo() const { return m_pRelationTo; }
    void SetRelationTo(CRelationList* pList);
    CRelationList* GetRelationBy() const { return m_pRelationBy; }
    void SetRelationBy(CRelationList* pList);

    // Numbers (read and written directly)
    __int64 m_tmPubDate;
    __int64 m_tmDelDate;
    BOOL m_bChecked;
    BOOL m_bInHistory;
    LONGLONG m_llSize;
    LONGLONG m_llInstallSize;
    BOOL m_bInstallOk;
    LONGLONG m_llShownSize;
    int m_nState;
    BOOL m_bUpdateItem;

private:
    void CopyFrom(const CUpdateInfo& other);
    void ResetFields();

    CString m_strId;
    CString m_strTitle;
    CString m_strVersion;
    CString m_strLink;
    CString m_strDescription;
    CString m_strLicense;
    CString m_strIss;
    CString m_strModule;
    CString m_strOnlineUpdateVersion;
    CString m_strExclude;
    CString m_strInstallPath;
    CString m_strLocalFile;
    CString m_strLocalIss;
    CString m_strInstChkKey;
    CString m_strInstChkPath;
    CString m_strLocalLicense;
    CRelationList* m_pRelationTo;
    CRelationList* m_pRelationBy;
    CString m_strLogFile;
    CString m_strTargetMinVersion;
    CString m_strInstallDir;
};

typedef CArray<CUpdateInfo> CUpdateInfoArray;

// Index of the first record with this id (exact comparison), or -1; *pFound (may be
// null) gets a copy of that record.
INT_PTR FindInfoIndex(const CUpdateInfoArray& list, const CString& strId, CUpdateInfo* pFound = nullptr);
// Completeness of an update item and of a new-software item.
BOOL IsUpdateInfoComplete(const CUpdateInfo& info);
BOOL IsNewSoftInfoComplete(const CUpdateInfo& info);
