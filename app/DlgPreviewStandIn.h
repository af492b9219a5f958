// The preview window as the main window sees it, until the preview itself is
// in the tree: a modeless dialog of window class "DlgPreviewClass" with its
// page records and its busy and box flags.
#pragma once
#include "app/DlgBase.h"
#include "views/QorNeloImage.h"
#include <memory>
#include <vector>

class CDlgPreview : public CDlgBase {
public:
    explicit CDlgPreview(UINT nIDTemplate, CWnd* pParent = nullptr) : CDlgBase(nIDTemplate, pParent) {}
    // When pages were deleted or rotated: question 9046 (Yes, No, Cancel).
    // No closes the preview; Cancel sets *pnResult to 1 (the caller stays open).
    void SavePic(int* pnResult);

    CWnd* m_pPageView = nullptr;     // the page view, once made
    CWnd* m_pThumbView = nullptr;    // the page strip, once made
    // One record per page, read like an array.
    struct PageRecords {
        std::vector<std::unique_ptr<CQorNeloImage>> pages;
        INT_PTR GetSize() const { return static_cast<INT_PTR>(pages.size()); }
        CQorNeloImage& operator[](INT_PTR i) const { return *pages[static_cast<size_t>(i)]; }
        void RemoveAll() { pages.clear(); }
    } m_arrayImageInfo;
    BOOL m_bIdle = TRUE;             // FALSE while an edit job runs
    BOOL m_bNoQuestion = TRUE;       // FALSE while a box of its own is shown
    BOOL m_bMsgBoxShown = FALSE;
};
