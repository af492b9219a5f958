/*
 * Streams scanned images into a PDF as pages are added, keeping in memory just one node per page
 * and the file offset of each object. The calls run PDFCreate, PDFAdd once per page in page order,
 * then PDFClose, all sharing the QORPDFDocument. Object numbers 1 to 4 are held back for the page
 * tree, catalog, information and outlines, which can be written only at the end, when the pages
 * are known. Each page takes the next three numbers from 5 on. Image data is copied without
 * decoding; the parsers read just enough of the headers to describe it.
 */
#include "docfile/PdfWriter.h"

#include "docfile/PdfDate.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// JPEG stores its numbers high byte first and the accepted TIFF files low byte first. Assembling
// them from bytes also works at odd addresses.
uint16_t be16(const unsigned char* p) { return uint16_t((p[0] << 8) | p[1]); }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Formats into a stack buffer first. vsnprintf reports the full length even when it cuts the text,
// so a text of 512 characters or more is formatted again into a string of the right size, with the
// argument list restarted because the first pass used it up. A formatting error appends nothing.
void appendf(std::string& out, const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    if (size_t(n) < sizeof buf) {
        out.append(buf, size_t(n));
        return;
    }
    std::string big(size_t(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(&big[0], big.size(), fmt, ap);
    va_end(ap);
    out.append(big.data(), size_t(n));
}

// WriteFile takes a DWORD count, so long data goes out in pieces of at most 1 GiB. A short write
// counts as a failure.
bool writeAll(HANDLE h, const void* data, size_t length)
{
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        DWORD piece = length > 0x40000000 ? 0x40000000 : DWORD(length);
        DWORD done = 0;
        if (!WriteFile(h, p, piece, &done, nullptr) || done != piece)
            return false;
        p += done;
        length -= done;
    }
    return true;
}

// Loops because one ReadFile may deliver less than asked. Reaching the end of the file before
// length bytes is a failure.
bool readAll(HANDLE h, void* data, DWORD length)
{
    char* p = static_cast<char*>(data);
    while (length > 0) {
        DWORD done = 0;
        if (!ReadFile(h, p, length, &done, nullptr) || done == 0)
            return false;
        p += done;
        length -= done;
    }
    return true;
}

// Converts pixels to points at 72 per inch: 2550 pixels at 300 dpi give 612 points. Unless both
// resolutions are known, one pixel becomes one point.
void pageSize(QORPDF_NODE* node, double xdpi, double ydpi)
{
    if (xdpi > 0 && ydpi > 0) {
        node->pageWidth = float(node->width * 72.0 / xdpi);
        node->pageHeight = float(node->height * 72.0 / ydpi);
    } else {
        node->pageWidth = float(node->width);
        node->pageHeight = float(node->height);
    }
}

int parseJpeg(const unsigned char* d, uint32_t n, uint64_t fileSize, QORPDF_NODE* node)
{
    // JFIF segment: units at 13, densities at 14 and 16.
    int xdpi = 0, ydpi = 0;
    // QorPdfParseImage has already required 256 bytes, so the fixed offsets up to 17 need no check
    // of their own.
    const unsigned units = d[13];
    if (units == 1) {
        xdpi = be16(d + 14);
        ydpi = be16(d + 16);
    } else if (units == 2) {
        // Dots per centimetre become dots per inch, cut to a whole number: 118 gives 299.
        xdpi = int(be16(d + 14) * 2.54);
        ydpi = int(be16(d + 16) * 2.54);
    }
    // Walk the marker segments up to the baseline frame header.
    uint64_t pos = 4 + uint64_t(be16(d + 4));
    for (;;) {
        // n covers just the leading bytes of the file, so a frame header lying beyond them also
        // ends here.
        if (pos + 4 > n)
            return QORPDF_E_IMAGE;  // no baseline frame header in the bytes read
        if (d[pos] != 0xFF)
            return QORPDF_E_IMAGE;
        const unsigned marker = d[pos + 1];
        if (marker == 0xC0) {
            if (pos + 10 > n)
                return QORPDF_E_IMAGE;
            // After the marker come two length bytes and one precision byte, which puts the height
            // at 5, the width at 7 and the component count at 9.
            node->height = be16(d + pos + 5);
            node->width = be16(d + pos + 7);
            node->components = d[pos + 9];
            break;
        }
        // Another kind of frame (progressive, extended, lossless...) or the
        // scan data reached first: not a baseline page. Entropy-coded data is
        // never walked as if it were marker segments.
        const bool otherFrame = marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (otherFrame || marker == 0xDA || marker == 0xD9)
            return QORPDF_E_IMAGE;
        // The stored length counts its own two bytes but not the marker, so a value below 2 is
        // malformed. A segment of length 67 moves pos on by 69.
        const unsigned segment = be16(d + pos + 2);
        if (segment < 2)
            return QORPDF_E_IMAGE;
        pos += 2 + uint64_t(segment);
    }
    // Only grey and colour pages have a colour space to declare them with.
    if (node->width <= 0 || node->height <= 0 || (node->components != 1 && node->components != 3))
        return QORPDF_E_IMAGE;
    // The whole JPEG file, headers included, becomes the image stream, so the data starts at 0 and
    // is as long as the file.
    node->kind = 1;
    node->dataOffset = 0;
    node->dataLength = fileSize;
    node->xResolution = xdpi;
    node->yResolution = ydpi;
    pageSize(node, xdpi, ydpi);
    return QORPDF_OK;
}

int parseTiff(const unsigned char* d, uint32_t n, uint64_t fileSize, QORPDF_NODE* node)
{
    // Held in 64 bits so that the range checks below cannot wrap for an offset near 4 GiB.
    const uint64_t ifd = le32(d + 4);
    if (ifd + 2 > n)
        return QORPDF_E_IMAGE;
    const unsigned count = le16(d + ifd);
    // The whole directory, at 12 bytes an entry, must lie in the bytes read; the loop then needs
    // no check per entry.
    if (ifd + 2 + 12ull * count > n)
        return QORPDF_E_IMAGE;

    uint32_t width = 0, height = 0, offset = 0, length = 0;
    // These values stand for tags the file leaves out. A missing compression tag therefore reads
    // as 1 and is refused below, while a missing photometric or fill order tag passes.
    uint32_t compression = 1, photometric = 0, fillOrder = 1, bits = 1, samples = 1, unit = 2;
    double res[2] = {0, 0};
    bool oneStrip = true;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* e = d + ifd + 2 + 12u * i;
        const unsigned tag = le16(e), type = le16(e + 2);
        const uint32_t values = le32(e + 4);
        // A SHORT value sits in the first two bytes of the value field.
        const uint32_t value = (type == 3) ? le16(e + 8) : le32(e + 8);
        switch (tag) {
        case 256: width = value; break;
        case 257: height = value; break;
        case 258: bits = value; break;
        case 259: compression = value; break;
        case 262: photometric = value; break;
        case 266: fillOrder = value; break;
        // With several strips the field holds the position of a list instead of the strip's own
        // offset, so a count other than 1 clears oneStrip.
        case 273: offset = value; oneStrip = oneStrip && values == 1; break;
        case 277: samples = value; break;
        case 279: length = value; oneStrip = oneStrip && values == 1; break;
        case 282:
        case 283: {
            // A resolution is a fraction stored elsewhere in the file. If it lies outside the
            // bytes read, or its denominator is 0, the resolution stays 0 and counts as unknown.
            const uint64_t at = le32(e + 8);
            if (type == 5 && at + 8 <= n) {
                const uint32_t num = le32(d + at), den = le32(d + at + 4);
                res[tag - 282] = den ? double(num) / den : 0;
            }
            break;
        }
        case 296: unit = value; break;
        default: break;
        }
    }
    // The upper limits matter because the node keeps both sizes as signed 32-bit numbers.
    if (!width || !height || !offset || !length || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return QORPDF_E_IMAGE;
    // Only an unchanged Group 4 strip in the fax sense of the bits (white is
    // zero, most significant bit first) can be declared as it is.
    if (compression != 4 || !oneStrip || bits != 1 || samples != 1 || photometric != 0 || fillOrder != 1)
        return QORPDF_E_IMAGE;
    // Added in 64 bits, as two 32-bit values could wrap and slip under fileSize.
    if (uint64_t(offset) + length > fileSize)
        return QORPDF_E_IMAGE;
    // Unit 3 means dots per centimetre and 2 dots per inch. With another unit the numbers say
    // nothing about physical size, so they are dropped.
    if (unit == 3) {
        res[0] *= 2.54;
        res[1] *= 2.54;
    } else if (unit != 2) {
        res[0] = res[1] = 0;
    }
    node->kind = 0;
    node->components = 1;
    node->width = int32_t(width);
    node->height = int32_t(height);
    node->dataOffset = offset;
    node->dataLength = length;
    // Only the stored resolution is rounded; the page size is worked out from the exact values.
    node->xResolution = int32_t(res[0] + 0.5);
    node->yResolution = int32_t(res[1] + 0.5);
    pageSize(node, res[0], res[1]);
    return QORPDF_OK;
}

void freeNodes(QORPDFDocument* doc)
{
    QORPDF_NODE* node = doc->first;
    while (node) {
        QORPDF_NODE* next = node->next;
        std::free(node);
        node = next;
    }
    doc->first = doc->last = nullptr;
}

const char kHeader[] = "%PDF-1.3\n";

}  // namespace

