/*
 * Draws the rows of a one-column scanner list and keeps one push button on the selected row. Draw
 * and measure requests reach OnChildNotify, which calls DrawItem and MeasureItem. DrawItem also
 * labels and places the button, so the scroll handlers hide it and invalidate the list to have it
 * placed again. A row's item data is null or points to a CONNECT_ITEM that the dialog owns. The
 * button's click, Alt with a letter and Enter on the button end in RunRowAction, which calls the
 * dialog's OnButonClick, so the dialog must set m_pRowButton and m_pParentDlg first.
 */
#include "app/ConnectListCtrl.h"
#include "app/DlgConnect.h"
#include "app/QorNeloApp.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\ConnectListCtrl"

IMPLEMENT_DYNAMIC(CConnectListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CConnectListCtrl, CListCtrl)
    ON_WM_MEASUREITEM_REFLECT()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_VSCROLL, OnVScroll)
    ON_MESSAGE(WM_MOUSEWHEEL, OnMouseWheel)
    ON_BN_CLICKED(IDC_BTN_CONNECT_ROW, OnRowButton)
    ON_NOTIFY_REFLECT_EX(LVN_ITEMCHANGED, OnItemChanged)
END_MESSAGE_MAP()

ConnectListMetrics ConnectListMetrics::FromDpi(int nDpi)
{
    // The base sizes are for 96 dpi. At 144 dpi the row height is 36 * 144 / 96 = 54 and the
    // button height 25 * 144 / 96 = 37, rounded down. Multiplying first matters: 144 / 96 alone
    // would be 1.
    return { 36 * nDpi / 96, 32 * nDpi / 96, 80 * nDpi / 96, 25 * nDpi / 96, 360 * nDpi / 96 };
}

CConnectListCtrl::CConnectListCtrl()
{
    // The list has no window yet, so the density is read from the screen's DC.
    HDC hdc = ::GetDC(nullptr);
    m_nDpi = ::GetDeviceCaps(hdc, LOGPIXELSX);
    ::ReleaseDC(nullptr, hdc);
    ConnectListMetrics m = ConnectListMetrics::FromDpi(m_nDpi);
    m_nItemHeight = m.nItemHeight;
    m_nIconSize = m.nIconSize;
    m_nButtonWidth = m.nButtonWidth;
    m_nButtonHeight = m.nButtonHeight;
}

CConnectListCtrl::~CConnectListCtrl()
{
    if (m_ToolTip.m_hWnd) m_ToolTip.DestroyWindow();
}

void CConnectListCtrl::CreateToolTip()
{
    // A second call keeps the tooltip there is; a call before the list has its window does
    // nothing.
    if (m_ToolTip.m_hWnd || !m_hWnd) return;
    if (!m_ToolTip.Create(this)) return;
    // A maximum width also lets the tooltip break its text into lines; without one it shows a
    // single line.
    m_ToolTip.SendMessage(TTM_SETMAXTIPWIDTH, 0, 600);
    m_ToolTip.AddTool(this, L"", nullptr, 0);
    m_ToolTip.Activate(TRUE);
}

void CConnectListCtrl::SetItemHeight(int nHeight)
{
    // Stored before the message is sent, because MeasureItem answers with this member while the
    // message is handled.
    m_nItemHeight = nHeight;
    // The list view asks for the row height again when its size "changes".
    CRect rc;
    GetWindowRect(&rc);
    WINDOWPOS wp = {};
    wp.hwnd = m_hWnd;
    wp.cx = rc.Width();
    wp.cy = rc.Height();
    // SWP_NOSIZE is left out on purpose: the message then counts as a size change although width
    // and height are the present ones.
    wp.flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

void CConnectListCtrl::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    lpMeasureItemStruct->itemHeight = static_cast<UINT>(m_nItemHeight);
}

