// The main window's connection monitor: the scanner poll and its button
// (timer 103), the link check and battery reading (timer 104), the end of a
// battery-saving notice (timer 105), the idle and low-battery threads, the
// connection results sent by the connection tasks, the connection commands
// and the connection area of the window.
#include "app/DlgQorNelo.h"
#include "app/DlgConnect.h"
#include "ui/DlgPowerOffMessageBox.h"
#include "app/DlgSetEvnTab.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include <cwchar>
#include <new>
#include <process.h>

// A timer poll and a slower link check both read the scanner's state through ReadAdfStatus and
// turn it into scans, message boxes or the end of the connection. The link check leaves a press it
// reads in m_nPendingButton, and the poll takes it from there. Most ends of a connection pass
// through ClearConnection, which resets the application's record and then redraws through
// UpdateUiByConnect. The idle and low-battery threads leave the user interface to the window and
// reach it by messages. The critical section m_csMonitor guards the idle start time and the list
// of thread handles, and m_hMonitorStop ends the threads.
#define LOG_SOURCE L".\\DlgQorNelo"

namespace {
const UINT kTimerBatterySave = 105;
// In milliseconds, as are the three limits below: 15 seconds here, then 2 seconds, 15 minutes and
// a fifth of a second.
const UINT kBatterySaveElapse = 15000;
const DWORD kButtonWindow = 2000;
const DWORD kIdleLimit = 900000;
const DWORD kThreadPoll = 200;
// Messages of the scan confirmation dialog: the scanner's button acts as
// Continue; the scanner is gone.
const UINT kMsgConfirmContinue = 1925;
const UINT kMsgConfirmScannerGone = 1926;

const wchar_t kClassConfirm[] = L"DlgScanConfirmClass";
const wchar_t kClassScanProgress[] = L"DlgScanProgressMainClass";
const wchar_t kClassSettings[] = L"DlgSystemSetTabClass";
const wchar_t kClassPreview[] = L"DlgPreviewClass";
const wchar_t kClassCollecting[] = L"DlgGetingSysInfoClass";
const wchar_t kClassConnectProgress[] = L"DlgConnectProgressClass";
const wchar_t kClassConnect[] = L"DlgConnectClass";

void Log(LPCWSTR psz)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, psz);
}

BOOL IsClass(HWND hWnd, LPCWSTR pszClass)
{
    // A class name longer than 63 characters arrives cut off. It still can't match by accident,
    // because the names compared here are all shorter.
    wchar_t sz[64] = {};
    return hWnd && ::GetClassNameW(hWnd, sz, 64) && wcscmp(sz, pszClass) == 0;
}

BOOL IsPress(int nButton)
{
    // Only the values 1 and 4 count as a press; any other value, 0 included, means no press.
    return nButton == 1 || nButton == 4;
}

// Connected, with a product in the record.
BOOL IsConnectedScanner(const CQorNeloApp* pApp)
{
    return pApp->m_bWifiConnect && pApp->m_DevInfo.szProduct[0] != 0;
}

// Connected and no connection task at work: while a release or an attempt
// runs the link is the task's (a state read would cross its commands, and
// the loss it reads is the task's own, no scanner event).
BOOL IsScannerToPoll(const CQorNeloApp* pApp)
{
    return IsConnectedScanner(pApp) && !pApp->IsConnectBusy();
}

// The battery icon of a level (index into the window's ten icons), -1 for none.
int BatteryIcon(DWORD dwLevel, BOOL bFlag)
{
    int nStep;
    // A level above 100 is no usable percentage: it gives no icon with the flag set, and otherwise
    // the icon that 70 to 99 has without the flag.
    if (dwLevel > 100) return bFlag ? -1 : 2;
    if (dwLevel == 100) nStep = 0;
    else if (dwLevel >= 70) nStep = 1;
    else if (dwLevel >= 40) nStep = 2;
    else if (dwLevel >= 10) nStep = 3;
    else nStep = 4;
    // Icons lie in pairs, without and with the flag. Level 85 with the flag gives 1 * 2 + 1 = 3,
    // and level 5 without it gives 4 * 2 = 8. The highest result is 9, the last of the ten icons.
    return nStep * 2 + (bFlag ? 1 : 0);
}

// The library repeats the battery-save notice until the release: only a new one counts.
void NoteBatterySave(CDlgQorNelo& dlg, BOOL bSave)
{
    // Acts on the change from FALSE to TRUE only. The readings 1, 1, 0, 1 set the notice and start
    // the timer at the first and the last of them. The notice later makes
    // CheckOverHeatingAndZeroPower answer 2.
    if (bSave && !dlg.m_bLastBatterySave) {
        QorNeloApp()->m_bBatterySaveNotice = TRUE;
        dlg.m_nTimerBatterySave = dlg.SetTimer(kTimerBatterySave, kBatterySaveElapse);
    }
    dlg.m_bLastBatterySave = bSave;
}

// The scanner went off: the connection ends with the message of its cause.
void EndByPowerOff(CDlgQorNelo& dlg)
{
    // This has to come before ClearConnection, which wipes the model name that IsMobileScanner
    // reads. The flag set here keeps IdleThread from sending its idle message.
    if (CDlgQorNelo::IsMobileScanner()) QorNeloApp()->m_bMobilePowerOff = TRUE;
    if (dlg.m_nTimerBatterySave) {
        dlg.KillTimer(dlg.m_nTimerBatterySave);
        dlg.m_nTimerBatterySave = 0;
    }
    // The cause is worked out while the record still holds the model, the notices and the
    // temperature alarm; after ClearConnection the answer would be 5 whatever happened. The box
    // comes last, so timer ticks served while it is open find no connected scanner and don't
    // report the loss again.
    int nKind = dlg.CheckOverHeatingAndZeroPower();
    dlg.ClearConnection();
    dlg.ShowErrorMessage(nKind);
}

