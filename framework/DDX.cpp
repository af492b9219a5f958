/*
 * Moves values between a dialog's controls and its members, in the direction m_bSaveAndValidate
 * gives. Each DDX_ call checks m_bFailed first, looks up its control and then reads or writes it.
 * A missing control or an invalid number sets the flag, which turns the later calls on the same
 * CDataExchange into no-ops.
 */
#include "framework/DDX.h"
#include "framework/CWnd.h"
#include <cerrno>
#include <climits>
#include <cwchar>
#include <cwctype>

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND hCtrl = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    ASSERT(hCtrl);   // the template has no such control
    return hCtrl;
}

void CDataExchange::Fail(HWND hCtrl, LPCWSTR lpszMessage)
{
    // Set before the message box, which runs its own message loop.
    m_bFailed = TRUE;
    ::MessageBoxW(m_pDlgWnd->m_hWnd, lpszMessage, nullptr, MB_OK | MB_ICONEXCLAMATION);
    if (hCtrl) {
        ::SetFocus(hCtrl);
        ::SendMessageW(hCtrl, EM_SETSEL, 0, -1);
    }
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // A control that already has a window is left alone, so repeated exchanges do not subclass it
    // twice.
    if (pDX->m_bFailed || rControl.m_hWnd) return;
    HWND hCtrl = pDX->PrepareCtrl(nIDC);
    if (!hCtrl || !rControl.SubclassWindow(hCtrl)) pDX->m_bFailed = TRUE;
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    if (pDX->m_bFailed) return;
    HWND hCtrl = pDX->PrepareCtrl(nIDC);
    if (!hCtrl) { pDX->m_bFailed = TRUE; return; }
    if (pDX->m_bSaveAndValidate) {
        int n = ::GetWindowTextLengthW(hCtrl);
        wchar_t* p = value.GetBuffer(n + 1);
        // Leaves an empty string if GetWindowTextW copies nothing.
        p[0] = 0;
        ::GetWindowTextW(hCtrl, p, n + 1);
        value.ReleaseBuffer();
    } else {
        ::SetWindowTextW(hCtrl, value);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    if (pDX->m_bFailed) return;
    HWND hCtrl = pDX->PrepareCtrl(nIDC);
    if (!hCtrl) { pDX->m_bFailed = TRUE; return; }
    if (pDX->m_bSaveAndValidate) {
        CString text;
        int n = ::GetWindowTextLengthW(hCtrl);
        ::GetWindowTextW(hCtrl, text.GetBuffer(n + 1), n + 1);
        text.ReleaseBuffer();
        const wchar_t* p = text.GetString();
        while (*p == L' ' || *p == L'\t') ++p;
        wchar_t* end = nullptr;
        errno = 0;
        // For empty text or any other first character end stays null, which fails the field below.
        long long v = iswdigit(*p) || *p == L'-' || *p == L'+' ? wcstoll(p, &end, 10) : 0;
        bool ok = end && end != p && errno != ERANGE && v >= INT_MIN && v <= INT_MAX;
        while (ok && (*end == L' ' || *end == L'\t')) ++end;
        // Anything after the trailing blanks fails: "12 " gives 12, "12 3" is refused.
        if (!ok || *end) {
            pDX->Fail(hCtrl, L"整数を入力してください。");
            return;
        }
        value = static_cast<int>(v);
    } else {
        // The longest value, -2147483648, needs 12 characters with its terminator.
        wchar_t buf[16];
        swprintf(buf, 16, L"%d", value);
        ::SetWindowTextW(hCtrl, buf);
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    if (pDX->m_bFailed) return;
    HWND hCtrl = pDX->PrepareCtrl(nIDC);
    if (!hCtrl) { pDX->m_bFailed = TRUE; return; }
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(hCtrl, BM_GETCHECK, 0, 0));
    else
        ::SendMessageW(hCtrl, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}
