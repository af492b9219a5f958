// The main program as a process against the simulated desktop scanner:
// started with the settings and scanner history the seeding aid stored, it
// connects by itself; the scanner's button is pressed on the simulator; the
// program scans three sheets, saves and registers the document(s) and shows
// the newest as the list's first item (read through a buffer in the
// program's own memory); then it is closed as a user closes it.
//
// Run by mainroad_netns_driver.py inside network namespaces of its own, with
// QOR_MAINROAD_PROGRAM (the main program), QOR_MAINROAD_FORMAT (the format
// the aid stored: pdf, jpeg, folder or multifeed), QOR_MAINROAD_SEEDED (documents the
// aid put in the list), QOR_MAINROAD_RESULT (where the new documents' paths
// go, one a line) and the database folder in QORNELODB_APPDATA.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/resource.h"
#include "filedb/QorNeloDb.h"
#include "docfile/QorNeloFile.h"
#include "DocFixtures.h"
#include "MainRoadProcess.h"

using namespace apptest;
using namespace mainroad;

namespace {

std::vector<QORNeloFile_File_Properties_struct> Documents()
{
    CQorNeloFilePropertiesArray rows;
    GetFiles(&rows, CString(L""), 0);
    std::vector<QORNeloFile_File_Properties_struct> out;
    for (INT_PTR i = 0; i < rows.GetSize(); ++i) out.push_back(rows[i]);
    return out;
}

class MainRoad : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_pi.hProcess) {
            if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_pi.hProcess, 1);
            CloseHandle(m_pi.hProcess);
            CloseHandle(m_pi.hThread);
        }
        if (HasFailure()) {
            for (const std::string& line : Lines(ProgramLog()))
                if (line.find("Error") != std::string::npos || line.find("Scan") != std::string::npos ||
                    line.find("Connect") != std::string::npos)
                    printf("%s\n", line.c_str());
        }
    }

    bool Start() { return StartProgram(Env("QOR_MAINROAD_PROGRAM"), &m_pi); }

    PROCESS_INFORMATION m_pi = {};
};

