#include "docfile/JpegFrame.h"

#include <algorithm>
#include <cstring>

namespace QorImage {

namespace {

constexpr int kMaxComponents = 10;     // what the decoder takes in a frame
constexpr int kMaxScanComponents = 4;  // in a scan

struct Component {
    int id = 0, h = 0, v = 0;
    uint64_t wBlocks = 0, hBlocks = 0;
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

// The most decisions the arithmetic decoder takes on one block: on its DC
// coefficient in a first scan, on each AC coefficient of a first scan's
// band, on each of a refinement's band (kMaxScanWork).
constexpr uint64_t kDcDecisions = 32;
constexpr uint64_t kAcDecisions = 33;
constexpr uint64_t kRefinementDecisions = 3;

// The decoder's work on one block of a scan (kMaxScanWork's units): its
// visit, and for arithmetic-coded data every decision it may take on it.
uint64_t BlockWork(const JpegFrame& f, int ss, int se, int ah)
{
    const bool acRefinement = f.progressive && ss != 0 && ah != 0;  // visits each coefficient of the band
    const uint64_t visit = acRefinement ? 24 : (f.arithmetic ? 8 : 2);
    if (!f.arithmetic) {
        return visit;
    }
    if (!f.progressive) {
        return visit + kDcDecisions + 63 * kAcDecisions;
    }
    if (ss == 0) {
        return visit + (ah != 0 ? 1 : kDcDecisions);
    }
    const uint64_t band = ss <= 63 && se >= ss ? uint64_t(std::min(se, 63) - ss + 1) : 0;  // else refused
    return visit + band * (ah != 0 ? kRefinementDecisions : kAcDecisions);
}

// The decoder's work on one byte of a scan's data.
uint64_t ByteWork(const JpegFrame& f)
{
    if (f.arithmetic) {
        return 16;
    }
    return f.progressive ? 7 : 4;
}

bool IsDecodedFrame(unsigned char m) { return m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC9 || m == 0xCA; }

// Markers with a length: tables, restart interval, line count, APPn and
// comments, besides frame headers and starts of scan.
bool HasSegment(unsigned char m)
{
    return IsDecodedFrame(m) || m == 0xDA || m == 0xC4 || m == 0xCC || m == 0xDB || m == 0xDD || m == 0xDC ||
           (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
}

} // namespace

bool ReadJpegFrame(const unsigned char* d, size_t n, JpegFrame* frame)
{
    *frame = JpegFrame();
    if (!d || n < 4 || d[0] != 0xFF || d[1] != 0xD8) {
        return false;
    }
    Component comps[kMaxComponents];
    bool haveFrame = false;
    int hMax = 1, vMax = 1;
    size_t pos = 2;
    size_t dataFrom = 0;  // where the data of the scan being walked began, 0 outside a scan
    for (;;) {
        unsigned char m = 0;
        pos = NextMarker(d, n, pos, &m);
        const bool restart = pos < n && ((m >= 0xD0 && m <= 0xD7) || m == 0x01);
        if (dataFrom != 0 && !restart) {
            frame->scanWork += uint64_t(pos - dataFrom) * ByteWork(*frame);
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
                if (comps[i].h < 1 || comps[i].h > 4 || comps[i].v < 1 || comps[i].v > 4) {
                    return false;
                }
                hMax = std::max(hMax, comps[i].h);
                vMax = std::max(vMax, comps[i].v);
            }
            for (int i = 0; i < count; ++i) {
                Component& c = comps[i];
                c.wBlocks = CeilDiv(uint64_t(frame->width) * c.h, uint64_t(hMax) * 8);
                c.hBlocks = CeilDiv(uint64_t(frame->height) * c.v, uint64_t(vMax) * 8);
                frame->coefficientBytes += RoundUp(c.wBlocks, c.h) * RoundUp(c.hBlocks, c.v) * 128;
            }
            haveFrame = true;
        } else if (m == 0xDA) {
            const int count = len >= 3 ? s[0] : 0;
            if (!haveFrame || count < 1 || count > kMaxScanComponents || len != 6 + 2 * static_cast<size_t>(count)) {
                return false;
            }
            bool used[kMaxComponents] = {};
            uint64_t blocks = 0, mcuBlocks = 0;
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
                mcuBlocks += uint64_t(comps[c].h) * comps[c].v;
                last = c;
            }
            if (count == 1) {
                blocks = comps[last].wBlocks * comps[last].hBlocks;
            } else {
                blocks = CeilDiv(frame->width, uint64_t(hMax) * 8) * CeilDiv(frame->height, uint64_t(vMax) * 8) *
                         mcuBlocks;
            }
            if (frame->scans == 0) {
                frame->splitScans = count < frame->components;
            }
            ++frame->scans;
            frame->scanWork += blocks * BlockWork(*frame, s[1 + 2 * count], s[2 + 2 * count], s[3 + 2 * count] >> 4);
            dataFrom = end;
        }
        pos = end;  // a scan's entropy-coded data follows its segment up to the next marker
    }
    return haveFrame && frame->scans > 0;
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
    if (f.scans > kMaxScans || f.scanWork > kMaxScanWork) {
        return false;
    }
    if (f.arithmetic) {
        return true;
    }
    const uint64_t blocks = uint64_t((f.width + 7) / 8) * uint64_t((f.height + 7) / 8);
    return uint64_t(dataSize) >= blocks / 8;
}

uint64_t JpegDecodeBytes(const JpegFrame& f, uint64_t pixelBytes)
{
    return (f.progressive || f.splitScans ? f.coefficientBytes : 0) + pixelBytes;
}

uint64_t JpegTurnBytes(const JpegFrame& f)
{
    return 2 * f.coefficientBytes;
}

} // namespace QorImage
