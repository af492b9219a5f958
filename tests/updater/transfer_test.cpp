// The HTTP transfers against the fake update server.
#include <gtest/gtest.h>
#include <windows.h>
#include <wininet.h>
#include <atomic>
#include <functional>
#include <thread>
#include "UpdateServer.h"
#include "framework/FrameworkWin.h"
#include "framework/Internet.h"
#include "updater/CHttpDownLoad.h"
#include "updater/CTransferFlags.h"
#include "UpdaterTestEnv.h"
#include "updater/UpdaterUi.h"
#include "updater/resource.h"

namespace {

// Cuts each wide character to a char. The paths and names given to it are ASCII, so they arrive
// unchanged for traces and messages.
std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

bool HasLogLine(const std::wstring& line)
{
    return UpdaterTestEnv::HasLine(line);
}

// The size of a file as the transfer has written it so far (0 when there is none).
unsigned long long SizeOnDisk(const std::wstring& path)
{
    // Asks for the attributes by path and does not open the file, so it can be used while the
    // transfer still has it open for writing.
    WIN32_FILE_ATTRIBUTE_DATA fa = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &fa))
        return 0;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967296 + 5 = 4294967301.
    return (static_cast<unsigned long long>(fa.nFileSizeHigh) << 32) | fa.nFileSizeLow;
}

// A scratch download folder (ends with a backslash).
class SaveFolder
{
public:
    // Starts from an empty folder even when an earlier, broken-off run left files behind, because
    // FileCount and the FileExists checks rely on that.
    explicit SaveFolder(const std::wstring& name)
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        m_path = std::wstring(tmp) + L"ut_" + name + L"\\";
        Clear();
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~SaveFolder() { Clear(); }
    const std::wstring& Path() const { return m_path; }
    CString Str() const { return CString(m_path.c_str()); }
    int FileCount() const
    {
        // Counts plain files and skips "." and "..", which are directories. A folder that does not
        // exist counts as 0.
        int n = 0;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((m_path + L"*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return 0;
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ++n;
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        return n;
    }

private:
    // Deletes the files directly in the folder and then the folder itself. RemoveDirectoryW takes
    // only an empty folder, so one with subfolders would stay.
    void Clear()
    {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((m_path + L"*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileW((m_path + fd.cFileName).c_str());
            } while (FindNextFileW(h, &fd));
            // The search handle is closed first, as an open one keeps the folder from being
            // removed.
            FindClose(h);
        }
        RemoveDirectoryW(m_path.c_str());
    }
    std::wstring m_path;
};

// The download window's stand-in: a window on a thread of its own that counts the
// progress messages and may act on them (as the download window's thread would).
class ProgressWindow
{
public:
    // Written on the window's thread and read by the test's, hence atomic.
    std::atomic<int> progress{0}, complete{0};
    std::atomic<unsigned long long> lastBytes{0};
    std::atomic<unsigned long long> bytesAtComplete{0};   // the last count the window had when the completion came
    std::atomic<int> lastItem{-1};
    // Set it before the transfer starts: the window's thread reads it without a lock. It holds up
    // that thread's message loop while it runs.
    std::function<void(int)> onProgress;   // called on the window's thread with the count

    // Returns only when the window exists, because the handle is copied into m_wnd at the end and
    // a transfer may start right after.
    ProgressWindow()
    {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // A window gets its messages on the thread that created it and can be destroyed only
        // there, so creation, message loop and DestroyWindow all sit in this function.
        m_thread = std::thread([this, ready] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"UtProgressWindow";
            RegisterClassW(&wc);
            m_hWnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     wc.hInstance, nullptr);
            // Set before the event is signalled, so no progress message can reach Proc without its
            // object.
            SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            SetEvent(ready);
            MSG msg;
            // GetMessageW returns 0 for WM_QUIT and -1 for an error; both end the loop.
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
            DestroyWindow(m_hWnd);
        });
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
        // m_wnd just carries the handle to the transfer functions. The window itself belongs to
        // the thread.
        m_wnd.m_hWnd = m_hWnd;
    }
    ~ProgressWindow()
    {
        // Taken back first so that m_wnd no longer refers to a window that is about to go.
        m_wnd.m_hWnd = nullptr;
        // Posted to the window, it lands in the queue of the window's thread. PostQuitMessage
        // would end the loop of the calling thread instead.
        PostMessageW(m_hWnd, WM_QUIT, 0, 0);
        // After the join Proc cannot run any more, so the members it uses may be destroyed.
        m_thread.join();
    }
    CWnd* Wnd() { return &m_wnd; }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        // WM_USER+102 is a progress report, with the bytes so far in wParam and the item in
        // lParam.
        if (self && m == WM_USER + 102) {
            // Stored before the counter rises and before the callback runs, so whoever sees the
            // new count or is called back finds the matching byte count.
            self->lastBytes = w;
            self->lastItem = static_cast<int>(l);
            int n = ++self->progress;
            if (self->onProgress)
                self->onProgress(n);
            return 0;
        }
        if (self && m == WM_USER + 105) {
            // Keeps the byte count known at this moment. If a report came after the completion,
            // lastBytes would still end up right and only this value would show it.
            self->bytesAtComplete = self->lastBytes.load();
            ++self->complete;
            self->lastItem = static_cast<int>(l);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
    std::thread m_thread;
    HWND m_hWnd = nullptr;
    CWnd m_wnd;
};

// Tests under this fixture need the fake server and are skipped without it. They call the static
// transfer functions and compare the result code, the files on disk and what the server recorded.
class Transfer : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!UpdateServer::Available())
            GTEST_SKIP() << "the fake update server is not running (run through with_server.py)";
        UpdaterTestEnv::Install();
        UpdaterRegisterWindowClass();
    }
    // The hook is shared by the whole process, so one left set would decide about disk space in
    // later tests.
    void TearDown() override { CHttpDownLoad::SetFreeSpaceHook(nullptr); }
};

