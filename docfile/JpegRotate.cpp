#include "docfile/JpegRotate.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <memory>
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

using detail::Decoder;
using detail::Destination;
using detail::Encoder;
using detail::OpenPicture;
using detail::Session;

// Whether a segment (from its marker on) is Adobe's, which says how the
// components are coded: as they are (RGB or CMYK), YCbCr or YCCK.
bool IsAdobeSegment(const unsigned char* seg, size_t bytes)
{
    return seg[1] == 0xEE && bytes >= 4 + 5 && memcmp(seg + 4, "Adobe", 5) == 0;
}

// Calls each(marker, body, length) for the APPn and comment segments before
// the start of scan, but Adobe's.
template <typename Each>
void ForEachSegmentKept(const unsigned char* jpeg, size_t size, Each each)
{
    size_t pos = 2;
    while (pos + 4 <= size && jpeg[pos] == 0xFF) {
        const unsigned char m = jpeg[pos + 1];
        if (m == 0xFF) {
            ++pos;  // fill byte
            continue;
        }
        if (m == 0xDA || m == 0xD9) {
            break;
        }
        const size_t len = (static_cast<size_t>(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
        if (len < 2 || pos + 2 + len > size) {
            break;
        }
        if (((m >= 0xE0 && m <= 0xEF) || m == 0xFE) && !IsAdobeSegment(jpeg + pos, 2 + len)) {
            each(m, jpeg + pos + 4, len - 2);
        }
        pos += 2 + len;
    }
}

// Whether the data is a whole JPEG of width x height: the walk of its
// markers finds a frame of that size and a scan, and the data ends with its
// end of image. What an encoder writes ends so only when it has finished:
// its entropy-coded data never holds that marker, and a segment cut short
// before the scan is refused by the walk. None when it is; OverBudget when
// the walk used the budget up.
JpegFailure WholePicture(const std::vector<unsigned char>& data, int width, int height)
{
    JpegFrame f;
    JpegWalk walk;
    walk.stop = detail::BudgetUsedUp;
    const size_t size = data.size();
    if (size >= 4 && data[size - 2] == 0xFF && data[size - 1] == 0xD9 && ReadJpegFrame(data.data(), size, &f, walk) &&
        f.scans > 0 && f.width == width && f.height == height) {
        return JpegFailure::None;
    }
    return f.stopped ? JpegFailure::OverBudget : JpegFailure::Damaged;
}

// Why an encoder's step failed: the budget used up, the turned data past
// what the memory bound leaves it (refused), or the encoder's or decoder's
// error (given).
JpegFailure EncoderFailure(const Destination& dest, JpegFailure error)
{
    if (detail::BudgetStopped()) {
        return JpegFailure::OverBudget;
    }
    return dest.Overflowed() ? JpegFailure::Refused : error;
}

// The turned data taken out of the encoder's pieces, checked whole.
JpegFailure TakeWhole(Destination& dest, int width, int height, std::vector<unsigned char>& out)
{
    if (!dest.Take(out)) {
        return JpegFailure::Refused;
    }
    const JpegFailure whole = WholePicture(out, width, height);
    if (whole != JpegFailure::None) {
        out.clear();
        out.shrink_to_fit();
    }
    return whole;
}

// --- The lossless turn -------------------------------------------------
//
// As the library's transform makes it, on a decoder of our own, so that the
// budget is kept from the first row read to the last row written: the
// coefficients read, turned block by block, written again with every
// segment the decoder saved (JpegFrame.h bounds how many).

bool TransformSteps(Decoder* dec, Encoder* enc, Destination* dest, JXFORM_CODE op)
{
    Session* s = dec->get();
    if (setjmp(s->err.jump)) {
        return false;
    }
    enc->Create();
    jpeg_transform_info xf;
    memset(&xf, 0, sizeof(xf));
    xf.transform = op;
    xf.perfect = TRUE;
    if (!jtransform_request_workspace(&s->cinfo, &xf)) {
        return false;
    }
    jvirt_barray_ptr* source = jpeg_read_coefficients(&s->cinfo);
    jpeg_compress_struct* c = enc->get();
    dest->Attach(c);
    jpeg_copy_critical_parameters(&s->cinfo, c);
    jvirt_barray_ptr* turned = jtransform_adjust_parameters(&s->cinfo, c, source, &xf);
    jpeg_write_coefficients(c, turned);
    jcopy_markers_execute(&s->cinfo, c, JCOPYOPT_ALL);
    jtransform_execute_transform(&s->cinfo, c, source, &xf);
    jpeg_finish_compress(c);
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

// None when turned; OverBudget when stopped; Refused when the turned data
// would pass the memory bound; else the transform failed.
JpegFailure TurnLosslessly(OpenPicture& picture, JXFORM_CODE op, std::vector<unsigned char>& out)
{
    if (!picture.ReadHeader(true)) {
        return LastJpegFailure();
    }
    const JpegFrame& frame = picture.Frame();
    Destination dest(detail::TurnedDataLimit(frame, picture.Size(), JpegTurnWay::Lossless));
    bool done = false;
    JpegFailure failure = JpegFailure::None;
    {
        Encoder enc(&(*picture.Dec())->err);
        done = TransformSteps(picture.Dec(), &enc, &dest, op);
        if (!done) {
            failure = EncoderFailure(dest, JpegFailure::Damaged);
        }
    }
    // The coefficients given back before the turned data is taken out.
    picture.Close();
    if (!done) {
        return failure;
    }
    // A warning of the decoder (a picture cut short, an unusual header) is
    // not a failure: the turn holds what was decoded.
    const bool across = op == JXFORM_ROT_180;
    return TakeWhole(dest, across ? frame.width : frame.height, across ? frame.height : frame.width, out);
}

// --- The turn through the pixels -----------------------------------------

// Sixteen rows of 16 bytes (in[i]) written as sixteen columns (out[j]
// gets byte j of every row), in the processor's 16-byte registers.
inline void Transpose16x8(const unsigned char* const in[16], unsigned char* const out[16])
{
    __m128i a[16], t[16], u[16], v[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[i]));
    }
    // Rows 2k and 2k + 1 interleaved by bytes, then by pairs of rows, by
    // fours and by eights: each step doubles the rows a column holds.
    for (int k = 0; k < 8; ++k) {
        t[k] = _mm_unpacklo_epi8(a[2 * k], a[2 * k + 1]);
        t[k + 8] = _mm_unpackhi_epi8(a[2 * k], a[2 * k + 1]);
    }
    for (int half = 0; half < 2; ++half) {
        for (int k = 0; k < 4; ++k) {
            u[half * 8 + k] = _mm_unpacklo_epi16(t[half * 8 + 2 * k], t[half * 8 + 2 * k + 1]);
            u[half * 8 + 4 + k] = _mm_unpackhi_epi16(t[half * 8 + 2 * k], t[half * 8 + 2 * k + 1]);
        }
    }
    for (int q = 0; q < 4; ++q) {
        for (int m = 0; m < 2; ++m) {
            v[q * 4 + 2 * m] = _mm_unpacklo_epi32(u[q * 4 + 2 * m], u[q * 4 + 2 * m + 1]);
            v[q * 4 + 2 * m + 1] = _mm_unpackhi_epi32(u[q * 4 + 2 * m], u[q * 4 + 2 * m + 1]);
        }
    }
    for (int q = 0; q < 4; ++q) {
        for (int p = 0; p < 2; ++p) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[q * 4 + 2 * p]),
                             _mm_unpacklo_epi64(v[q * 4 + p], v[q * 4 + 2 + p]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[q * 4 + 2 * p + 1]),
                             _mm_unpackhi_epi64(v[q * 4 + p], v[q * 4 + 2 + p]));
        }
    }
}