// The ownerless box of the monitor with its help code.
int MonitorBox(UINT uType, UINT nString, int nHelpCode)
{
    // The help code is a global that holds only while the box is open. It goes back to 0
    // afterwards so that a later box doesn't inherit it.
    g_nHelpMsgCode = nHelpCode;
    int r = CmnMessageBoxEx(uType, nString, L"", nHelpCode != 0);
    g_nHelpMsgCode = 0;
    return r;
}

// Allocated by BeginMonitorConnectionIdle and owned by IdleThread once the thread has started; the
// thread copies it and frees it at once.
struct MonitorArgs {
    CDlgQorNelo* pDlg;
};
}

// When set, this function answers in place of the scanner library, for both the poll and the link
// check.
HRESULT (*CDlgQorNelo::s_pfnReadAdfStatus)(DEVINFO_EX* pDevInfo, int* pnState, int* pnButton) = nullptr;

namespace {
HRESULT ReadAdfStatus(DEVINFO_EX* pDevInfo, int* pnState, int* pnButton)
{
    if (CDlgQorNelo::s_pfnReadAdfStatus) return CDlgQorNelo::s_pfnReadAdfStatus(pDevInfo, pnState, pnButton);
    return VtCtlGetADFStatusExN(pDevInfo, pnState, pnButton);
}
}

BOOL CDlgQorNelo::IsMobileScanner()
{
    // Only the first 14 characters are compared, so models with a longer name that begins this way
    // count too. A record wiped by ClearConnection gives FALSE, so callers that need the answer
    // ask before clearing.
    return wcsncmp(QorNeloApp()->m_DevInfo.szModel, L"Veltrano Ro310", 14) == 0;
}

BOOL CDlgQorNelo::IsConnectAttemptOut() const
{
    CQorNeloApp* pApp = QorNeloApp();
    // State 2 is the one the window shows as connecting. While the connection list is open the
    // answer is FALSE, even if a task is busy.
    return pApp->IsConnectBusy() && pApp->m_nConnectState == 2 && !m_pDlgConnect;
}

void CDlgQorNelo::ClearConnection()
{
    // Resets only what this program remembers; nothing is sent to the scanner. A caller that wants
    // the device released has to do that first, while m_DevInfo is still filled.
    CQorNeloApp* pApp = QorNeloApp();
    pApp->m_bWifiConnect = FALSE;
    pApp->m_nConnectState = 0;
    // SecureZeroMemory is not optimised away, so the connection record really leaves memory. From
    // here on IsConnectedScanner and IsMobileScanner both answer FALSE.
    SecureZeroMemory(&pApp->m_DevInfo, sizeof pApp->m_DevInfo);
    ZeroMemory(&pApp->m_WifiStatus, sizeof pApp->m_WifiStatus);
    pApp->m_bLowBatteryNotified = FALSE;
    pApp->m_bPowerOffNotified = FALSE;
    pApp->m_bBatterySaveNotice = FALSE;
    m_bLastBatterySave = FALSE;
    // A press read over the old connection must not start a scan on the next one.
    m_nPendingButton = 0;
    UpdateUiByConnect();
}

// ---- timer 103 ------------------------------------------------------------------------

