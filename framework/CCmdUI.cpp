/*
 * Refreshes the command items of a menu. UpdateMenu fills a temporary CCmdUI for an item and sends
 * it through the target's OnCmdMsg; a handler there calls back into Enable, SetCheck or SetText,
 * which change that one item by its position.
 */
#include "framework/CCmdUI.h"
#include "framework/MessageMap.h"

void CCmdUI::Enable(BOOL bOn)
{
    if (m_hMenu)
        ::EnableMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
}

void CCmdUI::SetCheck(int nCheck)
{
    if (m_hMenu)
        ::CheckMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
}

void CCmdUI::SetText(LPCWSTR lpszText)
{
    if (!m_hMenu || !lpszText) return;
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_STRING;
    mii.dwTypeData = const_cast<LPWSTR>(lpszText);
    ::SetMenuItemInfoW(m_hMenu, m_nIndex, TRUE, &mii);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget)
{
    // UpdateMenu ignores this result, so an item that no handler answers keeps its present state.
    return pTarget && pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
}

void CCmdUI::UpdateMenu(HMENU hMenu, CCmdTarget* pTarget)
{
    // An invalid menu gives -1, and the loop then doesn't run.
    int n = ::GetMenuItemCount(hMenu);
    for (int i = 0; i < n; ++i) {
        if (::GetSubMenu(hMenu, i)) continue;
        UINT nID = ::GetMenuItemID(hMenu, i);
        if (nID == 0 || nID == static_cast<UINT>(-1)) continue;   // separator
        CCmdUI ui;
        ui.m_nID = nID;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_hMenu = hMenu;
        ui.DoUpdate(pTarget);
    }
}