// Four rows of four pixels of 4 bytes written as four columns.
inline void Transpose4x32(const unsigned char* const in[4], unsigned char* const out[4])
{
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[0]));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[1]));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[2]));
    const __m128i a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[3]));
    const __m128i t0 = _mm_unpacklo_epi32(a0, a1), t1 = _mm_unpackhi_epi32(a0, a1);
    const __m128i t2 = _mm_unpacklo_epi32(a2, a3), t3 = _mm_unpackhi_epi32(a2, a3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0]), _mm_unpacklo_epi64(t0, t2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[1]), _mm_unpackhi_epi64(t0, t2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2]), _mm_unpacklo_epi64(t1, t3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[3]), _mm_unpackhi_epi64(t1, t3));
}

// A square of K x K pixels of N bytes (K rows of the picture, at in[i],
// each K pixels along) written as K rows of the band (out[j] gets pixel j
// of every row, in the order of in): in registers for one byte and for
// four, one pixel at a time for three.
template <int N, int K>
inline void TransposeSquare(const unsigned char* const in[K], unsigned char* const out[K])
{
    if (N == 1 && K == 16) {
        Transpose16x8(in, out);
    } else if (N == 4 && K == 4) {
        Transpose4x32(in, out);
    } else {
        for (int j = 0; j < K; ++j) {
            for (int i = 0; i < K; ++i) {
                memcpy(out[j] + static_cast<size_t>(i) * N, in[i] + static_cast<size_t>(j) * N, N);
            }
        }
    }
}

