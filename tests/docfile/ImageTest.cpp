// Thumbnails, lossless rotation and the maker test of JPEG files.
#include <gtest/gtest.h>

#include <windows.h>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <jpeglib.h>
#include <turbojpeg.h>

#include "ChildProcessCheck.h"
#include "DecodedPixels.h"
#include "DocFixtures.h"
#include "JpegProbes.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegCheck.h"
#include "docfile/JpegDecode.h"
#include "docfile/JpegFrame.h"
#include "docfile/JpegRotate.h"
#include "docfile/JpegSession.h"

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

// The pixel turn's rows, made in squares of the processor's registers, put
// each byte where the turn takes it, at every size about and across the
// squares, in bands of any number of rows.
TEST(JpegTurnTest, TurnedRowsPutEveryPixelWhereTheTurnTakesIt)
{
    const struct { int w, h; } sizes[] = {{1, 1}, {16, 16}, {17, 33}, {300, 37}, {37, 300}, {64, 4}, {5, 71}};
    for (int bpp : {1, 3, 4}) {
        for (const auto& size : sizes) {
            const int w = size.w, h = size.h;
            Bytes src(static_cast<size_t>(w) * h * bpp);
            for (size_t i = 0; i < src.size(); ++i) {
                src[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
            }
            for (int angle : {90, 180, 270}) {
                SCOPED_TRACE(testing::Message() << bpp << " bytes, " << w << " x " << h << ", " << angle);
                const int ow = angle == 180 ? w : h, oh = angle == 180 ? h : w;
                for (int bandRows : {oh, 7}) {
                    Bytes band(static_cast<size_t>(bandRows) * ow * bpp);
                    int wrong = 0;
                    for (int first = 0; first < oh; first += bandRows) {
                        const int n = std::min(bandRows, oh - first);
                        QorImage::detail::TurnedRows(bpp, src.data(), w, h, angle, first, n, band.data());
                        for (int r = 0; r < n; ++r) {
                            for (int ox = 0; ox < ow; ++ox) {
                                // Where turned pixel (ox, oy) comes from.
                                const int oy = first + r;
                                const int x = angle == 90 ? oy : angle == 180 ? w - 1 - ox : w - 1 - oy;
                                const int y = angle == 90 ? h - 1 - ox : angle == 180 ? h - 1 - oy : ox;
                                wrong += memcmp(&band[(static_cast<size_t>(r) * ow + ox) * bpp],
                                                &src[(static_cast<size_t>(y) * w + x) * bpp], bpp) != 0;
                            }
                        }
                    }
                    EXPECT_EQ(0, wrong) << "in bands of " << bandRows;
                }
            }
        }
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

namespace {

// The Adobe segments before the first scan.
int AdobeSegments(const Bytes& jpeg)
{
    int n = 0;
    for (size_t pos = 2; pos + 9 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] != 0xDA;
         pos += 2 + ((jpeg[pos + 2] << 8) | jpeg[pos + 3])) {
        n += jpeg[pos + 1] == 0xEE && memcmp(&jpeg[pos + 4], "Adobe", 5) == 0;
    }
    return n;
}

// The whole picture as DecodeJpeg gives it in a layout of n bytes a pixel
// (fast: as the page view asks for it); empty when it gives nothing.
Bytes Decoded(const Bytes& jpeg, QorImage::JpegPixels layout, int n, bool fast, int* w = nullptr, int* h = nullptr)
{
    return DecodedPixels(jpeg, kWholePicture, kWholePicture, layout, n, fast, w, h);
}

// The root of the mean square difference of the first channels of each
// pixel of n bytes, on a scale of 0 to 1; 1 when the sizes differ.
double Rmse(const Bytes& a, const Bytes& b, int n, int channels)
{
    if (a.size() != b.size() || a.empty()) {
        return 1;
    }
    double sum = 0;
    for (size_t i = 0; i < a.size(); i += n) {
        for (int ch = 0; ch < channels; ++ch) {
            const double d = (a[i + ch] - b[i + ch]) / 255.0;
            sum += d * d;
        }
    }
    return std::sqrt(sum / (a.size() / n * channels));
}

// The thumbnail of the data in a box of 160 x 160, decoded (RGB).
Bytes Thumbnail(const std::wstring& dir, const Bytes& jpeg)
{
    const std::wstring src = dir + L"\\photo.jpg", thumb = dir + L"\\photo_thumb.jpg";
    int w = 0, h = 0;
    Bytes rgb;
    if (!WriteBytes(src, jpeg) || !QorImage::MakeThumbnail(src.c_str(), thumb.c_str(), 160, 160) ||
        !DecodeRgb(ReadBytes(thumb), &w, &h, &rgb)) {
        rgb.clear();
    }
    DeleteFileW(thumb.c_str());
    return rgb;
}

}  // namespace

// Pictures as print programs and image editors write them, with Adobe's
// segment: CMYK and YCCK in Adobe's inverted inks, and RGB and YCbCr, at
// sizes that are and are not a whole number of MCUs. Each is drawn in the
// colours of the photo it was made from: its thumbnail, and its page in
// each layout; and its turn keeps them: a picture of inks keeps its four
// components and an Adobe segment that says how they are coded, losslessly
// or through its pixels (where the source's own segment, copied over the
// encoder's data, once told the decoder to read YCbCr as RGB).
TEST_F(ImageTest, PicturesInAdobesColoursAreDrawnAndTurnedInTheirColours)
{
    using QorImage::JpegPixels;
    struct Case { const char* what; AdobeColours colours; int w, h; int subsamp; } cases[] = {
        {"CMYK, whole MCUs", AdobeColours::Cmyk, 320, 240, TJSAMP_444},
        {"CMYK", AdobeColours::Cmyk, 317, 235, TJSAMP_444},
        {"YCCK, whole MCUs", AdobeColours::Ycck, 320, 240, TJSAMP_420},
        {"YCCK", AdobeColours::Ycck, 317, 235, TJSAMP_420},
        {"RGB", AdobeColours::Rgb, 317, 235, TJSAMP_444},
        {"YCbCr", AdobeColours::YCbCr, 317, 235, TJSAMP_420},
    };
    const struct { const char* name; JpegPixels layout; int n, channels; } layouts[] = {
        {"BGRX", JpegPixels::Bgrx, 4, 3}, {"BGR", JpegPixels::Bgr, 3, 3},
        {"RGB", JpegPixels::Rgb, 3, 3}, {"grey", JpegPixels::Grey, 1, 1},
    };
    // Each case to its end, or to its first failed step.
    auto drawnAndTurned = [&](const Case& c) {
        const Photo photo{c.w, c.h};
        const Bytes original = PhotoJpeg(photo), data = AdobePhotoJpeg(photo, c.colours);
        const bool inks = c.colours == AdobeColours::Cmyk || c.colours == AdobeColours::Ycck;
        JpegHeader source;
        ASSERT_TRUE(ReadJpegHeader(data, &source));
        ASSERT_EQ(inks ? 4 : 3, source.components);
        QorImage::JpegInfo info;
        ASSERT_TRUE(QorImage::ReadJpegInfo(data.data(), data.size(), &info));
        EXPECT_EQ(inks, info.inks);
        EXPECT_EQ(c.subsamp, info.subsamp);

        const double thumbnail = Rmse(Thumbnail(dir_, data), Thumbnail(dir_, original), 3, 3);
        std::printf("%s %d x %d: thumbnail %.4f", c.what, c.w, c.h, thumbnail);
        EXPECT_LT(thumbnail, 0.02);
        for (const auto& l : layouts) {
            const double page =
                Rmse(Decoded(data, l.layout, l.n, true), Decoded(original, l.layout, l.n, true), l.n, l.channels);
            std::printf(", page %s %.4f", l.name, page);
            EXPECT_LT(page, 0.02) << l.name;
        }

        // Turned by 90 degrees: losslessly when the height is a whole number
        // of MCUs, else through the pixels.
        const bool lossless = c.h % 16 == 0;
        EXPECT_EQ(lossless ? QorImage::JpegTurnWay::Lossless : QorImage::JpegTurnWay::Pixels,
                  QorImage::JpegTurnFits(data.data(), data.size(), 90));
        Bytes turned, turnedOriginal;
        ASSERT_TRUE(QorImage::RotateJpeg(data, 90, turned));
        ASSERT_TRUE(QorImage::RotateJpeg(original, 90, turnedOriginal));
        JpegHeader kept;
        ASSERT_TRUE(ReadJpegHeader(turned, &kept));
        EXPECT_EQ(source.components, kept.components);
        if (inks) {
            EXPECT_TRUE(kept.space == JCS_YCCK || kept.space == JCS_CMYK) << kept.space;
            EXPECT_EQ(1, AdobeSegments(turned));
        }
        if (lossless) {
            EXPECT_EQ(source.space, kept.space);
        }
        int w = 0, h = 0;
        const Bytes pixels = Decoded(turned, JpegPixels::Rgb, 3, false, &w, &h);
        EXPECT_EQ(c.h, w);
        EXPECT_EQ(c.w, h);
        const double turn = Rmse(pixels, Decoded(turnedOriginal, JpegPixels::Rgb, 3, false), 3, 3);
        std::printf(", turn %.4f\n", turn);
        EXPECT_LT(turn, 0.02);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawnAndTurned(c);
    }
    // The stored values of inks are given of pictures of inks alone.
    const Bytes original = PhotoJpeg({64, 48});
    EXPECT_TRUE(Decoded(original, JpegPixels::Cmyk, 4, false).empty());
    EXPECT_EQ(QorImage::JpegFailure::Refused, QorImage::LastJpegFailure());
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
        uint64_t work;  // of the scans and of the pixels at the smallest scale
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
        const uint64_t pixels = QorImage::JpegOutputWork(f, 1);
        f.scanWork = c.work > pixels ? c.work - pixels : 0;
        EXPECT_EQ(c.expect, QorImage::JpegFrameIsPlausible(f, c.dataSize));
    }
}

// The walk of the markers finds what the decoder finds: the frame, every
// scan with its work, the coefficients the decoder would keep; it passes
// over bytes between segments as the decoder does, and refuses what the
// decoder refuses.
TEST(JpegFrameTest, TheWalkFindsTheFrameAndEveryScanAsTheDecoderDoes)
{
    QorImage::JpegFrame f;
    // 64 x 48 at 4:2:0: 4 x 3 MCUs of six blocks, in one interleaved scan.
    const Bytes small = MakeJpeg(64, 48);
    ASSERT_TRUE(QorImage::ReadJpegFrame(small.data(), small.size(), &f));
    EXPECT_EQ(64, f.width);
    EXPECT_EQ(48, f.height);
    EXPECT_EQ(3, f.components);
    EXPECT_FALSE(f.arithmetic);
    EXPECT_FALSE(f.progressive);
    EXPECT_EQ(1, f.scans);
    EXPECT_FALSE(f.splitScans);
    EXPECT_EQ(2, f.maxH);
    EXPECT_EQ(2, f.maxV);
    EXPECT_EQ(72u, f.blocks);
    EXPECT_EQ(72u * 128, f.coefficientBytes);
    EXPECT_EQ(1000u, QorImage::JpegDecodeBytes(f, 1000));  // one baseline scan keeps nothing
    EXPECT_EQ(2u * 72 * 128, QorImage::JpegTurnBytes(f));

    const Bytes longer = WithClaimedSize(MakeJpeg(64, 48, false, true), 1000, 3000);
    ASSERT_TRUE(QorImage::ReadJpegFrame(longer.data(), longer.size(), &f));
    EXPECT_EQ(1000, f.width);
    EXPECT_EQ(3000, f.height);

    // 4096 x 4096 grey: 262,144 blocks in each of 3,001 scans, kept; every
    // coefficient's last bit known, so nothing to smooth.
    const Bytes scans = ProbesBeyondTheBounds()[0].make();
    ASSERT_TRUE(QorImage::ReadJpegFrame(scans.data(), scans.size(), &f));
    EXPECT_TRUE(f.progressive);
    EXPECT_EQ(3001, f.scans);
    EXPECT_EQ(262144u, f.blocks);
    EXPECT_FALSE(f.smoothed);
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

// The work of a scan is what its data may make the decoder do, whatever
// its size: a restart after every MCU with no data costs as much as dense
// data in every MCU where the tables make zero bits a coefficient, and
// little where they make them an end of block; zero bits that decode as
// runs of 16 zeros cost their codes, and codes of 16 bits, which the
// decoder reads bit by bit, cost more than short ones; a sequential scan
// into the coefficients kept of a frame whose first scan lacks a component
// costs twice what it costs in one pass; the same zero bytes give
// coefficients under one table and none under another; arithmetic-coded
// data costs by its bytes; scans repeated cost again; a band the decoder
// refuses costs as an empty one; a progression that leaves low coefficients
// unknown is smoothed.
TEST(JpegFrameTest, EachScanCostsWhatItsDataMayMakeTheDecoderDo)
{
    auto frameOf = [](const Bytes& jpeg) {
        QorImage::JpegFrame f;
        EXPECT_TRUE(QorImage::ReadJpegFrame(jpeg.data(), jpeg.size(), &f));
        return f;
    };
    auto workOf = [&](const Bytes& jpeg) { return double(frameOf(jpeg).scanWork); };
    // 2,048 x 2,048 at 4:2:0, dense: every coefficient of every block large.
    CoefficientPicture dense;
    dense.width = 2048;
    dense.height = 2048;
    dense.colour = true;
    dense.arithmetic = false;
    dense.ac = 1000;
    dense.dc = 500;
    dense.mixedSigns = true;
    auto restartEveryMcu = [](unsigned char acSymbol) {
        return JpegWriter().Tables(true, acSymbol).Frame(0xC0, 2048, 2048, {{2, 2}, {1, 1}, {1, 1}}).Restart(1)
            .Scan({1, 2, 3}, 0, 63, 0, 0).Restarts(128 * 128 - 1).End();
    };
    // A refinement of a band, a restart after every block and no data. A band
    // past the last coefficient or ending before it starts the decoder
    // refuses at that scan: it costs no more than its blocks and restarts.
    auto refinement = [](int ss, int se) {
        return JpegWriter().Tables(true, 0x01).Frame(0xC2, 512, 512, {{1, 1}})
            .Scan({1}, 0, 0, 0, 0, JpegWriter::BitPerBlock(512, 512)).Restart(1)
            .Scan({1}, ss, se, 1, 0).Restarts(64 * 64 - 1).End();
    };
    auto zeros = [](unsigned char acSymbol) {
        return JpegWriter().Tables(true, acSymbol).Frame(0xC0, 2048, 2048, {{1, 1}}).Scan({1}, 0, 63, 0, 0, 1 << 20).End();
    };
    CoefficientPicture grey;
    grey.width = 512;
    grey.height = 512;
    grey.ac = 16384;
    grey.dc = 4096;
    CoefficientPicture repeated = grey;
    repeated.scans = {{{0}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}};
    CoefficientPicture huffman = repeated;
    huffman.arithmetic = false;
    huffman.ac = 1000;
    huffman.dc = 500;
    CoefficientPicture huffmanRepeated = huffman;
    huffmanRepeated.repeatScan = 1;
    huffmanRepeated.repeats = 2;
    repeated.repeatScan = 1;
    repeated.repeats = 2;
    CoefficientPicture once = repeated;
    once.repeats = 0;
    const Bytes noData = JpegWriter().Tables(false).Frame(0xC9, 512, 512, {{1, 1}}).Scan({1}, 0, 63, 0, 0).End();
    // A restart after every MCU of 4:2:0 and no data, zero bits decoding
    // under codes of the length given; in one pass, or in a scan after a
    // first scan of one component, into the coefficients kept.
    const std::vector<JpegWriter::Component> k420 = {{2, 2}, {1, 1}, {1, 1}};
    auto zeroBits = [&](int codeLength, unsigned char acSymbol, int keptScans = 0) {
        return workOf(RestartsOnly(1024, 1024, k420, codeLength, acSymbol, keptScans));
    };
    const struct {
        const char* what;
        double costlier, cheaper, atLeast;  // costlier is at least atLeast times cheaper
    } cases[] = {
        {"a restart every MCU, no data, against dense data", workOf(restartEveryMcu(0x01)), workOf(CoefficientJpeg(dense)), 1},
        {"zero bits a coefficient or an end of block", workOf(restartEveryMcu(0x01)), workOf(restartEveryMcu(0x00)), 5},
        {"zero bits runs of 16 zeros or an end of block, under codes of 16 bits", zeroBits(16, 0xF0), zeroBits(16, 0x00), 1.4},
        {"zero bits coefficients under codes of 16 bits or of 1", zeroBits(16, 0x01), zeroBits(1, 0x01), 2.5},
        {"a scan into the coefficients kept, against one pass", zeroBits(1, 0x01, 1), zeroBits(1, 0x01), 2},
        {"zero bytes under a table of coefficients or of ends of block", workOf(zeros(0x01)), workOf(zeros(0x00)), 3},
        {"a band past the last coefficient, against one ending before it starts", workOf(refinement(100, 200)),
         workOf(refinement(5, 4)), 1},
        {"arithmetic, dense data against no data", workOf(CoefficientJpeg(grey)), workOf(noData), 3},
        {"arithmetic, a first scan three times", workOf(CoefficientJpeg(repeated)), workOf(CoefficientJpeg(once)), 2},
        {"Huffman, a first scan three times", workOf(CoefficientJpeg(huffmanRepeated)), workOf(CoefficientJpeg(huffman)), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_GE(c.costlier, c.atLeast * c.cheaper);
    }

    // Only DC coefficients: the decoder smooths every block; the library's
    // whole progression leaves nothing to smooth.
    CoefficientPicture progressive = grey;
    progressive.progressive = true;
    const QorImage::JpegFrame whole = frameOf(CoefficientJpeg(progressive));
    const QorImage::JpegFrame dcOnly =
        frameOf(JpegWriter().Tables().Frame(0xC2, 512, 512, {{1, 1}}).Scan({1}, 0, 0, 0, 0, 4096).End());
    EXPECT_FALSE(whole.smoothed);
    EXPECT_TRUE(dcOnly.smoothed);
    EXPECT_GT(QorImage::JpegOutputWork(dcOnly, 1), QorImage::JpegOutputWork(whole, 1));
}

// Files whose data or scans make their cost: those beyond the work taken
// (zero bits that decode as codes of 16 bits, scans into the coefficients
// kept) are refused before any decoding, whatever the budget would do;
// those at it are taken, and a scan more is refused. Arithmetic-coded data
// that decodes slowly from few bytes is taken, and left to the budget.
TEST(JpegFrameTest, FilesBeyondTheWorkAreRefusedAndThoseWithinItTaken)
{
    auto taken = [](const Bytes& jpeg) {
        QorImage::JpegFrame f;
        return QorImage::ReadJpegFrame(jpeg.data(), jpeg.size(), &f) && QorImage::JpegFrameIsPlausible(f, jpeg.size()) &&
               jpeg.size() + QorImage::JpegDecodeBytes(f, 0) <= QorImage::kMaxJpegBytes;
    };
    for (const JpegProbe& p : ProbesBeyondTheBounds()) {
        SCOPED_TRACE(p.name);
        EXPECT_FALSE(taken(p.make()));
    }
    for (const auto* probes : {&ProbesAtTheBounds(), &ProbesStoppedByTheBudget()}) {
        for (const JpegProbe& p : *probes) {
            SCOPED_TRACE(p.name);
            EXPECT_TRUE(taken(p.make()));
        }
    }
    const struct {
        const char* what;
        Bytes data;
    } more[] = {
        {"progressive 10,448 x 8,192, 317 empty scans", EmptyAcScans(10448, 8192, 317)},
        {"progressive 8,192 x 8,192, 39 AC refinements of a bit per block", AcRefinements(8192, 8192, 39)},
    };
    for (const auto& m : more) {
        SCOPED_TRACE(m.what);
        EXPECT_FALSE(taken(m.data));
    }
}

namespace {

// The budget's clocks as a machine that gets slower from a moment on reads
// them: the library's own readings of the thread's processor time and of
// the machine's clock, at their pace until then and some times as fast
// after it (one thread a process).
struct Slowing {
    uint64_t from = 0;
    uint64_t times = 1;
    uint64_t Read(uint64_t real) const { return real < from ? real : from + times * (real - from); }
};
Slowing g_processorSlowing, g_clockSlowing;

uint64_t SlowedProcessorTime() { return g_processorSlowing.Read(QorImage::detail::ThreadProcessorTime()); }
uint64_t SlowedClock() { return g_clockSlowing.Read(QorImage::detail::MachineClock()); }

// From here on the machine is `times` as slow as it is.
void SlowerFromNow(uint64_t times)
{
    g_processorSlowing = {QorImage::detail::ThreadProcessorTime(), times};
    g_clockSlowing = {QorImage::detail::MachineClock(), times};
    QorImage::JpegBudget::s_pfnProcessorTime = &SlowedProcessorTime;
    QorImage::JpegBudget::s_pfnClock = &SlowedClock;
}

// From here on the process runs on a machine eight times as slow, its budget
// measured on it.
void OnAMachineEightTimesAsSlow()
{
    SlowerFromNow(8);
    QorImage::JpegBudget::Measure();
}

// What a thumbnail or a turn gave: a picture, nothing once the budget
// stopped it, or nothing.
enum Gave : unsigned { kMade = 1, kStopped = 2, kRefused = 4 };

unsigned GaveOf(bool made)
{
    return made ? kMade : QorImage::LastJpegFailure() == QorImage::JpegFailure::OverBudget ? kStopped : kRefused;
}

const char* GaveText(unsigned gave) { return gave == kMade ? "made" : gave == kStopped ? "stopped" : "refused"; }

// The thumbnail and the turn of a probe file, in this process, each giving
// one of what is asked (kMade | kStopped: made, or stopped by the budget);
// says on stderr what each did and the memory it took.
bool ThumbnailAndTurn(const std::wstring& dir, const JpegProbe& probe, unsigned thumbnail, unsigned turn,
                      size_t peakBound)
{
    const Bytes data = probe.make();
    const std::wstring src = dir + L"\\probe.jpg", thumb = dir + L"\\probe_thumb.jpg";
    if (!WriteBytes(src, data)) {
        return false;
    }
    const unsigned made = GaveOf(QorImage::MakeThumbnail(src.c_str(), thumb.c_str(), 200, 200));
    Bytes out;
    const unsigned turned = GaveOf(QorImage::RotateJpeg(data, 90, out));
    QorImage::JpegFrame f;
    int tw = 0, th = 0;
    const bool turnedRight = turned != kMade || (QorImage::ReadJpegFrame(data.data(), data.size(), &f) &&
                                                 JpegSizeOf(out, &tw, &th) && tw == f.height && th == f.width);
    const size_t peak = qortest::PeakMegabytes();
    std::fprintf(stderr, "%s: thumbnail %s, turn %s%s, peak %zu MB\n", probe.name, GaveText(made), GaveText(turned),
                 turnedRight ? "" : " at a wrong size", peak);
    return (made & thumbnail) != 0 && Exists(thumb) == (made == kMade) && (turned & turn) != 0 &&
           (turned == kMade || out.empty()) && turnedRight && peak < peakBound;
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
        QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, ThumbnailAndTurn(dir_, p, kRefused, kRefused, 128));
    }
    for (const JpegProbe& p : ProbesBeyondAnyTurn()) {
        SCOPED_TRACE(p.name);
        QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, ThumbnailAndTurn(dir_, p, kMade, kRefused, 128));
    }
}

// Files within the estimate whose data decodes slowly from few bytes
// (arithmetic-coded dense blocks, data for the first rows only), each taking
// seven seconds or more: the thumbnail is stopped once its decode has used
// the budget, and so is the turn, where the memory bound does not refuse it
// first; nothing is written, and the memory is given back. The budget is a
// tenth of the programs' here, so that the suite spends little time on
// them.
TEST_F(ImageTest, FilesTheBudgetStopsGiveNothing)
{
    for (const JpegProbe& p : ProbesStoppedByTheBudget()) {
        SCOPED_TRACE(p.name);
        QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(
            60, (QorImage::JpegBudget::s_nBudget = QorImage::JpegBudget::Budget() / 10,
                 ThumbnailAndTurn(dir_, p, kStopped, kStopped | kRefused, QorImage::kMaxJpegBytes >> 20)));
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
        EXPECT_TRUE(ThumbnailAndTurn(dir_, p, kMade, kMade, size_t(-1)));
    }
}

// Files whose scans come to the most decoding work the estimate takes and
// the largest page a scanner makes, baseline as scanned and progressive as
// another program may save it, within the memory bound: the pages get their
// thumbnails and are turned. The files at the bound take about as long to
// decode as the budget allows: each gets its thumbnail or is stopped by the
// budget; their turn, which does more than their decode, is refused.
TEST_F(ImageTest, FilesAtTheBoundsAndTheLargestScannedPageAreThumbnailedAndTurned)
{
    for (const auto* probes : {&ProbesAtTheBounds(), &LargestScannedPages()}) {
        const bool page = probes == &LargestScannedPages();
        for (const JpegProbe& p : *probes) {
            SCOPED_TRACE(p.name);
            QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, ThumbnailAndTurn(dir_, p, page ? kMade : kMade | kStopped,
                                                                    page ? kMade : kRefused,
                                                                    QorImage::kMaxJpegBytes >> 20));
        }
    }
    const std::wstring src = Path(L"largest.jpg"), thumb = Path(L"largest_thumb.jpg");
    ASSERT_TRUE(WriteBytes(src, LargestScannedPage()));
    ASSERT_TRUE(QorImage::MakeThumbnail(src.c_str(), thumb.c_str(), 200, 200));
    int w = 0, h = 0;
    ASSERT_TRUE(JpegSize(thumb, &w, &h));
    EXPECT_EQ(49, w);  // 2,592 x 200 / 10,577
    EXPECT_EQ(200, h);
}