// Chooses the parser by the leading bytes. The minimum of 256 bytes lets both parsers read their
// fixed header fields directly, and n may be smaller than fileSize because just the start of a
// large file is passed in.
int QorPdfParseImage(const unsigned char* d, uint32_t n, uint64_t fileSize, QORPDF_NODE* node)
{
    if (!d || !node)
        return QORPDF_E_PARAM;
    if (fileSize < 256 || n < 256 || n > fileSize)
        return QORPDF_E_IMAGE;
    if (d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0)
        return parseTiff(d, n, fileSize, node);
    if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF && d[3] == 0xE0 && std::memcmp(d + 6, "JFIF", 4) == 0 &&
        d[10] == 0)
        return parseJpeg(d, n, fileSize, node);
    return QORPDF_E_IMAGE;
}

namespace {

// Opens the image, reads its leading bytes and parses them. On success the
// file stays open in *file, positioned after the bytes read.
// A given *buffer (QORPDF_READ_CHUNK bytes) is used as it is; otherwise a new
// one is allocated, and freed again on failure.
int readImage(const wchar_t* imagePath, QORPDF_NODE* node, unsigned char** buffer, uint32_t* bufferSize,
              HANDLE* file)
{
    // Remembered before the outputs are reset, because it decides whether a failure below frees
    // the buffer.
    unsigned char* given = *buffer;
    *buffer = nullptr;
    *bufferSize = 0;
    *file = INVALID_HANDLE_VALUE;
    // Sharing for reading only keeps others from opening the file for writing while its size and
    // data are being relied on.
    HANDLE h = CreateFileW(imagePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return QORPDF_E_OPEN;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size) || size.QuadPart < 256) {
        CloseHandle(h);
        return QORPDF_E_IMAGE;
    }
    const uint32_t want = size.QuadPart < QORPDF_READ_CHUNK ? uint32_t(size.QuadPart) : QORPDF_READ_CHUNK;
    unsigned char* data = given ? given : static_cast<unsigned char*>(std::malloc(want));
    if (!data) {
        CloseHandle(h);
        return QORPDF_E_MEMORY;
    }
    int rc = readAll(h, data, want) ? QorPdfParseImage(data, want, uint64_t(size.QuadPart), node) : QORPDF_E_IMAGE;
    if (rc != QORPDF_OK) {
        CloseHandle(h);
        if (!given)
            std::free(data);
        return rc;
    }
    node->imageFileSize = uint64_t(size.QuadPart);
    *buffer = data;
    *bufferSize = want;
    *file = h;
    return QORPDF_OK;
}

}  // namespace

