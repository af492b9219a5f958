/*
 * Holds a WinINet connection handle made from a session and opens requests on it. The constructor
 * either obtains the handle or throws; OpenRequest then wraps a new request handle in a CHttpFile.
 * Close releases the connection, at the latest from the destructor.
 */
#include "framework/CHttpConnection.h"
#include "framework/CHttpFile.h"
#include "framework/CInternetException.h"
#include "framework/CInternetSession.h"

IMPLEMENT_DYNAMIC(CHttpConnection, CObject)

CHttpConnection::CHttpConnection(CInternetSession* pSession, LPCWSTR pstrServer, INTERNET_PORT nPort,
                                 LPCWSTR pstrUserName, LPCWSTR pstrPassword, DWORD_PTR dwContext)
    : m_pSession(pSession), m_strServerName(pstrServer ? pstrServer : L""), m_nPort(nPort), m_dwContext(dwContext)
{
    m_hConnection = InternetConnectW(*pSession, m_strServerName, nPort, pstrUserName, pstrPassword,
                                     INTERNET_SERVICE_HTTP, 0, dwContext);
    // The destructor doesn't run after a throw here, but there is no handle to close yet.
    if (!m_hConnection)
        AfxThrowInternetException(dwContext);
}

CHttpConnection::~CHttpConnection()
{
    Close();
}

CHttpFile* CHttpConnection::OpenRequest(LPCWSTR pstrVerb, LPCWSTR pstrObjectName, LPCWSTR pstrReferer,
                                        DWORD_PTR dwContext, LPCWSTR* ppstrAcceptTypes, LPCWSTR pstrVersion,
                                        DWORD dwFlags)
{
    // A null or empty verb becomes GET, and the CHttpFile is given the verb actually used.
    LPCWSTR pszVerb = (pstrVerb && *pstrVerb) ? pstrVerb : L"GET";
    HINTERNET hRequest = HttpOpenRequestW(m_hConnection, pszVerb, pstrObjectName, pstrVersion, pstrReferer,
                                          ppstrAcceptTypes, dwFlags, dwContext);
    if (!hRequest)
        AfxThrowInternetException(dwContext);
    return new CHttpFile(hRequest, pszVerb, pstrObjectName, this, dwFlags, dwContext);
}

void CHttpConnection::Close()
{
    if (m_hConnection) {
        InternetCloseHandle(m_hConnection);
        // Null makes a later Close, such as the destructor's, do nothing.
        m_hConnection = nullptr;
    }
}
