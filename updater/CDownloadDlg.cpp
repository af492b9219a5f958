/*
 * Runs the window of the download phase. Creating it orders the records by their dependencies,
 * fills the rows and starts the download worker; from then on WindowProc turns the engine's
 * messages into row texts, progress and the step to the install phase. The record list is shared
 * across threads, so titles, sizes and states are read or changed under UpdaterInstallListLock
 * once the worker runs. The application's m_hDownloadInstallEvent is held reset while a box is
 * open and set again afterwards. A hidden window has zero size but still exists and handles
 * messages.
 */
#include "updater/CDownloadDlg.h"
#include <commctrl.h>
#include <string>
#include "common/VtUCommon.h"
#include "updater/CHttpDownLoad.h"
#include "updater/CInstallDlg.h"
#include "updater/InstallChecks.h"
#include "updater/InstallRules.h"
#include "updater/UpdateEngine.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUi.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/resource.h"

#ifndef UPDATER_COUNT_CIPHER_KEY
#error "UPDATER_COUNT_CIPHER_KEY is set by the build"
#endif
#ifndef UPDATER_COUNT_CIPHER_KEYLEN
#error "UPDATER_COUNT_CIPHER_KEYLEN is set by the build"
#endif

IMPLEMENT_DYNAMIC(CDownloadDlg, CDialog)

BEGIN_MESSAGE_MAP(CDownloadDlg, CDialog)
    ON_NOTIFY(NM_CUSTOMDRAW, IDC_DOWNLOAD_LIST, OnCustomDrawList)
    ON_BN_CLICKED(IDCANCEL, OnButtonCancel)
    ON_MESSAGE(WM_ENGINE_INSTALL_ERROR, OnInstallError)
END_MESSAGE_MAP()

namespace {

CString LoadUpdaterString(UINT nId)
{
    return UpdaterLoadText(nId);
}

// The product codes of the download-count record.
LPCWSTR SoftCode(const CString& strId)
{
    // Ids must match exactly, case included, and both Doc2Office versions share a code. The null
    // returned for an unknown id makes BuildCountRecord give up.
    static const struct { LPCWSTR id; LPCWSTR code; } kCodes[] = {
        {L"Veltrano Manager", L"VM"},     {L"Veltrano Organizer", L"VO"},
        {L"Brivola", L"BR"},              {L"Veltrano Receipt", L"VR"},
        {L"Parvenne Filing Ocr", L"PF"},  {L"Lexoro OcrSuite for Veltrano", L"LO"},
        {L"Famiro for Veltrano", L"FM"},  {L"Doc2Office V3.4", L"D2O"},
        {L"Doc2Office V5.0", L"D2O"},
    };
    for (const auto& c : kCodes)
        if (strId.Compare(c.id) == 0)
            return c.code;
    return nullptr;
}

CString Encode(const CString& strText)
{
    // VtUEncodeText is given no buffer length, so the room has to cover its longest output: nine
    // characters for each input character and one for the terminator, 46 for a text of 5.
    // Returning c_str() drops the unused tail.
    std::wstring out(static_cast<size_t>(strText.GetLength()) * 9 + 1, L'\0');
    VtUEncodeText(strText, &out[0]);
    return out.c_str();
}

}  // namespace

void UpdaterOpenDownloadWindow(CWnd* pMain, CUpdateInfoArray* pList)
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    // The previous window, if there is one, is destroyed with its object before the new one takes
    // its place.
    delete pApp->m_pDownloadDlg;
    CDownloadDlg* pDlg = new CDownloadDlg(pMain);
    pApp->m_pDownloadDlg = pDlg;
    // The list must be set before Create, because OnInitDialog runs inside Create, fills the rows
    // from the list and starts the worker.
    pDlg->SetDownloadList(pList);
    pDlg->Create(IDD_DOWNLOAD_DIALOG, pMain);
    pDlg->ShowWindow(SW_SHOW);
}

CDownloadDlg::CDownloadDlg(CWnd* pParent) : CDialog(IDD_DOWNLOAD_DIALOG, pParent), m_pParent(pParent)
{
}

