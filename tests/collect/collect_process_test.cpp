// The collector as a process: the gate, the single instance, the collected
// folder, the final messages and the cancel.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <algorithm>
#include <regex>
#include "ToolProcess.h"
#include "common/QorNeloCommon.h"
#include "filedb/QorNeloDb.h"

using namespace tooltest;

namespace {

// Runs a copy of the collector in a folder of its own and steers it from outside: it finds the
// windows by process, class or title, presses their buttons and then reads the folder left behind.
// CollectRun makes the program, output and work folders, and passes the output folder to the child
// through an environment variable. SupportWindowStandIn must exist before the start, or the
// collector ends without asking. Waiting is done while pumping messages, and a batch that polls
// for a gate file lets a test hold the collection at a known point.
const wchar_t kTitle[] = L"システム情報";
// Compared character by character with the box, so the space before the second last line break
// matters.
const wchar_t kConfirm[] =
    L"以下の情報を収集します。\n・システム情報\n・Veltrano Connect Applicationインストールファイルの一覧\n"
    L"・Veltrano Connect Applicationの設定情報 \n・技術サポートのためのログファイル";

std::wstring TempPath()
{
    wchar_t tmp[MAX_PATH], lng[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // GetTempPathW may return short 8.3 names; the long form is what the paths in messages and
    // lists are compared with.
    GetLongPathNameW(tmp, lng, MAX_PATH);
    return lng;
}

std::wstring NewFolder(const wchar_t* tag)
{
    // The process id separates parallel runs and the counter separates calls within one run, so no
    // two calls share a folder.
    static int n = 0;
    std::wstring dir = TempPath() + L"qorcollect_" + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                       std::to_wstring(++n);
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

void WriteText(const std::wstring& path, const std::string& text)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
}

// Returns the raw bytes. A file that cannot be opened gives the same empty string as an empty
// file, so use Exists where the difference matters.
std::string ReadText(const std::wstring& path)
{
    // Sharing for writing lets the file be read even while another process still has it open for
    // writing.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string out;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
}

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Gives names only, sorted and without the two dot entries. A folder that is missing gives an
// empty list, the same as an empty one.
std::vector<std::wstring> Entries(const std::wstring& folder)
{
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L"..")) out.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    std::sort(out.begin(), out.end());
    return out;
}

void DeleteTree(const std::wstring& folder)
{
    // Goes depth first, because RemoveDirectoryW refuses a folder that still has entries.
    for (const std::wstring& e : Entries(folder)) {
        std::wstring p = folder + L"\\" + e;
        if (GetFileAttributesW(p.c_str()) & FILE_ATTRIBUTE_DIRECTORY) DeleteTree(p);
        else DeleteFileW(p.c_str());
    }
    RemoveDirectoryW(folder.c_str());
}

std::wstring ConfigFolder()
{
    wchar_t base[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base);
    return std::wstring(base) + L"\\Qor\\Veltrano Connect Application";
}

std::wstring LogFolder()
{
    wchar_t buf[MAX_PATH];
    CmnGetLogFolder(buf, MAX_PATH);
    std::wstring s(buf);
    // Callers add their own backslash, so a trailing one is taken off.
    if (!s.empty() && s.back() == L'\\') s.pop_back();
    return s;
}

// Hidden dialogs and message boxes of another process found by their class.
HWND WindowOfClass(DWORD pid, const wchar_t* cls)
{
    // FindWindowExW goes on after the last hit, so windows of the same class in other processes
    // are passed over rather than ending the search.
    for (HWND h = FindWindowW(cls, nullptr); h; h = FindWindowExW(nullptr, h, cls, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner == pid) return h;
    }
    return nullptr;
}