void CDlgQorNelo::MonitorScanner()
{
    CQorNeloApp* pApp = QorNeloApp();
    if (!IsScannerToPoll(pApp) || IsTimerPaused()) return;
    // During a scan command the scanner is polled only while the confirmation dialog is up, since
    // there the button acts as Continue.
    if (m_bScanCommand && !::FindWindowW(kClassConfirm, nullptr)) return;

    int nState = 0, nButton = 0;
    // A failed read is passed over here and a parked press stays parked. Ending the connection
    // after a failed read is left to MonitorConnectionAlive.
    if (FAILED(ReadAdfStatus(&pApp->m_DevInfo, &nState, &nButton))) return;
    // A press that the link check read is taken now.
    if (!IsPress(nButton) && m_nPendingButton) nButton = m_nPendingButton;
    // Cleared whichever source supplied the press, so a parked press and a fresh one together
    // count as one.
    m_nPendingButton = 0;

    BOOL bPress = FALSE;
    if (IsPress(nButton)) {
        // A name being edited is finished on any press, even one that m_bNotifyState or the
        // two-second window then refuses.
        if (IsEditingFileName()) EndNameEditFirst();
        bPress = pApp->m_bNotifyState ? TRUE : FALSE;
    }

    BOOL bEnded = FALSE;
    // A take-over is tested first and leaves out the battery-save and power-off tests. The record
    // is cleared before the box opens, so a tick served meanwhile finds nothing to poll and opens
    // no second box.
    if (nState & (QNN_ADF_FORCE_RELEASE_TOOL | QNN_ADF_FORCE_RELEASE_MOBILE | QNN_ADF_FORCE_RELEASE_PC_WIFI |
                  QNN_ADF_FORCE_RELEASE_PC_USB)) {
        // Taken over by the wireless setup tool, a mobile app or another computer.
        ClearConnection();
        if (nState & QNN_ADF_FORCE_RELEASE_TOOL)
            MonitorBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_SETUP_TOOL_TOOK, 4);
        else
            MonitorBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_DISCONNECTED, 2);
        bEnded = TRUE;
    } else {
        // Noted before the power-off test, so one reading that carries both bits can still end
        // with the battery-save message instead of the general one.
        NoteBatterySave(*this, (nState & QNN_ADF_BATTERY_SAVE) != 0);
        if (nState & (QNN_ADF_DISCONNECTED | QNN_ADF_AUTO_POWER_OFF)) {
            EndByPowerOff(*this);
            bEnded = TRUE;
        }
    }
    // The confirmation dialog and the connection list hear of the loss only after the message box
    // has been closed. The return also drops a press that came with the same reading.
    if (bEnded) {
        if (HWND hConfirm = ::FindWindowW(kClassConfirm, nullptr)) ::SendMessageW(hConfirm, kMsgConfirmScannerGone, 0, 0);
        if (HWND hList = ::FindWindowW(kClassConnect, nullptr)) ::SendMessageW(hList, WM_CONNECT_LIST_REFRESH, 0, 0);
        return;
    }

    if (!IsPress(nButton)) return;
    // Every press that looks accepted restarts the two-second window.
    DWORD dwNow = CmnGetTickCount();
    // The first press has no predecessor (tick 0) and passes. Refused presses move the tick too:
    // with presses at 10000, 11500, 13000 and 15000, the second and third come 1500 after their
    // predecessor and are refused, and the fourth comes 2000 after and passes. The unsigned
    // difference stays right when the tick count wraps.
    if (bPress && m_dwLastButtonTick && dwNow - m_dwLastButtonTick < kButtonWindow) bPress = FALSE;
    m_dwLastButtonTick = dwNow;
    if (!bPress) return;

    if (IsIconic()) ShowWindow(SW_RESTORE);
    // GetActiveWindow sees only this thread's windows and is null while another program is in
    // front. The last active popup is raised rather than the main window, because an open dialog
    // would be blocking the latter.
    if (::GetActiveWindow() != m_hWnd) {
        if (HWND hPopup = ::GetLastActivePopup(m_hWnd)) ::SetForegroundWindow(hPopup);
    }
    // Settle the window in front, one window at a time; a window once handled
    // ends the loop when it comes to the front again.
    std::vector<HWND> handled;
    // With a message box over the settings dialog over the main window, the first round cancels
    // the box, the second confirms the settings, and the third reaches the main window and starts
    // the scan.
    HWND hNext = ::GetActiveWindow();
    for (;;) {
        HWND hActive = hNext;
        if (!hActive || hActive == m_hWnd) {
            OnBnClickedBtnScan();
            return;
        }
        // A window that is still in front after its turn has refused to close. The press is then
        // dropped, which also keeps this loop from running forever.
        for (HWND h : handled)
            if (h == hActive) return;
        handled.push_back(hActive);
        if (IsClass(hActive, kClassSettings)) {
            // The settings are confirmed, not cancelled as other dialogs are. Moving the focus to
            // OK first takes it away from a field that is being edited.
            if (HWND hOk = ::GetDlgItem(hActive, IDOK)) ::SetFocus(hOk);
            ::SendMessageW(hActive, WM_MSG_CLICKED_OK, 0, 0);
            hNext = ::GetActiveWindow();
            continue;
        }
        // In a running scan the press continues the confirmation dialog or is ignored over the
        // progress window. Windows not matched here are closed below.
        if (m_bScanInProgress) {
            if (IsClass(hActive, kClassConfirm)) {
                ::SendMessageW(hActive, kMsgConfirmContinue, 0, 0);
                return;
            }
            if (IsClass(hActive, kClassScanProgress)) return;
        } else {
            // The preview and windows whose parent is the preview stay open, and the scan starts
            // beside them.
            if (IsClass(hActive, kClassPreview) || IsClass(::GetParent(hActive), kClassPreview)) {
                OnBnClickedBtnScan();
                return;
            }
            // These two show work in progress that must not be cancelled by the button, so the
            // press is dropped.
            if (IsClass(hActive, kClassCollecting) || IsClass(hActive, kClassConnectProgress)) return;
        }
        // Our own dialogs end through their object; others (message boxes) through the system.
        CDialog* pDlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hActive));
        // FromHandlePermanent gives null for a window without an MFC object of its own, such as a
        // system message box.
        if (pDlg)
            pDlg->EndDialog(IDCANCEL);
        else
            ::EndDialog(hActive, IDCANCEL);
        // The owner comes next, also while the system has not yet moved the activation to it.
        hNext = ::GetActiveWindow();
        // EndDialog only marks the dialog for closing; its window still exists here, so its owner
        // can be asked for. With no owner this yields null, which the next round treats like the
        // main window.
        if (!hNext || hNext == hActive || !::IsWindowVisible(hNext)) hNext = ::GetWindow(hActive, GW_OWNER);
    }
}

// ---- timer 104 ------------------------------------------------------------------------

