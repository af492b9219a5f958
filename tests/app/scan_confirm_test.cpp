// The scan confirmation dialog in this process: the answers it hands back,
// its buttons and texts per kind of question, the paper wait on the
// scanner's hardware status (the stand-in library's), the monitor's and the
// system's messages, the layout and the picture's place.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "app/DlgScanConfirm.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "docfile/JpegFrame.h"
#include "common/CmnSeams.h"
#include "ChildProcessCheck.h"
#include "DocFixtures.h"
#include "JpegBudgetSeam.h"
#include "JpegProbes.h"
#include "app_test_util.h"

using namespace apptest;

namespace {

void SetHardware(HRESULT hr, std::vector<int> statuses)
{
    auto set = reinterpret_cast<void (*)(HRESULT, const int*, int)>(
        GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInSetHardwareStatus"));
    ASSERT_TRUE(set);
    set(hr, statuses.data(), static_cast<int>(statuses.size()));
}

int HardwareCalls()
{
    auto get = reinterpret_cast<int (*)()>(GetProcAddress(GetModuleHandleW(L"QorNeloNet.dll"), "StandInHardwareStatusCalls"));
    return get ? get() : -1;
}

std::vector<UINT> g_mainMessages;
WNDPROC g_oldMainProc = nullptr;
LRESULT CALLBACK MainProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_OS_SUSPEND || m == WM_CONNECT_TROUBLE) g_mainMessages.push_back(m | (static_cast<UINT>(w) << 24));
    if (m == WM_OS_SUSPEND || m == WM_CONNECT_TROUBLE) return 0;
    return CallWindowProcW(g_oldMainProc, h, m, w, l);
}

typedef std::function<bool(CDlgScanConfirm&)> Step;

// Lines of the picture frame's inside, as the screen shows them: rows when
// byRows, else columns. A line is grey when every pixel of it has the
// frame's grey.
struct Bands {
    bool captured = false;
    int firstPicture = -1, lastPicture = -1;   // the first and last line that is not all grey
    int greyInside = 0;                        // grey lines between them
};

