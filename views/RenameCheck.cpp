/*
 * Decides whether a typed document name can be used and, if so, asks the main window to rename the
 * document. QorRunRenameCheck passes the text to QorCheckNewName, puts the extension back, builds
 * the full new path and then tests rights, length, reserved names, disk space and name clashes,
 * stopping at the first failure. The outcome is preset to rejected, so a refusal writes it only
 * when it means something else. Boxes go through ShowBox, which keeps the notify state and the
 * help topic in step with the box.
 */
#include "views/RenameCheck.h"
#include "views/QorNeloImage.h"
#include "views/QorNeloMainWnd.h"
#include "views/QorNeloTitleEdit.h"
#include "views/ViewsResource.h"
#include "views/ViewsConfig.h"
#include "common/QorNeloCommon.h"
#include "docfile/QorNeloFile.h"
#include "filedb/QorNeloDb.h"
#include "framework/CodePage.h"
#include <cstdlib>
#include <cwchar>

#define LOG_SOURCE L".\\RenameCheck"

namespace {

const UINT kBoxFlags = MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND;

// One box of the check, with the notify state 0 while it is shown.
void ShowBox(const QorRenameRequest& req, UINT uType, UINT nId, LPCWSTR pszInsert, LPCWSTR pszTopic)
{
    req.pMain->SetNotifyState(0);
    // The box's help topic is in force only while the box is up, then the dialog's own is put
    // back. Without a topic the help info stays untouched.
    if (pszTopic) req.pMain->SetHelpInfoId(pszTopic, L"MSGBOX");
    CmnMessageBox(req.hOwner, uType, nId, pszInsert, pszTopic != nullptr);
    if (pszTopic) req.pMain->SetHelpInfoId(L"", L"DIALOG");
    req.pMain->SetNotifyState(1);
}

void LogError(const QorRenameRequest& req, LPCWSTR pszWhat)
{
    CString s;
    s.Format(L"Error:%s::EndFileNameEdit%s", req.pszLogClass, pszWhat);
    CmnWriteErrorLog(LOG_SOURCE, __LINE__, -1, s);
}

// The name in the system code page and back: characters without a form come back as '?'.
CString RoundTrip(const CString& str)
{
    // The buffer belongs to this function and is released with delete[] below. A failed conversion
    // returns "?", so the caller sees it like a name with an unconvertible character.
    char* pAnsi = CmnCStringToChar(str, nullptr, 0);
    if (!pAnsi) return CString(L"?");
    CString out(QorAnsiToWide(pAnsi).c_str());
    delete[] pAnsi;
    return out;
}

// Ignores case. Any digit from 0 to 9 counts after COM or LPT, so "com0" is reserved, while
// "COM10" has five characters and passes.
bool IsReservedDeviceName(const CString& s)
{
    static const wchar_t* kNames[] = { L"CON", L"PRN", L"AUX", L"CLOCK$", L"NUL" };
    for (const wchar_t* p : kNames)
        if (s.CompareNoCase(p) == 0) return true;
    if (s.GetLength() == 4 && s[3] >= L'0' && s[3] <= L'9') {
        CString stem = s.Left(3);
        if (stem.CompareNoCase(L"COM") == 0 || stem.CompareNoCase(L"LPT") == 0) return true;
    }
    return false;
}

}  // namespace

// For "nul.txt" the period is at 3 and the stem "nul" is reserved. For "a.nul" neither the whole
// name nor "a" matches. A leading period gives an empty stem, which is not looked up.
BOOL QorIsReservedStem(const CString& t)
{
    int nDot = t.Find(L'.');
    CString s = nDot >= 0 ? t.Left(nDot) : CString();
    return IsReservedDeviceName(t) || (!s.IsEmpty() && IsReservedDeviceName(s));
}

namespace {

struct PathParts {
    wchar_t drive[_MAX_DRIVE];
    wchar_t dir[_MAX_DIR];
    wchar_t fname[_MAX_FNAME];
    wchar_t ext[_MAX_EXT];
};

// The directory keeps its trailing backslash and the extension its period, so the parts can be
// joined again without separators: "C:\docs\a.jpg" gives "C:", "\docs\", "a" and ".jpg".
PathParts Split(const wchar_t* pszPath)
{
    PathParts p = {};
    _wsplitpath_s(pszPath, p.drive, _MAX_DRIVE, p.dir, _MAX_DIR, p.fname, _MAX_FNAME, p.ext, _MAX_EXT);
    return p;
}

}

