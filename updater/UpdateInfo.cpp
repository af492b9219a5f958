/*
 * Holds the data of offered items and the counted relation lists that several records can share. A
 * list starts with one reference for its creator; a record that takes it adds a reference of its
 * own and gives it back when the list is replaced or the record is reset or destroyed. Copying a
 * record therefore shares its lists instead of duplicating them. The search and the completeness
 * checks work on records that are already filled and leave them unchanged.
 */
#include "updater/UpdateInfo.h"

namespace {
// Raised and lowered by the constructor and destructor of the lists with interlocked calls, so
// lists may come and go on several threads.
volatile LONG g_liveLists = 0;
}

CRelationList::CRelationList() : m_nRefs(1)
{
    InterlockedIncrement(&g_liveLists);
}

CRelationList::~CRelationList()
{
    InterlockedDecrement(&g_liveLists);
}

CRelationList* CRelationList::Create()
{
    return new CRelationList();
}

void CRelationList::AddRef()
{
    InterlockedIncrement(&m_nRefs);
}

void CRelationList::Release()
{
    // The thread that brings the count to 0 deletes the list, so a caller must not touch the list
    // after giving up its reference.
    if (InterlockedDecrement(&m_nRefs) == 0)
        delete this;
}

INT_PTR CRelationList::FindId(const CString& strId) const
{
    for (INT_PTR i = 0; i < m_entries.GetSize(); ++i)
        if (m_entries.GetAt(i).strId == strId)
            return i;
    return -1;
}

LONG CRelationList::GetLiveCount()
{
    // Exchanging 0 for 0 changes nothing and serves as an atomic read of the counter.
    return InterlockedCompareExchange(&g_liveLists, 0, 0);
}

CUpdateInfo::CUpdateInfo() : m_pRelationTo(nullptr), m_pRelationBy(nullptr)
{
    // ResetFields leaves the two relation pointers alone, which is why the constructor sets them
    // to null itself.
    ResetFields();
}

CUpdateInfo::CUpdateInfo(const CUpdateInfo& other) : m_pRelationTo(nullptr), m_pRelationBy(nullptr)
{
    // The relation pointers must be null by now, because the setters called in CopyFrom release
    // whatever the pointers hold.
    CopyFrom(other);
}

