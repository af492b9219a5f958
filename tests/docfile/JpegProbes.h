#pragma once
// JPEG data written marker by marker: files no encoder makes (frames far
// larger than their data, thousands of empty scans, unusual sampling or
// headers), for the bounds every decode and turn of a picture keeps.
#include <vector>

#include "DocFixtures.h"

namespace doctest {

// Segments one after another, from the start of image. Every Huffman table
// written here has a single one-bit code (a DC difference of 0, an end of
// block), so that zero bytes of scan data are the least a block can take.
class JpegWriter {
public:
    struct Component { int h, v; };
    JpegWriter();
    JpegWriter& Jfif(int major = 1, int minor = 1);
    // Quantization table 0 (all ones) and, unless arithmetic, the two Huffman tables.
    JpegWriter& Tables(bool huffman = true);
    // A frame header (marker 0xC0 to 0xCF) with components 1, 2, ... n.
    JpegWriter& Frame(unsigned char marker, int width, int height, const std::vector<Component>& comps);
    // A scan of the given components (1 ...), with zero bytes of data.
    JpegWriter& Scan(const std::vector<int>& comps, int ss, int se, int ah, int al, size_t dataBytes = 0);
    // The same scan n times.
    JpegWriter& Scans(int n, const std::vector<int>& comps, int ss, int se, int ah, int al, size_t dataBytes = 0);
    JpegWriter& Raw(const Bytes& bytes);
    // The data with its end of image.
    Bytes End();
    // Bytes of one bit for each 8 x 8 block of a w x h picture.
    static size_t BitPerBlock(int w, int h) { return (static_cast<size_t>((w + 7) / 8) * ((h + 7) / 8) + 7) / 8; }

private:
    Bytes b_;
};

// A picture of 640 x 480 whose three components are sampled 2x2, 1x1 and
// 2x1 (through the library's own encoder; TurboJPEG's cannot write it).
Bytes UnusualSamplingJpeg();
// A page of smooth colour, A4 at 150 dpi (1,240 x 1,754, 4:2:0), arithmetic
// coded, sequential or in the library's own progression: the largest size of
// the kind an arithmetic-coded picture is taken at.
Bytes ArithmeticPage(bool progressive);

// A picture written from its coefficients by the library's own encoder
// (jpeg_write_coefficients), so that its scans carry the data an encoder
// gives them. One row of MCUs is encoded, with a restart marker after each
// row, and its data repeated down the picture: a picture of any size in
// little time and memory, each row as costly to decode as the first.
struct CoefficientPicture {
    int width = 0;
    int height = 0;
    bool colour = false;       // YCbCr sampled 4:2:0, else grey
    bool arithmetic = true;    // else Huffman coded, with tables fitted to the data
    bool progressive = false;  // the library's own progression, unless scans are given
    struct Scan {
        std::vector<int> comps;  // 0, 1, 2
        int ss, se, ah, al;
    };
    std::vector<Scan> scans;   // a progression of one's own (the encoder takes each band once)
    int repeatScan = -1;       // this scan of the file (from 0) written again,
    int repeats = 0;           // this many more times, as the encoder cannot write it
    // Every AC coefficient of every block ac, the DC coefficient dc and -dc
    // from one block to the next: dense, alike blocks, the most decoding work
    // for their data. Both 0: a page's coefficients (a smooth pattern).
    int ac = 0;
    int dc = 0;
    bool mixedSigns = false;   // the AC coefficients' signs vary as no coder can foresee
    // When set: no restarts, the data of the first eight rows of MCUs only,
    // cut after this many bytes; the decoder goes on to the end of the frame.
    size_t cutAfter = 0;
};
Bytes CoefficientJpeg(const CoefficientPicture& picture);

// The data with comment segments of the most length each (65,537 bytes
// with their markers), to at least the bytes asked for, after its start of
// image and its JFIF segment.
Bytes WithComments(const Bytes& jpeg, size_t bytes);

// One probe file: its name and how it is made (made when asked for, so that
// a child process that checks one makes only that one).
struct JpegProbe {
    const char* name;
    Bytes (*make)();
    // A baseline page of the same size, which the benchmark times beside it.
    Bytes (*page)() = nullptr;
};

// Files beyond what any page can take to decode: too many scans, too much
// decoding work (empty scans over large frames, arithmetic-coded dense
// blocks, scans repeated), coefficients of gigabytes, or coefficients whose
// data (padded with comments) takes them past the memory bound. Every decode
// and turn refuses them.
const std::vector<JpegProbe>& ProbesBeyondTheBounds();
// Pictures that decode scan line by scan line in little memory, but whose
// turn (the coefficients of the whole picture, twice) would take gigabytes.
// Decodes take them, turns refuse them.
const std::vector<JpegProbe>& ProbesBeyondAnyTurn();
// Files whose scans come to the most decoding work taken (a scan or a row
// of blocks more would be refused): first scans and refinements, empty and
// dense, Huffman and arithmetic coded. Every decode and turn takes them.
const std::vector<JpegProbe>& ProbesAtTheBounds();
// Pictures that the decoder reads, some with warnings only. Every decode
// and turn takes them.
const std::vector<JpegProbe>& ProbesTheDecoderReads();
// A baseline page of the scanners' own kind (1,240 x 1,754, with the maker
// text) whose last 1,000 bytes are cut off: the decoder warns and gives
// the rows it has.
Bytes CutShortPage();
// The largest page a scanner makes: the mobile model's long paper in
// colour at 300 dpi, 2,592 x 10,577 pixels, baseline 4:2:0.
Bytes LargestScannedPage();
// That page as scanned, and progressive as another program may save it.
const std::vector<JpegProbe>& LargestScannedPages();

}  // namespace doctest
