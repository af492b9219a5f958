/*
 * Looks for a page record that is deleted or rotated, asks the user only then, and destroys the
 * preview window unless the answer is Cancel.
 */
#include "app/DlgPreviewStandIn.h"
#include "app/resource.h"
#include "common/QorNeloCommon.h"

#define LOG_SOURCE L".\\DlgPreview"

void CDlgPreview::SavePic(int* pnResult)
{
    CmnWriteInfoLog(LOG_SOURCE, __LINE__, L"Start:CDlgPreview::SavePic");
    BOOL bChanged = FALSE;
    for (INT_PTR i = 0; i < m_arrayImageInfo.GetSize(); ++i)
        if (m_arrayImageInfo[i].m_bPageDeleted || m_arrayImageInfo[i].m_nRotation != 0) bChanged = TRUE;
    if (bChanged) {
        int nAnswer = CmnMessageBox(m_hWnd, MB_YESNOCANCEL | MB_ICONQUESTION, IDS_MSG_SAVE_CHANGED, L"", FALSE);
        if (nAnswer == IDCANCEL) {
            // Written only on Cancel, so the caller must set a starting value; null is accepted.
            if (pnResult) *pnResult = 1;
            return;
        }
    }
    DestroyWindow();
}
