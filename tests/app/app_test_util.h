// Helpers of the application's tests.
#pragma once
#include <windows.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "framework/CString.h"
#include "framework/CWinApp.h"

namespace apptest {

inline std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.rfind(L'\\') + 1);
}

// A fresh empty folder under the temporary folder.
inline std::wstring MakeTempFolder(const wchar_t* tag)
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    static int n = 0;
    std::wstring dir = std::wstring(tmp) + L"qorapp_" + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                       std::to_wstring(++n) + L"\\";
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

inline std::string ReadFile(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string out;
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
}

inline bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
        start = end + 1;
    }
    return out;
}

inline std::string Utf8(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}

// Runs the step on each 20 ms tick of a thread timer while this thread pumps
// messages (also inside a modal loop) until the step returns true.
class TimerDriver {
public:
    explicit TimerDriver(std::function<bool()> step) : m_step(std::move(step))
    {
        s_self = this;
        m_id = SetTimer(nullptr, 0, 20, &TimerDriver::Tick);
    }
    ~TimerDriver()
    {
        if (m_id) KillTimer(nullptr, m_id);
        s_self = nullptr;
    }
    bool Done() const { return m_done; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD)
    {
        TimerDriver* self = s_self;
        if (!self || self->m_done || self->m_busy) return;
        self->m_busy = true;
        if (self->m_step()) {
            self->m_done = true;
            KillTimer(nullptr, id);
            self->m_id = 0;
        }
        self->m_busy = false;
    }
    static inline TimerDriver* s_self = nullptr;
    std::function<bool()> m_step;
    UINT_PTR m_id = 0;
    bool m_done = false;
    bool m_busy = false;
};

// The visible dialog-class window of this thread that has a control with the id.
inline HWND FindThreadDialogWith(int nCtrlId)
{
    struct Ctx { int id; HWND found; } ctx = { nCtrlId, nullptr };
    EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(lp);
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h) && GetDlgItem(h, c->id)) {
            c->found = h;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// Pumps this thread's messages until the handle is signalled or the wait ends.
inline bool PumpUntil(HANDLE h, DWORD ms = 20000)
{
    DWORD end = GetTickCount() + ms;
    for (;;) {
        DWORD now = GetTickCount();
        if ((LONG)(end - now) <= 0) return false;
        DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, end - now, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return true;
        if (r != WAIT_OBJECT_0 + 1) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// Every message waiting, through the application's pre-translation.
inline void PumpPending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (msg.message == WM_QUIT) break;
        AfxPumpMessage();
    }
}

// The keyboard state of this thread: only the given keys down.
inline void SetKeys(std::initializer_list<int> down)
{
    BYTE keys[256] = {};
    for (int k : down) keys[k] = 0x80;
    SetKeyboardState(keys);
}

// A key press posted to the window with the modifiers held, handled through
// the message loop (Alt makes it a system key).
inline void Key(HWND h, UINT vk, std::initializer_list<int> mods = {})
{
    std::vector<int> all(mods);
    SetKeys(mods);
    bool alt = std::find(all.begin(), all.end(), VK_MENU) != all.end();
    PostMessageW(h, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, alt ? (1 | (1 << 29)) : 1);
    PumpPending();
    SetKeys({});
}

// A window's whole text.
inline std::wstring Text(HWND h)
{
    int n = GetWindowTextLengthW(h);
    std::wstring s(n + 1, L'\0');
    n = GetWindowTextW(h, &s[0], n + 1);
    s.resize(n > 0 ? n : 0);
    return s;
}

// A string of the program's resources.
inline std::wstring Text(UINT id)
{
    CString s;
    s.LoadString(id);
    return s.GetString();
}

// How many handles this process holds, as the system lists them (0 when it
// can't tell). Wine answers no handle count for a process, but lists the
// handles of every process.
inline ULONG OwnHandleCount()
{
    DWORD dwCount = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &dwCount) && dwCount) return dwCount;
    typedef LONG(WINAPI * PFN_QUERY)(ULONG, PVOID, ULONG, PULONG);
    auto pfnQuery = reinterpret_cast<PFN_QUERY>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!pfnQuery) return 0;
    // SystemHandleInformation (16): a count, then one entry a handle.
    struct Entry { ULONG nOwnerPid; BYTE nType; BYTE nFlags; USHORT nHandle; PVOID pObject; ULONG nAccess; };
    struct List { ULONG nCount; Entry entries[1]; };
    std::vector<BYTE> buf(1 << 20);
    for (;;) {
        ULONG cbNeeded = 0;
        LONG status = pfnQuery(16, buf.data(), static_cast<ULONG>(buf.size()), &cbNeeded);
        if (status == static_cast<LONG>(0xC0000004)) {   // the list is longer
            buf.resize(buf.size() * 2);
            continue;
        }
        if (status != 0) return 0;
        break;
    }
    const List* pList = reinterpret_cast<const List*>(buf.data());
    ULONG n = 0;
    for (ULONG i = 0; i < pList->nCount; ++i)
        if (pList->entries[i].nOwnerPid == GetCurrentProcessId()) ++n;
    return n;
}

}  // namespace apptest
