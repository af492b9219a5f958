/*
 * Ties window handles to CWnd objects and carries each window message to its handler. AfxWndProc
 * looks the handle up in the shared permanent map and calls WindowProc, which tries OnWndMsg (the
 * control's own object first, then the message map) and falls back to DefWindowProc. Windows enter
 * the map through Attach, or during CreateEx by way of a hook, and leave it at WM_NCDESTROY.
 * Handles without an object get per-thread temporary wrappers, which the idle step frees by
 * dispatch depth.
 */
#include "framework/CWnd.h"
#include "framework/DDX.h"
#include "framework/CCmdUI.h"
#include "framework/CThreadSlot.h"
#include <memory>
#include <mutex>
#include <unordered_map>

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {
// Windows attached to objects, for every thread: workers find windows by
// class and send them messages, and dialogs may run on worker threads.
std::mutex g_mapLock;
std::unordered_map<HWND, CWnd*>& PermanentMap()
{
    // Built on first use, so it is ready even for a call made during static initialization.
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

struct TempWnd : CWnd {
    explicit TempWnd(HWND h) { m_hWnd = h; }
    // The wrapper does not own its window: with m_hWnd null, ~CWnd leaves the window alone.
    ~TempWnd() override { m_hWnd = nullptr; }
};

// A temporary wrapper and the dispatch depth of the shallowest code that asked for it.
struct TempWndEntry {
    std::unique_ptr<TempWnd> pWnd;
    int nDepth = 0;
};
typedef std::unordered_map<HWND, TempWndEntry> TempWndMap;
CThreadSlot<TempWndMap> t_tempWnds;   // not thread_local: see CThreadSlot.h

thread_local int t_nDispatchDepth = 0;
thread_local const MSG* t_pCurrentMsg = nullptr;
thread_local CWnd* t_pWndInit = nullptr;
thread_local HHOOK t_hHookCreate = nullptr;

LRESULT CALLBACK CreateHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_CREATEWND && t_pWndInit) {
        CWnd* pWnd = t_pWndInit;
        // Cleared before subclassing, so that only the first window created is taken; windows made
        // by its creation messages are not attached to the same object.
        t_pWndInit = nullptr;
        pWnd->SubclassWindow(reinterpret_cast<HWND>(wParam));
    }
    return ::CallNextHookEx(t_hHookCreate, nCode, wParam, lParam);
}
}

const MSG* AfxGetCurrentMessage()
{
    return t_pCurrentMsg;
}

CWnd::~CWnd()
{
    if (m_hWnd) {
        // Unsubclassed first, so the messages of the destruction no longer reach an object that is
        // half destroyed.
        HWND hWnd = UnsubclassWindow();
        if (::IsWindow(hWnd)) ::DestroyWindow(hWnd);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    if (!hWnd) return nullptr;
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = PermanentMap().find(hWnd);
    return it == PermanentMap().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd) return nullptr;
    // The permanent object wins, even if a temporary wrapper for the same handle was made before
    // the window was attached.
    if (CWnd* p = FromHandlePermanent(hWnd)) return p;
    TempWndMap& temps = t_tempWnds.Get();
    auto it = temps.find(hWnd);
    if (it == temps.end()) {
        TempWndEntry e;
        e.pWnd.reset(new TempWnd(hWnd));
        e.nDepth = t_nDispatchDepth;
        it = temps.emplace(hWnd, std::move(e)).first;
    } else if (t_nDispatchDepth < it->second.nDepth) {
        // A wrapper made at depth 3 and asked for again at depth 1 drops to 1, so a loop at depth
        // 2 keeps it for the outer caller.
        it->second.nDepth = t_nDispatchDepth;
    }
    return it->second.pWnd.get();
}

int AfxGetDispatchDepth()
{
    return t_nDispatchDepth;
}

void AfxEnterDispatch()
{
    ++t_nDispatchDepth;
}

void AfxLeaveDispatch()
{
    --t_nDispatchDepth;
}

void AfxFreeTempMaps()
{
    int nDepth = t_nDispatchDepth;
    if (TempWndMap* temps = t_tempWnds.Find()) {
        for (auto it = temps->begin(); it != temps->end();) {
            // A modal loop inside a handler at depth 1 frees wrappers of depth 2 and more, made by
            // the messages it dispatched. At depth 0 no handler is running, so all go.
            if (nDepth == 0 || it->second.nDepth > nDepth)
                it = temps->erase(it);
            else
                ++it;
        }
    }
    AfxFreeTempGdiObjects(nDepth);
}

