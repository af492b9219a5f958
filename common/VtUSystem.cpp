// System queries of the updater family: folders, language, Windows version,
// files, processes, windows, fonts, resources, MAC address.
#include "common/VtUCommon.h"
#include "common/VtUSeams.h"
#include "common/VtUInternal.h"
#include <iphlpapi.h>
#include <tlhelp32.h>
#include <mutex>
#include <wchar.h>

namespace {
// Guards the three test settings below; zero or an empty text means the real system is asked.
std::mutex g_seamLock;
LANGID g_seamLang = 0;
std::wstring g_seamOS;
std::wstring g_seamFamily;

// Passing null gives the path of the running program. An empty result means the query failed.
std::wstring ModuleFileName(HMODULE hModule)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(hModule, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::wstring();
        // A path that does not fit is cut and the return value equals the buffer size, so only a
        // smaller value proves the path whole. Otherwise the buffer doubles, from 260 to 520 and
        // on.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Cuts at the last separator of either kind and drops it: "C:\A\b.exe" gives "C:\A". A bare name
// gives an empty text.
std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// "<folder>\<program><LANGID>.dll" for a program base name.
std::wstring LanguageModulePath(const std::wstring& program)
{
    wchar_t suffix[16];
    // Four hex digits, padded with zeros: language 0x0409 gives "0409.dll".
    swprintf(suffix, 16, L"%04X.dll", static_cast<unsigned>(vtu::UILanguage()));
    return vtu::FamilyFolder() + L"\\" + program + suffix;
}

// Returns null when the path is missing or is a folder. A module returned from here was loaded by
// this call and needs one FreeLibrary, unless it is kept for the process.
HMODULE LoadDataModule(const std::wstring& path)
{
    DWORD attr = GetFileAttributesW(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    // Maps the file for its resources only: no code of it runs, and its dependencies are not
    // loaded.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}
}  // namespace

namespace vtu {
// Finds the module by the address of this very function, so in a DLL it gives the DLL and not the
// program. The reference count stays as it was, so the handle must not be freed.
HMODULE ThisModule()
{
    HMODULE h = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &h);
    return h;
}

std::wstring ProgramBaseName()
{
    std::wstring path = ModuleFileName(nullptr);
    size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Only the last extension goes: "Tool.Beta.exe" becomes "Tool.Beta".
    size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.resize(dot);
    return name;
}

// The test folder wins; without one it is the folder of the module holding this code, which need
// not be the program's folder. The lock is released before the system is asked.
std::wstring FamilyFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_seamLock);
        if (!g_seamFamily.empty())
            return g_seamFamily;
    }
    return FolderOf(ModuleFileName(ThisModule()));
}

LANGID UILanguage()
{
    {
        std::lock_guard<std::mutex> lock(g_seamLock);
        if (g_seamLang != 0)
            return g_seamLang;
    }
    return GetUserDefaultUILanguage();
}