CDownloadDlg::~CDownloadDlg()
{
    // The window goes first, while the members its handlers use still exist.
    if (m_hWnd)
        DestroyWindow();
    if (m_hRowImages)
        ImageList_Destroy(m_hRowImages);
    // Null when the list was never sorted or the install window has taken it over.
    delete m_pSortedList;
}

BOOL CDownloadDlg::IsHidden() const
{
    RECT rc = {};
    ::GetWindowRect(m_hWnd, &rc);
    return rc.right == rc.left || rc.bottom == rc.top;
}

// Shrinks the window to nothing instead of using SW_HIDE. IsHidden tests for this zero size, so
// the two must change together.
void CDownloadDlg::Hide()
{
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
}

int CDownloadDlg::ShowBox(HWND hOwner, UINT nCaption, UINT nText, UINT uType, BOOL bHelp, LPCWSTR pszInsert)
{
    return VtUMessageBox(hOwner, nCaption, nText, uType, bHelp ? UpdaterHelpCallback : nullptr,
                         bHelp ? VtUGetHelpContext(nText) : 0, 0, pszInsert, nullptr);
}

// Adds a record after the records it needs, depth first. If A needs B and B needs C, the order is
// C, B, A. entered holds the ids on the current path, so when A and B need each other the second
// visit to A returns at once and B is placed before A. An id that is not in the list is ignored,
// and an id occurring twice is placed once.
void CDownloadDlg::GetSubRelation(const CString& strId, CUpdateInfoArray& ordered, std::set<CString>& placed,
                                  std::set<CString>& entered)
{
    // A placed record brought its needs before it; it is not walked again.
    if (placed.count(strId) || entered.count(strId))
        return;
    INT_PTR x = m_pDownloadList ? FindInfoIndex(*m_pDownloadList, strId) : -1;
    if (x < 0)
        return;
    entered.insert(strId);
    // rec refers into m_pDownloadList, so ordered has to be a different array: growing the same
    // one could move the record.
    const CUpdateInfo& rec = m_pDownloadList->GetAt(x);
    if (CRelationList* pTo = rec.GetRelationTo())
        for (INT_PTR k = 0; k < pTo->GetSize(); ++k)
            GetSubRelation(pTo->GetAt(k).strId, ordered, placed, entered);
    entered.erase(strId);
    placed.insert(strId);
    ordered.Add(rec);
}

void CDownloadDlg::SortInstallList()
{
    if (!m_pDownloadList)
        return;
    CUpdateInfoArray* pOrdered = new CUpdateInfoArray;
    std::set<CString> placed, entered;
    for (INT_PTR i = 0; i < m_pDownloadList->GetSize(); ++i)
        GetSubRelation(m_pDownloadList->GetAt(i).GetId(), *pOrdered, placed, entered);
    // Deleted only after the walk, since m_pDownloadList may still point to this list from an
    // earlier sort.
    delete m_pSortedList;
    m_pSortedList = pOrdered;
    m_pDownloadList = pOrdered;
}

// Builds one line of the download-count file. An empty result means that the serial number or the
// product code is not available, and the caller then writes nothing.
CString CDownloadDlg::BuildCountRecord(const CUpdateInfo& info)
{
    wchar_t szSerial[260] = {};
    if (!VtUGetDeviceSerial(szSerial) || !szSerial[0]) {
        UpdLogError(__LINE__, L"End  :CDownloadDlg::get seriaNo failed!");
        return CString();
    }
    wchar_t szCipher[260] = {};
    VtUCipher(szSerial, szCipher, UPDATER_COUNT_CIPHER_KEY, UPDATER_COUNT_CIPHER_KEYLEN);
    CString sn = Encode(szCipher);
    CString sn2 = CString(szCipher).Left(5);
    LPCWSTR pszSoft = SoftCode(info.GetId());
    if (!pszSoft) {
        UpdLogError(__LINE__, L"End  :CDownloadDlg::get softName failed!");
        return CString();
    }
    wchar_t szVersion[64] = {};
    VtUGetVersionDisplay(info.GetVersion(), szVersion);
    wchar_t szMac[32] = {};
    VtUGetMacAddressText(szMac);
    CString line;
    // The text from Encode is a temporary that lives to the end of this statement, long enough for
    // Format to read it. WriteInfoToCSV turns the closing line feed into CR LF.
    line.Format(L"SN=%s&SN2=%s&OS=WIN&SOFT=%s&VL=%s&KIND=Down&MAC=%s\n", sn.GetString(), sn2.GetString(), pszSoft,
                szVersion, Encode(szMac).GetString());
    return line;
}

