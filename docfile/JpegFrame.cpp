#include "docfile/JpegFrame.h"

#include <algorithm>
#include <cstring>

namespace QorImage {

namespace {

constexpr int kMaxComponents = 10;     // what the decoder takes in a frame
constexpr int kMaxScanComponents = 4;  // in a scan
constexpr int kTables = 4;             // Huffman tables of each class

struct Component {
    int id = 0, h = 0, v = 0;
    uint64_t wBlocks = 0, hBlocks = 0;
    int coefficientBits[10];  // the last point transform of coefficients 0 to 9, -1 before any scan
};

// A Huffman table as the walk needs it: what zero bits decode as (the first
// code, of zero bits only: its length and its symbol), the fewest bits a
// code with a coefficient takes with the coefficient's bits (0: none), and
// for each code length the fewest bits a code of that length takes with its
// coefficient's, among the codes that give a coefficient or pass 16 zeros
// (0: none of that length; an end of block is charged with its block).
struct Table {
    int zeroLength = 0;
    int zeroSymbol = 0;
    int coefficientBits = 0;
    unsigned char bitsAt[17] = {};
};

// A table before any is defined in its slot: the decoder's own in slots 0
// and 1, whose first code is of two bits (a DC difference of 0; a
// coefficient of one bit in the AC table of slot 0, an end of block in that
// of slot 1); in the others, where the decoder refuses a table it lacks, one
// of the most work, a code of one bit with a coefficient of one bit.
Table TableBeforeAnyDefined(bool ac, int slot)
{
    const bool standard = slot <= 1;
    Table t;
    t.zeroLength = standard ? 2 : 1;
    t.zeroSymbol = ac && slot != 1 ? 0x01 : 0x00;
    t.coefficientBits = t.zeroLength + 1;
    t.bitsAt[t.zeroLength] = static_cast<unsigned char>(t.zeroLength + 1);
    return t;
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
uint64_t RoundUp(uint64_t a, uint64_t b) { return CeilDiv(a, b) * b; }
size_t Be16(const unsigned char* p) { return (static_cast<size_t>(p[0]) << 8) | p[1]; }

// Asks the walk's stop before each megabyte of data it passes and every few
// thousand markers it reads.
class Stops {
public:
    explicit Stops(const JpegWalk& walk) : stop_(walk.stop) {}
    bool AtByte(size_t pos)
    {
        if (!stop_ || pos - lastPos_ < kBytes) {
            return false;
        }
        lastPos_ = pos;
        return Ask();
    }
    bool AtMarker()
    {
        if (!stop_ || ++markers_ < kMarkers) {
            return false;
        }
        markers_ = 0;
        return Ask();
    }
    bool Stopped() const { return stopped_; }
    static constexpr size_t kBytes = size_t(1) << 20;

private:
    static constexpr unsigned kMarkers = 4096;
    bool Ask()
    {
        stopped_ = stopped_ || stop_();
        return stopped_;
    }
    bool (*stop_)();
    size_t lastPos_ = 0;
    unsigned markers_ = 0;
    bool stopped_ = false;
};

// The next marker from pos on as the decoder finds it, between segments
// and in entropy-coded data alike: bytes up to an 0xFF are passed over, so
// are fill bytes 0xFF, and 0xFF 0x00 is data. Returns the offset of the
// 0xFF just before the marker's code (the code in *code), or n (also when
// the walk was stopped on the way).
size_t NextMarker(const unsigned char* d, size_t n, size_t pos, unsigned char* code, Stops& stops)
{
    while (pos < n) {
        if (stops.AtByte(pos)) {
            return n;
        }
        // A megabyte at a time, so that the stop is asked as often.
        const size_t window = std::min(n - pos, Stops::kBytes);
        const void* ff = memchr(d + pos, 0xFF, window);
        if (!ff) {
            pos += window;
            continue;
        }
        size_t q = static_cast<size_t>(static_cast<const unsigned char*>(ff) - d) + 1;
        while (q < n && d[q] == 0xFF) {
            ++q;
        }
        if (q >= n) {
            return n;
        }
        if (d[q] != 0) {
            *code = d[q];
            return q - 1;
        }
        pos = q + 1;
    }
    return n;
}

// Reads the tables of a DHT segment into dc and ac; a table the decoder
// would refuse is left as it was (the decoder fails on it when it is used).
void ReadTables(const unsigned char* s, size_t len, Table* dc, Table* ac)
{
    size_t q = 0;
    while (q + 17 <= len) {
        const int cls = s[q] >> 4, slot = s[q] & 15;
        size_t count = 0;
        for (int l = 0; l < 16; ++l) {
            count += s[q + 1 + l];
        }
        if (count > 256 || q + 17 + count > len) {
            return;
        }
        Table t;
        size_t i = 0;
        bool first = true;
        for (int l = 1; l <= 16; ++l) {
            for (int k = 0; k < s[q + l]; ++k, ++i) {
                const int symbol = s[q + 17 + i];
                const int size = symbol & 15, run = symbol >> 4;
                if (first) {
                    t.zeroLength = l;
                    t.zeroSymbol = symbol;
                    first = false;
                }
                if (size > 0 && (t.coefficientBits == 0 || l + size < t.coefficientBits)) {
                    t.coefficientBits = l + size;
                }
                if ((size > 0 || run == 15) && (t.bitsAt[l] == 0 || l + size < t.bitsAt[l])) {
                    t.bitsAt[l] = static_cast<unsigned char>(l + size);
                }
            }
        }
        if (slot < kTables && cls <= 1 && !first) {
            (cls == 0 ? dc : ac)[slot] = t;
        }
        q += 17 + count;
    }
}

bool IsDecodedFrame(unsigned char m) { return m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC9 || m == 0xCA; }

// Markers with a length: tables, restart interval, line count, APPn and
// comments, besides frame headers and starts of scan.
bool HasSegment(unsigned char m)
{
    return IsDecodedFrame(m) || m == 0xDA || m == 0xC4 || m == 0xCC || m == 0xDB || m == 0xDD || m == 0xDC ||
           (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
}

// The charges of the decoder's work, in units of about a nanosecond (see
// kMaxScanWork), each measured against the decoder (bench/jpeg).
// Huffman-coded sequential scans: each MCU (the decoder's call, the blocks
// cleared and transformed), each block whose codes are read, each code of
// the data (a coefficient, or a run of 16 zeros).
constexpr uint64_t kSequentialMcu = 22;
constexpr uint64_t kSequentialLiveBlock = 4;
constexpr uint64_t kSequentialCoefficient = 4;
// A sequential scan of a frame whose coefficients are kept costs twice what
// it costs in one pass: every block of it is decoded again into the whole
// picture's coefficients.
constexpr uint64_t kKeptScanTimes = 2;
// Progressive scans: DC first scans each block and each block read; DC
// refinements each block and each bit; AC first scans each block, each block
// read and each code of the data; AC refinements each block, each block
// read, each coefficient of the band passed over, each bit.
constexpr uint64_t kDcFirstBlock = 9;
constexpr uint64_t kDcFirstLiveBlock = 14;
constexpr uint64_t kDcRefineBlock = 7;
constexpr uint64_t kDcRefineBit = 11;
constexpr uint64_t kAcFirstBlock = 9;
constexpr uint64_t kAcFirstLiveBlock = 16;
constexpr uint64_t kAcFirstCoefficient = 5;
constexpr uint64_t kAcRefineBlock = 8;
constexpr uint64_t kAcRefineLiveBlock = 20;
constexpr uint64_t kAcRefinePass = 1;
constexpr uint64_t kAcRefineBit = 5;
// A code longer than 8 bits, besides: the decoder looks up 8 bits at once
// and reads the rest of a longer code bit by bit.
constexpr uint64_t kLongCode = 10;
// Decoding from zero bits after an interval's data ended: each code read,
// and each coefficient it gives.
constexpr uint64_t kZeroFilledCode = 2;
constexpr uint64_t kZeroFilledCoefficient = 3;
// Each restart: the bits dropped, the marker read, the statistics cleared.
constexpr uint64_t kRestart = 25;
// Arithmetic-coded scans, as sound data costs: each block and each byte.
// Dense data that decodes slowly from few bytes is left to the budget.
constexpr uint64_t kArithmeticBlock = 23;
constexpr uint64_t kArithmeticByte = 115;
// Outside the scans' data: each marker read (found, its segment's length
// read, passed to the part of the decoder that takes it), each byte of a
// segment the decoder reads through (tables, frame and scan headers: a
// byte at a time), each byte passed over between segments.
constexpr uint64_t kMarker = 40;
constexpr uint64_t kSegmentByte = 3;
constexpr uint64_t kStrayByte = 2;
// The coefficients kept of a multi-scan frame, each block: its memory taken
// and cleared, and read back for the pixels.
constexpr uint64_t kKeptBlock = 115;
// Making the pixels: each block of the one scan of a sequential frame
// (dequantized and handed on as the scan goes), each block smoothed; each
// block's inverse transform, which at a reduced scale shrinks with the
// square of the scale (a unit at 1/8, 8 x 8 outputs at full size); each
// sample made (upsampled and converted).
constexpr uint64_t kOneScanBlock = 2;
constexpr uint64_t kSmoothedBlock = 68;
constexpr uint64_t kTransformBlockWhole = 51;
constexpr uint64_t kSampleWhole = 300;  // per 1,000 samples
// A turn through the pixels: each sample turned and encoded again (taken
// from the picture, converted, transformed, quantized and coded).
constexpr uint64_t kTurnedSample = 5;
// A lossless turn: each block moved, each coefficient written again.
constexpr uint64_t kTurnBlock = 20;
constexpr uint64_t kTurnCoefficient = 4;
uint64_t CodeWork(uint64_t work, int length) { return work + (length > 8 ? kLongCode : 0); }

// A scan as the walk found it, charged once its data has been walked.
struct Scan {
    uint64_t blocks = 0;     // blocks decoded
    uint64_t mcus = 0;
    uint64_t mcuBlocks = 0;  // blocks in each MCU
    uint64_t intervals = 1;  // restart intervals (one without restarts)
    int ss = 0, se = 0, ah = 0;
    uint64_t band = 0;       // AC coefficients of each block the scan gives (63 in a sequential scan)
    // Each bit of data at the most work a bit of any code of the scan's AC
    // tables takes (perBitWork / perBitBits), and at most the costliest code
    // for each coefficient of the band.
    uint64_t perBitWork = 0, perBitBits = 1, mostCodeWork = 0;
    int coefficientBits = 0;  // the fewest bits of a code with its coefficient (0: the tables give none)
    // An MCU decoded from zero bits where an interval's data ends.
    uint64_t zeroMcuWork = 0, zeroMcuCoefficients = 0;
};

// The codes of an AC table into the scan's charge of its data, each code of
// it costing codeWork and more when long.
void AddDataCodes(const Table& ac, uint64_t codeWork, Scan* scan)
{
    for (int l = 1; l <= 16; ++l) {
        if (ac.bitsAt[l] == 0) {
            continue;
        }
        const uint64_t w = CodeWork(codeWork, l);
        if (w * scan->perBitBits > scan->perBitWork * ac.bitsAt[l]) {
            scan->perBitWork = w;
            scan->perBitBits = ac.bitsAt[l];
        }
        scan->mostCodeWork = std::max(scan->mostCodeWork, w);
    }
    if (ac.coefficientBits > 0 && (scan->coefficientBits == 0 || ac.coefficientBits < scan->coefficientBits)) {
        scan->coefficientBits = ac.coefficientBits;
    }
}

// n blocks of the scan decoded from zero bits under these tables: the DC
// code (when the scan has DC first bits), then the band's codes as the
// all-zero AC code gives them: a coefficient each run + 1 positions, a
// run of 16 zeros (ZRL) each 16, or an end of block.
void AddZeroBlocks(const Table& dc, const Table& ac, bool withDc, uint64_t n, Scan* scan)
{
    if (withDc) {
        scan->zeroMcuWork += n * CodeWork(kZeroFilledCode, dc.zeroLength);
    }
    if (scan->band == 0) {
        return;
    }
    const int run = ac.zeroSymbol >> 4, size = ac.zeroSymbol & 15;
    const uint64_t codes = size > 0    ? CeilDiv(scan->band, uint64_t(run) + 1)
                           : run == 15 ? CeilDiv(scan->band, 16)
                                       : 1;
    const uint64_t coefficients = size > 0 ? codes : 0;
    scan->zeroMcuWork +=
        n * (codes * CodeWork(kZeroFilledCode, ac.zeroLength) + coefficients * kZeroFilledCoefficient);
    scan->zeroMcuCoefficients += n * coefficients;
}

// The decoder's work on a scan of nBytes of data.
uint64_t ScanWork(JpegFrame& f, const Scan& s, uint64_t nBytes)
{
    const uint64_t b = s.blocks, band = s.band, bits = 8 * nBytes;
    const uint64_t live = std::min(b, bits);  // a bit at least for each block read
    const uint64_t restarts = s.intervals - 1;
    const bool dc = f.progressive && s.ss == 0;
    if (f.arithmetic) {
        f.codedCoefficients += b * (dc ? 1 : band + (f.progressive ? 0 : 1));
        return b * kArithmeticBlock + nBytes * kArithmeticByte + restarts * kRestart;
    }
    // The codes of the data, and the MCU decoded from zero bits where each
    // interval's data ends.
    const uint64_t dataWork = std::min(bits * s.perBitWork / s.perBitBits, b * band * s.mostCodeWork);
    const uint64_t fromData =
        s.coefficientBits == 0 ? 0 : std::min(b * band, bits / uint64_t(s.coefficientBits));
    const uint64_t zeroFilled = s.intervals * s.zeroMcuCoefficients;
    f.codedCoefficients += fromData + zeroFilled + (f.progressive ? 0 : b);
    f.zeroFilledCoefficients += zeroFilled;
    const uint64_t work = restarts * kRestart + s.intervals * s.zeroMcuWork;
    if (!f.progressive) {
        const uint64_t scan = work + s.mcus * kSequentialMcu + live * kSequentialLiveBlock + dataWork;
        return f.splitScans ? kKeptScanTimes * scan : scan;
    }
    if (dc) {
        return work + (s.ah == 0 ? b * kDcFirstBlock + live * kDcFirstLiveBlock
                                 : b * kDcRefineBlock + bits * kDcRefineBit);
    }
    if (s.ah == 0) {
        return work + b * kAcFirstBlock + live * kAcFirstLiveBlock + dataWork;
    }
    // A refinement passes over the band of every block while it has data
    // (an end-of-band run covers many blocks with a few bits), else over
    // that of the block decoded from zeros.
    const uint64_t passed = (nBytes > 0 ? b : s.intervals) * band;
    return work + b * kAcRefineBlock + live * kAcRefineLiveBlock + passed * kAcRefinePass + bits * kAcRefineBit;
}

} // namespace

bool ReadJpegFrame(const unsigned char* d, size_t n, JpegFrame* frame, const JpegWalk& walk)
{
    *frame = JpegFrame();
    if (!d || n < 4 || d[0] != 0xFF || d[1] != 0xD8) {
        return false;
    }
    Component comps[kMaxComponents];
    // Tables 0 and 1 stand for the standard ones until defined (the
    // decoder's own); the others for tables of the most work.
    Table dcTables[kTables], acTables[kTables];
    for (int i = 0; i < kTables; ++i) {
        dcTables[i] = TableBeforeAnyDefined(false, i);
        acTables[i] = TableBeforeAnyDefined(true, i);
    }
    bool haveFrame = false;
    uint64_t restartInterval = 0;
    Scan scan;
    size_t pos = 2;
    size_t dataFrom = 0;  // where the data of the scan being walked began, 0 outside a scan
    Stops stops(walk);
    // Past a bound a decode keeps: the walk of a frame no decode takes ends.
    auto beyond = [&] {
        return walk.withinBounds &&
               (frame->markers > kMaxMarkers || frame->scans > kMaxScans || frame->scanWork > kMaxScanWork);
    };
    for (;;) {
        unsigned char m = 0;
        const size_t from = pos;
        pos = NextMarker(d, n, pos, &m, stops);
        if (stops.Stopped()) {
            frame->stopped = true;
            return false;
        }
        const bool restart = pos < n && ((m >= 0xD0 && m <= 0xD7) || m == 0x01);
        if (dataFrom != 0 && !restart) {
            frame->scanWork += ScanWork(*frame, scan, uint64_t(pos - dataFrom));
            dataFrom = 0;
        } else if (dataFrom == 0) {
            frame->scanWork += uint64_t(std::min(pos, n) - from) * kStrayByte;
        }
        if (pos >= n || m == 0xD9) {
            break;  // the end of the data ends the picture as an end of image does
        }
        if (dataFrom == 0) {
            ++frame->markers;
            frame->scanWork += kMarker;
            if (beyond() || stops.AtMarker()) {
                frame->stopped = stops.Stopped();
                return false;
            }
        }
        if (restart) {
            pos += 2;  // restart markers and TEM have no segment
            continue;
        }
        if (!HasSegment(m)) {
            return false;  // a second start of image, an undecoded frame kind, a reserved marker
        }
        const size_t len = pos + 4 <= n ? Be16(d + pos + 2) : 0;
        const size_t end = pos + 2 + std::max<size_t>(len, 2);
        if (pos + 4 > n || end > n) {
            if (frame->scans == 0) {
                return false;
            }
            break;  // cut inside a later segment: the decoder ends the picture there
        }
        const unsigned char* s = d + pos + 4;  // the segment's body
        const size_t body = len >= 2 ? len - 2 : 0;
        const bool kept = (m >= 0xE0 && m <= 0xEF) || m == 0xFE;  // passed over, unless a turn keeps it
        if (!kept) {
            frame->scanWork += uint64_t(len) * kSegmentByte;
        }
        if (IsDecodedFrame(m)) {
            const int count = len >= 8 ? s[5] : 0;
            if (haveFrame || len < 8 || s[0] != 8 || count < 1 || count > kMaxComponents ||
                len != 8 + 3 * static_cast<size_t>(count)) {
                return false;
            }
            frame->height = static_cast<int>(Be16(s + 1));
            frame->width = static_cast<int>(Be16(s + 3));
            frame->components = count;
            frame->arithmetic = m >= 0xC9;
            frame->progressive = m == 0xC2 || m == 0xCA;
            if (frame->width == 0 || frame->height == 0) {
                return false;
            }
            for (int i = 0; i < count; ++i) {
                comps[i].id = s[6 + 3 * i];
                comps[i].h = s[7 + 3 * i] >> 4;
                comps[i].v = s[7 + 3 * i] & 15;
                std::fill(comps[i].coefficientBits, comps[i].coefficientBits + 10, -1);
                if (comps[i].h < 1 || comps[i].h > 4 || comps[i].v < 1 || comps[i].v > 4) {
                    return false;
                }
                frame->maxH = std::max(frame->maxH, comps[i].h);
                frame->maxV = std::max(frame->maxV, comps[i].v);
            }
            for (int i = 0; i < count; ++i) {
                Component& c = comps[i];
                c.wBlocks = CeilDiv(uint64_t(frame->width) * c.h, uint64_t(frame->maxH) * 8);
                c.hBlocks = CeilDiv(uint64_t(frame->height) * c.v, uint64_t(frame->maxV) * 8);
                frame->blocks += c.wBlocks * c.hBlocks;
                frame->coefficientBytes += RoundUp(c.wBlocks, c.h) * RoundUp(c.hBlocks, c.v) * 128;
            }
            haveFrame = true;
            if (walk.withinBounds && !JpegFrameIsPlausible(*frame, n)) {
                return false;
            }
        } else if (m == 0xC4) {
            ReadTables(s, body, dcTables, acTables);
        } else if (kept) {
            ++frame->keptSegments;
            frame->keptBytes += 2 + len;
        } else if (m == 0xDD) {
            restartInterval = body >= 2 ? Be16(s) : 0;
        } else if (m == 0xDA) {
            const int count = len >= 3 ? s[0] : 0;
            if (!haveFrame || count < 1 || count > kMaxScanComponents || len != 6 + 2 * static_cast<size_t>(count)) {
                return false;
            }
            scan = Scan();
            scan.ss = s[1 + 2 * count];
            scan.se = s[2 + 2 * count];
            scan.ah = s[3 + 2 * count] >> 4;
            const int al = s[3 + 2 * count] & 15;
            // A band past the last coefficient, or ending before it starts,
            // the decoder refuses when it comes to the scan: it gives nothing.
            const bool dcScan = frame->progressive && scan.ss == 0;
            scan.band = !frame->progressive                        ? 63
                        : dcScan || scan.ss > 63 || scan.se < scan.ss ? 0
                                                                      : uint64_t(std::min(scan.se, 63) - scan.ss + 1);
            const uint64_t codeWork = frame->progressive ? kAcFirstCoefficient : kSequentialCoefficient;
            bool used[kMaxComponents] = {};
            int last = 0;
            for (int i = 0; i < count; ++i) {
                int c = 0;
                while (c < frame->components && (comps[c].id != s[1 + 2 * i] || used[c])) {
                    ++c;
                }
                if (c == frame->components) {
                    return false;  // no such component, or named twice
                }
                used[c] = true;
                const uint64_t blocks = count == 1 ? 1 : uint64_t(comps[c].h) * comps[c].v;
                scan.mcuBlocks += blocks;
                last = c;
                const Table& dc = dcTables[(s[2 + 2 * i] >> 4) & 3];
                const Table& ac = acTables[s[2 + 2 * i] & 3];
                if (!dcScan) {
                    AddDataCodes(ac, codeWork, &scan);
                }
                AddZeroBlocks(dc, ac, !frame->progressive || (dcScan && scan.ah == 0), blocks, &scan);
                for (int k = scan.ss; k <= std::min(scan.se, 9); ++k) {
                    comps[c].coefficientBits[k] = al;
                }
            }
            if (count == 1) {
                scan.blocks = comps[last].wBlocks * comps[last].hBlocks;
                scan.mcus = scan.blocks;
            } else {
                scan.mcus = CeilDiv(frame->width, uint64_t(frame->maxH) * 8) *
                            CeilDiv(frame->height, uint64_t(frame->maxV) * 8);
                scan.blocks = scan.mcus * scan.mcuBlocks;
            }
            scan.intervals = restartInterval > 0 ? CeilDiv(scan.mcus, restartInterval) : 1;
            if (frame->scans == 0) {
                frame->splitScans = count < frame->components;
            }
            ++frame->scans;
            dataFrom = end;
        }
        pos = end;  // a scan's entropy-coded data follows its segment up to the next marker
    }
    if (!haveFrame || frame->scans == 0) {
        return false;
    }
    if (frame->progressive || frame->splitScans) {
        frame->scanWork += frame->coefficientBytes / 128 * kKeptBlock;
    }
    // The decoder smooths the blocks of a progressive picture when every
    // component has its DC coefficients and some low coefficient is not
    // known to its last bit.
    if (frame->progressive) {
        bool allDc = true, unknown = false;
        for (int i = 0; i < frame->components; ++i) {
            allDc = allDc && comps[i].coefficientBits[0] >= 0;
            for (int k = 1; k < 10; ++k) {
                unknown = unknown || comps[i].coefficientBits[k] != 0;
            }
        }
        frame->smoothed = allDc && unknown;
    }
    return true;
}

bool JpegFrameIsPlausible(const JpegFrame& f, size_t dataSize)
{
    if (f.width <= 0 || f.height <= 0) {
        return false;
    }
    const int longSide = f.width > f.height ? f.width : f.height;
    const int shortSide = f.width > f.height ? f.height : f.width;
    if (longSide > kMaxPictureLongSide || shortSide > kMaxPictureShortSide) {
        return false;
    }
    if (f.scans > kMaxScans || f.markers > kMaxMarkers || f.scanWork + JpegOutputWork(f, 1) > kMaxScanWork) {
        return false;
    }
    if (f.arithmetic) {
        return true;
    }
    const uint64_t blocks = uint64_t((f.width + 7) / 8) * uint64_t((f.height + 7) / 8);
    return uint64_t(dataSize) >= blocks / 8;
}

uint64_t JpegPixelSamples(const JpegFrame& f)
{
    return f.components == 1 ? 1 : f.components == 4 ? 4 : 3;
}

uint64_t JpegOutputWork(const JpegFrame& f, int eighths)
{
    const uint64_t k = uint64_t(std::min(std::max(eighths, 1), 8));
    const uint64_t w = CeilDiv(uint64_t(f.width) * k, 8), h = CeilDiv(uint64_t(f.height) * k, 8);
    const uint64_t samples = w * h * JpegPixelSamples(f);
    const bool kept = f.progressive || f.splitScans;
    uint64_t work = samples * kSampleWhole / 1000 + f.blocks * kTransformBlockWhole * k * k / 64;
    if (!kept) {
        work += f.blocks * kOneScanBlock;
    }
    if (f.smoothed) {
        work += f.blocks * kSmoothedBlock;
    }
    return work;
}

uint64_t JpegLosslessTurnWork(const JpegFrame& f)
{
    // Scans that give a coefficient again overwrite it: the turned data has
    // each coefficient once at most.
    const uint64_t written = std::min(f.codedCoefficients, f.blocks * 64);
    return f.coefficientBytes / 128 * kTurnBlock + written * kTurnCoefficient;
}

uint64_t JpegDecodeBytes(const JpegFrame& f, uint64_t pixelBytes)
{
    return (f.progressive || f.splitScans ? f.coefficientBytes : 0) + pixelBytes;
}

uint64_t JpegTurnBytes(const JpegFrame& f)
{
    return 2 * f.coefficientBytes;
}

uint64_t JpegPixelTurnWork(const JpegFrame& f)
{
    // The pixels made at the full size, then turned and encoded.
    const uint64_t pixels = uint64_t(f.width) * uint64_t(f.height);
    return JpegOutputWork(f, 8) + pixels * JpegPixelSamples(f) * kTurnedSample;
}

} // namespace QorImage
