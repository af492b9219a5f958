/*
 * Creates a rich edit 2.0 window and streams files into it, feeding the control through a callback
 * around ReadFile.
 */
#include "framework/CRichEditCtrl.h"

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

BOOL CRichEditCtrl::LoadLibrary20()
{
    // Kept loaded for the rest of the process: windows of its class may outlive any caller.
    static HMODULE s_hModule = ::LoadLibraryW(L"riched20.dll");
    return s_hModule != nullptr;
}

BOOL CRichEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Loading the library registers the window class, so CreateEx would not find the class without
    // it.
    if (!LoadLibrary20())
        return FALSE;
    return CreateEx(0, RICHEDIT_CLASSW, L"", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

namespace {
DWORD CALLBACK ReadFileCallback(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb)
{
    DWORD nRead = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(dwCookie), pbBuff, static_cast<DWORD>(cb), &nRead, nullptr))
        nRead = 0;
    *pcb = static_cast<LONG>(nRead);
    // Zero means no error; the control stops when *pcb is zero.
    return 0;
}
}  // namespace

long CRichEditCtrl::StreamInFile(int nFormat, HANDLE hFile)
{
    EDITSTREAM es = {};
    es.dwCookie = reinterpret_cast<DWORD_PTR>(hFile);
    es.pfnCallback = ReadFileCallback;
    return StreamIn(nFormat, es);
}
