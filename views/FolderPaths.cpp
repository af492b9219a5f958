/*
 * Decides by text alone where a path lies against a folder. Both paths have their backslashes
 * collapsed first, and the folder loses its trailing ones; an empty folder then matches nothing.
 */
#include "views/FolderPaths.h"
#include "views/QorNeloListCtrl.h"

namespace {

CString FileNamePart(const CString& strPath)
{
    int n = strPath.ReverseFind(L'\\');
    return n >= 0 ? strPath.Mid(n + 1) : strPath;
}

}  // namespace

BOOL QorIsDirectlyIn(const CString& strPath, const CString& strFolder)
{
    CString folder = QorCollapseBackslashes(strFolder);
    while (!folder.IsEmpty() && folder[folder.GetLength() - 1] == L'\\') folder = folder.Left(folder.GetLength() - 1);
    CString path = QorCollapseBackslashes(strPath);
    int n = path.ReverseFind(L'\\');
    // n of 0 is a lone leading backslash; n at the last character means that no name follows.
    if (folder.IsEmpty() || n <= 0 || n == path.GetLength() - 1) return FALSE;
    CString rest = path.Mid(n + 1);
    if (rest == L"." || rest == L"..") return FALSE;
    return path.Left(n).CompareNoCase(folder) == 0;
}

BOOL QorIsInOrBelow(const CString& strPath, const CString& strFolder)
{
    CString folder = QorCollapseBackslashes(strFolder);
    while (!folder.IsEmpty() && folder[folder.GetLength() - 1] == L'\\') folder = folder.Left(folder.GetLength() - 1);
    CString path = QorCollapseBackslashes(strPath);
    if (folder.IsEmpty() || path.GetLength() <= folder.GetLength() + 1) return FALSE;
    // Without this, C:\Save2\a.jpg would pass as lying below C:\Save.
    if (path[folder.GetLength()] != L'\\') return FALSE;
    // The prefix test does not resolve C:\Save\..\x, so it is refused, as is a name that begins
    // with two dots.
    if (path.Find(L"\\..") >= 0) return FALSE;
    return path.Left(folder.GetLength()).CompareNoCase(folder) == 0;
}

BOOL QorIsOwnThumbnail(const CString& strThumbPath, const CString& strThumbFolder)
{
    if (FileNamePart(QorCollapseBackslashes(strThumbPath)).CompareNoCase(L"defaultThumbnail.JPG") == 0) return FALSE;
    return QorIsInOrBelow(strThumbPath, strThumbFolder);
}
