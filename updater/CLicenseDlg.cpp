/*
 * Walks the user through the agreements of the download list, one at a time, and starts the next
 * stage once the last is accepted. The position is m_nIndex: Next and Back move it past records
 * without an agreement, and ShowAgreement loads the record it stands on into a visible control and
 * a second one for printing. The first load is triggered by a message from a worker thread, after
 * the page has been set up. When the position reaches the end of the list, AllAccepted opens the
 * download window or, for the updater's own update, starts an elevated worker whose result comes
 * back to ElevateCompleted. A failed load ends the updater.
 */
#include "updater/CLicenseDlg.h"
#include "common/VtUCommon.h"
#include "updater/CDownloadDlg.h"
#include "updater/CHttpDownLoad.h"
#include "updater/InstallRules.h"
#include "updater/UpdateEngine.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUi.h"
#include "updater/VeltranoUpdaterApp.h"
#include "updater/resource.h"

IMPLEMENT_DYNAMIC(CLicenseDlg, CDialog)

BEGIN_MESSAGE_MAP(CLicenseDlg, CDialog)
    ON_BN_CLICKED(IDC_LIC_ACCEPT, OnAccept)
    ON_BN_CLICKED(IDC_LIC_DECLINE, OnDecline)
    ON_BN_CLICKED(IDC_LIC_PRINT, DoPrint)
    ON_BN_CLICKED(IDC_LIC_NEXT, OnButtonNext)
    ON_BN_CLICKED(IDC_LIC_BACK, OnButtonPrev)
    ON_MESSAGE(WM_LICENSE_FIRST_LOAD, OnlineUpdateClose)
    ON_MESSAGE(WM_ENGINE_ELEVATED, ElevateCompleted)
END_MESSAGE_MAP()

namespace {
// While this is null, AllAccepted starts the real self-update worker.
CLicenseDlg::SelfUpdateStartHook g_pfnSelfUpdateStart = nullptr;
// The first background erase of a licence page in this run hides it until its creator shows it.
BOOL g_bFirstErase = TRUE;

// Next is left out on purpose: EnablePageControls(TRUE) must not enable it, because only OnAccept
// may.
const int kPageControls[] = {IDC_LIC_HEADING, IDC_LIC_TEXT, IDC_LIC_AGREEMENT, IDC_LIC_ACCEPT,
                             IDC_LIC_DECLINE, IDC_LIC_PRINT, IDC_LIC_BACK, IDCANCEL};

// The text's id also selects the help topic, so a message and its help stay together.
int Box(HWND hOwner, UINT nTextId, UINT uType)
{
    return VtUMessageBox(hOwner, IDS_UPDATER_TITLE, nTextId, uType, UpdaterHelpCallback, VtUGetHelpContext(nTextId), 0,
                         nullptr);
}

// Streams the file at strPath into the control as RTF without objects; FALSE when it cannot be opened.
BOOL StreamFile(CRichEditCtrl& rich, const CString& strPath)
{
    HANDLE hFile = CreateFileW(strPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return FALSE;
    rich.StreamInFile(SF_RTFNOOBJS, hFile);
    CloseHandle(hFile);
    return TRUE;
}

// The thread does no loading itself. A message sent across threads runs in the thread that owns
// the window, so OnlineUpdateClose works on the controls in their own thread.
UINT FirstLoadWorker(LPVOID pParam)
{
    ::SendMessageW(static_cast<HWND>(pParam), WM_LICENSE_FIRST_LOAD, 0, 0);
    return 0;
}
}  // namespace

void UpdaterLicensePrintLayout(int nPhysWidth, int nPhysHeight, int nOffsetX, int nOffsetY, int nDpiX, int nDpiY,
                               RECT* pPage, RECT* pDraw)
{
    // Pixels become twips, 1440 to the inch. For 5100 x 6600 pixels at 600 dpi with offsets of
    // 100, the area is 4900 * 1440 / 600 = 11760 wide and 15360 high, and the text runs from 1440
    // to 10320 across and from 720 to 14640 down. A resolution of zero or less gives a size of 0
    // instead of a division by it.
    const int cx = nDpiX > 0 ? MulDiv(nPhysWidth - 2 * nOffsetX, 1440, nDpiX) : 0;
    const int cy = nDpiY > 0 ? MulDiv(nPhysHeight - 2 * nOffsetY, 1440, nDpiY) : 0;
    *pPage = {0, 0, cx, cy};
    *pDraw = {1440, 720, cx - 1440, cy - 720};
}

void CLicenseDlg::SetSelfUpdateStartHook(SelfUpdateStartHook pfn)
{
    g_pfnSelfUpdateStart = pfn;
}

CLicenseDlg::CLicenseDlg(CWnd* pParent) : CDialog(IDD_LICENSE_DIALOG, pParent), m_pParent(pParent)
{
    // The template's agreement controls are of riched20.dll's class.
    CRichEditCtrl::LoadLibrary20();
}

CLicenseDlg::~CLicenseDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

// Ties the members to the dialog's controls; the rich edit members can be loaded only after this
// has run.
void CLicenseDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIC_AGREEMENT, m_richLicense);
    DDX_Control(pDX, IDC_LIC_PRINT_COPY, m_richPrint);
    DDX_Control(pDX, IDC_LIC_BACK, m_btnPrev);
    DDX_Control(pDX, IDC_LIC_NEXT, m_btnNext);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
    DDX_Control(pDX, IDC_LIC_ACCEPT, m_btnAccept);
}

