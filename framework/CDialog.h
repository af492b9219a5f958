// Dialogs from templates, modal (own message loop with pre-translation)
// and modeless.
#pragma once
#include <windows.h>
#include "framework/CWnd.h"

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog modally. The owner is the parent given (or, without one,
    // the last active popup of the main window); it stays disabled while the
    // dialog runs. Returns the value given to EndDialog, -1 when the dialog
    // can't be created.
    virtual INT_PTR DoModal();
    // Creates the dialog modeless.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    virtual BOOL OnInitDialog();
    void EndDialog(int nResult);
    BOOL PreTranslateMessage(MSG* pMsg) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

protected:
    afx_msg virtual void OnOK();
    afx_msg virtual void OnCancel();
    int RunModalLoop();

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND CreateFromTemplate(UINT nIDTemplate, HWND hOwner);
    BOOL m_bModal = FALSE;
    volatile LONG m_bContinueModal = FALSE;
    INT_PTR m_nModalResult = -1;

    DECLARE_MESSAGE_MAP()
};

// The owner of a new popup: hParent climbed out of child windows, or without
// one the main window's last active popup. *pWndTop receives the owner's
// top-level window when that had to be disabled separately (else null).
HWND AfxGetSafeOwner(HWND hParent, HWND* pWndTop);
