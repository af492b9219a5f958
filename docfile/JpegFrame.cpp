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

// A Huffman table as the walk needs it: the fewest bits a code with a
// coefficient takes with the coefficient's own bits (0: the table gives
// none), and whether its all-zero code gives one (zero bits then decode as
// coefficients, not as an end of block).
struct Table {
    int fewestBits = 0;
    bool zeroCodeCoefficient = false;
};

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
uint64_t RoundUp(uint64_t a, uint64_t b) { return CeilDiv(a, b) * b; }
size_t Be16(const unsigned char* p) { return (static_cast<size_t>(p[0]) << 8) | p[1]; }

// The next marker from pos on as the decoder finds it, between segments
// and in entropy-coded data alike: bytes up to an 0xFF are passed over, so
// are fill bytes 0xFF, and 0xFF 0x00 is data. Returns the offset of the
// 0xFF just before the marker's code (the code in *code), or n.
size_t NextMarker(const unsigned char* d, size_t n, size_t pos, unsigned char* code)
{
    while (pos < n) {
        const void* ff = memchr(d + pos, 0xFF, n - pos);
        if (!ff) {
            return n;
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

// Reads the AC tables of a DHT segment into ac (the DC tables change no
// charge); a table the decoder would refuse is left as it was (the decoder
// fails on it when it is used).
void ReadAcTables(const unsigned char* s, size_t len, Table* ac)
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
                const int size = s[q + 17 + i] & 15;
                if (size > 0 && (t.fewestBits == 0 || l + size < t.fewestBits)) {
                    t.fewestBits = l + size;
                }
                if (first) {
                    t.zeroCodeCoefficient = size > 0;
                    first = false;
                }
            }
        }
        if (slot < kTables && cls == 1) {
            ac[slot] = t;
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

// A scan as the walk found it, charged once its data has been walked.
struct Scan {
    uint64_t blocks = 0;     // blocks decoded
    uint64_t mcus = 0;
    uint64_t mcuBlocks = 0;  // blocks in each MCU
    uint64_t intervals = 1;  // restart intervals (one without restarts)
    int ss = 0, se = 0, ah = 0;
    int fewestBits = 0;      // of the AC tables the scan uses (0: they give no coefficient)
    bool zeroCoefficients = false;  // zero bits decode as coefficients in an AC table it uses
};

// The charges of the decoder's work, in units of about a nanosecond (see
// kMaxScanWork), each measured against the decoder (bench/jpeg).
// Huffman-coded sequential scans: each MCU (the decoder's call, the blocks
// cleared and transformed), each block whose codes are read, each
// coefficient.
constexpr uint64_t kSequentialMcu = 22;
constexpr uint64_t kSequentialLiveBlock = 4;
constexpr uint64_t kSequentialCoefficient = 4;
// Progressive scans: DC first scans each block and each block read; DC
// refinements each block and each bit; AC first scans each block, each block
// read and each coefficient; AC refinements each block, each block read,
// each coefficient of the band passed over, each bit.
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
// A coefficient decoded from zero bits after an interval's data ended.
constexpr uint64_t kZeroFilledCoefficient = 5;
// Each restart: the bits dropped, the marker read, the statistics cleared.
constexpr uint64_t kRestart = 25;
// Arithmetic-coded scans: each block, and each decision the decoder may take
// on it; a sequential scan at most 32 decisions on a block's DC coefficient
// and 33 on each of the 63 others (zero or not, end of block, sign, 16 for
// the magnitude, 14 for its bits); a DC first scan 32, a DC refinement 1, an
// AC first scan 33 for each coefficient of its band, a refinement of AC
// coefficients 3. Its bytes cost nothing measurable besides.
constexpr uint64_t kArithmeticBlock = 10;
constexpr uint64_t kArithmeticDecision = 4;
constexpr uint64_t kDcDecisions = 32;
constexpr uint64_t kAcDecisions = 33;
constexpr uint64_t kRefinementDecisions = 3;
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
// A lossless turn: each block moved, each coefficient written again.
constexpr uint64_t kTurnBlock = 20;
constexpr uint64_t kTurnCoefficient = 4;

// The decoder's work on a scan of nBytes of data.
uint64_t ScanWork(JpegFrame& f, const Scan& s, uint64_t nBytes)
{
    const uint64_t b = s.blocks;
    const uint64_t live = std::min(b, 8 * nBytes);  // a bit at least for each block read
    const uint64_t restarts = s.intervals - 1;
    const bool dc = f.progressive && s.ss == 0;
    // A band past the last coefficient, or ending before it starts, the
    // decoder refuses when it comes to the scan: it gives nothing.
    const uint64_t band = !f.progressive                  ? 63
                          : dc || s.ss > 63 || s.se < s.ss ? 0
                                                           : uint64_t(std::min(s.se, 63) - s.ss + 1);
    if (f.arithmetic) {
        uint64_t decisions = 0;
        if (!f.progressive) {
            decisions = kDcDecisions + 63 * kAcDecisions;
        } else if (dc) {
            decisions = s.ah != 0 ? 1 : kDcDecisions;
        } else {
            decisions = band * (s.ah != 0 ? kRefinementDecisions : kAcDecisions);
        }
        f.codedCoefficients += b * (dc ? 1 : band + (f.progressive ? 0 : 1));
        return b * (kArithmeticBlock + decisions * kArithmeticDecision) + restarts * kRestart;
    }
    // Coefficients the data can give: a code with its bits for each, and
    // those decoded from zero bits in the MCU where an interval's data ends.
    const uint64_t fromData =
        s.fewestBits == 0 ? 0 : std::min(b * (band + (dc ? 1 : 0)), 8 * nBytes / uint64_t(s.fewestBits));
    const uint64_t zeroFilled = s.zeroCoefficients ? s.intervals * s.mcuBlocks * band : 0;
    f.codedCoefficients += (dc ? 0 : fromData + zeroFilled) + (f.progressive ? 0 : b);
    f.zeroFilledCoefficients += zeroFilled;
    uint64_t work = restarts * kRestart + zeroFilled * kZeroFilledCoefficient;
    if (!f.progressive) {
        return work + s.mcus * kSequentialMcu + live * kSequentialLiveBlock + fromData * kSequentialCoefficient;
    }
    if (dc) {
        return work + (s.ah == 0 ? b * kDcFirstBlock + live * kDcFirstLiveBlock
                                 : b * kDcRefineBlock + 8 * nBytes * kDcRefineBit);
    }
    if (s.ah == 0) {
        return work + b * kAcFirstBlock + live * kAcFirstLiveBlock + fromData * kAcFirstCoefficient;
    }
    // A refinement passes over the band of every block while it has data
    // (an end-of-band run covers many blocks with a few bits), else over
    // that of the block decoded from zeros.
    const uint64_t passed = (nBytes > 0 ? b : s.intervals) * band;
    return work + b * kAcRefineBlock + live * kAcRefineLiveBlock + passed * kAcRefinePass +
           8 * nBytes * kAcRefineBit;
}

} // namespace

bool ReadJpegFrame(const unsigned char* d, size_t n, JpegFrame* frame)
{
    *frame = JpegFrame();
    if (!d || n < 4 || d[0] != 0xFF || d[1] != 0xD8) {
        return false;
    }
    Component comps[kMaxComponents];
    // Tables 0 and 1 stand for the standard ones until defined (the
    // sequential decoder's own); the others give the most coefficients.
    Table acTables[kTables] = {{3, true}, {3, false}, {2, true}, {2, true}};
    bool haveFrame = false;
    uint64_t restartInterval = 0;
    Scan scan;
    size_t pos = 2;
    size_t dataFrom = 0;  // where the data of the scan being walked began, 0 outside a scan
    for (;;) {
        unsigned char m = 0;
        pos = NextMarker(d, n, pos, &m);
        const bool restart = pos < n && ((m >= 0xD0 && m <= 0xD7) || m == 0x01);
        if (dataFrom != 0 && !restart) {
            frame->scanWork += ScanWork(*frame, scan, uint64_t(pos - dataFrom));
            dataFrom = 0;
        }
        if (pos >= n || m == 0xD9) {
            break;  // the end of the data ends the picture as an end of image does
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
        } else if (m == 0xC4) {
            ReadAcTables(s, body, acTables);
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
                scan.mcuBlocks += uint64_t(comps[c].h) * comps[c].v;
                last = c;
                const Table& ac = acTables[s[2 + 2 * i] & 3];
                if (ac.fewestBits > 0 && (scan.fewestBits == 0 || ac.fewestBits < scan.fewestBits)) {
                    scan.fewestBits = ac.fewestBits;
                }
                scan.zeroCoefficients = scan.zeroCoefficients || ac.zeroCodeCoefficient;
                for (int k = scan.ss; k <= std::min(scan.se, 9); ++k) {
                    comps[c].coefficientBits[k] = al;
                }
            }
            if (count == 1) {
                scan.blocks = comps[last].wBlocks * comps[last].hBlocks;
                scan.mcus = scan.blocks;
                scan.mcuBlocks = 1;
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
    if (f.scans > kMaxScans || f.scanWork + JpegOutputWork(f, 1) > kMaxScanWork) {
        return false;
    }
    if (f.arithmetic) {
        return true;
    }
    const uint64_t blocks = uint64_t((f.width + 7) / 8) * uint64_t((f.height + 7) / 8);
    return uint64_t(dataSize) >= blocks / 8;
}

uint64_t JpegOutputWork(const JpegFrame& f, int eighths)
{
    const uint64_t k = uint64_t(std::min(std::max(eighths, 1), 8));
    const uint64_t w = CeilDiv(uint64_t(f.width) * k, 8), h = CeilDiv(uint64_t(f.height) * k, 8);
    const uint64_t samples = w * h * uint64_t(f.components == 1 ? 1 : 3);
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

uint64_t JpegTurnedDataBytes(const JpegFrame& f, size_t dataSize)
{
    // A coefficient of zero bits is -1 (size 1): a code of two bits and its bit.
    return uint64_t(dataSize) + (3 * f.zeroFilledCoefficients + 6 * f.blocks) / 8;
}

} // namespace QorImage