BOOL CLicenseDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Stays set across ShowWindow below, so that WindowProc can tell an erase during creation from
    // a later one.
    m_bInInit = TRUE;
    UpdaterSetDialogIcons(m_hWnd);
    m_hIcon = reinterpret_cast<HICON>(SendMessage(WM_GETICON, ICON_BIG));
    UpdaterApplyFont(m_hWnd, UpdaterGetUiContext().hFontUI);
    ::CheckDlgButton(m_hWnd, IDC_LIC_DECLINE, BST_CHECKED);
    ::CheckDlgButton(m_hWnd, IDC_LIC_ACCEPT, BST_UNCHECKED);
    UpdaterCentreOn(m_hWnd, m_pParent ? m_pParent->GetSafeHwnd() : nullptr);
    VtUBringToFront(m_hWnd);
    ShowWindow(SW_SHOW);
    // The first agreement is loaded once the page is up: a worker sends the load and waits for it.
    AfxBeginThread(FirstLoadWorker, m_hWnd);
    m_bInInit = FALSE;
    return FALSE;
}

LRESULT CLicenseDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND && g_bFirstErase) {
        // Only an erase during the page's creation hides it: its creator shows it
        // once it is complete. A later first erase would leave it hidden for good.
        g_bFirstErase = FALSE;
        // The flag above belongs to the whole process, so only the first erase of the first page
        // gets here. TRUE tells Windows that the background has been dealt with.
        if (m_bInInit) {
            ShowWindow(SW_HIDE);
            return TRUE;
        }
    }
    if (UpdaterDialogMessage(m_hWnd, message, wParam, lParam))
        return 0;
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CLicenseDlg::IsSelfUpdateList() const
{
    return UpdaterIsSelfUpdateList(m_pDownloadList);
}

// Posted, so the calling handler finishes before the parent deals with the end.
void CLicenseDlg::EndUpdater()
{
    if (m_pParent && m_pParent->GetSafeHwnd())
        ::PostMessageW(m_pParent->GetSafeHwnd(), WM_UPDATER_END, 0, 0);
}

void CLicenseDlg::EnablePageControls(BOOL bEnable)
{
    for (int id : kPageControls)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), bEnable);
    if (!bEnable)
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_LIC_NEXT), FALSE);
}

