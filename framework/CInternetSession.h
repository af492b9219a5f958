// A WinINet session (InternetOpen). Connections made from it are closed
// before it: delete them, then Close() or destroy the session.
#pragma once
#include <windows.h>
#include <wininet.h>
#include "framework/CObject.h"
#include "framework/CString.h"
#include "framework/CInternetException.h"

class CHttpConnection;

class CInternetSession : public CObject
{
    DECLARE_DYNAMIC(CInternetSession)
public:
    // Throws CInternetException when WinINet refuses the session.
    explicit CInternetSession(LPCWSTR pstrAgent = nullptr, DWORD_PTR dwContext = 1,
                              DWORD dwAccessType = INTERNET_OPEN_TYPE_PRECONFIG,
                              LPCWSTR pstrProxyName = nullptr, LPCWSTR pstrProxyBypass = nullptr,
                              DWORD dwFlags = 0);
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;
    ~CInternetSession() override;

    // A new connection to an HTTP server (the caller deletes it); throws CInternetException.
    CHttpConnection* GetHttpConnection(LPCWSTR pstrServer, INTERNET_PORT nPort = INTERNET_INVALID_PORT_NUMBER,
                                       LPCWSTR pstrUserName = nullptr, LPCWSTR pstrPassword = nullptr);
    virtual void Close();

    operator HINTERNET() const { return m_hSession; }
    DWORD_PTR GetContext() const { return m_dwContext; }
    const CString& GetAgent() const { return m_strAgent; }

private:
    HINTERNET m_hSession = nullptr;
    DWORD_PTR m_dwContext;
    CString m_strAgent;
};
