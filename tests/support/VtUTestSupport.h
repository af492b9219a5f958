// Helpers of the updater family's tests: scratch folders, registry fixtures under
// HKEY_LOCAL_MACHINE of the test prefix, files, and the log of the test program.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <string>
#include <vector>
#include "common/VtUSeams.h"
#include "tests/common/TestFolder.h"

namespace vtutest {

inline std::string ReadBytes(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::string();
    std::string out;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n)
        out.append(buf, n);
    CloseHandle(h);
    return out;
}

inline bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
    return ok && n == bytes.size();
}

inline bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A scratch folder of its own, removed afterwards.
using Scratch = TestFolder;

// Keys written under HKEY_LOCAL_MACHINE (native view) for one test, removed afterwards.
class RegFixture
{
public:
    RegFixture() = default;
    RegFixture(const RegFixture&) = delete;
    RegFixture& operator=(const RegFixture&) = delete;
    ~RegFixture()
    {
        for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it) {
            HKEY h = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, it->first.c_str(), 0, KEY_ALL_ACCESS | it->second, &h) == ERROR_SUCCESS) {
                RegDeleteTreeW(h, nullptr);
                RegCloseKey(h);
            }
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, it->first.c_str(), it->second, 0);
        }
    }
    void SetString(const std::wstring& key, const wchar_t* name, const std::wstring& value)
    {
        HKEY h = Create(key);
        if (h) {
            RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(h);
        }
    }
    // A REG_SZ value stored without its terminator.
    void SetStringRaw(const std::wstring& key, const wchar_t* name, const std::wstring& value)
    {
        HKEY h = Create(key);
        if (h) {
            RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() * sizeof(wchar_t)));
            RegCloseKey(h);
        }
    }
    void SetDword(const std::wstring& key, const wchar_t* name, DWORD value)
    {
        HKEY h = Create(key);
        if (h) {
            RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
            RegCloseKey(h);
        }
    }
    // A key in the 64-bit view, or in the view given (KEY_WOW64_32KEY: as 32-bit programs see it).
    void CreateKey(const std::wstring& key, REGSAM view = KEY_WOW64_64KEY)
    {
        HKEY h = Create(key, view);
        if (h)
            RegCloseKey(h);
    }
    // An installed product of the maker.
    void Product(const std::wstring& id, const std::wstring& version, const std::wstring& path = L"")
    {
        std::wstring key = L"SOFTWARE\\Qor\\Veltrano Software\\" + id;
        SetString(key, L"Version", version);
        if (!path.empty())
            SetString(key, L"Path", path);
    }

private:
    HKEY Create(const std::wstring& key, REGSAM view = KEY_WOW64_64KEY)
    {
        HKEY h = nullptr;
        DWORD disp = 0;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &h,
                            &disp) != ERROR_SUCCESS)
            return nullptr;
        m_keys.push_back({key, view});
        return h;
    }
    std::vector<std::pair<std::wstring, REGSAM>> m_keys;
};

// The family's log redirected into a scratch folder (with its own family folder, so
// that the settings file decides the info lines) for one test.
class LogCapture
{
public:
    explicit LogCapture(bool bInfoLines = true) : m_folder(L"log")
    {
        VtUSeamSetLogFolder(m_folder.Path().c_str());
        VtUSeamSetFamilyFolder(m_folder.Path().c_str());
        if (bInfoLines)
            WritePrivateProfileStringW(L"INFO", L"LogLevel", L"3", (m_folder / L"VeltranoUpdater.ini").c_str());
    }
    ~LogCapture()
    {
        VtUSeamSetLogFolder(nullptr);
        VtUSeamSetFamilyFolder(nullptr);
    }
    std::string Text() const
    {
        wchar_t path[MAX_PATH];
        VtUGetLogFilePath(path, MAX_PATH);
        return ReadBytes(path);
    }
    bool Contains(const std::string& s) const { return Text().find(s) != std::string::npos; }
    void Clear() const
    {
        wchar_t path[MAX_PATH];
        VtUGetLogFilePath(path, MAX_PATH);
        DeleteFileW(path);
    }
    const Scratch& Folder() const { return m_folder; }

private:
    Scratch m_folder;
};

}  // namespace vtutest
