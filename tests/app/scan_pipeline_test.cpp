// The main window's scan in this process: the scan command and its checks,
// the progress dialog, the scan callback and the received-file task on the
// real document file library and database. The scanner library is the
// stand-in, whose scan call runs a scripted scan on the scan task's thread
// as the scan service would (pages into the queue under the shared lock,
// the callback's codes, the end flag).
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "app/DlgQorNelo.h"
#include "app/DlgScanProgress.h"
#include "app/DlgSetEvnTab.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/CmnSeams.h"
#include "filedb/QorNeloDb.h"
#include "views/QorNeloListCtrl.h"
#include "views/ViewsResource.h"
#include "DocFixtures.h"
#include "MainListAids.h"
#include "app_test_util.h"

using namespace apptest;

namespace {

// ---- the stand-in's scan -----------------------------------------------------------------

typedef HRESULT (*PFN_SCAN)(DEVINFO_EX*, ScanSettingsRecord*, SCAN_CALLBACK, CQorNeloQueue*);

struct ScanCall {
    ScanSettingsRecord record;
    SCAN_CALLBACK callback;
    CQorNeloQueue* queue;
};

std::function<HRESULT(ScanCall&)> g_script;
std::atomic<int> g_scanCalls{ 0 };
std::vector<LONG> g_answers;   // what the callback answered, in order (codes 4 and 5)

HRESULT ScriptedScan(DEVINFO_EX*, ScanSettingsRecord* pRecord, SCAN_CALLBACK pfn, CQorNeloQueue* pQueue)
{
    ++g_scanCalls;
    ScanCall call = { *pRecord, pfn, pQueue };
    return g_script ? g_script(call) : S_OK;
}

void InstallScan(PFN_SCAN pfn)
{
    auto set = reinterpret_cast<void (*)(PFN_SCAN)>(GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInSetScan"));
    ASSERT_TRUE(set);
    set(pfn);
}

void SetHardwareStatus(HRESULT hr, std::vector<int> statuses)
{
    auto set = reinterpret_cast<void (*)(HRESULT, const int*, int)>(
        GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInSetHardwareStatus"));
    ASSERT_TRUE(set);
    set(hr, statuses.data(), static_cast<int>(statuses.size()));
}

LONG Send(ScanCall& c, DWORD code, DWORD page)
{
    SCAN_MESSAGE m = {};
    m.dwMessage = code;
    m.dwPage = page;
    LONG r = c.callback(&m);
    if (code == QNN_MSG_CONTINUE_CHECK || code == QNN_MSG_QUESTION) g_answers.push_back(r);
    return r;
}

// Hands one page file to the queue as the scan service does.
void Queue(ScanCall& c, const std::wstring& folder, const std::wstring& name, int kind, int page)
{
    CQorNeloRawFile* raw = new CQorNeloRawFile;
    raw->m_strFolder = folder.c_str();
    raw->m_strFileName = name.c_str();
    raw->m_nKind = kind;
    raw->m_nPageNo = page;
    raw->m_dwSize = static_cast<DWORD>(doctest::SizeOf(folder + L"\\" + name));
    EnterCriticalSection(c.queue->GetCriticalSection());
    c.queue->AddTail(raw);
    LeaveCriticalSection(c.queue->GetCriticalSection());
}

void End(ScanCall& c)
{
    c.queue->SetIsEnd(TRUE);
    Send(c, QNN_MSG_END, 0);
}

// ---- helpers -----------------------------------------------------------------------------


// Serves this thread's windows until the condition holds (at most ms).
bool PumpWhile(std::function<bool()> busy, DWORD ms = 30000)
{
    DWORD start = GetTickCount();
    while (busy()) {
        if (GetTickCount() - start > ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PumpPending();
    }
    PumpPending();
    return true;
}

std::vector<UINT> BoxIds()
{
    std::vector<UINT> v;
    for (int i = 0; i < CmnSeamMsgBoxGetCount(); ++i) {
        CMN_MSGBOX_RECORD r;
        CmnSeamMsgBoxGetRecord(i, &r);
        v.push_back(r.nStringId);
    }
    return v;
}

CMN_MSGBOX_RECORD LastBox()
{
    CMN_MSGBOX_RECORD r = {};
    int n = CmnSeamMsgBoxGetCount();
    if (n > 0) CmnSeamMsgBoxGetRecord(n - 1, &r);
    return r;
}

// The documents of the database: name, type, pages, path, thumbnail.
struct Row { std::wstring name, path, thumb; int type, pages; };
std::vector<Row> Rows()
{
    CQorNeloFilePropertiesArray rows;
    GetFiles(&rows, CString(L""), 0);
    std::vector<Row> out;
    for (INT_PTR i = 0; i < rows.GetSize(); ++i)
        out.push_back({ static_cast<LPCWSTR>(rows[i].strFileName), static_cast<LPCWSTR>(rows[i].strFilePath),
                        static_cast<LPCWSTR>(rows[i].strThumbnailPath), rows[i].nFileType, rows[i].nPageCount });
    return out;
}

// User and kernel time of the thread so far (100 ns units).
ULONGLONG ThreadCpu(HANDLE hThread)
{
    FILETIME c, e, k, u;
    if (!GetThreadTimes(hThread, &c, &e, &k, &u)) return ~0ull;
    auto v = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return v(k) + v(u);
}

// The thread of this process that wrote the log line (0 while there is none).
DWORD LoggingThread(const char* text)
{
    wchar_t path[MAX_PATH];
    CmnGetLogFilePath(path, MAX_PATH);
    std::string head = "[" + std::to_string(GetCurrentProcessId()) + ":";
    for (const std::string& line : Lines(ReadFile(path))) {
        size_t at = line.find(head);
        if (line.find(text) == std::string::npos || at == std::string::npos) continue;
        return static_cast<DWORD>(strtoul(line.c_str() + at + head.size(), nullptr, 10));
    }
    return 0;
}

// How often any thread of this process logged the text.
int TimesLogged(const char* text)
{
    wchar_t path[MAX_PATH];
    CmnGetLogFilePath(path, MAX_PATH);
    std::string log = ReadFile(path);
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// Waits (at most 30 s) until the text was logged that often.
bool WaitLogged(const char* text, int times)
{
    DWORD start = GetTickCount();
    while (TimesLogged(text) < times) {
        if (GetTickCount() - start > 30000) return false;
        Sleep(20);
    }
    return true;
}

// The wait picture beside the program is moved away for one test and put back.
struct NoPictureScope {
    NoPictureScope() : m_path(ProgramFolder() + L"ico_wait.gif"), m_saved(m_path + L".away")
    {
        MoveFileExW(m_path.c_str(), m_saved.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    ~NoPictureScope() { MoveFileExW(m_saved.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING); }
    std::wstring m_path, m_saved;
};

// Another program holding the database: the bytes SQLite locks before it
// writes (its pending and reserved bytes) are taken on a handle of our own.
class DatabaseHeld {
public:
    explicit DatabaseHeld(const std::wstring& path)
    {
        m_h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
        // SQLite itself may hold them for a moment.
        for (int i = 0; i < 500 && m_h != INVALID_HANDLE_VALUE && !m_bHeld; ++i) {
            OVERLAPPED ov = {};
            ov.Offset = 0x40000000;
            m_bHeld = LockFileEx(m_h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 2, 0, &ov) != 0;
            if (!m_bHeld) Sleep(10);
        }
    }
    ~DatabaseHeld() { Release(); }
    void Release()
    {
        if (m_bHeld) {
            OVERLAPPED ov = {};
            ov.Offset = 0x40000000;
            UnlockFileEx(m_h, 0, 2, 0, &ov);
            m_bHeld = false;
        }
        if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }
    bool Held() const { return m_bHeld; }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
    bool m_bHeld = false;
};

HWND FindOwn(const wchar_t* cls)
{
    return FindWindowW(cls, nullptr);
}

// ---- fixture -------------------------------------------------------------------------------

class ScanPipeline : public ::testing::Test {
public:
    void SetUp() override
    {
        m_dir = MakeTempFolder(L"scan");
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamSetLogLevel(CMN_LOGLEVEL_DETAILED);
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        CmnSeamSetNetworkAlive(1);
        CmnSeamSetDiskFreeSpace(5000.0);
        for (const wchar_t* c : { L"DlgQorNeloClass", L"DlgScanProgressMainClass", L"DlgScanConfirmClass" })
            m_app.RegistClass(c);
        m_app.m_nThreadID = GetCurrentThreadId();
        InitializeCriticalSection(&g_csRawFileQueue);
        g_pRawFileQueue = new CQorNeloQueue;
        g_pRawFileQueue->SetCriticalSection(&g_csRawFileQueue);
        m_app.m_bWifiConnect = TRUE;
        m_app.m_nConnectState = 3;
        wcscpy(m_app.m_DevInfo.szModel, L"Veltrano Ro740");
        ASSERT_TRUE(DeleteAllFileData());
        m_save = doctest::ScratchDir(L"scansave");
        m_thumbs = m_save + L"\\thumbs";
        m_pages = doctest::ScratchDir(L"scanpages");
        CreateDirectoryW(m_thumbs.c_str(), nullptr);
        VtCfgGetCfgMgr(&g_CfgMgr);
        g_CfgMgr.LoadConfig(&g_Cfg);
        wcscpy(g_Cfg.szSaveFolder, m_save.c_str());
        wcscpy(g_Cfg.szThumbFolder, m_thumbs.c_str());
        g_Cfg.nAutoConnect = 0;
        g_Cfg.nNetworkWarning = 0;
        g_Cfg.nScannerType = 1;
        g_Cfg.nFileFormat = 0;
        g_Cfg.nJpegTogether = 0;
        g_Cfg.nDirectName = 0;
        g_Cfg.sNamePattern = 2;
        g_Cfg.nViewMode = 1;
        g_Cfg.nWidth = g_Cfg.nHeight = 0;
        g_Cfg.nMaximized = 0;
        g_CfgMgr.SaveConfig(g_Cfg);
        g_CfgMgr.SaveMainWindowConfig(g_Cfg);
        g_scanCalls = 0;
        g_answers.clear();
        g_script = nullptr;
        InstallScan(&ScriptedScan);
    }

    void TearDown() override
    {
        CloseMainWindow();
        InstallScan(nullptr);
        g_script = nullptr;
        if (CQorNeloScanInfo* p = g_pRawFileQueue->GetScanInfo()) delete p;
        delete g_pRawFileQueue;
        g_pRawFileQueue = nullptr;
        DeleteCriticalSection(&g_csRawFileQueue);
        CmnSeamSetNetworkAlive(-1);
        CmnSeamSetDiskFreeSpace(-1);
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetLogFolder(nullptr);
        CmnSeamSetLogLevel(0);
        doctest::RemoveTree(m_save);
        doctest::RemoveTree(m_pages);
    }

    CDlgQorNelo* Open(bool bWaitForFiller = true)
    {
        m_pDlg = new CDlgQorNelo;
        m_app.m_pMainWnd = m_pDlg;
        m_app.m_pDlgMain = m_pDlg;
        EXPECT_TRUE(m_pDlg->Create(IDD_QORVTCONNECTAPPLICATION_DIALOG));
        // The start-up filler of an empty database.
        if (bWaitForFiller)
            PumpWhile([&] { return m_pDlg->m_pGetImageThread && !m_pDlg->m_pGetImageThread->m_bFinished.load(); });
        CmnSeamMsgBoxReset();
        return m_pDlg;
    }

    // Single JPEG documents of those names (without extension) in the save
    // folder, stored through the document file library; their records.
    std::vector<QORNeloFile_File_Properties_struct> MakeDocuments(const std::vector<std::wstring>& bases)
    {
        std::vector<QORNeloFile_File_Properties_struct> out;
        for (size_t i = 0; i < bases.size(); ++i) {
            const std::wstring name = Page(m_save, bases[i] + L".jpg", 60 + static_cast<int>(i), 80);
            CQorNeloRawFile raw;
            raw.m_strFolder = m_save.c_str();
            raw.m_strFileName = name.c_str();
            raw.m_nKind = 1;
            raw.m_nPageNo = 0;
            raw.m_dwSize = static_cast<DWORD>(doctest::SizeOf(m_save + L"\\" + name));
            QORNeloFile_File_Properties_struct props, end;
            CString base((m_save + L"\\" + bases[i]).c_str());
            EXPECT_EQ(0, CreateNeloFile(1, &raw, &props, 160, 160, base, CString(m_thumbs.c_str()), 0, 0));
            out.push_back(props);
            EXPECT_EQ(0, CreateNeloFile(1, nullptr, &end, 0, 0, base, CString(m_thumbs.c_str()), 1, 0));
        }
        return out;
    }

    // Closes and deletes the main window once its scan's tasks have ended.
    void CloseMainWindow()
    {
        if (m_pDlg && m_pDlg->m_hWnd) m_pDlg->DestroyWindow();
        m_app.JoinQueueThreads();
        delete m_pDlg;
        m_pDlg = nullptr;
        m_app.m_pMainWnd = nullptr;
        m_app.m_pDlgMain = nullptr;
    }

    bool Busy() const
    {
        return m_pDlg->m_bScanCommand || m_pDlg->m_bScanInProgress || m_pDlg->IsScanTaskRunning();
    }

    // The scan command as the menu gives it, served until the scan is over.
    bool Scan(DWORD ms = 30000)
    {
        m_pDlg->PostMessage(WM_COMMAND, ID_TOOL_SCAN, 0);
        PumpPending();
        return PumpWhile([&] { return Busy(); }, ms);
    }

    std::wstring Page(const std::wstring& folder, const std::wstring& name, int w, int h)
    {
        doctest::WriteBytes(folder + L"\\" + name, doctest::MakeJpeg(w, h));
        return name;
    }

    // The next scan: single JPEG pages of these names in the save folder,
    // page i 40 + i pixels wide, then the scan's end.
    void ScanSingleJpegs(const std::vector<std::wstring>& names)
    {
        g_script = [this, names](ScanCall& call) {
            for (size_t i = 0; i < names.size(); ++i) {
                Page(m_save, names[i], 40 + static_cast<int>(i), 60);
                Queue(call, m_save, names[i], 1, static_cast<int>(i));
            }
            End(call);
            return S_OK;
        };
    }

    CQorNeloApp m_app;
    CDlgQorNelo* m_pDlg = nullptr;
    std::wstring m_dir, m_save, m_thumbs, m_pages;
};

// ---- scan command ----------------------------------------------------------------------------

TEST_F(ScanPipeline, ScanCommandChecksRefuseBeforeAnythingIsSent)
{
    struct Case {
        const char* what;
        std::function<void(ScanPipeline*)> set;
        UINT box;        // 0: the scan runs
        std::wstring insert;
        const wchar_t* topic;
    };
    std::wstring missing = m_save + L"\\missing";
    std::vector<Case> cases = {
        { "network down", [](ScanPipeline*) { CmnSeamSetNetworkAlive(0); }, IDS_MSG_COMMUNICATION_FAILED, L"",
          L"nelo_win_msg_11_013" },
        { "not connected", [](ScanPipeline* t) { t->m_app.m_bWifiConnect = FALSE; }, IDS_MSG_COMMUNICATION_FAILED, L"",
          L"nelo_win_msg_11_013" },
        { "folder outside the code page",
          [](ScanPipeline* t) {
              std::wstring f = t->m_save + L"\\caf\u00e9\u0416\u4e2d";
              CreateDirectoryW(f.c_str(), nullptr);
              wcscpy(g_Cfg.szSaveFolder, f.c_str());
          },
          IDS_MSG_RENAME_BAD_CHAR, L"", nullptr },
        { "folder missing", [missing](ScanPipeline*) { wcscpy(g_Cfg.szSaveFolder, missing.c_str()); },
          IDS_MSG_SAVE_FOLDER_ACCESS, missing, L"nelo_win_msg_06_007" },
        { "100.0 MB free", [](ScanPipeline*) { CmnSeamSetDiskFreeSpace(100.0); }, IDS_MSG_RECEIVE_DISK_FULL, L"",
          L"nelo_win_msg_04_003" },
        { "100.1 MB free", [](ScanPipeline*) { CmnSeamSetDiskFreeSpace(100.1); }, 0, L"", nullptr },
    };
    Open();
    g_script = [](ScanCall& c) { End(c); return S_OK; };
    for (const Case& c : cases) {
        CmnSeamMsgBoxReset();
        g_scanCalls = 0;
        CmnSeamSetNetworkAlive(1);
        CmnSeamSetDiskFreeSpace(5000.0);
        m_app.m_bWifiConnect = TRUE;
        wcscpy(g_Cfg.szSaveFolder, m_save.c_str());
        c.set(this);
        ASSERT_TRUE(Scan()) << c.what;
        if (c.box == 0) {
            EXPECT_EQ(1, g_scanCalls.load()) << c.what;
            EXPECT_TRUE(BoxIds().empty()) << c.what;
            continue;
        }
        EXPECT_EQ(0, g_scanCalls.load()) << c.what;
        ASSERT_EQ(std::vector<UINT>{ c.box }, BoxIds()) << c.what;
        CMN_MSGBOX_RECORD r = LastBox();
        EXPECT_EQ(m_pDlg->m_hWnd, r.hOwner) << c.what;
        EXPECT_NE(0u, r.uType & MB_ICONWARNING) << c.what;
        if (!c.insert.empty()) EXPECT_NE(std::wstring::npos, std::wstring(r.szText).find(c.insert)) << c.what;
        if (c.topic) EXPECT_EQ(std::wstring(c.topic), std::wstring(r.szHelpTopic)) << c.what;
        EXPECT_EQ(c.topic != nullptr, r.bHelp != 0) << c.what;
        EXPECT_FALSE(m_pDlg->m_bScanCommand) << c.what;
    }
}

// Run in code page 932 and, as its own test, in 1252: there the Japanese
// date pattern has no form and is refused before the scan.
TEST_F(ScanPipeline, NamePatternsFollowTheAnsiCodePage)
{
    UINT acp = GetACP();
    ASSERT_TRUE(acp == 932 || acp == 1252) << acp;
    Open();
    g_script = [](ScanCall& c) { End(c); return S_OK; };
    for (short pattern : { 0, 1, 2 }) {
        CmnSeamMsgBoxReset();
        g_scanCalls = 0;
        g_Cfg.sNamePattern = pattern;
        ASSERT_TRUE(Scan());
        bool refused = acp == 1252 && pattern == 0;
        EXPECT_EQ(refused ? 0 : 1, g_scanCalls.load()) << acp << " pattern " << pattern;
        EXPECT_EQ(refused ? std::vector<UINT>{ IDS_MSG_RENAME_BAD_CHAR } : std::vector<UINT>{}, BoxIds())
            << acp << " pattern " << pattern;
    }
}

TEST_F(ScanPipeline, QuickSecondPressesStartNoSecondJob)
{
    Open();
    HANDLE hRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_script = [&](ScanCall& c) {
        Send(c, QNN_MSG_PROGRESS, 1);
        WaitForSingleObject(hRelease, 20000);
        End(c);
        return S_OK;
    };
    m_pDlg->PostMessage(WM_COMMAND, ID_TOOL_SCAN, 0);
    // Presses while the dialog runs and right after its 0x659.
    TimerDriver presses([&] {
        if (!FindOwn(L"DlgScanProgressMainClass")) return false;
        m_pDlg->SendMessage(WM_COMMAND, ID_TOOL_SCAN, 0);
        m_pDlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_SCAN, BN_CLICKED), 0);
        SetEvent(hRelease);
        return true;
    });
    PumpPending();
    ASSERT_TRUE(PumpWhile([&] { return !presses.Done() || Busy(); }));
    m_pDlg->SendMessage(WM_COMMAND, ID_TOOL_SCAN, 0);
    ASSERT_TRUE(PumpWhile([&] { return Busy(); }));
    EXPECT_EQ(2, g_scanCalls.load());
    CloseHandle(hRelease);
}

TEST_F(ScanPipeline, PressWhileThePagesAreStillHandledIsRefused)
{
    Open();
    g_script = [&](ScanCall& c) {
        Queue(c, m_pages, Page(m_pages, L"p1.jpg", 200, 280), 0, 0);
        doctest::Bytes bad = doctest::MakeJpeg(200, 280);
        bad.resize(60);   // cut before the frame header: the PDF writer refuses it
        doctest::WriteBytes(m_pages + L"\\p2.jpg", bad);
        Queue(c, m_pages, L"p2.jpg", 0, 1);
        End(c);
        return S_OK;
    };
    // Message 9170 comes while the received-file task waits for the main
    // window, its dialog closed: a press then must start nothing.
    struct Ctx { CDlgQorNelo* dlg; int presses; BOOL inProgress; } ctx = { m_pDlg, 0, FALSE };
    CmnSeamMsgBoxSetHook([](const CMN_MSGBOX_RECORD* r, void* p) {
        Ctx* c = static_cast<Ctx*>(p);
        if (r->nStringId != IDS_MSG_PAGES_NOT_SAVED || c->presses++) return;
        c->inProgress = c->dlg->m_bScanInProgress;
        c->dlg->SendMessage(WM_COMMAND, ID_TOOL_SCAN, 0);
    }, &ctx);
    ASSERT_TRUE(Scan());
    CmnSeamMsgBoxSetHook(nullptr, nullptr);
    EXPECT_EQ(1, ctx.presses);
    EXPECT_TRUE(ctx.inProgress);
    EXPECT_EQ(1, g_scanCalls.load());
    ASSERT_EQ(1u, Rows().size());
    EXPECT_EQ(1, Rows()[0].pages);
}

// ---- dialog first, early ends, answers without a dialog ---------------------------------------

TEST_F(ScanPipeline, QuestionBeforeAnyPageIsAnsweredThroughTheConfirmation)
{
    Open();
    g_script = [](ScanCall& c) {
        CQorNeloScanInfo* info = c.queue->GetScanInfo();
        info->m_nKind = 3;
        info->m_nMessageId = 101;
        info->m_strConfirmMessage = L"set the document";
        Send(c, QNN_MSG_QUESTION, 1);
        End(c);
        return S_OK;
    };
    std::wstring seenText;
    TimerDriver answer([&] {
        HWND h = FindOwn(L"DlgScanConfirmClass");
        if (!h) return false;
        wchar_t text[128] = {};
        GetDlgItemTextW(h, IDC_STATIC_CONFIRM_MESSAGE, text, 128);
        seenText = text;
        PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDC_BTN_STOP, BN_CLICKED), 0);
        return true;
    });
    ASSERT_TRUE(Scan());
    EXPECT_EQ(L"set the document", seenText);
    EXPECT_EQ(std::vector<LONG>{ 3 }, g_answers);   // Stop without a saved page
    EXPECT_EQ(3, m_app.m_nConnectState);
}

TEST_F(ScanPipeline, ScanCallFailingAtOnceClosesTheDialogAndTheStateIsReady)
{
    Open();
    InstallScan(nullptr);   // the call fails as without a device
    ASSERT_TRUE(Scan());
    EXPECT_EQ(nullptr, FindOwn(L"DlgScanProgressMainClass"));
    EXPECT_EQ(3, m_app.m_nConnectState);
    EXPECT_TRUE(g_pRawFileQueue->IsEnd());
    EXPECT_TRUE(g_pRawFileQueue->GetScanInfo()->m_bScanEnded);
    wchar_t path[MAX_PATH];
    CmnGetLogFilePath(path, MAX_PATH);
    EXPECT_NE(std::string::npos, ReadFile(path).find("Error:CDlgQorNelo::DoScanTask VtCtlGetBandedImgExN() = 0x8021100d"));
}

TEST_F(ScanPipeline, ProgressDialogGivenAnEndedScanCloses)
{
    CQorNeloScanInfo info;
    info.m_bScanEnded = TRUE;
    CDlgScanProgress dlg;
    dlg.m_pScanInfo = &info;
    EXPECT_EQ(IDOK, dlg.DoModal());
}

TEST_F(ScanPipeline, CallbackWithoutADialogStopsAndKeepsAQuestion)
{
    g_pRawFileQueue->SetScanInfo(new CQorNeloScanInfo);
    for (DWORD code : { 2u, 3u, 4u, 5u, 7u }) {
        SCAN_MESSAGE m = {};
        m.dwMessage = code;
        m.dwPage = 3;
        EXPECT_EQ(code == 5 ? 4 : 0, CDlgQorNelo::ScanMessageCallback(&m)) << code;
    }
    EXPECT_TRUE(g_pRawFileQueue->GetScanInfo()->m_bScanEnded);   // code 3 was seen
}

// ---- scan parameters ---------------------------------------------------------------------------

TEST_F(ScanPipeline, ScanSettingsRecordFollowsTheSettingsAndTheModel)
{
    struct Case { int type; DWORD continuous, simplex, multifeed; };
    const Case cases[] = { { 1, 1, 0, 1 }, { 2, 0, 1, 0 } };
    for (const Case& c : cases) {
        _NELOFW_CFG cfg = {};
        cfg.nScannerType = c.type;
        cfg.nContinuousScan = 1; cfg.nSimplex = 0; cfg.nMultiFeed = 1;
        cfg.nContinuousScanMobile = 0; cfg.nSimplexMobile = 1; cfg.nMultiFeedMobile = 0;
        cfg.sColorMode = 2; cfg.nImageQuality = 300; cfg.nPaperSize = 0x8001; cfg.nFileFormat = 1;
        cfg.nCompression = 4; cfg.nBWDensity = 7; cfg.nBlankPageRemoval = 1; cfg.nBleedThrough = 1;
        ScanSettingsRecord r;
        memset(&r, 0xAB, sizeof r);
        CDlgQorNelo::FillScanSettings(cfg, &r);
        const DWORD* f = reinterpret_cast<const DWORD*>(&r);
        std::vector<DWORD> expected(38, 0);
        expected[4] = c.continuous;
        expected[18] = 2;
        expected[19] = expected[20] = 300;
        expected[22] = 0x8001;
        expected[23] = 4;
        expected[24] = 1;
        expected[25] = 7;
        expected[27] = c.simplex;
        expected[28] = 1;
        expected[29] = c.multifeed;
        expected[36] = 1;
        EXPECT_EQ(expected, std::vector<DWORD>(f, f + 38)) << "type " << c.type;
    }
}

// ---- the received-file task ---------------------------------------------------------------------

TEST_F(ScanPipeline, ThreeSingleJpegPagesAreThreeItemsTheLastOnTop)
{
    g_Cfg.nFileFormat = 1;
    Open();
    g_script = [&](ScanCall& c) {
        for (int i = 0; i < 3; ++i) {
            std::wstring name = L"scan" + std::to_wstring(i + 1) + L".jpg";
            Page(m_save, name, 160 + 20 * i, 220);
            Queue(c, m_save, name, 1, i);
            Send(c, QNN_MSG_PROGRESS, i + 2);
        }
        End(c);
        return S_OK;
    };
    ASSERT_TRUE(Scan());
    std::vector<std::wstring> names = ListNames(m_pDlg->m_pListCtrl);
    ASSERT_EQ(3u, names.size());
    ASSERT_EQ(3u, Rows().size());
    // The third page's document is on top.
    int w = 0, h = 0;
    CQorNeloFilePropertiesArray top;
    GetFiles(&top, CString(names[0].c_str()), 0);
    ASSERT_EQ(1, top.GetSize());
    ASSERT_TRUE(doctest::JpegSize(static_cast<LPCWSTR>(top[0].strFilePath), &w, &h));
    EXPECT_EQ(200, w);
    EXPECT_TRUE(doctest::Exists(static_cast<LPCWSTR>(top[0].strThumbnailPath)));
    EXPECT_EQ(LVIS_SELECTED, m_pDlg->m_pListCtrl->GetItemState(0, LVIS_SELECTED));
    EXPECT_EQ(0, m_pDlg->m_arrayNewFiles.GetSize());
    EXPECT_EQ(3, m_app.m_nConnectState);
}

// A scan of many single JPEG pages, one document each: they go into the list
// in batches, on top in the order of completion (the last page's first) and
// above the documents already listed; the selection rule and the count texts
// apply once the last one is in. Between two batches the user does nothing,
// selects a document, sorts, searches, refreshes or closes the window: the
// list ends right (every document once) or the adding stops and the scan's
// end goes on.
TEST_F(ScanPipeline, ALargeSingleJpegScanGoesInOnTopBatchByBatch)
{
    const int kPages = 100, kEarlier = 2;
    enum Between { kNothing, kSelect, kSort, kSearch, kRefresh, kClose };
    struct { const char* name; Between between; } cases[] = {
        { "nothing", kNothing }, { "a selection", kSelect }, { "sort by name", kSort },
        { "search", kSearch }, { "refresh", kRefresh }, { "close", kClose },
    };
    g_Cfg.nFileFormat = 1;
    int run = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(DeleteAllFileData());
        Open();
        // Pages of width 40 + their index: a document's page tells which it was.
        auto pages = [&](int first, int count) {
            g_script = [=](ScanCall& call) {
                for (int i = first; i < first + count; ++i) {
                    std::wstring name = L"r" + std::to_wstring(run) + L"p" + std::to_wstring(i) + L".jpg";
                    Page(m_save, name, 40 + i, 60);
                    Queue(call, m_save, name, 1, i - first);
                }
                End(call);
                return S_OK;
            };
        };
        pages(kPages, kEarlier);
        ASSERT_TRUE(Scan());
        ASSERT_EQ(kEarlier, m_pDlg->m_pListCtrl->GetItemCount());
        m_pDlg->m_pListCtrl->SetItemState(-1, 0, LVIS_SELECTED);

        FillerHold hold(kEarlier + CDlgQorNelo::kFirstItems);
        pages(0, kPages);
        m_pDlg->PostMessage(WM_COMMAND, ID_TOOL_SCAN, 0);
        PumpPending();
        PumpWhile([&] { return !hold.Held() && Busy(); }, 120000);
        ASSERT_TRUE(hold.Held()) << "the scan ended with no batch of its documents held";
        CQorNeloListCtrl* list = m_pDlg->m_pListCtrl;
        EXPECT_LT(list->GetItemCount(), kEarlier + kPages);
        std::wstring selectedPath;
        switch (c.between) {
        case kNothing: break;
        case kSelect:
            list->SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            selectedPath = list->GetImage(3)->m_szPath;
            break;
        case kSort: m_pDlg->SendMessage(WM_COMMAND, ID_SORT_NAME, 0); break;
        case kSearch:
            ::SetFocus(m_pDlg->m_editSearch.m_hWnd);
            ::SetWindowTextW(m_pDlg->m_editSearch.m_hWnd, L"_1");
            break;
        case kRefresh: m_pDlg->SendMessage(WM_COMMAND, ID_VIEW_REFRESH, 0); break;
        case kClose: m_pDlg->DestroyWindow(); break;
        }
        hold.Release();
        if (!PumpWhile([&] { return Busy(); }, 60000)) {
            // The fixture's end would wait for the received-file task for ever.
            ADD_FAILURE() << "the scan did not end";
            fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        ++run;
        EXPECT_EQ(static_cast<size_t>(kEarlier + kPages), Rows().size());
        if (c.between == kClose) {
            EXPECT_EQ(3, m_app.m_nConnectState);
            CloseMainWindow();
            continue;
        }
        PumpWhile([&] { return m_pDlg->m_pUpdateByDbThread && !m_pDlg->m_pUpdateByDbThread->m_bFinished.load(); });
        const std::vector<std::wstring> names = ListNames(list);
        const int n = list->GetItemCount();
        switch (c.between) {
        case kNothing:
        case kSelect:
            // On top, the last page's document first, then the earlier scan's.
            ASSERT_EQ(kEarlier + kPages, n);
            for (int i = 0; i < n; ++i) {
                int w = 0, h = 0;
                EXPECT_TRUE(doctest::JpegSize(list->GetImage(i)->m_szPath, &w, &h));
                const int page = i < kPages ? kPages - 1 - i : kPages + kEarlier - 1 - (i - kPages);
                EXPECT_EQ(40 + page, w) << "item " << i;
            }
            break;
        case kSort:
            EXPECT_EQ(NamesInRecordOrder(0, m_pDlg->m_nSortOrder, nullptr), names);
            break;
        case kSearch:
            EXPECT_EQ(NamesInRecordOrder(g_Cfg.nSortKey, g_Cfg.nSortOrder, L"_1"), names);
            break;
        case kRefresh:
            EXPECT_EQ(NamesInRecordOrder(g_Cfg.nSortKey, g_Cfg.nSortOrder, nullptr), names);
            break;
        default: break;
        }
        if (c.between == kSearch || c.between == kRefresh) {
            EXPECT_EQ(std::to_wstring(n) + L"個の項目", Text(::GetDlgItem(m_pDlg->m_hWnd, IDC_STATIC_ITEM_COUNT)));
        } else {
            // The selection rule once the last is in: item 0 when nothing was
            // selected, else the user's selection as it is.
            EXPECT_EQ(1u, list->GetSelectedCount());
            const int sel = list->GetNextItem(-1, LVNI_SELECTED);
            if (c.between == kSelect) {
                EXPECT_EQ(selectedPath, std::wstring(list->GetImage(sel)->m_szPath));
                EXPECT_NE(0, sel);
            } else {
                EXPECT_EQ(0, sel);
                EXPECT_EQ(LVIS_FOCUSED, list->GetItemState(0, LVIS_FOCUSED));
            }
            EXPECT_EQ(std::to_wstring(kEarlier + kPages) + L"個の項目", Text(::GetDlgItem(m_pDlg->m_hWnd, IDC_STATIC_ITEM_COUNT)));
            EXPECT_EQ(std::wstring(L"1個の項目を選択"), Text(::GetDlgItem(m_pDlg->m_hWnd, IDC_STATIC_SELECT_COUNT)));
        }
        CloseMainWindow();
    }
}

// ---- a scan's end while the window waits for its workers ----------------------------------

// Holds the first list filler that reaches its hook until the window asks it
// to stop, which the window does just before it waits for it; then lets the
// held scan end (the event) and keeps the filler until the received-file task
// has ended, so that the scan's end is served inside the window's wait.
class HeldUntilStopped {
public:
    explicit HeldUntilStopped(HANDLE hScanMayEnd)
    {
        s_hScanMayEnd = hScanMayEnd;
        s_hHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        s_bFired = 0;
        s_bServed = 0;
        CDlgQorNelo::s_pfnFillerHook = &HeldUntilStopped::Hook;
    }
    ~HeldUntilStopped()
    {
        CDlgQorNelo::s_pfnFillerHook = nullptr;
        CloseHandle(s_hHeld);
        s_hHeld = nullptr;
    }
    HeldUntilStopped(const HeldUntilStopped&) = delete;
    HeldUntilStopped& operator=(const HeldUntilStopped&) = delete;
    HANDLE HeldEvent() const { return s_hHeld; }
    // The scan ended while the filler was held after its stop was asked.
    bool Served() const { return s_bServed.load() != 0; }

private:
    static void Hook(CDlgQorNelo* pDlg, INT_PTR)
    {
        if (s_bFired.exchange(1)) return;
        CWorker* pSelf = CWorkerList::Current();
        SetEvent(s_hHeld);
        // Bounded: a window that never asks fails on what the test checks.
        for (int i = 0; i < 6000 && pSelf && !pSelf->m_bStop.load(); ++i) Sleep(5);
        const bool bStopAsked = pSelf && pSelf->m_bStop.load();
        SetEvent(s_hScanMayEnd);
        for (int i = 0; i < 6000 && pDlg->m_bScanInProgress; ++i) Sleep(5);
        s_bServed = bStopAsked && !pDlg->m_bScanInProgress;
    }
    static inline HANDLE s_hScanMayEnd = nullptr;
    static inline HANDLE s_hHeld = nullptr;
    static inline std::atomic<int> s_bFired{ 0 };
    static inline std::atomic<int> s_bServed{ 0 };
};

void ExpectEachWorkerJoinedOnce(const WorkerLedger& ledger)
{
    for (const std::string& f : ledger.Faults()) ADD_FAILURE() << f;
    EXPECT_EQ(0, ledger.Running()) << "workers left running";
    EXPECT_EQ(ledger.Started(), ledger.Joined());
}

// A scan's end reaches the window while it waits for the start-up filler it
// asked to stop: as the window closes, and before a search, a refresh or a
// rebuilt file list fills the list again. The progress window has closed and
// the received-file task still waits for the scan's last step, which runs
// only once the window waits. Every worker is joined once and none is left;
// the scan's documents are all stored; the list shows each document once.
TEST_F(ScanPipeline, AScansEndServedWhileTheWindowJoinsItsFillers)
{
    enum Join { kClose, kSearch, kRefresh, kRebuild };
    struct { const char* name; Join join; } cases[] = {
        { "close", kClose }, { "search", kSearch }, { "refresh", kRefresh }, { "file list rebuilt", kRebuild },
    };
    // Beyond the first ten: the start-up filler and the scan's filler each have records to add.
    const int kEarlier = CDlgQorNelo::kFirstItems + 4, kPages = CDlgQorNelo::kFirstItems + 2;
    g_Cfg.nFileFormat = 1;
    int run = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(DeleteAllFileData());
        // Names without a "0": the scan's documents (named by the time) have one.
        std::vector<std::wstring> earlier;
        for (int i = 0; i < kEarlier; ++i) earlier.push_back(std::wstring(L"p") + static_cast<wchar_t>(L'a' + i));
        MakeDocuments(earlier);
        HANDLE hScanMayEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HeldUntilStopped hold(hScanMayEnd);
        WorkerLedger ledger;
        Open(false);
        ASSERT_TRUE(PumpUntil(hold.HeldEvent(), 30000));
        g_script = [=](ScanCall& call) {
            for (int i = 0; i < kPages; ++i) {
                std::wstring name = L"j" + std::to_wstring(run) + L"p" + std::to_wstring(i) + L".jpg";
                Page(m_save, name, 40 + i, 60);
                Queue(call, m_save, name, 1, i);
            }
            // The progress window closes; the scan's last step waits.
            Send(call, QNN_MSG_END, 0);
            WaitForSingleObject(hScanMayEnd, 60000);
            call.queue->SetIsEnd(TRUE);
            return S_OK;
        };
        const int nCalls = g_scanCalls;
        m_pDlg->PostMessage(WM_COMMAND, ID_TOOL_SCAN, 0);
        ASSERT_TRUE(PumpWhile([&] { return g_scanCalls == nCalls || m_pDlg->m_bScanCommand; }));
        ASSERT_TRUE(m_pDlg->m_bScanInProgress);
        switch (c.join) {
        case kClose: m_pDlg->DestroyWindow(); break;
        case kSearch:
            ::SetFocus(m_pDlg->m_editSearch.m_hWnd);
            ::SetWindowTextW(m_pDlg->m_editSearch.m_hWnd, L"0");
            break;
        case kRefresh: m_pDlg->SendMessage(WM_COMMAND, ID_VIEW_REFRESH, 0); break;
        case kRebuild: m_pDlg->SendMessage(WM_UPDATE_WINDOW_BY_DB, 0, 0); break;
        }
        if (!PumpWhile([&] { return Busy(); }, 60000)) {
            // The fixture's end would wait for the received-file task for ever.
            ADD_FAILURE() << "the scan did not end";
            fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        ++run;
        EXPECT_TRUE(hold.Served()) << "the scan's end was not served while the window waited";
        EXPECT_EQ(static_cast<size_t>(kEarlier + kPages), Rows().size());
        if (c.join != kClose) {
            PumpWhile([&] {
                for (CWorker* p : { m_pDlg->m_pGetImageThread, m_pDlg->m_pUpdateByDbThread, m_pDlg->m_pNewFilesThread })
                    if (p && !p->m_bFinished.load()) return true;
                return false;
            });
            const std::vector<std::wstring> names = ListNames(m_pDlg->m_pListCtrl);
            EXPECT_EQ(NamesInRecordOrder(g_Cfg.nSortKey, g_Cfg.nSortOrder, c.join == kSearch ? L"0" : nullptr), names);
            EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()).size(), names.size()) << "a document listed twice";
        }
        CloseMainWindow();
        ExpectEachWorkerJoinedOnce(ledger);
        CloseHandle(hScanMayEnd);
    }
}

struct EndSender {
    HWND hMain = nullptr;
    HANDLE hDone = nullptr;   // set once the window has handled the end (may be null)
};

DWORD WINAPI SendScanEnd(LPVOID p)
{
    EndSender* s = static_cast<EndSender*>(p);
    ::SendMessageW(s->hMain, WM_HANDLE_NEW_FILE_END, 0, 0);
    if (s->hDone) SetEvent(s->hDone);
    return 0;
}

// Stand-ins for the received-file task send scan ends: the second comes
// while the first scan's filler still adds its documents, and a third while
// the window waits for that filler (the window's join). Each scan's documents
// go in once, on top in the order of completion, and every filler is joined
// once.
TEST_F(ScanPipeline, ScanEndsServedWhileTheWindowWaitsForThePreviousScansFiller)
{
    WorkerLedger ledger;
    Open();
    auto names = [](const wchar_t* prefix, int n) {
        std::vector<std::wstring> v;
        for (int i = 1; i <= n; ++i) v.push_back(prefix + std::to_wstring(100 + i));
        return v;
    };
    const int k = CDlgQorNelo::kFirstItems;
    const auto a = MakeDocuments(names(L"sa", k + 4)), b = MakeDocuments(names(L"sb", k + 2)),
               c = MakeDocuments(names(L"sc", k + 2));
    // The first scan's filler is held at its first record, after the window's first ten.
    FillerHold hold(k - 1);
    for (const auto& r : a) m_pDlg->m_arrayNewFiles.Add(r);
    m_pDlg->SendMessage(WM_HANDLE_NEW_FILE_END, 0, 0);
    ASSERT_TRUE(PumpUntil(hold.HeldEvent(), 30000));
    // The third end comes as the window begins to wait; the first filler goes on once it was handled.
    EndSender third = { m_pDlg->m_hWnd, hold.GoEvent() };
    HANDLE hThird = nullptr;
    ledger.onWait = [&](const CWorker*) {
        if (hThird) return;
        for (const auto& r : c) m_pDlg->m_arrayNewFiles.Add(r);
        hThird = CreateThread(nullptr, 0, &SendScanEnd, &third, 0, nullptr);
    };
    for (const auto& r : b) m_pDlg->m_arrayNewFiles.Add(r);
    EndSender second = { m_pDlg->m_hWnd, nullptr };
    HANDLE hSecond = CreateThread(nullptr, 0, &SendScanEnd, &second, 0, nullptr);
    ASSERT_TRUE(hSecond);
    EXPECT_TRUE(PumpUntil(hSecond, 60000));
    ASSERT_TRUE(hThird) << "the window did not wait for the first scan's filler";
    EXPECT_TRUE(PumpUntil(hThird, 60000));
    PumpWhile([&] { return m_pDlg->m_pNewFilesThread && !m_pDlg->m_pNewFilesThread->m_bFinished.load(); });
    std::vector<std::wstring> expected;
    for (const auto* scan : { &a, &b, &c })
        for (const auto& r : *scan) expected.insert(expected.begin(), static_cast<LPCWSTR>(r.strFileName));
    EXPECT_EQ(expected, ListNames(m_pDlg->m_pListCtrl));
    EXPECT_EQ(0, m_pDlg->m_arrayNewFiles.GetSize());
    CloseMainWindow();
    ExpectEachWorkerJoinedOnce(ledger);
    CloseHandle(hSecond);
    CloseHandle(hThird);
}

// A thumbnail folder removed while the program runs is made again by the
// next scan's first thumbnail: every row names a thumbnail that exists.
TEST_F(ScanPipeline, ThumbnailFolderRemovedIsMadeAgainByTheNextScan)
{
    Open();
    for (int format : {1, 0}) {
        SCOPED_TRACE(format ? "jpeg files" : "pdf");
        doctest::RemoveTree(m_thumbs);
        g_Cfg.nFileFormat = format;
        g_script = [&](ScanCall& c) {
            for (int i = 0; i < 2; ++i) {
                std::wstring name = L"f" + std::to_wstring(format) + L"p" + std::to_wstring(i + 1) + L".jpg";
                const std::wstring& folder = format ? m_save : m_pages;
                Page(folder, name, 200, 280);
                Queue(c, folder, name, format ? 1 : 0, i);
                Send(c, QNN_MSG_PROGRESS, i + 2);
            }
            End(c);
            return S_OK;
        };
        ASSERT_TRUE(Scan());
        std::vector<Row> rows = Rows();
        ASSERT_EQ(format ? 2u : 3u, rows.size());
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            EXPECT_EQ(m_thumbs + L"\\", r.thumb.substr(0, m_thumbs.size() + 1));
            if (!format && r.name.compare(0, 2, L"f1") == 0) continue;   // the first scan's, removed with the folder
            EXPECT_TRUE(doctest::Exists(r.thumb));
        }
    }
    EXPECT_EQ(3, m_pDlg->m_pListCtrl->GetItemCount());
}