BOOL CWnd::Attach(HWND hWnd)
{
    ASSERT(hWnd && !m_hWnd);
    if (!hWnd || m_hWnd) return FALSE;
    std::lock_guard<std::mutex> lock(g_mapLock);
    auto it = PermanentMap().find(hWnd);
    if (it != PermanentMap().end()) {
        // A window has one object: a second one would bypass the first's
        // procedure and destroy the window the first still holds.
        ASSERT(FALSE);
        return FALSE;
    }
    PermanentMap()[hWnd] = this;
    m_hWnd = hWnd;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd) {
        std::lock_guard<std::mutex> lock(g_mapLock);
        auto it = PermanentMap().find(hWnd);
        // Only an entry that names this object is removed; another object's claim on the handle
        // stays.
        if (it != PermanentMap().end() && it->second == this) PermanentMap().erase(it);
    }
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    // Attaching comes first, so a refusal leaves the window's procedure untouched.
    if (!Attach(hWnd)) return FALSE;
    WNDPROC old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // A window already using AfxWndProc leaves m_pfnSuper as it was; storing it would make
    // DefWindowProc call AfxWndProc again without end.
    if (old != &AfxWndProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    HWND hCtrl = ::GetDlgItem(pParent->m_hWnd, nID);
    return hCtrl ? SubclassWindow(hCtrl) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    // The procedure goes back before Detach, which clears m_hWnd. Without an earlier procedure
    // AfxWndProc stays in place and serves the window with the system default.
    if (m_pfnSuper && m_hWnd) {
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = nullptr;
    }
    return Detach();
}

BOOL CWnd::CreateChild(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, UINT nID)
{
    CREATESTRUCTW cs = {};
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = dwStyle | WS_CHILD;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID));
    if (!PreCreateWindow(cs)) return FALSE;
    // CreateEx takes edges, so the size is added back: x 10 and cx 100 give right 110. Style,
    // class, name and position come from cs as PreCreateWindow left them, but parent and ID from
    // the arguments.
    RECT rc = { cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy };
    return CreateEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, rc, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    ASSERT(!m_hWnd);
    if (m_hWnd) return FALSE;
    // The window is attached as soon as it exists, so that its creation
    // messages already reach this object.
    HHOOK hPrev = t_hHookCreate;
    // The hook covers this thread only. The previous handle is kept because a creation message may
    // itself create a window through CreateEx.
    t_hHookCreate = ::SetWindowsHookExW(WH_CBT, CreateHookProc, nullptr, ::GetCurrentThreadId());
    t_pWndInit = this;
    HWND hWnd = ::CreateWindowExW(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top,
                                  pParentWnd ? pParentWnd->m_hWnd : nullptr,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), ::GetModuleHandleW(nullptr), nullptr);
    // If creation failed before the hook ran, the pointer is still set and would catch the next
    // window created on this thread under such a hook.
    t_pWndInit = nullptr;
    ::UnhookWindowsHookEx(t_hHookCreate);
    t_hHookCreate = hPrev;
    if (!hWnd) {
        if (m_hWnd) UnsubclassWindow();
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd) return FALSE;
    // m_hWnd is not cleared here; AfxWndProc does that when WM_NCDESTROY arrives.
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

