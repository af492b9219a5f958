// Window layer: the message loops' idle step, dialogs on other threads than
// the main window's, one object per window, GDI wrappers that hold a handle.
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <vector>
#include "framework/FrameworkWin.h"
#include "winfw_test.h"

namespace {

struct MainWindowOfThisThread {
    explicit MainWindowOfThisThread(CWnd* p) { AfxGetApp()->m_pMainWnd = p; AfxGetApp()->m_nThreadID = GetCurrentThreadId(); }
    ~MainWindowOfThisThread() { AfxGetApp()->m_pMainWnd = nullptr; }
};

// Pumps this thread's messages until the handle is signalled (at most 10 s of quiet).
void PumpUntil(HANDLE h)
{
    for (;;) {
        DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, 10000, QS_ALLINPUT);
        if (r != WAIT_OBJECT_0 + 1) break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

size_t LiveHeapBlocks()
{
    _HEAPINFO hi = {};
    size_t n = 0;
    while (_heapwalk(&hi) == _HEAPOK)
        if (hi._useflag == _USEDENTRY) ++n;
    return n;
}

// ---- idle step -----------------------------------------------------------------

// Each timer message makes a batch of windows without objects and asks for
// their temporary wrappers; the modal loop goes idle between batches.
class CBatchDlg : public CDialog {
public:
    CBatchDlg() : CDialog(IDD_TEST_PLAIN) {}
    std::vector<size_t> m_blocksAtBatch;
    static const int kBatches = 10;
    static const int kWindows = 1000;
protected:
    BOOL OnInitDialog() override { CDialog::OnInitDialog(); SetTimer(1, 10); return TRUE; }
    afx_msg void OnTimer(UINT_PTR)
    {
        KillTimer(1);
        m_blocksAtBatch.push_back(LiveHeapBlocks());
        if (m_blocksAtBatch.size() > kBatches) { EndDialog(IDOK); return; }
        for (int i = 0; i < kWindows; ++i) {
            HWND h = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, m_hWnd, nullptr, nullptr, nullptr);
            CWnd* pWnd = CWnd::FromHandle(h);
            CDC* pDC = pWnd->GetDC();
            pWnd->ReleaseDC(pDC);
            ::DestroyWindow(h);
        }
        SetTimer(1, 10);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBatchDlg, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

TEST(IdleStep, ModalLoopFreesTemporaryWrappers)
{
    CBatchDlg dlg;
    ASSERT_EQ(IDOK, dlg.DoModal());
    ASSERT_EQ(static_cast<size_t>(CBatchDlg::kBatches + 1), dlg.m_blocksAtBatch.size());
    // Kept until the thread ends, 10,000 windows left two blocks each or more;
    // freed at every idle step the heap stays near where it started.
    size_t first = dlg.m_blocksAtBatch.front(), last = dlg.m_blocksAtBatch.back();
    EXPECT_LT(last, first + CBatchDlg::kWindows * 2) << first << " -> " << last;
}

// A handler that holds a temporary wrapper and runs a nested dialog keeps it.
class CClosingDlg : public CDialog {
public:
    CClosingDlg() : CDialog(IDD_TEST_PLAIN) {}
    CWnd* m_pMadeInside = nullptr;
protected:
    BOOL OnInitDialog() override { CDialog::OnInitDialog(); SetTimer(1, 10); return TRUE; }
    afx_msg void OnTimer(UINT_PTR) { KillTimer(1); EndDialog(IDOK); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CClosingDlg, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class CHoldingDlg : public CDialog {
public:
    CHoldingDlg() : CDialog(IDD_TEST_PLAIN) {}
    bool m_kept = false;
protected:
    BOOL OnInitDialog() override { CDialog::OnInitDialog(); PostMessage(WM_APP + 1); return TRUE; }
    afx_msg LRESULT OnRun(WPARAM, LPARAM)
    {
        HWND hEdit = ::GetDlgItem(m_hWnd, IDC_TEST_EDIT);
        CWnd* pEdit = CWnd::FromHandle(hEdit);
        CClosingDlg inner;
        inner.DoModal();
        m_kept = CWnd::FromHandle(hEdit) == pEdit && pEdit->m_hWnd == hEdit;
        EndDialog(IDOK);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHoldingDlg, CDialog)
    ON_MESSAGE(WM_APP + 1, OnRun)
END_MESSAGE_MAP()

TEST(IdleStep, NestedLoopKeepsTheCallersWrappers)
{
    CHoldingDlg dlg;
    ASSERT_EQ(IDOK, dlg.DoModal());
    EXPECT_TRUE(dlg.m_kept);
}

// ---- dialogs of worker threads -------------------------------------------

class CSelfClosingProbe : public CDialog {
public:
    explicit CSelfClosingProbe(CWnd* pParent) : CDialog(IDD_TEST_PLAIN, pParent) {}
    HWND m_owner = nullptr;
    CWnd* m_pMainSeen = nullptr;
protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_owner = ::GetWindow(m_hWnd, GW_OWNER);
        m_pMainSeen = AfxGetMainWnd();
        PostMessage(WM_COMMAND, IDOK);
        return TRUE;
    }
};

struct WorkerDialog {
    HWND hParent = nullptr;   // given to the dialog, or none
    HANDLE hDone = nullptr;
    INT_PTR result = 0;
    HWND owner = nullptr;
    CWnd* pMainSeen = reinterpret_cast<CWnd*>(1);
};

DWORD WINAPI RunDialogOnWorker(LPVOID p)
{
    auto* run = static_cast<WorkerDialog*>(p);
    {
        CWnd parent;
        if (run->hParent) parent.m_hWnd = run->hParent;   // a plain reference, not attached
        CSelfClosingProbe probe(run->hParent ? &parent : nullptr);
        run->result = probe.DoModal();
        run->owner = probe.m_owner;
        run->pMainSeen = probe.m_pMainSeen;
        parent.m_hWnd = nullptr;
    }
    ::SetEvent(run->hDone);
    return 0;
}

TEST(WorkerDialog, NeitherTakesNorDisablesTheBusyUiThreadsWindow)
{
    CDialog mainDlg(IDD_TEST_FORM);
    ASSERT_TRUE(mainDlg.Create(IDD_TEST_FORM));
    mainDlg.ShowWindow(SW_SHOW);
    MainWindowOfThisThread main(&mainDlg);
    struct Case {
        const char* name;
        bool giveParent;      // the worker names the main window as parent
        bool waitForThread;   // the UI thread waits for the thread's end, else for an event
    } cases[] = {
        { "no parent, UI thread busy", false, false },
        { "no parent, UI thread waits for the worker", false, true },
        { "parent of the UI thread, UI thread busy", true, false },
        { "parent of the UI thread, UI thread waits for the worker", true, true },
    };
    for (const Case& c : cases) {
        WorkerDialog run;
        run.hParent = c.giveParent ? mainDlg.m_hWnd : nullptr;
        run.hDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE h = ::CreateThread(nullptr, 0, RunDialogOnWorker, &run, 0, nullptr);
        ASSERT_NE(nullptr, h);
        // No message of this thread is dispatched while it waits.
        DWORD r = ::WaitForSingleObject(c.waitForThread ? h : run.hDone, 15000);
        EXPECT_EQ(WAIT_OBJECT_0, r) << c.name;
        if (r != WAIT_OBJECT_0) PumpUntil(h);
        ::WaitForSingleObject(h, 15000);
        ::CloseHandle(h);
        ::CloseHandle(run.hDone);
        EXPECT_EQ(IDOK, run.result) << c.name;
        EXPECT_EQ(nullptr, run.pMainSeen) << c.name;
        EXPECT_EQ(run.hParent, run.owner) << c.name;
        EXPECT_TRUE(mainDlg.IsWindowEnabled()) << c.name;
    }
    mainDlg.DestroyWindow();
}

// ---- a user-interface thread with a modeless dialog ---------------------

class CEnterDlg : public CDialog {
public:
    CEnterDlg() : CDialog(IDD_TEST_PLAIN) {}
    volatile LONG m_oks = 0;
protected:
    void OnOK() override { InterlockedIncrement(&m_oks); }
};

class CDialogThread : public CWinThread {
public:
    CEnterDlg m_dlg;
    HANDLE m_hReady = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~CDialogThread() override { ::CloseHandle(m_hReady); }
    BOOL InitInstance() override
    {
        BOOL ok = m_dlg.Create(IDD_TEST_PLAIN);
        m_dlg.ShowWindow(SW_SHOW);
        ::SetEvent(m_hReady);
        return ok;
    }
    int ExitInstance() override
    {
        m_dlg.DestroyWindow();
        return CWinThread::ExitInstance();
    }
};

TEST(UiThread, ModelessDialogGetsDialogKeys)
{
    auto* pThread = new CDialogThread;
    pThread->m_bAutoDelete = FALSE;
    ASSERT_TRUE(pThread->CreateThread());
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(pThread->m_hReady, 15000));
    HWND hEdit = ::GetDlgItem(pThread->m_dlg.m_hWnd, IDC_TEST_EDIT);
    ASSERT_NE(nullptr, hEdit);
    for (int i = 0; i < 2; ++i) {
        ::PostMessageW(hEdit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
        ::PostMessageW(hEdit, WM_KEYUP, VK_RETURN, 0xC01C0001);
    }
    ::PostThreadMessageW(pThread->m_nThreadID, WM_QUIT, 0, 0);
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(pThread->m_hThread, 15000));
    EXPECT_EQ(2, pThread->m_dlg.m_oks);
    delete pThread;
}

// ---- one object per window; GDI wrappers -------------------------------------

int DialogsOfThisThread()
{
    int n = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND h, LPARAM p) -> BOOL {
        wchar_t cls[16] = {};
        ::GetClassNameW(h, cls, 16);
        if (lstrcmpW(cls, L"#32770") == 0) ++*reinterpret_cast<int*>(p);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&n));
    return n;
}

TEST(OneObjectPerWindow, SecondAttachOrCreateIsRefused)
{
    CDialog dlg(IDD_TEST_FORM);
    ASSERT_TRUE(dlg.Create(IDD_TEST_FORM));
    HWND hEdit = ::GetDlgItem(dlg.m_hWnd, IDC_TEST_EDIT);
    CWnd first;
    ASSERT_TRUE(first.SubclassWindow(hEdit));
    WNDPROC proc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hEdit, GWLP_WNDPROC));
    {
        CWnd second;
        EXPECT_FALSE(second.Attach(hEdit));
        EXPECT_FALSE(second.SubclassWindow(hEdit));
        EXPECT_EQ(nullptr, second.m_hWnd);
    }   // the refused object's end leaves the window alone
    EXPECT_TRUE(::IsWindow(hEdit));
    EXPECT_EQ(&first, CWnd::FromHandlePermanent(hEdit));
    EXPECT_EQ(proc, reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hEdit, GWLP_WNDPROC)));

    // Creating again on an object that holds a window leaves no orphan.
    int before = DialogsOfThisThread();
    HWND hDlg = dlg.m_hWnd;
    EXPECT_FALSE(dlg.Create(IDD_TEST_FORM));
    EXPECT_EQ(-1, dlg.DoModal());
    EXPECT_FALSE(first.CreateEx(0, L"EDIT", L"", WS_CHILD, CRect(0, 0, 10, 10), &dlg, 77));
    EXPECT_EQ(before, DialogsOfThisThread());
    EXPECT_EQ(hDlg, dlg.m_hWnd);
    EXPECT_EQ(nullptr, ::GetDlgItem(dlg.m_hWnd, 77));
    first.UnsubclassWindow();
    dlg.DestroyWindow();
}