// Fetches a list over http and a response file over https. The last argument decides the local
// name: -1 keeps it, while 0 numbers it, so Setup_small.iss becomes Setup_small_01.iss.
TEST_F(Transfer, SmallFilesArriveWholeWithTheirAgentAndName)
{
    SaveFolder folder(L"small");
    std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><veltrano></veltrano>\r\n";
    ASSERT_TRUE(UpdateServer::Serve(L"lists/UpdateList_small.xml", list));

    CString path;
    EXPECT_EQ(0, CHttpDownLoad::DownloadFile(nullptr, folder.Str(), UpdateServer::Url("HTTP", L"/lists/UpdateList_small.xml").c_str(),
                                             path, -1));
    EXPECT_EQ(folder.Path() + L"UpdateList_small.xml", std::wstring(path));
    EXPECT_EQ(list, ReadAll(path.GetString()));
    // Looks at the server's own record of the request, which shows what was really sent.
    auto reqs = UpdateServer::WaitFor("UpdateList_small.xml");
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ("GET", reqs[0].method);
    EXPECT_EQ("CHttpSessionDownloadFile", reqs[0].Header("User-Agent"));
    EXPECT_TRUE(HasLogLine(L"Start:CHttpDownLoad::DownloadFile"));
    EXPECT_TRUE(HasLogLine(L"End  :CHttpDownLoad::DownloadFile"));

    // A numbered response file, over https.
    ASSERT_TRUE(UpdateServer::Serve(L"iss/Setup_small.iss", "[InstallShield Silent]\r\n"));
    EXPECT_EQ(0, CHttpDownLoad::DownloadFile(nullptr, folder.Str(), UpdateServer::Url("HTTPS", L"/iss/Setup_small.iss").c_str(),
                                             path, 0));
    EXPECT_EQ(folder.Path() + L"Setup_small_01.iss", std::wstring(path));
    EXPECT_EQ("[InstallShield Silent]\r\n", ReadAll(path.GetString()));
}

TEST_F(Transfer, NewSoftwareRequestPostsTheFormBody)
{
    SaveFolder folder(L"post");
    std::string answer = "<?xml version=\"1.0\"?><veltrano/>";
    ASSERT_TRUE(UpdateServer::Serve(L"lists/newsoft_post.xml", answer));
    struct { const wchar_t* type; const char* body; } cases[] = {
        {L"JP", "OS=Win&SETUPTYPE=JP"},
        {L"WW", "OS=Win&SETUPTYPE=WW"},
    };
    for (const auto& c : cases) {
        // Both cases post to the same address, so the requests already recorded are counted first:
        // the JP case waits for request 1, the WW case for request 2.
        size_t before = UpdateServer::RequestsFor("newsoft_post.xml").size();
        CString path;
        EXPECT_EQ(0, CHttpDownLoad::DownloadUpdateSoftXmlFile(nullptr, folder.Str(),
                                                              UpdateServer::Url("HTTPS", L"/lists/newsoft_post.xml").c_str(),
                                                              path, -1, c.type));
        // The local name is fixed and does not follow the address, which ends in newsoft_post.xml.
        EXPECT_EQ(folder.Path() + L"AutoUpdateList.xml", std::wstring(path));
        EXPECT_EQ(answer, ReadAll(path.GetString()));
        auto reqs = UpdateServer::WaitFor("newsoft_post.xml", before + 1);
        ASSERT_EQ(before + 1, reqs.size());
        const ServedRequest& r = reqs.back();
        EXPECT_EQ("POST", r.method);
        EXPECT_EQ(c.body, r.body);
        // Either body is 19 characters long: 6 for "OS=Win", 1 for "&" and 12 for "SETUPTYPE=JP".
        EXPECT_EQ(std::to_string(strlen(c.body)), r.Header("Content-Length"));
        EXPECT_EQ("application/x-www-form-urlencoded; charset=UTF-8", r.Header("Content-Type"));
        EXPECT_EQ("CHttpSessionDownloadUpdateSoftXmlFile", r.Header("User-Agent"));
    }
}

TEST_F(Transfer, AddressesOtherThanHttpAndHttpsSendNothing)
{
    SaveFolder folder(L"scheme");
    const wchar_t* addresses[] = {L"ftp://localhost/lists/noscheme.xml", L"localhost/lists/noscheme.xml",
                                  L"lists/noscheme.xml", L"", L"file:///C:/noscheme.xml"};
    // Counts requests of any kind, as an address this odd could be asked for under a name the test
    // does not expect.
    size_t before = UpdateServer::Requests().size();
    for (const wchar_t* a : addresses) {
        SCOPED_TRACE(Narrow(a));
        CString path;
        ULONGLONG len = 0;
        // Every address goes through all four transfer functions. The three downloads answer 1,
        // and the retry, which returns a BOOL, answers FALSE.
        EXPECT_EQ(1, CHttpDownLoad::DownloadFile(nullptr, folder.Str(), a, path, -1));
        EXPECT_EQ(1, CHttpDownLoad::DownloadBigFile(nullptr, nullptr, folder.Str(), a, 0, path, len));
        EXPECT_EQ(1, CHttpDownLoad::DownloadUpdateSoftXmlFile(nullptr, folder.Str(), a, path, -1, L"JP"));
        EXPECT_FALSE(CHttpDownLoad::RetryDownBigFile(nullptr, nullptr, (folder.Path() + L"x.bin").c_str(), a, 10, 0));
    }
    EXPECT_TRUE(HasLogLine(L"Error:CHttpDownLoad::DownloadFile:The sort of internet service is not http and https."));
    EXPECT_TRUE(HasLogLine(L"Error:CHttpDownLoad::DownloadBigFile:The sort of internet service is not http and https."));
    EXPECT_TRUE(HasLogLine(L"Error:CHttpDownLoad::RetryDownBigFile:param length = 0"));
    EXPECT_TRUE(HasLogLine(L"Error:CHttpDownLoad::RetryDownBigFile:AfxParseURL failed"));
    // A request sent in spite of the refusal gets time to reach the server's record before the
    // counts are compared.
    Sleep(200);
    EXPECT_EQ(before, UpdateServer::Requests().size());
    EXPECT_EQ(0, folder.FileCount());
}

