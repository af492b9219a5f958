// Rich edit control (version 2.0, class RICHEDIT_CLASSW of riched20.dll) wrapper:
// streaming in, selection, and the formatting of ranges for printing.
#pragma once
#include <windows.h>
#include <richedit.h>
#include "framework/CWnd.h"

class CRichEditCtrl : public CWnd {
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    // Loads riched20.dll once for the process, so that dialog templates can name
    // its class; FALSE when the library cannot be loaded.
    static BOOL LoadLibrary20();

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // EM_STREAMIN: nFormat is SF_TEXT, SF_RTF or SF_RTFNOOBJS (with SFF_ flags);
    // returns the number of characters read.
    long StreamIn(int nFormat, EDITSTREAM& es) { return (long)SendMessage(EM_STREAMIN, (WPARAM)nFormat, (LPARAM)&es); }
    // Streams the whole of an open file in through ReadFile; a failed read ends the
    // stream as its end would (what was read stays). Returns the characters read.
    long StreamInFile(int nFormat, HANDLE hFile);
    void SetSel(long nStartChar, long nEndChar) { SendMessage(EM_SETSEL, (WPARAM)nStartChar, (LPARAM)nEndChar); }
    void GetSel(CHARRANGE& cr) const { ::SendMessageW(m_hWnd, EM_EXGETSEL, 0, (LPARAM)&cr); }
    // The number of characters as the control counts positions (a paragraph end is one).
    long GetTextLength() const
    {
        GETTEXTLENGTHEX gtl = {GTL_PRECISE | GTL_NUMCHARS, 1200};
        return (long)::SendMessageW(m_hWnd, EM_GETTEXTLENGTHEX, (WPARAM)&gtl, 0);
    }
    void SetReadOnly(BOOL bReadOnly = TRUE) { SendMessage(EM_SETREADONLY, bReadOnly); }
    // EM_SETTARGETDEVICE: lines are wrapped for hDC at lLineWidth twips (0: the window).
    BOOL SetTargetDevice(HDC hDC, long lLineWidth) { return (BOOL)SendMessage(EM_SETTARGETDEVICE, (WPARAM)hDC, (LPARAM)lLineWidth); }
    // EM_FORMATRANGE: formats (bDisplay: and draws) pfr's range; returns the index of
    // the first character that did not fit. Null pfr releases the cached data.
    long FormatRange(FORMATRANGE* pfr, BOOL bDisplay = TRUE) { return (long)SendMessage(EM_FORMATRANGE, (WPARAM)bDisplay, (LPARAM)pfr); }
};
