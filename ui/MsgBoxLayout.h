// Making room for a control added to the system's message box after the box
// laid itself out. The box is sized to fit its own text, icon and buttons
// only, so an added control needs both its true size and free space.
#pragma once
#include "framework/FrameworkWin.h"

namespace msgboxlayout {

// The size of the text in the box's own font, which is the font the added
// control is given (the box's bare device context holds the system font).
CSize MeasureInBoxFont(HWND hBox, const CString& strText);

// What the box shows, in its client coordinates: the union of its push
// buttons, and the union of everything else (message text and icon).
// An empty rectangle when the box has none.
CRect ButtonsRect(HWND hBox);
CRect ContentRect(HWND hBox);

// True when the rectangle lies in the client area and touches no child.
bool IsFree(HWND hBox, const CRect& rc);

// Makes the box larger by dx, dy, keeping its centre where it was.
void GrowBox(HWND hBox, int dx, int dy);

// Moves every push button of the box by dx, dy.
void MoveButtons(HWND hBox, int dx, int dy);

// For a WH_CALLWNDPROC hook: when the message is the box's WM_INITDIALOG,
// puts proc in front of the box's window procedure (once; the previous
// one goes to *pPrevProc). The hook still calls CallNextHookEx itself.
void SubclassAtInitDialog(int nCode, LPARAM lParam, WNDPROC proc, WNDPROC* pPrevProc);

}  // namespace msgboxlayout
