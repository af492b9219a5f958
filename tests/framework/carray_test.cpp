// CArray keeps struct elements whole through growth, insertion and copies.
#include <gtest/gtest.h>
#include "framework/CArray.h"
#include "framework/CString.h"

namespace {
// Checks that the dynamic array keeps its elements intact while its storage grows, shrinks and is
// copied. Record is plain data and shows lost or shifted bytes, while Item owns a CString and
// shows whether copying an element also copies its text.
struct Record
{
    int nId;
    wchar_t szName[16];
    double dValue;
};

struct Item
{
    CString strName;
    int nPages;
};
}  // namespace

TEST(CArray, GrowthKeepsStructElementsAndZeroesNewOnes)
{
    CArray<Record, Record&> a;
    for (int i = 0; i < 1000; ++i) {
        Record r = {i, {}, i * 0.5};
        swprintf(r.szName, 16, L"n%d", i);
        EXPECT_EQ(i, a.Add(r));
    }
    ASSERT_EQ(1000, a.GetSize());
    EXPECT_EQ(999, a.GetUpperBound());
    EXPECT_EQ(777, a[777].nId);
    EXPECT_STREQ(L"n777", a[777].szName);
    EXPECT_DOUBLE_EQ(388.5, a.GetAt(777).dValue);

    // Slots 1000 to 1004 are new and must read as zero, while the elements before them stay as
    // they were.
    a.SetSize(1005);
    EXPECT_EQ(999, a[999].nId);
    EXPECT_EQ(0, a[1004].nId);
    EXPECT_EQ(L'\0', a[1004].szName[0]);
    a.SetSize(10);
    a.FreeExtra();
    EXPECT_EQ(10, a.GetCount());
    EXPECT_EQ(9, a.GetData()[9].nId);

    a.ElementAt(3).nId = 33;
    EXPECT_EQ(33, a[3].nId);
}

TEST(CArray, CopyIsDeepAndIndependent)
{
    CArray<Item, Item&> a, b;
    Item it{L"first", 3};
    a.Add(it);
    it.strName = L"second";
    a.Add(it);
    b.Copy(a);
    a[0].strName = L"changed";
    EXPECT_STREQ(L"first", b[0].strName);
    EXPECT_STREQ(L"second", b[1].strName);

    // Adding an element of the array itself while it grows
    for (int i = 0; i < 100; ++i)
        b.Add(b[0]);
    // b held 2 elements, so 100 additions fill indexes 2 to 101. Each passed a reference into b's
    // own storage, which has to stay readable while growth moves that storage.
    EXPECT_STREQ(L"first", b[101].strName);
    // Append returns the index of the first element it added, here 102.
    EXPECT_EQ(2, b.Append(a) - 100);
    EXPECT_STREQ(L"changed", b[102].strName);
}

TEST(CArray, InsertAndRemoveRanges)
{
    CArray<int, int> a;
    for (int i = 0; i < 5; ++i)
        a.Add(i);
    a.InsertAt(2, 9, 2);          // 0 1 9 9 2 3 4
    a.RemoveAt(0, 2);             // 9 9 2 3 4
    // Only one element is left from index 4, so the count of 10 is cut to 1.
    a.RemoveAt(4, 10);            // 9 9 2 3
    ASSERT_EQ(4, a.GetSize());
    EXPECT_EQ(9, a[0]);
    EXPECT_EQ(3, a[3]);
    a.InsertAt(6, 7);             // beyond the end: grows with zeros
    ASSERT_EQ(7, a.GetSize());
    EXPECT_EQ(0, a[5]);
    EXPECT_EQ(7, a[6]);
    a.SetAtGrow(9, 1);
    EXPECT_EQ(10, a.GetSize());
    a.RemoveAll();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(nullptr, a.GetData());
}
