#pragma once
// Editor of the PDF files the document library's own writer made: page
// deletion and rotation kept in memory, a full rewrite on save, page counts,
// recognition of its own files and extraction of one page's image. Files of
// any other origin are refused.
#include <cstdint>
#include <windows.h>

enum : int {
    QORPDFED_OK = 0,
    QORPDFED_E_PARAM = -1,
    QORPDFED_E_OPEN = -10,
    QORPDFED_E_FORMAT = -11,
    QORPDFED_E_MEMORY = -12,
    QORPDFED_E_TEMP = -13,
    QORPDFED_E_WRITE = -14,
};

// Kinds of an extracted page image.
enum : int { QORPDF_IMAGE_JPEG = 0, QORPDF_IMAGE_TIFF = 1 };

constexpr uint32_t QORPDF_TIFF_HEADER_SIZE = 198;

struct QORPDFEditDocument;  // opaque; created by QORPDFOpen

extern "C" {
int QORPDFOpen(const wchar_t* path, QORPDFEditDocument** document);
int QORPDFPageDelete(QORPDFEditDocument* document, int page);
int QORPDFPageRotate(QORPDFEditDocument* document, int page, int angle);
int QORPDFSave(QORPDFEditDocument* document, const char* creatorPrefix, const wchar_t* path);
void FreeDocument(QORPDFEditDocument** document);
int CheckIsEditable(const wchar_t* path);
int GetProcessingPageNo(void);
// *data is allocated with malloc() and freed by the caller with free().
int QORPDFGetImageFileData(const wchar_t* path, int page, unsigned char** data, uint32_t* size, int* kind,
                           int* rotation);
int QORPDFGetPageCount(const wchar_t* path);
}

// The little-endian TIFF header put before an extracted bilevel page.
void QorPdfMakeTiffHeader(unsigned char out[QORPDF_TIFF_HEADER_SIZE], uint32_t width, uint32_t height,
                          uint32_t dataLength, uint32_t resolution);
