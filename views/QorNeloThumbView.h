// The thumbnail view: the list view's items drawn as a grid of cells, with
// click, key and band selection, tooltips, drag-out and in-place rename.
#pragma once
#include <vector>
#include "framework/FrameworkWin.h"
#include "views/QorNeloThumbTitleEdit.h"
#include "views/ThumbGeometry.h"

class CQorNeloListCtrl;
class IQorNeloMainWnd;
struct CQorNeloImage;

class CQorNeloThumbView : public CScrollView {
    DECLARE_DYNCREATE(CQorNeloThumbView)
public:
    CQorNeloThumbView();
    ~CQorNeloThumbView() override;

    // Columns and scroll sizes for nCount items.
    void UpdateLayout(int nCount);
    // Scrolls the item's cell into view and repaints it.
    void ViewImage(int nItem);
    // One column and a repaint, after the list was emptied.
    void ClearThumbNailData();
    // Opens the name editor on the item's name line.
    void EditFileName(int nItem);
    // Ends a name edit: accept 0 cancels, 1 checks and renames.
    void EndFileNameEdit(BOOL bAccept, int nItem);
    void KeepEditingOldFileName(LPCWSTR pszText, int nItem);
    // The checks of a typed name that need no file (forbidden characters,
    // code page, empty, leading period); shows their boxes. 1 when it passes.
    BOOL CheckRenameFile(LPCWSTR pszName);
    void SelectOne(int nItem, BOOL bKeep);
    void SelectArea(const RECT& rcBand);
    // The item under a client point, or -1.
    int HitTest(CPoint ptClient) const;
    // The item's cell in scroll coordinates.
    CRect GetCellRect(int nItem) const;
    // The item's name line in scroll coordinates.
    CRect GetNameRect(int nItem) const;

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;

    CQorNeloListCtrl* m_pItemList = nullptr;
    // Geometry.
    int m_nDpi;
    int m_nWinVer;
    int m_nBox;
    int m_nMargin;
    int m_nGapX;
    int m_nGapY;
    int m_nPad;
    int m_nExtraW;
    int m_nExtraH;
    int m_nLineH;
    int m_nTextH;
    int m_nCellW;
    int m_nCellH;
    int m_nMinWidth = 0;
    int m_nMinHeight = 0;
    int m_nColumns = 1;
    CRect m_rcClient;
    CSize m_sizeTotal;
    // Pictures and font.
    HICON m_hDefaultIcon = nullptr;
    HICON m_hTypeIcon[3] = {};
    CSize m_sizeTypeIcon[3];
    CFont m_font;
    HBITMAP m_hThumb = nullptr;
    ULONG_PTR m_gdiplusToken = 0;
    // Tooltip.
    CToolTipCtrl m_toolTip;
    wchar_t m_szTipText[260] = {};
    // Interaction.
    DWORD m_dwKeyFlags = 0;
    int m_nAnchor = -1;
    BOOL m_bLeftDown = FALSE;
    CPoint m_ptDown;
    CSize m_sizeDrag;
    BOOL m_bPendingSelect = FALSE;
    int m_nPendingItem = -1;
    DWORD m_dwEmptyClickTime = 0;
    BOOL m_bBand = FALSE;
    CPoint m_ptBandAnchor;
    CRect m_rcBand;
    std::vector<int> m_savedSelection;
    std::vector<int> m_bandHits;
    BOOL m_bFirstFocus = TRUE;
    CQorNeloThumbTitleEdit m_titleEdit;
    // The was-connected flag of the file-list refresh.
    int m_bWasConnected = 0;
    // Thumbnails decoded so far (each decode of a file counts).
    int m_nDecodeCount = 0;

private:
    BOOL m_bInSize = FALSE;

protected:
    BOOL KeepsBar(int nBar) const override { return nBar == SB_VERT; }
    IQorNeloMainWnd* MainWnd() const;
    int ItemCount() const;
    CQorNeloImage* ImageAt(int nItem) const;
    BOOL IsSelected(int nItem) const;
    void SetSelected(int nItem, BOOL bSelect);
    void SetFocused(int nItem);
    void RepaintItem(int nItem);
    void RepaintSelected();
    void ClickSelect(int nItem, UINT nFlags);
    void SelectRange(int a, int b);
    void BeginSelectionChange();
    void EndSelectionChange();
    void MoveByKey(UINT nChar);
    void StartBand(CPoint pt);
    void UpdateBand(CPoint pt, UINT nFlags);
    void EndBand();
    void DrawBand();
    void DropSavedSelection(BOOL bDeselect);
    void DrawCell(CDC* pDC, int nItem, const CRect& rcCell);
    // The record's thumbnail decoded and fitted into the box, or null.
    HBITMAP LoadThumbnail(CQorNeloImage* pImage);
    void TrimCache();

    afx_msg LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
