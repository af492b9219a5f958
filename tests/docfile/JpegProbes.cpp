#include "JpegProbes.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace doctest {

namespace {

void Put16(Bytes& b, size_t v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v & 0xFF));
}

// The offset of the first segment with this marker, walking the segments
// of encoder output from the start of image; 0 when there is none.
size_t SegmentAt(const Bytes& jpeg, unsigned char marker)
{
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA) {
        if (jpeg[pos + 1] == marker) {
            return pos;
        }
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

const Bytes kStray = {0x12, 0x34};

}  // namespace

JpegWriter::JpegWriter() : b_{0xFF, 0xD8} {}

JpegWriter& JpegWriter::Jfif(int major, int minor)
{
    b_.insert(b_.end(), {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, static_cast<unsigned char>(major),
                         static_cast<unsigned char>(minor), 0, 0, 1, 0, 1, 0, 0});
    return *this;
}

JpegWriter& JpegWriter::Tables(bool huffman)
{
    b_.insert(b_.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
    b_.insert(b_.end(), 64, 1);
    if (huffman) {
        // DC table 0 and AC table 0, each one code of one bit: symbol 0.
        b_.insert(b_.end(), {0xFF, 0xC4, 0x00, 2 + 2 * 18});
        for (unsigned char tc : {0x00, 0x10}) {
            b_.push_back(tc);
            b_.push_back(1);
            b_.insert(b_.end(), 15, 0);
            b_.push_back(0);
        }
    }
    return *this;
}

JpegWriter& JpegWriter::Frame(unsigned char marker, int width, int height, const std::vector<Component>& comps)
{
    b_.push_back(0xFF);
    b_.push_back(marker);
    Put16(b_, 8 + 3 * comps.size());
    b_.push_back(8);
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

JpegWriter& JpegWriter::Scan(const std::vector<int>& comps, int ss, int se, int ah, int al, size_t dataBytes)
{
    b_.push_back(0xFF);
    b_.push_back(0xDA);
    Put16(b_, 6 + 2 * comps.size());
    b_.push_back(static_cast<unsigned char>(comps.size()));
    for (int c : comps) {
        b_.push_back(static_cast<unsigned char>(c));
        b_.push_back(0x00);
    }
    b_.push_back(static_cast<unsigned char>(ss));
    b_.push_back(static_cast<unsigned char>(se));
    b_.push_back(static_cast<unsigned char>((ah << 4) | al));
    b_.insert(b_.end(), dataBytes, 0);
    return *this;
}

JpegWriter& JpegWriter::Scans(int n, const std::vector<int>& comps, int ss, int se, int ah, int al, size_t dataBytes)
{
    for (int i = 0; i < n; ++i) {
        Scan(comps, ss, se, ah, al, dataBytes);
    }
    return *this;
}

JpegWriter& JpegWriter::Raw(const Bytes& bytes)
{
    b_.insert(b_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes JpegWriter::End()
{
    Bytes out = b_;
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

Bytes UnusualSamplingJpeg()
{
    const int w = 640, h = 480;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    const int samp[3][2] = {{2, 2}, {1, 1}, {2, 1}};
    for (int i = 0; i < 3; ++i) {
        c.comp_info[i].h_samp_factor = samp[i][0];
        c.comp_info[i].v_samp_factor = samp[i][1];
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(w * 3);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < w; ++x) {
            row[x * 3] = static_cast<unsigned char>(x * 255 / (w - 1));
            row[x * 3 + 1] = static_cast<unsigned char>(y * 255 / (h - 1));
            row[x * 3 + 2] = static_cast<unsigned char>(((x / 8 + y / 8) & 1) ? 200 : 40);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

Bytes WithComments(const Bytes& jpeg, size_t bytes)
{
    const size_t at = 20;  // after the JFIF segment
    Bytes b;
    b.reserve(jpeg.size() + bytes + 65537);
    b.insert(b.end(), jpeg.begin(), jpeg.begin() + static_cast<long>(at));
    while (b.size() < at + bytes) {
        b.insert(b.end(), {0xFF, 0xFE, 0xFF, 0xFF});
        b.insert(b.end(), 65533, 'c');
    }
    b.insert(b.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
    return b;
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
             return JpegWriter().Jfif().Tables(false).Frame(0xCA, 4096, 4096, {{1, 1}})
                 .Scan({1}, 0, 0, 0, 0).Scans(1999, {1}, 1, 63, 0, 0).End();
         }},
        {"A4 progressive page, then 30,000 one-band scans",
         [] {
             Bytes page = MakeJpeg(2480, 3508, false, false, -1, true);
             page.resize(page.size() - 2);  // its end of image
             JpegWriter more;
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
             return JpegWriter().Tables(false).Frame(0xCA, 10448, 42307, {{1, 1}, {1, 1}, {1, 1}})
                 .Scan({1, 2, 3}, 0, 0, 0, 0).End();
         }},
        {"arithmetic progressive 4096 x 4096, 100 empty AC refinements",
         [] {
             return JpegWriter().Jfif().Tables(false).Frame(0xCA, 4096, 4096, {{1, 1}})
                 .Scan({1}, 0, 0, 0, 0).Scan({1}, 1, 63, 0, 1).Scans(100, {1}, 1, 63, 1, 0).End();
         }},
        {"arithmetic 4:4:4 10,448 x 34,248 (six units a block)",
         [] {
             return JpegWriter().Jfif().Tables(false).Frame(0xC9, 10448, 34248, {{1, 1}, {1, 1}, {1, 1}})
                 .Scan({1, 2, 3}, 0, 63, 0, 0).End();
         }},
        {"arithmetic 4:4:4 10,448 x 42,307 (six units a block)",
         [] {
             return JpegWriter().Jfif().Tables(false).Frame(0xC9, 10448, 42307, {{1, 1}, {1, 1}, {1, 1}})
                 .Scan({1, 2, 3}, 0, 63, 0, 0).End();
         }},
    };
    return probes;
}

const std::vector<JpegProbe>& ProbesBeyondAnyTurn()
{
    static const std::vector<JpegProbe> probes = {
        {"baseline 4:4:4 10,448 x 34,248, a bit per block",
         [] {
             return JpegWriter().Jfif().Tables().Frame(0xC0, 10448, 34248, {{1, 1}, {1, 1}, {1, 1}})
                 .Scan({1, 2, 3}, 0, 63, 0, 0, JpegWriter::BitPerBlock(10448, 34248)).End();
         }},
        {"baseline 4:4:4 10,448 x 42,307, a bit per block",
         [] {
             return JpegWriter().Jfif().Tables().Frame(0xC0, 10448, 42307, {{1, 1}, {1, 1}, {1, 1}})
                 .Scan({1, 2, 3}, 0, 63, 0, 0, JpegWriter::BitPerBlock(10448, 42307)).End();
         }},
        {"blank grey page 42,307 x 10,448",
         [] {
             // Two bits a block: a DC difference of 0 and an end of block.
             return JpegWriter().Jfif().Tables().Frame(0xC0, 42307, 10448, {{1, 1}})
                 .Scan({1}, 0, 63, 0, 0, 2 * JpegWriter::BitPerBlock(42307, 10448)).End();
         }},
    };
    return probes;
}

const std::vector<JpegProbe>& ProbesAtTheBounds()
{
    // 512 x 512 blocks a scan, 64 Mi units of work: 256 Huffman-coded first
    // scans, 128 arithmetic-coded ones, or two arithmetic-coded first scans
    // and 42 refinements of six units (Huffman coded, two units a block
    // short of the bound).
    static const std::vector<JpegProbe> probes = {
        {"progressive 4096 x 4096, 255 empty scans",
         [] {
             return JpegWriter().Jfif().Tables().Frame(0xC2, 4096, 4096, {{1, 1}})
                 .Scan({1}, 0, 0, 0, 0, JpegWriter::BitPerBlock(4096, 4096)).Scans(255, {1}, 1, 63, 0, 0).End();
         }},
        {"arithmetic progressive 4096 x 4096, 127 empty scans",
         [] {
             return JpegWriter().Jfif().Tables(false).Frame(0xCA, 4096, 4096, {{1, 1}})
                 .Scan({1}, 0, 0, 0, 0).Scans(127, {1}, 1, 63, 0, 0).End();
         }},
        {"progressive 4096 x 4096, 42 AC refinements of a bit per block",
         [] {
             const size_t bit = JpegWriter::BitPerBlock(4096, 4096);
             return JpegWriter().Jfif().Tables().Frame(0xC2, 4096, 4096, {{1, 1}})
                 .Scan({1}, 0, 0, 0, 0, bit).Scan({1}, 1, 63, 0, 1, bit).Scans(42, {1}, 1, 63, 1, 0, bit).End();
         }},
        {"arithmetic progressive 4096 x 4096, 42 empty AC refinements",
         [] {
             return JpegWriter().Jfif().Tables(false).Frame(0xCA, 4096, 4096, {{1, 1}})
                 .Scan({1}, 0, 0, 0, 0).Scan({1}, 1, 63, 0, 1).Scans(42, {1}, 1, 63, 1, 0).End();
         }},
    };
    return probes;
}

const std::vector<JpegProbe>& ProbesTheDecoderReads()
{
    static const std::vector<JpegProbe> probes = {
        {"JFIF 2.01",
         [] {
             Bytes b = Page();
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
             return Inserted(b, sof + 2 + ((b[sof + 2] << 8) | b[sof + 3]), kStray);
         }},
        {"APP0 whose length says 2",
         [] {
             Bytes b = Page();
             b[4] = 0;
             b[5] = 2;
             return b;
         }},
        {"sampling 2x2, 1x1, 2x1", UnusualSamplingJpeg},
        {"baseline page, its last 1,000 bytes cut", CutShortPage},
        {"A4 progressive page", [] { return MakeJpeg(2480, 3508, false, true, -1, true); }},
    };
    return probes;
}

Bytes CutShortPage()
{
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
