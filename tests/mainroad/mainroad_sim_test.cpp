// The main program as a process against the simulated desktop scanner:
// started with the settings and scanner history the seeding aid stored, it
// connects by itself; the scanner's button is pressed on the simulator; the
// program scans, saves the PDF, registers it and shows it as the list's
// first item (read through a buffer in the program's own memory); then it is
// closed as a user closes it.
//
// Run by mainroad_netns_driver.py inside network namespaces of its own, with
// QOR_MAINROAD_PROGRAM (the main program), QOR_MAINROAD_SEEDED (documents
// the aid put in the list) and the database folder in QORNELODB_APPDATA.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    const int seeded = atoi(Env("QOR_MAINROAD_SEEDED").c_str());
    ASSERT_EQ(seeded, static_cast<int>(Documents().size()));
    // The scanner: password "secret", three sheets on the feeder, answering the search.
    std::string sheets = "[";
    for (int i = 0; i < 3; ++i)
        sheets += std::string(i ? ", " : "") + "{\"front\": \"" +
                  sim::ToHex(doctest::MakeJpeg(320 + 40 * i, 440, false, true)) + "\"}";
    sheets += "]";
    Ctl().Call("tcp.reset", "{\"password\": \"secret\", \"sheets\": " + sheets + "}", 0);
    Ctl().Send(R"({"cmd": "set", "scanner": 0, "fields": {"answer_search": true}})");

    ASSERT_TRUE(Start());
    HWND hMain = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (hMain = WindowOf(m_pi.dwProcessId, L"DlgQorNeloClass")) != nullptr; }, 60000));
    // It connects by itself: the scanner is reserved for this computer.
    ASSERT_TRUE(WaitFor([&] { return Reserved(); }, 120000))
        << "the program did not connect";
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
    // The document is registered and the program's dialog is gone.
    ASSERT_TRUE(WaitFor([&] { return static_cast<int>(Documents().size()) == seeded + 1; }, 120000));
    HWND hList = ListOf(hMain);
    ASSERT_NE(nullptr, hList);
    ASSERT_TRUE(WaitFor([&] {
        return !WindowOf(m_pi.dwProcessId, L"DlgScanProgressMainClass") &&
               SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0) == seeded + 1;
    }, 60000));

    std::vector<QORNeloFile_File_Properties_struct> docs = Documents();
    const QORNeloFile_File_Properties_struct* pdf = nullptr;
    for (const auto& d : docs)
        if (d.nFileType == QORFILE_TYPE_PDF) pdf = &d;
    ASSERT_NE(nullptr, pdf);
    EXPECT_EQ(3, pdf->nPageCount);
    EXPECT_TRUE(doctest::Exists(static_cast<LPCWSTR>(pdf->strFilePath)));
    EXPECT_TRUE(doctest::Exists(static_cast<LPCWSTR>(pdf->strThumbnailPath)));
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(pdf->strFileName)), ItemText(m_pi.hProcess, hList, 0));
    for (const auto& d : docs)
        if (&d != pdf) EXPECT_TRUE(doctest::Exists(static_cast<LPCWSTR>(d.strFilePath)));

    // Closed as a user closes it: the program ends by itself and lets the scanner go.
    PostMessageW(hMain, WM_CLOSE, 0, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m_pi.hProcess, 60000));
    DWORD code = 1;
    GetExitCodeProcess(m_pi.hProcess, &code);
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(WaitFor([&] { return !Reserved(); }, 20000));
    // The path of the PDF for the driver's checks of the file itself.
    std::string out = Env("QOR_MAINROAD_RESULT");
    if (!out.empty()) {
        std::wstring w(out.begin(), out.end());
        std::string line = Utf8(static_cast<LPCWSTR>(pdf->strFilePath)) + "\n";
        HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &n, nullptr);
        CloseHandle(h);
    }
}

}  // namespace
