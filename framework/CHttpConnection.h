// A connection to one HTTP server (InternetConnect) of a CInternetSession.
#pragma once
#include <windows.h>
#include <wininet.h>
#include "framework/CObject.h"
#include "framework/CString.h"

class CInternetSession;
class CHttpFile;

class CHttpConnection : public CObject
{
    DECLARE_DYNAMIC(CHttpConnection)
public:
    // Throws CInternetException when the connection handle cannot be made.
    CHttpConnection(CInternetSession* pSession, LPCWSTR pstrServer, INTERNET_PORT nPort,
                    LPCWSTR pstrUserName, LPCWSTR pstrPassword, DWORD_PTR dwContext);
    CHttpConnection(const CHttpConnection&) = delete;
    CHttpConnection& operator=(const CHttpConnection&) = delete;
    ~CHttpConnection() override;

    // A new request (the caller deletes it); nothing is sent yet. Throws CInternetException.
    CHttpFile* OpenRequest(LPCWSTR pstrVerb, LPCWSTR pstrObjectName, LPCWSTR pstrReferer = nullptr,
                           DWORD_PTR dwContext = 1, LPCWSTR* ppstrAcceptTypes = nullptr,
                           LPCWSTR pstrVersion = nullptr, DWORD dwFlags = INTERNET_FLAG_EXISTING_CONNECT);
    virtual void Close();

    operator HINTERNET() const { return m_hConnection; }
    const CString& GetServerName() const { return m_strServerName; }
    CInternetSession* GetSession() const { return m_pSession; }

private:
    CInternetSession* m_pSession;
    HINTERNET m_hConnection = nullptr;
    CString m_strServerName;
    INTERNET_PORT m_nPort;
    DWORD_PTR m_dwContext;
};
