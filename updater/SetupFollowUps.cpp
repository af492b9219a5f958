// What the updater does after a run started by a product's setup: the product
// registration, the basic guide, and the scanner driver's monitor.
#include "updater/VeltranoUpdaterApp.h"
#include <aclapi.h>
#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>
#include <vector>
#include "common/VtUCommon.h"
#include "updater/ElevatedInstaller.h"
#include "updater/UpdaterLog.h"
#include "updater/resource.h"

namespace {

// Carries out the follow-ups that a product's setup describes in its ini file, and starts the
// monitor program found through the registry. Registration is either a local program or a web
// address, told apart by the ending of the value. An exe runs directly, while a batch file runs
// elevated and must first pass the owner and access check. The program's folder is removed
// afterwards, but only if it lies below the temp folder or the family folder. Web pages and the
// guide open only after the user agrees.
CString IniText(LPCWSTR pszSection, LPCWSTR pszKey, const CString& strFile)
{
    wchar_t buf[MAX_PATH] = {};
    VtUIniReadString(pszSection, pszKey, strFile, buf);
    return buf;
}

// The result tells only whether the process started; its exit code is not read, even after
// waiting.
BOOL StartProgram(const CString& strPath, const CString& strFolder, BOOL bWait)
{
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi = {};
    CString cmd = L"\"" + strPath + L"\"";
    // CreateProcessW may write into its command line, so it gets a private buffer and not the
    // string's own. The extra element takes the terminating null.
    std::vector<wchar_t> line(cmd.GetString(), cmd.GetString() + cmd.GetLength() + 1);
    if (!CreateProcessW(strPath, line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                        strFolder.IsEmpty() ? nullptr : strFolder.GetString(), &si, &pi))
        return FALSE;
    if (bWait)
        WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return TRUE;
}

// Resolves relative parts such as ".." so that IsBelow compares real positions and not spellings.
// When the buffer is too small the call returns the needed size, 520 or more, and the path is used
// as it was given.
CString FullPath(const CString& strPath)
{
    wchar_t buf[MAX_PATH * 2] = {};
    DWORD n = GetFullPathNameW(strPath, MAX_PATH * 2, buf, nullptr);
    CString s = (n > 0 && n < MAX_PATH * 2) ? CString(buf) : strPath;
    s.TrimRight(L'\\');
    return s;
}

// TRUE when strFolder lies strictly below strRoot.
BOOL IsBelow(const CString& strFolder, const CString& strRoot)
{
    CString f = FullPath(strFolder), r = FullPath(strRoot);
    if (r.IsEmpty() || f.GetLength() <= r.GetLength() + 1)
        return FALSE;
    // The character after the root must be a backslash, or a mere name prefix would pass. For the
    // root C:\Temp, seven characters long, C:\Temp\a has a backslash at index 7 and passes, while
    // C:\Temp2\a has a 2 there and fails. The root itself already failed the length test.
    return f.Left(r.GetLength()).CompareNoCase(r) == 0 && f[r.GetLength()] == L'\\';
}

// Compares the SID itself and not group membership: the personal account of an administrator does
// not match.
BOOL IsTrustedSid(PSID pSid)
{
    return IsWellKnownSid(pSid, WinBuiltinAdministratorsSid) || IsWellKnownSid(pSid, WinLocalSystemSid);
}

// A batch file run with administrator rights must be one that only administrators
// could have placed or changed: owned by Administrators or SYSTEM, and no other
// account may write it.
BOOL IsAdministratorsOnlyFile(const CString& strPath)
{
    PSID pOwner = nullptr;
    PACL pDacl = nullptr;
    PSECURITY_DESCRIPTOR pSD = nullptr;
    if (GetNamedSecurityInfoW(strPath, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &pOwner, nullptr, &pDacl, nullptr, &pSD) != ERROR_SUCCESS)
        return FALSE;
    // A null access list grants everyone full access, so it is refused. Owner and list both point
    // into pSD, which is why it is freed only after the loop.
    BOOL bOk = pOwner && IsTrustedSid(pOwner) && pDacl != nullptr;
    // WRITE_DAC and WRITE_OWNER count as writing because their holder can grant itself the rest;
    // DELETE counts because the file could then be replaced.
    const DWORD kWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | WRITE_DAC |
                         WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; bOk && i < pDacl->AceCount; ++i) {
        ACE_HEADER* pAce = nullptr;
        if (!GetAce(pDacl, i, reinterpret_cast<void**>(&pAce)) || !pAce)
            continue;
        // Deny entries are not set against allow entries: an allowed write for another account
        // rejects the file even if a deny entry would cancel it.
        if (pAce->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto* pAllowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(pAce);
        PSID pSid = reinterpret_cast<PSID>(&pAllowed->SidStart);
        if ((pAllowed->Mask & kWrite) && !IsTrustedSid(pSid))
            bOk = FALSE;
    }
    LocalFree(pSD);
    return bOk;
}

}  // namespace

BOOL CVeltranoUpdaterApp::IsRegistrationFolderDeletable(const CString& strFolder) const
{
    wchar_t szTemp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, szTemp);
    return IsBelow(strFolder, szTemp) || IsBelow(strFolder, m_strFamilyFolder);
}

