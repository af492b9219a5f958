// Editing, recognition, counting and extraction of the writer's files.
#include "PdfFixtures.h"

#include "docfile/PdfEditor.h"
#include "docfile/PdfWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>

using namespace pdftest;

namespace {

// Equals kPrefix followed by the model part "VS-A1". Files are written with the whole string,
// while the save calls pass only the prefix, so a model part found after a save came from the
// edited file.
const char kCreator[] = "Qor Veltrano Connect Application V1.0L30 for Windows #VS-A1";
const char kPrefix[] = "Qor Veltrano Connect Application V1.0L30 for Windows #";

class PdfEditor : public ::testing::Test {
protected:
    // Each test gets a folder of its own and loses it afterwards, so fixed names such as doc.pdf
    // can't clash between tests.
    void SetUp() override { dir = MakeScratchDir(L"editor"); }
    void TearDown() override { RemoveTree(dir); }

    // Pages: 'c' colour JPEG, 'g' grey JPEG, 'b' bilevel TIFF.
    std::wstring MakePdf(const char* pages, const wchar_t* name = L"doc.pdf", const char* creator = kCreator)
    {
        // Writes page0.img, page1.img and so on into the scratch folder, adds them in order and
        // returns the path of the closed PDF. The checks are EXPECT rather than ASSERT because a
        // fatal assertion can't return from a function that yields a value.
        const std::wstring pdf = dir + name;
        QORPDFDocument* doc = PDFCreate(pdf.c_str());
        EXPECT_NE(doc, nullptr);
        for (int i = 0; pages[i]; ++i) {
            Bytes img;
            if (pages[i] == 'b') {
                TiffImage s;
                s.width = 2480;
                s.height = 3508;
                // The length grows with the page index, so two bilevel pages of one document never
                // carry the same strip.
                s.stripLength = 400 + i;
                img = MakeTiff(s, &strips[i]);
            } else {
                // Widths differ by page as well: page index 0 is 48 pixels wide and index 1 is 64.
                // At the density of 72 set below, one pixel becomes one point, so these numbers
                // reappear unchanged in the MediaBox.
                img = MakeJpeg(48 + 16 * i, 32, pages[i] == 'c' ? 3 : 1);
                SetJfifDensity(img, 1, 72, 72);
                strips[i] = img;
            }
            const std::wstring path = dir + L"page" + std::to_wstring(i) + L".img";
            WriteFileBytes(path, img);
            EXPECT_EQ(PDFAdd(doc, path.c_str()), 0);
        }
        EXPECT_EQ(PDFClose(doc, creator), 0);
        return pdf;
    }

    // Runs one whole session: open, apply the steps in order, save over the same path, free. A
    // refused step doesn't stop the session; its code shows up only in codes, while the return
    // value is that of the open or the save.
    int Edit(const std::wstring& pdf, const std::vector<std::pair<char, int>>& steps, std::vector<int>* codes = nullptr)
    {
        QORPDFEditDocument* doc = nullptr;
        int rc = QORPDFOpen(pdf.c_str(), &doc);
        if (rc)
            return rc;
        for (auto& s : steps) {
            // Anything but 'd' counts as a rotation, whose page sits in the upper 16 bits and
            // whose angle sits in the lower 16, as packed by Rot.
            int c = s.first == 'd' ? QORPDFPageDelete(doc, s.second) : QORPDFPageRotate(doc, s.second >> 16, s.second & 0xFFFF);
            if (codes)
                codes->push_back(c);
        }
        rc = QORPDFSave(doc, kPrefix, pdf.c_str());
        // Freed even when the save failed. The call takes the address of the pointer and must
        // leave it null.
        FreeDocument(&doc);
        EXPECT_EQ(doc, nullptr);
        return rc;
    }
    static std::pair<char, int> Rot(int page, int angle) { return {'r', (page << 16) | angle}; }
    static std::pair<char, int> Del(int page) { return {'d', page}; }

