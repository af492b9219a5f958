#include "docfile/JpegSession.h"

#include <windows.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <jerror.h>

#include "docfile/JpegFrame.h"

namespace QorImage {

namespace {

uint64_t FileTimeUnits(const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

thread_local JpegFailure t_failure = JpegFailure::None;
// The call on this thread: how many scopes are open, when its budget began,
// whether it has measured the machine again and whether it has used the
// budget up.
thread_local int t_scopes = 0;
thread_local uint64_t t_scopeStart = 0;
thread_local bool t_measuredAgain = false;
thread_local bool t_stopped = false;

void ErrorExit(j_common_ptr c)
{
    longjmp(reinterpret_cast<detail::ErrorManager*>(c->err)->jump, 1);
}

// Warnings are counted by the library's own emit_message; nothing is printed.
void OutputNothing(j_common_ptr) {}

void SetUpErrors(detail::ErrorManager* err, jpeg_error_mgr** to)
{
    *to = jpeg_std_error(&err->pub);
    err->pub.error_exit = ErrorExit;
    err->pub.output_message = OutputNothing;
}

// The bytes handed to the decoder at a time. Its fast Huffman decoding wants
// some kilobytes ahead in the buffer; near the end of each piece it takes
// the slower way, here for a few thousandths of the data.
constexpr size_t kSourcePiece = size_t(1) << 20;

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillSource(j_decompress_ptr c)
{
    auto* s = reinterpret_cast<detail::Source*>(c->src);
    if (detail::BudgetUsedUp()) {
        c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
    }
    if (s->next >= s->size) {
        static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
        WARNMS(c, JWRN_JPEG_EOF);
        s->pub.next_input_byte = kEndOfImage;
        s->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    const size_t n = std::min(kSourcePiece, s->size - s->next);
    s->pub.next_input_byte = s->data + s->next;
    s->pub.bytes_in_buffer = n;
    s->next += n;
    return TRUE;
}

// What lies past the bytes handed over is passed over in the data itself;
// past its end the decoder is given the end of image.
void SkipSource(j_decompress_ptr c, long count)
{
    auto* s = reinterpret_cast<detail::Source*>(c->src);
    if (count <= 0) {
        return;
    }
    size_t n = static_cast<size_t>(count);
    if (n <= s->pub.bytes_in_buffer) {
        s->pub.next_input_byte += n;
        s->pub.bytes_in_buffer -= n;
        return;
    }
    n -= s->pub.bytes_in_buffer;
    s->pub.bytes_in_buffer = 0;
    const size_t over = s->next < s->size ? std::min(n, s->size - s->next) : 0;
    s->next += over;
    n -= over;
    FillSource(c);
    if (n > 0) {
        return;  // past the end: the end of image stands
    }
}

} // namespace

uint64_t (*JpegBudget::s_pfnProcessorTime)() = &detail::ThreadProcessorTime;
uint64_t (*JpegBudget::s_pfnClock)() = &detail::MachineClock;
std::atomic<uint64_t> JpegBudget::s_nBudget{0};
std::atomic<unsigned> JpegBudget::s_nStops{0};

uint64_t JpegBudget::Budget()
{
    const uint64_t b = s_nBudget.load(std::memory_order_relaxed);
    return b != 0 ? b : detail::MeasureOnce();
}

JpegBudget::Scope::Scope()
{
    if (t_scopes == 0) {
        // Measured before the call's budget begins, so that the measuring
        // is not charged to it.
        Budget();
        t_stopped = false;
        t_measuredAgain = false;
        t_scopeStart = s_pfnProcessorTime();
    }
    ++t_scopes;
}

JpegBudget::Scope::~Scope()
{
    --t_scopes;
}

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

namespace {

uint64_t ThreadProcessorTimeNow()
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
        return 0;
    }
    return FileTimeUnits(kernel) + FileTimeUnits(user);
}

} // namespace

namespace detail {

// GetThreadTimes asks the system for the thread's times each call (some tens
// of microseconds under Wine), and they move in steps of 10 ms: between two
// steps the last reading is as good.
uint64_t ThreadProcessorTime()
{
    constexpr uint64_t kReadEvery = 100000;  // 10 ms of the machine's clock
    thread_local uint64_t lastRead = 0;
    thread_local uint64_t lastTime = 0;
    const uint64_t now = MachineClock();
    if (lastRead != 0 && now - lastRead < kReadEvery) {
        return lastTime;
    }
    lastTime = ThreadProcessorTimeNow();
    lastRead = now;
    return lastTime;
}

// Finer than the processor time of a thread, which moves in steps of 10 ms
// counted from the scheduler's ticks (a step comes anywhere from 1 to 30 ms
// after the last).
uint64_t MachineClock()
{
    static const LONGLONG perSecond = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 0;
    }();
    LARGE_INTEGER now;
    if (perSecond == 0 || !QueryPerformanceCounter(&now)) {
        return 0;
    }
    return static_cast<uint64_t>(double(now.QuadPart) * 1e7 / double(perSecond));
}

bool BudgetUsedUp()
{
    if (t_stopped) {
        return true;
    }
    if (t_scopes == 0) {
        return false;
    }
    uint64_t now = JpegBudget::s_pfnProcessorTime();
    if (!t_measuredAgain && now - t_scopeStart > JpegBudget::s_nBudget.load(std::memory_order_relaxed) / 2) {
        // Outside the call: the measure's own decodes are not charged to it.
        t_measuredAgain = true;
        const int scopes = t_scopes;
        t_scopes = 0;
        const bool measured = MeasureAgain();
        t_scopes = scopes;
        if (measured) {
            const uint64_t after = JpegBudget::s_pfnProcessorTime();
            t_scopeStart += after - now;
            now = after;
        }
    }
    if (now - t_scopeStart > JpegBudget::s_nBudget.load(std::memory_order_relaxed)) {
        t_stopped = true;
        ++JpegBudget::s_nStops;
        return true;
    }
    return false;
}

bool BudgetStopped()
{
    return t_stopped;
}

void Monitor(j_common_ptr c)
{
    if (BudgetUsedUp()) {
        c->err->error_exit(c);
    }
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxScans) {
        c->err->error_exit(c);
    }
}

