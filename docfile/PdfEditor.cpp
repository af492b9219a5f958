/*
 * Edits scanned PDF files of one strict layout: pages can be deleted or turned, and a page count
 * or a page's image can be read without opening a document for editing. QORPDFOpen walks the file
 * into a list of objects and refuses any other layout; deleting and turning only change that list,
 * and QORPDFSave writes a new file from it, copying image data from the source, which stays open
 * until then. The parsers match lines character by character, so they and the formats in
 * saveDocument have to change together. The read-only calls start at the file's end and follow the
 * cross-reference table to the objects they need.
 */
#include "docfile/PdfEditor.h"

#include "docfile/JpegFrame.h"
#include "docfile/PdfDate.h"
#include "docfile/PdfReader.h"
#include "docfile/PdfWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- log

bool g_logOn = false;
std::wstring g_logPath;
// How many pages the running save has begun to write, set back to 0 by QORPDFOpen and at the start
// of a save. The whole process shares it, and it is changed with interlocked calls so that another
// thread can poll it through GetProcessingPageNo.
volatile LONG g_processingPage = 0;
constexpr size_t kMaxLogPath = 1024;

// QORPDFOpen and CheckIsEditable read the settings anew, so a changed variable takes effect at the
// next of these calls. A missing variable gives 0 characters, which leaves the log off or its path
// empty.
void readLogSetting()
{
    wchar_t value[64];
    DWORD n = GetEnvironmentVariableW(L"QORPDFEditor_Log", value, 64);
    // When the buffer is too small the call returns the size it needs and not the characters
    // copied, so a count of 64 or more means there is no usable value.
    g_logOn = n > 0 && n < 64 && _wtoi(value) == 1;
    g_logPath.clear();
    wchar_t path[kMaxLogPath + 1];
    n = GetEnvironmentVariableW(L"QORPDFEditor_LogPath", path, kMaxLogPath + 1);
    // The same rule holds here: a path longer than kMaxLogPath is dropped, and the log then goes
    // to standard output.
    if (n > 0 && n <= kMaxLogPath)
        g_logPath.assign(path, n);
}

