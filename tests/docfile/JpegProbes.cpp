/*
 * Builds JPEG streams in memory for tests of a decoder's limits: photos, headers with little or no
 * data behind them, and dense data that is slow to decode. JpegWriter appends raw segments in call
 * order, so tables have to come before the scans that use them. Encode and EncodeStrip drive
 * libjpeg instead, from pixels or from coefficients, and CoefficientJpeg stretches the data of one
 * encoded strip to the full height. The probe lists pair a title with functions that build the
 * bytes when called. A fatal library error yields empty Bytes, not an exception.
 */
#include "JpegProbes.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <jpeglib.h>

namespace doctest {

namespace {

// High byte first, as JPEG stores its lengths and sizes. Of a value above 65,535 only the low 16
// bits are written; the tallest frame here, 42,307 lines, goes in as 0xA5 0x43.
void Put16(Bytes& b, size_t v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v & 0xFF));
}

// The offset of the first segment with this marker, walking the segments
// of encoder output from the start of image; 0 when there is none.
size_t SegmentAt(const Bytes& jpeg, unsigned char marker)
{
    // Skips the two bytes of the start of image. The walk ends at a start of scan (0xDA), because
    // the coded data behind it has no length to step over.
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        if (jpeg[pos + 1] == marker) {
            return pos;
        }
        // The length field counts its own two bytes but not the two of the marker, hence the 2
        // added: a segment at offset 2 with length 16 leads to offset 20.
        pos += 2 + ((jpeg[pos + 2] << 8) | jpeg[pos + 3]);
    }
    return 0;
}

Bytes Inserted(Bytes jpeg, size_t at, const Bytes& what)
{
    jpeg.insert(jpeg.begin() + static_cast<long>(at), what.begin(), what.end());
    return jpeg;
}

// A page of the scanners' own kind (smooth colour, the maker text).
Bytes Page() { return MakeJpeg(640, 880, false, true); }

// Neither byte is 0xFF, so a decoder searching for the next marker cannot take them for one.
const Bytes kStray = {0x12, 0x34};

}  // namespace

// The start of image is written here, once. Code that joins a writer's output to another picture
// has to skip these two bytes.
JpegWriter::JpegWriter() : b_{0xFF, 0xD8} {}

// Eighteen bytes, so when called first the next segment starts at offset 20, which WithComments
// relies on, and the version sits in bytes 11 and 12 of the stream. The density is 1 x 1 without a
// unit, and there is no thumbnail.
JpegWriter& JpegWriter::Jfif(int major, int minor)
{
    b_.insert(b_.end(), {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, static_cast<unsigned char>(major),
                         static_cast<unsigned char>(minor), 0, 0, 1, 0, 1, 0, 0});
    return *this;
}