void CLicenseDlg::ResetChoice()
{
    ::CheckDlgButton(m_hWnd, IDC_LIC_DECLINE, BST_CHECKED);
    ::CheckDlgButton(m_hWnd, IDC_LIC_ACCEPT, BST_UNCHECKED);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_LIC_NEXT), FALSE);
}

// Both option buttons are set by hand here and in ResetChoice, which keeps them opposite and Next
// in step with them.
void CLicenseDlg::OnAccept()
{
    ::CheckDlgButton(m_hWnd, IDC_LIC_ACCEPT, BST_CHECKED);
    ::CheckDlgButton(m_hWnd, IDC_LIC_DECLINE, BST_UNCHECKED);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_LIC_NEXT), TRUE);
}

void CLicenseDlg::OnDecline()
{
    ResetChoice();
}

// Fetches the file if asked, then shows the local copy. The codes of a failed transfer are passed
// on unchanged; 4 and 10 are produced here.
int CLicenseDlg::UpdateLicense(int nIndex, BOOL bDownload)
{
    if (nIndex < 0 || !m_pDownloadList || nIndex >= m_pDownloadList->GetSize())
        return 10;
    CUpdateInfo& rec = m_pDownloadList->ElementAt(nIndex);
    if (bDownload) {
        CVeltranoUpdaterApp* pApp = UpdaterApp();
        CString local;
        int nResult = CHttpDownLoad::DownloadFile(this, pApp ? pApp->GetSavePath() : CString(), rec.GetLicense(),
                                                  local, nIndex);
        if (nResult != CHttpDownLoad::resultComplete) {
            UpdLogError(__LINE__, L"Error:CLicenseDlg::UpdateLicense:Failed to download the file", nResult);
            return nResult;
        }
        // The record is a reference into the list, so the path stays there: Back and the print
        // copy read the same file without another transfer.
        rec.SetLocalLicense(local);
    }
    if (!StreamFile(m_richLicense, rec.GetLocalLicense())) {
        UpdLogError(__LINE__, L"Error:CLicenseDlg::UpdateLicense:Failed to read rtf file");
        return 4;
    }
    m_richLicense.SetSel(-1, 0);
    return 0;
}

// Printing selects the whole text and sets a target device, so it uses a control of its own and
// leaves the displayed one alone.
BOOL CLicenseDlg::ReadRtfToPrintCtrl(const CString& strPath)
{
    if (!StreamFile(m_richPrint, strPath)) {
        UpdLogError(__LINE__, L"Error:CLicenseDlg::ReadRtfToPrintCtrl:Failed to read rtf file");
        return FALSE;
    }
    return TRUE;
}

// Handles WM_LICENSE_FIRST_LOAD. The controls stay disabled during the load, so no button can move
// m_nIndex meanwhile; ShowAgreement enables them again on success.
LRESULT CLicenseDlg::OnlineUpdateClose(WPARAM, LPARAM)
{
    EnablePageControls(FALSE);
    const int nCount = m_pDownloadList ? static_cast<int>(m_pDownloadList->GetSize()) : 0;
    // If only the first of three records lacks an agreement, this stops at index 1.
    while (m_nIndex < nCount && m_pDownloadList->GetAt(m_nIndex).GetLicense().IsEmpty())
        ++m_nIndex;
    if (m_nIndex >= nCount) {
        // No agreement in the list (the updater's own record may carry none): all accepted.
        m_nIndex = nCount;
        AllAccepted();
        return 0;
    }
    static const LoadFailureTexts kTexts = {
        L"Error:CLicenseDlg::OnInitDialog:Failed to connect to the server.",
        L"Error:CLicenseDlg::OnInitDialog:Failed to download the file.",
        L"Error:CLicenseDlg::OnInitDialog:Failed to read the rtf file.",
        nullptr,
        L"Error:CLicenseDlg::::OnInitDialog:Failed to read the rtf file."};
    // A record that already has a local path is not downloaded again.
    if (!ShowAgreement(m_pDownloadList->GetAt(m_nIndex).GetLocalLicense().IsEmpty(), kTexts))
        return 0;
    // Must follow ShowAgreement, which enables Back again. The shield on Next announces the
    // elevation that AllAccepted leads to for this list.
    if (m_pDownloadList->GetAt(m_nIndex).GetId().Compare(ENGINE_SELF_ID) == 0) {
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_LIC_BACK), FALSE);
        ::SendDlgItemMessageW(m_hWnd, IDC_LIC_NEXT, BCM_SETSHIELD, 0, 1);
    }
    return 0;
}