// Passes a null buffer to readImage so that a new one is allocated, then closes the file at once.
// On failure *buffer is null and there is nothing to free.
extern "C" int GetImageFileInfo(const wchar_t* imagePath, QORPDF_NODE* node, unsigned char** buffer,
                                uint32_t* bufferSize)
{
    if (!imagePath || !node || !buffer || !bufferSize)
        return QORPDF_E_PARAM;
    HANDLE h = INVALID_HANDLE_VALUE;
    *buffer = nullptr;
    int rc = readImage(imagePath, node, buffer, bufferSize, &h);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return rc;
}

extern "C" QORPDFDocument* PDFCreate(const wchar_t* path)
{
    // The length limit guarantees that the path and its terminator fit doc->path when it is copied
    // below.
    if (!path || !*path || std::wcslen(path) > QORPDF_MAX_PATH)
        return nullptr;
    HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    auto* doc = static_cast<QORPDFDocument*>(std::calloc(1, sizeof(QORPDFDocument)));
    // Either failure removes the file just created, so no empty PDF is left behind.
    if (!doc || !writeAll(h, kHeader, sizeof kHeader - 1)) {
        std::free(doc);
        CloseHandle(h);
        DeleteFileW(path);
        return nullptr;
    }
    std::wcscpy(doc->path, path);
    doc->file = h;
    // The header without its terminating zero is 9 bytes, so the first page object starts at
    // offset 9.
    doc->offset = sizeof kHeader - 1;
    doc->nextObject = 5;
    doc->imageCounter = 0;
    return doc;
}

