// The elevated installer for the tests: a COM local server of the installer class
// that records each call, runs the program it is given (or answers with the result
// set for it) and probes folders without destroying anything.
//
// It also serves the class that stands for the elevation moniker. Wine reads the
// moniker's "Elevation:" as a ProgID and asks that class's object, in the bind
// options' class context (a local server here), to parse the rest of the name:
// "Administrator!new:{CLSID}" becomes a moniker of a new object of that class, or
// the creation result the test set (0x800704C7: the consent refused).
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <string>
#include "StandInConfig.h"
#include "updater/ElevatedInstaller.h"

#ifdef STANDIN_DEFINE_IDS
// Two class objects lead to one recording object: Parser turns a moniker name into a creation
// request, Factory answers it with a new StandIn, and StandIn carries out the calls. Each StandIn
// method works out a result, from the registry settings or by doing the work, appends one line to
// the record and hands the result back through its out parameter with S_OK. The objects share
// g_nObjects, and the last one to go signals g_hDone, which a server process waits on. Class
// objects must be registered before a client creates anything, and they are static because COM
// keeps pointers to them.
const CLSID CLSID_VeltranoElevatedInstaller = {0x7338F8C4, 0x6B5D, 0x4824, {0x85, 0x11, 0x50, 0x04, 0xDE, 0x64, 0x93, 0x44}};
const IID IID_VeltranoElevatedInstaller = {0xEE718D75, 0x69FD, 0x4F5C, {0x83, 0x79, 0xC8, 0xD1, 0x33, 0x31, 0x18, 0xA0}};
#endif

namespace standin {

// Signalled when the last StandIn is destroyed. A process that only calls RegisterClassObjects
// leaves it null; SetEvent then just fails and nothing ends.
inline HANDLE g_hDone = nullptr;
// Counts live StandIn objects only. The class objects are not counted, so they do not keep a
// server running.
inline volatile LONG g_nObjects = 0;

// Accepts both slash kinds; a name without a folder comes back unchanged, and a path ending in a
// separator gives an empty name.
inline std::wstring FileName(const std::wstring& path)
{
    size_t n = path.find_last_of(L"\\/");
    return n == std::wstring::npos ? path : path.substr(n + 1);
}

// The installer file a command line runs: the program, or the quoted path after /i or /p of msiexec.
inline std::wstring InstallerOf(const std::wstring& program, const std::wstring& args)
{
    std::wstring name = FileName(program);
    if (_wcsicmp(name.c_str(), L"msiexec.exe") != 0)
        return program;
    // The first quoted text is taken, whichever switch stands before it. For /i "C:\t\a.msi" /qn
    // the quotes are at 3 and 14, so 10 characters from position 4 are returned. A missing opening
    // or closing quote gives an empty string, which RunInstaller records as "-".
    size_t q = args.find(L'"');
    size_t e = q == std::wstring::npos ? q : args.find(L'"', q + 1);
    return e == std::wstring::npos ? std::wstring() : args.substr(q + 1, e - q - 1);
}

// "1" when the file could be opened for writing or renamed while the call runs.
inline const wchar_t* Writable(const std::wstring& path)
{
    // The probe shares everything and opens only an existing file, so it fails when access is
    // denied, when the file is missing or when another open handle does not share writing.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return L"1";
    }
    // A handle may refuse writers and still allow a rename, so that is tried as well. The file
    // gets its name back at once, because the installer is started from the same path afterwards.
    std::wstring moved = path + L".moved";
    if (MoveFileW(path.c_str(), moved.c_str())) {
        MoveFileW(moved.c_str(), path.c_str());
        return L"1";
    }
    return L"0";
}

// Returns the exit code, or the Win32 error when the process cannot be started; the caller cannot
// tell the two apart. Without bWait a started process gives 0.
inline long RunAndWait(const std::wstring& program, const std::wstring& args, const wchar_t* folder, BOOL bWait)
{
    // Nothing is put between the closing quote and args, so args must bring its own leading space.
    // The string is a local copy because CreateProcessW may write into its command line buffer.
    std::wstring cmd = L"\"" + program + L"\"" + args;
    STARTUPINFOW si = {sizeof(si)};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(program.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder && *folder ? folder : nullptr, &si, &pi))
        return static_cast<long>(GetLastError());
    DWORD code = 0;
    if (bWait) {
        // After two minutes the wait gives up without ending the process; the exit code read then
        // is STILL_ACTIVE (259).
        WaitForSingleObject(pi.hProcess, 120000);
        GetExitCodeProcess(pi.hProcess, &code);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<long>(code);
}