BOOL CLicenseDlg::ShowAgreement(BOOL bDownload, const LoadFailureTexts& texts)
{
    const int nResult = UpdateLicense(m_nIndex, bDownload);
    if (nResult != 0) {
        const wchar_t* pszLog = nResult == 1 ? texts.pszConnect
                                : nResult == 3 ? texts.pszDownload
                                : nResult == 4 ? texts.pszUnreadable
                                               : texts.pszOther;
        // A null text makes the end silent: the callers that download pass one for results other
        // than 1, 3 and 4, while OnButtonPrev reports every failure.
        if (pszLog) {
            UpdLogError(__LINE__, pszLog);
            Box(m_hWnd,
                nResult == 1   ? IDS_MSG_CONNECT_FAILED
                : nResult == 3 ? IDS_MSG_DOWNLOAD_FAILED
                               : IDS_MSG_PARSE_FAILED,
                MB_ICONSTOP);
        }
        EndUpdater();
        return FALSE;
    }
    if (!ReadRtfToPrintCtrl(m_pDownloadList->GetAt(m_nIndex).GetLocalLicense())) {
        UpdLogError(__LINE__, texts.pszPrintCopy);
        Box(m_hWnd, IDS_MSG_PARSE_FAILED, MB_ICONSTOP);
        EndUpdater();
        return FALSE;
    }
    EnablePageControls(TRUE);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_LIC_DECLINE));
    // Recorded only when both controls are loaded, so it names an agreement that is really on
    // display; ElevateCompleted goes back to it.
    m_nShownIndex = m_nIndex;
    return TRUE;
}

void CLicenseDlg::AllAccepted()
{
    if (IsSelfUpdateList()) {
        // The page stays until the worker reports the elevated installer (WM_USER+110).
        if (g_pfnSelfUpdateStart)
            g_pfnSelfUpdateStart(this);
        else
            UpdaterEngineStartWorker(SelfUpdateThread, this);
        return;
    }
    // Here the history is saved before the download window opens; the self-update branch above
    // returns without saving it.
    if (CVeltranoUpdaterApp* pApp = UpdaterApp())
        pApp->SaveUpdateHistroy();
    ShowWindow(SW_HIDE);
    UpdaterOpenDownloadWindow(m_pParent, m_pDownloadList);
}

void CLicenseDlg::OnButtonNext()
{
    const int nCount = m_pDownloadList ? static_cast<int>(m_pDownloadList->GetSize()) : 0;
    // With three records of which the second has no agreement, Next goes from 0 to 2, and the
    // press after that gives 3, the end of the list.
    ++m_nIndex;
    while (m_nIndex < nCount && m_pDownloadList->GetAt(m_nIndex).GetLicense().IsEmpty())
        ++m_nIndex;
    // Reached when Next is pressed again after everything was accepted, as is possible while the
    // page waits for the elevated installer. The position is put back and no second worker starts.
    if (m_nIndex > nCount) {
        m_nIndex = nCount;
        return;
    }
    if (m_nIndex == nCount) {
        AllAccepted();
        return;
    }
    // Each agreement needs its own consent: the choice returns to Decline, and Next stays disabled
    // after the load until OnAccept.
    EnablePageControls(FALSE);
    ResetChoice();
    static const LoadFailureTexts kTexts = {
        L"Error:CLicenseDlg::OnButtonNext:Failed to connect to the server.",
        L"Error:CLicenseDlg::OnButtonNext:Failed to download the file.",
        L"Error:CLicenseDlg::OnButtonNext:Failed to parse the file.",
        nullptr,
        L"Error:CLicenseDlg::OnButtonNext:Failed to parse the file."};
    ShowAgreement(m_pDownloadList->GetAt(m_nIndex).GetLocalLicense().IsEmpty(), kTexts);
}