// Writes three objects: the page, its image and the short content stream that draws the image. The
// texts and offsets are all prepared first, and the document's counters move only after every byte
// is written.
extern "C" int PDFAdd(QORPDFDocument* doc, const wchar_t* imagePath)
{
    if (!doc || !imagePath)
        return QORPDF_E_PARAM;
    if (!doc->file || doc->file == INVALID_HANDLE_VALUE)
        return QORPDF_E_NOFILE;
    if (doc->failed)
        return QORPDF_E_WRITE;
    // Also bounds the xref array: 2000 pages use object numbers up to 6004, below its 10004
    // entries.
    if (doc->pageCount >= QORPDF_MAX_PAGES)
        return QORPDF_E_PAGES;

    auto* node = static_cast<QORPDF_NODE*>(std::calloc(1, sizeof(QORPDF_NODE)));
    if (!node)
        return QORPDF_E_MEMORY;
    // One buffer serves every page of the document.
    if (!doc->buffer)
        doc->buffer = static_cast<unsigned char*>(std::malloc(QORPDF_READ_CHUNK));
    if (!doc->buffer) {
        std::free(node);
        return QORPDF_E_MEMORY;
    }
    unsigned char* buffer = doc->buffer;
    uint32_t bufferSize = 0;
    HANDLE source = INVALID_HANDLE_VALUE;
    int rc = readImage(imagePath, node, &buffer, &bufferSize, &source);
    // Keeps offsets within 32 bits and below 2 GiB. The room left above the limit holds the last
    // page's texts and the closing objects: for 2000 pages about 30,000 bytes of page references
    // and 120,100 bytes of cross-reference entries.
    if (rc == QORPDF_OK && (node->dataLength > QORPDF_SIZE_LIMIT ||
                            uint64_t(doc->offset) + node->dataLength > QORPDF_SIZE_LIMIT))
        rc = QORPDF_E_SIZE;
    // Data beyond the bytes read is copied on from the same open file: the
    // part already read is written from the buffer, the rest follows from
    // where that reading stopped.
    const bool inBuffer = rc == QORPDF_OK && uint64_t(node->dataOffset) + node->dataLength <= bufferSize;
    // readImage leaves the file just after the bytes it read. A strip starting at 600,000 when
    // 524,288 bytes were read needs a seek; one starting within those bytes, or exactly at their
    // end, does not.
    if (rc == QORPDF_OK && !inBuffer && node->dataOffset > bufferSize) {
        LARGE_INTEGER at;
        at.QuadPart = node->dataOffset;
        if (!SetFilePointerEx(source, at, nullptr, FILE_BEGIN))
            rc = QORPDF_E_IMAGE;
    }
    // Nothing has reached the PDF yet, so a refused image leaves the document usable for further
    // pages.
    if (rc != QORPDF_OK) {
        if (source != INVALID_HANDLE_VALUE)
            CloseHandle(source);
        std::free(node);
        return rc;
    }

    // The page object gets n, the image n + 1 and the content stream n + 2.
    const uint32_t n = doc->nextObject;
    const int32_t im = doc->imageCounter;
    const double w = node->pageWidth, h = node->pageHeight;
    std::string first, second;
    first.reserve(640);
    doc->xref[n] = doc->offset;
    if (node->kind == 1) {
        appendf(first,
                "%010u 0 obj\n<< /Type /Page /Parent 1 0 R /Resources << /XObject << /Im%05d %010u 0 R >> "
                "%s/MediaBox [ 0 0 %013.2f %013.2f ] /Contents %010u 0 R >>\nendobj\n",
                n, im, n + 1, node->components == 3 ? "/ProcSet [ /PDF /ImageC ] >> " : "/ProcSet [ /PDF /ImageB ] >> ",
                w, h, n + 2);
        // Taken while first holds only the page object, so its length gives the start of the image
        // object.
        doc->xref[n + 1] = doc->offset + uint32_t(first.size());
        appendf(first,
                "%010u 0 obj\n<< /Type /XObject /Subtype /Image /Name /Im%05d /Width %010d /Height %010d "
                "/BitsPerComponent 8 /Filter /DCTDecode %s%s/Length %020llu >>\nstream\n",
                n + 1, im, node->width, node->height,
                node->components == 3 ? "/ColorSpace /DeviceRGB     " : "/ColorSpace /DeviceGray    ",
                node->components == 3 ? "/Decode [ 0.0 1.0 0.0 1.0 0.0 1.0 ]\n"
                                      : "/Decode                                                [ 0.0 1.0 ]\n",
                (unsigned long long)node->dataLength);
    } else {
        // Columns and Rows repeat the pixel size because the fax decoder needs the line length;
        // Group 4 data does not carry it.
        appendf(first,
                "%010u 0 obj\n<< /Type /Page /Parent 1 0 R /Resources << /XObject << /Im%05d %010u 0 R >> "
                "/ProcSet [ /PDF /ImageB ] >> /MediaBox [ 0 0 %013.2f %013.2f ] /Contents %010u 0 R >>\nendobj\n",
                n, im, n + 1, w, h, n + 2);
        doc->xref[n + 1] = doc->offset + uint32_t(first.size());
        appendf(first,
                "%010u 0 obj\n<< /Type /XObject /Subtype /Image /Name /Im%05d /Width %010d /Height %010d "
                "/BitsPerComponent 1 /Filter /CCITTFaxDecode /ColorSpace /DeviceGray    "
                "/DecodeParms << /K -1 /Columns %010d /Rows %010d >>\n/Length %020llu >>\nstream\n",
                n + 1, im, node->width, node->height, node->width, node->height,
                (unsigned long long)node->dataLength);
    }
    // The 18 is the length of the closing text that starts second, which lies between the image
    // data and the content object. Changing that text means changing this number and the one used
    // for doc->offset below.
    const uint32_t contentAt = doc->offset + uint32_t(first.size() + node->dataLength) + 18;
    second = "\nendstream\nendobj\n";
    std::string drawing;
    // An image is drawn into a square of one unit, so the matrix stretches it to the page size in
    // points. A page of 612 by 792 gives a text of 55 bytes, its line feed included in the stream
    // length.
    appendf(drawing, "q %013.2f 0 0 %013.2f 0 0 cm /Im%05d Do Q\n", w, h, im);
    appendf(second, "%010u 0 obj\n<< /Length %010u >>\nstream\n%sendstream\nendobj\n", n + 2,
            unsigned(drawing.size()), drawing.c_str());
    doc->xref[n + 2] = contentAt;

    // From the first byte written on, a failure leaves an incomplete page in
    // the file: the document then refuses further pages and its close.
    rc = QORPDF_OK;
    if (!writeAll(doc->file, first.data(), first.size())) {
        rc = QORPDF_E_WRITE;
    } else if (inBuffer) {
        if (!writeAll(doc->file, buffer + node->dataOffset, size_t(node->dataLength)))
            rc = QORPDF_E_WRITE;
    } else {
        uint64_t left = node->dataLength;
        if (node->dataOffset < bufferSize) {
            // For 700,000 bytes starting at 8 with 524,288 read, 524,280 come from the buffer and
            // 175,720 remain to be copied.
            const uint32_t head = bufferSize - node->dataOffset;
            if (!writeAll(doc->file, buffer + node->dataOffset, head))
                rc = QORPDF_E_WRITE;
            left -= head;
        }
        while (left > 0 && rc == QORPDF_OK) {
            const DWORD piece = left < bufferSize ? DWORD(left) : DWORD(bufferSize);
            // Reuses the buffer, whose first contents have been written by now. If the source ends
            // early the loop stops through rc.
            if (!readAll(source, buffer, piece))
                rc = QORPDF_E_IMAGE;
            else if (!writeAll(doc->file, buffer, piece))
                rc = QORPDF_E_WRITE;
            left -= piece;
        }
    }
    if (rc == QORPDF_OK && !writeAll(doc->file, second.data(), second.size()))
        rc = QORPDF_E_WRITE;
    if (source != INVALID_HANDLE_VALUE)
        CloseHandle(source);
    if (rc != QORPDF_OK) {
        // The counters still describe the state before this page while the file may hold part of
        // it, so later offsets would be wrong.
        doc->failed = true;
        std::free(node);
        return rc;
    }
    node->pageObject = n;
    // contentAt already includes the 18 bytes at the start of second, so they are taken off here.
    doc->offset = contentAt + uint32_t(second.size() - 18);
    doc->nextObject = n + 3;
    doc->imageCounter = im + 1;
    // Appending at the end keeps the order of the calls, which PDFClose turns into the page order.
    if (doc->last)
        doc->last->next = node;
    else
        doc->first = node;
    doc->last = node;
    doc->pageCount++;
    return QORPDF_OK;
}

