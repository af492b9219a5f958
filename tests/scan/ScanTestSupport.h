// Shared parts of the scan tests and the scan test aids: the simulator's
// control channel, the settings store, a scanner device, the caller's scan
// callback with its record of every message, and the files of a folder.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/CmnSeams.h"
#include "common/QorNeloConfig.h"
#include "common/QorNeloPipeline.h"
#include "scanctl/QorNeloNet.h"
#include "../net/TcpSimControl.h"

namespace scantest {

inline std::string Env(const char* name)
{
    const char* v = getenv(name);
    return v ? v : "";
}

// A host path as Wine sees it (the root is drive Z:).
inline std::wstring WinPath(const std::string& hostPath)
{
    std::wstring w = L"Z:";
    for (char c : hostPath)
        w += c == '/' ? L'\\' : (wchar_t)(unsigned char)c;
    return w;
}

inline std::string Narrow(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}

inline std::vector<unsigned char> ReadFileBytes(const std::wstring& path)
{
    std::vector<unsigned char> out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    LARGE_INTEGER size;
    GetFileSizeEx(h, &size);
    out.resize((size_t)size.QuadPart);
    DWORD got = 0;
    if (!out.empty())
        ReadFile(h, out.data(), (DWORD)out.size(), &got, nullptr);
    out.resize(got);
    CloseHandle(h);
    return out;
}

// Entries of a folder (no "." and ".."), sorted by name.
inline std::vector<std::wstring> ListFolder(const std::wstring& folder)
{
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do {
        if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L".."))
            out.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    std::sort(out.begin(), out.end());
    return out;
}