// The first call measures, the second fills. Passing the length instead of -1 keeps a terminator
// out of the result; an empty text returns early because a length of 0 is an error for the
// conversion.
std::string ToUtf8(const std::wstring& s)
{
    if (s.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Always terminates the text when there is a buffer. FALSE can also mean "cut": "ABCDE" into 4
// characters writes "ABC" and returns FALSE, while "ABC" fits exactly and returns TRUE.
BOOL CopyText(LPWSTR pszOut, size_t cchOut, const std::wstring& s)
{
    if (!pszOut || cchOut == 0)
        return FALSE;
    size_t n = s.size() < cchOut ? s.size() : cchOut - 1;
    wmemcpy(pszOut, s.data(), n);
    pszOut[n] = L'\0';
    return n == s.size();
}

// Callers share the returned handle and must not free it.
HMODULE ProgramStringModule()
{
    // The localised module is looked up once per language and kept for the process.
    static std::mutex lock;
    static LANGID loadedFor = 0;
    static HMODULE hLang = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    LANGID lang = UILanguage();
    if (lang != loadedFor) {
        // Noted before the load is tried, so a language without a module is not looked up on the
        // disk again at each call.
        loadedFor = lang;
        hLang = LoadDataModule(LanguageModulePath(ProgramBaseName()));
    }
    // Without a module for the language the program's own resources serve.
    return hLang ? hLang : GetModuleHandleW(nullptr);
}
}  // namespace vtu

extern "C" {

VTUCMN_API void VtUSeamSetLanguageID(LANGID wLang)
{
    std::lock_guard<std::mutex> lock(g_seamLock);
    g_seamLang = wLang;
}

VTUCMN_API void VtUSeamSetOSVersion(LPCWSTR pszVersion)
{
    std::lock_guard<std::mutex> lock(g_seamLock);
    g_seamOS = pszVersion ? pszVersion : L"";
}

VTUCMN_API void VtUSeamSetFamilyFolder(LPCWSTR pszFolder)
{
    std::wstring folder = pszFolder ? pszFolder : L"";
    // Trailing separators go because paths are built as folder, backslash, name. Null or an empty
    // text brings the real folder back.
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    std::lock_guard<std::mutex> lock(g_seamLock);
    g_seamFamily = folder;
}

// Loads anew on each call and gives the caller a handle to free. Unlike ProgramStringModule it
// does not fall back to the program: null means there is no language file.
VTUCMN_API HMODULE VtULoadResourceModule(int nReserved)
{
    (void)nReserved;
    return LoadDataModule(LanguageModulePath(vtu::ProgramBaseName()));
}

// Looks for another process by its file name, without folder and ignoring case, in the caller's
// own session. The caller must close the returned handle, which allows ending the process and
// waiting for it. Null means none was found or none could be opened.
VTUCMN_API HANDLE VtUFindProcess(LPCWSTR pszExeName)
{
    if (!pszExeName || !*pszExeName)
        return nullptr;
    DWORD self = GetCurrentProcessId();
    DWORD selfSession = 0;
    if (!ProcessIdToSessionId(self, &selfSession))
        return nullptr;
    HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnap == INVALID_HANDLE_VALUE)
        return nullptr;
    HANDLE hFound = nullptr;
    PROCESSENTRY32W pe = {};
    // Process32FirstW fails unless the size is set beforehand.
    pe.dwSize = sizeof(pe);
    for (BOOL more = Process32FirstW(hSnap, &pe); more && !hFound; more = Process32NextW(hSnap, &pe)) {
        // Leaves out the calling process, so a program can search for a second instance of itself.
        if (pe.th32ProcessID == self || _wcsicmp(pe.szExeFile, pszExeName) != 0)
            continue;
        DWORD session = 0;
        if (!ProcessIdToSessionId(pe.th32ProcessID, &session) || session != selfSession)
            continue;
        // If the process cannot be opened, hFound stays null and the walk goes on to the next
        // match.
        hFound = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                             pe.th32ProcessID);
    }
    CloseHandle(hSnap);
    return hFound;
}

VTUCMN_API LANGID VtUGetUILanguage()
{
    return vtu::UILanguage();
}

// A folder of that name does not count as a file.
VTUCMN_API BOOL VtUFileExists(LPCWSTR pszPath)
{
    if (!pszPath || !*pszPath)
        return FALSE;
    DWORD attr = GetFileAttributesW(pszPath);
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// pszOut must hold 16 characters, the size given to CopyText. Language 0x0409 gives "en".
VTUCMN_API BOOL VtUGetLanguageCode(LPWSTR pszOut)
{
    if (!pszOut)
        return FALSE;
    pszOut[0] = L'\0';
    wchar_t code[16] = {};
    if (GetLocaleInfoW(MAKELCID(vtu::UILanguage(), SORT_DEFAULT), LOCALE_SISO639LANGNAME, code, 16) <= 0)
        return FALSE;
    return vtu::CopyText(pszOut, 16, code);
}

// pszOut must hold 32 characters. The text is major and minor version only, such as "10.0",
// without the build number.
VTUCMN_API BOOL VtUGetOSVersionText(LPWSTR pszOut)
{
    if (!pszOut)
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(g_seamLock);
        if (!g_seamOS.empty())
            return vtu::CopyText(pszOut, 32, g_seamOS);
    }
    // GetVersionEx is capped by the manifest; the native call reports the real release.
    typedef LONG(WINAPI * RtlGetVersionFn)(OSVERSIONINFOW*);
    OSVERSIONINFOW vi = {};
    vi.dwOSVersionInfoSize = sizeof(vi);
    RtlGetVersionFn fn = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    // RtlGetVersion reports success as 0. The function is looked up at run time, so a missing
    // export is handled like a failed call.
    if (!fn || fn(&vi) != 0) {
        pszOut[0] = L'\0';
        return FALSE;
    }
    swprintf(pszOut, 32, L"%lu.%lu", vi.dwMajorVersion, vi.dwMinorVersion);
    return TRUE;
}

