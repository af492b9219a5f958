/*
 * Starts the updater settings program and holds its single settings record. InitInstance picks the
 * resource module, refuses a second instance, loads the ini and registry values, prepares fonts,
 * help path and window class, and then runs the main dialog until it closes. Pages work on copies
 * from GetSettingInfo, and changes reach the ini file through SaveSettingInfo. The order of these
 * steps matters, since strings and dialogs come from the resource module and the ini path must be
 * set before the settings are read.
 */
#include "tools/setting/VtUSettingApp.h"
#include "tools/setting/VtUSettingDlg.h"
#include "tools/setting/resource.h"
#include "common/VtUCommon.h"
#include <cwchar>

namespace {
const wchar_t kLogSource[] = L".\\VtUSetting";
const wchar_t kMutexName[] = L"VeltranoOnlineUpdate_Setting";
const wchar_t kWindowClass[] = L"Veltrano_OnlineUpdate_Setting_WindowClass";
const wchar_t kSection[] = L"INFO";
const wchar_t kNotice[] =
    L"Veltrano Online Update\r\nCopyright (C) Qor Corporation. All rights reserved.\r\n\r\n"
    L"This program keeps the installed Veltrano software up to date.";

// Today's weekday code (1 Sunday ... 7 Saturday) and the current hour.
void Today(int& nWeek, int& nHour)
{
    SYSTEMTIME st = {};
    GetLocalTime(&st);
    // wDayOfWeek starts at 0 for Sunday, so Wednesday (3) becomes 4. The shift leaves 0 free for
    // the every-day entry.
    nWeek = st.wDayOfWeek + 1;
    nHour = st.wHour;
}
}

CVtUSettingApp* VtUSettingApp()
{
    return static_cast<CVtUSettingApp*>(AfxGetApp());
}

SETTINGINFO GetSettingInfo()
{
    CVtUSettingApp* pApp = VtUSettingApp();
    // Returns a copy, so a caller that changes it leaves the application's record untouched.
    return pApp ? pApp->m_SettingInfo : SETTINGINFO();
}

CString GetRegSzValue(LPCWSTR pszValueName)
{
    VTU_REG_VALUE value = {};
    value.pszValueName = pszValueName;
    value.dwType = REG_SZ;
    value.cbData = sizeof(value.szData);
    // A missing value and an empty one look the same to the caller: both give an empty string.
    if (VtURegReadString(&value, HKEY_LOCAL_MACHINE, VTU_UPDATER_REGKEY) != ERROR_SUCCESS) return CString();
    return CString(value.szData);
}

