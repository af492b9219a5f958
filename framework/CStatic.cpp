/*
 * Supplies the runtime class information for the static control's wrapper.
 */
#include "framework/CStatic.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)
