// Which items are offered on this computer, their order, their relations and
// their first check marks.
#include "updater/VeltranoUpdaterCore.h"
#include "updater/UpdaterLog.h"

namespace {
// Turns downloaded update and new-software records into the lists that are offered, and sets their
// first check marks. Records are filtered by completeness, system, end date, updater version and
// the registry's installed state; the survivors are then sorted and their relations rebuilt.
// CheckRelationList has to run before CreateRelationTo, which expands direct needs into full
// lists, and CreateRelationBy reads those finished lists backwards. SetCheckStatus comes last and
// marks only records in m_arrNeedUpdate. In these tests CheckVersion results 0 and 1 pass as high
// enough, while 2 means the first version is older than the second.
const wchar_t kLexoroId[] = L"Lexoro OcrSuite for Veltrano";
const wchar_t kFamiroId[] = L"Famiro for Veltrano";
const wchar_t kDoc2Office34[] = L"Doc2Office V3.4";
const wchar_t kDoc2Office50[] = L"Doc2Office V5.0";
const wchar_t kFamiroEntKey[] = L"SOFTWARE\\Qor\\Veltrano Extension\\FamiroEnt";
const wchar_t kFamiroConnectKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\FamiroConnect.exe";
// One of these keys leading to an existing file is enough to count as an installed extension; the
// search stops at the first hit.
const wchar_t* const kLexoroExtensionKeys[] = {
    L"SOFTWARE\\Qor\\Veltrano Extension\\Lexoro ToSheet 2",
    L"SOFTWARE\\Qor\\Veltrano Extension\\Lexoro ToSlides 2",
    L"SOFTWARE\\Qor\\Veltrano Extension\\Lexoro ToText 2",
    L"SOFTWARE\\Qor\\Veltrano Extension\\Lexoro ToPdf 2",
};
// Product codes of the OCR suite's installations.
const wchar_t* const kLexoroProductCodes[] = {
    L"{6B1F0C2A-4D3E-4A51-9C7B-1E2D3F405A61}", L"{6B1F0C2A-4D3E-4A51-9C7B-1E2D3F405A62}",
    L"{6B1F0C2A-4D3E-4A51-9C7B-1E2D3F405A63}", L"{8E4A2D17-93B0-4C6F-A5D2-7F1C0B3E9D41}",
    L"{8E4A2D17-93B0-4C6F-A5D2-7F1C0B3E9D42}", L"{8E4A2D17-93B0-4C6F-A5D2-7F1C0B3E9D43}",
    L"{C35D7E90-1A2B-4F8C-B6E4-0D9A8C7B6E51}", L"{C35D7E90-1A2B-4F8C-B6E4-0D9A8C7B6E52}",
    L"{C35D7E90-1A2B-4F8C-B6E4-0D9A8C7B6E53}",
};

// Both the Version and the Path value of a product are read from this key, so a record's id has to
// match its registry key name exactly.
CString SoftwareKey(const CString& strId)
{
    return CString(UPD_REGKEY_SOFTWARE) + L"\\" + strId;
}

// Newest publication first, by exchange (the order of equal times is part of the rule).
void SortByPubDate(CUpdateInfoArray& list)
{
    // Equal times are not exchanged directly, yet they can still change places. With times A=5,
    // B=5, C=9, the first pass swaps C with A and gives C, B, A; the second pass leaves B before
    // A. A stable sort would give C, A, B instead.
    const INT_PTR n = list.GetSize();
    for (INT_PTR i = 0; i < n; ++i) {
        for (INT_PTR j = n - 1; j > i; --j) {
            if (list.GetAt(j).m_tmPubDate > list.GetAt(i).m_tmPubDate) {
                CUpdateInfo t = list.GetAt(i);
                list.SetAt(i, list.GetAt(j));
                list.SetAt(j, t);
            }
        }
    }
}
}  // namespace

