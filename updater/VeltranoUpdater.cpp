// The online updater's program: the application object and the entry point.
#include "updater/VeltranoUpdaterApp.h"

CVeltranoUpdaterApp theApp;

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