// Sound photos from elsewhere, each decoding in about a second: every one is
// thumbnailed, and turned where its turn fits in the memory bound: the 24 MP
// photo and the 16 MP arithmetic-coded one losslessly, the A3 page (whose
// height is no whole number of blocks) through its pixels; the 100 MP
// photo's lossless turn would keep its 300 MB of coefficients twice, and is
// refused.
//
// The budget follows the machine: each child runs on a clock that makes the
// machine eight times as slow, as a slower or a busier machine is, and
// measures it before its first call, so that a photo that decodes in a
// second here takes "eight", past any budget fixed in seconds; every photo
// is made all the same, as on this machine.
TEST_F(ImageTest, SoundPhotosAreThumbnailedAndTurnedWithinTheMemoryBound)
{
    const bool turned[] = {true, false, true, true};
    ASSERT_EQ(std::size(turned), SoundPhotos().size());
    for (size_t i = 0; i < SoundPhotos().size(); ++i) {
        const JpegProbe& p = SoundPhotos()[i];
        SCOPED_TRACE(p.name);
        QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(
            120, (OnAMachineEightTimesAsSlow(),
                  ThumbnailAndTurn(dir_, p, kMade, turned[i] ? kMade : kRefused, QorImage::kMaxJpegBytes >> 20)));
    }
}