int CountWindowsOfClass(DWORD pid, const wchar_t* cls)
{
    int n = 0;
    for (HWND h = FindWindowW(cls, nullptr); h; h = FindWindowExW(nullptr, h, cls, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        if (owner == pid) ++n;
    }
    return n;
}

// What the program folder offers for the system information: a batch that writes its file, a batch
// that runs but leaves none, or no batch at all.
enum Batch { BATCH_WRITES, BATCH_EMPTY, BATCH_ABSENT };

class CollectRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_prog = NewFolder(L"prog");
        m_out = NewFolder(L"out");
        m_work = NewFolder(L"work");
        // The collector lists and collects from the folder it runs in, so a private copy keeps the
        // expected files under the test's control.
        ASSERT_TRUE(CopyFileW((BinFolder() + L"QorNeloCollectTestBuild.exe").c_str(),
                              (m_prog + L"\\QorNeloCollect.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((BinFolder() + L"QorNeloCommon.dll").c_str(), (m_prog + L"\\QorNeloCommon.dll").c_str(),
                              FALSE));
        // A child process inherits the environment as it is at its start, so this must be set
        // before Start is called.
        SetEnvironmentVariableW(L"QORNELOCOLLECT_FOLDER", m_out.c_str());
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // The batches write to this fixed name in the temporary folder; a file from an earlier run
        // could pass for a new result.
        DeleteFileW((std::wstring(tmp) + L"SystemInfo.nfo").c_str());
    }
    void TearDown() override
    {
        // Processes go first: the files of a running program cannot be deleted, and DeleteTree
        // would leave the folder behind.
        for (HANDLE h : m_processes) {
            if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) TerminateProcess(h, 1);
            CloseHandle(h);
        }
        SetEnvironmentVariableW(L"QORNELOCOLLECT_FOLDER", nullptr);
        DeleteTree(m_prog);
        DeleteTree(m_out);
        DeleteTree(m_work);
    }
    void SetBatch(Batch b)
    {
        std::wstring bat = m_prog + L"\\SystemInfo.bat";
        if (b == BATCH_WRITES) WriteText(bat, "@echo system information> \"%TEMP%\\SystemInfo.nfo\"\r\n");
        else if (b == BATCH_EMPTY) WriteText(bat, "@rem writes nothing\r\n");
        else DeleteFileW(bat.c_str());
    }
    // A batch that waits until the gate file exists, then writes the information file.
    void WriteBatchWaitingFor(const std::wstring& gate)
    {
        // The batch loops until the gate file exists, with the ping as a short pause between
        // looks. A test releases it by writing that file.
        WriteText(m_prog + L"\\SystemInfo.bat",
                  "@echo off\r\n:wait\r\nif exist \"" + Utf8(gate) +
                      "\" goto done\r\nping -n 1 127.0.0.1 >nul\r\ngoto wait\r\n:done\r\n"
                      "echo system information> \"%TEMP%\\SystemInfo.nfo\"\r\n");
    }
    HANDLE Start()
    {
        HANDLE h = StartProgram(m_prog + L"\\QorNeloCollect.exe", m_work);
        // TearDown closes the handle and ends the process if it is still running, so a test must
        // not close it.
        if (h) m_processes.push_back(h);
        return h;
    }
    // Answers the question and returns the text of the final box (pressed away).
    std::wstring RunToEnd(HANDLE h)
    {
        HWND hBox = WaitForBox(h, kTitle);
        // Failures come back as text in parentheses, so the caller's comparison fails and prints
        // what went wrong.
        if (!hBox) return L"(no question)";
        std::wstring q = BoxText(hBox);
        if (q != kConfirm) return L"(question) " + q;
        PressButton(hBox, IDOK);
        // The question and the final box have the same title; without this wait the closing
        // question could be taken for the final box.
        PumpUntil([&] { return !IsWindow(hBox); });
        HWND hEnd = nullptr;
        PumpUntil([&] {
            for (HWND c : DialogsOf(GetProcessId(h), kTitle)) hEnd = c;
            // Also stops when the process has ended, so a crash does not cost the full two
            // minutes.
            return hEnd != nullptr || WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
        }, 120000);
        if (!hEnd) return L"(no final box)";
        std::wstring text = BoxText(hEnd);
        PressButton(hEnd, IDOK);
        PumpUntilEnded(h);
        return text;
    }
    std::wstring OutputFolder()
    {
        std::vector<std::wstring> e = Entries(m_out);
        // Empty unless there is exactly one entry, so a test that runs the collector more than
        // once has to clear the folder in between.
        return e.size() == 1 ? m_out + L"\\" + e[0] : std::wstring();
    }

    std::wstring m_prog, m_out, m_work;
    std::vector<HANDLE> m_processes;
};

