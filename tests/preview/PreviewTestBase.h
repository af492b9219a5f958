/*
 * Runs a test against a real preview dialog: SetUp puts the seams in their test state, Pdf makes a
 * document in the scratch folders, and Open shows it and pumps messages until the strip's loader
 * is idle. The dialog lives in dlg_, which the reading helpers use without a null check, so they
 * need an Open that succeeded.
 */
#pragma once
// The fixture of the preview tests: a scratch save folder, boxes in test
// mode, and one preview window at a time.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "PreviewFixtures.h"
#include "common/CmnSeams.h"
#include "filedb/QorNeloDb.h"
#include "framework/FrameworkWin.h"
#include "views/CDlgPreview.h"
#include "views/PageView.h"
#include "views/PreviewRes.h"
#include "views/ScrollPreview.h"
#include "views/ThumbnailButton.h"

namespace previewtest {

class PreviewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        RegisterPreviewClass();
    }
    void SetUp() override
    {
        CmnSeamMsgBoxTestMode(TRUE);
        CmnSeamMsgBoxReset();
        CmnSeamSetWinVer(7);
        DeleteAllFileData();
        save_ = ScratchDir(L"save");
        thumbs_ = ScratchDir(L"thumbs");
    }
    void TearDown() override
    {
        // Close runs first, while the boxes are still in test mode and the scratch folders still
        // exist. The hooks below are static, so one left set would carry over into later tests.
        Close();
        CScrollPreview::s_pfnBeforeResult = nullptr;
        CPageView::s_pfnDecoded = nullptr;
        CDlgPreview::s_nDpiForTest = 0;
        CmnSeamSetWinVer(-1);
        CmnSeamMsgBoxTestMode(FALSE);
        RemoveTree(save_);
        RemoveTree(thumbs_);
    }
    Doc Pdf(int pages, const wchar_t* name = L"colours")
    {
        return MakeDocument(0, save_, thumbs_, name, ColourPages(pages));
    }
    // Creates and shows the preview as the main window's Open does.
    CDlgPreview* Open(Doc rec)
    {
        Close();
        // Doc overloads &, so this passes the CQorNeloImage inside the by-value copy, not a
        // pointer to Doc.
        dlg_ = new CDlgPreview(&rec);
        if (!dlg_->Create(IDD_DLG_PREVIEW, CWnd::FromHandle(GetDesktopWindow()))) {
            delete dlg_;
            dlg_ = nullptr;
            return nullptr;
        }
        dlg_->ShowWindow(SW_SHOW);
        dlg_->m_pThumbView->SetFocus();
        Settle(dlg_);
        return dlg_;
    }
    void Close()
    {
        if (dlg_) {
            // Sent, not posted, so its handler has returned before the delete.
            dlg_->SendMessage(WM_USER + 1004);
            delete dlg_;
            dlg_ = nullptr;
        }
        Settle();
    }
    HWND Item(int id) const { return GetDlgItem(dlg_->m_hWnd, id); }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    bool MenuGrey(int id) const
    {
        // GetMenuState gives -1 for a command the menu lacks, so such a command counts as grey
        // too.
        return (GetMenuState(GetMenu(dlg_->m_hWnd), id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }
    std::wstring Text(int id) const
    {
        wchar_t text[260] = {};
        GetDlgItemTextW(dlg_->m_hWnd, id, text, 260);
        return text;
    }
    CScrollPreview* Strip() const { return dlg_->m_pThumbView; }
    CPageView* View() const { return dlg_->m_pPageView; }
    int Boxes() const { return CmnSeamMsgBoxGetCount(); }
    UINT LastBox() const
    {
        CMN_MSGBOX_RECORD r = {};
        // The index is the count less one, so at least one box must have been recorded.
        CmnSeamMsgBoxGetRecord(CmnSeamMsgBoxGetCount() - 1, &r);
        return r.nStringId;
    }
    std::vector<int> Selection() const
    {
        std::vector<int> out;
        for (INT_PTR i = 0; i < Strip()->m_arraySelectIndexs.GetCount(); ++i) out.push_back(Strip()->m_arraySelectIndexs[i]);
        return out;
    }
    // Reads the buttons' own flags in strip order, while Selection reads the strip's array in its
    // stored order; the two can differ.
    std::vector<int> Marked() const
    {
        std::vector<int> out;
        for (INT_PTR i = 0; i < Strip()->m_arrButtons.GetCount(); ++i)
            if (Strip()->m_arrButtons[i]->m_bSelected) out.push_back(static_cast<int>(i));
        return out;
    }

    std::wstring save_, thumbs_;
    CDlgPreview* dlg_ = nullptr;
};

} // namespace previewtest