BOOL CDownloadDlg::SaveDownloadInfoToFile(int nItem)
{
    // The record is copied under the lock and used outside it, because the retries below can take
    // half a minute and would block the other users of the list.
    CUpdateInfo rec;
    {
        CSingleLock lock(&UpdaterInstallListLock(), TRUE);
        if (!m_pDownloadList || nItem < 0 || nItem >= m_pDownloadList->GetSize())
            return FALSE;
        rec = m_pDownloadList->GetAt(nItem);
    }
    CString line = BuildCountRecord(rec);
    if (line.IsEmpty())
        return FALSE;
    if (WriteInfoToCSV(line))
        return TRUE;
    // The first retry after two seconds, then one a second; a cancel or the end stops them.
    if (!UpdaterEngineWaitStep(1000) || m_flags.IsCancelled())
        return FALSE;
    // nTry runs from 0 to 30, so there are 31 retries; with the first write that makes 32 attempts
    // over about 32 seconds.
    for (int nTry = 0; nTry <= 30; ++nTry) {
        if (!UpdaterEngineWaitStep(1000) || m_flags.IsCancelled())
            return FALSE;
        if (WriteInfoToCSV(line))
            return TRUE;
    }
    UpdLogError(__LINE__, L"End  :CDownloadDlg::Write Infomation To Csv failed!");
    return FALSE;
}

BOOL CDownloadDlg::WriteInfoToCSV(const CString& strLine)
{
    wchar_t szFamily[MAX_PATH] = {};
    VtUGetFamilyFolder(szFamily);
    CString path = CString(szFamily) + L"\\DownloadCount.csv";
    // Append access without general write access makes Windows put the data at the end of the
    // file. Other programs may read meanwhile, but a second writer is refused and its open fails,
    // which the caller's retries cover.
    HANDLE h = CreateFileW(path, FILE_READ_DATA | FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        UpdLogError(__LINE__, L"Error:CDownloadDlg::WriteInfoToCSV: open DownloadCount csvfile failed.",
                    static_cast<int>(GetLastError()));
        return FALSE;
    }
    // Text mode in UTF-8: a new file starts with the byte-order mark, lines end in CR LF.
    std::string bytes;
    // A file that exists but is empty gets the byte-order mark as well.
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(h, &size) && size.QuadPart == 0)
        bytes = "\xEF\xBB\xBF";
    CString text = strLine;
    text.Replace(L"\n", L"\r\n");
    // The first call measures and the second converts. As the length is passed in, no terminator
    // is counted or written.
    int cb = WideCharToMultiByte(CP_UTF8, 0, text, text.GetLength(), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(cb), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, text.GetLength(), &utf8[0], cb, nullptr, nullptr);
    bytes += utf8;
    DWORD nWritten = 0;
    // A partial write, such as on a full disk, counts as a failure too.
    BOOL bOk = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &nWritten, nullptr) &&
               nWritten == bytes.size();
    CloseHandle(h);
    if (!bOk)
        UpdLogError(__LINE__, L"Error:CDownloadDlg::WriteInfoToCSV: open DownloadCount csvfile failed.");
    return bOk;
}

