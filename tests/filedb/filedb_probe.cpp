// Small driver of the file database for the store scenarios run from the
// host: each argument group is one command, each command prints one line.
//   acp                          ANSI code page
//   access                       CheckDataBaseAccess and the path it gives
//   path                         GetDbPath
//   createtable <bits>           CreateTable
//   insertdoc <name> <created> <path>   InsertFileData (texts as UTF-8 in hex)
//   finddoc <name>               SelectFileDataExist through the narrow name
//   count                        rows of SelectAllFileData(0)
//   exists <name> <modified>     SelectFileDataExist
//   probes                       SelectDataCount, SelectSubFilesCount, SelectTableExists,
//                                SelectDataExist, SelectSubFileDataExist
//   terminal <mac> <password>    InsertData
//   password <mac>               the password SelectDataWithMACAddress gives
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "filedb/QorNeloDb.h"

namespace {

// Runs file database calls from the command line and prints each result as text for the host.
// wmain walks argv once: a command reads its operands relative to its own index and then steps
// past them, so the next loop turn lands on the next command. Document names and paths travel as
// hex of UTF-8 and are decoded to wide text, while lookups by name narrow that text to the ANSI
// code page first, so their outcome depends on the system's code page. An unknown word ends the
// run with code 2, after the commands before it have already taken effect.
std::wstring FromHexUtf8(const wchar_t* hex)
{
    std::string bytes;
    // Digits are taken in pairs and a single leftover digit is dropped: "616" gives only the byte
    // 0x61.
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        wchar_t pair[3] = {hex[i], hex[i + 1], 0};
        bytes.push_back((char)wcstol(pair, nullptr, 16));
    }
    // UTF-8 never needs more UTF-16 units than it has bytes, so this size is enough. The extra
    // unit keeps the buffer non-empty for empty input, where the conversion returns 0 and the
    // result becomes empty.
    std::wstring w(bytes.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.c_str(), (int)bytes.size(), &w[0], (int)w.size());
    w.resize(n > 0 ? (size_t)n : 0);
    return w;
}

std::string Narrow(const std::wstring& w, UINT cp)
{
    // Four bytes per UTF-16 unit leaves room for multi-byte pages; UTF-8 needs at most three. A
    // failed conversion returns 0 and gives an empty string.
    std::string s(w.size() * 4 + 1, '\0');
    const int n = WideCharToMultiByte(cp, 0, w.c_str(), (int)w.size(), &s[0], (int)s.size(), nullptr, nullptr);
    s.resize(n > 0 ? (size_t)n : 0);
    return s;
}

void PrintPath(const char* what, int result, const CString& path)
{
    printf("%s %d %s\n", what, result, Narrow(path.GetString(), CP_UTF8).c_str());
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring cmd = argv[i];
        // An operand missing at the end of the command line reads as an empty text, so a numeric
        // one becomes 0 instead of reaching past argv.
        auto arg = [&](int k) -> const wchar_t* { return i + k < argc ? argv[i + k] : L""; };
        if (cmd == L"acp") {
            printf("acp %u\n", GetACP());
        } else if (cmd == L"access") {
            CString path;
            const BOOL ok = CheckDataBaseAccess(path);
            PrintPath("access", ok, path);
        } else if (cmd == L"path") {
            PrintPath("path", 0, GetDbPath());
        } else if (cmd == L"createtable") {
            CreateTable(_wtoi(arg(1)));
            printf("createtable\n");
            i += 1;
        } else if (cmd == L"insertdoc") {
            CQorNeloFileInfo info;
            info.FILE_NAME = FromHexUtf8(arg(1)).c_str();
            info.FILE_CREATED_DATE = _wtoi64(arg(2));
            // Keeps the two dates apart: created 100 is stored with modification date 101.
            info.FILE_MODIFICATION_DATE = info.FILE_CREATED_DATE + 1;
            info.FILE_PATH = FromHexUtf8(arg(3)).c_str();
            info.FILE_SIZE = 4096;
            info.FILE_SIZE_STRING = L"4 KB";
            printf("insertdoc %d\n", InsertFileData(&info));
            i += 3;
        } else if (cmd == L"finddoc") {
            const std::string narrow = Narrow(FromHexUtf8(arg(1)), CP_ACP);
            CQorNeloFileInfoArray* pList = SelectFileDataByFileName(narrow.c_str(), 0, 0);
            // -1 tells a null list from an empty one, which prints 0.
            printf("finddoc %d\n", pList ? (int)pList->GetSize() : -1);
            delete pList;
            i += 1;
        } else if (cmd == L"count") {
            CQorNeloFileInfoArray* pList = SelectAllFileData(0);
            printf("count %d\n", pList ? (int)pList->GetSize() : -1);
            delete pList;
        } else if (cmd == L"exists") {
            const std::string narrow = Narrow(FromHexUtf8(arg(1)), CP_ACP);
            printf("exists %d\n", SelectFileDataExist(narrow.c_str(), _wtoi64(arg(2))));
            i += 2;
        } else if (cmd == L"probes") {
            // The calls are arguments of one printf, so only the order of the printed numbers is
            // fixed, not the order in which the calls run.
            printf("probes %d %d %d %d %d\n", SelectDataCount(), SelectSubFilesCount("a"),
                   SelectTableExists("TBL_FILEINFO"), SelectDataExist("aa"), SelectSubFileDataExist("a", "b", 1));
        } else if (cmd == L"terminal") {
            TERMINAL_DATA d;
            memset(&d, 0, sizeof(d));
            // lstrcpynA counts the terminator in its limit, so at most TERMINAL_TEXT_MAX - 1 bytes
            // of a longer value are kept.
            lstrcpynA(d.MACADRESS, Narrow(arg(1), CP_ACP).c_str(), TERMINAL_TEXT_MAX);
            lstrcpynA(d.PASSWORD, Narrow(arg(2), CP_ACP).c_str(), TERMINAL_TEXT_MAX);
            lstrcpynA(d.NAME, "Probe scanner", TERMINAL_TEXT_MAX);
            printf("terminal %d\n", InsertData(&d));
            // A plain memset on a variable about to go out of scope may be optimised away;
            // SecureZeroMemory is not.
            SecureZeroMemory(d.PASSWORD, sizeof(d.PASSWORD));
            i += 2;
        } else if (cmd == L"password") {
            TERMINAL_DATA d;
            // Zeroed first, so that a lookup which leaves the record alone prints an empty
            // password and not stack contents.
            memset(&d, 0, sizeof(d));
            const BOOL ok = SelectDataWithMACAddress(Narrow(arg(1), CP_ACP).c_str(), &d);
            printf("password %d %s\n", ok, d.PASSWORD);
            i += 1;
        } else {
            fprintf(stderr, "unknown command\n");
            return 2;
        }
        // Output to a pipe is buffered in blocks; flushing here lets the host see each result even
        // if a later command crashes.
        fflush(stdout);
    }
    return 0;
}