TEST_F(CollectRun, WithoutTheSupportDialogEndsWithoutABox)
{
    HANDLE h = Start();
    ASSERT_NE(nullptr, h);
    bool sawBox = false;
    ASSERT_TRUE(PumpUntil([&] {
        // Remembered across the polls, because a box that came and went would be gone by the time
        // the process ends.
        sawBox = sawBox || !DialogsOf(GetProcessId(h), kTitle).empty();
        return WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    }));
    EXPECT_FALSE(sawBox);
    EXPECT_TRUE(Entries(m_out).empty());
}

TEST_F(CollectRun, CollectsTheFolderFromTheProgramAndLogFolders)
{
    SupportWindowStandIn support;
    SetBatch(BATCH_WRITES);
    // Program folder: names around the padding steps, rotated and nested logs,
    // an upper-case extension, a dump, a 5 GiB sparse file, a private file.
    for (const wchar_t* name : { L"abcdefg", L"abcdefgh", L"abcdefghijklmno", L"abcdefghijklmnop",
                                 L"abcdefghijklmnopqrstuvw", L"abcdefghijklmnopqrstuvwx" })
        WriteText(m_prog + L"\\" + name, "x");
    WriteText(m_prog + L"\\x.log.1", "rotated");
    // A character that neither the Western nor the Japanese code page has.
    WriteText(m_prog + L"\\\u0101b.dat", "x");
    CreateDirectoryW((m_prog + L"\\a.log").c_str(), nullptr);
    WriteText(m_prog + L"\\a.log\\inner.txt", "inner");
    // Lies in a folder whose contents are otherwise collected, as inner.txt shows, so its absence
    // from the result is due to its name.
    WriteText(m_prog + L"\\a.log\\QorVtCtlNet.ini", "[Common]\r\nReservationKey=SECRETKEY\r\n");
    WriteText(m_prog + L"\\X.LOG", "upper");
    WriteText(m_prog + L"\\same.log", "first");
    CreateDirectoryW((m_prog + L"\\sub").c_str(), nullptr);
    WriteText(m_prog + L"\\sub\\same.log", "second");
    WriteText(m_prog + L"\\NeloError20240102030405.dmp", "MDMP");
    {
        // 5 shifted left by 30 is 5368709120 bytes, more than 32 bits can hold, so a size cut to
        // its low half would show up in the list. Marked sparse, the file takes up hardly any disk
        // space.
        HANDLE hBig = CreateFileW((m_prog + L"\\big.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        DeviceIoControl(hBig, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &n, nullptr);
        LARGE_INTEGER size;
        size.QuadPart = 5LL << 30;
        SetFilePointerEx(hBig, size, nullptr, FILE_BEGIN);
        SetEndOfFile(hBig);
        CloseHandle(hBig);
    }
    // The family's log folder and the settings folder.
    std::wstring ownLog = L"collecttest_" + std::to_wstring(GetCurrentProcessId()) + L".log";
    CreateDirectoryW(LogFolder().c_str(), nullptr);
    WriteText(LogFolder() + L"\\" + ownLog, "family log");
    SHCreateDirectoryExW(nullptr, ConfigFolder().c_str(), nullptr);
    WriteText(ConfigFolder() + L"\\collecttest.ini", "[x]\r\n");
    // Registry.
    HKEY hKey;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\Veltrano Connect Application", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
    DWORD level = 1;
    DWORD saved = 0, cb = sizeof saved;
    // The level found here is put back right after the run; hadLevel tells a stored 0 from no
    // value.
    bool hadLevel = RegQueryValueExW(hKey, L"LogLevel", nullptr, nullptr, reinterpret_cast<BYTE*>(&saved), &cb) == 0;
    RegSetValueExW(hKey, L"LogLevel", 0, REG_DWORD, reinterpret_cast<BYTE*>(&level), sizeof level);

    HANDLE h = Start();
    ASSERT_NE(nullptr, h);
    std::wstring final = RunToEnd(h);
    // Cleaned up before the first check of the result, because a failed ASSERT leaves the function
    // at once.
    if (hadLevel) RegSetValueExW(hKey, L"LogLevel", 0, REG_DWORD, reinterpret_cast<BYTE*>(&saved), sizeof saved);
    RegCloseKey(hKey);
    DeleteFileW((LogFolder() + L"\\" + ownLog).c_str());
    DeleteFileW((ConfigFolder() + L"\\collecttest.ini").c_str());

    std::wstring out = OutputFolder();
    ASSERT_FALSE(out.empty());
    // The substring skips the output folder and its backslash, leaving just the new folder's name.
    EXPECT_TRUE(std::regex_match(Utf8(out.substr(m_out.size() + 1)), std::regex("Veltrano_[0-9]{14}")));
    EXPECT_EQ(L"以下のフォルダにシステム情報を保存しました。\n" + out, final);

    // One line per file, names padded with tabs to the next column.
    std::string modules = ReadText(out + L"\\ModuleInfo.log");
    std::string progA = Utf8(m_prog);
    // The tabs listed here come on top of the one before "Version:". With stops every 8 columns
    // each name ends at column 32: 7 characters need 3 + 1 tabs (8, 16, 24, 32), 8 need 2 + 1 (16,
    // 24, 32) and 24 need only the fixed one.
    struct { const char* name; const char* tabs; } pads[] = {
        { "abcdefg", "\t\t\t" }, { "abcdefgh", "\t\t" }, { "abcdefghijklmno", "\t\t" }, { "abcdefghijklmnop", "\t" },
        { "abcdefghijklmnopqrstuvw", "\t" }, { "abcdefghijklmnopqrstuvwx", "" },
    };
    for (auto& p : pads) {
        // The program path is put into the pattern with its special characters escaped; otherwise
        // its backslashes and dots would be read as regex syntax.
        std::regex line(std::string("(^|\n)") + p.name + p.tabs +
                        "\tVersion: \t\t Time: [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\t Size: 1\t Path: " +
                        std::regex_replace(progA, std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)") + "\r\n");
        EXPECT_TRUE(std::regex_search(modules, line)) << p.name;
    }
    EXPECT_NE(std::string::npos, modules.find("big.bin\t\t\t\tVersion: \t\t Time: "));
    // The character without a place in the code page comes out as a question mark, and the rest of
    // the line stays intact.
    EXPECT_NE(std::string::npos, modules.find("?b.dat\t\t\t\tVersion: \t\t Time: "));
    EXPECT_NE(std::string::npos, modules.find("\t Size: 5368709120\t Path: "));
    EXPECT_NE(std::string::npos, modules.find("inner.txt\t\t\tVersion: \t\t Time: "));
    EXPECT_NE(std::string::npos, modules.find("\t Path: " + progA + "\\a.log\r\n"));
    // The version may be empty or a dotted number, since it depends on how the library was built.
    EXPECT_TRUE(std::regex_search(modules, std::regex("QorNeloCommon.dll\t\tVersion: (\t|[0-9.]+)\t Time: ")));

    std::vector<std::wstring> logs = Entries(out + L"\\NELO Log");
    // same.log exists twice in the source; the second copy gets _1 before its extension instead of
    // replacing the first.
    for (std::wstring want : { L"x.log.1", L"inner.txt", L"same.log", L"same_1.log", ownLog.c_str(),
                                      L"NeloError20240102030405.dmp" })
        EXPECT_NE(logs.end(), std::find(logs.begin(), logs.end(), want)) << Utf8(want);
    // The upper-case extension is not taken, although x.log.1, with more after the extension, is.
    EXPECT_EQ(logs.end(), std::find(logs.begin(), logs.end(), L"X.LOG"));
    EXPECT_EQ(logs.end(), std::find(logs.begin(), logs.end(), L"QorVtCtlNet.ini"));
    std::string firstSame = ReadText(out + L"\\NELO Log\\same.log"), secondSame = ReadText(out + L"\\NELO Log\\same_1.log");
    // Which of the two is copied first depends on the order of the walk. Joining the smaller and
    // the larger text gives "firstsecond" either way, and would not if one had overwritten the
    // other.
    EXPECT_EQ(std::string("firstsecond"), std::min(firstSame, secondSame) + std::max(firstSame, secondSame));

    std::vector<std::wstring> config = Entries(out + L"\\NELO Config");
    EXPECT_NE(config.end(), std::find(config.begin(), config.end(), L"collecttest.ini"));

    std::string reg = ReadText(out + L"\\RegistryExport.txt");
    // The export may be UTF-16 or single-byte text, so the same bytes are searched in both
    // readings.
    std::wstring regW(reinterpret_cast<const wchar_t*>(reg.data()), reg.size() / 2);
    EXPECT_TRUE(regW.find(L"\"LogLevel\"=dword:00000001") != std::wstring::npos ||
                reg.find("\"LogLevel\"=dword:00000001") != std::string::npos);
    EXPECT_EQ("system information\r\n", ReadText(out + L"\\SystemInfo.nfo"));
}

TEST_F(CollectRun, FinalMessageFollowsWhatCouldBeCollected)
{
    SupportWindowStandIn support;
    struct {
        const char* name;
        Batch batch;
        const wchar_t* message;
        const char* nfo;
    } cases[] = {
        { "no batch file", BATCH_ABSENT, L"以下のフォルダにシステム情報を保存しました。\n", "" },
        { "batch leaves no file", BATCH_EMPTY,
          L"収集できなかった情報があります。収集できた情報を以下のフォルダに保存しました。\n", "" },
    };
    for (auto& c : cases) {
        SetBatch(c.batch);
        HANDLE h = Start();
        ASSERT_NE(nullptr, h);
        std::wstring final = RunToEnd(h);
        std::wstring out = OutputFolder();
        ASSERT_FALSE(out.empty()) << c.name;
        EXPECT_EQ(c.message + out, final) << c.name;
        EXPECT_TRUE(Exists(out + L"\\ModuleInfo.log")) << c.name;
        EXPECT_FALSE(Exists(out + L"\\SystemInfo.nfo")) << c.name;
        // OutputFolder accepts a single entry only, so the next case needs the folder empty again.
        DeleteTree(out);
    }
}

TEST_F(CollectRun, AModuleListLineThatCannotBeWrittenFailsItsStep)
{
    SupportWindowStandIn support;
    SetBatch(BATCH_ABSENT);   // without a failed step: the success message
    // The appender's mutex held: the worker's first line waits until the test
    // holds the temporary list open against writers.
    HANDLE hMutex = CreateMutexW(nullptr, TRUE, L"ModuleInfo.log");
    ASSERT_NE(nullptr, hMutex);
    const std::wstring temp = TempPath() + L"ModuleInfo.log";
    HANDLE h = Start();
    ASSERT_NE(nullptr, h);
    HWND hBox = WaitForBox(h, kTitle);
    ASSERT_NE(nullptr, hBox);
    PressButton(hBox, IDOK);
    DWORD pid = GetProcessId(h);
    // The progress dialog is up once the old temporary files are gone and the worker runs.
    bool up = PumpUntil([&] { return WindowOfClass(pid, L"DlgCollectProgressClass") != nullptr; });
    // Sharing only for reading makes the worker's attempt to open the list for writing fail with a
    // sharing violation.
    HANDLE hHold = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                               nullptr);
    // Released only now that the file is held; any earlier and the worker could write its first
    // line unhindered.
    ReleaseMutex(hMutex);
    HWND hEnd = nullptr;
    bool ended = PumpUntil([&] {
        for (HWND c : DialogsOf(pid, kTitle)) hEnd = c;
        return hEnd != nullptr || WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    }, 120000);
    std::wstring final = hEnd ? BoxText(hEnd) : L"(no final box)";
    if (hEnd) PressButton(hEnd, IDOK);
    PumpUntilEnded(h);
    CloseHandle(hHold);
    DeleteFileW(temp.c_str());
    CloseHandle(hMutex);
    // The checks wait until the handles are closed and the file is gone, since a failing ASSERT
    // would skip that cleanup.
    ASSERT_TRUE(up);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHold);
    ASSERT_TRUE(ended);
    // The folder stays with what was collected; the message says something is missing.
    std::wstring out = OutputFolder();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(L"収集できなかった情報があります。収集できた情報を以下のフォルダに保存しました。\n" + out, final);
}

TEST_F(CollectRun, SecondStartEndsAndTheProgressDialogIsTheLastActivePopup)
{
    SupportWindowStandIn support;
    // A batch that waits for the test: the collection stays in its batch.
    std::wstring gate = m_work + L"\\gate";
    WriteBatchWaitingFor(gate);
    HANDLE h = Start();
    HWND hBox = WaitForBox(h, kTitle);
    ASSERT_NE(nullptr, hBox);
    EXPECT_EQ(kConfirm, BoxText(hBox));
    PressButton(hBox, IDOK);
    DWORD pid = GetProcessId(h);
    HWND hHidden = nullptr, hProgress = nullptr;
    // The gate is still closed, so the progress dialog cannot disappear between these checks.
    ASSERT_TRUE(PumpUntil([&] {
        hHidden = WindowOfClass(pid, L"DlgCollectClass");
        hProgress = WindowOfClass(pid, L"DlgCollectProgressClass");
        return hProgress && IsWindowVisible(hProgress);
    }));
    // The hidden window leads to the progress dialog this way, so code that knows only the hidden
    // window can bring the right one to the front.
    EXPECT_EQ(hProgress, GetLastActivePopup(hHidden));
    HANDLE hSecond = Start();
    // The first instance is still held by its batch, so the second can only end because it found
    // the first.
    EXPECT_TRUE(PumpUntilEnded(hSecond));

    WriteText(gate, "go");
    HWND hEnd = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (HWND c : DialogsOf(pid, kTitle)) hEnd = c;
        return hEnd != nullptr;
    }, 120000));
    PressButton(hEnd, IDOK);
    EXPECT_TRUE(PumpUntilEnded(h));
}