TEST_F(ScanPipeline, PdfScanIsOneItemAfterTheFinishingCallAndATruncatedPageIsReported)
{
    Open();
    // An item already there stays selected; the new one goes on top.
    g_script = [&](ScanCall& c) {
        Queue(c, m_pages, Page(m_pages, L"p1.jpg", 200, 280), 0, 0);
        Send(c, QNN_MSG_PROGRESS, 2);
        doctest::Bytes bad = doctest::MakeJpeg(200, 280);
        bad.resize(60);   // cut before the frame header: the PDF writer refuses it
        doctest::WriteBytes(m_pages + L"\\p2.jpg", bad);
        Queue(c, m_pages, L"p2.jpg", 0, 1);
        Send(c, QNN_MSG_PROGRESS, 3);
        Queue(c, m_pages, Page(m_pages, L"p3.jpg", 200, 280), 0, 2);
        Send(c, QNN_MSG_PROGRESS, 4);
        End(c);
        return S_OK;
    };
    ASSERT_TRUE(Scan());
    std::vector<Row> rows = Rows();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(QORFILE_TYPE_PDF, rows[0].type);
    EXPECT_EQ(2, rows[0].pages);
    EXPECT_TRUE(doctest::Exists(rows[0].thumb));
    EXPECT_EQ(std::vector<std::wstring>{ rows[0].name }, ListNames(m_pDlg->m_pListCtrl));
    ASSERT_EQ(std::vector<UINT>{ IDS_MSG_PAGES_NOT_SAVED }, BoxIds());
    CMN_MSGBOX_RECORD r = LastBox();
    EXPECT_NE(std::wstring::npos, std::wstring(r.szText).find(L"（1ページ）"));
    EXPECT_EQ(m_pDlg->m_hWnd, r.hOwner);
    EXPECT_NE(0u, r.uType & MB_ICONWARNING);
    EXPECT_FALSE(r.bHelp);
}

