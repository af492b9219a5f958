/*
 * Keeps two module handles with fallbacks: an unset resource handle yields the instance handle,
 * and an unset instance handle yields the base address of the containing image.
 */
#include "framework/AfxModule.h"

// Linker-provided start of the image this code is linked into.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {
HINSTANCE g_hInstance = nullptr;
HINSTANCE g_hResource = nullptr;
}

HINSTANCE AfxGetInstanceHandle()
{
    return g_hInstance ? g_hInstance : reinterpret_cast<HINSTANCE>(&__ImageBase);
}

void AfxSetInstanceHandle(HINSTANCE hInstance)
{
    g_hInstance = hInstance;
}

HINSTANCE AfxGetResourceHandle()
{
    return g_hResource ? g_hResource : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE hResource)
{
    g_hResource = hResource;
}
