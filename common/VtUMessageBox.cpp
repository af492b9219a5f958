// The family's message box: texts from the program's string table, inserts put
// in literally, a Help button carrying the help context; a test mode that records.
#include "common/VtUCommon.h"
#include "common/VtUSeams.h"
#include "common/VtUInternal.h"
#include <stdarg.h>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {
// Guards the test mode flag, the answers and the records together.
std::mutex g_boxLock;
bool g_testMode = false;
std::deque<int> g_answers;
std::vector<VTU_MSGBOX_RECORD> g_records;

std::wstring LoadText(UINT nId)
{
    const wchar_t* p = nullptr;
    // With a buffer size of 0, LoadStringW hands back a pointer into the resource itself. That
    // text need not end in a null, so the string is built from the returned length.
    int n = LoadStringW(vtu::ProgramStringModule(), nId, reinterpret_cast<LPWSTR>(&p), 0);
    return n > 0 && p ? std::wstring(p, static_cast<size_t>(n)) : std::wstring();
}

// Gives the button that Enter would press. MB_YESNO | MB_DEFBUTTON2 has kind 4 and def 1, which
// picks IDNO. Two-button rows repeat their first button in the third column, so a default that
// does not exist falls back to the first.
int DefaultAnswer(UINT uType)
{
    static const int buttons[][3] = {
        {IDOK, IDOK, IDOK},             // MB_OK
        {IDOK, IDCANCEL, IDOK},         // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},   // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},        // MB_YESNOCANCEL
        {IDYES, IDNO, IDYES},           // MB_YESNO
        {IDRETRY, IDCANCEL, IDRETRY},   // MB_RETRYCANCEL
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
    };
    UINT kind = uType & MB_TYPEMASK;
    // Keeps the index inside the seven rows; an unknown type counts as MB_OK.
    if (kind > 6)
        kind = 0;
    // The default button sits in bits 8 to 11: MB_DEFBUTTON3 is 0x200 and gives 2.
    UINT def = (uType & MB_DEFMASK) >> 8;
    if (def > 2)
        def = 0;
    return buttons[kind][def];
}
}  // namespace

extern "C" {

VTUCMN_API int VtUMessageBox(HWND hOwner, UINT nCaptionId, UINT nTextId, UINT uType, MSGBOXCALLBACK pfnHelp,
                             DWORD dwContextHelpId, int nReserved, ...)
{
    (void)nReserved;
    std::wstring format = LoadText(nTextId);
    std::wstring caption = LoadText(nCaptionId);

    // Each "%s" takes the next insert as it is; nothing of an insert is read as a format.
    va_list args;
    // The inserts start after nReserved, which has to stay the last named parameter.
    va_start(args, nReserved);
    bool more = true;
    std::wstring text;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L's') {
            // A null insert ends the list, and no argument is read after it: "Copy %s to %s" with
            // "A" and null gives "Copy A to ". Callers must pass one insert for each "%s" or close
            // the list with a null.
            const wchar_t* insert = more ? va_arg(args, const wchar_t*) : nullptr;
            if (!insert)
                more = false;
            else
                text += insert;
            // Steps over the "s"; the loop itself steps over the "%".
            ++i;
        } else {
            text += format[i];
        }
    }
    va_end(args);

    {
        // The lock ends with this block, before the real box opens. Held longer, it would block
        // each other thread's message box until the user answers.
        std::lock_guard<std::mutex> lock(g_boxLock);
        if (g_testMode) {
            VTU_MSGBOX_RECORD rec = {};
            rec.nCaptionId = nCaptionId;
            rec.nTextId = nTextId;
            rec.uType = uType;
            rec.hOwner = hOwner;
            rec.dwContextHelpId = dwContextHelpId;
            rec.bHelpCallback = pfnHelp != nullptr;
            // Texts longer than the record's fields are cut, at 259 characters here and at 2047
            // for the box text.
            vtu::CopyText(rec.szCaption, 260, caption);
            vtu::CopyText(rec.szText, 2048, text);
            // Answers are used in the order they were pushed. Taking the answer and adding the
            // record under one lock keeps both sequences matched across threads.
            if (!g_answers.empty()) {
                rec.nAnswer = g_answers.front();
                g_answers.pop_front();
            } else {
                rec.nAnswer = DefaultAnswer(uType);
            }
            g_records.push_back(rec);
            return rec.nAnswer;
        }
    }

    MSGBOXPARAMSW params = {};
    params.cbSize = sizeof(params);
    params.hwndOwner = hOwner;
    params.lpszText = text.c_str();
    params.lpszCaption = caption.c_str();
    // The Help button appears only when there is a callback to serve it.
    params.dwStyle = uType | (pfnHelp ? MB_HELP : 0);
    params.dwContextHelpId = dwContextHelpId;
    params.lpfnMsgBoxCallback = pfnHelp;
    params.dwLanguageId = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    return MessageBoxIndirectW(&params);
}

VTUCMN_API void VtUSeamMsgBoxTestMode(BOOL bOn)
{
    std::lock_guard<std::mutex> lock(g_boxLock);
    // Switching the mode leaves records and waiting answers as they are; only VtUSeamMsgBoxReset
    // drops them, and that in turn leaves the mode alone.
    g_testMode = bOn != FALSE;
}

VTUCMN_API void VtUSeamMsgBoxPushAnswer(int nAnswer)
{
    std::lock_guard<std::mutex> lock(g_boxLock);
    g_answers.push_back(nAnswer);
}

VTUCMN_API int VtUSeamMsgBoxGetCount()
{
    std::lock_guard<std::mutex> lock(g_boxLock);
    return static_cast<int>(g_records.size());
}

VTUCMN_API BOOL VtUSeamMsgBoxGetRecord(int nIndex, VTU_MSGBOX_RECORD* pRecord)
{
    std::lock_guard<std::mutex> lock(g_boxLock);
    if (!pRecord || nIndex < 0 || static_cast<size_t>(nIndex) >= g_records.size())
        return FALSE;
    *pRecord = g_records[static_cast<size_t>(nIndex)];
    return TRUE;
}

VTUCMN_API void VtUSeamMsgBoxReset()
{
    std::lock_guard<std::mutex> lock(g_boxLock);
    g_records.clear();
    g_answers.clear();
}

}  // extern "C"