    std::wstring dir;
    // What a page should give back on extraction, indexed from 0 by its place in MakePdf: the
    // whole file for a JPEG, only the strip bytes for a TIFF. It holds at most 8 pages, and a
    // second MakePdf call in the same test overwrites the entries from the start.
    Bytes strips[8];
};

// Offsets of every "obj" line must match the cross-reference entries.
void ExpectConsistentXref(const Bytes& f)
{
    // The file ends in "startxref\n", 20 digits, then "\n%%EOF\n", which is 10 + 20 + 7 bytes. The
    // digits therefore begin 27 bytes before the end.
    const size_t xref = size_t(std::stoull(f.substr(f.size() - 27, 20)));
    ASSERT_EQ(f.compare(xref, 5, "xref\n"), 0);
    // The table opens with "xref\n0 ", 7 bytes, then a ten-digit count and a line feed, so the
    // entries begin at byte 18. Object 0 heads the free list and has no body, which is why the
    // loop starts at 1.
    const unsigned n = unsigned(std::stoul(f.substr(xref + 7, 10)));
    for (unsigned k = 1; k < n; ++k) {
        // Entries are 20 bytes each and begin with a ten-digit offset: the one for object 5 lies
        // at xref + 118.
        const size_t at = size_t(std::stoull(f.substr(xref + 18 + 20 * k, 10)));
        char head[32];
        // The first four objects have plain numbers; the page objects from 5 on are padded to ten
        // digits.
        if (k <= 4)
            std::snprintf(head, sizeof head, "%u 0 obj\n", k);
        else
            std::snprintf(head, sizeof head, "%010u 0 obj\n", k);
        EXPECT_EQ(f.compare(at, std::strlen(head), head), 0) << "object " << k;
    }
}

TEST_F(PdfEditor, DeletingAMiddlePageRenumbersTheObjects)
{
    const std::wstring pdf = MakePdf("cgb");
    // A page owns three consecutive objects: page, image and contents. Page 2 had 8 to 10, so its
    // removal moves page 3 from 11 to 13 down to 8 to 10, and the size becomes 4 + 3 * 2 + 1 = 11.
    ASSERT_EQ(Edit(pdf, {Del(2)}), 0);
    const Bytes f = ReadFileBytes(pdf);
    EXPECT_NE(f.find("<< /Type /Pages /Kids [ 0000000005 0 R 0000000008 0 R ] /Count 00002 >>\nendobj\n"), Bytes::npos);
    EXPECT_NE(f.find("xref\n0 0000000011\n"), Bytes::npos);
    EXPECT_NE(f.find("/Size 0000000011\n"), Bytes::npos);
    EXPECT_NE(f.find("<< /XObject << /Im00000 0000000006 0 R >> /ProcSet [ /PDF /ImageC ] >> /MediaBox [ 0 0 "
                     "0000000048.00 0000000032.00 ] /Rotate 000 /Contents 0000000007 0 R >>\n"),
              Bytes::npos);
    // The object numbers close up but the image name doesn't: the third page is still Im00002. Its
    // box comes from the TIFF resolution, 2480 / 300 * 72 = 595.20 points.
    EXPECT_NE(f.find("<< /XObject << /Im00002 0000000009 0 R >> /ProcSet [ /PDF /ImageB ] >> /MediaBox [ 0 0 "
                     "0000000595.20 0000000841.92 ] /Rotate 000 /Contents 0000000010 0 R >>\n"),
              Bytes::npos);
    EXPECT_EQ(f.find("Im00001"), Bytes::npos);
    EXPECT_NE(f.find("0000000010 0 obj\n<< /Length 0000000055 >>\nstream\nq 0000000595.20"), Bytes::npos);
    ExpectConsistentXref(f);
    EXPECT_EQ(f.substr(f.size() - 37, 10), "startxref\n");
    EXPECT_EQ(QORPDFGetPageCount(pdf.c_str()), 2);
    // The save builds its output beside the target under this name, and nothing of it may remain
    // after success.
    EXPECT_FALSE(FileExists(pdf + L"temp.pdf"));
}

TEST_F(PdfEditor, EditedFilesStayEditableThroughFurtherSaves)
{
    const std::wstring pdf = MakePdf("gcbc");
    // Within one session a page keeps the number it had when the file was opened. Rot(3, 90) thus
    // still means the bilevel page although page 1 was deleted just before.
    ASSERT_EQ(Edit(pdf, {Del(1), Rot(3, 90)}), 0);
    // Second round on the saved file: page numbers are those of the new file.
    ASSERT_EQ(CheckIsEditable(pdf.c_str()), 0);
    // The saved file now holds colour, bilevel, colour. Page 2 is the bilevel page that already
    // carries 90, so the turn has to be added to the stored value and not replace it.
    ASSERT_EQ(Edit(pdf, {Rot(2, 180), Del(3)}), 0);
    const Bytes f = ReadFileBytes(pdf);
    ExpectConsistentXref(f);
    EXPECT_EQ(QORPDFGetPageCount(pdf.c_str()), 2);
    // Left: old page 2 (colour, no turn) and old page 3 (bilevel, 90 + 180).
    unsigned char* data = nullptr;
    uint32_t size = 0;
    int kind = -1, rotation = -1;
    ASSERT_EQ(QORPDFGetImageFileData(pdf.c_str(), 1, &data, &size, &kind, &rotation), 0);
    EXPECT_EQ(kind, QORPDF_IMAGE_JPEG);
    EXPECT_EQ(rotation, 0);
    // The image bytes must come through both saves unchanged, without being encoded again.
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(data), size), strips[1]);
    free(data);
    ASSERT_EQ(QORPDFGetImageFileData(pdf.c_str(), 2, &data, &size, &kind, &rotation), 0);
    EXPECT_EQ(kind, QORPDF_IMAGE_TIFF);
    EXPECT_EQ(rotation, 270);
    // The first 198 bytes are the TIFF header built on extraction; the stored strip follows.
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(data) + 198, size - 198), strips[2]);
    free(data);
    EXPECT_NE(f.find("/Name /Im00001 "), Bytes::npos);
    EXPECT_NE(f.find("/Name /Im00002 "), Bytes::npos);
    // The model part of the Creator is kept; the creation date too.
    EXPECT_NE(f.find("<< /Creator(Qor Veltrano Connect Application V1.0L30 for Windows #VS-A1) /Producer(Qor PDF "
                     "Scan Library 1.0) /CreationDate(D:"),
              Bytes::npos);
}

