/*
 * Builds small JPEG and fax page files in memory, some deliberately malformed, and gives tests the
 * file and decoding helpers to store and examine them. The builders take a JPEG by value and
 * return an altered copy, so one good picture can yield several variants. They patch bytes at
 * fixed JFIF offsets or walk the segments, and so rely on input laid out as MakeJpeg produces it.
 * Results are read back through TurboJPEG for pixels, or through libjpeg where only the header
 * matters. Scratch folders are named here but left for the caller to remove.
 */
#include "DocFixtures.h"

#include <algorithm>

#include <windows.h>
#include <shellapi.h>
#include <cstring>
#include <csetjmp>
#include <cstdio>
#include <turbojpeg.h>
#include <jpeglib.h>

namespace doctest {

// A negative subsamp selects the default: grey sampling for grey pictures, 4:2:0 for colour. Red
// or grey rises left to right and, in colour, green rises top to bottom, so a turned or mirrored
// picture differs from its source.
Bytes MakeJpeg(int width, int height, bool grey, bool makerText, int subsamp, bool progressive)
{
    int bpp = grey ? 1 : 3;
    Bytes pixels(static_cast<size_t>(width) * height * bpp);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * bpp];
            // The divisor falls back to 1 for a picture one pixel wide, which would otherwise
            // divide by zero.
            p[0] = static_cast<unsigned char>((x * 255) / (width > 1 ? width - 1 : 1));
            if (!grey) {
                p[1] = static_cast<unsigned char>((y * 255) / (height > 1 ? height - 1 : 1));
                p[2] = static_cast<unsigned char>(((x / 8 + y / 8) & 1) ? 200 : 40);
            }
        }
    }
    tjhandle tj = tjInitCompress();
    // A null buffer makes TurboJPEG allocate the output itself, so it has to be released with
    // tjFree after the copy.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int ss = subsamp >= 0 ? subsamp : (grey ? TJSAMP_GRAY : TJSAMP_420);
    tjCompress2(tj, pixels.data(), width, width * bpp, height, grey ? TJPF_GRAY : TJPF_RGB, &out, &size, ss, 85,
                progressive ? TJFLAG_PROGRESSIVE : 0);
    tjDestroy(tj);
    Bytes jpeg(out, out + size);
    tjFree(out);
    if (makerText) {
        static const char kText[] = "Qor Veltrano Ro740";
        size_t textLen = sizeof(kText) - 1;
        // A segment length counts its own two bytes but not the marker: 18 characters of text give
        // 20.
        Bytes seg = {0xFF, 0xE1, 0, static_cast<unsigned char>(2 + textLen)};
        seg.insert(seg.end(), kText, kText + textLen);
        // The APP0 length sits at offset 4 and includes itself, so a usual length of 16 puts the
        // end of the segment at 20. The text goes in there, keeping APP0 first.
        size_t app0End = 4 + ((jpeg[4] << 8) | jpeg[5]);
        jpeg.insert(jpeg.begin() + app0End, seg.begin(), seg.end());
    }
    return jpeg;
}

// Changes only the dimensions in the first frame header found; the compressed data still holds the
// original picture.
Bytes WithClaimedSize(Bytes jpeg, int width, int height)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2) {
            // After the marker come two length bytes and one precision byte, then height before
            // width, each high byte first. A width of 1000 is stored as 3 and 232.
            jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[i + 6] = static_cast<unsigned char>(height & 0xFF);
            jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[i + 8] = static_cast<unsigned char>(width & 0xFF);
            break;
        }
    }
    return jpeg;
}

Bytes WithSegmentPastTheEnd(Bytes jpeg, Overrun which)
{
    if (which == Overrun::App0) {
        jpeg[4] = jpeg[5] = 0xFF;  // 65,535 bytes, more than the whole file
        return jpeg;
    }
    // Steps over the run of APPn segments, two marker bytes plus the stated length each time, so
    // the comment lands just behind them.
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] >= 0xE0 && jpeg[pos + 1] <= 0xEF) {
        pos += 2 + ((jpeg[pos + 2] << 8) | jpeg[pos + 3]);
    }
    // The length claims 65,535 bytes while only four follow, so the segment overruns any file with
    // less than that left after it.
    const Bytes comment = {0xFF, 0xFE, 0xFF, 0xFF, 'n', 'o', 't', 'e'};
    jpeg.insert(jpeg.begin() + pos, comment.begin(), comment.end());
    return jpeg;
}