CString GetOwnFolder()
{
    wchar_t szPath[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    // A result equal to the buffer size means that the path was cut off, so it is treated like a
    // failure and gives an empty folder.
    if (n == 0 || n >= MAX_PATH) return CString();
    wchar_t* pSlash = wcsrchr(szPath, L'\\');
    if (pSlash) *pSlash = L'\0';
    return CString(szPath);
}

void SettingLog(int nLevel, int nLine, LPCWSTR pszText, int nCode)
{
    WriteLog(L"", kLogSource, nLine, nCode, pszText, nLevel, -1);
}

void CALLBACK MsgBoxHelpCallback(LPHELPINFO lpHelpInfo)
{
    typedef HWND(WINAPI * HtmlHelpWFn)(HWND, LPCWSTR, UINT, DWORD_PTR);
    // The help library is loaded at the first request and stays loaded, because its help window
    // runs inside this process. If it can't be loaded, the help request does nothing.
    static HMODULE s_hHelp = LoadLibraryW(L"hhctrl.ocx");
    auto pfn = s_hHelp ? reinterpret_cast<HtmlHelpWFn>(reinterpret_cast<void*>(GetProcAddress(s_hHelp, "HtmlHelpW")))
                       : nullptr;
    CVtUSettingApp* pApp = VtUSettingApp();
    if (pfn && pApp && lpHelpInfo)
        pfn(nullptr, pApp->m_strHelpFilePath, 0x000F /* HH_HELP_CONTEXT */, lpHelpInfo->dwContextId);
}

int SettingMessageBox(HWND hOwner, UINT nTextId, UINT uType, DWORD dwContext)
{
    return VtUMessageBox(hOwner, IDS_APP_CAPTION, nTextId, uType, &MsgBoxHelpCallback, dwContext, 0,
                         static_cast<LPCWSTR>(nullptr));
}

// Parses the UTC text, shifts it to the zone and formats it with the user's own pictures. For
// example "2024/3/5 22:30" in a zone nine hours ahead becomes 6 March, 07:30.
CString FormatFinalCheckTime(const CString& strFinal, const TIME_ZONE_INFORMATION* pZone)
{
    if (strFinal.IsEmpty()) {
        SettingLog(VTU_LOG_WARNING, __LINE__, L"Warning:CVtUSettingApp::GetFormatFinalCheckTime:FinalCheckTime is null!");
        return CString();
    }
    wchar_t szDatePicture[80] = {}, szTimePicture[80] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, szDatePicture, 80);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, szTimePicture, 80);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    SYSTEMTIME stUtc = {}, stLocal = {};
    // The limits keep the later casts to WORD from wrapping and match the years SYSTEMTIME
    // conversions accept, 1601 to 30827. The day is checked against 31 for any month, so a date
    // like 30 February is left for the conversion to reject.
    bool bParsed = swscanf(strFinal, L"%d/%d/%d %d:%d", &y, &mo, &d, &h, &mi) == 5 && y > 1600 && y < 30828 &&
                   mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 23 && mi >= 0 && mi <= 59;
    if (bParsed) {
        stUtc.wYear = static_cast<WORD>(y);
        stUtc.wMonth = static_cast<WORD>(mo);
        stUtc.wDay = static_cast<WORD>(d);
        stUtc.wHour = static_cast<WORD>(h);
        stUtc.wMinute = static_cast<WORD>(mi);
    }
    TIME_ZONE_INFORMATION tzi = {};
    if (pZone) tzi = *pZone;
    else GetTimeZoneInformation(&tzi);
    // Runs just for parsed text; unparsed text skips it and is reported by the next check instead.
    if (bParsed && !SystemTimeToTzSpecificLocalTime(&tzi, &stUtc, &stLocal)) {
        SettingLog(VTU_LOG_WARNING, __LINE__,
                   L"Warning:CVtUSettingApp::GetFormatFinalCheckTime:Failed to convert GTMTime to LocalTime");
        return CString();
    }
    wchar_t szDate[64] = {}, szTime[64] = {};
    // GetDateFormatW takes a picture only with flags of 0. The time call drops the seconds, which
    // the stored value does not carry.
    if (!bParsed || !GetDateFormatW(LOCALE_USER_DEFAULT, 0, &stLocal, szDatePicture, szDate, 64) ||
        !GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &stLocal, szTimePicture, szTime, 64)) {
        SettingLog(VTU_LOG_WARNING, __LINE__,
                   L"Warning:CVtUSettingApp::GetFormatFinalCheckTime:FinalCheckTime is not correct!");
        return CString();
    }
    CString strOut;
    strOut.Format(L"%s %s", szDate, szTime);
    return strOut;
}

void RegisterSettingWindowClass()
{
    WNDCLASSW wc = {};
    HINSTANCE hRes = AfxGetResourceHandle();
    // Starts from the system dialog class to keep its window procedure and extra bytes, which
    // dialogs depend on. A class that is already registered is left as it is.
    if (!GetClassInfoW(hRes, kWindowClass, &wc) && GetClassInfoW(nullptr, L"#32770", &wc)) {
        wc.hInstance = hRes;
        wc.lpszClassName = kWindowClass;
        AfxRegisterClass(&wc);
    }
}

CVtUSettingApp::CVtUSettingApp()
{
}