BOOL CDownloadDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdaterSetDialogIcons(m_hWnd);
    UpdaterApplyFont(m_hWnd, UpdaterGetUiContext().hFontUI);
    m_hList = ::GetDlgItem(m_hWnd, IDC_DOWNLOAD_LIST);
    m_hProgress = ::GetDlgItem(m_hWnd, IDC_DOWNLOAD_PROGRESS);
    m_hStatus = ::GetDlgItem(m_hWnd, IDC_DOWNLOAD_STATUS);

    RECT work = {}, rc = {};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        ::GetWindowRect(m_hWnd, &rc);
        ::SetWindowPos(m_hWnd, nullptr, (work.right - (rc.right - rc.left)) / 2, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    LVCOLUMNW col = {};
    col.mask = LVCF_WIDTH;
    col.cx = 20;
    ListView_InsertColumn(m_hList, 0, &col);
    col.cx = 100;
    ListView_InsertColumn(m_hList, 1, &col);
    // The list holds no pictures; its height of 17 sets the least height of a row.
    m_hRowImages = ImageList_Create(1, 17, ILC_COLOR, 1, 0);
    ListView_SetImageList(m_hList, m_hRowImages, LVSIL_SMALL);

    m_llTotalSize = m_llTotalShownSize = m_llCompleted = m_llCurrent = m_llCurrentSize = 0;
    // A self-update list keeps the order it came in; other lists are sorted before the rows are
    // made, so row numbers and record indexes agree.
    if (m_pDownloadList && m_pDownloadList->GetSize() > 0 && !UpdaterIsSelfUpdateList(m_pDownloadList))
        SortInstallList();
    INT_PTR nCount = m_pDownloadList ? m_pDownloadList->GetSize() : 0;
    for (INT_PTR i = 0; i < nCount; ++i) {
        const CUpdateInfo& rec = m_pDownloadList->GetAt(i);
        // Two totals are kept: m_llTotalSize is the base of the percentage, m_llTotalShownSize is
        // the one the user reads. Sizes of 0 or less are left out of both.
        if (rec.m_llSize > 0)
            m_llTotalSize = UpdaterAddBytes(m_llTotalSize, rec.m_llSize);
        if (rec.m_llShownSize > 0)
            m_llTotalShownSize = UpdaterAddBytes(m_llTotalShownSize, rec.m_llShownSize);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<LPWSTR>(L"");
        ListView_InsertItem(m_hList, &item);
        SetRowText(static_cast<int>(i), IDS_ROW_WAITING);
    }
    // On the last column this setting fills the rest of the list's width.
    ListView_SetColumnWidth(m_hList, 1, LVSCW_AUTOSIZE_USEHEADER);
    // Five rows high.
    RECT rcRow = {};
    int nRow = 17;
    if (nCount > 0 && ListView_GetItemRect(m_hList, 0, &rcRow, LVIR_BOUNDS))
        nRow = rcRow.bottom - rcRow.top;
    RECT rcList = {};
    ::GetWindowRect(m_hList, &rcList);
    POINT pt = {rcList.left, rcList.top};
    ::ScreenToClient(m_hWnd, &pt);
    RECT rcClient = {};
    ::GetClientRect(m_hList, &rcClient);
    // The frame is the outer height less the client height. With rows of 17 and a frame of 4 the
    // list becomes 5 * 17 + 5 + 4 = 94 high.
    int nFrame = (rcList.bottom - rcList.top) - rcClient.bottom;
    ::SetWindowPos(m_hList, nullptr, pt.x, pt.y, rcList.right - rcList.left, 5 * nRow + 5 + nFrame,
                   SWP_NOZORDER | SWP_NOACTIVATE);

    ::SendMessageW(m_hProgress, PBM_SETRANGE32, 0, 100);
    wchar_t szTotal[64] = {};
    VtUGetSizeText(m_llTotalShownSize, szTotal, 999999, 0, nullptr);
    // Has to be set before ShowStatus, which puts it into the status text.
    m_strTotalSize = szTotal;
    ShowStatus(0);
    m_nLastPercent = 0;

    if (UpdaterGetUiContext().pfnSetForegroundEx)
        UpdaterGetUiContext().pfnSetForegroundEx(m_hWnd);
    // Started last: the worker's messages rely on the rows, the totals and the sorted list being
    // ready.
    UpdaterEngineStartWorker(&CHttpDownLoad::DownloadThread, this);
    return TRUE;
}

