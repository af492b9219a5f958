/*
 * Reads and writes picture files and turns pictures into thumbnails, choosing the decoder from the
 * leading bytes: JPEG data goes to libjpeg-turbo, while TIFF, PNG and BMP go to GDI+ once their
 * claimed size is within bounds. MakeThumbnail ties the helpers together: it reads the source,
 * makes the target folder, decodes, draws at the size ThumbnailSize gives and saves by the
 * target's extension. GDI+ must be started, by a GdiplusSession or by the caller, while its
 * bitmaps are in use. Bitmaps returned as plain pointers belong to the caller.
 */
#include "docfile/ImageUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <objidl.h>
#include <gdiplus.h>
#include <turbojpeg.h>

#include "docfile/JpegDecode.h"
#include "docfile/JpegSession.h"

using namespace Gdiplus;

namespace QorImage {

GdiplusSession::GdiplusSession()
{
    GdiplusStartupInput input;
    if (GdiplusStartup(&m_token, &input, nullptr) != Ok) {
        // Zero marks a failed start: IsStarted then answers false and the destructor skips the
        // shutdown.
        m_token = 0;
    }
}

GdiplusSession::~GdiplusSession()
{
    if (m_token != 0) {
        GdiplusShutdown(m_token);
    }
}

bool ReadPictureFile(const wchar_t* path, std::vector<unsigned char>& out, size_t maxBytes)
{
    out.clear();
    if (!path || !path[0]) {
        return false;
    }
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size;
    // The bound also keeps the later cast to size_t exact, since maxBytes is itself a size_t.
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart > 0 && static_cast<uint64_t>(size.QuadPart) <= maxBytes;
    if (ok) {
        try {
            out.resize(static_cast<size_t>(size.QuadPart));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        size_t done = 0;
        while (ok && done < out.size()) {
            // ReadFile takes a 32-bit count, so the file is read in pieces of at most 16 MiB; 40
            // MiB takes pieces of 16, 16 and 8.
            DWORD chunk = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 24));
            DWORD got = 0;
            // At the end of a file ReadFile succeeds with zero bytes. Counting that as failure
            // ends the loop when the file turns out shorter than the size asked before.
            ok = ReadFile(h, out.data() + done, chunk, &got, nullptr) && got > 0;
            done += got;
        }
    }
    CloseHandle(h);
    if (!ok) {
        out.clear();
        // clear() alone would keep the buffer allocated, and it may be as large as maxBytes.
        out.shrink_to_fit();
    }
    return ok;
}

bool WriteWholeFile(const wchar_t* path, const unsigned char* data, size_t size, bool durable)
{
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < size) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 24));
        DWORD put = 0;
        // A short write, as on a full disk, counts as failure even when the call itself succeeds.
        ok = WriteFile(h, data + done, chunk, &put, nullptr) && put == chunk;
        done += put;
    }
    if (ok && durable && !FlushFileBuffers(h)) {
        ok = false;
    }
    // The close is checked too, so an error reported this late still makes the write fail.
    if (!CloseHandle(h)) {
        ok = false;
    }
    if (!ok) {
        // This must follow the close: the handle was opened without delete sharing, so the file
        // could not be deleted while it was open.
        DeleteFileW(path);
    }
    return ok;
}

// w and h must be above zero, as they are divisors; MakeThumbnail passes sizes that its decoders
// have already checked. For 1600 x 1200 in 200 x 200, the ratios are 0.125 and 0.1667, so s is
// 0.125 and the result 200 x 150. A strip of 1600 x 4 gives a height of 0.5, truncated to 0 and
// raised to 1.
void ThumbnailSize(int w, int h, int maxW, int maxH, int* tw, int* th)
{
    double sw = static_cast<double>(maxW) / w;
    double sh = static_cast<double>(maxH) / h;
    double s = (sw < sh) ? sw : sh;  // on a tie the height ratio, which is equal
    int x = static_cast<int>(w * s);
    int y = static_cast<int>(h * s);
    *tw = x < 1 ? 1 : x;
    *th = y < 1 ? 1 : y;
}