void CVeltranoUpdaterApp::LaunchUserRegister()
{
    if (!VtUFileExists(m_strSetupIniPath)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::LaunchUserRegister:vtinst.ini doesn't exist.");
        return;
    }
    CString value = IniText(L"UserRegist", L"URL", m_strSetupIniPath);
    if (value.IsEmpty()) {
        UpdLogInfo(__LINE__, L"Info :CVeltranoUpdaterApp::LaunchUserRegister:the value of [URL] is empty.");
        return;
    }
    int dot = value.ReverseFind(L'.');
    CString ext = dot >= 0 ? value.Mid(dot + 1) : value;
    BOOL bExe = ext.CompareNoCase(L"exe") == 0, bBat = ext.CompareNoCase(L"bat") == 0;
    if (bExe || bBat) {
        int slash = value.ReverseFind(L'\\');
        CString folder = slash >= 0 ? value.Left(slash + 1) : CString();
        // Called on each way out of the program branch, also when the file is missing or is
        // refused. A folder outside the permitted roots, or a value without a folder part, is only
        // logged.
        auto removeFolder = [&]() {
            if (folder.IsEmpty() || !IsRegistrationFolderDeletable(folder)) {
                UpdLogWarning(__LINE__, L"Warning:CVeltranoUpdaterApp::LaunchUserRegister: fold is not deleted.path:" +
                                            folder);
                return;
            }
            if (!DeleteDirectory(folder))
                UpdLogWarning(__LINE__, L"Warning:CVeltranoUpdaterApp::LaunchUserRegister: fold is not deleted.path:" +
                                            folder);
        };
        if (!VtUFileExists(value)) {
            UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::LaunchUserRegister:the value of [URL] is not correct.");
            removeFolder();
            return;
        }
        // Waits for the program to end, because its folder is removed right afterwards and a
        // running exe cannot be deleted.
        if (bExe) {
            StartProgram(value, folder, TRUE);
        } else if (!IsAdministratorsOnlyFile(value)) {
            UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::LaunchUserRegister: the batch file may be changed by "
                                  L"other accounts; it is not run.path:" + value);
        } else {
            // A failed initialisation is logged and the attempt goes on. CoUninitialize must match
            // successful calls only, which include S_FALSE for an already initialised thread, so
            // the result is kept until the end.
            HRESULT hrInit = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            if (FAILED(hrInit))
                UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::LaunchUserRegister: UAC is initialize failed.");
            if (FAILED(CreateElevatedInstaller(nullptr)) || !m_pElevatedInstaller) {
                UpdLogWarning(__LINE__, L"Warning:CVeltranoUpdaterApp::LaunchUserRegister: UAC is create failed.");
            } else {
                ElevatedRunProgram(m_pElevatedInstaller, value, L"", folder);
            }
            // The interface has to be released before CoUninitialize. Clearing the member keeps
            // later code from using the released pointer.
            if (m_pElevatedInstaller) {
                m_pElevatedInstaller->Release();
                m_pElevatedInstaller = nullptr;
            }
            if (SUCCEEDED(hrInit))
                CoUninitialize();
        }
        removeFolder();
        return;
    }
    // Reached only when the value does not end in exe or bat; an address with such an ending is
    // treated as a file path above.
    if (value.Left(7).CompareNoCase(L"http://") == 0 || value.Left(8).CompareNoCase(L"https://") == 0) {
        if (VtUMessageBox(nullptr, IDS_SETUP_TITLE, IDS_ASK_REGISTER, MB_YESNO | MB_ICONQUESTION, UpdaterHelpCallback,
                          VtUGetHelpContext(IDS_ASK_REGISTER), 0, nullptr) == IDYES)
            ShellOpen(value);
        return;
    }
    UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::LaunchUserRegister:the value of [URL] is not correct.");
}

void CVeltranoUpdaterApp::LaunchManualOpen()
{
    if (!VtUFileExists(m_strSetupIniPath)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::LaunchManualOpen:vtinst.ini doesn't exist.");
        return;
    }
    CString path = IniText(L"BasicGuide", L"Path", m_strSetupIniPath);
    CString model = IniText(L"BasicGuide", L"Model", m_strSetupIniPath);
    int dot = path.ReverseFind(L'.');
    // A path without a dot gets an empty ending and is refused below, so only htm and html files
    // reach the question.
    CString ext = dot >= 0 ? path.Mid(dot + 1) : CString();
    if (path.IsEmpty() || (ext.CompareNoCase(L"htm") != 0 && ext.CompareNoCase(L"html") != 0)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::LaunchManualOpen:the value of [Path] is not correct.");
        return;
    }
    if (!VtUFileExists(path)) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::LaunchManualOpen:html doesn't exist.");
        return;
    }
    // The model name is passed three times to fill the message's placeholders; the closing nullptr
    // ends the argument list.
    if (VtUMessageBox(nullptr, IDS_SETUP_TITLE, IDS_ASK_GUIDE, MB_YESNO | MB_ICONQUESTION, UpdaterHelpCallback,
                      VtUGetHelpContext(IDS_ASK_GUIDE), 0, model.GetString(), model.GetString(), model.GetString(),
                      nullptr) == IDYES)
        ShellOpen(path);
}

void CVeltranoUpdaterApp::CallVeltranoManager()
{
    CString folder = GetREGSZDataInfo(VTU_MONITOR_KEY, L"Path");
    // The folder and the program's name, joined with exactly one backslash.
    folder.TrimRight(L'\\');
    CString program = folder.IsEmpty() ? CString() : folder + L"\\" VTU_MONITOR_EXE;
    if (!program.IsEmpty() && VtUFileExists(program)) {
        // Started without waiting, so the updater can go on while the monitor runs.
        if (!StartProgram(program, folder, FALSE))
            UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::CallVeltranoManager: Veltrano Manager is not run.");
        return;
    }
    UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::CallVeltranoManager: Veltrano Manager is not installed.");
}
