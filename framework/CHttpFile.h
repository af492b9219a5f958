// One HTTP request of a CHttpConnection and, once sent, its response.
// WinINet errors are thrown as CInternetException; a request made secure that
// a redirect took to plain http fails as ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR.
#pragma once
#include <windows.h>
#include <wininet.h>
#include "framework/CFile.h"
#include "framework/CString.h"

class CHttpConnection;
class CWnd;

class CHttpFile : public CFile
{
    DECLARE_DYNAMIC(CHttpFile)
public:
    CHttpFile(HINTERNET hRequest, LPCWSTR pstrVerb, LPCWSTR pstrObject, CHttpConnection* pConnection,
              DWORD dwFlags, DWORD_PTR dwContext);
    ~CHttpFile() override;

    // Adds headers (CR LF separated) before sending; FALSE when WinINet refuses them.
    BOOL AddRequestHeaders(LPCWSTR pstrHeaders, DWORD dwFlags = HTTP_ADDREQ_FLAG_ADD_IF_NEW, int dwHeadersLen = -1);
    // Sends the request with optional extra headers and body; TRUE once the response
    // headers are in. Throws CInternetException when it cannot be sent.
    BOOL SendRequest(LPCWSTR pstrHeaders = nullptr, DWORD dwHeadersLen = 0, LPVOID lpOptional = nullptr,
                     DWORD dwOptionalLen = 0);
    // A response header as text (HTTP_QUERY_*), or as a number (with HTTP_QUERY_FLAG_NUMBER).
    BOOL QueryInfo(DWORD dwInfoLevel, CString& str, LPDWORD lpdwIndex = nullptr) const;
    BOOL QueryInfo(DWORD dwInfoLevel, DWORD& dwResult, LPDWORD lpdwIndex = nullptr) const;
    BOOL QueryInfoStatusCode(DWORD& dwStatusCode) const;
    // Shows the platform's dialog for dwError (for a proxy log-on ERROR_INTERNET_INCORRECT_PASSWORD);
    // returns ERROR_INTERNET_FORCE_RETRY when the request is to be sent again.
    DWORD ErrorDlg(CWnd* pParent = nullptr, DWORD dwError = ERROR_INTERNET_INCORRECT_PASSWORD,
                   DWORD dwFlags = FLAGS_ERROR_UI_FLAGS_GENERATE_DATA | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS,
                   LPVOID* lppvData = nullptr);

    // Reads up to nCount bytes of the body; 0 at its end. Throws CInternetException.
    UINT Read(void* lpBuf, UINT nCount) override;
    // A request is not written to.
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetLength() const override;
    void Flush() override {}
    void Close() override;
    void Abort() override;
    // The last segment of the object's path, without query or fragment.
    CString GetFileName() const override;
    CString GetFilePath() const override { return m_strObject; }
    const CString& GetObject() const { return m_strObject; }
    const CString& GetVerb() const { return m_strVerb; }
    CHttpConnection* GetConnection() const { return m_pConnection; }
    operator HINTERNET() const { return m_hRequest; }

    // For tests: replaces the platform's dialog of ErrorDlg (null restores it). The hook
    // gets the request handle and answers as InternetErrorDlg does.
    typedef DWORD (*ErrorDlgHook)(HINTERNET hRequest, HWND hWnd, DWORD dwError, DWORD dwFlags);
    static void SetErrorDlgHook(ErrorDlgHook pfnHook);

private:
    HINTERNET m_hRequest;
    CString m_strVerb;
    CString m_strObject;
    CHttpConnection* m_pConnection;
    DWORD m_dwFlags;
    DWORD_PTR m_dwContext;
};