bool WriteBytes(const std::wstring& path, const Bytes& data)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD put = 0;
    BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
    CloseHandle(h);
    return ok && put == data.size();
}

// In Group 4 coding a single 1 bit says a row equals the one above, and the row above the first
// counts as white. An all-white page therefore needs one bit per row whatever its width: 16 rows
// take two bytes of 0xFF.
Bytes WhiteFaxPage(unsigned width, unsigned height)
{
    Bytes strip((height + 7) / 8, 0xFF);
    strip.insert(strip.end(), {0x00, 0x10, 0x01});  // end of facsimile block
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](unsigned v) {
        b.push_back(static_cast<unsigned char>(v));
        b.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Offsets follow from the layout: 8 header bytes, a 2-byte count, 11 entries of 12 bytes and a
    // 4-byte end link put the rationals at 146 and the strip at 162. Adding an entry means
    // changing the count here too.
    const unsigned entries = 11, rationals = 8 + 2 + 12 * entries + 4, data = rationals + 16;
    // Each row is tag, type and value, in the ascending tag order TIFF requires.
    const unsigned e[][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 1}, {259, 3, 4}, {262, 3, 0},
                             {273, 4, data}, {277, 3, 1}, {278, 4, height},
                             {279, 4, static_cast<unsigned>(strip.size())}, {282, 5, rationals},
                             {283, 5, rationals + 8}};
    u16(entries);
    for (const auto& x : e) {
        u16(x[0]);
        u16(x[1]);
        u32(1);
        u32(x[2]);
    }
    u32(0);
    for (int i = 0; i < 2; ++i) {
        u32(300);
        u32(1);
    }
    b.insert(b.end(), strip.begin(), strip.end());
    b.resize(std::max<size_t>(b.size(), 256), 0);  // the least a page file holds
    return b;
}

bool WriteBytesSized(const std::wstring& path, const Bytes& data, long long size)
{
    if (!WriteBytes(path, data)) {
        return false;
    }
    // OPEN_EXISTING keeps the bytes just written; the end of file is then moved to cut or extend
    // them.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER at;
    at.QuadPart = size;
    const bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    return ok;
}

Bytes WithTableRedefinedAfterTheScan(Bytes jpeg, bool warn)
{
    // The length 0x43 is 67: two length bytes, one byte for precision and table number, and 64
    // entries.
    Bytes table = {0xFF, 0xDB, 0x00, 0x43, 0x00};
    table.insert(table.end(), 64, 2);
    // Goes in front of the last two bytes, which must be the end-of-image marker.
    jpeg.insert(jpeg.end() - 2, table.begin(), table.end());
    if (warn) {
        jpeg[11] = 2;  // JFIF 2.01
        jpeg[12] = 1;
    }
    return jpeg;
}

bool TurnedDecodesAs(Bytes jpeg, int w, int h)
{
    if (jpeg.size() <= 20 || jpeg[jpeg.size() - 2] != 0xFF || jpeg.back() != 0xD9 ||
        memcmp(jpeg.data() + 6, "JFIF", 5) != 0) {
        return false;
    }
    // Restores JFIF version 1.1, because libjpeg warns about another major version and TurboJPEG
    // reports a warning as a failure.
    jpeg[11] = 1;
    jpeg[12] = 1;
    int dw = 0, dh = 0;
    Bytes rgb;
    return DecodeRgb(jpeg, &dw, &dh, &rgb) && dw == w && dh == h;
}

// The return value says only whether the file could be opened; the callback's answer goes to
// pSeen, untouched on failure. During the callback, opens that don't share writing fail, ReadBytes
// among them.
bool WhileHeldForWriting(const std::wstring& path, const std::function<bool(const std::wstring&)>& see, bool* pSeen)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    *pSeen = see(path);
    CloseHandle(h);
    return true;
}

