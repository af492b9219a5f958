/*
 * Obtains a COM object in a local server, elevated or plain, and forwards calls to it.
 * CreateElevatedInstaller picks the way by the system version and leaves the object with the
 * application, which owns that reference. The two call wrappers query the real interface from any
 * IUnknown, pass their strings as BSTRs and turn a COM failure into -1.
 */
#include "updater/ElevatedInstaller.h"
#include <objbase.h>
#include <oleauto.h>
#include "updater/VeltranoUpdaterApp.h"

const CLSID CLSID_VeltranoElevatedInstaller = {0x7338F8C4, 0x6B5D, 0x4824, {0x85, 0x11, 0x50, 0x04, 0xDE, 0x64, 0x93, 0x44}};
const IID IID_VeltranoElevatedInstaller = {0xEE718D75, 0x69FD, 0x4F5C, {0x83, 0x79, 0xC8, 0xD1, 0x33, 0x31, 0x18, 0xA0}};

HRESULT CreateElevatedInstallerObject(HWND hOwner, BOOL bPlainLocalServer, IUnknown** ppInstaller)
{
    *ppInstaller = nullptr;
    if (bPlainLocalServer)
        return CoCreateInstance(CLSID_VeltranoElevatedInstaller, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_VeltranoElevatedInstaller, reinterpret_cast<void**>(ppInstaller));
    wchar_t szClsid[64] = {};
    StringFromGUID2(CLSID_VeltranoElevatedInstaller, szClsid, 64);
    // The result has the form "Elevation:Administrator!new:{7338F8C4-...}"; COM reads it as a
    // request to create that class elevated, with user consent where the system requires it.
    CString moniker = CString(L"Elevation:Administrator!new:") + szClsid;
    BIND_OPTS3 bo = {};
    bo.cbStruct = sizeof(bo);
    bo.hwnd = hOwner;
    bo.dwClassContext = CLSCTX_LOCAL_SERVER;
    return CoGetObject(moniker, &bo, IID_VeltranoElevatedInstaller, reinterpret_cast<void**>(ppInstaller));
}

long ElevatedRunProgram(IUnknown* pInstaller, const CString& strProgram, const CString& strArguments,
                        const CString& strFolder)
{
    IElevatedInstaller* p = nullptr;
    if (!pInstaller ||
        FAILED(pInstaller->QueryInterface(IID_VeltranoElevatedInstaller, reinterpret_cast<void**>(&p))))
        return -1;
    // Input BSTRs remain the caller's property, so they are freed below whether or not the call
    // succeeds.
    BSTR program = SysAllocString(strProgram), args = SysAllocString(strArguments), folder = SysAllocString(strFolder);
    long result = -1;
    // A failed call may have changed result, so it is set to -1 again.
    if (FAILED(p->RunProgram(program, args, folder, &result)))
        result = -1;
    SysFreeString(program);
    SysFreeString(args);
    SysFreeString(folder);
    p->Release();
    return result;
}

long ElevatedTestFolderWrite(IUnknown* pInstaller, const CString& strProbePath)
{
    IElevatedInstaller* p = nullptr;
    if (!pInstaller ||
        FAILED(pInstaller->QueryInterface(IID_VeltranoElevatedInstaller, reinterpret_cast<void**>(&p))))
        return -1;
    BSTR probe = SysAllocString(strProbePath);
    long result = -1;
    if (FAILED(p->TestFolderWrite(probe, &result)))
        result = -1;
    SysFreeString(probe);
    p->Release();
    return result;
}

HRESULT CreateElevatedInstaller(HWND hOwner)
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    if (!pApp)
        return E_UNEXPECTED;
    IUnknown* p = nullptr;
    HRESULT hr = CreateElevatedInstallerObject(hOwner, pApp->m_strOSVersion == L"5.1", &p);
    // The old object is released only once a new one exists; a failed or refused attempt leaves it
    // in place. The new reference passes to the application without an extra AddRef.
    if (SUCCEEDED(hr)) {
        if (pApp->m_pElevatedInstaller)
            pApp->m_pElevatedInstaller->Release();
        pApp->m_pElevatedInstaller = p;
    }
    return hr;
}