TEST_F(MainRoad, ButtonPressOnTheScannerSavesRegistersAndListsTheDocument)
{
    // "multifeed": a PDF scan whose second sheet is a multi-feed, answered
    // "do not keep" and Continue: that sheet is not in the PDF.
    struct Format { const char* name; int type, documents, pages; bool multifeed; };
    const Format formats[] = {
        { "pdf", QORFILE_TYPE_PDF, 1, 3, false },
        { "jpeg", QORFILE_TYPE_JPEG, 3, 1, false },
        { "folder", QORFILE_TYPE_JPEG_FOLDER, 1, 3, false },
        { "multifeed", QORFILE_TYPE_PDF, 1, 2, true },
    };
    const Format* f = nullptr;
    for (const Format& c : formats)
        if (Env("QOR_MAINROAD_FORMAT") == c.name) f = &c;
    ASSERT_NE(nullptr, f) << Env("QOR_MAINROAD_FORMAT");
    const int seeded = atoi(Env("QOR_MAINROAD_SEEDED").c_str());
    std::vector<std::wstring> before;
    for (const auto& d : Documents()) before.push_back(static_cast<LPCWSTR>(d.strFilePath));
    ASSERT_EQ(seeded, static_cast<int>(before.size()));
    // The scanner: password "secret", three sheets on the feeder, answering the search.
    std::string sheets = "[";
    for (int i = 0; i < 3; ++i)
        sheets += std::string(i ? ", " : "") + "{\"front\": \"" +
                  sim::ToHex(doctest::MakeJpeg(320 + 40 * i, 440, false, true)) + "\"" +
                  (f->multifeed && i == 1 ? ", \"multifeed\": true" : "") + "}";
    sheets += "]";
    Ctl().Call("tcp.reset", "{\"password\": \"secret\", \"sheets\": " + sheets + "}", 0);
    Ctl().Send(R"({"cmd": "set", "scanner": 0, "fields": {"answer_search": true}})");

    ASSERT_TRUE(Start());
    HWND hMain = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (hMain = WindowOf(m_pi.dwProcessId, L"DlgQorNeloClass")) != nullptr; }, 60000));
    // It connects by itself: the scanner is reserved for this computer.
    ASSERT_TRUE(WaitFor([&] { return Reserved(); }, 120000)) << "the program did not connect";
    // The button; pressed again only while no scan reached the scanner (a
    // press before the program listened for it is lost).
    bool started = false;
    for (int press = 0; press < 4 && !started; ++press) {
        Ctl().Send(R"({"cmd": "press", "scanner": 0})");
        started = WaitFor([&] {
            sim::Json state = Ctl().Call("tcp.state", "{}", 0);
            return state["job_started"].b || state["sheet_index"].i() > 0;
        }, 15000);
    }
    ASSERT_TRUE(started) << "no scan after the button";
    // The documents are registered and the program's dialog is gone; a
    // multi-feed question on the way is answered in the program's dialog.
    const int total = seeded + f->documents;
    int questions = 0;
    HWND hLastConfirm = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        HWND hConfirm = WindowOf(m_pi.dwProcessId, L"DlgScanConfirmClass");
        if (hConfirm && hConfirm != hLastConfirm && IsWindowVisible(hConfirm)) {
            hLastConfirm = hConfirm;
            ++questions;
            SendDlgItemMessageW(hConfirm, IDC_RDO_KEEP, BM_SETCHECK, BST_UNCHECKED, 0);
            SendDlgItemMessageW(hConfirm, IDC_RDO_NOT_KEEP, BM_SETCHECK, BST_CHECKED, 0);
            PostMessageW(hConfirm, WM_COMMAND, MAKEWPARAM(IDC_BTN_CONTINUE, BN_CLICKED), 0);
        }
        return static_cast<int>(Documents().size()) == total;
    }, 120000));
    EXPECT_EQ(f->multifeed ? 1 : 0, questions);
    HWND hList = ListOf(hMain);
    ASSERT_NE(nullptr, hList);
    ASSERT_TRUE(WaitFor([&] {
        return !WindowOf(m_pi.dwProcessId, L"DlgScanProgressMainClass") &&
               SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0) == total;
    }, 60000));

    std::vector<QORNeloFile_File_Properties_struct> docs = Documents(), made;
    for (const auto& d : docs) {
        EXPECT_TRUE(doctest::Exists(static_cast<LPCWSTR>(d.strFilePath))) << Utf8(static_cast<LPCWSTR>(d.strFilePath));
        if (std::find(before.begin(), before.end(), std::wstring(static_cast<LPCWSTR>(d.strFilePath))) != before.end())
            continue;
        EXPECT_EQ(f->type, d.nFileType);
        made.push_back(d);
        EXPECT_EQ(f->pages, d.nPageCount);
        EXPECT_TRUE(doctest::Exists(static_cast<LPCWSTR>(d.strThumbnailPath)));
    }
    ASSERT_EQ(static_cast<size_t>(f->documents), made.size());
    // The newest document is the list's first item.
    std::wstring first = ItemText(m_pi.hProcess, hList, 0);
    bool firstIsNew = false;
    for (const auto& d : made) firstIsNew = firstIsNew || first == static_cast<LPCWSTR>(d.strFileName);
    EXPECT_TRUE(firstIsNew) << Utf8(first);

    // Closed as a user closes it: the program ends by itself and lets the scanner go.
    PostMessageW(hMain, WM_CLOSE, 0, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_pi.hProcess, 60000));
    DWORD code = 1;
    GetExitCodeProcess(m_pi.hProcess, &code);
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(WaitFor([&] { return !Reserved(); }, 20000));
    // The new documents' paths for the driver's checks of the files themselves.
    std::string out = Env("QOR_MAINROAD_RESULT");
    if (!out.empty()) {
        std::string lines;
        for (const auto& d : made) lines += Utf8(static_cast<LPCWSTR>(d.strFilePath)) + "\n";
        std::wstring w(out.begin(), out.end());
        HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(h, lines.data(), static_cast<DWORD>(lines.size()), &n, nullptr);
        CloseHandle(h);
    }
}

}  // namespace