// Builds a folder so long that folder plus "len.xml" has exactly the wanted number of characters.
// The longer one must be refused with 3 and leave no file.
TEST_F(Transfer, LocalPathOf256CharactersIsTakenAnd257IsNot)
{
    ASSERT_TRUE(UpdateServer::Serve(L"lists/len.xml", "<veltrano/>"));
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wstring base = std::wstring(tmp) + L"ut_len\\";
    CreateDirectoryW(base.c_str(), nullptr);
    for (int total : {256, 257}) {
        SCOPED_TRACE(total);
        // With a base of 40 characters, 256 needs 256 - 40 - 1 - 7 = 208 letters, and 257 needs
        // 209.
        std::wstring sub(static_cast<size_t>(total) - base.size() - 1 - 7, L'd');   // "\" and "len.xml"
        std::wstring folder = base + sub + L"\\";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        // Guards the arithmetic above: the limit is tested only if the full path has exactly this
        // length.
        ASSERT_EQ(static_cast<size_t>(total), folder.size() + 7);
        CString path;
        int r = CHttpDownLoad::DownloadFile(nullptr, folder.c_str(), UpdateServer::Url("HTTP", L"/lists/len.xml").c_str(),
                                            path, -1);
        EXPECT_EQ(total == 256 ? 0 : 3, r);
        EXPECT_EQ(total == 256, FileExists(folder + L"len.xml"));
        DeleteFileW((folder + L"len.xml").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    RemoveDirectoryW(base.c_str());
    EXPECT_TRUE(HasLogLine(L"Error::CHttpDownLoad::DownloadFile:The path of download file is too long."));
}

// A plain test without the fixture, since it works on strings alone and needs no server.
TEST(TransferNames, LocalNamesAreNumberedAndStayInTheFolder)
{
    // The number is counted from 0 and shown from 1 with two digits, placed before the last dot: n
    // = 9 gives Setup_10.exe and a.b.iss gives a.b_01.iss. Folders, a drive and anything from "?"
    // on are dropped; a name that is then empty, only dots, a device name or holds a control
    // character becomes download.bin, so ".." with n = 4 gives download_05.bin.
    struct { const wchar_t* name; int n; const wchar_t* expected; } cases[] = {
        {L"Setup.exe", 9, L"F\\Setup_10.exe"},
        {L"README", 0, L"F\\README_01"},
        {L"UpdateList.xml", -1, L"F\\UpdateList.xml"},
        {L"a.b.iss", 0, L"F\\a.b_01.iss"},
        {L"dir/Setup.exe", 0, L"F\\Setup_01.exe"},
        {L"..\\..\\evil.exe", 1, L"F\\evil_02.exe"},
        {L"C:evil.exe", 0, L"F\\evil_01.exe"},
        {L"x.exe?dl=1#top", 0, L"F\\x_01.exe"},
        {L"", 0, L"F\\download_01.bin"},
        {L".", 0, L"F\\download_01.bin"},
        {L"..", 4, L"F\\download_05.bin"},
        {L"...", 0, L"F\\download_01.bin"},
        {L"CON", 0, L"F\\download_01.bin"},
        {L"nul.txt", 0, L"F\\download_01.bin"},
        {L"Lpt1.exe", 0, L"F\\download_01.bin"},
        {L"COM9", 0, L"F\\download_01.bin"},
        {L"a\x01" L"b.exe", 0, L"F\\download_01.bin"},
        {L"CONSOLE.exe", 0, L"F\\CONSOLE_01.exe"},
        {L"Setup (2).exe", 0, L"F\\Setup (2)_01.exe"},
    };
    for (const auto& c : cases) {
        CString path;
        // The two steps are used together: SafeFileName cleans the name and RenameDownFile adds
        // the folder and number.
        CHttpDownLoad::RenameDownFile(L"F\\", CHttpDownLoad::SafeFileName(c.name), c.n, path);
        EXPECT_EQ(std::wstring(c.expected), std::wstring(path)) << Narrow(c.name);
    }
}

// The free space must be greater than the file, not just equal: for 5000 bytes, 5000 free gives
// result 2 and 5001 gives 0. A failed query is refused even though the number it left behind is
// huge.
TEST_F(Transfer, DiskSpaceEqualToTheLengthOrAFailedQueryIsNotEnough)
{
    SaveFolder folder(L"space");
    ASSERT_TRUE(UpdateServer::Serve(L"files/space.exe", TestBytes(5000, 1)));
    // The hook is a plain function pointer, so its lambda cannot capture anything. Static
    // variables are the way to hand it the values of the case.
    static ULONGLONG s_free;
    static BOOL s_ok;
    struct { ULONGLONG free; BOOL ok; int result; } cases[] = {
        {5000, TRUE, 2}, {4999, TRUE, 2}, {5001, TRUE, 0}, {1ull << 40, FALSE, 2},
    };
    for (const auto& c : cases) {
        s_free = c.free;
        s_ok = c.ok;
        CHttpDownLoad::SetFreeSpaceHook([](LPCWSTR, ULONGLONG* p) -> BOOL { *p = s_free; return s_ok; });
        CString path;
        ULONGLONG len = 0;
        int r = CHttpDownLoad::DownloadBigFile(nullptr, nullptr, folder.Str(), UpdateServer::Url("HTTP", L"/files/space.exe").c_str(),
                                               0, path, len);
        EXPECT_EQ(c.result, r) << c.free;
        // Length and local path are filled in even when the space is refused, so the caller can
        // still name the file and its size.
        EXPECT_EQ(5000u, len);
        EXPECT_EQ(folder.Path() + L"space_01.exe", std::wstring(path));
        EXPECT_EQ(c.result == 0, FileExists(path.GetString()));
        // Removed so that the next case's FileExists check cannot find this case's file.
        DeleteFileW(path);
    }
    EXPECT_TRUE(HasLogLine(L"Error:CHttpDownLoad::DownloadBigFile:Ran out of disk"));
}

TEST_F(Transfer, AResumeNeedsFreeSpaceForTheRestOnly)
{
    SaveFolder folder(L"space_resume");
    const std::string bytes = TestBytes(5000, 4);
    ASSERT_TRUE(UpdateServer::Serve(L"files/spaceresume.exe", bytes));
    const std::wstring path = folder.Path() + L"spaceresume_01.exe";
    {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        // The first 3000 of 5000 bytes are really those of the file, because the resumed result is
        // compared with the whole of it.
        ASSERT_TRUE(WriteFile(h, bytes.data(), 3000, &written, nullptr));
        CloseHandle(h);
    }
    const std::wstring url = UpdateServer::Url("HTTP", L"/files/spaceresume.exe");
    static ULONGLONG s_free;
    static BOOL s_ok;
    CHttpDownLoad::SetFreeSpaceHook([](LPCWSTR, ULONGLONG* p) -> BOOL { *p = s_free; return s_ok; });
    // Free space equal to the 2000 bytes still missing, or a failed query: nothing is fetched.
    struct { ULONGLONG free; BOOL ok; } refused[] = {{2000, TRUE}, {1ull << 40, FALSE}};
    for (const auto& c : refused) {
        s_free = c.free;
        s_ok = c.ok;
        EXPECT_FALSE(CHttpDownLoad::RetryDownBigFile(nullptr, nullptr, path.c_str(), url.c_str(), bytes.size(), 0));
        // A refused resume must leave the part already fetched untouched, so that a later one can
        // go on from it.
        EXPECT_EQ(3000u, ReadAll(path).size());
    }
    EXPECT_TRUE(HasLogLine(L"Error:CHttpDownLoad::RetryDownBigFile:Ran out of disk"));
    // One byte more than the rest is enough, though far less than the whole file.
    s_free = 2001;
    s_ok = TRUE;
    EXPECT_TRUE(CHttpDownLoad::RetryDownBigFile(nullptr, nullptr, path.c_str(), url.c_str(), bytes.size(), 0));
    EXPECT_TRUE(ReadAll(path) == bytes);
    // A single request, for the call that was allowed. Its range starts at byte 3000 and brings
    // the 2000 bytes that were missing.
    auto reqs = UpdateServer::WaitFor("/files/spaceresume.exe", 1);
    ASSERT_EQ(1u, reqs.size());   // the refused resumes sent nothing
    EXPECT_EQ("bytes=3000-", reqs[0].Header("Range"));
    EXPECT_EQ(2000, reqs[0].bytes);
}

TEST_F(Transfer, InstallerReportsEachBlockToTheWindowAndCompletes)
{
    SaveFolder folder(L"big");
    // The odd 123 bytes make the size no multiple of a mebibyte, so the transfer does not end on
    // such a boundary.
    std::string bytes = TestBytes(3 * 1024 * 1024 + 123, 2);
    ASSERT_TRUE(UpdateServer::Serve(L"files/Big.exe", bytes));
    ProgressWindow win;
    CTransferFlags flags;
    CString path;
    ULONGLONG len = 0;
    EXPECT_EQ(0, CHttpDownLoad::DownloadBigFile(win.Wnd(), &flags, folder.Str(), UpdateServer::Url("HTTPS", L"/files/Big.exe").c_str(),
                                                 3, path, len));
    EXPECT_EQ(bytes.size(), len);
    EXPECT_EQ(folder.Path() + L"Big_04.exe", std::wstring(path));
    EXPECT_TRUE(ReadAll(path.GetString()) == bytes);
    // The division counts whole blocks only. It is a lower bound, because the last part and any
    // shorter reads add reports of their own.
    EXPECT_GE(win.progress.load(), static_cast<int>(bytes.size() / CHttpDownLoad::kBlockSize));
    // Read straight after the call returns: the window must have received the full count by then,
    // without further waiting.
    EXPECT_EQ(bytes.size(), win.lastBytes.load());
    EXPECT_EQ(bytes.size(), win.bytesAtComplete.load());   // every report came before the completion
    EXPECT_EQ(1, win.complete.load());
    EXPECT_EQ(3, win.lastItem.load());
    auto reqs = UpdateServer::WaitFor("/files/Big.exe");
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ("CHttpSessionDownloadBigFile", reqs[0].Header("User-Agent"));
}

// The server breaks the first transfer off after 1000000 of 2097929 bytes. The retry must ask for
// the remaining 1097929 alone and join them to the file already there.
TEST_F(Transfer, ACutInstallerIsResumedWithOnlyTheRest)
{
    SaveFolder folder(L"resume");
    std::string bytes = TestBytes(2 * 1024 * 1024 + 777, 3);
    ASSERT_TRUE(UpdateServer::Serve(L"files/Resume.exe", bytes));
    ProgressWindow win;
    CTransferFlags flags;
    CString path;
    ULONGLONG len = 0;
    const long long cut = 1000000;
    EXPECT_EQ(1, CHttpDownLoad::DownloadBigFile(win.Wnd(), &flags, folder.Str(),
                                                 UpdateServer::Url("HTTP", L"/f/cut=1000000/files/Resume.exe").c_str(), 0,
                                                 path, len));
    // The announced length and the path come back in spite of the failure; the retry below needs
    // both.
    EXPECT_EQ(bytes.size(), len);
    ASSERT_EQ(folder.Path() + L"Resume_01.exe", std::wstring(path));
    // The part received is kept, unlike with small files, which leave nothing behind when they
    // fail.
    EXPECT_EQ(static_cast<size_t>(cut), ReadAll(path.GetString()).size());
    EXPECT_EQ(0, win.complete.load());

    // Uses the address without the cut. Both addresses end in the same file path, so the server
    // lists them together as two requests.
    EXPECT_TRUE(CHttpDownLoad::RetryDownBigFile(win.Wnd(), &flags, path, UpdateServer::Url("HTTP", L"/files/Resume.exe").c_str(),
                                                len, 0));
    EXPECT_TRUE(ReadAll(path.GetString()) == bytes);
    EXPECT_EQ(1, win.complete.load());
    EXPECT_EQ(bytes.size(), win.lastBytes.load());
    EXPECT_EQ(bytes.size(), win.bytesAtComplete.load());
    auto reqs = UpdateServer::WaitFor("/files/Resume.exe", 2);
    ASSERT_EQ(2u, reqs.size());
    EXPECT_EQ("bytes=1000000-", reqs[1].Header("Range"));
    EXPECT_EQ("CHttpSessionDownBigFile", reqs[1].Header("User-Agent"));
    EXPECT_EQ(206, reqs[1].status);
    EXPECT_EQ(static_cast<long long>(bytes.size()) - cut, reqs[1].bytes);

    // A file already whole is complete without a request.
    EXPECT_TRUE(CHttpDownLoad::RetryDownBigFile(win.Wnd(), &flags, path, UpdateServer::Url("HTTP", L"/files/Resume.exe").c_str(),
                                                len, 0));
    // The file already has the announced length, so completion is reported to the window a second
    // time although nothing is sent.
    EXPECT_EQ(2, win.complete.load());
    Sleep(200);
    EXPECT_EQ(2u, UpdateServer::RequestsFor("/files/Resume.exe").size());
}

TEST_F(Transfer, ResumeChecksWhatTheServerAnswers)
{
    SaveFolder folder(L"resume2");
    std::string bytes = TestBytes(300000, 4);
    ASSERT_TRUE(UpdateServer::Serve(L"files/R2.exe", bytes));
    const ULONGLONG total = bytes.size();
    // Every case starts with a file that holds the first bytes of the real one, and asks a server
    // that answers the range request in some other way than a clean 206, except for the last,
    // where the file is empty.
    struct {
        const wchar_t* faults;   // path prefix
        size_t have;             // bytes on disk before
        ULONGLONG length;        // announced length handed to the retry
        BOOL result;
        bool whole;              // the file ends byte-identical
        size_t sizeAfter;        // else its size afterwards
    } cases[] = {
        {L"/f/norange", 100000, total, TRUE, true, 0},          // 200 to a range: starts again
        {L"/f/rangeoff=5", 100000, total, FALSE, false, 100000}, // range not where the file ends
        {L"/f/rangetotal=999999", 100000, total, FALSE, false, 100000},
        {L"/f/cut=50000", 100000, total, FALSE, false, 150000},  // cut again: short, stays
        {L"/f/nolen", 100000, 0, TRUE, true, 0},                 // no length known: from byte 0 to the end
        {L"/f/status=404", 100000, total, FALSE, false, 100000},
        {L"/f/status=500", 100000, total, FALSE, false, 100000},
        {L"", 0, total, TRUE, true, 0},                          // nothing yet: a plain GET
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.faults));
        // A separate file for each case, R2_0.exe, R2_1.exe and so on, so that no case sees what
        // the one before it wrote.
        std::wstring file = folder.Path() + L"R2_" + std::to_wstring(i++) + L".exe";
        {
            // With have = 0 this still creates the file, so that case resumes an empty file and
            // not a missing one.
            HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD n = 0;
            WriteFile(h, bytes.data(), static_cast<DWORD>(c.have), &n, nullptr);
            CloseHandle(h);
        }
        std::wstring url = UpdateServer::Url("HTTP", std::wstring(c.faults) + L"/files/R2.exe");
        // In the cut=50000 case 100000 + 50000 = 150000 bytes are on disk, short of 300000, so the
        // result is FALSE but the bytes stay for another try.
        EXPECT_EQ(c.result, CHttpDownLoad::RetryDownBigFile(nullptr, nullptr, file.c_str(), url.c_str(), c.length, 0));
        std::string after = ReadAll(file);
        if (c.whole)
            EXPECT_TRUE(after == bytes) << after.size();
        else
            EXPECT_EQ(c.sizeAfter, after.size());
        EXPECT_TRUE(after.size() <= total);
        // Whatever the outcome, the file must be a true beginning of the original. A wrong range
        // written at its end would break every later resume.
        EXPECT_TRUE(after == bytes.substr(0, after.size()));
    }
}

