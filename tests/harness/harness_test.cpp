// The test environment itself: a 64-bit process under Wine with the
// headless prefix, threads from the posix runtime, and wide text intact.
#include <gtest/gtest.h>
#include <windows.h>
#include <mutex>
#include <thread>

TEST(Harness, RunsAs64BitProcessWithPosixThreads)
{
    static_assert(sizeof(void*) == 8, "64-bit build");
    std::mutex m;
    int n = 0;
    std::thread t([&] { std::lock_guard<std::mutex> g(m); ++n; });
    t.join();
    EXPECT_EQ(n, 1);
}

TEST(Harness, WideLiteralsAreUtf16)
{
    const wchar_t* s = L"更新中...";
    EXPECT_EQ(s[0], 0x66F4);
    EXPECT_EQ(s[1], 0x65B0);
    EXPECT_EQ(wcslen(s), 6u);
}