void CVeltranoUpdaterCore::GetNeedUpdateList(__int64 tmNow)
{
    // A second check in the same run starts from empty offer lists.
    m_arrNeedUpdate.RemoveAll();
    // The updater's own update goes to this separate list, so it is neither sorted with the
    // products nor included in m_nNeedUpdateCount.
    m_arrOnlineUpdate.RemoveAll();
    for (INT_PTR i = 0; i < m_arrUpdateInfo.GetSize(); ++i) {
        CUpdateInfo& r = m_arrUpdateInfo.ElementAt(i);
        if (!IsUpdateInfoComplete(r))
            continue;
        // Exclusion is a substring test. Searching for an empty system version would succeed at
        // position 0 and hide each record that has an exclude text, hence the test for an unknown
        // version.
        if (!r.GetExclude().IsEmpty() && !m_strOSVersion.IsEmpty() && r.GetExclude().Find(m_strOSVersion) >= 0)
            continue;
        // The end date itself still counts: with an end of 1000 the record is offered at 1000 and
        // dropped at 1001.
        if (tmNow > r.m_tmDelDate)
            continue;
        // The record states which updater version can handle it; an updater below that version
        // passes over the item.
        int rule = CheckVersion(m_strUpdaterVersion, r.GetOnlineUpdateVersion());
        if (rule != 0 && rule != 1)
            continue;
        if (r.GetId() == UPD_ID_ONLINE_UPDATE) {
            if (!r.GetTargetMinVersion().IsEmpty()) {
                rule = CheckVersion(m_strUpdaterVersion, r.GetTargetMinVersion());
                if (rule != 0 && rule != 1)
                    continue;
            }
            if (CheckVersion(m_strUpdaterVersion, r.GetVersion()) != 2)
                continue;
            // The path is set before Add so that the stored copy carries it.
            r.SetInstallPath(GetREGSZDataInfo(UPD_REGKEY_UPDATER, L"Path"));
            m_arrOnlineUpdate.Add(r);
            // The record has been handed on to the offer list, so it is reset here; the Clear loop
            // at the end then meets an initialised record and not the one just passed on.
            r.Init();
            continue;
        }
        CString installed = GetREGSZDataInfo(SoftwareKey(r.GetId()), L"Version");
        if (!r.GetTargetMinVersion().IsEmpty()) {
            rule = CheckVersion(installed, r.GetTargetMinVersion());
            if (rule != 0 && rule != 1)
                continue;
        }
        // An installed product is offered only a higher version. One that is not installed is
        // still offered here, unless IsKnownProduct or IsVeltranoManual recognises its id.
        if (!installed.IsEmpty()) {
            if (CheckVersion(installed, r.GetVersion()) != 2)
                continue;
            r.SetInstallPath(GetREGSZDataInfo(SoftwareKey(r.GetId()), L"Path"));
        } else if (IsKnownProduct(r.GetId()) || IsVeltranoManual(r.GetId())) {
            continue;
        }
        m_arrNeedUpdate.Add(r);
        r.Init();
    }
    for (INT_PTR i = 0; i < m_arrUpdateInfo.GetSize(); ++i)
        m_arrUpdateInfo.ElementAt(i).Clear();
    m_nNeedUpdateCount = static_cast<int>(m_arrNeedUpdate.GetSize());
}

