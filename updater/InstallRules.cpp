/*
 * Turns counts, view states, server texts and paths into plain decisions, with no window, registry
 * or file access here. The list rules share one row numbering, updates first and new software
 * after them, so a row below the update count is an update. Installer commands rest on the path
 * and template checks: UpdaterBuildInstallCommand runs them before it joins text and hands out its
 * results only at the end. Input that fails a check gives FALSE or a refusal code.
 */
#include "updater/InstallRules.h"
#include "updater/UpdateEngine.h"

UpdaterGroupIds UpdaterComputeGroupIds(int nUpdates, int nNewSoftware)
{
    UpdaterGroupIds ids = {-1, -1};
    if (nUpdates > 0)
        ids.nUpdate = 0;
    // New software takes the next free id: 3 updates and 2 new items give 0 and 1, while 0 updates
    // and 2 new items give -1 and 0.
    if (nNewSoftware > 0)
        ids.nNew = nUpdates > 0 ? 1 : 0;
    return ids;
}

// One new-software record outside the history is enough to open the group. Updates are skipped, so
// a list without new software gives TRUE unless this is a setup run.
BOOL UpdaterNewGroupStartsCollapsed(const CUpdateInfoArray& list, BOOL bSetupRun)
{
    if (bSetupRun)
        return FALSE;
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
    {
        const CUpdateInfo& info = list.GetAt(i);
        if (!info.m_bUpdateItem && !info.m_bInHistory)
            return FALSE;
    }
    return TRUE;
}

namespace
{
BOOL HasBothGroups(const UpdaterGroupView& v) { return v.nUpdates > 0 && v.nNewSoftware > 0; }
}

// With both groups present the row number picks the group; with one group its flags apply whatever
// nRow is. A collapsed group is reported as hidden even when its header has the focus, because
// that test comes first.
UpdaterItemGroupState UpdaterGetItemGroupState(const UpdaterGroupView& v, int nRow, BOOL bKeyboard)
{
    if (!bKeyboard)
        return ITEM_GROUP_NORMAL;
    BOOL bInUpdate;
    if (HasBothGroups(v))
        bInUpdate = nRow < v.nUpdates;
    else if (v.nUpdates > 0 || v.nNewSoftware > 0)
        bInUpdate = v.nUpdates > 0;
    else
        return ITEM_GROUP_NORMAL;
    BOOL bCollapsed = bInUpdate ? v.bUpdateCollapsed : v.bNewCollapsed;
    BOOL bFocused = bInUpdate ? v.bUpdateHeaderFocused : v.bNewHeaderFocused;
    if (bCollapsed)
        return ITEM_GROUP_HIDDEN;
    if (bFocused)
        return ITEM_GROUP_HEADER_FOCUSED;
    return ITEM_GROUP_NORMAL;
}