BOOL CVtUSettingApp::InitInstance()
{
    SettingLog(VTU_LOG_INFO, __LINE__, L"Start:CVtUSettingApp::InitInstance");
    m_hResource = VtULoadResourceModule(0);
    // Must come before the first string or dialog is loaded. Without a resource module the default
    // handle stays in use.
    if (m_hResource) AfxSetResourceHandle(m_hResource);
    m_wLangId = VtUGetUILanguage();

    m_hMutex = CreateMutexW(nullptr, TRUE, kMutexName);
    // The last error must be read directly after CreateMutexW. A second instance finds the first
    // one's window by its private class name, brings it forward and ends.
    if (m_hMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        if (HWND hFirst = FindWindowW(kWindowClass, nullptr)) VtUBringToFront(hFirst);
        SettingLog(VTU_LOG_ERROR, __LINE__, L"Error:CVtUSettingApp::InitInstance: Mutex already exists!", -1);
        return FALSE;
    }

    wchar_t szFamily[MAX_PATH] = {};
    VtUGetFamilyFolder(szFamily);
    m_strIniPath = CString(szFamily) + L"\\" + VTU_SETTINGS_INI;
    InitSettingInfo();

    wchar_t szOs[32] = {};
    VtUGetOSVersionText(szOs);
    CString strFace;
    // 5.1 is the version number of Windows XP, which gets its own font face.
    strFace.LoadString(wcscmp(szOs, L"5.1") == 0 ? IDS_FONT_XP : IDS_FONT_DEFAULT);
    HFONT hUI = nullptr, hEmphasis = nullptr;
    // Attach hands both fonts to the CFont members, which delete them later. If creation fails the
    // members stay empty, and the dialogs test for that before applying them.
    if (VtUCreateFonts(strFace, &hUI, &hEmphasis)) {
        m_fontUI.Attach(hUI);
        m_fontEmphasis.Attach(hEmphasis);
    }

    wchar_t szHelp[MAX_PATH] = {};
    CString strHelpValue = GetRegSzValue(L"HelpFile");
    if (VtUGetHelpFilePath(szFamily, strHelpValue, szHelp)) m_strHelpFilePath = szHelp;

    RegisterSettingWindowClass();

    CVtUSettingDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog is a local object, so the pointer is cleared before it can dangle while the
    // framework shuts down.
    m_pMainWnd = nullptr;
    SettingLog(VTU_LOG_INFO, __LINE__, L"End  :CVtUSettingApp::InitInstance");
    // The dialog is gone: the program ends.
    return FALSE;
}