// The reference count starts at 1 for the creator, and the object deletes itself at 0. Only calls
// through the interface's own table work: the name lookup and Invoke of IDispatch answer
// E_NOTIMPL.
class StandIn : public IElevatedInstaller
{
public:
    StandIn() { InterlockedIncrement(&g_nObjects); }
    virtual ~StandIn()
    {
        if (InterlockedDecrement(&g_nObjects) == 0)
            SetEvent(g_hDone);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_VeltranoElevatedInstaller) {
            *ppv = static_cast<IElevatedInstaller*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local, since m_refs no longer exists once the object is
        // deleted.
        LONG n = InterlockedDecrement(&m_refs);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* p) override { *p = 0; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE RunInstaller(BSTR bstrProgram, BSTR bstrArguments, int bWait, long* plResult) override
    {
        std::wstring program = bstrProgram ? bstrProgram : L"", args = bstrArguments ? bstrArguments : L"";
        std::wstring installer = InstallerOf(program, args);
        // Probed before the program starts, because a running executable would itself refuse to be
        // opened for writing.
        const wchar_t* writable = installer.empty() ? L"-" : Writable(installer);
        DWORD set = 0;
        // A value named after the installer file replaces the run entirely. Values above
        // 0x7FFFFFFF, such as an HRESULT, become negative in the result and in the record.
        long result = StandInReadDword(FileName(installer).c_str(), &set) ? static_cast<long>(set)
                                                                           : RunAndWait(program, args, nullptr, bWait);
        // For example RunInstaller|C:\t\setup.exe| /s|1|0|0: program, arguments, wait flag,
        // writable answer, result.
        std::wstring line = L"RunInstaller|" + program + L"|" + args + L"|" + std::to_wstring(bWait) + L"|" +
                            writable + L"|" + std::to_wstring(result);
        StandInAppendRecord(line.c_str());
        *plResult = result;
        return S_OK;
    }
    // Reads no preset result: the program really runs and is waited for. The folder is used as its
    // working directory but does not appear in the record.
    HRESULT STDMETHODCALLTYPE RunProgram(BSTR bstrProgram, BSTR bstrArguments, BSTR bstrFolder, long* plResult) override
    {
        std::wstring program = bstrProgram ? bstrProgram : L"", args = bstrArguments ? bstrArguments : L"";
        long result = RunAndWait(program, args, bstrFolder, TRUE);
        StandInAppendRecord((L"RunProgram|" + program + L"|" + args + L"|" + std::to_wstring(result)).c_str());
        *plResult = result;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TestFolderWrite(BSTR bstrProbePath, long* plResult) override
    {
        std::wstring probe = bstrProbePath ? bstrProbePath : L"";
        DWORD set = 0;
        long result = 0;
        // With a preset result the disk is not touched.
        if (StandInReadDword(L"TestFolderWrite", &set)) {
            result = static_cast<long>(set);
        } else {
            // Never over an existing file: the next free name "vtu", "vtu1", ...
            std::wstring path = probe;
            HANDLE h = INVALID_HANDLE_VALUE;
            for (int n = 0; n < 100; ++n) {
                path = n == 0 ? probe : probe + std::to_wstring(n);
                h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
                // Only a name that is already taken leads to the next try. If vtu and vtu1 exist,
                // vtu2 is created; an access error ends the loop at the first name.
                if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
                    break;
            }
            if (h == INVALID_HANDLE_VALUE) {
                // Still the error of the last CreateFileW, as no other system call comes between;
                // keep it that way.
                result = static_cast<long>(GetLastError());
            } else {
                CloseHandle(h);
                DeleteFileW(path.c_str());
            }
        }
        // Records the path that was asked for, even when a numbered name was used.
        StandInAppendRecord((L"TestFolderWrite|" + probe + L"|" + std::to_wstring(result)).c_str());
        *plResult = result;
        return S_OK;
    }

private:
    volatile LONG m_refs = 1;
};

// Lives in static storage, so AddRef and Release return fixed numbers and nothing is ever deleted
// through them.
class Factory : public IClassFactory
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override
    {
        if (pOuter)
            return CLASS_E_NOAGGREGATION;
        StandIn* p = new StandIn;
        HRESULT hr = p->QueryInterface(riid, ppv);
        // Drops the creator's reference. If QueryInterface succeeded the client's reference
        // remains; if it failed, the object is destroyed here.
        p->Release();
        StandInAppendRecord(L"Create");
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Static like Factory, with the same fixed reference counts; it keeps no state between calls.
class Parser : public IParseDisplayName
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IParseDisplayName) {
            *ppv = static_cast<IParseDisplayName*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx*, LPOLESTR pszName, ULONG* pchEaten, IMoniker** ppmk) override
    {
        *ppmk = nullptr;
        std::wstring name = pszName ? pszName : L"";
        const std::wstring marker = L"Administrator!new:";
        // In "Elevation:Administrator!new:{...}" the marker is found at 10 and is 18 characters
        // long, so the class text starts at 28. Text before the marker is ignored.
        size_t at = name.find(marker);
        if (at == std::wstring::npos)
            return MK_E_SYNTAX;
        CLSID clsid = {};
        if (FAILED(CLSIDFromString(name.substr(at + marker.size()).c_str(), &clsid)))
            return MK_E_SYNTAX;
        DWORD set = 0;
        // A stored 0 counts as no setting, so creation goes ahead. Otherwise the value itself is
        // returned as the HRESULT and no object is made.
        if (StandInReadDword(L"Create", &set) && set != 0) {
            StandInAppendRecord(L"CreateRefused");
            return static_cast<HRESULT>(set);
        }
        IUnknown* pUnk = nullptr;
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&pUnk));
        if (FAILED(hr))
            return hr;
        hr = CreatePointerMoniker(pUnk, ppmk);
        // The pointer moniker holds its own reference, so this one is given up whether or not the
        // moniker was made.
        pUnk->Release();
        // Reports the whole name as parsed, so the caller has nothing left to hand to another
        // parser.
        if (SUCCEEDED(hr) && pchEaten)
            *pchEaten = static_cast<ULONG>(name.size());
        return hr;
    }
};

// Registers both class objects in this process (the tests' own server).
inline bool RegisterClassObjects()
{
    // Static because COM uses both objects after this function has returned. The cookies are
    // dropped, so the registrations stay until COM shuts down in this process.
    static Factory factory;
    static Parser parser;
    DWORD cookie = 0, cookieShim = 0;
    return SUCCEEDED(CoRegisterClassObject(CLSID_VeltranoElevatedInstaller, &factory, CLSCTX_LOCAL_SERVER,
                                           REGCLS_MULTIPLEUSE, &cookie)) &&
           SUCCEEDED(CoRegisterClassObject(CLSID_ElevationMonikerShim, &parser, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                           &cookieShim));
}

}  // namespace standin