// Uses the same system, date and updater filters as GetNeedUpdateList, but offers an item because
// it is absent. Four ids have their own presence tests; the others count as present when their
// registry key has a Version value.
void CVeltranoUpdaterCore::GetNeedNewInstallList(__int64 tmNow)
{
    m_arrNeedNewInstall.RemoveAll();
    for (INT_PTR i = 0; i < m_arrNewSoftInfo.GetSize(); ++i) {
        CUpdateInfo& r = m_arrNewSoftInfo.ElementAt(i);
        const CString id = r.GetId();
        if (id == UPD_ID_ONLINE_UPDATE)
            continue;
        if (!IsNewSoftInfoComplete(r))
            continue;
        if (!r.GetExclude().IsEmpty() && !m_strOSVersion.IsEmpty() && r.GetExclude().Find(m_strOSVersion) >= 0)
            continue;
        if (tmNow > r.m_tmDelDate)
            continue;
        int rule = CheckVersion(m_strUpdaterVersion, r.GetOnlineUpdateVersion());
        if (rule != 0 && rule != 1)
            continue;
        BOOL offer;
        if (id == kLexoroId) {
            BOOL anyExtension = FALSE;
            for (const wchar_t* key : kLexoroExtensionKeys) {
                if (CheckSpecialSoftInstall(L"", key)) {
                    anyExtension = TRUE;
                    break;
                }
            }
            // Without an extension the item is offered at once and the uninstall keys are not
            // read. With an extension, the answer depends on whether one of the product codes is
            // registered.
            offer = !anyExtension || CheckaLexoroUninstallPath();
        } else if (id == kFamiroId) {
            offer = !CheckSpecialSoftInstall(L"", kFamiroEntKey);
        } else if (id == kDoc2Office34 || id == kDoc2Office50) {
            offer = !CheckSpecialSoftInstall(L"", kFamiroConnectKey);
        } else {
            offer = GetREGSZDataInfo(SoftwareKey(id), L"Version").IsEmpty();
        }
        if (!offer)
            continue;
        m_arrNeedNewInstall.Add(r);
        r.Init();
    }
    for (INT_PTR i = 0; i < m_arrNewSoftInfo.GetSize(); ++i)
        m_arrNewSoftInfo.ElementAt(i).Clear();
    // SetCheckStatus reads this flag after the lists are merged: a new item without a history
    // entry then starts unchecked, while an update may start checked.
    for (INT_PTR i = 0; i < m_arrNeedNewInstall.GetSize(); ++i)
        m_arrNeedNewInstall.ElementAt(i).m_bUpdateItem = FALSE;
    m_nNeedNewInstallCount = static_cast<int>(m_arrNeedNewInstall.GetSize());
}

void CVeltranoUpdaterCore::SortUpdateInfo()
{
    SortByPubDate(m_arrNeedUpdate);
}

void CVeltranoUpdaterCore::SortNewSoftInfo()
{
    SortByPubDate(m_arrNeedNewInstall);
}

// Drops needs that this computer already meets. A need stays when its product is not installed or
// is installed in a lower version: for a need of 2.0, an installed 1.5 keeps it and an installed
// 2.0 removes it. Entries without an id or version are dropped too.
void CVeltranoUpdaterCore::CheckRelationList(CUpdateInfoArray& list)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        CUpdateInfo& r = list.ElementAt(i);
        CRelationList* pOld = r.GetRelationTo();
        if (!pOld)
            continue;
        CRelationList* pKeep = CRelationList::Create();
        for (INT_PTR k = 0; k < pOld->GetSize(); ++k) {
            const _Relation& e = pOld->GetAt(k);
            if (e.strId.IsEmpty() || e.strVersion.IsEmpty())
                continue;
            CString installed = GetREGSZDataInfo(SoftwareKey(e.strId), L"Version");
            if (installed.IsEmpty() || CheckVersion(installed, e.strVersion) == 2)
                pKeep->Add(e);
        }
        r.SetRelationTo(pKeep);
        // Gives up the reference from Create; from here on the record's own reference keeps the
        // list alive.
        pKeep->Release();
    }
}

