#include "docfile/JpegSession.h"

#include <windows.h>
#include <cstring>

#include "docfile/JpegFrame.h"

namespace QorImage {

namespace {

uint64_t FileTimeUnits(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// GetThreadTimes asks the system for the thread's times each call (some tens
// of microseconds under Wine), and they move in steps of 10 ms: between two
// steps the last reading is as good.
uint64_t ThreadProcessorTime()
{
    static const int64_t kTicksPerRead = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) ? f.QuadPart / 100 : 0;
    }();
    thread_local int64_t lastRead = 0;
    thread_local uint64_t lastTime = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (lastRead != 0 && now.QuadPart - lastRead < kTicksPerRead) {
        return lastTime;
    }
    FILETIME created, exited, kernel, user;
    if (GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
        lastTime = FileTimeUnits(kernel) + FileTimeUnits(user);
    }
    lastRead = now.QuadPart;
    return lastTime;
}

thread_local JpegFailure t_failure = JpegFailure::None;
thread_local int t_scopes = 0;
thread_local uint64_t t_scopeStart = 0;

void ErrorExit(j_common_ptr c)
{
    longjmp(reinterpret_cast<detail::ErrorManager*>(c->err)->jump, 1);
}

// Warnings are counted by the library's own emit_message; nothing is printed.
void OutputNothing(j_common_ptr) {}

// Before each row of MCUs the decoder takes in (and each the encoder of a
// turn writes): the decode ends as on an error once the budget is used up,
// or once the decoder has come to more scans than any picture taken has.
void Monitor(j_common_ptr c)
{
    auto* b = reinterpret_cast<detail::Budget*>(c->progress);
    if (JpegBudget::s_pfnProcessorTime() - b->start > JpegBudget::s_nBudget) {
        b->stopped = true;
        ++JpegBudget::s_nStops;
        c->err->error_exit(c);
    }
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxScans) {
        c->err->error_exit(c);
    }
}

} // namespace

uint64_t (*JpegBudget::s_pfnProcessorTime)() = &ThreadProcessorTime;
uint64_t JpegBudget::s_nBudget = kDecodeBudget;
std::atomic<unsigned> JpegBudget::s_nStops{0};

JpegFailure LastJpegFailure()
{
    return t_failure;
}

std::wstring JpegFailureLine(const wchar_t* who, const wchar_t* path)
{
    const wchar_t* why = nullptr;
    switch (t_failure) {
    case JpegFailure::None: return std::wstring();
    case JpegFailure::Refused: why = L"refused"; break;
    case JpegFailure::Damaged: why = L"damaged"; break;
    case JpegFailure::OverBudget: why = L"stopped, its decoding time used up"; break;
    }
    return std::wstring(L"Error:") + who + L" JPEG " + why + L": " + path;
}

namespace detail {

void SetFailure(JpegFailure failure)
{
    t_failure = failure;
}

BudgetScope::BudgetScope()
{
    if (t_scopes++ == 0) {
        t_scopeStart = JpegBudget::s_pfnProcessorTime();
    }
}

BudgetScope::~BudgetScope()
{
    --t_scopes;
}

Decoder::Decoder()
{
    memset(&s_.cinfo, 0, sizeof(s_.cinfo));
    memset(&s_.err, 0, sizeof(s_.err));
    s_.budget = Budget();
    s_.cinfo.err = jpeg_std_error(&s_.err.pub);
    s_.err.pub.error_exit = ErrorExit;
    s_.err.pub.output_message = OutputNothing;
    s_.budget.pub.progress_monitor = Monitor;
    s_.budget.start = t_scopes > 0 ? t_scopeStart : JpegBudget::s_pfnProcessorTime();
    if (setjmp(s_.err.jump)) {
        return;
    }
    jpeg_create_decompress(&s_.cinfo);
    // Whole-picture coefficient arrays beyond this fail ("backing store not
    // supported") before they are taken; the frame bounds refuse them first.
    s_.cinfo.mem->max_memory_to_use = static_cast<long>(kMaxJpegBytes);
    s_.cinfo.progress = &s_.budget.pub;
    created_ = true;
}

Decoder::~Decoder()
{
    jpeg_destroy_decompress(&s_.cinfo);
}

} // namespace detail
} // namespace QorImage
