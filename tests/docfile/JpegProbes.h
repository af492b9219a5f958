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
    // Quantization table 0 (all ones) and, unless arithmetic, the two Huffman
    // tables; the AC table's one code means acSymbol (0: an end of block,
    // 0x01: one coefficient of size 1, so that zero bits give a coefficient
    // each).
    JpegWriter& Tables(bool huffman = true, unsigned char acSymbol = 0);
    // A Huffman table of class 0 (DC) or 1 (AC) in slot 0 whose codes are
    // all of one length, the symbols in order: the first, all zero bits,
    // is what zero bits decode as.
    JpegWriter& Huffman(int tableClass, int length, const Bytes& symbols);
    // A restart interval of this many MCUs (a DRI segment).
    JpegWriter& Restart(int interval);
    // n restart markers, each after dataBytes zero bytes of scan data.
    JpegWriter& Restarts(size_t n, size_t dataBytes = 0);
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
    // The MCUs of a w x h frame of these components, all in each.
    static size_t Mcus(int w, int h, const std::vector<Component>& comps);

private:
    Bytes b_;
};

// A picture of 640 x 480 whose three components are sampled 2x2, 1x1 and
// 2x1 (through the library's own encoder; TurboJPEG's cannot write it).
Bytes UnusualSamplingJpeg();
// A page of smooth colour, A4 at 300 dpi (2,480 x 3,508, 4:2:0), arithmetic
// coded, sequential or in the library's own progression: charged the most
// its blocks can take, which a page of this size stays within.
Bytes ArithmeticPage(bool progressive);

// One probe file: its name and how it is made (made when asked for, so that
// a child process that checks one makes only that one).
struct JpegProbe {
    const char* name;
    Bytes (*make)();
    // A baseline page of the same size, which the benchmark times beside it.
    Bytes (*page)() = nullptr;
};

// A photo as a camera or a phone saves it: smooth colour waves with a
// per-pixel noise of +-12, through the library's own encoder (baseline with
// its standard tables, or progressive with tables fitted to the data).
struct Photo {
    int width = 0;
    int height = 0;
    int quality = 90;
    enum class Sampling { S420, S422, S444, Grey } sampling = Sampling::S420;
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0;  // a restart after every this many rows of MCUs
    int noise = 12;       // the per-pixel noise, +- this much
    // Progressive in bit planes (when progressive): the DC coefficients in a
    // first scan of all components and a refinement, then every component's
    // AC band in bands of four, each first sent at a ninth of its precision
    // and refined a bit at a time: 2 + 30 scans a component, 482 in colour.
    bool bitPlanes = false;
};
Bytes PhotoJpeg(const Photo& photo);

// The JPEG's coefficients written again, arithmetic coded, with every marker
// segment of the source (as the encoder's own transcoder's -arithmetic
// writes it); empty when the decoder or the encoder fails.
Bytes ArithmeticCopy(const Bytes& jpeg);

// The photo as print programs and image editors write it, with Adobe's
// segment, whose transform says how the components are coded: RGB as it
// is, or YCbCr; or in Adobe's inverted inks, stored as CMYK (every
// component at 1 x 1) or YCCK (luma and black at 2 x 2). The pixels are
// those of the photo as it decodes; its inks are black k = max(R, G, B)
// and c, m, y = 255 R / k, 255 G / k, 255 B / k (0 where k is 0).
enum class AdobeColours { Rgb, YCbCr, Cmyk, Ycck };
Bytes AdobePhotoJpeg(const Photo& photo, AdobeColours colours);

