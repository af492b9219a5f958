// Thumbnails, lossless rotation and the maker test of JPEG files.
#include <gtest/gtest.h>

#include <windows.h>
#include <cstring>
#include <turbojpeg.h>

#include "DocFixtures.h"
#include "docfile/ImageUtil.h"
#include "docfile/JpegCheck.h"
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
// round), and for a Huffman-coded frame one bit per 8 x 8 block at least.
TEST(JpegFrameTest, ClaimsBeyondAnyPageOrBeyondTheDataAreRefused)
{
    const Bytes small = MakeJpeg(64, 48);
    struct Case { const char* what; int w, h; size_t dataSize; bool arithmetic; bool expect; } cases[] = {
        {"the bound", 10448, 42307, 10u << 20, false, true},
        {"the bound turned", 42307, 10448, 10u << 20, false, true},
        {"one wider", 10449, 42307, 10u << 20, false, false},
        {"one longer", 10448, 42308, 10u << 20, false, false},
        {"32767 x 65000", 32767, 65000, 10u << 20, false, false},
        {"65000 x 4096", 65000, 4096, 10u << 20, false, false},
        // 2,480 x 3,512 pixels are 310 x 439 blocks: 17,011 bytes at least.
        {"A4 in just enough data", 2480, 3512, 17011, false, true},
        {"A4 in a byte less", 2480, 3512, 17010, false, false},
        {"arithmetic coding may spend less", 2480, 3512, 2000, true, true},
        {"no height", 2480, 0, 10u << 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QorImage::JpegFrame f;
        f.width = c.w;
        f.height = c.h;
        f.arithmetic = c.arithmetic;
        EXPECT_EQ(c.expect, QorImage::JpegFrameIsPlausible(f, c.dataSize));
    }
    QorImage::JpegFrame f;
    ASSERT_TRUE(QorImage::ReadJpegFrame(small.data(), small.size(), &f));
    EXPECT_EQ(64, f.width);
    EXPECT_EQ(48, f.height);
    EXPECT_FALSE(f.arithmetic);
    const Bytes longer = WithClaimedSize(MakeJpeg(64, 48, false, true), 1000, 3000);
    ASSERT_TRUE(QorImage::ReadJpegFrame(longer.data(), longer.size(), &f));
    EXPECT_EQ(1000, f.width);
    EXPECT_EQ(3000, f.height);
    for (Overrun which : {Overrun::App0, Overrun::Comment}) {
        const Bytes damaged = WithSegmentPastTheEnd(small, which);
        EXPECT_FALSE(QorImage::ReadJpegFrame(damaged.data(), damaged.size(), &f));
    }
    Bytes cut = small;
    cut.resize(20);
    EXPECT_FALSE(QorImage::ReadJpegFrame(cut.data(), cut.size(), &f));
}