// The page images of a PDF scan lie in the scan's folder under the temporary
// folder until the PDF is finished. When the PDF can't take them all (its
// save folder fills: a volume of 1 MiB of its own; or a page is refused)
// the images stay there, and the message of the pages not saved names that
// folder on a line of its own, so that a user who frees space can keep them
// without scanning again. When none of them is left there, the message is
// the one it was.
TEST_F(ScanPipeline, PagesNotSavedNameTheFolderThatStillHoldsTheirImages)
{
    wchar_t szVolume[MAX_PATH] = {};
    GetEnvironmentVariableW(L"QOR_SMALL_VOLUME", szVolume, MAX_PATH);
    std::wstring volume = szVolume;
    std::replace(volume.begin(), volume.end(), L'/', L'\\');
    ULARGE_INTEGER total = {};
    const bool bSmall = !volume.empty() && GetDiskFreeSpaceExW(volume.c_str(), nullptr, &total, nullptr) &&
                        total.QuadPart <= (8ull << 20);
    // The scan's folder as the scan service names it.
    wchar_t szTemp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, szTemp);
    SYSTEMTIME st = {};
    GetLocalTime(&st);
    wchar_t szName[32];
    swprintf(szName, 32, L"NELO%04d%02d%02d%02d%02d%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
    const std::wstring pages = std::wstring(szTemp) + szName;
    CString strFormat;
    strFormat.LoadString(IDS_MSG_PAGES_NOT_SAVED);
    const std::wstring format = static_cast<LPCWSTR>(strFormat);
    auto notSaved = [&](int n) {
        std::wstring text = format;
        text.replace(text.find(L"%s"), 2, std::to_wstring(n));
        return text;
    };

    struct Case {
        const char* what;
        bool fills;        // the save folder on the small volume
        bool imagesGone;   // the images removed before the scan's end
        int pages, notSaved;
    };
    const Case cases[] = {
        { "the save folder fills", true, false, 8, 8 },
        { "a page refused", false, false, 3, 1 },
        { "a page refused, its images gone", false, true, 3, 1 },
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fills && !bSmall) {
            printf("[ note ] no small volume here (QOR_SMALL_VOLUME): \"%s\" is left out\n", c.what);
            continue;
        }
        CmnSeamMsgBoxReset();
        doctest::RemoveTree(pages);
        ASSERT_TRUE(CreateDirectoryW(pages.c_str(), nullptr));
        const std::wstring save = c.fills ? volume + L"\\save" : m_save;
        if (c.fills) {
            doctest::RemoveTree(save);
            CreateDirectoryW(save.c_str(), nullptr);
        }
        wcscpy(g_Cfg.szSaveFolder, save.c_str());
        std::vector<doctest::Bytes> images;
        for (int i = 0; i < c.pages; ++i) {
            doctest::Bytes page = doctest::MakeJpeg(200, 280);
            if (c.fills) {
                // Comments after the JFIF segment: about 200 KB a page.
                const size_t at = 4 + ((page[4] << 8) | page[5]);
                for (int k = 0; k < 3; ++k) {
                    doctest::Bytes com = { 0xFF, 0xFE, 0xFF, 0xFF };
                    com.resize(2 + 0xFFFF, static_cast<unsigned char>('a' + k));
                    page.insert(page.begin() + at, com.begin(), com.end());
                }
            } else if (i == 1) {
                page.resize(60);   // cut before the frame header: the PDF writer refuses it
            }
            images.push_back(page);
        }
        g_script = [&](ScanCall& sc) {
            const char* kPageDone = "End  :QorNeloFile::CreateNeloFile";
            const int before = TimesLogged(kPageDone);
            for (int i = 0; i < c.pages; ++i) {
                const std::wstring name = std::wstring(szName) + L"_" + std::to_wstring(i + 1) + L".jpg";
                doctest::WriteBytes(pages + L"\\" + name, images[i]);
                Queue(sc, pages, name, 0, i);
                Send(sc, QNN_MSG_PROGRESS, i + 2);
            }
            if (c.imagesGone) {
                WaitLogged(kPageDone, before + c.pages);
                doctest::RemoveTree(pages);
            }
            End(sc);
            return S_OK;
        };
        ASSERT_TRUE(Scan(120000));
        ASSERT_EQ(std::vector<UINT>{ IDS_MSG_PAGES_NOT_SAVED }, BoxIds());
        const std::wstring text = LastBox().szText;
        if (c.imagesGone) {
            EXPECT_EQ(notSaved(c.notSaved), text);
            continue;
        }
        EXPECT_EQ(notSaved(c.notSaved) + L"\n", text.substr(0, notSaved(c.notSaved).size() + 1));
        ASSERT_GT(text.size(), pages.size());
        EXPECT_EQ(L"\n" + pages, text.substr(text.size() - pages.size() - 1)) << "the folder on a line of its own";
        // Every page image is there as it was received.
        EXPECT_EQ(c.pages, doctest::CountFiles(pages));
        for (int i = 0; i < c.pages; ++i) {
            const std::wstring name = std::wstring(szName) + L"_" + std::to_wstring(i + 1) + L".jpg";
            EXPECT_TRUE(images[i] == doctest::ReadBytes(pages + L"\\" + name)) << i;
        }
        if (c.fills) {
            // Nothing half-written stays in the save folder, and no row names it.
            EXPECT_EQ(0, doctest::CountFiles(save));
            for (const Row& r : Rows()) EXPECT_NE(save, r.path.substr(0, save.size())) << r.name;
            doctest::RemoveTree(save);
        }
    }
    doctest::RemoveTree(pages);
    wcscpy(g_Cfg.szSaveFolder, m_save.c_str());
}