// Puts the local time and the process id before the message; the line break is the caller's to
// give. A message over 1023 bytes is cut, its line break included. Failing to open or write the
// log is ignored, so it does not change what the caller returns.
void logf(const char* fmt, ...)
{
    if (!g_logOn)
        return;
    char message[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char line[1200];
    int n = std::snprintf(line, sizeof line, "%s  %d  %s", stamp, int(GetCurrentProcessId()), message);
    if (n < 0)
        return;
    // snprintf returns the length the whole line would have had, so the count is held to what the
    // buffer contains before it is used for writing.
    if (size_t(n) >= sizeof line)
        n = int(sizeof line - 1);
    if (g_logPath.empty()) {
        std::fwrite(line, 1, size_t(n), stdout);
        std::fflush(stdout);
        return;
    }
    // With append access alone each write lands at the end of the file, and the share mode lets
    // others read and write the log while it is open here.
    HANDLE h = CreateFileW(g_logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD done = 0;
    WriteFile(h, line, DWORD(n), &done, nullptr);
    CloseHandle(h);
}

// Null gives an empty text. QORPDFOpen relies on this, as it logs the path before it checks its
// parameters.
std::string utf8(const wchar_t* w)
{
    if (!w)
        return std::string();
    // With a length of -1 the count includes the terminating null: 1 means an empty text and 0 a
    // failed conversion. The second call writes that null too, and the resize drops it.
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
    s.resize(size_t(n - 1));
    return s;
}

// ---------------------------------------------------------------- parsing

// A cursor over one line: literal texts, fixed-width numbers and tokens.
struct Cursor {
    // A reference, so the string must outlive the cursor, and a line read into it later is what
    // the cursor then sees. readLayout and QORPDFGetImageFileData depend on this: they make the
    // cursor first and read its line afterwards.
    const std::string& s;
    size_t i = 0;
    explicit Cursor(const std::string& line) : s(line) {}

    // Moves on only after a full match. A failed try leaves the cursor in place, so another text
    // can be tried at the same spot, as parsePagesLine does.
    bool lit(const char* text)
    {
        const size_t n = std::strlen(text);
        if (s.compare(i, n, text) != 0)
            return false;
        i += n;
        return true;
    }
    // Takes 1 to maxDigits digits and fails if one more follows, so a number that is too long is
    // refused and not split. With maxDigits 3, "090" gives 90 and "0900" fails. The cursor may
    // have moved even on failure.
    bool number(uint64_t& v, size_t maxDigits = 20)
    {
        size_t start = i;
        v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < maxDigits) {
            v = v * 10 + uint64_t(s[i] - '0');
            ++i;
        }
        return i > start && !(i < s.size() && s[i] >= '0' && s[i] <= '9');
    }
    // Collects digits and points, then demands that strtof use them all, so "1.2.3" is refused.
    // Zero is refused too, which lets QORPDFGetImageFileData divide by the page width.
    bool decimal(float& v)
    {
        size_t start = i;
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.') && i - start < 32)
            ++i;
        if (i == start)
            return false;
        std::string text = s.substr(start, i - start);
        char* end = nullptr;
        v = std::strtof(text.c_str(), &end);
        return end && *end == '\0' && v > 0 && v < 1e9f;
    }
    // The loop may run one character past maxChars, which is how a token of just that length is
    // told from a longer one.
    bool token(std::string& out, size_t maxChars)
    {
        size_t start = i;
        while (i < s.size() && s[i] > ' ' && s[i] < 0x7F && i - start <= maxChars)
            ++i;
        if (i == start || i - start > maxChars)
            return false;
        out = s.substr(start, i - start);
        return true;
    }
};

bool contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

// "<< /Type /Page /Parent 1 0 R /Resources << /XObject << /Im..." of a page.
struct PageLine {
    std::string imageName;  // "Im" and its digits as written
    uint64_t imageObject = 0;
    bool color = false;
    float width = 0, height = 0;
    int rotation = 0;
    uint64_t contents = 0;
};

// Takes the wording saveDocument uses for a page, except that /Rotate may be absent, which leaves
// the rotation at 0. The match has to end where the line ends, so further entries are refused. On
// failure the page may be partly filled.
bool parsePageLine(const std::string& line, PageLine& page)
{
    Cursor c(line);
    uint64_t imageNo = 0, rotation = 0;
    std::string procSet;
    if (!c.lit("<< /Type /Page /Parent 1 0 R /Resources << /XObject << /Im"))
        return false;
    // The literal has already taken in "Im", so going back 2 makes the name include it: "/Im0001 "
    // gives "Im0001".
    const size_t nameAt = c.i - 2;
    if (!c.number(imageNo, 10))
        return false;
    page.imageName = line.substr(nameAt, c.i - nameAt);
    if (!c.lit(" ") || !c.number(page.imageObject, 10) || !c.lit(" 0 R >> /ProcSet [ /PDF ") ||
        !c.token(procSet, 7) || !c.lit(" ] >> /MediaBox [ 0 0 ") || !c.decimal(page.width) || !c.lit(" ") ||
        !c.decimal(page.height) || !c.lit(" ] "))
        return false;
    if (procSet == "/ImageC")
        page.color = true;
    else if (procSet != "/ImageB")
        return false;
    if (c.lit("/Rotate ")) {
        if (!c.number(rotation, 3) || (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) ||
            !c.lit(" "))
            return false;
        page.rotation = int(rotation);
    }
    return c.lit("/Contents ") && c.number(page.contents, 10) && c.lit(" 0 R >>\n") && c.i == line.size();
}

// "<< /Creator(...) /Producer(...) /CreationDate(D:...) /ModDate(D:...) >>".
bool parseInfoLine(const std::string& line, std::string texts[4])
{
    // Each text ends at the first ')', so none can contain one. The keys must follow in this order
    // with nothing between them.
    static const char* const keys[4] = {"<< /Creator(", " /Producer(", " /CreationDate(D:", " /ModDate(D:"};
    static const size_t limits[4] = {QORPDF_MAX_CREATOR, 30, 30, 30};
    Cursor c(line);
    for (int k = 0; k < 4; ++k) {
        if (!c.lit(keys[k]))
            return false;
        size_t end = line.find(')', c.i);
        if (end == std::string::npos || end - c.i > limits[k])
            return false;
        texts[k] = line.substr(c.i, end - c.i);
        c.i = end + 1;
    }
    return c.lit(" >>\n") && c.i == line.size();
}

// "%010ld 00000 n \n": one cross-reference entry.
bool parseXrefEntry(const std::string& line, uint64_t& offset)
{
    Cursor c(line);
    // Ten digits and the ten characters after them make the 20 bytes of an entry. Only because
    // this size is fixed can objectOffset compute where an entry stands.
    return line.size() == 20 && c.number(offset, 10) && c.i == 10 && c.lit(" 00000 n \n");
}

// The writer's page tree line; returns the page object numbers.
bool parsePagesLine(const std::string& line, std::vector<uint32_t>* kids, uint32_t& count)
{
    Cursor c(line);
    // Each pass takes a blank and then either the closing part or one more page reference. The
    // stated count must equal the references listed. The caller's count is set only on success,
    // while kids may hold numbers already when the line turns out bad.
    if (!c.lit("<< /Type /Pages /Kids ["))
        return false;
    uint32_t listed = 0;
    while (c.lit(" ")) {
        uint64_t kid = 0;
        if (c.lit("] /Count ")) {
            uint64_t n = 0;
            if (!c.number(n, 5) || !c.lit(" >>\n") || c.i != line.size() || n != listed)
                return false;
            count = listed;
            return true;
        }
        if (!c.number(kid, 10) || !c.lit(" 0 R"))
            return false;
        if (kids)
            kids->push_back(uint32_t(kid));
        ++listed;
    }
    return false;
}

// Header, tail and cross-reference of one of the writer's files.
struct Layout {
    uint64_t xrefAt = 0;
    uint64_t objects = 0;  // the count line: object numbers 0 .. objects - 1
};

// The header line is 9 bytes long, which is why readObjects starts at offset 9 and objectOffset
// refuses anything lower.
bool validHeader(QorPdfReader& r)
{
    std::string line;
    return r.Seek(0) && r.ReadLine(line, 9) && line == "%PDF-1.3\n";
}

// Tells which step of readLayout failed, so that CheckIsEditable can log it; the other callers
// only compare with Ok.
enum class XrefStep { Ok, Tail, TailText, Offset, XrefLine, CountLine };

// Starts from the end of the file, whose size is fixed: "startxref\n" is 10 bytes, 20 digits with
// a line break are 21 and "%%EOF\n" is 6, together 37. The offset found there has to lead to the
// "xref" line, and the table has to fit in the file with all the entries it claims.
XrefStep readLayout(QorPdfReader& r, Layout& layout)
{
    std::string line;
    // The size is tested first because Size() - 37 would wrap round on a shorter file.
    if (r.Size() < 37 + 9 || !r.Seek(r.Size() - 37) || !r.ReadLine(line, 255) || line.empty())
        return XrefStep::Tail;
    if (line != "startxref\n")
        return XrefStep::TailText;
    uint64_t at = 0;
    if (!r.ReadLine(line, 255) || line.size() != 21 || !Cursor(line).number(at, 20) || line[20] != '\n' ||
        at < 9 || at >= r.Size() - 37)
        return XrefStep::Offset;
    if (!r.Seek(at) || !r.ReadLine(line, 255) || line != "xref\n")
        return XrefStep::XrefLine;
    // Made while the text is still "xref\n"; the count line is read into the same string before
    // the cursor is used.
    Cursor c(line);
    // 18 is the "xref" line (5 bytes) plus the count line (13), so it leads from xrefAt to the
    // first entry here and wherever else an entry is sought.
    if (!r.ReadLine(line, 255) || line.size() != 13 || !c.lit("0 ") || !c.number(layout.objects, 10) ||
        !c.lit("\n") || layout.objects < 2 || at + 18 + 20 * layout.objects > r.Size())
        return XrefStep::CountLine;
    layout.xrefAt = at;
    return XrefStep::Ok;
}

// Offset of the "obj" line of object k, checked against the file.
bool objectOffset(QorPdfReader& r, const Layout& layout, uint64_t k, uint64_t& offset)
{
    std::string line;
    // Entry k starts 18 + 20 * k bytes after xrefAt, so object 3 is looked up at xrefAt + 78.
    // Entry 0 is the head of the free list and no object, hence the refusal of k == 0.
    if (k == 0 || k >= layout.objects || !r.Seek(layout.xrefAt + 18 + 20 * k) || !r.ReadLine(line, 20) ||
        !parseXrefEntry(line, offset))
        return false;
    return offset >= 9 && offset < layout.xrefAt;
}

// Positions at object k's body, checking its "obj" line.
bool openObject(QorPdfReader& r, const Layout& layout, uint64_t k)
{
    uint64_t offset = 0;
    std::string line;
    if (!objectOffset(r, layout, k, offset) || !r.Seek(offset) || !r.ReadLine(line, 32))
        return false;
    char expect[40];
    // Objects 1 to 4 are written without padding and the others with ten digits: "3 0 obj", but
    // "0000000005 0 obj". The comparison is exact, so a change to the numbering in saveDocument
    // has to be made here as well.
    if (k <= 4)
        std::snprintf(expect, sizeof expect, "%u 0 obj\n", unsigned(k));
    else
        std::snprintf(expect, sizeof expect, "%010u 0 obj\n", unsigned(k));
    return line == expect;
}

// A reference such as " 0000000005 0 R" takes 15 characters and the text around the list 42,
// within the 64 allowed for it, so the line has room for 4000 pages.
constexpr size_t kMaxPagesLine = 64 + 15 * 4000;

bool readKids(QorPdfReader& r, const Layout& layout, std::vector<uint32_t>* kids, uint32_t& count)
{
    std::string line;
    return openObject(r, layout, 1) && r.ReadLine(line, kMaxPagesLine) && parsePagesLine(line, kids, count);
}

}  // namespace

