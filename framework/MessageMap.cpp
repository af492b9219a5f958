/*
 * Finds and runs the handler for a message by walking the tables from the object's own class to
 * its bases. OnCmdMsg packs commands and update questions as WM_COMMAND, so they take the same
 * path through DispatchToMap and Matches.
 */
#include "framework/MessageMap.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The root map has only the end entry and no base, which is where each walk stops.
    static const AFX_MSGMAP_ENTRY entries[] = { { 0, 0, 0, 0, nullptr } };
    static const AFX_MSGMAP map = { nullptr, &entries[0] };
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

namespace {
bool Matches(const AFX_MSGMAP_ENTRY& e, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (e.nMessage != message) return false;
    if (message == WM_COMMAND) {
        UINT id = LOWORD(wParam), code = HIWORD(wParam);
        // Menu items send code 0, accelerators 1: both are commands.
        if (code == 1 && lParam == 0) code = 0;
        // BN_CLICKED is also 0, so a button click matches an ON_COMMAND entry with its id.
        return e.nCode == code && id >= e.nID && id <= e.nLastID;
    }
    if (message == WM_NOTIFY) {
        const NMHDR* pNM = reinterpret_cast<const NMHDR*>(lParam);
        if (!pNM) return false;
        return e.nCode == pNM->code && pNM->idFrom >= e.nID && pNM->idFrom <= e.nLastID;
    }
    // A reflected message is the control's own: only the code selects.
    if (message == WM_REFLECT_BASE + WM_COMMAND)
        return e.nCode == HIWORD(wParam);
    if (message == WM_REFLECT_BASE + WM_NOTIFY) {
        const NMHDR* pNM = reinterpret_cast<const NMHDR*>(lParam);
        return pNM && e.nCode == pNM->code;
    }
    // Other messages are selected by their number alone.
    return true;
}
}

BOOL CCmdTarget::DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e->pfn; ++e) {
            // A handler that returns FALSE does not end the search: later entries and then the
            // base maps are still tried.
            if (Matches(*e, message, wParam, lParam) && e->pfn(this, wParam, lParam, pResult))
                return TRUE;
        }
    }
    return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra)
{
    LRESULT result = 0;
    // An update question travels as the code 0xFFFF, which no control sends.
    WORD wCode = nCode == CN_UPDATE_COMMAND_UI ? 0xFFFF : static_cast<WORD>(nCode);
    // pExtra travels as lParam, where the update thunk reads its CCmdUI*. The handler's result is
    // dropped.
    return DispatchToMap(WM_COMMAND, MAKEWPARAM(nID, wCode), reinterpret_cast<LPARAM>(pExtra), &result);
}
