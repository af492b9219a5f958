// The decoder of libjpeg-turbo as every decode and turn of the programs
// holds it: errors jump back to the step that called the decoder, warnings
// are counted and not printed, the memory bound of JpegFrame.h caps what it
// may take, and the processor-time budget is checked each time the decoder
// takes in a row of MCUs of a scan (its progress monitor): once the
// decoding thread has used the budget, the decoder is stopped as it is
// stopped by an error.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>

#include "docfile/JpegDecode.h"

namespace QorImage {
namespace detail {

// error_exit must not return: it jumps back to the setjmp of the step that
// called the decoder. Each step arms its own and holds nothing that needs
// destroying across the jump.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

struct Budget {
    jpeg_progress_mgr pub;
    uint64_t start = 0;  // the thread's processor time when the decode began
    bool stopped = false;
};

struct Session {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    Budget budget;
};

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
    JpegFailure Failure() const { return s_.budget.stopped ? JpegFailure::OverBudget : JpegFailure::Damaged; }

private:
    Session s_;
    bool created_ = false;
};

// While one lives on a thread, every decoder made on that thread counts its
// budget from the moment the outermost one was made: a call that decodes
// more than once (a turn that goes through the pixels after its lossless
// way failed) keeps one budget for all of it.
class BudgetScope {
public:
    BudgetScope();
    ~BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;
};

// What the last call of JpegDecode.h or JpegRotate.h on this thread ended with.
void SetFailure(JpegFailure failure);

} // namespace detail
} // namespace QorImage