Bands GreyBands(HWND hDlg, const CRect& inner, bool byRows)
{
    Bands b;
    RECT rc;
    GetClientRect(hDlg, &rc);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = rc.right;
    bi.bmiHeader.biHeight = -rc.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC hdc = GetDC(hDlg);
    HDC mem = CreateCompatibleDC(hdc);
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    b.captured = bmp && BitBlt(mem, 0, 0, rc.right, rc.bottom, hdc, 0, 0, SRCCOPY);
    GdiFlush();
    std::vector<bool> grey;
    if (b.captured) {
        const DWORD* px = static_cast<const DWORD*>(bits);
        int lines = byRows ? inner.Height() : inner.Width(), length = byRows ? inner.Width() : inner.Height();
        for (int i = 0; i < lines; ++i) {
            bool all = true;
            for (int j = 0; j < length && all; ++j) {
                int x = byRows ? inner.left + j : inner.left + i, y = byRows ? inner.top + i : inner.top + j;
                all = (px[y * rc.right + x] & 0xFFFFFF) == 0x969696;
            }
            grey.push_back(all);
        }
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(hDlg, hdc);
    int from = byRows ? inner.top : inner.left;
    for (size_t i = 0; i < grey.size(); ++i) {
        if (grey[i]) continue;
        if (b.firstPicture < 0) b.firstPicture = from + static_cast<int>(i);
        b.lastPicture = from + static_cast<int>(i);
    }
    for (int i = b.firstPicture; b.firstPicture >= 0 && i <= b.lastPicture; ++i) b.greyInside += grey[i - from] ? 1 : 0;
    return b;
}

class ScanConfirm : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeTempFolder(L"confirm");
        CmnSeamSetLogFolder(m_dir.c_str());
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        for (const wchar_t* c : { L"DlgQorNeloClass", L"DlgScanConfirmClass" }) m_app.RegistClass(c);
        m_app.m_nThreadID = GetCurrentThreadId();
        // A stand-in main window that notes what the dialog sends it.
        m_hMain = CreateWindowExW(0, L"DlgQorNeloClass", L"main", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        g_oldMainProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(m_hMain, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainProc)));
        g_mainMessages.clear();
        m_pages = doctest::ScratchDir(L"confirmpages");
        SetHardware(S_OK, { 0 });
    }
    void TearDown() override
    {
        DestroyWindow(m_hMain);
        CmnSeamMsgBoxTestMode(FALSE);
        CmnSeamSetLogFolder(nullptr);
        m_info.ReleaseMemory();
        doctest::RemoveTree(m_pages);
    }

    CQorNeloPageFile* PageFile(const std::wstring& name, int w, int h)
    {
        return PageFile(name, doctest::MakeJpeg(w, h));
    }
    CQorNeloPageFile* PageFile(const std::wstring& name, const doctest::Bytes& bytes)
    {
        doctest::WriteBytes(m_pages + L"\\" + name, bytes);
        CQorNeloPageFile* p = new CQorNeloPageFile;
        p->m_strPath = (m_pages + L"\\" + name).c_str();
        return p;
    }
    // Whether the dialog of an ended scan shows a picture of each probe
    // file as its last page, saying on stderr what each gave; true when each
    // gave a picture as asked and the memory stayed below the bound.
    // Whether the dialog of an ended scan shows a picture of the page file
    // at path as its last page.
    bool ShowsFile(const std::wstring& path)
    {
        m_info.ReleaseMemory();
        m_info.m_nKind = 3;
        m_info.m_pLastPage = new CQorNeloPageFile;
        m_info.m_pLastPage->m_strPath = path.c_str();
        bool got = false;
        Run({ Expect([&](CDlgScanConfirm& d) { got = d.m_pImage != nullptr; }), Click(IDC_BTN_STOP) });
        return got;
    }
    bool EachShows(const std::vector<doctest::JpegProbe>& probes, bool shown, size_t peakBound)
    {
        return qortest::EachGives(probes, shown, peakBound, [&](const doctest::Bytes& bytes) {
            m_info.ReleaseMemory();
            m_info.m_nKind = 3;
            m_info.m_pLastPage = PageFile(L"probe.jpg", bytes);
            bool got = false;
            Run({ Expect([&](CDlgScanConfirm& d) { got = d.m_pImage != nullptr; }), Click(IDC_BTN_STOP) });
            return got;
        });
    }

    // Runs the dialog on m_info with the steps, one per 20 ms tick; returns
    // m_nResult, or -1 when the steps did not all run.
    int Run(std::vector<Step> steps, DWORD ms = 15000)
    {
        CDlgScanConfirm dlg;
        dlg.m_pScanInfo = &m_info;
        size_t next = 0;
        bool timedOut = false;
        DWORD start = GetTickCount();
        TimerDriver driver([&] {
            if (!dlg.m_hWnd || !IsWindowVisible(dlg.m_hWnd)) return false;
            if (GetTickCount() - start > ms) {
                ADD_FAILURE() << "the dialog did not end by step " << next;
                timedOut = true;
                dlg.EndDialog(IDCANCEL);
                return true;
            }
            if (next < steps.size() && steps[next](dlg)) ++next;
            return false;
        });
        dlg.DoModal();
        return timedOut ? -1 : dlg.m_nResult;
    }

    static Step Click(int id)
    {
        return [id](CDlgScanConfirm& d) {
            d.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            return true;
        };
    }
    static Step Check(int id)
    {
        return [id](CDlgScanConfirm& d) {
            ::SendMessageW(::GetDlgItem(d.m_hWnd, IDC_RDO_KEEP), BM_SETCHECK, id == IDC_RDO_KEEP, 0);
            ::SendMessageW(::GetDlgItem(d.m_hWnd, IDC_RDO_NOT_KEEP), BM_SETCHECK, id == IDC_RDO_NOT_KEEP, 0);
            return true;
        };
    }
    static Step Expect(std::function<void(CDlgScanConfirm&)> f)
    {
        return [f](CDlgScanConfirm& d) {
            f(d);
            return true;
        };
    }
    static bool Visible(CDlgScanConfirm& d, int id) { return IsWindowVisible(::GetDlgItem(d.m_hWnd, id)) != 0; }
    static bool Enabled(CDlgScanConfirm& d, int id) { return IsWindowEnabled(::GetDlgItem(d.m_hWnd, id)) != 0; }
    static std::wstring Text(HWND h, int id)
    {
        wchar_t buf[512] = {};
        GetDlgItemTextW(h, id, buf, 512);
        return buf;
    }

    CQorNeloApp m_app;
    CQorNeloScanInfo m_info;
    HWND m_hMain = nullptr;
    std::wstring m_dir, m_pages;
};