// Gives both fonts or neither: if one cannot be made, the other is deleted and both results are
// null. On success the caller owns both and has to delete them.
VTUCMN_API BOOL VtUCreateFonts(LPCWSTR pszFaceName, HFONT* phFontUI, HFONT* phFontEmphasis)
{
    if (!pszFaceName || !phFontUI || !phFontEmphasis)
        return FALSE;
    NONCLIENTMETRICSW ncm = {};
    ncm.cbSize = sizeof(ncm);
    // Used when the system's message font cannot be read. A negative height measures the
    // characters themselves, not the line cell.
    LONG height = -12;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0) && ncm.lfMessageFont.lfHeight != 0)
        height = ncm.lfMessageFont.lfHeight;
    LOGFONTW lf = {};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    // Cuts a longer face name to 31 characters and terminates it.
    lstrcpynW(lf.lfFaceName, pszFaceName, LF_FACESIZE);
    *phFontUI = CreateFontIndirectW(&lf);
    // Only the weight changes, so both fonts share face and height.
    lf.lfWeight = FW_BOLD;
    *phFontEmphasis = CreateFontIndirectW(&lf);
    if (*phFontUI && *phFontEmphasis)
        return TRUE;
    if (*phFontUI)
        DeleteObject(*phFontUI);
    if (*phFontEmphasis)
        DeleteObject(*phFontEmphasis);
    *phFontUI = *phFontEmphasis = nullptr;
    return FALSE;
}

static BOOL CALLBACK SetChildFont(HWND hChild, LPARAM lParam)
{
    SendMessageW(hChild, WM_SETFONT, static_cast<WPARAM>(lParam), FALSE);
    // TRUE keeps the enumeration going; FALSE would leave the remaining controls with their old
    // font.
    return TRUE;
}

// Reaches children at every depth but not hWnd itself. The controls keep using the handle without
// owning it, so the font must live as long as they do.
VTUCMN_API void VtUApplyFont(HWND hWnd, HFONT hFont)
{
    if (hWnd && hFont)
        EnumChildWindows(hWnd, SetChildFont, reinterpret_cast<LPARAM>(hFont));
}

VTUCMN_API BOOL VtUGetFamilyFolder(LPWSTR pszOut)
{
    std::wstring folder = vtu::FamilyFolder();
    // MAX_PATH includes the terminator, so 259 characters is the longest folder accepted. A longer
    // one is refused, since a cut path would name another folder.
    if (folder.empty() || folder.size() >= MAX_PATH) {
        if (pszOut)
            pszOut[0] = L'\0';
        return FALSE;
    }
    return vtu::CopyText(pszOut, MAX_PATH, folder);
}

VTUCMN_API BOOL VtUDeleteFile(LPCWSTR pszPath)
{
    return pszPath && *pszPath && DeleteFileW(pszPath);
}

// Help contexts use the same numbers as the messages, so a message's help topic must carry its
// message ID.
VTUCMN_API DWORD VtUGetHelpContext(UINT nMessageId)
{
    return nMessageId;
}

// Tries the plain switch first and joins another thread's input only if Windows refuses it.
// Returns whether the last attempt worked.
VTUCMN_API BOOL VtUBringToFront(HWND hWnd)
{
    if (!hWnd || !IsWindow(hWnd))
        return FALSE;
    // A minimised window would stay minimised when it gets the foreground, so it is restored
    // first.
    if (IsIconic(hWnd))
        ShowWindow(hWnd, SW_RESTORE);
    if (SetForegroundWindow(hWnd))
        return TRUE;
    // Another thread owns the foreground: share its input state for the switch.
    HWND hFore = GetForegroundWindow();
    DWORD foreThread = hFore ? GetWindowThreadProcessId(hFore, nullptr) : 0;
    DWORD thisThread = GetCurrentThreadId();
    // A thread cannot be attached to itself, and there may be no foreground window at all; in both
    // cases the switch is tried without attaching.
    BOOL attached = foreThread && foreThread != thisThread && AttachThreadInput(thisThread, foreThread, TRUE);
    BringWindowToTop(hWnd);
    BOOL ok = SetForegroundWindow(hWnd);
    // Undone only if it was done here. Left attached, the two threads would go on sharing focus
    // and keyboard state.
    if (attached)
        AttachThreadInput(thisThread, foreThread, FALSE);
    return ok;
}

VTUCMN_API BOOL VtUIsFolderProduct(LPCWSTR pszTitle)
{
    if (!pszTitle || !*pszTitle)
        return FALSE;
    // Compares the first 15 characters, the full length of the literal, with case: "Veltrano
    // Manual 2" gives FALSE, "veltrano manual" gives TRUE.
    return wcsncmp(pszTitle, L"Veltrano Manual", 15) != 0;
}