void CDlgQorNelo::MonitorConnectionAlive()
{
    CQorNeloApp* pApp = QorNeloApp();
    BOOL bBattery = FALSE;
    // No battery reading while a scanner command runs: commands must not overlap.
    if (IsScannerToPoll(pApp) && IsMobileScanner() && !m_bScanCommand) {
        // The reading is only fetched and shown here. Acting on it waits until the state read
        // below has shown that the scanner is still there.
        bBattery = pApp->GetBatteryStatus();
        if (bBattery) UpdateUiByConnect();
    }
    // The conditions are tested afresh after the battery reading. A paused timer skips this state
    // read but not the battery reading above.
    if (IsScannerToPoll(pApp) && !m_bScanCommand && !IsTimerPaused()) {
        int nState = 0, nButton = 0;
        // Unlike in MonitorScanner, one failed read ends the connection here. The box is left out
        // during an idle disconnect, where OnConnectIdleMax asks its own question.
        if (FAILED(ReadAdfStatus(&pApp->m_DevInfo, &nState, &nButton))) {
            pApp->DisconnectToScannerSilent();
            if (!pApp->m_bIdleDisconnect) {
                SetHelpInfoId(L"nelo_win_msg_11_009", L"MSGBOX");
                CmnMessageBox(m_hWnd, MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_DISCONNECTED, L"", TRUE);
                SetHelpInfoId(L"", L"DIALOG");
            }
            return;
        }
        // The press is not lost: timer 103 takes it at its next tick.
        if (IsPress(nButton)) m_nPendingButton = nButton;
        // A take-over is ended by timer 103, which reads the state again at its next tick.
        if (nState & (QNN_ADF_FORCE_RELEASE_TOOL | QNN_ADF_FORCE_RELEASE_MOBILE | QNN_ADF_FORCE_RELEASE_PC_WIFI |
                      QNN_ADF_FORCE_RELEASE_PC_USB))
            return;
        // The return matters: EndByPowerOff has wiped the record, and CheckBatteryPower below
        // would work on zeros.
        if (nState & QNN_ADF_DISCONNECTED) {
            EndByPowerOff(*this);
            return;
        }
        BOOL bSave = (nState & QNN_ADF_BATTERY_SAVE) != 0;
        NoteBatterySave(*this, bSave);
        // While the scanner reports battery saving, the low-battery check is left out for this
        // tick.
        if (bSave) return;
    }
    if (bBattery && IsMobileScanner()) pApp->CheckBatteryPower();
}

// ---- power-off ------------------------------------------------------------------------

int CDlgQorNelo::CheckOverHeatingAndZeroPower()
{
    // The answer selects the branch in ShowErrorMessage: 1 shows nothing, 2 offers the power-off
    // setting, 4 reports the battery temperature and 5 is a plain disconnect. The first cause that
    // applies wins. Causes 1 and 2 clear their flag when read, so a second call can answer
    // differently.
    CQorNeloApp* pApp = QorNeloApp();
    if (!IsMobileScanner()) return 5;
    if (pApp->m_bPowerOffNotified) {
        pApp->m_bPowerOffNotified = FALSE;
        return 1;
    }
    if (pApp->m_bBatterySaveNotice) {
        pApp->m_bBatterySaveNotice = FALSE;
        return 2;
    }
    if (pApp->m_WifiStatus.dwBatteryTempAlarm) return 4;
    return 5;
}

void CDlgQorNelo::ShowErrorMessage(int nKind)
{
    CQorNeloApp* pApp = QorNeloApp();
    switch (nKind) {
    case 1:
        break;
    case 2: {
        // The idle question takes the place of this box when the idle limit released a mobile
        // scanner.
        if (pApp->m_bIdleMobile) break;
        CString strButton;
        strButton.LoadString(IDS_BTN_POWER_SETTING);
        CDlgPowerOffMessageBox box(strButton);
        g_nHelpMsgCode = 15;
        INT_PTR r = box.DoModal();
        // Reset before the settings open, since that dialog runs modally and would otherwise work
        // under this box's help code.
        g_nHelpMsgCode = 0;
        if (r == CDlgPowerOffMessageBox::RESULT_SETTING) OpenPowerOffSetting();
        break;
    }
    case 4:
        MonitorBox(MB_ICONINFORMATION | MB_SETFOREGROUND, IDS_MSG_BATTERY_TEMPERATURE, 17);
        break;
    default:
        if (!pApp->m_bIdleDisconnect) MonitorBox(MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST, IDS_MSG_DISCONNECTED, 2);
        break;
    }
}

void CDlgQorNelo::OpenPowerOffSetting()
{
    // An open settings dialog is switched to the page instead of opening a second one. A window
    // found by class but without a CDlgSetEvnTab object in this thread's map falls through to a
    // new dialog.
    if (HWND hSettings = ::FindWindowW(kClassSettings, nullptr)) {
        if (CDlgSetEvnTab* pTab = dynamic_cast<CDlgSetEvnTab*>(CWnd::FromHandlePermanent(hSettings))) {
            pTab->SetPowerOffTabSelect();
            return;
        }
    }
    CDlgSetEvnTab* pDlg = new (std::nothrow) CDlgSetEvnTab;
    if (!pDlg) return;
    pDlg->m_nScannerType = g_Cfg.nScannerType;
    pDlg->m_nInitTab = 2;
    pDlg->DoModal();
    pDlg->DestroyWindow();
    delete pDlg;
}

// ---- idle and low-battery threads ----------------------------------------------------

namespace {
// Declared ahead because the functions that start these threads come before their bodies.
UINT IdleThread(LPVOID pParam);
UINT LowBatteryThread(LPVOID pParam);

// Carries a plain thread function and its argument through _beginthreadex, which expects a
// __stdcall entry. It belongs to the new thread once that has started, and to the caller if the
// start fails.
struct ThreadStart {
    UINT (*pfn)(LPVOID);
    LPVOID pParam;
};

unsigned __stdcall ThreadEntry(void* p)
{
    // Copied and freed before the function runs, so nothing stays allocated for the life of the
    // thread.
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    return start.pfn(start.pParam);
}

// Keeps the handle of a monitor thread started; those of the threads that
// have ended are closed here (the caller holds m_csMonitor).
void KeepMonitorThread(std::vector<HANDLE>& threads, HANDLE hThread)
{
    for (auto it = threads.begin(); it != threads.end();) {
        // A wait of 0 only asks whether the thread has ended. It must not block, because the
        // caller holds the lock that IdleThread also needs.
        if (::WaitForSingleObject(*it, 0) == WAIT_OBJECT_0) {
            ::CloseHandle(*it);
            it = threads.erase(it);
        } else {
            ++it;
        }
    }
    threads.push_back(hThread);
}
}