TEST_F(Transfer, BodiesAndStatusesThatFail)
{
    SaveFolder folder(L"fail");
    std::string bytes = TestBytes(200000, 5);
    ASSERT_TRUE(UpdateServer::Serve(L"files/F.exe", bytes));
    ASSERT_TRUE(UpdateServer::Serve(L"lists/F.xml", bytes.substr(0, 5000)));
    // Result codes of the small and the big transfer for the same fault, and the length the big
    // one should report. A length of 0 means it is not checked.
    struct { const wchar_t* path; int small; int big; ULONGLONG length; } cases[] = {
        {L"/f/status=404", 1, 1, 0},
        {L"/f/status=500", 1, 1, 0},
        {L"/f/cut=1000", 1, 1, 0},        // short of its Content-Length
        {L"/f/len=999999", 1, 1, 999999}, // announced more than is sent
        {L"/f/nolen", 0, 0, 0},           // no length: complete at the clean end
        {L"/f/to=https", 0, 0, 0},        // http to https is followed
        {L"/f/html", 0, 0, 0},            // an HTML page is a body like any other here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        CString path;
        EXPECT_EQ(c.small, CHttpDownLoad::DownloadFile(nullptr, folder.Str(),
                                                       UpdateServer::Url("HTTP", std::wstring(c.path) + L"/lists/F.xml").c_str(),
                                                       path, -1));
        // No file may be there after a failure, since a list cut short could be taken for a
        // complete one.
        EXPECT_EQ(c.small == 0, FileExists(folder.Path() + L"F.xml"));   // no partial small file
        DeleteFileW((folder.Path() + L"F.xml").c_str());
        // A start value that no case expects, so the 999999 checked below must have come from the
        // transfer.
        ULONGLONG len = 12345;
        int r = CHttpDownLoad::DownloadBigFile(nullptr, nullptr, folder.Str(),
                                               UpdateServer::Url("HTTP", std::wstring(c.path) + L"/files/F.exe").c_str(), 0,
                                               path, len);
        EXPECT_EQ(c.big, r);
        if (r == 0) {
            // For /f/html the server sends a page in place of the file. The transfer succeeds, yet
            // the bytes differ: result 0 says the body came in full, not that it is the right
            // file.
            EXPECT_EQ(std::wstring(c.path) == L"/f/html" ? false : true, ReadAll(path.GetString()) == bytes);
        } else if (c.length) {
            EXPECT_EQ(c.length, len);
        }
        DeleteFileW(path);
    }
    EXPECT_TRUE(HasLogLine(L"Error:CHttpDownLoad::DownloadBigFile:Querying Status code is not HTTP_STATUS_OK."));
}