bool EncodeJpegFile(const wchar_t* path, const unsigned char* pixels, int width, int stride,
                    int height, bool grey, int quality)
{
    tjhandle tj = tjInitCompress();
    if (!tj) {
        return false;
    }
    // With a null buffer and size 0, tjCompress2 allocates the output itself, which is why tjFree
    // releases it below, also after a failed compression.
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    int rc = tjCompress2(tj, pixels, width, stride, height, grey ? TJPF_GRAY : TJPF_BGR, &jpeg,
                         &jpegSize, grey ? TJSAMP_GRAY : TJSAMP_420, quality, 0);
    bool ok = rc == 0 && jpeg && WriteWholeFile(path, jpeg, jpegSize);
    if (jpeg) {
        tjFree(jpeg);
    }
    tjDestroy(tj);
    return ok;
}

bool SaveBitmapAsJpeg(Bitmap* bitmap, const wchar_t* path, int quality)
{
    if (!bitmap) {
        return false;
    }
    int w = static_cast<int>(bitmap->GetWidth());
    int h = static_cast<int>(bitmap->GetHeight());
    if (w <= 0 || h <= 0) {
        return false;
    }
    Rect all(0, 0, w, h);
    BitmapData data;
    // GDI+ converts to 24 bits here whatever the bitmap's own format. In memory that format lies
    // as blue, green, red, which matches the TJPF_BGR that EncodeJpegFile uses for colour.
    if (bitmap->LockBits(&all, ImageLockModeRead, PixelFormat24bppRGB, &data) != Ok) {
        return false;
    }
    bool ok = false;
    if (data.Stride > 0) {
        ok = EncodeJpegFile(path, static_cast<unsigned char*>(data.Scan0), w, data.Stride, h, false, quality);
    } else {
        // Bottom-up rows: hand libjpeg-turbo a top-down copy.
        int rowBytes = w * 3;
        std::vector<unsigned char> copy(static_cast<size_t>(rowBytes) * h);
        // With a negative stride, Scan0 still points to the top row and later rows lie at lower
        // addresses. For width 101 and stride -304, row 2 is read 608 bytes before Scan0 and
        // stored at 2 * 303 = 606, without the padding.
        for (int y = 0; y < h; ++y) {
            memcpy(copy.data() + static_cast<size_t>(y) * rowBytes,
                   static_cast<unsigned char*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride, rowBytes);
        }
        ok = EncodeJpegFile(path, copy.data(), w, rowBytes, h, false, quality);
    }
    // The unlock waits until encoding is over, because with a positive stride the encoder reads
    // the locked memory directly.
    bitmap->UnlockBits(&data);
    return ok;
}