// ---------------------------------------------------------------- document

struct QORPDF_OBJECT {
    int16_t kind = 0;  // 0 other, 1 page, 2 page tree, 3 document information
    // The number in the source file, until saveDocument gives the live objects above 4 their new
    // ones.
    uint32_t number = 0;
    uint16_t generation = 0;
    uint64_t objOffset = 0;   // its "obj" line in the source file
    uint64_t bodyOffset = 0;  // just after the "obj" line
    uint64_t bodyLength = 0;  // up to and including the "endobj" line
    // Where its "obj" line stands in the file being saved, kept for the cross-reference table that
    // is written after the objects.
    uint64_t newOffset = 0;
    float width = 0, height = 0;
    std::string imageName;      // image objects: the name in their dictionary
    std::string pageImageName;  // pages: the image name they draw
    int16_t color = 0;
    int16_t rotation = 0;
    // A deleted object stays in the list and is only skipped by the save, so that the objects of
    // page p remain at index 3 * (p - 1).
    int16_t deleted = 0;
    uint64_t imageRef = 0, contentsRef = 0;  // what a page line names
};

struct QORPDFEditDocument {
    std::wstring path;
    // Stays open after QORPDFOpen because the save copies unchanged bodies from it; closed once a
    // save has been tried.
    QorPdfReader source;
    std::string creator, producer, creationDate, modDate;
    std::vector<QORPDF_OBJECT> objects;  // in file order
    // Objects not deleted. The saved file numbers them 1 to liveCount without a gap.
    uint32_t liveCount = 0;
    // The pages of the file as opened. Deleting does not lower it, so it remains the upper limit
    // for page numbers.
    uint32_t pageCount = 0;
};