void CDlgQorNelo::BeginMonitorConnectionIdle()
{
    Log(L"Start:CDlgQorNelo::BeginMonitorConnectionIdle");
    // Without the stop event a thread could not be ended, and a window being destroyed must gain
    // no new ones.
    if (m_bDestroying || !m_hMonitorStop) return;
    EnterCriticalSection(&m_csMonitor);
    // The thread counting takes a fresh start; one that has stopped counting is replaced.
    m_dwIdleStart = CmnGetTickCount();
    // IdleThread clears this flag under the same lock in which it reads the start time. So either
    // the running thread sees the new start, or the flag is already 0 and a new thread is made; no
    // start gets lost.
    BOOL bRunning = m_bIdleRunning.load() != 0;
    if (!bRunning) {
        MonitorArgs* pArgs = new (std::nothrow) MonitorArgs{ this };
        ThreadStart* pStart = pArgs ? new (std::nothrow) ThreadStart{ &IdleThread, pArgs } : nullptr;
        HANDLE h = pStart ? reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadEntry, pStart, 0, nullptr)) : nullptr;
        if (h) {
            // Set before the lock is released. The new thread has to take the lock first, so it
            // can't clear the flag before it is set here.
            m_bIdleRunning = 1;
            KeepMonitorThread(m_monitorThreads, h);
        } else {
            // With no thread started, both objects still belong to this function. The flag stays
            // 0, so the next call tries again.
            delete pStart;
            delete pArgs;
        }
    }
    LeaveCriticalSection(&m_csMonitor);
    Log(L"End  :CDlgQorNelo::BeginMonitorConnectionIdle");
}

namespace {
UINT IdleThread(LPVOID pParam)
{
    MonitorArgs args = *static_cast<MonitorArgs*>(pParam);
    delete static_cast<MonitorArgs*>(pParam);
    CDlgQorNelo* pDlg = args.pDlg;
    CQorNeloApp* pApp = QorNeloApp();
    BOOL bSend = FALSE;
    for (;;) {
        EnterCriticalSection(&pDlg->m_csMonitor);
        // The count starts at the latest start (a start while the thread runs begins it again).
        DWORD dwStart = pDlg->m_dwIdleStart;
        // A lost connection or a running scan ends the thread, not just the count; counting
        // resumes only with another call of BeginMonitorConnectionIdle.
        BOOL bGoOn = pApp->m_bWifiConnect && !pDlg->m_bScanInProgress;
        // A start at 1000000 is due at 1900000. The count goes on while the timers are paused, so
        // a limit passed in that time takes effect as soon as the pause ends.
        BOOL bDue = bGoOn && !pDlg->IsTimerPaused() && CmnGetTickCount() - dwStart >= kIdleLimit;
        if (!bGoOn || bDue) {
            // From here a new start needs a new thread.
            pDlg->m_bIdleRunning = 0;
            bSend = bDue && !pApp->m_bMobilePowerOff;
        }
        LeaveCriticalSection(&pDlg->m_csMonitor);
        if (!bGoOn || bDue) break;
        // The wait serves as the pause between two checks and as the stop signal, so a stop
        // doesn't have to sit out the interval.
        if (::WaitForSingleObject(pDlg->m_hMonitorStop, kThreadPoll) == WAIT_OBJECT_0) return 0;
    }
    // The message is sent outside the lock, because the window's thread takes m_csMonitor itself
    // and both would otherwise wait for each other. The stop event is asked once more, since it
    // may have been set after the last wait.
    if (bSend && ::WaitForSingleObject(pDlg->m_hMonitorStop, 0) != WAIT_OBJECT_0) {
        if (HWND hMain = pDlg->m_hWnd) {
            // The send returns only after the handler is done, its question box included. Both
            // flags therefore hold for the whole idle disconnect and silence the other disconnect
            // messages. The model is asked now, while the record is still filled.
            pApp->m_bIdleMobile = CDlgQorNelo::IsMobileScanner();
            pApp->m_bIdleDisconnect = TRUE;
            ::SendMessageW(hMain, WM_CONNECT_IDLE_MAX, 0, 0);
            pApp->m_bIdleMobile = FALSE;
            pApp->m_bIdleDisconnect = FALSE;
        }
    }
    return 0;
}

UINT LowBatteryThread(LPVOID pParam)
{
    CDlgQorNelo* pDlg = static_cast<CDlgQorNelo*>(pParam);
    CQorNeloApp* pApp = QorNeloApp();
    for (;;) {
        // A scanner that has gone while the alarm waited ends it without a message.
        if (!IsConnectedScanner(pApp) || !CDlgQorNelo::IsMobileScanner()) break;
        if (!pDlg->m_bScanCommand && !pDlg->IsTimerPaused()) {
            // Posted, not sent, so the thread ends at once instead of waiting for the user to
            // close the box.
            if (HWND hMain = pDlg->m_hWnd) ::PostMessageW(hMain, WM_SHOW_LOW_BATTERY_MSG, 0, 0);
            break;
        }
        if (::WaitForSingleObject(pDlg->m_hMonitorStop, kThreadPoll) == WAIT_OBJECT_0) break;
    }
    // Each way out of the loop passes here; without it no later alarm could start.
    pDlg->m_bLowBatteryIdle = 1;
    return 0;
}
}