void SetFailure(JpegFailure failure)
{
    t_failure = failure;
}

Decoder::Decoder()
{
    memset(&s_.cinfo, 0, sizeof(s_.cinfo));
    memset(&s_.err, 0, sizeof(s_.err));
    memset(&s_.progress, 0, sizeof(s_.progress));
    s_.source = Source();
    SetUpErrors(&s_.err, &s_.cinfo.err);
    s_.progress.progress_monitor = Monitor;
    if (setjmp(s_.err.jump)) {
        return;
    }
    jpeg_create_decompress(&s_.cinfo);
    // Whole-picture coefficient arrays beyond this fail ("backing store not
    // supported") before they are taken; the frame bounds refuse them first.
    s_.cinfo.mem->max_memory_to_use = static_cast<long>(kMaxJpegBytes);
    s_.cinfo.progress = &s_.progress;
    created_ = true;
}

Decoder::~Decoder()
{
    jpeg_destroy_decompress(&s_.cinfo);
}

JpegFailure Decoder::Failure() const
{
    return t_stopped ? JpegFailure::OverBudget : JpegFailure::Damaged;
}

void Decoder::UseData(const unsigned char* data, size_t size)
{
    Source& src = s_.source;
    src = Source();
    src.data = data;
    src.size = size;
    src.pub.init_source = InitSource;
    src.pub.fill_input_buffer = FillSource;
    src.pub.skip_input_data = SkipSource;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = TermSource;
    s_.cinfo.src = &src.pub;
}

// The first piece of the encoder's data, and the largest: each piece doubles
// the data so far, up to this.
constexpr size_t kFirstPiece = size_t(64) << 10;
constexpr size_t kLargestPiece = size_t(8) << 20;

Destination::Destination(uint64_t limit) : limit_(limit)
{
    memset(&mgr_, 0, sizeof(mgr_));
    mgr_.self = this;
    mgr_.pub.init_destination = Init;
    mgr_.pub.empty_output_buffer = Empty;
    mgr_.pub.term_destination = Term;
}

Destination::~Destination()
{
    for (auto& p : pieces_) {
        std::free(p.first);
    }
}

void Destination::Attach(j_compress_ptr c)
{
    c->dest = &mgr_.pub;
}

void Destination::Init(j_compress_ptr c)
{
    Destination* self = reinterpret_cast<Manager*>(c->dest)->self;
    if (!self->Grow(c)) {
        c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
    }
}

boolean Destination::Empty(j_compress_ptr c)
{
    Destination* self = reinterpret_cast<Manager*>(c->dest)->self;
    if (!self->Grow(c)) {
        c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
    }
    return TRUE;
}

void Destination::Term(j_compress_ptr c)
{
    Destination* self = reinterpret_cast<Manager*>(c->dest)->self;
    if (!self->pieces_.empty()) {
        self->pieces_.back().second -= c->dest->free_in_buffer;
        c->dest->free_in_buffer = 0;
    }
}

bool Destination::Grow(j_compress_ptr c)
{
    // The piece the encoder has filled is written whole.
    size_t want = pieces_.empty() ? kFirstPiece : std::min<size_t>(static_cast<size_t>(held_), kLargestPiece);
    if (held_ + want > limit_) {
        want = static_cast<size_t>(limit_ - std::min(limit_, held_));
        if (want < 16) {
            overflowed_ = true;
            return false;
        }
    }
    auto* p = static_cast<unsigned char*>(std::malloc(want));
    if (!p) {
        return false;
    }
    try {
        pieces_.emplace_back(p, want);
    } catch (const std::bad_alloc&) {
        std::free(p);
        return false;
    }
    held_ += want;
    c->dest->next_output_byte = p;
    c->dest->free_in_buffer = want;
    return true;
}

bool Destination::Take(std::vector<unsigned char>& out)
{
    size_t total = 0;
    for (const auto& p : pieces_) {
        total += p.second;
    }
    try {
        out.resize(total);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    size_t at = 0;
    for (auto& p : pieces_) {
        memcpy(out.data() + at, p.first, p.second);
        at += p.second;
        std::free(p.first);
        p.first = nullptr;
    }
    pieces_.clear();
    held_ = 0;
    return true;
}

Encoder::Encoder(ErrorManager* shared) : err_(shared ? shared : &own_)
{
    memset(&c_, 0, sizeof(c_));
    memset(&own_, 0, sizeof(own_));
    memset(&progress_, 0, sizeof(progress_));
    if (!shared) {
        SetUpErrors(&own_, &c_.err);
    } else {
        c_.err = &shared->pub;
    }
    progress_.progress_monitor = Monitor;
}

Encoder::~Encoder()
{
    if (created_) {
        jpeg_destroy_compress(&c_);
    }
}

void Encoder::Create()
{
    jpeg_create_compress(&c_);
    created_ = true;
    // Made after it is created, which clears it.
    c_.progress = &progress_;
    c_.mem->max_memory_to_use = static_cast<long>(kMaxJpegBytes);
}

} // namespace detail
} // namespace QorImage
