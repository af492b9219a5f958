// Thumbnails, lossless rotation and the maker test of JPEG files.
#include <gtest/gtest.h>

#include <windows.h>
#include <cstring>
#include <turbojpeg.h>

#include "ChildProcessCheck.h"
#include "DocFixtures.h"
#include "JpegProbes.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegCheck.h"
#include "docfile/JpegDecode.h"
#include "docfile/JpegFrame.h"
#include "docfile/JpegRotate.h"

using namespace doctest;

namespace {

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = ScratchDir(L"image"); }
    void TearDown() override { RemoveTree(dir_); }
    std::wstring Path(const wchar_t* name) const { return dir_ + L"\\" + name; }
    std::wstring dir_;
    QorImage::GdiplusSession gdiplus_;
};

bool Contains(const Bytes& data, const char* text)
{
    size_t n = strlen(text);
    for (size_t i = 0; i + n <= data.size(); ++i) {
        if (memcmp(data.data() + i, text, n) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST_F(ImageTest, ThumbnailSizeFollowsTheSmallerRatio)
{
    struct Case { int w, h, boxW, boxH, tw, th; } cases[] = {
        {2480, 3508, 160, 160, 113, 160},
        {2480, 3508, 200, 100, 70, 100},
        {100, 50, 160, 160, 160, 80},     // enlarged
        {3508, 2480, 160, 160, 160, 113}, // landscape
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH);
        std::wstring src = Path(L"src.jpg"), dst = Path(L"thumb.jpg");
        ASSERT_TRUE(WriteBytes(src, MakeJpeg(c.w, c.h)));
        ASSERT_TRUE(QorImage::MakeThumbnail(src.c_str(), dst.c_str(), c.boxW, c.boxH));
        int w = 0, h = 0;
        ASSERT_TRUE(JpegSize(dst, &w, &h));
        EXPECT_EQ(c.tw, w);
        EXPECT_EQ(c.th, h);
    }
}

TEST_F(ImageTest, ThumbnailOfOtherFormatsAndFailures)
{
    // A PNG source goes through GDI+ decoding, a .png target through its encoder.
    std::wstring src = Path(L"src.jpg");
    ASSERT_TRUE(WriteBytes(src, MakeJpeg(300, 200, true)));
    std::wstring png = Path(L"mid.png");
    ASSERT_TRUE(QorImage::MakeThumbnail(src.c_str(), png.c_str(), 150, 150));
    Bytes pngBytes = ReadBytes(png);
    ASSERT_GT(pngBytes.size(), 8u);
    EXPECT_EQ(0x89, pngBytes[0]);
    std::wstring fromPng = Path(L"fromPng.jpg");
    ASSERT_TRUE(QorImage::MakeThumbnail(png.c_str(), fromPng.c_str(), 60, 60));
    int w = 0, h = 0;
    ASSERT_TRUE(JpegSize(fromPng, &w, &h));
    EXPECT_EQ(60, w);
    EXPECT_EQ(40, h);

    std::wstring junk = Path(L"junk.jpg");
    ASSERT_TRUE(WriteBytes(junk, Bytes(2000, 0x55)));
    EXPECT_FALSE(QorImage::MakeThumbnail(junk.c_str(), Path(L"t1.jpg").c_str(), 100, 100));
    EXPECT_FALSE(QorImage::MakeThumbnail(Path(L"missing.jpg").c_str(), Path(L"t2.jpg").c_str(), 100, 100));
    EXPECT_FALSE(Exists(Path(L"t1.jpg")));
}

TEST_F(ImageTest, LosslessRotationKeepsPixelsAndMarkers)
{
    // 64 x 48 at 4:2:0 is a whole number of 16 x 16 MCUs.
    Bytes src = MakeJpeg(64, 48, false, true);
    int sw = 0, sh = 0;
    Bytes srcRgb;
    ASSERT_TRUE(DecodeRgb(src, &sw, &sh, &srcRgb));
    for (int angle : {90, 180, 270}) {
        SCOPED_TRACE(angle);
        Bytes out;
        ASSERT_TRUE(QorImage::RotateJpeg(src, angle, out));
        int w = 0, h = 0;
        Bytes rgb;
        ASSERT_TRUE(DecodeRgb(out, &w, &h, &rgb));
        EXPECT_EQ(angle == 180 ? 64 : 48, w);
        EXPECT_EQ(angle == 180 ? 48 : 64, h);
        EXPECT_TRUE(Contains(out, "Qor Veltrano"));
        // Source pixel (x, y) lands where a clockwise turn puts it; lossless
        // turns of the DCT blocks decode to (nearly) the same values.
        long long diff = 0;
        for (int y = 0; y < sh; ++y) {
            for (int x = 0; x < sw; ++x) {
                int nx = angle == 90 ? sh - 1 - y : angle == 180 ? sw - 1 - x : y;
                int ny = angle == 90 ? x : angle == 180 ? sh - 1 - y : sw - 1 - x;
                for (int c = 0; c < 3; ++c) {
                    diff += abs(srcRgb[(static_cast<size_t>(y) * sw + x) * 3 + c] -
                                rgb[(static_cast<size_t>(ny) * w + nx) * 3 + c]);
                }
            }
        }
        EXPECT_LT(static_cast<double>(diff) / (sw * sh * 3), 2.0);
    }
}

TEST_F(ImageTest, RotationOfPartialMcuSizesReencodesWithMarkers)
{
    Bytes src = MakeJpeg(61, 35, false, true);
    Bytes out;
    ASSERT_TRUE(QorImage::RotateJpeg(src, 90, out));
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeRgb(out, &w, &h, nullptr));
    EXPECT_EQ(35, w);
    EXPECT_EQ(61, h);
    EXPECT_TRUE(Contains(out, "Qor Veltrano"));
    EXPECT_TRUE(Contains(out, "JFIF"));
    Bytes junk(500, 0x11);
    EXPECT_FALSE(QorImage::RotateJpeg(junk, 90, out));
    EXPECT_FALSE(QorImage::RotateJpeg(src, 45, out));
}

// A damaged or crafted JPEG whose frame header claims a picture far larger
// than any scanned page is refused instead of being turned through
// gigabytes of coefficients or pixels (or failing to allocate them).
TEST_F(ImageTest, RotationRefusesAFrameHeaderClaimingAHugePicture)
{
    // Just over 1 GiB of colour pixels: once a whole number of MCUs (turned
    // without decoding), once not (decoded, turned and encoded again).
    struct Case { int w, h; } cases[] = {{20000, 18000}, {20001, 18001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Bytes src = MakeJpeg(64, 48, false, true);
        size_t sof = 0;
        for (size_t i = 2; i + 9 < src.size(); ++i) {
            if (src[i] == 0xFF && src[i + 1] == 0xC0) {
                sof = i;
                break;
            }
        }
        ASSERT_NE(0u, sof);
        src[sof + 5] = static_cast<unsigned char>(c.h >> 8);
        src[sof + 6] = static_cast<unsigned char>(c.h & 0xFF);
        src[sof + 7] = static_cast<unsigned char>(c.w >> 8);
        src[sof + 8] = static_cast<unsigned char>(c.w & 0xFF);
        Bytes out;
        EXPECT_FALSE(QorImage::RotateJpeg(src, 90, out));
        EXPECT_TRUE(out.empty());
    }
}

// A turn that TurboJPEG warns about and then fails hands back a whole turned
// picture or nothing, never what the encoder held when it stopped. Here a
// quantization table redefined after the scan, which the decoder takes and
// the encoder refuses once its output buffer is there: with a header it
// warns about first (JFIF 2.01), the failure was once taken for a warning
// and the 4,096 bytes of that buffer for the turned picture.
TEST_F(ImageTest, ATurnThatWarnsAndThenFailsHandsBackAWholePicture)
{
    // 64 x 48 at 4:2:0 is a whole number of MCUs: turned without decoding.
    const Bytes redefined = WithTableRedefinedAfterTheScan(MakeJpeg(64, 48, false, true), false);
    const Bytes warned = WithTableRedefinedAfterTheScan(MakeJpeg(64, 48, false, true), true);
    struct Case { const char* what; const Bytes& data; } cases[] = {
        {"a table redefined after the scan", redefined},
        {"JFIF 2.01 and a table redefined after the scan", warned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        ASSERT_TRUE(QorImage::RotateJpeg(c.data, 90, out));
        EXPECT_TRUE(TurnedDecodesAs(out, 48, 64));
        EXPECT_TRUE(Contains(out, "Qor Veltrano"));
    }
}

// The bytes of the data count in the memory bound with the coefficients and
// the pixels of its decode. A progressive frame whose coefficients, pixels
// at 1/8 and data come to just under the bound: its header is read and its
// decode goes ahead; 1 MB of comment segments more and the decode is
// refused; 20 MB more and so is its header.
TEST(JpegBoundTest, TheBytesOfTheDataCountWithItsCoefficientsAndPixels)
{
    struct Case { size_t comments; bool header, decode; } cases[] = {
        {0, true, true}, {1u << 20, true, false}, {20u << 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comments);
        const Bytes data = WithComments(JpegWriter().Jfif().Tables().Frame(0xC2, 10448, 24888, {{1, 1}})
                                            .Scan({1}, 0, 0, 0, 0, JpegWriter::BitPerBlock(10448, 24888)).End(),
                                        c.comments);
        QorImage::JpegInfo info;
        EXPECT_EQ(c.header, QorImage::ReadJpegInfo(data.data(), data.size(), &info));
        // The decode at 1/8 goes ahead when it asks for its pixels; none are given.
        bool asked = false;
        QorImage::DecodeJpeg(data.data(), data.size(), 200, 200, QorImage::JpegPixels::Bgrx, true, [&](int w, int h) {
            asked = w == 1306 && h == 3111;
            return QorImage::JpegTarget{};
        });
        EXPECT_EQ(c.decode, asked);
    }
}

// A picture file larger than what one decode may hold is not read at all: a
// small picture whose file runs on, in zeros, past that bound gets no
// thumbnail, in a child process whose memory stays far below the bound.
TEST_F(ImageTest, AFileLargerThanADecodeMayHoldIsNotRead)
{
    const std::wstring src = Path(L"long.jpg"), thumb = Path(L"long_thumb.jpg");
    ASSERT_TRUE(WriteBytesSized(src, MakeJpeg(640, 880, false, true), QorImage::kMaxJpegBytes + 1));
    QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, !QorImage::MakeThumbnail(src.c_str(), thumb.c_str(), 200, 200) &&
                                               !Exists(thumb) && qortest::PeakMegabytes() < 128);
}

// Pictures other than JPEG go to GDI+ only when the size their header
// claims is within what a picture may have, at the four bytes a pixel that
// GDI+ draws through: a white bilevel page of 40,000 x 40,000 (a file of
// 5 KB) ended the process with an access violation; it is refused, in a
// child process whose memory stays low. Bilevel pages up to the largest a
// scanner makes (5,224 x 21,154 at 600 dpi) get their thumbnails.
TEST_F(ImageTest, OtherPicturesClaimingMoreThanAPictureMayHaveAreRefused)
{
    struct Case { unsigned w, h; bool made; size_t peakBound; } cases[] = {
        {2480, 3508, true, 256}, {5224, 21154, true, 1024}, {40000, 40000, false, 128}, {20, 50000, false, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const std::wstring src = Path(L"page.tiff"), thumb = Path(L"page_thumb.jpg");
        ASSERT_TRUE(WriteBytes(src, WhiteFaxPage(c.w, c.h)));
        QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, QorImage::MakeThumbnail(src.c_str(), thumb.c_str(), 200, 200) == c.made &&
                                                   qortest::PeakMegabytes() < c.peakBound);
        DeleteFileW(thumb.c_str());
    }
}

TEST(JpegMakerTest, MakerTextMustComeBeforeTheStartOfScan)
{
    auto window = [](const Bytes& lead) {
        Bytes b(QorImage::kMakerWindow, 0x20);
        std::memcpy(b.data(), lead.data(), lead.size());
        return b;
    };
    const Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x40, 'E', 'x', 'i', 'f', 0};
    const Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
    const char* text = "Qor Veltrano";
    struct Case { const char* name; Bytes head; size_t at; int form; bool sosBefore; int expect; } cases[] = {
        {"exif narrow", exif, 40, 1, false, 1},
        {"exif utf16", exif, 40, 2, false, 1},
        {"jfif narrow", jfif, 300, 1, false, 1},
        {"after start of scan", jfif, 300, 1, true, 0},
        {"no text", jfif, 0, 0, false, 0},
        {"text cut by the window", jfif, QorImage::kMakerWindow - 6, 1, false, 0},
        {"utf16 cut by the window", exif, QorImage::kMakerWindow - 20, 2, false, 0},
        {"not a jpeg", {0x89, 'P', 'N', 'G', 0, 0, 'J', 'F', 'I', 'F', 0}, 40, 1, false, 0},
        {"app2 first", {0xFF, 0xD8, 0xFF, 0xE2, 0, 0x10, 'E', 'x', 'i', 'f', 0}, 40, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = window(c.head);
        if (c.sosBefore) {
            b[c.at - 10] = 0xFF;
            b[c.at - 9] = 0xDA;
        }
        size_t n = strlen(text);
        for (size_t i = 0; i < n && c.form != 0; ++i) {
            size_t pos = c.form == 1 ? c.at + i : c.at + 2 * i;
            if (pos < b.size()) {
                b[pos] = static_cast<unsigned char>(text[i]);
            }
            if (c.form == 2 && pos + 1 < b.size()) {
                b[pos + 1] = 0;
            }
        }
        EXPECT_EQ(c.expect, QorImage::CheckMakerText(b.data()));
    }
}

// The claimed size of a picture against what a scanned page can be: the
// largest page at twice the highest resolution (10,448 x 42,307 either way
// round), for a Huffman-coded frame one bit per 8 x 8 block at least, and
// scans within their number and their work.
TEST(JpegFrameTest, ClaimsBeyondAnyPageOrBeyondTheDataAreRefused)
{
    const uint64_t kWork = QorImage::kMaxScanWork;
    struct Case {
        const char* what;
        int w, h;
        size_t dataSize;
        bool arithmetic;
        int scans;
        uint64_t scanWork;
        bool expect;
    } cases[] = {
        {"the bound", 10448, 42307, 10u << 20, false, 1, 1000, true},
        {"the bound turned", 42307, 10448, 10u << 20, false, 1, 1000, true},
        {"one wider", 10449, 42307, 10u << 20, false, 1, 1000, false},
        {"one longer", 10448, 42308, 10u << 20, false, 1, 1000, false},
        {"32767 x 65000", 32767, 65000, 10u << 20, false, 1, 1000, false},
        {"65000 x 4096", 65000, 4096, 10u << 20, false, 1, 1000, false},
        // 2,480 x 3,512 pixels are 310 x 439 blocks: 17,011 bytes at least.
        {"A4 in just enough data", 2480, 3512, 17011, false, 1, 1000, true},
        {"A4 in a byte less", 2480, 3512, 17010, false, 1, 1000, false},
        {"arithmetic coding may spend less", 2480, 3512, 2000, true, 1, 1000, true},
        {"no height", 2480, 0, 10u << 20, false, 1, 1000, false},
        {"the most scans", 640, 480, 1u << 20, false, QorImage::kMaxScans, 1000, true},
        {"a scan more", 640, 480, 1u << 20, false, QorImage::kMaxScans + 1, 1000, false},
        {"the most work", 640, 480, 1u << 20, false, 10, kWork, true},
        {"a unit more", 640, 480, 1u << 20, false, 10, kWork + 1, false},
        {"a unit more, arithmetic", 640, 480, 1u << 20, true, 10, kWork + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QorImage::JpegFrame f;
        f.width = c.w;
        f.height = c.h;
        f.arithmetic = c.arithmetic;
        f.scans = c.scans;
        f.scanWork = c.scanWork;
        EXPECT_EQ(c.expect, QorImage::JpegFrameIsPlausible(f, c.dataSize));
    }
}

namespace {

// The bytes of every scan's data: from the end of its header up to the next
// marker other than a restart marker.
size_t ScanBytes(const Bytes& jpeg)
{
    size_t pos = 2, bytes = 0;
    while (pos + 4 <= jpeg.size() && jpeg[pos + 1] != 0xD9) {
        const bool scan = jpeg[pos + 1] == 0xDA;
        pos += 2 + ((jpeg[pos + 2] << 8) | jpeg[pos + 3]);
        const size_t from = pos;
        while (scan && pos + 1 < jpeg.size() &&
               !(jpeg[pos] == 0xFF && jpeg[pos + 1] != 0 && (jpeg[pos + 1] < 0xD0 || jpeg[pos + 1] > 0xD7))) {
            ++pos;
        }
        bytes += pos - from;
    }
    return bytes;
}

}  // namespace

// The walk of the markers finds what the decoder finds: the frame, every
// scan with its work, the coefficients the decoder would keep; it passes
// over bytes between segments as the decoder does, and refuses what the
// decoder refuses.
TEST(JpegFrameTest, TheWalkFindsTheFrameAndEveryScanAsTheDecoderDoes)
{
    QorImage::JpegFrame f;
    // 64 x 48 at 4:2:0: 4 x 3 MCUs of six blocks, in one interleaved scan,
    // two units a block and four a byte of its data.
    const Bytes small = MakeJpeg(64, 48);
    ASSERT_TRUE(QorImage::ReadJpegFrame(small.data(), small.size(), &f));
    EXPECT_EQ(64, f.width);
    EXPECT_EQ(48, f.height);
    EXPECT_EQ(3, f.components);
    EXPECT_FALSE(f.arithmetic);
    EXPECT_FALSE(f.progressive);
    EXPECT_EQ(1, f.scans);
    EXPECT_FALSE(f.splitScans);
    EXPECT_EQ(72u * 2 + 4 * ScanBytes(small), f.scanWork);
    EXPECT_EQ(72u * 128, f.coefficientBytes);
    EXPECT_EQ(1000u, QorImage::JpegDecodeBytes(f, 1000));  // one baseline scan keeps nothing
    EXPECT_EQ(2u * 72 * 128, QorImage::JpegTurnBytes(f));

    const Bytes longer = WithClaimedSize(MakeJpeg(64, 48, false, true), 1000, 3000);
    ASSERT_TRUE(QorImage::ReadJpegFrame(longer.data(), longer.size(), &f));
    EXPECT_EQ(1000, f.width);
    EXPECT_EQ(3000, f.height);

    // 4096 x 4096 grey: 262,144 blocks in each of 3,001 scans, kept; the
    // first scan's data, a bit a block, seven units a byte in a progressive
    // frame.
    const Bytes scans = ProbesBeyondTheBounds()[0].make();
    ASSERT_TRUE(QorImage::ReadJpegFrame(scans.data(), scans.size(), &f));
    EXPECT_TRUE(f.progressive);
    EXPECT_EQ(3001, f.scans);
    EXPECT_EQ(3001u * 262144 * 2 + 7 * 32768, f.scanWork);
    EXPECT_EQ(262144u * 128 + 1000, QorImage::JpegDecodeBytes(f, 1000));
    EXPECT_FALSE(QorImage::JpegFrameIsPlausible(f, scans.size()));

    // A component in a scan of its own: the decoder keeps the coefficients.
    const Bytes split = JpegWriter().Tables().Frame(0xC0, 64, 64, {{1, 1}, {1, 1}})
                            .Scan({1}, 0, 63, 0, 0, 8).Scan({2}, 0, 63, 0, 0, 8).End();
    ASSERT_TRUE(QorImage::ReadJpegFrame(split.data(), split.size(), &f));
    EXPECT_EQ(2, f.scans);
    EXPECT_TRUE(f.splitScans);
    EXPECT_EQ(128u * 128, QorImage::JpegDecodeBytes(f, 0));

    // A frame may have up to ten components; a scan may name any of them.
    const Bytes five = JpegWriter().Tables().Frame(0xC0, 64, 64, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}})
                           .Scan({1, 2, 3, 4}, 0, 63, 0, 0, 8).Scan({5}, 0, 63, 0, 0, 8).End();
    ASSERT_TRUE(QorImage::ReadJpegFrame(five.data(), five.size(), &f));
    EXPECT_EQ(5, f.components);
    EXPECT_EQ(2, f.scans);

    // Passed over as the decoder passes over them: stray bytes, a JFIF
    // segment whose length says 2, a segment cut by the end after a scan.
    for (const JpegProbe& p : ProbesTheDecoderReads()) {
        SCOPED_TRACE(p.name);
        const Bytes b = p.make();
        EXPECT_TRUE(QorImage::ReadJpegFrame(b.data(), b.size(), &f));
    }
    Bytes cutAfterTheScan = small;
    cutAfterTheScan.resize(cutAfterTheScan.size() - 2);
    cutAfterTheScan.insert(cutAfterTheScan.end(), {0xFF, 0xFE, 0xFF, 0xFF, 'n', 'o'});
    EXPECT_TRUE(QorImage::ReadJpegFrame(cutAfterTheScan.data(), cutAfterTheScan.size(), &f));

    // Refused, as the decoder refuses them.
    auto withBeforeTheScan = [&](const Bytes& what) {
        Bytes b = small;
        size_t sos = 2;
        while (!(b[sos] == 0xFF && b[sos + 1] == 0xDA)) {
            sos += 2 + ((b[sos + 2] << 8) | b[sos + 3]);
        }
        b.insert(b.begin() + static_cast<long>(sos), what.begin(), what.end());
        return b;
    };
    Bytes cut = small;
    cut.resize(20);
    struct Refused { const char* what; Bytes data; } refused[] = {
        {"APP0 past the end", WithSegmentPastTheEnd(small, Overrun::App0)},
        {"comment past the end", WithSegmentPastTheEnd(small, Overrun::Comment)},
        {"cut before the frame", cut},
        {"a second start of image", withBeforeTheScan({0xFF, 0xD8})},
        {"a reserved marker", withBeforeTheScan({0xFF, 0xF1, 0x00, 0x02})},
        {"a second frame", withBeforeTheScan({0xFF, 0xC0, 0x00, 0x0B, 8, 0, 8, 0, 8, 1, 1, 0x11, 0})},
        {"a lossless frame", JpegWriter().Tables().Frame(0xC3, 64, 64, {{1, 1}}).Scan({1}, 1, 0, 0, 0, 8).End()},
        {"sampling factor 5", JpegWriter().Tables().Frame(0xC0, 64, 64, {{5, 1}}).Scan({1}, 0, 63, 0, 0, 8).End()},
        {"a scan of a component the frame lacks",
         JpegWriter().Tables().Frame(0xC0, 64, 64, {{1, 1}}).Scan({2}, 0, 63, 0, 0, 8).End()},
        {"no frame before the scan", JpegWriter().Tables().Scan({1}, 0, 63, 0, 0, 8).End()},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(QorImage::ReadJpegFrame(r.data.data(), r.data.size(), &f));
    }
}

// The work of a scan is what its data may make the decoder do. Huffman-coded
// data costs by its blocks (two units each, 24 in a refinement of AC
// coefficients, which visits each of them) and its bytes (four units each
// in a sequential frame, seven in a progressive one). Arithmetic-coded data
// costs, whatever its size, the most decisions the decoder can take on each
// block, a unit each, besides eight units a block and 16 a byte: once the
// data ends the decoder goes on with zeros, and a block of large, alike
// coefficients takes some 1,500 decisions for 8 bytes. So a frame costs as
// much without data as with dense data but for its bytes, and scans
// repeated cost again.
TEST(JpegFrameTest, EachScanCostsWhatItsDataMayMakeTheDecoderDo)
{
    auto workOf = [](const Bytes& jpeg) {
        QorImage::JpegFrame f;
        return QorImage::ReadJpegFrame(jpeg.data(), jpeg.size(), &f) ? f.scanWork : 0;
    };
    CoefficientPicture grey;
    grey.width = 64;
    grey.height = 64;
    grey.ac = 16384;
    grey.dc = 4096;
    CoefficientPicture colour = grey;
    colour.colour = true;
    colour.progressive = true;
    CoefficientPicture repeated = grey;
    repeated.scans = {{{0}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}};
    repeated.repeatScan = 1;
    repeated.repeats = 2;
    CoefficientPicture huffman = grey;
    huffman.arithmetic = false;
    huffman.ac = 1;
    huffman.dc = 1;
    huffman.mixedSigns = true;
    CoefficientPicture huffmanRepeated = huffman;
    huffmanRepeated.scans = repeated.scans;
    huffmanRepeated.repeatScan = 1;
    huffmanRepeated.repeats = 2;
    // Arithmetic coded, a block: a sequential scan 8 + 32 decisions for the
    // DC coefficient and 33 for each of the 63 others (the largest
    // magnitude: zero, end of block, sign, 16 for the magnitude, 14 for its
    // bits); a DC first scan 8 + 32, an AC first scan of n coefficients
    // 8 + 33 n, a DC refinement 8 + 1, an AC refinement of n coefficients
    // 24 + 3 n. The library's progression: luminance 40 + 173 + 1,922 + 213
    // + 9 + 213, colour 40 + 2,087 + 9 + 213.
    const uint64_t kSequential = 2119, kLuminance = 2570, kColour = 2349;
    const Bytes noData[] = {
        JpegWriter().Tables(false).Frame(0xC9, 64, 64, {{1, 1}}).Scan({1}, 0, 63, 0, 0).End(),
        JpegWriter().Tables(false).Frame(0xCA, 64, 64, {{2, 2}, {1, 1}, {1, 1}})
            .Scan({1, 2, 3}, 0, 0, 0, 1).Scan({1}, 1, 5, 0, 2).Scan({3}, 1, 63, 0, 1).Scan({2}, 1, 63, 0, 1)
            .Scan({1}, 6, 63, 0, 2).Scan({1}, 1, 63, 2, 1).Scan({1, 2, 3}, 0, 0, 1, 0).Scan({3}, 1, 63, 1, 0)
            .Scan({2}, 1, 63, 1, 0).Scan({1}, 1, 63, 1, 0).End(),
    };
    struct Case {
        const char* what;
        Bytes data;
        uint64_t blocks;     // the work of the blocks
        uint64_t perByte;    // and of each byte of the scans' data
    } cases[] = {
        {"arithmetic sequential, dense", CoefficientJpeg(grey), 64 * kSequential, 16},
        {"arithmetic sequential, no data", noData[0], 64 * kSequential, 16},
        {"arithmetic progressive colour 4:2:0, dense", CoefficientJpeg(colour), 64 * kLuminance + 32 * kColour, 16},
        {"arithmetic progressive colour 4:2:0, no data", noData[1], 64 * kLuminance + 32 * kColour, 16},
        {"arithmetic, a first scan three times", CoefficientJpeg(repeated), 64u * (40 + 3 * (8 + 63 * 33)), 16},
        {"Huffman sequential", CoefficientJpeg(huffman), 64u * 2, 4},
        {"Huffman, a first scan three times", CoefficientJpeg(huffmanRepeated), 64u * 2 * 4, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.data.empty());
        EXPECT_EQ(c.blocks + c.perByte * ScanBytes(c.data), workOf(c.data));
    }
}

// Dense files, arithmetic and Huffman coded, sequential and progressive,
// grey and colour, with scans repeated and with data for their first rows
// only: those beyond the work taken are refused before any decoding; those
// at it are taken, and a row of blocks or a scan more is refused.
TEST(JpegFrameTest, DenseFilesBeyondTheWorkAreRefusedAndThoseWithinItTaken)
{
    auto taken = [](const Bytes& jpeg) {
        QorImage::JpegFrame f;
        return QorImage::ReadJpegFrame(jpeg.data(), jpeg.size(), &f) && QorImage::JpegFrameIsPlausible(f, jpeg.size());
    };
    for (const JpegProbe& p : ProbesBeyondTheBounds()) {
        if (p.page) {  // the files whose data makes their cost
            SCOPED_TRACE(p.name);
            EXPECT_FALSE(taken(p.make()));
        }
    }
    for (const JpegProbe& p : ProbesAtTheBounds()) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(taken(p.make()));
    }
    CoefficientPicture grey;
    grey.width = 2048;
    grey.height = 1856 + 8;
    grey.ac = 512;
    grey.dc = 256;
    CoefficientPicture colour = grey;
    colour.width = 1536;
    colour.height = 1408 + 16;
    colour.colour = true;
    colour.progressive = true;
    CoefficientPicture huffman = grey;
    huffman.height = 2048;
    huffman.arithmetic = false;
    huffman.ac = 1;
    huffman.dc = 1;
    huffman.mixedSigns = true;
    huffman.scans = {{{0}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}};
    huffman.repeatScan = 1;
    huffman.repeats = 18;
    const size_t bit = JpegWriter::BitPerBlock(4096, 4096);
    const struct {
        const char* what;
        Bytes data;
    } more[] = {
        {"dense arithmetic 2,048 x 1,864 grey", CoefficientJpeg(grey)},
        {"dense arithmetic progressive 1,536 x 1,424 colour", CoefficientJpeg(colour)},
        {"progressive 2,048 x 2,048 grey, its dense AC first scan 19 times", CoefficientJpeg(huffman)},
        {"progressive 4096 x 4096, 255 empty scans",
         JpegWriter().Jfif().Tables().Frame(0xC2, 4096, 4096, {{1, 1}})
             .Scan({1}, 0, 0, 0, 0, bit).Scans(255, {1}, 1, 63, 0, 0).End()},
        {"progressive 4096 x 4096, 21 AC refinements of a bit per block",
         JpegWriter().Jfif().Tables().Frame(0xC2, 4096, 4096, {{1, 1}})
             .Scan({1}, 0, 0, 0, 0, bit).Scan({1}, 1, 63, 0, 1, bit).Scans(21, {1}, 1, 63, 1, 0, bit).End()},
    };
    for (const auto& m : more) {
        SCOPED_TRACE(m.what);
        ASSERT_FALSE(m.data.empty());
        EXPECT_FALSE(taken(m.data));
    }
}

