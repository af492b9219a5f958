#include "docfile/JpegDecode.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>
#include <jpeglib.h>
#include <turbojpeg.h>

#include "docfile/JpegFrame.h"
#include "docfile/JpegSession.h"

namespace QorImage {

namespace {

using detail::Decoder;
using detail::Session;
using detail::SetFailure;

// The decoder on the data, after reading the header.
bool ReadHeader(Session* s, const unsigned char* data, size_t size)
{
    if (setjmp(s->err.jump)) {
        return false;
    }
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    return jpeg_read_header(&s->cinfo, TRUE) == JPEG_HEADER_OK;
}

bool Scale(Session* s, int eighths, J_COLOR_SPACE space, bool fast, int* width, int* height)
{
    if (setjmp(s->err.jump)) {
        return false;
    }
    s->cinfo.scale_num = static_cast<unsigned int>(eighths);
    s->cinfo.scale_denom = 8;
    s->cinfo.out_color_space = space;
    s->cinfo.dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
    jpeg_calc_output_dimensions(&s->cinfo);
    *width = static_cast<int>(s->cinfo.output_width);
    *height = static_cast<int>(s->cinfo.output_height);
    return true;
}

// Whether the decoder reads the picture as four components of ink.
bool IsInks(const jpeg_decompress_struct& c)
{
    return c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
}

// The rows of CMYK a decode of a picture of inks into colours holds at a
// time, as many as it asks of the decoder in one call (which gives at
// most what is left of its row of MCUs).
constexpr JDIMENSION kInkRows = 16;

// a * k / 255 rounded, for two bytes: with q = a * k + 128, (q + (q >> 8))
// >> 8 is that for every such product, without a division.
inline unsigned Scaled(unsigned a, unsigned k)
{
    const unsigned q = a * k + 128;
    return (q + (q >> 8)) >> 8;
}

// One row of Adobe's inverted inks (c, m, y, k as stored) in the caller's
// layout: red c * k / 255, green m * k / 255, blue y * k / 255, rounded;
// grey their luma, with the decoder's own weights (0.299, 0.587, 0.114 in
// 16-bit fixed point).
template <JpegPixels P>
void DrawInkRow(const unsigned char* in, JDIMENSION width, unsigned char* out)
{
    for (JDIMENSION x = 0; x < width; ++x, in += 4) {
        const unsigned k = in[3];
        const unsigned r = Scaled(in[0], k), g = Scaled(in[1], k), b = Scaled(in[2], k);
        if (P == JpegPixels::Grey) {
            *out++ = static_cast<unsigned char>((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
        } else if (P == JpegPixels::Rgb) {
            out[0] = static_cast<unsigned char>(r);
            out[1] = static_cast<unsigned char>(g);
            out[2] = static_cast<unsigned char>(b);
            out += 3;
        } else {
            out[0] = static_cast<unsigned char>(b);
            out[1] = static_cast<unsigned char>(g);
            out[2] = static_cast<unsigned char>(r);
            if (P == JpegPixels::Bgrx) {
                out[3] = 0xFF;
                out += 4;
            } else {
                out += 3;
            }
        }
    }
}

void DrawInkRow(JpegPixels pixels, const unsigned char* in, JDIMENSION width, unsigned char* out)
{
    switch (pixels) {
    case JpegPixels::Bgr: DrawInkRow<JpegPixels::Bgr>(in, width, out); break;
    case JpegPixels::Bgrx: DrawInkRow<JpegPixels::Bgrx>(in, width, out); break;
    case JpegPixels::Rgb: DrawInkRow<JpegPixels::Rgb>(in, width, out); break;
    case JpegPixels::Grey: DrawInkRow<JpegPixels::Grey>(in, width, out); break;
    case JpegPixels::Cmyk: break;
    }
}

// The decode into the caller's rows; with inks (kInkRows rows of CMYK),
// through them, each row drawn in the caller's layout.
bool Read(Session* s, unsigned char* pixels, size_t pitch, JpegPixels layout, unsigned char* inks)
{
    if (setjmp(s->err.jump)) {
        return false;
    }
    if (!jpeg_start_decompress(&s->cinfo)) {
        return false;
    }
    const JDIMENSION width = s->cinfo.output_width;
    const size_t inkPitch = static_cast<size_t>(width) * 4;
    JSAMPROW rows[kInkRows];
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        const JDIMENSION first = s->cinfo.output_scanline;
        JDIMENSION count = s->cinfo.output_height - first;
        count = count < kInkRows ? count : kInkRows;
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = inks ? inks + i * inkPitch : pixels + static_cast<size_t>(first + i) * pitch;
        }
        const JDIMENSION got = jpeg_read_scanlines(&s->cinfo, rows, count);
        for (JDIMENSION i = 0; inks && i < got; ++i) {
            DrawInkRow(layout, rows[i], width, pixels + static_cast<size_t>(first + i) * pitch);
        }
    }
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

// The frame of the data within every bound a decode at some scale keeps
// (the data and the coefficients it keeps whatever the scale), and the
// decoder on the data after its header.
bool Open(Decoder& dec, const unsigned char* data, size_t size, JpegFrame* frame)
{
    if (!dec.Created() || !data || !ReadJpegFrame(data, size, frame) || !JpegFrameIsPlausible(*frame, size) ||
        size + JpegDecodeBytes(*frame, 0) > kMaxJpegBytes) {
        SetFailure(JpegFailure::Refused);
        return false;
    }
    if (!ReadHeader(dec.get(), data, size)) {
        SetFailure(dec.Failure());
        return false;
    }
    SetFailure(JpegFailure::None);
    return true;
}

// TurboJPEG's name for the sampling of the components, -1 when it has none:
// of three, or of four inks, whose black is sampled as the first component.
int SubsampOf(const jpeg_decompress_struct& c)
{
    if (c.num_components == 1) {
        return TJSAMP_GRAY;
    }
    const jpeg_component_info* p = c.comp_info;
    if (c.num_components == 4) {
        if (p[3].h_samp_factor != p[0].h_samp_factor || p[3].v_samp_factor != p[0].v_samp_factor) {
            return -1;
        }
    } else if (c.num_components != 3) {
        return -1;
    }
    if (p[1].h_samp_factor == p[0].h_samp_factor && p[1].v_samp_factor == p[0].v_samp_factor &&
        p[2].h_samp_factor == p[0].h_samp_factor && p[2].v_samp_factor == p[0].v_samp_factor) {
        return TJSAMP_444;
    }
    if (p[1].h_samp_factor != 1 || p[1].v_samp_factor != 1 || p[2].h_samp_factor != 1 || p[2].v_samp_factor != 1) {
        return -1;
    }
    const int h = p[0].h_samp_factor, v = p[0].v_samp_factor;
    if (h == 2 && v == 1) return TJSAMP_422;
    if (h == 2 && v == 2) return TJSAMP_420;
    if (h == 1 && v == 2) return TJSAMP_440;
    if (h == 4 && v == 1) return TJSAMP_411;
    return -1;
}

// The smallest of the scales 1/8 to 8/8 whose size covers the need (the
// decoder's scaled sizes are rounded up).
int EighthsFor(int width, int height, int needWidth, int needHeight)
{
    const uint64_t tw = static_cast<uint64_t>(needWidth < width ? (needWidth < 1 ? 1 : needWidth) : width);
    const uint64_t th = static_cast<uint64_t>(needHeight < height ? (needHeight < 1 ? 1 : needHeight) : height);
    for (int k = 1; k < 8; ++k) {
        if ((uint64_t(width) * k + 7) / 8 >= tw && (uint64_t(height) * k + 7) / 8 >= th) {
            return k;
        }
    }
    return 8;
}

} // namespace

bool ReadJpegInfo(const unsigned char* data, size_t size, JpegInfo* info)
{
    JpegFrame frame;
    Decoder dec;
    if (!Open(dec, data, size, &frame)) {
        return false;
    }
    info->width = static_cast<int>(dec->cinfo.image_width);
    info->height = static_cast<int>(dec->cinfo.image_height);
    info->subsamp = SubsampOf(dec->cinfo);
    info->inks = IsInks(dec->cinfo);
    if (info->width <= 0 || info->height <= 0) {
        SetFailure(JpegFailure::Refused);
        return false;
    }
    return true;
}

bool DecodeJpeg(const unsigned char* data, size_t size, int needWidth, int needHeight, JpegPixels pixels, bool fast,
                const std::function<JpegTarget(int width, int height)>& target)
{
    JpegFrame frame;
    Decoder dec;
    if (!Open(dec, data, size, &frame)) {
        return false;
    }
    const int w0 = static_cast<int>(dec->cinfo.image_width), h0 = static_cast<int>(dec->cinfo.image_height);
    // A picture of inks is decoded to CMYK: as it is when that is asked,
    // else through rows of its own, drawn in the caller's layout.
    const bool inks = IsInks(dec->cinfo);
    J_COLOR_SPACE space = JCS_EXT_BGR;
    uint64_t bytesPerPixel = 3;
    switch (pixels) {
    case JpegPixels::Bgr: break;
    case JpegPixels::Bgrx: space = JCS_EXT_BGRX; bytesPerPixel = 4; break;
    case JpegPixels::Rgb: space = JCS_EXT_RGB; break;
    case JpegPixels::Grey: space = JCS_GRAYSCALE; bytesPerPixel = 1; break;
    case JpegPixels::Cmyk: space = JCS_CMYK; bytesPerPixel = 4; break;
    }
    if (pixels == JpegPixels::Cmyk && !inks) {
        SetFailure(JpegFailure::Refused);
        return false;
    }
    const bool drawn = inks && pixels != JpegPixels::Cmyk;
    int w = 0, h = 0;
    const int eighths = EighthsFor(w0, h0, needWidth, needHeight);
    if (!Scale(dec.get(), eighths, inks ? JCS_CMYK : space, fast, &w, &h) || w <= 0 || h <= 0) {
        SetFailure(dec.Failure());
        return false;
    }
    // The pixels at this scale and the rows of inks drawn into them: their
    // memory, and the work of making them.
    const uint64_t inkRowBytes = drawn ? uint64_t(kInkRows) * uint64_t(w) * 4 : 0;
    if (size + JpegDecodeBytes(frame, uint64_t(w) * bytesPerPixel * uint64_t(h) + inkRowBytes) > kMaxJpegBytes ||
        frame.scanWork + JpegOutputWork(frame, eighths) > kMaxScanWork) {
        SetFailure(JpegFailure::Refused);
        return false;
    }
    JpegTarget t;
    std::vector<unsigned char> inkRows;
    try {
        t = target(w, h);
        inkRows.resize(static_cast<size_t>(inkRowBytes));
    } catch (const std::bad_alloc&) {
        t = JpegTarget{};
    }
    if (!t.pixels || t.pitch < static_cast<size_t>(w) * bytesPerPixel) {
        SetFailure(JpegFailure::Refused);
        return false;
    }
    if (!Read(dec.get(), t.pixels, t.pitch, pixels, drawn ? inkRows.data() : nullptr)) {
        SetFailure(dec.Failure());
        return false;
    }
    return true;
}

namespace {

// The way a turn of the frame by angle is made within the bounds.
JpegTurnWay TurnWay(const JpegFrame& f, size_t size, int angle)
{
    // A turn keeps every block whole only when the edge that becomes the
    // left or the top one is a whole number of MCUs (one block for a single
    // component); otherwise the pixels are turned.
    const int mcuW = f.components == 1 ? 8 : 8 * f.maxH, mcuH = f.components == 1 ? 8 : 8 * f.maxV;
    const bool wholeAcross = f.width % mcuW == 0, wholeDown = f.height % mcuH == 0;
    const bool lossless = angle == 90 ? wholeDown : angle == 270 ? wholeAcross : wholeAcross && wholeDown;
    if (lossless) {
        const uint64_t bytes = uint64_t(size) + (kTurnDataCopies - 1) * JpegTurnedDataBytes(f, size) + JpegTurnBytes(f);
        return bytes > kMaxJpegBytes || f.scanWork + JpegLosslessTurnWork(f) > kMaxScanWork ? JpegTurnWay::Refused
                                                                                          : JpegTurnWay::Lossless;
    }
    return JpegPixelTurnFits(f, size) ? JpegTurnWay::Pixels : JpegTurnWay::Refused;
}

} // namespace

JpegTurnWay JpegTurnFits(const unsigned char* data, size_t size, int angle, JpegFrame* frame)
{
    JpegFrame walked;
    JpegFrame& f = frame ? *frame : walked;
    Decoder dec;
    if (!Open(dec, data, size, &f)) {
        return JpegTurnWay::Refused;
    }
    const JpegTurnWay way = TurnWay(f, size, angle);
    SetFailure(way == JpegTurnWay::Refused ? JpegFailure::Refused : JpegFailure::None);
    return way;
}

bool JpegPixelTurnFits(const JpegFrame& f, size_t size)
{
    // The data, the pixels and the turned pixels, then the turned pixels and
    // the encoder's buffer, which grows with what it writes (at the turn's
    // quality less than the pixels; TurboJPEG's worst case, six bytes a
    // pixel at 4:4:4, is never reserved); the decode at the full size, and
    // the encoding of as many samples. The pixels of a picture of inks are
    // its four stored values.
    const uint64_t pixels = uint64_t(f.width) * uint64_t(f.height) * JpegPixelSamples(f);
    const uint64_t bytes = uint64_t(size) + JpegDecodeBytes(f, pixels) + pixels;
    return bytes <= kMaxJpegBytes && f.scanWork + 2 * JpegOutputWork(f, 8) <= kMaxScanWork;
}

} // namespace QorImage