TEST_F(Transfer, SmallFilesStopAt16MiB)
{
    SaveFolder folder(L"limit");
    // One byte over the limit, to be cut back to exactly the limit further down.
    std::string big(static_cast<size_t>(CHttpDownLoad::kSmallFileLimit) + 1, 'x');
    ASSERT_TRUE(UpdateServer::Serve(L"lists/huge.xml", big));
    // With a Content-Length the size is known in advance. With /f/nolen it is not, and only the
    // bytes received can show that the limit is passed. Both must give 3 and leave no file.
    for (const wchar_t* prefix : {L"", L"/f/nolen"}) {
        SCOPED_TRACE(Narrow(prefix));
        CString path;
        EXPECT_EQ(3, CHttpDownLoad::DownloadFile(nullptr, folder.Str(),
                                                 UpdateServer::Url("HTTP", std::wstring(prefix) + L"/lists/huge.xml").c_str(), path, -1));
        EXPECT_EQ(0, folder.FileCount());
    }
    // Exactly the limit is taken.
    big.pop_back();
    ASSERT_TRUE(UpdateServer::Serve(L"lists/limit.xml", big));
    CString path;
    // Again without an announced length, so that the count of received bytes is what must accept
    // the last one.
    EXPECT_EQ(0, CHttpDownLoad::DownloadFile(nullptr, folder.Str(), UpdateServer::Url("HTTP", L"/f/nolen/lists/limit.xml").c_str(),
                                             path, -1));
    EXPECT_EQ(big.size(), ReadAll(path.GetString()).size());
}