TEST_F(PdfEditor, RotationsAddUpAndBadArgumentsAreRefused)
{
    const std::wstring pdf = MakePdf("cg");
    std::vector<int> codes;
    ASSERT_EQ(Edit(pdf, {Rot(1, 90), Rot(1, 90), Rot(1, 90), Rot(1, 180), Rot(1, 45), Rot(0, 90), Rot(3, 90),
                         Rot(2, 270), Rot(2, 0)},
                   &codes),
              0);
    // Page 1 collects 90 * 3 + 180 = 450, which wraps to 90. An angle of 45 or 0 is refused, and
    // so are pages 0 and 3 of a two-page file; refused steps leave the sum alone.
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 0, -1, -1, -1, 0, -1}));
    const Bytes f = ReadFileBytes(pdf);
    EXPECT_NE(f.find("/ProcSet [ /PDF /ImageC ] >> /MediaBox [ 0 0 0000000048.00 0000000032.00 ] /Rotate 090 "), Bytes::npos);
    // Grey pages are listed as ImageB just like bilevel ones, so the procedure set alone doesn't
    // tell the two apart.
    EXPECT_NE(f.find("/ProcSet [ /PDF /ImageB ] >> /MediaBox [ 0 0 0000000064.00 0000000032.00 ] /Rotate 270 "), Bytes::npos);
}

