// The main window's automatic connection: the start-up handler, the search
// driven by timers 230 and 231, the choice among the found scanners, the
// state checks before a connection and the window's timer dispatch.
#include "app/DlgQorNelo.h"
#include "ui/DlgMessageBox.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"
#include "filedb/QorNeloDb.h"
#include <cstring>

#define LOG_SOURCE L".\\DlgQorNelo"

namespace {
// One request goes out every 5 seconds and its answer is polled once a second, at most five times.
// The first request leaves at 0 s and the twelfth at about 55 s, so a search without a result
// gives up after just under a minute.
const UINT kSearchRequestElapse = 5000;
const UINT kSearchResponseElapse = 1000;
const int kMaxSearchSends = 12;
const int kMaxSearchPolls = 5;
const UINT kTimerMonitor = 103;
const UINT kTimerAlive = 104;
const UINT kTimerBatterySave = 105;

// A search still running is cancelled first, so each request starts afresh and the result polls
// refer to the latest one.
void SendSearch()
{
    VtCtlCancelSearchScannerExN();
    VtCtlSearchScannerExN(0, "0.0.0.0", 500, 3, 5, "0000000000000000");
}

// The scanner history's key of a record (as the connection tasks build it).
void MacText(const DEVINFO_EX& dev, char* pszOut, int cbOut)
{
    // Six bytes become lower-case hex pairs joined by dashes: 0x00, 0x1b, 0xa9 gives "00-1b-a9-"
    // and so on, and the Truncate cuts the last dash. The caller compares with strcmp, so case and
    // dashes must match the stored text exactly.
    CString strMac;
    for (int i = 0; i < 6; ++i) strMac.AppendFormat(L"%s%02x-", L"", dev.abMacAddress[i]);
    strMac.Truncate(strMac.GetLength() - 1);
    CmnCStringToChar(strMac, pszOut, cbOut);
}
}

void CDlgQorNelo::WarnNetworkDown()
{
    CString strCheck;
    strCheck.LoadString(IDS_CHECK_DONT_SHOW_AGAIN);
    CDlgMessageBox box(strCheck, TRUE);
    g_nHelpMsgCode = 1;
    box.DoModal();
    g_nHelpMsgCode = 0;
    g_Cfg.nNetworkWarning = box.GetCheckState() ? 0 : 1;
    g_CfgMgr.SaveConfig(g_Cfg);
}

// TRUE does not mean that a search is running: it is also returned when the setting is off and
// nothing forces the search, and when the user was warned that the network is down.
BOOL CDlgQorNelo::BeginAutoConnect(BOOL bForce)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgQorNelo::BeginAutoConnect");
    CQorNeloApp* pApp = QorNeloApp();
    if (!g_Cfg.nAutoConnect && !bForce) return TRUE;
    // The search runs on this window's timers.
    if (!m_hWnd) return FALSE;
    if (pApp->IsConnectBusy()) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::BeginAutoConnect a connection task runs");
        return FALSE;
    }
    // With the warning switched off, a dead network does not stop the start here. The search
    // begins, and SendRequest finds the network dead at the next request and ends it without a
    // box.
    if (!CmnIsNetworkAlive() && g_Cfg.nNetworkWarning) {
        WarnNetworkDown();
        pApp->m_nConnectState = 0;
        UpdateUiByConnect();
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::BeginAutoConnect CmnIsNetworkAlive() = FALSE");
        return TRUE;
    }
    // A retry from SendRequest comes through here again, so the list and the counters must start
    // from zero; CreateDevList only appends to what is there.
    SecureZeroMemory(m_DevList, sizeof m_DevList);
    m_nDevCount = 0;
    m_nSearchSends = 0;
    m_nSearchPolls = 0;
    m_bScannerFound = FALSE;
    pApp->m_nConnectState = 1;
    pApp->m_nConnectType = 0;
    UpdateUiByConnect();
    SendSearch();
    m_nSearchSends = 1;
    m_nTimerAutoSearch = SetTimer(TIMER_SEARCH_REQUEST, kSearchRequestElapse);
    m_nTimerAutoSearchPoll = SetTimer(TIMER_SEARCH_RESPONSE, kSearchResponseElapse);
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgQorNelo::BeginAutoConnect");
    return TRUE;
}