// Runs each server through all three download functions, as each must refuse an untrusted, wrongly
// named or expired certificate and a redirect from https down to http. The opposite redirect, from
// http to https, is accepted in BodiesAndStatusesThatFail.
TEST_F(Transfer, CertificatesAreAlwaysChecked)
{
    SaveFolder folder(L"certs");
    ASSERT_TRUE(UpdateServer::Serve(L"lists/cert.xml", "<veltrano/>"));
    struct { const char* listener; const wchar_t* path; int result; } cases[] = {
        {"HTTPS", L"/lists/cert.xml", 0},
        {"HTTPS_UNTRUSTED", L"/lists/cert.xml", 1},
        {"HTTPS_WRONGHOST", L"/lists/cert.xml", 1},
        {"HTTPS_EXPIRED", L"/lists/cert.xml", 1},
        {"HTTPS", L"/f/to=http/lists/cert.xml", 1},   // https redirected to http
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listener + Narrow(c.path));
        CString path;
        ULONGLONG len = 0;
        EXPECT_EQ(c.result, CHttpDownLoad::DownloadFile(nullptr, folder.Str(), UpdateServer::Url(c.listener, c.path).c_str(), path, -1));
        EXPECT_EQ(c.result, CHttpDownLoad::DownloadBigFile(nullptr, nullptr, folder.Str(),
                                                           UpdateServer::Url(c.listener, c.path).c_str(), 0, path, len));
        EXPECT_EQ(c.result, CHttpDownLoad::DownloadUpdateSoftXmlFile(nullptr, folder.Str(),
                                                                     UpdateServer::Url(c.listener, c.path).c_str(), path, -1, L"JP"));
        EXPECT_EQ(c.result == 0, FileExists(folder.Path() + L"cert.xml"));
        DeleteFileW((folder.Path() + L"cert.xml").c_str());
        EXPECT_EQ(c.result == 0, FileExists(folder.Path() + L"AutoUpdateList.xml"));
        // Both files are deleted after each case, otherwise the ones from the first, successful
        // case would satisfy the checks of the refused ones.
        DeleteFileW((folder.Path() + L"AutoUpdateList.xml").c_str());
    }
}

TEST_F(Transfer, PauseAndCancelComeFromTheWindowsThread)
{
    SaveFolder folder(L"pause");
    std::string bytes = TestBytes(2 * 1024 * 1024, 6);
    ASSERT_TRUE(UpdateServer::Serve(L"files/P.exe", bytes));
    // The server holds back the data a little each time, so there is time to pause or cancel
    // before the 2 MiB are through.
    const std::wstring slow = UpdateServer::Url("HTTP", L"/f/slow=20/files/P.exe");

    auto onDisk = [&]() { return SizeOnDisk(folder.Path() + L"P_01.exe"); };
    // Cancel during the transfer: result 4, never "complete". The transfer does not wait
    // for the window's reports, so it stops at the first block after the window's cancel.
    {
        ProgressWindow win;
        CTransferFlags flags;
        // Runs on the window's thread, while the transfer runs on the test's. The cancel thus
        // arrives from another thread.
        win.onProgress = [&](int n) { if (n == 2) flags.Cancel(); };
        CString path;
        ULONGLONG len = 0;
        EXPECT_EQ(4, CHttpDownLoad::DownloadBigFile(win.Wnd(), &flags, folder.Str(), slow.c_str(), 0, path, len));
        EXPECT_EQ(0, win.complete.load());
        EXPECT_GE(win.progress.load(), 2);
        // Some blocks may follow the cancel, so no exact size is expected, just less than the
        // whole.
        EXPECT_LT(onDisk(), bytes.size());
        // The retry of a cancelled run is no success either.
        ProgressWindow win2;
        // The same flags are passed on, still cancelled, and a new window is used so that its
        // completion count starts at 0.
        EXPECT_FALSE(CHttpDownLoad::RetryDownBigFile(win2.Wnd(), &flags, path, slow.c_str(), len, 0));
        EXPECT_EQ(0, win2.complete.load());
        DeleteFileW(path);
    }
    // Paused from the start: no block is read on and none is reported until the pause
    // ends; then resume, or cancel ends the wait.
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        ProgressWindow win;
        CTransferFlags flags;
        // Set before the worker starts, so the pause is in force before the first block arrives.
        flags.SetPause(TRUE);
        int result = -1;
        CString path;
        ULONGLONG len = 0;
        // The transfer blocks while paused, so it needs a thread of its own. It writes to result,
        // path and len, which are read only after the join.
        std::thread worker([&] {
            result = CHttpDownLoad::DownloadBigFile(win.Wnd(), &flags, folder.Str(), slow.c_str(), 0, path, len);
        });
        Sleep(300);
        EXPECT_EQ(0, win.progress.load());
        // One block may already have been written before the transfer stops at the pause, but not
        // a second.
        EXPECT_LE(onDisk(), static_cast<unsigned long long>(CHttpDownLoad::kBlockSize));
        if (cancel)
            flags.Cancel();
        else
            flags.SetPause(FALSE);
        worker.join();
        EXPECT_EQ(cancel ? 4 : 0, result);
        EXPECT_EQ(cancel ? 0 : 1, win.complete.load());
        // A cancelled wait ends without any report, so the count is still 0. After a resume it
        // reaches the full 2097152.
        EXPECT_EQ(cancel ? 0 : bytes.size(), win.lastBytes.load());
        if (!cancel) {
            EXPECT_TRUE(ReadAll(path.GetString()) == bytes);
        }
        DeleteFileW(path);
    }
}

