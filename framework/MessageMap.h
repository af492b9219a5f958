// Message maps: compile-time tables of (message, code, control id range,
// handler) walked from the most derived class to its bases.
#pragma once
#include <windows.h>
#include "framework/CObject.h"

class CCmdTarget;
class CCmdUI;

// Codes of OnCmdMsg: a command (menu item, accelerator, button click) or the
// question whether a command is enabled (the CCmdUI* comes as pExtra).
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)
// A message a parent hands back to the control it came from is dispatched to
// the control's own map as WM_REFLECT_BASE + message.
#define WM_REFLECT_BASE 0xBC00
// The colour requests (WM_CTLCOLOREDIT ...) as one reflected message; the
// handler gets which of them as nCtlColor.
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif

// A handler thunk: calls the member function with the message's arguments
// unpacked, stores the message result and says whether the message was handled.
typedef BOOL (*AFX_PMSGHANDLER)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;   // window message
    UINT nCode;      // notification code (WM_COMMAND, WM_NOTIFY)
    UINT nID;        // first control id
    UINT nLastID;    // last control id
    AFX_PMSGHANDLER pfn;  // null ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Root of every object that owns a message map.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // Finds the handler of a message in this object's map or its bases'.
    // Returns TRUE and the handler's result when one handled it.
    BOOL DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // A command nID (nCode CN_COMMAND or a control's notification code; pExtra
    // the control's window or null) or an update question (CN_UPDATE_COMMAND_UI,
    // pExtra the CCmdUI*) for this object's map. TRUE when a handler took it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
};

#define afx_msg

#define DECLARE_MESSAGE_MAP() \
protected: \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass) \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() \
    { \
        using ThisClass [[maybe_unused]] = theClass; \
        using TheBaseClass = baseClass; \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP() \
            { 0, 0, 0, 0, nullptr } }; \
        static const AFX_MSGMAP messageMap = { &TheBaseClass::GetThisMessageMap, &_messageEntries[0] }; \
        return &messageMap; \
    }

#define AFX_THUNK(body) \
    [](CCmdTarget* pT_, WPARAM wParam, LPARAM lParam, LRESULT* pResult) -> BOOL { \
        ThisClass* pThis = static_cast<ThisClass*>(pT_); (void)pThis; (void)wParam; (void)lParam; \
        body }

// Command and control notifications.
#define ON_COMMAND(id, memberFxn) \
    { WM_COMMAND, 0, (UINT)(id), (UINT)(id), AFX_THUNK(pThis->memberFxn(); *pResult = 0; return TRUE;) },
#define ON_BN_CLICKED(id, memberFxn) \
    { WM_COMMAND, BN_CLICKED, (UINT)(id), (UINT)(id), AFX_THUNK(pThis->memberFxn(); *pResult = 0; return TRUE;) },
#define ON_CONTROL(code, id, memberFxn) \
    { WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id), AFX_THUNK(pThis->memberFxn(); *pResult = 0; return TRUE;) },
// void memberFxn(NMHDR*, LRESULT*)
#define ON_NOTIFY(code, id, memberFxn) \
    { WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(id), \
      AFX_THUNK(*pResult = 0; pThis->memberFxn(reinterpret_cast<NMHDR*>(lParam), pResult); return TRUE;) },
// BOOL memberFxn(UINT id, NMHDR*, LRESULT*); FALSE lets the search go on
#define ON_NOTIFY_EX_RANGE(code, idFirst, idLast, memberFxn) \
    { WM_NOTIFY, (UINT)(code), (UINT)(idFirst), (UINT)(idLast), \
      AFX_THUNK(NMHDR* pNM_ = reinterpret_cast<NMHDR*>(lParam); *pResult = 0; \
                return pThis->memberFxn((UINT)pNM_->idFrom, pNM_, pResult);) },
// LRESULT memberFxn(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn) \
    { (UINT)(message), 0, 0, 0, AFX_THUNK(*pResult = pThis->memberFxn(wParam, lParam); return TRUE;) },

// Commands nFirst..nLast to one handler: void memberFxn(UINT nID)
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn) \
    { WM_COMMAND, 0, (UINT)(idFirst), (UINT)(idLast), \
      AFX_THUNK(pThis->memberFxn((UINT)LOWORD(wParam)); *pResult = 0; return TRUE;) },
