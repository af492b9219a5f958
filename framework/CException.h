// Base of the framework's exceptions. They are thrown as pointers
// (throw new CFileException(...)); the catcher calls Delete().
#pragma once
#include <windows.h>
#include "framework/CObject.h"

class CException : public CObject
{
    DECLARE_DYNAMIC(CException)
public:
    CException() = default;
    ~CException() override = default;
    // Text of the error; FALSE when there is none.
    virtual BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const;
    // Frees the exception the catcher received.
    void Delete() { delete this; }
};
