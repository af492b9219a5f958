// The decoder and the encoder of libjpeg-turbo as every decode and turn of
// the programs holds them: errors jump back to the step that called them,
// warnings are counted and not printed, the memory bound of JpegFrame.h
// caps what they may take, and the call's processor-time budget
// (JpegBudget, JpegDecode.h) is checked whenever they come to more work:
// before each row of MCUs the decoder takes in or the encoder writes (their
// progress monitor), and before each megabyte of data the decoder is handed
// (its source), so that the header, its markers and whatever lies between
// segments are read within the budget too. Once the call has used its
// budget, the decoder or the encoder is stopped as it is stopped by an
// error.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <jpeglib.h>

#include "docfile/JpegDecode.h"
#include "docfile/JpegFrame.h"

namespace QorImage {
namespace detail {

// error_exit must not return: it jumps back to the setjmp of the step that
// called the decoder. Each step arms its own and holds nothing that needs
// destroying across the jump.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// The calling thread's processor time in 100 ns units, read at most every
// 10 ms of the clock (JpegBudget::s_pfnProcessorTime).
uint64_t ThreadProcessorTime();
// The machine's clock in 100 ns units (JpegBudget::s_pfnClock).
uint64_t MachineClock();

// Measures this machine unless it has been (JpegMachine.cpp); the budget.
uint64_t MeasureOnce();
// Measures this machine again, unless the budget in force was set by other
// than a measure (then it stands as set); whether it did.
bool MeasureAgain();

// True once the call on this thread has used its budget: the first time,
// the stop is counted (JpegBudget::s_nStops). A call that has used half of
// it measures the machine again first, once, and goes on within the budget
// that measure sets (the machine may have got busier since the last). The
// walk of the markers asks it too (ReadJpegFrame's stop).
bool BudgetUsedUp();
// Whether the call on this thread has been stopped, without asking the clock.
bool BudgetStopped();

// The data as the decoder takes it, from memory, a megabyte at a time: the
// budget is asked before each, so that nothing the decoder reads (segments
// it passes over, markers between them, scan data) goes unchecked. Past the
// end of the data the decoder is given an end of image, with its warning,
// as libjpeg's own memory source does.
struct Source {
    jpeg_source_mgr pub;
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t next = 0;  // the offset of what comes after the bytes handed over
};

struct Session {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    Source source;
};

// Before each row of MCUs: the step ends as on an error once the budget is
// used up, or once a decoder has come to more scans than any picture taken
// has. The progress monitor of every decoder and encoder of the programs.
void Monitor(j_common_ptr c);

// A decompressor with the error manager, the memory bound and the budget,
// made when the decode begins and destroyed with everything it took.
class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    Session* operator->() { return &s_; }
    Session* get() { return &s_; }
    // False when the decompressor could not be made (no memory).
    bool Created() const { return created_; }
    // Why a step failed: the budget used up, else the decoder's error.
    JpegFailure Failure() const;
    // The decoder on the data, which must outlive it.
    void UseData(const unsigned char* data, size_t size);

private:
    JpegBudget::Scope scope_;
    Session s_;
    bool created_ = false;
};

// Where an encoder writes: memory taken a piece at a time as it writes, up
// to a limit; an encoder that would write past it is stopped as on an error
// (the turn would take more memory than it may: refused). The pieces are
// the encoder's alone until it has finished; then Take moves them into one
// buffer, giving each piece back as it is copied, so that the written data
// is held twice at the most.
class Destination {
public:
    explicit Destination(uint64_t limit);
    ~Destination();
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;
    // The encoder writes here from now on (after jpeg_create_compress).
    void Attach(j_compress_ptr c);
    // Whether the encoder was stopped at the limit.
    bool Overflowed() const { return overflowed_; }
    // Everything written, in out (false when its memory was not there).
    bool Take(std::vector<unsigned char>& out);

private:
    static void Init(j_compress_ptr c);
    static boolean Empty(j_compress_ptr c);
    static void Term(j_compress_ptr c);
    bool Grow(j_compress_ptr c);

    struct Manager {
        jpeg_destination_mgr pub;
        Destination* self;
    } mgr_;
    uint64_t limit_;
    uint64_t held_ = 0;  // bytes of the pieces taken
    std::vector<std::pair<unsigned char*, size_t>> pieces_;  // each piece and the bytes written into it
    bool overflowed_ = false;
};

// An encoder with the memory bound and the budget, and the error manager of
// the decoder it works with in one step (shared: errors jump to that
// decoder's step), or one of its own.
class Encoder {
public:
    explicit Encoder(ErrorManager* shared = nullptr);
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    jpeg_compress_struct* get() { return &c_; }
    ErrorManager* Err() { return err_; }
    // Made in the caller's step (jpeg_create_compress may fail on memory).
    void Create();

private:
    jpeg_compress_struct c_;
    ErrorManager* err_;
    ErrorManager own_;
    jpeg_progress_mgr progress_;
    bool created_ = false;
};

// What the last call of JpegDecode.h or JpegRotate.h on this thread ended with.
void SetFailure(JpegFailure failure);

// The most bytes of turned data a turn of the way given may write: what
// the memory bound leaves it, the data written counted twice (the
// encoder's pieces, then the one buffer they are moved into).
uint64_t TurnedDataLimit(const JpegFrame& frame, size_t size, JpegTurnWay way);

// The picture of a call: its data walked within the bounds of any decode,
// and the decoder on it after its header.
class OpenPicture {
public:
    OpenPicture(const unsigned char* data, size_t size);
    // Walks the data: false (failure set) when it is refused, or the walk
    // used up the budget.
    bool Walk();
    // Reads the header on a decoder of its own (again when asked again):
    // false (failure set) when the decoder fails on it. With keepMarkers,
    // the segments a lossless turn copies are saved as they are read.
    bool ReadHeader(bool keepMarkers = false);
    // Decodes as DecodeJpeg (JpegDecode.h), on the decoder whose header was
    // read last.
    bool Decode(int needWidth, int needHeight, JpegPixels pixels, bool fast,
                const std::function<JpegTarget(int width, int height)>& target);
    // The decoder's header as JpegInfo has it (kept after the decode).
    bool Info(JpegInfo* info) const;
    const JpegFrame& Frame() const { return frame_; }
    const unsigned char* Data() const { return data_; }
    size_t Size() const { return size_; }
    Decoder* Dec() { return dec_.get(); }
    // The decoder destroyed, with everything it took.
    void Close() { dec_.reset(); }
    bool Walked() const { return walked_; }
    bool Opened() const { return opened_; }

private:
    const unsigned char* data_;
    size_t size_;
    JpegFrame frame_;
    JpegInfo info_;
    std::unique_ptr<Decoder> dec_;
    bool walked_ = false;
    bool opened_ = false;  // the header is read and the decoder not yet used for a decode
    bool decoded_ = false;
};

// Rows first to first + n of a w x h picture of bpp bytes a pixel (1, 3 or
// 4) turned clockwise by angle (90, 180 or 270), into band, whose rows are
// the turned picture's width long.
void TurnedRows(int bpp, const unsigned char* src, int w, int h, int angle, int first, int n, unsigned char* band);

} // namespace detail
} // namespace QorImage
