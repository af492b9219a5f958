// The document file library hands the editor out by name and by ordinal.
#include "PdfFixtures.h"

#include "docfile/PdfWriter.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace pdftest;

namespace {

TEST(PdfExports, EditorFunctionsAreReachableByNameAndOrdinal)
{
    // Loaded at run time because the lookup by name and by ordinal is itself under test.
    HMODULE dll = LoadLibraryW(L"QorNeloFile.dll");
    ASSERT_NE(dll, nullptr);
    const struct {
        const char* name;
        WORD ordinal;
    } exports[] = {
        {"QORPDFOpen", 7},       {"QORPDFPageDelete", 8},        {"QORPDFPageRotate", 9},
        {"QORPDFSave", 10},      {"FreeDocument", 11},           {"CheckIsEditable", 12},
        {"GetProcessingPageNo", 13}, {"QORPDFGetImageFileData", 14}, {"QORPDFGetPageCount", 22},
    };
    for (const auto& e : exports) {
        FARPROC byName = GetProcAddress(dll, e.name);
        // Checked for null first, because two failed lookups would compare equal below.
        EXPECT_NE(byName, nullptr) << e.name;
        // GetProcAddress takes a pointer whose upper part is zero as an ordinal, which is what
        // MAKEINTRESOURCEA builds.
        EXPECT_EQ(byName, GetProcAddress(dll, MAKEINTRESOURCEA(e.ordinal))) << e.name;
    }

    // A page image allocated inside the library is freed by its caller.
    const std::wstring dir = MakeScratchDir(L"exports"), img = dir + L"p.jpg", pdf = dir + L"d.pdf";
    const Bytes jpeg = MakeJpeg(32, 32, 3);
    WriteFileBytes(img, jpeg);
    QORPDFDocument* doc = PDFCreate(pdf.c_str());
    ASSERT_EQ(PDFAdd(doc, img.c_str()), 0);
    ASSERT_EQ(PDFClose(doc, "Qor Veltrano Connect Application V1.0L30 for Windows #X"), 0);
    using Count = int (*)(const wchar_t*);
    using Extract = int (*)(const wchar_t*, int, unsigned char**, uint32_t*, int*, int*);
    // An export carries no type, so these signatures must be kept in step with the library by
    // hand. The detour through void* avoids warnings about casts between unlike function types.
    auto count = reinterpret_cast<Count>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(22))));
    auto extract = reinterpret_cast<Extract>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(14))));
    ASSERT_TRUE(count && extract);
    EXPECT_EQ(count(pdf.c_str()), 1);
    unsigned char* data = nullptr;
    uint32_t size = 0;
    int kind = -1, rotation = -1;
    ASSERT_EQ(extract(pdf.c_str(), 1, &data, &size, &kind, &rotation), 0);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(data), size), jpeg);
    // This works only while the library and the test share one C runtime heap.
    free(data);
    // Both function pointers are dead from here on, so the library is released after their last
    // use.
    FreeLibrary(dll);
    RemoveTree(dir);
}

}  // namespace