namespace {

// KIND_OTHER covers images, page contents and objects 2 and 4, whose bodies the save copies byte
// for byte. The other three kinds are written anew from the fields.
enum { KIND_OTHER = 0, KIND_PAGE = 1, KIND_TREE = 2, KIND_INFO = 3 };

// Reads the objects one after another, skipping stream data by its length.
bool readObjects(QORPDFEditDocument& doc)
{
    // An "obj" line inside an open object fails the file, and so does a line that belongs in an
    // object but stands outside one. Lines that no test knows are passed over. The file may not
    // end inside an object.
    QorPdfReader& r = doc.source;
    std::string line;
    bool inObject = false;
    QORPDF_OBJECT obj;
    if (!r.Seek(9))
        return false;
    for (;;) {
        const uint64_t lineAt = r.Tell();
        if (!r.ReadLine(line, 255))
            return false;
        if (line.empty())
            break;
        // Ten digits and " 0 obj\n" make 17 characters, the longest such line that saveDocument
        // writes.
        if (line.size() <= 17 && contains(line, " obj\n")) {
            Cursor c(line);
            uint64_t number = 0, generation = 0;
            if (inObject || !c.number(number, 10) || !c.lit(" ") || !c.number(generation, 5) ||
                !c.lit(" obj\n") || c.i != line.size() || number > 0xFFFFFFFFu || generation > 0xFFFF)
                return false;
            obj = QORPDF_OBJECT();
            obj.number = uint32_t(number);
            obj.generation = uint16_t(generation);
            obj.objOffset = lineAt;
            obj.bodyOffset = r.Tell();
            inObject = true;
            continue;
        }
        // The blank after /Page matters: without it the page tree's "/Type /Pages" would be taken
        // for a page. Each later test excludes the earlier ones, so a line counts as one sort
        // only.
        const bool page = contains(line, "<< /Type /Page ");
        const bool tree = !page && contains(line, "<< /Type /Pages ");
        const bool image = !page && !tree && contains(line, "<< /Type /XObject /Subtype /Image /Name");
        const bool length = !page && !tree && !image && contains(line, "/Length");
        const bool info = !page && !tree && !image && !length && contains(line, "<< /Creator");
        const bool end = line == "endobj\n";
        if (!inObject) {
            if (page || tree || image || length || info || end)
                return false;
            continue;  // cross-reference section and trailer
        }
        if (page) {
            PageLine p;
            if (obj.kind != KIND_OTHER || !parsePageLine(line, p))
                return false;
            obj.kind = KIND_PAGE;
            obj.color = p.color;
            obj.width = p.width;
            obj.height = p.height;
            obj.rotation = int16_t(p.rotation);
            obj.imageRef = p.imageObject;
            obj.pageImageName = p.imageName;
            obj.contentsRef = p.contents;
        } else if (tree) {
            obj.kind = KIND_TREE;
        } else if (image) {
            // 7 is the length of "/Name /", so the cursor starts at "Im". The name ends one
            // character before the cursor, which has already passed the blank after the digits.
            size_t at = line.find("/Name /");
            if (at == std::string::npos)
                return false;
            Cursor c(line);
            c.i = at + 7;
            uint64_t digits = 0;
            if (!c.lit("Im") || !c.number(digits, 10) || !c.lit(" "))
                return false;
            obj.imageName = line.substr(at + 7, c.i - 1 - (at + 7));
            // A JPEG page's dictionary goes on in the next line, up to /Length.
        }
        if (length) {
            // Stream data may hold any bytes, even some that look like an "endobj" line, so it is
            // jumped over by its length and not searched. Both size tests come before the read and
            // compare with what is left of the file, so that "stream\n" and the n bytes after it
            // are known to fit.
            size_t at = line.find("/Length ");
            uint64_t n = 0;
            if (at == std::string::npos)
                return false;
            Cursor c(line);
            c.i = at + 8;
            char stream[7];
            if (!c.number(n, 20) || !c.lit(" >>\n") || c.i != line.size() || n > r.Size() - r.Tell() ||
                r.Size() - r.Tell() - n < 7 || !r.Read(stream, 7) || std::memcmp(stream, "stream\n", 7) != 0 ||
                !r.Seek(r.Tell() + n))
                return false;
        }
        if (info) {
            std::string texts[4];
            if (!parseInfoLine(line, texts))
                return false;
            obj.kind = KIND_INFO;
            // If there were several information lines, the first text that is not empty would
            // stand. checkStructure then accepts only object 3 as document information.
            if (doc.creator.empty())
                doc.creator = texts[0];
            if (doc.producer.empty())
                doc.producer = texts[1];
            if (doc.creationDate.empty())
                doc.creationDate = texts[2];
            if (doc.modDate.empty())
                doc.modDate = texts[3];
        }
        if (end) {
            // The reader is already past the "endobj" line, so the length includes it and a copied
            // body brings its own.
            obj.bodyLength = r.Tell() - obj.bodyOffset;
            doc.objects.push_back(obj);
            inObject = false;
        }
    }
    return !inObject;
}

// The objects must be laid out as the writer and the editor lay them out:
// pages as (page, image, content) from object 5 on, then objects 1 to 4,
// each at the offset its cross-reference entry gives.
bool checkStructure(QORPDFEditDocument& doc)
{
    // Three objects a page and four shared ones: a file of two pages has 10 objects, and the
    // smallest accepted, with one page, has 7.
    const size_t m = doc.objects.size();
    if (m < 7 || (m - 4) % 3 != 0 || (m - 4) / 3 > QORPDF_MAX_PAGES)
        return false;
    const size_t pages = (m - 4) / 3;
    for (size_t j = 0; j < m; ++j) {
        const QORPDF_OBJECT& o = doc.objects[j];
        if (o.generation != 0)
            return false;
        if (j < 3 * pages) {
            // Index j holds object j + 5, so the second page is object 8, its image 9 and its
            // content 10. Deleting, turning and saving find a page's objects by this position
            // alone and do not search for them.
            if (o.number != j + 5)
                return false;
            switch (j % 3) {
            case 0:
                if (o.kind != KIND_PAGE || o.imageRef != o.number + 1 || o.contentsRef != o.number + 2 ||
                    o.pageImageName != doc.objects[j + 1].imageName)
                    return false;
                break;
            case 1:
                if (o.kind != KIND_OTHER || o.imageName.empty())
                    return false;
                break;
            default:
                if (o.kind != KIND_OTHER || !o.imageName.empty())
                    return false;
            }
        } else {
            // The four shared objects in order: the page tree, object 2 (which the trailer names
            // as /Root), the document information and object 4.
            static const int16_t kinds[4] = {KIND_TREE, KIND_OTHER, KIND_INFO, KIND_OTHER};
            const size_t k = j - 3 * pages;
            if (o.number != k + 1 || o.kind != kinds[k] || !o.imageName.empty())
                return false;
        }
    }
    Layout layout;
    // The table also counts entry 0, hence one more than the objects found.
    if (readLayout(doc.source, layout) != XrefStep::Ok || layout.objects != m + 1)
        return false;
    std::string line;
    if (!doc.source.Seek(layout.xrefAt + 18) || !doc.source.ReadLine(line, 20) || line != "0000000000 65535 f \n")
        return false;
    // An object's place is known in two ways, from the walk and from the table, and the two must
    // agree. No body may reach into the table either.
    for (const QORPDF_OBJECT& o : doc.objects) {
        uint64_t offset = 0;
        if (!objectOffset(doc.source, layout, o.number, offset) || offset != o.objOffset ||
            o.bodyOffset + o.bodyLength > layout.xrefAt)
            return false;
    }
    doc.pageCount = uint32_t(pages);
    return true;
}

// Buffered output to the temporary file.
class Output {
public:
    explicit Output(HANDLE h) : m_file(h), m_buf(kSize) {}
    bool ok() const { return m_ok; }
    uint64_t pos() const { return m_pos; }
    // m_pos counts bytes as they are accepted, before they reach the file, so pos() is the offset
    // the next byte will have. After a failed write further data is dropped and ok() stays false,
    // which lets a caller make many calls and test once.
    void put(const char* data, size_t n)
    {
        while (n > 0 && m_ok) {
            size_t room = kSize - m_used;
            size_t take = n < room ? n : room;
            std::memcpy(m_buf.data() + m_used, data, take);
            m_used += take;
            m_pos += take;
            data += take;
            n -= take;
            if (m_used == kSize)
                flush();
        }
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    void printf(const char* fmt, ...)
    {
        char text[600];
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(text, sizeof text, fmt, ap);
        va_end(ap);
        // A text that does not fit whole counts as a failure, since a line cut short would spoil
        // the object it belongs to.
        if (n < 0 || size_t(n) >= sizeof text)
            m_ok = false;
        else
            put(text, size_t(n));
    }
    bool flush()
    {
        if (m_ok && m_used > 0) {
            DWORD done = 0;
            m_ok = WriteFile(m_file, m_buf.data(), DWORD(m_used), &done, nullptr) && done == m_used;
        }
        // The buffer is emptied after a failure too. Its bytes are lost then, but ok() remains
        // false and the file is given up.
        m_used = 0;
        return m_ok;
    }
    // Room in the buffer for reading a copied piece straight into it.
    char* reserve(size_t& n)
    {
        // Flushing once less than 4096 bytes are free keeps the copied pieces from getting tiny. n
        // is lowered to the room there is; the caller may fill no more than that and must commit
        // it before the next put, which would write over it.
        if (kSize - m_used < 4096)
            flush();
        size_t room = kSize - m_used;
        if (n > room)
            n = room;
        return m_buf.data() + m_used;
    }
    void commit(size_t n)
    {
        m_used += n;
        m_pos += n;
        if (m_used == kSize)
            flush();
    }

private:
    static constexpr size_t kSize = 262144;
    HANDLE m_file;
    std::vector<char> m_buf;
    size_t m_used = 0;
    uint64_t m_pos = 0;
    bool m_ok = true;
};

// The new file is built under a temporary name and takes the target's place only when complete.
// The document serves for one save: its numbers and Creator are changed in place, and the source
// is closed on every return.
int saveDocument(QORPDFEditDocument& doc, const char* prefix, const wchar_t* path)
{
    // Creator: the prefix without its last character and the current
    // Creator's model part from its last '#' on.
    std::string creator(prefix, std::strlen(prefix) ? std::strlen(prefix) - 1 : 0);
    // With the prefix "App 2_" and the current Creator "App 1#M5" the new Creator is "App 2#M5".
    // Without a '#' nothing is added. The cut to QORPDF_MAX_CREATOR keeps the text within what
    // parseInfoLine accepts.
    const size_t hash = doc.creator.rfind('#');
    if (hash != std::string::npos)
        creator += doc.creator.substr(hash);
    if (creator.size() > QORPDF_MAX_CREATOR)
        creator.resize(QORPDF_MAX_CREATOR);
    doc.creator = creator;

    // The name extends the target's path, so the file is in the same folder and on the same
    // volume, which the move at the end needs as it does not allow a copy.
    const std::wstring temp = std::wstring(path) + L"temp.pdf";
    HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        logf("QORPDFEditor Log QORPDFSave: Fail to create temp file.\n");
        doc.source.Close();
        return QORPDFED_E_TEMP;
    }
    auto fail = [&](const char* message) {
        logf("%s", message);
        CloseHandle(out);
        DeleteFileW(temp.c_str());
        doc.source.Close();
        return QORPDFED_E_WRITE;
    };