TEST_F(ScanPipeline, DiscardedScanLeavesNoFileRowOrItemAndTheStateIsReady)
{
    Open();
    g_script = [&](ScanCall& c) {
        Queue(c, m_pages, Page(m_pages, L"p1.jpg", 200, 280), 0, 0);
        Send(c, QNN_MSG_PROGRESS, 2);
        Queue(c, m_pages, Page(m_pages, L"p2.jpg", 200, 280), 0, 1);
        c.queue->SetStatus(4);
        End(c);
        return S_OK;
    };
    ASSERT_TRUE(Scan());
    EXPECT_EQ(0u, Rows().size());
    EXPECT_EQ(0, m_pDlg->m_pListCtrl->GetItemCount());
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW((m_save + L"\\*.pdf").c_str(), &fd);
    EXPECT_EQ(INVALID_HANDLE_VALUE, hFind);
    if (hFind != INVALID_HANDLE_VALUE) FindClose(hFind);
    EXPECT_EQ(3, m_app.m_nConnectState);
    EXPECT_TRUE(BoxIds().empty());
}

// A settings change while a scan's pages are handled (the settings window
// opens once the progress dialog has closed) does not move that scan's
// document: it is named and placed by the settings at the scan's start.
TEST_F(ScanPipeline, DocumentFollowsTheSettingsOfItsScansStart)
{
    Open();
    std::wstring other = doctest::ScratchDir(L"scanother");
    g_script = [&](ScanCall& c) {
        wcscpy(g_Cfg.szSaveFolder, other.c_str());
        g_Cfg.sNamePattern = 1;
        Queue(c, m_pages, Page(m_pages, L"p1.jpg", 200, 280), 0, 0);
        Queue(c, m_pages, Page(m_pages, L"p2.jpg", 200, 280), 0, 1);
        End(c);
        return S_OK;
    };
    ASSERT_TRUE(Scan());
    std::vector<Row> rows = Rows();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(2, rows[0].pages);
    // The pattern of the start: fourteen digits, no dashes.
    EXPECT_EQ(m_save + L"\\20", rows[0].path.substr(0, m_save.size() + 3));
    EXPECT_EQ(std::wstring::npos, rows[0].name.find(L'-')) << Utf8(rows[0].name);
    EXPECT_EQ(18u, rows[0].name.size()) << Utf8(rows[0].name);
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW((other + L"\\*").c_str(), &fd);
    int entries = 0;
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L"..")) ++entries;
        } while (FindNextFileW(hFind, &fd));
        FindClose(hFind);
    }
    EXPECT_EQ(0, entries);
    doctest::RemoveTree(other);
}