void CDlgQorNelo::BeginLowBatteryAlarm()
{
    if (m_bDestroying || !m_hMonitorStop) return;
    int nIdle = 1;
    // Changes the flag from 1 to 0 in one step, so requests that arrive while an alarm thread is
    // at work are dropped.
    if (!m_bLowBatteryIdle.compare_exchange_strong(nIdle, 0)) return;
    ThreadStart* pStart = new (std::nothrow) ThreadStart{ &LowBatteryThread, this };
    HANDLE h = pStart ? reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadEntry, pStart, 0, nullptr)) : nullptr;
    if (!h) {
        delete pStart;
        // The claim is given back when the thread could not start, or the alarm would stay
        // blocked.
        m_bLowBatteryIdle = 1;
        return;
    }
    EnterCriticalSection(&m_csMonitor);
    KeepMonitorThread(m_monitorThreads, h);
    LeaveCriticalSection(&m_csMonitor);
}

void CDlgQorNelo::StopMonitorThreads()
{
    if (m_hMonitorStop) ::SetEvent(m_hMonitorStop);
    for (;;) {
        // Each handle is taken out under the lock but waited for outside it, because IdleThread
        // needs the lock to finish. Looking at the list again each round also catches a handle
        // added during a wait.
        EnterCriticalSection(&m_csMonitor);
        HANDLE h = nullptr;
        if (!m_monitorThreads.empty()) {
            h = m_monitorThreads.back();
            m_monitorThreads.pop_back();
        }
        LeaveCriticalSection(&m_csMonitor);
        if (!h) break;
        // IdleThread may be inside SendMessageW to this window. A plain wait would then never end,
        // so sent messages have to be served meanwhile.
        WaitServingSentMessages(h);
        ::CloseHandle(h);
    }
}

// ---- messages -------------------------------------------------------------------------

LRESULT CDlgQorNelo::OnConnectingChanged(WPARAM, LPARAM)
{
    UpdateUiByConnect();
    return 0;
}

LRESULT CDlgQorNelo::OnCconnectEnd(WPARAM wParam, LPARAM lParam)
{
    Log(L"Start:CDlgQorNelo::OnCconnectEnd");
    UpdateUiByConnect();
    // The result travels in the low 32 bits of wParam. Going through DWORD drops the upper half on
    // 64-bit builds and keeps a failure code negative.
    HRESULT hr = static_cast<HRESULT>(static_cast<DWORD>(wParam));
    if (hr == S_OK) {
        if (HWND hList = ::FindWindowW(kClassConnect, nullptr)) ::SendMessageW(hList, WM_CONNECT_LIST_CLOSE, 0, 0);
        if (IsMobileScanner()) QorNeloApp()->CheckBatteryPower();
        // The idle time counts from the successful connection.
        BeginMonitorConnectionIdle();
    } else if (lParam == 1) {
        // Failures are shown only when the sender passed 1 in lParam; otherwise they stay silent.
        if (hr == QNN_E_PASSWORD)
            MonitorBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_WRONG_PASSWORD, 0);
        else
            MonitorBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_CONNECT_FAILED, 12);
    }
    Log(L"End  :CDlgQorNelo::OnCconnectEnd");
    return 0;
}

LRESULT CDlgQorNelo::OnDisconnectEnd(WPARAM wParam, LPARAM)
{
    DWORD dwResult = static_cast<DWORD>(wParam);
    // The results 0 and 2 need no message.
    if (dwResult == 0 || dwResult == 2) return 0;
    // Stays empty for the password text. Code 0x80211003 is inserted as "80211003", while
    // 0x8021100B goes in as the signed decimal -2145316853.
    CString strInsert;
    UINT nString;
    switch (dwResult) {
    case 0x80211008: nString = IDS_MSG_PSWD_CHECK_TOOL; break;
    case 0x80211001: nString = IDS_MSG_COMM_ERROR_NETWORK; break;
    case 0x80211003: nString = IDS_MSG_COMM_ERROR_PORT; break;
    case 0x8021100B: nString = IDS_MSG_WIFI_USB_BUSY; break;
    default: nString = IDS_MSG_COMM_ERROR_POWER; break;
    }
    // The texts read "(0x%s)": the code goes in as hexadecimal digits.
    if (nString != IDS_MSG_PSWD_CHECK_TOOL && nString != IDS_MSG_WIFI_USB_BUSY) strInsert.Format(L"%x", dwResult);
    else if (nString == IDS_MSG_WIFI_USB_BUSY) strInsert.Format(L"%d", static_cast<int>(dwResult));
    CmnMessageBox(m_hWnd, MB_ICONWARNING | MB_SETFOREGROUND, nString, strInsert, FALSE);
    return 0;
}

LRESULT CDlgQorNelo::OnConnectIdleMax(WPARAM, LPARAM)
{
    if (m_bDestroying) return 0;
    Log(L"Start:CDlgQorNelo::OnConnectIdleMax");
    CQorNeloApp* pApp = QorNeloApp();
    // The release is started before the question, so the scanner is let go even if nobody answers.
    // A yes then searches for it again.
    pApp->DisconnectToScanner();
    if (MonitorBox(MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND, IDS_MSG_IDLE_DISCONNECT, 3) == IDYES) {
        // A search is refused while the release runs: an early answer waits for it.
        pApp->WaitForLastTask();
        BeginAutoConnect(TRUE);
    }
    Log(L"End  :CDlgQorNelo::OnConnectIdleMax");
    return 0;
}

