// Splitting of an internet address into its service, server, object and port.
#pragma once
#include <windows.h>
#include <wininet.h>
#include "framework/CString.h"

// Service types reported by AfxParseURL.
enum : DWORD {
    AFX_INET_SERVICE_FTP = 1,
    AFX_INET_SERVICE_HTTP = 3,
    AFX_INET_SERVICE_UNK = 0x1000,
    AFX_INET_SERVICE_FILE = 0x1001,
    AFX_INET_SERVICE_HTTPS = 0x100B
};

// FALSE when the text is no absolute address (no scheme, or an http/https address
// without a server). The object is the path with query and fragment ("/" when
// empty); the port is the scheme's default when none is given.
BOOL AfxParseURL(LPCWSTR pstrURL, DWORD& dwServiceType, CString& strServer, CString& strObject,
                 INTERNET_PORT& nPort);