// A scan of single JPEG files discarded by its answer leaves none of its
// documents for the next scan to show. The clock stands still, so the next
// scan's thumbnail takes the name of the discarded scan's first one.
TEST_F(ScanPipeline, DiscardedSingleJpegScanLeavesNothingForTheNextScan)
{
    struct StillClock {
        StillClock()
        {
            SYSTEMTIME st = { 2026, 12, 3, 16, 9, 0, 0, 0 };
            CmnSeamUseFakeClock(1000000, &st);
        }
        ~StillClock() { CmnSeamSetClock(nullptr); }
    } still;
    g_Cfg.nFileFormat = 1;
    Open();
    int scan = 0;
    g_script = [&](ScanCall& c) {
        ++scan;
        int pages = scan == 1 ? 2 : 1;
        for (int i = 0; i < pages; ++i) {
            std::wstring name = L"s" + std::to_wstring(scan) + L"_" + std::to_wstring(i + 1) + L".jpg";
            Page(m_save, name, 160, 220);
            Queue(c, m_save, name, 1, i);
            Send(c, QNN_MSG_PROGRESS, i + 2);
        }
        if (scan == 1) c.queue->SetStatus(4);
        End(c);
        return S_OK;
    };
    ASSERT_TRUE(Scan());
    EXPECT_EQ(0, m_pDlg->m_pListCtrl->GetItemCount());
    EXPECT_TRUE(Rows().empty());
    ASSERT_TRUE(Scan());
    EXPECT_EQ(std::vector<std::wstring>{ L"s2_1.jpg" }, ListNames(m_pDlg->m_pListCtrl));
    std::vector<Row> rows = Rows();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(L"s2_1.jpg", rows[0].name);
    EXPECT_EQ(0, m_pDlg->m_arrayNewFiles.GetSize());
}

