/*
 * Maps system error codes to the causes of CFileException, formats such an error as text and
 * throws it. CFile sends most of its GetLastError values through OsErrorToException and passes the
 * result on with the code itself.
 */
#include "framework/CFileException.h"
#include <stdio.h>

IMPLEMENT_DYNAMIC(CFileException, CException)

int CFileException::OsErrorToException(LONG lOsError)
{
    // Several codes share one cause, so the mapping can't be reversed; the exact code has to be
    // kept in m_lOsError.
    switch (lOsError) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_CURRENT_DIRECTORY: return removeCurrentDir;
    case ERROR_CANNOT_MAKE: return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE: return hardIO;
    // Codes not listed, such as ERROR_ALREADY_EXISTS, have no closer cause.
    default: return genericException;
    }
}

BOOL CFileException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    // The help context is already 0 at this point, even when there is no buffer for the text.
    if (!lpszError || nMaxError == 0)
        return FALSE;
    // _TRUNCATE cuts a long text to nMaxError - 1 characters and a terminator; the result is still
    // TRUE.
    _snwprintf_s(lpszError, nMaxError, _TRUNCATE, L"File error %d (system error %ld): %s", m_cause,
                 static_cast<long>(m_lOsError), m_strFileName.GetString());
    return TRUE;
}

void AfxThrowFileException(int cause, LONG lOsError, LPCWSTR lpszFileName)
{
    throw new CFileException(cause, lOsError, lpszFileName);
}