TEST_F(CollectRun, CancelAtOnceWaitsForTheWorkerAndRemovesTheFolder)
{
    SupportWindowStandIn support;
    SetBatch(BATCH_WRITES);
    HANDLE h = Start();
    HWND hBox = WaitForBox(h, kTitle);
    ASSERT_NE(nullptr, hBox);
    PressButton(hBox, IDOK);
    DWORD pid = GetProcessId(h);
    HWND hProgress = nullptr;
    // Waits only until the window exists, not until it is visible, so that the cancel arrives as
    // early as possible.
    ASSERT_TRUE(PumpUntil([&] { return (hProgress = WindowOfClass(pid, L"DlgCollectProgressClass")) != nullptr; }));
    PressButton(hProgress, IDCANCEL);
    HWND hEnd = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (HWND c : DialogsOf(pid, kTitle)) hEnd = c;
        return hEnd != nullptr;
    }, 120000));
    EXPECT_EQ(L"システム情報の収集は中止されました。", BoxText(hEnd));
    PressButton(hEnd, IDOK);
    ASSERT_TRUE(PumpUntilEnded(h));
    // The worker was waited for: nothing comes back after the end.
    EXPECT_TRUE(Entries(m_out).empty());
    // A worker still running after the message would write its files late; the second look catches
    // a folder that comes back.
    Sleep(500);
    EXPECT_TRUE(Entries(m_out).empty());
}

