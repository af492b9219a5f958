// Mutation loop over the editor's reading of files: writer-made documents
// (and one saved by the editor) are damaged at random and handed to every
// reading entry point. Nothing may crash or hang; a damaged file that is
// still accepted must save into a file that opens again.
// QOR_PDF_FUZZ_SECONDS bounds the run (default 30), QOR_PDF_FUZZ_SEED fixes it.
#include "PdfFixtures.h"

#include "docfile/PdfEditor.h"
#include "docfile/PdfWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace pdftest;

namespace {

const char kCreator[] = "Qor Veltrano Connect Application V1.0L30 for Windows #VS-A1";

// Writes each page to a numbered image file and builds one finished PDF from them. The image names
// repeat from call to call, so a later document overwrites the images of an earlier one, which is
// closed by then. EXPECT is used because the ASSERT macros need a function that returns void.
std::wstring WriteDoc(const std::wstring& dir, const wchar_t* name, const std::vector<Bytes>& pages)
{
    const std::wstring pdf = dir + name;
    QORPDFDocument* doc = PDFCreate(pdf.c_str());
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::wstring img = dir + L"img" + std::to_wstring(i);
        WriteFileBytes(img, pages[i]);
        EXPECT_EQ(PDFAdd(doc, img.c_str()), 0);
    }
    EXPECT_EQ(PDFClose(doc, kCreator), 0);
    return pdf;
}

// Works on a copy and applies one to four damages in a row, stopping early once nothing is left.
// Every choice is drawn from rng, so a seed repeats the same sequence of mutants; the time limit
// only decides how far the sequence gets.
Bytes Mutate(const Bytes& in, std::mt19937& rng, const std::vector<Bytes>& corpus)
{
    Bytes b = in;
    // Gives an index from 0 to n - 1, and 0 for an empty range, where the modulo would divide by
    // zero.
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    const int rounds = 1 + int(rng() % 4);
    for (int r = 0; r < rounds && !b.empty(); ++r) {
        switch (rng() % 8) {
        case 0:  // flip bytes
            for (int k = 0, n = 1 + int(rng() % 8); k < n; ++k)
                b[pick(b.size())] ^= char(1 << (rng() % 8));
            break;
        case 1:  // change a digit: object numbers, offsets, lengths
        // Two of the eight cases land here, so digits are hit twice as often as a single case
        // would allow. After 64 misses the bytes stay as they are, and the new digit may equal the
        // old one.
        case 2: {
            for (int tries = 0; tries < 64; ++tries) {
                size_t at = pick(b.size());
                if (b[at] >= '0' && b[at] <= '9') {
                    b[at] = char('0' + rng() % 10);
                    break;
                }
            }
            break;
        }
        case 3:  // cut the file
            // The new length is at least one byte shorter and may be 0, which ends the loop.
            b.resize(pick(b.size()));
            break;
        case 4: {  // drop a range
            size_t at = pick(b.size()), n = 1 + pick(64);
            b.erase(at, n);
            break;
        }
        case 5: {  // repeat a range
            // substr makes its own copy before the insert, so the source and target ranges may
            // overlap.
            size_t at = pick(b.size()), n = 1 + pick(300);
            b.insert(pick(b.size()), b.substr(at, n));
            break;
        }
        case 6: {  // insert line breaks or blanks
            static const char* bits[] = {"\n", "\r", " ", "endobj\n", " obj\n", "/Length 99999999 >>\n", ")", "\0"};
            {
                const char* bit = bits[rng() % 8];
                // The last entry has strlen 0, so its length is forced to 1 to insert a single
                // null byte.
                b.insert(pick(b.size()), bit, *bit ? std::strlen(bit) : 1);
            }
            break;
        }
        default: {  // splice with another corpus file
            const Bytes& o = corpus[pick(corpus.size())];
            // The tail may be empty or reach the end of the other file: with 100 bytes and from at
            // 90, the count is 0 to 10.
            size_t at = pick(b.size()), from = pick(o.size());
            b = b.substr(0, at) + o.substr(from, pick(o.size() - from + 1));
            break;
        }
        }
    }
    return b;
}