    // New numbers: live objects above 4 count on from 5 in list order.
    std::vector<const QORPDF_OBJECT*> byNumber(doc.liveCount + 1, nullptr);
    // All numbers are settled before anything is written, because a page names the two objects
    // after it and the page tree names every page. If the first of two pages is deleted, objects
    // 8, 9 and 10 become 5, 6 and 7, and byNumber has the places 0 to 7.
    uint32_t next = 5;
    for (QORPDF_OBJECT& o : doc.objects) {
        if (o.deleted)
            continue;
        if (o.number > 4)
            o.number = next++;
        if (o.number >= byNumber.size())
            return fail("QORPDFEditor Log QORPDFSave: Fail to write obj.\n");
        byNumber[o.number] = &o;
    }

    Output w(out);
    w.put("%PDF-1.3\n", 9);
    if (!w.flush())
        return fail("QORPDFEditor Log QORPDFSave: Faile to write pdf file header.\n");
    InterlockedExchange(&g_processingPage, 0);
    logf("QORPDFEditor Log PDFEdit: Saving page No: %d\n", 0);
    std::fputs("write all obj str\n", stdout);
    logf("QORPDFEditor Log QORPDFSave: Write all obj str.\n");
    char date[40];
    QorPdfCurrentDate(date, sizeof date);

    for (size_t j = 0; j < doc.objects.size() && w.ok(); ++j) {
        QORPDF_OBJECT& o = doc.objects[j];
        if (o.deleted)
            continue;
        // Taken before the "obj" line is put, since the table's entry has to point at that line.
        o.newOffset = w.pos();
        if (o.number <= 4)
            w.printf("%d %hd obj\n", int(o.number), short(o.generation));
        else
            w.printf("%010u %d obj\n", o.number, int(o.generation));
        switch (o.kind) {
        case KIND_TREE: {
            uint32_t pages = 0;
            w.put("<< /Type /Pages /Kids [");
            // The list is in file order, so the pages left keep their order, and the count comes
            // from the same loop that writes the references.
            for (const QORPDF_OBJECT& p : doc.objects)
                if (p.kind == KIND_PAGE && !p.deleted) {
                    w.printf(" %010u 0 R", p.number);
                    ++pages;
                }
            w.printf(" ] /Count %05u >>\n", pages);
            w.put("endobj\n");
            break;
        }
        case KIND_PAGE: {
            const LONG page = InterlockedIncrement(&g_processingPage);
            logf("QORPDFEditor Log PDFEdit: Saving page No: %d\n", int(page));
            // The image object follows its page in the list. Its body is copied with the old name
            // in it, so the page must go on using that name even when the object's number has
            // changed.
            const std::string& name = doc.objects[j + 1].imageName;
            w.printf("<< /Type /Page /Parent 1 0 R /Resources << /XObject << /%s %010u 0 R >> /ProcSet [ /PDF %s ] "
                     ">> /MediaBox [ 0 0 %013.2f %013.2f ] /Rotate %03d /Contents %010u 0 R >>\n",
                     name.c_str(), o.number + 1, o.color ? "/ImageC" : "/ImageB", double(o.width), double(o.height),
                     int(o.rotation), o.number + 2);
            w.put("endobj\n");
            break;
        }
        case KIND_INFO:
            // Only the modification date is new; the producer and the creation date pass through
            // as they were read.
            w.printf("<< /Creator(%s) /Producer(%s) /CreationDate(D:%s) /ModDate(D:%s) >>\n", doc.creator.c_str(),
                     doc.producer.c_str(), doc.creationDate.c_str(), date);
            w.put("endobj\n");
            break;
        default: {
            // bodyLength takes in the "endobj" line, so none is written here. reserve lowers the
            // piece to the room in the buffer, and the loop goes round until the whole body is
            // copied.
            uint64_t left = o.bodyLength;
            if (!doc.source.Seek(o.bodyOffset))
                return fail("QORPDFEditor Log QORPDFSave: Fail to write obj.\n");
            while (left > 0 && w.ok()) {
                size_t piece = left > (1u << 20) ? (1u << 20) : size_t(left);
                char* dst = w.reserve(piece);
                if (!w.ok() || !doc.source.Read(dst, piece))
                    return fail("QORPDFEditor Log QORPDFSave: Fail to write obj.\n");
                w.commit(piece);
                left -= piece;
            }
        }
        }
    }
    if (!w.ok())
        return fail("QORPDFEditor Log QORPDFSave: Fail to write obj.\n");
    std::fputs("write all obj end\n", stdout);
    std::fflush(stdout);
    logf("QORPDFEditor Log QORPDFSave: Write all obj end.\n");

