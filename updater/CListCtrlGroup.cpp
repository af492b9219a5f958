/*
 * Shows a list view's rows in two groups and reports the state of those groups. InitGroup needs
 * the rows already inserted: it rebuilds both groups from two counts, assigns the rows by position
 * and keeps the ids and counts. InsertGroup, IsGroupStateSet and SetGroupCollapsed act on one
 * group id and refuse negative ids, so they do nothing while no groups are shown. GetGroupView
 * asks the control for the current state each time, so groups collapsed by the user are reported
 * correctly.
 */
#include "updater/CListCtrlGroup.h"
#include "common/VtUCommon.h"
#include "updater/resource.h"

BOOL UpdaterIsVistaOrLater()
{
    OSVERSIONINFOW vi = {sizeof(vi)};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&vi))
        return FALSE;
#pragma GCC diagnostic pop
    return vi.dwMajorVersion >= 6;
}

namespace
{
void LoadGroupHeader(UINT nId, wchar_t (&format)[260])
{
    // The program's own string table is the fallback when the updater string set yields no text.
    if (VtULoadString(VTU_STRINGS_UPDATER, format, 260, nId) <= 0)
        LoadStringW(GetModuleHandleW(nullptr), nId, format, 260);
}
}  // namespace

BOOL CListCtrlGroup::InitGroup(BOOL bCollapseNew, int nUpdates, int nNewSoftware, BOOL bWindowsXP)
{
    // Redrawing stays off during the rebuild; both return paths must switch it on again.
    SendMessage(WM_SETREDRAW, FALSE);
    RemoveAllGroups();
    EnableGroupView(GetItemCount() > 0);
    m_nUpdates = nUpdates;
    m_nNewSoftware = nNewSoftware;
    // The control is asked again, because the request to enable groups may have had no effect.
    if (!IsGroupViewEnabled())
    {
        m_nUpdateGroupId = m_nNewGroupId = -1;
        SendMessage(WM_SETREDRAW, TRUE);
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return FALSE;
    }
    UpdaterGroupIds ids = UpdaterComputeGroupIds(nUpdates, nNewSoftware);
    m_nUpdateGroupId = ids.nUpdate;
    m_nNewGroupId = ids.nNew;
    UINT nState = UpdaterIsVistaOrLater() ? LVGS_COLLAPSIBLE : LVGS_NORMAL;

    wchar_t format[260] = {};
    CString header;
    LoadGroupHeader(IDS_GROUP_UPDATE, format);
    // The loaded text is used as a format string with one int argument, so a translation must keep
    // that placeholder.
    header.Format(format, nUpdates);
    InsertGroup(m_nUpdateGroupId, header, nState);
    LoadGroupHeader(IDS_GROUP_NEW, format);
    header.Format(format, nNewSoftware);
    InsertGroup(m_nNewGroupId, header, nState);

    // With 2 updates and 3 new items, rows 0-1 join the first group and rows 2-4 the second; the
    // GetItemCount test stops early if fewer rows exist.
    for (int i = 0; i < nUpdates && i < GetItemCount(); ++i)
        SetItemGroupId(i, m_nUpdateGroupId);
    for (int i = nUpdates; i < nUpdates + nNewSoftware && i < GetItemCount(); ++i)
        SetItemGroupId(i, m_nNewGroupId);

    if (!bWindowsXP && bCollapseNew)
    {
        SetGroupCollapsed(m_nUpdateGroupId, FALSE);
        SetGroupCollapsed(m_nNewGroupId, TRUE);
    }
    SendMessage(WM_SETREDRAW, TRUE);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return TRUE;
}

BOOL CListCtrlGroup::InsertGroup(int nGroupId, LPCWSTR pszHeader, UINT nState)
{
    if (nGroupId < 0)
        return FALSE;
    LVGROUP group = {};
    group.cbSize = sizeof(group);
    group.mask = LVGF_HEADER | LVGF_STATE | LVGF_GROUPID | LVGF_ALIGN;
    group.pszHeader = const_cast<LPWSTR>(pszHeader);
    group.state = nState;
    group.stateMask = nState;
    group.iGroupId = nGroupId;
    group.uAlign = LVGA_HEADER_LEFT;
    return CListCtrl::InsertGroup(nGroupId, &group) >= 0;
}

BOOL CListCtrlGroup::IsGroupStateSet(int nGroupId, UINT nStateBits) const
{
    if (nGroupId < 0)
        return FALSE;
    LVGROUP group = {};
    group.cbSize = sizeof(group);
    group.mask = LVGF_STATE;
    group.stateMask = nStateBits;
    if (GetGroupInfo(nGroupId, &group) < 0)
        return FALSE;
    // Every requested bit must be set; a partial match gives FALSE.
    return (group.state & nStateBits) == nStateBits;
}

BOOL CListCtrlGroup::SetGroupCollapsed(int nGroupId, BOOL bCollapsed)
{
    if (nGroupId < 0 || !IsGroupViewEnabled() || !UpdaterIsVistaOrLater())
        return FALSE;
    LVGROUP group = {};
    group.cbSize = sizeof(group);
    group.mask = LVGF_STATE;
    group.stateMask = LVGS_COLLAPSED | LVGS_COLLAPSIBLE;
    // The mask covers both bits, so the collapsible bit is read back and written again; otherwise
    // this call would clear it.
    group.state = (bCollapsed ? LVGS_COLLAPSED : 0) | (IsGroupStateSet(nGroupId, LVGS_COLLAPSIBLE) ? LVGS_COLLAPSIBLE : 0);
    return SetGroupInfo(nGroupId, &group) >= 0;
}

UpdaterGroupView CListCtrlGroup::GetGroupView() const
{
    UpdaterGroupView v = {};
    v.nUpdates = m_nUpdates;
    v.nNewSoftware = m_nNewSoftware;
    v.bUpdateCollapsed = IsGroupStateSet(m_nUpdateGroupId, LVGS_COLLAPSED);
    v.bNewCollapsed = IsGroupStateSet(m_nNewGroupId, LVGS_COLLAPSED);
    v.bUpdateHeaderFocused = IsGroupStateSet(m_nUpdateGroupId, LVGS_FOCUSED);
    v.bNewHeaderFocused = IsGroupStateSet(m_nNewGroupId, LVGS_FOCUSED);
    return v;
}
