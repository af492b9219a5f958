// The page view of the preview: one page, fitted to the window, zoomed,
// turned and centred; dragged with the mouse or moved with the arrow keys.
#pragma once
#include "framework/FrameworkWin.h"
#include "framework/CScrollView.h"
#include <objidl.h>
#include <gdiplus.h>
#include <string>
#include <vector>

class CDlgPreview;

class CPageView : public CScrollView {
    DECLARE_DYNCREATE(CPageView)
public:
    CPageView();
    ~CPageView() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnDraw(CDC* pDC) override;

    void GetPicInfo(int nPage, int nPosition);
    void LoadPagePics(int nPosition, int nPage);
    void Zoom(CPageView* pView);
    void Rotate();
    // Forgets the shown picture (the path is emptied and the picture freed).
    void ClearPicture();
    // The decoded size of the shown picture (0 x 0 without one).
    CSize GetDecodedSize() const;
    // The picture's own size (0 x 0 without one).
    CSize GetPictureSize() const { return CSize(m_nPicWidth, m_nPicHeight); }
    // TRUE when the view shows a horizontal or a vertical scroll bar.
    BOOL HasScrollBar() const;

    // Test seam: called after each decode of the shown picture.
    static void (*s_pfnDecoded)();

    BOOL m_bDragging = FALSE;
    CPoint m_ptLast;
    int m_nCurPage = 0;
    int m_nViewWidth = 0;
    int m_nViewHeight = 0;
    int m_nPanX = 0;
    int m_nPanY = 0;
    int m_nLastPanX = 0;
    int m_nLastPanY = 0;
    int m_nLastViewWidth = 0;    // the view size of the last paint
    int m_nLastViewHeight = 0;
    int m_nLastClientWidth = 0;
    int m_nLastClientHeight = 0;
    wchar_t m_szPicPath[260] = {};
    CDlgPreview* m_pDlgPreview = nullptr;
    Gdiplus::Bitmap* m_pPicture = nullptr;
    HCURSOR m_hCursor = nullptr;

protected:
    void LoadPicture();
    // The unturned size that the largest zoom draws of a w x h page fitted
    // to the view, turned or not, whichever is larger.
    CSize LargestDrawing(int w, int h) const;
    // Decodes the shown picture again when the view has grown so that the
    // decoded one no longer covers the largest drawing (nor is whole).
    void DecodeForLargerView();
    void GoToPosition(int nPosition);
    BOOL HandleKey(UINT nChar, BOOL bFromPreTranslate);

    afx_msg LRESULT OnSizeView(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetCursorMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLButtonDownMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseMoveMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLButtonUpMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRButtonUpMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKillFocusMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeyDownMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDestroyMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSubmenuprePreleft();
    afx_msg void OnSubmenuprePreright();
    afx_msg void OnSubmenuprePredelete();

    // What tells a picture file's contents apart without reading them: its
    // path, size and last write time.
    struct FileStamp {
        std::wstring path;
        ULONGLONG nSize = 0;
        FILETIME written = {};
    };
    // A picture file whose decode the library stopped for its time, as it
    // was when it was read; shown: the size of the smaller decode of it that
    // was shown when a larger one was stopped (0 x 0: none was shown).
    struct StoppedPicture {
        FileStamp file;
        CSize shown;
    };
    // The stamp of a picture file, from its attributes alone (the file is
    // not opened); FALSE when there is none to read.
    static BOOL StampOf(LPCWSTR pszPath, FileStamp* pStamp);
    // TRUE, with the size shown, when the file that has this stamp was
    // stopped; a stop of its path whose file has changed since is forgotten.
    BOOL FindStopped(const FileStamp& stamp, CSize* pShown);
    // Remembers the shown picture's file as stopped, in place of any stop
    // of its path before.
    void RememberStopped(CSize shown);

    ULONG_PTR m_gdiplusToken = 0;
    std::vector<unsigned char> m_fileBytes;   // the shown picture's file, read once
    BOOL m_bStamped = FALSE;                  // m_stamp is the shown picture's file before it was read
    FileStamp m_stamp;
    BOOL m_bLargerStopped = FALSE;            // a larger decode of the shown picture was stopped
    std::vector<StoppedPicture> m_stopped;    // not decoded again while their files keep their stamps
    int m_nPicWidth = 0;                      // the picture's own size
    int m_nPicHeight = 0;
    BOOL m_bPictureObject = FALSE;            // a picture was asked for (decoded or not)
    HCURSOR m_hHandClosed = nullptr;
    HCURSOR m_hHandOpen = nullptr;
    DECLARE_MESSAGE_MAP()
};
