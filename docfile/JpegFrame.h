// What a JPEG's frame header claims, and whether the claim is one a scanned
// page can make. Checked before any pixel or coefficient memory is taken:
// a small damaged or crafted file can claim a picture of gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QorImage {

// The largest picture taken, in pixels. The largest page a scanner takes is
// the mobile model's long paper, 10,368 x 42,307 (the desktop model's is
// 10,448 x 17,828), in units of 1/1200 inch; the highest resolution either
// model offers is 600 dpi (black and white at double resolution), which
// makes at most 5,224 x 21,154 pixels. The bound is that page at twice that
// resolution: 10,448 pixels across (the wider model's width at 1,200 dpi)
// and 42,307 along, either way round, so that a turned page or a picture
// from elsewhere of that order still opens.
constexpr int kMaxPictureShortSide = 10448;
constexpr int kMaxPictureLongSide = 42307;

struct JpegFrame {
    int width = 0;
    int height = 0;
    bool arithmetic = false;  // arithmetic-coded frame (SOF9 to SOF15)
};

// Walks the marker segments from the start of image to the first frame
// header. False when the data is not a JPEG, a segment runs past the end of
// the data, or no frame header comes before the start of scan.
inline bool ReadJpegFrame(const unsigned char* d, size_t n, JpegFrame* frame)
{
    if (!d || n < 4 || d[0] != 0xFF || d[1] != 0xD8) {
        return false;
    }
    size_t pos = 2;
    for (;;) {
        if (pos + 2 > n || d[pos] != 0xFF) {
            return false;
        }
        const unsigned char m = d[pos + 1];
        if (m == 0xFF) {
            ++pos;  // fill byte
            continue;
        }
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            pos += 2;  // markers without a segment
            continue;
        }
        if (m == 0xD9 || m == 0xDA || pos + 4 > n) {
            return false;
        }
        const size_t len = (static_cast<size_t>(d[pos + 2]) << 8) | d[pos + 3];
        if (len < 2 || len > n - pos - 2) {
            return false;
        }
        const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof) {
            if (len < 8) {
                return false;
            }
            frame->height = (d[pos + 5] << 8) | d[pos + 6];
            frame->width = (d[pos + 7] << 8) | d[pos + 8];
            frame->arithmetic = m >= 0xC9;
            return true;
        }
        pos += 2 + len;
    }
}

// True when the claimed size is within the bound above and, for a
// Huffman-coded frame, the data is long enough to hold it: every 8 x 8 block
// of the picture costs at least one bit (its DC code; a sound picture spends
// two bits or more on each block of each component). An arithmetic-coded
// frame can spend less, so only the bound holds for it.
inline bool JpegFrameIsPlausible(const JpegFrame& f, size_t dataSize)
{
    if (f.width <= 0 || f.height <= 0) {
        return false;
    }
    const int longSide = f.width > f.height ? f.width : f.height;
    const int shortSide = f.width > f.height ? f.height : f.width;
    if (longSide > kMaxPictureLongSide || shortSide > kMaxPictureShortSide) {
        return false;
    }
    if (f.arithmetic) {
        return true;
    }
    const uint64_t blocks = uint64_t((f.width + 7) / 8) * uint64_t((f.height + 7) / 8);
    return uint64_t(dataSize) >= blocks / 8;
}

// Both together: the frame of the data, when it is one a page can have.
inline bool ReadPlausibleJpegFrame(const unsigned char* d, size_t n, JpegFrame* frame)
{
    return ReadJpegFrame(d, n, frame) && JpegFrameIsPlausible(*frame, n);
}

} // namespace QorImage