// The pixels of a w x h picture, N bytes each, turned clockwise by angle:
// rows first to first + n of the turned picture, into band.
template <int N>
void TurnedRowsOf(const unsigned char* src, int w, int h, int angle, int first, int n, unsigned char* band)
{
    const size_t srcPitch = static_cast<size_t>(w) * N;
    if (angle == 180) {
        // Row r of the turned picture is row h - 1 - r of the picture,
        // right to left.
        for (int r = 0; r < n; ++r) {
            const unsigned char* in = src + static_cast<size_t>(h - 1 - first - r) * srcPitch;
            unsigned char* to = band + static_cast<size_t>(r) * srcPitch + srcPitch - N;
            for (int x = 0; x < w; ++x, in += N, to -= N) {
                memcpy(to, in, N);
            }
        }
        return;
    }
    // A quarter turn: the turned rows are n columns of the picture (the
    // turned picture is h wide). Clockwise, turned row r is column first + r
    // from the bottom up; counter-clockwise, column w - 1 - first - r from
    // the top down. They are made in squares of K x K pixels: K rows of the
    // picture read a run of K pixels each, written as K rows of the band,
    // so that each row of the picture is read along a run of n pixels (the
    // band) and the band's places written stay in cache.
    constexpr int K = N == 1 ? 16 : N == 4 ? 4 : 8;
    const size_t bandPitch = static_cast<size_t>(h) * N;
    const int x0 = angle == 90 ? first : w - first - n;
    auto pixelAt = [&](int ox, int r) {
        const int y = angle == 90 ? h - 1 - ox : ox;
        const int x = angle == 90 ? x0 + r : x0 + n - 1 - r;
        return src + static_cast<size_t>(y) * srcPitch + static_cast<size_t>(x) * N;
    };
    int ox = 0;
    for (; ox + K <= h; ox += K) {
        int r0 = 0;
        for (; r0 + K <= n; r0 += K) {
            // Clockwise the square's rows are read bottom up, its columns
            // left to right; counter-clockwise top down, right to left.
            const unsigned char* in[K];
            unsigned char* out[K];
            for (int i = 0; i < K; ++i) {
                in[i] = angle == 90 ? pixelAt(ox + i, r0) : pixelAt(ox + i, r0 + K - 1);
                out[i] = band + static_cast<size_t>(angle == 90 ? r0 + i : r0 + K - 1 - i) * bandPitch +
                         static_cast<size_t>(ox) * N;
            }
            TransposeSquare<N, K>(in, out);
        }
        for (; r0 < n; ++r0) {
            for (int i = 0; i < K; ++i) {
                memcpy(band + static_cast<size_t>(r0) * bandPitch + static_cast<size_t>(ox + i) * N,
                       pixelAt(ox + i, r0), N);
            }
        }
    }
    for (; ox < h; ++ox) {
        for (int r = 0; r < n; ++r) {
            memcpy(band + static_cast<size_t>(r) * bandPitch + static_cast<size_t>(ox) * N, pixelAt(ox, r), N);
        }
    }
}

} // namespace

void detail::TurnedRows(int bpp, const unsigned char* src, int w, int h, int angle, int first, int n,
                        unsigned char* band)
{
    switch (bpp) {
    case 1: TurnedRowsOf<1>(src, w, h, angle, first, n, band); break;
    case 3: TurnedRowsOf<3>(src, w, h, angle, first, n, band); break;
    default: TurnedRowsOf<4>(src, w, h, angle, first, n, band); break;
    }
}

