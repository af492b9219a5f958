// What a JPEG's markers claim, read the way the decoder reads them, and
// whether decoding or turning that picture stays within what a page or a
// photo can take. Checked before any pixel or coefficient memory is taken
// and before any scan is decoded: a small damaged or crafted file can claim
// a picture of gigabytes, thousands of scans over a large frame, or a
// restart after every block whose blocks the decoder fills from zero bits.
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

// The most decoding work of one decode, in units of about a nanosecond of
// libjpeg-turbo's decoder on the machines this was measured on. The work is
// what the decoder does for the picture's scans, whatever their data, and
// for the pixels it makes; each charge below follows one loop of the
// decoder and was measured against it on sound photos and on crafted files
// (bench/jpeg: the calibration).
//
// Huffman-coded data, for each scan:
// - each block visited, and each block whose data the decoder reads (at
//   most one for each bit of data: a block of an end-of-block run, or one
//   whose first code is read), a charge by the kind of scan;
// - each coefficient the data can give (at most 63 in a block of a
//   sequential scan or a band's length in a progressive one, and at most
//   one for the fewest bits a code of the scan's tables with a coefficient
//   takes with that coefficient's bits, as the tables are written);
// - each bit a refinement reads (a correction bit of a coefficient, whose
//   branch the decoder cannot foresee), and each coefficient of a band a
//   refinement passes over in every block;
// - each restart interval: the decoder starts reading anew after each
//   restart, and when an interval's data ends early it decodes the rest of
//   that MCU from zero bits, which the tables can make a coefficient of
//   every position of every block: a restart after each MCU and no data at
//   all costs as much as dense data in every MCU.
// Arithmetic-coded data, for each block, the most decisions of the decoder
// whatever the data: once the data ends it goes on with zeros, which decode
// the same way.
// Besides, a progressive frame or one whose components come in scans of
// their own keeps the coefficients of the whole picture (the memory taken
// and filled, each block read back for the pixels, and smoothed where the
// scans leave coefficients unknown), and every decode makes its pixels.
//
// The bound is a little over what the costliest sound photo takes: a 100 MP
// progressive photo at quality 95 (10,000 x 10,000, 4:2:0, 37 MB), charged
// 2.1 billion units, about two seconds, so that every photo up to 100 MP
// and the 64 MiB a thumbnail reads is thumbnailed, shown and turned; an
// arithmetic-coded A4 page at 300 dpi in colour (4:2:0), charged the most
// its blocks can take, 2.0 billion, is taken too. Any file taken decodes
// in at most about 1.5 times the costliest photo's time.
constexpr uint64_t kMaxScanWork = uint64_t(2200) * 1000 * 1000;

// The most processor time of the decoding thread one decode or one turn
// may take, in 100 ns units: checked while the decoder runs, before each
// row of MCUs it takes in, whatever the estimate above said of the file.
constexpr uint64_t kDecodeBudget = uint64_t(28) * 1000 * 1000;

// The most memory one decode or one turn of a picture may take for the
// coefficients it keeps and the pixels it makes. A decode that goes scan
// line by scan line (one baseline scan) keeps no coefficients; a
// progressive decode, a decode of components in scans of their own and
// every lossless turn keep those of the whole picture, 128 bytes for each
// block of each component; a lossless turn keeps them twice (the picture
// and the turned one). The largest scanned page takes 82 MB of coefficients,
// its lossless turn 165 MB, its turn through its pixels (when its size is
// not a whole number of blocks) 165 MB.
constexpr uint64_t kMaxJpegBytes = uint64_t(512) << 20;

struct JpegFrame {
    int width = 0;
    int height = 0;
    bool arithmetic = false;   // arithmetic-coded frame (SOF9, SOF10)
    bool progressive = false;  // progressive frame (SOF2, SOF10)
    int components = 0;
    int scans = 0;             // start-of-scan markers before the end of image
    bool splitScans = false;   // the first scan lacks a component (the decoder then keeps every coefficient)
    bool smoothed = false;     // progressive, and the scans leave low coefficients unknown: blocks are smoothed
    int maxH = 1, maxV = 1;    // the largest sampling factors
    uint64_t blocks = 0;       // the blocks of all components
    uint64_t scanWork = 0;     // the work of all scans and of the coefficients kept (units above)
    uint64_t coefficientBytes = 0;  // the coefficients of the whole picture, as the decoder lays them out
    uint64_t codedCoefficients = 0;     // the most coefficients the scans can give, those of zero bits included
    uint64_t zeroFilledCoefficients = 0;  // the most decoded from zero bits where an interval's data ends
};

// Walks the data from the start of image to its end of image (or the end
// of the data) as the decoder does: bytes between segments and the
// entropy-coded data of each scan are passed over up to the next marker
// (restart markers are the scan's own); each start of scan is counted with
// the work of its blocks and of its data, under the tables and the restart
// interval then defined. False when the data is not a JPEG, a segment before
// the first scan runs past the end of the data, no frame header comes before
// the first scan, or the walk meets what the decoder refuses (a second frame
// header or start of image, a frame kind it does not decode, a reserved
// marker, sampling factors outside 1 to 4, a scan of a component the frame
// lacks).
bool ReadJpegFrame(const unsigned char* d, size_t n, JpegFrame* frame);

// True when the claimed size is within the bound above, a Huffman-coded
// frame has data enough to hold it (every 8 x 8 block of the picture costs
// at least one bit; a sound picture spends two bits or more on each block
// of each component; arithmetic coding can spend less, so this is not
// asked of it: its work is counted whatever its data), and its scans are
// within the number above and their work with the pixels of a decode at the
// smallest scale within the work above.
bool JpegFrameIsPlausible(const JpegFrame& f, size_t dataSize);

// The work of making the pixels of a decode at eighths/8 of the size (1 to
// 8): the coefficients read back or the blocks of the one scan, their
// transform at that size, smoothing, the colours.
uint64_t JpegOutputWork(const JpegFrame& f, int eighths);

// The work of a lossless turn besides reading the scans: every block moved,
// and each coefficient written again.
uint64_t JpegLosslessTurnWork(const JpegFrame& f);

// The memory a decode of the frame takes that gives pixelBytes of pixels,
// and the coefficients a lossless turn of it keeps.
uint64_t JpegDecodeBytes(const JpegFrame& f, uint64_t pixelBytes);
uint64_t JpegTurnBytes(const JpegFrame& f);

// The most bytes the turned data of a lossless turn of dataSize bytes can
// take: about as many as the data, and for coefficients decoded from zero
// bits, which took none, the few bits each a code and its bit take, with an
// end of block for each block.
uint64_t JpegTurnedDataBytes(const JpegFrame& f, size_t dataSize);

} // namespace QorImage
