/*
 * Wraps a Win32 file handle as a reference-counted COM stream. OpenFile hands out the object with
 * one reference, and the last Release deletes it and closes the handle. The handle's own file
 * pointer is the stream position, so Read and Seek share it and users of the same object affect
 * each other's position.
 */
#include "updater/FileStream.h"

FileStream::FileStream(HANDLE hFile) : m_hFile(hFile), m_nRefs(1)
{
}

FileStream::~FileStream()
{
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
}

HRESULT FileStream::OpenFile(LPCWSTR pszPath, IStream** ppStream)
{
    if (!ppStream)
        return E_POINTER;
    *ppStream = nullptr;
    // While the stream is open, others can open the file for reading but not for writing or
    // deleting.
    HANDLE h = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    *ppStream = new FileStream(h);
    return S_OK;
}

HRESULT FileStream::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IStream) || iid == __uuidof(ISequentialStream)) {
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG FileStream::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_nRefs));
}

ULONG FileStream::Release()
{
    // The count is kept in a local, because no member may be touched after the delete.
    LONG n = InterlockedDecrement(&m_nRefs);
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

HRESULT FileStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so the result is S_OK and only
    // *pcbRead shows the end.
    BOOL ok = ReadFile(m_hFile, pv, cb, &got, nullptr);
    if (pcbRead)
        *pcbRead = got;
    return ok ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT FileStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    DWORD written = 0;
    // OpenFile asks for read access only, so on its streams this fails and the system error is
    // returned.
    BOOL ok = WriteFile(m_hFile, pv, cb, &written, nullptr);
    if (pcbWritten)
        *pcbWritten = written;
    return ok ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT FileStream::Seek(LARGE_INTEGER move, DWORD dwOrigin, ULARGE_INTEGER* pNewPosition)
{
    DWORD method;
    switch (dwOrigin) {
    case STREAM_SEEK_SET: method = FILE_BEGIN; break;
    case STREAM_SEEK_CUR: method = FILE_CURRENT; break;
    case STREAM_SEEK_END: method = FILE_END; break;
    default: return STG_E_INVALIDFUNCTION;
    }
    LARGE_INTEGER position = {};
    // The move is signed: -10 from the end of a 100-byte file gives position 90.
    if (!SetFilePointerEx(m_hFile, move, &position, method))
        return HRESULT_FROM_WIN32(GetLastError());
    if (pNewPosition)
        pNewPosition->QuadPart = static_cast<ULONGLONG>(position.QuadPart);
    return S_OK;
}

HRESULT FileStream::Stat(STATSTG* pStat, DWORD grfStatFlag)
{
    (void)grfStatFlag;
    if (!pStat)
        return E_POINTER;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(m_hFile, &size))
        return HRESULT_FROM_WIN32(GetLastError());
    *pStat = STATSTG();
    // Only the size is filled in. The name stays null whatever the flag says, so the caller has
    // nothing to free.
    pStat->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
    return S_OK;
}
