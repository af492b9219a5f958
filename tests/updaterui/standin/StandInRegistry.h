// The tests' side of the elevated installer stand-in: its registration in the
// run's prefix (local server, type library, the ProgID "Elevation" of its moniker class), its
// settings and its record.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <string>
#include <vector>
#include "StandInConfig.h"

namespace standin {

// The folder of the stand-in's files (STANDIN_DIR, with backslashes).
inline std::wstring Folder()
{
    wchar_t dir[MAX_PATH] = {};
    GetEnvironmentVariableW(L"STANDIN_DIR", dir, MAX_PATH);
    std::wstring s = dir;
    for (auto& c : s)
        if (c == L'/')
            c = L'\\';
    return s;
}

inline void SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

inline void SetResult(const wchar_t* name, DWORD value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, STANDIN_KEY, name, REG_DWORD, &value, sizeof(value));
}

inline void ClearResult(const wchar_t* name)
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, STANDIN_KEY, name);
}

// Registers everything and starts an empty record in strRecord; FALSE when the type library fails.
inline bool Register(const std::wstring& strRecord)
{
    const std::wstring dir = Folder();
    const std::wstring clsid = L"{7338F8C4-6B5D-4824-8511-5004DE649344}";
    const std::wstring shim = L"{5E0C7A8B-2D4F-4F1E-9B6A-7C3D2E1F0A91}";
    SetText(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid, nullptr, L"Elevated installer stand-in");
    SetText(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\LocalServer32", nullptr, dir + L"\\ElevatedInstallerStandIn.exe");
    SetText(HKEY_CLASSES_ROOT, L"Elevation", nullptr, L"Elevation moniker shim");
    SetText(HKEY_CLASSES_ROOT, L"Elevation\\CLSID", nullptr, shim);
    SetText(HKEY_CLASSES_ROOT, L"CLSID\\" + shim + L"\\LocalServer32", nullptr, dir + L"\\ElevatedInstallerStandIn.exe");
    SetText(HKEY_CLASSES_ROOT, L"CLSID\\" + shim + L"\\ProgID", nullptr, L"Elevation");
    ITypeLib* pLib = nullptr;
    HRESULT hr = LoadTypeLibEx((dir + L"\\ElevatedInstaller.tlb").c_str(), REGKIND_REGISTER, &pLib);
    if (pLib)
        pLib->Release();
    // Calls through the interface's own table, marshalled from the type library.
    const std::wstring iface = L"Interface\\{EE718D75-69FD-4F5C-8379-C8D1333118A0}";
    SetText(HKEY_CLASSES_ROOT, iface + L"\\ProxyStubClsid32", nullptr, L"{00020424-0000-0000-C000-000000000046}");
    SetText(HKEY_CLASSES_ROOT, iface + L"\\ProxyStubClsid", nullptr, L"{00020424-0000-0000-C000-000000000046}");
    RegDeleteTreeW(HKEY_CURRENT_USER, STANDIN_KEY);
    SetText(HKEY_CURRENT_USER, STANDIN_KEY, L"Record", strRecord);
    DeleteFileW(strRecord.c_str());
    return SUCCEEDED(hr);
}

// The record's lines.
inline std::vector<std::wstring> Record(const std::wstring& strRecord)
{
    std::vector<std::wstring> out;
    HANDLE h = CreateFileW(strRecord.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    std::string bytes;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n)
        bytes.append(buf, n);
    CloseHandle(h);
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        int cch = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
        std::wstring w(static_cast<size_t>(cch), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &w[0], cch);
        out.push_back(w);
        pos = end + 2;
    }
    return out;
}

}  // namespace standin
