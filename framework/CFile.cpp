/*
 * Wraps one Win32 file handle. Open translates its flag bits into CreateFileW arguments and stores
 * the handle that the other operations use. INVALID_HANDLE_VALUE marks the closed state, which
 * Open requires and which Close and Abort restore. A failing call has its GetLastError value read
 * at once, before another call can replace it, and reported with the path given to Open.
 */
#include "framework/CFile.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

CFile::CFile(LPCWSTR lpszFileName, UINT nOpenFlags)
{
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile()
{
    // Close may throw, and an exception leaving a destructor ends the program.
    Abort();
}

BOOL CFile::Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    // An object that is already open keeps its handle and name and refuses the second file.
    if (m_hFile != INVALID_HANDLE_VALUE) {
        if (pError) {
            pError->m_cause = CFileException::genericException;
            pError->m_lOsError = ERROR_ALREADY_EXISTS;
            pError->m_strFileName = lpszFileName ? lpszFileName : L"";
        }
        return FALSE;
    }
    m_strFileName = lpszFileName ? lpszFileName : L"";

    DWORD dwAccess = GENERIC_READ;
    // The low two bits are the access mode. modeRead is 0 and takes the default set above.
    switch (nOpenFlags & 3) {
    case modeWrite: dwAccess = GENERIC_WRITE; break;
    case modeReadWrite: dwAccess = GENERIC_READ | GENERIC_WRITE; break;
    default: break;
    }
    DWORD dwShare = 0;
    // Bits 4 to 6 form one number, not separate flags: shareDenyRead (0x30) contains the bits of
    // 0x10 and 0x20, so testing single bits would confuse the modes.
    switch (nOpenFlags & 0x70) {
    case shareDenyWrite: dwShare = FILE_SHARE_READ; break;
    case shareDenyRead: dwShare = FILE_SHARE_WRITE; break;
    case shareDenyNone: dwShare = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: break;   // compatibility and exclusive: no sharing
    }
    // Child processes can inherit the handle unless modeNoInherit is given.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, (nOpenFlags & modeNoInherit) ? FALSE : TRUE};
    DWORD dwCreate = OPEN_EXISTING;
    // For example modeCreate | modeWrite (0x1001) gives GENERIC_WRITE, no sharing and
    // CREATE_ALWAYS, which empties an existing file. Adding modeNoTruncate keeps its contents;
    // without modeCreate that flag has no effect.
    if (nOpenFlags & modeCreate)
        dwCreate = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

    HANDLE h = CreateFileW(m_strFileName, dwAccess, dwShare, &sa, dwCreate, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        LONG err = static_cast<LONG>(GetLastError());
        if (pError) {
            pError->m_cause = CFileException::OsErrorToException(err);
            pError->m_lOsError = err;
            pError->m_strFileName = m_strFileName;
        }
        return FALSE;
    }
    m_hFile = h;
    return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return 0;
    DWORD dwRead = 0;
    if (!ReadFile(m_hFile, lpBuf, nCount, &dwRead, nullptr)) {
        LONG err = static_cast<LONG>(GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
    // May be less than nCount near the end of the file, and 0 at the end; neither throws.
    return dwRead;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    DWORD dwWritten = 0;
    if (!WriteFile(m_hFile, lpBuf, nCount, &dwWritten, nullptr)) {
        LONG err = static_cast<LONG>(GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
    // WriteFile succeeded but took fewer bytes, so there is no system error to read and
    // ERROR_DISK_FULL is supplied.
    if (dwWritten != nCount)
        AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LARGE_INTEGER li, liNew;
    li.QuadPart = lOff;
    // Any value other than end and current counts from the beginning.
    DWORD method = nFrom == end ? FILE_END : nFrom == current ? FILE_CURRENT : FILE_BEGIN;
    if (!SetFilePointerEx(m_hFile, li, &liNew, method)) {
        LONG err = static_cast<LONG>(GetLastError());
        AfxThrowFileException(CFileException::badSeek, err, m_strFileName);
    }
    return static_cast<ULONGLONG>(liNew.QuadPart);
}

ULONGLONG CFile::GetLength() const
{
    LARGE_INTEGER li;
    if (!GetFileSizeEx(m_hFile, &li)) {
        LONG err = static_cast<LONG>(GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
    return static_cast<ULONGLONG>(li.QuadPart);
}

void CFile::Flush()
{
    if (m_hFile != INVALID_HANDLE_VALUE && !FlushFileBuffers(m_hFile)) {
        LONG err = static_cast<LONG>(GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
}

void CFile::Close()
{
    if (m_hFile == INVALID_HANDLE_VALUE)
        return;
    HANDLE h = m_hFile;
    // Cleared before CloseHandle, so that the object is closed even when the error is thrown and
    // the destructor doesn't close the handle again.
    m_hFile = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) {
        LONG err = static_cast<LONG>(GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
}

void CFile::Abort()
{
    if (m_hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

CString CFile::GetFileName() const
{
    int n = m_strFileName.GetLength();
    // For "C:\dir\a.txt" the scan stops at the backslash at index 6, and Mid(7) gives "a.txt".
    // Without a separator i ends at -1 and the whole name is returned.
    int i = n - 1;
    while (i >= 0 && m_strFileName[i] != L'\\' && m_strFileName[i] != L'/' && m_strFileName[i] != L':')
        --i;
    return m_strFileName.Mid(i + 1);
}
