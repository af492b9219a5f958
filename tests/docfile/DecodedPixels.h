// The pixels the decoder of the programs gives of JPEG data, for the tests
// that look at them.
#pragma once

#include "DocFixtures.h"
#include "docfile/JpegDecode.h"

namespace doctest {

// A need no picture reaches: the whole picture.
constexpr int kWholePicture = 1 << 30;

// The picture DecodeJpeg gives for a need of needWidth x needHeight, in a
// layout of n bytes a pixel (fast: as the page view asks for it); empty when
// it gives nothing. Its size in *w and *h when asked.
inline Bytes DecodedPixels(const Bytes& jpeg, int needWidth, int needHeight, QorImage::JpegPixels layout, int n,
                           bool fast, int* w = nullptr, int* h = nullptr)
{
    Bytes pixels;
    if (!QorImage::DecodeJpeg(jpeg.data(), jpeg.size(), needWidth, needHeight, layout, fast, [&](int dw, int dh) {
            if (w) *w = dw;
            if (h) *h = dh;
            pixels.resize(static_cast<size_t>(dw) * dh * n);
            return QorImage::JpegTarget{pixels.data(), static_cast<size_t>(dw) * n};
        })) {
        pixels.clear();
    }
    return pixels;
}

}  // namespace doctest
