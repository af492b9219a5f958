// Update records, their shared relation lists, the version rule and the dates.
#include <gtest/gtest.h>
#include <windows.h>
#include "VtUTestSupport.h"
#include "UpdaterTestPrint.h"
#include "updater/VeltranoUpdaterCore.h"

TEST(Versions, CompareByTheFirstThreePartsAndOlderInTheFourth)
{
    struct Row
    {
        const wchar_t* first;
        const wchar_t* second;
        int result;
    };
    const Row rows[] = {
        {L"6.3.10.4", L"6.3.10.4", 0},
        {L"6.3.10.4", L"6.3.11.0", 2},
        {L"6.4.0.0", L"6.3.99.99", 1},
        {L"6.3.10.5", L"6.3.10.4", 0},   // newer only in the fourth part
        {L"6.3.10.4", L"6.3.10.5", 2},
        {L"1.9.0.0", L"1.10.0.0", 2},
        {L"2.0.0.0", L"10.0.0.0", 2},
        {L"999999999.0.0.0", L"1.0.0.0", 1},
        {L"-1.-1.-1.-1", L"1.0.0.0", -1},
        {L"1.0.0.0", L"-1.-1.-1.-1", -1},
        {L"-1.-1.-1.-1", L"-1.-1.-1.-1", -1},
        {L"", L"1.0.0.0", -1},
        {L"1.2.3", L"1.2.3.0", -1},
        {L"1.2.3.4x", L"1.2.3.4", -1},
    };
    vtutest::LogCapture log;
    CVeltranoUpdaterCore core;
    for (const Row& r : rows)
        EXPECT_EQ(core.CheckVersion(r.first, r.second), r.result) << testing::PrintToString(std::wstring(r.first))
                                                                   << " " << testing::PrintToString(std::wstring(r.second));
    // The log is shared by the rows, so this shows that at least one invalid version was reported,
    // not that each was.
    EXPECT_TRUE(log.Contains("Error:CVeltranoUpdaterApp::CheckVersion: version is failed."));
}

// Values are seconds since 1970 in UTC. Dates in the clock-change hours of New York are included
// because a conversion through local time would shift or merge them.
TEST(Dates, ListDatesAreUtcWithRollOverAndRanges)
{
    struct Row
    {
        const wchar_t* text;
        BOOL ok;
        __int64 value;
    };
    // A day up to 31 is accepted in any month and runs over into the next: 30 February 2014 is two
    // days past the 28th, so 2 March. Day 32, month 13 and hour 24 are refused. Signs are refused
    // even on a zero, and so are five digits.
    const Row rows[] = {
        {L"2014/5/21 9:30:00", TRUE, 1400664600},
        {L"2014/05/21 09:30:00", TRUE, 1400664600},
        {L" 2014/5/21   9:30:00 ", TRUE, 1400664600},
        {L"2014/2/30 0:0:0", TRUE, 1393718400},    // 2 March
        {L"2014/4/31 0:0:0", TRUE, 1398902400},    // 1 May
        {L"2026/3/8 2:30:00", TRUE, 1772937000},   // in the spring-forward gap of New York
        {L"2026/11/1 1:30:00", TRUE, 1793496600},  // twice on New York's clocks
        {L"3000/12/31 23:59:59", TRUE, 32535215999LL},
        {L"2014/13/1 0:0:0", FALSE, 0},
        {L"1960/1/1 0:0:0", FALSE, 0},
        {L"1969/12/31 23:59:59", FALSE, 0},
        {L"3001/1/1 0:0:0", FALSE, 0},
        {L"2014/5/21", FALSE, 0},
        {L"2014/5/0 0:0:0", FALSE, 0},
        {L"2014/5/32 0:0:0", FALSE, 0},
        {L"2014/5/21 24:0:0", FALSE, 0},
        {L"2014/5/21 0:60:0", FALSE, 0},
        {L"2014/5/21 0:0:60", FALSE, 0},
        {L"+2014/5/21 0:0:0", FALSE, 0},
        {L"2014/-5/21 0:0:0", FALSE, 0},
        {L"2014/5/21 0:0:-0", FALSE, 0},
        {L"02014/5/21 0:0:0", FALSE, 0},           // five digits
        {L"2014/5/21 0:0:00000", FALSE, 0},
        {L"2014-5-21 0:0:0", FALSE, 0},
        {L"", FALSE, 0},
    };
    for (const Row& r : rows) {
        // No row expects -5, so an accepted date whose value was not written is noticed.
        __int64 tm = -5;
        EXPECT_EQ(CVeltranoUpdaterCore::ConvertDateText(r.text, &tm), r.ok) << testing::PrintToString(std::wstring(r.text));
        if (r.ok) {
            EXPECT_EQ(tm, r.value) << testing::PrintToString(std::wstring(r.text));
        }
    }
    // The inverse gives the UTC fields again.
    SYSTEMTIME st = {};
    ASSERT_TRUE(CVeltranoUpdaterCore::TimeToFields(1772937000, &st));
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 8);
    EXPECT_EQ(st.wHour, 2);
    EXPECT_EQ(st.wMinute, 30);
    EXPECT_EQ(st.wSecond, 0);
    EXPECT_EQ(st.wDayOfWeek, 0);   // a Sunday

    // The second run of these cases is in a zone with daylight saving: make sure it is.
    wchar_t expectDst[4] = L"";
    // The function returns 0 when the variable is not set, so an ordinary run skips this block.
    if (GetEnvironmentVariableW(L"VTU_EXPECT_DST", expectDst, 4)) {
        TIME_ZONE_INFORMATION tz = {};
        DWORD kind = GetTimeZoneInformation(&tz);
        EXPECT_NE(kind, static_cast<DWORD>(TIME_ZONE_ID_UNKNOWN));
        EXPECT_NE(tz.DaylightBias, 0);
        // Bias is in minutes to be added to local time to get UTC, so 300 means five hours behind
        // UTC.
        EXPECT_EQ(tz.Bias, 300);
    }
}