namespace {
// The control's object, when it has one, takes the message before its parent.
BOOL SendToChild(CWnd* pParent, HWND hChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    CWnd* pChild = hChild ? CWnd::FromHandlePermanent(hChild) : nullptr;
    // WM_CTLCOLORDLG carries the dialog's own handle, so the parent can turn up as its own child;
    // it then handles the message normally, not as a reflected one.
    return pChild && pChild != pParent && pChild->OnChildNotify(message, wParam, lParam, pResult);
}
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_COMMAND:
        // FALSE sends the command on to DefWindowProc.
        if (!OnCommand(wParam, lParam)) return FALSE;
        *pResult = 0;
        return TRUE;
    case WM_NOTIFY:
        // OnNotify searches the map itself, so the message does not go through the common dispatch
        // below.
        return OnNotify(wParam, lParam, pResult);
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
    case WM_HSCROLL: case WM_VSCROLL:
        // A window's own scroll bar sends a null lParam; SendToChild then returns FALSE and the
        // map gets the message.
        if (SendToChild(this, reinterpret_cast<HWND>(lParam), message, wParam, lParam, pResult)) return TRUE;
        break;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* p = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // For a menu item hwndItem holds a menu handle, not a window, so it must not be looked up.
        if (p && p->CtlType != ODT_MENU && SendToChild(this, p->hwndItem, message, wParam, lParam, pResult))
            return TRUE;
        break;
    }
    case WM_MEASUREITEM: {
        const MEASUREITEMSTRUCT* p = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
        // This structure has no window handle, so the control is found by its ID.
        if (p && p->CtlType != ODT_MENU &&
            SendToChild(this, ::GetDlgItem(m_hWnd, p->CtlID), message, wParam, lParam, pResult))
            return TRUE;
        break;
    }
    case WM_INITMENUPOPUP:
        // The update handlers set the items' states before the menu shows.
        if (!HIWORD(lParam)) CCmdUI::UpdateMenu(reinterpret_cast<HMENU>(wParam), this);
        break;
    default:
        break;
    }
    return DispatchToMap(message, wParam, lParam, pResult);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    HWND hCtrl = reinterpret_cast<HWND>(lParam);
    if (hCtrl) {
        LRESULT result = 0;
        if (SendToChild(this, hCtrl, WM_COMMAND, wParam, lParam, &result)) return TRUE;
    } else if (nCode == 1) {
        nCode = CN_COMMAND;   // an accelerator is a command like a menu item
    }
    return OnCmdMsg(nID, nCode, hCtrl);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pNM = reinterpret_cast<const NMHDR*>(lParam);
    if (!pNM) return FALSE;
    if (SendToChild(this, pNM->hwndFrom, WM_NOTIFY, wParam, lParam, pResult)) return TRUE;
    return DispatchToMap(WM_NOTIFY, wParam, lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_COMMAND: case WM_NOTIFY: case WM_HSCROLL: case WM_VSCROLL: case WM_DRAWITEM: case WM_MEASUREITEM:
        // The offset keeps reflected entries apart from the object's handlers for the same
        // messages from its own children.
        return DispatchToMap(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        // The seven colour messages share one reflected entry, with the kind of control in lParam:
        // WM_CTLCOLORSTATIC (0x138) less WM_CTLCOLORMSGBOX (0x132) gives 6, which is
        // CTLCOLOR_STATIC.
        return DispatchToMap(WM_REFLECT_BASE + WM_CTLCOLOR, wParam, static_cast<LPARAM>(message - WM_CTLCOLORMSGBOX), pResult);
    default:
        return FALSE;
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    const MSG* pMsg = t_pCurrentMsg;
    // Outside a dispatch there is nothing to repeat. Inside one, the message's original parameters
    // are used, so changes a handler makes to its own arguments have no effect here.
    if (!pMsg) return 0;
    return DefWindowProc(pMsg->message, pMsg->wParam, pMsg->lParam);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    // The exchange reports failure through the flag in dx, not through a return value of
    // DoDataExchange.
    return !dx.m_bFailed;
}

void CWnd::DoDataExchange(CDataExchange*)
{
}

void CWnd::GetWindowText(CString& rString) const
{
    int n = ::GetWindowTextLengthW(m_hWnd);
    // One more than the length, for the terminating null.
    wchar_t* p = rString.GetBuffer(n + 1);
    // If the call below fails, the buffer still holds an empty string.
    p[0] = 0;
    ::GetWindowTextW(m_hWnd, p, n + 1);
    rString.ReleaseBuffer();
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd) return ::DefWindowProcW(hWnd, message, wParam, lParam);
    MSG msg = { hWnd, message, wParam, lParam, 0, { 0, 0 } };
    // A handler may send another message to a window of this thread. Saving the pointer here and
    // restoring it afterwards makes Default see the outer message again once the inner one
    // returns.
    const MSG* pPrev = t_pCurrentMsg;
    t_pCurrentMsg = &msg;
    ++t_nDispatchDepth;
    LRESULT result = pWnd->WindowProc(message, wParam, lParam);
    --t_nDispatchDepth;
    t_pCurrentMsg = pPrev;
    // WM_NCDESTROY is the window's last message. The object lets go of the handle before
    // PostNcDestroy, so an override may delete the object; pWnd is not used after that. A handler
    // that has already detached the window skips both calls.
    if (message == WM_NCDESTROY && pWnd->m_hWnd == hWnd) {
        pWnd->UnsubclassWindow();
        pWnd->PostNcDestroy();
    }
    return result;
}