TEST_F(PdfEditor, TheLastRemainingPageCannotBeDeleted)
{
    const std::wstring one = MakePdf("c", L"one.pdf"), two = MakePdf("cb", L"two.pdf");
    std::vector<int> codes;
    ASSERT_EQ(Edit(one, {Del(1)}, &codes), 0);
    EXPECT_EQ(codes, (std::vector<int>{-1}));
    codes.clear();
    ASSERT_EQ(Edit(two, {Del(0), Del(3), Del(1), Del(1), Del(2)}, &codes), 0);
    // Deleting page 1 a second time succeeds without effect, since the numbers don't shift within
    // a session. Page 2 is then the last one left and its deletion is refused.
    EXPECT_EQ(codes, (std::vector<int>{-1, -1, 0, 0, -1}));
    EXPECT_EQ(QORPDFGetPageCount(two.c_str()), 1);
    unsigned char* data = nullptr;
    uint32_t size = 0;
    int kind = -1, rotation = -1;
    ASSERT_EQ(QORPDFGetImageFileData(two.c_str(), 1, &data, &size, &kind, &rotation), 0);
    EXPECT_EQ(kind, QORPDF_IMAGE_TIFF);
    free(data);
    EXPECT_EQ(QORPDFPageDelete(nullptr, 1), -1);
    EXPECT_EQ(QORPDFPageRotate(nullptr, 1, 90), -1);
}

TEST_F(PdfEditor, BilevelPageIsExtractedBehindATiffHeader)
{
    const std::wstring pdf = MakePdf("b");
    unsigned char* data = nullptr;
    uint32_t size = 0;
    int kind = -1, rotation = -1;
    ASSERT_EQ(QORPDFGetImageFileData(pdf.c_str(), 1, &data, &size, &kind, &rotation), 0);
    // The header takes 8 bytes plus a 2-byte count, 14 entries of 12 bytes, a 4-byte end mark and
    // two 8-byte resolutions: 10 + 168 + 4 + 16 = 198. Hence the resolution offsets 182 and 190
    // and the strip offset 198 in the table below.
    ASSERT_EQ(size, 198 + strips[0].size());
    EXPECT_EQ(kind, QORPDF_IMAGE_TIFF);
    EXPECT_EQ(rotation, 0);
    // Width 2480 on 595.20 points reads back as 299 dots per inch.
    const unsigned char expect[198] = {
        'I', 'I', 42, 0, 8, 0, 0, 0, 14, 0,
        0xFE, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0,
        0x00, 1, 4, 0, 1, 0, 0, 0, 0xB0, 0x09, 0, 0,
        0x01, 1, 4, 0, 1, 0, 0, 0, 0xB4, 0x0D, 0, 0,
        0x02, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,
        0x03, 1, 3, 0, 1, 0, 0, 0, 4, 0, 0, 0,
        0x06, 1, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0,
        0x11, 1, 4, 0, 1, 0, 0, 0, 198, 0, 0, 0,
        0x12, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,
        0x15, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,
        0x16, 1, 4, 0, 1, 0, 0, 0, 0xB4, 0x0D, 0, 0,
        0x17, 1, 4, 0, 1, 0, 0, 0, 0x90, 0x01, 0, 0,
        0x1A, 1, 5, 0, 1, 0, 0, 0, 182, 0, 0, 0,
        0x1B, 1, 5, 0, 1, 0, 0, 0, 190, 0, 0, 0,
        0x28, 1, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,
        0, 0, 0, 0,
        0x2B, 1, 0, 0, 1, 0, 0, 0,
        0x2B, 1, 0, 0, 1, 0, 0, 0,
    };
    EXPECT_EQ(std::memcmp(data, expect, 198), 0);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(data) + 198, size - 198), strips[0]);
    free(data);
    // A page past the end is found out only from the file and gives -11, while page 0 or a null
    // path is a bad argument and gives -1.
    EXPECT_EQ(QORPDFGetImageFileData(pdf.c_str(), 2, &data, &size, &kind, &rotation), -11);
    EXPECT_EQ(QORPDFGetImageFileData(pdf.c_str(), 0, &data, &size, &kind, &rotation), -1);
    EXPECT_EQ(QORPDFGetImageFileData(nullptr, 1, &data, &size, &kind, &rotation), -1);
}

struct Foreign {
    const char* name;
    // Alters a copy of a good file in place, so each case differs from an accepted file by its own
    // change.
    std::function<void(Bytes&)> change;
};