namespace {

// Adobe's segment for YCCK data (version 100, no flags, transform 2), as
// the encoder writes it.
const JOCTET kAdobeYcck[12] = {'A', 'd', 'o', 'b', 'e', 0x00, 0x64, 0, 0, 0, 0, 2};

struct PixelTurn {
    const std::vector<unsigned char>* in;  // the source's data, for its segments
    const unsigned char* pixels;           // w x h, bpp bytes each
    int w, h, bpp;
    bool grey, inks;
    int angle;
    int lumaH, lumaV;  // the turned picture's sampling of its first (and black) component
};

bool EncodeTurned(Encoder* enc, Destination* dest, const PixelTurn& t, unsigned char* band)
{
    if (setjmp(enc->Err()->jump)) {
        return false;
    }
    enc->Create();
    jpeg_compress_struct* c = enc->get();
    dest->Attach(c);
    const int ow = t.angle == 180 ? t.w : t.h, oh = t.angle == 180 ? t.h : t.w;
    c->image_width = static_cast<JDIMENSION>(ow);
    c->image_height = static_cast<JDIMENSION>(oh);
    c->input_components = t.bpp;
    c->in_color_space = t.grey ? JCS_GRAYSCALE : t.inks ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(c);
    jpeg_set_colorspace(c, t.grey ? JCS_GRAYSCALE : t.inks ? JCS_YCCK : JCS_YCbCr);
    jpeg_set_quality(c, kReencodeQuality, TRUE);
    // The faster transform, as TurboJPEG encodes below quality 96.
    c->dct_method = JDCT_IFAST;
    if (!t.grey) {
        c->comp_info[0].h_samp_factor = t.lumaH;
        c->comp_info[0].v_samp_factor = t.lumaV;
        for (int i = 1; i < c->num_components; ++i) {
            c->comp_info[i].h_samp_factor = i == 3 ? t.lumaH : 1;
            c->comp_info[i].v_samp_factor = i == 3 ? t.lumaV : 1;
        }
    }
    // The source's own segments follow the start of image; Adobe's says
    // how the data is coded, so the source's is left out (its transform may
    // be another: inks stored as they are, or RGB) and the turned data's
    // own is written, for YCCK.
    c->write_JFIF_header = FALSE;
    c->write_Adobe_marker = FALSE;
    jpeg_start_compress(c, TRUE);
    ForEachSegmentKept(t.in->data(), t.in->size(), [&](unsigned char m, const unsigned char* body, size_t len) {
        jpeg_write_marker(c, m, body, static_cast<unsigned int>(len));
    });
    if (t.inks) {
        jpeg_write_marker(c, JPEG_APP0 + 14, kAdobeYcck, sizeof(kAdobeYcck));
    }
    JSAMPROW rows[kTurnRowsWritten];
    const size_t bandPitch = static_cast<size_t>(ow) * t.bpp;
    for (int first = 0; first < oh; first += kTurnBandRows) {
        const int n = std::min(kTurnBandRows, oh - first);
        detail::TurnedRows(t.bpp, t.pixels, t.w, t.h, t.angle, first, n, band);
        // The encoder's monitor checks the budget before each call.
        for (int r0 = 0; r0 < n; r0 += kTurnRowsWritten) {
            const int m = std::min(kTurnRowsWritten, n - r0);
            for (int r = 0; r < m; ++r) {
                rows[r] = band + static_cast<size_t>(r0 + r) * bandPitch;
            }
            jpeg_write_scanlines(c, rows, static_cast<JDIMENSION>(m));
        }
    }
    jpeg_finish_compress(c);
    return true;
}

// The sampling of the turned picture's first component: the source's,
// turned with it; one TurboJPEG has no name for is written without
// subsampling, so that nothing of the source's detail is lost.
void TurnedSampling(int subsamp, int angle, int* h, int* v)
{
    int ss = subsamp < 0 ? TJSAMP_444 : subsamp;
    if (angle != 180) {
        if (ss == TJSAMP_422) {
            ss = TJSAMP_440;
        } else if (ss == TJSAMP_440) {
            ss = TJSAMP_422;
        } else if (ss == TJSAMP_411) {
            ss = TJSAMP_420;
        }
    }
    switch (ss) {
    case TJSAMP_422: *h = 2; *v = 1; break;
    case TJSAMP_420: *h = 2; *v = 2; break;
    case TJSAMP_440: *h = 1; *v = 2; break;
    case TJSAMP_411: *h = 4; *v = 1; break;
    default: *h = 1; *v = 1; break;
    }
}

// The pixels decoded, turned a band at a time and encoded again; the caller
// has checked that this way stays within the bounds (JpegPixelTurnFits).
JpegFailure TurnThroughPixels(OpenPicture& picture, const std::vector<unsigned char>& in, int angle,
                              std::vector<unsigned char>& out)
{
    if (!picture.ReadHeader()) {
        return LastJpegFailure();
    }
    JpegInfo info;
    picture.Info(&info);
    const int w = info.width, h = info.height;
    // A picture of inks keeps its four: its stored values are turned and
    // written as YCCK.
    PixelTurn t;
    t.in = &in;
    t.w = w;
    t.h = h;
    t.grey = info.subsamp == TJSAMP_GRAY;
    t.inks = !t.grey && info.inks;
    t.bpp = t.grey ? 1 : t.inks ? 4 : 3;
    t.angle = angle;
    TurnedSampling(info.subsamp, angle, &t.lumaH, &t.lumaV);
    const JpegPixels layout = t.grey ? JpegPixels::Grey : t.inks ? JpegPixels::Cmyk : JpegPixels::Rgb;
    std::vector<unsigned char> src;
    if (!picture.Decode(w, h, layout, false, [&](int dw, int dh) {
            src.resize(static_cast<size_t>(dw) * dh * t.bpp);
            return dw == w && dh == h ? JpegTarget{src.data(), static_cast<size_t>(w) * t.bpp} : JpegTarget{};
        })) {
        return LastJpegFailure();
    }
    // The decoder's coefficients given back before the encoding.
    const JpegFrame frame = picture.Frame();
    picture.Close();
    t.pixels = src.data();
    const int ow = angle == 180 ? w : h, oh = angle == 180 ? h : w;
    std::vector<unsigned char> band;
    try {
        band.resize(static_cast<size_t>(kTurnBandRows) * ow * t.bpp);
    } catch (const std::bad_alloc&) {
        return JpegFailure::Refused;
    }
    Destination dest(detail::TurnedDataLimit(frame, in.size(), JpegTurnWay::Pixels));
    bool done = false;
    JpegFailure failure = JpegFailure::None;
    {
        Encoder enc;
        done = EncodeTurned(&enc, &dest, t, band.data());
        if (!done) {
            failure = EncoderFailure(dest, JpegFailure::Refused);
        }
    }
    src.clear();
    src.shrink_to_fit();
    band.clear();
    band.shrink_to_fit();
    if (!done) {
        return failure;
    }
    return TakeWhole(dest, ow, oh, out);
}

JpegFailure TurnThroughPixelsOrNothing(OpenPicture& picture, const std::vector<unsigned char>& in, int angle,
                                       std::vector<unsigned char>& out)
{
    try {
        return TurnThroughPixels(picture, in, angle, out);
    } catch (const std::bad_alloc&) {
        out.clear();
        return JpegFailure::Refused;
    }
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
    // One budget for the whole turn, whichever way it is made. Damaged, or
    // beyond what a page can take: its coefficients twice or its pixels, its
    // data, the segments it keeps, its scans and their work (JpegFrame.h).
    JpegBudget::Scope budget;
    OpenPicture picture(in.data(), in.size());
    if (!picture.Walk()) {
        return false;
    }
    const JpegTurnWay way = JpegTurnWayOf(picture.Frame(), in.size(), angle);
    if (way == JpegTurnWay::Refused) {
        detail::SetFailure(JpegFailure::Refused);
        return false;
    }
    if (way == JpegTurnWay::Lossless) {
        const JpegFailure failure = TurnLosslessly(picture, op, out);
        if (failure == JpegFailure::None || failure == JpegFailure::OverBudget) {
            detail::SetFailure(failure);
            return failure == JpegFailure::None;
        }
        // A transform the decoder or the encoder refused, or turned data
        // past what the memory bound leaves it: the pixels are turned,
        // within their own bounds.
        if (!JpegPixelTurnFits(picture.Frame(), in.size())) {
            detail::SetFailure(JpegFailure::Refused);
            return false;
        }
    }
    const JpegFailure failure = TurnThroughPixelsOrNothing(picture, in, angle, out);
    detail::SetFailure(failure);
    return failure == JpegFailure::None;
}

} // namespace QorImage