TEST(GdiWrapper, CreateOnAHeldHandleIsRefusedWithoutLeak)
{
    CBrush brush;
    ASSERT_TRUE(brush.CreateSolidBrush(RGB(255, 0, 0)));
    HGDIOBJ held = brush.m_hObject;
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(90, L"Tahoma"));
    // More refused creations than a process may hold GDI handles (65,536 at
    // most): a handle made and dropped by each would exhaust them.
    for (int i = 0; i < 70000; ++i)
        ASSERT_FALSE(brush.CreateSolidBrush(RGB(0, 0, 255)));
    HGDIOBJ heldFont = font.m_hObject;
    LOGFONTW lf = {};
    lstrcpyW(lf.lfFaceName, L"Tahoma");
    EXPECT_FALSE(font.CreateFontIndirect(&lf));
    EXPECT_FALSE(font.CreatePointFont(120, L"Tahoma"));
    EXPECT_EQ(heldFont, font.m_hObject);
    EXPECT_EQ(held, brush.m_hObject);
    LOGBRUSH lb = {};
    ASSERT_EQ(static_cast<int>(sizeof(lb)), brush.GetObject(sizeof(lb), &lb));
    EXPECT_EQ(RGB(255, 0, 0), lb.lbColor);
    CPen pen;
    EXPECT_TRUE(pen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));   // handles are still to be had
    brush.DeleteObject();
    EXPECT_TRUE(brush.CreateSolidBrush(RGB(0, 0, 255)));
}

}  // namespace