inline void RemoveTree(const std::wstring& folder)
{
    for (const std::wstring& name : ListFolder(folder)) {
        std::wstring p = folder + L"\\" + name;
        DWORD a = GetFileAttributesW(p.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
            RemoveTree(p);
        else
            DeleteFileW(p.c_str());
    }
    RemoveDirectoryW(folder.c_str());
}

inline sim::Control& Ctl()
{
    static std::unique_ptr<sim::Control> c(
        new sim::Control(Env("QOR_SIM_HOST").c_str(), atoi(Env("QOR_SIM_CONTROL_PORT").c_str())));
    return *c;
}

// One paper stack made by the driver: its "sheets" list as JSON text and its
// page files in scan order.
struct Stack {
    std::string sheetsJson;
    std::vector<std::string> pages;
};

inline Stack LoadStack(const std::string& name)
{
    std::string dir = Env("QOR_SCAN_PAPER") + "/" + name;
    std::ifstream f(Narrow(WinPath(dir + "/stack.json")).c_str(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string text = ss.str();
    sim::Json j = sim::JsonReader(text).Parse();
    Stack s;
    size_t a = text.find("\"sheets\""), b = text.find("\"pages\"");
    size_t open = text.find('[', a);
    size_t close = text.rfind(']', b);
    // One line: the control channel reads one request per line.
    for (char c : text.substr(open, close - open + 1))
        if (c != '\n' && c != '\r')
            s.sheetsJson += c;
    for (const sim::Json& p : j["pages"].arr)
        s.pages.push_back(p.str);
    return s;
}

// A sheet of inline image data ("front" and "back" hex), for cases that
// need no real picture.
inline std::string HexPage(size_t n, unsigned seed)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (uint8_t)(seed * 31 + i * 7 + (i >> 8));
    return sim::ToHex(b);
}

// ---- the caller's side of a scan ------------------------------------------

struct Message {
    DWORD code = 0;
    DWORD page = 0;
    int queued = 0;            // raw files in the queue when the message came
    int kind = 0;              // code 5: the question
    int messageId = 0;
    std::wstring help;
    std::wstring text;
    LONG answer = 0;
};

struct Caller {
    CRITICAL_SECTION cs;
    CQorNeloScanInfo info;
    CQorNeloQueue queue;
    std::vector<Message> messages;
    std::vector<LONG> answers;                       // for code 5, in order; then default
    LONG defaultAnswer = 4;                          // stop and keep
    std::function<LONG(DWORD page)> onCheck;         // code 4
    std::function<void(Message&)> onQuestion;        // code 5, before the answer

    Caller()
    {
        InitializeCriticalSection(&cs);
        queue.SetCriticalSection(&cs);
        queue.SetScanInfo(&info);
    }
    ~Caller() { DeleteCriticalSection(&cs); }

    std::vector<Message> Questions() const
    {
        std::vector<Message> q;
        for (const Message& m : messages)
            if (m.code == 5)
                q.push_back(m);
        return q;
    }

    // Takes every raw file out of the queue (as the consumer does).
    std::vector<std::unique_ptr<CQorNeloRawFile>> Drain()
    {
        std::vector<std::unique_ptr<CQorNeloRawFile>> out;
        EnterCriticalSection(&cs);
        while (CQorNeloRawFile* r = queue.GetFromFront())
            out.emplace_back(r);
        LeaveCriticalSection(&cs);
        return out;
    }
};

inline Caller* g_caller = nullptr;

inline LONG CALLBACK ScanCallback(SCAN_MESSAGE* pMessage)
{
    Caller& c = *g_caller;
    Message m;
    m.code = pMessage->dwMessage;
    m.page = pMessage->dwPage;
    m.queued = c.queue.GetCount();
    if (m.code == 4 && c.onCheck)
        m.answer = c.onCheck(m.page);
    if (m.code == 5) {
        m.kind = c.info.m_nKind;
        m.messageId = c.info.m_nMessageId;
        m.help = c.info.m_strHelpId.GetString();
        m.text = c.info.m_strConfirmMessage.GetString();
        if (c.onQuestion)
            c.onQuestion(m);
        if (!c.answers.empty()) {
            m.answer = c.answers.front();
            c.answers.erase(c.answers.begin());
        } else {
            m.answer = c.defaultAnswer;
        }
    }
    c.messages.push_back(m);
    return m.answer;
}

// ---- settings, device, record ---------------------------------------------

struct ScanOptions {
    int fileFormat = 0;        // 0 PDF, 1 JPEG
    int jpegTogether = 0;
    int blankRemoval = 0;
    int continuous = 0;        // desktop
    int continuousMobile = 0;
    int directName = 0;
    std::wstring name;
    int namePattern = 2;
};

inline void StoreSettings(const std::wstring& cfgFolder, const std::wstring& saveFolder, const ScanOptions& o)
{
    CreateDirectoryW(cfgFolder.c_str(), nullptr);
    VtCfgSeamSetStoreFolder(cfgFolder.c_str());
    _NELOFW_CFG cfg;
    VtCfgGetDefaultConfig(&cfg);
    wcsncpy(cfg.szSaveFolder, saveFolder.c_str(), 259);
    cfg.nFileFormat = o.fileFormat;
    cfg.nJpegTogether = o.jpegTogether;
    cfg.nBlankPageRemoval = o.blankRemoval;
    cfg.nContinuousScan = o.continuous;
    cfg.nContinuousScanMobile = o.continuousMobile;
    cfg.nDirectName = o.directName;
    wcsncpy(cfg.szNameText, o.name.c_str(), 259);
    cfg.sNamePattern = (short)o.namePattern;
    CVtCfgMgr mgr;
    VtCfgGetCfgMgr(&mgr);
    mgr.SaveConfig(cfg);
}

inline void SetRecord(ScanSettingsRecord* r, int field, DWORD value)
{
    reinterpret_cast<DWORD*>(r)[field - 1] = value;
}

// Colour 300 dpi A4, compression 3, both sides.
inline ScanSettingsRecord BaseRecord()
{
    ScanSettingsRecord r;
    memset(&r, 0, sizeof(r));
    SetRecord(&r, 19, 1);
    SetRecord(&r, 20, 300);
    SetRecord(&r, 21, 300);
    SetRecord(&r, 23, 1);
    SetRecord(&r, 24, 3);
    SetRecord(&r, 26, 6);
    return r;
}

const char kPassword[] = "pw1234";

// Reserves the simulated scanner (0 the mobile model, 1 the desktop model).
inline HRESULT CreateDevice(int scanner, DEVINFO_EX* dev)
{
    memset(dev, 0, sizeof(*dev));
    dev->dwSize = sizeof(*dev);
    std::string ip = Env(scanner == 0 ? "QOR_SIM_HOST" : "QOR_SIM_SECOND_HOST");
    inet_pton(AF_INET, ip.c_str(), &dev->dwIpAddress);
    wcscpy(dev->szModel, scanner == 0 ? L"Veltrano Ro310" : L"Veltrano Ro740");
    wcscpy(dev->szPassword, L"pw1234");
    dev->dwState = 1;
    dev->wVersion = 5;
    dev->dwPort1 = 53218;
    dev->dwPort2 = 53219;
    return VtCtlCreateDeviceExN(dev);
}

// Names of the scanner-control requests the simulator received, without the
// automatic REQUEST SENSE.
inline std::vector<std::string> CommandNames(int scanner)
{
    std::vector<std::string> out;
    for (const sim::Captured& c : Ctl().Capture(scanner))
        if (c.port == "scan" && c.kind == "request" && c.name != "RequestSense")
            out.push_back(c.name);
    return out;
}

inline std::vector<sim::Captured> Commands(int scanner, const std::string& name)
{
    std::vector<sim::Captured> out;
    for (const sim::Captured& c : Ctl().Capture(scanner))
        if (c.port == "scan" && c.kind == "request" && c.name == name)
            out.push_back(c);
    return out;
}

// The commands after the last Read or StartPaper: how the job ended.
inline std::vector<std::string> TailAfterSheets(const std::vector<std::string>& names)
{
    size_t i = names.size();
    while (i > 0 && names[i - 1] != "Read" && names[i - 1] != "StartPaper" && names[i - 1] != "GetHardwareStatus")
        --i;
    return std::vector<std::string>(names.begin() + i, names.end());
}

}  // namespace scantest
