#include "docfile/JpegRotate.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <turbojpeg.h>

#include "docfile/ImageUtil.h"

namespace QorImage {

namespace {

// Largest picture turned: well above a 1200-dpi A3 colour page. A frame
// header claiming more comes from a damaged or crafted file, and turning it
// would take gigabytes whether the coefficients or the pixels are turned.
constexpr uint64_t kMaxPictureBytes = uint64_t(1) << 30;

bool PictureFits(const std::vector<unsigned char>& in)
{
    int w = 0, h = 0, ss = 0;
    if (!JpegHeader(in.data(), in.size(), &w, &h, &ss)) {
        return false;  // damaged, or a picture no page can be
    }
    const uint64_t bpp = ss == TJSAMP_GRAY ? 1 : 3;
    return uint64_t(w) * uint64_t(h) * bpp <= kMaxPictureBytes;
}

// The APPn and COM segments before the start of scan, each with its marker.
std::vector<unsigned char> MarkerSegments(const std::vector<unsigned char>& jpeg)
{
    std::vector<unsigned char> segs;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        unsigned char m = jpeg[pos + 1];
        if (m == 0xFF) {
            ++pos;  // fill byte
            continue;
        }
        if (m == 0xDA || m == 0xD9) {
            break;
        }
        size_t len = (static_cast<size_t>(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
        if (len < 2 || pos + 2 + len > jpeg.size()) {
            break;
        }
        if ((m >= 0xE0 && m <= 0xEF) || m == 0xFE) {
            segs.insert(segs.end(), jpeg.begin() + pos, jpeg.begin() + pos + 2 + len);
        }
        pos += 2 + len;
    }
    return segs;
}

// Offset of the first segment after SOI that is not APPn/COM.
size_t SkipLeadingMarkers(const unsigned char* data, size_t size)
{
    size_t pos = 2;
    while (pos + 4 <= size && data[pos] == 0xFF) {
        unsigned char m = data[pos + 1];
        if (!((m >= 0xE0 && m <= 0xEF) || m == 0xFE)) {
            break;
        }
        size_t len = (static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3];
        pos += 2 + len;
    }
    return pos <= size ? pos : 2;
}

bool Reencode(const std::vector<unsigned char>& in, int angle, std::vector<unsigned char>& out)
{
    tjhandle dec = tjInitDecompress();
    if (!dec) {
        return false;
    }
    int w = 0, h = 0, ss = 0, cs = 0;
    if (tjDecompressHeader3(dec, in.data(), static_cast<unsigned long>(in.size()), &w, &h, &ss, &cs) != 0) {
        tjDestroy(dec);
        return false;
    }
    const bool grey = ss == TJSAMP_GRAY;
    const int bpp = grey ? 1 : 3;
    const int pf = grey ? TJPF_GRAY : TJPF_RGB;
    std::vector<unsigned char> src(static_cast<size_t>(w) * h * bpp);
    int rc = tjDecompress2(dec, in.data(), static_cast<unsigned long>(in.size()), src.data(), w, w * bpp, h, pf, 0);
    bool warnOnly = rc != 0 && tjGetErrorCode(dec) == TJERR_WARNING;
    tjDestroy(dec);
    if (rc != 0 && !warnOnly) {
        return false;
    }
    const int ow = (angle == 180) ? w : h;
    const int oh = (angle == 180) ? h : w;
    std::vector<unsigned char> dst(static_cast<size_t>(ow) * oh * bpp);
    // In tiles, so that the rows read and the rows written stay in cache.
    const int kTile = 64;
    for (int ty = 0; ty < h; ty += kTile) {
        const int yEnd = ty + kTile < h ? ty + kTile : h;
        for (int tx = 0; tx < w; tx += kTile) {
            const int xEnd = tx + kTile < w ? tx + kTile : w;
            for (int y = ty; y < yEnd; ++y) {
                const unsigned char* row = src.data() + static_cast<size_t>(y) * w * bpp;
                for (int x = tx; x < xEnd; ++x) {
                    int nx, ny;
                    if (angle == 90) {        // clockwise
                        nx = h - 1 - y;
                        ny = x;
                    } else if (angle == 180) {
                        nx = w - 1 - x;
                        ny = h - 1 - y;
                    } else {                  // 270 clockwise
                        nx = y;
                        ny = w - 1 - x;
                    }
                    unsigned char* d = dst.data() + (static_cast<size_t>(ny) * ow + nx) * bpp;
                    const unsigned char* s0 = row + static_cast<size_t>(x) * bpp;
                    d[0] = s0[0];
                    if (bpp == 3) {
                        d[1] = s0[1];
                        d[2] = s0[2];
                    }
                }
            }
        }
    }
    src.clear();
    src.shrink_to_fit();
    int outSamp = ss;
    if (angle != 180) {
        if (ss == TJSAMP_422) {
            outSamp = TJSAMP_440;
        } else if (ss == TJSAMP_440) {
            outSamp = TJSAMP_422;
        } else if (ss == TJSAMP_411) {
            outSamp = TJSAMP_420;
        }
    }
    tjhandle enc = tjInitCompress();
    if (!enc) {
        return false;
    }
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    rc = tjCompress2(enc, dst.data(), ow, ow * bpp, oh, pf, &jpeg, &jpegSize, outSamp, kReencodeQuality, 0);
    tjDestroy(enc);
    if (rc != 0 || !jpeg) {
        if (jpeg) {
            tjFree(jpeg);
        }
        return false;
    }
    // SOI, the source's own marker segments, then the new tables and scan.
    std::vector<unsigned char> markers = MarkerSegments(in);
    size_t body = SkipLeadingMarkers(jpeg, jpegSize);
    out.clear();
    out.reserve(2 + markers.size() + (jpegSize - body));
    out.push_back(0xFF);
    out.push_back(0xD8);
    out.insert(out.end(), markers.begin(), markers.end());
    out.insert(out.end(), jpeg + body, jpeg + jpegSize);
    tjFree(jpeg);
    return true;
}

} // namespace

bool RotateJpeg(const std::vector<unsigned char>& in, int angle, std::vector<unsigned char>& out)
{
    int op;
    switch (angle) {
    case 90: op = TJXOP_ROT90; break;
    case 180: op = TJXOP_ROT180; break;
    case 270: op = TJXOP_ROT270; break;
    default: return false;
    }
    if (in.size() < 4 || in[0] != 0xFF || in[1] != 0xD8 || !PictureFits(in)) {
        return false;
    }
    tjhandle tj = tjInitTransform();
    if (!tj) {
        return false;
    }
    tjtransform xf;
    memset(&xf, 0, sizeof(xf));
    xf.op = op;
    xf.options = TJXOPT_PERFECT;
    unsigned char* dst = nullptr;
    unsigned long dstSize = 0;
    int rc = tjTransform(tj, in.data(), static_cast<unsigned long>(in.size()), 1, &dst, &dstSize, &xf, 0);
    tjDestroy(tj);
    if (rc == 0 && dst) {
        out.assign(dst, dst + dstSize);
        tjFree(dst);
        return true;
    }
    if (dst) {
        tjFree(dst);
    }
    // Not a whole number of MCUs (or a transform refused): turn the pixels.
    try {
        return Reencode(in, angle, out);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

} // namespace QorImage