TEST_F(ScanConfirm, AnswersByKindButtonKeepChoiceAndDeleteQuestion)
{
    struct Case { int kind; bool lastPage; int button; int radio; int answer9156; int result; bool asked; };
    const Case cases[] = {
        { 1, true, IDC_BTN_CONTINUE, IDC_RDO_KEEP, 0, 1, false },
        { 1, true, IDC_BTN_CONTINUE, IDC_RDO_NOT_KEEP, 0, 2, false },
        { 3, true, IDC_BTN_CONTINUE, 0, 0, 1, false },
        { 1, false, IDC_BTN_STOP, IDC_RDO_KEEP, 0, 3, false },
        { 3, false, IDC_BTN_STOP, 0, 0, 3, false },
        { 1, true, IDC_BTN_STOP, IDC_RDO_KEEP, IDYES, 3, true },
        { 1, true, IDC_BTN_STOP, IDC_RDO_KEEP, IDNO, 4, true },
        { 1, true, IDC_BTN_STOP, IDC_RDO_NOT_KEEP, IDNO, 5, true },
        { 3, true, IDC_BTN_STOP, 0, IDNO, 4, true },
        { 3, true, IDC_BTN_STOP, 0, IDYES, 3, true },
        { 4, true, IDC_BTN_STOP, 0, 0, 4, false },
    };
    for (const Case& c : cases) {
        m_info.ReleaseMemory();
        m_info.m_nKind = c.kind;
        m_info.m_bKeepLastSheet = TRUE;
        if (c.lastPage) m_info.m_pLastPage = PageFile(L"last.jpg", 100, 140);
        CmnSeamMsgBoxReset();
        if (c.answer9156) CmnSeamMsgBoxPushAnswer(c.answer9156);
        std::vector<Step> steps;
        if (c.radio) steps.push_back(Check(c.radio));
        steps.push_back(Click(c.button));
        std::string what = "kind " + std::to_string(c.kind) + " button " + std::to_string(c.button) + " radio " +
                           std::to_string(c.radio) + " answer " + std::to_string(c.answer9156);
        EXPECT_EQ(c.result, Run(steps)) << what;
        ASSERT_EQ(c.asked ? 1 : 0, CmnSeamMsgBoxGetCount()) << what;
        if (c.asked) {
            CMN_MSGBOX_RECORD r;
            CmnSeamMsgBoxGetRecord(0, &r);
            EXPECT_EQ(IDS_MSG_DELETE_SCANNED, r.nStringId) << what;
            EXPECT_EQ(static_cast<UINT>(MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND), r.uType) << what;
            EXPECT_EQ(std::wstring(L"nelo_win_msg_08_002"), r.szHelpTopic) << what;
            EXPECT_EQ(std::wstring(L"MSGBOX"), r.szHelpKind) << what;
            EXPECT_TRUE(m_app.m_bNotifyState) << what;
        }
        // The keep choice is kept for the next question.
        EXPECT_EQ(c.radio != IDC_RDO_NOT_KEEP, m_info.m_bKeepLastSheet != 0) << what;
    }
}

TEST_F(ScanConfirm, CancelInTheDeleteQuestionStaysEscIsStop)
{
    m_info.m_nKind = 3;
    m_info.m_pLastPage = PageFile(L"last.jpg", 100, 140);
    CmnSeamMsgBoxPushAnswer(IDCANCEL);
    CmnSeamMsgBoxPushAnswer(IDYES);
    int result = Run({ Click(IDC_BTN_STOP),
                       Expect([](CDlgScanConfirm& d) { EXPECT_TRUE(IsWindowVisible(d.m_hWnd)); }),
                       [](CDlgScanConfirm& d) {
                           d.PostMessage(WM_KEYDOWN, VK_ESCAPE, 1);
                           return true;
                       } });
    EXPECT_EQ(3, result);
    EXPECT_EQ(2, CmnSeamMsgBoxGetCount());
}