namespace {

bool EncoderClsidForPath(const wchar_t* path, CLSID* clsid)
{
    const wchar_t* dot = wcsrchr(path, L'.');
    const wchar_t* slash = wcsrchr(path, L'\\');
    // A dot before the last backslash belongs to a folder name, as in "C:\a.b\pic", so such a path
    // has no extension.
    if (!dot || (slash && dot < slash)) {
        return false;
    }
    UINT num = 0, bytes = 0;
    if (GetImageEncodersSize(&num, &bytes) != Ok || bytes == 0) {
        return false;
    }
    // The buffer is sized in bytes rather than as num records, because the strings the records
    // point to lie in it as well. It has to stay alive while codecs is read.
    std::vector<unsigned char> buf(bytes);
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(buf.data());
    if (GetImageEncoders(num, bytes, codecs) != Ok) {
        return false;
    }
    for (UINT i = 0; i < num; ++i) {
        // FilenameExtension looks like "*.BMP;*.DIB;*.RLE".
        std::wstring exts = codecs[i].FilenameExtension ? codecs[i].FilenameExtension : L"";
        size_t pos = 0;
        // For "*.BMP;*.DIB;*.RLE", 17 characters long, pos takes the values 0, 6 and 12; the last
        // piece sets it to 18, which ends the loop.
        while (pos <= exts.size()) {
            size_t end = exts.find(L';', pos);
            if (end == std::wstring::npos) {
                end = exts.size();
            }
            std::wstring one = exts.substr(pos, end - pos);
            // Skipping the star leaves ".BMP", which is compared with the path's extension, dot
            // included and case ignored.
            if (one.size() > 1 && one[0] == L'*' && _wcsicmp(one.c_str() + 1, dot) == 0) {
                *clsid = codecs[i].Clsid;
                return true;
            }
            pos = end + 1;
        }
    }
    return false;
}

// No check for a backslash is needed: after a dot in a folder name the comparison would see
// something like ".jpg\pic", which matches neither extension.
bool IsJpegPath(const wchar_t* path)
{
    const wchar_t* dot = wcsrchr(path, L'.');
    return dot && (_wcsicmp(dot, L".jpg") == 0 || _wcsicmp(dot, L".jpeg") == 0);
}

// bmp must not be null. JPEG targets bypass the GDI+ encoder so that kDefaultJpegQuality applies;
// other formats are saved with the encoder's default parameters.
bool SaveThumbnailBitmap(Bitmap* bmp, const wchar_t* dst)
{
    if (IsJpegPath(dst)) {
        return SaveBitmapAsJpeg(bmp, dst, kDefaultJpegQuality);
    }
    CLSID clsid;
    if (!EncoderClsidForPath(dst, &clsid)) {
        return false;
    }
    return bmp->Save(dst, &clsid, nullptr) == Ok;
}

// Draws src scaled into a new tw x th 24-bit bitmap on black.
Bitmap* DrawScaled(Image* src, int sw, int sh, int tw, int th)
{
    auto* out = new Bitmap(tw, th, PixelFormat24bppRGB);
    if (out->GetLastStatus() != Ok) {
        delete out;
        return nullptr;
    }
    Graphics g(out);
    // Where the source is transparent, this black shows through.
    g.Clear(Color(255, 0, 0, 0));
    g.SetInterpolationMode(InterpolationModeBilinear);
    // Samples are taken at pixel centres; without this the scaled picture would be shifted by a
    // fraction of a pixel.
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    ImageAttributes attrs;
    // Filtering at the border reads past the edge of the source. Mirroring the picture there keeps
    // the black background from bleeding into the outermost pixels.
    attrs.SetWrapMode(WrapModeTileFlipXY);
    // Giving the source rectangle in pixels and the target as a Rect keeps the picture's
    // resolution out of the scaling.
    Status st = g.DrawImage(src, Rect(0, 0, tw, th), 0, 0, sw, sh, UnitPixel, &attrs);
    if (st != Ok) {
        delete out;
        return nullptr;
    }
    return out;
}

// These four build numbers byte by byte, so p needs no alignment, but the caller must have checked
// that 2 or 4 bytes are there. The bytes 10 27 00 00 (hex) give 10000 through Le32.
uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const unsigned char* p) { return Le16(p) | (Le16(p + 2) << 16); }
uint32_t Be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
uint32_t Be32(const unsigned char* p) { return (Be16(p) << 16) | Be16(p + 2); }