BOOL QorCheckNewName(const QorRenameRequest& req, const CString& strName, CString* pstrChecked, QorRenameOutcome* pOutcome)
{
    CString n = strName;
    // Tested on the raw text first, so that a character the user really typed gets its own
    // message. The second test below catches what appears only through the conversion.
    if (n.FindOneOf(kQorForbiddenNameChars) >= 0) {
        ShowBox(req, kBoxFlags, IDS_MSG_RENAME_SLASH_COLON, nullptr, nullptr);
        *pOutcome = QOR_RENAME_REJECTED;
        return FALSE;
    }
    n = RoundTrip(n);
    // Only spaces are trimmed, and only after the round trip. A name made of spaces ends up empty
    // and is refused silently below.
    n.TrimLeft(L' ');
    n.TrimRight(L' ');
    if (n.FindOneOf(kQorForbiddenNameChars) >= 0) {
        ShowBox(req, kBoxFlags, IDS_MSG_RENAME_BAD_CHAR, nullptr, nullptr);
        *pOutcome = QOR_RENAME_REJECTED;
        return FALSE;
    }
    if (n.IsEmpty()) {
        *pOutcome = QOR_RENAME_EMPTY;
        return FALSE;
    }
    // Reading n[0] relies on the empty name having returned above.
    if (n[0] == L'.') {
        ShowBox(req, kBoxFlags, IDS_MSG_RENAME_LEADING_PERIOD, nullptr, L"nelo_win_msg_06_008");
        *pOutcome = QOR_RENAME_REJECTED;
        return FALSE;
    }
    if (pstrChecked) *pstrChecked = n;
    return TRUE;
}

