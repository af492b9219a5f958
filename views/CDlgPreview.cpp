/*
 * Drives the preview window: a strip of page buttons at the left, one large page at the right, a
 * toolbar above and status texts below. OnInitDialog builds the views once and UpdateUI refills
 * them for another document; both add a button and a record per page and then call LoadFirstPage.
 * A button's m_nPageNo leads to its record in m_arrayImageInfo, where rotation, zoom and deletion
 * are noted until SavePic deals with them. Closing runs through OnCancel, SavePic and
 * OnCloseWindow. The strip's loader has to be waited for before records or temporary pictures are
 * deleted.
 */
#include "views/CDlgPreview.h"

#include <commctrl.h>
#include <algorithm>

#include "common/QorNeloCommon.h"
#include "docfile/QorNeloFile.h"
#include "views/PageView.h"
#include "views/PreviewRes.h"
#include "views/ScrollPreview.h"
#include "views/ThumbnailButton.h"

#define LOG_SOURCE L".\\DlgPreview"

IMPLEMENT_DYNAMIC(CDlgPreview, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgPreview, CDlgBase)
    ON_MESSAGE(WM_PRE_ABORT_JOBS, OnAbortJobs)
    ON_MESSAGE(WM_PRE_ROTATE_BUTTON, OnRotateButton)
    ON_MESSAGE(WM_PRE_REMOVE_BUTTON, OnRemoveButton)
    ON_MESSAGE(WM_PRE_INSERT_BUTTON, OnInsertButton)
    ON_MESSAGE(WM_PRE_REPAINT, OnRepaint)
    ON_MESSAGE(WM_PRE_SELECT_BUTTON, OnSelectButton)
    ON_MESSAGE(WM_PRE_STRIP_SIZES, OnStripSizes)
    ON_MESSAGE(WM_PRE_FILE_CHANGED, OnFileChanged)
    ON_MESSAGE(WM_PRE_JOB_IDLE, OnJobIdle)
    ON_MESSAGE(WM_PRE_PAGE_STEP, OnPageStep)
    ON_MESSAGE(WM_PRE_NOTIFY_MAIN, OnNotifyMain)
    ON_MESSAGE(WM_PRE_NOTIFY_CLOSE, OnNotifyClose)
    ON_MESSAGE(WM_SIZE, OnSizeMessage)
    ON_MESSAGE(WM_SIZING, OnSizingMessage)
    ON_MESSAGE(WM_ERASEBKGND, OnEraseBkgndMessage)
    ON_MESSAGE(WM_KEYDOWN, OnKeyDownMessage)
    ON_COMMAND(ID_PRE_CLOSE, OnCommandClose)
    ON_COMMAND(ID_ACC_CLOSE, OnCommandClose)
    ON_COMMAND(ID_PRE_EDIT_UNDO, OnEditUndo)
    ON_COMMAND(ID_ACC_UNDO, OnEditUndo)
    ON_COMMAND(ID_PRE_SELECT_ALL, OnEditSelectAll)
    ON_COMMAND(ID_ACC_SELECT_ALL, OnEditSelectAll)
    ON_COMMAND(ID_PRE_LEFT90, OnBnClickedBtnLeft90)
    ON_COMMAND(ID_PRE_RIGHT90, OnBnClickedBtnRight90)
    ON_COMMAND(ID_PRE_DELETE, OnBnClickedBtnDelete)
    ON_COMMAND(ID_ACC_DELETE, OnBnClickedBtnDelete)
    ON_COMMAND(ID_PRE_SIDEBAR, OnBnClickedBtnPrechange)
    ON_COMMAND(ID_PRE_ZOOMDOWN, OnBnClickedBtnZoomdown)
    ON_COMMAND(ID_PRE_ZOOMUP, OnBnClickedBtnZoomup)
    ON_COMMAND(ID_PRE_HELP, OnBnClickedBntPrehelp)
    ON_BN_CLICKED(IDC_BTN_ZOOMUP, OnBnClickedBtnZoomup)
    ON_BN_CLICKED(IDC_BTN_ZOOMDOWN, OnBnClickedBtnZoomdown)
    ON_BN_CLICKED(IDC_BTN_LEFT90, OnBnClickedBtnLeft90)
    ON_BN_CLICKED(IDC_BTN_RIGHT90, OnBnClickedBtnRight90)
    ON_BN_CLICKED(IDC_BTN_DELETE, OnBnClickedBtnDelete)
    ON_BN_CLICKED(IDC_BTN_PREHELP, OnBnClickedBntPrehelp)
END_MESSAGE_MAP()

int CDlgPreview::s_nDpiForTest = 0;

namespace {

// The measured controls, in the order of GetControlSize.
const int kMeasured[11] = {IDC_BTN_PREHELP, IDC_STATIC_SIZE, IDC_STATIC_PAGE, IDC_BTN_ZOOMUP, IDC_BTN_ZOOMDOWN,
                           IDC_BTN_LEFT90, IDC_BTN_DELETE, IDC_BTN_RIGHT90, IDC_STATIC_ZOOM, IDC_STATIC_ROTATE,
                           IDC_STATIC_DELETE};

// The destination must hold 260 characters. At most 259 are taken and the last place is set to
// zero, because wcsncpy writes no terminator when the source is longer. A null source gives an
// empty text.
void CopyText(wchar_t* pDst, LPCWSTR pszSrc)
{
    wcsncpy(pDst, pszSrc ? pszSrc : L"", 259);
    pDst[259] = L'\0';
}

// A page record: a copy of the document record (without its cached picture).
CQorNeloImage* NewPageRecord(const CQorNeloImage& doc)
{
    // The record belongs to the caller; both callers put it into m_arrayImageInfo, and
    // ClearPageRecords deletes it.
    auto* rec = new CQorNeloImage();
    rec->CopyFrom(doc);
    return rec;
}

} // namespace

int CDlgPreview::GetScreenDpi()
{
    // A value above zero takes the place of the screen's own resolution, so layouts can be
    // computed for another one without changing the display.
    if (s_nDpiForTest > 0) {
        return s_nDpiForTest;
    }
    HDC hdc = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(hdc, LOGPIXELSX);
    ::ReleaseDC(nullptr, hdc);
    return dpi;
}

CString CDlgPreview::TempPicFolder()
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the folder name is appended directly. The
    // returned path has no closing backslash.
    CString folder = temp;
    folder += L"tempPic";
    return folder;
}

