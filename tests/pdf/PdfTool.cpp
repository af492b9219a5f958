// Command-line driver of the writer and editor for the checks with outside
// PDF and image programs (check_with_tools.py).
//   write <out.pdf> <creator> <image>...   (@<n>=<image>: n times) prints "add <code>" per page, "close <code>"
//   edit <pdf> <step>...                   steps d<page> or r<page>:<angle>; saves in place
//   extract <pdf> <page> <out>             prints "kind <k> rotation <r> size <n>"
//   count <pdf> | editable <pdf>
#include "docfile/PdfEditor.h"
#include "docfile/PdfWriter.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string narrow(const wchar_t* w)
{
    char buf[1024];
    WideCharToMultiByte(CP_UTF8, 0, w, -1, buf, sizeof buf, nullptr, nullptr);
    return buf;
}

// Returns 2 for missing arguments, 1 if creating, adding or closing failed, and 0 otherwise. A
// refused page doesn't stop the run: the remaining images are still added and the document is
// still closed, so the script sees every code.
int write(int argc, wchar_t** argv)
{
    if (argc < 5)
        return 2;
    QORPDFDocument* doc = PDFCreate(argv[2]);
    if (!doc) {
        std::printf("create failed\n");
        return 1;
    }
    int bad = 0;
    for (int i = 4; i < argc; ++i) {
        // "@<n>=<image>" adds the same image n times.
        int times = 1;
        const wchar_t* image = argv[i];
        // "@3=a.jpg" gives 3 times a.jpg. An argument with a leading @ but no equals sign is taken
        // as a plain path, and a count of 0 adds nothing.
        if (image[0] == L'@' && std::wcschr(image, L'=')) {
            times = _wtoi(image + 1);
            image = std::wcschr(image, L'=') + 1;
        }
        for (int k = 0; k < times; ++k) {
            int rc = PDFAdd(doc, image);
            std::printf("add %d\n", rc);
            bad |= rc != 0;
        }
    }
    int rc = PDFClose(doc, narrow(argv[3]).c_str());
    std::printf("close %d\n", rc);
    return bad || rc ? 1 : 0;
}

// Applies the steps in order and saves over the input. Step codes are only printed: the exit code
// comes from opening and saving, so a refused step doesn't make the run fail by itself.
int edit(int argc, wchar_t** argv)
{
    QORPDFEditDocument* doc = nullptr;
    int rc = QORPDFOpen(argv[2], &doc);
    std::printf("open %d\n", rc);
    if (rc)
        return 1;
    for (int i = 3; i < argc; ++i) {
        const wchar_t* s = argv[i];
        // For "r2:90" the first _wtoi stops at the colon and gives page 2, the second reads 90.
        // Without a colon the angle is 0. Any step that doesn't start with d is handled as a
        // rotation.
        if (s[0] == L'd')
            rc = QORPDFPageDelete(doc, _wtoi(s + 1));
        else
            rc = QORPDFPageRotate(doc, _wtoi(s + 1), _wtoi(std::wcschr(s, L':') ? std::wcschr(s, L':') + 1 : L"0"));
        std::printf("%s %d\n", narrow(s).c_str(), rc);
    }
    rc = QORPDFSave(doc, "Qor Veltrano Connect Application V1.0L30 for Windows #", argv[2]);
    std::printf("save %d\n", rc);
    FreeDocument(&doc);
    return rc ? 1 : 0;
}

int extract(int argc, wchar_t** argv)
{
    if (argc < 5)
        return 2;
    unsigned char* data = nullptr;
    uint32_t size = 0;
    int kind = -1, rotation = -1;
    int rc = QORPDFGetImageFileData(argv[2], _wtoi(argv[3]), &data, &size, &kind, &rotation);
    if (rc) {
        std::printf("extract %d\n", rc);
        return 1;
    }
    HANDLE h = CreateFileW(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    // A short write counts as a failure too, and the buffer is freed whether or not the output
    // file could be opened.
    bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, data, size, &done, nullptr) && done == size;
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    std::free(data);
    std::printf("kind %d rotation %d size %u\n", kind, rotation, size);
    return ok ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // Keeps Windows from showing error boxes, which would leave a calling script waiting for a
    // click after a crash.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (argc < 3)
        return 2;
    const std::wstring cmd = argv[1];
    // 2 stays the exit code for an unknown command. The count and editable commands exit with 0
    // whatever the answer, so callers must read the printed number.
    int rc = 2;
    if (cmd == L"write")
        rc = write(argc, argv);
    else if (cmd == L"edit")
        rc = edit(argc, argv);
    else if (cmd == L"extract")
        rc = extract(argc, argv);
    else if (cmd == L"count")
        std::printf("count %d\n", QORPDFGetPageCount(argv[2])), rc = 0;
    else if (cmd == L"editable")
        std::printf("editable %d\n", CheckIsEditable(argv[2])), rc = 0;
    std::fflush(stdout);
    return rc;
}
