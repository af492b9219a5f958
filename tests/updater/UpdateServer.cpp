// The request log is one JSON object per line; this reader knows just the
// shapes the server writes (strings, integers, one level of nested object).
#include "UpdateServer.h"

namespace {

// Turns the server's log text into ServedRequest records. Requests loads the whole file, cuts it
// at line feeds and hands each piece to ParseLine, which drives a Reader over it. The Reader holds
// one position that only moves forward, and each of its reading methods reports failure by
// returning false, upon which ParseLine gives up the line. Such a line is dropped without a
// message, so a blank or half-written one does not disturb the others.
struct Reader
{
    // A reference, not a copy: the text must outlive the Reader. In ParseLine it is the caller's
    // argument, which lasts for the whole call.
    const std::string& s;
    size_t i = 0;
    explicit Reader(const std::string& text) : s(text) {}

    void Blank()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
            ++i;
    }
    // Skips blanks, then consumes c only if it comes next. On a mismatch the other character
    // stays, so a failed Take works as a look-ahead, as in the loops that run until the closing
    // brace.
    bool Take(char c)
    {
        Blank();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Appends one code point as one to four bytes. For example 0x20AC falls in the three-byte case
    // and gives E2 82 AC.
    static void Utf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool String(std::string& out)
    {
        out.clear();
        if (!Take('"'))
            return false;
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= s.size())
                return false;
            char e = s[i++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (i + 4 > s.size())
                    return false;
                unsigned cp = strtoul(s.substr(i, 4).c_str(), nullptr, 16);
                i += 4;
                // A high surrogate followed by another escape forms one code point: D83D and DE00
                // give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The six characters consumed are
                // the backslash, the u and four digits.
                if (cp >= 0xD800 && cp < 0xDC00 && i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u') {
                    unsigned lo = strtoul(s.substr(i + 2, 4).c_str(), nullptr, 16);
                    i += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                // The server writes request bodies as Latin-1 text: those code points are bytes.
                if (cp < 0x100)
                    out += static_cast<char>(cp);
                else
                    Utf8(out, cp);
                break;
            }
            default: out += e; break;
            }
        }
        // The loop ends at a quote or at the end of the text; only the quote makes this succeed,
        // so an unterminated string fails.
        return Take('"');
    }
    bool Number(long long& v)
    {
        Blank();
        size_t start = i;
        if (i < s.size() && s[i] == '-')
            ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        if (i == start)
            return false;
        v = atoll(s.substr(start, i - start).c_str());
        return true;
    }
};

// Fills r as it goes, so after a false return r may be partly filled and the caller has to discard
// it. Members may come in any order.
bool ParseLine(const std::string& line, ServedRequest& r)
{
    Reader rd(line);
    if (!rd.Take('{'))
        return false;
    while (!rd.Take('}')) {
        std::string key;
        if (!rd.String(key) || !rd.Take(':'))
            return false;
        if (key == "headers") {
            if (!rd.Take('{'))
                return false;
            while (!rd.Take('}')) {
                std::string k, v;
                if (!rd.String(k) || !rd.Take(':') || !rd.String(v))
                    return false;
                r.headers[k] = v;
                // The result is ignored because the last member has no comma after it.
                rd.Take(',');
            }
        } else if (key == "status" || key == "bytes") {
            long long v = 0;
            if (!rd.Number(v))
                return false;
            if (key == "status")
                r.status = static_cast<int>(v);
            else
                r.bytes = v;
        } else {
            // The value of an unknown key is still read, to move past it; it has to be a string,
            // or the line fails.
            std::string v;
            if (!rd.String(v))
                return false;
            if (key == "server") r.server = v;
            else if (key == "method") r.method = v;
            else if (key == "path") r.path = v;
            else if (key == "body") r.body = v;
        }
        rd.Take(',');
    }
    return true;
}

}  // namespace

std::vector<ServedRequest> UpdateServer::Requests()
{
    std::vector<ServedRequest> out;
    std::string text = ReadAll(Env(L"QOR_US_LOG"));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a line feed ends at the end of the text; pos then becomes size + 1,
        // which stops the loop.
        if (end == std::string::npos)
            end = text.size();
        ServedRequest r;
        if (ParseLine(text.substr(pos, end - pos), r))
            out.push_back(r);
        pos = end + 1;
    }
    return out;
}
