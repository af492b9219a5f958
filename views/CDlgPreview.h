// The preview window: one document page by page, with the toolbar band, the
// page strip on the left, the page view on the right and the status band.
#pragma once
#include "framework/FrameworkWin.h"
#include "ui/DlgBase.h"
#include "ui/QorNeloButton.h"
#include "views/QorNeloImage.h"
#include <objidl.h>
#include <gdiplus.h>
#include <atomic>
#include <vector>

class CPageView;
class CScrollPreview;
class CDialog;

class CDlgPreview : public CDlgBase {
    DECLARE_DYNAMIC(CDlgPreview)
public:
    explicit CDlgPreview(CQorNeloImage* pImage);
    ~CDlgPreview() override;

    // Creates the window; FALSE also when the window did not survive its
    // initialisation (a document that can't be read).
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd);
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;

    void UpdateUI(CQorNeloImage* pImage);
    void SavePic(int* pnResult);
    void SetSelectText();
    int ShowMessageBox(CWnd* pOwner, UINT uType, UINT nStringId, LPCWSTR pszInsert, BOOL bHelp);
    void OnCloseWindow();
    void OnBnClickedBtnZoomup();
    void OnBnClickedBtnZoomdown();
    void OnBnClickedBtnPrechange();
    void OnEditSelectAll();
    void OnBnClickedBntPrehelp();
    // The edit jobs (rotate, delete, undo).
    void OnBnClickedBtnLeft90();
    void OnBnClickedBtnRight90();
    void OnBnClickedBtnDelete();
    void OnEditUndo();
    void ClearUndoInfo();

    // The jobs (worker threads; the argument is the job's own record). Each
    // returns 0 when it ran to its end, 1 when it found its abort request set.
    static UINT RotateLeftThread(LPVOID pParam);
    static UINT RotateRightThread(LPVOID pParam);
    static UINT DeletePagesThread(LPVOID pParam);
    static UINT UndoRotateLeftThread(LPVOID pParam);
    static UINT UndoRotateRightThread(LPVOID pParam);
    static UINT UndoDeleteThread(LPVOID pParam);

    // What the save job works on: a copy of the document and page records.
    struct SavePage {
        BOOL bDeleted = FALSE;
        int nRotation = 0;
        CString strShownPicture;
        CString strPagePicture;
        int nPageSize = 0;
        CString strThumbPath;
    };
    struct SaveInput {
        CString strName;
        CString strPath;
        int nType = 0;
        CString strThumbPath;
        BOOL bDefaultThumb = FALSE;
        std::vector<SavePage> pages;
        int nThumbWidth = 0;
        int nThumbHeight = 0;
        CString strThumbFolder;
        BOOL bHasMain = FALSE;
        HWND hPreview = nullptr;
        HWND hProgress = nullptr;   // set by the progress dialog before the job starts
    };
    // The save job (argument: a SaveInput, freed by its creator after the job).
    static UINT SavePicThread(LPVOID pParam);
    // Brings the row's thumbnail up to date after a save of these records;
    // nonzero for success.
    static int UpdateDbAfterSave(const SaveInput& input);
    // The same for the preview's own records.
    int UpdateDbAfterSave(CString strName);
    // The input of the save job, copied from the preview's records.
    void MakeSaveInput(SaveInput* pInput);
    // The default thumbnail: "defaultThumbnail.JPG" beside the program.
    static CString DefaultThumbnailPath();
    static BOOL IsDefaultThumbnail(const CString& strPath);

    // The undo record (one level).
    struct UndoData {
        int nLastOperation = -1;          // -1 none, 2 left, 3 right, 4 delete
        CArray<int, int> m_arrayIndexs;   // strip positions of the touched pages
        CArray<int, int> arrayPageNos;    // their page numbers
        std::vector<CString> shownPictures;
    };
    UndoData nelofw_undoData;
    // The thread of the running edit job (null when none).
    HANDLE m_hJobThread = nullptr;

    // The page and picture of the shown document's first page (procedure A).
    BOOL LoadFirstPage();
    // The screen's horizontal pixel density (tests may fix it).
    static int GetScreenDpi();
    static int s_nDpiForTest;
    // The folder of the PDF page pictures: the temporary path followed by "tempPic".
    static CString TempPicFolder();

    CQorNeloImage* m_pImage = nullptr;
    CArray<CQorNeloImage*, CQorNeloImage*> m_arrayImageInfo;   // owned
    int m_nDocType = 0;
    wchar_t m_szFileName[260] = {};
    int m_nPageCount = 0;
    int m_nCurPos = 0;
    CPageView* m_pPageView = nullptr;
    CScrollPreview* m_pThumbView = nullptr;
    CDialog* m_pInitProgress = nullptr;
    CString m_strProgressText;
    BOOL m_bIdle = TRUE;
    BOOL m_bNoQuestion = TRUE;
    BOOL m_bMsgBoxShown = FALSE;
    BOOL m_bNeedReload = FALSE;
    BOOL m_bFileChanged = FALSE;
    BOOL m_bShowSideBar = TRUE;
    BOOL m_bPageCountFailed = FALSE;   // the document's pages could not be counted, or it has none
    std::atomic<BOOL> m_bAbortRotateLeft{FALSE};
    std::atomic<BOOL> m_bAbortRotateRight{FALSE};
    std::atomic<BOOL> m_bAbortDelete{FALSE};
    std::atomic<BOOL> m_bAbortUndoLeft{FALSE};
    std::atomic<BOOL> m_bAbortUndoRight{FALSE};
    std::atomic<BOOL> m_bAbortUndoDelete{FALSE};
    BOOL m_bFirstSize = TRUE;
    CWnd* m_pMainWnd = nullptr;
    CRect m_rcPageView;
    CRect m_rcThumbView;
    HACCEL m_hAccel = nullptr;
    HWND m_hToolTip = nullptr;
    HMENU m_hMenu = nullptr;
    HICON m_hIcon = nullptr;
    int m_nMinTrackWidth = 0;
    int m_nMinTrackHeight = 0;

    // Layout metrics.
    int m_nToolbarHeight = 0;
    int m_nStatusHeight = 0;
    int m_nButtonMargin = 0;
    int m_nButtonGap = 0;
    int m_nLabelBottom = 0;
    int m_nLabelIndent = 0;
    int m_nLeftMargin = 0;
    int m_nStripWidth = 0;
    int m_nPageAreaMinWidth = 0;
    int m_nHeightReserve = 0;

    CQorNeloButton m_btnZoomUp;
    CQorNeloButton m_btnZoomDown;
    CQorNeloButton m_btnHelp;
    CQorNeloButton m_btnLeft90;
    CQorNeloButton m_btnRight90;
    CQorNeloButton m_btnDelete;