// The window's Cancel question pauses the transfer. A block written while it is open
// is not reported then, but it is counted: when the question is answered No over the
// final block, the last report is the file's whole length, in either transfer loop.
TEST_F(Transfer, ABlockWrittenWhilePausedIsReportedWhenThePauseEnds)
{
    SaveFolder folder(L"pauselast");
    // One whole block, then a short final one; the server waits before each.
    std::string bytes = TestBytes(CHttpDownLoad::kBlockSize + 59056, 7);
    ASSERT_TRUE(UpdateServer::Serve(L"files/PL.exe", bytes));
    const std::wstring url = UpdateServer::Url("HTTP", L"/f/slow=300/files/PL.exe");
    const std::wstring local = folder.Path() + L"PL_01.exe";
    auto onDisk = [&]() { return SizeOnDisk(local); };
    struct Case {
        const char* name;
        // The resume case has 1000 bytes on disk, so the rest is a whole block and 58056 bytes:
        // still one full block and a short final one.
        size_t have;   // bytes on disk before the transfer (a resume when not 0)
    } cases[] = {{"DownloadBigFile", 0}, {"RetryDownBigFile", 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(local.c_str());
        if (c.have) {
            HANDLE h = CreateFileW(local.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, h);
            DWORD n = 0;
            WriteFile(h, bytes.data(), static_cast<DWORD>(c.have), &n, nullptr);
            CloseHandle(h);
        }
        ProgressWindow win;
        CTransferFlags flags;
        // The question opens when the first whole block has been reported, while the
        // server still holds the final one back.
        std::atomic<bool> asked{false};
        win.onProgress = [&](int) {
            // The threshold is one whole block beyond what was on disk. The final report passes it
            // as well, and without the asked flag it would pause the transfer a second time.
            if (!asked && win.lastBytes.load() >= c.have + CHttpDownLoad::kBlockSize) {
                asked = true;
                flags.SetPause(TRUE);
            }
        };
        // The test waits for the final block on the folder's change notification.
        HANDLE hChange = FindFirstChangeNotificationW(folder.Path().c_str(), FALSE, FILE_NOTIFY_CHANGE_SIZE);
        ASSERT_NE(INVALID_HANDLE_VALUE, hChange);
        int result = -1;
        std::thread worker([&] {
            if (c.have) {
                // The retry returns a BOOL, turned here into the 0 for success that
                // DownloadBigFile uses, so both loops share the checks below.
                result = CHttpDownLoad::RetryDownBigFile(win.Wnd(), &flags, local.c_str(), url.c_str(), bytes.size(), 0)
                             ? 0 : 1;
            } else {
                CString path;
                ULONGLONG len = 0;
                result = CHttpDownLoad::DownloadBigFile(win.Wnd(), &flags, folder.Str(), url.c_str(), 0, path, len);
            }
        });
        // The final block is written while the question is open; nothing more is reported then.
        while (onDisk() < bytes.size() && WaitForSingleObject(hChange, 30000) == WAIT_OBJECT_0)
            FindNextChangeNotification(hChange);
        // The loop ends when the file is complete or when 30 seconds pass without a change. The
        // size check below tells the two apart.
        FindCloseChangeNotification(hChange);
        EXPECT_EQ(bytes.size(), onDisk());
        EXPECT_TRUE(flags.IsPaused());
        // The last block is on disk but the window still has the older count: one block for the
        // download, 1000 bytes more for the resume.
        EXPECT_EQ(c.have + CHttpDownLoad::kBlockSize, win.lastBytes.load());
        flags.SetPause(FALSE);   // answered No
        worker.join();
        EXPECT_EQ(0, result);
        EXPECT_EQ(1, win.complete.load());
        EXPECT_EQ(bytes.size(), win.lastBytes.load());
        // The report held back by the pause must come before the completion, not after it.
        EXPECT_EQ(bytes.size(), win.bytesAtComplete.load());
        EXPECT_TRUE(ReadAll(local) == bytes);
    }
}

}  // namespace