// Whether command id is enabled, checked or how it reads, asked before its menu
// opens: void memberFxn(CCmdUI* pCmdUI)
#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
    { WM_COMMAND, 0xFFFFu, (UINT)(id), (UINT)(id), \
      AFX_THUNK(pThis->memberFxn(reinterpret_cast<CCmdUI*>(lParam)); *pResult = 0; return TRUE;) },

// Notifications a control handles itself (in its own map); the parent's map
// sees them only when the control's handler is an _EX one that returns FALSE.
// void memberFxn(NMHDR* pNMHDR, LRESULT* pResult)
#define ON_NOTIFY_REFLECT(code, memberFxn) \
    { WM_REFLECT_BASE + WM_NOTIFY, (UINT)(code), 0, 0, \
      AFX_THUNK(*pResult = 0; pThis->memberFxn(reinterpret_cast<NMHDR*>(lParam), pResult); return TRUE;) },
// BOOL memberFxn(NMHDR* pNMHDR, LRESULT* pResult); FALSE lets the parent handle it too
#define ON_NOTIFY_REFLECT_EX(code, memberFxn) \
    { WM_REFLECT_BASE + WM_NOTIFY, (UINT)(code), 0, 0, \
      AFX_THUNK(*pResult = 0; return pThis->memberFxn(reinterpret_cast<NMHDR*>(lParam), pResult);) },
// WM_COMMAND notification code of the control: void memberFxn()
#define ON_CONTROL_REFLECT(code, memberFxn) \
    { WM_REFLECT_BASE + WM_COMMAND, (UINT)(code), 0, 0, AFX_THUNK(pThis->memberFxn(); *pResult = 0; return TRUE;) },
// BOOL memberFxn(); FALSE lets the parent handle it too
#define ON_CONTROL_REFLECT_EX(code, memberFxn) \
    { WM_REFLECT_BASE + WM_COMMAND, (UINT)(code), 0, 0, AFX_THUNK(*pResult = 0; return pThis->memberFxn();) },
// The control's colours: HBRUSH CtlColor(CDC* pDC, UINT nCtlColor) with nCtlColor
// one of CTLCOLOR_EDIT, CTLCOLOR_STATIC ...; a null brush leaves it to the parent.
#define ON_WM_CTLCOLOR_REFLECT() \
    { WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0, \
      AFX_THUNK(HBRUSH hbr_ = pThis->CtlColor(CDC::FromHandle((HDC)wParam), (UINT)lParam); \
                if (!hbr_) return FALSE; *pResult = (LRESULT)hbr_; return TRUE;) },
// Scroll messages of a scroll bar or track bar control: void HScroll(UINT nSBCode, UINT nPos)
#define ON_WM_HSCROLL_REFLECT() \
    { WM_REFLECT_BASE + WM_HSCROLL, 0, 0, 0, \
      AFX_THUNK(pThis->HScroll((UINT)LOWORD(wParam), (UINT)HIWORD(wParam)); *pResult = 0; return TRUE;) },
// void VScroll(UINT nSBCode, UINT nPos)
#define ON_WM_VSCROLL_REFLECT() \
    { WM_REFLECT_BASE + WM_VSCROLL, 0, 0, 0, \
      AFX_THUNK(pThis->VScroll((UINT)LOWORD(wParam), (UINT)HIWORD(wParam)); *pResult = 0; return TRUE;) },
// void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
#define ON_WM_MEASUREITEM_REFLECT() \
    { WM_REFLECT_BASE + WM_MEASUREITEM, 0, 0, 0, \
      AFX_THUNK(pThis->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); *pResult = TRUE; return TRUE;) },

// Window messages.
#define ON_WM_PAINT() \
    { WM_PAINT, 0, 0, 0, AFX_THUNK(pThis->OnPaint(); *pResult = 0; return TRUE;) },
#define ON_WM_TIMER() \
    { WM_TIMER, 0, 0, 0, AFX_THUNK(pThis->OnTimer((UINT_PTR)wParam); *pResult = 0; return TRUE;) },
#define ON_WM_DESTROY() \
    { WM_DESTROY, 0, 0, 0, AFX_THUNK(pThis->OnDestroy(); *pResult = 0; return TRUE;) },
