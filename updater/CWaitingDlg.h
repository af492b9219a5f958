// The waiting dialog of a check: dialog IDD_WAITING_DIALOG with a marquee bar and
// Cancel, on a user-interface thread of its own, because the checking thread pumps
// no messages. Cancel only sets a flag that the check reads at its checkpoints.
// The creator owns the object: Start, WaitUntilReady, ..., then delete it.
#pragma once
#include <atomic>
#include "framework/FrameworkWin.h"

class CWaitingDlg : public CWinThread
{
    DECLARE_DYNAMIC(CWaitingDlg)
public:
    class CWaitingPropDlg : public CDialog
    {
    public:
        static const CRuntimeClass classCWaitingPropDlg;
        const CRuntimeClass* GetRuntimeClass() const override;
        CWaitingPropDlg();
        ~CWaitingPropDlg() override;
        BOOL OnInitDialog() override;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
        // Keeps the dialog up for at least a second from its creation first.
        BOOL DestroyWindow() override;

        HICON m_hIcon;
        int m_nCancelled = 0;
        std::atomic<int>* m_pnCancel = nullptr;
        HFONT m_hFont = nullptr;
        ULONGLONG m_ullCreated = 0;

    protected:
        void OnCancel() override;
        void OnOK() override {}
        DECLARE_MESSAGE_MAP()
    };

    // hFont: the user-interface font for the dialog's controls (may be null).
    explicit CWaitingDlg(HFONT hFont);
    // Ends the thread (WM_QUIT and the quit flag), waits for it without limit.
    ~CWaitingDlg() override;

    // Starts the thread (default priority and stack).
    BOOL Start();
    // TRUE when the dialog exists; FALSE at once when it could not be made.
    BOOL WaitUntilReady();
    void StartMarquee();
    void StopMarquee();
    // 1 after Cancel.
    int IsCancelled() const { return m_nCancel.load(); }
    // The dialog's window (null when there is none): owner of the check's boxes.
    HWND GetDialogWindow() const { return m_hDialog; }
    CWnd* GetDialogWnd();

    // For tests: called on the dialog's thread once the dialog exists, before the
    // creator is released (null removes it).
    typedef void (*ReadyHook)(HWND hDialog);
    static void SetReadyHook(ReadyHook pfnHook);

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnIdle(LONG lCount) override;

private:
    HANDLE m_hReady;
    std::atomic<int> m_nQuit{0};
    std::atomic<int> m_nCancel{0};
    HWND m_hDialog = nullptr;
    HWND m_hProgress = nullptr;
    HFONT m_hFont;
    CWaitingPropDlg* m_pDialog = nullptr;
    CWnd m_wndDialog;   // a plain handle wrapper for callers on other threads
};