TEST(Records, CopiesShareTheirRelationListsUntilTheLastOneGoes)
{
    // Compared as a difference, since other lists may already be alive.
    const LONG before = CRelationList::GetLiveCount();
    {
        // The inner block destroys the records and the array before the final count is taken.
        CUpdateInfo a;
        EXPECT_EQ(a.GetRelationTo(), nullptr);
        EXPECT_TRUE(a.m_bInstallOk);
        EXPECT_TRUE(a.m_bUpdateItem);
        CRelationList* list = CRelationList::Create();
        _Relation e;
        e.strId = L"B";
        e.strVersion = L"1.0.0.0";
        list->Add(e);
        a.SetRelationTo(list);
        // Gives up the reference from Create. The record took its own in SetRelationTo, so the
        // list stays alive and the count is one higher.
        list->Release();
        EXPECT_EQ(CRelationList::GetLiveCount(), before + 1);

        // Copy constructor and assignment are separate paths, and both must add a reference.
        CUpdateInfo b(a);
        CUpdateInfo c;
        c = b;
        // Equal pointers show that the list is shared and its entries are not copied.
        EXPECT_EQ(b.GetRelationTo(), a.GetRelationTo());
        EXPECT_EQ(c.GetRelationTo(), a.GetRelationTo());
        // Clearing one copy leaves the others' relations usable.
        a.Clear();
        EXPECT_EQ(a.GetRelationTo(), nullptr);
        ASSERT_NE(b.GetRelationTo(), nullptr);
        EXPECT_EQ(b.GetRelationTo()->GetAt(0).strId, L"B");
        // Init drops the reference the same way.
        b.Init();
        // Two of the three holders are gone, and c alone keeps the list alive.
        EXPECT_EQ(CRelationList::GetLiveCount(), before + 1);
        EXPECT_EQ(c.GetRelationTo()->GetSize(), 1);
        // Replacing a list through the setter drops the old one.
        CRelationList* other = CRelationList::Create();
        c.SetRelationTo(other);
        other->Release();
        // Still one more than before: the old list went with its last holder and the new one took
        // its place.
        EXPECT_EQ(CRelationList::GetLiveCount(), before + 1);
        // One list in both fields needs a reference for each, or destroying the record would
        // release it once too often.
        c.SetRelationBy(c.GetRelationTo());
        EXPECT_EQ(c.GetRelationBy(), c.GetRelationTo());

        // Lists of records are copied with their references.
        CUpdateInfoArray arr;
        arr.Add(c);
        arr.Add(c);
        CUpdateInfo found;
        // Of two equal records the first is found, and its copy shares the relation list.
        EXPECT_EQ(FindInfoIndex(arr, L"", &found), 0);
        EXPECT_EQ(found.GetRelationTo(), c.GetRelationTo());
        EXPECT_EQ(FindInfoIndex(arr, L"missing"), -1);
    }
    EXPECT_EQ(CRelationList::GetLiveCount(), before);
}