void CLicenseDlg::OnButtonPrev()
{
    EnablePageControls(FALSE);
    ResetChoice();
    ::SendDlgItemMessageW(m_hWnd, IDC_LIC_NEXT, BCM_SETSHIELD, 0, 0);
    const int nCount = m_pDownloadList ? static_cast<int>(m_pDownloadList->GetSize()) : 0;
    // After the last acceptance the position equals the count, so the decrement below lands on the
    // last record.
    if (m_nIndex > nCount)
        m_nIndex = nCount;
    --m_nIndex;
    while (m_nIndex > -1 && m_pDownloadList->GetAt(m_nIndex).GetLicense().IsEmpty())
        --m_nIndex;
    // No earlier agreement is left. The position rests at -1, just before the first record, and
    // the previous page, if it has a window, takes over.
    if (m_nIndex <= -1) {
        m_nIndex = -1;
        ShowWindow(SW_HIDE);
        if (m_pPrevPage && m_pPrevPage->GetSafeHwnd()) {
            VtUBringToFront(m_pPrevPage->GetSafeHwnd());
            m_pPrevPage->ShowWindow(SW_SHOW);
        }
        return;
    }
    // Every agreement before the shown one was fetched on the way forward.
    static const wchar_t kParseFailed[] = L"Error:CLicenseDlg::OnButtonPrev:Failed to parse the file.";
    // Nothing is downloaded on the way back, so every failure is a local one and gets the same
    // text; with no null entry, each is logged and shown.
    static const LoadFailureTexts kTexts = {kParseFailed, kParseFailed, kParseFailed, kParseFailed, kParseFailed};
    ShowAgreement(FALSE, kTexts);
}

void CLicenseDlg::OnButtonCancel()
{
    // No is the default button, and any answer but Yes keeps the page open.
    if (VtUMessageBox(m_hWnd, IDS_CANCEL_CAPTION, IDS_ASK_CANCEL_UPDATE, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2,
                      UpdaterHelpCallback, 0, 0, nullptr) != IDYES)
        return;
    if (!IsSelfUpdateList())
        if (CVeltranoUpdaterApp* pApp = UpdaterApp())
            pApp->SaveUpdateHistroy();
    EndUpdater();
}

// lParam carries the HRESULT of the elevated start that AllAccepted asked for. Until it arrives
// m_nIndex stands at the end of the list.
LRESULT CLicenseDlg::ElevateCompleted(WPARAM, LPARAM lParam)
{
    const HRESULT hr = static_cast<HRESULT>(lParam);
    if (hr == S_OK) {
        ShowWindow(SW_HIDE);
        UpdaterOpenDownloadWindow(m_pParent, m_pDownloadList);
    } else if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
        // The consent prompt was refused: the agreement stays, Next asks again.
        m_nIndex = m_nShownIndex;
    } else {
        // Any other result is final: the user is told and the updater ends.
        Box(m_hWnd, IDS_MSG_INTERNAL_ERROR, MB_ICONSTOP);
        EndUpdater();
        UpdLogError(__LINE__, L"Error:CLicenseDlg::ElevateCompleted: Create UAC is failed.");
    }
    return 0;
}

