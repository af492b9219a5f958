// The state of one command's user interface (a menu item), handed to the
// ON_UPDATE_COMMAND_UI handlers before the menu opens.
#pragma once
#include <windows.h>

class CCmdTarget;

class CCmdUI {
public:
    UINT m_nID = 0;          // the command
    UINT m_nIndex = 0;       // its position in m_hMenu
    HMENU m_hMenu = nullptr; // the menu being opened

    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL bOn = TRUE);
    // 0 unchecked, 1 checked.
    virtual void SetCheck(int nCheck = 1);
    virtual void SetText(LPCWSTR lpszText);

    // Asks pTarget's command handlers about m_nID; TRUE when one answered.
    BOOL DoUpdate(CCmdTarget* pTarget);
    // Asks pTarget about every command item of hMenu (not about submenus or separators).
    static void UpdateMenu(HMENU hMenu, CCmdTarget* pTarget);
};
