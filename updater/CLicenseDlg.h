// The licence page of the installation wizard (dialog IDD_LICENSE_DIALOG): the
// agreement of each item that has one, fetched as RTF and shown one after the
// other, each to be accepted before Next; it can be printed. After the last
// agreement it opens the download window, or, for the updater's own update,
// starts the self-update worker.
#pragma once
#include <windows.h>
#include "framework/FrameworkWin.h"
#include "updater/UpdateInfo.h"

#define WM_LICENSE_FIRST_LOAD (WM_USER + 261)

// Where a print-out goes on a page, in twips: pPage the printable area of a printer
// of the given physical size, offsets and resolution; pDraw that area less one inch
// left and right and half an inch top and bottom.
void UpdaterLicensePrintLayout(int nPhysWidth, int nPhysHeight, int nOffsetX, int nOffsetY, int nDpiX, int nDpiY,
                               RECT* pPage, RECT* pDraw);

class CLicenseDlg : public CDialog
{
    DECLARE_DYNAMIC(CLicenseDlg)
public:
    explicit CLicenseDlg(CWnd* pParent);
    ~CLicenseDlg() override;
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;

    void SetDownloadList(CUpdateInfoArray* pList) { m_pDownloadList = pList; }
    // Shows the agreement of record nIndex: 0 shown; 1 and 3 the transfer's failures
    // (only with bDownload); 4 the local file cannot be read; 10 no such record.
    int UpdateLicense(int nIndex, BOOL bDownload);
    // Loads the print copy; FALSE when the file cannot be read.
    BOOL ReadRtfToPrintCtrl(const CString& strPath);
    // Prints the agreement on the default printer (nothing without one).
    void DoPrint();
    // The page loop of the print-out; TRUE when every page was printed.
    BOOL PrintRTF(HDC hPrinterDC, CRichEditCtrl* pRich);

    void OnButtonNext();
    void OnButtonPrev();
    void OnButtonCancel();
    void OnAccept();
    void OnDecline();
    LRESULT OnlineUpdateClose(WPARAM wParam, LPARAM lParam);
    LRESULT ElevateCompleted(WPARAM wParam, LPARAM lParam);

    HICON m_hIcon = nullptr;
    CRichEditCtrl m_richLicense;
    CRichEditCtrl m_richPrint;
    CButton m_btnPrev;
    CButton m_btnNext;
    CButton m_btnCancel;
    CButton m_btnAccept;
    int m_nIndex = 0;
    int m_nShownIndex = 0;
    CWnd* m_pParent;
    CUpdateInfoArray* m_pDownloadList = nullptr;
    CWnd* m_pPrevPage = nullptr;
    BOOL m_bInInit = FALSE;   // inside OnInitDialog

    // For tests: the start of the self-update worker (null restores it).
    typedef void (*SelfUpdateStartHook)(CLicenseDlg* pPage);
    static void SetSelfUpdateStartHook(SelfUpdateStartHook pfn);

protected:
    void OnOK() override {}
    void OnCancel() override { OnButtonCancel(); }
    // Enables or disables the page's controls (Next only when disabling).
    void EnablePageControls(BOOL bEnable);
    // Decline checked, accept unchecked, Next disabled.
    void ResetChoice();
    BOOL IsSelfUpdateList() const;
    // Every agreement accepted: the self-update worker or the download window.
    void AllAccepted();
    void EndUpdater();
    // The log lines of a failed load of an agreement, by UpdateLicense's result
    // (1, 3, 4, any other; null: none and no message), and of the print copy.
    struct LoadFailureTexts {
        const wchar_t* pszConnect;
        const wchar_t* pszDownload;
        const wchar_t* pszUnreadable;
        const wchar_t* pszOther;
        const wchar_t* pszPrintCopy;
    };
    // Shows the agreement of record m_nIndex with its print copy; a failure is
    // logged and shown with texts and ends the updater (FALSE).
    BOOL ShowAgreement(BOOL bDownload, const LoadFailureTexts& texts);
    DECLARE_MESSAGE_MAP()
};
