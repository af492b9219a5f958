// Static control: text, icon and bitmap pictures.
#pragma once
#include <windows.h>
#include "framework/CWnd.h"

// Passes icon handles to and from the static control's window.
class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    // Returns the icon shown before, null if none.
    HICON SetIcon(HICON hIcon) { return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0)); }
    HICON GetIcon() const { return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, STM_GETICON, 0, 0)); }
};
