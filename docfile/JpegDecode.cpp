#include "docfile/JpegDecode.h"

#include <algorithm>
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

// The decoder on the data, after reading the header; with keepMarkers,
// every APPn and comment segment saved as it is read, for a lossless turn
// to copy (JpegFrame.h bounds how many and how large).
bool ReadHeaderOn(Decoder& dec, const unsigned char* data, size_t size, bool keepMarkers)
{
    Session* s = dec.get();
    if (setjmp(s->err.jump)) {
        return false;
    }
    dec.UseData(data, size);
    if (keepMarkers) {
        jpeg_save_markers(&s->cinfo, JPEG_COM, 0xFFFF);
        for (int m = 0; m < 16; ++m) {
            jpeg_save_markers(&s->cinfo, JPEG_APP0 + m, 0xFFFF);
        }
    }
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

namespace detail {

OpenPicture::OpenPicture(const unsigned char* data, size_t size) : data_(data), size_(size) {}

bool OpenPicture::Walk()
{
    JpegWalk walk;
    walk.stop = BudgetUsedUp;
    walk.withinBounds = true;
    walked_ = false;
    if (!data_ || !ReadJpegFrame(data_, size_, &frame_, walk) || !JpegFrameIsPlausible(frame_, size_) ||
        size_ + JpegDecodeBytes(frame_, 0) > kMaxJpegBytes) {
        SetFailure(frame_.stopped ? JpegFailure::OverBudget : JpegFailure::Refused);
        return false;
    }
    walked_ = true;
    SetFailure(JpegFailure::None);
    return true;
}

bool OpenPicture::ReadHeader(bool keepMarkers)
{
    opened_ = decoded_ = false;
    dec_.reset();
    if (!walked_) {
        SetFailure(JpegFailure::Refused);
        return false;
    }
    dec_.reset(new (std::nothrow) Decoder());
    if (!dec_ || !dec_->Created()) {
        dec_.reset();
        SetFailure(JpegFailure::Refused);
        return false;
    }
    if (!ReadHeaderOn(*dec_, data_, size_, keepMarkers)) {
        SetFailure(dec_->Failure());
        dec_.reset();
        return false;
    }
    const jpeg_decompress_struct& c = (*dec_)->cinfo;
    info_.width = static_cast<int>(c.image_width);
    info_.height = static_cast<int>(c.image_height);
    info_.subsamp = SubsampOf(c);
    info_.inks = IsInks(c);
    if (info_.width <= 0 || info_.height <= 0) {
        SetFailure(JpegFailure::Refused);
        dec_.reset();
        return false;
    }
    opened_ = true;
    SetFailure(JpegFailure::None);
    return true;
}

bool OpenPicture::Info(JpegInfo* info) const
{
    if (!opened_ && !decoded_) {
        return false;
    }
    *info = info_;
    return true;
}

bool OpenPicture::Decode(int needWidth, int needHeight, JpegPixels pixels, bool fast,
                         const std::function<JpegTarget(int width, int height)>& target)
{
    if ((!opened_ || decoded_) && !ReadHeader()) {
        return false;
    }
    decoded_ = true;
    Decoder& dec = *dec_;
    const JpegFrame& frame = frame_;
    const size_t size = size_;
    const int w0 = info_.width, h0 = info_.height;
    // A picture of inks is decoded to CMYK: as it is when that is asked,
    // else through rows of its own, drawn in the caller's layout.
    const bool inks = info_.inks;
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
    const bool read = Read(dec.get(), t.pixels, t.pitch, pixels, drawn ? inkRows.data() : nullptr);
    SetFailure(read ? JpegFailure::None : dec.Failure());
    // Whatever the decode took is given back at once.
    dec_.reset();
    return read;
}

} // namespace detail

JpegPicture::JpegPicture(const unsigned char* data, size_t size)
    : open_(new (std::nothrow) detail::OpenPicture(data, size))
{
    if (!open_) {
        SetFailure(JpegFailure::Refused);
    } else if (!open_->Walk() || !open_->ReadHeader()) {
        failure_ = LastJpegFailure();
    }
}

JpegPicture::~JpegPicture() = default;

bool JpegPicture::Info(JpegInfo* info) const
{
    if (!open_ || !open_->Info(info)) {
        SetFailure(failure_);
        return false;
    }
    return true;
}

bool JpegPicture::Decode(int needWidth, int needHeight, JpegPixels pixels, bool fast,
                         const std::function<JpegTarget(int width, int height)>& target)
{
    if (!open_ || failure_ != JpegFailure::None) {
        SetFailure(open_ ? failure_ : JpegFailure::Refused);
        return false;
    }
    return open_->Decode(needWidth, needHeight, pixels, fast, target);
}

bool ReadJpegInfo(const unsigned char* data, size_t size, JpegInfo* info)
{
    JpegPicture picture(data, size);
    return picture.Info(info);
}

bool DecodeJpeg(const unsigned char* data, size_t size, int needWidth, int needHeight, JpegPixels pixels, bool fast,
                const std::function<JpegTarget(int width, int height)>& target)
{
    JpegPicture picture(data, size);
    return picture.Decode(needWidth, needHeight, pixels, fast, target);
}

namespace {

// The turned data a turn is expected to write, for its memory before it
// begins: about as much as the data (a lossless turn writes the same
// coefficients under the standard tables, and arithmetic-coded data comes
// out Huffman coded, some fifth larger; a turn through the pixels writes
// them at its quality, mostly less). The encoder's buffer stops at what the
// bound leaves it, whatever it writes.
uint64_t ExpectedTurnedData(size_t size)
{
    return uint64_t(size) + uint64_t(size) / 4;
}

// The memory a lossless turn holds besides the turned data: the data, the
// segments it keeps (saved by the decoder, each with its record), and the
// coefficients of the picture and of the turned one.
uint64_t LosslessTurnHeld(const JpegFrame& f, size_t size)
{
    return uint64_t(size) + f.keptBytes + f.keptSegments * 48 + JpegTurnBytes(f);
}

// The memory a turn through the pixels holds while it encodes: the data,
// the pixels and the band of turned rows; while it decodes, the
// coefficients kept instead of the band and the encoder's data. The pixels
// of a picture of inks are its four stored values.
uint64_t PixelTurnHeld(const JpegFrame& f, size_t size)
{
    const uint64_t pixels = uint64_t(f.width) * uint64_t(f.height) * JpegPixelSamples(f);
    const uint64_t band = uint64_t(kTurnBandRows) * uint64_t(std::max(f.width, f.height)) * JpegPixelSamples(f);
    return uint64_t(size) + pixels + band;
}

bool LosslessTurnFits(const JpegFrame& f, size_t size)
{
    return LosslessTurnHeld(f, size) + 2 * ExpectedTurnedData(size) <= kMaxJpegBytes &&
           f.scanWork + JpegLosslessTurnWork(f) <= kMaxScanWork;
}

} // namespace

bool JpegPixelTurnFits(const JpegFrame& f, size_t size)
{
    const uint64_t pixels = uint64_t(f.width) * uint64_t(f.height) * JpegPixelSamples(f);
    const uint64_t decoding = uint64_t(size) + JpegDecodeBytes(f, pixels);
    const uint64_t encoding = PixelTurnHeld(f, size) + 2 * uint64_t(size);
    return std::max(decoding, encoding) <= kMaxJpegBytes && f.scanWork + JpegPixelTurnWork(f) <= kMaxScanWork;
}

JpegTurnWay JpegTurnWayOf(const JpegFrame& f, size_t size, int angle)
{
    // The segments a turn copies, whichever way it is made.
    if (f.keptSegments > kMaxKeptSegments || f.keptBytes > kMaxKeptBytes) {
        return JpegTurnWay::Refused;
    }
    // A turn keeps every block whole only when the edge that becomes the
    // left or the top one is a whole number of MCUs (one block for a single
    // component); otherwise the pixels are turned, as they are when the
    // lossless way is beyond the bounds.
    const int mcuW = f.components == 1 ? 8 : 8 * f.maxH, mcuH = f.components == 1 ? 8 : 8 * f.maxV;
    const bool wholeAcross = f.width % mcuW == 0, wholeDown = f.height % mcuH == 0;
    const bool lossless = angle == 90 ? wholeDown : angle == 270 ? wholeAcross : wholeAcross && wholeDown;
    if (lossless && LosslessTurnFits(f, size)) {
        return JpegTurnWay::Lossless;
    }
    return JpegPixelTurnFits(f, size) ? JpegTurnWay::Pixels : JpegTurnWay::Refused;
}

JpegTurnWay JpegTurnFits(const unsigned char* data, size_t size, int angle, JpegFrame* frame)
{
    JpegBudget::Scope budget;
    detail::OpenPicture picture(data, size);
    if (!picture.Walk() || !picture.ReadHeader()) {
        return JpegTurnWay::Refused;
    }
    if (frame) {
        *frame = picture.Frame();
    }
    const JpegTurnWay way = JpegTurnWayOf(picture.Frame(), size, angle);
    SetFailure(way == JpegTurnWay::Refused ? JpegFailure::Refused : JpegFailure::None);
    return way;
}

namespace detail {

uint64_t TurnedDataLimit(const JpegFrame& f, size_t size, JpegTurnWay way)
{
    const uint64_t held = way == JpegTurnWay::Lossless ? LosslessTurnHeld(f, size) : PixelTurnHeld(f, size);
    return held < kMaxJpegBytes ? (kMaxJpegBytes - held) / 2 : 0;
}

} // namespace detail

} // namespace QorImage
