// Which update list applies: Japan ("URL") or the rest of the world ("URL_WW"),
// from the maker's products installed on this computer.
#include "updater/VeltranoUpdaterCore.h"
#include "updater/UpdaterLog.h"

namespace {
// REGION_NONE means that a product gave no answer and the next rule is tried. It must not reach
// Decide, which treats every value but REGION_JP as world-wide.
enum Region { REGION_NONE, REGION_JP, REGION_WW };

CString JoinPath(CString folder, const wchar_t* pszName)
{
    // Trailing backslashes go first, so "C:\App" and "C:\App\" both give "C:\App\name". The empty
    // test has to come before the index, which would otherwise be -1.
    while (!folder.IsEmpty() && folder[folder.GetLength() - 1] == L'\\')
        folder.Truncate(folder.GetLength() - 1);
    return folder + L"\\" + pszName;
}

Region FromSetupType(CString text)
{
    // Spaces and case do not matter: " jp " becomes "JP". An empty or unknown text ends as
    // REGION_NONE.
    text.Trim();
    text.MakeUpper();
    if (text == L"JP")
        return REGION_JP;
    if (text == L"WW")
        return REGION_WW;
    return REGION_NONE;
}

CString Decide(const wchar_t* pszProduct, Region region)
{
    CString line;
    line.Format(region == REGION_JP ? L"Info :CVeltranoUpdaterApp::GetUpdateURLKey: %s is JP."
                                    : L"Info :CVeltranoUpdaterApp::GetUpdateURLKey: %s is WW.",
                pszProduct);
    UpdLogInfo(__LINE__, line);
    return region == REGION_JP ? L"URL" : L"URL_WW";
}
}  // namespace

// The first rule that reaches a return wins, so the order of the blocks is their priority. A
// driver with Location 0 selects "URL" even if a later product has the setup type "WW". An empty
// Version makes a rule pass over its product.
CString CVeltranoUpdaterCore::GetUpdateURLKey()
{
    const CString software = UPD_REGKEY_SOFTWARE L"\\";

    // 1: the driver's own setting.
    {
        const wchar_t* name = L"Veltrano Manager";
        CString version = GetREGSZDataInfo(software + name, L"Version");
        CString path = GetREGSZDataInfo(software + name, L"Path");
        if (!version.IsEmpty() && !path.IsEmpty()) {
            CString ini = JoinPath(path, L"QorVtMon.ini");
            CString error;
            error.Format(L"Error:CVeltranoUpdaterApp::GetUpdateURLKey: %s is read failed.", ini);
            int location = VtUIniReadInt(L"CONFIG_C", L"Location", ini, -1);
            // -1 is also the default for a missing value, so it earns one more read after a pause.
            // Another unexpected number, such as 2, is not read again; it is logged and the search
            // goes on with rule 2.
            if (location == -1) {
                UpdLogError(__LINE__, error);
                VtUSleep(1000);
                location = VtUIniReadInt(L"CONFIG_C", L"Location", ini, -1);
            }
            if (location == 0)
                return Decide(name, REGION_JP);
            if (location == 1)
                return Decide(name, REGION_WW);
            UpdLogError(__LINE__, error);
        }
    }
    // 2, 3: a French language file marks the world-wide edition.
    struct FileRule
    {
        const wchar_t* product;
        const wchar_t* file;
    };
    static const FileRule kFileRules[] = {
        {L"Veltrano Organizer", L"QorVtOrg040C.dll"},
        {L"Brivola", L"040C\\BrivolaEntry040C.dll"},
    };
    // Once Version and Path are both present the product decides, because a missing file counts as
    // Japan. Brivola is therefore looked at only when the first entry lacks one of the two.
    for (const FileRule& rule : kFileRules) {
        CString version = GetREGSZDataInfo(software + rule.product, L"Version");
        CString path = GetREGSZDataInfo(software + rule.product, L"Path");
        if (!version.IsEmpty() && !path.IsEmpty())
            return Decide(rule.product, VtUFileExists(JoinPath(path, rule.file)) ? REGION_WW : REGION_JP);
    }
    // 4: the receipt product's setup type.
    {
        const wchar_t* name = L"Veltrano Receipt";
        if (!GetREGSZDataInfo(software + name, L"Version").IsEmpty()) {
            Region r = FromSetupType(GetREGSZDataInfo(software + name, L"SetupType"));
            if (r != REGION_NONE)
                return Decide(name, r);
        }
    }
    // 5: the manuals package, one setup type for all of its products.
    for (int n = 1; n <= 30; ++n) {
        CString name = L"Veltrano Manual";
        // The first name has no number; the others run from "Veltrano Manual02" to "Veltrano
        // Manual30". Gaps in the numbering are skipped.
        if (n >= 2)
            name.AppendFormat(L"%02d", n);
        if (GetREGSZDataInfo(software + name, L"Version").IsEmpty())
            continue;
        Region r = FromSetupType(GetREGSZDataInfo(UPD_REGKEY_MANUAL, L"SetupType"));
        if (r != REGION_NONE)
            return Decide(name, r);
    }
    // 6: the main program; no setup type at all means Japan.
    {
        const wchar_t* name = L"Veltrano Connect Application";
        if (!GetREGSZDataInfo(software + name, L"Version").IsEmpty()) {
            // Read directly, because the return code is needed to tell a missing value, which
            // means Japan, from a value that is neither JP nor WW, which leaves the decision to
            // the next rules.
            VTU_REG_VALUE value = {};
            value.pszValueName = L"SetupType";
            value.dwType = REG_SZ;
            value.cbData = sizeof(value.szData);
            LONG rc = VtURegReadString(&value, HKEY_LOCAL_MACHINE, software + name);
            if (rc == ERROR_FILE_NOT_FOUND)
                return Decide(name, REGION_JP);
            Region r = FromSetupType(value.szData);
            if (r != REGION_NONE)
                return Decide(name, r);
        }
    }
    // 7, 8
    if (!GetREGSZDataInfo(software + L"Parvenne Filing Ocr", L"Version").IsEmpty())
        return Decide(L"Parvenne Filing Ocr", REGION_JP);
    if (!GetREGSZDataInfo(software + L"Veltrano Manager Notera Edition", L"Version").IsEmpty())
        return Decide(L"Veltrano Manager Notera Edition", REGION_WW);
    // With no answer from the rules above, the world-wide list is the default.
    return Decide(UPD_ID_ONLINE_UPDATE, REGION_WW);
}
