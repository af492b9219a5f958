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
    // the last active popup of this thread's main window: a dialog on a thread
    // without a main window has no owner); an owner of this thread stays
    // disabled while the dialog runs, one of another thread is left alone.
    // Returns the value given to EndDialog, -1 when the dialog can't be created
    // or the object already holds a window. Between messages the loop runs the
    // idle step (AfxFreeTempMaps).
    virtual INT_PTR DoModal();
    // Creates the dialog modeless; FALSE when the object already holds a window.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    virtual BOOL OnInitDialog();
    // Ends the dialog; called on the dialog's own thread (a failed check in debug
    // builds otherwise; a modal loop is still woken). A modal dialog is hidden
    // and its owner enabled and activated at once, as the system's EndDialog does.
    void EndDialog(int nResult);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The dialog's map, then for commands (ids 0x8000 to 0xEFFF) the map of the
    // thread's object: the application's command table.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

protected:
    afx_msg virtual void OnOK();
    afx_msg virtual void OnCancel();
    int RunModalLoop();

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND CreateFromTemplate(UINT nIDTemplate, HWND hOwner);
    // Enables the owner again (once) and gives it the activation when the dialog had it.
    void ReleaseModalOwner();
    BOOL m_bModal = FALSE;
    HWND m_hModalOwner = nullptr;
    HWND m_hModalTop = nullptr;
    BOOL m_bEnableOwner = FALSE;
    BOOL m_bOwnerReleased = TRUE;
    volatile LONG m_bContinueModal = FALSE;
    INT_PTR m_nModalResult = -1;

    DECLARE_MESSAGE_MAP()
};

// The owner of a new popup: hParent climbed out of child windows, or without
// one the last active popup of this thread's main window. *pWndTop receives the
// owner's top-level window when that had to be disabled separately (else null);
// a window of another thread is never disabled.
HWND AfxGetSafeOwner(HWND hParent, HWND* pWndTop);