// Quantization table 0 is all ones, so coefficients count as they stand; its length 0x43 is 67 = 2
// + 1 + 64. Pass false for arithmetic coding, which needs no Huffman tables, or when Huffman() is
// to define them.
JpegWriter& JpegWriter::Tables(bool huffman, unsigned char acSymbol)
{
    b_.insert(b_.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
    b_.insert(b_.end(), 64, 1);
    if (huffman) {
        // DC table 0 and AC table 0, each one code of one bit: a DC
        // difference of 0, and the AC symbol asked for.
        b_.insert(b_.end(), {0xFF, 0xC4, 0x00, 2 + 2 * 18});
        // Each table takes 18 bytes: class and number, 16 counts by code length, one symbol. The
        // count of 1 at length one makes the single bit 0 the code of that symbol, so the zero
        // bytes that Scan and Restarts write as data are valid codes.
        for (unsigned char tc : {0x00, 0x10}) {
            b_.push_back(tc);
            b_.push_back(1);
            b_.insert(b_.end(), 15, 0);
            b_.push_back(tc == 0x10 ? acSymbol : 0);
        }
    }
    return *this;
}

// Writes one table with number 0, class 0 for DC or 1 for AC, all its symbols under codes of one
// length. Codes are given out from zero, so the first symbol gets only zero bits: with length 16
// the decoder reads sixteen of them for one symbol. The length has to be 1 to 16, and the number
// of symbols has to fit a byte.
JpegWriter& JpegWriter::Huffman(int tableClass, int length, const Bytes& symbols)
{
    b_.insert(b_.end(), {0xFF, 0xC4});
    // The 17 is the class byte and the 16 counts.
    Put16(b_, 2 + 17 + symbols.size());
    b_.push_back(static_cast<unsigned char>(tableClass << 4));
    for (int l = 1; l <= 16; ++l) {
        b_.push_back(static_cast<unsigned char>(l == length ? symbols.size() : 0));
    }
    b_.insert(b_.end(), symbols.begin(), symbols.end());
    return *this;
}

// Counts the MCUs of a scan that interleaves all components. One covers 8 * hMax by 8 * vMax
// pixels, and partial ones at the right and bottom count as whole: 4:2:0 at 1,600 x 1,600 has 100
// * 100, at 10,448 x 42,307 it has 653 * 2,645.
size_t JpegWriter::Mcus(int w, int h, const std::vector<Component>& comps)
{
    int hMax = 1, vMax = 1;
    for (const Component& c : comps) {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    return static_cast<size_t>((w + 8 * hMax - 1) / (8 * hMax)) * static_cast<size_t>((h + 8 * vMax - 1) / (8 * vMax));
}

// Holds for the scans written after it, not for earlier ones. The interval is counted in MCUs and
// has to fit 16 bits; 0 turns restarts off.
JpegWriter& JpegWriter::Restart(int interval)
{
    b_.insert(b_.end(), {0xFF, 0xDD, 0x00, 0x04});
    Put16(b_, static_cast<size_t>(interval));
    return *this;
}

// Each round writes its data first and its marker last, so nothing follows the last marker.
// Numbering starts at 0xD0 with each call and wraps after 0xD7; a decoder starts over with each
// scan too, so one call should cover one scan.
JpegWriter& JpegWriter::Restarts(size_t n, size_t dataBytes)
{
    // RestartEveryMcu at 10,448 x 42,307 asks for 1,727,184 markers, so the buffer grows once here
    // and not step by step.
    b_.reserve(b_.size() + n * (dataBytes + 2));
    for (size_t i = 0; i < n; ++i) {
        b_.insert(b_.end(), dataBytes, 0);
        b_.push_back(0xFF);
        b_.push_back(static_cast<unsigned char>(0xD0 + (i & 7)));
    }
    return *this;
}

// The marker picks the coding: 0xC0 baseline, 0xC2 progressive, 0xCA progressive with arithmetic
// coding. Components are numbered 1, 2, 3 in order, the ids that Scan takes, and all use
// quantization table 0. Nothing ties the size given here to the amount of data that follows.
JpegWriter& JpegWriter::Frame(unsigned char marker, int width, int height, const std::vector<Component>& comps)
{
    b_.push_back(0xFF);
    b_.push_back(marker);
    Put16(b_, 8 + 3 * comps.size());
    b_.push_back(8);
    // Height comes before width. These two bytes are at offsets 5 and 6 of the segment, where
    // CoefficientJpeg replaces them in encoder output.
    Put16(b_, static_cast<size_t>(height));
    Put16(b_, static_cast<size_t>(width));
    b_.push_back(static_cast<unsigned char>(comps.size()));
    for (size_t i = 0; i < comps.size(); ++i) {
        b_.push_back(static_cast<unsigned char>(i + 1));
        b_.push_back(static_cast<unsigned char>((comps[i].h << 4) | comps[i].v));
        b_.push_back(0);
    }
    return *this;
}

// The components are ids from 1 up, not indexes. ss to se is the band of coefficients, ah and al
// the previous and the current bit position; a sequential scan is 0, 63, 0, 0. The data is zero
// bytes, which need no stuffing as none is 0xFF. With dataBytes 0 the header stands alone, and the
// decoder has to make up the blocks.
JpegWriter& JpegWriter::Scan(const std::vector<int>& comps, int ss, int se, int ah, int al, size_t dataBytes)
{
    b_.push_back(0xFF);
    b_.push_back(0xDA);
    Put16(b_, 6 + 2 * comps.size());
    b_.push_back(static_cast<unsigned char>(comps.size()));
    for (int c : comps) {
        b_.push_back(static_cast<unsigned char>(c));
        // Selects DC table 0 and AC table 0, the ones that Tables and Huffman define.
        b_.push_back(0x00);
    }
    b_.push_back(static_cast<unsigned char>(ss));
    b_.push_back(static_cast<unsigned char>(se));
    b_.push_back(static_cast<unsigned char>((ah << 4) | al));
    b_.insert(b_.end(), dataBytes, 0);
    return *this;
}

// Each copy has a header of its own. For one component without data that is 10 bytes, so 3,000
// empty scans add only 30,000 bytes.
JpegWriter& JpegWriter::Scans(int n, const std::vector<int>& comps, int ss, int se, int ah, int al, size_t dataBytes)
{
    for (int i = 0; i < n; ++i) {
        Scan(comps, ss, se, ah, al, dataBytes);
    }
    return *this;
}

// Appended as they are: a 0xFF inside coded data must already have its stuffed zero behind it.
JpegWriter& JpegWriter::Raw(const Bytes& bytes)
{
    b_.insert(b_.end(), bytes.begin(), bytes.end());
    return *this;
}

// Works on a copy, so the writer can be extended and ended again.
Bytes JpegWriter::End()
{
    Bytes out = b_;
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

namespace {

// `pub` has to stay the first member: the library knows only a pointer to it, and EncoderErrorExit
// casts that pointer back to reach `jump`.
struct EncoderError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// The library requires that error_exit does not return. The jump leads to the setjmp of the
// function that owns the struct, which must still be running, and it runs no destructors on the
// way. Code in between, such as the setup callbacks, should therefore own nothing when it calls
// the library.
void EncoderErrorExit(j_common_ptr c)
{
    char text[JMSG_LENGTH_MAX];
    c->err->format_message(c, text);
    std::fprintf(stderr, "JPEG encoder: %s\n", text);
    longjmp(reinterpret_cast<EncoderError*>(c->err)->jump, 1);
}

// An encoder that failed, and its output: the memory destination hands back
// the buffer it grew only when it ends, so it is ended before the buffer is
// freed.
void DropEncoder(jpeg_compress_struct* c, unsigned char** out)
{
    // Null when the failure came before jpeg_mem_dest. The destination lives in the encoder's own
    // memory, so it has to be ended before jpeg_destroy_compress releases that.
    if (c->dest) {
        c->dest->term_destination(c);
    }
    jpeg_destroy_compress(c);
    std::free(*out);
    *out = nullptr;
}

// A w x h picture of one channel (grey), three (RGB) or four (CMYK) through
// the library's own encoder: setup sets its parameters after the defaults,
// fill writes each row. Empty when the encoder fails (said on stderr).
Bytes Encode(int w, int h, int channels, const std::function<void(jpeg_compress_struct&)>& setup,
             const std::function<void(int y, unsigned char* row)>& fill)
{
    jpeg_compress_struct c;
    // Cleared before anything can fail, so that DropEncoder finds null pointers for whatever was
    // not yet set up.
    std::memset(&c, 0, sizeof(c));
    EncoderError err;
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = EncoderErrorExit;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // One buffer serves all lines, so fill has to set each byte or the line before shows through.
    // It is declared ahead of setjmp so that the error path still destroys it on return.
    std::vector<unsigned char> row(static_cast<size_t>(w) * channels);
    if (setjmp(err.jump)) {
        DropEncoder(&c, &out);
        return Bytes();
    }
    jpeg_create_compress(&c);
    // With `out` null the library allocates the buffer itself. `out` and `size` are final only
    // after jpeg_finish_compress, and the memory is released with free, not delete.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = channels;
    c.in_color_space = channels == 1 ? JCS_GRAYSCALE : channels == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; setup comes after, or
    // the defaults would overwrite its choices.
    jpeg_set_defaults(&c);
    setup(c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        fill(static_cast<int>(c.next_scanline), row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

// A picture of smooth colour through the library's own encoder, its
// components sampled as given.
Bytes EncodedPicture(int w, int h, const int (&samp)[3][2], bool arithmetic, bool progressive)
{
    return Encode(
        w, h, 3,
        [&](jpeg_compress_struct& c) {
            jpeg_set_quality(&c, 85, TRUE);
            for (int i = 0; i < 3; ++i) {
                c.comp_info[i].h_samp_factor = samp[i][0];
                c.comp_info[i].v_samp_factor = samp[i][1];
            }
            c.arith_code = arithmetic ? TRUE : FALSE;
            if (progressive) {
                jpeg_simple_progression(&c);
            }
        },
        [&](int y, unsigned char* row) {
            for (int x = 0; x < w; ++x) {
                // Red rises from 0 at the left edge to 255 at the right and green from top to
                // bottom, so w and h have to be above 1. Blue is a checkerboard of 8-pixel
                // squares.
                row[x * 3] = static_cast<unsigned char>(x * 255 / (w - 1));
                row[x * 3 + 1] = static_cast<unsigned char>(y * 255 / (h - 1));
                row[x * 3 + 2] = static_cast<unsigned char>(((x / 8 + y / 8) & 1) ? 200 : 40);
            }
        });
}

// Photo::bitPlanes: the DC coefficients of all components at half
// precision and their refinement, then for each bit of the AC coefficients
// from the ninth down, every component's bands of four coefficients.
std::vector<jpeg_scan_info> BitPlaneScript(int comps)
{
    // Three components give 2 + 10 * 3 * 16 = 482 scans, one component gives 162.
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc = {};
    dc.comps_in_scan = comps;
    for (int i = 0; i < comps; ++i) {
        dc.component_index[i] = i;
    }
    dc.Al = 1;
    script.push_back(dc);
    // A refinement names in Ah the Al of the scan before it and goes one bit lower in Al. The AC
    // scans below keep the same rule.
    dc.Ah = 1;
    dc.Al = 0;
    script.push_back(dc);
    const int top = 9;
    for (int al = top; al >= 0; --al) {
        for (int ci = 0; ci < comps; ++ci) {
            // A progressive AC scan may hold one component only, hence the loop over them. The
            // bands start at 1, 5 and so on up to 61; the last is cut at 63 and has three
            // coefficients.
            for (int ss = 1; ss <= 63; ss += 4) {
                jpeg_scan_info s = {};
                s.comps_in_scan = 1;
                s.component_index[0] = ci;
                s.Ss = ss;
                s.Se = std::min(ss + 3, 63);
                // Ah 0 marks the first scan of a band; the next plane, Al 8, then has Ah 9.
                s.Ah = al == top ? 0 : al + 1;
                s.Al = al;
                script.push_back(s);
            }
        }
    }
    return script;
}

// Swallows the decoder's warnings about the source. Fatal errors still show, since
// EncoderErrorExit prints them itself.
void QuietMessage(j_common_ptr) {}

}  // namespace

// Moves the quantized coefficients over without going through pixels, so nothing is lost. The scan
// script is not carried along: the copy of a progressive source is sequential. Empty when either
// the decoder or the encoder fails.
Bytes ArithmeticCopy(const Bytes& jpeg)
{
    jpeg_decompress_struct d;
    jpeg_compress_struct c;
    std::memset(&d, 0, sizeof(d));
    std::memset(&c, 0, sizeof(c));
    EncoderError derr, cerr;
    d.err = jpeg_std_error(&derr.pub);
    derr.pub.error_exit = EncoderErrorExit;
    derr.pub.output_message = QuietMessage;
    c.err = jpeg_std_error(&cerr.pub);
    cerr.pub.error_exit = EncoderErrorExit;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Both jumps are armed here and land in the same cleanup. It copes with objects that were not
    // created yet because both were zeroed above.
    if (setjmp(derr.jump) || setjmp(cerr.jump)) {
        DropEncoder(&c, &out);
        jpeg_destroy_decompress(&d);
        return Bytes();
    }
    jpeg_create_decompress(&d);
    jpeg_create_compress(&c);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    // Has to come before jpeg_read_header, since segments are saved only as they are read; 0xFFFF
    // keeps them at full length.
    jpeg_save_markers(&d, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m) {
        jpeg_save_markers(&d, JPEG_APP0 + m, 0xFFFF);
    }
    jpeg_read_header(&d, TRUE);
    // The arrays belong to `d`, and the encoder reads them only in jpeg_finish_compress, so `d`
    // must not be finished or destroyed before that.
    jvirt_barray_ptr* coefs = jpeg_read_coefficients(&d);
    jpeg_mem_dest(&c, &out, &size);
    jpeg_copy_critical_parameters(&d, &c);
    // Set after jpeg_copy_critical_parameters, which puts the encoder back to its defaults, and
    // before jpeg_write_coefficients, which sets up the entropy coder.
    c.arith_code = TRUE;
    jpeg_write_coefficients(&c, coefs);
    // The source's segments, but for the JFIF and Adobe segments that the
    // encoder writes of its own.
    for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next) {
        // The five bytes take in the zero that ends "JFIF"; "Adobe" fills all five with letters.
        // The length test keeps memcmp inside the segment.
        const bool jfif = m->marker == JPEG_APP0 && m->data_length >= 5 && std::memcmp(m->data, "JFIF", 5) == 0;
        const bool adobe = m->marker == JPEG_APP0 + 14 && m->data_length >= 5 && std::memcmp(m->data, "Adobe", 5) == 0;
        if ((jfif && c.write_JFIF_header) || (adobe && c.write_Adobe_marker)) {
            continue;
        }
        // Extra segments are accepted only in this span, after jpeg_write_coefficients and before
        // jpeg_finish_compress.
        jpeg_write_marker(&c, m->marker, m->data, m->data_length);
    }
    jpeg_finish_compress(&c);
    jpeg_finish_decompress(&d);
    jpeg_destroy_compress(&c);
    jpeg_destroy_decompress(&d);
    Bytes copy(out, out + size);
    std::free(out);
    return copy;
}

// The same Photo gives the same pixels on each call. The waves are worked out once for each column
// and each row and only added up per pixel, which spares a sine for each sample of a large
// picture.
Bytes PhotoJpeg(const Photo& p)
{
    const bool grey = p.sampling == Photo::Sampling::Grey;
    const int channels = grey ? 1 : 3;
    // Waves across and down, a different one in each channel, and noise.
    std::vector<int> across(static_cast<size_t>(p.width) * 3), down(static_cast<size_t>(p.height) * 3);
    for (int ch = 0; ch < 3; ++ch) {
        for (int x = 0; x < p.width; ++x) {
            across[static_cast<size_t>(x) * 3 + ch] = static_cast<int>(50 * std::sin(x / (230.0 + 40 * ch) + ch));
        }
        for (int y = 0; y < p.height; ++y) {
            down[static_cast<size_t>(y) * 3 + ch] = static_cast<int>(50 * std::sin(y / (170.0 + 60 * ch) + 2 * ch));
        }
    }
    // The state has to start above zero, as the shifts and exclusive-ors below would keep a zero
    // at zero forever.
    uint32_t noise = 2463534242u;
    // Has to outlive the Encode call, since scan_info only points into it. bitPlanes has no effect
    // without progressive.
    const std::vector<jpeg_scan_info> planes = p.progressive && p.bitPlanes ? BitPlaneScript(channels)
                                                                            : std::vector<jpeg_scan_info>();
    return Encode(
        p.width, p.height, channels,
        [&](jpeg_compress_struct& c) {
            jpeg_set_quality(&c, p.quality, TRUE);
            if (!grey) {
                // Only the first component is changed; the others are 1x1 by default. So 1x1 here
                // makes 4:4:4 and 2x2 makes 4:2:0, while a remaining value of the enum gets 2x1.
                c.comp_info[0].h_samp_factor = p.sampling == Photo::Sampling::S444 ? 1 : 2;
                c.comp_info[0].v_samp_factor = p.sampling == Photo::Sampling::S420 ? 2 : 1;
            }
            c.arith_code = p.arithmetic ? TRUE : FALSE;
            if (!planes.empty()) {
                c.scan_info = planes.data();
                c.num_scans = static_cast<int>(planes.size());
            } else if (p.progressive) {
                jpeg_simple_progression(&c);
            }
            c.restart_in_rows = p.restartRows;
        },
        [&](int y, unsigned char* row) {
            for (int x = 0; x < p.width; ++x) {
                for (int ch = 0; ch < channels; ++ch) {
                    noise ^= noise << 13;
                    noise ^= noise >> 17;
                    noise ^= noise << 5;
                    // The two waves come to at most 100 either way. With a noise of 10 the
                    // remainder is 0 to 20 and ends up as -10 to 10, so the values stay within 18
                    // to 238; larger noise can leave the range of a byte, hence the clamp. The
                    // noise must not be negative.
                    const int v = 128 + across[static_cast<size_t>(x) * 3 + ch] + down[static_cast<size_t>(y) * 3 + ch] +
                                  static_cast<int>(noise % unsigned(2 * p.noise + 1)) - p.noise;
                    row[static_cast<size_t>(x) * channels + ch] =
                        static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
                }
            }
        });
}

// The list is built on the first call and kept, but a picture is made only when its function is
// called, anew each time. Photo is filled by position, so the order of its fields matters here:
// width, height, quality, sampling, progressive, arithmetic. The A3 size follows from 297 and 420
// mm at 600 dpi.
const std::vector<JpegProbe>& SoundPhotos()
{
    static const std::vector<JpegProbe> photos = {
        {"photo 6,000 x 4,000 progressive 4:4:4 q95", [] { return PhotoJpeg({6000, 4000, 95, Photo::Sampling::S444, true}); }},
        {"photo 10,000 x 10,000 progressive 4:2:0 q85",
         [] { return PhotoJpeg({10000, 10000, 85, Photo::Sampling::S420, true}); }},
        {"A3 at 600 dpi baseline 4:4:4 q95", [] { return PhotoJpeg({7016, 9921, 95, Photo::Sampling::S444, false}); }},
        {"arithmetic-coded photo 4,928 x 3,264 4:2:0 q75",
         [] { return PhotoJpeg({4928, 3264, 75, Photo::Sampling::S420, false, true}); }},
    };
    return photos;
}

// Encodes the photo, decodes it to RGB and encodes that again in the colours asked for. The second
// encode takes only the quality from `p`. Empty when the decode or the second encode fails.
Bytes AdobePhotoJpeg(const Photo& p, AdobeColours colours)
{
    int w = 0, h = 0;
    Bytes rgb;
    if (!DecodeRgb(PhotoJpeg(p), &w, &h, &rgb)) {
        return Bytes();
    }
    const bool inks = colours == AdobeColours::Cmyk || colours == AdobeColours::Ycck;
    return Encode(
        w, h, inks ? 4 : 3,
        [&](jpeg_compress_struct& c) {
            switch (colours) {
            // RGB is stored unconverted, where the default would turn it into YCbCr. The YCbCr
            // case keeps that default and trades the JFIF segment for an Adobe one. Four-channel
            // input is stored as CMYK with an Adobe segment by default, so it needs nothing; YCCK
            // has its first three channels converted.
            case AdobeColours::Rgb: jpeg_set_colorspace(&c, JCS_RGB); break;
            case AdobeColours::YCbCr:
                c.write_JFIF_header = FALSE;
                c.write_Adobe_marker = TRUE;
                break;
            case AdobeColours::Cmyk: break;
            case AdobeColours::Ycck: jpeg_set_colorspace(&c, JCS_YCCK); break;
            }
            jpeg_set_quality(&c, p.quality, TRUE);
        },
        [&](int y, unsigned char* row) {
            const unsigned char* in = rgb.data() + static_cast<size_t>(y) * w * 3;
            if (!inks) {
                std::copy(in, in + static_cast<size_t>(w) * 3, row);
                return;
            }
            for (int x = 0; x < w; ++x, in += 3, row += 4) {
                // The inks are stored inverted, 255 for none. The brightest channel becomes K and
                // the others are scaled by it: (100, 50, 200) gives K 200 and 128, 64, 255, and
                // 128 * 200 / 255 leads back to 100. A black pixel has K 0 and is kept out of the
                // division.
                const int k = std::max({in[0], in[1], in[2]});
                for (int ch = 0; ch < 3; ++ch) {
                    row[ch] = static_cast<unsigned char>(k == 0 ? 0 : (255 * in[ch] + k / 2) / k);
                }
                row[3] = static_cast<unsigned char>(k);
            }
        });
}

Bytes UnusualSamplingJpeg()
{
    // The two colour components differ from each other, 1x1 and 2x1, which the usual 4:4:4, 4:2:2
    // and 4:2:0 never have.
    const int samp[3][2] = {{2, 2}, {1, 1}, {2, 1}};
    return EncodedPicture(640, 480, samp, false, false);
}

Bytes ArithmeticPage(bool progressive)
{
    const int samp[3][2] = {{2, 2}, {1, 1}, {1, 1}};
    return EncodedPicture(2480, 3508, samp, true, progressive);
}

namespace {

// The coefficients of block x of a row (natural order).
void FillBlock(const CoefficientPicture& p, JDIMENSION x, JCOEF* b)
{
    // The values depend on the column only, not on the row. CoefficientJpeg needs this, as it
    // repeats one strip down the whole picture.
    std::fill(b, b + DCTSIZE2, JCOEF(0));
    if (p.ac == 0 && p.dc == 0 && p.lastAc == 0) {
        // The DC value moves up by 8 every four blocks, from -124 to 124, and starts over after
        // 128 blocks. Only two horizontal and one vertical coefficient are set beside it, all
        // small, which keeps the block cheap.
        b[0] = static_cast<JCOEF>(int((x / 4) % 32) * 8 - 124);
        b[1] = static_cast<JCOEF>(int(x % 7) - 3);
        b[2] = static_cast<JCOEF>(x % 3 == 0);
        b[8] = static_cast<JCOEF>(int(x % 5) - 2);
        return;
    }
    if (p.lastAc > 0 && p.ac == 0 && p.dc == 0) {
        // Only the last coefficient is set, behind 62 zeros. Its size varies within the upper
        // half: a lastAc of 100 gives `half` 51 and values from 50 to 100, the sign coming from
        // another bit of the hash. A nonzero ac or dc makes the function ignore lastAc.
        const unsigned h = x * 2654435761u;
        const int half = p.lastAc / 2 + 1;
        const int v = p.lastAc - static_cast<int>((h >> 8) % static_cast<unsigned>(half));
        b[DCTSIZE2 - 1] = static_cast<JCOEF>((h >> 20) & 1 ? -v : v);
        return;
    }
    // Neighbours have opposite signs, so each DC difference along a row is twice dc: 8,192 for the
    // pictures from Dense.
    b[0] = static_cast<JCOEF>((x & 1) ? p.dc : -p.dc);
    for (int k = 1; k < DCTSIZE2; ++k) {
        const unsigned h = (x * 2654435761u) ^ (static_cast<unsigned>(k) * 40503u);
        b[k] = static_cast<JCOEF>(p.mixedSigns && ((h >> 13) & 1) ? -p.ac : p.ac);
    }
}

// The picture's coefficients, stripHeight pixels of it, through the
// library's encoder; a restart after each row of MCUs when asked.
Bytes EncodeStrip(const CoefficientPicture& p, int stripHeight, bool restarts)
{
    jpeg_compress_struct c;
    std::memset(&c, 0, sizeof(c));
    EncoderError err;
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = EncoderErrorExit;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Declared out here because scan_info points into it until the encoder has finished.
    std::vector<jpeg_scan_info> script;
    if (setjmp(err.jump)) {
        DropEncoder(&c, &out);
        return Bytes();
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(p.width);
    c.image_height = static_cast<JDIMENSION>(stripHeight);
    const bool inks = p.layout == CoefficientPicture::Layout::Cmyk;
    const bool colour = p.colour || p.layout == CoefficientPicture::Layout::YCbCr444;
    c.input_components = inks ? 4 : colour ? 3 : 1;
    c.in_color_space = inks ? JCS_CMYK : colour ? JCS_YCbCr : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);  // YCbCr: 2x2, 1x1, 1x1; CMYK: all 1x1
    if (p.layout == CoefficientPicture::Layout::YCbCr444) {
        c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    }
    // With steps of 1 the decoder gets back exactly the values that FillBlock wrote.
    for (JQUANT_TBL* q : c.quant_tbl_ptrs) {
        if (q) {
            std::fill(q->quantval, q->quantval + DCTSIZE2, UINT16(1));
        }
    }
    c.arith_code = p.arithmetic ? TRUE : FALSE;
    // Fits the Huffman tables to these blocks; the library's standard tables have no codes for the
    // largest coefficients. Arithmetic coding has no such tables.
    c.optimize_coding = p.arithmetic ? FALSE : TRUE;
    // A list of scans takes precedence over p.progressive.
    if (!p.scans.empty()) {
        for (const CoefficientPicture::Scan& s : p.scans) {
            jpeg_scan_info i = {};
            i.comps_in_scan = static_cast<int>(s.comps.size());
            for (size_t k = 0; k < s.comps.size(); ++k) {
                i.component_index[k] = s.comps[k];
            }
            i.Ss = s.ss;
            i.Se = s.se;
            i.Ah = s.ah;
            i.Al = s.al;
            script.push_back(i);
        }
        c.scan_info = script.data();
        c.num_scans = static_cast<int>(script.size());
    } else if (p.progressive) {
        jpeg_simple_progression(&c);
    }
    c.restart_in_rows = restarts ? 1 : 0;
    int hMax = 1, vMax = 1;
    for (int ci = 0; ci < c.num_components; ++ci) {
        hMax = std::max(hMax, c.comp_info[ci].h_samp_factor);
        vMax = std::max(vMax, c.comp_info[ci].v_samp_factor);
    }
    jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
    JDIMENSION rows[MAX_COMPONENTS] = {}, cols[MAX_COMPONENTS] = {};
    for (int ci = 0; ci < c.num_components; ++ci) {
        const int h = c.comp_info[ci].h_samp_factor, v = c.comp_info[ci].v_samp_factor;
        // The blocks the component needs, then rounded up to whole MCUs, since interleaved scans
        // take the padding blocks as well. A width of 100 gives 13 blocks at 2 of 2, made 14, and
        // 7 blocks for a component at 1 of 2.
        const JDIMENSION wBlocks = (c.image_width * h + 8 * hMax - 1) / (8 * hMax);
        const JDIMENSION hBlocks = (c.image_height * v + 8 * vMax - 1) / (8 * vMax);
        cols[ci] = (wBlocks + h - 1) / h * h;
        rows[ci] = (hBlocks + v - 1) / v * v;
        // All arrays are requested first and then realized together; they can be accessed only
        // after that. The last argument is the number of block rows the encoder takes at a time.
        arrays[ci] = c.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, TRUE, cols[ci],
                                                rows[ci], static_cast<JDIMENSION>(v));
    }
    c.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&c));
    for (int ci = 0; ci < c.num_components; ++ci) {
        for (JDIMENSION r = 0; r < rows[ci]; ++r) {
            JBLOCKARRAY row = c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&c), arrays[ci], r, 1, TRUE);
            for (JDIMENSION x = 0; x < cols[ci]; ++x) {
                FillBlock(p, x, row[0][x]);
            }
        }
    }
    // Takes the arrays in place of scanlines. The blocks are coded in jpeg_finish_compress, so the
    // arrays have to be filled by now and the encoder kept until then.
    jpeg_write_coefficients(&c, arrays);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

// 0xC4, 0xC8 and 0xCC lie in the range but start no frame; 0xC4 holds Huffman tables and 0xCC
// arithmetic coding conditions.
bool IsFrameMarker(unsigned char m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

}  // namespace

// Encodes a strip of one MCU row and repeats its data down the picture, which saves coding the
// rest: 8,000 grey lines are a strip of 8 lines written 1,000 times. Restart markers between the
// copies reset the coder and the DC prediction, so each decodes like the first. With cutAfter the
// strip is 8 MCU rows without restarts, written once and cut short.
Bytes CoefficientJpeg(const CoefficientPicture& p)
{
    const int mcuHeight = p.colour && p.layout == CoefficientPicture::Layout::AsColour ? 16 : 8;
    const bool cut = p.cutAfter > 0;
    const Bytes strip = EncodeStrip(p, cut ? 8 * mcuHeight : mcuHeight, !cut);
    if (strip.size() < 4) {
        return Bytes();
    }
    const size_t strips = cut ? 1 : static_cast<size_t>((p.height + mcuHeight - 1) / mcuHeight);
    Bytes out;
    out.reserve(strip.size() * strips * static_cast<size_t>(1 + std::max(p.repeats, 0)) + 64);
    out.insert(out.end(), strip.begin(), strip.begin() + 2);
    size_t pos = 2;
    int scan = 0;
    while (pos + 4 <= strip.size() && strip[pos] == 0xFF && strip[pos + 1] != 0xD9) {
        const unsigned char m = strip[pos + 1];
        // For a start of scan this is the end of the header only; its coded data begins there and
        // is split up below.
        const size_t end = pos + 2 + ((strip[pos + 2] << 8) | strip[pos + 3]);
        Bytes segment(strip.begin() + static_cast<long>(pos), strip.begin() + static_cast<long>(end));
        pos = end;
        if (IsFrameMarker(m)) {
            // Replaces the height of the strip by that of the whole picture, behind the marker,
            // the length and the precision byte.
            segment[5] = static_cast<unsigned char>(p.height >> 8);
            segment[6] = static_cast<unsigned char>(p.height & 0xFF);
        }
        if (m != 0xDA) {
            out.insert(out.end(), segment.begin(), segment.end());
            continue;
        }
        // The scan's data, one piece for each restart interval, up to the next marker.
        std::vector<Bytes> pieces(1);
        // 0xFF with a zero behind it is a stuffed data byte, and 0xD0 to 0xD7 are restarts, so
        // neither ends the scan; another marker does.
        while (pos < strip.size() && !(strip[pos] == 0xFF && strip[pos + 1] != 0 &&
                                       (strip[pos + 1] < 0xD0 || strip[pos + 1] > 0xD7))) {
            // The strip's own restart markers are dropped, as they are numbered afresh below. A
            // scan of a 2x2 component alone has some: its 16 lines are two rows of blocks, so two
            // pieces.
            if (strip[pos] == 0xFF && strip[pos + 1] != 0) {
                pieces.emplace_back();
                pos += 2;
                continue;
            }
            pieces.back().push_back(strip[pos++]);
        }
        if (cut && pieces[0].size() > p.cutAfter) {
            pieces[0].resize(p.cutAfter);
            // The cut can fall between a 0xFF and its stuffed zero. Left alone, the 0xFF would
            // join the byte after it and read as a marker.
            if (pieces[0].back() == 0xFF) {
                pieces[0].pop_back();
            }
        }
        // `scan` counts from 0 in file order. A repeated scan gets its header and data again, but
        // not the tables that came before it.
        for (int copy = 0; copy <= (scan == p.repeatScan ? p.repeats : 0); ++copy) {
            out.insert(out.end(), segment.begin(), segment.end());
            unsigned restart = 0;
            for (size_t n = 0; n < strips; ++n) {
                for (const Bytes& piece : pieces) {
                    // Markers stand between pieces only, with none before the first of a scan, and
                    // each copy starts again at 0xD0.
                    if (n > 0 || &piece != &pieces[0]) {
                        out.push_back(0xFF);
                        out.push_back(static_cast<unsigned char>(0xD0 + (restart++ & 7)));
                    }
                    out.insert(out.end(), piece.begin(), piece.end());
                }
            }
        }
        ++scan;
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

namespace {

// Dense, alike blocks: the coefficients near the largest the decoder takes,
// the most decoding work for their data.
CoefficientPicture Dense(int width, int height, bool colour)
{
    CoefficientPicture p;
    p.width = width;
    p.height = height;
    p.colour = colour;
    p.ac = 16384;
    p.dc = 4096;
    return p;
}

// A progressive grey picture of a DC scan and one AC first scan of the
// whole band, that scan written `times` times.
CoefficientPicture FirstScanRepeated(CoefficientPicture p, int times)
{
    // A scan is its components, then ss, se, ah and al. Number 1 is the AC scan, and since repeats
    // counts the extra copies, 16 times is a repeats of 15.
    p.scans = {{{0}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}};
    p.repeatScan = 1;
    p.repeats = times - 1;
    return p;
}

CoefficientPicture Progressive(CoefficientPicture p)
{
    // Has no effect once p.scans is filled, because EncodeStrip then follows that list.
    p.progressive = true;
    return p;
}

// Huffman-coded blocks of coefficients of one, of signs no coder foresees:
// two bits a coefficient, the most decoding work for their data.
CoefficientPicture HuffmanCoded(CoefficientPicture p)
{
    // Overwrites ac and dc, so it has to wrap Dense and not the other way round.
    p.arithmetic = false;
    p.ac = 1;
    p.dc = 1;
    p.mixedSigns = true;
    return p;
}

// A baseline page of that size.
Bytes BaselinePage(int width, int height, bool colour)
{
    CoefficientPicture p;
    p.width = width;
    p.height = height;
    p.colour = colour;
    p.arithmetic = false;
    return CoefficientJpeg(p);
}

}  // namespace

Bytes WithComments(const Bytes& jpeg, size_t bytes)
{
    // Holds only for a stream that begins with the start of image and the 18-byte segment of
    // Jfif().
    const size_t at = 20;  // after the JFIF segment
    Bytes b;
    b.reserve(jpeg.size() + bytes + 65537);
    b.insert(b.end(), jpeg.begin(), jpeg.begin() + static_cast<long>(at));
    // Each round adds a comment segment of the largest size, 65,537 bytes with its marker, so the
    // total is rounded up: 20,971,520 bytes asked for become 320 segments with 20,971,840.
    while (b.size() < at + bytes) {
        b.insert(b.end(), {0xFF, 0xFE, 0xFF, 0xFF});
        b.insert(b.end(), 65533, 'c');
    }
    b.insert(b.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
    return b;
}

namespace {

// A sequential frame whose scan of all components has a restart after every
// `interval` MCUs and dataBytes of zeros before each; zero bits give a
// coefficient of size 1 at each position.
Bytes RestartEvery(int width, int height, const std::vector<JpegWriter::Component>& comps, int interval,
                   size_t dataBytes)
{
    const size_t mcus = JpegWriter::Mcus(width, height, comps);
    std::vector<int> ids;
    for (size_t i = 0; i < comps.size(); ++i) {
        ids.push_back(static_cast<int>(i + 1));
    }
    // Markers stand between intervals, one fewer than there are intervals: 4,096 x 4,096 grey in
    // steps of 4 has 262,144 MCUs, 65,536 intervals and 65,535 markers. The AC symbol 0x01 takes
    // two zero bits, its code and its value, and never ends a block early.
    return JpegWriter().Jfif().Tables(true, 0x01).Frame(0xC0, width, height, comps).Restart(interval)
        .Scan(ids, 0, 63, 0, 0, dataBytes).Restarts((mcus + interval - 1) / interval - 1, dataBytes).End();
}

// A progressive grey frame: its DC scan, then a scan of the band 1 to 63
// (first or refinement) with a restart after every block and no data.
Bytes ProgressiveRestartEveryBlock(int side, bool refinement)
{
    const size_t blocks = static_cast<size_t>((side + 7) / 8) * ((side + 7) / 8);
    // Restart(1) comes after the DC scan, which would otherwise need a marker behind each block
    // too. A side of 4,096 has 262,144 blocks and so 262,143 markers.
    return JpegWriter().Jfif().Tables(true, 0x01).Frame(0xC2, side, side, {{1, 1}})
        .Scan({1}, 0, 0, 0, 0, JpegWriter::BitPerBlock(side, side)).Restart(1)
        .Scan({1}, 1, 63, refinement ? 1 : 0, 0).Restarts(blocks - 1).End();
}

// An MCU is 16 x 16 pixels and six blocks, four of them of the first component.
const std::vector<JpegWriter::Component> k420 = {{2, 2}, {1, 1}, {1, 1}};

Bytes ScansOfRestarts(int side, int scans, int codeLength, unsigned char acSymbol)
{
    return RestartsOnly(side, side, k420, codeLength, acSymbol, scans);
}

}  // namespace

Bytes RestartEveryMcu(int width, int height) { return RestartEvery(width, height, k420, 1, 0); }

Bytes RestartsOnly(int width, int height, const std::vector<JpegWriter::Component>& comps, int codeLength,
                   unsigned char acSymbol, int keptScans)
{
    std::vector<int> ids;
    for (size_t i = 0; i < comps.size(); ++i) {
        ids.push_back(static_cast<int>(i + 1));
    }
    const size_t mcus = JpegWriter::Mcus(width, height, comps);
    JpegWriter w;
    // Tables(false) leaves the Huffman tables to the two calls behind it, so that the code length
    // can be chosen.
    w.Jfif().Tables(false).Huffman(0, codeLength, {0x00}).Huffman(1, codeLength, {acSymbol})
        .Frame(0xC0, width, height, comps);
    if (keptScans > 0) {
        // A first scan that lacks some components makes libjpeg treat the frame as one of several
        // scans and keep its coefficients, instead of putting out pixels as it reads. That takes
        // more than one component. It comes before Restart(1) and so needs no markers, and it is
        // written in addition to the keptScans.
        w.Scan({static_cast<int>(comps.size())}, 0, 63, 0, 0);
    }
    w.Restart(1);
    for (int i = 0; i < std::max(keptScans, 1); ++i) {
        // At 1,600 x 1,600 in 4:2:0 each scan has 9,999 markers, 19,998 bytes.
        w.Scan(ids, 0, 63, 0, 0).Restarts(mcus - 1);
    }
    return w.End();
}

const std::vector<JpegProbe>& ProbesBeyondTheBounds()
{
    static const std::vector<JpegProbe> probes = {
        {"progressive 4096 x 4096, 3,000 empty scans",
         [] {
             return JpegWriter().Jfif().Tables().Frame(0xC2, 4096, 4096, {{1, 1}})
                 .Scan({1}, 0, 0, 0, 0, JpegWriter::BitPerBlock(4096, 4096))
                 .Scans(3000, {1}, 1, 63, 0, 0).End();
         }},
        {"progressive 10,448 x 42,307 grey, 100 empty scans",
         [] {
             return JpegWriter().Jfif().Tables().Frame(0xC2, 10448, 42307, {{1, 1}})
                 .Scan({1}, 0, 0, 0, 0, JpegWriter::BitPerBlock(10448, 42307))
                 .Scans(100, {1}, 1, 63, 0, 0).End();
         }},
        // 4,062,966 blocks: their coefficients, the pixels of a decode at 1/8
        // (4 bytes a block) and a bit a block of scan data come to just
        // under the memory bound; the comments are 20 MB more.
        {"progressive 10,448 x 24,888 grey, 20 MB of comments",
         [] {
             return WithComments(JpegWriter().Jfif().Tables().Frame(0xC2, 10448, 24888, {{1, 1}})
                                     .Scan({1}, 0, 0, 0, 0, JpegWriter::BitPerBlock(10448, 24888)).End(),
                                 20u << 20);
         }},
        {"arithmetic progressive 4096 x 4096, 2,000 empty scans",
         [] {
             // The DC scan and 1,999 more make the 2,000. No scan has data, so the arithmetic
             // decoder works on zeros throughout.
             return JpegWriter().Jfif().Tables(false).Frame(0xCA, 4096, 4096, {{1, 1}})
                 .Scan({1}, 0, 0, 0, 0).Scans(1999, {1}, 1, 63, 0, 0).End();
         }},
        {"A4 progressive page, then 30,000 one-band scans",
         [] {
             Bytes page = MakeJpeg(2480, 3508, false, false, -1, true);
             page.resize(page.size() - 2);  // its end of image
             JpegWriter more;
             // Defines the tables again, since the new scans select number 0 and are to find the
             // one-bit codes there.
             more.Tables().Scans(30000, {1}, 1, 1, 0, 0);
             Bytes tail = more.End();
             page.insert(page.end(), tail.begin() + 2, tail.end());  // without a second start of image
             return page;
         }},
        {"progressive 10,448 x 42,307 colour, data for one component",
         [] {
             return JpegWriter().Jfif().Tables().Frame(0xC2, 10448, 42307, {{1, 1}, {1, 1}, {1, 1}})
                 .Scan({1, 2, 3}, 0, 0, 0, 0, JpegWriter::BitPerBlock(10448, 42307)).End();
         }},
        {"arithmetic progressive 10,448 x 42,307 colour, 106 bytes",
         [] {
             // The 106 bytes are 2 for the start of image, 69 for the quantization table, 19 for
             // the frame header, 14 for the scan header and 2 for the end of image.
             return JpegWriter().Tables(false).Frame(0xCA, 10448, 42307, {{1, 1}, {1, 1}, {1, 1}})
                 .Scan({1, 2, 3}, 0, 0, 0, 0).End();
         }},
        // Files built against what the work model once passed over: zero
        // bits that decode as runs of 16 zeros (ZRL) under codes of 16 bits
        // in hundreds of scans of a frame whose coefficients are kept;
        // zero bits that decode as a coefficient under a code of 16 bits,
        // read bit by bit; a frame whose coefficients are kept decoding
        // every block again in each of its scans.
        {"sequential 4:2:0 1,600 x 1,600, 499 scans of restart markers, zero bits runs of 16 zeros under 16-bit codes",
         [] { return ScansOfRestarts(1600, 499, 16, 0xF0); }},
        {"baseline 4:2:0 10,448 x 20,000, a restart every MCU, no data, zero bits coefficients under 16-bit codes",
         [] { return RestartsOnly(10448, 20000, k420, 16, 0x01); }},
        {"sequential 4:2:0 1,648 x 1,648, 100 scans of a restart every MCU and no data, the coefficients kept",
         [] { return ScansOfRestarts(1648, 100, 1, 0x01); }},
    };
    return probes;
}

const std::vector<JpegProbe>& ProbesStoppedByTheBudget()
{
    // Data written by the encoder, each block as costly to decode as the
    // first: arithmetic-coded blocks of some 1,500 decisions of the decoder
    // for 8 bytes, the dense AC scan repeated, and data for the first rows
    // only (the decoder goes on with zeros to the end, as costly as dense
    // data all the way). Each takes seven seconds or more to decode.
    static const std::vector<JpegProbe> probes = {
        {"dense arithmetic 10,448 x 8,000 grey",
         [] { return CoefficientJpeg(Dense(10448, 8000, false)); },
         [] { return BaselinePage(10448, 8000, false); }},
        {"dense arithmetic progressive 4,960 x 7,008 colour",
         [] { return CoefficientJpeg(Progressive(Dense(4960, 7008, true))); },
         [] { return BaselinePage(4960, 7008, true); }},
        {"arithmetic progressive 2,048 x 2,048 grey, its dense AC first scan 16 times",
         [] { return CoefficientJpeg(FirstScanRepeated(Dense(2048, 2048, false), 16)); },
         [] { return BaselinePage(2048, 2048, false); }},
        {"arithmetic 10,448 x 20,000 grey, dense data for its first rows only",
         [] {
             CoefficientPicture p = Dense(10448, 20000, false);
             // At some 8 bytes a block this keeps about 2,000 blocks; a row has 1,306, so the data
             // ends in the second of 2,500 rows.
             p.cutAfter = 16000;
             return CoefficientJpeg(p);
         },
         [] { return BaselinePage(10448, 20000, false); }},
    };
    return probes;
}

const std::vector<JpegProbe>& ProbesBeyondAnyTurn()
{
    static const std::vector<JpegProbe> probes = {
        {"baseline 4:4:4 10,448 x 34,248, a bit per block",
         [] {
             // A blank block takes two bits and an MCU has three blocks, so one bit for each MCU
             // lasts for about a sixth of the picture. The decoder fills in the rest.
             return JpegWriter().Jfif().Tables().Frame(0xC0, 10448, 34248, {{1, 1}, {1, 1}, {1, 1}})
                 .Scan({1, 2, 3}, 0, 63, 0, 0, JpegWriter::BitPerBlock(10448, 34248)).End();
         }},
        {"baseline 4:4:4 10,448 x 42,307, a bit per block",
         [] {
             return JpegWriter().Jfif().Tables().Frame(0xC0, 10448, 42307, {{1, 1}, {1, 1}, {1, 1}})
                 .Scan({1, 2, 3}, 0, 63, 0, 0, JpegWriter::BitPerBlock(10448, 42307)).End();
         }},
    };
    return probes;
}

Bytes BlankGreyPage(int width, int height)
{
    // Two bits a block: a DC difference of 0 and an end of block.
    return JpegWriter().Jfif().Tables().Frame(0xC0, width, height, {{1, 1}})
        .Scan({1}, 0, 63, 0, 0, 2 * JpegWriter::BitPerBlock(width, height)).End();
}

Bytes EmptyAcScans(int width, int height, int scans)
{
    // The DC scan comes first and has its data, one bit for each block; the `scans` behind it are
    // headers only.
    return JpegWriter().Jfif().Tables().Frame(0xC2, width, height, {{1, 1}})
        .Scan({1}, 0, 0, 0, 0, JpegWriter::BitPerBlock(width, height)).Scans(scans, {1}, 1, 63, 0, 0).End();
}

Bytes AcRefinements(int width, int height, int refinements)
{
    // For 1,024 x 1,024 blocks this is about 131,072 bytes, spent again in each scan.
    const size_t bit = JpegWriter::BitPerBlock(width, height);
    // The first AC scan stops at bit 1, so that the refinements have bit 0 left to add. They are
    // all alike, each going from bit 1 to bit 0 again.
    return JpegWriter().Jfif().Tables().Frame(0xC2, width, height, {{1, 1}})
        .Scan({1}, 0, 0, 0, 0, bit).Scan({1}, 1, 63, 0, 1, bit).Scans(refinements, {1}, 1, 63, 1, 0, bit).End();
}

const std::vector<JpegProbe>& ProbesAtTheBounds()
{
    // Each within the work taken, a scan more beyond it: 316 Huffman-coded
    // empty scans of 1,306 x 1,024 blocks, or a first scan and 38
    // refinements of AC coefficients over 1,024 x 1,024, a bit of data for
    // each block in each; and a restart after each MCU of the largest frame,
    // with no data.
    static const std::vector<JpegProbe> probes = {
        {"progressive 10,448 x 8,192, 316 empty scans", [] { return EmptyAcScans(10448, 8192, 316); }},
        {"progressive 8,192 x 8,192, 38 AC refinements of a bit per block", [] { return AcRefinements(8192, 8192, 38); }},
        {"baseline 4:2:0 10,448 x 42,307, a restart every MCU, no data", [] { return RestartEveryMcu(10448, 42307); }},
    };
    return probes;
}

const std::vector<JpegProbe>& ProbesTheDecoderReads()
{
    static const std::vector<JpegProbe> probes = {
        {"JFIF 2.01",
         [] {
             Bytes b = Page();
             // Major and minor version in the JFIF segment, which has to follow the start of image
             // directly.
             b[11] = 2;
             b[12] = 1;
             return b;
         }},
        {"2 stray bytes before the frame header",
         [] {
             const Bytes b = Page();
             return Inserted(b, SegmentAt(b, 0xC0), kStray);
         }},
        {"2 stray bytes after the frame header",
         [] {
             const Bytes b = Page();
             const size_t sof = SegmentAt(b, 0xC0);
             // Marker and length lead to the first byte behind the frame header.
             return Inserted(b, sof + 2 + ((b[sof + 2] << 8) | b[sof + 3]), kStray);
         }},
        {"APP0 whose length says 2",
         [] {
             Bytes b = Page();
             // A length of 2 is the length field alone, so the 14 bytes that follow it, "JFIF" and
             // the rest, become stray bytes before the next marker.
             b[4] = 0;
             b[5] = 2;
             return b;
         }},
        {"sampling 2x2, 1x1, 2x1", UnusualSamplingJpeg},
        {"arithmetic A4 page at 300 dpi", [] { return ArithmeticPage(false); }},
        {"arithmetic progressive A4 page at 300 dpi", [] { return ArithmeticPage(true); }},
        {"baseline page, its last 1,000 bytes cut", CutShortPage},
        {"A4 progressive page", [] { return MakeJpeg(2480, 3508, false, true, -1, true); }},
        // Huffman-coded data costs by its bytes: what a thumbnail reads is
        // within the work.
        {"progressive 2,048 x 2,048 grey, its dense AC first scan 30 times",
         [] { return CoefficientJpeg(FirstScanRepeated(HuffmanCoded(Dense(2048, 2048, false)), 30)); },
         [] { return BaselinePage(2048, 2048, false); }},
        {"baseline 4:2:0 2,048 x 2,048, a restart every MCU, no data",
         [] { return RestartEvery(2048, 2048, k420, 1, 0); }},
        {"baseline grey 4,096 x 4,096, a restart every 4 MCUs, no data",
         [] { return RestartEvery(4096, 4096, {{1, 1}}, 4, 0); }},
        {"baseline 4:2:0 4,096 x 4,096, a restart every MCU, 4 bytes of zeros in each",
         [] { return RestartEvery(4096, 4096, k420, 1, 4); }},
        {"progressive grey 4,096 x 4,096, an AC first scan with a restart every block, no data",
         [] { return ProgressiveRestartEveryBlock(4096, false); }},
        {"progressive grey 4,096 x 4,096, an AC refinement with a restart every block, no data",
         [] { return ProgressiveRestartEveryBlock(4096, true); }},
        {"baseline grey 4,096 x 4,096, restart markers and no restart interval",
         [] {
             // Without a call to Restart the frame announces no interval, so the decoder does not
             // expect the markers it meets. Their number is 512 * 512 - 1, as if one stood between
             // each pair of blocks.
             return JpegWriter().Jfif().Tables(true, 0x01).Frame(0xC0, 4096, 4096, {{1, 1}})
                 .Scan({1}, 0, 63, 0, 0).Restarts(262143).End();
         }},
    };
    return probes;
}

Bytes CutShortPage()
{
    // The cut takes the end of image and the last of the coded data with it. The page has to be
    // larger than 1,000 bytes, or the new size would wrap around.
    Bytes b = MakeJpeg(1240, 1754, false, true);
    b.resize(b.size() - 1000);
    return b;
}

Bytes LargestScannedPage() { return MakeJpeg(2592, 10577, false, true); }

const std::vector<JpegProbe>& LargestScannedPages()
{
    static const std::vector<JpegProbe> pages = {
        {"largest scanned page", LargestScannedPage},
        {"largest scanned page, progressive", [] { return MakeJpeg(2592, 10577, false, true, -1, true); }},
    };
    return pages;
}

}  // namespace doctest
