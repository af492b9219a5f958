// Message boxes by string id, and the HTML help.
#include "common/CmnSeams.h"
#include "common/CmnInternal.h"
#include <wchar.h>
#include <deque>
#include <vector>

namespace {

// The framework's string id of the application title.
const UINT kAppTitleId = 0xE000;

// Guards all the variables below. It cannot be taken twice by one thread, so nothing that loads a
// string may be called while it is held: ResourceModule takes it too.
SRWLOCK g_lock = SRWLOCK_INIT;
// Null means that the strings come from the running program itself.
HMODULE g_hResource = nullptr;
std::wstring g_helpTopic;
std::wstring g_helpKind;
bool g_bTestMode = false;
// Scripted answers, used up in the order they were pushed.
std::deque<int> g_answers;
std::vector<CMN_MSGBOX_RECORD> g_records;
int g_nHelpCount = 0;
CMN_MSGBOX_HOOK g_pfnHook = nullptr;
void* g_pHookContext = nullptr;
std::wstring g_lastHelpTopic;
int g_nLastHelpKind = 0;

HMODULE ResourceModule()
{
    AcquireSRWLockShared(&g_lock);
    HMODULE h = g_hResource;
    ReleaseSRWLockShared(&g_lock);
    return h ? h : GetModuleHandleW(nullptr);
}

std::wstring LoadText(UINT nId)
{
    const wchar_t* p = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself in p and
    // returns its length. That text need not end with a null, so the length must be used when
    // copying it.
    int n = LoadStringW(ResourceModule(), nId, reinterpret_cast<LPWSTR>(&p), 0);
    if (n <= 0 || !p)
        return std::wstring();
    return std::wstring(p, static_cast<size_t>(n));
}

// Every "%s" of the text replaced by the insert; nothing else of the text is interpreted.
std::wstring WithInsert(const std::wstring& text, LPCWSTR pszInsert)
{
    std::wstring insert(pszInsert ? pszInsert : L"");
    std::wstring out;
    // Inserted text is not scanned again: "Open %s?" with the insert "a%sb" gives "Open a%sb?".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L's') {
            out += insert;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::wstring AppTitle()
{
    std::wstring t = LoadText(kAppTitleId);
    return t.empty() ? cmn::ProgramBaseName() : t;
}

// Picks the button that Enter would press from the type and default-button bits: MB_YESNO with
// MB_DEFBUTTON2 gives IDNO, without it IDYES.
int DefaultAnswer(UINT uType)
{
    switch (uType & MB_TYPEMASK) {
    case MB_OKCANCEL: return (uType & MB_DEFMASK) == MB_DEFBUTTON2 ? IDCANCEL : IDOK;
    case MB_YESNO: return (uType & MB_DEFMASK) == MB_DEFBUTTON2 ? IDNO : IDYES;
    case MB_YESNOCANCEL:
        return (uType & MB_DEFMASK) == MB_DEFBUTTON2 ? IDNO : ((uType & MB_DEFMASK) == MB_DEFBUTTON3 ? IDCANCEL : IDYES);
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
    }
}

// cch must be at least 1, or cch - 1 wraps round. Longer text is cut to cch - 1 characters, so a
// field of 260 keeps 259 and the null.
void CopyTrunc(wchar_t* dst, size_t cch, const std::wstring& src)
{
    size_t n = src.size() < cch - 1 ? src.size() : cch - 1;
    wmemcpy(dst, src.data(), n);
    dst[n] = L'\0';
}

// The text of string nStringId with its insert, and of string nLineId (when
// given) as a line of its own below it.
int ShowBox(HWND hOwner, BOOL bEx, UINT uType, UINT nStringId, LPCWSTR pszInsert, BOOL bHelp, UINT nLineId = 0,
            LPCWSTR pszLineInsert = nullptr)
{
    // Strings are loaded before the lock is taken. A missing string is logged, but the box still
    // appears, so the caller gets an answer.
    std::wstring text = LoadText(nStringId);
    if (text.empty())
        CmnWriteErrorLog(L".\\CmnMessageBox", __LINE__, static_cast<int>(nStringId), L"Error:CmnMessageBox string not found");
    text = WithInsert(text, pszInsert);
    // Id 0 means no second line. A missing line is logged and left out, without an empty row in
    // the box.
    if (nLineId != 0) {
        std::wstring line = LoadText(nLineId);
        if (line.empty())
            CmnWriteErrorLog(L".\\CmnMessageBox", __LINE__, static_cast<int>(nLineId), L"Error:CmnMessageBox string not found");
        else
            text += L"\n" + WithInsert(line, pszLineInsert);
    }

    AcquireSRWLockExclusive(&g_lock);
    if (g_bTestMode) {
        CMN_MSGBOX_RECORD r = {};
        r.nStringId = nStringId;
        r.uType = uType;
        r.hOwner = hOwner;
        r.bEx = bEx;
        r.bHelp = bHelp;
        CopyTrunc(r.szInsert, 1024, pszInsert ? pszInsert : L"");
        CopyTrunc(r.szHelpTopic, 260, g_helpTopic);
        CopyTrunc(r.szHelpKind, 16, g_helpKind);
        CopyTrunc(r.szText, 2048, text);
        // A scripted answer is returned as it is, without checking that the box has such a button.
        if (!g_answers.empty()) {
            r.nAnswer = g_answers.front();
            g_answers.pop_front();
        } else {
            r.nAnswer = DefaultAnswer(uType);
        }
        g_records.push_back(r);
        // The hook is copied and called after the lock is released, so it may itself call the seam
        // functions. This box's answer is already fixed by then: an answer pushed from the hook
        // goes to a later box.
        CMN_MSGBOX_HOOK pfnHook = g_pfnHook;
        void* pContext = g_pHookContext;
        ReleaseSRWLockExclusive(&g_lock);
        if (pfnHook)
            pfnHook(&r, pContext);
        return r.nAnswer;
    }
    // Must be released before the box opens: MessageBoxW blocks until the user answers, and
    // AppTitle needs the lock again.
    ReleaseSRWLockExclusive(&g_lock);

    // MB_HELP adds a Help button, which sends WM_HELP to the owner window. Test records keep uType
    // without this flag and carry bHelp separately.
    if (bHelp)
        uType |= MB_HELP;
    return MessageBoxW(hOwner, text.c_str(), AppTitle().c_str(), uType);
}

typedef HWND(WINAPI* HtmlHelpWFn)(HWND, LPCWSTR, UINT, DWORD_PTR);

}  // namespace

int CmnMessageBox(HWND hOwner, UINT uType, UINT nStringId, LPCWSTR pszInsert, BOOL bHelp)
{
    return ShowBox(hOwner, FALSE, uType, nStringId, pszInsert, bHelp);
}

int CmnMessageBoxWithLine(HWND hOwner, UINT uType, UINT nStringId, LPCWSTR pszInsert, UINT nLineId,
                          LPCWSTR pszLineInsert, BOOL bHelp)
{
    return ShowBox(hOwner, FALSE, uType, nStringId, pszInsert, bHelp, nLineId, pszLineInsert);
}

int CmnMessageBoxEx(UINT uType, UINT nStringId, LPCWSTR pszInsert, BOOL bHelp)
{
    // The caller gives no owner: the box belongs to the thread's active window, so that
    // the dialog under it stays disabled while it is shown and receives its help request.
    return ShowBox(GetActiveWindow(), TRUE, uType, nStringId, pszInsert, bHelp);
}

// Affects strings loaded from now on. The module must stay loaded while it is set here.
void CmnSetResourceModule(HMODULE hModule)
{
    AcquireSRWLockExclusive(&g_lock);
    g_hResource = hModule;
    ReleaseSRWLockExclusive(&g_lock);
}

// The topic stays in force until the next call, and each test record copies the value of its
// moment. Null clears the topic or the kind.
void CmnSetHelpTopic(LPCWSTR pszTopic, LPCWSTR pszKind)
{
    AcquireSRWLockExclusive(&g_lock);
    g_helpTopic = pszTopic ? pszTopic : L"";
    g_helpKind = pszKind ? pszKind : L"";
    ReleaseSRWLockExclusive(&g_lock);
}

// Help file: "<program>.chm" beside the program; each topic is the page "<topic>.htm".
HWND CmnVTHtmlHelp(LPCWSTR pszTopic, int nReserved, int nKind)
{
    (void)nReserved;
    std::wstring topic(pszTopic ? pszTopic : L"");
    AcquireSRWLockExclusive(&g_lock);
    // Counted before the topic is checked, so test mode also records empty topics and ones that
    // would be refused below.
    if (g_bTestMode) {
        ++g_nHelpCount;
        g_lastHelpTopic = topic;
        g_nLastHelpKind = nKind;
        ReleaseSRWLockExclusive(&g_lock);
        return nullptr;
    }
    ReleaseSRWLockExclusive(&g_lock);
    // The topic becomes a page name inside the help file, so separators and other characters not
    // allowed in file names are refused.
    if (topic.empty() || topic.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos)
        return nullptr;
    // Loaded at the first real help request and kept for the life of the library. A failed load is
    // remembered as well and not tried again.
    static HMODULE s_hHelp = LoadLibraryW(L"hhctrl.ocx");
    HtmlHelpWFn pfn = s_hHelp ? reinterpret_cast<HtmlHelpWFn>(
                                    reinterpret_cast<void*>(GetProcAddress(s_hHelp, "HtmlHelpW")))
                              : nullptr;
    if (!pfn)
        return nullptr;
    // For "C:\App\Tool.exe" and the topic "Scan" this gives "C:\App\Tool.chm::/Scan.htm".
    std::wstring url = cmn::ProgramFolder() + cmn::ProgramBaseName() + L".chm::/" + topic + L".htm";
    return pfn(GetActiveWindow(), url.c_str(), 0 /* HH_DISPLAY_TOPIC */, 0);
}

void CmnSeamMsgBoxSetHook(CMN_MSGBOX_HOOK pfnHook, void* pContext)
{
    // Both values change under one lock, so a box never sees a new hook with an old context.
    AcquireSRWLockExclusive(&g_lock);
    g_pfnHook = pfnHook;
    g_pHookContext = pContext;
    ReleaseSRWLockExclusive(&g_lock);
}

// Switching the mode leaves records, answers and hook in place; CmnSeamMsgBoxReset clears the
// first two.
void CmnSeamMsgBoxTestMode(BOOL bOn)
{
    AcquireSRWLockExclusive(&g_lock);
    g_bTestMode = bOn != FALSE;
    ReleaseSRWLockExclusive(&g_lock);
}

void CmnSeamMsgBoxPushAnswer(int nAnswer)
{
    AcquireSRWLockExclusive(&g_lock);
    g_answers.push_back(nAnswer);
    ReleaseSRWLockExclusive(&g_lock);
}

int CmnSeamMsgBoxGetCount()
{
    AcquireSRWLockShared(&g_lock);
    int n = static_cast<int>(g_records.size());
    ReleaseSRWLockShared(&g_lock);
    return n;
}

BOOL CmnSeamMsgBoxGetRecord(int nIndex, CMN_MSGBOX_RECORD* pRecord)
{
    if (!pRecord)
        return FALSE;
    AcquireSRWLockShared(&g_lock);
    // Index 0 is the oldest record since the last reset. An index out of range leaves the caller's
    // record untouched.
    BOOL ok = nIndex >= 0 && nIndex < static_cast<int>(g_records.size());
    if (ok)
        *pRecord = g_records[static_cast<size_t>(nIndex)];
    ReleaseSRWLockShared(&g_lock);
    return ok;
}

// Test mode, the hook, the resource module and the help topic in force are kept.
void CmnSeamMsgBoxReset()
{
    AcquireSRWLockExclusive(&g_lock);
    g_records.clear();
    g_answers.clear();
    g_nHelpCount = 0;
    g_lastHelpTopic.clear();
    g_nLastHelpKind = 0;
    ReleaseSRWLockExclusive(&g_lock);
}

int CmnSeamHelpGetCount()
{
    AcquireSRWLockShared(&g_lock);
    int n = g_nHelpCount;
    ReleaseSRWLockShared(&g_lock);
    return n;
}

// Either output may be null. Both are filled even when FALSE is returned, then with an empty topic
// and kind 0.
BOOL CmnSeamHelpGetLast(LPWSTR pszTopic, int cchTopic, int* pnKind)
{
    AcquireSRWLockShared(&g_lock);
    BOOL ok = g_nHelpCount > 0;
    if (pszTopic && cchTopic > 0)
        CopyTrunc(pszTopic, static_cast<size_t>(cchTopic), g_lastHelpTopic);
    if (pnKind)
        *pnKind = g_nLastHelpKind;
    ReleaseSRWLockShared(&g_lock);
    return ok;
}
