/*
 * Creates a folder path through the shell and then confirms that a directory really stands there.
 */
#include "filedb/DbFolder.h"

#include <windows.h>
#include <shlobj.h>

namespace qordb {

bool EnsureDbFolder(const wchar_t* pszFolder)
{
    if (pszFolder == nullptr || *pszFolder == 0)
        return false;
    const int rc = SHCreateDirectoryExW(nullptr, pszFolder, nullptr);
    if (rc == ERROR_SUCCESS || rc == ERROR_ALREADY_EXISTS || rc == ERROR_FILE_EXISTS) {
        // The "exists" results can also mean a plain file of that name, so the attributes decide.
        const DWORD attrs = GetFileAttributesW(pszFolder);
        return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
    }
    return false;
}

}  // namespace qordb
