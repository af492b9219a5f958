/*
 * Runs one WinINet request through its life: headers are added, SendRequest sends it, then the
 * response headers are queried and the body is read forward. These steps share m_hRequest, which
 * the object owns until Close sets it to null. Failed sends and reads throw with the stored
 * context, while header calls and queries report FALSE. Writing and seeking throw at once.
 */
#include "framework/CHttpFile.h"
#include <atomic>
#include <vector>
#include <wctype.h>
#include "framework/CInternetException.h"
#include "framework/CWnd.h"

IMPLEMENT_DYNAMIC(CHttpFile, CFile)

namespace {
// Shared by all requests of the process; atomic because one thread may set it while another is
// inside ErrorDlg.
std::atomic<CHttpFile::ErrorDlgHook> g_pfnErrorDlgHook{nullptr};
}

void CHttpFile::SetErrorDlgHook(ErrorDlgHook pfnHook)
{
    g_pfnErrorDlgHook = pfnHook;
}

CHttpFile::CHttpFile(HINTERNET hRequest, LPCWSTR pstrVerb, LPCWSTR pstrObject, CHttpConnection* pConnection,
                     DWORD dwFlags, DWORD_PTR dwContext)
    : m_hRequest(hRequest), m_strVerb(pstrVerb ? pstrVerb : L"GET"), m_strObject(pstrObject ? pstrObject : L""),
      m_pConnection(pConnection), m_dwFlags(dwFlags), m_dwContext(dwContext)
{
    m_strFileName = m_strObject;
}

CHttpFile::~CHttpFile()
{
    Abort();
}

BOOL CHttpFile::AddRequestHeaders(LPCWSTR pstrHeaders, DWORD dwFlags, int dwHeadersLen)
{
    if (!m_hRequest || !pstrHeaders)
        return FALSE;
    // A negative length becomes 0xFFFFFFFF, which tells WinINet to measure the zero-terminated
    // text itself.
    DWORD len = dwHeadersLen < 0 ? static_cast<DWORD>(-1) : static_cast<DWORD>(dwHeadersLen);
    return HttpAddRequestHeadersW(m_hRequest, pstrHeaders, len, dwFlags);
}

