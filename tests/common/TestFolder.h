// A scratch folder of its own for one test, removed afterwards.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <string>

// Gives a test its own directory under the temp path: construction clears and creates it,
// destruction deletes it with its contents. The process id in the path keeps parallel runs apart,
// but two live objects in one process need different names.
class TestFolder
{
public:
    explicit TestFolder(const wchar_t* name)
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        m_path = std::wstring(tmp) + L"qortest_" + name + L"_" + std::to_wstring(GetCurrentProcessId());
        Remove();
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TestFolder() { Remove(); }
    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }
    static bool WriteFileText(const std::wstring& path, const char* text)
    {
        // CREATE_ALWAYS replaces the old content instead of appending.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        DWORD n = 0;
        WriteFile(h, text, static_cast<DWORD>(strlen(text)), &n, nullptr);
        CloseHandle(h);
        return true;
    }
    static std::string ReadFileBytes(const std::wstring& path)
    {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        // A file that can't be opened reads the same as an empty one.
        if (h == INVALID_HANDLE_VALUE)
            return std::string();
        std::string out;
        char buf[65536];
        DWORD n = 0;
        // A successful read of 0 bytes marks the end: 70000 bytes arrive as 65536, 4464, then 0.
        while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n)
            out.append(buf, n);
        CloseHandle(h);
        return out;
    }

private:
    void Remove()
    {
        // pFrom is a list ended by two nulls; c_str() supplies the second.
        std::wstring from = m_path + L'\0';
        SHFILEOPSTRUCTW op = {};
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
        if (GetFileAttributesW(m_path.c_str()) != INVALID_FILE_ATTRIBUTES)
            SHFileOperationW(&op);
    }
    std::wstring m_path;
};
