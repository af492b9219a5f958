// Page pictures of the preview: reading a picture file once, decoding it at
// the smallest size that still covers what is drawn, and the strip's fitting.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <functional>
#include <memory>
#include <vector>

namespace PagePicture {

// The bytes of a picture file, read whole within the memory bound of one
// decode, opened with read and delete sharing only (a concurrent replace of
// the file does not fail; a file another handle holds open for writing is
// not read): docfile/ImageUtil.h, ReadPictureFile. A file that is not read
// gives no picture, from no decoder.
bool ReadFileBytes(LPCWSTR pszPath, std::vector<unsigned char>& bytes);
// true when the bytes begin as a JPEG file does.
bool IsJpeg(const std::vector<unsigned char>& bytes);

// The picture's own width and height (bytes: a picture file's); FALSE when
// it can't be read, or when it is a JPEG that the decoder refuses or that
// lies beyond what a page can take to decode (docfile/JpegDecode.h).
bool ImageSize(const std::vector<unsigned char>& bytes, int* pWidth, int* pHeight);

// Decodes the picture so that it is at least nNeedWidth x nNeedHeight where
// its own size allows: a JPEG through the library's scaled decoding (the
// smallest scale that covers the need, within the decode's bounds) and
// nothing else, other pictures whole through GDI+ from the same bytes. A
// JPEG decode that only warned gives what it decoded. Null when the picture
// does not decode or has no pixels.
Gdiplus::Bitmap* Decode(const std::vector<unsigned char>& bytes, int nNeedWidth, int nNeedHeight);

// The picture's own size (0 x 0 when it gives nothing) and its decode, as
// Decode makes it, at the size need gives for that size: a JPEG's data is
// walked and its header read once for both. Null when ImageSize or Decode
// would give nothing.
Gdiplus::Bitmap* DecodeSized(const std::vector<unsigned char>& bytes, const std::function<SIZE(int w, int h)>& need,
                             int* pWidth, int* pHeight);

// After ImageSize, Decode or DecodeSized gave nothing for a JPEG's bytes: a log line
// naming the file and why (refused, damaged, or stopped for its decoding
// time); nothing for other pictures.
void LogJpegFailure(LPCWSTR pszWho, LPCWSTR pszPath, const std::vector<unsigned char>& bytes);
// After ImageSize or Decode gave nothing for a picture's bytes: true when
// they are a JPEG whose decode was stopped once it had used up its time.
bool UsedUpItsTime(const std::vector<unsigned char>& bytes);

// The fitted size of a w x h picture in the strip's square box; at least 1.
void FitInBox(int w, int h, int nBoxWidth, int nBoxHeight, int* pFitWidth, int* pFitHeight);

// The picture of a page button: decoded and drawn at its fitted size on a
// transparent black background. Null when the file can't be read or decoded.
Gdiplus::Bitmap* MakeFitted(LPCWSTR pszPath, int nBoxWidth, int nBoxHeight);

// The GDI+ turn for a rotation in degrees.
Gdiplus::RotateFlipType TurnFor(int nAngle);

} // namespace PagePicture
