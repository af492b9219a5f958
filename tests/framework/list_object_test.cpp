// Pointer lists and the run-time class query.
#include <gtest/gtest.h>
#include "framework/CObject.h"
#include "framework/CTypedPtrList.h"

namespace {
// Checks the run-time class query and the typed pointer list. CBase and CDerived form a chain
// below CObject and COther stands beside it, so the query can be tried upwards, sideways and
// through a base pointer. The list stores addresses of local ints, so it must not outlive them.
class CBase : public CObject
{
    DECLARE_DYNAMIC(CBase)
};
IMPLEMENT_DYNAMIC(CBase, CObject)

class CDerived : public CBase
{
    DECLARE_DYNAMIC(CDerived)
};
IMPLEMENT_DYNAMIC(CDerived, CBase)

class COther : public CObject
{
    DECLARE_DYNAMIC(COther)
};
IMPLEMENT_DYNAMIC(COther, CObject)
}  // namespace

TEST(CObject, IsKindOfFollowsTheBaseChain)
{
    CDerived d;
    COther o;
    EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(CDerived)));
    EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(CBase)));
    EXPECT_TRUE(d.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(d.IsKindOf(RUNTIME_CLASS(COther)));
    EXPECT_FALSE(o.IsKindOf(RUNTIME_CLASS(CBase)));
    CBase* pb = &d;
    // The call goes through a CBase pointer, yet the class reported is that of the object itself.
    EXPECT_STREQ("CDerived", pb->GetRuntimeClass()->m_lpszClassName);
}

TEST(CTypedPtrList, KeepsOrderAndPositionsThroughRemoval)
{
    int v[5] = {0, 1, 2, 3, 4};
    CTypedPtrList<CPtrList, int*> list;
    for (int& x : v)
        list.AddTail(&x);
    list.AddHead(&v[4]);             // 4 0 1 2 3 4
    EXPECT_EQ(6, list.GetCount());

    // Remove every odd value while walking.
    POSITION pos = list.GetHeadPosition();
    while (pos) {
        // GetNext moves pos on before the removal, so deleting the node at cur leaves the walk
        // valid.
        POSITION cur = pos;
        int* p = list.GetNext(pos);
        if (*p % 2)
            list.RemoveAt(cur);
    }
    int expect[] = {4, 0, 2, 4};
    int i = 0;
    for (pos = list.GetHeadPosition(); pos;)
        EXPECT_EQ(expect[i++], *list.GetNext(pos));
    EXPECT_EQ(4, i);

    // The inner Find gives the first 4; the outer one starts after that position and so reaches
    // the second. Addresses are compared, not the ints behind them.
    POSITION second4 = list.Find(&v[4], list.Find(&v[4]));
    ASSERT_NE(nullptr, second4);
    EXPECT_EQ(list.GetTailPosition(), second4);
    EXPECT_EQ(nullptr, list.Find(&v[1]));

    EXPECT_EQ(&v[4], list.RemoveHead());
    EXPECT_EQ(&v[4], list.RemoveTail());
    EXPECT_EQ(&v[0], list.GetHead());
    EXPECT_EQ(&v[2], list.GetTail());
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(nullptr, list.GetHeadPosition());
}