// The tests run from general to special: keys that never depend on the groups, then a single
// group, then two groups by which of them is collapsed. Row m may lie in a collapsed group, so
// those branches must move the selection to a visible row or swallow the key.
UpdaterKeyDecision UpdaterDecideGroupListKey(const UpdaterGroupView& v, UINT vk, int m)
{
    const UpdaterKeyDecision pass = {KEY_PASS, -1}, swallow = {KEY_SWALLOW, -1};
    const UpdaterKeyDecision postDown = {KEY_POST_DOWN, -1}, postUp = {KEY_POST_UP, -1};
    if (vk == VK_LEFT || vk == VK_RIGHT)
        return swallow;
    if (m < 0)
        return swallow;
    // Decided before any collapse test, so a mark on a hidden row also gives KEY_TOGGLE;
    // UpdaterGetItemGroupState is what reports such a row as hidden.
    if (vk == VK_SPACE)
        return {KEY_TOGGLE, m};
    if (vk != VK_UP && vk != VK_DOWN)
        return pass;
    const BOOL bUp = vk == VK_UP;
    const int u = v.nUpdates, n = v.nNewSoftware, rows = u + n;

    if (!HasBothGroups(v))
    {
        // Only one group has rows, so u > 0 names it and rows is its size. Up on row 0 and Down on
        // row rows - 1 are swallowed, as there is no row beyond them.
        BOOL bInUpdate = u > 0;
        BOOL bCollapsed = bInUpdate ? v.bUpdateCollapsed : v.bNewCollapsed;
        BOOL bFocused = bInUpdate ? v.bUpdateHeaderFocused : v.bNewHeaderFocused;
        if (bCollapsed)
            return swallow;
        if (bFocused)
            return bUp ? swallow : (rows > 1 ? postDown : swallow);
        if (bUp)
            return m == 0 ? swallow : pass;
        return m == rows - 1 ? swallow : pass;
    }

    const BOOL bInUpdate = m < u;
    if (v.bUpdateCollapsed && v.bNewCollapsed)
        return swallow;
    if (v.bUpdateCollapsed)
    {
        // The mark sits on a hidden update, so the key enters the new-software rows from the
        // matching end. With u = 2 and n = 3, Up selects row 4 and Down selects row 2.
        if (bInUpdate)
            return bUp ? UpdaterKeyDecision{KEY_SELECT, u + n - 1} : UpdaterKeyDecision{KEY_SELECT, u};
        if (v.bNewHeaderFocused)
            return bUp ? swallow : (m == u ? (n > 1 ? postDown : swallow) : swallow);
        if (bUp)
            return m == u ? swallow : pass;
        // Row u is the first visible row here. With n = 1 it is also the last, so Down is
        // swallowed.
        return m == u ? (n > 1 ? pass : swallow) : pass;
    }
    if (v.bNewCollapsed)
    {
        // The mirror case: from a hidden new-software row, Up selects the last update and Down the
        // first. With u = 2 that is row 1 or row 0.
        if (!bInUpdate)
        {
            if (bUp)
                return u - 1 < 0 ? swallow : UpdaterKeyDecision{KEY_SELECT, u - 1};
            return {KEY_SELECT, 0};
        }
        if (v.bUpdateHeaderFocused)
            return bUp ? swallow : postDown;
        if (bUp)
            return pass;
        // Row u - 1 is the last visible row; passing Down would let the list view move on towards
        // the collapsed group.
        return m == u - 1 ? swallow : pass;
    }
    if (bInUpdate)
    {
        if (v.bUpdateHeaderFocused)
            return bUp ? swallow : postDown;
        return pass;
    }
    if (v.bNewHeaderFocused)
    {
        if (bUp)
            return m == u ? pass : swallow;
        return m == u ? postDown : swallow;
    }
    // Both groups are open and the mark is on new software. Leaving its first row upwards needs
    // the extra posted key: with u = 2, Up posts on row 2 and simply passes on row 3.
    if (bUp)
        return m == u ? postUp : pass;
    return pass;
}

// The result is rounded down, so 199 of 200 gives 99. The early returns keep llDone between 0 and
// llTotal, which bounds the quotient at 100.
int UpdaterPercent(LONGLONG llDone, LONGLONG llTotal)
{
    if (llTotal <= 0 || llDone <= 0)
        return 0;
    if (llDone >= llTotal)
        return 100;
    // Both below 2^63: scale down before multiplying so nothing overflows.
    while (llTotal > (LONGLONG)(0x7FFFFFFFFFFFFFFFLL / 100))
    {
        // Halving both values keeps their ratio close enough for a percentage. For 2^61 of 2^62,
        // six rounds leave 2^55 of 2^56, and the division gives 50.
        llTotal >>= 1;
        llDone >>= 1;
    }
    return static_cast<int>(llDone * 100 / llTotal);
}

// The names are a table because they cannot all be formed from the id: "Veltrano Manager" maps to
// "Veltrano Install". The match is exact and case-sensitive, and a listed id wins over bManual.
CString UpdaterRunOnceValueName(const CString& strId, BOOL bManual)
{
    static const wchar_t* const kNames[][2] = {
        {L"Veltrano Manager", L"Veltrano Install"},
        {L"Veltrano Organizer", L"Veltrano Organizer Install"},
        {L"Brivola", L"Brivola Install"},
        {L"Parvenne Filing Ocr", L"ParvenneFOCR Install"},
        {L"Veltrano Connect Application", L"Veltrano Connect Application Install"},
        {L"Veltrano Manager Notera Edition", L"Veltrano Manager Notera Edition Install"},
        {L"Veltrano Receipt", L"Veltrano Receipt Install"},
    };
    for (const auto& row : kNames)
        if (strId.Compare(row[0]) == 0)
            return row[1];
    if (bManual)
        return L"Veltrano Manual Install";
    return CString();
}