TEST_F(CollectRun, OnWindows7TheBatchRunsInTheWorkerWithoutCancel)
{
    SupportWindowStandIn support;
    std::wstring gate = m_work + L"\\gate";
    WriteBatchWaitingFor(gate);
    HKEY hKey;
    // Wine reads a Windows version per executable name from this key, so the setting reaches the
    // collector but not the test itself.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\QorNeloCollect.exe", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
    // The size is in bytes with the terminator: 5 wide characters of 2 bytes make 10.
    RegSetValueExW(hKey, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"win7"), 10);
    HANDLE h = Start();
    HWND hBox = WaitForBox(h, kTitle);
    ASSERT_NE(nullptr, hBox);
    PressButton(hBox, IDOK);
    DWORD pid = GetProcessId(h);
    HWND hProgress = nullptr;
    bool ok = PumpUntil([&] {
        hProgress = WindowOfClass(pid, L"DlgCollectProgressClass");
        return hProgress && IsWindowVisible(hProgress);
    });
    // Taken away as soon as the process is up, and before the ASSERT, so that later tests run
    // their collector on the normal version.
    RegDeleteValueW(hKey, L"Version");
    RegCloseKey(hKey);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(hProgress, IDCANCEL)));
    // The batch runs while the progress dialog is up, with no watcher dialog.
    PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(IsWindow(hProgress));
    EXPECT_EQ(1, CountWindowsOfClass(pid, L"DlgCollectClass"));
    WriteText(gate, "go");
    HWND hEnd = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (HWND c : DialogsOf(pid, kTitle)) hEnd = c;
        return hEnd != nullptr;
    }, 120000));
    std::wstring out = OutputFolder();
    EXPECT_EQ(L"以下のフォルダにシステム情報を保存しました。\n" + out, BoxText(hEnd));
    EXPECT_TRUE(Exists(out + L"\\SystemInfo.nfo"));
    PressButton(hEnd, IDOK);
    EXPECT_TRUE(PumpUntilEnded(h));
}