protected:
    struct ControlSize { int nId; CSize size; };
    void GetControlSize();
    CSize SizeOf(int nId) const;
    void LayoutControls(int cx);
    void PlaceViews();
    void CopyDocument(CQorNeloImage* pImage);
    void ClearPageRecords();
    void SetDeleteState(BOOL bEnable);
    void SetZoomStates(double dZoom);
    void SetPageAndSizeTexts();
    void AddTooltips();
    void Zoom(double dStep, LPCWSTR pszEmptyLog);
    void ResetStripForReload();
    void CloseAfterBadDocument();
    // The save question and the save of pages that were rotated or deleted.
    void SaveEditedPages(int* pnResult, BOOL* pbAnswered);

    afx_msg LRESULT OnNotifyMain(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAbortJobs(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRotateButton(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRemoveButton(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnInsertButton(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRepaint(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSelectButton(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStripSizes(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFileChanged(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnJobIdle(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPageStep(WPARAM wParam, LPARAM lParam);
    // Runs an edit job behind its progress dialog; FALSE when its thread did not start.
    void RotateSelection(UINT (*pfnJob)(LPVOID), std::atomic<BOOL>* pAbort, int nOperation, LPCWSTR pszHandler);
    BOOL RunEditJob(UINT (*pfnJob)(LPVOID), std::atomic<BOOL>* pAbort, const std::vector<int>& work, int nMode,
                    LPCWSTR pszFailLog);
    void FocusAfterJob();
    // Disables (and enables again) the main window's last active popup.
    HWND DisableMainPopup();
    afx_msg LRESULT OnNotifyClose(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSizeMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSizingMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEraseBkgndMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeyDownMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnCommandClose();

public:
    // The undo of a deletion: the picture, position and page number to insert.
    struct UndoInsert {
        wchar_t szPath[260] = {};
        int nPosition = 0;
        int nPageNo = 0;
    };
    UndoInsert m_undoInsert;

protected:
    ULONG_PTR m_gdiplusToken = 0;
    BOOL m_bGdiplusStarted = FALSE;
    ControlSize m_controlSizes[11] = {};
    DECLARE_MESSAGE_MAP()
};