TEST(PdfEditorFuzz, DamagedFilesAreRefusedOrHandledSoundly)
{
    const char* secondsText = std::getenv("QOR_PDF_FUZZ_SECONDS");
    const char* seedText = std::getenv("QOR_PDF_FUZZ_SEED");
    const double seconds = secondsText ? std::atof(secondsText) : 30.0;
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : unsigned(GetTickCount());
    const std::wstring dir = MakeScratchDir(L"fuzz");
    std::printf("seed %u, %.0f s, folder %ls\n", seed, seconds, dir.c_str());

    Bytes jpeg = MakeJpeg(40, 30, 3), grey = MakeJpeg(30, 40, 1);
    SetJfifDensity(jpeg, 1, 100, 100);
    TiffImage s;
    s.stripLength = 280;
    std::vector<std::wstring> files = {
        WriteDoc(dir, L"c1.pdf", {jpeg}),
        WriteDoc(dir, L"c3.pdf", {grey, MakeTiff(s), jpeg}),
        WriteDoc(dir, L"c4.pdf", {MakeTiff(s), MakeTiff(s), grey, jpeg}),
    };
    {
        // Adds a file in the editor's own layout to the corpus: three pages, the second deleted
        // and the first turned by 90 degrees, saved over itself.
        const std::wstring edited = WriteDoc(dir, L"e3.pdf", {jpeg, MakeTiff(s), grey});
        QORPDFEditDocument* doc = nullptr;
        ASSERT_EQ(QORPDFOpen(edited.c_str(), &doc), 0);
        QORPDFPageDelete(doc, 2);
        QORPDFPageRotate(doc, 1, 90);
        ASSERT_EQ(QORPDFSave(doc, "Qor Veltrano Connect Application V1.0L30 for Windows #", edited.c_str()), 0);
        FreeDocument(&doc);
        files.push_back(edited);
    }
    std::vector<Bytes> corpus;
    for (const std::wstring& f : files)
        corpus.push_back(ReadFileBytes(f));

    std::mt19937 rng(seed);
    const std::wstring path = dir + L"mutant.pdf";
    // The deadline is looked at only between inputs, so the last one always runs to its end.
    const ULONGLONG end = GetTickCount64() + ULONGLONG(seconds * 1000);
    unsigned long iterations = 0, accepted = 0, saved = 0;
    while (GetTickCount64() < end) {
        const Bytes mutant = Mutate(corpus[rng() % corpus.size()], rng, corpus);
        ASSERT_TRUE(WriteFileBytes(path, mutant));
        ++iterations;
        CheckIsEditable(path.c_str());
        const int count = QORPDFGetPageCount(path.c_str());
        ASSERT_GE(count, 0);
        // No page can take less than a byte, so a larger count would have been believed from
        // damaged text.
        ASSERT_LE(size_t(count), mutant.size());
        // The random page is 0 to 5, so page 0 and pages past the end are asked for too.
        for (int page : {1, 2, int(rng() % 6)}) {
            unsigned char* data = nullptr;
            uint32_t size = 0;
            int kind = -1, rotation = -1;
            if (QORPDFGetImageFileData(path.c_str(), page, &data, &size, &kind, &rotation) == 0) {
                // An extracted TIFF is its strip plus 198 bytes of header, so no honest result can
                // exceed the file by more than that.
                ASSERT_LE(size, mutant.size() + 198);
                ASSERT_TRUE(kind == 0 || kind == 1);
                free(data);
            } else {
                // On failure the pointer must stay null, since the caller frees the buffer only
                // after success.
                ASSERT_EQ(data, nullptr);
            }
        }
        QORPDFEditDocument* doc = nullptr;
        if (QORPDFOpen(path.c_str(), &doc) != 0) {
            ASSERT_EQ(doc, nullptr);
            continue;
        }
        ++accepted;
        // The save below overwrites mutant.pdf, so the input is copied aside first. A failed
        // ASSERT returns before RemoveTree, which leaves the folder in place.
        WriteFileBytes(dir + L"accepted.pdf", mutant);  // kept when a check below fails
        // Up to three edits with pages 0 to 5 and angles of 90, 180 or 270. Their results are
        // ignored because many of these pages don't exist.
        for (int k = 0, n = int(rng() % 4); k < n; ++k) {
            if (rng() % 2)
                QORPDFPageDelete(doc, int(rng() % 6));
            else
                QORPDFPageRotate(doc, int(rng() % 6), 90 * int(1 + rng() % 3));
        }
        const int rc = QORPDFSave(doc, "Qor Veltrano Connect Application V1.0L30 for Windows #", path.c_str());
        FreeDocument(&doc);
        // -14 is the one refusal a save may give here; any other failure code ends the test.
        ASSERT_TRUE(rc == 0 || rc == -14) << rc;
        if (rc == 0) {
            ++saved;
            ASSERT_EQ(QORPDFOpen(path.c_str(), &doc), 0) << "a saved file must open again (seed " << seed << ")";
            FreeDocument(&doc);
            // Edits that delete pages must not lead to a successful save of a document without
            // any.
            ASSERT_GT(QORPDFGetPageCount(path.c_str()), 0);
        }
    }
    std::printf("%lu inputs, %lu accepted, %lu saved and reopened\n", iterations, accepted, saved);
    // A limit of 0 seconds, which atof also gives for text that is not a number, fails here
    // instead of passing untested.
    EXPECT_GT(iterations, 0u);
    RemoveTree(dir);
}

}  // namespace