    const uint64_t xrefAt = w.pos();
    char text[64];
    std::snprintf(text, sizeof text, "xref\n0 %010u\n", doc.liveCount + 1);
    w.put(text);
    if (!w.flush())
        return fail(("QORPDFEditor Log QORPDFSave: Fail to write xref header.xrefHeader:" + std::string(text) +
                     ".\n").c_str());
    w.put("0000000000 65535 f \n");
    // Entries go by object number, while in the file objects 1 to 4 come after the pages; byNumber
    // leads from one order to the other.
    for (uint32_t k = 1; k <= doc.liveCount; ++k) {
        if (!byNumber[k])
            return fail("QORPDFEditor Log QORPDFSave: Fail to write obj.\n");
        w.printf("%010llu 00000 n \n", (unsigned long long)byNumber[k]->newOffset);
    }
    if (!w.flush())
        return fail("QORPDFEditor Log QORPDFSave: Fail to write objRef. objRet:.\n");
    // The 20-digit offset is part of the 37 bytes at the end that readLayout looks for, so its
    // width must not change.
    w.printf("trailer\n<<\n/Size %010u\n/Root 2 0 R\n/Info 3 0 R\n>>\nstartxref\n%020llu\n%%%%EOF\n",
             doc.liveCount + 1, (unsigned long long)xrefAt);
    // The data has to be on disk before the move, or a crash soon after could leave an incomplete
    // file under the target's name.
    if (!w.flush() || !FlushFileBuffers(out))
        return fail("QORPDFEditor Log QORPDFSave: Fail to write tailer. tailer:.\n");
    logf("QORPDFEditor Log PDFEdit: Saving page No: %d\n", int(g_processingPage));

