// One page button of the page strip: the page's picture fitted into a square
// box, its position number under it, the selection frame, the context menu.
#pragma once
#include "framework/FrameworkWin.h"
#include <objidl.h>
#include <gdiplus.h>

class CScrollPreview;

class CThumbnailButton : public CWnd {
    DECLARE_DYNAMIC(CThumbnailButton)
public:
    CThumbnailButton(int nIndex, CScrollPreview* pParent);
    ~CThumbnailButton() override;

    // The button's window: class "CThumbnailButton", a child of the strip,
    // made where the strip places it (m_nTop set first). The strip makes the
    // windows of buttons near its visible rows; the others have none until
    // they come near.
    BOOL CreateButton(const RECT& rect);
    // Redraws the button's window, when it has one.
    void InvalidateButton()
    {
        if (m_hWnd) {
            Invalidate(FALSE);
        }
    }

    // Takes a picture path for the button (an empty text or a missing file
    // keeps the picture). pFitted is the page's picture already fitted to the
    // box (taken over; null: none yet, the strip's loader makes it).
    void GetPicPath(LPCWSTR szPath, Gdiplus::Bitmap* pFitted = nullptr);
    // Stores the rotation; with a path of an existing file the kept picture is
    // turned to it and the button redrawn at once.
    void SetRotate(int nAngle, LPCWSTR szPath);
    // The picture bitmap from the kept fitted picture, unturned / turned.
    BOOL LoadBmp();
    BOOL LoadRotateBmp(int nAngle, LPCWSTR szPath);
    // Drops the picture bitmap and the kept picture (the button stays loaded).
    void DropBitmap();
    BOOL HasBitmap() const { return m_hMemDC != nullptr; }
    BOOL HasFitted() const { return m_pFitted != nullptr; }
    int GetBitmapWidth() const { return m_nBmpWidth; }
    int GetBitmapHeight() const { return m_nBmpHeight; }
    void SetCaption();

    CScrollPreview* m_pParent = nullptr;
    int m_nIndex = 0;
    int m_nPageNo = 0;
    BOOL m_bSelected = FALSE;
    BOOL m_bLoaded = FALSE;
    BOOL m_bNoPicture = FALSE;   // the picture of m_szPicPath does not decode
    int m_nRotate = 0;
    int m_nTop = 0;
    int m_nLeft = 0;    // the window's left edge and width in the strip
    int m_nWidth = 0;
    wchar_t m_szPicPath[260] = {};
    CString m_strCaption;

protected:
    void Draw(HDC hdc);
    void ReleaseBitmap();

    afx_msg LRESULT OnPaintMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnEraseBkgndMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnWindowPosChangingMessage(WPARAM, LPARAM lParam);
    afx_msg LRESULT OnLButtonDownMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLButtonUpMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRButtonUpMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSubmenuprePreleft();
    afx_msg void OnSubmenuprePreright();
    afx_msg void OnSubmenuprePredelete();

    Gdiplus::Bitmap* m_pFitted = nullptr;   // the fitted, unturned picture
    HDC m_hMemDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
    int m_nBmpWidth = 0;
    int m_nBmpHeight = 0;
    HBRUSH m_hGreyBrush = nullptr;
    DECLARE_MESSAGE_MAP()
};
