/*
 * Moves whole files between disk and byte strings, manages scratch folders and builds JPEG and
 * TIFF images from fixed formulas, so equal arguments give equal pixels and strips. A test usually
 * builds an image in memory, writes it into a scratch folder, lets the library work on it and
 * compares the bytes it reads back. Failures come back as an empty string or false, not as
 * exceptions, so callers have to check. The only state kept between calls is the counter behind
 * the folder names.
 */
#include "PdfFixtures.h"

#include <windows.h>

#include <cstring>
#include <turbojpeg.h>

namespace pdftest {

Bytes ReadFileBytes(const std::wstring& path)
{
    // A file that can't be opened and an empty file both give an empty result.
    Bytes out;
    // Shares every kind of access, so a file can be read while others have it open.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        out.append(buf, n);
    CloseHandle(h);
    return out;
}

bool WriteFileBytes(const std::wstring& path, const Bytes& data)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    // WriteFile is skipped for empty data, which still leaves an empty file. A short write counts
    // as failure.
    bool ok = data.empty() || (WriteFile(h, data.data(), DWORD(data.size()), &n, nullptr) && n == data.size());
    CloseHandle(h);
    return ok;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring MakeScratchDir(const wchar_t* tag)
{
    static LONG counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id separates parallel runs and the counter separates calls within one run.
    std::wstring dir = std::wstring(temp) + L"qorpdf_" + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                       std::to_wstring(InterlockedIncrement(&counter));
    // Process ids are reused, so a run that died may have left a folder of this name.
    RemoveTree(dir);
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir + L"\\";
}

void RemoveTree(const std::wstring& dirIn)
{
    std::wstring dir = dirIn;
    if (!dir.empty() && dir.back() == L'\\')
        dir.pop_back();
    WIN32_FIND_DATAW fd;
    HANDLE f = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (f != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            // Following these entries would recurse without end or climb into the parent folder.
            if (name == L"." || name == L"..")
                continue;
            std::wstring full = dir + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else {
                // DeleteFileW refuses read-only files.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(f, &fd));
        // An open search handle would keep the folder from being removed below.
        FindClose(f);
    }
    RemoveDirectoryW(dir.c_str());
}

Bytes MakeJpeg(int width, int height, int components, bool progressive)
{
    std::vector<unsigned char> pixels(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(size_t(y) * width + x) * 3];
            // Runs from 0 at the left edge to 255 at the right; a width of 1 divides by 1 instead
            // of 0.
            p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            p[2] = uint8_t((x ^ y) & 0xFF);
        }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
    // The input is RGB even for grey output, where the encoder keeps only the brightness.
    int rc = tjCompress2(tj, pixels.data(), width, 0, height, TJPF_RGB, &out, &size,
                         components == 1 ? TJSAMP_GRAY : TJSAMP_444, 90, flags);
    Bytes result;
    if (rc == 0)
        result.assign(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    return result;
}

void SetJfifDensity(Bytes& jpeg, int units, int x, int y)
{
    // Needs at least 18 bytes. Densities are stored high byte first: 300 becomes 1 and 44.
    jpeg[13] = char(units);
    jpeg[14] = char(x >> 8);
    jpeg[15] = char(x & 0xFF);
    jpeg[16] = char(y >> 8);
    jpeg[17] = char(y & 0xFF);
}

namespace {

struct TiffOut {
    Bytes b;
    bool be;
    void u16(uint32_t v)
    {
        if (be) {
            b += char(v >> 8);
            b += char(v);
        } else {
            b += char(v);
            b += char(v >> 8);
        }
    }
    void u32(uint32_t v)
    {
        if (be) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    }
};

}  // namespace

Bytes MakeTiff(const TiffImage& s, Bytes* stripOut)
{
    // Header, resolutions, IFD, then the strip: the IFD stays within the
    // leading bytes a reader takes even for a long strip.
    TiffOut t{Bytes(), s.bigEndian};
    t.b += s.bigEndian ? "MM" : "II";
    t.u16(42);
    const uint32_t rationals = 8, ifd = 24;
    t.u32(ifd);
    t.u32(s.xNum);
    t.u32(s.xDen);
    t.u32(s.yNum);
    t.u32(s.yDen);
    struct E {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // TIFF wants tags in ascending order, so new entries must be pushed in their place.
    std::vector<E> e;
    if (!s.omitWidth)
        e.push_back({256, 4, 1, s.width});
    e.push_back({257, 3, 1, s.height});
    e.push_back({258, 3, 1, 1});
    if (s.compression)
        e.push_back({259, 3, 1, uint32_t(s.compression)});
    if (s.photometric >= 0)
        e.push_back({262, 3, 1, uint32_t(s.photometric)});
    if (s.fillOrder)
        e.push_back({266, 3, 1, uint32_t(s.fillOrder)});
    e.push_back({273, 4, uint32_t(s.strips), 0});  // offset filled in below
    e.push_back({277, 3, 1, 1});
    e.push_back({278, 4, 1, s.height});
    // The override changes only the declared length, not the strip data that is written.
    const uint32_t length = s.lengthOverride >= 0 ? uint32_t(s.lengthOverride) : s.stripLength;
    e.push_back({279, 4, uint32_t(s.strips), length});
    e.push_back({282, 5, 1, rationals});
    e.push_back({283, 5, 1, rationals + 8});
    if (s.unit)
        e.push_back({296, 3, 1, uint32_t(s.unit)});
    // With the default 12 entries the strip starts at 24 + 2 + 144 + 4 = 174.
    const uint32_t stripAt = ifd + 2 + 12 * uint32_t(e.size()) + 4;
    t.u16(uint32_t(e.size()));
    for (E x : e) {
        if (x.tag == 273)
            x.value = stripAt;
        t.u16(x.tag);
        t.u16(x.type);
        t.u32(x.count);
        // A 16-bit value fills the first half of its field in either byte order, so writing it as
        // 32 bits would misplace it in big-endian files.
        if (x.type == 3) {
            t.u16(x.value);
            t.u16(0);
        } else {
            t.u32(x.value);
        }
    }
    t.u32(0);
    Bytes strip(s.stripLength, '\0');
    for (uint32_t i = 0; i < s.stripLength; ++i)
        strip[i] = char((i * 37 + 11 + i / 251) & 0xFF);
    if (stripOut)
        *stripOut = strip;
    t.b += strip;
    return t.b;
}

size_t FindNth(const Bytes& data, const std::string& text, int n)
{
    size_t at = data.find(text);
    // Steps by one byte, so overlapping matches count: "aa" occurs twice in "aaa".
    while (at != Bytes::npos && n-- > 0)
        at = data.find(text, at + 1);
    return at;
}

}  // namespace pdftest
