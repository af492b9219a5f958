#pragma once
// Pictures and folders made at run time for the document file tests.
#include <functional>
#include <string>
#include <vector>

namespace doctest {

using Bytes = std::vector<unsigned char>;

// A JFIF JPEG of a smooth colour (or grey) pattern; with maker text, an APP1
// segment holding "Qor Veltrano" follows the JFIF segment. Baseline unless
// progressive is asked for.
Bytes MakeJpeg(int width, int height, bool grey = false, bool makerText = false, int subsamp = -1,
               bool progressive = false);
// The JPEG with its frame header claiming another width and height.
Bytes WithClaimedSize(Bytes jpeg, int width, int height);
// A bilevel page as the scan service writes it: a little-endian TIFF of one
// Group 4 strip at 300 dpi, here a white page of width x height (each line
// one bit: no change from the line above it).
Bytes WhiteFaxPage(unsigned width, unsigned height);
// The JPEG with one segment's length running past the end of the data: its
// JFIF segment, or a comment segment put in after the leading APPn segments.
enum class Overrun { App0, Comment };
Bytes WithSegmentPastTheEnd(Bytes jpeg, Overrun which);
bool WriteBytes(const std::wstring& path, const Bytes& data);
// The bytes, then the file's end set at size bytes: what lies after the bytes
// reads as zeros and, on most file systems, takes no room on the disk.
bool WriteBytesSized(const std::wstring& path, const Bytes& data, long long size);
Bytes ReadBytes(const std::wstring& path);
// A log's text as it is while the program still writes it.
std::string ReadLogText(const std::wstring& path);
bool Exists(const std::wstring& path);
long long SizeOf(const std::wstring& path);

// Decoded size and pixels of a JPEG file (RGB).
bool JpegSize(const std::wstring& path, int* w, int* h);
// The header of JPEG data as the library's own decoder reads it (a warning,
// an unusual header or bytes between segments, is no failure): its size, its
// colour space (libjpeg's J_COLOR_SPACE) and its components.
struct JpegHeader {
    int width = 0, height = 0;
    int space = 0;
    int components = 0;
};
bool ReadJpegHeader(const Bytes& jpeg, JpegHeader* header);
// Its size alone.
bool JpegSizeOf(const Bytes& jpeg, int* w, int* h);
bool DecodeRgb(const Bytes& jpeg, int* w, int* h, Bytes* rgb);
// A JPEG with a header the decoder warns about (JFIF 2.01) and a
// quantization table redefined after its scan, which the decoder takes and
// the encoder of a turn refuses; without the warning when warn is false.
Bytes WithTableRedefinedAfterTheScan(Bytes jpeg, bool warn);
// Whether a turned JPEG is whole and decodes as w x h (its JFIF version
// set back to 1.01 first, so that the test's decoder has nothing to warn of).
bool TurnedDecodesAs(Bytes jpeg, int w, int h);
// Runs see(path) while another handle holds the file open for writing (a
// file still being written) and gives its answer in *pSeen; false when the
// file could not be held open.
bool WhileHeldForWriting(const std::wstring& path, const std::function<bool(const std::wstring&)>& see, bool* pSeen);

// A fresh folder of its own under the temporary folder.
std::wstring ScratchDir(const wchar_t* tag);
void RemoveTree(const std::wstring& dir);
int CountFiles(const std::wstring& dir);

}  // namespace doctest