// Each scan starts two workers; the handles of those that ended are not kept.
TEST_F(ScanPipeline, EndedScanWorkersLeaveNoHandlesBehind)
{
    Open();
    g_script = [](ScanCall& c) {
        End(c);
        return S_OK;
    };
    const int kWarmUp = 3, kScans = 30;
    ULONG before = 0, after = 0;
    for (int i = 0; i < kScans; ++i) {
        ASSERT_TRUE(Scan());
        if (i + 1 == kWarmUp) before = OwnHandleCount();
    }
    after = OwnHandleCount();
    ASSERT_NE(0u, before);
    // Two handles a scan kept would add 54.
    EXPECT_LT(after, before + 10) << before << " -> " << after;
}

TEST_F(ScanPipeline, ConsumerWaitsForPagesWithoutSpinning)
{
    Open();
    HANDLE hRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hWaiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_script = [&](ScanCall& c) {
        Send(c, QNN_MSG_PROGRESS, 1);
        SetEvent(hWaiting);
        WaitForSingleObject(hRelease, 20000);
        Queue(c, m_pages, Page(m_pages, L"p1.jpg", 200, 280), 0, 0);
        End(c);
        return S_OK;
    };
    // The consumer (the thread its log lines name) while the scanner is slow
    // to send the first page.
    HANDLE hConsumer = nullptr;
    ULONGLONG before = 0, after = 0;
    DWORD t0 = 0;
    TimerDriver measure([&] {
        if (WaitForSingleObject(hWaiting, 0) != WAIT_OBJECT_0) return false;
        if (!t0) {
            DWORD tid = LoggingThread("Start:CDlgQorNelo::DoHandleRawFileTask");
            if (!tid) return false;
            hConsumer = OpenThread(THREAD_QUERY_INFORMATION, FALSE, tid);
            t0 = GetTickCount();
            before = ThreadCpu(hConsumer);
            return false;
        }
        if (GetTickCount() - t0 < 1500) return false;
        after = ThreadCpu(hConsumer);
        SetEvent(hRelease);
        return true;
    });
    ASSERT_TRUE(Scan());
    ASSERT_TRUE(measure.Done());
    ASSERT_NE(nullptr, hConsumer);
    ASSERT_NE(~0ull, before);
    // A waiting thread uses next to nothing; a spinning one about the whole 1.5 s (100 ns units).
    EXPECT_LT(after - before, 2000000ull);
    EXPECT_EQ(1u, Rows().size());
    CloseHandle(hConsumer);
    CloseHandle(hRelease);
    CloseHandle(hWaiting);
}

TEST_F(ScanPipeline, DatabaseErrorShowsTheDatabasePathAndKeepsThePdf)
{
    Open();
    CString strDb;
    CheckDataBaseAccess(strDb);
    std::unique_ptr<DatabaseHeld> held;
    bool wasHeld = false;
    g_script = [&](ScanCall& c) {
        const char* kPageDone = "End  :QorNeloFile::CreateNeloFile";
        const char* kFailed = "CreateNeloFile() = SAVE_DB_ERR";
        int pagesBefore = TimesLogged(kPageDone), failedBefore = TimesLogged(kFailed);
        Queue(c, m_pages, Page(m_pages, L"p1.jpg", 200, 280), 0, 0);
        Queue(c, m_pages, Page(m_pages, L"p2.jpg", 200, 280), 0, 1);
        // Both pages are in the PDF; the database is held by another program
        // when the document is registered, and let go once that failed.
        WaitLogged(kPageDone, pagesBefore + 2);
        held.reset(new DatabaseHeld(static_cast<LPCWSTR>(strDb)));
        wasHeld = held->Held();
        End(c);
        if (wasHeld) WaitLogged(kFailed, failedBefore + 1);
        held->Release();
        return S_OK;
    };
    // Each statement on the held database waits for it five seconds.
    ASSERT_TRUE(Scan(120000));
    ASSERT_TRUE(wasHeld) << "the database's lock bytes stayed taken";
    ASSERT_EQ(std::vector<UINT>{ IDS_MSG_DB_ACCESS }, BoxIds());
    CMN_MSGBOX_RECORD r = LastBox();
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(strDb)), std::wstring(r.szInsert));
    EXPECT_EQ(m_pDlg->m_hWnd, r.hOwner);
    EXPECT_NE(0u, r.uType & MB_ICONERROR);
    EXPECT_EQ(L"nelo_win_msg_04_006", std::wstring(r.szHelpTopic));
    EXPECT_TRUE(r.bHelp);
    // The document itself is whole in the save folder.
    EXPECT_TRUE(Rows().empty());
    WIN32_FIND_DATAW fd;
    HANDLE hFind = FindFirstFileW((m_save + L"\\*.pdf").c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFind);
    FindClose(hFind);
    std::string pdf = ReadFile(m_save + L"\\" + fd.cFileName);
    EXPECT_EQ(0u, pdf.find("%PDF-"));
    EXPECT_NE(std::string::npos, pdf.rfind("%%EOF"));
    EXPECT_EQ(3, m_app.m_nConnectState);
    EXPECT_FALSE(m_pDlg->m_bScanInProgress);
}

