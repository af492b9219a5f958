// What a JPEG's markers claim, read the way the decoder reads them, and
// whether decoding or turning that picture stays within what a scanned
// page can take. Checked before any pixel or coefficient memory is taken
// and before any scan is decoded: a small damaged or crafted file can claim
// a picture of gigabytes, or thousands of scans over a large frame.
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

// The most scans decoded: a progressive page has about ten (six in grey);
// TurboJPEG's own limit for a file with unreasonably many is the same.
constexpr int kMaxScans = 500;

// The most decoding work over all scans together, in units of one decision
// of the arithmetic decoder whose outcome the data makes predictable (some
// six and a half nanoseconds here). A scan costs what its data may make the
// decoder do, repeated or out of order as it may be:
// - Huffman-coded data: two units a block, 24 in a refinement of AC
//   coefficients (which visits each coefficient of its band), and four
//   units a byte of data in a sequential frame, seven in a progressive one.
//   Data that ends early costs no more: the decoder gives the rest of the
//   scan's blocks no coefficients.
// - Arithmetic-coded data: eight units a block (24 in a refinement of AC
//   coefficients) and a unit for each decision the decoder may take on it,
//   whatever the data: a block of large, alike coefficients takes some
//   1,500 decisions for 8 bytes, and once the data ends the decoder goes on
//   with zeros, which decode the same way. A sequential scan takes at most
//   32 decisions on a block's DC coefficient and 33 on each of the 63 others
//   (zero or not, end of block, sign, 16 for the magnitude, 14 for its
//   bits); a DC first scan 32, a DC refinement 1, an AC first scan 33 for
//   each coefficient of its band, a refinement of AC coefficients 3. Besides,
//   16 units a byte of data: a decision the data makes unpredictable takes
//   about twice as long, and costs the data about a bit.
// The bound is about a second of decoding. The largest scanned page (colour,
// 300 dpi, 2,592 x 10,577) is 1.3 million units of blocks in one baseline
// scan and four units a byte of its data (20 million for 5 MB); a baseline
// picture of the largest size above in colour without subsampling is 41
// million and its data. An arithmetic-coded picture, which no scanner
// writes, may have some 62,000 blocks: 4 megapixels in grey, or A4 at 150
// dpi (1,240 x 1,754) in colour at 4:2:0, progressive or not.
constexpr uint64_t kMaxScanWork = uint64_t(128) << 20;

// The most memory one decode or one turn of a picture may take for the
// coefficients it keeps and the pixels it makes. A decode that goes scan
// line by scan line (one baseline scan) keeps no coefficients; a
// progressive decode, a decode of components in scans of their own and
// every lossless turn keep those of the whole picture, 128 bytes for each
// block of each component; a turn keeps them twice (the picture and the
// turned one). The largest scanned page takes 82 MB of coefficients, its
// lossless turn 165 MB, its turn through its pixels (when its size is not a
// whole number of blocks) 165 MB.
constexpr uint64_t kMaxJpegBytes = uint64_t(512) << 20;

struct JpegFrame {
    int width = 0;
    int height = 0;
    bool arithmetic = false;   // arithmetic-coded frame (SOF9, SOF10)
    bool progressive = false;  // progressive frame (SOF2, SOF10)
    int components = 0;
    int scans = 0;             // start-of-scan markers before the end of image
    bool splitScans = false;   // the first scan lacks a component (the decoder then keeps every coefficient)
    uint64_t scanWork = 0;     // the decoding work of all scans, blocks and data (units above)
    uint64_t coefficientBytes = 0;  // the coefficients of the whole picture, as the decoder lays them out
};

// Walks the data from the start of image to its end of image (or the end
// of the data) as the decoder does: bytes between segments and the
// entropy-coded data of each scan are passed over up to the next marker
// (restart markers are the scan's own); each start of scan is counted with
// the work of its blocks and of its data. False when the data is not
// a JPEG, a segment before the first scan runs past the end of the data,
// no frame header comes before the first scan, or the walk meets what the
// decoder refuses (a second frame header or start of image, a frame kind
// it does not decode, a reserved marker, sampling factors outside 1 to 4, a
// scan of a component the frame lacks).
bool ReadJpegFrame(const unsigned char* d, size_t n, JpegFrame* frame);

// True when the claimed size is within the bound above, a Huffman-coded
// frame has data enough to hold it (every 8 x 8 block of the picture costs
// at least one bit; a sound picture spends two bits or more on each block
// of each component; arithmetic coding can spend less, so this is not
// asked of it: its work is counted whatever its data), and its scans are
// within the number and the work above.
bool JpegFrameIsPlausible(const JpegFrame& f, size_t dataSize);

// The memory a decode of the frame takes that gives pixelBytes of pixels,
// and that a lossless turn of it takes.
uint64_t JpegDecodeBytes(const JpegFrame& f, uint64_t pixelBytes);
uint64_t JpegTurnBytes(const JpegFrame& f);

} // namespace QorImage
