// The updater settings program's application object and its settings record.
#pragma once
#include "framework/FrameworkWin.h"

// The settings window's refresh request from the updater.
#define WM_REFRESH_LASTCHECK (WM_USER + 111)

struct SETTINGINFO {
    int nValid = 1;
    int nCheckWeek = 0;
    int nCheckTime = 0;
    CString strNotice;
    CString strLastCheck;
    CString strApp;
    CString strAppVersion;
};

class CVtUSettingApp : public CWinApp {
public:
    CVtUSettingApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    void InitSettingInfo();
    void CreateInitIniFile();
    BOOL SaveSettingInfo(SETTINGINFO info);
    CString GetFormatFinalCheckTime();
    // Starts strFolder\strProgram with the command line; no wait. FALSE (logged
    // with the system's code) when the program can't be started.
    BOOL StartExeModule(const CString& strFolder, const CString& strProgram, const CString& strCmdLine);

    HANDLE m_hMutex = nullptr;
    WORD m_wLangId = 0;
    CString m_strIniPath;
    SETTINGINFO m_SettingInfo;
    CFont m_fontUI;
    CFont m_fontEmphasis;
    CString m_strHelpFilePath;
    HMODULE m_hResource = nullptr;
};

CVtUSettingApp* VtUSettingApp();
SETTINGINFO GetSettingInfo();
CString GetRegSzValue(LPCWSTR pszValueName);
// The folder of the running program, without a trailing backslash.
CString GetOwnFolder();
// Registers the main window's class (a copy of the standard dialog class)
// for the module the dialogs come from.
void RegisterSettingWindowClass();
// Writes one line through the family's log.
void SettingLog(int nLevel, int nLine, LPCWSTR pszText, int nCode = 0);
// The help callback of the program's message boxes.
void CALLBACK MsgBoxHelpCallback(LPHELPINFO lpHelpInfo);
// The program's message box (caption string 1).
int SettingMessageBox(HWND hOwner, UINT nTextId, UINT uType, DWORD dwContext);
// The last-check text of a FinalCheckDate value (UTC) in the user's formats and
// the time zone given (null: the current one); empty
// (with a warning line) when it is empty or not a date.
CString FormatFinalCheckTime(const CString& strFinalCheckDate, const TIME_ZONE_INFORMATION* pZone);
