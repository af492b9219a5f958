/*
 * Loads, shows and destroys menus, and keeps a per-thread map of wrappers for handles owned
 * elsewhere. Repeated FromHandle calls for one handle on a thread return the same wrapper.
 */
#include "framework/CMenu.h"
#include "framework/CWnd.h"
#include "framework/AfxModule.h"
#include "framework/CThreadSlot.h"
#include <map>
#include <memory>

namespace {
// Detaches before the base destructor runs, which would otherwise destroy a menu the wrapper does
// not own.
struct TempMenu : CMenu { ~TempMenu() { Detach(); } };
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    if (m_hMenu) return FALSE;
    m_hMenu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nIDResource));
    return m_hMenu != nullptr;
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu) return FALSE;
    return ::DestroyMenu(Detach());
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    if (!hMenu) return nullptr;
    // Per thread, kept until the thread ends (not thread_local: see CThreadSlot.h).
    static CThreadSlot<std::map<HMENU, std::unique_ptr<TempMenu>>> s_temps;
    auto& p = s_temps.Get()[hMenu];
    // A handle seen for the first time has just got an empty map entry.
    if (!p) {
        p.reset(new TempMenu);
        p->m_hMenu = hMenu;
    }
    return p.get();
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    (void)lpRect;
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, nullptr);
}