BOOL CConnectListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    }
    if (message == WM_MEASUREITEM) {
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        *pResult = TRUE;
        return TRUE;
    }
    return CListCtrl::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CConnectListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The header control is a child of the list, so its notifications arrive here. A result of 1
    // refuses the drag.
    const NMHDR* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    // The one column keeps its width: no divider drag, no divider double-click.
    switch (pHdr ? pHdr->code : 0) {
    case HDN_BEGINTRACKW: case HDN_BEGINTRACKA: case HDN_DIVIDERDBLCLICKW: case HDN_DIVIDERDBLCLICKA:
        *pResult = 1;
        return TRUE;
    default:
        return CListCtrl::OnNotify(wParam, lParam, pResult);
    }
}

UINT CConnectListCtrl::ButtonTextId(const CONNECT_ITEM* pItem, BOOL bConnected)
{
    // The order of the tests counts. A row of kind 3 offers the details whatever its status. A row
    // with status 2 and nConnected 1 offers the disconnect while bConnected is set, and falls
    // through to the details when it is not. Statuses 1 and 99 reach the last line.
    if (pItem->nKind == 3) return IDS_BTN_DETAILS;
    if (pItem->nStatus == 2 && bConnected && pItem->nConnected == 1) return IDS_BTN_DISCONNECT;
    if (pItem->nStatus == 2 || pItem->nStatus == 5 || pItem->nStatus == 8 || pItem->nStatus == 9) return IDS_BTN_DETAILS;
    return IDS_BTN_CONNECT_ROW;
}

int CConnectListCtrl::TextWidth(CDC* pDC, BOOL bSelected) const
{
    (void)pDC;
    // The name starts right of the icon and ends before the row button.
    int w = GetColumnWidth(0) - (m_nIconSize + 4);
    // With the 96 dpi sizes a row has 360 - 36 = 324 pixels, and 324 - 85 = 239 when selected. The
    // button's existence is tested, not its visibility, so the name does not change length when
    // the button is hidden for a while.
    if (bSelected && m_pRowButton && m_pRowButton->m_hWnd) w -= m_nButtonWidth + 5;
    return w;
}

CString CConnectListCtrl::FitText(CDC* pDC, const CString& strText, int nWidth)
{
    if (pDC->GetTextExtent(strText).cx <= nWidth) return strText;
    CString s = strText;
    // Cuts one character at a time and measures with the dots included. If nothing fits, the
    // result is the dots alone.
    while (!s.IsEmpty()) {
        s.Truncate(s.GetLength() - 1);
        if (pDC->GetTextExtent(s + L"...").cx <= nWidth) break;
    }
    return s + L"...";
}