void CDlgQorNelo::SendRequest()
{
    CQorNeloApp* pApp = QorNeloApp();
    // The timer is used as a one-shot. WarnNetworkDown and the message box below run their own
    // message loops, and a timer left running could re-enter this method from there. The zeroed id
    // also makes OnTimer drop a tick already queued.
    KillTimer(m_nTimerAutoSearch);
    m_nTimerAutoSearch = 0;
    pApp->m_nConnectState = 1;
    UpdateUiByConnect();
    if (!CmnIsNetworkAlive()) {
        if (g_Cfg.nNetworkWarning) WarnNetworkDown();
        KillTimer(m_nTimerAutoSearchPoll);
        m_nTimerAutoSearchPoll = 0;
        pApp->m_nConnectState = 0;
        UpdateUiByConnect();
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgQorNelo::SendRequest CmnIsNetworkAlive() = FALSE");
        return;
    }
    SendSearch();
    ++m_nSearchSends;
    // The timer is armed again only while requests remain: the eleventh still arms it, the twelfth
    // raises the count to 12, skips this block and goes to the question below.
    if (!m_bScannerFound && m_nSearchSends < kMaxSearchSends) {
        m_nTimerAutoSearch = SetTimer(TIMER_SEARCH_REQUEST, kSearchRequestElapse);
        // Polling is restarted only when it used up its five tries and stopped. Otherwise its
        // timer still runs and keeps its count.
        if (m_nSearchPolls >= kMaxSearchPolls) {
            m_nSearchPolls = 0;
            m_nTimerAutoSearchPoll = SetTimer(TIMER_SEARCH_RESPONSE, kSearchResponseElapse);
        }
    }
    if (m_nSearchSends >= kMaxSearchSends) {
        pApp->m_nConnectState = 0;
        UpdateUiByConnect();
        g_nHelpMsgCode = 11;
        int nAnswer = CmnMessageBox(nullptr, MB_RETRYCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND,
                                    IDS_MSG_NO_SCANNER_FOUND, L"", TRUE);
        g_nHelpMsgCode = 0;
        // Forced, because the user asked for the retry even if automatic connection is switched
        // off.
        if (nAnswer == IDRETRY) BeginAutoConnect(TRUE);
    }
}

// Each poll kills its timer first and arms it again only when nothing was found and fewer than
// five polls were made. After the fifth, polling rests until SendRequest restarts it.
void CDlgQorNelo::GetResponse()
{
    KillTimer(m_nTimerAutoSearchPoll);
    m_nTimerAutoSearchPoll = 0;
    int nCount = 0;
    DEVINFO_EX* pList = nullptr;
    HRESULT hr = VtCtlGetSearchScannerExN(&nCount, &pList);
    ++m_nSearchPolls;
    if (hr == S_OK && nCount > 0 && pList) {
        VtCtlCancelSearchScannerExN();
        KillTimer(m_nTimerAutoSearch);
        m_nTimerAutoSearch = 0;
        CreateDevList(pList, nCount);
        m_bScannerFound = TRUE;
        AutoConnectToScanner();
        return;
    }
    if (m_nSearchPolls < kMaxSearchPolls) m_nTimerAutoSearchPoll = SetTimer(TIMER_SEARCH_RESPONSE, kSearchResponseElapse);
}

void CDlgQorNelo::CreateDevList(const DEVINFO_EX* pList, int nCount)
{
    for (int i = 0; i < nCount; ++i) {
        BOOL bKnown = FALSE;
        // The first record of an address stays and later ones are skipped, not merged into it.
        // Once the array is full, new addresses are dropped without a message.
        for (int j = 0; j < m_nDevCount && !bKnown; ++j) bKnown = m_DevList[j].dwIpAddress == pList[i].dwIpAddress;
        if (bKnown || m_nDevCount >= kMaxDevices) continue;
        m_DevList[m_nDevCount++] = pList[i];
    }
}