std::string ReadLogText(const std::wstring& path)
{
    std::string text;
    // Sharing write and delete lets the log be read while its writer still has it open.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return text;
    }
    text.resize(GetFileSize(h, nullptr));
    DWORD got = 0;
    ReadFile(h, &text[0], static_cast<DWORD>(text.size()), &got, nullptr);
    text.resize(got);
    CloseHandle(h);
    return text;
}

// An unreadable file and an empty one both give an empty result.
Bytes ReadBytes(const std::wstring& path)
{
    Bytes data;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return data;
    }
    DWORD size = GetFileSize(h, nullptr);
    data.resize(size);
    DWORD got = 0;
    ReadFile(h, data.data(), size, &got, nullptr);
    data.resize(got);
    CloseHandle(h);
    return data;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

long long SizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d)) {
        return -1;
    }
    return (static_cast<long long>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

// With a null rgb only the header is read, and the pixel data goes unchecked.
bool DecodeRgb(const Bytes& jpeg, int* w, int* h, Bytes* rgb)
{
    tjhandle tj = tjInitDecompress();
    int ss = 0, cs = 0;
    bool ok = tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), w, h, &ss, &cs) == 0;
    if (ok && rgb) {
        rgb->resize(static_cast<size_t>(*w) * *h * 3);
        ok = tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), rgb->data(), *w, *w * 3, *h,
                           TJPF_RGB, 0) == 0;
    }
    tjDestroy(tj);
    return ok;
}

namespace {
// The libjpeg part must stay first, since the error exit casts its pointer back to the whole
// struct.
struct HeaderError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};
// Jumps out because libjpeg's default handler ends the process and this callback must not return.
void HeaderErrorExit(j_common_ptr c) { longjmp(reinterpret_cast<HeaderError*>(c->err)->jump, 1); }
void HeaderQuiet(j_common_ptr) {}
}  // namespace

bool ReadJpegHeader(const Bytes& jpeg, JpegHeader* header)
{
    // The library's own header reader: TurboJPEG's refuses samplings it has
    // no name for, which a lossless turn keeps.
    jpeg_decompress_struct c;
    HeaderError err;
    std::memset(&c, 0, sizeof(c));
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = HeaderErrorExit;
    err.pub.output_message = HeaderQuiet;
    // Has to be set before the decompressor is created, as that call can already raise an error.
    // On this path the header is left unwritten.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    const bool ok = jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK;
    header->width = static_cast<int>(c.image_width);
    header->height = static_cast<int>(c.image_height);
    header->space = c.jpeg_color_space;
    header->components = c.num_components;
    jpeg_destroy_decompress(&c);
    return ok;
}

bool JpegSizeOf(const Bytes& jpeg, int* w, int* h)
{
    JpegHeader header;
    const bool ok = ReadJpegHeader(jpeg, &header);
    *w = header.width;
    *h = header.height;
    return ok;
}

bool JpegSize(const std::wstring& path, int* w, int* h)
{
    Bytes data = ReadBytes(path);
    return !data.empty() && DecodeRgb(data, w, h, nullptr);
}

std::wstring ScratchDir(const wchar_t* tag)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    std::wstring dir = std::wstring(temp) + L"docfile_" + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                       std::to_wstring(++counter);
    // Clears leftovers from an earlier process that had the same id.
    RemoveTree(dir);
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

void RemoveTree(const std::wstring& dir)
{
    if (!Exists(dir)) {
        return;
    }
    // The shell expects a list of paths ended by an extra null; c_str supplies the second one.
    std::wstring from = dir + L'\0';
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    SHFileOperationW(&op);
}

// Subfolders count as one entry each and aren't entered; a missing folder gives 0.
int CountFiles(const std::wstring& dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int n = 0;
    do {
        if (wcscmp(fd.cFileName, L".") != 0 && wcscmp(fd.cFileName, L"..") != 0) {
            ++n;
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

}  // namespace doctest
