// The log-level switch "QorNeloLogMode".
#include "tools/logmode/QorNeloLogModeApp.h"

// The framework finds the program through this global object, so it must exist before AfxWinMain
// runs.
CQorNeloLogModeApp theApp;

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