// Finishes the file and gives back everything the document owns. A refusal with QORPDF_E_PARAM
// comes before anything is written or freed, so doc stays valid for another call. Other results,
// errors included, free it, and doc must not be used again.
extern "C" int PDFClose(QORPDFDocument* doc, const char* creator)
{
    if (!doc || !creator)
        return QORPDF_E_PARAM;
    // The Creator is written as a literal string and read back up to its
    // closing parenthesis: refuse texts that would not read back as written.
    const size_t creatorLength = std::strlen(creator);
    if (creatorLength > QORPDF_MAX_CREATOR || std::strpbrk(creator, "()\\\r\n"))
        return QORPDF_E_PARAM;

    int rc = QORPDF_OK;
    if (!doc->file || doc->file == INVALID_HANDLE_VALUE) {
        rc = QORPDF_E_NOFILE;
    } else if (doc->failed) {
        rc = QORPDF_E_WRITE;
    } else if (doc->pageCount == 0) {
        // No closing objects are written for a document without pages; the file stays on disk with
        // just its header.
        rc = QORPDF_E_EMPTY;
    } else {
        std::string text;
        // A page reference takes 15 bytes and a cross-reference entry 20, so the text rarely has
        // to grow.
        text.reserve(256 + 15 * size_t(doc->pageCount) + 20 * size_t(doc->nextObject));
        uint32_t at = doc->offset;
        // Objects 1 to 4 come last in the file although their numbers are the lowest; readers find
        // them through these offsets.
        doc->xref[1] = at;
        text += "1 0 obj\n<< /Type /Pages /Kids [";
        for (QORPDF_NODE* node = doc->first; node; node = node->next)
            appendf(text, " %010u 0 R", node->pageObject);
        appendf(text, " ] /Count %05u >>\nendobj\n", doc->pageCount);
        doc->xref[2] = at + uint32_t(text.size());
        text += "2 0 obj\n<< /Type /Catalog /Pages 1 0 R /Outlines 4 0 R >>\nendobj\n";
        doc->xref[3] = at + uint32_t(text.size());
        char date[40];
        QorPdfCurrentDate(date, sizeof date);
        appendf(text,
                "3 0 obj\n<< /Creator(%s) /Producer(Qor PDF Scan Library %s) /CreationDate(D:%s) /ModDate(D:%s) "
                ">>\nendobj\n",
                creator, "1.0", date, date);
        doc->xref[4] = at + uint32_t(text.size());
        text += "4 0 obj\n<< /Type /Outlines /Count 0 >>\nendobj\n";
        // Measured before the xref keyword is appended, because startxref must point at that
        // keyword.
        const uint32_t xrefAt = at + uint32_t(text.size());
        // The count includes the free entry 0. After one page nextObject is 8, giving entries 0 to
        // 7.
        appendf(text, "xref\n0 %010u\n0000000000 65535 f \n", doc->nextObject);
        // The space before the line feed belongs to the format: each entry must be exactly 20
        // bytes long.
        for (uint32_t k = 1; k < doc->nextObject; ++k)
            appendf(text, "%010u 00000 n \n", doc->xref[k]);
        appendf(text, "trailer\n<<\n/Size %010u\n/Root 2 0 R\n/Info 3 0 R\n>>\nstartxref\n%020u\n%%%%EOF\n",
                doc->nextObject, xrefAt);
        if (!writeAll(doc->file, text.data(), text.size()))
            rc = QORPDF_E_WRITE;
        // The caller removes the page images once the document is closed:
        // the document must be on the disk before that, not in its cache.
        else if (!FlushFileBuffers(doc->file))
            rc = QORPDF_E_WRITE;
    }
    if (doc->file && doc->file != INVALID_HANDLE_VALUE) {
        // Closing can report a late write error, but it does not replace an earlier one.
        if (!CloseHandle(doc->file) && rc == QORPDF_OK)
            rc = QORPDF_E_WRITE;
    }
    freeNodes(doc);
    std::free(doc->buffer);
    std::free(doc);
    return rc;
}
