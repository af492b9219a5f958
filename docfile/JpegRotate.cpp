#include "docfile/JpegRotate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <turbojpeg.h>

#include "docfile/JpegDecode.h"
#include "docfile/JpegFrame.h"

namespace QorImage {

namespace {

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

// Whether the data is a whole JPEG of width x height: the walk of its
// markers finds a frame of that size and a scan, and the data ends with its
// end of image. What an encoder writes ends so only when it has finished:
// its entropy-coded data never holds that marker, and a segment cut short
// before the scan is refused by the walk.
bool IsWholePicture(const unsigned char* data, size_t size, int width, int height)
{
    JpegFrame f;
    return data && size >= 4 && data[size - 2] == 0xFF && data[size - 1] == 0xD9 && ReadJpegFrame(data, size, &f) &&
           f.scans > 0 && f.width == width && f.height == height;
}

// The pixels turned and encoded again; the caller has checked that this
// way stays within the bounds (JpegPixelTurnFits).
bool Reencode(const std::vector<unsigned char>& in, int angle, std::vector<unsigned char>& out)
{
    JpegInfo info;
    if (!ReadJpegInfo(in.data(), in.size(), &info)) {
        return false;
    }
    const int w = info.width, h = info.height;
    // The turned picture keeps the source's sampling, turned with it; one
    // TurboJPEG has no name for is written without subsampling, so that
    // nothing of the source's detail is lost.
    const int ss = info.subsamp < 0 ? TJSAMP_444 : info.subsamp;
    const bool grey = ss == TJSAMP_GRAY;
    const int bpp = grey ? 1 : 3;
    const int pf = grey ? TJPF_GRAY : TJPF_RGB;
    const int ow = (angle == 180) ? w : h;
    const int oh = (angle == 180) ? h : w;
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
    std::vector<unsigned char> src;
    if (!DecodeJpeg(in.data(), in.size(), w, h, grey ? JpegPixels::Grey : JpegPixels::Rgb, false,
                    [&](int dw, int dh) {
                        src.resize(static_cast<size_t>(dw) * dh * bpp);
                        return dw == w && dh == h ? JpegTarget{src.data(), static_cast<size_t>(w) * bpp}
                                                  : JpegTarget{};
                    })) {
        return false;
    }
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
    tjhandle enc = tjInitCompress();
    if (!enc) {
        return false;
    }
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    int rc = tjCompress2(enc, dst.data(), ow, ow * bpp, oh, pf, &jpeg, &jpegSize, outSamp, kReencodeQuality, 0);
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

bool ReencodeOrNothing(const std::vector<unsigned char>& in, int angle, std::vector<unsigned char>& out)
{
    try {
        return Reencode(in, angle, out);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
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
    // Damaged, or beyond what a page can take: its coefficients twice or its
    // pixels, its data, its scans and their work (JpegFrame.h).
    JpegFrame frame;
    const JpegTurnWay way = JpegTurnFits(in.data(), in.size(), angle, &frame);
    if (way == JpegTurnWay::Refused) {
        return false;
    }
    if (way == JpegTurnWay::Pixels) {
        return ReencodeOrNothing(in, angle, out);
    }
    const int turnedWidth = angle == 180 ? frame.width : frame.height;
    const int turnedHeight = angle == 180 ? frame.height : frame.width;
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
    int rc = tjTransform(tj, in.data(), static_cast<unsigned long>(in.size()), 1, &dst, &dstSize, &xf,
                         TJFLAG_LIMITSCANS);
    // A warning of the decoder (a picture cut short, an unusual header) is
    // not a failure: the turn holds what was decoded. But TurboJPEG tells of
    // a warning also when a fatal error came after it, and then hands back
    // what its encoder had written when it stopped, or a buffer it never
    // wrote at all: whether the turn was made follows from that data.
    const bool warned = rc != 0 && tjGetErrorCode(tj) == TJERR_WARNING;
    tjDestroy(tj);
    if ((rc == 0 || warned) && IsWholePicture(dst, dstSize, turnedWidth, turnedHeight)) {
        out.assign(dst, dst + dstSize);
        tjFree(dst);
        return true;
    }
    if (dst) {
        tjFree(dst);
    }
    // A transform refused or failed: turn the pixels, within their own bounds.
    return JpegPixelTurnFits(frame, in.size()) && ReencodeOrNothing(in, angle, out);
}

} // namespace QorImage
