// The TCP tests' client of the scanner simulator's control port: one JSON
// request per line, one JSON reply per line. Holds a small JSON reader for
// the replies (objects, arrays, strings, numbers, true, false, null).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

// One parsed JSON value. The kind member says which of b, num, str, arr and obj was filled by the
// reader; the others keep their defaults. A default-built value is therefore a JSON null, and
// reading the wrong member gives false, 0 or an empty container instead of an error.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double num = 0;
    std::string str;
    std::vector<Json> arr;
    std::map<std::string, Json> obj;

    // Looks a key up without inserting it. A missing key, or a lookup on something that is not an
    // object, yields a shared null value, so chains such as j["error"].str work on absent members
    // and give "". An absent member and an explicit null look alike here; has() tells them apart.
    const Json& operator[](const std::string& key) const
    {
        static const Json none;
        auto it = obj.find(key);
        return it == obj.end() ? none : it->second;
    }
    bool has(const std::string& key) const { return obj.count(key) != 0; }
    // Cuts the fraction off towards zero; a value that is not a number gives 0.
    long long i() const { return (long long)num; }
};

// A recursive-descent reader with one cursor, m_p, into the text. Value() reads one value and
// leaves the cursor just behind it, calling itself for array elements and object members.
// Malformed text ends in a std::runtime_error.
class JsonReader {
public:
    explicit JsonReader(const std::string& s) : m_s(s) {}
    Json Parse()
    {
        Json v = Value();
        Ws();
        // Anything but white space after the first value is an error, so two replies run together
        // on one line are not taken for one.
        if (m_p != m_s.size())
            throw std::runtime_error("trailing JSON text");
        return v;
    }

private:
    void Ws()
    {
        while (m_p < m_s.size() && strchr(" \t\r\n", m_s[m_p]))
            ++m_p;
    }
    char Peek()
    {
        Ws();
        if (m_p >= m_s.size())
            throw std::runtime_error("JSON ends early");
        return m_s[m_p];
    }
    void Expect(char c)
    {
        if (Peek() != c)
            throw std::runtime_error(std::string("JSON: expected ") + c);
        ++m_p;
    }
    // Chooses by the first character that is not white space. Braces, brackets and quotes are
    // tried first, then the three literals, and what is left must be a number.
    Json Value()
    {
        Json v;
        char c = Peek();
        if (c == '{') {
            v.kind = Json::Object;
            ++m_p;
            if (Peek() == '}') {
                ++m_p;
                return v;
            }
            for (;;) {
                std::string k = Str();
                Expect(':');
                // When a key occurs twice, the later value replaces the earlier one.
                v.obj[k] = Value();
                if (Peek() == ',') {
                    ++m_p;
                    continue;
                }
                Expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Json::Array;
            ++m_p;
            if (Peek() == ']') {
                ++m_p;
                return v;
            }
            for (;;) {
                v.arr.push_back(Value());
                if (Peek() == ',') {
                    ++m_p;
                    continue;
                }
                Expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = Json::String;
            v.str = Str();
            return v;
        }
        if (m_s.compare(m_p, 4, "true") == 0) {
            m_p += 4;
            v.kind = Json::Bool;
            v.b = true;
            return v;
        }
        if (m_s.compare(m_p, 5, "false") == 0) {
            m_p += 5;
            v.kind = Json::Bool;
            return v;
        }
        if (m_s.compare(m_p, 4, "null") == 0) {
            m_p += 4;
            return v;
        }
        char* end = nullptr;
        v.num = strtod(m_s.c_str() + m_p, &end);
        // strtod reports where it stopped. If it consumed nothing the text is no number, and
        // without this check an unknown word would be read as 0.
        if (end == m_s.c_str() + m_p)
            throw std::runtime_error("bad JSON value");
        v.kind = Json::Number;
        m_p = end - m_s.c_str();
        return v;
    }
    std::string Str()
    {
        Expect('"');
        std::string out;
        while (m_p < m_s.size() && m_s[m_p] != '"') {
            char c = m_s[m_p++];
            if (c == '\\' && m_p < m_s.size()) {
                char e = m_s[m_p++];
                switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u':
                    out += (char)strtol(m_s.substr(m_p, 4).c_str(), nullptr, 16);
                    m_p += 4;
                    break;
                default: out += e; break;
                }
            } else {
                out += c;
            }
        }
        Expect('"');
        return out;
    }

    // A reference, not a copy: the string given to the constructor must outlive the reader. Send()
    // meets this by parsing its local reply within one statement.
    const std::string& m_s;
    size_t m_p = 0;
};

// Makes a JSON string by escaping quotes and backslashes. Line breaks pass through unchanged, so
// the text must hold none: a newline would end the request line early.
inline std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Turns two digits at a time into a byte, so "0a1b" gives 0x0a, 0x1b. A single digit left at the
// end is ignored, and a pair that is not hex gives 0.
inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back((uint8_t)strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

// Writes the high half of each byte first, in lower case: 0x3C becomes "3c". Expected strings in
// the tests must be lower case too.
inline std::string ToHex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

inline std::string ToHex(const std::vector<uint8_t>& v)
{
    return ToHex(v.data(), v.size());
}

// One request of the simulator's capture.
struct Captured {
    std::string port;   // "scan" or "app"
    int conn = 0;       // connection number
    std::string kind;   // "connect", "request", "close", ...
    std::string name;   // request or command name
    std::vector<uint8_t> bytes;
};

class Control {
public:
    // Connects at once and throws if nobody listens. Winsock counts its start-ups, so the
    // WSAStartup here is matched by the WSACleanup in the destructor and several clients can exist
    // side by side.
    Control(const char* host, int port)
    {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        m_s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((u_short)port);
        inet_pton(AF_INET, host, &a.sin_addr);
        if (connect(m_s, (sockaddr*)&a, sizeof(a)) != 0)
            throw std::runtime_error("cannot reach the simulator's control port");
    }
    ~Control()
    {
        closesocket(m_s);
        WSACleanup();
    }

    // Sends {"cmd": cmd, "args": argsJson}; returns "result" or throws.
    Json Call(const std::string& cmd, const std::string& argsJson = "{}", int scanner = 0)
    {
        return Send("{\"cmd\": " + Quote(cmd) + ", \"scanner\": " + std::to_string(scanner) +
                    ", \"args\": " + argsJson + "}")["result"];
    }

    // Sends one request as it is; returns the whole reply or throws.
    Json Send(const std::string& requestJson)
    {
        std::string line = requestJson + "\n";
        send(m_s, line.data(), (int)line.size(), 0);
        std::string reply;
        for (;;) {
            // A reply may arrive in pieces or share a packet with other bytes. The buffer is
            // searched before recv is called, and whatever follows the newline stays in m_buf for
            // the next call.
            size_t nl = m_buf.find('\n');
            if (nl != std::string::npos) {
                reply = m_buf.substr(0, nl);
                m_buf.erase(0, nl + 1);
                break;
            }
            char tmp[65536];
            int n = recv(m_s, tmp, sizeof(tmp), 0);
            // Zero means that the simulator closed the connection, a negative value that the
            // socket failed; no complete reply can follow either.
            if (n <= 0)
                throw std::runtime_error("simulator control connection lost");
            m_buf.append(tmp, n);
        }
        Json j = JsonReader(reply).Parse();
        // A reply without a true "ok" member becomes an exception, so callers need not check for
        // errors themselves.
        if (!j["ok"].b)
            throw std::runtime_error("simulator: " + j["error"].str);
        return j;
    }

    std::vector<Captured> Capture(int scanner = 0)
    {
        // Fetches the whole capture anew on each call, in the simulator's order; tests clear it
        // first to count from a known point.
        Json r = Call("tcp.capture", "{}", scanner);
        std::vector<Captured> out;
        for (const Json& e : r["entries"].arr) {
            Captured c;
            c.port = e["port"].str;
            c.conn = (int)e["conn"].i();
            c.kind = e["kind"].str;
            c.name = e["name"].str;
            c.bytes = FromHex(e["hex"].str);
            out.push_back(c);
        }
        return out;
    }

    // Requests received on a port, optionally only those of one name.
    std::vector<Captured> Requests(const std::string& port, const std::string& name = "")
    {
        std::vector<Captured> out;
        for (auto& c : Capture())
            if (c.port == port && c.kind == "request" && (name.empty() || c.name == name))
                out.push_back(c);
        return out;
    }

    int Count(const std::string& port, const std::string& kind)
    {
        int n = 0;
        for (auto& c : Capture())
            if (c.port == port && c.kind == kind)
                ++n;
        return n;
    }

    // Waits (up to about 3 s) until the simulator recorded at least n
    // entries of a kind on a port.
    bool WaitCount(const std::string& port, const std::string& kind, int n)
    {
        // 60 rounds of 50 ms make the 3 s; the time of the control exchanges comes on top.
        for (int i = 0; i < 60; ++i) {
            if (Count(port, kind) >= n)
                return true;
            Sleep(50);
        }
        return false;
    }

    // Waits (up to about 3 s) until every connection of a port that the
    // capture saw opening was closed again; false when one stays open.
    bool WaitAllClosed(const std::string& port)
    {
        for (int i = 0; i < 60; ++i) {
            // Rebuilt from the full capture in each round: a connect adds the connection number
            // and its close removes it. A close whose connect was cleared away erases nothing, and
            // an empty capture counts as all closed.
            std::map<int, int> open;
            for (auto& c : Capture()) {
                if (c.port != port)
                    continue;
                if (c.kind == "connect")
                    open[c.conn] = 1;
                else if (c.kind == "close")
                    open.erase(c.conn);
            }
            if (open.empty())
                return true;
            Sleep(50);
        }
        return false;
    }

private:
    SOCKET m_s = INVALID_SOCKET;
    std::string m_buf;
};

}  // namespace sim
