// What a JPEG's markers claim, read the way the decoder reads them, and
// whether decoding or turning that picture stays within what a page or a
// photo can take. Checked before any pixel or coefficient memory is taken
// and before any scan is decoded: a small damaged or crafted file can claim
// a picture of gigabytes, thousands of scans over a large frame, or a
// restart after every block whose blocks the decoder fills from zero bits.
// The estimate of the decoding work below is the first filter, which keeps
// a thumbnail, a page and a turn of an ordinary file alike and refuses the
// plainly hostile before any work; the decoding budget, kept while the
// decoder runs, is the guarantee.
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

// The most markers outside the scans' data (segments, and markers without
// one between them): a photo has some tens, a progressive one with its own
// tables for each of hundreds of scans a thousand or two. The decoder reads
// each in turn, and the walk counts them as it goes: a file of millions
// (empty comments, restart markers between header segments) is refused
// once it passes the bound, before the decoder reads any.
constexpr uint64_t kMaxMarkers = 65536;

// The APPn and comment segments a turn copies into the turned picture, and
// their bytes with their markers. A camera's Exif with its preview, XMP
// (with its extension in a few hundred segments) and an ICC profile in up
// to 255 pieces come to some megabytes. The decoder saves each on a list it
// walks to the end for every one, so their number is bounded well below
// the markers'; a picture keeping more, or more bytes, is not turned.
constexpr uint64_t kMaxKeptSegments = 4096;
constexpr uint64_t kMaxKeptBytes = uint64_t(32) << 20;

// The most decoding work of one decode, in units of about a nanosecond of
// libjpeg-turbo's decoder on the machines this was measured on. The work is
// what the decoder does for the picture's scans, whatever their data, and
// for the pixels it makes; each charge follows one loop of the decoder and
// was measured against it on sound photos and on crafted files (bench/jpeg:
// the calibration).
//
// Huffman-coded data, for each scan:
// - each block visited, and each block whose data the decoder reads (at
//   most one for each bit of data: a block of an end-of-block run, or one
//   whose first code is read), a charge by the kind of scan;
// - each bit of data at the most work a bit of any code of the scan's AC
//   tables can make (a code that gives a coefficient, with the
//   coefficient's bits, or one that passes 16 zeros), and at most a code
//   for each coefficient of the band in each block; a code longer than 8
//   bits costs about three times a short one, since the decoder reads it
//   bit by bit past its first 8;
// - each bit a refinement reads (a correction bit of a coefficient, whose
//   branch the decoder cannot foresee), and each coefficient of a band a
//   refinement passes over in every block;
// - each restart interval: the decoder starts reading anew after each
//   restart, and when an interval's data ends early it decodes the rest of
//   that MCU from zero bits: the codes of each block as the all-zero code
//   gives them (one an end of block; one a run of 16 zeros, four to a
//   block; one a coefficient, at every position), each by its length, so
//   that a restart after each MCU and no data at all may cost as much as
//   dense data in every MCU;
// - a sequential scan of a frame whose coefficients are kept (its first
//   scan lacks a component) twice what it costs in one pass: the decoder
//   decodes every block again into the whole picture's coefficients, in
//   each of up to 500 scans.
// Arithmetic-coded data, for each block and each byte, as sound data costs;
// data that decodes slowly from few bytes (dense alike blocks, or data that
// ends early, after which the decoder goes on with zeros) is left to the
// budget.
// Besides, a progressive frame or one whose components come in scans of
// their own keeps the coefficients of the whole picture (the memory taken
// and filled, each block read back for the pixels, and smoothed where the
// scans leave coefficients unknown), and every decode makes its pixels.
//
// The bound takes every sound picture up to 100 MP that the memory bound
// below takes, up to 64 MiB of Huffman-coded data. The costliest to charge
// are an arithmetic-coded 100 MP 4:2:0 photo at quality 92 of 30 MB (3.5
// billion units at the thumbnail's scale, 3.7 billion whole), a 24 MP
// progressive photo in 482 scans of bit planes (3.5 billion) and a 75 MP
// progressive 4:4:4 photo at quality 92 of 65 MB (3.2 billion); arithmetic-
// coded data is taken up to about 32 MB at 100 MP, but for a turn: that
// photo's turn through its pixels comes to about 5.2 billion and is refused. A unit is about what the
// budget's measure of the machine (JpegMachine.cpp) takes for one: sound
// photos of tens of megapixels, whose coefficients and pixels the caches do
// not hold, decode at 1.0 to 1.4 times its time a unit, arithmetic-coded
// ones at 1.3 to 2.3 times, those of hundreds of scans at 1.6, a turn
// through the pixels at about 2 (bench/jpeg: the calibration, the calls).
constexpr uint64_t kMaxScanWork = uint64_t(4000) * 1000 * 1000;