// Copies the document and fixes the measures before any window exists; the window comes later with
// Create and OnInitDialog. A failed page count is only noted here and reported in OnInitDialog,
// since a constructor has no result to return.
CDlgPreview::CDlgPreview(CQorNeloImage* pImage) : CDlgBase(IDD_DLG_PREVIEW, nullptr)
{
    m_hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_PREVIEW_BIG));
    CopyDocument(pImage);

    int dpi = GetScreenDpi();
    // The measures are meant for 96 dpi and are scaled to the screen. Multiplying before the
    // integer division matters: at 120 dpi the toolbar gets 120 * 60 / 96 = 75 pixels and the
    // strip 287, cut from 287.5, whereas 120 / 96 first would give 1 and no scaling at all.
    m_nToolbarHeight = dpi * 60 / 96;
    m_nStatusHeight = dpi * 30 / 96;
    m_nButtonMargin = dpi * 4 / 96;
    m_nButtonGap = dpi * 10 / 96;
    m_nLabelBottom = dpi * 4 / 96;
    m_nLabelIndent = dpi * 2 / 96;
    m_nLeftMargin = dpi * 20 / 96;
    m_nStripWidth = dpi * 230 / 96;
    m_nPageAreaMinWidth = dpi * 400 / 96;
    m_nHeightReserve = dpi * 20 / 96;

    Gdiplus::GdiplusStartupInput input;
    // The result is kept so that the destructor shuts GDI+ down only if it was started here.
    m_bGdiplusStarted = Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr) == Gdiplus::Ok;
    SetHelpInfoId(L"nelo_win_scr_preview", L"DIALOG");
    m_pMainWnd = AfxGetMainWnd();
}

// Tears down in order of dependence: the loader is waited for before the strip and the records go,
// the views go before the window that contains them, and GDI+ comes last because its objects must
// not outlive GdiplusShutdown.
CDlgPreview::~CDlgPreview()
{
    if (m_pThumbView) {
        m_pThumbView->WaitForLoader();
    }
    if (m_hIcon) {
        ::DestroyIcon(m_hIcon);
    }
    if (m_hToolTip) {
        ::DestroyWindow(m_hToolTip);
    }
    delete m_pPageView;
    m_pPageView = nullptr;
    delete m_pThumbView;
    m_pThumbView = nullptr;
    delete m_pInitProgress;
    m_pInitProgress = nullptr;
    delete m_pImage;
    m_pImage = nullptr;
    ClearPageRecords();
    if (m_hWnd) {
        DestroyWindow();
    }
    if (m_bGdiplusStarted) {
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
    }
}

// Asks once more whether the window exists, because OnInitDialog can destroy it while creation is
// still running, as it does when the pages can't be counted. The caller then gets FALSE.
BOOL CDlgPreview::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    return CDlgBase::Create(nIDTemplate, pParentWnd) && m_hWnd && ::IsWindow(m_hWnd);
}

// The array holds plain pointers, so RemoveAll alone would leave the records allocated. Page
// numbers held by strip buttons lead nowhere afterwards, which is why UpdateUI empties the strip
// as well.
void CDlgPreview::ClearPageRecords()
{
    for (INT_PTR i = 0; i < m_arrayImageInfo.GetCount(); ++i) {
        delete m_arrayImageInfo[i];
    }
    m_arrayImageInfo.RemoveAll();
}

// Replaces the preview's own copy of the document record and the name, type and page count taken
// from it. The old copy is deleted first, so pImage must not be m_pImage itself. With null there
// is no copy afterwards and the derived fields keep their old values; callers therefore test
// m_pImage and m_bPageCountFailed before they go on.
void CDlgPreview::CopyDocument(CQorNeloImage* pImage)
{
    delete m_pImage;
    m_pImage = nullptr;
    m_bPageCountFailed = FALSE;
    if (!pImage) {
        return;
    }
    m_pImage = new CQorNeloImage();
    CopyText(m_pImage->m_szName, pImage->m_szName);
    CopyText(m_pImage->m_szPath, pImage->m_szPath);
    CopyText(m_pImage->m_szThumbPath, pImage->m_szThumbPath);
    CopyText(m_pImage->m_szSizeText, pImage->m_szSizeText);
    m_pImage->m_bDefaultThumb = pImage->m_bDefaultThumb;
    m_pImage->m_nType = pImage->m_nType;
    m_pImage->m_nSize = pImage->m_nSize;
    // Zero pages for a PDF means that they haven't been counted yet. The count is also written
    // back to the caller's record, so a PDF of 12 pages is counted once and the next call with
    // that record takes the else branch. After a failure both records hold 0 and a later call
    // tries again.
    if (pImage->m_nType == QORFILE_TYPE_PDF && pImage->m_nPages == 0) {
        int nPages = 0;
        if (!GetPDFPageNo(CString(pImage->m_szPath), &nPages)) {
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::CDlgPreview get the pImage error");
            m_bPageCountFailed = TRUE;
            nPages = 0;
        }
        m_pImage->m_nPages = nPages;
        pImage->m_nPages = nPages;
    } else {
        m_pImage->m_nPages = pImage->m_nPages;
        // A row that claims no pages gives nothing to show either.
        if (m_pImage->m_nPages <= 0) {
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::CDlgPreview get the pImage error");
            m_bPageCountFailed = TRUE;
        }
    }
    CopyText(m_szFileName, m_pImage->m_szName);
    m_nDocType = m_pImage->m_nType;
    m_nPageCount = m_pImage->m_nPages;
}

void CDlgPreview::DoDataExchange(CDataExchange* pDX)
{
    CDlgBase::DoDataExchange(pDX);
    // Ties the button members to the dialog's controls. Calls such as EnableWindow or
    // SetButtonInfo on these members need this to have happened, so they come after the base
    // class's OnInitDialog.
    DDX_Control(pDX, IDC_BTN_ZOOMUP, m_btnZoomUp);
    DDX_Control(pDX, IDC_BTN_ZOOMDOWN, m_btnZoomDown);
    DDX_Control(pDX, IDC_BTN_PREHELP, m_btnHelp);
    DDX_Control(pDX, IDC_BTN_LEFT90, m_btnLeft90);
    DDX_Control(pDX, IDC_BTN_RIGHT90, m_btnRight90);
    DDX_Control(pDX, IDC_BTN_DELETE, m_btnDelete);
}

// ---- Creation and reload ----------------------------------------------------------

