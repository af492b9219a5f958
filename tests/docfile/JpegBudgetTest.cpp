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
// turned picture, written as one sequential scan), a turn through the
// pixels before each 16 turned rows it hands to the encoder: the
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
    auto turnBy = [](int angle) {
        return [angle](const Bytes& b) {
            Bytes out;
            const bool turned = QorImage::RotateJpeg(b, angle, out);
            EXPECT_EQ(turned, !out.empty());
            return turned;
        };
    };
    const auto turn = turnBy(90);
    const Call calls[] = {
        {"thumbnail, baseline", baseline, 48, thumbnail},
        {"thumbnail, progressive", progressive, 10 * 48, thumbnail},
        {"decode at 1/8, progressive", progressive, 10 * 48, decode(100)},
        {"whole decode, baseline", baseline, 48, decode(1024)},
        {"lossless turn, baseline", baseline, 48 + 64, turn},
        {"lossless turn, progressive", progressive, 10 * 48 + 64, turn},
        {"turn through the pixels, progressive", unaligned, 10 * 47 + (1000 + 15) / 16, turn},
        {"turn through the pixels by 180 degrees", unaligned, 10 * 47 + (750 + 15) / 16, turnBy(180)},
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

namespace {

// The picture with bytes that are no marker (and hold no 0xFF) between its
// JFIF segment and the next, which the decoder passes over with a warning.
Bytes WithStrayBytes(const Bytes& jpeg, size_t bytes)
{
    const size_t at = 20;  // after the JFIF segment
    Bytes b(jpeg.begin(), jpeg.begin() + static_cast<long>(at));
    b.insert(b.end(), bytes, 0x5A);
    b.insert(b.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
    return b;
}

}  // namespace

// The budget is asked wherever the call's work lies, not only in the rows
// of MCUs: the walk of the markers and the decoder's reading of the data
// each ask it before every megabyte they pass. A thumbnail and a turn of a
// picture with 32 MB of stray bytes between two header segments (which no
// row of MCUs sees) ask it at least 64 times more than of the picture
// alone, and stop there when it is used up.
TEST_F(JpegBudgetTest, TheBudgetIsAskedBeforeEveryMegabyteReadOutsideTheRows)
{
    const Bytes plain = PhotoJpeg({1024, 768, 90, Photo::Sampling::S420, false});
    const Bytes stray = WithStrayBytes(plain, size_t(32) << 20);
    const std::wstring src = dir_ + L"\\page.jpg", thumb = dir_ + L"\\thumb.jpg";
    const struct {
        const char* what;
        std::function<bool(const Bytes&)> call;
    } calls[] = {
        {"thumbnail",
         [&](const Bytes& b) {
             DeleteFileW(thumb.c_str());
             return WriteBytes(src, b) && QorImage::MakeThumbnail(src.c_str(), thumb.c_str(), 200, 200);
         }},
        {"turn",
         [](const Bytes& b) {
             Bytes out;
             return QorImage::RotateJpeg(b, 90, out);
         }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        qortest::JpegBudgetInChecks budget(0);
        const uint64_t alone = FewestChecks(budget, [&] { return c.call(plain); });
        const uint64_t withStray = FewestChecks(budget, [&] { return c.call(stray); });
        ASSERT_GT(alone, 0u);
        EXPECT_GE(withStray, alone + 64);
    }
}

namespace {

// The picture with segments after its JFIF segment: count of them, each
// the marker (a comment, an APPn) with body bytes of its own; or markers
// without a segment (restart markers, which the decoder passes over
// between header segments).
Bytes WithSegments(const Bytes& jpeg, size_t count, unsigned char marker, size_t body)
{
    const size_t at = 20;  // after the JFIF segment
    Bytes b(jpeg.begin(), jpeg.begin() + static_cast<long>(at));
    b.reserve(jpeg.size() + count * (body + 4));
    for (size_t i = 0; i < count; ++i) {
        if (marker >= 0xD0 && marker <= 0xD7) {
            b.insert(b.end(), {0xFF, static_cast<unsigned char>(0xD0 + i % 8)});
            continue;
        }
        b.insert(b.end(), {0xFF, marker, static_cast<unsigned char>((body + 2) >> 8),
                           static_cast<unsigned char>((body + 2) & 0xFF)});
        b.insert(b.end(), body, 'x');
    }
    b.insert(b.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
    return b;
}

}  // namespace

// Markers by the thousand: past the most a picture is read with, the
// decoder is not given them at all; past the most segments or bytes a turn
// copies, the turn is refused and the thumbnail made; within those, the
// turn keeps every segment. Each call ends, made or refused, within a tenth
// of the budget: the segments a turn keeps are saved in time that grows
// with their number no faster than the bound allows.
TEST_F(JpegBudgetTest, FloodsOfMarkersAreRefusedOrTurnedInAPartOfTheBudget)
{
    const Bytes picture = MakeJpeg(512, 384);
    const struct {
        const char* what;
        Bytes data;
        bool thumbnail, turn;
    } cases[] = {
        {"100,000 empty comments", WithSegments(picture, 100000, 0xFE, 0), false, false},
        {"100,000 restart markers between header segments", WithSegments(picture, 100000, 0xD0, 0), false, false},
        {"5,000 empty comments", WithSegments(picture, 5000, 0xFE, 0), true, false},
        {"4,000 empty comments", WithSegments(picture, 4000, 0xFE, 0), true, true},
        {"520 APP1 segments of 64 KB", WithSegments(picture, 520, 0xE1, 65533), true, false},
        {"480 APP1 segments of 64 KB", WithSegments(picture, 480, 0xE1, 65533), true, true},
    };
    QorImage::JpegBudget::Scope measured;  // the machine measured before the budget is cut
    const uint64_t whole = QorImage::JpegBudget::Budget();
    QorImage::JpegBudget::s_nBudget = whole / 10;
    const std::wstring src = dir_ + L"\\flood.jpg", thumb = dir_ + L"\\flood_thumb.jpg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(thumb.c_str());
        ASSERT_TRUE(WriteBytes(src, c.data));
        EXPECT_EQ(c.thumbnail, QorImage::MakeThumbnail(src.c_str(), thumb.c_str(), 160, 160));
        EXPECT_NE(QorImage::JpegFailure::OverBudget, QorImage::LastJpegFailure());
        Bytes out;
        EXPECT_EQ(c.turn, QorImage::RotateJpeg(c.data, 90, out));
        EXPECT_NE(QorImage::JpegFailure::OverBudget, QorImage::LastJpegFailure());
        QorImage::JpegFrame before, after;
        if (c.turn && QorImage::ReadJpegFrame(c.data.data(), c.data.size(), &before) &&
            QorImage::ReadJpegFrame(out.data(), out.size(), &after)) {
            EXPECT_EQ(before.keptSegments, after.keptSegments);
            EXPECT_EQ(384, after.width);
        }
    }
    QorImage::JpegBudget::s_nBudget = whole;
}