LRESULT CDlgQorNelo::OnConnectTrouble(WPARAM, LPARAM)
{
    ClearConnection();
    return 0;
}

LRESULT CDlgQorNelo::OnOsSuspend(WPARAM wParam, LPARAM)
{
    CQorNeloApp* pApp = QorNeloApp();
    // A connection task at work keeps the record: an attempt is cut short and
    // its task releases what it reserved; a disconnect task releases anyway.
    BOOL bTaskAtWork = pApp->CancelConnectAttempt() || pApp->IsConnectBusy();
    if (!bTaskAtWork) {
        // The release is tried only while a network is there to carry it. The local record is
        // cleared in either case, after the release has used it.
        if (pApp->m_bWifiConnect && CmnIsNetworkAlive()) VtCtlReleaseDeviceExN(&pApp->m_DevInfo, 1);
        ClearConnection();
    }
    if (wParam == 1) MonitorBox(MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST, IDS_MSG_DISCONNECTED, 2);
    return 0;
}

LRESULT CDlgQorNelo::OnStopAutoConnect(WPARAM, LPARAM)
{
    StopAutoConnect();
    return 0;
}

LRESULT CDlgQorNelo::OnRunLowBatteryAlarm(WPARAM, LPARAM)
{
    BeginLowBatteryAlarm();
    return 0;
}

LRESULT CDlgQorNelo::OnShowLowBatteryMsg(WPARAM, LPARAM)
{
    MonitorBox(MB_ICONWARNING | MB_SETFOREGROUND, IDS_MSG_LOW_BATTERY, 14);
    return 0;
}

// ---- commands -------------------------------------------------------------------------

void CDlgQorNelo::OnBnClickedBtnConnect()
{
    Log(L"Start:CDlgQorNelo::OnBnClickedBtnConnect");
    CQorNeloApp* pApp = QorNeloApp();
    HMENU hMenu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_CONNECT_MENU));
    if (!hMenu) return;
    HMENU hPopup = ::GetSubMenu(hMenu, 0);
    // The button's menu is loaded anew at each click and starts with its resource states, so the
    // same states are applied to it and to the main menu.
    UINT uDisconnect = MF_BYCOMMAND | (pApp->m_bWifiConnect ? MF_ENABLED : MF_GRAYED);
    // No list while an attempt of a connection task is out: it would read the search results too.
    UINT uConnect = MF_BYCOMMAND | (IsConnectAttemptOut() ? MF_GRAYED : MF_ENABLED);
    ::EnableMenuItem(hPopup, ID_TOOL_DISCONNECT, uDisconnect);
    ::EnableMenuItem(hPopup, ID_TOOL_CONNECT, uConnect);
    m_menuMain.EnableMenuItem(ID_TOOL_DISCONNECT, uDisconnect);
    m_menuMain.EnableMenuItem(ID_TOOL_CONNECT, uConnect);
    CRect rc;
    m_btnConnect.GetWindowRect(&rc);
    int x = rc.left < 0 ? 0 : rc.left;
    ::TrackPopupMenu(hPopup, TPM_LEFTBUTTON, x, rc.bottom, 0, m_hWnd, nullptr);
    ::DestroyMenu(hMenu);
    Log(L"End  :CDlgQorNelo::OnBnClickedBtnConnect");
}

void CDlgQorNelo::OnConnect()
{
    Log(L"Start:CDlgQorNelo::OnConnect");
    CQorNeloApp* pApp = QorNeloApp();
    if (IsEditingFileName()) EndNameEditFirst();
    // The dialog runs modally but messages still arrive, so the command can come again. The open
    // list, or a box above it, is then brought forward.
    if (m_pDlgConnect) {
        if (m_pDlgConnect->m_hWnd) {
            if (CWnd* pPopup = m_pDlgConnect->GetLastActivePopup()) pPopup->SetForegroundWindow();
        }
        return;
    }
    if (IsConnectAttemptOut()) {
        Log(L"End  :CDlgQorNelo::OnConnect a connection attempt runs");
        return;
    }
    // Only the list reads the search results from here on.
    if (m_nTimerAutoSearch || m_nTimerAutoSearchPoll) StopAutoConnect();
    CDlgConnect* pDlg = new (std::nothrow) CDlgConnect(this);
    if (!pDlg) return;
    // Set before DoModal, because messages served during it read the pointer, as
    // IsConnectAttemptOut does. It is cleared before the object is deleted so that no handler
    // meets a dead pointer.
    m_pDlgConnect = pDlg;
    pDlg->DoModal();
    pDlg->DestroyWindow();
    m_pDlgConnect = nullptr;
    delete pDlg;
    // Whether the connect command is available depends on m_pDlgConnect, so the menu is brought up
    // to date after that has changed.
    UpdateUiByConnect();
    Log(L"End  :CDlgQorNelo::OnConnect");
}

void CDlgQorNelo::OnDisconnect()
{
    Log(L"Start:CDlgQorNelo::OnDisconnect");
    CQorNeloApp* pApp = QorNeloApp();
    pApp->DisconnectToScanner();
    // Unlike ClearConnection, this leaves m_DevInfo alone, since a release still running as a task
    // needs the record.
    pApp->m_bWifiConnect = FALSE;
    pApp->m_nConnectState = 0;
    ZeroMemory(&pApp->m_WifiStatus, sizeof pApp->m_WifiStatus);
    pApp->m_bLowBatteryNotified = FALSE;
    pApp->m_bPowerOffNotified = FALSE;
    pApp->m_bBatterySaveNotice = FALSE;
    m_bLastBatterySave = FALSE;
    UpdateUiByConnect();
    Log(L"End  :CDlgQorNelo::OnDisconnect");
}

