// The family library's seams for the updater's tests: a family folder and a log
// folder of the test's own, information lines on, and the log lines read back.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "common/VtUSeams.h"

class UpdaterTestEnv
{
public:
    // Sets up the folders below the temporary folder ("<temp>\ut_env\family", "...\log").
    static void Install()
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        std::wstring base = std::wstring(tmp) + L"ut_env";
        CreateDirectoryW(base.c_str(), nullptr);
        Family() = base + L"\\family";
        Logs() = base + L"\\log";
        CreateDirectoryW(Family().c_str(), nullptr);
        CreateDirectoryW(Logs().c_str(), nullptr);
        WritePrivateProfileStringW(L"INFO", L"LogLevel", L"3", (Family() + L"\\VeltranoUpdater.ini").c_str());
        VtUSeamSetFamilyFolder(Family().c_str());
        VtUSeamSetLogFolder(Logs().c_str());
        ClearLog();
    }
    static std::wstring& Family() { static std::wstring s; return s; }
    static std::wstring& Logs() { static std::wstring s; return s; }
    static std::wstring LogPath()
    {
        wchar_t path[MAX_PATH] = {};
        VtUGetLogFilePath(path, MAX_PATH);
        return path;
    }
    static void ClearLog() { DeleteFileW(LogPath().c_str()); }
    // The texts of the log lines (what follows the line's head).
    static std::vector<std::wstring> LogTexts()
    {
        std::vector<std::wstring> out;
        HANDLE h = CreateFileW(LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return out;
        std::string bytes;
        char buf[65536];
        DWORD n = 0;
        while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n)
            bytes.append(buf, n);
        CloseHandle(h);
        int cch = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        std::wstring text(static_cast<size_t>(cch), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], cch);
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find(L"\r\n", pos);
            if (end == std::wstring::npos)
                end = text.size();
            out.push_back(text.substr(pos, end - pos));
            pos = end + 2;
        }
        return out;
    }
    // TRUE when a line ends with " " followed by the text.
    static bool HasLine(const std::wstring& textEnd)
    {
        for (const auto& l : LogTexts())
            if (l.size() > textEnd.size() && l.compare(l.size() - textEnd.size(), textEnd.size(), textEnd) == 0 &&
                l[l.size() - textEnd.size() - 1] == L' ')
                return true;
        return false;
    }
};