int CVtUSettingApp::ExitInstance()
{
    if (m_hMutex) {
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    return CWinApp::ExitInstance();
}

// Each value is checked on its own, so one bad entry does not discard the others. Replacements
// live in memory until the user presses OK; for example CheckTime=25 read at 14:20 becomes 14 and
// one error line is logged.
void CVtUSettingApp::InitSettingInfo()
{
    SettingLog(VTU_LOG_INFO, __LINE__, L"Start:CVtUSettingApp::InitSettingInfo");
    m_SettingInfo.strNotice = kNotice;
    int nWeek = 0, nHour = -1;
    Today(nWeek, nHour);
    if (VtUFileExists(m_strIniPath)) {
        bool bReplaced = false;
        // The default of -1 lies outside the three valid ranges, so a missing key takes the same
        // path as a wrong one.
        int nValid = VtUIniReadInt(kSection, L"Valid", m_strIniPath, -1);
        if (nValid != 0 && nValid != 1) { nValid = 1; bReplaced = true; }
        int nCheckWeek = VtUIniReadInt(kSection, L"CheckWeek", m_strIniPath, -1);
        // 0 is valid here and means every day; 1 to 7 are the weekdays.
        if (nCheckWeek < 0 || nCheckWeek > 7) { nCheckWeek = nWeek; bReplaced = true; }
        int nCheckTime = VtUIniReadInt(kSection, L"CheckTime", m_strIniPath, -1);
        if (nCheckTime < 0 || nCheckTime > 23) { nCheckTime = nHour; bReplaced = true; }
        m_SettingInfo.nValid = nValid;
        m_SettingInfo.nCheckWeek = nCheckWeek;
        m_SettingInfo.nCheckTime = nCheckTime;
        m_SettingInfo.strLastCheck = GetFormatFinalCheckTime();
        if (bReplaced)
            SettingLog(VTU_LOG_ERROR, __LINE__,
                       L"Error:CVtUSettingApp::InitSettingInfo:Failed to read the correct data of ini file.", -1);
    } else {
        SettingLog(VTU_LOG_ERROR, __LINE__, L"Error:CVtUSettingApp::InitSettingInfo:The setting file not exist.", -1);
        // Also fills the record in memory, so this branch needs no reading afterwards.
        CreateInitIniFile();
    }
    m_SettingInfo.strApp = GetRegSzValue(L"App");
    m_SettingInfo.strAppVersion = GetRegSzValue(L"Version");
    SettingLog(VTU_LOG_INFO, __LINE__, L"End  :CVtUSettingApp::InitSettingInfo");
}

void CVtUSettingApp::CreateInitIniFile()
{
    int nWeek = 0, nHour = -1;
    Today(nWeek, nHour);
    BOOL bOk = TRUE;
    // The &= form, unlike &&, still attempts the later writes after one has failed.
    bOk &= VtUIniWriteInt(kSection, L"Valid", 1, m_strIniPath);
    bOk &= VtUIniWriteInt(kSection, L"CheckWeek", nWeek, m_strIniPath);
    bOk &= VtUIniWriteInt(kSection, L"CheckTime", nHour, m_strIniPath);
    bOk &= VtUIniWriteString(kSection, L"FinalCheckDate", L"", m_strIniPath);
    bOk &= VtUIniWriteInt(kSection, L"StartCheck", 0, m_strIniPath);
    bOk &= VtUIniWriteInt(kSection, L"LogLevel", 1, m_strIniPath);
    // Set whatever the writes returned, so the dialog has usable values even when the file can't
    // be created.
    m_SettingInfo.nValid = 1;
    m_SettingInfo.nCheckWeek = nWeek;
    m_SettingInfo.nCheckTime = nHour;
    m_SettingInfo.strLastCheck = CString();
    if (!bOk)
        SettingLog(VTU_LOG_ERROR, __LINE__, L"Error:CVtUSettingApp::CreateInitIniFile:Failed to create Init ini File", -1);
}

BOOL CVtUSettingApp::SaveSettingInfo(SETTINGINFO info)
{
    // Stops at the first failed write, so values before it may already be in the file. Only the
    // three fields the user can edit are stored.
    if (!VtUIniWriteInt(kSection, L"Valid", info.nValid, m_strIniPath) ||
        !VtUIniWriteInt(kSection, L"CheckWeek", info.nCheckWeek, m_strIniPath) ||
        !VtUIniWriteInt(kSection, L"CheckTime", info.nCheckTime, m_strIniPath)) {
        SettingLog(VTU_LOG_ERROR, __LINE__, L"Error:CVtUSettingApp::SaveSettingInfo:Failed to save info to ini file", -1);
        return FALSE;
    }
    return TRUE;
}

CString CVtUSettingApp::GetFormatFinalCheckTime()
{
    wchar_t szFinal[260] = {};
    // Reads the file anew on each call, which lets the main dialog show a time the updater has
    // just written.
    VtUIniReadString(kSection, L"FinalCheckDate", m_strIniPath, szFinal);
    return FormatFinalCheckTime(szFinal, nullptr);
}

BOOL CVtUSettingApp::StartExeModule(const CString& strFolder, const CString& strProgram, const CString& strCmdLine)
{
    CString strPath = strFolder + L"\\" + strProgram;
    // CreateProcessW may write into its command line, so it gets a private buffer with its own
    // terminator. The callers' leading blank matters: nothing precedes it as program name, so
    // "-VtUSetting" arrives as the first real argument.
    std::wstring cmd(static_cast<LPCWSTR>(strCmdLine));
    cmd.push_back(L'\0');
    STARTUPINFOW si = { sizeof(si) };
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(strPath, &cmd[0], nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, strFolder, &si, &pi)) {
        SettingLog(VTU_LOG_ERROR, __LINE__, L"Error:CVtUSettingApp::StartExeModule:CreateProcess failed",
                   static_cast<int>(GetLastError()));
        return FALSE;
    }
    // Closing the handles does not end the new process; it just gives up this program's hold on
    // it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return TRUE;
}