// Sound photos at what a picture from elsewhere may be: 6,000 x 4,000
// progressive 4:4:4 at quality 95 (18 MB), 10,000 x 10,000 progressive 4:2:0
// at 85 (15 MB), an A3 page at 600 dpi (7,016 x 9,921) baseline 4:4:4 at 95
// (59 MB), a 16 MP photo arithmetic coded as the encoder's own program
// writes it (4:2:0, quality 75, 1.1 MB). Each decodes in about a second.
const std::vector<JpegProbe>& SoundPhotos();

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
    // The components, when not as colour says: YCbCr with every component
    // at 1 x 1, or Adobe's four inks (CMYK) at 1 x 1.
    enum class Layout { AsColour, YCbCr444, Cmyk } layout = Layout::AsColour;
    // When above 0 (ac and dc 0): every block's DC coefficient 0 and one AC
    // coefficient, the last of the zigzag order, of between lastAc / 2 and
    // lastAc, its sign and low bits varying from block to block (1,023, the
    // most a Huffman-coded one takes: about two bytes a block).
    int lastAc = 0;
};
Bytes CoefficientJpeg(const CoefficientPicture& picture);

// A baseline 4:2:0 frame with a restart after every MCU and no data, whose
// tables make zero bits a coefficient at every position.
Bytes RestartEveryMcu(int width, int height);

// A sequential frame of these components with a restart after every MCU and
// no data, whose zero bits decode under codes of codeLength bits: the DC code
// a difference of 0, the AC code acSymbol (0x01: a coefficient at every
// position; 0xF0: a run of 16 zeros, ZRL; 0x00: an end of block). In one
// scan, or in keptScans scans of all components after a first scan of the
// last one alone, so that the decoder keeps the coefficients and decodes
// every block again in each scan.
Bytes RestartsOnly(int width, int height, const std::vector<JpegWriter::Component>& comps, int codeLength,
                   unsigned char acSymbol, int keptScans = 0);

// The data with comment segments of the most length each (65,537 bytes
// with their markers), to at least the bytes asked for, after its start of
// image and its JFIF segment.
Bytes WithComments(const Bytes& jpeg, size_t bytes);


// Files beyond what any page can take to decode: too many scans, too much
// decoding work (empty scans over large frames; zero bits that decode as
// codes of 16 bits, read bit by bit; scans of a frame whose coefficients are
// kept, each decoding every block again), coefficients of gigabytes, or
// coefficients whose data (padded with comments) takes them past the memory
// bound. Every decode and turn refuses them before any decoding.
const std::vector<JpegProbe>& ProbesBeyondTheBounds();
// Files within the estimate of the decoding work whose decode takes many
// times the decoding budget: arithmetic-coded data that decodes slowly from
// few bytes. Every decode and turn stops once it has used the budget, or
// refuses them by the memory bound.
const std::vector<JpegProbe>& ProbesStoppedByTheBudget();
// Pictures that decode scan line by scan line in little memory, but whose
// turn (the coefficients of the whole picture, twice) would take gigabytes.
// Decodes take them, turns refuse them.
const std::vector<JpegProbe>& ProbesBeyondAnyTurn();
// A blank grey page of width x height, baseline, two bits a block: the
// largest the bounds take (42,307 x 10,448, 442 MB of pixels) decodes line
// by line, and its lossless turn would keep 1.8 GB of coefficients.
Bytes BlankGreyPage(int width, int height);
// Files whose scans come to the most decoding work the estimate takes (a
// scan more would be refused): empty first scans and refinements of a bit a
// block over large frames, and the largest frame with a restart after every
// MCU and no data. Every decode takes them, and the budget may stop it, as
// they take about as long as the budget; a turn, which does more, refuses
// them.
const std::vector<JpegProbe>& ProbesAtTheBounds();
// Their kinds: a progressive grey frame of a DC scan of a bit a block and
// that many empty first scans of the AC band; or of a DC scan, a first scan
// of the AC band at half precision and that many refinements of it, each of
// a bit a block.
Bytes EmptyAcScans(int width, int height, int scans);
Bytes AcRefinements(int width, int height, int refinements);
// Pictures that the decoder reads, some with warnings only, among them
// files with a restart interval whose intervals have no data (the decoder
// decodes each such MCU from zero bits). Every decode and turn takes them.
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