BOOL CHttpFile::SendRequest(LPCWSTR pstrHeaders, DWORD dwHeadersLen, LPVOID lpOptional, DWORD dwOptionalLen)
{
    // WinINet takes this length in characters, not bytes, and with 0 it would add no headers. "A:
    // 1" counts as 4.
    if (pstrHeaders && dwHeadersLen == 0)
        dwHeadersLen = static_cast<DWORD>(wcslen(pstrHeaders));
    // The throw helper reads the thread's last error, so no other call may come between the
    // failure and the throw.
    if (!HttpSendRequestW(m_hRequest, pstrHeaders, dwHeadersLen, lpOptional, dwOptionalLen))
        AfxThrowInternetException(m_dwContext);
    if (m_dwFlags & INTERNET_FLAG_SECURE) {
        // A secure request must end secure: a redirect to plain http is refused.
        DWORD cb = 0;
        // With no buffer this call only reports the size needed. WinINet follows redirects during
        // the send, so the URL is the final one, not the one requested.
        InternetQueryOptionW(m_hRequest, INTERNET_OPTION_URL, nullptr, &cb);
        std::vector<wchar_t> url(cb / sizeof(wchar_t) + 2, L'\0');
        cb = static_cast<DWORD>(url.size() * sizeof(wchar_t));
        // The colon is part of the comparison, so the whole scheme has to match, in upper or lower
        // case.
        if (InternetQueryOptionW(m_hRequest, INTERNET_OPTION_URL, url.data(), &cb) &&
            _wcsnicmp(url.data(), L"https:", 6) != 0)
            AfxThrowInternetException(m_dwContext, ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
    }
    return TRUE;
}

BOOL CHttpFile::QueryInfo(DWORD dwInfoLevel, CString& str, LPDWORD lpdwIndex) const
{
    str.Empty();
    if (!m_hRequest)
        return FALSE;
    DWORD cb = 256 * sizeof(wchar_t);
    // Starts with 512 bytes and retries with the size WinINet reports; the bound keeps a size that
    // never suffices from looping forever.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::vector<wchar_t> buf(cb / sizeof(wchar_t) + 1, L'\0');
        DWORD cbIn = cb;
        // Each attempt works on a copy, so the caller's index moves on only after success. It
        // selects among repeated headers of the same name.
        DWORD index = lpdwIndex ? *lpdwIndex : 0;
        if (HttpQueryInfoW(m_hRequest, dwInfoLevel & ~HTTP_QUERY_FLAG_NUMBER, buf.data(), &cbIn, &index)) {
            if (lpdwIndex)
                *lpdwIndex = index;
            // On success cbIn is the text's size in bytes without the terminator, so 20 bytes make
            // 10 characters.
            str = CString(buf.data(), static_cast<int>(cbIn / sizeof(wchar_t)));
            return TRUE;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return FALSE;
        // On this failure cbIn holds the bytes needed. If 1200 are needed, cb becomes 1202 and the
        // next buffer has 602 characters.
        cb = cbIn + sizeof(wchar_t);
    }
    return FALSE;
}

BOOL CHttpFile::QueryInfo(DWORD dwInfoLevel, DWORD& dwResult, LPDWORD lpdwIndex) const
{
    dwResult = 0;
    if (!m_hRequest)
        return FALSE;
    DWORD value = 0, cb = sizeof(value);
    if (!HttpQueryInfoW(m_hRequest, dwInfoLevel | HTTP_QUERY_FLAG_NUMBER, &value, &cb, lpdwIndex))
        return FALSE;
    dwResult = value;
    return TRUE;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& dwStatusCode) const
{
    // The DWORD argument selects the numeric overload, which adds HTTP_QUERY_FLAG_NUMBER itself.
    return QueryInfo(HTTP_QUERY_STATUS_CODE, dwStatusCode);
}

DWORD CHttpFile::ErrorDlg(CWnd* pParent, DWORD dwError, DWORD dwFlags, LPVOID* lppvData)
{
    HWND hWnd = pParent ? pParent->GetSafeHwnd() : nullptr;
    // Loaded once, so the pointer tested is the one called even if the hook is changed meanwhile.
    if (ErrorDlgHook pfn = g_pfnErrorDlgHook.load())
        return pfn(m_hRequest, hWnd, dwError, dwFlags);
    return InternetErrorDlg(hWnd, m_hRequest, dwError, dwFlags, lppvData);
}

UINT CHttpFile::Read(void* lpBuf, UINT nCount)
{
    // A 0 returned for an empty request does not mean that the body has ended.
    if (nCount == 0)
        return 0;
    DWORD dwRead = 0;
    if (!InternetReadFile(m_hRequest, lpBuf, nCount, &dwRead))
        AfxThrowInternetException(m_dwContext);
    return dwRead;
}

void CHttpFile::Write(const void*, UINT)
{
    AfxThrowFileException(CFileException::accessDenied, ERROR_ACCESS_DENIED, m_strObject);
}

ULONGLONG CHttpFile::Seek(LONGLONG, UINT)
{
    AfxThrowFileException(CFileException::badSeek, ERROR_NOT_SUPPORTED, m_strObject);
}

ULONGLONG CHttpFile::GetLength() const
{
    // This is the number of bytes that can be read now, not the size of the whole body, and it
    // changes as data arrives and is read.
    DWORD dwAvailable = 0;
    if (!InternetQueryDataAvailable(m_hRequest, &dwAvailable, 0, 0))
        AfxThrowInternetException(m_dwContext);
    return dwAvailable;
}

void CHttpFile::Close()
{
    // Clearing the handle makes a second Close, or the destructor after Close, do nothing.
    if (m_hRequest) {
        InternetCloseHandle(m_hRequest);
        m_hRequest = nullptr;
    }
}

void CHttpFile::Abort()
{
    Close();
}

CString CHttpFile::GetFileName() const
{
    CString path = m_strObject;
    // The query goes first because it may contain slashes: "/a/b.txt?p=/c" becomes "/a/b.txt" and
    // then "b.txt". Without a slash i is -1 and the whole path is returned; a path ending in a
    // slash gives an empty name.
    int cut = path.FindOneOf(L"?#");
    if (cut >= 0)
        path = path.Left(cut);
    int i = path.ReverseFind(L'/');
    return path.Mid(i + 1);
}