void CLicenseDlg::DoPrint()
{
    wchar_t szDevice[160] = {};
    // Without a default printer the fallback yields three empty parts, and the check below returns
    // quietly.
    GetProfileStringW(L"windows", L"device", L",,,", szDevice, 160);
    // "device,driver,port"
    wchar_t* pDriver = wcschr(szDevice, L',');
    wchar_t* pPort = pDriver ? wcschr(pDriver + 1, L',') : nullptr;
    if (!pDriver || !pPort)
        return;
    *pDriver++ = 0;
    *pPort++ = 0;
    // The string is cut in place by overwriting its commas: "Office,winspool,Ne00:" becomes three
    // strings in the same buffer. Anything after a further comma is dropped from the port.
    if (wchar_t* pRest = wcschr(pPort, L','))
        *pRest = 0;
    if (!szDevice[0] || !pDriver[0] || !pPort[0])
        return;
    HDC hdc = CreateDCW(pDriver, szDevice, pPort, nullptr);
    if (!hdc) {
        UpdLogError(__LINE__, L"Error:CLicenseDlg::DoPrint:Failed to create the printer environment.");
        return;
    }
    PrintRTF(hdc, &m_richPrint);
    DeleteDC(hdc);
}

BOOL CLicenseDlg::PrintRTF(HDC hPrinterDC, CRichEditCtrl* pRich)
{
    DOCINFOW di = {sizeof(di)};
    di.lpszDocName = L"License";
    // No print job exists if this fails, so there is nothing to abort.
    if (StartDocW(hPrinterDC, &di) <= 0) {
        UpdLogError(__LINE__, L"Error:CLicenseDlg::PrintRTF:Failed to start Printer");
        return FALSE;
    }
    const int nOffX = GetDeviceCaps(hPrinterDC, PHYSICALOFFSETX), nOffY = GetDeviceCaps(hPrinterDC, PHYSICALOFFSETY);
    const int nPhysW = GetDeviceCaps(hPrinterDC, PHYSICALWIDTH), nPhysH = GetDeviceCaps(hPrinterDC, PHYSICALHEIGHT);
    pRich->SetTargetDevice(hPrinterDC, nPhysW);
    FORMATRANGE fr = {};
    fr.hdc = fr.hdcTarget = hPrinterDC;
    UpdaterLicensePrintLayout(nPhysW, nPhysH, nOffX, nOffY, GetDeviceCaps(hPrinterDC, LOGPIXELSX),
                              GetDeviceCaps(hPrinterDC, LOGPIXELSY), &fr.rcPage, &fr.rc);
    // Selecting everything and reading the selection back turns the open end -1 into real
    // character positions, which the loop needs as its limit.
    pRich->SetSel(0, -1);
    pRich->GetSel(fr.chrg);
    BOOL bOk = TRUE;
    while (bOk && fr.chrg.cpMin < fr.chrg.cpMax) {
        if (StartPage(hPrinterDC) <= 0) {
            UpdLogError(__LINE__, L"Error:CLicenseDlg::PrintRTF:Failed to start page.");
            bOk = FALSE;
            break;
        }
        // Prints as much as fits and returns the position of the first character left over. If
        // page one of a 5000 character text ends before 2100, the next page starts at 2100, until
        // cpMin reaches cpMax.
        const long cpNext = pRich->FormatRange(&fr, TRUE);
        // Without progress the same page would be printed for ever, so this counts as a failure.
        if (cpNext <= fr.chrg.cpMin) {
            UpdLogError(__LINE__, L"Error:CLicenseDlg::PrintRTF:Failed to print:cpMin <= fr.chrg.cpMin.");
            bOk = FALSE;
            break;
        }
        fr.chrg.cpMin = cpNext;
        if (EndPage(hPrinterDC) <= 0)
            bOk = FALSE;
    }
    // Frees what the control cached for the printer device; needed after the last page, whether or
    // not the printing succeeded.
    pRich->FormatRange(nullptr, FALSE);
    if (bOk) {
        EndDoc(hPrinterDC);
        UpdLogInfo(__LINE__, L"Info :CLicenseDlg::PrintRTF:Print is success(EndDoc).");
    } else {
        // Drops the whole job, so that a failure does not pass for a complete print-out.
        AbortDoc(hPrinterDC);
        UpdLogError(__LINE__, L"Error:CLicenseDlg::PrintRTF:Print is failed(AbortDoc).");
    }
    return bOk;
}
