// The received-page queue between the scan thread and the consumer.
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "common/QorNeloPipeline.h"

// One thread adds numbered pages while the other takes them out until the end flag is set and the
// queue is empty. The numbers seen must run from 0 to kPages - 1 without a gap or a repeat.
TEST(CQorNeloQueue, TwoThreadsPassEveryPageOnceAndInOrder)
{
    const int kPages = 20000;
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    CQorNeloQueue queue;
    // The queue only holds a pointer to the lock. The callers enter it themselves around AddTail
    // and GetFromFront, and it must outlive both threads.
    queue.m_pCriticalSection = &cs;   // as the main program stores its lock

    std::thread producer([&] {
        for (int i = 0; i < kPages; ++i) {
            CQorNeloRawFile* p = new CQorNeloRawFile;
            p->m_nPageNo = i;
            p->m_strFileName.Format(L"NELO_%03d.jpg", i + 1);
            EnterCriticalSection(queue.m_pCriticalSection);
            queue.AddTail(p);
            LeaveCriticalSection(queue.m_pCriticalSection);
            queue.SetIsEnd(FALSE);
        }
        // Set only after the last page is in, so that the end flag and an empty queue together
        // mean that nothing more will come.
        queue.SetIsEnd(TRUE);
    });

    std::vector<int> seen;
    for (;;) {
        // The flag must be read before the count. The other way round, the count could be 0 just
        // before the producer adds its last page and sets the flag, and that page would be left
        // behind.
        if (queue.IsEnd() && queue.GetCount() == 0)
            break;
        EnterCriticalSection(&cs);
        CQorNeloRawFile* p = queue.GetFromFront();
        LeaveCriticalSection(&cs);
        // An empty queue gives null, which only means that the producer is behind, so the loop
        // tries again.
        if (!p)
            continue;
        seen.push_back(p->m_nPageNo);
        // A page taken from the queue belongs to the taker, who must delete it.
        delete p;
    }
    // The producer uses the lock until it ends, so it is joined before the lock is deleted.
    producer.join();
    DeleteCriticalSection(&cs);

    ASSERT_EQ(static_cast<size_t>(kPages), seen.size());
    for (int i = 0; i < kPages; ++i)
        ASSERT_EQ(i, seen[static_cast<size_t>(i)]);
    EXPECT_EQ(nullptr, queue.GetFromFront());
}

TEST(CQorNeloQueue, StatusEndFlagAndRemoveAll)
{
    CQorNeloQueue queue;
    EXPECT_EQ(0, queue.GetStatus());
    EXPECT_FALSE(queue.IsEnd());
    EXPECT_EQ(nullptr, queue.GetFromFront());
    for (int i = 0; i < 3; ++i)
        queue.AddTail(new CQorNeloRawFile);
    // A null page is not counted, so a null from GetFromFront can only mean an empty queue.
    queue.AddTail(nullptr);   // ignored
    EXPECT_EQ(3, queue.GetCount());
    queue.SetStatus(4);
    queue.SetIsEnd(TRUE);
    EXPECT_EQ(4, queue.GetStatus());
    EXPECT_TRUE(queue.IsEnd());
    queue.RemoveAll();
    EXPECT_TRUE(queue.IsEmpty());

    CQorNeloScanInfo info;
    queue.SetScanInfo(&info);
    EXPECT_EQ(&info, queue.GetScanInfo());
}

// Exactly one backslash stands between folder and name, whether or not the folder ends with one.
// With no folder the name is returned alone, without a leading backslash.
TEST(CQorNeloRawFile, FullPathJoinsFolderAndName)
{
    CQorNeloRawFile f;
    f.m_strFileName = L"a.jpg";
    EXPECT_STREQ(L"a.jpg", f.GetFullPath());
    f.m_strFolder = L"C:\\Scan";
    EXPECT_STREQ(L"C:\\Scan\\a.jpg", f.GetFullPath());
    f.m_strFolder = L"C:\\Scan\\";
    EXPECT_STREQ(L"C:\\Scan\\a.jpg", f.GetFullPath());
}

TEST(CQorNeloScanInfo, BackupOfTheLastPageSurvivesADroppedSheet)
{
    CQorNeloScanInfo info;
    auto page = [](const wchar_t* name) {
        CQorNeloPageFile* p = new CQorNeloPageFile;
        p->m_strPath = name;
        return p;
    };
    // Nothing handed over yet: a dropped sheet leaves no last page.
    info.m_pLastPage = page(L"p1");
    // With no backup made, restoring clears the last page instead of keeping p1, which belonged to
    // the dropped sheet.
    info.RestoreLastFileFromBackup();
    EXPECT_EQ(nullptr, info.m_pLastPage);

    info.m_pLastPage = page(L"p2");
    // The backup is a copy of its own: the page is deleted on the next line, yet its path p2 comes
    // back after the restore.
    info.SetBackupLastFile();          // sheet with p2 handed over
    delete info.m_pLastPage;
    info.m_pLastPage = page(L"p3");     // next sheet ...
    info.RestoreLastFileFromBackup();  // ... dropped
    ASSERT_NE(nullptr, info.m_pLastPage);
    EXPECT_STREQ(L"p2", info.m_pLastPage->m_strPath);

    info.m_pFrontPage = page(L"front");
    info.m_pBackPage = page(L"back");
    info.ReleaseMemory();
    EXPECT_EQ(nullptr, info.m_pLastPage);
    EXPECT_EQ(nullptr, info.m_pFrontPage);
    EXPECT_EQ(nullptr, info.m_pBackPage);
    // ReleaseMemory drops the backup too, so restoring now brings back nothing.
    info.RestoreLastFileFromBackup();
    EXPECT_EQ(nullptr, info.m_pLastPage);
}
