// Doubly linked lists of pointers walked by POSITION.
#pragma once
#include <windows.h>
#include "framework/CObject.h"

struct __POSITION {};
typedef __POSITION* POSITION;

// List of untyped pointers. A POSITION stays valid until its element is removed.
class CPtrList
{
public:
    CPtrList() = default;
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;
    virtual ~CPtrList() { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    void*& GetHead();
    void* GetHead() const;
    void*& GetTail();
    void* GetTail() const;
    void* RemoveHead();
    void* RemoveTail();
    POSITION AddHead(void* p);
    POSITION AddTail(void* p);
    void AddTail(CPtrList* pList);
    void RemoveAll();

    POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(m_pHead); }
    POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(m_pTail); }
    // Returns the element at rPosition and moves rPosition to the next (null at the end).
    void*& GetNext(POSITION& rPosition);
    void* GetNext(POSITION& rPosition) const;
    void*& GetPrev(POSITION& rPosition);
    void* GetPrev(POSITION& rPosition) const;
    void*& GetAt(POSITION position);
    void* GetAt(POSITION position) const;
    void SetAt(POSITION pos, void* p);
    void RemoveAt(POSITION position);
    POSITION InsertBefore(POSITION position, void* p);
    POSITION InsertAfter(POSITION position, void* p);
    // First position holding p, searching after startAfter (from the head when null).
    POSITION Find(void* p, POSITION startAfter = nullptr) const;
    // Position of the nIndex-th element, null when out of range.
    POSITION FindIndex(INT_PTR nIndex) const;

private:
    struct CNode
    {
        CNode* pNext;
        CNode* pPrev;
        void* data;
    };
    static CNode* Node(POSITION pos) { return reinterpret_cast<CNode*>(pos); }
    CNode* m_pHead = nullptr;
    CNode* m_pTail = nullptr;
    INT_PTR m_nCount = 0;
};

// List of CObject pointers (the objects are not owned).
class CObList : public CPtrList
{
};

// Type-safe list on top of CPtrList or CObList.
template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS
{
public:
    TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
    POSITION AddHead(TYPE p) { return BASE_CLASS::AddHead(static_cast<void*>(p)); }
    POSITION AddTail(TYPE p) { return BASE_CLASS::AddTail(static_cast<void*>(p)); }
    TYPE& GetNext(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(rPosition)); }
    TYPE GetNext(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPosition)); }
    TYPE& GetPrev(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE GetPrev(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE& GetAt(POSITION position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(position)); }
    TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
    void SetAt(POSITION pos, TYPE p) { BASE_CLASS::SetAt(pos, static_cast<void*>(p)); }
    POSITION InsertBefore(POSITION position, TYPE p) { return BASE_CLASS::InsertBefore(position, static_cast<void*>(p)); }
    POSITION InsertAfter(POSITION position, TYPE p) { return BASE_CLASS::InsertAfter(position, static_cast<void*>(p)); }
    POSITION Find(TYPE p, POSITION startAfter = nullptr) const { return BASE_CLASS::Find(static_cast<void*>(p), startAfter); }
};