TEST_F(ScanConfirm, KindsShowTheirButtonsTextsAndDefault)
{
    // Kind 4: the end text, answered without a box.
    m_info.m_nKind = 4;
    m_info.m_strConfirmMessage = L"next document?";
    m_info.m_strHelpId = L"nelo_win_msg_04_002";
    EXPECT_EQ(4, Run({ Expect([&](CDlgScanConfirm& d) {
                           EXPECT_EQ(L"読み取り終了(&Q)", Text(d.m_hWnd, IDC_BTN_STOP));
                           EXPECT_EQ(L"next document?", Text(d.m_hWnd, IDC_STATIC_CONFIRM_MESSAGE));
                           wchar_t cap[64] = {};
                           GetWindowTextW(d.m_hWnd, cap, 64);
                           EXPECT_EQ(std::wstring(L"最後に保存したページ"), cap);
                           EXPECT_FALSE(Visible(d, IDC_RDO_KEEP));
                           EXPECT_FALSE(Visible(d, IDC_RDO_FRONT_SIDE));
                           EXPECT_EQ(std::wstring(L"nelo_win_msg_04_002"), static_cast<LPCWSTR>(d.m_strHelpDialogId));
                       }),
                       Click(IDC_BTN_STOP) }));
    EXPECT_EQ(0, CmnSeamMsgBoxGetCount());

    // Kind 2: Continue hidden and ignored, Stop the default, the scanner's button ignored.
    m_info.m_nKind = 2;
    EXPECT_EQ(3, Run({ Expect([](CDlgScanConfirm& d) {
                           EXPECT_FALSE(Visible(d, IDC_BTN_CONTINUE));
                           EXPECT_EQ(IDC_BTN_STOP, LOWORD(d.SendMessage(DM_GETDEFID, 0, 0)));
                           EXPECT_EQ(L"読み取り中止(&Q)", Text(d.m_hWnd, IDC_BTN_STOP));
                       }),
                       Click(IDC_BTN_CONTINUE),
                       [](CDlgScanConfirm& d) {
                           d.SendMessage(WM_MSG_SCANNER_BUTTON, 0, 0);
                           EXPECT_TRUE(IsWindowVisible(d.m_hWnd));
                           return true;
                       },
                       Click(IDC_BTN_STOP) }));

    // Kind 1 on both sides: the side buttons and the last sheet's caption.
    m_info.m_nKind = 1;
    m_info.m_bKeepLastSheet = TRUE;
    m_info.m_bOneSide = FALSE;
    m_info.m_pFrontPage = PageFile(L"front.jpg", 100, 140);
    m_info.m_pBackPage = PageFile(L"back.jpg", 140, 100);
    EXPECT_EQ(1, Run({ Expect([](CDlgScanConfirm& d) {
                           wchar_t cap[64] = {};
                           GetWindowTextW(d.m_hWnd, cap, 64);
                           EXPECT_EQ(std::wstring(L"最後に読み取った原稿"), cap);
                           EXPECT_TRUE(Visible(d, IDC_RDO_FRONT_SIDE));
                           EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(d.m_hWnd, IDC_RDO_FRONT_SIDE));
                           EXPECT_EQ(IDC_BTN_CONTINUE, LOWORD(d.SendMessage(DM_GETDEFID, 0, 0)));
                           EXPECT_NE(0u, GetWindowLongW(::GetDlgItem(d.m_hWnd, IDC_RDO_FRONT_SIDE), GWL_STYLE) & BS_PUSHLIKE);
                       }),
                       Click(IDC_RDO_BACK_SIDE),
                       Expect([&](CDlgScanConfirm& d) {
                           EXPECT_EQ(2, d.m_nSide);
                           EXPECT_EQ(std::wstring(m_info.m_pBackPage->m_strPath.GetString()), std::wstring(d.m_strImagePath.GetString()));
                       }),
                       [](CDlgScanConfirm& d) {
                           d.SendMessage(WM_MSG_SCANNER_BUTTON, 0, 0);
                           return true;
                       } }));
    EXPECT_TRUE(m_info.m_bContinued);
    m_info.m_bOneSide = TRUE;
    EXPECT_EQ(3, Run({ Expect([](CDlgScanConfirm& d) {
                           EXPECT_FALSE(Visible(d, IDC_RDO_FRONT_SIDE));
                           EXPECT_FALSE(Visible(d, IDC_RDO_BACK_SIDE));
                           EXPECT_TRUE(Visible(d, IDC_RDO_KEEP));
                       }),
                       Click(IDC_BTN_STOP) }));
}

