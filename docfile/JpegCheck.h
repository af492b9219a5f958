// The test that a JPEG was written by this system's scanners.
#pragma once

#include <cstddef>

namespace QorImage {

constexpr size_t kMakerWindow = 1024;

// head: the first kMakerWindow bytes of the file. 1 when the file starts as
// an Exif or JFIF JPEG and the maker text "Qor Veltrano" (single-byte or
// UTF-16LE) begins before the start of scan, else 0.
int CheckMakerText(const unsigned char* head);

} // namespace QorImage
