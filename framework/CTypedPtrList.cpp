/*
 * Keeps untyped pointers in a doubly linked list whose positions are the node addresses
 * themselves. Insertions allocate a node and removals free it, but what the stored pointers refer
 * to is not freed here. Insertions and removals keep the head, tail, neighbour links and count in
 * step, with both ends null when the list is empty.
 */
#include "framework/CTypedPtrList.h"

// Returns a reference into the node, so the list must not be empty; the const form returns null
// instead.
void*& CPtrList::GetHead() { return m_pHead->data; }
void* CPtrList::GetHead() const { return m_pHead ? m_pHead->data : nullptr; }
void*& CPtrList::GetTail() { return m_pTail->data; }
void* CPtrList::GetTail() const { return m_pTail ? m_pTail->data : nullptr; }

POSITION CPtrList::AddHead(void* p)
{
    CNode* n = new CNode{m_pHead, nullptr, p};
    if (m_pHead)
        m_pHead->pPrev = n;
    else
        m_pTail = n;
    m_pHead = n;
    ++m_nCount;
    return reinterpret_cast<POSITION>(n);
}

POSITION CPtrList::AddTail(void* p)
{
    CNode* n = new CNode{nullptr, m_pTail, p};
    if (m_pTail)
        m_pTail->pNext = n;
    else
        m_pHead = n;
    m_pTail = n;
    ++m_nCount;
    return reinterpret_cast<POSITION>(n);
}

void CPtrList::AddTail(CPtrList* pList)
{
    // Appending a list to itself would never end, as each new node would become the next one to
    // copy.
    if (!pList || pList == this)
        return;
    for (CNode* n = pList->m_pHead; n; n = n->pNext)
        AddTail(n->data);
}

void* CPtrList::RemoveHead()
{
    if (!m_pHead)
        return nullptr;
    void* p = m_pHead->data;
    RemoveAt(reinterpret_cast<POSITION>(m_pHead));
    return p;
}

void* CPtrList::RemoveTail()
{
    if (!m_pTail)
        return nullptr;
    void* p = m_pTail->data;
    RemoveAt(reinterpret_cast<POSITION>(m_pTail));
    return p;
}

void CPtrList::RemoveAll()
{
    CNode* n = m_pHead;
    while (n) {
        // Taken before the delete, since the node's link is gone afterwards.
        CNode* next = n->pNext;
        delete n;
        n = next;
    }
    m_pHead = m_pTail = nullptr;
    m_nCount = 0;
}

void*& CPtrList::GetNext(POSITION& rPosition)
{
    CNode* n = Node(rPosition);
    // Moves on before returning, so the caller may remove the returned element and still continue
    // from rPosition.
    rPosition = reinterpret_cast<POSITION>(n->pNext);
    return n->data;
}

void* CPtrList::GetNext(POSITION& rPosition) const
{
    CNode* n = Node(rPosition);
    rPosition = reinterpret_cast<POSITION>(n->pNext);
    return n->data;
}

void*& CPtrList::GetPrev(POSITION& rPosition)
{
    CNode* n = Node(rPosition);
    rPosition = reinterpret_cast<POSITION>(n->pPrev);
    return n->data;
}

void* CPtrList::GetPrev(POSITION& rPosition) const
{
    CNode* n = Node(rPosition);
    rPosition = reinterpret_cast<POSITION>(n->pPrev);
    return n->data;
}

void*& CPtrList::GetAt(POSITION position) { return Node(position)->data; }
void* CPtrList::GetAt(POSITION position) const { return Node(position)->data; }
void CPtrList::SetAt(POSITION pos, void* p) { Node(pos)->data = p; }

void CPtrList::RemoveAt(POSITION position)
{
    CNode* n = Node(position);
    if (!n)
        return;
    // A node without a predecessor is the head, so the head moves on; removing the only node
    // leaves both ends null.
    if (n->pPrev)
        n->pPrev->pNext = n->pNext;
    else
        m_pHead = n->pNext;
    if (n->pNext)
        n->pNext->pPrev = n->pPrev;
    else
        m_pTail = n->pPrev;
    delete n;
    --m_nCount;
}

POSITION CPtrList::InsertBefore(POSITION position, void* p)
{
    CNode* at = Node(position);
    // A null position means the front here, and the end in InsertAfter.
    if (!at)
        return AddHead(p);
    CNode* n = new CNode{at, at->pPrev, p};
    if (at->pPrev)
        at->pPrev->pNext = n;
    else
        m_pHead = n;
    at->pPrev = n;
    ++m_nCount;
    return reinterpret_cast<POSITION>(n);
}

POSITION CPtrList::InsertAfter(POSITION position, void* p)
{
    CNode* at = Node(position);
    if (!at)
        return AddTail(p);
    CNode* n = new CNode{at->pNext, at, p};
    if (at->pNext)
        at->pNext->pPrev = n;
    else
        m_pTail = n;
    at->pNext = n;
    ++m_nCount;
    return reinterpret_cast<POSITION>(n);
}

POSITION CPtrList::Find(void* p, POSITION startAfter) const
{
    // Starts one past startAfter, so passing each result back in finds duplicates in turn.
    CNode* n = startAfter ? Node(startAfter)->pNext : m_pHead;
    for (; n; n = n->pNext)
        if (n->data == p)
            return reinterpret_cast<POSITION>(n);
    return nullptr;
}

POSITION CPtrList::FindIndex(INT_PTR nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nCount)
        return nullptr;
    CNode* n = m_pHead;
    // With three elements, index 2 takes two steps to the tail, while index 3 was rejected above.
    while (nIndex-- > 0)
        n = n->pNext;
    return reinterpret_cast<POSITION>(n);
}