// The tests have every right on the disk: a save folder that takes no file
// is a path that is a file, or a folder where the write check's probe file
// cannot be made (a folder of that name is in its place).
TEST_F(ScanPipeline, SaveFolderThatTakesNoFileIsRefusedAndTheDocumentsStay)
{
    Open();
    g_script = [&](ScanCall& c) {
        Queue(c, m_pages, Page(m_pages, L"p1.jpg", 200, 280), 0, 0);
        End(c);
        return S_OK;
    };
    ASSERT_TRUE(Scan());
    std::vector<Row> first = Rows();
    ASSERT_EQ(1u, first.size());
    std::wstring file = m_save + L"\\plain.txt";
    doctest::WriteBytes(file, doctest::Bytes(10, 'x'));
    wchar_t probe[64];
    swprintf(probe, 64, L"\\~qnrw%08lx%08lx.tmp", GetCurrentProcessId(), GetCurrentThreadId());
    struct Case { const char* what; std::wstring folder, blocker; };
    const Case cases[] = {
        { "a file", file, L"" },
        { "no file can be made", m_save, m_save + probe },
    };
    for (const Case& c : cases) {
        CmnSeamMsgBoxReset();
        g_scanCalls = 0;
        wcscpy(g_Cfg.szSaveFolder, c.folder.c_str());
        if (!c.blocker.empty()) ASSERT_TRUE(CreateDirectoryW(c.blocker.c_str(), nullptr)) << c.what;
        ASSERT_TRUE(Scan()) << c.what;
        if (!c.blocker.empty()) RemoveDirectoryW(c.blocker.c_str());
        EXPECT_EQ(0, g_scanCalls.load()) << c.what;
        ASSERT_EQ(std::vector<UINT>{ IDS_MSG_SAVE_FOLDER_ACCESS }, BoxIds()) << c.what;
        CMN_MSGBOX_RECORD r = LastBox();
        EXPECT_EQ(c.folder, std::wstring(r.szInsert)) << c.what;
        EXPECT_EQ(L"nelo_win_msg_06_007", std::wstring(r.szHelpTopic)) << c.what;
        EXPECT_EQ(m_pDlg->m_hWnd, r.hOwner) << c.what;
        // The earlier document, its file and its item are all still there.
        std::vector<Row> rows = Rows();
        ASSERT_EQ(1u, rows.size()) << c.what;
        EXPECT_EQ(first[0].path, rows[0].path) << c.what;
        EXPECT_TRUE(doctest::Exists(rows[0].path)) << c.what;
        EXPECT_EQ(std::vector<std::wstring>{ first[0].name }, ListNames(m_pDlg->m_pListCtrl)) << c.what;
        EXPECT_EQ(3, m_app.m_nConnectState) << c.what;
        EXPECT_FALSE(m_pDlg->m_bScanCommand) << c.what;
    }
}

TEST_F(ScanPipeline, WithoutTheWaitPictureTheProgressDialogStillShowsTheText)
{
    NoPictureScope noPicture;
    Open();
    int frames = -1;
    std::wstring shown;
    g_script = [&](ScanCall& c) {
        Send(c, QNN_MSG_PROGRESS, 2);
        HWND h = FindOwn(L"DlgScanProgressMainClass");
        if (m_pDlg->m_pDlgScanProgress) frames = m_pDlg->m_pDlgScanProgress->m_wait.m_nFrameCount;
        wchar_t text[128] = {};
        GetDlgItemTextW(h, IDC_STATIC_SCAN_STATUS, text, 128);
        shown = text;
        Queue(c, m_pages, Page(m_pages, L"p1.jpg", 200, 280), 0, 0);
        End(c);
        return S_OK;
    };
    ASSERT_TRUE(Scan());
    EXPECT_EQ(0, frames);
    EXPECT_EQ(L"ファイルを受信中... 2ページ目", shown);
    EXPECT_EQ(nullptr, FindOwn(L"DlgScanProgressMainClass"));
    EXPECT_EQ(1u, Rows().size());
}

TEST_F(ScanPipeline, StrayProgressMessageShowsTheScansOwnText)
{
    Open();
    std::wstring shown;
    g_script = [&](ScanCall& c) {
        Send(c, QNN_MSG_PROGRESS, 5);
        HWND h = FindOwn(L"DlgScanProgressMainClass");
        // A message whose wParam is no text of this process.
        SendMessageW(h, WM_MSG_SCAN_PROGRESS, 0x12345678, -1);
        wchar_t text[128] = {};
        GetDlgItemTextW(h, IDC_STATIC_SCAN_STATUS, text, 128);
        shown = text;
        End(c);
        return S_OK;
    };
    ASSERT_TRUE(Scan());
    EXPECT_EQ(L"ファイルを受信中... 5ページ目", shown);
}

TEST_F(ScanPipeline, CloseAtTheEndOfTheScanStillRegistersTheDocument)
{
    Open();
    g_script = [&](ScanCall& c) {
        for (int i = 0; i < 3; ++i) {
            std::wstring name = L"p" + std::to_wstring(i) + L".jpg";
            Queue(c, m_pages, Page(m_pages, name, 400, 560), 0, i);
        }
        c.queue->SetIsEnd(TRUE);
        // The window is closed as the scan ends.
        PostMessageW(FindOwn(L"DlgQorNeloClass"), WM_CLOSE, 0, 0);
        Send(c, QNN_MSG_END, 0);
        return S_OK;
    };
    m_pDlg->PostMessage(WM_COMMAND, ID_TOOL_SCAN, 0);
    PumpWhile([&] { return m_pDlg->m_hWnd && IsWindowVisible(m_pDlg->m_hWnd) && g_scanCalls == 0; });
    PumpWhile([&] { return m_pDlg->m_bScanCommand; });
    if (m_pDlg->m_hWnd) m_pDlg->DestroyWindow();
    m_app.JoinQueueThreads();
    std::vector<Row> rows = Rows();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(3, rows[0].pages);
    EXPECT_TRUE(doctest::Exists(rows[0].path));
}

// ---- the list and the rows while a scan's pages are still being stored --------------------------

namespace {

// Holds the received-file task before it stores one page of its scan, until
// the test lets it go (bounded: a test that never does fails on what it
// checks, not by a hang).
class StoreHold {
public:
    explicit StoreHold(int nPage)
    {
        s_nPage = nPage;
        s_hHeld = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        s_hGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        CDlgQorNelo::s_pfnStorePageHook = &StoreHold::Hook;
    }
    ~StoreHold()
    {
        Release();
        CDlgQorNelo::s_pfnStorePageHook = nullptr;
        CloseHandle(s_hHeld);
        CloseHandle(s_hGo);
        s_hHeld = s_hGo = nullptr;
    }
    StoreHold(const StoreHold&) = delete;
    StoreHold& operator=(const StoreHold&) = delete;

    bool Held() const { return WaitForSingleObject(s_hHeld, 0) == WAIT_OBJECT_0; }
    static void Release() { SetEvent(s_hGo); }

private:
    static void Hook(CDlgQorNelo*, int nPage)
    {
        if (nPage != s_nPage.load()) return;
        SetEvent(s_hHeld);
        WaitForSingleObject(s_hGo, 60000);
    }
    static inline std::atomic<int> s_nPage{ -1 };
    static inline HANDLE s_hHeld = nullptr;
    static inline HANDLE s_hGo = nullptr;
};

// Names that come more than once.
std::vector<std::wstring> Twice(std::vector<std::wstring> names)
{
    std::sort(names.begin(), names.end());
    std::vector<std::wstring> out;
    for (size_t i = 1; i < names.size(); ++i)
        if (names[i] == names[i - 1] && (out.empty() || out.back() != names[i])) out.push_back(names[i]);
    return out;
}

// Document rows of the name, marked or not.
int RowsNamed(const std::wstring& name)
{
    CQorNeloFileInfoArray* p = SelectFileDataByFileNameW(name.c_str(), 0, 0);
    int n = p ? static_cast<int>(p->GetSize()) : -1;
    delete p;
    return n;
}

}  // namespace

// The pages of a scan of single JPEG files lie in the save folder as they
// come, while the received-file task still records them. A file-list
// refresh started then (environment page, Yes) finds them there: each of
// them is one row and one list item in the end, and no database error is
// reported. The task is held at one of its pages while the refresh starts;
// it goes on once the refresh waits for it, or once the refresh has opened
// its batch (a refresh that does not wait).
TEST_F(ScanPipeline, ARefreshWhileAScansPagesAreStoredRecordsAndListsEachDocumentOnce)
{
    const int kPages = 15, kHeldAt = 4;
    for (const wchar_t* c : { L"DlgSystemSetTabClass", L"DlgInitProgressClass" }) m_app.RegistClass(c);
    g_Cfg.nFileFormat = 1;
    // The thumbnails outside the save folder, where the refresh would take them for a document.
    const std::wstring thumbs = doctest::ScratchDir(L"scanthumbs");
    wcscpy(g_Cfg.szThumbFolder, thumbs.c_str());
    g_CfgMgr.SaveConfig(g_Cfg);
    doctest::RemoveTree(m_thumbs);
    Open();
    std::vector<std::wstring> names;
    for (int i = 0; i < kPages; ++i) names.push_back(L"stored" + std::to_wstring(i) + L".jpg");
    ScanSingleJpegs(names);
    StoreHold hold(kHeldAt);
    m_pDlg->PostMessage(WM_COMMAND, ID_TOOL_SCAN, 0);
    PumpPending();
    ASSERT_TRUE(PumpWhile([&] { return !hold.Held(); }));
    // The scan's progress window has closed; its pages are still being stored.
    ASSERT_TRUE(PumpWhile([&] { return m_pDlg->m_bScanCommand; }));
    EXPECT_TRUE(m_pDlg->m_bScanInProgress);

    CDlgSetEvn::s_pfnStoreWaitHook = [] { StoreHold::Release(); };
    CmnSeamSetLockPointHook(
        [](const char* pszPoint, void*) {
            if (strcmp(pszPoint, "db.batch") == 0) StoreHold::Release();
        },
        nullptr);
    std::unique_ptr<CDlgSetEvnTab> settings(new CDlgSetEvnTab);
    settings->m_nScannerType = 1;
    ASSERT_TRUE(settings->Create(IDD_SET_EVN_TAB));
    settings->ShowWindow(SW_SHOW);
    PumpPending();
    CmnSeamMsgBoxReset();
    CmnSeamMsgBoxPushAnswer(IDYES);
    CDlgSetEvn& evn = settings->m_dlgSetEvn;
    evn.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_UPDATE, BN_CLICKED),
                    reinterpret_cast<LPARAM>(::GetDlgItem(evn.m_hWnd, IDC_BTN_UPDATE)));
    CmnSeamSetLockPointHook(nullptr, nullptr);
    CDlgSetEvn::s_pfnStoreWaitHook = nullptr;
    ASSERT_TRUE(PumpWhile([&] { return Busy(); }, 60000));
    auto filling = [&] {
        for (CWorker* p : { m_pDlg->m_pUpdateByDbThread, m_pDlg->m_pNewFilesThread })
            if (p && !p->m_bFinished.load()) return true;
        return false;
    };
    ASSERT_TRUE(PumpWhile(filling));
    settings->DestroyWindow();
    PumpPending();

    EXPECT_EQ((std::vector<UINT>{ IDS_MSG_REFRESH_QUESTION, IDS_MSG_REFRESH_DONE }), BoxIds());
    EXPECT_EQ(0, TimesLogged("SAVE_DB_ERR"));
    std::vector<std::wstring> listed = ListNames(m_pDlg->m_pListCtrl);
    EXPECT_EQ(std::vector<std::wstring>{}, Twice(listed));
    std::sort(listed.begin(), listed.end());
    std::vector<std::wstring> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, listed);
    for (const std::wstring& name : names) EXPECT_EQ(1, RowsNamed(name)) << std::string(name.begin(), name.end());
    EXPECT_EQ(static_cast<size_t>(kPages), Rows().size());
    EXPECT_FALSE(m_pDlg->m_bScanInProgress);
    CloseMainWindow();
    doctest::RemoveTree(thumbs);
}