// ---- the connection area ---------------------------------------------------------------

void CDlgQorNelo::UpdateUiByConnect()
{
    CQorNeloApp* pApp = QorNeloApp();
    if (!m_hWnd || !pApp) return;
    CString strName;
    BOOL bBattery = FALSE;
    int nIcon = -1;
    // Emptied first, so a missing connection or battery reading leaves no old percentage behind.
    m_strBattery.Empty();
    if (pApp->m_bWifiConnect) {
        strName = pApp->m_DevInfo.szScannerName;
        m_btnScan.EnableWindow(TRUE);
        m_btnScan.ShowWindow(SW_SHOW);
        m_staticScanIcon.ShowWindow(SW_HIDE);
        m_menuMain.EnableMenuItem(ID_TOOL_SCAN, MF_BYCOMMAND | MF_ENABLED);
        m_menuMain.EnableMenuItem(ID_TOOL_DISCONNECT, MF_BYCOMMAND | MF_ENABLED);
        const WIFI_STATUS_EX& ws = pApp->m_WifiStatus;
        if (IsMobileScanner() && ws.dwBatteryValid) {
            bBattery = TRUE;
            // A level above 100 is shown as "-%", and 85 as "85%". BatteryIcon applies the same
            // limit to the picture.
            if (ws.dwBatteryLevel > 100)
                m_strBattery.Format(L"%s%%", L"-");
            else
                m_strBattery.Format(L"%d%%", static_cast<int>(ws.dwBatteryLevel));
            nIcon = BatteryIcon(ws.dwBatteryLevel, ws.dwBatteryFlag != 0);
        }
    } else {
        // The text for a connection being sought appears only when automatic connecting is on, the
        // connection type is 0 and a search or attempt runs. Otherwise the scanner counts as off.
        BOOL bAuto = g_Cfg.nAutoConnect && pApp->m_nConnectType == 0 &&
                     (pApp->m_nConnectState == 1 || pApp->m_nConnectState == 2);
        strName.LoadString(bAuto ? IDS_CONNECT_NONE : IDS_CONNECT_OFF);
        m_btnScan.EnableWindow(FALSE);
        m_btnScan.ShowWindow(SW_HIDE);
        m_staticScanIcon.ShowWindow(SW_SHOW);
        m_menuMain.EnableMenuItem(ID_TOOL_SCAN, MF_BYCOMMAND | MF_GRAYED);
        m_menuMain.EnableMenuItem(ID_TOOL_DISCONNECT, MF_BYCOMMAND | MF_GRAYED);
    }
    // The list is refused while an attempt of a connection task is out.
    m_menuMain.EnableMenuItem(ID_TOOL_CONNECT, MF_BYCOMMAND | (IsConnectAttemptOut() ? MF_GRAYED : MF_ENABLED));
    ::SetDlgItemTextW(m_hWnd, IDC_STATIC_SCANNER_NAME, strName);
    if (m_pToolTip && m_pToolTip->m_hWnd) {
        TTTOOLINFOW ti = { sizeof(ti) };
        // With this flag uId holds the control's window handle, and the tooltip finds the entry by
        // hwnd and uId together. The text has to live only until the send returns.
        ti.uFlags = TTF_IDISHWND;
        ti.hwnd = m_hWnd;
        ti.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(m_hWnd, IDC_STATIC_SCANNER_NAME));
        ti.lpszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(strName));
        m_pToolTip->SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    HWND hText = ::GetDlgItem(m_hWnd, IDC_STATIC_BATTERY_TEXT);
    HWND hIcon = ::GetDlgItem(m_hWnd, IDC_STATIC_BATTERY_ICON);
    if (hIcon) {
        if (nIcon >= 0 && m_hIconBattery[nIcon])
            ::SendMessageW(hIcon, STM_SETICON, reinterpret_cast<WPARAM>(m_hIconBattery[nIcon]), 0);
        ::ShowWindow(hIcon, bBattery && nIcon >= 0 ? SW_SHOW : SW_HIDE);
    }
    if (hText) ::ShowWindow(hText, bBattery ? SW_SHOW : SW_HIDE);
    // -1 stands for no reading. A level above 100 is stored as it came.
    m_nBatteryLevel = bBattery ? static_cast<int>(pApp->m_WifiStatus.dwBatteryLevel) : -1;

    if (HWND hBand = ::GetDlgItem(m_hWnd, IDC_STATIC_STATUS_BAR)) {
        CRect rc;
        ::GetWindowRect(hBand, &rc);
        // GetWindowRect gives screen coordinates, while InvalidateRect expects those of the client
        // area.
        ScreenToClient(&rc);
        InvalidateRect(&rc);
    }
    // Copies the members bound to controls into them, so it has to follow the code that fills
    // those members.
    UpdateData(FALSE);
    UINT nState;
    switch (pApp->m_nConnectState) {
    case 1: nState = IDS_STATE_SEARCHING; break;
    case 2: nState = IDS_STATE_CONNECTING; break;
    case 3: nState = IDS_STATE_READY; break;
    case 4: nState = IDS_STATE_SCANNING; break;
    // State 0, which ClearConnection sets, and any value not listed show the text for no
    // connection.
    default: nState = IDS_STATE_NONE; break;
    }
    CString strState;
    strState.LoadString(nState);
    ::SetDlgItemTextW(m_hWnd, IDC_STATIC_CONNECT_STATE, strState);
}