CUpdateInfo& CUpdateInfo::operator=(const CUpdateInfo& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

CUpdateInfo::~CUpdateInfo()
{
    SetRelationTo(nullptr);
    SetRelationBy(nullptr);
}

// Copies field by field, so a new member has to be added here and in ResetFields, or copies would
// lose it and Init would keep its old value.
void CUpdateInfo::CopyFrom(const CUpdateInfo& other)
{
    m_strId = other.m_strId;
    m_strTitle = other.m_strTitle;
    m_strVersion = other.m_strVersion;
    m_strLink = other.m_strLink;
    m_strDescription = other.m_strDescription;
    m_tmPubDate = other.m_tmPubDate;
    m_tmDelDate = other.m_tmDelDate;
    m_strLicense = other.m_strLicense;
    m_strIss = other.m_strIss;
    m_strModule = other.m_strModule;
    m_strOnlineUpdateVersion = other.m_strOnlineUpdateVersion;
    m_strExclude = other.m_strExclude;
    m_bChecked = other.m_bChecked;
    m_bInHistory = other.m_bInHistory;
    m_llSize = other.m_llSize;
    m_llInstallSize = other.m_llInstallSize;
    m_strInstallPath = other.m_strInstallPath;
    m_strLocalFile = other.m_strLocalFile;
    m_strLocalIss = other.m_strLocalIss;
    m_strInstChkKey = other.m_strInstChkKey;
    m_strInstChkPath = other.m_strInstChkPath;
    m_strLocalLicense = other.m_strLocalLicense;
    // Both records now refer to the same list, and an entry added through one is seen through the
    // other.
    SetRelationTo(other.m_pRelationTo);
    SetRelationBy(other.m_pRelationBy);
    m_strLogFile = other.m_strLogFile;
    m_bInstallOk = other.m_bInstallOk;
    m_llShownSize = other.m_llShownSize;
    m_strTargetMinVersion = other.m_strTargetMinVersion;
    m_nState = other.m_nState;
    m_bUpdateItem = other.m_bUpdateItem;
    m_strInstallDir = other.m_strInstallDir;
}

void CUpdateInfo::ResetFields()
{
    m_strId.Empty();
    m_strTitle.Empty();
    m_strVersion.Empty();
    m_strLink.Empty();
    m_strDescription.Empty();
    m_tmPubDate = 0;
    m_tmDelDate = 0;
    m_strLicense.Empty();
    m_strIss.Empty();
    m_strModule.Empty();
    m_strOnlineUpdateVersion.Empty();
    m_strExclude.Empty();
    m_bChecked = FALSE;
    m_bInHistory = FALSE;
    m_llSize = 0;
    m_llInstallSize = 0;
    m_strInstallPath.Empty();
    m_strLocalFile.Empty();
    m_strLocalIss.Empty();
    m_strInstChkKey.Empty();
    m_strInstChkPath.Empty();
    m_strLocalLicense.Empty();
    m_strLogFile.Empty();
    // Not every initial value is zero: this flag and m_bUpdateItem start as TRUE.
    m_bInstallOk = TRUE;
    m_llShownSize = 0;
    m_strTargetMinVersion.Empty();
    m_nState = UPDATE_STATE_WAITING;
    m_bUpdateItem = TRUE;
    m_strInstallDir.Empty();
}

void CUpdateInfo::Init()
{
    SetRelationTo(nullptr);
    SetRelationBy(nullptr);
    ResetFields();
}

void CUpdateInfo::Clear()
{
    Init();
}

void CUpdateInfo::SetRelationTo(CRelationList* pList)
{
    // The new list is referenced before the old one is released. If a record sets the list it
    // already holds with the sole reference, the count goes 1, 2, 1; the other order would reach 0
    // and delete the list.
    if (pList)
        pList->AddRef();
    CRelationList* pOld = m_pRelationTo;
    m_pRelationTo = pList;
    if (pOld)
        pOld->Release();
}

void CUpdateInfo::SetRelationBy(CRelationList* pList)
{
    // The same order as in SetRelationTo, for the same reason. One list may stand in both
    // pointers, and each then holds its own reference.
    if (pList)
        pList->AddRef();
    CRelationList* pOld = m_pRelationBy;
    m_pRelationBy = pList;
    if (pOld)
        pOld->Release();
}

INT_PTR FindInfoIndex(const CUpdateInfoArray& list, const CString& strId, CUpdateInfo* pFound)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        if (list.GetAt(i).GetId() == strId) {
            if (pFound)
                *pFound = list.GetAt(i);
            return i;
        }
    }
    return -1;
}

static BOOL IsExeModule(const CString& strModule)
{
    int dot = strModule.ReverseFind(L'.');
    // The text after the last dot is compared without regard to case, so "a/setup.EXE" counts as a
    // program and "a/setup.msi" does not. Without a dot the whole text is compared.
    CString ext = dot < 0 ? strModule : strModule.Mid(dot + 1);
    return ext.CompareNoCase(L"exe") == 0;
}

static BOOL IsCommonPartComplete(const CUpdateInfo& info)
{
    if (info.m_tmPubDate == 0 || info.m_tmDelDate == 0)
        return FALSE;
    if (info.GetModule().IsEmpty())
        return FALSE;
    // An exe module needs an iss entry as well; other module types are complete without one.
    if (IsExeModule(info.GetModule()) && info.GetIss().IsEmpty())
        return FALSE;
    // The list reader stores -1 for a size that is not a number, which fails here. A download size
    // of 0 is accepted, but the install size must be positive.
    return info.m_llSize >= 0 && info.m_llInstallSize > 0;
}

BOOL IsUpdateInfoComplete(const CUpdateInfo& info)
{
    if (info.GetId().IsEmpty() || info.GetTitle().IsEmpty() || info.GetVersion().IsEmpty() ||
        info.GetDescription().IsEmpty() || info.GetLink().IsEmpty())
        return FALSE;
    return IsCommonPartComplete(info);
}

BOOL IsNewSoftInfoComplete(const CUpdateInfo& info)
{
    // Unlike an update item, new software may lack a description and a link.
    if (info.GetId().IsEmpty() || info.GetTitle().IsEmpty() || info.GetVersion().IsEmpty())
        return FALSE;
    return IsCommonPartComplete(info);
}
