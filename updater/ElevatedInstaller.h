// Creation of the elevated installer object and the calls the updater makes on it.
#pragma once
#include <windows.h>
#include "framework/CString.h"
#include <oaidl.h>

// The interface of ElevatedInstaller.idl (the IDL is its definition; mingw-w64 here
// has no IDL imports to compile it, so this declaration follows it by hand).
struct IElevatedInstaller : public IDispatch
{
    virtual HRESULT STDMETHODCALLTYPE RunInstaller(BSTR bstrProgram, BSTR bstrArguments, int bWait,
                                                   long* plResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE RunProgram(BSTR bstrProgram, BSTR bstrArguments, BSTR bstrFolder,
                                                 long* plResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE TestFolderWrite(BSTR bstrProbePath, long* plResult) = 0;
};

// {7338F8C4-6B5D-4824-8511-5004DE649344} and {EE718D75-69FD-4F5C-8379-C8D1333118A0}
extern const CLSID CLSID_VeltranoElevatedInstaller;
extern const IID IID_VeltranoElevatedInstaller;

// As a plain local server when bPlainLocalServer (Windows XP), otherwise through the
// elevation moniker with hOwner as the consent prompt's owner.
HRESULT CreateElevatedInstallerObject(HWND hOwner, BOOL bPlainLocalServer, IUnknown** ppInstaller);
// RunProgram on the object; the program's result, or -1 when the call failed.
long ElevatedRunProgram(IUnknown* pInstaller, const CString& strProgram, const CString& strArguments,
                        const CString& strFolder);
// TestFolderWrite on the object: 0 when the probe file could be written, else its
// result (-1 when there is no object or the call failed).
long ElevatedTestFolderWrite(IUnknown* pInstaller, const CString& strProbePath);
