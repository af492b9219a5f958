// Running the application's main window in a test, driven step by step.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "app/DlgConnect.h"
#include "app/DlgQorNelo.h"
#include "app/QorNeloApp.h"
#include "app_test_util.h"

namespace apptest {

// One step of a run; a step returning false runs again on the next tick.
typedef std::function<bool(CDlgQorNelo&)> MainStep;

struct MainRunHooks {
    // On every tick before the steps; true holds the steps back for this tick.
    std::function<bool(CDlgQorNelo&)> before;
    // On every tick once the steps are done; true holds the close back.
    std::function<bool(CDlgQorNelo&)> atEnd;
    // Added to the failure of a step that did not finish in time.
    std::function<std::string()> note;
    // After the window closed and the queue threads ended.
    std::function<void(CDlgQorNelo&)> after;
};

// Runs the main window of the application with the steps, one per 20 ms tick,
// within limitMs in all; then closes it.
inline void RunMainWindow(CQorNeloApp& app, const std::vector<MainStep>& steps, DWORD limitMs,
                          const MainRunHooks& hooks = {})
{
    CDlgQorNelo* pDlg = new CDlgQorNelo;
    app.m_pDlgMain = pDlg;
    app.m_pMainWnd = pDlg;
    size_t next = 0;
    DWORD start = GetTickCount();
    TimerDriver driver([&]() {
        if (!pDlg->m_hWnd) return false;
        if (hooks.before && hooks.before(*pDlg)) return false;
        if (next < steps.size()) {
            if (steps[next](*pDlg)) ++next;
            if (GetTickCount() - start > limitMs) {
                ADD_FAILURE() << "step " << next << " did not finish" << (hooks.note ? hooks.note() : std::string());
                next = steps.size();
            }
            return false;
        }
        if (hooks.atEnd && hooks.atEnd(*pDlg)) return false;
        PostMessageW(pDlg->m_hWnd, WM_CLOSE, 0, 0);
        return true;
    });
    pDlg->DoModal();
    EXPECT_EQ(steps.size(), next);
    app.JoinQueueThreads();
    if (hooks.after) hooks.after(*pDlg);
    app.m_pDlgMain = nullptr;
    app.m_pMainWnd = nullptr;
    delete pDlg;
}

// A list dialog still open (a step that did not finish) is cancelled: the
// main window does not close under it. True while one is open.
inline bool CancelOpenList(CDlgQorNelo& dlg)
{
    if (!dlg.m_pDlgConnect || !dlg.m_pDlgConnect->m_hWnd) return false;
    dlg.m_pDlgConnect->PostMessage(WM_COMMAND, IDCANCEL);
    return true;
}

}  // namespace apptest