void CDlgQorNelo::AutoConnectToScanner()
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgQorNelo::AutoConnectToScanner");
    CQorNeloApp* pApp = QorNeloApp();
    DEVINFO_EX* pChosen = nullptr;
    // A single scanner is taken without a look at the history, even if it was never connected
    // before.
    if (m_nDevCount == 1) {
        pChosen = &m_DevList[0];
    } else if (m_nDevCount > 1) {
        // The scanner connected last time; among records with its MAC address
        // the one at its stored address.
        TERMINAL_DATA data = {};
        if (SelectNewestData(&data) && data.MACADRESS[0]) {
            for (int i = 0; i < m_nDevCount; ++i) {
                char szMac[MAX_PATH] = {}, szIp[MAX_PATH] = {};
                MacText(m_DevList[i], szMac, MAX_PATH);
                if (strcmp(szMac, data.MACADRESS) != 0) continue;
                CmnIpToString(m_DevList[i].dwIpAddress, szIp);
                // The first record with the right MAC address is kept as a fallback, and one at
                // the stored address replaces it. With the same MAC at .5 and .7 and .7 stored, .5
                // is chosen first, then .7, and the loop ends.
                if (!pChosen || strcmp(szIp, data.IP) == 0) pChosen = &m_DevList[i];
                if (strcmp(szIp, data.IP) == 0) break;
            }
        }
        SecureZeroMemory(&data, sizeof data);
    }
    if (pChosen) {
        // CanDoScan comes first, so a scanner in a refused state gets its message and no
        // connection is tried. If a connection task is busy after a refusal, the state belongs to
        // that task and is left alone.
        if (!CanDoScan(static_cast<int>(pChosen->dwState)) || !pApp->ConnectToScanner(pChosen, 0)) {
            // A refusal leaves the state as it was before the search.
            if (!pApp->IsConnectBusy()) {
                pApp->m_nConnectState = pApp->m_bWifiConnect ? 3 : 0;
                UpdateUiByConnect();
            }
        }
    } else if (m_nDevCount > 1) {
        // Several scanners answered but none matches the last connection, so the user decides; Yes
        // opens the scanner list.
        g_nHelpMsgCode = 10;
        int nAnswer = CmnMessageBox(nullptr, MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND,
                                    IDS_MSG_MULTIPLE_SCANNERS, L"", TRUE);
        g_nHelpMsgCode = 0;
        if (nAnswer == IDYES) {
            OnConnect();
        } else {
            pApp->m_nConnectState = 0;
            UpdateUiByConnect();
        }
    }
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"End  :CDlgQorNelo::AutoConnectToScanner");
}

BOOL CDlgQorNelo::CanDoScan(int nState)
{
    const UINT uFlags = MB_ICONWARNING | MB_SETFOREGROUND;
    struct Refusal { int nState; UINT nString; BOOL bOwned; int nHelpCode; };
    // Only the states listed here refuse a connection; a state without a row falls through to
    // TRUE. One row is excepted below: a scanner in use by another PC passes while m_bWifiConnect
    // is set.
    static const Refusal kRefusals[] = {
        { QNN_DEVSTATE_OTHER_PC, IDS_MSG_IN_USE_ELSEWHERE, FALSE, 6 },
        { QNN_DEVSTATE_NO_WIFI, IDS_MSG_NO_WIFI_FIRMWARE, TRUE, 0 },
        { QNN_DEVSTATE_SETUP_TOOL, IDS_MSG_IN_USE_BY_SETUP, FALSE, 8 },
        { QNN_DEVSTATE_THIS_PC_OTHER_APP, IDS_MSG_IN_USE_BY_MANAGER, FALSE, 13 },
    };
    for (const Refusal& r : kRefusals) {
        if (r.nState != nState) continue;
        if (nState == QNN_DEVSTATE_OTHER_PC && QorNeloApp()->m_bWifiConnect) return TRUE;
        g_nHelpMsgCode = r.nHelpCode;
        CmnMessageBox(r.bOwned ? m_hWnd : nullptr, uFlags, r.nString, L"", r.nHelpCode != 0);
        g_nHelpMsgCode = 0;
        return FALSE;
    }
    return TRUE;
}

void CDlgQorNelo::StopAutoConnect()
{
    VtCtlCancelSearchScannerExN();
    KillTimer(m_nTimerAutoSearch);
    KillTimer(m_nTimerAutoSearchPoll);
    // Zeroed ids make OnTimer ignore search ticks that were queued before the timers were killed.
    m_nTimerAutoSearch = 0;
    m_nTimerAutoSearchPoll = 0;
    QorNeloApp()->m_nConnectState = 0;
    UpdateUiByConnect();
}

void CDlgQorNelo::OnTimer(UINT_PTR nIDEvent)
{
    // Handled before the pause check, since it only clears a flag and shows nothing. Killing the
    // timer here makes it fire once.
    if (nIDEvent == kTimerBatterySave) {
        KillTimer(m_nTimerBatterySave);
        m_nTimerBatterySave = 0;
        QorNeloApp()->m_bBatterySaveNotice = FALSE;
        return;
    }
    // A tick that arrives during a pause is dropped, not kept. The search timers are killed only
    // in their handlers, so they go on running and the next tick does the work.
    if (IsTimerPaused()) return;
    // A search timer counts only while it runs (a stopped one may have left a message behind).
    if (nIDEvent == TIMER_SEARCH_REQUEST && m_nTimerAutoSearch)
        SendRequest();
    else if (nIDEvent == TIMER_SEARCH_RESPONSE && m_nTimerAutoSearchPoll)
        GetResponse();
    else if (nIDEvent == kTimerMonitor)
        MonitorScanner();
    else if (nIDEvent == kTimerAlive)
        MonitorConnectionAlive();
}

LRESULT CDlgQorNelo::OnAskPassword(WPARAM wParam, LPARAM)
{
    QorNeloApp()->AnswerPasswordRequest(this, wParam != 0);
    return 0;
}
