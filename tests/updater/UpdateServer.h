// The test side of the fake update server (sim/update_server.py, started by
// with_server.py): addresses, served files and the request log.
#pragma once
#include <windows.h>
#include <map>
#include <string>
#include <vector>

struct ServedRequest
{
    std::string server;   // "http", "https", ..., "proxy"
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;
    std::string body;
    int status = 0;
    long long bytes = 0;
    std::string Header(const char* name) const
    {
        for (const auto& kv : headers)
            if (_stricmp(kv.first.c_str(), name) == 0)
                return kv.second;
        return std::string();
    }
};

class UpdateServer
{
public:
    // FALSE when the tests run without the server (no QOR_US_HTTP).
    static bool Available() { return Port("HTTP") != 0; }
    static int Port(const char* listener)
    {
        char name[64];
        wsprintfA(name, "QOR_US_%s", listener);
        char value[32] = {};
        if (!GetEnvironmentVariableA(name, value, sizeof(value)))
            return 0;
        return atoi(value);
    }
    // "http://localhost:P/path" for listener "HTTP", https for the "HTTPS..." ones.
    static std::wstring Url(const char* listener, const std::wstring& path)
    {
        bool secure = _strnicmp(listener, "HTTPS", 5) == 0;
        return std::wstring(secure ? L"https" : L"http") + L"://localhost:" + std::to_wstring(Port(listener)) + path;
    }
    static std::wstring Env(const wchar_t* name)
    {
        wchar_t value[MAX_PATH * 2] = {};
        GetEnvironmentVariableW(name, value, MAX_PATH * 2);
        return value;
    }
    // Writes a file below the served folder (relative path with "/").
    static bool Serve(const std::wstring& relPath, const std::string& bytes)
    {
        std::wstring full = Env(L"QOR_US_ROOT");
        std::wstring part;
        for (wchar_t c : relPath) {
            if (c == L'/') {
                if (!part.empty()) {
                    full += L"\\" + part;
                    CreateDirectoryW(full.c_str(), nullptr);
                }
                part.clear();
            } else {
                part += c;
            }
        }
        full += L"\\" + part;
        HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        DWORD n = 0;
        BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
        CloseHandle(h);
        return ok && n == bytes.size();
    }
    // Every request logged so far.
    static std::vector<ServedRequest> Requests();
    // The requests whose path contains the text.
    static std::vector<ServedRequest> RequestsFor(const std::string& pathPart)
    {
        std::vector<ServedRequest> out;
        for (auto& r : Requests())
            if (r.path.find(pathPart) != std::string::npos)
                out.push_back(r);
        return out;
    }
    // The requests for pathPart once at least nCount are logged (the server logs a
    // request when its answer is done, which may be just after the client has it).
    static std::vector<ServedRequest> WaitFor(const std::string& pathPart, size_t nCount = 1)
    {
        std::vector<ServedRequest> r;
        for (int i = 0; i < 500; ++i) {
            r = RequestsFor(pathPart);
            if (r.size() >= nCount)
                break;
            Sleep(10);
        }
        return r;
    }
};

// Bytes that differ from any other test's: a simple generator with a seed.
inline std::string TestBytes(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

inline std::string ReadAll(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::string();
    std::string out;
    std::vector<char> buf(1 << 16);
    DWORD n = 0;
    while (ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr) && n)
        out.append(buf.data(), n);
    CloseHandle(h);
    return out;
}

inline bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
