// Base class of the main program's dialogs: user-interface font, themed
// background, help topics, key filter, suspend and session notifications.
#pragma once
#include "framework/FrameworkWin.h"

// Help code of the ownerless message box on screen (0 = none).
extern int g_nHelpMsgCode;

// What a suspend or a console disconnect does in the program (stop a scan,
// disconnect the scanner); a program that sets none only logs the event.
typedef void (*PFN_DLGBASE_DISCONNECT)();
void DlgBaseSetDisconnectAction(PFN_DLGBASE_DISCONNECT pfnAction);

class CDlgBase : public CDialog {
    DECLARE_DYNAMIC(CDlgBase)
public:
    explicit CDlgBase(UINT nIDTemplate, CWnd* pParent = nullptr);
    ~CDlgBase() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    // Kind "DIALOG" or "MSGBOX"; a non-empty topic is stored for that kind.
    virtual void SetHelpInfoId(CString strId, CString strKind);
    void ShowHelp();
    void RegSessionNtf();
    // Runs the program's action for a suspend or a console disconnect.
    void Disconnect();

    CFont m_font;
    CString m_strHelpDialogId;
    CString m_strHelpMsgBoxId;
    CString m_strHelpKind;
    HMODULE m_hLibWtsApi32 = nullptr;
    typedef BOOL(WINAPI* PFN_REGSESSIONNTF)(HWND, DWORD);
    typedef BOOL(WINAPI* PFN_UNREGSESSIONNTF)(HWND);
    PFN_REGSESSIONNTF m_pfnRegSessionNtf = nullptr;
    PFN_UNREGSESSIONNTF m_pfnUnRegSessionNtf = nullptr;

protected:
    afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    afx_msg BOOL OnQueryEndSession();
    afx_msg LRESULT OnSessionChange(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