TEST_F(ScanConfirm, PaperWaitFollowsTheHardwareStatus)
{
    m_info.m_nKind = 4;
    m_info.m_nMessageId = 106;
    m_info.m_bWaitForPaper = TRUE;
    // Paper put in: Continue by itself.
    SetHardware(S_OK, { 0, 0, 8 });
    EXPECT_EQ(1, Run({ Expect([](CDlgScanConfirm& d) { EXPECT_FALSE(Visible(d, IDC_BTN_CONTINUE)); }),
                       [](CDlgScanConfirm& d) {
                           // The scanner's button does not continue a paper wait for 106.
                           d.SendMessage(WM_MSG_SCANNER_BUTTON, 0, 0);
                           return true;
                       },
                       [](CDlgScanConfirm&) { return false; } }));
    EXPECT_EQ(3, HardwareCalls());
    // The scanner's stop: Stop (kind 4: keep).
    SetHardware(S_OK, { 0, 1 });
    EXPECT_EQ(4, Run({ [](CDlgScanConfirm&) { return false; } }));
    // A failing call ends the polling; the user answers.
    SetHardware(static_cast<HRESULT>(0x8021100D), { 0 });
    EXPECT_EQ(4, Run({ [](CDlgScanConfirm&) { return HardwareCalls() >= 1; },
                       [](CDlgScanConfirm& d) {
                           MSG m;
                           DWORD t = GetTickCount();
                           while (GetTickCount() - t < 700)
                               if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
                           EXPECT_EQ(1, HardwareCalls());
                           EXPECT_EQ(0u, d.m_nTimerId);
                           return true;
                       },
                       Click(IDC_BTN_STOP) }));
}

TEST_F(ScanConfirm, ScannerGoneAndSuspendStopContinuing)
{
    m_info.m_nKind = 3;
    EXPECT_EQ(3, Run({ [](CDlgScanConfirm& d) {
                           d.SendMessage(WM_MSG_SCANNER_GONE, 0, 0);
                           EXPECT_FALSE(Enabled(d, IDC_BTN_CONTINUE));
                           return true;
                       },
                       Click(IDC_BTN_CONTINUE), Click(IDC_BTN_STOP) }));
    EXPECT_TRUE(m_info.m_bScannerTrouble);

    m_info.m_bScannerTrouble = FALSE;
    EXPECT_EQ(3, Run({ [](CDlgScanConfirm& d) {
                           d.SendMessage(WM_MSG_SYSTEM_SUSPEND, 0, 0);
                           EXPECT_FALSE(Enabled(d, IDC_BTN_CONTINUE));
                           EXPECT_EQ(L"Veltranoが切断されました。\n再度読み取りを行う場合には接続先一覧からVeltranoを選択してください。",
                                     Text(d.m_hWnd, IDC_STATIC_CONFIRM_MESSAGE));
                           EXPECT_EQ(std::wstring(L"nelo_win_msg_11_009"), static_cast<LPCWSTR>(d.m_strHelpDialogId));
                           return true;
                       },
                       Click(IDC_BTN_STOP) }));
    EXPECT_TRUE(m_info.m_bScannerTrouble);
    EXPECT_EQ(std::vector<UINT>{ WM_OS_SUSPEND }, g_mainMessages);
}

