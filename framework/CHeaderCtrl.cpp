/*
 * Supplies only the runtime class data; the wrappers are inline.
 */
#include "framework/CHeaderCtrl.h"

IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
