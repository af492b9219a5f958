// The page strip of the preview: one page button per page, the page
// selection, and the background loader that makes the page pictures of the
// visible buttons one page at a time.
#pragma once
#include "framework/FrameworkWin.h"
#include "framework/CScrollView.h"
#include <objidl.h>
#include <gdiplus.h>
#include <atomic>
#include <vector>

class CDlgPreview;
class CPageView;
class CThumbnailButton;

class CScrollPreview : public CScrollView {
    DECLARE_DYNCREATE(CScrollPreview)
public:
    CScrollPreview();
    ~CScrollPreview() override;

    // What the loader is asked for; copied by the loader under m_csLoad.
    struct LoadRequest {
        int nPosition = 0;
        int nPageNo = -1;          // -1: nothing to load
        CString strDocPath;
        int nDocType = 0;
        CString strRemakePath;     // not empty: only the button's picture is made again from this file
    };
    // What the loader hands back with WM_USER+1008; valid until the message returns.
    struct LoadResult {
        int nPosition = 0;
        int nPageNo = -1;
        CString strDocPath;
        BOOL bSuccess = FALSE;
        BOOL bRemake = FALSE;
        CString strPagePicture;
        int nPageSize = 0;
        CString strShownPicture;
        Gdiplus::Bitmap* pFitted = nullptr;   // taken over by the button that uses it
    };

    void OnInitialUpdate() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnDraw(CDC* pDC) override;

    void AddButton();
    void AddButton(LPCWSTR szPath, int nPosition, int nPageNo);
    int RemoveButton(int nPosition);
    void UndoRemoveButton(int nPosition);
    void RemoveButtonAll();
    void SetSelectedItem(int nPosition, BOOL bScrollIntoView);
    void SetMultiSelectedItem();
    void ShiftSetMulti();
    void SelectAll();
    void SetScrollBar(CThumbnailButton* pButton);
    int GetThumbnailPos(CThumbnailButton* pButton);
    void SetButtonPic(int nPosition, LPCWSTR szPath);
    void RotateButton(int nPosition, int nAngle);
    void LoadPics(int nPosition);
    int LoadVisiblePics();
    int GetColumnCount();
    void OnSubmenuprePreleft();
    void OnSubmenuprePreright();
    void OnSubmenuprePredelete();

    // Loader state: TRUE when no loader runs.
    BOOL IsLoadIdle() const { return m_bLoadIdle.load(); }
    // TRUE while a loader has not ended its thread (it may still post the
    // request for the next paint after it became idle).
    BOOL IsLoaderRunning() const
    {
        return !m_bLoadIdle.load() || (m_hLoadThread && ::WaitForSingleObject(m_hLoadThread, 0) == WAIT_TIMEOUT);
    }
    // Waits for the last loader to end while the thread's messages are handled.
    void WaitForLoader();
    // The scroll sizes for nCount buttons (mapping MM_TEXT).
    void SetStripScrollSizes(int nCount);
    // Scrolls to a vertical position and moves the buttons with it.
    void ScrollStripTo(int y);
    int GetRowHeight() const { return m_nButtonHeight + m_nCaptionLine; }
    // The placeholder picture of buttons whose page is not loaded yet, made
    // once and drawn by every such button.
    void SetPlaceholder(LPCWSTR szPath);
    BOOL IsPlaceholder(LPCWSTR szPath) const;
    HDC GetPlaceholderDC(int* pWidth, int* pHeight) const;

    // Test seam: called on the loader thread just before it hands its result over.
    static void (*s_pfnBeforeResult)(int nPosition);

    CDlgPreview* m_pDlgPreview = nullptr;
    CPageView* m_pPageView = nullptr;
    CArray<CThumbnailButton*, CThumbnailButton*> m_arrButtons;
    CArray<int, int> m_arraySelectIndexs;
    int m_nSelectIndex = -1;
    BOOL m_bCtrlSelect = TRUE;
    int m_nFirstRow = 0;
    int m_nEndRow = 0;
    int m_nLoadIndex = 0;
    std::atomic<BOOL> m_bLoadIdle{TRUE};
    HANDLE m_hLoadThread = nullptr;
    std::vector<HANDLE> m_endedLoaders;   // earlier loaders, joined by WaitForLoader
    HICON m_hPageIcon = nullptr;          // icon 4079, drawn by every button with the default picture
    int m_nLoadsStarted = 0;   // loaders started so far
    int m_nWaitingForLoader = 0;   // WaitForLoader calls under way (they may nest)
    BOOL m_bLoadHeldOff = FALSE;   // a paint asked for a load while a wait was under way
    // A leaf lock: only the request is copied under it; the loader calls the
    // document library after letting it go.
    CCriticalSection m_csLoad;

    // Layout metrics.
    int m_nFrameMargin = 0;
    int m_nBoxLeft = 0;
    int m_nBoxTop = 0;
    int m_nBoxWidth = 0;
    int m_nBoxHeight = 0;
    int m_nButtonHeight = 0;
    int m_nColumnGap = 0;
    int m_nCaptionLine = 0;
    int m_nCaptionHeight = 0;
    int m_nButtonLeft = 1;
    wchar_t m_szDefaultPic[260] = {};   // the common library's default picture

protected:
    static DWORD WINAPI Thread_no_1(LPVOID pParam);
    void PicCheck(CThumbnailButton* pButton, int nPageNo);
    void PlaceButtons();
    void PlaceButton(CThumbnailButton* pButton);
    // Makes the button's window where the button stands, if it has none.
    BOOL MakeButtonWindow(CThumbnailButton* pButton);
    CThumbnailButton* ButtonAt(int nPosition) const;
    int PositionOfPage(int nPageNo) const;
    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
    BOOL OnScroll(int nBar, UINT nSBCode, BOOL bDoScroll = TRUE) override;
    void KeyNavigate(UINT nChar);

    afx_msg LRESULT OnLButtonDownMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLButtonUpMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSizeStrip(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseWheelStrip(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeyDownMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPicReady(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLoaderDone(WPARAM wParam, LPARAM lParam);

    LoadRequest m_request;
    HBRUSH m_hBackBrush = nullptr;
    ULONG_PTR m_gdiplusToken = 0;
    CString m_strPlaceholder;
    HDC m_hPlaceholderDC = nullptr;
    HBITMAP m_hPlaceholderBmp = nullptr;
    HGDIOBJ m_hPlaceholderOld = nullptr;
    int m_nPlaceholderWidth = 0;
    int m_nPlaceholderHeight = 0;
    DECLARE_MESSAGE_MAP()
};
