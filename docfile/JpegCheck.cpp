/*
 * Searches the start of a JPEG for the maker text, in single bytes or UTF-16LE, stopping at the
 * start of scan marker.
 */
#include "docfile/JpegCheck.h"

#include <cstring>

namespace QorImage {

int CheckMakerText(const unsigned char* b)
{
    if (b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF) {
        return 0;
    }
    if (b[3] == 0xE1) {
        if (memcmp(b + 6, "Exif\0", 5) != 0) {
            return 0;
        }
    } else if (b[3] == 0xE0) {
        if (memcmp(b + 6, "JFIF\0", 5) != 0) {
            return 0;
        }
    } else {
        return 0;
    }
    static const char kText[] = "Qor Veltrano";
    const size_t n = sizeof(kText) - 1;
    // The text has 12 characters, so the last start that fits is 1012 in single bytes and 1000 in
    // UTF-16LE. Stopping at 1022 keeps b[p + 1] inside the window.
    for (size_t p = 4; p <= kMakerWindow - 2; ++p) {
        if (p + n <= kMakerWindow && memcmp(b + p, kText, n) == 0) {
            return 1;
        }
        if (p + 2 * n <= kMakerWindow) {
            bool wide = true;
            for (size_t i = 0; i < n && wide; ++i) {
                wide = b[p + 2 * i] == static_cast<unsigned char>(kText[i]) && b[p + 2 * i + 1] == 0;
            }
            if (wide) {
                return 1;
            }
        }
        if (b[p] == 0xFF && b[p + 1] == 0xDA) {
            return 0;
        }
    }
    return 0;
}

} // namespace QorImage
