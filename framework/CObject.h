// Base object with a run-time class query.
#pragma once
#include <windows.h>

class CObject;
class CArchive;
class CDumpContext;

struct CRuntimeClass
{
    const char* m_lpszClassName;
    int m_nObjectSize;
    const CRuntimeClass* m_pBaseClass;
    // Makes a new object of the class (dynamic creation), or null for classes without it.
    CObject* (*m_pfnCreateObject)();

    // TRUE when this class is pBaseClass or derives from it. Classes are compared
    // by identity and, across module boundaries, by name.
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    // A new object made with new (the caller deletes it), or null.
    CObject* CreateObject() const;
};

// Virtual operations in this order: run-time class query, destructor, serialisation,
// validity check, dump (the last three do nothing here).
class CObject
{
public:
    static const CRuntimeClass classCObject;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;
    virtual void Dump(CDumpContext& dc) const;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// Checks of the framework's own use in debug builds (no NDEBUG): a failed check
// reports file and line to the debugger output and stops in the debugger.
#ifndef ASSERT
#ifndef NDEBUG
void AfxAssertFailedLine(const char* lpszFileName, int nLine);
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__))
#else
#define ASSERT(f) ((void)0)
#endif
#endif

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                   \
public:                                                               \
    static const CRuntimeClass class##class_name;                     \
    const CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                \
    const CRuntimeClass class_name::class##class_name = {             \
        #class_name, static_cast<int>(sizeof(class_name)), RUNTIME_CLASS(base_class_name)}; \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

// Dynamic creation: the class can be made from its run-time class
// (RUNTIME_CLASS(x)->CreateObject()), with its default constructor.
#define DECLARE_DYNCREATE(class_name)                                 \
    DECLARE_DYNAMIC(class_name)                                       \
    static CObject* CreateObject();

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)              \
    CObject* class_name::CreateObject() { return new class_name; }    \
    const CRuntimeClass class_name::class##class_name = {             \
        #class_name, static_cast<int>(sizeof(class_name)), RUNTIME_CLASS(base_class_name), &class_name::CreateObject}; \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }
