// The decoding time budget counted in the decoder's own checks instead of
// time: while one of these lives, the processor-time clock of the decodes
// advances a millisecond at each reading on the thread that reads it (one
// when a call begins, one at each check it makes: before a row of MCUs,
// before each megabyte read), and the budget is the number of checks
// given. Nothing is timed: the same call makes the same checks on every
// machine, whatever other threads decode meanwhile. The real clock and
// budget come back with its end.
#pragma once

#include <atomic>
#include <cstdint>

#include "docfile/JpegDecode.h"

namespace qortest {

class JpegBudgetInChecks {
public:
    explicit JpegBudgetInChecks(uint64_t checks)
        : clock_(QorImage::JpegBudget::s_pfnProcessorTime), budget_(QorImage::JpegBudget::s_nBudget.load())
    {
        s_readings = 0;
        QorImage::JpegBudget::s_pfnProcessorTime = &Tick;
        Allow(checks);
    }
    ~JpegBudgetInChecks()
    {
        QorImage::JpegBudget::s_pfnProcessorTime = clock_;
        QorImage::JpegBudget::s_nBudget = budget_;
    }
    JpegBudgetInChecks(const JpegBudgetInChecks&) = delete;
    JpegBudgetInChecks& operator=(const JpegBudgetInChecks&) = delete;

    void Allow(uint64_t checks) { QorImage::JpegBudget::s_nBudget = checks * kUnit; }
    // Readings of the clock on every thread since this was made or last reset.
    static uint64_t Readings() { return s_readings; }
    static void Reset() { s_readings = 0; }

private:
    static constexpr uint64_t kUnit = 10000;  // a millisecond in the clock's 100 ns units
    static uint64_t Tick()
    {
        thread_local uint64_t t_readings = 0;
        ++s_readings;
        return ++t_readings * kUnit;
    }
    static inline std::atomic<uint64_t> s_readings{0};
    uint64_t (*clock_)();
    uint64_t budget_;
};

} // namespace qortest
