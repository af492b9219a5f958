// Lossless rotation of JPEG data (libjpeg-turbo's transform), keeping every
// marker segment of the source.
#pragma once

#include <vector>

namespace QorImage {

// Rotates clockwise by 90, 180 or 270 degrees. Sizes that are a multiple of
// the MCU are transformed without decoding; other sizes are decoded, turned
// and encoded again (a picture of inks in its four, as YCCK) with the
// source's marker segments copied, all but Adobe's: the encoder writes its
// own for the data it wrote.
bool RotateJpeg(const std::vector<unsigned char>& in, int angle, std::vector<unsigned char>& out);

// Quality of the re-encoding for sizes that can't be turned losslessly.
constexpr int kReencodeQuality = 90;

} // namespace QorImage