void CDownloadDlg::SetRowText(int nRow, UINT nTextId)
{
    if (!m_pDownloadList || nRow < 0 || nRow >= m_pDownloadList->GetSize())
        return;
    CString title;
    {
        // The lock covers just the copying of the title; the text is built and sent to the list
        // without it.
        CSingleLock lock(&UpdaterInstallListLock(), TRUE);
        title = m_pDownloadList->GetAt(nRow).GetTitle();
    }
    CString fmt = LoadUpdaterString(nTextId);
    CString text = fmt;
    int nAt = fmt.Find(L"%s");
    // The title is inserted by hand and not through Format, so a text without %s is used as it
    // stands and a percent sign in a title does no harm.
    if (nAt >= 0)
        text = fmt.Left(nAt) + title + fmt.Mid(nAt + 2);
    LVITEMW item = {};
    item.iSubItem = 1;
    // The message is sent, not posted, so the local text is still there while the list view copies
    // it.
    item.pszText = const_cast<LPWSTR>(text.GetString());
    ::SendMessageW(m_hList, LVM_SETITEMTEXTW, static_cast<WPARAM>(nRow), reinterpret_cast<LPARAM>(&item));
}

void CDownloadDlg::ShowStatus(int nPercent)
{
    CString fmt = LoadUpdaterString(IDS_DOWNLOAD_STATUS);
    CString text;
    int nCount = m_pDownloadList ? static_cast<int>(m_pDownloadList->GetSize()) : 0;
    // The format's own inserts: the count, the total text and the percentage.
    text.Format(fmt.GetString(), nCount, m_strTotalSize.GetString(), nPercent);
    ::SetWindowTextW(m_hStatus, text);
}

void CDownloadDlg::OnCustomDrawList(NMHDR* pNMHDR, LRESULT* pResult)
{
    NMLVCUSTOMDRAW* pDraw = reinterpret_cast<NMLVCUSTOMDRAW*>(pNMHDR);
    switch (pDraw->nmcd.dwDrawStage) {
    // The list view asks in stages, and each answer requests the next finer one. Without the first
    // two answers the sub-item stage, where the font is chosen, would not come.
    case CDDS_PREPAINT:
        *pResult = CDRF_NOTIFYITEMDRAW;
        return;
    case CDDS_ITEMPREPAINT:
        *pResult = CDRF_NOTIFYSUBITEMDRAW;
        return;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        const UpdaterUiContext& ui = UpdaterGetUiContext();
        // m_nCurrentRow is -1 after the last record completes, so then no row is emphasised.
        HFONT hFont = static_cast<int>(pDraw->nmcd.dwItemSpec) == m_nCurrentRow ? ui.hFontEmphasis : ui.hFontUI;
        if (hFont)
            SelectObject(pDraw->nmcd.hdc, hFont);
        *pResult = CDRF_NEWFONT;
        return;
    }
    default:
        *pResult = CDRF_DODEFAULT;
    }
}

// A nonzero wParam disables the Cancel button, zero enables it again.
LRESULT CDownloadDlg::OnInstallError(WPARAM wParam, LPARAM)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), wParam ? FALSE : TRUE);
    return 0;
}

void CDownloadDlg::OnButtonCancel()
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    // Stays reset for the whole handler; both branches reach the SetEvent at the end.
    ResetEvent(pApp->m_hDownloadInstallEvent);
    // When this window has been shrunk away, the cancel is passed on to the install window as a
    // close request.
    if (IsHidden()) {
        if (pApp->m_pInstallDlg && pApp->m_pInstallDlg->GetSafeHwnd())
            ::SendMessageW(pApp->m_pInstallDlg->GetSafeHwnd(), WM_CLOSE, 0, 0);
    } else {
        // The transfer pauses while the question is open; either answer lifts the pause.
        m_flags.SetPause(TRUE);
        int nAnswer = ShowBox(m_hWnd, IDS_CANCEL_CAPTION, IDS_ASK_CANCEL_UPDATE,
                              MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, FALSE);
        if (nAnswer == IDYES) {
            // The transfer returns at its next block; the worker ends without marking anything.
            m_flags.Cancel();
            // The pause is lifted after the cancel flag is set, so the transfer can't carry on in
            // between.
            m_flags.SetPause(FALSE);
            Hide();
            // A row shown completed was downloaded whole: it is installed, so the install
            // phase starts for it if the worker has not started it yet.
            if (!pApp->m_bInstallStarted && m_nFirstOpenRow > 0 && !IsSelfUpdate())
                OpenInstallWindow();
            // With rows 0 and 1 of four shown completed, m_nFirstOpenRow is 2: records 2 and 3, if
            // still waiting, become failed and the first two go on to be installed. With nothing
            // completed there is no install phase and the parent is told to end.
            if (pApp->m_bInstallStarted) {
                // The current row stays on a completed row until the next one
                // starts: the rows after the last one shown completed go.
                SkipFromRow(m_nFirstOpenRow);
            } else if (m_pParent && m_pParent->GetSafeHwnd()) {
                ::PostMessageW(m_pParent->GetSafeHwnd(), WM_UPDATER_END, 0, 0);
            }
            if (pApp->m_bCountRecordWritten)
                CHttpDownLoad::CallDownloadCountApp();
        } else {
            m_flags.SetPause(FALSE);
        }
        UpdaterEngineWake();
    }
    SetEvent(pApp->m_hDownloadInstallEvent);
}

