// Test aid: installs the program's crash filter and crashes, so that a test
// can look at the dump it leaves in this program's folder.
#include <windows.h>
#include "app/QorNeloApp.h"
#include "common/CmnSeams.h"

int wmain()
{
    CmnSeamMsgBoxTestMode(TRUE);
    SetUnhandledExceptionFilter(MyExptFilter);
    RaiseException(0xE0000001, 0, 0, nullptr);
    return 0;
}