namespace {

// The thumbnail and the turn of a probe file, in this process; says on
// stderr what each did and the memory it took.
bool ThumbnailAndTurn(const std::wstring& dir, const JpegProbe& probe, bool thumbnail, bool turn, size_t peakBound)
{
    const Bytes data = probe.make();
    const std::wstring src = dir + L"\\probe.jpg", thumb = dir + L"\\probe_thumb.jpg";
    if (!WriteBytes(src, data)) {
        return false;
    }
    const bool made = QorImage::MakeThumbnail(src.c_str(), thumb.c_str(), 200, 200);
    Bytes out;
    const bool turned = QorImage::RotateJpeg(data, 90, out);
    QorImage::JpegFrame f;
    int tw = 0, th = 0;
    const bool turnedRight = !turned || (QorImage::ReadJpegFrame(data.data(), data.size(), &f) &&
                                         JpegSizeOf(out, &tw, &th) && tw == f.height && th == f.width);
    const size_t peak = qortest::PeakMegabytes();
    std::fprintf(stderr, "%s: thumbnail %s, turn %s, peak %zu MB\n", probe.name, made ? "made" : "refused",
                 turned ? (turnedRight ? "made" : "made at a wrong size") : "refused", peak);
    return made == thumbnail && Exists(thumb) == thumbnail && turned == turn && turnedRight && peak < peakBound;
}

}  // namespace