// Marks the records from nRow to the end as failed, but just those still waiting; a state already
// reached is kept.
void CDownloadDlg::SkipFromRow(int nRow)
{
    {
        CSingleLock lock(&UpdaterInstallListLock(), TRUE);
        for (INT_PTR k = nRow; m_pDownloadList && k < m_pDownloadList->GetSize(); ++k)
            if ((*m_pDownloadList)[k].m_nState == UPDATE_STATE_WAITING)
                (*m_pDownloadList)[k].m_nState = UPDATE_STATE_DOWNLOAD_FAILED;
    }
    // Called after the lock is released, so a woken thread can take it at once.
    UpdaterEngineWake();
}

BOOL CDownloadDlg::IsSelfUpdate()
{
    CSingleLock lock(&UpdaterInstallListLock(), TRUE);
    return UpdaterIsSelfUpdateList(m_pDownloadList);
}

void CDownloadDlg::OpenInstallWindow()
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    pApp->m_bInstallStarted = TRUE;
    UpdaterEngineWake();
    // Both a cancel and the engine's message can ask for this window; the second request stops
    // here.
    if (pApp->m_pInstallDlg || !m_pDownloadList)
        return;
    CInstallDlg* pInstall = new CInstallDlg(m_pParent);
    pApp->m_pInstallDlg = pInstall;
    // The second argument hands over ownership: TRUE for the sorted list made here, FALSE for the
    // list passed in from outside. m_pDownloadList keeps pointing to it, so the rows here still
    // work.
    pInstall->SetInstallList(m_pDownloadList, m_pSortedList == m_pDownloadList);
    if (m_pSortedList == m_pDownloadList)
        m_pSortedList = nullptr;   // the install window owns it now
    pInstall->Create(IDD_INSTALL_DIALOG, m_pParent);
    pInstall->ShowWindow(SW_SHOW);
}

// Ends the download phase. For ordinary updates hiding the window is enough. A self-update first
// has to get the settings program closed and the family's own watcher ended, and only then
// releases the install step.
void CDownloadDlg::OnAllDownloaded()
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), FALSE);
    if (!IsSelfUpdate()) {
        Hide();
        return;
    }
    // Looks again after each OK, so the loop ends when the program is really gone or the user
    // cancels. Cancelling ends the whole update through the parent.
    for (;;) {
        HANDLE hSetting = VtUFindProcess(L"VtUSetting.exe");
        if (!hSetting)
            break;
        CloseHandle(hSetting);
        ResetEvent(pApp->m_hDownloadInstallEvent);
        int nAnswer = ShowBox(m_hWnd, IDS_UPDATER_TITLE, IDS_ASK_CLOSE_SETTING, MB_OKCANCEL | MB_ICONQUESTION, FALSE);
        SetEvent(pApp->m_hDownloadInstallEvent);
        if (nAnswer != IDOK) {
            Hide();
            if (m_pParent && m_pParent->GetSafeHwnd())
                ::PostMessageW(m_pParent->GetSafeHwnd(), WM_UPDATER_END, 0, 0);
            return;
        }
    }
    // The background watcher holds the updater's files: the family's own one ends.
    if (HANDLE hWatcher = VtUFindProcess(L"VtUWatcher.exe")) {
        wchar_t szImage[MAX_PATH] = {}, szFamily[MAX_PATH] = {};
        DWORD cch = MAX_PATH;
        VtUGetFamilyFolder(szFamily);
        CString own = CString(szFamily) + L"\\VtUWatcher.exe";
        // The full path is compared, ignoring case, so a program of the same name in another
        // folder is not ended.
        if (QueryFullProcessImageNameW(hWatcher, 0, szImage, &cch) && own.CompareNoCase(szImage) == 0) {
            TerminateProcess(hWatcher, 0);
            // TerminateProcess only starts the ending; the wait, at most 5 seconds, gives the
            // process time to let go of its files.
            WaitForSingleObject(hWatcher, 5000);
        } else {
            UpdLogWarning(__LINE__, CString(L"Warning:CDownloadDlg::WindowProc: a foreign watcher is left running:") +
                                        szImage);
        }
        CloseHandle(hWatcher);
    }
    pApp->m_bInstallStarted = TRUE;
    UpdaterEngineWake();
}

