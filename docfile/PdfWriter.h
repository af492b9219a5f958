#pragma once
// The document library's own PDF 1.3 writer: one page per scanned image,
// JPEG pages embedded unchanged (DCTDecode), bilevel pages as the unchanged
// Group 4 strip of a little-endian TIFF (CCITTFaxDecode, K -1). The byte
// layout is fixed-width throughout; the editor (PdfEditor.h) relies on it.
#include <cstdint>
#include <windows.h>

enum : int {
    QORPDF_OK = 0,
    QORPDF_E_PARAM = -1,
    QORPDF_E_NOFILE = -10,
    QORPDF_E_WRITE = -11,
    QORPDF_E_OPEN = -13,
    QORPDF_E_IMAGE = -14,
    QORPDF_E_MEMORY = -15,
    QORPDF_E_PAGES = -16,
    QORPDF_E_EMPTY = -17,
    QORPDF_E_SIZE = -18,
};

enum : uint32_t {
    QORPDF_MAX_PAGES = 2000,
    QORPDF_MAX_PATH = 511,                  // characters of the output path
    QORPDF_MAX_CREATOR = 127,               // bytes of the Creator text
    QORPDF_READ_CHUNK = 524288,             // leading bytes read / copy piece
    QORPDF_MAX_XREF = 10004,                // object numbers with room
};
constexpr uint32_t QORPDF_SIZE_LIMIT = 2147251520u;  // 2 GiB less 232,128

// One page of a document being written.
struct QORPDF_NODE {
    QORPDF_NODE* next;
    int32_t kind;            // 1 JPEG, 0 bilevel TIFF
    int32_t components;      // JPEG colour components (1 or 3)
    uint32_t dataOffset;     // image data inside the image file
    uint64_t dataLength;
    int32_t width;           // pixels
    int32_t height;
    int32_t xResolution;     // dots per inch, 0 when the image gives none
    int32_t yResolution;
    float pageWidth;         // points
    float pageHeight;
    uint32_t pageObject;     // object number of the page object
    uint64_t imageFileSize;
};

// One document being written (PDFCreate .. PDFClose).
struct QORPDFDocument {
    QORPDF_NODE* first;
    QORPDF_NODE* last;
    uint32_t pageCount;
    wchar_t path[QORPDF_MAX_PATH + 1];
    HANDLE file;                   // INVALID_HANDLE_VALUE when none
    uint32_t nextObject;           // starts at 5; 1-4 are the closing objects
    uint32_t offset;               // bytes written so far
    int32_t imageCounter;          // the number in the image names /Im%05d
    bool failed;                   // a page was left incomplete in the file
    unsigned char* buffer;         // the one read/copy buffer (QORPDF_READ_CHUNK bytes)
    uint32_t xref[QORPDF_MAX_XREF]; // offset of each object's "obj" line
};

extern "C" {
// Creates (or truncates) the file and writes the header. nullptr on failure.
QORPDFDocument* PDFCreate(const wchar_t* path);
// Appends one page made from a JFIF JPEG or a Group 4 little-endian TIFF.
int PDFAdd(QORPDFDocument* doc, const wchar_t* imagePath);
// Writes the closing objects, the cross-reference section and the trailer,
// closes the file and frees the document (except for a missing argument).
int PDFClose(QORPDFDocument* doc, const char* creator);
// Reads the image's leading bytes into *buffer (freed by the caller with
// free()), recognises the format and fills the node. *bufferSize receives
// the number of bytes read.
int GetImageFileInfo(const wchar_t* imagePath, QORPDF_NODE* node,
                     unsigned char** buffer, uint32_t* bufferSize);
}

// Parses an image's leading bytes (the first min(size, 512 KiB) bytes of a
// file of fileSize bytes) into the node. Shared by GetImageFileInfo and tests.
int QorPdfParseImage(const unsigned char* data, uint32_t length, uint64_t fileSize,
                     QORPDF_NODE* node);