// Files that no page comes near: thousands of empty scans, frames far larger
// than their data, coefficients of gigabytes. Each thumbnail and each turn
// is refused (or, for a picture that decodes line by line, the thumbnail
// made and the turn refused) in a child process whose memory stays far below
// the gigabytes that decoding them took, and which must end within the
// limit.
TEST_F(ImageTest, FilesBeyondTheBoundsAreRefusedInLittleMemory)
{
    for (const JpegProbe& p : ProbesBeyondTheBounds()) {
        SCOPED_TRACE(p.name);
        QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, ThumbnailAndTurn(dir_, p, false, false, 128));
    }
    for (const JpegProbe& p : ProbesBeyondAnyTurn()) {
        SCOPED_TRACE(p.name);
        QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, ThumbnailAndTurn(dir_, p, true, false, 128));
    }
}

// Pictures that the decoder reads, some with a warning only (an unusual
// header, bytes between segments, sampling TurboJPEG has no name for, a
// page cut short), and a progressive page: each gets its thumbnail and its
// turn, as before the decoding went through libjpeg-turbo.
TEST_F(ImageTest, PicturesTheDecoderReadsAreThumbnailedAndTurned)
{
    for (const JpegProbe& p : ProbesTheDecoderReads()) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(ThumbnailAndTurn(dir_, p, true, true, size_t(-1)));
    }
}

// Files whose scans come to the most decoding work taken, the largest page a
// scanner makes, baseline as scanned and progressive as another program may
// save it: each gets its thumbnail and its turn within the memory bound.
TEST_F(ImageTest, FilesAtTheBoundsAndTheLargestScannedPageAreThumbnailedAndTurned)
{
    std::vector<JpegProbe> probes = ProbesAtTheBounds();
    probes.insert(probes.end(), LargestScannedPages().begin(), LargestScannedPages().end());
    for (const JpegProbe& p : probes) {
        SCOPED_TRACE(p.name);
        QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, ThumbnailAndTurn(dir_, p, true, true, QorImage::kMaxJpegBytes >> 20));
    }
    const std::wstring src = Path(L"largest.jpg"), thumb = Path(L"largest_thumb.jpg");
    ASSERT_TRUE(WriteBytes(src, LargestScannedPage()));
    ASSERT_TRUE(QorImage::MakeThumbnail(src.c_str(), thumb.c_str(), 200, 200));
    int w = 0, h = 0;
    ASSERT_TRUE(JpegSize(thumb, &w, &h));
    EXPECT_EQ(49, w);  // 2,592 x 200 / 10,577
    EXPECT_EQ(200, h);
}