// Replaces each record's direct needs with all its needs, direct and indirect, as far as they are
// in the list. If A needs B and B needs C, the walk adds C, B, A, and A ends with C, B. A circle
// makes it return FALSE at once, with earlier records already rewritten.
BOOL CVeltranoUpdaterCore::CreateRelationTo(CUpdateInfoArray& list)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        CRelationList* pResult = CRelationList::Create();
        CArray<CString> chain;
        const CString id = list.GetAt(i).GetId();
        const CString version = list.GetAt(i).GetVersion();
        if (!GetSubRelation(list, id, version, pResult, chain)) {
            UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::CreateRelationTo: Two update detail which is related "
                                  L"by each other have been found.");
            pResult->Release();
            return FALSE;
        }
        // The walk adds the starting item after its needs, so the last entry is the record itself
        // and must go. The result can also be empty, when the walk stops at its version
        // comparison, so the size is tested first.
        if (pResult->GetSize() > 0)
            pResult->RemoveAt(pResult->GetSize() - 1);
        list.ElementAt(i).SetRelationTo(pResult);
        pResult->Release();
    }
    return TRUE;
}

// Walks depth first and adds an item only after its needs, so needs stand ahead of what depends on
// them. FALSE means a circle and is passed up through all levels; a need that cannot be followed
// is left out and returns TRUE.
BOOL CVeltranoUpdaterCore::GetSubRelation(const CUpdateInfoArray& list, const CString& strId,
                                          const CString& strVersion, CRelationList* pResult, CArray<CString>& chain)
{
    // An item already in the result was explored completely: its needs are there too.
    if (pResult->FindId(strId) >= 0)
        return TRUE;
    INT_PTR x = FindInfoIndex(list, strId);
    if (x < 0)
        return TRUE;
    const CString xId = list.GetAt(x).GetId();
    const CString xVersion = list.GetAt(x).GetVersion();
    // The offered version must reach the wanted one. A need for 3.0 with 2.0 on offer gives 1 and
    // is left out; a need for 2.0 with 3.0 on offer is followed.
    int rule = CheckVersion(strVersion, xVersion);
    if (rule == 1 || rule == -1)
        return TRUE;
    // The chain holds the items still open between the start and this one. Meeting one of them
    // again is a circle, as in A, B, A. Two items sharing a need is not a circle, since the shared
    // item is closed by then.
    for (INT_PTR c = 0; c < chain.GetSize(); ++c)
        if (chain.GetAt(c) == xId)
            return FALSE;
    chain.Add(xId);
    // Held for the walk: the record's list may be replaced meanwhile by nobody, but the
    // reference keeps it alive whatever happens to the record.
    CRelationList* pNeeds = list.GetAt(x).GetRelationTo();
    if (pNeeds) {
        pNeeds->AddRef();
        for (INT_PTR k = 0; k < pNeeds->GetSize(); ++k) {
            _Relation e = pNeeds->GetAt(k);
            if (!GetSubRelation(list, e.strId, e.strVersion, pResult, chain)) {
                pNeeds->Release();
                return FALSE;
            }
        }
        pNeeds->Release();
    }
    chain.RemoveAt(chain.GetSize() - 1);
    if (pResult->FindId(xId) < 0) {
        _Relation self;
        self.strId = xId;
        self.strVersion = xVersion;
        pResult->Add(self);
    }
    return TRUE;
}

// Inverts the need lists. These already contain indirect needs, so with A needing B and B needing
// C, the list for C names both A and B. Run before CreateRelationTo, it would see direct needs
// only.
void CVeltranoUpdaterCore::CreateRelationBy(CUpdateInfoArray& list)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const CString xId = list.GetAt(i).GetId();
        CRelationList* pBy = CRelationList::Create();
        for (INT_PTR j = 0; j < list.GetSize(); ++j) {
            const CUpdateInfo& y = list.GetAt(j);
            CRelationList* pTo = y.GetRelationTo();
            if (pTo && pTo->FindId(xId) >= 0 && pBy->FindId(y.GetId()) < 0) {
                _Relation e;
                e.strId = y.GetId();
                e.strVersion = y.GetVersion();
                pBy->Add(e);
            }
        }
        list.ElementAt(i).SetRelationBy(pBy);
        pBy->Release();
    }
}