// A rebuild of the list (the refresh's WM_USER+101, a search, a change of
// the save folder) while a scan's documents are still to go into it: while
// the received-file task still stores the scan's pages (their rows partly
// there), or while the new-files filler holds the rest of them between two
// batches. No document is ever listed twice; each rebuild's list stands,
// and what the scan brings after the rebuild comes on top of it.
TEST_F(ScanPipeline, ARebuildWhileAScansDocumentsArePendingListsEachDocumentOnce)
{
    const int kPages = 100, kHeldAt = 12;
    enum Rebuild { kRefill, kSearch, kFolder };
    enum Moment { kStoring, kFilling };
    struct Case { const char* name; Rebuild rebuild; Moment moment; };
    const Case cases[] = {
        { "refill while storing", kRefill, kStoring }, { "search while storing", kSearch, kStoring },
        { "folder change while storing", kFolder, kStoring }, { "refill while filling", kRefill, kFilling },
        { "search while filling", kSearch, kFilling }, { "folder change while filling", kFolder, kFilling },
    };
    g_Cfg.nFileFormat = 1;
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(DeleteAllFileData());
        Open();
        std::vector<std::wstring> names;
        for (int i = 0; i < kPages; ++i) names.push_back(L"r" + std::to_wstring(run) + L"q" + std::to_wstring(i) + L".jpg");
        ScanSingleJpegs(names);
        std::unique_ptr<StoreHold> store;
        std::unique_ptr<FillerHold> filler;
        if (c.moment == kStoring) store.reset(new StoreHold(kHeldAt));
        else filler.reset(new FillerHold(CDlgQorNelo::kFirstItems));
        m_pDlg->PostMessage(WM_COMMAND, ID_TOOL_SCAN, 0);
        PumpPending();
        if (store) {
            ASSERT_TRUE(PumpWhile([&] { return !store->Held(); }));
            ASSERT_TRUE(PumpWhile([&] { return m_pDlg->m_bScanCommand; }));
        } else {
            PumpWhile([&] { return !filler->Held() && Busy(); }, 120000);
            ASSERT_TRUE(filler->Held()) << "the scan ended with no batch of its documents held";
        }
        switch (c.rebuild) {
        case kRefill: m_pDlg->SendMessage(WM_UPDATE_WINDOW_BY_DB, 0, 0); break;
        case kSearch:
            ::SetFocus(m_pDlg->m_editSearch.m_hWnd);
            ::SetWindowTextW(m_pDlg->m_editSearch.m_hWnd, L"q");
            break;
        case kFolder: {
            const std::wstring thumbs = m_save + L"\\thumbs" + std::to_wstring(run);
            CreateDirectoryW(thumbs.c_str(), nullptr);
            wcscpy(g_Cfg.szThumbFolder, thumbs.c_str());
            m_pDlg->SendMessage(WM_UPDATE_WINDOW_BY_CHANGE_FOLDER, 0, 0);
            wcscpy(g_Cfg.szThumbFolder, m_thumbs.c_str());
            break;
        }
        }
        const std::vector<std::wstring> rebuilt = ListNames(m_pDlg->m_pListCtrl);
        if (store) StoreHold::Release();
        if (filler) filler->Release();
        if (!PumpWhile([&] { return Busy(); }, 60000)) {
            ADD_FAILURE() << "the scan did not end";
            fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        auto filling = [&] {
            for (CWorker* p : { m_pDlg->m_pUpdateByDbThread, m_pDlg->m_pNewFilesThread })
                if (p && !p->m_bFinished.load()) return true;
            return false;
        };
        ASSERT_TRUE(PumpWhile(filling));
        ++run;
        EXPECT_EQ(static_cast<size_t>(kPages), Rows().size());
        const std::vector<std::wstring> listed = ListNames(m_pDlg->m_pListCtrl);
        EXPECT_EQ(std::vector<std::wstring>{}, Twice(listed));
        EXPECT_EQ(std::vector<std::wstring>{}, Twice(rebuilt));
        if (c.moment == kStoring) {
            // The rest of the scan came after the rebuild: every document once.
            std::vector<std::wstring> sorted = listed, expected = names;
            std::sort(sorted.begin(), sorted.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(expected, sorted);
        } else if (c.rebuild == kFolder) {
            EXPECT_EQ(std::vector<std::wstring>{}, listed);
        } else {
            EXPECT_EQ(NamesInRecordOrder(g_Cfg.nSortKey, g_Cfg.nSortOrder, c.rebuild == kSearch ? L"q" : nullptr), listed);
        }
        CloseMainWindow();
    }
}

// ---- progress dialog ------------------------------------------------------------------------------

class ProgressDialog : public ScanPipeline {
protected:
    // Runs the dialog with the steps, one per 20 ms tick; it ends by 0x659.
    void Run(std::vector<std::function<bool(CDlgScanProgress&)>> steps)
    {
        CQorNeloScanInfo info;
        CDlgScanProgress dlg;
        dlg.m_pScanInfo = &info;
        size_t next = 0;
        TimerDriver driver([&] {
            if (!dlg.m_hWnd || !IsWindowVisible(dlg.m_hWnd)) return false;
            if (next < steps.size()) {
                if (steps[next](dlg)) ++next;
                return false;
            }
            dlg.PostMessage(WM_MSG_SCAN_END, 1, 0);
            return true;
        });
        EXPECT_EQ(IDOK, dlg.DoModal());
        EXPECT_EQ(steps.size(), next);
    }
};

TEST_F(ProgressDialog, CancelAndKeysAskOnceAndNeverClose)
{
    std::vector<LRESULT> answers;
    auto query = [&](CDlgScanProgress& d) {
        answers.push_back(d.SendMessage(WM_MSG_SCAN_CANCEL_QUERY, 1, 0));
        return true;
    };
    auto key = [&](UINT msg, WPARAM vk) {
        return [=](CDlgScanProgress& d) {
            MSG m = { d.m_hWnd, msg, vk, 1 };
            PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
            return true;
        };
    };
    Run({ query,
          [](CDlgScanProgress& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_SCAN_CANCEL, BN_CLICKED), 0); return true; },
          [](CDlgScanProgress& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_SCAN_CANCEL, BN_CLICKED), 0); return true; },
          query, query,
          key(WM_KEYDOWN, VK_RETURN), [](CDlgScanProgress&) { return true; }, query,
          key(WM_KEYDOWN, VK_ESCAPE), [](CDlgScanProgress&) { return true; }, query,
          key(WM_SYSKEYDOWN, VK_F4), [](CDlgScanProgress&) { return true; },
          [](CDlgScanProgress& d) { d.PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); return true; },
          [](CDlgScanProgress& d) { EXPECT_TRUE(IsWindowVisible(d.m_hWnd)); return true; }, query });
    const LRESULT kCancel = static_cast<LRESULT>(0x80210008);
    EXPECT_EQ((std::vector<LRESULT>{ 0, kCancel, 0, kCancel, kCancel, 0 }), answers);
}

TEST_F(ProgressDialog, BatteryWarningOnlyForTheMobileModelWhileLow)
{
    // Desktop model: no timer 2.
    Run({ [](CDlgScanProgress& d) {
        EXPECT_FALSE(KillTimer(d.m_hWnd, TIMER_SCAN_BATTERY));
        EXPECT_FALSE(IsWindowVisible(d.GetDlgItem(IDC_STATIC_BATTERY_GRAY)->m_hWnd));
        return true;
    } });
    wcscpy(m_app.m_DevInfo.szModel, L"Veltrano Ro310");
    m_app.m_WifiStatus.dwBatteryValid = 1;
    m_app.m_WifiStatus.dwBatteryFlag = 0;
    m_app.m_WifiStatus.dwBatteryLevel = 8;
    auto visible = [](CDlgScanProgress& d, int id) { return IsWindowVisible(d.GetDlgItem(id)->m_hWnd) != 0; };
    std::vector<std::pair<bool, bool>> seen;
    auto tick = [&](CDlgScanProgress& d) {
        d.SendMessage(WM_TIMER, TIMER_SCAN_BATTERY, 0);
        seen.push_back({ visible(d, IDC_STATIC_BATTERY_GRAY), visible(d, IDC_STATIC_BATTERY_RED) });
        return true;
    };
    Run({ tick, tick, tick, [&](CDlgScanProgress&) { m_app.m_WifiStatus.dwBatteryLevel = 11; return true; }, tick });
    EXPECT_EQ((std::vector<std::pair<bool, bool>>{ { true, false }, { false, true }, { true, false }, { false, false } }),
              seen);
}

TEST_F(ProgressDialog, PlacementBelowTheOwnersCentreAndTextWithoutPicture)
{
    // The owner: a plain window of known size.
    HWND hOwner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 100, 80, 800, 600, nullptr, nullptr,
                                  nullptr, nullptr);
    CWnd owner;
    owner.Attach(hOwner);
    CQorNeloScanInfo info;
    info.SetProgressText(CString(L"ファイルを受信中... 1ページ目"));
    CDlgScanProgress dlg(&owner);
    dlg.m_pScanInfo = &info;
    RECT rc = {};
    std::wstring text;
    TimerDriver driver([&] {
        if (!dlg.m_hWnd || !IsWindowVisible(dlg.m_hWnd)) return false;
        GetWindowRect(dlg.m_hWnd, &rc);
        dlg.SendMessage(WM_MSG_SCAN_PROGRESS, 0, -1);
        wchar_t buf[128] = {};
        GetDlgItemTextW(dlg.m_hWnd, IDC_STATIC_SCAN_STATUS, buf, 128);
        text = buf;
        dlg.PostMessage(WM_MSG_SCAN_END, 1, 0);
        return true;
    });
    dlg.DoModal();
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    EXPECT_EQ(100 + (800 - w) / 2, rc.left);
    EXPECT_EQ(80 + (600 - h) / 2 + 30, rc.top);
    EXPECT_EQ(L"ファイルを受信中... 1ページ目", text);
    owner.Detach();
    DestroyWindow(hOwner);
}

}  // namespace