    // The new file is complete and on disk: replace the original in one
    // step. On failure the original stays as it was.
    const BOOL closed = CloseHandle(out);
    // The source may be the very file about to be replaced, and Windows can refuse to replace a
    // file that is still open.
    doc.source.Close();
    if (!closed || !MoveFileExW(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        logf("QORPDFEditor Log QORPDFSave: Fail to write obj.\n");
        DeleteFileW(temp.c_str());
        return QORPDFED_E_WRITE;
    }
    logf("QORPDFEditor Log QORPDFSave: Pdf save is success.\n");
    return QORPDFED_OK;
}

}  // namespace

// ---------------------------------------------------------------- exports

extern "C" int QORPDFOpen(const wchar_t* path, QORPDFEditDocument** document)
{
    InterlockedExchange(&g_processingPage, 0);
    readLogSetting();
    char begin[40];
    QorPdfCurrentDate(begin, sizeof begin);
    logf("--------------------QORPDFEditor Log-------------------\n");
    logf("QORPDFEditor Log PDFEdit: Begin at %s\n", begin);
    logf("QORPDFEditor Log PDFEdit: PDF path = %s\n", utf8(path).c_str());
    if (!path || !document) {
        logf("QORPDFEditor Log QORPDFOpen: Fail to param.\n");
        return QORPDFED_E_PARAM;
    }
    *document = nullptr;
    // Each failure from here on deletes the document. The caller's pointer is set only after all
    // checks, so it stays null on these failures.
    QORPDFEditDocument* doc = new (std::nothrow) QORPDFEditDocument;
    if (!doc) {
        logf("QORPDFEditor Log QORPDFOpen: Fail to no memory.\n");
        return QORPDFED_E_MEMORY;
    }
    try {
        if (!doc->source.Open(path)) {
            logf("QORPDFEditor Log QORPDFOpen: Fail to open pdf file.\n");
            delete doc;
            return QORPDFED_E_OPEN;
        }
        if (!validHeader(doc->source)) {
            logf("QORPDFEditor Log QORPDFOpen: pdf header is not start with PDF 1.3.\n");
            delete doc;
            return QORPDFED_E_FORMAT;
        }
        doc->path = path;
        // The order counts: readObjects fills the list that checkStructure examines and the
        // Creator and Producer texts compared after it.
        if (!readObjects(*doc) || !checkStructure(*doc) ||
            doc->creator.find("Qor Veltrano Connect Application") == std::string::npos ||
            doc->producer != "Qor PDF Scan Library 1.0") {
            logf("QORPDFEditor Log QORPDFOpen: The pdf file is not supported.\n");
            delete doc;
            return QORPDFED_E_FORMAT;
        }
    } catch (const std::bad_alloc&) {
        logf("QORPDFEditor Log QORPDFOpen: Fail to no memory.\n");
        delete doc;
        return QORPDFED_E_MEMORY;
    }
    doc->liveCount = uint32_t(doc->objects.size());
    *document = doc;
    logf("QORPDFEditor Log QORPDFOpen: Pdf open is success.\n");
    return QORPDFED_OK;
}

extern "C" int QORPDFPageDelete(QORPDFEditDocument* doc, int page)
{
    // Pages count from 1 as in the file opened, and a deletion does not shift the others: once
    // page 2 is deleted, page 3 is still page 3.
    if (!doc || doc->pageCount <= 1 || page < 1 || uint32_t(page) > doc->pageCount) {
        logf("QORPDFEditor Log QORPDFPageDelete: Fail to param.\n");
        return QORPDFED_E_PARAM;
    }
    const size_t at = 3 * size_t(page - 1);
    // A page deleted before is reported as a success and left alone, so liveCount is not lowered
    // twice for it.
    if (!doc->objects[at].deleted) {
        // The last page left in the document stays.
        uint32_t live = 0;
        for (size_t j = 0; j < 3 * size_t(doc->pageCount); j += 3)
            live += doc->objects[j].deleted ? 0 : 1;
        if (live <= 1) {
            logf("QORPDFEditor Log QORPDFPageDelete: Fail to param.\n");
            return QORPDFED_E_PARAM;
        }
        // A page goes together with its image and content, which keeps the numbers of every live
        // page and its two objects consecutive in the save.
        for (size_t j = at; j < at + 3; ++j) {
            doc->objects[j].deleted = 1;
            doc->liveCount--;
        }
    }
    logf("QORPDFEditor Log QORPDFPageDelete: Page delete is success.\n");
    return QORPDFED_OK;
}

extern "C" int QORPDFPageRotate(QORPDFEditDocument* doc, int page, int angle)
{
    if (!doc || page < 1 || uint32_t(page) > doc->pageCount || (angle != 90 && angle != 180 && angle != 270)) {
        logf("QORPDFEditor Log QORPDFPageRotate: Fail to param.\n");
        return QORPDFED_E_PARAM;
    }
    QORPDF_OBJECT& o = doc->objects[3 * size_t(page - 1)];
    // Turns add up and wrap at a full circle: 270 and then 180 gives 90. The result is again one
    // of the four values parsePageLine accepts.
    o.rotation = int16_t((o.rotation + angle) % 360);
    logf("QORPDFEditor Log QORPDFPageRotate: Page rotate is success.\n");
    return QORPDFED_OK;
}

extern "C" int QORPDFSave(QORPDFEditDocument* doc, const char* creatorPrefix, const wchar_t* path)
{
    // A closed source means that a save was already tried, and the file has to be opened again for
    // another. The characters refused in the prefix would end or break the Creator text, which is
    // written between parentheses without escapes.
    if (!doc || !creatorPrefix || !path || !*path || !doc->source.IsOpen() ||
        std::strpbrk(creatorPrefix, "()\\\r\n")) {
        logf("QORPDFEditor Log QORPDFSave: Fail to param.\n");
        return QORPDFED_E_PARAM;
    }
    try {
        return saveDocument(*doc, creatorPrefix, path);
    } catch (const std::bad_alloc&) {
        doc->source.Close();
        logf("QORPDFEditor Log QORPDFSave: Fail to write obj.\n");
        return QORPDFED_E_WRITE;
    }
}

extern "C" void FreeDocument(QORPDFEditDocument** document)
{
    // Takes the address of the caller's pointer and sets it to null after the delete, so a
    // repeated call does nothing.
    if (!document || !*document)
        return;
    delete *document;
    *document = nullptr;
}

extern "C" int CheckIsEditable(const wchar_t* path)
{
    // Looks at the header, the table and object 3 but does not walk the pages. A file that passes
    // here can therefore still be refused by QORPDFOpen.
    readLogSetting();
    if (!path) {
        logf("QORPDFEditor Log CheckIsEditable: Fail to param. pdfPath:%s\n", "");
        return QORPDFED_E_PARAM;
    }
    try {
        QorPdfReader r;
        if (!r.Open(path)) {
            logf("QORPDFEditor Log CheckIsEditable: Fail to open file.\n");
            return QORPDFED_E_OPEN;
        }
        // The offsets quoted in the messages below are fixed wording, not values from the file at
        // hand.
        auto refuse = [](const char* message) {
            logf("QORPDFEditor Log CheckIsEditable: %s\n", message);
            return QORPDFED_E_FORMAT;
        };
        if (!validHeader(r))
            return refuse("ValidPDFHeader is failed!");
        Layout layout;
        switch (readLayout(r, layout)) {
        case XrefStep::Ok: break;
        case XrefStep::Tail: return refuse("get the startxref is failed.");
        case XrefStep::TailText: return refuse("check the startxref is failed.");
        case XrefStep::Offset: return refuse("get the xref's index in file is failed.");
        case XrefStep::XrefLine: return refuse("read xref index in file is failed.");
        case XrefStep::CountLine: return refuse("read 0 0000000614  index in file is failed.");
        }
        std::string line;
        uint64_t offset = 0;
        // Entries 0 to 4 must be there, as the four shared objects have these numbers.
        if (layout.objects < 5 || !r.Seek(layout.xrefAt + 18) || !r.ReadLine(line, 20) ||
            line != "0000000000 65535 f \n")
            return refuse("read 0000000000 65535 f index in file is failed.");
        if (!objectOffset(r, layout, 1, offset))
            return refuse("read 0127760371 00000 n index in file is failed.");
        if (!objectOffset(r, layout, 2, offset))
            return refuse("read 0127763473 00000 n index in file is failed.");
        if (!objectOffset(r, layout, 3, offset))
            return refuse("read 0127763538 00000 n index in file is failed.");
        if (!openObject(r, layout, 3))
            return refuse("read 3 0 obj in file is failed.");
        if (!r.ReadLine(line, 255) || line.empty())
            return refuse("read /Creator(Qor Veltrano Connect Application in file is failed.");
        std::string texts[4];
        if (!parseInfoLine(line, texts) || texts[0].find("Qor Veltrano Connect Application") == std::string::npos ||
            texts[1] != "Qor PDF Scan Library 1.0")
            return refuse("get CREATOR_QOR_NELO is failed.");
    } catch (const std::bad_alloc&) {
        return QORPDFED_E_FORMAT;
    }
    logf("QORPDFEditor Log CheckIsEditable: success.\n");
    return QORPDFED_OK;
}

extern "C" int GetProcessingPageNo(void) { return int(g_processingPage); }

extern "C" int QORPDFGetPageCount(const wchar_t* path)
{
    // 0 stands for every failure, a missing file and a foreign layout alike.
    if (!path)
        return 0;
    try {
        QorPdfReader r;
        Layout layout;
        uint32_t count = 0;
        if (!r.Open(path) || !validHeader(r) || readLayout(r, layout) != XrefStep::Ok ||
            !readKids(r, layout, nullptr, count))
            return 0;
        return int(count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Fills in a little-endian TIFF header with one directory, to stand directly before the image
// data: 8 bytes of file header, a count at 8, 14 entries of 12 bytes from 10 to 177, the
// next-directory offset at 178 and two fractions at 182 and 190. It ends at 198, where the data
// begins.
void QorPdfMakeTiffHeader(unsigned char out[QORPDF_TIFF_HEADER_SIZE], uint32_t width, uint32_t height,
                          uint32_t dataLength, uint32_t resolution)
{
    std::memset(out, 0, QORPDF_TIFF_HEADER_SIZE);
    auto put16 = [&](size_t at, uint32_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    out[0] = 'I';
    out[1] = 'I';
    put16(2, 42);
    put32(4, 8);
    put16(8, 14);
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    // The tags ascend, as TIFF requires. The values 182, 190 and 198 are offsets into this header
    // and its data, so adding or removing an entry moves all three.
    const Entry entries[14] = {
        {254, 4, 0},     {256, 4, width},   {257, 4, height},      {258, 3, 1},         {259, 3, 4},
        {262, 3, 0},     {273, 4, 198},     {274, 3, 1},           {277, 3, 1},         {278, 4, height},
        {279, 4, dataLength}, {282, 5, 182}, {283, 5, 190},        {296, 3, 2},
    };
    for (size_t k = 0; k < 14; ++k) {
        const size_t at = 10 + 12 * k;
        put16(at, entries[k].tag);
        put16(at + 2, entries[k].type);
        put32(at + 4, 1);
        // A 16-bit value goes into the first two bytes of the four-byte field; the other two stay
        // 0 from the memset.
        if (entries[k].type == 3)
            put16(at + 8, entries[k].value);
        else
            put32(at + 8, entries[k].value);
    }
    put32(178, 0);
    // Each resolution is a fraction of two 32-bit numbers, here with the denominator 1.
    put32(182, resolution);
    put32(186, 1);
    put32(190, resolution);
    put32(194, 1);
}

extern "C" int QORPDFGetImageFileData(const wchar_t* path, int page, unsigned char** data, uint32_t* size, int* kind,
                                      int* rotation)
{
    if (!path || !data || !size || !kind || !rotation || page < 1)
        return QORPDFED_E_PARAM;
    *data = nullptr;
    try {
        // Goes from the page tree to the page and on to its image without the full walk of
        // QORPDFOpen, so each step checks its own line. Past the parameter check every failure
        // returns QORPDFED_E_FORMAT, a missing file and a lack of memory included, and leaves
        // *data null.
        QorPdfReader r;
        Layout layout;
        std::vector<uint32_t> kids;
        uint32_t count = 0;
        std::string line;
        if (!r.Open(path) || !validHeader(r) || readLayout(r, layout) != XrefStep::Ok ||
            !readKids(r, layout, &kids, count) || uint32_t(page) > count)
            return QORPDFED_E_FORMAT;
        const uint32_t pageObject = kids[size_t(page - 1)];
        PageLine p;
        if (pageObject < 5 || !openObject(r, layout, pageObject) || !r.ReadLine(line, 255) || !parsePageLine(line, p))
            return QORPDFED_E_FORMAT;
        // The string still holds the page's line here; the image's first line replaces it before
        // the cursor reads anything.
        Cursor c(line);
        uint64_t width = 0, height = 0, imageNo = 0, length = 0;
        std::string bits, filter;
        if (p.imageObject < 5 || !openObject(r, layout, p.imageObject) || !r.ReadLine(line, 255) ||
            !c.lit("<< /Type /XObject /Subtype /Image /Name /Im") || !c.number(imageNo, 10) || !c.lit(" /Width ") ||
            !c.number(width, 10) || !c.lit(" /Height ") || !c.number(height, 10) || !c.lit(" /BitsPerComponent ") ||
            !c.token(bits, 8) || !c.lit(" /Filter /") || !c.token(filter, 32) || !c.lit(" /ColorSpace "))
            return QORPDFED_E_FORMAT;
        int imageKind;
        if (filter == "DCTDecode")
            imageKind = QORPDF_IMAGE_JPEG;
        else if (filter == "CCITTFaxDecode")
            imageKind = QORPDF_IMAGE_TIFF;
        else
            return QORPDFED_E_FORMAT;
        if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
            return QORPDFED_E_FORMAT;
        // A JPEG page's dictionary ends on the next line, with /Length.
        if (!r.ReadLine(line, 255))
            return QORPDFED_E_FORMAT;
        Cursor l(line);
        if (!l.lit("/Length ") || !l.number(length, 20) || !l.lit(" >>\n") || l.i != line.size())
            return QORPDFED_E_FORMAT;
        // A page image larger than one decode of a picture may hold is not
        // read: nothing could show it.
        if (!r.ReadLine(line, 255) || line != "stream\n" || length == 0 || length > r.Size() - r.Tell() ||
            length > 0xFFFFFFFFull - QORPDF_TIFF_HEADER_SIZE || length > QorImage::kMaxJpegBytes)
            return QORPDFED_E_FORMAT;
        // Fax data gets room in front for the TIFF header, while JPEG data is a file as it stands.
        // The limit on length above keeps the sum of both within the 32 bits of *size.
        const size_t head = imageKind == QORPDF_IMAGE_TIFF ? QORPDF_TIFF_HEADER_SIZE : 0;
        unsigned char* buffer = static_cast<unsigned char*>(std::malloc(size_t(length) + head));
        if (!buffer)
            return QORPDFED_E_FORMAT;
        // At least one more line has to follow the data, so a file that breaks off right after it
        // is refused. On success the buffer passes to the caller; it comes from malloc and has to
        // be released to match.
        if (!r.Read(buffer + head, size_t(length)) || !r.ReadLine(line, 255) || line.empty()) {
            std::free(buffer);
            return QORPDFED_E_FORMAT;
        }
        if (head) {
            // Resolution from the pixels on the page's width in points.
            const uint32_t resolution = uint32_t(double(width) * 72.0 / double(p.width));
            QorPdfMakeTiffHeader(buffer, uint32_t(width), uint32_t(height), uint32_t(length), resolution);
        }
        *data = buffer;
        *size = uint32_t(length + head);
        *kind = imageKind;
        *rotation = p.rotation;
        return QORPDFED_OK;
    } catch (const std::bad_alloc&) {
        return QORPDFED_E_FORMAT;
    }
}
