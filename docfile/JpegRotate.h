// Rotation of JPEG data, keeping every marker segment of the source, within
// the bounds and the processor-time budget of every decode (JpegDecode.h),
// one budget from the first byte read to the last byte written: a turn that
// uses its budget up gives nothing, and is not made another way.
#pragma once

#include <vector>

namespace QorImage {

// Rotates clockwise by 90, 180 or 270 degrees. Sizes that are a multiple of
// the MCU are turned losslessly (libjpeg-turbo's transforms, on a decoder
// and an encoder of our own that keep the budget); other sizes, a lossless
// turn beyond the memory bound, and one the library refuses, are decoded,
// turned a band of rows at a time as libjpeg's encoder takes them and
// encoded again (a picture of inks in its four, as YCCK), with the source's
// marker segments copied, all but Adobe's: the encoder's own is written for
// the data it wrote.
bool RotateJpeg(const std::vector<unsigned char>& in, int angle, std::vector<unsigned char>& out);

// Quality of the re-encoding for sizes that can't be turned losslessly.
constexpr int kReencodeQuality = 90;

} // namespace QorImage
