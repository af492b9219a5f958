#include "framework/DDX.h"
#include "framework/CWnd.h"
#include <cwchar>

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    return ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (rControl.m_hWnd) return;
    HWND hCtrl = pDX->PrepareCtrl(nIDC);
    if (!hCtrl || !rControl.SubclassWindow(hCtrl)) pDX->m_bFailed = TRUE;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hCtrl = pDX->PrepareCtrl(nIDC);
    if (!hCtrl) { pDX->m_bFailed = TRUE; return; }
    if (pDX->m_bSaveAndValidate) {
        int n = ::GetWindowTextLengthW(hCtrl);
        wchar_t* p = value.GetBuffer(n + 1);
        p[0] = 0;
        ::GetWindowTextW(hCtrl, p, n + 1);
        value.ReleaseBuffer();
    } else {
        ::SetWindowTextW(hCtrl, value);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hCtrl = pDX->PrepareCtrl(nIDC);
    if (!hCtrl) { pDX->m_bFailed = TRUE; return; }
    if (pDX->m_bSaveAndValidate) {
        wchar_t buf[64] = {};
        ::GetWindowTextW(hCtrl, buf, 64);
        wchar_t* end = nullptr;
        long v = wcstol(buf, &end, 10);
        while (end && (*end == L' ' || *end == L'\t')) ++end;
        if (end == buf || (end && *end) || v < INT_MIN || v > INT_MAX) { pDX->m_bFailed = TRUE; return; }
        value = static_cast<int>(v);
    } else {
        wchar_t buf[16];
        swprintf(buf, 16, L"%d", value);
        ::SetWindowTextW(hCtrl, buf);
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hCtrl = pDX->PrepareCtrl(nIDC);
    if (!hCtrl) { pDX->m_bFailed = TRUE; return; }
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(hCtrl, BM_GETCHECK, 0, 0));
    else
        ::SendMessageW(hCtrl, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}