BOOL CDlgPreview::OnInitDialog()
{
    CDlgBase::OnInitDialog();
    if (!m_pImage) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::OnInitDialog get img error");
        EndDialog(IDCANCEL);
        return FALSE;
    }
    if (m_bPageCountFailed) {
        // A document that can't be read does not open half-built.
        SetHelpInfoId(L"nelo_win_msg_06_005", L"MSGBOX");
        ShowMessageBox(m_pMainWnd, MB_OK | MB_ICONWARNING, IDS_MSG_FORMAT_INVALID, nullptr, TRUE);
        SetHelpInfoId(L"", L"DIALOG");
        DestroyWindow();
        return FALSE;
    }
    CString title;
    title.Format(IDS_PRE_TITLE, m_pImage->m_szName);
    SetWindowText(title);
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));

    // The handle is kept because later greying and ticking goes through m_hMenu. Submenu 2,
    // counted from zero, holds the sidebar command, which starts ticked; undo starts grey because
    // nothing has been edited yet.
    m_hMenu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MENU_PREVIEW));
    ::SetMenu(m_hWnd, m_hMenu);
    ::CheckMenuItem(::GetSubMenu(m_hMenu, 2), ID_PRE_SIDEBAR, MF_BYCOMMAND | MF_CHECKED);
    ::EnableMenuItem(m_hMenu, ID_PRE_EDIT_UNDO, MF_BYCOMMAND | MF_GRAYED);

    // Has to run while the controls still have the size of the template, since LayoutControls
    // places them with the sizes stored here.
    GetControlSize();
    m_hAccel = ::LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_ACCELERATOR_MAIN));
    AddTooltips();

    m_btnZoomUp.SetButtonInfo(IDI_PREVIEW_ZOOM_IN, 0, 16, 16);
    m_btnZoomDown.SetButtonInfo(IDI_PREVIEW_ZOOM_OUT, 0, 16, 16);
    m_btnLeft90.SetButtonInfo(IDI_PREVIEW_ROTATE_LEFT, 0, 16, 16);
    m_btnRight90.SetButtonInfo(IDI_PREVIEW_ROTATE_RIGHT, 0, 16, 16);
    m_btnDelete.SetButtonInfo(IDI_PREVIEW_DELETE, 0, 16, 16);
    m_btnHelp.SetButtonInfo(IDI_PREVIEW_HELP, IDS_PRE_HELP_TEXT, 32, 32);

    CRect rc;
    GetClientRect(&rc);
    // Strip and page view share the area between the two bars. At 96 dpi, a client area of 1000 by
    // 700 gives the strip x from 0 to 230 and the page view x from 230 to 1000, both with y from
    // 60 to 670.
    m_rcPageView = CRect(m_nStripWidth, m_nToolbarHeight, rc.right, rc.bottom - m_nStatusHeight);
    m_rcThumbView = CRect(0, m_nToolbarHeight, m_nStripWidth, rc.bottom - m_nStatusHeight);

    m_pPageView = new CPageView();
    if (!m_pPageView->Create(L"CPageView", L"", 0x50810000, m_rcPageView, this, IDC_PAGE_VIEW)) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::OnInitDialog create pageView error");
        EndDialog(IDCANCEL);
        return FALSE;
    }
    m_pPageView->m_pDlgPreview = this;

    // CreateObject makes the view through its run-time class and returns null on failure, so the
    // pointer is tested before Create is called on it.
    m_pThumbView = static_cast<CScrollPreview*>(RUNTIME_CLASS(CScrollPreview)->CreateObject());
    if (!m_pThumbView || !m_pThumbView->Create(nullptr, L"", 0x50810000, m_rcThumbView, this, IDC_PAGE_STRIP)) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::OnInitDialog create m_pThumbView error");
        EndDialog(IDCANCEL);
        return FALSE;
    }
    m_pThumbView->m_pDlgPreview = this;
    m_pThumbView->OnInitialUpdate();
    m_pThumbView->ShowWindow(SW_SHOW);
    m_pThumbView->m_pPageView = m_pPageView;

    m_nMinTrackWidth = m_nStripWidth + m_nPageAreaMinWidth;
    // The least height leaves room for two strip rows between the bars, plus the reserve. With a
    // row of 150 pixels at 96 dpi that is 20 + 300 + 30 + 60 = 410. It is worked out only here
    // because the row height is asked from the finished strip.
    m_nMinTrackHeight = m_nHeightReserve + 2 * m_pThumbView->GetRowHeight() + m_nStatusHeight + m_nToolbarHeight;

    // A button and a record are added together, so both lists start with the same indexes.
    // Removing a button doesn't remove its record, which is only marked as deleted, so later code
    // goes through the button's m_nPageNo.
    for (int i = 0; i < m_pImage->m_nPages; ++i) {
        m_pThumbView->AddButton();
        m_arrayImageInfo.Add(NewPageRecord(*m_pImage));
    }
    if (m_nDocType < QORFILE_TYPE_PDF || m_nDocType > QORFILE_TYPE_JPEG_FOLDER) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::OnInitDialog get the pic error");
        return FALSE;
    }
    // One page has to remain, so a document with a single page starts with deletion greyed.
    SetDeleteState(m_nPageCount != 1);
    SetPageAndSizeTexts();
    if (!LoadFirstPage()) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::UpdateUI get the pic path error");
        return FALSE;
    }
    m_pThumbView->SetFocus();
    m_pThumbView->SetSelectedItem(0, FALSE);
    MoveWindow(&rc);
    return TRUE;
}

// Fetches the picture of the first page and hands it to the first strip button. Page numbers for
// GetFileForPreview start at 1, record indexes at 0. On FALSE there was no record or no picture,
// and the record is unchanged.
BOOL CDlgPreview::LoadFirstPage()
{
    if (!m_pImage || m_arrayImageInfo.GetCount() <= 0) {
        return FALSE;
    }
    CString strPicture;
    int nSize = 0;
    if (!GetFileForPreview(CString(m_pImage->m_szPath), 1, m_nDocType, &strPicture, &nSize)) {
        return FALSE;
    }
    CQorNeloImage& rec = *m_arrayImageInfo[0];
    CopyText(rec.m_szShownPicture, strPicture);
    CopyText(rec.m_szPagePicture, strPicture);
    rec.m_nPageSize = nSize;
    // A picture of a folder that can't be read or edited is shown as the default picture. Only
    // m_szShownPicture is replaced; m_szPagePicture keeps the path of the real file.
    if (m_nDocType == QORFILE_TYPE_JPEG_FOLDER && (!CmnCanFileRead(strPicture) || !CheckJPEGIsEditable(strPicture))) {
        wchar_t szDefault[260] = {};
        CmnGetDefaultPicPath(szDefault);
        CopyText(rec.m_szShownPicture, szDefault);
    }
    m_pThumbView->SetButtonPic(0, rec.m_szShownPicture);
    return TRUE;
}

