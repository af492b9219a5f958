// A menu owned by the wrapper (destroyed with it) unless detached; submenus
// handed out by GetSubMenu belong to their menu.
#pragma once
#include <windows.h>

class CWnd;

class CMenu {
public:
    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu() { DestroyMenu(); }

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }

    BOOL LoadMenu(UINT nIDResource);
    BOOL Attach(HMENU hMenu) { if (m_hMenu || !hMenu) return FALSE; m_hMenu = hMenu; return TRUE; }
    HMENU Detach() { HMENU h = m_hMenu; m_hMenu = nullptr; return h; }
    BOOL DestroyMenu();
    // A wrapper that does not own the handle, valid on this thread.
    static CMenu* FromHandle(HMENU hMenu);
    // The popup at nPos (a wrapper that does not own it), or null.
    CMenu* GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }
    UINT EnableMenuItem(UINT nIDItem, UINT nEnable) { return ::EnableMenuItem(m_hMenu, nIDItem, nEnable); }
    DWORD CheckMenuItem(UINT nIDItem, UINT nCheck) { return ::CheckMenuItem(m_hMenu, nIDItem, nCheck); }
    UINT GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    UINT GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
    // Shows the popup at (x, y) in screen coordinates; the owner receives the command.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
};