// pszOut must hold MAX_PATH characters. An absolute pszValue is taken as it is and pszFolder is
// ignored; otherwise the two are joined.
VTUCMN_API BOOL VtUGetHelpFilePath(LPCWSTR pszFolder, LPCWSTR pszValue, LPWSTR pszOut)
{
    if (!pszOut)
        return FALSE;
    pszOut[0] = L'\0';
    if (!pszValue || !*pszValue)
        return FALSE;
    std::wstring value = pszValue;
    // Absolute means a drive with a separator, such as "C:\x" or "C:/x", or a network path with
    // two leading backslashes.
    bool absolute = (value.size() >= 3 && value[1] == L':' && (value[2] == L'\\' || value[2] == L'/')) ||
                    (value.size() >= 2 && value[0] == L'\\' && value[1] == L'\\');
    std::wstring path;
    if (absolute) {
        path = value;
    } else {
        std::wstring folder = pszFolder ? pszFolder : L"";
        // Stripping both sides leaves exactly one backslash at the joint: "C:\Doc\" and "\a.chm"
        // give "C:\Doc\a.chm".
        while (!folder.empty() && folder.back() == L'\\')
            folder.pop_back();
        while (!value.empty() && value.front() == L'\\')
            value.erase(0, 1);
        path = folder + L"\\" + value;
    }
    if (path.size() >= MAX_PATH)
        return FALSE;
    return vtu::CopyText(pszOut, MAX_PATH, path);
}

// Takes the first Ethernet adapter with a 6-byte address, in the order the system lists them.
// pszOut must hold 13 characters: 12 hex digits without separators, and the terminator.
VTUCMN_API BOOL VtUGetMacAddressText(LPWSTR pszOut)
{
    if (!pszOut)
        return FALSE;
    pszOut[0] = L'\0';
    ULONG size = 0;
    // Asking without a buffer is meant to fail with ERROR_BUFFER_OVERFLOW and report the size
    // needed. Another result, such as no adapters, ends the search.
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0)
        return FALSE;
    std::string buffer(size, '\0');
    IP_ADAPTER_INFO* pInfo = reinterpret_cast<IP_ADAPTER_INFO*>(&buffer[0]);
    // This can still fail if the adapter list has grown since it was measured.
    if (GetAdaptersInfo(pInfo, &size) != NO_ERROR)
        return FALSE;
    for (IP_ADAPTER_INFO* p = pInfo; p; p = p->Next) {
        if (p->Type != MIB_IF_TYPE_ETHERNET || p->AddressLength != 6)
            continue;
        // Each round writes two digits and a terminator, which the next round overwrites; the
        // sixth one ends the text.
        for (int i = 0; i < 6; ++i)
            swprintf(pszOut + i * 2, 3, L"%02X", static_cast<unsigned>(p->Address[i]));
        return TRUE;
    }
    return FALSE;
}

// Searches one module only: the language file, else the running program if it is the one selected,
// else that program's file in the family folder. Returns the length, or 0 with an empty text.
VTUCMN_API int VtULoadString(int nSelector, LPWSTR pszOut, int cchOut, UINT nId)
{
    // A size of 0 has to be kept out: LoadStringW would then write a pointer into pszOut instead
    // of text.
    if (!pszOut || cchOut <= 0)
        return 0;
    pszOut[0] = L'\0';
    const wchar_t* program = nSelector == VTU_STRINGS_SETTING ? L"VtUSetting"
                             : nSelector == VTU_STRINGS_UPDATER ? L"VeltranoUpdater"
                                                                : nullptr;
    if (!program)
        return 0;
    HMODULE hModule = LoadDataModule(LanguageModulePath(program));
    // Tells a module loaded here, which must be freed, from the running program's own handle,
    // which must not.
    bool loaded = hModule != nullptr;
    if (!hModule && _wcsicmp(vtu::ProgramBaseName().c_str(), program) == 0)
        hModule = GetModuleHandleW(nullptr);
    if (!hModule) {
        hModule = LoadDataModule(vtu::FamilyFolder() + L"\\" + program + L".exe");
        loaded = hModule != nullptr;
    }
    int n = hModule ? LoadStringW(hModule, nId, pszOut, cchOut) : 0;
    // Freeing is possible now because LoadStringW has already copied the text to pszOut.
    if (loaded)
        FreeLibrary(hModule);
    if (n <= 0)
        pszOut[0] = L'\0';
    return n > 0 ? n : 0;
}

}  // extern "C"