// Loads another document into the existing window. Pending edits come first, because the records
// that hold them are deleted further down. A result of 1 from SavePic keeps the present document,
// which is only repainted. Otherwise the old pictures, records and buttons are removed before the
// new document is copied and its pages are added.
void CDlgPreview::UpdateUI(CQorNeloImage* pImage)
{
    m_bNeedReload = FALSE;
    int nResult = 0;
    SavePic(&nResult);
    if (nResult == 1) {
        if (m_pPageView) m_pPageView->Invalidate();
        return;
    }
    // Waiting here keeps the loader from working on files and records that the next steps remove.
    if (m_pThumbView) {
        m_pThumbView->WaitForLoader();
    }
    DeleteNeloFile(TempPicFolder(), 0, 1, 0);
    if (m_pPageView) {
        m_pPageView->ClearPicture();
    }
    if (!pImage) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::UpdateUI pImage = NULL");
        return;
    }
    ClearPageRecords();
    ClearUndoInfo();
    ResetStripForReload();
    m_bFileChanged = FALSE;
    m_btnZoomUp.EnableWindow(TRUE);
    m_btnZoomDown.EnableWindow(TRUE);
    ::EnableMenuItem(m_hMenu, ID_PRE_ZOOMUP, MF_BYCOMMAND | MF_ENABLED);
    ::EnableMenuItem(m_hMenu, ID_PRE_ZOOMDOWN, MF_BYCOMMAND | MF_ENABLED);
    ::EnableMenuItem(m_hMenu, ID_PRE_EDIT_UNDO, MF_BYCOMMAND | MF_GRAYED);
    // Only a passing state: the final one is set below, once the page count of the new document is
    // known.
    SetDeleteState(TRUE);
    m_pThumbView->Invalidate();
    m_pThumbView->UpdateWindow();

    CopyDocument(pImage);
    // The old pages are already gone at this point, so a document that can't be counted leads to
    // closing and not to a window without pages.
    if (!m_pImage || m_bPageCountFailed) {
        CloseAfterBadDocument();
        return;
    }
    m_pThumbView->OnInitialUpdate();
    m_pThumbView->ScrollStripTo(0);

    HCURSOR hOld = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    for (int i = 0; i < m_pImage->m_nPages; ++i) {
        m_pThumbView->AddButton();
        m_arrayImageInfo.Add(NewPageRecord(*m_pImage));
    }
    wchar_t szProgram[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, szProgram, MAX_PATH);
    CString strPlaceholder = szProgram;
    // Swaps the program's file name for that of the picture: D:\App\View.exe becomes
    // D:\App\bitmap1.bmp. The + 1 keeps the backslash. The buttons get this picture first, and
    // LoadFirstPage then gives the first one its real picture.
    strPlaceholder = strPlaceholder.Left(strPlaceholder.ReverseFind(L'\\') + 1) + L"bitmap1.bmp";
    m_pThumbView->SetPlaceholder(strPlaceholder);
    for (INT_PTR i = 0; i < m_pThumbView->m_arrButtons.GetCount(); ++i) {
        m_pThumbView->m_arrButtons[i]->GetPicPath(strPlaceholder);
    }
    ::SetCursor(hOld);

    m_nPageCount = m_pImage->m_nPages;
    CString title;
    title.Format(IDS_PRE_TITLE, m_pImage->m_szName);
    SetWindowText(title);
    if (m_nDocType >= QORFILE_TYPE_PDF && m_nDocType <= QORFILE_TYPE_JPEG_FOLDER) {
        m_pThumbView->m_nSelectIndex = -1;
        SetDeleteState(m_nPageCount != 1);
        SetPageAndSizeTexts();
        if (!LoadFirstPage()) {
            CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::UpdateUI get the pic path error");
            return;
        }
        m_pThumbView->SetSelectedItem(0, FALSE);
        // A hidden strip has an empty rectangle, so the keyboard focus then goes to the page view.
        // Zoom chooses in the same way.
        if (m_bShowSideBar) {
            m_pThumbView->SetFocus();
        } else {
            m_pPageView->SetFocus();
        }
    }
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    MoveWindow(&rcWindow);
}

// Takes the strip back to a state without pages. Selection, visible rows and load position are
// reset along with the buttons, because they would otherwise refer to buttons that no longer
// exist.
void CDlgPreview::ResetStripForReload()
{
    if (!m_pThumbView) {
        return;
    }
    m_pThumbView->RemoveButtonAll();
    m_pThumbView->m_arraySelectIndexs.RemoveAll();
    m_pThumbView->m_nSelectIndex = -1;
    m_pThumbView->m_nFirstRow = 0;
    m_pThumbView->m_nEndRow = 0;
    m_pThumbView->m_nLoadIndex = 0;
}

void CDlgPreview::CloseAfterBadDocument()
{
    // The document's pages can't be counted: say so and close; the next open reloads.
    SetHelpInfoId(L"nelo_win_msg_06_005", L"MSGBOX");
    ShowMessageBox(this, MB_OK | MB_ICONWARNING, IDS_MSG_FORMAT_INVALID, nullptr, TRUE);
    SetHelpInfoId(L"", L"DIALOG");
    OnCloseWindow();
    // Must follow OnCloseWindow, which clears this flag; set earlier, it would be lost.
    m_bNeedReload = TRUE;
}

// ---- Layout ------------------------------------------------------------------------

void CDlgPreview::GetControlSize()
{
    for (int i = 0; i < 11; ++i) {
        // The entry is written even for a control that the dialog lacks. It then counts as 0 by 0
        // and the layout goes on.
        m_controlSizes[i].nId = kMeasured[i];
        m_controlSizes[i].size = CSize(0, 0);
        if (HWND hCtrl = ::GetDlgItem(m_hWnd, kMeasured[i])) {
            CRect rc;
            ::GetWindowRect(hCtrl, &rc);
            ScreenToClient(&rc);
            m_controlSizes[i].size = CSize(rc.Width(), rc.Height());
        }
    }
}

// An id that wasn't measured also gives 0 by 0. IDC_STATIC_STATUS is such a case, so its size is
// taken from the window width and the bar height.
CSize CDlgPreview::SizeOf(int nId) const
{
    for (const ControlSize& c : m_controlSizes) {
        if (c.nId == nId) {
            return c.size;
        }
    }
    return CSize(0, 0);
}