TEST_F(PdfEditor, OnlyTheWritersOwnFilesAreAccepted)
{
    const std::wstring good = MakePdf("cb", L"good.pdf");
    const Bytes original = ReadFileBytes(good);
    const std::wstring otherCreator = MakePdf("c", L"other.pdf", "Some Other Scanner Software");
    // Every replacement used here is as long as the text it replaces. The offsets in the file stay
    // right, so the refusal must come from the changed text itself. The inner function captures
    // copies because it outlives this call.
    auto replace = [](const char* from, const char* to) {
        return [=](Bytes& b) {
            size_t at = b.find(from);
            ASSERT_NE(at, Bytes::npos) << from;
            b.replace(at, std::strlen(from), to);
        };
    };
    const Foreign cases[] = {
        {"pdf 1.4", replace("%PDF-1.3\n", "%PDF-1.4\n")},
        {"carriage return in the header", replace("%PDF-1.3\n", "%PDF-1.3\r")},
        {"other producer", replace("Qor PDF Scan Library 1.0", "Qor PDF Scan Library 2.0")},
        {"other creator", [&](Bytes& b) { b = ReadFileBytes(otherCreator); }},
        {"no tail", [](Bytes& b) { b.resize(b.size() - 37); }},
        {"cut in the middle", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"xref offset past the end", [](Bytes& b) { b.replace(b.size() - 27, 20, "99999999999999999999"); }},
        {"xref offset moved", [](Bytes& b) { b[b.size() - 8] = char(b[b.size() - 8] == '1' ? '2' : '1'); }},
        {"empty", [](Bytes& b) { b.clear(); }},
        {"header only", [](Bytes& b) { b = "%PDF-1.3\n"; }},
        {"not a pdf", [](Bytes& b) { b = Bytes(1000, 'x'); }},
    };
    for (const Foreign& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = original;
        c.change(b);
        const std::wstring path = dir + L"foreign.pdf";
        WriteFileBytes(path, b);
        EXPECT_EQ(CheckIsEditable(path.c_str()), -11);
        // Starts from a non-null value to prove that a failed open sets the pointer to null.
        QORPDFEditDocument* doc = reinterpret_cast<QORPDFEditDocument*>(1);
        EXPECT_EQ(QORPDFOpen(path.c_str(), &doc), -11);
        EXPECT_EQ(doc, nullptr);
        // Counting and extraction read only the page tree and the page.
        if (std::strcmp(c.name, "other producer") && std::strcmp(c.name, "other creator")) {
            // Failure is reported as a count of 0, not as a negative code.
            EXPECT_EQ(QORPDFGetPageCount(path.c_str()), 0);
            unsigned char* data = nullptr;
            uint32_t size = 0;
            int kind, rotation;
            EXPECT_EQ(QORPDFGetImageFileData(path.c_str(), 1, &data, &size, &kind, &rotation), -11);
            EXPECT_EQ(data, nullptr);
        }
        // Nothing stays open: the file can be removed at once.
        EXPECT_TRUE(DeleteFileW(path.c_str()));
    }
    const std::wstring missing = dir + L"missing.pdf";
    QORPDFEditDocument* doc = nullptr;
    EXPECT_EQ(CheckIsEditable(missing.c_str()), -10);
    EXPECT_EQ(QORPDFOpen(missing.c_str(), &doc), -10);
    EXPECT_EQ(CheckIsEditable(nullptr), -1);
    EXPECT_EQ(QORPDFOpen(nullptr, &doc), -1);
    EXPECT_EQ(QORPDFGetPageCount(missing.c_str()), 0);
    // The source of all the copies is still accepted, so the refusals above are due to the
    // changes.
    EXPECT_EQ(CheckIsEditable(good.c_str()), 0);
}