void CConnectListCtrl::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (!lpDrawItemStruct || !lpDrawItemStruct->hDC) {
        CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, L"Error:CDlgConnect::DrawItem pDC == NULL");
        return;
    }
    CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
    int nItem = static_cast<int>(lpDrawItemStruct->itemID);
    CRect rcItem(lpDrawItemStruct->rcItem);
    CRect rcCol;
    // The left edge goes negative when the list is scrolled sideways, so icon, name and button,
    // which are placed from it, follow the scroll.
    GetItemRect(nItem, &rcCol, LVIR_BOUNDS);
    rcCol.right = rcCol.left + GetColumnWidth(0);
    // Null between the insertion of a row and its SetItemData; such a row is drawn in the normal
    // font and gets no button.
    const CONNECT_ITEM* pItem = reinterpret_cast<const CONNECT_ITEM*>(GetItemData(nItem));
    BOOL bSelected = (GetItemState(nItem, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    BOOL bFocus = ::GetFocus() == m_hWnd;

    COLORREF crBack = ::GetSysColor(COLOR_WINDOW), crText = ::GetSysColor(COLOR_WINDOWTEXT);
    if (bSelected) {
        // Focus on the row button is not focus on the list, so the row then turns grey and keeps
        // the normal text colour.
        crBack = bFocus ? ::GetSysColor(COLOR_HIGHLIGHT) : RGB(240, 240, 240);
        if (bFocus) crText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    pDC->FillSolidRect(&rcItem, crBack);
    COLORREF crOldText = pDC->SetTextColor(crText);
    int nOldMode = pDC->SetBkMode(TRANSPARENT);

    LVITEMW lvi = {};
    lvi.mask = LVIF_IMAGE;
    lvi.iItem = nItem;
    ::SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lvi));
    if (HIMAGELIST hList = GetImageList(LVSIL_SMALL))
        ImageList_Draw(hList, lvi.iImage, *pDC, rcCol.left, rcItem.top + (m_nItemHeight - m_nIconSize) / 2, ILD_NORMAL);

    HFONT hBold = nullptr;
    HGDIOBJ hOldFont = nullptr;
    BOOL bConnectedRow = pItem && pItem->nStatus == 2 && pItem->nConnected == 1;
    // The connected scanner's row is bold. The font is derived from the list's own, lives for this
    // one drawing, and is deselected before it is deleted because the DC must not keep a deleted
    // font.
    if (bConnectedRow) {
        LOGFONTW lf = {};
        HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
        ::GetObjectW(hFont ? hFont : ::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        lf.lfWeight = FW_BOLD;
        hBold = ::CreateFontIndirectW(&lf);
        hOldFont = pDC->SelectObject(hBold);
    }
    CRect rcText = rcItem;
    rcText.left = rcCol.left + m_nIconSize + 4;
    rcText.right = rcCol.right;
    // Measured after the bold font is selected, since FitText uses the font in the DC and bold
    // text is wider.
    CString strText = FitText(pDC, GetItemText(nItem, 0), TextWidth(pDC, bSelected));
    pDC->DrawText(strText, &rcText, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (hBold) {
        pDC->SelectObject(hOldFont);
        ::DeleteObject(hBold);
    }
    pDC->SetBkMode(nOldMode);
    pDC->SetTextColor(crOldText);

    // Rows that are not selected leave the button alone; otherwise drawing a neighbour would move
    // or hide it.
    if (!m_pRowButton || !m_pRowButton->m_hWnd || !bSelected) return;
    // The dialog is disabled while a task runs, which keeps the button hidden for that time.
    BOOL bShow = m_pParentDlg && m_pParentDlg->m_hWnd && m_pParentDlg->IsWindowEnabled() && !m_bHideButton && pItem;
    if (!bShow) {
        m_pRowButton->ShowWindow(SW_HIDE);
        return;
    }
    CString strWanted;
    strWanted.LoadString(ButtonTextId(pItem, QorNeloApp()->m_bWifiConnect));
    CString strNow;
    m_pRowButton->GetWindowText(strNow);
    // Set only when it differs, as setting the text repaints the button.
    if (strNow != strWanted) m_pRowButton->SetWindowText(strWanted);
    // At 96 dpi, with the column at 0, x is 360 - 80 - 5 = 275, and y is (36 - 25) / 2 = 5 below
    // the row's top.
    int x = rcCol.right - m_nButtonWidth - 5;
    int y = rcItem.top + (rcItem.Height() - m_nButtonHeight) / 2;
    // Placed and repainted only when it moves or shows: a move draws the rows
    // under it again, and so this row, which must not place it again.
    CRect rcNow;
    m_pRowButton->GetWindowRect(&rcNow);
    ScreenToClient(&rcNow);
    CRect rcWant(x, y, x + m_nButtonWidth, y + m_nButtonHeight);
    if (!m_pRowButton->IsWindowVisible() || !::EqualRect(&rcNow, &rcWant)) {
        m_pRowButton->SetWindowPos(nullptr, x, y, m_nButtonWidth, m_nButtonHeight,
                                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        m_pRowButton->Invalidate();
    }
}

void CConnectListCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bToolTip && m_ToolTip.m_hWnd) {
        LVHITTESTINFO hti = {};
        hti.pt = point;
        ::SendMessageW(m_hWnd, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hti));
        // The tooltip is touched only when the pointer enters another cell, not on each move
        // within one.
        if (hti.iItem != m_nHitItem || hti.iSubItem != m_nHitSubItem) {
            m_nHitItem = hti.iItem;
            m_nHitSubItem = hti.iSubItem;
            TTTOOLINFOW ti = { sizeof ti };
            ti.hwnd = m_hWnd;
            ti.uId = 0;
            BOOL bSet = TRUE;
            // Off the rows the text is replaced; over a row without a record the former text
            // stays.
            if (hti.iItem < 0) {
                ti.lpszText = const_cast<LPWSTR>(L"");
            } else if (const CONNECT_ITEM* pItem = reinterpret_cast<const CONNECT_ITEM*>(GetItemData(hti.iItem))) {
                ti.lpszText = const_cast<LPWSTR>(pItem->szToolTip);
            } else {
                bSet = FALSE;
            }
            if (bSet) m_ToolTip.SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
            m_ToolTip.SendMessage(TTM_UPDATE);
        }
    }
    Default();
}

