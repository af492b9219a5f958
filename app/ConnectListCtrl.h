// The scanner list of the connection list dialog: one owner-drawn column of
// scanner rows (model icon and name), a row button on the selected row, a
// tooltip with the scanner's details; clicks, double-clicks and keys become
// the dialog's row action.
#pragma once
#include "framework/FrameworkWin.h"

// The record of one row, the dialog's (it allocates and frees it).
struct CONNECT_ITEM {
    int nKind;                  // 1 desktop model, 2 mobile model, 3 another model
    int nConnected;             // 1: the scanner connected to
    int nStatus;                // 1, 2, 5, 8, 9, or 99 for the row for other scanners
    wchar_t szStatus[260];
    wchar_t szToolTip[1040];
};
static_assert(sizeof(CONNECT_ITEM) == 2612, "CONNECT_ITEM keeps its size");

class CDlgConnect;

// The list's sizes in pixels at a screen's horizontal dots per inch.
struct ConnectListMetrics {
    int nItemHeight;
    int nIconSize;
    int nButtonWidth;
    int nButtonHeight;
    int nColumnWidth;
    static ConnectListMetrics FromDpi(int nDpi);
};

class CConnectListCtrl : public CListCtrl {
    DECLARE_DYNAMIC(CConnectListCtrl)
public:
    CConnectListCtrl();
    ~CConnectListCtrl() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    // Stores the row height and makes the list measure its rows again.
    void SetItemHeight(int nHeight);
    // Creates the tooltip over the list (once the list has its window).
    void CreateToolTip();
    // The text the row button shows for that row.
    static UINT ButtonTextId(const CONNECT_ITEM* pItem, BOOL bConnected);
    // The width left for a row's name: the column less the icon and, on the selected row, the button.
    int TextWidth(CDC* pDC, BOOL bSelected) const;
    // The row's name cut with "..." to nWidth in the DC's font.
    static CString FitText(CDC* pDC, const CString& strText, int nWidth);

    int m_bHideButton = 0;
    int m_nButtonStyle = 0;
    CDlgConnect* m_pParentDlg = nullptr;
    CButton* m_pRowButton = nullptr;
    int m_nItemHeight;
    CToolTipCtrl m_ToolTip;
    int m_nHitSubItem = -1;
    int m_nHitItem = -1;
    int m_bToolTip = 1;
    int m_nIconSize;
    int m_nButtonWidth;
    int m_nButtonHeight;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg LRESULT OnVScroll(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);
    afx_msg void OnRowButton();
    afx_msg BOOL OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    void RunRowAction();
    int m_nDpi = 96;
};