TEST_F(PdfEditor, AFailedSaveKeepsTheOriginal)
{
    const std::wstring pdf = MakePdf("cc");
    const Bytes before = ReadFileBytes(pdf);
    // The temporary file can't be created.
    CreateDirectoryW((pdf + L"temp.pdf").c_str(), nullptr);
    QORPDFEditDocument* doc = nullptr;
    ASSERT_EQ(QORPDFOpen(pdf.c_str(), &doc), 0);
    ASSERT_EQ(QORPDFPageDelete(doc, 1), 0);
    // A folder occupies the temporary name, so the save stops before it touches the original.
    EXPECT_EQ(QORPDFSave(doc, kPrefix, pdf.c_str()), -13);
    EXPECT_EQ(QORPDFSave(doc, kPrefix, pdf.c_str()), -1);  // the source is closed now
    FreeDocument(&doc);
    RemoveDirectoryW((pdf + L"temp.pdf").c_str());
    EXPECT_EQ(ReadFileBytes(pdf), before);

    // The original can't be replaced while another program holds it open.
    ASSERT_EQ(QORPDFOpen(pdf.c_str(), &doc), 0);
    ASSERT_EQ(QORPDFPageRotate(doc, 1, 90), 0);
    // Sharing for reading only denies write and delete access to others, so the finished temporary
    // file can't take the original's place. The save must then remove it again.
    HANDLE holder = CreateFileW(pdf.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(QORPDFSave(doc, kPrefix, pdf.c_str()), -14);
    CloseHandle(holder);
    FreeDocument(&doc);
    EXPECT_EQ(ReadFileBytes(pdf), before);
    EXPECT_FALSE(FileExists(pdf + L"temp.pdf"));

    // Giving the edits up changes nothing on disk.
    ASSERT_EQ(QORPDFOpen(pdf.c_str(), &doc), 0);
    ASSERT_EQ(QORPDFPageDelete(doc, 2), 0);
    FreeDocument(&doc);
    // The first call has set the pointer to null, so freeing again has to be harmless, as does
    // passing no pointer at all.
    FreeDocument(&doc);
    FreeDocument(nullptr);
    EXPECT_EQ(ReadFileBytes(pdf), before);
    EXPECT_EQ(QORPDFSave(nullptr, kPrefix, pdf.c_str()), -1);
}

TEST_F(PdfEditor, LogGoesToTheNamedFileOnlyWhenSwitchedOn)
{
    const std::wstring pdf = MakePdf("c"), log = dir + L"editor.log";
    SetEnvironmentVariableW(L"QORPDFEditor_LogPath", log.c_str());
    // A path alone must not create a log. The switch goes from 0 to 1 within this process, so a
    // value remembered from the first open would fail the test.
    SetEnvironmentVariableW(L"QORPDFEditor_Log", L"0");
    QORPDFEditDocument* doc = nullptr;
    ASSERT_EQ(QORPDFOpen(pdf.c_str(), &doc), 0);
    FreeDocument(&doc);
    EXPECT_FALSE(FileExists(log));
    SetEnvironmentVariableW(L"QORPDFEditor_Log", L"1");
    ASSERT_EQ(QORPDFOpen(pdf.c_str(), &doc), 0);
    EXPECT_EQ(QORPDFSave(doc, kPrefix, pdf.c_str()), 0);
    FreeDocument(&doc);
    EXPECT_EQ(CheckIsEditable(pdf.c_str()), 0);
    // The environment belongs to the whole process; without this reset, later tests would log too.
    SetEnvironmentVariableW(L"QORPDFEditor_Log", nullptr);
    SetEnvironmentVariableW(L"QORPDFEditor_LogPath", nullptr);
    const Bytes text = ReadFileBytes(log);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  \d+  QORPDFEditor Log QORPDFOpen: Pdf open is success\.\n)")))
        << text;
    for (const char* m : {"--------------------QORPDFEditor Log-------------------\n", "PDFEdit: Saving page No: 1\n",
                          "QORPDFSave: Pdf save is success.\n", "CheckIsEditable: success.\n"})
        EXPECT_NE(text.find(m), Bytes::npos) << m;
    // The page number of the last save can still be read after the document is freed.
    EXPECT_EQ(GetProcessingPageNo(), 1);
}

}  // namespace