LRESULT CConnectListCtrl::OnVScroll(WPARAM, LPARAM)
{
    // The rows move under the button, and a selected row scrolled out of view
    // is not drawn: the button is hidden until that row is drawn again.
    if (m_pRowButton && m_pRowButton->m_hWnd) m_pRowButton->ShowWindow(SW_HIDE);
    LRESULT r = Default();
    // The row button is placed again with the rows.
    Invalidate(TRUE);
    return r;
}

LRESULT CConnectListCtrl::OnMouseWheel(WPARAM, LPARAM)
{
    // The button leaves the rows: it goes back to where it was on the screen,
    // which after the scroll belongs to another row, so it is hidden until the
    // selected row is drawn again.
    if (m_pRowButton && m_pRowButton->m_hWnd) m_pRowButton->ShowWindow(SW_HIDE);
    LRESULT r = Default();
    Invalidate(TRUE);
    return r;
}

BOOL CConnectListCtrl::OnItemChanged(NMHDR*, LRESULT*)
{
    // The button belongs to the selected row: with none selected there is none.
    if (GetSelectedCount() == 0 && m_pRowButton && m_pRowButton->m_hWnd && m_pRowButton->IsWindowVisible())
        m_pRowButton->ShowWindow(SW_HIDE);
    // FALSE lets the notification go on to the dialog as well.
    return FALSE;
}

void CConnectListCtrl::OnRowButton()
{
    RunRowAction();
}

void CConnectListCtrl::RunRowAction()
{
    // The action is the selected row's: the selection mark alone may be a row left before.
    int nMark = GetSelectionMark();
    if (nMark < 0 || !(GetItemState(nMark, LVIS_SELECTED) & LVIS_SELECTED)) return;
    if (m_pParentDlg) m_pParentDlg->OnButonClick();
}

BOOL CConnectListCtrl::PreTranslateMessage(MSG* pMsg)
{
    if (m_ToolTip.m_hWnd) m_ToolTip.RelayEvent(pMsg);
    if (pMsg->message == WM_SYSKEYDOWN && (::GetKeyState(VK_MENU) < 0) && m_pRowButton && m_pRowButton->m_hWnd &&
        m_pRowButton->IsWindowVisible()) {
        UINT nWanted = 0;
        switch (pMsg->wParam) {
        case 'C': nWanted = IDS_BTN_CONNECT_ROW; break;
        case 'D': nWanted = IDS_BTN_DISCONNECT; break;
        case 'E': nWanted = IDS_BTN_DETAILS; break;
        default: break;
        }
        // The letter acts only if the button shows the matching text. Alt+D on a button that
        // offers to connect does nothing, but the key is still consumed.
        if (nWanted) {
            CString strNow, strWanted;
            m_pRowButton->GetWindowText(strNow);
            strWanted.LoadString(nWanted);
            if (strNow == strWanted) RunRowAction();
            return TRUE;
        }
    }
    // Enter with the focus on the list itself is handled by the dialog; here it is the button that
    // has the focus.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && m_pRowButton && m_pRowButton->m_hWnd &&
        ::GetFocus() == m_pRowButton->m_hWnd) {
        RunRowAction();
        return TRUE;
    }
    return CListCtrl::PreTranslateMessage(pMsg);
}