TEST_F(ScanConfirm, LayoutOfTheThreeLineMessagesAndOfTheOthers)
{
    struct Case { int kind; int message; int dw, dh; int dxButton, dyButton; };
    const Case cases[] = { { 3, 123, 46, -30, 46, -30 }, { 3, 124, 46, -30, 46, -30 }, { 3, 101, 0, -45, 0, -45 },
                           { 1, 123, 0, 0, 0, 0 } };
    // The template's sizes, from a dialog that is not laid out.
    RECT rcTemplate = {}, rcStopTemplate = {};
    {
        HWND h = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SCAN_CONFIRM), nullptr,
                                    [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
        ASSERT_TRUE(h);
        GetWindowRect(h, &rcTemplate);
        GetWindowRect(::GetDlgItem(h, IDC_BTN_STOP), &rcStopTemplate);
        MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&rcStopTemplate), 2);
        DestroyWindow(h);
    }
    for (const Case& c : cases) {
        m_info.m_nKind = c.kind;
        m_info.m_nMessageId = c.message;
        RECT rc = {}, rcStop = {};
        Run({ [&](CDlgScanConfirm& d) {
                  GetWindowRect(d.m_hWnd, &rc);
                  GetWindowRect(::GetDlgItem(d.m_hWnd, IDC_BTN_STOP), &rcStop);
                  MapWindowPoints(nullptr, d.m_hWnd, reinterpret_cast<POINT*>(&rcStop), 2);
                  return true;
              },
              Click(IDC_BTN_STOP) });
        std::string what = "kind " + std::to_string(c.kind) + " message " + std::to_string(c.message);
        EXPECT_EQ((rcTemplate.right - rcTemplate.left) + c.dw, rc.right - rc.left) << what;
        EXPECT_EQ((rcTemplate.bottom - rcTemplate.top) + c.dh, rc.bottom - rc.top) << what;
        EXPECT_EQ(rcStopTemplate.left + c.dxButton, rcStop.left) << what;
        EXPECT_EQ(rcStopTemplate.top + c.dyButton, rcStop.top) << what;
    }
}

