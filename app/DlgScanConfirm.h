// The scan confirmation dialog (template 115, window class
// "DlgScanConfirmClass"): the scan service's question (multi-feed, error,
// next document) with a picture of the last sheet or the last saved page;
// m_nResult is the answer handed back to the scan service.
#pragma once
#include "ui/DlgBase.h"
#include "common/QorNeloPipeline.h"

namespace Gdiplus { class Image; }

class CDlgScanConfirm : public CDlgBase {
    DECLARE_DYNAMIC(CDlgScanConfirm)
public:
    explicit CDlgScanConfirm(CWnd* pParent = nullptr);
    ~CDlgScanConfirm() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;

    // Where a picture of w x h pixels is drawn in the frame rcFrame: scaled
    // to fit with its aspect ratio kept, centred.
    static CRect FitPicture(const CRect& rcFrame, int w, int h);

    ULONG_PTR m_gdiplusToken = 0;
    CString m_strImagePath;
    Gdiplus::Image* m_pImage = nullptr;
    int m_nResult = 0;
    int m_nSide = 1;
    CQorNeloScanInfo* m_pScanInfo = nullptr;
    CWnd* m_pStaticMessage = nullptr;
    CWnd* m_pBtnFront = nullptr;
    CWnd* m_pBtnBack = nullptr;
    CWnd* m_pStaticKeep = nullptr;
    CWnd* m_pRdoKeep = nullptr;
    CWnd* m_pRdoNotKeep = nullptr;
    CWnd* m_pBtnContinue = nullptr;
    CWnd* m_pBtnStop = nullptr;
    UINT_PTR m_nTimerId = 0;
    // The windows the control pointers point to (attached while the dialog lives).
    CWnd m_ctl[8];
    // Where the last picture was drawn (client coordinates; empty without a picture).
    CRect m_rcDrawn;

    afx_msg void OnBnClickedContinue();
    afx_msg void OnBnClickedStop();

protected:
    int Kind() const { return m_pScanInfo ? m_pScanInfo->m_nKind : 0; }
    BOOL IsKeepChecked() const;
    void SetLayout();
    void LoadPicture(const CQorNeloPageFile* pPage);
    void FreePicture();
    void DrawPicture(HDC hdc);
    CRect PictureFrame() const;
    void EndConfirm();
    void StopWaitTimer();

    afx_msg void OnBnClickedHelp();
    afx_msg void OnBnClickedFront();
    afx_msg void OnBnClickedBack();
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnPaint();
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnScannerButton(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnScannerGone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSystemSuspend(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