// A machine that gets busier after its measure, here forty times as slow:
// the budget measured before would stop the photo's thumbnail long before
// its decode ends. The call measures the machine again once it has used half of
// that budget and goes on within the new one: the photo is thumbnailed and
// turned, and nothing is stopped.
TEST_F(ImageTest, ACallMeasuresAMachineThatGotSlowerAgainAndGoesOn)
{
    const JpegProbe& p = SoundPhotos()[0];
    QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(
        120, (SlowerFromNow(1), QorImage::JpegBudget::Measure(), SlowerFromNow(40),
              ThumbnailAndTurn(dir_, p, kMade, kMade, QorImage::kMaxJpegBytes >> 20) &&
                  QorImage::JpegBudget::s_nStops == 0));
}

// A turn whose lossless way is beyond the memory bound goes through the
// pixels, where those fit: a turn to the left of a page whose turn to the
// right goes through them already (the A3 page is a whole number of blocks
// across, not down), and the largest blank page the bounds take, whose
// coefficients kept twice would take 1.8 GB. A lossless turn's turned data
// is held as it grows, not reserved at its most: an arithmetic-coded photo
// (whose turned data, Huffman coded, was reserved at 208 bytes a block) is
// turned losslessly. Each in a child whose memory stays within the bound.
TEST_F(ImageTest, ATurnBeyondTheLosslessBoundGoesThroughThePixels)
{
    const struct {
        const char* what;
        Bytes (*make)();
        int angle;
        QorImage::JpegTurnWay way;
    } cases[] = {
        {"A3 at 600 dpi, to the left", [] { return SoundPhotos()[2].make(); }, 270, QorImage::JpegTurnWay::Pixels},
        {"A3 at 600 dpi, to the right", [] { return SoundPhotos()[2].make(); }, 90, QorImage::JpegTurnWay::Pixels},
        {"blank grey page 42,307 x 10,448", [] { return BlankGreyPage(42307, 10448); }, 90,
         QorImage::JpegTurnWay::Pixels},
        {"arithmetic-coded photo 5,120 x 2,880 4:4:4",
         [] { return PhotoJpeg({5120, 2880, 90, Photo::Sampling::S444, false, true}); }, 90,
         QorImage::JpegTurnWay::Lossless},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto turn = [&] {
            const Bytes data = c.make();
            QorImage::JpegFrame f;
            Bytes out;
            int w = 0, h = 0;
            const QorImage::JpegTurnWay way = QorImage::JpegTurnFits(data.data(), data.size(), c.angle, &f);
            const bool turned = QorImage::RotateJpeg(data, c.angle, out);
            const bool right = way == c.way && turned && JpegSizeOf(out, &w, &h) && w == f.height && h == f.width;
            const size_t peak = qortest::PeakMegabytes();
            std::fprintf(stderr, "%s: way %d, %s, %d x %d, peak %zu MB\n", c.what, static_cast<int>(way),
                         turned ? "turned" : GaveText(GaveOf(false)), w, h, peak);
            return right && peak < (QorImage::kMaxJpegBytes >> 20);
        };
        QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(120, turn());
    }
}
