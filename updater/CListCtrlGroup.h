// The main window's item list: a report list with check boxes and, where the list
// view can show them, a group of updates and a group of new software.
#pragma once
#include "framework/FrameworkWin.h"
#include "updater/InstallRules.h"

class CListCtrlGroup : public CListCtrl
{
public:
    // Builds the groups for u updates and n new-software items (rows 0..u-1, then u..u+n-1);
    // bCollapseNew starts the new-software group collapsed. FALSE when the list view
    // shows no groups (no rows, or Windows XP).
    BOOL InitGroup(BOOL bCollapseNew, int nUpdates, int nNewSoftware, BOOL bWindowsXP);
    // Inserts a group at the index equal to its id; id -1 inserts nothing.
    BOOL InsertGroup(int nGroupId, LPCWSTR pszHeader, UINT nState);
    // TRUE when the group exists and has all of nStateBits.
    BOOL IsGroupStateSet(int nGroupId, UINT nStateBits) const;
    BOOL SetGroupCollapsed(int nGroupId, BOOL bCollapsed);
    // What the list shows of its groups, for the keyboard and check-mark rules.
    UpdaterGroupView GetGroupView() const;

    int m_nUpdateGroupId = -1;
    int m_nNewGroupId = -1;
    int m_nUpdates = 0;
    int m_nNewSoftware = 0;
};

// TRUE on Windows 6.0 and later (collapsible groups).
BOOL UpdaterIsVistaOrLater();