// The width and height that the header of a TIFF (its first image), PNG or
// BMP claims; false for data of any other kind, or a header cut short.
bool ClaimedSize(const unsigned char* d, size_t n, uint64_t* w, uint64_t* h)
{
    *w = *h = 0;
    if (n >= 8 && (memcmp(d, "II*\0", 4) == 0 || memcmp(d, "MM\0*", 4) == 0)) {
        const bool le = d[0] == 'I';
        auto u16 = [&](size_t at) { return le ? Le16(d + at) : Be16(d + at); };
        auto u32 = [&](size_t at) { return le ? Le32(d + at) : Be32(d + at); };
        const size_t ifd = u32(4);
        // Testing ifd > n first keeps the unsigned n - ifd from wrapping around.
        if (ifd > n || n - ifd < 2) {
            return false;
        }
        const size_t count = u16(ifd);
        // Entries are 12 bytes long and are read only when they lie whole in the data, whatever
        // count claims. With ifd 8, count 3 and n 40, the entries end at 22, 34 and 46, so two are
        // read.
        for (size_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= n; ++i) {
            const size_t e = ifd + 2 + 12 * i;
            const uint32_t tag = u16(e), type = u16(e + 2);
            // A 16-bit value (type 3) sits in the first two bytes of the field in either byte
            // order, so reading 32 bits would be wrong for big-endian files. Other types count as
            // 0, which makes the size refused at the end.
            const uint32_t value = type == 3 ? u16(e + 8) : type == 4 ? u32(e + 8) : 0;
            if (tag == 256) {
                *w = value;
            } else if (tag == 257) {
                *h = value;
            }
        }
    } else if (n >= 24 && memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0 && memcmp(d + 12, "IHDR", 4) == 0) {
        *w = Be32(d + 16);
        *h = Be32(d + 20);
    } else if (n >= 26 && d[0] == 'B' && d[1] == 'M') {
        // A header of 12 bytes is the old BMP form with 16-bit sizes; the longer ones hold signed
        // 32-bit sizes.
        if (Le32(d + 14) == 12) {
            *w = Le16(d + 18);
            *h = Le16(d + 20);
        } else {
            // A negative height marks rows stored top-down, so its magnitude is used, widened to
            // 64 bits first because the lowest 32-bit value has no positive counterpart. A
            // negative width becomes 0 and is refused.
            const int32_t bw = static_cast<int32_t>(Le32(d + 18)), bh = static_cast<int32_t>(Le32(d + 22));
            *w = bw < 0 ? 0 : static_cast<uint64_t>(bw);
            *h = bh < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(bh)) : static_cast<uint64_t>(bh);
        }
    }
    return *w > 0 && *h > 0;
}

// Whether GDI+ may be given the picture: its claimed size within the
// largest picture taken (JpegFrame.h) and, at four bytes a pixel (GDI+ draws
// every picture through 32-bit pixels, whatever its own format), within the
// memory bound together with the data.
bool FitsForGdiplus(const unsigned char* data, size_t size)
{
    uint64_t w = 0, h = 0;
    if (!ClaimedSize(data, size, &w, &h)) {
        return false;
    }
    // Comparing short with short and long with long treats upright and sideways pages alike. The
    // side limits also have to come before the product: two sides of 2^31 would make w * h * 4
    // equal 2^64, which wraps to 0 and would pass the memory bound.
    const uint64_t shortSide = std::min(w, h), longSide = std::max(w, h);
    return shortSide <= static_cast<uint64_t>(kMaxPictureShortSide) &&
           longSide <= static_cast<uint64_t>(kMaxPictureLongSide) && size + w * h * 4 <= kMaxJpegBytes;
}

// A copy of a loaded picture in memory of its own, with its resolution, so
// that the stream or file it came from can go at once.
Bitmap* OwnCopy(Bitmap* loaded)
{
    if (!loaded || loaded->GetLastStatus() != Ok || loaded->GetWidth() == 0 || loaded->GetHeight() == 0) {
        return nullptr;
    }
    int w = static_cast<int>(loaded->GetWidth());
    int h = static_cast<int>(loaded->GetHeight());
    PixelFormat pf = loaded->GetPixelFormat();
    Bitmap* result;
    // Palette pictures keep their format and so stay small; others become 24-bit, which drops an
    // alpha channel.
    if (pf == PixelFormat1bppIndexed || pf == PixelFormat4bppIndexed || pf == PixelFormat8bppIndexed) {
        result = loaded->Clone(Rect(0, 0, w, h), pf);
    } else {
        result = loaded->Clone(Rect(0, 0, w, h), PixelFormat24bppRGB);
    }
    // GDI+ can return an object whose status is an error, so a non-null pointer alone does not
    // mean success.
    if (result && result->GetLastStatus() != Ok) {
        delete result;
        result = nullptr;
    }
    if (result) {
        REAL dx = loaded->GetHorizontalResolution();
        REAL dy = loaded->GetVerticalResolution();
        if (dx > 0 && dy > 0) {
            result->SetResolution(dx, dy);
        }
    }
    return result;
}

} // namespace

