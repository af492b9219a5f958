/*
 * Runs one edit job of the preview behind a progress dialog. The caller sets m_nMode and
 * m_pfnStartJob before the dialog opens; initialisation picks the caption and text by mode and
 * then starts the job with the dialog's window. From there the job drives the dialog by messages:
 * progress reports move the bar, and the close message ends the dialog and tells the preview that
 * it is idle.
 */
#include "views/PreviewEditProcess.h"

#include <commctrl.h>

#include "common/QorNeloCommon.h"
#include "views/PreviewRes.h"

#define LOG_SOURCE L".\\DlgPreviewEditProcess"

IMPLEMENT_DYNAMIC(CDlgPreviewEditProcess, CDlgBase)

BEGIN_MESSAGE_MAP(CDlgPreviewEditProcess, CDlgBase)
    ON_MESSAGE(WM_PRE_JOB_PROGRESS, OnProgress)
    ON_MESSAGE(WM_PRE_JOB_CLOSE, OnNotifyClose)
END_MESSAGE_MAP()

CDlgPreviewEditProcess::CDlgPreviewEditProcess(CWnd* pParent) : CDlgBase(IDD_PREVIEW_EDIT_PROCESS, pParent)
{
}

CDlgPreviewEditProcess::~CDlgPreviewEditProcess() = default;

void CDlgPreviewEditProcess::DoDataExchange(CDataExchange* pDX)
{
    CDlgBase::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_STATIC_EDIT_TEXT, m_strText);
}

BOOL CDlgPreviewEditProcess::OnInitDialog()
{
    CDlgBase::OnInitDialog();
    m_hProgress = ::GetDlgItem(m_hWnd, IDC_PROGRESS_EDIT);
    static const struct { UINT nCaption; UINT nText; } kTexts[3] = {
        {IDS_PRE_EDIT_ROTATE_CAPTION, IDS_PRE_EDIT_ROTATE_TEXT},
        {IDS_PRE_EDIT_DELETE_CAPTION, IDS_PRE_EDIT_DELETE_TEXT},
        {IDS_PRE_EDIT_UNDO_CAPTION, IDS_PRE_EDIT_UNDO_TEXT},
    };
    // The default mode -1 must not index the table; the dialog then keeps the template's caption.
    BOOL bKnownMode = m_nMode >= 0 && m_nMode <= 2;
    if (bKnownMode) {
        CString caption;
        caption.LoadString(kTexts[m_nMode].nCaption);
        SetWindowText(caption);
        m_strText.LoadString(kTexts[m_nMode].nText);
        UpdateData(FALSE);
    }
    if (m_pfnStartJob && !m_pfnStartJob(m_hWnd)) {
        // Without its job nothing would end the dialog.
        EndDialog(IDCANCEL);
        return FALSE;
    }
    return bKnownMode;
}

LRESULT CDlgPreviewEditProcess::OnProgress(WPARAM wParam, LPARAM lParam)
{
    // The range goes first, since the bar limits a position to its current range.
    if (m_hProgress) {
        ::SendMessageW(m_hProgress, PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(lParam)));
        ::SendMessageW(m_hProgress, PBM_SETPOS, wParam, 0);
    }
    UpdateData(FALSE);
    return 0;
}

LRESULT CDlgPreviewEditProcess::OnNotifyClose(WPARAM, LPARAM)
{
    // EndDialog only marks the dialog for closing, so the rest of this handler still runs with a
    // valid window.
    EndDialog(IDOK);
    // The preview that runs this dialog is idle again.
    HWND hPreview = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!hPreview || !::IsWindow(hPreview)) {
        hPreview = ::FindWindowW(L"DlgPreviewClass", nullptr);
    }
    if (hPreview) {
        ::SendMessageW(hPreview, WM_PRE_JOB_IDLE, 0, 0);
    }
    return 0;
}