// Arranges toolbar and status bar for a client width of cx; the height is read from the window.
// Controls keep their measured size and only move, except the help button, which takes the full
// toolbar height, and the status bar, which spans the width. A control that doesn't exist is
// skipped.
void CDlgPreview::LayoutControls(int cx)
{
    const int B = m_nToolbarHeight, S = m_nStatusHeight, m = m_nButtonMargin, g = m_nButtonGap, L = m_nLeftMargin;
    const int Y = 2 * m, LB = B - m_nLabelBottom;
    CRect rc;
    GetClientRect(&rc);
    const int H = rc.bottom;
    auto place = [this](int nId, int x, int y, int w, int h) {
        if (HWND hCtrl = ::GetDlgItem(m_hWnd, nId)) {
            ::SetWindowPos(hCtrl, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    };
    CSize help = SizeOf(IDC_BTN_PREHELP);
    place(IDC_BTN_PREHELP, cx - help.cx, 0, help.cx, B);
    // Each button starts where the one before ended, plus the gap. At 96 dpi and with buttons 40
    // wide, the left edges are 20, 70, 120, 170 and 220. They are kept because the labels are
    // aligned to them.
    int x = L;
    const int order[5] = {IDC_BTN_ZOOMDOWN, IDC_BTN_ZOOMUP, IDC_BTN_LEFT90, IDC_BTN_RIGHT90, IDC_BTN_DELETE};
    int lefts[5] = {};
    for (int i = 0; i < 5; ++i) {
        CSize s = SizeOf(order[i]);
        lefts[i] = x;
        place(order[i], x, Y, s.cx, s.cy);
        x += s.cx + g;
    }
    CSize zoomLabel = SizeOf(IDC_STATIC_ZOOM);
    place(IDC_STATIC_ZOOM, L + m_nLabelIndent, LB - zoomLabel.cy, zoomLabel.cx, zoomLabel.cy);
    CSize rotLabel = SizeOf(IDC_STATIC_ROTATE);
    // Centres the label below the two rotate buttons. With the edges of the example above, the
    // pair runs from 120 to 210, and a label 50 wide goes to 120 + (210 - 50 - 120) / 2 = 140,
    // which leaves 20 on either side.
    int rightOf1035 = lefts[3] + SizeOf(IDC_BTN_RIGHT90).cx;
    place(IDC_STATIC_ROTATE, lefts[2] + (rightOf1035 - rotLabel.cx - lefts[2]) / 2, LB - rotLabel.cy, rotLabel.cx,
          rotLabel.cy);
    CSize delLabel = SizeOf(IDC_STATIC_DELETE);
    place(IDC_STATIC_DELETE, lefts[4] + (SizeOf(IDC_BTN_DELETE).cx - delLabel.cx) / 2, LB - delLabel.cy, delLabel.cx,
          delLabel.cy);
    place(IDC_STATIC_STATUS, 0, H - S, cx, S);
    CSize page = SizeOf(IDC_STATIC_PAGE);
    // Centred in the height of the bar: a bar of 30 and a text of 12 leave 9 above. The size text
    // follows at the measured width of the page text, so it doesn't move when the page numbers
    // change.
    place(IDC_STATIC_PAGE, m, H - S + (S - page.cy) / 2, page.cx, page.cy);
    CSize size = SizeOf(IDC_STATIC_SIZE);
    place(IDC_STATIC_SIZE, m + page.cx + L, H - S + (S - size.cy) / 2, size.cx, size.cy);
}

void CDlgPreview::PlaceViews()
{
    if (!m_pPageView || !m_pThumbView) {
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    const int B = m_nToolbarHeight, S = m_nStatusHeight;
    // A hidden strip is not destroyed but moved to an empty rectangle, so its buttons and
    // selection remain and Zoom can still use them. Selecting all pages acts on the strip, so that
    // menu command is greyed with it.
    if (m_bShowSideBar) {
        m_rcPageView = CRect(m_nStripWidth, B, rc.right, rc.bottom - S);
        m_rcThumbView = CRect(0, B, m_nStripWidth, rc.bottom - S);
        ::EnableMenuItem(m_hMenu, ID_PRE_SELECT_ALL, MF_BYCOMMAND | MF_ENABLED);
    } else {
        m_rcPageView = CRect(0, B, rc.right, rc.bottom - S);
        m_rcThumbView = CRect(0, 0, 0, 0);
        ::EnableMenuItem(m_hMenu, ID_PRE_SELECT_ALL, MF_BYCOMMAND | MF_GRAYED);
    }
    m_pPageView->MoveWindow(&m_rcPageView);
    m_pThumbView->MoveWindow(&m_rcThumbView);
    InvalidateRect(&m_rcPageView);
    for (int nId : {IDC_STATIC_PAGE, IDC_STATIC_SIZE}) {
        if (HWND hCtrl = ::GetDlgItem(m_hWnd, nId)) {
            CRect r;
            ::GetWindowRect(hCtrl, &r);
            ScreenToClient(&r);
            InvalidateRect(&r);
        }
    }
}

LRESULT CDlgPreview::OnSizeMessage(WPARAM, LPARAM lParam)
{
    LRESULT r = Default();
    // The size of the window's creation comes before the views exist.
    if (m_bFirstSize && (!m_pPageView || !m_pThumbView)) {
        m_bFirstSize = FALSE;
        return r;
    }
    m_bFirstSize = FALSE;
    // Later size messages can also find no views, for instance when OnInitDialog stopped before
    // making them.
    if (!m_pPageView || !m_pThumbView) {
        return r;
    }
    LayoutControls(static_cast<short>(LOWORD(lParam)));
    PlaceViews();
    return r;
}

// Keeps the window from being dragged below its least size by correcting the proposed rectangle in
// place. The edge under the mouse is the one that is moved back, so the opposite edge stays still.
// With a least width of 630, dragging the left edge to 500 while the right edge is at 1000 gives a
// width of 500, and left is set to 370. Dragging a corner can correct both directions.
LRESULT CDlgPreview::OnSizingMessage(WPARAM wParam, LPARAM lParam)
{
    auto* pRect = reinterpret_cast<RECT*>(lParam);
    if (pRect) {
        if (pRect->right - pRect->left < m_nMinTrackWidth) {
            if (wParam == WMSZ_LEFT || wParam == WMSZ_TOPLEFT || wParam == WMSZ_BOTTOMLEFT) {
                pRect->left = pRect->right - m_nMinTrackWidth;
            } else if (wParam == WMSZ_RIGHT || wParam == WMSZ_TOPRIGHT || wParam == WMSZ_BOTTOMRIGHT) {
                pRect->right = pRect->left + m_nMinTrackWidth;
            }
        }
        if (pRect->bottom - pRect->top < m_nMinTrackHeight) {
            if (wParam == WMSZ_TOP || wParam == WMSZ_TOPLEFT || wParam == WMSZ_TOPRIGHT) {
                pRect->top = pRect->bottom - m_nMinTrackHeight;
            } else if (wParam == WMSZ_BOTTOM || wParam == WMSZ_BOTTOMLEFT || wParam == WMSZ_BOTTOMRIGHT) {
                pRect->bottom = pRect->top + m_nMinTrackHeight;
            }
        }
    }
    Default();
    return TRUE;
}

// Fills only the toolbar band, because the strip, the page view and the status bar are child
// windows that paint the rest. Returning TRUE tells Windows that the background is done, so it
// isn't erased beneath them first.
LRESULT CDlgPreview::OnEraseBkgndMessage(WPARAM wParam, LPARAM)
{
    CRect rc;
    GetClientRect(&rc);
    RECT band = {0, 0, rc.right, m_nToolbarHeight};
    ::FillRect(reinterpret_cast<HDC>(wParam), &band, ::GetSysColorBrush(COLOR_3DFACE));
    return TRUE;
}

// ---- States and texts ------------------------------------------------------------

void CDlgPreview::SetDeleteState(BOOL bEnable)
{
    // The button, its label and the menu command are switched together, so callers should use this
    // method and not one of the three alone.
    m_btnDelete.EnableWindow(bEnable);
    if (HWND hLabel = ::GetDlgItem(m_hWnd, IDC_STATIC_DELETE)) {
        ::EnableWindow(hLabel, bEnable);
    }
    ::EnableMenuItem(m_hMenu, ID_PRE_DELETE, MF_BYCOMMAND | (bEnable ? MF_ENABLED : MF_GRAYED));
}

void CDlgPreview::SetZoomStates(double dZoom)
{
    // The limits are tested on the present value, before the next step of 0.2. Three steps up from
    // 1.0 give about 1.6, which still allows one more; at about 1.8 zooming in is greyed.
    // Downwards, about 0.4 still allows a step and about 0.2 does not. Zoom applies the same
    // limits.
    BOOL bIn = dZoom <= 1.6, bOut = dZoom >= 0.4;
    m_btnZoomUp.EnableWindow(bIn);
    ::EnableMenuItem(m_hMenu, ID_PRE_ZOOMUP, MF_BYCOMMAND | (bIn ? MF_ENABLED : MF_GRAYED));
    m_btnZoomDown.EnableWindow(bOut);
    ::EnableMenuItem(m_hMenu, ID_PRE_ZOOMDOWN, MF_BYCOMMAND | (bOut ? MF_ENABLED : MF_GRAYED));
}

void CDlgPreview::SetPageAndSizeTexts()
{
    CString page;
    // Used right after loading, so the current page is the first one.
    page.Format(IDS_PRE_PAGE_TEXT, 1, m_nPageCount);
    ::SetDlgItemTextW(m_hWnd, IDC_STATIC_PAGE, page);
    // For a folder the text stays empty until SetSelectText fills in the sum of the selected
    // pages.
    if (m_nDocType == QORFILE_TYPE_JPEG_FOLDER) {
        ::SetDlgItemTextW(m_hWnd, IDC_STATIC_SIZE, L"");
    } else {
        wchar_t text[260] = {};
        CmnGetSelectFileSize(text, m_pImage ? m_pImage->m_nSize : 0);
        ::SetDlgItemTextW(m_hWnd, IDC_STATIC_SIZE, text);
    }
}

void CDlgPreview::SetSelectText()
{
    // Brings the status texts and the delete and zoom states into line with the strip's selection.
    // It needs at least one selected page; without one, everything stays as it was.
    if (!m_pThumbView || m_pThumbView->m_arraySelectIndexs.GetCount() <= 0) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::SetSelectText no selected index");
        return;
    }
    const CArray<int, int>& sel = m_pThumbView->m_arraySelectIndexs;
    if (m_nDocType == QORFILE_TYPE_JPEG_FOLDER) {
        // Summed in 64 bits, because many page sizes together can exceed the range of an int.
        LONGLONG llSum = 0;
        for (INT_PTR i = 0; i < sel.GetCount(); ++i) {
            if (sel[i] >= 0 && sel[i] < m_arrayImageInfo.GetCount()) {
                llSum += m_arrayImageInfo[sel[i]]->m_nPageSize;
            }
        }
        wchar_t text[260] = {};
        CmnGetSelectFileSize(text, llSum);
        ::SetDlgItemTextW(m_hWnd, IDC_STATIC_SIZE, text);
    }
    CString page;
    page.Format(IDS_PRE_PAGE_TEXT, m_nCurPos + 1, m_nPageCount);
    ::SetDlgItemTextW(m_hWnd, IDC_STATIC_PAGE, page);
    // Greyed when the whole document is selected, so that a page remains: of 5 pages, 4 may be
    // deleted together but not 5.
    SetDeleteState(!(sel.GetCount() == m_nPageCount || m_nPageCount == 1));
    if (m_nCurPos >= 0 && m_nCurPos < m_pThumbView->m_arrButtons.GetCount()) {
        // m_nCurPos is a place in the strip, not a record index, so the record is found through
        // the button. Both values are checked because either list may be shorter than expected.
        int nPage = m_pThumbView->m_arrButtons[m_nCurPos]->m_nPageNo;
        if (nPage >= 0 && nPage < m_arrayImageInfo.GetCount()) {
            SetZoomStates(m_arrayImageInfo[nPage]->m_dZoom);
        }
    }
}

void CDlgPreview::AddTooltips()
{
    // Registers the tooltip window class, which has to be known before CreateWindowExW can use it.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    m_hToolTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
    if (!m_hToolTip) {
        return;
    }
    const struct { int nId; UINT nText; } tips[] = {
        {IDC_BTN_ZOOMDOWN, IDS_PRE_TIP_ZOOMDOWN}, {IDC_BTN_ZOOMUP, IDS_PRE_TIP_ZOOMUP},
        {IDC_BTN_LEFT90, IDS_PRE_TIP_LEFT90},     {IDC_BTN_DELETE, IDS_PRE_TIP_DELETE},
        {IDC_BTN_RIGHT90, IDS_PRE_TIP_RIGHT90},   {IDC_BTN_PREHELP, IDS_PRE_TIP_HELP},
    };
    for (const auto& t : tips) {
        CString text;
        text.LoadString(t.nText);
        TTTOOLINFOW ti = {};
        ti.cbSize = sizeof(ti);
        // With this flag uId is the window handle of the button. TTF_SUBCLASS is not set, so the
        // tooltip doesn't see mouse moves by itself; PreTranslateMessage passes them on.
        ti.uFlags = TTF_IDISHWND;
        ti.hwnd = m_hWnd;
        ti.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(m_hWnd, t.nId));
        ti.lpszText = const_cast<LPWSTR>(text.GetString());
        ::SendMessageW(m_hToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    ::SendMessageW(m_hToolTip, TTM_ACTIVATE, TRUE, 0);
    ::SendMessageW(m_hToolTip, TTM_SETMAXTIPWIDTH, 0, 260);
}

// ---- Commands --------------------------------------------------------------------

void CDlgPreview::Zoom(double dStep, LPCWSTR pszEmptyLog)
{
    // Both zoom commands arrive here with a step of plus or minus 0.2. Only the current page is
    // changed, even if several are selected, but a selection must exist.
    if (!m_pThumbView || m_pThumbView->m_arraySelectIndexs.GetCount() <= 0) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, pszEmptyLog);
        return;
    }
    // Once OnFileChanged has set this flag, the close notification is sent in place of zooming.
    // UpdateUI and OnCloseWindow clear it.
    if (m_bFileChanged) {
        SendMessage(WM_PRE_NOTIFY_CLOSE, 5, 1);
        return;
    }
    if (m_nCurPos < 0 || m_nCurPos >= m_pThumbView->m_arrButtons.GetCount()) {
        return;
    }
    int nPage = m_pThumbView->m_arrButtons[m_nCurPos]->m_nPageNo;
    if (nPage < 0 || nPage >= m_arrayImageInfo.GetCount()) {
        return;
    }
    CQorNeloImage& rec = *m_arrayImageInfo[nPage];
    rec.m_dZoom += dStep;
    rec.m_bZoomed = 1;
    // Both directions are enabled first and the one beyond its limit is greyed afterwards. In this
    // way a step down from about 1.8 to about 1.6 makes zooming in available again.
    m_btnZoomUp.EnableWindow(TRUE);
    m_btnZoomDown.EnableWindow(TRUE);
    ::EnableMenuItem(m_hMenu, ID_PRE_ZOOMUP, MF_BYCOMMAND | MF_ENABLED);
    ::EnableMenuItem(m_hMenu, ID_PRE_ZOOMDOWN, MF_BYCOMMAND | MF_ENABLED);
    if (rec.m_dZoom > 1.6) {
        m_btnZoomUp.EnableWindow(FALSE);
        ::EnableMenuItem(m_hMenu, ID_PRE_ZOOMUP, MF_BYCOMMAND | MF_GRAYED);
    }
    if (rec.m_dZoom < 0.4) {
        m_btnZoomDown.EnableWindow(FALSE);
        ::EnableMenuItem(m_hMenu, ID_PRE_ZOOMDOWN, MF_BYCOMMAND | MF_GRAYED);
    }
    m_pPageView->Zoom(m_pPageView);
    if (m_bShowSideBar) {
        m_pThumbView->SetFocus();
    } else {
        m_pPageView->SetFocus();
    }
}

void CDlgPreview::OnBnClickedBtnZoomup()
{
    Zoom(0.2, L"Error:CDlgPreview::OnBnClickedBtnZoomup m_arraySelectIndexs count <= 0");
}

void CDlgPreview::OnBnClickedBtnZoomdown()
{
    Zoom(-0.2, L"Error:CDlgPreview::OnBnClickedBtnZoomdown m_arraySelectIndexs count <= 0");
}

void CDlgPreview::OnBnClickedBtnPrechange()
{
    if (!m_pPageView || !m_pThumbView) {
        return;
    }
    HMENU hView = ::GetSubMenu(m_hMenu, 2);
    // The flag is changed before PlaceViews, which reads it to divide the area and to grey or
    // enable selecting all.
    if (m_bShowSideBar) {
        ::CheckMenuItem(hView, ID_PRE_SIDEBAR, MF_BYCOMMAND | MF_UNCHECKED);
        m_bShowSideBar = FALSE;
    } else {
        m_bShowSideBar = TRUE;
        ::CheckMenuItem(hView, ID_PRE_SIDEBAR, MF_BYCOMMAND | MF_CHECKED);
    }
    PlaceViews();
    Invalidate();
}

void CDlgPreview::OnEditSelectAll()
{
    // The greyed menu command isn't enough, because Ctrl+A also arrives through OnKeyDownMessage,
    // which doesn't look at the menu.
    if (!m_bShowSideBar || !m_pThumbView) {
        return;
    }
    SetDeleteState(FALSE);
    m_pThumbView->SelectAll();
    // With all pages selected none would remain, so deletion must be off. The repeated call makes
    // this hold even if the selection itself has changed the state.
    SetDeleteState(FALSE);
}

void CDlgPreview::OnBnClickedBntPrehelp()
{
    ShowHelp();
}

int CDlgPreview::ShowMessageBox(CWnd* pOwner, UINT uType, UINT nStringId, LPCWSTR pszInsert, BOOL bHelp)
{
    // Blocks the main window, or the popup last active above it, while the box is open.
    // GetLastActivePopup returns the main window itself if it has no such popup. The handle is
    // kept so that the same window is enabled again, whichever popup is active by then.
    HWND hDisable = nullptr;
    if (m_pMainWnd && m_pMainWnd->m_hWnd) {
        hDisable = ::GetLastActivePopup(m_pMainWnd->m_hWnd);
        if (!hDisable) {
            hDisable = m_pMainWnd->m_hWnd;
        }
        ::EnableWindow(hDisable, FALSE);
    }
    m_bMsgBoxShown = TRUE;
    int nAnswer = CmnMessageBox(pOwner ? pOwner->m_hWnd : nullptr, uType, nStringId, pszInsert, bHelp);
    m_bMsgBoxShown = FALSE;
    if (hDisable) {
        ::EnableWindow(hDisable, TRUE);
    }
    return nAnswer;
}

// ---- Closing ---------------------------------------------------------------------

void CDlgPreview::OnCommandClose()
{
    OnCancel();
}

void CDlgPreview::OnCancel()
{
    // Starts at 0 because SavePic leaves it alone when there are no edits. A 1 means that the
    // preview stays, so neither the pictures are removed nor the focus is moved to the main
    // window.
    int nResult = 0;
    SavePic(&nResult);
    if (nResult != 1) {
        // The flag is still set only if SavePic returned without OnCloseWindow, which clears it
        // and empties the folder of a PDF itself. This covers the remaining case.
        if (m_bNeedReload && m_nDocType == QORFILE_TYPE_PDF) {
            if (m_pThumbView) m_pThumbView->WaitForLoader();
            DeleteNeloFile(TempPicFolder(), 0, 1, 0);
        }
        if (m_pMainWnd && m_pMainWnd->m_hWnd) {
            m_pMainWnd->SetFocus();
        }
    }
    // Set at the end because OnCloseWindow may have cleared it within SavePic.
    m_bNeedReload = TRUE;
    if (m_pThumbView) {
        m_pThumbView->WaitForLoader();
    }
}

void CDlgPreview::OnCloseWindow()
{
    // Drops what has been edited and closes the window, so saving has to happen before. The
    // records themselves stay until UpdateUI or the destructor deletes them; only their rotation,
    // zoom, deletion mark and shown picture return to the starting state.
    ClearUndoInfo();
    ::EnableMenuItem(m_hMenu, ID_PRE_EDIT_UNDO, MF_BYCOMMAND | MF_GRAYED);
    for (INT_PTR i = 0; i < m_arrayImageInfo.GetCount(); ++i) {
        CQorNeloImage& rec = *m_arrayImageInfo[i];
        rec.m_nRotation = 0;
        rec.m_dZoom = 1.0;
        rec.m_bPageDeleted = 0;
        rec.m_szShownPicture[0] = L'\0';
        rec.m_bZoomed = 0;
    }
    HCURSOR hOld = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    // The loader has to be finished before the folder with the PDF's pictures is emptied below.
    if (m_pThumbView) {
        m_pThumbView->WaitForLoader();
    }
    ::SetCursor(hOld);
    if (m_nDocType == QORFILE_TYPE_PDF) {
        DeleteNeloFile(TempPicFolder(), 0, 1, 0);
    }
    m_bNeedReload = FALSE;
    m_bFileChanged = FALSE;
    CDlgBase::OnCancel();
}

void CDlgPreview::SavePic(int* pnResult)
{
    if (m_arrayImageInfo.GetCount() <= 0) {
        // Nothing to save, and a preview without pages must still close.
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgPreview::SavePic m_arrayImageInfo.GetCount() <= 0");
        OnCloseWindow();
        return;
    }
    // Remains TRUE when SaveEditedPages reports an answer, since OnCloseWindow is then not called
    // here.
    m_bNeedReload = TRUE;
    BOOL bAnswered = FALSE;
    // One edited page is enough to hand over to SaveEditedPages. Rotation and deletion count as
    // edits; zoom doesn't, so a page that was only zoomed closes without a question. When no page
    // is edited, the caller's result is not written and must have been set beforehand.
    for (INT_PTR i = m_arrayImageInfo.GetCount() - 1; i >= 0 && !bAnswered; --i) {
        const CQorNeloImage& rec = *m_arrayImageInfo[i];
        if (rec.m_bPageDeleted || rec.m_nRotation != 0) {
            SaveEditedPages(pnResult, &bAnswered);
            break;
        }
    }
    if (!bAnswered) {
        OnCloseWindow();
    }
}

// ---- Key handling ----------------------------------------------------------------

BOOL CDlgPreview::PreTranslateMessage(MSG* pMsg)
{
    // Consumed here, so this key press reaches neither the accelerators nor the control with the
    // focus.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F1) {
        return TRUE;
    }
    // Handles a click on a toolbar button while the page view has the focus. The message's point
    // is in screen coordinates and is converted before it is compared with the bars.
    if (pMsg->message == WM_LBUTTONDOWN && m_pPageView && ::GetFocus() == m_pPageView->m_hWnd) {
        CPoint pt(pMsg->pt.x, pMsg->pt.y);
        ScreenToClient(&pt);
        CRect rc;
        GetClientRect(&rc);
        if (pt.y < m_nToolbarHeight || pt.y > rc.bottom - m_nStatusHeight) {
            // Zoom and delete can be greyed, so they are tried only while enabled; the other three
            // are taken as they are.
            const struct { int nId; bool bOnlyEnabled; } buttons[] = {
                {IDC_BTN_ZOOMUP, true}, {IDC_BTN_ZOOMDOWN, true}, {IDC_BTN_LEFT90, false},
                {IDC_BTN_RIGHT90, false}, {IDC_BTN_DELETE, true}, {IDC_BTN_PREHELP, false},
            };
            for (const auto& b : buttons) {
                HWND hButton = ::GetDlgItem(m_hWnd, b.nId);
                if (!hButton || (b.bOnlyEnabled && !::IsWindowEnabled(hButton))) {
                    continue;
                }
                CRect rb;
                ::GetWindowRect(hButton, &rb);
                ScreenToClient(&rb);
                if (::PtInRect(&rb, pt)) {
                    // The button acts now; its own press of this click is dropped,
                    // so one click gives one command.
                    ::SendMessageW(hButton, WM_KEYDOWN, VK_SPACE, 1);
                    ::SendMessageW(hButton, WM_KEYUP, VK_SPACE, 1);
                    return TRUE;
                }
            }
        }
    }
    if (pMsg->message == WM_MOUSEMOVE && m_hToolTip) {
        // The tooltip expects the coordinates relative to the window named in the message, so a
        // copy is rewritten for the window under the mouse. The original message goes on
        // unchanged.
        MSG relay = *pMsg;
        POINT pt = pMsg->pt;
        HWND hUnder = ::WindowFromPoint(pt);
        if (hUnder) {
            ::ScreenToClient(hUnder, &pt);
            relay.hwnd = hUnder;
            relay.lParam = MAKELPARAM(pt.x, pt.y);
        }
        ::SendMessageW(m_hToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
    }
    // Handled before the accelerators and the base class, so that Escape takes the route through
    // SavePic and pending edits aren't passed over.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        ::ReleaseCapture();
        OnCancel();
        return TRUE;
    }
    if (m_hAccel && ::TranslateAcceleratorW(m_hWnd, m_hAccel, pMsg)) {
        return TRUE;
    }
    // Tab switches only between strip and page view. From anywhere else the focus goes to the
    // strip. Returning TRUE keeps the dialog from moving it on through the toolbar buttons.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_TAB && m_pPageView && m_pThumbView) {
        if (::GetFocus() == m_pThumbView->m_hWnd) {
            m_pPageView->SetFocus();
        } else {
            m_pThumbView->SetFocus();
        }
        return TRUE;
    }
    return CDlgBase::PreTranslateMessage(pMsg);
}

