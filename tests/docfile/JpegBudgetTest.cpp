// The processor-time budget of every decode and turn of a JPEG, counted in
// the decoder's own checks (tests/support/JpegBudgetSeam.h): each call
// checks it before every row of MCUs of every scan, and a call that uses it
// up gives nothing, as a refused file does.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <functional>
#include <string>

#include "DecodedPixels.h"
#include "DocFixtures.h"
#include "JpegBudgetSeam.h"
#include "JpegProbes.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegDecode.h"
#include "docfile/JpegRotate.h"

using namespace doctest;

namespace {

// The memory this process has committed, in megabytes.
size_t CommittedMegabytes()
{
    PROCESS_MEMORY_COUNTERS c = {};
    c.cb = sizeof(c);
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c));
    return c.PagefileUsage >> 20;
}

class JpegBudgetTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = ScratchDir(L"budget"); }
    void TearDown() override { RemoveTree(dir_); }
    std::wstring dir_;
    QorImage::GdiplusSession gdiplus_;
};

// One call of the programs on a picture: true when it gave what it gives
// a sound picture, false when it gave nothing (and then nothing at all).
struct Call {
    const char* what;
    Bytes picture;
    uint64_t rows;  // the rows of MCUs of its scans (and of the turned picture), together
    std::function<bool(const Bytes&)> run;
};