// Handles the engine's messages ahead of the message map. In the row messages lParam is the
// record's index, while wParam is a byte count or a result code. Progress goes on to the base
// class afterwards; the other engine messages are finished here.
LRESULT CDownloadDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CVeltranoUpdaterApp* pApp = UpdaterApp();
    switch (message) {
    case WM_ENGINE_TAKE_ITEM:
        // A repeated take of the same row, before it completes, leaves its text alone and just
        // sets the progress back to 0.
        if (!m_bRowStarted) {
            m_nCurrentRow = static_cast<int>(lParam);
            SetRowText(m_nCurrentRow, IDS_ROW_DOWNLOADING);
            ListView_SetColumnWidth(m_hList, 1, LVSCW_AUTOSIZE_USEHEADER);
            ListView_EnsureVisible(m_hList, m_nCurrentRow, FALSE);
            m_bRowStarted = TRUE;
        }
        wParam = 0;
        // fall through: as a progress of 0 bytes
    case WM_ENGINE_PROGRESS: {
        m_llCurrent = static_cast<LONGLONG>(wParam);
        CUpdateInfo rec;
        {
            // An index outside the list leaves the previous size in place.
            CSingleLock lock(&UpdaterInstallListLock(), TRUE);
            if (m_pDownloadList && lParam >= 0 && lParam < m_pDownloadList->GetSize())
                m_llCurrentSize = m_pDownloadList->GetAt(lParam).m_llSize;
        }
        ::SendMessageW(m_hProgress, PBM_SETPOS, static_cast<WPARAM>(UpdaterPercent(m_llCurrent, m_llCurrentSize)), 0);
        // With files of 30 and 70 MB, the first complete and 35 MB of the second received, the bar
        // shows 50 and the status 65.
        int nOverall = UpdaterPercent(m_llCompleted + m_llCurrent, m_llTotalSize);
        // Progress arrives far more often than the percentage changes; the text is rewritten only
        // for a new value.
        if (nOverall != m_nLastPercent) {
            m_nLastPercent = nOverall;
            ShowStatus(nOverall);
        }
        break;
    }
    case WM_ENGINE_RESULT:
        if (wParam != 0) {
            // Marks that the error box is open for as long as it is; the interlocked write lets
            // other threads read the flag.
            InterlockedExchange(&m_nErrorShown, 1);
            ResetEvent(pApp->m_hDownloadInstallEvent);
            UINT nMsg = IDS_MSG_DOWNLOAD_FAILED;
            if (wParam == CHttpDownLoad::resultConnection) {
                UpdLogError(__LINE__, L"Error:CDownloadDlg::WindowProc:Failed to connect to the server.");
                nMsg = IDS_MSG_CONNECT_FAILED;
            } else if (wParam == CHttpDownLoad::resultDiskSpace) {
                UpdLogError(__LINE__, L"Error:CDownloadDlg::WindowProc:Ran out of disk.");
                nMsg = IDS_MSG_NO_DISK_SPACE;
            } else {
                UpdLogError(__LINE__, L"Error:CDownloadDlg::WindowProc:Failed to download the file.");
            }
            ShowBox(m_hWnd, IDS_UPDATER_TITLE, nMsg, MB_ICONERROR, TRUE);
            SetEvent(pApp->m_hDownloadInstallEvent);
            // Hidden after the box closes, since the box is owned by this window.
            Hide();
            InterlockedExchange(&m_nErrorShown, 0);
            UpdaterEngineWake();
            // Once the install phase has started the update goes on with what was downloaded;
            // otherwise nothing is left to do and the parent ends it.
            if (!pApp->m_bInstallStarted && m_pParent && m_pParent->GetSafeHwnd())
                ::PostMessageW(m_pParent->GetSafeHwnd(), WM_UPDATER_END, 0, 0);
        }
        return 0;
    case WM_ENGINE_ITEM_COMPLETE: {
        CUpdateInfo rec;
        INT_PTR nCount = 0;
        {
            CSingleLock lock(&UpdaterInstallListLock(), TRUE);
            nCount = m_pDownloadList ? m_pDownloadList->GetSize() : 0;
            if (lParam >= 0 && lParam < nCount)
                rec = m_pDownloadList->GetAt(lParam);
        }
        // The file's bytes move from the running count to the completed one. An index outside the
        // list leaves rec empty.
        if (rec.m_llSize > 0)
            m_llCompleted += rec.m_llSize;
        m_llCurrentSize = rec.m_llSize;
        m_llCurrent = 0;
        if (lParam == nCount - 1)
            m_nCurrentRow = -1;
        if (lParam >= 0 && lParam < nCount)
            m_nFirstOpenRow = static_cast<int>(lParam) + 1;   // a cancel no longer skips this row
        // The record itself is written by the download worker when the transfer returned.
        if (!rec.m_bUpdateItem)
            pApp->m_bCountRecordWritten = TRUE;
        SetRowText(static_cast<int>(lParam), IDS_ROW_COMPLETED);
        // The next row already reads as downloading here, while the emphasis follows when the
        // engine takes that record.
        if (lParam < nCount - 1)
            SetRowText(static_cast<int>(lParam) + 1, IDS_ROW_DOWNLOADING);
        // Lets the next WM_ENGINE_TAKE_ITEM set up its row.
        m_bRowStarted = FALSE;
        int nOverall = UpdaterPercent(m_llCompleted, m_llTotalSize);
        if (nOverall != m_nLastPercent) {
            m_nLastPercent = nOverall;
            ShowStatus(nOverall);
        }
        return 0;
    }
    case WM_ENGINE_ALL_DOWNLOADED:
        OnAllDownloaded();
        return 0;
    case WM_UPDATER_RAISE:
        UpdaterDialogMessage(m_hWnd, message, wParam, lParam);
        return 0;
    case WM_ENGINE_OPEN_INSTALL:
        OpenInstallWindow();
        return 0;
    case WM_ENGINE_INSTALL_FAILED: {
        // The self-update's own installer was refused.
        CString title;
        {
            // Just the title is fetched under the lock. Holding it while the box is open would
            // block the other threads until the user answers.
            CSingleLock lock(&UpdaterInstallListLock(), TRUE);
            if (m_pDownloadList && lParam >= 0 && lParam < m_pDownloadList->GetSize())
                title = m_pDownloadList->GetAt(lParam).GetTitle();
        }
        ResetEvent(pApp->m_hDownloadInstallEvent);
        ShowBox(m_hWnd, IDS_UPDATER_TITLE, wParam == ENGINE_FAIL_SIGNATURE ? IDS_MSG_NOT_SIGNED : IDS_MSG_INSTALL_FAILED,
                MB_ICONERROR, TRUE, title);
        SetEvent(pApp->m_hDownloadInstallEvent);
        return 0;
    }
    case WM_UPDATER_END:
        // Puts this window away and passes the end on to the parent, by a posted message, so this
        // handler returns first.
        Hide();
        if (m_pParent && m_pParent->GetSafeHwnd())
            ::PostMessageW(m_pParent->GetSafeHwnd(), WM_UPDATER_END, 0, 0);
        return 0;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
