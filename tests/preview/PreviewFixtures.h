#pragma once
// Documents for the preview tests, made by the document file library from
// pictures drawn here, and a message pump that lets the preview settle.
#include <windows.h>
#include <string>
#include <vector>

#include "views/QorNeloImage.h"

class CDlgPreview;

namespace previewtest {

using Bytes = std::vector<unsigned char>;

// A JPEG of one colour, or (quadrants) red top left, green top right, blue
// bottom left, yellow bottom right; with the maker's text this system writes.
Bytes SolidJpeg(int w, int h, COLORREF colour, bool makerText = true, int quality = 90);
Bytes QuadrantJpeg(int w, int h);
// A bilevel page as a CCITT G4 TIFF (one strip), 64 pixels wide and h high
// (a multiple of 4): white, with a black band over the middle half.
Bytes BilevelTiff(int h);
// A JPEG of noise (large files for the benchmark).
Bytes NoiseJpeg(int w, int h, COLORREF tint, unsigned seed);
// A JPEG (4:2:0) of RGB pixels w by h, with the maker's text when asked.
Bytes CompressJpeg(const std::vector<unsigned char>& rgb, int w, int h, int quality, bool makerText);
bool WriteBytes(const std::wstring& path, const Bytes& data);
std::wstring ScratchDir(const wchar_t* tag);
void RemoveTree(const std::wstring& dir);

extern const COLORREF kPageColours[5];

// A document record that tests copy freely.
struct Doc {
    CQorNeloImage rec;
    Doc() = default;
    Doc(const Doc& o) { rec.CopyFrom(o.rec); }
    Doc& operator=(const Doc& o) { rec.CopyFrom(o.rec); return *this; }
    CQorNeloImage* operator->() { return &rec; }
    CQorNeloImage* operator&() { return &rec; }
};

// A document made by CreateNeloFile: kind 0 PDF, 1 JPEG file (one page),
// 2 JPEG folder. Returns its record as the file views keep it.
Doc MakeDocument(int nType, const std::wstring& saveFolder, const std::wstring& thumbFolder,
                           const std::wstring& name, const std::vector<Bytes>& pages);
std::vector<Bytes> ColourPages(int n, int w = 240, int h = 320);

// Registers the preview's window class as the program does at its start.
void RegisterPreviewClass();

// Handles messages (through the pre-translation) until none is left and the
// preview's strip loader is idle.
void Settle(CDlgPreview* pDlg = nullptr);
// Posts a key to a window and lets the preview settle.
void Key(HWND hWnd, UINT vk, bool ctrl = false, bool shift = false, CDlgPreview* pDlg = nullptr);
// Mouse messages to a window (client coordinates).
void Click(HWND hWnd, int x, int y, WPARAM flags, CDlgPreview* pDlg);

// The colour in the middle of a picture file (decoded).
COLORREF CentreColour(const std::wstring& path);
bool Near(COLORREF a, COLORREF b, int tolerance = 40);

} // namespace previewtest