TEST_F(CollectRun, NoFileOfTheOutputHoldsAStoredPassword)
{
    SupportWindowStandIn support;
    SetBatch(BATCH_ABSENT);
    const char kPassword[] = "Pw9sEcReT77";
    CString dbPath;
    ASSERT_TRUE(CheckDataBaseAccess(dbPath));
    TERMINAL_DATA row = {};
    strcpy(row.MACADRESS, "00:11:22:33:44:55");
    strcpy(row.PASSWORD, kPassword);
    // The database persists between runs, so the row may already be there; it is then updated
    // rather than inserted again.
    if (SelectDataExist(row.MACADRESS)) ASSERT_TRUE(UpdateTableTERMIAL(&row));
    else ASSERT_TRUE(InsertData(&row));
    // Puts the same password in a second place, the settings file, so both sources are covered by
    // one search.
    WriteText(ConfigFolder() + L"\\QorVtCtlNet.ini", std::string("[Common]\r\nReservationKey=") + kPassword + "\r\n");

    HANDLE h = Start();
    RunToEnd(h);
    DeleteFileW((ConfigFolder() + L"\\QorVtCtlNet.ini").c_str());
    std::wstring out = OutputFolder();
    ASSERT_FALSE(out.empty());

    std::wstring wide(kPassword, kPassword + strlen(kPassword));
    // The same text as UTF-16 bytes, two per character, because a search for the plain form would
    // miss it in a wide-character file.
    std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    // A named std::function because the lambda has to call itself for subfolders.
    std::function<void(const std::wstring&)> check = [&](const std::wstring& folder) {
        for (const std::wstring& e : Entries(folder)) {
            std::wstring p = folder + L"\\" + e;
            if (GetFileAttributesW(p.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
                check(p);
                continue;
            }
            // The database must not be copied at all, so its file name is checked as well as the
            // contents.
            EXPECT_EQ(std::wstring::npos, e.find(L".sqldb")) << Utf8(p);
            EXPECT_NE(L"QorVtCtlNet.ini", e);
            std::string data = ReadText(p);
            EXPECT_EQ(std::string::npos, data.find(kPassword)) << Utf8(p);
            EXPECT_EQ(std::string::npos, data.find(utf16)) << Utf8(p);
        }
    };
    check(out);
}

}  // namespace
