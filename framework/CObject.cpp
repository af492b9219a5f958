/*
 * Answers run-time class questions by walking a chain of static class records from the object's
 * own class towards the root. The macros in the header supply the records and the virtual query
 * that starts the walk.
 */
#include "framework/CObject.h"
#include <string.h>
#include <stdio.h>

// The null base ends every walk that reaches the root; the null creator makes CreateObject return
// null.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &CObject::classCObject;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    if (!pBaseClass)
        return FALSE;
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass) {
        // Another module may hold its own copy of a record, so equal names count as the same
        // class.
        if (p == pBaseClass || strcmp(p->m_lpszClassName, pBaseClass->m_lpszClassName) == 0)
            return TRUE;
    }
    return FALSE;
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

void CObject::Serialize(CArchive& ar)
{
    (void)ar;
}

void CObject::AssertValid() const
{
}

void CObject::Dump(CDumpContext& dc) const
{
    (void)dc;
}

#ifndef NDEBUG
void AfxAssertFailedLine(const char* lpszFileName, int nLine)
{
    char buf[400];
    snprintf(buf, sizeof(buf), "Framework check failed: %s(%d)\n", lpszFileName, nLine);
    ::OutputDebugStringA(buf);
    ::DebugBreak();
}
#endif