bool IsJpegData(const unsigned char* data, size_t size)
{
    return data && size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

bool MakeFolderFor(const wchar_t* path)
{
    std::wstring dir = path ? path : L"";
    size_t cut = dir.find_last_of(L"\\/");
    // A bare file name, or one directly under the root, needs no folder made, and neither does a
    // null path.
    if (cut == std::wstring::npos || cut == 0) {
        return true;
    }
    dir.resize(cut);
    DWORD attrs = GetFileAttributesW(dir.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES) {
        // A plain file of that name is in the way and makes this fail.
        return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    // Each missing level from the top; the drive or the server and share
    // of a network path are never made.
    size_t from = 0;
    // For the folder "C:\a\b" the search starts after "C:\", so the levels tried are "C:\a" and
    // "C:\a\b".
    if (dir.size() >= 2 && dir[1] == L':') {
        from = 3;
    } else if (dir.compare(0, 2, L"\\\\") == 0) {
        // For "\\srv\share\x\y" the separators after the server and the share are at 5 and 11, so
        // the search starts at 12 and the first level tried is "\\srv\share\x".
        size_t server = dir.find(L'\\', 2);
        from = server == std::wstring::npos ? dir.size() : dir.find(L'\\', server + 1);
        from = from == std::wstring::npos ? dir.size() : from + 1;
    }
    for (size_t at = dir.find_first_of(L"\\/", from); ; at = dir.find_first_of(L"\\/", at + 1)) {
        // When no separator is left, at is npos and substr gives the whole folder, so the last
        // level is handled before the loop ends.
        std::wstring level = dir.substr(0, at);
        if (!level.empty() && GetFileAttributesW(level.c_str()) == INVALID_FILE_ATTRIBUTES) {
            // The result is not looked at, since another process may make the same level in
            // between; the check after the loop decides.
            CreateDirectoryW(level.c_str(), nullptr);
        }
        if (at == std::wstring::npos) {
            break;
        }
    }
    attrs = GetFileAttributesW(dir.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Bitmap* LoadBitmapFromBytes(const unsigned char* data, size_t size)
{
    // JPEG data is libjpeg-turbo's alone: what it refuses goes to no
    // second decoder in this process. Other pictures claiming more than a
    // picture may have never reach GDI+ (which took such a claim of a few
    // bytes as far as a crash).
    if (!data || size == 0 || IsJpegData(data, size) || !FitsForGdiplus(data, size)) {
        return nullptr;
    }
    // CreateStreamOnHGlobal needs movable memory.
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!mem) {
        return nullptr;
    }
    void* p = GlobalLock(mem);
    if (!p) {
        GlobalFree(mem);
        return nullptr;
    }
    memcpy(p, data, size);
    GlobalUnlock(mem);
    IStream* stream = nullptr;
    // TRUE hands the memory to the stream, which frees it on its last release; GlobalFree is
    // therefore called only where no stream was made.
    if (CreateStreamOnHGlobal(mem, TRUE, &stream) != S_OK || !stream) {
        GlobalFree(mem);
        return nullptr;
    }
    // GDI+ may go on reading the stream for as long as the loaded bitmap lives. Hence the order:
    // copy, delete the loaded bitmap, then release the stream.
    Bitmap* loaded = Bitmap::FromStream(stream);
    Bitmap* result = OwnCopy(loaded);
    delete loaded;
    stream->Release();
    return result;
}

bool MakeThumbnail(const wchar_t* src, const wchar_t* dst, int maxW, int maxH)
{
    // One budget from the first byte read to the last one written.
    JpegBudget::Scope budget;
    // Clears what an earlier picture left, so that a failure before any JPEG work is not taken for
    // a JPEG failure.
    detail::SetFailure(JpegFailure::None);
    if (!src || !dst || maxW <= 0 || maxH <= 0) {
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!ReadPictureFile(src, bytes)) {
        return false;
    }
    // Every thumbnail is written here: its folder may have been removed
    // since the program started.
    if (!MakeFolderFor(dst)) {
        return false;
    }
    int w = 0, h = 0, tw = 0, th = 0;
    std::unique_ptr<Bitmap> thumb;
    if (IsJpegData(bytes.data(), bytes.size())) {
        // A JPEG that libjpeg-turbo refuses (damaged), or that lies beyond
        // what a page can take to decode (JpegFrame.h), is not thumbnailed
        // at all.
        JpegPicture picture(bytes.data(), bytes.size());
        JpegInfo info;
        if (!picture.Info(&info)) {
            return false;
        }
        w = info.width;
        h = info.height;
        // The size comes before the decode, which picks its scale from it.
        ThumbnailSize(w, h, maxW, maxH, &tw, &th);
        // The smallest scaled decoding that still covers the thumbnail; a
        // decode that only warned gives what it decoded.
        int sw = 0, sh = 0, pitch = 0;
        std::vector<unsigned char> pixels;
        // The callback runs once the scale is chosen, so sw, sh and pitch hold the decoded size
        // only after Decode has called it. A failed allocation in resize is caught inside Decode
        // and ends as false.
        if (!picture.Decode(tw, th, JpegPixels::Bgr, true, [&](int dw, int dh) {
                sw = dw;
                sh = dh;
                // GDI+ wants rows in multiples of four bytes: for a width of 101, 303 becomes 304.
                pitch = (sw * 3 + 3) & ~3;
                pixels.resize(static_cast<size_t>(pitch) * sh);
                return JpegTarget{pixels.data(), static_cast<size_t>(pitch)};
            })) {
            return false;
        }
        // picture still points into these bytes, so it must not be used from here on.
        bytes.clear();
        bytes.shrink_to_fit();
        // No drawing is needed when the decoder already hit the size: 1600 x 1200 in 200 x 200
        // decodes at 1/8 to exactly 200 x 150.
        if (sw == tw && sh == th && IsJpegPath(dst)) {
            return EncodeJpegFile(dst, pixels.data(), tw, pitch, th, false, kDefaultJpegQuality);
        }
        // This bitmap uses pixels in place without copying, so the vector must outlive it and stay
        // unresized until the drawing is done.
        Bitmap decoded(sw, sh, pitch, PixelFormat24bppRGB, pixels.data());
        if (decoded.GetLastStatus() != Ok) {
            return false;
        }
        thumb.reset(DrawScaled(&decoded, sw, sh, tw, th));
    } else {
        std::unique_ptr<Bitmap> image(LoadBitmapFromBytes(bytes.data(), bytes.size()));
        // The bitmap has memory of its own, so the file's bytes can go before the drawing takes
        // more.
        bytes.clear();
        bytes.shrink_to_fit();
        if (!image) {
            return false;
        }
        w = static_cast<int>(image->GetWidth());
        h = static_cast<int>(image->GetHeight());
        ThumbnailSize(w, h, maxW, maxH, &tw, &th);
        thumb.reset(DrawScaled(image.get(), w, h, tw, th));
    }
    if (!thumb) {
        return false;
    }
    return SaveThumbnailBitmap(thumb.get(), dst);
}

} // namespace QorImage