BOOL UpdaterRunOnceResultPending(LONG lResult)
{
    // A value that is there but cannot be read as text (another type, no access)
    // still leaves the restart pending.
    return lResult != ERROR_FILE_NOT_FOUND;
}

namespace
{
BOOL StartsNoCase(LPCWSTR psz, LPCWSTR pszPrefix)
{
    size_t n = wcslen(pszPrefix);
    return _wcsnicmp(psz, pszPrefix, n) == 0;
}
// Fixed ranges instead of a locale-dependent test, so letters of other scripts do not count.
BOOL IsAsciiAlnum(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}
}

BOOL UpdaterIsOpenableLink(LPCWSTR pszLink)
{
    if (!pszLink)
        return FALSE;
    LPCWSTR p;
    if (StartsNoCase(pszLink, L"http://"))
        p = pszLink + 7;
    else if (StartsNoCase(pszLink, L"https://"))
        p = pszLink + 8;
    else
        return FALSE;
    for (LPCWSTR q = pszLink; *q; ++q)
        if (*q <= L' ' || *q == 0x7F)
            return FALSE;
    // The host: up to the port, path, query or fragment; no user part.
    int nHost = 0;
    while (p[nHost] && p[nHost] != L'/' && p[nHost] != L'?' && p[nHost] != L'#' && p[nHost] != L':')
    {
        if (p[nHost] == L'@' || p[nHost] == L'\\')
            return FALSE;
        ++nHost;
    }
    return nHost > 0;
}

BOOL UpdaterIsArgumentTemplateSafe(LPCWSTR pszTemplate)
{
    if (!pszTemplate)
        return FALSE;
    int nPlaceholders = 0;
    for (LPCWSTR p = pszTemplate; *p; ++p)
    {
        wchar_t c = *p;
        if (c == L'%')
        {
            // For a percent sign at the very end p[1] is the terminator, so this refuses it
            // without reading further.
            if (p[1] != L's')
                return FALSE;
            ++nPlaceholders;
            ++p;
            continue;
        }
        if (c == L' ' || IsAsciiAlnum(c) || wcschr(L"/-_=:.", c))
            continue;
        return FALSE;
    }
    return nPlaceholders == 1;
}

// Slashes are refused so that IsInsideFolder can compare on backslashes alone. A colon is accepted
// only at index 1, and ".." is refused anywhere, even within a name such as "a..b".
BOOL UpdaterIsSafeLocalPath(LPCWSTR pszPath)
{
    if (!pszPath)
        return FALSE;
    size_t n = wcslen(pszPath);
    if (n < 3 || n >= MAX_PATH)
        return FALSE;
    wchar_t d = pszPath[0];
    if (!((d >= L'A' && d <= L'Z') || (d >= L'a' && d <= L'z')) || pszPath[1] != L':' || pszPath[2] != L'\\')
        return FALSE;
    for (LPCWSTR p = pszPath; *p; ++p)
        if (*p < L' ' || *p == 0x7F || *p == L'"' || *p == L'/' || (p > pszPath + 1 && *p == L':'))
            return FALSE;
    if (wcsstr(pszPath, L".."))
        return FALSE;
    return TRUE;
}

namespace
{
// Inside the folder: the folder's text, one backslash, then a non-empty name.
BOOL IsInsideFolder(const CString& strPath, const CString& strFolder)
{
    if (!UpdaterIsSafeLocalPath(strPath) || !UpdaterIsSafeLocalPath(strFolder))
        return FALSE;
    CString folder = strFolder;
    // Trimming lets "C:\dl" and "C:\dl\" behave alike, with n = 5. "C:\dl\a.exe" has its backslash
    // at index 5 and passes; "C:\dlx\a.exe" has an x there and fails.
    folder.TrimRight(L'\\');
    int n = folder.GetLength();
    if (strPath.GetLength() <= n + 1)
        return FALSE;
    return strPath.Left(n).CompareNoCase(folder) == 0 && strPath.GetAt(n) == L'\\';
}

CString Extension(const CString& strFile)
{
    int nDot = strFile.ReverseFind(L'.');
    int nSlash = strFile.ReverseFind(L'\\');
    // A dot before the last backslash belongs to a folder: "C:\a.b\setup" has no extension.
    if (nDot < 0 || nDot < nSlash)
        return CString();
    return strFile.Mid(nDot + 1);
}
}