// Goes through the merged list in order and checks items together with their needs, up to a total
// of 99. A stored choice wins over the default, but an item needed by a checked one is checked
// whatever its own history says.
void CVeltranoUpdaterCore::SetCheckStatus()
{
    int n = 0;
    bool stopped = false;
    for (INT_PTR i = 0; i < m_arrNeedUpdate.GetSize(); ++i) {
        CUpdateInfo& r = m_arrNeedUpdate.ElementAt(i);
        int historyFlag = 0;
        // Done ahead of the skip below, so the history flag is set even for records that are
        // already checked or come after the limit.
        r.m_bInHistory = IsReadCheck(r.GetId(), r.GetVersion(), &historyFlag);
        if (stopped || r.m_bChecked)
            continue;
        BOOL check;
        if (r.m_bInHistory)
            check = historyFlag != 0;
        else if (!r.m_bUpdateItem)
            check = FALSE;
        else if (IsKnownProduct(r.GetId()) || IsVeltranoManual(r.GetId()))
            check = TRUE;
        else
            check = !GetREGSZDataInfo(SoftwareKey(r.GetId()), L"Version").IsEmpty();
        if (!check)
            continue;
        CArray<INT_PTR> needs;
        CRelationList* pTo = r.GetRelationTo();
        for (INT_PTR k = 0; pTo && k < pTo->GetSize(); ++k) {
            INT_PTR found = FindInfoIndex(m_arrNeedUpdate, pTo->GetAt(k).strId);
            if (found >= 0) {
                needs.Add(found);
                if (!m_arrNeedUpdate.GetAt(found).m_bChecked)
                    ++n;
            }
        }
        ++n;
        // An item and its needs are taken together or not at all. With 96 counted, an item with
        // two unchecked needs gives 99 and is accepted; with 98 it gives 101, and no later item is
        // tried, even a smaller one.
        if (n > 99) {
            stopped = true;
            continue;
        }
        r.m_bChecked = TRUE;
        for (INT_PTR k = 0; k < needs.GetSize(); ++k)
            m_arrNeedUpdate.ElementAt(needs.GetAt(k)).m_bChecked = TRUE;
    }
}

BOOL CVeltranoUpdaterCore::CheckaLexoroUninstallPath()
{
    for (const wchar_t* code : kLexoroProductCodes) {
        CString key = CString(UPD_REGKEY_UNINSTALL) + L"\\" + code;
        // The suite's installers are 32-bit programs: their keys are in the 32-bit
        // view; a 64-bit installer writes the native one.
        HKEY hKey = nullptr;
        // The second open is tried only when the first fails, so at most one handle is open and a
        // single close is enough.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_32KEY, &hKey) == ERROR_SUCCESS ||
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_64KEY, &hKey) == ERROR_SUCCESS) {
            RegCloseKey(hKey);
            UpdLogInfo(__LINE__, CString(L"Info :CVeltranoUpdaterApp::CheckaLexoroUninstallPath: exists: ") + code);
            return TRUE;
        }
        UpdLogInfo(__LINE__, CString(L"Info :CVeltranoUpdaterApp::CheckaLexoroUninstallPath: not exist: ") + code);
    }
    return FALSE;
}

// The registry value must name a file that exists. A value left behind after its program was
// deleted therefore counts as not installed.
BOOL CVeltranoUpdaterCore::CheckSpecialSoftInstall(const CString& strValueName, const CString& strSubKey)
{
    CString path = GetREGSZDataInfo(strSubKey, strValueName);
    CString line;
    if (path.IsEmpty()) {
        line.Format(L"Warning:CVeltranoUpdaterApp::CheckSpecialSoftInstall:Reg value doesn't exist.RegFolder:%s Key:%s",
                    strSubKey, strValueName);
        UpdLogWarning(__LINE__, line);
        return FALSE;
    }
    if (!VtUFileExists(path)) {
        line.Format(L"Warning:CVeltranoUpdaterApp::CheckSpecialSoftInstall:Path doesn't exist.Path:%s", path);
        UpdLogWarning(__LINE__, line);
        return FALSE;
    }
    return TRUE;
}