int QorRunRenameCheck(const QorRenameRequest& req, QorRenameOutcome* pOutcome)
{
    QorRenameOutcome dummy;
    if (!pOutcome) pOutcome = &dummy;
    *pOutcome = QOR_RENAME_REJECTED;
    if (req.nItem < 0 || !req.pMain) return 0;
    req.pMain->SetNotifyState(1);
    CQorNeloImage* pImage = req.pImage;
    if (!pImage) {
        LogError(req, L"() Invalid data");
        return 0;
    }
    // A copy, because the undo record and the preview comparison need the old name after
    // RenameFile has run.
    const CString oldName = pImage->m_szName;
    const bool bThumb = req.nView == QOR_RENAME_THUMB;
    const bool bFile = pImage->m_nType != QORFILE_TYPE_JPEG_FOLDER;

    // Steps on the name alone; the thumbnail view goes on with its typed text.
    CString n;
    if (!QorCheckNewName(req, req.strTyped, &n, pOutcome)) return 0;
    if (bThumb) {
        // Here QorCheckNewName acts only as a gate: its converted result is replaced by the typed
        // text.
        n = req.strTyped;
        n.TrimLeft(L' ');
    }

    // The extension cannot be dropped or changed.
    PathParts parts = Split(pImage->m_szPath);
    if (bFile) {
        CString ext = parts.ext;
        // With ".jpg", "scan.JPG" stays as it is, "scan" becomes "scan.jpg" and "scan.png" becomes
        // "scan.png.jpg". An empty extension matches any name and adds nothing.
        bool bHasExt = n.GetLength() > ext.GetLength() && n.Right(ext.GetLength()).CompareNoCase(ext) == 0;
        if (!bHasExt) n += ext;
    }
    if (bThumb) n.TrimRight(L' ');
    // Windows drops a trailing period or space: file and row would differ.
    if (!n.IsEmpty() && (n[n.GetLength() - 1] == L'.' || n[n.GetLength() - 1] == L' ')) {
        ShowBox(req, kBoxFlags, IDS_MSG_RENAME_BAD_CHAR, nullptr, nullptr);
        return 0;
    }
    // Drive and directory come from the present path, so a rename never moves the document.
    CString p = CString(parts.drive) + parts.dir + n;

    // Unchanged name, also when only the case differs.
    CString current = bThumb ? CString(parts.fname) + parts.ext : oldName;
    // This returns success before the rights are tested, so leaving the name alone works in a
    // read-only folder too.
    if (n.CompareNoCase(current) == 0) {
        *pOutcome = QOR_RENAME_UNCHANGED;
        return 1;
    }

    // Rights.
    if (!CmnIsSaveFolderRW(QorViewsConfig()->szSaveFolder)) {
        ShowBox(req, kBoxFlags, IDS_MSG_SAVE_FOLDER_ACCESS, QorViewsConfig()->szSaveFolder, L"nelo_win_msg_06_007");
        return 0;
    }
    if (bFile ? !CmnCanFileWrite(pImage->m_szPath) : !CmnIsSaveFolderRW(pImage->m_szPath)) {
        ShowBox(req, kBoxFlags, IDS_MSG_SAVE_FOLDER_ACCESS, pImage->m_szPath, L"nelo_win_msg_06_007");
        return 0;
    }

    // Length of the new path (a folder: with its first page's file name).
    if (bFile) {
        if (p.GetLength() > 220) {
            ShowBox(req, kBoxFlags, IDS_MSG_PATH_TOO_LONG, nullptr, L"nelo_win_msg_11_002");
            return 0;
        }
    } else {
        CString pic;
        int nSize = 0;
        if (GetFileForPreview(pImage->m_szPath, 1, QORFILE_TYPE_JPEG_FOLDER, &pic, &nSize) && !pic.IsEmpty()) {
            PathParts pp = Split(pic);
            // The 1 is the separator. A folder path of 207 with a page file "page0001.jpg" gives
            // 207 + 1 + 8 + 4 = 220 and passes; 208 is refused.
            if (p.GetLength() + 1 + (int)wcslen(pp.fname) + (int)wcslen(pp.ext) > 220) {
                ShowBox(req, kBoxFlags, IDS_MSG_PATH_TOO_LONG, nullptr, L"nelo_win_msg_11_002");
                return 0;
            }
        } else {
            // The page lookup does not say why it failed, so the folder is probed again to choose
            // the message.
            if (!CmnIsFolderExists(pImage->m_szPath))
                ShowBox(req, kBoxFlags, IDS_MSG_FILE_NOT_FOUND, nullptr, L"nelo_win_msg_06_002");
            else if (!CmnIsSaveFolderRW(pImage->m_szPath))
                ShowBox(req, kBoxFlags, IDS_MSG_SAVE_FOLDER_ACCESS, pImage->m_szPath, L"nelo_win_msg_06_007");
            else
                ShowBox(req, kBoxFlags, IDS_MSG_RENAME_FAILED, nullptr, L"nelo_win_msg_06_009");
            LogError(req, L" GetFileForPreview failed");
            return 0;
        }
    }

    // Reserved device names, as the whole name and as the part before its first period.
    CString t = bFile ? CString(Split(p).fname) : n;
    if (QorIsReservedStem(t)) {
        ShowBox(req, bThumb ? kBoxFlags : (MB_OK | MB_ICONEXCLAMATION), IDS_MSG_RESERVED_NAME, t, L"nelo_win_msg_99_001");
        *pOutcome = QOR_RENAME_RESERVED;
        return 0;
    }

    if (CmnGetDiskFreeSpace(pImage->m_szPath) < 100.0) {
        ShowBox(req, kBoxFlags, IDS_MSG_DISK_FULL_VIEWS, nullptr, nullptr);
        return 0;
    }
    // A folder of that name counts as a clash as well.
    if (GetFileAttributesW(p) != INVALID_FILE_ATTRIBUTES) {
        ShowBox(req, kBoxFlags, IDS_MSG_NAME_EXISTS, nullptr, nullptr);
        return 0;
    }

    // Copied before the rename, so that the access message below names the path as it was.
    const CString path = pImage->m_szPath;
    switch (req.pMain->RenameFile(pImage, req.nItem, n, p)) {
    case 0:
        req.pMain->SetFileRenameUndoInfo(pImage, n, oldName);
        if (oldName == req.pMain->m_szPreviewFileName) req.pMain->NotifyPreviewFileChanged();
        req.pMain->SetUndoMenu(TRUE);
        *pOutcome = QOR_RENAME_TAKEN;
        return 1;
    case 2:
        // The library took the rename back: the old name stays, nothing to undo.
        ShowBox(req, MB_OK | MB_ICONHAND | MB_SETFOREGROUND, IDS_MSG_DB_ACCESS, GetDbPath(), L"nelo_win_msg_04_006");
        *pOutcome = QOR_RENAME_KEPT;
        return 1;
    // This case and the two below leave the outcome at rejected, and the 0 they return tells the
    // caller that the name was refused.
    case 4:
        ShowBox(req, kBoxFlags, IDS_MSG_FILE_NOT_FOUND, nullptr, L"nelo_win_msg_06_002");
        return 0;
    case 5:
        ShowBox(req, kBoxFlags, IDS_MSG_SAVE_FOLDER_ACCESS, path, L"nelo_win_msg_06_007");
        return 0;
    default:
        ShowBox(req, kBoxFlags, IDS_MSG_RENAME_FAILED, nullptr, L"nelo_win_msg_06_009");
        return 0;
    }
}
