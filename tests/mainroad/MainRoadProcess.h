// Helpers of the programs that drive the main program as a process against
// the scanner simulator (its control channel at QOR_SIM_HOST and
// QOR_SIM_CONTROL_PORT): waits, the program's windows, the text of its
// list's items and its log.
#pragma once
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../app/app_test_util.h"
#include "../net/TcpSimControl.h"

namespace mainroad {

using apptest::ReadFile;

inline std::string Env(const char* name)
{
    const char* v = getenv(name);
    return v ? v : "";
}

inline sim::Control& Ctl()
{
    static std::unique_ptr<sim::Control> c(
        new sim::Control(Env("QOR_SIM_HOST").c_str(), atoi(Env("QOR_SIM_CONTROL_PORT").c_str())));
    return *c;
}

// Waits (at most ms) until the condition holds.
inline bool WaitFor(std::function<bool()> done, DWORD ms)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        Sleep(100);
    }
    return true;
}

inline HWND WindowOf(DWORD pid, const wchar_t* cls)
{
    for (HWND h = FindWindowW(cls, nullptr); h; h = FindWindowExW(nullptr, h, cls, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner == pid) return h;
    }
    return nullptr;
}

inline HWND ListOf(HWND hMain)
{
    HWND found = nullptr;
    EnumChildWindows(hMain, [](HWND h, LPARAM lp) -> BOOL {
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        if (wcscmp(cls, WC_LISTVIEWW) != 0) return TRUE;
        *reinterpret_cast<HWND*>(lp) = h;
        return FALSE;
    }, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The text of an item of another process's list: the item record and the
// text live in a buffer of that process.
inline std::wstring ItemText(HANDLE hProcess, HWND hList, int item)
{
    const SIZE_T kText = 520;
    BYTE* remote = static_cast<BYTE*>(VirtualAllocEx(hProcess, nullptr, sizeof(LVITEMW) + kText * sizeof(wchar_t),
                                                     MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote) return L"";
    LVITEMW it = {};
    it.mask = LVIF_TEXT;
    it.iItem = item;
    it.pszText = reinterpret_cast<LPWSTR>(remote + sizeof(LVITEMW));
    it.cchTextMax = static_cast<int>(kText);
    std::wstring text;
    if (WriteProcessMemory(hProcess, remote, &it, sizeof it, nullptr)) {
        DWORD_PTR n = 0;
        SendMessageTimeoutW(hList, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 10000, &n);
        std::vector<wchar_t> buf(kText + 1, 0);
        if (n > 0 && n < kText && ReadProcessMemory(hProcess, remote + sizeof(LVITEMW), buf.data(), n * sizeof(wchar_t), nullptr))
            text.assign(buf.data(), n);
    }
    VirtualFreeEx(hProcess, remote, 0, MEM_RELEASE);
    return text;
}

inline std::string ProgramLog()
{
    wchar_t base[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base);
    return ReadFile(std::wstring(base) + L"\\Qor\\Veltrano Connect Application\\Log\\QorVtConnectApplication.log");
}

// Starts the program (a Windows path) in its own folder.
inline bool StartProgram(const std::string& exe, PROCESS_INFORMATION* pi)
{
    std::wstring path(exe.begin(), exe.end());
    std::wstring folder = path.substr(0, path.rfind(L'\\'));
    std::wstring cmd = L"\"" + path + L"\"";
    STARTUPINFOW si = { sizeof si };
    return CreateProcessW(path.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, pi) != 0;
}

// The simulated scanner's reservation holder is set.
inline bool Reserved(int scanner = 0)
{
    return Ctl().Call("tcp.state", "{}", scanner)["holder"].kind == sim::Json::Object;
}

}  // namespace mainroad