// The fewest checks of the budget with which the call gives its picture
// (0 when it does not give it at all).
uint64_t FewestChecks(qortest::JpegBudgetInChecks& budget, const std::function<bool()>& call)
{
    budget.Allow(uint64_t(1) << 40);
    qortest::JpegBudgetInChecks::Reset();
    if (!call()) {
        return 0;
    }
    uint64_t low = 0, high = qortest::JpegBudgetInChecks::Readings();
    while (low < high) {
        const uint64_t mid = (low + high) / 2;
        budget.Allow(mid);
        if (call()) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

}  // namespace

// Each call (a thumbnail, a decode at a scale or whole, a lossless turn of
// sequential and progressive data, a turn through the pixels) checks the
// budget at least once before each row of MCUs of each of its scans, a
// lossless turn also before each row of MCUs it writes (the 64 rows of the
// turned picture, written as one sequential scan): the
// fewest checks it takes to end is at least that. Given one check less, it
// ends as a refused file does: no thumbnail file, no pixels, no turned data,
// the failure said, the stop counted; given as many, it gives its picture.
TEST_F(JpegBudgetTest, EveryCallChecksItsBudgetAtEachRowOfMcusAndGivesNothingOnceItIsUsedUp)
{
    // 1,024 x 768 at 4:2:0 is 48 rows of MCUs; the library's progression
    // has ten scans. 1,000 x 750 is no whole number of MCUs: its turn goes
    // through the pixels.
    const Bytes baseline = PhotoJpeg({1024, 768, 90, Photo::Sampling::S420, false});
    const Bytes progressive = PhotoJpeg({1024, 768, 90, Photo::Sampling::S420, true});
    const Bytes unaligned = PhotoJpeg({1000, 750, 90, Photo::Sampling::S420, true});
    const std::wstring src = dir_ + L"\\page.jpg", thumb = dir_ + L"\\thumb.jpg";
    auto thumbnail = [&](const Bytes& b) {
        DeleteFileW(thumb.c_str());
        const bool made = WriteBytes(src, b) && QorImage::MakeThumbnail(src.c_str(), thumb.c_str(), 200, 200);
        EXPECT_EQ(made, Exists(thumb));
        EXPECT_EQ(b, ReadBytes(src));
        return made;
    };
    auto decode = [](int need) {
        return [need](const Bytes& b) {
            return !DecodedPixels(b, need, need, QorImage::JpegPixels::Bgrx, 4, need < 1024).empty();
        };
    };
    auto turn = [](const Bytes& b) {
        Bytes out;
        const bool turned = QorImage::RotateJpeg(b, 90, out);
        EXPECT_EQ(turned, !out.empty());
        return turned;
    };
    const Call calls[] = {
        {"thumbnail, baseline", baseline, 48, thumbnail},
        {"thumbnail, progressive", progressive, 10 * 48, thumbnail},
        {"decode at 1/8, progressive", progressive, 10 * 48, decode(100)},
        {"whole decode, baseline", baseline, 48, decode(1024)},
        {"lossless turn, baseline", baseline, 48 + 64, turn},
        {"lossless turn, progressive", progressive, 10 * 48 + 64, turn},
        {"turn through the pixels, progressive", unaligned, 10 * 47, turn},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        qortest::JpegBudgetInChecks budget(0);
        const uint64_t low = FewestChecks(budget, [&] { return c.run(c.picture); });
        EXPECT_GE(low, c.rows);
        budget.Allow(low);
        EXPECT_TRUE(c.run(c.picture));
        EXPECT_EQ(QorImage::JpegFailure::None, QorImage::LastJpegFailure());
        budget.Allow(low - 1);
        const unsigned stops = QorImage::JpegBudget::s_nStops;
        EXPECT_FALSE(c.run(c.picture));
        EXPECT_EQ(QorImage::JpegFailure::OverBudget, QorImage::LastJpegFailure());
        EXPECT_EQ(stops + 1, QorImage::JpegBudget::s_nStops);
    }
}

// A stopped call gives back everything it took: a progressive 24 MP photo
// stopped halfway through its scans (its coefficients, about 70 MB), and the
// lossless turn of a baseline one stopped at the last row it writes (the
// coefficients twice, and the turned data of some megabytes, whose buffer
// the encoder has grown by then), again and again, leave the process's
// memory where it was.
TEST_F(JpegBudgetTest, AStoppedCallGivesBackItsMemory)
{
    const Bytes progressive = PhotoJpeg({6000, 4000, 85, Photo::Sampling::S420, true});
    const Bytes baseline = PhotoJpeg({6000, 4000, 85, Photo::Sampling::S420, false});
    auto decode = [&] { return !DecodedPixels(progressive, 200, 200, QorImage::JpegPixels::Bgrx, 4, true).empty(); };
    auto turn = [&] {
        Bytes out;
        return QorImage::RotateJpeg(baseline, 90, out);
    };
    qortest::JpegBudgetInChecks budget(0);
    const uint64_t lastRow = FewestChecks(budget, turn) - 1;
    const struct {
        const char* what;
        std::function<bool()> call;
        uint64_t checks;
    } calls[] = {
        {"a progressive decode halfway through its scans", decode, 5 * 250},
        {"a lossless turn at the last row it writes", turn, lastRow},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        budget.Allow(c.checks);
        auto stopped = [&] { return !c.call() && QorImage::LastJpegFailure() == QorImage::JpegFailure::OverBudget; };
        ASSERT_TRUE(stopped());
        const size_t before = CommittedMegabytes();
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(stopped());
        }
        EXPECT_LE(CommittedMegabytes(), before + 8);
    }
}

// A turn whose lossless way fails once the picture has been read (the
// encoder refuses a table redefined after the scan) goes through the pixels
// on what is left of the same budget: it needs the checks of both ways.
TEST_F(JpegBudgetTest, ATurnMadeTheSecondWayKeepsOneBudget)
{
    const Bytes redefined = WithTableRedefinedAfterTheScan(PhotoJpeg({1024, 768, 90, Photo::Sampling::S420, false}), false);
    qortest::JpegBudgetInChecks budget(0);
    const uint64_t decode = FewestChecks(
        budget, [&] { return !DecodedPixels(redefined, 1024, 768, QorImage::JpegPixels::Rgb, 3, false).empty(); });
    const uint64_t turn = FewestChecks(budget, [&] {
        Bytes out;
        return QorImage::RotateJpeg(redefined, 90, out);
    });
    ASSERT_GT(decode, 0u);
    EXPECT_GE(turn, decode + 48);
}