UpdaterCommandResult UpdaterBuildInstallCommand(const UpdaterInstallCommandInput& in, CString& strProgram,
                                                CString& strArguments)
{
    if (!IsInsideFolder(in.strLocalFile, in.strDownloadFolder))
        return COMMAND_BAD_INSTALLER_PATH;
    if (!in.strLocalIss.IsEmpty() && !IsInsideFolder(in.strLocalIss, in.strDownloadFolder))
        return COMMAND_BAD_RESPONSE_PATH;
    if (!UpdaterIsSafeLocalPath(in.strLogFile))
        return COMMAND_BAD_LOG_PATH;
    // Checked for new software alone, since only its branches put the folder into the arguments.
    if (in.bNewSoftware && !UpdaterIsSafeLocalPath(in.strInstallFolder))
        return COMMAND_BAD_INSTALL_FOLDER;

    CString ext = Extension(in.strLocalFile);
    const BOOL bMsi = ext.CompareNoCase(L"msi") == 0;
    const BOOL bMsp = ext.CompareNoCase(L"msp") == 0;
    const BOOL bExe = ext.CompareNoCase(L"exe") == 0;
    const BOOL bTemplateProduct =
        in.strId.Compare(L"Veltrano Receipt") == 0 || in.strId.Compare(L"Lexoro OcrSuite for Veltrano") == 0;

    CString program, args;
    CString msiexec = in.strSystemFolder;
    msiexec.TrimRight(L'\\');
    msiexec += L"\\msiexec.exe";
    // A patch marked as new software does not come here; it falls through to the last branch and
    // is started as its own program.
    if (bMsi || (bMsp && !in.bNewSoftware))
    {
        if (!UpdaterIsSafeLocalPath(msiexec))
            return COMMAND_BAD_INSTALLER_PATH;
        program = msiexec;
        args.Format(L"%s \"%s\" /l*v \"%s\" /norestart /qn /passive", bMsi ? L"/i" : L"/p",
                    in.strLocalFile.GetString(), in.strLogFile.GetString());
        if (bMsp)
            args += L" REINSTALL=ALL REINSTALLMODE=omus";
        if (bMsi && in.bNewSoftware)
        {
            args += L" INSTALLDIR=\"";
            args += in.strInstallFolder;
            args += L"\"";
        }
    }
    else if (in.bNewSoftware && bExe && bTemplateProduct)
    {
        if (!UpdaterIsArgumentTemplateSafe(in.strTemplate))
            return COMMAND_BAD_TEMPLATE;
        CString folder = L"\"\"" + in.strInstallFolder + L"\"\"";
        CString tmpl = in.strTemplate;
        // The template check guarantees exactly one "%s", so nAt is valid. "/d=%s" with folder
        // C:\P becomes /d=""C:\P"" after a leading blank.
        int nAt = tmpl.Find(L"%s");
        program = in.strLocalFile;
        args = L" " + tmpl.Left(nAt) + folder + tmpl.Mid(nAt + 2);
    }
    else
    {
        program = in.strLocalFile;
        args.Format(L" /s /f1\"%s\" /f2\"%s\" /z\"/passive\"", in.strLocalIss.GetString(), in.strLogFile.GetString());
    }
    if (in.strId.Compare(L"Veltrano Manager") == 0)
        args += L" /OnlineUpdate";
    // Assigned only after the last refusal, so a caller's strings stay unchanged on failure.
    strProgram = program;
    strArguments = args;
    return COMMAND_OK;
}

BOOL UpdaterIsSelfUpdateList(const CUpdateInfoArray* pList)
{
    // The null and size tests must stay in front, because GetAt(0) needs a first item.
    return pList && pList->GetSize() > 0 && pList->GetAt(0).GetId().Compare(ENGINE_SELF_ID) == 0;
}
