// Image helpers of the document file library: GDI+ for decoding other
// pictures, scaling and drawing, libjpeg-turbo for JPEG encoding with a
// quality and (JpegDecode.h) for every JPEG decode.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

#include "docfile/JpegFrame.h"

namespace Gdiplus { class Bitmap; }

namespace QorImage {

// Keeps GDI+ started for the lifetime of the object (GDI+ counts its
// start-ups, so nesting with the caller's own start-up is fine).
class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    bool IsStarted() const { return m_token != 0; }
private:
    ULONG_PTR m_token = 0;
};

// The most bytes of a picture file taken into memory: the memory bound of
// one decode (JpegFrame.h), in which the bytes count with the coefficients
// and the pixels of their decode. No page a scanner makes comes near it.
constexpr size_t kMaxPictureFileBytes = static_cast<size_t>(kMaxJpegBytes);

// The bytes of a picture file, whole. Its size is asked before anything is
// read: an empty file, or one larger than maxBytes, is not read. The file is
// opened with read and delete sharing only: one that another handle holds
// open for writing is still being written, and is not read either. False,
// with out empty, when the file is not read.
bool ReadPictureFile(const wchar_t* path, std::vector<unsigned char>& out, size_t maxBytes = kMaxPictureFileBytes);
// Writes the bytes to path (created or truncated); when not every byte could
// be written, the file is removed again. Callers that replace a file that
// must survive a failure write to a temporary name first (RotateFile);
// durable: the bytes are flushed to the disk before the file is closed.
bool WriteWholeFile(const wchar_t* path, const unsigned char* data, size_t size, bool durable = false);

// Data that begins as a JPEG does (start of image). What a picture is
// follows from these bytes alone, never from its name or from whether its
// file could be read.
bool IsJpegData(const unsigned char* data, size_t size);

// The thumbnail size rule: s = min(W / w, H / h) in floating point, sizes
// truncated; never below one pixel.
void ThumbnailSize(int w, int h, int maxW, int maxH, int* tw, int* th);

// Encodes 24-bit BGR or 8-bit grey pixels as a JPEG file.
bool EncodeJpegFile(const wchar_t* path, const unsigned char* pixels, int width, int stride,
                    int height, bool grey, int quality);

// Saves a GDI+ bitmap as a JPEG file (quality through libjpeg-turbo).
bool SaveBitmapAsJpeg(Gdiplus::Bitmap* bitmap, const wchar_t* path, int quality);

// Loads a picture held in memory through GDI+ into memory of its own. JPEG
// data is refused: JPEG is decoded by libjpeg-turbo only, and what it
// refuses goes to no second decoder in this process. Pictures are decoded
// from the bytes that were looked at, never from their file again. Only
// TIFF, PNG and BMP data are taken, and only when the size their header
// claims is within the largest picture taken (JpegFrame.h) and, at four
// bytes a pixel (GDI+ draws every picture through 32-bit pixels), within
// the memory bound with the data: the largest bilevel page a scanner makes
// takes 442 MB so.
Gdiplus::Bitmap* LoadBitmapFromBytes(const unsigned char* data, size_t size);

// Makes the folder that path lies in, with every missing level above it;
// true when it exists afterwards.
bool MakeFolderFor(const wchar_t* path);

// Makes a thumbnail of the source image of exactly the size the thumbnail
// rule gives and saves it at dst (JPEG for ".jpg"/".jpeg", otherwise by the
// extension through GDI+), making dst's folder when it is missing. The
// source is read with ReadPictureFile. JPEG sources take libjpeg-turbo's
// scaled decoding (the smallest scale that covers the thumbnail, within the
// bounds of JpegDecode.h) and nothing else; other pictures load from the
// bytes read through GDI+.
bool MakeThumbnail(const wchar_t* src, const wchar_t* dst, int maxW, int maxH);

// Default quality of saved JPEG pictures (thumbnails, preview pages).
constexpr int kDefaultJpegQuality = 75;

} // namespace QorImage
