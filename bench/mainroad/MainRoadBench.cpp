// The main road's figures for one scan: the main program, started as a
// process with the settings and scanner history the seeding aid stored,
// connects by itself to the simulated desktop scanner (scanner 1); its
// button is pressed on the simulator with the paper of
// QOR_MAINROAD_SHEETS_FILE on the feeder (the simulator's "sheets" list on
// one line). Prints, from the press: the start and the end of the scan job
// on the scanner's side and the document's list item; from the scan's end:
// the document's row (the PDF saved and registered) and its list item, also
// per page; the program's peak memory.
//
//   mainroad_bench.exe   (QOR_MAINROAD_PROGRAM, QOR_MAINROAD_SHEETS_FILE,
//                         QOR_MAINROAD_PAGES, QORNELODB_APPDATA, QOR_SIM_HOST)
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "bench/BenchClock.h"
#include "docfile/QorNeloFile.h"
#include "tests/mainroad/MainRoadProcess.h"

using namespace mainroad;

namespace {

const int kScanner = 1;

int DocumentCount()
{
    CQorNeloFilePropertiesArray rows;
    GetFiles(&rows, CString(L""), 0);
    return static_cast<int>(rows.GetSize());
}

}  // namespace

int wmain()
{
    std::string sheetsFile = Env("QOR_MAINROAD_SHEETS_FILE");
    std::string sheets = ReadFile(std::wstring(sheetsFile.begin(), sheetsFile.end()));
    while (!sheets.empty() && (sheets.back() == '\n' || sheets.back() == '\r')) sheets.pop_back();
    int pages = atoi(Env("QOR_MAINROAD_PAGES").c_str());
    if (sheets.empty() || pages <= 0) {
        printf("mainroad_bench: no paper (QOR_MAINROAD_SHEETS_FILE, QOR_MAINROAD_PAGES)\n");
        return 2;
    }
    // Only the desktop scanner answers the program's search.
    Ctl().Send(R"({"cmd": "set", "scanner": 0, "fields": {"answer_search": false}})");
    Ctl().Send(R"({"cmd": "set", "scanner": 1, "fields": {"answer_search": true}})");
    Ctl().Call("tcp.reset", "{\"password\": \"secret\", \"sheets\": " + sheets + "}", kScanner);
    int before = DocumentCount();

    PROCESS_INFORMATION pi = {};
    if (!StartProgram(Env("QOR_MAINROAD_PROGRAM"), &pi)) {
        printf("mainroad_bench: the program did not start\n");
        return 1;
    }
    HWND hMain = nullptr, hList = nullptr;
    bool ready = WaitFor([&] { return (hMain = WindowOf(pi.dwProcessId, L"DlgQorNeloClass")) != nullptr; }, 60000) &&
                 WaitFor([&] { return Reserved(kScanner); }, 120000) && (hList = ListOf(hMain)) != nullptr;
    if (!ready) {
        printf("mainroad_bench: the program did not connect\n");
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }

    double tPress = 0, tStart = 0, tEnd = 0, tRow = 0, tItem = 0;
    bool started = false;
    for (int press = 0; press < 4 && !started; ++press) {
        tPress = Now();
        Ctl().Send(R"({"cmd": "press", "scanner": 1})");
        while (!started && Now() - tPress < 15000) {
            sim::Json state = Ctl().Call("tcp.state", "{}", kScanner);
            started = state["job_started"].b || state["sheet_index"].i() > 0;
            if (started) tStart = Now();
            else Sleep(5);
        }
    }
    double deadline = Now() + 600000.0;
    while (started && (!tEnd || !tRow || !tItem) && Now() < deadline) {
        double t = Now();
        if (!tEnd && !Ctl().Call("tcp.state", "{}", kScanner)["job_started"].b) tEnd = t;
        if (!tRow && DocumentCount() > before) tRow = Now();
        if (!tItem && SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0) > before) tItem = Now();
        Sleep(20);
    }
    PROCESS_MEMORY_COUNTERS pmc = { sizeof pmc };
    BOOL bMemory = GetProcessMemoryInfo(pi.hProcess, &pmc, sizeof pmc);
    PostMessageW(hMain, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (!tEnd || !tRow || !tItem) {
        printf("mainroad_bench: the scan did not reach the list (scan end %d, row %d, item %d)\n", tEnd != 0,
               tRow != 0, tItem != 0);
        return 1;
    }
    printf("main road: %d pages\n", pages);
    printf("  press -> scan job started on the scanner: %.3f s\n", (tStart - tPress) / 1000.0);
    printf("  press -> scan end on the scanner: %.3f s\n", (tEnd - tPress) / 1000.0);
    printf("  scan job started -> list item: %.3f s\n", (tItem - tStart) / 1000.0);
    printf("  press -> list item: %.3f s\n", (tItem - tPress) / 1000.0);
    printf("  scan end -> PDF saved and registered (row): %.3f s (%.1f ms per page)\n", (tRow - tEnd) / 1000.0,
           (tRow - tEnd) / pages);
    printf("  scan end -> list item: %.3f s (%.1f ms per page)\n", (tItem - tEnd) / 1000.0, (tItem - tEnd) / pages);
    if (bMemory)
        printf("  peak working set %.1f MB, peak private %.1f MB\n", pmc.PeakWorkingSetSize / 1048576.0,
               pmc.PeakPagefileUsage / 1048576.0);
    else
        printf("  peak memory: not readable\n");
    printf("road seconds: %.3f %.3f\n", (tItem - tPress) / 1000.0, (tItem - tStart) / 1000.0);
    return 0;
}
