/*
 * Splits an address in two passes: the scheme is scanned by hand to pick the service type, then
 * InternetCrackUrlW finds host, path, extra part and port. Path and extra part are joined, so /a
 * with ?b=1 becomes the object /a?b=1. The outputs are reset first and hold defined values even
 * when the result is FALSE.
 */
#include "framework/AfxParseURL.h"
#include <wctype.h>

BOOL AfxParseURL(LPCWSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject,
                 INTERNET_PORT& nPort)
{
    dwServiceType = AFX_INET_SERVICE_UNK;
    strServer.Empty();
    strObject.Empty();
    nPort = 0;
    if (!pstrURL || !*pstrURL)
        return FALSE;

    // The scheme: letters, digits, "+", "-", "." up to the first ":".
    const wchar_t* p = pstrURL;
    if (!iswalpha(*p))
        return FALSE;
    while (iswalnum(*p) || *p == L'+' || *p == L'-' || *p == L'.')
        ++p;
    if (*p != L':')
        return FALSE;
    CString scheme(pstrURL, static_cast<int>(p - pstrURL));
    if (scheme.CompareNoCase(L"http") == 0)
        dwServiceType = AFX_INET_SERVICE_HTTP;
    else if (scheme.CompareNoCase(L"https") == 0)
        dwServiceType = AFX_INET_SERVICE_HTTPS;
    else if (scheme.CompareNoCase(L"ftp") == 0)
        dwServiceType = AFX_INET_SERVICE_FTP;
    else if (scheme.CompareNoCase(L"file") == 0)
        dwServiceType = AFX_INET_SERVICE_FILE;
    else
        dwServiceType = AFX_INET_SERVICE_UNK;

    URL_COMPONENTSW uc = {};
    uc.dwStructSize = sizeof(uc);
    // With a null pointer, a non-zero length asks for the component as a pointer into pstrURL.
    // Such a component is not NUL-terminated, so it is copied by its length below.
    uc.dwHostNameLength = 1;
    uc.dwUrlPathLength = 1;
    uc.dwExtraInfoLength = 1;
    // An ftp or file address that cannot be split still gives TRUE, with empty server and object
    // and port 0; http, https and unknown schemes give FALSE.
    if (!InternetCrackUrlW(pstrURL, 0, 0, &uc))
        return dwServiceType != AFX_INET_SERVICE_HTTP && dwServiceType != AFX_INET_SERVICE_HTTPS &&
               dwServiceType != AFX_INET_SERVICE_UNK;
    if (uc.lpszHostName && uc.dwHostNameLength)
        strServer = CString(uc.lpszHostName, static_cast<int>(uc.dwHostNameLength));
    if (uc.lpszUrlPath && uc.dwUrlPathLength)
        strObject = CString(uc.lpszUrlPath, static_cast<int>(uc.dwUrlPathLength));
    if (uc.lpszExtraInfo && uc.dwExtraInfoLength)
        strObject += CString(uc.lpszExtraInfo, static_cast<int>(uc.dwExtraInfoLength));
    if (strObject.IsEmpty())
        strObject = L"/";
    nPort = uc.nPort;
    if ((dwServiceType == AFX_INET_SERVICE_HTTP || dwServiceType == AFX_INET_SERVICE_HTTPS) && strServer.IsEmpty())
        return FALSE;
    if (nPort == 0)
        nPort = dwServiceType == AFX_INET_SERVICE_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
              : dwServiceType == AFX_INET_SERVICE_HTTP  ? INTERNET_DEFAULT_HTTP_PORT
              : dwServiceType == AFX_INET_SERVICE_FTP   ? INTERNET_DEFAULT_FTP_PORT : 0;
    return TRUE;
}
