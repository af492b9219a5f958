// Helpers of the tests that run the support tools as processes: starting
// them, the support-window stand-in, finding and answering their boxes.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include <functional>

namespace tooltest {

inline std::wstring BinFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.rfind(L'\\') + 1);
}

inline std::string Utf8(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}

// Starts the program with no arguments in the working folder given (or the
// program's own folder); null when it can't be started.
inline HANDLE StartProgram(const std::wstring& exe, const std::wstring& workDir = std::wstring(),
                           const std::wstring& args = std::wstring())
{
    std::wstring cmd = L"\"" + exe + L"\"" + args;
    std::wstring dir = workDir.empty() ? exe.substr(0, exe.rfind(L'\\')) : workDir;
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// Dispatches this thread's messages until the condition holds or the time
// is up (a guard against hangs, not a measurement).
inline bool PumpUntil(const std::function<bool()>& done, DWORD dwLimitMs = 30000)
{
    ULONGLONG end = GetTickCount64() + dwLimitMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (GetTickCount64() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

inline bool PumpUntilEnded(HANDLE hProcess, DWORD dwLimitMs = 30000)
{
    return PumpUntil([&] { return WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0; }, dwLimitMs);
}

// The visible top-level dialog windows of the process with that caption.
inline std::vector<HWND> DialogsOf(DWORD dwPid, const std::wstring& caption)
{
    struct Ctx { DWORD pid; const std::wstring* caption; std::vector<HWND> found; } ctx = { dwPid, &caption, {} };
    EnumWindows([](HWND h, LPARAM lp) -> BOOL {
        auto* c = reinterpret_cast<Ctx*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        wchar_t cls[64] = {}, text[256] = {};
        GetClassNameW(h, cls, 64);
        GetWindowTextW(h, text, 256);
        if ((c->pid == 0 || pid == c->pid) && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h) &&
            *c->caption == text)
            c->found.push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// Waits for a box of the process with the caption; null when none comes or
// the process ends first.
inline HWND WaitForBox(HANDLE hProcess, const std::wstring& caption, DWORD dwLimitMs = 30000)
{
    HWND found = nullptr;
    DWORD pid = GetProcessId(hProcess);
    PumpUntil([&] {
        std::vector<HWND> boxes = DialogsOf(pid, caption);
        if (!boxes.empty()) found = boxes.front();
        return found != nullptr || WaitForSingleObject(hProcess, 0) == WAIT_OBJECT_0;
    }, dwLimitMs);
    return found;
}

// The text of a message box (its static text has the id 0xFFFF).
inline std::wstring BoxText(HWND hBox)
{
    wchar_t text[2048] = {};
    GetDlgItemTextW(hBox, 0xFFFF, text, 2048);
    return text;
}

// Presses a button of a box of another process.
inline void PressButton(HWND hDlg, int nId)
{
    PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, nId)));
}

// The main program's support dialog, played by a hidden top-level window of
// its class that records every level report it receives.
class SupportWindowStandIn {
public:
    SupportWindowStandIn()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"DlgSystemDebugClass";
        RegisterClassW(&wc);
        s_self = this;
        m_hWnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    }
    ~SupportWindowStandIn() { Close(); s_self = nullptr; }
    void Close()
    {
        if (m_hWnd) DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
    HWND m_hWnd = nullptr;
    std::vector<std::pair<WPARAM, LPARAM>> reports;

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_USER + 1201 && s_self) {
            s_self->reports.emplace_back(wp, lp);
            return 0;
        }
        return DefWindowProcW(h, msg, wp, lp);
    }
    static inline SupportWindowStandIn* s_self = nullptr;
};

}  // namespace tooltest