TEST_F(ScanConfirm, PictureFitsTheFrameWithGreyBandsAboveOrBeside)
{
    struct Case { int w, h; CRect expected; };
    const CRect frame(10, 20, 210, 320);   // 200 x 300
    const Case cases[] = {
        { 400, 200, CRect(10, 120, 210, 220) },   // wide: bands above and below
        { 100, 400, CRect(72, 20, 147, 320) },    // tall: bands beside
        { 20, 30, CRect(10, 20, 210, 320) },      // same ratio: the whole frame
    };
    for (const Case& c : cases) {
        CRect r = CDlgScanConfirm::FitPicture(frame, c.w, c.h);
        EXPECT_EQ(c.expected.left, r.left) << c.w << "x" << c.h;
        EXPECT_EQ(c.expected.top, r.top) << c.w << "x" << c.h;
        EXPECT_EQ(c.expected.right, r.right) << c.w << "x" << c.h;
        EXPECT_EQ(c.expected.bottom, r.bottom) << c.w << "x" << c.h;
    }
    // The dialog as it is on the screen: a wide last page with uniform grey
    // bands above and below it, a tall one with bands beside it.
    struct Shown { int w, h; bool wide; };
    const Shown shown[] = { { 400, 200, true }, { 150, 400, false } };
    for (const Shown& c : shown) {
        m_info.ReleaseMemory();
        m_info.m_nKind = 3;
        m_info.m_pLastPage = PageFile(L"page.jpg", c.w, c.h);
        CRect drawn, inner;
        Bands bands;
        Run({ [&](CDlgScanConfirm& d) {
                  ::RedrawWindow(d.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                  drawn = d.m_rcDrawn;
                  if (drawn.IsRectEmpty()) return false;
                  ::GetWindowRect(::GetDlgItem(d.m_hWnd, IDC_STATIC_PICTURE), &inner);
                  ::MapWindowPoints(nullptr, d.m_hWnd, reinterpret_cast<POINT*>(&inner), 2);
                  ::InflateRect(&inner, -1, -1);
                  bands = GreyBands(d.m_hWnd, inner, c.wide);
                  return true;
              },
              Click(IDC_BTN_STOP) });
        const char* what = c.wide ? "wide" : "tall";
        ASSERT_TRUE(bands.captured) << what;
        int from = c.wide ? inner.top : inner.left, to = c.wide ? inner.bottom : inner.right;
        int drawnFrom = c.wide ? drawn.top : drawn.left, drawnTo = c.wide ? drawn.bottom : drawn.right;
        // Grey up to the picture, the picture without a grey line, grey after it.
        EXPECT_NEAR(drawnFrom, bands.firstPicture, 1) << what;
        EXPECT_NEAR(drawnTo - 1, bands.lastPicture, 1) << what;
        EXPECT_EQ(0, bands.greyInside) << what;
        int before = bands.firstPicture - from, after = to - 1 - bands.lastPicture;
        EXPECT_GT(before, 10) << what;
        EXPECT_NEAR(before, after, 2) << what;
        EXPECT_NEAR(static_cast<double>(c.w) / c.h, static_cast<double>(drawn.Width()) / drawn.Height(), 0.05) << what;
    }
}

// The page shown is decoded within the bounds of every decode: a file that
// no page comes near (thousands of empty scans, frames far larger than their
// data, coefficients of gigabytes) shows no picture, in a child process whose
// memory stays far below what decoding it takes and which must end within
// the limit; pictures the decoder reads, some with a warning only, and the
// largest scanned page show theirs.
TEST_F(ScanConfirm, PagesBeyondTheBoundsShowNoPictureInLittleMemory)
{
    QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(120, EachShows(doctest::ProbesBeyondTheBounds(), false, 256));
    std::vector<doctest::JpegProbe> shown = doctest::ProbesTheDecoderReads();
    shown.insert(shown.end(), doctest::LargestScannedPages().begin(), doctest::LargestScannedPages().end());
    EXPECT_TRUE(EachShows(shown, true, size_t(-1)));
}

// A page file that cannot be read shows no picture, whatever it holds, and
// no second decoder reads it: a small page whose file runs on, in zeros,
// past what one decode may hold (once read whole) or past 1 GiB (once
// decoded in full by GDI+), in a child process whose memory stays far below
// that; and a page that another program holds open for writing. Once the
// file can be read, it is shown.
TEST_F(ScanConfirm, APageFileThatCannotBeReadShowsNoPicture)
{
    const std::wstring path = m_pages + L"\\unread.jpg";
    const doctest::Bytes page = doctest::MakeJpeg(300, 400, false, true);
    for (long long size : { static_cast<long long>(QorImage::kMaxJpegBytes) + 1, (1ll << 30) + 1 }) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(doctest::WriteBytesSized(path, page, size));
        QOR_EXPECT_IN_CHILD_PROCESS_WITHIN(60, !ShowsFile(path) && qortest::PeakMegabytes() < 256);
    }
    ASSERT_TRUE(doctest::WriteBytes(path, page));
    bool bSeen = true;
    ASSERT_TRUE(doctest::WhileHeldForWriting(path, [&](const std::wstring& p) { return ShowsFile(p); }, &bSeen));
    EXPECT_FALSE(bSeen) << "held open for writing";
    EXPECT_TRUE(ShowsFile(path));
}

}  // namespace

// A page whose decode uses up its time budget shows no picture, and the log
// names the file.
TEST_F(ScanConfirm, APageThatUsesUpItsDecodingTimeShowsNoPictureAndIsNamed)
{
    qortest::JpegBudgetInChecks budget(10);
    const std::wstring path = m_pages + L"\\stopped.jpg";
    ASSERT_TRUE(doctest::WriteBytes(path, doctest::PhotoJpeg({1600, 1200, 90, doctest::Photo::Sampling::S420, true})));
    EXPECT_FALSE(ShowsFile(path));
    wchar_t log[MAX_PATH] = {};
    CmnGetLogFilePath(log, MAX_PATH);
    EXPECT_NE(std::string::npos, doctest::ReadLogText(log).find(
                                     "Error:CDlgScanConfirm::LoadPicture JPEG stopped, its decoding time used up: " +
                                     std::string(path.begin(), path.end())));
    budget.Allow(uint64_t(1) << 40);
    EXPECT_TRUE(ShowsFile(path));
}