#define ON_WM_CLOSE() \
    { WM_CLOSE, 0, 0, 0, AFX_THUNK(pThis->OnClose(); *pResult = 0; return TRUE;) },
#define ON_WM_SHOWWINDOW() \
    { WM_SHOWWINDOW, 0, 0, 0, AFX_THUNK(pThis->OnShowWindow((BOOL)wParam, (UINT)lParam); *pResult = 0; return TRUE;) },
#define ON_WM_HELPINFO() \
    { WM_HELP, 0, 0, 0, AFX_THUNK(*pResult = pThis->OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam)); return TRUE;) },
#define ON_WM_QUERYENDSESSION() \
    { WM_QUERYENDSESSION, 0, 0, 0, AFX_THUNK(*pResult = pThis->OnQueryEndSession(); return TRUE;) },
#define ON_WM_KILLFOCUS() \
    { WM_KILLFOCUS, 0, 0, 0, AFX_THUNK(pThis->OnKillFocus(CWnd::FromHandle((HWND)wParam)); *pResult = 0; return TRUE;) },
#define ON_WM_MOUSEMOVE() \
    { WM_MOUSEMOVE, 0, 0, 0, AFX_THUNK(pThis->OnMouseMove((UINT)wParam, CPoint((short)LOWORD(lParam), (short)HIWORD(lParam))); *pResult = 0; return TRUE;) },
#define ON_WM_MOUSEHOVER() \
    { WM_MOUSEHOVER, 0, 0, 0, AFX_THUNK(pThis->OnMouseHover((UINT)wParam, CPoint((short)LOWORD(lParam), (short)HIWORD(lParam))); *pResult = 0; return TRUE;) },
#define ON_WM_MOUSELEAVE() \
    { WM_MOUSELEAVE, 0, 0, 0, AFX_THUNK(pThis->OnMouseLeave(); *pResult = 0; return TRUE;) },
#define ON_WM_ERASEBKGND() \
    { WM_ERASEBKGND, 0, 0, 0, AFX_THUNK(*pResult = pThis->OnEraseBkgnd(CDC::FromHandle((HDC)wParam)); return TRUE;) },

// ---- Creation, sizing, colours and activation of windows that lay out their children.
// int OnCreate(LPCREATESTRUCT): -1 makes the creation fail
#define ON_WM_CREATE() \
    { WM_CREATE, 0, 0, 0, AFX_THUNK(*pResult = (LRESULT)pThis->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam)); return TRUE;) },
// void OnSize(UINT nType, int cx, int cy)
#define ON_WM_SIZE() \
    { WM_SIZE, 0, 0, 0, AFX_THUNK(pThis->OnSize((UINT)wParam, (short)LOWORD(lParam), (short)HIWORD(lParam)); *pResult = 0; return TRUE;) },
// void OnSizing(UINT fwSide, LPRECT pRect): the handler may change the rectangle
#define ON_WM_SIZING() \
    { WM_SIZING, 0, 0, 0, AFX_THUNK(pThis->OnSizing((UINT)wParam, reinterpret_cast<LPRECT>(lParam)); *pResult = TRUE; return TRUE;) },
// HCURSOR OnQueryDragIcon()
#define ON_WM_QUERYDRAGICON() \
    { WM_QUERYDRAGICON, 0, 0, 0, AFX_THUNK(*pResult = (LRESULT)pThis->OnQueryDragIcon(); return TRUE;) },
// void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
#define ON_WM_ACTIVATE() \
    { WM_ACTIVATE, 0, 0, 0, AFX_THUNK(pThis->OnActivate((UINT)LOWORD(wParam), CWnd::FromHandle((HWND)lParam), (BOOL)HIWORD(wParam)); *pResult = 0; return TRUE;) },
// HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor), for every kind
// (CTLCOLOR_MSGBOX ... CTLCOLOR_STATIC, the offset of the message from WM_CTLCOLORMSGBOX)
#define AFX_CTLCOLOR_ENTRY(msg) \
    { (UINT)(msg), 0, 0, 0, AFX_THUNK(*pResult = (LRESULT)pThis->OnCtlColor(CDC::FromHandle((HDC)wParam), \
        CWnd::FromHandle((HWND)lParam), (UINT)((msg) - WM_CTLCOLORMSGBOX)); return TRUE;) },
