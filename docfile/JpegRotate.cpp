#include "docfile/JpegRotate.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>
#include <turbojpeg.h>

#include "docfile/JpegDecode.h"
#include "docfile/JpegFrame.h"
#include "docfile/JpegSession.h"

extern "C" {
#include <transupp.h>
}

namespace QorImage {

namespace {

// Whether a segment (from its marker on) is Adobe's, which says how the
// components are coded: as they are (RGB or CMYK), YCbCr or YCCK.
bool IsAdobeSegment(const unsigned char* seg, size_t bytes)
{
    return seg[1] == 0xEE && bytes >= 4 + 5 && memcmp(seg + 4, "Adobe", 5) == 0;
}

// The APPn and COM segments before the start of scan, each with its
// marker: Adobe's alone, or every other one.
std::vector<unsigned char> MarkerSegments(const unsigned char* jpeg, size_t size, bool adobe)
{
    std::vector<unsigned char> segs;
    size_t pos = 2;
    while (pos + 4 <= size && jpeg[pos] == 0xFF) {
        unsigned char m = jpeg[pos + 1];
        if (m == 0xFF) {
            ++pos;  // fill byte
            continue;
        }
        if (m == 0xDA || m == 0xD9) {
            break;
        }
        size_t len = (static_cast<size_t>(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
        if (len < 2 || pos + 2 + len > size) {
            break;
        }
        if (((m >= 0xE0 && m <= 0xEF) || m == 0xFE) && IsAdobeSegment(jpeg + pos, 2 + len) == adobe) {
            segs.insert(segs.end(), jpeg + pos, jpeg + pos + 2 + len);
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

// The pixels of a w x h picture, N bytes each, turned clockwise by angle
// into dst, in tiles, so that the rows read and the rows written stay in
// cache.
template <int N>
void TurnPixels(const unsigned char* src, int w, int h, int angle, unsigned char* dst)
{
    const int ow = (angle == 180) ? w : h;
    const int kTile = 64;
    for (int ty = 0; ty < h; ty += kTile) {
        const int yEnd = ty + kTile < h ? ty + kTile : h;
        for (int tx = 0; tx < w; tx += kTile) {
            const int xEnd = tx + kTile < w ? tx + kTile : w;
            for (int y = ty; y < yEnd; ++y) {
                const unsigned char* row = src + static_cast<size_t>(y) * w * N;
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
                    memcpy(dst + (static_cast<size_t>(ny) * ow + nx) * N, row + static_cast<size_t>(x) * N, N);
                }
            }
        }
    }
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
    // nothing of the source's detail is lost. A picture of inks keeps its
    // four: its stored values are turned and written as YCCK.
    const int ss = info.subsamp < 0 ? TJSAMP_444 : info.subsamp;
    const bool grey = ss == TJSAMP_GRAY;
    const int bpp = grey ? 1 : info.inks ? 4 : 3;
    const int pf = grey ? TJPF_GRAY : info.inks ? TJPF_CMYK : TJPF_RGB;
    const JpegPixels layout = grey ? JpegPixels::Grey : info.inks ? JpegPixels::Cmyk : JpegPixels::Rgb;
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
    if (!DecodeJpeg(in.data(), in.size(), w, h, layout, false, [&](int dw, int dh) {
            src.resize(static_cast<size_t>(dw) * dh * bpp);
            return dw == w && dh == h ? JpegTarget{src.data(), static_cast<size_t>(w) * bpp} : JpegTarget{};
        })) {
        return false;
    }
    std::vector<unsigned char> dst(static_cast<size_t>(ow) * oh * bpp);
    switch (bpp) {
    case 1: TurnPixels<1>(src.data(), w, h, angle, dst.data()); break;
    case 3: TurnPixels<3>(src.data(), w, h, angle, dst.data()); break;
    default: TurnPixels<4>(src.data(), w, h, angle, dst.data()); break;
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
        detail::SetFailure(JpegFailure::Refused);
        return false;
    }
    // SOI, the source's own marker segments, then the new tables and scan.
    // Adobe's segment says how the data is coded: the encoder's own is kept
    // (YCCK for inks) and the source's left out, whose transform may be
    // another (a picture of inks stored as they are, or RGB) and would make
    // the decoder read the new data in the wrong colours.
    const std::vector<unsigned char> markers = MarkerSegments(in.data(), in.size(), false);
    const std::vector<unsigned char> coding = MarkerSegments(jpeg, jpegSize, true);
    size_t body = SkipLeadingMarkers(jpeg, jpegSize);
    out.clear();
    out.reserve(2 + markers.size() + coding.size() + (jpegSize - body));
    out.push_back(0xFF);
    out.push_back(0xD8);
    out.insert(out.end(), markers.begin(), markers.end());
    out.insert(out.end(), coding.begin(), coding.end());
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
        detail::SetFailure(JpegFailure::Refused);
        return false;
    }
}

// A lossless turn as the library's transform makes it, on a decoder of our
// own, so that the budget is kept from the first row read to the last row
// written: the coefficients read, turned block by block, written again with
// every marker segment of the source.
struct Transform {
    detail::Decoder dec;
    jpeg_compress_struct dst;
    bool dstCreated = false;
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    Transform() { memset(&dst, 0, sizeof(dst)); }
    ~Transform()
    {
        if (dstCreated) {
            // The memory destination hands its buffer back only when it ends:
            // once it has grown, the one given at the start is freed and the
            // new one is known to it alone. A turn stopped while writing
            // ends it here, so that the buffer freed is the one it holds.
            if (dst.dest) {
                dst.dest->term_destination(&dst);
            }
            jpeg_destroy_compress(&dst);
        }
        std::free(buffer);
    }
};

bool TransformSteps(Transform* t, const std::vector<unsigned char>& in, JXFORM_CODE op)
{
    detail::Session* s = t->dec.get();
    if (setjmp(s->err.jump)) {
        return false;
    }
    // The encoder shares the decoder's error manager and budget (made after
    // it is created, which clears it).
    t->dst.err = &s->err.pub;
    jpeg_create_compress(&t->dst);
    t->dstCreated = true;
    t->dst.progress = &s->budget.pub;
    jpeg_mem_src(&s->cinfo, in.data(), static_cast<unsigned long>(in.size()));
    jcopy_markers_setup(&s->cinfo, JCOPYOPT_ALL);
    jpeg_read_header(&s->cinfo, TRUE);
    jpeg_transform_info xf;
    memset(&xf, 0, sizeof(xf));
    xf.transform = op;
    xf.perfect = TRUE;
    if (!jtransform_request_workspace(&s->cinfo, &xf)) {
        return false;
    }
    jvirt_barray_ptr* source = jpeg_read_coefficients(&s->cinfo);
    jpeg_mem_dest(&t->dst, &t->buffer, &t->bufferSize);
    jpeg_copy_critical_parameters(&s->cinfo, &t->dst);
    jvirt_barray_ptr* turned = jtransform_adjust_parameters(&s->cinfo, &t->dst, source, &xf);
    jpeg_write_coefficients(&t->dst, turned);
    jcopy_markers_execute(&s->cinfo, &t->dst, JCOPYOPT_ALL);
    jtransform_execute_transform(&s->cinfo, &t->dst, source, &xf);
    jpeg_finish_compress(&t->dst);
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

// None when turned; OverBudget when stopped; else the transform failed.
JpegFailure TurnLosslessly(const std::vector<unsigned char>& in, JXFORM_CODE op, const JpegFrame& frame,
                           std::vector<unsigned char>& out)
{
    Transform t;
    if (!t.dec.Created()) {
        return JpegFailure::Refused;
    }
    const bool done = TransformSteps(&t, in, op);
    if (!done) {
        return t.dec.Failure();
    }
    const bool across = op == JXFORM_ROT_180;
    // A warning of the decoder (a picture cut short, an unusual header) is
    // not a failure: the turn holds what was decoded.
    if (!IsWholePicture(t.buffer, t.bufferSize, across ? frame.width : frame.height,
                        across ? frame.height : frame.width)) {
        return JpegFailure::Damaged;
    }
    try {
        out.assign(t.buffer, t.buffer + t.bufferSize);
    } catch (const std::bad_alloc&) {
        out.clear();
        return JpegFailure::Refused;
    }
    return JpegFailure::None;
}

} // namespace

bool RotateJpeg(const std::vector<unsigned char>& in, int angle, std::vector<unsigned char>& out)
{
    JXFORM_CODE op;
    switch (angle) {
    case 90: op = JXFORM_ROT_90; break;
    case 180: op = JXFORM_ROT_180; break;
    case 270: op = JXFORM_ROT_270; break;
    default: detail::SetFailure(JpegFailure::Refused); return false;
    }
    // Damaged, or beyond what a page can take: its coefficients twice or its
    // pixels, its data, its scans and their work (JpegFrame.h). One budget
    // for the whole turn, whichever way it is made.
    detail::BudgetScope budget;
    JpegFrame frame;
    const JpegTurnWay way = JpegTurnFits(in.data(), in.size(), angle, &frame);
    if (way == JpegTurnWay::Refused) {
        return false;
    }
    if (way == JpegTurnWay::Lossless) {
        const JpegFailure failure = TurnLosslessly(in, op, frame, out);
        if (failure == JpegFailure::None || failure == JpegFailure::OverBudget) {
            detail::SetFailure(failure);
            return failure == JpegFailure::None;
        }
        // A transform the decoder or the encoder refused: the pixels are
        // turned, within their own bounds.
        if (!JpegPixelTurnFits(frame, in.size())) {
            detail::SetFailure(JpegFailure::Refused);
            return false;
        }
    }
    return ReencodeOrNothing(in, angle, out);
}

} // namespace QorImage