LRESULT CDlgPreview::OnKeyDownMessage(WPARAM wParam, LPARAM)
{
    // Serves key messages that are sent straight to this window: those don't pass through
    // PreTranslateMessage, so the keys are handled here again. Delete acts only without Ctrl,
    // while A and Z need it.
    BOOL bCtrl = ::GetKeyState(VK_CONTROL) < 0;
    switch (wParam) {
    case VK_TAB:
        if (m_pPageView && m_pThumbView) {
            if (::GetFocus() == m_pPageView->m_hWnd) {
                m_pThumbView->SetFocus();
            } else {
                m_pPageView->SetFocus();
            }
        }
        break;
    case VK_ESCAPE:
        ::ReleaseCapture();
        OnCancel();
        break;
    case VK_DELETE:
        if (!bCtrl) OnBnClickedBtnDelete();
        break;
    case 'A':
        if (bCtrl) OnEditSelectAll();
        break;
    case 'Z':
        if (bCtrl) OnEditUndo();
        break;
    default:
        break;
    }
    return Default();
}

// ---- Messages of the jobs and the main window -----------------------------------------

LRESULT CDlgPreview::OnRotateButton(WPARAM wParam, LPARAM lParam)
{
    // Changes to the strip are requested by message, so they run on the thread that owns the
    // window, whichever thread asked. The same holds for the handlers that follow.
    if (m_pThumbView) m_pThumbView->RotateButton(static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
}

LRESULT CDlgPreview::OnRemoveButton(WPARAM wParam, LPARAM)
{
    if (m_pThumbView) m_pThumbView->RemoveButton(static_cast<int>(wParam));
    return 0;
}

LRESULT CDlgPreview::OnInsertButton(WPARAM, LPARAM lParam)
{
    // lParam carries a pointer that is read during this call and not deleted, so the sender keeps
    // ownership and must keep the structure alive until the handler has returned.
    auto* pInsert = reinterpret_cast<UndoInsert*>(lParam);
    if (m_pThumbView && pInsert) {
        m_pThumbView->AddButton(pInsert->szPath, pInsert->nPosition, pInsert->nPageNo);
    }
    return 0;
}

LRESULT CDlgPreview::OnRepaint(WPARAM, LPARAM)
{
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
}

LRESULT CDlgPreview::OnSelectButton(WPARAM wParam, LPARAM)
{
    if (m_pThumbView) m_pThumbView->SetSelectedItem(static_cast<int>(wParam), TRUE);
    return 0;
}

LRESULT CDlgPreview::OnStripSizes(WPARAM, LPARAM)
{
    // The scroll range is computed from the number of buttons at this moment, so the message
    // belongs after buttons were added or removed.
    if (m_pThumbView) m_pThumbView->SetStripScrollSizes(static_cast<int>(m_pThumbView->m_arrButtons.GetCount()));
    return 0;
}

LRESULT CDlgPreview::OnFileChanged(WPARAM, LPARAM)
{
    // Only notes the change; the next zoom command reacts to it.
    m_bFileChanged = TRUE;
    return 0;
}

LRESULT CDlgPreview::OnJobIdle(WPARAM, LPARAM)
{
    m_bIdle = TRUE;
    return 0;
}