#define ON_WM_CTLCOLOR() \
    AFX_CTLCOLOR_ENTRY(WM_CTLCOLORMSGBOX) AFX_CTLCOLOR_ENTRY(WM_CTLCOLOREDIT) AFX_CTLCOLOR_ENTRY(WM_CTLCOLORLISTBOX) \
    AFX_CTLCOLOR_ENTRY(WM_CTLCOLORBTN) AFX_CTLCOLOR_ENTRY(WM_CTLCOLORDLG) AFX_CTLCOLOR_ENTRY(WM_CTLCOLORSCROLLBAR) \
    AFX_CTLCOLOR_ENTRY(WM_CTLCOLORSTATIC)

// ---- Entries of the list, edit and view windows -------------------------------
// Mouse: void memberFxn(UINT nFlags, CPoint point) in client coordinates.
#define AFX_MOUSE_ENTRY(msg, memberFxn) \
    { (msg), 0, 0, 0, AFX_THUNK(pThis->memberFxn((UINT)wParam, CPoint((short)LOWORD(lParam), (short)HIWORD(lParam))); *pResult = 0; return TRUE;) },
#ifndef ON_WM_LBUTTONDOWN
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#endif
#ifndef ON_WM_LBUTTONUP
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#endif
#ifndef ON_WM_LBUTTONDBLCLK
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#endif
#ifndef ON_WM_RBUTTONDOWN
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#endif
#ifndef ON_WM_RBUTTONUP
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#endif
// Keys: void memberFxn(UINT nChar, UINT nRepCnt, UINT nFlags).
#ifndef ON_WM_KEYDOWN
#define ON_WM_KEYDOWN() \
    { WM_KEYDOWN, 0, 0, 0, AFX_THUNK(pThis->OnKeyDown((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); *pResult = 0; return TRUE;) },
#endif
#ifndef ON_WM_KEYUP
#define ON_WM_KEYUP() \
    { WM_KEYUP, 0, 0, 0, AFX_THUNK(pThis->OnKeyUp((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); *pResult = 0; return TRUE;) },
#endif
#ifndef ON_WM_CHAR
#define ON_WM_CHAR() \
    { WM_CHAR, 0, 0, 0, AFX_THUNK(pThis->OnChar((UINT)wParam, LOWORD(lParam), HIWORD(lParam)); *pResult = 0; return TRUE;) },
#endif
// void OnSysCommand(UINT nID, LPARAM lParam)
#ifndef ON_WM_SYSCOMMAND
#define ON_WM_SYSCOMMAND() \
    { WM_SYSCOMMAND, 0, 0, 0, AFX_THUNK(pThis->OnSysCommand((UINT)wParam, lParam); *pResult = 0; return TRUE;) },
#endif
// void OnContextMenu(CWnd* pWnd, CPoint pos) in screen coordinates
#ifndef ON_WM_CONTEXTMENU
#define ON_WM_CONTEXTMENU() \
    { WM_CONTEXTMENU, 0, 0, 0, AFX_THUNK(pThis->OnContextMenu(CWnd::FromHandle((HWND)wParam), CPoint((short)LOWORD(lParam), (short)HIWORD(lParam))); *pResult = 0; return TRUE;) },
#endif
// void OnSetFocus(CWnd* pOldWnd)
#ifndef ON_WM_SETFOCUS
#define ON_WM_SETFOCUS() \
    { WM_SETFOCUS, 0, 0, 0, AFX_THUNK(pThis->OnSetFocus(CWnd::FromHandle((HWND)wParam)); *pResult = 0; return TRUE;) },
#endif
// int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message)
#ifndef ON_WM_MOUSEACTIVATE
#define ON_WM_MOUSEACTIVATE() \
    { WM_MOUSEACTIVATE, 0, 0, 0, AFX_THUNK(*pResult = pThis->OnMouseActivate(CWnd::FromHandle((HWND)wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;) },
#endif

// ---- edit and combo box notifications of a dialog's controls
#ifndef ON_EN_CHANGE
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#endif
#ifndef ON_EN_SETFOCUS
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#endif
#ifndef ON_EN_KILLFOCUS
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#endif
#ifndef ON_CBN_SELCHANGE
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#endif
