// Every decode of a JPEG in the programs: its header and its pixels at a
// scale, through the decoder of libjpeg-turbo and within the bounds of
// JpegFrame.h (scans, decoding work, memory). The data itself counts in the
// memory bound, with the coefficients and the pixels: it is in memory for as
// long as it is decoded. Warnings of the decoder (a picture cut short, bytes
// between segments, an unusual header) are not failures: what was decoded
// is given. What the decoder refuses, and what lies beyond the bounds, is
// refused before any pixel is made. What the bounds take is decoded within
// the processor-time budget of the call (JpegBudget below), checked while
// the decoder runs: a decode that uses it up is stopped and gives nothing.
//
// Pictures of four inks (CMYK, or YCCK, which the decoder gives as CMYK)
// are drawn in colour as image viewers show them: their stored values are
// Adobe's inverted inks (255 for no ink), so that red is c * k / 255 of the
// stored cyan c and black k, and green and blue the same of magenta and
// yellow.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace QorImage {

struct JpegFrame;

struct JpegInfo {
    int width = 0;
    int height = 0;
    int subsamp = -1;   // TurboJPEG's name of the sampling (TJSAMP_...), -1 when it has none for it
    bool inks = false;  // four components of ink: CMYK, or YCCK
};

// The pixel layouts the callers draw from (Grey: the luma of the colours,
// with the decoder's weights), and the four stored values of a picture of
// inks as they are (Cmyk, refused for any other picture).
enum class JpegPixels { Bgr, Bgrx, Rgb, Grey, Cmyk };

// Where the decoded rows go: the caller's memory for a picture of the size
// asked for, rows pitch bytes apart (null: nothing is decoded).
struct JpegTarget {
    unsigned char* pixels = nullptr;
    size_t pitch = 0;
};

// Why the last call of this header or of RotateJpeg on this thread gave
// nothing: None when it gave what was asked; Refused: not a JPEG the
// decoder reads within the bounds, or no memory given; Damaged: the decoder
// failed on its data; OverBudget: stopped once it had used its budget.
enum class JpegFailure { None, Refused, Damaged, OverBudget };
JpegFailure LastJpegFailure();

// The log line of the last call's failure on this thread, naming who made
// the call and the file: "Error:<who> JPEG refused: <path>" (or "damaged",
// or "stopped, its decoding time used up"); empty when it failed in none.
std::wstring JpegFailureLine(const wchar_t* who, const wchar_t* path);

// The processor-time budget of one call of the programs on a picture: from
// the first byte it reads to the last it writes, whatever it does between
// (the walk of the markers, the header, every decode, a turn's encoding).
// The budget is the estimate's bound (kMaxScanWork, JpegFrame.h) in this
// machine's own time, with headroom: how fast the machine decodes is
// measured on the machine's clock below before the process's first call's
// budget begins, and again by a call that has used half of its budget
// (JpegMachine.cpp). A picture the estimate takes finishes
// within it on an idle machine or a busy one; it stops what the estimate
// undercharged.
struct JpegBudget {
    // The processor time the calling thread has used, in 100 ns units; the
    // thread's own (GetThreadTimes), read at most every 10 ms of the clock
    // (its own steps are of 10 ms) and the last reading given in between.
    static uint64_t (*s_pfnProcessorTime)();
    // The machine's clock, in 100 ns units (QueryPerformanceCounter): the
    // time the measure takes, which is the processor time it uses while
    // the thread runs, read finer than the processor time's steps.
    static uint64_t (*s_pfnClock)();
    // The budget, in processor time; 0 until this machine is measured.
    static std::atomic<uint64_t> s_nBudget;
    // Decodes and turns stopped for using it up, since the process began.
    static std::atomic<unsigned> s_nStops;
    // The budget, measured first when it has not been.
    static uint64_t Budget();
    // Measures this machine on its clock and sets the budget from it;
    // gives the budget.
    static uint64_t Measure();

    // One budget for everything the calling thread reads, decodes, turns
    // and writes of pictures while one lives: the outermost on the thread
    // begins the call's budget. Each call of the programs on a picture makes
    // one before it reads the first byte; every function of this header and
    // of JpegRotate.h makes its own, which joins the caller's.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

namespace detail {
class OpenPicture;
}

// A picture's data as one call takes it: walked once and its header read
// once, within one budget, for its size and then its decode.
class JpegPicture {
public:
    JpegPicture(const unsigned char* data, size_t size);
    ~JpegPicture();
    JpegPicture(const JpegPicture&) = delete;
    JpegPicture& operator=(const JpegPicture&) = delete;
    // The header, when the decoder reads it and the picture is within the
    // bounds.
    bool Info(JpegInfo* info) const;
    // As DecodeJpeg below.
    bool Decode(int needWidth, int needHeight, JpegPixels pixels, bool fast,
                const std::function<JpegTarget(int width, int height)>& target);

private:
    JpegBudget::Scope scope_;
    std::unique_ptr<detail::OpenPicture> open_;
    JpegFailure failure_ = JpegFailure::None;
};

// The header of the data, when the decoder reads it and the picture is
// within the bounds.
bool ReadJpegInfo(const unsigned char* data, size_t size, JpegInfo* info);

// Decodes the data at the smallest of the decoder's scales (1/8 to 8/8)
// whose size covers needWidth x needHeight, or the whole picture where that
// is smaller. target is called once with that size, after every bound has
// been checked (the pixels it is to hold count in the memory bound), and
// gives the memory for the rows. False when the picture is refused, target
// gave none, or the decoder failed; true also when it warned. fast: the
// faster, less exact transform (for pictures shown scaled down).
bool DecodeJpeg(const unsigned char* data, size_t size, int needWidth, int needHeight, JpegPixels pixels, bool fast,
                const std::function<JpegTarget(int width, int height)>& target);

// How a turn of the picture by angle (90, 180 or 270 degrees clockwise) is
// made within the bounds: losslessly, block by block, when the edges that
// become the left and the top one are whole MCUs and its coefficients
// (twice), its data, the segments it keeps and the turned data fit (the
// turned data's buffer grows as it is written and stops at the bound);
// else through its pixels (the data, the pixels once, the turned rows
// handed to the encoder a band at a time, the encoded data). Refused when
// the decoder does not read the header, the picture keeps more segments
// than a turn copies (JpegFrame.h), or neither way is within the bounds.
// The frame walked, when asked for.
enum class JpegTurnWay { Refused, Lossless, Pixels };
JpegTurnWay JpegTurnFits(const unsigned char* data, size_t size, int angle, JpegFrame* frame = nullptr);

// The way of a turn of the walked frame, within the bounds, and whether a
// turn through its pixels is.
JpegTurnWay JpegTurnWayOf(const JpegFrame& frame, size_t size, int angle);
bool JpegPixelTurnFits(const JpegFrame& frame, size_t size);

// The rows of the turned picture a turn through the pixels makes at a time
// (the picture's columns, read a run of them along each of its rows), and
// hands to the encoder at a time.
constexpr int kTurnBandRows = 256;
constexpr int kTurnRowsWritten = 16;

} // namespace QorImage
