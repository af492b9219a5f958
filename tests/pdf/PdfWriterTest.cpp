// The writer's byte layout, page sizes, limits and refusals.
#include "PdfFixtures.h"

#include "docfile/PdfDate.h"
#include "docfile/PdfEditor.h"
#include "docfile/PdfWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

using namespace pdftest;

namespace {

// Gives each test its own folder and removes it afterwards. File names are appended directly to
// dir, without a separator in between.
class PdfWriter : public ::testing::Test {
protected:
    void SetUp() override { dir = MakeScratchDir(L"writer"); }
    void TearDown() override { RemoveTree(dir); }
    std::wstring Put(const wchar_t* name, const Bytes& data)
    {
        std::wstring p = dir + name;
        EXPECT_TRUE(WriteFileBytes(p, data));
        return p;
    }
    std::wstring dir;
};

const char kCreator[] = "Qor Veltrano Connect Application V1.0L30 for Windows #VS-A1";

// Rebuilds the expected file piece by piece and compares it in file order. The offsets noted on
// the way are then used to predict the cross-reference table, so a shift of one byte anywhere
// shows up in both places.
TEST_F(PdfWriter, OnePageJpegDocumentHasTheFixedLayout)
{
    Bytes jpeg = MakeJpeg(300, 200, 3);
    SetJfifDensity(jpeg, 1, 150, 100);  // 144 x 144 points
    const std::wstring img = Put(L"p1.jpg", jpeg), pdf = dir + L"one.pdf";
    QORPDFDocument* doc = PDFCreate(pdf.c_str());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(PDFAdd(doc, img.c_str()), 0);
    ASSERT_EQ(PDFClose(doc, kCreator), 0);
    const Bytes f = ReadFileBytes(pdf);

    // Objects 1 to 4 are kept for the page tree, catalog, info and outlines, which are written on
    // closing. The first page therefore starts at 5, with its image as 6 and its drawing text as
    // 7. Numbers are padded to a fixed width, so lengths don't depend on values.
    const std::string page =
        "0000000005 0 obj\n<< /Type /Page /Parent 1 0 R /Resources << /XObject << /Im00000 0000000006 0 R >> "
        "/ProcSet [ /PDF /ImageC ] >> /MediaBox [ 0 0 0000000144.00 0000000144.00 ] /Contents 0000000007 0 R "
        ">>\nendobj\n";
    char len[32];
    std::snprintf(len, sizeof len, "%020u", unsigned(jpeg.size()));
    const std::string image =
        "0000000006 0 obj\n<< /Type /XObject /Subtype /Image /Name /Im00000 /Width 0000000300 /Height 0000000200 "
        "/BitsPerComponent 8 /Filter /DCTDecode /ColorSpace /DeviceRGB     /Decode [ 0.0 1.0 0.0 1.0 0.0 1.0 ]\n"
        "/Length " + std::string(len) + " >>\nstream\n";
    // The first lines close the image object. The length of 55 covers the 54 characters of the
    // drawing text and its line break.
    const std::string content =
        "\nendstream\nendobj\n0000000007 0 obj\n<< /Length 0000000055 >>\nstream\n"
        "q 0000000144.00 0 0 0000000144.00 0 0 cm /Im00000 Do Q\nendstream\nendobj\n";
    const std::string tail1 =
        "1 0 obj\n<< /Type /Pages /Kids [ 0000000005 0 R ] /Count 00001 >>\nendobj\n"
        "2 0 obj\n<< /Type /Catalog /Pages 1 0 R /Outlines 4 0 R >>\nendobj\n"
        "3 0 obj\n<< /Creator(" + std::string(kCreator) + ") /Producer(Qor PDF Scan Library 1.0) /CreationDate(D:";
    size_t at = 0;
    // An ASSERT inside a lambda leaves only the lambda. After a mismatch the position doesn't
    // advance and the test goes on, so the first reported failure is the one to look at.
    auto expectAt = [&](const std::string& text) {
        ASSERT_EQ(f.compare(at, text.size(), text), 0) << "at " << at << ":\n" << f.substr(at, text.size());
        at += text.size();
    };
    expectAt("%PDF-1.3\n");
    // Object 5 directly follows the 9-byte header, so its offset is 9.
    const size_t obj5 = at, obj6 = obj5 + page.size();
    expectAt(page);
    expectAt(image);
    ASSERT_EQ(f.compare(at, jpeg.size(), jpeg), 0);
    at += jpeg.size();
    // The image object still has to be closed by "\nendstream\nendobj\n", which is 18 bytes,
    // before object 7 begins.
    const size_t obj7 = at + 18;
    expectAt(content);
    // With one page, object 1 is 72 bytes long and object 2 is 65. Both lengths are fixed because
    // their numbers are padded; a further page would lengthen the Kids list.
    const size_t obj1 = at, obj2 = obj1 + 72, obj3 = obj2 + 65;
    expectAt(tail1);
    // Both dates are the same local time with its zone suffix.
    std::smatch m;
    const std::string rest = f.substr(at);
    // The time of writing can't be predicted, so the dates are matched by pattern: 14 digits, a
    // sign, then hours and minutes of the zone. The match also covers the end of object 3, and its
    // length moves the position on.
    ASSERT_TRUE(std::regex_search(rest, m, std::regex(R"(^(\d{14}[+-]\d\d'\d\d')\) /ModDate\(D:(\d{14}[+-]\d\d'\d\d')\) >>\nendobj\n)")));
    EXPECT_EQ(m[1].str(), m[2].str());
    at += size_t(m.length(0));
    const size_t obj4 = at;
    expectAt("4 0 obj\n<< /Type /Outlines /Count 0 >>\nendobj\n");
    const size_t xref = at;
    char entries[256];
    // The entries go by object number, although objects 5 to 7 come first in the file. Each entry
    // is exactly 20 bytes, including the blank before the line break, as the PDF format demands.
    std::snprintf(entries, sizeof entries,
                  "xref\n0 0000000008\n0000000000 65535 f \n%010zu 00000 n \n%010zu 00000 n \n%010zu 00000 n \n"
                  "%010zu 00000 n \n%010zu 00000 n \n%010zu 00000 n \n%010zu 00000 n \n",
                  obj1, obj2, obj3, obj4, obj5, obj6, obj7);
    expectAt(entries);
    char trailer[128];
    std::snprintf(trailer, sizeof trailer, "trailer\n<<\n/Size 0000000008\n/Root 2 0 R\n/Info 3 0 R\n>>\nstartxref\n%020zu\n%%%%EOF\n", xref);
    expectAt(trailer);
    // Nothing may follow the end marker. In the sum below, 141 is the info object without its
    // Creator text, 46 the outlines object, 18 the heading of the table, 20 * 8 its entries, 55
    // the trailer dictionary and 37 the closing lines.
    EXPECT_EQ(at, f.size());
    // Predicted size: everything but the image is of fixed width.
    EXPECT_EQ(f.size(), 9 + page.size() + image.size() + jpeg.size() + content.size() + 72 + 65 +
                            (std::string(kCreator).size() + 141) + 46 + 18 + 20 * 8 + 55 + 37);
    // The last 37 bytes are "startxref\n" with 10, the padded offset with 20 and "\n%%EOF\n" with
    // 7, so a reader can find the offset at a fixed distance from the end.
    const std::string last = f.substr(f.size() - 37);
    EXPECT_EQ(last.substr(0, 10), "startxref\n");
    EXPECT_EQ(last.substr(30), "\n%%EOF\n");
}

struct ImageClass {
    const char* name;
    int kind;  // 3 colour JPEG, 1 grey JPEG, 0 bilevel TIFF
    const char* procSet;
    const char* imageLine;
};

// Grey and bilevel pages share the ImageB procedure set and differ in filter and bit depth. The
// runs of blanks in the expected lines are part of the layout and have to match exactly.
TEST_F(PdfWriter, PageAndImageDictionariesFollowTheImageClass)
{
    const ImageClass cases[] = {
        {"colour", 3, "/ProcSet [ /PDF /ImageC ] >> ",
         "/BitsPerComponent 8 /Filter /DCTDecode /ColorSpace /DeviceRGB     /Decode [ 0.0 1.0 0.0 1.0 0.0 1.0 ]\n/Length "},
        {"grey", 1, "/ProcSet [ /PDF /ImageB ] >> ",
         "/BitsPerComponent 8 /Filter /DCTDecode /ColorSpace /DeviceGray    /Decode                                                [ 0.0 1.0 ]\n/Length "},
        {"bilevel", 0, "/ProcSet [ /PDF /ImageB ] >> ",
         "/BitsPerComponent 1 /Filter /CCITTFaxDecode /ColorSpace /DeviceGray    /DecodeParms << /K -1 /Columns 0000000064 /Rows 0000000032 >>\n/Length "},
    };
    for (const ImageClass& c : cases) {
        SCOPED_TRACE(c.name);
        // A kind other than 0 doubles as the number of JPEG components; 0 selects the TIFF
        // builder, whose default picture also has to be 64 by 32 to fit the expected text.
        Bytes img = c.kind ? MakeJpeg(64, 32, c.kind) : MakeTiff(TiffImage());
        std::wstring path = Put(c.kind ? L"i.jpg" : L"i.tif", img), pdf = dir + L"c.pdf";
        QORPDFDocument* doc = PDFCreate(pdf.c_str());
        ASSERT_EQ(PDFAdd(doc, path.c_str()), 0);
        ASSERT_EQ(PDFClose(doc, kCreator), 0);
        Bytes f = ReadFileBytes(pdf);
        EXPECT_NE(f.find(std::string("0000000006 0 R >> ") + c.procSet + "/MediaBox"), Bytes::npos);
        EXPECT_NE(f.find(std::string("/Height 0000000032 ") + c.imageLine), Bytes::npos);
    }
}

// One picture with its resolution and the page box it must give. The denominators matter only for
// TIFF, since a JFIF density is a plain whole number.
struct SizeCase {
    const char* name;
    bool jpeg;
    int units;        // JFIF units, or TIFF ResolutionUnit (0: tag left out)
    uint32_t xNum, xDen, yNum, yDen;
    uint32_t width, height;
    const char* mediaBox;
};

// The page size in points is pixels / dots per inch * 72. Without a usable resolution (no absolute
// unit, or a zero denominator) one pixel becomes one point, as in 640 by 480.
TEST_F(PdfWriter, PageSizeComesFromTheImageResolution)
{
    // For JPEG, 118 dots per cm is 299.72 per inch, and the expected box needs that cut to 299:
    // 299 / 299 * 72 = 72. The TIFF value of 118.11 per cm gives 299.9994 and must not be cut the
    // same way: 2480 / 300 * 72 = 595.20, while 299 would give 597.19.
    const SizeCase cases[] = {
        {"jpeg dpi", true, 1, 200, 1, 100, 1, 400, 300, "[ 0 0 0000000144.00 0000000216.00 ]"},
        {"jpeg dots per cm", true, 2, 118, 1, 118, 1, 299, 598, "[ 0 0 0000000072.00 0000000144.00 ]"},
        {"jpeg no unit", true, 0, 1, 1, 1, 1, 320, 240, "[ 0 0 0000000320.00 0000000240.00 ]"},
        {"tiff A4 300 dpi", false, 2, 300, 1, 300, 1, 2480, 3508, "[ 0 0 0000000595.20 0000000841.92 ]"},
        {"tiff rational", false, 2, 600, 2, 400, 2, 600, 400, "[ 0 0 0000000144.00 0000000144.00 ]"},
        {"tiff inch by default", false, 0, 150, 1, 150, 1, 300, 150, "[ 0 0 0000000144.00 0000000072.00 ]"},
        {"tiff centimetre", false, 3, 11811, 100, 11811, 100, 2480, 3508, "[ 0 0 0000000595.20 0000000841.92 ]"},
        {"tiff no absolute unit", false, 1, 300, 1, 300, 1, 640, 480, "[ 0 0 0000000640.00 0000000480.00 ]"},
        {"tiff zero denominator", false, 2, 300, 0, 300, 0, 640, 480, "[ 0 0 0000000640.00 0000000480.00 ]"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes img;
        if (c.jpeg) {
            img = MakeJpeg(int(c.width), int(c.height), 3);
            SetJfifDensity(img, c.units, int(c.xNum), int(c.yNum));
        } else {
            TiffImage s;
            s.width = c.width;
            s.height = c.height;
            s.unit = c.units;
            s.xNum = c.xNum, s.xDen = c.xDen, s.yNum = c.yNum, s.yDen = c.yDen;
            img = MakeTiff(s);
        }
        std::wstring path = Put(L"s.img", img), pdf = dir + L"s.pdf";
        QORPDFDocument* doc = PDFCreate(pdf.c_str());
        ASSERT_EQ(PDFAdd(doc, path.c_str()), 0);
        ASSERT_EQ(PDFClose(doc, kCreator), 0);
        Bytes f = ReadFileBytes(pdf);
        EXPECT_NE(f.find(std::string("/MediaBox ") + c.mediaBox + " /Contents"), Bytes::npos)
            << f.substr(f.find("/MediaBox"), 50);
        // The drawing text scales the image to the same box.
        const std::string box = c.mediaBox;
        // "[ 0 0 " takes 6 characters and each padded number 13, so the width starts at 6 and the
        // height, after one blank, at 20.
        const std::string w = box.substr(6, 13), h = box.substr(20, 13);
        EXPECT_NE(f.find("q " + w + " 0 0 " + h + " 0 0 cm /Im00000 Do Q\n"), Bytes::npos);
    }
}

struct Refusal {
    const char* name;
    Bytes data;  // empty: no such file
    int code;
};

// Runs every bad picture against the same open document, so that any trace left by one refusal
// would also disturb the following cases.
TEST_F(PdfWriter, RefusedPagesLeaveTheDocumentUnchanged)
{
    // Takes a plain function pointer, so the lambdas passed in must not capture anything.
    auto tiff = [](void (*change)(TiffImage&)) {
        TiffImage s;
        change(s);
        return MakeTiff(s);
    };
    Bytes exif = MakeJpeg(64, 64, 3);
    // Byte 3 completes the first marker after the start of image: E0 announces JFIF, E1 an
    // application segment of the kind Exif uses.
    exif[3] = char(0xE1);
    Bytes cmyk = MakeJpeg(64, 64, 3);
    // Counted from the frame marker, two bytes of marker, two of length, one of precision and two
    // each of height and width come first, so the component count is at 9.
    cmyk[FindNth(cmyk, "\xFF\xC0") + 9] = 4;
    // Several cases aim at range checks. A segment length of 0xFFF0 claims 65520 bytes in a
    // 600-byte file. A strip length of 0xFFFFFFF0 would wrap in 32-bit arithmetic: offset 200 plus
    // that length gives 184, which looks valid unless the check rules out overflow.
    const Refusal cases[] = {
        {"no such file", Bytes(), QORPDF_E_OPEN},
        {"short file", MakeJpeg(64, 64, 3).substr(0, 255), QORPDF_E_IMAGE},
        {"not an image", Bytes(4096, 'x'), QORPDF_E_IMAGE},
        {"progressive jpeg", MakeJpeg(64, 64, 3, true), QORPDF_E_IMAGE},
        {"exif instead of jfif", exif, QORPDF_E_IMAGE},
        {"four components", cmyk, QORPDF_E_IMAGE},
        {"no frame header before the data", [] { Bytes b = MakeJpeg(64, 64, 3); b.resize(FindNth(b, "\xFF\xC0")); b.resize(400, '\x55'); return b; }(),
         QORPDF_E_IMAGE},
        {"frame header only after the start of scan", [] {
             // A progressive file with a baseline frame header hidden behind its first scan header.
             Bytes p = MakeJpeg(64, 64, 3, true), b = MakeJpeg(64, 64, 3);
             // The two length bytes are big-endian and count themselves but not the marker. A
             // frame header for three components has length 17, so 19 bytes are copied.
             auto segment = [](const Bytes& d, size_t at) { return 2 + ((uint8_t(d[at + 2]) << 8) | uint8_t(d[at + 3])); };
             const size_t sof = FindNth(b, "\xFF\xC0"), sos = FindNth(p, "\xFF\xDA");
             p.insert(sos + segment(p, sos), b.substr(sof, segment(b, sof)));
             return p; }(),
         QORPDF_E_IMAGE},
        {"segments run past the bytes", [] { Bytes b = MakeJpeg(64, 64, 3); b.resize(FindNth(b, "\xFF\xC0")); b += "\xFF\xE1\xFF\xF0"; b.resize(600, '\0'); return b; }(),
         QORPDF_E_IMAGE},
        {"big-endian tiff", tiff([](TiffImage& s) { s.bigEndian = true; }), QORPDF_E_IMAGE},
        {"uncompressed tiff", tiff([](TiffImage& s) { s.compression = 1; }), QORPDF_E_IMAGE},
        {"group 3 tiff", tiff([](TiffImage& s) { s.compression = 3; }), QORPDF_E_IMAGE},
        {"no compression tag", tiff([](TiffImage& s) { s.compression = 0; }), QORPDF_E_IMAGE},
        {"two strips", tiff([](TiffImage& s) { s.strips = 2; }), QORPDF_E_IMAGE},
        {"black is zero", tiff([](TiffImage& s) { s.photometric = 1; }), QORPDF_E_IMAGE},
        {"reversed fill order", tiff([](TiffImage& s) { s.fillOrder = 2; }), QORPDF_E_IMAGE},
        {"no width", tiff([](TiffImage& s) { s.omitWidth = true; }), QORPDF_E_IMAGE},
        {"strip past the end", tiff([](TiffImage& s) { s.lengthOverride = 100000; }), QORPDF_E_IMAGE},
        {"strip far past the end", tiff([](TiffImage& s) { s.lengthOverride = 0xFFFFFFF0; }), QORPDF_E_IMAGE},
        {"ifd outside the bytes", [] { Bytes b = MakeTiff(TiffImage()); b[4] = char(0xF0); b[5] = char(0xFF); return b; }(),
         QORPDF_E_IMAGE},
    };
    const std::wstring pdf = dir + L"r.pdf", good = Put(L"good.jpg", MakeJpeg(64, 64, 1));
    QORPDFDocument* doc = PDFCreate(pdf.c_str());
    ASSERT_NE(doc, nullptr);
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = dir + L"bad.img";
        // Removes the picture of the previous case; otherwise a case without data would find an
        // old file.
        DeleteFileW(path.c_str());
        if (!c.data.empty())
            Put(L"bad.img", c.data);
        EXPECT_EQ(PDFAdd(doc, path.c_str()), c.code);
        // Count, offset, next object and the file itself must stay as PDFCreate left them: no
        // pages, 9 bytes of header, and 5 as the first free object number.
        EXPECT_EQ(doc->pageCount, 0u);
        EXPECT_EQ(doc->offset, 9u);
        EXPECT_EQ(doc->nextObject, 5u);
        EXPECT_EQ(ReadFileBytes(pdf), "%PDF-1.3\n");
    }
    // The same document must still take a good page, and that page gets the name Im00000, so
    // refusals use up no image number.
    ASSERT_EQ(PDFAdd(doc, good.c_str()), 0);
    ASSERT_EQ(PDFClose(doc, kCreator), 0);
    EXPECT_EQ(CheckIsEditable(pdf.c_str()), 0);
    EXPECT_EQ(QORPDFGetPageCount(pdf.c_str()), 1);
    EXPECT_NE(ReadFileBytes(pdf).find("/Name /Im00000 "), Bytes::npos);
}

// Refused arguments must not use up the document: after three refused calls of PDFClose the same
// document still answers the fourth, which reports that it has no pages.
TEST_F(PdfWriter, MissingArgumentsAndBadPathsAreRefused)
{
    EXPECT_EQ(PDFCreate(nullptr), nullptr);
    EXPECT_EQ(PDFCreate(L""), nullptr);
    EXPECT_EQ(PDFCreate((dir + L"no\\such\\folder.pdf").c_str()), nullptr);
    EXPECT_EQ(PDFCreate((dir + std::wstring(520, L'a')).c_str()), nullptr);
    EXPECT_EQ(PDFAdd(nullptr, L"x"), QORPDF_E_PARAM);
    EXPECT_EQ(PDFClose(nullptr, kCreator), QORPDF_E_PARAM);
    QORPDFDocument* doc = PDFCreate((dir + L"a.pdf").c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(PDFAdd(doc, nullptr), QORPDF_E_PARAM);
    EXPECT_EQ(PDFClose(doc, nullptr), QORPDF_E_PARAM);
    // A Creator that would not read back as written.
    EXPECT_EQ(PDFClose(doc, "Qor Veltrano Connect Application (x)"), QORPDF_E_PARAM);
    // Parentheses delimit strings in PDF, hence the refusal above; a Creator of 128 characters is
    // refused for its length alone.
    EXPECT_EQ(PDFClose(doc, std::string(128, 'a').c_str()), QORPDF_E_PARAM);
    // No page: the file keeps only its header.
    EXPECT_EQ(PDFClose(doc, kCreator), QORPDF_E_EMPTY);
    EXPECT_EQ(ReadFileBytes(dir + L"a.pdf"), "%PDF-1.3\n");
}

TEST_F(PdfWriter, TwoThousandPagesAreTheLimitAndAllAreCounted)
{
    const std::wstring img = Put(L"t.tif", MakeTiff(TiffImage())), pdf = dir + L"big.pdf";
    QORPDFDocument* doc = PDFCreate(pdf.c_str());
    ASSERT_NE(doc, nullptr);
    for (int k = 0; k < 2000; ++k)
        ASSERT_EQ(PDFAdd(doc, img.c_str()), 0) << k;
    const uint32_t size = doc->offset;
    EXPECT_EQ(PDFAdd(doc, img.c_str()), QORPDF_E_PAGES);
    // An unchanged offset that also equals the file length shows that the refused page wrote
    // nothing.
    EXPECT_EQ(doc->offset, size);
    EXPECT_EQ(ReadFileBytes(pdf).size(), size);
    ASSERT_EQ(PDFClose(doc, kCreator), 0);
    const Bytes f = ReadFileBytes(pdf);
    // Each page takes three objects, so 2000 pages after the four fixed ones end at 6004, and the
    // table has 6005 entries including entry 0. The last page object is 5 + 3 * 1999 = 6002, and
    // image names count from 0 up to Im01999.
    EXPECT_NE(f.find("xref\n0 0000006005\n"), Bytes::npos);
    EXPECT_NE(f.find("/Name /Im01999 "), Bytes::npos);
    EXPECT_NE(f.find(" 0000006002 0 R ] /Count 02000 >>"), Bytes::npos);
    EXPECT_EQ(QORPDFGetPageCount(pdf.c_str()), 2000);
    unsigned char* data = nullptr;
    uint32_t n = 0;
    int kind = -1, rotation = -1;
    ASSERT_EQ(QORPDFGetImageFileData(pdf.c_str(), 2000, &data, &n, &kind, &rotation), 0);
    // The extracted file is a new TIFF: 198 bytes of header followed by the 300 bytes of the
    // fixture's strip. The caller owns the buffer.
    EXPECT_EQ(n, 198u + 300u);
    free(data);
}

TEST_F(PdfWriter, LargeImagesAreCopiedInPiecesUnchanged)
{
    // Strip beyond the first 512 KiB read, and one that spans it.
    for (uint32_t length : {600000u, 1500001u}) {
        TiffImage s;
        s.stripLength = length;
        Bytes strip;
        const std::wstring img = Put(L"l.tif", MakeTiff(s, &strip)), pdf = dir + L"l.pdf";
        QORPDFDocument* doc = PDFCreate(pdf.c_str());
        ASSERT_EQ(PDFAdd(doc, img.c_str()), 0);
        ASSERT_EQ(PDFClose(doc, kCreator), 0);
        const Bytes f = ReadFileBytes(pdf);
        // The first match is the image stream, because the page object before it holds no stream.
        // The search text is 10 bytes long, so the data begins right after it.
        const size_t at = f.find(">>\nstream\n") + 10;
        EXPECT_EQ(f.compare(at, strip.size(), strip), 0);
        EXPECT_EQ(f.compare(at + strip.size(), 18, "\nendstream\nendobj\n"), 0);
    }
}

TEST_F(PdfWriter, PagesThatWouldPassTheSizeLimitAreRefused)
{
    // A sparse JPEG one byte over the limit: only its header is real.
    const std::wstring img = Put(L"huge.jpg", MakeJpeg(64, 64, 3)), small = Put(L"s.tif", MakeTiff(TiffImage()));
    const std::wstring pdf = dir + L"h.pdf";
    // Opening the existing file keeps its real header; moving the end of file then only extends
    // it. The size has to be refused before any copying starts.
    HANDLE h = CreateFileW(img.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(QORPDF_SIZE_LIMIT) + 1;
    ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
    QORPDFDocument* doc = PDFCreate(pdf.c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(PDFAdd(doc, img.c_str()), QORPDF_E_SIZE);
    EXPECT_EQ(doc->offset, 9u);
    // A small page on a document already close to the limit.
    doc->offset = QORPDF_SIZE_LIMIT - 299;
    // Only 299 bytes are left below the limit, and the strip alone needs 300, so the page can't
    // fit even without its dictionaries.
    EXPECT_EQ(PDFAdd(doc, small.c_str()), QORPDF_E_SIZE);
    // The offset was only pretended, so it goes back to the real file length before the document
    // is used again.
    doc->offset = 9;
    EXPECT_EQ(ReadFileBytes(pdf), "%PDF-1.3\n");
    EXPECT_EQ(PDFClose(doc, kCreator), QORPDF_E_EMPTY);
    DeleteFileW(img.c_str());
}

// A page that breaks off while being written may leave part of its bytes in the file. The document
// must then refuse further pages and the closing text, even if writing would work again.
TEST_F(PdfWriter, AFailedPageStopsTheDocument)
{
    const std::wstring img = Put(L"p.jpg", MakeJpeg(64, 64, 3)), pdf = dir + L"f.pdf";
    QORPDFDocument* doc = PDFCreate(pdf.c_str());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(PDFAdd(doc, img.c_str()), 0);
    // Swap in a handle that can't be written: the next page fails half-way.
    HANDLE writable = doc->file;
    doc->file = CreateFileW(pdf.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    // The writer still has the file open for writing, so the second handle could be opened only by
    // sharing write access.
    ASSERT_NE(doc->file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(PDFAdd(doc, img.c_str()), QORPDF_E_WRITE);
    CloseHandle(doc->file);
    // The document gets its own handle back, and the error must still stick: both calls below fail
    // although the handle can be written again.
    doc->file = writable;
    EXPECT_EQ(PDFAdd(doc, img.c_str()), QORPDF_E_WRITE);
    EXPECT_EQ(PDFClose(doc, kCreator), QORPDF_E_WRITE);
    // No closing text was written: the file is not taken for a finished PDF.
    EXPECT_NE(CheckIsEditable(pdf.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(pdf).find("startxref"), Bytes::npos);
}

TEST(PdfDate, SuffixCarriesTheActiveBias)
{
    // SYSTEMTIME has the day of the week in third place, so this is the 16th, a Wednesday, at
    // 01:02:03.
    const SYSTEMTIME t{2026, 12, 3, 16, 1, 2, 3, 0};
    // Windows counts the bias in minutes to add to local time to reach UTC, so the sign turns
    // round in the text: -540 becomes +09'00' and 300 becomes -05'00'. A bias of 0 is written with
    // a minus sign.
    const struct {
        LONG bias;
        const char* text;
    } cases[] = {
        {-540, "20261216010203+09'00'"},
        {-330, "20261216010203+05'30'"},
        {0, "20261216010203-00'00'"},
        {300, "20261216010203-05'00'"},
    };
    for (const auto& c : cases) {
        char out[40];
        QorPdfFormatDate(t, c.bias, out, sizeof out);
        EXPECT_STREQ(out, c.text);
    }
    TIME_ZONE_INFORMATION tz{};
    tz.Bias = -60;  // one hour east, one more in summer
    tz.StandardBias = 0;
    tz.DaylightBias = -60;
    // The seasonal bias is added to the general one: -60 + -60 = -120 in summer. In standard time
    // and with an unknown zone state the result stays -60.
    EXPECT_EQ(QorPdfActiveBias(tz, TIME_ZONE_ID_DAYLIGHT), -120);
    EXPECT_EQ(QorPdfActiveBias(tz, TIME_ZONE_ID_STANDARD), -60);
    EXPECT_EQ(QorPdfActiveBias(tz, TIME_ZONE_ID_UNKNOWN), -60);
}

}  // namespace
