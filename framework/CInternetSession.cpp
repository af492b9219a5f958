/*
 * Opens the WinINet session that connections are made from, and closes it once. The session's
 * context is handed to each connection and used in its own exception.
 */
#include "framework/CInternetSession.h"
#include "framework/CHttpConnection.h"

IMPLEMENT_DYNAMIC(CInternetSession, CObject)

CInternetSession::CInternetSession(LPCWSTR pstrAgent, DWORD_PTR dwContext, DWORD dwAccessType,
                                   LPCWSTR pstrProxyName, LPCWSTR pstrProxyBypass, DWORD dwFlags)
    : m_dwContext(dwContext)
{
    // Without an agent name the program's file name is used: "C:\x\app.exe" gives "app.exe". With
    // no backslash i is -1 and Mid(0) keeps everything.
    if (pstrAgent && *pstrAgent) {
        m_strAgent = pstrAgent;
    } else {
        wchar_t szPath[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, szPath, MAX_PATH);
        m_strAgent = szPath;
        int i = m_strAgent.ReverseFind(L'\\');
        m_strAgent = m_strAgent.Mid(i + 1);
    }
    m_hSession = InternetOpenW(m_strAgent, dwAccessType, pstrProxyName, pstrProxyBypass, dwFlags);
    if (!m_hSession)
        AfxThrowInternetException(m_dwContext);
}

CInternetSession::~CInternetSession()
{
    Close();
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCWSTR pstrServer, INTERNET_PORT nPort,
                                                     LPCWSTR pstrUserName, LPCWSTR pstrPassword)
{
    return new CHttpConnection(this, pstrServer, nPort, pstrUserName, pstrPassword, m_dwContext);
}

void CInternetSession::Close()
{
    // Close may run before the destructor does; the null handle makes the second call harmless.
    if (m_hSession) {
        InternetCloseHandle(m_hSession);
        m_hSession = nullptr;
    }
}