// The budget of one call (JpegBudget, JpegDecode.h): the bound above at the
// pace the measure finds on this machine, times this. The costliest sound
// pictures' thumbnails (the arithmetic-coded photo and the photo of
// hundreds of scans above) take 1.6 to 2.2 times the bound at that pace,
// every other sound call less; the headroom lets them finish on a machine
// busy copying memory on every processor (which slows the photo of
// hundreds of scans by half, the measure by a third), and a call the
// budget stops takes some 1.1 to 1.8 times that thumbnail. The pace of a
// virtual machine flips between states a third apart for seconds at a
// time: a call that has used half its budget measures the machine again
// (JpegSession.cpp), so that the moment of the first measure is not all
// that counts.
constexpr double kBudgetHeadroom = 2.7;

// The most memory one decode or one turn of a picture may take for the
// coefficients it keeps and the pixels it makes. A decode that goes scan
// line by scan line (one baseline scan) keeps no coefficients; a
// progressive decode, a decode of components in scans of their own and
// every lossless turn keep those of the whole picture, 128 bytes for each
// block of each component; a lossless turn keeps them twice (the picture
// and the turned one). The largest scanned page takes 82 MB of coefficients,
// its lossless turn 165 MB, its turn through its pixels (when its size is
// not a whole number of blocks) 165 MB.
// What is turned: a lossless turn keeps 6 bytes of coefficients a pixel of
// a 4:2:0 photo (12 at 4:4:4), with the data and twice what its turned data
// is expected to come to (JpegDecode.cpp), so that it takes 4:2:0 photos up
// to about 70 MP and 4:4:4 ones up to about 35 MP at quality 95; a turn
// through the pixels keeps them once (3 bytes a pixel of colour) and, while
// a progressive photo decodes, its coefficients besides, so that it takes
// baseline photos of 100 MP and progressive ones up to about 80 MP at 4:2:0
// and 55 MP at 4:4:4. Larger progressive photos are thumbnailed and shown,
// not turned.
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
    uint64_t markers = 0;       // markers outside the scans' data
    uint64_t keptSegments = 0;  // APPn and comment segments, anywhere before the end of image
    uint64_t keptBytes = 0;     // their bytes, with their markers
    bool stopped = false;       // the walk was ended by the stop it was given
};

// What ends a walk before its end: stop, asked now and then (before each
// megabyte of data walked and every few thousand markers), and, when
// withinBounds, a frame that has passed a bound of JpegFrameIsPlausible
// (its scans, its markers, its work) or is not one a decode takes. The walk
// then gives false, with stopped set when stop ended it.
struct JpegWalk {
    bool (*stop)() = nullptr;
    bool withinBounds = false;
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
bool ReadJpegFrame(const unsigned char* d, size_t n, JpegFrame* frame, const JpegWalk& walk = JpegWalk());

// True when the claimed size is within the bound above, a Huffman-coded
// frame has data enough to hold it (every 8 x 8 block of the picture costs
// at least one bit; a sound picture spends two bits or more on each block
// of each component; arithmetic coding can spend less, so this is not
// asked of it), its markers within the number above, and its scans
// within the number above and their work with the pixels of a decode at the
// smallest scale within the work above.
bool JpegFrameIsPlausible(const JpegFrame& f, size_t dataSize);

// The samples of each pixel a decode of the frame makes: one grey, the
// four stored values of a picture of inks, else three colours.
uint64_t JpegPixelSamples(const JpegFrame& f);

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

// The work of a turn through the pixels besides reading the scans: the
// pixels made at the full size, turned, and encoded again.
uint64_t JpegPixelTurnWork(const JpegFrame& f);

} // namespace QorImage