namespace {

// The prefix's proxy on for one test: WinINet's preconfigured access reads it.
class ProxyOn
{
public:
    // Writes the user's proxy settings and then tells WinINet, through the option set on a null
    // handle, that they changed; it would otherwise go on with the settings it has already read.
    ProxyOn()
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_hKey, nullptr);
        DWORD one = 1;
        std::wstring server = L"127.0.0.1:" + std::to_wstring(UpdateServer::Port("PROXY"));
        RegSetValueExW(m_hKey, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
        RegSetValueExW(m_hKey, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                       static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
        InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    }
    // Ends in a fixed state, proxy off and no server entered, and announces that too, so that
    // later tests connect directly.
    ~ProxyOn()
    {
        DWORD zero = 0;
        RegSetValueExW(m_hKey, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof(zero));
        RegDeleteValueW(m_hKey, L"ProxyServer");
        RegCloseKey(m_hKey);
        InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    HKEY m_hKey = nullptr;
};

// What the log-on dialog's stand-in saw and answers.
struct LogOn
{
    // Static because the hook is a plain function without an object. The test sets calls and
    // accept before each case and reads the rest afterwards.
    static int calls;
    static bool accept;
    static HWND owner;
    static RECT notice;       // the notice's frame while the dialog was up
    static bool noticeShown;
    static DWORD Answer(HINTERNET hRequest, HWND hWnd, DWORD dwError, DWORD dwFlags)
    {
        ++calls;
        owner = hWnd;
        noticeShown = false;
        // Looks only at windows of the calling thread, so the notice counts as shown only if the
        // transfer put it up on the thread that asks for the log-on. The control id tells it from
        // other windows of the class.
        EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(h, cls, 64);
            if (wcscmp(cls, UPDATER_WINDOW_CLASS) == 0 && IsWindowVisible(h) && GetDlgItem(h, IDC_NOTIFY_CONNECTING)) {
                GetWindowRect(h, &notice);
                noticeShown = true;
            }
            return TRUE;
        }, 0);
        EXPECT_EQ(static_cast<DWORD>(ERROR_INTERNET_INCORRECT_PASSWORD), dwError);
        EXPECT_EQ(static_cast<DWORD>(FLAGS_ERROR_UI_FLAGS_GENERATE_DATA | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS), dwFlags);
        // Stands for the user pressing Cancel; the download must then fail with 1.
        if (!accept)
            return ERROR_CANCELLED;
        std::wstring user = UpdateServer::Env(L"QOR_US_PROXY_USER"), pass = UpdateServer::Env(L"QOR_US_PROXY_PASS");
        // The log-on is stored on the request handle itself, so the same request can be sent again
        // with it. For text options the length is in characters, not bytes.
        InternetSetOptionW(hRequest, INTERNET_OPTION_PROXY_USERNAME, const_cast<wchar_t*>(user.c_str()),
                           static_cast<DWORD>(user.size()));
        InternetSetOptionW(hRequest, INTERNET_OPTION_PROXY_PASSWORD, const_cast<wchar_t*>(pass.c_str()),
                           static_cast<DWORD>(pass.size()));
        // Tells the caller to send the request again, as the real dialog does after a name and
        // password were entered.
        return ERROR_INTERNET_FORCE_RETRY;
    }
};
int LogOn::calls;
bool LogOn::accept;
HWND LogOn::owner;
RECT LogOn::notice;
bool LogOn::noticeShown;

// Sends requests through a proxy that asks for a log-on and lets LogOn::Answer play the dialog.
// Checked are the dialog's owner, the notice's place on the screen, and how many sends carried the
// log-on.
TEST_F(Transfer, ProxyLogOnShowsTheNoticeAndSendsAgain)
{
    SaveFolder folder(L"proxy");
    ASSERT_TRUE(UpdateServer::Serve(L"lists/proxy.xml", "<veltrano/>"));
    ProxyOn proxy;
    CHttpFile::SetErrorDlgHook(LogOn::Answer);
    HWND hOwner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    CWnd owner;
    owner.m_hWnd = hOwner;
    RECT work = {};
    // The notice is expected in the lower right corner of the area left free by the taskbar, so
    // its right and bottom edges are compared with this rectangle.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);

    // Sends that carried the log-on (WinINet itself may first try once more without it).
    struct { bool accept; const wchar_t* path; int result; int loggedOnSends; } cases[] = {
        {false, L"/lists/proxy.xml?c=cancel", 1, 0},
        {true, L"/lists/proxy.xml?c=good", 0, 1},
        {true, L"/f/p400/lists/proxy.xml?c=400", 0, 2},   // a 400 after the log-on: one more send
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        LogOn::calls = 0;
        LogOn::accept = c.accept;
        CString path;
        std::wstring url = UpdateServer::Url("HTTP", c.path);
        EXPECT_EQ(c.result, CHttpDownLoad::DownloadFile(&owner, folder.Str(), url.c_str(), path, -1));
        // Exactly one question for each download, also in the last case, where the request is sent
        // once more after the 400.
        EXPECT_EQ(1, LogOn::calls);
        EXPECT_EQ(hOwner, LogOn::owner);
        EXPECT_TRUE(LogOn::noticeShown);
        EXPECT_EQ(work.right, LogOn::notice.right);
        EXPECT_EQ(work.bottom, LogOn::notice.bottom);
        // The cases ask for the same file, so the query at the end of the address, such as
        // "?c=good", is what picks out the requests of this one.
        std::string q = Narrow(c.path).substr(Narrow(c.path).find("?"));
        // Waits for 1, 3 and 5 requests in the three cases. Just those that reached the proxy with
        // a log-on are then counted, expected to be 0, 1 and 2.
        auto sends = UpdateServer::WaitFor(q, static_cast<size_t>(2 * c.loggedOnSends + 1));
        size_t loggedOn = 0;
        for (const auto& r : sends)
            if (r.server == "proxy" && !r.Header("Proxy-Authorization").empty())
                ++loggedOn;
        EXPECT_EQ(static_cast<size_t>(c.loggedOnSends), loggedOn);
        // The query is not part of the local name, so the file is proxy.xml in every case.
        EXPECT_EQ(c.result == 0, FileExists(folder.Path() + L"proxy.xml"));
        DeleteFileW((folder.Path() + L"proxy.xml").c_str());
    }
    EXPECT_TRUE(HasLogLine(L"Error:CHttpDownLoad::DownloadFile:Failed to INTERNET_FORCE_RETRY."));
    CHttpFile::SetErrorDlgHook(nullptr);
    // Cleared before the window is destroyed, so that the CWnd does not end its life with a handle
    // that is no longer valid.
    owner.m_hWnd = nullptr;
    DestroyWindow(hOwner);
}

}  // namespace
