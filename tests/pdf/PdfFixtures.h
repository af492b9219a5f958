#pragma once
// Test images and files made at run time: real JPEGs from libjpeg-turbo,
// little-endian TIFFs with chosen tags around a given strip.
#include <cstdint>
#include <string>
#include <vector>

namespace pdftest {

using Bytes = std::string;

Bytes ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const Bytes& data);
bool FileExists(const std::wstring& path);

// A fresh, empty folder of its own under the temporary folder.
std::wstring MakeScratchDir(const wchar_t* tag);
void RemoveTree(const std::wstring& dir);

// A JFIF JPEG of a smooth pattern; components 1 (grey) or 3 (colour).
Bytes MakeJpeg(int width, int height, int components, bool progressive = false);
// Rewrites the JFIF density fields (units byte at 13, densities at 14/16).
void SetJfifDensity(Bytes& jpeg, int units, int x, int y);

struct TiffImage {
    uint32_t width = 64, height = 32;
    int compression = 4, photometric = 0, fillOrder = 0;  // 0: tag left out
    int strips = 1;
    uint32_t xNum = 300, xDen = 1, yNum = 300, yDen = 1;
    int unit = 2;                       // 0: tag left out
    uint32_t stripLength = 300;         // bytes of strip data
    int64_t lengthOverride = -1;        // StripByteCounts written instead
    bool bigEndian = false;
    bool omitWidth = false;
};
// Returns the file; *strip receives the strip bytes.
Bytes MakeTiff(const TiffImage& image, Bytes* strip = nullptr);

// The n-th occurrence (from 0) of text in data, or npos.
size_t FindNth(const Bytes& data, const std::string& text, int n = 0);

}  // namespace pdftest
