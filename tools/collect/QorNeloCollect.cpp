// The support-information collector "QorNeloCollect".
#include "tools/collect/QorNeloCollectApp.h"

// MFC finds this one global through AfxGetApp, so it must exist before wWinMain runs.
CQorNeloCollectApp theApp;

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
